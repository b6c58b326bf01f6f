/*
 * Numbers the kinds of text a grammar can mark, and translates between those numbers, display
 * names and stored codes. Built-in numbers index a constant table, while user numbers follow them
 * as places in a vector that only grows, so a number keeps its meaning while the process runs. The
 * signature lists keep sorted numbers of the elements that differ from their default, but write
 * codes, because user numbers depend on the order in which names turned up.
 */
#include "DvSyntaxElements.h"

#include "DvColors.h"
#include "VtSettingsFiler.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {

// Row i of the table describes element i. std::array accepts fewer rows than its size, so a new
// enum entry without a row would leave Name null, and GetName dereferences it.
struct TSyntaxBuiltIn {
  const TVtResourceString* Name;
  // The literals are split behind \x02 because a hexadecimal escape takes in every hex digit that
  // follows: the C of "Comment" would become part of it.
  std::string_view Code;
};

// In element order; each code is character 2 and a word.
constexpr std::array<TSyntaxBuiltIn, SyntaxElementUserLow> SyntaxBuiltIns{{
    {&SSyntaxKeyword, "\x02" "Keyword"},
    {&SSyntaxIdentifier, "\x02" "Identifier"},
    {&SSyntaxNumber, "\x02" "Number"},
    {&SSyntaxString, "\x02" "String"},
    {&SSyntaxDirective, "\x02" "Directive"},
    {&SSyntaxEnvironVar, "\x02" "EnvironmentVar"},
    {&SSyntaxComment, "\x02" "Comment"},
    {&SSyntaxOperator, "\x02" "Operator"},
    {&SSyntaxLabel, "\x02" "Label"},
    {&SSyntaxLineNum, "\x02" "LineNum"},
    {&SSyntaxIndent, "\x02" "Indent"},
}};

std::int32_t SyntaxCodeToElement(std::string_view Code)
{
  return GetSyntaxElements().CodeToElement(Code);
}

std::string SyntaxGetCode(std::int32_t Element)
{
  return GetSyntaxElements().GetCode(Element);
}

// The colours store reads and writes element styles from the start.
[[maybe_unused]] const bool SyntaxElementCodesInstalled = [] {
  // Hands over function pointers only; the element list itself is made when one of them is first
  // called.
  DvInstallSyntaxElementCodes();
  return true;
}();

}  // namespace

// ---------------------------------------------------------------------------
// TSyntaxElementList

int TSyntaxElementList::GetCount() const
{
  std::scoped_lock lock(FLock);
  return SyntaxElementUserLow + static_cast<int>(FUserNames.size());
}

std::string TSyntaxElementList::GetName(std::int32_t Element) const
{
  if (Element < 0) return {};
  // The table is constant, so built-in names need no lock; only FUserNames does.
  if (Element < SyntaxElementUserLow) return VtLoadResString(*SyntaxBuiltIns[static_cast<std::size_t>(Element)].Name);
  std::scoped_lock lock(FLock);
  // Element 11 is user name 0. With two user names, element 13 gives index 2, which is past the
  // end and answers empty text.
  const auto user = static_cast<std::size_t>(Element - SyntaxElementUserLow);
  return user < FUserNames.size() ? FUserNames[user] : std::string();
}

std::string TSyntaxElementList::GetCode(std::int32_t Element) const
{
  if (Element >= 0 && Element < SyntaxElementUserLow) return std::string(SyntaxBuiltIns[static_cast<std::size_t>(Element)].Code);
  return GetName(Element);
}

std::int32_t TSyntaxElementList::CodeToElement(std::string_view Code)
{
  if (Code.empty()) return SyntaxElementNone;
  // Codes are tried before names. "\x02Comment" matches here and gives 6; plain "Comment" matches
  // no code and reaches 6 through NameToElement, as long as that is the display name.
  for (std::int32_t e = SyntaxElementUserLow - 1; e >= 0; --e)
    if (SyntaxBuiltIns[static_cast<std::size_t>(e)].Code == Code) return e;
  return NameToElement(Code);
}

std::int32_t TSyntaxElementList::NameToElement(std::string_view Name)
{
  if (Name.empty()) return SyntaxElementNone;
  // Search and append share one lock, otherwise two threads could both miss a name and add it
  // twice. IndexOf can't be called here, since it would lock the non-recursive mutex again.
  std::scoped_lock lock(FLock);
  if (const std::int32_t found = IndexOfLocked(Name); found >= 0) return found;
  FUserNames.emplace_back(Name);
  return SyntaxElementUserLow + static_cast<std::int32_t>(FUserNames.size()) - 1;
}

std::int32_t TSyntaxElementList::IndexOf(std::string_view Name) const
{
  std::scoped_lock lock(FLock);
  return IndexOfLocked(Name);
}

// The caller must hold FLock. User names come first and both loops run downward, so the first
// match has the highest number.
std::int32_t TSyntaxElementList::IndexOfLocked(std::string_view Name) const
{
  for (std::size_t i = FUserNames.size(); i-- > 0;)
    if (FUserNames[i] == Name) return SyntaxElementUserLow + static_cast<std::int32_t>(i);
  for (std::int32_t e = SyntaxElementUserLow - 1; e >= 0; --e)
    if (VtLoadResString(*SyntaxBuiltIns[static_cast<std::size_t>(e)].Name) == Name) return e;
  return SyntaxElementNone;
}

// Reserves nothing: until NameToElement adds the name, another call can answer the same one. With
// "New Element" and "New Element (2)" taken, the result is "New Element (3)".
std::string TSyntaxElementList::NameUnique() const
{
  const std::string base = VtLoadResString(SSyntaxNew);
  std::scoped_lock lock(FLock);
  std::string name = base;
  for (int n = 2; IndexOfLocked(name) >= 0; ++n) name = base + " (" + std::to_string(n) + ")";
  return name;
}

TSyntaxElementList& GetSyntaxElements()
{
  static TSyntaxElementList* const list = new TSyntaxElementList;
  return *list;
}

void DvInstallSyntaxElementCodes()
{
  DvSetFileElementCodes({&SyntaxCodeToElement, &SyntaxGetCode});
}

// ---------------------------------------------------------------------------
// TSyntaxElementSigList

constinit const TVtPersistentClassRec TSyntaxElementSigList::ClassRec =
    VtClassRec<TSyntaxElementSigList>("TSyntaxElementSigList");
constinit const TVtPersistentClassRec TSyntaxElementCustomSigList::ClassRec =
    VtClassRec<TSyntaxElementCustomSigList>("TSyntaxElementCustomSigList");

bool TSyntaxElementSigList::GetItemsDefault(std::int32_t Element)
{
  return Element != seComment && Element != seLineNum;
}

bool TSyntaxElementSigList::Find(std::int32_t Element, int& Position) const
{
  // Relies on FStored being ascending without duplicates. For {0, 6}, element 6 gives true at
  // position 1, and element 3 gives false with position 1, where it would be inserted.
  const auto it = std::lower_bound(FStored.begin(), FStored.end(), Element);
  Position = static_cast<int>(it - FStored.begin());
  return it != FStored.end() && *it == Element;
}

bool TSyntaxElementSigList::GetItems(std::int32_t Element) const
{
  int position;
  // Being stored flips the default: a stored Comment is true, a stored Keyword false.
  return GetItemsDefault(Element) != Find(Element, position);
}

int TSyntaxElementSigList::GetCount() const
{
  return FStored.empty() ? 0 : FStored.back() + 1;
}

void TSyntaxElementSigList::Put(std::int32_t Element, bool Value)
{
  int position;
  const bool stored = Find(Element, position);
  // Only a value unlike the default is kept. Setting Comment to true inserts it, setting it back
  // to false erases it, both at the position Find gave.
  const bool store = Value != GetItemsDefault(Element);
  if (stored == store) return;
  if (store) FStored.insert(FStored.begin() + position, Element);
  else FStored.erase(FStored.begin() + position);
}

void TSyntaxElementSigList::SetItems(std::int32_t Element, bool Value)
{
  if (GetItems(Element) == Value) return;
  Changing(true);
  Put(Element, Value);
  Changing(false);
}

void TSyntaxElementSigList::AssignEx(const TVtPersistentList& Source)
{
  // The cast is unchecked, so Source must be a TSyntaxElementSigList or derived from it.
  FStored = static_cast<const TSyntaxElementSigList&>(Source).FStored;
}

void TSyntaxElementSigList::PropsReadEx(TVtSettingsFiler& Filer)
{
  TSyntaxElementList& elements = GetSyntaxElements();
  const std::int32_t low = ElementLow();
  for (bool found = Filer.First(); found; found = Filer.Next()) {
    if (Filer.GetCurId() != "Item") continue;
    Filer.Down();
    const std::int32_t element = elements.CodeToElement(Filer.ReadStr("ElementStr", {}));
    // An empty code gives -1, which is below either class's low bound. A missing "ValueBool" reads
    // as the default, so Put stores nothing for it. Elements that no item names keep their present
    // value, as nothing is cleared here.
    if (element >= low) Put(element, Filer.ReadBool("ValueBool", GetItemsDefault(element)));
    Filer.Up();
  }
}

void TSyntaxElementSigList::PropsWriteEx(TVtSettingsFiler& Filer) const
{
  const TSyntaxElementList& elements = GetSyntaxElements();
  // Sorted by code so that the written order doesn't depend on how user elements were numbered in
  // this run.
  std::vector<std::pair<std::string, std::int32_t>> byCode;
  byCode.reserve(FStored.size());
  for (const std::int32_t element : FStored)
    if (std::string code = elements.GetCode(element); !code.empty()) byCode.emplace_back(std::move(code), element);
  std::sort(byCode.begin(), byCode.end());
  for (const auto& [code, element] : byCode) {
    const bool def = GetItemsDefault(element);
    Filer.WriteAdd("Item");
    Filer.Down();
    Filer.WriteStr("ElementStr", code, {});
    // Elements in FStored differ from their default, so the value is simply its opposite.
    Filer.WriteBool("ValueBool", !def, def);
    Filer.Up();
  }
}

void TSyntaxElementSigList::PropsDummy()
{
  TInherited::PropsDummy();
  if (ElementLow() < SyntaxElementUserLow) {
    Put(seKeyword, false);
    Put(seIdentifier, false);
  }
  TSyntaxElementList& elements = GetSyntaxElements();
  // CodeToElement adds both names to the program's global element list if they are new, and they
  // stay there.
  for (const std::string_view code : {"Dummy", "ADummy"}) Put(elements.CodeToElement(code), false);
}

// ---------------------------------------------------------------------------
// TDefinedElementList

void TDefinedElementList::Add(std::int32_t Element)
{
  if (Element == SyntaxElementNone) return;
  // Gives the first place not below Element, which serves both the duplicate test and the
  // insertion: adding 4 to {2, 6} makes {2, 4, 6}.
  const auto it = std::lower_bound(Items.begin(), Items.end(), Element);
  if (it == Items.end() || *it != Element) Items.insert(it, Element);
}
