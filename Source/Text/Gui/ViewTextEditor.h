// The editors of the text views: TTextEditor shows one side of a text
// session (left, right, center or the merge output) in the drawn text
// editor control and answers the control's data-source operations from the
// session (TTextViewSession); TTextDetailsEditor is the class of the details
// pane below the panes, which shows the current row of its side again.
//
// An editor's rows are the rows of its side's index space: displayed input
// rows for the input sides, merge-output rows for the output (converted with
// InToOutIndex and OutToInIndex). An editor holds no state of its own:
// everything shown is read from the session when it is drawn, under the
// session's (re-entrant) lock. It also carries the editor-level commands of
// the view (moves to the next difference, section, edit, existing or taken
// row; copying rows to the other side; taking rows into the output; conflict
// and ignore marks) and keeps all editors of its view in step: cursor, top
// row, first column, widths and page sizes.
//
// Gutter buttons, by image of the image manager's gutter list: 0 and 1 copy
// the section to the left or right; 2 (drawn pressed) and 3 mark a conflict
// off or on; 4 and 5 copy the rows to the left or right; 6, 7, 8 take the
// left, center or right rows into the output; 9, 10, 11 take the section.
//
// Main thread only.
#pragma once

#include "DvColors.h"
#include "DvFileMods.h"
#include "UiTextEditor.h"

#include <cstdint>
#include <string>
#include <vector>

class TTextView;
class TTextViewSession;

// What a copy or take covers: the selection if it covers whole lines (any
// selection for tkDetectAny), else the section of the cursor row; the
// cursor row; its section; the selected rows.
enum TTextTakeKind : std::uint8_t { tkDetect, tkDetectAny, tkLine, tkSection, tkSel };

// The captions of the view's own undo groups, by group id minus 11.
inline constexpr TVtResourceString STextViewGrp[6]{
    {"viewtexteditor.sgrpalignwith", "Align With"}, {"viewtexteditor.sgrpconvert", "Convert File"},
    {"viewtexteditor.sgrpcopy", "Copy to Side"},    {"viewtexteditor.sgrpisolate", "Isolate"},
    {"viewtexteditor.sgrpreplace", "Replace"},      {"viewtexteditor.sgrptake", "Take"},
};
inline constexpr int TextGrpAlignWith = 11;
inline constexpr int TextGrpCopy = 13;
inline constexpr int TextGrpTake = 16;

inline constexpr TVtResourceString SExistsNotFound{"viewtexteditor.sexistsnotfound", "Existing item not found."};
inline constexpr TVtResourceString STakenNotFound{"viewtexteditor.stakennotfound", "Taken not found."};
inline constexpr TVtResourceString SCurStatus{"viewtexteditor.scurstatus", "%d: %d"};
inline constexpr TVtResourceString SDefaultText{"viewtexteditor.sdefaulttext", "Default text"};
inline constexpr TVtResourceString STextVcsCheckOut{
    "viewtexteditor.svcscheckout", "%s is under source control and is read-only.\nWould you like to check it out?"};
inline constexpr TVtResourceString SConflictStatus{"viewtexteditor.sconflictstatus", "Conflict"};

// The hint of a gutter image (0 to 11), in the details editors' wording or
// the main editors'; empty for another index.
std::string TextGutterHint(int Image, bool Details);

class TTextEditor : public TUiTextEditor {
public:
  // Made by the view for each present side, parented into the side's panel
  // (a details editor into the details panel).
  TTextEditor(TTextView* AView, TFileSide ASide) : TTextEditor(AView, ASide, false) {}
  ~TTextEditor() override;

  TTextView* View() const { return FView; }
  TFileSide Side() const { return FSide; }
  TTextViewSession& Session() const;
  bool IsInput() const { return FSide != fsOutput; }

  // --- Data source
  void Lock() override;
  void Unlock() override;
  TVtLineW GetLineW(int Line) override;
  int GetMaxRowCount(int Line) override;
  std::vector<std::int32_t> GetSegStrWIndexArray(int Line) override;
  std::vector<std::int32_t> GetSegAlignCountArray(int Line) override;
  std::u16string GetAlignStrW(int Line) override;
  TVtTriBoolean GetGapExpanded(int Line) override;
  int GetGapSize(int Line) override;
  TVtCodePage GetCodePage() override;
  int SectionStart(int Line) override;
  int SectionStop(int Line) override;
  bool GutterBtnHit(int Line, int Button, std::string& Hint) override;
  void GetSegColors(int Line, int Seg, TUiTextSegPart Part, bool CurLine, bool Selected, TColor& Back,
                    TColor& Fore, TFontStyles& Style) override;
  void GetLineColors(int Line, bool ExtraRow, TColor& Back, TColor& Fore, TBrushStyle& Style) override;
  void GetGutterColors(int Line, TColor& Color, int& ImageIndex) override;
  void GetBracketColors(int Line, TVtRangePart& Part, TColor& Color, bool& Filled) override;
  void GetGutterBtnColors(int Line, int Button, int& ImageIndex, bool& Checked) override;
  int GetLineNum(int Line) override;

  // --- Notifications
  void CurChanged() override;
  void TopLineChanged() override;
  void HorzCountChanged() override;
  void TopHorzChanged() override;
  // The thumbnail's viewport follows the page.
  void PageChanged() override;
  void SelChanged() override;
  void BodyHeightChanged() override;
  void BodyWidthChanged() override;
  void VScrollUpdate() override;

  // --- Editing
  void ConfirmEditEx(TVtModalDoneProc Done) override;
  void DeleteW(const TVtInteger2Range& Range) override;
  void InsertW(TVtInteger2Pos& Pos, const std::u16string& Text) override;
  std::u16string FetchW(const TVtInteger2Range& Range) override;
  // The view's position of this side and editor (ViewTextPos.cpp).
  void* PosCreate() override;
  TVtEditStack& GetEditStack() override;

  void GutterBtnClick(int Line, int Button, TShiftState Shift) override;
  // A left release in a main editor while rows are marked for manual
  // realignment marks this side (state awMissing) or realigns (awReady).
  void ChildMouseUp(TUiTextChild* Child, TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void ToggleGapExpanded(int Line);
  bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos) override;
  void DoEnter() override;
  // The user's own moves (ViewTextPos.cpp), through the view's UserInput.
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void ChildMouseDown(TUiTextChild* Child, TMouseButton Button, TShiftState Shift, int X, int Y) override;

  // --- Commands
  void CmdConflict(bool Mark);
  void CmdIgnored(bool Ignored);
  // Copies rows of this side onto ToSide (the other input side).
  void CmdCopyTo(TTextTakeKind Kind, TFileSide ToSide);
  // Takes rows of FromSide into the merge output; with ThenSide an input
  // side, FromSide's lines and then ThenSide's.
  void CmdTake(TTextTakeKind Kind, TFileSide FromSide, TFileSide ThenSide);
  void CmdMoveToDiff(bool Next, bool Replaced);
  // Next or previous difference section (conflicts only); FromStart starts
  // before the first row and shows no message. Answers whether one was found.
  bool CmdMoveToDiffSection(bool Next, bool ConflictOnly, bool FromStart);
  void CmdMoveToEdit(bool Next);
  // A thumbnail click: the cursor to Line (clamped to the rows), the top
  // row 3 rows above it, in one update.
  void CmdMoveScrollToLine(int Line);
  void CmdMoveToExists(bool Next);
  void CmdMoveToTaken(bool Next, TFileSide FromSide);
  // Scrolls so that Line (through LastLine, or Line when it is negative) is
  // visible with context rows above and below.
  void CmdVScrollToLines(int Line, int LastLine);
  // Jumps (go to line, bookmarks, find hits) show their target row with
  // context: a row already on the page stays where it is, any other comes
  // to about a third down the page (of the side's main editor, when this is
  // a details editor). CmdJumpToPosC takes a display column, CmdJumpToPosW
  // a character position; CmdMoveToStrW selects Len characters from Pos
  // and, with word wrap off, scrolls sideways so that the match shows with
  // a margin of an eighth of the visible columns.
  void CmdJumpToPosC(TVtInteger2Pos Pos);
  void CmdJumpToPosW(TVtInteger2Pos Pos);
  void CmdMoveToStrW(TVtInteger2Pos Pos, int Len);
  // The current rows are all conflict rows (jobs done, rows present).
  bool IsConflict();
  // The row ranges of a take kind; Kind becomes the kind used.
  TVtIntegerRangeDynArray Ranges(TTextTakeKind& Kind);
  // The current rows as map-row ranges.
  TVtIntegerRangeDynArray MapRanges();
  void UpdateCurStatus();
  // The editors of this side show caret and selection while unfocused; the
  // partner editor (main or details) takes over the selection.
  void UnfocusedChanged();
  // Scrolls Row to the top (a details editor's one row).
  void ShowRow(int Row);
  // The image of a gutter button of Row (-1: none).
  int GetGutterBtnImageIndex(int Row, int Button);

protected:
  TTextEditor(TTextView* AView, TFileSide ASide, bool ADetails);

private:
  TFileColorConditions GetLineConditions(int Row, bool Cur, bool Sel);
  int LineVariant(bool Section) const;
  bool NavNotFound(const TVtResourceString& Msg, bool Next, bool Wrapped);
  template <typename F>
  void MoveToNext(const TVtResourceString& Msg, bool Next, F&& Find);
  template <typename F>
  void JumpTo(int Line, F&& Move);

  TTextView* FView;
  TFileSide FSide;
};

class TTextDetailsEditor : public TTextEditor {
public:
  TTextDetailsEditor(TTextView* AView, TFileSide ASide) : TTextEditor(AView, ASide, true) {}
};
