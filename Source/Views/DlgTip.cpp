/*
 * Shows a tip unless it has already been shown in this run or the user has turned it off.
 * ShowModalAsyncEx checks both conditions and creates the dialog, DoShow picks the icon and texts
 * by FTipType and records the tip in GShownAlready, and DoClose adds it to the stored set if the
 * box is checked. GShownAlready lives in memory only, while TTipState is saved.
 */
#include "DlgTip.h"

#include "LclBitmaps.h"
#include "LclGraphics.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"

#include <QApplication>
#include <QIcon>
#include <QStyle>

#include <atomic>
#include <cmath>
#include <string_view>

namespace {

// In the order of TTipType's values. A new tip needs its entry at the same position here and in
// both tables of DoShow.
constexpr std::string_view TipTypeNames[] = {"tipEmptyDirs", "tipFastRefresh", "tipTruncatedList"};
constexpr TVtEnumTypeInfo TipTypeInfo{"TTipType", TipTypeNames};

// Main thread only.
TTipTypes GShownAlready;

// A namespace-scope object, so the class is registered during static initialisation without a call
// from elsewhere.
const TPrefsClassRegistration<TTipState> TipStateRegistration(GetStateClasses());

TTipState& TipState() { return GetInstance<TTipState>(*StateManager); }

}  // namespace

// ---------------------------------------------------------------------------
// TTipState

constinit const TVtPersistentClassRec TTipState::ClassRec = VtClassRec<TTipState>("TTipState", [] {
  return VtProps(VtProp<&TTipState::DontShowAgain, &TTipState::SetDontShowAgain>("DontShowAgain", TipTypeInfo)
                     .Default(TTipTypes{}));
});

void TTipState::SetDontShowAgain(TTipTypes Value)
{
  // An unchanged value gives no notice; a real change is bracketed by one notice before it and one
  // after.
  if (FDontShowAgain == Value) return;
  PropChanging(ipDontShowAgain, true);
  FDontShowAgain = Value;
  PropChanging(ipDontShowAgain, false);
}

// ---------------------------------------------------------------------------
// TTipDialog

TTipDialog::TTipDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("TipDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(400);
    SetClientHeight(190);

    Image = new TUiImage(this);
    Image->SetName("Image");
    Image->SetParent(this);
    Image->SetBounds(16, 16, 32, 32);
    Image->SetTransparent(true);

    TitleLbl = new TUiLabel(this);
    TitleLbl->SetName("TitleLbl");
    TitleLbl->SetParent(this);
    TitleLbl->SetAutoSize(false);
    TitleLbl->SetBounds(64, 16, 320, 22);
    TitleLbl->SetAnchors({akLeft, akTop, akRight});
    TitleLbl->SetFontSize(3);
    TitleLbl->SetFontStyle({fsBold});

    CommentsLbl = new TUiLabel(this);
    CommentsLbl->SetName("CommentsLbl");
    CommentsLbl->SetParent(this);
    CommentsLbl->SetAutoSize(false);
    CommentsLbl->SetWordWrap(true);
    CommentsLbl->SetBounds(64, 44, 320, 80);
    CommentsLbl->SetAnchors({akLeft, akTop, akRight, akBottom});

    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    DontShowAgainEdit = new TUiCheckBox(this);
    DontShowAgainEdit->SetName("DontShowAgainEdit");
    DontShowAgainEdit->SetParent(BtnPanel);
    DontShowAgainEdit->SetBounds(8, 8, 250, 19);
    CloseBtn = new TUiCloseBtn(this);
    CloseBtn->SetName("CloseBtn");
    CloseBtn->SetParent(BtnPanel);
    // The check box on top, 8 pixels down; the buttons below it.
    BtnPanel->SetItemTop(35);
    // The check box ends at 8 + 19 = 27, so the panel grows by that much. Its top is computed
    // afterwards from the new height: a panel 70 high starts at 190 - 70 = 120.
    BtnPanel->SetHeight(BtnPanel->Height() + 27);
    BtnPanel->SetTop(190 - BtnPanel->Height());
  });
}

void TTipDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(STip));
  SetColor(clWindow);
  DontShowAgainEdit->SetCaption(VtLoadResString(STipDontShowAgain));
}

void TTipDialog::DoShow()
{
  TDvDialog::DoShow();
  static constexpr const TVtResourceString* titles[] = {&STipEmptyDirsTitle, &STipFastRefreshTitle,
                                                        &STipTruncatedListTitle};
  static constexpr const TVtResourceString* comments[] = {&STipEmptyDirs, &STipFastRefresh, &STipTruncatedList};
  const QStyle::StandardPixmap icon =
      FTipType == tipTruncatedList ? QStyle::SP_MessageBoxWarning : QStyle::SP_MessageBoxInformation;
  TBitmap bitmap;
  bitmap.SetImage(QApplication::style()->standardIcon(icon).pixmap(32, 32).toImage());
  Image->Picture().SetGraphic(&bitmap);
  TitleLbl->SetCaption(VtLoadResString(*titles[FTipType]));
  CommentsLbl->SetCaption(VtLoadResString(*comments[FTipType]));
  // Recorded here and not at the request, so a dialog that never gets to show does not use up its
  // tip.
  GShownAlready.Include(FTipType);
}

void TTipDialog::DoClose(TCloseAction& Action)
{
  TDvDialog::DoClose(Action);
  // An unchecked box leaves the stored set alone; closing can add a tip but never remove one.
  if (!DontShowAgainEdit->Checked()) return;
  TTipState& state = TipState();
  // The set is changed as a copy and handed back whole, so that the setter sees a difference and
  // sends its notices.
  TTipTypes types = state.DontShowAgain();
  types.Include(FTipType);
  state.SetDontShowAgain(types);
  state.Save();
}

void TTipDialog::ShowModalAsyncEx(TComponent* AOwner, TTipType AType)
{
  if (GShownAlready.Contains(AType) || TipState().DontShowAgain().Contains(AType)) return;
  auto* dialog = new TTipDialog(AOwner);
  dialog->Autorelease();
  // Must precede the show, because DoShow reads it; otherwise the default tipEmptyDirs would
  // appear.
  dialog->FTipType = AType;
  // The result is not needed, as DoClose has stored the choice.
  dialog->ShowModalAsync(TVtModalDoneProc([](bool) {}));
}

TTipTypes TTipDialog::ShownAlready() { return GShownAlready; }

// Clears the set of this run only; a tip in the stored DontShowAgain stays hidden.
void TTipDialog::ResetShownAlready() { GShownAlready = {}; }
