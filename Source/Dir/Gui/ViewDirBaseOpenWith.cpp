// Open With of the folder views: the entries of the preferences that suit the
// selection in the Open With submenus, and running one over the selection.
//
// Every item is one argument of the tool: a local item's path as its bytes
// are (a name that is not UTF-8 stays as it is), any other item's log spec,
// so no password reaches another process's command line; the entry's
// template is split into words
// before the names go in (DvOpenWith.h), so no name is ever read by a shell
// and bytes that are not UTF-8 stay as they are. The jobs run one after the
// other in a context of the view's; the view is disabled while they run and
// waits through the context's completion, so the window keeps painting while
// a tool runs. A view asked to close meanwhile closes afterwards; otherwise
// an entry with RefreshWhenDone refreshes the view.
#include "ViewDirBase.h"

#include "ActnDirBase.h"
#include "DirTreeView.h"
#include "DvExternalCmdJob.h"
#include "DvGeneralPrefs.h"
#include "DvJobs.h"
#include "DvMsgDlgs.h"
#include "DvOpenWith.h"
#include "UiMenus.h"
#include "VfsMain.h"
#include "VtFormat.h"

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::string_view DirOpenWithGroup = "OpenWith";

inline constexpr TVtResourceString SDirOpenWithExitCode{"viewdirbase.sopenwithexitcode",
                                                        "The tool ended with exit code %d."};

}  // namespace

std::vector<TDirOpenWithRun> DirOpenWithRuns(const TOpenWithItem& Entry, TDirTree& Tree, int ItemCount)
{
  std::vector<TDirOpenWithRun> runs;
  // A local item is its path, bytes as they are; any other its log spec,
  // which never holds a password.
  const auto spec = [](IVfsEntry* E) { return E->IsLocal() ? E->LocalSpec() : E->LogSpec(); };
  const auto existing = [&Tree](PVtNode Row, TDirSide Side) -> IVfsEntry* {
    if (!Tree.Supports(Side) || !TDirTree::Selected(Row).Contains(Side)) return nullptr;
    return Tree.GetEntry(Row, Side);
  };
  if (Entry.GetIs2Sided() && ItemCount == 2) {
    // The two items, left side first, whichever rows and sides hold them.
    std::vector<std::pair<IVfsEntry*, TDirSide>> items;
    for (const TDirSide side : {dsLeft, dsRight})
      for (PVtNode row = Tree.NextSelected(true, nullptr); row; row = Tree.NextSelected(true, row))
        if (IVfsEntry* e = existing(row, side)) items.push_back({e, side});
    if (items.size() >= 2) runs.push_back({spec(items[0].first), spec(items[1].first), items[0].second});
    return runs;
  }
  for (PVtNode row = Tree.NextSelected(true, nullptr); row; row = Tree.NextSelected(true, row)) {
    if (Entry.GetIs2Sided()) {
      IVfsEntry* left = existing(row, dsLeft);
      IVfsEntry* right = existing(row, dsRight);
      if (left)
        runs.push_back({spec(left), right ? spec(right) : std::string(), dsLeft});
      else if (right)
        runs.push_back({spec(right), {}, dsRight});
      continue;
    }
    for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
      if (IVfsEntry* e = existing(row, side)) runs.push_back({spec(e), {}, side});
  }
  return runs;
}

void TDirBaseView::OpenWithListExecute(void* /*Sender*/)
{
  TUiAction* action = FindAction("OpenWithList");
  if (!action) return;
  for (int i = 0; i < ComponentCount(); ++i)
    if (auto* item = dynamic_cast<TMenuItem*>(Components(i)); item && item->Action() == action)
      OpenWithListFill(*item);
}

void TDirBaseView::OpenWithListFill(TMenuItem& Menu)
{
  UiClearDyn(Menu, DirOpenWithGroup);
  if (!PrefsManager) return;
  // After the associated-application and Reveal items.
  int index = 0;
  for (int i = 0; i < Menu.Count(); ++i)
    if (auto* action = dynamic_cast<TUiAction*>(Menu.Items(i)->Action()))
      if (action->Name() == "AssocAppAction" || action->Name() == "RevealInFinderAction") index = i + 1;
  const TOpenWithList& list = GetDvPrefs().OpenWiths();
  for (int i = 0; i < list.Count(); ++i) {
    const TOpenWithItem* entry = list.GetItems(i);
    if (!entry->SupportsSelection(Selection.FileLikeCount, Selection.FolderCount)) continue;
    const std::string shown = VtAllowAmpersand(entry->Description());
    TUiMenuItem* item = UiAddDyn(Menu, DirOpenWithGroup, shown,
                                 VtHint(shown, Format(VtLoadResString(SDirOpenWithItemHint), {entry->Description()})),
                                 VtMethod<&TDirBaseView::OpenWithClick>(this), i, index++);
    item->SetShortCut(entry->ShortCut());
  }
}

void TDirBaseView::OpenWithClick(void* Sender)
{
  if (!PrefsManager) return;
  auto* item = dynamic_cast<TMenuItem*>(static_cast<TComponent*>(Sender));
  if (!item) return;
  const TOpenWithList& list = GetDvPrefs().OpenWiths();
  const auto index = static_cast<int>(item->Tag());
  if (index < 0 || index >= list.Count()) return;
  OpenWithRun(*list.GetItems(index));
}

void TDirBaseView::OpenWithRun(const TOpenWithItem& Entry)
{
  TreeFocus();
  TDirSession* session = GetSession();
  if (!session || FOpenWithContext) return;
  const std::vector<TDirOpenWithRun> runs = DirOpenWithRuns(Entry, session->Tree(), Selection.ItemCount);
  if (runs.empty()) return;
  // The entry may go with a change of the preferences meanwhile: a copy runs.
  auto entry = std::make_shared<TOpenWithItem>();
  entry->Assign(Entry);
  auto context = std::make_shared<TJobContext>(this);
  FOpenWithContext = context;
  ChildContext = context.get();
  Disable();
  std::vector<TExternalCmdJob*> jobs;
  std::string error;
  try {
    TJob* previous = nullptr;
    for (const TDirOpenWithRun& run : runs) {
      TExternalCmdJob* job = entry->JobCreate(context.get(), run.First, run.Second, session->GetSpecs(run.Side), 1, 1);
      if (previous) job->AddDependency(previous, jdtStrong);
      previous = job;
      jobs.push_back(job);
    }
    context->Run();
  } catch (const Exception& E) {
    error = E.Message();
    context->Cancel();
    context->WaitFor();
  }
  const std::weak_ptr<bool> alive = AliveFlag();
  auto finish = [this, alive, context, entry](const std::string& Error) {
    const std::shared_ptr<bool> living = alive.lock();
    if (!living || !*living) return;
    if (ChildContext == context.get()) ChildContext = nullptr;
    if (FOpenWithContext == context) FOpenWithContext.reset();
    Enable();
    ++FOpenWithRunCount;
    const bool refresh = entry->RefreshWhenDone();
    auto done = [this, alive, refresh] {
      const std::shared_ptr<bool> still = alive.lock();
      if (!still || !*still || CloseIfNeeded()) return;
      if (refresh) RefreshExecute(nullptr);
    };
    if (Error.empty()) {
      done();
      return;
    }
    DvMessageDlgAsync(this, Error, mtError, TMsgDlgButtons{mbOK}, TVtModalDoneProc([done](bool) { done(); }));
  };
  if (!error.empty() || jobs.empty()) {
    finish(error);
    return;
  }
  context->WaitFor([finish, context, jobs, entry] {
    std::string text;
    if (context->Status() == jcsError) {
      text = context->ErrorMessage();
    } else if (context->Status() == jcsSuccess) {
      // A tool that failed is not reported as done.
      for (TExternalCmdJob* job : jobs)
        if (job->CmdOptions().Contains(ecWaitFor) && job->ProcessExitCode() != 0) {
          text = Format(VtLoadResString(SOpenWithFailed), {entry->Description()}) + "\n" +
                 Format(VtLoadResString(SDirOpenWithExitCode), {job->ProcessExitCode()});
          break;
        }
    }
    finish(text);
  });
}
