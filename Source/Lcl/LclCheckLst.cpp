// The check list box on a QListWidget with check states.
#include "LclCheckLst.h"

#include "LclGraphics.h"
#include "LclItemDelegate.h"
#include "LclWidgets.h"
#include "VtScopeGuard.h"
#include "VtSysUtils.h"

#include <QListWidget>
#include <QPainter>
#include <QStyleOptionViewItem>

// Keeps a check state, an enabled flag and a header flag per list item in FStates and mirrors them
// onto the QListWidget's items. Changes made by code run through the setters to PushItem, which
// raises FPushing so that the itemChanged signals of its own writes are ignored. A user's toggle
// travels the other way: itemChanged, the bridge, WidgetItemChanged, then ClickCheck. FStates has
// to match the items index for index, so insertions and deletions adjust it before the base class
// is told.
struct TLclCheckListBridge {
  static void ItemChanged(TCustomCheckListBox& C, QListWidgetItem* Item) { C.WidgetItemChanged(Item); }
};

namespace {
Qt::CheckState QtCheckState(TCheckBoxState Value)
{
  return Value == cbChecked ? Qt::Checked : Value == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked;
}
}  // namespace

TCustomCheckListBox::TCustomCheckListBox(TComponent* AOwner) : TCustomListBox(AOwner) {}

TCustomCheckListBox::~TCustomCheckListBox() { DestroyWnd(); }

void TCustomCheckListBox::WSRegisterClass()
{
  TCustomListBox::WSRegisterClass();
  if (LclWidgetFactoryRegistered(typeid(TCustomCheckListBox))) return;
  // Looked up before this class registers its own factory; afterwards the lookup could return the
  // lambda below, which would then call itself.
  const TLclWidgetFactory listFactory = LclFindWidgetFactory(*this);
  // Static because the lambda below captures nothing and still has to reach it.
  static TLclWidgetFactory base = nullptr;
  base = listFactory;
  LclRegisterWidgetFactory<TCustomCheckListBox>([](TWinControl& Control, const TCreateParams& Params) -> QWidget* {
    auto* list = static_cast<QListWidget*>(base(Control, Params));
    QObject::connect(list, &QListWidget::itemChanged, list, [list](QListWidgetItem* Item) {
      if (auto* c = dynamic_cast<TCustomCheckListBox*>(LclControlOf(list)))
        LclDispatch(c, [&] { TLclCheckListBridge::ItemChanged(*c, Item); });
    });
    return list;
  });
}

void TCustomCheckListBox::InitWidgetItem(int Index)
{
  TCustomListBox::InitWidgetItem(Index);
  PushItem(Index);
}

void TCustomCheckListBox::PushItem(int Index)
{
  QListWidget* list = List();
  QListWidgetItem* item = list ? list->item(Index) : nullptr;
  if (!item || Index >= static_cast<int>(FStates.size())) return;
  const bool wasPushing = FPushing;
  FPushing = true;
  // Puts back the earlier value instead of false, so a push nested in another leaves the outer one
  // muted.
  const auto done = VtOnScopeExit([&] { FPushing = wasPushing; });
  const TItemState& s = FStates[Index];
  Qt::ItemFlags flags = Qt::ItemNeverHasChildren;
  if (s.Enabled) flags |= Qt::ItemIsEnabled;
  if (!s.Header) {
    flags |= Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    if (FAllowGrayed) flags |= Qt::ItemIsUserTristate;
  }
  item->setFlags(flags);
  // Without a check state value Qt draws no check box.
  if (s.Header)
    item->setData(Qt::CheckStateRole, QVariant());
  else
    item->setCheckState(QtCheckState(s.State));
  QFont font = item->font();
  font.setBold(s.Header);
  item->setFont(font);
}

void TCustomCheckListBox::ItemInserted(int Index)
{
  // Goes in before the base call, so that a push for the new item finds its entry.
  FStates.insert(FStates.begin() + Index, TItemState{});
  TCustomListBox::ItemInserted(Index);
}

void TCustomCheckListBox::ItemDeleted(int Index)
{
  FStates.erase(FStates.begin() + Index);
  TCustomListBox::ItemDeleted(Index);
}

void TCustomCheckListBox::ItemsCleared()
{
  FStates.clear();
  TCustomListBox::ItemsCleared();
}

TCheckBoxState TCustomCheckListBox::State(int Index) const
{
  CheckItemIndex(Index);
  return FStates[Index].State;
}

void TCustomCheckListBox::SetChecked(int Index, bool Value) { SetState(Index, Value ? cbChecked : cbUnchecked); }

void TCustomCheckListBox::SetState(int Index, TCheckBoxState Value)
{
  CheckItemIndex(Index);
  FStates[Index].State = Value;
  PushItem(Index);
}

void TCustomCheckListBox::SetAllowGrayed(bool Value)
{
  FAllowGrayed = Value;
  for (int i = 0; i < static_cast<int>(FStates.size()); ++i) PushItem(i);
}

bool TCustomCheckListBox::ItemEnabled(int Index) const
{
  CheckItemIndex(Index);
  return FStates[Index].Enabled;
}

void TCustomCheckListBox::SetItemEnabled(int Index, bool Value)
{
  CheckItemIndex(Index);
  FStates[Index].Enabled = Value;
  PushItem(Index);
}

bool TCustomCheckListBox::Header(int Index) const
{
  CheckItemIndex(Index);
  return FStates[Index].Header;
}

void TCustomCheckListBox::SetHeader(int Index, bool Value)
{
  CheckItemIndex(Index);
  FStates[Index].Header = Value;
  PushItem(Index);
}

void TCustomCheckListBox::ClickCheck()
{
  if (OnClickCheck) OnClickCheck(this);
}

void TCustomCheckListBox::WidgetItemChanged(QListWidgetItem* Item)
{
  QListWidget* list = List();
  if (FPushing || !list || !Item) return;
  const int index = list->row(Item);
  // The row is -1 for an item outside the list, and a header has no check state to take over.
  if (index < 0 || index >= static_cast<int>(FStates.size()) || FStates[index].Header) return;
  const Qt::CheckState qt = Item->checkState();
  const TCheckBoxState state = qt == Qt::Checked ? cbChecked : qt == Qt::PartiallyChecked ? cbGrayed : cbUnchecked;
  // itemChanged also reports changes of text, font or flags; a click is a check state that differs
  // from the stored one.
  if (state == FStates[index].State) return;
  FStates[index].State = state;
  ClickCheck();
}

bool TCustomCheckListBox::PaintItem(TLclItemPaint& Item)
{
  if (Style() == lbStandard) return false;
  QListWidget* list = List();
  const int index = Item.Index.row();
  if (!list || index < 0 || index >= static_cast<int>(FStates.size())) return true;
  TLclItemPaint rest = Item;
  if (!FStates[index].Header) {
    const QRect check = LclDrawItemCheck(*Item.Painter, *Item.Option, *list, QtCheckState(FStates[index].State));
    // The rest of the row starts 3 pixels behind the box: a box at x 2 and 13 wide gives Left =
    // 18.
    rest.Rect.Left = check.x() + check.width() + 3;
  }
  return TCustomListBox::PaintItem(rest);
}
