/*
 * Compares two files with jobs in a TJobContext and turns the outcome into an opened view or an
 * exit code. ShowModalEx drives the run: Prepare fills the controls, Start creates the jobs, then
 * the context runs and is waited for. GetEntryCompleted starts the comparison once both entries
 * are known, and ContextCompleted records status and exit code. FContext doubles as the sign that
 * work is going on: completion moves it to FRetiredContext, and closing or destroying the dialog
 * earlier cancels it and waits. The modal result finally decides what happens with the files.
 */
#include "DlgQuickCompare.h"

#include "DvAppHooks.h"
#include "DvDirSession.h"
#include "DvFileSession.h"
#include "DvGeneralPrefs.h"
#include "DvImages.h"
#include "DvJobs.h"
#include "DvPrefs.h"
#include "DvQuickCompare.h"
#include "DvViews.h"
#include "LclTimer.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiText.h"
#include "VtMainThread.h"

#include "VfsJobs.h"
#include "VfsManagerImpl.h"

#include <QApplication>
#include <QStyle>

#include <string>

void (*TQuickCompareDialog::OnStarted)(TQuickCompareDialog& Dialog) = nullptr;

TQuickCompareDialog::TQuickCompareDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("QuickCompareDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(385);
    SetClientHeight(199);

    AppImage = new TUiImage(this);
    AppImage->SetName("AppImage");
    AppImage->SetParent(this);
    AppImage->SetTransparent(true);
    AppImage->SetBounds(16, 16, 32, 32);
    TBitmap bitmap;
    // Without a window icon the style's computer icon is used, so the picture is not left empty.
    bitmap.SetImage(QApplication::windowIcon().isNull()
                        ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32).toImage()
                        : QApplication::windowIcon().pixmap(32, 32).toImage());
    AppImage->Picture().SetGraphic(&bitmap);

    // File names may contain "&", which has to show as it is and not as an accelerator mark.
    const auto specLbl = [this](const char* Name, int Top) {
      auto* label = new TUiLabel(this);
      label->SetName(Name);
      label->SetParent(this);
      label->SetShowAccelChar(false);
      label->SetAutoSize(false);
      label->SetBounds(64, Top, 313, 17);
      return label;
    };
    LeftSpecLbl = specLbl("LeftSpecLbl", 16);
    RightSpecLbl = specLbl("RightSpecLbl", 36);

    QuickCompareLbl = new TUiLabel(this);
    QuickCompareLbl->SetName("QuickCompareLbl");
    QuickCompareLbl->SetParent(this);
    QuickCompareLbl->SetBounds(64, 68, 100, 17);

    ResultsImage = new TUiImage(this);
    ResultsImage->SetName("ResultsImage");
    ResultsImage->SetParent(this);
    ResultsImage->SetTransparent(true);
    ResultsImage->SetBounds(170, 68, 16, 16);

    ResultsLbl = new TUiLabel(this);
    ResultsLbl->SetName("ResultsLbl");
    ResultsLbl->SetParent(this);
    ResultsLbl->SetFontStyle({fsBold});
    ResultsLbl->SetBounds(192, 68, 185, 17);

    SessionClassEdit = new TUiComboBox(this);
    SessionClassEdit->SetName("SessionClassEdit");
    SessionClassEdit->SetParent(this);
    SessionClassEdit->SetStyle(csDropDownList);
    SessionClassEdit->SetBounds(64, 96, 200, 24);
    SessionClassEdit->OnGetImageIndex = VtMethod<&TQuickCompareDialog::SessionClassEditGetImageIndex>(this);

    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    QuickCompareShowEdit = new TUiCheckBox(this);
    QuickCompareShowEdit->SetName("QuickCompareShowEdit");
    QuickCompareShowEdit->SetParent(BtnPanel);
    QuickCompareShowEdit->SetBounds(8, 8, 300, 20);
    OkBtn = new TUiOkBtn(this);
    OkBtn->SetName("OkBtn");
    OkBtn->SetParent(BtnPanel);
    // The button sets no result by itself; OkClick does so after it has stored the chosen kind.
    OkBtn->SetModalResult(mrNone);
    OkBtn->OnClick = VtMethod<&TQuickCompareDialog::OkClick>(this);
    CloseBtn = new TUiCloseBtn(this);
    CloseBtn->SetName("CloseBtn");
    CloseBtn->SetParent(BtnPanel);

    Timer = new TTimer(this);
    Timer->SetName("Timer");
    Timer->SetInterval(500);
    Timer->SetOnTimer(VtMethod<&TQuickCompareDialog::TimerTimer>(this));
  });
}

// The flag is cleared before the wait, because a queued ShowModalCallback may run during it and
// must find the dialog gone. The jobs report to methods of this object, so they have to end before
// it does. After a completed run FContext is null and there is nothing to wait for.
TQuickCompareDialog::~TQuickCompareDialog()
{
  *FAlive = false;
  if (FContext) {
    FContext->Cancel();
    FContext->WaitFor();
  }
}

void TQuickCompareDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(SQuickCompareCaption));
  QuickCompareLbl->SetCaption(VtLoadResString(SQuickCompareLbl));
  OkBtn->SetCaption(VtLoadResString(SQuickCompareOpenView));
  QuickCompareShowEdit->SetCaption(VtLoadResString(SQuickCompareShow));
  // The check box sits at the top of the button panel, the buttons below it.
  const int boxTop = UiScaleFrom96(this, 8);
  QuickCompareShowEdit->SetTop(boxTop);
  // At 96 DPI with a check box 20 high, the buttons start at 8 + 20 + 8 = 36. The panel height
  // follows from that, and the form height from the panel, so the order of these steps matters.
  BtnPanel->SetItemTop(boxTop + QuickCompareShowEdit->Height() + UiScaleFrom96(this, 8));
  BtnPanel->SetHeight(BtnPanel->ItemTop() + OkBtn->Height() + UiScaleFrom96(this, 8));
  SetClientHeight(SessionClassEdit->Top() + SessionClassEdit->Height() + UiScaleFrom96(this, 16) +
                  BtnPanel->Height());
  SetActiveControl(OkBtn);
}

// Tells a start from the command line from one in a folder view. ShowModalEx replaces a null owner
// by Application, so that case counts as the command line too.
bool TQuickCompareDialog::OwnedByApplication() const { return Owner() == Application; }

void TQuickCompareDialog::Prepare(const TFileSessionData& Data, TDirBaseSession* Dir)
{
  // Work goes on in this copy: resolved entries and the chosen kind are stored here and reach the
  // view through it, not through the caller's Data.
  FData = Data;
  FDirSession = Dir;
  FileDataNew(FData, Dir);
  LeftSpecLbl->MinimizeName(FData.Specs[fsLeft]);
  RightSpecLbl->MinimizeName(FData.Specs[fsRight]);

  TStrings& items = SessionClassEdit->Items();
  items.BeginUpdate();
  // FClasses and the items run in parallel, item i being FClasses[i]. Whatever adds to one must
  // add to the other, or OkClick would take the wrong kind.
  FClasses.clear();
  items.Clear();
  int selected = -1;
  const TSessionClassList& classes = GetSessionClasses();
  for (int i = 0; i < classes.Count(); ++i) {
    const TSessionClass cls = classes.Items(i);
    if (!cls->InheritsFrom(&TFileSession::ClassRec) || cls->Verb() != verbCompare) continue;
    // Taken before the push, so the size is the index the class is about to get: with two kinds in
    // the list it is 2.
    if (cls == FData.SessionClass) selected = static_cast<int>(FClasses.size());
    FClasses.push_back(cls);
    items.Add(cls->ClassTitle());
  }
  // A session class that the filter left out is appended, so the current kind can be shown as
  // selected. With no class at all the selection stays -1.
  if (selected < 0 && FData.SessionClass) {
    selected = static_cast<int>(FClasses.size());
    FClasses.push_back(FData.SessionClass);
    items.Add(FData.SessionClass->ClassTitle());
  }
  items.EndUpdate();
  if (ImageManager) SessionClassEdit->SetImages(ImageManager->MainImages);
  SessionClassEdit->SetItemIndex(selected);
  int width = SessionClassEdit->Width();
  for (int i = 0; i < items.Count(); ++i)
    width = std::max(width, UiTextWidth(SessionClassEdit, items.Strings(i)) + UiScaleFrom96(this, 48));
  // The list grows to its longest title but stays 8 off the right edge: at 96 DPI at most 385 - 64
  // - 8 = 313.
  SessionClassEdit->SetWidth(std::min(width, ClientWidth() - SessionClassEdit->Left() - UiScaleFrom96(this, 8)));
  if (ImageManager) ResultsImage->SetImages(ImageManager->ContentImages);
}

void TQuickCompareDialog::SessionClassEditGetImageIndex(void* /*Sender*/, int Index, TImageIndex& ImageIndex)
{
  // An index outside the list leaves ImageIndex as the caller set it.
  if (Index >= 0 && Index < static_cast<int>(FClasses.size())) ImageIndex = FClasses[Index]->ImageIndex();
}

// Only sets up the context and its jobs; ShowModalEx runs them afterwards. A side that already has
// its entry gets no job, and with both present the compare job is made right away.
void TQuickCompareDialog::Start()
{
  // Sets the first text now, as the timer would do so only after its first interval.
  TimerTimer(nullptr);
  Timer->SetEnabled(true);
  FContext = std::make_unique<TJobContext>(this);
  FContext->OnCompleted = VtMethod<&TQuickCompareDialog::ContextCompleted>(this);
  FContext->OnProgressStart = VtMethod<&TQuickCompareDialog::ContextProgressShow>(this);
  bool made = false;
  for (TFileSide side : {fsLeft, fsRight}) {
    if (FData.Entries[side]) continue;
    TVfsGetEntryJob* job = VfsManager()->GetEntry(FContext.get(), FData.Specs[side]);
    // The tag carries the side, since both jobs report to the same method.
    job->SetTag(side);
    job->OnCompleted = VtMethod<&TQuickCompareDialog::GetEntryCompleted>(this);
    made = true;
  }
  if (!made) CreateCompareJob();
}

// Runs once for each resolved side; the call that finds both entries present starts the
// comparison.
void TQuickCompareDialog::GetEntryCompleted(void* /*Sender*/, TJob* Job)
{
  auto* resolve = dynamic_cast<TVfsGetEntryJob*>(Job);
  if (!resolve || !FContext) return;
  const auto side = static_cast<TFileSide>(resolve->Tag());
  if (resolve->Status() == jsSuccess) {
    if (const IVfsEntryExRef entry = resolve->Entry()) {
      FData.Entries[side] = entry;
    } else {
      // The job succeeded but found no file. The entry stays empty, so no compare job is made and
      // ContextCompleted shows this message.
      FContext->CaptureError(::Format(VtLoadResString(SFileInputMissing),
                                      {VtLoadResString(*SFileSide[side]), FData.Specs[side]}));
    }
  }
  const TJobContextStatus status = FContext->Status();
  if (status == jcsCancelling || status == jcsCancelled) return;
  if (FData.Entries[fsLeft] && FData.Entries[fsRight] && !FJob) {
    CreateCompareJob();
    // The context is already running here, unlike in Start, so the new job has to be run by
    // itself.
    FJob->Run();
  }
}

void TQuickCompareDialog::CreateCompareJob()
{
  // A folder view always compares by rules. From the command line the preference decides, and
  // without preferences the binary or CRC comparison is used.
  const bool rules = !OwnedByApplication() ||
                     (PrefsManager && GetDvPrefs().Bools(TDvPrefs::ipQuickCompareRulesBased));
  FJob = FContext->MakeJob<TQuickCompareJob>(FDirSession,
                                             TFileInEntryArray{FData.Entries[fsLeft], FData.Entries[fsRight], nullptr},
                                             false, rules ? qcRulesBased : qcBinaryOrCRC32);
}

void TQuickCompareDialog::ContextProgressShow(void* /*Sender*/)
{
  // ShowModal blocks until the dialog closes, so it is queued and not called inside the context's
  // notice. The flag is shared because the dialog may be destroyed before the queue gets to it.
  VtQueueOnMainThread([this, alive = FAlive] {
    if (*alive) ShowModalCallback();
  });
}

void TQuickCompareDialog::ShowModalCallback()
{
  // FShowing is never reset, so later ticks cannot show the dialog again. A result that is already
  // set means the run was decided before the dialog appeared.
  if (FShowing || ModalResult() != mrNone) return;
  FShowing = true;
  ShowModal();
}

void TQuickCompareDialog::TimerTimer(void* /*Sender*/)
{
  // Cycles through 1, 2, 3 and 0 dots.
  FDots = (FDots + 1) % 4;
  ResultsLbl->SetCaption(VtLoadResString(SQuickCompareComparing) + std::string(static_cast<std::size_t>(FDots), '.'));
}

void TQuickCompareDialog::ContextCompleted(void* /*Sender*/)
{
  Timer->SetEnabled(false);
  TJobContext& context = *FContext;
  // FJob is null when an entry could not be resolved, which leads to the error branch as a failed
  // comparison does.
  if (FJob && FJob->Status() == jsSuccess && context.Status() == jcsSuccess) {
    FStatus = FJob->CompareInfo().Status[fsCenter];
    FExitCode = FileExitCode(FStatus);
    ResultsLbl->SetCaption(SFileCompareStatus(FStatus));
  } else {
    ResultsLbl->SetCaption({});
    // The heading label turns into the error text and takes the full width, over the place of the
    // result.
    QuickCompareLbl->SetCaption(context.ErrorMessage());
    // The colour is the label's own, not the style's.
    QuickCompareLbl->SetStyleElements({seClient, seBorder});
    QuickCompareLbl->SetFontColor(clRed);
    QuickCompareLbl->SetWordWrap(true);
    QuickCompareLbl->SetAutoSize(false);
    const int margin = UiScaleFrom96(this, 8);
    const int width = ClientWidth() - 2 * margin;
    QuickCompareLbl->SetBounds(margin, QuickCompareLbl->Top(), width,
                               std::max(0, SessionClassEdit->Top() - margin - QuickCompareLbl->Top()));
    // A longer text pushes the kind list and the buttons down.
    // (Breaking at words may take one line more than the width alone.)
    const int lines = UiTextWidth(QuickCompareLbl, context.ErrorMessage()) / std::max(1, width) + 1;
    // With a width of 369, a text 800 wide counts as 800 / 369 + 1 = 3 lines. At 15 a line that
    // needs 45, so a label 20 high grows by 25, and the list and the form move by the same amount.
    const int needed = lines * UiTextHeight(QuickCompareLbl->Font());
    if (const int grow = needed - QuickCompareLbl->Height(); grow > 0) {
      QuickCompareLbl->SetHeight(needed);
      SessionClassEdit->SetTop(SessionClassEdit->Top() + grow);
      SetClientHeight(ClientHeight() + grow);
    }
    FStatus = fcsUnknownMod;
    FExitCode = FileExitCode(fcsUnknownMod);
  }
  ResultsImage->SetImageIndex(ImgFileCompareStatus(FStatus));
  const bool cancelled = context.Status() == jcsCancelled || context.Status() == jcsCancelling;
  // The context is inside its own completion notice: it goes with the dialog.
  FRetiredContext = std::move(FContext);
  // Cleared together with the context, whose job it points to.
  FJob = nullptr;
  if (!OwnedByApplication() || cancelled) return;
  const bool skipDiff = PrefsManager && GetDvPrefs().Bools(TDvPrefs::ipQuickCompareSkipDiff);
  // The click sets mrOK. If the dialog is not up yet, ShowModalCallback and ShowModalEx then both
  // skip showing it and the view opens directly. Equal files, or differences with the preference
  // off, leave the dialog to the user.
  if (FStatus == fcsUnknownMod ||
      (skipDiff && (FStatus == fcsBinaryMod || FStatus == fcsInsigMod || FStatus == fcsSigMod)))
    OkBtn->Click();
}

void TQuickCompareDialog::OkClick(void* /*Sender*/)
{
  const int index = SessionClassEdit->ItemIndex();
  // With nothing selected the session class stays as it was.
  if (index >= 0 && index < static_cast<int>(FClasses.size())) FData.SessionClass = FClasses[index];
  SetModalResult(mrOK);
}

void TQuickCompareDialog::DoShow()
{
  TDvDialog::DoShow();
  if (OwnedByApplication()) {
    QuickCompareShowEdit->SetChecked2(!PrefsManager || GetDvPrefs().Bools(TDvPrefs::ipQuickCompareShow));
  } else if (QuickCompareShowEdit->Visible()) {
    // Takes back the room DoCreate gave the check box: 20 + 8 = 28 at 96 DPI, which moves the
    // buttons from 36 up to 8. The test for visibility keeps a second show from shrinking the form
    // again.
    const int shrink = QuickCompareShowEdit->Height() + UiScaleFrom96(this, 8);
    QuickCompareShowEdit->SetVisible(false);
    BtnPanel->SetItemTop(BtnPanel->ItemTop() - shrink);
    BtnPanel->SetHeight(BtnPanel->Height() - shrink);
    SetClientHeight(ClientHeight() - shrink);
  }
}

bool TQuickCompareDialog::CloseQuery()
{
  if (!TDvDialog::CloseQuery()) return false;
  if (!FContext) return true;
  // Closed while comparing: the jobs end first; no result means 100.
  const TModalResult asked = ModalResult();
  // Messages are still handled during the wait, so the dialog is disabled against further clicks.
  // The requested result was read before, since a completion in this time may set its own.
  SetEnabled(false);
  FContext->Cancel();
  FContext->WaitFor();
  SetEnabled(true);
  // A close that asked for no result is a cancel: the dialog does not come back.
  SetModalResult(asked == mrNone ? mrCancel : asked);
  return true;
}

void TQuickCompareDialog::DoClose(TCloseAction& Action)
{
  TDvDialog::DoClose(Action);
  // Stored however the dialog was closed, also on a cancel; a folder view's run hides the box and
  // leaves the preference alone.
  if (OwnedByApplication() && PrefsManager) {
    TDvPrefs& prefs = GetDvPrefs();
    prefs.SetBools(TDvPrefs::ipQuickCompareShow, QuickCompareShowEdit->Checked());
    prefs.Save();
  }
}

void TQuickCompareDialog::ShowModalEx(TComponent* AOwner, const TFileSessionData& Data, TDirBaseSession* Dir)
{
  TQuickCompareDialog dialog(AOwner ? AOwner : Application);
  dialog.Prepare(Data, Dir);
  dialog.Start();
  // Kept as a plain pointer because completion empties dialog.FContext during the wait. The object
  // itself lives on in FRetiredContext until the dialog goes.
  TJobContext* context = dialog.FContext.get();
  context->Run();
  if (OnStarted) OnStarted(dialog);
  // The main loop runs during the wait; the context's completion retires it.
  context->WaitFor();
  // Reached with no result and nothing shown when the work ended before the first progress tick.
  if (dialog.ModalResult() == mrNone && !dialog.FShowing) dialog.ShowModal();
  if (dialog.ModalResult() == mrOK) {
    auto* view = dynamic_cast<TView*>(dialog.Owner());
    // The comparison becomes a child only if the owning view still shows the session the files
    // came from; otherwise it opens as a view of its own.
    if (view && Dir && view->Session() == static_cast<::TSession*>(Dir)) view->ChildView(dialog.FData);
    else FileViewNew(dialog.FData, nullptr, nullptr, false);
  } else {
    std::uint64_t receiver = dialog.FData.LauncherId;
    // Closing without "Open View" reports the comparison's own code, or the initial 100 if none
    // was reached. When a view opens, no code is sent from here.
    DvSetExitCode(receiver, dialog.FExitCode);
  }
}
