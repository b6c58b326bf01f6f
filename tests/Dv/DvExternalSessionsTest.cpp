// External-tool formats and sessions on real files in temporary folders.
#include "DvExternalSessions.h"
#include "DvFormatTestSupport.h"

#include "VtStringLists.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using testing::ElementsAre;

// External formats saved to and read from a store in the test's settings folder.
class ExternalFormatTest : public TFormatStoreFixture {};

TEST_F(ExternalFormatTest, IsTheRegisteredExternalFormatClass)
{
  EXPECT_EQ(ExternalFormatClass(), &TExternalFormat::ClassRec);
  EXPECT_EQ(GetFileFormatClasses().FindClass("TExternalFormat"), &TExternalFormat::ClassRec);
  TExternalFormat format;
  EXPECT_EQ(format.ClassTitle(), "External Format");
  EXPECT_EQ(format.ImageIndex(), 210);
}

TEST_F(ExternalFormatTest, TemplatesAreItsStringsTwoToFive)
{
  TExternalFormat format;
  format.SetQuickCompareCmdLine("cmp -s %1 %2");
  format.SetQuickMergeCmdLine("merge-status %1 %2 %3");
  format.SetViewCmdLine("viewer %1 %2");
  format.SetViewMergeCmdLine("merger %1 %2 %3 %4");
  EXPECT_EQ(format.CmdLine(TExternalFormat::ipQuickCompareCmdLine), "cmp -s %1 %2");
  EXPECT_EQ(format.CmdLine(3), "merge-status %1 %2 %3");
  EXPECT_EQ(format.CmdLine(4), "viewer %1 %2");
  EXPECT_EQ(format.CmdLine(5), "merger %1 %2 %3 %4");
  for (std::int32_t outside : {-1, 0, 1, 6}) {
    format.SetCmdLine(outside, "x");
    EXPECT_EQ(format.CmdLine(outside), "") << outside;
  }
}

TEST_F(ExternalFormatTest, TemplatesSurviveTheStore)
{
  TExternalFormat saved;
  saved.Open("");
  saved.SetMask("*.cad");
  saved.SetQuickCompareCmdLine("Helpers/cadcmp \"%1\" %2");
  saved.SetViewMergeCmdLine("sh -c 'merge \"$1\" \"$2\"' sh %1 %4");
  saved.Save("CAD Drawings");

  TExternalFormat read;
  read.Open("CAD Drawings");
  EXPECT_EQ(read.Mask(), "*.cad");
  EXPECT_EQ(read.QuickCompareCmdLine(), "Helpers/cadcmp \"%1\" %2");
  EXPECT_EQ(read.QuickMergeCmdLine(), "");
  EXPECT_EQ(read.ViewCmdLine(), "");
  EXPECT_EQ(read.ViewMergeCmdLine(), "sh -c 'merge \"$1\" \"$2\"' sh %1 %4");

  // The helpers a settings export must carry along.
  TStringList helpers;
  read.GetHelpers(helpers);
  ASSERT_EQ(helpers.Count(), 1);
  EXPECT_EQ(helpers.Strings(0), "Helpers/cadcmp");
}
