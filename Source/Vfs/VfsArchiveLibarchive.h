// Reading archives through libarchive, shared by the archive kinds built on
// it. A reader enables only the formats and filters its kind names (never
// every format, and never mtree: some read files an archive names), reads
// names as UTF-8 whatever the process locale, and turns libarchive's failures
// into EDvArchiveError with libarchive's text.
#pragma once

#include "VfsMain.h"

#include <cstdint>
#include <string>

struct archive;
struct archive_entry;

class EDvArchiveError : public EResourceError {
public:
  using EResourceError::EResourceError;
  VT_EXCEPTION_BODY(EDvArchiveError)
};
// The file is not an archive of the kind, or is damaged.
class EDvInvalidArchive : public EDvArchiveError {
public:
  using EDvArchiveError::EDvArchiveError;
  VT_EXCEPTION_BODY(EDvInvalidArchive)
};
// An inner name names no item.
class EDvCantFindFile : public EDvArchiveError {
public:
  using EDvArchiveError::EDvArchiveError;
  VT_EXCEPTION_BODY(EDvCantFindFile)
};

inline constexpr TVtResourceString SVfsArcNotValid{"vfsarchive.snotvalid",
                                                   "%0:s does not appear to be a valid %1:s archive (%2:s)"};
inline constexpr TVtResourceString SVfsArcCantFind{"vfsarchive.scantfind", "Unable to find %s in archive"};
inline constexpr TVtResourceString SVfsArcReadFailed{"vfsarchive.sreadfailed", "Error reading %0:s from %1:s: %2:s"};

// Enables a kind's formats and filters on a new read handle.
using TVfsLaSetup = void (*)(archive* AArchive);

// One pass over an archive file; not shared between threads. The UTF-8
// character type is set on the creating thread for the reader's life.
class TVfsLaReader {
public:
  // AArchiveName and AKindName as messages show them. Raises
  // EDvInvalidArchive when the file cannot be opened as the kind.
  TVfsLaReader(const std::string& AFileName, TVfsLaSetup ASetup, const std::string& AArchiveName,
               const std::string& AKindName, const std::string& APassphrase = {});
  ~TVfsLaReader();
  TVfsLaReader(const TVfsLaReader&) = delete;
  TVfsLaReader& operator=(const TVfsLaReader&) = delete;

  // The next item's header; nullptr after the last one.
  archive_entry* Next();
  // Up to ACount bytes of the current item's data; 0 at its end. AItemName
  // names the item in the error.
  std::int64_t Read(void* ABuffer, std::size_t ACount, const std::string& AItemName);
  // Bytes read from the archive file so far.
  std::int64_t StoredBytes();
  archive* Handle() const { return FArchive; }
  // libarchive's text for the last failure.
  std::string ErrorText();

private:
  [[noreturn]] void Invalid();

  archive* FArchive = nullptr;
  void* FOldLocale = nullptr;
  std::string FArchiveName;
  std::string FKindName;
};

// An item's name as stored (UTF-8 where libarchive knows it); "" for none.
std::string VfsLaPathName(archive_entry* AEntry);
// An item's symbolic or hard link target as stored; "" for none.
std::string VfsLaSymlink(archive_entry* AEntry);
std::string VfsLaHardlink(archive_entry* AEntry);
