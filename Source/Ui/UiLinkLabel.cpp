/*
 * Shows text with embedded links, laid out as a list of coloured, positioned segments. A change of
 * text, font, size or property leads to Rebuild, which parses the mark-up into runs and has
 * BuildSegments cut them into FSegs, one or more per run. Painting, the hand cursor, the hint and
 * clicks all work from those segments, the last three through HitSeg. A click goes to the event
 * handlers first and opens the URL only if none took it. The design properties are read and
 * written through the functions registered by UiLinkLabelInitialize.
 */
#include "UiLinkLabel.h"

#include "LclFiler.h"
#include "LclGraphics.h"
#include "UiDraw.h"
#include "UiStreaming.h"
#include "UiText.h"
#include "UiUtils.h"
#include "UnixUtils.h"
#include "VtFileAPIShell.h"
#include "VtGraphicsGui.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStreams.h"
#include "VtSysUtils.h"

#include <QString>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

// The position of a name is its enum value in both tables, for reading as well as writing, so
// their order must follow TAlignment and TFontStyle.
constexpr const char* AlignmentIdents[] = {"taLeftJustify", "taRightJustify", "taCenter"};
constexpr const char* FontStyleIdents[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

TFontStyles ReadFontStyles(TReader& R)
{
  TFontStyles styles;
  for (const std::string& ident : R.ReadSet()) {
    const auto* it = std::find(std::begin(FontStyleIdents), std::end(FontStyleIdents), ident);
    // An unknown name stops the reading with an error instead of being skipped.
    if (it == std::end(FontStyleIdents)) throw EReadError("Invalid property value: " + ident);
    styles.Include(static_cast<TFontStyle>(it - std::begin(FontStyleIdents)));
  }
  return styles;
}

void WriteFontStyles(TWriter& W, TFontStyles Styles)
{
  W.WriteListBegin();
  for (int i = 0; i < 4; ++i)
    if (Styles.Contains(static_cast<TFontStyle>(i))) W.WriteIdent(FontStyleIdents[i]);
  W.WriteListEnd();
}

// The last argument of each DefineProperty says whether the value is written, so designs hold only
// values that differ from the default. A property absent from a design keeps the label's initial
// value, so these conditions have to agree with the initial values of the class.
void DefineUiLinkLabel(TUiLinkLabel& L, TFiler& Filer)
{
  Filer.DefineProperty(
      "Alignment",
      [&L](TReader& R) {
        const std::string ident = R.ReadIdent();
        const auto* it = std::find(std::begin(AlignmentIdents), std::end(AlignmentIdents), ident);
        if (it == std::end(AlignmentIdents)) throw EReadError("Invalid property value: " + ident);
        L.SetAlignment(static_cast<TAlignment>(it - std::begin(AlignmentIdents)));
      },
      [&L](TWriter& W) { W.WriteIdent(AlignmentIdents[L.Alignment()]); }, L.Alignment() != taLeftJustify);
  Filer.DefineProperty(
      "AutoSize", [&L](TReader& R) { L.SetAutoSize(R.ReadBoolean()); },
      [&L](TWriter& W) { W.WriteBoolean(L.AutoSize()); }, !L.AutoSize());
  Filer.DefineProperty(
      "FontColor", [&L](TReader& R) { L.SetFontColor(static_cast<TColor>(R.ReadInteger())); },
      [&L](TWriter& W) { W.WriteInteger(L.FontColor()); }, L.FontColor() != clNone);
  Filer.DefineProperty(
      "FontSize", [&L](TReader& R) { L.SetFontSize(static_cast<int>(R.ReadInteger())); },
      [&L](TWriter& W) { W.WriteInteger(L.FontSize()); }, L.FontSize() != 0);
  Filer.DefineProperty(
      "FontStyle", [&L](TReader& R) { L.SetFontStyle(ReadFontStyles(R)); },
      [&L](TWriter& W) { WriteFontStyles(W, L.FontStyle()); }, !L.FontStyle().Empty());
  Filer.DefineProperty(
      "LinkFontColor", [&L](TReader& R) { L.SetLinkFontColor(static_cast<TColor>(R.ReadInteger())); },
      [&L](TWriter& W) { W.WriteInteger(L.LinkFontColor()); }, L.LinkFontColor() != clDefault);
  Filer.DefineProperty(
      "LinkFontStyle", [&L](TReader& R) { L.SetLinkFontStyle(ReadFontStyles(R)); },
      [&L](TWriter& W) { WriteFontStyles(W, L.LinkFontStyle()); }, L.LinkFontStyle() != TFontStyles{fsUnderline});
  Filer.DefineProperty(
      "URL", [&L](TReader& R) { L.SetURL(R.ReadString()); }, [&L](TWriter& W) { W.WriteString(L.URL()); },
      !L.URL().empty());
  Filer.DefineProperty(
      "WordWrap", [&L](TReader& R) { L.SetWordWrap(R.ReadBoolean()); },
      [&L](TWriter& W) { W.WriteBoolean(L.WordWrap()); }, L.WordWrap());
}

}  // namespace

void UiLinkLabelInitialize()
{
  // Later calls do nothing, so the class and its properties are registered once.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterPropertiesOf<TUiLinkLabel>(DefineUiLinkLabel);
  UiRegisterControlClass<TUiLinkLabel>("TUiLinkLabel");
}

// ---------------------------------------------------------------------------
// Mark-up and opening

std::vector<TUiLinkMarkupRun> UiParseLinkMarkup(std::string_view Text)
{
  // Each turn emits the plain text before the next tag, then the link, and goes on after "</a>".
  // The text 'See <a href="x">here</a>.' gives the runs "See ", "here" with URL "x", and ".".
  std::vector<TUiLinkMarkupRun> runs;
  auto add = [&runs](std::string_view S, std::string_view URL, bool Link) {
    // Empty text makes no run, so a link without text disappears.
    if (!S.empty()) runs.push_back({std::string(S), std::string(URL), Link});
  };
  constexpr std::string_view open = "<a href=";
  std::string_view rest = Text;
  while (!rest.empty()) {
    const std::size_t dq = rest.find("<a href=\"");
    const std::size_t sq = rest.find("<a href='");
    // npos is the largest value, so min picks the earlier of the two tags, the only one present,
    // or npos when there is neither.
    const std::size_t tag = std::min(dq, sq);
    if (tag == std::string_view::npos) {
      add(rest, {}, false);
      break;
    }
    add(rest.substr(0, tag), {}, false);
    // The quote that opened the URL must also close it, so a URL in double quotes may contain a
    // single quote.
    const char quote = rest[tag + open.size()];
    const std::size_t target = tag + open.size() + 1;
    const std::size_t close = rest.find(quote, target);
    // When ">" does not follow the quote directly, end is set equal to close as a sign of a
    // malformed tag; a further attribute after the URL is such a case. Otherwise end is the
    // position of "</a>".
    const std::size_t end =
        close == std::string_view::npos || rest.substr(close + 1, 1) != ">" ? close : rest.find("</a>", close + 2);
    if (close == std::string_view::npos || end == close || end == std::string_view::npos) {
      add(rest.substr(tag), {}, false);  // malformed: as written
      break;
    }
    // The 2 skips the closing quote and ">", the 4 below is the length of "</a>".
    add(rest.substr(close + 2, end - close - 2), rest.substr(target, close - target), true);
    rest = rest.substr(end + 4);
  }
  return runs;
}

bool UiOpenLinkURL(const std::string& URL)
{
  int len = 0;
  bool allowed = false;
  // Text without a scheme is not launched, nor is any scheme but the three below.
  if (VtFindURLScheme(URL, len)) {
    std::string scheme = URL.substr(0, len);
    // The comparison ignores case, so "HTTPS:" counts too. The unsigned char matters because
    // tolower is undefined for negative values.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    allowed = scheme == "http" || scheme == "https" || scheme == "mailto";
  }
  if (allowed && VtLaunchURL(URL)) return true;
  // Reached both for a refused URL and for a failed launch.
  MessageBeep(0);
  return false;
}

// ---------------------------------------------------------------------------
// TUiLinkLabel

TUiLinkLabel::TUiLinkLabel(TComponent* AOwner) : TUiGraphicControl(AOwner)
{
  SetShowHint(true);
  // Hints are on whatever the parent's setting, since the label shows link targets as hints.
  SetParentShowHint(false);
  // The base version is called directly because the label's own SetAutoSize would start a layout
  // in the constructor.
  TControl::SetAutoSize(true);
}

// Rebuild and Click hold their own reference to this flag and can read it after the label is gone.
TUiLinkLabel::~TUiLinkLabel() { *FAlive = false; }

void TUiLinkLabel::ClearEvents()
{
  TUiGraphicControl::ClearEvents();
  OnURLClick = {};
}

const TUiLinkLabelSeg& TUiLinkLabel::Seg(int Index) const
{
  if (Index < 0 || Index >= SegCount()) throw EListError("Segment index out of bounds (" + std::to_string(Index) + ")");
  return FSegs[Index];
}

void TUiLinkLabel::SetAlignment(TAlignment Value)
{
  if (FAlignment == Value) return;
  FAlignment = Value;
  Rebuild();
}

void TUiLinkLabel::SetAutoSize(bool Value)
{
  if (AutoSize() == Value) return;
  TUiGraphicControl::SetAutoSize(Value);
  Rebuild();
}

void TUiLinkLabel::SetFontColor(TColor Value)
{
  if (FFontColor == Value) return;
  FFontColor = Value;
  Rebuild();
}

void TUiLinkLabel::SetFontSize(int Value)
{
  if (FFontSize == Value) return;
  FFontSize = Value;
  // Rebuild returns early while a design is loading, so the canvas font is brought up to date
  // here.
  InitCanvasFont();
  Rebuild();
}

void TUiLinkLabel::SetFontStyle(TFontStyles Value)
{
  if (FFontStyle == Value) return;
  FFontStyle = Value;
  Rebuild();
}

void TUiLinkLabel::SetLinkFontColor(TColor Value)
{
  if (FLinkFontColor == Value) return;
  FLinkFontColor = Value;
  Rebuild();
}

void TUiLinkLabel::SetLinkFontStyle(TFontStyles Value)
{
  if (FLinkFontStyle == Value) return;
  FLinkFontStyle = Value;
  Rebuild();
}

void TUiLinkLabel::SetURL(const std::string& Value)
{
  if (FURL == Value) return;
  FURL = Value;
  Rebuild();
}

void TUiLinkLabel::SetWordWrap(bool Value)
{
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  Rebuild();
}

void TUiLinkLabel::InitCanvasFont()
{
  TUiGraphicControl::InitCanvasFont();
  // FFontSize is a change relative to the label's font, not a size of its own; 0 leaves the font
  // as it is.
  if (FFontSize != 0) VtIncFontSize(Canvas().Font(), FFontSize, 0);
}

void TUiLinkLabel::Loaded()
{
  TUiGraphicControl::Loaded();
  // The first layout of a label read from a design: the setters called during loading laid out
  // nothing.
  Rebuild();
}

void TUiLinkLabel::CMFontChanged(TLMessage& Message)
{
  TUiGraphicControl::CMFontChanged(Message);
  Rebuild();
}

void TUiLinkLabel::CMTextChanged(TLMessage& Message)
{
  TUiGraphicControl::CMTextChanged(Message);
  Rebuild();
}

void TUiLinkLabel::CMStyleChanged(TLMessage& Message)
{
  TUiGraphicControl::CMStyleChanged(Message);
  Rebuild();
}

void TUiLinkLabel::DoResize()
{
  TUiGraphicControl::DoResize();
  if (!FRunning) Rebuild();  // not the label's own resize from a rebuild
}

void TUiLinkLabel::DoChangeScale(int M, int D, bool ADpiChange)
{
  TUiGraphicControl::DoChangeScale(M, D, ADpiChange);
  Rebuild();
}

// ---------------------------------------------------------------------------
// Layout

void TUiLinkLabel::Rebuild()
{
  if (ComponentState().Contains(csLoading)) return;
  // BuildSegments can lead back here through SetBounds. Such a nested request is only noted, and
  // the loop of the outer call takes it up.
  if (FRunning) {
    FAgain = true;
    return;
  }
  FRunning = true;
  const auto alive = FAlive;
  // FRunning is reset even when the layout throws, otherwise later requests would only be noted
  // and never carried out.
  const auto done = VtOnScopeExit([this, alive] {
    if (*alive) FRunning = false;
  });
  // A request made meanwhile (a rescale during the label's own resize)
  // measures once more; a second one in that pass is dropped, so a size
  // that keeps changing cannot loop.
  for (int pass = 0; pass < 2 && *alive; ++pass) {
    // Cleared before each pass, so only requests made during that pass count.
    FAgain = false;
    BuildSegments();
    if (!FAgain) break;
  }
}

void TUiLinkLabel::NewLine()
{
  FX = 0;
  FY += FLineHeight;
  // Together the two flags let a word be broken at the start of a line, where moving it further
  // down would gain nothing.
  FAtLineStart = true;
  FAfterNonSpace = true;
}

void TUiLinkLabel::AddSeg(const std::string& Text, const std::string& URL, bool Link, int Width)
{
  TCanvas& canvas = Canvas();
  const TFontStyles style = Link ? FLinkFontStyle : FFontStyle;
  // The style is set before measuring, because bold or italic text can have a different width.
  canvas.Font().SetStyle(Font().Style() + style);
  // A negative width means it has not been measured yet.
  if (Width < 0) Width = TextWidth(canvas, Text);
  FAtLineStart = false;
  TUiLinkLabelSeg seg;
  // A font colour of clNone is stored as it is and resolved only in DoPaint.
  seg.Color = Link ? FLinkColor : FFontColor;
  seg.Link = Link;
  seg.Style = style;
  seg.Rect = TRect{FX, FY, FX + Width, FY + FLineHeight};
  seg.Text = Text;
  seg.URL = URL;
  if (FSegs.size() == FSegs.capacity()) FSegs.reserve(VtNewLength(SegCount(), 10));
  FSegs.push_back(std::move(seg));
  // The extent collects the widest line and the lowest line bottom, from which BuildSegments sizes
  // an AutoSize label.
  FExtent.Right = std::max(FExtent.Right, FX + Width);
  FExtent.Bottom = std::max(FExtent.Bottom, FY + FLineHeight);
  FX += Width;
}

// In a high-contrast theme a link colour set on the label is ignored as well.
TColor TUiLinkLabel::ResolvedLinkColor() const
{
  // The link colour follows the window text, so it stays readable on a dark window.
  return FLinkFontColor == clDefault || UiIsHighContrastTheme() ? UiLinkColor(clWindowText) : FLinkFontColor;
}

void TUiLinkLabel::BuildSegments()
{
  // Kept so that DoPaint can notice when the theme's link colour has changed since the layout.
  FLinkColor = ResolvedLinkColor();
  TCanvas& canvas = Canvas();
  InitCanvasFont();
  FSegs.clear();
  FLineHeight = UiTextHeight(this, &canvas);
  FX = 0;
  FY = 0;
  // Even a label without text measures 1 pixel by one line.
  FExtent = TRect{0, 0, 1, FLineHeight};
  FAtLineStart = true;
  FAfterNonSpace = true;
  // With URL set the whole caption becomes one link: URL "x" and caption "Help" are parsed as '<a
  // href="x">Help</a>'.
  const std::string text = FURL.empty() ? Caption() : "<a href=\"" + FURL + "\">" + Caption() + "</a>";
  for (const TUiLinkMarkupRun& run : UiParseLinkMarkup(text)) {
    canvas.Font().SetStyle(Font().Style() + (run.Link ? FLinkFontStyle : FFontStyle));
    // Without wrapping all runs follow each other on a single line.
    if (!FWordWrap) {
      AddSeg(run.Text, run.URL, run.Link, -1);
      continue;
    }
    // The wrapping works on a QString so that it counts in UTF-16 units, not in UTF-8 bytes.
    QString rest = QString::fromStdString(run.Text);
    while (!rest.isEmpty()) {
      int fit = 0;
      TSize size;
      // The room is what is left of the current line after earlier segments; fit receives the
      // number of leading characters that go into it.
      UiGetTextExtentExPointW(canvas, rest, static_cast<int>(rest.size()), Width() - FX, fit, {}, size);
      if (fit >= rest.size()) {
        AddSeg(rest.toStdString(), run.URL, run.Link, size.cx);
        // After a trailing space, the first word of the next run moves to a new line if it does
        // not fit, instead of being broken.
        FAfterNonSpace = !rest.endsWith(QLatin1Char(' '));
        break;
      }
      // The piece ends after the last space among the first fit + 1
      // characters; without one a word breaks only after non-space text.
      const qsizetype space = rest.left(fit + 1).lastIndexOf(QLatin1Char(' '));
      qsizetype len = space >= 0 ? space + 1 : FAfterNonSpace ? fit : 0;
      // At the start of a line at least one character is taken even if none fits, or a very narrow
      // label would loop forever. A surrogate pair counts as one character and takes two units.
      if (len == 0 && FAtLineStart) len = rest.size() > 1 && rest[0].isHighSurrogate() ? 2 : 1;
      if (len > 0) {
        // Spaces at the break are not drawn and do not widen the line; a piece of nothing but
        // spaces keeps one.
        QString piece = rest.left(len);
        while (piece.size() > 1 && piece.endsWith(QLatin1Char(' '))) piece.chop(1);
        AddSeg(piece.toStdString(), run.URL, run.Link, -1);
        while (len < rest.size() && rest[len] == QLatin1Char(' ')) ++len;
        rest = rest.mid(len);
        // When nothing remains, no new line is opened and the next run continues on this one.
        if (rest.isEmpty()) break;
      }
      // With len 0 nothing was placed, and the same text is tried again with the full width.
      NewLine();
    }
  }
  if (AutoSize()) {
    const TAlign align = Align();
    // A width given by the alignment or serving as the wrapping limit is kept; only otherwise does
    // it follow the text.
    const int width = align == alTop || align == alBottom || align == alClient || FWordWrap ? Width() : FExtent.Right;
    const int height = align == alLeft || align == alRight || align == alClient ? Height() : FExtent.Bottom;
    // A right-justified label keeps its right edge: Left 10 and Width 100 shrinking to 60 give a
    // new left of 50.
    const int left = FAlignment == taRightJustify ? Left() + Width() - width : Left();
    // This has to come before the shift below, which needs the final width.
    SetBounds(left, Top(), width, height);
  }
  if (!FSegs.empty() && FAlignment != taLeftJustify) {
    // For one line ending at 120 in a label 200 wide, the shift is 80 for right and 40 for centred
    // alignment.
    int shift = Width() - FSegs.back().Rect.Right;
    if (FAlignment == taCenter) shift /= 2;
    for (TUiLinkLabelSeg& seg : FSegs) {
      seg.Rect.Left += shift;
      seg.Rect.Right += shift;
    }
  }
  // Measuring left the style of the last run in the canvas font, so it is set up again.
  InitCanvasFont();
  Invalidate();
}

// ---------------------------------------------------------------------------
// Painting, pointer, hint and click

void TUiLinkLabel::DoPaint()
{
  TUiGraphicControl::DoPaint();
  // A palette change repaints without rebuilding: the links take the colour it brought.
  if (const TColor link = ResolvedLinkColor(); link != FLinkColor) {
    // A colour does not change any width, so the segments are recoloured in place without a new
    // layout.
    FLinkColor = link;
    for (TUiLinkLabelSeg& seg : FSegs)
      if (seg.Link) seg.Color = link;
  }
  TCanvas& canvas = Canvas();
  // The clear brush keeps TextOut from filling a box behind the text.
  canvas.Brush().SetStyle(bsClear);
  for (const TUiLinkLabelSeg& seg : FSegs) {
    // clNone takes the label's current font colour at paint time.
    canvas.Font().SetColor(seg.Color == clNone ? Font().Color() : seg.Color);
    canvas.Font().SetStyle(Font().Style() + seg.Style);
    canvas.TextOut(seg.Rect.Left, seg.Rect.Top, seg.Text);
  }
}

int TUiLinkLabel::HitSeg(int X, int Y) const
{
  // Where segments overlap, the later one wins, as it is painted on top. PtInRect leaves out the
  // right and bottom edges, so neighbouring segments share no pixel.
  for (int i = SegCount() - 1; i >= 0; --i)
    if (PtInRect(FSegs[i].Rect, TPoint{X, Y})) return i;
  return -1;
}

void TUiLinkLabel::MouseMove(TShiftState Shift, int X, int Y)
{
  TUiGraphicControl::MouseMove(Shift, X, Y);
  const int i = HitSeg(X, Y);
  // Plain text and links with an empty URL keep the default cursor.
  SetCursor(i >= 0 && !FSegs[i].URL.empty() ? crHandPoint : crDefault);
}

void TUiLinkLabel::CMHintShow(TCMHintShow& Message)
{
  TUiGraphicControl::CMHintShow(Message);
  // A hint set on the label itself takes precedence over the link targets.
  if (!Hint().empty()) return;
  THintInfo& info = *Message.HintInfo;
  info.HintStr.clear();
  const int i = HitSeg(info.CursorPos.X, info.CursorPos.Y);
  if (i < 0) return;
  const TUiLinkLabelSeg& seg = FSegs[i];
  // "%" is not shown as a target, and a URL that is already the caption would only repeat it.
  if (seg.URL == "%" || seg.URL == Caption()) return;
  info.HintStr = seg.URL;
  // The hint holds only within this segment, so moving to another link asks for a new one.
  info.CursorRect = seg.Rect;
}

void TUiLinkLabel::WMLButtonUp(TLMMouse& Message)
{
  // Stored before the base handles the message, because that is what leads to Click, which
  // receives no position.
  FUpPos = TPoint{Message.XPos, Message.YPos};
  TUiGraphicControl::WMLButtonUp(Message);
}

void TUiLinkLabel::Click()
{
  const int i = HitSeg(FUpPos.X, FUpPos.Y);
  if (i < 0) return;
  // A copy, because a handler may change the label and so replace the segments, or free the label.
  const std::string url = FSegs[i].URL;
  bool handled = false;
  const auto alive = FAlive;
  // OnURLClick takes precedence over OnClick and decides through handled whether the URL is still
  // opened, while an OnClick handler always suppresses opening. Plain text also reaches the
  // handlers, with an empty URL.
  if (OnURLClick)
    OnURLClick(this, url, handled);
  else if (OnClick) {
    OnClick(this);
    handled = true;
  }
  // The flag is tested first because a handler may have freed the label; from here on only local
  // values are used. A "%" link does nothing beyond calling the handlers.
  if (!*alive || handled || url.empty() || url == "%") return;
  UiOpenLinkURL(url);
}
