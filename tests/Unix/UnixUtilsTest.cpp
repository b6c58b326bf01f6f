/*
 * Tests small system helpers: word packing, the beep hook, the last error and, for the larger
 * part, the text that BacktraceStr makes of a code address. The sample functions return an address
 * inside themselves, and the expected line is built independently from /proc/self/exe and
 * /proc/self/maps. The samples differ in linkage and name length, which decides whether a function
 * name appears and whether it is cut.
 */
#include "UnixUtils.h"

#include "VtBeep.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <fstream>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace BacktraceSample {

// Storing to this global after the call gives the sample functions work to do once ReturnAddress
// is back. A call in tail position could become a jump, and the return address would then lie in
// the function further out.
volatile const void* Sink;

// Must not be inlined, or level 0 would mean the frame of the function it was merged into.
[[gnu::noinline]] const void* ReturnAddress() { return __builtin_return_address(0); }

// An address inside Caller: the return address of its call.
[[gnu::noinline]] const void* Caller(int)
{
  const void* address = ReturnAddress();
  Sink = address;
  return address;
}

struct TAVeryLongTypeNameThatMakesTheDemangledFunctionNameLongerThanABacktraceLineMayEverBecome {};
using TLong = TAVeryLongTypeNameThatMakesTheDemangledFunctionNameLongerThanABacktraceLineMayEverBecome;

// T is not used in the body; it is there to lengthen the demangled name, which spells out the
// template arguments.
template <typename T>
[[gnu::noinline]] const void* LongNamed()
{
  const void* address = ReturnAddress();
  Sink = address;
  return address;
}

}  // namespace BacktraceSample

namespace {

// A function of internal linkage: the dynamic loader knows its image but no
// name for it.
[[gnu::noinline]] const void* Unnamed()
{
  const void* address = BacktraceSample::ReturnAddress();
  BacktraceSample::Sink = address;
  return address;
}

// The dollar sign and 16 upper-case digits padded with zeros: 1 gives $0000000000000001. That is
// 17 characters and a NUL, well within the buffer.
std::string Hex(std::uintptr_t Value)
{
  char text[32];
  std::snprintf(text, sizeof text, "$%016" PRIXPTR, Value);
  return text;
}

// The start of the executable's first mapping (its load address), read from
// the kernel's list of mappings.
std::uintptr_t ExecutableBase()
{
  char exe[4096];
  // readlink adds no NUL, so the string is built from the returned length.
  const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0) return 0;
  const std::string path(exe, static_cast<std::size_t>(length));
  std::ifstream maps("/proc/self/maps");
  // A line begins "start-end" in hexadecimal, and stoull stops at the hyphen, leaving the start.
  // The mappings are listed by rising address, so the first line ending in the path is the lowest
  // one. Zero means that nothing was found.
  for (std::string line; std::getline(maps, line);)
    if (line.size() > path.size() && line.ends_with(" " + path)) return std::stoull(line, nullptr, 16);
  return 0;
}

std::string ExecutableName()
{
  char exe[4096];
  const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
  // A failed readlink returns -1, which is raised to 0 and gives an empty name.
  const std::string path(exe, static_cast<std::size_t>(std::max<ssize_t>(length, 0)));
  return path.substr(path.rfind('/') + 1);
}

}  // namespace

TEST(UnixUtilsWords, PackAndUnpack)
{
  // The low part comes first: 1 + 2 * 256 = 513, and 1 + 2 * 65536 = 131073. These checks run
  // while compiling.
  static_assert(MakeWord(1, 2) == 513);
  static_assert(MakeWord(0xFF, 0xFF) == 0xFFFF);
  static_assert(MakeLong(1, 2) == 131073);
  static_assert(MakeLong(0xFFFF, 0xFFFF) == 0xFFFFFFFFu);
  static_assert(HiWord(131073) == 2);
  static_assert(HiWord(0xFFFF) == 0);
  static_assert(HiWord(0xABCD1234u) == 0xABCD);
}

TEST(UnixUtilsShims, BeepGoesThroughTheInstalledHookAndErrorIsErrno)
{
  int beeps = 0;
  VtSetBeepHook([&beeps] { ++beeps; });
  EXPECT_TRUE(MessageBeep(0));
  MacBeep();
  // The hook refers to a local counter, so it has to be removed before the test returns.
  VtSetBeepHook({});
  EXPECT_EQ(beeps, 2);
  // Set right before the query, as library calls in between may change errno.
  errno = ENOENT;
  EXPECT_EQ(GetLastError(), ENOENT);
}

TEST(UnixUtilsBacktrace, NamesImageLoadAddressAndDemangledFunction)
{
  const void* address = BacktraceSample::Caller(1);
  const std::string line = BacktraceStr(address);
  const std::uintptr_t base = ExecutableBase();
  ASSERT_NE(base, 0u);
  // Hex starts with a dollar sign, which a regular expression takes as an end anchor, so a
  // backslash goes in front of it. The offset after the plus sign depends on the build and may be
  // any number.
  const std::regex layout("  " + std::string("\\") + Hex(reinterpret_cast<std::uintptr_t>(address)) + "   " +
                          ExecutableName() + " \\(\\" + Hex(base) + "\\)   BacktraceSample::Caller\\(int\\) \\+ [0-9]+");
  EXPECT_TRUE(std::regex_match(line, layout)) << line;
}

TEST(UnixUtilsBacktrace, AFunctionWithoutANameGivesItsImage)
{
  const void* address = Unnamed();
  EXPECT_EQ(BacktraceStr(address), "  " + Hex(reinterpret_cast<std::uintptr_t>(address)) + "   " + ExecutableName() +
                                       " (" + Hex(ExecutableBase()) + ") ");
}

TEST(UnixUtilsBacktrace, ALongNameIsCutAtTheLineLimit)
{
  // Three long type names in a tuple push the line past the limit. The cut takes the end, so the
  // beginning of the name must still be found.
  const std::string line = BacktraceStr(BacktraceSample::LongNamed<std::tuple<BacktraceSample::TLong, BacktraceSample::TLong,
                                                                            BacktraceSample::TLong>>());
  EXPECT_EQ(line.size(), BacktraceStrMax);
  EXPECT_NE(line.find(" BacktraceSample::LongNamed<std::tuple<BacktraceSample::TAVeryLong"), std::string::npos) << line;
}

// Addresses the dynamic loader cannot describe give the address alone.
TEST(UnixUtilsBacktrace, AnAddressOutsideEveryImageGivesTheAddressAlone)
{
  // The addresses of live objects are used here as mere numbers, to have values that lie in mapped
  // memory but in no loaded image.
  int onStack = 0;
  const auto onHeap = std::make_unique<int>(0);
  const struct {
    const char* Name;
    const void* Address;
  } cases[] = {
      {"nullptr", nullptr},
      {"one", reinterpret_cast<const void*>(1)},
      {"stack", &onStack},
      {"heap", onHeap.get()},
      {"highest", reinterpret_cast<const void*>(UINTPTR_MAX)},
  };
  for (const auto& c : cases)
    EXPECT_EQ(BacktraceStr(c.Address), "  " + Hex(reinterpret_cast<std::uintptr_t>(c.Address)) + "   ") << c.Name;
}

TEST(UnixUtilsBacktrace, ThreadsAskingAtOnceGetTheSameLine)
{
  const void* address = BacktraceSample::Caller(2);
  // Sized before the threads start: they hold references to the elements, which a growing vector
  // would move. One element per thread also means that no lock is needed.
  std::vector<std::string> lines(4);
  std::vector<std::thread> threads;
  for (std::string& line : lines) threads.emplace_back([&line, address] { line = BacktraceStr(address); });
  for (std::thread& thread : threads) thread.join();
  for (const std::string& line : lines) EXPECT_EQ(line, BacktraceStr(address));
}
