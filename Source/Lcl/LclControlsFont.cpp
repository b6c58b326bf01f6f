/*
 * Thin forwarders that keep the calls into TFont and TCanvas out of the control code.
 */
#include "LclControlsFont.h"

#include "LclTypes.h"

std::unique_ptr<TFont> LclNewControlFont() { return std::make_unique<TFont>(); }

void LclSetFontChangeHandler(TFont& Font, const TNotifyEvent& Handler) { Font.OnChange = Handler; }

void LclAssignFont(TFont& Dest, const TFont& Source) { Dest.Assign(const_cast<TFont*>(&Source)); }

QFont LclQFont(const TFont& Font) { return Font.QtFont(); }

void LclScaleFont(TFont& Font, int M, int D)
{
  // A height of 0 stays untouched; -12 scaled by 144 / 96 becomes -18.
  if (Font.Height() != 0) Font.SetHeight(MulDiv(Font.Height(), M, D));
}

std::unique_ptr<TCanvas> LclNewControlCanvas() { return std::make_unique<TCanvas>(); }

void LclBindCanvas(TCanvas& Canvas, QPainter* Painter) { Canvas.BindPainter(Painter); }
