// Hex sessions on real files: the registered kind and its format, sides
// copied or kept mapped, what each change reloads or realigns, the saved
// view state, the value inspector's bytes, and the run that answers at once.
#include "HexTestSupport.h"

#include "DvFileFormats.h"
#include "DvFileSessionHelpers.h"
#include "HexContent.h"
#include "HexFormat.h"
#include "HexRules.h"
#include "HexSessionState.h"
#include "VtFileMapping.h"
#include "VtSettingsTree.h"
#include "VtStreams.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

namespace {

// The open hook is a plain function that gets just a file name, so the count has to live outside
// the fixture. It is atomic so that it stays right if the two sides are opened on different
// threads.
std::atomic<int> HexTestOpens{0};
void HexTestCountOpen(const std::string& /*FileName*/) { ++HexTestOpens; }

// The counter is zeroed before the hook goes in, so each test starts from 0 opens. The destructor
// takes the hook out again, so sessions of other fixtures do not add to the count. Tests that
// check a later step set the counter back to 0 themselves.
class THexSessionTest : public THexTest {
protected:
  THexSessionTest()
  {
    HexTestOpens = 0;
    HexContentSetOpenHook(&HexTestCountOpen);
  }
  ~THexSessionTest() override { HexContentSetOpenHook(nullptr); }
};

// ---------------------------------------------------------------------------
// The kind

TEST_F(THexSessionTest, TheKindIsRegisteredWithItsAnswersAndClaimsBinaryFilesWeakly)
{
  // This is an ASSERT because the lines below dereference the pointer; going on with a null class
  // would crash instead of reporting a failure.
  ASSERT_NE(HexCompareSessionClass, nullptr);
  EXPECT_EQ(HexCompareSessionClass->ClassCaption(), "&Hex Compare");
  EXPECT_EQ(HexCompareSessionClass->ClassShortCaption(), "Hex Compare");
  EXPECT_EQ(HexCompareSessionClass->ClassLongHint(), "Visually compare hex files to find differences.");
  EXPECT_EQ(HexCompareSessionClass->ClassTitleEn(), "Hex Compare");
  EXPECT_EQ(HexCompareSessionClass->HomeImageIndex(), 3);
  EXPECT_EQ(HexCompareSessionClass->ImageIndex(), 225);
  EXPECT_EQ(HexCompareSessionClass->Noun(), nounHex);
  EXPECT_TRUE(HexCompareSessionClass->SupportsEditing(fsLeft));
  EXPECT_TRUE(HexCompareSessionClass->SupportsEditing(fsRight));
  EXPECT_FALSE(HexCompareSessionClass->SupportsEditing(fsOutput));
  EXPECT_EQ(HexCompareSessionClass->StateClass(), &THexCompareSessionState::ClassRec);
  EXPECT_EQ(THexFormat::ClassRec.ClassTitle(), "Hex Format");
  EXPECT_EQ(THexFormat().ImageIndex(), 202);
  auto session = Create({}, {});
  EXPECT_EQ(session->GetOpenDefaultExt(), "bin");

  TMemoryStream binary, text;
  // The bytes contain zeros and the array has no terminator, so its length must come from sizeof
  // (8 here). Building a string from the bare pointer would stop after "MZ".
  const char bytes[] = {'M', 'Z', '\0', '\x90', '\0', '\x03', '\0', '\0'};
  binary.WriteBuffer(bytes, sizeof bytes);
  text.WriteBuffer("plain text\n", 11);
  EXPECT_EQ(THexFormat::ClassRec.MatchLevel(".bin", &binary), mlLow);
  // The stream was just written and not rewound, so position 0 shows that the check leaves it at
  // the start, where another format's check can read the same bytes again.
  EXPECT_EQ(binary.Position(), 0);
  EXPECT_EQ(THexFormat::ClassRec.MatchLevel(".txt", &text), mlNo);
  // Without a stream the extension alone gives no match, although the same ".bin" with binary
  // content matched above.
  EXPECT_EQ(THexFormat::ClassRec.MatchLevel(".bin", nullptr), mlNo);
  // Two binary files open as a hex comparison.
  const TFileStringArray specs{File("a.bin", std::string(bytes, sizeof bytes)),
                               File("b.bin", std::string(bytes, sizeof bytes) + "x"), {}, {}};
  EXPECT_EQ(FilesToSessionClass(specs, false, true, nullptr), HexCompareSessionClass);
}

// ---------------------------------------------------------------------------
// Sides

TEST_F(THexSessionTest, SmallSidesAreCopiedAndClosedLargerOnesStayMapped)
{
  // The two sizes, 1 MiB and 3 MiB, lie on either side of the default in-memory limit. The first
  // side must end up copied with its file closed, the second mapped with one descriptor open. A
  // default outside that range would break the expectations below.
  const std::string small = File("small", std::string(std::size_t{1} << 20, 's'));
  const std::string large = File("large", std::string(std::size_t{3} << 20, 's'));
  {
    auto session = Create(small, large);
    ASSERT_EQ(Run(*session), jcsSuccess);
    EXPECT_TRUE(session->GetCon(fsLeft)->OrigCopied());
    EXPECT_EQ(HexOpenDescriptors(small), 0);
    EXPECT_FALSE(HexIsMapped(small));
    EXPECT_FALSE(session->GetCon(fsRight)->OrigCopied());
    EXPECT_EQ(HexOpenDescriptors(large), 1);
    EXPECT_TRUE(HexIsMapped(large));
    EXPECT_EQ(session->GetCon(fsRight)->Count(), std::int64_t{3} << 20);

    // A limit of 4,096 MiB is 2^32 bytes, not a wrapped 0.
    session->GetRules().SetInMemoryLimit(4096);
    EXPECT_EQ(session->GetRules().InMemoryLimitBytes(), std::int64_t{1} << 32);
    // The raised limit takes effect with this run: the 3 MiB side now fits, so it is copied, and
    // its mapping and descriptor must both be gone afterwards.
    ASSERT_EQ(Run(*session), jcsSuccess);
    EXPECT_TRUE(session->GetCon(fsRight)->OrigCopied());
    EXPECT_FALSE(HexIsMapped(large));
    EXPECT_EQ(HexOpenDescriptors(large), 0);
  }
  // The inner block has destroyed the session by now, so a registration still counted here would
  // be one that the session failed to give back.
  EXPECT_EQ(MappingCount(), 0u);
}

// The registry's failures name the file and leave nothing open; an empty
// file gives no data and no registration.
TEST_F(THexSessionTest, OpeningFailuresNameTheFileAndLeaveNothingOpen)
{
  const std::string folder = Folder.File("sub");
  // A folder can be opened read-only on Linux but not mapped, so this case fails after a
  // descriptor already exists. That makes the descriptor check below meaningful, unlike for the
  // missing file, where the open itself fails.
  ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
  const std::string sized = File("sized", std::string(100, 'z'));
  // The count is taken before the cases and compared with afterwards, so the checks hold whatever
  // number of mappings is registered at this point.
  const std::size_t before = MappingCount();
  struct TCase {
    const char* Name;
    std::string Path;
    // Left empty in the first two cases. In the third it throws, and its message must come through
    // unchanged, without the "Unable to open file" prefix.
    std::function<void(std::int64_t)> CheckSize;
    std::string Message;
  };
  const TCase cases[] = {
      {"missing", Folder.File("missing"), {}, "Unable to open file \"" + Folder.File("missing") + "\": "},
      {"a folder cannot be mapped", folder, {}, "Unable to open file \"" + folder + "\": "},
      {"a size the caller refuses", sized, [](std::int64_t) { throw EVtException("Too Large To Compare"); },
       "Too Large To Compare"},
  };
  for (const TCase& c : cases) {
    try {
      MappingOpen(c.Path, 0, c.CheckSize);
      ADD_FAILURE() << c.Name << ": no error";
    } catch (const Exception& e) {
      // Just the beginning is compared: the expected texts of the first two cases end with a colon
      // and a space, and the reason that follows them is left open.
      EXPECT_EQ(e.Message().substr(0, c.Message.size()), c.Message) << c.Name << ": " << e.Message();
    }
    EXPECT_EQ(HexOpenDescriptors(c.Path), 0) << c.Name;
    EXPECT_EQ(MappingCount(), before) << c.Name;
  }
  // mmap refuses a length of 0, so an empty file cannot go the usual way. It must give a null
  // pointer and size 0 rather than an error.
  const TVtFileMapping empty = MappingOpen(File("empty", std::string()), 0);
  EXPECT_EQ(empty.Data, nullptr);
  EXPECT_EQ(empty.Size, 0);
  EXPECT_EQ(MappingCount(), before);
  EXPECT_EQ(HexOpenDescriptors(Folder.File("empty")), 0);
}

// Bytes pasted as a side are saved to a file of the private temporary folder
// (0600) and compared from there; the file goes with the session.
TEST_F(THexSessionTest, PastedBytesAreComparedFromAPrivateTemporaryFile)
{
  std::string tmp;
  {
    // The length 4 is given explicitly because the bytes begin with a zero; without it the string
    // would be empty.
    auto session = Create({}, File("r", std::string("\x00\x01\x02\x03", 4)));
    session->GetCon(fsLeft)->InitHex(std::string("\x00\x01\x07\x03", 4), nullptr, "pasted");
    ASSERT_EQ(Run(*session), jcsSuccess) << session->ChangesMessage();
    // Each run is a row count and a kind. 00 01 07 03 against 00 01 02 03 gives two equal rows,
    // one different row (07 against 02) and one equal row.
    const std::vector<THexMapRangeEx> expected{{2, modNo}, {1, modSigDiff}, {1, modNo}};
    EXPECT_EQ(Runs(session->GetMap()), expected);
    // The path is copied to a variable outside the block, since it is needed after the session is
    // gone to check that the file went with it.
    tmp = session->GetCon(fsLeft)->TmpSpec();
    ASSERT_FALSE(tmp.empty());
    // rfind with start position 0 can match at the very beginning only, so this asks whether the
    // path starts with the private folder.
    EXPECT_EQ(tmp.rfind(VtGetPrivateTempPath(), 0), 0u) << tmp;
    struct stat st{};
    // lstat does not follow links, so a symbolic link at this path would fail the regular file
    // check instead of passing for its target.
    ASSERT_EQ(::lstat(tmp.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
  }
  EXPECT_FALSE(VtFileExists(tmp));
}

// ---------------------------------------------------------------------------
// Changes

TEST_F(THexSessionTest, RuleAndStateChangesReloadRealignOrOnlyRebuildTheShownRows)
{
  // The left side is 2,003 bytes and the right 2,002, the same but for the leading 01. Complete
  // alignment therefore finds one row on the left alone and 2,002 equal rows. The strings are
  // joined with + because an 'a' written directly after \x03 would be read as part of the hex
  // escape.
  const std::string left = File("l", std::string("\x01\x02\x03") + std::string(2000, 'a'));
  const std::string right = File("r", std::string("\x02\x03") + std::string(2000, 'a'));
  auto session = Create(left, right, alignComplete);
  ASSERT_EQ(Run(*session), jcsSuccess);
  EXPECT_EQ(HexTestOpens, 2);
  const std::vector<THexMapRangeEx> complete{{1, modSigLeft}, {2002, modNo}};
  EXPECT_EQ(Runs(session->GetMap()), complete);

  // AlignKind realigns without reading.
  HexTestOpens = 0;
  session->GetRules().SetAlignKind(alignNone);
  // The setter drops the old map at once: before the next run the map reports needs and has no
  // rows, so callers cannot go on using the old row numbers.
  EXPECT_TRUE(session->GetMap().GetHasNeeds());
  EXPECT_EQ(session->GetMap().Count(), 0);
  ASSERT_EQ(Run(*session), jcsSuccess);
  EXPECT_EQ(HexTestOpens, 0);
  // Without alignment bytes pair by offset: 01/02, 02/03 and 03/'a' differ, which makes the first
  // run three rows long. The 'a' bytes pair up from offset 3 on.
  EXPECT_EQ(Runs(session->GetMap()).front(), (THexMapRangeEx{3, modSigDiff}));

  // InMemoryLimit reads both sides again.
  session->GetRules().SetInMemoryLimit(1);
  EXPECT_TRUE(session->GetCon(fsLeft)->GetNeeds(1));
  EXPECT_TRUE(session->GetCon(fsRight)->GetNeeds(1));
  ASSERT_EQ(Run(*session), jcsSuccess);
  // The counter still stood at 0 after the realignment, so 2 means one open for each side.
  EXPECT_EQ(HexTestOpens, 2);

  // The display filter and the context bytes cancel nothing and read nothing.
  HexTestOpens = 0;
  session->GetRules().SetAlignKind(alignComplete);
  // This starts the realignment without waiting for it, so the state setters below are called
  // while its job may still be running. The cancel check has to come before WaitFor, because it is
  // about that same job.
  session->ProcessChanges();
  TJobContext* context = session->ChangesContext();
  ASSERT_NE(context, nullptr);
  session->GetState().SetDisplayFilter({showLeftMod, showRightMod, showDiffMod});
  session->GetState().SetContextCount(4);
  EXPECT_FALSE(context->IsCancelling());
  EXPECT_TRUE(session->FilteredNeeds().Contains(THexFilteredNeed::needFilteredItems));
  context->WaitFor();
  EXPECT_EQ(session->JobStatus(), jcsSuccess);
  // The complete alignment is back, so the job that was started before the filter changed ran
  // through to its result.
  EXPECT_EQ(Runs(session->GetMap()), complete);
  EXPECT_EQ(HexTestOpens, 0);
  // The grouping never marks the session modified.
  session->SetModified(false);
  // The modified flag is cleared just before, so the earlier rule changes cannot hide or cause
  // what these two setters do to it.
  session->GetState().SetGroupByteCount(4);
  session->GetState().SetGroupCount(2);
  EXPECT_FALSE(session->Modified());
}

TEST_F(THexSessionTest, SwappingSidesSwapsOneSidedRowsAndEnds)
{
  auto session = Create(File("l", std::string(100, 'a')), File("r", std::string(100, 'a') + "bbb"));
  ASSERT_EQ(Run(*session), jcsSuccess);
  // No run follows the swap, so the checks below see the existing map turned round: the three
  // extra rows of the right side become rows of the left.
  session->Swap();
  const std::vector<THexMapRangeEx> swapped{{100, modNo}, {3, modSigLeft}};
  EXPECT_EQ(Runs(session->GetMap()), swapped);
  // GetEOF gives the last row index of a side, not a count: 103 bytes end at row 102 and 100 bytes
  // at row 99. Row 101 therefore has byte 101 on the left and -1, past the end, on the right.
  EXPECT_EQ(session->GetMap().GetEOF(fsLeft), 102);
  EXPECT_EQ(session->GetMap().GetEOF(fsRight), 99);
  EXPECT_EQ(session->GetMap().GetConIndex(fsLeft, 101), 101);
  EXPECT_EQ(session->GetMap().GetConIndex(fsRight, 101), -1);
  EXPECT_TRUE(session->GetMap().GetDezedaEOF(fsRight, 101));
}

// Saving a side writes its bytes; saving it over its own mapped file puts a
// new file in its place, so the side goes on reading the same bytes from the
// mapped old one without a copy; every row is repainted afterwards.
TEST_F(THexSessionTest, SavingASideWritesItsBytesAndRepaintsEveryRow)
{
  std::string bytes(std::size_t{3} << 20, '\0');
  // i * 7 alone repeats every 256 bytes. The second term adds one more every 4,099 bytes, so data
  // from a wrong offset shows: byte 3 is 21, byte 4099 is 22.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 4099);
  const std::string left = File("l.bin", bytes), right = File("r.bin", bytes.substr(0, 1000));
  auto session = Create(left, right);
  ASSERT_EQ(Run(*session), jcsSuccess);
  // The rest depends on this side being mapped; if it had been copied, saving over its file would
  // prove nothing about the old mapping.
  ASSERT_TRUE(HexIsMapped(left));
  struct TRecord {
    std::vector<std::pair<std::int64_t, std::int64_t>> Map, Rows;
  } record;
  // The handlers are set after the run, so the record holds what the two saves report and nothing
  // from the loading.
  session->OnMapRangeChanged = {[](void* Data, void*, std::int64_t First, std::int64_t Last) {
                                  static_cast<TRecord*>(Data)->Map.emplace_back(First, Last);
                                },
                                &record};
  session->OnRangeChanged = {[](void* Data, void*, std::int64_t First, std::int64_t Last) {
                               static_cast<TRecord*>(Data)->Rows.emplace_back(First, Last);
                             },
                             &record};
  const std::int64_t last = session->GetMapCount() - 1;
  std::string error;
  session->ConSave(error, fsLeft, Folder.File("copy.bin"), false, false, nullptr);
  ASSERT_EQ(error, "");
  EXPECT_EQ(ReadTestFile(Folder.File("copy.bin")), bytes);
  session->ConSave(error, fsLeft, left, false, false, nullptr);
  ASSERT_EQ(error, "");
  EXPECT_EQ(ReadTestFile(left), bytes);
  THexContent& con = *session->GetCon(fsLeft);
  EXPECT_TRUE(con.TmpSpec().empty());
  // Linux adds " (deleted)" to the path of a mapping whose file has been replaced or removed.
  // Finding that name shows the side still reads the old file, while the path itself now leads to
  // the new one.
  EXPECT_TRUE(HexIsMapped(left + " (deleted)"));
  EXPECT_EQ(con.Fetch(0, con.Count() - 1), TVtBytes(bytes.begin(), bytes.end()));
  // One entry for each of the two saves, both from row 0 to the last row, for the map rows and the
  // shown rows alike.
  const std::vector<std::pair<std::int64_t, std::int64_t>> all{{0, last}, {0, last}};
  EXPECT_EQ(record.Map, all);
  EXPECT_EQ(record.Rows, all);
}

// ---------------------------------------------------------------------------
// Saved state

TEST_F(THexSessionTest, TheDisplayFilterIsSavedAsOneWord)
{
  struct TCase {
    const char* Word;  // nullptr: the key is missing
    TFileShowConditions Read;
  };
  const TFileShowConditions all{showNoMod, showLeftMod, showRightMod, showDiffMod};
  const TCase cases[] = {
      {"favDiff", {showLeftMod, showRightMod, showDiffMod}},
      {"favSame", {showNoMod}},
      {"favAll", all},
      {"favCustom", all},
      {nullptr, all},
  };
  for (const TCase& c : cases) {
    const std::string name = c.Word ? c.Word : "(none)";
    THexCompareSessionState state;
    // A default filter is not written at all, so another value is set to get the key into the
    // file. Its word is then replaced in the XML by the one under test, which also allows words
    // that the setter may not produce.
    if (c.Word) state.SetDisplayFilter({showNoMod});  // written as "favSame"
    state.SetContextCount(-5);
    EXPECT_EQ(state.ContextCount(), 0);
    TVtSettingsTree tree("junk");
    state.SaveEx(&tree, false);
    const std::string path = Folder.File("state.xml");
    bool failed = false;
    tree.SaveToFile(path, failed);
    ASSERT_FALSE(failed);
    std::string xml = ReadTestFile(path);
    if (c.Word) {
      const std::size_t at = xml.find("favSame");
      ASSERT_NE(at, std::string::npos) << xml;
      xml.replace(at, 7, c.Word);
    }
    WriteTestFile(path, xml);
    TVtSettingsTree reread("junk");
    reread.LoadFromFile(path);
    THexCompareSessionState loaded;
    loaded.LoadEx(&reread);
    EXPECT_EQ(loaded.DisplayFilter(), c.Read) << name << "\n" << xml;
    // "favCustom" and a missing key both read as all rows, so both come back as "favAll"; the
    // other words survive unchanged.
    EXPECT_EQ(loaded.DisplayFilterWord(), c.Word && std::string(c.Word) != "favCustom" ? c.Word : "favAll") << name;
  }
  // The default is not written, nor is InsigIgnored.
  THexCompareSessionState state;
  state.SetInsigIgnored(true);
  TVtSettingsTree tree("junk");
  state.SaveEx(&tree, false);
  bool failed = false;
  tree.SaveToFile(Folder.File("default.xml"), failed);
  const std::string xml = ReadTestFile(Folder.File("default.xml"));
  EXPECT_EQ(xml.find("DisplayFilter"), std::string::npos) << xml;
  EXPECT_EQ(xml.find("InsigIgnored"), std::string::npos) << xml;
}

// ---------------------------------------------------------------------------
// Values

TEST_F(THexSessionTest, GetDataTwoBytesBeforeTheEndZeroFillsTheRest)
{
  auto session = Create(File("l", std::string("\x10\x20\x30\x40\xAB\xCD", 6)), File("r", std::string("\x10\x20", 2)));
  ASSERT_EQ(Run(*session), jcsSuccess);
  session->Lock();
  // At offset 4 of six bytes, AB CD remain. Little-endian they give the word CDAB, and the two
  // missing bytes are zeros at the high end: 0000CDAB. Big-endian the missing bytes are the low
  // ones: ABCD0000.
  const THexEndianData little = session->GetData(fsLeft, 4, false);
  const THexEndianData big = session->GetData(fsLeft, 4, true);
  const THexEndianData whole = session->GetData(fsLeft, 0, false);
  // The right side has just two bytes, so offset 4 lies past its end: nothing is available and the
  // values are zero, without an error.
  const THexEndianData none = session->GetData(fsRight, 4, false);
  session->Unlock();
  EXPECT_EQ(little.Available, 2);
  EXPECT_EQ(little.Byte, 0xAB);
  EXPECT_EQ(little.Word, 0xCDAB);
  EXPECT_EQ(little.Cardinal, 0xCDABu);
  EXPECT_EQ(big.Available, 2);
  EXPECT_EQ(big.Word, 0xAB * 256 + 0xCD);
  EXPECT_EQ(big.Cardinal, 0xABCD0000u);
  EXPECT_EQ(whole.Available, 6);
  EXPECT_EQ(whole.Cardinal, 0x40302010u);
  float single = 0;
  const std::uint32_t bits = 0x40302010u;
  // memcpy carries the bit pattern over to a float without breaking the aliasing rules. The
  // pattern is an ordinary number, not a NaN, so comparing with == works.
  std::memcpy(&single, &bits, sizeof single);
  EXPECT_EQ(whole.Single, single);
  EXPECT_EQ(none.Available, 0);
  EXPECT_EQ(none.Word, 0);
}

// ---------------------------------------------------------------------------
// Runs at once

// The caller of a run at once found the bytes different already: nothing is
// opened, even a pipe that no program writes to.
TEST_F(THexSessionTest, ARunAtOnceAnswersBinaryDifferentWithoutOpeningTheFiles)
{
  // Opening a pipe for reading normally waits until a writer opens it, so a run that did open this
  // side could hang here rather than just fail a check.
  const std::string fifo = Folder.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto session = Create(fifo, File("r", std::string("x")));
  TJobContext context(nullptr);
  std::string error;
  ASSERT_TRUE(session->Generate(&context, genCompareInfo, error)) << error;
  EXPECT_EQ(+session->GetCompareStatus2(), +fcsBinaryMod);
  // The answer comes from within the call itself: no job is left in the context, so there is
  // nothing to run or wait for.
  EXPECT_EQ(context.JobCount(), 0);
  EXPECT_EQ(HexTestOpens, 0);
  EXPECT_EQ(HexOpenDescriptors(fifo), 0);
}

}  // namespace
