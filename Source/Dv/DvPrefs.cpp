#include "DvPrefs.h"

#include "VtException.h"

constinit const TVtPersistentClassRec TPrefs::ClassRec = VtClassRec<TPrefs>("TPrefs");
constinit const TVtPersistentClassRec TState::ClassRec = VtClassRec<TState>("TState");

std::unique_ptr<TPrefsManager> PrefsManager;
std::unique_ptr<TStateManager> StateManager;

TPrefsManager& TPrefs::Manager() const
{
  TPrefsManager* manager = FManager ? FManager : GlobalManager();
  if (!manager) throw EVtAssertionFailed("no settings manager for " + std::string(ClassName()));
  return *manager;
}

TPrefsManager* TPrefs::GlobalManager() const { return PrefsManager.get(); }
TPrefsManager* TState::GlobalManager() const { return StateManager.get(); }
void TPrefs::Load() {}
void TPrefs::Save(bool AChanged) {}
void TPrefs::PropsChanged() { OnPropsChanged.Notify(this); }
void TPrefs::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) {}

int TPrefsClassList::Add(TVtPersistentClass Class, TPrefsValidateAll ValidateAll)
{
  int index;
  Find(Class, index);
  FItems.insert(FItems.begin() + index, TEntry{Class, ValidateAll});
  return index;
}

bool TPrefsClassList::Find(TVtPersistentClass Class, int& Index) const
{
  Index = 0;
  return false;
}

TPrefsClassList& GetPrefsClasses()
{
  static TPrefsClassList list;
  return list;
}

TStateClassList& GetStateClasses()
{
  static TStateClassList list;
  return list;
}

TPrefsManager::TPrefsManager() : TPrefsManager(skPrefs, GetPrefsClasses()) {}
TPrefsManager::TPrefsManager(TDvSettingsKind AKind, TPrefsClassList& AClasses)
    : TDvSettingsManager(AKind), FClasses(AClasses)
{
}
TPrefsManager::~TPrefsManager() = default;
TPrefs* TPrefsManager::GetInstances(TVtPersistentClass Class) { return nullptr; }
void TPrefsManager::CreateInstances() {}
TVtXMLElement* TPrefsManager::NodeOf(const std::string& Name, bool Create) { return nullptr; }
void TPrefsManager::ForEach(const std::function<void(TPrefs&)>& Callback) {}
void TPrefsManager::UpdateInstances() {}
void TPrefsManager::Clear() {}
std::string TPrefsManager::LoadGlobal() { return TDvSettingsManager::LoadGlobal(); }
void TPrefsManager::Validate() {}
std::unique_ptr<TVtSettingsTree> TPrefsManager::SetTree(std::unique_ptr<TVtSettingsTree> Value)
{
  return TDvSettingsManager::SetTree(std::move(Value));
}
void TPrefsManager::LoadDummy() {}
void TPrefsManager::LoadExport(TDvSettingsManager& Source) {}
TPrefs& TPrefsManager::CreateInstance(int Index) { throw EVtAssertionFailed("not yet"); }

TStateManager::TStateManager() : TPrefsManager(skState, GetStateClasses()) {}
