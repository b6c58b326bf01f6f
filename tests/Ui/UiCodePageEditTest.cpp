// The code-page picker lists the standard block, a separator and the common
// or system block, filtered by its options, and shows a code page it does not
// list as one extra entry.
#include "UiCodePageEdit.h"

#include "LclClasses.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiForms.h"
#include "UiStreaming.h"
#include "VtCodePage.h"
#include "VtStringLists.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QTest>

#include <string>
#include <vector>

namespace {

class UiCodePageEditTest : public TLclWindowTest {
protected:
  UiCodePageEditTest() : TLclWindowTest(360, 320) {}

  static std::vector<TVtCodePage> Values(const TUiCodePageEdit& E)
  {
    std::vector<TVtCodePage> values;
    for (int i = 0; i < E.Items().Count(); ++i) values.push_back(E.Items().UInts(i));
    return values;
  }
  // The separator rows of the list and of the widget.
  static std::vector<int> Separators(TUiCodePageEdit& E, bool Widget)
  {
    std::vector<int> rows;
    auto* box = static_cast<QComboBox*>(E.Handle());
    for (int i = 0; i < E.Items().Count(); ++i) {
      const bool separator =
          Widget ? box->itemData(i, Qt::AccessibleDescriptionRole).toString() == "separator" : E.Items().Strings(i) == "-";
      if (separator) rows.push_back(i);
    }
    return rows;
  }
};

struct TCounter {
  void Count(void* /*Sender*/) { ++N; }
  int N = 0;
};

struct TOptionsCase {
  const char* Name;
  bool AllowDetect;
  bool AllowUtf16;
  TUiCodePageListStyle ListStyle;
};

TEST_F(UiCodePageEditTest, OptionsFilterBothBlocks)
{
  const std::vector<TOptionsCase> cases = {
      {"defaults", true, true, cplsAuto},
      {"without detection", false, true, cplsCommon},
      {"without UTF-16", true, false, cplsAuto},
      {"without detection and UTF-16", false, false, cplsCommon},
      {"system list without UTF-16", false, false, cplsSystem},
  };
  const TVtCodePage firstStandard = VtStdCodePages().UInts(0);
  for (const TOptionsCase& c : cases) {
    SCOPED_TRACE(c.Name);
    auto* edit = Make<TUiCodePageEdit>(10, 10, 300, 26);
    edit->SetAllowDetect(c.AllowDetect);
    edit->SetAllowUtf16(c.AllowUtf16);
    edit->SetListStyle(c.ListStyle);
    EXPECT_EQ(edit->ItemIndex(), 0);
    EXPECT_EQ(edit->Value(), c.AllowDetect ? CP_DETECT : firstStandard);
    if (c.AllowDetect) {
      EXPECT_EQ(edit->Items().Strings(0), "Detect");
    }
    bool bom = false, utf16 = false, utf16Bom = false;
    for (TVtCodePage value : Values(*edit)) {
      bom = bom || VtHasBOM(value);
      utf16 = utf16 || VtCodePageIsUTF16(value);
      utf16Bom = utf16Bom || value == CP_UTF16LE_BOM || value == CP_UTF16BE_BOM;
    }
    // Only the common list holds variants with a byte-order mark.
    const bool marks = !c.AllowDetect && c.ListStyle != cplsSystem;
    EXPECT_EQ(bom, marks);
    EXPECT_EQ(utf16, c.AllowUtf16);
    EXPECT_EQ(utf16Bom, c.AllowUtf16 && marks);
    // The separator after the standard block; the common list's own groups
    // are separated too. The widget shows separators exactly where Items
    // holds "-".
    const std::vector<int> rows = Separators(*edit, false);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows.front(), (c.AllowDetect ? 1 : 0) + VtStdCodePages().Count());
    EXPECT_EQ(Separators(*edit, true), rows);
    if (c.ListStyle == cplsSystem) {
      EXPECT_EQ(rows.size(), 1u);
    }
    delete edit;
  }
}

TEST_F(UiCodePageEditTest, UseNoneCaptionsTheAutomaticEntry)
{
  auto* edit = Make<TUiCodePageEdit>(10, 10, 300, 26);
  edit->SetUseNone(true);
  EXPECT_EQ(edit->Items().Strings(0), "None");
  EXPECT_EQ(edit->Value(), CP_DETECT);
}

TEST_F(UiCodePageEditTest, AMissingCodePageGetsOneExtraEntry)
{
  auto* edit = Make<TUiCodePageEdit>(10, 10, 300, 26);
  const int count = edit->Items().Count();
  // Two code pages the system knows but the common list does not offer.
  std::vector<TVtCodePage> missing;
  const TVtStringList& system = VtSysCodePages();
  for (int i = 0; i < system.Count() && missing.size() < 2; ++i)
    if (edit->Items().IndexOfUInt(system.UInts(i)) < 0) missing.push_back(system.UInts(i));
  ASSERT_EQ(missing.size(), 2u);
  TCounter counter;
  edit->OnChange = VtMethod<&TCounter::Count>(&counter);

  edit->SetValue(missing[0]);
  EXPECT_EQ(edit->Items().Count(), count + 1);
  EXPECT_EQ(edit->Items().Strings(count), VtSysCodePageCaption(missing[0]));
  EXPECT_EQ(edit->Value(), missing[0]);
  edit->SetValue(missing[1]);
  EXPECT_EQ(edit->Items().Count(), count + 1);
  EXPECT_EQ(edit->Items().Strings(count), VtSysCodePageCaption(missing[1]));
  EXPECT_EQ(edit->Value(), missing[1]);
  // A listed code page drops the extra entry.
  edit->SetValue(CP_UTF8);
  EXPECT_EQ(edit->Items().Count(), count);
  EXPECT_EQ(edit->Value(), CP_UTF8);
  EXPECT_EQ(edit->Text(), edit->Items().Strings(edit->ItemIndex()));
  EXPECT_EQ(counter.N, 0);
  LclTestShot(*Window->Handle(), "code-page-edit");
}

TEST_F(UiCodePageEditTest, ValueWithNothingSelectedRaisesTheListError)
{
  auto* edit = Make<TUiCodePageEdit>(10, 10, 300, 26);
  edit->SetItemIndex(-1);
  EXPECT_THROW(edit->Value(), EListError);
  edit->SetAllowUtf16(false);  // rebuilt: an item is selected again
  EXPECT_EQ(edit->Value(), CP_DETECT);
}

TEST_F(UiCodePageEditTest, TheOpenListDrawsItsSeparators)
{
  auto* edit = Make<TUiCodePageEdit>(10, 10, 300, 26);
  auto* box = static_cast<QComboBox*>(edit->Handle());
  box->showPopup();
  QWidget* popup = box->view()->window();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
  LclTestShot(*popup, "code-page-edit-list");
  box->hidePopup();
}

// The list is built once the design is read, from the options it set.
TEST_F(UiCodePageEditTest, DesignsSetTheOptions)
{
  TUiForm form(nullptr);
  form.SetName("Form");
  UiReadDesign(form,
               "object Form: TUiForm\n"
               "  object Encoding: TUiCodePageEdit\n"
               "    AllowDetect = False\n"
               "    AllowUtf16 = False\n"
               "    ListStyle = cplsSystem\n"
               "  end\n"
               "end\n");
  auto* edit = dynamic_cast<TUiCodePageEdit*>(form.FindComponent("Encoding"));
  ASSERT_NE(edit, nullptr);
  EXPECT_FALSE(edit->AllowDetect());
  EXPECT_FALSE(edit->AllowUtf16());
  EXPECT_EQ(edit->ListStyle(), cplsSystem);
  EXPECT_EQ(edit->Value(), VtStdCodePages().UInts(0));
  EXPECT_EQ(Separators(*edit, false).size(), 1u);
  for (TVtCodePage value : Values(*edit)) EXPECT_FALSE(VtCodePageIsUTF16(value)) << value;
}

}  // namespace
