#include "UiMainControl.h"

#include "LclForms.h"
#include "LclGraphics.h"
#include "LclInput.h"
#include "LclMenus.h"
#include "LclShims.h"
#include "UiHints.h"
#include "UiPanels.h"
#include "UiPostCallback.h"
#include "UiStatusBar.h"
#include "UiText.h"
#include "UiUtils.h"
#include "UnixControls.h"
#include "VtGraphics.h"
#include "VtScopeGuard.h"
#include "VtUtf8.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <algorithm>
#include <functional>

namespace {

bool NoModifier(TShiftState Shift)
{
  return !Shift.Contains(ssShift) && !Shift.Contains(ssCtrl) && !Shift.Contains(ssAlt) && !Shift.Contains(ssMeta);
}

// The in-place editor's watch while it is shown: an application event filter
// that ends the edit (accepted) on a left or right press outside the editor,
// and for the one-line editor on any wheel event and a resize of its form.
// It only looks; every event goes on.
class TFloatWatch : public QObject {
public:
  TFloatWatch(TWinControl& AEditor, bool AOneLine, std::function<void()> AAccept)
      : FEditor(AEditor.Handle()), FOneLine(AOneLine), FAccept(std::move(AAccept))
  {
    TWinControl* top = &AEditor;
    while (top->Parent()) top = top->Parent();
    FForm = top->Handle();
    qApp->installEventFilter(this);
  }
  ~TFloatWatch() override { qApp->removeEventFilter(this); }

  bool eventFilter(QObject* Watched, QEvent* Event) override
  {
    if (FDone) return false;
    switch (Event->type()) {
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick: {
        auto* widget = qobject_cast<QWidget*>(Watched);
        const auto button = static_cast<QMouseEvent*>(Event)->button();
        if (widget && (button == Qt::LeftButton || button == Qt::RightButton) && FEditor &&
            widget != FEditor && !FEditor->isAncestorOf(widget))
          Accept();
        break;
      }
      case QEvent::Wheel:
        if (FOneLine && qobject_cast<QWidget*>(Watched)) Accept();
        break;
      case QEvent::Resize:
        if (FOneLine && FForm && Watched == FForm.data()) Accept();
        break;
      default:
        break;
    }
    return false;
  }

private:
  void Accept()
  {
    FDone = true;
    FAccept();
  }

  QPointer<QWidget> FEditor;
  QPointer<QWidget> FForm;
  bool FOneLine;
  bool FDone = false;
  std::function<void()> FAccept;
};

// The watch leaves the application's filters at once; its object goes on a
// later pass, since the filter itself may be running.
void StopWatch(std::unique_ptr<QObject>& AWatch)
{
  if (!AWatch) return;
  qApp->removeEventFilter(AWatch.get());
  AWatch.release()->deleteLater();
}

// What both editors do when shown or hidden: take the focus and start the
// watch, or stop it and give the focus back to the parent.
template <typename TEditor>
void FloatVisibleChanged(TEditor& AEditor, std::unique_ptr<QObject>& AWatch, bool AOneLine)
{
  if (AEditor.Visible() && AEditor.Parent()) {
    if (!AWatch)
      AWatch = std::make_unique<TFloatWatch>(AEditor, AOneLine, [&AEditor] { AEditor.FloatHide(false); });
    if (AEditor.CanFocus()) AEditor.SetFocus();
  } else {
    const bool hadWatch = AWatch != nullptr;
    StopWatch(AWatch);
    TWinControl* parent = AEditor.Parent();
    if (hadWatch && parent && !AEditor.Destroying() && parent->CanFocus()) parent->SetFocus();
  }
}

// Return and F2 accept, Escape cancels; only without modifiers. Answers
// whether the key ended the edit (it is consumed then).
template <typename TEditor>
bool FloatKey(TEditor& AEditor, std::uint16_t& Key, TShiftState Shift)
{
  if (!NoModifier(Shift)) return false;
  if (Key != VK_RETURN && Key != VK_F1 + 1 && Key != VK_ESCAPE) return false;
  const bool cancelled = Key == VK_ESCAPE;
  Key = 0;
  AEditor.FloatHide(cancelled);
  return true;
}

template <typename TEditor>
void FloatHideEditor(TEditor& AEditor, bool ACancelled)
{
  if (!AEditor.Visible()) return;
  AEditor.Hide();
  if (AEditor.OnHidden) AEditor.OnHidden(&AEditor, AEditor.Text(), ACancelled);
}

template <typename TEditor>
void FloatChange(TEditor& AEditor)
{
  AEditor.SetHeight(UiFloatHeight(AEditor));
  const int width = UiFloatWidth(AEditor);
  if (width != AEditor.Width()) AEditor.SetWidth(width);
}

int FloatFrame(bool AVertical) { return 2 * GetSystemMetrics(AVertical ? SM_CYBORDER : SM_CXBORDER) + 2; }

int FloatWidthOf(const TFont& AFont, int AWidest, int AMinWidth, int AMaxWidth)
{
  int width = AWidest + UiTextWidth(AFont, "00") + FloatFrame(false);
  width = std::max(width, AMinWidth);
  return std::min(width, AMaxWidth);
}

}  // namespace

// ---------------------------------------------------------------------------
// Editors

TUiFloatEdit::TUiFloatEdit(TComponent* AOwner) : TUiEdit(AOwner) {}

TUiFloatEdit::~TUiFloatEdit() { StopWatch(FWatch); }

void TUiFloatEdit::FloatHide(bool ACancelled) { FloatHideEditor(*this, ACancelled); }

void TUiFloatEdit::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  if (FloatKey(*this, Key, Shift)) return;
  TUiEdit::KeyDown(Key, Shift);
}

void TUiFloatEdit::DoEnter()
{
  TUiEdit::DoEnter();
  if (!SelectName) return;
  const QString text = QString::fromStdString(Text());
  const int dot = text.lastIndexOf(u'.');
  if (dot <= 0) return;
  SetSelStart(0);
  SetSelLength(dot);
}

void TUiFloatEdit::DoExit()
{
  TUiEdit::DoExit();
  FloatHide(false);
}

void TUiFloatEdit::Change()
{
  TUiEdit::Change();
  FloatChange(*this);
}

void TUiFloatEdit::SetVisible(bool Value)
{
  const bool changed = Value != Visible();
  TUiEdit::SetVisible(Value);
  if (!changed) return;
  FloatVisibleChanged(*this, FWatch, true);
}

TUiFloatMemo::TUiFloatMemo(TComponent* AOwner) : TUiMemo(AOwner)
{
  SetScrollBars(ssNone);
  SetWordWrap(false);
}

TUiFloatMemo::~TUiFloatMemo() { StopWatch(FWatch); }

void TUiFloatMemo::FloatHide(bool ACancelled) { FloatHideEditor(*this, ACancelled); }

void TUiFloatMemo::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  if (FloatKey(*this, Key, Shift)) return;
  TUiMemo::KeyDown(Key, Shift);
}

void TUiFloatMemo::DoExit()
{
  TUiMemo::DoExit();
  FloatHide(false);
}

void TUiFloatMemo::Change()
{
  TUiMemo::Change();
  FloatChange(*this);
}

void TUiFloatMemo::SetVisible(bool Value)
{
  const bool changed = Value != Visible();
  TUiMemo::SetVisible(Value);
  if (!changed) return;
  FloatVisibleChanged(*this, FWatch, false);
}

int UiFloatHeight(TUiFloatEdit& AEditor) { return UiTextHeight(AEditor.Font()) + FloatFrame(true); }

int UiFloatHeight(TUiFloatMemo& AEditor)
{
  const int lines = std::max(AEditor.Lines().Count(), 1);
  const int height = UiTextHeight(AEditor.Font()) * lines + FloatFrame(true);
  return std::min(height, AEditor.MaxHeight);
}

int UiFloatWidth(TUiFloatEdit& AEditor)
{
  return FloatWidthOf(AEditor.Font(), UiTextWidth(AEditor.Font(), AEditor.Text()), AEditor.MinWidth, AEditor.MaxWidth);
}

int UiFloatWidth(TUiFloatMemo& AEditor)
{
  int widest = 0;
  TStrings& lines = AEditor.Lines();
  for (int i = 0; i < lines.Count(); ++i) widest = std::max(widest, UiTextWidth(AEditor.Font(), lines.Strings(i)));
  return FloatWidthOf(AEditor.Font(), widest, AEditor.MinWidth, AEditor.MaxWidth);
}

// ---------------------------------------------------------------------------
// TUiBodyControl

TUiBodyControl::TUiBodyControl(TComponent* AOwner) : TUiCustomControl(AOwner)
{
  FSettingDefault = true;
  SetColor(ColorToRGB(clWindow));
  FSettingDefault = false;
  TControlStyle style = ControlStyle();
  style.Include(csOpaque);
  SetControlStyle(style);
  SetParentColor(false);
  SetRedrawOnKeyWindowChange(true);
  SetTabStop(true);
}

TUiMainControl* TUiBodyControl::Main() const { return dynamic_cast<TUiMainControl*>(Parent()); }

void TUiBodyControl::SetDefaultColor(bool Value)
{
  if (Value == FDefaultColor) return;
  if (Value) {
    FSettingDefault = true;
    const auto done = VtOnScopeExit([this] { FSettingDefault = false; });
    SetColor(ColorToRGB(clWindow));
  }
  FDefaultColor = Value;
}

void TUiBodyControl::SetColor(TColor Value)
{
  TUiCustomControl::SetColor(Value);
  if (!FSettingDefault) FDefaultColor = false;
}

void TUiBodyControl::ScrollBy(int DX, int DY) { UiScrollWindow(this, GetClientRect(), DX, DY); }

TPopupMenu* TUiBodyControl::GetPopupMenu()
{
  if (TUiMainControl* main = Main()) return main->BodyGetPopupMenu();
  return PopupMenu();
}

void TUiBodyControl::Click()
{
  if (TUiMainControl* main = Main()) main->BodyClick();
}

void TUiBodyControl::DblClick()
{
  if (TUiMainControl* main = Main()) main->BodyDblClick();
}

void TUiBodyControl::MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  if (TUiMainControl* main = Main()) main->BodyMouseDown(Button, Shift, X, Y);
}

void TUiBodyControl::MouseMove(TShiftState Shift, int X, int Y)
{
  if (TUiMainControl* main = Main()) main->BodyMouseMove(Shift, X, Y);
}

void TUiBodyControl::MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  if (TUiMainControl* main = Main()) main->BodyMouseUp(Button, Shift, X, Y);
}

void TUiBodyControl::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  if (LclCaptureControl()) return;
  if (TUiMainControl* main = Main()) main->BodyKeyDown(Key, Shift);
}

void TUiBodyControl::KeyUp(std::uint16_t& Key, TShiftState Shift)
{
  if (TUiMainControl* main = Main()) main->BodyKeyUp(Key, Shift);
}

void TUiBodyControl::UTF8KeyPress(std::string& UTF8Key)
{
  TUiMainControl* main = Main();
  if (LclCaptureControl() || !main) return;
  const std::u16string units = VtUtf8ToUtf16(UTF8Key);
  bool consumed = false;
  for (std::size_t i = 0; i < units.size() && i < 2; ++i) {
    char16_t key = units[i];
    main->BodyKeyPressW(key);
    if (key == 0) consumed = true;
  }
  if (consumed) UTF8Key.clear();
}

void TUiBodyControl::DoPaint()
{
  if (TUiMainControl* main = Main()) main->BodyPaint();
}

void TUiBodyControl::DoResize()
{
  if (TUiMainControl* main = Main()) main->BodyResize();
}

void TUiBodyControl::DoContextPopup(TPoint MousePos, bool& Handled)
{
  if (TUiMainControl* main = Main()) main->BodyContextPopup(MousePos, Handled);
}

bool TUiBodyControl::DoMouseWheel(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  if (TUiCustomControl::DoMouseWheel(Shift, WheelDelta, MousePos)) return true;
  TUiMainControl* main = Main();
  return main && main->DoMouseWheel(Shift, WheelDelta, {MousePos.X + Left(), MousePos.Y + Top()});
}

bool TUiBodyControl::DoMouseWheelHorz(TShiftState Shift, int WheelDelta, TPoint MousePos)
{
  if (TUiCustomControl::DoMouseWheelHorz(Shift, WheelDelta, MousePos)) return true;
  TUiMainControl* main = Main();
  return main && main->DoMouseWheelHorz(Shift, WheelDelta, {MousePos.X + Left(), MousePos.Y + Top()});
}

void TUiBodyControl::CreateWnd()
{
  TUiCustomControl::CreateWnd();
  if (TUiMainControl* main = Main()) main->BodyCreateWnd();
}

void TUiBodyControl::WSRegisterClass()
{
  TUiCustomControl::WSRegisterClass();
  TUiCocoaWSBodyControl::Register<TUiBodyControl>();
}

void TUiBodyControl::CMFontChanged(TLMessage& Message)
{
  TUiCustomControl::CMFontChanged(Message);
  if (TUiMainControl* main = Main()) main->BodyFontChanged();
}

void TUiBodyControl::CMStyleChanged(TLMessage& Message)
{
  TUiCustomControl::CMStyleChanged(Message);
  if (!FDefaultColor) return;
  FSettingDefault = true;
  const auto done = VtOnScopeExit([this] { FSettingDefault = false; });
  SetColor(ColorToRGB(clWindow));
}

void TUiBodyControl::CMHintShow(TCMHintShow& Message)
{
  THintInfo* info = Message.HintInfo;
  TUiMainControl* main = Main();
  if (!info || !main) return;
  info->HintStr.clear();
  main->BodyHintShow(*info);
  if (info->HintStr.empty()) return;
  info->HideTimeout = 4000;
  info->HintPos = ClientToScreen(info->CursorPos);
  info->HintWindowClass = UiNewEllipsisHintWindow;
}

void TUiBodyControl::CMCancelMode(TCMCancelMode& Message)
{
  TUiCustomControl::CMCancelMode(Message);
  if (TUiMainControl* main = Main()) main->BodyCancelMode();
}

void TUiBodyControl::WMCancelMode(TLMessage& Message)
{
  TUiCustomControl::WMCancelMode(Message);
  if (TUiMainControl* main = Main()) main->BodyCancelMode();
}

void TUiBodyControl::WMEraseBkgnd(TLMEraseBkgnd& Message) { Message.Result = 1; }

void TUiBodyControl::WMGetDlgCode(TLMGetDlgCode& Message)
{
  TUiCustomControl::WMGetDlgCode(Message);
  if (TUiMainControl* main = Main()) main->BodyGetDlgCode(Message);
}

void TUiBodyControl::WMSetFocus(TLMSetFocus& Message)
{
  TUiCustomControl::WMSetFocus(Message);
  if (TUiMainControl* main = Main()) main->BodyFocusChanged();
}

void TUiBodyControl::WMKillFocus(TLMKillFocus& Message)
{
  TUiCustomControl::WMKillFocus(Message);
  if (TUiMainControl* main = Main()) main->BodyFocusChanged();
}

// ---------------------------------------------------------------------------
// TUiMainControl

TUiMainControl::TUiMainControl(TComponent* AOwner) : TUiCustomControl(AOwner)
{
  FBody = new TUiBodyControl(this);
  FBody->SetParent(this);
  FHScrollBar = new TUiScrollBar(this);
  FHScrollBar->SetEnabled(false);
  FHScrollBar->SetKind(sbHorizontal);
  FHScrollBar->SetVisible(false);
  FHScrollBar->SetParent(this);
  FPostCallbackHandler = new TUiPostCallbackHandler(this);
  FStatusBar = new TUiStatusBar(this);
  FStatusBar->SetAlign(alNone);
  FStatusBar->SetVisible(false);
  FStatusBar->SetParent(this);
  FVScrollBar = new TUiScrollBar(this);
  FVScrollBar->SetEnabled(false);
  FVScrollBar->SetKind(sbVertical);
  FVScrollBar->SetVisible(false);
  FVScrollBar->SetParent(this);
  TControlStyle style = ControlStyle();
  style.Include(csOpaque);
  SetControlStyle(style);
}

TUiMainControl::~TUiMainControl() = default;

void TUiMainControl::SetFloat(TWinControl* AFloat)
{
  if (AFloat == FFloat) return;
  if (FFloat) FFloat->RemoveFreeNotification(this);
  FFloat = AFloat;
  if (FFloat) FFloat->FreeNotification(this);
}

void TUiMainControl::Notification(TComponent* AComponent, TOperation Operation)
{
  TUiCustomControl::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FFloat) FFloat = nullptr;
}

void TUiMainControl::SetBorderKind(TUiBorderKind Value)
{
  if (Value == FBorderKind) return;
  FBorderKind = Value;
  SetBorderStyle(Value == bkFlat ? bsSingle : bsNone);
  Invalidate();
}

void TUiMainControl::SetDimPct(int Value)
{
  if (Value == FDimPct) return;
  FDimPct = Value;
  InvalidateBody();
}

TColor TUiMainControl::Color() const { return FBody->Color(); }
void TUiMainControl::SetColor(TColor Value) { FBody->SetColor(Value); }
bool TUiMainControl::DefaultColor() const { return FBody->DefaultColor(); }
void TUiMainControl::SetDefaultColor(bool Value) { FBody->SetDefaultColor(Value); }
TCursor TUiMainControl::Cursor() const { return FBody->Cursor(); }
void TUiMainControl::SetCursor(TCursor Value) { FBody->SetCursor(Value); }
TPopupMenu* TUiMainControl::PopupMenu() const { return FBody->PopupMenu(); }
void TUiMainControl::SetPopupMenu(TPopupMenu* Value) { FBody->SetPopupMenu(Value); }
bool TUiMainControl::TabStop() const { return FBody->TabStop(); }
void TUiMainControl::SetTabStop(bool Value) { FBody->SetTabStop(Value); }
bool TUiMainControl::DoubleBuffered() const { return FBody->DoubleBuffered(); }
void TUiMainControl::SetDoubleBuffered(bool Value) { FBody->SetDoubleBuffered(Value); }

TScrollStyle TUiMainControl::ScrollBars() const
{
  const bool h = FHScrollBar->Visible(), v = FVScrollBar->Visible();
  return h && v ? ssBoth : h ? ssHorizontal : v ? ssVertical : ssNone;
}

void TUiMainControl::SetScrollBars(TScrollStyle Value)
{
  if (Value == ScrollBars()) return;
  FHScrollBar->SetVisible(Value == ssHorizontal || Value == ssBoth);
  FVScrollBar->SetVisible(Value == ssVertical || Value == ssBoth);
  DoResize();
}

TUiStatusPanels& TUiMainControl::StatusPanels() const { return FStatusBar->Panels(); }

bool TUiMainControl::StatusVisible() const { return FStatusBar->Visible(); }

void TUiMainControl::SetStatusVisible(bool Value)
{
  if (Value == FStatusBar->Visible()) return;
  FStatusBar->SetVisible(Value);
  DoResize();
}

TColor TUiMainControl::DimColor(TColor AColor) const
{
  if (FDimPct == 0 || AColor == clNone || AColor == clDefault) return AColor;
  const TColor window = ColorToRGB(GetStyleColor(StyleServices(this), scWindow));
  if (FDimPct >= 100) return window;
  return VtDimColor(ColorToRGB(AColor), FDimPct, window);
}

void TUiMainControl::InvalidateBody() { FBody->Invalidate(); }

void TUiMainControl::FloatShow(const std::string& AText, const TUiFloatHiddenEvent& AOnHidden, const TRect& ARect)
{
  if (!FFloat) return;
  FFloat->Hide();
  FFloat->SetParent(FBody);
  int height = 0, width = 0;
  if (auto* edit = dynamic_cast<TUiFloatEdit*>(FFloat)) {
    edit->SetText(AText);
    edit->SelectAll();
    edit->MaxWidth = FBody->ClientWidth() - ARect.Left;
    edit->MinWidth = ARect.Width();
    edit->OnHidden = AOnHidden;
    height = UiFloatHeight(*edit);
    width = UiFloatWidth(*edit);
  } else if (auto* memo = dynamic_cast<TUiFloatMemo*>(FFloat)) {
    memo->SetText(AText);
    memo->SelectAll();
    memo->MaxWidth = FBody->ClientWidth() - ARect.Left;
    memo->MinWidth = ARect.Width();
    memo->MaxHeight = FBody->ClientHeight() - ARect.Top;
    memo->OnHidden = AOnHidden;
    height = UiFloatHeight(*memo);
    width = UiFloatWidth(*memo);
  } else {
    return;
  }
  FFloat->SetBounds(ARect.Left + 1, ARect.Top, width, height);
  FFloat->Show();
}

void TUiMainControl::FloatCancel()
{
  if (auto* edit = dynamic_cast<TUiFloatEdit*>(FFloat))
    edit->FloatHide(true);
  else if (auto* memo = dynamic_cast<TUiFloatMemo*>(FFloat))
    memo->FloatHide(true);
}

TRect TUiMainControl::CornerRect() const
{
  if (!FVScrollBar->Visible()) return TRect{};
  const TControl* bottom =
      FHScrollBar->Visible() ? static_cast<TControl*>(FHScrollBar) : FStatusBar->Visible() ? FStatusBar : nullptr;
  if (!bottom) return TRect{};
  const int top = FVScrollBar->Top() + FVScrollBar->Height();
  return Rect(FVScrollBar->Left(), top, FVScrollBar->Left() + FVScrollBar->Width(), bottom->Top() + bottom->Height());
}

void TUiMainControl::BodyClick()
{
  if (OnClick) OnClick(this);
}

void TUiMainControl::BodyContextPopup(TPoint /*MousePos*/, bool& Handled)
{
  Handled = FFloat && FFloat->Visible();
}

void TUiMainControl::BodyCreateWnd()
{
  BodyFontChanged();
  DoResize();
}

void TUiMainControl::BodyDblClick()
{
  if (OnDblClick) OnDblClick(this);
}

void TUiMainControl::BodyGetDlgCode(TLMGetDlgCode& Message) { Message.Result |= DLGC_WANTARROWS | DLGC_WANTCHARS; }

TPopupMenu* TUiMainControl::BodyGetPopupMenu() { return FBody->PopupMenu(); }

void TUiMainControl::BodyKeyDown(std::uint16_t& Key, TShiftState Shift)
{
  if (OnKeyDown) OnKeyDown(this, Key, Shift);
}

void TUiMainControl::BodyKeyPressW(char16_t& Key)
{
  if (!OnKeyPress) return;
  char c = Key < 0x80 ? static_cast<char>(Key) : '?';
  OnKeyPress(this, c);
  if (c == 0) Key = 0;
}

void TUiMainControl::BodyMouseDown(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  if (OnMouseDown) OnMouseDown(this, Button, Shift, X, Y);
}

void TUiMainControl::BodyMouseMove(TShiftState Shift, int X, int Y)
{
  if (OnMouseMove) OnMouseMove(this, Shift, X, Y);
}

void TUiMainControl::BodyMouseUp(TMouseButton Button, TShiftState Shift, int X, int Y)
{
  if (OnMouseUp) OnMouseUp(this, Button, Shift, X, Y);
}

void TUiMainControl::RepositionControls(const TRect& R)
{
  const int vw = FVScrollBar->Visible() ? GetUiScrollWidth(this) : 0;
  const int bw = std::max(0, R.Width() - vw);
  const bool status = FStatusBar->Visible(), hbar = FHScrollBar->Visible();
  int sw = 0;
  if (status && !hbar) {
    sw = bw;
  } else if (status) {
    int sum = 0;
    TUiStatusPanels& panels = FStatusBar->Panels();
    for (int i = 0; i < panels.Count(); ++i) sum += panels.Items(i)->Width();
    sw = std::max(0, std::min(sum, bw - 50));
  }
  const int bh = status || hbar ? GetUiScrollHeight(this) : 0;
  const int bodyHeight = std::max(0, R.Height() - bh);
  FBody->SetBounds(R.Left, R.Top, bw, bodyHeight);
  if (status) FStatusBar->SetBounds(R.Left, R.Bottom - bh, sw, bh);
  if (hbar) FHScrollBar->SetBounds(R.Left + sw, R.Bottom - bh, bw - sw, GetUiScrollHeight(this));
  if (vw > 0) FVScrollBar->SetBounds(R.Right - vw, R.Top, vw, bodyHeight);
}

TCanvas& TUiMainControl::GetDrawCanvas() { return FBody->Canvas(); }

void TUiMainControl::BeginUpdate() { ++FUpdateCount; }

void TUiMainControl::EndUpdate()
{
  if (FUpdateCount <= 0) return;
  if (--FUpdateCount == 0 && !Destroying()) PerformUpdate();
}

void TUiMainControl::SetParent(TWinControl* NewParent)
{
  const bool hadParent = Parent() != nullptr;
  TUiCustomControl::SetParent(NewParent);
  if (!hadParent && Parent()) Parented();
}

void TUiMainControl::CreateParams(TCreateParams& Params)
{
  TUiCustomControl::CreateParams(Params);
  UiDrawBorderCreate(Params, FBorderKind);
}

bool TUiMainControl::CanFocus()
{
  if (!TUiCustomControl::CanFocus()) return false;
  TWinControl* top = this;
  while (top->Parent()) top = top->Parent();
  return top->Visible();
}

bool TUiMainControl::Focused() { return FBody->Focused(); }

void TUiMainControl::SetFocus() { FBody->SetFocus(); }

void TUiMainControl::DoPaint()
{
  TUiCustomControl::DoPaint();
  TCanvas& canvas = Canvas();
  UiDrawBorder(canvas, GetClientRect(), FBorderKind);
  const TRect corner = CornerRect();
  if (corner.IsEmpty()) return;
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(GetStyleColor(StyleServices(this), scWindow));
  canvas.FillRect(corner);
}

void TUiMainControl::DoResize()
{
  TUiCustomControl::DoResize();
  if (!FBody->HandleAllocated()) return;
  RepositionControls(UiDrawBorderRect(this, FBorderKind));
  if (IsVisible()) Invalidate();
}

void TUiMainControl::CMCancelMode(TCMCancelMode& Message)
{
  TUiCustomControl::CMCancelMode(Message);
  CancelMode();
}

void TUiMainControl::WMCancelMode(TLMessage& Message)
{
  TUiCustomControl::WMCancelMode(Message);
  CancelMode();
}

void TUiMainControl::WMEraseBkgnd(TLMEraseBkgnd& Message) { Message.Result = 1; }

void TUiMainControl::WMSetFocus(TLMSetFocus& Message)
{
  if (!Destroying()) FBody->SetFocus();
  Message.Result = 0;
}

TWinControl* UiGetControl(TWinControl* AControl)
{
  if (AControl)
    if (auto* main = dynamic_cast<TUiMainControl*>(AControl->Parent())) return main;
  return AControl;
}
