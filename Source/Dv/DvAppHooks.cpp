/*
 * Routes an exit code through one replaceable, atomically held hook, whose default only fills the
 * process's own exit code.
 */
#include "DvAppHooks.h"

std::atomic<bool> DvSolo{false};

namespace {

std::atomic<std::int32_t> AppHooksProcessExitCode{0};

void AppHooksDefaultExitCode(std::uint64_t Receiver, std::int32_t Code)
{
  if (Receiver == DvProcessExitCodeReceiver) DvSetProcessExitCode(Code);
}

std::atomic<TDvExitCodeHook> AppHooksExitCodeHook{&AppHooksDefaultExitCode};

}  // namespace

void DvSetExitCodeHook(TDvExitCodeHook Hook)
{
  AppHooksExitCodeHook.store(Hook ? Hook : &AppHooksDefaultExitCode);
}

void DvSetExitCode(std::uint64_t& Receiver, std::int32_t Code)
{
  // The receiver is copied and cleared before the hook runs, so a nested call with the same
  // variable already finds 0.
  const std::uint64_t receiver = Receiver;
  Receiver = 0;
  if (receiver != 0) AppHooksExitCodeHook.load()(receiver, Code);
}

std::int32_t DvProcessExitCode() { return AppHooksProcessExitCode.load(); }

void DvSetProcessExitCode(std::int32_t Code) { AppHooksProcessExitCode.store(Code); }
