// The file view's whole-file copies: the numbered confirmation, the
// check-out question and the copy through the parent folder view.
#include "ViewFile.h"

#include "DlgFileConfirmSave.h"
#include "DvFileContent.h"
#include "DvMsgDlgs.h"
#include "DvState.h"
#include "UiButtons.h"
#include "VfsMain.h"
#include "VtFormat.h"

#include <memory>
#include <string>
#include <vector>

namespace {

// Copies one whole file of the view over another in a chain of steps, each started by the answer
// to the one before. CopyFile asks for confirmation unless the parent folder view has it switched
// off, CopyFileCheckOut deals with a read-only target under version control, and CopyFileRun
// saves, discards and lets the folder view do the copy. CopyFileStepsText lists in advance what
// CopyFileRun will do, so the two must change together. Without a parent folder view nothing is
// copied.
inline constexpr TVtResourceString SCopyFileSteps{"viewfile.scopyfilesteps", "Perform these steps:"};
inline constexpr TVtResourceString SCopyFileSaveLeft{"viewfile.scopyfilesaveleft", "Save left file changes."};
inline constexpr TVtResourceString SCopyFileSaveRight{"viewfile.scopyfilesaveright", "Save right file changes."};
inline constexpr TVtResourceString SCopyFileDiscardLeft{"viewfile.scopyfilediscardleft",
                                                        "Discard left file changes."};
inline constexpr TVtResourceString SCopyFileDiscardRight{"viewfile.scopyfilediscardright",
                                                         "Discard right file changes."};
// The output's counterpart of the two texts above, for a take into an edited
// merge output.
inline constexpr TVtResourceString SCopyFileDiscardOutput{"viewfile.scopyfilediscardoutput",
                                                          "Discard output file changes."};
inline constexpr TVtResourceString SCopyFileToLeft{"viewfile.scopyfiletoleft", "Copy entire right file to left."};
inline constexpr TVtResourceString SCopyFileToRight{"viewfile.scopyfiletoright", "Copy entire left file to right."};
inline constexpr TVtResourceString SCopyFileTakeLeft{"viewfile.scopyfiletakeleft",
                                                     "Copy entire left file to output."};
inline constexpr TVtResourceString SCopyFileTakeRight{"viewfile.scopyfiletakeright",
                                                      "Copy entire right file to output."};
inline constexpr TVtResourceString SCopyFileOpenNext{"viewfile.scopyfileopennext", "Open next difference files."};
inline constexpr TVtResourceString SCopyFileConfirmOff{"viewfile.scopyfileconfirmoff",
                                                       "Don't show again during this session"};

// The stored choice of "Keep file read-only" the saves use; its default
// without a state store.
bool CopyFileKeepReadOnly() { return StateManager ? GetDvState().BackupOnSaveKeepReadOnly() : true; }

// Used both for the announced steps and for the run, so both apply the same test. An unsupported
// side or one without content counts as having nothing to save.
bool CopySideNeedsSave(TFileSession& Session, TFileSide Side)
{
  TFileContent* con = Session.Supports(Side) ? Session.GetCon(Side) : nullptr;
  return con && con->GetNeedsSave();
}

}  // namespace

// Lists only the steps that apply, in the order they are carried out. Copying right to left with
// edits on both sides gives four: save right, discard left, copy right to left, open next. Without
// edits only the last two remain, numbered 1 and 2.
std::string TFileView::CopyFileStepsText(TFileSide Source, TFileSide Target) const
{
  TFileSession* session = GetSession();
  if (!session) return {};
  std::vector<std::string> steps;
  if (CopySideNeedsSave(*session, Source))
    steps.push_back(VtLoadResString(Source == fsRight ? SCopyFileSaveRight : SCopyFileSaveLeft));
  if (CopySideNeedsSave(*session, Target))
    steps.push_back(VtLoadResString(Target == fsOutput  ? SCopyFileDiscardOutput
                                    : Target == fsRight ? SCopyFileDiscardRight
                                                        : SCopyFileDiscardLeft));
  if (Target == fsOutput)
    steps.push_back(VtLoadResString(Source == fsRight ? SCopyFileTakeRight : SCopyFileTakeLeft));
  else
    steps.push_back(VtLoadResString(Target == fsRight ? SCopyFileToRight : SCopyFileToLeft));
  steps.push_back(VtLoadResString(SCopyFileOpenNext));
  std::string text = VtLoadResString(SCopyFileSteps) + "\n";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    text += std::to_string(i + 1) + ".  " + steps[i];
    // No line break follows the last step, so the message does not end in an empty line.
    if (i + 1 < steps.size()) text += "\n";
  }
  return text;
}

void TFileView::CopyFile(TFileSide Source, TFileSide Target)
{
  TSessionView* parent = ParentDirView();
  if (!parent || !GetSession() || Source == Target) return;
  // The switch lives in the folder view, so it holds for all file views opened from that folder
  // view.
  if (parent->CopyFileConfirmOff) {
    CopyFileCheckOut(Source, Target);
    return;
  }
  TDvMessageForm* form =
      DvCreateMessageDialog(this, CopyFileStepsText(Source, Target), mtConfirmation, {mbYes, mbNo}, 0, "");
  form->SetPosition(poScreenCenter);
  // The form lays the box out below the message (it takes no dividing bevel).
  auto* confirmOff = new TUiCheckBox(form);
  confirmOff->SetName("ConfirmOffEdit");
  confirmOff->SetCaption(VtLoadResString(SCopyFileConfirmOff));
  confirmOff->SetParent(form);
  form->DoResize();
  form->Autorelease();
  form->ShowModalAsync(TVtModalResultProc(
      [this, alive = std::weak_ptr<bool>(FAlive), confirmOff, Source, Target](TModalResult Result) {
        // Any answer but Yes ends the chain here, so a tick in the box is not stored when the copy
        // is declined.
        if (alive.expired() || !*alive.lock() || Result != mrYes) return;
        // The folder view may have gone while the question was up.
        TSessionView* dirView = ParentDirView();
        if (!dirView) return;
        dirView->CopyFileConfirmOff = confirmOff->Checked();
        CopyFileCheckOut(Source, Target);
      }));
}

// Asks about a check-out only if the target is read-only, has a version control status and is not
// checked out yet. A read-only file without such a status goes straight to the copy, as does the
// merge output, which has no entry looked up here.
void TFileView::CopyFileCheckOut(TFileSide Source, TFileSide Target)
{
  IVfsEntry* entry = Target == fsOutput ? nullptr : GetSession()->GetEntry(Target);
  const TVcsStatus status = entry ? entry->VcsStatus() : TVcsStatus{};
  if (!entry || !entry->IsReadOnly() || status.Empty() || status.Contains(vcsCheckedOut)) {
    CopyFileRun(Source, Target);
    return;
  }
  const std::string text = ::Format(VtLoadResString(SFileConfirmCheckOut), {entry->Spec()});
  DvMessageDlgAsync(this, text, mtConfirmation, {mbYes, mbNo},
                    TVtModalDoneProc([this, alive = std::weak_ptr<bool>(FAlive), Source, Target](bool Yes) {
                      if (alive.expired() || !*alive.lock() || !Yes) return;
                      // The entry is looked up again, since the one tested before the question may
                      // have been replaced by now.
                      IVfsEntry* target = GetSession()->GetEntry(Target);
                      // A refused check-out (every one on this platform) ends the chain.
                      if (!target || !Vcs() || !Vcs()->CheckOut(this, target, false)) return;
                      CopyFileRun(Source, Target);
                    }));
}

void TFileView::CopyFileRun(TFileSide Source, TFileSide Target)
{
  // Held before the save: a save may touch the pair's entries.
  TSessionView* dirView = ParentDirView();
  TFileSession* session = GetSession();
  if (!dirView) return;
  // The source is saved first because the folder view copies files, not the edited text in memory.
  // A failed save stops here, before the target's edits are thrown away.
  if (CopySideNeedsSave(*session, Source)) {
    const std::string error = session->GetCon(Source)->Save(CopyFileKeepReadOnly());
    if (!error.empty()) {
      DvMessageDlgAsync(this, error, mtError, {mbOK}, TVtModalResultProc([](TModalResult) {}));
      return;
    }
  }
  // The target's edits would be replaced by the copy anyway, and discarding them keeps them from
  // being treated as unsaved afterwards.
  if (CopySideNeedsSave(*session, Target)) session->ConDiscard(Target);
  // In a merge the output's forced save is switched off too, so the output no longer asks to be
  // saved on that account.
  if (IsMerge())
    if (TFileContent* output = session->GetCon(fsOutput)) output->SetForceSave(false);
  dirView->ChildCopyFile(this, CurSide, Source);
}
