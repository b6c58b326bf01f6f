/*
 * Defines the class records of four settings pages, the page lists for the hex session dialog and
 * the hex formats, and constructors that give each page its own help keyword. The lists hold
 * addresses of static records, so asking for a list creates no page.
 */
#include "FrameHexSessionPages.h"

#include "FrameHexSession.h"

// With constinit the compiler rejects a record that would need run-time initialization, so the
// records are ready before static initializers such as the view registration in ViewHex.cpp run.
constinit const TSettingsFrameClassRec THexSessionSpecsFrame::ClassRec =
    SettingsFrameClassRecOf<THexSessionSpecsFrame>("THexSessionSpecsFrame");
constinit const TSettingsFrameClassRec THexSessionFormatsFrame::ClassRec =
    SettingsFrameClassRecOf<THexSessionFormatsFrame>("THexSessionFormatsFrame");
constinit const TSettingsFrameClassRec THexFormatGeneralFrame::ClassRec =
    SettingsFrameClassRecOf<THexFormatGeneralFrame>("THexFormatGeneralFrame");
constinit const TSettingsFrameClassRec THexFormatConversionFrame::ClassRec =
    SettingsFrameClassRecOf<THexFormatConversionFrame>("THexFormatConversionFrame");

TSettingsFrameClassDynArray HexSessionFrameClasses()
{
  return {&THexSessionSpecsFrame::ClassRec, &THexSessionFormatsFrame::ClassRec, &THexSessionFrame::ClassRec};
}

// The general page is not in this list; ViewHex.cpp hands its record to the view class separately.
TSettingsFrameClassDynArray HexFormatFrameClasses() { return {&THexFormatConversionFrame::ClassRec}; }

THexSessionSpecsFrame::THexSessionSpecsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionHexSpecs");
}

THexSessionFormatsFrame::THexSessionFormatsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionHexFormats");
}

THexFormatGeneralFrame::THexFormatGeneralFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("FormatHexGeneral");
}

THexFormatConversionFrame::THexFormatConversionFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("FormatHexConversion");
}
