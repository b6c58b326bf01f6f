/*
 * Captures the open main windows, their tabs and stacking into a workspace item, and rebuilds
 * windows from such an item. Storing walks the windows in creation order and keeps stacking apart
 * as ranks, where a higher number is nearer the front. Restoring works in passes: it closes the
 * present windows, creates the stored ones with their tabs and sessions, then activates tabs and
 * raises windows by ascending rank. Parent links are window and tab indexes, so creation follows
 * the stored order and stacking is applied only afterwards.
 */
#include "DvWorkspaceWindows.h"

#include "DvDirSession.h"
#include "DvFileSession.h"
#include "DvSessionManager.h"
#include "DvViews.h"
#include "DvWorkspaces.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <numeric>

namespace {

// The main windows front to back, as the screen stacks them.
std::vector<TViewForm*> ViewFormsFrontToBack()
{
  std::vector<TViewForm*> result;
  for (int i = 0; i < DvScreenFormCount(); ++i)
    if (auto* form = dynamic_cast<TViewForm*>(DvScreenForm(i));
        form && std::find(ViewForms().begin(), ViewForms().end(), form) != ViewForms().end())
      result.push_back(form);
  return result;
}

// SessionClass is always written: it is nullptr for an empty or unregistered name, which the
// caller takes as a tab without a session to load.
TViewClass ViewClassOfName(const std::string& SessionClassName, TSessionClass& SessionClass)
{
  SessionClass = nullptr;
  int index = -1;
  if (!SessionClassName.empty() && GetSessionClasses().Find(SessionClassName, index))
    SessionClass = GetSessionClasses().Items(index);
  return SessionClass ? GetSessionViewClass(SessionClass) : nullptr;
}

// Indexes of Items ordered by ascending ZOrder, unknown ranks first.
template <class T>
std::vector<std::size_t> ByZOrder(const std::vector<T>& Items)
{
  std::vector<std::size_t> order(Items.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // Ranks {2, -1, 0} give the order {1, 2, 0}. The sort is stable, so items sharing a rank, such
  // as several at -1, keep their stored order.
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t A, std::size_t B) { return Items[A].ZOrder < Items[B].ZOrder; });
  return order;
}

}  // namespace

void WorkspaceStore(TWorkspaceItem& Item)
{
  const std::vector<TViewForm*>& forms = ViewForms();
  const std::vector<TViewForm*> stacked = ViewFormsFrontToBack();
  std::vector<TWindowItem> windows;
  for (TViewForm* form : forms) {
    if (form->Closing()) continue;
    TWindowItem window;
    window.PosStr = DvFormPosToStr(form);
    const auto at = std::find(stacked.begin(), stacked.end(), form);
    // The screen list runs front to back, so the rank is reversed: of three windows the front one
    // gets 3 - 0 - 1 = 2 and the rear one 0. A window the screen does not list gets -1.
    window.ZOrder = at == stacked.end() ? -1 : static_cast<std::int32_t>(stacked.end() - at - 1);
    const std::vector<TView*>& views = form->ViewStack();
    for (int i = 0; i < form->GetTabCount(); ++i) {
      TView* view = form->GetViews(i);
      TTabItem tab;
      const auto rank = std::find(views.begin(), views.end(), view);
      // ViewStack already runs back to front, so the position serves as the rank and the active
      // view has the highest.
      tab.ZOrder = rank == views.end() ? -1 : static_cast<std::int32_t>(rank - views.begin());
      if (TSession* session = view->Session()) {
        tab.SessionClass = std::string(session->SessionClass()->ClassName);
        tab.SessionName = session->LongName();
        auto* file = dynamic_cast<TFileSession*>(session);
        TDirBaseSession* parent = file ? file->Dir() : nullptr;
        // A session with a name is found again by that name. An unnamed file session opened from a
        // folder session needs its parent's position and its own specs instead.
        if (tab.SessionName.empty() && parent) {
          for (std::size_t w = 0; w < forms.size() && tab.ParentTab < 0; ++w)
            for (int t = 0; t < forms[w]->GetTabCount(); ++t)
              if (forms[w]->GetViews(t)->Session() == parent) {
                tab.ParentWindow = static_cast<std::int32_t>(w);
                tab.ParentTab = t;
                break;
              }
          for (const TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput})
            if (file->Supports(side)) tab.Specs[side] = file->GetSpecs(side);
        }
      }
      window.Tabs.push_back(std::move(tab));
    }
    windows.push_back(std::move(window));
  }
  Item.SetWindows(std::move(windows));
}

void WorkspaceRestore(const TWorkspaceItem& Item)
{
  if (!ViewForms().empty()) {
    WorkspaceReloading = true;
    const auto reloading = VtOnScopeExit([] { WorkspaceReloading = false; });
    DvExit();
    // Closing can be refused, by a confirmation or a modal dialog. If a window is still open, the
    // restore stops before creating anything. Closed windows may stay in the list until they are
    // freed, hence the test of Closing.
    for (TViewForm* form : ViewForms())
      if (!form->Closing()) return;
  }
  const auto reloading = VtOnScopeExit([] { WorkspaceReloading = false; });
  std::vector<TViewForm*> made;
  {
    WorkspaceLoading = true;
    const auto loading = VtOnScopeExit([] { WorkspaceLoading = false; });
    for (const TWindowItem& window : Item.Windows()) {
      TViewForm* form = nullptr;
      for (std::size_t t = 0; t < window.Tabs.size(); ++t) {
        const TTabItem& tab = window.Tabs[t];
        TSessionClass sessionClass = nullptr;
        TViewClass viewClass = ViewClassOfName(tab.SessionClass, sessionClass);
        TView* view;
        if (!form) {
          form = new TViewForm(viewClass, false, 0);
          made.push_back(form);
          // The constructor has already made the first tab, so adding one here would leave an
          // extra tab.
          view = form->GetViews(0);
        } else {
          view = form->AddTab(viewClass, form->GetTabCount(), false);
        }
        if (!sessionClass) continue;
        if (!tab.SessionName.empty() && SessionManagerAssigned()) {
          if (TVtXMLElement* node = SessionManager().NodeOf(tab.SessionClass, tab.SessionName, false))
            view->Open(node);
        } else if (tab.ParentWindow >= 0 && tab.ParentTab >= 0 &&
                   static_cast<std::size_t>(tab.ParentWindow) < made.size()) {
          // The parent is looked up among the windows made so far, which is why they are collected
          // in stored order.
          TViewForm* parentForm = made[static_cast<std::size_t>(tab.ParentWindow)];
          TView* parentView = tab.ParentTab < parentForm->GetTabCount() ? parentForm->GetViews(tab.ParentTab) : nullptr;
          TFileSessionData data;
          data.SessionClass = sessionClass;
          data.Specs = tab.Specs;
          TDirBaseSession* parent = parentView ? parentView->GetDirSession() : nullptr;
          FileDataNew(data, parent);
          view->FileNew(data, parent);
        }
      }
      // A stored window without tabs still gets a form. This keeps made and Item.Windows() index
      // for index, as the last loop requires.
      if (!form) {
        form = new TViewForm(nullptr, false, 0);
        made.push_back(form);
      }
      // Each activation puts its view on top of the earlier ones, so ascending order rebuilds the
      // stack and leaves the highest rank active.
      for (const std::size_t t : ByZOrder(window.Tabs))
        if (static_cast<int>(t) < form->GetTabCount()) form->SetActiveView(form->GetViews(static_cast<int>(t)));
    }
  }
  if (made.empty()) return void(new TViewForm(nullptr, false, 0));
  // Shown first: showing places a window by its own rules.
  for (const std::size_t w : ByZOrder(Item.Windows())) {
    made[w]->Show();
    if (!Item.Windows()[w].PosStr.empty()) DvFormPosApply(made[w], Item.Windows()[w].PosStr);
    // Raising from the rear forwards leaves the window with the highest rank in front.
    BringWindowToFront(made[w]);
  }
}
