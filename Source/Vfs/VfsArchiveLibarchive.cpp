/*
 * Wraps one forward pass over an archive in libarchive calls: construction opens the handle, Next
 * steps from header to header and Read drains the current item's data. The functions at the end
 * copy names out of the entry Next returned, so they belong before the following Next. The
 * thread's locale is switched while a reader lives and put back when it goes.
 */
#include "VfsArchiveLibarchive.h"

#include "VtFormat.h"
#include "VtLibarchiveApi.h"
#include "VtUtf8.h"

#include <locale.h>

namespace {

locale_t VfsLaUtf8Locale()
{
  // Made once and kept for the process; where the system lacks this locale the result is null and
  // the thread's own stays in use.
  static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return utf8;
}

} // namespace

TVfsLaReader::TVfsLaReader(const std::string& AFileName, TVfsLaSetup ASetup, const std::string& AArchiveName,
                           const std::string& AKindName, const std::string& APassphrase)
    : FArchiveName(AArchiveName), FKindName(AKindName)
{
  if (const locale_t utf8 = VfsLaUtf8Locale()) FOldLocale = uselocale(utf8);
  FArchive = VtLibarchive().read_new();
  if (!FArchive) {
    if (FOldLocale) uselocale(static_cast<locale_t>(FOldLocale));
    throw EOutOfMemory();
  }
  ASetup(FArchive);
  if (!APassphrase.empty()) VtLibarchive().read_add_passphrase(FArchive, APassphrase.c_str());
  if (VtLibarchive().read_open_filename(FArchive, AFileName.c_str(), 1 << 16) != ARCHIVE_OK) {
    // Copied out before read_free destroys the text. A throwing constructor runs no destructor, so
    // handle and locale are released here.
    const std::string text = ErrorText();
    VtLibarchive().read_free(FArchive);
    if (FOldLocale) uselocale(static_cast<locale_t>(FOldLocale));
    throw EDvInvalidArchive(Format(VtLoadResString(SVfsArcNotValid), {FArchiveName, FKindName, text}));
  }
}

TVfsLaReader::~TVfsLaReader()
{
  VtLibarchive().read_free(FArchive);
  if (FOldLocale) uselocale(static_cast<locale_t>(FOldLocale));
}

std::string TVfsLaReader::ErrorText()
{
  const char* text = VtLibarchive().error_string(FArchive);
  return VtUtf8Escaped(text && *text ? text : "unknown error");
}

void TVfsLaReader::Invalid()
{
  throw EDvInvalidArchive(Format(VtLoadResString(SVfsArcNotValid), {FArchiveName, FKindName, ErrorText()}));
}

archive_entry* TVfsLaReader::Next()
{
  archive_entry* entry = nullptr;
  const int r = VtLibarchive().read_next_header(FArchive, &entry);
  if (r == ARCHIVE_EOF) return nullptr;
  // A warning or a retry still passes on; only results below ARCHIVE_WARN raise.
  if (r < ARCHIVE_WARN) Invalid();
  return entry;
}

std::int64_t TVfsLaReader::Read(void* ABuffer, std::size_t ACount, const std::string& AItemName)
{
  const la_ssize_t n = VtLibarchive().read_data(FArchive, ABuffer, ACount);
  if (n < 0)
    throw EDvArchiveError(
        Format(VtLoadResString(SVfsArcReadFailed), {VtUtf8Escaped(AItemName), FArchiveName, ErrorText()}));
  return n;
}

std::int64_t TVfsLaReader::StoredBytes()
{
  // Index -1 selects the filter next to the file, so these are compressed bytes.
  return VtLibarchive().filter_bytes(FArchive, -1);
}

std::string VfsLaPathName(archive_entry* AEntry)
{
  const char* name = VtLibarchive().entry_pathname_utf8(AEntry);
  // The raw stored bytes stand in when the name has no UTF-8 form.
  if (!name) name = VtLibarchive().entry_pathname(AEntry);
  return name ? name : "";
}

std::string VfsLaSymlink(archive_entry* AEntry)
{
  const char* name = VtLibarchive().entry_symlink_utf8(AEntry);
  if (!name) name = VtLibarchive().entry_symlink(AEntry);
  return name ? name : "";
}

std::string VfsLaHardlink(archive_entry* AEntry)
{
  const char* name = VtLibarchive().entry_hardlink_utf8(AEntry);
  if (!name) name = VtLibarchive().entry_hardlink(AEntry);
  return name ? name : "";
}
