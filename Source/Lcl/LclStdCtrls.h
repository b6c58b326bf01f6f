// The standard controls with text and item lists: the one-line edit
// (QLineEdit), the memo (QPlainTextEdit), the combo box (QComboBox) and the
// list box (QListWidget).
//
// Each keeps its state (text, selection, items, item index) itself and pushes
// it to its widget once that exists; user edits come back from the widget's
// signals. Change events follow the LCL:
// - an edit or memo fires OnChange once for every change of its text: per
//   keystroke typed, and for Text set by code to a different value;
// - a combo box fires OnChange when its text changes (typed, picked, or set
//   by code through Text or ItemIndex) and OnSelect only when the user picks
//   an item from the list;
// - a list box fires OnClick when the user changes the current item (mouse
//   or keys), never for ItemIndex or Selected set by code.
// They are raised only through the virtual Change, Select and Click, so a
// subclass that detaches OnChange around a setter silences it.
//
// Indexes out of range raise EListError (ItemIndex below -1 or past the
// items, Selected[i], Items[i]); TopIndex is clamped to the items.
#pragma once

#include "LclClasses.h"
#include "LclControls.h"

#include <memory>
#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class TCanvas;
class TLclItemDelegate;
struct TLclItemPaint;
struct TLclStdCtrlsBridge;

// Owner drawing: Sender is the control.
using TDrawItemEvent = TVtMethodEvent<int, TRect, TOwnerDrawState>;
using TMeasureItemEvent = TVtMethodEvent<int, int&>;

// ---------------------------------------------------------------------------
// Items kept by a control

// What a control does when its items change (the widget follows).
class ILclItemsView {
public:
  virtual void ItemInserted(int Index) = 0;
  virtual void ItemDeleted(int Index) = 0;
  virtual void ItemChanged(int Index) = 0;
  virtual void ItemsCleared() = 0;

protected:
  ~ILclItemsView() = default;
};

// The items of a list box or combo box: strings with objects, kept here and
// reported to the control, which mirrors them in its widget. Sorted lists put
// added items in place (case-insensitive, stable).
class TLclItemStrings : public TStrings {
public:
  explicit TLclItemStrings(ILclItemsView& View) : FView(View) {}
  int AddObject(const std::string& S, void* AObject) override;
  void Insert(int Index, const std::string& S) override;
  void Delete(int Index) override;
  void Clear() override;
  void Exchange(int Index1, int Index2) override;
  bool Sorted() const { return FSorted; }
  void SetSorted(bool Value);

protected:
  std::string Get(int Index) const override;
  int GetCount() const override { return static_cast<int>(FItems.size()); }
  void* GetObject(int Index) const override;
  void Put(int Index, const std::string& S) override;
  void PutObject(int Index, void* AObject) override;

private:
  struct TItem {
    std::string S;
    void* Object = nullptr;
  };
  void InsertItem(int Index, const std::string& S, void* AObject);
  ILclItemsView& FView;
  std::vector<TItem> FItems;
  bool FSorted = false;
};

// ---------------------------------------------------------------------------
// TCustomEdit

class TCustomEdit : public TWinControl {
public:
  explicit TCustomEdit(TComponent* AOwner);
  ~TCustomEdit() override;

  // Positions and lengths count characters (UTF-16 units at the widget).
  int SelStart() const;
  void SetSelStart(int Value);
  int SelLength() const;
  void SetSelLength(int Value);
  std::string SelText() const;
  // Replaces the selection (the caret goes after it): one change.
  void SetSelText(const std::string& Value);
  void SelectAll();
  void Clear() { SetText(""); }

  // 0 is no limit; longer text set later is kept.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int Value);
  TEchoMode EchoMode() const { return FEchoMode; }
  void SetEchoMode(TEchoMode Value);
  // A password character other than #0 means emPassword.
  char PasswordChar() const { return FPasswordChar; }
  void SetPasswordChar(char Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // Selects all text when the control gets the focus.
  bool AutoSelect() const { return FAutoSelect; }
  void SetAutoSelect(bool Value) { FAutoSelect = Value; }
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // The placeholder shown while the text is empty.
  const std::string& TextHint() const { return FTextHint; }
  void SetTextHint(const std::string& Value);

  // Calls OnChange.
  virtual void Change();
  TNotifyEvent OnChange;

  void WSRegisterClass() override;
  void DoEnter() override;

protected:
  void TextChanged() override;
  void PushStateToWidget() override;
  // The colour as the typing field's background (Base) as well.
  void PushColorToWidget() override;
  QLineEdit* Edit() const;

private:
  friend struct TLclStdCtrlsBridge;
  void WidgetTextEdited(const std::string& Value);

  int FMaxLength = 0;
  TEchoMode FEchoMode = emNormal;
  char FPasswordChar = 0;
  bool FReadOnly = false;
  bool FAutoSelect = true;
  TAlignment FAlignment = taLeftJustify;
  std::string FTextHint;
  int FSelStart = 0;  // without a widget
  int FSelLength = 0;
  bool FFromWidget = false;
};

class TEdit : public TCustomEdit {
public:
  using TCustomEdit::TCustomEdit;
};

// ---------------------------------------------------------------------------
// TCustomMemo

// The memo's text seen as lines (no line feed after the last).
class TMemoStrings;

class TCustomMemo : public TWinControl {
public:
  explicit TCustomMemo(TComponent* AOwner);
  ~TCustomMemo() override;

  TStrings& Lines() const;
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  TScrollStyle ScrollBars() const { return FScrollBars; }
  void SetScrollBars(TScrollStyle Value);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool Value);
  // Return inserts a line; without, Return goes to the form's dialog keys.
  bool WantReturns() const { return FWantReturns; }
  void SetWantReturns(bool Value) { FWantReturns = Value; }
  // Tab inserts a tab; without, Tab moves the focus.
  bool WantTabs() const { return FWantTabs; }
  void SetWantTabs(bool Value);
  int SelStart() const;
  void SetSelStart(int Value);
  int SelLength() const;
  void SetSelLength(int Value);
  std::string SelText() const;
  void SetSelText(const std::string& Value);
  void SelectAll();
  void Clear() { SetText(""); }

  virtual void Change();
  TNotifyEvent OnChange;

  void WSRegisterClass() override;
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;

protected:
  void TextChanged() override;
  void PushStateToWidget() override;
  void PushColorToWidget() override;
  QPlainTextEdit* Memo() const;

private:
  friend struct TLclStdCtrlsBridge;
  void WidgetTextChanged(const std::string& Value);

  std::unique_ptr<TMemoStrings> FLines;
  bool FWordWrap = true;
  TScrollStyle FScrollBars = ssNone;
  bool FReadOnly = false;
  bool FWantReturns = true;
  bool FWantTabs = false;
  int FSelStart = 0;
  int FSelLength = 0;
  bool FFromWidget = false;
};

class TMemo : public TCustomMemo {
public:
  using TCustomMemo::TCustomMemo;
};

// ---------------------------------------------------------------------------
// TCustomComboBox

class TCustomComboBox : public TWinControl, private ILclItemsView {
public:
  explicit TCustomComboBox(TComponent* AOwner);
  ~TCustomComboBox() override;

  TStrings& Items() const;
  void AddItem(const std::string& Item, void* AObject) { Items().AddObject(Item, AObject); }
  // Clears the items and the text.
  void Clear();
  // -1 is none; below -1 or past the items raises EListError. The text
  // becomes the item's (OnChange when it differs); no OnSelect.
  int ItemIndex() const { return FItemIndex; }
  virtual void SetItemIndex(int Value);
  TComboBoxStyle Style() const { return FStyle; }
  virtual void SetStyle(TComboBoxStyle Value);
  // No edit part: csDropDownList and the owner-drawn styles.
  bool ReadOnly() const;
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int Value);
  bool DroppedDown() const;
  void SetDroppedDown(bool Value);
  bool AutoComplete() const { return FAutoCompleteText.Contains(cbactEnabled); }
  void SetAutoComplete(bool Value);
  TComboBoxAutoCompleteText AutoCompleteText() const { return FAutoCompleteText; }
  void SetAutoCompleteText(TComboBoxAutoCompleteText Value);
  // The owner-drawn items' height (0: the font's).
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int Value);
  // The list's width (0: the control's).
  int ItemWidth() const { return FItemWidth; }
  void SetItemWidth(int Value);
  bool Sorted() const;
  void SetSorted(bool Value);
  int SelStart() const;
  void SetSelStart(int Value);
  int SelLength() const;
  void SetSelLength(int Value);
  std::string SelText() const;
  void SetSelText(const std::string& Value);

  TCanvas& Canvas() const { return *FCanvas; }
  virtual void Change();
  virtual void Select();
  virtual void DropDown();
  virtual void CloseUp();
  // Owner drawing (csOwnerDrawFixed, csOwnerDrawVariable): the list's items
  // and the edit part (odComboBoxEdit, Index the ItemIndex) are drawn here on
  // Canvas; without OnDrawItem the item's text on the brush.
  virtual void DrawItem(int Index, TRect ARect, TOwnerDrawState State);
  // csOwnerDrawVariable: each item's height, ItemHeight first.
  virtual void MeasureItem(int Index, int& AHeight);
  // Whether the list's items go through DrawItem (and, but for
  // csOwnerDrawFixed, MeasureItem): the owner-drawn styles; a subclass may
  // draw the items of the other styles too.
  virtual bool OwnerDrawsItems() const;

  TNotifyEvent OnChange;
  TNotifyEvent OnSelect;
  TNotifyEvent OnDropDown;
  TNotifyEvent OnCloseUp;
  TDrawItemEvent OnDrawItem;
  TMeasureItemEvent OnMeasureItem;

  void WSRegisterClass() override;

protected:
  void TextChanged() override;
  void PushStateToWidget() override;
  void PushColorToWidget() override;
  QComboBox* Combo() const;
  // Whether the widget shows the item at Index as a separator line (its
  // string stays in Items).
  virtual bool IsSeparatorItem(int /*Index*/) const { return false; }

private:
  friend struct TLclStdCtrlsBridge;
  // The item at Index into the widget: its text, or a separator.
  void InsertWidgetItem(QComboBox& Box, int Index);
  void ItemInserted(int Index) override;
  void ItemDeleted(int Index) override;
  void ItemChanged(int Index) override;
  void ItemsCleared() override;
  void PushItemIndex();
  void PushItemsToWidget();
  bool PaintItem(TLclItemPaint& Item);
  void WidgetActivated(int Index);
  void WidgetTextEdited(const std::string& Value);
  void PaintEditPart(QComboBox& Box);
  // While a row paints, the widget's rows follow the items after the paint.
  bool DeferWhilePainting();

  std::unique_ptr<TLclItemStrings> FItems;
  std::unique_ptr<TCanvas> FCanvas;
  int FItemIndex = -1;
  TComboBoxStyle FStyle = csDropDown;
  int FDropDownCount = 8;
  TComboBoxAutoCompleteText FAutoCompleteText;
  int FItemHeight = 0;
  int FItemWidth = 0;
  int FSelStart = 0;
  int FSelLength = 0;
  bool FDroppedDown = false;
  bool FPushing = false;  // the widget changes because of us
  bool FResyncQueued = false;
};

class TComboBox : public TCustomComboBox {
public:
  using TCustomComboBox::TCustomComboBox;
};

// ---------------------------------------------------------------------------
// TCustomListBox

enum TListBoxOption : std::uint8_t { lboDrawFocusRect };
using TListBoxOptions = TVtSet<TListBoxOption>;

class TCustomListBox : public TWinControl, protected ILclItemsView {
public:
  explicit TCustomListBox(TComponent* AOwner);
  ~TCustomListBox() override;

  TStrings& Items() const;
  int Count() const;
  void Clear();
  // The current item (the selected one without MultiSelect); -1 is none;
  // below -1 or past the items raises EListError. No OnClick.
  int ItemIndex() const { return FItemIndex; }
  virtual void SetItemIndex(int Value);
  // The rows' height (0: the font's).
  int ItemHeight() const { return FItemHeight; }
  void SetItemHeight(int Value);
  // Raise EListError for a bad index.
  bool Selected(int Index) const;
  void SetSelected(int Index, bool Value);
  int SelCount() const;
  // MultiSelect lets several items be selected: with ExtendedSelect as
  // usual (Ctrl and Shift), without it by clicks that toggle.
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool Value);
  bool ExtendedSelect() const { return FExtendedSelect; }
  void SetExtendedSelect(bool Value);
  TListBoxStyle Style() const { return FStyle; }
  void SetStyle(TListBoxStyle Value);
  TListBoxOptions Options() const { return FOptions; }
  void SetOptions(TListBoxOptions Value);
  // The first visible item; set values are clamped to the items.
  int TopIndex() const;
  void SetTopIndex(int Value);
  // The item at P (client coordinates); -1 when none, or, without Existing,
  // the item count below the last item.
  int ItemAtPos(TPoint P, bool Existing) const;
  // The item's rectangle in client coordinates (empty when not laid out).
  TRect ItemRect(int Index) const;

  TCanvas& Canvas() const { return *FCanvas; }
  // Owner drawing (lbOwnerDrawFixed, lbOwnerDrawVariable): each visible item
  // on Canvas; without OnDrawItem its text on the brush.
  virtual void DrawItem(int Index, TRect ARect, TOwnerDrawState State);
  TDrawItemEvent OnDrawItem;

  void WSRegisterClass() override;

protected:
  void PushStateToWidget() override;
  // The rows' background is the palette's Base, as in the edits.
  void PushColorToWidget() override;
  QListWidget* List() const;
  // The widget's row for a new item (the check list box adds check states).
  virtual void InitWidgetItem(int Index);
  // Paints one row; false leaves it to Qt.
  virtual bool PaintItem(TLclItemPaint& Item);
  void ItemInserted(int Index) override;
  void ItemDeleted(int Index) override;
  void ItemChanged(int Index) override;
  void ItemsCleared() override;
  void CheckItemIndex(int Index) const;
  std::vector<bool> FSelected;  // per item, in step with the items
  bool FPushing = false;

private:
  friend struct TLclStdCtrlsBridge;
  void PushItemsToWidget();
  void PushSelectionToWidget();
  void WidgetCurrentChanged(int Row);
  void WidgetSelectionChanged();
  bool DeferWhilePainting();

  std::unique_ptr<TLclItemStrings> FItems;
  std::unique_ptr<TCanvas> FCanvas;
  int FItemIndex = -1;
  int FItemHeight = 0;
  bool FMultiSelect = false;
  bool FExtendedSelect = true;
  TListBoxStyle FStyle = lbStandard;
  TListBoxOptions FOptions{lboDrawFocusRect};
  int FTopIndex = 0;
  bool FResyncQueued = false;
};

class TListBox : public TCustomListBox {
public:
  using TCustomListBox::TCustomListBox;
};
