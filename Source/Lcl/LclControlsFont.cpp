#include "LclControlsFont.h"

#include <QApplication>

std::unique_ptr<TFont> LclNewControlFont() { return std::make_unique<TFont>(); }

void LclSetFontChangeHandler(TFont& Font, const TNotifyEvent& Handler) { Font.OnChange = Handler; }

void LclAssignFont(TFont& Dest, const TFont& /*Source*/)
{
  if (Dest.OnChange) Dest.OnChange(&Dest);
}

QFont LclQFont(const TFont& /*Font*/) { return QApplication::font(); }

std::unique_ptr<TCanvas> LclNewControlCanvas() { return std::make_unique<TCanvas>(); }

void LclBindCanvas(TCanvas& Canvas, QPainter* Painter) { Canvas.Painter = Painter; }

void LclScaleFont(TFont& /*Font*/, int /*M*/, int /*D*/) {}
