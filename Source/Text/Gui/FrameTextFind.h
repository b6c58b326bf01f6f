// The find and replace bar of the text views: the file views' bar
// (FrameFileFind.h) keeping its options in the text views' find state.
#pragma once

#include "FrameFileFind.h"
#include "TextViewStates.h"

class TTextFindFrame : public TFileFindFrame {
public:
  using TFileFindFrame::TFileFindFrame;

  // The state store's instance.
  TFileFindState& State() const override;
};
