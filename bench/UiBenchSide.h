// The application of a side's process in the offscreen control benchmarks.
#pragma once

#include <memory>

class TLclQApplication;

// In a side's process (an argument "--side=..."): the application,
// offscreen, in the Fusion style, initialised. The driver gets none. The
// caller includes LclApplication.h to hold it.
std::unique_ptr<TLclQApplication> BenchGuiSideApp(int& argc, char** argv);
