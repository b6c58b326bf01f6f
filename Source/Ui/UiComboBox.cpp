/*
 * Presents a combo box value apart from its raw text and turns list picks and Return into accept
 * calls. The presented-value setters store a value, derive the library's style when needed, record
 * the current text or index as the saved one and repaint. Drawing then shows the decorated value
 * only while the current value still equals the saved one. A pick is noted in Select and accepted
 * in a callback that CloseUp posts, so two flags carry the state between these calls.
 * UiComboBoxInitialize has to run before a stored design with such a box is read, because it
 * registers the class and its properties.
 */
#include "UiComboBox.h"

#include "LclControlsFont.h"
#include "LclGraphics.h"
#include "LclHints.h"
#include "LclMessages.h"
#include "LclScreen.h"
#include "LclThemes.h"
#include "UiActions.h"
#include "UiControls.h"
#include "UiDraw.h"
#include "UiEdits.h"
#include "UiHints.h"
#include "UiImages.h"
#include "UiPostCallback.h"
#include "UiStreaming.h"
#include "UiText.h"
#include "UiToolbars.h"
#include "UiUtils.h"
#include "VtGraphics.h"
#include "VtScopeGuard.h"

#include <QComboBox>
#include <QLineEdit>
#include <QString>

#include <algorithm>
#include <array>
#include <climits>

namespace {

// Grey for the placeholder and for the value of a disabled box; the same value as the default
// PostColor.
constexpr TColor ComboGreyText = TColor(0xA0A0A0);

// The box as the commands store sees it on a toolbar.
class TUiComboBoxCommands : public IUiComboBox {
public:
  // Keeps a reference only. The box owns this object through FCommands, and storing the reference
  // calls nothing on a box still under construction.
  explicit TUiComboBoxCommands(TUiComboBox& ABox) : Box(ABox) {}
  std::string Name() const override { return Box.Name(); }
  // Null both when the box has no action and when its action is of another class.
  TUiAction* Action() const override { return dynamic_cast<TUiAction*>(Box.Action()); }
  bool Visible() const override { return Box.Visible(); }
  void SetVisible(bool Value) override { Box.SetVisible(Value); }
  void SetCompanionVisible(bool Value) override
  {
    if (TUiLabel* label = Box.Lbl()) label->SetVisible(Value);
  }

  TUiComboBox& Box;
};

}  // namespace

TUiComboBox::TUiComboBox(TComponent* AOwner)
    : TComboBox(AOwner),
      FImageChangeLink(std::make_unique<TChangeLink>()),
      FPostCallbacks(new TUiPostCallbackHandler(this)),
      FCommands(std::make_unique<TUiComboBoxCommands>(*this))
{
  // Adds two flags to the library's own set instead of replacing it, so its other defaults stay.
  TComboBoxAutoCompleteText autoComplete = AutoCompleteText();
  autoComplete.Include(cbactEnabled);
  autoComplete.Include(cbactSearchCaseSensitive);
  SetAutoCompleteText(autoComplete);
  FImageChangeLink->OnChange = VtMethod<&TUiComboBox::ImageListChange>(this);
}

TUiComboBox::~TUiComboBox()
{
  // The image list can outlive the box, so the link has to leave it before the link object is
  // destroyed. If the list went first, Notification has already set FImages to null.
  if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
}

void TUiComboBox::ClearEvents()
{
  TComboBox::ClearEvents();
  // These four are members of this class. OnDrawItem only shares its name with the library's
  // event, so the inherited call above does not reach it.
  OnAccept = {};
  OnDrawItem = {};
  OnGetImageIndex = {};
  OnGetText = {};
}

// ---------------------------------------------------------------------------
// Silent and firing setters

void TUiComboBox::SetText2(const std::string& Value)
{
  {
    // The handler is off only inside this block; the scope guard puts it back on the way out, also
    // when SetText throws.
    const TNotifyEvent saved = OnChange;
    OnChange = {};
    const auto restore = VtOnScopeExit([&] { OnChange = saved; });
    SetText(Value);
  }
  // If the user typed "ab" over a saved "abc" and code sets "abc" again, the saved text is still
  // right and nothing needs recording.
  if (Value != FSavedText) {
    SaveState();
    InvalidateEdit();
  }
}

void TUiComboBox::ChangeText(const std::string& Value, bool AForce)
{
  // Compared before the set, because afterwards the text would equal Value. SetText2 is silent, so
  // the Change below is the one that runs OnChange.
  const bool changed = AForce || Text() != Value;
  SetText2(Value);
  if (changed) Change();
}

void TUiComboBox::ChangeSelText(const std::string& Value, int AOffset)
{
  if (!Focused()) {
    SetFocus();
    SetSelStart(INT_MAX);  // the end of the text
  }
  const int start = SelStart();
  // Selection positions count UTF-16 units, so the text is cut as a QString; the same offsets in
  // the UTF-8 string would go wrong after a non-ASCII character. Example: "abcdef" with "cd"
  // selected, Value "XY!" and AOffset -1 gives "abXY!ef" and the caret at 2 + 3 - 1 = 4, just
  // before "!".
  const QString text = QString::fromStdString(Text());
  // Forced, so OnChange runs even when Value equals the selected text. The start was read
  // beforehand because setting the text can move the caret.
  ChangeText((text.left(start) + QString::fromStdString(Value) + text.mid(GetSelStop())).toStdString(), true);
  SetSelStart(start + static_cast<int>(QString::fromStdString(Value).size()) + AOffset);
}

void TUiComboBox::SetItemIndex(int Value)
{
  {
    const TNotifyEvent saved = OnChange;
    OnChange = {};
    const auto restore = VtOnScopeExit([&] { OnChange = saved; });
    // Done before the comparison with FSavedIndex below: on an empty list a request for item 0
    // becomes -1, which equals the initial saved index, so nothing is repainted.
    if (Items().Count() == 0) Value = -1;
    TComboBox::SetItemIndex(Value);
  }
  if (FSavedIndex != Value) {
    SaveState();
    InvalidateEdit();
  }
}

void TUiComboBox::ChangeItemIndex(int Value)
{
  // Unlike ChangeText this compares nothing, so Change runs even when the index stays the same.
  SetItemIndex(Value);
  Change();
}

void TUiComboBox::SaveState()
{
  // Only one of the two saved values is kept up for a style: the text for csDropDown, the index
  // for the others. NeedsDrawEditText makes the same choice, and the two must stay in step.
  if (FUiStyle != csDropDown)
    FSavedIndex = ItemIndex();
  else
    FSavedText = Text();
}

// ---------------------------------------------------------------------------
// Accepting

void TUiComboBox::Change()
{
  TComboBox::Change();
  // A change while the list is closed, typed or made by a firing setter, arms Return: KeyPress
  // accepts only when this flag is set. A change while the list is open is settled by
  // CloseUpCallback instead.
  if (!DroppedDown()) FPendingAccept = true;
}

void TUiComboBox::Select()
{
  TComboBox::Select();
  // Only notes the pick; OnAccept has to wait until the list has closed.
  FSelectedFromList = true;
}

void TUiComboBox::Accept()
{
  if (OnAccept) OnAccept(this);
}

void TUiComboBox::DropDown()
{
  TComboBox::DropDown();
  if (FAutoSizeDropDown) {
    int w = Width();
    // The list may grow to twice the box's width but not past the right edge of the monitor that
    // holds the box's lower right corner. Example: a box 100 wide at x 1850 on a monitor ending at
    // 1920 gets min(200, 70) = 70, which the max below raises to 100 again.
    int maxW = 2 * Width();
    if (Screen) {
      const TPoint corner = ClientToScreen(Point(Width(), Height()));
      if (TMonitor* monitor = Screen->MonitorFromPoint(corner))
        maxW = std::min(maxW, monitor->BoundsRect().Right - ClientToScreen(Point(0, 0)).X);
    }
    maxW = std::max(maxW, Width());
    // Room for a vertical scroll bar, needed only when there are more items than visible rows.
    const int allowance = Items().Count() > DropDownCount() ? BtnWidth() : 0;
    for (int i = 0; i < Items().Count(); ++i) {
      // Measures the text after OnGetText, the one the rows show. Once the limit is reached no
      // further item can change the result, so the loop stops.
      w = std::max(w, UiTextWidth(Font(), GetText(i)) + allowance + 6);
      if (w > maxW) {
        w = maxW;
        break;
      }
    }
    SetItemWidth(w);
  }
  // Each opening starts without a pick, so one left from an earlier opening cannot be accepted.
  FSelectedFromList = false;
}

void TUiComboBox::CloseUp()
{
  TComboBox::CloseUp();
  // The library picks the item after the list has closed.
  FPostCallbacks->PostCallback(VtMethod<&TUiComboBox::CloseUpCallback>(this));
}

void TUiComboBox::CloseUpCallback(void* /*Sender*/)
{
  // Both flags are cleared before Accept runs, so a handler that opens the list again starts
  // afresh and a later Return does not accept the same pick twice.
  if (FSelectedFromList) {
    FSelectedFromList = false;
    FPendingAccept = false;
    Accept();
  } else if (OnAccept) {
    // No pick: setting the box's own text by force runs OnChange once. With the list closed,
    // Change also arms FPendingAccept, so a following Return accepts.
    ChangeText(Text(), true);
  }
}

void TUiComboBox::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  TComboBox::KeyDown(Key, Shift);
  if (DroppedDown()) {
    // Moving through the open list may have noted a pick already; dropping it sends
    // CloseUpCallback down its no-pick path.
    if (Key == VK_ESCAPE) FSelectedFromList = false;
  } else if (OnAccept && Shift.Empty() && (Key == VK_UP || Key == VK_DOWN)) {
    // With OnAccept assigned, a plain Up or Down opens the list instead of stepping to the next
    // item. Key is zeroed so that the arrow is not handled again.
    SetDroppedDown(true);
    Key = 0;
  }
}

void TUiComboBox::KeyPress(char& Key)
{
  TComboBox::KeyPress(Key);
  // While the list is open, Return and Escape belong to it.
  if (DroppedDown()) return;
  if (Key == '\r') {
    if (FPendingAccept) {
      FPendingAccept = false;
      // Read before Accept, since the handler may reassign OnAccept. After the call only this
      // local and Key are used, no member of the box.
      const bool consume = static_cast<bool>(OnAccept);
      Accept();
      if (consume) Key = 0;
      return;
    }
    // Nothing is pending, but a box with OnAccept still swallows Return, as it does Escape below;
    // without OnAccept both keys pass on.
    if (OnAccept) Key = 0;
  } else if (Key == '\x1b' && OnAccept) {
    Key = 0;
  }
}

void TUiComboBox::DoEnter()
{
  TComboBox::DoEnter();
  // Focus hides the presentation, so the user edits the raw text.
  UpdatePresentation();
}

void TUiComboBox::DoExit()
{
  TComboBox::DoExit();
  // Leaving the box with its list open must not accept the row that happened to be noted.
  if (DroppedDown()) FSelectedFromList = false;
  UpdatePresentation();
}

// ---------------------------------------------------------------------------
// Widths

int TUiComboBox::BtnWidth() const { return GetUiScrollWidth(this); }

void TUiComboBox::DetectWidth(int AMaxWidth)
{
  // Starts from a minimum of two button widths and measures the raw item strings, without
  // OnGetText. Example: button 17, widest text 100, no images and an unscaled margin of 16 give
  // 100 + 17 + 16 = 133, then capped at AMaxWidth.
  int w = 2 * BtnWidth();
  for (int i = 0; i < Items().Count(); ++i) w = std::max(w, UiTextWidth(Font(), Items().Strings(i)));
  if (FImages) w += WidthForControl(*FImages, this);
  w += BtnWidth() + ScaleValue(this, 16);
  SetWidth(std::min(w, AMaxWidth));
}

// ---------------------------------------------------------------------------
// Items

std::string TUiComboBox::GetText(int AIndex)
{
  // An index out of range, such as -1, yields an empty string, which is still passed to OnGetText;
  // handlers have to cope with such an index.
  std::string text = AIndex >= 0 && AIndex < Items().Count() ? Items().Strings(AIndex) : std::string();
  if (OnGetText) OnGetText(this, AIndex, text);
  return text;
}

TImageIndex TUiComboBox::GetImageIndex(int AIndex)
{
  TImageIndex index = -1;
  if (OnGetImageIndex) OnGetImageIndex(this, AIndex, index);
  return index;
}

bool TUiComboBox::NeedsDrawEditText() const
{
  // Once the user changes the value it no longer matches the saved one and the raw text shows. A
  // colour alone does not call for the presentation; a title, image or ellipsis does.
  const bool saved = FUiStyle == csDropDown ? Text() == FSavedText : ItemIndex() == FSavedIndex;
  return saved && (!FTitle.empty() || FPreImageIndex >= 0 || !FPreTitle.empty() || !FPostTitle.empty() ||
                   FEllipsisPosition != epNone);
}

// The saved value plays no part here: any empty text brings up the placeholder, unless a Title
// stands in for the value.
bool TUiComboBox::NeedsDrawEmptyText() const { return !FEmptyText.empty() && Text().empty() && FTitle.empty(); }

bool TUiComboBox::NeedsMeasureItem() const
{
  // TComboBox::Style() is qualified because Style() of this class returns the requested style,
  // while the derived one is needed here: it tells whether UpdateStyle found something to draw.
  return OnGetImageIndex || OnGetText || (FUiStyle == csDropDown && FSeparatorIndex >= 0) ||
         (FUiStyle == csDropDownList &&
          (TComboBox::Style() == csOwnerDrawFixed || TComboBox::Style() == csOwnerDrawVariable));
}

// Without the second test a csDropDown box with a separator or an item handler would report its
// items as not owner-drawn.
bool TUiComboBox::OwnerDrawsItems() const { return TComboBox::OwnerDrawsItems() || NeedsMeasureItem(); }

void TUiComboBox::MeasureItem(int Index, int& AHeight)
{
  if (!NeedsMeasureItem()) {
    TComboBox::MeasureItem(Index, AHeight);
    return;
  }
  int h = UiTextHeight(this, nullptr);
  if (FImages) h = std::max(h, HeightForControl(*FImages, this));
  // A negative index means the edit part. It has to be tested first: with no separator
  // FSeparatorIndex is -1 too and would match.
  if (Index < 0)
    AHeight = h + 2;
  else if (Index == FSeparatorIndex)
    AHeight = h + SeparatorHeight();
  else
    AHeight = h;
}

void TUiComboBox::DrawItem(int Index, TRect ARect, TOwnerDrawState State)
{
  // These boxes draw their items themselves and never ask OnDrawItem. For the others the event
  // comes first, and the library draws when it leaves handled false.
  if (OnGetImageIndex || OnGetText || (FUiStyle == csDropDown && FSeparatorIndex >= 0) ||
      FUiStyle == csDropDownList) {
    DrawDropDownItem(Index, ARect, State);
    return;
  }
  bool handled = false;
  if (OnDrawItem) OnDrawItem(this, Index, ARect, State, handled);
  if (!handled) TComboBox::DrawItem(Index, ARect, State);
}

void TUiComboBox::DrawDropDownItem(int Index, const TRect& Rect, TOwnerDrawState State)
{
  TCanvas& canvas = Canvas();
  const TImageIndex imageIndex = GetImageIndex(Index);
  const std::string text = GetText(Index);
  // "Wg" has a tall letter and a descender, so all rows centre alike whatever their text. Example:
  // a row 20 high with text 14 high starts the text 3 down.
  const int textY = (Rect.Height() - canvas.TextHeight("Wg")) / 2;
  bool separator = Index == FSeparatorIndex;
  int x = Rect.Left + 2;
  if (State.Contains(odComboBoxEdit)) {
    canvas.Font().SetColor(clWindowText);
    // Focus suppresses the decorated value but not the placeholder. DrawEditText places its own
    // image, so the image column below is skipped.
    if ((!Focused() && NeedsDrawEditText()) || NeedsDrawEmptyText()) {
      // Over the box's face, which the library has painted.
      DrawEditText(canvas, Rect, Rect.Left + 1, Rect.Top + textY);
      return;
    }
    x = Rect.Left + 1;
    // The closed box gets no separator line, even when it shows the item at SeparatorIndex or,
    // with no separator set, when Index is -1.
    separator = false;
  }
  // The library has set the colours of a highlighted row already.
  TRect r = Rect;
  // Keeps the highlight, image and text off the separator strip, so the text is centred in the row
  // proper.
  if (separator) r.Bottom -= SeparatorHeight();
  if (State.Contains(odFocused) && !State.Contains(odComboBoxEdit)) {
    canvas.Brush().SetColor(clHighlight);
    canvas.Font().SetColor(clHighlightText);
  }
  canvas.Brush().SetStyle(bsSolid);
  canvas.FillRect(r);
  // The column is reserved for items without an image too, which keeps the texts aligned.
  if (FImages) {
    const int imageWidth = WidthForControl(*FImages, this);
    const TRect column{r.Left, r.Top, r.Left + imageWidth, r.Bottom};
    canvas.FillRect(column);
    if (imageIndex >= 0) {
      const int y = r.Top + (r.Height() - HeightForControl(*FImages, this)) / 2;
      UiDrawImage(this, canvas, r.Left, y, FImages, imageIndex, IsEnabled(), false, false);
    }
    r.Left += imageWidth;
    x = r.Left + 2;
  }
  // A clear brush keeps the text from painting a background over the filled row.
  canvas.Brush().SetStyle(bsClear);
  canvas.TextRect(r, x, r.Top + (r.Height() - canvas.TextHeight("Wg")) / 2, text);
  if (separator) {
    // The strip is first filled with the list's background, so a highlight does not reach it, then
    // narrowed to the line. A strip 5 high loses 2 at the top and 2 at the bottom, which leaves a
    // line of 1 pixel.
    TRect strip{Rect.Left, r.Bottom, Rect.Right, Rect.Bottom};
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(Color() == clDefault ? clWindow : Color());
    canvas.FillRect(strip);
    strip.Top += ScaleValue(this, 2);
    strip.Bottom -= ScaleValue(this, 2);
    canvas.Brush().SetColor(clFaintLine);
    canvas.FillRect(strip);
  }
}

// ---------------------------------------------------------------------------
// The presented value

void TUiComboBox::DrawEditText(TCanvas& ACanvas, const TRect& Rect, int X, int Y)
{
  // Taken before any SetColor below, because it derives from the colour the canvas font has on
  // entry.
  const TColor linkColor = UiLinkColor(ACanvas.Font().Color());
  TColor textColor = IsEnabled() ? ACanvas.Font().Color() : ComboGreyText;
  if (IsEnabled() && FEditColor != clDefault) textColor = FEditColor;
  ACanvas.Brush().SetStyle(bsClear);
  if (NeedsDrawEmptyText()) {
    ACanvas.Font().SetColor(ComboGreyText);
    ACanvas.TextRect(Rect, X, Y, FEmptyText);
    return;
  }
  std::string shown;
  // A PreTitle alone also replaces the value: with an empty Title only the PreTitle, and the
  // PostTitle if set, are shown. CMHintShow makes the same choice, so its hint matches what is
  // drawn.
  if (!FTitle.empty() || !FPreTitle.empty())
    shown = FTitle;
  else if (FUiStyle != csDropDown)
    shown = ItemIndex() >= 0 && ItemIndex() < Items().Count() ? Items().Strings(ItemIndex()) : std::string();
  else
    shown = Text();
  const bool preImage = FPreImageIndex >= 0 && FImages;
  if (FEllipsisPosition != epNone) {
    // Only the value is shortened; the image and both titles keep their full width. Example: 200
    // available, image 16 + 4, PreTitle 50 and PostTitle 30 leave 100 for the value.
    int w = Rect.Right - X;
    if (preImage) w -= WidthForControl(*FImages, this) + 4;
    if (!FPreTitle.empty()) w -= ACanvas.TextWidth(FPreTitle);
    if (!FPostTitle.empty()) w -= ACanvas.TextWidth(FPostTitle);
    shown = FEllipsisPosition == epPathEllipsis ? UiMinimizeName(shown, ACanvas, w)
                                                : UiCompressString(shown, ACanvas, w, "...");
  }
  ACanvas.Font().SetColor(textColor);
  if (!preImage && FPreTitle.empty() && FPostTitle.empty()) {
    ACanvas.TextRect(Rect, X, Y, shown);
    return;
  }
  int x = X;
  TRect clip = Rect;
  if (preImage) {
    UiDrawImage(this, ACanvas, X, Y, FImages, FPreImageIndex, IsEnabled(), false, false);
    x += WidthForControl(*FImages, this) + 4;
    // Moves the clip past the image, so no text paints over it.
    clip.Left = x;
  }
  if (!FPreTitle.empty()) {
    ACanvas.Font().SetColor(FPreColor == clDefault ? linkColor : GetSystemColor(ThemeServices(), FPreColor));
    ACanvas.TextRect(clip, x, Y, FPreTitle);
    ACanvas.Font().SetColor(textColor);
    x += ACanvas.TextWidth(FPreTitle);
  }
  ACanvas.TextRect(clip, x, Y, shown);
  if (!FPostTitle.empty()) {
    ACanvas.Font().SetColor(GetSystemColor(ThemeServices(), FPostColor));
    // Placed by the width of the shortened value, so the PostTitle follows the ellipsis directly.
    ACanvas.TextRect(clip, x + ACanvas.TextWidth(shown), Y, FPostTitle);
  }
}

void TUiComboBox::InvalidateEdit()
{
  // Without a window there is nothing to repaint; CreateWnd brings the presentation up to date
  // later.
  if (!HandleAllocated()) return;
  if (FUiStyle != csDropDown) {
    // A box that is not csDropDown paints its value in the client area, so only that part, without
    // the button, is invalidated. An editable one relies on the child widget.
    TRect r = ClientRect();
    r.Right -= BtnWidth();
    UiInvalidateRect(this, r);
  } else {
    UpdatePresentation();
  }
}

void TUiComboBox::UpdatePresentation()
{
  // Null before CreateWnd, for a box without a line edit, and, through QPointer, after Qt has
  // deleted the widget.
  if (!FPresentation) return;
  // Here focus hides the placeholder as well, since the widget would cover the caret of the line
  // edit.
  const bool show = !Focused() && (NeedsDrawEditText() || NeedsDrawEmptyText());
  if (show) {
    // Inset by 2 across and 1 down on each side: a contents area of 100 by 20 leaves 96 by 18 for
    // the widget.
    const QRect inner = FPresentation->parentWidget()->contentsRect().adjusted(2, 1, -2, -1);
    FPresentation->setGeometry(inner);
    FPresentation->raise();
    FPresentation->update();
  }
  FPresentation->setVisible(show);
}

void TUiComboBox::CreateWnd()
{
  TComboBox::CreateWnd();
  // Only an editable QComboBox has a line edit; for the others lineEdit() is null and the edit
  // part is painted through DrawItem.
  if (QLineEdit* edit = Combo() ? Combo()->lineEdit() : nullptr)
    FPresentation = new TUiPresentation(
        *this, [this](TCanvas& ACanvas, const TRect& Rect, int X, int Y) { DrawEditText(ACanvas, Rect, X, Y); }, edit);
  UpdatePresentation();
}

void TUiComboBox::TextChanged()
{
  TComboBox::TextChanged();
  // The new text may have stopped matching the saved one, or may have become empty, so the
  // visibility is decided again.
  UpdatePresentation();
}

void TUiComboBox::Invalidate()
{
  TComboBox::Invalidate();
  UpdatePresentation();
}

// ---------------------------------------------------------------------------
// Properties

void TUiComboBox::UpdateStyle()
{
  TComboBoxStyle style = FUiStyle;
  if (FUiStyle == csDropDownList) {
    // Tested first because the taller separator item needs variable row heights, whatever titles
    // are set. Example: a csDropDownList box with just a Title becomes csOwnerDrawFixed, while
    // Style() still reports csDropDownList.
    if (FSeparatorIndex >= 0)
      style = csOwnerDrawVariable;
    else if (!FTitle.empty() || !FPreTitle.empty() || !FPostTitle.empty() || FPreImageIndex >= 0 ||
             FEllipsisPosition != epNone)
      style = csOwnerDrawFixed;
  }
  TComboBox::SetStyle(style);
}

void TUiComboBox::SetStyle(TComboBoxStyle Value)
{
  FUiStyle = Value;
  UpdateStyle();
}

int TUiComboBox::SeparatorHeight() const { return ScaleValue(this, 1) + 2 * ScaleValue(this, 2); }

void TUiComboBox::SetSeparatorIndex(int Value)
{
  FSeparatorIndex = Value;
  UpdateStyle();
}

namespace {
// A presented-value setter: store, derive the style when a drawn value
// needs it, then record the value and repaint.
template <class T>
bool ComboStore(T& Field, const T& Value)
{
  // False for an equal value lets the setters leave early, without recording the current value as
  // the saved one.
  if (Field == Value) return false;
  Field = Value;
  return true;
}
}  // namespace

void TUiComboBox::SetTitle(const std::string& Value)
{
  if (!ComboStore(FTitle, Value)) return;
  if (FUiStyle != csDropDown && !Value.empty()) UpdateStyle();
  // Adopts the current value as the one to present, so the title also appears over text the user
  // typed or an item the user picked. The setters below rely on the same step.
  SaveState();
  InvalidateEdit();
}

void TUiComboBox::SetPreTitle(const std::string& Value)
{
  if (!ComboStore(FPreTitle, Value)) return;
  if (FUiStyle != csDropDown && !Value.empty()) UpdateStyle();
  SaveState();
  InvalidateEdit();
}

void TUiComboBox::SetPostTitle(const std::string& Value)
{
  if (!ComboStore(FPostTitle, Value)) return;
  if (FUiStyle != csDropDown && !Value.empty()) UpdateStyle();
  SaveState();
  InvalidateEdit();
}

void TUiComboBox::SetPreImageIndex(TImageIndex Value)
{
  if (!ComboStore(FPreImageIndex, Value)) return;
  // Negative indexes mean no image and need no owner-drawn style.
  if (FUiStyle != csDropDown && Value >= 0) UpdateStyle();
  SaveState();
  InvalidateEdit();
}

void TUiComboBox::SetEllipsisPosition(TEllipsisPosition Value)
{
  if (!ComboStore(FEllipsisPosition, Value)) return;
  if (FUiStyle != csDropDown && Value != epNone) UpdateStyle();
  SaveState();
  InvalidateEdit();
}

void TUiComboBox::SetEmptyText(const std::string& Value)
{
  // No SaveState: the placeholder depends on the text being empty, not on the saved value.
  if (ComboStore(FEmptyText, Value)) InvalidateEdit();
}

void TUiComboBox::SetEditColor(TColor Value)
{
  if (ComboStore(FEditColor, Value)) InvalidateEdit();
}

void TUiComboBox::SetPreColor(TColor Value)
{
  // The colour of an empty title is not visible, so only the value is stored.
  if (ComboStore(FPreColor, Value) && !FPreTitle.empty()) InvalidateEdit();
}

void TUiComboBox::SetPostColor(TColor Value)
{
  if (ComboStore(FPostColor, Value) && !FPostTitle.empty()) InvalidateEdit();
}

void TUiComboBox::SetImages(TCustomImageList* Value)
{
  if (!LclSwapImageList(*this, FImages, Value, FImageChangeLink, VtMethod<&TUiComboBox::ImageListChange>(this)))
    return;
  UiSetImages(this, FImages, "PreImageIndex");
  Invalidate();
}

void TUiComboBox::ImageListChange(void* /*Sender*/) { Invalidate(); }

void TUiComboBox::SetOnGetImageIndex(const TUiGetImageIndexEvent& Value)
{
  if (!VtSameMethod(OnGetImageIndex, Value)) OnGetImageIndex = Value;
}

void TUiComboBox::SetOnGetText(const TUiComboBoxGetTextEvent& Value)
{
  if (!VtSameMethod(OnGetText, Value)) OnGetText = Value;
}

void TUiComboBox::SetLbl(TUiLabel* Value)
{
  if (FLbl == Value) return;
  // Ends the notification for the old label before the pointer moves on; the new label is
  // registered below, so that Notification can clear FLbl when it is freed.
  if (FLbl) FLbl->RemoveFreeNotification(this);
  FLbl = Value;
  if (!FLbl) return;
  FLbl->FreeNotification(this);
  FLbl->SetFocusControl(this);
  // The label may be assigned before or after the box is put on a toolbar, so SetParent makes the
  // same check.
  if (dynamic_cast<TUiToolbar*>(Parent())) FLbl->SetUseToolbarFont(true);
}

void TUiComboBox::SetParent(TWinControl* NewParent)
{
  TComboBox::SetParent(NewParent);
  if (FLbl && dynamic_cast<TUiToolbar*>(NewParent)) FLbl->SetUseToolbarFont(true);
}

void TUiComboBox::Notification(TComponent* AComponent, TOperation Operation)
{
  TComboBox::Notification(AComponent, Operation);
  if (Operation != opRemove) return;
  // Otherwise CMEnabledChanged and SetParent would go on using a freed label.
  if (AComponent == FLbl) FLbl = nullptr;
  if (AComponent == FImages) {
    // The list is going: nothing of it may be touched any more.
    FImages = nullptr;
    Invalidate();
  }
}

void TUiComboBox::CMEnabledChanged(TLMessage& Message)
{
  TComboBox::CMEnabledChanged(Message);
  if (FLbl) FLbl->SetEnabled(Enabled());
  UiEnabledChanged(this);
}

void TUiComboBox::ChangeScale(int M, int D)
{
  TComboBox::ChangeScale(M, D);
  // The item height is scaled by the same ratio as the box: 16 at M 144 and D 96 becomes 24.
  SetItemHeight(MulDiv(ItemHeight(), M, D));
}

void TUiComboBox::CMHintShow(TCMHintShow& Message)
{
  TComboBox::CMHintShow(Message);
  THintInfo* info = Message.HintInfo;
  if (!info || !Hint().empty()) return;
  // Starts with no hint; the text is offered only when it does not fit. A box with a Hint of its
  // own has returned above.
  info->HintStr.clear();
  std::string shown;
  if (!FTitle.empty() || !FPreTitle.empty())
    shown = FTitle;
  else if (FUiStyle != csDropDown && ItemIndex() >= 0 && ItemIndex() < Items().Count())
    shown = Items().Strings(ItemIndex());
  else
    shown = Text();
  shown = FPreTitle + shown + FPostTitle;
  if (shown.empty()) return;
  TRect r = ClientRect();
  if (FImages) r.Left += WidthForControl(*FImages, this);
  // Measured against the client width less an image column.
  if (UiTextWidth(Font(), shown) < r.Width()) return;
  info->HintStr = shown;
  if (Focused()) {
    // Below a focused box, so the hint does not cover the text being edited; an unfocused box gets
    // it right over the value, for 4 seconds.
    info->HintPos = ClientToScreen(Point(0, Height()));
  } else {
    info->HintPos = ClientToScreen(Point(0, 0));
    info->HideTimeout = 4000;
    info->HintWindowClass = UiNewEllipsisHintWindow;
  }
}

// ---------------------------------------------------------------------------
// Stored designs

namespace {

// A name's position is its enum value, for reading and writing alike, so the order must follow
// TComboBoxStyle.
constexpr std::array<const char*, 5> UiComboBoxStyleIdents = {"csDropDown", "csSimple", "csDropDownList",
                                                              "csOwnerDrawFixed", "csOwnerDrawVariable"};

void DefineUiComboBox(TUiComboBox& B, TFiler& Filer)
{
  // For the string properties: an empty string is not written. Value is copied into the writer.
  const auto text = [&Filer](const char* Name, const std::string& Value, auto Set) {
    Filer.DefineProperty(
        Name, [Set](TReader& R) { Set(R.ReadString()); }, [Value](TWriter& W) { W.WriteString(Value); },
        !Value.empty());
  };
  Filer.DefineProperty(
      "AutoSizeDropDown", [&B](TReader& R) { B.SetAutoSizeDropDown(R.ReadBoolean()); },
      [&B](TWriter& W) { W.WriteBoolean(B.AutoSizeDropDown()); }, B.AutoSizeDropDown());
  // Most-recently-used lists keep their length in the settings, not the design.
  Filer.DefineProperty(
      "DropDownCount", [&B](TReader& R) { B.SetDropDownCount(static_cast<int>(R.ReadInteger())); },
      [&B](TWriter& W) { W.WriteInteger(B.DropDownCount()); }, !B.IsMRU() && B.DropDownCount() != 8);
  text("EmptyText", B.EmptyText(), [&B](const std::string& V) { B.SetEmptyText(V); });
  Filer.DefineProperty(
      "IsMRU", [&B](TReader& R) { B.SetIsMRU(R.ReadBoolean()); }, [&B](TWriter& W) { W.WriteBoolean(B.IsMRU()); },
      B.IsMRU());
  text("PostTitle", B.PostTitle(), [&B](const std::string& V) { B.SetPostTitle(V); });
  text("PreTitle", B.PreTitle(), [&B](const std::string& V) { B.SetPreTitle(V); });
  Filer.DefineProperty(
      "PreImageIndex",
      [&B](TReader& R) {
        TImageIndex index = -1;
        // A stored index may be a name or a number. An unknown name raises EReadError; writing
        // prefers the name when the index has one.
        if (R.NextValue() == vaIdent) {
          const std::string ident = R.ReadIdent();
          if (!UiIdentToImageIndex(ident, index)) throw EReadError("Invalid property value: " + ident);
        } else {
          index = static_cast<TImageIndex>(R.ReadInteger());
        }
        B.SetPreImageIndex(index);
      },
      [&B](TWriter& W) {
        std::string name;
        if (UiImageIndexToIdent(B.PreImageIndex(), name))
          W.WriteIdent(name);
        else
          W.WriteInteger(B.PreImageIndex());
      },
      B.PreImageIndex() != -1);
  Filer.DefineProperty(
      "Style",
      [&B](TReader& R) {
        const std::string ident = R.ReadIdent();
        const auto found = std::find(UiComboBoxStyleIdents.begin(), UiComboBoxStyleIdents.end(), ident);
        if (found == UiComboBoxStyleIdents.end()) throw EReadError("Invalid property value: " + ident);
        // Goes through SetStyle, so the library's style is derived again from what has been read
        // so far; properties read later derive it anew where they need to.
        B.SetStyle(static_cast<TComboBoxStyle>(found - UiComboBoxStyleIdents.begin()));
      },
      [&B](TWriter& W) { W.WriteIdent(UiComboBoxStyleIdents[B.Style()]); }, B.Style() != csDropDown);
  // Read through the silent setter; never written.
  Filer.DefineProperty("Text", [&B](TReader& R) { B.SetText2(R.ReadString()); }, nullptr, false);
  text("Title", B.Title(), [&B](const std::string& V) { B.SetTitle(V); });
}

}  // namespace

void UiComboBoxInitialize()
{
  // Later calls return at once, so the class and its properties are registered once per process.
  static bool done = false;
  if (done) return;
  done = true;
  RegisterPropertiesOf<TUiComboBox>(DefineUiComboBox);
  UiRegisterControlClass<TUiComboBox>("TUiComboBox");
  UiRegisterImageIndexProperty<TUiComboBox, &TUiComboBox::PreImageIndex, &TUiComboBox::SetPreImageIndex>(
      "PreImageIndex");
}
