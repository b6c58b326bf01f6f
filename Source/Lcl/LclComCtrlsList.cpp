// The list view in report style on a QTreeWidget with columns.
#include "LclComCtrls.h"

#include "LclControlsFont.h"
#include "LclGraphics.h"
#include "LclImageList.h"
#include "LclItemDelegate.h"
#include "LclWidgets.h"
#include "VtScopeGuard.h"
#include "VtSysUtils.h"

#include <QAbstractItemView>
#include <QHeaderView>
#include <QIcon>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

#include <algorithm>

namespace {
QString ListQ(const std::string& S) { return QString::fromStdString(S); }
constexpr int ItemRole = Qt::UserRole + 1;
}  // namespace

struct TLclListViewBridge {
  template <typename TCall>
  static void View(QObject* Widget, TCall&& Do)
  {
    if (auto* c = dynamic_cast<TCustomListView*>(LclControlOf(Widget))) LclDispatch(c, [&] { Do(*c); });
  }
  static void SelectionChanged(TCustomListView& C) { C.WidgetSelectionChanged(); }
  static void ItemChanged(TCustomListView& C, QTreeWidgetItem* Item) { C.WidgetItemChanged(Item); }
  static void Commit(TCustomListView& C, const QModelIndex& Index, const std::string& S) { C.WidgetCommit(Index, S); }
  static void EditorClosed(TCustomListView& C) { C.WidgetEditorClosed(); }
  static bool Paint(TCustomListView& C, TLclItemPaint& Cell) { return C.PaintCell(Cell); }
};

// The sub-items of a list item: their changes reach its row.
class TListSubItems : public TStrings {
public:
  explicit TListSubItems(TListItem& Item) : FItem(Item) {}
  void Insert(int Index, const std::string& S) override
  {
    if (Index < 0 || Index > Count()) throw EStringListError("List index out of bounds");
    FStrings.insert(FStrings.begin() + Index, TEntry{S, nullptr});
    Changed();
  }
  void Delete(int Index) override
  {
    CheckIndex(Index, Count());
    FStrings.erase(FStrings.begin() + Index);
    Changed();
  }
  void Clear() override
  {
    FStrings.clear();
    Changed();
  }

protected:
  std::string Get(int Index) const override
  {
    CheckIndex(Index, Count());
    return FStrings[Index].S;
  }
  int GetCount() const override { return static_cast<int>(FStrings.size()); }
  void* GetObject(int Index) const override
  {
    CheckIndex(Index, Count());
    return FStrings[Index].Object;
  }
  void Put(int Index, const std::string& S) override
  {
    CheckIndex(Index, Count());
    FStrings[Index].S = S;
    Changed();
  }
  void PutObject(int Index, void* AObject) override
  {
    CheckIndex(Index, Count());
    FStrings[Index].Object = AObject;
  }

private:
  struct TEntry {
    std::string S;
    void* Object;
  };
  void Changed()
  {
    if (TCustomListView* view = FItem.ListView()) {
      view->PushItem(&FItem);
      view->Change(&FItem, ctText);
    }
  }
  TListItem& FItem;
  std::vector<TEntry> FStrings;
};

// ---------------------------------------------------------------------------
// Columns

void TListColumn::SetCaption(const std::string& Value)
{
  FCaption = Value;
  Changed(false);
}

void TListColumn::SetWidth(int Value)
{
  FWidth = std::max(0, Value);
  Changed(false);
}

void TListColumn::Assign(TPersistent* Source)
{
  if (auto* column = dynamic_cast<TListColumn*>(Source)) {
    FCaption = column->FCaption;
    FWidth = column->FWidth;
    Changed(false);
    return;
  }
  TCollectionItem::Assign(Source);
}

TListColumns::TListColumns(TCustomListView* AOwner)
    : TOwnedCollection(AOwner, VtCollectionItemClass<TListColumn>()), FView(AOwner)
{
}

void TListColumns::Update(TCollectionItem*) { FView->PushColumns(); }

void TListColumns::Notify(TCollectionItem* Item, TCollectionNotification Action)
{
  // A column joining is shown by the Update that follows; one leaving is
  // going (not to be touched).
  if (Action != cnAdded) FView->PushColumns(Item);
}

// ---------------------------------------------------------------------------
// Items

TListItem::TListItem(TListItems* AOwner) : FOwner(AOwner), FSubItems(std::make_unique<TListSubItems>(*this)) {}

TListItem::~TListItem()
{
  if (!FOwner) return;
  ReleaseFromList();
  auto& items = FOwner->FItems;
  items.erase(std::remove(items.begin(), items.end(), this), items.end());
}

void TListItem::ReleaseFromList()
{
  if (FReleased || !FOwner) return;
  FReleased = true;
  if (TCustomListView* view = ListView()) view->ItemFreed(this);
}

TCustomListView* TListItem::ListView() const { return FOwner ? FOwner->Owner() : nullptr; }

void TListItem::SetCaption(const std::string& Value)
{
  if (FCaption == Value) return;
  FCaption = Value;
  if (TCustomListView* view = ListView()) {
    view->PushItem(this);
    view->Change(this, ctText);
  }
}

void TListItem::SetChecked(bool Value)
{
  if (FChecked == Value) return;
  FChecked = Value;
  if (TCustomListView* view = ListView()) {
    view->PushItem(this);
    view->ItemChecked(this);
  }
}

void TListItem::SetImageIndex(TImageIndex Value)
{
  if (FImageIndex == Value) return;
  FImageIndex = Value;
  if (TCustomListView* view = ListView()) {
    view->PushItem(this);
    view->Change(this, ctImage);
  }
}

bool TListItem::Selected() const
{
  TCustomListView* view = ListView();
  return view && view->FSelected == this;
}

void TListItem::SetSelected(bool Value)
{
  TCustomListView* view = ListView();
  if (!view || Value == Selected()) return;
  view->SetSelected(Value ? this : nullptr);
}

bool TListItem::Focused() const
{
  TCustomListView* view = ListView();
  return view && view->FFocused == this;
}

void TListItem::SetFocused(bool Value)
{
  if (TCustomListView* view = ListView(); view && Value != Focused()) view->SetItemFocused(Value ? this : nullptr);
}

int TListItem::Index() const
{
  const auto& items = FOwner->FItems;
  return static_cast<int>(std::find(items.begin(), items.end(), this) - items.begin());
}

void TListItem::MakeVisible(bool /*PartialOK*/)
{
  TCustomListView* view = ListView();
  if (view && view->WidgetInStep() && FItem) view->View()->scrollToItem(FItem);
}

bool TListItem::EditCaption()
{
  TCustomListView* view = ListView();
  if (!view || view->FReadOnly || !view->CanEdit(this)) return false;
  QTreeWidget* w = view->View();
  if (!w || !view->WidgetInStep() || !FItem) return false;
  view->FEditItem = this;
  w->scrollToItem(FItem);
  w->editItem(FItem, 0);
  if (!static_cast<TLclItemDelegate*>(w->itemDelegate())->Editor()) {
    view->FEditItem = nullptr;
    return false;
  }
  return true;
}

TListItems::TListItems(TCustomListView* AOwner) : FOwner(AOwner) {}

TListItems::~TListItems() { Clear(); }

TListItem* TListItems::Add() { return Insert(Count()); }

TListItem* TListItems::Insert(int Index)
{
  if (Index < 0 || Index > Count()) throw EListError("List item index out of bounds");
  TListItem* item = FOwner ? FOwner->CreateListItem() : new TListItem(this);
  item->FOwner = this;
  FItems.insert(FItems.begin() + Index, item);
  if (FOwner) FOwner->ItemInserted(item);
  return item;
}

TListItem* TListItems::Item(int Index) const
{
  if (Index < 0 || Index >= Count()) throw EListError("List item index out of bounds");
  return FItems[Index];
}

void TListItems::Clear()
{
  if (FItems.empty()) return;
  BeginUpdate();
  const auto done = VtOnScopeExit([&] { EndUpdate(); });
  while (!FItems.empty()) delete FItems.back();
}

void TListItems::BeginUpdate()
{
  if (FUpdateCount++ == 0 && FOwner && FOwner->View()) FOwner->FStale = true;
}

void TListItems::EndUpdate()
{
  if (FUpdateCount == 0 || --FUpdateCount > 0) return;
  if (FOwner && FOwner->FStale) FOwner->RebuildLater();
}

// ---------------------------------------------------------------------------
// TCustomListView

TCustomListView::TCustomListView(TComponent* AOwner)
    : TWinControl(AOwner), FColumns(std::make_unique<TListColumns>(this)), FCanvas(LclNewControlCanvas())
{
  SetTabStop(true);
  FControlStyle.Exclude(csSetCaption);
  FControlStyle.Exclude(csClickEvents);
  SetBounds(0, 0, 250, 150);
}

TCustomListView::~TCustomListView()
{
  FDestroyingView = true;
  SetSmallImages(nullptr);
  if (FItems) FItems->Clear();
  DestroyWnd();
  FItems.reset();
}

TListItems& TCustomListView::Items()
{
  if (!FItems) FItems.reset(CreateListItems());
  return *FItems;
}

TListItem* TCustomListView::CreateListItem() { return new TListItem(FItems.get()); }
TListItems* TCustomListView::CreateListItems() { return new TListItems(this); }
QTreeWidget* TCustomListView::View() const { return static_cast<QTreeWidget*>(Widget()); }

void TCustomListView::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  if (LclWidgetFactoryRegistered(typeid(TCustomListView))) return;
  LclRegisterWidgetFactory<TCustomListView>([](TWinControl& Control, const TCreateParams& Params) -> QWidget* {
    auto* view = new QTreeWidget(Params.WndParent);
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->header()->setStretchLastSection(false);
    auto* delegate = new TLclItemDelegate(view, [view](TLclItemPaint& Cell) {
      bool drawn = false;
      TLclListViewBridge::View(view, [&](TCustomListView& C) { drawn = TLclListViewBridge::Paint(C, Cell); });
      return drawn;
    });
    delegate->SetCommitHook([view](const QModelIndex& Index, const std::string& S) {
      TLclListViewBridge::View(view, [&](TCustomListView& C) { TLclListViewBridge::Commit(C, Index, S); });
    });
    QObject::connect(delegate, &QAbstractItemDelegate::closeEditor, view, [view] {
      TLclListViewBridge::View(view, [](TCustomListView& C) { TLclListViewBridge::EditorClosed(C); });
    });
    view->setItemDelegate(delegate);
    LclInstallEventBridge(Control, *view);
    LclBridgeViewport(Control, *view);
    QObject::connect(view, &QTreeWidget::itemSelectionChanged, view, [view] {
      TLclListViewBridge::View(view, [](TCustomListView& C) { TLclListViewBridge::SelectionChanged(C); });
    });
    QObject::connect(view, &QTreeWidget::itemChanged, view, [view](QTreeWidgetItem* Item, int) {
      TLclListViewBridge::View(view, [&](TCustomListView& C) { TLclListViewBridge::ItemChanged(C, Item); });
    });
    return view;
  });
}

void TCustomListView::DestroyWnd()
{
  if (FItems)
    for (TListItem* item : FItems->FItems) item->FItem = nullptr;
  FEditItem = nullptr;
  TWinControl::DestroyWnd();
}

void TCustomListView::PushStateToWidget()
{
  TWinControl::PushStateToWidget();
  QTreeWidget* w = View();
  if (!w) return;
  w->setSelectionMode(QAbstractItemView::SingleSelection);
  w->setAllColumnsShowFocus(FRowSelect);
  PushColumns();
  RebuildWidget();
}

void TCustomListView::PushColumns(const TCollectionItem* Skip)
{
  QTreeWidget* w = View();
  if (!w) return;
  std::vector<TListColumn*> columns;
  for (int i = 0; i < FColumns->Count(); ++i)
    if (static_cast<TCollection&>(*FColumns).Items(i) != Skip) columns.push_back(FColumns->Items(i));
  w->setColumnCount(std::max(1, static_cast<int>(columns.size())));
  QStringList labels;
  for (TListColumn* c : columns) labels << ListQ(c->Caption());
  w->setHeaderLabels(labels);
  for (int i = 0; i < static_cast<int>(columns.size()); ++i) w->setColumnWidth(i, columns[i]->Width());
  if (FItems)
    for (TListItem* item : FItems->FItems) PushItem(item);
}

void TCustomListView::PushItem(TListItem* Item)
{
  if (!WidgetInStep() || !Item->FItem) return;
  const bool wasPushing = FPushing;
  FPushing = true;
  const auto done = VtOnScopeExit([&] { FPushing = wasPushing; });
  QTreeWidgetItem* row = Item->FItem;
  row->setText(0, ListQ(Item->FCaption));
  const int columns = View()->columnCount();
  for (int c = 1; c < columns; ++c)
    row->setText(c, c - 1 < Item->SubItems().Count() ? ListQ(Item->SubItems().Strings(c - 1)) : QString());
  Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemNeverHasChildren;
  if (FCheckboxes) {
    flags |= Qt::ItemIsUserCheckable;
    row->setCheckState(0, Item->FChecked ? Qt::Checked : Qt::Unchecked);
  } else {
    row->setData(0, Qt::CheckStateRole, QVariant());
  }
  row->setFlags(flags);
  row->setIcon(0, LclImageListIcon(FSmallImages, Item->FImageIndex));
}

void TCustomListView::SetSmallImages(TCustomImageList* Value)
{
  if (LclSwapImageList(*this, FSmallImages, Value, FImageLink, VtMethod<&TCustomListView::ImagesChanged>(this)))
    ImagesChanged(nullptr);
}

void TCustomListView::ImagesChanged(void* /*Sender*/)
{
  if (FItems)
    for (TListItem* item : FItems->FItems) PushItem(item);
}

void TCustomListView::Notification(TComponent* AComponent, TOperation Operation)
{
  TWinControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FSmallImages) {
    FSmallImages = nullptr;
    ImagesChanged(nullptr);
  }
}

void TCustomListView::MakeItem(TListItem* Item)
{
  auto* row = new QTreeWidgetItem();
  row->setData(0, ItemRole, QVariant::fromValue(static_cast<void*>(Item)));
  Item->FItem = row;
  View()->insertTopLevelItem(Item->Index(), row);
  PushItem(Item);
}

void TCustomListView::PushSelection()
{
  QTreeWidget* w = View();
  if (!WidgetInStep()) return;
  const bool wasPushing = FPushing;
  FPushing = true;
  const auto done = VtOnScopeExit([&] { FPushing = wasPushing; });
  w->clearSelection();
  if (FFocused && FFocused->FItem)
    w->setCurrentItem(FFocused->FItem, 0, QItemSelectionModel::NoUpdate);
  else
    w->setCurrentItem(nullptr);
  if (FSelected && FSelected->FItem) FSelected->FItem->setSelected(true);
}

void TCustomListView::ItemInserted(TListItem* Item)
{
  if (!WidgetInStep()) return;
  if (TLclItemDelegate::Painting()) {
    RebuildLater();
    return;
  }
  const bool wasPushing = FPushing;
  FPushing = true;
  const auto done = VtOnScopeExit([&] { FPushing = wasPushing; });
  MakeItem(Item);
}

void TCustomListView::ItemFreed(TListItem* Item)
{
  if (Item == FEditItem) {
    FEditItem = nullptr;
    if (QTreeWidget* w = View()) static_cast<TLclItemDelegate*>(w->itemDelegate())->EndEditor(true);
  }
  const bool wasSelected = Item == FSelected;
  if (Item == FFocused) FFocused = nullptr;
  if (wasSelected) FSelected = nullptr;
  if (QTreeWidgetItem* row = Item->FItem) {
    row->setData(0, ItemRole, QVariant());
    Item->FItem = nullptr;
    if (WidgetInStep()) {
      if (TLclItemDelegate::Painting()) {
        RebuildLater();
      } else {
        FPushing = true;
        const auto done = VtOnScopeExit([&] { FPushing = false; });
        delete row;
        PushSelection();
      }
    }
  }
  if (wasSelected && !FDestroyingView) DoSelectItem(Item, false);
}

void TCustomListView::RebuildLater()
{
  FStale = true;
  if (FRebuildQueued || !View()) return;
  FRebuildQueued = true;
  LclDeferItemRemoval([view = QPointer<QTreeWidget>(View())] {
    TLclListViewBridge::View(view.data(), [](TCustomListView& C) {
      C.FRebuildQueued = false;
      if (C.FItems && C.FItems->UpdateCount() == 0) C.RebuildWidget();
    });
  });
}

void TCustomListView::RebuildWidget()
{
  QTreeWidget* w = View();
  if (!w) return;
  FPushing = true;
  const auto done = VtOnScopeExit([&] { FPushing = false; });
  if (FItems)
    for (TListItem* item : FItems->FItems) item->FItem = nullptr;
  w->clear();
  FStale = false;
  if (FItems)
    for (TListItem* item : FItems->FItems) MakeItem(item);
  PushSelection();
}

void TCustomListView::Select(TListItem* Value, bool FromWidget)
{
  if (Value == FSelected) return;
  TListItem* old = FSelected;
  FSelected = Value;
  if (Value) FFocused = Value;
  if (!FromWidget) PushSelection();
  if (old) {
    DoSelectItem(old, false);
    Change(old, ctState);
  }
  if (Value && FSelected == Value) {
    DoSelectItem(Value, true);
    Change(Value, ctState);
  }
}

void TCustomListView::SetSelected(TListItem* Value) { Select(Value, false); }

void TCustomListView::SetItemFocused(TListItem* Value)
{
  FFocused = Value;
  PushSelection();
}

void TCustomListView::SetItemIndex(int Value)
{
  if (Value < -1 || Value >= Items().Count()) throw EListError("List view item index out of bounds");
  SetSelected(Value < 0 ? nullptr : Items().Item(Value));
}

TListItem* TCustomListView::ItemOf(const QModelIndex& Index)
{
  return static_cast<TListItem*>(Index.sibling(Index.row(), 0).data(ItemRole).value<void*>());
}

TListItem* TCustomListView::GetItemAt(int X, int Y) const
{
  QTreeWidget* w = View();
  if (!w || !WidgetInStep()) return nullptr;
  return ItemOf(w->indexAt(QPoint(X, Y)));
}

TListItem* TCustomListView::TopItem() const { return GetItemAt(2, 2); }

int TCustomListView::VisibleRowCount() const
{
  QTreeWidget* w = View();
  if (!w || w->topLevelItemCount() == 0) return 0;
  const int row = std::max(1, w->visualItemRect(w->topLevelItem(0)).height());
  return w->viewport()->height() / row;
}

void TCustomListView::SetCheckboxes(bool Value)
{
  FCheckboxes = Value;
  if (FItems)
    for (TListItem* item : FItems->FItems) PushItem(item);
}

void TCustomListView::SetRowSelect(bool Value)
{
  FRowSelect = Value;
  if (QTreeWidget* w = View()) w->setAllColumnsShowFocus(Value);
}

void TCustomListView::Change(TListItem* Item, TItemChange AChange)
{
  if (OnChange) OnChange(this, Item, AChange);
}

void TCustomListView::DoSelectItem(TListItem* Item, bool Selected)
{
  if (OnSelectItem) OnSelectItem(this, Item, Selected);
}

void TCustomListView::ItemChecked(TListItem* Item)
{
  if (OnItemChecked) OnItemChecked(this, Item);
}

bool TCustomListView::CanEdit(TListItem* Item)
{
  bool allowed = true;
  if (OnEditing) OnEditing(this, Item, allowed);
  return allowed;
}

void TCustomListView::Edit(TListItem* Item, std::string& S)
{
  if (OnEdited) OnEdited(this, Item, S);
}

bool TCustomListView::IsCustomDrawn(TCustomDrawTarget Target, TCustomDrawStage Stage)
{
  if (Stage != cdPrePaint) return false;
  return (Target == dtItem && OnCustomDrawItem) || (Target == dtSubItem && OnCustomDrawSubItem);
}

bool TCustomListView::CustomDrawItem(TListItem* Item, TCustomDrawState State, TCustomDrawStage Stage)
{
  bool defaultDraw = true;
  if (Stage == cdPrePaint && OnCustomDrawItem) OnCustomDrawItem(this, Item, State, defaultDraw);
  return defaultDraw;
}

bool TCustomListView::CustomDrawSubItem(TListItem* Item, int SubItem, TCustomDrawState State, TCustomDrawStage Stage)
{
  bool defaultDraw = true;
  if (Stage == cdPrePaint && OnCustomDrawSubItem) OnCustomDrawSubItem(this, Item, SubItem, State, defaultDraw);
  return defaultDraw;
}

void TCustomListView::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  TWinControl::KeyDown(Key, Shift);
  if (Key == VK_F1 + 1 && !IsEditing() && Shift.Empty() && FSelected) {  // F2
    FSelected->EditCaption();
    Key = 0;
  }
}

void TCustomListView::WMGetDlgCode(TLMGetDlgCode& Message)
{
  TWinControl::WMGetDlgCode(Message);
  Message.Result |= DLGC_WANTARROWS;
  if (IsEditing()) Message.Result |= DLGC_WANTALLKEYS | DLGC_WANTTAB | DLGC_WANTCHARS;
}

void TCustomListView::WidgetSelectionChanged()
{
  QTreeWidget* w = View();
  if (FPushing || !w || !WidgetInStep()) return;
  const QList<QTreeWidgetItem*> rows = w->selectedItems();
  TListItem* item = rows.isEmpty() ? nullptr : ItemOf(w->indexFromItem(rows.front()));
  Select(item, true);
}

void TCustomListView::WidgetItemChanged(QTreeWidgetItem* Row)
{
  QTreeWidget* w = View();
  if (FPushing || !w || !FCheckboxes) return;
  TListItem* item = ItemOf(w->indexFromItem(Row));
  if (!item) return;
  const bool checked = Row->checkState(0) == Qt::Checked;
  if (checked != item->FChecked) item->SetChecked(checked);
}

void TCustomListView::WidgetCommit(const QModelIndex& Index, const std::string& Text)
{
  TListItem* item = ItemOf(Index);
  if (!item || item != FEditItem) return;
  std::string s = Text;
  Edit(item, s);
  if (FEditItem == item) item->SetCaption(s);  // unless the handler freed it
}

void TCustomListView::WidgetEditorClosed() { FEditItem = nullptr; }

bool TCustomListView::PaintCell(TLclItemPaint& Cell)
{
  TListItem* item = ItemOf(Cell.Index);
  if (!item) return true;  // freed: its row waits for the rebuild
  const int column = Cell.Index.column();
  const TCustomDrawTarget target = column == 0 ? dtItem : dtSubItem;
  if (!IsCustomDrawn(target, cdPrePaint)) return false;
  const TCustomDrawState state = LclCustomDrawState(Cell.State);
  LclDrawOnCanvas(*this, *FCanvas, *Cell.Painter, [&] {
    const bool selected = state.Contains(cdsSelected);
    FCanvas->Brush().SetColor(selected ? clHighlight : clWindow);
    FCanvas->Brush().SetStyle(bsSolid);
    FCanvas->Font().SetColor(selected ? clHighlightText : clWindowText);
    const bool defaultDraw =
        column == 0 ? CustomDrawItem(item, state, cdPrePaint) : CustomDrawSubItem(item, column, state, cdPrePaint);
    if (!defaultDraw || ItemOf(Cell.Index) != item) return;
    const std::string text = column == 0 ? item->Caption()
                             : column - 1 < item->SubItems().Count() ? item->SubItems().Strings(column - 1)
                                                                    : std::string();
    FCanvas->FillRect(Cell.Rect);
    TRect r = Cell.Rect;
    if (column == 0) {
      // The first column's check box and image, as Qt places them.
      QTreeWidget* w = View();
      if (FCheckboxes && w) {
        const QRect check =
            LclDrawItemCheck(*Cell.Painter, *Cell.Option, *w, item->Checked() ? Qt::Checked : Qt::Unchecked);
        r.Left = check.x() + check.width();
      }
      if (FSmallImages && item->ImageIndex() >= 0) {
        FSmallImages->Draw(*FCanvas, r.Left + 2, r.Top + (r.Height() - FSmallImages->Height()) / 2, item->ImageIndex());
        r.Left += FSmallImages->Width() + 2;
      }
    }
    const int y = r.Top + (r.Height() - FCanvas->TextHeight(text)) / 2;
    FCanvas->TextRect(r, r.Left + 4, y, text);
  });
  return true;
}
