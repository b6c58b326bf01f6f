// Program-wide switches and hooks that the application's start-up sets: the
// solo mode and the way a comparison's exit code reaches the command-line
// launcher waiting for it. The sessions read them; the shell's start-up
// (DvInitialize, DvStartup.h) installs the launcher delivery of DvExitCodes.h
// with DvInstallExitCodeDelivery; tests install recorders of their own.
#pragma once

#include <atomic>
#include <cstdint>

// The program runs in solo mode: one comparison, nothing auto-saved.
extern std::atomic<bool> DvSolo;

// The receiver that stands for this process itself: its exit code is set.
inline constexpr std::uint64_t DvProcessExitCodeReceiver = 0xFFFFFFFF;

// Delivers Code to the launcher Receiver names (never 0).
using TDvExitCodeHook = void (*)(std::uint64_t Receiver, std::int32_t Code);
// Installs the delivery; nullptr restores the default, which sets the
// process's exit code for DvProcessExitCodeReceiver and drops the others.
void DvSetExitCodeHook(TDvExitCodeHook Hook);

// Sends Code to Receiver and clears it, so a result is reported once; a
// receiver of 0 (nobody waits) sends nothing.
void DvSetExitCode(std::uint64_t& Receiver, std::int32_t Code);

// The exit code the process is to end with (0 until one is set).
std::int32_t DvProcessExitCode();
void DvSetProcessExitCode(std::int32_t Code);
