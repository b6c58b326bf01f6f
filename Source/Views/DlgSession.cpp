/*
 * Shows the settings pages that a session's view class names, applies them to that session and
 * builds the dialog around them. Init gives the owner view's session to the page list; pages reach
 * it through the list, so the list's Session pointer decides what they work on. OK runs
 * ConfirmApply, and its completion, which may come well after the click, applies the pages and
 * sets mrOK. DoClose then saves to the chosen scope. The free functions at the end build and size
 * the controls and ask about running folder operations.
 */
#include "DlgSession.h"

#include "DlgFileConfirmSave.h"
#include "DvDirSession.h"
#include "DvFileSession.h"
#include "DvMsgDlgs.h"
#include "DvViews.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <string>
#include <utility>

constinit const TSettingsFrameClassRec TSessionFrame::ClassRec = SettingsFrameClassRecOf<TSessionFrame>("TSessionFrame");

// ---------------------------------------------------------------------------
// TSessionFrame

TFileSides TSessionFrame::FileConfirmSaveSides()
{
  ::TSession* session = GetSession();
  // A page outside a session list gets nullptr from GetSession and so reports no side.
  if (session && session->Verb() == verbMerge && FileConfirmSaveOutput()) return TFileSides{fsOutput};
  return {};
}

::TSession* TSessionFrame::GetSession() const
{
  auto* list = dynamic_cast<TSessionFrameList*>(List());
  return list ? list->Session : nullptr;
}

// ---------------------------------------------------------------------------
// TSessionFrameList

void TSessionFrameList::SessionChanged()
{
  if (!Session) return;
  TViewClass viewClass = GetSessionViewClass(Session->SessionClass());
  if (!viewClass || !viewClass->SessionFrameClasses) return;
  for (TSettingsFrameClass page : viewClass->SessionFrameClasses()) AddEx(page);
}

TFileSides TSessionFrameList::FileSides()
{
  TFileSides sides;
  for (int i = 0; i < Count(); ++i)
    if (auto* page = dynamic_cast<TSessionFrame*>(Items(i))) sides = sides + page->FileConfirmSaveSides();
  // In a merge the output joins whatever was collected: one input side becomes that side plus
  // fsOutput, while an empty set stays empty. Session must be set here; both callers have made
  // sure by their cast.
  if (!sides.Empty() && Session->Verb() == verbMerge) sides.Include(fsOutput);
  return sides;
}

bool TSessionFrameList::DirCancelAsked()
{
  for (int i = 0; i < Count(); ++i)
    if (auto* page = dynamic_cast<TSessionFrame*>(Items(i)); page && page->DirConfirmCancelOps()) return true;
  return false;
}

std::string TSessionFrameList::PageProblem()
{
  for (int i = 0; i < Count(); ++i) {
    auto* page = dynamic_cast<TSessionFrame*>(Items(i));
    if (!page) continue;
    if (std::string problem = page->ApplyProblem(); !problem.empty()) {
      // A page that is not Allowed still stops the apply, but is not brought to the front.
      if (page->Allowed()) PageControl()->SetActivePageIndex(i);
      return problem;
    }
  }
  return {};
}

// Problems come before questions, so nobody is asked to cancel or save for pages that cannot be
// written. Done can run before this returns, as when nothing needs asking, so callers must set
// their state first.
void TSessionFrameList::ConfirmApply(TVtModalDoneProc Done)
{
  if (const std::string problem = PageProblem(); !problem.empty()) {
    DvMessageDlgAsync(Owner(), problem, mtError, TMsgDlgButtons{mbOK},
                      TVtModalDoneProc([Done = std::move(Done)](bool) mutable { Done(false); }));
    return;
  }
  if (auto* dir = dynamic_cast<TDirBaseSession*>(Session)) {
    if (DirCancelAsked()) DvDirConfirmCancelOpsDlgAsync(Owner(), *dir, std::move(Done));
    else Done(true);
  } else if (auto* file = dynamic_cast<TFileSession*>(Session)) {
    TFileConfirmSaveDialog::ShowModalAsyncEx(Owner(), *file, FileSides(), false, std::move(Done));
  } else {
    Done(true);
  }
}

// Makes the checks in ConfirmApply's order with blocking dialogs, so the answer is the return
// value instead of a callback.
bool TSessionFrameList::ConfirmApplyBad()
{
  if (const std::string problem = PageProblem(); !problem.empty()) {
    DvMessageDlg(Owner(), problem, mtError, TMsgDlgButtons{mbOK});
    return false;
  }
  if (auto* dir = dynamic_cast<TDirBaseSession*>(Session))
    return !DirCancelAsked() || DvDirConfirmCancelOpsDlg(Owner(), *dir);
  if (auto* file = dynamic_cast<TFileSession*>(Session))
    return TFileConfirmSaveDialog::ShowModalEx(Owner(), *file, FileSides(), false);
  return true;
}

void TSessionFrameList::Edit(TSession& ASession)
{
  ::TSession* previous = Session;
  // Puts the former session back even when the inherited Edit throws, so the list does not keep
  // pointing at ASession.
  auto restore = VtOnScopeExit([this, previous] { Session = previous; });
  Session = &ASession;
  TSettingsFrameList::Edit();
}

// Tries the pages out on a temporary session: while Session points at temp, Apply works on temp,
// which is then compared with ASession. It starts from the list's present session when there is
// one.
bool TSessionFrameList::Equals(const TSession& ASession)
{
  ::TSession* previous = Session;
  std::unique_ptr<TSession> temp = ASession.SessionClass()->CreateSession();
  // Declared after temp, so it is destroyed first: Session stops pointing at temp before temp is
  // freed.
  auto restore = VtOnScopeExit([this, previous] { Session = previous; });
  Session = temp.get();
  if (ASession.IsDefault()) temp->OpenDefault(true);
  if (previous) temp->Assign(*previous);
  temp->State().LoadEx(nullptr);
  Apply();
  return temp->Equals(ASession);
}

// ---------------------------------------------------------------------------
// TSessionDialog

namespace {
// The size of the page display, in design pixels.
constexpr int PageDisplayWidth = 425;
constexpr int PageDisplayHeight = 360;
// Unscaled: the page control's distance from the dialog's edges.
constexpr int PageControlOffset = 8;
}  // namespace

TSessionDialog::TSessionDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("SessionDialog");
    SetPixelsPerInch(96);
  });
  PageControl = DvSettingsPageControl(*this, PageControlOffset, PageDisplayWidth, PageDisplayHeight);
  FFrameList = std::make_unique<TSessionFrameList>(PageControl);
  // The callback runs before OkBtn and CancelBtn are made, which puts ScopeEdit first in the
  // panel. OkBtn is filled in through the reference, so its handler can be set only after this
  // call.
  BtnPanel = DvSettingsBtnPanel(*this, OkBtn, CancelBtn, [this](TUiBtnPanel& Panel) {
    ScopeEdit = new TUiComboBox(this);
    ScopeEdit->SetName("ScopeEdit");
    ScopeEdit->SetParent(&Panel);
    ScopeEdit->SetStyle(csDropDownList);
    ScopeEdit->SetBounds(8, 8, 250, ScopeEdit->Height());
  });
  OkBtn->OnClick = VtMethod<&TSessionDialog::OKClick>(this);
}

TSessionDialog::~TSessionDialog()
{
  *FAlive = false;
  FFrameList.reset();
}

::TSession* TSessionDialog::ViewSession() const
{
  auto* view = dynamic_cast<TView*>(Owner());
  return view ? view->Session() : nullptr;
}

void TSessionDialog::Init(TSettingsFrameClass PageClass)
{
  ::TSession* session = ViewSession();
  SetCaption(VtLoadResString(SSessionDialogCaption) + " - " + (session ? session->ClassTitle() : std::string()));
  PageControl->BeginUpdate();
  {
    auto end = VtOnScopeExit([this] { PageControl->EndUpdate(); });
    FFrameList->Session = session;
    // Adds the pages, so it must come before NeedsHelp, the list's Init and the search for
    // PageClass. A class without a page gives a negative index there and leaves the active page
    // alone.
    FFrameList->SessionChanged();
    if (FFrameList->NeedsHelp()) {
      SetBorderIcons({biSystemMenu, biHelp});
      HelpBtn = new TUiHelpBtn(this);
      HelpBtn->SetName("HelpBtn");
      HelpBtn->SetParent(BtnPanel);
      ScopeEdit->SetLeft(HelpBtn->Left() + HelpBtn->Width() + ScaleValue(this, 8));
    }
    FFrameList->Init();
  }
  if (PageClass) {
    const int index = FFrameList->IndexOf(PageClass);
    if (index >= 0) PageControl->SetActivePageIndex(index);
  }
}

// Items carry their TScope value because positions shift: without a parent folder session there
// are two items and index 1 is scDefault (3); with one there are four and index 1 is scChild (1).
// DoClose therefore reads the stored value, not the position.
void TSessionDialog::FillScopes()
{
  TStrings& items = ScopeEdit->Items();
  items.Clear();
  items.AddInt(VtLoadResString(SSessionScopeView), scView);
  auto* file = dynamic_cast<TFileSession*>(ViewSession());
  const bool child = file && file->Dir();
  if (child) {
    items.AddInt(VtLoadResString(SSessionScopeChild), scChild);
    items.AddInt(VtLoadResString(SSessionScopeChildDefault), scChildDefault);
  }
  items.AddInt(VtLoadResString(child ? SSessionScopeDefault : SSessionScopeAlsoDefault), scDefault);
  ScopeEdit->SetItemIndex(0);
  ScopeEdit->DetectWidth(std::numeric_limits<int>::max());
}

void TSessionDialog::DoShow()
{
  if (PageControl->ActivePageIndex() < 0 && PageControl->PageCount() > 0) PageControl->SetActivePageIndex(0);
  SetClientHeight(PageControl->Top() + PageControl->Height() + BtnPanel->Height());
  SetClientWidth(PageControl->Left() + PageControl->Width() + PageControlOffset);
  // Comes before the width is worked out below, since filling the box can change its width.
  FillScopes();
  ScopeEdit->SetTop(OkBtn->Top() + (OkBtn->Height() - ScopeEdit->Height()) / 2);
  // At 96 DPI a box at 8 and 250 wide, with two buttons 75 wide, needs 8 + 250 + 75 + 75 + 24 =
  // 432.
  const int needed = ScopeEdit->Left() + ScopeEdit->Width() + OkBtn->Width() + CancelBtn->Width() + ScaleValue(this, 24);
  if (ClientWidth() < needed) SetClientWidth(needed);
  // Set after the sizing above, because a minimum above 0 also makes DvSettingsDialogResize start
  // fitting the page control to the dialog.
  Constraints().SetMinHeight(Height());
  Constraints().SetMinWidth(Width());
  TDvDialog::DoShow();
}

void TSessionDialog::Resize()
{
  TDvDialog::Resize();
  DvSettingsDialogResize(*this, PageControl, BtnPanel, PageControlOffset);
}

void TSessionDialog::OKClick(void* /*Sender*/)
{
  SetModalResult(mrNone);
  // A second click while a question is still open is dropped, so ConfirmApply is not started
  // twice.
  if (FApplying) return;
  FApplying = true;
  std::weak_ptr<bool> alive = FAlive;
  try {
    FFrameList->ConfirmApply([this, alive](bool Confirmed) {
      // The answer may come after the dialog is gone: the flag turns false as the destructor
      // starts and expires with the members. No member may be touched before this test.
      if (alive.expired() || !*alive.lock()) return;
      auto clear = VtOnScopeExit([this] { FApplying = false; });
      if (!Confirmed) return;
      // mrOK follows Apply, so an exception here leaves the result unset, and the guard still
      // clears FApplying.
      FFrameList->Apply();
      SetModalResult(mrOK);
    });
  } catch (...) {
    FApplying = false;
    throw;
  }
}

void TSessionDialog::DoClose(TCloseAction& Action)
{
  TDvDialog::DoClose(Action);
  // OKClick has applied the pages by now, so scView needs nothing more and the other scopes save
  // the session as it then stands.
  if (ModalResult() != mrOK) return;
  ::TSession* session = ViewSession();
  if (!session || ScopeEdit->ItemIndex() < 0) return;
  const auto scope = static_cast<TScope>(ScopeEdit->Items().Ints(ScopeEdit->ItemIndex()));
  auto* file = dynamic_cast<TFileSession*>(session);
  switch (scope) {
  case scView: break;
  case scChild:
    if (file) file->SaveAsChild();
    break;
  case scChildDefault:
    if (file) file->SaveAsChildDefault();
    break;
  case scDefault: session->SaveAsDefault(); break;
  }
}

void TSessionDialog::Activate()
{
  TDvDialog::Activate();
  FFrameList->Activate();
}

bool TSessionDialog::IsShortcutEx(std::uint16_t Key, TShiftState Shift)
{
  return FFrameList->IsShortcut(Key, Shift) || TDvDialog::IsShortcutEx(Key, Shift);
}

std::string TSessionDialog::FormPositionName()
{
  ::TSession* session = ViewSession();
  return session ? std::string(session->ClassName()) + "Dialog" : std::string();
}

// ---------------------------------------------------------------------------
// The dialogs that host a page list

TUiPageControl* DvSettingsPageControl(TDvDialog& Dialog, int Offset, int DisplayWidth, int DisplayHeight)
{
  auto* control = new TUiPageControl(&Dialog);
  control->SetName("PageControl");
  control->SetParent(&Dialog);
  control->SetLeft(Offset);
  control->SetTop(Offset);
  // The display size is set while a tab shows, so the tabs' height counts.
  auto* sheet = new TUiTabSheet(&Dialog);
  sheet->SetPageControl(control);
  sheet->SetTabVisible(true);
  control->SetDisplayHeight(ScaleValue(&Dialog, DisplayHeight));
  control->SetDisplayWidth(ScaleValue(&Dialog, DisplayWidth));
  delete sheet;
  return control;
}

TUiBtnPanel* DvSettingsBtnPanel(TDvDialog& Dialog, TUiOkBtn*& OkBtn, TUiCancelBtn*& CancelBtn,
                                const std::function<void(TUiBtnPanel&)>& AddFirst)
{
  auto* panel = new TUiBtnPanel(&Dialog);
  panel->SetName("BtnPanel");
  panel->SetParent(&Dialog);
  panel->SetSizeGripper(true);
  panel->SetItemTabOrder0(false);
  // AddFirst must not use the two buttons, which are created after it.
  if (AddFirst) AddFirst(*panel);
  OkBtn = new TUiOkBtn(&Dialog);
  OkBtn->SetName("OkBtn");
  OkBtn->SetParent(panel);
  OkBtn->SetModalResult(mrNone);
  CancelBtn = new TUiCancelBtn(&Dialog);
  CancelBtn->SetName("CancelBtn");
  CancelBtn->SetParent(panel);
  UiChangeScale(panel);
  Dialog.SetBorderStyle(bsSizeable);
  return panel;
}

void DvSettingsDialogResize(TDvDialog& Dialog, TUiPageControl* PageControl, TUiBtnPanel* BtnPanel, int Offset)
{
  // In TSessionDialog both are nullptr until the constructor sets them, so an earlier resize does
  // nothing.
  if (!PageControl || !BtnPanel) return;
  // Each direction waits for its own minimum. With the button panel at 400, the page control at 8,
  // 8, a client width of 600 and Offset 8, the control becomes 392 high and 584 wide; a negative
  // result becomes 0.
  if (Dialog.Constraints().MinHeight() > 0)
    PageControl->SetHeight(std::max(0, BtnPanel->Top() - PageControl->Top()));
  if (Dialog.Constraints().MinWidth() > 0)
    PageControl->SetWidth(std::max(0, Dialog.ClientWidth() - PageControl->Left() - Offset));
}

// ---------------------------------------------------------------------------

bool DvDirConfirmCancelOpsDlg(TComponent* Owner, TDirBaseSession& Session)
{
  if (!Session.GetHasOpContexts()) return true;
  return DvMessageDlg(Owner, VtLoadResString(SDirConfirmCancelOps), mtConfirmation, {mbYes, mbNo}) == mrYes;
}

void DvDirConfirmCancelOpsDlgAsync(TComponent* Owner, TDirBaseSession& Session, TVtModalDoneProc Done)
{
  // With nothing to cancel, Done runs at once, within this call.
  if (!Session.GetHasOpContexts()) {
    Done(true);
    return;
  }
  DvMessageDlgAsync(Owner, VtLoadResString(SDirConfirmCancelOps), mtConfirmation, {mbYes, mbNo}, std::move(Done));
}
