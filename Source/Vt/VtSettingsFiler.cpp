/*
 * Reads and writes typed settings in an XML element tree through a cursor: a stack of levels, each
 * a name with the element it stands for, or no element when there is none. Find, First, Next and
 * WriteAdd set the top level, while Down and Up open and close a level beneath it. Typed reads and
 * writes convert to and from text and meet in ReadStrAttr and WriteValAttr. An optional second
 * filer, FBase, supplies values for elements missing here, so Find, Down and Up move it in step.
 * Writes leave out values equal to what the base or the default gives, creating and pruning
 * elements as needed.
 */
#include "VtSettingsFiler.h"

#include "VtGraphics.h"
#include "VtPersistent.h"
#include "VtPersistentList.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtXML.h"

#include <charconv>
#include <limits>
#include <type_traits>

namespace {

// The attribute that holds an element's own value when the caller names no attribute.
const std::string SValue = "Value";

std::int64_t StrToInt64Def(std::string_view S, std::int64_t Default)
{
  std::int64_t value;
  return TryStrToInt64(S, value) ? value : Default;
}

std::string IntToStr(std::int64_t N)
{
  return std::to_string(N);
}

// The lines stored as children "_0", "_1", ... of Node, each followed by LF.
std::string ReadLines(TVtXMLElement& Node)
{
  std::string text;
  // The first missing number ends the text, so with "_0" and "_2" present only "_0" is read.
  // Writers must number lines without gaps.
  for (std::int32_t n = 0;; ++n) {
    const TVtXMLElement* line = Node.ElementOf(VtIntToId(n));
    if (line == nullptr) return text;
    text += line->AttrStr(SValue);
    text += '\n';
  }
}

// Text split at CR LF, LF and lone CR; a break at the very end adds no empty line.
std::vector<std::string_view> SplitLines(std::string_view Text)
{
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] != '\n' && Text[i] != '\r') continue;
    lines.push_back(Text.substr(start, i - start));
    if (Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < Text.size()) lines.push_back(Text.substr(start));
  return lines;
}

}  // namespace

TVtSettingsFiler::TVtSettingsFiler(TVtXMLElement* Node)
{
  // Without an element the single bottom level has no node: lookups find nothing, and a write that
  // has to create an element raises in CreatePath.
  if (Node == nullptr) {
    Push({"junk", nullptr});
  } else {
    std::vector<TVtXMLElement*> path;
    // Parents are collected from Node upwards and pushed in reverse, so for c inside b inside a
    // the levels become a, b, c. The whole path is needed because RemoveEmpty can climb above
    // Node.
    for (TVtXMLElement* element = Node; element != nullptr; element = element->Parent()) path.push_back(element);
    for (auto element = path.rbegin(); element != path.rend(); ++element) Push({(*element)->Id(), *element});
  }
  // One more level is opened so that the first Find looks among the children of Node, not at Node
  // itself.
  Down();
}

void TVtSettingsFiler::Push(const TVtSettingsLevel& Level)
{
  if (FCount == static_cast<int>(FLevels.size())) FLevels.resize(static_cast<std::size_t>(VtNewLength(FCount, 10)));
  FLevels[static_cast<std::size_t>(FCount++)] = Level;
}

// The element whose children the current level runs through. It is nullptr when only one level is
// open or when that element does not exist, and callers treat both as having no children.
TVtXMLElement* TVtSettingsFiler::ParentNode() const
{
  return FCount >= 2 ? FLevels[static_cast<std::size_t>(FCount - 2)].Node : nullptr;
}

void TVtSettingsFiler::SetCur(const TVtSettingsLevel& Level)
{
  *GetCur() = Level;
}

// ---------------------------------------------------------------------------
// Navigation

bool TVtSettingsFiler::Find(const std::string& Name)
{
  // The name is kept even when no element is found, because CreatePath later needs it to create
  // one. The result tells about this tree only, although the base moves to the same name.
  TVtXMLElement* parent = ParentNode();
  SetCur({Name, parent != nullptr ? parent->ElementOf(Name) : nullptr});
  if (FBase != nullptr) FBase->Find(Name);
  return GetCurExists();
}

void TVtSettingsFiler::Down()
{
  Push(NilLevel);
  if (FBase != nullptr) FBase->Down();
}

void TVtSettingsFiler::Up()
{
  // The bottom level must stay, since the current level is the last one on the stack and every
  // operation needs one.
  if (FCount <= 1) throw EVtException("Settings filer: Up without Down");
  FLevels[static_cast<std::size_t>(--FCount)] = NilLevel;
  if (FBase != nullptr) FBase->Up();
}

namespace {

// Node and its following siblings: the first that is an element, or nullptr.
TVtXMLElement* ElementFrom(TVtXMLNode* Node)
{
  while (Node != nullptr && Node->Kind() != xmlElement) Node = Node->NextSibling();
  // The cast holds because the loop ends only at an element or at nullptr.
  return static_cast<TVtXMLElement*>(Node);
}

}  // namespace

// Walks this tree only: unlike Find, neither this nor Next moves the base.
bool TVtSettingsFiler::First()
{
  TVtXMLElement* parent = ParentNode();
  TVtXMLElement* child = parent != nullptr ? ElementFrom(parent->FirstChild()) : nullptr;
  SetCur(child != nullptr ? TVtSettingsLevel{child->Id(), child} : NilLevel);
  return GetCurExists();
}

bool TVtSettingsFiler::Next()
{
  // Past the last element the level becomes NilLevel, so further calls keep returning false until
  // the level is set anew.
  TVtXMLElement* node = GetCur()->Node;
  TVtXMLElement* sibling = node != nullptr ? ElementFrom(node->NextSibling()) : nullptr;
  SetCur(sibling != nullptr ? TVtSettingsLevel{sibling->Id(), sibling} : NilLevel);
  return GetCurExists();
}

// Sets the name without looking for an existing element, so the next write adds a new one even if
// a sibling has the same name.
void TVtSettingsFiler::WriteAdd(const std::string& Name)
{
  SetCur({Name, nullptr});
}

// ---------------------------------------------------------------------------
// Reading

std::string TVtSettingsFiler::ReadStrAttr(const std::string& Name, const std::string& AttrName,
                                          const std::string& Default)
{
  if (!Name.empty()) Find(Name);
  // An element that exists here decides alone: if it lacks the attribute the result is Default,
  // and the base is not asked.
  if (const TVtXMLElement* node = GetCur()->Node) {
    const TVtXMLAttr* attr = node->AttrOf(AttrName);
    return attr != nullptr ? attr->Val() : Default;
  }
  // The name is passed empty because Find has already placed the base on the same element.
  return FBase != nullptr ? FBase->ReadStrAttr({}, AttrName, Default) : Default;
}

std::string TVtSettingsFiler::ReadStr(const std::string& Name, const std::string& Default)
{
  return ReadStrAttr(Name, SValue, Default);
}

bool TVtSettingsFiler::ReadBool(const std::string& Name, bool Default)
{
  return VtStrToBoolDef(ReadStr(Name, {}), Default);
}

std::int32_t TVtSettingsFiler::ReadInt(const std::string& Name, std::int32_t Default)
{
  return StrToIntDef(ReadStr(Name, {}), Default);
}

std::int64_t TVtSettingsFiler::ReadInt64(const std::string& Name, std::int64_t Default)
{
  return StrToInt64Def(ReadStr(Name, {}), Default);
}

double TVtSettingsFiler::ReadFloat(const std::string& Name, double Default)
{
  return VtStrToFloatDef(ReadStr(Name, {}), Default);
}

std::int32_t TVtSettingsFiler::ReadColor(const std::string& Name, std::int32_t Default)
{
  const std::string text = ReadStr(Name, {});
  // An attribute that is present but empty counts as missing, here and in ReadEnum and ReadSet.
  return text.empty() ? Default : VtStrToColorDef(text, Default);
}

int TVtSettingsFiler::ReadEnum(const std::string& Name, const TVtEnumTypeInfo& EnumType, int Default)
{
  const std::string text = ReadStr(Name, {});
  return text.empty() ? Default : VtStrToEnumDef(text, EnumType, Default);
}

std::uint32_t TVtSettingsFiler::ReadSet(const std::string& Name, const TVtEnumTypeInfo& SetType, std::uint32_t Default)
{
  const std::string text = ReadStr(Name, {});
  return text.empty() ? Default : VtStrToSetDef(text, SetType, Default);
}

std::int32_t TVtSettingsFiler::ReadIntEx(const std::string& Name, std::int32_t Default, std::int32_t Min,
                                         std::int32_t Max)
{
  const std::int32_t value = ReadInt(Name, Default);
  // A value out of range is replaced by Default, not moved to the nearest limit; Default itself is
  // not checked.
  return value < Min || value > Max ? Default : value;
}

char16_t TVtSettingsFiler::ReadCharW(const std::string& Name, char16_t Default)
{
  // The range check comes before the cast, so a stored 70000 gives Default instead of wrapping to
  // 4464.
  return static_cast<char16_t>(ReadIntEx(Name, Default, 0, 65535));
}

std::int32_t TVtSettingsFiler::ReadIntAttr(const std::string& Name, const std::string& AttrName, std::int32_t Default)
{
  return StrToIntDef(ReadStrAttr(Name, AttrName, {}), Default);
}

void TVtSettingsFiler::ReadObj(const std::string& Name, TVtPersistent& Obj)
{
  if (!Name.empty()) Find(Name);
  Down();
  // The guard closes the level even when PropsRead throws; otherwise this filer and its base would
  // stay one level too deep.
  const auto up = VtOnScopeExit([this] { Up(); });
  Obj.PropsRead(*this);
}

std::string TVtSettingsFiler::ReadStrListText(const std::string& Name, const std::string& Default)
{
  if (!Name.empty()) Find(Name);
  // A text is taken whole from one tree: the main one, or the base when the
  // element is missing here (without the base's own base).
  TVtXMLElement* node = GetCur()->Node;
  if (node == nullptr && FBase != nullptr) node = FBase->GetCur()->Node;
  return node != nullptr ? ReadLines(*node) : Default;
}

// ---------------------------------------------------------------------------
// Writing

void TVtSettingsFiler::WriteValAttr(const std::string& Name, const std::string& AttrName, const std::string& Value,
                                    bool IsDefault)
{
  if (FWriteAll) IsDefault = false;
  // WriteEx returns false when the element is gone or was never made, and then there is no node to
  // set an attribute on. With FWriteAll, values equal to the default are stored too.
  if (WriteEx(Name, AttrName, IsDefault, false)) GetCur()->Node->AttrSetVal(AttrName, Value, IsDefault);
}

void TVtSettingsFiler::WriteVal(const std::string& Name, const std::string& Value, bool IsDefault)
{
  WriteValAttr(Name, SValue, Value, IsDefault);
}

void TVtSettingsFiler::WriteStr(const std::string& Name, const std::string& Value, const std::string& Default)
{
  // What counts as default is what a reader would get without an entry here: the base's value if
  // there is a base, and Default only where the base has none.
  const std::string stored = FBase != nullptr ? FBase->ReadStr(Name, Default) : Default;
  WriteVal(Name, Value, Value == stored);
}

void TVtSettingsFiler::WriteBool(const std::string& Name, bool Value, bool Default)
{
  if (FBase != nullptr) Default = FBase->ReadBool(Name, Default);
  WriteVal(Name, VtBoolToStr(Value), Value == Default);
}

void TVtSettingsFiler::WriteInt(const std::string& Name, std::int32_t Value, std::int32_t Default)
{
  // With Default 5 and 8 in the base, writing 8 counts as default, while 5 must be stored or the
  // base's 8 would be read back.
  if (FBase != nullptr) Default = FBase->ReadInt(Name, Default);
  WriteVal(Name, IntToStr(Value), Value == Default);
}

void TVtSettingsFiler::WriteInt64(const std::string& Name, std::int64_t Value, std::int64_t Default)
{
  if (FBase != nullptr) Default = FBase->ReadInt64(Name, Default);
  WriteVal(Name, IntToStr(Value), Value == Default);
}

void TVtSettingsFiler::WriteFloat(const std::string& Name, double Value, double Default)
{
  if (FBase != nullptr) Default = FBase->ReadFloat(Name, Default);
  WriteVal(Name, VtFloatToStr(Value), Value == Default);
}

void TVtSettingsFiler::WriteColor(const std::string& Name, std::int32_t Value, std::int32_t Default)
{
  if (FBase != nullptr) Default = FBase->ReadColor(Name, Default);
  WriteVal(Name, VtColorToStr(Value), Value == Default);
}

void TVtSettingsFiler::WriteEnum(const std::string& Name, const TVtEnumTypeInfo& EnumType, int Value, int Default)
{
  if (FBase != nullptr) Default = FBase->ReadEnum(Name, EnumType, Default);
  WriteVal(Name, VtEnumToStr(Value, EnumType), Value == Default);
}

void TVtSettingsFiler::WriteSet(const std::string& Name, const TVtEnumTypeInfo& SetType, std::uint32_t Value,
                                std::uint32_t Default)
{
  if (FBase != nullptr) Default = FBase->ReadSet(Name, SetType, Default);
  WriteVal(Name, VtSetToStr(Value, SetType), Value == Default);
}

void TVtSettingsFiler::WriteCharW(const std::string& Name, char16_t Value, char16_t Default)
{
  if (FBase != nullptr) Default = FBase->ReadCharW(Name, Default);
  // The character is stored as its decimal code, "65" for 'A', which is the form ReadCharW
  // expects.
  WriteVal(Name, IntToStr(Value), Value == Default);
}

void TVtSettingsFiler::WriteIntAttr(const std::string& Name, const std::string& AttrName, std::int32_t Value,
                                    std::int32_t Default)
{
  if (FBase != nullptr) Default = FBase->ReadIntAttr(Name, AttrName, Default);
  WriteValAttr(Name, AttrName, IntToStr(Value), Value == Default);
}

void TVtSettingsFiler::WriteObj(const std::string& Name, const TVtPersistent& Obj)
{
  if (!Name.empty()) Find(Name);
  Down();
  const auto up = VtOnScopeExit([this] { Up(); });
  Obj.PropsWrite(*this);
  // Sorting has to come before the guard's Up, because WriteSort works on the parent of the
  // current level, which is the object's element only until then. Lists are not sorted here.
  if (dynamic_cast<const TVtPersistentList*>(&Obj) == nullptr) WriteSort();
}

void TVtSettingsFiler::WriteStrListText(const std::string& Name, const std::string& Text, const std::string& Default)
{
  if (!Name.empty()) Find(Name);
  // The base is asked once for its text and then left out: a text is written
  // whole, never line by line against the base.
  const TVtBaseDetacher detached(*this);
  std::string stored = Default;
  if (detached.Base() != nullptr)
    if (TVtXMLElement* baseNode = detached.Base()->GetCur()->Node) stored = ReadLines(*baseNode);
  // Clear drops the old lines first, so a shorter text leaves none of a longer one behind.
  if (!WriteEx(Name, SValue, !FWriteAll && Text == stored, true)) return;
  if (Text.empty()) {
    // Against a base an empty text must be recorded, or the base's lines would apply.
    if (detached.Base() != nullptr) WriteForce();
    // The element without lines is itself the record: it reads back as an empty text, where a
    // missing element would give Default.
    return;
  }
  Down();
  std::int32_t n = 0;
  for (const std::string_view line : SplitLines(Text)) {
    WriteAdd(VtIntToId(n++));
    // The empty name writes to the level WriteAdd has just set, and it also keeps WriteEx from
    // removing anything. So an empty line still gets its element and the numbering has no gap for
    // ReadLines to stop at.
    WriteStr({}, std::string(line), {});
  }
  Up();
}

// Brings the current element into the state a write needs and returns whether it exists
// afterwards. Remove takes effect only with a Name; an unnamed call keeps or creates the current
// element. Clear empties the whole element where otherwise only the one attribute is dropped.
bool TVtSettingsFiler::WriteEx(const std::string& Name, const std::string& AttrName, bool Remove, bool Clear)
{
  if (!Name.empty()) Find(Name);
  TVtXMLElement* node = GetCur()->Node;
  if (!Name.empty() && Remove) {
    if (node != nullptr) {
      if (Clear) node->Clear();
      else if (TVtXMLAttr* attr = node->AttrOf(AttrName)) attr->Free();
      RemoveEmpty();
    }
  } else if (node != nullptr) {
    if (Clear) node->Clear();
  } else {
    CreatePath();
  }
  return GetCurExists();
}

void TVtSettingsFiler::CreatePath()
{
  // Finds the deepest level that has an element, then creates the ones below it in order, each
  // inside the one before. With a present and b and c missing, b is added to a and then c to b.
  int i = FCount - 1;
  while (i >= 0 && FLevels[static_cast<std::size_t>(i)].Node == nullptr) --i;
  if (i < 0) throw EVtException("Settings filer: no element to write in");
  for (++i; i < FCount; ++i) {
    TVtSettingsLevel& level = FLevels[static_cast<std::size_t>(i)];
    // A level opened by Down has no name until Find or WriteAdd gives it one, so writing below it
    // cannot create an element.
    if (level.Id.empty()) throw EVtException("Settings filer: element without name");
    level.Node = FLevels[static_cast<std::size_t>(i - 1)].Node->AddElement(level.Id);
  }
}

void TVtSettingsFiler::RemoveEmpty()
{
  // Up from the current level while elements are empty; the tree's top
  // element (one without parent) is never freed.
  for (int i = FCount - 1; i >= 0; --i) {
    TVtSettingsLevel& level = FLevels[static_cast<std::size_t>(i)];
    if (level.Node == nullptr || !level.Node->Cleanup()) return;
    // Only the node is forgotten, as the element no longer exists. The name stays, so a later
    // write at this level can create the path again.
    level.Node = nullptr;
  }
}

void TVtSettingsFiler::WriteForce()
{
  const TVtXMLElement* node = GetCur()->Node;
  // Writing an empty value with IsDefault off makes the element exist and gives it content, so it
  // stands against the base's.
  if (node == nullptr || node->NodeCount() == 0) WriteVal({}, {}, false);
}

void TVtSettingsFiler::WriteClear()
{
  // Empties the element around the current level, siblings included. The level is then reset
  // because its node may have been among those removed.
  if (TVtXMLElement* parent = ParentNode()) parent->Clear();
  SetCur(NilLevel);
}

bool TVtSettingsFiler::WriteDelete(const std::string& Name)
{
  TVtXMLElement* parent = ParentNode();
  TVtXMLElement* element = parent != nullptr ? parent->ElementOf(Name) : nullptr;
  const bool found = element != nullptr;
  // Removes the element with all it holds, but does not prune parents left empty. The base is
  // untouched, so a later read of Name can still find a value there.
  if (found) element->Free();
  SetCur(NilLevel);
  return found;
}

void TVtSettingsFiler::WriteCleanup()
{
  // Handles the current level alone, where RemoveEmpty would go on to its parents.
  TVtSettingsLevel& level = *GetCur();
  if (level.Node != nullptr && level.Node->Cleanup()) level.Node = nullptr;
}

void TVtSettingsFiler::WriteSort()
{
  if (TVtXMLElement* parent = ParentNode()) parent->SortChild();
}
