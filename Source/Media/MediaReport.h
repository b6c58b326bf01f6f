// The media report: the tag report of Media Compare ("Media" in its HTML
// class names), registered with the state classes and as the folder
// script's media-report (and mp3-report) command.
#pragma once

#include "DvTagReport.h"

class TMediaReportState : public TVtPersistentOf<TMediaReportState, TTagReportState> {
public:
  static const TSessionReportStateClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  std::string ID() const override { return "Media"; }
};
