// Buttons and boxes that wrap Qt's own widgets: a push button (QPushButton),
// a check box (QCheckBox), a radio button (QRadioButton), a radio group
// (QGroupBox holding radio buttons) and a group box (QGroupBox).
//
// Each control keeps its state (caption, checked state, item index) and
// pushes it to its widget once that exists. Events are raised only through
// the control's handler members (Click, DoClickOnChange), from Qt's signals
// for user input and from the setters for values set by code:
// - a push button's click (mouse or key) runs Click once;
// - a check box whose State changes, by a click or by code, runs
//   DoClickOnChange: OnChange, then Click (OnClick), once each;
// - a radio button that becomes checked unchecks the radio buttons beside it
//   (same parent); each one whose state changed runs OnChange, the one that
//   became checked also OnClick;
// - a radio group's ItemIndex changed by a click or by code runs Click.
// Captions are shown without accelerator marks ("&&" shows one "&"); Qt never
// registers a mnemonic shortcut for them.
#pragma once

#include "LclClasses.h"
#include "LclControls.h"

#include <QPointer>
#include <QRect>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QAbstractButton;
class TStringList;

// A caption as Qt button text: accelerator marks removed, literal "&"s doubled.
QString LclButtonText(const std::string& Caption);

// ---------------------------------------------------------------------------
// Push button

class TCustomButton : public TWinControl {
public:
  explicit TCustomButton(TComponent* AOwner);

  // The button a form's Enter presses, and the one its Escape presses: the
  // form's DefaultControl and CancelControl (also once it is placed on one).
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  bool Cancel() const { return FCancel; }
  void SetCancel(bool Value);
  // What a click makes of the form's modal result (mrNone: nothing), before
  // OnClick.
  TModalResult ModalResult() const { return FModalResult; }
  void SetModalResult(TModalResult Value) { FModalResult = Value; }
  // The form's default control changed to NewControl: a default button
  // shows itself as the default while no other button has the focus.
  virtual void ActiveDefaultControlChanged(TControl* NewControl);
  bool Active() const { return FActive; }

  void Click() override;
  // The caption's accelerator clicks the button (when it can take the focus).
  bool DialogChar(TLMKey& Message) override;
  void SetParent(TWinControl* NewParent) override;
  TControlActionLinkClass GetActionLinkClass() override;
  void WSRegisterClass() override;

protected:
  void TextChanged() override;
  void PushStateToWidget() override;

private:
  // Makes the form's default and cancel controls follow Default and Cancel.
  void UpdateFormButtons(bool Leaving);

  bool FDefault = false;
  bool FCancel = false;
  bool FActive = false;  // shown as the default
  TModalResult FModalResult = mrNone;
};

class TButton : public TCustomButton {
public:
  using TCustomButton::TCustomButton;
};

// ---------------------------------------------------------------------------
// Check box and radio button

class TCustomCheckBox : public TWinControl {
public:
  explicit TCustomCheckBox(TComponent* AOwner);

  // cbGrayed only with AllowGrayed (else it is taken as cbUnchecked).
  TCheckBoxState State() const { return FState; }
  virtual void SetState(TCheckBoxState Value);
  bool Checked() const { return FState == cbChecked; }
  virtual void SetChecked(bool Value) { SetState(Value ? cbChecked : cbUnchecked); }
  // A click cycles through cbGrayed too.
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value);
  // While set, a state change runs OnChange but no Click (the action link
  // sets it while it pushes the action's Checked, which must not execute the
  // action again).
  bool ClicksDisabled() const { return FClicksDisabled; }
  void SetClicksDisabled(bool Value) { FClicksDisabled = Value; }
  void CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool WithThemeSpace) override;

  TNotifyEvent OnChange;

  TControlActionLinkClass GetActionLinkClass() override;
  void ActionChange(void* Sender, bool CheckDefaults) override;
  void WSRegisterClass() override;

protected:
  friend struct TLclButtonSignals;
  // The state changed: OnChange, then Click.
  virtual void DoClickOnChange();
  // The widget's check state was toggled by the user.
  virtual void UserToggled(bool Checked);
  void TextChanged() override;
  void PushStateToWidget() override;

  TCheckBoxState FState = cbUnchecked;
  bool FAllowGrayed = false;
  bool FClicksDisabled = false;
};

class TCheckBox : public TCustomCheckBox {
public:
  using TCustomCheckBox::TCustomCheckBox;
};

class TRadioButton : public TCustomCheckBox {
public:
  explicit TRadioButton(TComponent* AOwner);
  void SetState(TCheckBoxState Value) override;
  void WSRegisterClass() override;

protected:
  // Checked: OnChange and OnClick; unchecked: OnChange only.
  void DoClickOnChange() override;
  // A click on a checked radio button leaves it checked.
  void UserToggled(bool Checked) override;
};

// ---------------------------------------------------------------------------
// Group boxes

class TCustomGroupBox : public TWinControl {
public:
  explicit TCustomGroupBox(TComponent* AOwner);
  void WSRegisterClass() override;
  // The size of the area inside the title and frame.
  TRect GetClientRect() const override;
  // Aligned children go inside the title and frame (the widget's contents
  // rectangle); children placed by code keep their widget coordinates.
  void AdjustClientRect(TRect& ARect) override;

protected:
  void TextChanged() override;
  void PushStateToWidget() override;

private:
  QRect ContentsRect() const;
};

class TGroupBox : public TCustomGroupBox {
public:
  using TCustomGroupBox::TCustomGroupBox;
};

// One radio button per item, in Columns columns filled top to bottom.
class TCustomRadioGroup : public TCustomGroupBox {
public:
  explicit TCustomRadioGroup(TComponent* AOwner);
  ~TCustomRadioGroup() override;

  // Changing the items rebuilds the buttons; an ItemIndex past the end
  // becomes -1.
  TStrings& Items() const;
  void SetItems(TStrings* Value);
  // -1: none checked. Raises EListError outside -1 .. Count-1.
  int ItemIndex() const { return FItemIndex; }
  virtual void SetItemIndex(int Value);
  int Columns() const { return FColumns; }
  void SetColumns(int Value);
  // The item's radio button (nullptr before the widget exists).
  QAbstractButton* ItemButton(int Index) const;

  void WSRegisterClass() override;

protected:
  friend struct TLclButtonSignals;
  void PushStateToWidget() override;
  void ItemsChanged(void* Sender);
  void ButtonClicked(int Index);

private:
  void RebuildButtons();

  std::unique_ptr<TStringList> FItems;
  std::vector<QPointer<QAbstractButton>> FButtons;
  int FItemIndex = -1;
  int FColumns = 1;
};

class TRadioGroup : public TCustomRadioGroup {
public:
  using TCustomRadioGroup::TCustomRadioGroup;
};
