// Picture sessions without pictures: the registered kind and its format,
// the clamps, swapping, the saved transforms, the picture colours, what each
// change of a setting asks of the map tree, and the tag tables and value
// rules of the metadata.
#include "PixTestSupport.h"

#include "DvFileContent.h"
#include "DvJobs.h"
#include "PixColors.h"
#include "PixTags.h"
#include "VtDateTime.h"
#include "VtException.h"
#include "VtScopeGuard.h"
#include "VtSettingsTree.h"
#include "VtXML.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// The workers that decoded pictures hold Qt's per-thread data: they end,
// with the job manager, before the process's static objects and the picture
// module go (as the program's shutdown does).
class TPixJobWorkersEnd : public testing::Environment {
public:
  // GoogleTest calls this after the last test has finished and before RUN_ALL_TESTS returns, so
  // static destructors have not yet run when the workers are stopped.
  void TearDown() override { ShutdownJobManager(); }
};
// Initialising this variable is what registers the environment, before main starts the tests;
// nothing reads it afterwards. GoogleTest takes ownership of the object and deletes it, so it must
// not be deleted here or given static storage.
[[maybe_unused]] testing::Environment* const PixJobWorkersEnd = testing::AddGlobalTestEnvironment(new TPixJobWorkersEnd);

// Save and Reread work as a pair through one file, session.xml in the test's folder. Save
// overwrites it and Reread loads whatever the last Save left there, so a Save has to come first
// and their order within a test matters.
class TPixSessionTest : public TPixTest {
protected:
  // The session saved (as the defaults when Defaults), as XML text, and
  // read back into a new session.
  std::string Save(const TPixSession& Session, bool Defaults)
  {
    TVtSettingsTree tree("junk");
    // The session is taken as const because a save should not change it, yet the mode has to be
    // switched for the time of the save. The cast is valid because the callers pass sessions that
    // are not const objects. The mode goes back to false below so that the same session can be
    // saved again as an ordinary one.
    const_cast<TPixSession&>(Session).SetDefaultsMode(Defaults);
    Session.SaveEx(&tree, false);
    const_cast<TPixSession&>(Session).SetDefaultsMode(false);
    const std::string path = Folder.File("session.xml");
    bool failed = false;
    tree.SaveToFile(path, failed);
    EXPECT_FALSE(failed);
    return ReadTestFile(path);
  }
  // Defaults here governs the reading only and is independent of the mode the file was saved in.
  // That lets a test save an ordinary session and open it as the defaults.
  std::unique_ptr<TPixSession> Reread(bool Defaults)
  {
    TVtSettingsTree tree("junk");
    tree.LoadFromFile(Folder.File("session.xml"));
    auto session = Create();
    // The mode has to be set before LoadEx, because it decides whether the flips and rotations in
    // the file are taken over.
    session->SetDefaultsMode(Defaults);
    session->LoadEx(&tree);
    session->SetDefaultsMode(false);
    return session;
  }
};

// ---------------------------------------------------------------------------
// The kind

TEST_F(TPixSessionTest, TheKindIsRegisteredWithItsAnswers)
{
  // Fatal, because the lines below dereference the pointer.
  ASSERT_NE(PixCompareSessionClass, nullptr);
  EXPECT_EQ(PixCompareSessionClass->ClassCaption(), "&Picture Compare");
  EXPECT_EQ(PixCompareSessionClass->ClassShortCaption(), "Picture Compare");
  EXPECT_EQ(PixCompareSessionClass->ClassLongHint(), "Visually compare picture files to find differences.");
  EXPECT_EQ(PixCompareSessionClass->ClassTitleEn(), "Picture Compare");
  EXPECT_EQ(PixCompareSessionClass->HomeImageIndex(), 5);
  EXPECT_EQ(PixCompareSessionClass->ImageIndex(), 227);
  EXPECT_EQ(PixCompareSessionClass->Noun(), nounPix);
  EXPECT_EQ(PixCompareSessionClass->StateClass(), &TPixCompareSessionState::ClassRec);
  EXPECT_EQ(PixCompareSessionClass->RulesClass(), &TPixRules::ClassRec);
  EXPECT_EQ(TPixFormat::ClassRec.ClassTitle(), "Picture Format");
  EXPECT_EQ(TPixFormat().ImageIndex(), 204);
  auto session = Create();
  EXPECT_EQ(session->GetOpenDefaultExt(), "bmp");
  ASSERT_NE(session->GetCon(fsLeft), nullptr);
  ASSERT_NE(session->GetFormats(fsLeft), nullptr);
  // Both picture needs start pending.
  EXPECT_EQ(session->GetMap().PixNeeds(), (TPixMapNeeds{TPixMapNeed::needMapTransform, TPixMapNeed::needMapBitmap}));

  // Matching ignores case and accepts a full name, an extension with its dot or a bare extension,
  // so "a.PNG", ".jpeg" and "tif" all match. In "dir.png/file" the dot belongs to the folder, so
  // the file itself has no extension and does not match.
  struct TCase {
    const char* Name;
    TFileFormatMatchLevel Level;
  } cases[] = {{"a.PNG", mlHigh}, {".jpeg", mlHigh}, {"tif", mlHigh}, {"x.xpm", mlHigh},
               {"a.txt", mlNo},   {"noext", mlNo},   {"", mlNo},     {"dir.png/file", mlNo}};
  for (const TCase& c : cases) EXPECT_EQ(TPixFormat::ClassRec.MatchLevel(c.Name, nullptr), c.Level) << c.Name;

  // The filter: all pictures first, then one entry per description.
  const std::string filter = session->GetOpenFilter();
  // Searching backwards from position 0 can only find the text at the very start, so this is a
  // "starts with" test; a later occurrence would not satisfy it.
  EXPECT_EQ(filter.rfind("All pictures (", 0), 0u) << filter;
  // The fixed table's description where the module lists no such name.
  EXPECT_NE(filter.find("|JPG images (*.jfif"), std::string::npos) << filter;
  EXPECT_NE(filter.find("*.xpm"), std::string::npos) << filter;
}

// ---------------------------------------------------------------------------
// Settings

TEST_F(TPixSessionTest, BlendAndToleranceAreClamped)
{
  // One input is sent to two settings with different ranges: blend ends at 100 and tolerance at
  // 255. So 250 gives a blend of 100 but a tolerance of 250, and 300 gives 100 and 255. Negative
  // input becomes 0 for both.
  struct TCase {
    std::int32_t Set, Blend, Tolerance;
  } cases[] = {{-5, 0, 0}, {-1, 0, 0}, {0, 0, 0}, {30, 30, 30}, {100, 100, 100},
               {250, 100, 250}, {255, 100, 255}, {300, 100, 255}};
  for (const TCase& c : cases) {
    // A new session for each row keeps a value left by the previous row from passing as the result
    // of this one.
    auto session = Create();
    session->SetBlendPct(c.Set);
    EXPECT_EQ(session->BlendPct(), c.Blend) << c.Set;
    session->GetState().SetTolerance(c.Set);
    EXPECT_EQ(session->GetState().Tolerance(), c.Tolerance) << c.Set;
    // Through the index space too.
    session->GetState().SetInts(TPixSessionState::ipTolerance, c.Set);
    // Generic access by index has to apply the same clamp as the named setter, or code that writes
    // settings by index could store a tolerance outside 0 to 255.
    EXPECT_EQ(session->GetState().GetInts(TPixSessionState::ipTolerance), c.Tolerance) << c.Set;
  }
}

// A swap must be its own inverse. The blend becomes its complement to 100, so 30 turns into 70 and
// then 30 again, and the offsets change sign, 7 to -7 and back.
TEST_F(TPixSessionTest, SwappingTwiceRestoresBlendAndOffsets)
{
  auto session = Create();
  session->SetBlendPct(30);
  session->SetOffsetX(7);
  session->SetOffsetY(-3);
  // Only the left side is flipped, so the two sides differ and the test can tell a flip that moved
  // from one that was copied or left in place.
  session->SetFlip(fsLeft, true);
  // A new replacement has the left side as its source. The checks of LeftIsSrc below rely on that:
  // false after one swap, true again after the second.
  session->GetRules().Replacements().Add(&TPixReplacementItem::ClassRec);
  session->Swap();
  EXPECT_EQ(session->BlendPct(), 70);
  EXPECT_EQ(session->OffsetX(), -7);
  EXPECT_EQ(session->OffsetY(), 3);
  // The transforms follow their pictures; replacements change their source.
  EXPECT_FALSE(session->GetFlip(fsLeft));
  EXPECT_TRUE(session->GetFlip(fsRight));
  EXPECT_FALSE(session->GetRules().Replacements().Items(0)->LeftIsSrc());
  session->Swap();
  EXPECT_EQ(session->BlendPct(), 30);
  EXPECT_EQ(session->OffsetX(), 7);
  EXPECT_EQ(session->OffsetY(), -3);
  EXPECT_TRUE(session->GetFlip(fsLeft));
  EXPECT_TRUE(session->GetRules().Replacements().Items(0)->LeftIsSrc());
}

// Three round trips are covered: an ordinary save read back, a save as the defaults, and an
// ordinary save opened as the defaults. The last shows that loading drops the transforms by
// itself, even when the file contains them.
TEST_F(TPixSessionTest, TransformsAndSettingsAreSavedOutsideTheDefaultsOnly)
{
  auto session = Create();
  session->SetFlip(fsLeft, true);
  // The two sides get different rotations so that a mix-up of left and right in the file would
  // show.
  session->SetRotate(fsLeft, rot90);
  session->SetRotate(fsRight, rot270);
  session->SetBlendPct(20);
  session->SetOffsetX(4);
  session->SetAutoScale(true);
  TPixRules& rules = session->GetRules();
  rules.Replacements().Add(&TPixReplacementItem::ClassRec);
  rules.Replacements().Items(0)->SetFindColor(0x123456);
  rules.Replacements().Items(0)->SetReplaceColor(0x654321);
  // False is needed here because true is the starting value, and values at their defaults are not
  // written; otherwise "LeftIsSrc" would be absent from the XML searched below.
  rules.Replacements().Items(0)->SetLeftIsSrc(false);

  const std::string xml = Save(*session, false);
  for (const char* text : {"<Flip>", "<Left Value=\"True\"", "<Rotate>", "rot90", "rot270", "BlendPct", "OffsetX",
                           "AutoScale", "Replacements", "FindColor", "ReplaceColor", "LeftIsSrc"})
    EXPECT_NE(xml.find(text), std::string::npos) << text << "\n" << xml;
  // Values at their defaults are left out.
  EXPECT_EQ(xml.find("OffsetY"), std::string::npos) << xml;
  auto reread = Reread(false);
  EXPECT_TRUE(reread->GetFlip(fsLeft));
  EXPECT_FALSE(reread->GetFlip(fsRight));
  EXPECT_EQ(reread->GetRotate(fsLeft), rot90);
  EXPECT_EQ(reread->GetRotate(fsRight), rot270);
  EXPECT_EQ(reread->BlendPct(), 20);
  EXPECT_EQ(reread->OffsetX(), 4);
  EXPECT_TRUE(reread->AutoScale());
  // Fatal, because the next checks read item 0, which has to exist.
  ASSERT_EQ(reread->GetRules().Replacements().Count(), 1);
  EXPECT_EQ(reread->GetRules().Replacements().Items(0)->FindColor(), 0x123456);
  EXPECT_EQ(reread->GetRules().Replacements().Items(0)->ReplaceColor(), 0x654321);
  EXPECT_FALSE(reread->GetRules().Replacements().Items(0)->LeftIsSrc());

  // As the defaults: neither the transforms nor the four settings.
  const std::string defaults = Save(*session, true);
  // These are bare names without brackets, so a hit anywhere in the file fails the check,
  // including one inside a longer name. A new default setting whose name contains one of them
  // would trip it.
  for (const char* text : {"Flip", "Rotate", "BlendPct", "OffsetX", "AutoScale"})
    EXPECT_EQ(defaults.find(text), std::string::npos) << text << "\n" << defaults;
  // Opening defaults that hold transforms starts both sides plain.
  Save(*session, false);
  // The ordinary save just above is needed because session.xml held the defaults until then, with
  // no transforms in it for the load to ignore.
  auto plain = Reread(true);
  for (const TFile2Side side : {fsLeft, fsRight}) {
    EXPECT_FALSE(plain->GetFlip(side));
    EXPECT_EQ(plain->GetRotate(side), rot0);
  }
}

// State colours can be set and read like other settings, but they neither mark the state or the
// session as modified nor reach the saved file. Ghost serves as the counterexample: it does both.
TEST_F(TPixSessionTest, StateColoursAreWorkingCopiesThatMarkNothingModified)
{
  auto session = Create();
  TPixSessionState& state = session->GetState();
  EXPECT_TRUE(state.CompareTags());
  EXPECT_TRUE(state.Ghost());
  EXPECT_EQ(state.Tolerance(), 25);
  EXPECT_EQ(state.DiffMode(), diffTolerance);
  EXPECT_EQ(state.NameColWidth(), 200);
  // Both flags are cleared first so that what is seen after the colour changes can come from those
  // changes alone.
  state.SetModified(false);
  session->SetModified(false);
  // Adding the slot's number gives each slot a colour of its own, so writing to the wrong slot is
  // noticed. pscSame is number 2, hence the 0x101012 read back by index below.
  for (const TPixStateColor slot : {pscBG, pscSigDiff, pscSame, pscSimilar}) state.SetStateColor(slot, 0x101010 + slot);
  EXPECT_FALSE(state.Modified());
  EXPECT_FALSE(session->Modified());
  EXPECT_EQ(state.GetInts(TPixSessionState::ipSameColor), 0x101012);
  // Besides showing that a real setting marks the state, this moves Ghost off its default of true,
  // so that it is written to the file and a later false can be recognised.
  state.SetGhost(false);
  EXPECT_TRUE(state.Modified());

  TVtSettingsTree tree("junk");
  state.SaveEx(&tree, false);
  bool failed = false;
  tree.SaveToFile(Folder.File("state.xml"), failed);
  const std::string xml = ReadTestFile(Folder.File("state.xml"));
  EXPECT_NE(xml.find("Ghost"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("0x101010"), std::string::npos) << xml;
  TVtSettingsTree reread("junk");
  reread.LoadFromFile(Folder.File("state.xml"));
  // A new state starts with Ghost on, so the false checked below must have come from the file.
  TPixCompareSessionState loaded;
  loaded.LoadEx(&reread);
  EXPECT_FALSE(loaded.Ghost());
}

TEST_F(TPixSessionTest, PictureColoursHaveTheirDefaults)
{
  const TPixColors colors;
  EXPECT_TRUE(colors.ShowCheckerboard());
  EXPECT_EQ(colors.BGColor(), 0x232E2E);
  EXPECT_EQ(colors.DiffColor(), 0x0000FF);
  EXPECT_EQ(colors.SameColor(), 0x000000);
  EXPECT_EQ(colors.SimilarColor(), 0xFF0000);
  bool listed = false;
  // Compares the address of the class record, not a name, so the colours class itself must be in
  // the list.
  for (int i = 0; i < GetColorsClasses().Count(); ++i) listed = listed || GetColorsClasses().Items(i) == &TPixColors::ClassRec;
  EXPECT_TRUE(listed);

  // The colours file's one instance, there once the colours manager is.
  ASSERT_EQ(ColorsManager, nullptr);
  EXPECT_THROW(GetPixColors(), EVtAssertionFailed);
  ColorsManager = std::make_unique<TColorsManager>();
  // The guard also runs when a fatal check leaves the test early, so the global manager does not
  // leak into tests that run later.
  const auto reset = VtOnScopeExit([] { ColorsManager.reset(); });
  TPixColors& instance = GetPixColors();
  // Addresses are compared because two separate instances with equal colours would look the same
  // by value.
  EXPECT_EQ(&GetPixColors(), &instance);
}

// Each row of the table of changes: what the map tree needs afterwards, and
// whether the change counts as a modification.
TEST_F(TPixSessionTest, EveryChangeGivesItsNeeds)
{
  // Pix and Tag are the complete sets expected after the change, not a minimum. Change is a plain
  // function pointer, so the lambdas in the table must not capture anything; each reaches its
  // target through the session it is given.
  struct TCase {
    const char* Name;
    void (*Change)(TPixSession&);
    TPixMapNeeds Pix;
    TTagMapNeeds Tag;
    bool Modifies;
  };
  const TTagMapNeeds info{TTagMapNeed::needMapInfo};
  // A change in what is compared, such as turning off tag comparison or setting a load conversion,
  // has to rebuild the items as well. A change of the picture alone asks only for new information.
  const TTagMapNeeds items{TTagMapNeed::needMapItems, TTagMapNeed::needMapInfo, TTagMapNeed::needMapRefresh};
  // A bitmap need covers how the two pictures are compared or painted, such as tolerance, blend
  // and offsets. A transform need covers changes to the pictures themselves, such as flip,
  // rotation, scaling and load conversion.
  const TPixMapNeeds bitmap{TPixMapNeed::needMapBitmap}, transform{TPixMapNeed::needMapTransform};
  const TCase cases[] = {
      {"replacement added", [](TPixSession& S) { S.GetRules().Replacements().Add(&TPixReplacementItem::ClassRec); },
       bitmap, {TTagMapNeed::needMapInfo, TTagMapNeed::needMapRefresh}, true},
      {"flip", [](TPixSession& S) { S.SetFlip(fsRight, true); }, transform, info, true},
      {"rotate", [](TPixSession& S) { S.SetRotate(fsLeft, rot180); }, transform, info, true},
      {"auto scale", [](TPixSession& S) { S.SetAutoScale(true); }, transform, info, true},
      {"blend", [](TPixSession& S) { S.SetBlendPct(10); }, bitmap, info, true},
      {"offset x", [](TPixSession& S) { S.SetOffsetX(1); }, bitmap, info, true},
      {"offset y", [](TPixSession& S) { S.SetOffsetY(1); }, bitmap, info, true},
      {"insig ignored", [](TPixSession& S) { S.GetState().SetInsigIgnored(true); }, bitmap,
       {TTagMapNeed::needMapInfo, TTagMapNeed::needMapRefresh}, true},
      {"ghost", [](TPixSession& S) { S.GetState().SetGhost(false); }, bitmap, info, true},
      {"tolerance", [](TPixSession& S) { S.GetState().SetTolerance(3); }, bitmap, info, true},
      {"diff mode", [](TPixSession& S) { S.GetState().SetDiffMode(diffBlend); }, bitmap, info, true},
      {"compare tags", [](TPixSession& S) { S.GetState().SetCompareTags(false); }, {}, items, true},
      {"state colour", [](TPixSession& S) { S.GetState().SetStateColor(pscSimilar, 0x00FF00); }, bitmap, info, false},
      {"load conversion", [](TPixSession& S) { S.GetFormats(fsLeft)->SetConvertLoadApp("cat %1 > %2"); }, transform,
       items, true},
  };
  const std::string left = File("left.bmp", PixTestBmp(2, 2, 0x00FF00)), right = File("right.bmp", PixTestBmp(2, 2, 0));
  for (const TCase& c : cases) {
    // A session run to its end, its picture needs taken as worked off.
    auto session = Create(left, right);
    // The load has to finish first, because its own pending needs would otherwise mix with those
    // of the change under test.
    ASSERT_TRUE(Run(*session));
    ASSERT_EQ(session->JobStatus(), jcsSuccess) << session->GetCon(fsLeft)->ErrorMsg();
    TPixMapTree& map = session->GetMap();
    // Rows that expect a single picture need, or none as with the tags, could not pass if either
    // need were still set from loading.
    map.ExcludePixNeeds({TPixMapNeed::needMapTransform, TPixMapNeed::needMapBitmap});
    ASSERT_TRUE(map.Needs().Empty()) << map.Needs().Bits() << " " << session->GetCon(fsLeft)->ErrorMsg();
    // The three modified flags are independent and each is cleared, since the check below joins
    // them with "or" and a leftover in any one would hide a change that marks nothing.
    session->SetModified(false);
    session->GetState().SetModified(false);
    session->GetFormats(fsLeft)->SetModified(false);
    c.Change(*session);
    // Whole sets are compared, so a change that asks for too much work fails just like one that
    // asks for too little.
    EXPECT_EQ(map.PixNeeds(), c.Pix) << c.Name;
    EXPECT_EQ(map.Needs(), c.Tag) << c.Name;
    // The session, its state and its formats are saved apart.
    EXPECT_EQ(session->Modified() || session->GetState().Modified() || session->GetFormats(fsLeft)->Modified(),
              c.Modifies)
        << c.Name;
  }
}

// A pasted picture whose reading, while the session's load runs, changes a
// colour of the session's state.
TPixSession* PixChangedWhileLoading = nullptr;
// The reader is installed as a plain function pointer and cannot carry a session with it, which is
// why the session comes from the global above.
std::unique_ptr<TStream> PixClipboardChangingColour(TFileClipKind /*Kind*/)
{
  // The colour changes before the picture is returned, so the change is certain to fall inside the
  // load and not after it.
  if (PixChangedWhileLoading) PixChangedWhileLoading->GetState().SetStateColor(pscBG, 0x123456);
  auto stream = std::make_unique<TMemoryStream>();
  const std::string bmp = PixTestBmp(2, 2, 0x0000FF);
  stream->Write(bmp.data(), static_cast<std::int64_t>(bmp.size()));
  return stream;
}

// A cancellation would wait for the load, which waits for the reading that
// changed the colour: the notice of one ends the reading with an error.
struct TPixCancelLog {
  // Counted before the throw, so the notice is recorded even if the exception is caught somewhere
  // on the way and never reaches the test.
  int Notices = 0;
  void Changed(void* /*Sender*/)
  {
    ++Notices;
    throw EVtException("The jobs were cancelled");
  }
};

TEST_F(TPixSessionTest, AStateColourChangedWhileLoadingCancelsNothing)
{
  auto session = Create("clipboard://", File("right.bmp", PixTestBmp(2, 2, 0)));
  PixChangedWhileLoading = session.get();
  FileContentSetClipboardReader(&PixClipboardChangingColour);
  // Declared after the session and therefore destroyed before it, so the global pointer is cleared
  // while the session still exists.
  const auto reset = VtOnScopeExit([] {
    FileContentSetClipboardReader(nullptr);
    PixChangedWhileLoading = nullptr;
  });
  TPixCancelLog log;
  session->OnCancellingChanged = VtMethod<&TPixCancelLog::Changed>(&log);
  ASSERT_TRUE(Run(*session));
  // The log is declared after the session and is destroyed first, so the handler is removed before
  // the session could call into a dead object.
  session->OnCancellingChanged = {};
  EXPECT_EQ(session->JobStatus(), jcsSuccess);
  EXPECT_EQ(session->GetState().StateColor(pscBG), 0x123456);
  EXPECT_EQ(log.Notices, 0);
  // Shows that the pasted picture really was decoded, so the colour change took place within a
  // load that ran to its end.
  ASSERT_NE(session->GetCon(fsLeft)->Graphic(), nullptr);
  // The repaint it asked for ran after the load.
  EXPECT_FALSE(session->GetMap().PixNeeds().Contains(TPixMapNeed::needMapBitmap));
  EXPECT_NE(session->GetMap().DiffBitmap(), nullptr);
}

// ---------------------------------------------------------------------------
// Tag identities

TEST(PixTagsTest, IdentitiesNamesAndOthers)
{
  // GetId turns a raw tag into an index within its group. Known tags leave the text empty; unknown
  // ones go to the group's "Other" entry, and the text keeps the number as four hex digits. In the
  // GPS group 0x1F is still named, while 0x20 becomes "Other" with "0020".
  struct TCase {
    TPixExifTagKey Key;
    std::uint16_t Tag;
    const char* Name;
    const char* Text;
  } cases[] = {
      {keyTagMain, 0x0100, "Image width", ""},        {keyTagMain, 0xEA1C, "Windows padding", ""},
      {keyTagEx, 0x829A, "Exposure time", ""},        {keyTagEx, 0x8833, "ISO speed", ""},
      {keyTagEx, 0x9999, "Other", "9999"},            {keyTagEx, 0x00AB, "Other", "00AB"},
      {keyTagInterop, 0x0001, "Interoperability index", ""},
      {keyTagGPS, 0x1F, "Horizontal positioning error", ""}, {keyTagGPS, 0x20, "Other", "0020"},
      {keyTagThumb, 0x0103, "Compression", ""},       {keyTagThumb, 0x0000, "Other", "0000"},
  };
  TPixRules rules;
  for (const TCase& c : cases) {
    // Declared inside the loop so that text left by an earlier unknown tag cannot be mistaken for
    // this row's.
    std::string text;
    const int val = TExifTagHelper::GetId(c.Tag, c.Key, text);
    EXPECT_EQ(rules.NameStrs(c.Key, val), c.Name) << c.Tag;
    EXPECT_EQ(text, c.Text) << c.Tag;
  }
  struct TIptcCase {
    // Unknown IPTC tags keep the record and the data set in their text, the latter padded to three
    // digits: record 1, data set 7 gives "1:007".
    int Record, DataSet;
    const char* Name;
    const char* Text;
  } iptc[] = {{1, 0, "Envelope record version", ""}, {2, 80, "Byline", ""}, {9, 10, "Confirmed ObjectData size", ""},
              {2, 240, "Other", "2:240"},           {1, 7, "Other", "1:007"}};
  for (const TIptcCase& c : iptc) {
    std::string text;
    const int val = TIptcTagHelper::GetId(c.Record, c.DataSet, text);
    EXPECT_EQ(rules.NameStrs(keyTagIPTC, val), c.Name) << c.Record << ":" << c.DataSet;
    EXPECT_EQ(text, c.Text);
  }
  // The groups and the table's size.
  const char* groups[] = {"IPTC", "Image", "Camera", "Interoperability", "GPS", "Thumbnail"};
  // These are the highest valid indexes, not counts: 77 means 78 entries, from 0 to 77. "Other"
  // has to stay last in each group, and index -1 asks for the name of the group itself. Adding a
  // tag to a group means raising its number here.
  const int highs[] = {77, 40, 71, 5, 32, 31};
  EXPECT_EQ(rules.KeyHigh(), 5);
  for (int k = 0; k <= 5; ++k) {
    EXPECT_EQ(rules.NameStrs(k, -1), groups[k]);
    EXPECT_EQ(rules.ValHigh(k), highs[k]) << k;
    EXPECT_EQ(rules.NameStrs(k, highs[k]), "Other") << k;
    // Stored identifiers are unique within the table.
    std::vector<std::string> ids;
    for (int v = 0; v <= highs[k]; ++v) ids.push_back(rules.Ids(k, v));
    // Sorting puts equal identifiers next to each other, so adjacent_find reaches the end only if
    // there are none. Each group is checked by itself.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::adjacent_find(ids.begin(), ids.end()), ids.end()) << k;
  }
  // Index 0 of the thumbnail group is its "Data" entry, whereas tag number 0x0000 of that group
  // resolves to "Other" in the cases above. Indexes and tag numbers must not be used for one
  // another.
  EXPECT_EQ(rules.NameStrs(keyTagThumb, 0), "Data");
  EXPECT_EQ(rules.Ids(keyTagMain, 0), "mainImageWidth");
}

// ---------------------------------------------------------------------------
// Value rules

// Little-endian element bytes.
TVtBytes PixLE(std::initializer_list<std::uint32_t> Values, int Size)
{
  TVtBytes bytes;
  // The lowest byte goes first: 264 with a size of 2 becomes 08 01. Rational values are passed as
  // pairs of 4-byte numbers, numerator then denominator, so three rationals take six values.
  for (const std::uint32_t v : Values)
    for (int k = 0; k < Size; ++k) bytes.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
  return bytes;
}

TPixExifRaw PixRaw(std::uint16_t Type, std::uint32_t Count, TVtBytes Data) { return {Type, Count, std::move(Data)}; }
TPixExifRaw PixAscii(const std::string& Text)
{
  TVtBytes bytes(Text.begin(), Text.end());
  // Exif text carries a closing zero that its count includes, so "N" becomes two bytes with a
  // count of 2.
  bytes.push_back(0);
  return {etAscii, static_cast<std::uint32_t>(bytes.size()), bytes};
}

std::string PixShown(const TTagData& Data)
{
  // The data is shown by a real tree node placed under a temporary root, so the checks cover the
  // text a user would see and not just the stored value.
  TTagConNodePtr root = TagConNodeCreate(nkRoot);
  return root->Add(0, 0, 0, Data)->GetStr();
}

TEST(PixTagsTest, ExifValuesBecomeReadableValues)
{
  // Kind is what GetData reports through its last argument. It is separate from the kind stored
  // inside the data, and mostly tells whether the value was turned into a worded or formatted form
  // (dkEnum) or left plain (dkNone).
  struct TCase {
    const char* Name;
    TPixExifTagKey Key;
    std::uint16_t Tag;
    TPixExifRaw Raw;
    std::string Shown;
    TTagDataKind Kind;
  };
  // Flash is read by bits: 0x19 has bit 0 set for fired and bits 3 and 4 set for auto, 0x1F adds
  // bits 1 and 2 for detected return light, and 0x10 has bit 4 alone, giving "Not fired, Off". A
  // latitude of 51/1, 30/1 and 264/10 gives 26.4 seconds. A zero denominator stays as the fraction
  // "72/0" instead of being divided, and a short count whose data holds just one byte gives empty
  // text.
  const TCase cases[] = {
      {"version", keyTagEx, 0x9000, PixRaw(etUndefined, 4, VtBytesOf("0220")), "2.2.0", dkEnum},
      {"all zero version", keyTagEx, 0xA000, PixRaw(etUndefined, 4, VtBytesOf("0000")), "0", dkEnum},
      {"orientation 6", keyTagMain, 0x0112, PixRaw(etShort, 1, PixLE({6}, 2)), "Rotated 90\u00B0", dkEnum},
      {"orientation 4", keyTagThumb, 0x0112, PixRaw(etShort, 1, PixLE({4}, 2)), "Flipped and rotated 180\u00B0",
       dkEnum},
      {"orientation 9", keyTagMain, 0x0112, PixRaw(etShort, 1, PixLE({9}, 2)), "9", dkNone},
      {"flash 0x19", keyTagEx, 0x9209, PixRaw(etShort, 1, PixLE({0x19}, 2)), "Fired, Auto", dkNone},
      {"flash 0x1F", keyTagEx, 0x9209, PixRaw(etShort, 1, PixLE({0x1F}, 2)), "Fired, Auto, Return light detected",
       dkNone},
      {"flash 0x10", keyTagEx, 0x9209, PixRaw(etShort, 1, PixLE({0x10}, 2)), "Not fired, Off", dkNone},
      {"latitude", keyTagGPS, 0x02, PixRaw(etRational, 3, PixLE({51, 1, 30, 1, 264, 10}, 4)),
       "51\u00B0 30' 26.4\"", dkEnum},
      {"exposure 1/250", keyTagEx, 0x829A, PixRaw(etRational, 1, PixLE({1, 250}, 4)), "1/250\"", dkEnum},
      {"exposure 10/1", keyTagEx, 0x829A, PixRaw(etRational, 1, PixLE({10, 1}, 4)), "10\"", dkEnum},
      {"f number", keyTagEx, 0x829D, PixRaw(etRational, 1, PixLE({28, 10}, 4)), "f/2.8", dkEnum},
      {"focal length", keyTagEx, 0x920A, PixRaw(etRational, 1, PixLE({50, 1}, 4)), "50 mm", dkEnum},
      {"altitude", keyTagGPS, 0x06, PixRaw(etRational, 1, PixLE({1005, 10}, 4)), "100.5 m", dkEnum},
      {"over zero", keyTagMain, 0x011A, PixRaw(etRational, 1, PixLE({72, 0}, 4)), "72/0", dkEnum},
      {"latitude ref", keyTagGPS, 0x01, PixAscii("N"), "North", dkEnum},
      {"odd ref", keyTagGPS, 0x01, PixAscii("Q"), "Q", dkNone},
      {"speed unit", keyTagGPS, 0x0C, PixAscii("K"), "Kilometers per hour", dkEnum},
      {"text", keyTagMain, 0x010F, PixAscii("Maker"), "Maker", dkNone},
      {"bad UTF-8", keyTagMain, 0x010F, PixAscii("a\xFF"), "a\uFFFD", dkNone},
      {"components", keyTagEx, 0x9101, PixRaw(etUndefined, 4, TVtBytes{1, 2, 3, 0}), "Y, Cb, Cr, -", dkNone},
      {"gps version", keyTagGPS, 0x00, PixRaw(etByte, 4, TVtBytes{2, 3, 0, 0}), "2.3.0.0", dkNone},
      {"metering other", keyTagEx, 0x9207, PixRaw(etShort, 1, PixLE({255}, 2)), "Other", dkEnum},
      {"metering unknown", keyTagEx, 0x9207, PixRaw(etShort, 1, PixLE({0}, 2)), "Unknown", dkEnum},
      {"signed", keyTagEx, 0x9204, PixRaw(etSRational, 1, PixLE({static_cast<std::uint32_t>(-1), 3}, 4)),
       "-0.333333333333333", dkEnum},
      {"list", keyTagMain, 0x0102, PixRaw(etShort, 3, PixLE({8, 8, 8}, 2)), "8, 8, 8", dkNone},
      {"windows title", keyTagMain, 0x9C9B, PixRaw(etByte, 6, TVtBytes{'H', 0, 'i', 0, 0, 0}), "Hi", dkNone},
      {"windows lone surrogate", keyTagMain, 0x9C9D, PixRaw(etByte, 4, TVtBytes{0x00, 0xD8, 'A', 0}), "\uFFFDA",
       dkNone},
      {"windows odd", keyTagMain, 0x9C9C, PixRaw(etByte, 3, TVtBytes{'H', 0, 'i'}), "48 00 69 ", dkNone},
      {"undefined", keyTagEx, 0x927C, PixRaw(etUndefined, 2, TVtBytes{0xAB, 0xCD}), "AB CD ", dkNone},
      {"short count", keyTagEx, 0x8827, PixRaw(etShort, 1, TVtBytes{1}), "", dkNone},
  };
  for (const TCase& c : cases) {
    std::string text;
    const int val = TExifTagHelper::GetId(c.Tag, c.Key, text);
    TTagData data;
    TTagDataKind kind;
    TExifTagHelper::GetData(c.Key, val, c.Raw, data, kind);
    EXPECT_EQ(PixShown(data), c.Shown) << c.Name;
    EXPECT_EQ(kind, c.Kind) << c.Name;
  }

  // Dates and times.
  struct TDateCase {
    // 2024 is a leap year, so 29 February is valid there and not in 2023. An impossible hour such
    // as 25 loses only the time and keeps the date, while an impossible date or a text that is too
    // short stays a string.
    std::string Text;
    TTagDataKind Kind;
    TDateTime Value;
  } dates[] = {
      {"2024:02:29 13:45:30", dkDateTime, EncodeDate(2024, 2, 29) + EncodeTime(13, 45, 30, 0)},
      {"2024:02:29 25:45:30", dkDate, EncodeDate(2024, 2, 29)},
      {"2023:02:29 13:45:30", dkStr, 0},
      {"2024:02:2", dkStr, 0},
  };
  for (const TDateCase& c : dates) {
    TTagData data;
    TTagDataKind kind;
    std::string text;
    TExifTagHelper::GetData(keyTagEx, TExifTagHelper::GetId(0x9003, keyTagEx, text), PixAscii(c.Text), data, kind);
    EXPECT_EQ(data.Kind, c.Kind) << c.Text;
    // Rows that stay strings carry 0 only as a filler, so no number is compared for them.
    if (c.Kind != dkStr) {
      EXPECT_NEAR(data.AsFloat(), c.Value, 1e-9) << c.Text;
    }
  }
  // The GPS time: whole numbers make a time, others stay text.
  std::string text;
  // The index of the GPS time tag is looked up once and used for both readings below.
  const int time = TExifTagHelper::GetId(0x07, keyTagGPS, text);
  TTagData data;
  TTagDataKind kind;
  TExifTagHelper::GetData(keyTagGPS, time, PixRaw(etRational, 3, PixLE({12, 1, 30, 1, 15, 1}, 4)), data, kind);
  EXPECT_EQ(data.Kind, dkTime);
  EXPECT_NEAR(data.AsFloat(), EncodeTime(12, 30, 15, 0), 1e-9);
  // 151/10 is 15.1 seconds, which is not a whole number, so the value is kept as text with its
  // fraction. The same data object is reused, so GetData has to replace the time stored by the
  // call before.
  TExifTagHelper::GetData(keyTagGPS, time, PixRaw(etRational, 3, PixLE({12, 1, 30, 1, 151, 10}, 4)), data, kind);
  EXPECT_EQ(PixShown(data), "12:30:15.1");
}

TEST(PixTagsTest, IptcValuesBecomeReadableValues)
{
  // Kind is the kind reported beside the data and DataKind the kind stored in it. A row may report
  // dkEnum while holding a plain string, because worded values are stored as text.
  struct TCase {
    int Record, DataSet;
    TPixIptcType Type;
    std::string Raw;
    std::string Shown;
    TTagDataKind Kind;
    TTagDataKind DataKind;
  };
  // Times are converted to UTC only if they stay within the same day: 01:30 at +0200 would fall on
  // the day before and 23:30 at -0100 on the day after, so both remain text, while 22:30 at -0100
  // becomes 23:30. Numbers have their high byte first, so 00 04 is 4, and three bytes are shown as
  // hex. Strings with zero bytes need the explicit length, or they would end at the first zero.
  const TCase cases[] = {
      {2, 60, itText, "143000+0200", "", dkNone, dkTime},
      {2, 60, itText, "013000+0200", "013000+0200", dkNone, dkStr},
      {2, 60, itText, "223000-0100", "", dkNone, dkTime},
      {2, 60, itText, "233000-0100", "233000-0100", dkNone, dkStr},
      {2, 55, itText, "20240229", "", dkNone, dkDate},
      {2, 55, itText, "20230229", "20230229", dkNone, dkStr},
      {2, 0, itNumber, std::string("\x00\x04", 2), "4", dkNone, dkUInt},
      {2, 0, itNumber, std::string("\x00\x00\x04", 3), "00 00 04 ", dkNone, dkNone},
      {2, 10, itText, "5", "5", dkNone, dkUInt},
      {2, 8, itText, "1", "Additional language", dkEnum, dkStr},
      {2, 42, itText, "2", "Object replace", dkEnum, dkStr},
      {2, 151, itText, "44100", "44100 Hz", dkEnum, dkStr},
      {2, 152, itText, "16", "16 bits", dkEnum, dkStr},
      {2, 75, itText, "p", "Evening", dkEnum, dkStr},
      {2, 130, itText, "3P", "3, Pixel sequential", dkEnum, dkStr},
      {2, 130, itText, "0T", "Text only", dkEnum, dkStr},
      {2, 130, itText, "5P", "5P", dkNone, dkStr},
      {2, 131, itText, "S", "Square", dkEnum, dkStr},
      {2, 150, itText, "2M", "Stereo, Music", dkEnum, dkStr},
      {2, 153, itText, "013005", "01:30:05", dkEnum, dkStr},
      {2, 80, itText, "Ann \xC3\xA9\xFF", "Ann \u00E9\uFFFD", dkNone, dkStr},
      {2, 202, itBinary, std::string("\x01\x02", 2), "01 02 ", dkNone, dkNone},
  };
  for (const TCase& c : cases) {
    std::string text;
    const int val = TIptcTagHelper::GetId(c.Record, c.DataSet, text);
    TTagData data;
    TTagDataKind kind;
    TIptcTagHelper::GetData(val, c.Type, VtBytesOf(c.Raw), data, kind);
    // An empty Shown means the displayed text is not compared; the date and time rows are judged
    // by their kinds alone.
    if (!c.Shown.empty()) {
      EXPECT_EQ(PixShown(data), c.Shown) << c.Raw;
    }
    EXPECT_EQ(kind, c.Kind) << c.Raw;
    EXPECT_EQ(data.Kind, c.DataKind) << c.Raw;
  }
  // 14:30:00 two hours east of UTC is 12:30:00 UTC.
  std::string text;
  TTagData data;
  TTagDataKind kind;
  TIptcTagHelper::GetData(TIptcTagHelper::GetId(2, 60, text), itText, VtBytesOf("143000+0200"), data, kind);
  // The table checks only that this value became a time; here the converted value itself is
  // checked, within a small tolerance because it is a floating-point number.
  EXPECT_NEAR(data.AsFloat(), EncodeTime(12, 30, 0, 0), 1e-9);
}

}  // namespace
