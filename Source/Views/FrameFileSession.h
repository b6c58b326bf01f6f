// The session pages every file comparison shows: "Specs" (the sides' paths,
// editing locks, where a merge goes, the description) and "Format" (the
// saved file format each side uses). Kinds subclass them for their own
// class names and help keywords. Paths and format names are plain text.
// TLineAlignDefFrame is no page of its own: the alignment pages of the
// line-based kinds place it to edit one alignment definition.
// Main thread only.
#pragma once

#include "DlgSession.h"
#include "DvLineSession.h"
#include "DvSessions.h"
#include "UiSpecCtrls.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TFileSession;
class TUiBevel;
class TUiBitBtn;
class TUiCodePageEdit;
class TUiCheckBox;
class TUiComboBox;
class TUiLabel;
class TUiMemo;
class TUiPanel;
class TUiRadioButton;
class TUiSpecComboBar;
class TUiSpinEdit;

inline constexpr TVtResourceString SFileSessionSpecsCaption{"framefilesession.sspecs", "Specs"};
inline constexpr TVtResourceString SFileSessionFormatsCaption{"framefilesession.sformats", "Format"};
inline constexpr TVtResourceString SFileSessionLastModified{"framefilesession.slastmodified", "Last modified:"};
inline constexpr TVtResourceString SFileSessionAllFormats{"framefilesession.sallformats", "A&ll file formats:"};
inline constexpr TVtResourceString SFileSessionLeftFormat{"framefilesession.sleftformat", "&Left file format:"};

class TFileSessionSpecsFrame : public TSettingsFrameOf<TFileSessionSpecsFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TFileSessionSpecsFrame(TComponent* AOwner);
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
  // A changed right path ends the session's DetectRightSpec; an unchanged
  // one keeps it.
  void Apply() override;
  // Not for a class-defaults session: defaults have no paths.
  bool CanAllow() override;
  void EnableControls() override;
  // Plus each input side whose path (or editing lock) differs from the
  // session's.
  TFileSides FileConfirmSaveSides() override;

  // The text of a side's path bar; SetSpecs sets it without a change notice.
  std::string GetSpecs(TFileSide Side) const;
  void SetSpecs(TFileSide Side, const std::string& Spec);
  void SetAllowDropFiles(bool Value);
  // A side's path bar.
  TUiSpecComboBar* EditOf(TFileSide Side) const;
  std::vector<TUiSpecComboBar*> DropSpecEdits() override { return {LeftEdit, RightEdit, CenterEdit, OutputEdit}; }

  void CopyClick(void* Sender);
  void SwapClick(void* Sender);
  void EditBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind, const TVtBrowseModalDoneProc& Done);
  void EditDropDown(void* Sender);
  void Resize() override;

private:
  TFileSession* FileSession() const;
  bool FInitialised = false;
};

class TFileSessionFormatsFrame : public TSettingsFrameOf<TFileSessionFormatsFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TFileSessionFormatsFrame(TComponent* AOwner);
  ~TFileSessionFormatsFrame() override;
  bool SupportsDummy() override { return true; }

  TUiLabel* LeftLbl = nullptr;
  TUiComboBox* LeftEdit = nullptr;
  TUiLabel* RightLbl = nullptr;
  TUiComboBox* RightEdit = nullptr;
  TUiCheckBox* SameAsLeftEdit = nullptr;

  void Init() override;
  // Reopens the format of every supported side whose choice changed.
  void Apply() override;
  bool CanAllow() override;
  void EnableControls() override;
  // Takes the paths typed on the Specs page: "Detected (%s)" follows them.
  void Activate() override;
  // Plus each supported side whose content asks to be saved before it takes
  // the chosen format.
  TFileSides FileConfirmSaveSides() override;

  // The store's notice: the lists are rebuilt, the selections kept.
  void FileFormatManagerChanged(void* Sender);
  // The format name chosen for Side (the detected one for item 0, empty for
  // "Everything Else").
  std::string NameOf(TFileSide Side) const;
  TFileStringArray GetNames() const;
  void SameAsLeftClick(void* Sender);
  void Resize() override;

private:
  TFileSession* FileSession() const;
  TUiComboBox* BoxOf(TFileSide Side) const { return Side == fsRight ? RightEdit : LeftEdit; }
  // The side's choice equals the format it uses now.
  bool Unchanged(TFileSide Side) const;
  std::string DetectedCaption(TFileSide Side) const;

  TFileStringArray FDetected;
  TFileStringArray FSpecs;
};

// The Format page of the line-based kinds: below the format choices one
// code page per input side that overrides the format's ("None": no
// override).
class TLineSessionFormatsFrame : public TSettingsFrameOf<TLineSessionFormatsFrame, TFileSessionFormatsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TLineSessionFormatsFrame(TComponent* AOwner);

  TUiPanel* CodePagePanel = nullptr;
  TUiBevel* CodePageBevel = nullptr;
  TUiLabel* LeftCodePageLbl = nullptr;
  TUiCodePageEdit* LeftCodePageEdit = nullptr;
  TUiLabel* RightCodePageLbl = nullptr;
  TUiCodePageEdit* RightCodePageEdit = nullptr;
  TUiLabel* CenterCodePageLbl = nullptr;
  TUiCodePageEdit* CenterCodePageEdit = nullptr;

  void Init() override;
  // Sets the override of every input side the session supports.
  void Apply() override;
  // Plus each input side whose chosen code page differs from its override.
  TFileSides FileConfirmSaveSides() override;
  // A side's code-page box; nullptr for the output.
  TUiCodePageEdit* CodePageEditOf(TFileSide Side) const;
  // The override chosen for Side; -1 for "None".
  std::int32_t CodePageOf(TFileSide Side) const;
  void Resize() override;

private:
  TLineSession* LineSession() const;
};

// The alignment options of a line-based kind, embedded in its pages.
class TLineAlignDefFrame : public TUiFrame {
public:
  explicit TLineAlignDefFrame(TComponent* AOwner);

  TUiRadioButton* AlignNoneEdit = nullptr;
  TUiRadioButton* AlignSmartEdit = nullptr;
  TUiRadioButton* AlignQuickEdit = nullptr;
  TUiRadioButton* AlignPatienceEdit = nullptr;
  TUiCheckBox* NeverAlignDiffsEdit = nullptr;
  TUiLabel* SkewToleranceLbl = nullptr;
  TUiSpinEdit* SkewToleranceEdit = nullptr;
  TUiLabel* SkewToleranceDescLbl = nullptr;
  TUiCheckBox* UseClosenessEdit = nullptr;

  TLineAlignDef GetValue() const;
  // Sets the controls, then EnableControls.
  void SetValue(const TLineAlignDef& Value);
  bool UseDefault() const { return FUseDefault; }
  // On: every control is disabled (the caller uses the default alignment).
  void SetUseDefault(bool Value);
  // The skew tolerance and closeness apply to standard and patience
  // alignment only.
  void EnableControls();

  // "Never align differences" and "Use closeness matching" exclude each other.
  void NeverAlignDiffsClick(void* Sender);
  void UseClosenessClick(void* Sender);
  void ControlChange(void* Sender);

  TNotifyEvent OnSomethingChanged;

private:
  bool FUseDefault = false;
  bool FSetting = false;
};
