// Line sessions: alignment settings, row snapshots, and the loading and
// saving of line sides on real files.
#include "DvLineSession.h"

#include "../TestFiles.h"
#include "DvFileFormatManager.h"
#include "DvFileSessionTestSupport.h"
#include "DvFormatTestSupport.h"
#include "DvJobsTestSupport.h"
#include "DvLineSessionTestSupport.h"
#include "DvSessionTestSupport.h"
#include "DvVersion.h"
#include "VtFileAPI.h"
#include "VtSettingsFiler.h"
#include "VtSettingsTree.h"
#include "VtStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

// ---------------------------------------------------------------------------
// Alignment settings

TEST(TLineAlignDefTest, FixUpRaisesSmallTolerancesToOneAndNeverAlignDiffsDropsCloseness)
{
  struct TCase {
    std::int32_t Skew;
    bool Never, Closeness;
    std::int32_t WantSkew;
    bool WantCloseness;
  };
  const TCase cases[] = {
      {0, false, true, 1, true},    {1, false, true, 1, true},   {2, false, true, 2, true},
      {-7, false, false, 1, false}, {2000, true, true, 2000, false}, {0, true, false, 1, false},
  };
  for (const TCase& c : cases) {
    TLineAlignDef def{alignQuick, c.Never, c.Skew, c.Closeness};
    def.FixUp();
    EXPECT_EQ(def.SkewTolerance, c.WantSkew) << c.Skew;
    EXPECT_EQ(def.UseCloseness, c.WantCloseness) << c.Skew << " " << c.Never;
    EXPECT_EQ(def.NeverAlignDiffs, c.Never);
    EXPECT_EQ(def.AlignKind, alignQuick);
  }
}

TEST(TLineAlignDefTest, ReadsItsStoredDefaultsAndTheShortKeyFixesUp)
{
  TVtSettingsTree tree("junk");
  TVtSettingsFiler empty(&tree);
  TLineAlignDef def;
  def.Read(empty, false);
  EXPECT_EQ(def, (TLineAlignDef{alignSmart, false, 2000, true}));

  // Long-key form written and read back unchanged (no fixing up on either way).
  const TLineAlignDef odd{alignPatience, true, 0, true};
  {
    TVtSettingsFiler filer(&tree);
    odd.Write(filer, false);
  }
  EXPECT_NE(tree.ElementOf("AlignKind"), nullptr);
  EXPECT_EQ(tree.ElementOf("Kind"), nullptr);
  TVtSettingsFiler longReader(&tree);
  TLineAlignDef back;
  back.Read(longReader, false);
  EXPECT_EQ(back, odd);

  // The short key names the kind "Kind" and fixes up what it read.
  TVtSettingsTree shortTree("junk");
  {
    TVtSettingsFiler filer(&shortTree);
    odd.Write(filer, true);
  }
  EXPECT_EQ(shortTree.ElementOf("AlignKind"), nullptr);
  TVtSettingsFiler shortReader(&shortTree);
  back.Read(shortReader, true);
  EXPECT_EQ(back, (TLineAlignDef{alignPatience, true, 1, false}));

  // The stored defaults are left out.
  TVtSettingsTree defaults("junk");
  {
    TVtSettingsFiler filer(&defaults);
    TLineAlignDef{alignSmart, false, 2000, true}.Write(filer, false);
  }
  EXPECT_EQ(defaults.ChildCount(), 0);
}

TEST(TLineRulesTest, StartsUnalignedAnnouncesOnlyRealChangesAndRoundTrips)
{
  TLineRules rules;
  EXPECT_EQ(rules.AlignDef(), (TLineAlignDef{alignNone, false, 1, false}));

  // A definition that fixes up to the current one is no change.
  rules.SetAlignDef({alignNone, false, 0, false});
  EXPECT_FALSE(rules.Modified());
  rules.SetAlignDef({alignQuick, true, 0, true});
  EXPECT_TRUE(rules.Modified());
  EXPECT_EQ(rules.AlignDef(), (TLineAlignDef{alignQuick, true, 1, false}));

  TVtSettingsTree tree("junk");
  rules.SaveEx(&tree, false);
  TLineRules reread;
  reread.LoadEx(&tree);
  EXPECT_EQ(reread.AlignDef(), rules.AlignDef());
  EXPECT_TRUE(reread.Equals(rules));
}

// ---------------------------------------------------------------------------
// Row snapshots

namespace {
// Rows of an aligned sheet: the line index of each input side, -1 for none.
using TLineMapRows = std::vector<TLineMapList::TIndices>;

// What Restore reported, by (side, sheet, row).
using TLineMapRestored = std::map<std::tuple<int, std::int32_t, std::int32_t>, std::int32_t>;

TLineMapRestored LineMapRestore(const TLineMapList& Map, std::int32_t Sheet, std::int32_t Start, bool Swap)
{
  TLineMapRestored result;
  Map.Restore([&](TFileInSide Side, std::int32_t S, std::int32_t Row,
                  std::int32_t Index) { result[{Side, S, Row}] = Index; },
              Sheet, Start, Swap);
  return result;
}
}  // namespace

TEST(TLineMapListTest, StoresAndRestoresRowsAndSwapsLeftAndRight)
{
  // Rows 10 to 15 of sheet 3; the left side starts at line 4, the right at
  // 7, the center only from row 12 on.
  const TLineMapRows rows = {
      {4, 7, -1}, {5, -1, -1}, {6, 8, 0}, {-1, 9, 1}, {7, 10, -1}, {-1, -1, 2},
  };
  TLineMapList map;
  map.Add({99, 99, 99});  // Store starts afresh
  map.Store([&](TFileInSide Side, std::int32_t Sheet, std::int32_t Index) {
    EXPECT_EQ(Sheet, 3);
    return rows[static_cast<std::size_t>(Index - 10)][Side];
  }, 3, 10, 15);
  ASSERT_EQ(map.Count(), 6);
  EXPECT_EQ(map.First(fsLeft), 4);
  EXPECT_EQ(map.First(fsRight), 7);
  EXPECT_EQ(map.First(fsCenter), 0);
  EXPECT_TRUE(map.GetExists(3, fsRight));
  EXPECT_FALSE(map.GetExists(3, fsLeft));

  for (bool swap : {false, true}) {
    const TLineMapRestored restored = LineMapRestore(map, 5, 20, swap);
    ASSERT_EQ(restored.size(), 18u);
    for (std::int32_t r = 0; r < 6; ++r) {
      const auto& row = rows[static_cast<std::size_t>(r)];
      const int left = swap ? fsRight : fsLeft, right = swap ? fsLeft : fsRight;
      EXPECT_EQ(restored.at({left, 5, 20 + r}), row[fsLeft]) << swap << " row " << r;
      EXPECT_EQ(restored.at({right, 5, 20 + r}), row[fsRight]) << swap << " row " << r;
      EXPECT_EQ(restored.at({fsCenter, 5, 20 + r}), row[fsCenter]) << swap << " row " << r;
    }
  }

  map.Clear();
  EXPECT_EQ(map.Count(), 0);
  EXPECT_EQ(map.First(fsLeft), -1);
  EXPECT_TRUE(LineMapRestore(map, 0, 0, false).empty());
}

TEST(TLineMapListTest, EndOfFileRowsJoinTheirSide)
{
  TLineMapList map;
  map.Add({0, -1, -1});
  map.Add({1, -1, -1});
  // The right side is empty but for its end-of-file line, shown in row 1.
  map.UpdateEOF(1, 0, fsRight);
  map.UpdateEOF(1, 1, fsLeft);  // the left side keeps its first index
  EXPECT_EQ(map.First(fsRight), 0);
  EXPECT_EQ(map.First(fsLeft), 0);
  const TLineMapRestored restored = LineMapRestore(map, 0, 0, false);
  EXPECT_EQ(restored.at({fsRight, 0, 0}), -1);
  EXPECT_EQ(restored.at({fsRight, 0, 1}), 0);
  EXPECT_EQ(restored.at({fsLeft, 0, 1}), 1);
}

// ---------------------------------------------------------------------------
// Line sides on real files

class TLineSessionTest : public TJobsTest {
protected:
  TLineSessionTest()
  {
    DvSetSettingsDir(Settings.Path());
    auto store = std::make_unique<TFileFormatManager>();
    store->LoadGlobal();
    SetFileFormatManager(std::move(store));
  }
  ~TLineSessionTest() override
  {
    Sessions.clear();
    SetFileFormatManager(nullptr);
    DvSetSettingsDir({});
  }

  // A new session of Kind whose contexts log to the fixture's log.
  template <typename Kind = TLineTestSession>
  Kind& NewSession()
  {
    auto session = std::make_unique<Kind>();
    session->SetViewOwner(&LogOwner);
    Kind& result = *session;
    Sessions.push_back(std::move(session));
    return result;
  }

  // A file of the test folder with Data.
  std::string File(const std::string& Name, const std::string& Data)
  {
    WriteTestFile(Folder.File(Name), Data);
    return Folder.File(Name);
  }

  // Runs the session's changes jobs to their end.
  static void Load(TFileSession& Session) { ASSERT_TRUE(FileTestRun(Session)); }

  // Every line of a side, endings as text.
  static std::string SideText(TLineSession& Session, TFileSide Side)
  {
    std::scoped_lock lock(Session.LockObject());
    TVtLineList& list = Session.GetCon(Side)->List();
    std::string text;
    for (std::int32_t i = 0; list.Exists(i); ++i)
      text += list.GetItems(i)->Text + std::string(SLineEnding[list.GetItems(i)->Ending]);
    return text;
  }

  // Inserts Text at the start of Side's first line as an edit of the session.
  static void EditSide(TLineSession& Session, TFileSide Side, const std::string& Text)
  {
    TVtLineList& list = Session.GetCon(Side)->List();
    TVtEditStack& stack = Session.EditStack();
    stack.BeginAdd(1, nullptr);
    stack.Add(list.InsertCreate({0, 1}, {TVtLine{Text, leNone}}), true);
    stack.EndAdd(nullptr, 1);
  }

  TLineTestKindsScope Kinds;
  TTestFolder Settings;
  TTestFolder Folder;
  std::vector<std::unique_ptr<TFileSession>> Sessions;
};

TEST_F(TLineSessionTest, TheCodePageComesFromTheOverrideElseTheFormatElseDetection)
{
  const std::string latin1 = "Gr\xFC\xDF" "e\n";
  const std::string utf8 = "Gr\xC3\xBC\xC3\x9F" "e\n";
  const std::string utf16 = std::string("\xFF\xFE" "G\0r\0\xFC\0\xDF\0" "e\0\n\0", 14);
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::uint32_t FormatCodePage;
    std::int32_t Override;
    std::string WantText;
    TVtCodePage WantCodePage;
    std::string WantError;
  };
  const TCase cases[] = {
      {"detected", utf16, TLineFileFormat::CodePageAuto, -1, utf8, CP_UTF16LE_BOM, ""},
      {"the format's", latin1, 1252, -1, utf8, 1252, ""},
      {"the override's", latin1, TLineFileFormat::CodePageAuto, 1252, utf8, 1252, ""},
      {"the override wins", latin1, 1252, CP_UTF8, "Gr\xEF\xBF\xBD\xEF\xBF\xBD" "e\n", CP_UTF8,
       "File Encoding Error (Line 1)"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TLineTestSession& session = NewSession();
    session.SetSpecs(fsLeft, File("l.txt", c.Bytes));
    session.SetSpecs(fsRight, File("r.txt", utf8));
    Load(session);
    session.GetFormats(fsLeft)->SetCodePage(c.FormatCodePage);
    session.GetCon(fsLeft)->SetCodePageAlt(c.Override);
    Load(session);
    EXPECT_EQ(SideText(session, fsLeft), c.WantText);
    EXPECT_EQ(session.GetCon(fsLeft)->List().GetCodePage(), c.WantCodePage);
    EXPECT_EQ(session.GetCon(fsLeft)->ErrorMsg(), c.WantError);
  }
}

// A change of CtrlZIsEOF parses the bytes read before again; a change of the
// conversion, or an edited side, reads the file again.
TEST_F(TLineSessionTest, FormatChangesReparseTheCopyOrReadTheFileAgain)
{
  TLineTestSession& session = NewSession();
  const std::string left = File("l.txt", "a\nb\x1A" "c\n");
  session.SetSpecs(fsLeft, left);
  session.SetSpecs(fsRight, File("r.txt", "a\n"));
  Load(session);
  ASSERT_EQ(SideText(session, fsLeft), "a\nb\x1A" "c\n");
  const int compared = session.CompareCount;

  WriteTestFile(left, "new\x1A" "bytes\n");
  session.GetFormats(fsLeft)->SetCtrlZIsEOF(true);
  Load(session);
  EXPECT_EQ(SideText(session, fsLeft), "a\nb");
  EXPECT_EQ(session.CompareCount, compared + 1);

  // The edited list no longer matches its source: the file is read again.
  EditSide(session, fsLeft, "x");
  session.GetFormats(fsLeft)->SetCtrlZIsEOF(false);
  Load(session);
  EXPECT_EQ(SideText(session, fsLeft), "new\x1A" "bytes\n");

  WriteTestFile(left, "third\n");
  session.GetFormats(fsLeft)->SetConvertKindInt(static_cast<std::int32_t>(TTextConvertKind::convertSort));
  Load(session);
  EXPECT_EQ(SideText(session, fsLeft), "third\n");
  EXPECT_FALSE(session.GetCon(fsRight)->GetNeeds(1));
}

TEST_F(TLineSessionTest, AnInvalidByteSequenceNamesItsLine)
{
  std::string text;
  for (int i = 1; i <= 11; ++i) text += "line " + std::to_string(i) + "\n";
  text += "bad \xC3\x28 here\nline 13\n";
  TLineTestSession& session = NewSession();
  session.SetSpecs(fsLeft, File("l.txt", text));
  session.SetSpecs(fsRight, File("r.txt", text));
  session.GetCon(fsLeft)->SetCodePageAlt(CP_UTF8);
  Load(session);
  EXPECT_EQ(session.GetCon(fsLeft)->ErrorMsg(), "File Encoding Error (Line 12)");
  EXPECT_EQ(session.GetCon(fsLeft)->List().GetCount(), 14);
  EXPECT_EQ(session.GetAllJobStatus(), jcsError);
}

// A side given no code page whose detected one cannot decode it is read in
// ISO-8859-1, which keeps every byte: the comparison has its result, the log
// says so once, and a save writes the same bytes back. A code page the user
// gave keeps the encoding error.
TEST_F(TLineSessionTest, ASideItsDetectedCodePageCannotDecodeIsReadInLatin1)
{
  // "Vyvodyt' informaciju" in KOI8-U: no UTF-8.
  const std::string koi8 = "\xF7\xC9\xD7\xCF\xC4\xC9\xD4\xD8 \xA6\xCE\xC6\xCF\xD2\xCD\xC1\xC3\xA6\xC0\n";
  // A first block of UTF-8, which the detection takes for UTF-8.
  std::string utf8;
  while (utf8.size() <= TVtLineParser::BlockSize) utf8 += "Gr\xC3\xBC\xC3\x9F" "e aus der Datei\n";
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::int32_t Override;
    std::string Error;  // empty: read in the fallback
  };
  const TCase cases[] = {
      {"UTF-8, then KOI8-U", utf8 + koi8 + "end\n", -1, ""},
      {"too short for the detector", "\xE9\xE8\n", -1, ""},
      {"KOI8-U given as UTF-8", koi8, CP_UTF8, "File Encoding Error (Line 1)"},
  };
  Log->SetMaxSize(100);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Log->Clear();
    TLineTestSession& session = NewSession();
    session.SetSpecs(fsLeft, File("l.txt", c.Bytes));
    session.SetSpecs(fsRight, File("r.txt", c.Bytes + koi8));
    session.GetCon(fsLeft)->SetCodePageAlt(c.Override);
    Load(session);
    TLineContent& left = *session.GetCon(fsLeft);
    EXPECT_EQ(left.ErrorMsg(), c.Error);
    if (!c.Error.empty()) {
      EXPECT_EQ(session.GetAllJobStatus(), jcsError);
      EXPECT_THAT(LogTexts(), testing::Not(testing::Contains(testing::HasSubstr("ISO-8859-1"))));
      continue;
    }
    EXPECT_EQ(session.GetAllJobStatus(), jcsSuccess);
    EXPECT_EQ(session.GetCompareStatus2(), fcsSigMod);
    EXPECT_EQ(left.List().GetCodePage(), CP_LATIN1);
    EXPECT_THAT(LogTexts(), testing::Contains(testing::AllOf(testing::HasSubstr("Left"), testing::HasSubstr("l.txt"),
                                                             testing::HasSubstr("ISO-8859-1"))));
    const std::vector<std::string> logged = LogTexts();
    EXPECT_EQ(std::count_if(logged.begin(), logged.end(),
                            [](const std::string& T) { return T.find("l.txt") != std::string::npos; }),
              1);
    const std::string copy = Folder.File("saved.txt");
    EXPECT_EQ(left.SaveAs(copy, nullptr), "");
    EXPECT_TRUE(ReadTestFile(copy) == c.Bytes);
  }
}

TEST_F(TLineSessionTest, AComparisonCancelledWhileReadingKeepsTheLinesReadAndSaysCancelled)
{
  std::string text;
  for (int i = 1; i <= 2000; ++i) text += "line " + std::to_string(i) + "\n";
  TLineTestSession& session = NewSession();
  session.SetSpecs(fsLeft, File("l.txt", text));
  session.SetSpecs(fsRight, File("r.txt", text));
  session.CancelAtLine = 300;
  Load(session);
  EXPECT_EQ(session.JobStatus(), jcsCancelled);
  TLineContent& left = *session.GetCon(fsLeft);
  EXPECT_EQ(left.ErrorMsg(), "Cancelled");
  EXPECT_TRUE(left.List().GetLoaded());
  const std::int32_t count = left.List().GetCount();
  EXPECT_GT(count, 300);
  EXPECT_LT(count, 2000);
  EXPECT_EQ(left.List().GetItems(count - 1)->Text, "line " + std::to_string(count));

  // The next run reads the side anew.
  session.CancelAtLine = -1;
  Load(session);
  EXPECT_EQ(left.ErrorMsg(), "");
  EXPECT_EQ(left.List().GetCount(), 2001);
  EXPECT_THAT(session.GetCompareStatus2(), testing::AnyOf(fcsNoMod, fcsBinaryNoMod));
}

TEST_F(TLineSessionTest, BinaryContentIsShownAndAMergeRefusesIt)
{
  const std::string binary("\x7F" "ELF\0\0\0\x01\x02\0\0\0\0", 13);
  TLineTestSession& compare = NewSession();
  compare.SetSpecs(fsLeft, File("bin", binary));
  compare.SetSpecs(fsRight, File("r.txt", "text\n"));
  Load(compare);
  EXPECT_TRUE(compare.GetCon(fsLeft)->IsBinary());
  EXPECT_EQ(compare.GetCon(fsLeft)->GetConvertedMsg(), "Binary");
  EXPECT_EQ(compare.GetCon(fsRight)->GetConvertedMsg(), "");
  EXPECT_EQ(compare.GetCon(fsLeft)->ErrorMsg(), "");

  auto& merge = NewSession<TLineTestMergeSession>();
  merge.SetSpecs(fsLeft, Folder.File("bin"));
  merge.SetSpecs(fsRight, Folder.File("r.txt"));
  merge.SetSpecs(fsCenter, Folder.File("r.txt"));
  Load(merge);
  EXPECT_EQ(merge.GetCon(fsLeft)->ErrorMsg(), "Content Uneditable");
  EXPECT_EQ(merge.GetCon(fsRight)->ErrorMsg(), "");
}

// A side larger than the whole-read limit is copied into a temporary file of
// the private temporary folder while parsed, which goes with the content.
TEST_F(TLineSessionTest, TheTemporaryCopyIsPrivateAndGoesWithTheContent)
{
  std::string large;
  while (large.size() <= (1u << 20)) large += "one\ntwo\n";
  TLineTestSession& session = NewSession();
  session.SetSpecs(fsLeft, File("l.txt", large));
  session.SetSpecs(fsRight, File("r.txt", "one\n"));
  Load(session);
  EXPECT_EQ(dynamic_cast<TMemoryStream*>(session.GetCon(fsLeft)->Stream()), nullptr);
  const std::string tmp = session.GetCon(fsLeft)->GetTmpSpec();
  EXPECT_EQ(ReadTestFile(tmp), large);
  EXPECT_EQ(tmp.rfind(Folder.Path(), 0), std::string::npos);
  struct stat file, folder;
  ASSERT_EQ(stat(tmp.c_str(), &file), 0);
  ASSERT_EQ(stat(VtExtractFileDir(tmp).c_str(), &folder), 0);
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  Sessions.clear();
  EXPECT_FALSE(VtFileExists(tmp));
}

// A small local side is read whole into memory, with no temporary copy: what
// was read stays as read when the file changes afterwards, also for a merge.
TEST_F(TLineSessionTest, ASmallSideIsReadWholeAndKeepsWhatWasRead)
{
  TLineTestSession& session = NewSession();
  session.SetSpecs(fsLeft, File("l.txt", "one\ntwo\n"));
  session.SetSpecs(fsRight, File("r.txt", "one\n"));
  Load(session);
  auto& merge = NewSession<TLineTestMergeSession>();
  for (TFileSide side : {fsLeft, fsRight, fsCenter}) merge.SetSpecs(side, Folder.File("r.txt"));
  Load(merge);
  WriteTestFile(Folder.File("l.txt"), "ONE\nTWO\n");
  WriteTestFile(Folder.File("r.txt"), "ONE\n");
  EXPECT_NE(dynamic_cast<TMemoryStream*>(session.GetCon(fsLeft)->Stream()), nullptr);
  EXPECT_EQ(SideText(session, fsLeft), "one\ntwo\n");
  EXPECT_EQ(SideText(session, fsRight), "one\n");
  for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
    SCOPED_TRACE(side);
    EXPECT_EQ(merge.GetCon(side)->ErrorMsg(), "");
    EXPECT_EQ(SideText(merge, side), "one\n");
  }
}

// A large file is copied once its lines are counted, not by the reader:
// once the jobs ended the side reads the copy, so a later change of the
// file in place alters no line.
TEST_F(TLineSessionTest, ALargeFileIsReadFromItsCopyOnceTheJobsEnded)
{
  std::string text;
  for (int i = 0; i < 200000; ++i) text += "line " + std::to_string(i) + "\n";
  ASSERT_GT(static_cast<std::int64_t>(text.size()), TVtLineList::CountOnlyBytes);
  TLineTestSession& session = NewSession();
  const std::string left = File("l.txt", text);
  session.SetSpecs(fsLeft, left);
  session.SetSpecs(fsRight, File("r.txt", "line 0\n"));
  Load(session);
  TLineContent& con = *session.GetCon(fsLeft);
  EXPECT_EQ(ReadTestFile(con.GetTmpSpec()), text);

  // The same size, other bytes, a later modification time.
  {
    std::fstream file(left, std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(text.size() / 2));
    file.write("XXXX", 4);
  }
  struct stat st;
  ASSERT_EQ(stat(left.c_str(), &st), 0);
  const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 10, st.st_mtim.tv_nsec}};
  ASSERT_EQ(utimensat(AT_FDCWD, left.c_str(), times, 0), 0);
  EXPECT_EQ(SideText(session, fsLeft), text);
}

TEST_F(TLineSessionTest, CodePageOverridesAreStoredPerSideExceptAsClassDefaults)
{
  TLineTestSession& session = NewSession();
  session.GetCon(fsRight)->SetCodePageAlt(1252);
  session.GetCon(fsLeft)->SetCodePageAlt(-5);
  EXPECT_EQ(session.GetCon(fsLeft)->CodePageAlt(), -1);
  TVtSettingsTree tree("junk");
  session.SaveEx(&tree, false);
  TVtXMLElement* element = tree.ElementOf("CodePageOverride");
  ASSERT_NE(element, nullptr);
  EXPECT_EQ(SessionStoredValue(element, "Right"), "1252");
  EXPECT_EQ(SessionStoredValue(element, "Left"), "<none>");

  TLineTestSession& reread = NewSession();
  reread.GetCon(fsLeft)->SetCodePageAlt(437);
  reread.LoadEx(&tree);
  EXPECT_EQ(reread.GetCon(fsLeft)->CodePageAlt(), -1);
  EXPECT_EQ(reread.GetCon(fsRight)->CodePageAlt(), 1252);

  reread.SetDefaultsMode(true);
  TVtSettingsTree defaults("junk");
  reread.SaveEx(&defaults, false);
  EXPECT_EQ(defaults.ElementOf("CodePageOverride"), nullptr);
  reread.LoadEx(&tree);
  EXPECT_EQ(reread.GetCon(fsRight)->CodePageAlt(), -1);
}

// The stand-ins the other file-session tests open through the class
// variables: registered only while the scope lives; a patch keeps only its
// left spec and reads its sides without comparing them.
TEST_F(TLineSessionTest, TheTestKindsStandInForTheTextKinds)
{
  EXPECT_EQ(TextCompareSessionClass, &TLineTestSession::ClassRec);
  EXPECT_EQ(TextMergeSessionClass->Verb(), verbMerge);
  EXPECT_EQ(TextPatchSessionClass->Verb(), verbPatch);
  {
    TLineTestKindsScope inner;
    EXPECT_EQ(TextPatchSessionClass, &TLineTestPatchSession::ClassRec);
  }
  EXPECT_EQ(TextPatchSessionClass, &TLineTestPatchSession::ClassRec);

  auto& patch = NewSession<TLineTestPatchSession>();
  patch.SetSpecs(fsLeft, File("fix.diff", "--- a\n+++ b\n"));
  patch.SetSpecs(fsRight, File("r.txt", "text\n"));
  EXPECT_EQ(patch.GetSpecs(fsRight), "");
  Load(patch);
  EXPECT_EQ(patch.JobStatus(), jcsSuccess);
  EXPECT_EQ(patch.GetCon(fsLeft)->ErrorMsg(), "");
  EXPECT_EQ(patch.GetCon(fsRight)->ErrorMsg(), "");
  EXPECT_EQ(SideText(patch, fsLeft), "--- a\n+++ b\n");
  EXPECT_FALSE(patch.GetCon(fsRight)->GetExists());
}

// Saving in another line format needs the user's word when its code page
// or its Ctrl-Z handling differs from the side's.
TEST_F(TLineSessionTest, SavingInAFormatOfAnotherCodePageOrCtrlZNeedsConfirming)
{
  TLineTestSession& session = NewSession();
  const TLineContent& con = *session.GetCon(fsLeft);
  const TLineFileFormat& own = *session.GetFormats(fsLeft);
  TTextFormat same, codePage, ctrlZ;
  for (TTextFormat* format : {&same, &codePage, &ctrlZ}) {
    format->SetCodePage(own.CodePage());
    format->SetCtrlZIsEOF(own.CtrlZIsEOF());
  }
  codePage.SetCodePage(own.CodePage() == 1252 ? 437 : 1252);
  ctrlZ.SetCtrlZIsEOF(!own.CtrlZIsEOF());
  EXPECT_FALSE(con.ConfirmSave(same));
  EXPECT_TRUE(con.ConfirmSave(codePage));
  EXPECT_TRUE(con.ConfirmSave(ctrlZ));
}

// An outside load conversion writes into the side's temporary file, from
// which the lines are parsed; a merge refuses a side whose converted text
// cannot be saved back.
TEST_F(TLineSessionTest, AnOutsideConversionIsParsedFromTheTemporaryFile)
{
  const auto sortFormat = [](TLineSession& Session, TFileSide Side, bool NoEdit) {
    TLineFileFormat& format = *Session.GetFormats(Side);
    format.SetConvertKindInt(static_cast<std::int32_t>(TTextConvertKind::convertApp));
    format.SetConvertLoadApp("sort -o %t %s");
    format.SetConvertNoEdit(NoEdit);
  };
  TLineTestSession& session = NewSession();
  session.SetSpecs(fsLeft, File("l.txt", "pear\napple\n"));
  session.SetSpecs(fsRight, File("r.txt", "apple\npear\n"));
  Load(session);
  sortFormat(session, fsLeft, false);
  session.GetCon(fsRight)->InitText("pear\napple\n", "pasted");
  sortFormat(session, fsRight, false);
  Load(session);
  for (TFileSide side : {fsLeft, fsRight}) {
    SCOPED_TRACE(side);
    TLineContent& con = *session.GetCon(side);
    EXPECT_EQ(con.ErrorMsg(), "");
    EXPECT_EQ(SideText(session, side), "apple\npear\n");
    EXPECT_EQ(con.GetConvertedMsg(), "Converted");
    EXPECT_EQ(con.Stream(), nullptr);
    EXPECT_EQ(ReadTestFile(con.GetTmpSpec()), "apple\npear\n");
  }
  EXPECT_EQ(ReadTestFile(Folder.File("l.txt")), "pear\napple\n");

  auto& merge = NewSession<TLineTestMergeSession>();
  for (TFileSide side : {fsLeft, fsRight, fsCenter}) merge.SetSpecs(side, Folder.File("l.txt"));
  Load(merge);
  sortFormat(merge, fsLeft, true);
  sortFormat(merge, fsRight, false);
  Load(merge);
  EXPECT_EQ(merge.GetCon(fsLeft)->ErrorMsg(), "Content Uneditable");
  EXPECT_EQ(merge.GetCon(fsRight)->ErrorMsg(), "");
}

// What the session tells the view.
struct TLineViewProbe {
  int MaxNumChanges = 0;
  std::vector<TFileSide> NeedsSaveChanges;
  void MaxNumChanged(void*) { ++MaxNumChanges; }
  void NeedsSaveChanged(void*, TFileSide Side) { NeedsSaveChanges.push_back(Side); }
};

TEST_F(TLineSessionTest, EditsAreAnnouncedAndDiscardingParsesTheSideAgain)
{
  TLineTestSession& session = NewSession();
  session.SetSpecs(fsLeft, File("l.txt", "one\ntwo\n"));
  session.SetSpecs(fsRight, File("r.txt", "one\n"));
  Load(session);
  TLineViewProbe probe;
  session.OnMaxNumChanged = VtMethod<&TLineViewProbe::MaxNumChanged>(&probe);
  session.OnConNeedsSaveChanged = VtMethod<&TLineViewProbe::NeedsSaveChanged>(&probe);

  TVtLineList& list = session.GetCon(fsLeft)->List();
  TVtEditStack& stack = session.EditStack();
  stack.BeginAdd(1, nullptr);
  stack.Add(list.InsertCreate({0, 1}, {TVtLine{"new", leLF}, TVtLine{"", leNone}}), true);
  stack.EndAdd(nullptr, 1);
  RunUntil([&] { return probe.MaxNumChanges > 0; }, 1000);
  EXPECT_GE(probe.MaxNumChanges, 1);
  EXPECT_THAT(probe.NeedsSaveChanges, testing::Contains(fsLeft));
  EXPECT_TRUE(session.GetCon(fsLeft)->GetNeedsSave());
  EXPECT_EQ(SideText(session, fsLeft), "new\none\ntwo\n");

  // The edits go; the edited list no longer matches its source, so the file
  // is read again. A side without edits is only parsed again.
  WriteTestFile(Folder.File("l.txt"), "changed\n");
  session.ConDiscard(fsLeft);
  EXPECT_TRUE(session.GetCon(fsLeft)->GetNeeds(1));
  session.ConDiscard(fsRight);
  EXPECT_TRUE(session.GetCon(fsRight)->GetNeeds(2));
  EXPECT_FALSE(session.GetCon(fsRight)->GetNeeds(1));
  Load(session);
  EXPECT_FALSE(session.GetCon(fsLeft)->GetNeedsSave());
  EXPECT_EQ(SideText(session, fsLeft), "changed\n");
  EXPECT_EQ(SideText(session, fsRight), "one\n");
}

// Clipboard text is UTF-8 whatever code page the side is given, and is
// parsed from a copy of its own.
TEST_F(TLineSessionTest, ClipboardTextIsReadAsUtf8FromACopy)
{
  TLineTestSession& session = NewSession();
  session.GetCon(fsLeft)->InitText("Gr\xC3\xBC\xC3\x9F" "e\n", "pasted");
  session.GetCon(fsLeft)->SetCodePageAlt(1252);
  session.SetSpecs(fsRight, File("r.txt", "Gr\xC3\xBC\xC3\x9F" "e\n"));
  Load(session);
  TLineContent& left = *session.GetCon(fsLeft);
  EXPECT_EQ(left.ErrorMsg(), "");
  EXPECT_EQ(SideText(session, fsLeft), "Gr\xC3\xBC\xC3\x9F" "e\n");
  EXPECT_EQ(left.List().GetCodePage(), CP_UTF8);
  EXPECT_EQ(left.Stream(), nullptr);
  EXPECT_EQ(ReadTestFile(left.GetTmpSpec()), "Gr\xC3\xBC\xC3\x9F" "e\n");
  EXPECT_EQ(session.GetCompareStatus2(), fcsNoMod);
}

// ---------------------------------------------------------------------------
// Saving a line side

// What the view answers to the code-page question, and what it was asked.
struct TLineCodePageProbe {
  bool Accept = false;
  // The code pages to answer in turn; the one asked about when none is left.
  std::vector<std::uint32_t> Choose;
  std::vector<std::pair<TFileSide, std::uint32_t>> Asked;
  void CodePageError(void*, TFileSide Side, std::uint32_t CodePage, const TFileCodePageDoneProc& Done)
  {
    Asked.emplace_back(Side, CodePage);
    const std::size_t turn = Asked.size() - 1;
    Done(Accept, turn < Choose.size() ? Choose[turn] : CodePage);
  }
};

class TLineSaveTest : public TLineSessionTest {
protected:
  struct TSaved {
    TJobStatus Status;
    std::string Bytes;
    std::uint32_t CodePage;
  };
  // Writes Side in CodePage on a job thread, as a save job does.
  TSaved SaveSide(TLineSession& Session, TFileSide Side, std::uint32_t CodePage)
  {
    TJobContext* context = NewContext(true);
    TMemoryStream out;
    auto* job = context->MakeJob<TTestJob>([&](TTestJob& J) { Session.GetCon(Side)->SaveRunEx(&J, CodePage, out); });
    context->Run();
    context->WaitFor();
    std::string bytes(static_cast<std::size_t>(out.Size()), '\0');
    out.SetPosition(0);
    if (!bytes.empty()) out.ReadBuffer(bytes.data(), out.Size());
    return {job->Status(), bytes, CodePage};
  }

  TLineTestSession& Loaded(const std::string& Text)
  {
    TLineTestSession& session = NewSession();
    session.SetSpecs(fsLeft, File("l.txt", Text));
    session.SetSpecs(fsRight, File("r.txt", Text));
    Load(session);
    return session;
  }
};

TEST_F(TLineSaveTest, WithoutAHandlerLostCharactersAreWrittenAndLogged)
{
  TLineTestSession& session = Loaded("plain\nGr\xC3\xBC\xC3\x9F" "e\nmore \xC3\xBC\n");
  const TSaved saved = SaveSide(session, fsLeft, CP_US_ASCII);
  EXPECT_EQ(saved.Status, jsSuccess);
  EXPECT_EQ(saved.Bytes, "plain\nGr??e\nmore ?\n");
  EXPECT_THAT(LogTexts(), testing::Contains(testing::AllOf(testing::HasSubstr("Left"), testing::HasSubstr("20127"),
                                                           testing::HasSubstr("line 2"))));

  // A code page that holds every character logs nothing.
  Log->Clear();
  EXPECT_EQ(SaveSide(session, fsLeft, 1252).Bytes, "plain\nGr\xFC\xDF" "e\nmore \xFC\n");
  EXPECT_THAT(LogTexts(), testing::IsEmpty());
}

TEST_F(TLineSaveTest, ADeclinedCodePageQuestionCancelsTheSaveAndAnAcceptedOneWritesOn)
{
  TLineTestSession& session = Loaded("plain\nGr\xC3\xBC\xC3\x9F" "e\n");
  TLineCodePageProbe probe;
  session.OnCodePageError = VtMethod<&TLineCodePageProbe::CodePageError>(&probe);
  for (bool accept : {false, true}) {
    SCOPED_TRACE(accept);
    probe.Accept = accept;
    probe.Asked.clear();
    const TSaved saved = SaveSide(session, fsLeft, CP_US_ASCII);
    EXPECT_EQ(saved.Status, accept ? jsSuccess : jsCancelled);
    if (accept) {
      EXPECT_EQ(saved.Bytes, "plain\nGr??e\n");
    }
    EXPECT_EQ(saved.CodePage, CP_US_ASCII);
    // Asked once, on the first line the code page cannot hold.
    EXPECT_THAT(probe.Asked, testing::ElementsAre(std::pair{fsLeft, CP_US_ASCII}));
    // The user was asked: nothing to log.
    EXPECT_THAT(LogTexts(), testing::Not(testing::Contains(testing::HasSubstr("20127"))));
  }
  // A code page that holds every character asks nothing.
  probe.Asked.clear();
  EXPECT_EQ(SaveSide(session, fsLeft, CP_UTF8).Status, jsSuccess);
  EXPECT_THAT(probe.Asked, testing::IsEmpty());

  // Another code page chosen: the side is written anew in that one, which is
  // checked in turn (code page 1250 holds both letters: asked no more).
  probe.Choose = {1250};
  const TSaved other = SaveSide(session, fsLeft, CP_US_ASCII);
  EXPECT_EQ(other.Status, jsSuccess);
  EXPECT_EQ(other.Bytes, "plain\nGr\xFC\xDF" "e\n");
  EXPECT_EQ(other.CodePage, 1250u);
  EXPECT_THAT(probe.Asked, testing::ElementsAre(std::pair{fsLeft, CP_US_ASCII}));
}

// A save asked for one of the three line-ending styles writes every line
// with that ending (also an unedited UTF-8 text, otherwise copied byte for
// byte); the side's own style, or none of the three, keeps each line's.
TEST_F(TLineSaveTest, TheChosenLineEndingStyleEndsEveryLine)
{
  TLineTestSession& session = Loaded("one\ntwo\nlast");
  TLineContent& left = *session.GetCon(fsLeft);
  struct TCase {
    const char* Name;
    TVtLineEndingStyle Style;
    std::string Bytes;
  };
  const TCase cases[] = {
      {"Windows", lesWindows, "one\r\ntwo\r\nlast"},
      {"Macintosh", lesMac, "one\rtwo\rlast"},
      {"the side's own", lesUnix, "one\ntwo\nlast"},
      {"no change", lesMixed, "one\ntwo\nlast"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string target = File(std::string("out ") + c.Name + ".txt", "old\n");
    const TFileSaveData data{CP_UTF8, c.Style};
    EXPECT_EQ(left.SaveAs(target, &data), "");
    EXPECT_EQ(ReadTestFile(target), c.Bytes);
  }
}

// Through the session's own save: a declined question keeps the target byte
// for byte; without a handler the loss is written, logged, and the list
// takes the code page it was saved in.
TEST_F(TLineSaveTest, TheSessionsSaveAsksOrLogsAndADeclinedSaveKeepsTheFile)
{
  TLineTestSession& session = Loaded("plain\nGr\xC3\xBC\xC3\x9F" "e\n");
  TLineContent& left = *session.GetCon(fsLeft);
  const TFileSaveData ascii{CP_US_ASCII, lesUnix};
  const std::string target = File("out.txt", "old \xFF bytes\n");

  TLineCodePageProbe probe;
  session.OnCodePageError = VtMethod<&TLineCodePageProbe::CodePageError>(&probe);
  EXPECT_NE(left.SaveAs(target, &ascii), "");
  EXPECT_EQ(ReadTestFile(target), "old \xFF bytes\n");
  EXPECT_THAT(probe.Asked, testing::ElementsAre(std::pair{fsLeft, CP_US_ASCII}));
  EXPECT_EQ(left.List().GetCodePage(), CP_UTF8);
  EXPECT_EQ(session.GetSpecs(fsLeft), Folder.File("l.txt"));

  session.OnCodePageError = {};
  EXPECT_EQ(left.SaveAs(target, &ascii), "");
  EXPECT_EQ(ReadTestFile(target), "plain\nGr??e\n");
  EXPECT_EQ(left.List().GetCodePage(), CP_US_ASCII);
  EXPECT_THAT(LogTexts(), testing::Contains(testing::AllOf(testing::HasSubstr("Left"), testing::HasSubstr("20127"),
                                                           testing::HasSubstr("line 2"))));
}
