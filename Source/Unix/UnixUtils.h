// A few functions of the Windows programming interface that shared code
// still calls, and one line of a call-stack back-trace for crash reports and
// the exception handling of the application. Qt-free.
#pragma once

#include <cstdint>
#include <string>

// The system beep through VtBeep (the GUI installs the real one); Kind is
// ignored. Always true.
bool MessageBeep(unsigned Kind);
// The platform's beep (VtBeep).
void MacBeep();

constexpr std::uint16_t MakeWord(std::uint8_t Low, std::uint8_t High)
{
  return static_cast<std::uint16_t>(Low | (High << 8));
}
constexpr std::uint32_t MakeLong(std::uint16_t Low, std::uint16_t High)
{
  return Low | (static_cast<std::uint32_t>(High) << 16);
}
constexpr std::uint16_t HiWord(std::uint32_t Value) { return static_cast<std::uint16_t>(Value >> 16); }
// The calling thread's last operating-system error number (errno).
int GetLastError();

// The longest line BacktraceStr answers.
inline constexpr std::size_t BacktraceStrMax = 255;
// One back-trace line for the code address Address, at most BacktraceStrMax
// characters:
//   "  $<address>   <image> ($<load address>)   <function> + <offset>"
// The image is the file name (without folder) of the executable or library
// holding Address, the function its demangled name (the executable's own
// functions need the executable linked with exported symbols). Parts the
// dynamic loader cannot describe are left out; any address is accepted, from
// any thread.
std::string BacktraceStr(const void* Address);
