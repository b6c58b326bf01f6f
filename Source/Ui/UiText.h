// Measuring text without a widget, character cells for grids of text,
// fitting UTF-16 text into a width, shortening a text, a path or a URL with
// an ellipsis, and laying out rows and columns of controls with scaled gaps.
//
// Texts are UTF-8; the "W" forms take QString, whose positions and counts
// are UTF-16 units. Measuring goes through font metrics only: it never makes
// a widget. Empty text measures 0 (an empty size). A cut never splits a
// surrogate pair or a UTF-8 sequence.
//
// Text is measured, fitted and shortened only here. ASCII in a font without
// kerning is added up from advances cached per font and thread (and drawn as
// that font's glyphs); other one-line texts are laid out once per font and
// thread (the last 4,096 kept) and measured, fitted and drawn from that
// layout. Printing links ui for UiMinimizeName.
#pragma once

#include "LclTypes.h"

#include <QString>

#include <span>
#include <string>
#include <string_view>

class QFont;
class QPainter;
class QPointF;
class QFontMetrics;
class TCanvas;
class TControl;
class TFont;

// The line height of Font: |ascent| + |descent| + |leading|, rounded half
// to even.
int UiTextHeight(const TFont& Font);
// The line height of Canvas's font, or of Control's font without a canvas
// (0 when both are nullptr).
int UiTextHeight(const TControl* Control, TCanvas* Canvas);
// The width of Text in Font (or Control's font), measured without a control.
int UiTextWidth(const TFont& Font, std::string_view Text);
int UiTextWidth(const TControl* Control, std::string_view Text);

// The canvas's own measuring and drawing at fractional positions.
int TextWidth(TCanvas& Canvas, std::string_view Text);
// Text at (X, Y) in the canvas font and font colour, unclipped, nothing
// filled behind it.
void TextOut(TCanvas& Canvas, float X, float Y, std::string_view Text);
// Printable-ASCII Text with its baseline at Baseline in Font and the painter's
// pen, as the font's own glyphs at its cached advances (the glyphs and places
// drawText gives, without shaping); false, drawing nothing, for other text or
// a font whose advances do not add up.
bool UiDrawSimpleTextW(QPainter& Painter, const QFont& Font, const QPointF& Baseline, std::u16string_view Text);
// Text at (X, Y), clipped to R, with a fixed advance of CharWidth per byte
// of Text (printable ASCII as one run of the font's glyphs); nothing filled.
void TextRect(TCanvas& Canvas, const TRect& R, int X, int Y, std::string_view Text, int CharWidth);

// The average character width of the digits (and, unless DigitsOnly, a
// blank and the Latin letters); 1 when that is not positive.
float UiAveCharWidthEx(TCanvas& Canvas, bool DigitsOnly);
// Floor(Count × the average width).
int UiAveCharWidth(TCanvas& Canvas, int Count, bool DigitsOnly);
// The width of one boxed control-character cell: 11 for text heights 7 to
// 10, else height / 11 × 13; at least MinWidth.
float UiCtrlCharWidthEx(TCanvas& Canvas, float MinWidth);
int UiCtrlCharWidth(TCanvas& Canvas, float MinWidth);

// The size of Text's first Count UTF-16 units in DC's font; false (and an
// empty size) when DC is nullptr.
bool LCLGetTextExtentPointW(TCanvas* DC, const QString& Text, int Count, TSize& Size);
// The size of Text's first Count UTF-16 units on Canvas; (0, 0) for
// Count <= 0.
TSize UiGetTextExtentPointW(TCanvas& Canvas, const QString& Text, int Count);
// Fits Text's first Count UTF-16 units (at most Text's length) into
// MaxExtent: Fit is the number of units whose right edge, rounded up, stays
// strictly below MaxExtent, never ending inside a surrogate pair (both halves
// have the pair's right edge); Positions (when not empty) gets the right edge
// of each fitting unit, as far as it holds; Size is the size of the Count
// units, rounded. Count 0 or a negative MaxExtent: false, Fit 0,
// Positions[0] 0 and an empty size. Plain ASCII in a font where no pair of
// characters kerns is added up from advances cached per font and thread.
bool UiGetTextExtentExPointW(TCanvas& Canvas, const QString& Text, int Count, int MaxExtent, int& Fit,
                             std::span<float> Positions, TSize& Size);

// The toolbar font: the application font at 11.25 pixels, medium weight,
// letters 0.33 pixels closer.
QFont UiToolbarFont();
// The size of Text in the toolbar font, each dimension rounded up.
TSize UiGetToolbarTextExtent(std::string_view Text);

// Text when it fits in MaxWidth; else as much of its start as fits before
// Ellipsis, followed by Ellipsis ("..."). Size, when given, gets the size of
// the result.
std::string UiCompressString(std::string_view Text, TCanvas& Canvas, int MaxWidth, std::string_view Ellipsis,
                             TSize* Size = nullptr);

// Name when it fits in MaxWidth; else a path loses its leading folders
// behind "/.../" one by one, then its folder part collapses to ".../" and
// goes, then the file name is cut from its end before "..."; a URL loses its
// user, port and scheme in that order, then its start behind "...". The
// result never gets shorter than "...".
std::string UiMinimizeName(std::string_view Name, TCanvas& Canvas, int MaxWidth);
QString UiMinimizeName(const QString& Name, const QFontMetrics& Metrics, int MaxWidth);

// Lays the controls out in a row (X: Left) or a column (Y: Top) with gaps of
// ScaleValue(|Gap|) - 1 pixels for the first control's parent: a positive
// Gap from the first control on, a Gap <= 0 from the last control back.
void UiRepositionX(std::span<TControl* const> Controls, int Gap);
void UiRepositionY(std::span<TControl* const> Controls, int Gap);
