#include "UiButtons.h"

#include "LclForms.h"
#include "UiControls.h"
#include "UiForms.h"
#include "UiStreaming.h"
#include "UiText.h"
#include "UiUtils.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStreams.h"

#include <QAbstractButton>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>

namespace {

bool UiButtonsCanAdjust(const TControl& AControl)
{
  return AControl.Parent() && !AControl.ComponentState().Contains(csLoading) &&
         !AControl.ComponentState().Contains(csReading);
}

// Width AWidth keeping the edge AAutoSize names, through the margins.
void UiButtonsSetWidth(TControl& AControl, TUiAutoSize AAutoSize, int AWidth)
{
  int left = AControl.Left();
  if (AAutoSize == asRight) left += AControl.Width() - AWidth;
  SetControlBounds(GetMargins(&AControl), left, AControl.Top(), AWidth, AControl.Height());
}

}  // namespace

// ---------------------------------------------------------------------------
// TUiButton

TUiButton::TUiButton(TComponent* AOwner) : TButton(AOwner) { SetBounds(Left(), Top(), 73, 23); }

void TUiButton::SetAutoSize2(TUiAutoSize Value)
{
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  AdjustBounds();
}

void TUiButton::SetAutoSizeMinWidth(int Value)
{
  if (FAutoSizeMinWidth == Value) return;
  FAutoSizeMinWidth = Value;
  AdjustBounds();
}

void TUiButton::AdjustBounds()
{
  if (FAutoSize == asNone || !UiButtonsCanAdjust(*this)) return;
  UiButtonsSetWidth(*this, FAutoSize, std::max(GetIdealWidth(), ScaleValue(this, FAutoSizeMinWidth)));
}

int TUiButton::GetIdealWidth() { return UiTextWidth(Font(), VtStripAmpersand(TControl::Caption())) + ScaleValue(this, 16); }

void TUiButton::Click()
{
  if (FDragging) return;
  TButton::Click();
  if (HelpKeyword().empty() || ComponentState().Contains(csDesigning) || ActionLink() || OnClick) return;
  if (auto* form = dynamic_cast<TUiForm*>(GetParentForm(this, false))) form->InvokeHelpTopic(HelpKeyword());
}

bool TUiButton::DialogChar(TLMKey& Message) { return TWinControl::DialogChar(Message); }

void TUiButton::ActiveDefaultControlChanged(TControl* /*NewControl*/) { TButton::ActiveDefaultControlChanged(nullptr); }

void TUiButton::CreateWnd()
{
  TButton::CreateWnd();
  AdjustBounds();
}

void TUiButton::Loaded()
{
  TButton::Loaded();
  AdjustBounds();
}

void TUiButton::ChangeScale(int M, int D)
{
  TButton::ChangeScale(M, D);
  AdjustBounds();
}

void TUiButton::DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion)
{
  TButton::DoAutoAdjustLayout(Mode, XProportion, YProportion);
  AdjustBounds();
}

void TUiButton::CMFontChanged(TLMessage& Message)
{
  TButton::CMFontChanged(Message);
  AdjustBounds();
}

void TUiButton::CMTextChanged(TLMessage& Message)
{
  TButton::CMTextChanged(Message);
  AdjustBounds();
}

void TUiButton::SetParent(TWinControl* NewParent)
{
  TButton::SetParent(NewParent);
  AdjustBounds();
}

void TUiButton::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TButton::MouseDown(Button, Shift, X, Y);
  if (Button != mbLeft || !FAllowDrag) return;
  FDownX = X;
  FDownY = Y;
  FTracking = true;
  FDragging = false;
}

void TUiButton::MouseMove(TShiftState Shift, int X, int Y)
{
  TButton::MouseMove(Shift, X, Y);
  if (!FTracking || FDragging || std::abs(X - FDownX) + std::abs(Y - FDownY) <= 10) return;
  FDragging = true;
  BeginDrag(false, -1);
}

void TUiButton::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  TButton::MouseUp(Button, Shift, X, Y);
  // The press became a drag: the widget, which sees the release after this,
  // lets go of it without a click.
  if (FDragging)
    if (auto* w = qobject_cast<QAbstractButton*>(Widget())) w->setDown(false);
  CancelMode();
}

void TUiButton::CMCancelMode(TCMCancelMode& Message)
{
  TButton::CMCancelMode(Message);
  CancelMode();
}

void TUiButton::WMCancelMode(TLMessage& Message)
{
  TButton::WMCancelMode(Message);
  CancelMode();
}

void TUiButton::CancelMode()
{
  FTracking = false;
  FDragging = false;
}

// ---------------------------------------------------------------------------
// TUiCheckBox

TUiCheckBox::TUiCheckBox(TComponent* AOwner) : TCheckBox(AOwner)
{
  FControlStyle.Include(csFixedWidth);
}

void TUiCheckBox::SetAutoSize2(TUiAutoSize Value)
{
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  if (Value != asNone)
    FControlStyle.Include(csFixedWidth);
  else
    FControlStyle.Exclude(csFixedWidth);
  AdjustBounds();
}

void TUiCheckBox::SetCaption(const std::string& Value)
{
  if (Value == FCaption) return;
  FCaption = Value;
  TControl::SetCaption(Value);
  AdjustBounds();
}

void TUiCheckBox::SetWordWrap(bool Value)
{
  if (FWordWrap == Value) return;
  FWordWrap = Value;
  if (!Value) TControl::SetCaption(FCaption);
  AdjustBounds();
}

void TUiCheckBox::SetChecked2(bool Value)
{
  TNotifyEvent handler = std::exchange(OnClick, TNotifyEvent{});
  const auto restore = VtOnScopeExit([&] { OnClick = handler; });
  SetChecked(Value);
}

void TUiCheckBox::ClickChecked(bool Value)
{
  SetChecked2(Value);
  DoClickOnChange();
}

void TUiCheckBox::AdjustBounds()
{
  if (!UiButtonsCanAdjust(*this)) return;
  if (FAutoSize != asNone) {
    UiButtonsSetWidth(*this, FAutoSize,
                      UiTextWidth(Font(), VtStripAmpersand(FCaption)) + GetUiCheckWidth(this) + ScaleValue(this, 7));
    return;
  }
  if (!FWordWrap) return;
  // The text's room: the client width less the check mark and its gap.
  const int room = ClientWidth() - GetUiCheckWidth(this) - ScaleValue(this, 7);
  std::string s = FCaption;
  std::string::size_type space = std::string::npos;
  while (UiTextWidth(Font(), VtStripAmpersand(s)) > room) {
    const auto p = s.rfind(' ');
    if (p == std::string::npos) break;
    space = p;
    s = FCaption.substr(0, p);
  }
  if (space != std::string::npos) {
    s = FCaption;
    s[space] = '\n';
  }
  if (s == TControl::Caption()) return;
  FSettingText = true;
  const auto reset = VtOnScopeExit([&] { FSettingText = false; });
  TControl::SetCaption(s);
}

void TUiCheckBox::Loaded()
{
  TCheckBox::Loaded();
  AdjustBounds();
}

void TUiCheckBox::ChangeScale(int M, int D)
{
  TCheckBox::ChangeScale(M, D);
  AdjustBounds();
}

void TUiCheckBox::DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion)
{
  TCheckBox::DoAutoAdjustLayout(Mode, XProportion, YProportion);
  AdjustBounds();
}

void TUiCheckBox::CMFontChanged(TLMessage& Message)
{
  TCheckBox::CMFontChanged(Message);
  AdjustBounds();
}

void TUiCheckBox::CMTextChanged(TLMessage& Message)
{
  TCheckBox::CMTextChanged(Message);
  // A text set past SetCaption (a stored design, an action) is the caption.
  if (FSettingText) return;
  FCaption = TControl::Caption();
  AdjustBounds();
}

void TUiCheckBox::ShouldAutoAdjust(bool& AWidth, bool& AHeight)
{
  AWidth = true;
  AHeight = true;
}

void TUiCheckBox::SetParent(TWinControl* NewParent)
{
  TCheckBox::SetParent(NewParent);
  AdjustBounds();
}

// ---------------------------------------------------------------------------
// TUiRadioButton

TUiRadioButton::TUiRadioButton(TComponent* AOwner) : TRadioButton(AOwner) { FControlStyle.Include(csFixedWidth); }

void TUiRadioButton::SetAutoSize2(bool Value)
{
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  if (Value)
    FControlStyle.Include(csFixedWidth);
  else
    FControlStyle.Exclude(csFixedWidth);
  AdjustBounds();
}

void TUiRadioButton::SetChecked2(bool Value)
{
  TNotifyEvent handler = std::exchange(OnClick, TNotifyEvent{});
  const auto restore = VtOnScopeExit([&] { OnClick = handler; });
  SetChecked(Value);
}

void TUiRadioButton::ClickChecked(bool Value)
{
  SetChecked2(Value);
  DoClickOnChange();
}

void TUiRadioButton::AdjustBounds()
{
  if (!FAutoSize || !UiButtonsCanAdjust(*this)) return;
  // The 7 pixels are not scaled.
  SetBounds(Left(), Top(), UiTextWidth(Font(), VtStripAmpersand(Caption())) + GetUiRadioWidth(this) + 7, Height());
}

void TUiRadioButton::Loaded()
{
  TRadioButton::Loaded();
  AdjustBounds();
}

void TUiRadioButton::ChangeScale(int M, int D)
{
  TRadioButton::ChangeScale(M, D);
  AdjustBounds();
}

void TUiRadioButton::CMFontChanged(TLMessage& Message)
{
  TRadioButton::CMFontChanged(Message);
  AdjustBounds();
}

void TUiRadioButton::CMTextChanged(TLMessage& Message)
{
  TRadioButton::CMTextChanged(Message);
  AdjustBounds();
}

void TUiRadioButton::SetParent(TWinControl* NewParent)
{
  TRadioButton::SetParent(NewParent);
  AdjustBounds();
}

// ---------------------------------------------------------------------------
// TUiRadioGroup

TUiRadioGroup::TUiRadioGroup(TComponent* AOwner) : TRadioGroup(AOwner)
{
  SetColor(clBtnFace);
  SetBounds(0, -20, Width(), Height());
}

void TUiRadioGroup::SetItemIndex(int Value)
{
  TNotifyEvent handler = std::exchange(OnClick, TNotifyEvent{});
  const auto restore = VtOnScopeExit([&] { OnClick = handler; });
  TRadioGroup::SetItemIndex(Value);
}

void TUiRadioGroup::ClickItemIndex(int Value)
{
  SetItemIndex(Value);
  Click();
}

// ---------------------------------------------------------------------------
// Stored designs

namespace {

constexpr std::array<const char*, 3> UiAutoSizeIdents = {"asNone", "asLeft", "asRight"};

TUiAutoSize UiButtonsReadAutoSize(TReader& R)
{
  const std::string ident = R.ReadIdent();
  for (std::size_t i = 0; i < UiAutoSizeIdents.size(); ++i)
    if (ident == UiAutoSizeIdents[i]) return static_cast<TUiAutoSize>(i);
  throw EReadError("Invalid property value: " + ident);
}

void DefineUiButton(TUiButton& B, TFiler& Filer)
{
  Filer.DefineProperty(
      "AllowDrag", [&B](TReader& R) { B.SetAllowDrag(R.ReadBoolean()); },
      [&B](TWriter& W) { W.WriteBoolean(B.AllowDrag()); }, B.AllowDrag());
  Filer.DefineProperty(
      "AutoSize", [&B](TReader& R) { B.SetAutoSize2(UiButtonsReadAutoSize(R)); },
      [&B](TWriter& W) { W.WriteIdent(UiAutoSizeIdents[B.AutoSize()]); }, B.AutoSize() != asNone);
  Filer.DefineProperty(
      "AutoSizeMinWidth", [&B](TReader& R) { B.SetAutoSizeMinWidth(static_cast<int>(R.ReadInteger())); },
      [&B](TWriter& W) { W.WriteInteger(B.AutoSizeMinWidth()); }, B.AutoSizeMinWidth() != 73);
  // The modal result streams as its identifier ("mrOk"), a number also reads.
  Filer.DefineProperty(
      "ModalResult",
      [&B](TReader& R) {
        const bool was = std::exchange(UiModalResultAsIdent, true);
        const auto reset = VtOnScopeExit([&] { UiModalResultAsIdent = was; });
        int value = 0;
        if (R.NextValue() == vaIdent) {
          const std::string ident = R.ReadIdent();
          if (!UiIdentToModalResult(ident, value)) throw EReadError("Invalid property value: " + ident);
        } else {
          value = static_cast<int>(R.ReadInteger());
        }
        B.SetModalResult(value);
      },
      [&B](TWriter& W) {
        const bool was = std::exchange(UiModalResultAsIdent, true);
        const auto reset = VtOnScopeExit([&] { UiModalResultAsIdent = was; });
        std::string ident;
        if (UiModalResultToIdent(B.ModalResult(), ident))
          W.WriteIdent(ident);
        else
          W.WriteInteger(B.ModalResult());
      },
      B.ModalResult() != mrNone);
}

void DefineUiCheckBox(TUiCheckBox& B, TFiler& Filer)
{
  Filer.DefineProperty(
      "AutoSize", [&B](TReader& R) { B.SetAutoSize2(UiButtonsReadAutoSize(R)); },
      [&B](TWriter& W) { W.WriteIdent(UiAutoSizeIdents[B.AutoSize()]); }, B.AutoSize() != asLeft);
  Filer.DefineProperty(
      "Checked", [&B](TReader& R) { B.SetChecked2(R.ReadBoolean()); },
      [&B](TWriter& W) { W.WriteBoolean(B.Checked()); }, B.Checked());
  Filer.DefineProperty(
      "WordWrap", [&B](TReader& R) { B.SetWordWrap(R.ReadBoolean()); },
      [&B](TWriter& W) { W.WriteBoolean(B.WordWrap()); }, B.WordWrap());
}

void DefineUiRadioButton(TUiRadioButton& B, TFiler& Filer)
{
  Filer.DefineProperty(
      "AutoSize", [&B](TReader& R) { B.SetAutoSize2(R.ReadBoolean()); },
      [&B](TWriter& W) { W.WriteBoolean(B.AutoSize()); }, !B.AutoSize());
  Filer.DefineProperty(
      "Checked", [&B](TReader& R) { B.SetChecked2(R.ReadBoolean()); },
      [&B](TWriter& W) { W.WriteBoolean(B.Checked()); }, B.Checked());
}

void DefineUiRadioGroup(TUiRadioGroup& G, TFiler& Filer)
{
  Filer.DefineProperty(
      "ItemIndex", [&G](TReader& R) { G.SetItemIndex(static_cast<int>(R.ReadInteger())); },
      [&G](TWriter& W) { W.WriteInteger(G.ItemIndex()); }, G.ItemIndex() != -1);
}

}  // namespace

void UiButtonsInitialize()
{
  static bool done = false;
  if (done) return;
  done = true;
  RegisterPropertiesOf<TUiButton>(DefineUiButton);
  RegisterPropertiesOf<TUiCheckBox>(DefineUiCheckBox);
  RegisterPropertiesOf<TUiRadioButton>(DefineUiRadioButton);
  RegisterPropertiesOf<TUiRadioGroup>(DefineUiRadioGroup);
  UiRegisterControlClass<TUiButton>("TUiButton");
  UiRegisterControlClass<TUiCheckBox>("TUiCheckBox");
  UiRegisterControlClass<TUiRadioButton>("TUiRadioButton");
  UiRegisterControlClass<TUiRadioGroup>("TUiRadioGroup");
}
