/*
 * Defines the class records of the two media session pages and gives each its own help keyword;
 * their other behaviour comes from the file and tag pages they derive from.
 */
#include "FrameMediaSession.h"

constinit const TSettingsFrameClassRec TMediaSessionSpecsFrame::ClassRec =
    SettingsFrameClassRecOf<TMediaSessionSpecsFrame>("TMediaSessionSpecsFrame");
constinit const TSettingsFrameClassRec TMediaSessionFrame::ClassRec =
    SettingsFrameClassRecOf<TMediaSessionFrame>("TMediaSessionFrame");

TMediaSessionSpecsFrame::TMediaSessionSpecsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionMediaSpecs");
}

TMediaSessionFrame::TMediaSessionFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionMediaImportance");
}
