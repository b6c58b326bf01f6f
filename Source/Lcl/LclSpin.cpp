/*
 * Keeps an integer and a QSpinBox in step, in both directions. The factory function in
 * TLclSpinSignals makes the box and sends its valueChanged signal to SetValue, which clamps and
 * stores the number, writes it to the box where the two differ, and then calls Change. Setters for
 * range, step and length store their field and have PushStateToWidget copy the whole state, with
 * the box's signals blocked.
 */
#include "LclSpin.h"

#include "LclControlsFont.h"
#include "LclWidgets.h"

#include <QLineEdit>
#include <QSpinBox>

#include <algorithm>
#include <climits>

struct TLclSpinSignals {
  static QWidget* Make(TWinControl& Control, const TCreateParams& Params)
  {
    auto* w = LclMakeWidget<QSpinBox>(Control, Params);
    auto& spin = static_cast<TCustomSpinEdit&>(Control);
    QObject::connect(w, &QSpinBox::valueChanged, w,
                     [&spin](int Value) { LclDispatch(&spin, [&] { spin.SetValue(Value); }); });
    return w;
  }
};

TCustomSpinEdit::TCustomSpinEdit(TComponent* AOwner) : TWinControl(AOwner)
{
  SetTabStop(true);
  SetBounds(0, 0, 60, 23);
}

void TCustomSpinEdit::WSRegisterClass()
{
  TWinControl::WSRegisterClass();
  if (!LclWidgetFactoryRegistered(typeid(TCustomSpinEdit)))
    LclRegisterWidgetFactory<TCustomSpinEdit>(&TLclSpinSignals::Make);
}

int TCustomSpinEdit::Clamp(int V) const
{
  // The initial range 0 .. 100 turns 150 into 100; with 5 .. 5, or a minimum above the maximum, V
  // passes unchanged.
  return FMinValue < FMaxValue ? std::clamp(V, FMinValue, FMaxValue) : V;
}

void TCustomSpinEdit::SetValue(int NewValue)
{
  NewValue = Clamp(NewValue);
  if (NewValue == FValue) return;
  FValue = NewValue;
  if (auto* w = qobject_cast<QSpinBox*>(Widget()); w && w->value() != FValue) {
    const QSignalBlocker block(w);
    w->setValue(FValue);
  }
  Change();
}

void TCustomSpinEdit::SetMinValue(int NewValue)
{
  FMinValue = NewValue;
  PushStateToWidget();
  // Raising the minimum to 10 while the value is 3 makes this store 10 and run OnChange; a value
  // still in range returns early.
  SetValue(FValue);
}

void TCustomSpinEdit::SetMaxValue(int NewValue)
{
  FMaxValue = NewValue;
  PushStateToWidget();
  SetValue(FValue);
}

void TCustomSpinEdit::SetIncrement(int NewValue)
{
  FIncrement = std::max(1, NewValue);
  PushStateToWidget();
}

void TCustomSpinEdit::SetMaxLength(int NewValue)
{
  FMaxLength = std::max(0, NewValue);
  PushStateToWidget();
}

void TCustomSpinEdit::CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool /*WithThemeSpace*/)
{
  QSpinBox probe;
  probe.setFont(LclQFont(Font()));
  PreferredWidth = 0;
  PreferredHeight = probe.sizeHint().height();
}

void TCustomSpinEdit::Change()
{
  if (OnChange) OnChange(this);
}

void TCustomSpinEdit::PushStateToWidget()
{
  TWinControl::PushStateToWidget();
  auto* w = qobject_cast<QSpinBox*>(Widget());
  if (!w) return;
  const QSignalBlocker block(w);
  if (FMinValue < FMaxValue)
    w->setRange(FMinValue, FMaxValue);
  else
    w->setRange(INT_MIN, INT_MAX);
  w->setSingleStep(FIncrement);
  w->setValue(FValue);
  if (QLineEdit* edit = w->findChild<QLineEdit*>()) edit->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}
