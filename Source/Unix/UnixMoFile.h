// A compiled gettext catalogue (".mo" file), read as untrusted input: the
// magic number in either byte order, the major revision, the counts, the
// offsets and the lengths of both string tables are checked against the size
// of the file before any string is taken; a file larger than MOFileMaxSize is
// refused. A catalogue that fails a check raises EMOFileError and translates
// nothing.
//
// Only entries with a non-empty key and a non-empty translation in UTF-8 count:
// the header entry (the empty key), entries left untranslated by the
// translator and translations that are not UTF-8 are dropped. For an entry
// with plural forms the key is the singular and the translation its first
// form.
#pragma once

#include "VtClasses.h"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

VT_DECLARE_EXCEPTION(EMOFileError, EVtException)

inline constexpr std::size_t MOFileMaxSize = 64u << 20;

class TMOFile {
public:
  // Reads the catalogue from the bytes of a file.
  explicit TMOFile(std::string Data);
  TMOFile(const TMOFile&) = delete;
  TMOFile& operator=(const TMOFile&) = delete;

  // Opens and reads FileName (EFOpenError when it cannot be opened,
  // EMOFileError when it is not a catalogue or too large).
  static std::unique_ptr<TMOFile> LoadFromFile(const std::string& FileName);

  // The translation of Key; empty when the catalogue has none.
  std::string_view Translate(std::string_view Key) const;
  std::size_t Count() const { return FEntries.size(); }

private:
  std::string FData;
  std::unordered_map<std::string_view, std::string_view> FEntries;  // into FData
};
