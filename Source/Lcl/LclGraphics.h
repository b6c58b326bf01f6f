// The drawing surface of the controls: TFont, TPen, TBrush and TCanvas on
// QPainter, with the device-context functions drawing code calls on a
// canvas's Handle (ExtTextOut, the clip operations, the background mode).
//
// A TCanvas draws on the QPainter it is bound to (a paint event's, or an
// image's); unbound it only measures text. Colours are TColor values,
// resolved with ColorToRGB when they reach the painter, so system colours
// follow the palette. Coordinates are logical pixels; rectangles keep their
// exclusive Right and Bottom.
//
// Fonts go through one table: "default" is the application font; "Menlo",
// "Monaco", "Courier", "Terminal" and any font of fixed pitch are the
// system's fixed family; "Small Fonts" is the application font; any other
// name is that family when it is installed, else the application font. A
// Size of S points is a pixel size of S (PixelsPerInch 72), a Height of -S.
#pragma once

#include "LclTypes.h"
#include "VtComponent.h"

#include <QFont>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QRegion;
class TCanvas;
class TGraphic;

// The text layout of canvas text and labels (vertical placement). In the
// unit's namespace: the text engine's report layouts are a TTextLayout too,
// and a text view's unit includes both.
namespace LclGraphics {
enum TTextLayout : std::uint8_t { tlTop, tlCenter, tlBottom };
}  // namespace LclGraphics

// How TextRect places text in its rectangle. Alignment and Layout place the
// text in the rectangle (taLeftJustify and tlTop keep X and Y); without
// SingleLine the text wraps at words to the rectangle's width; Clipping cuts
// the drawing at the rectangle; ShowPrefix underlines the letter after "&"
// (and "&&" shows one "&"); RightToLeft lays the text out right to left.
struct TTextStyle {
  TAlignment Alignment = taLeftJustify;
  LclGraphics::TTextLayout Layout = LclGraphics::tlTop;
  bool SingleLine = true;
  bool Clipping = true;
  bool ShowPrefix = false;
  bool RightToLeft = false;
};

// amOn smooths the edges of lines and shapes; amDontCare and amOff draw them
// on whole pixels. Text is always smoothed.
enum TAntialiasingMode : std::uint8_t { amDontCare, amOn, amOff };

// ---------------------------------------------------------------------------
// Fonts

class TFont : public TPersistent {
public:
  // Takes every value of a TFont; OnChange runs once when anything differed.
  // Other sources raise EConvertError.
  void Assign(TPersistent* Source) override;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value);
  // Points at PixelsPerInch (72, so a point is a logical pixel); 0 is the
  // size of the application font.
  int Size() const;
  void SetSize(int Value);
  // Negative: the character height in pixels (-Size at 72 pixels per inch);
  // a positive height is taken as that pixel size too; 0 the default size.
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  TFontStyles Style() const { return FStyle; }
  void SetStyle(TFontStyles Value);
  // clDefault draws as clWindowText.
  TColor Color() const { return FColor; }
  void SetColor(TColor Value);
  TFontPitch Pitch() const { return FPitch; }
  void SetPitch(TFontPitch Value);
  int PixelsPerInch() const { return FPixelsPerInch; }
  void SetPixelsPerInch(int Value);

  // The Qt font of the font table's family, pixel size and styles.
  QFont QtFont() const;

  // Runs after each change of a value.
  TNotifyEvent OnChange;

private:
  void Changed();

  std::string FName = "default";
  int FHeight = 0;
  TFontStyles FStyle;
  TColor FColor = clDefault;
  TFontPitch FPitch = fpDefault;
  int FPixelsPerInch = 72;
  mutable std::optional<QFont> FQtFont;  // cached until the next change
};

// ---------------------------------------------------------------------------
// Pens and brushes

// psDot sets every other pixel of a line one pixel wide; psDash draws dashes
// of four pen widths with gaps of two.
enum TPenStyle : std::uint8_t { psSolid, psDash, psDot, psClear };
// pmXor combines pen (and brush) with the pixels by bitwise exclusive or, so
// drawing the same thing twice restores them; pmNot inverts the pixels.
enum TPenMode : std::uint8_t { pmCopy, pmXor, pmNot };

class TPen {
public:
  // clDefault draws as clWindowText.
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  // 0 draws as 1.
  int Width() const { return FWidth; }
  void SetWidth(int Value) { FWidth = Value; }
  TPenStyle Style() const { return FStyle; }
  void SetStyle(TPenStyle Value) { FStyle = Value; }
  TPenMode Mode() const { return FMode; }
  void SetMode(TPenMode Value) { FMode = Value; }

private:
  TColor FColor = clBlack;
  int FWidth = 1;
  TPenStyle FStyle = psSolid;
  TPenMode FMode = pmCopy;
};

// Hatch styles draw lines in the brush colour, 8-pixel patterns placed by the
// painter's brush origin; between them the background shows through, or the
// background colour when the device context's background mode is OPAQUE.
enum TBrushStyle : std::uint8_t {
  bsSolid, bsClear, bsHorizontal, bsVertical, bsFDiagonal, bsBDiagonal, bsCross, bsDiagCross
};

class TBrush {
public:
  // clDefault fills as clWindow.
  TColor Color() const { return FColor; }
  void SetColor(TColor Value) { FColor = Value; }
  TBrushStyle Style() const { return FStyle; }
  void SetStyle(TBrushStyle Value) { FStyle = Value; }

private:
  TColor FColor = clWhite;
  TBrushStyle FStyle = bsSolid;
};

// ---------------------------------------------------------------------------
// The canvas

// A device context is the canvas that draws.
using HDC = TCanvas*;
// A clip region for SelectClipRgn (nullptr removes the clip).
using HRGN = const QRegion*;

class TCanvas {
public:
  TCanvas();
  virtual ~TCanvas();
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  // Draws on Painter from now on (the pen position, pen, brush and font stay);
  // nullptr unbinds: the canvas then only measures. The painter must outlive
  // its binding; the canvas restores the states it saved before unbinding.
  void BindPainter(QPainter* Painter);
  // The bound painter (nullptr when unbound), for drawing code on Qt.
  QPainter* Painter() const { return FPainter; }

  TPen& Pen() { return FPen; }
  TBrush& Brush() { return FBrush; }
  TFont& Font() { return FFont; }
  void SetFont(TFont* Value) { FFont.Assign(Value); }

  // The device context for the drawing functions below: the canvas itself;
  // it draws while a painter is bound.
  HDC Handle() { return this; }
  bool HandleAllocated() const { return FPainter != nullptr; }

  TPoint PenPos() const { return FPenPos; }
  void SetPenPos(TPoint Value) { FPenPos = Value; }
  void MoveTo(int X, int Y) { FPenPos = {X, Y}; }
  // A line from the pen position to (X, Y), the end pixel left out; the pen
  // position moves there.
  void LineTo(int X, int Y);
  // Lines through the points with the pen (the pen position stays).
  void Polyline(const std::vector<TPoint>& Points);
  // The closed figure: filled with the brush, outlined with the pen.
  void Polygon(const std::vector<TPoint>& Points);
  // Shapes within (X1, Y1) to (X2, Y2), right and bottom exclusive: the
  // outline in the pen on the outermost pixels, the inside filled with the
  // brush. RoundRect's corners are ellipses RX wide and RY high.
  void Rectangle(int X1, int Y1, int X2, int Y2);
  void Rectangle(const TRect& R) { Rectangle(R.Left, R.Top, R.Right, R.Bottom); }
  void RoundRect(int X1, int Y1, int X2, int Y2, int RX, int RY);
  void Ellipse(int X1, int Y1, int X2, int Y2);
  void Ellipse(const TRect& R) { Ellipse(R.Left, R.Top, R.Right, R.Bottom); }
  // R with the brush only (a clear brush fills nothing).
  void FillRect(const TRect& R);
  void FillRect(int X1, int Y1, int X2, int Y2) { FillRect(Rect(X1, Y1, X2, Y2)); }
  // A frame one pixel wide on R's outermost pixels in the brush colour.
  void FrameRect(const TRect& R);

  // Text in the font with its top left at (X, Y); a solid brush fills the
  // text's extent first. The pen position moves to the text's right end.
  // A line lying wholly outside the clip is measured, not drawn (a page drawn
  // whole into a clipped strip costs little).
  void TextOut(int X, int Y, const std::string& Text);
  // Text at (X, Y) within R as Style places it (see TTextStyle); a solid
  // brush fills the extent of the drawn text first.
  void TextRect(const TRect& R, int X, int Y, const std::string& Text, const TTextStyle& Style = {});
  int TextWidth(const std::string& Text) const;
  int TextHeight(const std::string& Text) const;
  TSize TextExtent(const std::string& Text) const;

  // The graphic at (X, Y) in its own size, or stretched over R.
  void Draw(int X, int Y, TGraphic& Graphic);
  void StretchDraw(const TRect& R, TGraphic& Graphic);

  // The bounds of the clip region; the whole device while nothing clips, and
  // empty while unbound.
  TRect ClipRect() const;
  bool Clipping() const;
  void SetClipping(bool Value);

  TAntialiasingMode AntialiasingMode() const { return FAntialiasingMode; }
  void SetAntialiasingMode(TAntialiasingMode Value);

  // Saves and restores the painter's state (clip, origin, brush origin) with
  // the background mode and colour; saves nest.
  void SaveHandleState();
  void RestoreHandleState();
  // Hands the pen, brush and font to the painter again.
  void Refresh();

private:
  friend int SetBkMode(HDC DC, int Mode);
  friend TColor SetBkColor(HDC DC, TColor Color);
  friend bool ExtTextOut(HDC DC, int X, int Y, unsigned Options, const TRect* Rect, std::string_view Text,
                         const int* Dx);

  void ApplyPen();
  void ApplyBrush();
  void ApplyFont();

  QPainter* FPainter = nullptr;
  TPen FPen;
  TBrush FBrush;
  TFont FFont;
  TPoint FPenPos;
  TAntialiasingMode FAntialiasingMode = amDontCare;
  bool FOpaque = false;         // the background mode
  TColor FBkColor = clWhite;    // the background colour
  struct TSavedState {
    bool Opaque;
    TColor BkColor;
    bool PainterSaved;
  };
  std::vector<TSavedState> FSaved;
};

// ---------------------------------------------------------------------------
// Device-context functions on a canvas's Handle

inline constexpr int TRANSPARENT = 1;
inline constexpr int OPAQUE = 2;

// The background mode (TRANSPARENT, the default, or OPAQUE) and colour that
// hatch brushes fill their gaps with; each answers the previous value.
int SetBkMode(HDC DC, int Mode);
TColor SetBkColor(HDC DC, TColor Color);

inline constexpr unsigned ETO_OPAQUE = 2;
inline constexpr unsigned ETO_CLIPPED = 4;

// Text with its top left at (X, Y) in the canvas font and font colour. Dx
// holds one advance per byte of Text: each character moves the next by the
// advances of its bytes (nullptr: the font's own advances). With a Rect,
// ETO_OPAQUE fills it with the background colour first and ETO_CLIPPED cuts
// the text at it; text lying wholly outside the clip is not drawn. False
// when DC has no painter.
bool ExtTextOut(HDC DC, int X, int Y, unsigned Options, const TRect* Rect, std::string_view Text, const int* Dx);

// Region kinds the clip operations answer.
inline constexpr int RGN_ERROR = 0;
inline constexpr int NULLREGION = 1;
inline constexpr int SIMPLEREGION = 2;
inline constexpr int COMPLEXREGION = 3;

// The clip region less, or cut to, the rectangle; where nothing clipped, the
// whole device stands for the region. SelectClipRgn replaces the clip with a
// copy of Rgn, or removes it for nullptr. Each answers the kind of the new
// clip region (RGN_ERROR without a painter).
int ExcludeClipRect(HDC DC, int Left, int Top, int Right, int Bottom);
int IntersectClipRect(HDC DC, int Left, int Top, int Right, int Bottom);
int SelectClipRgn(HDC DC, HRGN Rgn);
