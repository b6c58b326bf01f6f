/*
 * Drives one pane of a text comparison or merge view, either a main editor or a details editor,
 * for a single side. It holds no text of its own: lines, colours, gutter images and ranges come
 * from the view's text session, and edits go back to it once ConfirmEditEx has allowed them. Input
 * sides share one row numbering while a merge's output has another, so work crossing between them
 * converts the row first. Cursor, scroll and size changes are pushed to sibling editors under the
 * view's Syncing counter, which stops their own notifications from echoing back.
 */
#include "ViewTextEditor.h"

#include "DvGeneralPrefs.h"
#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "UiImgList.h"
#include "UiPostCallback.h"
#include "DvSyntaxElements.h"
#include "UiPanels.h"
#include "UiStatusBar.h"
#include "VfsMain.h"
#include "VtGraphicsGui.h"
#include "VtScopeGuard.h"
#include "ViewText.h"
#include "ViewTextSession.h"

#include <algorithm>

namespace {

// Indexed by gutter image number, so the order must match the numbers GetGutterBtnImageIndex
// returns and GutterBtnClick switches on. Images 2 and 3 share a wording because they are the set
// and unset states of one conflict button.
constexpr TVtResourceString SGutterHints[12]{
    {"viewtexteditor.scopysectionleft", "Copy Section to Left"},
    {"viewtexteditor.scopysectionright", "Copy Section to Right"},
    {"viewtexteditor.sconflict", "Conflict"},
    {"viewtexteditor.sconflict", "Conflict"},
    {"viewtexteditor.scopylinesleft", "Copy Line(s) to Left"},
    {"viewtexteditor.scopylinesright", "Copy Line(s) to Right"},
    {"viewtexteditor.stakeleftlines", "Take Left Line(s)"},
    {"viewtexteditor.stakecenterlines", "Take Center Line(s)"},
    {"viewtexteditor.stakerightlines", "Take Right Line(s)"},
    {"viewtexteditor.stakeleftsection", "Take Left Section"},
    {"viewtexteditor.stakecentersection", "Take Center Section"},
    {"viewtexteditor.stakerightsection", "Take Right Section"},
};
// The details editors' wording of images 4 to 8.
constexpr TVtResourceString SGutterDetailsHints[5]{
    {"viewtexteditor.scopylineleft", "Copy Line to Left"},
    {"viewtexteditor.scopylineright", "Copy Line to Right"},
    {"viewtexteditor.stakeleftline", "Take Left Line"},
    {"viewtexteditor.stakecenterline", "Take Center Line"},
    {"viewtexteditor.stakerightline", "Take Right Line"},
};
constexpr TVtResourceString SSelectBrowseMode{"viewtexteditor.sselectbrowsemode", "Select Browse Mode"};
constexpr TVtResourceString SSelectBrowseModeLong{"viewtexteditor.sselectbrowsemodelong",
                                                  "Browsing uses picked mode."};

const TDvPrefs& DvPrefs() { return GetDvPrefs(); }

// The other input side of a two-way copy.
TFileSide OtherSide(TFileSide Side) { return Side == fsLeft ? fsRight : fsLeft; }

}  // namespace

// An image of -1 stands for no button and gives an empty string, which GutterBtnHit reads as a
// miss. For image 6 a main editor gets "Take Left Line(s)", while a details editor reads entry 6 -
// 4 = 2 and gets "Take Left Line".
std::string TextGutterHint(int Image, bool Details)
{
  if (Image < 0 || Image > 11) return {};
  if (Details && Image >= 4 && Image <= 8) return VtLoadResString(SGutterDetailsHints[Image - 4]);
  return VtLoadResString(SGutterHints[Image]);
}

// ---------------------------------------------------------------------------
// Construction

TTextEditor::TTextEditor(TTextView* AView, TFileSide ASide, bool ADetails)
    : TUiTextEditor(AView, ADetails, ASide, true), FView(AView), FSide(ASide)
{
  const bool merge = AView->IsMerge();
  // The fixed-pitch display font of the file colours.
  VtFontDefToFont(GetFileColors().GetFontDefs(TFileColors::ipEditorFont), BodyFont(), 0);
  if (ImageManager) SetGutterImages(ImageManager->GutterImages);
  SetShowLineNum(!ADetails);
  SetShowGapBars(!ADetails && DvPrefs().Bools(TDvPrefs::ipTextShowGapBars));
  if (!ADetails) {
    // The counts match the button numbers GetGutterBtnImageIndex answers for: conflict, take left
    // and take right on the output, a single copy or take button on an input, none in edit mode.
    SetGutterBtnCount(ASide == fsOutput ? 3 : (AView->IsEdit() ? 0 : 1));
    if (ImageManager) Nav()->SetImages(ImageManager->NavImages);
    Nav()->TopImageIndex = 12;
    Nav()->PickImageIndex = 11;
    Nav()->BottomImageIndex = 10;
    Nav()->PickHint = VtHint(VtLoadResString(SSelectBrowseMode), VtLoadResString(SSelectBrowseModeLong));
    // One navigator is shown per view: beside the output in a merge, beside the right pane in a
    // comparison.
    Nav()->SetVisible(ASide == fsOutput || (ASide == fsRight && !merge));
    TUiStatusPanels& panels = StatusPanels();
    // The first narrower and the third wider than designed, so that "Editing
    // disabled" fits beside the scroll bar of a merge's narrow input panes.
    const int widths[3] = {62, 100, 110};
    // Starts at the present count, so panels that already exist keep their width. With one panel
    // there, only those of width 100 and 110 are added. Afterwards there are at least three, which
    // the access to Items(2) below relies on.
    for (int i = panels.Count(); i < 3; ++i) panels.Add()->SetWidth(widths[i]);
    if (merge && ASide != fsOutput) panels.Items(2)->SetText(VtLoadResString(SFileNoEdit));
  } else {
    // The details pane: one horizontal scroll bar, on the bottom editor.
    const bool bottom = merge ? ASide == fsOutput : ASide == fsRight;
    // The panes without a bar still scroll sideways, because TopHorzChanged passes the position on
    // to the other details editors.
    SetScrollBars(bottom ? ssHorizontal : ssNone);
  }
  SetParent(AView->EditorParent(ASide, ADetails));
}

TTextEditor::~TTextEditor() = default;

TTextViewSession& TTextEditor::Session() const { return FView->TextSession(); }

// ---------------------------------------------------------------------------
// Data source

void TTextEditor::Lock() { Session().File().Lock(); }
// The lock belongs to the file session rather than to the editor, so all panes of a view share it.
void TTextEditor::Unlock() { Session().File().Unlock(); }

TVtLineW TTextEditor::GetLineW(int Line) { return Session().GetLineW(FSide, Line); }

// Rows a line takes up once wrapping is counted, levelled over the input sides so that they stay
// side by side. If a line wraps to 1 row on the left and 3 on the right, both main editors answer
// 3. The output and the details editors use their own count.
int TTextEditor::GetMaxRowCount(int Line)
{
  int rows = GetRowCount(Line);
  if (FSide == fsOutput || Details()) return rows;
  for (TFileSide side : FView->PresentSides()) {
    if (side == fsOutput || side == FSide) continue;
    TTextEditor* other = FView->GetEditor(side, 0);
    // A side that does not wrap, or that has no such line, has no say in the height.
    if (other && other->Wrap() && Line < other->LineCount()) rows = std::max(rows, other->GetRowCount(Line));
  }
  return rows;
}

std::vector<std::int32_t> TTextEditor::GetSegStrWIndexArray(int Line)
{
  return Session().Text().GetSegStrWIndexArray(FSide, Line);
}

std::vector<std::int32_t> TTextEditor::GetSegAlignCountArray(int Line)
{
  return Session().Text().GetSegAlignCountArray(FSide, Line);
}

// The sides' strings are joined in PresentSides order with nothing between them.
std::u16string TTextEditor::GetAlignStrW(int Line)
{
  std::u16string text;
  for (TFileSide side : FView->PresentSides()) text += Session().Text().GetStrW(side, Line);
  return text;
}

TVtTriBoolean TTextEditor::GetGapExpanded(int Line)
{
  // Filtered gaps are handled for the input sides only; the output reports an unknown state here,
  // a size of 0 below, and ignores the toggle.
  return FSide == fsOutput ? boolUnknown : Session().Text().GetFilteredGapExpanded(Line);
}

int TTextEditor::GetGapSize(int Line)
{
  return FSide == fsOutput ? 0 : Session().Text().GetFilteredGapSize(FSide, Line);
}

TVtCodePage TTextEditor::GetCodePage() { return Session().GetCodePage(FSide); }

int TTextEditor::SectionStart(int Line) { return Session().Text().SectionStart(FSide, Line); }
int TTextEditor::SectionStop(int Line) { return Session().Text().SectionStop(FSide, Line); }

int TTextEditor::GetLineNum(int Line)
{
  // A negative Line asks for the highest line number instead of the number of a particular line.
  if (Line < 0) return Session().Text().GetMaxNum();
  return Session().Text().GetNum(FSide, Line);
}

TVtEditStack& TTextEditor::GetEditStack() { return Session().File().EditStack(); }

void TTextEditor::ToggleGapExpanded(int Line)
{
  if (FSide != fsOutput) Session().Text().ToggleFilteredGapExpanded(Line);
}

// ---------------------------------------------------------------------------
// Colours

TFileColorConditions TTextEditor::GetLineConditions(int Row, bool Cur, bool Sel)
{
  // Collects the conditions under which a row's colours are looked up. It reads the session
  // without taking the lock itself, which is why GetLineColors wraps the call in Locked.
  TFileColorConditions c;
  if (!Details()) {
    if (Cur) c.Include(fcCur);
    if (Row % 2 == 1) c.Include(fcStripe);
  }
  if (Sel) {
    c.Include(fcSel);
    // The find highlight replaces the active-window look of a selection, and only in the view's
    // current editor.
    if (FView->GetFindHighlight() && FView->GetCurEditor() == this)
      c.Include(fcFind);
    else if (QWidget* w = Handle(); w && w->window() && w->window()->isActiveWindow())
      c.Include(fcActive);
  }
  // Output rows are passed on as they are, while input rows are first turned into rows of the
  // comparison map.
  if (FSide == fsOutput)
    FView->UpdateOutConditions(Row, c);
  else
    FView->UpdateMapConditions(FSide, Session().Text().ToMapIndex(FSide, Row), c);
  return c;
}

// Works out the background of a whole row, including rows that hold no line on this side. Such
// rows are hatched, so that a gap can be told from an empty line.
void TTextEditor::GetLineColors(int Line, bool ExtraRow, TColor& Back, TColor& Fore, TBrushStyle& Style)
{
  const TFileColors& colors = GetFileColors();
  const bool cur = Line == CurPos().Line;
  const TFileColorConditions c = Locked([&] { return GetLineConditions(Line, cur, false); });
  Back = colors.GetBGColor(c, -1);
  Fore = colors.GetFGColor(c, -1);
  Style = bsSolid;
  // The range test must come first: it keeps the session from being asked about a row past the
  // end.
  const bool missing = Line >= LineCount() || !Locked([&] { return Session().HasLine(FSide, Line); });
  if (ExtraRow || missing) {
    const bool pastEnd = Line >= LineCount() || Locked([&] { return Session().Text().GetDezedaEOF(FSide, Line); });
    // A gap inside the text, or an extra row anywhere, gets the diagonal hatch. A plain row past
    // the end is cross-hatched only with the preference on and outside edit mode; otherwise it
    // stays solid.
    if (!pastEnd || ExtraRow) {
      Style = bsBDiagonal;
      Fore = colors.GetDiagonalColor(c, false, -1);
    } else if (DvPrefs().Bools(TDvPrefs::ipTextCrosshatchDezedaEOF) && !FView->IsEdit()) {
      Style = bsDiagCross;
      Fore = colors.GetDiagonalColor(c, true, -1);
    }
  } else if (Details()) {
    Back = clWindow;
  }
}

// Colours one segment by adding the kind of difference to the row's conditions and then looking up
// the syntax element. An element of -1 means none applies and the colours rest on the conditions
// alone.
void TTextEditor::GetSegColors(int Line, int Seg, TUiTextSegPart Part, bool CurLine, bool Selected, TColor& Back,
                               TColor& Fore, TFontStyles& Style)
{
  const TFileColors& colors = GetFileColors();
  TFileColorConditions c = GetLineConditions(Line, CurLine, Selected);
  if (Part == spWS) c.Include(fcWhitespace);
  int element = -1;
  // A missing part has no segment behind it, so it leaves before Seg is used for any lookup.
  if (Part == spMissing) {
    Back = colors.GetBGColor(c, -1);
    Fore = colors.GetDiagonalColor(c, false, -1);
    Style = colors.GetFontStyle(c, 101, -1);
    return;
  }
  bool syntax = true;
  if (FSide != fsOutput && !FView->IsEdit()) {
    const int mapRow = Session().Text().ToMapIndex(FSide, Line);
    TTextMap& map = Session().Text().GetMap();
    // Only rows in a difference section are asked for their segment differences; a row without a
    // map row keeps the plain conditions.
    if (mapRow >= 0 && TextSectIsDiff(map.GetSectionKind2(mapRow))) {
      switch (map.GetSegDiff2(FSide, mapRow, Seg)) {
      case diffInsig: c.Include(fcInsigDiff); break;
      case diffReplaced: c.Include(fcReplacedDiff); break;
      case diffSig: c.Include(fcSigDiff); break;
      default: break;
      }
      // On a modified row syntax colours give way to the difference colours, unless the preference
      // wants both.
      if (map.GetMod2(mapRow) != modNo && !DvPrefs().Bools(TDvPrefs::ipTextSyntaxDiffs)) syntax = false;
    }
  }
  // Seg can lie at or beyond the segment count, so it is checked before the element is read;
  // element then stays -1.
  if (syntax && FView->GetShowSyntax() && Seg < Session().Text().GetSegCount(FSide, Line))
    element = Session().Text().GetSegElements(FSide, Line, Seg);
  Back = colors.GetBGColor(c, element);
  Fore = colors.GetFGColor(c, element);
  Style = colors.GetFontStyle(c, 101, element);
}

void TTextEditor::GetGutterColors(int Line, TColor& Color, int& ImageIndex)
{
  const TFileColors& colors = GetFileColors();
  Color = clDefault;
  ImageIndex = -1;
  // Marking for alignment takes precedence over the saved colour, and saved over edited. The
  // output has no map row here and can show only the latter two.
  const int markRow = FSide == fsOutput ? -1 : Session().Text().ToMapIndex(FSide, Line);
  if (markRow >= 0 && FView->AlignWithMarked(FSide, markRow))
    Color = colors.GetViewColors(fiAligned);
  else if (Session().Text().GetSaved(FSide, Line))
    Color = colors.GetViewColors(fiSaved);
  else if (Session().Text().GetEdited(FSide, Line))
    Color = colors.GetViewColors(fiEdited);
  if (FSide == fsOutput) return;
  const int mapRow = Session().Text().ToMapIndex(FSide, Line);
  // The lowest digit wins, so a row carrying bookmarks 2 and 5 shows image 2. Testing mapRow keeps
  // an unmapped row from equalling a negative bookmark value.
  for (int digit = 0; digit <= 9; ++digit)
    if (mapRow >= 0 && Session().Text().GetMap().GetBookmarks(digit) == mapRow) {
      ImageIndex = digit;
      break;
    }
}

// Chooses the bracket drawn beside a row. Whole selected lines come before the section bracket,
// and in that case Color keeps the value the caller passed in.
void TTextEditor::GetBracketColors(int Line, TVtRangePart& Part, TColor& Color, bool& Filled)
{
  Part = rpNone;
  Filled = false;
  if (FView->IsEdit()) return;
  if (Sel().GetHasLines()) {
    Part = Sel().GetPart(Line);
    return;
  }
  const TTextSectionKind kind = Locked([&] { return Session().Text().GetSectionKind(FSide, Line); });
  // Of the section kinds only ignored and conflict ones get a bracket, and only the conflict one
  // is filled.
  if (kind != sectIgnored && kind != sectConflict) return;
  Part = Locked([&] { return Session().Text().GetSectionPart(FSide, Line); });
  Color = GetFileColors().GetViewColors(kind == sectConflict ? fiSigConflict : fiIgnored);
  Filled = kind == sectConflict;
}

// ---------------------------------------------------------------------------
// Gutter buttons

int TTextEditor::LineVariant(bool Section) const
{
  // In a merge each input pane offers to be taken into the output: images 6 to 8 for lines, 9 to
  // 11 for sections, by side. The output has no such variant.
  if (FView->IsMerge()) {
    switch (FSide) {
    case fsLeft: return Section ? 9 : 6;
    case fsCenter: return Section ? 10 : 7;
    case fsRight: return Section ? 11 : 8;
    default: return -1;
    }
  }
  const TFileSide other = OtherSide(FSide);
  // In a comparison the button copies to the other side, so it shows only if that side may be
  // edited. On the left it is 5 for lines and 1 for a section, both pointing right; on the right 4
  // and 0, pointing left.
  if (!Session().File().GetEditAllowed(other)) return -1;
  if (FSide == fsLeft) return Section ? 1 : 5;
  return Section ? 0 : 4;
}

// Decides which button, if any, a row has. Painting, hints and clicks all go through here, so a
// click can only do what the button shows. A result of -1 means no button.
int TTextEditor::GetGutterBtnImageIndex(int Row, int Button)
{
  // The section data behind the buttons is used only after the comparison job has succeeded, and a
  // pending manual alignment hides the buttons because clicks then serve the alignment.
  if (FView->IsEdit() || Session().File().JobStatus() != jcsSuccess || !FView->AlignWithSides.Empty()) return -1;
  if (Row < 0 || Row >= LineCount()) return -1;
  if (Details()) return Button == 0 ? LineVariant(false) : -1;
  if (Sel().GetHasLines()) {
    // A selection of lines has a single set of buttons, on its lowest row, and hides the section
    // buttons elsewhere.
    if (Row != Sel().GetLow()) return -1;
    if (FSide != fsOutput) return Button == 0 ? LineVariant(false) : -1;
    switch (Button) {
    // Image 2 needs every selected row to be in conflict; a mixed selection shows 3, so a click
    // marks all of it.
    case 0: return IsConflict() ? 2 : 3;
    case 1: return 6;
    case 2: return 8;
    default: return -1;
    }
  }
  const TTextSectionKind kind = Locked([&] { return Session().Text().GetSectionKind(FSide, Row); });
  const TVtRangePart part = Locked([&] { return Session().Text().GetSectionPart(FSide, Row); });
  // A section's buttons sit on its first row only. For a difference over rows 10 to 14 that is row
  // 10; a section of one row counts as rpSingle.
  if (!TextSectIsDiff(kind) || (part != rpBegin && part != rpSingle)) return -1;
  if (FSide != fsOutput) return Button == 0 ? LineVariant(true) : -1;
  switch (Button) {
  case 0: return kind == sectConflict ? 2 : 3;
  case 1: return 9;
  case 2: return 11;
  default: return -1;
  }
}

void TTextEditor::GetGutterBtnColors(int Line, int Button, int& ImageIndex, bool& Checked)
{
  ImageIndex = GetGutterBtnImageIndex(Line, Button);
  // Image 2 is the marked state of the conflict button, and clicking it clears the mark.
  Checked = ImageIndex == 2;
}

bool TTextEditor::GutterBtnHit(int Line, int Button, std::string& Hint)
{
  const int image = GetGutterBtnImageIndex(Line, Button);
  Hint = TextGutterHint(image, Details());
  return !Hint.empty();
}

void TTextEditor::GutterBtnClick(int Line, int Button, TShiftState /*Shift*/)
{
  // The image is worked out again at the click, so the action follows the state of the row now.
  const int image = GetGutterBtnImageIndex(Line, Button);
  if (image < 0) return;
  // Sections and details lines are resolved from the cursor row, so the cursor has to be on the
  // clicked row before the command runs. With lines selected in a main editor the cursor stays
  // put, as the selection is the range to work on.
  if (Details() || !Sel().GetHasLines()) CmdMoveToPosW({Line, 1}, {});
  switch (image) {
  case 0: CmdCopyTo(tkSection, fsLeft); break;
  case 1: CmdCopyTo(tkSection, fsRight); break;
  case 2: CmdConflict(false); break;
  case 3: CmdConflict(true); break;
  case 4:
  case 5:
    CmdCopyTo(tkSel, image == 4 ? fsLeft : fsRight);
    if (!Details()) CmdMoveToPosW({Line, 1}, {});
    break;
  // Passing fsOutput as the last argument tells CmdTake that there is no second side to take.
  case 6: CmdTake(tkSel, fsLeft, fsOutput); break;
  case 7: CmdTake(tkSel, fsCenter, fsOutput); break;
  case 8: CmdTake(tkSel, fsRight, fsOutput); break;
  case 9: CmdTake(tkSection, fsLeft, fsOutput); break;
  case 10: CmdTake(tkSection, fsCenter, fsOutput); break;
  case 11: CmdTake(tkSection, fsRight, fsOutput); break;
  default: break;
  }
}

void TTextEditor::ChildMouseUp(TUiTextChild* Child, TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiTextEditor::ChildMouseUp(Child, Button, Shift, X, Y);
  // While an alignment is being picked, a left click in a main editor completes it. The base class
  // runs first, so the cursor is already where the click put it when the view reads it.
  if (Button != mbLeft || Details() || FView->AlignWithSides.Empty()) return;
  switch (FView->AlignWithState()) {
  case awMissing: FView->AlignWithClick(nullptr); break;
  case awReady: FView->AlignWithMarkedClick(nullptr); break;
  default: break;
  }
}

// ---------------------------------------------------------------------------
// Ranges

TVtIntegerRangeDynArray TTextEditor::Ranges(TTextTakeKind& Kind)
{
  // Kind is resolved in place, so a caller can read back what was really used. A details editor
  // works on its one line whatever was asked for.
  if (Details()) Kind = tkLine;
  // tkDetect honours only a selection of whole lines, whereas tkDetectAny takes any selection.
  // Without one both fall back to the section at the cursor.
  if (Kind == tkDetect) Kind = Sel().GetHasLines() ? tkSel : tkSection;
  if (Kind == tkDetectAny) Kind = Sel().GetExists() ? tkSel : tkSection;
  const int row = CurPos().Line;
  switch (Kind) {
  case tkSel: return Sel().GetRanges();
  case tkLine: return {TVtIntegerRange{row, row}};
  // Covers the whole section around the cursor: with the cursor on row 12 of a section over rows
  // 10 to 14, the range is 10 to 14.
  case tkSection: return {TVtIntegerRange{LockSectionStart(row), LockSectionStop(row)}};
  default: return {};
  }
}

// Turns the current ranges into rows of the comparison map, joining neighbours. Editor rows that
// map to 4, 5 and 8 give the ranges 4-5 and 8-8. Unmapped rows are dropped, and so is a map row
// not above the last one recorded, which keeps the result ascending and free of duplicates.
TVtIntegerRangeDynArray TTextEditor::MapRanges()
{
  TVtIntegerRangeDynArray result;
  Locked([&] {
    for (const TVtIntegerRange& r : Sel().GetCurRanges())
      for (int row = r.Low; row <= r.High; ++row) {
        const int mapRow = Session().Text().ToMapIndex(FSide, row);
        if (mapRow < 0) continue;
        if (!result.empty() && result.back().High + 1 == mapRow)
          result.back().High = mapRow;
        else if (result.empty() || result.back().High < mapRow)
          result.push_back({mapRow, mapRow});
      }
    return 0;
  });
  return result;
}

bool TTextEditor::IsConflict()
{
  if (Session().File().JobStatus() != jcsSuccess || !FView->AlignWithSides.Empty()) return false;
  const TVtIntegerRangeDynArray ranges = Sel().GetCurRanges();
  // Without this test an empty selection would pass the loop below and count as a conflict.
  if (ranges.empty()) return false;
  return Locked([&] {
    for (const TVtIntegerRange& r : ranges)
      for (int row = r.Low; row <= r.High; ++row)
        if (Session().Text().GetSectionKind(FSide, row) != sectConflict) return false;
    return true;
  });
}

// ---------------------------------------------------------------------------
// Editing

void TTextEditor::ConfirmEditEx(TVtModalDoneProc Done)
{
  // Done receives the verdict, either before this returns or later, once the question has been
  // answered. If the view is gone by then, Done is not called at all.
  TFileSession& session = Session().File();
  if (!FView->AlignWithSides.Empty() || !session.GetEditAllowed(FSide)) {
    Done(false);
    return;
  }
  // A read-only input file under version control is checked out first
  // (asked); the edit goes on only once it is.
  IVfsEntry* entry = FSide == fsOutput ? nullptr : session.GetEntry(FSide);
  if (entry && entry->IsReadOnly() && entry->VcsStatus().Contains(vcsControlled) &&
      !entry->VcsStatus().Contains(vcsCheckedOut)) {
    const std::string message = ::Format(VtLoadResString(STextVcsCheckOut), {session.GetSpecs(FSide)});
    TTextView* view = FView;
    const TFileSide side = FSide;
    DvMessageDlgAsync(view, message, mtConfirmation, TMsgDlgButtons{mbYes, mbNo},
                      TVtModalDoneProc([view, side, alive = view->AliveRef(), Done](bool Yes) {
                        // The view may have been closed while the question was open, so this test
                        // must precede any use of view. For the same reason the callback captures
                        // the view and the side rather than this editor.
                        if (!*alive) return;
                        if (!Yes) {
                          Done(false);
                          return;
                        }
                        TFileSession* session = view->GetSession();
                        IVfsEntry* entry = session->GetEntry(side);
                        bool out = false;
                        if (entry) {
                          view->Disable();
                          // The view is enabled again on every way out of the block, an exception
                          // included.
                          auto enable = VtOnScopeExit([view] { view->Enable(); });
                          if (Vcs()->CheckOut(view, entry, false)) session->ConLoaded(side);
                          // The entry is fetched anew after the checkout, since the earlier
                          // pointer may no longer be the session's. Its status, not the result of
                          // CheckOut, decides whether the edit goes on.
                          entry = session->GetEntry(side);
                          out = entry && entry->VcsStatus().Contains(vcsCheckedOut);
                        }
                        Done(out);
                      }));
    return;
  }
  Done(true);
}

void TTextEditor::DeleteW(const TVtInteger2Range& Range) { Session().Text().DeleteW(FSide, Range); }

void TTextEditor::InsertW(TVtInteger2Pos& Pos, const std::u16string& Text)
{
  Session().Text().InsertW(FSide, Pos, Text);
}

std::u16string TTextEditor::FetchW(const TVtInteger2Range& Range) { return Session().Text().FetchW(FSide, Range); }

void TTextEditor::CmdConflict(bool Mark)
{
  // Any selection will do here, even part of a line; without one the whole section at the cursor
  // is marked.
  TTextTakeKind kind = tkDetectAny;
  const TVtIntegerRangeDynArray ranges = Ranges(kind);
  Session().Text().ModifyIsConflict(FSide, ranges, Mark);
}

void TTextEditor::CmdIgnored(bool Ignored)
{
  TTextTakeKind kind = tkDetectAny;
  const TVtIntegerRangeDynArray ranges = Ranges(kind);
  Session().Text().ModifyIsIgnored(FSide, ranges, Ignored);
}

void TTextEditor::CmdCopyTo(TTextTakeKind Kind, TFileSide ToSide)
{
  TTextEditor* dest = FView->GetEditor(ToSide, 0);
  // Copying runs between two input sides only; the output is filled through CmdTake.
  if (!dest || ToSide == FSide || ToSide == fsOutput || FSide == fsOutput) return;
  std::shared_ptr<bool> alive = FView->AliveRef();
  dest->ConfirmEdit([this, Kind, ToSide, alive] {
    // The callback may run only after a question has been answered, so the view is checked first
    // and the ranges are worked out here, from the selection as it is by then.
    if (!*alive) return;
    TTextTakeKind kind = Kind;
    const TVtIntegerRangeDynArray ranges = Ranges(kind);
    const TFileSide from = OtherSide(ToSide);
    Edited(TextGrpCopy, [&] {
      // Works from the last row upwards, so that a copy which changes the number of rows cannot
      // shift those still to be done. The ranges 3-5 and 9-9 are handled as 9, 5, 4, 3.
      for (auto r = ranges.rbegin(); r != ranges.rend(); ++r)
        for (int row = r->High; row >= r->Low; --row) Session().Text().CopyToSide(from, ToSide, row);
      return TextGrpCopy;
    });
    Session().File().WaitForBad();
    // The resolved kind is tested, not the requested one: a tkDetect that found selected lines
    // counts as a selection, and the cursor then does not move on.
    if (!DvPrefs().Bools(TDvPrefs::ipNextDiffAfterCopy) || Details() || kind == tkSel ||
        Session().Text().GetInCount() == 0)
      return;
    const TTextSectionKind now = Locked([&] { return Session().Text().GetSectionKind(FSide, CurPos().Line); });
    // Relies on the enumeration keeping the difference kinds together from sectLeft to
    // sectConflict. If the row still differs after the copy, the cursor stays on it.
    if (now >= sectLeft && now <= sectConflict) return;
    FView->DiffSectionNextExecute(nullptr);
  });
}

void TTextEditor::CmdTake(TTextTakeKind Kind, TFileSide FromSide, TFileSide ThenSide)
{
  TTextEditor* out = FView->GetEditor(fsOutput, 0);
  if (!out) return;
  std::shared_ptr<bool> alive = FView->AliveRef();
  // The output editor is the one changed, so it does the confirming and wraps the edit, while the
  // ranges come from this editor, which may be an input pane.
  out->ConfirmEdit([this, out, Kind, FromSide, ThenSide, alive] {
    if (!*alive) return;
    TTextTakeKind kind = Kind;
    const TVtIntegerRangeDynArray ranges = Ranges(kind);
    const bool input = FSide != fsOutput;
    out->Edited(TextGrpTake, [&] {
      // With a single side each row is taken by itself, the last first, so rows still to be done
      // keep their numbers.
      if (ThenSide == fsOutput) {
        for (auto r = ranges.rbegin(); r != ranges.rend(); ++r)
          for (int row = r->High; row >= r->Low; --row)
            Session().Take(input ? Session().Text().InToOutIndex(row) : row, FromSide);
      } else {
        // Runs of consecutive output rows, each taken whole, the last first.
        TVtIntegerRangeDynArray outRanges;
        for (const TVtIntegerRange& r : ranges)
          for (int row = r.Low; row <= r.High; ++row) {
            const int o = input ? Session().Text().InToOutIndex(row) : row;
            // Input rows may share an output row, so an equal number joins the run as well as the
            // next one does. Output rows 7, 7, 8 and 12 become the runs 7-8 and 12-12.
            if (!outRanges.empty() && (outRanges.back().High == o || outRanges.back().High + 1 == o))
              outRanges.back().High = o;
            else
              outRanges.push_back({o, o});
          }
        for (auto r = outRanges.rbegin(); r != outRanges.rend(); ++r)
          Session().TakeBoth(r->Low, r->High, FromSide, ThenSide);
      }
      return TextGrpTake;
    });
  });
}

// ---------------------------------------------------------------------------
// Navigation

void TTextEditor::CmdVScrollToLines(int Line, int LastLine)
{
  // The context shrinks on a short page and never goes below 0.
  const int context =
      std::max(0, std::min(LinesInPagePrev(Line) - 1, DvPrefs().Ints(TDvPrefs::ipTextContextLines)));
  const int last = LastLine < 0 ? Line : LastLine;
  if (Line >= TopLine() + context && last < TopLine() + LinesInPage() - context) return;
  CmdVScrollTo(std::max(0, Line - context), false);
}

// Runs Move and makes sure the main editor of this side shows Line, also when the jump starts in a
// details editor. If there is no main editor, only the move is made.
template <typename F>
void TTextEditor::JumpTo(int Line, F&& Move)
{
  TTextEditor* main = Details() ? FView->GetEditor(FSide, 0) : this;
  if (!main) {
    Updated(Move);
    return;
  }
  // Must be measured before the move, which may scroll by itself and hide that the line was off
  // the page.
  const bool shown = Line >= main->TopLine() && Line < main->TopLine() + main->LinesInPage();
  // The main editor follows a details editor's cursor inside its own update,
  // so its scroll to the cursor comes after this one and finds the row shown.
  main->BeginUpdate();
  auto end = VtOnScopeExit([main] { main->EndUpdate(); });
  if (main != this) BeginUpdate();
  {
    // Scoped to the inner block so that a details editor's update is finished before the main
    // editor scrolls below.
    auto endThis = VtOnScopeExit([this, main] {
      if (main != this) EndUpdate();
    });
    Move();
  }
  if (!shown) main->CmdVScrollTo(std::max(0, Line - main->LinesInPage() / 3), false);
}

void TTextEditor::CmdJumpToPosC(TVtInteger2Pos Pos)
{
  if (LineCount() <= 0) return;
  JumpTo(Pos.Line, [&] { CmdMoveToPosC(Pos); });
}

void TTextEditor::CmdJumpToPosW(TVtInteger2Pos Pos)
{
  if (LineCount() <= 0) return;
  JumpTo(Pos.Line, [&] { CmdMoveToPosW(Pos, {}); });
}

void TTextEditor::CmdMoveToStrW(TVtInteger2Pos Pos, int Len)
{
  if (LineCount() <= 0) return;
  JumpTo(Pos.Line, [&] {
    CmdMoveToPosW(Pos, {});
    // The first move sets the anchor and this one extends from it, so exactly Len characters from
    // Pos are selected.
    CmdMoveToPosW({Pos.Line, Pos.Col + Len}, {mfSelect});
    // The margin is about an eighth of the page width, so a page of 80 gives 84 / 8 = 10. Wrapped
    // text needs no sideways scroll.
    if (!Wrap()) CmdHScrollToStrW(Pos, Len, (HorzInPage() + 4) / 8);
  });
}

// Moves to the next or previous difference section and tries to bring all of it into view. The
// search takes row as its start and leaves the found row in it; -1 starts without a current row.
bool TTextEditor::CmdMoveToDiffSection(bool Next, bool ConflictOnly, bool FromStart)
{
  const bool wrap = DvPrefs().Bools(TDvPrefs::ipNextDiffWrap);
  int row = FromStart ? -1 : CurPos().Line;
  bool found = Locked([&] { return Session().Text().NextDiffSection(Next, FSide, row, ConflictOnly); });
  if (!found) {
    if (FromStart) return false;
    // The message is given even when wrapping is on, so the user learns that the search passed the
    // end before the cursor jumps.
    FView->ShowDiffNoneMessage(Next, true, ConflictOnly);
    if (!wrap) return false;
    row = -1;
    found = Locked([&] { return Session().Text().NextDiffSection(Next, FSide, row, ConflictOnly); });
    if (!found) return false;
  }
  int col = 1;
  int last = row;
  Locked([&] {
    TVtInteger2Pos pos{row, 1};
    // Looks for the first difference in the found row, to scroll the details editor to it. A hit
    // on a later row is ignored and the column stays 1.
    if (Session().Text().NextDiffW(true, FSide, pos, false) && pos.Line == row) col = pos.Col;
    last = Session().Text().SectionStop(FSide, row);
    return 0;
  });
  Updated([&] {
    CmdMoveToPosW({row, 1}, {});
    CmdVScrollToLines(row, last);
  });
  if (TTextEditor* details = FView->GetEditor(FSide, 1)) details->CmdHScrollToPosW({row, col}, -3);
  return true;
}

void TTextEditor::CmdMoveToDiff(bool Next, bool Replaced)
{
  if (LineCount() == 0) {
    FView->ShowDiffNoneMessage(Next, false, false);
    return;
  }
  TVtInteger2Pos pos = CurPos();
  // Starting from the edge of the selection in the search direction keeps the search from finding
  // a selected difference again.
  if (Sel().GetExists()) pos = Next ? Sel().GetNextW() : Sel().GetLowW();
  bool found = Locked([&] { return Session().Text().NextDiffW(Next, FSide, pos, Replaced); });
  if (!found) {
    FView->ShowDiffNoneMessage(Next, true, false);
    if (!DvPrefs().Bools(TDvPrefs::ipNextDiffWrap)) return;
    // Wrapping restarts at the far edge: the very first position going forward, one beyond any
    // real text going back.
    pos = Next ? TVtInteger2Pos{0, 0} : TVtInteger2Pos{MaxStrWIndex, MaxStrWIndex};
    found = Locked([&] { return Session().Text().NextDiffW(Next, FSide, pos, Replaced); });
    if (!found) return;
  }
  Updated([&] {
    CmdMoveToPosW(pos, {});
    CmdVScrollToLines(pos.Line, -1);
  });
  if (TTextEditor* details = FView->GetEditor(FSide, 1)) details->CmdHScrollToPosW(pos, -3);
}

// Shared search for edits, exact lines and taken lines. Find gets the row by reference, must move
// it to the hit and returns whether there was one. If wrapping is allowed, a failed search is
// repeated once from -1.
template <typename F>
void TTextEditor::MoveToNext(const TVtResourceString& Msg, bool Next, F&& Find)
{
  if (LineCount() == 0) {
    FView->ShowOtherNoneMessage(VtLoadResString(Msg), Next, false);
    return;
  }
  int row = CurPos().Line;
  bool found = Locked([&] { return Find(row); });
  if (!found) {
    FView->ShowOtherNoneMessage(VtLoadResString(Msg), Next, true);
    if (!DvPrefs().Bools(TDvPrefs::ipNextDiffWrap)) return;
    row = -1;
    found = Locked([&] { return Find(row); });
    if (!found) return;
  }
  CmdMoveToLine(row);
}

void TTextEditor::CmdMoveToEdit(bool Next)
{
  MoveToNext(SFileInfoEditNone, Next, [&](int& Row) { return Session().Text().NextEdit(Next, FSide, Row); });
}

void TTextEditor::CmdMoveToExists(bool Next)
{
  MoveToNext(SExistsNotFound, Next, [&](int& Row) { return Session().Text().NextExists(Next, FSide, Row); });
}

void TTextEditor::CmdMoveToTaken(bool Next, TFileSide FromSide)
{
  // FromSide replaces this editor's side in the search, as the lines sought are those taken from
  // that side.
  MoveToNext(STakenNotFound, Next, [&](int& Row) { return Session().Text().NextTaken(Next, FromSide, Row); });
}

// ---------------------------------------------------------------------------
// Keeping the editors in step

void TTextEditor::CurChanged()
{
  // SetCurPosC on a sibling can lead back here; the counter makes those nested calls return at
  // once.
  if (FView->Syncing) return;
  ++FView->Syncing;
  const TVtInteger2Pos pos{CurPos().Line, GetCurColIndex()};
  const bool merge = FView->IsMerge();
  try {
    for (TFileSide side : FView->PresentSides())
      for (int index = 0; index < 2; ++index) {
        TTextEditor* other = FView->GetEditor(side, index);
        if (!other || other == this) continue;
        TVtInteger2Pos p = pos;
        // Rows are converted only when exactly one of the two editors is on the output side. Input
        // panes, and the two editors of one side, use the row as it is.
        if (merge && (side == fsOutput) != (FSide == fsOutput))
          p.Line = Locked([&] {
            TTextSession& text = Session().Text();
            return FSide == fsOutput ? text.OutToInIndex(pos.Line) : text.InToOutIndex(pos.Line);
          });
        // A row without a counterpart, or beyond the other editor's lines, leaves that editor's
        // cursor where it was.
        if (p.Line < 0 || p.Line >= other->LineCount()) continue;
        other->SetCurPosC(p);
        other->UpdateCaret();
        other->InvalidateAll();
        // A details editor shows the cursor row alone.
        if (other->Details())
          other->ShowRow(p.Line);
        else if (side == FSide)
          other->VScrollToCur();
      }
  } catch (...) {
    // If the counter stayed raised after an exception, every later synchronisation in this view
    // would be skipped.
    --FView->Syncing;
    throw;
  }
  --FView->Syncing;
  FView->ThumbnailCurChanged(this);
}

void TTextEditor::PageChanged()
{
  if (!Details()) FView->ThumbnailPageChanged(this);
}

void TTextEditor::CmdMoveScrollToLine(int Line)
{
  if (LineCount() <= 0) return;
  Line = std::clamp(Line, 0, LineCount() - 1);
  BeginUpdate();
  auto end = VtOnScopeExit([this] { EndUpdate(); });
  CmdMoveToPosW({Line, 0}, {});
  CmdVScrollTo(std::max(0, Line - 3), false);
}

void TTextEditor::TopLineChanged()
{
  if (FView->Syncing || Details()) return;
  ++FView->Syncing;
  for (TFileSide side : FView->PresentSides()) {
    TTextEditor* other = FView->GetEditor(side, 0);
    if (!other || other == this) continue;
    if (FView->IsMerge() && (side == fsOutput) != (FSide == fsOutput)) {
      // The other half keeps its cursor at this editor's cursor distance.
      // With the cursor on this page, no farther than the other page allows.
      int distance = CurPos().Line - TopLine();
      // If the cursor is 20 lines below the top here and the other page holds 15, the distance
      // becomes 14 and the other cursor lands on its last visible line. A cursor off this page
      // keeps its full distance.
      if (distance >= 0 && distance < LinesInPage()) distance = std::min(distance, other->LinesInPage() - 1);
      other->SetTopLineIndex(std::max(0, other->CurPos().Line - distance), false);
    } else {
      // Editors in the same row numbering simply share the top line.
      other->SetTopLineIndex(TopLine(), false);
    }
  }
  --FView->Syncing;
}

void TTextEditor::TopHorzChanged()
{
  // A merge's main output pane scrolls sideways on its own, while its details editor moves with
  // the others.
  if (FView->Syncing || (FSide == fsOutput && !Details())) return;
  ++FView->Syncing;
  for (TFileSide side : FView->PresentSides()) {
    TTextEditor* other = FView->GetEditor(side, Details() ? 1 : 0);
    if (!other || other == this || (side == fsOutput && !Details())) continue;
    other->SetTopHorzIndex(TopHorz(), false);
  }
  --FView->Syncing;
}

void TTextEditor::HorzCountChanged()
{
  if (FView->Syncing || FView->IsEdit()) return;
  ++FView->Syncing;
  // Two passes are needed, as the largest count must be known before it is handed out. With widths
  // of 80 and 120 both editors get 120 and so can scroll equally far.
  int most = 0;
  for (TFileSide side : FView->PresentSides())
    if (TTextEditor* e = FView->GetEditor(side, Details() ? 1 : 0)) most = std::max(most, e->HorzCount());
  for (TFileSide side : FView->PresentSides())
    if (TTextEditor* e = FView->GetEditor(side, Details() ? 1 : 0)) e->SetMaxHorzCount(most);
  --FView->Syncing;
}

void TTextEditor::BodyHeightChanged()
{
  if (FView->Syncing || FSide == fsOutput || Details() || FView->IsEdit()) return;
  ++FView->Syncing;
  // The value -1 means that no body has been measured yet. The input panes all receive the
  // smallest height, so that they agree on one page size.
  int least = -1;
  for (TFileSide side : FView->PresentSides())
    if (TTextEditor* e = FView->GetEditor(side, 0); e && side != fsOutput && e->Body()) {
      const int h = e->Body()->Height();
      least = least < 0 ? h : std::min(least, h);
    }
  for (TFileSide side : FView->PresentSides())
    if (TTextEditor* e = FView->GetEditor(side, 0); e && side != fsOutput) e->SetBodyMinHeight(least);
  --FView->Syncing;
}

void TTextEditor::BodyWidthChanged()
{
  if (FView->Syncing || FSide == fsOutput || Details() || FView->IsEdit()) return;
  ++FView->Syncing;
  int least = -1;
  for (TFileSide side : FView->PresentSides())
    if (TTextEditor* e = FView->GetEditor(side, 0); e && side != fsOutput && e->Body()) {
      const int w = e->Body()->Width();
      least = least < 0 ? w : std::min(least, w);
    }
  for (TFileSide side : FView->PresentSides())
    if (TTextEditor* e = FView->GetEditor(side, 0); e && side != fsOutput) {
      e->SetBodyMinWidth(least);
      // The shared width may have changed for the other panes too, so those that wrap must have
      // their wrapping worked out again.
      if (e != this && e->Wrap()) e->InvalidateWrap();
    }
  --FView->Syncing;
}

void TTextEditor::ShowRow(int Row)
{
  // The control keeps a details editor's last top row from before its rows
  // came (it drops it only for main editors when the count changes).
  FMaxTopLine = -1;
  SetTopLineIndex(Row, false);
}

void TTextEditor::VScrollUpdate()
{
  for (TFileSide side : FView->PresentSides())
    if (TTextEditor* e = FView->GetEditor(side, 0)) e->Update();
}

// ---------------------------------------------------------------------------
// Status texts

void TTextEditor::UpdateCurStatus()
{
  // Only the main editors carry status panels.
  if (Details()) return;
  TUiStatusPanels& panels = StatusPanels();
  if (panels.Count() < 2) return;
  const int row = CurPos().Line;
  std::string pos;
  std::string element;
  // With the cursor outside the text both strings stay empty, and setting them below clears what
  // the panels showed before.
  if (row >= 0 && row < LineCount()) {
    Locked([&] {
      // The end-of-file row (number 0) holds no line either.
      if (const int num = Session().Text().GetNum(FSide, row); num >= 1)
        pos = ::Format(VtLoadResString(SCurStatus), {num, GetCurColIndex() + 1});
      int seg = 0;
      TTextSession& text = Session().Text();
      // The position may fall on no segment, which leaves the element text empty; a segment at or
      // past the count is shown as default text.
      if (text.SegFind(FSide, CurPos(), seg)) {
        const int e = seg < text.GetSegCount(FSide, row) ? text.GetSegElements(FSide, row, seg) : -1;
        element = e < 0 ? VtLoadResString(SDefaultText) : GetSyntaxElements().GetName(e);
      }
      return 0;
    });
  }
  panels.Items(0)->SetText(pos);
  panels.Items(1)->SetText(element);
}

void TTextEditor::SelChanged()
{
  for (TFileSide side : FView->PresentSides())
    if (TTextEditor* e = FView->GetEditor(side, 0)) e->UpdateCurStatus();
  TTextEditor* left = FView->GetEditor(fsLeft, 0);
  if (left && FView->StatusBar && FView->StatusBar->Panels().Count() > 1) {
    std::string text;
    // The view's status bar describes the left editor's row whichever editor triggered the change,
    // as the cursors are kept level.
    const int row = left->CurPos().Line;
    if (row >= 0 && row < left->LineCount())
      Locked([&] {
        const int mapRow = Session().Text().ToMapIndex(fsLeft, row);
        if (mapRow < 0) return 0;
        text = FView->StatToStr(Session().Text().GetMap().GetStat2(mapRow));
        if (Session().Text().GetMap().GetSectionKind2(mapRow) == sectConflict)
          text = VtLoadResString(SConflictStatus) + (text.empty() ? "" : ": " + text);
        return 0;
      });
    FView->StatusBar->Panels().Items(1)->SetText(text);
  }
  UnfocusedChanged();
  std::shared_ptr<bool> alive = FView->AliveRef();
  TTextView* view = FView;
  // The controls are updated from a posted callback rather than inside this notification. The view
  // may be gone when it runs, hence the shared alive flag, and the editor itself is not captured.
  if (PostCallbackHandler())
    PostCallbackHandler()->PostCallback([view, alive] {
      if (*alive) view->EnableControls();
    });
}

void TTextEditor::UnfocusedChanged()
{
  // SelChanged calls this, so assigning the selection to the partner below could lead back here;
  // the raised counter ends that round.
  if (FView->Syncing) return;
  ++FView->Syncing;
  for (TFileSide side : FView->PresentSides())
    for (int index = 0; index < 2; ++index)
      if (TTextEditor* e = FView->GetEditor(side, index)) e->SetShowUnfocused(side == FSide && !e->Focused());
  // The main and the details editor of a side mirror each other's selection.
  if (TTextEditor* partner = FView->GetEditor(FSide, Details() ? 0 : 1)) partner->Sel().Assign(Sel());
  --FView->Syncing;
}

// ---------------------------------------------------------------------------
// Focus and wheel

void TTextEditor::DoEnter()
{
  TUiTextEditor::DoEnter();
  FView->SetCur(FSide, Details());
}

bool TTextEditor::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  if (Shift == TShiftState{ssShift, ssCtrl}) {
    // In a merge's input panes with their own font preference on, the shared font size is left
    // alone and the wheel falls through to ordinary handling.
    if (!(FView->IsMerge() && FSide != fsOutput && DvPrefs().Bools(TDvPrefs::ipTextUseInputFont))) {
      FView->DisplayFontInc(WheelDelta > 0 ? -1 : 1);
      return true;
    }
  }
  bool handled = false;
  // The base handling runs inside UserInput, which is told which editor the input came from;
  // handled is filled in by reference and stays false if the lambda does not run.
  FView->UserInput(this, [&] { handled = TUiTextEditor::DoMouseWheel(Shift, WheelDelta, MousePos); });
  return handled;
}
