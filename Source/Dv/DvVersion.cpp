#include "DvVersion.h"

#include "VtException.h"

TVtNotifyEventList& DvAppActivated()
{
  static TVtNotifyEventList list;
  return list;
}

const TDvVersion& DvGetVersion()
{
  static const TDvVersion version;
  return version;
}

std::string DvVersionLongStr() { return {}; }
std::string DvVersionStr() { return {}; }
std::string DvSettingsDir() { return {}; }
std::string DvSettingsPath() { return DvSettingsDir() + "/"; }
std::string DvSettingsDirEx(int Major) { return {}; }
void DvSetSettingsDir(const std::string& Dir) {}
void DvReportSettingsProblem(const std::string& Text) {}
void DvSetSettingsProblemReporter(std::function<void(const std::string& Text)> Reporter) {}

int TDv3SettingsTree::MajorVersion() const { return AttrInt("Version") + 3; }
std::unique_ptr<TVtXMLNode> TDv3SettingsTree::NewInstance() const { return std::make_unique<TDv3SettingsTree>(); }

void DvUpgradeTree(TDv3SettingsTree& Tree, TDvSettingsKind Kind) {}

TDvSettingsManager::TDvSettingsManager(TDvSettingsKind AKind)
    : FKind(AKind), FTree(std::make_unique<TVtSettingsTree>(RootId()))
{
}

TDvSettingsManager::~TDvSettingsManager() = default;

std::string TDvSettingsManager::FilenameOf(const std::string& Folder) const
{
  return VtIncludeTrailingPathDelimiter(Folder) + RootId() + ".xml";
}

TVtTime TDvSettingsManager::FileTime() const { return 0; }
std::string TDvSettingsManager::LoadGlobal() { return {}; }
void TDvSettingsManager::Validate() {}
void TDvSettingsManager::ValidateVersion() {}
std::unique_ptr<TVtSettingsTree> TDvSettingsManager::SetTree(std::unique_ptr<TVtSettingsTree> Value)
{
  std::swap(Value, FTree);
  return Value;
}
void TDvSettingsManager::LoadDefault() {}
void TDvSettingsManager::LoadDummy() {}
void TDvSettingsManager::LoadExport(TDvSettingsManager& Source) {}
void TDvSettingsManager::LoadImport(const TDv3SettingsTree& Source) {}
void TDvSettingsManager::Changed() {}
void TDvSettingsManager::Save() {}
void TDvSettingsManager::SaveToDir(const std::string& Folder, bool& Failed) {}
void TDvSettingsManager::AppActivate(void* Sender) {}
bool TDvSettingsManager::FindElementEx(const TVtXMLNode& Node, const std::string& ID, const std::string& Value,
                                       int& Index, int Lo, int Hi, const TDvSettingsCompareEvent& Compare)
{
  return false;
}
TDvSettingsManager::TFileStamp TDvSettingsManager::StampOf(const std::string& FileName) { return {}; }
std::string TDvSettingsManager::LoadFile(const std::string& FileName) { return {}; }
bool TDvSettingsManager::LoadBackup(const std::string& FileName) { return false; }
