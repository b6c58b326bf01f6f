/*
 * Answers a few Windows-style calls with their Unix counterparts and builds one back-trace line
 * for a code address. BacktraceStr assembles the line from back to front: the function, then the
 * image before it, then the address. The system's symbolisation is asked first, and the dynamic
 * loader's symbol is used when that gives none. The text is cut after each step, so an over-long
 * line loses its tail while the address at the front stays.
 */
#include "UnixUtils.h"

#include "VtBeep.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string_view>

bool MessageBeep(unsigned)
{
  MacBeep();
  return true;
}

void MacBeep() { VtBeep(); }

int GetLastError() { return errno; }

namespace {

// Frees blocks that come from malloc: the demangled name and the array of backtrace_symbols, whose
// strings lie in the same block and must not be freed singly.
struct TFreeDeleter {
  void operator()(void* P) const { std::free(P); }
};

void Cut(std::string& S)
{
  if (S.size() > BacktraceStrMax) S.resize(BacktraceStrMax);
}

std::string Hex(const void* P)
{
  // Room for "$", two digits for each byte and the terminator: 18 characters with 64-bit pointers.
  char text[2 + 2 * sizeof(std::uintptr_t) + 1];
  std::snprintf(text, sizeof text, "$%0*" PRIXPTR, static_cast<int>(2 * sizeof(std::uintptr_t)),
                reinterpret_cast<std::uintptr_t>(P));
  return text;
}

// Name demangled when it is a C++ name, else as it is.
std::string Demangled(const std::string& Name)
{
  int status = 0;
  const std::unique_ptr<char, TFreeDeleter> plain(abi::__cxa_demangle(Name.c_str(), nullptr, nullptr, &status));
  return status == 0 && plain ? std::string(plain.get()) : Name;
}

// "  <function> + <offset>" from the system's symbolisation of Address
// ("image(symbol+0xoffset) [0xaddress]"); empty when it names no symbol.
std::string SystemSymbol(const void* Address)
{
  void* addresses[1] = {const_cast<void*>(Address)};
  const std::unique_ptr<char*, TFreeDeleter> lines(backtrace_symbols(addresses, 1));
  if (!lines || !lines.get()[0]) return {};
  std::string_view line = lines.get()[0];
  const std::size_t bracket = line.rfind(" [");
  if (bracket == std::string_view::npos) return {};
  line = line.substr(0, bracket);
  const std::size_t open = line.rfind('(');
  if (!line.ends_with(')') || open == std::string_view::npos) return {};
  // For "app(main+0x1a) [0x4011]" this is "main+0x1a", which ends up as "  main + 26".
  const std::string_view inside = line.substr(open + 1, line.size() - open - 2);
  const std::size_t plus = inside.rfind('+');
  // Text such as "+0x1234" has an offset but no symbol, so the caller's fallback gets its turn.
  if (plus == std::string_view::npos || plus == 0) return {};
  const std::string offset(inside.substr(plus + 1));
  return "  " + Demangled(std::string(inside.substr(0, plus))) + " + " +
         std::to_string(std::strtoull(offset.c_str(), nullptr, 16));
}

// The first back-trace loads the system's unwinder; that happens once, here,
// rather than in whichever threads report exceptions at the same moment.
void PrepareOnce()
{
  static std::once_flag once;
  std::call_once(once, [] {
    void* frame[1];
    backtrace(frame, 1);
  });
}

}  // namespace

std::string BacktraceStr(const void* Address)
{
  PrepareOnce();
  std::string text = SystemSymbol(Address);
  Cut(text);
  Dl_info info{};
  if (Address && dladdr(Address, &info) != 0) {
    if (text.empty() && info.dli_sname) {
      const auto distance = reinterpret_cast<std::uintptr_t>(Address) - reinterpret_cast<std::uintptr_t>(info.dli_saddr);
      text = "   " + Demangled(info.dli_sname) + " + " + std::to_string(distance);
      Cut(text);
    }
    std::string_view image = info.dli_fname ? info.dli_fname : "";
    if (const std::size_t slash = image.rfind('/'); slash != std::string_view::npos) image.remove_prefix(slash + 1);
    text = std::string(image) + " (" + Hex(info.dli_fbase) + ") " + text;
    Cut(text);
  }
  text = "  " + Hex(Address) + "   " + text;
  Cut(text);
  return text;
}
