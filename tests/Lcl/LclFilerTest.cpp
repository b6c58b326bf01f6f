/*
 * Exercises the text form of components in both directions: TReader fills objects from "object ...
 * end" text, TWriter produces such text, and both also handle a single value on its own.
 * DefineThing describes the properties of TThing once for reading and writing, and the suite's
 * set-up registers it, together with the class name TKid, before any test reads. The tests check
 * the values that arrive, the loading state around them and the failures. Malformed text raises
 * EParserError as the reader is constructed; text that parses but does not fit its object or its
 * reading code raises EReadError later.
 */
#include "LclFiler.h"

#include "VtStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;

// A component with an integer, a string and a nested object's size, and a
// record of how it was read.
class TThing : public TComponent {
public:
  using TComponent::TComponent;
  int Count = 0;
  std::string Title;
  int BoxSize = 0;
  // Set only by the reading code of Count, so an object whose text has no Count keeps false.
  bool ReadWhileLoading = false;
  int LoadedCalls = 0;
  void Loaded() override
  {
    // The inherited call has to stay: it ends the loading state, which the tests check afterwards.
    ++LoadedCalls;
    TComponent::Loaded();
  }
};

// Global because the TKid creator captures nothing and is registered once for all tests; each TKid
// created overwrites it.
TComponent* GParentSeen = nullptr;

// Each property gives its name, how to read it, how to write it and whether there is anything to
// write. That last flag keeps zero and empty values out of the text, so a reader must start from
// an object with those defaults.
void DefineThing(TThing& Thing, TFiler& Filer)
{
  Filer.DefineProperty(
      "Count",
      [&Thing](TReader& R) {
        Thing.Count = static_cast<int>(R.ReadInteger());
        Thing.ReadWhileLoading = Thing.ComponentState().Contains(csLoading);
      },
      [&Thing](TWriter& W) { W.WriteInteger(Thing.Count); }, Thing.Count != 0);
  Filer.DefineProperty(
      "Title", [&Thing](TReader& R) { Thing.Title = R.ReadString(); },
      [&Thing](TWriter& W) { W.WriteString(Thing.Title); }, !Thing.Title.empty());
  // Box is no object of its own here: it only puts a prefix before the name, so BoxSize appears in
  // the text as Box.Size.
  Filer.DefineObject("Box", [&Thing](TFiler& Nested) {
    Nested.DefineProperty(
        "Size", [&Thing](TReader& R) { Thing.BoxSize = static_cast<int>(R.ReadInteger()); },
        [&Thing](TWriter& W) { W.WriteInteger(Thing.BoxSize); }, Thing.BoxSize != 0);
  });
}

class LclFilerTest : public testing::Test {
protected:
  static void SetUpTestSuite()
  {
    // The set-up can run again in one process, as when tests are repeated, while the registrations
    // last; the flag keeps them single.
    static bool registered = false;
    if (registered) return;
    registered = true;
    RegisterPropertiesOf<TThing>(DefineThing);
    RegisterClass("TKid", [](TComponent* AOwner, TComponent* AParent) -> TComponent* {
      GParentSeen = AParent;
      return new TThing(AOwner);
    });
  }
};

// A nested list of strings, as stored trees are.
struct TNode {
  std::string Name;
  std::vector<TNode> Children;
  bool operator==(const TNode&) const = default;
};

// A list holds names, and a list right after a name holds that name's children: ('a' ('b') 'c')
// gives a with the child b, then c. Each call consumes its own list from begin to end.
void ReadNodes(TReader& R, TNode& Node)
{
  R.ReadListBegin();
  while (!R.EndOfList()) {
    if (R.NextValue() == vaList) {
      // A list before the first name has no node to belong to; it is still skipped whole, or the
      // loop would meet it again forever.
      if (Node.Children.empty()) R.SkipValue();
      else ReadNodes(R, Node.Children.back());
    } else {
      Node.Children.push_back({R.ReadString(), {}});
    }
  }
  R.ReadListEnd();
}

// Node's own name is not written, so a tree survives the round trip only with an empty name at its
// root. Childless nodes get no list, which reads back the same.
void WriteNodes(TWriter& W, const TNode& Node)
{
  W.WriteListBegin();
  for (const TNode& child : Node.Children) {
    W.WriteString(child.Name);
    if (!child.Children.empty()) WriteNodes(W, child);
  }
  W.WriteListEnd();
}

TEST_F(LclFilerTest, ValuesOfEveryTypeRead)
{
  struct TCase {
    const char* Text;
    std::function<std::string(TReader&)> Read;
    std::string Expected;
  };
  const auto str = [](TReader& R) { return R.ReadString(); };
  const auto num = [](TReader& R) { return std::to_string(R.ReadInteger()); };
  // Strings may be pieced together from quoted parts and character codes: #9 is a tab and #$20AC
  // the euro sign. ReadFloat also takes whole numbers, and std::to_string prints six decimals, so
  // 1.5 is expected as 1.500000.
  const TCase cases[] = {
      {"'It''s'", str, "It's"},
      {"'a'#9'b'", str, "a\tb"},
      {"'Grüße'", str, "Grüße"},
      {"#$20AC + 'x'", str, "€x"},
      {"''", str, ""},
      {"-129", num, "-129"},
      {"$7F", num, "127"},
      {"5000000000", num, "5000000000"},
      {"True", [](TReader& R) { return std::string(R.ReadBoolean() ? "yes" : "no"); }, "yes"},
      {"cd32Bit", [](TReader& R) { return R.ReadIdent(); }, "cd32Bit"},
      {"[akLeft, akTop]",
       [](TReader& R) {
         std::string joined;
         for (const std::string& item : R.ReadSet()) joined += item + ";";
         return joined;
       },
       "akLeft;akTop;"},
      {"[]", [](TReader& R) { return std::to_string(R.ReadSet().size()); }, "0"},
      {"1.5", [](TReader& R) { return std::to_string(R.ReadFloat()); }, "1.500000"},
      {"-7", [](TReader& R) { return std::to_string(R.ReadFloat()); }, "-7.000000"},
      {"-2.5E-3", [](TReader& R) { return std::to_string(R.ReadFloat()); }, "-0.002500"},
      {"1.25s", [](TReader& R) { return std::to_string(R.ReadFloat()); }, "1.250000"},
      {"{0AFF}", [](TReader& R) { return R.ReadBinary(); }, std::string("\x0a\xff")},
      {"(1 'two' (3) [a] {00} <item Count = 1 end>)",
       [](TReader& R) {
         // One call must pass the whole nested list, since ReadValue fails when part of the value
         // is left.
         R.SkipValue();
         return std::string("skipped");
       },
       "skipped"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    std::string got;
    TReader::ReadValue(c.Text, [&](TReader& R) { got = c.Read(R); });
    EXPECT_EQ(got, c.Expected);
  }
}

TEST_F(LclFilerTest, NestedListsRoundTrip)
{
  const TNode tree{"", {{"Mac: Menu", {{"About: MenuItem", {}}, {"N1: SeparatorItem", {}}}},
                        {"It's \"quoted\"\tand Grüße", {}},
                        {"Session: Menu", {{"SessionNewList: SubmenuItem", {{"DirCompareNew: MenuItem", {}}}}}}}};
  const std::string text = TWriter::WriteValue([&](TWriter& W) { WriteNodes(W, tree); });
  TNode back;
  TReader::ReadValue(text, [&](TReader& R) { ReadNodes(R, back); });
  EXPECT_EQ(back, tree) << text;
}

TEST_F(LclFilerTest, RootAndNestedObjectsRead)
{
  TThing root(nullptr);
  root.SetName("Root");
  auto* existing = new TThing(&root);
  existing->SetName("Existing");
  TReader reader(
      "object Root: TThing\n"
      "  Count = 1\n"
      "  Box.Size = 9\n"
      "  object Kid: TKid\n"
      "    Count = 2\n"
      "  end\n"
      "  object Existing: TNotRegistered\n"
      "    Title = 'old'\n"
      "  end\n"
      "end\n");
  // Kid is created through the registered class. Existing is found by name among root's
  // components, so its unregistered class does no harm and the component count ends at 2.
  reader.ReadRootComponent(root);
  EXPECT_EQ(root.Count, 1);
  EXPECT_EQ(root.BoxSize, 9);
  auto* kid = dynamic_cast<TThing*>(root.FindComponent("Kid"));
  ASSERT_NE(kid, nullptr);
  EXPECT_EQ(GParentSeen, &root);
  EXPECT_EQ(kid->Count, 2);
  EXPECT_EQ(existing->Title, "old");
  EXPECT_EQ(root.ComponentCount(), 2);
  // Existing is left out because its text sets no Count, so its ReadWhileLoading stays false.
  for (TThing* thing : {&root, kid}) {
    EXPECT_TRUE(thing->ReadWhileLoading);
    EXPECT_EQ(thing->LoadedCalls, 1);
    EXPECT_FALSE(thing->ComponentState().Contains(csLoading));
  }
}

TEST_F(LclFilerTest, ComponentsAlreadyLoadingGetNoSecondLoaded)
{
  TThing root(nullptr);
  root.SetName("Root");
  auto* existing = new TThing(&root);
  existing->SetName("Existing");
  // Whoever began the loading also ends it: the reader sets the properties of these two but leaves
  // Loaded to the caller. Kid, created during the read, gets its one call from the reader.
  root.BeginLoading();
  existing->BeginLoading();
  TReader("object Root: TThing\n  Count = 1\n  object Existing: TThing\n    Count = 2\n  end\n"
          "  object Kid: TKid\n  end\nend\n")
      .ReadRootComponent(root);
  auto* kid = dynamic_cast<TThing*>(root.FindComponent("Kid"));
  ASSERT_NE(kid, nullptr);
  EXPECT_EQ(kid->LoadedCalls, 1);
  for (TThing* thing : {&root, existing}) {
    EXPECT_EQ(thing->LoadedCalls, 0);
    EXPECT_TRUE(thing->ComponentState().Contains(csLoading));
  }
  EXPECT_EQ(existing->Count, 2);
}

TEST_F(LclFilerTest, BadDesignsFailNamingPropertyAndLine)
{
  struct TCase {
    const char* Text;
    std::vector<std::string> Parts;
  };
  // The message carries the full path and the line, and quotes just the part that was not found:
  // Sise within Box, or Title, which is a plain property and cannot be entered as a path.
  const TCase cases[] = {
      {"object Root: TThing\n  Count = 1\n  Cuont = 3\nend\n", {"Root.Cuont on line 3", "\"Cuont\""}},
      {"object Root: TThing\n  Count = 'x'\nend\n", {"Root.Count on line 2", "Invalid property value"}},
      {"object Root: TThing\n\n  Box.Sise = 1\nend\n", {"Root.Box.Sise on line 3", "\"Sise\""}},
      {"object Root: TThing\n  Title.Size = 1\nend\n", {"Root.Title.Size on line 2", "\"Title\""}},
      {"object Root: TThing\n  object Kid: TNoSuch\n  end\nend\n", {"\"TNoSuch\""}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    TThing root(nullptr);
    root.SetName("Root");
    try {
      TReader(c.Text).ReadRootComponent(root);
      ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
      for (const std::string& part : c.Parts) EXPECT_THAT(e.Message(), HasSubstr(part));
    }
  }
}

TEST_F(LclFilerTest, ValueReadersThatLeaveAPartFail)
{
  struct TCase {
    const char* Text;
    TReaderProc Read;
    const char* Message;
  };
  // In order: a list left open, a list closed with the 2 still unread, a value not touched, and a
  // read past the only value.
  const TCase cases[] = {
      {"(1 2)", [](TReader& R) { R.ReadListBegin(); R.ReadInteger(); }, "not read to its end"},
      {"(1 2)", [](TReader& R) { R.ReadListBegin(); R.ReadInteger(); R.ReadListEnd(); }, "Invalid property value"},
      {"'x'", [](TReader&) {}, "not read to its end"},
      {"True", [](TReader& R) { R.ReadIdent(); R.ReadIdent(); }, "Invalid property value"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    try {
      TReader::ReadValue(c.Text, c.Read);
      ADD_FAILURE() << "read";
    } catch (const EReadError& e) {
      EXPECT_THAT(e.Message(), HasSubstr(c.Message));
    }
  }
}

TEST_F(LclFilerTest, PropertyWhoseReaderReadsNothingFails)
{
  static bool registered = false;
  struct TEmpty : TComponent {
    using TComponent::TComponent;
  };
  if (!registered) {
    registered = true;
    // The plus turns the lambda into a plain function pointer, the same kind of argument as
    // DefineThing.
    RegisterPropertiesOf<TEmpty>(+[](TEmpty&, TFiler& Filer) {
      Filer.DefineProperty("Lazy", [](TReader&) {}, nullptr, false);
    });
  }
  TEmpty root(nullptr);
  root.SetName("Root");
  try {
    TReader("object Root: TEmpty\n  Lazy = 'A'\n  Next = 1\nend\n").ReadRootComponent(root);
    ADD_FAILURE() << "read";
  } catch (const EReadError& e) {
    EXPECT_THAT(e.Message(), HasSubstr("Root.Lazy on line 2: Property value not read"));
  }
}

TEST_F(LclFilerTest, MalformedOrTooDeepTextFailsBeforeAnythingIsSet)
{
  const std::string deep = "object Root: TThing\n  Count = 5\n  Title = " + std::string(300, '(') +
                           std::string(300, ')') + "\nend\n";
  const std::string cases[] = {deep, "object Root: TThing\n  Count = 5\n  Title = \nend\n",
                               "object Root: TThing\n  Count = 5\n  Title 'x'\nend\n"};
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    TThing root(nullptr);
    // The variable needs its name: TReader(text) alone as a statement would declare a reader
    // called text.
    EXPECT_THROW(TReader reader(text), EParserError);
    EXPECT_EQ(root.Count, 0);
  }
  for (const std::string& text : {cases[0], cases[2]}) {
    try {
      TReader reader(text);
    } catch (const EParserError& e) {
      EXPECT_EQ(e.Line, 3);
      EXPECT_THAT(e.Message(), HasSubstr("on line 3"));
    }
  }
}

TEST_F(LclFilerTest, HandlerSkipsOrRenamesUnknownProperties)
{
  std::vector<std::string> asked;
  TThing root(nullptr);
  TReader reader(
      "object Root: TThing\n"
      "  Obsolete = (1 2 (3))\n"
      "  Amount = 4\n"
      "  Old.Size = 6\n"
      "  Title = 'after'\n"
      "end\n");
  reader.OnPropertyNotFound = [&](TReader& R, TPersistent* Instance, std::string& Name, bool IsPath, bool& Handled,
                                  bool& Skip) {
    // Noted before the name is changed, so the list shows the names as the text has them. Title is
    // known and never asked about.
    asked.push_back(Name + (IsPath ? " path" : "") + (Instance == &root ? " root" : ""));
    // Skip drops the whole value, here the nested list, and reading goes on with Amount.
    if (Name == "Obsolete") Skip = true;
    if (Name == "Amount") Name = "Count", Handled = true;
    // For a path only the unknown first part is passed; once Old has become Box, Size is looked up
    // inside it, so Old.Size sets BoxSize to 6.
    if (Name == "Old") Name = "Box", Handled = true;
  };
  reader.ReadRootComponent(root);
  EXPECT_EQ(root.Count, 4);
  EXPECT_EQ(root.BoxSize, 6);
  EXPECT_EQ(root.Title, "after");
  EXPECT_THAT(asked, testing::ElementsAre("Obsolete root", "Amount root", "Old path root"));
}

TEST_F(LclFilerTest, WriterWritesPropertiesWithDataOnly)
{
  TThing root(nullptr);
  root.SetName("Root");
  root.Title = "It's\tmine";
  root.BoxSize = 5;
  TWriter writer;
  writer.WriteRootComponent(root, "TThing");
  // Count is 0 and so missing; the quote is doubled and the tab becomes #9 between two quoted
  // parts.
  EXPECT_EQ(writer.Text(),
            "object Root: TThing\n"
            "  Title = 'It''s'#9'mine'\n"
            "  Box.Size = 5\n"
            "end\n");
  TThing back(nullptr);
  TReader(writer.Text()).ReadRootComponent(back);
  EXPECT_EQ(back.Title, root.Title);
  EXPECT_EQ(back.BoxSize, 5);
  EXPECT_EQ(back.Count, 0);
}

TEST_F(LclFilerTest, ClassRegistryIgnoresCase)
{
  EXPECT_NE(FindClass("tkid"), nullptr);
  EXPECT_EQ(FindClass("TKidd"), nullptr);
  const std::vector<std::string> names = RegisteredClassNames();
  EXPECT_THAT(names, testing::Contains("TKid"));
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

}  // namespace
