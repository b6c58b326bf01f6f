/*
 * Turns the user's interface languages into candidate folder names, takes the first catalogue
 * found for them and hooks it up for resource strings and designs. UnixTranslateInitialize drives
 * this through FindTranslationFile and LoadTranslationFile. The installed catalogue, its
 * translator and its file name sit in one static state. Loading first unloads, and unloading
 * detaches both hooks before it frees what they use.
 */
#include "UnixTranslate.h"

#include "VtStrProcs.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"

#include <QLocale>

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

namespace {

// The unit's state: the resource-string translator shares the catalogue, so
// a string being loaded on another thread keeps it while it is replaced.
struct TTranslationState {
  std::string FileName;
  std::shared_ptr<const TMOFile> Catalogue;
  // Declared after Catalogue, so it is destroyed before the object it refers to.
  std::unique_ptr<TMOTranslator> Translator;
};

TTranslationState& State()
{
  static TTranslationState state;
  return state;
}

std::string LowerKey(std::string_view S)
{
  std::string result(S);
  for (char& c : result) c = VtAsciiLower(c);
  return result;
}

bool IsFile(const std::string& Path)
{
  struct stat st{};
  return ::stat(Path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// A folder name, never a way out of the locale folder.
bool IsLanguageName(const std::string& Language)
{
  // An empty name would give a path starting with a slash; the dot test refuses ".." as well as
  // hidden folders.
  return !Language.empty() && Language.find('/') == std::string::npos && !Language.starts_with('.');
}

std::string CatalogueName(const std::string& Language)
{
  return Language + "/LC_MESSAGES/duvessa.mo";
}

}  // namespace

void TMOTranslator::TranslateStringProperty(TPersistent& /*Instance*/, const std::string& Path, std::string& Content)
{
  const std::string_view text = FCatalogue.Translate(LowerKey(Path));
  if (!text.empty()) Content.assign(text);
}

std::string Translate(std::string_view Name, std::string_view Value, const TMOFile& Catalogue)
{
  const std::string_view text = Catalogue.Translate(LowerKey(Name));
  return std::string(text.empty() ? Value : text);
}

std::vector<std::string> TranslationLanguages(const QStringList& UiLanguages)
{
  std::vector<std::string> result;
  for (const QString& language : UiLanguages) {
    std::string name = QString(language).replace(u'-', u'_').toStdString();
    // Ends the whole search, not just this entry: "pt-BR", "en-US", "fr" gives pt_BR and pt, and
    // French is not tried.
    if (name.empty() || name == "C" || name == "en" || name.starts_with("en_")) break;
    // "zh_Hant_TW", then "zh_Hant", then "zh".
    while (!name.empty()) {
      // Shared parents are listed once, at their earliest place: "pt-BR", "pt-PT" gives pt_BR, pt,
      // pt_PT.
      if (std::find(result.begin(), result.end(), name) == result.end()) result.push_back(name);
      const std::size_t cut = name.rfind('_');
      if (cut == std::string::npos) break;
      name.resize(cut);
    }
  }
  return result;
}

std::string FindTranslationFileIn(const std::string& LocaleDir, const std::vector<std::string>& Languages)
{
  for (const std::string& language : Languages) {
    if (!IsLanguageName(language)) continue;
    std::string path = LocaleDir + "/" + CatalogueName(language);
    if (IsFile(path)) return path;
  }
  return {};
}

bool FindTranslationFile(std::string& FileName)
{
  FileName.clear();
  for (const std::string& language : TranslationLanguages(QLocale::system().uiLanguages())) {
    // A refused name leaves FileName empty, since any earlier hit has already returned.
    if (IsLanguageName(language)) FileName = VtBundleFilePath("locale/" + CatalogueName(language));
    if (!FileName.empty()) return true;
  }
  return false;
}

bool LoadTranslationFile(const std::string& FileName)
{
  // Done before the read, so a failed load also drops the catalogue installed before.
  UnloadTranslation();
  std::shared_ptr<const TMOFile> catalogue;
  try {
    catalogue = TMOFile::LoadFromFile(FileName);
  } catch (const Exception&) {
    return false;  // a bad catalogue leaves the program untranslated
  }
  TTranslationState& state = State();
  state.FileName = FileName;
  state.Catalogue = catalogue;
  // The translator keeps only a reference; the shared pointer in the state keeps the catalogue
  // alive for it.
  state.Translator = std::make_unique<TMOTranslator>(*catalogue);
  // The lambda owns a share of its own, so its lookups do not depend on the state. An empty
  // translation returns false with Text untouched.
  VtSetResStringTranslator([catalogue](std::string_view Key, std::string& Text) {
    const std::string_view text = catalogue->Translate(Key);
    if (text.empty()) return false;
    Text.assign(text);
    return true;
  });
  SetLRSTranslator(state.Translator.get());
  return true;
}

void UnloadTranslation()
{
  TTranslationState& state = State();
  // Both hooks go first: the design translator was handed out as a raw pointer, which the reset
  // below would leave dangling.
  SetLRSTranslator(nullptr);
  VtSetResStringTranslator(nullptr);
  state.Translator.reset();
  state.Catalogue.reset();
  state.FileName.clear();
}

const std::string& TranslationFileName()
{
  return State().FileName;
}

void UnixTranslateInitialize()
{
  try {
    std::string fileName;
    // The result can be ignored, as a failed load has already left nothing installed.
    if (FindTranslationFile(fileName)) LoadTranslationFile(fileName);
  } catch (...) {
    // Untranslated, as without a catalogue.
  }
}
