/*
 * Keeps the saved sessions as a settings tree, beside a second tree read from a shared file, and
 * finds, adds, renames, moves, deletes and auto-saves nodes. A root holds its children directly, a
 * named folder holds them in an items element, and the last, unnamed folder of the own root holds
 * the class defaults and the auto-saved sessions. Named children stay sorted by one comparison,
 * which lookup uses both to find a node and to place a new one. Most changes are made under the
 * write lock, which nested calls take again, and most notices to open sessions follow after its
 * release.
 */
#include "DvSessionManager.h"

#include "DvOpenInstances.h"
#include "DvProfiles.h"
#include "DvSessions.h"
#include "DvSpecStrings.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtStrProcsConvert.h"
#include "VtStreams.h"
#include "VtSysUtils.h"
#include "VtTime.h"
#include "VtUtf8.h"
#include "VtZipArchive.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <mutex>
#include <numeric>

namespace {

// The installed manager, not owned. DvSetSessionManager stores it and the destructor clears it;
// atomic, so a reader on another thread gets either the old or the new pointer.
std::atomic<TSessionManager*> GlobalSessionManager{nullptr};

// The largest sessions file read out of a settings package.
constexpr std::int64_t SesSharedPackageMaxBytes = 64LL << 20;

// Element names below "Specs", in the index order of TSessionSpecArray: GetSpecArray reads side 0
// from "Left", side 1 from "Right" and so on, so a change of order would swap the sides.
constexpr std::string_view SesSideNames[] = {"Left", "Right", "Center", "Output"};

bool SesIsFolderElement(const TVtXMLNode& Node)
{
  return Node.Id() == SessionFolderClassName;
}

// The first child element Name of Node, or nullptr.
TVtXMLElement* SesElementOf(const TVtXMLNode& Node, std::string_view Name)
{
  for (int i = 0, count = Node.ChildCount(); i < count; ++i) {
    TVtXMLNode* child = Node.Child(i);
    if (child->Kind() == xmlElement && child->Id() == Name) return static_cast<TVtXMLElement*>(child);
  }
  return nullptr;
}

// A missing element reads as an empty string. That fits SesSetNodeValue, which removes the element
// when it is given an empty value.
std::string SesChildValue(const TVtXMLNode& Node, std::string_view Name)
{
  const TVtXMLElement* child = SesElementOf(Node, Name);
  return child ? child->AttrStr("Value") : std::string();
}

// All name comparisons go through here, so sorting, lookup and the test for duplicates agree that
// "daily" and "Daily" are one name.
int SesCompareNames(std::string_view Name1, std::string_view Name2)
{
  return VtNSStringCompare(Name1, Name2, TVtStringCompareOptions{scoCaseInsensitive});
}

// The position of a registered class in the class list; -1 for none.
int SesClassPosition(std::string_view ClassName)
{
  int index;
  return GetSessionClasses().Find(ClassName, index) ? index : -1;
}

// The order of a folder's children: element name first (folders, then the
// registered classes in the order of the class list, then other names),
// then the short name; letter case never counts.
int SesCompareChildren(std::string_view Id1, std::string_view Name1, std::string_view Id2, std::string_view Name2)
{
  // FindChild searches with this same order, and the index it gives on a miss is where AddChild
  // inserts. A change here therefore changes lookup and sorting together, and trees sorted by the
  // old order need a new sort first.
  if (Id1 != Id2) {
    const bool folder1 = Id1 == SessionFolderClassName, folder2 = Id2 == SessionFolderClassName;
    if (folder1 != folder2) return folder1 ? -1 : 1;
    const int pos1 = SesClassPosition(Id1), pos2 = SesClassPosition(Id2);
    if (pos1 != pos2) {
      // An unregistered name, position -1, goes behind the registered ones: positions -1 and 3
      // answer 1, positions 3 and -1 answer -1.
      if (pos1 < 0 || pos2 < 0) return pos1 < 0 ? 1 : -1;
      return pos1 < pos2 ? -1 : 1;
    }
    // Equal positions mean that neither name is registered, or that the class list finds both at
    // one entry; only unregistered names are compared by their text.
    if (pos1 < 0) {
      const int byText = SesCompareNames(Id1, Id2);
      if (byText != 0) return byText;
    }
    // Names that differ in letter case only stay apart.
    return Id1 < Id2 ? -1 : 1;
  }
  return SesCompareNames(Name1, Name2);
}

// Strictly greater, so two nodes with equal element and short names are not "bigger" in either
// direction. ValidateEx uses exactly that to recognise duplicates.
bool SesNodeBigger(const TVtXMLNode* Node1, const TVtXMLNode* Node2, void*)
{
  return SesCompareChildren(Node1->Id(), Node1->AttrStr("Value"), Node2->Id(), Node2->AttrStr("Value")) > 0;
}

TDateTime SesLastModified(const TVtXMLNode& Node)
{
  return DateTimeOfDigitStr(SesChildValue(Node, "LastModified"));
}

// Auto-saved sessions: newest first, then by element name and short name.
bool SesAutoSavedBigger(const TVtXMLNode* Node1, const TVtXMLNode* Node2, void*)
{
  // The older node counts as the bigger one and so moves towards the end. AutoSavedValidate relies
  // on this when it cuts entries off the end of the list.
  const TDateTime time1 = SesLastModified(*Node1), time2 = SesLastModified(*Node2);
  if (time1 != time2) return time1 < time2;
  const int byId = SesCompareNames(Node1->Id(), Node2->Id());
  if (byId != 0) return byId > 0;
  return SesCompareNames(Node1->AttrStr("Value"), Node2->AttrStr("Value")) > 0;
}

// Children First..Count-1 of Items sorted with Bigger, when they are not.
void SesSortRange(TVtXMLElement& Items, int Count, TVtXMLSortBigger Bigger)
{
  // A list already in order is left untouched; the first pair out of order starts one sort of the
  // range. Children from Count on keep their places, which is how the defaults folder stays the
  // last child of a root.
  for (int i = 1; i < Count; ++i)
    if (Bigger(Items.Child(i - 1), Items.Child(i), nullptr)) {
      Items.SortChild(Bigger, nullptr, 0, Count - 1);
      return;
    }
}

// Sets the manager element Name of a session node ("LastModified", "Locked",
// "Summary"): an empty Value removes it. Answers whether anything changed;
// the node's children are then sorted by name.
bool SesSetNodeValue(TVtXMLElement& Node, std::string_view Name, const std::string& Value)
{
  TVtXMLElement* child = SesElementOf(Node, Name);
  if (Value.empty()) {
    if (!child) return false;
    child->Free();
  } else if (child) {
    // An unchanged value answers false, and the setters then skip Changed.
    if (child->AttrStr("Value") == Value) return false;
    child->AttrSetVal("Value", Value, false);
  } else {
    Node.AddElement(std::string(Name))->AttrSetVal("Value", Value, false);
  }
  Node.SortChild();
  return true;
}

// Two absent subtrees are equal, while an absent and a present one differ, even if the present one
// is empty.
bool SesSubtreesEqual(const TVtXMLElement* Node1, const TVtXMLElement* Node2)
{
  if (!Node1 || !Node2) return Node1 == Node2;
  return Node1->Equals(Node2);
}

}  // namespace

// ---------------------------------------------------------------------------
// TSessionManager

TSessionManager::TSessionManager() : TDvSettingsManager(skSessions) {}

// Both handlers carry this object's address, so they are taken back before it goes. The global
// pointer is cleared only when it names this object; the end of a second manager, such as one
// filled for an export, leaves the installed one in place.
TSessionManager::~TSessionManager()
{
  if (FSharedListening) DvAppActivated().Remove(VtMethod<&TSessionManager::SharedAppActivate>(this));
  ListenToProfiles(nullptr);
  if (GlobalSessionManager.load() == this) GlobalSessionManager.store(nullptr);
}

// The lock covers reading the pointer, not its later use: the node belongs to the current tree,
// and SetTree may replace that tree. Callers that go on to work with the node hold the lock
// themselves.
TVtXMLElement* TSessionManager::GetRoot() const
{
  // Reloading replaces the tree under the lock.
  const auto lock = ReadLock();
  return &Tree();
}

// nullptr while no shared file is loaded, so callers test the result before they walk it.
TVtXMLElement* TSessionManager::GetSharedRoot() const
{
  const auto lock = ReadLock();
  return FSharedTree.get();
}

// A root counts as a folder because it has no parent, whatever its element name is. This holds for
// the own and the shared root.
bool TSessionManager::GetIsFolder(const TVtXMLElement* Node) const
{
  if (!Node) return false;
  const auto lock = ReadLock();
  return !Node->Parent() || SesIsFolderElement(*Node);
}

// The name is returned by value, and the copy is made before the lock is released. A root answers
// the folder class name in place of its own element name.
std::string TSessionManager::GetSessionClassNames(const TVtXMLElement* Node) const
{
  if (!Node) return {};
  if (!Node->Parent()) return std::string(SessionFolderClassName);
  const auto lock = ReadLock();
  return Node->Id();
}

// nullptr for a root and for an element name missing from the class list. SharedReload and
// CopyFolder use that to leave out sessions of unknown kinds.
TSessionClass TSessionManager::GetSessionClass(const TVtXMLElement* Node) const
{
  if (!Node || !Node->Parent()) return nullptr;
  int index;
  const auto lock = ReadLock();
  const TSessionClassList& classes = GetSessionClasses();
  return classes.Find(Node->Id(), index) ? classes.Items(index) : nullptr;
}

std::string TSessionManager::GetShortNames(const TVtXMLElement* Node) const
{
  if (!Node) return {};
  const auto lock = ReadLock();
  return Node->AttrStr("Value");
}

// Builds the name from the node upwards: for "Daily" in folder "Work" the result is first "Daily",
// then "Work", the separator and "Daily". NodeOf reads the same form back. A shared node gets the
// shared prefix in front, and the shared root is the prefix alone.
std::string TSessionManager::GetLongNames(const TVtXMLElement* Node) const
{
  if (!Node) return {};
  const auto lock = ReadLock();
  std::string result;
  const TVtXMLElement* node = Node;
  // A flag marks the first step, since an empty result would not do: a class default has an empty
  // short name, and the separator must still follow its unnamed folder.
  bool first = true;
  for (; node && node->Parent(); node = GetFolderNode(node)) {
    result = first ? GetShortNames(node) : GetShortNames(node) + SessionNameSep + result;
    first = false;
  }
  if (node && node == FSharedTree.get()) result.insert(result.begin(), SessionSharedPrefix);
  return result;
}

// The inverse of GetChild: it steps over the items element, so callers see the folder itself. A
// child of a root has the root as its direct parent, and a root has no folder.
TVtXMLElement* TSessionManager::GetFolderNode(const TVtXMLElement* Node) const
{
  if (!Node) return nullptr;
  const auto lock = ReadLock();
  TVtXMLElement* parent = Node->Parent();
  if (parent && parent->Parent() && parent->Id() == SessionItemsName) parent = parent->Parent();
  return parent;
}

int TSessionManager::GetChildCount(const TVtXMLElement* Folder) const
{
  if (!Folder) return 0;
  const auto lock = ReadLock();
  if (!Folder->Parent()) {
    // A root: its children, the defaults folder (the last, unnamed) left out.
    int count = Folder->ChildCount();
    // Only the last child is tested, so the defaults folder must stay last. With three sessions
    // and that folder the root has four children and the answer is 3; FindChild then searches 0 to
    // 2, and a new child goes in at 3 at the latest, still ahead of the defaults folder.
    if (count > 0) {
      const TVtXMLNode* last = Folder->Child(count - 1);
      if (SesIsFolderElement(*last) && last->AttrStr("Value").empty()) --count;
    }
    return count;
  }
  // A folder without an items element is simply empty; FolderItemsNode creates the element when
  // the first child is added.
  const TVtXMLElement* items = SesElementOf(*Folder, SessionItemsName);
  return items ? items->ChildCount() : 0;
}

// Index counts in the same list as GetChildCount but is not checked against it. At a root the
// position right after the counted children can still be the defaults folder.
TVtXMLElement* TSessionManager::GetChild(const TVtXMLElement* Folder, int Index) const
{
  if (!Folder) return nullptr;
  const auto lock = ReadLock();
  const TVtXMLElement* items = Folder->Parent() ? SesElementOf(*Folder, SessionItemsName) : Folder;
  TVtXMLNode* node = items ? items->Child(Index) : nullptr;
  return node && node->Kind() == xmlElement ? static_cast<TVtXMLElement*>(node) : nullptr;
}

bool TSessionManager::GetIsShared(const TVtXMLElement* Node) const
{
  if (!Node) return false;
  const auto lock = ReadLock();
  const TVtXMLElement* top = Node;
  while (top->Parent()) top = top->Parent();
  return FSharedTree && top == FSharedTree.get();
}

TDateTime TSessionManager::GetLastModified(const TVtXMLElement* Node) const
{
  if (!Node) return 0;
  const auto lock = ReadLock();
  return SesLastModified(*Node);
}

// A missing element means unlocked; SetLocked stores only the locked state.
bool TSessionManager::GetLocked(const TVtXMLElement* Node) const
{
  if (!Node) return false;
  const auto lock = ReadLock();
  const TVtXMLElement* child = SesElementOf(*Node, "Locked");
  return child && child->AttrBool("Value");
}

std::string TSessionManager::GetSummary(const TVtXMLElement* Node) const
{
  if (!Node) return {};
  const auto lock = ReadLock();
  return SesChildValue(*Node, "Summary");
}

TSessionSpecArray TSessionManager::GetSpecArray(const TVtXMLElement* Node) const
{
  TSessionSpecArray result;
  if (!Node) return result;
  const auto lock = ReadLock();
  if (const TVtXMLElement* specs = SesElementOf(*Node, "Specs"))
    for (std::size_t side = 0; side < result.size(); ++side) result[side] = SesChildValue(*specs, SesSideNames[side]);
  return result;
}

bool TSessionManager::SameLineage(const TVtXMLElement* Node1, const TVtXMLElement* Node2)
{
  if (!Node1 || !Node2) return false;
  return Node1 == Node2 || Node1->IsAncestor(Node2) || Node2->IsAncestor(Node1);
}

bool TSessionManager::FindChild(const TVtXMLElement* Folder, std::string_view ElementName, std::string_view ShortName,
                                int& Index) const
{
  // Index is 0 on the early exits too, so a caller can insert at 0 into a folder whose items
  // element is yet to be created.
  Index = 0;
  if (!Folder) return false;
  const auto lock = ReadLock();
  const TVtXMLElement* items = Folder->Parent() ? SesElementOf(*Folder, SessionItemsName) : Folder;
  if (!items) return false;
  // The range ends at GetChildCount, not at the number of elements, which keeps the defaults
  // folder out of the search. On a miss Index is the sorted place for the name.
  return FindElementEx(*items, std::string(ElementName), std::string(ShortName), Index, 0, GetChildCount(Folder) - 1,
                       &SesCompareChildren);
}

bool TSessionManager::ShortNameExists(const TVtXMLElement* Folder, std::string_view ClassName,
                                      std::string_view ShortName) const
{
  int index;
  return FindChild(Folder, ClassName, ShortName, index);
}

std::string TSessionManager::ShortNameUnique(std::string_view ClassName, const std::string& ShortName,
                                             const TVtXMLElement* Folder) const
{
  const auto lock = ReadLock();
  std::string result = ShortName;
  // The number is added to the original name each time: with "Daily" taken the next tries are
  // "Daily (2)" and "Daily (3)". Names need to be unique only within one class, so a folder and a
  // session may share one. The result stays unique only while the caller holds the write lock, as
  // AddChild does.
  for (int n = 2; ShortNameExists(Folder, ClassName, result); ++n) result = ShortName + " (" + std::to_string(n) + ")";
  return result;
}

// Two auto-saved entries are the same comparison when class, specs and merge side agree. Name,
// time, summary and other settings are left out, so saving again with changed options replaces the
// entry and does not add a second one.
bool TSessionManager::AutoSavedEqualNodes(const TVtXMLElement* Node1, const TVtXMLElement* Node2)
{
  if (!Node1 || !Node2 || Node1->Id() != Node2->Id()) return false;
  for (const std::string_view name : {"MultiBaseSpecs", "Specs", "MergeSide"})
    if (!SesSubtreesEqual(SesElementOf(*Node1, name), SesElementOf(*Node2, name))) return false;
  return true;
}

// ---------------------------------------------------------------------------
// Special nodes

TVtXMLElement* TSessionManager::DefaultFolderNode(bool Create)
{
  std::scoped_lock lock(*this);
  TVtXMLElement* root = GetRoot();
  const int count = root->ChildCount();
  if (count > 0) {
    TVtXMLNode* last = root->Child(count - 1);
    if (last->Kind() == xmlElement && SesIsFolderElement(*last) && last->AttrStr("Value").empty())
      return static_cast<TVtXMLElement*>(last);
  }
  // No "Value" is set on the new folder: being unnamed and last in the root is what marks it as
  // the defaults folder.
  return Create ? root->AddElement(std::string(SessionFolderClassName)) : nullptr;
}

// A root is its own list of items, and no folder at all means the own root. A named folder without
// items gives nullptr unless Create is set, so lookups leave the tree as it is.
TVtXMLElement* TSessionManager::FolderItemsNode(TVtXMLElement* Folder, bool Create)
{
  if (!Folder || !Folder->Parent()) return Folder ? Folder : GetRoot();
  std::scoped_lock lock(*this);
  TVtXMLElement* items = SesElementOf(*Folder, SessionItemsName);
  if (!items && Create) items = Folder->AddElement(std::string(SessionItemsName));
  return items;
}

TVtXMLElement* TSessionManager::DefaultNode(std::string_view ClassName, bool Create)
{
  std::scoped_lock lock(*this);
  TVtXMLElement* folder = DefaultFolderNode(Create);
  if (!folder) return nullptr;
  int index;
  // Defaults have an empty short name, so the class name alone identifies them. After a miss,
  // index is the sorted place and remains right when the items element is created below, because
  // it is then 0.
  if (FindChild(folder, ClassName, {}, index)) return GetChild(folder, index);
  if (!Create) return nullptr;
  return FolderItemsNode(folder, true)->InsertElement(index, std::string(ClassName));
}

// The auto-saved folder is stored like a class default, under the folder class name; as a folder
// it sorts ahead of the defaults of the session classes.
TVtXMLElement* TSessionManager::AutoSavedFolderNode(bool Create)
{
  return DefaultNode(SessionFolderClassName, Create);
}

// ---------------------------------------------------------------------------
// Names

TVtXMLElement* TSessionManager::NodeOf(std::string_view ClassName, std::string_view LongName, bool Create)
{
  // Each step locks for itself: creating tells open sessions and saves, which
  // happens outside the lock (only the main thread creates).
  TVtXMLElement* folder = GetRoot();
  if (!LongName.empty() && LongName.front() == SessionSharedPrefix) {
    folder = GetSharedRoot();
    if (!folder) return nullptr;
    LongName.remove_prefix(1);
    if (LongName.empty()) return folder;
    // The shared tree is never written.
    Create = false;
  }
  // An empty name gives no node, whereas the shared prefix alone has already given the shared root
  // above.
  if (LongName.empty()) return nullptr;
  TVtXMLElement* node = nullptr;
  std::string_view part;
  for (;;) {
    // Each pass takes one part. For "Work", separator, "Daily" sep is 4: the folder "Work" is
    // looked up and 5 characters are dropped. The next pass finds no separator and looks for
    // "Daily" under ClassName.
    const std::size_t sep = LongName.find(SessionNameSep);
    const bool last = sep == std::string_view::npos;
    // An empty part (a separator first or last) names nothing.
    if (sep == 0 || (!last && sep + 1 == LongName.size())) return nullptr;
    part = LongName.substr(0, sep);
    const std::string_view id = last ? ClassName : SessionFolderClassName;
    int index;
    if (!FindChild(folder, id, part, index)) {
      if (!Create) return nullptr;
      TSessionClass kind = nullptr;
      if (id != SessionFolderClassName) {
        int position;
        // A session is created only for a registered class; an unknown class name gives nullptr.
        if (!GetSessionClasses().Find(id, position)) return nullptr;
        kind = GetSessionClasses().Items(position);
      }
      index = AddChild(folder, kind, std::string(part));
      if (index < 0) return nullptr;
    }
    node = GetChild(folder, index);
    if (last) break;
    folder = node;
    LongName.remove_prefix(sep + 1);
  }
  // After a lookup that ignores letter case the stored name may differ from the given one. Only
  // the last part is taken over; folders on the way keep their stored form.
  if (Create && node && GetShortNames(node) != part) {
    // Only the letter case differs: the given form becomes the stored one.
    {
      std::scoped_lock lock(*this);
      node->AttrSetVal("Value", part, false);
    }
    SetNeedsCaptionChanged(ClassName, GetLongNames(node));
    Changed();
  }
  return node;
}

TSessionNameToNodeResult TSessionManager::NameToNode(std::string_view Name, TVtXMLElement*& Node,
                                                     TSessionClass Class) const
{
  const auto lock = ReadLock();
  Node = nullptr;
  TSessionNameToNodeResult result = snNotFound;
  // The lambda gets itself as an argument in order to recurse. It answers false to stop the whole
  // walk, which happens at the second match; true means go on.
  auto walk = [&](auto& Self, const TVtXMLElement* Folder, const std::string& Path) -> bool {
    for (int i = 0, count = GetChildCount(Folder); i < count; ++i) {
      TVtXMLElement* child = GetChild(Folder, i);
      const std::string name = GetShortNames(child);
      if (SesIsFolderElement(*child)) {
        if (!Self(Self, child, Path + name + "\\")) return false;
        continue;
      }
      // A session "Daily" in folder "Work" answers to "Daily", "Work\Daily" and ".\Work\Daily".
      // The short form matches in any folder, which is how duplicates arise.
      if (SesCompareNames(Name, name) != 0 && SesCompareNames(Name, Path + name) != 0 &&
          SesCompareNames(Name, ".\\" + Path + name) != 0)
        continue;
      const TSessionClass kind = GetSessionClass(child);
      if (!Class || (kind && kind->InheritsFrom(Class))) {
        // On a duplicate Node keeps the first match, so callers must look at the result and not
        // just at Node.
        if (Node) {
          result = snDuplicate;
          return false;
        }
        Node = child;
        result = snFound;
      } else if (!Node) {
        // Holds only until a match of the right class turns up later in the walk, which sets
        // snFound.
        result = snTypeMismatch;
      }
    }
    return true;
  };
  walk(walk, GetRoot(), {});
  // The shared tree is asked only when the own tree has no session of that name. A match there,
  // even of the wrong class, hides the shared session.
  if (result == snNotFound && FSharedTree) walk(walk, FSharedTree.get(), {});
  return result;
}

// ---------------------------------------------------------------------------
// Changes

int TSessionManager::AddChild(TVtXMLElement* Folder, TSessionClass Class, std::string Name)
{
  // No folder means the own root. The answer is the new child's index in its folder, or -1 when
  // the folder is shared or the name has a control character.
  if (!Folder) Folder = GetRoot();
  if (GetIsShared(Folder)) return -1;
  if (SessionNameHasControlChar(Name)) return -1;
  const std::string id = Class ? std::string(Class->ClassName) : std::string(SessionFolderClassName);
  if (Name.empty())
    Name = Class ? Format(VtLoadResString(SNewSession), {Class->ClassTitle()}) : VtLoadResString(SDvSessionNewFolder);
  int index;
  std::string longName;
  {
    std::scoped_lock lock(*this);
    // Making the name unique, finding its place and inserting must happen under one lock;
    // otherwise another change could take the name or shift the index. The long name is read here
    // as well, for the notice after the lock.
    Name = ShortNameUnique(id, Name, Folder);
    FindChild(Folder, id, Name, index);
    TVtXMLElement* node = FolderItemsNode(Folder, true)->InsertElement(index, id);
    node->AttrSetVal("Value", Name, false);
    longName = GetLongNames(node);
  }
  // An open session may already go by this class and name, for example after its node was deleted;
  // it is told to read the new node.
  if (Class) SetNeedsReopen(id, longName);
  Changed();
  return index;
}

int TSessionManager::Rename(TVtXMLElement* Node, const std::string& NewName)
{
  if (NewName.empty() || SessionNameHasControlChar(NewName) || !Node || !Node->Parent() || GetIsShared(Node))
    return -1;
  const std::string oldName = GetShortNames(Node);
  // The special folders and the class defaults have no name to change.
  if (oldName.empty()) return -1;
  const std::string id = Node->Id();
  const bool isFolder = SesIsFolderElement(*Node);
  TVtXMLElement* folder = GetFolderNode(Node);
  int index;
  // A hit is either the node itself, when at most the letter case changes and its place stays the
  // same, or another node of that name, which refuses the rename.
  if (FindChild(folder, id, NewName, index)) {
    if (GetChild(folder, index) != Node) return -1;
    if (oldName != NewName) {
      SetItemName(*Node, NewName);
      if (!isFolder) SetNeedsCaptionChanged(id, GetLongNames(Node));
      Changed();
    }
    return index;
  }
  // Read before the change: sessions open under the old name can only be found by it.
  const std::string oldLongName = GetLongNames(Node);
  // The place is asked for through a callback because the miss above still counted the node at its
  // old place. With children A, B and C, renaming A to D gave 3 there, but once A is out of the
  // list the place is 2.
  index = ResortItem(*Node, NewName, [&] {
    int at = 0;
    FindChild(folder, id, NewName, at);
    return at;
  });
  if (!isFolder) {
    SetNeedsDeleted(id, oldLongName);
    SetNeedsReopen(id, GetLongNames(Node));
  }
  Changed();
  return index;
}

int TSessionManager::MoveNode(TVtXMLElement* Node, TVtXMLElement* Folder)
{
  if (!Folder) Folder = GetRoot();
  // Both sides must be in the own tree and the target must be a folder. A move into the node
  // itself or below it would cut the branch off from the root. A name clash in the target is
  // refused below, not numbered as in AddChild.
  if (!Node || !Node->Parent() || GetIsShared(Node) || GetIsShared(Folder) || !GetIsFolder(Folder) ||
      GetFolderNode(Node) == Folder || Folder == Node || Folder->IsAncestor(Node))
    return -1;
  const std::string id = Node->Id();
  int index;
  if (FindChild(Folder, id, GetShortNames(Node), index)) return -1;
  const std::string oldLongName = GetLongNames(Node);
  {
    std::scoped_lock lock(*this);
    // Noted before the move, since afterwards Node's parent is the new list. The old list may now
    // be empty and is then removed.
    TVtXMLElement* oldItems = Node->Parent();
    Node->MoveTo(index, FolderItemsNode(Folder, true));
    FolderItemsCleanup(oldItems);
  }
  if (!SesIsFolderElement(*Node)) {
    SetNeedsDeleted(id, oldLongName);
    SetNeedsReopen(id, GetLongNames(Node));
  }
  Changed();
  return index;
}

// Flags the session, or all sessions below a folder. It must run while the node is still in the
// tree, because long names are built through the parents.
void TSessionManager::FlagDeletedIn(const TVtXMLElement& Node)
{
  if (!SesIsFolderElement(Node)) {
    SetNeedsDeleted(Node.Id(), GetLongNames(&Node));
    return;
  }
  for (int i = 0, count = GetChildCount(&Node); i < count; ++i) FlagDeletedIn(*GetChild(&Node, i));
}

void TSessionManager::DeleteNode(TVtXMLElement* Node)
{
  if (!Node || !Node->Parent() || GetIsShared(Node)) return;
  FlagDeletedIn(*Node);
  // Declared outside the lock's block, so the removed subtree is destroyed when the method
  // returns, after the lock is released and Changed has run.
  std::unique_ptr<TVtXMLNode> held;
  {
    std::scoped_lock lock(*this);
    TVtXMLElement* items = Node->Parent();
    held = Node->Delete();
    FolderItemsCleanup(items);
  }
  Changed();
}

void TSessionManager::FolderItemsCleanup(TVtXMLElement* Items)
{
  // A root has no parent and is kept even when empty; other lists go only once their last child is
  // gone.
  if (!Items || !Items->Parent() || Items->ChildCount() > 0) return;
  std::scoped_lock lock(*this);
  TVtXMLElement* folder = Items->Parent();
  // Asked before the items element is freed. When the auto-saved folder loses its last entry, the
  // defaults folder above it may have become empty too, so the cleanup goes on one level up; for
  // other folders it ends here.
  const bool autoSaved = folder == AutoSavedFolderNode(false);
  if (Items->Id() == SessionItemsName) Items->Free();
  if (!autoSaved) return;
  folder->Cleanup();
  if (TVtXMLElement* defaults = DefaultFolderNode(false)) {
    if (TVtXMLElement* items = SesElementOf(*defaults, SessionItemsName); items && items->ChildCount() == 0)
      items->Free();
    defaults->Cleanup();
  }
}

void TSessionManager::DefaultFolderCleanup()
{
  std::scoped_lock lock(*this);
  TVtXMLElement* defaults = DefaultFolderNode(false);
  if (!defaults) return;
  if (TVtXMLElement* items = SesElementOf(*defaults, SessionItemsName)) {
    // Backwards, so that a child that disappears does not shift the ones still to be visited.
    for (int i = items->ChildCount() - 1; i >= 0; --i) items->Child(i)->Cleanup();
    if (items->ChildCount() == 0) items->Free();
  }
  defaults->Cleanup();
}

void TSessionManager::ClearDefault(std::string_view ClassName)
{
  std::unique_ptr<TVtXMLNode> held;
  {
    std::scoped_lock lock(*this);
    TVtXMLElement* node = DefaultNode(ClassName, false);
    if (!node) return;
    TVtXMLElement* items = node->Parent();
    held = node->Delete();
    FolderItemsCleanup(items);
    // FolderItemsCleanup continues to the defaults folder only for the auto-saved list, so that
    // folder is tidied here directly.
    if (TVtXMLElement* defaults = DefaultFolderNode(false)) {
      if (TVtXMLElement* defaultItems = SesElementOf(*defaults, SessionItemsName);
          defaultItems && defaultItems->ChildCount() == 0)
        defaultItems->Free();
      defaults->Cleanup();
    }
  }
  SetDefaultNeedsReopen(ClassName);
  Changed();
}

void TSessionManager::SetLastModified(TVtXMLElement* Node, TDateTime Value)
{
  if (!Node) return;
  bool changed;
  {
    std::scoped_lock lock(*this);
    // The setters share this pattern: change under the lock, then call Changed after it, and only
    // if something differs.
    changed = SesSetNodeValue(*Node, "LastModified", DateTimeToDigitStr(Value));
  }
  if (changed) Changed();
}

void TSessionManager::SetLocked(TVtXMLElement* Node, bool Value)
{
  if (!Node) return;
  bool changed;
  {
    std::scoped_lock lock(*this);
    // The unlocked state is stored by leaving the element out, so false passes an empty value,
    // which removes it.
    changed = SesSetNodeValue(*Node, "Locked", Value ? VtBoolToStr(true) : std::string());
  }
  if (changed) Changed();
}

void TSessionManager::SetSummary(TVtXMLElement* Node, const std::string& Value)
{
  if (!Node) return;
  bool changed;
  {
    std::scoped_lock lock(*this);
    changed = SesSetNodeValue(*Node, "Summary", Value);
  }
  if (changed) Changed();
}

// ---------------------------------------------------------------------------
// Auto-saved sessions

namespace {

// The first child of Items that is not later than Time.
int SesAutoSavedInsertIndex(const TVtXMLElement& Items, TDateTime Time)
{
  // The list runs from newest to oldest. For times 12, 10 and 8 a new entry at 10 gets index 1,
  // ahead of the entry with the same time.
  int index = 0;
  while (index < Items.ChildCount() && SesLastModified(*Items.Child(index)) > Time) ++index;
  return index;
}

}  // namespace

void TSessionManager::AutoSaveEx(const TSession& Session)
{
  const TDateTime now = VtNow();
  const std::string stamp = DateTimeToDigitStr(now);
  // The element is filled completely before the lock is taken, so saving the session does not hold
  // up readers of the tree.
  auto element = std::make_unique<TVtXMLElement>(std::string(Session.ClassName()));
  element->AttrSetVal("Value", Session.GetAutoShortName(), false);
  element->AddElement("LastModified")->AttrSetVal("Value", stamp, false);
  Session.SaveEx(element.get(), false);
  if (!Session.Summary().empty()) element->AddElement("Summary")->AttrSetVal("Value", Session.Summary(), false);
  element->SortChild();

  std::scoped_lock lock(*this);
  TVtXMLElement* items = FolderItemsNode(AutoSavedFolderNode(true), true);
  int index = SesAutoSavedInsertIndex(*items, now);
  std::unique_ptr<TVtXMLNode> held;
  for (int i = 0; i < items->ChildCount(); ++i) {
    auto* child = static_cast<TVtXMLElement*>(items->Child(i));
    if (AutoSavedEqualNodes(child, element.get())) {
      // The same comparison saved before: that entry takes the new content.
      child->Assign(*element);
      held = child->Delete();
      // Taking out an earlier child shifts the rest down by one. The index is usually 0; it is
      // larger when entries carry a later time than now, for instance after the clock was set
      // back. Index 2 with the match at 0 becomes 1.
      if (i < index) --index;
      break;
    }
  }
  if (!held) held = std::move(element);
  auto* node = static_cast<TVtXMLElement*>(items->InsertChild(index, std::move(held)));
  SesSetNodeValue(*node, "LastModified", stamp);
  // With a capacity of 0 this frees the new entry again together with its folder, so node must not
  // be used from here on.
  AutoSavedValidate();
  Changed();
}

void TSessionManager::AutoSavedMruNode(TVtXMLElement* Node)
{
  if (!Node || !Node->Parent()) return;
  const TDateTime now = VtNow();
  {
    std::scoped_lock lock(*this);
    TVtXMLElement* items = Node->Parent();
    // Taken out first, so that the place is counted in the list without this node.
    std::unique_ptr<TVtXMLNode> held = Node->Delete();
    items->InsertChild(SesAutoSavedInsertIndex(*items, now), std::move(held));
    SesSetNodeValue(*Node, "LastModified", DateTimeToDigitStr(now));
  }
  Changed();
}

// Answers whether entries were removed, which SetAutoSavedCapacity uses to decide on Changed.
bool TSessionManager::AutoSavedValidate()
{
  std::scoped_lock lock(*this);
  TVtXMLElement* folder = AutoSavedFolderNode(false);
  TVtXMLElement* items = folder ? SesElementOf(*folder, SessionItemsName) : nullptr;
  if (!folder || !items || items->ChildCount() <= FAutoSavedCapacity) return false;
  if (FAutoSavedCapacity > 0) {
    // The oldest entries are last: with five entries and a capacity of 3, positions 4 and 3 go and
    // 0 to 2 stay.
    for (int i = items->ChildCount() - 1; i >= FAutoSavedCapacity; --i) items->Child(i)->Free();
  } else {
    folder->Free();
  }
  DefaultFolderCleanup();
  return true;
}

void TSessionManager::SetAutoSavedCapacity(std::int32_t Value)
{
  if (Value < 0) Value = 0;
  if (Value == FAutoSavedCapacity) return;
  const std::int32_t old = FAutoSavedCapacity;
  FAutoSavedCapacity = Value;
  const bool removed = AutoSavedValidate();
  // The first value after the unset state counts as a change, as does switching auto-saving off
  // with 0. Any other new value counts only if it removed entries.
  if (old == AutoSavedCapacityUnset || Value == 0 || removed) Changed();
}

// ---------------------------------------------------------------------------
// Open sessions

void TSessionManager::InstanceAdd(TSession* Session)
{
  std::scoped_lock lock(*this);
  DvInstanceAdd(FInstances, Session);
}

void TSessionManager::InstanceRemove(TSession* Session)
{
  std::scoped_lock lock(*this);
  DvInstanceRemove(FInstances, Session);
}

int TSessionManager::InstanceCount() const
{
  const auto lock = ReadLock();
  return static_cast<int>(FInstances.size());
}

std::vector<TSession*> TSessionManager::InstancesCopy() const
{
  const auto lock = ReadLock();
  return FInstances;
}

template <typename F>
void TSessionManager::ForOpened(std::string_view ClassName, std::string_view LongName, F Notice)
{
  // The loop runs over a copy and without the lock, so a notice may add or remove sessions in
  // FInstances without disturbing it.
  for (TSession* session : InstancesCopy())
    if (session->GetIsOpened(ClassName, LongName)) Notice(*session);
}

void TSessionManager::SetNeedsReopen(std::string_view ClassName, std::string_view LongName)
{
  ForOpened(ClassName, LongName, [](TSession& Session) { Session.SetNeedsReopen(); });
}

void TSessionManager::SetNeedsDeleted(std::string_view ClassName, std::string_view LongName)
{
  ForOpened(ClassName, LongName, [](TSession& Session) { Session.SetNeedsDeleted(); });
}

void TSessionManager::SetNeedsCaptionChanged(std::string_view ClassName, std::string_view LongName)
{
  ForOpened(ClassName, LongName, [](TSession& Session) { Session.CaptionChanged(); });
}

// Sessions that edit class defaults are found by IsDefault and class, since a default node has no
// name to look for.
void TSessionManager::SetDefaultNeedsReopen(std::string_view ClassName)
{
  for (TSession* session : InstancesCopy())
    if (session->IsDefault() && session->ClassName() == ClassName) session->SetNeedsReopen();
}

// ---------------------------------------------------------------------------
// Validation

void TSessionManager::ValidateEx(TVtXMLElement& Root)
{
  std::scoped_lock lock(*this);
  auto validate = [this](auto& Self, TVtXMLElement& Folder) -> void {
    TVtXMLElement* items = Folder.Parent() ? SesElementOf(Folder, SessionItemsName) : &Folder;
    if (!items) return;
    // Of the children with one element name and short name the first stays.
    int count = GetChildCount(&Folder);
    std::vector<int> order(static_cast<std::size_t>(count));
    std::iota(order.begin(), order.end(), 0);
    // Sorting positions brings duplicates next to each other, and the stable sort keeps those in
    // file order. Children "B", "a", "A" of one class give the order 1, 2, 0; position 2 equals
    // the one before it and is dropped, so "a" stays.
    std::stable_sort(order.begin(), order.end(), [items](int A, int B) { return SesNodeBigger(items->Child(B), items->Child(A), nullptr); });
    std::vector<bool> drop(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < order.size(); ++i) {
      const TVtXMLNode* child = items->Child(order[i]);
      // Nodes that are not elements or have no name are dropped as well. At a root the unnamed
      // defaults folder escapes this because GetChildCount leaves it out.
      if (child->Kind() != xmlElement || child->AttrStr("Value").empty()) drop[static_cast<std::size_t>(order[i])] = true;
      else if (i > 0 && !SesNodeBigger(child, items->Child(order[i - 1]), nullptr) &&
               !SesNodeBigger(items->Child(order[i - 1]), child, nullptr))
        drop[static_cast<std::size_t>(order[i])] = true;
    }
    // From the end, so that freeing one child leaves the marked positions before it valid.
    for (int i = count - 1; i >= 0; --i)
      if (drop[static_cast<std::size_t>(i)]) items->Child(i)->Free();
    count = GetChildCount(&Folder);
    SesSortRange(*items, count, &SesNodeBigger);
    for (int i = 0; i < count; ++i) {
      TVtXMLNode* child = items->Child(i);
      if (SesIsFolderElement(*child)) Self(Self, *static_cast<TVtXMLElement*>(child));
    }
  };
  validate(validate, Root);
}

void TSessionManager::Validate()
{
  TDvSettingsManager::Validate();
  {
    std::scoped_lock lock(*this);
    TVtXMLElement* root = GetRoot();
    // The first unnamed folder of the root is the defaults folder, the last child.
    for (int i = 0; i < root->ChildCount(); ++i) {
      TVtXMLNode* child = root->Child(i);
      if (SesIsFolderElement(*child) && child->AttrStr("Value").empty()) {
        // Must come before the calls below: DefaultFolderNode looks at the last child only and
        // would miss the folder anywhere else.
        if (i != root->ChildCount() - 1) child->MoveTo(root->ChildCount() - 1);
        break;
      }
    }
    if (TVtXMLElement* defaults = DefaultFolderNode(false)) {
      if (TVtXMLElement* items = SesElementOf(*defaults, SessionItemsName)) {
        for (int i = items->ChildCount() - 1; i >= 0; --i) {
          TVtXMLNode* child = items->Child(i);
          // A class default has content and no name; a childless or named element here is none and
          // goes.
          bool drop = child->ChildCount() == 0 || !child->AttrStr("Value").empty();
          for (int j = 0; !drop && j < i; ++j) drop = items->Child(j)->Id() == child->Id();
          if (drop) child->Free();
        }
        SesSortRange(*items, items->ChildCount(), &SesNodeBigger);
        if (items->ChildCount() == 0) items->Free();
      }
      defaults->Cleanup();
    }
    if (TVtXMLElement* folder = AutoSavedFolderNode(false)) {
      if (TVtXMLElement* items = SesElementOf(*folder, SessionItemsName)) {
        const std::string now = DateTimeToDigitStr(VtNow());
        for (int i = items->ChildCount() - 1; i >= 0; --i) {
          auto* child = static_cast<TVtXMLElement*>(items->Child(i));
          const TSessionSpecArray specs = GetSpecArray(child);
          // An entry needs a name and at least one non-empty spec, and a folder has no place in
          // this list.
          bool drop = SesIsFolderElement(*child) || child->AttrStr("Value").empty() ||
                      std::all_of(specs.begin(), specs.end(), [](const std::string& Spec) { return Spec.empty(); });
          for (int j = 0; !drop && j < i; ++j)
            drop = AutoSavedEqualNodes(static_cast<TVtXMLElement*>(items->Child(j)), child);
          if (drop) {
            child->Free();
            continue;
          }
          // An entry without a time gets the present one, so that the sort below has a value to
          // order it by.
          if (!SesElementOf(*child, "LastModified")) SesSetNodeValue(*child, "LastModified", now);
          if (TVtXMLElement* locked = SesElementOf(*child, "Locked")) locked->Free();
        }
        // Sorted before the capacity is applied, because AutoSavedValidate cuts from the end and
        // must meet the oldest entries there.
        SesSortRange(*items, items->ChildCount(), &SesAutoSavedBigger);
        AutoSavedValidate();
      }
      // Asked again, since AutoSavedValidate may just have freed the folder.
      if (TVtXMLElement* autoSaved = AutoSavedFolderNode(false)) {
        if (TVtXMLElement* items = SesElementOf(*autoSaved, SessionItemsName); items && items->ChildCount() == 0)
          items->Free();
        if (autoSaved->ChildCount() == 0) autoSaved->Free();
        DefaultFolderCleanup();
      }
    }
    ValidateEx(*root);
  }
  Save();
}

std::unique_ptr<TVtSettingsTree> TSessionManager::SetTree(std::unique_ptr<TVtSettingsTree> Value)
{
  std::unique_ptr<TVtSettingsTree> old;
  std::vector<TSession*> instances;
  std::vector<const TVtXMLElement*> oldNodes;
  std::vector<const TVtXMLElement*> newNodes;
  {
    std::scoped_lock lock(*this);
    instances = FInstances;
    oldNodes.reserve(instances.size());
    // Each open session's node is noted before and after the exchange. Comparing the pair shows
    // whether its content changed, went or appeared; sessions with equal nodes get no notice.
    for (const TSession* session : instances) oldNodes.push_back(session->GetNode());
    // The old tree lives until the caller lets it go, so the nodes compare.
    old = TDvSettingsManager::SetTree(std::move(Value));
    for (const TSession* session : instances) newNodes.push_back(session->GetNode());
  }
  for (std::size_t i = 0; i < instances.size(); ++i) {
    TSession* session = instances[i];
    if (!newNodes[i]) {
      if (oldNodes[i]) {
        // A class default that has gone is not a deleted session: its open session is only told to
        // reopen.
        if (session->IsDefault()) session->SetNeedsReopen();
        else session->SetNeedsDeleted();
      }
    } else if (!oldNodes[i] || !newNodes[i]->Equals(oldNodes[i])) {
      session->SetNeedsReopen();
    }
  }
  return old;
}

// ---------------------------------------------------------------------------
// The shared sessions file

void TSessionManager::SetSharedFilename(const std::string& Value)
{
  if (Value == FSharedFilename) return;
  FSharedFilename = Value;
  if (FSharedFilename.empty()) {
    if (FSharedListening) DvAppActivated().Remove(VtMethod<&TSessionManager::SharedAppActivate>(this));
    FSharedListening = false;
  } else if (!FSharedListening) {
    DvAppActivated().Add(VtMethod<&TSessionManager::SharedAppActivate>(this));
    FSharedListening = true;
  }
  // Forced, because the remembered stamp belongs to the previous file and may happen to equal that
  // of the new one, for example when neither exists.
  SharedReload(true);
}

void TSessionManager::SharedAppActivate(void*)
{
  SharedReload(false);
}

std::unique_ptr<TDv3SettingsTree> TSessionManager::LoadSharedTree()
{
  auto tree = std::make_unique<TDv3SettingsTree>(RootId());
  // A settings package is a zip archive holding the sessions as the root's name plus ".xml"; the
  // size limit bounds how much is unpacked into memory. Any other extension is read as a plain
  // settings file.
  if (VtAsciiSameText(VtExtractFileExt(FSharedFilename), ".dvpkg")) {
    TVtZipArchive package(FSharedFilename, zmRead);
    const std::string text = package.ExtractToString(RootId() + ".xml", SesSharedPackageMaxBytes);
    TVtFixedMemoryStream stream(text.data(), static_cast<std::int64_t>(text.size()));
    tree->LoadFromStream(stream);
  } else {
    tree->LoadFromFile(FSharedFilename);
  }
  // Checked before the upgrade, which is meant for older files. A file that asks for exactly
  // RootVersion is still accepted; a newer one is reported and gives nullptr, while read errors
  // leave as exceptions for SharedReload to handle.
  if (tree->AttrInt("MinVersion") > RootVersion()) {
    ReportSharedProblem(Format(VtLoadResString(SDvSharedSessionsTooNew), {FSharedFilename}));
    return nullptr;
  }
  DvUpgradeTree(*tree, skSessions);
  return tree;
}

void TSessionManager::ReportSharedProblem(const std::string& Text)
{
  // Once for each state of the file: a later activation does not read an
  // unchanged file again, and a forced reload does not repeat the message.
  const std::string key = FSharedFilename + '\n' + std::to_string(FSharedStamp.Seconds) + '.' +
                          std::to_string(FSharedStamp.Nanoseconds) + '\n' + std::to_string(FSharedStamp.Size);
  // The key contains FSharedStamp, so SharedReload must set the stamp before loading. A successful
  // load clears the remembered key, and the same problem can then be reported again.
  if (key == FSharedReported) return;
  FSharedReported = key;
  DvReportSettingsProblem(Text);
}

void TSessionManager::SharedReload(bool Force)
{
  const TFileStamp stamp = FSharedFilename.empty() ? TFileStamp{} : StampOf(FSharedFilename);
  if (!Force && stamp == FSharedStamp) return;
  // Stored before the file is read, so a file that fails to load is not read again at each
  // activation until it changes. A negative size stands for no file.
  FSharedStamp = stamp;
  const bool exists = stamp.Size >= 0;

  std::unique_ptr<TDv3SettingsTree> old;
  std::vector<TSession*> instances;
  std::vector<const TVtXMLElement*> oldNodes;
  std::vector<const TVtXMLElement*> newNodes;
  {
    std::scoped_lock lock(*this);
    std::unique_ptr<TDv3SettingsTree> fresh;
    if (exists) {
      try {
        fresh = LoadSharedTree();
      } catch (const Exception& e) {
        VtNotifyIfBadException();
        ReportSharedProblem(Format(VtLoadResString(SDvSharedSessionsBroken), {FSharedFilename, e.Message()}));
        fresh.reset();
      }
    }
    // When loading failed or the file is gone, fresh stays empty and the shared tree is dropped
    // below. Otherwise the tree is validated and stripped first, so the comparison with the
    // present tree sees two trees treated alike.
    if (fresh) {
      ValidateEx(*fresh);
      // Only sessions of known kinds, and nothing locked: the file is never written.
      auto strip = [this](auto& Self, TVtXMLElement& Folder) -> void {
        TVtXMLElement* items = Folder.Parent() ? SesElementOf(Folder, SessionItemsName) : &Folder;
        if (!items) return;
        for (int i = items->ChildCount() - 1; i >= 0; --i) {
          auto* child = static_cast<TVtXMLElement*>(items->Child(i));
          if (SesIsFolderElement(*child)) Self(Self, *child);
          else if (!GetSessionClass(child)) child->Free();
          else if (TVtXMLElement* locked = SesElementOf(*child, "Locked")) locked->Free();
        }
      };
      strip(strip, *fresh);
      fresh->Modified = false;
      FSharedReported.clear();
    }
    // No exchange and no notice when the content is equal or when there is no tree before or
    // after.
    if (fresh ? FSharedTree && fresh->Equals(FSharedTree.get()) : !FSharedTree) return;
    for (TSession* session : FInstances)
      if (session->IsShared()) {
        instances.push_back(session);
        oldNodes.push_back(session->GetNode());
      }
    // The old tree is kept until after the comparison, because oldNodes points into it; it is
    // freed once the lock is released.
    old = std::move(FSharedTree);
    FSharedTree = std::move(fresh);
    for (const TSession* session : instances) newNodes.push_back(session->GetNode());
    for (std::size_t i = 0; i < instances.size(); ++i) {
      if (!newNodes[i]) {
        if (oldNodes[i]) instances[i]->SetNeedsDeleted();
      } else if (!oldNodes[i] || !newNodes[i]->Equals(oldNodes[i])) {
        instances[i]->SetNeedsReopen();
      }
    }
  }
  old.reset();
  Changed();
}

// ---------------------------------------------------------------------------
// Connection profiles

void TSessionManager::ProfileRenamed(void*, const std::string& OldName, const std::string& NewName)
{
  bool changed = false;
  {
    std::scoped_lock lock(*this);
    auto rename = [&](auto& Self, TVtXMLElement& Folder) -> void {
      TVtXMLElement* items = Folder.Parent() ? SesElementOf(Folder, SessionItemsName) : &Folder;
      if (!items) return;
      // ChildCount, not GetChildCount, so that at the root the walk also enters the defaults
      // folder and with it the auto-saved sessions.
      for (int i = 0; i < items->ChildCount(); ++i) {
        auto* child = static_cast<TVtXMLElement*>(items->Child(i));
        if (SesIsFolderElement(*child)) {
          Self(Self, *child);
          continue;
        }
        TVtXMLElement* specs = SesElementOf(*child, "Specs");
        if (!specs) continue;
        for (const std::string_view side : SesSideNames) {
          TVtXMLElement* spec = SesElementOf(*specs, side);
          std::string name, path;
          // Only specs that parse as profile specs and name the old profile, in any letter case,
          // are rewritten; the path part is carried over unchanged.
          if (!spec || !DvParseProfileSpec(spec->AttrStr("Value"), &name, &path) || SesCompareNames(name, OldName) != 0)
            continue;
          spec->AttrSetVal("Value", DvEncodeProfileSpec(NewName, path), false);
          changed = true;
        }
      }
    };
    // The shared tree is left out, since it is never written.
    rename(rename, *GetRoot());
  }
  if (changed) Changed();
}

void TSessionManager::ListenToProfiles(TProfileManager* Profiles)
{
  const auto handler = VtMethod<&TSessionManager::ProfileRenamed>(this);
  // The handler is taken back only while it is still this manager's own, so one that somebody else
  // has set since is left alone. Passing nullptr just stops listening, as the destructor does.
  if (FProfiles && FProfiles->OnProfileRenamed == handler) FProfiles->OnProfileRenamed = {};
  FProfiles = Profiles;
  if (FProfiles) FProfiles->OnProfileRenamed = handler;
}

// ---------------------------------------------------------------------------
// Placeholder and export trees

void TSessionManager::LoadDummy()
{
  TDvSettingsManager::LoadDummy();
  std::scoped_lock lock(*this);
  const TSessionClassList& classes = GetSessionClasses();
  for (int k = 0; k < classes.Count(); ++k) {
    const TSessionClass kind = classes.Items(k);
    // A class without a factory cannot create sessions and has nothing to store.
    if (!kind->Factory) continue;
    const std::unique_ptr<TSession> session = kind->CreateSession();
    for (int j = 0; j < session->DummyCount(); ++j) {
      session->LoadEx(nullptr);
      session->PropsDummy(j);
      // The names are "Dummy", "Dummy1", "Dummy2" and so on.
      const std::string name = j == 0 ? "Dummy" : "Dummy" + std::to_string(j);
      if (TVtXMLElement* node = NodeOf(kind->ClassName, name, true)) session->SaveDummy(node);
    }
  }
  // The class defaults get a pass of their own, so none of those written here exists yet while the
  // first loop loads its sessions.
  for (int k = 0; k < classes.Count(); ++k) {
    const TSessionClass kind = classes.Items(k);
    if (!kind->Factory) continue;
    const std::unique_ptr<TSession> session = kind->CreateSession();
    session->SetDefaultsMode(true);
    session->LoadEx(nullptr);
    session->PropsDummy(0);
    session->SaveDummy(DefaultNode(kind->ClassName, true));
  }
  Tree().Modified = true;
}

namespace {

// A copy of a session node of a registered class through a session object,
// so that only stored properties survive, with the manager's elements.
void SesCopySession(TSessionClass Kind, TVtXMLElement* From, TVtXMLElement& To)
{
  const std::unique_ptr<TSession> session = Kind->CreateSession();
  session->LoadEx(From);
  session->SaveEx(&To, false);
  To.AttrSetVal("Value", From->AttrStr("Value"), false);
  const TVtXMLElement* locked = SesElementOf(*From, "Locked");
  To.AddElement("LastModified")->AttrSetVal("Value", SesChildValue(*From, "LastModified"), false);
  // Unlike SesSetNodeValue, this writes the element even for the plain state: an unlocked session
  // gets an explicit false, and a missing time or summary gets an empty value.
  To.AddElement("Locked")->AttrSetVal("Value", VtBoolToStr(locked && locked->AttrBool("Value")), false);
  To.AddElement("Summary")->AttrSetVal("Value", SesChildValue(*From, "Summary"), false);
  To.SortChild();
}

}  // namespace

void TSessionManager::CopyFolder(TSessionManager& Source, const TVtXMLElement& From, TVtXMLElement* To)
{
  for (int i = 0, count = Source.GetChildCount(&From); i < count; ++i) {
    TVtXMLElement* child = Source.GetChild(&From, i);
    const std::string name = Source.GetShortNames(child);
    if (name.empty()) continue;
    if (SesIsFolderElement(*child)) {
      // A folder without items is not copied, so empty folders do not appear in the target.
      if (!SesElementOf(*child, SessionItemsName)) continue;
      int index;
      if (!FindChild(To, SessionFolderClassName, name, index))
        FolderItemsNode(To, true)->InsertElement(index, std::string(SessionFolderClassName))->AttrSetVal("Value", name, false);
      // index fits both cases, the folder found or the place where it was just inserted. A folder
      // that exists already is merged, not replaced.
      CopyFolder(Source, *child, GetChild(To, index));
    } else if (const TSessionClass kind = Source.GetSessionClass(child)) {
      int index;
      // A session already in the target wins over the source's session of that class and name.
      if (FindChild(To, child->Id(), name, index)) continue;
      SesCopySession(kind, child, *FolderItemsNode(To, true)->InsertElement(index, child->Id()));
    }
  }
}

void TSessionManager::LoadExport(TDvSettingsManager& Source)
{
  TDvSettingsManager::LoadExport(Source);
  // A source that is not a session manager gets just the inherited handling.
  auto* source = dynamic_cast<TSessionManager*>(&Source);
  if (!source) return;
  std::scoped_lock lock(*this);
  std::scoped_lock sourceLock(Source);
  CopyFolder(*source, *source->GetRoot(), GetRoot());
  const TSessionClassList& classes = GetSessionClasses();
  for (int k = 0; k < classes.Count(); ++k) {
    const TSessionClass kind = classes.Items(k);
    TVtXMLElement* from = source->DefaultNode(kind->ClassName, false);
    if (!from || !kind->Factory) continue;
    const std::unique_ptr<TSession> session = kind->CreateSession();
    session->SetDefaultsMode(true);
    session->LoadEx(from);
    session->SaveEx(DefaultNode(kind->ClassName, true), false);
  }
  // Drops defaults that ended up with nothing stored, before the auto-saved sessions are added.
  DefaultFolderCleanup();
  if (TVtXMLElement* autoSaved = source->AutoSavedFolderNode(false))
    if (TVtXMLElement* items = SesElementOf(*autoSaved, SessionItemsName))
      for (int i = 0; i < items->ChildCount(); ++i) {
        auto* child = static_cast<TVtXMLElement*>(items->Child(i));
        const TSessionClass kind = source->GetSessionClass(child);
        if (!kind || !kind->Factory) continue;
        // Asked for inside the loop, so the auto-saved folder is created only when there is an
        // entry to copy. Entries are added one after another and so keep the source's order.
        TVtXMLElement* to = FolderItemsNode(AutoSavedFolderNode(true), true);
        SesCopySession(kind, child, *to->AddElement(child->Id()));
      }
  // The nodes were changed directly and Changed was not called, so the tree is marked by hand.
  Tree().Modified = true;
}

// ---------------------------------------------------------------------------
// The application's manager

TSessionManager& SessionManager()
{
  // Raises an exception when no manager is installed; code that may run without one asks
  // SessionManagerAssigned first.
  TSessionManager* manager = GlobalSessionManager.load();
  if (!manager) throw EVtAssertionFailed("no session manager is installed");
  return *manager;
}

bool SessionManagerAssigned()
{
  return GlobalSessionManager.load() != nullptr;
}

void DvSetSessionManager(TSessionManager* Manager)
{
  // Only the pointer is stored, so the caller keeps ownership; nullptr uninstalls the manager.
  GlobalSessionManager.store(Manager);
}
