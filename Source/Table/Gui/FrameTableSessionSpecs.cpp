/*
 * Supplies the table view's settings dialog with its ordered list of pages, and defines two of
 * them, which keep the behaviour of the pages they derive from and set their own help keyword.
 */
#include "FrameTableSessionSpecs.h"

#include "FrameTableSessionColumns.h"
#include "FrameTableSessionRows.h"
#include "FrameTableSessionSheets.h"

constinit const TSettingsFrameClassRec TTableSessionSpecsFrame::ClassRec =
    SettingsFrameClassRecOf<TTableSessionSpecsFrame>("TTableSessionSpecsFrame");
constinit const TSettingsFrameClassRec TTableSessionFormatsFrame::ClassRec =
    SettingsFrameClassRecOf<TTableSessionFormatsFrame>("TTableSessionFormatsFrame");

TTableSessionSpecsFrame::TTableSessionSpecsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionTableSpecs");
}

TTableSessionFormatsFrame::TTableSessionFormatsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionTableFormats");
}

TSettingsFrameClassDynArray TableSessionFrameClasses()
{
  // The list holds the addresses of static class records; no page is created here.
  return {&TTableSessionSpecsFrame::ClassRec, &TTableSessionFormatsFrame::ClassRec,
          &TTableSessionSheetsFrame::ClassRec, &TTableSessionColumnsFrame::ClassRec,
          &TTableSessionRowsFrame::ClassRec};
}
