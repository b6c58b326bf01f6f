/*
 * Gives seven settings pages their class record and help topic, and leaves controls, loading and
 * applying to the page classes they derive from. Each record is a constant built from the class
 * and its name as text. Each constructor lets the inherited page build itself first and sets its
 * own help keyword afterwards.
 */
#include "FrameTextSession.h"

// With constinit the compiler rejects an initializer that would need run time, so the records are
// complete before any dynamic initialization starts.
constinit const TSettingsFrameClassRec TTextSessionSpecsFrame::ClassRec =
    SettingsFrameClassRecOf<TTextSessionSpecsFrame>("TTextSessionSpecsFrame");
constinit const TSettingsFrameClassRec TTextSessionFormatsFrame::ClassRec =
    SettingsFrameClassRecOf<TTextSessionFormatsFrame>("TTextSessionFormatsFrame");
constinit const TSettingsFrameClassRec TTextMergeSessionSpecsFrame::ClassRec =
    SettingsFrameClassRecOf<TTextMergeSessionSpecsFrame>("TTextMergeSessionSpecsFrame");
constinit const TSettingsFrameClassRec TTextMergeSessionFormatsFrame::ClassRec =
    SettingsFrameClassRecOf<TTextMergeSessionFormatsFrame>("TTextMergeSessionFormatsFrame");
constinit const TSettingsFrameClassRec TTextMergeSessionImportanceFrame::ClassRec =
    SettingsFrameClassRecOf<TTextMergeSessionImportanceFrame>("TTextMergeSessionImportanceFrame");
constinit const TSettingsFrameClassRec TTextMergeSessionAlignmentFrame::ClassRec =
    SettingsFrameClassRecOf<TTextMergeSessionAlignmentFrame>("TTextMergeSessionAlignmentFrame");
constinit const TSettingsFrameClassRec TTextFormatGeneralFrame::ClassRec =
    SettingsFrameClassRecOf<TTextFormatGeneralFrame>("TTextFormatGeneralFrame");

TTextSessionSpecsFrame::TTextSessionSpecsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionTextSpecs");
}

TTextSessionFormatsFrame::TTextSessionFormatsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionTextFormats");
}

TTextMergeSessionSpecsFrame::TTextMergeSessionSpecsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionTextMergeSpecs");
}

TTextMergeSessionFormatsFrame::TTextMergeSessionFormatsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionTextMergeFormats");
}

// The inherited constructor has by now set "SessionTextImportance" as the keyword. The call in
// this body comes later and replaces it, so the merge page opens its own topic.
TTextMergeSessionImportanceFrame::TTextMergeSessionImportanceFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionTextMergeImportance");
}

// Replaces the inherited "SessionTextAlignment" keyword in the same way.
TTextMergeSessionAlignmentFrame::TTextMergeSessionAlignmentFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionTextMergeAlignment");
}

TTextFormatGeneralFrame::TTextFormatGeneralFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("FormatTextGeneral");
}
