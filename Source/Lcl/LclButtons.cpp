/*
 * Connects button-like controls to Qt widgets in both directions. Setters store the new value
 * first, then update the widget if there is one; PushStateToWidget replays the stored values onto
 * a widget. User input returns through Qt's clicked signal, which setChecked and setCheckState do
 * not emit, so a pushed value does not come back as a user click. Widget factories are registered
 * per control type. Radio exclusivity is kept by the controls, with Qt's own switched off, so the
 * stored state and the widgets change together.
 */
#include "LclButtons.h"

#include "LclActnLinks.h"
#include "LclControlsFont.h"
#include "LclForms.h"
#include "LclWidgets.h"

#include "VtException.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOptionGroupBox>

#include <algorithm>
#include <utility>

QString LclButtonText(const std::string& Caption)
{
  // Stripping comes first, so the doubling meets only literal marks: "&Save && Exit" becomes "Save
  // & Exit", then "Save && Exit", which Qt paints as "Save & Exit" with no mnemonic.
  return QString::fromStdString(VtAllowAmpersand(VtStripAmpersand(Caption)));
}

// The factories and the signal slots (each one dispatches, so no exception
// leaves a slot).
struct TLclButtonSignals {
  static QWidget* Button(TWinControl& Control, const TCreateParams& Params)
  {
    auto* w = LclMakeWidget<QPushButton>(Control, Params);
    // In a dialog Qt would otherwise make a focused button the default by itself; here FActive
    // decides that look.
    w->setAutoDefault(false);
    // The lambda holds a reference to the control, with the widget as context: the connection ends
    // with the widget, which must not deliver clicks after the control is gone.
    QObject::connect(w, &QPushButton::clicked, w, [&Control] { LclDispatch(&Control, [&] { Control.Click(); }); });
    return w;
  }

  template <typename TWidget>
  static QWidget* Box(TWinControl& Control, const TCreateParams& Params)
  {
    auto* w = LclMakeWidget<TWidget>(Control, Params);
    auto& box = static_cast<TCustomCheckBox&>(Control);
    // Uses clicked, not toggled: toggled would also fire when SetState pushes a value into the
    // widget and would bring that value back as user input.
    QObject::connect(w, &QAbstractButton::clicked, w,
                     [&box](bool Checked) { LclDispatch(&box, [&] { box.UserToggled(Checked); }); });
    return w;
  }

  static QWidget* GroupBox(TWinControl& Control, const TCreateParams& Params)
  {
    return LclMakeWidget<QGroupBox>(Control, Params);
  }

  static void RadioClicked(TCustomRadioGroup& Group, int Index)
  {
    LclDispatch(&Group, [&] { Group.ButtonClicked(Index); });
  }
};

// ---------------------------------------------------------------------------
// TCustomButton

TCustomButton::TCustomButton(TComponent* AOwner) : TWinControl(AOwner)
{
  // The widget's clicked signal makes the click (mouse and keys).
  FControlStyle.Exclude(csClickEvents);
  SetTabStop(true);
  SetBounds(0, 0, 75, 25);
}

void TCustomButton::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  // Registration is per type, so this check lets the first instance register the factory and later
  // ones skip it.
  if (!LclWidgetFactoryRegistered(typeid(TCustomButton)))
    LclRegisterWidgetFactory<TCustomButton>(&TLclButtonSignals::Button);
}

TControl::TControlActionLinkClass TCustomButton::GetActionLinkClass() { return &LclNewButtonActionLink; }

void TCustomButton::SetDefault(bool Value)
{
  if (FDefault == Value) return;
  FDefault = Value;
  FActive = Value;
  if (auto* w = qobject_cast<QPushButton*>(Widget())) w->setDefault(FActive);
  UpdateFormButtons(false);
}

void TCustomButton::SetCancel(bool Value)
{
  if (FCancel == Value) return;
  FCancel = Value;
  UpdateFormButtons(false);
}

// Leaving treats both flags as off. A form entry is cleared only while it points to this button,
// so switching Default off here leaves another button's role on the same form alone.
void TCustomButton::UpdateFormButtons(bool Leaving)
{
  TCustomForm* form = GetParentForm(this, false);
  if (!form) return;
  if (FDefault && !Leaving)
    form->SetDefaultControl(this);
  else if (form->DefaultControl() == this)
    form->SetDefaultControl(nullptr);
  if (FCancel && !Leaving)
    form->SetCancelControl(this);
  else if (form->CancelControl() == this)
    form->SetCancelControl(nullptr);
}

void TCustomButton::SetParent(TWinControl* NewParent)
{
  if (NewParent == Parent()) return;
  // Must run before the parent changes, while GetParentForm still finds the old form; otherwise
  // that form would keep pointing to this button. The second call announces the button to the new
  // form.
  UpdateFormButtons(true);
  TWinControl::SetParent(NewParent);
  UpdateFormButtons(false);
}

bool TCustomButton::DialogChar(TLMKey& Message)
{
  if (IsAccel(Message.CharCode, Caption()) && CanFocus()) {
    Click();
    return true;
  }
  return TWinControl::DialogChar(Message);
}

void TCustomButton::Click()
{
  // The result is set before the inherited Click, so a click handler finds it in place and can
  // still replace it. Without a form the click goes on as usual.
  if (FModalResult != mrNone)
    if (TCustomForm* form = GetParentForm(this, false)) form->SetModalResult(FModalResult);
  TWinControl::Click();
}

void TCustomButton::ActiveDefaultControlChanged(TControl* NewControl)
{
  // With a default button A and a plain button B: NewControl B makes B active and A inactive; an
  // edit field or nullptr fails the cast, so A is active again and B is not.
  const bool active = NewControl == this || (FDefault && !dynamic_cast<TCustomButton*>(NewControl));
  if (active == FActive) return;
  FActive = active;
  if (auto* w = qobject_cast<QPushButton*>(Widget())) w->setDefault(FActive);
}

void TCustomButton::TextChanged()
{
  if (auto* w = qobject_cast<QPushButton*>(Widget())) w->setText(LclButtonText(Caption()));
}

// Values set before the widget existed were only stored, since the casts in the setters gave
// nullptr; this brings the new widget up to date.
void TCustomButton::PushStateToWidget()
{
  TWinControl::PushStateToWidget();
  if (auto* w = qobject_cast<QPushButton*>(Widget())) {
    w->setText(LclButtonText(Caption()));
    w->setDefault(FActive);
  }
}

// ---------------------------------------------------------------------------
// TCustomCheckBox

namespace {
Qt::CheckState QtState(TCheckBoxState State)
{
  return State == cbChecked ? Qt::Checked : State == cbGrayed ? Qt::PartiallyChecked : Qt::Unchecked;
}
}  // namespace

TCustomCheckBox::TCustomCheckBox(TComponent* AOwner) : TWinControl(AOwner)
{
  // Click follows from a state change in DoClickOnChange, so the control must not make a second
  // one from the mouse.
  FControlStyle.Exclude(csClickEvents);
  SetTabStop(true);
  SetBounds(0, 0, 90, 19);
}

void TCustomCheckBox::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  if (!LclWidgetFactoryRegistered(typeid(TCustomCheckBox)))
    LclRegisterWidgetFactory<TCustomCheckBox>(&TLclButtonSignals::Box<QCheckBox>);
}

TControl::TControlActionLinkClass TCustomCheckBox::GetActionLinkClass() { return &LclNewButtonActionLink; }

void TCustomCheckBox::ActionChange(void* Sender, bool CheckDefaults)
{
  TWinControl::ActionChange(Sender, CheckDefaults);
  // Sender must have been passed as a TBasicAction pointer, because the cast from void* cannot
  // adjust it. Other kinds of action fail the dynamic_cast and leave the state alone. With
  // CheckDefaults set, a box that is already checked keeps its state.
  if (auto* action = dynamic_cast<TCustomAction*>(static_cast<TBasicAction*>(Sender)))
    if (!CheckDefaults || !Checked()) {
      // Saves the earlier value instead of assuming false, so a caller that had already disabled
      // clicks still has them disabled afterwards, also when a handler throws.
      const bool disabled = std::exchange(FClicksDisabled, true);
      const auto restore = VtOnScopeExit([&] { FClicksDisabled = disabled; });
      SetChecked(action->Checked());
    }
}

void TCustomCheckBox::SetState(TCheckBoxState Value)
{
  // Replaced before the comparison: cbGrayed on an unchecked box without AllowGrayed counts as no
  // change and raises no event.
  if (Value == cbGrayed && !FAllowGrayed) Value = cbUnchecked;
  if (Value == FState) return;
  FState = Value;
  if (auto* w = qobject_cast<QCheckBox*>(Widget())) w->setCheckState(QtState(FState));
  DoClickOnChange();
}

void TCustomCheckBox::SetAllowGrayed(bool Value)
{
  FAllowGrayed = Value;
  if (auto* w = qobject_cast<QCheckBox*>(Widget())) w->setTristate(Value);
  // Goes through SetState, so losing the grayed state raises OnChange and Click like any other
  // change.
  if (!Value && FState == cbGrayed) SetState(cbUnchecked);
}

void TCustomCheckBox::DoClickOnChange()
{
  if (OnChange) OnChange(this);
  if (!FClicksDisabled) Click();
}

// The flag is ignored because Qt passes true for both checked and partially checked; the widget's
// check state tells them apart. SetState then finds the widget already in place and just stores
// the value and raises the events.
void TCustomCheckBox::UserToggled(bool /*Checked*/)
{
  // The widget has already moved on; its state is the new one.
  TCheckBoxState next = cbUnchecked;
  if (auto* w = qobject_cast<QCheckBox*>(Widget()))
    next = w->checkState() == Qt::Checked ? cbChecked : w->checkState() == Qt::PartiallyChecked ? cbGrayed : cbUnchecked;
  if (auto* w = qobject_cast<QAbstractButton*>(Widget()); w && !qobject_cast<QCheckBox*>(w))
    next = w->isChecked() ? cbChecked : cbUnchecked;
  SetState(next);
}

void TCustomCheckBox::CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool /*WithThemeSpace*/)
{
  // Measures a temporary check box with this caption and font, so a size is available before the
  // control has a widget.
  QCheckBox probe(LclButtonText(Caption()));
  probe.setFont(LclQFont(Font()));
  const QSize hint = probe.sizeHint();
  PreferredWidth = hint.width();
  PreferredHeight = hint.height();
}

void TCustomCheckBox::TextChanged()
{
  if (auto* w = qobject_cast<QAbstractButton*>(Widget())) w->setText(LclButtonText(Caption()));
  AdjustSize();
}

void TCustomCheckBox::PushStateToWidget()
{
  TWinControl::PushStateToWidget();
  if (auto* w = qobject_cast<QAbstractButton*>(Widget())) {
    w->setText(LclButtonText(Caption()));
    if (auto* box = qobject_cast<QCheckBox*>(w)) {
      box->setTristate(FAllowGrayed);
      box->setCheckState(QtState(FState));
    } else {
      // Reached by widgets that are not a QCheckBox, such as the radio button's, which have no
      // grayed state.
      w->setChecked(FState == cbChecked);
    }
  }
}

// ---------------------------------------------------------------------------
// TRadioButton

TRadioButton::TRadioButton(TComponent* AOwner) : TCustomCheckBox(AOwner) {}

void TRadioButton::WSRegisterClass()
{
  TCustomCheckBox::WSRegisterClass();
  // Registered under its own type, so a radio button gets a QRadioButton and not the check box
  // widget of its base class.
  if (!LclWidgetFactoryRegistered(typeid(TRadioButton)))
    LclRegisterWidgetFactory<TRadioButton>([](TWinControl& Control, const TCreateParams& Params) -> QWidget* {
      QWidget* w = TLclButtonSignals::Box<QRadioButton>(Control, Params);
      // Qt's exclusivity would uncheck neighbours without a clicked signal, leaving their FState
      // at cbChecked, and would refuse to uncheck the checked button from code.
      static_cast<QRadioButton*>(w)->setAutoExclusive(false);  // the control keeps the group
      return w;
    });
}

// The new state is stored before the neighbours are unchecked, so their handlers already see this
// button as checked. With A checked, checking B gives A's OnChange, then B's OnChange and Click.
// The recursion ends there, because a button being unchecked skips the loop.
void TRadioButton::SetState(TCheckBoxState Value)
{
  if (Value == cbGrayed) Value = cbUnchecked;
  if (Value == FState) return;
  FState = Value;
  if (auto* w = qobject_cast<QAbstractButton*>(Widget())) w->setChecked(FState == cbChecked);
  if (FState == cbChecked && Parent()) {
    for (int i = 0; i < Parent()->ControlCount(); ++i)
      if (auto* other = dynamic_cast<TRadioButton*>(Parent()->Controls(i)); other && other != this)
        other->SetChecked(false);
  }
  DoClickOnChange();
}

void TRadioButton::DoClickOnChange()
{
  if (OnChange) OnChange(this);
  if (Checked() && !FClicksDisabled) Click();
}

void TRadioButton::UserToggled(bool Checked)
{
  if (!Checked) {
    // Qt unchecked a checked radio button; it stays checked.
    if (auto* w = qobject_cast<QAbstractButton*>(Widget())) w->setChecked(true);
    return;
  }
  SetChecked(true);
}

// ---------------------------------------------------------------------------
// Group boxes

TCustomGroupBox::TCustomGroupBox(TComponent* AOwner) : TWinControl(AOwner)
{
  FControlStyle.Include(csAcceptsControls);
  SetBounds(0, 0, 185, 105);
}

void TCustomGroupBox::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  if (!LclWidgetFactoryRegistered(typeid(TCustomGroupBox)))
    LclRegisterWidgetFactory<TCustomGroupBox>(&TLclButtonSignals::GroupBox);
}

// Asks the style rather than the widget, so children can be aligned before the widget exists.
// GetClientRect uses the size and AdjustClientRect the position: contents of 177 x 81 at (4, 20)
// give a client rectangle (0, 0, 177, 81), later shifted by 4 and 20.
QRect TCustomGroupBox::ContentsRect() const
{
  // The style's contents rectangle of a group box of this size and title.
  QStyleOptionGroupBox option;
  option.rect = QRect(0, 0, Width(), Height());
  option.text = LclButtonText(Caption());
  option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  option.fontMetrics = QFontMetrics(LclQFont(Font()));
  return QApplication::style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxContents);
}

TRect TCustomGroupBox::GetClientRect() const
{
  const QRect r = ContentsRect();
  // A box smaller than its frame and title can yield negative sizes; they become 0.
  return Rect(0, 0, std::max(0, r.width()), std::max(0, r.height()));
}

void TCustomGroupBox::AdjustClientRect(TRect& ARect)
{
  const QRect r = ContentsRect();
  OffsetRect(ARect, r.x(), r.y());
  TWinControl::AdjustClientRect(ARect);
}

void TCustomGroupBox::TextChanged()
{
  if (auto* w = qobject_cast<QGroupBox*>(Widget())) w->setTitle(LclButtonText(Caption()));
  // The title is an input of ContentsRect, so a new caption can move the area the aligned children
  // fill.
  ReAlign();
}

void TCustomGroupBox::PushStateToWidget()
{
  TWinControl::PushStateToWidget();
  if (auto* w = qobject_cast<QGroupBox*>(Widget())) w->setTitle(LclButtonText(Caption()));
}

TCustomRadioGroup::TCustomRadioGroup(TComponent* AOwner)
    : TCustomGroupBox(AOwner), FItems(std::make_unique<TStringList>())
{
  // Undoes what the base constructor included: the group creates its own buttons and takes no
  // child controls.
  FControlStyle.Exclude(csAcceptsControls);
  FItems->OnChange = VtMethod<&TCustomRadioGroup::ItemsChanged>(this);
}

// FButtons is destroyed before FItems, so a notification from the dying list would reach
// RebuildButtons with its vector already gone.
TCustomRadioGroup::~TCustomRadioGroup() { FItems->OnChange = {}; }

TStrings& TCustomRadioGroup::Items() const { return *FItems; }

void TCustomRadioGroup::SetItems(TStrings* Value) { FItems->Assign(Value); }

void TCustomRadioGroup::WSRegisterClass()
{
  TCustomGroupBox::WSRegisterClass();
  if (!LclWidgetFactoryRegistered(typeid(TCustomRadioGroup)))
    LclRegisterWidgetFactory<TCustomRadioGroup>([](TWinControl& Control, const TCreateParams& Params) -> QWidget* {
      QWidget* w = TLclButtonSignals::GroupBox(Control, Params);
      // RebuildButtons casts the box's layout to QGridLayout and uses it without a null check, so
      // this factory must install exactly that type.
      new QGridLayout(w);
      return w;
    });
}

void TCustomRadioGroup::SetItemIndex(int Value)
{
  // With three items, -1 to 2 are accepted. An invalid value throws before anything changes.
  if (Value < -1 || Value >= FItems->Count())
    throw EListError("Radio group item index out of bounds (" + std::to_string(Value) + ")");
  if (Value == FItemIndex) return;
  FItemIndex = Value;
  for (int i = 0; i < static_cast<int>(FButtons.size()); ++i)
    if (FButtons[i]) FButtons[i]->setChecked(i == FItemIndex);
  Click();
}

void TCustomRadioGroup::SetColumns(int Value)
{
  // The minimum of 1 also keeps the division by FColumns in RebuildButtons valid.
  Value = std::max(1, Value);
  if (Value == FColumns) return;
  FColumns = Value;
  RebuildButtons();
}

QAbstractButton* TCustomRadioGroup::ItemButton(int Index) const
{
  return Index >= 0 && Index < static_cast<int>(FButtons.size()) ? FButtons[Index].data() : nullptr;
}

void TCustomRadioGroup::ItemsChanged(void* /*Sender*/)
{
  // Assigned directly, so dropping the selection raises no Click. With index 2 and three items,
  // deleting one leaves Count 2 and the index becomes -1.
  if (FItemIndex >= FItems->Count()) FItemIndex = -1;
  RebuildButtons();
}

void TCustomRadioGroup::ButtonClicked(int Index)
{
  // With exclusivity off, clicking the checked button unchecks it in Qt; this checks it again
  // without raising Click.
  if (Index == FItemIndex) {
    if (QAbstractButton* b = ItemButton(Index)) b->setChecked(true);
    return;
  }
  SetItemIndex(Index);
}

void TCustomRadioGroup::PushStateToWidget()
{
  TCustomGroupBox::PushStateToWidget();
  RebuildButtons();
}

void TCustomRadioGroup::RebuildButtons()
{
  // The old buttons go on a later loop pass: the items may change from a
  // handler of a button's own click.
  auto* box = qobject_cast<QGroupBox*>(Widget());
  auto* grid = box ? static_cast<QGridLayout*>(box->layout()) : nullptr;
  for (QPointer<QAbstractButton>& b : FButtons) {
    if (!b) continue;
    if (grid) grid->removeWidget(b);
    b->hide();
    // A replaced button lives on until the event loop deletes it; without its connections it
    // cannot report a click with an outdated index.
    b->disconnect();
    b->deleteLater();
  }
  FButtons.clear();
  // Without a widget the list stays empty; PushStateToWidget builds the buttons later.
  if (!box) return;
  const int count = FItems->Count();
  // Rounds up: 5 items in 2 columns give (5 + 1) / 2 = 3 rows, so items 0 to 2 fill the first
  // column and 3 and 4 the second.
  const int rows = (count + FColumns - 1) / FColumns;
  for (int i = 0; i < count; ++i) {
    auto* b = new QRadioButton(LclButtonText(FItems->Strings(i)), box);
    // An exclusive button would refuse to be unchecked, so ItemIndex -1 could not clear the group.
    b->setAutoExclusive(false);
    b->setChecked(i == FItemIndex);
    QObject::connect(b, &QAbstractButton::clicked, b, [this, i] { TLclButtonSignals::RadioClicked(*this, i); });
    grid->addWidget(b, i % std::max(1, rows), i / std::max(1, rows));
    FButtons.emplace_back(b);
  }
}
