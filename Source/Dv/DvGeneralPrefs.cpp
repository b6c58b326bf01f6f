#include "DvGeneralPrefs.h"

#include "VtStrProcs.h"
#include "VtSysUtils.h"

#include <utility>

// ---------------------------------------------------------------------------
// Backups

std::string BackupNameOfEx(const std::string& FileName, TBackupKind Kind)
{
  const std::string folder = VtExtractFilePath(FileName);
  const std::string name = VtExtractFileName(FileName);
  // The dot's 1-based position in the name, 0 when there is none: a name
  // beginning with its only dot has no extension to keep apart.
  const std::size_t found = name.rfind('.');
  const std::size_t dot = found == std::string::npos ? 0 : found + 1;
  std::string result;
  switch (Kind) {
    case bkNameTildeExt:
      result = dot >= 2 ? name.substr(0, dot) + "~" + name.substr(dot) : name + ".~";
      break;
    case bkTildeNameExt:
      result = "~" + name;
      break;
    case bkNameExtTilde:
      result = name + "~";
      break;
    case bkNameBak:
      result = dot >= 2 ? name.substr(0, dot) + "bak" : name + ".bak";
      break;
    case bkNameExtBak:
      result = name + ".bak";
      break;
    case bkNameBakExt:
      result = dot >= 2 ? name.substr(0, dot) + "bak" + name.substr(dot - 1) : name + ".bak";
      break;
    case bkCopyToDir:
      result = name;
      break;
  }
  return folder + result;
}

std::string BackupPathInDir(const std::string& BackupDir, const std::string& FileName, const std::string& BaseDir)
{
  if (FileName.empty() || FileName[0] != '/') throw EArgumentException("Backup of a relative path: " + FileName);
  const std::string base = VtIncludeTrailingPathDelimiter(BaseDir);
  std::string_view rest(FileName);
  if (!BaseDir.empty() && rest.size() > base.size() && rest.starts_with(base)) rest.remove_prefix(base.size());
  while (rest.starts_with('/')) rest.remove_prefix(1);
  for (std::string_view path = rest; !path.empty();) {
    const std::size_t end = std::min(path.find('/'), path.size());
    const std::string_view element = path.substr(0, end);
    if (element == "." || element == "..") throw EArgumentException("Backup of a path with \".\" or \"..\": " + FileName);
    path.remove_prefix(std::min(end + 1, path.size()));
  }
  return VtIncludeTrailingPathDelimiter(BackupDir) + std::string(rest);
}

std::string VfsBackupPathOf(const std::string& FileName, const std::string& BaseDir)
{
  const std::string backupDir = VfsBackupDir();
  return backupDir.empty() ? GetBackupName(FileName) : BackupPathInDir(backupDir, FileName, BaseDir);
}

// ---------------------------------------------------------------------------
// Filter presets

namespace {

constexpr char PresetSeparator = '\x02';
constexpr std::string_view PresetsEmpty = "\x03";
constexpr std::string_view PresetsLineBreak = "\x04";

}  // namespace

std::string FilterPresetOf(std::string_view Name, std::string_view Mask)
{
  std::string result(Name);
  result += PresetSeparator;
  result += Mask;
  return result;
}

void FilterPresetToEx(std::string_view Preset, std::string& Name, std::string& Mask)
{
  const std::size_t separator = Preset.find(PresetSeparator);
  if (separator == std::string_view::npos) {
    Name.clear();
    Mask.assign(Preset);
  } else {
    Name.assign(Preset.substr(0, separator));
    Mask.assign(Preset.substr(separator + 1));
  }
}

std::string FilterPresetToName(std::string_view Preset)
{
  std::string name, mask;
  FilterPresetToEx(Preset, name, mask);
  return name;
}

std::string FilterPresetToMask(std::string_view Preset)
{
  std::string name, mask;
  FilterPresetToEx(Preset, name, mask);
  return mask;
}

std::string FilterPresetToLongName(std::string_view Preset)
{
  std::string name, mask;
  FilterPresetToEx(Preset, name, mask);
  return name.empty() ? mask : name + " (" + mask + ")";
}

const std::string& FilterPresetListDefault()
{
  static const std::string list = [] {
    const std::pair<const TVtResourceString*, std::string_view> presets[] = {
        {&SFilterPresetAll, "*.*"},
        {&SFilterPresetCpp, "*.cpp;*.hpp;*.c;*.h;*.cc"},
        {&SFilterPresetDelphi, "*.pas;*.inc;*.dfm;*.nfm;*.xfm;*.dpr;*.dpk"},
        {&SFilterPresetHtml, "*.htm;*.html;*.xml;*.jpg;*.gif;*.png"},
        {&SFilterPresetJava, "*.java;*.jj;*.jjt"},
    };
    std::string text;
    for (const auto& [name, mask] : presets) text += FilterPresetOf(VtLoadResString(*name), mask) + "\n";
    return text;
  }();
  return list;
}

std::string FilterPresetsToStored(const std::string& ListText)
{
  if (ListText.empty()) return std::string(PresetsEmpty);
  if (ListText == FilterPresetListDefault()) return {};
  return VtStringReplace(ListText, "\n", PresetsLineBreak, {rfReplaceAll});
}

std::string FilterPresetsFromStored(std::string_view Stored)
{
  if (Stored.empty()) return FilterPresetListDefault();
  if (Stored == PresetsEmpty) return {};
  std::string text;
  while (!Stored.empty()) {
    const std::size_t end = std::min(Stored.find(PresetsLineBreak), Stored.size());
    const std::string_view line = Stored.substr(0, end);
    if (!FilterPresetToMask(line).empty()) {
      text += line;
      text += '\n';
    }
    Stored.remove_prefix(std::min(end + 1, Stored.size()));
  }
  return text;
}
