/*
 * Checks how a text format keeps its settings, how its grammar items turn into regular expressions
 * and how its weight list rates lines. Changes made through setters reach a recorder as paths of
 * property indexes, and values travel through SaveEx into a settings tree and back through LoadEx,
 * in memory, through a file or through the format store. The expressions are compared as strings
 * first and then run through the same parser class, so spelling and meaning are both covered. The
 * tests share the process-wide list of syntax elements, where user element names stay once
 * introduced, so the names carry prefixes of their own. The store tests also replace the global
 * format manager, which must be installed before it loads.
 */
#include "TextFormat.h"

#include "TestFiles.h"
#include "Dv/DvSettingsTestSupport.h"
#include "DvFileFormatManager.h"
#include "TextRegex.h"
#include "TextSettingsTestSupport.h"
#include "DvSyntaxElements.h"
#include "VtSettingsTree.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

using TextFormatRecorder = TDvPropChangeRecorder<TTextFormat>;

// Adds an item by the class record of T and fetches it again by the index that Add returns. The
// static_cast is unchecked and holds because the list was asked for exactly that class. The
// grammar keeps the item, so the reference must not outlive it.
template <typename T>
T& TextFormatAddItem(TTextGrammar& Grammar, std::int32_t Element)
{
  auto& item = static_cast<T&>(*Grammar.GetItems(Grammar.Add(&T::ClassRec)));
  item.SetElement(Element);
  return item;
}

}  // namespace

// ---------------------------------------------------------------------------
// The format's own values

TEST(TextFormatTest, IsTheDefaultFormatClassWithItsTitleAndImage)
{
  // Classes are compared by the address of their ClassRec, so a second record with the same name
  // would not pass.
  EXPECT_EQ(DefaultFileFormatClass(), &TTextFormat::ClassRec);
  EXPECT_EQ(GetFileFormatClasses().FindClass("TTextFormat"), &TTextFormat::ClassRec);
  TTextFormat format;
  EXPECT_EQ(format.ClassTitle(), "Text Format");
  EXPECT_EQ(format.ImageIndex(), 207);
  // The highest kind number, not the number of kinds: they run from 0 to 12, which makes thirteen.
  EXPECT_EQ(format.ConvertKindIntHigh(), 12);
}

TEST(TextFormatTest, NewFormatHasItsDefaultsAndStoresNoneOfItsOwnKeys)
{
  TTextFormat format;
  EXPECT_EQ(format.CharPerLine(), 4096);
  EXPECT_EQ(format.TabSize(), 8);
  EXPECT_FALSE(format.ColBased() || format.LineBased() || format.TabAsSpaces() || format.TidyLeadingWS() ||
               format.TrimTrailingWS());
  EXPECT_EQ(format.GetConvertKind(), convertNone);
  // Goes past the 11 flags a new format reports, so numbers 11 to 13 have no flag of their own and
  // must still answer true.
  for (std::int32_t e = 0; e < 14; ++e) EXPECT_TRUE(format.GetElementCaseSigs(e)) << e;
  EXPECT_EQ(format.GetElementCaseSigCount(), 11);
  EXPECT_EQ(format.Grammar().GetCount(), 0);
  EXPECT_EQ(format.Weights().GetCount(), 0);

  // A value equal to its default leaves no element in the tree. Later tests rely on this when they
  // look at which keys were written.
  TVtSettingsTree tree("junk");
  format.SaveEx(&tree, false);
  for (const char* key : {"CharPerLine", "ColBased", "LineBased", "TabSize", "TabAsSpaces", "TidyLeadingWS",
                          "TrimTrailingWS", "ConvertKind", "KeywordCaseSig", "IndentCaseSig",
                          "CustomElementCaseSigs", "Grammar", "Weights"})
    EXPECT_EQ(tree.ElementOf(key), nullptr) << key;
}

TEST(TextFormatTest, EveryValueIsStoredUnderItsKeyAndAnnouncesItsIndex)
{
  // Change runs on a fresh format in each row, so Index and Key can be checked without traces of
  // the row before.
  struct TCase {
    const char* Key;
    std::function<void(TTextFormat&)> Change;
    std::int32_t Index;
  };
  // The eleven built-in case flags have a key and an index each, 14 to 24. User elements share the
  // single key CustomElementCaseSigs and index 26, whichever element is changed.
  const std::vector<TCase> cases{
      {"CharPerLine", [](TTextFormat& F) { F.SetCharPerLine(200); }, 8},
      {"ColBased", [](TTextFormat& F) { F.SetColBased(true); }, 9},
      {"LineBased", [](TTextFormat& F) { F.SetLineBased(true); }, 10},
      {"TabAsSpaces", [](TTextFormat& F) { F.SetTabAsSpaces(true); }, 11},
      {"TidyLeadingWS", [](TTextFormat& F) { F.SetTidyLeadingWS(true); }, 12},
      {"TrimTrailingWS", [](TTextFormat& F) { F.SetTrimTrailingWS(true); }, 13},
      {"KeywordCaseSig", [](TTextFormat& F) { F.SetElementCaseSigs(seKeyword, false); }, 14},
      {"IdentifierCaseSig", [](TTextFormat& F) { F.SetElementCaseSigs(seIdentifier, false); }, 15},
      {"NumberCaseSig", [](TTextFormat& F) { F.SetElementCaseSigs(seNumber, false); }, 16},
      {"StringCaseSig", [](TTextFormat& F) { F.SetElementCaseSigs(seString, false); }, 17},
      {"DirectiveCaseSig", [](TTextFormat& F) { F.SetElementCaseSigs(seDirective, false); }, 18},
      {"EnvironVarCaseSig", [](TTextFormat& F) { F.SetElementCaseSigs(seEnvironVar, false); }, 19},
      {"CommentCaseSig", [](TTextFormat& F) { F.SetElementCaseSigs(seComment, false); }, 20},
      {"OperatorCaseSig", [](TTextFormat& F) { F.SetElementCaseSigs(seOperator, false); }, 21},
      {"LabelCaseSig", [](TTextFormat& F) { F.SetElementCaseSigs(seLabel, false); }, 22},
      {"LineNumCaseSig", [](TTextFormat& F) { F.SetElementCaseSigs(seLineNum, false); }, 23},
      {"IndentCaseSig", [](TTextFormat& F) { F.SetElementCaseSigs(seIndent, false); }, 24},
      {"TabSize", [](TTextFormat& F) { F.SetTabSize(4); }, 25},
      {"CustomElementCaseSigs",
       [](TTextFormat& F) { F.SetElementCaseSigs(GetSyntaxElements().NameToElement("FormatTest Case"), false); }, 26},
      {"Grammar", [](TTextFormat& F) { F.Grammar().Add(&TBasicTextGrammarItem::ClassRec); }, 27},
      {"Weights", [](TTextFormat& F) { F.Weights().Add(&TTextWeightItem::ClassRec); }, 28},
      {"ConvertKind", [](TTextFormat& F) { F.SetConvertKind(convertXMLSort); }, 2},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Key);
    TextFormatRecorder format;
    c.Change(format);
    // TakePaths hands over what was recorded since the last call and empties the record. One path
    // with one number means a single announcement, made for a property of the format itself.
    EXPECT_THAT(format.TakePaths(), ElementsAre(TVtIntegerDynArray{c.Index}));
    // The Grammar and Weights rows add another item on each call, so repeating them is a real
    // change and they are left out here.
    if (c.Index < TTextFormat::ipGrammar) {
      c.Change(format);  // the same value again is no change
      EXPECT_THAT(format.TakePaths(), IsEmpty());
    }
    TVtSettingsTree tree("junk");
    format.SaveEx(&tree, false);
    EXPECT_NE(tree.ElementOf(c.Key), nullptr);
    // Finding the key proves only that something was written. Equality after reading shows that
    // the value under it was understood as well.
    TTextFormat reread;
    reread.LoadEx(&tree);
    EXPECT_TRUE(reread.Equals(format));
  }
}

// Each value goes in twice, through the setter and through a stored tree, because reading has to
// enforce the limits too. For example 100000 characters per line becomes 65536 both ways, while
// TabSize has no upper limit and keeps INT32_MAX.
TEST(TextFormatTest, NumbersAreClampedWhenSetAndWhenRead)
{
  struct TCase {
    const char* Key;
    std::int32_t Value;
    std::int32_t Expected;
  };
  // CharPerLine 1..65536, TabSize at least 1.
  for (const TCase& c : std::vector<TCase>{{"CharPerLine", 0, 1},
                                           {"CharPerLine", -5, 1},
                                           {"CharPerLine", 100000, 65536},
                                           {"CharPerLine", INT32_MAX, 65536},
                                           {"CharPerLine", 300, 300},
                                           {"TabSize", 0, 1},
                                           {"TabSize", INT32_MIN, 1},
                                           {"TabSize", INT32_MAX, INT32_MAX}}) {
    SCOPED_TRACE(std::string(c.Key) + " " + std::to_string(c.Value));
    TTextFormat format;
    const bool perLine = std::string(c.Key) == "CharPerLine";
    perLine ? format.SetCharPerLine(c.Value) : format.SetTabSize(c.Value);
    EXPECT_EQ(perLine ? format.CharPerLine() : format.TabSize(), c.Expected);
    // A stored value out of range is clamped the same way when read.
    TVtSettingsTree tree("junk");
    // Written into the tree by hand, since SaveEx could store only what the setter had already
    // clamped.
    tree.AddElement(c.Key)->AttrSetStr("Value", std::to_string(c.Value));
    TTextFormat reread;
    reread.LoadEx(&tree);
    EXPECT_EQ(perLine ? reread.CharPerLine() : reread.TabSize(), c.Expected);
  }

  // Grammar items: Count below 1 gives 0, Col at least 1, StopCol below 1 gives 0.
  TLinesTextGrammarItem lines;
  // Both items are shared by all rows. That is harmless because a row sets the property it reads
  // before reading it.
  TColumnTextGrammarItem column;
  for (const TCase& c : std::vector<TCase>{{"Count", 0, 0},
                                           {"Count", -3, 0},
                                           {"Count", 2, 2},
                                           {"Col", 0, 1},
                                           {"Col", -7, 1},
                                           {"Col", 12, 12},
                                           {"StopCol", -1, 0},
                                           {"StopCol", 0, 0},
                                           {"StopCol", 40, 40}}) {
    SCOPED_TRACE(std::string(c.Key) + " " + std::to_string(c.Value));
    const std::string key = c.Key;
    TVtSettingsTree tree("junk");
    tree.AddElement(key)->AttrSetStr("Value", std::to_string(c.Value));
    if (key == "Count") {
      lines.SetCount(c.Value);
      EXPECT_EQ(lines.Count(), c.Expected);
      TLinesTextGrammarItem reread;
      reread.LoadEx(&tree);
      EXPECT_EQ(reread.Count(), c.Expected);
    } else {
      key == "Col" ? column.SetCol(c.Value) : column.SetStopCol(c.Value);
      EXPECT_EQ(key == "Col" ? column.Col() : column.StopCol(), c.Expected);
      TColumnTextGrammarItem reread;
      reread.LoadEx(&tree);
      EXPECT_EQ(key == "Col" ? reread.Col() : reread.StopCol(), c.Expected);
    }
  }

  // Elements: any negative is -1.
  TBasicTextGrammarItem basic;
  // An element of -1 stands for none, which is why its name is empty.
  basic.SetElement(-7);
  EXPECT_EQ(basic.Element(), -1);
  EXPECT_EQ(basic.ElementStr(), "");
}

TEST(TextFormatTest, ElementCaseFlagsOfBuiltInAndUserElements)
{
  TextFormatRecorder format;
  // A name that is not built in gets a number from SyntaxElementUserLow upwards. The number
  // depends on which names came earlier in the process, so it is looked up and not written as a
  // constant.
  const std::int32_t user = GetSyntaxElements().NameToElement("FormatTest Heading");
  ASSERT_GE(user, SyntaxElementUserLow);

  format.SetElementCaseSigs(seComment, false);
  EXPECT_FALSE(format.GetElementCaseSigs(seComment));
  // The same flag is reachable through the general list of boolean properties, and CaseSigIndex
  // translates the element into its place there.
  EXPECT_FALSE(format.Bools(TTextFormat::CaseSigIndex(seComment)));
  format.SetElementCaseSigs(user, false);
  EXPECT_FALSE(format.GetElementCaseSigs(user));
  // The custom flags are indexed by the element's full number, not by its distance from
  // SyntaxElementUserLow.
  EXPECT_FALSE(format.CustomElementCaseSigs().GetItems(user));
  // The count reaches one past the highest element with a flag but does not drop below the 11
  // built-in ones. A user element numbered 20, say, would make it 21.
  EXPECT_EQ(format.GetElementCaseSigCount(), std::max(11, user + 1));
  // Index 20 belongs to the comment flag alone, 26 to the custom flags as a whole.
  EXPECT_THAT(format.TakePaths(), ElementsAre(TVtIntegerDynArray{20}, TVtIntegerDynArray{26}));

  // No element: no flag, and setting it changes nothing.
  EXPECT_FALSE(format.GetElementCaseSigs(-1));
  // Passes true although the flag reads false, so a setter that did not ignore -1 would have
  // something to announce.
  format.SetElementCaseSigs(-1, true);
  EXPECT_THAT(format.TakePaths(), IsEmpty());
}

TEST(TextFormatTest, ConversionKindsTellWhetherTheirTextCanBeSavedBack)
{
  using K = TTextConvertKind;
  // NoEdit is true where the text shown is extracted from a document and cannot be written back in
  // that form.
  struct TCase {
    K Kind;
    bool NoEdit;
  };
  // The rows follow the numbers of the kinds from 0 to 12, and the cast below uses those numbers
  // as indexes into the name table.
  for (const TCase& c : std::vector<TCase>{{K::convertNone, false},
                                           {K::convertApp, false},
                                           {K::convertAppAnsi, false},
                                           {K::convertDFM, false},
                                           {K::convertMSWord, true},
                                           {K::convertOpenOffice, true},
                                           {K::convertPalmDoc, true},
                                           {K::convertPDF, true},
                                           {K::convertRTF, true},
                                           {K::convertSort, false},
                                           {K::convertWordPerfect, true},
                                           {K::convertXMLSort, false},
                                           {K::convertXMLTidy, false}}) {
    const auto kind = static_cast<std::int32_t>(c.Kind);
    SCOPED_TRACE(TextConvertKindNames[kind]);
    TTextFormat format;
    EXPECT_EQ(format.ConvertKindToNoEdit(kind), c.NoEdit);
    format.SetConvertKind(c.Kind);
    // For convertAppAnsi the exact kind is not checked here. Its row still takes part in the
    // comparison after the reread, so whatever the getter reports has to survive storing.
    if (c.Kind != K::convertAppAnsi) {
      EXPECT_EQ(format.GetConvertKind(), c.Kind);
      // The PDF text is read in the system's code page; no other built-in kind is.
      EXPECT_EQ(format.GetConvertKindIsAnsi(), c.Kind == K::convertPDF);
    }
    // PDF is the one kind here expected to bring its own command line. The one for convertApp is
    // left unchecked, and the remaining kinds must give an empty string.
    if (c.Kind == K::convertPDF) {
      EXPECT_EQ(format.GetConvertLoadCmdLine(), "pdftotext -enc UTF-8 -nopgbrk %s %t");
    } else if (c.Kind != K::convertApp) {
      EXPECT_EQ(format.GetConvertLoadCmdLine(), "");
    }

    TVtSettingsTree tree("junk");
    format.SaveEx(&tree, false);
    TTextFormat reread;
    reread.LoadEx(&tree);
    EXPECT_EQ(reread.GetConvertKind(), format.GetConvertKind());
  }
  // Numbers that are no kind (7 + 256 would wrap to PDF as a byte).
  TTextFormat format;
  // -1 and 13 lie just outside the range 0 to 12, so a bounds check that is off by one at either
  // end would show.
  for (std::int32_t kind : {-1, 13, 7 + 256}) EXPECT_FALSE(format.ConvertKindToNoEdit(kind)) << kind;
}

// ---------------------------------------------------------------------------
// Grammar items: one table per question

TEST(TextGrammarItemTest, StartExpressions)
{
  // The rows hold factories because an initializer list copies its elements and a unique_ptr
  // cannot be copied. Returning the base type lets items of different classes share one table and
  // be asked through the base interface.
  struct TCase {
    const char* What;
    std::function<std::unique_ptr<TTextGrammarItem>()> Make;
    std::string ReSpec;
    bool IgnoreCase;
  };
  // The inner lambda captures by value. It runs long after this call has returned, so references
  // to the parameters would dangle.
  const auto basic = [](std::string Text, bool RegExp, bool Case) {
    return [=] {
      auto item = std::make_unique<TBasicTextGrammarItem>();
      item->SetStr(Text);
      item->SetIsRegExp(RegExp);
      item->SetCaseSensitive(Case);
      return std::unique_ptr<TTextGrammarItem>(std::move(item));
    };
  };
  // Entries are put in parentheses and joined with a bar, so {"if", "", "then"} gives (if)|(then).
  // An empty entry has to be left out, because an empty alternative would match at any position
  // with length zero.
  const auto list = [](std::vector<std::string> Entries, bool RegExp, bool Case) {
    return [=] {
      auto item = std::make_unique<TListTextGrammarItem>();
      for (const std::string& e : Entries) item->ItemList().Add(e);
      item->SetIsRegExp(RegExp);
      item->SetCaseSensitive(Case);
      return std::unique_ptr<TTextGrammarItem>(std::move(item));
    };
  };
  // Plain text gets a backslash before each metacharacter, while an item marked as an expression
  // passes its text through untouched. Case is not written into the expression but reported apart,
  // as the inverse of CaseSensitive. An item without text yields an empty expression.
  const std::vector<TCase> cases{
      {"base", [] { return std::make_unique<TTextGrammarItem>(); }, "", false},
      {"plain text is escaped", basic("a.b", false, true), "a\\.b", false},
      {"every metacharacter", basic("$()*+.?[\\]^{|}", false, true), "\\$\\(\\)\\*\\+\\.\\?\\[\\\\\\]\\^\\{\\|\\}", false},
      {"expression as given", basic("a.b", true, true), "a.b", false},
      {"case-insensitive", basic("if", false, false), "if", true},
      {"delimited opens at its text",
       [] {
         // The closing text plays no part in the start expression; GetReStopSpec answers for it.
         auto item = std::make_unique<TDelimitedTextGrammarItem>();
         item->SetStr("/*");
         item->SetStopStr("*/");
         return std::unique_ptr<TTextGrammarItem>(std::move(item));
       },
       "/\\*", false},
      {"lines item matches its text",
       [] {
         auto item = std::make_unique<TLinesTextGrammarItem>();
         item->SetStr("#+");
         item->SetIsRegExp(true);
         item->SetCaseSensitive(false);
         return std::unique_ptr<TTextGrammarItem>(std::move(item));
       },
       "#+", true},
      {"list skips empty entries", list({"if", "", "then"}, false, true), "(if)|(then)", false},
      {"list entries escaped", list({"a+", "c.d"}, false, false), "(a\\+)|(c\\.d)", true},
      {"list of expressions", list({"a+", "[0-9]"}, true, true), "(a+)|([0-9])", false},
      {"empty list", list({}, false, true), "", false},
      {"column has none", [] { return std::unique_ptr<TTextGrammarItem>(std::make_unique<TColumnTextGrammarItem>()); },
       "", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const auto item = c.Make();
    EXPECT_EQ(item->GetReSpec(), c.ReSpec);
    EXPECT_EQ(item->GetReIgnoreCase(), c.IgnoreCase);
  }
}

// With an escape and one closing character, the expression is anchored and consumes either a
// character that is neither of the two, or the escape with whatever follows it, until the closing
// character comes. This way an escaped closing character is skipped as half of a pair. In the
// other cases the expression simply finds the closing text.
TEST(TextGrammarItemTest, ClosingExpressions)
{
  struct TCase {
    const char* What;
    std::string Stop;
    char16_t Escape;
    bool RegExp;
    // An end of line is reported by GetReStopEol and does not appear in the expression, so the
    // last row expects an empty string.
    bool StopEOL;
    std::string Expected;
  };
  // If escape and closing character are the same, doubling works by itself: in it''s' the two
  // quotes are taken as a pair and the last one closes, six characters in all. The limit of one
  // closing character counts UTF-16 units, so U+00BB in two UTF-8 bytes is one and gets the escape
  // form, while a character that needs a surrogate pair counts as two and is searched for as plain
  // text.
  const std::vector<TCase> cases{
      {"quote with backslash escape", "\"", u'\\', false, false, "^([^\\\\\"]|\\\\.)*\""},
      {"doubled escape character", "'", u'\'', false, false, "^([^'']|'.)*'"},
      {"metacharacters escaped in the class", "]", u'^', false, false, "^([^\\^\\]]|\\^.)*\\]"},
      {"two closing characters ignore the escape", "*/", u'\\', false, false, "\\*/"},
      {"no escape", "\"", 0, false, false, "\""},
      {"expression as given", "[\"']", u'\\', true, false, "[\"']"},
      {"a character outside ASCII by its code", "\xC2\xBB", u'\\', false, false, "^([^\\\\\\x{BB}]|\\\\.)*\\x{BB}"},
      {"a control character as escape", "\"", u'\x01', false, false, "^([^\\x{1}\"]|\\x{1}.)*\""},
      {"a character beyond UTF-16's first plane is two", "\xF0\x9F\x98\x80", u'\\', false, false,
       "\xF0\x9F\x98\x80"},
      {"end of line only", "", 0, false, true, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    TDelimitedTextGrammarItem item;
    item.SetStr("\"");
    item.SetStopStr(c.Stop);
    item.SetEscape(c.Escape);
    // The setting covers the closing text too. Once that is an expression, the escape no longer
    // has any effect on the result.
    item.SetIsRegExp(c.RegExp);
    item.SetStopEOL(c.StopEOL);
    EXPECT_EQ(item.GetReStopSpec(), c.Expected);
    EXPECT_EQ(item.GetReStopEol(), c.StopEOL);
  }
  // The other kinds have none.
  const TBasicTextGrammarItem basic;
  const TLinesTextGrammarItem lines;
  for (const TTextGrammarItem* item : {static_cast<const TTextGrammarItem*>(&basic), static_cast<const TTextGrammarItem*>(&lines)}) {
    EXPECT_EQ(item->GetReStopSpec(), "");
    EXPECT_FALSE(item->GetReStopEol());
  }
}

// The base class answers for kinds that lack a property, so callers can ask any item without
// knowing its class.
TEST(TextGrammarItemTest, ColumnsAndLineCounts)
{
  struct TCase {
    const char* What;
    std::function<std::unique_ptr<TTextGrammarItem>()> Make;
    // 0 and 0 mean that the item has no column range, which cannot be mistaken for a real one
    // because a column is at least 1. A stop column of 0 comes back as INT32_MAX, so "to the end
    // of the line" is an ordinary upper bound.
    std::int32_t ColStart, ColStop;
    bool Item0;
    // -1 marks items that do not count lines. It has to differ from 0, which is a valid count
    // meaning that no further lines follow.
    std::int32_t ItemCount;
  };
  const auto column = [](std::int32_t Col, std::int32_t StopCol) {
    return [=] {
      auto item = std::make_unique<TColumnTextGrammarItem>();
      item->SetCol(Col);
      item->SetStopCol(StopCol);
      return std::unique_ptr<TTextGrammarItem>(std::move(item));
    };
  };
  const auto lines = [](bool Item1, std::int32_t Count) {
    return [=] {
      auto item = std::make_unique<TLinesTextGrammarItem>();
      item->SetItem1(Item1);
      item->SetCount(Count);
      return std::unique_ptr<TTextGrammarItem>(std::move(item));
    };
  };
  const std::vector<TCase> cases{
      {"base", [] { return std::make_unique<TTextGrammarItem>(); }, 0, 0, false, -1},
      {"basic", [] { return std::unique_ptr<TTextGrammarItem>(std::make_unique<TBasicTextGrammarItem>()); }, 0, 0,
       false, -1},
      {"columns 3 to 9", column(3, 9), 3, 9, false, -1},
      {"column 5 to the end of the line", column(5, 0), 5, INT32_MAX, false, -1},
      {"lines: default count", [] { return std::unique_ptr<TTextGrammarItem>(std::make_unique<TLinesTextGrammarItem>()); },
       0, 0, false, 1},
      {"lines from line 1", lines(true, 2), 0, 0, true, 2},
      {"lines: none after", lines(false, 0), 0, 0, false, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    const auto item = c.Make();
    EXPECT_EQ(item->GetColStart(), c.ColStart);
    EXPECT_EQ(item->GetColStop(), c.ColStop);
    EXPECT_EQ(item->GetItem0(), c.Item0);
    EXPECT_EQ(item->GetItemCount(), c.ItemCount);
  }
}

// The text is the element's name, then an equals sign and a description of the item. The base
// class has nothing to describe and stops after the name.
TEST(TextGrammarItemTest, DisplayTexts)
{
  struct TCase {
    std::function<std::unique_ptr<TTextGrammarItem>()> Make;
    std::string Expected;
  };
  const auto delimited = [](std::string Stop, bool StopEOL) {
    return [=] {
      auto item = std::make_unique<TDelimitedTextGrammarItem>();
      item->SetElement(seComment);
      item->SetStr("//");
      item->SetStopStr(Stop);
      item->SetStopEOL(StopEOL);
      return std::unique_ptr<TTextGrammarItem>(std::move(item));
    };
  };
  const auto lines = [](std::string Text, bool Item1, std::int32_t Count) {
    return [=] {
      auto item = std::make_unique<TLinesTextGrammarItem>();
      item->SetElement(seDirective);
      item->SetStr(Text);
      item->SetItem1(Item1);
      item->SetCount(Count);
      return std::unique_ptr<TTextGrammarItem>(std::move(item));
    };
  };
  const auto column = [](std::int32_t StopCol) {
    return [=] {
      auto item = std::make_unique<TColumnTextGrammarItem>();
      item->SetElement(seLineNum);
      item->SetCol(1);
      item->SetStopCol(StopCol);
      return std::unique_ptr<TTextGrammarItem>(std::move(item));
    };
  };
  // A closing text takes precedence over the end of line when both are set, and with neither the
  // sentence ends after "to ". List entries are joined by commas and quoted if they are empty or
  // contain a space or a quote, with inner quotes doubled. The empty entry is shown here even
  // though the expression skips it.
  const std::vector<TCase> cases{
      {[] {
         auto item = std::make_unique<TTextGrammarItem>();
         item->SetElement(seLabel);
         return item;
       },
       "Label"},
      {[] {
         auto item = std::make_unique<TBasicTextGrammarItem>();
         item->SetElement(seNumber);
         item->SetStr("[0-9]+");
         return std::unique_ptr<TTextGrammarItem>(std::move(item));
       },
       "Number=Text matching [0-9]+"},
      {delimited("", true), "Comment=Text from // to end of line"},
      {delimited("", false), "Comment=Text from // to "},
      {delimited("\\n", true), "Comment=Text from // to \\n"},
      {lines("#", false, 2), "Compiler Directive=Text matching # and next 2 lines"},
      {lines("#", true, 0), "Compiler Directive=Text matching # or line 1 and next 0 lines"},
      {lines("", true, 3), "Compiler Directive=Line 1 and next 3 lines"},
      {[] {
         auto item = std::make_unique<TListTextGrammarItem>();
         item->SetElement(seKeyword);
         for (const char* e : {"if", "else if", "say \"hi\"", ""}) item->ItemList().Add(e);
         return std::unique_ptr<TTextGrammarItem>(std::move(item));
       },
       "Keyword=Text in list: if,\"else if\",\"say \"\"hi\"\"\",\"\""},
      {column(0), "Line Number=Column from 1 to end of line"},
      {column(6), "Line Number=Column from 1 to 6"},
  };
  for (const TCase& c : cases) EXPECT_EQ(c.Make()->ToStr(), c.Expected);
}

TEST(TextGrammarItemTest, ListEditsAreChangesOfTheFormat)
{
  TextFormatRecorder format;
  auto& list = TextFormatAddItem<TListTextGrammarItem>(format.Grammar(), seKeyword);
  // Drops the announcements from adding the item and setting its element, so that the edits below
  // are counted alone.
  format.TakePaths();
  list.ItemList().Add("while");
  list.SetCaseSensitive(false);
  list.SetCaseSensitive(false);
  // Three edits give two announcements, because setting the same case flag again is no change.
  // Both carry the index of the grammar alone, so a listener learns that the grammar changed but
  // not which item did.
  EXPECT_THAT(format.TakePaths(), ElementsAre(TVtIntegerDynArray{27}, TVtIntegerDynArray{27}));
  EXPECT_EQ(list.GetReSpec(), "(while)");
}

// ---------------------------------------------------------------------------
// Line weights

TEST(TextWeightTest, PrioritiesAndWeights)
{
  TTextWeightItem item;
  EXPECT_EQ(item.Priority(), wp2);
  EXPECT_EQ(item.GetWeight(), 100);
  // Weights exist only as five steps: 5, 100, 500, 1000 and 5000. SetWeight goes up to the nearest
  // step that is not below the given number, so 6 becomes 100 and 101 becomes 500, and anything
  // above 5000 stays at the last step.
  struct TCase {
    std::int32_t Weight;
    TTextWeightPriority Priority;
    std::int32_t Stored;
  };
  // The rows test both sides of a step, such as 5 against 6 and 1000 against 1001, where a wrong
  // comparison would show first.
  for (const TCase& c : std::vector<TCase>{{INT32_MIN, wp1, 5},
                                           {5, wp1, 5},
                                           {6, wp2, 100},
                                           {101, wp3, 500},
                                           {1000, wp4, 1000},
                                           {1001, wp5, 5000},
                                           {6000, wp5, 5000},
                                           {INT32_MAX, wp5, 5000}}) {
    SCOPED_TRACE(c.Weight);
    item.SetWeight(c.Weight);
    EXPECT_EQ(item.Priority(), c.Priority);
    EXPECT_EQ(item.GetWeight(), c.Stored);
  }
}

TEST(TextWeightTest, TheFirstMatchingItemGivesALineItsWeight)
{
  TTextWeightList list;
  // Items are tried in the order they are added, so the order of the calls below is part of the
  // test.
  auto add = [&](std::string Find, bool RegExp, TTextWeightPriority Priority) {
    TTextWeightItem* item = list.GetItems(list.Add(&TTextWeightItem::ClassRec));
    item->SetFindDef({false, std::move(Find), RegExp, false});
    item->SetPriority(Priority);
    return item;
  };
  // It stands first and has the highest priority, so if it did match, the lines below would weigh
  // 5000.
  add("", false, wp5);  // an empty search matches nothing
  add("^\\s*(procedure|function)\\b", true, wp4);
  TTextWeightItem* begin = add("begin", false, wp3);

  EXPECT_EQ(list.WeightOf("  Function Foo;"), 1000);  // case ignored
  EXPECT_EQ(list.WeightOf("begin procedure"), 500);   // the regex is anchored
  // 0 means that no item matched. It cannot be confused with a weight, since the lowest step is 5.
  EXPECT_EQ(list.WeightOf("end;"), 0);
  EXPECT_EQ(list.WeightOf(""), 0);

  // A changed search is used at once.
  begin->SetFindText("end");
  EXPECT_EQ(list.WeightOf("end;"), 500);
  // The search for "end" ignored case until now, so without this change END; would still weigh
  // 500.
  begin->SetCaseSensitive(true);
  EXPECT_EQ(list.WeightOf("END;"), 0);
}

// Two threads share one item, so Match has to guard whatever it keeps between calls. The search
// takes whole words: of the 300 rounds the 150 odd ones find "needle", and the even ones see
// "needles" and must not.
TEST(TextWeightTest, JobsMatchingOneItemAtOnceTakeTurns)
{
  TTextWeightItem item;
  item.SetFindDef({false, "needle", false, true});
  const auto run = [&item](int* Found) {
    for (int i = 0; i < 300; ++i) *Found += item.Match(i % 2 ? "a needle here" : "a needles here") ? 1 : 0;
  };
  // One counter for each thread, so the test adds no race of its own. The second may be read only
  // after join.
  int found1 = 0, found2 = 0;
  std::thread other(run, &found2);
  run(&found1);
  other.join();
  EXPECT_EQ(found1, 150);
  EXPECT_EQ(found2, 150);
}

// ---------------------------------------------------------------------------
// A whole format through a settings file

TEST(TextFormatTest, AFormatWithEveryItemKindRoundTripsThroughASettingsFile)
{
  TTestFolder folder;
  TSyntaxElementList& elements = GetSyntaxElements();
  // The stored format refers to this element by name, because its number is handed out while the
  // program runs.
  const std::int32_t heading = elements.NameToElement("FormatTest Section");

  // The settings are moved away from their defaults, since a default is not stored and its loss
  // would go unnoticed.
  TTextFormat format;
  format.SetCharPerLine(1000);
  format.SetColBased(true);
  format.SetLineBased(true);
  format.SetTabAsSpaces(true);
  format.SetTidyLeadingWS(true);
  format.SetTrimTrailingWS(true);
  format.SetTabSize(3);
  format.SetConvertKind(convertSort);
  format.SetElementCaseSigs(seKeyword, false);
  format.SetElementCaseSigs(heading, false);
  TTextGrammar& grammar = format.Grammar();
  auto& basic = TextFormatAddItem<TBasicTextGrammarItem>(grammar, seNumber);
  basic.SetStr("[0-9]+");
  basic.SetIsRegExp(true);
  basic.SetCaseSensitive(false);
  auto& column = TextFormatAddItem<TColumnTextGrammarItem>(grammar, seLineNum);
  column.SetCol(1);
  column.SetStopCol(6);
  auto& delimited = TextFormatAddItem<TDelimitedTextGrammarItem>(grammar, seString);
  delimited.SetStr("\"");
  delimited.SetStopStr("\"");
  delimited.SetEscape(u'\\');
  delimited.SetStopEOL(true);
  auto& lines = TextFormatAddItem<TLinesTextGrammarItem>(grammar, heading);
  lines.SetStr("==");
  lines.SetItem1(true);
  // The default count is 1, so 0 is a value that has to be written and must not be taken for "not
  // set".
  lines.SetCount(0);
  auto& list = TextFormatAddItem<TListTextGrammarItem>(grammar, seKeyword);
  list.ItemList().Add("if");
  list.ItemList().Add("else if");
  list.SetIsRegExp(true);
  TTextWeightItem* weight = format.Weights().GetItems(format.Weights().Add(&TTextWeightItem::ClassRec));
  weight->SetFindDef({true, "^procedure", true, false});
  weight->SetPriority(wp4);

  TVtSettingsTree tree("Root");
  format.SaveEx(tree.AddElement("Format"), false);
  bool failed = false;
  tree.SaveToFile(folder.File("format.xml"), failed);
  ASSERT_FALSE(failed);
  const std::string text = ReadTestFile(folder.File("format.xml"));
  // Enumerations are stored by name, so stored files do not depend on their numbers.
  EXPECT_THAT(text, ::testing::HasSubstr("<ConvertKind Value=\"convertSort\"/>"));
  EXPECT_THAT(text, ::testing::HasSubstr("<Priority Value=\"wp4\"/>"));

  TVtSettingsTree again("Root");
  again.LoadFromFile(folder.File("format.xml"));
  // The node belongs to the tree named again, which has to live until the last use of the node
  // below.
  TVtXMLElement* node = again.ElementOf("Format");
  ASSERT_NE(node, nullptr);
  // Each item under its class, in order.
  TVtXMLElement* grammarNode = node->ElementOf("Grammar");
  ASSERT_NE(grammarNode, nullptr);
  std::vector<std::string> classes;
  // An item's class name is the Value of its node, and that is how loading knows which class to
  // create.
  for (int i = 0; i < grammarNode->ChildCount(); ++i) classes.push_back(grammarNode->Child(i)->AttrStr("Value"));
  EXPECT_THAT(classes, ElementsAre("TBasicTextGrammarItem", "TColumnTextGrammarItem", "TDelimitedTextGrammarItem",
                                   "TLinesTextGrammarItem", "TListTextGrammarItem"));
  // _2 is the third item, the delimited one. Its case and expression settings were left at their
  // defaults and are therefore absent. The names are compared without regard to order.
  EXPECT_THAT(TextSettingsChildNames(*grammarNode->ElementOf("_2")),
              ::testing::UnorderedElementsAre("ElementStr", "Escape", "StopEOL", "StopText", "Text"));

  TTextFormat loaded;
  loaded.LoadEx(node);
  EXPECT_TRUE(loaded.Equals(format));
  EXPECT_EQ(loaded.CharPerLine(), 1000);
  EXPECT_EQ(loaded.TabSize(), 3);
  EXPECT_TRUE(loaded.ColBased() && loaded.LineBased() && loaded.TabAsSpaces() && loaded.TidyLeadingWS() &&
              loaded.TrimTrailingWS());
  EXPECT_EQ(loaded.GetConvertKind(), convertSort);
  EXPECT_FALSE(loaded.GetElementCaseSigs(seKeyword));
  EXPECT_FALSE(loaded.GetElementCaseSigs(heading));
  ASSERT_EQ(loaded.Grammar().GetCount(), 5);
  // Compares what the items derive from their settings as well, since the expressions, columns and
  // counts are what a tokenizer works with.
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const TTextGrammarItem* a = format.Grammar().GetItems(i);
    const TTextGrammarItem* b = loaded.Grammar().GetItems(i);
    EXPECT_EQ(b->ClassType(), a->ClassType());
    EXPECT_EQ(b->Element(), a->Element());
    EXPECT_EQ(b->ToStr(), a->ToStr());
    EXPECT_EQ(b->GetReSpec(), a->GetReSpec());
    EXPECT_EQ(b->GetReIgnoreCase(), a->GetReIgnoreCase());
    EXPECT_EQ(b->GetReStopSpec(), a->GetReStopSpec());
    EXPECT_EQ(b->GetReStopEol(), a->GetReStopEol());
    EXPECT_EQ(b->GetColStart(), a->GetColStart());
    EXPECT_EQ(b->GetColStop(), a->GetColStop());
    EXPECT_EQ(b->GetItem0(), a->GetItem0());
    EXPECT_EQ(b->GetItemCount(), a->GetItemCount());
  }
  ASSERT_EQ(loaded.Weights().GetCount(), 1);
  EXPECT_EQ(loaded.Weights().GetItems(0)->GetWeight(), 1000);
  EXPECT_TRUE(loaded.Weights().GetItems(0)->Match("procedure X;"));

  // The elements the stored format uses, read without loading it.
  TDefinedElementList used;
  TTextFormat::ClassRec.DefinedElementsAdd(node, used);
  // The list is ordered by element number and not by place in the grammar, where the order is
  // number, line number, string, heading, keyword. The heading comes last because user elements
  // are numbered above the built-in ones.
  EXPECT_THAT(used.Items, ElementsAre(seKeyword, seNumber, seString, seLineNum, heading));
  TDefinedElementList fromObject;
  // Collecting from the loaded object has to agree with collecting from the stored nodes.
  loaded.Grammar().DefinedElementsAdd(fromObject);
  EXPECT_EQ(fromObject.Items, used.Items);
}

TEST(TextFormatTest, StoredGrammarsIntroduceTheUserElementsTheyName)
{
  // The tree is built by hand because a grammar saved from an object could contain neither an
  // unknown class nor a name that is still unregistered.
  TVtSettingsTree tree("Format");
  TVtXMLElement* grammar = tree.AddElement("Grammar");
  TVtXMLElement* item = grammar->AddElement("_0");
  item->AttrSetStr("Value", "TBasicTextGrammarItem");
  item->AddElement("ElementStr")->AttrSetStr("Value", "FormatTest Brand New");
  // An item of a class the grammar does not know is skipped.
  TVtXMLElement* odd = grammar->AddElement("_1");
  odd->AttrSetStr("Value", "TNoSuchGrammarItem");
  odd->AddElement("ElementStr")->AttrSetStr("Value", "FormatTest Never");

  // The element list is shared by the whole process, so this name must not be used by another test
  // that runs earlier.
  ASSERT_EQ(GetSyntaxElements().IndexOf("FormatTest Brand New"), -1);
  TDefinedElementList used;
  // Only reads the stored nodes and creates no format, yet it registers the element name it meets.
  // The name inside the skipped item must not be registered.
  TTextFormat::ClassRec.DefinedElementsAdd(&tree, used);
  const std::int32_t added = GetSyntaxElements().IndexOf("FormatTest Brand New");
  ASSERT_GE(added, SyntaxElementUserLow);
  EXPECT_THAT(used.Items, ElementsAre(added));
  EXPECT_EQ(GetSyntaxElements().IndexOf("FormatTest Never"), -1);

  // Loading the same store reads the element by name; the unknown class is dropped.
  TTextFormat format;
  format.LoadEx(&tree);
  ASSERT_EQ(format.Grammar().GetCount(), 1);
  // The name is known by now, so loading has to find the same number and not add a second element.
  EXPECT_EQ(format.Grammar().GetItems(0)->Element(), added);
  EXPECT_EQ(format.Grammar().GetItems(0)->ElementStr(), "FormatTest Brand New");
}

TEST(TextGrammarItemTest, PlaceholderFillingNamesTheDummyElements)
{
  TColumnTextGrammarItem column;
  column.PropsDummy();
  EXPECT_EQ(column.ElementStr(), "Dummy");
  TDelimitedTextGrammarItem delimited;
  delimited.PropsDummy();
  EXPECT_EQ(delimited.ElementStr(), "ADummy");
  // A grammar's placeholder holds one item of each kind.
  TTextGrammar grammar;
  grammar.PropsDummy();
  ASSERT_EQ(grammar.GetCount(), 5);
  // The placeholder items come in the order of ItemClasses. A further item class would change both
  // this loop and the count above.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(grammar.GetItems(i)->ClassType(), grammar.ItemClasses(i));
}

// ---------------------------------------------------------------------------
// The items' expressions as the tokenizer's compiler and matcher see them

namespace {

// The first match of Spec in Line at or after character From (1-based):
// (start, length), or (0, 0) when there is none.
std::pair<int, int> TextFormatFirstMatch(const std::string& Spec, bool IgnoreCase, std::u16string_view Line,
                                         int From = 1)
{
  // The parser takes a list of definitions and gets just one here. The input is set before the
  // start position, because the position refers to that input.
  TREParser parser;
  parser.Init(nullptr, TREDefDynArray{{IgnoreCase, Spec}});
  parser.SetInputStrW(Line);
  parser.SetInputStrWIndex(From);
  // Positions start at 1, so (0, 0) cannot be a real match.
  if (!parser.Match()) return {0, 0};
  return {parser.Index(), parser.Length()};
}

}  // namespace

TEST(TextGrammarItemTest, ExpressionsMatchWhatTheItemsSay)
{
  // A plain "a.b" matches only those three characters.
  TBasicTextGrammarItem basic;
  basic.SetStr("a.b");
  // An unescaped dot would already match "axb" at position 1. The expected position 5 shows that
  // it was escaped.
  EXPECT_EQ(TextFormatFirstMatch(basic.GetReSpec(), basic.GetReIgnoreCase(), u"axb a.b"), std::make_pair(5, 3));
  EXPECT_EQ(TextFormatFirstMatch(basic.GetReSpec(), basic.GetReIgnoreCase(), u"axb"), std::make_pair(0, 0));
  basic.SetStr("IF");
  basic.SetCaseSensitive(false);
  EXPECT_EQ(TextFormatFirstMatch(basic.GetReSpec(), basic.GetReIgnoreCase(), u"x if"), std::make_pair(3, 2));

  // A string with a backslash escape: in "a\"b" c the token runs from the
  // first quote to the third; the escaped one does not close it.
  TDelimitedTextGrammarItem string;
  string.SetStr("\"");
  string.SetStopStr("\"");
  string.SetEscape(u'\\');
  const std::u16string line = u"\"a\\\"b\" c";
  const auto open = TextFormatFirstMatch(string.GetReSpec(), false, line);
  ASSERT_EQ(open, std::make_pair(1, 1));
  // The closing expression is anchored at the rest of the line.
  const std::u16string rest = line.substr(1);
  // The five characters are a, the backslash with its quote, b and the closing quote. Without the
  // escape the match would end at the third.
  EXPECT_EQ(TextFormatFirstMatch(string.GetReStopSpec(), false, rest), std::make_pair(1, 5));

  // A closing character outside ASCII, escaped by its code, works the same.
  string.SetStopStr("\xC2\xBB");
  // The closing text is given in UTF-8, the line in UTF-16. The match again covers a, the escaped
  // pair, b and the closing character.
  EXPECT_EQ(TextFormatFirstMatch(string.GetReStopSpec(), false, u"a\\\u00BBb\u00BB c"), std::make_pair(1, 5));
  // Every metacharacter as escape or closing character gives an expression
  // that compiles and keeps its meaning.
  for (char16_t c : std::u16string(u"$()*+.?[\\]^{|}-'\"")) {
    // Uses the single quote as closing character when the escape is the double quote, so that the
    // two differ in each round. The hyphen is included because it has a meaning inside a character
    // class, where it could form a range.
    string.SetEscape(c);
    string.SetStopStr(c == u'"' ? "'" : "\"");
    const char16_t stop = c == u'"' ? u'\'' : u'"';
    SCOPED_TRACE(string.GetReStopSpec());
    EXPECT_EQ(string.CheckReSpecs(), "");
    // The text is a, b, escape, closing character, d, closing character, x. The first closing
    // character is consumed with its escape, so the match ends at the second one, six characters
    // long.
    const std::u16string text = std::u16string(u"ab") + c + stop + u"d" + stop + u"x";
    EXPECT_EQ(TextFormatFirstMatch(string.GetReStopSpec(), false, text), std::make_pair(1, 6));
  }

  // A list matches any entry, without word boundaries.
  TListTextGrammarItem list;
  for (const char* e : {"if", "", "then"}) list.ItemList().Add(e);
  // If the empty entry took part, it would match at position 1 with length 0 instead of finding
  // "then" at 2.
  EXPECT_EQ(TextFormatFirstMatch(list.GetReSpec(), false, u"xthen"), std::make_pair(2, 4));
}

TEST(TextGrammarItemTest, ExpressionProblemsAreFoundBeforeTheTokenizerDropsThem)
{
  struct TCase {
    const char* What;
    std::function<std::unique_ptr<TTextGrammarItem>()> Make;
    bool Problem;
  };
  const auto basic = [](std::string Text, bool RegExp) {
    return [=] {
      auto item = std::make_unique<TBasicTextGrammarItem>();
      item->SetStr(Text);
      item->SetIsRegExp(RegExp);
      return std::unique_ptr<TTextGrammarItem>(std::move(item));
    };
  };
  const auto delimited = [](std::string Stop, bool RegExp) {
    return [=] {
      auto item = std::make_unique<TDelimitedTextGrammarItem>();
      // Valid both as text and as an expression, so a problem reported for these rows must come
      // from the closing text.
      item->SetStr("<");
      item->SetStopStr(Stop);
      item->SetIsRegExp(RegExp);
      return std::unique_ptr<TTextGrammarItem>(std::move(item));
    };
  };
  // Plain text is escaped before it is checked, so brackets that would break an expression are no
  // problem there. An empty expression counts as none and is not reported.
  const std::vector<TCase> cases{
      {"plain text is always valid", basic("(a|[b{", false), false},
      {"a valid expression", basic("[0-9]+(\\.[0-9]*)?", true), false},
      {"an unclosed group", basic("(a", true), true},
      {"a count above 1000", basic("a{1001}", true), true},
      {"an empty item has no expression", basic("", true), false},
      {"a bad closing expression", delimited("[", true), true},
      {"a plain closing text", delimited("[", false), false},
      {"a column item has none", [] { return std::unique_ptr<TTextGrammarItem>(std::make_unique<TColumnTextGrammarItem>()); },
       false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    // Checks only that there is a message, not how it is worded.
    EXPECT_EQ(!c.Make()->CheckReSpecs().empty(), c.Problem);
  }
}

// ---------------------------------------------------------------------------
// Through the file-format store

class TextFormatStore : public TDvSettingsFolderTest {
protected:
  TextFormatStore()
  {
    // The plain pointer is taken before ownership moves to the global manager, because the
    // unique_ptr is empty afterwards. LoadGlobal runs once the manager is installed.
    auto store = std::make_unique<TFileFormatManager>();
    Store = store.get();
    SetFileFormatManager(std::move(store));
    Store->LoadGlobal();
  }
  // Takes the manager away so that the next test does not find it. This happens before the
  // destructor of the base class runs.
  ~TextFormatStore() override { SetFileFormatManager(nullptr); }

  // Does not own the manager and is valid only while that manager is installed.
  TFileFormatManager* Store = nullptr;
};

TEST_F(TextFormatStore, ANamedFormatKeepsItsGrammarAndWeightsAndListsItsElements)
{
  const std::int32_t heading = GetSyntaxElements().NameToElement("FormatStore Heading");
  TTextFormat format;
  format.New();
  format.SetMask("*.fst");
  format.SetTabSize(2);
  auto& lines = TextFormatAddItem<TLinesTextGrammarItem>(format.Grammar(), heading);
  lines.SetStr("#");
  auto& list = TextFormatAddItem<TListTextGrammarItem>(format.Grammar(), seKeyword);
  list.ItemList().Add("begin");
  format.Weights().Add(&TTextWeightItem::ClassRec);
  format.Weights().GetItems(0)->SetFindText("begin");
  format.Save("Grammar Store Test");
  // A save leaves the format in step with its stored form, so it must no longer count as modified.
  EXPECT_FALSE(format.Modified());

  // A store of its own reads the saved file.
  auto fresh = std::make_unique<TFileFormatManager>();
  TFileFormatManager* freshStore = fresh.get();
  SetFileFormatManager(std::move(fresh));
  // The pointer still refers to the replaced manager and has to follow the new one before it is
  // used again.
  Store = freshStore;
  Store->LoadGlobal();
  TTextFormat opened;
  opened.Open("Grammar Store Test");
  EXPECT_EQ(opened.Name(), "Grammar Store Test");
  EXPECT_EQ(opened.TabSize(), 2);
  ASSERT_EQ(opened.Grammar().GetCount(), 2);
  // The reference still points into the first format, which stays alive to the end of the test, so
  // the reopened item is compared with the original.
  EXPECT_EQ(opened.Grammar().GetItems(0)->ToStr(), lines.ToStr());
  EXPECT_EQ(opened.Grammar().GetItems(1)->GetReSpec(), "(begin)");
  ASSERT_EQ(opened.Weights().GetCount(), 1);
  // The weight item was given just a search text, so this also shows that a new item ignores case.
  EXPECT_TRUE(opened.Weights().GetItems(0)->Match("BEGIN x"));

  // The store names the elements its formats use.
  const TDefinedElementList used = Store->GetDefinedElements();
  // Asks whether the heading is contained and not for an exact list, since the store answers for
  // its formats together.
  EXPECT_THAT(used.Items, ::testing::Contains(heading));
}
