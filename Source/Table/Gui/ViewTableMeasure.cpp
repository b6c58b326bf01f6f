/*
 * Measures text for the widths detector by turning UTF-8 into QString and rounding the horizontal
 * advance up to a whole number. Fonts are fetched through FontOf, which copies them under the same
 * lock SetFonts writes under, so the slower metrics work runs with the lock released.
 */
#include "ViewTableMeasure.h"

#include <QFontMetrics>
#include <QString>

#include <cmath>

QFont TTableFontMeasure::FontOf(int FontDef) const
{
  std::scoped_lock lock(FLock);
  return FontDef == TableFontHeader ? FHeader : FBody;
}

void TTableFontMeasure::SetFonts(const QFont& Body, const QFont& Header)
{
  std::scoped_lock lock(FLock);
  FBody = Body;
  FHeader = Header;
}

int TTableFontMeasure::TextWidth(int FontDef, std::string_view Text) const
{
  const QFontMetricsF metrics(FontOf(FontDef));
  return static_cast<int>(std::ceil(metrics.horizontalAdvance(QString::fromUtf8(Text.data(), static_cast<qsizetype>(Text.size())))));
}

int TTableFontMeasure::SegmentsWidth(int FontDef, const TTableTextSegDynArray& Segs, bool /*ShowWhiteSpace*/) const
{
  // Styled runs (differences, marks of tabs and line breaks) may be drawn
  // bold: measured so, they always fit.
  QFont plain = FontOf(FontDef);
  QFont styled = plain;
  styled.setBold(true);
  const QFontMetricsF plainMetrics(plain);
  const QFontMetricsF styledMetrics(styled);
  double width = 0;
  for (const TTableTextSeg& seg : Segs) {
    const QString text = QString::fromUtf8(seg.Text.data(), static_cast<qsizetype>(seg.Text.size()));
    width += (seg.Styled ? styledMetrics : plainMetrics).horizontalAdvance(text);
  }
  // Rounding once, after the sum, keeps fractions from piling up: runs of 10.4 and 10.4 give 21,
  // not 22.
  return static_cast<int>(std::ceil(width));
}

TTableFontMeasure& TableFontMeasure()
{
  static TTableFontMeasure measure;
  return measure;
}
