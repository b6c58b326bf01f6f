// The folder operations' dialogs as data: what the GUI's dialogs bind to,
// with the decisions they make. TOpBaseDialogModel owns its operation, holds
// the controls of the operation dialog (side check boxes or radio buttons,
// count labels, the picture's side images, the filtered warning, the include
// box, "Don't show again", OK) as plain values, and runs the operation when
// the dialog closes with OK. The GUI shows the dialog when Run answers true,
// forwards the user's clicks, rebinds after each call and on OnChanged, and
// calls Close when the dialog closes.
//
// Descendants (the copy, move, delete... dialogs) override the virtual steps
// as the operation dialogs do: InitControls checks their initial sides
// before calling the base, RunOperation copies their options into the
// operation before calling the base, GetIsConfirmationNeeded consults their
// confirmation preference; AddCenterSide adds the center controls and
// SetDontShowAgain the box that turns a confirmation preference off.
#pragma once

#include "OpBase.h"

#include "DvSessions.h"
#include "VtClasses.h"
#include "VtStrProcs.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline constexpr TVtResourceString SOpDlgSelection{"opdialogmodels.sopdlgselection", "Selection:"};
inline constexpr TVtResourceString SOpDlgLeftSide{"opdialogmodels.sopdlgleftside", "&Left side"};
inline constexpr TVtResourceString SOpDlgRightSide{"opdialogmodels.sopdlgrightside", "&Right side"};
inline constexpr TVtResourceString SOpDlgCenterSide{"opdialogmodels.sopdlgcenterside", "&Center side"};
inline constexpr TVtResourceString SOpDlgAction{"opdialogmodels.sopdlgaction", "Action:"};
inline constexpr TVtResourceString SOpDlgFilters{"opdialogmodels.sopdlgfilters", "Filters:"};
inline constexpr TVtResourceString SOpDlgFilteredWarn{
    "opdialogmodels.sopdlgfilteredwarn", "Selected folder(s) contain items hidden by display or file filters."};
inline constexpr TVtResourceString SOpDlgShowFiltered{"opdialogmodels.sopdlgshowfiltered", "Show hidden items"};
inline constexpr TVtResourceString SOpDlgIncludeFiltered{"opdialogmodels.sopdlgincludefiltered",
                                                         "&Include hidden items in operation"};
inline constexpr TVtResourceString SOpDlgStart{"opdialogmodels.sopdlgstart", "&Start"};
inline constexpr TVtResourceString SOpDlgDontShowAgain{"opdialogmodels.sopdlgdontshowagain", "&Don't show again"};
inline constexpr TVtResourceString SOpDlgFiles{"opdialogmodels.sopdlgfiles", "%d file(s)"};
inline constexpr TVtResourceString SOpDlgFolders{"opdialogmodels.sopdlgfolders", "%d folder(s)"};
inline constexpr TVtResourceString SOpDlgHiddenItems{"opdialogmodels.sopdlghiddenitems", "Hidden Items"};
inline constexpr TVtResourceString SOpDlgHiddenItemsPreview{"opdialogmodels.sopdlghiddenitemspreview",
                                                            "Hidden items contained in selected folder(s):"};
inline constexpr TVtResourceString SOpDlgCancelling{"opdialogmodels.sopdlgcancelling", "Cancelling"};

// A check box, radio button or button as data.
struct TOpDlgControl {
  bool Checked = false;
  bool Enabled = true;
  bool Visible = true;
};

// A label as data.
struct TOpDlgLabel {
  std::string Text;
  bool Enabled = true;
};

// The controls of one side: its check box and radio button (one of the two
// kinds is in use, see RadioSideEdits), its counts, and whether the
// picture shows the side's image.
struct TOpDlgSide {
  TOpDlgControl CheckEdit;
  TOpDlgControl RadioEdit;
  TOpDlgLabel FilesLbl, FoldersLbl, TotalBytesLbl;
  bool ImageShown = false;
};

class TOpBaseDialogModel {
public:
  // Owns AOp. Hooks the operation's selection, build and completion events,
  // and sets the include box from the preference OpIncludeFiltered as if it
  // were clicked.
  explicit TOpBaseDialogModel(std::unique_ptr<TOpBase> AOp);
  virtual ~TOpBaseDialogModel();
  TOpBaseDialogModel(const TOpBaseDialogModel&) = delete;
  TOpBaseDialogModel& operator=(const TOpBaseDialogModel&) = delete;

  TOpBase& Op() const { return *FOp; }

  // Takes the selection. True: the dialog is to be shown, and Close is
  // called when it closes; false: no confirmation is needed and the
  // operation started at once.
  bool Run();
  // The dialog closes. Cancel is refused (false) while a cancel is in
  // progress; otherwise it disables the dialog and cancels the operation and
  // waits for it, then OnRunCompleted. OK runs the operation (OnRunCompleted
  // when it completed). Either way a ticked "Don't show again" turns its
  // preference off and saves the preferences.
  bool Close(bool Ok);

  // --- the user's input ---
  // The side's control in use was clicked: a check box toggles, a radio
  // button is checked (the others unchecked).
  void SideEditClick(TDirSide Side);
  // A plain left click on the side's half of the picture: the side's
  // control, when enabled, is toggled (multi styles) or checked (single
  // styles). Ignored for selCustom.
  void WindowShapeClick(TDirSide Side);
  // Sets the operation's include-filtered setting, which takes the
  // selection again; only the counts follow, the side controls stay.
  void IncludeFilteredClick(bool Checked);
  void DontShowAgainClick(bool Checked) { FDontShowAgainEdit.Checked = Checked; }

  // --- the controls ---
  // The sides the dialog offers: left and right, and the center once added.
  TDirSides DialogSides() const { return FDialogSides; }
  const TOpDlgSide& Side(TDirSide ASide) const { return FSides.at(ASide); }
  // The radio buttons are the side controls (the single styles), else the
  // check boxes.
  bool RadioSideEdits() const { return FRadioSideEdits; }
  // The side's control in use.
  const TOpDlgControl& SideEdit(TDirSide ASide) const;
  const std::string& BuildProgressText() const { return FBuildProgressText; }
  bool FilteredWarnVisible() const { return FFilteredWarnVisible; }
  const TOpDlgControl& IncludeFilteredEdit() const { return FIncludeFilteredEdit; }
  const TOpDlgControl& DontShowAgainEdit() const { return FDontShowAgainEdit; }
  const TOpDlgControl& OkBtn() const { return FOkBtn; }
  // False while a cancel is waited for.
  bool Enabled() const { return FEnabled; }
  bool Shown() const { return FShown; }

  // After each change the operation made (selection taken, folders loaded,
  // loading progress): the GUI rebinds, and resizes when the filtered
  // warning's visibility changed.
  TNotifyEvent OnChanged;
  // The operation completed, or the dialog was cancelled.
  TNotifyEvent OnRunCompleted;

protected:
  TOpDlgSide& SideRef(TDirSide ASide) { return FSides.at(ASide); }
  TOpDlgControl& SideEditRef(TDirSide ASide);
  // Offers the center side too (its controls follow the others').
  void AddCenterSide() { FDialogSides.Include(dsCenter); }
  // Shows "Don't show again"; ticked when the dialog closes, it turns the
  // Boolean preference PrefIndex (a TDvPrefs index) off.
  void SetDontShowAgain(std::int32_t PrefIndex, bool Visible);
  void SetOkEnabled(bool Value) { FOkBtn.Enabled = Value; }
  // Whether any side control is checked.
  bool AnySideChecked() const;
  // Files and folders selected on Side.
  std::int32_t ItemCount(TDirSide ASide) const;
  bool IsSingleStyle() const;
  bool IsMultiStyle() const;

  // --- the dialog's steps, in slot order ---
  // PermittedSides := the checked sides, then EnableControls.
  virtual void SidesChangedClick();
  // Count labels and side images follow the checks; OK needs a checked side
  // with items (always for selCustom, selAll and selNone).
  virtual void EnableControls();
  // A side control is enabled when its side has items; with none checked
  // the enabled ones are checked (single styles: the first only).
  virtual void InitControls();
  // Radio buttons for the single styles, check boxes for the multi styles,
  // neither shown for the others; all unchecked.
  virtual void InitSelectionEdits();
  // Starts the operation; descendants copy their options first.
  virtual void RunOperation();
  // The count texts.
  virtual void SelectionChanged();
  virtual bool GetIsConfirmationNeeded() { return true; }

private:
  void SelectionAcquired(void* Sender);
  void SelectionBuilt(void* Sender);
  void SelectionBuildProgress(void* Sender, const std::string& Description);
  void RunCompleted(void* Sender);
  void Changed();

  std::unique_ptr<TOpBase> FOp;
  TDirSides FDialogSides{dsLeft, dsRight};
  std::array<TOpDlgSide, 3> FSides{};  // left, right, center
  bool FRadioSideEdits = false;
  std::string FBuildProgressText;
  bool FFilteredWarnVisible = false;
  TOpDlgControl FIncludeFilteredEdit;
  TOpDlgControl FDontShowAgainEdit{false, true, false};
  std::int32_t FDontShowAgainPref = -1;
  TOpDlgControl FOkBtn;
  bool FInIncludeFilteredClick = false;
  bool FEnabled = true;
  bool FShown = false;
};

// The lines of the hidden-items list: for each selected folder that is not
// completely hidden by the display filter, every item below it that is
// filtered on a side of its record where it exists, as its path relative to
// the side's base folder, "/" ending a folder.
std::vector<std::string> OpHiddenItemLines(const TOpBase& Op);
