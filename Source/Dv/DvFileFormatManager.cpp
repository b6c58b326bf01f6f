#include "DvFileFormatManager.h"

#include "VtStringLists.h"

#include <utility>

namespace {

[[noreturn]] void FormatStoreNotYet() { throw EVtException("not implemented yet"); }

std::unique_ptr<TFileFormatManager>& FormatStoreInstance()
{
  static std::unique_ptr<TFileFormatManager> instance;
  return instance;
}

}  // namespace

TFileFormatManager::TFileFormatManager()
    : TDvSettingsManager(skFileFormats), FResIndex(std::make_unique<TVtStringList>()),
      FResTree(std::make_unique<TVtSettingsTree>(RootId()))
{
}

TFileFormatManager::~TFileFormatManager() = default;

int TFileFormatManager::GetCount() const { FormatStoreNotYet(); }
TVtXMLElement* TFileFormatManager::GetItems(int) const { FormatStoreNotYet(); }
std::string TFileFormatManager::GetCode(int) const { FormatStoreNotYet(); }
std::string TFileFormatManager::GetFormatClassNames(int) const { FormatStoreNotYet(); }
std::string TFileFormatManager::GetNames(int) const { FormatStoreNotYet(); }
const TFileFormatClassRec* TFileFormatManager::GetFormatClass(int) const { FormatStoreNotYet(); }
std::string TFileFormatManager::GetCaption(int) const { FormatStoreNotYet(); }
std::string TFileFormatManager::GetMask(int) const { FormatStoreNotYet(); }
void TFileFormatManager::SetMask(int, const std::string&) { FormatStoreNotYet(); }
bool TFileFormatManager::GetEnabled(int) const { FormatStoreNotYet(); }
void TFileFormatManager::SetEnabled(int, bool) { FormatStoreNotYet(); }
bool TFileFormatManager::GetUndetectable(int) const { FormatStoreNotYet(); }
TVtXMLElement* TFileFormatManager::ResNodeOf(std::string_view, std::string_view) const { FormatStoreNotYet(); }
TVtXMLElement* TFileFormatManager::ResNodeOf(int) const { FormatStoreNotYet(); }
TVtXMLElement* TFileFormatManager::NodeOf(std::string_view, std::string_view, bool) { FormatStoreNotYet(); }
int TFileFormatManager::IndexOf(std::string_view, std::string_view, bool) { FormatStoreNotYet(); }
int TFileFormatManager::IndexOf(const TVtXMLElement*) const { FormatStoreNotYet(); }
bool TFileFormatManager::DefaultFind(std::string_view, int&) const { FormatStoreNotYet(); }
TVtXMLElement* TFileFormatManager::DefaultNode(std::string_view, bool) { FormatStoreNotYet(); }
void TFileFormatManager::ClearDefault(std::string_view) { FormatStoreNotYet(); }
bool TFileFormatManager::DeletedFind(std::string_view, std::string_view, int&) const { FormatStoreNotYet(); }
void TFileFormatManager::DeletedAdd(std::string_view, std::string_view) { FormatStoreNotYet(); }
bool TFileFormatManager::GetDeleted(const TVtXMLElement*) { FormatStoreNotYet(); }
std::string TFileFormatManager::NameUnique(std::string_view, const std::string&) const { FormatStoreNotYet(); }
void TFileFormatManager::Delete(int) { FormatStoreNotYet(); }
void TFileFormatManager::Move(int, int) { FormatStoreNotYet(); }
bool TFileFormatManager::Rename(int, const std::string&) { FormatStoreNotYet(); }
void TFileFormatManager::InstanceAdd(TFileFormat*) { FormatStoreNotYet(); }
void TFileFormatManager::InstanceRemove(TFileFormat*) { FormatStoreNotYet(); }
void TFileFormatManager::SetNeedsReopen(std::string_view, std::string_view) { FormatStoreNotYet(); }
void TFileFormatManager::SetNeedsDeleted(std::string_view, std::string_view) { FormatStoreNotYet(); }
void TFileFormatManager::SetDefaultNeedsReopen(std::string_view) { FormatStoreNotYet(); }
TDefinedElementList TFileFormatManager::GetDefinedElements() const { FormatStoreNotYet(); }
bool TFileFormatManager::SortChildBigger(const TVtXMLNode*, const TVtXMLNode*, void*) { FormatStoreNotYet(); }
void TFileFormatManager::LoadRes() { FormatStoreNotYet(); }
void TFileFormatManager::Validate() { FormatStoreNotYet(); }
std::unique_ptr<TVtSettingsTree> TFileFormatManager::SetTree(std::unique_ptr<TVtSettingsTree> Value)
{
  return TDvSettingsManager::SetTree(std::move(Value));
}
void TFileFormatManager::LoadDefault() { FormatStoreNotYet(); }
void TFileFormatManager::LoadDummy() { FormatStoreNotYet(); }
void TFileFormatManager::LoadExport(TDvSettingsManager&) { FormatStoreNotYet(); }
void TFileFormatManager::LoadImport(const TDv3SettingsTree&) { FormatStoreNotYet(); }

TFileFormatManager& FileFormatManager()
{
  auto& instance = FormatStoreInstance();
  if (!instance) instance = std::make_unique<TFileFormatManager>();
  return *instance;
}

std::unique_ptr<TFileFormatManager> SetFileFormatManager(std::unique_ptr<TFileFormatManager> Value)
{
  return std::exchange(FormatStoreInstance(), std::move(Value));
}
