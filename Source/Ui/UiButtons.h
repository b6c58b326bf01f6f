// The program's push buttons, check boxes, radio buttons and radio groups, on
// the control library's TButton, TCheckBox, TRadioButton and TRadioGroup.
// - Auto-sizing: the width follows the caption (without accelerator marks);
//   asLeft keeps the left edge, asRight the right edge. Nothing happens
//   without a parent or while loading.
// - Silent setters: SetChecked2 and the radio group's SetItemIndex change the
//   state with OnClick detached (put back on every path); ClickChecked and
//   ClickItemIndex change it and then run OnClick once.
// - A push button with AllowDrag starts a drag once the pointer moved more
//   than 10 pixels (horizontal plus vertical distance) with the left button
//   held; that press then clicks nothing. An accelerator in a caption never
//   clicks. A click on a button with a HelpKeyword and neither OnClick nor an
//   action opens its TUiForm's help topic.
// - Dialog buttons (OK, Cancel, Close, Yes, No, All, No to All, Yes to All,
//   Next, Back, Help, Advanced) carry their caption, modal result and
//   default/cancel role; inside a TUiBtnPanel they are placed and
//   tab-ordered by the panel: Help and Advanced at the left (with Close and
//   Cancel in a wizard), the confirming group right-aligned, the default
//   button rightmost; hidden ones are parked left of the panel.
// - TUiBitBtn (windowed) and TUiSpeedButton (drawn) paint through UiDrawBtn:
//   caption, glyph or image-list image, drop-down menu, toggle (AutoCheck)
//   and radio groups (GroupIndex, through CM_BUTTONPRESSED to the parent's
//   controls). A speed button clicks on release only while the pointer is
//   still over it.
#pragma once

#include "LclActnLinks.h"
#include "LclButtons.h"
#include "UiControls.h"
#include "UiNativeDraw.h"
#include "UiPanels.h"

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

class TBitmap;
class TCanvas;
class TChangeLink;
class TCustomImageList;
class TPopupMenu;
class QPainter;

enum TUiAutoSize : std::uint8_t { asNone, asLeft, asRight };

// ---------------------------------------------------------------------------
// Push button

class TUiButton : public TButton {
public:
  explicit TUiButton(TComponent* AOwner);

  bool AllowDrag() const { return FAllowDrag; }
  void SetAllowDrag(bool Value) { FAllowDrag = Value; }
  TUiAutoSize AutoSize() const { return FAutoSize; }
  void SetAutoSize2(TUiAutoSize Value);
  // In pixels at 96 pixels per inch (scaled with ScaleValue).
  int AutoSizeMinWidth() const { return FAutoSizeMinWidth; }
  void SetAutoSizeMinWidth(int Value);
  bool IsWidthStored() const { return FAutoSize != asLeft; }
  // A press of the left button became a drag.
  bool DragStarted() const { return FDragging; }

  // Width max(GetIdealWidth, the scaled minimum), keeping the edge AutoSize
  // names, through the margins.
  virtual void AdjustBounds();
  // The caption's width without marks plus 16 scaled pixels.
  virtual int GetIdealWidth();

  void Click() override;
  bool DialogChar(TLMKey& Message) override;
  void ActiveDefaultControlChanged(TControl* NewControl) override;
  void Loaded() override;
  void ChangeScale(int M, int D) override;
  void DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion) override;
  void CMFontChanged(TLMessage& Message) override;
  void CMTextChanged(TLMessage& Message) override;
  void CMCancelMode(TCMCancelMode& Message) override;
  void WMCancelMode(TLMessage& Message) override;
  void SetParent(TWinControl* NewParent) override;
  void CreateWnd() override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;

protected:
  // Tracking and dragging off.
  void CancelMode();

private:
  bool FAllowDrag = false;
  TUiAutoSize FAutoSize = asNone;
  int FAutoSizeMinWidth = 73;
  int FDownX = 0;
  int FDownY = 0;
  bool FTracking = false;
  bool FDragging = false;
};

// ---------------------------------------------------------------------------
// Check box

class TUiCheckBox : public TCheckBox {
public:
  explicit TUiCheckBox(TComponent* AOwner);

  TUiAutoSize AutoSize() const { return FAutoSize; }
  void SetAutoSize2(TUiAutoSize Value);
  // The caption as set, unbroken (the control text may hold a line break);
  // a text set through the base class's SetCaption becomes it too.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  bool IsWidthStored() const { return FAutoSize != asLeft; }

  // Without OnClick.
  void SetChecked2(bool Value);
  // SetChecked2, then the click handler once.
  void ClickChecked(bool Value);

  // Not asNone: the caption's width plus the check and 7 scaled pixels,
  // keeping the edge AutoSize names. asNone with WordWrap: the caption broken
  // once, at the last space that lets its first line fit beside the check
  // mark (the client width less the check and 7 scaled pixels); a first word
  // too wide alone still ends the first line.
  virtual void AdjustBounds();

  void Loaded() override;
  void ChangeScale(int M, int D) override;
  void DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion) override;
  void CMFontChanged(TLMessage& Message) override;
  void CMTextChanged(TLMessage& Message) override;
  void ShouldAutoAdjust(bool& AWidth, bool& AHeight) override;
  void SetParent(TWinControl* NewParent) override;

private:
  TUiAutoSize FAutoSize = asLeft;
  std::string FCaption;
  bool FWordWrap = false;
  bool FSettingText = false;  // the broken caption goes to the control text
};

// ---------------------------------------------------------------------------
// Radio button

class TUiRadioButton : public TRadioButton {
public:
  explicit TUiRadioButton(TComponent* AOwner);

  bool AutoSize() const { return FAutoSize; }
  void SetAutoSize2(bool Value);
  bool IsWidthStored() const { return !FAutoSize; }

  void SetChecked2(bool Value);
  void ClickChecked(bool Value);

  // With AutoSize: the caption's width plus the radio and 7 pixels.
  virtual void AdjustBounds();

  void Loaded() override;
  void ChangeScale(int M, int D) override;
  void CMFontChanged(TLMessage& Message) override;
  void CMTextChanged(TLMessage& Message) override;
  void SetParent(TWinControl* NewParent) override;

private:
  bool FAutoSize = true;
};

// ---------------------------------------------------------------------------
// Radio group

class TUiRadioGroup : public TRadioGroup {
public:
  explicit TUiRadioGroup(TComponent* AOwner);

  // Without OnClick.
  void SetItemIndex(int Value) override;
  // SetItemIndex, then Click.
  void ClickItemIndex(int Value);
};

// ---------------------------------------------------------------------------
// Dialog buttons

class TUiSpecialBtn : public TUiButton {
public:
  explicit TUiSpecialBtn(TComponent* AOwner);

  // The caption the class shows; empty in the base.
  virtual std::string GetCaptionDefault() const { return {}; }
  bool IsCaptionStored() const { return Caption() != GetCaptionDefault(); }
  // Inside a TUiBtnPanel the position and tab order are computed.
  bool IsPositionStored() const;

  // The old and the new panel lay their buttons out again.
  void SetParent(TWinControl* NewParent) override;
  void CMTextChanged(TLMessage& Message) override;
  void CMVisibleChanged(TLMessage& Message) override;

protected:
  // Caption, ModalResult, Default and Cancel of the class.
  void InitButton(const std::string& ACaption, TModalResult AResult, bool ADefault, bool ACancel);
};

#define DV_UI_SPECIAL_BTN(Name)                                                   \
  class Name : public TUiSpecialBtn {                                             \
  public:                                                                         \
    explicit Name(TComponent* AOwner);                                            \
    std::string GetCaptionDefault() const override;                               \
  };
DV_UI_SPECIAL_BTN(TUiOkBtn)
DV_UI_SPECIAL_BTN(TUiCancelBtn)
DV_UI_SPECIAL_BTN(TUiYesBtn)
DV_UI_SPECIAL_BTN(TUiNoBtn)
DV_UI_SPECIAL_BTN(TUiAllBtn)
DV_UI_SPECIAL_BTN(TUiNoToAllBtn)
DV_UI_SPECIAL_BTN(TUiYesToAllBtn)
DV_UI_SPECIAL_BTN(TUiNextBtn)
DV_UI_SPECIAL_BTN(TUiBackBtn)
DV_UI_SPECIAL_BTN(TUiAdvancedBtn)
#undef DV_UI_SPECIAL_BTN

// A click applies the modal result, then (without OnClick or an action)
// closes its top-level form, so it also closes a window not shown modally.
class TUiCloseBtn : public TUiSpecialBtn {
public:
  explicit TUiCloseBtn(TComponent* AOwner);
  std::string GetCaptionDefault() const override;
  void Click() override;
};

// The round help button, 24 x 24 pixels (not scaled), an icon and no text; a
// click (without OnClick or an action) opens its TUiForm's help.
class TUiHelpBtn : public TUiSpecialBtn {
public:
  explicit TUiHelpBtn(TComponent* AOwner);
  std::string GetCaptionDefault() const override;
  void Click() override;
  void AdjustBounds() override;
  void WSRegisterClass() override;
};

// The row at the bottom of a dialog that places the dialog buttons.
class TUiBtnPanel : public TUiPanel {
public:
  explicit TUiBtnPanel(TComponent* AOwner);

  // The TUiSpecialBtn children, in child order (nullptr out of range).
  int Count() const;
  TUiSpecialBtn* Items(int Index) const;
  // True: the buttons come first in the tab order, else after the others.
  bool ItemTabOrder0() const { return FItemTabOrder0; }
  void SetItemTabOrder0(bool Value);
  // The buttons' top, in pixels at the current scale.
  int ItemTop() const { return FItemTop; }
  void SetItemTop(int Value);

  // The first visible special button of exactly class AClass (not a
  // subclass), or nullptr.
  TUiSpecialBtn* BtnOf(const std::type_info& AClass) const;
  // BtnOf of each class in order, those found.
  std::vector<TControl*> CtrlsOf(std::initializer_list<const std::type_info*> AClasses) const;
  // Lays the buttons out (and, once, adds the help button a form with the
  // help border icon asks for).
  void RepositionControls();

  void DoChangeScale(int M, int D, bool AAutoAdjust) override;
  void DoResize() override;
  void CMFontChanged(TLMessage& Message) override;

private:
  bool FHelpChecked = false;
  bool FItemTabOrder0 = true;
  int FItemTop = 8;
};

// ---------------------------------------------------------------------------
// Bitmap and speed buttons

// What the drawn push button (TUiBitBtn, on the windowed TUiButton) and the
// speed button (TUiSpeedButton, on TUiCustomSpeedButton) share: the glyph or
// the image of an image list, the drop-down menu (no context menu while it
// drops down), the radio group and the check on click. Every change repaints;
// a new or freed image list also refits the button (ImagesFit). The members
// are instantiated in UiButtons.cpp for those two bases.
template <class TBase>
class TUiImageButton : public TBase {
public:
  TUiImageButton(TComponent* AOwner, bool AFlat);
  ~TUiImageButton() override;

  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool Value) { FAutoCheck = Value; }
  bool DropDown() const { return FDropDown; }
  void SetDropDown(bool Value);
  bool DropDownOnClick() const { return FDropDownOnClick; }
  void SetDropDownOnClick(bool Value) { FDropDownOnClick = Value; }
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  // Copied into the owned glyph.
  TBitmap& Glyph() const { return *FGlyph; }
  void SetGlyph(const TBitmap* Value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value);
  int ImageIndex() const { return FImageIndex; }
  void SetImageIndex(int Value);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TUiBtnLayout Layout() const { return FLayout; }
  // Hint := the hint with the shortcut's text appended.
  void HintShortcut(std::uint16_t Key, TShiftState Shift);

  TPopupMenu* GetPopupMenu() override;
  void WMContextMenu(TLMMouse& Message) override;
  void Notification(TComponent* AComponent, TComponent::TOperation Operation) override;

protected:
  // The other buttons of the group follow this one's check.
  virtual void UpdateGroup() = 0;
  // The size follows a new or freed image list.
  virtual void ImagesFit() = 0;

  bool FAutoCheck = false;
  bool FDropDown = false;
  bool FDropDownOnClick = false;
  bool FFlat;
  std::unique_ptr<TBitmap> FGlyph;
  int FGroupIndex = 0;
  int FImageIndex = -1;
  TCustomImageList* FImages = nullptr;
  TUiBtnLayout FLayout = blImageLeft;

private:
  void GlyphChange(void* Sender);
  void ImageListChange(void* Sender);

  std::unique_ptr<TChangeLink> FImageChangeLink;
  bool FInContextMenu = false;
};
extern template class TUiImageButton<TUiButton>;

// A push button the program draws: caption, glyph or image, drop-down menu,
// toggle and radio groups.
class TUiBitBtn : public TUiImageButton<TUiButton> {
public:
  explicit TUiBitBtn(TComponent* AOwner);
  ~TUiBitBtn() override;

  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  void SetLayout(TUiBtnLayout Value);
  TUiBtnStyle Style() const { return FStyle; }
  void SetStyle(TUiBtnStyle Value);
  bool Hot() const { return FHot; }

  // Draws the button on Canvas (the widget's paint).
  virtual void DrawItem(TCanvas& ACanvas, bool AFocused, bool ASelected);
  // The widget's paint: the owned canvas on Painter for DrawItem.
  void PaintOn(QPainter& APainter, bool AFocused, bool ASelected);

  void Click() override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  TControlActionLinkClass GetActionLinkClass() override;
  void ActionChange(void* Sender, bool CheckDefaults) override;
  int GetIdealWidth() override;
  void CMMouseEnter(TLMessage& Message) override;
  void CMMouseLeave(TLMessage& Message) override;
  void CMEnabledChanged(TLMessage& Message) override;
  void CMFontChanged(TLMessage& Message) override;
  void CMButtonPressed(TLMessage& Message) override;
  void WSRegisterClass() override;

private:
  void UpdateGroup() override;
  void ImagesFit() override { AdjustBounds(); }
  std::unique_ptr<TCanvas> FCanvas;

  bool FChecked = false;
  TUiBtnStyle FStyle = btSquare;
  bool FHot = false;
};

// A light, drawn button with hover and press tracking: the press repaints,
// the release clicks only while the pointer is still over it.
class TUiCustomSpeedButton : public TUiGraphicControl {
public:
  explicit TUiCustomSpeedButton(TComponent* AOwner);

  bool Checked() const { return FChecked; }
  virtual void SetChecked(bool Value);
  bool Hot() const { return FHot; }
  bool Pressed() const { return FPressed; }

  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void CMMouseEnter(TLMessage& Message) override;
  void CMMouseLeave(TLMessage& Message) override;
  void CMEnabledChanged(TLMessage& Message) override;

protected:
  // The base paint step: a default font colour becomes clBtnText.
  void PaintBase();

  bool FChecked = false;
  bool FHot = false;
  bool FPressed = false;
};

extern template class TUiImageButton<TUiCustomSpeedButton>;

class TUiSpeedButton : public TUiImageButton<TUiCustomSpeedButton> {
public:
  explicit TUiSpeedButton(TComponent* AOwner);
  ~TUiSpeedButton() override;

  TUiAutoSize AutoSize() const { return FAutoSize; }
  void SetAutoSize2(TUiAutoSize Value);
  // The caption drawn; the control text follows it, and a control text set
  // through the base class (a design) becomes it.
  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  bool ForceDark() const { return FForceDark; }
  void SetForceDark(bool Value);
  void SetLayout(TUiBtnLayout Value);
  bool ShowCaption() const { return FShowCaption; }
  void SetShowCaption(bool Value);
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  bool IsWidthStored() const { return FAutoSize != asLeft; }

  // With AutoSize not asNone, a parent and not loading: the width of the
  // caption (without marks) plus 16 scaled pixels and the image beside it;
  // asRight keeps the right edge.
  virtual void AdjustBounds();

  void SetChecked(bool Value) override;
  void Click() override;
  void DblClick() override;
  bool DialogChar(TLMKey& Message) override;
  TControlActionLinkClass GetActionLinkClass() override;
  void ActionChange(void* Sender, bool CheckDefaults) override;
  void Loaded() override;
  void DoChangeScale(int M, int D, bool ADpiChange) override;
  void DoPaint() override;
  void CMFontChanged(TLMessage& Message) override;
  void CMTextChanged(TLMessage& Message) override;
  void CMButtonPressed(TLMessage& Message) override;
  void SetParent(TWinControl* NewParent) override;

private:
  void UpdateGroup() override;
  void ImagesFit() override { AdjustBounds(); }

  TUiAutoSize FAutoSize = asNone;
  std::string FCaption;
  bool FForceDark = false;
  bool FShowCaption = true;
  bool FTransparent = true;
};

// The disclosure button that expands a dialog: a click toggles Checked; the
// hint is "Show Less" while checked, else "Show More".
class TUiShowMoreButton : public TUiCustomSpeedButton {
public:
  explicit TUiShowMoreButton(TComponent* AOwner);
  void Click() override;
  void DoPaint() override;
  void CMHintShow(TCMHintShow& Message) override;
};

// The action links of the two image buttons: AutoCheck, Checked (speed
// button), GroupIndex and ImageIndex pass to the button while linked.
class TUiBitBtnActionLink : public TButtonActionLink {
public:
  explicit TUiBitBtnActionLink(TComponent* AClient) : TButtonActionLink(AClient) {}
  bool IsAutoCheckLinked() const override;
  bool IsGroupIndexLinked() const override;
  bool IsImageIndexLinked() const override;
  void SetAutoCheck(bool Value) override;
  void SetGroupIndex(int Value) override;
  void SetImageIndex(TImageIndex Value) override;
};

class TUiSpeedButtonActionLink : public TControlActionLink {
public:
  explicit TUiSpeedButtonActionLink(TComponent* AClient) : TControlActionLink(AClient) {}
  bool IsAutoCheckLinked() const override;
  bool IsCheckedLinked() const override;
  bool IsGroupIndexLinked() const override;
  bool IsImageIndexLinked() const override;
  void SetAutoCheck(bool Value) override;
  void SetChecked(bool Value) override;
  void SetGroupIndex(int Value) override;
  void SetImageIndex(TImageIndex Value) override;
};

// Once per process, before any design is read (called by UiInitialize): the
// stored properties of these classes (AutoSize as asNone/asLeft/asRight or,
// for radio buttons, a Boolean; AllowDrag, AutoSizeMinWidth, WordWrap;
// Checked and ItemIndex through the silent setters; a button's ModalResult as
// its identifier) and their class names. Calling it again does nothing.
void UiButtonsInitialize();
