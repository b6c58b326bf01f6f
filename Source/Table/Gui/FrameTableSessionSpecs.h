// The session pages of table comparisons: the file comparisons' "Specs" and
// the line sessions' "Format" pages under the table help keywords, and the
// table view's page list (Specs, Format, Sheets, Columns, Rows).
// Main thread only.
#pragma once

#include "FrameFileSession.h"

class TTableSessionSpecsFrame : public TSettingsFrameOf<TTableSessionSpecsFrame, TFileSessionSpecsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTableSessionSpecsFrame(TComponent* AOwner);
};

class TTableSessionFormatsFrame : public TSettingsFrameOf<TTableSessionFormatsFrame, TLineSessionFormatsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTableSessionFormatsFrame(TComponent* AOwner);
};

// The pages of the table view's session dialog, in order: the Sheets page
// comes before the pages that read its pairing.
TSettingsFrameClassDynArray TableSessionFrameClasses();
