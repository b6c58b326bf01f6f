/*
 * Builds the support dialog in code, fills in its texts, and writes a support package to a file
 * the user picks. The constructor only creates and places controls; DoCreate then loads the
 * captions and hides the lines whose address is empty, and DoShow fits the height to the result.
 * ExportClick starts a save dialog and returns, and the writing happens later in its completion
 * procedure. FSaveDialog marks that dialog as open, which blocks a second one and lets the
 * destructor delete it, while FAlive tells a late completion whether this object still exists.
 */
#include "DlgSupport.h"

#include "DlgExport.h"
#include "DlgUnixCrash.h"
#include "DvFileDlgs.h"
#include "DvMessageDlg.h"
#include "DvSettingsExport.h"
#include "DvVersion.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiLinkLabel.h"
#include "UiPanels.h"
#include "VtFileAPIShell.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <utility>

namespace {

// A word-wrapped label across the dialog, below the controls before it.
TUiLabel* NewTextLabel(TSupportDialog* Dialog, const char* Name, int Top)
{
  // Top ranks the label among the other alTop controls rather than fixing its place: wrapped
  // labels above it may grow and push it down.
  auto* label = new TUiLabel(Dialog);
  label->SetName(Name);
  label->SetParent(Dialog);
  label->SetAlign(alTop);
  label->SetWordWrap(true);
  label->SetAutoSize(true);
  label->SetTop(Top);
  label->BorderSpacing().SetLeft(8);
  label->BorderSpacing().SetRight(8);
  label->BorderSpacing().SetTop(8);
  return label;
}

TUiLinkLabel* NewLinkLabel(TComponent* Owner, TWinControl* Parent, const char* Name)
{
  // Owner and Parent are separate because the dialog owns the e-mail link while the link sits in
  // the export row. Alignment, URL and handler are left to the caller.
  auto* label = new TUiLinkLabel(Owner);
  label->SetName(Name);
  label->SetParent(Parent);
  label->SetAutoSize(true);
  return label;
}

}  // namespace

TSupportDialog::TSupportDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("SupportDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(345);
    SetClientHeight(220);
    SetHelpKeyword("DlgSupport");

    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    CloseBtn = new TUiCloseBtn(this);
    CloseBtn->SetName("CloseBtn");
    CloseBtn->SetParent(BtnPanel);

    // Top to bottom, in the order of their tops.
    WebLbl = NewTextLabel(this, "WebLbl", 0);
    WebLinkLbl = NewLinkLabel(this, this, "WebLinkLbl");
    WebLinkLbl->SetTop(30);
    WebLinkLbl->SetAlign(alTop);
    WebLinkLbl->BorderSpacing().SetLeft(8);
    WebLinkLbl->BorderSpacing().SetTop(2);
    ExportLbl = NewTextLabel(this, "ExportLbl", 50);

    auto* exportRow = new TUiPanel(this);
    exportRow->SetName("ExportRow");
    exportRow->SetParent(this);
    exportRow->SetTop(120);
    exportRow->SetAlign(alTop);
    exportRow->SetBevelOuter(bvNone);
    exportRow->SetHeight(33);
    exportRow->BorderSpacing().SetTop(8);
    ExportBtn = new TUiButton(this);
    ExportBtn->SetName("ExportBtn");
    ExportBtn->SetParent(exportRow);
    ExportBtn->SetBounds(8, 4, 90, 25);
    ExportBtn->OnClick = VtMethod<&TSupportDialog::ExportClick>(this);
    EmailLinkLbl = NewLinkLabel(this, exportRow, "EmailLinkLbl");
    EmailLinkLbl->SetAlignment(taRightJustify);
    EmailLinkLbl->SetAlign(alRight);
    EmailLinkLbl->BorderSpacing().SetRight(8);
    EmailLinkLbl->BorderSpacing().SetTop(8);

    ConfidentialLbl = NewTextLabel(this, "ConfidentialLbl", 160);
    ExploreSettingsDirLinkLbl = NewLinkLabel(this, this, "ExploreSettingsDirLinkLbl");
    ExploreSettingsDirLinkLbl->SetTop(200);
    ExploreSettingsDirLinkLbl->SetAlign(alTop);
    ExploreSettingsDirLinkLbl->BorderSpacing().SetLeft(8);
    ExploreSettingsDirLinkLbl->BorderSpacing().SetTop(8);
    // This text is never used as an address: ExploreURLClick ignores the URL it gets and opens
    // DvSettingsDir().
    ExploreSettingsDirLinkLbl->SetURL("%");
    ExploreSettingsDirLinkLbl->OnURLClick = VtMethod<&TSupportDialog::ExploreURLClick>(this);
  });
}

TSupportDialog::~TSupportDialog()
{
  // Its done procedure sees that the dialog is gone.
  delete std::exchange(FSaveDialog, nullptr);
}

void TSupportDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(SSupport));
  WebLbl->SetCaption(VtLoadResString(SSupportWeb));
  const std::string url = DvSupportUrl();
  WebLinkLbl->SetCaption(url);
  WebLinkLbl->SetURL(url);
  // The introducing label goes with its link, so an empty address leaves no sentence that points
  // to nothing.
  WebLbl->SetVisible(!url.empty());
  WebLinkLbl->SetVisible(!url.empty());
  ExportLbl->SetCaption(VtLoadResString(SSupportExport));
  ExportBtn->SetCaption(VtLoadResString(SSupportExportBtn));
  const std::string email = DvSupportEmail();
  EmailLinkLbl->SetCaption(email);
  // An empty address gives an empty URL instead of a bare "mailto:".
  EmailLinkLbl->SetURL(email.empty() ? std::string() : "mailto:" + email);
  EmailLinkLbl->SetVisible(!email.empty());
  ConfidentialLbl->SetCaption(VtLoadResString(SSupportConfidential));
  ExploreSettingsDirLinkLbl->SetCaption(VtLoadResString(SSupportExplore));
}

void TSupportDialog::DoShow()
{
  TDvDialog::DoShow();
  // The height follows the wrapped labels, so that no translation is cut.
  int bottom = 0;
  // WebLbl and the export row can be left out, since a listed control follows each of them. Hidden
  // controls are skipped because they take no room.
  for (TControl* control : {static_cast<TControl*>(WebLinkLbl), static_cast<TControl*>(ExportLbl),
                            static_cast<TControl*>(ConfidentialLbl), static_cast<TControl*>(ExploreSettingsDirLinkLbl)})
    if (control->Visible()) bottom = std::max(bottom, control->Top() + control->Height());
  // The height only grows. With a button panel 40 high, a lowest control ending at 230 gives 230 +
  // 8 + 40 = 278; one ending at 150 gives 198, and the designed 220 stays.
  SetClientHeight(std::max(ClientHeight(), bottom + 8 + BtnPanel->Height()));
}

void TSupportDialog::ExportClick(void* /*Sender*/)
{
  if (FSaveDialog) return;
  FSaveDialog = ExportSaveDlgAsync(this, {}, true, true,
                                   [this, alive = std::weak_ptr<bool>(FAlive)](bool OK, const TDvExportTarget& Target) {
                                     // This test has to come first, as every later line uses this
                                     // object.
                                     if (alive.expired()) return;
                                     // Cleared before the result is looked at, so that the button
                                     // works again after a cancel too and the destructor does not
                                     // delete a finished dialog.
                                     FSaveDialog = nullptr;
                                     if (!OK) return;
                                     if (!DvWriteSupportPackage(DvProcessSettingsSources(), Target.FileName,
                                                                UnixCrashProfileLines()))
                                       DvMessageDlgAsync(
                                           this, Format(VtLoadResString(SDvExportErrorSaving), {Target.FileName}),
                                           dmtError);
                                   });
}

void TSupportDialog::ExploreURLClick(void* Sender, const std::string& /*URL*/, bool& Handled)
{
  // Set before the folder is opened, so the click counts as handled whatever the opening does.
  Handled = true;
  ExploreSettingsDirLinkClick(Sender);
}

void TSupportDialog::ExploreSettingsDirLinkClick(void* /*Sender*/) { VtFileOpenWithAssocApp(DvSettingsDir()); }
