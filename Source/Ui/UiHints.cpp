/*
 * Gives the hint window of a shortened item the font of the item's control before measuring or
 * showing, and keeps a control's text caret through the library's caret functions. The caret calls
 * reach the library only while Handle is set: Create stores the control's widget there, and
 * Destroy clears it so that Create can run again.
 */
#include "UiHints.h"

#include "LclMessages.h"
#include "LclShims.h"
#include "LclWidgets.h"

void TUiEllipsisHintWindow::TakeControlFont(void* AData)
{
  const auto* info = static_cast<const THintInfo*>(AData);
  if (info && info->HintControl) Canvas().SetFont(&info->HintControl->Font());
}

void TUiEllipsisHintWindow::ActivateHintData(const TRect& ARect, const std::string& AHint, void* AData)
{
  TakeControlFont(AData);
  TUiCustomHintWindow::ActivateHintData(ARect, AHint, AData);
}

TRect TUiEllipsisHintWindow::CalcHintRect(int AMaxWidth, const std::string& AHint, void* AData)
{
  TakeControlFont(AData);
  return TUiCustomHintWindow::CalcHintRect(AMaxWidth, AHint, AData);
}

THintWindow* UiNewHintWindow(TComponent* AOwner) { return new TUiHintWindow(AOwner); }

THintWindow* UiNewEllipsisHintWindow(TComponent* AOwner) { return new TUiEllipsisHintWindow(AOwner); }

void TUiCaret::Create(TWinControl& AControl, int AWidth, int AHeight)
{
  if (Handle) return;
  Handle = AControl.Handle();
  CreateCaret(Handle, nullptr, AWidth, AHeight);
}

void TUiCaret::Destroy()
{
  if (!Handle) return;
  if (HideCaret(Handle)) DestroyCaret();  // false when another widget's caret replaced it
  Handle = nullptr;
  Shown = false;
}

void TUiCaret::Show()
{
  if (!Handle) return;
  ShowCaret(Handle);
  Shown = true;
}

void TUiCaret::Hide()
{
  // The caret functions count hides; this one hides once, so a move shows it.
  if (Handle && Shown) HideCaret(Handle);
  Shown = false;
}

void TUiCaret::SetPos(TPoint P)
{
  if (!Handle) return;
  // Hiding only a caret that is shown keeps the hide count level, so the one ShowCaret below makes
  // it visible again.
  if (Shown) HideCaret(Handle);
  const auto* control = dynamic_cast<const TWinControl*>(LclControlOf(Handle));
  const TPoint offset = control ? control->ClientOffset() : TPoint{};
  // P is relative to the client area, so P.X 5 with an offset of 2 becomes 7.
  SetCaretPos(P.X + offset.X, P.Y + offset.Y);
  ShowCaret(Handle);
  Shown = true;
}
