/*
 * Lets the user edit a session's colour replacements on a private list and gives thin page classes
 * their picture help keywords. Init copies the session's list into FWorking, the rule table and
 * the item dialog change that copy, and Apply copies it back. The table asks for its cells, arrows
 * and dialogs through the callbacks set up in the constructor.
 */
#include "FramePixSessionReplacements.h"

#include "DlgPixReplacementItem.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "FrameRuleTable.h"
#include "PixRules.h"
#include "PixSession.h"
#include "UiButtons.h"
#include "UiImgList.h"
#include "UiListTable.h"
#include "UiUtils.h"
#include "VtGraphics.h"

#include <algorithm>

constinit const TSettingsFrameClassRec TPixSessionReplacementsFrame::ClassRec =
    SettingsFrameClassRecOf<TPixSessionReplacementsFrame>("TPixSessionReplacementsFrame");
constinit const TSettingsFrameClassRec TPixSessionSpecsFrame::ClassRec =
    SettingsFrameClassRecOf<TPixSessionSpecsFrame>("TPixSessionSpecsFrame");
constinit const TSettingsFrameClassRec TPixSessionFormatsFrame::ClassRec =
    SettingsFrameClassRecOf<TPixSessionFormatsFrame>("TPixSessionFormatsFrame");

constinit const TSettingsFrameClassRec TPixFormatGeneralFrame::ClassRec =
    SettingsFrameClassRecOf<TPixFormatGeneralFrame>("TPixFormatGeneralFrame");
constinit const TSettingsFrameClassRec TPixFormatConversionFrame::ClassRec =
    SettingsFrameClassRecOf<TPixFormatConversionFrame>("TPixFormatConversionFrame");

TSettingsFrameClassDynArray PixFormatFrameClasses() { return {&TPixFormatConversionFrame::ClassRec}; }

TPixFormatGeneralFrame::TPixFormatGeneralFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("FormatPixGeneral");
}

TPixFormatConversionFrame::TPixFormatConversionFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("FormatPixConversion");
}

TPixSessionSpecsFrame::TPixSessionSpecsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionPixSpecs");
}

TPixSessionFormatsFrame::TPixSessionFormatsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionPixFormats");
}

TPixSessionReplacementsFrame::TPixSessionReplacementsFrame(TComponent* AOwner)
    : TSettingsFrameOf(AOwner), FWorking(std::make_unique<TPixReplacementList>())
{
  SetCaption(VtLoadResString(SPixReplacementsCaption));
  SetHelpKeyword("SessionPixReplacements");
  TRuleTable::TEvents events;
  // Cells 0 and 2 are the left and right colours; column 1 is left to the arrow image. An item
  // that finds red on the right and replaces it with blue shows blue on the left and red on the
  // right.
  events.GetCells = [this](int Index, TVtStringDynArray& Cells) {
    const TPixReplacementItem& item = *FWorking->Items(Index);
    Cells[0] = VtColorToStr(item.LeftIsSrc() ? item.FindColor() : item.ReplaceColor());
    Cells[2] = VtColorToStr(item.LeftIsSrc() ? item.ReplaceColor() : item.FindColor());
  };
  events.GetImageIndex = [this](int Index, int& ImageIndex) {
    ImageIndex = FWorking->Items(Index)->LeftIsSrc() ? imgSpecsForward : imgSpecsBack;
  };
  events.RunDialog = [this](int Source, int Target, TVtModalDoneProc Done) {
    // The dialog writes straight into the working list, so Done has only to tell the table whether
    // something was stored.
    TPixReplacementItemDialog::ShowModalAsyncEx(this, *FWorking, Source, Target, std::move(Done));
  };
  events.Changed = [this] { SomethingChanged(); };
  // The table is given the list object itself, so that object has to stay the same for the page's
  // lifetime. Init therefore assigns into it and does not replace it.
  Rules = new TRuleTable(this, "Replacements", *FWorking,
                         {VtFieldsToStr({VtLoadResString(SPixReplacementsLeft), ""}), VtFieldsToStr({"", "20"}),
                          VtFieldsToStr({VtLoadResString(SPixReplacementsRight), ""})},
                         1, true, std::move(events));
  ReplacementsTable = Rules->Table;
}

// Defined here, where TPixReplacementList is a complete type: the header only declares it, and
// unique_ptr needs the full type to delete it.
TPixSessionReplacementsFrame::~TPixSessionReplacementsFrame() = default;

// Null when there is no session or it is of another kind; Init and Apply then do nothing.
TPixSession* TPixSessionReplacementsFrame::PixSession() const { return dynamic_cast<TPixSession*>(GetSession()); }

void TPixSessionReplacementsFrame::Init()
{
  TPixSession* session = PixSession();
  if (!session) return;
  FWorking->Assign(session->GetRules().Replacements());
  // The rows come from FWorking, so the table is reset after the copy and not before.
  Rules->Reset();
}

void TPixSessionReplacementsFrame::Apply()
{
  if (TPixSession* session = PixSession()) session->GetRules().Replacements().Assign(*FWorking);
}

void TPixSessionReplacementsFrame::EnableControls()
{
  TSessionFrame::EnableControls();
  Rules->EnableControls();
}

void TPixSessionReplacementsFrame::Resize()
{
  TSessionFrame::Resize();
  // The table is created late in the constructor, so a resize before that finds Rules null.
  if (!Rules) return;
  const int gap = ScaleValue(this, 8);
  // The width keeps the gap free at the right edge: a client width of 400 with Left at 8 and a gap
  // of 8 gives 384.
  Rules->Place(ReplacementsTable->Left(), ReplacementsTable->Top(), ClientWidth() - ReplacementsTable->Left() - gap,
               ClientHeight() - gap);
}
