// The program's list controls: the owner-drawn list box with images per
// item, a full-text hint for clipped items and a drop indicator while its
// items are reordered by dragging; the check list box that shows its items
// as a tree by indent levels with tri-state parents; and the report-style
// list view with typed items, its own events and a change-suppression flag.
//
// Indent levels of a check list: OnGetNotLast answers per item an array whose
// length is the item's level (0: top level); entry k tells whether the tree
// line of column k (k = level - 1 being the item's own) continues below the
// item, that is whether more siblings follow at that depth. A level that
// jumps by more than one below its predecessor counts as a child level.
//
// Freed items: a list box's full-text hint hides when the list changes under
// it; a list view item freed while its caption is edited closes the editor
// without writing.
#pragma once

#include "LclCheckLst.h"
#include "LclComCtrls.h"
#include "LclControls.h"
#include "LclImageList.h"
#include "LclMessages.h"
#include "LclStdCtrls.h"
#include "VtClasses.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

using TBooleanDynArray = std::vector<bool>;

// AHandled true: the handler drew the item (the list box draws nothing more).
using TUiDrawItemEvent =
    TVtMethodEvent<int /*AItemIndex*/, TRect /*ARect*/, TOwnerDrawState /*AState*/, bool& /*AHandled*/>;
using TUiGetImageIndexEvent = TVtMethodEvent<int /*AItemIndex*/, int& /*AImageIndex*/>;
// ARect: the item's text rectangle (client coordinates) the hint measures.
using TUiHintShowPrepEvent = TVtMethodEvent<int /*AItemIndex*/, TRect& /*ARect*/>;
using TUiCheckListBoxGetNotLastEvent = TVtMethodEvent<int /*AItemIndex*/, TBooleanDynArray& /*ANotLast*/>;
using TUiCheckListBoxGetOverlayIndexEvent = TVtMethodEvent<int /*AItemIndex*/, int& /*AOverlayIndex*/>;
using TUiCheckListBoxValidateLevelEvent = TVtMethodEvent<int /*AItemIndex*/, TCheckBoxState& /*AState*/>;

// ---------------------------------------------------------------------------
// List box

class TUiListBox : public TListBox {
public:
  // Style lbOwnerDrawFixed.
  explicit TUiListBox(TComponent* AOwner);
  ~TUiListBox() override;

  TCustomImageList* Images() const { return FImages; }
  // Watched through a change link and a free notification; repaints.
  void SetImages(TCustomImageList* Value);
  // -1 on an empty list, else Value (a bad index raises EListError).
  void SetItemIndex(int Value) override;
  // Touches the widget only when the state differs.
  void SetSelected(int Index, bool Value);
  // The image of item Index: -1, then OnGetImageIndex.
  virtual int GetImageIndex(int Index);
  // OnHintShowPrep may change R, the text rectangle the hint measures.
  virtual void HintShowPrep(int Index, TRect& R);

  // Where a drag of this list's own items would drop: the index of the item
  // the indicator line runs along the top of, Count for below the last
  // item, -1 while no such drag runs.
  int DragDropIndex() const { return FDragDropIndex; }

  // OnDblClick only while an item is current.
  void DblClick() override;
  // The item height scales the first time only.
  void ChangeScale(int M, int D) override;
  void CMFontChanged(TLMessage& Message) override;
  void CMEnabledChanged(TLMessage& Message) override;
  // Without a Hint of its own: a clipped item's whole text over the item.
  void CMHintShow(TCMHintShow& Message) override;
  void DoDragMsg(TCMDrag& DragMsg) override;
  void DoEndDrag(void* Target, int X, int Y) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // OnDrawItem first; unhandled: image column, text, drop indicator.
  void DrawItem(int Index, TRect ARect, TOwnerDrawState State) override;
  void ClearEvents() override;

  TUiDrawItemEvent OnDrawItem;
  TUiGetImageIndexEvent OnGetImageIndex;
  TUiHintShowPrepEvent OnHintShowPrep;

protected:
  void SetDragDropIndex(int Value);
  void ImagesChanged(void* Sender);
  // A change of the items hides the list's full-text hint.
  void ItemDeleted(int Index) override;
  void ItemChanged(int Index) override;
  void ItemsCleared() override;

private:
  TCustomImageList* FImages = nullptr;  // observed (free notification)
  std::unique_ptr<TChangeLink> FImageLink;
  int FDragDropIndex = -1;
  bool FItemHeightScaled = false;
};

// ---------------------------------------------------------------------------
// Check list box

class TUiCheckListBox : public TCheckListBox {
public:
  // Style lbOwnerDrawFixed, ItemHeight 20, no focus rectangle.
  explicit TUiCheckListBox(TComponent* AOwner);
  ~TUiCheckListBox() override;

  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  // -1 on an empty list, else Value.
  void SetItemIndex(int Value) override;
  bool GetChecked(int Index) const { return Checked(Index); }
  // State cbChecked or cbUnchecked; fires nothing.
  void SetChecked(int Index, bool Value) { TCheckListBox::SetChecked(Index, Value); }
  // SetChecked of every item in order (grayed ones too).
  void SetAllChecked(bool Value);

  // The item's level: the length of GetNotLast (0 without OnGetNotLast).
  int GetLevel(int Index);
  // An empty array, then OnGetNotLast.
  virtual TBooleanDynArray GetNotLast(int Index);
  virtual int GetImageIndex(int Index);
  virtual int GetOverlayIndex(int Index);
  virtual void HintShowPrep(int Index, TRect& R);
  // The item's state from its descendants (the following items of a greater
  // level): all alike give that state, mixed give cbGrayed, none keep it;
  // OnValidateLevel, when set, decides instead.
  void ValidateLevel(int Index);
  // ValidateLevel from the last item up to the first.
  void ValidateLevels();
  // The user toggled the current item: its descendants take its state, its
  // ancestors are validated, then OnClickCheck.
  void ClickCheck() override;

  void ChangeScale(int M, int D) override;
  void CMEnabledChanged(TLMessage& Message) override;
  void CMHintShow(TCMHintShow& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // Indentation with dotted tree lines, image with overlay, text.
  void DrawItem(int Index, TRect ARect, TOwnerDrawState State) override;
  void ClearEvents() override;

  TUiDrawItemEvent OnDrawItem;
  TUiGetImageIndexEvent OnGetImageIndex;
  TUiCheckListBoxGetNotLastEvent OnGetNotLast;
  TUiCheckListBoxGetOverlayIndexEvent OnGetOverlayIndex;
  TUiHintShowPrepEvent OnHintShowPrep;
  TUiCheckListBoxValidateLevelEvent OnValidateLevel;

protected:
  // The indent unit: the image width with Images, else ScaleValue(16).
  int IndentWidth();
  // The width of the check box column at the left of each item.
  int CheckWidth() const;
  void ImagesChanged(void* Sender);
  void ItemDeleted(int Index) override;
  void ItemChanged(int Index) override;
  void ItemsCleared() override;

private:
  TCustomImageList* FImages = nullptr;  // observed (free notification)
  std::unique_ptr<TChangeLink> FImageLink;
  bool FItemHeightScaled = false;
};

// ---------------------------------------------------------------------------
// List view (report style)

class QItemSelectionModel;
class TUiListView;
class TUiListItems;
class TUiPostCallbackHandler;

class TUiListItem : public TListItem {
public:
  using TListItem::TListItem;
  // The view forgets the item while it still is a typed one.
  ~TUiListItem() override { ReleaseFromList(); }
  TUiListView* GetListView() const;
  TUiListItems* GetOwner2() const;
  // F2 to the list view's key handling, which edits the caption of the
  // current item (when OnEditing allows); always true.
  bool EditCaption();
};

class TUiListItems : public TListItems {
public:
  using TListItems::TListItems;
  TUiListView* Owner() const;
  TUiListItem* Add();
  TUiListItem* Insert(int Index);
  TUiListItem* GetItems(int Index) const;
  // A new item at the end (Index < 0) or at Index, with the caption,
  // sub-items, image, data and check of Item (when given); answers it.
  TUiListItem* AddItem(const TListItem* Item, int Index);
  // Item Index takes the caption, sub-items, image, data and check of Item.
  void SetItems(int Index, const TListItem* Item);
};

using TUiListViewCanCheckEvent = TVtMethodEvent<TUiListItem* /*AItem*/, bool& /*AAllowed*/>;
using TUiListViewCheckedEvent = TVtMethodEvent<TUiListItem* /*AItem*/, bool /*AChecked*/>;
using TUiListViewCustomDrawItemEvent =
    TVtMethodEvent<TUiListItem* /*AItem*/, TCustomDrawState /*AState*/, bool& /*ADefaultDraw*/>;
using TUiListViewCustomDrawSubItemEvent =
    TVtMethodEvent<TUiListItem* /*AItem*/, int /*ASubItem*/, TCustomDrawState /*AState*/, bool& /*ADefaultDraw*/>;
using TUiListViewEditedEvent = TVtMethodEvent<TUiListItem* /*AItem*/, std::string& /*ACaption*/>;
using TUiListViewEditingEvent = TVtMethodEvent<TUiListItem* /*AItem*/, bool& /*AAllowed*/>;
using TUiListViewSelectItemEvent = TVtMethodEvent<TUiListItem* /*AItem*/, bool /*ASelected*/>;

class TUiListView : public TListView {
public:
  // The small system font (again after every ChangeScale).
  explicit TUiListView(TComponent* AOwner);
  ~TUiListView() override;

  TUiListItems& GetItems() { return static_cast<TUiListItems&>(Items()); }
  TUiListItem* GetSelected() const { return static_cast<TUiListItem*>(Selected()); }
  void SetSelected(TUiListItem* Value) { TListView::SetSelected(Value); }
  TUiListItem* GetItemAt(int X, int Y) const { return static_cast<TUiListItem*>(TListView::GetItemAt(X, Y)); }
  // Past the last index: the last; below 0: nothing focused or selected;
  // else the item at Value focused and selected.
  void SetItemIndex(int Value);
  // -1 when there are no items.
  int GetTopIndex() const;
  // Where a drag over the list points, from the client point (X, Y) the
  // drag events give (the header above the rows counts in them): the index
  // of the item under it, the last one's below the last item, -1 above the
  // first row or without items.
  int DropIndexAt(int X, int Y) const;
  // Does nothing: the view keeps its selection visible itself.
  void SetTopIndex(int /*Value*/) {}
  int GetItemsInPage() const { return VisibleRowCount(); }
  // The text height of the control font + 3.
  int GetItemHeight();
  void ScrollToCur();
  void ForceEndEdit() {}

  // Set by an owner running an editor of its own: Return and Escape stay
  // with it and the current row keeps its colours. (The view's own caption
  // editor is TListView::IsEditing.)
  bool IsEditing() const { return FIsEditing; }
  void SetIsEditing(bool Value) { FIsEditing = Value; }
  // Owners set it around program-driven updates: while true, Change,
  // OnChecked, OnSelectItem and the selection repair are suppressed.
  bool IgnoreChanges = false;

  TListItem* CreateListItem() override;
  TListItems* CreateListItems() override;
  void Change(TListItem* Item, TItemChange AChange) override;
  void DoSelectItem(TListItem* Item, bool Selected) override;
  void ItemChecked(TListItem* Item) override;
  bool CanEdit(TListItem* Item) override;
  void Edit(TListItem* Item, std::string& S) override;
  bool IsCustomDrawn(TCustomDrawTarget Target, TCustomDrawStage Stage) override;
  // The current row's colours after the inherited drawing.
  bool CustomDrawItem(TListItem* Item, TCustomDrawState State, TCustomDrawStage Stage) override;
  bool CustomDrawSubItem(TListItem* Item, int SubItem, TCustomDrawState State, TCustomDrawStage Stage) override;
  // F2 edits the current item's caption; Return and Escape stay with an
  // owner's editor while IsEditing.
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void ChangeScale(int M, int D) override;
  void CMEnabledChanged(TLMessage& Message) override;
  void ClearEvents() override;

  TNotifyEvent OnCancelEdit;  // kept for the forms
  TUiListViewCanCheckEvent OnCanCheck;  // kept for the forms
  TUiListViewCheckedEvent OnChecked;
  TUiListViewCustomDrawItemEvent OnCustomDrawItem;
  TUiListViewCustomDrawSubItemEvent OnCustomDrawSubItem;
  TUiListViewEditedEvent OnEdited;
  TUiListViewEditingEvent OnEditing;
  TUiListViewSelectItemEvent OnSelectItem;

protected:
  // Watches the widget's current row for the selection repair.
  void PushStateToWidget() override;

private:
  // A newly focused row without a selected one gets selected (queued, so
  // that the widget's own selection step comes first).
  void RepairSelection();
  bool FIsEditing = false;
  TUiPostCallbackHandler* FPost;  // owned as a component
  QPointer<QItemSelectionModel> FWatchedModel;
  QMetaObject::Connection FWatched;
};

// Once per process, before any design is read (after UiStreamingInitialize):
// the class names of these controls for designs. Calling it again does
// nothing.
void UiListBoxInitialize();
