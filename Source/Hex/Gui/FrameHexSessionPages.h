// The file sessions' Specs and Format pages under the hex help keywords.
// Apart from the hex engine's headers: the line sessions' headers these
// pages include name their own alignment kinds like the hex rules do.
#pragma once

#include "FrameFileSession.h"

class THexSessionSpecsFrame : public TSettingsFrameOf<THexSessionSpecsFrame, TFileSessionSpecsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit THexSessionSpecsFrame(TComponent* AOwner);
};

class THexSessionFormatsFrame : public TSettingsFrameOf<THexSessionFormatsFrame, TFileSessionFormatsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit THexSessionFormatsFrame(TComponent* AOwner);
};
