// The hex editor: one side of a hex comparison, and the base of the small
// hex entry field of the find dialogs (UiSimpleHexEditor.h). It shows a byte
// sequence as rows of ItemByteCount bytes: an optional gutter with the row's
// address, the hex part (two digits per byte, a space after each byte, one
// more after each group of GroupByteCount bytes), a gap of two columns and
// the character part (one character per byte). With 8 bytes in one group the
// hex digits stand at columns 0, 3, ..., 21, the gap at 23 and 24, the
// characters at 25 to 32.
//
// It holds no bytes: the descendant answers FetchBytes, GetByteKind,
// GetByteAfterGap and GetItemNum, between Lock and Unlock, and carries out
// every edit (InsertBytes, DeleteBytes, ModifyByte, inside an undo group of
// GetEditStack), calling back ByteCountChanged or ByteRangeChanged. The
// control keeps caret, selection, scroll position and layout, and reports
// each change once through NotifyEx, in the order needCur, needTopItem,
// needTopHorz, needPage, needSel, needHorzInPage; inside an update bracket
// (BeginUpdate) the changes, the caret and the scroll bars wait for its end.
//
// Byte positions, counts and rows are 64-bit. The scroll bars are 32-bit:
// when there are more rows than the bar holds, the vertical bar works in
// scaled units whose ends map exactly to the first and the last top row.
//
// Keys (Command is ssCtrl): arrows move (Ctrl: row begin and end, data begin
// and end), Shift extends; Page Up and Down, Home and End scroll and leave
// the caret (Shift+Page moves it a page); Backspace and Delete delete;
// Ctrl+J scrolls to the caret. The Emacs-style Control rows are not bound:
// on this platform Ctrl is Command and those keys belong to the editing
// shortcuts. Typed hex digits set nibbles, in insert or overwrite mode; in
// the character part a character that is not one byte of the system code
// page is refused with the beep.
//
// An exception from the descendant's byte operations closes the open undo
// group, leaves caret, anchor and selection within the byte count and passes
// on. Once destruction began nothing of the descendant is called.
#pragma once

#include "UiHints.h"
#include "UiMainControl.h"
#include "VtGraphics.h"
#include "VtClasses.h"
#include "VtEditStack.h"

#include <array>
#include <cstdint>
#include <string>

class TTimer;

enum TUiHexPart : std::uint8_t { partHex1, partHex2, partAnsi };

struct TUiHexPos {
  std::int64_t Byte = 0;
  TUiHexPart Part = partHex1;

  void Init(std::int64_t AByte, TUiHexPart APart)
  {
    Byte = AByte;
    Part = APart;
  }
  friend bool operator==(const TUiHexPos&, const TUiHexPos&) = default;
};

// The order matters: where two kinds meet, the larger one wins.
enum TUiHexByteKind : std::uint8_t { byteDiff, byteSame, byteMissing, byteDezedaEOF };

// First and last byte, inclusive; empty when High < 0.
struct TUiHexRange {
  std::int64_t Low = 0;
  std::int64_t High = -1;
  friend bool operator==(const TUiHexRange&, const TUiHexRange&) = default;
};

// Columns of a row of Count groups of Size bytes.
int UiHorzCount(int GroupSize, int GroupCount);
// Groups of Size bytes that fit in Columns columns (at least 1).
int UiGroupCount(int GroupSize, int Columns);

// Captions of the undo groups: the merging ones (-2 "Delete", -1 "Insert")
// and the others (1 "Cut", 2 "Paste"); empty for any other id.
std::string UiHexGrpCaption(int Id);

class TUiHexEditor : public TUiMainControl {
public:
  // The kinds of the change protocol, the commands and their flags. They live
  // in the class: the text editor has enumerators of the same names.
  enum TUiHexChangedNeed : std::uint8_t { needCur, needTopItem, needTopHorz, needPage, needSel, needHorzInPage };
  using TUiHexChangedNeeds = TVtSet<TUiHexChangedNeed>;
  enum TUiHexMoveKind : std::uint8_t {
    mkBegin,
    mkDown,
    mkEnd,
    mkItemBegin,
    mkItemEnd,
    mkLeft,
    mkPageBegin,
    mkPageDown,
    mkPageEnd,
    mkPageUp,
    mkRight,
    mkToOther,
    mkUp,
  };
  enum TUiHexMoveFlag : std::uint8_t { mfSelect };
  using TUiHexMoveFlags = TVtSet<TUiHexMoveFlag>;
  enum TUiHexDeleteKind : std::uint8_t { dkCut, dkLeft, dkRight, dkSel };
  enum TUiHexInsertKind : std::uint8_t { ikByte, ikPaste };
  enum TUiHexSelectKind : std::uint8_t { skAll, skClear };

  // Side 0, not for a view.
  explicit TUiHexEditor(TComponent* AOwner);
  // ASide becomes the tag; AForView: align client, lowered border, status
  // bar visible, no tab stop.
  TUiHexEditor(TComponent* AOwner, int ASide, bool AForView);
  ~TUiHexEditor() override;

  // --- Properties
  int BodyMinHeight() const { return FBodyMinHeight; }
  void SetBodyMinHeight(int Value);
  int BodyMinWidth() const { return FBodyMinWidth; }
  void SetBodyMinWidth(int Value);
  void SetBusy(bool Value);
  // Until set, the platform's clHexCurBgColor of the current appearance.
  TColor CurBgColor() const { return FCurBgDefault ? clHexCurBgColor : FCurBgColor; }
  void SetCurBgColor(TColor Value);
  TColor DiffBgColor() const { return FDiffBgColor; }
  void SetDiffBgColor(TColor Value);
  TColor DiffFgColor() const { return FDiffFgColor; }
  void SetDiffFgColor(TColor Value);
  TFontStyles DiffFontStyle() const { return FDiffFontStyle; }
  void SetDiffFontStyle(TFontStyles Value);
  int GroupByteCount() const { return FGroupByteCount; }
  void SetGroupByteCount(int Value);
  int GroupCount() const { return FGroupCount; }
  void SetGroupCount(int Value);
  bool GroupCountDetect() const { return FGroupCountDetect; }
  void SetGroupCountDetect(bool Value);
  TColor GutterBgColor() const { return FGutterBgColor; }
  void SetGutterBgColor(TColor Value);
  TColor GutterFgColor() const { return FGutterFgColor; }
  void SetGutterFgColor(TColor Value);
  bool Overwriting() const { return FOverwriting; }
  void SetOverwriting(bool Value);
  bool ShowItemNum() const { return FShowItemNum; }
  void SetShowItemNum(bool Value);

  std::int64_t ByteCount() const { return FByteCount; }
  std::int64_t ItemCount() const { return FItemCount; }
  int ItemByteCount() const { return FItemByteCount; }
  int HorzCount() const { return FHorzCount; }
  int HorzInPage() const { return FHorzInPage; }
  int CharWidth() const { return FCharWidth; }
  int ItemHeight() const { return FItemHeight; }
  int ItemsInPage() const { return FItemsInPage; }
  int GutterWidth() const { return FGutterWidth; }
  int TopHorz() const { return FTopHorz; }
  std::int64_t TopItem() const { return FTopItem; }
  TUiHexPos CurPos() const { return FCurPos; }
  std::int64_t SelAnchor() const { return FSelAnchor; }
  TUiHexRange Sel() const { return FSel; }
  char16_t CharMap(std::uint8_t B) const { return FCharMap[B]; }
  std::int64_t CurItemIndex() const { return GetCurItemIndex(); }
  bool SelExists() const { return FSel.High >= 0; }
  // The selection holds a byte of kind byteDiff or byteSame.
  bool SelByteExists();
  // The bytes from the first to the last real byte of the selection.
  TVtBytes SelBytes();

  // --- Operations the descendant supplies or overrides
  virtual void BodyHeightChanged() {}
  virtual void BodyWidthChanged() {}
  virtual bool CmdPerform(std::uint16_t Key, TShiftState Shift);
  virtual void DeleteBytes(std::int64_t First, std::int64_t Last) = 0;
  virtual TVtBytes FetchBytes(std::int64_t First, std::int64_t Last) = 0;
  virtual bool GetByteAfterGap(std::int64_t /*Byte*/) { return false; }
  virtual TUiHexByteKind GetByteKind(std::int64_t Byte) { return Byte < FByteCount ? byteSame : byteDezedaEOF; }
  virtual TVtEditStack& GetEditStack() = 0;
  virtual std::int64_t GetItemNum(std::int64_t Item) { return Item * FItemByteCount; }
  virtual TColor GetSelBgColor();
  virtual TColor GetSelFgColor();
  virtual void InsertBytes(std::int64_t Pos, const TVtBytes& Bytes) = 0;
  virtual void Lock() {}
  virtual void ModifyByte(std::int64_t Pos, std::uint8_t Value) = 0;
  virtual void NotifyEx(TUiHexChangedNeed /*Need*/) {}
  // A new caret snapshot (std::malloc'ed) for the undo stack; may be nullptr.
  virtual void* PosCreate() = 0;
  virtual void Unlock() {}
  virtual void VScrollUpdate() {}
  virtual bool EditAllowed() { return true; }

  // --- The owner's data changed
  // Delta bytes were inserted (positive) or removed (negative) at Pos.
  void ByteCountChanged(std::int64_t Pos, std::int64_t Delta);
  void ByteRangeChanged(std::int64_t First, std::int64_t Last);
  void InvalidateBytes(std::int64_t First, std::int64_t Last);
  void InvalidateCur();
  void InvalidateGutter();

  // --- Geometry
  std::int64_t ByteToItem(std::int64_t Byte) const { return Byte / FItemByteCount; }
  int ByteToCol(std::int64_t Byte) const { return static_cast<int>(Byte % FItemByteCount); }
  std::int64_t ItemColToByte(std::int64_t Item, int Col) const { return Item * FItemByteCount + Col; }
  std::int64_t GetCurItemIndex() const { return ByteToItem(FCurPos.Byte); }
  int ColToHorz(int Col, TUiHexPart Part) const;
  int HorzToX(int Horz) const { return (Horz - FTopHorz) * FCharWidth + FGutterWidth; }
  int XToCol(int X, TUiHexPart& Part) const;
  int HorzToCol(int Horz, TUiHexPart& Part) const;
  std::int64_t YToItem(int Y) const;
  void HitTest(int X, int Y, TUiHexPos& Pos);
  TPoint PosToPt(const TUiHexPos& Pos) const;
  void PosFixup(TUiHexPos& Pos);
  int ItemsInPageEx(int Height) const;
  int HorzInPageEx(int Width) const;
  bool SelFind(std::int64_t Byte) const { return FSel.Low <= Byte && Byte <= FSel.High; }

  // --- Scrolling and the change protocol
  TUiHexChangedNeeds VScrollTo(std::int64_t Item, bool Deferred);
  TUiHexChangedNeeds HScrollTo(int Horz, bool Deferred);
  TUiHexChangedNeeds ScrollToCur();
  void Notify(TUiHexChangedNeeds Needs);
  // The vertical bar's range: rows up to this count map one to one.
  static constexpr std::int64_t VScrollBarLimit = 0x3FFFFFFF;
  // The bar position of a top row and back (scaled above VScrollBarLimit).
  int ItemToBarPos(std::int64_t Item) const;
  std::int64_t BarPosToItem(int Pos) const;

  // --- Commands (UiHexEditorEdit.cpp)
  TUiHexChangedNeeds MoveTo(TUiHexPos Pos, bool Select, bool Scroll);
  void CmdMoveTo(TUiHexPos Pos, bool Select, bool Scroll) { Notify(MoveTo(Pos, Select, Scroll)); }
  void CmdMoveToByte(std::int64_t Byte, TUiHexMoveFlags Flags);
  void CmdMoveToItem(std::int64_t Item, TUiHexMoveFlags Flags);
  void CmdMove(TUiHexMoveKind Kind, bool Select);
  void CmdSelect(TUiHexSelectKind Kind);
  void CmdVScroll(TScrollCode Code, std::int64_t Pos, bool Deferred);
  void CmdVScrollTo(std::int64_t Item, bool Deferred) { Notify(VScrollTo(Item, Deferred)); }
  void CmdVScrollMoveBy(std::int64_t Delta);
  void CmdInsert(TUiHexInsertKind Kind, char16_t Ch = 0);
  void CmdDelete(TUiHexDeleteKind Kind);
  void CmdCopy();
  void CmdEdit(TVtEditKind Kind);
  void CmdPopup();
  void BeginEdit(int Id);
  void EndEdit(int Id);
  // The largest real byte in To down to From (From - 1 when none); the
  // smallest in From up to To (To + 1 when none).
  std::int64_t BytePrev(std::int64_t From, std::int64_t To);
  std::int64_t ByteNext(std::int64_t From, std::int64_t To);

  // --- Hooks of the main control
  void BodyCancelMode() override;
  void BodyCreateWnd() override;
  void BodyDblClick() override;
  void BodyFocusChanged() override;
  void BodyFontChanged() override;
  void BodyGetDlgCode(TLMGetDlgCode& Message) override;
  void BodyKeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void BodyKeyPressW(char16_t& Key) override;
  void BodyMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void BodyMouseMove(TShiftState Shift, int X, int Y) override;
  void BodyMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void BodyPaint() override;
  void PerformUpdate() override;
  void DoResize() override;
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  bool DoMouseWheelHorz(TShiftState Shift, int WheelDelta, TPoint MousePos) override;

  bool Tracking() const { return FTracking; }
  bool ActiveTimerRunning() const;
  // One tick of the drag timer (40 ms while tracking).
  void ActiveTimerTimer(void* Sender);

protected:
  // The descendant may be called: false once destruction began.
  bool OwnerAlive() const { return !Destroying(); }
  TUiHexChangedNeeds SetCurPos(const TUiHexPos& Pos);
  TUiHexChangedNeeds SelSetByteRange(TUiHexRange Range);
  void SetColCount(int GroupSize, int GroupCount);
  void UpdateGroupCount();
  bool UpdateGutterWidth(bool DoNotify);
  TUiHexChangedNeeds VScrollFixup();
  TUiHexChangedNeeds HScrollFixup();
  void UpdateVScrollBar();
  void UpdateHScrollBar();
  void UpdateCaret();
  void VScrollBarScroll(void* Sender, TScrollCode Code, int& Pos);
  void HScrollBarScroll(void* Sender, TScrollCode Code, int& Pos);
  // Caret, anchor and selection within the byte count.
  void ClampToCount();

private:
  struct TRun;
  void Init(int ASide, bool AForView);
  void PaintItem(std::int64_t Item, int Y, std::int64_t CurByte);
  void PaintRun(const TRun& Run, int Y);
  void PaintGapLines(std::int64_t Item, int Y);
  void PaintHatch(const TRect& R, TUiHexByteKind Kind, TColor Fg, TColor Bg);
  void PaintText(const TRect& R, int X, int Y, const std::string& Text);
  void DoInsert(TUiHexInsertKind Kind, char16_t Ch);
  void DoDelete(TUiHexDeleteKind Kind);
  bool PasteBytes(TVtBytes& Bytes);
  void StopTracking();
  void ScrollRowsBy(std::int64_t OldTop, std::int64_t NewTop);

  bool FTracking = false;
  TTimer* FActiveTimer = nullptr;  // owned (component tree)
  TPoint FDragPoint;               // the last pointer position the body saw
  std::int64_t FSelAnchor = 0;
  int FBodyMinHeight = -1;
  int FBodyMinWidth = -1;
  std::array<char16_t, 256> FCharMap{};
  std::int64_t FByteCount = 0;
  TUiCaret FCaret;
  int FItemByteCount = 8;
  TColor FCurBgColor = clHexCurBgColor;
  bool FCurBgDefault = true;
  TColor FDiffBgColor = 0xE3E3FF;
  TColor FDiffFgColor = 0x0000FF;
  TFontStyles FDiffFontStyle;
  TUiHexPos FCurPos;
  int FGroupByteCount = 8;
  int FGroupCount = 1;
  bool FGroupCountDetect = false;
  TColor FGutterBgColor = clBtnFace;
  TColor FGutterFgColor = cl3DDkShadow;
  int FGutterWidth = 0;
  int FHorzCount = 33;
  int FHorzInPage = 1;
  int FCharWidth = 1;
  std::int64_t FItemCount = 1;
  int FItemHeight = 1;
  int FItemsInPage = 1;
  TUiHexChangedNeeds FNeeds;
  bool FCaretPending = false;
  bool FVScrollBarPending = false;
  bool FHScrollBarPending = false;
  bool FOverwriting = false;
  TUiHexRange FSel;
  bool FShowItemNum = false;
  int FTopHorz = 0;
  std::int64_t FTopItem = 0;
  int FBodyHeight = -1;  // the body size the layout was made for
  int FBodyWidth = -1;
};

inline constexpr TVtResourceString SHexGenericGrp[2]{
    {"uihexeditor.shexgrpdelete", "Delete"},
    {"uihexeditor.shexgrpinsert", "Insert"},
};
inline constexpr TVtResourceString SHexGrp[2]{
    {"uihexeditor.shexgrpcut", "Cut"},
    {"uihexeditor.shexgrppaste", "Paste"},
};
