// The control tree: TControl (a placed, drawn or windowed element of a
// window), TWinControl (a control with a native view that holds children),
// TCustomControl (a windowed control that paints itself) and TGraphicControl
// (a light control without focus that paints itself).
//
// Ownership: a control is a component; its owner frees it. Its parent only
// places it: freeing a parent takes its children out of the tree (they keep
// living with their owner) and never deletes a child's widget. A control
// keeps its own state (bounds, visibility, enabled state, caption, colour,
// font, hint); its QWidget is made lazily and follows:
// - a windowed control's widget (Handle) is made by HandleNeeded, when its
//   parent's widget exists and the control is visible, or when a parentless
//   one becomes visible (Show, SetVisible(true)); the factory registered
//   for its class (WSRegisterClass) makes it from CreateParams; DestroyWnd
//   deletes it after its children's;
// - a graphic control's widget is made when its parent's widget exists.
// Bounds are the control's own fields and final at once: SetBounds and the
// align engine (LclControlsAlign.cpp) run synchronously.
//
//   auto* Panel = new TCustomControl(Form);   // owned by Form
//   Panel->SetParent(Form);                   // placed in Form
//   Panel->SetAlign(alTop);                   // Panel->Height() is final now
//   Panel->OnPaint = VtMethod<&TMyForm::PanelPaint>(this);
//
// Messages (LclMessages.h) reach virtual handlers through Perform and
// WndProc; PostMessage queues one on the main thread and drops it when the
// control is freed first. A window control passes the style-changed message
// (CM_STYLECHANGED, a theme change) on to each of its children after its own
// handling, so every control down the tree re-reads its theme colours; a
// child freed or taken out meanwhile gets nothing. Qt events reach the virtual methods through the
// widget bridge (LclWidgets.h), which catches every exception.
#pragma once

#include "LclMessages.h"
#include "LclTypes.h"
#include "VtClasses.h"
#include "VtComponent.h"

#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class QAccessibleInterface;
class QPainter;
class QWidget;
class TBasicAction;
class TCanvas;
class TControl;
class TActionLink;
class TCustomForm;
class TFont;
class TPopupMenu;
class TWinControl;

// Sizes scale fonts too when true; stays false (fonts keep their size).
extern bool ChangeScaleScalesFonts;

// ---------------------------------------------------------------------------
// Spacing and constraints

// The outer margin of a control in its parent's alignment: Around on every
// side plus each side's own value.
class TControlBorderSpacing {
public:
  explicit TControlBorderSpacing(TControl* OwnerControl) : FControl(OwnerControl) {}
  TControlBorderSpacing(const TControlBorderSpacing&) = delete;
  TControlBorderSpacing& operator=(const TControlBorderSpacing&) = delete;

  TControl* Control() const { return FControl; }
  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Right() const { return FRight; }
  int Bottom() const { return FBottom; }
  int Around() const { return FAround; }
  void SetLeft(int Value);
  void SetTop(int Value);
  void SetRight(int Value);
  void SetBottom(int Value);
  void SetAround(int Value);
  // The control's width (height) with the spacing of both sides.
  int ControlWidth() const;
  int ControlHeight() const;
  // The whole margin of one side (Around plus the side).
  int GetSpace(TAnchorKind Kind) const;
  void AutoAdjustLayout(double XProportion, double YProportion);

private:
  friend class TControl;
  void Changed(int& Field, int Value);

  TControl* FControl;  // owns this
  int FLeft = 0;
  int FTop = 0;
  int FRight = 0;
  int FBottom = 0;
  int FAround = 0;
};

// Size limits of a control; 0 is no limit.
class TSizeConstraints {
public:
  explicit TSizeConstraints(TControl* OwnerControl) : FControl(OwnerControl) {}
  TSizeConstraints(const TSizeConstraints&) = delete;
  TSizeConstraints& operator=(const TSizeConstraints&) = delete;

  TControl* Control() const { return FControl; }
  int MinWidth() const { return FMinWidth; }
  int MaxWidth() const { return FMaxWidth; }
  int MinHeight() const { return FMinHeight; }
  int MaxHeight() const { return FMaxHeight; }
  void SetMinWidth(int Value);
  void SetMaxWidth(int Value);
  void SetMinHeight(int Value);
  void SetMaxHeight(int Value);
  int ClampWidth(int Width) const;
  int ClampHeight(int Height) const;
  void AutoAdjustLayout(double XProportion, double YProportion);

private:
  friend class TControl;
  void Changed(int& Field, int Value);

  TControl* FControl;  // owns this
  int FMinWidth = 0;
  int FMaxWidth = 0;
  int FMinHeight = 0;
  int FMaxHeight = 0;
};

// ---------------------------------------------------------------------------
// Drag objects (the drag manager lives with the key and mouse dispatch)

class TDragObject {
public:
  virtual ~TDragObject() = default;
  TPoint DragPos;
  bool Dropped = false;
  // Drag images are not shown.
  void HideDragImage() {}
  void ShowDragImage() {}
};

class TDragControlObject : public TDragObject {
public:
  explicit TDragControlObject(TControl* AControl) : FControl(AControl) {}
  TControl* Control() const { return FControl; }

private:
  TControl* FControl;
};

struct TDragRec {
  TPoint Pos;  // screen
  TDragObject* Source = nullptr;
  TControl* Target = nullptr;
};

// The drag message a control gets while a drag runs over it.
struct TCMDrag {
  unsigned Msg = 0;
  TDragMessage DragMessage = dmDragEnter;
  TDragRec* DragRec = nullptr;
  LRESULT Result = 0;  // 1: accepted
};
inline constexpr unsigned CM_DRAG = CM_BASE + 36;

// The drag manager installs these; without one BeginDrag does nothing.
struct TLclDragHooks {
  void (*BeginDrag)(TControl* Control, bool Immediate, int Threshold) = nullptr;
  void (*EndDrag)(TControl* Control, bool Drop) = nullptr;
  bool (*Dragging)(const TControl* Control) = nullptr;
};
void LclSetDragHooks(const TLclDragHooks& Hooks);

// ---------------------------------------------------------------------------
// Events

using TMouseEvent = TVtMethodEvent<TMouseButton, TShiftState, int, int>;
using TMouseMoveEvent = TVtMethodEvent<TShiftState, int, int>;
using TMouseWheelEvent = TVtMethodEvent<TShiftState, int, TPoint, bool&>;
using TContextPopupEvent = TVtMethodEvent<TPoint, bool&>;
using TDragOverEvent = TVtMethodEvent<void*, int, int, TDragState, bool&>;
using TDragDropEvent = TVtMethodEvent<void*, int, int>;
using TEndDragEvent = TVtMethodEvent<void*, int, int>;
using TKeyEvent = TVtMethodEvent<std::uint16_t&, TShiftState>;
using TKeyPressEvent = TVtMethodEvent<char&>;
using TUTF8KeyPressEvent = TVtMethodEvent<std::string&>;

enum TLayoutAdjustmentPolicy : std::uint8_t { lapDefault, lapFixedLayout, lapAutoAdjustWithoutHorizontalScrolling,
  lapAutoAdjustForDPI };

// The native view's creation parameters. Style bits used: WS_CHILD, WS_POPUP,
// WS_HSCROLL, WS_VSCROLL; extended: WS_EX_TOPMOST | WS_EX_TOOLWINDOW (together
// $88), WS_EX_CLIENTEDGE.
struct TCreateParams {
  std::string Caption;
  std::uint32_t Style = 0;
  std::uint32_t ExStyle = 0;
  int X = 0;
  int Y = 0;
  int Width = 0;
  int Height = 0;
  QWidget* WndParent = nullptr;
};
inline constexpr std::uint32_t WS_CHILD = 0x40000000;
inline constexpr std::uint32_t WS_POPUP = 0x80000000;
inline constexpr std::uint32_t WS_VSCROLL = 0x00200000;
inline constexpr std::uint32_t WS_HSCROLL = 0x00100000;
inline constexpr std::uint32_t WS_EX_TOPMOST = 0x00000008;
inline constexpr std::uint32_t WS_EX_TOOLWINDOW = 0x00000080;
inline constexpr std::uint32_t WS_EX_CLIENTEDGE = 0x00000200;

// ---------------------------------------------------------------------------
// TControl

class TControl : public TComponent {
public:
  explicit TControl(TComponent* AOwner);
  // Leaves the parent, deletes the widget (WM_DESTROY first), drops posted
  // messages.
  ~TControl() override;

  // --- Placement
  TWinControl* Parent() const { return FParent; }
  virtual void SetParent(TWinControl* NewParent);

  int Left() const { return FLeft; }
  int Top() const { return FTop; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  void SetLeft(int Value) { SetBounds(Value, FTop, FWidth, FHeight); }
  void SetTop(int Value) { SetBounds(FLeft, Value, FWidth, FHeight); }
  void SetWidth(int Value) { SetBounds(FLeft, FTop, Value, FHeight); }
  void SetHeight(int Value) { SetBounds(FLeft, FTop, FWidth, Value); }
  // Constraints clamp the size; the parent realigns; the widget follows.
  virtual void SetBounds(int ALeft, int ATop, int AWidth, int AHeight);
  TRect BoundsRect() const { return Bounds(FLeft, FTop, FWidth, FHeight); }
  void SetBoundsRect(const TRect& R) { SetBounds(R.Left, R.Top, R.Width(), R.Height()); }
  // For a parent's own layout: bounds set keeping the base bounds, without
  // asking the parent to realign.
  void SetBoundsKeepBase(int ALeft, int ATop, int AWidth, int AHeight) { SetAlignedBounds(ALeft, ATop, AWidth, AHeight); }
  // (0, 0, ClientWidth, ClientHeight).
  virtual TRect GetClientRect() const;
  TRect ClientRect() const { return GetClientRect(); }
  int ClientWidth() const { return GetClientRect().Width(); }
  int ClientHeight() const { return GetClientRect().Height(); }
  // Size the control so that its client rectangle gets Value (the frame and
  // whatever else lies outside it kept); a class may override them.
  virtual void SetClientWidth(int Value);
  virtual void SetClientHeight(int Value);
  // The screen position of the client rectangle's top left corner.
  TPoint ClientOrigin() const;
  TPoint ClientToScreen(TPoint P) const;
  TPoint ScreenToClient(TPoint P) const;

  // --- Alignment (LclControlsAlign.cpp)
  TAlign Align() const { return FAlign; }
  void SetAlign(TAlign Value);
  TAnchors Anchors() const { return FAnchors; }
  void SetAnchors(TAnchors Value);
  TControlBorderSpacing& BorderSpacing() const { return *FBorderSpacing; }
  TSizeConstraints& Constraints() const { return *FConstraints; }
  bool AutoSize() const { return FAutoSize; }
  virtual void SetAutoSize(bool Value);
  // Applies AutoSize now (the preferred size) when it is on.
  virtual void AdjustSize();
  // The size the control wants, 0 for "no preference"; the base has none.
  virtual void CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool WithThemeSpace);
  // CalculatePreferredSize, clamped by Constraints unless Raw, the current
  // size where it has no preference. Virtual: a control may adjust the result
  // (AutoSize and the tool bar read it through here).
  virtual void GetPreferredSize(int& PreferredWidth, int& PreferredHeight, bool Raw = false, bool WithThemeSpace = true);
  // Whether AutoSize may change the width and the height.
  virtual void ShouldAutoAdjust(bool& AWidth, bool& AHeight);
  // The bounds the anchors keep distances from, and the parent's client size
  // they were taken at.
  TRect BaseBounds() const { return FBaseBounds; }
  TSize BaseParentClientSize() const { return FBaseParentClientSize; }
  void UpdateBaseBounds(bool StoreBounds, bool ParentClientChanged, bool UseLoadedValues);

  // --- Scaling (LclControlsScale.cpp)
  // Bounds, constraints and border spacing times M / D (MulDiv); fonts only
  // when ChangeScaleScalesFonts.
  virtual void ChangeScale(int M, int D);
  void AutoAdjustLayout(TLayoutAdjustmentPolicy Mode, int FromPPI, int ToPPI, int OldFormWidth, int NewFormWidth);
  virtual void DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion);
  int GetCurrentPPI() const { return 96; }

  // --- State
  bool Visible() const { return FVisible; }
  virtual void SetVisible(bool Value);
  void Show();
  void Hide() { SetVisible(false); }
  // Visible here and in every parent, and the top has a widget on screen.
  bool IsVisible() const;
  bool Enabled() const { return FEnabled; }
  virtual void SetEnabled(bool Value);
  // Enabled here and in every parent.
  bool IsEnabled() const;
  // Caption and Text are one value; setting a different one sends
  // CM_TEXTCHANGED.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  const std::string& Text() const { return FCaption; }
  void SetText(const std::string& Value) { SetCaption(Value); }
  TColor Color() const { return FColor; }
  virtual void SetColor(TColor Value);
  bool ParentColor() const { return FParentColor; }
  void SetParentColor(bool Value);
  // The font; a change sends CM_FONTCHANGED and clears ParentFont; a parent's
  // font change reaches children with ParentFont as CM_PARENTFONTCHANGED.
  TFont& Font() const { return *FFont; }
  void SetFont(const TFont& Value);
  bool ParentFont() const { return FParentFont; }
  void SetParentFont(bool Value);
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value) { FHint = Value; }
  bool ShowHint() const { return FShowHint; }
  void SetShowHint(bool Value);
  bool ParentShowHint() const { return FParentShowHint; }
  void SetParentShowHint(bool Value);
  TCursor Cursor() const { return FCursor; }
  void SetCursor(TCursor Value);
  TPopupMenu* PopupMenu() const { return FPopupMenu; }
  // Observed: the control forgets a menu that is freed first.
  void SetPopupMenu(TPopupMenu* Value);
  // The popup menu to show: PopupMenu, else the parent's.
  virtual TPopupMenu* GetPopupMenu();
  const std::string& HelpKeyword() const { return FHelpKeyword; }
  void SetHelpKeyword(const std::string& Value) { FHelpKeyword = Value; }
  TControlStyle ControlStyle() const { return FControlStyle; }
  void SetControlStyle(TControlStyle Value) { FControlStyle = Value; }
  // The action whose values the control shows, through its link (made by
  // GetActionLinkClass on first use); nullptr unlinks, and so does freeing
  // the action.
  TBasicAction* Action() const { return FAction; }
  void SetAction(TBasicAction* Value);
  TActionLink* ActionLink() const { return FActionLink.get(); }
  // Makes the link class's link for a client; nullptr (the base) is a plain
  // TActionLink.
  using TControlActionLinkClass = std::unique_ptr<TActionLink> (*)(TControl* Client);
  virtual TControlActionLinkClass GetActionLinkClass();
  // The action changed (Sender the action): a TCustomAction's caption,
  // enabled state, hint and visibility are taken over; with CheckDefaults
  // (when linking) only where the control still has its default.
  virtual void ActionChange(void* Sender, bool CheckDefaults);
  void Notification(TComponent* AComponent, TOperation Operation) override;
  TLazAccessibilityRole AccessibleRole() const { return FAccessibleRole; }
  void SetAccessibleRole(TLazAccessibilityRole Value) { FAccessibleRole = Value; }
  const std::string& AccessibleName() const { return FAccessibleName; }
  void SetAccessibleName(const std::string& Value);
  const std::string& AccessibleDescription() const { return FAccessibleDescription; }
  void SetAccessibleDescription(const std::string& Value);
  // A form answers itself (GetParentForm); other controls nullptr.
  virtual TCustomForm* AsCustomForm() { return nullptr; }

  // --- Painting
  virtual void Invalidate();
  virtual void Repaint();
  void Refresh() { Repaint(); }
  virtual void Update();

  // --- Input and resizing (the widget bridge calls these)
  // OnClick, or without one the action's Execute.
  virtual void Click();
  virtual void DblClick();
  virtual void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseMove(TShiftState Shift, int X, int Y);
  virtual void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y);
  virtual void MouseEnter();
  virtual void MouseLeave();
  // WheelDelta in units of 120 per notch; true when handled. Whether the
  // event had precise deltas: LclWheelEventIsPrecise().
  virtual bool DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos);
  virtual bool DoMouseWheelHorz(TShiftState Shift, int WheelDelta, TPoint MousePos);
  virtual void DoContextPopup(TPoint MousePos, bool& Handled);
  // An accelerator key (CM_DIALOGCHAR) offered to the control: true when it
  // took it; the base takes none, a windowed control offers it to its children.
  virtual bool DialogChar(TLMKey& Message);
  virtual void Resize();
  virtual void DoOnResize();
  bool MouseInClient() const { return FMouseInClient; }
  // Whether this control holds the mouse capture; setting it takes or
  // releases the capture (LclInput.h).
  bool MouseCapture() const;
  void SetMouseCapture(bool Value);

  TNotifyEvent OnClick;
  TNotifyEvent OnDblClick;
  TMouseEvent OnMouseDown;
  TMouseMoveEvent OnMouseMove;
  TMouseEvent OnMouseUp;
  TNotifyEvent OnMouseEnter;
  TNotifyEvent OnMouseLeave;
  TMouseWheelEvent OnMouseWheel;
  TMouseWheelEvent OnMouseWheelHorz;
  TContextPopupEvent OnContextPopup;
  TNotifyEvent OnResize;

  // --- Dragging (the drag manager runs them)
  void BeginDrag(bool Immediate, int Threshold = -1);
  void EndDrag(bool Drop);
  bool Dragging() const;
  virtual void DragOver(void* Source, int X, int Y, TDragState State, bool& Accept);
  virtual void DragDrop(void* Source, int X, int Y);
  virtual void DoEndDrag(void* Target, int X, int Y);
  virtual void DoDragMsg(TCMDrag& DragMsg);
  TDragMode DragMode() const { return FDragMode; }
  void SetDragMode(TDragMode Value) { FDragMode = Value; }
  TDragKind DragKind() const { return FDragKind; }
  void SetDragKind(TDragKind Value) { FDragKind = Value; }
  TCursor DragCursor() const { return FDragCursor; }
  void SetDragCursor(TCursor Value) { FDragCursor = Value; }
  TDragOverEvent OnDragOver;
  TDragDropEvent OnDragDrop;
  TEndDragEvent OnEndDrag;
  // Every event member empty (the subclasses' too).
  void ClearEvents() override;

  // --- Messages
  // Calls WndProc with the message; answers its Result.
  LRESULT Perform(unsigned Msg, WPARAM WParam = 0, LPARAM LParam = 0);
  // Queues Perform(Msg, WParam, LParam) on the main thread; dropped when the
  // control is freed before it runs.
  void PostMessage(unsigned Msg, WPARAM WParam = 0, LPARAM LParam = 0);
  // Calls the handler of Message.Msg (DefaultHandler for numbers without one).
  virtual void WndProc(TLMessage& Message);
  virtual void DefaultHandler(TLMessage& Message);

  // Message handlers (WndProc calls them by number).
  virtual void CMFontChanged(TLMessage& Message);
  virtual void CMParentFontChanged(TLMessage& Message);
  virtual void CMTextChanged(TLMessage& Message);
  virtual void CMEnabledChanged(TLMessage& Message);
  virtual void CMVisibleChanged(TLMessage& Message);
  virtual void CMColorChanged(TLMessage& Message);
  virtual void CMParentColorChanged(TLMessage& Message);
  virtual void CMMouseEnter(TLMessage& Message);
  virtual void CMMouseLeave(TLMessage& Message);
  virtual void CMHintShow(TCMHintShow& Message);
  virtual void CMCancelMode(TCMCancelMode& Message);
  virtual void CMButtonPressed(TLMessage& Message);
  virtual void CMStyleChanged(TLMessage& Message);
  virtual void CMDrag(TCMDrag& Message);
  virtual void WMCancelMode(TLMessage& Message);
  virtual void WMLButtonDown(TLMMouse& Message);
  virtual void WMRButtonDown(TLMMouse& Message);
  virtual void WMMButtonDown(TLMMouse& Message);
  virtual void WMLButtonDblClk(TLMMouse& Message);
  virtual void WMRButtonDblClk(TLMMouse& Message);
  virtual void WMMButtonDblClk(TLMMouse& Message);
  virtual void WMLButtonUp(TLMMouse& Message);
  virtual void WMRButtonUp(TLMMouse& Message);
  virtual void WMMButtonUp(TLMMouse& Message);
  virtual void WMMouseMove(TLMMouse& Message);
  virtual void WMMouseWheel(TLMMouseWheel& Message);
  virtual void WMMouseHWheel(TLMMouseWheel& Message);
  virtual void WMContextMenu(TLMMouse& Message);
  virtual void WMWindowPosChanged(TLMWindowPosChanged& Message);
  virtual void WMEraseBkgnd(TLMEraseBkgnd& Message);

  // --- The widget standing for the control (nullptr before it exists):
  // a windowed control's Handle, a graphic control's light widget.
  QWidget* Widget() const;

protected:
  // Change notifications of the state (each sends its CM_* message once).
  virtual void FontChanged();
  virtual void TextChanged() {}
  // The bounds changed (the widget has followed): WM_WINDOWPOSCHANGED when
  // the widget exists, Resize when the size changed.
  virtual void BoundsChanged(int OldLeft, int OldTop, int OldWidth, int OldHeight);
  // Paints the widget (the drawn controls bind Canvas and call Paint).
  virtual void PaintWidget(QPainter& Painter);
  // Pushes the whole state to the widget (after it was made).
  virtual void PushStateToWidget();
  void PushBoundsToWidget();
  void PushVisibleToWidget();
  // The colour (the parent's with ParentColor) as the widget's background;
  // again when the application palette changes (system colours).
  virtual void PushColorToWidget();
  // The colour the widget shows: its own, or the parent's with ParentColor.
  TColor WidgetColor() const;
  // Takes Value as the widget (registered with the bridge); nullptr forgets it.
  void SetWidget(QWidget* Value);
  // For the align engine: bounds set without realigning the parent.
  void SetAlignedBounds(int ALeft, int ATop, int AWidth, int AHeight);
  // Makes a graphic control's widget; windowed controls override.
  virtual void CreateWidgetIfNeeded();
  virtual void DestroyWidget();
  // Asks the parent to realign this control's siblings.
  void RequestAlign();
  void DoMouseDownMsg(TLMMouse& Message, TMouseButton Button, bool Double);
  void DoMouseUpMsg(TLMMouse& Message, TMouseButton Button);
  static TShiftState KeysToShiftState(unsigned Keys);

  TControlStyle FControlStyle;

private:
  friend class TWinControl;
  friend class TControlBorderSpacing;
  friend class TSizeConstraints;
  friend struct TLclBridge;

  void FontChangeHandler(void* Sender);
  void ActionChangeHandler(void* Sender) { ActionChange(Sender, false); }
  void ShowHintChanged(bool Value);
  void ChangeBounds(int ALeft, int ATop, int AWidth, int AHeight, bool FromAlign);

  TWinControl* FParent = nullptr;
  int FLeft = 0;
  int FTop = 0;
  int FWidth = 0;
  int FHeight = 0;
  TAlign FAlign = alNone;
  TAnchors FAnchors{akLeft, akTop};
  std::unique_ptr<TControlBorderSpacing> FBorderSpacing;
  std::unique_ptr<TSizeConstraints> FConstraints;
  bool FAutoSize = false;
  TRect FBaseBounds;
  TSize FBaseParentClientSize;
  bool FBaseBoundsValid = false;
  bool FVisible = true;
  bool FEnabled = true;
  std::string FCaption;
  TColor FColor = clDefault;
  bool FParentColor = false;
  std::unique_ptr<TFont> FFont;
  bool FParentFont = true;
  bool FAssigningParentFont = false;
  std::string FHint;
  bool FShowHint = false;
  bool FParentShowHint = true;
  TCursor FCursor = crDefault;
  TPopupMenu* FPopupMenu = nullptr;  // observed (free notification)
  std::string FHelpKeyword;
  TBasicAction* FAction = nullptr;  // observed (free notification)
  std::unique_ptr<TActionLink> FActionLink;
  TLazAccessibilityRole FAccessibleRole = larIgnore;
  std::string FAccessibleName;
  std::string FAccessibleDescription;
  TDragMode FDragMode = dmManual;
  TDragKind FDragKind = dkDrag;
  TCursor FDragCursor = crDrag;
  bool FMouseInClient = false;
  bool FClickPending = false;     // a press inside that a release inside makes a click
  bool FSkipNextClick = false;    // the release after a double click
  QPointer<QWidget> FWidget;      // owned: deleted by DestroyWidget, never by Qt's parent chain
  std::shared_ptr<bool> FAlive;   // false once the destructor ran; posted messages hold it
};

// ---------------------------------------------------------------------------
// TWinControl

class TWinControl : public TControl {
public:
  explicit TWinControl(TComponent* AOwner);
  ~TWinControl() override;

  // --- The native view
  // The widget; made by HandleNeeded when missing.
  QWidget* Handle();
  bool HandleAllocated() const { return Widget() != nullptr; }
  // Makes the widget (the parent's first) when it does not exist.
  void HandleNeeded();
  // Destroys and makes the widget again; the control's state arrives anew.
  void RecreateWnd();
  // The factory of this class (see WSRegisterClass) makes the widget from
  // CreateParams; then the state is pushed and the children get theirs.
  virtual void CreateWnd();
  // WM_DESTROY, the children's widgets, then this one's. A control's own
  // WMDestroy runs whenever its widget goes while the control lives (here,
  // RecreateWnd, leaving its parent, its parent's destruction); from the
  // control's own destructor only the base handling runs, so a class that
  // must see it calls DestroyWnd in its destructor.
  virtual void DestroyWnd();
  virtual void CreateParams(TCreateParams& Params);
  // Registers the widget factory of this class once (the derived class's
  // after its base's); the most derived registered class's factory is used.
  virtual void WSRegisterClass();

  // --- Children
  int ControlCount() const { return static_cast<int>(FControls.size()); }
  TControl* Controls(int Index) const;
  // Makes AControl a child (as SetParent does); CM_CONTROLCHANGE follows.
  void InsertControl(TControl* AControl);
  void RemoveControl(TControl* AControl);
  // Whether AControl is this control or lies inside it.
  bool ContainsControl(const TControl* AControl) const;

  // --- Alignment (LclControlsAlign.cpp)
  // Nested: the children move at the last EnableAlign.
  void DisableAlign();
  void EnableAlign();
  bool AlignDisabled() const { return FAlignLevel > 0; }
  void ReAlign();
  // Places the aligned and anchored children inside Rect (the adjusted
  // client rectangle); AControl is the one that changed, or nullptr.
  virtual void AlignControls(TControl* AControl, TRect& ARect);
  // The client rectangle less what the children may not cover (BorderWidth).
  virtual void AdjustClientRect(TRect& ARect);
  // After every alignment.
  virtual void ControlsAligned() {}
  TRect GetClientRect() const override;
  void CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool WithThemeSpace) override;
  void ChangeScale(int M, int D) override;
  void DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion) override;

  // --- Focus (tab navigation lives with the key dispatch)
  virtual void SetFocus();
  virtual bool CanFocus();
  virtual bool Focused();
  bool TabStop() const { return FTabStop; }
  void SetTabStop(bool Value);
  // The position among the parent's windowed children in tab order.
  int TabOrder() const;
  void SetTabOrder(int Value);
  // The windowed children in tab order.
  const std::vector<TWinControl*>& TabList() const { return FTabList; }
  virtual void DoEnter();
  virtual void DoExit();
  TNotifyEvent OnEnter;
  TNotifyEvent OnExit;

  // --- Keys (the key dispatch calls these)
  virtual void KeyDown(std::uint16_t& Key, TShiftState Shift);
  virtual void KeyUp(std::uint16_t& Key, TShiftState Shift);
  virtual void KeyPress(char& Key);
  virtual void UTF8KeyPress(std::string& UTF8Key);
  bool DialogChar(TLMKey& Message) override;
  TKeyEvent OnKeyDown;
  TKeyEvent OnKeyUp;
  TKeyPressEvent OnKeyPress;
  TUTF8KeyPressEvent OnUTF8KeyPress;
  void ClearEvents() override;

  // --- Frame and scrolling
  // Moves the children and scrolls the widget's pixels.
  void ScrollBy(int DeltaX, int DeltaY);
  int BorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(int Value);
  TBorderStyle BorderStyle() const { return FBorderStyle; }
  virtual void SetBorderStyle(TBorderStyle Value);
  bool DoubleBuffered() const { return FDoubleBuffered; }
  void SetDoubleBuffered(bool Value) { FDoubleBuffered = Value; }  // Qt always double-buffers
  // The frame's width on each side (bsSingle or a client edge), in the
  // widget but outside the client rectangle.
  int FrameWidth() const;
  // Where the client rectangle starts in the widget: inside the frame (and
  // below a form's menu bar). Children's widgets and mouse positions are
  // offset by it.
  virtual TPoint ClientOffset() const;
  // The widget the children's widgets go into, and where the client origin
  // lies in it: the control's own widget at ClientOffset, unless the widget
  // holds its children in an inner one (a scroll box's content widget).
  virtual QWidget* ChildWidgetParent() const { return Widget(); }
  virtual TPoint ChildWidgetOffset() const { return ClientOffset(); }

  // The widget's accessibility object (Qt owns it), or nullptr for Qt's own;
  // the base makes one with AccessibleRole's role unless that is larIgnore.
  virtual QAccessibleInterface* CreateAccessibleObject();

  // Passes CM_STYLECHANGED on to the children (see the head).
  void WndProc(TLMessage& Message) override;
  virtual void CMControlChange(TCMControlChange& Message);
  virtual void CMDialogChar(TLMKey& Message);
  virtual void CMActivate(TLMessage& Message);
  virtual void CMDeactivate(TLMessage& Message);
  virtual void WMGetDlgCode(TLMGetDlgCode& Message);
  virtual void CNKeyDown(TLMKey& Message);
  virtual void CNKeyUp(TLMKey& Message);
  virtual void CNChar(TLMKey& Message);
  virtual void CNSysKeyDown(TLMKey& Message);
  virtual void WMKeyDown(TLMKey& Message);
  virtual void WMKeyUp(TLMKey& Message);
  virtual void WMChar(TLMKey& Message);
  virtual void WMSysKeyDown(TLMKey& Message);
  virtual void WMSetFocus(TLMSetFocus& Message);
  virtual void WMKillFocus(TLMKillFocus& Message);
  virtual void WMDestroy(TLMDestroy& Message);
  virtual void WMHScroll(TLMScroll& Message);
  virtual void WMVScroll(TLMScroll& Message);

protected:
  void BoundsChanged(int OldLeft, int OldTop, int OldWidth, int OldHeight) override;
  void PushStateToWidget() override;
  void CreateWidgetIfNeeded() override;
  void DestroyWidget() override;
  // Makes the children's widgets once this one exists.
  void CreateChildWidgets();
  void DoAlign(TControl* AControl);
  // ClientOffset or the client rectangle changed: the children's widgets
  // move to their places and the children realign.
  void ClientAreaChanged();

private:
  friend class TControl;
  void AddControl(TControl* AControl);
  void DelControl(TControl* AControl);
  void AlignAfterChange(TControl* AControl);

  std::vector<TControl*> FControls;     // children, observed (their owners free them)
  std::vector<TWinControl*> FTabList;   // windowed children in tab order
  int FAlignLevel = 0;
  bool FAlignPending = false;
  bool FAligning = false;
  bool FTabStop = false;
  int FBorderWidth = 0;
  TBorderStyle FBorderStyle = bsNone;
  bool FDoubleBuffered = false;
  bool FCreatingWnd = false;
  bool FDestroying = false;  // children leave without realigning
  std::uint32_t FCreatedExStyle = 0;
};

// ---------------------------------------------------------------------------
// Drawn controls

// A windowed control drawn by Paint on Canvas, which the paint event binds to
// a QPainter on the widget.
class TCustomControl : public TWinControl {
public:
  explicit TCustomControl(TComponent* AOwner);
  ~TCustomControl() override;
  TCanvas& Canvas() const { return *FCanvas; }
  // Calls OnPaint.
  virtual void Paint();
  TNotifyEvent OnPaint;
  void ClearEvents() override { TWinControl::ClearEvents(); OnPaint = {}; }
  void WSRegisterClass() override;

protected:
  void PaintWidget(QPainter& Painter) override;

private:
  std::unique_ptr<TCanvas> FCanvas;
};

// A control without a native window of its own: here a light
// child widget without focus, drawn by Paint on Canvas.
class TGraphicControl : public TControl {
public:
  explicit TGraphicControl(TComponent* AOwner);
  ~TGraphicControl() override;
  TCanvas& Canvas() const { return *FCanvas; }
  virtual void Paint();
  TNotifyEvent OnPaint;
  void ClearEvents() override { TControl::ClearEvents(); OnPaint = {}; }

protected:
  void PaintWidget(QPainter& Painter) override;

private:
  std::unique_ptr<TCanvas> FCanvas;
};

// The form Control lies on: the innermost one, or the outermost when
// TopForm; nullptr when none.
TCustomForm* GetParentForm(TControl* Control, bool TopForm = true);

// Whether Caption has Key (a letter or digit) as its accelerator ("&x").
bool IsAccel(std::uint16_t Key, const std::string& Caption);
