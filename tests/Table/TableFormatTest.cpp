/*
 * Checks how a table format normalises, announces, stores and reloads its settings. The first
 * tests take the regional values alone. The next ones drive the format through its setters and
 * through settings trees in memory, comparing the keys written with an expected string. The last
 * ones go through an installed file-format manager and the file on disk. Two builders make raw
 * regional and cell values without fixing them up, so a test can hand in an inconsistent value and
 * compare the outcome with a consistent one.
 */
#include "TableFormat.h"

#include "Dv/DvSettingsTestSupport.h"
#include "DvFileFormatManager.h"
#include "UnixFormat.h"
#include "VtSettingsTree.h"
#include "VtStrProcs.h"
#include "VtXML.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// The table format joins the program's format classes only with the table
// session kind; this program registers it for its store cases.
struct TTableFormatTestRegistration {
  // Runs during static initialisation, before main starts the tests, so the class is already
  // registered when a fixture creates its manager and loads it.
  TTableFormatTestRegistration() { GetFileFormatClasses().Add(&TTableFormat::ClassRec); }
};
const TTableFormatTestRegistration TableFormatTestRegistration;

using TableFormatRecorder = TDvPropChangeRecorder<TTableFormat>;

// The format's own keys under Node that are there, as "Key=Value" joined by
// spaces, in a fixed order.
std::string TableFormatOwnKeys(TVtXMLElement& Node)
{
  // The order comes from the list below and not from the element, so expected strings must follow
  // the list. An absent key is left out, while a key that is there with an empty value still shows
  // as "FxdWidths=". Keys outside the list, such as the mask, go unnoticed.
  std::string result;
  for (const char* key : {"DlmDelimiters", "DlmQualifier", "FxdWidths", "NumUseSystem", "DateOrder", "DateSeparator",
                          "DecimalSeparator", "ThousandSeparator", "FirstKind", "DlmTrimWS",
                          "DlmIgnoreMultipleDelims", "ConvertKind"})
    if (TVtXMLElement* element = Node.ElementOf(key)) {
      if (!result.empty()) result += ' ';
      result += std::string(key) + "=" + element->AttrStr("Value");
    }
  return result;
}

// Sets the members as given. A zero separator stays zero, so the result can serve as a partly
// filled input as well as an expected value.
TTableRgn TableRgn(TTableDateOrder Order, char16_t Date, char16_t Decimal, char16_t Thousand)
{
  TTableRgn rgn;
  rgn.DateOrder = Order;
  rgn.DateSeparator = Date;
  rgn.DecimalSeparator = Decimal;
  rgn.ThousandSeparator = Thousand;
  return rgn;
}

// The order of Delimiters does not matter to the stored text: {';', tab} is written as "9;59".
// Nothing is fixed up here, so a Quote without delimiters, or one that is itself a delimiter,
// reaches the format unchanged.
TVtCellFmt TableCellFmt(std::vector<char16_t> Delimiters, char16_t Quote, TVtIntegerDynArray Widths)
{
  TVtCellFmt fmt;
  for (char16_t c : Delimiters) fmt.Delimiters.Add(c);
  fmt.Quote = Quote;
  fmt.Widths = std::move(Widths);
  return fmt;
}

}  // namespace

// ---------------------------------------------------------------------------
// Regional settings

TEST(TableRgnTest, EmptyWhenAnySeparatorIsZeroAndFixupClearsIt)
{
  // One missing separator is enough to make the whole value count as empty. Fixup then resets the
  // other members too, the date order included, so that empty values compare equal whatever they
  // held before.
  TTableRgn rgn = TableRgn(dateYMD, u'-', u',', 0);
  EXPECT_TRUE(rgn.GetIsEmpty());
  rgn.Fixup();
  EXPECT_EQ(rgn, TTableRgn());
  EXPECT_EQ(rgn.DateOrder, dateMDY);

  // A complete value must come through Fixup untouched. The comparison below it differs in the
  // date order alone, which shows that equality looks at that member too.
  TTableRgn full = TableRgn(dateYMD, u'-', u',', u'.');
  EXPECT_FALSE(full.GetIsEmpty());
  full.Fixup();
  EXPECT_EQ(full, TableRgn(dateYMD, u'-', u',', u'.'));
  EXPECT_NE(full, TableRgn(dateDMY, u'-', u',', u'.'));
  full.Clear();
  EXPECT_TRUE(full.GetIsEmpty());
}

TEST(TableRgnTest, InitReadsTheSystemsShortDateFormatAndSeparators)
{
  struct TCase {
    const char* Name;
    std::function<void(TFormatSettings&)> Settings;
    TTableRgn Expected;
  };
  // The returned lambda keeps a copy of the pointer, not of the text, which is enough because the
  // ids are string literals.
  const auto locale = [](const char* Id) { return [Id](TFormatSettings& S) { GetNSFormatSettings(S, Id); }; };
  // "ee/mm/dd" starts with an era and counts as year first; "--" has no letters and falls back to
  // dateMDY. A separator has to fit one char16_t: U+202F does, while ".." and U+1F600 become 0.
  // Init leaves such a result partly filled: with ".." the date separator is still '/' and the
  // thousand separator still ','.
  const std::vector<TCase> cases{
      {"en_US", locale("en_US"), TableRgn(dateMDY, u'/', u'.', u',')},
      {"de_DE", locale("de_DE"), TableRgn(dateDMY, u'.', u',', u'.')},
      {"ja_JP", locale("ja_JP"), TableRgn(dateYMD, u'/', u'.', u',')},
      {"era first", [](TFormatSettings& S) { S.ShortDateFormat = "ee/mm/dd"; }, TableRgn(dateYMD, u'/', u'.', u',')},
      {"no letters", [](TFormatSettings& S) { S.ShortDateFormat = "--"; }, TableRgn(dateMDY, u'/', u'.', u',')},
      {"wide separator", [](TFormatSettings& S) { S.ThousandSeparator = "\u202F"; },
       TableRgn(dateMDY, u'/', u'.', u'\u202F')},
      {"two characters", [](TFormatSettings& S) { S.DecimalSeparator = ".."; }, TableRgn(dateMDY, u'/', 0, u',')},
      {"beyond 16 bits", [](TFormatSettings& S) { S.DateSeparator = "\U0001F600"; }, TableRgn(dateMDY, 0, u'.', u',')},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from new English settings, so members it does not touch keep '/', '.' and
    // ',', and no change carries over to the next case.
    TFormatSettings settings = FormatSettingsEn();
    c.Settings(settings);
    TTableRgn rgn;
    rgn.Init(settings);
    EXPECT_EQ(rgn, c.Expected);
  }
}

// ---------------------------------------------------------------------------
// The format's values

TEST(TableFormatTest, NewFormatHasItsDefaultsAndStoresNoneOfItsOwnKeys)
{
  TTableFormat format;
  EXPECT_EQ(format.ClassTitle(), "Table Format");
  EXPECT_EQ(format.ImageIndex(), 206);
  EXPECT_EQ(format.ConvertKindIntHigh(), 4);
  EXPECT_EQ(format.FirstKind(), firstDetect);
  EXPECT_TRUE(format.Fmt().GetIsEmpty());
  EXPECT_TRUE(format.Rgn().GetIsEmpty());
  EXPECT_TRUE(format.DlmTrimWS());
  EXPECT_FALSE(format.DlmIgnoreMultipleDelims());
  // The single trim setting turns up here as two flags, one for spaces and one for tabs.
  const TVtCellFmtEx ex = format.GetFmtEx();
  EXPECT_TRUE(ex.DlmTrimSpace && ex.DlmTrimTab);
  EXPECT_FALSE(ex.DlmIgnoreMultipleDelims);
  EXPECT_EQ(format.GetConvertKind(), TTableConvertKind::convertNone);

  // Values equal to their defaults are not written, so a new format leaves none of the listed keys
  // behind.
  TVtSettingsTree tree("junk");
  format.SaveEx(&tree, false);
  EXPECT_EQ(TableFormatOwnKeys(tree), "");

  // Character sets are stored as decimal character codes, so the comma reads "44".
  EXPECT_EQ(VtCharSetToStr(TableDefaultDelimiters()), "44");
  EXPECT_EQ(TableDefaultWidths(), TVtIntegerDynArray{65536});
}

TEST(TableFormatTest, EveryValueIsStoredUnderItsKeysAndAnnouncesItsIndexOnce)
{
  struct TCase {
    const char* Name;
    std::function<void(TTableFormat&)> Change;
    // The one-element path the setter must announce. Cell format and regional settings are
    // announced as a whole, 11 and 12, however many of their members changed.
    std::int32_t Index;
    const char* Keys;
  };
  // In "regional defaults" the members equal what a reader assumes for missing keys, so
  // NumUseSystem=False is the only key left. It has to be written, or the value would read back as
  // the empty one that stands for the system's settings.
  const std::vector<TCase> cases{
      {"ignore multiple delimiters", [](TTableFormat& F) { F.SetDlmIgnoreMultipleDelims(true); }, 8,
       "DlmIgnoreMultipleDelims=True"},
      {"trim", [](TTableFormat& F) { F.SetDlmTrimWS(false); }, 9, "DlmTrimWS=False"},
      {"first kind", [](TTableFormat& F) { F.SetFirstKind(firstNames); }, 10, "FirstKind=firstNames"},
      {"delimited", [](TTableFormat& F) { F.SetFmt(TableCellFmt({u';', u'\t'}, u'"', {})); }, 11,
       "DlmDelimiters=9;59 DlmQualifier=34"},
      {"fixed widths", [](TTableFormat& F) { F.SetFmt(TableCellFmt({}, 0, {4, 8})); }, 11, "FxdWidths=4;8"},
      {"regional", [](TTableFormat& F) { F.SetRgn(TableRgn(dateYMD, u'-', u',', u'.')); }, 12,
       "NumUseSystem=False DateOrder=dateYMD DateSeparator=45 DecimalSeparator=44 ThousandSeparator=46"},
      {"regional defaults", [](TTableFormat& F) { F.SetRgn(TableRgn(dateMDY, u'/', u'.', u',')); }, 12,
       "NumUseSystem=False"},
      {"conversion", [](TTableFormat& F) { F.SetConvertKind(TTableConvertKind::convertHTMLTable); }, 2,
       "ConvertKind=convertHTMLTable"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TableFormatRecorder format;
    c.Change(format);
    // TakePaths hands over the paths gathered since the last call and starts afresh, which is why
    // the second call below can expect nothing.
    EXPECT_THAT(format.TakePaths(), ElementsAre(TVtIntegerDynArray{c.Index}));
    c.Change(format);  // the same value again is no change
    EXPECT_THAT(format.TakePaths(), IsEmpty());

    TVtSettingsTree tree("junk");
    format.SaveEx(&tree, false);
    EXPECT_EQ(TableFormatOwnKeys(tree), c.Keys);
    TTableFormat reread;
    reread.LoadEx(&tree);
    // Fmt and Rgn are compared on their own as well, so a lost member shows even if Equals should
    // pass over it.
    EXPECT_TRUE(reread.Equals(format));
    EXPECT_EQ(reread.Fmt(), format.Fmt());
    EXPECT_EQ(reread.Rgn(), format.Rgn());
  }
}

TEST(TableFormatTest, ValuesThatFixUpToTheCurrentOneAreNoChange)
{
  TableFormatRecorder format;
  format.SetFmt(TableCellFmt({u','}, 0, {}));
  format.SetRgn(TableRgn(dateDMY, u'.', u',', u'.'));
  // Drops the two announcements of the setup, so that the checks below see their own changes
  // alone.
  format.TakePaths();

  // The comma qualifier is fixed up to 0, which gives the format already set, so this call is
  // silent. The single path expected after both calls belongs to the second one.
  format.SetFmt(TableCellFmt({u','}, u',', {}));  // a qualifier that is a delimiter goes
  format.SetFmt(TableCellFmt({}, u'"', {}));      // no delimiters: the qualifier goes, and so the format is empty
  EXPECT_THAT(format.TakePaths(), ElementsAre(TVtIntegerDynArray{11}));
  EXPECT_TRUE(format.Fmt().GetIsEmpty());

  format.SetRgn(TableRgn(dateYMD, u'-', 0, u'.'));  // partly filled: the system's
  EXPECT_THAT(format.TakePaths(), ElementsAre(TVtIntegerDynArray{12}));
  EXPECT_TRUE(format.Rgn().GetIsEmpty());
  // The region is already empty, and a date order without separators is fixed up to empty as well,
  // so dateDMY does not count as a change.
  format.SetRgn(TableRgn(dateDMY, 0, 0, 0));
  EXPECT_THAT(format.TakePaths(), IsEmpty());
}

TEST(TableFormatTest, StoredFormatsReadAsTheirFixedUpValues)
{
  struct TCase {
    const char* Name;
    std::vector<std::pair<const char*, const char*>> Stored;
    TVtCellFmt Fmt;
    TTableRgn Rgn;
    const char* Written;
  };
  // Of "10;0;x;-3;20" only the positive numbers 10 and 20 survive. In the first case the zero
  // decimal separator empties the whole region, so even NumUseSystem is gone after saving. Where
  // widths win, the delimiter and qualifier keys must be removed from the tree, not just ignored
  // on loading.
  const std::vector<TCase> cases{
      {"a zero separator is the system's",
       {{"NumUseSystem", "False"}, {"DateOrder", "dateDMY"}, {"DecimalSeparator", "0"}, {"ThousandSeparator", "46"}},
       {},
       {},
       ""},
      {"regional values", {{"NumUseSystem", "False"}, {"DateOrder", "dateDMY"}, {"DateSeparator", "46"},
                           {"DecimalSeparator", "44"}, {"ThousandSeparator", "46"}},
       {}, TableRgn(dateDMY, u'.', u',', u'.'),
       "NumUseSystem=False DateOrder=dateDMY DateSeparator=46 DecimalSeparator=44 ThousandSeparator=46"},
      {"regional keys without NumUseSystem false are not read",
       {{"DateOrder", "dateDMY"}, {"DateSeparator", "46"}, {"DecimalSeparator", "44"}, {"ThousandSeparator", "46"}},
       {},
       {},
       ""},
      {"bad widths are skipped", {{"FxdWidths", "10;0;x;-3;20"}}, TableCellFmt({}, 0, {10, 20}), {}, "FxdWidths=10;20"},
      {"widths win over delimiters", {{"DlmDelimiters", "44;59"}, {"DlmQualifier", "34"}, {"FxdWidths", "5"}},
       TableCellFmt({}, 0, {5}), {}, "FxdWidths=5"},
      {"a qualifier that is a delimiter goes", {{"DlmDelimiters", "59;44"}, {"DlmQualifier", "44"}},
       TableCellFmt({u',', u';'}, 0, {}), {}, "DlmDelimiters=44;59"},
      {"delimiters and a qualifier", {{"DlmDelimiters", "9"}, {"DlmQualifier", "39"}}, TableCellFmt({u'\t'}, u'\'', {}),
       {}, "DlmDelimiters=9 DlmQualifier=39"},
      {"a qualifier beyond 16 bits is none", {{"DlmDelimiters", "9"}, {"DlmQualifier", "70000"}},
       TableCellFmt({u'\t'}, 0, {}), {}, "DlmDelimiters=9"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TVtSettingsTree tree("junk");
    // Writes the raw text past the setters, so any correction has to come from LoadEx.
    for (const auto& [key, value] : c.Stored) tree.AddElement(key)->AttrSetVal("Value", value, false);
    TTableFormat format;
    format.LoadEx(&tree);
    EXPECT_EQ(format.Fmt(), c.Fmt);
    EXPECT_EQ(format.Rgn(), c.Rgn);
    // Written back into the same element: keys that no longer hold go.
    format.SaveEx(&tree, false);
    EXPECT_EQ(TableFormatOwnKeys(tree), c.Written);
  }
}

TEST(TableFormatTest, ConversionKindsAndWhatTheyClear)
{
  TTableFormat format;
  // The kind is set before the command lines, because switching to one that runs no program would
  // clear them.
  format.SetConvertKind(TTableConvertKind::convertApp);
  format.SetConvertLoadApp("tool %s %t");
  format.SetConvertSaveApp("back %s %t");

  // The external program with output in the system code page reads back as
  // the external program, its command lines kept.
  format.SetConvertKind(TTableConvertKind::convertAppAnsi);
  EXPECT_EQ(format.GetConvertKind(), TTableConvertKind::convertApp);
  EXPECT_EQ(format.ConvertLoadApp(), "tool %s %t");
  EXPECT_EQ(format.ConvertSaveApp(), "back %s %t");

  // A kind that runs no program clears the command lines and the no-edit flag.
  format.SetConvertNoEdit(true);
  format.SetConvertKind(TTableConvertKind::convertMSExcel);
  EXPECT_EQ(format.GetConvertKind(), TTableConvertKind::convertMSExcel);
  EXPECT_EQ(format.ConvertLoadApp(), "");
  EXPECT_EQ(format.ConvertSaveApp(), "");
  EXPECT_FALSE(format.ConvertNoEdit());

  // 9 lies above the highest kind, 4, and is ignored: the kind stays as it was.
  format.SetConvertKindInt(9);
  EXPECT_EQ(format.GetConvertKind(), TTableConvertKind::convertMSExcel);
  for (int kind = 0; kind <= 4; ++kind) EXPECT_EQ(format.ConvertKindToNoEdit(kind), kind >= 3) << kind;
}

// ---------------------------------------------------------------------------
// Through the file-format store

class TableFormatStore : public TDvSettingsFolderTest {
protected:
  // The raw pointer is taken before ownership moves to SetFileFormatManager. The manager is
  // installed first and loaded afterwards.
  TableFormatStore()
  {
    auto store = std::make_unique<TFileFormatManager>();
    Store = store.get();
    SetFileFormatManager(std::move(store));
    Store->LoadGlobal();
  }
  // Runs before the base fixture is torn down, so the manager is uninstalled while that part still
  // exists.
  ~TableFormatStore() override { SetFileFormatManager(nullptr); }

  // The named format node of the class and code in Store; nullptr when none.
  TVtXMLElement* NamedNode(const std::string& ClassName, const std::string& Code) const
  {
    // Both class and code must match; the first hit is returned as a pointer to the store's own
    // node.
    for (int i = 0; i < Store->GetCount(); ++i)
      if (Store->GetFormatClassNames(i) == ClassName && Store->GetCode(i) == Code) return Store->GetItems(i);
    return nullptr;
  }

  // Not owned. A test that installs another manager must point this at the new one, as the old
  // pointer no longer refers to the installed store.
  TFileFormatManager* Store = nullptr;
};

TEST_F(TableFormatStore, ANamedFormatIsReadBackFromTheFileKeyForKey)
{
  TTableFormat format;
  format.New();
  format.SetMask("*.tsv");
  format.SetFmt(TableCellFmt({u'\t'}, u'"', {}));
  format.SetRgn(TableRgn(dateDMY, u'.', u',', u'.'));
  format.SetFirstKind(firstNames);
  format.SetDlmTrimWS(false);
  format.Save("Tab Separated Test");

  // The file on disk holds the keys.
  TVtSettingsTree file;
  // Reads the file directly, so values held in the manager's memory cannot satisfy the check.
  file.LoadFromFile(File("DVFileFormats.xml"));
  TVtXMLElement* node = nullptr;
  for (int i = 0; i < file.ChildCount() && !node; ++i) {
    // Children of other kinds give a null pointer and are passed over. The format's name is in the
    // element's Value attribute, its class in the Id.
    auto* child = dynamic_cast<TVtXMLElement*>(file.Child(i));
    if (child && child->Id() == "TTableFormat" && child->AttrStr("Value") == "Tab Separated Test") node = child;
  }
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(TableFormatOwnKeys(*node),
            "DlmDelimiters=9 DlmQualifier=34 NumUseSystem=False DateOrder=dateDMY DateSeparator=46 "
            "DecimalSeparator=44 ThousandSeparator=46 FirstKind=firstNames DlmTrimWS=False");

  // A store of its own reads the same format.
  auto fresh = std::make_unique<TFileFormatManager>();
  // Replaces the manager that did the saving, so Open can find the format only through what
  // LoadGlobal reads.
  Store = fresh.get();
  SetFileFormatManager(std::move(fresh));
  Store->LoadGlobal();
  TTableFormat opened;
  opened.Open("Tab Separated Test");
  EXPECT_EQ(opened.Name(), "Tab Separated Test");
  EXPECT_EQ(opened.Mask(), "*.tsv");
  EXPECT_EQ(opened.Fmt(), format.Fmt());
  EXPECT_EQ(opened.Rgn(), format.Rgn());
  EXPECT_EQ(opened.FirstKind(), firstNames);
  EXPECT_FALSE(opened.DlmTrimWS());
  EXPECT_TRUE(opened.Equals(format));
  EXPECT_THAT(Problems, IsEmpty());
}

TEST_F(TableFormatStore, ThePlaceholderLoadHoldsTheFiveVariants)
{
  Store->LoadDummy();
  struct TCase {
    const char* Code;
    const char* CellKeys;
  };
  // Unlike a format saved with SaveEx, these nodes carry keys with empty or zero values too, hence
  // "FxdWidths=" in the expected text. Dummy4 has neither delimiters nor widths.
  const TCase cases[] = {
      {"Dummy", "DlmDelimiters=124 DlmQualifier=0 FxdWidths="},
      {"Dummy1", "DlmDelimiters=44 DlmQualifier=34 FxdWidths="},
      {"Dummy2", "DlmDelimiters= DlmQualifier=0 FxdWidths=1"},
      {"Dummy3", "DlmDelimiters= DlmQualifier=0 FxdWidths=65536"},
      {"Dummy4", "DlmDelimiters= DlmQualifier=0 FxdWidths="},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Code);
    TVtXMLElement* node = NamedNode("TTableFormat", c.Code);
    // Stops the test here, since the node is dereferenced next.
    ASSERT_NE(node, nullptr);
    const std::string keys = TableFormatOwnKeys(*node);
    // Compares the beginning only; listed keys that follow the regional ones are left open. The
    // regional keys appear in full although they equal the defaults: 47, 46 and 44 are '/', '.'
    // and ','.
    EXPECT_TRUE(keys.starts_with(std::string(c.CellKeys) + " NumUseSystem=False DateOrder=dateMDY DateSeparator=47 "
                                                           "DecimalSeparator=46 ThousandSeparator=44"))
        << keys;
    TTableFormat format;
    format.LoadEx(node);
    EXPECT_EQ(format.Rgn(), TableRgn(dateMDY, u'/', u'.', u','));
    EXPECT_EQ(format.GetConvertKind(), TTableConvertKind::convertApp);
  }
  // The codes end at Dummy4, so a variant added under the next number would fail here.
  EXPECT_EQ(NamedNode("TTableFormat", "Dummy5"), nullptr);
}
