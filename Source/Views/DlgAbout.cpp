/*
 * Builds the about window and the menu-bar link that announces a newer build. Both take a caller's
 * update-check state or fall back to the shared one, and both listen to its OnPropChanged to
 * compare the running build with the build recorded there. The window is filled in stages: the
 * constructor lays out the controls, DoCreate sets texts and subscribes, and DoShow refreshes what
 * depends on the current state. Each destructor unsubscribes only from a state known to exist
 * still. Clicks on either update link end in DvShowUpdateDetails.
 */
#include "DlgAbout.h"

#include "ActnGeneral.h"
#include "DlgCheckForUpdates.h"
#include "DvImages.h"
#include "DvVersion.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiLinkLabel.h"
#include "UiPanels.h"
#include "UiUtils.h"
#include "ViewGeneral.h"
#include "VtFormat.h"

#include <algorithm>

#include <QPalette>
#include <QWidget>

// While this is null, DvShowUpdateDetails opens the update site's page instead of a dialog.
TDvShowUpdatesDialogProc DvShowUpdatesDialog = nullptr;

namespace {

// The labels share one column, from 137 to 433, which leaves 16 pixels to the right edge of the
// 449-wide client area. Auto-sizing is off so that the label keeps the full 296 pixels and its
// text is centred in the column, not in a box shrunk to the caption. Dialog is both owner and
// parent, so it frees the label.
TUiLabel* NewCentredLabel(TAboutDialog* Dialog, const char* Name, int Top, int Height)
{
  auto* label = new TUiLabel(Dialog);
  label->SetName(Name);
  label->SetParent(Dialog);
  label->SetAutoSize(false);
  label->SetAlignment(taCenter);
  label->SetBounds(137, Top, 296, Height);
  return label;
}

constexpr TColor AboutLightColor = RGBToColor(249, 249, 249);
constexpr TColor AboutBandColor = RGBToColor(157, 9, 9);
constexpr TColor AboutTextColor = RGBToColor(34, 34, 34);

}  // namespace

// FState may still be null when no state is passed and the shared one is absent, so later uses
// test it. FGiven records that the caller supplied the state; the destructor then relies on the
// caller to keep it alive as long as the window.
TAboutDialog::TAboutDialog(TComponent* AOwner, TCheckForUpdatesState* State)
    : TDvDialog(AOwner), FState(State ? State : CheckForUpdatesState()), FGiven(State != nullptr)
{
  Design([this] {
    SetName("AboutDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(449);
    SetClientHeight(285);

    BottomPanel = new TUiPanel(this);
    BottomPanel->SetName("BottomPanel");
    BottomPanel->SetParent(this);
    BottomPanel->SetAlign(alBottom);
    BottomPanel->SetBevelOuter(bvNone);
    BottomPanel->SetHeight(106);
    BottomPanel->OnPaint = VtMethod<&TAboutDialog::BottomPanelPaint>(this);
    SeparatorPanel = new TUiPanel(this);
    SeparatorPanel->SetName("SeparatorPanel");
    SeparatorPanel->SetParent(this);
    SeparatorPanel->SetAlign(alBottom);
    SeparatorPanel->SetBevelOuter(bvNone);
    SeparatorPanel->SetHeight(4);

    LogoImage = new TUiImage(this);
    LogoImage->SetName("LogoImage");
    LogoImage->SetParent(this);
    LogoImage->SetBounds(16, 24, 113, 113);
    LogoImage->SetStretch(true);
    LogoImage->SetProportional(true);

    ProductNameLbl = NewCentredLabel(this, "ProductNameLbl", 28, 28);
    ProductNameLbl->Font().SetSize(18);
    ProductNameLbl->Font().SetStyle(TFontStyles{fsBold});
    EditionLbl = NewCentredLabel(this, "EditionLbl", 58, 16);
    VersionEdit = new TUiEdit(this);
    VersionEdit->SetName("VersionEdit");
    VersionEdit->SetParent(this);
    VersionEdit->SetBounds(137, 76, 296, 20);
    VersionEdit->SetReadOnly(true);
    VersionEdit->SetBorderStyle(bsNone);
    VersionEdit->SetAlignment(taCenter);
    VersionEdit->SetTabStop(false);

    UpdateAvailableLinkLbl = new TUiLinkLabel(this);
    UpdateAvailableLinkLbl->SetName("UpdateAvailableLinkLbl");
    UpdateAvailableLinkLbl->SetParent(this);
    UpdateAvailableLinkLbl->SetAutoSize(false);
    UpdateAvailableLinkLbl->SetAlignment(taCenter);
    UpdateAvailableLinkLbl->SetBounds(137, 102, 296, 18);
    UpdateAvailableLinkLbl->OnURLClick = VtMethod<&TAboutDialog::UpdateAvailableLinkClick>(this);

    CopyrightLbl = NewCentredLabel(this, "CopyrightLbl", 130, 34);
    CopyrightLbl->SetWordWrap(true);

    CloseBtn = new TUiCloseBtn(this);
    CloseBtn->SetName("CloseBtn");
    CloseBtn->SetParent(BottomPanel);
    // The right edge is 449 - 16 = 433, in line with the label column, and the top is 106 - 16 -
    // 25 = 65 within the 106-high bottom panel. A change to the client width or the panel height
    // must be repeated here.
    CloseBtn->SetBounds(449 - 16 - 90, 106 - 16 - 25, 90, 25);
    CloseBtn->SetAnchors(TAnchors{akRight, akBottom});
    ShowLicenseLinkLbl = new TUiLinkLabel(this);
    ShowLicenseLinkLbl->SetName("ShowLicenseLinkLbl");
    ShowLicenseLinkLbl->SetParent(BottomPanel);
    ShowLicenseLinkLbl->SetAutoSize(true);
    ShowLicenseLinkLbl->SetTop(16);
    ShowLicenseLinkLbl->SetURL("%");
    ShowLicenseLinkLbl->OnURLClick = VtMethod<&TAboutDialog::ShowLicenseLinkClick>(this);
  });
}

namespace {

// State is still an instance of the state store: a window that outlives the
// store (its end, a test's settings folder) must not reach into it.
bool StoreHolds(const TCheckForUpdatesState* State)
{
  // Only addresses are compared and State is not read through, so a pointer to a destroyed
  // instance can be passed. Without a state manager the answer is false.
  bool held = false;
  if (State && StateManager) StateManager->ForEach([&](TPrefs& Instance) { held = held || &Instance == State; });
  return held;
}

}  // namespace

TAboutDialog::~TAboutDialog()
{
  // A default state may have gone with the store, so it is looked up before OnPropChanged is
  // touched; a given state skips the lookup because the store need not contain it.
  if (FState && (FGiven || StoreHolds(FState))) FState->OnPropChanged.Remove(VtMethod<&TAboutDialog::PropChanged>(this));
}

void TAboutDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetActiveControl(CloseBtn);
  const std::string product = DvProductName();
  SetCaption(Format(VtLoadResString(SAboutX), {product}));
  LogoImage->Picture().Assign(&TDvImages::GetLogo());
  ProductNameLbl->SetCaption(product + " " + std::to_string(DvGetVersion().Major));
  EditionLbl->SetCaption("");
  VersionEdit->SetText(DvVersionLongStr());
  // This is decided once per window. With checks disabled or no state the link is deleted, and the
  // null pointer is what makes PropChanged return early from then on.
  if (FState && !FState->ChecksDisabled()) {
    UpdateAvailableLinkLbl->SetCaption(VtLoadResString(SUpdateAvailable));
    UpdateAvailableLinkLbl->SetURL("%");
    UpdateAvailableLinkLbl->SetHint(VtLoadResString(SUpdateAvailableLongHint));
  } else {
    delete UpdateAvailableLinkLbl;
    UpdateAvailableLinkLbl = nullptr;
  }
  CopyrightLbl->SetCaption(VtLoadResString(SAboutCopyright));
  ShowLicenseLinkLbl->SetCaption(VtLoadResString(SAboutLicense));
  ShowLicenseLinkLbl->SetAnchors(TAnchors{akTop, akRight});
  // Aligns the link's right edge with the button's. The link sizes itself to its text, so the
  // caption must be set before its width is read.
  ShowLicenseLinkLbl->SetLeft(CloseBtn->Left() + CloseBtn->Width() - ShowLicenseLinkLbl->Width());
  ApplyColors();
  // Subscribing comes last, when the update link has either its texts or a null pointer, so a
  // notification never meets a deleted label.
  if (FState) FState->OnPropChanged.Add(VtMethod<&TAboutDialog::PropChanged>(this));
}

void TAboutDialog::DoShow()
{
  TDvDialog::DoShow();
  ApplyColors();
  ShowLicenseLinkLbl->SetLeft(CloseBtn->Left() + CloseBtn->Width() - ShowLicenseLinkLbl->Width());
  // Calls the handler directly to set the link's first visibility, since no notification comes for
  // a build recorded before the window subscribed. A null FState passes the sender comparison but
  // stops at the handler's own null test.
  PropChanged(FState, TCheckForUpdatesState::ipBuild);
}

void TAboutDialog::CMStyleChanged(TLMessage& Message)
{
  TDvDialog::CMStyleChanged(Message);
  ApplyColors();
}

void TAboutDialog::ApplyColors()
{
  // The fixed light palette applies only when the views are neither dark nor high contrast;
  // otherwise every colour set below goes back to a system one. The method can be repeated freely,
  // and runs on creation, on showing and on each style change.
  const bool own = !UiDarkViews.load() && !UiIsHighContrastTheme();
  if (own) {
    SetColor(AboutLightColor);
    BottomPanel->SetColor(AboutBandColor);
  } else {
    SetColor(clDefault);
    BottomPanel->SetColor(clBtnFace);
  }
  // The own light colours keep dark text whatever the desktop's palette; the
  // licence link reads on the red band.
  for (TControl* control : {static_cast<TControl*>(ProductNameLbl), static_cast<TControl*>(EditionLbl),
                            static_cast<TControl*>(VersionEdit), static_cast<TControl*>(CopyrightLbl)})
    control->Font().SetColor(own ? AboutTextColor : clDefault);
  ShowLicenseLinkLbl->SetLinkFontColor(own ? clWhite : clDefault);
  // An edit's text colour is its widget's palette: the own light colours set
  // it, the system's follow the application's palette.
  if (QWidget* edit = VersionEdit->HandleAllocated() ? VersionEdit->Widget() : nullptr) {
    if (own) {
      QPalette palette = edit->palette();
      palette.setColor(QPalette::Text, QColor(34, 34, 34));
      edit->setPalette(palette);
    } else {
      // An empty palette removes the override set in the other branch, so the edit inherits its
      // colours again after a switch from light to dark.
      edit->setPalette(QPalette());
    }
  }
  VersionEdit->SetColor(own ? AboutLightColor : clBtnFace);
}

void TAboutDialog::PropChanged(void* Sender, std::int32_t Index)
{
  if (Sender != FState || !FState || Index != TCheckForUpdatesState::ipBuild || !UpdateAvailableLinkLbl) return;
  // Strictly newer builds count: running build 120 with 125 recorded shows the link, while 125
  // with 125 hides it.
  UpdateAvailableLinkLbl->SetVisible(DvGetVersion().Build < FState->Build());
}

void TAboutDialog::UpdateAvailableLinkClick(void* /*Sender*/, const std::string& /*URL*/, bool& Handled)
{
  Handled = true;
  // The callback may run after this window is destroyed. The weak pointer expires with FAlive, so
  // it is tested before Close uses the captured this. The window closes only when a download was
  // started, otherwise it stays open.
  DvShowUpdateDetails(this, [alive = std::weak_ptr<bool>(FAlive), this](bool Downloading) {
    if (Downloading && !alive.expired()) Close();
  });
}

// Done is handed only to the installed dialog. When the site's page is opened instead it is not
// called, so the about window stays open; with an empty site address nothing happens.
void DvShowUpdateDetails(TComponent* Owner, TVtModalDoneProc Done)
{
  if (DvShowUpdatesDialog) {
    DvShowUpdatesDialog(Owner, std::move(Done));
    return;
  }
  if (!DvUpdateSite().empty()) DvOpenMakerURL(DvUpdateSite() + "/");
}

// ---------------------------------------------------------------------------
// TDvUpdateAvailableButton

TDvUpdateAvailableButton::TDvUpdateAvailableButton(TCustomForm* AOwner, TCheckForUpdatesState* State)
    : TUiMenuBarLink(AOwner), FState(State ? State : CheckForUpdatesState()), FGiven(State != nullptr)
{
  SetCaption(VtLoadResString(SUpdateAvailable));
  SetHint(VtLoadResString(SUpdateAvailableLongHint));
  OnClick = VtMethod<&TDvUpdateAvailableButton::Clicked>(this);
  if (!FState) return;
  FState->OnPropChanged.Add(VtMethod<&TDvUpdateAvailableButton::PropChanged>(this));
  // Sets the initial visibility from the build already recorded, as later notifications report
  // only changes.
  PropChanged(FState, TCheckForUpdatesState::ipBuild);
}

TDvUpdateAvailableButton::~TDvUpdateAvailableButton()
{
  if (FGiven || StoreHolds(FState))
    if (FState) FState->OnPropChanged.Remove(VtMethod<&TDvUpdateAvailableButton::PropChanged>(this));
}

void TDvUpdateAvailableButton::PropChanged(void* Sender, std::int32_t Index)
{
  if (Sender != FState || !FState || Index != TCheckForUpdatesState::ipBuild) return;
  // Disabled checks hide the button even when a newer build is recorded. Unlike the about window,
  // which settles this in DoCreate, the button reads the setting again at each build notification.
  SetVisible(!FState->ChecksDisabled() && DvGetVersion().Build < FState->Build());
}

void TDvUpdateAvailableButton::Clicked(void* /*Sender*/) { DvShowUpdateDetails(Owner()); }

void TAboutDialog::ShowLicenseLinkClick(void* /*Sender*/, const std::string& /*URL*/, bool& Handled)
{
  Handled = true;
  InvokeHelpTopic("License_Agreement");
}

void TAboutDialog::BottomPanelPaint(void* /*Sender*/)
{
  // The mode is read at each paint, so a repaint after a style change uses the current one without
  // any stored flag to update.
  const bool dark = UiDarkViews.load();
  TDvImages::PaintTreadMarkPanel(BottomPanel->Canvas(), BottomPanel->ClientWidth(), BottomPanel->ClientHeight(),
                                 dark ? 0x40000000U : 0U, 0x66000000U, dark);
}
