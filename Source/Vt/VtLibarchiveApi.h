#pragma once
// libarchive, opened at the first archive read or written (VtDynLoad): a
// program run that never touches an archive does not load it, nor the
// compression and XML libraries under it.

#include <archive.h>
#include <archive_entry.h>

// The functions called, without their "archive_" prefix.
#define VT_LIBARCHIVE_FUNCTIONS(X) \
  X(entry_acl_clear) X(entry_clear) X(entry_clone) X(entry_copy_pathname) X(entry_filetype) X(entry_free) \
  X(entry_gid) X(entry_gname) X(entry_gname_utf8) X(entry_hardlink) X(entry_hardlink_utf8) \
  X(entry_is_encrypted) X(entry_mode) X(entry_mtime) X(entry_mtime_is_set) X(entry_new) X(entry_pathname) \
  X(entry_pathname_utf8) X(entry_perm) X(entry_set_filetype) X(entry_set_gid) X(entry_set_gname_utf8) \
  X(entry_set_hardlink) X(entry_set_hardlink_utf8) X(entry_set_is_data_encrypted) X(entry_set_mode) \
  X(entry_set_mtime) X(entry_set_pathname_utf8) X(entry_set_perm) X(entry_set_size) X(entry_set_symlink) \
  X(entry_set_symlink_utf8) X(entry_set_uid) X(entry_set_uname_utf8) X(entry_size) X(entry_size_is_set) \
  X(entry_symlink) X(entry_symlink_utf8) X(entry_uid) X(entry_uname) X(entry_uname_utf8) X(entry_xattr_clear) \
  X(error_string) X(filter_bytes) X(filter_count) X(format) X(read_add_passphrase) X(read_data) \
  X(read_data_block) X(read_data_skip) X(read_free) X(read_new) X(read_next_header) X(read_open1) \
  X(read_open_filename) X(read_open_filenames) X(read_set_callback_data) X(read_set_read_callback) \
  X(read_set_seek_callback) X(read_set_skip_callback) X(read_support_filter_bzip2) \
  X(read_support_filter_compress) X(read_support_filter_gzip) X(read_support_filter_lzma) \
  X(read_support_filter_rpm) X(read_support_filter_xz) X(read_support_filter_zstd) X(read_support_format_7zip) \
  X(read_support_format_ar) X(read_support_format_cab) X(read_support_format_cpio) \
  X(read_support_format_iso9660) X(read_support_format_lha) X(read_support_format_rar) \
  X(read_support_format_rar5) X(read_support_format_raw) X(read_support_format_tar) X(read_support_format_xar) \
  X(read_support_format_zip_seekable) X(set_error) X(write_add_filter_bzip2) X(write_add_filter_gzip) \
  X(write_add_filter_xz) X(write_add_filter_zstd) X(write_close) X(write_data) X(write_data_block) \
  X(write_disk_new) X(write_disk_set_options) X(write_finish_entry) X(write_free) X(write_header) X(write_new) \
  X(write_open_fd) X(write_set_bytes_in_last_block) X(write_set_bytes_per_block) X(write_set_format_7zip) \
  X(write_set_format_option) X(write_set_format_pax_restricted) X(write_set_format_raw) X(write_set_format_zip) \
  X(write_set_options) X(write_set_passphrase)

// libarchive.so.13's functions, each member named as its function without
// the prefix: VtLibarchive().read_new() calls archive_read_new().
struct TVtLibarchiveApi {
#define VT_LIBARCHIVE_MEMBER(Name) decltype(&::archive_##Name) Name;
  VT_LIBARCHIVE_FUNCTIONS(VT_LIBARCHIVE_MEMBER)
#undef VT_LIBARCHIVE_MEMBER
};

// The table, loaded at the first call; raises EOSError naming the library
// when it cannot be loaded or lacks a function. Thread-safe.
const TVtLibarchiveApi& VtLibarchive();
