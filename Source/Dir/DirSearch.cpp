// The content search job of a file row.
#include "DirSearch.h"

#include "DirFilters.h"
#include "DirTree.h"
#include "DvFileContent.h"
#include "DvFileSession.h"
#include "DvRuntimeVars.h"
#include "DvSessionManager.h"
#include "VtFormat.h"
#include "VtLineList.h"
#include "VtLineParse.h"

#include <cstdint>
#include <memory>
#include <string>

// Made through the context's MakeJob and handed back as the base type, so the caller works with
// TDirTreeSearchJob; the constructor copies the find definitions during this call.
TDirTreeSearchJob* DirCreateContentSearchJob(TJobContext* Context, TDirTree& Tree, PVtNode Row)
{
  return Context->MakeJob<TDirContentSearchJob>(Tree, Row);
}

TDirContentSearchJob::TDirContentSearchJob(TJobContext* AContext, TDirTree& ATree, PVtNode ARow)
    : TDirTreeSearchJob(AContext, ATree, ARow)
{
  if (const TDirFilters* filters = ATree.GetFilters()) {
    const TDirOtherFilterList& list = filters->OtherFilters();
    for (int i = 0; i < list.Count(); ++i) {
      const auto* item = dynamic_cast<const TDirContentFilterItem*>(list.GetItems(i));
      // Other kinds of filter item fail the cast and are skipped, as are content items without a
      // text. If nothing is left, Execute ends without loading a file.
      if (item && !item->FindText().empty()) FItems.push_back({item->GetFindDef(), item->IsNon()});
    }
  }
}

void TDirContentSearchJob::Init()
{
  // Execute sets the mask once, at its end, so a job that throws or is cancelled midway leaves
  // this zero.
  SetContentFiltered(0);
  SetThreadGroup(Context()->GetThreadGroup(ThreadGroupName));
  SetThreadPriority(DvFileComparePriority);
  // The first side with a non-empty log spec names the whole job: left, then right, then center.
  for (const TDirSide side : {dsLeft, dsRight, dsCenter}) {
    if (!Tree().Supports(side)) continue;
    const std::string spec = EntryToLogSpec(Entries()[side].get());
    if (spec.empty()) continue;
    SetInfoString(spec);
    SetErrorStringPrefix(Format(VtLoadResString(SDirSearchFailed), {spec}));
    break;
  }
  TDirTreeSearchJob::Init();
}

bool TDirContentSearchJob::SearchLines(TVtFind& Find, TVtLineList& Lines)
{
  for (std::int32_t i = 0; Lines.Exists(i); ++i) {
    CheckForCancel(this);
    // One TVtFind serves all lines, so text and position are set anew for each. A match cannot
    // span two lines.
    Find.SetInputStr(Lines.GetItems(i)->Text);
    Find.SetInputStrIndex(1);
    if (Find.Match(true)) return true;
  }
  return false;
}

void TDirContentSearchJob::Execute()
{
  if (FItems.empty()) return;
  const TSessionClass textClass = TextEditSessionClass;
  // The InheritsFrom test is what makes the static_cast below valid.
  if (!textClass || !textClass->Factory || !textClass->InheritsFrom(&TFileSession::ClassRec))
    throw EJobError(VtLoadResString(SDirSearchNoTextKind));
  // One session reads the files of every side, one after the other.
  std::unique_ptr<TSession> session = textClass->CreateSession();
  auto* text = static_cast<TFileSession*>(session.get());
  if (SessionManagerAssigned()) text->New(nullptr);
  TVtFind find;
  std::uint8_t filtered = 0;
  for (const TDirSide side : {dsLeft, dsRight, dsCenter}) {
    IVfsEntry* entry = Entries()[side].get();
    if (!entry) continue;  // none there, or a side the tree does not have
    // Every side is loaded into the session's left slot; the result bit comes from side, not from
    // fsLeft.
    text->SetEntry(fsLeft, entry);
    if (!text->GetEntry(fsLeft)) continue;
    // An error names the file it came from.
    SetErrorStringPrefix(Format(VtLoadResString(SDirSearchFailed), {EntryToLogSpec(entry)}));
    std::string error;
    if (!text->Generate(Context(), genCompareFull, error)) throw EJobError(error);
    CheckForCancel(this);
    TFileContent* content = text->GetCon(fsLeft);
    if (content && !content->ErrorMsg().empty()) throw EJobError(content->ErrorMsg());
    TVtLineList* lines = content ? content->GetList() : nullptr;
    if (!lines) throw EJobError(VtLoadResString(SDirSearchNotText));
    for (const TItem& item : FItems) {
      find.SetFindDef(item.Def);
      // A match gives true: true != false excludes for a plain item, true != true keeps for a
      // negated one. One excluding item settles the side, hence the break.
      if (SearchLines(find, *lines) != item.IsNon) {
        filtered |= static_cast<std::uint8_t>(1u << side);
        break;
      }
    }
  }
  SetContentFiltered(filtered);
}
