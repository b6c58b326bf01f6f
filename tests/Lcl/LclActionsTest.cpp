/*
 * Exercises actions, their links and action lists without any window: plain components act as
 * clients, and what reaches them is compared as lists of strings. A change to an action goes out
 * through its registered links, which write it into a journal shared by the clients of a test, so
 * both the receivers and the order show. Execution runs the other way, from a link, a shortcut or
 * a list to the action and on to handlers that log their calls. Declaration order matters in these
 * tests, because links, lists and actions unregister from one another when they are destroyed.
 */
#include "LclActions.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A client's link that writes every value it is handed, and every change,
// into its client's journal.
class TJournalLink : public TActionLink {
public:
  TJournalLink(TComponent* AClient, std::vector<std::string>& AJournal)
      : TActionLink(AClient), FJournal(AJournal)
  {
    // A virtual call from the base constructor would not reach this class's override, and Client's
    // own initializer runs only after the base is built, so the client is stored here.
    AssignClient(AClient);
    OnChange = VtMethod<&TJournalLink::ActionChanged>(this);
  }
  TComponent* Client = nullptr;

  void SetCaption(const std::string& Value) override { Log("caption " + Value, IsCaptionLinked()); }
  // std::to_string has no bool overload; the value is promoted to int, so true is journalled as 1
  // and false as 0.
  void SetChecked(bool Value) override { Log("checked " + std::to_string(Value), IsCheckedLinked()); }
  void SetEnabled(bool Value) override { Log("enabled " + std::to_string(Value), IsEnabledLinked()); }
  void SetHint(const std::string& Value) override { Log("hint " + Value, IsHintLinked()); }
  void SetImageIndex(TImageIndex Value) override { Log("image " + std::to_string(Value), IsImageIndexLinked()); }
  void SetShortCut(TShortCut Value) override { Log("shortcut " + std::to_string(Value), IsShortCutLinked()); }
  void SetVisible(bool Value) override { Log("visible " + std::to_string(Value), IsVisibleLinked()); }
  void SetAutoCheck(bool Value) override { Log("autocheck " + std::to_string(Value), IsAutoCheckLinked()); }
  void SetGroupIndex(int Value) override { Log("group " + std::to_string(Value), IsGroupIndexLinked()); }

protected:
  void AssignClient(TComponent* AClient) override { Client = AClient; }

private:
  // Keeps a value only if its property is linked. The client's name is read at the time of the
  // call, which lets TClient name the component after the link was built.
  void Log(const std::string& Line, bool Linked)
  {
    if (Linked) FJournal.push_back(Client->Name() + " " + Line);
  }
  void ActionChanged(void* Sender)
  {
    // Sender is the action, not the client, so a line reads "button change open".
    FJournal.push_back(Client->Name() + " change " + static_cast<TComponent*>(Sender)->Name());
  }
  // Held by reference: the journal has to outlive the link, so the tests declare it before their
  // clients.
  std::vector<std::string>& FJournal;
};

// A client component with its link.
struct TClient {
  // Declared before Link, whose constructor takes its address. Members are destroyed in reverse
  // order, so the link also goes while its client still exists.
  TComponent Component{nullptr};
  TJournalLink Link;
  TClient(const std::string& Name, std::vector<std::string>& Journal) : Link(&Component, Journal)
  {
    Component.SetName(Name);
  }
};

struct THandlers {
  std::vector<std::string> Calls;
  bool DisableOnUpdate = false;
  void Execute(void* Sender) { Calls.push_back("execute " + static_cast<TComponent*>(Sender)->Name()); }
  void Update(void* Sender)
  {
    auto* action = static_cast<TCustomAction*>(Sender);
    Calls.push_back("update " + action->Name());
    // Within Execute this happens before the action decides whether to run OnExecute, so it can
    // still stop the execution.
    if (DisableOnUpdate) action->SetEnabled(false);
  }
};

}  // namespace

TEST(LclActionLink, EveryValueReachesEachLinkedClientAndNoOther)
{
  struct TCase {
    const char* Push;  // what each linked client hears, before its name
    std::function<void(TAction&)> Change;
    std::function<void(TAction&)> Again;  // the same value again: nothing
  };
  // The values differ from those of a fresh action, since setting an equal value pushes nothing:
  // enabled and visible are set to false, checked and autocheck to true. For the shortcut, 'O' is
  // 79 and scCtrl adds 16384, giving 16463.
  const TCase cases[] = {
      {"caption Open", [](TAction& A) { A.SetCaption("Open"); }, [](TAction& A) { A.SetCaption("Open"); }},
      {"checked 1", [](TAction& A) { A.SetChecked(true); }, [](TAction& A) { A.SetChecked(true); }},
      {"enabled 0", [](TAction& A) { A.SetEnabled(false); }, [](TAction& A) { A.SetEnabled(false); }},
      {"hint Open|Opens a file.", [](TAction& A) { A.SetHint("Open|Opens a file."); },
       [](TAction& A) { A.SetHint("Open|Opens a file."); }},
      {"image 3", [](TAction& A) { A.SetImageIndex(3); }, [](TAction& A) { A.SetImageIndex(3); }},
      {"shortcut 16463", [](TAction& A) { A.SetShortCut(scCtrl | 'O'); }, [](TAction& A) { A.SetShortCut(scCtrl | 'O'); }},
      {"visible 0", [](TAction& A) { A.SetVisible(false); }, [](TAction& A) { A.SetVisible(false); }},
      {"autocheck 1", [](TAction& A) { A.SetAutoCheck(true); }, [](TAction& A) { A.SetAutoCheck(true); }},
      {"group 2", [](TAction& A) { A.SetGroupIndex(2); }, [](TAction& A) { A.SetGroupIndex(2); }},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Push);
    std::vector<std::string> journal;
    TAction action(nullptr), other(nullptr);
    action.SetName("open");
    // All four write to the same journal, so a push to the unlinked client or to the one on the
    // other action would show up as an extra line.
    TClient button("button", journal), item("item", journal), unlinked("unlinked", journal),
        elsewhere("elsewhere", journal);
    button.Link.SetAction(&action);
    item.Link.SetAction(&action);
    elsewhere.Link.SetAction(&other);
    ASSERT_EQ(action.ClientCount(), 2);
    EXPECT_EQ(action.Clients(0), &button.Link);
    EXPECT_EQ(action.Clients(1), &item.Link);

    // The journal was not cleared after linking, so the exact match below also shows that
    // SetAction by itself wrote nothing.
    c.Change(action);
    // Both clients get the value before either hears of the change, and both rounds go in the
    // order of linking.
    EXPECT_THAT(journal, testing::ElementsAre(std::string("button ") + c.Push, std::string("item ") + c.Push,
                                              "button change open", "item change open"));
    journal.clear();
    c.Again(action);
    EXPECT_THAT(journal, testing::IsEmpty());
  }
}

TEST(LclActionLink, LinksFollowTheirActionsLifetimes)
{
  std::vector<std::string> journal;
  auto action = std::make_unique<TAction>(nullptr);
  TAction second(nullptr);
  TClient a("a", journal);
  {
    TClient b("b", journal);
    a.Link.SetAction(action.get());
    b.Link.SetAction(action.get());
    a.Link.SetAction(action.get());  // again: registered once
    EXPECT_EQ(action->ClientCount(), 2);
  }  // a freed link leaves its action
  EXPECT_EQ(action->ClientCount(), 1);
  EXPECT_EQ(action->Clients(0), &a.Link);
  // Only index 0 is left, so 1 is out of range and throws instead of returning null.
  EXPECT_THROW(action->Clients(1), EListError);

  a.Link.SetAction(&second);  // leaves the first action
  EXPECT_EQ(action->ClientCount(), 0);
  EXPECT_EQ(second.ClientCount(), 1);
  a.Link.SetAction(action.get());
  action.reset();  // a freed action unlinks its links
  EXPECT_EQ(a.Link.Action(), nullptr);
  EXPECT_FALSE(a.Link.Execute());
  EXPECT_FALSE(a.Link.Update());
  // The link had moved back to the first action before that one was freed, and it does not return
  // to second by itself.
  EXPECT_EQ(second.ClientCount(), 0);

  // A basic action is no custom action: nothing is linked to its values.
  TBasicAction basic(nullptr);
  a.Link.SetAction(&basic);
  EXPECT_FALSE(a.Link.IsCaptionLinked());
  EXPECT_FALSE(a.Link.IsShortCutLinked());
  a.Link.SetAction(&second);
  EXPECT_TRUE(a.Link.IsCaptionLinked());
  EXPECT_TRUE(a.Link.IsGroupIndexLinked());
}

TEST(LclAction, ExecuteRunsUpdateThenOnExecuteWhenEnabled)
{
  THandlers handlers;
  TAction action(nullptr);
  action.SetName("save");
  // Without a handler to run both answer false, although nothing has disabled the action.
  EXPECT_FALSE(action.Execute());  // no handler
  EXPECT_FALSE(action.Update());
  action.OnExecute = VtMethod<&THandlers::Execute>(&handlers);
  action.OnUpdate = VtMethod<&THandlers::Update>(&handlers);
  EXPECT_TRUE(action.Update());
  EXPECT_TRUE(action.Execute());
  EXPECT_TRUE(action.HandleShortCut());
  // Five entries from three calls: Update logs one, while Execute and HandleShortCut each log an
  // update followed by an execute.
  EXPECT_THAT(handlers.Calls, testing::ElementsAre("update save", "update save", "execute save", "update save",
                                                   "execute save"));

  // OnUpdate may disable the action: then nothing executes.
  handlers.Calls.clear();
  handlers.DisableOnUpdate = true;
  EXPECT_FALSE(action.Execute());
  EXPECT_THAT(handlers.Calls, testing::ElementsAre("update save"));

  // Through a client's link.
  std::vector<std::string> journal;
  TClient client("button", journal);
  client.Link.SetAction(&action);
  handlers.DisableOnUpdate = false;
  // The handler left the action disabled; clearing DisableOnUpdate does not switch it back on.
  action.SetEnabled(true);
  handlers.Calls.clear();
  EXPECT_TRUE(client.Link.Execute(&client.Component));
  EXPECT_TRUE(client.Link.Update());
  EXPECT_THAT(handlers.Calls, testing::ElementsAre("update save", "execute save", "update save"));
}

TEST(LclAction, AutoCheckTogglesAndAGroupChecksOneAtATime)
{
  // Must be declared before the actions. Locals are destroyed in reverse order, so the actions
  // leave the list first; a list destroyed earlier would free the actions still in it, and these
  // live on the stack.
  TActionList list(nullptr);
  TAction bold(nullptr), left(nullptr), center(nullptr), right(nullptr), outside(nullptr);
  bold.SetAutoCheck(true);
  for (TAction* a : {&bold, &left, &center, &right}) a->SetActionList(&list);
  for (TAction* a : {&left, &center, &right, &outside}) {
    a->SetGroupIndex(1);
    a->SetAutoCheck(true);
  }
  EXPECT_EQ(list.ActionCount(), 4);
  EXPECT_EQ(list.Actions(1), &left);
  EXPECT_EQ(left.ActionList(), &list);

  // None of these actions has an OnExecute handler; the check toggles all the same.
  bold.Execute();
  EXPECT_TRUE(bold.Checked());
  bold.Execute();
  EXPECT_FALSE(bold.Checked());

  outside.SetChecked(true);  // same group index, another list
  left.Execute();
  EXPECT_TRUE(left.Checked());
  center.Execute();
  EXPECT_TRUE(center.Checked());
  EXPECT_FALSE(left.Checked());
  center.Execute();  // a checked group member stays checked
  EXPECT_TRUE(center.Checked());
  // Checking an action directly clears the rest of its group just as executing it does.
  right.SetChecked(true);
  EXPECT_FALSE(center.Checked());
  EXPECT_TRUE(outside.Checked());
  EXPECT_FALSE(bold.Checked());

  right.SetActionList(nullptr);
  EXPECT_EQ(list.ActionCount(), 3);
  EXPECT_THROW(list.Actions(3), EListError);
}

TEST(LclActionList, IsShortCutRunsTheFirstActionWithThePrimaryOrASecondaryShortcut)
{
  THandlers handlers;
  TActionList list(nullptr);
  auto make = [&](const char* Name) {
    auto* action = new TAction(&list);  // owned by the list's owner in a form; here by the list
    action->SetName(Name);
    action->SetActionList(&list);
    action->OnExecute = VtMethod<&THandlers::Execute>(&handlers);
    return action;
  };
  TAction* close = make("close");
  TAction* quit = make("quit");
  TAction* find = make("find");
  close->SetShortCut(ShortCut('W', {ssCtrl}));
  // The function keys have consecutive codes, so VK_F1 + 3 is F4.
  close->SecondaryShortCuts().AddInt("Ctrl+F4", ShortCut(VK_F1 + 3, {ssCtrl}));
  quit->SetShortCut(ShortCut('Q', {ssCtrl}));
  find->SecondaryShortCuts().AddInt("Ctrl+W", ShortCut('W', {ssCtrl}));  // close comes first

  EXPECT_TRUE(list.IsShortCut('W', {ssCtrl}));
  EXPECT_TRUE(list.IsShortCut(VK_F1 + 3, {ssCtrl}));
  EXPECT_TRUE(list.IsShortCut('Q', {ssCtrl}));
  // The modifiers must match exactly: an added Shift finds nothing.
  EXPECT_FALSE(list.IsShortCut('Q', {ssCtrl, ssShift}));
  // No key at all must not match find, which was given no primary shortcut.
  EXPECT_FALSE(list.IsShortCut(0, {}));
  EXPECT_THAT(handlers.Calls, testing::ElementsAre("execute close", "execute close", "execute quit"));

  quit->SetEnabled(false);  // found but not executed: the key goes on
  EXPECT_FALSE(list.IsShortCut('Q', {ssCtrl}));
  EXPECT_EQ(handlers.Calls.size(), 3u);
}

TEST(LclActionList, FreesItsActionsAndForgetsFreedImages)
{
  TComponent form(nullptr);
  auto* list = new TActionList(&form);
  auto* images = new TComponent(&form);
  auto* a = new TAction(&form);
  auto* b = new TAction(&form);
  a->SetActionList(list);
  b->SetActionList(list);
  list->SetImages(images);
  EXPECT_EQ(list->Images(), images);
  delete images;
  EXPECT_EQ(list->Images(), nullptr);

  delete b;  // a freed action leaves its list and its owner
  EXPECT_EQ(list->ActionCount(), 1);
  // The form owned four components: the list, the images, a and b. With the images and b deleted,
  // the list and a remain.
  EXPECT_EQ(form.ComponentCount(), 2);
  delete list;  // and the list frees the actions still in it
  EXPECT_EQ(form.ComponentCount(), 0);
}
