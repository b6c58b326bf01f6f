#include "FrameHexSessionPages.h"

#include "FrameHexSession.h"

constinit const TSettingsFrameClassRec THexSessionSpecsFrame::ClassRec =
    SettingsFrameClassRecOf<THexSessionSpecsFrame>("THexSessionSpecsFrame");
constinit const TSettingsFrameClassRec THexSessionFormatsFrame::ClassRec =
    SettingsFrameClassRecOf<THexSessionFormatsFrame>("THexSessionFormatsFrame");

TSettingsFrameClassDynArray HexSessionFrameClasses()
{
  return {&THexSessionSpecsFrame::ClassRec, &THexSessionFormatsFrame::ClassRec, &THexSessionFrame::ClassRec};
}

THexSessionSpecsFrame::THexSessionSpecsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionHexSpecs");
}

THexSessionFormatsFrame::THexSessionFormatsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionHexFormats");
}
