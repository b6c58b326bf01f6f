// The "Comparison" page of a folder session: the quick tests (size,
// timestamps with their tolerance, daylight-saving and time-zone
// differences, name case, extensions, Unicode normalisation, Unix metadata)
// and the content comparison (CRC, binary or by rules). The merge view's
// subclass changes only the help keyword.
// Main thread only.
#pragma once

#include "DlgSession.h"

#include <cstdint>
#include <string>

class TDirRules;
class TUiBevel;
class TUiCheckBox;
class TUiLabel;
class TUiPanel;
class TUiRadioButton;
class TUiSpinEdit;

inline constexpr TVtResourceString SDirSessionComparisonCaption{"framedirsessioncomparison.scaption", "Comparison"};

// The caption of the daylight-saving box for a daylight offset of Bias
// minutes: "(1 hour)" for 60, else "(%d minutes)".
std::string DirIgnoreDSTCaption(std::int32_t Bias);

class TDirSessionComparisonFrame : public TSettingsFrameOf<TDirSessionComparisonFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirSessionComparisonFrame(TComponent* AOwner);
  bool SupportsDummy() override { return true; }

  TUiLabel* QuickLbl = nullptr;
  TUiCheckBox* UseSizeComparisonEdit = nullptr;
  TUiCheckBox* UseTimestampComparisonEdit = nullptr;
  TUiSpinEdit* TimestampToleranceEdit = nullptr;
  TUiLabel* TimestampToleranceLbl = nullptr;
  TUiCheckBox* IgnoreDSTEdit = nullptr;
  TUiCheckBox* IgnoreTimeZoneEdit = nullptr;
  TUiCheckBox* UseCaseSensitiveComparisonEdit = nullptr;
  TUiCheckBox* IgnoreFileExtsEdit = nullptr;
  TUiCheckBox* NormalizedAlignmentEdit = nullptr;
  TUiLabel* UseUnixAttrComparisonLbl = nullptr;
  TUiCheckBox* UsePermissionsComparisonEdit = nullptr;
  TUiCheckBox* UseOwnerComparisonEdit = nullptr;
  TUiCheckBox* UseGroupComparisonEdit = nullptr;
  TUiPanel* FilePanel = nullptr;
  TUiBevel* FileBevel = nullptr;
  TUiLabel* FileLbl = nullptr;
  TUiCheckBox* UseContentComparisonEdit = nullptr;
  TUiRadioButton* CRC32Edit = nullptr;
  TUiRadioButton* BinaryEdit = nullptr;
  TUiRadioButton* RulesBasedEdit = nullptr;
  TUiCheckBox* ContentCompareSkipSameEdit = nullptr;
  TUiCheckBox* ContentCompareOverridesEdit = nullptr;

  void Init() override;
  void Apply() override;
  void EnableControls() override;
  void Resize() override;

private:
  TDirRules* Rules() const;
  bool IsMerge() const;
  int FFilePanelTop = 0;
};

class TDirMergeSessionComparisonFrame
    : public TSettingsFrameOf<TDirMergeSessionComparisonFrame, TDirSessionComparisonFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirMergeSessionComparisonFrame(TComponent* AOwner);
};
