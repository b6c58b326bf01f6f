/*
 * Checks how a settings filer reads and writes values in an XML tree, with and without a second
 * filer as its base. Most tests parse a small tree, move the filer to a level, call it there and
 * compare a compact text dump of the whole tree, so an unwanted change elsewhere shows too. A
 * filer works on a current child of its level: Find selects one by name, Down enters it and Up
 * leaves it, so these calls must balance. The base tests add a second tree that supplies elements
 * missing in the first and decides which writes can be left out.
 */
#include "VtSettingsFiler.h"

#include "VtPersistent.h"
#include "VtPersistentList.h"
#include "VtStrProcs.h"
#include "VtStreams.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A settings tree "r" read from XML text (the root element included).
std::unique_ptr<TVtXMLSimpleTree> Tree(const std::string& Xml)
{
  auto tree = std::make_unique<TVtXMLSimpleTree>();
  TMemoryStream stream;
  stream.WriteBuffer(Xml.data(), static_cast<std::int64_t>(Xml.size()));
  // Writing has moved the position past the text, so it goes back to the start for the load to
  // read from there.
  stream.SetPosition(0);
  tree->LoadFromStream(stream);
  return tree;
}

// A compact form of an element: name, [attributes] in node order, (children).
std::string Dump(const TVtXMLNode& Node)
{
  // Recurses through the children, so nesting shows as nested parentheses: <r><A
  // Value='1'/><B/></r> gives "r(A[Value=1] B)". An attribute with empty text still shows, as
  // "L[Value=]", which tells it apart from an element without attributes, "L".
  std::string text = Node.Id();
  if (Node.AttrCount() > 0) {
    text += '[';
    for (int i = 0; i < Node.AttrCount(); ++i) {
      if (i > 0) text += ' ';
      text += Node.Attrs(i)->Id() + "=" + Node.Attrs(i)->Val();
    }
    text += ']';
  }
  if (Node.ChildCount() > 0) {
    text += '(';
    for (int i = 0; i < Node.ChildCount(); ++i) {
      if (i > 0) text += ' ';
      text += Dump(*Node.Child(i));
    }
    text += ')';
  }
  return text;
}

// Descends along Path ("A/B/C") and runs Op with the last name, then comes back up.
void AtPath(TVtSettingsFiler& Filer, const std::string& Path,
            const std::function<void(TVtSettingsFiler&, const std::string&)>& Op)
{
  // Path must hold at least one name, because the last one is handed to Op and not entered.
  // "A/B/C" enters A and B, runs Op with "C" and comes up twice; a single name runs Op at the
  // level where the filer already stands.
  std::vector<std::string> names = SplitString(Path, "/");
  const std::string last = names.back();
  names.pop_back();
  for (const std::string& name : names) {
    // The element need not exist yet: cases that start from "<r/>" descend the same way, and the
    // write in Op then creates the whole path.
    Filer.Find(name);
    Filer.Down();
  }
  Op(Filer, last);
  for (std::size_t i = 0; i < names.size(); ++i) Filer.Up();
}

using TOp = std::function<void(TVtSettingsFiler&, const std::string&)>;

TOp Str(const std::string& Value, const std::string& Default)
{
  // Captures by copy, because the returned function is kept in the case table and runs after the
  // arguments, often temporaries, are gone.
  return [=](TVtSettingsFiler& F, const std::string& Name) { F.WriteStr(Name, Value, Default); };
}

struct TWriteCase {
  const char* What;
  const char* Xml;
  const char* Path;
  // Runs with the filer one level above the target and gets the target's name, so it can write
  // directly or select the child with Find first.
  TOp Op;
  const char* Expected;
  bool WriteAll = false;
};

TEST(SettingsFilerTest, WriteOmitsDefaultsAndCleansUp)
{
  const std::vector<TWriteCase> cases = {
      {"value three levels down in an empty tree", "<r/>", "A/B/C", Str("x", ""), "r(A(B(C[Value=x])))"},
      {"default removes the element and emptied parents, not the top", "<r><A><B><C Value='x'/></B></A></r>",
       "A/B/C", Str("", ""), "r"},
      {"clean-up stops at an element with another child", "<r><A><B><C Value='x'/></B><D Value='1'/></A></r>",
       "A/B/C", Str("", ""), "r(A(D[Value=1]))"},
      {"clean-up stops at an element with an attribute", "<r><A Keep='1'><C Value='x'/></A></r>", "A/C",
       Str("", ""), "r(A[Keep=1])"},
      {"default removes only Value from an element with more", "<r><A><C Other='1' Value='x'/></A></r>", "A/C",
       Str("", ""), "r(A(C[Other=1]))"},
      {"default on a missing element changes nothing", "<r><A Keep='1'/></r>", "A/B/C", Str("", ""),
       "r(A[Keep=1])"},
      {"a new value lands after the existing children", "<r><A><Z Value='1'/></A></r>", "A/B", Str("y", ""),
       "r(A(Z[Value=1] B[Value=y]))"},
      {"an existing value is replaced in place", "<r><A Value='old' X='1'/></r>", "A", Str("new", ""),
       "r(A[Value=new X=1])"},
      {"text comparison is case-sensitive", "<r/>", "A", Str("x", "X"), "r(A[Value=x])"},
      {"WriteAll writes defaults", "<r/>", "A/B", Str("d", "d"), "r(A(B[Value=d]))", true},
      {"Boolean", "<r/>", "A",
       [](TVtSettingsFiler& F, const std::string& N) { F.WriteBool(N, false, true); }, "r(A[Value=False])"},
      {"integer equal to default", "<r><A Value='7'/></r>", "A",
       [](TVtSettingsFiler& F, const std::string& N) { F.WriteInt(N, 3, 3); }, "r"},
      {"64-bit integer", "<r/>", "A",
       [](TVtSettingsFiler& F, const std::string& N) { F.WriteInt64(N, -5000000000, 0); },
       "r(A[Value=-5000000000])"},
      {"float with a point", "<r/>", "A",
       [](TVtSettingsFiler& F, const std::string& N) { F.WriteFloat(N, 1.5, 0); }, "r(A[Value=1.5])"},
      {"wide character as its code", "<r/>", "A",
       [](TVtSettingsFiler& F, const std::string& N) { F.WriteCharW(N, u'\u20AC', u' '); }, "r(A[Value=8364])"},
      {"named attribute goes in front", "<r><A Value='1'/></r>", "A",
       [](TVtSettingsFiler& F, const std::string& N) { F.WriteIntAttr(N, "Count", 4, 0); },
       "r(A[Count=4 Value=1])"},
      {"WriteAdd and an empty text make an element without attributes", "<r><L><_0 Value='a'/></L></r>", "L/_0",
       [](TVtSettingsFiler& F, const std::string& N) {
         // "_0" exists already, so this shows that WriteAdd appends a second element of that name
         // instead of reusing the first. The empty name in WriteStr then addresses the element
         // just added, and the first one keeps its "a".
         F.WriteAdd(N);
         F.WriteStr("", "", "");
       },
       "r(L(_0[Value=a] _0))"},
      {"WriteDelete frees the named child only", "<r><A Value='1'/><B Value='2'/></r>", "B",
       [](TVtSettingsFiler& F, const std::string& N) { EXPECT_TRUE(F.WriteDelete(N)); }, "r(A[Value=1])"},
      {"WriteClear empties the parent element", "<r><A><B Value='1'/><C/></A></r>", "A/B",
       [](TVtSettingsFiler& F, const std::string&) { F.WriteClear(); }, "r(A)"},
      {"WriteForce records an empty value", "<r/>", "A/B",
       [](TVtSettingsFiler& F, const std::string& N) {
         F.Find(N);
         F.WriteForce();
       },
       "r(A(B[Value=]))"},
      {"WriteForce leaves an element with content", "<r><A><B X='1'/></A></r>", "A/B",
       [](TVtSettingsFiler& F, const std::string& N) {
         // WriteForce takes no name and works on the current child, so the child has to be
         // selected first.
         F.Find(N);
         F.WriteForce();
       },
       "r(A(B[X=1]))"},
      {"WriteCleanup frees an empty current element", "<r><A><B/></A></r>", "A/B",
       [](TVtSettingsFiler& F, const std::string& N) {
         F.Find(N);
         F.WriteCleanup();
         EXPECT_FALSE(F.GetCurExists());
       },
       "r(A)"},
  };
  for (const TWriteCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Each row gets a fresh tree, as the operations change it. The tree is declared before the
    // filer, which holds a plain pointer into it, and so outlives it.
    const auto tree = Tree(c.Xml);
    TVtSettingsFiler filer(tree.get());
    // Has to be set before the operation runs, since it decides whether a value equal to its
    // default is written or left out.
    filer.SetWriteAll(c.WriteAll);
    AtPath(filer, c.Path, c.Op);
    EXPECT_EQ(Dump(*tree), c.Expected);
  }
}

TEST(SettingsFilerTest, CreatedOnNestedElementFreesItWhenEmptied)
{
  // The stores look their element up again after writing: it may be gone.
  const auto tree = Tree("<r><Obj><P Value='1'/></Obj><Other/></r>");
  // Starting at a nested element gives a level for each element on the way, r and Obj, plus one
  // for the current child: three in all. A filer on the root has two.
  TVtSettingsFiler filer(tree->ElementOf("Obj"));
  ASSERT_EQ(filer.Count(), 3);
  EXPECT_EQ(filer.Levels(0)->Id, "r");
  EXPECT_EQ(filer.Levels(1)->Id, "Obj");
  filer.WriteStr("P", "", "");
  EXPECT_EQ(Dump(*tree), "r(Other)");
  // The level loses its node but keeps its Id, and with that name the next write can create the
  // element again. The new Obj goes to the end, after Other.
  EXPECT_EQ(filer.Levels(1)->Node, nullptr);
  // Writing again recreates the path.
  filer.WriteStr("P", "2", "");
  EXPECT_EQ(Dump(*tree), "r(Other Obj(P[Value=2]))");
}

TEST(SettingsFilerTest, ReadsTypedValues)
{
  const auto tree = Tree(
      "<r><Hex Value='$FF'/><Neg Value='-12'/><Big Value='3000000000'/><Junk Value='12a'/><Empty Value=''/>"
      "<T1 Value='TRUE'/><T2 Value='1'/><F Value='false'/><Yes Value='yes'/><Byte Value='300'/>"
      "<Fl Value='2.25'/><Ch Value='8364'/><Col Value='-'/><Col2 Value='$0000FF'/><A Count='9'/></r>");
  TVtSettingsFiler f(tree.get());
  EXPECT_EQ(f.ReadInt("Hex", 0), 255);
  EXPECT_EQ(f.ReadInt("Neg", 0), -12);
  EXPECT_EQ(f.ReadInt("Big", 5), 5);  // beyond 32 bits
  EXPECT_EQ(f.ReadInt64("Big", 5), 3000000000);
  // Trailing text spoils the whole number: "12a" gives the default, not 12.
  EXPECT_EQ(f.ReadInt("Junk", 5), 5);
  EXPECT_EQ(f.ReadInt("Empty", 5), 5);
  EXPECT_EQ(f.ReadInt("Missing", 5), 5);
  EXPECT_TRUE(f.ReadBool("T1", false));
  EXPECT_TRUE(f.ReadBool("T2", false));
  EXPECT_FALSE(f.ReadBool("F", true));
  // "yes" does not count as true. As the default is false too, this does not tell a value read as
  // false from a fallback.
  EXPECT_FALSE(f.ReadBool("Yes", false));
  // A value outside the range is not clamped: 300 with the range 0 to 255 gives the default 7, not
  // 255. The next line shows that a value inside its range, here a negative one, passes unchanged.
  EXPECT_EQ(f.ReadIntEx("Byte", 7, 0, 255), 7);
  EXPECT_EQ(f.ReadIntEx("Neg", 7, -20, 0), -12);
  EXPECT_DOUBLE_EQ(f.ReadFloat("Fl", 0), 2.25);
  EXPECT_DOUBLE_EQ(f.ReadFloat("Junk", 0.5), 0.5);
  EXPECT_EQ(f.ReadCharW("Ch", u'x'), u'\u20AC');
  // 3000000000 does not fit a 16-bit character, so the default comes back instead of a truncated
  // code.
  EXPECT_EQ(f.ReadCharW("Big", u'x'), u'x');
  // A lone "-" is a colour value of its own and must not end in the default 1, as the unreadable
  // "12a" does below.
  EXPECT_EQ(f.ReadColor("Col", 1), 0x20000000);
  EXPECT_EQ(f.ReadColor("Col2", 1), 0xFF);
  EXPECT_EQ(f.ReadColor("Junk", 1), 1);
  EXPECT_EQ(f.ReadIntAttr("A", "Count", 0), 9);
  // A has a Count but no Value, so an element that exists without the attribute asked for gives
  // the default.
  EXPECT_EQ(f.ReadStrAttr("A", "Value", "d"), "d");
}

struct TBaseCase {
  const char* What;
  const char* Main;
  const char* Base;
  const char* Expected;  // ReadStr of A/B with default "def"
};

TEST(SettingsFilerTest, ReadFallsBackToBaseOnlyForMissingElements)
{
  // What counts is whether the element exists, not whether it has a Value: an empty <B/> in the
  // main tree hides the "b" of the base and gives "def".
  const std::vector<TBaseCase> cases = {
      {"main value wins", "<r><A><B Value='m'/></A></r>", "<r><A><B Value='b'/></A></r>", "m"},
      {"missing element reads the base", "<r><A/></r>", "<r><A><B Value='b'/></A></r>", "b"},
      {"missing parent reads the base", "<r/>", "<r><A><B Value='b'/></A></r>", "b"},
      {"element without Value keeps the default", "<r><A><B/></A></r>", "<r><A><B Value='b'/></A></r>", "def"},
      {"missing in both", "<r/>", "<r/>", "def"},
  };
  for (const TBaseCase& c : cases) {
    SCOPED_TRACE(c.What);
    const auto main = Tree(c.Main);
    const auto base = Tree(c.Base);
    TVtSettingsFiler filer(main.get());
    TVtSettingsFiler baseFiler(base.get());
    filer.SetBase(&baseFiler);
    AtPath(filer, "A/B", [&](TVtSettingsFiler& F, const std::string& N) { EXPECT_EQ(F.ReadStr(N, "def"), c.Expected); });
    // Both filers stand at the same level again.
    EXPECT_EQ(filer.Count(), baseFiler.Count());
  }
}

TEST(SettingsFilerTest, WriteAgainstBaseKeepsOnlyDifferences)
{
  const auto base = Tree("<r><A><B Value='5'/><C Value='7'/></A></r>");
  const auto main = Tree("<r><A><B Value='1'/></A></r>");
  TVtSettingsFiler filer(main.get());
  TVtSettingsFiler baseFiler(base.get());
  filer.SetBase(&baseFiler);
  filer.Find("A");
  filer.Down();
  // The old 1 has to go as well, or it would go on hiding the 5 of the base.
  filer.WriteInt("B", 5, 0);  // equal to the base: omitted
  // Left out, C would read back as the 7 of the base and the 0 would be lost.
  filer.WriteInt("C", 0, 0);  // the default, but the base differs: written
  filer.WriteInt("D", 0, 0);  // default and not in the base: omitted
  filer.Up();
  EXPECT_EQ(Dump(*main), "r(A(C[Value=0]))");
}

TEST(SettingsFilerTest, TextListsRoundTrip)
{
  const auto tree = Tree("<r/>");
  TVtSettingsFiler filer(tree.get());
  // Both kinds of line break end a line, so this text has three lines: "a", "b" and an empty one.
  // The empty line equals its default and leaves _2 without a Value, yet the element must stay, or
  // the line count would be lost on reading.
  filer.WriteStrListText("L", "a\r\nb\n\n", "");
  EXPECT_EQ(Dump(*tree), "r(L(_0[Value=a] _1[Value=b] _2))");
  EXPECT_EQ(filer.ReadStrListText("L", "d"), "a\nb\n\n");
  filer.WriteStrListText("L", "x\ry", "");  // a lone CR breaks too; the old lines go
  EXPECT_EQ(Dump(*tree), "r(L(_0[Value=x] _1[Value=y]))");
  filer.WriteStrListText("S", "a", "");
  // Reading ends each line with a line feed, so text stored without a final break comes back with
  // one.
  EXPECT_EQ(filer.ReadStrListText("S", "d"), "a\n");
  filer.WriteStrListText("L", "", "");  // the default removes the element
  EXPECT_EQ(Dump(*tree), "r(S(_0[Value=a]))");
  EXPECT_EQ(filer.ReadStrListText("L", "d"), "d");
  filer.SetWriteAll(true);
  filer.WriteStrListText("W", "", "");  // written, but as no lines
  EXPECT_EQ(Dump(*tree), "r(S(_0[Value=a]) W)");
  // The element W exists, so the result is a list of no lines and not the default "d".
  EXPECT_EQ(filer.ReadStrListText("W", "d"), "");
}

TEST(SettingsFilerTest, TextListsAgainstBase)
{
  const auto base = Tree("<r><L><_0 Value='b1'/><_1 Value='b2'/></L></r>");
  const auto main = Tree("<r/>");
  TVtSettingsFiler filer(main.get());
  TVtSettingsFiler baseFiler(base.get());
  filer.SetBase(&baseFiler);
  EXPECT_EQ(filer.ReadStrListText("L", "d"), "b1\nb2\n");
  filer.WriteStrListText("L", "b1\nb2\n", "");  // equal to the base
  EXPECT_EQ(Dump(*main), "r");
  // Without an element the lines of the base would show through on reading. The empty Value on L
  // itself records that the list is empty here.
  filer.WriteStrListText("L", "", "");  // empty against a base with lines
  EXPECT_EQ(Dump(*main), "r(L[Value=])");
  EXPECT_EQ(filer.ReadStrListText("L", "d"), "");
  EXPECT_EQ(filer.Base(), &baseFiler);  // attached again after writing
  // Its first line equals _0 of the base; compared singly it would be left out, although the list
  // as a whole differs.
  filer.WriteStrListText("L", "b1\n", "");  // whole, never line by line against the base
  EXPECT_EQ(Dump(*main), "r(L(_0[Value=b1]))");
}

TEST(SettingsFilerTest, BaseDetacherGivesTheBaseBackWhenTheWorkFails)
{
  TVtSettingsFiler filer(nullptr), base(nullptr);
  filer.SetBase(&base);
  EXPECT_THAT(
      [&] {
        // Lives inside the lambda, so the exception from the write destroys it on the way out, and
        // the check after the lambda already sees the base attached again.
        const TVtBaseDetacher detached(filer);
        EXPECT_EQ(filer.Base(), nullptr);
        EXPECT_EQ(detached.Base(), &base);
        filer.WriteStr("A", "x", "");  // no element to write in
      },
      testing::Throws<EVtException>());
  EXPECT_EQ(filer.Base(), &base);
}

TEST(SettingsFilerTest, NavigatesChildren)
{
  const auto tree = Tree("<r><A Value='1'/><B/><C/></r>");
  TVtSettingsFiler filer(tree.get());
  std::string names;
  // Next returns false after the last child and leaves no current one, which is why the Id is
  // empty after the loop.
  for (bool ok = filer.First(); ok; ok = filer.Next()) names += filer.GetCurId();
  EXPECT_EQ(names, "ABC");
  EXPECT_EQ(filer.GetCurId(), "");
  EXPECT_TRUE(filer.Find("B"));
  EXPECT_FALSE(filer.Find("X"));
  // A failed Find still makes the name current, although no such element exists.
  EXPECT_EQ(filer.GetCurId(), "X");
}

TEST(SettingsFilerTest, SortsChildrenByNumberAndCollation)
{
  // Both groups start in an order that needs sorting. Compared as text, "_10" would come before
  // "_2".
  const auto tree = Tree("<r><P><_10/><_9/><_2/></P><Q><b/><B/><a/></Q></r>");
  TVtSettingsFiler filer(tree.get());
  filer.Find("P");
  filer.Down();
  // Sorts the children of the level the filer stands in, so it has to go down into P first.
  filer.WriteSort();
  filer.Up();
  filer.Find("Q");
  filer.Down();
  filer.WriteSort();
  filer.Up();
  // Numbers by value; names by collation (not byte order, which puts "B" first).
  EXPECT_EQ(Dump(*tree), "r(P(_2 _9 _10) Q(a b B))");
}

// Writes "Z" before "A", so that sorting shows.
class TTwoValues : public TVtPersistent {
public:
  // Empty text is the default for both, so an object with both empty writes nothing.
  std::string A, Z;
  void PropsRead(TVtSettingsFiler& Filer) override
  {
    A = Filer.ReadStr("A", "");
    Z = Filer.ReadStr("Z", "");
  }
  void PropsWrite(TVtSettingsFiler& Filer) const override
  {
    Filer.WriteStr("Z", Z, "");
    Filer.WriteStr("A", A, "");
  }
};

// A list keeps its entries in the order written.
class TTwoEntries : public TVtPersistentList {
public:
  void AssignEx(const TVtPersistentList&) override {}
  void PropsReadEx(TVtSettingsFiler&) override {}
  void PropsWriteEx(TVtSettingsFiler&) const override {}
  int GetCount() const override { return 2; }
  // Replaces the whole write and not just the PropsWriteEx hook, so exactly these two entries go
  // out, in descending order; sorting them would show.
  void PropsWrite(TVtSettingsFiler& Filer) const override
  {
    Filer.WriteStr("_1", "b", "");
    Filer.WriteStr("_0", "a", "");
  }
};

TEST(SettingsFilerTest, ObjectsAreSortedListsAreNot)
{
  const auto tree = Tree("<r/>");
  TVtSettingsFiler filer(tree.get());
  TTwoValues values;
  values.A = "1";
  values.Z = "2";
  filer.WriteObj("Obj", values);
  filer.WriteObj("List", TTwoEntries());
  EXPECT_EQ(Dump(*tree), "r(Obj(A[Value=1] Z[Value=2]) List(_1[Value=b] _0[Value=a]))");
  // Writing an object leaves the filer at the level where it began, with the two levels of a filer
  // on the root.
  EXPECT_EQ(filer.Count(), 2);
  TTwoValues back;
  filer.ReadObj("Obj", back);
  EXPECT_EQ(back.A, "1");
  EXPECT_EQ(back.Z, "2");
  values.A = values.Z = "";  // all defaults: the object's element goes
  filer.WriteObj("Obj", values);
  EXPECT_EQ(Dump(*tree), "r(List(_1[Value=b] _0[Value=a]))");
}

TEST(SettingsFilerTest, FilerWithoutNodeReadsDefaultsAndRefusesWrites)
{
  TVtSettingsFiler filer(nullptr);
  // Even without a node there are two levels, so reads work as usual and simply find no element.
  ASSERT_EQ(filer.Count(), 2);
  EXPECT_EQ(filer.Levels(0)->Id, "junk");
  EXPECT_EQ(filer.ReadStr("A", "d"), "d");
  EXPECT_EQ(filer.ReadStrListText("L", "t"), "t");
  filer.WriteStr("A", "", "");  // a default removes nothing and needs no element
  // "x" differs from its default and would have to be stored, but there is no element to hold it.
  EXPECT_THROW(filer.WriteStr("A", "x", ""), EVtException);
}

}  // namespace
