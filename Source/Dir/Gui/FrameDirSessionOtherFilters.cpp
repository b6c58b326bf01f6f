/*
 * Edits a private copy of the session's other filters through a TRuleList, which shows the rows
 * and runs the buttons. Init copies the session's list in, the callbacks given to the rule list
 * read and change the copy, and Apply copies it back if it differs.
 */
#include "FrameDirSessionOtherFilters.h"

#include "DirFilters.h"
#include "DirSession.h"
#include "DlgDirOtherFilterItem.h"
#include "FrameRuleTable.h"
#include "UiButtons.h"
#include "UiListBox.h"

constinit const TSettingsFrameClassRec TDirSessionOtherFiltersFrame::ClassRec =
    SettingsFrameClassRecOf<TDirSessionOtherFiltersFrame>("TDirSessionOtherFiltersFrame");
constinit const TSettingsFrameClassRec TDirMergeSessionOtherFiltersFrame::ClassRec =
    SettingsFrameClassRecOf<TDirMergeSessionOtherFiltersFrame>("TDirMergeSessionOtherFiltersFrame");

namespace {
TDirFilters* OfFiltersOf(TSession* Session)
{
  auto* dir = dynamic_cast<TDirSession*>(Session);
  return dir ? dir->GetFilters() : nullptr;
}
}  // namespace

// OtherFilters is created in the initializer list because the rule list made in the body is handed
// a reference to it.
TDirSessionOtherFiltersFrame::TDirSessionOtherFiltersFrame(TComponent* AOwner)
    : TSettingsFrameOf(AOwner), OtherFilters(std::make_unique<TDirOtherFilterList>())
{
  SetCaption(VtLoadResString(SDirSessionOtherFiltersCaption));
  SetHelpKeyword("SessionDirOtherFilters");
  TRuleList::TEvents events;
  // The row text is asked of the working copy by index on each call, so no separate list of
  // strings has to be kept in step.
  events.GetText = [this](int Index) { return OtherFilters->GetItems(Index)->ToStr(); };
  events.RunDialog = [this](int Source, int Target, TVtModalDoneProc Done) {
    TDirOtherFilterItemDialog::ShowModalAsyncEx(this, *OtherFilters, Source, Target, std::move(Done));
  };
  events.Changed = [this] { SomethingChanged(); };
  Filters = new TRuleList(this, "OtherFilters", *OtherFilters, false, std::move(events));
  // These are shortcuts to controls that the rule list made; the page creates none of its own.
  OtherFiltersListBox = Filters->List;
  OtherFiltersNewBtn = Filters->NewBtn;
  OtherFiltersDeleteBtn = Filters->DeleteBtn;
  OtherFiltersEditBtn = Filters->EditBtn;
  OtherFiltersCloneBtn = Filters->CloneBtn;
  Resize();
}

// Defined here, where TDirOtherFilterList is complete; the header only declares it, and the
// unique_ptr needs the full type to delete it.
TDirSessionOtherFiltersFrame::~TDirSessionOtherFiltersFrame() = default;

void TDirSessionOtherFiltersFrame::Init()
{
  TDirFilters* filters = OfFiltersOf(GetSession());
  if (!filters) return;
  // Fills the existing object instead of replacing the pointer, since the rule list was built on a
  // reference to that object. Reset comes after it, so that the list follows the new contents.
  OtherFilters->Assign(filters->OtherFilters());
  Filters->Reset();
}

void TDirSessionOtherFiltersFrame::Apply()
{
  TDirFilters* filters = OfFiltersOf(GetSession());
  // An equal list is left alone, so an OK without edits does not touch the session's filters.
  if (filters && !filters->OtherFilters().Equals(*OtherFilters)) filters->OtherFilters().Assign(*OtherFilters);
}

void TDirSessionOtherFiltersFrame::EnableControls() { Filters->EnableControls(); }

void TDirSessionOtherFiltersFrame::Resize()
{
  TSettingsFrameOf::Resize();
  // Filters is null until the constructor has built the rule list, and a resize before that has
  // nothing to place.
  if (!Filters) return;
  const int m = ScaleValue(this, 8);
  // A margin is taken off both sides: with m at 8, a client width of 400 gives a list area 384
  // wide.
  Filters->Place(m, m, ClientWidth() - 2 * m, ClientHeight() - m);
}

TDirMergeSessionOtherFiltersFrame::TDirMergeSessionOtherFiltersFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionDirMergeOtherFilters");
}
