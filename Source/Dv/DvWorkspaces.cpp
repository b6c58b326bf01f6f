/*
 * Turns workspaces into elements of the settings tree and back, and keeps them in a list sorted by
 * name. TWorkspaceList writes an element per workspace and puts the name in its value;
 * TWorkspaceItem handles the windows below it, and ReadTab and WriteTab the tabs. Which child of a
 * tab is its session is decided against a mutex-guarded table of class names, so the classes must
 * be registered before a read. The list also remembers whether its last read was skipped, and then
 * writes nothing until it is edited.
 */
#include "DvWorkspaces.h"

#include "DvFormPos.h"

#include "VtSettingsFiler.h"
#include "VtStrProcs.h"
#include "VtXML.h"

#include <algorithm>
#include <mutex>
#include <utility>

// Looked at once per TWorkspaceList::PropsRead. Setting it later loads nothing by itself; the list
// has to be read again.
std::atomic<bool> DvSessionStoreLoaded{false};

namespace {

struct TSessionClassNames {
  std::mutex Lock;
  std::vector<std::string> Registered;
  std::string TextEdit;
  std::string TextPatch;
};

TSessionClassNames& SessionClassNames()
{
  // Built on the first call, so names can be registered from static initialisers of other units
  // whatever their order.
  static TSessionClassNames names;
  return names;
}

// The folder separator of session names cannot stand in an XML attribute;
// the stored form has a line feed in its place.
constexpr std::string_view SessionNameSeparator = "\x02";

void WriteSpecs(TVtSettingsFiler& Filer, const TFileStringArray& Specs)
{
  // Index i of the array belongs to name i, here and in ReadSpecs: Specs[1] is stored as "Right".
  // A longer TFileStringArray needs more names in both places.
  static constexpr const char* Sides[] = {"Left", "Right", "Center", "Output"};
  Filer.Find("Specs");
  Filer.Down();
  for (std::size_t i = 0; i < Specs.size(); ++i) Filer.WriteStr(Sides[i], Specs[i], {});
  Filer.Up();
}

TFileStringArray ReadSpecs(TVtSettingsFiler& Filer)
{
  static constexpr const char* Sides[] = {"Left", "Right", "Center", "Output"};
  TFileStringArray specs;
  Filer.Find("Specs");
  Filer.Down();
  for (std::size_t i = 0; i < specs.size(); ++i) specs[i] = Filer.ReadStr(Sides[i], {});
  Filer.Up();
  return specs;
}

// The filer stands below a tab's element.
void WriteTab(TVtSettingsFiler& Filer, const TTabItem& Tab)
{
  // Without a class just ZOrder is written; ReadTab likewise returns such a tab with its rank
  // alone.
  if (!Tab.SessionClass.empty()) {
    Filer.Find(Tab.SessionClass);
    // ParentWindow alone chooses between the two stored forms, and ReadTab makes the same test.
    // ParentTab does not count.
    if (Tab.ParentWindow >= 0) {
      Filer.Down();
      WriteSpecs(Filer, Tab.Specs);
      Filer.Up();
    } else if (!Tab.SessionName.empty()) {
      Filer.WriteVal({}, VtStringReplace(Tab.SessionName, SessionNameSeparator, "\n", {rfReplaceAll}), false);
    }
    // ReadTab recognises the class by the presence of this element, which must therefore exist
    // even when the session name is empty.
    Filer.WriteForce();
    if (Tab.ParentWindow >= 0) {
      Filer.WriteInt("ParentTab", Tab.ParentTab, -1);
      Filer.WriteInt("ParentWindow", Tab.ParentWindow, -1);
    }
  }
  Filer.WriteInt("ZOrder", Tab.ZOrder, -1);
}

TTabItem ReadTab(TVtSettingsFiler& Filer)
{
  TTabItem tab;
  // Read ahead of the search, so that a tab without a known class still keeps its rank.
  tab.ZOrder = Filer.ReadInt("ZOrder", -1);
  std::string className;
  for (bool found = Filer.First(); found; found = Filer.Next())
    if (DvIsSessionClassName(Filer.GetCurId())) {
      className = Filer.GetCurId();
      break;
    }
  if (className.empty()) return tab;
  tab.SessionClass = className;
  tab.ParentTab = Filer.ReadInt("ParentTab", -1);
  tab.ParentWindow = Filer.ReadInt("ParentWindow", -1);
  Filer.Find(className);
  if (tab.ParentWindow >= 0) {
    Filer.Down();
    tab.Specs = ReadSpecs(Filer);
    Filer.Up();
  } else {
    tab.SessionName = VtStringReplace(Filer.ReadStr({}, {}), "\n", SessionNameSeparator, {rfReplaceAll});
  }
  return tab;
}

}  // namespace

void DvRegisterSessionClassName(std::string_view Name)
{
  // The check takes the lock itself and has released it before the guard below. Calling it under
  // the guard would lock a non-recursive mutex twice.
  if (Name.empty() || DvIsSessionClassName(Name)) return;
  TSessionClassNames& names = SessionClassNames();
  const std::lock_guard guard(names.Lock);
  names.Registered.emplace_back(Name);
}

void DvSetTextSessionClassNames(std::string_view TextEdit, std::string_view TextPatch)
{
  TSessionClassNames& names = SessionClassNames();
  const std::lock_guard guard(names.Lock);
  names.TextEdit = TextEdit;
  names.TextPatch = TextPatch;
}

bool DvIsSessionClassName(std::string_view Name)
{
  // Until they are set, TextEdit and TextPatch are empty, and an empty name would match them.
  if (Name.empty()) return false;
  TSessionClassNames& names = SessionClassNames();
  const std::lock_guard guard(names.Lock);
  if (Name == names.TextEdit || Name == names.TextPatch) return true;
  for (const std::string& name : names.Registered)
    if (name == Name) return true;
  return false;
}

// ---------------------------------------------------------------------------
// TWorkspaceItem

constinit const TVtPersistentClassRec TWorkspaceItem::ClassRec = VtClassRec<TWorkspaceItem>("TWorkspaceItem", [] {
  return VtProps(VtProp<&TWorkspaceItem::ShortCut, &TWorkspaceItem::SetShortCut>("ShortCut").Default(0).NotStored());
});

// The setters return without notice when the value is equal; otherwise the assignment stands
// between Changing(true) and Changing(false).
void TWorkspaceItem::SetName(std::string Value)
{
  if (FName == Value) return;
  Changing(true);
  FName = std::move(Value);
  Changing(false);
}

void TWorkspaceItem::SetShortCut(TShortCut Value)
{
  if (FShortCut == Value) return;
  Changing(true);
  FShortCut = Value;
  Changing(false);
}

void TWorkspaceItem::SetWindows(std::vector<TWindowItem> Value)
{
  if (FWindows == Value) return;
  Changing(true);
  FWindows = std::move(Value);
  Changing(false);
}

void TWorkspaceItem::PropsRead(TVtSettingsFiler& Filer)
{
  TVtPersistent::PropsRead(Filer);
  TWorkspaceItem read;
  read.FShortCut = static_cast<TShortCut>(Filer.ReadInt("ShortCut", 0));
  if (Filer.Find("Windows")) {
    Filer.Down();
    for (bool found = Filer.First(); found; found = Filer.Next()) {
      // The reference holds for this pass of the loop; the next emplace_back may move the windows.
      TWindowItem& window = read.FWindows.emplace_back();
      Filer.Down();
      window.PosStr = Filer.ReadStr("PosStr", {});
      window.ZOrder = Filer.ReadInt("ZOrder", -1);
      if (Filer.Find("Tabs")) {
        Filer.Down();
        for (bool tab = Filer.First(); tab; tab = Filer.Next()) {
          Filer.Down();
          // Tabs that read as empty are added too, so a ParentTab of 2 still means the third tab.
          window.Tabs.push_back(ReadTab(Filer));
          Filer.Up();
        }
        Filer.Up();
      }
      Filer.Up();
    }
    Filer.Up();
  }
  // With no "Windows" element the temporary has no windows, so an item that had two loses them
  // here. The name is not compared, as the list reads it.
  if (read.FShortCut == FShortCut && read.FWindows == FWindows) return;
  Changing(true);
  FShortCut = read.FShortCut;
  FWindows = std::move(read.FWindows);
  Changing(false);
}

void TWorkspaceItem::PropsWrite(TVtSettingsFiler& Filer) const
{
  TVtPersistent::PropsWrite(Filer);
  Filer.WriteInt("ShortCut", FShortCut, 0);
  // The windows are added anew below. Going from three windows to one would otherwise leave the
  // old _1 and _2 in the store.
  Filer.WriteDelete("Windows");
  Filer.Find("Windows");
  Filer.Down();
  for (std::size_t w = 0; w < FWindows.size(); ++w) {
    const TWindowItem& window = FWindows[w];
    // Every window and tab keeps its element, also an empty one, so that the
    // tab indices of ParentTab still hold when the file is read back.
    Filer.WriteAdd(VtIntToId(static_cast<std::int32_t>(w)));
    Filer.WriteEx({}, {}, false, false);
    Filer.Down();
    Filer.WriteStr("PosStr", window.PosStr, {});
    Filer.Find("Tabs");
    Filer.Down();
    for (std::size_t t = 0; t < window.Tabs.size(); ++t) {
      Filer.WriteAdd(VtIntToId(static_cast<std::int32_t>(t)));
      Filer.WriteEx({}, {}, false, false);
      Filer.Down();
      WriteTab(Filer, window.Tabs[t]);
      Filer.Up();
    }
    Filer.Up();
    // Must follow the Up that leaves "Tabs", or the rank would land among the tabs instead of in
    // the window.
    Filer.WriteInt("ZOrder", window.ZOrder, -1);
    Filer.Up();
  }
  Filer.Up();
}

void TWorkspaceItem::PropsDummy()
{
  TVtPersistent::PropsDummy();
  FName = "Dummy";
  // Differs from the default 0 given to WriteInt.
  FShortCut = 32;
  // The tabs name no session class until the session model registers its
  // classes; the folder comparison's inline session follows with it.
  TWindowItem window;
  window.PosStr = FormPosToStrDummy(0);
  window.ZOrder = 0;
  window.Tabs.resize(4);
  for (std::size_t i = 0; i < window.Tabs.size(); ++i) window.Tabs[i].ZOrder = static_cast<std::int32_t>(i);
  window.Tabs[0].ParentTab = 1;
  window.Tabs[0].ParentWindow = 0;
  window.Tabs[0].Specs[1] = "RDummy";
  window.Tabs[2].SessionName = "Dummy";
  FWindows = {window};
}

// ---------------------------------------------------------------------------
// TWorkspaceList

constinit const TVtPersistentClassRec TWorkspaceList::ClassRec = VtClassRec<TWorkspaceList>("TWorkspaceList");

// Relies on the items being sorted by this same comparison. With "a" and "c" in the list, "b"
// gives false and Index 1, and "d" gives false and Index 2, the count.
bool TWorkspaceList::Find(const std::string& Name, int& Index) const
{
  const auto compare = [](const std::string& A, const std::string& B) { return VtNSStringCompare(A, B, {scoForcedOrdering}); };
  const auto it = std::lower_bound(FItems.begin(), FItems.end(), Name,
                                   [&](const auto& Item, const std::string& N) { return compare(Item->Name(), N) < 0; });
  Index = static_cast<int>(it - FItems.begin());
  return it != FItems.end() && compare((*it)->Name(), Name) == 0;
}

// Inserts without notice and leaves FSkippedRead alone, for Insert and AssignEx to handle. Index
// may run from 0 to the count, which appends.
void TWorkspaceList::Put(int Index, std::unique_ptr<TWorkspaceItem> Item)
{
  if (FItems.size() == FItems.capacity())
    FItems.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(FItems.size()), 10)));
  Item->SetOwner(this);
  FItems.insert(FItems.begin() + Index, std::move(Item));
}

int TWorkspaceList::Add(std::unique_ptr<TWorkspaceItem> Item)
{
  int index;
  if (Find(Item->Name(), index)) {
    // This path does not pass through Insert, which clears the flag for new names.
    FSkippedRead = false;
    // The existing object stays in place and takes the contents, so pointers from GetItems remain
    // valid.
    GetItems(index)->Assign(*Item);
  } else {
    Insert(index, std::move(Item));
  }
  return index;
}

// Edits make the list what is stored, read or not.
void TWorkspaceList::Insert(int Index, std::unique_ptr<TWorkspaceItem> Item)
{
  Changing(true);
  FSkippedRead = false;
  Put(Index, std::move(Item));
  Changing(false);
}

void TWorkspaceList::Delete(int Index)
{
  Changing(true);
  FSkippedRead = false;
  FItems.erase(FItems.begin() + Index);
  Changing(false);
}

void TWorkspaceList::Move(int FromIndex, int ToIndex)
{
  if (FromIndex == ToIndex) return;
  Changing(true);
  FSkippedRead = false;
  std::unique_ptr<TWorkspaceItem> item = std::move(FItems[static_cast<std::size_t>(FromIndex)]);
  FItems.erase(FItems.begin() + FromIndex);
  // ToIndex counts positions after the removal: moving 0 to 2 in A, B, C leaves B, C, and
  // inserting at 2 gives B, C, A.
  FItems.insert(FItems.begin() + ToIndex, std::move(item));
  Changing(false);
}

void TWorkspaceList::ClearEx()
{
  while (!FItems.empty()) FItems.pop_back();
}

// Source must be another TWorkspaceList: the cast is unchecked, and this list is emptied before
// the copying starts.
void TWorkspaceList::AssignEx(const TVtPersistentList& Source)
{
  const auto& source = static_cast<const TWorkspaceList&>(Source);
  ClearEx();
  // A copy of a list whose read was skipped must also leave the stored workspaces alone.
  FSkippedRead = source.FSkippedRead;
  for (int i = 0; i < source.GetCount(); ++i) {
    auto item = std::make_unique<TWorkspaceItem>();
    item->Assign(*source.GetItems(i));
    item->SetName(source.GetItems(i)->Name());
    Put(i, std::move(item));
  }
}

void TWorkspaceList::PropsRead(TVtSettingsFiler& Filer)
{
  FSkippedRead = !DvSessionStoreLoaded;
  if (!FSkippedRead) TVtPersistentList::PropsRead(Filer);
}

void TWorkspaceList::PropsWrite(TVtSettingsFiler& Filer) const
{
  // After a skipped read the first Add, Insert, Delete or real Move clears the flag, and from then
  // on the list in memory is written.
  if (!FSkippedRead) TVtPersistentList::PropsWrite(Filer);
}

void TWorkspaceList::PropsReadEx(TVtSettingsFiler& Filer)
{
  for (bool found = Filer.First(); found; found = Filer.Next()) {
    auto item = std::make_unique<TWorkspaceItem>();
    // Add searches by name, so the name has to be set first. Stored order does not matter, and of
    // two elements with the same name the later one's contents win.
    item->SetName(Filer.ReadStr({}, {}));
    Filer.ReadObj({}, *item);
    Add(std::move(item));
  }
}

void TWorkspaceList::PropsWriteEx(TVtSettingsFiler& Filer) const
{
  for (const auto& item : FItems) {
    Filer.WriteAdd("Item");
    Filer.WriteVal({}, item->Name(), false);
    Filer.WriteObj({}, *item);
  }
}

void TWorkspaceList::PropsDummy()
{
  TVtPersistentList::PropsDummy();
  auto item = std::make_unique<TWorkspaceItem>();
  item->PropsDummy();
  // Add also clears FSkippedRead, so the placeholder is written even after a skipped read.
  Add(std::move(item));
}
