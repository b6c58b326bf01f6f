/*
 * Edits one format on a private instance: Init creates and opens it, registers it with the format
 * store and hands a plain pointer to the frame list, which fills the pages. Page changes come back
 * through PagesChanged to enable or disable OK, and OKClick moves data the other way, from the
 * pages into the format and then to the store. Init has to run before the dialog is shown, as
 * ShowModalAsyncEx does.
 */
#include "DlgFileFormat.h"

#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DlgSession.h"
#include "DvMsgDlgs.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <string>

namespace {
// The size of the page display, in design pixels.
constexpr int FormatPageWidth = 416;
constexpr int FormatPageHeight = 376;
// Unscaled: the page control's distance from the dialog's edges.
constexpr int FormatPageOffset = 8;
}  // namespace

TFileFormatDialog::TFileFormatDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("FileFormatDialog");
    SetPixelsPerInch(96);
  });
  PageControl = DvSettingsPageControl(*this, FormatPageOffset, FormatPageWidth, FormatPageHeight);
  FFrameList = std::make_unique<TFileFormatFrameList>(PageControl);
  FFrameList->OnSomethingChanged = VtMethod<&TFileFormatDialog::PagesChanged>(this);
  BtnPanel = DvSettingsBtnPanel(*this, OkBtn, CancelBtn);
  OkBtn->OnClick = VtMethod<&TFileFormatDialog::OKClick>(this);
}

// The pages go first because the frame list holds a plain pointer to FFormat. The store is told
// next, while the format still exists; the member itself is destroyed after this body.
TFileFormatDialog::~TFileFormatDialog()
{
  FFrameList.reset();
  if (FRegistered) FileFormatManager().InstanceRemove(FFormat.get());
}

void TFileFormatDialog::ShowModalAsyncEx(TComponent* AOwner, const TFileFormatClassRec* FormatClass,
                                         const std::string& Name, TSettingsFrameClass PageClass)
{
  auto* dialog = new TFileFormatDialog(AOwner);
  dialog->Autorelease();
  dialog->Init(FormatClass, Name, PageClass);
  dialog->ShowModalAsync(TVtModalResultProc());
}

void TFileFormatDialog::Init(const TFileFormatClassRec* FormatClass, const std::string& Name,
                             TSettingsFrameClass PageClass)
{
  if (!FormatClass) return;
  SetCaption(FormatClass->ClassTitle() + " - " + FormatNameStr(Name));
  // The page control is held in update while pages are built and filled; the scope guard ends the
  // update even when Open throws.
  PageControl->BeginUpdate();
  {
    auto end = VtOnScopeExit([this] { PageControl->EndUpdate(); });
    FFormat = FormatClass->CreateFormat();
    FFrameList->Format = FFormat.get();
    FFormat->Open(Name);
    FileFormatManager().InstanceAdd(FFormat.get());
    FRegistered = true;
    FFrameList->FormatChanged(false);
    if (FFrameList->NeedsHelp()) {
      SetBorderIcons({biSystemMenu, biHelp});
      HelpBtn = new TUiHelpBtn(this);
      HelpBtn->SetName("HelpBtn");
      HelpBtn->SetParent(BtnPanel);
    }
    FFrameList->Init();
  }
  DvSettingsOkUpdate(*FFrameList, *OkBtn);
  if (PageClass) {
    // A page class that this format kind does not have gives a negative index, and the active page
    // is left alone.
    const int index = FFrameList->IndexOf(PageClass);
    if (index >= 0) PageControl->SetActivePageIndex(index);
  }
}

void TFileFormatDialog::OKClick(void* /*Sender*/)
{
  // Cleared first so that each early return below leaves the dialog open; only a completed save
  // reaches mrOK.
  SetModalResult(mrNone);
  if (!FFormat || !DvSettingsCanApply(*FFrameList)) return;
  try {
    FFrameList->Apply();
    FFormat->Save();
  } catch (const std::exception& E) {
    // The store's file stays as it was; the pages keep what was typed.
    DvMessageDlgAsync(this, E.what(), mtError, {mbOK}, TVtModalResultProc());
    return;
  }
  SetModalResult(mrOK);
}

void TFileFormatDialog::PagesChanged(void* /*Sender*/) { DvSettingsOkUpdate(*FFrameList, *OkBtn); }

void TFileFormatDialog::Activate()
{
  TDvDialog::Activate();
  FFrameList->Activate();
  if (!FFormat) return;
  // Both questions are put before the test, so neither call is skipped by short-circuit
  // evaluation.
  const bool deleted = FFormat->GetNeedsDeletedReset();
  const bool reopen = FFormat->GetNeedsReopenReset();
  if (reopen && !deleted)
    DvMessageDlgAsync(this, VtLoadResString(SFileFormatChangedOnDisk), mtWarning, {mbOK}, TVtModalResultProc());
}

bool TFileFormatDialog::IsShortcutEx(std::uint16_t Key, TShiftState Shift)
{
  return FFrameList->IsShortcut(Key, Shift) || TDvDialog::IsShortcutEx(Key, Shift);
}

std::string TFileFormatDialog::FormPositionName()
{
  // One stored position per format class; before Init there is no class, and the name is empty.
  return FFormat ? std::string(FFormat->ClassName()) + "Dialog" : std::string();
}

void TFileFormatDialog::DoShow()
{
  if (PageControl->ActivePageIndex() < 0 && PageControl->PageCount() > 0) PageControl->SetActivePageIndex(0);
  SetClientHeight(PageControl->Top() + PageControl->Height() + BtnPanel->Height());
  SetClientWidth(PageControl->Left() + PageControl->Width() + FormatPageOffset);
  // The size just fitted around the pages becomes the minimum, so the user can enlarge the dialog
  // but not shrink it below them.
  Constraints().SetMinHeight(Height());
  Constraints().SetMinWidth(Width());
  TDvDialog::DoShow();
}

void TFileFormatDialog::Resize()
{
  TDvDialog::Resize();
  DvSettingsDialogResize(*this, PageControl, BtnPanel, FormatPageOffset);
}
