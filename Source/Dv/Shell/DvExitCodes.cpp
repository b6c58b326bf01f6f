/*
 * Holds the converter table and the termination veto; sending answers -1, and the other delivery
 * and termination functions do nothing or answer false.
 */
#include "DvExitCodes.h"

TDvExitCodeConvertFunc DvExitCodeConverter = nullptr;
std::function<bool()> DvCanTerminate;

std::unordered_map<std::uint64_t, TDvExitCodeConvertFunc>& DvExitCodeConverterTable()
{
  // Built on the first call and shared from then on; 16 is the starting bucket count, not a limit.
  static std::unordered_map<std::uint64_t, TDvExitCodeConvertFunc> table(16);
  return table;
}

int MacOSSendNSPortMessage(std::uint32_t LauncherId, std::uint32_t MsgId, std::uint32_t Value) { return -1; }
void MacOSSendExitCodeEvent(std::uint64_t LauncherId, std::int32_t Code) {}
void MacOSSendPidChangeEvent(std::uint64_t LauncherId, std::int32_t ProcessId) {}
void DvInstallExitCodeDelivery() {}
void DvTerminateIfDone() {}
bool DvTerminateRequested() { return false; }
