/*
 * Asks about unsaved sides of a file session and saves the chosen ones, each step in a blocking
 * form and in an asynchronous one that answers through Done. FileConfirmSaveSides picks the sides,
 * TFileConfirmSaveDialog lets the user narrow them, and each remaining side then goes through the
 * overwrite prompt or the save panel, as SavesInPlace decides. Both of these first ask about
 * unresolved conflicts. The first cancelled or failed save ends the run with false, and sides
 * saved before it stay saved. The asynchronous forms keep a reference to the session, which must
 * outlive the last answer.
 */
#include "DlgFileConfirmSave.h"

#include "DvDirSession.h"
#include "DvFileDlgs.h"
#include "DvFileSession.h"
#include "DvJobs.h"
#include "DvMsgDlgs.h"
#include "DvPrefs.h"
#include "DvSpecStrings.h"
#include "DvState.h"
#include "DvViews.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UnixUtils.h"
#include "VtException.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"

#include "VfsEntryImpl.h"
#include "VfsJobs.h"
#include "VfsLocalResourceImpl.h"
#include "VfsManagerImpl.h"

#include <QApplication>
#include <QStyle>

#include <algorithm>
#include <memory>
#include <string>

namespace {

// The stored choice of "Keep file read-only"; its default without a state.
bool ConfirmSaveKeepReadOnly() { return StateManager ? GetDvState().BackupOnSaveKeepReadOnly() : true; }

void ConfirmSaveStoreKeepReadOnly(bool Value)
{
  // Without a state there is nowhere to store the choice, and GetDvState must not be reached.
  if (!StateManager) return;
  TDvState& state = GetDvState();
  state.SetBools(TDvState::ipBackupOnSaveKeepReadOnly, Value);
  state.Save();
}

std::string ConfirmSaveSideName(TFileSide Side) { return VtLoadResString(*SFileSide[Side]); }

// What the overwrite prompt asks about the file a side is saved to.
struct TOverwriteQuestion {
  std::string Text;  // empty: nothing to ask
  bool ReadOnly = false;
  // Set only together with ReadOnly, so code that tells the two questions apart has to test
  // CheckOut first.
  bool CheckOut = false;
};

// Resolves the file Side is saved to (waiting for the file system's jobs)
// and what to ask before it is overwritten.
TOverwriteQuestion OverwriteQuestionOf(TComponent* AOwner, TFileSession& Session, TFileSide Side)
{
  IVfsEntryRef entry;
  TFileContent* content = Session.GetCon(Side);
  try {
    TJobContext context(AOwner);
    const std::string& target = Session.SaveTargetSpec();
    // The session's save target goes before the side's own file, since that is where the save will
    // go. An output is looked up by its name; another side uses the entry its content already
    // holds, and is looked up by name only when it has none.
    TVfsGetEntryJob* resolve = nullptr;
    if (!target.empty()) resolve = VfsManager()->GetEntry(&context, target);
    else if (Side == fsOutput) resolve = VfsManager()->GetEntry(&context, Session.GetSpecs(fsOutput));
    else if (content && content->Entry()) {
      entry = content->EntryRef();
      // The attributes as they are now: a local file is read again at once,
      // another with its folder's listing.
      if (TVfsEntry* local = entry->IsLocal() ? AsTVfsEntry(entry.get()) : nullptr)
        UpdateLocalEntryAttributes(nullptr, local, {});
      else if (const IVfsEntryRef parent = entry->Parent())
        parent->Refresh(&context, false, 0);
    } else if (content && !content->Spec().empty()) {
      resolve = VfsManager()->GetEntry(&context, content->Spec());
    }
    context.Run();
    // The lookup and the folder refresh are jobs of this context; their results may be read only
    // after the wait.
    context.WaitFor();
    if (resolve && resolve->Status() == jsSuccess) entry = resolve->Entry();
  } catch (const Exception&) {
    // Nothing found to ask about: the save itself reports what is wrong.
    VtNotifyIfBadException();
  }
  TOverwriteQuestion question;
  // A target that was not found gives an empty question, which the callers take as leave to save
  // without a prompt.
  if (!entry) return question;
  question.ReadOnly = entry->IsReadOnly();
  const TVcsStatus status = entry->VcsStatus();
  // A check-out is needed when the file is under version control, read-only and not checked out
  // yet. A read-only file with an empty status gets the plain read-only question instead.
  question.CheckOut = !status.Empty() && question.ReadOnly && !status.Contains(vcsCheckedOut);
  // A single & in a caption marks the accelerator key, so "a&b.txt" is passed as "a&&b.txt" to be
  // shown as it is.
  const std::string spec = VtStringReplace(entry->Spec(), "&", "&&", {rfReplaceAll});
  if (question.CheckOut) question.Text = ::Format(VtLoadResString(SFileConfirmCheckOut), {spec});
  else if (question.ReadOnly) question.Text = ::Format(VtLoadResString(SFileConfirmReadOnly), {spec});
  return question;
}

// The question's dialog, not shown; with the "Keep file read-only" box for
// a read-only file.
TDvMessageForm* OverwriteDialogOf(TComponent* AOwner, const TOverwriteQuestion& Question)
{
  TDvMessageForm* form = DvCreateMessageDialog(AOwner, Question.Text, mtConfirmation, {mbYes, mbNo}, 0, "");
  // A check-out question gets no box, because OverwriteAnswered refuses it whatever the user
  // answers.
  if (Question.ReadOnly && !Question.CheckOut) {
    form->SetPosition(poScreenCenter);
    auto* keep = new TUiCheckBox(form);
    keep->SetName("KeepReadOnlyEdit");
    keep->SetCaption(VtLoadResString(SFileConfirmKeepReadOnly));
    keep->SetChecked2(ConfirmSaveKeepReadOnly());
    keep->SetParent(form);
    // Laid out again after the box has its parent, so that the form takes the added control into
    // account.
    form->DoResize();
  }
  return form;
}

// After the question: whether to save. A check-out is refused here (this
// platform's version control checks nothing out); a Yes to the read-only
// question stores the box at once.
bool OverwriteAnswered(const TOverwriteQuestion& Question, bool Yes, const TUiCheckBox* Keep)
{
  if (!Yes) return false;
  if (Question.CheckOut) return false;
  // Stored only after a Yes, and before the save: OverwriteSave reads the choice back from the
  // state and not from the box. Keep is null for a dialog without the box.
  if (Question.ReadOnly && Keep) ConfirmSaveStoreKeepReadOnly(Keep->Checked());
  return true;
}

// Saves Side to its own file; the error text, empty on success.
std::string OverwriteSave(TFileSession& Session, TFileSide Side)
{
  TFileContent* content = Session.GetCon(Side);
  // A side without content has nothing to write and counts as saved.
  if (!content) return {};
  return content->Save(ConfirmSaveKeepReadOnly());
}

// Done gets false only once the message is closed, so whatever follows a failed save does not
// appear over the error.
void ShowErrorAsync(TComponent* AOwner, const std::string& Text, TVtModalDoneProc Done)
{
  DvMessageDlgAsync(AOwner, Text, mtError, {mbOK}, TVtModalResultProc([Done = std::move(Done)](TModalResult) {
                      if (Done) Done(false);
                    }));
}

// The save panel's values for Side.
struct TSavePanelData {
  std::string DefaultExt, FileName, Filter, Title;
  // Chooses the panel with encoding and line endings, and whether SaveData reaches the content at
  // all.
  bool Text = false;
  TFileSaveData SaveData;
};

TSavePanelData SavePanelDataOf(const TFileSession& Session, TFileSide Side)
{
  TSavePanelData data;
  data.DefaultExt = Session.GetSaveDefaultExt();
  data.Filter = Session.GetSaveFilter();
  data.FileName = DvFileSaveProposedName(Session, Side);
  data.Title = VtLoadResString(SFileSaveAsTitle);
  // An edit session has one file to speak of, so the side is named only in the titles of the
  // others.
  if (Session.Verb() != verbEdit) data.Title += " - " + ConfirmSaveSideName(Side);
  data.Text = Session.Noun() == nounText;
  if (const TFileContent* content = Session.GetCon(Side)) {
    // The panel starts with the code page and line endings the text has now. Without a line list
    // SaveData keeps its defaults.
    if (TVtLineList* list = content->GetList()) {
      data.SaveData.CodePage = list->GetCodePage();
      data.SaveData.LineEnding = list->GetEndingStyle();
    }
  }
  return data;
}

// Saves Side under FileName; the error text, empty on success.
std::string SaveAsChosen(TFileSession& Session, TFileSide Side, const TSavePanelData& Data, const std::string& FileName,
                         const TFileSaveData& SaveData)
{
  TFileContent* content = Session.GetCon(Side);
  if (!content) return {};
  // The null pointer tells SaveAs that there is no encoding choice, so SaveData is ignored for
  // anything but text.
  return content->SaveAs(FileName, Data.Text ? &SaveData : nullptr);
}

void BringOwnerViewToFront(TComponent* AOwner)
{
  // The cast gives null for an owner that is no view, and for no owner, and then nothing is
  // raised.
  if (auto* view = dynamic_cast<TView*>(AOwner)) view->BringViewToFront();
}

// Whether Side is saved through the overwrite prompt (else the save panel).
bool SavesInPlace(const TFileSession& Session, TFileSide Side)
{
  // An output with a save target goes through the overwrite prompt even when its own name is empty
  // or cannot be saved to, because the target already says where to write.
  return FileCanSave(Session.GetSpecs(Side)) || (!Session.SaveTargetSpec().empty() && Side == fsOutput);
}

// The chain of saves after the confirmation, side by side; lives until the
// last save's answer.
struct TConfirmSaveChain : std::enable_shared_from_this<TConfirmSaveChain> {
  TComponent* Owner = nullptr;
  // Not owned; the session has to stay alive until Done has been called.
  TFileSession* Session = nullptr;
  TFileSides Sides;
  TFileSide Side = fsLeft;
  TVtModalDoneProc Done;

  void Confirm()
  {
    // A side that was not chosen counts as a success, which moves the chain on. With right and
    // output chosen, left is skipped, right is saved, center is skipped, output is saved and Done
    // gets true.
    if (!Sides.Contains(Side)) {
      Next(true);
      return;
    }
    // The callback holds the only lasting reference to the chain. The creator's pointer is gone as
    // soon as the first prompt has been opened, so capturing a bare this would leave the answer
    // without an object.
    auto self = shared_from_this();
    auto next = [self](bool Succeeded) { self->Next(Succeeded); };
    if (SavesInPlace(*Session, Side))
      DvFileConfirmOverwriteDlgAsync(Owner, *Session, Side, next);
    else
      DvFileSaveDlgAsync(Owner, *Session, Side, next);
  }

  void Next(bool Succeeded)
  {
    // Relies on fsOutput being the last side, as the loops over the sides do. A failure on the
    // right side ends the chain here: center and output are not asked about.
    if (Succeeded && Side < fsOutput) {
      Side = static_cast<TFileSide>(Side + 1);
      Confirm();
      return;
    }
    // Done is moved out before the call, so it runs once and the chain keeps nothing that it
    // captured.
    if (TVtModalDoneProc done = std::move(Done)) done(Succeeded);
  }
};

// The question before an output with Count unresolved conflicts is saved:
// Save (mrYes) before Cancel.
TDvCocoaAlert* UnresolvedAlertOf(TComponent* AOwner, std::int32_t Count)
{
  // The caller has to release the alert: the asynchronous form by Autorelease, the blocking one
  // through a unique_ptr.
  auto* alert = new TDvCocoaAlert(AOwner);
  alert->SetAlertStyle(asWarning);
  alert->SetMessageText(::Format(VtLoadResString(SFileConfirmUnresolved), {Count}));
  alert->AddButtonWithTitle(VtLoadResString(SFileConfirmUnresolvedSave), mrYes);
  alert->AddCancelButton();
  return alert;
}

// A save of a side that answers through Done.
using TSideSaveAsync = void (*)(TComponent* AOwner, TFileSession& Session, TFileSide Side, TVtModalDoneProc Done);

// Runs Save once the user agreed to save Side with its unresolved conflicts
// (at once when there are none); Done(false) on Cancel.
void ConfirmUnresolvedAsync(TComponent* AOwner, TFileSession& Session, TFileSide Side, TSideSaveAsync Save,
                            TVtModalDoneProc Done)
{
  const std::int32_t count = DvFileUnresolvedConflicts(Session, Side);
  if (count == 0) {
    // Without conflicts Save runs inside this call, so Done may be called before the function
    // returns.
    Save(AOwner, Session, Side, std::move(Done));
    return;
  }
  TDvCocoaAlert* alert = UnresolvedAlertOf(AOwner, count);
  alert->Autorelease();
  alert->ShowFormModalAsync(
      TVtModalResultProc([AOwner, &Session, Side, Save, Done = std::move(Done)](TModalResult Result) mutable {
        // Anything but the Save button, closing the alert included, counts as Cancel.
        if (Result == mrYes) Save(AOwner, Session, Side, std::move(Done));
        else if (Done) Done(false);
      }));
}

// The blocking form: true when there is nothing to ask or the user said Save.
bool ConfirmUnresolved(TComponent* AOwner, const TFileSession& Session, TFileSide Side)
{
  const std::int32_t count = DvFileUnresolvedConflicts(Session, Side);
  if (count == 0) return true;
  const std::unique_ptr<TDvCocoaAlert> alert(UnresolvedAlertOf(AOwner, count));
  return alert->ShowFormModal() == mrYes;
}

}  // namespace

std::int32_t DvFileUnresolvedConflicts(const TFileSession& Session, TFileSide Side)
{
  if (Side != fsOutput || Session.Verb() != verbMerge || !Session.Supports(fsOutput)) return 0;
  // A negative count becomes 0, because the callers compare with 0 to decide whether to ask.
  return std::max(Session.GetConflictCount(), 0);
}

// ---------------------------------------------------------------------------
// Which sides

TFileSides FileConfirmSaveSides(const TFileSession& Session, TFileSides Sides, bool Force)
{
  // A merge output marked for a forced save takes the place of the other sides instead of joining
  // them: if the left side is changed as well, only the output is offered. An output without a
  // name takes this path only with Force. Otherwise the sides that need saving are used. The
  // product at the end keeps just the sides the caller asked about, so the result may be empty.
  TFileSides result;
  const TFileContent* output = Session.Supports(fsOutput) ? Session.GetCon(fsOutput) : nullptr;
  if (Session.Verb() == verbMerge && output && (Force || !Session.GetSpecs(fsOutput).empty()) &&
      output->GetForceSave())
    result.Include(fsOutput);
  else
    result = Session.GetConNeedsSaveSides();
  return result * Sides;
}

// ---------------------------------------------------------------------------
// TFileConfirmSaveDialog

TFileConfirmSaveDialog::TFileConfirmSaveDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("FileConfirmSaveDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    // Lets KeyDown below see a key before the focused button or check box does.
    SetKeyPreview(true);
    SetClientWidth(320);
    SetClientHeight(120);

    Image = new TUiImage(this);
    Image->SetName("Image");
    Image->SetParent(this);
    Image->SetTransparent(true);
    Image->SetBounds(16, 16, 32, 32);
    TBitmap bitmap;
    bitmap.SetImage(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32).toImage());
    Image->Picture().SetGraphic(&bitmap);

    ConfirmLbl = new TUiLabel(this);
    ConfirmLbl->SetName("ConfirmLbl");
    ConfirmLbl->SetParent(this);
    ConfirmLbl->SetFontStyle({fsBold});
    ConfirmLbl->SetAutoSize(true);
    ConfirmLbl->SetBounds(64, 16, 240, 17);

    // The boxes get no top here, since Prepare stacks the ones it shows and sets the height of the
    // dialog.
    const auto makeEdit = [this](const char* Name) {
      auto* edit = new TUiCheckBox(this);
      edit->SetName(Name);
      edit->SetParent(this);
      edit->SetLeft(64);
      return edit;
    };
    LeftEdit = makeEdit("LeftEdit");
    RightEdit = makeEdit("RightEdit");
    CenterEdit = makeEdit("CenterEdit");

    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    YesBtn = new TUiYesBtn(this);
    YesBtn->SetName("YesBtn");
    YesBtn->SetParent(BtnPanel);
    NoBtn = new TUiNoBtn(this);
    NoBtn->SetName("NoBtn");
    NoBtn->SetParent(BtnPanel);
    CancelBtn = new TUiCancelBtn(this);
    CancelBtn->SetName("CancelBtn");
    CancelBtn->SetParent(BtnPanel);
  });
}

// Lets a plain letter or digit work as an accelerator without Alt. The base class goes first, and
// a key it has set to 0 is no longer in either range. Shift alone is accepted, while Ctrl, Alt and
// Meta combinations are left alone. The key is swallowed only when a control has taken the
// character.
void TFileConfirmSaveDialog::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  TDvDialog::KeyDown(Key, Shift);
  const bool letterOrDigit = (Key >= VK_0 && Key <= VK_0 + 9) || (Key >= VK_A && Key <= VK_A + 25);
  if (!letterOrDigit || !(Shift * TShiftState({ssCtrl, ssAlt, ssMeta})).Empty()) return;
  TLMKey accel{CM_DIALOGCHAR, Key, 0, 0};
  if (DialogChar(accel)) Key = 0;
}

void TFileConfirmSaveDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(SFileConfirmSaveCaption));
  // These captions suit the choice between several sides; for a single side Prepare replaces the
  // question and both buttons, so it has to run after this.
  ConfirmLbl->SetCaption(VtLoadResString(SFileConfirmSave));
  LeftEdit->SetCaption(VtLoadResString(SFileConfirmSaveLeftEdit));
  RightEdit->SetCaption(VtLoadResString(SFileConfirmSaveRightEdit));
  CenterEdit->SetCaption(VtLoadResString(SFileConfirmSaveCenterEdit));
  YesBtn->SetCaption(VtLoadResString(SFileConfirmSaveChecked));
  NoBtn->SetCaption(VtLoadResString(SFileConfirmSaveDiscardAll));
  YesBtn->SetDefault(true);
}

TUiCheckBox* TFileConfirmSaveDialog::EditOf(TFileSide Side) const
{
  switch (Side) {
    case fsLeft: return LeftEdit;
    case fsRight: return RightEdit;
    case fsCenter: return CenterEdit;
    // The output has no box, so callers that use the answer unchecked must loop over the other
    // three sides only.
    case fsOutput: return nullptr;
  }
  return nullptr;
}

void TFileConfirmSaveDialog::Prepare(TFileSession& Session, TFileSides Sides)
{
  FSession = &Session;
  FSides = Sides;
  int count = 0;
  TFileSide only = fsLeft;
  for (int s = fsLeft; s <= fsOutput; ++s)
    if (Sides.Contains(static_cast<TFileSide>(s))) {
      ++count;
      // Ends as the last side found, which is the only one when count is 1; it is not used
      // otherwise.
      only = static_cast<TFileSide>(s);
    }
  int bottom = Image->Top() + Image->Height();
  if (count == 1) {
    // Hidden boxes also matter on closing: DoClose skips them, so the single side stays chosen
    // after Yes.
    for (TFileSide side : {fsLeft, fsRight, fsCenter}) EditOf(side)->SetVisible(false);
    static constexpr const TVtResourceString* questions[] = {&SFileConfirmSaveLeft, &SFileConfirmSaveRight,
                                                             &SFileConfirmSaveCenter, &SFileConfirmSaveOutput};
    // An edit session asks about "the file" without naming a side; the table is indexed by the
    // side's value and has to follow the order of TFileSide.
    ConfirmLbl->SetCaption(VtLoadResString(Session.Verb() == verbEdit && only != fsOutput ? SFileConfirmSaveFile
                                                                                          : *questions[only]));
    YesBtn->SetCaption(VtLoadResString(SFileConfirmSaveYes));
    NoBtn->SetCaption(VtLoadResString(SFileConfirmSaveNo));
  } else {
    // Stacks the boxes below the question. At 96 dpi, with the label at 16 and 17 high, the first
    // box starts at 33 + 8 = 41. Two boxes 20 high then end at 61 and 89, and the dialog's height
    // is 89 + 8 plus the button row. A chosen output gets no box and is saved with any Yes.
    int top = ConfirmLbl->Top() + ConfirmLbl->Height();
    for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
      TUiCheckBox* edit = EditOf(side);
      const bool shown = Sides.Contains(side);
      edit->SetVisible(shown);
      if (!shown) continue;
      edit->SetChecked2(true);
      top += UiScaleFrom96(this, 8);
      edit->SetTop(top);
      top += edit->Height();
    }
    // The icon ends at 16 + 32 = 48 at 96 dpi, and the button row must not rise above that when
    // the stack is shorter.
    bottom = std::max(bottom, top);
  }
  SetClientHeight(bottom + UiScaleFrom96(this, 8) + BtnPanel->Height());
}

void TFileConfirmSaveDialog::DoShow()
{
  TDvDialog::DoShow();
  MessageBeep(BeepType[mtWarning]);
}

void TFileConfirmSaveDialog::DoClose(TCloseAction& Action)
{
  // Turns the answer into the final FSides, which both ways of showing the dialog read afterwards.
  // Yes takes out the sides whose visible box is unchecked; No empties the set, so nothing is
  // saved and the caller still gets true. On Cancel the set stays as it was, and the callers test
  // the result before they use it.
  TDvDialog::DoClose(Action);
  if (ModalResult() == mrYes) {
    for (TFileSide side : {fsLeft, fsRight, fsCenter})
      if (EditOf(side)->Visible() && !EditOf(side)->Checked()) FSides.Exclude(side);
  } else if (ModalResult() == mrNo) {
    FSides = {};
  }
}

void TFileConfirmSaveDialog::ShowModalAsyncEx(TComponent* AOwner, TFileSession& Session, TFileSides Sides, bool Force,
                                              TVtModalDoneProc Done)
{
  const TFileSides sides = FileConfirmSaveSides(Session, Sides, Force);
  if (sides.Empty()) {
    // With nothing to save, Done is called at once, before this function returns, and no dialog is
    // made.
    if (Done) Done(true);
    return;
  }
  BringOwnerViewToFront(AOwner);
  auto* dialog = new TFileConfirmSaveDialog(AOwner);
  dialog->Autorelease();
  dialog->Prepare(Session, sides);
  dialog->FDone = std::move(Done);
  dialog->ShowModalAsync(TVtModalResultProc([dialog](TModalResult Result) {
    // Taken out of the dialog, as the members below are, because the dialog is released after
    // closing while the chain may still be waiting for answers.
    TVtModalDoneProc done = std::move(dialog->FDone);
    if (Result != mrYes && Result != mrNo) {
      if (done) done(false);
      return;
    }
    auto chain = std::make_shared<TConfirmSaveChain>();
    chain->Owner = dialog->Owner();
    chain->Session = dialog->FSession;
    chain->Sides = dialog->FSides;
    chain->Done = std::move(done);
    chain->Confirm();
  }));
}

bool TFileConfirmSaveDialog::ShowModalEx(TComponent* AOwner, TFileSession& Session, TFileSides Sides, bool Force)
{
  const TFileSides sides = FileConfirmSaveSides(Session, Sides, Force);
  if (sides.Empty()) return true;
  BringOwnerViewToFront(AOwner);
  // The inner block destroys the dialog before the first save prompt opens; only the chosen sides
  // outlive it.
  TFileSides chosen;
  {
    TFileConfirmSaveDialog dialog(AOwner);
    dialog.Prepare(Session, sides);
    const TModalResult result = dialog.ShowModal();
    if (result != mrYes && result != mrNo) return false;
    chosen = dialog.FSides;
  }
  for (int s = fsLeft; s <= fsOutput; ++s) {
    const auto side = static_cast<TFileSide>(s);
    if (!chosen.Contains(side)) continue;
    // The same choice and order as in the chain, with the loop waiting for each answer.
    const bool saved = SavesInPlace(Session, side) ? DvFileConfirmOverwriteDlg(AOwner, Session, side)
                                                   : DvFileSaveDlg(AOwner, Session, side);
    if (!saved) return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// Overwriting

namespace {

void OverwriteSaveAsync(TComponent* AOwner, TFileSession& Session, TFileSide Side, TVtModalDoneProc Done)
{
  // Even this form waits here for the file system, since the question depends on the file's
  // attributes.
  const TOverwriteQuestion question = OverwriteQuestionOf(AOwner, Session, Side);
  // Shared by the path without a question and the one after a Yes. Its Done is a parameter, so
  // that the caller's callback is moved into exactly one of the two paths.
  auto save = [AOwner, &Session, Side](TVtModalDoneProc Done) {
    const std::string error = OverwriteSave(Session, Side);
    if (!error.empty()) ShowErrorAsync(AOwner, error, std::move(Done));
    else if (Done) Done(true);
  };
  if (question.Text.empty()) {
    save(std::move(Done));
    return;
  }
  TDvMessageForm* form = OverwriteDialogOf(AOwner, question);
  form->Autorelease();
  form->ShowModalAsync(
      TVtModalResultProc([form, question, save, Done = std::move(Done)](TModalResult Result) mutable {
        // The box is read while the form still exists, during the callback of its own closing.
        if (!OverwriteAnswered(question, Result == mrYes, form->CheckBox())) {
          if (Done) Done(false);
          return;
        }
        save(std::move(Done));
      }));
}

bool OverwriteSaveBlocking(TComponent* AOwner, TFileSession& Session, TFileSide Side)
{
  const TOverwriteQuestion question = OverwriteQuestionOf(AOwner, Session, Side);
  if (!question.Text.empty()) {
    const std::unique_ptr<TDvMessageForm> form(OverwriteDialogOf(AOwner, question));
    const TModalResult result = form->ShowModal();
    // The box belongs to the form, so its state has to be stored before the block ends and deletes
    // the form.
    if (!OverwriteAnswered(question, result == mrYes, form->CheckBox())) return false;
  }
  const std::string error = OverwriteSave(Session, Side);
  if (error.empty()) return true;
  DvMessageDlg(AOwner, error, mtError, {mbOK});
  return false;
}

}  // namespace

void DvFileConfirmOverwriteDlgAsync(TComponent* AOwner, TFileSession& Session, TFileSide Side, TVtModalDoneProc Done)
{
  // The conflict question comes first; a Cancel there means the file is not even looked up.
  ConfirmUnresolvedAsync(AOwner, Session, Side, &OverwriteSaveAsync, std::move(Done));
}

bool DvFileConfirmOverwriteDlg(TComponent* AOwner, TFileSession& Session, TFileSide Side)
{
  return ConfirmUnresolved(AOwner, Session, Side) && OverwriteSaveBlocking(AOwner, Session, Side);
}

// ---------------------------------------------------------------------------
// Save As

std::string DvFileSaveProposedName(const TFileSession& Session, TFileSide Side)
{
  std::string name = Session.GetSpecs(Side);
  if (!name.empty()) {
    const TFileContent* content = Session.GetCon(Side);
    // A name that cannot be saved to is dropped, which leads to the folder's proposal below.
    if (!FileCanSave(name)) name.clear();
    else if (Side != fsOutput && content && content->GetConvertNoEdit()) name = DvChangeFileExt(name, ".txt");
  }
  // A session opened from a folder comparison proposes the place of this side there. Without one
  // the answer stays empty.
  if (name.empty() && Session.Dir()) name = Session.Dir()->GetChildSpec(const_cast<TFileSession*>(&Session), Side);
  return name;
}

namespace {

void SavePanelSaveAsync(TComponent* AOwner, TFileSession& Session, TFileSide Side, TVtModalDoneProc Done)
{
  const TSavePanelData data = SavePanelDataOf(Session, Side);
  // The panel's data is captured by value, because the panel answers after this function has
  // returned.
  auto saved = [AOwner, &Session, Side, data](const std::string& FileName, const TFileSaveData& SaveData,
                                                TVtModalDoneProc Done) {
    const std::string error = SaveAsChosen(Session, Side, data, FileName, SaveData);
    if (!error.empty()) ShowErrorAsync(AOwner, error, std::move(Done));
    else if (Done) Done(true);
  };
  if (data.Text) {
    TDvSaveTextFileDialog::ExecuteAsyncEx(
        AOwner, data.DefaultExt, data.FileName, data.Filter, data.Title, data.SaveData.CodePage,
        data.SaveData.LineEnding,
        [saved, Done = std::move(Done)](bool Accepted, const std::string& FileName, std::uint32_t CodePage,
                                        TVtLineEndingStyle LineEnding) mutable {
          if (!Accepted) {
            if (Done) Done(false);
            return;
          }
          // Saves with the encoding and line endings picked in the panel, not with those the text
          // had.
          saved(FileName, TFileSaveData{CodePage, LineEnding}, std::move(Done));
        });
  } else {
    TDvSaveDialog::ExecuteAsyncEx<TDvSaveDialog>(
        AOwner, data.DefaultExt, data.FileName, data.Filter, data.Title,
        [saved, data, Done = std::move(Done)](bool Accepted, const std::string& FileName) mutable {
          if (!Accepted) {
            if (Done) Done(false);
            return;
          }
          // SaveData only fills the parameter here; SaveAsChosen passes none of it on when the
          // content is not text.
          saved(FileName, data.SaveData, std::move(Done));
        });
  }
}

bool SavePanelSave(TComponent* AOwner, TFileSession& Session, TFileSide Side)
{
  const TSavePanelData data = SavePanelDataOf(Session, Side);
  // Kept outside the block so that the panel is gone before the file is written or an error is
  // shown.
  std::string fileName;
  {
    // The code page and line endings travel unchanged through the panel.
    const std::unique_ptr<TDvSaveDialog> dialog(data.Text ? new TDvSaveTextFileDialog(AOwner)
                                                          : new TDvSaveDialog(AOwner));
    dialog->SetDefaultExt(data.DefaultExt);
    dialog->SetFileName(data.FileName);
    dialog->SetFilter(data.Filter);
    dialog->SetTitle(data.Title);
    if (!dialog->Execute()) return false;
    fileName = dialog->FileName();
  }
  const std::string error = SaveAsChosen(Session, Side, data, fileName, data.SaveData);
  if (error.empty()) return true;
  DvMessageDlg(AOwner, error, mtError, {mbOK});
  return false;
}

}  // namespace

void DvFileSaveDlgAsync(TComponent* AOwner, TFileSession& Session, TFileSide Side, TVtModalDoneProc Done)
{
  ConfirmUnresolvedAsync(AOwner, Session, Side, &SavePanelSaveAsync, std::move(Done));
}

bool DvFileSaveDlg(TComponent* AOwner, TFileSession& Session, TFileSide Side)
{
  return ConfirmUnresolved(AOwner, Session, Side) && SavePanelSave(AOwner, Session, Side);
}

// ---------------------------------------------------------------------------
// Discarding

void DvFileConfirmDiscardDlgAsync(TComponent* AOwner, TFileSession& Session, TVtModalDoneProc Done)
{
  // Outside a merge, discarding starts with the offer to save any of the four sides, and true
  // means they were saved or given up.
  if (Session.Verb() != verbMerge) {
    TFileConfirmSaveDialog::ShowModalAsyncEx(AOwner, Session, {fsLeft, fsRight, fsCenter, fsOutput}, false,
                                             std::move(Done));
    return;
  }
  if (!Session.GetNeedsSave()) {
    if (Done) Done(true);
    return;
  }
  // A merge is not offered a save here, only a warning. OK answers true with nothing written,
  // which leaves the discarding to the caller.
  DvMessageDlgAsync(AOwner, VtLoadResString(SFileDiscardChanges), mtWarning, {mbOK, mbCancel},
                    TVtModalResultProc([Done = std::move(Done)](TModalResult Result) {
                      if (Done) Done(Result == mrOK);
                    }));
}
