/*
 * Keeps the user's file formats in one settings tree whose children form three consecutive
 * regions: named formats in order of precedence, then class defaults, then markers of deleted
 * built-in formats. The built-in definitions live in a second tree, FResTree; a node marked
 * "UseRes" stores only what differs from its definition there, so reads go through a filer that
 * has the definition as its base. Validate establishes the regions and their sort order, on which
 * the lookups depend. Delete, Move and Rename edit under the lock and call Changed after their own
 * hold on it has ended. Open format objects are listed in FInstances and are told when their node
 * changes or goes away.
 */
#include "DvFileFormatManager.h"

#include "DvFileFormats.h"
#include "VtFileFilters.h"
#include "VtFormat.h"
#include "VtSettingsFiler.h"
#include "VtStringLists.h"
#include "VtUtf8.h"

#include <algorithm>
#include <climits>
#include <mutex>
#include <utility>

namespace {

// The child that marks a node as stored as its differences from a built-in
// definition, and the child of a deleted built-in's marker.
constexpr std::string_view FormatUseResId = "UseRes";
constexpr std::string_view FormatDeletedId = "Deleted";
// On a top-level node this attribute holds the format's code. A node without it is a class
// default, which is how the regions are told apart.
constexpr std::string_view FormatValueAttr = "Value";

// Letter case ignored by simple case folding, code point by code point: the
// order of the store's sorted regions, the same on every machine.
class TFormatStoreTextOrder : public TVtStringList {
public:
  // The list itself stays empty; the object only lends its comparison.
  int Compare(std::string_view S1, std::string_view S2) const { return CompareStrings(S1, S2); }
};

int FormatStoreCompareText(std::string_view S1, std::string_view S2)
{
  static const TFormatStoreTextOrder order;
  return order.Compare(S1, S2);
}

// Class name, then code.
int FormatStoreCompareIdVal(const std::string& Id1, const std::string& Val1, const std::string& Id2,
                            const std::string& Val2)
{
  const int c = FormatStoreCompareText(Id1, Id2);
  return c != 0 ? c : FormatStoreCompareText(Val1, Val2);
}

TVtXMLElement* FormatStoreChild(const TVtXMLElement& Parent, int Index)
{
  // The cast is unchecked: the caller must know that the child at Index is an element.
  return static_cast<TVtXMLElement*>(Parent.Child(Index));
}

// Tests for the attribute, not its content: an empty value still makes the node a named one.
bool FormatStoreHasValue(const TVtXMLNode& Node) { return Node.AttrOf(FormatValueAttr) != nullptr; }

// The value of the child element Id's "Value"; empty when there is none.
std::string FormatStoreChildValue(const TVtXMLElement& Node, std::string_view Id)
{
  int index = 0;
  if (!Node.Find(xmlElement, Id, index)) return {};
  return Node.Nodes(index)->AttrStr(FormatValueAttr);
}

bool FormatStoreUsesRes(const TVtXMLElement& Node)
{
  int index = 0;
  return Node.Find(xmlElement, FormatUseResId, index) && Node.Nodes(index)->AttrBool(FormatValueAttr);
}

// Removes every "UseRes" child of Node, then adds one as the first child when
// Value is set.
void FormatStoreSetUseRes(TVtXMLElement& Node, bool Value)
{
  // The search starts afresh after each Free, because removing a child shifts the ones behind it;
  // this also clears duplicates.
  int index = 0;
  while (Node.Find(xmlElement, FormatUseResId, index)) Node.Nodes(index)->Free();
  if (Value) Node.InsertElement(0, std::string(FormatUseResId))->AttrSetVal(FormatValueAttr, "True", false);
}

// Keeps "UseRes" the first child after the children were sorted by name.
void FormatStoreUseResFirst(TVtXMLElement& Node)
{
  int index = 0;
  if (Node.Find(xmlElement, FormatUseResId, index)) Node.Nodes(index)->MoveTo(0);
}

// A name a format may be saved under: not empty and free of control
// characters (char 2 starts the codes of built-in formats, and line breaks
// would break the lists that show names).
bool FormatStoreNameAllowed(std::string_view Name)
{
  return !Name.empty() &&
         std::none_of(Name.begin(), Name.end(), [](char C) { return static_cast<unsigned char>(C) < 0x20; });
}

bool FormatStoreIsBuiltInCode(std::string_view ClassName, const std::string& Code)
{
  // Relies on CodeToName handing back unchanged a code that no built-in format has.
  return CodeToName(ClassName, Code) != Code;
}

bool FormatStoreIsBuiltInName(std::string_view ClassName, const std::string& Name)
{
  return NameToCode(ClassName, Name) != Name;
}

// Conversion kinds 1 and 2 run a program named by the format's command line.
bool FormatStoreRunsProgram(std::string_view ConvertKind)
{
  return ConvertKind == "convertApp" || ConvertKind == "convertAppAnsi";
}

// A conversion command that needs Windows: a part naming a ".bat", ".exe" or
// ".vbs" file.
bool FormatStoreRunsWindowsProgram(const TVtXMLElement& Node)
{
  if (!FormatStoreRunsProgram(FormatStoreChildValue(Node, "ConvertKind"))) return false;
  std::vector<std::string> parts;
  VtSplitQuotedAndWhitespaceDelimited(FormatStoreChildValue(Node, "ConvertLoadApp"), parts);
  for (std::string part : parts) {
    // Quotes have to go before the extension is taken: "tool.exe" in quotes would otherwise end in
    // .exe plus a quote and match none of the three.
    std::erase(part, '"');
    const std::string ext = VtExtractFileExt(part);
    if (VtAsciiSameText(ext, ".bat") || VtAsciiSameText(ext, ".exe") || VtAsciiSameText(ext, ".vbs")) return true;
  }
  return false;
}

// A filer on a named format's node that reads what the node lacks from the
// format's built-in definition and leaves out values equal to it.
class TFormatNodeFiler {
public:
  // Base is nullptr for a format without a built-in definition. Filer keeps the address of FBase,
  // so a copied object would read from the original's base; copying is therefore deleted.
  TFormatNodeFiler(TVtXMLElement* Node, TVtXMLElement* Base) : Filer(Node), FBase(Base) { Filer.SetBase(&FBase); }
  TFormatNodeFiler(const TFormatNodeFiler&) = delete;
  TFormatNodeFiler& operator=(const TFormatNodeFiler&) = delete;

  TVtSettingsFiler Filer;

private:
  TVtSettingsFiler FBase;
};

// Writes a value of the named format Index under the store's lock through
// Write (which answers false when nothing changes), keeps the node's children
// sorted, and announces the change.
template <typename F>
void FormatStoreWriteValue(TFileFormatManager& Manager, int Index, F&& Write)
{
  {
    // Held from the lookup to the last edit, so the node cannot be freed in between. GetItems
    // takes the lock again, so it has to be one that the same thread can enter repeatedly.
    std::scoped_lock lock(Manager);
    TVtXMLElement* node = Manager.GetItems(Index);
    if (!node) return;
    TFormatNodeFiler filer(node, Manager.ResNodeOf(Index));
    // An unchanged value ends here, with no sorting and no announcement.
    if (!Write(filer.Filer)) return;
    filer.Filer.WriteSort();
    FormatStoreUseResFirst(*node);
  }
  // Outside the block above, so that whatever reacts to the change does not run under this
  // function's lock.
  Manager.Changed();
}

std::unique_ptr<TFileFormatManager>& FormatStoreInstance()
{
  // The store leaves the activation list when the process ends, so the list
  // is made first and outlives it.
  DvAppActivated();
  static std::unique_ptr<TFileFormatManager> instance;
  return instance;
}

// The store's lock for the const queries.
class TFormatStoreReadLock {
public:
  // The const_cast is there because locking alters the lock itself. Queries nest these objects, as
  // when GetMask calls GetItems, so the lock must allow repeated entry by one thread.
  explicit TFormatStoreReadLock(const TFileFormatManager& Manager) : FManager(const_cast<TFileFormatManager&>(Manager))
  {
    FManager.Lock();
  }
  ~TFormatStoreReadLock() { FManager.Unlock(); }
  TFormatStoreReadLock(const TFormatStoreReadLock&) = delete;
  TFormatStoreReadLock& operator=(const TFormatStoreReadLock&) = delete;

private:
  TFileFormatManager& FManager;
};

}  // namespace

// ---------------------------------------------------------------------------
// Construction

TFileFormatManager::TFileFormatManager()
    : TDvSettingsManager(skFileFormats), FResIndex(std::make_unique<TVtStringList>()),
      FResTree(std::make_unique<TVtSettingsTree>(RootId()))
{
  // The index is sorted and ignores letter case, so an entry's position in it says nothing about
  // its place in FResTree; that place is stored as the entry's integer.
  FResIndex->SetCaseSensitive(false);
  FResIndex->SetSorted(true);
}

TFileFormatManager::~TFileFormatManager() = default;

// ---------------------------------------------------------------------------
// Regions

int TFileFormatManager::DeletedStart() const
{
  // Counts back over the markers that end the tree and stops at the first other node, so a marker
  // standing further forward is not seen until Validate has moved it. With 5 named formats, 2
  // class defaults and 3 markers there are 10 children, and the answer is 7; without markers it is
  // the child count.
  const TVtXMLElement& root = Tree();
  int index = root.ChildCount();
  while (index > 0 && GetDeleted(FormatStoreChild(root, index - 1))) --index;
  return index;
}

int TFileFormatManager::NamedEnd() const
{
  const TVtXMLElement& root = Tree();
  // Goes on backwards from the markers over the nodes without a code. In a tree of 5 named
  // formats, 2 defaults and 3 markers it goes from 7 to 5, which is both the end of the named
  // region and the number of named formats.
  int index = DeletedStart();
  while (index > 0 && !FormatStoreHasValue(*root.Child(index - 1))) --index;
  return index;
}

// ---------------------------------------------------------------------------
// Named formats

int TFileFormatManager::GetCount() const
{
  const TFormatStoreReadLock lock(*this);
  return NamedEnd();
}

TVtXMLElement* TFileFormatManager::GetItems(int Index) const
{
  const TFormatStoreReadLock lock(*this);
  // Indexes of class defaults and markers are refused as well, so callers can edit only named
  // formats this way. The lock ends with this call: a caller that goes on using the node needs its
  // own hold on it.
  if (Index < 0 || Index >= NamedEnd()) return nullptr;
  return FormatStoreChild(Tree(), Index);
}

std::string TFileFormatManager::GetCode(int Index) const
{
  const TFormatStoreReadLock lock(*this);
  const TVtXMLElement* node = GetItems(Index);
  return node ? node->AttrStr(FormatValueAttr) : std::string();
}

std::string TFileFormatManager::GetFormatClassNames(int Index) const
{
  const TFormatStoreReadLock lock(*this);
  const TVtXMLElement* node = GetItems(Index);
  return node ? node->Id() : std::string();
}

std::string TFileFormatManager::GetNames(int Index) const
{
  const TFormatStoreReadLock lock(*this);
  const TVtXMLElement* node = GetItems(Index);
  return node ? CodeToName(node->Id(), node->AttrStr(FormatValueAttr)) : std::string();
}

const TFileFormatClassRec* TFileFormatManager::GetFormatClass(int Index) const
{
  // Answers nullptr when the class is not registered or Index is out of range, as the class name
  // is then empty.
  return GetFileFormatClasses().FindClass(GetFormatClassNames(Index));
}

std::string TFileFormatManager::GetCaption(int Index) const
{
  const TFormatStoreReadLock lock(*this);
  std::string name = GetNames(Index);
  if (GetFormatClass(Index)) return name;
  // For a class that is not registered the name may still be an untranslated built-in code; its
  // leading marker character is taken off before it is shown.
  if (!name.empty() && name[0] == BuiltInFormatCodeChar) name.erase(0, 1);
  return Format(VtLoadResString(SUnsupportedFileFormat), {name});
}

std::string TFileFormatManager::GetMask(int Index) const
{
  const TFormatStoreReadLock lock(*this);
  TVtXMLElement* node = GetItems(Index);
  if (!node) return {};
  TFormatNodeFiler filer(node, ResNodeOf(Index));
  // A mask the node lacks comes from the built-in definition, so this is the effective mask, not
  // just the stored one.
  return filer.Filer.ReadStr("Mask", {});
}

void TFileFormatManager::SetMask(int Index, const std::string& Mask)
{
  // Compares with the effective mask, so setting the value a format already inherits writes and
  // announces nothing.
  if (GetMask(Index) == Mask) return;
  FormatStoreWriteValue(*this, Index, [&](TVtSettingsFiler& Filer) {
    Filer.WriteStr("Mask", Mask, {});
    return true;
  });
}

bool TFileFormatManager::GetEnabled(int Index) const
{
  const TFormatStoreReadLock lock(*this);
  TVtXMLElement* node = GetItems(Index);
  // A format whose class is not registered counts as disabled, whatever its node says. For the
  // others a missing value means enabled.
  if (!node || !GetFormatClass(Index)) return false;
  TFormatNodeFiler filer(node, ResNodeOf(Index));
  return filer.Filer.ReadBool("Enabled", true);
}

bool TFileFormatManager::GetEnabledMask(int Index, std::string& Mask) const
{
  // One lock and one filer serve both reads, so the state and the mask belong together. Mask is
  // left untouched when the answer is false.
  const TFormatStoreReadLock lock(*this);
  TVtXMLElement* node = GetItems(Index);
  if (!node || !GetFormatClass(Index)) return false;
  TFormatNodeFiler filer(node, ResNodeOf(Index));
  if (!filer.Filer.ReadBool("Enabled", true)) return false;
  Mask = filer.Filer.ReadStr("Mask", {});
  return true;
}

void TFileFormatManager::SetEnabled(int Index, bool Value)
{
  FormatStoreWriteValue(*this, Index, [&](TVtSettingsFiler& Filer) {
    if (Filer.ReadBool("Enabled", true) == Value) return false;
    Filer.WriteBool("Enabled", Value, true);
    return true;
  });
}

bool TFileFormatManager::GetUndetectable(int Index) const
{
  const TFormatStoreReadLock lock(*this);
  if (Index < 0 || Index >= NamedEnd()) return false;
  // Collects the format's masks and strikes out those an earlier enabled format already takes; if
  // none is left, no file can reach this format. For masks *.c and *.h, one earlier format with
  // *.c and another with *.h are enough together, though neither covers both. A format without
  // masks also answers true.
  TVtFileMaskSet masks(GetMask(Index));
  std::vector<std::string> unreached;
  unreached.reserve(static_cast<std::size_t>(masks.GetCount()));
  for (int i = 0; i < masks.GetCount(); ++i) unreached.push_back(masks.Get(i));
  for (int earlier = 0; earlier < Index && !unreached.empty(); ++earlier) {
    if (!GetEnabled(earlier)) continue;
    const std::string earlierMask = GetMask(earlier);
    // The mask's own text is matched as though it were a file name.
    std::erase_if(unreached, [&](const std::string& Mask) { return VtMatchesMaskSet(Mask, earlierMask); });
  }
  return unreached.empty();
}

// ---------------------------------------------------------------------------
// Nodes by name

TVtXMLElement* TFileFormatManager::ResNodeOf(std::string_view ClassName, std::string_view Name) const
{
  const TFormatStoreReadLock lock(*this);
  int index = 0;
  // The key is the class name followed directly by the code, exactly as LoadRes builds it; the two
  // must change together.
  if (!FResIndex->Find(std::string(ClassName) + NameToCode(ClassName, std::string(Name)), index)) return nullptr;
  const int child = FResIndex->Ints(index);
  return child < FResTree->ChildCount() ? FormatStoreChild(*FResTree, child) : nullptr;
}

TVtXMLElement* TFileFormatManager::ResNodeOf(int Index) const
{
  const TFormatStoreReadLock lock(*this);
  const TVtXMLElement* node = GetItems(Index);
  if (!node) return nullptr;
  const TVtXMLAttr* code = node->AttrOf(FormatValueAttr);
  const std::string_view codeText = code ? std::string_view(code->GetVal()) : std::string_view();
  // The node's address alone is no sufficient key: a freed node's address can be used again, and a
  // rename changes the code. An entry therefore counts only while class name and code still agree.
  const auto found = FResNodeMemo.find(node);
  if (found != FResNodeMemo.end() && found->second.ClassName == node->Id() && found->second.Code == codeText)
    return found->second.ResNode;
  TVtXMLElement* res = ResNodeOf(node->Id(), CodeToName(node->Id(), std::string(codeText)));
  // Bounded by the nodes there are; a store rebuilt many times starts over.
  if (FResNodeMemo.size() > 4096) FResNodeMemo.clear();
  // A nullptr result is remembered too, so a format without a built-in definition is not searched
  // for each time.
  FResNodeMemo.insert_or_assign(node, TResNodeMemo{node->Id(), std::string(codeText), res});
  return res;
}

int TFileFormatManager::NodeIndexOf(std::string_view ClassName, std::string_view Name) const
{
  // Takes no lock itself; its callers hold it. The search runs from the end, so among equal names
  // the last one is found. Letter case is ignored in both the class name and the format name.
  const TVtXMLElement& root = Tree();
  for (int i = NamedEnd() - 1; i >= 0; --i) {
    const TVtXMLElement* node = FormatStoreChild(root, i);
    if (VtAsciiSameText(node->Id(), ClassName) &&
        VtAnsiSameText(CodeToName(node->Id(), node->AttrStr(FormatValueAttr)), Name))
      return i;
  }
  return -1;
}

TVtXMLElement* TFileFormatManager::NodeOf(std::string_view ClassName, std::string_view Name, bool Create)
{
  bool changed = false;
  TVtXMLElement* node = nullptr;
  {
    std::scoped_lock lock(*this);
    const int index = NodeIndexOf(ClassName, Name);
    if (index >= 0) node = FormatStoreChild(Tree(), index);
    // Without Create this is a pure lookup that changes nothing and may answer nullptr.
    if (!Create) return node;
    if (!FormatStoreNameAllowed(Name) || ClassName.empty()) return nullptr;
    const std::string name(Name);
    if (!node) {
      // A new format goes to the front, where it takes precedence over the existing ones.
      node = Tree().InsertElement(0, std::string(ClassName));
      int deleted = 0;
      // The marker is looked up only after the insertion, which has moved every other child one
      // place on. It has to go, as a format must not be both present and marked deleted.
      if (DeletedFind(ClassName, name, deleted)) Tree().Child(deleted)->Free();
      if (FormatStoreIsBuiltInName(ClassName, name)) FormatStoreSetUseRes(*node, true);
      changed = true;
    }
    const std::string code = NameToCode(ClassName, name);
    // Also brings an existing node's code up to date when Name differs from it in letter case
    // only.
    if (!FormatStoreHasValue(*node) || node->AttrStr(FormatValueAttr) != code) {
      node->AttrSetVal(FormatValueAttr, code, false);
      changed = true;
    }
  }
  if (changed) Changed();
  return node;
}

int TFileFormatManager::IndexOf(std::string_view ClassName, std::string_view Name, bool Create)
{
  // Held across both steps, so the node is still in the tree when its position is read. If NodeOf
  // creates a node, its Changed call runs under this lock.
  std::scoped_lock lock(*this);
  const TVtXMLElement* node = NodeOf(ClassName, Name, Create);
  return node ? node->ChildIndex() : -1;
}

int TFileFormatManager::IndexOf(const TVtXMLElement* Node) const
{
  const TFormatStoreReadLock lock(*this);
  if (!Node) return -1;
  // Searches by class and name instead of asking the node for its position, so a node from another
  // tree finds its counterpart here.
  return NodeIndexOf(Node->Id(), CodeToName(Node->Id(), Node->AttrStr(FormatValueAttr)));
}

// ---------------------------------------------------------------------------
// Class defaults

bool TFileFormatManager::DefaultFind(std::string_view ClassName, int& Index) const
{
  const TFormatStoreReadLock lock(*this);
  // Looks only between the named formats and the markers. Defaults carry no code, so the class
  // name alone decides. When nothing is found, Index is the place where DefaultNode inserts the
  // new node to keep the region sorted.
  return FindElementEx(Tree(), std::string(ClassName), {}, Index, NamedEnd(), DeletedStart() - 1,
                       [](const std::string& Id1, const std::string&, const std::string& Id2, const std::string&) {
                         return FormatStoreCompareText(Id1, Id2);
                       });
}

TVtXMLElement* TFileFormatManager::DefaultNode(std::string_view ClassName, bool Create)
{
  std::scoped_lock lock(*this);
  int index = 0;
  if (DefaultFind(ClassName, index)) return FormatStoreChild(Tree(), index);
  if (!Create || ClassName.empty()) return nullptr;
  // The node gets no "Value", which is what makes it a class default. Changed is not called here;
  // that is left to the caller.
  return Tree().InsertElement(index, std::string(ClassName));
}

void TFileFormatManager::ClearDefault(std::string_view ClassName)
{
  {
    std::scoped_lock lock(*this);
    int index = 0;
    if (!DefaultFind(ClassName, index)) return;
    Tree().Child(index)->Free();
  }
  // Comes after the node is gone, so that objects which reopen find no stored default any more.
  SetDefaultNeedsReopen(ClassName);
  Changed();
  Save();
}

// ---------------------------------------------------------------------------
// Deleted built-in markers

bool TFileFormatManager::DeletedFind(std::string_view ClassName, std::string_view Name, int& Index) const
{
  const TFormatStoreReadLock lock(*this);
  // The search uses the order Validate sorts the markers by: class name, then code. On a miss
  // Index is the sorted place for a new marker.
  return FindElementEx(Tree(), std::string(ClassName), NameToCode(ClassName, std::string(Name)), Index,
                       DeletedStart(), INT_MAX, &FormatStoreCompareIdVal);
}

void TFileFormatManager::DeletedAdd(std::string_view ClassName, std::string_view Name)
{
  std::scoped_lock lock(*this);
  int index = 0;
  if (DeletedFind(ClassName, Name, index)) return;
  TVtXMLElement* node = Tree().InsertElement(index, std::string(ClassName));
  node->AttrSetVal(FormatValueAttr, NameToCode(ClassName, std::string(Name)), false);
  // Without this child the node has a code and nothing else, and the region scans would take it
  // for a named format.
  node->AddElement(std::string(FormatDeletedId))->AttrSetVal(FormatValueAttr, "True", false);
}

bool TFileFormatManager::GetDeleted(const TVtXMLElement* Node)
{
  int index = 0;
  return Node && Node->Find(xmlElement, FormatDeletedId, index) && Node->Nodes(index)->AttrBool(FormatValueAttr);
}

// ---------------------------------------------------------------------------
// Changes

std::string TFileFormatManager::NameUnique(std::string_view ClassName, const std::string& Base) const
{
  const TFormatStoreReadLock lock(*this);
  std::string name = Base;
  // Tries Base itself first, then counts from 2: if "Text" and "Text (2)" exist, the answer is
  // "Text (3)". Only named formats count, so the name of a deleted built-in is free.
  for (int n = 2; NodeIndexOf(ClassName, name) >= 0; ++n) name = Base + " (" + std::to_string(n) + ")";
  return name;
}

void TFileFormatManager::Delete(int Index)
{
  std::string className, name;
  {
    std::scoped_lock lock(*this);
    TVtXMLElement* node = GetItems(Index);
    if (!node) return;
    // Copied, because both strings are needed after the node has been freed.
    className = node->Id();
    const std::string code = node->AttrStr(FormatValueAttr);
    name = CodeToName(className, code);
    // Without the marker, the next Validate would find the built-in format missing and put it
    // back.
    if (FormatStoreIsBuiltInCode(className, code)) DeletedAdd(className, name);
    node->Free();
  }
  SetNeedsDeleted(className, name);
  Changed();
}

void TFileFormatManager::Move(int From, int To)
{
  {
    std::scoped_lock lock(*this);
    TVtXMLElement* node = GetItems(From);
    // The target must lie in the named region too; a format moved among the defaults or markers
    // would break the region scans.
    if (!node || To < 0 || To >= NamedEnd() || To == From) return;
    node->MoveTo(To);
  }
  Changed();
}

void TFileFormatManager::RebaseNode(TVtXMLElement& Node, const TVtXMLElement* OldBase, const TVtXMLElement* NewBase)
{
  // Settings of an unregistered class cannot be interpreted, so such a node stays as it is.
  const TFileFormatClassRec* cls = GetFileFormatClasses().FindClass(Node.Id());
  if (!cls) return;
  std::unique_ptr<TFileFormat> format = cls->CreateFormat();
  // Loading over the old base gives the effective settings, and saving against the new base stores
  // what differs from that. If the node lacks a setting that is 4 in the old base and 8 in the new
  // one, it ends up storing 4. A nullptr base means that there is no definition to build on or
  // compare with.
  format->LoadEx(&Node, const_cast<TVtXMLElement*>(OldBase));
  format->SaveEx(&Node, false, const_cast<TVtXMLElement*>(NewBase));
}

bool TFileFormatManager::Rename(int Index, const std::string& NewName)
{
  std::string className, oldName;
  {
    std::scoped_lock lock(*this);
    TVtXMLElement* node = GetItems(Index);
    if (!node || !FormatStoreNameAllowed(NewName)) return false;
    className = node->Id();
    const std::string oldCode = node->AttrStr(FormatValueAttr);
    oldName = CodeToName(className, oldCode);
    const std::string newCode = NameToCode(className, NewName);
    if (VtAnsiSameText(oldName, NewName)) {
      // Only the letter case changes: the format keeps its place and content.
      if (oldCode == newCode) return true;
      node->AttrSetVal(FormatValueAttr, newCode, false);
    } else {
      // Refuses a name in use before anything is changed, so a failed rename leaves the store as
      // it was.
      if (NodeIndexOf(className, NewName) >= 0) return false;
      const bool oldBuiltIn = FormatStoreIsBuiltInCode(className, oldCode);
      const bool newBuiltIn = newCode != NewName;
      const TVtXMLElement* oldBase = ResNodeOf(className, oldName);
      // The built-in's own name is now vacant; the marker keeps Validate from filling it again
      // beside the renamed format.
      if (oldBuiltIn) DeletedAdd(className, oldName);
      int deleted = 0;
      // Taking the name of a deleted built-in ends its deletion. The bases are nodes of FResTree,
      // so freeing a child of this tree does not touch them.
      if (DeletedFind(className, NewName, deleted)) Tree().Child(deleted)->Free();
      if (oldBuiltIn || newBuiltIn) {
        // The node keeps its effective settings, stored as its differences
        // from the new name's definition.
        RebaseNode(*node, oldBase, ResNodeOf(className, NewName));
        FormatStoreSetUseRes(*node, newBuiltIn);
      }
      node->AttrSetVal(FormatValueAttr, newCode, false);
    }
  }
  // A change of letter case alone tells no open object anything. Otherwise objects open under the
  // old name have lost their format, and those open under the new name must read it again.
  if (!VtAnsiSameText(oldName, NewName)) {
    SetNeedsDeleted(className, oldName);
    SetNeedsReopen(className, NewName);
  }
  Changed();
  return true;
}

// ---------------------------------------------------------------------------
// Open format objects

void TFileFormatManager::InstanceAdd(TFileFormat* Format)
{
  std::scoped_lock lock(*this);
  // The list holds plain pointers and owns nothing: an object has to be removed before it is
  // destroyed, as the notifications call through these pointers.
  if (Format) FInstances.push_back(Format);
}

void TFileFormatManager::InstanceRemove(TFileFormat* Format)
{
  std::scoped_lock lock(*this);
  for (auto i = FInstances.size(); i-- > 0;)
    if (FInstances[i] == Format) {
      // The last entry fills the gap, so the order of the list is not kept. One call removes one
      // entry; an object added twice needs two.
      FInstances[i] = FInstances.back();
      FInstances.pop_back();
      return;
    }
}

void TFileFormatManager::SetNeedsReopen(std::string_view ClassName, std::string_view Name)
{
  std::scoped_lock lock(*this);
  for (TFileFormat* format : FInstances)
    if (format->GetIsOpened(ClassName, std::string(Name))) format->SetNeedsReopen();
}

void TFileFormatManager::SetNeedsDeleted(std::string_view ClassName, std::string_view Name)
{
  std::scoped_lock lock(*this);
  for (TFileFormat* format : FInstances)
    if (format->GetIsOpened(ClassName, std::string(Name))) format->SetNeedsDeleted();
}

void TFileFormatManager::SetDefaultNeedsReopen(std::string_view ClassName)
{
  std::scoped_lock lock(*this);
  // Default objects are picked by IsDefault and class, as there is no format name to ask for.
  for (TFileFormat* format : FInstances)
    if (format->IsDefault() && format->ClassName() == ClassName) format->SetNeedsReopen();
}

TVtXMLElement* TFileFormatManager::InstanceNode(const TFileFormat& Format)
{
  // An object still to be detected again is tied to no node. For the others an empty name means
  // the class default; both lookups pass false for Create, so asking never adds a node.
  if (Format.ReDetect()) return nullptr;
  const std::string className(Format.ClassName());
  if (Format.Name().empty()) return DefaultNode(className, false);
  return NodeOf(className, Format.Name(), false);
}

// ---------------------------------------------------------------------------
// Syntax elements

TDefinedElementList TFileFormatManager::GetDefinedElements() const
{
  TDefinedElementList list;
  // The elements below SyntaxElementUserLow are in the list regardless of the store's content; the
  // formats' own follow.
  for (std::int32_t element = 0; element < SyntaxElementUserLow; ++element) list.Add(element);
  const TFormatStoreReadLock lock(*this);
  const TVtXMLElement& root = Tree();
  for (int i = root.ChildCount() - 1; i >= 0; --i) {
    TVtXMLElement* node = FormatStoreChild(root, i);
    // A marker holds no settings. Named formats and class defaults both contribute.
    if (GetDeleted(node)) continue;
    if (const TFileFormatClassRec* cls = GetFileFormatClasses().FindClass(node->Id()))
      cls->DefinedElementsAdd(node, list);
  }
  return list;
}

bool TFileFormatManager::SortChildBigger(const TVtXMLNode* Node1, const TVtXMLNode* Node2, void*)
{
  // Must agree with the comparisons in DefaultFind and DeletedFind, which search the regions
  // sorted by this. Class defaults all have an empty code, so for them the class name decides.
  return FormatStoreCompareIdVal(Node1->Id(), Node1->AttrStr(FormatValueAttr), Node2->Id(),
                                 Node2->AttrStr(FormatValueAttr)) > 0;
}

// ---------------------------------------------------------------------------
// Settings machinery

void TFileFormatManager::LoadResTree(TVtSettingsTree& Tree)
{
  LoadFileFormatDefinitions(Tree);
  // Runs backwards because Free closes the gap. What remains are elements with a known built-in
  // code, which the unchecked cast in FormatStoreChild needs.
  for (int i = Tree.ChildCount() - 1; i >= 0; --i) {
    TVtXMLNode* node = Tree.Child(i);
    if (node->Kind() != xmlElement || !FormatStoreIsBuiltInCode(node->Id(), node->AttrStr(FormatValueAttr)))
      node->Free();
  }
}

void TFileFormatManager::LoadRes()
{
  std::scoped_lock lock(*this);
  LoadResTree(*FResTree);
  // The remembered pointers lead to nodes of the previous content of FResTree and must not outlive
  // it.
  FResNodeMemo.clear();
  FResIndex->Clear();
  for (int i = 0; i < FResTree->ChildCount(); ++i) {
    const TVtXMLNode* node = FResTree->Child(i);
    // Stores the position in FResTree, so reordering that tree without rebuilding this index would
    // make lookups answer the wrong definition.
    FResIndex->AddInt(node->Id() + node->AttrStr(FormatValueAttr), i);
  }
}

void TFileFormatManager::LoadDefault()
{
  std::scoped_lock lock(*this);
  LoadResTree(Tree());
  ValidateVersion();
}

void TFileFormatManager::Validate()
{
  std::scoped_lock lock(*this);
  TVtSettingsTree& root = Tree();
  // Noted now, because the stubs added at the end fill the tree.
  const bool empty = root.ChildCount() == 0;
  TDvSettingsManager::Validate();
  if (!empty) {
    // Conversions by Windows programs cannot run here.
    for (int i = root.ChildCount() - 1; i >= 0; --i)
      if (FormatStoreRunsWindowsProgram(*FormatStoreChild(root, i))) root.Child(i)->Free();
    // Codes that no built-in format has, and duplicates (the first stays).
    for (int i = root.ChildCount() - 1; i >= 0; --i) {
      const TVtXMLNode* node = root.Child(i);
      const std::string value = node->AttrStr(FormatValueAttr);
      bool drop = value.find(BuiltInFormatCodeChar) != std::string::npos && !FormatStoreIsBuiltInCode(node->Id(), value);
      // Two defaults of one class both have an empty value, so the later one is dropped. A marker
      // behind a live format with the same code goes too: the format wins.
      for (int j = 0; j < i && !drop; ++j) {
        const TVtXMLNode* earlier = root.Child(j);
        drop = VtAsciiSameText(earlier->Id(), node->Id()) && VtAnsiSameText(earlier->AttrStr(FormatValueAttr), value);
      }
      if (drop) root.Child(i)->Free();
    }
    // Deleted markers go to the end, class defaults just before them.
    int deletedStart = DeletedStart();
    for (int i = deletedStart - 1; i >= 0; --i)
      if (GetDeleted(FormatStoreChild(root, i))) {
        // Each stray marker moved to the end makes the region start one place earlier. With 6
        // children and markers at 1 and 5, the start is 5 at first; moving child 1 to place 5
        // makes it 4. Only children already visited shift, so the downward loop skips none.
        root.Child(i)->MoveTo(root.ChildCount() - 1);
        --deletedStart;
      }
    // The moves leave the markers in no particular order, but DeletedFind expects them sorted.
    root.SortChild(SortChildBigger, nullptr, deletedStart, root.ChildCount() - 1);
    int defaultStart = deletedStart;
    for (int i = deletedStart - 1; i >= 0; --i)
      if (!FormatStoreHasValue(*root.Child(i))) {
        // Goes to the last place before the defaults collected so far. With the markers starting
        // at 4, a default at 1 moves to 3, and the default region then starts at 3.
        root.Child(i)->MoveTo(defaultStart - 1);
        --defaultStart;
      }
    root.SortChild(SortChildBigger, nullptr, defaultStart, deletedStart - 1);
  }
  // Every built-in format the user did not delete is there, as a stub or as
  // its differences from the definition.
  for (int i = FResTree->ChildCount() - 1; i >= 0; --i) {
    // New stubs are inserted at the front, so running from the last definition to the first leaves
    // them in the order of the definitions.
    TVtXMLElement* res = FormatStoreChild(*FResTree, i);
    const std::string& className = res->Id();
    const std::string name = CodeToName(className, res->AttrStr(FormatValueAttr));
    int deleted = 0;
    if (DeletedFind(className, name, deleted)) continue;
    // Searched anew for each definition, since an insertion shifts all positions.
    const int index = NodeIndexOf(className, name);
    if (index < 0) {
      TVtXMLElement* node = root.InsertElement(0, className);
      node->AttrSetVal(FormatValueAttr, res->AttrStr(FormatValueAttr), false);
      FormatStoreSetUseRes(*node, true);
    } else if (TVtXMLElement* node = FormatStoreChild(root, index);
               !FormatStoreUsesRes(*node) && GetFileFormatClasses().FindClass(className)) {
      // The node holds complete settings, hence no old base; afterwards it keeps only its
      // differences from the definition. "UseRes" is set after that, because it tells readers to
      // fill in the rest from there.
      RebaseNode(*node, nullptr, res);
      FormatStoreSetUseRes(*node, true);
    }
  }
  // Stubs put into an empty tree are not to count as a change when Save is called.
  if (empty) root.Modified = false;
  Save();
}

std::unique_ptr<TVtSettingsTree> TFileFormatManager::SetTree(std::unique_ptr<TVtSettingsTree> Value)
{
  std::scoped_lock lock(*this);
  struct TShown {
    TFileFormat* Format;
    std::unique_ptr<TVtXMLNode> Before;  // nullptr: it showed no node
  };
  std::vector<TShown> shown;
  shown.reserve(FInstances.size());
  // The lock is held to the end of the method, so no object can leave the list while shown points
  // to it.
  for (TFileFormat* format : FInstances) {
    if (format->ReDetect()) continue;
    const TVtXMLElement* node = InstanceNode(*format);
    // A copy of the content, compared below with the node found in the new tree; an object whose
    // settings are equal in both is left alone.
    shown.push_back({format, node ? node->Clone() : nullptr});
  }
  std::unique_ptr<TVtSettingsTree> old = TDvSettingsManager::SetTree(std::move(Value));
  for (const TShown& item : shown) {
    const TVtXMLElement* node = InstanceNode(*item.Format);
    // No node any more: a default object can reopen without a stored default, while a named one
    // has lost its format. If it had no node before either, nothing has changed for it.
    if (!node) {
      if (!item.Before) continue;
      if (item.Format->Name().empty()) item.Format->SetNeedsReopen();
      else item.Format->SetNeedsDeleted();
    } else if (!item.Before || !node->Equals(item.Before.get())) {
      item.Format->SetNeedsReopen();
    }
  }
  return old;
}

void TFileFormatManager::LoadDummy()
{
  std::scoped_lock lock(*this);
  LoadDefault();
  TVtSettingsTree& root = Tree();
  const TFileFormatClassList& classes = GetFileFormatClasses();
  for (int i = 0; i < root.ChildCount(); ++i) {
    TVtXMLElement* node = FormatStoreChild(root, i);
    const TFileFormatClassRec* cls = classes.FindClass(node->Id());
    // The readable name replaces the code, so the node no longer passes for a built-in one.
    node->AttrSetVal(FormatValueAttr, CodeToName(node->Id(), node->AttrStr(FormatValueAttr)), false);
    if (!cls) continue;
    std::unique_ptr<TFileFormat> format = cls->CreateFormat();
    format->LoadEx(node);
    format->SaveEx(node, true);
    node->AddElement("Enabled")->AttrSetVal(FormatValueAttr, "True", false);
  }
  // Both loops run backwards and insert at the front, so the result stands in class order, with
  // "Dummy" before "Dummy1" and "Dummy2".
  for (int c = classes.Count() - 1; c >= 0; --c) {
    const TFileFormatClassRec* cls = classes.Items(c);
    std::unique_ptr<TFileFormat> format = cls->CreateFormat();
    for (int dummy = format->DummyCount() - 1; dummy >= 0; --dummy) {
      format->LoadEx(nullptr);
      format->PropsDummy(dummy);
      const std::string name = dummy == 0 ? "Dummy" : "Dummy" + std::to_string(dummy);
      TVtXMLElement* node = root.InsertElement(0, std::string(cls->ClassName));
      node->AttrSetVal(FormatValueAttr, name, false);
      format->SaveEx(node, true);
    }
  }
  for (int c = 0; c < classes.Count(); ++c) {
    const TFileFormatClassRec* cls = classes.Items(c);
    std::unique_ptr<TFileFormat> format = cls->CreateFormat();
    // Set before loading and saving, so the object is treated as a class default in both.
    format->SetStoredAsDefault(true);
    format->LoadEx(nullptr);
    format->PropsDummy(0);
    format->SaveEx(DefaultNode(cls->ClassName, true), true);
  }
}

void TFileFormatManager::LoadExport(TDvSettingsManager& Source)
{
  TDvSettingsManager::LoadExport(Source);
  auto* source = dynamic_cast<TFileFormatManager*>(&Source);
  // With a source of another type only the inherited part is done.
  if (!source) return;
  // The export is a store of its own that nobody else uses yet.
  std::scoped_lock sourceLock(*source);
  std::scoped_lock lock(*this);
  TVtSettingsTree& root = Tree();
  const TVtSettingsTree& from = source->Tree();
  const TFileFormatClassList& classes = GetFileFormatClasses();
  for (int i = 0; i < from.ChildCount(); ++i) {
    TVtXMLElement* node = FormatStoreChild(from, i);
    // Ends the loop instead of skipping the node, because no named format follows the first
    // default or marker.
    if (!FormatStoreHasValue(*node) || GetDeleted(node)) break;
    const TFileFormatClassRec* cls = classes.FindClass(node->Id());
    if (!cls) continue;
    const std::string name = CodeToName(node->Id(), node->AttrStr(FormatValueAttr));
    std::unique_ptr<TFileFormat> format = cls->CreateFormat();
    // Loaded over the source's own built-in definition but saved below without a base and under
    // the readable name, so the copy stands by itself.
    format->LoadEx(node, source->ResNodeOf(node->Id(), name));
    TVtSettingsFiler filer(node);
    // Absent counts as enabled; the copy states the value either way.
    const bool enabled = filer.ReadBool("Enabled", true);
    TVtXMLElement* copy = root.AddElement(node->Id());
    copy->AttrSetVal(FormatValueAttr, name, false);
    format->SaveEx(copy, true);
    copy->AddElement("Enabled")->AttrSetVal(FormatValueAttr, enabled ? "True" : "False", false);
  }
  for (int c = 0; c < classes.Count(); ++c) {
    const TFileFormatClassRec* cls = classes.Items(c);
    std::unique_ptr<TFileFormat> format = cls->CreateFormat();
    format->SetStoredAsDefault(true);
    // A class without a stored default loads from nullptr, so the export has a default for every
    // registered class.
    format->LoadEx(source->DefaultNode(cls->ClassName, false));
    int index = 0;
    // Called for Index alone: the place that keeps the defaults sorted by class.
    DefaultFind(cls->ClassName, index);
    TVtXMLElement* copy = root.InsertElement(index, std::string(cls->ClassName));
    format->SaveEx(copy, true);
  }
}

void TFileFormatManager::LoadImport(const TDv3SettingsTree& Source)
{
  std::scoped_lock lock(*this);
  TVtSettingsTree& root = Tree();
  root.Assign(Source);
  root.SetIdEx(RootId());
  bool loadedRes = false;
  for (int i = 0; i < root.ChildCount(); ++i) {
    TVtXMLElement* node = FormatStoreChild(root, i);
    // Definitions are loaded only if some node refers to them, and once. They have to be there
    // before the next loop, which looks up inherited conversion kinds.
    if (!loadedRes && FormatStoreUsesRes(*node) && GetFileFormatClasses().FindClass(node->Id())) {
      LoadRes();
      loadedRes = true;
    }
  }
  // A command line that arrives in a settings package runs only once the
  // user has looked at it and enabled the format.
  for (int i = 0; i < root.ChildCount(); ++i) {
    TVtXMLElement* node = FormatStoreChild(root, i);
    // Each node is judged by its own content, not by region, because Validate has not yet put the
    // imported tree in order.
    if (GetDeleted(node)) continue;
    if (!FormatStoreHasValue(*node)) {
      // A class default cannot be disabled: it would convert every file no
      // named format takes, so its program conversion is dropped instead.
      if (!FormatStoreRunsProgram(FormatStoreChildValue(*node, "ConvertKind"))) continue;
      for (std::string_view id : {"ConvertKind", "ConvertLoadApp", "ConvertNoEdit", "ConvertSaveApp"}) {
        int index = 0;
        if (node->Find(xmlElement, id, index)) node->DeleteEx(index);
      }
      DvReportSettingsProblem(Format(VtLoadResString(SImportedDefaultConversionDropped), {FormatNameStr({}), node->Id()}));
      continue;
    }
    std::string kind = FormatStoreChildValue(*node, "ConvertKind");
    // A node stored as differences may leave the kind out and still run a program through its
    // definition, so the definition is asked as well.
    if (kind.empty() && FormatStoreUsesRes(*node)) {
      if (const TVtXMLElement* res = ResNodeOf(node->Id(), CodeToName(node->Id(), node->AttrStr(FormatValueAttr))))
        kind = FormatStoreChildValue(*res, "ConvertKind");
    }
    if (!FormatStoreRunsProgram(kind)) continue;
    TVtSettingsFiler filer(node);
    filer.WriteBool("Enabled", false, true);
    // The new "Enabled" child has to take its sorted place, and sorting may move "UseRes" from the
    // front, so that is restored next.
    filer.WriteSort();
    FormatStoreUseResFirst(*node);
  }
  // Comes last because it also saves: by now the program conversions are disabled or dropped, so
  // that is the state it works on.
  Validate();
}

// ---------------------------------------------------------------------------
// The process-wide store

TFileFormatManager& FileFormatManager()
{
  // A reference to the static pointer itself, so the store made on the first call is kept for
  // later ones.
  auto& instance = FormatStoreInstance();
  if (!instance) instance = std::make_unique<TFileFormatManager>();
  return *instance;
}

std::unique_ptr<TFileFormatManager> SetFileFormatManager(std::unique_ptr<TFileFormatManager> Value)
{
  // The caller receives the previous store and decides how long it lives; references obtained
  // earlier from FileFormatManager still lead to it. After passing nullptr, the next
  // FileFormatManager call makes a new store.
  return std::exchange(FormatStoreInstance(), std::move(Value));
}
