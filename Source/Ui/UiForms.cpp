/*
 * Gives the program's windows their scaling, menu, help, file drop and preview behaviour on top of
 * the control library's form and frame. Most overrides wrap the inherited method, and the order
 * around that call matters: scaling makes sure the form is initialised first, and key handling
 * looks at a key only after the base has had it. The mark for preview instances passes through one
 * global flag, which the next form or frame constructed takes. Resize notifications and dropped
 * files are passed on through virtual methods, so a descendant can step in before the event runs.
 */
#include "UiForms.h"

#include "LclClasses.h"
#include "LclInput.h"
#include "UiControls.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiUtils.h"
#include "VtFileAPIShell.h"
#include "VtStringLists.h"

#include <cmath>

namespace UiFormsDetail {

bool CreatingDummy = false;

// Reading clears the flag, so a form or frame that a dummy creates inside its own design step is
// an ordinary one.
bool TakeDummy()
{
  const bool dummy = CreatingDummy;
  CreatingDummy = false;
  return dummy;
}

}  // namespace UiFormsDetail

namespace {

constexpr std::uint16_t VkF6 = VK_F1 + 5;

// The first HelpKeyword of AControl and its visible controls, depth first
// in child order.
const TControl* FindHelpKeyword(const TControl& AControl)
{
  if (!AControl.HelpKeyword().empty()) return &AControl;
  if (auto* win = dynamic_cast<const TWinControl*>(&AControl))
    for (int i = 0; i < win->ControlCount(); ++i) {
      const TControl* child = win->Controls(i);
      // A hidden child rules out its whole subtree, even where a control inside it has a keyword.
      if (!child->Visible()) continue;
      if (const TControl* found = FindHelpKeyword(*child)) return found;
    }
  return nullptr;
}

// F6 / Shift+F6 of a dummy form: the next (previous) page of every page view
// among the components AOwner owns, at any depth.
void StepPageViews(const TComponent& AOwner, bool AForward)
{
  for (int i = 0; i < AOwner.ComponentCount(); ++i) {
    TComponent* c = AOwner.Components(i);
    if (auto* view = dynamic_cast<TUiActivePanelView*>(c))
      if (TUiActivePanel* page = AForward ? view->Next() : view->Prev()) page->SetVisible(true);
    // Recursing into each component's own components reaches views owned by nested frames.
    StepPageViews(*c, AForward);
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// TUiForm

TUiForm::TUiForm(TComponent* AOwner) : TUiForm(AOwner, 0) {}

// The flag is taken before a descendant's constructor body runs, so the design step can already
// ask IsDummy.
TUiForm::TUiForm(TComponent* AOwner, int Num) : TForm(AOwner, Num), FIsDummy(UiFormsDetail::TakeDummy()) {}

void TUiForm::InitializeNewForm()
{
  TForm::InitializeNewForm();
  FScaleFactor = 1.0f;
}

void TUiForm::DoCreate()
{
  SetAutoScroll(false);
  SetPosition(poDefaultPosOnly);
  UiChangeScale(this);
  TForm::DoCreate();
}

void TUiForm::DummyCreated()
{
  // Keys of the previewed controls reach the form (Escape, F6).
  SetKeyPreview(true);
  const TNotifyEvent destroy = OnDestroy;
  UiClearEvents(this);
  OnDestroy = destroy;
}

void TUiForm::ClearEvents()
{
  TForm::ClearEvents();
  OnDropFiles = {};
  OnShortCut = {};
}

void TUiForm::SetPixelsPerInch(int Value)
{
  if (Loading()) SetDesignTimePPI(Value);
}

void TUiForm::SetClientWidth(int Value)
{
  if (Loading()) SetWidth(Value);
  TForm::SetClientWidth(Value);
}

void TUiForm::SetClientHeight(int Value)
{
  if (Loading()) SetHeight(Value);
  TForm::SetClientHeight(Value);
}

void TUiForm::SetBorderStyle(TFormBorderStyle Value)
{
  // Read before the change and never turned back on here: going from bsSizeable to bsDialog and
  // back leaves AutoScroll off.
  const bool autoScroll = AutoScroll();
  TForm::SetBorderStyle(Value);
  SetAutoScroll(autoScroll && (Value == bsSizeable || Value == bsSizeToolWin));
}

TUiMainMenu* TUiForm::GetMenu() const { return dynamic_cast<TUiMainMenu*>(Menu()); }

void TUiForm::SetMenu(TMainMenu* AMenu)
{
  TMainMenu* old = Menu();
  if (AMenu == old) return;
  if (old) {
    TForm::SetMenu(nullptr);
    auto* ui = dynamic_cast<TUiMainMenu*>(old);
    TComponent* home = ui ? ui->InitialOwner() : nullptr;
    // Only a menu this form still owns goes home; one without a recorded first owner stays among
    // this form's components.
    if (home && home != this && old->Owner() == this) home->InsertComponent(old);
  }
  if (!AMenu) return;
  if (AMenu->Owner() != this) InsertComponent(AMenu);
  TForm::SetMenu(AMenu);
}

bool TUiForm::IsShortCut(TLMKey& Message)
{
  if (OnShortCut) {
    bool handled = false;
    OnShortCut(this, Message.CharCode, KeyDataToShiftState(Message.KeyData), handled);
    if (handled) return true;
  }
  return TForm::IsShortCut(Message);
}

void TUiForm::InvokeHelp()
{
  // Without an active control the loop does not run and the downward search alone decides.
  for (const TControl* c = ActiveControl(); c; c = c->Parent())
    if (!c->HelpKeyword().empty()) {
      InvokeHelpTopic(c->HelpKeyword());
      return;
    }
  if (const TControl* found = FindHelpKeyword(*this)) InvokeHelpTopic(found->HelpKeyword());
}

void TUiForm::ChangeScale(int M, int D)
{
  // Initialisation sets the factor to 1.0, so running it after this point would lose the scaling.
  // From 1.0, M = 144 and D = 96 give 1.5.
  EnsureInitialized();
  TForm::ChangeScale(M, D);
  if (D != 0) FScaleFactor = FScaleFactor * static_cast<float>(M) / static_cast<float>(D);
}

void TUiForm::DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion)
{
  EnsureInitialized();
  // Set before the inherited call, so controls that read the factor while being adjusted get the
  // new one. Only the horizontal proportion counts.
  FScaleFactor = static_cast<float>(FScaleFactor * XProportion);
  TForm::DoAutoAdjustLayout(Mode, XProportion, YProportion);
}

void TUiForm::DoDropFiles(TPoint ClientPos, const std::vector<std::string>& Files)
{
  TVtStringList specs;
  for (const std::string& file : Files) {
    // An unknown "~user" normalises to nothing: no path to pass on.
    std::string spec = VtNormalizeFilename(file, false);
    if (!spec.empty()) specs.Add(spec);
  }
  // A drop that leaves no usable path runs no handler.
  if (specs.Count() == 0) return;
  DropFiles(ClientPos.X, ClientPos.Y, specs, VtSpecsAreDirs(specs));
}

void TUiForm::DropFiles(int X, int Y, TStrings& ASpecs, bool AAreDirs)
{
  if (OnDropFiles) OnDropFiles(this, X, Y, ASpecs, AAreDirs);
}

// The qualified call matters: an unqualified DoOnResize would come back here without end.
void TUiForm::DoResize() { TForm::DoOnResize(); }

void TUiForm::DoOnResize() { DoResize(); }

void TUiForm::KeyDown(std::uint16_t& Key, TShiftState Shift)
{
  TForm::KeyDown(Key, Shift);
  // A key the base has already consumed arrives as 0 and is left alone.
  if (!FIsDummy || Key == 0) return;
  if (Key == VK_ESCAPE && Shift.Empty()) {
    SetModalResult(mrCancel);
    Key = 0;
  } else if (Key == VkF6 && (Shift.Empty() || Shift == TShiftState{ssShift})) {
    StepPageViews(*this, Shift.Empty());
    Key = 0;
  }
}

// ---------------------------------------------------------------------------
// TUiFrame

TUiFrame::TUiFrame(TComponent* AOwner) : TFrame(AOwner), FIsDummy(UiFormsDetail::TakeDummy())
{
  SetAutoScroll(false);
  TControlStyle style = ControlStyle();
  style.Include(csOpaque);
  style.Include(csNoFocus);
  SetControlStyle(style);
}

void TUiFrame::ChangeScale(int M, int D)
{
  TFrame::ChangeScale(M, D);
  DoChangeScale(M, D, false);
}

void TUiFrame::DoAutoAdjustLayout(TLayoutAdjustmentPolicy Mode, double XProportion, double YProportion)
{
  TFrame::DoAutoAdjustLayout(Mode, XProportion, YProportion);
  // Rounded to whole percent: 1.333 arrives as 133 / 100. Truncating would turn 1.15 into 114, as
  // the product falls just below 115.
  DoChangeScale(static_cast<int>(std::lround(XProportion * 100)), 100, true);
}

bool TUiFrame::ActivateControl(TWinControl* AControl)
{
  const bool enabled = AControl->Enabled();
  if (enabled && !AControl->Focused()) AControl->SetFocus();
  return enabled;
}

void TUiFrame::DoResize() { TFrame::DoOnResize(); }

void TUiFrame::DoOnResize() { DoResize(); }

void TUiFrame::Paint()
{
  const TColor color = Color();
  Canvas().Brush().SetColor(color == clDefault || color == clNone ? clForm : color);
  Canvas().Brush().SetStyle(bsSolid);
  Canvas().FillRect(ClientRect());
  // Last, so that OnPaint draws over the fill.
  TFrame::Paint();
}
