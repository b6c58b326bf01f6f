/*
 * Keeps live settings objects in step with the XML tree of their settings file. Classes register
 * in a sorted list before a manager is constructed, and the manager holds one slot per class at
 * the same position. Loading goes from the manager's tree through the element named like the class
 * into the object, and saving goes the other way, with an element that ends up empty removed
 * again. Access to tree and slots runs under the manager's lock, which must be re-entrant because
 * GetInstances holds it while CreateInstance calls Load. Whole-file work such as dummy and export
 * files uses temporary objects, so the live ones stay untouched.
 */
#include "DvPrefs.h"

#include "VtException.h"
#include "VtMainThread.h"

#include <algorithm>
#include <functional>

constinit const TVtPersistentClassRec TPrefs::ClassRec = VtClassRec<TPrefs>("TPrefs");
constinit const TVtPersistentClassRec TState::ClassRec = VtClassRec<TState>("TState");

std::unique_ptr<TPrefsManager> PrefsManager;
std::unique_ptr<TStateManager> StateManager;

namespace {

// The child element Name of a manager's root, or nullptr.
TVtXMLElement* ElementOf(TVtSettingsTree& Tree, const std::string& Name)
{
  int index;
  if (!TDvSettingsManager::FindElementEx(Tree, Name, {}, index)) return nullptr;
  TVtXMLNode* node = Tree.Child(index);
  return node->Kind() == xmlElement ? static_cast<TVtXMLElement*>(node) : nullptr;
}

// A fresh object of a registered class, not kept by any manager.
std::unique_ptr<TVtPersistent> NewObject(TVtPersistentClass Class)
{
  return Class->Create();
}

// Frees the element Name of Manager's root when it has no children.
void RemoveIfEmpty(TPrefsManager& Manager, const std::string& Name)
{
  // Looks the element up without creating it, so a name that has already gone is left alone.
  TVtXMLElement* node = Manager.NodeOf(Name, false);
  if (node && node->ChildCount() == 0) node->Free();
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings objects

TPrefsManager& TPrefs::Manager() const
{
  // An object made by a manager keeps to that one, even when it is not the global manager; an
  // object made on its own falls back to the global one.
  TPrefsManager* manager = FManager ? FManager : GlobalManager();
  if (!manager) throw EVtAssertionFailed("No settings manager stores " + std::string(ClassName()));
  return *manager;
}

TPrefsManager* TPrefs::GlobalManager() const
{
  return PrefsManager.get();
}

TPrefsManager* TState::GlobalManager() const
{
  return StateManager.get();
}

void TPrefs::Load()
{
  TPrefsManager& manager = Manager();
  {
    std::scoped_lock lock(manager);
    LoadEx(manager.NodeOf(std::string(ClassName()), false));
  }
  // Cleared before the handlers run, so a change that a handler makes leaves the object marked as
  // modified.
  SetModified(false);
  PropsChanged();
}

void TPrefs::Save(bool AChanged)
{
  // The notice comes before the Modified test, so it goes out even when there is nothing to save,
  // and a value changed by a handler is still part of this save.
  if (AChanged) PropsChanged();
  if (!Modified()) return;
  TPrefsManager& manager = Manager();
  {
    std::scoped_lock lock(manager);
    const std::string name(ClassName());
    SaveEx(manager.NodeOf(name, true), false);
    // Saving defaults may have freed the element already.
    RemoveIfEmpty(manager, name);
  }
  SetModified(false);
  manager.Save();
}

void TPrefs::PropsChanged()
{
  OnPropsChanged.Notify(this);
}

void TPrefs::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TInherited::PropChangingEx(Path, AChanging);
  // An empty path names no property, so there is no index to report. A path {3, 1} reports 3, the
  // top-level property that holds the change.
  if (!AChanging && !Path.empty()) OnPropChanged.Notify(this, Path[0]);
}

// ---------------------------------------------------------------------------
// Class lists

int TPrefsClassList::Add(TVtPersistentClass Class, TPrefsValidateAll ValidateAll)
{
  // The factory is required because the manager makes the instances through the class record and
  // could not make one of an abstract class.
  if (!Class || !Class->InheritsFrom(&TPrefs::ClassRec) || !Class->Factory)
    throw EVtAssertionFailed("Only settings classes derived from TPrefs can be registered");
  int index;
  if (Find(Class, index))
    throw EVtAssertionFailed("The settings class " + std::string(Class->ClassName) + " is registered twice");
  // Inserting shifts the positions of the classes behind it. Managers index their slots by these
  // positions, so a class may be added only before a manager for the list is constructed.
  FItems.insert(FItems.begin() + index, TEntry{Class, ValidateAll});
  return index;
}

bool TPrefsClassList::Find(TVtPersistentClass Class, int& Index) const
{
  // std::less orders pointers to unrelated objects consistently, which the plain < operator does
  // not promise. With three entries that all sort before Class, Index becomes 3, the end, and the
  // answer is false.
  const auto it = std::lower_bound(FItems.begin(), FItems.end(), Class, [](const TEntry& Entry, TVtPersistentClass Key) {
    return std::less<TVtPersistentClass>()(Entry.Class, Key);
  });
  Index = static_cast<int>(it - FItems.begin());
  return it != FItems.end() && it->Class == Class;
}

TPrefsClassList& GetPrefsClasses()
{
  // A local static is made at the first call, so registrations from other source files find the
  // list whatever order static initialisation takes.
  static TPrefsClassList list;
  return list;
}

TStateClassList& GetStateClasses()
{
  static TStateClassList list;
  return list;
}

// ---------------------------------------------------------------------------
// Managers

TPrefsManager::TPrefsManager() : TPrefsManager(skPrefs, GetPrefsClasses()) {}

// The slots are counted here and start empty. The class list is held by reference and must outlive
// the manager.
TPrefsManager::TPrefsManager(TDvSettingsKind AKind, TPrefsClassList& AClasses)
    : TDvSettingsManager(AKind), FClasses(AClasses), FInstances(static_cast<std::size_t>(AClasses.Count()))
{
}

TPrefsManager::~TPrefsManager()
{
  // The instances point back to this manager, so they go while it is still whole.
  FInstances.clear();
}

TPrefs* TPrefsManager::GetInstances(TVtPersistentClass Class)
{
  std::scoped_lock lock(*this);
  int index;
  // A differing count means that a class was added after construction, so positions in the list no
  // longer match the slots.
  if (!FClasses.Find(Class, index) || FInstances.size() != static_cast<std::size_t>(FClasses.Count()))
    throw EVtAssertionFailed("The settings class " + std::string(Class ? Class->ClassName : "(none)") +
                             " was not registered before its manager was made");
  std::unique_ptr<TPrefs>& slot = FInstances[static_cast<std::size_t>(index)];
  if (!slot) {
    // Loading and the objects' notices belong to the main thread, which
    // makes every instance when the manager loads.
    if (!VtIsMainThread())
      throw EVtAssertionFailed("The settings of " + std::string(Class->ClassName) +
                               " were asked for on a worker thread before the main thread made them");
    return &CreateInstance(index);
  }
  return slot.get();
}

TPrefs& TPrefsManager::CreateInstance(int Index)
{
  std::unique_ptr<TVtPersistent> object = NewObject(FClasses.Items(Index));
  // The cast comes before release, so an object of the wrong class is still owned and freed when
  // the exception leaves.
  std::unique_ptr<TPrefs> prefs(dynamic_cast<TPrefs*>(object.get()));
  if (!prefs) throw EVtAssertionFailed("Not a settings class: " + std::string(object->ClassName()));
  object.release();
  // Set before Load, which would otherwise read from the global manager's tree.
  prefs->FManager = this;
  prefs->Load();
  std::unique_ptr<TPrefs>& slot = FInstances[static_cast<std::size_t>(Index)];
  // The slot is filled after Load, so an exception during loading leaves it empty and a later call
  // tries again.
  slot = std::move(prefs);
  return *slot;
}

void TPrefsManager::CreateInstances()
{
  if (!VtIsMainThread()) throw EVtAssertionFailed("Settings objects are made on the main thread");
  std::scoped_lock lock(*this);
  for (int i = 0; i < static_cast<int>(FInstances.size()); ++i)
    if (!FInstances[static_cast<std::size_t>(i)]) CreateInstance(i);
}

TVtXMLElement* TPrefsManager::NodeOf(const std::string& Name, bool Create)
{
  TVtSettingsTree& tree = Tree();
  int index;
  // On a miss, index is the position where InsertElement puts the new element, which keeps the
  // children in order.
  if (FindElementEx(tree, Name, {}, index)) return static_cast<TVtXMLElement*>(tree.Child(index));
  return Create ? tree.InsertElement(index, Name) : nullptr;
}

void TPrefsManager::ForEach(const std::function<void(TPrefs&)>& Callback)
{
  // The callback runs with the lock held.
  std::scoped_lock lock(*this);
  for (const std::unique_ptr<TPrefs>& instance : FInstances)
    if (instance) Callback(*instance);
}

void TPrefsManager::UpdateInstances()
{
  ForEach([](TPrefs& Prefs) { Prefs.Load(); });
}

void TPrefsManager::Clear()
{
  {
    std::scoped_lock lock(*this);
    TVtSettingsTree& tree = Tree();
    // Goes backwards so that freeing a child does not move those still to be visited.
    for (int i = tree.ChildCount() - 1; i >= 0; --i) tree.Child(i)->Free();
    tree.Modified = true;
  }
  Changed();
}

std::string TPrefsManager::LoadGlobal()
{
  std::string result = TDvSettingsManager::LoadGlobal();
  CreateInstances();
  return result;
}

void TPrefsManager::Validate()
{
  ValidateVersion();
  TVtSettingsTree& tree = Tree();
  for (int i = 0; i < FClasses.Count(); ++i)
    if (const TPrefsValidateAll validate = FClasses.ValidateAllOf(i)) validate(tree);
  // Sorted after the validators, so that elements they add are in place before the save.
  tree.SortChild();
  Save();
}

std::unique_ptr<TVtSettingsTree> TPrefsManager::SetTree(std::unique_ptr<TVtSettingsTree> Value)
{
  std::scoped_lock lock(*this);
  std::vector<const TVtXMLElement*> oldNodes(FInstances.size());
  for (std::size_t i = 0; i < FInstances.size(); ++i)
    if (FInstances[i]) oldNodes[i] = NodeOf(std::string(FInstances[i]->ClassName()), false);
  // The old tree stays alive until the caller lets it go, so its nodes can be
  // compared with the new ones.
  std::unique_ptr<TVtSettingsTree> old = TDvSettingsManager::SetTree(std::move(Value));
  for (std::size_t i = 0; i < FInstances.size(); ++i) {
    if (!FInstances[i]) continue;
    const TVtXMLElement* oldNode = oldNodes[i];
    const TVtXMLElement* newNode = NodeOf(std::string(FInstances[i]->ClassName()), false);
    // Equal pointers here mean that the element is absent from both trees, so the object has
    // nothing new to read.
    if (oldNode == newNode) continue;
    // An element present in one tree only always reloads; with both present their contents decide,
    // so unchanged objects send no notices.
    if (!oldNode || !newNode || !newNode->Equals(oldNode)) FInstances[i]->Load();
  }
  return old;
}

void TPrefsManager::LoadDummy()
{
  TDvSettingsManager::LoadDummy();
  std::scoped_lock lock(*this);
  for (int i = 0; i < FClasses.Count(); ++i) {
    const std::unique_ptr<TVtPersistent> object = NewObject(FClasses.Items(i));
    const std::string name(object->ClassName());
    // Starts from defaults, then fills in placeholders, independent of what the live instance
    // holds.
    object->LoadEx(nullptr);
    object->PropsDummy();
    object->SaveDummy(NodeOf(name, true));
    RemoveIfEmpty(*this, name);
  }
  Tree().Modified = true;
}

void TPrefsManager::LoadExport(TDvSettingsManager& Source)
{
  TDvSettingsManager::LoadExport(Source);
  std::scoped_lock lock(*this);
  std::scoped_lock sourceLock(Source);
  for (int i = 0; i < FClasses.Count(); ++i) {
    const std::unique_ptr<TVtPersistent> object = NewObject(FClasses.Items(i));
    const std::string name(object->ClassName());
    // Each registered class is read from Source and written here through an object, so elements of
    // unregistered classes are left behind. A class absent from Source yields defaults.
    object->LoadEx(ElementOf(Source.Tree(), name));
    object->SaveEx(NodeOf(name, true), true);
    RemoveIfEmpty(*this, name);
  }
}

TStateManager::TStateManager() : TPrefsManager(skState, GetStateClasses()) {}
