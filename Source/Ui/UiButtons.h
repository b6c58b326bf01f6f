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
#pragma once

#include "LclButtons.h"

#include <cstdint>
#include <string>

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

// Once per process, before any design is read (called by UiInitialize): the
// stored properties of these classes (AutoSize as asNone/asLeft/asRight or,
// for radio buttons, a Boolean; AllowDrag, AutoSizeMinWidth, WordWrap;
// Checked and ItemIndex through the silent setters; a button's ModalResult as
// its identifier) and their class names. Calling it again does nothing.
void UiButtonsInitialize();
