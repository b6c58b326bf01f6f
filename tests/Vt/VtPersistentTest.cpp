/*
 * Checks the property tables of persistent classes and the operations built on them: saving,
 * loading, reading against a base tree, assigning, comparing, resetting and filling with dummy
 * values. TSample is the main subject, with plain fields, array-backed values, a nested child, a
 * string list and an item list; SetEveryValue moves it off its defaults before a round trip
 * through a TVtSettingsTree. The later tests cover the index space shared by the arrays, and the
 * change notices that climb from a child to its owner, where the owner puts the child's index in
 * front of the path. Objects log the notices they get, so tests clear the log before the step they
 * look at.
 */
#include "VtPersistent.h"

#include "VtPersistentList.h"
#include "VtSettingsFiler.h"
#include "VtSettingsTree.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"
#include "VtTime.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <utility>

namespace {

enum TSampleMode : std::uint8_t { smSlow, smMedium, smFast };
// The position of a name is the ordinal of its enumerator, so both lists must keep the same order:
// smMedium is 1 and stands second.
constexpr std::string_view SampleModeNames[] = {"smSlow", "smMedium", "smFast"};
constexpr TVtEnumTypeInfo SampleModeInfo{"TSampleMode", SampleModeNames};

enum TSampleOption : std::uint8_t { soBold, soItalic, soWrap };
using TSampleOptions = TVtSet<TSampleOption>;
// Here too the order has to follow the enumerators. The ordinal is also the bit in a set: soWrap
// is 2, so a set holding it alone is 1 << 2 = 4.
constexpr std::string_view SampleOptionNames[] = {"soBold", "soItalic", "soWrap"};
constexpr TVtEnumTypeInfo SampleOptionInfo{"TSampleOption", SampleOptionNames};

// A value found in this map is written as its identifier, -2 as crArrow. On reading, a number is
// accepted as well, even one that the map does not hold, such as -7.
constexpr TVtIdentMapEntry CursorIdents[] = {{0, "crDefault"}, {-2, "crArrow"}, {-11, "crHourGlass"}};

using TPath = TVtIntegerDynArray;
using TNotice = std::pair<TPath, bool>;

// A nested settings object: one Boolean and one percentage in the arrays.
class TSampleChild : public TVtPersistentOf<TSampleChild, TVtPersistentParent> {
public:
  static const TVtPersistentClassRec ClassRec;
  enum : int { ipFlag, ipPercent };
  explicit TSampleChild(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(AOwner)
  {
    // Lengths of the Boolean, colour, integer and string arrays, in that order. With one Boolean
    // and one integer, ipFlag is index 0 and ipPercent index 1.
    SetArrayLengths(1, 0, 1, 0);
    // Gives the starting value, which has to match Default(50) in the table. The Ex setters send
    // no notice, so a new object starts with an empty log and unmodified.
    SetIntsEx(ipPercent, 50);
  }
  std::vector<TNotice> Notices;
  // Path leads to the changed property; AChanging is true before the change and false after it.
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override { Notices.emplace_back(Path, AChanging); }
};

constinit const TVtPersistentClassRec TSampleChild::ClassRec = VtClassRec<TSampleChild>("TSampleChild", [] {
  // Naming SetPcts as the setter means that a percentage read from a tree is clamped to 0..100 as
  // well.
  return VtProps(VtBoolsProp("Flag", ipFlag), VtIntsProp<&TVtPersistentParent::SetPcts>("Percent", ipPercent).Default(50));
});

// An item of the sample's object list.
class TSampleItem : public TVtPersistentOf<TSampleItem, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  std::string FCaption;
};

constinit const TVtPersistentClassRec TSampleItem::ClassRec =
    VtClassRec<TSampleItem>("TSampleItem", [] { return VtProps(VtProp<&TSampleItem::FCaption>("Caption")); });

class TSampleItems : public TVtPersistentOf<TSampleItems, TVtPersistentObjList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  TVtPersistentClass ItemClasses(int) const override { return &TSampleItem::ClassRec; }
};
constinit const TVtPersistentClassRec TSampleItems::ClassRec = VtClassRec<TSampleItems>("TSampleItems");

// A settings object with a property of every kind: array-backed values
// (indexes 0..4), fields, a getter and setter pair, a string list, a nested
// object and a persistent list.
class TSample : public TVtPersistentOf<TSample, TVtPersistentParent> {
public:
  static const TVtPersistentClassRec ClassRec;
  // The first five are array indexes, and their order must fit the lengths given to
  // SetArrayLengths. Those from ipChild on belong to no array; they stand for the child objects in
  // the paths of change notices.
  enum : int { ipAutoSave, ipVisible, ipBack, ipSize, ipTitle, ipChild, ipLines, ipItems };

  explicit TSample(TVtPersistent* AOwner = nullptr)
      : TVtPersistentOf(AOwner),
        FChild(std::make_unique<TSampleChild>(this)),
        FLines(std::make_unique<TVtStringList>()),
        FItems(std::make_unique<TSampleItems>(this))
  {
    // Has to come before the setters below, because an index outside its array throws and an array
    // of length 0 has no valid index.
    SetArrayLengths(2, 1, 1, 1);
    SetBoolsEx(ipVisible, true);
    SetColorsEx(ipBack, clDefault);
    SetIntsEx(ipSize, 10);
    // The string list is created without an owner, so registering it is what turns its changes
    // into changes of this object.
    RegisterStrList(*FLines);
  }

  // The table entries of floating-point, 64-bit and string properties carry no default, so the
  // object is asked by property name. The answers must match the starting values of the fields:
  // 1.5, 42 and "noname".
  double GetFloatPropDefault(std::string_view Name) const override { return Name == "Ratio" ? 1.5 : 0.0; }
  std::int64_t GetInt64PropDefault(std::string_view Name) const override { return Name == "Big" ? 42 : 0; }
  std::string GetStrPropDefault(std::string_view Name) const override { return Name == "Name" ? "noname" : ""; }
  // Turns the address of a child into the index put in front of its notice path. It compares plain
  // addresses, since FLines is a string list and not a persistent object.
  std::int32_t PropIndexOf(const void* Child) const override
  {
    if (Child == FChild.get()) return ipChild;
    if (Child == FLines.get()) return ipLines;
    return Child == FItems.get() ? ipItems : 0;
  }
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override { Notices.emplace_back(Path, AChanging); }
  void ModifiedChanged() override { ++ModifiedCalls; }

  std::int32_t Level() const { return FLevel; }
  void SetLevel(std::int32_t Value) { FLevel = Value; }

  std::int32_t FCount = 5;
  // Stored as the signed number with the same bits: 0xFFFFFFFF is written as -1 and comes back
  // unchanged.
  std::uint32_t FMask = 0;
  TColor FFore = clDefault;
  std::int32_t FCursor = 0;
  char FLetter = 'x';
  char16_t FWide = u'y';
  bool FActive = true;
  TSampleMode FMode = smFast;
  TSampleOptions FOptions{soWrap};
  double FRatio = 1.5;
  TDateTime FWhen = 0;
  std::string FName = "noname";
  std::string FComment;
  // Serves as the stored test of Comment: while it is false, Comment is neither written nor read.
  bool FVerbose = false;
  std::int64_t FBig = 42;
  // Declared as never stored, so it plays no part in saving, loading or comparing.
  std::int32_t FHidden = 0;
  std::unique_ptr<TSampleChild> FChild;
  std::unique_ptr<TVtStringList> FLines;
  std::unique_ptr<TSampleItems> FItems;
  std::vector<TNotice> Notices;
  int ModifiedCalls = 0;

protected:
  std::int32_t FLevel = 0;
};

// Name order, as every settings class declares them.
constinit const TVtPersistentClassRec TSample::ClassRec = VtClassRec<TSample>("TSample", [] {
  // A Default has to repeat what the field or the constructor starts with. A value equal to it is
  // left out of the tree, so a mismatch would bring back another value than the one saved.
  return VtProps(VtProp<&TSample::FActive>("Active").Default(true),
                 VtBoolsProp("AutoSave", ipAutoSave),
                 VtColorsProp("Back", ipBack).Default(clDefault),
                 VtProp<&TSample::FBig>("Big"),
                 VtProp<&TSample::FChild>("Child"),
                 VtProp<&TSample::FComment>("Comment").StoredIf<&TSample::FVerbose>(),
                 VtProp<&TSample::FCount>("Count").Default(5),
                 VtProp<&TSample::FCursor>("Cursor").Idents(CursorIdents).Default(0),
                 VtProp<&TSample::FFore>("Fore").Color().Default(clDefault),
                 VtProp<&TSample::FHidden>("Hidden").NotStored(),
                 VtProp<&TSample::FItems>("Items"),
                 VtProp<&TSample::FLetter>("Letter").Default('x'),
                 VtProp<&TSample::Level, &TSample::SetLevel>("Level"),
                 VtProp<&TSample::FLines>("Lines"),
                 VtProp<&TSample::FMask>("Mask"),
                 VtProp<&TSample::FMode>("Mode", SampleModeInfo).Default(smFast),
                 VtProp<&TSample::FName>("Name"),
                 VtProp<&TSample::FOptions>("Options", SampleOptionInfo).Default({soWrap}),
                 VtProp<&TSample::FRatio>("Ratio"),
                 VtIntsProp<&TVtPersistentParent::SetPosInts>("Size", ipSize).Default(10),
                 VtStrsProp("Title", ipTitle),
                 VtProp<&TSample::FVerbose>("Verbose"),
                 VtBoolsProp("Visible", ipVisible).Default(true),
                 VtProp<&TSample::FWhen>("When").DateTime(),
                 VtProp<&TSample::FWide>("Wide").Default(u'y'));
});

// Redeclares Count with another default and adds two properties.
class TSampleDerived : public TVtPersistentOf<TSampleDerived, TSample> {
public:
  static const TVtPersistentClassRec ClassRec;
  // Starts Count at 8 to agree with the default redeclared for this class; the initialiser in
  // TSample gives 5.
  explicit TSampleDerived(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(AOwner) { FCount = 8; }
  std::int32_t FExtra = 0;
};

constinit const TVtPersistentClassRec TSampleDerived::ClassRec = VtClassRec<TSampleDerived>("TSampleDerived", [] {
  // Count takes over the place of the inherited entry with its new default, so the table grows by
  // Extra alone.
  return VtProps(VtProp<&TSampleDerived::FCount>("Count").Default(8), VtProp<&TSampleDerived::FExtra>("Extra"));
});

// Another class sharing Count and Name with TSample.
class TOther : public TVtPersistentOf<TOther, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  std::int32_t FCount = 5;
  std::string FName;
  // Has no counterpart in TSample, so assigning from a TSample must leave it as it is.
  std::int32_t FOwn = 0;
};

constinit const TVtPersistentClassRec TOther::ClassRec = VtClassRec<TOther>("TOther", [] {
  return VtProps(VtProp<&TOther::FCount>("Count").Default(5), VtProp<&TOther::FName>("Name"), VtProp<&TOther::FOwn>("Own"));
});

// The value of the "Value" attribute of Node's child Name; "<none>" without element.
std::string StoredText(TVtXMLElement* Node, std::string_view Name)
{
  // Lets a test tell a missing element from one that is there with an empty text. A null Node
  // counts as missing.
  TVtXMLElement* element = Node ? Node->ElementOf(Name) : nullptr;
  return element ? element->AttrStr("Value") : "<none>";
}

// Element Sample holding one child element per (name, value).
TVtXMLElement* MakeNode(TVtSettingsTree& Tree, std::initializer_list<std::pair<const char*, const char*>> Values)
{
  TVtXMLElement* node = Tree.AddElement("Sample");
  for (const auto& [name, value] : Values) node->AddElement(name)->AddAttr("Value", value);
  return node;
}

// Moves each stored property of a TSample off its default, so that one lost on the way shows up in
// a comparison. FHidden is left out because it is never stored.
void SetEveryValue(TSample& S)
{
  S.FActive = false;
  S.SetBools(TSample::ipAutoSave, true);
  S.SetColors(TSample::ipBack, 255);
  // Does not fit into 32 bits, so a value cut short on the way would be noticed.
  S.FBig = 12345678901;
  S.FChild->SetBools(TSampleChild::ipFlag, true);
  // Without this the stored test of Comment says no, and the text set next would not be saved.
  S.FVerbose = true;
  S.FComment = "said";
  S.FCount = 7;
  S.FCursor = -2;
  S.FFore = 0x123456;
  S.FItems->Add(&TSampleItem::ClassRec);
  static_cast<TSampleItem*>(S.FItems->Items(0))->FCaption = "first";
  S.FLetter = 'A';
  S.SetLevel(3);
  S.FLines->SetText("one\ntwo\n");
  S.FMask = 0xFFFFFFFFu;
  S.FMode = smSlow;
  // Contains characters with a special meaning in XML, which have to come back unchanged.
  S.FName = "Ann & <Bob>";
  S.FOptions = TSampleOptions{soBold, soWrap};
  S.FRatio = 2.25;
  S.SetInts(TSample::ipSize, 3);
  S.SetStrs(TSample::ipTitle, "Title");
  S.SetBools(TSample::ipVisible, false);
  S.FWhen = VtEncodeDateTime(2024, 3, 9, 7, 5, 0, 0);
  // Lies beyond the range of a single byte and is stored as its decimal code, 8364.
  S.FWide = u'\u20AC';
}

// A family whose class references carry a class function: the record of
// every member derives from TVtPersistentClassRec.
struct TSampleKindRec : TVtPersistentClassRec {
  constexpr TSampleKindRec(const TVtPersistentClassRecInit& Init, std::string_view ACaption)
      : TVtPersistentClassRec(Init), Caption(ACaption) {}
  std::string_view Caption;
};

class TSampleKind : public TVtPersistentOf<TSampleKind, TVtPersistent> {
public:
  static const TSampleKindRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  // ClassType gives the record of the object's real class, so a derived object answers with its
  // own caption. The cast holds only while each class of the family declares its ClassRec as a
  // TSampleKindRec.
  std::string_view Caption() const { return static_cast<const TSampleKindRec*>(ClassType())->Caption; }
  std::int32_t FLevel = 0;
};

class TSampleKindDerived : public TVtPersistentOf<TSampleKindDerived, TSampleKind> {
public:
  static const TSampleKindRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

// VtClassRecInit supplies the data for the base part of the record, and the constructor of
// TSampleKindRec adds the caption to it.
constinit const TSampleKindRec TSampleKind::ClassRec{
    VtClassRecInit<TSampleKind>("TSampleKind", [] { return VtProps(VtProp<&TSampleKind::FLevel>("Level")); }), "Base"};
constinit const TSampleKindRec TSampleKindDerived::ClassRec{VtClassRecInit<TSampleKindDerived>("TSampleKindDerived"),
                                                            "Derived"};

}  // namespace

TEST(PersistentTable, WalksBaseFirstAndRedeclaredKeepsItsPlace)
{
  const auto base = TSample::ClassRec.Table();
  const auto derived = TSampleDerived::ClassRec.Table();
  ASSERT_EQ(derived.size(), base.size() + 1);
  for (std::size_t i = 0; i < base.size(); ++i) EXPECT_EQ(derived[i]->Name, base[i]->Name);
  EXPECT_EQ(derived.back()->Name, "Extra");
  EXPECT_EQ(VtGetPropInfo(&TSampleDerived::ClassRec, "Count")->Default, 8);
  EXPECT_EQ(VtGetPropInfo(&TSample::ClassRec, "Count")->Default, 5);
  // A lookup covers a class and its ancestors but not its descendants: TSample does not know
  // Extra, and TVtPersistentParent does not know Count.
  EXPECT_EQ(VtGetPropInfo(&TSample::ClassRec, "Extra"), nullptr);
  EXPECT_EQ(VtGetPropInfo(&TVtPersistentParent::ClassRec, "Count"), nullptr);

  // The derived default counts when writing.
  TSampleDerived d;
  TVtSettingsTree tree("junk");
  // Count is 8, the default of this class, so nothing is written. Set to 5 it is a difference,
  // although 5 is the default in TSample.
  d.SaveEx(&tree, false);
  EXPECT_EQ(StoredText(&tree, "Count"), "<none>");
  d.FCount = 5;
  d.SaveEx(&tree, false);
  EXPECT_EQ(StoredText(&tree, "Count"), "5");
}

TEST(PersistentTable, EntriesCarryKindIndexDefaultAndStored)
{
  struct TCase {
    const char* Name;
    TVtPropKind Kind;
    std::int32_t Index;
    std::int32_t Default;
    TVtPropStored Stored;
  };
  // The kind does not follow from the C++ type alone: Hidden and Cursor are both std::int32_t, but
  // Idents() makes Cursor a pkIdentInt. The default of a set is its bit mask, and properties kept
  // in plain fields carry VtNoIndex.
  const std::vector<TCase> cases = {
      {"Active", pkBool, VtNoIndex, 1, psAlways},
      {"AutoSave", pkBool, TSample::ipAutoSave, VtNoDefault, psAlways},
      {"Back", pkColor, TSample::ipBack, clDefault, psAlways},
      {"Big", pkInt64, VtNoIndex, VtNoDefault, psAlways},
      {"Child", pkObject, VtNoIndex, VtNoDefault, psAlways},
      {"Comment", pkString, VtNoIndex, VtNoDefault, psTest},
      {"Cursor", pkIdentInt, VtNoIndex, 0, psAlways},
      {"Fore", pkColor, VtNoIndex, clDefault, psAlways},
      {"Hidden", pkInteger, VtNoIndex, VtNoDefault, psNever},
      {"Items", pkObject, VtNoIndex, VtNoDefault, psAlways},
      {"Letter", pkChar, VtNoIndex, 'x', psAlways},
      {"Lines", pkStrings, VtNoIndex, VtNoDefault, psAlways},
      {"Mask", pkInteger, VtNoIndex, VtNoDefault, psAlways},
      {"Mode", pkEnum, VtNoIndex, smFast, psAlways},
      {"Options", pkSet, VtNoIndex, 1 << soWrap, psAlways},
      {"Ratio", pkFloat, VtNoIndex, VtNoDefault, psAlways},
      {"Size", pkInteger, TSample::ipSize, 10, psAlways},
      {"Title", pkString, TSample::ipTitle, VtNoDefault, psAlways},
      {"When", pkDateTime, VtNoIndex, VtNoDefault, psAlways},
      {"Wide", pkWChar, VtNoIndex, u'y', psAlways},
  };
  for (const TCase& c : cases) {
    PVtPropInfo p = VtGetPropInfo(&TSample::ClassRec, c.Name);
    // Has to end the test on null, because the checks below read through p.
    ASSERT_NE(p, nullptr) << c.Name;
    EXPECT_EQ(p->Kind, c.Kind) << c.Name;
    EXPECT_EQ(p->Index, c.Index) << c.Name;
    EXPECT_EQ(p->Default, c.Default) << c.Name;
    EXPECT_EQ(p->Stored, c.Stored) << c.Name;
    // Only psTest needs a question to the object; psAlways and psNever are settled by the table
    // itself.
    EXPECT_EQ(VtIsStoredExists(*p), c.Stored == psTest) << c.Name;
    EXPECT_TRUE(VtSupports(*p)) << c.Name;
  }
  EXPECT_EQ(VtGetPropInfo(&TSample::ClassRec, "Mode")->TypeInfo, &SampleModeInfo);

  // Changes a copy of the entry, so the table shared by the class stays intact for other tests. A
  // plain value without a setter could not be read back, hence unsupported.
  TVtPropInfo noSetter = *VtGetPropInfo(&TSample::ClassRec, "Count");
  noSetter.Set = nullptr;
  EXPECT_FALSE(VtSupports(noSetter));
  // Object properties follow the opposite rule: the nested object is filled in place, and an entry
  // that has a setter is not supported.
  TVtPropInfo objectWithSetter = *VtGetPropInfo(&TSample::ClassRec, "Child");
  objectWithSetter.Set = VtGetPropInfo(&TSample::ClassRec, "Count")->Set;
  EXPECT_FALSE(VtSupports(objectWithSetter));
  EXPECT_EQ(VtUnsupportedTypeStr("TSample", noSetter), "Unsupported Type: TSample.Count");
}

TEST(PersistentObject, EveryKindRoundTripsThroughATree)
{
  TSample source;
  SetEveryValue(source);
  TVtSettingsTree tree("Root");
  TVtXMLElement* node = tree.AddElement("Sample");
  source.SaveEx(node, false);
  // Looked up again instead of reusing the old pointer, because SaveEx can remove an element that
  // it has emptied.
  node = tree.ElementOf("Sample");
  ASSERT_NE(node, nullptr);

  // The stored texts.
  const std::vector<std::pair<const char*, const char*>> texts = {
      {"Active", "False"},     {"AutoSave", "True"},       {"Back", "$0000FF"},     {"Big", "12345678901"},
      {"Comment", "said"},     {"Count", "7"},              {"Cursor", "crArrow"},   {"Fore", "$123456"},
      {"Letter", "65"},        {"Level", "3"},              {"Mask", "-1"},          {"Mode", "smSlow"},
      {"Name", "Ann & <Bob>"}, {"Options", "[soBold, soWrap]"}, {"Ratio", "2.25"}, {"Size", "3"},
      {"Title", "Title"},      {"Verbose", "True"},         {"Visible", "False"},    {"When", "2024-03-09 07:05:00"},
      {"Wide", "8364"},
  };
  // Characters are stored as their codes, 'A' as 65. Colours take six hexadecimal digits, so 255
  // becomes $0000FF, and a mapped cursor number is stored as its identifier.
  for (const auto& [name, text] : texts) EXPECT_EQ(StoredText(node, name), text) << name;
  EXPECT_EQ(node->ElementOf("Lines")->ChildCount(), 2);
  EXPECT_EQ(StoredText(node->ElementOf("Child"), "Flag"), "True");
  EXPECT_EQ(StoredText(node->ElementOf("Items")->ElementOf("_0"), "Caption"), "first");
  // Children are sorted by name.
  for (int i = 1; i < node->ChildCount(); ++i) EXPECT_LT(node->Child(i - 1)->Id(), node->Child(i)->Id());

  TSample copy;
  copy.LoadEx(node);
  // The checks after this one look at the values directly, so they would still notice an error
  // that Equals shares with the writer.
  EXPECT_TRUE(copy.Equals(source));
  EXPECT_EQ(copy.FMask, 0xFFFFFFFFu);
  EXPECT_EQ(copy.FWide, u'\u20AC');
  EXPECT_EQ(copy.FOptions, (TSampleOptions{soBold, soWrap}));
  EXPECT_EQ(copy.FWhen, source.FWhen);
  EXPECT_EQ(copy.FLines->Text(), "one\ntwo\n");
  EXPECT_TRUE(copy.FChild->Bools(TSampleChild::ipFlag));
  ASSERT_EQ(copy.FItems->Count(), 1);
  EXPECT_EQ(static_cast<TSampleItem*>(copy.FItems->Items(0))->FCaption, "first");
  // An item that was read belongs to the list, not to the sample that holds the list.
  EXPECT_EQ(copy.FItems->Items(0)->Owner(), copy.FItems.get());
  EXPECT_EQ(copy.Level(), 3);
  EXPECT_EQ(copy.Strs(TSample::ipTitle), "Title");
}

TEST(PersistentObject, DefaultsAreNotWrittenAndEmptiedElementsGo)
{
  TSample s;
  TVtSettingsTree tree("Root");
  s.SaveEx(tree.AddElement("Sample"), false);
  // An element left empty without a removal stays.
  ASSERT_NE(tree.ElementOf("Sample"), nullptr);
  EXPECT_EQ(tree.ElementOf("Sample")->NodeCount(), 0);

  // A Boolean with default true is written as False, and goes when true again;
  // with it the emptied element goes too.
  s.FActive = false;
  s.SaveEx(tree.ElementOf("Sample"), false);
  EXPECT_EQ(StoredText(tree.ElementOf("Sample"), "Active"), "False");
  s.FActive = true;
  s.SaveEx(tree.ElementOf("Sample"), false);
  EXPECT_EQ(tree.ElementOf("Sample"), nullptr);
  EXPECT_EQ(tree.ChildCount(), 0);

  // A date-time is written whenever it is not 0, and WriteAll writes it empty.
  TVtSettingsTree all("Root");
  // True asks for all values, including those at their defaults; never-stored properties and those
  // whose stored test says no are still left out.
  s.SaveEx(all.AddElement("Sample"), true);
  TVtXMLElement* node = all.ElementOf("Sample");
  EXPECT_EQ(StoredText(node, "When"), "");
  EXPECT_EQ(StoredText(node, "Active"), "True");
  // The default colour is written as a dash, which the reader turns back into clDefault.
  EXPECT_EQ(StoredText(node, "Back"), "-");
  EXPECT_EQ(StoredText(node, "Name"), "noname");
  EXPECT_EQ(StoredText(node, "Hidden"), "<none>");
  EXPECT_EQ(StoredText(node, "Comment"), "<none>");  // its stored test says no
}

TEST(PersistentObject, ReadingRulesOfEveryKind)
{
  struct TCase {
    const char* Prop;
    const char* Text;
    // A double holds each expected result exactly, the 64-bit 9000000000 included, so one type
    // serves the whole table.
    double Expected;
  };
  const double when = VtEncodeDateTime(2024, 3, 9, 7, 5, 0, 0);
  // Text that cannot be read gives the default of the property, not 0: "abc" leaves Count at 5.
  // The same goes for codes out of range, since 300 fits no char and 70000 no char16_t. One
  // unknown name spoils a whole set: "[soBold, soWarp]" gives the default {soWrap}, not soBold
  // alone. Identifiers are matched ignoring case.
  const std::vector<TCase> cases = {
      {"Active", "yes", 1},          // not a Boolean: the default (true)
      {"AutoSave", "yes", 0},        // default false
      {"AutoSave", "1", 1},
      {"AutoSave", "TRUE", 1},
      {"Visible", "0", 0},
      {"Count", "$10", 16},
      {"Count", "-3", -3},
      {"Count", "abc", 5},
      {"Mask", "-1", -1},
      {"Back", "-", clDefault},
      {"Back", "$0000FF", 255},
      {"Back", "clRed", clDefault},  // colour names are not read
      {"Fore", "255", 255},
      {"Cursor", "crHourGlass", -11},
      {"Cursor", "CRARROW", -2},
      {"Cursor", "-7", -7},
      {"Cursor", "nope", 0},
      {"Letter", "66", 'B'},
      {"Letter", "300", 'x'},
      {"Wide", "8364", 0x20AC},
      {"Wide", "70000", 'y'},
      {"Mode", "SMMEDIUM", smMedium},
      {"Mode", "smWarp", smFast},
      {"Options", "[soItalic]", 1 << soItalic},
      {"Options", "[]", 0},
      {"Options", "[soBold, soWarp]", 1 << soWrap},
      {"Ratio", "1e3", 1000},
      {"Ratio", "x", 1.5},
      {"Big", "9000000000", 9000000000.0},
      {"Big", "x", 42},
      {"When", "2024-03-09 07:05:00", when},
      {"When", "45000.5", 45000.5},
      {"When", "never", 0},
      {"Size", "4", 4},
  };
  for (const TCase& c : cases) {
    TVtSettingsTree tree("Root");
    TVtXMLElement* node = MakeNode(tree, {{c.Prop, c.Text}});
    TSample s;
    s.LoadEx(node);
    const TVtPropInfo& p = *VtGetPropInfo(&TSample::ClassRec, c.Prop);
    // Picks the getter by kind: ordinals first, then 64-bit integers. What remains among these
    // cases is floating-point numbers and date-times, and both go through VtGetFloatProp.
    double got = p.IsOrdinal() ? VtGetOrdProp(s, p) : p.Kind == pkInt64 ? static_cast<double>(VtGetInt64Prop(s, p)) : VtGetFloatProp(s, p);
    EXPECT_EQ(got, c.Expected) << c.Prop << " = " << c.Text;
  }
}

TEST(PersistentObject, StringsAndMissingValues)
{
  TVtSettingsTree tree("Root");
  TVtXMLElement* node = MakeNode(tree, {{"Title", "T"}});
  node->AddElement("Name");  // present without "Value": the default
  TVtXMLElement* lines = node->AddElement("Lines");
  lines->AddElement("_0")->AddAttr("Value", "a");
  // Without "Value" the line still counts, as an empty one, so the text ends in two line breaks.
  lines->AddElement("_1");
  TSample s;
  // Values set beforehand prove that loading replaces what the object held: the name returns to
  // its default, and the old line is gone.
  s.FName = "changed";
  s.FLines->SetText("old\n");
  s.LoadEx(node);
  EXPECT_EQ(s.Strs(TSample::ipTitle), "T");
  EXPECT_EQ(s.FName, "noname");
  EXPECT_EQ(s.FLines->Text(), "a\n\n");

  // Nothing stored: every value its default.
  TSample d;
  SetEveryValue(d);
  // A null node is allowed and reads like an element with nothing in it. The former values are
  // replaced, not kept.
  d.LoadEx(nullptr);
  EXPECT_TRUE(d.Equals(TSample()));
}

TEST(PersistentObject, BaseTreeSuppliesMissingValuesAndEqualValuesAreLeftOut)
{
  TVtSettingsTree baseTree("Root");
  // Cursor is given as a number here, while the writer uses the identifier crArrow for the same
  // value.
  TVtXMLElement* base = MakeNode(baseTree, {{"Count", "9"}, {"Name", "base"}, {"Cursor", "-2"}, {"Active", "False"}});
  TVtSettingsTree mainTree("Root");
  TVtXMLElement* main = MakeNode(mainTree, {{"Name", "mine"}});

  TSample s;
  s.LoadEx(main, base);
  // A value comes from the main tree if it is there, else from the base, else from the declared
  // default. Count has no element in the main tree, so the 9 of the base wins over the default 5.
  EXPECT_EQ(s.FCount, 9);
  EXPECT_EQ(s.FName, "mine");
  EXPECT_EQ(s.FCursor, -2);
  EXPECT_FALSE(s.FActive);

  // Against the base only the differences are written; the identifier and
  // the number of the same value count as equal.
  s.FName = "base";
  s.FCount = 5;  // the declared default, but the base says 9
  s.SaveEx(mainTree.ElementOf("Sample"), false, base);
  TVtXMLElement* node = mainTree.ElementOf("Sample");
  ASSERT_NE(node, nullptr);
  // The main tree held "mine" before. Now that the value equals the base, the old element has to
  // go, or it would go on hiding the base's value.
  EXPECT_EQ(StoredText(node, "Name"), "<none>");
  EXPECT_EQ(StoredText(node, "Cursor"), "<none>");
  EXPECT_EQ(StoredText(node, "Active"), "<none>");
  // If 5 were left out for being the declared default, the next reading would take 9 from the
  // base.
  EXPECT_EQ(StoredText(node, "Count"), "5");
}

TEST(PersistentObject, StoredTestsAndNeverStored)
{
  TSample s;
  s.FVerbose = true;
  s.FComment = "note";
  s.FHidden = 4;
  TVtSettingsTree tree("Root");
  s.SaveEx(tree.AddElement("Sample"), false);
  EXPECT_EQ(StoredText(tree.ElementOf("Sample"), "Comment"), "note");
  EXPECT_EQ(StoredText(tree.ElementOf("Sample"), "Hidden"), "<none>");

  // The test depends on Verbose, which follows Comment in the table: reading
  // sets Verbose first.
  TSample r;
  r.LoadEx(tree.ElementOf("Sample"));
  EXPECT_EQ(r.FComment, "note");
  EXPECT_EQ(r.FHidden, 0);

  // A test that says no removes the element stored before.
  s.FVerbose = false;
  s.SaveEx(tree.ElementOf("Sample"), false);
  EXPECT_EQ(StoredText(tree.ElementOf("Sample"), "Comment"), "<none>");
  // ... and the value is not read.
  TVtXMLElement* node = MakeNode(tree, {{"Comment", "x"}});
  TSample q;
  // Verbose is not stored here and so becomes false; the stored test then says no, and the text
  // "x" is passed over.
  q.LoadEx(node);
  EXPECT_EQ(q.FComment, "");

  // Objects that differ only in a never-stored property are equal.
  TSample a, b;
  a.FHidden = 1;
  EXPECT_TRUE(a.Equals(b));
  // Count is stored, so a difference in it does count.
  b.FCount = 6;
  EXPECT_FALSE(a.Equals(b));
}

TEST(PersistentObject, AssignCopiesThroughATree)
{
  TSample a;
  SetEveryValue(a);
  TSample b;
  b.Assign(a);
  EXPECT_TRUE(b.Equals(a));
  EXPECT_EQ(b.FItems->Count(), 1);

  // Properties the source holds at defaults become defaults.
  TSample fresh;
  // Values at their defaults in the source are copied too, not skipped. The item that came from a
  // must therefore vanish, because the list is replaced and not added to.
  b.Assign(fresh);
  EXPECT_TRUE(b.Equals(fresh));
  EXPECT_EQ(b.FCount, 5);
  EXPECT_EQ(b.FItems->Count(), 0);

  // Between classes: the shared properties, the others untouched.
  TOther other;
  // Both numbers differ from the starting values of the class, so the test can see what was copied
  // and what was left alone.
  other.FCount = 3;
  other.FOwn = 77;
  // Count and Name are declared in both classes and get copied, so 3 becomes 7. Own is unknown to
  // TSample and keeps 77.
  other.Assign(a);
  EXPECT_EQ(other.FCount, 7);
  EXPECT_EQ(other.FName, "Ann & <Bob>");
  EXPECT_EQ(other.FOwn, 77);
  TSample back;
  // TOther has no Ratio, so the 9 must survive and not fall back to the default 1.5.
  back.FRatio = 9;
  back.Assign(other);
  EXPECT_EQ(back.FCount, 7);
  EXPECT_EQ(back.FRatio, 9);
}

TEST(PersistentObject, ResetAndDummy)
{
  TSample s;
  SetEveryValue(s);
  // The names mix defaults from the table, defaults the object is asked for, and array-backed
  // values. Child is among them to show that resetting a nested object leaves its contents alone.
  for (const char* name : {"Active", "Back", "Big", "Count", "Mode", "Options", "Ratio", "Name", "Lines", "When", "Size", "Child"})
    s.PropReset(name);
  EXPECT_TRUE(s.FActive);
  EXPECT_EQ(s.Colors(TSample::ipBack), clDefault);
  EXPECT_EQ(s.FBig, 42);
  EXPECT_EQ(s.FCount, 5);
  EXPECT_EQ(s.FMode, smFast);
  EXPECT_EQ(s.FOptions, TSampleOptions{soWrap});
  EXPECT_EQ(s.FRatio, 1.5);
  EXPECT_EQ(s.FName, "noname");
  EXPECT_EQ(s.FLines->Count(), 0);
  EXPECT_EQ(s.FWhen, 0);
  EXPECT_EQ(s.Ints(TSample::ipSize), 10);
  EXPECT_TRUE(s.FChild->Bools(TSampleChild::ipFlag));  // nested objects stay
  // An unknown name is an error here, while VtGetPropInfo answers it with null.
  EXPECT_THROW(s.PropReset("Nope"), EVtException);

  TSample d;
  d.PropsDummy();
  EXPECT_EQ(d.FWhen, VtDummyTime());
  EXPECT_EQ(d.FLines->Text(), "Dummy\n");
  ASSERT_EQ(d.FItems->Count(), 1);  // one item per item class
  TVtSettingsTree tree("Root");
  d.SaveDummy(tree.AddElement("Sample"));
  EXPECT_EQ(StoredText(tree.ElementOf("Sample"), "When"), "1996-06-26 09:15:30");
  // Count stands at its default and is written all the same, so SaveDummy does not leave defaults
  // out.
  EXPECT_EQ(StoredText(tree.ElementOf("Sample"), "Count"), "5");
}

TEST(PersistentParent, ClampingSetters)
{
  struct TCase {
    // A pointer to member lets one loop run each of the setters on the same index.
    void (TVtPersistentParent::*Set)(std::int32_t, std::int32_t);
    std::int32_t Value;
    std::int32_t Stored;
  };
  // Percentages are kept in 0..100 and ratios in 0..1000; positive integers start at 1 and
  // unsigned ones at 0. A value outside is moved to the nearest bound and not refused, so 150
  // becomes 100.
  const std::vector<TCase> cases = {
      {&TVtPersistentParent::SetPcts, 150, 100},   {&TVtPersistentParent::SetPcts, -5, 0},
      {&TVtPersistentParent::SetPcts, 42, 42},     {&TVtPersistentParent::SetPosInts, 0, 1},
      {&TVtPersistentParent::SetPosInts, 7, 7},    {&TVtPersistentParent::SetRatios, 2000, 1000},
      {&TVtPersistentParent::SetRatios, -1, 0},    {&TVtPersistentParent::SetUInts, -9, 0},
      {&TVtPersistentParent::SetUInts, 9, 9},
  };
  for (const TCase& c : cases) {
    // The cases share the index ipSize, whose own table setter plays no part here: the limits come
    // from the setter that is called.
    TSample s;
    (s.*c.Set)(TSample::ipSize, c.Value);
    EXPECT_EQ(s.Ints(TSample::ipSize), c.Stored) << c.Value;
  }
  // A setter in the table clamps values read from a file.
  TVtSettingsTree tree("Root");
  TSample s;
  s.LoadEx(MakeNode(tree, {{"Size", "-4"}}));
  EXPECT_EQ(s.Ints(TSample::ipSize), 1);
}

TEST(PersistentParent, IndexSpace)
{
  TSample s;
  // The arrays share one run of indexes, each starting where the one before it ends. Lengths of 2,
  // 1, 1 and 1 give the starts 0, 2, 3 and 4, and 5 is the first index left for child objects.
  EXPECT_EQ(s.GetBoolLow(), 0);
  EXPECT_EQ(s.GetColorLow(), TSample::ipBack);
  EXPECT_EQ(s.GetIntLow(), TSample::ipSize);
  EXPECT_EQ(s.GetStrLow(), TSample::ipTitle);
  EXPECT_EQ(s.GetCustomLow(), TSample::ipChild);
}

// An index outside its array fails with the class, the array, the index and
// the property of that index, reading and writing alike, and changes nothing.
TEST(PersistentParent, AnIndexOutsideItsArrayFailsNamingTheProperty)
{
  TSample s;
  TSampleChild child;
  struct TCase {
    const char* Name;
    // Wrapped in a function so that the access runs, and throws, inside the try block and not
    // while the table is being built.
    std::function<void()> Access;
    std::string Message;
  };
  // The range in a message is that of the array asked, but the property name belongs to the index:
  // Bools(2) names Back, which is a colour, together with the Boolean range 0..1. If no table
  // entry has the index, the class name stands alone.
  const TCase cases[] = {
      {"Bools past the end", [&] { (void)s.Bools(TSample::ipBack); }, "TSample.Back: Bools index 2 out of range (0..1)"},
      {"Ints before the start", [&] { (void)s.Ints(TSample::ipAutoSave); },
       "TSample.AutoSave: Ints index 0 out of range (3..3)"},
      // A child object's index names no entry of the table.
      {"Colors of a child object", [&] { (void)s.Colors(TSample::ipChild); },
       "TSample: Colors index 5 out of range (2..2)"},
      {"Strs of no property", [&] { (void)s.Strs(-1); }, "TSample: Strs index -1 out of range (4..4)"},
      {"the lowest index", [&] { (void)s.Bools(INT32_MIN); },
       "TSample: Bools index -2147483648 out of range (0..1)"},
      {"an empty array", [&] { (void)child.Colors(TSampleChild::ipFlag); },
       "TSampleChild.Flag: Colors index 0 out of range (none)"},
      {"SetBools", [&] { s.SetBools(TSample::ipTitle, true); }, "TSample.Title: Bools index 4 out of range (0..1)"},
      {"SetColorsEx", [&] { s.SetColorsEx(TSample::ipSize, TColor(0x0000FF)); },
       "TSample.Size: Colors index 3 out of range (2..2)"},
      {"SetIntsEx", [&] { s.SetIntsEx(TSample::ipTitle, 1); }, "TSample.Title: Ints index 4 out of range (3..3)"},
      {"SetStrs", [&] { s.SetStrs(TSample::ipItems, "x"); }, "TSample: Strs index 7 out of range (4..4)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    try {
      c.Access();
      // Reached only when the access did not throw. It records a failure and lets the remaining
      // cases run.
      ADD_FAILURE() << "no exception";
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
  // The setters have to check the index before they send a notice or store a value, so the sample
  // still looks newly built.
  EXPECT_TRUE(s.Notices.empty());
  EXPECT_FALSE(s.Modified());
  EXPECT_EQ(s.Ints(TSample::ipSize), 10);
  EXPECT_EQ(s.Colors(TSample::ipBack), clDefault);
  EXPECT_EQ(s.Strs(TSample::ipTitle), "");
  EXPECT_TRUE(s.Bools(TSample::ipVisible));
}

TEST(PersistentParent, ChangeNoticesCarryPathsAndRaiseModified)
{
  TSample s;
  // An equal value: no notice, not modified.
  s.SetBools(TSample::ipVisible, true);
  s.SetStrs(TSample::ipTitle, "");
  EXPECT_TRUE(s.Notices.empty());
  EXPECT_FALSE(s.Modified());

  s.SetInts(TSample::ipSize, 11);
  // Both notices carry the same path, so a receiver can match the end of a change with its start.
  EXPECT_EQ(s.Notices, (std::vector<TNotice>{{{TSample::ipSize}, true}, {{TSample::ipSize}, false}}));
  EXPECT_TRUE(s.Modified());
  // One call for the two notices: it follows the modified flag, which changed once.
  EXPECT_EQ(s.ModifiedCalls, 1);

  // A child's change: the child sees its index, the owner the child's index in front.
  s.SetModified(false);
  s.Notices.clear();
  s.FChild->SetBools(TSampleChild::ipFlag, true);
  EXPECT_EQ(s.FChild->Notices, (std::vector<TNotice>{{{TSampleChild::ipFlag}, true}, {{TSampleChild::ipFlag}, false}}));
  // Flag is index 0 in the child and the child is index 5 in the owner, so the owner gets the path
  // {5, 0}.
  EXPECT_EQ(s.Notices, (std::vector<TNotice>{{{TSample::ipChild, TSampleChild::ipFlag}, true},
                                             {{TSample::ipChild, TSampleChild::ipFlag}, false}}));
  EXPECT_TRUE(s.FChild->Modified());
  EXPECT_TRUE(s.Modified());

  // Clearing the owner clears downwards.
  s.SetModified(false);
  EXPECT_FALSE(s.FChild->Modified());

  // Setting the child modified raises the owner.
  s.FChild->SetModified(true);
  EXPECT_TRUE(s.Modified());
  // Lowered again, since otherwise the check of Modified() after the list changes would pass
  // without them.
  s.SetModified(false);

  // A registered string list and a list reach the owner as changing children.
  s.Notices.clear();
  s.FLines->Add("x");
  s.FItems->Add(&TSampleItem::ClassRec);
  // A list reports itself as a whole, so the path holds just its index in the owner, 6 for the
  // lines and 7 for the items, with no position of the new entry.
  EXPECT_EQ(s.Notices, (std::vector<TNotice>{{{TSample::ipLines}, true},
                                             {{TSample::ipLines}, false},
                                             {{TSample::ipItems}, true},
                                             {{TSample::ipItems}, false}}));
  EXPECT_TRUE(s.Modified());

  // An item's own Changing reaches the owner through the list.
  s.Notices.clear();
  // Only the opening half is sent, so only one notice arrives. It carries the index of the list
  // and not the position of the item.
  s.FItems->Items(0)->Changing(true);
  EXPECT_EQ(s.Notices, (std::vector<TNotice>{{{TSample::ipItems}, true}}));

  // A child reporting a value by index touches no flag.
  s.SetModified(false);
  s.Notices.clear();
  // The index 3 is passed on as given, behind the index of the child, although the child's own
  // indexes end at 1.
  s.ChildPropChanging(s.FChild.get(), 3, false);
  EXPECT_EQ(s.Notices, (std::vector<TNotice>{{{TSample::ipChild, 3}, false}}));
  EXPECT_FALSE(s.Modified());
}

TEST(PersistentParent, ParentExFillsVariantZero)
{
  class TVariants : public TVtPersistentParentEx {
  public:
    using TVtPersistentParentEx::PropsDummy;
    using TVtPersistentParentEx::TVtPersistentParentEx;
    // Declaring this overload would hide the inherited PropsDummy() without parameters; the using
    // declaration above keeps it callable.
    void PropsDummy(int DummyIndex) override { Filled = DummyIndex; }
    int DummyCount() const override { return 3; }
    // Starts at a number that is no variant, so a 0 afterwards proves that the overload with the
    // index was called.
    int Filled = -1;
  };
  TVariants v;
  v.PropsDummy();
  EXPECT_EQ(v.Filled, 0);
}

TEST(PersistentTable, DerivedRecordsCarryClassFunctions)
{
  auto obj = TSampleKindDerived::ClassRec.Create();
  // Create is called on the derived record and knows nothing of this family in its result type, so
  // the cast finds the TSampleKind part, and the assertion after it guards the uses of kind.
  auto* kind = dynamic_cast<TSampleKind*>(obj.get());
  ASSERT_NE(kind, nullptr);
  EXPECT_EQ(kind->Caption(), "Derived");
  EXPECT_EQ(TSampleKind().Caption(), "Base");
  EXPECT_TRUE(TSampleKindDerived::ClassRec.InheritsFrom(&TSampleKind::ClassRec));
  // TSampleKindDerived declares no properties of its own; Level is found through its ancestor and
  // is saved and loaded for the derived class as well.
  ASSERT_NE(VtGetPropInfo(&TSampleKindDerived::ClassRec, "Level"), nullptr);

  kind->FLevel = 3;
  TVtSettingsTree tree("junk");
  kind->SaveEx(&tree, false);
  TSampleKindDerived copy;
  copy.LoadEx(&tree);
  EXPECT_EQ(copy.FLevel, 3);
}
