/*
 * Checks how a list of named workspaces orders, replaces, stores and reloads its items. Each test
 * fills a TWorkspaceList through the fixture's helper, and two of them save it into a
 * TVtSettingsTree and load a second list from there. SampleWindows supplies both the input and the
 * expected value, so the comparisons reach down to the single tab. The global DvSessionStoreLoaded
 * decides whether loading has an effect, so the fixture sets it before each test and clears it
 * afterwards.
 */
#include "DvWorkspaces.h"

#include "VtSettingsTree.h"
#include "VtXML.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

// Readable failure messages.
void PrintTo(const TTabItem& Tab, std::ostream* Out)
{
  *Out << "{" << Tab.SessionClass << " '" << Tab.SessionName << "' parent " << Tab.ParentWindow << "/" << Tab.ParentTab
       << " specs " << Tab.Specs[0] << "|" << Tab.Specs[1] << "|" << Tab.Specs[2] << "|" << Tab.Specs[3] << " z "
       << Tab.ZOrder << "}";
}

void PrintTo(const TWindowItem& Window, std::ostream* Out)
{
  *Out << "{" << Window.PosStr << " z " << Window.ZOrder << " tabs " << testing::PrintToString(Window.Tabs) << "}";
}

// Workspaces are read once the session store exists; the session classes
// of these tests are registered as the session model will register its own.
class Workspaces : public testing::Test {
protected:
  void SetUp() override
  {
    // SetUp runs before each test, so the same names get registered repeatedly in one process.
    // Loading depends on them: a tab whose class is not registered comes back empty.
    DvRegisterSessionClassName("TTestTextSession");
    DvRegisterSessionClassName("TTestDirSession");
    DvSessionStoreLoaded = true;
  }
  void TearDown() override { DvSessionStoreLoaded = false; }

  static std::unique_ptr<TWorkspaceItem> Workspace(const std::string& Name, TShortCut ShortCut)
  {
    auto item = std::make_unique<TWorkspaceItem>();
    item->SetName(Name);
    item->SetShortCut(ShortCut);
    return item;
  }
};

namespace {

// One window: a folder comparison saved as "Folder\x02Name", a file
// comparison opened from it, and an empty tab.
std::vector<TWindowItem> SampleWindows()
{
  TWindowItem window;
  window.PosStr = "10;20;810;620;;";
  window.ZOrder = 0;
  TTabItem saved;
  saved.SessionClass = "TTestDirSession";
  // The hex escape stops at N because that is no hex digit; a letter from A to F there would be
  // read as part of it.
  saved.SessionName = "Folder\x02Name";
  saved.ZOrder = 1;
  TTabItem child;
  child.SessionClass = "TTestTextSession";
  // Both indices count from 0 and mean the saved tab, Tabs[0] of window 0, so it has to stay first
  // in the list below.
  child.ParentTab = 0;
  child.ParentWindow = 0;
  child.Specs = {"/l/a.txt", "/r/a.txt", "", ""};
  child.ZOrder = 0;
  window.Tabs = {saved, child, TTabItem()};
  return {window};
}

}  // namespace

TEST_F(Workspaces, AddingAnExistingNameReplacesItsContents)
{
  TWorkspaceList list;
  list.Add(Workspace("b", 1));
  list.Add(Workspace("a", 2));
  auto replacement = Workspace("b", 3);
  replacement->SetWindows(SampleWindows());
  // "a" sorts before "b", so the replacement lands at index 1 and the count stays 2.
  EXPECT_EQ(list.Add(std::move(replacement)), 1);
  ASSERT_EQ(list.Count(), 2);
  EXPECT_EQ(list.GetItems(0)->Name(), "a");
  EXPECT_EQ(list.GetItems(1)->Name(), "b");
  EXPECT_EQ(list.GetItems(1)->ShortCut(), 3);
  EXPECT_EQ(list.GetItems(1)->Windows(), SampleWindows());
  EXPECT_EQ(list.GetItems(1)->Owner(), &list);
  int index;
  EXPECT_FALSE(list.Find("B", index));  // names compare with case
  // After a miss the index is the insertion place: 2 is behind "b", while plain byte order would
  // put "B" at 0.
  EXPECT_EQ(index, 2);
}

TEST_F(Workspaces, StoredFormRoundTrips)
{
  TWorkspaceList list;
  auto first = Workspace("Daily", 0);
  first->SetWindows(SampleWindows());
  list.Add(std::move(first));
  list.Add(Workspace("Empty", 0x4045));
  TVtSettingsTree tree("Root");
  list.SaveEx(tree.AddElement("Workspaces"), false);

  TVtXMLElement* item = tree.ElementOf("Workspaces")->ElementOf("Item");
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->AttrStr("Value"), "Daily");
  EXPECT_EQ(item->ElementOf("ShortCut"), nullptr);  // 0 is left out
  TVtXMLElement* tabs = item->ElementOf("Windows")->ElementOf("_0")->ElementOf("Tabs");
  // The \x02 inside the name is stored as a line break, and loading has to turn it back for the
  // comparison below to hold.
  EXPECT_EQ(tabs->ElementOf("_0")->ElementOf("TTestDirSession")->AttrStr("Value"), "Folder\nName");
  TVtXMLElement* child = tabs->ElementOf("_1");
  EXPECT_EQ(child->ElementOf("ParentWindow")->AttrStr("Value"), "0");
  EXPECT_EQ(child->ElementOf("TTestTextSession")->ElementOf("Specs")->ElementOf("Right")->AttrStr("Value"), "/r/a.txt");
  // The child tab has no session name, so the attribute is absent, not empty.
  EXPECT_EQ(child->ElementOf("TTestTextSession")->AttrOf("Value"), nullptr);

  TWorkspaceList back;
  back.LoadEx(tree.ElementOf("Workspaces"));
  ASSERT_EQ(back.Count(), 2);
  EXPECT_EQ(back.GetItems(0)->Name(), "Daily");
  EXPECT_EQ(back.GetItems(0)->Windows(), SampleWindows());
  EXPECT_EQ(back.GetItems(1)->ShortCut(), 0x4045);
  EXPECT_TRUE(back.Equals(list));

  // A class element of an unknown session kind leaves the tab empty.
  tabs->ElementOf("_0")->ElementOf("TTestDirSession")->SetId("TRetiredSession");
  TWorkspaceList unknown;
  unknown.LoadEx(tree.ElementOf("Workspaces"));
  TTabItem empty;
  // The tab's own z-order survives (1, as in SampleWindows); just the session's data is dropped.
  empty.ZOrder = 1;
  EXPECT_EQ(unknown.GetItems(0)->Windows()[0].Tabs[0], empty);
}

// Before the session store exists the stored workspaces are neither read nor
// overwritten.
TEST_F(Workspaces, WithoutSessionStoreTheStoredOnesStay)
{
  TWorkspaceList list;
  list.Add(Workspace("Kept", 7));
  TVtSettingsTree tree("Root");
  list.SaveEx(tree.AddElement("Workspaces"), false);

  DvSessionStoreLoaded = false;
  TWorkspaceList early;
  early.LoadEx(tree.ElementOf("Workspaces"));
  EXPECT_EQ(early.Count(), 0);
  // The list is empty here, so a save that went through would wipe "Kept"; the reload below proves
  // it did not.
  early.SaveEx(tree.ElementOf("Workspaces"), false);
  ASSERT_NE(tree.ElementOf("Workspaces"), nullptr);

  DvSessionStoreLoaded = true;
  early.LoadEx(tree.ElementOf("Workspaces"));
  ASSERT_EQ(early.Count(), 1);
  EXPECT_EQ(early.GetItems(0)->ShortCut(), 7);
}
