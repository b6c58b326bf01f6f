// The edit, memo, combo box and list box on their Qt widgets.
#include "LclStdCtrls.h"

#include "LclControlsFont.h"
#include "LclGraphics.h"
#include "LclInput.h"
#include "LclItemDelegate.h"
#include "LclWidgets.h"
#include "VtScopeGuard.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCompleter>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <QTextBlock>
#include <QTextCursor>

#include <algorithm>
#include <utility>

namespace {
// QString::fromStdString reads UTF-8, so the controls' std::string texts are UTF-8 and Qt's are
// UTF-16.
QString StdQ(const std::string& S) { return QString::fromStdString(S); }

void Check(bool Ok, const char* Message)
{
  if (!Ok) throw EListError(Message);
}

// The vertical part is centred in each case; a value other than right or centre counts as left.
Qt::Alignment QtAlignment(TAlignment Value)
{
  switch (Value) {
    case taRightJustify: return Qt::AlignRight | Qt::AlignVCenter;
    case taCenter: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

// The text with [Start, Start + Length) replaced, in UTF-16 positions.
std::string ReplaceRange(const std::string& Text, int Start, int Length, const std::string& Value)
{
  QString t = StdQ(Text);
  // Start is cut to the text first because the limit for Length depends on it: with a text of 5
  // units, Start 3 and Length 10, Length becomes 2.
  Start = std::clamp(Start, 0, static_cast<int>(t.size()));
  Length = std::clamp(Length, 0, static_cast<int>(t.size()) - Start);
  t.replace(Start, Length, StdQ(Value));
  return t.toStdString();
}

// Selection positions count UTF-16 units as Qt does, not the bytes of the std::string: "é" has
// size 2 but length 1 here. Limits for SelStart and SelLength must come from this function, or
// they would run past the end of a text with such letters.
int Utf16Length(const std::string& S) { return static_cast<int>(StdQ(S).size()); }

// The selected text of an edit, memo or combo box, and its replacement by
// Value with the caret after it (one change).
template <class TEditor>
std::string SelectedText(const TEditor& Editor)
{
  // The cut is made on the QString because the positions are UTF-16; substr on the UTF-8 string
  // could split a letter.
  return StdQ(Editor.Text()).mid(Editor.SelStart(), Editor.SelLength()).toStdString();
}

template <class TEditor>
void ReplaceSelection(TEditor& Editor, const std::string& Value)
{
  // The start is read before SetText, which rewrites the widget's text and with it the caret. In
  // "hello" with "ell" selected, replacing by "u" gives "huo" and puts the caret at 1 + 1 = 2.
  const int start = Editor.SelStart();
  Editor.SetText(ReplaceRange(Editor.Text(), start, Editor.SelLength(), Value));
  Editor.SetSelStart(start + Utf16Length(Value));
}

// Paints an owner-drawn row on Control's canvas: brush and font colours of
// the LCL for a selected row, then Draw.
void PaintOwnerDrawn(TWinControl& Control, TCanvas& Canvas, TLclItemPaint& Item, const std::function<void()>& Draw)
{
  // One canvas object serves each row of the control, so both branches set brush and font colour
  // before Draw runs. A Draw handler may change them for its own row; the next row gets its own
  // colours again.
  LclDrawOnCanvas(Control, Canvas, *Item.Painter, [&] {
    if (Item.State.Contains(odSelected)) {
      Canvas.Brush().SetColor(clHighlight);
      Canvas.Font().SetColor(clHighlightText);
    } else {
      // clDefault is no drawable colour of its own here, so a control left at its default gets the
      // window colour behind its rows.
      Canvas.Brush().SetColor(Control.Color() == clDefault ? clWindow : Control.Color());
      Canvas.Font().SetColor(clWindowText);
    }
    Canvas.Brush().SetStyle(bsSolid);
    Draw();
  });
}

// The default drawing of an owner-drawn row: the row filled, its item's text
// centred vertically.
void DrawItemText(TCanvas& Canvas, const TStrings& Items, int Index, const TRect& ARect)
{
  // The fill comes before the index check, so a call without an item (-1 from a combo box with
  // nothing chosen) still paints the background.
  Canvas.FillRect(ARect);
  if (Index < 0 || Index >= Items.Count()) return;
  const std::string text = Items.Strings(Index);
  // The text starts 2 pixels from the left edge. A row 20 high with text 14 high puts it (20 - 14)
  // / 2 = 3 pixels below the top.
  Canvas.TextRect(ARect, ARect.Left + 2, ARect.Top + (ARect.Height() - Canvas.TextHeight(text)) / 2, text);
}

void DrawFocusRect(QPainter& Painter, QWidget* Widget, const TRect& R)
{
  QStyleOptionFocusRect option;
  option.rect = QRect(R.Left, R.Top, R.Width(), R.Height());
  // Some Qt styles draw the focus frame just when this state is set, so it is given whatever way
  // the focus came.
  option.state = QStyle::State_KeyboardFocusChange;
  Widget->style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &Painter, Widget);
}

// The typing field's background is the palette's Base: the control's colour
// there, or the inherited one again once the colour is back to its default.
void PushBaseColor(QWidget* W, TColor Color)
{
  if (!W) return;
  QPalette pal = W->palette();
  if (Color != clDefault && Color != clNone) {
    const TColor rgb = ColorToRGB(Color);
    // A TColor holds red in its lowest byte, then green, then blue: 0xFF8000 is red 0x00, green
    // 0x80, blue 0xFF. QColor takes them in the order red, green, blue.
    pal.setColor(QPalette::Base, QColor(rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF));
  } else {
    // Without a Base of its own the widget already inherits the colour, and there is nothing to
    // take back.
    if (!pal.isBrushSet(QPalette::Active, QPalette::Base)) return;
    QPalette baseOnly;
    baseOnly.setBrush(QPalette::Base, QBrush());
    // The resolve mask records which roles a palette sets itself. baseOnly has just the bits of
    // Base, so clearing those in pal makes Base inherited again and leaves the other roles the
    // widget was given as they are.
    pal.setResolveMask(pal.resolveMask() & ~baseOnly.resolveMask());
  }
  W->setPalette(pal);
}

}  // namespace

// The widgets' signals reach the controls' private handlers here.
struct TLclStdCtrlsBridge {
  // The control is looked up from the widget at each call rather than captured when the widget is
  // made. If the widget leads to no control of type TClass, Do does not run, so callers that want
  // a result set a default first (drawn = false, h = 0).
  template <typename TClass, typename TCall>
  static void Call(QObject* Widget, TCall&& Do)
  {
    if (auto* c = dynamic_cast<TClass*>(LclControlOf(Widget))) LclDispatch(c, [&] { Do(*c); });
  }
  // While an item view paints, a change to the items waits: the widget's
  // items are pushed anew once the paint is over (see LclDeferItemRemoval).
  template <typename TClass, typename TWidget>
  static bool DeferResync(TClass& C, TWidget* Widget)
  {
    // False tells the caller to update the widget itself now; true means the change is taken care
    // of later.
    if (!Widget || !TLclItemDelegate::Painting()) return false;
    // One queued resync covers any number of changes made during the paint, since
    // PushItemsToWidget rebuilds the rows from the control's strings as they are by then.
    if (!C.FResyncQueued) {
      C.FResyncQueued = true;
      // The QPointer becomes null if the widget is destroyed before the queued call runs, where a
      // plain pointer would dangle.
      LclDeferItemRemoval([widget = QPointer<TWidget>(Widget)] {
        Call<TClass>(widget.data(), [](TClass& D) {
          D.FResyncQueued = false;
          D.PushItemsToWidget();
        });
      });
    }
    return true;
  }
  static void EditTextEdited(TCustomEdit& C, const std::string& S) { C.WidgetTextEdited(S); }
  static void MemoTextChanged(TCustomMemo& C, const std::string& S) { C.WidgetTextChanged(S); }
  static void ComboActivated(TCustomComboBox& C, int Index) { C.WidgetActivated(Index); }
  static void ComboTextEdited(TCustomComboBox& C, const std::string& S) { C.WidgetTextEdited(S); }
  static void ComboDropDown(TCustomComboBox& C)
  {
    // The flag changes before the event runs, so a handler that asks DroppedDown sees the new
    // state.
    C.FDroppedDown = true;
    C.DropDown();
  }
  static void ComboCloseUp(TCustomComboBox& C)
  {
    C.FDroppedDown = false;
    C.CloseUp();
  }
  static void ComboPaintEdit(TCustomComboBox& C, QComboBox& Box) { C.PaintEditPart(Box); }
  static bool ComboPaintItem(TCustomComboBox& C, TLclItemPaint& Item) { return C.PaintItem(Item); }
  static int ComboItemHeight(TCustomComboBox& C, int Index)
  {
    if (!C.OwnerDrawsItems()) return 0;
    int h = C.FItemHeight;
    // Past the first check, any style but csOwnerDrawFixed is csOwnerDrawVariable. MeasureItem
    // gets ItemHeight as its starting value, which stays the result when no OnMeasureItem is set.
    if (C.FStyle != csOwnerDrawFixed && Index >= 0) C.MeasureItem(Index, h);
    return h;
  }
  static void ListCurrentChanged(TCustomListBox& C, int Row) { C.WidgetCurrentChanged(Row); }
  static void ListSelectionChanged(TCustomListBox& C) { C.WidgetSelectionChanged(); }
  static bool ListPaintItem(TCustomListBox& C, TLclItemPaint& Item) { return C.PaintItem(Item); }
  static int ListItemHeight(TCustomListBox& C) { return C.FItemHeight; }
};

// ---------------------------------------------------------------------------
// TLclItemStrings

int TLclItemStrings::AddObject(const std::string& S, void* AObject)
{
  // Unsorted lists append. Sorted ones take the place after the last entry that compares equal, so
  // equal texts keep the order they were added in: adding "b" to "a", "c" gives index 1, and so
  // does adding a second "a".
  int index = Count();
  if (FSorted) {
    index = static_cast<int>(
        std::upper_bound(FItems.begin(), FItems.end(), S,
                         [](const std::string& K, const TItem& I) { return VtCompareTextFolded(K, I.S) < 0; }) -
        FItems.begin());
  }
  InsertItem(index, S, AObject);
  return index;
}

void TLclItemStrings::Insert(int Index, const std::string& S)
{
  // Index may equal Count, which appends; anything beyond throws EListError before the list is
  // touched.
  Check(Index >= 0 && Index <= Count(), "List index out of bounds");
  InsertItem(Index, S, nullptr);
}

void TLclItemStrings::InsertItem(int Index, const std::string& S, void* AObject)
{
  // The list changes before the view is told, because the view reads the new text back from it by
  // index. Deleting, clearing and changing keep the same order.
  FItems.insert(FItems.begin() + Index, TItem{S, AObject});
  FView.ItemInserted(Index);
}

void TLclItemStrings::Delete(int Index)
{
  CheckIndex(Index, Count());
  FItems.erase(FItems.begin() + Index);
  FView.ItemDeleted(Index);
}

void TLclItemStrings::Clear()
{
  // Clearing an empty list does not notify the view, so its widget is not rebuilt for nothing.
  if (FItems.empty()) return;
  FItems.clear();
  FView.ItemsCleared();
}

void TLclItemStrings::Exchange(int Index1, int Index2)
{
  CheckIndex(Index1, Count());
  CheckIndex(Index2, Count());
  std::swap(FItems[Index1], FItems[Index2]);
  // To the view an exchange is two changed rows; the number of rows and the view's current index
  // stay as they are.
  FView.ItemChanged(Index1);
  FView.ItemChanged(Index2);
}

void TLclItemStrings::SetSorted(bool Value)
{
  if (FSorted == Value) return;
  FSorted = Value;
  // Turning sorting off leaves the items in the order they have.
  if (!Value) return;
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const TItem& A, const TItem& B) { return VtCompareTextFolded(A.S, B.S) < 0; });
  // Sorting keeps the number of rows, so the view can rewrite each text in place instead of
  // removing and inserting rows.
  for (int i = 0; i < Count(); ++i) FView.ItemChanged(i);
}

std::string TLclItemStrings::Get(int Index) const
{
  CheckIndex(Index, Count());
  return FItems[Index].S;
}

void* TLclItemStrings::GetObject(int Index) const
{
  CheckIndex(Index, Count());
  return FItems[Index].Object;
}

void TLclItemStrings::Put(int Index, const std::string& S)
{
  CheckIndex(Index, Count());
  FItems[Index].S = S;
  FView.ItemChanged(Index);
}

void TLclItemStrings::PutObject(int Index, void* AObject)
{
  CheckIndex(Index, Count());
  // The view is not told: a row shows the text, and the object does not appear in it.
  FItems[Index].Object = AObject;
}

// ---------------------------------------------------------------------------
// TCustomEdit

TCustomEdit::TCustomEdit(TComponent* AOwner) : TWinControl(AOwner)
{
  SetTabStop(true);
  FControlStyle.Exclude(csSetCaption);
  SetBounds(0, 0, 80, 23);
}

TCustomEdit::~TCustomEdit() = default;

// Null while the control has no widget, which the callers check. The cast is unchecked and relies
// on the factory registered below making a QLineEdit.
QLineEdit* TCustomEdit::Edit() const { return static_cast<QLineEdit*>(Widget()); }

void TCustomEdit::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  // Registration happens once per class; a later call finds the factory present and leaves.
  if (LclWidgetFactoryRegistered(typeid(TCustomEdit))) return;
  LclRegisterWidgetFactory<TCustomEdit>([](TWinControl& Control, const TCreateParams& Params) -> QWidget* {
    auto* edit = new QLineEdit(Params.WndParent);
    LclInstallEventBridge(Control, *edit);
    // QLineEdit emits textEdited for the user's typing but not for setText, so text that code
    // pushes to the widget does not come back as an edit.
    QObject::connect(edit, &QLineEdit::textEdited, edit, [edit](const QString& S) {
      TLclStdCtrlsBridge::Call<TCustomEdit>(edit, [&](TCustomEdit& C) { TLclStdCtrlsBridge::EditTextEdited(C, S.toStdString()); });
    });
    return edit;
  });
}

void TCustomEdit::PushColorToWidget()
{
  TWinControl::PushColorToWidget();
  PushBaseColor(Widget(), WidgetColor());
}

void TCustomEdit::PushStateToWidget()
{
  TWinControl::PushStateToWidget();
  QLineEdit* e = Edit();
  if (!e) return;
  e->setText(StdQ(Text()));
  e->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
  // Either the mode or a password character is enough to hide the text. The character itself is
  // not passed on; the style chooses the mask sign.
  e->setEchoMode(FEchoMode == emPassword || FPasswordChar ? QLineEdit::Password
                 : FEchoMode == emNone                    ? QLineEdit::NoEcho
                                                          : QLineEdit::Normal);
  e->setReadOnly(FReadOnly);
  e->setAlignment(QtAlignment(FAlignment));
  e->setPlaceholderText(StdQ(FTextHint));
  // The selection goes last because setText clears it and moves the caret.
  e->setSelection(FSelStart, FSelLength);
}

void TCustomEdit::TextChanged()
{
  // While the user types, the widget already shows the text. Writing it back would send the caret
  // to the end after each key, so then just Change runs.
  if (!FFromWidget)
    if (QLineEdit* e = Edit()) e->setText(StdQ(Text()));
  Change();
}

void TCustomEdit::WidgetTextEdited(const std::string& Value)
{
  FFromWidget = true;
  // The scope guard lowers the flag even if an OnChange handler throws; left up, later texts set
  // by code would not reach the widget.
  const auto done = VtOnScopeExit([&] { FFromWidget = false; });
  SetText(Value);
}

void TCustomEdit::Change()
{
  if (OnChange) OnChange(this);
}

void TCustomEdit::DoEnter()
{
  TWinControl::DoEnter();
  if (FAutoSelect) SelectAll();
}

int TCustomEdit::SelStart() const
{
  // selectionStart is -1 without a selection, so the caret position stands in for it. The field
  // counts while there is no widget, and PushStateToWidget hands it to a new one.
  if (QLineEdit* e = Edit()) return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
  return FSelStart;
}

void TCustomEdit::SetSelStart(int Value)
{
  FSelStart = std::clamp(Value, 0, Utf16Length(Text()));
  // Moving the start drops the selection, so code that selects a range sets SelStart first and
  // SelLength second.
  FSelLength = 0;
  if (QLineEdit* e = Edit()) e->setCursorPosition(FSelStart);
}

int TCustomEdit::SelLength() const
{
  if (QLineEdit* e = Edit()) return e->hasSelectedText() ? static_cast<int>(e->selectedText().size()) : 0;
  return FSelLength;
}

void TCustomEdit::SetSelLength(int Value)
{
  // The start is taken from the widget, as the user may have moved the caret since it was stored.
  // With "hello" and the caret at 3, a length of 10 is cut to 2.
  FSelStart = SelStart();
  FSelLength = std::clamp(Value, 0, Utf16Length(Text()) - FSelStart);
  if (QLineEdit* e = Edit()) e->setSelection(FSelStart, FSelLength);
}

std::string TCustomEdit::SelText() const { return SelectedText(*this); }

void TCustomEdit::SetSelText(const std::string& Value) { ReplaceSelection(*this, Value); }

void TCustomEdit::SelectAll()
{
  FSelStart = 0;
  FSelLength = Utf16Length(Text());
  if (QLineEdit* e = Edit()) e->selectAll();
}

void TCustomEdit::SetMaxLength(int Value)
{
  FMaxLength = std::max(0, Value);
  if (QLineEdit* e = Edit()) {
    const QString keep = e->text();
    e->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
    if (e->text() != keep) e->setText(keep);  // Qt would cut the text
  }
}

void TCustomEdit::SetEchoMode(TEchoMode Value)
{
  FEchoMode = Value;
  // A password character left in place would keep the text hidden, because PushStateToWidget
  // checks it as well as the mode.
  if (Value != emPassword) FPasswordChar = 0;
  PushStateToWidget();
}

void TCustomEdit::SetPasswordChar(char Value)
{
  FPasswordChar = Value;
  // A character turns password mode on and 0 returns to normal display, which also replaces
  // emNone.
  FEchoMode = Value ? emPassword : emNormal;
  PushStateToWidget();
}

void TCustomEdit::SetReadOnly(bool Value)
{
  FReadOnly = Value;
  if (QLineEdit* e = Edit()) e->setReadOnly(Value);
}

void TCustomEdit::SetAlignment(TAlignment Value)
{
  FAlignment = Value;
  if (QLineEdit* e = Edit()) e->setAlignment(QtAlignment(Value));
}

void TCustomEdit::SetTextHint(const std::string& Value)
{
  FTextHint = Value;
  if (QLineEdit* e = Edit()) e->setPlaceholderText(StdQ(Value));
}

// ---------------------------------------------------------------------------
// TCustomMemo

// The lines of the memo's text: split at line feeds (a last line feed ends
// the last line); changes write the text back, lines joined by line feeds.
class TMemoStrings : public TStrings {
public:
  // Nothing is cached: the memo's text is the one store, each access splits it anew and each
  // change writes it back whole. The memo owns this object through FLines, so the reference lasts
  // as long as it is used.
  explicit TMemoStrings(TCustomMemo& Memo) : FMemo(Memo) {}
  void Insert(int Index, const std::string& S) override
  {
    auto lines = Split();
    // An index equal to the number of lines adds a line at the end.
    Check(Index >= 0 && Index <= static_cast<int>(lines.size()), "List index out of bounds");
    lines.insert(lines.begin() + Index, S);
    Join(lines);
  }
  void Delete(int Index) override
  {
    auto lines = Split();
    CheckIndex(Index, static_cast<int>(lines.size()));
    lines.erase(lines.begin() + Index);
    Join(lines);
  }
  void Clear() override { FMemo.SetText(""); }

protected:
  std::string Get(int Index) const override
  {
    const auto lines = Split();
    CheckIndex(Index, static_cast<int>(lines.size()));
    return lines[Index];
  }
  int GetCount() const override { return static_cast<int>(Split().size()); }
  void Put(int Index, const std::string& S) override
  {
    auto lines = Split();
    CheckIndex(Index, static_cast<int>(lines.size()));
    lines[Index] = S;
    Join(lines);
  }
  // One change: CR LF and CR become LF, a last line feed goes.
  void SetTextStr(const std::string& Value) override
  {
    std::string text;
    for (std::size_t i = 0; i < Value.size(); ++i) {
      // "a\r\nb\rc\n" becomes "a\nb\nc": the CR writes the line feed, the LF of a CR LF pair is
      // skipped, and the last line feed is removed below.
      if (Value[i] == '\r') {
        text += '\n';
        if (i + 1 < Value.size() && Value[i + 1] == '\n') ++i;
      } else {
        text += Value[i];
      }
    }
    // One line feed at most is removed, as it ends the last line and does not start another.
    if (!text.empty() && text.back() == '\n') text.pop_back();
    FMemo.SetText(text);
  }

private:
  std::vector<std::string> Split() const
  {
    std::vector<std::string> lines;
    const std::string& text = FMemo.Text();
    std::size_t start = 0;
    // "a\n\nb" gives "a", "" and "b"; "a\n" gives just "a", because the loop ends once start
    // reaches the end of the text. An empty text has no lines.
    while (start < text.size()) {
      const std::size_t end = text.find('\n', start);
      if (end == std::string::npos) {
        lines.push_back(text.substr(start));
        break;
      }
      lines.push_back(text.substr(start, end - start));
      start = end + 1;
    }
    return lines;
  }
  void Join(const std::vector<std::string>& Lines)
  {
    std::string text;
    // The separator goes before each line but the first, so no line feed follows the last one.
    for (std::size_t i = 0; i < Lines.size(); ++i) text += (i ? "\n" : "") + Lines[i];
    FMemo.SetText(text);
  }
  TCustomMemo& FMemo;
};

TCustomMemo::TCustomMemo(TComponent* AOwner) : TWinControl(AOwner), FLines(std::make_unique<TMemoStrings>(*this))
{
  SetTabStop(true);
  FControlStyle.Exclude(csSetCaption);
  SetBounds(0, 0, 150, 90);
}

TCustomMemo::~TCustomMemo() = default;

TStrings& TCustomMemo::Lines() const { return *FLines; }
// Null without a widget; the unchecked cast relies on the factory below making a QPlainTextEdit.
QPlainTextEdit* TCustomMemo::Memo() const { return static_cast<QPlainTextEdit*>(Widget()); }

void TCustomMemo::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  if (LclWidgetFactoryRegistered(typeid(TCustomMemo))) return;
  LclRegisterWidgetFactory<TCustomMemo>([](TWinControl& Control, const TCreateParams& Params) -> QWidget* {
    auto* memo = new QPlainTextEdit(Params.WndParent);
    LclInstallEventBridge(Control, *memo);
    // Unlike QLineEdit's textEdited, textChanged also fires when code sets the text. FFromWidget
    // must therefore be up around each setPlainText, so that WidgetTextChanged ignores the echo.
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo] {
      TLclStdCtrlsBridge::Call<TCustomMemo>(
          memo, [&](TCustomMemo& C) { TLclStdCtrlsBridge::MemoTextChanged(C, memo->toPlainText().toStdString()); });
    });
    return memo;
  });
}

void TCustomMemo::PushColorToWidget()
{
  TWinControl::PushColorToWidget();
  PushBaseColor(Widget(), WidgetColor());
}

void TCustomMemo::PushStateToWidget()
{
  TWinControl::PushStateToWidget();
  QPlainTextEdit* m = Memo();
  if (!m) return;
  {
    FFromWidget = true;
    const auto done = VtOnScopeExit([&] { FFromWidget = false; });
    // setPlainText resets the caret and the undo history. Setters such as SetWordWrap come through
    // here too, so an unchanged text is left alone.
    if (m->toPlainText().toStdString() != Text()) m->setPlainText(StdQ(Text()));
  }
  m->setLineWrapMode(FWordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
  const auto policy = [](bool On, bool Auto) {
    return On ? (Auto ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOn) : Qt::ScrollBarAlwaysOff;
  };
  // The comparison relies on the automatic styles being declared from ssAutoHorizontal onwards.
  // ssVertical gives no horizontal bar and a permanent vertical one; ssAutoVertical shows the
  // vertical one when needed.
  const bool autoBars = FScrollBars >= ssAutoHorizontal;
  const bool h = FScrollBars == ssHorizontal || FScrollBars == ssBoth || FScrollBars == ssAutoHorizontal ||
                 FScrollBars == ssAutoBoth;
  const bool v = FScrollBars == ssVertical || FScrollBars == ssBoth || FScrollBars == ssAutoVertical ||
                 FScrollBars == ssAutoBoth;
  m->setHorizontalScrollBarPolicy(policy(h, autoBars));
  m->setVerticalScrollBarPolicy(policy(v, autoBars));
  m->setReadOnly(FReadOnly);
  m->setTabChangesFocus(!FWantTabs);
  m->setFrameShape(BorderStyle() == bsNone ? QFrame::NoFrame : QFrame::StyledPanel);
}

void TCustomMemo::TextChanged()
{
  if (!FFromWidget)
    if (QPlainTextEdit* m = Memo()) {
      // The flag is up just for this block, which ends before Change, so a handler of a change
      // made by code can set the text again and have it reach the widget.
      FFromWidget = true;
      const auto done = VtOnScopeExit([&] { FFromWidget = false; });
      m->setPlainText(StdQ(Text()));
    }
  Change();
}

void TCustomMemo::WidgetTextChanged(const std::string& Value)
{
  // This is the echo of a text the control itself is writing; taking it in would run the change a
  // second time.
  if (FFromWidget) return;
  FFromWidget = true;
  const auto done = VtOnScopeExit([&] { FFromWidget = false; });
  SetText(Value);
}

void TCustomMemo::Change()
{
  if (OnChange) OnChange(this);
}

void TCustomMemo::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  // The inherited handling runs first and may alter Key, so the test below sees what is left of
  // it. Return with Shift, Ctrl, Alt or Meta stays with the memo.
  TWinControl::KeyDown(Key, Shift);
  if (Key != VK_RETURN || FWantReturns || !(Shift * TShiftState{ssShift, ssCtrl, ssAlt, ssMeta}).Empty()) return;
  // Return without WantReturns is the form's (its default button).
  Key = 0;
  // The nearest ancestor that implements ILclFormKeys gets the key, and the search stops there.
  // Without one the key is just swallowed.
  for (TWinControl* p = Parent(); p; p = p->Parent())
    if (auto* form = dynamic_cast<ILclFormKeys*>(p)) {
      form->DialogKey(VK_RETURN, Shift);
      break;
    }
}

void TCustomMemo::SetWordWrap(bool Value)
{
  FWordWrap = Value;
  PushStateToWidget();
}

void TCustomMemo::SetScrollBars(TScrollStyle Value)
{
  FScrollBars = Value;
  PushStateToWidget();
}

void TCustomMemo::SetReadOnly(bool Value)
{
  FReadOnly = Value;
  if (QPlainTextEdit* m = Memo()) m->setReadOnly(Value);
}

void TCustomMemo::SetWantTabs(bool Value)
{
  FWantTabs = Value;
  if (QPlainTextEdit* m = Memo()) m->setTabChangesFocus(!Value);
}

int TCustomMemo::SelStart() const
{
  // For a selection this is its lower end whichever way it was dragged; without one it is the
  // caret.
  if (QPlainTextEdit* m = Memo()) return m->textCursor().selectionStart();
  return FSelStart;
}

void TCustomMemo::SetSelStart(int Value)
{
  FSelStart = std::clamp(Value, 0, Utf16Length(Text()));
  FSelLength = 0;
  if (QPlainTextEdit* m = Memo()) {
    // textCursor returns a copy, so the move shows in the memo once setTextCursor puts the copy
    // back.
    QTextCursor c = m->textCursor();
    c.setPosition(FSelStart);
    m->setTextCursor(c);
  }
}

int TCustomMemo::SelLength() const
{
  if (QPlainTextEdit* m = Memo()) return m->textCursor().selectionEnd() - m->textCursor().selectionStart();
  return FSelLength;
}

void TCustomMemo::SetSelLength(int Value)
{
  FSelStart = SelStart();
  FSelLength = std::clamp(Value, 0, Utf16Length(Text()) - FSelStart);
  if (QPlainTextEdit* m = Memo()) {
    QTextCursor c = m->textCursor();
    // The first setPosition moves caret and anchor together; the second keeps the anchor, which
    // makes the selection. Start 2 and length 3 select positions 2 to 5 with the caret at 5.
    c.setPosition(FSelStart);
    c.setPosition(FSelStart + FSelLength, QTextCursor::KeepAnchor);
    m->setTextCursor(c);
  }
}

std::string TCustomMemo::SelText() const { return SelectedText(*this); }

void TCustomMemo::SetSelText(const std::string& Value) { ReplaceSelection(*this, Value); }

void TCustomMemo::SelectAll()
{
  // SetSelStart must come first: it sets the length to 0, and SetSelLength measures from the start
  // it finds.
  SetSelStart(0);
  SetSelLength(Utf16Length(Text()));
}

// ---------------------------------------------------------------------------
// TCustomComboBox

namespace {
// The combo box's widget: it tells the control when its list opens and
// closes (only a list that opened closes: Qt also calls hidePopup when a
// hidden parent hides the box), and lets an owner-drawn control draw its
// edit part.
class TLclComboWidget : public QComboBox {
public:
  using QComboBox::QComboBox;
  void showPopup() override
  {
    int listWidth = width();
    // The drop-down event comes before the list is measured and shown, so an OnDropDown handler
    // can still fill Items or set ItemWidth. A box 100 wide with ItemWidth 250 gets a list of up
    // to 250; with ItemWidth 0 the limit is 100.
    TLclStdCtrlsBridge::Call<TCustomComboBox>(this, [&](TCustomComboBox& C) {
      TLclStdCtrlsBridge::ComboDropDown(C);
      listWidth = std::max(listWidth, C.ItemWidth());
    });
    // Qt would widen the list to its widest item: it is ItemWidth wide, at
    // least the box's width.
    if (QWidget* list = view()->parentWidget()) list->setMaximumWidth(listWidth);
    // Raised before the inherited call, so a close that happens inside it is still reported.
    FOpen = true;
    QComboBox::showPopup();
  }
  void hidePopup() override
  {
    // The flag is lowered before the inherited call, so a nested hidePopup finds it down and
    // CloseUp runs once per opening.
    const bool wasOpen = std::exchange(FOpen, false);
    QComboBox::hidePopup();
    if (wasOpen)
      TLclStdCtrlsBridge::Call<TCustomComboBox>(this, [](TCustomComboBox& C) { TLclStdCtrlsBridge::ComboCloseUp(C); });
  }

protected:
  void paintEvent(QPaintEvent* Event) override
  {
    // The two owner-drawn styles go to the control's own painting; other styles, or a box without
    // its control, are painted by Qt.
    auto* c = dynamic_cast<TCustomComboBox*>(LclControlOf(this));
    if (!c || (c->Style() != csOwnerDrawFixed && c->Style() != csOwnerDrawVariable)) {
      QComboBox::paintEvent(Event);
      return;
    }
    TLclStdCtrlsBridge::ComboPaintEdit(*c, *this);
  }

private:
  bool FOpen = false;
};
}  // namespace

TCustomComboBox::TCustomComboBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TLclItemStrings>(static_cast<ILclItemsView&>(*this))), FCanvas(LclNewControlCanvas())
{
  SetTabStop(true);
  FControlStyle.Exclude(csSetCaption);
  FControlStyle.Exclude(csClickEvents);
  SetBounds(0, 0, 100, 23);
}

TCustomComboBox::~TCustomComboBox()
{
  // The widget's signals must not reach a half-destroyed control.
  DestroyWnd();
}

TStrings& TCustomComboBox::Items() const { return *FItems; }
// Null without a widget; the factory below makes the QComboBox this cast counts on.
QComboBox* TCustomComboBox::Combo() const { return static_cast<QComboBox*>(Widget()); }

// Just csDropDown and csSimple have a typing field. The widget's factory reads this once, when it
// makes the box.
bool TCustomComboBox::ReadOnly() const { return FStyle != csDropDown && FStyle != csSimple; }

void TCustomComboBox::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  if (LclWidgetFactoryRegistered(typeid(TCustomComboBox))) return;
  LclRegisterWidgetFactory<TCustomComboBox>([](TWinControl& Control, const TCreateParams& Params) -> QWidget* {
    auto& c = static_cast<TCustomComboBox&>(Control);
    auto* box = new TLclComboWidget(Params.WndParent);
    box->setEditable(!c.ReadOnly());
    // Qt would otherwise add a typed text to the list on Return, and the widget's rows would no
    // longer match Items.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setItemDelegate(new TLclItemDelegate(
        box,
        [box](TLclItemPaint& Item) {
          // False unless the control reports the row as drawn, which is also the answer when the
          // box has no control.
          bool drawn = false;
          TLclStdCtrlsBridge::Call<TCustomComboBox>(
              box, [&](TCustomComboBox& C) { drawn = TLclStdCtrlsBridge::ComboPaintItem(C, Item); });
          return drawn;
        },
        [box](const QModelIndex& Index) {
          int h = 0;
          TLclStdCtrlsBridge::Call<TCustomComboBox>(
              box, [&](TCustomComboBox& C) { h = TLclStdCtrlsBridge::ComboItemHeight(C, Index.row()); });
          return h;
        }));
    LclInstallEventBridge(Control, *box);
    // Qt emits activated for a choice by the user, even of the item already chosen, and not for
    // setCurrentIndex called from code.
    QObject::connect(box, &QComboBox::activated, box, [box](int Index) {
      TLclStdCtrlsBridge::Call<TCustomComboBox>(box, [&](TCustomComboBox& C) { TLclStdCtrlsBridge::ComboActivated(C, Index); });
    });
    // A box that is not editable has no line edit. Where there is one, it is a widget of its own
    // that receives the keys and the mouse, so it needs the event bridge as well.
    if (QLineEdit* edit = box->lineEdit()) {
      LclInstallEventBridge(Control, *edit);
      QObject::connect(edit, &QLineEdit::textEdited, box, [box](const QString& S) {
        TLclStdCtrlsBridge::Call<TCustomComboBox>(
            box, [&](TCustomComboBox& C) { TLclStdCtrlsBridge::ComboTextEdited(C, S.toStdString()); });
      });
    }
    return box;
  });
}

void TCustomComboBox::PushItemsToWidget()
{
  QComboBox* box = Combo();
  if (!box) return;
  FPushing = true;
  const auto done = VtOnScopeExit([&] { FPushing = false; });
  // clear also loses the box's current row, so PushItemIndex restores it once the rows are back.
  box->clear();
  for (int i = 0; i < FItems->Count(); ++i) InsertWidgetItem(*box, i);
  PushItemIndex();
}

void TCustomComboBox::InsertWidgetItem(QComboBox& Box, int Index)
{
  // A separator takes up a row in the box as it does in Items, so the row numbers of both stay
  // equal.
  if (IsSeparatorItem(Index))
    Box.insertSeparator(Index);
  else
    Box.insertItem(Index, StdQ(FItems->Strings(Index)));
}

void TCustomComboBox::PushItemIndex()
{
  QComboBox* box = Combo();
  if (!box) return;
  // The old value is put back rather than false: callers such as PushItemsToWidget still hold the
  // flag, and lowering it here would end their protection early.
  const bool wasPushing = FPushing;
  FPushing = true;
  const auto done = VtOnScopeExit([&] { FPushing = wasPushing; });
  box->setCurrentIndex(FItemIndex);
  // setCurrentIndex overwrites the typing field with the item's text, or empties it for -1. A
  // typed text that matches no item is put back here.
  if (box->isEditable() && box->currentText() != StdQ(Text())) box->setEditText(StdQ(Text()));
}

void TCustomComboBox::PushColorToWidget()
{
  TWinControl::PushColorToWidget();
  PushBaseColor(Widget(), WidgetColor());
}

void TCustomComboBox::PushStateToWidget()
{
  TWinControl::PushStateToWidget();
  QComboBox* box = Combo();
  if (!box) return;
  PushItemsToWidget();
  // At least one row stays visible, even with a DropDownCount of 0 or less.
  box->setMaxVisibleItems(std::max(1, FDropDownCount));
  if (box->isEditable()) {
    box->completer()->setCaseSensitivity(FAutoCompleteText.Contains(cbactSearchCaseSensitive) ? Qt::CaseSensitive
                                                                                             : Qt::CaseInsensitive);
    box->completer()->setCompletionMode(AutoComplete() ? QCompleter::InlineCompletion
                                                       : QCompleter::UnfilteredPopupCompletion);
    if (!AutoComplete()) box->setCompleter(nullptr);
  }
  box->view()->setMinimumWidth(FItemWidth);
}

bool TCustomComboBox::DeferWhilePainting() { return TLclStdCtrlsBridge::DeferResync(*this, Combo()); }

void TCustomComboBox::ItemInserted(int Index)
{
  // The current index follows its item even when the widget's update is put off, since the later
  // resync reads it. With index 2, an insertion at 1 makes it 3 and an insertion at 3 leaves it.
  if (FItemIndex >= Index) ++FItemIndex;
  if (DeferWhilePainting()) return;
  if (QComboBox* box = Combo()) {
    FPushing = true;
    const auto done = VtOnScopeExit([&] { FPushing = false; });
    InsertWidgetItem(*box, Index);
    // Qt makes the first item put into an empty box current by itself; this returns the box to the
    // control's own index, such as -1.
    PushItemIndex();
  }
}

void TCustomComboBox::ItemDeleted(int Index)
{
  // Deleting the current item leaves none current, and a deletion before it moves the index down
  // by one. Text is not changed here.
  if (FItemIndex == Index)
    FItemIndex = -1;
  else if (FItemIndex > Index)
    --FItemIndex;
  if (DeferWhilePainting()) return;
  if (QComboBox* box = Combo()) {
    FPushing = true;
    const auto done = VtOnScopeExit([&] { FPushing = false; });
    box->removeItem(Index);
    PushItemIndex();
  }
}

void TCustomComboBox::ItemChanged(int Index)
{
  if (DeferWhilePainting()) return;
  if (QComboBox* box = Combo()) {
    FPushing = true;
    const auto done = VtOnScopeExit([&] { FPushing = false; });
    // A separator row shows no text, so there is nothing to write to it.
    if (!IsSeparatorItem(Index)) box->setItemText(Index, StdQ(FItems->Strings(Index)));
  }
}

void TCustomComboBox::ItemsCleared()
{
  FItemIndex = -1;
  if (DeferWhilePainting()) return;
  PushItemsToWidget();
}

void TCustomComboBox::Clear()
{
  // Clearing the items resets the current index but not the text, which is why the text is emptied
  // separately.
  FItems->Clear();
  SetText("");
}

void TCustomComboBox::SetItemIndex(int Value)
{
  // -1 is allowed and means no item; the text then becomes empty.
  Check(Value >= -1 && Value < FItems->Count(), "Combo box item index out of bounds");
  if (Value == FItemIndex) return;
  FItemIndex = Value;
  PushItemIndex();
  // With the flag up, TextChanged keeps the index given instead of searching by text. In "a", "b",
  // "a", setting 2 would otherwise end at 0, the first match.
  FPushing = true;
  const auto done = VtOnScopeExit([&] { FPushing = false; });
  SetText(Value >= 0 ? FItems->Strings(Value) : std::string());
}

void TCustomComboBox::TextChanged()
{
  if (!FPushing) {
    // Text set by code: the item with that text becomes current.
    FItemIndex = -1;
    // The comparison is exact, case included, and the first match wins. Without a match the index
    // stays -1 and the text stands by itself.
    for (int i = 0; i < FItems->Count() && FItemIndex < 0; ++i)
      if (FItems->Strings(i) == Text()) FItemIndex = i;
    PushItemIndex();
  } else if (QComboBox* box = Combo(); box && box->isEditable() && box->currentText() != StdQ(Text())) {
    box->setEditText(StdQ(Text()));
  }
  Change();
}

void TCustomComboBox::WidgetActivated(int Index)
{
  // A row the control's list does not have is ignored.
  if (Index < 0 || Index >= FItems->Count()) return;
  FItemIndex = Index;
  {
    FPushing = true;
    const auto done = VtOnScopeExit([&] { FPushing = false; });
    SetText(FItems->Strings(Index));
  }
  // Select runs after the flag is lowered, so an OnSelect handler that sets Text gets the usual
  // search for the item.
  Select();
}

void TCustomComboBox::WidgetTextEdited(const std::string& Value)
{
  // Typing a text that equals an item makes that item current, and any other text leaves none. The
  // box itself is not touched, as it already shows what was typed.
  FItemIndex = -1;
  for (int i = 0; i < FItems->Count() && FItemIndex < 0; ++i)
    if (FItems->Strings(i) == Value) FItemIndex = i;
  FPushing = true;
  const auto done = VtOnScopeExit([&] { FPushing = false; });
  SetText(Value);
}

void TCustomComboBox::SetStyle(TComboBoxStyle Value)
{
  if (FStyle == Value) return;
  FStyle = Value;
  // Whether the box can be edited is decided in the widget's factory, so a new style needs a new
  // widget.
  RecreateWnd();
}

void TCustomComboBox::SetDropDownCount(int Value)
{
  FDropDownCount = Value;
  if (QComboBox* box = Combo()) box->setMaxVisibleItems(std::max(1, Value));
}

bool TCustomComboBox::DroppedDown() const { return FDroppedDown; }

void TCustomComboBox::SetDroppedDown(bool Value)
{
  // FDroppedDown is not set here: showPopup and hidePopup change it through the bridge, together
  // with their events.
  if (Value == FDroppedDown) return;
  if (Value)
    Handle();
  QComboBox* box = Combo();
  if (!box) return;
  if (Value)
    box->showPopup();
  else
    box->hidePopup();
}

void TCustomComboBox::SetAutoComplete(bool Value)
{
  if (Value)
    FAutoCompleteText.Include(cbactEnabled);
  else
    FAutoCompleteText.Exclude(cbactEnabled);
  // PushStateToWidget takes the completer off a box without auto-completion; a new box starts with
  // Qt's default one again.
  RecreateWnd();
}

void TCustomComboBox::SetAutoCompleteText(TComboBoxAutoCompleteText Value)
{
  FAutoCompleteText = Value;
  RecreateWnd();
}

void TCustomComboBox::SetItemHeight(int Value)
{
  FItemHeight = std::max(0, Value);
  // The new layout makes the view ask the delegate for the row heights again.
  if (QComboBox* box = Combo()) box->view()->doItemsLayout();
}

void TCustomComboBox::SetItemWidth(int Value)
{
  FItemWidth = std::max(0, Value);
  if (QComboBox* box = Combo()) box->view()->setMinimumWidth(FItemWidth);
}

bool TCustomComboBox::Sorted() const { return FItems->Sorted(); }

void TCustomComboBox::SetSorted(bool Value)
{
  if (Value == Sorted()) return;
  // Sorting moves the items but not FItemIndex, so the current item is remembered by its text and
  // looked up afterwards: with "c", "a" and index 0, sorting gives "a", "c" and index 1.
  const std::string current = FItemIndex >= 0 ? FItems->Strings(FItemIndex) : std::string();
  FItems->SetSorted(Value);
  if (FItemIndex >= 0) FItemIndex = FItems->IndexOf(current);
  PushItemIndex();
}

int TCustomComboBox::SelStart() const
{
  QComboBox* box = Combo();
  // A box without a typing field has no line edit, and the stored value answers, as it does when
  // there is no widget.
  if (QLineEdit* e = box ? box->lineEdit() : nullptr)
    return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
  return FSelStart;
}

void TCustomComboBox::SetSelStart(int Value)
{
  FSelStart = std::clamp(Value, 0, Utf16Length(Text()));
  FSelLength = 0;
  QComboBox* box = Combo();
  if (QLineEdit* e = box ? box->lineEdit() : nullptr) e->setCursorPosition(FSelStart);
}

int TCustomComboBox::SelLength() const
{
  QComboBox* box = Combo();
  if (QLineEdit* e = box ? box->lineEdit() : nullptr)
    return e->hasSelectedText() ? static_cast<int>(e->selectedText().size()) : 0;
  return FSelLength;
}

void TCustomComboBox::SetSelLength(int Value)
{
  // Starts from the caret of the typing field, so a position the user has moved to counts rather
  // than the one last stored.
  FSelStart = SelStart();
  FSelLength = std::clamp(Value, 0, Utf16Length(Text()) - FSelStart);
  QComboBox* box = Combo();
  if (QLineEdit* e = box ? box->lineEdit() : nullptr) e->setSelection(FSelStart, FSelLength);
}

std::string TCustomComboBox::SelText() const { return SelectedText(*this); }

void TCustomComboBox::SetSelText(const std::string& Value) { ReplaceSelection(*this, Value); }

void TCustomComboBox::Change()
{
  if (OnChange) OnChange(this);
}

void TCustomComboBox::Select()
{
  if (OnSelect) OnSelect(this);
}

void TCustomComboBox::DropDown()
{
  if (OnDropDown) OnDropDown(this);
}

void TCustomComboBox::CloseUp()
{
  if (OnCloseUp) OnCloseUp(this);
}

void TCustomComboBox::DrawItem(int Index, TRect ARect, TOwnerDrawState State)
{
  // A handler replaces the default drawing altogether, including the fill of the background.
  if (OnDrawItem) {
    OnDrawItem(this, Index, ARect, State);
    return;
  }
  DrawItemText(*FCanvas, *FItems, Index, ARect);
}

void TCustomComboBox::MeasureItem(int Index, int& AHeight)
{
  if (OnMeasureItem) OnMeasureItem(this, Index, AHeight);
}

bool TCustomComboBox::OwnerDrawsItems() const { return FStyle == csOwnerDrawFixed || FStyle == csOwnerDrawVariable; }

bool TCustomComboBox::PaintItem(TLclItemPaint& Item)
{
  if (!OwnerDrawsItems()) return false;
  const int index = Item.Index.row();
  // The box may still show rows that Items has lost while an update is put off until the paint
  // ends. Such a row counts as drawn, so that no item is read for it.
  if (index < 0 || index >= FItems->Count()) return true;
  PaintOwnerDrawn(*this, *FCanvas, Item, [&] { DrawItem(index, Item.Rect, Item.State); });
  return true;
}

void TCustomComboBox::PaintEditPart(QComboBox& Box)
{
  QStylePainter painter(&Box);
  QStyleOptionComboBox option;
  option.initFrom(&Box);
  // The box is drawn as one that cannot be edited, with its frame and arrow; the item is then
  // painted into the field the style reports.
  option.editable = false;
  option.frame = true;
  option.subControls = QStyle::SC_All;
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  const QRect r = Box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &Box);
  TLclItemPaint item;
  item.Painter = &painter;
  item.Rect = Bounds(r.x(), r.y(), r.width(), r.height());
  item.State = {odComboBoxEdit};
  // With the focus the field is marked selected as well, which makes PaintOwnerDrawn use the
  // highlight colours.
  if (Box.hasFocus()) item.State = item.State + TOwnerDrawState{odFocused, odSelected};
  if (!Box.isEnabled()) item.State.Include(odDisabled);
  // Keeps the item's drawing off the frame and the arrow.
  painter.setClipRect(r);
  // FItemIndex may be -1 here. The default drawing then just fills the field, and an OnDrawItem
  // handler receives -1 as its index.
  PaintOwnerDrawn(*this, *FCanvas, item, [&] { DrawItem(FItemIndex, item.Rect, item.State); });
}

// ---------------------------------------------------------------------------
// TCustomListBox

TCustomListBox::TCustomListBox(TComponent* AOwner)
    : TWinControl(AOwner), FItems(std::make_unique<TLclItemStrings>(static_cast<ILclItemsView&>(*this))), FCanvas(LclNewControlCanvas())
{
  SetTabStop(true);
  FControlStyle.Exclude(csSetCaption);
  FControlStyle.Exclude(csClickEvents);  // OnClick is the user's change of the current item
  SetBounds(0, 0, 100, 100);
}

// The widget goes while FItems and FSelected still exist; left to the base class, its last signals
// could reach handlers whose members are gone.
TCustomListBox::~TCustomListBox() { DestroyWnd(); }

TStrings& TCustomListBox::Items() const { return *FItems; }
int TCustomListBox::Count() const { return FItems->Count(); }
QListWidget* TCustomListBox::List() const { return static_cast<QListWidget*>(Widget()); }

void TCustomListBox::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  if (LclWidgetFactoryRegistered(typeid(TCustomListBox))) return;
  LclRegisterWidgetFactory<TCustomListBox>([](TWinControl& Control, const TCreateParams& Params) -> QWidget* {
    auto* list = new QListWidget(Params.WndParent);
    list->setItemDelegate(new TLclItemDelegate(
        list,
        [list](TLclItemPaint& Item) {
          bool drawn = false;
          TLclStdCtrlsBridge::Call<TCustomListBox>(
              list, [&](TCustomListBox& C) { drawn = TLclStdCtrlsBridge::ListPaintItem(C, Item); });
          return drawn;
        },
        [list](const QModelIndex&) {
          int h = 0;
          TLclStdCtrlsBridge::Call<TCustomListBox>(list, [&](TCustomListBox& C) { h = TLclStdCtrlsBridge::ListItemHeight(C); });
          return h;
        }));
    LclInstallEventBridge(Control, *list);
    // In a Qt item view the mouse events arrive at the viewport, a child widget, so it is bridged
    // in addition to the list.
    LclBridgeViewport(Control, *list);
    QObject::connect(list, &QListWidget::currentRowChanged, list, [list](int Row) {
      TLclStdCtrlsBridge::Call<TCustomListBox>(list, [&](TCustomListBox& C) { TLclStdCtrlsBridge::ListCurrentChanged(C, Row); });
    });
    // Both signals are needed: a click on a row that is current but not selected changes the
    // selection alone, and currentRowChanged stays silent.
    QObject::connect(list, &QListWidget::itemSelectionChanged, list, [list] {
      TLclStdCtrlsBridge::Call<TCustomListBox>(list, [&](TCustomListBox& C) { TLclStdCtrlsBridge::ListSelectionChanged(C); });
    });
    return list;
  });
}

void TCustomListBox::PushStateToWidget()
{
  TWinControl::PushStateToWidget();
  QListWidget* list = List();
  if (!list) return;
  // The mode comes before the items, because the selection pushed with them depends on it: in
  // single mode the widget would keep just one of several selected rows. ExtendedSelect matters
  // just together with MultiSelect.
  list->setSelectionMode(!FMultiSelect     ? QAbstractItemView::SingleSelection
                         : FExtendedSelect ? QAbstractItemView::ExtendedSelection
                                           : QAbstractItemView::MultiSelection);
  // Uniform sizes let the view measure one row and use it for all, which would be wrong where rows
  // may differ in height.
  list->setUniformItemSizes(FStyle != lbOwnerDrawVariable);
  PushItemsToWidget();
  // Scrolling needs the rows to exist, so it follows PushItemsToWidget.
  SetTopIndex(FTopIndex);
}

void TCustomListBox::PushColorToWidget()
{
  TWinControl::PushColorToWidget();
  PushBaseColor(Widget(), WidgetColor());
}

void TCustomListBox::InitWidgetItem(int Index)
{
  // Needs a widget; the callers have checked for one.
  List()->insertItem(Index, StdQ(FItems->Strings(Index)));
}

void TCustomListBox::PushItemsToWidget()
{
  QListWidget* list = List();
  if (!list) return;
  // Clearing and refilling the list changes its current row. Without the flag those signals would
  // overwrite FItemIndex and FSelected before PushSelectionToWidget could restore them.
  FPushing = true;
  const auto done = VtOnScopeExit([&] { FPushing = false; });
  list->clear();
  for (int i = 0; i < FItems->Count(); ++i) InitWidgetItem(i);
  PushSelectionToWidget();
}

void TCustomListBox::PushSelectionToWidget()
{
  QListWidget* list = List();
  if (!list) return;
  // Restored rather than cleared, since this also runs inside PushItemsToWidget and the item
  // notifications, which still need the flag.
  const bool wasPushing = FPushing;
  FPushing = true;
  const auto done = VtOnScopeExit([&] { FPushing = wasPushing; });
  // In multiple selection NoUpdate moves just the current row, and the loop below sets the
  // selection from FSelected. In single selection the current row is also the selected one.
  if (FItemIndex >= 0)
    list->setCurrentRow(FItemIndex, FMultiSelect ? QItemSelectionModel::NoUpdate : QItemSelectionModel::ClearAndSelect);
  else
    list->setCurrentRow(-1);
  if (!FMultiSelect) {
    if (FItemIndex < 0) list->clearSelection();
    return;
  }
  // Stops at the shorter of the two, since the widget's rows can lag behind the control's list
  // while an update is put off.
  for (int i = 0; i < list->count() && i < static_cast<int>(FSelected.size()); ++i) list->item(i)->setSelected(FSelected[i]);
}

void TCustomListBox::ItemInserted(int Index)
{
  if (FItemIndex >= Index) ++FItemIndex;
  // FSelected holds one entry per item and must grow, shrink and clear with the list, before any
  // early return, or later indexes would point at the wrong item.
  FSelected.insert(FSelected.begin() + Index, false);
  if (DeferWhilePainting()) return;
  if (List()) {
    FPushing = true;
    const auto done = VtOnScopeExit([&] { FPushing = false; });
    InitWidgetItem(Index);
    PushSelectionToWidget();
  }
}

void TCustomListBox::ItemDeleted(int Index)
{
  if (FItemIndex == Index)
    FItemIndex = -1;
  else if (FItemIndex > Index)
    --FItemIndex;
  FSelected.erase(FSelected.begin() + Index);
  if (DeferWhilePainting()) return;
  if (QListWidget* list = List()) {
    FPushing = true;
    const auto done = VtOnScopeExit([&] { FPushing = false; });
    // takeItem removes the row and hands its ownership to the caller, so it has to be deleted
    // here.
    delete list->takeItem(Index);
    PushSelectionToWidget();
  }
}

void TCustomListBox::ItemChanged(int Index)
{
  if (DeferWhilePainting()) return;
  // A changed text leaves current row and selection alone, so FPushing is not needed. The row is
  // looked up first, as the widget might not have it.
  if (QListWidget* list = List())
    if (QListWidgetItem* item = list->item(Index)) item->setText(StdQ(FItems->Strings(Index)));
}

void TCustomListBox::ItemsCleared()
{
  FItemIndex = -1;
  FSelected.clear();
  if (DeferWhilePainting()) return;
  PushItemsToWidget();
}

void TCustomListBox::Clear() { FItems->Clear(); }

bool TCustomListBox::DeferWhilePainting() { return TLclStdCtrlsBridge::DeferResync(*this, List()); }

void TCustomListBox::CheckItemIndex(int Index) const
{
  Check(Index >= 0 && Index < FItems->Count(), "List index out of bounds");
}

void TCustomListBox::SetItemIndex(int Value)
{
  Check(Value >= -1 && Value < FItems->Count(), "List box item index out of bounds");
  if (Value == FItemIndex) return;
  FItemIndex = Value;
  // In single selection the selected flag moves with the index, and -1 leaves nothing selected. In
  // multiple selection the flags stay and just the current row moves.
  if (!FMultiSelect) std::fill(FSelected.begin(), FSelected.end(), false);
  if (Value >= 0 && !FMultiSelect) FSelected[Value] = true;
  PushSelectionToWidget();
}

bool TCustomListBox::Selected(int Index) const
{
  CheckItemIndex(Index);
  return FSelected[Index];
}

void TCustomListBox::SetSelected(int Index, bool Value)
{
  CheckItemIndex(Index);
  if (FSelected[Index] == Value) return;
  if (!FMultiSelect) {
    // In single selection the current and the selected item are the same, so the change goes
    // through SetItemIndex; deselecting leaves no current item.
    SetItemIndex(Value ? Index : -1);
    return;
  }
  FSelected[Index] = Value;
  PushSelectionToWidget();
}

int TCustomListBox::SelCount() const
{
  // -1 says that the count does not apply to a single-selection list.
  return FMultiSelect ? static_cast<int>(std::count(FSelected.begin(), FSelected.end(), true)) : -1;
}

void TCustomListBox::SetMultiSelect(bool Value)
{
  if (FMultiSelect == Value) return;
  FMultiSelect = Value;
  // A change of mode starts from a selection both modes can hold: the current item, or nothing.
  std::fill(FSelected.begin(), FSelected.end(), false);
  if (FItemIndex >= 0) FSelected[FItemIndex] = true;
  PushStateToWidget();
}

void TCustomListBox::SetExtendedSelect(bool Value)
{
  FExtendedSelect = Value;
  PushStateToWidget();
}

void TCustomListBox::SetStyle(TListBoxStyle Value)
{
  FStyle = Value;
  if (QListWidget* list = List()) {
    list->setUniformItemSizes(Value != lbOwnerDrawVariable);
    list->viewport()->update();
  }
}

void TCustomListBox::SetOptions(TListBoxOptions Value)
{
  FOptions = Value;
  if (QListWidget* list = List()) list->viewport()->update();
}

void TCustomListBox::SetItemHeight(int Value)
{
  FItemHeight = std::max(0, Value);
  // Makes the view ask the delegate for the row heights again.
  if (QListWidget* list = List()) list->doItemsLayout();
}

int TCustomListBox::TopIndex() const
{
  if (QListWidget* list = List(); list && list->count() > 0) {
    // The row under a point just inside the top left corner is the first visible one. Without
    // widget or rows the stored index answers.
    const QModelIndex top = list->indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
  }
  return FTopIndex;
}

void TCustomListBox::SetTopIndex(int Value)
{
  // With 3 items, 9 becomes 2; with none the inner max keeps the upper limit at 0. The result is
  // stored even without a widget, and PushStateToWidget applies it later.
  FTopIndex = std::clamp(Value, 0, std::max(0, FItems->Count() - 1));
  if (QListWidget* list = List(); list && FTopIndex < list->count())
    list->scrollToItem(list->item(FTopIndex), QAbstractItemView::PositionAtTop);
}

int TCustomListBox::ItemAtPos(TPoint P, bool Existing) const
{
  QListWidget* list = List();
  if (!list) return -1;
  const QModelIndex index = list->indexAt(QPoint(P.X, P.Y));
  if (index.isValid()) return index.row();
  // With Existing false, a point below the last row answers Count, such as 3 for three items, the
  // index at which a new item would be appended. A point above the list gives -1.
  if (Existing || P.Y < 0) return -1;
  return FItems->Count();
}

TRect TCustomListBox::ItemRect(int Index) const
{
  QListWidget* list = List();
  // An empty rectangle answers for a missing widget or a row it does not have.
  if (!list || Index < 0 || Index >= list->count()) return {};
  const QRect r = list->visualItemRect(list->item(Index));
  return Bounds(r.x(), r.y(), r.width(), r.height());
}

void TCustomListBox::DrawItem(int Index, TRect ARect, TOwnerDrawState State)
{
  if (OnDrawItem) {
    OnDrawItem(this, Index, ARect, State);
    return;
  }
  DrawItemText(*FCanvas, *FItems, Index, ARect);
}

bool TCustomListBox::PaintItem(TLclItemPaint& Item)
{
  // False leaves a standard list's row to the delegate; the other styles are drawn by the control.
  if (FStyle == lbStandard) return false;
  const int index = Item.Index.row();
  if (index < 0 || index >= FItems->Count()) return true;
  PaintOwnerDrawn(*this, *FCanvas, Item, [&] { DrawItem(index, Item.Rect, Item.State); });
  // The focus frame is drawn after the item, because the item's background fill would cover it.
  if (FOptions.Contains(lboDrawFocusRect) && Item.State.Contains(odFocused) && List())
    DrawFocusRect(*Item.Painter, List(), Item.Rect);
  return true;
}

void TCustomListBox::WidgetCurrentChanged(int Row)
{
  QListWidget* list = List();
  // Covers changes the control makes itself and the second of two signals for the same click, so
  // Click runs once.
  if (FPushing || Row == FItemIndex || !list) return;
  // Qt makes the first row current on focus without selecting it: that is
  // no change of the single selection.
  if (!FMultiSelect && Row >= 0 && !list->item(Row)->isSelected()) return;
  FItemIndex = Row;
  if (!FMultiSelect) {
    std::fill(FSelected.begin(), FSelected.end(), false);
    if (Row >= 0 && Row < static_cast<int>(FSelected.size())) FSelected[Row] = true;
  }
  // Index and selection are up to date by now, so an OnClick handler reads the new ItemIndex.
  Click();
}

void TCustomListBox::WidgetSelectionChanged()
{
  QListWidget* list = List();
  if (FPushing || !list) return;
  if (!FMultiSelect) {
    // In single selection the selected row is the current one, so both signals meet in one method,
    // which drops repeats.
    WidgetCurrentChanged(list->currentRow());
    return;
  }
  // In multiple selection one click can change many rows, so the flags are copied anew for the
  // whole list.
  for (int i = 0; i < list->count() && i < static_cast<int>(FSelected.size()); ++i) FSelected[i] = list->item(i)->isSelected();
}
