/*
 * Edits the grammar and the line weights of a text format on private copies. Init fills the copies
 * from the format, the two rule lists work on them through callbacks, and Apply copies them back.
 * The letter-case flags belong to elements and not to grammar items, so they are kept in a
 * separate map that the item dialog reads and updates. Since the lists are bound to the copies,
 * the copies are assigned to and never replaced.
 */
#include "FrameTextFormatGrammar.h"

#include "DlgTextGrammarItem.h"
#include "DlgTextWeightItem.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "FrameRuleTable.h"
#include "TextFormat.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiListBox.h"
#include "UiListTable.h"
#include "UiUtils.h"

#include <algorithm>
#include <utility>

constinit const TSettingsFrameClassRec TTextFormatGrammarFrame::ClassRec =
    SettingsFrameClassRecOf<TTextFormatGrammarFrame>("TTextFormatGrammarFrame");

TTextFormatGrammarFrame::TTextFormatGrammarFrame(TComponent* AOwner)
    : TSettingsFrameOf(AOwner), FGrammar(std::make_unique<TTextGrammar>()),
      FWeights(std::make_unique<TTextWeightList>())
{
  SetCaption(VtLoadResString(STextGrammarCaption));
  SetHelpKeyword("FormatTextGrammar");
  TRuleList::TEvents grammar;
  grammar.GetText = [this](int Index) { return FGrammar->GetItems(Index)->ToStr(); };
  grammar.RunDialog = [this](int Source, int Target, TVtModalDoneProc Done) {
    // A new item has no element to look up yet and starts with letter case significant.
    const bool caseSig = Source >= 0 ? GetElementCaseSigs(FGrammar->GetItems(Source)->Element()) : true;
    TTextGrammarItemDialog::ShowModalAsyncEx(this, *FGrammar, Source, Target, caseSig,
                                             [this, Target, Done = std::move(Done)](bool Ok, bool CaseSig) {
      // The element is read from the target after confirmation, so the flag goes to the element
      // the item has now, even if the dialog changed it. The bound check covers a target that was
      // not added.
      if (Ok && Target < FGrammar->Count()) SetElementCaseSigs(FGrammar->GetItems(Target)->Element(), CaseSig);
      Done(Ok);
    });
  };
  grammar.Changed = [this] { SomethingChanged(); };
  // The list receives a reference to the object in FGrammar, so that object has to stay the same
  // one while the page exists.
  GrammarList = new TRuleList(this, "Grammar", *FGrammar, true, std::move(grammar));
  GrammarListBox = GrammarList->List;
  // A starting height only; Resize divides the page between the two lists.
  GrammarListBox->SetHeight(180);

  WeightsLbl = new TUiLabel(this);
  WeightsLbl->SetName("WeightsLbl");
  WeightsLbl->SetBounds(8, 230, 300, 16);
  WeightsLbl->SetCaption(VtLoadResString(STextGrammarWeights));
  WeightsLbl->SetParent(this);
  TRuleTable::TEvents events;
  events.GetCells = [this](int Index, TVtStringDynArray& Cells) {
    const TTextWeightItem& item = *FWeights->GetItems(Index);
    Cells[0] = item.FindText();
    Cells[1] = PriorityStr(item.Priority());
  };
  events.RunDialog = [this](int Source, int Target, TVtModalDoneProc Done) {
    TTextWeightItemDialog::ShowModalAsyncEx(this, *FWeights, Source, Target, std::move(Done));
  };
  events.Changed = [this] { SomethingChanged(); };
  Weights = new TRuleTable(this, "Weights", *FWeights,
                           {VtFieldsToStr({VtLoadResString(STextGrammarWeightText), ""}),
                            VtFieldsToStr({VtLoadResString(STextGrammarWeightPriority), "64"})},
                           -1, false, std::move(events));
  WeightsTable = Weights->Table;
  WeightsLbl->SetFocusControl(WeightsTable);
}

// Defined here because the header only declares the grammar and weight list classes, and
// unique_ptr needs the complete types to delete them.
TTextFormatGrammarFrame::~TTextFormatGrammarFrame() = default;

bool TTextFormatGrammarFrame::GetElementCaseSigs(std::int32_t Element) const
{
  const auto it = FElementCaseSigs.find(Element);
  // An element without an entry counts as case-sensitive, so the map needs entries only for
  // exceptions.
  return it == FElementCaseSigs.end() || it->second;
}

void TTextFormatGrammarFrame::SetElementCaseSigs(std::int32_t Element, bool Value) { FElementCaseSigs[Element] = Value; }

void TTextFormatGrammarFrame::Init()
{
  const auto* format = dynamic_cast<const TTextFormat*>(GetFormat());
  if (!format) return;
  // Flags from an earlier loading must go, since only the false ones are entered below and an old
  // entry would otherwise survive.
  FElementCaseSigs.clear();
  for (std::int32_t e = 0; e < format->GetElementCaseSigCount(); ++e)
    if (!format->GetElementCaseSigs(e)) FElementCaseSigs[e] = false;
  FGrammar->Assign(format->Grammar());
  // Reset follows the assignment so that the list is rebuilt from the new content.
  GrammarList->Reset();
  FWeights->Assign(format->Weights());
  Weights->Reset();
}

void TTextFormatGrammarFrame::Apply()
{
  auto* format = dynamic_cast<TTextFormat*>(GetFormat());
  if (!format) return;
  // The map is sorted by key, so its last entry has the highest element; adding 1 turns that into
  // a count.
  const std::int32_t highest = FElementCaseSigs.empty() ? 0 : FElementCaseSigs.rbegin()->first + 1;
  // Covers both sides: with entries for 2 and 7 and a format count of 5, n is 8. Elements 0 to 7
  // are written, those without an entry as true.
  const std::int32_t n = std::max(highest, format->GetElementCaseSigCount());
  for (std::int32_t e = 0; e < n; ++e) format->SetElementCaseSigs(e, GetElementCaseSigs(e));
  format->Grammar().Assign(*FGrammar);
  format->Weights().Assign(*FWeights);
}

void TTextFormatGrammarFrame::EnableControls()
{
  TFileFormatFrame::EnableControls();
  GrammarList->EnableControls();
  Weights->EnableControls();
}

void TTextFormatGrammarFrame::Resize()
{
  TFileFormatFrame::Resize();
  // A resize can arrive while the base constructor or this one is still running. WeightsTable is
  // the last of the pointers used below to be set, so testing it covers them all.
  if (!WeightsTable) return;
  const int gap = ScaleValue(this, 8), small = ScaleValue(this, 4);
  // Kept at 1 or more, as a very narrow page would make the difference zero or negative.
  const int width = std::max(1, ClientWidth() - GrammarListBox->Left() - gap);
  // The label divides the page: at a height of 500 it sits at 300, and with an unscaled gap the
  // grammar list ends at 292.
  WeightsLbl->SetTop(ClientHeight() * 3 / 5);
  GrammarList->Place(GrammarListBox->Left(), GrammarListBox->Top(), width, WeightsLbl->Top() - gap);
  Weights->Place(GrammarListBox->Left(), WeightsLbl->Top() + WeightsLbl->Height() + small, width, ClientHeight() - gap);
}
