#include "VtPersistentList.h"

#include "VtSettingsFiler.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"
#include "VtXML.h"

#include <utility>

// ---------------------------------------------------------------------------
// TVtPersistentList

constinit const TVtPersistentClassRec TVtPersistentList::ClassRec = VtClassRec<TVtPersistentList>("TVtPersistentList");

std::unique_ptr<TVtPersistentList> TVtPersistentList::ReadFresh(TVtSettingsFiler& Filer) const
{
  std::unique_ptr<TVtPersistentList> fresh(static_cast<TVtPersistentList*>(ClassType()->Create().release()));
  const TVtBaseDetacher detached(Filer);
  fresh->PropsReadEx(Filer);
  return fresh;
}

void TVtPersistentList::PropsRead(TVtSettingsFiler& Filer)
{
  TVtPersistent::PropsRead(Filer);
  // The filer stands one level below the list's element.
  TVtSettingsFiler* base = Filer.Base();
  TVtSettingsFiler& source = base && !Filer.GetCurParent()->Node ? *base : Filer;
  const std::unique_ptr<TVtPersistentList> fresh = ReadFresh(source);
  if (fresh->Equals(*this)) return;
  Changing(true);
  AssignEx(*fresh);
  Changing(false);
}

void TVtPersistentList::PropsWrite(TVtSettingsFiler& Filer) const
{
  TVtPersistent::PropsWrite(Filer);
  Filer.WriteClear();
  const TVtBaseDetacher detached(Filer);
  if (TVtSettingsFiler* base = detached.Base()) {
    // Equal to the base's list: the element stays empty, is removed by the
    // caller, and the base's list applies on the next read.
    if (Equals(*ReadFresh(*base))) return;
    if (Count() == 0) {
      // The empty marker goes on the list's element itself.
      Filer.Up();
      Filer.WriteForce();
      Filer.Down();
    }
  }
  PropsWriteEx(Filer);
}

// ---------------------------------------------------------------------------
// TVtPersistentObjList

constinit const TVtPersistentClassRec TVtPersistentObjList::ClassRec = VtClassRec<TVtPersistentObjList>("TVtPersistentObjList");

TVtPersistentObjList::~TVtPersistentObjList() { ClearEx(); }

void TVtPersistentObjList::Put(int Index, std::unique_ptr<TVtPersistent> Item)
{
  if (FItems.size() == FItems.capacity())
    FItems.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(FItems.size()), 10)));
  FItems.insert(FItems.begin() + Index, std::move(Item));
}

int TVtPersistentObjList::Add(TVtPersistentClass ItemClass)
{
  const int index = Count();
  Insert(index, ItemClass);
  return index;
}

void TVtPersistentObjList::Insert(int Index, TVtPersistentClass ItemClass)
{
  Changing(true);
  Put(Index, ItemClass->Create());
  Added(Index);
  Items(Index)->SetOwner(this);
  Changing(false);
}

void TVtPersistentObjList::Delete(int Index)
{
  Changing(true);
  Deleting(Index);
  FItems.erase(FItems.begin() + Index);
  Changing(false);
}

void TVtPersistentObjList::ItemChanging(const void* Child, bool AChanging)
{
  int index = -1;
  for (int i = 0; i < GetCount(); ++i)
    if (Items(i) == Child) index = i;
  auto* owner = dynamic_cast<TVtPersistentParent*>(Owner());
  if (index < 0 || !owner) {
    TVtPersistentOf::ChildChanging(Child, AChanging);
    return;
  }
  owner->PropChanging(TVtIntegerDynArray{owner->PropIndexOf(this), index}, AChanging);
}

void TVtPersistentObjList::Move(int FromIndex, int ToIndex)
{
  if (FromIndex == ToIndex) return;
  Changing(true);
  Deleting(FromIndex);
  std::unique_ptr<TVtPersistent> item = std::move(FItems[static_cast<std::size_t>(FromIndex)]);
  FItems.erase(FItems.begin() + FromIndex);
  FItems.insert(FItems.begin() + ToIndex, std::move(item));
  Added(ToIndex);
  Changing(false);
}

void TVtPersistentObjList::SetItemClass(int Index, TVtPersistentClass ItemClass)
{
  if (Items(Index)->ClassType() == ItemClass) return;
  Changing(true);
  Deleting(Index);
  FItems[static_cast<std::size_t>(Index)] = ItemClass->Create(this);
  Added(Index);
  Changing(false);
}

void TVtPersistentObjList::Clear()
{
  if (FItems.empty()) return;
  Changing(true);
  for (int i = Count() - 1; i >= 0; --i) Deleting(i);
  ClearEx();
  Changing(false);
}

void TVtPersistentObjList::ClearEx()
{
  while (!FItems.empty()) FItems.pop_back();
}

void TVtPersistentObjList::AssignEx(const TVtPersistentList& Source)
{
  const auto& source = static_cast<const TVtPersistentObjList&>(Source);
  for (int i = Count() - 1; i >= 0; --i) Deleting(i);
  ClearEx();
  for (int i = 0; i < source.Count(); ++i) {
    const TVtPersistent& from = *source.Items(i);
    Put(i, from.ClassType()->Create());
    Added(i);
    Items(i)->Assign(from);
    Items(i)->SetOwner(this);
  }
}

void TVtPersistentObjList::PropsReadEx(TVtSettingsFiler& Filer)
{
  for (int i = 0; Filer.Find(VtIntToId(i)); ++i) {
    TVtPersistentClass itemClass = ItemClassOf(Filer.ReadStr({}, {}));
    if (!itemClass) break;
    Insert(i, itemClass);
    Filer.ReadObj({}, *Items(i));
  }
}

void TVtPersistentObjList::PropsWriteEx(TVtSettingsFiler& Filer) const
{
  const bool named = ItemClassCount() > 1;
  for (int i = 0; i < Count(); ++i) {
    const TVtPersistent& item = *Items(i);
    // Every item gets its element, also when all its values are defaults, so
    // the numbering has no gaps.
    Filer.WriteAdd(VtIntToId(i));
    if (named) Filer.WriteVal({}, std::string(item.ClassName()), false);
    else Filer.WriteEx({}, {}, false, false);
    Filer.WriteObj({}, item);
  }
}

void TVtPersistentObjList::PropsDummy()
{
  TVtPersistentList::PropsDummy();
  for (int i = 0; i < ItemClassCount(); ++i) {
    Add(ItemClasses(i));
    Items(i)->LoadEx(nullptr);
    Items(i)->PropsDummy();
  }
}

TVtPersistentClass TVtPersistentObjList::ItemClassOf(std::string_view Name) const
{
  const int count = ItemClassCount();
  if (count == 1) return ItemClasses(0);
  if (Name.empty()) return nullptr;
  for (int i = 0; i < count; ++i)
    if (VtAsciiSameText(ItemClasses(i)->ClassName, Name)) return ItemClasses(i);
  return nullptr;
}

// ---------------------------------------------------------------------------
// TVtPersistentStrList

constinit const TVtPersistentClassRec TVtPersistentStrList::ClassRec = VtClassRec<TVtPersistentStrList>("TVtPersistentStrList");

bool TVtPersistentStrList::Find(const std::string& Name, const std::string& Value, int& Index) const
{
  const bool checkVals = CheckVals();
  int lo = 0, hi = Count() - 1;
  while (lo <= hi) {
    const int mid = (lo + hi) / 2;
    const TVtPersistentStrItem& item = FItems[static_cast<std::size_t>(mid)];
    int c = VtNSStringCompare(item.Name, Name, {scoForcedOrdering});
    if (c == 0 && checkVals) c = VtNSStringCompare(item.Value, Value, {scoCaseInsensitive});
    if (c == 0) {
      Index = mid;
      return true;
    }
    if (c < 0) lo = mid + 1;
    else hi = mid - 1;
  }
  Index = lo;
  return false;
}

void TVtPersistentStrList::Put(int Index, TVtPersistentStrItem Item)
{
  if (FItems.size() == FItems.capacity())
    FItems.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(FItems.size()), 10)));
  FItems.insert(FItems.begin() + Index, std::move(Item));
}

int TVtPersistentStrList::Add(const std::string& Name, const std::string& Value)
{
  Changing(true);
  int index;
  if (Find(Name, Value, index)) FItems[static_cast<std::size_t>(index)].Value = Value;
  else Put(index, {Name, Value});
  Changing(false);
  return index;
}

void TVtPersistentStrList::Insert(int Index, const std::string& Name, const std::string& Value)
{
  Changing(true);
  Put(Index, {Name, Value});
  Changing(false);
}

void TVtPersistentStrList::Delete(int Index)
{
  Changing(true);
  FItems.erase(FItems.begin() + Index);
  Changing(false);
}

void TVtPersistentStrList::AssignEx(const TVtPersistentList& Source)
{
  FItems = static_cast<const TVtPersistentStrList&>(Source).FItems;
}

void TVtPersistentStrList::PropsReadEx(TVtSettingsFiler& Filer)
{
  for (bool found = Filer.First(); found; found = Filer.Next()) {
    const std::string name = Filer.GetCurId();
    Add(name, Filer.ReadStr({}, {}));
  }
}

void TVtPersistentStrList::PropsWriteEx(TVtSettingsFiler& Filer) const
{
  for (const TVtPersistentStrItem& item : FItems) {
    Filer.WriteAdd(item.Name);
    Filer.WriteStr({}, item.Value, {});  // an empty value: the element without attribute
  }
}
