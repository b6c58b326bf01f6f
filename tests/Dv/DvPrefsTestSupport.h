// The run-time values that loading the preferences sets, back to their
// defaults after a test that loaded the global preferences.
#pragma once

#include "DvRuntimeVars.h"
#include "VtStringLists.h"

inline void DvResetPrefsRuntimeVars()
{
  VfsSetBackupDir({});
  VfsUseIPv6 = true;
  VfsClearCDReadOnly = false;
  DvBackupOnSave = false;
  DvBackupValid = true;
  DvAppHintPause = 500;
  DvFileComparePriority = tjpNormal;
  VtMRUCapacity = 9;
}
