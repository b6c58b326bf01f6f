// Format settings from a locale: ICU's date and time patterns translated into
// the run-time pattern letters, its month and day names, AM and PM texts,
// separators and currency symbol.
#pragma once

#include "VtFormat.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

// Fills the date, time, name, separator and currency fields of Settings from
// the ICU locale LocaleID ("de_DE"), or from the current locale when LocaleID is
// empty or not among ICU's available locales. Other fields keep their values.
// A separator that is not a single character the settings can hold is empty.
//
// The current locale follows the POSIX categories: dates, times, month and day
// names and the AM and PM texts come from LC_TIME, the separators from
// LC_NUMERIC, the currency text from LC_MONETARY (GetCategoryLocaleID); a
// category none of whose variables names a locale ICU has uses ICU's default.
void GetNSFormatSettings(TFormatSettings& Settings, const std::string& LocaleID);

// The name of ICU's current default locale ("en_US"), which follows the
// messages language.
std::string GetNSCurrentLocaleID();

// The ICU identifier of a POSIX locale name: the code set goes ("de_DE.UTF-8"
// gives "de_DE"), the modifiers "latin" and "cyrillic" become the script
// ("sr_RS@latin" gives "sr_Latn_RS"), other modifiers go, and "C" and "POSIX"
// give "en_US_POSIX". Empty for an empty name or one that is no locale name
// (a path, other characters than letters, digits, "_" and "-").
std::string PosixLocaleToID(std::string_view Name);
// The ICU identifier of the locale the POSIX category Category ("LC_TIME")
// follows: that of LC_ALL, else of the variable Category, else of LANG; an
// empty variable counts as unset. Empty when none of them is set.
std::string GetCategoryLocaleID(const char* Category);

// An ICU date pattern in run-time letters: "M" becomes "m", "d" and "y" stay,
// other characters stay when KeepAll, and otherwise ASCII letters and digits go.
// Month names become numeric without KeepAll; a lone "y" becomes "yyyy".
std::string UniToRTLDateFormat(const std::string& Pattern, bool KeepAll);
// An ICU time pattern in run-time letters: hours "h", minutes "n", seconds "s",
// fractions "z", the period "ampm"; zone letters are dropped.
std::string UniToRTLTimeFormat(const std::string& Pattern);

// The first character of Pattern (all of its UTF-8 bytes) that is neither an
// ASCII letter or digit nor an invisible format mark; a space when there is none.
std::string GetSepChar(const std::string& Pattern);
// The single-byte stand-in for a one-unit UTF-16 separator; 0 when there is none.
char GetLocaleChar(const std::u16string& Text);
// Names[I] becomes the UTF-8 text of Symbols[I] for each index both have.
void GetNames(std::span<std::string> Names, const std::vector<std::u16string>& Symbols);
