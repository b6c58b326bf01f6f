// Drop-down fields: a focusable face drawn like a combo box that opens a
// second control (the drop control: a list, a tree, a colour grid) in a
// frameless popup window under the face, or above it when the work area has
// no room below.
//
// - TUiDropControl owns the protocol: DroppedDown opens and closes (nested
//   requests from the events or focus changes it causes are ignored, and the
//   guard is cleared on every path), the placement, the keys (Return,
//   Escape, Space, Ctrl+Up/Down, F4) and OnDropDown/OnCloseUp. Subclasses
//   supply the drop control (SetDropControl) and what accepting means.
// - The drop control is a window of its own: a Qt popup whose transient
//   parent is the face's window. It never takes activation nor the focus:
//   the face keeps both, and the popup hands every key to the face's
//   ProcessKeyDownMessage first. A left press outside the popup cancels,
//   other presses outside and right or middle clicks inside do nothing; the
//   application losing activation cancels. A face freed while open closes
//   its popup first.
// - TUiSimpleDropControl passes keys it does not take on to the open drop
//   control, so arrows move inside the list while the face keeps the focus.
#pragma once

#include "DvActions.h"
#include "LclActnLinks.h"
#include "LclCheckLst.h"
#include "LclImageList.h"
#include "LclTypes.h"
#include "UiControls.h"
#include "UiTreeView.h"

#include <cstdint>
#include <memory>
#include <string>

class QObject;
class TUiDropControlFilter;

// The work area of the screen nearest a point: the screen's available
// geometry. Tests replace it to place drop-downs on a fixed area.
using TUiWorkAreaFunc = TRect (*)(TPoint P);
extern TUiWorkAreaFunc UiDropWorkArea;
TRect UiDefaultDropWorkArea(TPoint P);

// Where a drop control of ADropWidth x ADropHeight opens for a face whose
// client origin is at screen point P and which is AFaceHeight high, inside
// the work area W (whose bottom is first lowered by 12): below the face when
// it fits, else above it, else with its bottom at the lowered bottom but
// never above the top; shifted left to end at the right edge, never past
// the left edge.
TPoint UiDropPosition(TPoint P, int AFaceHeight, int ADropWidth, int ADropHeight, TRect W);

class TUiDropControl : public TUiCustomControl {
public:
  explicit TUiDropControl(TComponent* AOwner);
  ~TUiDropControl() override;

  bool DroppedDown() const;
  void SetDroppedDown(bool Value);
  TWinControl* DropControl() const { return FDropControl; }
  bool Down() const { return FDown; }
  bool Hot() const { return FHot; }

  // Closes; subclasses commit the choice first.
  virtual void Accept();
  // Keeps Left, Top and Width; Height 23.
  virtual void AdjustBounds();
  virtual bool CanAccept();
  // Closes; subclasses restore the previous choice first.
  virtual void Cancel();
  // Fires OnCloseUp (runs after the drop control is hidden).
  virtual void CloseUp();
  // Draws the value inside the face (ARect: the face's text area).
  virtual void Draw(const TRect& ARect);
  // Prepares the drop control before it is placed.
  virtual void DropDownInit();
  // The keyboard rules; true when the key was consumed.
  virtual bool ProcessKeyDown(std::uint16_t Key, TShiftState Shift);
  // ProcessKeyDown with the message's key and the shift state of its key
  // data; Result 1 and CharCode 0 when consumed.
  virtual void ProcessKeyDownMessage(TLMKey& Message);

  // The work-area height minus 18 while closed; while open the smaller of
  // (work-area bottom minus the drop control's top) and the work-area
  // height, minus 18.
  int GetMaxDropDownHeight();
  // The window style of a drop control: a popup, not a child.
  static void DropControlCreateParams(TCreateParams& Params);
  // Called by the drop controls' WndProc first; true when it took Message.
  bool DropControlWindowProc(TLMessage& Message);
  // Called by the drop controls' CreateWnd: makes the new widget a popup
  // window that hands its keys and outside clicks to this face.
  void DropControlWidgetCreated();

  bool CanFocus() override;
  void Loaded() override;
  void SetParent(TWinControl* NewParent) override;
  void DoPaint() override;
  void DoChangeScale(int M, int D, bool ADpiChange) override;
  // While open the request is handled: no context menu.
  void DoContextPopup(TPoint MousePos, bool& Handled) override;

  TNotifyEvent OnCloseUp;
  TNotifyEvent OnDropDown;

protected:
  void SetDropControl(TWinControl* AControl);
  void SetDown(bool Value);
  // Fires OnDropDown (runs before the drop control is shown).
  void DropDown();
  void AppDeactivate(void* Sender);
  void ClearEvents() override;

  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DestroyWnd() override;
  void CMColorChanged(TLMessage& Message) override;
  void CMEnabledChanged(TLMessage& Message) override;
  void CMFontChanged(TLMessage& Message) override;
  void CMMouseEnter(TLMessage& Message) override;
  void CMMouseLeave(TLMessage& Message) override;
  void WMEraseBkgnd(TLMEraseBkgnd& Message) override;
  void WMGetDlgCode(TLMGetDlgCode& Message) override;
  void CNKeyDown(TLMKey& Message) override;
  void WMKeyDown(TLMKey& Message) override;
  void WMSysKeyDown(TLMKey& Message) override;
  void WMKillFocus(TLMKillFocus& Message) override;
  void WMSetFocus(TLMSetFocus& Message) override;

private:
  friend class TUiDropControlFilter;
  void CloseDropWindow();

  TWinControl* FDropControl = nullptr;
  std::unique_ptr<TUiDropControlFilter> FFilter;
  bool FDown = false;
  bool FHot = false;
  bool FChanging = false;
  bool FDeactivateHooked = false;
};

class TUiSimpleDropControl : public TUiDropControl {
public:
  using TUiDropControl::TUiDropControl;
  // The inherited rules; a key they leave goes to the open drop control
  // (its WM_KEYDOWN), whose result becomes the message's.
  void ProcessKeyDownMessage(TLMKey& Message) override;
};

class TUiDummyDropListBox;

// A placeholder whose drop control is a list of "0" to "9", 150 x 100.
class TUiDummyDropControl : public TUiDropControl {
public:
  explicit TUiDummyDropControl(TComponent* AOwner);
  void DropDownInit() override;
  TUiDummyDropListBox* ListBox() const { return FListBox; }

private:
  TUiDummyDropListBox* FListBox = nullptr;
};

// The drop-control side, for a control class TBase a drop-down shows: a
// popup window, its new widget handed to the face (its parent), and its
// messages through the face's DropControlWindowProc first.
template <typename TBase>
class TUiDropControlOf : public TBase {
public:
  using TBase::TBase;
  TUiDropControl* DropOwner() const { return dynamic_cast<TUiDropControl*>(this->Parent()); }
  void CreateParams(TCreateParams& Params) override
  {
    TBase::CreateParams(Params);
    TUiDropControl::DropControlCreateParams(Params);
  }
  void CreateWnd() override
  {
    TBase::CreateWnd();
    if (TUiDropControl* owner = DropOwner()) owner->DropControlWidgetCreated();
  }
  void WndProc(TLMessage& Message) override
  {
    TUiDropControl* owner = DropOwner();
    if (owner && owner->DropControlWindowProc(Message)) return;
    TBase::WndProc(Message);
  }
};

// ---------------------------------------------------------------------------
// Check-list drop-down

// The drop list of a TUiCheckListComboBox: no border, painted as focused;
// Space does not toggle, a press right of an item's check box toggles it
// (ClickCheck), hovering moves the item index. Colour changes are ignored.
class TUiDropCheckListBox : public TUiDropControlOf<TCheckListBox> {
public:
  explicit TUiDropCheckListBox(TComponent* AOwner);
  void SetColor(TColor Value) override;
  bool Focused() override;
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
};

// A drop-down of check boxes whose face shows the checked items joined by
// ", ". It never accepts: checks apply at once (OnClickCheck each), and it
// closes by Return, Escape, F4, a click outside or focus loss.
class TUiCheckListComboBox : public TUiSimpleDropControl {
public:
  explicit TUiCheckListComboBox(TComponent* AOwner);

  bool AutoSizeDropDown() const { return FAutoSizeDropDown; }
  void SetAutoSizeDropDown(bool Value) { FAutoSizeDropDown = Value; }
  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int Value) { FDropDownCount = Value; }
  TStrings& Items() const { return FListBox->Items(); }
  int Count() const { return FListBox->Count(); }
  TCheckListBox* ListBox() const { return FListBox; }
  TFont& ListFont() const { return FListBox->Font(); }
  const std::string& Text() const { return FText; }
  void AddItem(const std::string& S, void* AObject);
  bool Checked(int Index) const { return FListBox->Checked(Index); }
  // Sets the check and rebuilds the text; fires nothing.
  void SetChecked(int Index, bool Value);
  // Fires OnClickCheck.
  virtual void ClickCheck();

  bool CanAccept() override;
  void Draw(const TRect& ARect) override;
  void DropDownInit() override;
  bool ProcessKeyDown(std::uint16_t Key, TShiftState Shift) override;
  void ClearEvents() override;

  TNotifyEvent OnClickCheck;

private:
  void ListClickCheck(void* Sender);
  void UpdateText();

  TUiDropCheckListBox* FListBox;
  std::string FText;
  int FDropDownCount = 8;
  bool FAutoSizeDropDown = true;
};

// ---------------------------------------------------------------------------
// Tree drop-downs

class TUiComboTree;

// The drop tree of a TUiComboTree: no border, read only, painted as focused;
// hovering selects, a release accepts a leaf (also after dragging out of the
// tree), a group node pressed never accepts. Colour changes are ignored.
class TUiDropTreeView : public TUiDropControlOf<TUiTreeView> {
public:
  explicit TUiDropTreeView(TComponent* AOwner);
  void SetColor(TColor Value) override;
  bool Focused() override;
  // The node under the last left press and whether it has children.
  TUiTreeNode* PressedNode() const { return FPressedNode; }
  bool PressedHasChildren() const { return FPressedHasChildren; }

  void WndProc(TLMessage& Message) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  // The owner forgets a node that goes.
  void Delete(TTreeNode* Node) override;

private:
  TUiComboTree* ComboTree() const;

  TUiTreeNode* FPressedNode = nullptr;
  bool FPressedHasChildren = false;
};

using TUiComboTreeGetCanSelectEvent = TVtMethodEvent<TUiTreeNode* /*ANode*/, bool& /*ACanSelect*/>;

// A drop-down of a tree of choices; the face shows the chosen node's path
// ("a/b/c"). While open, moving through the tree changes only the tree's
// selection: Accept commits it (OnSelect), Cancel and any other close put
// the committed node back.
class TUiComboTree : public TUiSimpleDropControl {
public:
  explicit TUiComboTree(TComponent* AOwner);

  int DropDownCount() const { return FDropDownCount; }
  void SetDropDownCount(int Value);
  TUiTreeNodes& Items() const { return FTreeView->GetItems(); }
  TUiTreeView* TreeView() const { return FTreeView; }
  // While open the committed node, while closed the tree's selection.
  TUiTreeNode* GetSelected() const;
  // Selects Node in the tree and commits it; fires nothing.
  void SetSelected(TUiTreeNode* Node);
  // The number of nodes from the first visible one on, by next visible node.
  int GetVisibleChildCount() const;
  // True unless OnGetCanSelect refuses ANode.
  bool GetCanSelect(TUiTreeNode* ANode);
  // Fires OnSelect.
  virtual void Select();
  // The tree tells about a node it frees.
  void NodeDeleted(TUiTreeNode* Node);
  bool SkipNextMouseMove() const { return FSkipNextMouseMove; }
  void SetSkipNextMouseMove(bool Value) { FSkipNextMouseMove = Value; }

  void Accept() override;
  bool CanAccept() override;
  void Cancel() override;
  void CloseUp() override;
  void Draw(const TRect& ARect) override;
  void DropDownInit() override;
  bool ProcessKeyDown(std::uint16_t Key, TShiftState Shift) override;
  void ClearEvents() override;

  TNotifyEvent OnDropDownInit;
  TUiComboTreeGetCanSelectEvent OnGetCanSelect;
  TNotifyEvent OnSelect;

protected:
  // Height for Count rows (at most DropDownCount), capped by the work area.
  void UpdateTreeHeight(int Count);

private:
  void TreeExpanding(void* Sender, TUiTreeNode* Node, bool& Allow);
  void TreeExpandedChanged(void* Sender, TUiTreeNode* Node);

  TUiDropTreeView* FTreeView;
  TUiTreeNode* FCommitted = nullptr;
  TUiTreeNode* FSaved = nullptr;
  int FDropDownCount = 8;
  bool FSelectPending = false;
  bool FSkipNextMouseMove = false;
};

// A toolbar-look button that drops a tree: image (and caption while
// ShowCaption) from its action's ImageIndex and ShortCaption; takes no focus
// and gives the focus back to the form's active control when it closes.
class TUiTreeButton : public TUiComboTree, public IUiTreeButton {
public:
  explicit TUiTreeButton(TComponent* AOwner);
  ~TUiTreeButton() override;

  TImageIndex ImageIndex() const { return FImageIndex; }
  void SetImageIndex(TImageIndex Value);
  TCustomImageList* Images() const { return TreeView()->Images(); }
  void SetImages(TCustomImageList* Value);
  bool ShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool Value);

  // The toolbar's view of it.
  std::string Name() const override { return TComponent::Name(); }
  TUiAction* Action() const override;
  bool Visible() const override { return TControl::Visible(); }
  void SetVisible(bool Value) override { TUiComboTree::SetVisible(Value); }

  void AdjustBounds() override;
  void CloseUp() override;
  void DropDownInit() override;
  void SetColor(TColor Value) override;
  void ActionChange(void* Sender, bool CheckDefaults) override;
  TControlActionLinkClass GetActionLinkClass() override;
  void DoPaint() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  void CMFontChanged(TLMessage& Message) override;
  void CMTextChanged(TLMessage& Message) override;

private:
  void ImageListChange(void* Sender);

  std::unique_ptr<TChangeLink> FImageChangeLink;
  TWinControl* FActiveControl = nullptr;
  TImageIndex FImageIndex = -1;
  bool FShowCaption = false;
};

// The link of a tree button to a command action's short caption and image.
class TUiTreeButtonActionLink : public TControlActionLink {
public:
  using TControlActionLink::TControlActionLink;
  bool IsImageIndexLinked() const override;
  void SetImageIndex(TImageIndex Value) override;
  virtual bool IsShortCaptionLinked() const;
  void SetShortCaption(const std::string& Value) override;
};

// Sets ShowCaption when AControl is a tree button (the toolbars switch
// their buttons' captions through UiSetShowCaption).
void SetTreeButtonShowCaption(TControl* AControl, bool AValue);

// The unit's start-up (UiInitialize calls it): UiDropControlClass and
// UiSetShowCaption.
void UiDropCtrlsInitialize();
