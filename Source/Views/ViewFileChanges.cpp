// The file view's change detection, reload, recompare and save.
//
// Activation checks the saved formats the sides use, then (when the
// preferences ask for it) freshens the sides' entries in a job context of
// the view's own. The questions about changed files are asked from the
// window loop after those jobs have ended: a completion notice can arrive
// inside a main-thread wait, where no dialog may run. Saving goes through
// the save prompts, which write through the session's safe save; nothing
// here changes a spec or an edit text before a prompt allowed it.
#include "ViewFile.h"

#include "DlgFileConfirmSave.h"
#include "DvFileContent.h"
#include "DvFileFormats.h"
#include "DvFileSessionHelpers.h"
#include "DvForms.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvMsgDlgs.h"
#include "DvViews.h"
#include "UiSpecCtrls.h"
#include "UiToolbars.h"
#include "VfsMain.h"
#include "VfsManagerImpl.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <algorithm>
#include <memory>
#include <vector>

// Empty until something assigns it. SpecSaveAsProfile tests it before the call and falls back to
// the local save dialog.
TDvFileProfileSaveProc DvFileProfileSaveDlgAsync;

namespace {

// Indexed directly by TFileSide, so the rows must stay in the enum's order of left, right, center.
// There is no row for fsOutput, so that side must not be used as an index.
inline constexpr TVtResourceString SFileChangedReload[] = {
    {"viewfile.sleftchangedreload", "Left file changed on disk.  Reload?"},
    {"viewfile.srightchangedreload", "Right file changed on disk.  Reload?"},
    {"viewfile.scenterchangedreload", "Center file changed on disk.  Reload?"},
};
// Same row order as SFileChangedReload. Used in its place when the side to be reloaded has unsaved
// edits.
inline constexpr TVtResourceString SFileChangedDiscard[] = {
    {"viewfile.sleftchangeddiscard",
     "Left file changed on disk.  Reloading will discard changes.\n\nReload anyway?"},
    {"viewfile.srightchangeddiscard",
     "Right file changed on disk.  Reloading will discard changes.\n\nReload anyway?"},
    {"viewfile.scenterchangeddiscard",
     "Center file changed on disk.  Reloading will discard changes.\n\nReload anyway?"},
};
inline constexpr TVtResourceString SOneFileChangedReload{"viewfile.sfilechangedreload",
                                                         "File changed on disk.  Reload?"};
inline constexpr TVtResourceString SOneFileChangedDiscard{
    "viewfile.sfilechangeddiscard", "File changed on disk.  Reloading will discard changes.\n\nReload anyway?"};
inline constexpr TVtResourceString SMergeFilesChangedReload{"viewfile.sfileschangedreload",
                                                            "File(s) changed on disk.  Reload?"};
inline constexpr TVtResourceString SMergeFilesChangedDiscard{
    "viewfile.sfileschangeddiscard", "File(s) changed on disk.  Reloading will discard changes.\n\nReload anyway?"};
inline constexpr TVtResourceString SFileFormatsDeleted{"viewfile.sformatsdeleted",
                                                       "File Format(s) no longer exist on disk."};
inline constexpr TVtResourceString SFileFormatsChanged{"viewfile.sformatschanged",
                                                       "File Format(s) changed on disk.  Reopen?"};

// The sides that are read from disk, and so the ones that are watched and reloaded. The output is
// left out because it is never reloaded.
constexpr TFileSide ChangeInputSides[] = {fsLeft, fsRight, fsCenter};
constexpr TFileSide ChangeAllSides[] = {fsLeft, fsRight, fsCenter, fsOutput};

bool ChangeAutoReload()
{
  return PrefsManager && GetDvPrefs().Bools(TDvPrefs::ipFileCheckForChangesAutoReload);
}

// A side without content counts as having nothing to save, so callers need no null test of their
// own.
bool ConNeedsSave(const TFileSession& Session, TFileSide Side)
{
  const TFileContent* con = Session.GetCon(Side);
  return con && con->GetNeedsSave();
}

// Callbacks capture `this` together with a weak copy of FAlive and must pass this test before they
// touch any member. The view counts as gone when the token has expired and also when it still
// exists but holds false.
bool AliveView(const std::weak_ptr<bool>& Alive) { return !Alive.expired() && *Alive.lock(); }

}  // namespace

// ---------------------------------------------------------------------------
// Activation

void TFileView::TActivateContextFree::operator()(TJobContext* Context) const
{
  if (!Context) return;
  if (!Context->IsCompleted()) {
    // The handler is detached first so that cancelling cannot call back into the view. The wait
    // then ensures that the jobs have ended before the context they run in is deleted.
    Context->OnCompleted = {};
    Context->Cancel();
    Context->WaitFor();
  }
  delete Context;
}

void TFileView::ActivateEx()
{
  TSessionView::ActivateEx();
  TFileSession* session = GetSession();
  // A non-null ActivateContext marks a check under way, from ChangeCheckStart until its questions
  // are answered. An activation in that time, such as one caused by a question closing, starts
  // nothing new.
  if (!session || ActivateContext) return;
  bool stop = false;
  // Sets stop only when formats were deleted. A No to reopening changed formats leaves it false,
  // so the file check still follows.
  ActivateFormatChecks(stop);
  if (stop || ActivateContext || !GetSession()) return;
  ChangeCheckStart();
}

// Starts one background check of the input sides, from activation or from a folder notice.
// FActivateJobs owns the context, while ActivateContext is a plain pointer that doubles as the
// busy mark. It goes back to null before the context itself is freed.
void TFileView::ChangeCheckStart()
{
  TFileSession* session = GetSession();
  if (!session || ActivateContext) return;
  if (!PrefsManager || !GetDvPrefs().Bools(TDvPrefs::ipFileCheckForChanges)) return;
  // The previous context has completed: it is freed here, outside its notice.
  FActivateJobs.reset(new TJobContext(this));
  ActivateContext = FActivateJobs.get();
  ActivateContext->OnCompleted = VtMethod<&TFileView::ActivateContextCompleted>(this);
  try {
    for (const TFileSide side : {fsLeft, fsRight, fsCenter})
      if (session->Supports(side))
        if (IVfsEntry* entry = session->GetEntry(side)) VfsManager()->Freshen(ActivateContext, entry);
    ActivateContext->Run();
  } catch (...) {
    // The busy mark must be cleared before the exception leaves, or each later check would return
    // at the guard above.
    ActivateContext = nullptr;
    FActivateJobs.reset();
    throw;
  }
}

// ---------------------------------------------------------------------------
// Watching the sides' folders

void TFileView::ChangeWatchUpdate()
{
  // Listings that have ended are released here, on the next update, and not from within a notice
  // of their own.
  std::erase_if(FWatchListings, [](const auto& Context) { return Context->IsCompleted(); });
  TFileSession* session = GetSession();
  // The folders that should be watched now, each listed once: with both sides in one folder there
  // is a single entry. The list stays empty without a session, during destruction or with the
  // preference off, and the steps below then remove each existing watch.
  std::vector<IVfsEntryRef> folders;
  if (session && !Destroying() && PrefsManager && GetDvPrefs().Bools(TDvPrefs::ipFileCheckForChanges))
    for (const TFileSide side : ChangeInputSides)
      if (IVfsEntry* entry = session->Supports(side) ? session->GetEntry(side) : nullptr; entry && entry->IsLocal())
        if (IVfsEntryRef folder = entry->Parent();
            folder && std::find(folders.begin(), folders.end(), folder) == folders.end())
          folders.push_back(std::move(folder));
  const TVfsEntryChangedEvent handler = VtMethod<&TFileView::ChangeWatchNotice>(this);
  // Only the difference is applied. With A and B watched and B and C wanted, A is removed, B is
  // left alone and C is added and listed.
  for (const IVfsEntryRef& folder : FWatchedFolders)
    if (std::find(folders.begin(), folders.end(), folder) == folders.end())
      VfsManager()->RemoveEntryChangeWatch(folder.get(), handler);
  // Created when the first new folder turns up and shared by all new ones, so an update that adds
  // no folder runs no jobs.
  std::unique_ptr<TJobContext, TActivateContextFree> listing;
  for (const IVfsEntryRef& folder : folders) {
    if (std::find(FWatchedFolders.begin(), FWatchedFolders.end(), folder) != FWatchedFolders.end()) continue;
    // Watched before it is listed: the listing starts its live updates.
    VfsManager()->AddEntryChangeWatch(folder.get(), false, handler);
    if (!listing) listing.reset(new TJobContext(this));
    folder->EnumChildren(listing.get(), false);
  }
  FWatchedFolders = std::move(folders);
  if (listing) {
    listing->Run();
    // Kept until it completes, because destroying the context would cancel the listing and block
    // in WaitFor.
    FWatchListings.push_back(std::move(listing));
  }
}

void TFileView::ChangeWatchClear()
{
  const TVfsEntryChangedEvent handler = VtMethod<&TFileView::ChangeWatchNotice>(this);
  for (const IVfsEntryRef& folder : FWatchedFolders) VfsManager()->RemoveEntryChangeWatch(folder.get(), handler);
  FWatchedFolders.clear();
  // Listings still running are cancelled and waited for by the context's deleter, so this can
  // block for a moment.
  FWatchListings.clear();
}

void TFileView::ChangeWatchNotice(void* /*Sender*/, IVfsEntry* Entry, TVfsEntryChangeType Change)
{
  TFileSession* session = GetSession();
  // A background tab or window, a disabled view (a save, a prompt) or a
  // check under way: the next activation checks.
  const TViewForm* form = GetForm();
  if (!session || !Entry || Change == ectNone || ActivateContext || !GetActive() || !form || !form->Active() ||
      DisabledCount() != 0)
    return;
  const IVfsEntryRef parent = Entry->Parent();
  for (const TFileSide side : ChangeInputSides) {
    IVfsEntry* entry = session->Supports(side) ? session->GetEntry(side) : nullptr;
    // A side matches by identity or by equal parent and name, which also covers a notice carrying
    // a different entry object for the same file. An entry without a parent can match by identity
    // only.
    if (entry && (entry == Entry || (parent && entry->Parent() == parent && entry->Name() == Entry->Name()))) {
      // One match is enough, since the check freshens all input sides and not just the one that
      // matched.
      ChangeCheckStart();
      return;
    }
  }
}

// Expects a session, which the caller has already tested. Deleted formats are reported and end the
// activation. Changed formats are reopened after a Yes and after the save prompt for the affected
// sides.
void TFileView::ActivateFormatChecks(bool& Stop)
{
  TFileSession* session = GetSession();
  if (!session->GetFormatNeedsDeletedSidesReset().Empty()) {
    DvMessageDlgAsync(this, VtLoadResString(SFileFormatsDeleted), mtWarning, TMsgDlgButtons{mbOK},
                      TVtModalDoneProc([](bool) {}));
    // The message above is asynchronous and still open at this point, so the file check must not
    // go on beneath it.
    Stop = true;
    return;
  }
  const TFileSides sides = session->GetFormatNeedsReopenSidesReset();
  if (sides.Empty()) return;
  const std::weak_ptr<bool> alive = FAlive;
  if (DvMessageDlg(this, VtLoadResString(SFileFormatsChanged), mtConfirmation, TMsgDlgButtons{mbYes, mbNo}) !=
      mrYes)
    return;
  // The modal question lets other code run, so the token is tested and the session fetched again
  // before use.
  if (!AliveView(alive) || !(session = GetSession())) return;
  // The sides whose content the changed definition affects are saved first.
  TFileSides confirm;
  // One probe format is opened in turn with the name each side uses, and the side's content
  // decides whether that definition calls for a save. A format chosen automatically is looked up
  // by its detected name. Without a format class the set stays empty.
  if (const TFileFormatClassRec* formatClass = session->FormatClass()) {
    const std::unique_ptr<TFileFormat> probe = formatClass->CreateFormat();
    const TFileStringArray detected = session->GetDetectedFormatNameArray2();
    for (const TFileSide side : ChangeAllSides) {
      TFileFormat* format = session->GetFormats(side);
      const TFileContent* con = session->GetCon(side);
      if (!sides.Contains(side) || !format || !con) continue;
      probe->Open(format->Automatic() ? detected[side] : format->Name());
      if (con->ConfirmSave(*probe)) confirm.Include(side);
    }
  }
  // In a merge, one affected side brings in the output too: left alone becomes left and output.
  if (IsMerge() && !confirm.Empty()) confirm.Include(fsOutput);
  // A false result leaves the formats as they were, with nothing reopened.
  if (!TFileConfirmSaveDialog::ShowModalEx(this, *session, confirm, false)) return;
  if (!AliveView(alive) || !(session = GetSession())) return;
  // All affected formats are reopened before the single ProcessChanges, so it sees them together.
  for (const TFileSide side : ChangeAllSides)
    if (sides.Contains(side))
      if (TFileFormat* format = session->GetFormats(side)) format->Reopen();
  session->ProcessChanges();
}

void TFileView::ActivateContextCompleted(void* Sender)
{
  // Ignores a notice from a context that is not the current one.
  if (!ActivateContext || Sender != ActivateContext) return;
  if (ActivateContext->Status() != jcsSuccess) {
    // A freshen that failed asks nothing; the next activation tries again.
    ActivateContext = nullptr;
    return;
  }
  // This notice may come inside a main-thread wait: the questions wait for
  // the window loop.
  const std::weak_ptr<bool> alive = FAlive;
  // ActivateContext stays set until the posted call has run, so no second check can start between
  // the end of the jobs and the questions. The call may arrive after the view is gone, hence the
  // token.
  PostCallback([this, alive] {
    if (AliveView(alive)) ActivateCheckAsk();
  });
}

// True only when the form has a window, is enabled and has no modal dialog above it, counting both
// the form's own and application-wide ones.
bool TFileView::CanAskNow() const
{
  TViewForm* form = GetForm();
  if (!form || !form->HandleAllocated() || !form->Enabled() || FormWindowDisabled(form)) return false;
  if (form->ModalCount() > 0 || (DvApplication && DvApplication->InAppModalDialog())) return false;
  return true;
}

void TFileView::ActivateCheckAsk()
{
  const std::weak_ptr<bool> alive = FAlive;
  // Ends the check on each way out, early returns and exceptions included. The token is tested
  // because a question may outlive the view.
  auto done = VtOnScopeExit([this, alive] {
    if (AliveView(alive)) ActivateContext = nullptr;
  });
  TFileSession* session = GetSession();
  // A check that ends while a dialog is up is dropped: the changes stay
  // recorded for the next activation.
  if (!session || !CanAskNow()) return;
  TFileSides sides = session->GetNeedsReloadSidesReset();
  if (sides.Empty()) return;
  const bool autoReload = ChangeAutoReload();
  // True for Yes; the view may be gone afterwards (checked by the caller).
  auto ask = [this](const TVtResourceString& Text, bool Warning) {
    return DvMessageDlg(this, VtLoadResString(Text), Warning ? mtWarning : mtConfirmation,
                        TMsgDlgButtons{mbYes, mbNo}) == mrYes;
  };
  const TSessionVerb verb = session->Verb();
  // These verbs get one question for all changed sides together. Unsaved edits are looked for in
  // the output of a merge and on the left side otherwise.
  if (verb == verbMerge || verb == verbEdit || verb == verbPatch) {
    const bool merge = verb == verbMerge;
    const bool unsaved = ConNeedsSave(*session, merge ? fsOutput : fsLeft);
    bool reload = true;
    // Unsaved edits are always asked about, even with automatic reload on. Without them, automatic
    // reload skips the question, and with it off a plain confirmation is shown.
    if (unsaved) reload = ask(merge ? SMergeFilesChangedDiscard : SOneFileChangedDiscard, true);
    else if (!autoReload) reload = ask(merge ? SMergeFilesChangedReload : SOneFileChangedReload, false);
    if (!AliveView(alive)) return;
    if (!reload) sides = {};
  } else {
    // Otherwise each changed side gets its own question. If left and right changed and the answer
    // for left is No, only right remains in the set and is reloaded.
    for (const TFileSide side : {fsLeft, fsCenter, fsRight}) {
      if (!sides.Contains(side)) continue;
      bool reload = true;
      if (ConNeedsSave(*session, side)) reload = ask(SFileChangedDiscard[side], true);
      else if (!autoReload) reload = ask(SFileChangedReload[side], false);
      if (!AliveView(alive)) return;
      if (!reload) sides.Exclude(side);
    }
  }
  if (!(session = GetSession())) return;
  bool reloaded = false;
  // The reloads are all requested before one ProcessChanges. If everything was declined, it is not
  // called at all.
  for (const TFileSide side : ChangeInputSides)
    if (sides.Contains(side) && session->Supports(side)) {
      session->ConReload(side);
      reloaded = true;
    }
  if (reloaded) session->ProcessChanges();
}

// ---------------------------------------------------------------------------
// Reload and recompare

void TFileView::Reload()
{
  TFileSession* session = GetSession();
  if (!session) return;
  const std::weak_ptr<bool> alive = FAlive;
  // The work sits in the callback because the prompt may be answered later. The session is fetched
  // again there and not captured.
  DvFileConfirmDiscardDlgAsync(this, *session, [this, alive](bool Ok) {
    TFileSession* s = AliveView(alive) ? GetSession() : nullptr;
    if (!Ok || !s) return;
    for (const TFileSide side : ChangeAllSides) {
      if (!s->Supports(side)) continue;
      // The output has no ConReload, but its edit text is still reset below.
      if (side != fsOutput) s->ConReload(side);
      // Path edits not accepted are dropped.
      if (TUiSpecComboBox* edit = FSpecs->Edits[side]) {
        edit->SetText(s->GetSpecs(side));
        SpecEditChange(edit);
      }
    }
    s->ProcessChanges();
  });
}

void TFileView::RecompareExecute(void* /*Sender*/)
{
  TFileSession* session = GetSession();
  if (!session) return;
  const std::weak_ptr<bool> alive = FAlive;
  // Unlike Reload, this requests no ConReload: it discards the map and then processes changes, in
  // that order.
  auto recompare = [this, alive](bool Ok) {
    TFileSession* s = AliveView(alive) ? GetSession() : nullptr;
    if (!Ok || !s) return;
    s->MapDiscard();
    s->ProcessChanges();
  };
  // Only a merge asks first. Other views run the same function directly, as if the answer had been
  // Yes.
  if (IsMerge()) DvFileConfirmDiscardDlgAsync(this, *session, recompare);
  else recompare(true);
}

// ---------------------------------------------------------------------------
// Saving

void TFileView::SpecSave(TFileSide Side)
{
  TFileSession* session = GetSession();
  if (!session || !session->Supports(Side)) return;
  // A spec that cannot be written to goes to the save-as path before the view is disabled, so
  // there is nothing to undo on that return.
  if (!FileCanSave(session->GetSpecs(Side))) {
    SpecSaveAs(Side);
    return;
  }
  // While the view is disabled, ChangeWatchNotice ignores notices, so the view's own write does
  // not start a check.
  Disable();
  const std::weak_ptr<bool> alive = FAlive;
  // Shared by the callback and the handler below so that Disable is matched by exactly one Enable,
  // even if the callback has run and an exception follows.
  auto enabled = std::make_shared<bool>(false);
  try {
    DvFileConfirmOverwriteDlgAsync(this, *session, Side, [this, alive, enabled, Side](bool Saved) {
      if (!AliveView(alive) || *enabled) return;
      *enabled = true;
      // Enabled before the follow-up, which may put a question of its own to the user.
      Enable();
      if (Saved) SpecSaveCompleted(Side);
    });
  } catch (...) {
    if (AliveView(alive) && !*enabled) {
      *enabled = true;
      Enable();
    }
    throw;
  }
}

void TFileView::SpecSaveAs(TFileSide Side)
{
  TFileSession* session = GetSession();
  if (!session || !session->Supports(Side)) return;
  // The edit's text wins over the session's spec, so a path typed but not yet accepted decides
  // which dialog opens.
  const std::string text = FSpecs->Edits[Side] ? FSpecs->Edits[Side]->Text() : session->GetSpecs(Side);
  // Clipboard specs are ruled out before the URL test and so go to the local dialog.
  if (!IsClipSpec(text) && VtIsURL(text)) SpecSaveAsProfile(Side);
  else SpecSaveAsLocal(Side);
}

void TFileView::SpecSaveAsLocal(TFileSide Side)
{
  TFileSession* session = GetSession();
  if (!session || !session->Supports(Side)) return;
  const std::weak_ptr<bool> alive = FAlive;
  DvFileSaveDlgAsync(this, *session, Side, [this, alive, Side](bool Saved) {
    if (Saved && AliveView(alive)) SpecSaveCompleted(Side);
  });
}

void TFileView::SpecSaveAsProfile(TFileSide Side)
{
  TFileSession* session = GetSession();
  if (!session || !session->Supports(Side)) return;
  if (!DvFileProfileSaveDlgAsync) {
    SpecSaveAsLocal(Side);
    return;
  }
  const std::weak_ptr<bool> alive = FAlive;
  DvFileProfileSaveDlgAsync(this, *session, Side, [this, alive, Side](bool Saved) {
    if (Saved && AliveView(alive)) SpecSaveCompleted(Side);
  });
}

void TFileView::SpecSaveCompleted(TFileSide Side)
{
  TFileSession* session = GetSession();
  // Matters only outside a merge, when left and right show the same entry. Saving one side then
  // leaves the other with content older than the file.
  if (!session || IsMerge() || (Side != fsLeft && Side != fsRight)) return;
  const TFileSide other = Side == fsLeft ? fsRight : fsLeft;
  IVfsEntry* entry = session->GetEntry(Side);
  if (!entry || !session->Supports(other) || session->GetEntry(other) != entry) return;
  // The other pane shows the file just written.
  const IVfsEntryRef saved(entry);
  const std::weak_ptr<bool> alive = FAlive;
  auto answered = [this, alive, other, saved](bool Reload) {
    TFileSession* s = AliveView(alive) ? GetSession() : nullptr;
    if (!s) return;
    // On No, nothing is reloaded. The session's needs-reload state is reset for the saved entry.
    if (!Reload) {
      s->ResetNeedsReload(saved.get());
      return;
    }
    s->ConReload(other);
    s->ProcessChanges();
  };
  const bool unsaved = ConNeedsSave(*session, other);
  // The only case without a question, answered on the spot as a Yes. Unsaved edits in the other
  // pane still lead to the warning below.
  if (!unsaved && ChangeAutoReload()) {
    answered(true);
    return;
  }
  // The text names the pane to be reloaded, not the one saved: after saving left, the question is
  // about the right file.
  DvMessageDlgAsync(this, VtLoadResString(unsaved ? SFileChangedDiscard[other] : SFileChangedReload[other]),
                    unsaved ? mtWarning : mtConfirmation, TMsgDlgButtons{mbYes, mbNo},
                    TVtModalResultProc([answered](TModalResult Result) { answered(Result == mrYes); }));
}

void TFileView::SessionConNeedsSaveChanged(void* /*Sender*/, TFileSide Side)
{
  if (TViewForm* form = GetForm()) form->UpdateNeedsSave();
  TFileSession* session = GetSession();
  // The output's save button is not handled here, but the form update above and EnableControls
  // below run for that side too.
  if (session && Side != fsOutput)
    if (TUiToolButton* save = FSpecs->SaveBtns[Side]) {
      // Shown only while the side can be edited (the toolbar's own
      // visibility pass keeps what the button wants).
      save->SetWantVisible(!session->GetAnyNoEdit(Side));
      save->UpdateVisible();
      // Comes after the visibility update, so the layout is computed with the button's new state.
      FSpecs->Resize(Side);
    }
  EnableControls();
}
