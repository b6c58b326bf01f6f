/*
 * Lets the user choose a colour in a field, from a drop-down grid or from one floating panel that
 * all fields share. The grid holds the selection: FCommittedIndex is the field's value, while
 * FCurrentIndex follows mouse and keys until Accept commits it or Cancel takes it back. The panel
 * writes to the field in ActiveColorEdit through SetSelected and then Select, which fires
 * OnSelect. A watcher component owned by the application owns the panel and clears ActiveColorEdit
 * when that field is freed.
 */
#include "UiColorWell.h"

#include "LclApplication.h"
#include "LclGraphics.h"
#include "LclMessages.h"
#include "LclSystemColors.h"
#include "UiDraw.h"
#include "UiNativeDraw.h"
#include "UiStreaming.h"
#include "UiText.h"
#include "VtScopeGuard.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QColorDialog>
#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <memory>

TUiColorDlgAsync UiColorDlgAsync;

namespace {

inline constexpr TVtResourceString SColorPanelCaption{"uicolorwell.scolorpanelcaption", "Colors"};
inline constexpr TVtResourceString SColorPanelWheel{"uicolorwell.scolorpanelwheel", "Color Picker"};
inline constexpr TVtResourceString SColorPanelList{"uicolorwell.scolorpanellist", "System Colors"};

constexpr int GridRows = 19;  // default row, five user rows, twelve system rows, "More..."
constexpr int GridCols = 8;
constexpr int UserRows = 5;
// The two ends of the gradient behind a highlighted cell.
constexpr TColor SelectionFrom = 0xF78471;
constexpr TColor SelectionTo = 0xEB493B;

QColor ToQColor(TColor AColor)
{
  // System colour constants carry no RGB value of their own, so they are resolved before the
  // channels are taken.
  const TColor c = ColorToRGB(AColor);
  return QColor(Red(c), Green(c), Blue(c));
}

}  // namespace

// ---------------------------------------------------------------------------
// The panel's colours

TUiNSColor UiColorToNSColor(TColor AColor, bool& AIsSystem)
{
  // Sorts a colour into default, system entry or plain RGB, the three forms NSColorToColor turns
  // back. The default travels as white with IsDefault set, and AIsSystem stays false for it.
  AIsSystem = false;
  if (AColor == clDefault) return TUiNSColor{QColor(Qt::white), -1, true};
  // clForm is looked up as clInactiveCaption. When that entry is found, the way back through
  // NSColorToColor yields clInactiveCaption, not clForm.
  const TColor entry = AColor == clForm ? clInactiveCaption : AColor;
  const auto* it = std::find(SystemColors.begin(), SystemColors.end(), entry);
  if (it != SystemColors.end()) {
    AIsSystem = true;
    return TUiNSColor{ToQColor(entry), static_cast<int>(it - SystemColors.begin()), false};
  }
  return TUiNSColor{ToQColor(AColor), -1, false};
}

// The flags win over the colour itself: default first, then the system entry, so that a system
// choice stays a constant and follows the theme. Only then is the RGB value used; an invalid
// colour gives 0.
TColor NSColorToColor(const TUiNSColor& AColor)
{
  if (AColor.IsDefault) return clDefault;
  if (AColor.SystemEntry >= 0 && AColor.SystemEntry < static_cast<int>(SystemColors.size()))
    return SystemColors[AColor.SystemEntry];
  if (!AColor.Color.isValid()) return 0;
  const QColor rgb = AColor.Color.toRgb();
  // Rounds a channel from the range 0 to 1 to the nearest byte, so 0.5 becomes 128.
  const auto byte = [](float F) { return static_cast<std::uint8_t>(std::clamp(qRound(F * 255.0f), 0, 255)); };
  return RGBToColor(byte(rgb.redF()), byte(rgb.greenF()), byte(rgb.blueF()));
}

bool IsDefaultColor(const TUiNSColor& AColor) { return AColor.IsDefault; }
bool IsSystemColor(const TUiNSColor& AColor) { return !AColor.IsDefault && AColor.SystemEntry >= 0; }

TRect NSRectInset(const TRect& ARect, int ADelta)
{
  return TRect{ARect.Left + ADelta, ARect.Top + ADelta, ARect.Right - ADelta, ARect.Bottom - ADelta};
}

// ---------------------------------------------------------------------------
// The cell painter

void UiDrawColorCell(TCanvas& ACanvas, TRect R, const std::string& AText, TColor AColor, TColor ATextColor,
                     TColor ABackColor, bool AFlag, int AMargin)
{
  // Background, swatch and text are laid down in that order. clNone as ABackColor keeps what is
  // already painted, and clDefault as AColor draws no swatch; AFlag then centres the text, which
  // is otherwise indented by AMargin.
  ACanvas.Pen().SetColor(clBlack);
  if (ABackColor != clNone) {
    if (ABackColor == clHighlight) {
      UiGradientFill(ACanvas, false, SelectionFrom, SelectionTo, R.Left, R.Top, R.Width(), R.Height(), 32);
    } else {
      ACanvas.Brush().SetStyle(bsSolid);
      ACanvas.Brush().SetColor(ColorToRGB(ABackColor));
      ACanvas.FillRect(R);
    }
  }
  TRect text = R;
  if (AColor != clDefault) {
    TRect swatch = R;
    // Beside a text the swatch is a square as high as the row; without text it takes the whole
    // cell. A row 20 high with a margin of 3 gets a swatch from 3 to 17 and its text from 20 on.
    if (!AText.empty()) {
      swatch.Right = R.Left + R.Height();
      text.Left = swatch.Right;
    }
    swatch = NSRectInset(swatch, AMargin);
    ACanvas.Brush().SetStyle(bsSolid);
    ACanvas.Brush().SetColor(ColorToRGB(AColor));
    ACanvas.Pen().SetColor(static_cast<TColor>(0x808080));
    ACanvas.Rectangle(swatch);
  } else if (!AFlag) {
    text.Left += AMargin;
  }
  ACanvas.Brush().SetStyle(bsClear);
  ACanvas.Font().SetColor(ATextColor == clDefault ? ColorToRGB(clWindowText) : ColorToRGB(ATextColor));
  if (!AText.empty())
    UiFitToCell(ACanvas, text, AText, AColor == clDefault && AFlag ? taCenter : taLeftJustify, taVerticalCenter);
}

// ---------------------------------------------------------------------------
// The grid

TUiDropColorControl::TUiDropColorControl(TComponent* AOwner, TUiColorEdit* AEdit)
    : TUiDropControlOf<TUiCustomControl>(AOwner), FEdit(AEdit)
{
  SetBorderWidth(1);
  TControlStyle style = ControlStyle();
  style.Exclude(csSetCaption);
  style.Include(csOpaque);
  SetControlStyle(style);
  SetTabStop(true);
  // The cell size has to be known first, because AdjustBounds computes the control's size from it.
  AdjustItemHeight();
  AdjustBounds();
}

// Index 0 is the default colour, user colours follow from 1, then the system colours. The
// "More..." index and anything out of range give FCustomColor, which is how a colour outside the
// grid is held.
TColor TUiDropColorControl::Items(int Index) const
{
  if (Index < 0 || Index >= UiColorMoreIndex) return FCustomColor;
  if (Index == UiColorDefaultIndex) return clDefault;
  if (Index < UiColorFirstSystemIndex) return UserColors[Index - 1];
  return SystemColors[Index - UiColorFirstSystemIndex];
}

// User cells have no name and show as a bare swatch. "More..." also returns an empty text here;
// DrawItem supplies its caption.
std::string TUiDropColorControl::Names(int Index) const
{
  if (Index == UiColorDefaultIndex) return VtLoadResString(SColorDefault);
  if (Index >= UiColorFirstSystemIndex && Index < UiColorMoreIndex)
    return VtLoadResString(SSystemColors[Index - UiColorFirstSystemIndex]);
  return {};
}

// Unlike SetSelectedIndex, this resets the column to 0 when the index is not a user cell.
void TUiDropColorControl::SetColumnOf(int AIndex)
{
  FColumn = AIndex >= 1 && AIndex < UiColorFirstSystemIndex ? (AIndex - 1) % GridCols : 0;
}

void TUiDropColorControl::SetSelectedIndex(int AIndex)
{
  if (AIndex == UiColorDefaultIndex && !FAllowDefault) AIndex = 1;
  if (AIndex == FCurrentIndex) return;
  const int old = FCurrentIndex;
  FCurrentIndex = AIndex;
  // FColumn is left alone on full-width rows, so moving down through the system colours and back
  // up returns to the same column.
  if (AIndex >= 1 && AIndex < UiColorFirstSystemIndex) FColumn = (AIndex - 1) % GridCols;
  InvalidateItem(old);
  InvalidateItem(AIndex);
}

// Selects and commits in one step. A colour found in the grid selects its first cell and drops the
// custom colour; any other colour becomes the custom one under "More...". If the current cell
// already has the colour it stays, even if an earlier cell has it too.
void TUiDropColorControl::SetSelected(TColor AColor)
{
  if (!FAllowDefault && AColor == clDefault) AColor = UserColors[0];
  if (AColor != Items(FCurrentIndex)) {
    int found = -1;
    for (int i = 0; i < UiColorMoreIndex && found < 0; ++i)
      if (Items(i) == AColor) found = i;
    if (found >= 0) {
      FCustomColor = clDefault;
      SetSelectedIndex(found);
    } else {
      FCustomColor = AColor;
      // SetSelectedIndex would return at once for an unchanged index and leave the old swatch on
      // screen, so the repaint is requested directly.
      if (FCurrentIndex == UiColorMoreIndex)
        InvalidateItem(UiColorMoreIndex);
      else
        SetSelectedIndex(UiColorMoreIndex);
    }
  }
  FCommittedIndex = FCurrentIndex;
}

void TUiDropColorControl::SetAllowDefault(bool Value)
{
  if (Value == FAllowDefault) return;
  FAllowDefault = Value;
  AdjustBounds();
  // Without the default row, index 0 has no place on screen, so a selection there moves to the
  // first user colour.
  if (!Value) {
    if (FCommittedIndex == UiColorDefaultIndex) FCommittedIndex = 1;
    if (FCurrentIndex == UiColorDefaultIndex) FCurrentIndex = 1;
  }
  Invalidate();
}

// Returns true when a colour was committed. "More..." commits nothing: it closes the drop-down,
// opens the colour panel and returns false, so the field fires no OnSelect for it.
bool TUiDropColorControl::Accept()
{
  if (FCurrentIndex == UiColorMoreIndex) {
    if (FEdit) {
      FEdit->SetDroppedDown(false);
      FEdit->ShowDlg(FEdit->Selected());
    }
    return false;
  }
  FCustomColor = clDefault;
  FCommittedIndex = FCurrentIndex;
  return true;
}

void TUiDropColorControl::Cancel()
{
  // Both cells are invalidated, since one loses the highlight and the other gets it back.
  if (FCurrentIndex != FCommittedIndex) {
    InvalidateItem(FCurrentIndex);
    InvalidateItem(FCommittedIndex);
  }
  FCurrentIndex = FCommittedIndex;
  SetColumnOf(FCurrentIndex);
}

void TUiDropColorControl::AdjustBounds()
{
  const int rows = FAllowDefault ? GridRows : GridRows - 1;
  // The 2 covers the one-pixel border on both sides. Cells of 20 give 162 x 382 with the default
  // row and 162 x 362 without it.
  SetBounds(Left(), Top(), GridCols * FCellSize + 2, rows * FCellSize + 2);
}

void TUiDropColorControl::AdjustItemHeight()
{
  const int h = UiTextHeight(Font());
  // Adding the remainder keeps the cell size even: text heights of 15 and 16 both give 20.
  FCellSize = h + 4 + (h % 2);
}

// ARow counts visible rows, so it is shifted by one when the default row is hidden. In the full
// grid, row 1 column 0 is index 1, row 5 column 7 is 40, and the full-width rows 6 to 17 are 41 to
// 52 (row plus 35).
int TUiDropColorControl::CellToIndex(int ARow, int ACol) const
{
  if (!FAllowDefault) ++ARow;
  if (ARow < 0) return UiColorMoreIndex;
  if (ARow == 0) return UiColorDefaultIndex;
  if (ARow <= UserRows) return (ARow - 1) * GridCols + std::clamp(ACol, 0, GridCols - 1) + 1;
  if (ARow <= UserRows + 12) return ARow + 35;
  return UiColorMoreIndex;
}

bool TUiDropColorControl::Find(int X, int Y, int& AIndex) const
{
  const int b = BorderWidth();
  if (X < 0 || Y < 0 || X >= Width() || Y >= Height() || FCellSize <= 0) {
    AIndex = -1;
    return false;
  }
  // Border pixels count as part of the nearest cell. At a width of 162 with cells of 20, X = 161
  // gives column 8, which CellToIndex clamps to 7.
  AIndex = CellToIndex(std::max(Y - b, 0) / FCellSize, std::max(X - b, 0) / FCellSize);
  return true;
}

// Counts the default row even when it is hidden; ItemRect and MoveRowBy correct for that. A
// negative index is treated like "More...", the last row.
int TUiDropColorControl::RowOf(int AIndex) const
{
  if (AIndex < 0) return GridRows - 1;
  if (AIndex == UiColorDefaultIndex) return 0;
  if (AIndex < UiColorFirstSystemIndex) return (AIndex - 1) / GridCols + 1;
  if (AIndex < UiColorMoreIndex) return AIndex - 35;
  return GridRows - 1;
}

// Steps through the indexes in order, so moving right from the last user colour enters the system
// rows. The ends do not wrap, and a hidden default row makes 1 the lowest index.
void TUiDropColorControl::MoveBy(int ADelta)
{
  int n = FCurrentIndex + ADelta;
  if (!FAllowDefault && n <= 0) n = 1;
  n = std::clamp(n, 0, UiColorMoreIndex);
  SetSelectedIndex(n);
}

void TUiDropColorControl::MoveRowBy(int ADelta)
{
  const int r = std::clamp(RowOf(FCurrentIndex) + ADelta, 0, GridRows - 1);
  // RowOf counts the hidden default row and CellToIndex adds it again, so one is taken off in
  // between. Moving down from index 12 (row 2, column 3) reaches row 3 and index 20. When r is 0
  // the shift in CellToIndex leads to the first user row.
  SetSelectedIndex(CellToIndex(!FAllowDefault && r > 0 ? r - 1 : r, FColumn));
}

// User colours have square cells; the other entries span the full width. The hidden default entry
// gets an empty rectangle, which InvalidateItem skips.
TRect TUiDropColorControl::ItemRect(int AIndex) const
{
  const int row = RowOf(AIndex) - (FAllowDefault ? 0 : 1);
  if (row < 0) return {};
  const int b = BorderWidth();
  const int top = b + row * FCellSize;
  if (AIndex >= 1 && AIndex < UiColorFirstSystemIndex) {
    const int left = b + ((AIndex - 1) % GridCols) * FCellSize;
    return TRect{left, top, left + FCellSize, top + FCellSize};
  }
  return TRect{b, top, Width() - b, top + FCellSize};
}

void TUiDropColorControl::InvalidateItem(int AIndex)
{
  if (AIndex < 0 || !HandleAllocated()) return;
  const TRect r = ItemRect(AIndex);
  if (!r.IsEmpty()) UiInvalidateRect(this, r);
}

void TUiDropColorControl::DrawItem(const TRect& ARect, int AIndex)
{
  TCanvas& canvas = Canvas();
  // The highlight follows the current entry, not the committed one.
  const bool current = AIndex == FCurrentIndex;
  const TColor text = current ? clHighlightText : Font().Color();
  const TColor back = current ? clHighlight : Color();
  if (AIndex == UiColorMoreIndex)
    UiDrawColorCell(canvas, ARect, VtLoadResString(SColorMore), FCustomColor, text, back, true, 3);
  else
    UiDrawColorCell(canvas, ARect, Names(AIndex), Items(AIndex), text, back, true, 3);
}

// Draws the committed entry, so the field keeps showing its value while the user moves about in
// the drop-down. clNone leaves the background the caller has painted.
void TUiDropColorControl::DrawSelectedTo(TCanvas& ACanvas, const TRect& ARect, bool /*AFocused*/)
{
  UiDrawColorCell(ACanvas, ARect, Names(FCommittedIndex), Items(FCommittedIndex), ACanvas.Font().Color(), clNone,
                  false, 2);
}

void TUiDropColorControl::DoPaint()
{
  TCanvas& canvas = Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(ColorToRGB(Color()));
  canvas.FillRect(ClientRect());
  for (int index = FAllowDefault ? 0 : 1; index <= UiColorMoreIndex; ++index) {
    const TRect r = ItemRect(index);
    if (UiInClipRgn(canvas, r)) DrawItem(r, index);
  }
  // The frame comes last, so that no cell covers it.
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(ColorToRGB(clBtnShadow));
  canvas.FrameRect(ClientRect());
}

void TUiDropColorControl::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  switch (Key) {
    case VK_LEFT: MoveBy(-1); break;
    case VK_RIGHT: MoveBy(1); break;
    case VK_UP: MoveRowBy(-1); break;
    case VK_DOWN: MoveRowBy(1); break;
    default: TUiCustomControl::KeyDown(Key, Shift); return;
  }
  Key = 0;
}

void TUiDropColorControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiCustomControl::MouseDown(Button, Shift, X, Y);
  // Remembers the cell of the press for MouseUp; -1 stands for a press outside the grid.
  if (Button == mbLeft && !Find(X, Y, FDownIndex)) FDownIndex = -1;
}

void TUiDropColorControl::MouseMove(TShiftState Shift, int X, int Y)
{
  TUiCustomControl::MouseMove(Shift, X, Y);
  int index = -1;
  // Mere hovering moves the current entry, with no button needed; the committed one is untouched
  // until Accept.
  if (Find(X, Y, index)) SetSelectedIndex(index);
}

void TUiDropColorControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TUiCustomControl::MouseUp(Button, Shift, X, Y);
  if (Button != mbLeft || !FEdit || !FEdit->DroppedDown()) return;
  int index = -1;
  if (Find(X, Y, index)) return;  // inside: the drop-down accepts
  // Released outside the grid: a press that did not begin on a cell closes the drop-down, while
  // one that did accepts the cell where it began, not the last one hovered.
  if (FDownIndex < 0) {
    FEdit->SetDroppedDown(false);
  } else {
    SetSelectedIndex(FDownIndex);
    FEdit->Accept();
  }
}

void TUiDropColorControl::DoChangeScale(int M, int D, bool ADpiChange)
{
  TUiCustomControl::DoChangeScale(M, D, ADpiChange);
  AdjustBounds();
}

void TUiDropColorControl::CMFontChanged(TLMessage& Message)
{
  TUiCustomControl::CMFontChanged(Message);
  // The cell size depends on the font and the bounds depend on the cell size, hence this order.
  AdjustItemHeight();
  AdjustBounds();
}

// ---------------------------------------------------------------------------
// The colour panel

namespace {

// The field the panel writes to, null when there is none. UiDrawColorWell draws this field
// highlighted, so a change must invalidate both the old and the new field.
TUiColorEdit* ActiveColorEdit = nullptr;

// The crossed box that stands for the default colour.
QPixmap DefaultColorSwatch(int ASize, const QPalette& APalette)
{
  QPixmap pixmap(ASize, ASize);
  pixmap.fill(Qt::transparent);
  QPainter p(&pixmap);
  // The half-pixel offset centres the one-pixel pen on whole pixels, so the frame stays sharp;
  // antialiasing is turned on only for the diagonals.
  const QRectF frame(0.5, 0.5, ASize - 1, ASize - 1);
  p.setPen(QPen(APalette.color(QPalette::Mid), 1));
  p.setBrush(Qt::white);
  p.drawRect(frame);
  const QRectF inner = frame.adjusted(2, 2, -2, -2);
  p.fillRect(inner, APalette.color(QPalette::Base));
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(APalette.color(QPalette::Text), 0.5));
  p.drawLine(inner.topLeft(), inner.bottomRight());
  p.drawLine(inner.bottomLeft(), inner.topRight());
  return pixmap;
}

QPixmap SystemColorSwatch(TColor AColor)
{
  QPixmap pixmap(16, 16);
  pixmap.fill(ToQColor(AColor));
  QPainter p(&pixmap);
  p.setPen(QColor(0x80, 0x80, 0x80));
  // A one-pixel pen draws a rectangle one pixel larger than its given size, so 15 outlines the
  // full 16 x 16 picture.
  p.drawRect(0, 0, 15, 15);
  return pixmap;
}

// The tool window with a colour dialog, the system colours and a default button. Its child widgets
// belong to it as their Qt parent, and each choice takes effect at once through Write.
class TUiColorPanel final : public QWidget {
public:
  TUiColorPanel();

  void ShowFor(TUiColorEdit* AEdit);

protected:
  void closeEvent(QCloseEvent* Event) override;
  // The swatches follow the palette (system colours, the crossed box).
  void changeEvent(QEvent* Event) override;

private:
  void PaintSwatches();
  // Writes AColor to the active field and fires its OnSelect; nothing while
  // the panel itself is being set.
  void Write(const TUiNSColor& AColor);

  QTabWidget* FPages;
  QColorDialog* FDialog;
  QListWidget* FSystemList;
  QToolButton* FDefaultButton;
  // True while ShowFor loads a field's colour into the controls.
  bool FSetting = false;
};

// Clears the active field when it is freed; owns the panel.
class TUiColorEditWatcher;
TUiColorEditWatcher* ActiveEditWatcher = nullptr;

class TUiColorEditWatcher final : public TComponent {
public:
  using TComponent::TComponent;
  ~TUiColorEditWatcher() override
  {
    // The pointers are cleared before FPanel is destroyed, so a signal from the dying panel finds
    // no active field to write to.
    ActiveColorEdit = nullptr;
    ActiveEditWatcher = nullptr;
  }

  void Notification(TComponent* AComponent, TOperation Operation) override
  {
    TComponent::Notification(AComponent, Operation);
    if (Operation == opRemove && AComponent == ActiveColorEdit) ActiveColorEdit = nullptr;
  }

  TUiColorPanel& Panel()
  {
    // The panel is made on first use, while PanelIfMade lets callers ask for it without creating
    // it.
    if (!FPanel) FPanel = std::make_unique<TUiColorPanel>();
    return *FPanel;
  }
  TUiColorPanel* PanelIfMade() const { return FPanel.get(); }

private:
  std::unique_ptr<TUiColorPanel> FPanel;
};

TUiColorEditWatcher& Watcher()
{
  if (!ActiveEditWatcher) {
    // The application frees it with its other components.
    ActiveEditWatcher = new TUiColorEditWatcher(Application);
  }
  return *ActiveEditWatcher;
}

// The active field stops being highlighted and no longer hears of frees.
void ReleaseActiveEdit()
{
  if (!ActiveColorEdit) return;
  // The pointer is cleared before the repaint is requested, so that the field is drawn without its
  // highlight.
  TUiColorEdit* edit = ActiveColorEdit;
  ActiveColorEdit = nullptr;
  if (ActiveEditWatcher) edit->RemoveFreeNotification(ActiveEditWatcher);
  edit->Invalidate();
}

TUiColorPanel::TUiColorPanel() : QWidget(nullptr, Qt::Tool)
{
  setObjectName("UiColorPanel");
  setWindowTitle(QString::fromStdString(VtLoadResString(SColorPanelCaption)));
  // Showing the panel leaves the keyboard focus with the field that opened it.
  setAttribute(Qt::WA_ShowWithoutActivating);

  FDialog = new QColorDialog(this);
  FDialog->setObjectName("UiColorPanelDialog");
  // Turns the dialog into an ordinary child widget, so it can be a tab page. The native dialog
  // could not be embedded, and without buttons there is nothing to confirm.
  FDialog->setWindowFlags(Qt::Widget);
  FDialog->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
  connect(FDialog, &QColorDialog::currentColorChanged, this,
          [this](const QColor& C) { Write(TUiNSColor{C, -1, false}); });

  FSystemList = new QListWidget(this);
  FSystemList->setObjectName("UiColorPanelSystemList");
  // The row number is used as an index into SystemColors, so both arrays must keep the same order.
  for (const TVtResourceString& name : SSystemColors)
    FSystemList->addItem(QString::fromStdString(VtLoadResString(name)));
  connect(FSystemList, &QListWidget::currentRowChanged, this, [this](int Row) {
    // Row is -1 when ShowFor clears the selection.
    if (Row >= 0) Write(TUiNSColor{ToQColor(SystemColors[Row]), Row, false});
  });

  FPages = new QTabWidget(this);
  FPages->setObjectName("UiColorPanelPages");
  FPages->addTab(FDialog, QString::fromStdString(VtLoadResString(SColorPanelWheel)));
  FPages->addTab(FSystemList, QString::fromStdString(VtLoadResString(SColorPanelList)));

  FDefaultButton = new QToolButton(this);
  FDefaultButton->setObjectName("UiColorPanelDefault");
  FDefaultButton->setText(QString::fromStdString(VtLoadResString(SColorDefault)));
  FDefaultButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FDefaultButton->setAutoRaise(true);
  connect(FDefaultButton, &QAbstractButton::clicked, this, [this] { Write(TUiNSColor{QColor(Qt::white), -1, true}); });

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(FPages);
  auto* accessory = new QHBoxLayout;
  accessory->addWidget(FDefaultButton);
  accessory->addStretch();
  layout->addLayout(accessory);
  PaintSwatches();
}

void TUiColorPanel::PaintSwatches()
{
  for (int i = 0; i < FSystemList->count(); ++i)
    FSystemList->item(i)->setIcon(QIcon(SystemColorSwatch(SystemColors[i])));
  FDefaultButton->setIcon(QIcon(DefaultColorSwatch(13, palette())));
}

void TUiColorPanel::changeEvent(QEvent* Event)
{
  QWidget::changeEvent(Event);
  if (Event->type() == QEvent::PaletteChange) {
    // The system colours are refreshed first, because the new swatches are painted from them.
    LclRefreshSystemColors();
    PaintSwatches();
  }
}

void TUiColorPanel::Write(const TUiNSColor& AColor)
{
  if (FSetting || !ActiveColorEdit) return;
  TUiColorEdit* edit = ActiveColorEdit;
  edit->SetSelected(NSColorToColor(AColor));
  // Fires OnSelect even when the colour equals the present one, since SetSelected itself never
  // does.
  edit->Select();
}

void TUiColorPanel::ShowFor(TUiColorEdit* AEdit)
{
  // The previous field loses its highlight and its free notification before the new one takes
  // over. ActiveEditWatcher is set by now, as UiShowColorPanel gets the panel through Watcher.
  if (ActiveColorEdit != AEdit) ReleaseActiveEdit();
  AEdit->Invalidate();
  ActiveColorEdit = AEdit;
  AEdit->FreeNotification(ActiveEditWatcher);
  FDefaultButton->setVisible(AEdit->AllowDefault());

  bool system = false;
  const TUiNSColor color = UiColorToNSColor(AEdit->Selected(), system);
  // Setting the row or the colour emits the same signals as a user's choice. Without this flag,
  // opening the panel would write back to the field and fire OnSelect. The scope guard resets it
  // even if an exception leaves the block.
  FSetting = true;
  {
    const auto unset = VtOnScopeExit([this] { FSetting = false; });
    FSystemList->setCurrentRow(system ? color.SystemEntry : -1);
    if (!color.IsDefault) FDialog->setCurrentColor(color.Color);
    // A system colour brings up the list; another colour leaves the list page, which has no row
    // for it.
    if (system)
      FPages->setCurrentWidget(FSystemList);
    else if (FPages->currentWidget() == FSystemList)
      FPages->setCurrentWidget(FDialog);
  }
  show();
  raise();
}

void TUiColorPanel::closeEvent(QCloseEvent* Event)
{
  // With the panel closed no field is being edited, so the active one loses its highlight.
  ReleaseActiveEdit();
  QWidget::closeEvent(Event);
}

}  // namespace

void UiShowColorPanel(TUiColorEdit* AEdit)
{
  if (!AEdit) return;
  Watcher().Panel().ShowFor(AEdit);
}

TUiColorEdit* UiActiveColorEdit() { return ActiveColorEdit; }

QWidget* UiColorPanelWindow() { return ActiveEditWatcher ? ActiveEditWatcher->PanelIfMade() : nullptr; }

// ---------------------------------------------------------------------------
// The field

void UiDrawColorWell(TUiColorEdit* AEdit, TRect& ARect)
{
  // Paints the button-like frame and returns in ARect the area left inside it for the colour. The
  // incoming value of ARect is not used.
  TUiNSCell cell;
  cell.Kind = TUiNSCellKind::Button;
  cell.BezelStyle = UiBezelSmallSquare;
  cell.Enabled = AEdit->Enabled();
  cell.Highlighted = AEdit == ActiveColorEdit;
  cell.Focused = AEdit->Focused();
  const TRect bounds = AEdit->ClientRect();
  UiDrawNSCell(AEdit->Canvas(), bounds, cell, AEdit);
  ARect = UiNSCellDrawingRect(cell, bounds, AEdit);
  if (cell.Focused && cell.Enabled) {
    // The focus ring: a highlight-coloured frame inside the well.
    TCanvas& canvas = AEdit->Canvas();
    canvas.Brush().SetStyle(bsSolid);
    canvas.Brush().SetColor(ColorToRGB(clHighlight));
    canvas.FrameRect(NSRectInset(bounds, 1));
  }
}

TUiColorEdit::TUiColorEdit(TComponent* AOwner)
    : TUiSimpleDropControl(AOwner), FColorControl(new TUiDropColorControl(this, this))
{
  // The grid is created with this field as its owner and as the edit it reports to; here it also
  // becomes the drop-down's content.
  SetDropControl(FColorControl);
  AdjustBounds();
}

// Accept holds its own copy of FAlive, and that is how it learns that an OnSelect handler
// destroyed the field.
TUiColorEdit::~TUiColorEdit() { *FAlive = false; }

bool TUiColorEdit::AllowDefault() const { return FColorControl->AllowDefault(); }

void TUiColorEdit::SetAllowDefault(bool Value)
{
  if (Value == AllowDefault()) return;
  FColorControl->SetAllowDefault(Value);
  Invalidate();
}

// Reads the committed entry, so moving through the open drop-down does not change the field's
// value.
TColor TUiColorEdit::Selected() const { return FColorControl->Items(FColorControl->CommittedIndex()); }

void TUiColorEdit::SetSelected(TColor Value)
{
  // An equal colour is skipped only if the grid's current entry agrees with the committed one;
  // otherwise the call goes on, to bring the two together. OnSelect is not fired from here.
  if (Value == Selected() && FColorControl->CurrentIndex() == FColorControl->CommittedIndex()) return;
  FColorControl->SetSelected(Value);
  Invalidate();
}

void TUiColorEdit::ShowDlg(TColor /*AColor*/) { UiShowColorPanel(this); }

void TUiColorEdit::Select()
{
  if (OnSelect) OnSelect(this);
}

// OnSelect fires before the inherited Accept, and only if the grid committed a colour. After
// Select no member may be touched until the flag has been checked.
void TUiColorEdit::Accept()
{
  if (FColorControl->Accept()) {
    Invalidate();
    const auto alive = FAlive;
    Select();
    if (!*alive) return;  // OnSelect freed the field
  }
  TUiSimpleDropControl::Accept();
}

bool TUiColorEdit::ProcessKeyDown(std::uint16_t Key, TShiftState Shift)
{
  if (Key == VK_SPACE && Shift.Empty() && !DroppedDown()) {
    UiShowColorPanel(this);
    return true;
  }
  return TUiSimpleDropControl::ProcessKeyDown(Key, Shift);
}

void TUiColorEdit::AdjustBounds()
{
  // The height follows the font but is at least 25: a text height of 15 gives 25, one of 20 gives
  // 28.
  SetBounds(Left(), Top(), Width(), std::max(25, UiTextHeight(Font()) + 8));
}

void TUiColorEdit::CloseUp()
{
  TUiSimpleDropControl::CloseUp();
  // Undoes an entry that was only highlighted. After an accepted choice current and committed are
  // equal, so the value stays.
  FColorControl->Cancel();
}

void TUiColorEdit::Draw(const TRect& ARect)
{
  FColorControl->DrawSelectedTo(Canvas(), ARect, Focused() && !DroppedDown());
}

void TUiColorEdit::DropDownInit()
{
  TUiSimpleDropControl::DropDownInit();
  // Forgets the cell of an earlier press, so a release outside the newly opened grid closes it and
  // does not accept that old cell.
  FColorControl->SetDownIndex(-1);
}

void TUiColorEdit::Loaded()
{
  TUiSimpleDropControl::Loaded();
  FColorControl->AdjustBounds();
}

void TUiColorEdit::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  // Calls TUiCustomControl directly and so bypasses TUiSimpleDropControl: a click opens the panel.
  // The key message handlers below bypass it in the same way.
  TUiCustomControl::MouseDown(Button, Shift, X, Y);
  if (Button == mbLeft && Enabled()) UiShowColorPanel(this);
}

void TUiColorEdit::DoPaint()
{
  TRect r = ClientRect();
  UiDrawColorWell(this, r);
  Canvas().Font().SetColor(clBtnText);
  // UiDrawColorWell has narrowed r to the inside of the frame, so the colour does not cover the
  // bezel.
  FColorControl->DrawSelectedTo(Canvas(), r, false);
}

void TUiColorEdit::WMKeyDown(TLMKey& Message)
{
  TUiCustomControl::WMKeyDown(Message);
  if (Message.CharCode == VK_SPACE && !DroppedDown()) {
    // Zeroing the code marks the key as handled, so Space is not processed a second time further
    // on.
    Message.CharCode = 0;
    Message.Result = 1;
    UiShowColorPanel(this);
  }
}

void TUiColorEdit::WMSysKeyDown(TLMKey& Message) { TUiCustomControl::WMSysKeyDown(Message); }

void TUiColorEdit::ClearEvents()
{
  TUiSimpleDropControl::ClearEvents();
  OnSelect = {};
}

// ---------------------------------------------------------------------------
// Designs

namespace {

// AllowDefault is stored only when off, Selected only when it is not clDefault. The colour is
// written as its raw integer, so a system constant stays a constant when read back.
void DefineColorEdit(TUiColorEdit& E, TFiler& Filer)
{
  Filer.DefineProperty(
      "AllowDefault", [&E](TReader& R) { E.SetAllowDefault(R.ReadBoolean()); },
      [&E](TWriter& W) { W.WriteBoolean(E.AllowDefault()); }, !E.AllowDefault());
  Filer.DefineProperty(
      "Selected", [&E](TReader& R) { E.SetSelected(static_cast<TColor>(R.ReadInteger())); },
      [&E](TWriter& W) { W.WriteInteger(E.Selected()); }, E.Selected() != clDefault);
}

}  // namespace

void UiColorWellInitialize()
{
  static bool done = false;
  // A repeated call returns here without registering again.
  if (done) return;
  done = true;
  RegisterPropertiesOf<TUiColorEdit>(DefineColorEdit);
  UiRegisterControlClass<TUiColorEdit>("TUiColorEdit");
}
