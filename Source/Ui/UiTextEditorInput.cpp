// The text editor's text input and key bindings: the input method's
// composition and queries on the editor's widget, the table from the
// desktop's standard keys to the editing and movement actions, and the
// actions themselves (kill buffer and mark included).
#include "UiTextEditor.h"

#include "UiUtils.h"

#include "LclWidgets.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QRect>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <array>
#include <memory>
#include <unordered_map>
#include <utility>

namespace {

// Takes the key presses that reached the editor's widget and the input
// method's events.
class TUiTextInputFilter final : public QObject {
public:
  // The widget owns the filter as its QObject parent and deletes it with itself. The editor is
  // held by plain reference, so nothing here may touch it before FAlive has been read.
  TUiTextInputFilter(TUiTextEditor& AEditor, QWidget& Widget, std::shared_ptr<const bool> AAlive)
      : QObject(&Widget), FEditor(AEditor), FAlive(std::move(AAlive))
  {
  }

protected:
  // Runs ahead of the widget's own handling. Returning true ends the event here, while false lets
  // the widget go on with it, which is also the answer once the editor is gone or being destroyed.
  bool eventFilter(QObject* /*Watched*/, QEvent* Event) override
  {
    // The widget may outlive its editor for a while.
    if (!*FAlive || FEditor.ComponentState().Contains(csDestroying)) return false;
    switch (Event->type()) {
      // The result of KeyPressed decides: a key that is neither an action nor typed text comes
      // back false and stays available to the widget and its parents.
      case QEvent::KeyPress: return FEditor.KeyPressed(*static_cast<QKeyEvent*>(Event));
      case QEvent::InputMethod:
        FEditor.InputMethodEvent(*static_cast<QInputMethodEvent*>(Event));
        Event->accept();
        return true;
      case QEvent::InputMethodQuery: {
        auto* query = static_cast<QInputMethodQueryEvent*>(Event);
        // One query event may ask for several properties at once, as a set of bits. Each set bit
        // is answered by its own call: cursor position and surrounding text together give two
        // setValue calls. The shift is unsigned so that the top bit, 31, can be tested too.
        for (int bit = 0; bit < 32; ++bit) {
          const auto q = static_cast<Qt::InputMethodQuery>(1u << bit);
          if (query->queries() & q) query->setValue(q, FEditor.InputMethodQuery(q));
        }
        Event->accept();
        return true;
      }
      default: return false;
    }
  }

private:
  TUiTextEditor& FEditor;
  // Shared ownership of the flag keeps it readable after the editor that FEditor refers to no
  // longer exists.
  std::shared_ptr<const bool> FAlive;
};

// The key table: the desktop's standard keys to the actions of their meaning.
struct TTextKeyAction {
  QKeySequence::StandardKey Key;
  std::string_view Action;
};
// KeyAction scans this from the top and the first match wins, so the order decides when a platform
// binds one key to two of these entries. The paragraph names have no handler of their own:
// PerformAction forwards them to the line actions.
constexpr TTextKeyAction TextKeyActions[] = {
    {QKeySequence::MoveToNextChar, "moveRight:"},
    {QKeySequence::MoveToPreviousChar, "moveLeft:"},
    {QKeySequence::MoveToNextWord, "moveWordRight:"},
    {QKeySequence::MoveToPreviousWord, "moveWordLeft:"},
    {QKeySequence::MoveToNextLine, "moveDown:"},
    {QKeySequence::MoveToPreviousLine, "moveUp:"},
    {QKeySequence::MoveToNextPage, "pageDown:"},
    {QKeySequence::MoveToPreviousPage, "pageUp:"},
    {QKeySequence::MoveToStartOfLine, "moveToBeginningOfLine:"},
    {QKeySequence::MoveToEndOfLine, "moveToEndOfLine:"},
    {QKeySequence::MoveToStartOfBlock, "moveToBeginningOfParagraph:"},
    {QKeySequence::MoveToEndOfBlock, "moveToEndOfParagraph:"},
    {QKeySequence::MoveToStartOfDocument, "moveToBeginningOfDocument:"},
    {QKeySequence::MoveToEndOfDocument, "moveToEndOfDocument:"},
    {QKeySequence::SelectNextChar, "moveRightAndModifySelection:"},
    {QKeySequence::SelectPreviousChar, "moveLeftAndModifySelection:"},
    {QKeySequence::SelectNextWord, "moveWordRightAndModifySelection:"},
    {QKeySequence::SelectPreviousWord, "moveWordLeftAndModifySelection:"},
    {QKeySequence::SelectNextLine, "moveDownAndModifySelection:"},
    {QKeySequence::SelectPreviousLine, "moveUpAndModifySelection:"},
    {QKeySequence::SelectNextPage, "pageDownAndModifySelection:"},
    {QKeySequence::SelectPreviousPage, "pageUpAndModifySelection:"},
    {QKeySequence::SelectStartOfLine, "moveToBeginningOfLineAndModifySelection:"},
    {QKeySequence::SelectEndOfLine, "moveToEndOfLineAndModifySelection:"},
    {QKeySequence::SelectStartOfBlock, "moveToBeginningOfParagraphAndModifySelection:"},
    {QKeySequence::SelectEndOfBlock, "moveToEndOfParagraphAndModifySelection:"},
    {QKeySequence::SelectStartOfDocument, "moveToBeginningOfDocumentAndModifySelection:"},
    {QKeySequence::SelectEndOfDocument, "moveToEndOfDocumentAndModifySelection:"},
    {QKeySequence::SelectAll, "selectAll:"},
    {QKeySequence::Delete, "deleteForward:"},
    {QKeySequence::Backspace, "deleteBackward:"},
    {QKeySequence::DeleteStartOfWord, "deleteWordBackward:"},
    {QKeySequence::DeleteEndOfWord, "deleteWordForward:"},
    {QKeySequence::DeleteEndOfLine, "deleteToEndOfLine:"},
    {QKeySequence::InsertParagraphSeparator, "insertNewline:"},
    {QKeySequence::InsertLineSeparator, "insertNewlineIgnoringFieldEditor:"},
};

// Text that types: no control characters, no Ctrl or Meta held.
bool IsTypedText(const QKeyEvent& Event)
{
  const QString text = Event.text();
  // Keys such as the arrows carry no text. The empty test is needed because all_of is true for an
  // empty string. Alt and Shift do not exclude a key.
  if (text.isEmpty() || (Event.modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) return false;
  // The test goes by UTF-16 unit, and both halves of a surrogate pair lie above 0x7F, so
  // characters outside the basic plane pass as typed text.
  return std::all_of(text.begin(), text.end(), [](QChar C) { return C.unicode() >= 0x20 && C.unicode() != 0x7F; });
}

std::u16string ToU16(const QString& S) { return S.toStdU16String(); }

// The action kinds: most reset the kill state and need CanPerform.
enum TTextActionFlag : std::uint8_t { afPlain = 0, afOwnRules = 1 };

}  // namespace

// ---------------------------------------------------------------------------
// The widget

void TUiTextEditor::CreateWnd()
{
  // The base call comes first because it is what can make the widget that the next lines set up.
  TUiCustomControl::CreateWnd();
  if (QWidget* w = Widget()) {
    // Qt sends input method events only to widgets with this attribute. Without it, composed text
    // would not reach the filter.
    w->setAttribute(Qt::WA_InputMethodEnabled, true);
    // Each call that finds a widget installs a new filter on it, owned by that widget, so a
    // recreated widget gets its own filter.
    w->installEventFilter(new TUiTextInputFilter(*this, *w, FAlive.Watch()));
  }
}

void TUiTextEditor::WMGetDlgCode(TLMGetDlgCode& Message)
{
  // The base fills in Result first. The flags below are added to it, so whatever the base asked
  // for is kept.
  TUiCustomControl::WMGetDlgCode(Message);
  // Return is a line break in the full editor only.
  Message.Result |= DLGC_WANTARROWS | DLGC_WANTTAB | DLGC_WANTCHARS | (FDetails ? 0 : DLGC_WANTALLKEYS);
}

// While the mouse is captured, the plain actions and InputText are refused, so that keys do not
// change the text or the caret in the middle of a mouse operation.
bool TUiTextEditor::CanPerform() const { return !UiMouseCaptured(); }

void TUiTextEditor::CaretMoved()
{
  // A caret move between two kills ends the run, so the next kill starts a new buffer. Kill sets
  // the state after its own moves for this reason.
  FAppendToKillBuffer = 0;
  // InputText raises FIgnoreCaretMove around its own moves. Without that, each update of a
  // composition would cancel the composition it has just written.
  if (!FIgnoreCaretMove && FMarked.Exists()) {
    // The input method drops its composition; the text typed so far stays.
    QGuiApplication::inputMethod()->reset();
    UnmarkText();
  }
  // Qt's input method talks to the focused object, so an update is of use only while this widget
  // has the focus. It makes the input method ask again for what InputMethodQuery answers.
  if (Widget() && Widget()->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

void TUiTextEditor::CharacterCoordinatesChanged()
{
  // The caret kept its place in the text but may now be drawn elsewhere, so only the rectangle is
  // asked for again. Windows the input method places at the caret can then follow it.
  if (Widget() && Widget()->hasFocus()) QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle);
}

// ---------------------------------------------------------------------------
// Keys

std::string_view TUiTextEditor::KeyAction(const QKeyEvent& Event)
{
  for (const TTextKeyAction& k : TextKeyActions)
    if (Event.matches(k.Key)) return k.Action;
  // Keys on the numeric keypad carry an extra modifier. It is dropped so that they compare like
  // the same keys on the main block.
  const Qt::KeyboardModifiers mods = Event.modifiers() & ~Qt::KeypadModifier;
  // The standard Backspace binding names the plain key on no platform but
  // one, where Qt's own text widgets test the key itself: so do we.
  if (Event.key() == Qt::Key_Backspace && (mods & ~Qt::ShiftModifier) == Qt::NoModifier) return "deleteBackward:";
  if (Event.key() == Qt::Key_Tab && mods == Qt::NoModifier) return "insertTab:";
  // Qt reports Shift+Tab as Backtab, normally with Shift still set, so Shift is ignored here. For
  // plain Tab above, no modifier is allowed.
  if (Event.key() == Qt::Key_Backtab && (mods & ~Qt::ShiftModifier) == Qt::NoModifier) return "insertBacktab:";
  return {};
}

// Entry for live key presses: decides whether the key belongs to the editor, then either holds it
// for later or runs it at once. Held keys come back through KeyPressedNow instead.
bool TUiTextEditor::KeyPressed(const QKeyEvent& Event)
{
  const std::string_view action = KeyAction(Event);
  const bool typed = action.empty() && IsTypedText(Event);
  if (action.empty() && !typed) return false;
  // Only typing, insertions and deletions count as edits. Moves and selections may run while the
  // editor is busy, unless something is already held. A held key counts as handled.
  if (HoldInput(Event, typed || action.starts_with("insert") || action.starts_with("delete"))) return true;
  return KeyPressedNow(Event);
}

bool TUiTextEditor::KeyPressedNow(const QKeyEvent& Event)
{
  // The action is looked up again because a replayed event arrives here alone, without the result
  // KeyPressed had worked out.
  const std::string_view action = KeyAction(Event);
  if (!action.empty()) {
    // The result is not used: a key bound to an action counts as handled even when the action is
    // refused, for instance while the mouse is captured.
    PerformAction(action);
  } else if (IsTypedText(Event)) {
    InputText(ToU16(Event.text()), {}, false);
  } else {
    return false;
  }
  UiMouseVanish();
  return true;
}

// ---------------------------------------------------------------------------
// Input held while busy

bool TUiTextEditor::HoldInput(const QEvent& Event, bool Edit)
{
  // An edit is held while the editor is busy, and once anything is held, all later input is held
  // as well, which keeps the order. Typing a, Left, b while busy holds all three, although Left
  // alone would have run at once.
  if (!(FBusy && Edit) && FHeldInput.empty()) return false;
  if (Event.type() != QEvent::KeyPress && Event.type() != QEvent::InputMethod) return false;
  // Qt's event lives only as long as its delivery, so a copy is kept, and the list owns that copy.
  FHeldInput.emplace_back(Event.clone());
  // Held while not busy: a run is queued already or comes with Busy's end.
  if (!FBusy) QueueHeldInput();
  return true;
}

void TUiTextEditor::QueueHeldInput()
{
  // At most one run is pending. Further calls before it starts add nothing, since the run takes
  // what is in the list by then.
  if (FHeldInputQueued || FHeldInput.empty()) return;
  FHeldInputQueued = true;
  // No widget as the context: one made anew meanwhile must not drop the run.
  QTimer::singleShot(0, [this, alive = FAlive.Watch()] {
    // The timer may fire after the editor is gone, so the flag, captured on its own, is read
    // before any member.
    if (!*alive) return;
    // Cleared before the run, so that input held during the run can queue another one.
    FHeldInputQueued = false;
    RunHeldInput();
  });
}

void TUiTextEditor::RunHeldInput()
{
  // Each step may make the editor busy again (an edit that starts a job):
  // the rest then waits for the next end.
  while (!FHeldInput.empty() && !FBusy && !Destroying()) {
    // The event is taken out before it is handled: handling may hold more input, which changes the
    // list, and the local pointer keeps this event alive meanwhile.
    const std::shared_ptr<QEvent> event = FHeldInput.front();
    FHeldInput.erase(FHeldInput.begin());
    // HoldInput lets in only these two event types, so the casts hold. The Now forms are called
    // because the others would ask HoldInput again, which puts the event back at the end while
    // anything is still held.
    if (event->type() == QEvent::KeyPress)
      KeyPressedNow(static_cast<const QKeyEvent&>(*event));
    else
      InputMethodEventNow(static_cast<const QInputMethodEvent&>(*event));
  }
}

// ---------------------------------------------------------------------------
// Text input

void TUiTextEditor::InputText(const std::u16string& Text, TUiCocoaRange Replacement, bool Marked, int SelStart,
                              int SelLength)
{
  // A refused composition must also be dropped on the input method's side. Otherwise it would go
  // on composing text that the editor does not have.
  if (!CanPerform() || FLineCount == 0) {
    if (Marked) QGuiApplication::inputMethod()->reset();
    return;
  }
  FAppendToKillBuffer = 0;
  BeginEdit(-1);
  FIgnoreCaretMove = true;
  // Closes what BeginEdit opened and lets caret moves count again. It has to run on the normal
  // path and on an exception alike, or the editor would stay inside the edit and ignore later
  // caret moves.
  const auto done = [&] {
    FIgnoreCaretMove = false;
    EndEdit(1);
  };
  try {
    ClampToText();
    // An explicit replacement range goes first, then the current composition. With neither, the
    // selection is replaced, or the text goes in at the caret.
    TUiCocoaRange range = Replacement.Exists() ? Replacement : FMarked;
    if (range.Exists()) {
      // A range from outside is kept inside its line.
      range.Pos.Line = std::clamp(range.Pos.Line, 0, FLineCount - 1);
      // At least 1, so that the clamp bounds below stay in order. With a count of 6, a range at
      // column 4 with length 10 is cut to length 2.
      const int count = std::max(1, LockLineW(range.Pos.Line).GetCount());
      range.Pos.Col = std::clamp(range.Pos.Col, 1, count);
      range.Len = std::clamp(range.Len, 0, count - range.Pos.Col);
      // The range is turned into the selection, which the insertion then replaces.
      CmdMoveToPosW(range.Pos, {});
      CmdMoveToPosW({range.Pos.Line, range.Pos.Col + range.Len}, {mfSelect});
    }
    // The place where the new text will begin. It is read before the insertion because that moves
    // the caret, and both the mark and the caret offset below count from it.
    const TVtInteger2Pos p = FSel.GetExists() ? FSel.GetLowW() : FCurPos;
    CmdInsert(ikStrW, Text);
    const int length = static_cast<int>(Text.size());
    // Marked text is remembered as the composition, so the next call without a range replaces it.
    // Committed text, or an empty composition, leaves nothing marked.
    if (Marked && !Text.empty())
      SetMarked({p, length});
    else
      UnmarkText();
    // A negative SelStart leaves the caret behind the inserted text, and so does an offset equal
    // to the length with nothing selected. Otherwise the offset counts from the insertion: text
    // put in at column 5 with SelStart 1 leaves the caret at column 6.
    if (SelStart >= 0 && !(SelStart == length && SelLength == 0)) {
      CmdMoveToPosW({p.Line, p.Col + SelStart}, {});
      if (SelLength > 0) CmdMoveToPosW({p.Line, p.Col + SelStart + SelLength}, {mfSelect});
    }
  } catch (...) {
    done();
    throw;
  }
  done();
}

void TUiTextEditor::UnmarkText() { SetMarked({}); }

void TUiTextEditor::InputMethodEvent(const QInputMethodEvent& Event)
{
  // Input method events count as edits throughout, so while the editor is busy they wait in the
  // same list as the keys and keep their order among them.
  if (!HoldInput(Event, true)) InputMethodEventNow(Event);
}

// One event may both commit text and start a new composition. The commit is handled first, since
// it replaces the old composition and the new one has to follow it.
void TUiTextEditor::InputMethodEventNow(const QInputMethodEvent& Event)
{
  const std::u16string commit = ToU16(Event.commitString());
  const std::u16string preedit = ToU16(Event.preeditString());
  // The last case is an event with neither text while a composition exists: the composition was
  // cancelled, and inserting an empty string over it removes it.
  if (!commit.empty() || Event.replacementLength() > 0 || (preedit.empty() && FMarked.Exists())) {
    // The commit takes the place of the composition and of the range the
    // event names, counted from the composition's start (else the caret).
    TUiCocoaRange range = FMarked;
    // The result covers both the named range and the composition. With a composition at column 5
    // of length 3 and a replacement of start -2 and length 2, low is 3, high is 5 and markedHigh
    // is 8, which gives column 3 and length 5.
    if (Event.replacementLength() > 0) {
      const TVtInteger2Pos base = FMarked.Exists() ? FMarked.Pos : FCurPos;
      const int low = base.Col + Event.replacementStart();
      const int high = low + Event.replacementLength();
      const int markedHigh = FMarked.Exists() ? FMarked.Pos.Col + FMarked.Len : high;
      // A start before the line is cut to column 1. The length is counted from the column after
      // that cut, so the end of the range does not shift.
      range.Pos = {base.Line, std::max(1, FMarked.Exists() ? std::min(low, FMarked.Pos.Col) : low)};
      range.Len = std::max(high, markedHigh) - range.Pos.Col;
    }
    InputText(commit, range, false);
  }
  if (!preedit.empty()) {
    // Stays -1 when the event has no cursor attribute, which InputText takes as leaving the caret
    // at the end of the composition.
    int cursor = -1;
    for (const QInputMethodEvent::Attribute& a : Event.attributes())
      if (a.type == QInputMethodEvent::Cursor) cursor = std::clamp(a.start, 0, static_cast<int>(preedit.size()));
    // With no range given, this replaces the composition still marked, or else the selection or
    // the caret position.
    InputText(preedit, {}, true, cursor, 0);
  }
}

QVariant TUiTextEditor::InputMethodQuery(Qt::InputMethodQuery Query)
{
  // Without lines there is no caret line to read, so only the two queries that do not depend on
  // the text are answered.
  if (FLineCount == 0 && Query != Qt::ImEnabled && Query != Qt::ImHints) return {};
  switch (Query) {
    // In hex details the editor turns the input method off.
    case Qt::ImEnabled: return !GetHexDetails();
    case Qt::ImHints: return static_cast<int>(FDetails ? Qt::ImhNone : Qt::ImhMultiLine);
    case Qt::ImCursorRectangle: {
      // A range of length 0 at the caret gives a rectangle of no width, which is widened to one
      // pixel below.
      const TRect r = FirstRectForLocRange({UiPosToLocation(FCurPos), 0});
      return QRect(r.Left, r.Top, std::max(1, r.Right - r.Left), r.Bottom - r.Top);
    }
    case Qt::ImSurroundingText: return QString::fromStdU16String(LockLineW(FCurPos.Line).Text);
    // Columns count from 1, Qt's positions from 0. The position refers to the surrounding text,
    // which is the caret's line alone.
    case Qt::ImCursorPosition: return FCurPos.Col - 1;
    // An anchor on another line has no position in that one-line text, so the caret's own position
    // is given and no selection shows.
    case Qt::ImAnchorPosition: return (FAnchorPos.Line == FCurPos.Line ? FAnchorPos.Col : FCurPos.Col) - 1;
    case Qt::ImCurrentSelection:
      // The text of a selection within one line (a larger one is not
      // copied for every query).
      return FSel.GetExists() && !FSel.GetHasLines() ? QString::fromStdU16String(FSel.GetStrW()) : QString();
    default: return {};
  }
}

TUiTextLocRange TUiTextEditor::SelectedLocRange()
{
  if (FLineCount == 0) return {};
  // The length is given only for a selection within one line. One that spans lines is reported
  // like a bare caret.
  if (FSel.GetExists() && FSel.GetLow() == FSel.GetHigh())
    return {UiPosToLocation(FSel.GetLowW()), static_cast<std::uint64_t>(FSel.GetStrWLen())};
  return {UiPosToLocation(FCurPos), 1};
}

TUiTextLocRange TUiTextEditor::MarkedLocRange() const
{
  return FMarked.Exists() ? UiRangeToLocRange(FMarked) : TUiTextLocRange{};
}

std::u16string TUiTextEditor::SubstringForLocRange(TUiTextLocRange Range)
{
  if (Range.Location == UiTextLocationNotFound) return {};
  TUiCocoaRange r = UiLocRangeToRange(Range);
  // The low 32 bits of a location hold the column half, read here as a signed number.
  if (static_cast<std::int32_t>(static_cast<std::uint32_t>(Range.Location)) < 0) {
    // A range that starts before a line start (a borrow from the line
    // half): the part on the line it reaches into.
    r.Pos.Line += 1;
    // The columns before the line start are taken off the length. A range at column -1 with length
    // 5 covers -1 to 3, so 3 characters are left, starting at column 1.
    r.Len += r.Pos.Col - 1;
    r.Pos.Col = 1;
  }
  // Tested after the adjustment, since that can move the line or use up the whole length.
  if (r.Pos.Line < 0 || r.Pos.Line >= FLineCount || r.Len < 1) return {};
  const std::u16string text = LockLineW(r.Pos.Line).Text;
  // A start behind the last character gives an empty result. It also keeps the substr below within
  // the string, and substr itself cuts a length that runs past the end.
  if (r.Pos.Col > static_cast<int>(text.size())) return {};
  return text.substr(r.Pos.Col - 1, r.Len);
}

TRect TUiTextEditor::FirstRectForLocRange(TUiTextLocRange Range)
{
  if (Range.Location == UiTextLocationNotFound || FLineCount == 0) return {};
  const TUiCocoaRange r = UiLocRangeToRange(Range);
  if (r.Pos.Line < 0 || r.Pos.Line >= FLineCount) return {};
  TUiTextEnum e;
  e.Init(this);
  TVtInteger2Pos start = r.Pos;
  start.Col = std::max(1, start.Col);
  e.SetPosW(start);
  // The row is noted before the enumerator is set up for the body, because the search below needs
  // it to find the same row again.
  const int row = e.GetRowIndex();
  e.InitBodyY(-1);
  // When the search does not find the position, the caller gets an empty rectangle.
  if (!e.FindY(start, row)) return {};
  const int x1 = DocXToBodyX(e.GetDocX());
  const int y = e.GetCharsY();
  // The same enumerator moves on to the end of the range, so y and the height belong to the row
  // found for the start.
  e.SetStrWIndex(start.Col + std::max(0, r.Len));
  const int x2 = DocXToBodyX(e.GetDocX());
  const int height = e.GetRowHeight();
  const TPoint bodyOrigin = FBody->ClientOrigin();
  const TPoint origin = ClientOrigin();
  // Both origins are in screen coordinates, so their difference turns body coordinates into the
  // editor's. With the body at 110,220 and the editor at 100,200, the offset is 10,20.
  const TPoint offset{bodyOrigin.X - origin.X, bodyOrigin.Y - origin.Y};
  // The larger x is taken so that the right edge does not fall left of the left one when the
  // range's end is drawn further left than its start.
  return {x1 + offset.X, y + offset.Y, std::max(x1, x2) + offset.X, y + height + offset.Y};
}

std::uint64_t TUiTextEditor::LocationForPoint(TPoint Point)
{
  // The point comes in the editor's client coordinates and goes by way of the screen to the
  // body's, where the hit test works. A hit outside the body part gives no location.
  const TPoint body = FBody->ScreenToClient(ClientToScreen(Point));
  TUiTextHitData hit;
  HitTest(FBody, body, hit);
  return hit.Part == hpBody ? UiPosToLocation(hit.Pos) : UiTextLocationNotFound;
}

// ---------------------------------------------------------------------------
// Actions

namespace {

struct TTextActionEntry {
  std::string_view Name;
  void (*Run)(TUiTextEditor& E);
  // Entries without a third value are plain: PerformAction resets the kill state and asks
  // CanPerform for them.
  std::uint8_t Flags = afPlain;
};

// A pair of a move and its selecting form.
#define DV_MOVE_ACTIONS(Name, Kind)                                                \
  TTextActionEntry{Name ":", [](TUiTextEditor& E) { E.CmdMove(Kind, false); }},             \
      TTextActionEntry{Name "AndModifySelection:", [](TUiTextEditor& E) { E.CmdMove(Kind, true); }}

}  // namespace

// The actions that are not plain commands.
struct TUiTextActions {
  static void Scroll(TUiTextEditor& E, TScrollCode Code)
  {
    // The scroll actions do nothing in the details view.
    if (!E.Details()) E.CmdVScroll(Code, 0, false);
  }

  static void CenterSelection(TUiTextEditor& E)
  {
    if (E.LineCount() == 0) return;
    TUiTextSel& sel = E.Sel();
    if (!E.Details()) {
      int first = E.CurPos().Line;
      int n = 1;
      if (sel.GetExists()) {
        first = sel.GetLow();
        // Limited to one page, so that a selection longer than the page is shown from its first
        // line rather than from its middle.
        n = std::min(E.LinesInPage(), sel.GetHigh() - sel.GetLow() + 1);
      }
      E.CmdVScrollBy(first + n / 2 - E.LinesInPage() / 2 - E.TopLine());
    }
    if (!E.Wrap()) {
      TUiTextEnum e;
      e.Init(&E);
      e.SetPosW(sel.GetExists() ? sel.GetLowW() : E.CurPos());
      const int x = e.GetHorzIndex(false);
      int w = 0;
      if (sel.GetExists() && !sel.GetHasLines()) {
        e.SetStrWIndex(sel.CharBounds.High + 1);
        w = std::min(E.HorzInPage(), e.GetHorzIndex(true) - x);
      }
      // Scrolls sideways only when the start is out of view. With x 200, w 10, a page of 80 and
      // the view at 0, it scrolls by 200 + 5 - 40 = 165.
      if (x < E.TopHorz() || x > E.TopHorz() + E.HorzInPage())
        E.CmdHScrollBy(x + w / 2 - E.HorzInPage() / 2 - E.TopHorz());
    }
  }

  static void DecomposePrevious(TUiTextEditor& E)
  {
    if (E.LineCount() == 0) return;
    if (E.Sel().GetExists()) {
      E.CmdDelete(dkSel);
      return;
    }
    // At a line start there is no character before the caret on this line, and the action does not
    // join lines.
    if (E.CurPos().Col <= 1) return;
    E.ConfirmEdit([&E] {
      // The text and the caret are read afresh inside the confirmed step, since they may differ
      // from what was checked before asking.
      E.ClampToText();
      const TVtInteger2Pos caret = E.CurPos();
      if (caret.Col <= 1) return;
      const std::u16string text = E.LockLineW(caret.Line).Text;
      // Turns the caret's column, counted from 1, into an offset from 0, cut to the text in case
      // the caret stands beyond the line's end.
      const int end = std::min(caret.Col - 1, static_cast<int>(text.size()));
      const QString line = QString::fromStdU16String(text);
      QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, line);
      finder.setPosition(end);
      // The finder returns -1 when there is no earlier boundary, which becomes the line start.
      const int start = std::max(0, static_cast<int>(finder.toPreviousBoundary()));
      // The cluster without its last combining mark, composed again.
      std::u16string cluster = VtUtf8ToUtf16(
          VtNormalizeString(VtUtf16ToUtf8(std::u16string_view(text).substr(start, end - start)), NFD));
      // An e with acute accent decomposes into e and the accent, and dropping the last unit leaves
      // e. A plain letter leaves nothing and is simply deleted.
      if (!cluster.empty()) cluster.pop_back();
      const std::u16string replacement = VtUtf8ToUtf16(VtNormalizeString(VtUtf16ToUtf8(cluster), NFC));
      // The deletion and the insertion are put into one edit. The offsets go back to columns by
      // adding 1.
      E.Edited(-2, [&] {
        E.CmdMoveToPosW({caret.Line, start + 1}, {});
        E.CmdMoveToPosW({caret.Line, end + 1}, {mfSelect});
        E.DoDelete(dkSel);
        if (!replacement.empty()) E.DoInsert(ikStrW, replacement);
        return 1;
      });
    });
  }

  // The mark brought inside the text (it is not moved with edits).
  static TVtInteger2Pos Mark(TUiTextEditor& E)
  {
    // Works on a copy, so the stored mark keeps its place. Callers check first that the text has
    // lines, because a line is read here.
    TVtInteger2Pos m = E.FBookmarkPosW;
    m.Line = std::clamp(m.Line, 0, std::max(0, E.LineCount() - 1));
    m.Col = std::clamp(m.Col, 1, std::max(1, E.LockLineW(m.Line).GetCount()));
    return m;
  }

  // The anchor goes to the caret when the mark lies on its other side.
  static void AnchorTowardsMark(TUiTextEditor& E, TVtInteger2Pos Mark)
  {
    // With the anchor at column 5 and the caret at 8, a mark at 12 keeps the anchor and the
    // selection grows to 5 to 12. A mark at 3 moves the anchor to 8, so the selection runs from 8
    // back to 3.
    if ((E.AnchorPos() <= E.CurPos()) != (E.CurPos() <= Mark)) E.CmdMoveTo(E.CurPos(), E.CurRow(), {});
  }

  // Kills: once the owner confirmed, each selects (unless a selection
  // exists), takes the selected text into the kill buffer and deletes it,
  // all in one "Delete" step; a refused kill changes nothing. Take gets the
  // state the previous action left; AppendState is what the next kill sees.
  using TKillTake = void (*)(TUiTextEditor& E, std::uint8_t Before);
  static void Kill(TUiTextEditor& E, std::uint8_t AppendState, TKillTake Take)
  {
    // Saved before the reset, since it tells Take whether the previous action was a kill to append
    // to. The reset comes before the checks, so a refused kill also ends the run.
    const std::uint8_t before = E.FAppendToKillBuffer;
    E.FAppendToKillBuffer = 0;
    if (E.LineCount() == 0 || !E.CanPerform()) return;
    // The state is captured by value, so the step does not depend on Kill's own variables. The
    // line count is checked again inside for the same reason as the clamp: the text may have
    // changed by then.
    E.ConfirmEdit([&E, before, AppendState, Take] {
      if (E.LineCount() == 0) return;
      E.ClampToText();
      // The kill's own caret moves reset the state; it is set afterwards.
      E.Edited(-2, [&] {
        Take(E, before);
        E.DoDelete(dkSel);
        return 1;
      });
      E.FAppendToKillBuffer = AppendState;
    });
  }

  static void KillToLineBegin(TUiTextEditor& E)
  {
    Kill(E, 0, [](TUiTextEditor& E, std::uint8_t Before) {
      if (Before != 1) E.FKillBufferW.clear();
      if (!E.Sel().GetExists()) E.CmdMove(mkLineBegin, true);
      E.FKillBufferW.insert(0, E.Sel().GetStrW());
    });
  }

  static void KillToLineEnd(TUiTextEditor& E)
  {
    Kill(E, 2, [](TUiTextEditor& E, std::uint8_t Before) {
      // State 2 is what this action leaves behind, so repeated kills collect. On the lines ab and
      // cd, with the caret in front of ab, three kills take ab, then the line break, then cd, all
      // in one buffer.
      if (Before != 2) E.FKillBufferW.clear();
      if (!E.Sel().GetExists()) {
        E.CmdMove(mkLineEnd, true);
        // At the end of a line the first move selects nothing, so one step to the right takes the
        // line break. At the end of the text that selects nothing either.
        if (!E.Sel().GetExists()) E.CmdMove(mkRight, true);
      }
      E.FKillBufferW += E.Sel().GetStrW();
    });
  }

  static void KillToMark(TUiTextEditor& E)
  {
    Kill(E, 1, [](TUiTextEditor& E, std::uint8_t) {
      const TVtInteger2Pos mark = Mark(E);
      // When the mark is already found in the selection, the selection is killed as it stands.
      // Otherwise it is first extended to the mark.
      if (!E.Sel().FindW(mark)) {
        AnchorTowardsMark(E, mark);
        E.CmdMoveToPosW(mark, {mfSelect});
      }
      // Assigned rather than added: a kill to the mark replaces whatever the buffer held.
      E.FKillBufferW = E.Sel().GetStrW();
    });
  }

  static void SelectToMark(TUiTextEditor& E)
  {
    if (E.LineCount() == 0) return;
    const TVtInteger2Pos mark = Mark(E);
    // Nothing is to be done when the selection already takes in the mark, and the kill state is
    // left alone then. That early exit is why this action keeps its own rules.
    if (E.Sel().FindW(mark)) return;
    E.FAppendToKillBuffer = 0;
    if (!E.CanPerform()) return;
    E.Updated([&] {
      AnchorTowardsMark(E, mark);
      E.CmdMoveToPosW(mark, {mfSelect});
    });
  }

  static void SwapWithMark(TUiTextEditor& E)
  {
    // Read before the move, since the move changes it and the old position becomes the new mark.
    const TVtInteger2Pos old = E.CurPos();
    if (E.LineCount() > 0 && E.CanPerform()) E.CmdMoveToPosW(Mark(E), {});
    E.FBookmarkPosW = old;
  }

  static void SelectLine(TUiTextEditor& E)
  {
    if (E.LineCount() == 0) return;
    if (E.Sel().GetExists())
      E.CmdSelectLines(E.Sel().GetLow(), E.Sel().GetHigh(), false);
    else
      E.CmdSelectLines(E.CurPos().Line, E.CurPos().Line, false);
  }

  // Widens the selection to whole words and keeps its direction. Without a selection, anchor and
  // caret are equal and the word at the caret is taken.
  static void SelectWord(TUiTextEditor& E)
  {
    if (E.LineCount() == 0) return;
    const TVtInteger2Pos anchor = E.AnchorPos();
    const TVtInteger2Pos caret = E.CurPos();
    TUiTextEnum e;
    e.Init(&E);
    e.SetPosW(anchor);
    e.WordBegin(true);
    TVtInteger2Pos s = e.Pos;
    e.SetPosW(anchor);
    e.WordEnd(true);
    const TVtInteger2Pos wordEnd = e.Pos;
    TVtInteger2Pos end = wordEnd;
    if (anchor != caret) {
      e.SetPosW(caret);
      // WordBegin's result tells whether it moved. A caret already at a word start stays the end
      // of a forward selection, so the following word is not taken in.
      const bool atWordStart = !e.WordBegin(true);
      if (anchor < caret) {
        end = caret;
        if (!atWordStart) {
          e.SetPosW(caret);
          e.WordEnd(true);
          end = e.Pos;
        }
      } else {
        end = e.Pos;
        // In a backward selection the anchor is the right end. In one two three, with the anchor
        // inside three and the caret inside two, s becomes the end of three and the caret goes to
        // the start of two. An anchor already at a word start stays there.
        if (s != anchor) s = wordEnd;
      }
    }
    E.Updated([&] {
      E.CmdMoveToPosW(s, {});
      E.CmdMoveToPosW(end, {mfSelect});
    });
  }

  static const std::unordered_map<std::string_view, TTextActionEntry>& Table();
};

const std::unordered_map<std::string_view, TTextActionEntry>& TUiTextActions::Table()
{
  // Built once, on the first call. The keys are views of string literals, which last as long as
  // the program, so the map needs no copies.
  static const std::unordered_map<std::string_view, TTextActionEntry> table = [] {
    const TTextActionEntry actions[] = {
        DV_MOVE_ACTIONS("moveLeft", mkLeft),
        DV_MOVE_ACTIONS("moveRight", mkRight),
        DV_MOVE_ACTIONS("moveUp", mkUp),
        DV_MOVE_ACTIONS("moveDown", mkDown),
        DV_MOVE_ACTIONS("moveWordLeft", mkWordLeft),
        DV_MOVE_ACTIONS("moveWordRight", mkWordRight),
        DV_MOVE_ACTIONS("moveToBeginningOfLine", mkLineBegin),
        DV_MOVE_ACTIONS("moveToEndOfLine", mkLineEnd),
        DV_MOVE_ACTIONS("moveToBeginningOfDocument", mkBegin),
        DV_MOVE_ACTIONS("moveToEndOfDocument", mkEnd),
        DV_MOVE_ACTIONS("pageUp", mkPageUp),
        DV_MOVE_ACTIONS("pageDown", mkPageDown),
        {"moveParagraphBackwardAndModifySelection:",
         [](TUiTextEditor& E) {
           E.Updated([&] {
             E.CmdMove(mkLeft, true);
             E.CmdMove(mkLineBegin, true);
           });
         }},
        {"moveParagraphForwardAndModifySelection:",
         [](TUiTextEditor& E) {
           E.Updated([&] {
             // The step right after the line end crosses the line break, so the caret lands at the
             // start of the next line and repeated use goes on downwards.
             E.CmdMove(mkLineEnd, true);
             E.CmdMove(mkRight, true);
           });
         }},
        {"scrollLineUp:", [](TUiTextEditor& E) { Scroll(E, scLineUp); }},
        {"scrollLineDown:", [](TUiTextEditor& E) { Scroll(E, scLineDown); }},
        {"scrollPageUp:", [](TUiTextEditor& E) { Scroll(E, scPageUp); }},
        {"scrollPageDown:", [](TUiTextEditor& E) { Scroll(E, scPageDown); }},
        {"scrollToBeginningOfDocument:", [](TUiTextEditor& E) { Scroll(E, scTop); }},
        {"scrollToEndOfDocument:", [](TUiTextEditor& E) { Scroll(E, scBottom); }},
        {"centerSelectionInVisibleArea:", &CenterSelection, afOwnRules},
        {"deleteBackward:", [](TUiTextEditor& E) { E.CmdDelete(dkLeft); }},
        {"deleteForward:", [](TUiTextEditor& E) { E.CmdDelete(dkRight); }},
        {"deleteWordBackward:", [](TUiTextEditor& E) { E.CmdDelete(dkWordBegin); }},
        {"deleteWordForward:", [](TUiTextEditor& E) { E.CmdDelete(dkWordEnd); }},
        {"deleteBackwardByDecomposingPreviousCharacter:", &DecomposePrevious},
        {"deleteToBeginningOfLine:", &KillToLineBegin, afOwnRules},
        {"deleteToEndOfLine:", &KillToLineEnd, afOwnRules},
        {"deleteToMark:", &KillToMark, afOwnRules},
        {"yank:",
         [](TUiTextEditor& E) {
           // An empty kill buffer makes no edit at all, so an existing selection stays.
           if (!E.KillBufferW().empty()) E.CmdInsert(ikStrW, E.KillBufferW());
         }},
        {"insertNewline:", [](TUiTextEditor& E) { E.CmdInsert(ikLineBreak); }},
        {"insertNewlineIgnoringFieldEditor:", [](TUiTextEditor& E) { E.CmdInsert(ikStrW, u"\n"); }},
        {"insertTab:",
         [](TUiTextEditor& E) { E.PerformAction(E.Sel().GetHasLines() ? "indent:" : "insertTabIgnoringFieldEditor:"); },
         afOwnRules},
        {"insertTabIgnoringFieldEditor:", [](TUiTextEditor& E) { E.CmdInsert(ikCharW, u"\t"); }},
        {"indent:", [](TUiTextEditor& E) { E.CmdIndent(ikInc); }},
        {"insertBacktab:", [](TUiTextEditor& E) { E.CmdIndent(ikDec); }},
        {"insertSingleQuoteIgnoringSubstitution:", [](TUiTextEditor& E) { E.CmdInsert(ikCharW, u"'"); }},
        {"insertDoubleQuoteIgnoringSubstitution:", [](TUiTextEditor& E) { E.CmdInsert(ikCharW, u"\""); }},
        {"selectAll:", [](TUiTextEditor& E) { E.CmdSelect(skAll); }},
        {"selectLine:", &SelectLine},
        {"selectWord:", &SelectWord},
        {"setMark:", [](TUiTextEditor& E) { E.FBookmarkPosW = E.CurPos(); }, afOwnRules},
        {"selectToMark:", &SelectToMark, afOwnRules},
        {"swapWithMark:", &SwapWithMark, afOwnRules},
    };
    std::unordered_map<std::string_view, TTextActionEntry> result;
    for (const TTextActionEntry& a : actions) result.emplace(a.Name, a);
    return result;
  }();
  return table;
}

#undef DV_MOVE_ACTIONS

namespace {

// Actions that only pass on to another one.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> TextActionForwards{{
    {"moveBackward:", "moveLeft:"},
    {"moveBackwardAndModifySelection:", "moveLeftAndModifySelection:"},
    {"moveForward:", "moveRight:"},
    {"moveForwardAndModifySelection:", "moveRightAndModifySelection:"},
    {"moveWordBackward:", "moveWordLeft:"},
    {"moveWordBackwardAndModifySelection:", "moveWordLeftAndModifySelection:"},
    {"moveWordForward:", "moveWordRight:"},
    {"moveWordForwardAndModifySelection:", "moveWordRightAndModifySelection:"},
    {"moveToLeftEndOfLine:", "moveToBeginningOfLine:"},
    {"moveToBeginningOfParagraph:", "moveToBeginningOfLine:"},
    {"moveToLeftEndOfLineAndModifySelection:", "moveToBeginningOfLineAndModifySelection:"},
    {"moveToBeginningOfParagraphAndModifySelection:", "moveToBeginningOfLineAndModifySelection:"},
    {"moveToRightEndOfLine:", "moveToEndOfLine:"},
    {"moveToEndOfParagraph:", "moveToEndOfLine:"},
    {"moveToRightEndOfLineAndModifySelection:", "moveToEndOfLineAndModifySelection:"},
    {"moveToEndOfParagraphAndModifySelection:", "moveToEndOfLineAndModifySelection:"},
    {"deleteToBeginningOfParagraph:", "deleteToBeginningOfLine:"},
    {"deleteToEndOfParagraph:", "deleteToEndOfLine:"},
    {"insertLineBreak:", "insertNewline:"},
    {"insertParagraphSeparator:", "insertNewline:"},
    {"insertContainerBreak:", "insertNewline:"},
    {"selectParagraph:", "selectLine:"},
}};

}  // namespace

bool TUiTextEditor::PerformAction(std::string_view Name)
{
  // Forwards are resolved before the table is searched. Their targets are names the table holds,
  // not further forwards, so the recursion goes one level deep; a new entry must not lead back to
  // itself.
  for (const auto& [from, to] : TextActionForwards)
    if (from == Name) return PerformAction(to);
  const auto& table = TUiTextActions::Table();
  const auto it = table.find(Name);
  // False means only that the name is unknown. A known action that is refused or has nothing to do
  // still gives true.
  if (it == table.end()) return false;
  const TTextActionEntry& action = it->second;
  // These actions handle the state and the check themselves. The kills need the state the last
  // action left, insertTab passes on to an action that is checked in turn, and setting the mark or
  // centering the view works while the mouse is captured.
  if (action.Flags & afOwnRules) {
    action.Run(*this);
  } else {
    // Reset even when the action is then refused, so a plain action between two kills ends the
    // run.
    FAppendToKillBuffer = 0;
    if (CanPerform()) action.Run(*this);
  }
  return true;
}
