// The remembered state of the folder views, one instance per view kind in
// the state store: the base-folder history of each side and the toolbar
// (session views), the log panel's height and the recent name filters
// (TDirBaseViewState); a folder merge view also stores the center and output
// history (TDirMergeState). Folder compare views add nothing
// (TDirCompareState).
//
// Property indexes of the change notices: the session view's 1 to 5,
// LogHeight 6, MRUFilters 7.
#pragma once

#include "DvViewStates.h"

#include <cstdint>
#include <memory>

class TVtMRUStringList;

class TDirBaseViewState : public TVtPersistentOf<TDirBaseViewState, TSessionViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TDirBaseViewState(TVtPersistent* AOwner = nullptr);
  ~TDirBaseViewState() override;

  enum : std::int32_t {
    ipLogHeight = ipShowToolbar + 1,
    ipMRUFilters,
  };

  // The log panel's height in pixels at 96 pixels per inch; 0: the log is
  // hidden. A value below 0 is stored as 0.
  std::int32_t LogHeight() const { return FLogHeight; }
  void SetLogHeight(std::int32_t Value);
  // The name-filter texts last typed, most recent first.
  TVtMRUStringList& MRUFilters() const { return *FMRUFilters; }

  std::int32_t PropIndexOf(const void* Child) const override;

protected:
  std::int32_t FLogHeight = 100;
  std::unique_ptr<TVtMRUStringList> FMRUFilters;
};

class TDirCompareState : public TVtPersistentOf<TDirCompareState, TDirBaseViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

// CenterMRUSpecs and OutputMRUSpecs stored besides the base keys.
class TDirMergeState : public TVtPersistentOf<TDirMergeState, TDirBaseViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};
