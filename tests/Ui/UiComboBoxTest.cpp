// The combo box: silent and firing setters, the separator item, the
// presented value and placeholder, accepting from the list and by Return,
// widths, and the toolbar face for the commands store.
#include "UiComboBox.h"

#include "LclGraphics.h"
#include "LclTestSupport.h"
#include "LclWindowTest.h"
#include "UiPostCallback.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QTest>

#include <functional>
#include <string>
#include <vector>

namespace {

class UiComboBoxTest : public TLclWindowTest {
protected:
  UiComboBoxTest() : TLclWindowTest(420, 300) {}

  TUiComboBox* MakeBox(TComboBoxStyle Style, std::vector<std::string> Items, int Left = 10, int Top = 10)
  {
    auto* box = Make<TUiComboBox>(Left, Top, 160, 24);
    box->SetStyle(Style);
    for (const std::string& item : Items) box->Items().Add(item);
    box->OnChange = VtMethod<&UiComboBoxTest::Changed>(this);
    return box;
  }

public:
  void Changed(void* /*Sender*/) { ++Changes; }
  void Accepted(void* /*Sender*/) { ++Accepts; }
  int Changes = 0;
  int Accepts = 0;
};

// ---------------------------------------------------------------------------
// Silent and firing setters

struct TSetterCase {
  const char* Name;
  TComboBoxStyle Style;
  std::vector<std::string> Items;
  std::function<void(TUiComboBox&)> Act;
  int Changes;
  int ItemIndex;
  std::string Text;
};

TEST_F(UiComboBoxTest, SettersFireOnlyForTheFiringOperations)
{
  const std::vector<std::string> abc = {"Alpha", "Beta", "Gamma", "Delta"};
  const std::vector<TSetterCase> cases = {
      {"SetText2 is silent", csDropDown, abc, [](TUiComboBox& B) { B.SetText2("Beta"); }, 0, 1, "Beta"},
      {"SetItemIndex is silent", csDropDownList, abc, [](TUiComboBox& B) { B.SetItemIndex(2); }, 0, 2, "Gamma"},
      {"ChangeText with the same text and no force runs nothing", csDropDown, abc,
       [](TUiComboBox& B) {
         B.SetText2("Beta");
         B.ChangeText("Beta");
       },
       0, 1, "Beta"},
      {"ChangeText forced runs once", csDropDown, abc,
       [](TUiComboBox& B) {
         B.SetText2("Beta");
         B.ChangeText("Beta", true);
       },
       1, 1, "Beta"},
      {"ChangeText with another text runs once", csDropDown, abc, [](TUiComboBox& B) { B.ChangeText("Other"); }, 1,
       -1, "Other"},
      {"ChangeItemIndex runs once", csDropDownList, abc, [](TUiComboBox& B) { B.ChangeItemIndex(3); }, 1, 3,
       "Delta"},
      {"ChangeItemIndex to the current index runs all the same", csDropDownList, abc,
       [](TUiComboBox& B) {
         B.SetItemIndex(1);
         B.ChangeItemIndex(1);
       },
       1, 1, "Beta"},
      {"SetItemIndex(3) on an empty list selects nothing", csDropDownList, {},
       [](TUiComboBox& B) { B.SetItemIndex(3); }, 0, -1, ""},
  };
  for (const TSetterCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Changes = 0;
    TUiComboBox* box = MakeBox(c.Style, c.Items);
    box->Handle();
    c.Act(*box);
    EXPECT_EQ(Changes, c.Changes);
    EXPECT_EQ(box->ItemIndex(), c.ItemIndex);
    EXPECT_EQ(box->Text(), c.Text);
    delete box;
  }
}

}  // namespace
