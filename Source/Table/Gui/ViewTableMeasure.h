// The widths detector's measure on the display's fonts: the table display
// font for cells and the header font for column names, as the table view's
// settings pass last set them. Measured with the fonts' metrics from the
// comparison's job thread; the fonts are copied under a lock.
#pragma once

#include "TableDetect.h"

#include <QFont>

#include <mutex>
#include <string_view>

class TTableFontMeasure final : public TTableTextMeasure {
public:
  int TextWidth(int FontDef, std::string_view Text) const override;
  int SegmentsWidth(int FontDef, const TTableTextSegDynArray& Segs, bool ShowWhiteSpace) const override;
  // Main thread: the fonts the grids draw with.
  void SetFonts(const QFont& Body, const QFont& Header);

private:
  QFont FontOf(int FontDef) const;

  mutable std::mutex FLock;
  QFont FBody;
  QFont FHeader;
};

// The measure the table views install for the detector.
TTableFontMeasure& TableFontMeasure();
