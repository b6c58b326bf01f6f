// The Windows-style drawing and window functions drawing code calls, on Qt:
// system metrics from the style's pixel metrics, scrolling and invalidating
// a widget, frame controls and 3D edges through QStyle and the shade
// helpers, text in a rectangle, the pointer position, the beep, and the text
// caret. A window handle (HWND) is the control's QWidget*, a device context
// (HDC) a bound canvas.
//
// The caret: one at a time, as the system's. It belongs to the widget it was
// made for (freed with it), paints after that widget's own paint as a bar in
// the text colour, blinks with the platform's cursor flash time while shown,
// and answers input-method queries for Qt::ImCursorRectangle.
#pragma once

#include "LclGraphics.h"
#include "LclTypes.h"
#include "UnixUtils.h"

#include <string_view>

class QImage;
class QWidget;

using HWND = QWidget*;

// ---------------------------------------------------------------------------
// Metrics, scrolling, invalidating

inline constexpr int SM_CXVSCROLL = 2;   // width of a vertical scroll bar
inline constexpr int SM_CYHSCROLL = 3;   // height of a horizontal scroll bar
inline constexpr int SM_CXBORDER = 5;    // border width
inline constexpr int SM_CYBORDER = 6;    // border height
inline constexpr int SM_CXHSCROLL = 21;  // width of a scroll arrow
// The metric of Index from the application style; 0 for other indexes.
int GetSystemMetrics(int Index);

inline constexpr unsigned SW_INVALIDATE = 2;
// Moves the pixels of ScrollRect (the whole widget for nullptr), cut to
// ClipRect, by DX and DY (QWidget::scroll; children do not move) and
// repaints what was uncovered; UpdateRect receives its bounds. UpdateRgn is
// not filled. False without a widget.
bool ScrollWindowEx(HWND Handle, int DX, int DY, const TRect* ScrollRect, const TRect* ClipRect, HRGN UpdateRgn,
                    TRect* UpdateRect, unsigned Flags);
// Schedules a repaint of R (the whole widget for nullptr).
bool InvalidateRect(HWND Handle, const TRect* R, bool Erase);

// ---------------------------------------------------------------------------
// Frame controls and edges

inline constexpr unsigned DFC_SCROLL = 3;
inline constexpr unsigned DFC_BUTTON = 4;
inline constexpr unsigned DFCS_BUTTONCHECK = 0;
inline constexpr unsigned DFCS_SCROLLCOMBOBOX = 5;
inline constexpr unsigned DFCS_SCROLLSIZEGRIP = 8;
inline constexpr unsigned DFCS_INACTIVE = 256;
inline constexpr unsigned DFCS_PUSHED = 512;
inline constexpr unsigned DFCS_CHECKED = 1024;
inline constexpr unsigned DFCS_FLAT = 16384;
// DFC_SCROLL with DFCS_SCROLLSIZEGRIP: the style's size grip; with
// DFCS_SCROLLCOMBOBOX: a button panel (none when flat, sunken when pushed)
// with a down arrow; DFC_BUTTON with DFCS_BUTTONCHECK: a check box (checked
// with DFCS_CHECKED). DFCS_INACTIVE draws disabled. False for other kinds or
// an unbound canvas.
bool DrawFrameControl(HDC DC, const TRect& R, unsigned Type, unsigned State);

inline constexpr unsigned BDR_RAISEDOUTER = 1;
inline constexpr unsigned BDR_SUNKENOUTER = 2;
inline constexpr unsigned BDR_RAISEDINNER = 4;
inline constexpr unsigned BDR_SUNKENINNER = 8;
inline constexpr unsigned BF_LEFT = 1;
inline constexpr unsigned BF_TOP = 2;
inline constexpr unsigned BF_RIGHT = 4;
inline constexpr unsigned BF_BOTTOM = 8;
// A 3D edge on the sides Flags names: the outer ring on R's outermost
// pixels, the inner one inside it; raised rings are light at the top left
// and dark at the bottom right, sunken ones the other way round (colours of
// the palette's light, midlight, dark and shadow roles).
bool DrawEdge(HDC DC, const TRect& R, unsigned Edge, unsigned Flags);

// ---------------------------------------------------------------------------
// Text

inline constexpr unsigned DT_LEFT = 0;
inline constexpr unsigned DT_CENTER = 1;
inline constexpr unsigned DT_RIGHT = 2;
inline constexpr unsigned DT_VCENTER = 4;
inline constexpr unsigned DT_SINGLELINE = 0x20;
inline constexpr unsigned DT_CALCRECT = 0x400;
inline constexpr unsigned DT_NOPREFIX = 0x800;
inline constexpr unsigned DT_RTLREADING = 0x20000;
// Text in R in the canvas font and font colour: left, centred or right;
// DT_VCENTER centres a single line vertically; "&" underlines the next
// letter unless DT_NOPREFIX; DT_RTLREADING lays it out right to left.
// DT_CALCRECT draws nothing and sets R's Right and Bottom to the text's
// extent. Answers the text's height (0 when nothing could be done).
int DrawText(HDC DC, std::string_view Text, TRect& R, unsigned Flags);

// ---------------------------------------------------------------------------
// Pointer, beep, caret

bool GetCursorPos(TPoint& P);
// MessageBeep: UnixUtils.h (the beep the application installs).

// A caret Width x Height for Handle, hidden until ShowCaret; replaces the
// caret there was. Bitmap is not used (the caret is a bar).
bool CreateCaret(HWND Handle, const QImage* Bitmap, int Width, int Height);
// Show and hide nest: each HideCaret needs one ShowCaret. False when
// Handle (nullptr: any) does not own the caret.
bool ShowCaret(HWND Handle);
bool HideCaret(HWND Handle);
// In the caret widget's coordinates.
bool SetCaretPos(int X, int Y);
bool GetCaretPos(TPoint& P);
bool DestroyCaret();
