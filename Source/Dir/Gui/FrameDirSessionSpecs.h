// The "Specs" page of a folder session: the base folders of each side (with
// their history and the folder browser), the editing locks of a compare, the
// merge target, the description and the last-modified line. Texts are plain
// text. The merge view's subclass changes only the help keyword.
// Main thread only.
#pragma once

#include "DlgSession.h"
#include "DvSessions.h"
#include "UiSpecCtrls.h"

#include <string>
#include <vector>

class TDirBaseSession;
class TUiBitBtn;
class TUiCheckBox;
class TUiLabel;
class TUiMemo;
class TUiPanel;
class TUiRadioButton;

inline constexpr TVtResourceString SDirSessionSpecsCaption{"framedirsessionspecs.scaption", "Specs"};

class TDirSessionSpecsFrame : public TSettingsFrameOf<TDirSessionSpecsFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirSessionSpecsFrame(TComponent* AOwner);
  bool SupportsDummy() override { return true; }

  TUiLabel* LeftLbl = nullptr;
  TUiSpecComboBar* LeftEdit = nullptr;
  TUiCheckBox* LeftNoEditEdit = nullptr;
  TUiBitBtn* CopyBtn = nullptr;
  TUiBitBtn* SwapBtn = nullptr;
  TUiLabel* RightLbl = nullptr;
  TUiSpecComboBar* RightEdit = nullptr;
  TUiCheckBox* RightNoEditEdit = nullptr;
  TUiLabel* CenterLbl = nullptr;
  TUiSpecComboBar* CenterEdit = nullptr;
  TUiPanel* MergeSidePanel = nullptr;
  TUiLabel* MergeSideLbl = nullptr;
  TUiRadioButton* MergeLeftEdit = nullptr;
  TUiRadioButton* MergeRightEdit = nullptr;
  TUiRadioButton* MergeOutputEdit = nullptr;
  TUiSpecComboBar* OutputEdit = nullptr;
  TUiLabel* DescriptionLbl = nullptr;
  TUiMemo* DescriptionEdit = nullptr;
  TUiLabel* LastModifiedLbl = nullptr;

  void Init() override;
  void Apply() override;
  void EnableControls() override;
  // Not while the kind's defaults are edited: they have no folders.
  bool CanAllow() override;
  // A base folder or the merge target differs from the session's.
  bool DirConfirmCancelOps() override;

  std::string GetSpecs(TDirSide Side) const;
  // Without a change notice.
  void SetSpecs(TDirSide Side, const std::string& Spec);
  void SetAllowDropFiles(bool Value);
  TUiSpecComboBar* EditOf(TDirSide Side) const;
  std::vector<TUiSpecComboBar*> DropSpecEdits() override { return {LeftEdit, RightEdit, CenterEdit, OutputEdit}; }

  void EditBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind, const TVtBrowseModalDoneProc& Done);
  void EditDropDown(void* Sender);
  void EditUpdateTitles(void* Sender, int& ImageIndex, std::string& Title, std::string& Spec);
  void CopyClick(void* Sender);
  void SwapClick(void* Sender);
  void Resize() override;

private:
  TDirBaseSession* DirSession() const;
  bool IsCompare() const;
  TMergeSide ChosenMergeSide() const;
  bool FInitialised = false;
};

class TDirMergeSessionSpecsFrame : public TSettingsFrameOf<TDirMergeSessionSpecsFrame, TDirSessionSpecsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirMergeSessionSpecsFrame(TComponent* AOwner);
};
