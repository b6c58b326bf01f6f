// The "Other Filters" page of a folder session: the list of date, size,
// content and Unix file-type filters, one line of plain text each, edited on
// a working copy through the other-filter dialog (New, Edit, Clone, Delete,
// Insert, Delete and F2, Control+Up and Control+Down, dragging) and written
// to the session filters by Apply. The merge view's subclass changes only
// the help keyword.
// Main thread only.
#pragma once

#include "DlgSession.h"

#include <memory>

class TDirOtherFilterList;
class TRuleList;
class TUiListBox;
class TUiSpeedButton;

inline constexpr TVtResourceString SDirSessionOtherFiltersCaption{"framedirsessionotherfilters.scaption",
                                                                  "Other Filters"};

class TDirSessionOtherFiltersFrame : public TSettingsFrameOf<TDirSessionOtherFiltersFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirSessionOtherFiltersFrame(TComponent* AOwner);
  ~TDirSessionOtherFiltersFrame() override;
  bool SupportsDummy() override { return true; }

  // The working copy.
  std::unique_ptr<TDirOtherFilterList> OtherFilters;
  TRuleList* Filters = nullptr;
  TUiListBox* OtherFiltersListBox = nullptr;
  TUiSpeedButton* OtherFiltersNewBtn = nullptr;
  TUiSpeedButton* OtherFiltersDeleteBtn = nullptr;
  TUiSpeedButton* OtherFiltersEditBtn = nullptr;
  TUiSpeedButton* OtherFiltersCloneBtn = nullptr;

  void Init() override;
  void Apply() override;
  void EnableControls() override;
  void Resize() override;
};

class TDirMergeSessionOtherFiltersFrame
    : public TSettingsFrameOf<TDirMergeSessionOtherFiltersFrame, TDirSessionOtherFiltersFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirMergeSessionOtherFiltersFrame(TComponent* AOwner);
};
