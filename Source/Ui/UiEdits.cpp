/*
 * Implements form controls on LCL-style base classes backed by Qt widgets: text, number,
 * character, search, shortcut and spin edits, plus a memo, a label, a group box, a bevel and a
 * combo of preset numbers. Values assigned by code mostly go in with OnChange detached, while the
 * paths meant to report a change call Change or OnChange themselves afterwards. Widget setup
 * happens in CreateWnd, so code that reaches for the native line edit copes with it being absent.
 * The last part writes selected properties to form streams and registers the classes through
 * UiEditsInitialize, which has to run before forms using those classes are streamed.
 */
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
#include "UiHints.h"
#include "UiImages.h"
#include "UiNativeDraw.h"
#include "UiStreaming.h"
#include "UiText.h"
#include "UiUtils.h"
#include "UnixUtils.h"
#include "VtCocoaVirtKeys.h"
#include "VtFormat.h"
#include "VtGraphics.h"
#include "VtGraphicsGui.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtStreams.h"
#include "VtSysUtils.h"

#include <QAction>
#include <QEvent>
#include <QFontMetrics>
#include <QIcon>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QSpinBox>
#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

namespace {

// Detaches a change handler for its lifetime and puts it back on every path.
class TUiSilence {
public:
  // Holds a reference to the event, so the event must outlive this object. A handler assigned to
  // the event in the meantime is lost, because the destructor writes the saved one back over it.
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
  // The offsets count UTF-16 units while std::string holds UTF-8 bytes, hence the trip through
  // QString. Replacing [1, 2) of "aéb" with "x" gives "axb", although the é takes two bytes.
  const QString text = QString::fromStdString(Text);
  return (text.left(Start) + QString::fromStdString(Value) + text.mid(Stop)).toStdString();
}

// Counts in the same units as the selection offsets: "é" is 1 here but 2 bytes, and a character
// outside the basic plane is 2.
int Utf16Length(const std::string& S) { return static_cast<int>(QString::fromStdString(S).size()); }

// The firing replacement of the selection shared by edits and memos.
template <class TField>
void ChangeSelection(TField& Field, const std::string& Value, int AOffset)
{
  // A field without focus may still hold an old selection. Moving the caret to the end makes Value
  // an addition there instead of a replacement of that selection.
  if (!Field.Focused()) {
    Field.SetFocus();
    Field.SetSelStart(INT_MAX);  // the end of the text
  }
  // Both ends are read before the text is assigned, since assigning can move the selection.
  const int start = Field.SelStart();
  const int stop = Field.GetSelStop();
  // Forced, so Change fires even when the replacement leaves the text as it was.
  Field.ChangeText(ReplaceRange(Field.Text(), start, stop, Value), true);
  // The caret lands behind the inserted text, shifted by AOffset. With "abcd", selection [1, 3),
  // Value "xyz" and AOffset -1, the text becomes "axyzd" and the caret 1 + 3 - 1 = 3.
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
  // The link is freed with this edit, so the list must drop it first or it would later notify a
  // dead object.
  if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
}

void TUiEdit::SetText(const std::string& Value)
{
  {
    // The inner scope reattaches OnChange before the presentation is brought up to date.
    TUiSilence silence(OnChange);
    TEdit::SetText(Value);
  }
  // Remembers the text set by code. Once the user types something else, Text() differs from it and
  // NeedsDrawEditText turns the overlay off.
  FSavedText = Value;
  UpdatePresentation();
}

// An overlay laid over the line edit that paints the field's decorated text through the ADraw
// callback. It keeps a reference to the field, which therefore has to outlive it.
TUiPresentation::TUiPresentation(const TControl& AField, TDraw ADraw, QWidget* Parent)
    : QWidget(Parent), FField(AField), FDraw(std::move(ADraw))
{
  // Clicks fall through to the line edit below, which can then take the focus and so hide the
  // overlay.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TUiPresentation::paintEvent(QPaintEvent* /*Event*/)
{
  QPainter painter(this);
  // Painting the edit's base colour over the whole area hides the plain text that the line edit
  // draws underneath.
  painter.fillRect(rect(), parentWidget()->palette().color(QPalette::Base));
  TCanvas canvas;
  // The canvas borrows the painter for this one paint and is unbound at the end, before the local
  // painter is destroyed.
  LclBindCanvas(canvas, &painter);
  canvas.Font().Assign(&FField.Font());
  canvas.Font().SetColor(clWindowText);
  // Centres one line of text vertically: a height of 20 and a text height of 16 give y = 2.
  const int y = (height() - canvas.TextHeight("Wg")) / 2;
  FDraw(canvas, Rect(0, 0, width(), height()), 0, y);
  LclBindCanvas(canvas, nullptr);
}

bool TUiEdit::NeedsDrawEditText() const
{
  return Text() == FSavedText &&
         (!FTitle.empty() || !FPreTitle.empty() || (FPreImageIndex >= 0 && FImages != nullptr));
}

void TUiEdit::DrawEditText(TCanvas& ACanvas, const TRect& Rect, int X, int Y)
{
  // Taken before the pre title changes the font colour, and put back for the main text below.
  const TColor textColor = IsEnabled() ? ACanvas.Font().Color() : TColor(0xA0A0A0);
  // As in the full-text hint: the title stands for the value when set.
  const std::string shown = !FTitle.empty() ? FTitle : Text();
  ACanvas.Brush().SetStyle(bsClear);
  int x = X;
  TRect clip = Rect;
  if (FPreImageIndex >= 0 && FImages) {
    UiDrawImage(this, ACanvas, X, Y, FImages, FPreImageIndex, IsEnabled(), false, false);
    // Text starts 4 pixels after the image: with X = 0 and an image 16 wide, x and the left clip
    // edge become 20. A pre title then moves x on by its own width.
    x += WidthForControl(*FImages, this) + 4;
    clip.Left = x;
  }
  if (!FPreTitle.empty()) {
    // clDefault stands for a link colour derived from the current font colour; other values are
    // resolved through the theme.
    ACanvas.Font().SetColor(FPreColor == clDefault ? UiLinkColor(ACanvas.Font().Color()) : GetSystemColor(ThemeServices(), FPreColor));
    ACanvas.TextRect(clip, x, Y, FPreTitle);
    x += ACanvas.TextWidth(FPreTitle);
  }
  ACanvas.Font().SetColor(textColor);
  ACanvas.TextRect(clip, x, Y, shown);
}

void TUiEdit::UpdatePresentation()
{
  // No overlay exists until CreateWnd has made one, yet setters can get here earlier through
  // SetText or Invalidate.
  if (!FPresentation) return;
  // The overlay would cover the caret and the typing, so it gives way while the field has focus.
  // DoEnter and DoExit call this method for that reason.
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
  // The line edit is the overlay's Qt parent and deletes it along with itself.
  if (QLineEdit* edit = Edit())
    FPresentation = new TUiPresentation(
        *this, [this](TCanvas& ACanvas, const TRect& Rect, int X, int Y) { DrawEditText(ACanvas, Rect, X, Y); }, edit);
  UpdatePresentation();
}

void TUiEdit::Invalidate()
{
  TEdit::Invalidate();
  // The title, image and colour setters call only Invalidate, so this is where their changes reach
  // the overlay.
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
  // Compared before SetText overwrites the old text. SetText itself is silent, so Change is what
  // reports the new value.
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
  // The colour is used for the pre title alone, so without one there is nothing to repaint.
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
  // A hint set explicitly wins: what the base prepared is then left as it is.
  if (!info || !Hint().empty()) return;
  // From here an empty string means no hint, and it stays empty unless the text turns out not to
  // fit.
  info->HintStr.clear();
  // The title stands for the value when set; the pre title comes first.
  const std::string shown = FPreTitle + (!FTitle.empty() ? FTitle : Text());
  if (shown.empty()) return;
  TRect r = ClientRect();
  if (FImages) r.Left += WidthForControl(*FImages, this);
  // The text counts as cut off once it is at least as wide as the room left. With a client width
  // of 100 and images 16 wide, 83 pixels show no hint and 84 do.
  if (UiTextWidth(Font(), shown) < r.Width()) return;
  info->HintStr = shown;
  // With focus the hint goes below the field so it doesn't cover the typing. Otherwise it lies
  // over the field itself, in the ellipsis window, for 4 seconds.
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
  // Code that needs OnChange to fire goes through ChangeText instead.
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
  // The base runs first, so a handler that consumes the key by zeroing it also stops the
  // select-all below.
  TMemo::KeyDown(Key, Shift);
  if (Key == 'A' && Shift == TShiftState{ssCtrl}) {
    SelectAll();
    // Zero marks the key as handled, so nothing further acts on Ctrl+A.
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
  // Unlike a colour, the font size changes the measured text, so the bounds are recomputed before
  // the repaint. The style and font-choice setters below do the same.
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
  // While the form is loading, properties are still arriving and a size computed now could rest on
  // half of them.
  if (!ComponentState().Contains(csLoading)) AdjustSize();
}

void TUiLabel::ChangeScale(int M, int D)
{
  TLabel::ChangeScale(M, D);
  AdjustBounds();
}

// Builds the font used both for drawing and for measuring in DoDrawText. The two must agree, or an
// auto-sized label would cut off its text.
void TUiLabel::InitCanvasFont(TCanvas& ACanvas)
{
  TFont& font = ACanvas.Font();
  font.Assign(&Font());
  // In a high contrast theme the label keeps the colour and weight of its own font, so neither the
  // custom colour nor the title's bold is applied.
  if (!UiIsHighContrastTheme()) {
    // The custom colour counts only when seFont is not among the style elements.
    if (FFontColor != clNone && !FStyleElements.Contains(seFont)) font.SetColor(FFontColor);
    if (FUseTitleFont) font.SetStyle(font.Style() + TFontStyles{fsBold});
  }
  // FFontSize is a step added to the assigned font, not a size of its own.
  VtIncFontSize(font, FFontSize, GetCurrentPPI());
  font.SetStyle(font.Style() + FFontStyle);
}

std::string TUiLabel::GetLabelText()
{
  // Shortening happens here, on the way to drawing, so the stored caption keeps its full text.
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
    // DT_CALCRECT asks for the size only: Rect receives the extent and nothing is drawn.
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
  // A maximum width takes precedence over the rectangle passed in: with a maximum of 200 and a
  // Rect 50 wide, lines wrap at 200.
  const int wrapAt = Constraints().MaxWidth() > 0 ? Constraints().MaxWidth() : Rect.Width();
  // Without word wrap, 100000 serves as a width no label reaches. The lower bound of 1 keeps the
  // rectangle valid when no width is known yet.
  const QRect bound(0, 0, (Flags & DT_WORDBREAK) ? std::max(1, wrapAt) : 100000, 100000);
  // An empty caption is measured as a blank, so the label doesn't collapse to nothing.
  const QRect r = metrics.boundingRect(bound, (Flags & DT_WORDBREAK) ? int(Qt::TextWordWrap) : 0,
                                       QString::fromStdString(text.empty() ? " " : text));
  Rect.Right = Rect.Left + r.width();
  // The height never drops below one full line of the font.
  Rect.Bottom = Rect.Top + std::max(r.height(), metrics.height());
}

int TUiLabel::GetWidth()
{
  // An auto-sized label that isn't on screen yet may not have been laid out, so its width is
  // computed afresh instead of read from Width().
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
  // In a wrapping auto-sized label the width is a limit for the wrapping, so it has to go into the
  // maximum as well. This happens only when the maximum is unset or equals the current width: at
  // width 200 with maximum 200, SetWidth(150) sets both to 150, while a maximum of 300 is kept.
  if (!ComponentState().Contains(csLoading) && AutoSize() && WordWrap() &&
      (Constraints().MaxWidth() == 0 || Constraints().MaxWidth() == GetWidth()) && Constraints().MinWidth() == 0)
    Constraints().SetMaxWidth(Value);
  TLabel::SetWidth(Value);
}

// A left-aligned or centred auto-sized label without wrapping can derive its width from the text,
// so its width needn't be stored.
bool TUiLabel::IsWidthStored() const { return Alignment() == taRightJustify || !AutoSize() || WordWrap(); }

void TUiLabel::Loaded()
{
  // SetWidth leaves the constraint alone during loading, so the streamed width is made the
  // wrapping limit here, unless the form gave limits of its own.
  if (AutoSize() && WordWrap() && Constraints().MinWidth() == 0 && Constraints().MaxWidth() == 0)
    Constraints().SetMaxWidth(Width());
  TLabel::Loaded();
}

void TUiLabel::MinimizeName(const std::string& APath)
{
  // UiMinimizeName measures with this canvas, so the drawing font must be in place first.
  InitCanvasFont(Canvas());
  const std::string shown = APath.empty() ? std::string() : UiMinimizeName(APath, Canvas(), GetWidth());
  // Goes to the base setter, because SetCaption of this class would strip an "&" that belongs to
  // the path.
  TLabel::SetCaption(shown);
  // The hint carries the full path only when the caption had to be shortened, which
  // MinimizeNameResize relies on.
  SetHint(shown != APath ? APath : std::string());
}

// A filled hint holds the full path. With an empty hint the caption is already complete and can
// serve as the source.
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
  // Moves the children as a block so that the topmost sits at 5: tops 20 and 50 become 5 and 35. A
  // negative top counts as 0, so tops -3 and 10 become 2 and 15. Without children both loops do
  // nothing.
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

// ---------------------------------------------------------------------------
// TUiNumEdit

namespace {

// Plain ASCII ranges: QChar::isDigit would also let in digits of other scripts, which the number
// parsers don't read.
bool IsDigit(QChar C) { return C >= u'0' && C <= u'9'; }
bool IsExp(QChar C) { return C == u'e' || C == u'E'; }
bool IsLetter(QChar C) { return (C >= u'A' && C <= u'Z') || (C >= u'a' && C <= u'z'); }
bool IsHexDigit(QChar C) { return IsDigit(C) || (C >= u'A' && C <= u'F') || (C >= u'a' && C <= u'f'); }

QString DecimalSeparator() { return QString::fromStdString(DefaultFormatSettings().DecimalSeparator); }

std::string HexText(std::uint64_t V, int MinDigits)
{
  // Sixteen hex digits hold the largest 64-bit value, so the conversion can't run out of room.
  char digits[16];
  // to_chars writes no terminator, so the returned end is what delimits the text.
  const auto end = std::to_chars(digits, digits + sizeof digits, V, 16).ptr;
  std::string s(digits, end);
  // The check keeps the unsigned subtraction from wrapping when there are already enough digits.
  // HexText(255, 8) gives "000000FF".
  if (static_cast<int>(s.size()) < MinDigits) s.insert(0, MinDigits - s.size(), '0');
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The locale's float text: the shortest form with its decimal separator.
std::string FloatText(double X)
{
  std::string s = VtFloatToStr(X);
  const std::size_t point = s.find('.');
  if (point != std::string::npos) s.replace(point, 1, DefaultFormatSettings().DecimalSeparator);
  return s;
}

// A float written with the locale's decimal separator; nothing may follow.
bool TryTextToFloat(const std::string& Text, double& Value)
{
  // With a comma as separator "1,5" reads as 1.5 and "1.5" is refused. Only the first separator is
  // replaced, so "1,2,3" stops at the second comma and fails.
  std::string s = Text;
  const std::string& sep = DefaultFormatSettings().DecimalSeparator;
  if (!sep.empty() && sep != ".") {
    if (s.find('.') != std::string::npos) return false;
    if (const std::size_t at = s.find(sep); at != std::string::npos) s.replace(at, sep.size(), ".");
  }
  if (s.empty() || s.front() == '+') return false;
  const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), Value);
  // The whole text must have been read, and the finite test turns away "inf" and "nan", which
  // from_chars would accept.
  return error == std::errc() && end == s.data() + s.size() && std::isfinite(Value);
}

// A + B within the limits of T.
template <typename T>
T SaturatingAdd(T A, std::int64_t B)
{
  // The builtin adds as if without limits and reports whether the result fits T. When it doesn't,
  // the sign of B names the limit: an unsigned 3 plus -5 gives 0, and the largest int plus 1 stays
  // the largest int.
  T result;
  if (!__builtin_add_overflow(A, B, &result)) return result;
  return B < 0 ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

}  // namespace

TUiNumEdit::TUiNumEdit(TComponent* AOwner) : TCustomEdit(AOwner)
{
  // With this style the control would take its component name as text, which is no number.
  FControlStyle.Exclude(csSetCaption);
  UpdateText();
}

void TUiNumEdit::SetKind(TUiNumKind Value)
{
  if (FKind == Value) return;
  FKind = Value;
  // The stored bits mean something else under another kind, so the number starts over. Set the
  // kind before the value.
  StoreFixed(TUiNum{});
}

void TUiNumEdit::SetMode(TUiNumMode Value)
{
  if (FMode == Value) return;
  FMode = Value;
  UpdateText();
}

void TUiNumEdit::SetMinIntValue(int Value)
{
  // The stored number is clamped again at once, without OnChange. While the minimum exceeds the
  // maximum, the minimum wins.
  FMinIntValue = Value;
  StoreFixed(FNum);
}

void TUiNumEdit::SetMaxIntValue(int Value)
{
  FMaxIntValue = Value;
  StoreFixed(FNum);
}

// The silent way in: it clamps, stores and shows the number but doesn't call NumChanged, so
// OnChange stays quiet.
void TUiNumEdit::StoreFixed(const TUiNum& Num)
{
  FNum = Num;
  FixupNum(FNum);
  UpdateText();
}

void TUiNumEdit::SetIntValue(std::int32_t Value)
{
  TUiNum n = FNum;
  n.SetInt(Value);
  StoreFixed(n);
}

void TUiNumEdit::SetUIntValue(std::uint32_t Value)
{
  TUiNum n = FNum;
  n.SetUInt(Value);
  StoreFixed(n);
}

void TUiNumEdit::SetFloatValue(double Value)
{
  TUiNum n;
  n.SetFloat(Value);
  StoreFixed(n);
}

void TUiNumEdit::SetInt64Value(std::int64_t Value)
{
  TUiNum n;
  n.SetInt64(Value);
  StoreFixed(n);
}

// Brings Num into the range of its kind and returns true if it had to change it. Callers use that
// result either to accept the corrected number or to reject it, as Change does.
bool TUiNumEdit::FixupNum(TUiNum& Num) const
{
  switch (FKind) {
    case numInt: {
      const std::int32_t v = std::max(FMinIntValue, std::min(Num.Int(), FMaxIntValue));
      if (v == Num.Int()) return false;
      Num.SetInt(v);
      return true;
    }
    case numFloat:
      // Written as a negated comparison so that NaN, which compares false, passes through
      // unchanged.
      if (!(Num.Float() < 0)) return false;
      Num.SetFloat(0);
      return true;
    case numInt64:
      if (Num.Int64() >= 0) return false;
      Num.SetInt64(0);
      return true;
    case numUInt:
      return false;
  }
  return false;
}

// Reads the field without storing anything. The result may still be out of range, which is left to
// FixupNum.
bool TUiNumEdit::TryTextToNum(TUiNum& Num) const
{
  Num = FNum;
  if (FKind == numFloat) {
    double v;
    if (!TryTextToFloat(Text(), v)) return false;
    Num.SetFloat(v);
    return true;
  }
  // "$" is the Pascal mark for hex, so a typed "FF" goes to the converters as "$FF" and reads as
  // 255.
  const std::string text = (FMode == modeHex ? "$" : "") + Text();
  switch (FKind) {
    case numUInt: {
      std::uint32_t v;
      if (!VtTryStrToUInt(text, &v, sizeof v, true)) return false;
      Num.SetUInt(v);
      return true;
    }
    case numInt64: {
      std::int64_t v;
      if (!TryStrToInt64(text, v)) return false;
      Num.SetInt64(v);
      return true;
    }
    default: {
      std::int32_t v;
      // Only numInt arrives here, so letters as digits exist for that kind alone.
      if (FMode == modeAlpha ? !VtTryAlphaToNum(text, v) : !TryStrToInt(text, v)) return false;
      Num.SetInt(v);
      return true;
    }
  }
}

std::string TUiNumEdit::NumText() const
{
  switch (FKind) {
    case numInt:
      if (FMode == modeAlpha) return VtNumToAlpha(FNum.Int());
      // Read as unsigned, because hex text has no minus sign and AcceptsKey wouldn't let one be
      // typed.
      if (FMode == modeHex) return HexText(FNum.UInt(), 8);
      return std::to_string(FNum.Int());
    case numUInt:
      return FMode == modeHex ? HexText(FNum.UInt(), 8) : std::to_string(FNum.UInt());
    case numFloat:
      return FloatText(FNum.Float());
    case numInt64:
      return FMode == modeHex ? HexText(FNum.Bits, 8) : std::to_string(FNum.Int64());
  }
  return {};
}

void TUiNumEdit::UpdateText()
{
  const std::string text = NumText();
  // Leaving equal text alone keeps the caret and selection where they are.
  if (text == Text()) return;
  // Assigning the text leads back into Change. The flag makes it ignore this echo, and the guard
  // clears the flag even if SetText throws.
  FUpdating = true;
  const auto done = VtOnScopeExit([&] { FUpdating = false; });
  SetText(text);
}

void TUiNumEdit::ChangeNum(const TUiNum& Num)
{
  const TUiNum old = FNum;
  // Stored before NumChanged, so a handler reading the value sees the new one.
  FNum = Num;
  // The 32-bit kinds compare just the part they use; a difference in the remaining bits is no
  // change to them.
  const bool same = FKind == numInt || FKind == numUInt ? old.UInt() == Num.UInt() : old.Bits == Num.Bits;
  if (!same) NumChanged();
}

void TUiNumEdit::NumChanged()
{
  if (OnChange) OnChange(this);
}

// Makes text and number agree and returns true if the text had to be corrected. Valid text in
// range is left alone. With a maximum of 100, "250" becomes 100 and is reported as a change;
// unreadable text falls back to the stored number.
bool TUiNumEdit::FixupText()
{
  TUiNum n;
  if (TryTextToNum(n)) {
    if (!FixupNum(n)) return false;
    ChangeNum(n);
  }
  UpdateText();
  MessageBeep(0);
  return true;
}

void TUiNumEdit::IncNum(int Delta)
{
  // Steps from the stored number, so unreadable text in the field is simply replaced.
  TUiNum n = FNum;
  switch (FKind) {
    case numInt64: n.SetInt64(SaturatingAdd(n.Int64(), Delta)); break;
    case numFloat: n.SetFloat(n.Float() + Delta); break;
    case numUInt: n.SetUInt(SaturatingAdd(n.UInt(), Delta)); break;
    case numInt: n.SetInt(SaturatingAdd(n.Int(), Delta)); break;
  }
  // Clamped before the comparison in ChangeNum: at a maximum of 10, a step of 1 gives 11, then 10
  // again, and OnChange stays quiet.
  FixupNum(n);
  ChangeNum(n);
  UpdateText();
}

void TUiNumEdit::Change()
{
  {
    // The base would report each edit of the text, but here OnChange stands for a changed number
    // and is fired by ChangeNum.
    TUiSilence silence(OnChange);
    TCustomEdit::Change();
  }
  if (FUpdating) return;
  TUiNum n;
  // FixupNum works on the local copy. With a minimum of 10, the "5" typed on the way to "50" is
  // out of range and ignored, and "50" is then stored.
  if (!TryTextToNum(n) || FixupNum(n)) return;  // the stored value stays, the text as typed
  ChangeNum(n);
}

// Judges a key by the text it would be typed into, so a key that replaces the selection isn't
// refused for something inside that selection.
bool TUiNumEdit::AcceptsKey(const QString& Key) const
{
  // S: the text left once the selection goes; P: where the key goes in.
  const QString text = QString::fromStdString(Text());
  const int p = std::min(SelStart(), static_cast<int>(text.size()));
  const QString s = text.left(p) + text.mid(p + SelLength());
  const QString before = s.left(p);
  const auto all = [&](auto Test) { return std::all_of(before.begin(), before.end(), Test); };

  if (FKind == numFloat) {
    const QString sep = DecimalSeparator();
    // One separator at most, with only digits before it and a digit or the end after it. In "12e5"
    // it may go between 1 and 2 but not right before the e.
    if (!sep.isEmpty() && Key == sep) return !s.contains(sep) && (p == s.size() || IsDigit(s[p])) && all(IsDigit);
    if (Key.size() != 1) return false;
    const QChar key = Key[0];
    // Floats here are not negative, so a minus can only belong to the exponent, as in "2e-5".
    if (key == u'-') return p > 0 && IsExp(s[p - 1]) && !s.contains(u'-');
    if (IsExp(key))
      return !s.contains(u'e', Qt::CaseInsensitive) && p > 0 && IsDigit(s[p - 1]) &&
             all([&](QChar C) { return IsDigit(C) || sep.contains(C); });
    // Refuses a digit between the exponent mark and its minus: in "2e-5" with the caret after the
    // e, a 3 would make "2e3-5".
    if (IsDigit(key)) return !(s.indexOf(u'-', p) >= 0 && std::any_of(before.begin(), before.end(), IsExp));
    return false;
  }
  if (Key.size() != 1) return false;
  const QChar key = Key[0];
  if (FKind == numInt && FMode == modeAlpha) return IsLetter(key);
  if (FMode == modeHex) return IsHexDigit(key);
  // A minus is offered only when the range reaches below zero, and then just once at the very
  // start.
  if (FKind == numInt && FMinIntValue < 0) {
    const bool negative = s.startsWith(u'-');
    if (key == u'-') return p == 0 && !negative;
    // A digit in front of the leading minus would break the number.
    return IsDigit(key) && !(p == 0 && negative);
  }
  return IsDigit(key);
}

void TUiNumEdit::KeyPress(char& Key)
{
  const auto code = static_cast<unsigned char>(Key);
  // Bytes from 0x80 up belong to longer characters and are judged in UTF8KeyPress. Control
  // characters such as backspace pass on to the base.
  if (code > 31 && code < 0x80) {
    if (AcceptsKey(QString(QLatin1Char(Key)))) return;  // the field inserts it
    MessageBeep(0);
    Key = 0;
  } else if (Key == '\r') {
    // Enter is swallowed with a beep, so it doesn't travel further.
    MessageBeep(0);
    Key = 0;
  }
  TCustomEdit::KeyPress(Key);
}

void TUiNumEdit::UTF8KeyPress(std::string& UTF8Key)
{
  TCustomEdit::UTF8KeyPress(UTF8Key);
  if (UTF8Key.size() <= 1 || AcceptsKey(QString::fromStdString(UTF8Key))) return;  // KeyPress takes one byte
  MessageBeep(0);
  UTF8Key.clear();
}

void TUiNumEdit::CreateWnd()
{
  TCustomEdit::CreateWnd();
  StoreFixed(FNum);
}

void TUiNumEdit::CMEnabledChanged(TLMessage& Message)
{
  TCustomEdit::CMEnabledChanged(Message);
  UiEnabledChanged(this);
}

// ---------------------------------------------------------------------------
// TUiCharEdit

TUiCharEdit::TUiCharEdit(TComponent* AOwner) : TCustomEdit(AOwner)
{
  FControlStyle.Exclude(csSetCaption);
  // Starts with a blank, so Value() returns a space and not zero.
  SetText(" ");
}

char16_t TUiCharEdit::Value() const
{
  // Looks at the first UTF-16 unit only, and an empty field reads as zero.
  const QString text = QString::fromStdString(Text());
  return text.isEmpty() ? u'\0' : text[0].unicode();
}

void TUiCharEdit::SetValue(char16_t C)
{
  TUiSilence silence(OnChange);
  // Zero empties the field, which Value() reads back as zero.
  SetText(C ? QString(QChar(C)).toStdString() : std::string());
}

void TUiCharEdit::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  // Neither key may empty the field; a character is changed by typing another over it.
  if (Key == VK_BACK || Key == VK_DELETE) {
    MessageBeep(0);
    Key = 0;
  }
  TCustomEdit::KeyDown(Key, Shift);
}

void TUiCharEdit::KeyPress(char& Key)
{
  // Replaces the whole text, which holds the field to one character. Key is zeroed below, or the
  // widget would insert the character a second time.
  if (static_cast<unsigned char>(Key) >= 32)
    SetText(std::string(1, Key));
  else
    MessageBeep(0);
  Key = 0;
  TCustomEdit::KeyPress(Key);
}

void TUiCharEdit::UTF8KeyPress(std::string& UTF8Key)
{
  TCustomEdit::UTF8KeyPress(UTF8Key);
  if (UTF8Key.size() <= 1) return;  // KeyPress takes it
  const QString key = QString::fromStdString(UTF8Key);
  // Keeps the first UTF-16 unit. A character outside the basic plane starts with a surrogate,
  // which isn't printable, so it beeps and changes nothing.
  if (!key.isEmpty() && key[0].isPrint()) SetText(QString(key[0]).toStdString());
  else MessageBeep(0);
  UTF8Key.clear();
}

void TUiCharEdit::CMEnabledChanged(TLMessage& Message)
{
  TCustomEdit::CMEnabledChanged(Message);
  UiEnabledChanged(this);
}

// ---------------------------------------------------------------------------
// TUiSearchEdit

TUiSearchEdit::TUiSearchEdit(TComponent* AOwner) : TCustomEdit(AOwner) {}

void TUiSearchEdit::ClearClick(void* /*Sender*/) { Clear(); }

void TUiSearchEdit::CNKeyDown(TLMKey& Message)
{
  // Escape first clears the search. In an empty field it goes on to the base, so it can still do
  // its usual work in the form.
  if (Message.CharCode == VK_ESCAPE && !Text().empty()) {
    Clear();
    Message.Result = 1;
    return;
  }
  TCustomEdit::CNKeyDown(Message);
}

namespace {

// Keeps the search icon of a line edit in the light or dark variant its
// palette asks for, at the screen's resolution.
class TUiSearchIcon final : public QObject {
public:
  TUiSearchIcon(QLineEdit& Edit) : QObject(&Edit), FEdit(Edit), FAction(*Edit.addAction(QIcon(), QLineEdit::LeadingPosition))
  {
    Edit.installEventFilter(this);
    Update();
  }

protected:
  bool eventFilter(QObject* /*Watched*/, QEvent* Event) override
  {
    if (Event->type() == QEvent::PaletteChange || Event->type() == QEvent::ApplicationPaletteChange) Update();
    // The event is only observed, and false lets the line edit handle it too.
    return false;
  }

private:
  void Update()
  {
    // Lightness runs from 0 to 255, so the lower half counts as a dark background.
    const bool dark = FEdit.palette().color(QPalette::Base).lightness() < 128;
    const double ratio = FEdit.devicePixelRatioF();
    // Asks for an image at the screen's density: 96 at a ratio of 1, 192 at a ratio of 2.
    std::unique_ptr<TBitmap> image = UiDpiScaledBitmapCreate(dark ? "SEARCH_DARK" : "SEARCH", qRound(96 * ratio));
    // Without an image the previous icon stays.
    if (!image) return;
    QPixmap pixmap = QPixmap::fromImage(image->Image());
    // Tells Qt the pixels are physical: at a ratio of 2 a pixmap 32 wide takes up 16 units.
    // Otherwise the icon would show at double size.
    pixmap.setDevicePixelRatio(ratio);
    FAction.setIcon(QIcon(pixmap));
  }

  QLineEdit& FEdit;
  QAction& FAction;  // the line edit's child
};

}  // namespace

void TUiSearchEdit::CreateWnd()
{
  TCustomEdit::CreateWnd();
  QLineEdit* edit = Edit();
  if (!edit) return;
  edit->setClearButtonEnabled(true);
  new TUiSearchIcon(*edit);  // the line edit owns it
}

void TUiSearchEdit::CMEnabledChanged(TLMessage& Message)
{
  TCustomEdit::CMEnabledChanged(Message);
  UiEnabledChanged(this);
}

// ---------------------------------------------------------------------------
// TUiShortCutEdit

TUiShortCutEdit::TUiShortCutEdit(TComponent* AOwner) : TCustomEdit(AOwner)
{
  FControlStyle.Include(csNoStdEvents);
  SetAlignment(taCenter);
  SetTabStop(true);
  SetBounds(Left(), Top(), 105, 21);
}

void TUiShortCutEdit::SetValue(TShortCut Value)
{
  if (FValue == Value) return;
  FValue = Value;
  TUiSilence silence(OnChange);
  SetText(VtShortcutToText(Value));
  SetSelStart(INT_MAX);
}

void TUiShortCutEdit::ChangeValue(TShortCut Value)
{
  // SetValue is silent and skips an equal value, but Change fires here in either case.
  SetValue(Value);
  Change();
}

void TUiShortCutEdit::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  TCustomEdit::KeyDown(Key, Shift);
  // The base may have let a handler consume the key.
  if (Key == 0) return;
  const TShortCut shortCut = VtShortcut(Key, Shift);
  if (shortCut == 0) return;  // a modifier alone
  if (shortCut != FValue) {
    SetValue(shortCut);
    Change();
  }
  // Marked as handled even when the shortcut is the same as before, so the key triggers nothing
  // else.
  Key = 0;
}

void TUiShortCutEdit::UTF8KeyPress(std::string& UTF8Key)
{
  TCustomEdit::UTF8KeyPress(UTF8Key);
  UTF8Key.clear();  // nothing is typed into the field
}

void TUiShortCutEdit::WMGetDlgCode(TLMGetDlgCode& Message)
{
  TCustomEdit::WMGetDlgCode(Message);
  // Claims the arrow keys and the rest for the field, so the form doesn't take them for navigation
  // and they can be recorded.
  Message.Result |= DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_WANTCHARS;
  const TShiftState shift = UiGetShiftState();
  if (shift.Contains(ssCtrl) || shift.Contains(ssAlt) || shift.Contains(ssMeta)) Message.Result |= DLGC_WANTTAB;
}

void TUiShortCutEdit::CNKeyDown(TLMKey& Message)
{
  // The intersection keeps only the four modifiers; mouse buttons and lock keys in the state would
  // spoil the comparison below.
  const TShiftState shift = UiGetShiftState() * TShiftState({ssShift, ssCtrl, ssAlt, ssMeta});
  // Tab and Shift+Tab keep moving the focus, or the keyboard couldn't leave the field. Ctrl+Tab,
  // for example, is recorded.
  if (Message.CharCode == VK_TAB && (shift.Empty() || shift == TShiftState{ssShift})) {
    TCustomEdit::CNKeyDown(Message);
    return;
  }
  KeyDown(Message.CharCode, shift);
  // The message counts as handled whatever KeyDown made of it, so menu shortcuts don't fire while
  // one is being recorded.
  Message.Result = 1;
}

void TUiShortCutEdit::CNSysKeyDown(TLMKey& Message)
{
  KeyDown(Message.CharCode, UiGetShiftState() * TShiftState({ssShift, ssCtrl, ssAlt, ssMeta}));
  Message.Result = 1;
}

void TUiShortCutEdit::CreateWnd()
{
  TCustomEdit::CreateWnd();
  QLineEdit* edit = Edit();
  if (!edit) return;
  // Menu, input method and drag and drop are shut off, since the text must mirror FValue and comes
  // from SetValue.
  edit->setContextMenuPolicy(Qt::PreventContextMenu);
  edit->setAttribute(Qt::WA_InputMethodEnabled, false);
  edit->setAcceptDrops(false);
  edit->setDragEnabled(false);
  // The caret stays at the end and nothing is selected.
  const auto toEnd = [edit] {
    if (edit->hasSelectedText() || edit->cursorPosition() != edit->text().size()) {
      // Moving the caret emits the very signals connected below, which would call this function
      // again.
      const QSignalBlocker block(edit);
      edit->setCursorPosition(static_cast<int>(edit->text().size()));
    }
  };
  QObject::connect(edit, &QLineEdit::cursorPositionChanged, edit, toEnd);
  QObject::connect(edit, &QLineEdit::selectionChanged, edit, toEnd);
}

void TUiShortCutEdit::PushStateToWidget()
{
  TCustomEdit::PushStateToWidget();
  // Set after the base has pushed its own state, so a read-only flag written there can't undo it.
  if (QLineEdit* edit = Edit()) edit->setReadOnly(true);
}

void TUiShortCutEdit::CMEnabledChanged(TLMessage& Message)
{
  TCustomEdit::CMEnabledChanged(Message);
  UiEnabledChanged(this);
}

// ---------------------------------------------------------------------------
// TUiSpinEdit

TUiSpinEdit::TUiSpinEdit(TComponent* AOwner) : TSpinEdit(AOwner)
{
  SetControlStyle(TControlStyle{csCaptureMouse, csClickEvents, csOpaque});
  SetMaxValue(999999999);
  // Nine characters are just enough for the maximum of 999999999 set above.
  SetMaxLength(9);
  SetParentColor(false);
  SetBounds(Left(), Top(), 50, Height());
  SetAutoSize(true);
}

void TUiSpinEdit::SetPosition(int Value)
{
  TUiSilence silence(OnChange);
  SetValue(Value);
}

void TUiSpinEdit::AutoSizeEx()
{
  if (!AutoSize()) return;
  // The native field's frame and margins around its line of text.
  QSpinBox probe;
  probe.setFont(LclQFont(Font()));
  // The height hint less one line of text leaves the frame and margins. A hint of 24 with a line
  // of 16 gives 8, so text 15 high makes the field 23 high.
  const int chrome = probe.sizeHint().height() - QFontMetrics(probe.font()).height();
  const int height = UiTextHeight(Font()) + chrome;
  if (height != Height()) SetHeight(height);
}

void TUiSpinEdit::SetAutoSize(bool Value)
{
  TSpinEdit::SetAutoSize(Value);
  AutoSizeEx();
}

void TUiSpinEdit::FontChanged()
{
  TSpinEdit::FontChanged();
  AutoSizeEx();
}

void TUiSpinEdit::CMEnabledChanged(TLMessage& Message)
{
  TSpinEdit::CMEnabledChanged(Message);
  UiEnabledChanged(this);
}

// ---------------------------------------------------------------------------
// TUiSpinMRUEdit

TUiSpinMRUEdit::TUiSpinMRUEdit(TComponent* AOwner) : TUiComboBox(AOwner) { SetStyle(csDropDownList); }

void TUiSpinMRUEdit::SetFixedPositions(std::span<const int> AValues)
{
  Items().Clear();
  for (const int value : AValues) {
    // Each entry carries its number beside its text. Zero and anything from Unlimited upwards show
    // words, and larger values are stored as Unlimited itself. Pass the values in ascending order,
    // as SetPosition relies on it when inserting.
    if (value == 0)
      Items().AddInt(VtLoadResString(SMacSpinMRUNone), 0);
    else if (value < Unlimited)
      Items().AddInt(VtIntToFormattedStr(value), value);
    else
      Items().AddInt(VtLoadResString(SMacSpinMRUUnlimited), Unlimited);
  }
}

// Needs a selected entry; the stream writer below checks ItemIndex for that reason.
int TUiSpinMRUEdit::Position() const { return Items().Ints(ItemIndex()); }

void TUiSpinMRUEdit::SetPosition(int Value)
{
  int index = Items().IndexOfInt(Value);
  // A value not in the list gets an entry of its own before the first larger one: 20 goes into 0,
  // 10, 50 at index 2. It stays there until SetFixedPositions rebuilds the list.
  if (index < 0) {
    index = 0;
    while (index < Items().Count() && Items().Ints(index) < Value) ++index;
    Items().InsertInt(index, VtIntToFormattedStr(Value), Value);
  }
  SetItemIndex(index);
}

// ---------------------------------------------------------------------------
// Start-up

namespace {

// The position of a name is its enum value, used as index when writing and cast back when reading,
// so the order here must follow the enums.
constexpr std::array<std::string_view, 4> NumKindIdents = {"numInt", "numUInt", "numFloat", "numInt64"};
constexpr std::array<std::string_view, 3> NumModeIdents = {"modeDec", "modeHex", "modeAlpha"};

// The index of the identifier the reader holds among Idents.
template <std::size_t N>
int ReadIdentIndex(TReader& R, const std::array<std::string_view, N>& Idents)
{
  const std::string ident = R.ReadIdent();
  for (std::size_t i = 0; i < N; ++i)
    if (Idents[i] == ident) return static_cast<int>(i);
  // The match is exact, case included, and an unknown name stops the reading instead of picking a
  // default.
  throw EReadError("Invalid property value: " + ident);
}

// An integer property written when it differs from Default (always when
// Default is empty).
template <class T>
void DefineInt(TFiler& Filer, std::string_view Name, T& C, int (T::*Get)() const, void (T::*Set)(int),
               std::optional<int> Default)
{
  // The callbacks hold C by reference, so it must live as long as the filer may call them.
  Filer.DefineProperty(
      Name, [&C, Set](TReader& R) { (C.*Set)(static_cast<int>(R.ReadInteger())); },
      [&C, Get](TWriter& W) { W.WriteInteger((C.*Get)()); }, !Default || (C.*Get)() != *Default);
}

void DefineNumEdit(TUiNumEdit& E, TFiler& Filer)
{
  // Values equal to the default are left out of the stream. A new control must therefore start
  // with the same defaults, or a form would load with different settings than it was saved with.
  Filer.DefineProperty(
      "Kind", [&E](TReader& R) { E.SetKind(static_cast<TUiNumKind>(ReadIdentIndex(R, NumKindIdents))); },
      [&E](TWriter& W) { W.WriteIdent(NumKindIdents[E.Kind()]); }, E.Kind() != numInt);
  Filer.DefineProperty(
      "Mode", [&E](TReader& R) { E.SetMode(static_cast<TUiNumMode>(ReadIdentIndex(R, NumModeIdents))); },
      [&E](TWriter& W) { W.WriteIdent(NumModeIdents[E.Mode()]); }, E.Mode() != modeDec);
  DefineInt(Filer, "MinIntValue", E, &TUiNumEdit::MinIntValue, &TUiNumEdit::SetMinIntValue, 0);
  DefineInt(Filer, "MaxIntValue", E, &TUiNumEdit::MaxIntValue, &TUiNumEdit::SetMaxIntValue, 2147483647);
}

void DefineSpinEdit(TUiSpinEdit& E, TFiler& Filer)
{
  DefineInt(Filer, "Max", E, &TUiSpinEdit::Max, &TUiSpinEdit::SetMax, 999999999);
  DefineInt(Filer, "Min", E, &TUiSpinEdit::Min, &TUiSpinEdit::SetMin, 0);
  DefineInt(Filer, "Position", E, &TUiSpinEdit::Position, &TUiSpinEdit::SetPosition, 0);
}

void DefineSpinMRUEdit(TUiSpinMRUEdit& E, TFiler& Filer)
{
  DefineInt(Filer, "Increment", E, &TUiSpinMRUEdit::Increment, &TUiSpinMRUEdit::SetIncrement, {});
  DefineInt(Filer, "Max", E, &TUiSpinMRUEdit::Max, &TUiSpinMRUEdit::SetMax, {});
  DefineInt(Filer, "Min", E, &TUiSpinMRUEdit::Min, &TUiSpinMRUEdit::SetMin, {});
  // Written in any case, with 0 when nothing is selected, because Position() needs a valid index.
  Filer.DefineProperty(
      "Position", [&E](TReader& R) { E.SetPosition(static_cast<int>(R.ReadInteger())); },
      [&E](TWriter& W) { W.WriteInteger(E.ItemIndex() >= 0 ? E.Position() : 0); }, true);
}

}  // namespace

// A null control yields false, as dynamic_cast passes null through.
bool UiIsShortCutEdit(const TControl* AControl) { return dynamic_cast<const TUiShortCutEdit*>(AControl); }

bool UiIsSpinEdit(const TControl* AControl) { return dynamic_cast<const TUiSpinEdit*>(AControl); }

void UiEditsInitialize()
{
  UiShortCutEditClass = &UiIsShortCutEdit;
  UiSpinEditClass = &UiIsSpinEdit;
  static bool done = false;
  // The hooks above may be set again without harm, but the registration runs only once.
  if (done) return;
  done = true;
  RegisterPropertiesOf<TUiNumEdit>(DefineNumEdit);
  RegisterPropertiesOf<TUiSpinEdit>(DefineSpinEdit);
  RegisterPropertiesOf<TUiSpinMRUEdit>(DefineSpinMRUEdit);
  UiRegisterControlClass<TUiCharEdit>("TUiCharEdit");
  UiRegisterControlClass<TUiNumEdit>("TUiNumEdit");
  UiRegisterControlClass<TUiSearchEdit>("TUiSearchEdit");
  UiRegisterControlClass<TUiShortCutEdit>("TUiShortCutEdit");
  UiRegisterControlClass<TUiSpinEdit>("TUiSpinEdit");
  UiRegisterControlClass<TUiSpinMRUEdit>("TUiSpinMRUEdit");
}
