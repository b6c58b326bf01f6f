/*
 * Presents the map tree view to assistive tools through Qt's accessibility interfaces, as a table
 * of rows and cells. UiTreeAccessibleAttach records a body widget and stores its view in a
 * property; Qt then asks Factory, which makes a grid for a recorded widget only. The grid creates
 * rows for the lines on screen, and each row creates its cells, on demand in Sync. These objects
 * store positions and fetch the view anew through ViewOf for each answer, so they turn invalid or
 * empty once the view is detached.
 */
#include "UiTreeAccessible.h"

#include "UiMapTreeView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPointer>

#include <algorithm>
#include <limits>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {

constexpr const char* ViewProperty = "dvMapTreeView";

// The body widgets a view is attached to. The factory is asked about every
// object, also ones still being built or torn down (the web engine's items
// on focus), so it looks the pointer up here before it touches the object.
std::unordered_set<const QObject*>& AttachedBodies()
{
  static std::unordered_set<const QObject*> bodies;
  return bodies;
}

// The view behind a body widget still alive, or nullptr.
TUiMapTreeView* ViewOf(const QPointer<QWidget>& ABody)
{
  if (!ABody) return nullptr;
  // The view's address is kept as an integer; a property that was never set, or was set to 0 on
  // detaching, reads as nullptr.
  return reinterpret_cast<TUiMapTreeView*>(ABody->property(ViewProperty).value<quintptr>());
}

int VisibleColCount(TUiMapTreeView& AView)
{
  int k = 0;
  for (int c = AView.ColNextVisible(true, -1); c >= 0; c = AView.ColNextVisible(true, c)) ++k;
  return k;
}

// Counts visible columns from 0: with columns 0, 2 and 5 visible, N = 1 gives 2, and N = 3 runs
// off the end and gives a negative value.
int NthVisibleCol(TUiMapTreeView& AView, int N)
{
  int c = AView.ColNextVisible(true, -1);
  for (; c >= 0 && N > 0; --N) c = AView.ColNextVisible(true, c);
  return c;
}

// R is in the body's client coordinates. ABody is used without a check, so callers must first have
// got a view from ViewOf.
QRect ToScreen(const QPointer<QWidget>& ABody, const TRect& R)
{
  const QPoint origin = ABody->mapToGlobal(QPoint(0, 0));
  return QRect(origin.x() + R.Left, origin.y() + R.Top, R.Width(), R.Height());
}

class TGridAccessible;
class TRowAccessible;

// Interfaces not backed by a QObject of their own; registered with Qt so
// that they have ids, released by their owner.
class TElementAccessible : public QAccessibleInterface {
public:
  explicit TElementAccessible(QPointer<QWidget> ABody) : FBody(std::move(ABody)) {}
  bool isValid() const override { return ViewOf(FBody) != nullptr; }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return FBody ? FBody->window()->windowHandle() : nullptr; }
  void setText(QAccessible::Text, const QString&) override {}
  QAccessible::State state() const override { return {}; }

protected:
  QPointer<QWidget> FBody;
};

// A list of registered child interfaces kept at a wanted length.
template <typename T>
class TChildList {
public:
  ~TChildList() { Resize(0, nullptr); }
  template <typename F>
  void Resize(int N, F&& Make)
  {
    while (static_cast<int>(FItems.size()) < N) {
      T* item = Make(static_cast<int>(FItems.size()));
      // Registering hands the object to Qt, so it has to be released through its id below and
      // never with a plain delete. Items are removed from the back, so those that stay keep the
      // index they were made with.
      QAccessible::registerAccessibleInterface(item);
      FItems.push_back(item);
    }
    while (static_cast<int>(FItems.size()) > N) {
      QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(FItems.back()));
      FItems.pop_back();
    }
  }
  // For shrinking only: the maker returns nullptr, which must never be registered, and the
  // destructor's length of 0 never calls it.
  void Resize(int N, std::nullptr_t)
  {
    Resize(N, [](int) -> T* { return nullptr; });
  }
  int Count() const { return static_cast<int>(FItems.size()); }
  T* At(int I) const { return I >= 0 && I < Count() ? FItems[static_cast<std::size_t>(I)] : nullptr; }
  int IndexOf(const QAccessibleInterface* A) const
  {
    for (int i = 0; i < Count(); ++i)
      if (FItems[static_cast<std::size_t>(i)] == A) return i;
    return -1;
  }

private:
  std::vector<T*> FItems;
};

// A cell knows its place in the row as one number running through the headers in turn. With three
// visible columns, index 4 is header 1 and the second visible column (4 / 3 = 1, 4 % 3 = 1). The
// divisor is at least 1, so a view with no visible column causes no division by zero. FRow is a
// plain pointer, valid because the row owns its cells.
class TCellAccessible : public TElementAccessible {
public:
  TCellAccessible(QPointer<QWidget> ABody, TRowAccessible* ARow, int AIndex)
      : TElementAccessible(std::move(ABody)), FRow(ARow), FIndex(AIndex)
  {
  }
  QAccessible::Role role() const override { return QAccessible::StaticText; }
  QAccessibleInterface* parent() const override;
  int childCount() const override { return 0; }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text T) const override;
  QRect rect() const override;
  int HeaderIndex(TUiMapTreeView& AView) const { return FIndex / std::max(1, VisibleColCount(AView)); }
  int ColIndex(TUiMapTreeView& AView) const
  {
    return NthVisibleCol(AView, FIndex % std::max(1, VisibleColCount(AView)));
  }

private:
  TRowAccessible* FRow;
  int FIndex;
};

class TRowAccessible : public TElementAccessible {
public:
  TRowAccessible(QPointer<QWidget> ABody, TGridAccessible* AGrid, int AIndex)
      : TElementAccessible(std::move(ABody)), FGrid(AGrid), FIndex(AIndex)
  {
  }
  int Index() const { return FIndex; }
  QAccessible::Role role() const override { return QAccessible::Row; }
  QAccessibleInterface* parent() const override;
  int childCount() const override
  {
    Sync();
    return FCells.Count();
  }
  QAccessibleInterface* child(int I) const override
  {
    Sync();
    return FCells.At(I);
  }
  int indexOfChild(const QAccessibleInterface* A) const override { return FCells.IndexOf(A); }
  QAccessibleInterface* childAt(int X, int Y) const override
  {
    QAccessibleInterface* hit = nullptr;
    for (int i = 0; i < FCells.Count(); ++i)
      if (FCells.At(i)->rect().contains(X, Y)) hit = FCells.At(i);
    return hit;
  }
  QString text(QAccessible::Text T) const override
  {
    TUiMapTreeView* view = ViewOf(FBody);
    if (!view) return {};
    // FIndex counts from the top of the visible area, so after scrolling the same object describes
    // another row of the view.
    const int row = FIndex + view->TopRow();
    if (T == QAccessible::Name) return QString::fromStdString(view->CellText(row, 0, 0));
    if (T == QAccessible::Description) return QStringLiteral("Row:%1").arg(row);
    return {};
  }
  QRect rect() const override
  {
    TUiMapTreeView* view = ViewOf(FBody);
    if (!view) return {};
    const int h = view->RowHeight();
    return ToScreen(FBody, Rect(0, FIndex * h, view->Body().ClientWidth(), (FIndex + 1) * h));
  }
  // Brings the cells to the visible columns of every header.
  void Sync() const
  {
    TUiMapTreeView* view = ViewOf(FBody);
    // With the view gone the wanted count is 0, which releases the cells.
    const int n = view ? VisibleColCount(*view) * view->HeaderCount() : 0;
    // Qt's query methods are const, yet the children are built when they are first asked for,
    // hence the cast.
    auto* self = const_cast<TRowAccessible*>(this);
    self->FCells.Resize(n, [self](int I) { return new TCellAccessible(self->FBody, self, I); });
  }

private:
  TGridAccessible* FGrid;
  int FIndex;
  TChildList<TCellAccessible> FCells;
};

class TGridAccessible : public QAccessibleWidget {
public:
  explicit TGridAccessible(QWidget* ABody) : QAccessibleWidget(ABody, QAccessible::Table), FBody(ABody) {}
  bool isValid() const override { return QAccessibleWidget::isValid() && ViewOf(FBody) != nullptr; }
  int childCount() const override
  {
    Sync();
    return FRows.Count();
  }
  QAccessibleInterface* child(int I) const override
  {
    Sync();
    return FRows.At(I);
  }
  int indexOfChild(const QAccessibleInterface* A) const override { return FRows.IndexOf(A); }
  QAccessibleInterface* childAt(int X, int Y) const override
  {
    TUiMapTreeView* view = ViewOf(FBody);
    if (!view) return nullptr;
    Sync();
    if (FRows.Count() == 0) return nullptr;
    const int d = Y - FBody->mapToGlobal(QPoint(0, 0)).y();
    // Has to come before the division: -5 / 20 truncates to 0, and a point above the body would
    // hit the first row. Below that, with rows 20 high, an offset of 45 gives row 2.
    if (d < 0) return nullptr;
    const int r = d / std::max(1, view->RowHeight());
    if (r >= FRows.Count()) return nullptr;
    TRowAccessible* row = FRows.At(r);
    QAccessibleInterface* cell = row->childAt(X, Y);
    // A point in the row but outside its cells, such as to the right of the last column, yields
    // the row itself.
    return cell ? cell : row;
  }
  QString text(QAccessible::Text T) const override
  {
    return ViewOf(FBody) ? QAccessibleWidget::text(T) : QString();
  }
  void Sync() const
  {
    TUiMapTreeView* view = ViewOf(FBody);
    // Only lines that fit on screen get objects: 10000 items in a view showing 30 rows make 30,
    // and 5 items make 5.
    const int n = view ? std::max(0, std::min(view->ItemCount(), view->VisibleRows())) : 0;
    auto* self = const_cast<TGridAccessible*>(this);
    self->FRows.Resize(n, [self](int I) {
      auto* row = new TRowAccessible(self->FBody, self, I);
      // Filled at once, because the row's childAt and indexOfChild read the cell list without
      // bringing it up to date.
      row->Sync();
      return row;
    });
  }

private:
  QPointer<QWidget> FBody;
  TChildList<TRowAccessible> FRows;
};

QAccessibleInterface* TCellAccessible::parent() const { return FRow; }

QString TCellAccessible::text(QAccessible::Text T) const
{
  TUiMapTreeView* view = ViewOf(FBody);
  if (!view) return {};
  const int row = FRow->Index() + view->TopRow();
  // Looked up at each call, so showing or hiding a column changes which one this cell stands for;
  // a negative result means there is none, and the text stays empty.
  const int col = ColIndex(*view);
  switch (T) {
    case QAccessible::Name:
      return col >= 0 ? QString::fromStdString(view->ColText(col)) : QString();
    case QAccessible::Value:
      return col >= 0 ? QString::fromStdString(view->CellText(row, HeaderIndex(*view), col)) : QString();
    case QAccessible::Description:
      return QStringLiteral("Cell:%1:%2").arg(row).arg(FIndex);
    default:
      return {};
  }
}

QRect TCellAccessible::rect() const
{
  TUiMapTreeView* view = ViewOf(FBody);
  if (!view) return {};
  const int col = ColIndex(*view);
  if (col < 0) return {};
  return ToScreen(FBody, view->CellRect(FRow->Index() + view->TopRow(), HeaderIndex(*view), col));
}

QAccessibleInterface* TRowAccessible::parent() const { return FGrid; }

QAccessibleInterface* Factory(const QString&, QObject* AObject)
{
  // Compares the address only. A match also makes the cast below valid, since only widgets are
  // ever recorded; for other objects nullptr leaves Qt to its other factories.
  if (!AObject || !AttachedBodies().count(AObject)) return nullptr;
  auto* widget = static_cast<QWidget*>(AObject);
  if (!ViewOf(QPointer<QWidget>(widget))) return nullptr;
  return new TGridAccessible(widget);
}

bool Installed = false;

}  // namespace

void UiTreeAccessibleInitialize()
{
  if (Installed) return;
  Installed = true;
  QAccessible::installFactory(&Factory);
}

void UiTreeAccessibleAttach(QWidget* ABody, TUiMapTreeView* AView)
{
  if (!ABody) return;
  if (AView) {
    // The handler is connected only when the widget is newly recorded, so giving an attached body
    // another view just replaces the property. Removal on destruction matters because a later
    // object could get the same address. By then the widget part is already gone, so the handler
    // uses the pointer as a key and nothing more.
    if (AttachedBodies().insert(ABody).second)
      QObject::connect(ABody, &QObject::destroyed, [](QObject* AGone) { AttachedBodies().erase(AGone); });
    ABody->setProperty(ViewProperty, QVariant::fromValue(reinterpret_cast<quintptr>(AView)));
  } else {
    // Erasing the entry stops new grids from being made, while the zeroed property turns those
    // that already exist invalid.
    AttachedBodies().erase(ABody);
    ABody->setProperty(ViewProperty, QVariant::fromValue(quintptr(0)));
  }
}

// ---------------------------------------------------------------------------
// The view's side

TRect TUiMapTreeView::CellRect(int ARow, int AHdr, int ACol) const
{
  // Each header's own widths, as painted (the last header's variable column
  // also takes the remainder of the width).
  const TUiMapTreeViewHeader& header = Headers(AHdr);
  // Relative to the first row shown: with FTopRow 5 and a height of 20, row 7 spans 40 to 60, and
  // a row above the top gets a negative position.
  const int top = (ARow - FTopRow) * FRowHeight;
  int left = HeaderPartLeft(AHdr);
  // Adds up the visible columns to the left of ACol. ACol should be visible itself; otherwise the
  // loop passes every column and the result lies behind the last one.
  for (int c = header.ColNextVisible(true, -1); c >= 0 && c != ACol; c = header.ColNextVisible(true, c))
    left += header.GetColVisibleWidth(c);
  return Rect(left, top, left + header.GetColVisibleWidth(ACol), top + FRowHeight);
}

std::string TUiMapTreeView::CellText(int ARow, int AHdr, int ACol)
{
  TUiTreePos pos;
  // The node is found by hit-testing the middle of the row, which keeps clear of the borders
  // between rows: row 7 with FTopRow 5 and a height of 20 is looked up at 50. No node there gives
  // an empty text.
  if (!FindPos(0, FRowHeight / 2 + FRowHeight * (ARow - FTopRow), pos) || !pos.Node) return {};
  return GetColText(pos.Node, pos.Row, AHdr, ACol, std::numeric_limits<int>::max());
}

void TUiMapTreeView::BodyCreateWnd()
{
  // The inherited call comes first, as it creates the body's window; the widget is then attached,
  // again each time the window is created anew.
  TUiMainControl::BodyCreateWnd();
  UiTreeAccessibleAttach(Body().Widget(), this);
}
