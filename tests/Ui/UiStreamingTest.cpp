/*
 * Reads short design texts into live components and checks three outcomes: the state the
 * components end up with, the EReadError raised for bad text, and what TWriter writes afterwards.
 * Most tests go through UiReadDesign and rely on the per-class property definers that
 * SetUpTestSuite registers. The two local component classes exist to have such definers: one
 * gathers nested lists into a tree, the other drops values that have no destination. The last test
 * builds a TReader itself, to see the redirector take over its not-found handler and give it back.
 */
#include "UiStreaming.h"

#include "LclExtCtrls.h"
#include "LclStdCtrls.h"
#include "LclTestSupport.h"
#include "UiForms.h"
#include "UiImgList.h"
#include "VtStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::Not;

// A command module that stores a tree of named nodes as nested lists.
struct TNode {
  // Holds the whole stored string, such as "Mac: Menu"; the kind is not split off.
  std::string Name;
  std::vector<TNode> Children;
};

// Root is a nameless holder: the stored top-level nodes become its Children and its own Name stays
// unset.
class TStreamedCommands : public TComponent {
public:
  using TComponent::TComponent;
  TNode Root;
};

// Reads one list into Node's children. A nested list has no name of its own and belongs to the
// string before it, so 'Mac: Menu' followed by a list puts the inner strings under Mac. A list
// must therefore follow a string at its level, since back() needs an existing child.
void ReadNodes(TReader& R, TNode& Node)
{
  R.ReadListBegin();
  while (!R.EndOfList()) {
    // NextValue only looks ahead, so the recursive call still finds the opening of its list to
    // consume.
    if (R.NextValue() == vaList) ReadNodes(R, Node.Children.back());
    else Node.Children.push_back({R.ReadString(), {}});
  }
  R.ReadListEnd();
}

// "Name: Kind" and the children of containers, one line per node.
void Outline(const TNode& Node, int Depth, std::string& Out)
{
  // Node itself is not printed, which keeps the nameless root out of the result.
  for (const TNode& child : Node.Children) {
    Out += std::string(static_cast<std::size_t>(2 * Depth), ' ') + child.Name + "\n";
    Outline(child, Depth + 1, Out);
  }
}

// Obsolete properties of every value type the skip readers consume.
class TSkipper : public TPanel {
public:
  using TPanel::TPanel;
};

void DefineCommands(TStreamedCommands& Commands, TFiler& Filer)
{
  // Read-only property: there is no write callback, and the last argument reports no data to
  // store.
  Filer.DefineProperty(
      "Nodes", [&Commands](TReader& R) { ReadNodes(R, Commands.Root); }, nullptr, false);
}

// The component parameter is unnamed because the values go nowhere. The reader function must match
// the form of the value, since it has to consume exactly that value for the next property to be
// found.
void DefineSkipper(TSkipper&, TFiler& Filer)
{
  UiDefineSkippedProperty(Filer, "ParentBackground", DummyReadBool);
  UiDefineSkippedProperty(Filer, "DesignSize", DummyReadPoint);
  UiDefineSkippedProperty(Filer, "TabOrder", DummyReadInteger);
  UiDefineSkippedProperty(Filer, "Kind", DummyReadIdent);
}

class UiStreamingTest : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    // The suite setup can run again in one process, for example with --gtest_repeat; the flag
    // keeps the classes from being registered twice.
    static bool registered = false;
    if (registered) return;
    registered = true;
    UiStreamingInitialize();
    RegisterPropertiesOf<TStreamedCommands>(DefineCommands);
    RegisterPropertiesOf<TSkipper>(DefineSkipper);
    // The margins test reads a panel that does not exist beforehand, so the reader must be able to
    // create TPanel by name.
    UiRegisterControlClass<TPanel>("TPanel");
  }
};

TEST_F(UiStreamingTest, StoredActionTreeLoads)
{
  TStreamedCommands commands(nullptr);
  // The class name in the text differs from the C++ type here; the root is read into the object
  // passed in.
  UiReadDesign(commands,
               "object Commands: TDvCommandModule\n"
               "  Nodes = (\n"
               "    'Mac: Menu'\n"
               "    (\n"
               "      'About: MenuItem'\n"
               "      'N1: SeparatorItem'\n"
               "      'ProgramOptions: MenuItem')\n"
               "    'Session: Menu'\n"
               "    (\n"
               "      'SessionNewList: SubmenuItem'\n"
               "      (\n"
               "        'DirCompareNew: MenuItem')\n"
               "      'TabNew: MenuItem')\n"
               "    'View: Menu'\n"
               "    ())\n"
               "end\n");
  std::string outline;
  Outline(commands.Root, 0, outline);
  EXPECT_EQ(outline,
            "Mac: Menu\n"
            "  About: MenuItem\n"
            "  N1: SeparatorItem\n"
            "  ProgramOptions: MenuItem\n"
            "Session: Menu\n"
            "  SessionNewList: SubmenuItem\n"
            "    DirCompareNew: MenuItem\n"
            "  TabNew: MenuItem\n"
            "View: Menu\n");
}

TEST_F(UiStreamingTest, MarginsLandInBorderSpacing)
{
  TUiForm form(nullptr);
  form.SetName("Form");
  form.SetBounds(0, 0, 240, 120);
  // Created before the read, so the design's Edit entry has to fill this object; the checks below
  // use this same pointer.
  auto* edit = new TEdit(&form);
  edit->SetName("Edit");
  edit->SetParent(&form);
  UiReadDesign(form,
               "object Form: TUiForm\n"
               "  Caption = 'Design'\n"
               "  object Panel: TPanel\n"
               "    Left = 8\n"
               "    Top = 8\n"
               "    Width = 100\n"
               "    Height = 60\n"
               "    Caption = 'Read'\n"
               "    Margins.Left = 4\n"
               "    Margins.Top = 2\n"
               "    Margins.Right = 6\n"
               "    Margins.Bottom = 1\n"
               "    BorderSpacing.Around = 3\n"
               "  end\n"
               "  object Edit: TEdit\n"
               "    Left = 120\n"
               "    Top = 8\n"
               "    Width = 100\n"
               "    Height = 24\n"
               "    Margins.Left = 7\n"
               "  end\n"
               "end\n");
  auto* panel = dynamic_cast<TPanel*>(form.FindComponent("Panel"));
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->Parent(), &form);
  EXPECT_EQ(form.Caption(), "Design");
  const TControlBorderSpacing& spacing = panel->BorderSpacing();
  // Four values arrive through Margins and Around through BorderSpacing itself, so both spellings
  // can be mixed in one object.
  EXPECT_EQ(std::vector<int>({spacing.Left(), spacing.Top(), spacing.Right(), spacing.Bottom(), spacing.Around()}),
            std::vector<int>({4, 2, 6, 1, 3}));
  EXPECT_EQ(edit->BorderSpacing().Left(), 7);
  // Right is 8 + 100 and bottom 8 + 60: the spacing leaves the stored bounds alone.
  EXPECT_EQ(panel->BoundsRect(), (TRect{8, 8, 108, 68}));
  EXPECT_EQ(edit->Left(), 120);

  TWriter writer;
  writer.WriteRootComponent(*panel, "TPanel");
  // Margins is a name for reading only; the value goes out under BorderSpacing.
  EXPECT_THAT(writer.Text(), HasSubstr("  BorderSpacing.Left = 4\n"));
  EXPECT_THAT(writer.Text(), Not(HasSubstr("Margins")));

  form.Show();
  LclTestShot(*form.Handle(), "design-read");
}

TEST_F(UiStreamingTest, SkippedPropertiesAreDroppedAndNeverWritten)
{
  TSkipper skipper(nullptr);
  skipper.SetName("Skipper");
  UiReadDesign(skipper,
               "object Skipper: TUiPanel\n"
               "  ParentBackground = False\n"
               "  DesignSize = (\n"
               "    120\n"
               "    40)\n"
               "  TabOrder = 3\n"
               "  Kind = cd32Bit\n"
               "  Caption = 'kept'\n"
               "end\n");
  // Caption comes last in the text, so it arrives only if the four values before it were consumed
  // completely.
  EXPECT_EQ(skipper.Caption(), "kept");
  TWriter writer;
  writer.WriteRootComponent(skipper, "TUiPanel");
  for (const char* name : {"ParentBackground", "DesignSize", "TabOrder", "Kind"})
    EXPECT_THAT(writer.Text(), Not(HasSubstr(name)));

  TUiImageList images(nullptr);
  UiReadDesign(images, "object Images: TUiImageList\n  ColorDepth = cd32Bit\n  Tag = 5\nend\n");
  EXPECT_EQ(images.Tag(), 5);
  TWriter imagesWriter;
  imagesWriter.WriteRootComponent(images, "TUiImageList");
  // The whole text is compared: ColorDepth is gone, and no name precedes the class although the
  // design said Images.
  EXPECT_EQ(imagesWriter.Text(), "object TUiImageList\n  Tag = 5\nend\n");
}

TEST_F(UiStreamingTest, BadDesignsFailNamingThePropertyAndLine)
{
  struct TCase {
    const char* Property;
    std::vector<std::string> Parts;
  };
  // The tested property is always the third line, after the object line and Left. The cases cover
  // unknown names, at the top and inside Margins, and values that do not fit, such as three
  // numbers for a point.
  const TCase cases[] = {
      {"Captoin = 'x'", {"Skipper.Captoin on line 3", "\"Captoin\""}},
      {"DesignSize = 5", {"Skipper.DesignSize on line 3", "Invalid property value"}},
      {"DesignSize = (1 2 3)", {"Skipper.DesignSize on line 3", "Invalid property value"}},
      {"ParentBackground = 1", {"Skipper.ParentBackground on line 3"}},
      {"Width = 'wide'", {"Skipper.Width on line 3"}},
      {"Margins.Lft = 1", {"Skipper.Margins.Lft on line 3", "\"Lft\""}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Property);
    TSkipper skipper(nullptr);
    skipper.SetName("Skipper");
    try {
      UiReadDesign(skipper, std::string("object Skipper: TUiPanel\n  Left = 1\n  ") + c.Property + "\nend\n");
      // Reached only when the bad text was read without an exception.
      ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
      for (const std::string& part : c.Parts) EXPECT_THAT(e.Message(), HasSubstr(part));
    }
  }
  // Margins belong to controls only.
  TUiImageList images(nullptr);
  EXPECT_THROW(UiReadDesign(images, "object Images: TUiImageList\n  Margins.Left = 1\nend\n"), EReadError);
}

TEST_F(UiStreamingTest, RedirectorPassesOtherNamesOnAndRestoresTheHandler)
{
  TSkipper skipper(nullptr);
  std::vector<std::string> outer;
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails);
    outer.clear();
    TReader reader(std::string("object Skipper: TUiPanel\n  Margins.Top = 5\n  Legacy = 1\n") +
                   (fails ? "  Captoin = 'x'\n" : "") + "end\n");
    // Setting Skip makes the reader drop Legacy; for any other name it stays unset and the read
    // fails. This handler must be in place before BeginRead, which puts the redirector in front of
    // it.
    reader.OnPropertyNotFound = [&outer](TReader&, TPersistent*, std::string& Name, bool, bool&, bool& Skip) {
      outer.push_back(Name);
      Skip = Name == "Legacy";
    };
    {
      // The inner block ends the redirector's life before the checks, after a failed read as well
      // as a good one.
      TUiLCLReaderPropertyRedirector redirector;
      redirector.BeginRead(reader);
      if (fails) EXPECT_THROW(reader.ReadRootComponent(skipper), EReadError);
      else reader.ReadRootComponent(skipper);
    }
    EXPECT_EQ(skipper.BorderSpacing().Top(), 5);
    // Margins is absent because the redirector dealt with it; Captoin was passed on before the
    // reader raised.
    EXPECT_EQ(outer, fails ? std::vector<std::string>({"Legacy", "Captoin"}) : std::vector<std::string>({"Legacy"}));
    // The outer handler is the reader's again.
    outer.clear();
    std::string name = "Margins";
    bool handled = false, skip = false;
    // Calling the handler directly with Margins tells the two apart: the redirector would have
    // taken the name, the outer handler just records it.
    reader.OnPropertyNotFound(reader, &skipper, name, true, handled, skip);
    EXPECT_EQ(outer, std::vector<std::string>({"Margins"}));
    EXPECT_FALSE(handled);
  }
}

}  // namespace
