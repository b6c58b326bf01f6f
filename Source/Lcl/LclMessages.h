// The numbered messages of the controls and the records their handlers get.
//
// A message is a number with two parameters and a result (TLMessage).
// TControl::Perform(Msg, WParam, LParam) hands one to the control's WndProc,
// which calls the virtual handler of that number with the record of its kind
// (a key record for key messages, a mouse record for mouse messages ...) and
// writes back what the handler changed (a key code set to 0, the result).
// Window-style numbers (WM_*, and LM_* which are the same numbers) keep their
// classic values, so that a posted character message is 258; the control
// notifications (CM_*) are numbered from CM_BASE, and the notifications that
// go back to the control itself (CN_*) are CN_BASE plus the window message.
#pragma once

#include "LclTypes.h"

#include <cstdint>
#include <string>

class TComponent;
class TControl;
class TWinControl;

using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

// ---------------------------------------------------------------------------
// Window messages

inline constexpr unsigned WM_NULL = 0x0000;
inline constexpr unsigned WM_DESTROY = 0x0002;
inline constexpr unsigned WM_MOVE = 0x0003;
inline constexpr unsigned WM_SIZE = 0x0005;
inline constexpr unsigned WM_SETFOCUS = 0x0007;
inline constexpr unsigned WM_KILLFOCUS = 0x0008;
inline constexpr unsigned WM_PAINT = 0x000F;
inline constexpr unsigned WM_ERASEBKGND = 0x0014;
inline constexpr unsigned WM_CANCELMODE = 0x001F;
inline constexpr unsigned WM_WINDOWPOSCHANGED = 0x0047;
inline constexpr unsigned WM_CONTEXTMENU = 0x007B;
inline constexpr unsigned WM_GETDLGCODE = 0x0087;
inline constexpr unsigned WM_KEYDOWN = 0x0100;
inline constexpr unsigned WM_KEYUP = 0x0101;
inline constexpr unsigned WM_CHAR = 0x0102;
inline constexpr unsigned WM_SYSKEYDOWN = 0x0104;
inline constexpr unsigned WM_SYSKEYUP = 0x0105;
inline constexpr unsigned WM_SYSCHAR = 0x0106;
inline constexpr unsigned WM_HSCROLL = 0x0114;
inline constexpr unsigned WM_VSCROLL = 0x0115;
inline constexpr unsigned WM_MOUSEMOVE = 0x0200;
inline constexpr unsigned WM_LBUTTONDOWN = 0x0201;
inline constexpr unsigned WM_LBUTTONUP = 0x0202;
inline constexpr unsigned WM_LBUTTONDBLCLK = 0x0203;
inline constexpr unsigned WM_RBUTTONDOWN = 0x0204;
inline constexpr unsigned WM_RBUTTONUP = 0x0205;
inline constexpr unsigned WM_RBUTTONDBLCLK = 0x0206;
inline constexpr unsigned WM_MBUTTONDOWN = 0x0207;
inline constexpr unsigned WM_MBUTTONUP = 0x0208;
inline constexpr unsigned WM_MBUTTONDBLCLK = 0x0209;
inline constexpr unsigned WM_MOUSEWHEEL = 0x020A;
inline constexpr unsigned WM_MOUSEHWHEEL = 0x020E;
inline constexpr unsigned WM_USER = 0x0400;
// Private numbers of a program start here ($8001, 32769, is WM_APP + 1).
inline constexpr unsigned WM_APP = 0x8000;

inline constexpr unsigned LM_DESTROY = WM_DESTROY;
inline constexpr unsigned LM_SETFOCUS = WM_SETFOCUS;
inline constexpr unsigned LM_KILLFOCUS = WM_KILLFOCUS;
inline constexpr unsigned LM_CANCELMODE = WM_CANCELMODE;
inline constexpr unsigned LM_WINDOWPOSCHANGED = WM_WINDOWPOSCHANGED;
inline constexpr unsigned LM_GETDLGCODE = WM_GETDLGCODE;
inline constexpr unsigned LM_KEYDOWN = WM_KEYDOWN;
inline constexpr unsigned LM_KEYUP = WM_KEYUP;
inline constexpr unsigned LM_CHAR = WM_CHAR;
inline constexpr unsigned LM_SYSKEYDOWN = WM_SYSKEYDOWN;
inline constexpr unsigned LM_SYSKEYUP = WM_SYSKEYUP;
inline constexpr unsigned LM_SYSCHAR = WM_SYSCHAR;
inline constexpr unsigned LM_HSCROLL = WM_HSCROLL;
inline constexpr unsigned LM_VSCROLL = WM_VSCROLL;
inline constexpr unsigned LM_MOUSEWHEEL = WM_MOUSEWHEEL;
inline constexpr unsigned LM_MOUSEHWHEEL = WM_MOUSEHWHEEL;
inline constexpr unsigned LM_USER = WM_USER;

// ---------------------------------------------------------------------------
// Control notifications

inline constexpr unsigned CM_BASE = 0xB000;
inline constexpr unsigned CM_ACTIVATE = CM_BASE + 0;
inline constexpr unsigned CM_DEACTIVATE = CM_BASE + 1;
inline constexpr unsigned CM_CANCELMODE = CM_BASE + 4;
inline constexpr unsigned CM_DIALOGCHAR = CM_BASE + 5;
inline constexpr unsigned CM_PARENTFONTCHANGED = CM_BASE + 8;
inline constexpr unsigned CM_PARENTCOLORCHANGED = CM_BASE + 9;
inline constexpr unsigned CM_VISIBLECHANGED = CM_BASE + 11;
inline constexpr unsigned CM_ENABLEDCHANGED = CM_BASE + 12;
inline constexpr unsigned CM_COLORCHANGED = CM_BASE + 13;
inline constexpr unsigned CM_FONTCHANGED = CM_BASE + 14;
inline constexpr unsigned CM_TEXTCHANGED = CM_BASE + 18;
inline constexpr unsigned CM_MOUSEENTER = CM_BASE + 19;
inline constexpr unsigned CM_MOUSELEAVE = CM_BASE + 20;
inline constexpr unsigned CM_BUTTONPRESSED = CM_BASE + 35;
inline constexpr unsigned CM_HINTSHOW = CM_BASE + 48;
inline constexpr unsigned CM_CONTROLCHANGE = CM_BASE + 54;
inline constexpr unsigned CM_STYLECHANGED = CM_BASE + 81;  // 45137, sent by the theme manager
static_assert(CM_STYLECHANGED == 45137);

inline constexpr unsigned CN_BASE = 0xBC00;
inline constexpr unsigned CN_KEYDOWN = CN_BASE + WM_KEYDOWN;
inline constexpr unsigned CN_KEYUP = CN_BASE + WM_KEYUP;
inline constexpr unsigned CN_CHAR = CN_BASE + WM_CHAR;
inline constexpr unsigned CN_SYSKEYDOWN = CN_BASE + WM_SYSKEYDOWN;
inline constexpr unsigned CN_SYSKEYUP = CN_BASE + WM_SYSKEYUP;
inline constexpr unsigned CN_SYSCHAR = CN_BASE + WM_SYSCHAR;

// The answer bits of WM_GETDLGCODE: the keys the control keeps from dialog
// navigation.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;

// The key data (LParam) of key messages: bit 29 is set while Alt is held.
inline constexpr LPARAM KF_ALTDOWN_KEYDATA = 0x20000000;

// The modifier and button bits of a mouse message's Keys.
inline constexpr unsigned MK_LBUTTON = 0x0001;
inline constexpr unsigned MK_RBUTTON = 0x0002;
inline constexpr unsigned MK_SHIFT = 0x0004;
inline constexpr unsigned MK_CONTROL = 0x0008;
inline constexpr unsigned MK_MBUTTON = 0x0010;
inline constexpr unsigned MK_DOUBLECLICK = 0x0400;
inline constexpr unsigned MK_ALT = 0x2000;
inline constexpr unsigned MK_META = 0x4000;

// ---------------------------------------------------------------------------
// Records

// Any message: the number, its two parameters and the handler's result.
struct TLMessage {
  unsigned Msg = 0;
  WPARAM WParam = 0;
  LPARAM LParam = 0;
  LRESULT Result = 0;
};

// Key messages (CN_KEYDOWN, WM_KEYDOWN, WM_CHAR, CM_DIALOGCHAR ...): a
// handler that sets CharCode to 0 consumes the key. WParam carries CharCode,
// LParam KeyData.
struct TLMKey {
  unsigned Msg = 0;
  std::uint16_t CharCode = 0;
  LPARAM KeyData = 0;
  LRESULT Result = 0;
};
using TLMKeyDown = TLMKey;
using TLMChar = TLMKey;
using TCMDialogChar = TLMKey;

// Mouse messages (WM_LBUTTONDOWN ...): MK_* bits and the position in client
// coordinates. WParam carries Keys, LParam the position (X in the low 16
// bits, Y in the high 16, both signed).
struct TLMMouse {
  unsigned Msg = 0;
  unsigned Keys = 0;
  int XPos = 0;
  int YPos = 0;
  LRESULT Result = 0;
};
LPARAM LclPointToLParam(int X, int Y);
TPoint LclLParamToPoint(LPARAM LParam);

// WM_SETFOCUS and WM_KILLFOCUS: the control that had or gets the focus
// (nullptr when none of ours). WParam carries the control.
struct TLMSetFocus {
  unsigned Msg = 0;
  TWinControl* FocusedWnd = nullptr;
  LRESULT Result = 0;
};
using TLMKillFocus = TLMSetFocus;

// WM_WINDOWPOSCHANGED: the new bounds and the size before (LParam points to
// the TWindowPos).
struct TWindowPos {
  int X = 0;
  int Y = 0;
  int cx = 0;
  int cy = 0;
  int OldWidth = 0;
  int OldHeight = 0;
};
struct TLMWindowPosChanged {
  unsigned Msg = 0;
  TWindowPos* WindowPos = nullptr;
  LRESULT Result = 0;
};

// WM_HSCROLL and WM_VSCROLL: the scroll code (TScrollCode) and position.
// WParam carries the code in its low 16 bits and the position in the high
// ones; LParam the scroll-bar control or 0.
struct TLMScroll {
  unsigned Msg = 0;
  int ScrollCode = 0;
  int Pos = 0;
  TControl* ScrollBar = nullptr;
  LRESULT Result = 0;
};

// WM_MOUSEWHEEL and WM_MOUSEHWHEEL: the delta in units of 120 per notch
// (positive away from the user or to the right), the position in client
// coordinates and the shift state. WParam carries the delta in its high 16
// bits (signed) and the MK_* bits in its low ones; LParam the position.
struct TLMMouseWheel {
  unsigned Msg = 0;
  int WheelDelta = 0;
  TShiftState State;
  int X = 0;
  int Y = 0;
  LRESULT Result = 0;
};

// WM_ERASEBKGND: answered with 1 (erased) and nothing erased.
using TLMEraseBkgnd = TLMessage;
// WM_GETDLGCODE: the handler ors DLGC_* bits into Result.
using TLMGetDlgCode = TLMessage;
using TLMDestroy = TLMessage;
using TLMNoParams = TLMessage;

// CM_CONTROLCHANGE, sent to the parent: the child and whether it was
// inserted (WParam the control, LParam 1 for inserted, 0 for removed).
struct TCMControlChange {
  unsigned Msg = 0;
  TControl* Control = nullptr;
  bool Inserting = false;
  LRESULT Result = 0;
};

// CM_CANCELMODE: the control that cancels (WParam), or nullptr.
struct TCMCancelMode {
  unsigned Msg = 0;
  TControl* Sender = nullptr;
  LRESULT Result = 0;
};

class THintWindow;
using THintWindowClass = THintWindow* (*)(TComponent* Owner);

// What a hint about to show holds: the handler of CM_HINTSHOW may change it
// (a Result other than 0 cancels the hint).
struct THintInfo {
  TControl* HintControl = nullptr;
  THintWindowClass HintWindowClass = nullptr;
  TPoint HintPos;            // screen position of the hint window
  int HintMaxWidth = 0;
  TColor HintColor = clInfoBk;
  TRect CursorRect;          // client coordinates of HintControl: the hint stays while the pointer is inside
  TPoint CursorPos;          // client coordinates of HintControl
  int ReshowTimeout = 0;     // ms
  int HideTimeout = 0;       // ms
  std::string HintStr;
  void* HintData = nullptr;
};

// CM_HINTSHOW: LParam points to the hint information.
struct TCMHintShow {
  unsigned Msg = 0;
  THintInfo* HintInfo = nullptr;
  LRESULT Result = 0;
};
