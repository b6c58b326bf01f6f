// The form classes by name for the form previewer: a sorted, case-sensitive
// list, each entry a class name with its class's maker as the object. Forms
// are built in code and none registers here, so the list stays empty.
#pragma once

class TStringList;

// Made on first use and kept for the run. Main thread.
TStringList& GetDfmClasses();
