#include "UiEdits.h"

#include "LclBitmaps.h"
#include "LclControlsFont.h"
#include "LclForms.h"
#include "LclGraphics.h"
#include "LclHints.h"
#include "LclMessages.h"
#include "LclShims.h"
#include "LclThemes.h"
#include "UiDraw.h"
#include "LclControlsFont.h"
#include "UiHints.h"
#include "UiImages.h"
#include "UiNativeDraw.h"
#include "UiText.h"
#include "UiUtils.h"
#include "VtGraphics.h"
#include "VtGraphicsGui.h"
#include "VtStrProcs.h"

#include <QFontMetrics>
#include <QLineEdit>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <climits>

namespace {

// Detaches a change handler for its lifetime and puts it back on every path.
class TUiSilence {
public:
  explicit TUiSilence(TNotifyEvent& Event) : FEvent(Event), FSaved(Event) { FEvent = {}; }
  ~TUiSilence() { FEvent = FSaved; }
  TUiSilence(const TUiSilence&) = delete;
  TUiSilence& operator=(const TUiSilence&) = delete;

private:
  TNotifyEvent& FEvent;
  TNotifyEvent FSaved;
};

// Text with Value in place of the UTF-16 range [Start, Stop).
std::string ReplaceRange(const std::string& Text, int Start, int Stop, const std::string& Value)
{
  const QString text = QString::fromStdString(Text);
  return (text.left(Start) + QString::fromStdString(Value) + text.mid(Stop)).toStdString();
}

int Utf16Length(const std::string& S) { return static_cast<int>(QString::fromStdString(S).size()); }

// The firing replacement of the selection shared by edits and memos.
template <class TField>
void ChangeSelection(TField& Field, const std::string& Value, int AOffset)
{
  if (!Field.Focused()) {
    Field.SetFocus();
    Field.SetSelStart(INT_MAX);  // the end of the text
  }
  const int start = Field.SelStart();
  const int stop = Field.GetSelStop();
  Field.ChangeText(ReplaceRange(Field.Text(), start, stop, Value), true);
  Field.SetSelStart(start + Utf16Length(Value) + AOffset);
}

}  // namespace

// ---------------------------------------------------------------------------
// TUiEdit

TUiEdit::TUiEdit(TComponent* AOwner) : TEdit(AOwner), FImageChangeLink(std::make_unique<TChangeLink>())
{
  FImageChangeLink->OnChange = VtMethod<&TUiEdit::ImageListChange>(this);
}

TUiEdit::~TUiEdit()
{
  if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
}

void TUiEdit::SetText(const std::string& Value)
{
  {
    TUiSilence silence(OnChange);
    TEdit::SetText(Value);
  }
  FSavedText = Value;
  UpdatePresentation();
}

namespace {

// Lies over the line edit's text and paints the edit's presented value.
class TUiEditPresentation : public QWidget {
public:
  TUiEditPresentation(TUiEdit& Edit, QWidget* Parent) : QWidget(Parent), FEdit(Edit)
  {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

protected:
  void paintEvent(QPaintEvent* /*Event*/) override
  {
    QPainter painter(this);
    painter.fillRect(rect(), parentWidget()->palette().color(QPalette::Base));
    TCanvas canvas;
    LclBindCanvas(canvas, &painter);
    canvas.Font().Assign(&FEdit.Font());
    canvas.Font().SetColor(clWindowText);
    const int y = (height() - canvas.TextHeight("Wg")) / 2;
    FEdit.DrawEditText(canvas, Rect(0, 0, width(), height()), 0, y);
    LclBindCanvas(canvas, nullptr);
  }

private:
  TUiEdit& FEdit;
};

}  // namespace

bool TUiEdit::NeedsDrawEditText() const
{
  return Text() == FSavedText &&
         (!FTitle.empty() || !FPreTitle.empty() || (FPreImageIndex >= 0 && FImages != nullptr));
}

void TUiEdit::DrawEditText(TCanvas& ACanvas, const TRect& Rect, int X, int Y)
{
  const TColor textColor = IsEnabled() ? ACanvas.Font().Color() : TColor(0xA0A0A0);
  // As in the full-text hint: the title stands for the value when set.
  const std::string shown = !FTitle.empty() ? FTitle : Text();
  ACanvas.Brush().SetStyle(bsClear);
  int x = X;
  TRect clip = Rect;
  if (FPreImageIndex >= 0 && FImages) {
    UiDrawImage(this, ACanvas, X, Y, FImages, FPreImageIndex, IsEnabled(), false, false);
    x += WidthForControl(*FImages, this) + 4;
    clip.Left = x;
  }
  if (!FPreTitle.empty()) {
    ACanvas.Font().SetColor(FPreColor == clDefault ? clBlueLink : GetSystemColor(ThemeServices(), FPreColor));
    ACanvas.TextRect(clip, x, Y, FPreTitle);
    x += ACanvas.TextWidth(FPreTitle);
  }
  ACanvas.Font().SetColor(textColor);
  ACanvas.TextRect(clip, x, Y, shown);
}

void TUiEdit::UpdatePresentation()
{
  if (!FPresentation) return;
  const bool show = !Focused() && NeedsDrawEditText();
  if (show) {
    // Inside the frame, where the line edit draws its text.
    const QRect inner = Edit()->contentsRect().adjusted(3, 2, -3, -2);
    FPresentation->setGeometry(inner);
    FPresentation->raise();
    FPresentation->update();
  }
  FPresentation->setVisible(show);
}

void TUiEdit::CreateWnd()
{
  TEdit::CreateWnd();
  if (QLineEdit* edit = Edit()) FPresentation = new TUiEditPresentation(*this, edit);
  UpdatePresentation();
}

void TUiEdit::Invalidate()
{
  TEdit::Invalidate();
  UpdatePresentation();
}

void TUiEdit::DoEnter()
{
  TEdit::DoEnter();
  UpdatePresentation();
}

void TUiEdit::DoExit()
{
  TEdit::DoExit();
  UpdatePresentation();
}

void TUiEdit::ChangeText(const std::string& Value, bool AForce)
{
  const bool changed = AForce || Text() != Value;
  SetText(Value);
  if (changed) Change();
}

void TUiEdit::ChangeSelText(const std::string& Value, int AOffset) { ChangeSelection(*this, Value, AOffset); }

void TUiEdit::SetPreTitle(const std::string& Value)
{
  if (FPreTitle == Value) return;
  FPreTitle = Value;
  Invalidate();
}

void TUiEdit::SetTitle(const std::string& Value)
{
  if (FTitle == Value) return;
  FTitle = Value;
  Invalidate();
}

void TUiEdit::SetPreImageIndex(TImageIndex Value)
{
  if (FPreImageIndex == Value) return;
  FPreImageIndex = Value;
  Invalidate();
}

void TUiEdit::SetPreColor(TColor Value)
{
  if (FPreColor == Value) return;
  FPreColor = Value;
  if (!FPreTitle.empty()) Invalidate();
}

void TUiEdit::SetImages(TCustomImageList* Value)
{
  if (!LclSwapImageList(*this, FImages, Value, FImageChangeLink, VtMethod<&TUiEdit::ImageListChange>(this))) return;
  UiSetImages(this, FImages, "PreImageIndex");
  Invalidate();
}

void TUiEdit::ImageListChange(void* /*Sender*/) { Invalidate(); }

void TUiEdit::Notification(TComponent* AComponent, TOperation Operation)
{
  TEdit::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) {
    // The list is going: nothing of it may be touched any more.
    FImages = nullptr;
    Invalidate();
  }
}

void TUiEdit::CMEnabledChanged(TLMessage& Message)
{
  TEdit::CMEnabledChanged(Message);
  UiEnabledChanged(this);
}

void TUiEdit::CMHintShow(TCMHintShow& Message)
{
  TEdit::CMHintShow(Message);
  THintInfo* info = Message.HintInfo;
  if (!info || !Hint().empty()) return;
  info->HintStr.clear();
  // The title stands for the value when set; the pre title comes first.
  const std::string shown = FPreTitle + (!FTitle.empty() ? FTitle : Text());
  if (shown.empty()) return;
  TRect r = ClientRect();
  if (FImages) r.Left += WidthForControl(*FImages, this);
  if (UiTextWidth(Font(), shown) < r.Width()) return;
  info->HintStr = shown;
  if (Focused()) {
    info->HintPos = ClientToScreen(Point(0, Height()));
  } else {
    info->HintPos = ClientToScreen(Point(0, 0));
    info->HideTimeout = 4000;
    info->HintWindowClass = UiNewEllipsisHintWindow;
  }
}

// ---------------------------------------------------------------------------
// TUiMemo

void TUiMemo::SetText(const std::string& Value)
{
  TUiSilence silence(OnChange);
  TMemo::SetText(Value);
}

void TUiMemo::ChangeText(const std::string& Value, bool AForce)
{
  const bool changed = AForce || Text() != Value;
  SetText(Value);
  if (changed) Change();
}

void TUiMemo::ChangeSelText(const std::string& Value, int AOffset) { ChangeSelection(*this, Value, AOffset); }

void TUiMemo::CMEnabledChanged(TLMessage& Message)
{
  TMemo::CMEnabledChanged(Message);
  UiEnabledChanged(this);
}

void TUiMemo::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  TMemo::KeyDown(Key, Shift);
  if (Key == 'A' && Shift == TShiftState{ssCtrl}) {
    SelectAll();
    Key = 0;
  }
}

// ---------------------------------------------------------------------------
// TUiLabel

TUiLabel::TUiLabel(TComponent* AOwner) : TLabel(AOwner)
{
  // The caption holds no accelerator marks: an "&" left in it is a letter.
  SetShowAccelChar(false);
}

void TUiLabel::SetCaption(const std::string& Value) { TLabel::SetCaption(VtStripAmpersand(Value)); }

void TUiLabel::SetFontColor(TColor Value)
{
  if (FFontColor == Value) return;
  FFontColor = Value;
  Invalidate();
}

void TUiLabel::SetEllipsisPosition(TEllipsisPosition Value)
{
  if (FEllipsisPosition == Value) return;
  FEllipsisPosition = Value;
  Invalidate();
}

void TUiLabel::SetStyleElements(TStyleElements Value)
{
  if (FStyleElements == Value) return;
  FStyleElements = Value;
  Invalidate();
}

void TUiLabel::SetFontSize(int Value)
{
  if (FFontSize == Value) return;
  FFontSize = Value;
  AdjustBounds();
  Invalidate();
}

void TUiLabel::SetFontStyle(TFontStyles Value)
{
  if (FFontStyle == Value) return;
  FFontStyle = Value;
  AdjustBounds();
  Invalidate();
}

void TUiLabel::SetUseTitleFont(bool Value)
{
  if (FUseTitleFont == Value) return;
  FUseTitleFont = Value;
  AdjustBounds();
  Invalidate();
}

void TUiLabel::SetUseToolbarFont(bool Value)
{
  if (FUseToolbarFont == Value) return;
  FUseToolbarFont = Value;
  AdjustBounds();
  Invalidate();
}

void TUiLabel::AdjustBounds()
{
  if (!ComponentState().Contains(csLoading)) AdjustSize();
}

void TUiLabel::ChangeScale(int M, int D)
{
  TLabel::ChangeScale(M, D);
  AdjustBounds();
}

void TUiLabel::InitCanvasFont(TCanvas& ACanvas)
{
  TFont& font = ACanvas.Font();
  font.Assign(&Font());
  if (!UiIsHighContrastTheme()) {
    if (FFontColor != clNone && !FStyleElements.Contains(seFont)) font.SetColor(FFontColor);
    if (FUseTitleFont) font.SetStyle(font.Style() + TFontStyles{fsBold});
  }
  VtIncFontSize(font, FFontSize, GetCurrentPPI());
  font.SetStyle(font.Style() + FFontStyle);
}

std::string TUiLabel::GetLabelText()
{
  const std::string text = TLabel::GetLabelText();
  switch (FEllipsisPosition) {
    case epPathEllipsis: return UiMinimizeName(text, Canvas(), GetWidth());
    case epEndEllipsis:
    case epWordEllipsis: return UiCompressString(text, Canvas(), GetWidth(), "...", nullptr);
    case epNone: break;
  }
  return text;
}

void TUiLabel::DoDrawText(TRect& Rect, unsigned Flags)
{
  if (FUseToolbarFont) {
    const std::string caption = VtStripAmpersand(Caption());
    if (Flags & DT_CALCRECT) {
      const TSize extent = UiGetToolbarTextExtent(caption);
      Rect = ::Rect(0, 0, extent.cx, extent.cy);
      return;
    }
    const TCustomForm* form = GetParentForm(this);
    UiDrawToolbarText(Canvas(), ClientRect(), caption, true, false, form && form->Active());
    return;
  }
  if (!(Flags & DT_CALCRECT)) {
    InitCanvasFont(Canvas());
    TLabel::DoDrawText(Rect, Flags);
    return;
  }
  // Measured in the drawing font on a canvas of its own (no widget needed).
  TBitmap measure;
  InitCanvasFont(measure.Canvas());
  const QFontMetrics metrics(LclQFont(measure.Canvas().Font()));
  const std::string text = GetLabelText();
  const int wrapAt = Constraints().MaxWidth() > 0 ? Constraints().MaxWidth() : Rect.Width();
  const QRect bound(0, 0, (Flags & DT_WORDBREAK) ? std::max(1, wrapAt) : 100000, 100000);
  const QRect r = metrics.boundingRect(bound, (Flags & DT_WORDBREAK) ? int(Qt::TextWordWrap) : 0,
                                       QString::fromStdString(text.empty() ? " " : text));
  Rect.Right = Rect.Left + r.width();
  Rect.Bottom = Rect.Top + std::max(r.height(), metrics.height());
}

int TUiLabel::GetWidth()
{
  if (AutoSize() && !(Parent() && Parent()->HandleAllocated() && Visible())) {
    int w = 0;
    int h = 0;
    GetPreferredSize(w, h, false, false);
    return w;
  }
  return Width();
}

void TUiLabel::SetWidth(int Value)
{
  if (!ComponentState().Contains(csLoading) && AutoSize() && WordWrap() &&
      (Constraints().MaxWidth() == 0 || Constraints().MaxWidth() == GetWidth()) && Constraints().MinWidth() == 0)
    Constraints().SetMaxWidth(Value);
  TLabel::SetWidth(Value);
}

bool TUiLabel::IsWidthStored() const { return Alignment() == taRightJustify || !AutoSize() || WordWrap(); }

void TUiLabel::Loaded()
{
  if (AutoSize() && WordWrap() && Constraints().MinWidth() == 0 && Constraints().MaxWidth() == 0)
    Constraints().SetMaxWidth(Width());
  TLabel::Loaded();
}

void TUiLabel::MinimizeName(const std::string& APath)
{
  InitCanvasFont(Canvas());
  const std::string shown = APath.empty() ? std::string() : UiMinimizeName(APath, Canvas(), GetWidth());
  TLabel::SetCaption(shown);
  SetHint(shown != APath ? APath : std::string());
}

void TUiLabel::MinimizeNameResize() { MinimizeName(Hint().empty() ? Caption() : Hint()); }

// ---------------------------------------------------------------------------
// TUiGroupBox

TUiGroupBox::TUiGroupBox(TComponent* AOwner) : TGroupBox(AOwner)
{
  SetColor(clBtnFace);
  SetBounds(0, -20, Width(), Height());
}

void TUiGroupBox::Loaded()
{
  int minTop = INT_MAX;
  for (int i = 0; i < ControlCount(); ++i) minTop = std::max(0, std::min(Controls(i)->Top(), minTop));
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->SetTop(Controls(i)->Top() - minTop + 5);
  TGroupBox::Loaded();
}

// ---------------------------------------------------------------------------
// TUiBevel

TUiBevel::TUiBevel(TComponent* AOwner) : TBevel(AOwner) { UpdateOpaque(); }

void TUiBevel::SetShape(TBevelShape Value)
{
  TBevel::SetShape(Value);
  UpdateOpaque();
}

void TUiBevel::DoOnResize()
{
  TBevel::DoOnResize();
  UpdateOpaque();
}

void TUiBevel::ChangeScale(int M, int D)
{
  TBevel::ChangeScale(M, D);
  UpdateOpaque();
}

void TUiBevel::UpdateOpaque()
{
  const int w = Width();
  const int h = Height();
  bool opaque = false;
  switch (Shape()) {
    case bsBox: opaque = h <= 2 || w <= 2; break;
    case bsFrame: opaque = h <= 4 || w <= 4; break;
    case bsTopLine:
    case bsBottomLine: opaque = h <= 2; break;
    case bsLeftLine:
    case bsRightLine: opaque = w <= 2; break;
    case bsSpacer: break;
  }
  TControlStyle style = ControlStyle();
  if (opaque)
    style.Include(csOpaque);
  else
    style.Exclude(csOpaque);
  SetControlStyle(style);
}
