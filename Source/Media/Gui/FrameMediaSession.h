// The session pages of Media Compare: the paths page and the Importance
// page of tag sessions, with the media pages' help.
#pragma once

#include "FrameFileSession.h"
#include "FrameTagSession.h"

class TMediaSessionSpecsFrame : public TSettingsFrameOf<TMediaSessionSpecsFrame, TFileSessionSpecsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TMediaSessionSpecsFrame(TComponent* AOwner);
};

class TMediaSessionFrame : public TSettingsFrameOf<TMediaSessionFrame, TTagSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TMediaSessionFrame(TComponent* AOwner);
};
