/*
 * Shows the replacement rules in a three-column table and edits them on a private list. The
 * callbacks given to TRuleTable read that list by row index for texts and arrow, open the item
 * dialog on it and report edits through SomethingChanged. Init fills the list and then resets the
 * table, and Apply copies the list back to the session's rules.
 */
#include "FrameTextSessionReplacements.h"

#include "DlgTextReplacementItem.h"
#include "DvImageNames.h"
#include "FrameRuleTable.h"
#include "TextRules.h"
#include "TextSession.h"
#include "UiListTable.h"
#include "UiUtils.h"

#include <utility>

constinit const TSettingsFrameClassRec TTextSessionReplacementsFrame::ClassRec =
    SettingsFrameClassRecOf<TTextSessionReplacementsFrame>("TTextSessionReplacementsFrame");

TTextSessionReplacementsFrame::TTextSessionReplacementsFrame(TComponent* AOwner)
    : TSettingsFrameOf(AOwner), FReplacements(std::make_unique<TTextReplacementList>())
{
  SetCaption(VtLoadResString(STextReplacementsCaption));
  SetHelpKeyword("SessionTextReplacements");
  TRuleTable::TEvents events;
  events.GetCells = [this](int Index, TVtStringDynArray& Cells) {
    const TTextReplacementItem& item = *FReplacements->GetItems(Index);
    // The columns stand for sides, not for find and replace. A rule that finds "a" and puts "b"
    // shows a, b when the left is the source, and b, a with the arrow reversed when it is not.
    // Cells[1] gets no text, as the middle column is for the arrow.
    Cells[0] = item.LeftIsSrc() ? item.FindText() : item.ReplaceText();
    Cells[2] = item.LeftIsSrc() ? item.ReplaceText() : item.FindText();
  };
  events.GetImageIndex = [this](int Index, int& ImageIndex) {
    ImageIndex = FReplacements->GetItems(Index)->LeftIsSrc() ? imgSpecsForward : imgSpecsBack;
  };
  events.RunDialog = [this](int Source, int Target, TVtModalDoneProc Done) {
    TTextReplacementItemDialog::ShowModalAsyncEx(this, *FReplacements, Source, Target, std::move(Done));
  };
  events.Changed = [this] { SomethingChanged(); };
  Rules = new TRuleTable(this, "Replacements", *FReplacements,
                         {VtFieldsToStr({VtLoadResString(STextReplacementsLeft), ""}), VtFieldsToStr({"", "20"}),
                          VtFieldsToStr({VtLoadResString(STextReplacementsRight), ""})},
                         1, true, std::move(events));
  ReplacementsTable = Rules->Table;
}

// Needs the complete TTextReplacementList to delete it, which the header does not have.
TTextSessionReplacementsFrame::~TTextSessionReplacementsFrame() = default;

TTextSession* TTextSessionReplacementsFrame::TextSession() const { return dynamic_cast<TTextSession*>(GetSession()); }

void TTextSessionReplacementsFrame::Init()
{
  TTextSession* session = TextSession();
  if (!session) return;
  FReplacements->Assign(session->GetRules().Replacements());
  // Follows Assign so that the table starts from the newly loaded rules.
  Rules->Reset();
}

void TTextSessionReplacementsFrame::Apply()
{
  if (TTextSession* session = TextSession()) session->GetRules().Replacements().Assign(*FReplacements);
}

void TTextSessionReplacementsFrame::EnableControls()
{
  TSessionFrame::EnableControls();
  Rules->EnableControls();
}

void TTextSessionReplacementsFrame::Resize()
{
  TSessionFrame::Resize();
  // Null while the constructor is still building the table, when there is nothing to place.
  if (!Rules) return;
  const int gap = ScaleValue(this, 8);
  Rules->Place(ReplacementsTable->Left(), ReplacementsTable->Top(), ClientWidth() - ReplacementsTable->Left() - gap,
               ClientHeight() - gap);
}
