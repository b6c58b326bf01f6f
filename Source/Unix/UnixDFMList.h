// The form classes by name for the form previewer: a sorted, case-sensitive
// list, each entry a class name with its class's maker as the object. The
// windowed program's designed windows and frames register here
// (DvRegisterDfmClass).
#pragma once

class TStringList;

// Made on first use and kept for the run. Main thread.
TStringList& GetDfmClasses();
