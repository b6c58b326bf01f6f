#include "VtCurlApi.h"
#include "VtDynLoad.h"
#include "VtLibarchiveApi.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <thread>
#include <vector>

// What a failed load or look-up raises: an EOSError whose message names the
// library (and the function).
TEST(VtDynLoad, MissingLibrariesAndFunctionsRaiseErrorsNamingThem)
{
  try {
    TVtDynLib lib("libdv-no-such-library.so.7");
    FAIL() << "a missing library was opened";
  } catch (const EOSError& E) {
    EXPECT_NE(E.Message().find("libdv-no-such-library.so.7"), std::string::npos) << E.Message();
  }
  const TVtDynLib zlib("libz.so.1");
  try {
    zlib.Symbol("dv_no_such_function");
    FAIL() << "a missing function was found";
  } catch (const EOSError& E) {
    EXPECT_NE(E.Message().find("libz.so.1"), std::string::npos) << E.Message();
    EXPECT_NE(E.Message().find("dv_no_such_function"), std::string::npos) << E.Message();
  }
}

// A resolved function is the library's own: it answers as the linked one.
TEST(VtDynLoad, ResolvedFunctionsAreTheLibrarysOwn)
{
  struct {
    decltype(&::zlibVersion) zlibVersion;
  } table{};
  const TVtDynLib lib("libz.so.1");
  VT_DYN_RESOLVE(lib, table, zlibVersion);
  ASSERT_NE(table.zlibVersion, nullptr);
  EXPECT_STREQ(table.zlibVersion(), zlibVersion());
  EXPECT_STREQ(lib.SoName(), "libz.so.1");
}

// Threads that use a table first at the same time all get the one table, filled.
TEST(VtDynLoad, FirstUseFromManyThreadsAtOnceFillsOneTable)
{
  constexpr int threads = 8;
  std::vector<const TVtCurlApi*> curl(threads);
  std::vector<const TVtSslApi*> ssl(threads);
  std::vector<const TVtLibarchiveApi*> archive(threads);
  std::vector<std::thread> running;
  for (int i = 0; i < threads; ++i)
    running.emplace_back([&, i] {
      curl[i] = &VtCurl();
      ssl[i] = &VtSsl();
      archive[i] = &VtLibarchive();
    });
  for (std::thread& t : running) t.join();
  for (int i = 0; i < threads; ++i) {
    EXPECT_EQ(curl[i], curl[0]);
    EXPECT_EQ(ssl[i], ssl[0]);
    EXPECT_EQ(archive[i], archive[0]);
  }
  ASSERT_NE(curl[0]->version_info, nullptr);
  EXPECT_NE(curl[0]->version_info(CURLVERSION_NOW)->version, nullptr);
  EXPECT_NE(ssl[0]->SSL_CTX_ctrl, nullptr);
  struct archive* reader = archive[0]->read_new();
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(archive[0]->read_free(reader), ARCHIVE_OK);
}
