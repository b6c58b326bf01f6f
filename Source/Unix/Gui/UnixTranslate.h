// Translation of the program from one gettext catalogue. The catalogue of a
// language is "locale/<language>/LC_MESSAGES/duvessa.mo" in the resources
// folder (VtBundleFilePath); the languages are the user's interface languages
// in the order Qt gives them (LANGUAGE, then LC_MESSAGES). English is built
// in, so the search ends at the first English entry, and no catalogue is the
// normal case: the program then runs untranslated.
//
// An installed catalogue translates two kinds of text: resource strings
// (VtLoadResString, keyed by "unit.identifier" in lower case) and the texts of
// designs (TranslateDesign in LclFiler.h, keyed by the translation path in
// lower case). A missing, unreadable or damaged catalogue leaves both alone.
#pragma once

#include "LclFiler.h"
#include "UnixMoFile.h"

#include <QStringList>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The form translator on a catalogue: a text with a non-empty translation for
// its lower-case path becomes that translation.
class TMOTranslator final : public TAbstractTranslator {
public:
  // The catalogue must outlive the translator.
  explicit TMOTranslator(const TMOFile& Catalogue) : FCatalogue(Catalogue) {}
  void TranslateStringProperty(TPersistent& Instance, const std::string& Path, std::string& Content) override;

private:
  const TMOFile& FCatalogue;
};

// The resource-string translation: Name's (lower-cased) translation in
// Catalogue, else Value.
std::string Translate(std::string_view Name, std::string_view Value, const TMOFile& Catalogue);

// The folder names of the catalogues to look for, best first, from interface
// languages as Qt names them ("de-CH" gives "de_CH", then "de"); the list
// stops before the first English language.
std::vector<std::string> TranslationLanguages(const QStringList& UiLanguages);
// The first existing "<LocaleDir>/<language>/LC_MESSAGES/duvessa.mo" of
// Languages; empty when there is none.
std::string FindTranslationFileIn(const std::string& LocaleDir, const std::vector<std::string>& Languages);
// The catalogue in the resources folder for the user's languages
// (QLocale::uiLanguages()); false when none is installed.
bool FindTranslationFile(std::string& FileName);

// Opens FileName and installs its catalogue for resource strings and
// designs, replacing one installed before; false (and the program untranslated)
// when it cannot be read. Main thread, before the forms are made.
bool LoadTranslationFile(const std::string& FileName);
// Removes the installed catalogue (texts made afterwards are untranslated).
void UnloadTranslation();
// The file name of the installed catalogue; empty when none.
const std::string& TranslationFileName();

// The start-up: installs the user's catalogue when there is one. Any failure
// is swallowed and leaves the program untranslated.
void UnixTranslateInitialize();
