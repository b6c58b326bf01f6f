#include "VfsArchiveLibarchive.h"

#include "VtFormat.h"
#include "VtUtf8.h"

#include <archive.h>
#include <archive_entry.h>
#include <locale.h>

namespace {

locale_t VfsLaUtf8Locale()
{
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return utf8;
}

} // namespace

TVfsLaReader::TVfsLaReader(const std::string& AFileName, TVfsLaSetup ASetup, const std::string& AArchiveName,
                           const std::string& AKindName, const std::string& APassphrase)
    : FArchiveName(AArchiveName), FKindName(AKindName)
{
  if (const locale_t utf8 = VfsLaUtf8Locale()) FOldLocale = uselocale(utf8);
  FArchive = archive_read_new();
  if (!FArchive) {
    if (FOldLocale) uselocale(static_cast<locale_t>(FOldLocale));
    throw EOutOfMemory();
  }
  ASetup(FArchive);
  if (!APassphrase.empty()) archive_read_add_passphrase(FArchive, APassphrase.c_str());
  if (archive_read_open_filename(FArchive, AFileName.c_str(), 1 << 16) != ARCHIVE_OK) {
    const std::string text = ErrorText();
    archive_read_free(FArchive);
    if (FOldLocale) uselocale(static_cast<locale_t>(FOldLocale));
    throw EDvInvalidArchive(Format(VtLoadResString(SVfsArcNotValid), {FArchiveName, FKindName, text}));
  }
}

TVfsLaReader::~TVfsLaReader()
{
  archive_read_free(FArchive);
  if (FOldLocale) uselocale(static_cast<locale_t>(FOldLocale));
}

std::string TVfsLaReader::ErrorText()
{
  const char* text = archive_error_string(FArchive);
  return VtUtf8Escaped(text && *text ? text : "unknown error");
}

void TVfsLaReader::Invalid()
{
  throw EDvInvalidArchive(Format(VtLoadResString(SVfsArcNotValid), {FArchiveName, FKindName, ErrorText()}));
}

archive_entry* TVfsLaReader::Next()
{
  archive_entry* entry = nullptr;
  const int r = archive_read_next_header(FArchive, &entry);
  if (r == ARCHIVE_EOF) return nullptr;
  if (r < ARCHIVE_WARN) Invalid();
  return entry;
}

std::int64_t TVfsLaReader::Read(void* ABuffer, std::size_t ACount, const std::string& AItemName)
{
  const la_ssize_t n = archive_read_data(FArchive, ABuffer, ACount);
  if (n < 0)
    throw EDvArchiveError(
        Format(VtLoadResString(SVfsArcReadFailed), {VtUtf8Escaped(AItemName), FArchiveName, ErrorText()}));
  return n;
}

std::int64_t TVfsLaReader::StoredBytes()
{
  return archive_filter_bytes(FArchive, -1);
}

std::string VfsLaPathName(archive_entry* AEntry)
{
  const char* name = archive_entry_pathname_utf8(AEntry);
  if (!name) name = archive_entry_pathname(AEntry);
  return name ? name : "";
}

std::string VfsLaSymlink(archive_entry* AEntry)
{
  const char* name = archive_entry_symlink_utf8(AEntry);
  if (!name) name = archive_entry_symlink(AEntry);
  return name ? name : "";
}

std::string VfsLaHardlink(archive_entry* AEntry)
{
  const char* name = archive_entry_hardlink_utf8(AEntry);
  if (!name) name = archive_entry_hardlink(AEntry);
  return name ? name : "";
}
