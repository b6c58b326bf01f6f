/*
 * Builds the list once, set to case-sensitive and sorted before anyone receives it.
 */
#include "UnixDFMList.h"

#include "VtStringLists.h"

TStringList& GetDfmClasses()
{
  static TStringList list;
  static const bool made = [] {
    list.SetCaseSensitive(true);
    list.SetSorted(true);
    return true;
  }();
  (void)made;
  return list;
}
