// Coloured text runs: the unit in which views colour rows and cells. A row
// is an array of runs, each with its own background, text colour and font
// styles; whitespace can be shown as dots and arrows, line endings as small
// glyphs, and control characters are boxed hexadecimal codes.
//
// Each run is of one kind, decided by its first byte (unsigned, so UTF-8
// sequences belong to text runs): text (bytes above 32), spaces (only 32),
// tab (exactly one TAB), line end (exactly LF, CR, CR LF or CR CR LF) and
// control (bytes 0-8, 11, 12 and 14-31).
//
// Widths are floating point: a text run is as wide as its text's advance in
// the canvas font with the run's styles added; shown whitespace is one
// average character per byte, control characters and hidden tabs or line
// ends one control-glyph cell per byte. The caller sets the canvas font; the
// operations leave the brush, pen and font colours as they set them and
// always give the font its own style back. Invalid UTF-8 is measured and
// drawn with U+FFFD for each bad byte.
#pragma once

#include "DvDrawSeg.h"
#include "LclGraphics.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// A run, TUiDrawSeg, and TUiDrawSegDynArray are DvDrawSeg.h's; a run drawn
// here never has empty text. One array of runs per line:
using TUiDrawSegDynArrayDynArray = std::vector<TUiDrawSegDynArray>;

// The glyph shown for a line ending, by TVtLineEnding (none, CR LF, LF, CR,
// CR CR LF, fake): none, U+00A4, U+00B6, U+00AB, U+00A4, none.
inline constexpr std::array<char16_t, 6> UiLineEndingGlyph = {0, 0x00A4, 0x00B6, 0x00AB, 0x00A4, 0};

// Draws the runs into R aligned by Alignment: the text starts at R's top and
// every glyph is clipped to R. Runs wider than R start at its left whatever
// the alignment; drawing stops after the first run that passes R's right.
void UiDrawSegs(TCanvas& Canvas, const TRect& R, const TUiDrawSegDynArray& Segs, bool ShowWhitespace,
                TAlignment Alignment);
// The width of all runs.
float UiSegsWidth(TCanvas& Canvas, const TUiDrawSegDynArray& Segs, bool ShowWhitespace);
// The width of one run. AveCharWidth and CtrlCharWidth (-1: not yet measured)
// are measured on first use and kept, so that a whole array costs one
// measurement of each.
float UiSegWidth(TCanvas& Canvas, const TUiDrawSeg& Seg, bool ShowWhitespace, float& AveCharWidth,
                 float& CtrlCharWidth);
// The texts of all runs joined in order.
std::string UiSegsText(const TUiDrawSegDynArray& Segs);
// One array per line: each line takes the runs up to and including the next
// line-end run. Nothing for no runs; runs that end with a line end give a
// last, empty line.
TUiDrawSegDynArrayDynArray UiSegsToLines(const TUiDrawSegDynArray& Segs);
// Without ShowEnding drops a last run that starts with LF or CR.
void UiSegsUpdateEnding(TUiDrawSegDynArray& Segs, bool ShowEnding);
// Every run is non-empty and exactly of one kind.
bool UiSegsValid(const TUiDrawSegDynArray& Segs);
// The glyph of a line ending (CR LF, LF, CR, CR CR LF) in UTF-8; empty for
// any other text.
std::string UiLineEndingStrToGlyph(std::string_view S);

// Count square dots, one per W / Count wide cell, filled with the brush,
// centred vertically in H. Nothing when Count, W or H is not positive.
void UiDrawSpaces(TCanvas& Canvas, float X, int Y, float W, int H, int Count);
// Two right-pointing chevrons in the pen colour in a W x H cell. Nothing when
// W or H is not positive.
void UiDrawTab(TCanvas& Canvas, float X, int Y, float W, int H);
// Each byte of Text as its two-digit hexadecimal code in a box, one W /
// Length(Text) wide cell per byte, in the pen colour without anti-aliasing;
// cells outside Clip horizontally are skipped. A large box with 3 x 5 digits
// scaled to the cell from 13 x 11 pixels on, a fixed small box for cells of
// 11 or 12 pixels or heights 7 to 10, an empty box below. Nothing when W or H
// is not positive.
void UiDrawCtrlChars(TCanvas& Canvas, const TRect& Clip, float X, int Y, float W, int H, std::string_view Text);
