// The prompts through which every file comparison saves its sides.
//
// - TFileConfirmSaveDialog: "Save changes?" before a session is closed,
//   reloaded or switched, with a check box per unsaved side (one side: a
//   plain question with Yes and No); then the chosen sides are saved one
//   after the other, left to output. The first save that fails or is
//   declined ends the chain: later sides stay unsaved and the answer is
//   false.
// - DvFileConfirmOverwriteDlg(Async): saves a side to its own file (or the
//   session's save target), asking first when that file is read-only (with
//   "Keep file read-only", the program state's BackupOnSaveKeepReadOnly,
//   stored as soon as the question is answered with Yes) or under version
//   control and not checked out (this platform's version control checks
//   nothing out: the answer is then false).
// - DvFileSaveDlg(Async): "Save As" of a side through the save panel (the
//   text panel, with code page and line endings, for text sessions). A side
//   that cannot be saved to (clipboard, pipe) proposes no name; a converted
//   side that cannot be written back proposes its name with ".txt".
// - DvFileConfirmDiscardDlgAsync: before unsaved changes are dropped.
// - Unresolved conflicts: every save of a merge's output above (in place,
//   Save As, the chain after "Save changes?") first asks "N conflict
//   section(s) are unresolved. Save anyway?" (Save / Cancel) while the
//   session counts conflicts; Cancel saves nothing and answers false.
//
// Nothing here writes a file: the session model saves (TFileContent::Save,
// SaveAs), through its safe write, and answers an error text that an error
// box shows. The asynchronous forms return at once and call their done
// procedure exactly once; the blocking forms run the dialog base's nested
// loop. Main thread only.
#pragma once

#include "DvDialogs.h"
#include "DvSessions.h"
#include "VtClasses.h"

#include <functional>
#include <string>

class TFileSession;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiCheckBox;
class TUiImage;
class TUiLabel;
class TUiNoBtn;
class TUiYesBtn;

inline constexpr TVtResourceString SFileConfirmSaveCaption{"dlgfileconfirmsave.scaption", "Duvessa"};
inline constexpr TVtResourceString SFileConfirmSave{"dlgfileconfirmsave.sconfirm", "Save changes?"};
inline constexpr TVtResourceString SFileConfirmSaveFile{"dlgfileconfirmsave.sfile", "Save changes to file?"};
inline constexpr TVtResourceString SFileConfirmSaveLeft{"dlgfileconfirmsave.sleft", "Save changes to left file?"};
inline constexpr TVtResourceString SFileConfirmSaveRight{"dlgfileconfirmsave.sright", "Save changes to right file?"};
inline constexpr TVtResourceString SFileConfirmSaveCenter{"dlgfileconfirmsave.scenter",
                                                          "Save changes to center file?"};
inline constexpr TVtResourceString SFileConfirmSaveOutput{"dlgfileconfirmsave.soutput", "Save merge output?"};
inline constexpr TVtResourceString SFileConfirmSaveLeftEdit{"dlgfileconfirmsave.sleftedit", "&Left file"};
inline constexpr TVtResourceString SFileConfirmSaveRightEdit{"dlgfileconfirmsave.srightedit", "&Right file"};
inline constexpr TVtResourceString SFileConfirmSaveCenterEdit{"dlgfileconfirmsave.scenteredit", "&Center file"};
inline constexpr TVtResourceString SFileConfirmSaveChecked{"dlgfileconfirmsave.ssavechecked", "&Save Checked"};
inline constexpr TVtResourceString SFileConfirmSaveDiscardAll{"dlgfileconfirmsave.sdiscardall", "&Discard All"};
inline constexpr TVtResourceString SFileConfirmSaveYes{"dlgfileconfirmsave.syes", "&Yes"};
inline constexpr TVtResourceString SFileConfirmSaveNo{"dlgfileconfirmsave.sno", "&No"};
inline constexpr TVtResourceString SFileConfirmCheckOut{
    "dlgfileconfirmsave.scheckout", "%s is under source control and is read-only.\nWould you like to check it out?"};
inline constexpr TVtResourceString SFileConfirmReadOnly{"dlgfileconfirmsave.sreadonly",
                                                        "%s is read-only.  Are you sure you want to overwrite it?"};
inline constexpr TVtResourceString SFileConfirmKeepReadOnly{"dlgfileconfirmsave.skeepreadonly",
                                                            "Keep file read-only"};
inline constexpr TVtResourceString SFileSaveAsTitle{"dlgfileconfirmsave.ssaveastitle", "Save File on File System As"};
inline constexpr TVtResourceString SFileConfirmUnresolved{"dlgfileconfirmsave.sunresolved",
                                                          "%d conflict section(s) are unresolved. Save anyway?"};
inline constexpr TVtResourceString SFileConfirmUnresolvedSave{"dlgfileconfirmsave.sunresolvedsave", "&Save"};
inline constexpr TVtResourceString SFileDiscardChanges{"dlgfileconfirmsave.sdiscard", "Changes will be discarded."};

// The sides the confirmation asks about: a merge whose output must be saved
// (Force or an output path, and the output forces saving) only the output;
// else the sides with unsaved changes; both within Sides.
TFileSides FileConfirmSaveSides(const TFileSession& Session, TFileSides Sides, bool Force);

class TFileConfirmSaveDialog : public TDvDialog {
public:
  explicit TFileConfirmSaveDialog(TComponent* AOwner);

  // Calls Done with true when nothing needs saving, everything chosen was
  // saved or the user discarded; false on Cancel or a failed or declined
  // save. An owner view is brought to the front first.
  static void ShowModalAsyncEx(TComponent* AOwner, TFileSession& Session, TFileSides Sides, bool Force,
                               TVtModalDoneProc Done);
  // The blocking form; the same answer.
  static bool ShowModalEx(TComponent* AOwner, TFileSession& Session, TFileSides Sides, bool Force);

  TUiImage* Image = nullptr;
  TUiLabel* ConfirmLbl = nullptr;
  TUiCheckBox* LeftEdit = nullptr;
  TUiCheckBox* RightEdit = nullptr;
  TUiCheckBox* CenterEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiYesBtn* YesBtn = nullptr;
  TUiNoBtn* NoBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  // The sides still to be saved (after the dialog closed: the chosen ones).
  TFileSides Sides() const { return FSides; }

  // The question holds no text field: a letter typed alone is the
  // accelerator of the button or check box that marks it ("N" answers No),
  // as it is with Alt.
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;

protected:
  void DoCreate() override;
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;

private:
  // The check box of an input side; nullptr for the output.
  TUiCheckBox* EditOf(TFileSide Side) const;
  // Shows the question for the session and the sides (FormShow's layout).
  void Prepare(TFileSession& Session, TFileSides Sides);

  TVtModalDoneProc FDone;
  TFileSession* FSession = nullptr;
  TFileSides FSides;
};

// The conflicts a save of Side would leave unresolved: the session's
// conflict count for a merge's output, else 0.
std::int32_t DvFileUnresolvedConflicts(const TFileSession& Session, TFileSide Side);

// Saves Side to its own file (or the session's save target), asking first
// about unresolved conflicts and a read-only or not checked-out file; Done
// gets true when it was saved.
void DvFileConfirmOverwriteDlgAsync(TComponent* AOwner, TFileSession& Session, TFileSide Side,
                                    TVtModalDoneProc Done);
bool DvFileConfirmOverwriteDlg(TComponent* AOwner, TFileSession& Session, TFileSide Side);

// The name the save panel proposes for Side (see the head).
std::string DvFileSaveProposedName(const TFileSession& Session, TFileSide Side);
// "Save As" of Side through the save panel; Done gets true when it was saved
// under the name chosen.
void DvFileSaveDlgAsync(TComponent* AOwner, TFileSession& Session, TFileSide Side, TVtModalDoneProc Done);
bool DvFileSaveDlg(TComponent* AOwner, TFileSession& Session, TFileSide Side);

// Done gets true when the changes may be dropped: the confirmation for every
// side, or for a merge "Changes will be discarded." (OK / Cancel) when a side
// has unsaved changes.
void DvFileConfirmDiscardDlgAsync(TComponent* AOwner, TFileSession& Session, TVtModalDoneProc Done);
