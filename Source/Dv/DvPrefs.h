// Typed settings objects and the managers of the preferences and state files.
//
// A settings class derives from TPrefs (stored in the preferences file) or
// TState (stored in the state file), declares its properties as every
// settings class does (VtPersistent.h), and registers itself in its file's
// class list from a static object in its source file:
//
//   constinit const TVtPersistentClassRec TMyViewState::ClassRec = VtClassRec<TMyViewState>("TMyViewState", ...);
//   const TPrefsClassRegistration<TMyViewState> TMyViewStateRegistration(GetStateClasses());
//
// Each registered class has one live instance per manager, stored as the
// root's child element named like the class. Callers reach it with
// GetInstance<TMyViewState>(*StateManager) or a wrapper of their own.
#pragma once

#include "DvVersion.h"
#include "VtPersistent.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TPrefsManager;
class TStateManager;

inline constexpr TVtResourceString SDvSettingsPackages{"dvprefs.ssettingspackages", "Settings packages"};
inline constexpr TVtResourceString SDvSettingsFiles{"dvprefs.ssettingsfiles", "Settings files"};
inline constexpr TVtResourceString SDvOptionsChangedOnDisk{"dvprefs.soptionschangedondisk",
                                                           "Options changed on disk.  Applying will lose those changes."};

// ---------------------------------------------------------------------------
// Settings objects

// A settings object of the preferences file.
class TPrefs : public TVtPersistentOf<TPrefs, TVtPersistentParent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  // After every completed change of a value: the object and the index of the
  // top-level property that changed.
  TVtMethodEventList<std::int32_t> OnPropChanged;
  // After every load, and on Save(true).
  TVtNotifyEventList OnPropsChanged;

  // The manager that stores the object: the one that made it (GetInstances),
  // else the global manager of its file (GlobalManager). Raises
  // EVtAssertionFailed when there is neither.
  TPrefsManager& Manager() const;
  // Checks or repairs the class's settings in the manager's whole tree when
  // it was loaded; nothing here. A class operation: a class that needs one
  // declares its own static ValidateAll, which its registration picks up.
  static void ValidateAll(TVtSettingsTree& Tree) {}

  // Reads the object from its element (defaults when there is none), clears
  // the modified flag, then PropsChanged.
  void Load();
  // PropsChanged first when AChanged; then, when the object is modified,
  // writes it into its element (removed when all values are defaults),
  // clears the flag and saves the manager.
  void Save(bool AChanged = false);
  // Tells the OnPropsChanged handlers.
  virtual void PropsChanged();

  // After the inherited bookkeeping, a completed change (AChanging false)
  // notifies OnPropChanged with Path[0].
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;

protected:
  // PrefsManager here; TState answers StateManager.
  virtual TPrefsManager* GlobalManager() const;

private:
  friend class TPrefsManager;
  TPrefsManager* FManager = nullptr;
};

// A settings object of the state file.
class TState : public TVtPersistentOf<TState, TPrefs> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

protected:
  TPrefsManager* GlobalManager() const override;
};

// ---------------------------------------------------------------------------
// Class lists

// Checks or repairs a class's settings in a whole tree (TPrefs::ValidateAll).
using TPrefsValidateAll = void (*)(TVtSettingsTree& Tree);

// The registered classes of one settings file, sorted by class identity so
// that a class is found by bisection; the order has no other meaning. Classes
// register at static initialisation, before any manager exists.
class TPrefsClassList {
public:
  TPrefsClassList() = default;
  TPrefsClassList(const TPrefsClassList&) = delete;
  TPrefsClassList& operator=(const TPrefsClassList&) = delete;
  virtual ~TPrefsClassList() = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  TVtPersistentClass Items(int Index) const { return FItems[static_cast<std::size_t>(Index)].Class; }
  TPrefsValidateAll ValidateAllOf(int Index) const { return FItems[static_cast<std::size_t>(Index)].ValidateAll; }
  // Inserts Class (a TPrefs descendant that is not abstract) at its sorted
  // position and answers it; raises EVtAssertionFailed for a class that is
  // registered already or is no such class.
  int Add(TVtPersistentClass Class, TPrefsValidateAll ValidateAll = nullptr);
  // Whether Class is registered; Index is its position or the insertion position.
  bool Find(TVtPersistentClass Class, int& Index) const;

private:
  struct TEntry {
    TVtPersistentClass Class;
    TPrefsValidateAll ValidateAll;
  };
  std::vector<TEntry> FItems;
};

class TStateClassList : public TPrefsClassList {};

// The classes of the preferences file and of the state file; made on first use.
TPrefsClassList& GetPrefsClasses();
TStateClassList& GetStateClasses();

// Registers T (with T::ValidateAll) in a class list at construction; define
// one at namespace scope in T's source file (see the top of this header).
// dv is linked whole into executables, so such objects are never dropped.
template <class T>
struct TPrefsClassRegistration {
  explicit TPrefsClassRegistration(TPrefsClassList& List) { List.Add(&T::ClassRec, &T::ValidateAll); }
};

// ---------------------------------------------------------------------------
// Managers

// The preferences file: one element per registered class, one instance per
// class.
class TPrefsManager : public TDvSettingsManager {
public:
  // The preferences file with the classes of GetPrefsClasses.
  TPrefsManager();
  // A file of kind AKind holding the classes of AClasses (the state,
  // commands and colours managers; tests with classes of their own).
  TPrefsManager(TDvSettingsKind AKind, TPrefsClassList& AClasses);
  // Frees every instance first.
  ~TPrefsManager() override;

  TPrefsClassList& Classes() const { return FClasses; }

  // The one instance of a registered class. On the main thread a missing
  // instance is made and loaded. LoadGlobal makes every instance, so worker
  // threads always find theirs; a worker that finds none (its manager was not
  // loaded on the main thread) gets EVtAssertionFailed, as does a class that
  // is not registered here.
  TPrefs* GetInstances(TVtPersistentClass Class);
  // Main thread: makes and loads every registered class's missing instance.
  // LoadGlobal ends with it.
  void CreateInstances();

  // The root's child element Name; when absent, a new one at its sorted
  // position if Create, else nullptr.
  TVtXMLElement* NodeOf(const std::string& Name, bool Create);
  // Under the lock: Callback for every existing instance, in class-list order.
  void ForEach(const std::function<void(TPrefs&)>& Callback);
  // Every existing instance reloads from the tree.
  void UpdateInstances();
  // Frees every child of the root, then Changed.
  void Clear();

  // The parent's LoadGlobal, then CreateInstances.
  std::string LoadGlobal() override;
  // ValidateVersion, every class's ValidateAll, the root's children sorted by
  // name, then Save.
  void Validate() override;
  // Replaces the tree; the instances whose element differs reload.
  std::unique_ptr<TVtSettingsTree> SetTree(std::unique_ptr<TVtSettingsTree> Value) override;
  // Every stored value of every class, defaults and placeholders included.
  void LoadDummy() override;
  // The settings of Source that this program knows.
  void LoadExport(TDvSettingsManager& Source) override;

private:
  // Makes, registers and loads the instance of the class at Index (lock held).
  TPrefs& CreateInstance(int Index);

  TPrefsClassList& FClasses;
  std::vector<std::unique_ptr<TPrefs>> FInstances;  // by class-list position
};

// The state file.
class TStateManager : public TPrefsManager {
public:
  TStateManager();
};

// The global managers, made and loaded by the application at start-up and
// freed (reset) by it at shutdown, before static destruction.
extern std::unique_ptr<TPrefsManager> PrefsManager;
extern std::unique_ptr<TStateManager> StateManager;

// The instance of settings class T kept by Manager.
template <class T>
T& GetInstance(TPrefsManager& Manager)
{
  return static_cast<T&>(*Manager.GetInstances(&T::ClassRec));
}
