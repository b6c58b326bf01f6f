// Conversion of version-3 file formats: the fixture file of
// tests/Dv/upgrade3/v3cmd against the current file written by hand in
// tests/Dv/upgrade3/expected, the keys each format kind and each grammar item
// kind carries over, and the decimal kind of table formats.
#include "DvUpgrade3.h"

#include "../TestFiles.h"
#include "DvUpgrade3TestSupport.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#ifndef DV_UPGRADE3_FIXTURES
#error DV_UPGRADE3_FIXTURES must name the fixture folder
#endif

namespace {

// The element names of Node's children, in order.
std::vector<std::string> Upgrade3FmtChildIds(const TVtXMLNode& Node)
{
  // Keeps document order and duplicates, so comparing the result with a list also checks the order
  // of the keys and that none appears twice.
  std::vector<std::string> result;
  for (int i = 0; i < Node.ChildCount(); ++i) result.push_back(Node.Child(i)->Id());
  return result;
}

// A format-0 file-formats tree of Body, converted as DvUpgradeTree does.
std::unique_ptr<TDv3SettingsTree> Upgrade3FmtConverted(const std::string& Body)
{
  // The tree is converted in place and the caller gets ownership. Nodes taken from it belong to
  // the tree, so the tests keep the pointer in a local variable while they look at them.
  auto tree = DvUpgrade3TestTree("DVFileFormats", DvUpgrade3TestVersion0("DVFileFormats", Body));
  DvUpgradeTree(*tree, skFileFormats);
  return tree;
}

}  // namespace

// Covers the file as a whole, including its layout; the tests below take single rules apart, so
// they show better which rule broke when this one fails.
TEST(DvUpgrade3Formats, TheFixtureConvertsToTheExpectedFileByteForByte)
{
  const std::string fixtures = DV_UPGRADE3_FIXTURES;
  EXPECT_EQ(DvUpgrade3TestConvertFile(fixtures + "/v3cmd/DVFileFormats.xml", "DVFileFormats", skFileFormats),
            ReadTestFile(fixtures + "/expected/DVFileFormats.xml"));
}

// Every row gets the same five keys, and its format kind and name decide which survive. A named
// TTextFormat drops DlmTrimWS and keeps four; without a name it loses Mask as well. An unnamed
// THexFormat would have kept just Mask, so nothing is left and the format itself goes.
TEST(DvUpgrade3Formats, EachKindKeepsItsOwnKeysAndNamedFormatsTheCommonOnes)
{
  // Keys that the version-4 step leaves alone: one of the text and table
  // kinds, one of those and pictures, one of text only, one of tables only,
  // and a common one.
  const std::string keys = "<ConvertNoEdit Value=\"True\"/><ConvertKind Value=\"k\"/><TabSize Value=\"4\"/>"
                           "<DlmTrimWS Value=\"True\"/><Mask Value=\"*.x\"/>";
  struct TCase {
    std::string Element, Name;
    std::vector<std::string> Ids;  // empty: no element is left
    std::string NewElement;
  };
  // Besides the kept keys, the rows pin the renamed elements, TDataFormat to TTableFormat and
  // TMP3Format to TMediaFormat. The near misses TextFormat and TTextFormats show that an element
  // name has to match in full.
  const TCase cases[] = {
      {"TTextFormat", "n", {"ConvertNoEdit", "ConvertKind", "TabSize", "Mask"}, "TTextFormat"},
      {"TDataFormat", "n", {"ConvertNoEdit", "ConvertKind", "DlmTrimWS", "Mask"}, "TTableFormat"},
      {"THexFormat", "n", {"Mask"}, "THexFormat"},
      {"TMP3Format", "n", {"Mask"}, "TMediaFormat"},
      {"TPixFormat", "n", {"ConvertKind", "Mask"}, "TPixFormat"},
      {"TRegFormat", "n", {"Mask"}, "TRegFormat"},
      {"TVerFormat", "n", {"Mask"}, "TVerFormat"},
      {"TXmlFormat", "n", {}, ""},
      {"TFormat", "n", {}, ""},
      {"TextFormat", "n", {}, ""},
      {"TTextFormats", "n", {}, ""},
      // Without a name only the kind's own keys stay; with none of those,
      // nothing does.
      {"TTextFormat", "", {"ConvertNoEdit", "ConvertKind", "TabSize"}, "TTextFormat"},
      {"TPixFormat", "", {"ConvertKind"}, "TPixFormat"},
      {"THexFormat", "", {}, ""},
  };
  for (const TCase& c : cases) {
    // A row without a name still writes Value="" into the input, so the conversion has an empty
    // attribute to remove.
    const auto tree = Upgrade3FmtConverted("<" + c.Element + " Value=\"" + c.Name + "\">" + keys + "</" + c.Element +
                                           ">\n");
    const std::string label = c.Element + " \"" + c.Name + "\"";
    // A dropped format leaves the root without children, so there is no Child(0) to look at.
    if (c.Ids.empty()) {
      EXPECT_EQ(tree->ChildCount(), 0) << label;
      continue;
    }
    // ASSERT rather than EXPECT, because the next line dereferences the first child.
    ASSERT_EQ(tree->ChildCount(), 1) << label;
    const TVtXMLNode& format = *tree->Child(0);
    EXPECT_EQ(format.Id(), c.NewElement) << label;
    EXPECT_EQ(format.AttrStr("Value"), c.Name) << label;
    // AttrStr gives an empty string for a missing attribute as well as for an empty one, so this
    // line is needed to prove that an unnamed format has no Value at all.
    EXPECT_EQ(format.AttrOf("Value") != nullptr, !c.Name.empty()) << label;
    EXPECT_EQ(Upgrade3FmtChildIds(format), c.Ids) << label;
  }
}

// One item carries the keys of all classes at once, and the class in its Value decides which stay.
// A column item keeps Col, StopCol and ElementStr, for example, and loses the texts and flags.
TEST(DvUpgrade3Formats, GrammarItemsKeepTheKeysOfTheirClass)
{
  // The expected lists below follow the order of this string, since the conversion leaves the kept
  // keys in their places. "Other" belongs to no class and must vanish from every row.
  const std::string keys = "<CaseSensitive Value=\"True\"/><IsRegExp Value=\"False\"/><Col Value=\"2\"/>"
                           "<StopCol Value=\"9\"/><Count Value=\"3\"/><Item1 Value=\"i\"/>"
                           "<ElementStr Value=\"Keyword\"/><Escape Value=\"e\"/><StopEOL Value=\"True\"/>"
                           "<StopText Value=\"s\"/><Items><_0 Value=\"w\"/></Items><Text Value=\"t\"/>"
                           "<Other Value=\"o\"/>";
  struct TCase {
    std::string Class;
    std::vector<std::string> Ids;  // empty: the item is dropped
  };
  // A class name has to match exactly: a missing T, an added s or an empty name drops the whole
  // item, even though its keys would suit a known class.
  const TCase cases[] = {
      {"TBasicTextGrammarItem", {"CaseSensitive", "IsRegExp", "ElementStr", "Text"}},
      {"TColumnTextGrammarItem", {"Col", "StopCol", "ElementStr"}},
      {"TDelimitedTextGrammarItem", {"CaseSensitive", "IsRegExp", "ElementStr", "Escape", "StopEOL", "StopText", "Text"}},
      {"TLinesTextGrammarItem", {"CaseSensitive", "IsRegExp", "Count", "Item1", "ElementStr", "Text"}},
      {"TListTextGrammarItem", {"CaseSensitive", "IsRegExp", "ElementStr", "Items"}},
      {"TRegionTextGrammarItem", {}},
      {"BasicTextGrammarItem", {}},
      {"TBasicTextGrammarItems", {}},
      {"TTextGrammarItem", {}},
      {"", {}},
  };
  for (const TCase& c : cases) {
    // A kept item before and after the one under test: their names stay.
    const auto tree = Upgrade3FmtConverted(
        "<TTextFormat Value=\"f\"><Grammar>"
        "<_0 Value=\"TColumnTextGrammarItem\"><Col Value=\"1\"/></_0>"
        "<_1 Value=\"" + c.Class + "\">" + keys + "</_1>"
        "<_2 Value=\"TColumnTextGrammarItem\"><Col Value=\"3\"/></_2>"
        "</Grammar></TTextFormat>\n");
    // The checks on the way down to the item are ASSERTs, as each guards a pointer that is used
    // right after it.
    ASSERT_EQ(tree->ChildCount(), 1) << c.Class;
    TVtXMLElement* grammar = tree->Child(0)->ElementOf("Grammar", false);
    ASSERT_NE(grammar, nullptr) << c.Class;
    // When the middle item is dropped, the last one is still called _2. The gap stays and nothing
    // is renumbered to _1.
    if (c.Ids.empty()) {
      EXPECT_EQ(Upgrade3FmtChildIds(*grammar), (std::vector<std::string>{"_0", "_2"})) << c.Class;
      continue;
    }
    EXPECT_EQ(Upgrade3FmtChildIds(*grammar), (std::vector<std::string>{"_0", "_1", "_2"})) << c.Class;
    const TVtXMLElement* item = grammar->ElementOf("_1", false);
    ASSERT_NE(item, nullptr) << c.Class;
    EXPECT_EQ(item->AttrStr("Value"), c.Class);
    // Compares names and order in one step, so an extra key fails the row just as a missing one
    // does.
    EXPECT_EQ(Upgrade3FmtChildIds(*item), c.Ids) << c.Class;
  }
}

// Only the exact value "decSystem" gives True. Another kind, an empty value, a missing attribute
// and even "DecSystem" with a capital D all give False, so the comparison is case-sensitive.
TEST(DvUpgrade3Formats, TheDecimalKindOfTableFormatsBecomesNumUseSystem)
{
  struct TCase {
    std::string Element, Keys, Body;
  };
  // Two rows expect an empty body. A table format without the key gets no NumUseSystem added, and
  // a text format loses its DecimalKind; either way an unnamed format with no keys is left, and
  // that is dropped.
  const TCase cases[] = {
      {"TDataFormat", "<DecimalKind Value=\"decSystem\"/>",
       "\t<TTableFormat>\n\t\t<NumUseSystem Value=\"True\"/>\n\t</TTableFormat>\n"},
      {"TDataFormat", "<DecimalKind Value=\"decPeriod\"/>",
       "\t<TTableFormat>\n\t\t<NumUseSystem Value=\"False\"/>\n\t</TTableFormat>\n"},
      {"TDataFormat", "<DecimalKind Value=\"\"/>",
       "\t<TTableFormat>\n\t\t<NumUseSystem Value=\"False\"/>\n\t</TTableFormat>\n"},
      {"TDataFormat", "<DecimalKind/>", "\t<TTableFormat>\n\t\t<NumUseSystem Value=\"False\"/>\n\t</TTableFormat>\n"},
      {"TDataFormat", "<DecimalKind Value=\"DecSystem\"/>",
       "\t<TTableFormat>\n\t\t<NumUseSystem Value=\"False\"/>\n\t</TTableFormat>\n"},
      {"TDataFormat", "", ""},
      {"TTextFormat", "<DecimalKind Value=\"decSystem\"/>", ""},
  };
  // Body is the exact text between the root tags, with tabs for indentation, so these rows also
  // check the element's new name TTableFormat.
  for (const TCase& c : cases)
    EXPECT_EQ(DvUpgrade3TestBody("DVFileFormats", skFileFormats, "<" + c.Element + ">" + c.Keys + "</" + c.Element + ">\n"),
              c.Body)
        << c.Element << " " << c.Keys;
}
