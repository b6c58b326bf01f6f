/*
 * Exercises the XML tree, its parser and its writer as one cycle: text is loaded into a tree, the
 * tree is inspected or compared with one built by hand, then saved and often loaded again. The
 * tests pass bytes through two small helpers over a memory stream, so expected output is compared
 * byte for byte. Later tests leave the streams aside and work on nodes directly: search, order,
 * change notices, and who owns a node after it is added, detached, cloned or refused. Tests share
 * no state, since each builds its own trees.
 */
#include "VtXML.h"

#include "VtStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Goes through a memory stream, so that loading takes the path a file would take. The length comes
// from Text.size(), which lets documents with NUL characters through whole. The stream is not
// rewound before it is handed over.
void Load(TVtXMLTree& Tree, std::string_view Text)
{
  TMemoryStream stream;
  stream.Write(Text.data(), static_cast<std::int64_t>(Text.size()));
  Tree.LoadFromStream(stream);
}

// Builds the result from the stream's size and not from a terminator: saved documents may hold NUL
// characters or be UTF-16, where a C string would end early.
std::string Save(const TVtXMLTree& Tree)
{
  TMemoryStream stream;
  Tree.SaveToStream(stream);
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<std::size_t>(stream.Size()));
}

// A tree that reads percent-encoded attribute values and keeps unknown entities.
class TDv3Tree : public TVtXMLTree {
public:
  bool HandlesDv3() const override { return true; }
};

// Counts change notices reaching the top.
class TCountingTree : public TVtXMLTree {
public:
  // The inherited notice still runs first, so a counting tree keeps its Modified state like a
  // plain one while the number of notices is recorded.
  void Changed() override
  {
    TVtXMLTree::Changed();
    ++Notices;
  }
  int Notices = 0;
};

// ---------------------------------------------------------------------------
// Reading errors

struct TErrorCase {
  const char* Name;
  std::string Text;
  std::string Message;
  // Both count from 1. The column counts UTF-16 units of the decoded line and not bytes: an
  // accented letter of two bytes takes one column, a character beyond the BMP takes two.
  int Line, Column;
};

TEST(XMLParserErrors, Table)
{
  const std::string unsupported = "Unsupported Type";
  // Builds the message from the same numbers that the row gives for Line and Column, so the text
  // and the fields of the exception are checked apart.
  auto parse = [](int L, int C) { return "Parsing Error (" + std::to_string(L) + ": " + std::to_string(C) + ")"; };
  // In the reference cases the column is one past the last character read. For &#65536; the
  // ampersand stands in column 4 and the digits in 6 to 10; the fifth digit takes the value over
  // 65535, so the error is at 11. A duplicate attribute is found once its name is read, before its
  // value, and names differing only in letter case count as duplicates, é and É included.
  const std::vector<TErrorCase> cases = {
      {"white space only", "  \n \t ", unsupported, 2, 4},
      {"no markup", "hello", unsupported, 1, 1},
      {"upper-case hex marker", "<a>&#X41;</a>", parse(1, 7), 1, 7},
      {"code above FFFF", "<a>&#65536;</a>", parse(1, 11), 1, 11},
      {"hex code above FFFF", "<a>&#x10000;</a>", parse(1, 12), 1, 12},
      {"letter in decimal reference", "<a>&#6a;</a>", parse(1, 8), 1, 8},
      {"accented letter in reference", "<a>&#1\xC3\xA9;</a>", parse(1, 8), 1, 8},
      {"reference at the line's end", "<a>&#65\n;</a>", parse(2, 1), 2, 1},
      {"entity name too long", "<a>&quote;</a>", parse(1, 11), 1, 11},
      {"entity name with a digit", "<a>&amp2;</a>", parse(1, 10), 1, 10},
      {"surrogate reference", "<a>&#xD800;</a>", parse(1, 12), 1, 12},
      {"high surrogate before a letter", "<a>&#xD83D;x</a>", parse(1, 12), 1, 12},
      {"two high surrogates", "<a>&#xD83D;&#xD83D;</a>", parse(1, 20), 1, 20},
      {"low surrogate that stands for no byte", "<a>&#xDC41;</a>", parse(1, 12), 1, 12},
      {"unknown entity", "<a>&foo;</a>", parse(1, 9), 1, 9},
      {"entity without semicolon", "<a>&amp </a>", parse(1, 8), 1, 8},
      {"duplicate attribute", "<a b=\"1\" B=\"2\"/>", parse(1, 11), 1, 11},
      {"duplicate non-ASCII attribute", "<a \xC3\xA9=\"1\" \xC3\x89=\"2\"/>", parse(1, 11), 1, 11},
      {"double hyphen in comment", "<!-- a -- b -->\n<a/>", parse(1, 10), 1, 10},
      {"comment ending with hyphen", "<a><!--a---></a>", parse(1, 11), 1, 11},
      {"version 1.1", "<?xml version=\"1.1\"?><a/>", parse(1, 20), 1, 20},
      {"version in apostrophes", "<?xml version='2.0'?><a/>", parse(1, 20), 1, 20},
      {"declaration after comment", "<!--c--><?xml version=\"1.0\"?><a/>", parse(1, 14), 1, 14},
      {"declaration after instruction", "<a><?pi x?><?xml version=\"1.0\"?></a>", parse(1, 17), 1, 17},
      {"declaration inside the root", "<a><?xml version=\"1.0\"?></a>", parse(1, 9), 1, 9},
      {"declaration after the root", "<a/>\n<?xml version=\"1.0\"?>", parse(2, 6), 2, 6},
      {"CDATA end in text", "<a>x]]></a>", parse(1, 8), 1, 8},
      {"wrong end tag", "<a>\n  <b>\n</a>", parse(3, 4), 3, 4},
      {"unclosed element", "<a>", parse(1, 4), 1, 4},
      {"less-than in value", "<a x=\"<\"/>", parse(1, 8), 1, 8},
      {"unquoted value", "<a x=1/>", parse(1, 7), 1, 7},
      {"second root", "<a/><b/>", parse(1, 5), 1, 5},
      {"unknown markup declaration", "<a><!ELEMENT></a>", parse(1, 6), 1, 6},
      {"unclosed attribute list", "<a b=\"1\"", parse(1, 9), 1, 9},
      {"non-BMP counts two columns", "<a>\xF0\x9F\x98\x80&bad;</a>", parse(1, 11), 1, 11},
      {"unterminated CDATA", "<a><![CDATA[x", parse(1, 14), 1, 14},
      {"text after root", "<a/>x", parse(1, 5), 1, 5},
  };
  for (const TErrorCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVtXMLTree tree;
    try {
      Load(tree, c.Text);
      // Without this a document that loads without complaint would pass the case, as the
      // expectations below run only in the handler.
      ADD_FAILURE() << "no error";
    } catch (const EVtXMLError& e) {
      EXPECT_EQ(e.Message(), c.Message);
      EXPECT_EQ(e.Line, c.Line);
      EXPECT_EQ(e.Column, c.Column);
    }
    // A failed load does not count as an edit, even where nodes had been added before the error.
    EXPECT_FALSE(tree.Modified);
  }
}

TEST(XMLParserErrors, UndecodableLine)
{
  TVtXMLTree tree;
  try {
    // The byte order mark settles the encoding as UTF-8, where the byte FF can never occur. The
    // first line is decoded and parsed before the second one fails, which is why the element a is
    // there afterwards.
    Load(tree, "\xEF\xBB\xBF<a>\n\xFF</a>");
    ADD_FAILURE() << "no error";
  } catch (const EVtXMLError& e) {
    EXPECT_EQ(e.Message(), "File Encoding Error (Line 2)");
    EXPECT_EQ(e.Line, 2);
  }
  // What was read before the error stays.
  ASSERT_EQ(tree.ChildCount(), 1);
  EXPECT_EQ(tree.Child(0)->Id(), "a");
}

TEST(XMLParserErrors, FailedReadLeavesEachElementWhatWasReadForIt)
{
  // The elements still open when reading fails get their nodes all the same.
  TVtXMLTree tree;
  // When the text ends, r, c and e are open and g is still inside its start tag. The open elements
  // keep their attributes and children; g, whose tag never closed, leaves no node, and so its
  // attribute y is lost too.
  EXPECT_THROW(Load(tree, "<!--c--><r a=\"1\"><b>t</b><c><d x=\"2\"/><e>u<f/><g y=\"3\" "), EVtXMLError);
  TVtXMLTree expected;
  expected.Add(std::make_unique<TVtXMLComment>("c"));
  TVtXMLElement* r = expected.AddElement("r");
  r->AddAttr("a", "1");
  r->AddElement("b")->Add(std::make_unique<TVtXMLText>("t"));
  TVtXMLElement* c = r->AddElement("c");
  c->AddElement("d")->AddAttr("x", "2");
  TVtXMLElement* e = c->AddElement("e");
  e->Add(std::make_unique<TVtXMLText>("u"));
  e->AddElement("f");
  EXPECT_TRUE(tree.Equals(&expected)) << Save(tree);
}

TEST(XMLParserErrors, NestingLimit)
{
  auto nested = [](int Depth) {
    std::string s;
    for (int i = 0; i < Depth; ++i) s += "<e>";
    for (int i = 0; i < Depth; ++i) s += "</e>";
    return s;
  };
  TVtXMLTree tree;
  // The limit itself is still allowed; one level more is the first depth refused.
  EXPECT_NO_THROW(Load(tree, nested(VtXMLMaxDepth)));
  try {
    Load(tree, nested(VtXMLMaxDepth + 1));
    ADD_FAILURE() << "no error";
  } catch (const EVtXMLError& e) {
    // Each start tag takes three columns, and the error comes right after the "<" of the tag that
    // is too deep. With a limit of 2 the third tag would fill columns 7 to 9 and the error would
    // be at 3 * 3 - 1 = 8.
    EXPECT_EQ(e.Column, 3 * (VtXMLMaxDepth + 1) - 1);
  }
}

// ---------------------------------------------------------------------------
// Reading

TEST(XMLParser, EmptyStreamGivesEmptyTree)
{
  TVtXMLTree tree;
  // Set to something other than the default, so that the check below shows that loading resets it
  // even when there is nothing to read.
  tree.LineEnding = "\r\n";
  Load(tree, "");
  EXPECT_EQ(tree.NodeCount(), 0);
  EXPECT_EQ(tree.LineEnding, "\n");
}

TEST(XMLParser, WhiteSpaceNormalisation)
{
  TVtXMLTree tree;
  // By default white space at both ends of a text is dropped and a run inside becomes one space,
  // so "  x \n\t  y  " gives "x y". A text of nothing but white space leaves no node, as in d,
  // unless xml:space="preserve" is in force, as in c.
  Load(tree, "<r><a>  x \n\t  y  </a><b xml:space=\"preserve\">  x  <c> </c></b><d>   </d></r>");
  TVtXMLNode* r = tree.Child(0);
  EXPECT_EQ(r->NodeOf("a/text()")->Val(), "x y");
  TVtXMLNode* b = r->ElementOf("b");
  ASSERT_EQ(b->ChildCount(), 2);
  EXPECT_EQ(b->Child(0)->Val(), "  x  ");
  EXPECT_EQ(b->Child(1)->Child(0)->Val(), " ");  // preserve reaches nested elements
  EXPECT_EQ(r->ElementOf("d")->ChildCount(), 0);
}

TEST(XMLParser, ReferencesAndAttributes)
{
  TVtXMLTree tree;
  Load(tree, "<a x=\"&AMP;&Quot;&#x41;&#65;&#0;\"y='\t1\n2'>&lt;&#xe9;&#233;\xF0\x9F\x98\x80</a>");
  TVtXMLNode* a = tree.Child(0);
  // The length of 5 is given because the value ends in the NUL made by &#0;, which a plain literal
  // would lose.
  EXPECT_EQ(a->AttrStr("x"), std::string("&\"AA\0", 5));
  EXPECT_EQ(a->AttrStr("y"), "\t1\n2");  // no white space needed between attributes; values not normalised
  EXPECT_EQ(a->Child(0)->Val(), "<\xC3\xA9\xC3\xA9\xF0\x9F\x98\x80");
}

TEST(XMLParser, SurrogateReferences)
{
  // A pair of references makes one character beyond the BMP; a lone low
  // surrogate from DC80 to DCFF stands for the byte 80 to FF of a text that
  // is no UTF-8 (how the writer keeps such bytes).
  TVtXMLTree tree;
  // D83D and DE00 combine to U+1F600, written once in hex and once as 55357 and 56832. A byte
  // reference gives its value less DC00, so DCE9 becomes E9. DCC3 and DCA9 become C3 and A9, which
  // side by side are the UTF-8 form of é.
  Load(tree, "<a v=\"&#xD83D;&#xDE00;&#xDCE9;\">&#55357;&#56832;x&#xDC80;&#xDCC3;&#xDCA9;</a>");
  EXPECT_EQ(tree.Child(0)->AttrStr("v"), "\xF0\x9F\x98\x80\xE9");
  EXPECT_EQ(tree.Child(0)->Child(0)->Val(), "\xF0\x9F\x98\x80x\x80\xC3\xA9");
}

TEST(XMLParser, LongLineOfReferences)
{
  // References one after another on a single line, in text and in a value.
  constexpr int Count = 40000;
  std::string refs, expected;
  for (int i = 0; i < Count; ++i) {
    refs += "&#x41;&amp;";
    expected += "A&";
  }
  TVtXMLTree tree;
  // The element b splits the text, so the second run starts far into the line and must give the
  // same result as the first.
  Load(tree, "<a v=\"" + refs + "\">" + refs + "<b/>" + refs + "</a>");
  const TVtXMLNode* a = tree.Child(0);
  EXPECT_EQ(a->AttrStr("v"), expected);
  ASSERT_EQ(a->ChildCount(), 3);
  EXPECT_EQ(a->Child(0)->Val(), expected);
  EXPECT_EQ(a->Child(2)->Val(), expected);
}

TEST(XMLParser, Dv3TreeDecodesAttributesAndKeepsUnknownEntities)
{
  TDv3Tree tree;
  // Percent decoding turns %25 into a plain percent sign. A plain tree raises a parsing error for
  // an unknown entity such as &nbsp;, while this one keeps it, ampersand and semicolon included.
  Load(tree, "<a v=\"50%25&x;\">&nbsp;</a>");
  EXPECT_EQ(tree.Child(0)->AttrStr("v"), "50%&x;");
  EXPECT_EQ(tree.Child(0)->Child(0)->Val(), "&nbsp;");
}

TEST(XMLParser, EntitiesInAnyLetterCaseAndNamesLikeThem)
{
  // The five entities in any case; names that only begin like one of them
  // are other names, kept as typed by a tree that keeps unknown entities.
  TDv3Tree tree;
  // A name has to match as a whole: &amps; and &quote; start with a known name, &am; stops short
  // of one, and all three stay as typed. In a plain tree &quote; and &amp2; are errors, as the
  // error table shows.
  Load(tree, "<a v=\"&QUOT;&Apos;&amps;&lT;\">&Gt;&AMP;&quote;&amp2;&am;&lt;&a.b;</a>");
  EXPECT_EQ(tree.Child(0)->AttrStr("v"), "\"'&amps;<");
  EXPECT_EQ(tree.Child(0)->Child(0)->Val(), ">&&quote;&amp2;&am;<&a.b;");
}

TEST(XMLParser, PrologAndMarkup)
{
  TVtXMLTree tree;
  // The input mixes quote styles, spaces around the equals sign and blank lines between nodes. The
  // "]" and ">" inside the quoted entity value must not end the document type early.
  Load(tree,
       "  <?xml version = '1.0'  encoding='UTF-8' standalone=\"yes\" ?>\n"
       "<!DOCTYPE r [\n<!ENTITY e \"]\">\n]>\n"
       "<!-- c - d -->\n<r><![CDATA[ <x> ]]><?pi  data ?><?empty?></r>\n<!--after-->\n");
  ASSERT_EQ(tree.ChildCount(), 5);
  EXPECT_EQ(tree.Child(0)->Kind(), xmlInstruction);
  EXPECT_EQ(tree.Child(0)->Id(), "xml");
  // The declaration is not kept as typed: its parts are put together again with double quotes, one
  // space between them and none around the equals sign.
  EXPECT_EQ(tree.Child(0)->Val(), "version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"");
  EXPECT_EQ(tree.Child(1)->Kind(), xmlDocType);
  EXPECT_EQ(tree.Child(1)->Id(), "DOCTYPE");
  EXPECT_EQ(tree.Child(1)->Val(), "r [\n<!ENTITY e \"]\">\n]");
  EXPECT_EQ(tree.Child(2)->Val(), " c - d ");
  const TVtXMLNode* r = tree.Child(3);
  ASSERT_EQ(r->ChildCount(), 3);
  EXPECT_EQ(r->Child(0)->Kind(), xmlData);
  EXPECT_EQ(r->Child(0)->Val(), " <x> ");
  EXPECT_EQ(r->Child(1)->Id(), "pi");
  // One space after the target is the separator and is dropped; the input has two, so the second
  // belongs to the data, as does the space before the end mark.
  EXPECT_EQ(r->Child(1)->Val(), " data ");
  EXPECT_EQ(r->Child(2)->Val(), "");
  EXPECT_EQ(tree.Child(4)->Val(), "after");
  EXPECT_EQ(tree.CodePage, CP_UTF8);
}

TEST(XMLParser, SimpleTreeKeepsOnlyElementsAndAttributes)
{
  TVtXMLSimpleTree tree;
  // The tree itself stands for the root element and takes its name and attributes; the
  // declaration, comments and text leave no nodes.
  Load(tree, "<?xml version=\"1.0\"?><!--c--><root v=\"1\"><a>text<!--x--></a></root>");
  EXPECT_EQ(tree.Id(), "root");
  EXPECT_EQ(tree.AttrStr("v"), "1");
  ASSERT_EQ(tree.ChildCount(), 1);
  EXPECT_EQ(tree.Child(0)->NodeCount(), 0);
  EXPECT_EQ(Save(tree), "<a/>\n");  // the root itself is written by the settings writer

  TVtXMLSimpleTree named;
  named.SetIdEx("other");
  try {
    Load(named, "<?xml version=\"1.0\"?>\n<root v=\"1\">\n</root>");
    ADD_FAILURE() << "no error";
  } catch (const EVtXMLError& e) {
    EXPECT_EQ(e.Line, 2);
    EXPECT_EQ(e.Column, 13);
  }
}

// A document of Count items, each an element with two attributes and a
// text, read and built by hand: the nodes read fill several chunks of every
// size the reader places them in.
struct TItemsDocument {
  // Builds the text and the expected tree side by side, then reads the text into Read. The line
  // breaks and tabs in the text leave no nodes, so Built has none either.
  explicit TItemsDocument(int Count)
  {
    Text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<items kind=\"list\">\n";
    TVtXMLElement* items = Built.AddElement("items");
    // Inserted in front of items, which was added first, so items is Child(1) in both trees.
    Built.InsertChild(0, std::make_unique<TVtXMLInstruction>("xml", "version=\"1.0\" encoding=\"UTF-8\""));
    items->AddAttr("kind", "list");
    for (int i = 0; i < Count; ++i) {
      const std::string n = std::to_string(i);
      const std::string text = "text " + n + " long enough to need memory of its own";
      Text += "\t<item id=\"" + n + "\" name=\"name " + n + "\">" + text + "</item>\n";
      TVtXMLElement* item = items->AddElement("item");
      item->AddAttr("id", n);
      item->AddAttr("name", "name " + n);
      item->Add(std::make_unique<TVtXMLText>(text));
    }
    Text += "</items>\n";
    Load(Read, Text);
  }
  std::string Text;
  TVtXMLTree Read, Built;
};

TEST(XMLParser, ReadTreeEditsLikeOneBuiltByHand)
{
  TItemsDocument doc(20000);
  ASSERT_TRUE(doc.Read.Equals(&doc.Built));
  EXPECT_EQ(Save(doc.Read), Save(doc.Built));
  EXPECT_FALSE(doc.Read.Modified);

  // The same edits on both: a read element has room for just what it read.
  for (TVtXMLTree* tree : {&doc.Read, &doc.Built}) {
    // The order of the edits matters, since later ones use positions that earlier ones shift. Both
    // trees get the same steps, so a difference at the end comes from how the nodes were first
    // made.
    TVtXMLNode* items = tree->Child(1);
    TVtXMLNode* first = items->Child(0);
    first->AddAttr("extra", "x");
    first->AttrSetStr("new", "first");  // goes before the others
    first->InsertElement(0, "sub")->AddAttr("s", "1");
    // By now the attributes are new, id, name and extra, so this removes name, one that came from
    // the document, from between the others.
    first->Attrs(2)->Free();
    // Must come before the item below is freed: with 19999 items left, position 19999 would be out
    // of range.
    items->Child(19999)->Child(0)->SetVal("changed");
    items->Child(10000)->Free();
    items->Child(100)->MoveTo(0);
    items->InsertChild(5, items->Child(7)->Clone());
    items->AddAttr("count", "19999");
  }
  EXPECT_TRUE(doc.Read.Equals(&doc.Built));
  EXPECT_EQ(Save(doc.Read), Save(doc.Built));
  doc.Read.Child(1)->Clear();
  EXPECT_EQ(doc.Read.Child(1)->NodeCount(), 0);
}

TEST(XMLParser, ReadNodesOutliveTheirTree)
{
  // Nodes taken out of a read tree stay the taker's after the tree is gone,
  // and may be freed on any thread, as may the rest of a tree.
  std::vector<std::unique_ptr<TVtXMLNode>> taken;
  auto read = std::make_unique<TItemsDocument>(5000);
  TVtXMLNode* items = read->Read.Child(1);
  // The higher position goes first, as removing item 0 shifts the rest down by one. Child(10) is
  // then the item numbered 11, which is why its attribute reads "name 11".
  taken.push_back(items->Child(4000)->Delete());
  taken.push_back(items->Child(0)->Delete());
  taken.push_back(items->Child(10)->Attrs(1)->Delete());
  // Cloned before the document is destroyed, because Built goes away together with Read.
  const std::unique_ptr<TVtXMLNode> expected = read->Built.Child(1)->Child(4000)->Clone();
  // Joined at once, so the nodes are never used by two threads at the same time; what is tried is
  // freeing on a thread other than the one that read them.
  std::thread([&read] { read.reset(); }).join();

  EXPECT_TRUE(taken[0]->Equals(expected.get()));
  EXPECT_EQ(taken[1]->AttrStr("name"), "name 0");
  EXPECT_EQ(taken[2]->Val(), "name 11");
  TVtXMLTree other;
  TVtXMLElement* kept = other.AddElement("kept");
  // The element is added before the attribute on purpose: the attribute still ends up in the start
  // tag of the saved text.
  kept->Add(std::move(taken[0]));
  kept->Add(std::move(taken[2]));
  EXPECT_EQ(Save(other), "<kept name=\"name 11\">\n\t<item id=\"4000\" name=\"name 4000\">text 4000 long enough to need "
                         "memory of its own</item>\n</kept>\n");
  // Only taken[1] still holds a node here; the other two were moved into the tree and are freed by
  // Init on this thread.
  std::thread([&taken] { taken.clear(); }).join();
  other.Init();
  EXPECT_EQ(other.NodeCount(), 0);
}

// Records the calls the parser makes to its overridable methods, in order, so that a test can
// compare them as plain strings without a tree.
class TEventParser : public TVtXMLParser {
public:
  using TVtXMLParser::TVtXMLParser;
  std::vector<std::string> Events;

protected:
  void Add(TVtXMLKind Kind, std::string Id, std::string Val) override { Events.push_back("add " + Id + "=" + Val); }
  void AddElement(const std::string& Name, TVtXMLIDValDynArray& Attrs, bool Empty) override
  {
    // Gives an empty value when there is no attribute b, hence the two spaces in "start x  empty".
    Events.push_back("start " + Name + " " + VtXMLAttrGetVal(Attrs, "b") + (Empty ? " empty" : ""));
  }
  void AddElementEnd(const std::string& Name) override { Events.push_back("end " + Name); }
  void Completed(const std::string& LineEnding) override { Events.push_back("done " + std::to_string(LineEnding.size())); }
  void Init(TVtCodePage CodePage) override { Events.push_back("init"); }
  // With normalising off by default, a text of a single space is reported and not dropped.
  bool NormalizeDefault() override { return false; }
};

TEST(XMLParser, Events)
{
  const std::string text = "<a b=\"1\" c=\"2\"><x/> </a>\r\n";
  TMemoryStream stream;
  stream.Write(text.data(), static_cast<std::int64_t>(text.size()));
  TEventParser parser(&stream);
  parser.Execute();
  // An empty element gets no end event of its own. The space after x is an add with no name, the
  // line break after the root gives no event, and the 2 at the end is the length of "\r\n".
  const std::vector<std::string> expected = {"init", "start a 1", "start x  empty", "add = ", "end a", "done 2"};
  EXPECT_EQ(parser.Events, expected);

  // Without a stream Execute returns without calling even Init.
  TEventParser none(nullptr);
  none.Execute();
  EXPECT_TRUE(none.Events.empty());
}

// ---------------------------------------------------------------------------
// Writing and round trips

TEST(XMLWriter, Layout)
{
  TVtXMLTree tree;
  Load(tree,
       "<?xml version='1.0'?>\n<!--c-->\n<r a=\"q&quot;&lt;&amp;&gt;\">\n<e/>text<t>one</t>\n"
       "<p xml:space=\"preserve\"><i> x </i> y </p></r>");
  // An element holding just a text stays on one line; with other or more children each goes on a
  // line of its own, one tab deeper. Under xml:space="preserve" nothing is added between nodes, as
  // it would be read back as text. A ">" needs no escape in a value unless it follows "]]".
  const std::string expected =
      "<?xml version=\"1.0\"?>\n"
      "<!--c-->\n"
      "<r a=\"q&quot;&lt;&amp;>\">\n"
      "\t<e/>\n"
      "\ttext\n"
      "\t<t>one</t>\n"
      "\t<p xml:space=\"preserve\"><i> x </i> y </p>\n"
      "</r>\n";
  EXPECT_EQ(Save(tree), expected);

  TVtXMLTree again;
  Load(again, expected);
  EXPECT_TRUE(again.Equals(&tree));
}

TEST(XMLWriter, LineEndingsFollowTheDocument)
{
  struct TCase {
    std::string Text, Ending;
  };
  // An ending is taken over only if all line breaks of the document agree. In the last case
  // "\r\r\n" is a lone CR followed by a CR LF pair, so it counts as mixed and gives "\n".
  const std::vector<TCase> cases = {
      {"<a>\r\n<b v=\"1&#10;2\"/>\r\n</a>\r\n", "\r\n"},
      {"<a>\n<b v=\"1&#10;2\"/>\r\n</a>\n", "\n"},  // mixed
      {"<a>\r<b v=\"1&#10;2\"/>\r</a>", "\r"},
      {"<a>\r\r\n<b v=\"1&#10;2\"/>\r\r\n</a>", "\n"},
  };
  for (const TCase& c : cases) {
    TVtXMLTree tree;
    Load(tree, c.Text);
    EXPECT_EQ(tree.LineEnding, c.Ending);
    const std::string& e = c.Ending;
    // The line feed that came from &#10; is written as the document's own line ending and not as a
    // reference. The last line gets an ending even where the input had none.
    EXPECT_EQ(Save(tree), "<a>" + e + "\t<b v=\"1" + e + "2\"/>" + e + "</a>" + e);
  }
}

TEST(XMLWriter, Utf16WithBomRoundTrip)
{
  const std::u16string text = u"\uFEFF<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<a b=\"\u00E9\">\U0001F600</a>\r\n";
  // The code units are taken as they lie in memory, which gives UTF-16LE on a little-endian
  // machine, with the byte order mark first.
  const std::string bytes(reinterpret_cast<const char*>(text.data()), text.size() * 2);
  TVtXMLTree tree;
  Load(tree, bytes);
  EXPECT_EQ(tree.CodePage, CP_UTF16LE_BOM);
  EXPECT_EQ(tree.LineEnding, "\r\n");
  EXPECT_EQ(tree.Child(1)->AttrStr("b"), "\xC3\xA9");
  EXPECT_EQ(tree.Child(1)->Child(0)->Val(), "\xF0\x9F\x98\x80");
  EXPECT_EQ(Save(tree), bytes);
}

TEST(XMLWriter, Utf8BomAndEscapesRoundTrip)
{
  TVtXMLTree tree;
  tree.CodePage = CP_UTF8_BOM;
  TVtXMLElement* root = tree.AddElement("root");
  // Covers the rules for a value in double quotes: the apostrophe and the tab stay, control
  // character 01 becomes a decimal reference, and ">" is escaped only at the end of "]]>".
  root->AddAttr("v", "\"<&>'\x01\t]]>");
  root->AddElement("t")->Add(std::make_unique<TVtXMLText>("a<b>&]]>\x1F"));
  const std::string saved = Save(tree);
  EXPECT_EQ(saved,
            "\xEF\xBB\xBF<root v=\"&quot;&lt;&amp;>'&#1;\t]]&gt;\">\n\t<t>a&lt;b>&amp;]]&gt;&#31;</t>\n</root>\n");
  TVtXMLTree read;
  Load(read, saved);
  EXPECT_EQ(read.CodePage, CP_UTF8_BOM);
  EXPECT_TRUE(read.Equals(&tree));
  EXPECT_EQ(Save(read), saved);
}

TEST(XMLWriter, Utf7DocumentReadsBack)
{
  // UTF-7 writes "<" and the other markup characters in base64, so the saved
  // document starts "+ADw" and no ASCII declaration is there to be read.
  TVtXMLTree tree;
  // The input is plain ASCII, where the declaration can be read and names the encoding. The saved
  // form lacks that help, so the second load has to tell UTF-7 from the opening "+ADw".
  Load(tree, "<?xml version=\"1.0\" encoding=\"UTF-7\"?>\n<root v=\"a&amp;b\">x</root>\n");
  EXPECT_EQ(tree.CodePage, CP_UTF7);
  const std::string saved = Save(tree);
  EXPECT_TRUE(saved.starts_with("+ADw")) << saved;
  TVtXMLTree read;
  Load(read, saved);
  EXPECT_EQ(read.CodePage, CP_UTF7);
  EXPECT_TRUE(read.Equals(&tree));
}

TEST(XMLWriter, LegacyCodePageWritesReferencesForMissingCharacters)
{
  // What the code page cannot hold is written as a reference, in text and in
  // values alike, never as a look-alike or a question mark.
  struct TCase {
    const char* Charset;
    TVtCodePage CodePage;
    std::string Value, Written;
  };
  // Cyrillic letters exist in KOI8-R and become single bytes, while the quotation marks around q
  // do not. A character beyond the BMP is written as two surrogate references. The real question
  // mark in the third row stays as it is.
  const std::vector<TCase> cases = {
      {"KOI8-R", 20866, "\xC2\xABq\xC2\xBB \xD0\xB4\xD0\xB0 <", "&#xAB;q&#xBB; \xC4\xC1 &lt;"},
      {"windows-1252", 1252, "\xCE\xA9 caf\xC3\xA9", "&#x3A9; caf\xE9"},
      {"ISO-8859-1", 28591, "\xE2\x82\xAC 5 ?", "&#x20AC; 5 ?"},
      {"ISO-8859-1", 28591, "\xF0\x9F\x98\x80\xC3\xBF", "&#xD83D;&#xDE00;\xFF"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Charset + std::string(" ") + c.Written);
    const std::string declaration = std::string("version=\"1.0\" encoding=\"") + c.Charset + "\"";
    TVtXMLTree tree;
    tree.CodePage = c.CodePage;
    tree.Add(std::make_unique<TVtXMLInstruction>("xml", declaration));
    TVtXMLElement* r = tree.AddElement("r");
    r->AddAttr("v", c.Value);
    r->Add(std::make_unique<TVtXMLText>(c.Value));
    const std::string saved = Save(tree);
    EXPECT_EQ(saved, "<?xml " + declaration + "?>\n<r v=\"" + c.Written + "\">" + c.Written + "</r>\n");
    TVtXMLTree read;
    Load(read, saved);
    EXPECT_EQ(read.CodePage, c.CodePage);
    EXPECT_TRUE(read.Equals(&tree));
  }
}

TEST(XMLWriter, MarkupTheCodePageCannotHoldIsRefused)
{
  // Names and comments have no references: such a document cannot be written.
  for (const bool inName : {true, false}) {
    TVtXMLTree tree;
    tree.CodePage = 1252;
    TVtXMLElement* r = tree.AddElement(inName ? "\xCE\xA9" : "r");
    if (!inName) r->Add(std::make_unique<TVtXMLComment>(" \xCE\xA9 "));
    // The exception must leave Save and name the character, so that the caller learns what to
    // change.
    EXPECT_THAT([&] { Save(tree); },
                testing::ThrowsMessage<EConvertError>("The character U+03A9 cannot be written in code page 1252"));
  }
}

TEST(XMLWriter, TextsThatAreNoUtf8ReadBackUnchanged)
{
  // Bytes outside a UTF-8 sequence are written as references to the low
  // surrogates DC80 to DCFF, which the reader turns back into those bytes.
  const std::vector<std::string> values = {
      "caf\xE9", "\x80", "a\xC3", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xC0\xAF", "\xC3\xA9\xE9<&",
      "\xF0\x9F\x98\x80\xFF", std::string("\0\xFE", 2)};
  const std::vector<std::pair<TVtCodePage, std::string>> codePages = {
      {CP_DEFAULT, "UTF-8"}, {CP_UTF16LE_BOM, "UTF-16"}, {1252, "windows-1252"}};
  // windows-1252 could hold the byte E9 directly, but it would read back as é, two bytes in UTF-8,
  // and no longer equal the value; the reference keeps the two apart.
  for (const auto& [codePage, charset] : codePages) {
    for (const std::string& value : values) {
      SCOPED_TRACE(charset + " " + value);
      TVtXMLTree tree;
      tree.CodePage = codePage;
      tree.Add(std::make_unique<TVtXMLInstruction>("xml", "version=\"1.0\" encoding=\"" + charset + "\""));
      TVtXMLElement* r = tree.AddElement("r");
      r->AddAttr("v", value);
      r->Add(std::make_unique<TVtXMLText>(value));
      TVtXMLTree read;
      Load(read, Save(tree));
      EXPECT_TRUE(read.Equals(&tree));
    }
  }
  // The stray byte E9 becomes DC00 + E9 = DCE9; the é in valid UTF-8 after it is left alone.
  EXPECT_EQ(VtXMLEncode("caf\xE9 \xC3\xA9", '"'), "caf&#xDCE9; \xC3\xA9");
}

TEST(XMLWriter, AdjacentTextsStayApart)
{
  // A text, an empty CDATA section and a text read as two texts; written on
  // lines of their own or side by side they would read back as one.
  struct TCase {
    const char* Name;
    std::string Text, Written;
  };
  // The empty CDATA section is no node itself but ends the text before it. The writer puts one
  // between neighbouring texts for the same reason, so x and y come back as two nodes.
  const std::vector<TCase> cases = {
      {"indented", "<r>x <![CDATA[]]> y<e/></r>", "<r>\n\tx\n\t<![CDATA[]]>\n\ty\n\t<e/>\n</r>\n"},
      {"preserved", "<r xml:space=\"preserve\">x <![CDATA[]]> y</r>",
       "<r xml:space=\"preserve\">x <![CDATA[]]> y</r>\n"},
      {"three", "<r>x<![CDATA[]]>y<![CDATA[]]>z</r>", "<r>\n\tx\n\t<![CDATA[]]>\n\ty\n\t<![CDATA[]]>\n\tz\n</r>\n"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVtXMLTree tree;
    Load(tree, c.Text);
    ASSERT_GE(tree.Child(0)->ChildCount(), 2);
    EXPECT_EQ(tree.Child(0)->Child(1)->Kind(), xmlText);
    EXPECT_EQ(Save(tree), c.Written);
    TVtXMLTree read;
    Load(read, c.Written);
    EXPECT_TRUE(read.Equals(&tree));
  }

  // The same for texts added one after the other.
  TVtXMLTree tree;
  TVtXMLElement* r = tree.AddElement("r");
  r->Add(std::make_unique<TVtXMLText>("a"));
  r->Add(std::make_unique<TVtXMLText>("b"));
  TVtXMLTree read;
  Load(read, Save(tree));
  EXPECT_TRUE(read.Equals(&tree));
}

TEST(XMLWriter, ControlCharactersReadBackUnchanged)
{
  // Control characters, NUL included, are kept wherever they stand: a value
  // holding one is written with a reference, markup with the character.
  const std::string nul(1, '\0');
  // The NUL is joined in as a string because a literal would end at it.
  const std::string text = "<r v=\"a" + nul + "\x01\">b" + nul + "\x1F<!--c" + nul + "--><?pi d" + nul +
                           "?><![CDATA[e" + nul + "]]></r>";
  TVtXMLTree tree;
  Load(tree, text);
  const TVtXMLNode* r = tree.Child(0);
  EXPECT_EQ(r->AttrStr("v"), "a" + nul + "\x01");
  EXPECT_EQ(r->Child(0)->Val(), "b" + nul + "\x1F");
  const std::string saved = Save(tree);
  // A text or value can use references, so &#0; and &#1; appear there. Comments, instructions and
  // CDATA sections have none, so the character itself is written.
  EXPECT_EQ(saved, "<r v=\"a&#0;&#1;\">\n\tb&#0;&#31;\n\t<!--c" + nul + "-->\n\t<?pi d" + nul + "?>\n\t<![CDATA[e" +
                       nul + "]]>\n</r>\n");
  TVtXMLTree read;
  Load(read, saved);
  EXPECT_TRUE(read.Equals(&tree));
}

// ---------------------------------------------------------------------------
// The model

TEST(XMLModel, EncodeAndIds)
{
  // The second argument names the quote to escape: an apostrophe or a double quote. With '\0' or
  // another character such as 'x' neither is escaped, while "<", "&" and the ">" of "]]>" still
  // are.
  EXPECT_EQ(VtXMLEncode("a<b>'c'&]]>", '\''), "a&lt;b>&apos;c&apos;&amp;]]&gt;");
  EXPECT_EQ(VtXMLEncode("a<b>'c'&]]>", '\0'), "a&lt;b>'c'&amp;]]&gt;");
  EXPECT_EQ(VtXMLEncode("\"x\"", '"'), "&quot;x&quot;");
  EXPECT_EQ(VtXMLEncode("\"x\"", 'x'), "\"x\"");
  // Tab, line feed and carriage return stay, as does 7F; other characters below 20 hex become
  // decimal references.
  EXPECT_EQ(VtXMLEncode(std::string("\t\n\r\x01\x0B\x7F", 6), '\0'), "\t\n\r&#1;&#11;\x7F");

  EXPECT_EQ(VtIntToId(7), "_7");
  EXPECT_EQ(VtIntToId(-3), "_-3");
  std::int32_t n = 5;
  EXPECT_TRUE(VtTryIdToInt("_-3", n));
  EXPECT_EQ(n, -3);
  // A failed conversion sets the result to 0, so the -3 from before does not linger. The long
  // number fails because it does not fit in 32 bits.
  for (const char* bad : {"3", "_x", "_", "_99999999999", ""}) {
    EXPECT_FALSE(VtTryIdToInt(bad, n)) << bad;
    EXPECT_EQ(n, 0);
  }
  // With duplicate names the first match wins.
  EXPECT_EQ(VtXMLAttrGetVal({{"a", "1"}, {"b", "2"}, {"b", "3"}}, "b"), "2");
}

TEST(XMLModel, AttributesByName)
{
  TVtXMLElement e("e");
  // Setting an attribute that does not exist puts it in front, so B, set second, comes first.
  // AddAttr below appends instead.
  e.AttrSetStr("A", "1");
  e.AttrSetStr("B", "2");
  ASSERT_EQ(e.AttrCount(), 2);
  EXPECT_EQ(e.Attrs(0)->Id(), "B");
  EXPECT_EQ(e.Attrs(1)->Id(), "A");

  TVtXMLElement f("f");
  f.AddAttr("A", "1");
  f.AddAttr("B", "2");
  EXPECT_EQ(f.Attrs(0)->Id(), "A");

  e.AddElement("child");
  e.AttrSetInt("I", 42);
  e.AttrSetBool("T", true);
  EXPECT_EQ(e.AttrInt("I"), 42);
  EXPECT_TRUE(e.AttrBool("T"));
  // An empty string, 0 and false each remove the attribute, and setting an empty value under a new
  // name adds nothing. B remains, and the child element is not touched.
  e.AttrSetStr("A", "");
  e.AttrSetInt("I", 0);
  e.AttrSetBool("T", false);
  e.AttrSetStr("New", "");
  ASSERT_EQ(e.AttrCount(), 1);
  EXPECT_EQ(e.Attrs(0)->Id(), "B");
  EXPECT_EQ(e.ChildCount(), 1);

  struct TConv {
    const char* Text;
    std::int32_t Int;
    bool Bool;
  };
  // A dollar sign marks hex, so $1F is 31. AttrBool is true for the word true in any case and for
  // a number other than zero, fractions included; AttrInt takes whole numbers only, so 2.5 gives
  // 0. Other text gives 0 and false.
  for (const TConv& c : std::vector<TConv>{{"12", 12, true}, {"$1F", 31, true}, {"0", 0, false}, {"TRUE", 0, true},
                                          {"false", 0, false}, {"yes", 0, false}, {"2.5", 0, true}, {"1x", 0, false}}) {
    e.AttrSetStr("C", c.Text);
    EXPECT_EQ(e.AttrInt("C"), c.Int) << c.Text;
    EXPECT_EQ(e.AttrBool("C"), c.Bool) << c.Text;
  }
  EXPECT_EQ(e.AttrInt("missing"), 0);
}

TEST(XMLModel, FindAndPaths)
{
  TVtXMLElement e("e");
  e.AddAttr("p", "1");
  e.AddAttr("q", "2");
  TVtXMLElement* a = e.AddElement("a");
  a->AddElement("b")->Add(std::make_unique<TVtXMLComment>("c"));
  TVtXMLElement* b2 = a->AddElement("b");
  a->Child(0)->Add(std::make_unique<TVtXMLText>("first"));
  a->Child(0)->Add(std::make_unique<TVtXMLText>("second"));
  int i = -1;
  // A miss still sets the index, to where nodes of that kind begin: 2 for an element, past the
  // attributes p and q, and 0 for an attribute.
  EXPECT_FALSE(e.Find(xmlElement, "x", i));
  EXPECT_EQ(i, 2);
  EXPECT_FALSE(e.Find(xmlAttr, "x", i));
  EXPECT_EQ(i, 0);
  EXPECT_TRUE(e.Find(xmlAttr, "q", i));
  EXPECT_EQ(i, 1);
  // This lookup minds letter case, unlike the reader's check for duplicate attributes.
  EXPECT_FALSE(e.Find(xmlAttr, "Q", i));
  // The path takes the first b, and text() skips the comment in front of the two texts. A path
  // that goes on below a text finds nothing.
  EXPECT_EQ(e.NodeOf("a/b/text()")->Val(), "first");
  EXPECT_EQ(e.NodeOf(""), &e);
  EXPECT_EQ(e.NodeOf("a/missing"), nullptr);
  EXPECT_EQ(e.NodeOf("a/b/text()/x"), nullptr);
  // ChildIndex counts children alone, while Index counts the attributes in front of them as well.
  EXPECT_EQ(a->ChildIndex(), 0);
  EXPECT_EQ(a->Index(), 2);
  EXPECT_EQ(b2->ChildIndex(), 1);
  EXPECT_EQ(a->FirstChild()->NextSibling(), b2);
  EXPECT_EQ(b2->NextSibling(), nullptr);
  EXPECT_TRUE(b2->IsAncestor(&e));
  EXPECT_FALSE(e.IsAncestor(b2));
  EXPECT_EQ(e.ElementOf("new"), nullptr);
  // With the second argument true a missing element is created, after the existing child a.
  EXPECT_EQ(e.ElementOf("new", true)->ChildIndex(), 1);
}

TEST(XMLModel, SortChildByNumberThenText)
{
  TVtXMLElement e("e");
  e.AddAttr("keep", "first");
  for (const char* name : {"_10", "b", "_9", "a", "_2", "B"}) e.AddElement(name);
  e.SortChild();
  std::string order;
  for (int i = 0; i < e.ChildCount(); ++i) order += e.Child(i)->Id() + " ";
  // Numbered names by number; "_2" against a letter compares as text.
  EXPECT_EQ(order, "_2 _9 _10 a b B ");
  EXPECT_EQ(e.Attrs(0)->Id(), "keep");
}

TEST(XMLModel, ChangeNoticesAndAssign)
{
  TCountingTree tree;
  TVtXMLElement* r = tree.AddElement("r");
  r->AddAttr("a", "1");
  r->AddElement("x");
  EXPECT_TRUE(tree.Modified);
  // One notice each for r, its attribute and x: changes deeper down reach the tree at the top.
  EXPECT_EQ(tree.Notices, 3);

  TVtXMLTree copy;
  copy.Assign(tree);
  EXPECT_TRUE(copy.Equals(&tree));
  EXPECT_EQ(copy.Child(0)->Parent(), &copy);

  tree.Modified = false;
  tree.Notices = 0;
  // The nodes are left in place when both trees are equal, and the lines below rely on it, as r
  // still points into this tree.
  tree.Assign(copy);  // equal: no notice
  r->SetId("r");
  r->Child(0)->MoveTo(0);  // already there
  EXPECT_EQ(tree.Notices, 0);
  EXPECT_FALSE(tree.Modified);

  r->AddElement("y")->MoveTo(0);
  EXPECT_EQ(r->Child(0)->Id(), "y");
  // Moving is a removal and an insertion, each with its own notice, on top of the one for adding
  // y.
  EXPECT_EQ(tree.Notices, 3);  // insert, delete, insert
  EXPECT_FALSE(copy.Equals(&tree));

  tree.Init();
  EXPECT_EQ(tree.NodeCount(), 0);
  EXPECT_FALSE(tree.Modified);
}

TEST(XMLModel, FreeingNodes)
{
  TCountingTree tree;
  TVtXMLElement* r = tree.AddElement("r");
  r->AddAttr("a", "1");
  r->AddAttr("b", "2");
  tree.Notices = 0;
  r->Attrs(0)->Free();  // freeing a node removes it from its element
  EXPECT_EQ(r->AttrCount(), 1);
  EXPECT_EQ(r->Attrs(0)->Id(), "b");
  EXPECT_EQ(tree.Notices, 1);
  r->AttrSetStr("b", "");
  EXPECT_EQ(r->AttrCount(), 0);

  TVtXMLElement* x = r->AddElement("x");
  // Cleanup removes a node only when it is empty and held by an element. r still has x and
  // refuses; x goes, and its pointer must not be used after that.
  EXPECT_FALSE(r->Cleanup());
  EXPECT_TRUE(x->Cleanup());
  EXPECT_EQ(r->ChildCount(), 0);

  // A node no element holds belongs to its owner: these never free it.
  TVtXMLElement loose("loose");
  EXPECT_EQ(loose.Delete(), nullptr);
  EXPECT_FALSE(loose.Cleanup());
  loose.Free();
  const std::unique_ptr<TVtXMLNode> clone = r->Clone(r);  // Parent set, not inserted
  EXPECT_EQ(clone->Parent(), r);
  EXPECT_FALSE(clone->Cleanup());
  clone->Free();
  EXPECT_EQ(clone->Parent(), nullptr);
  EXPECT_EQ(r->ChildCount(), 0);
}

TEST(XMLModel, DetachedNodeIsTheCallers)
{
  TCountingTree tree;
  TVtXMLElement* r = tree.AddElement("r");
  TVtXMLElement* a = r->AddElement("a");
  a->AddElement("inner");
  r->AddElement("b");
  tree.Notices = 0;

  // Delete takes the node out and hands it to the caller with its content; it does not destroy it.
  // The raw pointer a stays valid as long as owned, or later r, holds the node.
  std::unique_ptr<TVtXMLNode> owned = a->Delete();
  EXPECT_EQ(owned.get(), a);
  EXPECT_EQ(a->Parent(), nullptr);
  EXPECT_EQ(a->ChildCount(), 1);
  EXPECT_EQ(r->ChildCount(), 1);
  EXPECT_EQ(tree.Notices, 1);

  // It goes back in by its owner's hand, content and all, at any position.
  EXPECT_EQ(r->InsertChild(0, std::move(owned)), a);
  EXPECT_EQ(owned, nullptr);
  EXPECT_EQ(a->Parent(), r);
  EXPECT_EQ(r->Child(0), a);
  EXPECT_EQ(a->Child(0)->Parent(), a);

  // A clone is the caller's; inserting it replaces the Parent Clone gave it.
  TVtXMLTree other;
  TVtXMLNode* copy = other.Add(a->Clone(r));
  EXPECT_EQ(copy->Parent(), &other);
  EXPECT_TRUE(copy->Equals(a));
  TVtXMLText* text = a->Add(std::make_unique<TVtXMLText>("t"));
  EXPECT_EQ(text->Val(), "t");
  // An empty pointer is accepted, adds nothing and gives nullptr back.
  EXPECT_EQ(r->Add(std::unique_ptr<TVtXMLNode>()), nullptr);

  // An attribute inserted at a child position stays among the attributes.
  a->AddAttr("y", "8");
  // Position 1 lies between the children inner and t, yet z goes behind y in the attributes. The
  // children are still two, so Child(2) is past the end.
  a->InsertChild(1, std::make_unique<TVtXMLAttr>("z", "9"));
  EXPECT_EQ(a->AttrCount(), 2);
  EXPECT_EQ(a->Attrs(1)->Id(), "z");
  EXPECT_EQ(a->Child(2), nullptr);  // out of range
}

TEST(XMLModel, RefusedInsertLeavesTheNodeWithTheCaller)
{
  TVtXMLTree tree;
  TVtXMLElement* r = tree.AddElement("r");
  auto top = std::make_unique<TVtXMLElement>("top");
  TVtXMLElement* deeper = top->AddElement("inner")->AddElement("deeper");
  TVtXMLText text("t");

  using testing::Throws;
  // std::move by itself moves nothing; the check has to throw before the pointer is taken.
  // Otherwise top would be lost with the exception and the tests below would use a freed node.
  EXPECT_THAT([&] { deeper->Add(std::move(top)); }, Throws<EInvalidInsert>());  // an ancestor
  EXPECT_THAT([&] { top->InsertChild(0, std::move(top)); }, Throws<EInvalidInsert>());  // itself
  EXPECT_THAT([&] { text.Add(std::move(top)); }, Throws<EInvalidInsert>());  // no element
  ASSERT_NE(top, nullptr);
  EXPECT_EQ(top->ChildCount(), 1);
  EXPECT_EQ(deeper->Parent()->Parent(), top.get());

  // The argument is evaluated first, so c is added to r before the move into its own child is
  // refused. That is the one child counted at the end.
  EXPECT_THAT([&] { r->MoveTo(0, r->AddElement("c")); }, Throws<EInvalidInsert>());
  EXPECT_THAT([&] { tree.MoveTo(0, r); }, Throws<EInvalidInsert>());
  EXPECT_THAT([&] { top->MoveTo(0, r); }, Throws<EInvalidInsert>());  // no element holds it: Add moves it
  top->MoveTo(0);  // no parent, none named: nothing
  EXPECT_EQ(r->ChildCount(), 1);
  EXPECT_EQ(top->Parent(), nullptr);
}

TEST(XMLModel, CloneIsDeep)
{
  TVtXMLTree tree;
  Load(tree, "<r a=\"1\"><b>t</b><!--c--></r>");
  const std::unique_ptr<TVtXMLNode> clone = tree.Child(0)->Clone();
  EXPECT_TRUE(clone->Equals(tree.Child(0)));
  EXPECT_EQ(clone->Parent(), nullptr);
  EXPECT_EQ(clone->Child(0)->Parent(), clone.get());
  // Changing a text two levels down in the clone must not show in the original, which proves that
  // no node is shared.
  clone->Child(0)->Child(0)->SetVal("u");
  EXPECT_FALSE(clone->Equals(tree.Child(0)));

  // Each class clones as itself.
  TVtXMLSimpleTree simple;
  EXPECT_NE(dynamic_cast<TVtXMLSimpleTree*>(simple.Clone().get()), nullptr);

  // Assigning a child to its own parent keeps the child's content.
  TVtXMLNode* r = tree.Child(0);
  // The source belongs to the node being overwritten, so its content has to be secured before the
  // old children are freed.
  r->Assign(*r->Child(0));
  EXPECT_EQ(r->Id(), "b");
  EXPECT_EQ(r->Child(0)->Val(), "t");
}

TEST(XMLModel, TreeSort)
{
  TVtXMLTree tree;
  Load(tree, "<r z=\"1\"><b/><!--c--><a><y/><x/></a>text<a><x/></a><?pi?></r>");
  // Sorts at every level: first by kind, with instructions, comments, texts and then elements, and
  // elements by name. The two a elements tie on name and are ordered by content, so the one with x
  // alone comes before the one with x and y, itself sorted from y and x.
  tree.Sort();
  EXPECT_EQ(Save(tree),
            "<r z=\"1\">\n\t<?pi?>\n\t<!--c-->\n\ttext\n\t<a>\n\t\t<x/>\n\t</a>\n\t<a>\n\t\t<x/>\n\t\t<y/>\n\t</a>\n"
            "\t<b/>\n</r>\n");
}

}  // namespace
