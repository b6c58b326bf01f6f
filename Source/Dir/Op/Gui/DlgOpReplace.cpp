/*
 * Shows the two files of a replace question side by side and turns the pressed button into an
 * answer. The constructor fills everything from the question, and DoShow corrects the width once
 * the buttons have their real places. The blocking and the callback form both map the modal result
 * through Answer. The install function registers the blocking form for the operations.
 */
#include "DlgOpReplace.h"

#include "DvImageNames.h"
#include "DvImages.h"
#include "LclGraphics.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiText.h"
#include "UnixUtils.h"
#include "VtStrProcsConvert.h"

#include <algorithm>
#include <cmath>

namespace {

// With the to-all buttons; without them the dialog is narrower.
constexpr int ReplaceWidth = 470;
constexpr int ReplaceNarrowWidth = 380;
// Left edge of the text column, clear of the image that ends at 36. Paths, sizes and times are
// indented 12 further.
constexpr int TextLeft = 56;

// Top comes before Left here, the reverse of SetBounds. The owner also becomes the parent, so it
// must be a windowed control such as the dialog.
TUiLabel* ReplaceLabel(TComponent* Owner, const char* Name, int Top, int Left, int Width)
{
  auto* label = new TUiLabel(Owner);
  label->SetName(Name);
  label->SetParent(static_cast<TWinControl*>(Owner));
  label->SetAutoSize(false);
  label->SetBounds(Left, Top, Width, 15);
  label->SetShowAccelChar(false);
  return label;
}

}  // namespace

TOpConfirmReplaceFileDialog::TOpConfirmReplaceFileDialog(TComponent* AOwner, const TOpReplaceQuestion& AQuestion)
    : TDvDialog(AOwner), FQuestion(AQuestion)
{
  const int width = AQuestion.ToAll ? ReplaceWidth : ReplaceNarrowWidth;
  // Leaves 8 free on the right: 470 - 56 - 8 = 406 with the to-all buttons, 380 - 56 - 8 = 316
  // without.
  const int textWidth = width - TextLeft - 8;
  Design([&] {
    SetName("OpConfirmReplaceFileDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(width);
    SetClientHeight(204);
    WarningImage = new TUiImage(this);
    WarningImage->SetName("WarningImage");
    WarningImage->SetParent(this);
    WarningImage->SetBounds(20, 14, 16, 16);
    ConfirmLbl = ReplaceLabel(this, "ConfirmLbl", 12, TextLeft, textWidth);
    ConfirmLbl->SetHeight(30);
    ConfirmLbl->SetWordWrap(true);
    TgtLbl = ReplaceLabel(this, "TgtLbl", 46, TextLeft, textWidth);
    TgtPathLbl = ReplaceLabel(this, "TgtPathLbl", 64, TextLeft + 12, textWidth - 12);
    TgtSizeLbl = ReplaceLabel(this, "TgtSizeLbl", 80, TextLeft + 12, textWidth - 12);
    TgtLastModLbl = ReplaceLabel(this, "TgtLastModLbl", 96, TextLeft + 12, textWidth - 12);
    SrcLbl = ReplaceLabel(this, "SrcLbl", 116, TextLeft, textWidth);
    SrcPathLbl = ReplaceLabel(this, "SrcPathLbl", 134, TextLeft + 12, textWidth - 12);
    SrcSizeLbl = ReplaceLabel(this, "SrcSizeLbl", 150, TextLeft + 12, textWidth - 12);
    SrcLastModLbl = ReplaceLabel(this, "SrcLastModLbl", 166, TextLeft + 12, textWidth - 12);
    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    BtnPanel->SetTop(184);
    YesBtn = new TUiYesBtn(this);
    YesBtn->SetName("YesBtn");
    YesToAllBtn = new TUiYesToAllBtn(this);
    YesToAllBtn->SetName("YesToAllBtn");
    NoBtn = new TUiNoBtn(this);
    NoBtn->SetName("NoBtn");
    NoToAllBtn = new TUiNoToAllBtn(this);
    NoToAllBtn->SetName("NoToAllBtn");
    CancelBtn = new TUiCancelBtn(this);
    CancelBtn->SetName("CancelBtn");
    for (TUiButton* button : {YesBtn, YesToAllBtn, NoBtn, NoToAllBtn, CancelBtn}) button->SetParent(BtnPanel);
    // Replaces the provisional height of 204 now that the button panel's height is known.
    SetClientHeight(188 + BtnPanel->Height());
    // Moves the default from Yes to No, so that pressing Enter at once does not overwrite the
    // file.
    YesBtn->SetDefault(false);
    NoBtn->SetDefault(true);
  });
  // The full row is always built, then the to-all buttons are taken out. Their pointers are
  // cleared, so code using these members must expect null.
  if (!AQuestion.ToAll) {
    delete YesToAllBtn;
    YesToAllBtn = nullptr;
    delete NoToAllBtn;
    NoToAllBtn = nullptr;
  }
  SetCaption(VtLoadResString(SOpReplaceCaption));
  // Without an image manager the dialog simply has no warning icon.
  if (TDvImages* images = DvGetOwnerImageManager(this)) {
    WarningImage->SetImages(images->MainImages);
    WarningImage->SetImageIndex(imgWarning);
  }
  ConfirmLbl->SetCaption(AQuestion.Question);
  TgtLbl->SetCaption(VtLoadResString(SOpReplaceTarget));
  SrcLbl->SetCaption(VtLoadResString(SOpReplaceSource));
  // A negative size means unknown and leaves the line empty; a size of 0 is a real size and is
  // shown.
  const auto size = [](std::int64_t Bytes) { return Bytes < 0 ? std::string() : VtByteCountToStr(Bytes, true); };
  TgtSizeLbl->SetCaption(size(AQuestion.TargetSize));
  SrcSizeLbl->SetCaption(size(AQuestion.SourceSize));
  TgtLastModLbl->SetCaption(AQuestion.TargetTime);
  SrcLastModLbl->SetCaption(AQuestion.SourceTime);
  // Paths shortened to fit; the whole spec as the hint.
  TCanvas canvas;
  // Measuring needs the dialog's font, or the shortened paths would not match the label widths.
  canvas.SetFont(&Font());
  for (auto [label, spec] : {std::pair{TgtPathLbl, &AQuestion.TargetSpec}, std::pair{SrcPathLbl, &AQuestion.SourceSpec}}) {
    label->SetCaption(UiMinimizeName(*spec, canvas, label->Width()));
    label->SetHint(*spec);
    label->SetShowHint(true);
  }
}

void TOpConfirmReplaceFileDialog::DoShow()
{
  TDvDialog::DoShow();
  // The buttons must be in place before their left edges are read below.
  BtnPanel->RepositionControls();
  // Wide enough for every button, 8 pixels from the left edge.
  int first = ClientWidth();
  // Finds the leftmost visible button; empty slots and hidden buttons do not count. With no
  // visible button the client width stands, and the dialog keeps its size.
  for (int i = 0; i < BtnPanel->Count(); ++i)
    if (TUiSpecialBtn* button = BtnPanel->Items(i); button && button->Visible()) first = std::min(first, button->Left());
  const int margin = static_cast<int>(std::lround(8 * ScaleFactor()));
  // At scale 1 a leftmost button at -12 is 20 short of the margin of 8, so the client width grows
  // from 380 to 400.
  if (first < margin) SetClientWidth(ClientWidth() + margin - first);
  MessageBeep(0);
}

TDvMsgDlgBtn TOpConfirmReplaceFileDialog::Answer(TModalResult AResult)
{
  switch (AResult) {
    case mrYes: return dmbYes;
    case mrYesToAll: return dmbYesToAll;
    case mrNo: return dmbNo;
    case mrNoToAll: return dmbNoToAll;
    // Any other way of closing counts as Cancel, so nothing is replaced without an explicit yes.
    default: return dmbCancel;
  }
}

TDvMsgDlgBtn TOpConfirmReplaceFileDialog::ShowModalEx(TComponent* AOwner, const TOpReplaceQuestion& AQuestion)
{
  // The dialog lives on the stack: ShowModal returns only after it has closed, and it is destroyed
  // on return.
  TOpConfirmReplaceFileDialog dialog(AOwner, AQuestion);
  return Answer(dialog.ShowModal());
}

void TOpConfirmReplaceFileDialog::ShowModalAsyncEx(TComponent* AOwner, const TOpReplaceQuestion& AQuestion,
                                                   std::function<void(TDvMsgDlgBtn)> ADone)
{
  auto* dialog = new TOpConfirmReplaceFileDialog(AOwner, AQuestion);
  dialog->Autorelease();
  // The callback uses just the modal result and the static Answer, never the dialog, so it does
  // not matter whether the dialog still exists by then.
  dialog->ShowModalAsync(TVtModalResultProc([ADone = std::move(ADone)](TModalResult Result) {
    if (ADone) ADone(Answer(Result));
  }));
}

void OpInstallReplaceDialog()
{
  // The blocking form is used because the answerer has to return the button as its result.
  OpSetReplaceAnswerer([](TComponent* Owner, const TOpReplaceQuestion& Question) {
    return TOpConfirmReplaceFileDialog::ShowModalEx(Owner, Question);
  });
}
