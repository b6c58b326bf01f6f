/*
 * Builds most string list operations on the few virtual primitives a subclass supplies, so Text,
 * CommaText, Assign and the integer helpers work for storage of whatever kind. Operations that
 * replace the whole content read the new content first, then clear and refill within one update. A
 * collection item joins and leaves through InsertItem and RemoveItem, which keep the collection's
 * list and the item's back pointer in step and report each change. A data module registers itself
 * on construction and runs its create and destroy events once each.
 */
#include "LclClasses.h"

#include "VtException.h"
#include "VtScopeGuard.h"
#include "VtStringLists.h"

#include <algorithm>
#include <exception>
#include <string>
#include <utility>
#include <vector>

namespace {

// Runs Body between BeginUpdate and EndUpdate, ending the update also when Body throws.
template <typename TList, typename F>
void ListUpdating(TList& List, F&& Body)
{
  // The guard is set up only after BeginUpdate returns, so a BeginUpdate that throws is not
  // answered by an EndUpdate.
  List.BeginUpdate();
  const auto endUpdate = VtOnScopeExit([&] { List.EndUpdate(); });
  Body();
}

// Takes Item out of its collection while it is whole (Notify sees the item's
// own class), then frees it.
void FreeItem(TCollectionItem* Item)
{
  Item->SetCollection(nullptr);
  // The destructor's own SetCollection(nullptr) finds no collection any more and does not notify
  // again.
  delete Item;
}

[[noreturn]] void ListIndexError(int Index)
{
  throw EListError("List index out of bounds (" + std::to_string(Index) + ")");
}

[[noreturn]] void StringsIndexError(int Index)
{
  throw EStringListError("List index out of bounds (" + std::to_string(Index) + ")");
}

void* UIntToPtr(std::uint32_t Value)
{
  // Widened without a sign: 0xFFFFFFFF stays 0x00000000FFFFFFFF in a 64-bit pointer, and PtrToUInt
  // gets it back from the low 32 bits.
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(Value));
}

std::uint32_t PtrToUInt(const void* P)
{
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(P));
}

// Characters that end an unquoted piece of a comma text (the delimiter aside).
bool IsCommaTextBlank(char C)
{
  // Without the cast, bytes from 0x80 up (parts of UTF-8 characters) would be negative where char
  // is signed and would count as blanks.
  return static_cast<unsigned char>(C) <= ' ';
}

}  // namespace

// ---------------------------------------------------------------------------
// TStrings

void TStrings::CheckIndex(int Index, int Count) const
{
  if (Index < 0 || Index >= Count) StringsIndexError(Index);
}

std::string TStrings::Strings(int Index) const
{
  CheckIndex(Index, Count());
  return Get(Index);
}

void TStrings::SetStrings(int Index, const std::string& S)
{
  CheckIndex(Index, Count());
  Put(Index, S);
}

void* TStrings::Objects(int Index) const
{
  CheckIndex(Index, Count());
  return GetObject(Index);
}

void TStrings::SetObjects(int Index, void* AObject)
{
  CheckIndex(Index, Count());
  PutObject(Index, AObject);
}

int TStrings::AddObject(const std::string& S, void* AObject)
{
  // Count before the insertion is the place the new item takes: in a list of 3 it lands at, and is
  // answered as, 3.
  const int index = Count();
  InsertObject(index, S, AObject);
  return index;
}

void TStrings::InsertObject(int Index, const std::string& S, void* AObject)
{
  Insert(Index, S);
  PutObject(Index, AObject);
}

void TStrings::Put(int Index, const std::string& S)
{
  // Delete drops the object along with the string, so it is fetched first and given to the
  // replacement.
  void* object = GetObject(Index);
  ListUpdating(*this, [&] {
    Delete(Index);
    InsertObject(Index, S, object);
  });
}

void TStrings::Exchange(int Index1, int Index2)
{
  CheckIndex(Index1, Count());
  CheckIndex(Index2, Count());
  if (Index1 == Index2) return;
  // The first item is kept aside because the first Put overwrites it. Strings and objects are
  // moved separately, since Put keeps the object that was at the index.
  const std::string s1 = Get(Index1);
  void* o1 = GetObject(Index1);
  ListUpdating(*this, [&] {
    Put(Index1, Get(Index2));
    PutObject(Index1, GetObject(Index2));
    Put(Index2, s1);
    PutObject(Index2, o1);
  });
}

int TStrings::IndexOf(const std::string& S) const
{
  for (int i = 0; i < Count(); ++i)
    if (VtCompareTextFolded(Get(i), S) == 0) return i;
  return -1;
}

// A line feed also follows the last item, which tells an empty list ("") from a list with one
// empty item ("\n"). SetTextStr reads both back as they were.
std::string TStrings::GetTextStr() const
{
  std::string result;
  for (int i = 0; i < Count(); ++i) {
    result += Get(i);
    result += '\n';
  }
  return result;
}

void TStrings::SetTextStr(const std::string& Value)
{
  // Split first: Value may be one of the items about to be cleared.
  std::vector<std::string> lines;
  std::size_t p = 0;
  while (p < Value.size()) {
    std::size_t end = Value.find_first_of("\r\n", p);
    if (end == std::string::npos) end = Value.size();
    lines.emplace_back(Value, p, end - p);
    p = end;
    // Testing CR before LF takes CR LF as one break, while LF CR counts as two. A break at the
    // very end adds no item: "a\n" gives one item, "a\n\nb" gives three.
    if (p < Value.size() && Value[p] == '\r') ++p;
    if (p < Value.size() && Value[p] == '\n') ++p;
  }
  ListUpdating(*this, [&] {
    Clear();
    for (const std::string& line : lines) Add(line);
  });
}

std::string TStrings::CommaText() const
{
  const int count = Count();
  // Written as nothing, a single empty item would be read back as an empty list.
  if (count == 1 && Get(0).empty()) return "\"\"";
  std::string result;
  for (int i = 0; i < count; ++i) {
    const std::string s = Get(i);
    if (i > 0) result += ',';
    if (std::none_of(s.begin(), s.end(), [](char c) { return IsCommaTextBlank(c) || c == ',' || c == '"'; })) {
      result += s;
      continue;
    }
    // An item a"b is written as "a""b", and an item a b as "a b", so SetCommaText does not split
    // it at the blank.
    result += '"';
    for (char c : s) {
      if (c == '"') result += '"';
      result += c;
    }
    result += '"';
  }
  return result;
}

void TStrings::SetCommaText(const std::string& Value)
{
  std::vector<std::string> items;
  const std::size_t n = Value.size();
  std::size_t p = 0;
  auto skipBlanks = [&] {
    while (p < n && IsCommaTextBlank(Value[p])) ++p;
  };
  skipBlanks();
  while (p < n) {
    std::string item;
    if (Value[p] == '"') {
      ++p;
      // A quoted piece without a closing quote runs to the end of the text.
      while (p < n) {
        if (Value[p] == '"') {
          if (p + 1 < n && Value[p + 1] == '"') {
            item += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += Value[p++];
      }
    } else {
      const std::size_t start = p;
      while (p < n && !IsCommaTextBlank(Value[p]) && Value[p] != ',') ++p;
      item.assign(Value, start, p - start);
    }
    items.push_back(std::move(item));
    // Blanks and at most one comma separate two items, so "a b" and "a , b" both give two, while
    // "a,,b" gives three with an empty one in the middle.
    skipBlanks();
    if (p < n && Value[p] == ',') {
      // The loop ends with the text, so the empty item after a final comma is added here: "a,"
      // gives "a" and "".
      if (p + 1 == n) items.emplace_back();
      ++p;
      skipBlanks();
    }
  }
  ListUpdating(*this, [&] {
    Clear();
    for (const std::string& item : items) Add(item);
  });
}

void TStrings::BeginUpdate()
{
  // The count rises only after the call, so a SetUpdateState that throws leaves the list outside
  // any update.
  if (FUpdateCount == 0) SetUpdateState(true);
  ++FUpdateCount;
}

void TStrings::EndUpdate()
{
  if (FUpdateCount == 0) return;
  if (--FUpdateCount == 0) SetUpdateState(false);
}

int TStrings::AddInt(const std::string& S, std::int32_t Value)
{
  return AddObject(S, IntToPtr(Value));
}

int TStrings::AddUInt(const std::string& S, std::uint32_t Value)
{
  return AddObject(S, UIntToPtr(Value));
}

void TStrings::InsertInt(int Index, const std::string& S, std::int32_t Value)
{
  InsertObject(Index, S, IntToPtr(Value));
}

int TStrings::IndexOfInt(std::int32_t Value) const
{
  for (int i = 0; i < Count(); ++i)
    if (PtrToInt(GetObject(i)) == Value) return i;
  return -1;
}

int TStrings::IndexOfUInt(std::uint32_t Value) const
{
  // An item without an object counts as 0, so searching for 0 can find an item that was never
  // given a number.
  for (int i = 0; i < Count(); ++i)
    if (PtrToUInt(GetObject(i)) == Value) return i;
  return -1;
}

std::int32_t TStrings::Ints(int Index) const
{
  return PtrToInt(Objects(Index));
}

void TStrings::SetInts(int Index, std::int32_t Value)
{
  SetObjects(Index, IntToPtr(Value));
}

std::uint32_t TStrings::UInts(int Index) const
{
  return PtrToUInt(Objects(Index));
}

void TStrings::SetUInts(int Index, std::uint32_t Value)
{
  SetObjects(Index, UIntToPtr(Value));
}

void TStrings::Assign(TPersistent* Source)
{
  auto* source = dynamic_cast<TStrings*>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  if (source == this) return;
  // Read first: the source may be a view onto this list's own items.
  std::vector<std::pair<std::string, void*>> items;
  for (int i = 0; i < source->Count(); ++i) items.emplace_back(source->Get(i), source->GetObject(i));
  ListUpdating(*this, [&] {
    Clear();
    for (const auto& [s, object] : items) AddObject(s, object);
  });
}

// ---------------------------------------------------------------------------
// TCollectionItem

TCollectionItem::TCollectionItem(TCollection* ACollection)
{
  // This runs before a subclass's constructor, so a Notify caused here sees only the base part.
  // Items made by the collection are therefore constructed without one and join afterwards.
  SetCollection(ACollection);
}

TCollectionItem::~TCollectionItem()
{
  SetCollection(nullptr);
}

void TCollectionItem::SetCollection(TCollection* Value)
{
  if (Value == FCollection) return;
  // The old collection reports the loss before the new one reports the gain. An item set to its
  // present collection keeps its place, as the method has returned by then.
  if (FCollection) FCollection->RemoveItem(this);
  if (Value) Value->InsertItem(this, Value->Count());
}

int TCollectionItem::Index() const
{
  if (!FCollection) return -1;
  const auto& items = FCollection->FItems;
  // The position is searched for each time and not stored, so insertions and moves have nothing to
  // renumber.
  const auto it = std::find(items.begin(), items.end(), this);
  return it == items.end() ? -1 : static_cast<int>(it - items.begin());
}

void TCollectionItem::SetIndex(int Value)
{
  const int current = Index();
  if (current < 0 || current == Value) return;
  auto& items = FCollection->FItems;
  if (Value < 0 || Value >= static_cast<int>(items.size())) ListIndexError(Value);
  const auto cur = items.begin() + current, dest = items.begin() + Value;
  // Rotating shifts only the items in between and keeps their order. In A B C D, moving A to 2
  // gives B C A D, and moving D to 1 gives A D B C.
  if (current < Value) std::rotate(cur, cur + 1, dest + 1);
  else std::rotate(dest, cur, cur + 1);
  Changed(true);
}

void TCollectionItem::Changed(bool AllItems)
{
  if (FCollection && FCollection->FUpdateCount == 0) FCollection->Update(AllItems ? nullptr : this);
}

// ---------------------------------------------------------------------------
// TCollection

TCollection::TCollection(TCollectionItemClass AItemClass)
    : FItemClass(std::move(AItemClass))
{
}

TCollection::~TCollection()
{
  // Never ended, so that the removals below cause no Update during destruction.
  BeginUpdate();
  while (!FItems.empty()) FreeItem(FItems.back());
}

TCollectionItem* TCollection::Add() { return Insert(Count()); }

TCollectionItem* TCollection::Insert(int Index)
{
  // Checked before the factory runs, so a bad index creates no item that nobody would own.
  if (Index < 0 || Index > Count()) ListIndexError(Index);
  TCollectionItem* item = FItemClass();
  // InsertItem does not look at an earlier membership, and an item listed in two collections would
  // be owned by both.
  item->SetCollection(nullptr);  // an item class that placed it elsewhere
  InsertItem(item, Index);
  return item;
}

void TCollection::Delete(int Index)
{
  TCollectionItem* item = Items(Index);
  // The order is cnDeleting, then cnExtracting from RemoveItem with the item still listed, then
  // Update.
  Notify(item, cnDeleting);
  FreeItem(item);
}

void TCollection::Clear()
{
  if (FItems.empty()) return;
  // Each item brings cnExtracting but not cnDeleting, and a single Update(nullptr) follows at the
  // end.
  ListUpdating(*this, [&] {
    while (!FItems.empty()) FreeItem(FItems.back());
  });
}

TCollectionItem* TCollection::Items(int Index) const
{
  if (Index < 0 || Index >= Count()) ListIndexError(Index);
  return FItems[static_cast<std::size_t>(Index)];
}

void TCollection::EndUpdate()
{
  if (FUpdateCount == 0) return;
  // The outermost end reports a change even if nothing was changed in between.
  if (--FUpdateCount == 0) Changed();
}

void TCollection::Changed()
{
  if (FUpdateCount == 0) Update(nullptr);
}

void TCollection::InsertItem(TCollectionItem* Item, int Index)
{
  // Index must already be within 0 ... Count. The item is listed and linked before Notify, so a
  // handler can ask for its Index and Collection.
  FItems.insert(FItems.begin() + Index, Item);
  Item->FCollection = this;
  Notify(Item, cnAdded);
  Changed();
}

void TCollection::RemoveItem(TCollectionItem* Item)
{
  // Notified while the item is still listed and linked; Update comes only when it is gone.
  Notify(Item, cnExtracting);
  std::erase(FItems, Item);
  Item->FCollection = nullptr;
  Changed();
}

void TCollection::Assign(TPersistent* Source)
{
  auto* source = dynamic_cast<TCollection*>(Source);
  if (!source) {
    TPersistent::Assign(Source);
    return;
  }
  if (source == this) return;
  ListUpdating(*this, [&] {
    Clear();
    // The new items come from this collection's own item class, whatever class the source's items
    // have.
    for (TCollectionItem* item : source->FItems) Add()->Assign(item);
  });
}

// ---------------------------------------------------------------------------
// TDataModule

TDataModuleHook AddDataModule;

TDataModule::TDataModule(TComponent* AOwner)
    : TComponent(AOwner)
{
  // A subclass's constructor has not run yet when the hook gets the module.
  if (AddDataModule) AddDataModule(nullptr, this);
}

TDataModule::~TDataModule()
{
  try {
    BeforeDestruction();
  } catch (...) {
    // An exception leaving a destructor would end the program, so one from OnDestroy goes to the
    // application's handler.
    VtHandleApplicationException(this, std::current_exception());
  }
}

void TDataModule::AfterConstruction()
{
  if (FCreated) return;
  // Set before the event runs, so a handler that calls this again does not start OnCreate twice.
  FCreated = true;
  DoCreate();
}

void TDataModule::BeforeDestruction()
{
  SetDestroying();
  if (FDestroyed) return;
  FDestroyed = true;
  DoDestroy();
}

void TDataModule::DoCreate()
{
  if (OnCreate) OnCreate(this);
}

void TDataModule::DoDestroy()
{
  if (OnDestroy) OnDestroy(this);
}
