// The find and replace bar of the table view: the file views' bar
// (FrameFileFind.h) keeping its options in the table views' find state
// (TTableFindState, TableViewStates.h).
#pragma once

#include "FrameFileFind.h"

class TTableFindFrame : public TFileFindFrame {
public:
  using TFileFindFrame::TFileFindFrame;

  // The state store's instance.
  TFileFindState& State() const override;
};
