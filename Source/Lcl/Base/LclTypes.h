// The vocabulary the controls, forms and drawing code share, with no Qt in
// it: geometry and the scaling arithmetic, the input vocabulary (shift
// states, virtual keys, shortcuts, modal results), the enumerations and flags
// of controls, and the system colours. The Qt layer converts at its edge.
//
// Rectangles keep exclusive Right and Bottom edges: a TRect of (10, 10, 20,
// 30) is 10 wide and 20 high. Converting to a QRect always goes through
// Left, Top, Width and Height, never QRect::right().
#pragma once

#include "VtClasses.h"
#include "VtGraphics.h"
#include "VtShortCuts.h"

#include <cstdint>
#include <string>

// ---------------------------------------------------------------------------
// Geometry and numbers

struct TPoint {
  int X = 0;
  int Y = 0;
  friend constexpr bool operator==(TPoint, TPoint) = default;
};

struct TSize {
  int cx = 0;
  int cy = 0;
  friend constexpr bool operator==(TSize, TSize) = default;
};

struct TRect {
  int Left = 0;
  int Top = 0;
  int Right = 0;   // exclusive
  int Bottom = 0;  // exclusive
  constexpr int Width() const { return Right - Left; }
  constexpr int Height() const { return Bottom - Top; }
  // Move Right or Bottom; Left and Top stay.
  constexpr void SetWidth(int Value) { Right = Left + Value; }
  constexpr void SetHeight(int Value) { Bottom = Top + Value; }
  // Less than one pixel wide or high.
  constexpr bool IsEmpty() const { return Width() < 1 || Height() < 1; }
  constexpr void Offset(int DX, int DY)
  {
    Left += DX;
    Right += DX;
    Top += DY;
    Bottom += DY;
  }
  constexpr TPoint TopLeft() const { return {Left, Top}; }
  constexpr TPoint BottomRight() const { return {Right, Bottom}; }
  friend constexpr bool operator==(const TRect&, const TRect&) = default;
};

constexpr TPoint Point(int X, int Y) { return {X, Y}; }
constexpr TRect Rect(int Left, int Top, int Right, int Bottom) { return {Left, Top, Right, Bottom}; }
constexpr TRect Bounds(int Left, int Top, int Width, int Height) { return {Left, Top, Left + Width, Top + Height}; }

// Left <= X < Right and Top <= Y < Bottom.
bool PtInRect(const TRect& R, TPoint P);
// True when the rectangle has no area (Right <= Left or Bottom <= Top).
bool IsRectEmpty(const TRect& R);
// Dest becomes the common part; an empty one is (0, 0, 0, 0) and gives false.
bool IntersectRect(TRect& Dest, const TRect& R1, const TRect& R2);
// Dest becomes the smallest rectangle holding both, an empty one left out;
// both empty give (0, 0, 0, 0) and false.
bool UnionRect(TRect& Dest, const TRect& R1, const TRect& R2);
bool OffsetRect(TRect& R, int DX, int DY);
// Grows each side by DX or DY (shrinks for negative values).
bool InflateRect(TRect& R, int DX, int DY);

// N * M / D with a 64-bit product, divided in double and rounded halves away
// from zero (2.5 gives 3, -2.5 gives -3); D = 0 gives -1, M = D gives N.
int MulDiv(int N, int M, int D);

// ---------------------------------------------------------------------------
// Input vocabulary

enum TShiftStateEnum : std::uint8_t { ssShift, ssAlt, ssCtrl, ssMeta, ssLeft, ssRight, ssMiddle, ssDouble };
using TShiftState = TVtSet<TShiftStateEnum>;

enum TMouseButton : std::uint8_t { mbLeft, mbRight, mbMiddle };

// Virtual keys (Windows-style codes, as shortcuts store them).
inline constexpr std::uint16_t VK_UNKNOWN = 0;
inline constexpr std::uint16_t VK_BACK = 8;
inline constexpr std::uint16_t VK_TAB = 9;
inline constexpr std::uint16_t VK_CLEAR = 12;
inline constexpr std::uint16_t VK_RETURN = 13;
inline constexpr std::uint16_t VK_SHIFT = 16;
inline constexpr std::uint16_t VK_CONTROL = 17;
inline constexpr std::uint16_t VK_MENU = 18;  // Alt
inline constexpr std::uint16_t VK_PAUSE = 19;
inline constexpr std::uint16_t VK_CAPITAL = 20;
inline constexpr std::uint16_t VK_ESCAPE = 27;
inline constexpr std::uint16_t VK_SPACE = 32;
inline constexpr std::uint16_t VK_PRIOR = 33;  // Page Up
inline constexpr std::uint16_t VK_NEXT = 34;   // Page Down
inline constexpr std::uint16_t VK_END = 35;
inline constexpr std::uint16_t VK_HOME = 36;
inline constexpr std::uint16_t VK_LEFT = 37;
inline constexpr std::uint16_t VK_UP = 38;
inline constexpr std::uint16_t VK_RIGHT = 39;
inline constexpr std::uint16_t VK_DOWN = 40;
inline constexpr std::uint16_t VK_INSERT = 45;
inline constexpr std::uint16_t VK_DELETE = 46;
inline constexpr std::uint16_t VK_HELP = 47;
inline constexpr std::uint16_t VK_0 = 48;  // VK_0 + n for the digit n
inline constexpr std::uint16_t VK_A = 65;  // VK_A + n for the n-th letter
inline constexpr std::uint16_t VK_LWIN = 91;
inline constexpr std::uint16_t VK_RWIN = 92;
inline constexpr std::uint16_t VK_APPS = 93;  // context menu
inline constexpr std::uint16_t VK_MULTIPLY = 106;
inline constexpr std::uint16_t VK_ADD = 107;
inline constexpr std::uint16_t VK_SUBTRACT = 109;
inline constexpr std::uint16_t VK_DECIMAL = 110;
inline constexpr std::uint16_t VK_DIVIDE = 111;
inline constexpr std::uint16_t VK_F1 = 112;  // VK_F1 + n - 1 for Fn, up to F24 (135)
inline constexpr std::uint16_t VK_F24 = 135;
inline constexpr std::uint16_t VK_NUMLOCK = 144;
inline constexpr std::uint16_t VK_SCROLL = 145;
inline constexpr std::uint16_t VK_OEM_1 = 186;       // ;
inline constexpr std::uint16_t VK_OEM_PLUS = 187;    // =
inline constexpr std::uint16_t VK_OEM_COMMA = 188;   // ,
inline constexpr std::uint16_t VK_OEM_MINUS = 189;   // -
inline constexpr std::uint16_t VK_OEM_PERIOD = 190;  // .
inline constexpr std::uint16_t VK_OEM_2 = 191;       // /
inline constexpr std::uint16_t VK_OEM_3 = 192;       // `
inline constexpr std::uint16_t VK_OEM_4 = 219;       // [
inline constexpr std::uint16_t VK_OEM_5 = 220;       // backslash
inline constexpr std::uint16_t VK_OEM_6 = 221;       // ]
inline constexpr std::uint16_t VK_OEM_7 = 222;       // '

// A shortcut of a key and the Shift, Ctrl, Alt and Meta members of a shift
// state, and back.
TShortCut ShortCut(std::uint16_t Key, TShiftState Shift);
void ShortCutToKey(TShortCut Value, std::uint16_t& Key, TShiftState& Shift);

using TModalResult = int;
inline constexpr TModalResult mrNone = 0;
inline constexpr TModalResult mrOK = 1;
inline constexpr TModalResult mrCancel = 2;
inline constexpr TModalResult mrAbort = 3;
inline constexpr TModalResult mrRetry = 4;
inline constexpr TModalResult mrIgnore = 5;
inline constexpr TModalResult mrYes = 6;
inline constexpr TModalResult mrNo = 7;
inline constexpr TModalResult mrAll = 8;
inline constexpr TModalResult mrNoToAll = 9;
inline constexpr TModalResult mrYesToAll = 10;
inline constexpr TModalResult mrClose = 11;

enum TMsgDlgType : std::uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };
enum TMsgDlgBtn : std::uint8_t {
  mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose
};
using TMsgDlgButtons = TVtSet<TMsgDlgBtn>;

// ---------------------------------------------------------------------------
// Enumerations and flags of controls (the text layout of labels and canvas
// text, LclGraphics::TTextLayout, is the Qt layer's: the text reports have a
// TTextLayout of their own)

enum TAlign : std::uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
enum TAnchorKind : std::uint8_t { akTop, akLeft, akRight, akBottom };
using TAnchors = TVtSet<TAnchorKind>;
enum TAlignment : std::uint8_t { taLeftJustify, taRightJustify, taCenter };
// A control's border uses bsNone and bsSingle only.
enum TFormBorderStyle : std::uint8_t { bsNone, bsSingle, bsSizeable, bsDialog, bsToolWindow, bsSizeToolWin };
using TBorderStyle = TFormBorderStyle;
enum TBorderIcon : std::uint8_t { biSystemMenu, biMinimize, biMaximize, biHelp };
using TBorderIcons = TVtSet<TBorderIcon>;
enum TPosition : std::uint8_t {
  poDesigned, poDefault, poDefaultPosOnly, poDefaultSizeOnly, poScreenCenter, poMainFormCenter, poOwnerFormCenter
};
enum TWindowState : std::uint8_t { wsNormal, wsMinimized, wsMaximized, wsFullScreen };
enum TFormStateType : std::uint8_t { fsModal };
using TFormState = TVtSet<TFormStateType>;
// TFormStyle{} is an ordinary window.
enum TFormStyle : std::uint8_t { fsStayOnTop = 1 };
enum TCloseAction : std::uint8_t { caNone, caHide, caFree, caMinimize };
enum TScrollStyle : std::uint8_t { ssNone, ssHorizontal, ssVertical, ssBoth, ssAutoHorizontal, ssAutoVertical, ssAutoBoth };
enum TScrollCode : std::uint8_t {
  scLineUp, scLineDown, scPageUp, scPageDown, scPosition, scTrack, scTop, scBottom, scEndScroll
};
enum TScrollBarKind : std::uint8_t { sbHorizontal, sbVertical };
enum TCheckBoxState : std::uint8_t { cbUnchecked, cbChecked, cbGrayed };
enum TListBoxStyle : std::uint8_t { lbStandard, lbOwnerDrawFixed, lbOwnerDrawVariable };
enum TComboBoxStyle : std::uint8_t { csDropDown, csSimple, csDropDownList, csOwnerDrawFixed, csOwnerDrawVariable };
enum TOwnerDrawStateType : std::uint8_t { odSelected, odFocused, odDisabled, odComboBoxEdit };
using TOwnerDrawState = TVtSet<TOwnerDrawStateType>;
enum TDragState : std::uint8_t { dsDragEnter, dsDragLeave, dsDragMove };
enum TDragMode : std::uint8_t { dmManual, dmAutomatic };
enum TDragKind : std::uint8_t { dkDrag, dkDock };
enum TDragMessage : std::uint8_t { dmDragEnter, dmDragLeave, dmDragMove, dmDragDrop, dmDragCancel };
enum TNodeAttachMode : std::uint8_t { naAdd, naAddFirst, naAddChild, naAddChildFirst, naInsert, naInsertBehind };
enum TMultiSelectStyles : std::uint8_t { msControlSelect, msShiftSelect, msMetaSelect };
using TMultiSelectStyle = TVtSet<TMultiSelectStyles>;
enum TTreeViewOption : std::uint8_t { tvoRowSelect };
using TTreeViewOptions = TVtSet<TTreeViewOption>;
enum TViewStyle : std::uint8_t { vsReport };
enum TBevelCut : std::uint8_t { bvNone, bvLowered, bvRaised, bvSpace };
enum TBevelShape : std::uint8_t { bsBox, bsFrame, bsTopLine, bsBottomLine, bsLeftLine, bsRightLine, bsSpacer };
enum TEllipsisPosition : std::uint8_t { epNone, epPathEllipsis, epEndEllipsis, epWordEllipsis };
enum TEchoMode : std::uint8_t { emNormal, emNone, emPassword };
enum TProgressBarStyle : std::uint8_t { pbstNormal, pbstMarquee };
enum TToolButtonStyle : std::uint8_t { tbsButton, tbsCheck, tbsDropDown, tbsSeparator, tbsButtonDrop };
enum TEdgeStyle : std::uint8_t { esNone, esRaised, esLowered };
enum TEdgeBorder : std::uint8_t { ebLeft, ebTop, ebRight, ebBottom };
using TEdgeBorders = TVtSet<TEdgeBorder>;
enum TComboBoxAutoCompleteTextOption : std::uint8_t { cbactEnabled, cbactSearchCaseSensitive };
using TComboBoxAutoCompleteText = TVtSet<TComboBoxAutoCompleteTextOption>;
enum TLazAccessibilityRole : std::uint8_t { larIgnore, larButton, larGroup, larTabControl, larToolBar };

using TTranslateString = std::string;
using TImageIndex = std::int32_t;

using TCursor = int;
inline constexpr TCursor crDefault = 0;
inline constexpr TCursor crArrow = -2;
inline constexpr TCursor crCross = -3;
inline constexpr TCursor crIBeam = -4;
inline constexpr TCursor crSizeNS = -7;
inline constexpr TCursor crSizeWE = -9;
inline constexpr TCursor crHourGlass = -11;
inline constexpr TCursor crDrag = -12;
inline constexpr TCursor crHSplit = -14;
inline constexpr TCursor crAppStart = -19;
inline constexpr TCursor crHelp = -20;
inline constexpr TCursor crHandPoint = -21;

enum TControlStyleType : std::uint8_t {
  csAcceptsControls, csCaptureMouse, csClickEvents, csDoubleClicks, csFixedWidth, csFixedHeight, csNoFocus,
  csNoStdEvents, csOpaque, csReplicatable, csSetCaption
};
using TControlStyle = TVtSet<TControlStyleType>;

// ---------------------------------------------------------------------------
// System colours: the high bit and an index the installed system-colour
// function (VtSetSysColorFunc) answers from the application's palette.

constexpr TColor LclSysColor(int Index) { return static_cast<TColor>(0x80000000u | static_cast<unsigned>(Index)); }

inline constexpr TColor clScrollBar = LclSysColor(0);
inline constexpr TColor clActiveCaption = LclSysColor(2);
inline constexpr TColor clInactiveCaption = LclSysColor(3);
inline constexpr TColor clMenu = LclSysColor(4);
inline constexpr TColor clWindow = LclSysColor(5);
inline constexpr TColor clWindowFrame = LclSysColor(6);
inline constexpr TColor clMenuText = LclSysColor(7);
inline constexpr TColor clWindowText = LclSysColor(8);
inline constexpr TColor clCaptionText = LclSysColor(9);
inline constexpr TColor clHighlight = LclSysColor(13);
inline constexpr TColor clHighlightText = LclSysColor(14);
inline constexpr TColor clBtnFace = LclSysColor(15);
inline constexpr TColor clBtnShadow = LclSysColor(16);
inline constexpr TColor clGrayText = LclSysColor(17);
inline constexpr TColor clBtnText = LclSysColor(18);
inline constexpr TColor clInactiveCaptionText = LclSysColor(19);
inline constexpr TColor clBtnHighlight = LclSysColor(20);
inline constexpr TColor cl3DDkShadow = LclSysColor(21);
inline constexpr TColor cl3DLight = LclSysColor(22);
inline constexpr TColor clInfoText = LclSysColor(23);
inline constexpr TColor clInfoBk = LclSysColor(24);
inline constexpr TColor clHotLight = LclSysColor(26);
inline constexpr TColor clForm = LclSysColor(31);

// Plain named colours (blue in the high byte, red in the low one).
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
