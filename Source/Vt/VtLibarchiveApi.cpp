/*
 * Resolves the listed libarchive functions into one shared table.
 */
#include "VtLibarchiveApi.h"

#include "VtDynLoad.h"

const TVtLibarchiveApi& VtLibarchive()
{
  // If loading throws, the static stays uninitialized and the next call retries.
  static const TVtLibarchiveApi api = [] {
    TVtLibarchiveApi a;
    const TVtDynLib lib("libarchive.so.13");
#define VT_LIBARCHIVE_RESOLVE(Name) VT_DYN_RESOLVE_PREFIX(lib, a, "archive_", Name);
    VT_LIBARCHIVE_FUNCTIONS(VT_LIBARCHIVE_RESOLVE)
#undef VT_LIBARCHIVE_RESOLVE
    return a;
  }();
  return api;
}
