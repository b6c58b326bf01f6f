#include "TableSession.h"

#include "../TestFiles.h"
#include "DvFileFormatManager.h"
#include "DvVersion.h"
#include "TableDriver.h"
#include "TableMapEdit.h"
#include "VtMainThread.h"
#include "VtSettingsFiler.h"
#include "VtXML.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

class TTableSessionTest : public ::testing::Test {
protected:
  TTableSessionTest()
  {
    DvSetSettingsDir(Settings.Path());
    auto store = std::make_unique<TFileFormatManager>();
    store->LoadGlobal();
    SetFileFormatManager(std::move(store));
  }
  ~TTableSessionTest() override
  {
    Drivers.clear();
    SetFileFormatManager(nullptr);
    DvSetSettingsDir({});
  }
  std::string File(const std::string& Name, const std::string& Data)
  {
    WriteTestFile(Folder.File(Name), Data);
    return Folder.File(Name);
  }
  // A session over two files, its jobs run to their end.
  TTableDriver& Open(const std::string& Left, const std::string& Right)
  {
    Drivers.push_back(std::make_unique<TTableDriver>());
    TTableDriver& driver = *Drivers.back();
    const std::string n = std::to_string(Drivers.size());
    driver.SetSpecs(File("left" + n + ".csv", Left), File("right" + n + ".csv", Right));
    EXPECT_TRUE(driver.Run(60000));
    return driver;
  }

  TTestFolder Settings;
  TTestFolder Folder;
  std::vector<std::unique_ptr<TTableDriver>> Drivers;
};

TEST_F(TTableSessionTest, ARunAlignsJudgesAndShowsTheRows)
{
  TTableDriver& driver = Open("id,v,\n1,a,\n2,b,\n", "id,v\n1,a\n2,c\n");
  TTableSession& session = driver.Session();
  EXPECT_EQ(session.JobStatus(), jcsSuccess);
  ASSERT_EQ(session.GetSheetCount(), 1);
  const std::vector<TTableDriverRow> rows = driver.Rows();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].Mod, modInsigDiff);  // the empty third column on the left only
  EXPECT_EQ(rows[2].Mod, modSigDiff);
  EXPECT_EQ(session.GetCompareStatus(false), fcsSigMod);
  // Shown: every row but those without differences (the header always).
  EXPECT_EQ(session.GetCount(0), 3);
  EXPECT_EQ(session.GetColCount(0), 3);
  EXPECT_EQ(session.GetCellStr(fsRight, 0, {2, 1}), "c");
}
