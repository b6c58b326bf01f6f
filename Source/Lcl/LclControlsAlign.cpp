// The align engine: synchronous, so bounds read back right after a change
// are final. A parent places its visible children in the order alTop,
// alBottom, alLeft, alRight, alClient (each group by position, then by the
// order they were inserted), each inside what the groups before left of the
// adjusted client rectangle and inside its own border spacing; then the
// children without alignment follow their anchors: an anchored side keeps its
// distance from that side of the parent's client rectangle as it was when
// the base bounds were taken; a control anchored on neither side of an axis
// keeps its centre. Constraints clamp every size; AutoSize takes the
// preferred size on the axes ShouldAutoAdjust allows.
#include "LclControls.h"

#include "VtScopeGuard.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// TControl

void TControl::SetAlign(TAlign Value)
{
  if (FAlign == Value) return;
  FAlign = Value;
  UpdateBaseBounds(true, false, false);
  RequestAlign();
}

void TControl::SetAnchors(TAnchors Value)
{
  if (FAnchors == Value) return;
  FAnchors = Value;
  UpdateBaseBounds(true, false, false);
  RequestAlign();
}

void TControl::SetAutoSize(bool Value)
{
  if (FAutoSize == Value) return;
  FAutoSize = Value;
  if (Value) AdjustSize();
}

void TControl::AdjustSize()
{
  if (!FAutoSize) return;
  int width = 0, height = 0;
  GetPreferredSize(width, height);
  bool adjustWidth = true, adjustHeight = true;
  ShouldAutoAdjust(adjustWidth, adjustHeight);
  SetBounds(FLeft, FTop, adjustWidth ? width : FWidth, adjustHeight ? height : FHeight);
}

void TControl::CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool /*WithThemeSpace*/)
{
  PreferredWidth = 0;
  PreferredHeight = 0;
}

void TControl::GetPreferredSize(int& PreferredWidth, int& PreferredHeight, bool Raw, bool WithThemeSpace)
{
  PreferredWidth = 0;
  PreferredHeight = 0;
  CalculatePreferredSize(PreferredWidth, PreferredHeight, WithThemeSpace);
  if (PreferredWidth <= 0) PreferredWidth = FWidth;
  if (PreferredHeight <= 0) PreferredHeight = FHeight;
  if (!Raw) {
    PreferredWidth = FConstraints->ClampWidth(PreferredWidth);
    PreferredHeight = FConstraints->ClampHeight(PreferredHeight);
  }
}

void TControl::ShouldAutoAdjust(bool& AWidth, bool& AHeight)
{
  AWidth = !(FAlign == alTop || FAlign == alBottom || FAlign == alClient) &&
           !(FAlign == alNone && FAnchors.Contains(akLeft) && FAnchors.Contains(akRight));
  AHeight = !(FAlign == alLeft || FAlign == alRight || FAlign == alClient) &&
            !(FAlign == alNone && FAnchors.Contains(akTop) && FAnchors.Contains(akBottom));
}

void TControl::UpdateBaseBounds(bool StoreBounds, bool /*ParentClientChanged*/, bool /*UseLoadedValues*/)
{
  if (StoreBounds) FBaseBounds = BoundsRect();
  if (FParent) {
    const TRect client = FParent->ClientRect();
    FBaseParentClientSize = {client.Width(), client.Height()};
  }
  FBaseBoundsValid = true;
}

void TControl::RequestAlign()
{
  if (FParent) FParent->AlignAfterChange(this);
}

// ---------------------------------------------------------------------------
// TWinControl

void TWinControl::DisableAlign() { ++FAlignLevel; }

void TWinControl::EnableAlign()
{
  if (FAlignLevel == 0) return;
  if (--FAlignLevel == 0 && FAlignPending) ReAlign();
}

void TWinControl::ReAlign() { DoAlign(nullptr); }

void TWinControl::AlignAfterChange(TControl* AControl) { DoAlign(AControl); }

void TWinControl::DoAlign(TControl* AControl)
{
  if (FDestroying) return;
  if (FAlignLevel > 0 || FAligning) {
    FAlignPending = true;
    return;
  }
  FAligning = true;
  {
    const auto done = VtOnScopeExit([&] { FAligning = false; });
    // A child that resizes itself while being placed (AutoSize) asks again;
    // a few rounds settle it.
    for (int round = 0; round < 3; ++round) {
      FAlignPending = false;
      TRect r = ClientRect();
      AdjustClientRect(r);
      AlignControls(AControl, r);
      if (!FAlignPending) break;
    }
    FAlignPending = false;
  }
  ControlsAligned();
  if (AutoSize()) AdjustSize();
}

void TWinControl::AdjustClientRect(TRect& ARect) { InflateRect(ARect, -FBorderWidth, -FBorderWidth); }

namespace {
// The preferred size of an auto-sized control on the axes it may change.
void AutoSized(TControl& C, int& W, int& H)
{
  if (!C.AutoSize()) return;
  int pw = 0, ph = 0;
  C.GetPreferredSize(pw, ph);
  bool aw = true, ah = true;
  C.ShouldAutoAdjust(aw, ah);
  if (aw) W = pw;
  if (ah) H = ph;
}
}  // namespace

void TWinControl::AlignControls(TControl* /*AControl*/, TRect& ARect)
{
  static constexpr TAlign Order[] = {alTop, alBottom, alLeft, alRight, alClient};
  for (TAlign align : Order) {
    std::vector<TControl*> group;
    for (TControl* c : FControls)
      if (c->Visible() && c->Align() == align) group.push_back(c);
    std::stable_sort(group.begin(), group.end(), [align](const TControl* A, const TControl* B) {
      switch (align) {
        case alTop: return A->Top() < B->Top();
        case alBottom: return A->Top() + A->Height() > B->Top() + B->Height();
        case alLeft: return A->Left() < B->Left();
        case alRight: return A->Left() + A->Width() > B->Left() + B->Width();
        default: return false;
      }
    });
    for (TControl* c : group) {
      const TControlBorderSpacing& sp = c->BorderSpacing();
      const int l = sp.GetSpace(akLeft), t = sp.GetSpace(akTop), r = sp.GetSpace(akRight), b = sp.GetSpace(akBottom);
      int w = c->Width(), h = c->Height();
      AutoSized(*c, w, h);
      const TSizeConstraints& k = c->Constraints();
      switch (align) {
        case alTop:
          w = k.ClampWidth(ARect.Width() - l - r);
          h = k.ClampHeight(h);
          c->SetAlignedBounds(ARect.Left + l, ARect.Top + t, w, h);
          ARect.Top += t + c->Height() + b;
          break;
        case alBottom:
          w = k.ClampWidth(ARect.Width() - l - r);
          h = k.ClampHeight(h);
          c->SetAlignedBounds(ARect.Left + l, ARect.Bottom - b - h, w, h);
          ARect.Bottom -= t + c->Height() + b;
          break;
        case alLeft:
          w = k.ClampWidth(w);
          h = k.ClampHeight(ARect.Height() - t - b);
          c->SetAlignedBounds(ARect.Left + l, ARect.Top + t, w, h);
          ARect.Left += l + c->Width() + r;
          break;
        case alRight:
          w = k.ClampWidth(w);
          h = k.ClampHeight(ARect.Height() - t - b);
          c->SetAlignedBounds(ARect.Right - r - w, ARect.Top + t, w, h);
          ARect.Right -= l + c->Width() + r;
          break;
        case alClient:
          w = k.ClampWidth(ARect.Width() - l - r);
          h = k.ClampHeight(ARect.Height() - t - b);
          c->SetAlignedBounds(ARect.Left + l, ARect.Top + t, w, h);
          break;
        default: break;
      }
    }
  }

  // Anchored children, against the client rectangle through their base bounds.
  const TRect client = ClientRect();
  for (TControl* c : FControls) {
    if (!c->Visible() || c->Align() != alNone || !c->FBaseBoundsValid) continue;
    const TRect base = c->BaseBounds();
    const TSize baseClient = c->BaseParentClientSize();
    const int dx = client.Width() - baseClient.cx, dy = client.Height() - baseClient.cy;
    const TAnchors a = c->Anchors();
    int x = base.Left, y = base.Top, w = base.Width(), h = base.Height();
    if (a.Contains(akRight)) {
      if (a.Contains(akLeft))
        w += dx;
      else
        x += dx;
    } else if (!a.Contains(akLeft)) {
      x += dx / 2;
    }
    if (a.Contains(akBottom)) {
      if (a.Contains(akTop))
        h += dy;
      else
        y += dy;
    } else if (!a.Contains(akTop)) {
      y += dy / 2;
    }
    AutoSized(*c, w, h);
    const TSizeConstraints& k = c->Constraints();
    w = k.ClampWidth(w);
    h = k.ClampHeight(h);
    c->SetAlignedBounds(x, y, w, h);
  }
}

void TWinControl::CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool WithThemeSpace)
{
  TControl::CalculatePreferredSize(PreferredWidth, PreferredHeight, WithThemeSpace);
  bool any = false;
  int right = 0, bottom = 0;
  for (TControl* c : FControls) {
    if (!c->Visible()) continue;
    any = true;
    right = std::max(right, c->Left() + c->Width() + c->BorderSpacing().GetSpace(akRight));
    bottom = std::max(bottom, c->Top() + c->Height() + c->BorderSpacing().GetSpace(akBottom));
  }
  if (!any) return;
  // The frame on each side, and what lies above the client area (a form's
  // menu bar).
  const int frame = FrameWidth();
  PreferredWidth = right + 2 * (frame + FBorderWidth);
  PreferredHeight = bottom + ClientOffset().Y + frame + 2 * FBorderWidth;
}
