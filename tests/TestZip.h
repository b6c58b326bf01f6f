// Zip archives the tests write with libarchive itself, hostile ones too
// (names outside the folder, links, special files, long runs of zeros).
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

// A member of an archive the tests write with libarchive itself.
struct TZipMember {
  std::string Name;
  unsigned Type = AE_IFREG;
  std::string Data{};
  std::string LinkTarget{};  // a symbolic link's
  int Perm = 0644;
  std::int64_t Zeros = 0;    // this many zero bytes after Data, written in pieces
  std::string HardLinkTarget{};
};

inline void WriteZip(const std::string& Path, const std::vector<TZipMember>& Members)
{
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  ASSERT_EQ(archive_write_open_filename(a, Path.c_str()), ARCHIVE_OK);
  for (const TZipMember& m : Members) {
    archive_entry* e = archive_entry_new();
    archive_entry_copy_pathname(e, m.Name.c_str());
    archive_entry_set_filetype(e, m.Type);
    archive_entry_set_perm(e, m.Perm);
    if (!m.LinkTarget.empty()) archive_entry_copy_symlink(e, m.LinkTarget.c_str());
    if (!m.HardLinkTarget.empty()) archive_entry_copy_hardlink(e, m.HardLinkTarget.c_str());
    archive_entry_set_size(e, m.Type == AE_IFREG ? static_cast<std::int64_t>(m.Data.size()) + m.Zeros : 0);
    ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK) << archive_error_string(a);
    archive_write_data(a, m.Data.data(), m.Data.size());
    const std::string zeros(1 << 20, '\0');
    for (std::int64_t left = m.Zeros; left > 0; left -= static_cast<std::int64_t>(zeros.size()))
      archive_write_data(a, zeros.data(), static_cast<std::size_t>(std::min<std::int64_t>(left, zeros.size())));
    archive_entry_free(e);
  }
  ASSERT_EQ(archive_write_close(a), ARCHIVE_OK);
  archive_write_free(a);
}
