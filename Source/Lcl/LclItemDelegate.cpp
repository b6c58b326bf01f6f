// The item delegate that paints rows through the controls' canvases.
#include "LclItemDelegate.h"

#include "LclControlsFont.h"
#include "LclGraphics.h"
#include "LclImageList.h"
#include "LclWidgets.h"
#include "VtScopeGuard.h"

#include <QApplication>
#include <QCoreApplication>
#include <QPainter>
#include <QPalette>
#include <QColor>
#include <QStyle>
#include <QStyleOption>
#include <QAbstractScrollArea>
#include <QEvent>
#include <QIcon>
#include <QPixmap>
#include <QLineEdit>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <vector>

namespace {
// Counts the paint hooks now running, over all delegates. Being a count and not a flag, it stays
// above 0 when a hook's drawing leads to a further paint and the inner one ends first.
int GPainting = 0;

// A combo box's separator row (QComboBox::insertSeparator marks it so).
bool IsSeparator(const QModelIndex& Index)
{
  return Index.data(Qt::AccessibleDescriptionRole).toString() == QLatin1String("separator");
}

// Removals put off during a paint, run later in the order they came.
std::vector<std::function<void()>> GDeferred;
// Set while a FlushDeferred is on its way, so that three removals in one paint queue one flush,
// not three.
bool GFlushQueued = false;

void FlushDeferred()
{
  // Cleared before the removals run: one that defers another then queues a new flush for it.
  GFlushQueued = false;
  // The list is moved out first, as a removal may push to GDeferred, which would invalidate the
  // loop's iterators.
  auto pending = std::move(GDeferred);
  GDeferred.clear();
  // Each removal is dispatched by itself, so an exception in one does not keep the others from
  // running.
  for (auto& remove : pending) LclDispatch(nullptr, remove);
}
}  // namespace

TLclItemDelegate::TLclItemDelegate(QObject* Parent, TPaintHook Paint, THeightHook Height)
    : QStyledItemDelegate(Parent), FPaint(std::move(Paint)), FHeight(std::move(Height))
{
}

void TLclItemDelegate::paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
  // Separator rows never reach the paint hook.
  if (IsSeparator(Index)) {
    // As Qt's own combo box list draws its separators.
    QStyleOption option;
    option.rect = Option.rect;
    option.palette = Option.palette;
    option.state = Option.state;
    QStyle* style = Option.widget ? Option.widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_IndicatorToolBarSeparator, &option, Painter, Option.widget);
    return;
  }
  // Stays false when there is no hook, when the hook declines or when it throws; the row then gets
  // the standard painting below.
  bool drawn = false;
  if (FPaint) {
    TLclItemPaint item;
    item.Painter = Painter;
    item.Option = &Option;
    item.Index = Index;
    const QRect r = Option.rect;
    item.Rect = Bounds(r.x(), r.y(), r.width(), r.height());
    item.State = LclOwnerDrawState(Option);
    ++GPainting;
    // The guard lowers the count on every way out, or later removals would be deferred for good.
    const auto done = VtOnScopeExit([] { --GPainting; });
    // Save and restore keep a pen, clip or transform set by the hook from leaking into the
    // standard painting or the next row.
    Painter->save();
    LclDispatch(nullptr, [&] { drawn = FPaint(item); });
    Painter->restore();
  }
  if (drawn) return;
  // A row without a check box needs no adjusted palette and is painted with Option as it came.
  if (!Index.data(Qt::CheckStateRole).isValid()) {
    QStyledItemDelegate::paint(Painter, Option, Index);
    return;
  }
  QStyleOptionViewItem option(Option);
  option.palette = LclItemCheckPalette(Option.palette);
  QStyledItemDelegate::paint(Painter, option, Index);
}

QSize TLclItemDelegate::sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const
{
  if (IsSeparator(Index)) {
    QStyle* style = Option.widget ? Option.widget->style() : QApplication::style();
    // Gives a small square: with a frame width of 1 the separator row is 5 by 5.
    const int extent = style->pixelMetric(QStyle::PM_DefaultFrameWidth, &Option, Option.widget) + 4;
    return {extent, extent};
  }
  QSize size = QStyledItemDelegate::sizeHint(Option, Index);
  if (FHeight) {
    // A hook that throws or answers 0 leaves the standard height; the width is the standard one in
    // either case.
    int h = 0;
    LclDispatch(nullptr, [&] { h = FHeight(Index); });
    if (h > 0) size.setHeight(h);
  }
  return size;
}

QWidget* TLclItemDelegate::createEditor(QWidget* Parent, const QStyleOptionViewItem& Option,
                                        const QModelIndex& Index) const
{
  // FEditor is a QPointer, so it turns null by itself when Qt destroys the editor.
  FEditor = QStyledItemDelegate::createEditor(Parent, Option, Index);
  return FEditor;
}

void TLclItemDelegate::setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const
{
  // With a commit hook set the model is not written here; without one the text goes to the model
  // as usual.
  if (!FCommit) {
    QStyledItemDelegate::setModelData(Editor, Model, Index);
    return;
  }
  auto* edit = qobject_cast<QLineEdit*>(Editor);
  const std::string text = edit ? edit->text().toStdString() : std::string();
  LclDispatch(nullptr, [&] { FCommit(Index, text); });
}

void TLclItemDelegate::EndEditor(bool Cancel)
{
  QWidget* editor = FEditor;
  if (!editor) return;
  // commitData runs the connected slots, and with them the commit hook, before it returns. That
  // may destroy the editor, hence the second look at FEditor before closing.
  if (!Cancel) emit commitData(editor);
  if (FEditor) emit closeEditor(editor, Cancel ? RevertModelCache : NoHint);
}

bool TLclItemDelegate::Painting() { return GPainting > 0; }

TOwnerDrawState LclOwnerDrawState(const QStyleOptionViewItem& Option)
{
  TOwnerDrawState state;
  if (Option.state & QStyle::State_Selected) state.Include(odSelected);
  if (Option.state & QStyle::State_HasFocus) state.Include(odFocused);
  // Qt flags the enabled state, the owner-draw set the disabled one, so this test is inverted.
  if (!(Option.state & QStyle::State_Enabled)) state.Include(odDisabled);
  return state;
}

void LclDrawOnCanvas(TControl& Control, TCanvas& Canvas, QPainter& Painter, const std::function<void()>& Draw)
{
  Canvas.SetFont(&Control.Font());
  LclBindCanvas(Canvas, &Painter);
  // Unbinds on every way out, so Canvas never keeps a painter that lives no longer than this
  // paint.
  const auto unbind = VtOnScopeExit([&] { LclBindCanvas(Canvas, nullptr); });
  LclDispatch(&Control, Draw);
}

QRect LclDrawItemCheck(QPainter& Painter, const QStyleOptionViewItem& Option, const QWidget& View,
                       Qt::CheckState State)
{
  QStyleOptionViewItem option(Option);
  // Must be set before the style is asked for the rectangle: it reserves room for a check box only
  // when the option has this feature.
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  option.checkState = State;
  QStyle* style = View.style();
  const QRect check = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &View);
  // QRect::right() is the last pixel inside the box. With the row at x 0 and the box ending at 15,
  // the width is 18 and the fill covers 0 to 17, two pixels past the box.
  Painter.fillRect(QRect(Option.rect.x(), Option.rect.y(), check.right() + 3 - Option.rect.x(), Option.rect.height()),
                   View.palette().base());
  option.rect = check;
  option.state = option.state & ~QStyle::State_HasFocus;
  option.state |= State == Qt::Checked     ? QStyle::State_On
                  : State == Qt::Unchecked ? QStyle::State_Off
                                           : QStyle::State_NoChange;
  option.palette = LclItemCheckPalette(option.palette);
  style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &option, &Painter, &View);
  return check;
}

QPalette LclItemCheckPalette(const QPalette& Palette)
{
  const QPalette::ColorGroup group = Palette.currentColorGroup();
  const QColor base = Palette.color(group, QPalette::Base);
  // Lightness runs from 0 to 255; from 128 up the base counts as light.
  if (base.lightness() >= 128) return Palette;
  const QColor text = Palette.color(group, QPalette::Text);
  QPalette palette = Palette;
  // For a base of 30, 30, 30 and a text of 200, 200, 200 the window colour becomes 115, 115, 115,
  // and the text rises to about 240. Only the palette's current colour group changes.
  palette.setColor(group, QPalette::Window,
                   QColor((base.red() + text.red()) / 2, (base.green() + text.green()) / 2, (base.blue() + text.blue()) / 2));
  palette.setColor(group, QPalette::Text, text.lighter(120));
  return palette;
}

void LclDeferItemRemoval(std::function<void()> Remove)
{
  if (!TLclItemDelegate::Painting()) {
    Remove();
    return;
  }
  GDeferred.push_back(std::move(Remove));
  if (!GFlushQueued) {
    GFlushQueued = true;
    // The queued call runs from the event loop, after the paint in progress has returned.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &FlushDeferred, Qt::QueuedConnection);
  }
}

namespace {
// Holds no state: the control is looked up anew for each event, so one filter can serve all
// viewports.
class TViewportFilter : public QObject {
public:
  using QObject::QObject;
  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    switch (Event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::MouseMove:
      case QEvent::Wheel:
      case QEvent::ContextMenu: {
        auto* viewport = qobject_cast<QWidget*>(Watched);
        TControl* control = viewport ? LclControlOf(viewport->parentWidget()) : nullptr;
        // Answering true stops the event here; false lets the viewport handle it as usual.
        return control && LclWidgetEvent(*control, *viewport, *Event);
      }
      default:
        return false;
    }
  }
};
}  // namespace

void LclBridgeViewport(TControl& /*Control*/, QAbstractScrollArea& View)
{
  static auto* filter = new TViewportFilter(QCoreApplication::instance());
  View.viewport()->installEventFilter(filter);
}

namespace {
QPixmap ImagePixmap(TCustomImageList& Images, int Index)
{
  // At least 1 by 1, as a QPainter cannot begin on a null pixmap.
  QPixmap pixmap(std::max(1, Images.Width()), std::max(1, Images.Height()));
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  const std::unique_ptr<TCanvas> canvas = LclNewControlCanvas();
  LclBindCanvas(*canvas, &painter);
  // Declared last and so run first on leaving: the canvas lets go of the painter while both still
  // exist.
  const auto unbind = VtOnScopeExit([&] { LclBindCanvas(*canvas, nullptr); });
  Images.Draw(*canvas, 0, 0, Index);
  return pixmap;
}
}  // namespace

QIcon LclImageListIcon(TCustomImageList* Images, int Index, int SelectedIndex)
{
  QIcon icon;
  if (!Images || Index < 0 || Index >= Images->Count()) return icon;
  icon.addPixmap(ImagePixmap(*Images, Index), QIcon::Normal);
  // With -1 no selected pixmap is added, and Qt derives that look from the normal one.
  if (SelectedIndex >= 0 && SelectedIndex < Images->Count())
    icon.addPixmap(ImagePixmap(*Images, SelectedIndex), QIcon::Selected);
  return icon;
}
