// File contents: loading a side from files, pipes and standard input, load
// errors, in-memory sides and load conversions, on real files in a temporary
// folder through the test file kind.
#include "DvFileContent.h"
#include "DvFileSession.h"
#include "Dv/DvFileSessionTestSupport.h"
#include "Dv/DvFormatTestSupport.h"
#include "Dv/DvJobsTestSupport.h"
#include "TestFiles.h"
#include "Vfs/VfsTestStreamResource.h"
#include "VfsFileCache.h"
#include "VfsManagerImpl.h"
#include "VtException.h"
#include "VtMainThread.h"
#include "VtProcess.h"
#include "VtScopeGuard.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using testing::HasSubstr;
using testing::MatchesRegex;

namespace {

// Standard input replaced by a pipe for the life of the object; the test
// writes to Writer.
class TFileContentStdinPipe {
public:
  TFileContentStdinPipe()
  {
    FSaved = ::dup(0);
    int fds[2];
    EXPECT_EQ(::pipe(fds), 0);
    ::dup2(fds[0], 0);
    ::close(fds[0]);
    Writer = fds[1];
  }
  ~TFileContentStdinPipe()
  {
    CloseWriter();
    ::dup2(FSaved, 0);
    ::close(FSaved);
  }
  void CloseWriter()
  {
    if (Writer >= 0) ::close(Writer);
    Writer = -1;
  }
  int Writer = -1;

private:
  int FSaved = -1;
};

// Writes Data in pieces of Piece bytes, then closes the pipe.
void FileContentFeed(TFileContentStdinPipe& Pipe, const std::string& Data, std::size_t Piece)
{
  for (std::size_t at = 0; at < Data.size(); at += Piece) {
    const std::size_t n = std::min(Piece, Data.size() - at);
    ASSERT_EQ(::write(Pipe.Writer, Data.data() + at, n), static_cast<ssize_t>(n));
  }
  Pipe.CloseWriter();
}

std::string FileContentPattern(std::size_t Size)
{
  std::string data(Size, '\0');
  for (std::size_t i = 0; i < Size; ++i) data[i] = static_cast<char>('a' + (i * 7 + i / 65536) % 26);
  return data;
}

}  // namespace

class TFileContentTest : public TJobsTest {
protected:
  TFileTestFormatStore Formats;
  TTestFolder Folder;
  TFileTestSession Session;
  TFileTestContent& Left() { return *Session.Content(fsLeft); }
  TFileTestContent& Right() { return *Session.Content(fsRight); }
};

// Megabytes through standard input arrive whole, in any piece sizes; the side
// takes a title with the time and compares like a file.
TEST_F(TFileContentTest, StandardInputOfMegabytesIsReadWhole)
{
  const std::string data = FileContentPattern(3 * 1024 * 1024 + 4321);
  WriteTestFile(Folder.File("right.txt"), data);
  TFileContentStdinPipe pipe;
  std::thread writer([&] { FileContentFeed(pipe, data, 10000); });
  Session.SetSpecs(fsLeft, "stdin://");
  Session.SetSpecs(fsRight, Folder.File("right.txt"));
  ASSERT_TRUE(FileTestRun(Session));
  writer.join();
  EXPECT_EQ(Left().ErrorMsg(), "");
  EXPECT_EQ(Left().Bytes().size(), data.size());
  EXPECT_TRUE(Left().Bytes() == data);
  EXPECT_THAT(Left().Title(), MatchesRegex("Stdin at [0-9][0-9]:[0-9][0-9]:[0-9][0-9]"));
  EXPECT_EQ(Session.GetCompareStatus2(), fcsNoMod);
  EXPECT_EQ(Session.JobStatus(), jcsSuccess);
}

// An empty pipe is an empty side, not an error; "pipe://" is the program's
// standard input too.
TEST_F(TFileContentTest, AnEmptyPipeGivesAnEmptySide)
{
  WriteTestFile(Folder.File("empty.txt"), "");
  TFileContentStdinPipe pipe;
  pipe.CloseWriter();
  Session.SetSpecs(fsLeft, "pipe://");
  Session.SetSpecs(fsRight, Folder.File("empty.txt"));
  ASSERT_TRUE(FileTestRun(Session));
  EXPECT_EQ(Left().ErrorMsg(), "");
  EXPECT_EQ(Left().Bytes(), "");
  ASSERT_NE(Left().GetClipStream(), nullptr);
  EXPECT_EQ(Left().GetClipStream()->Size(), 0);
  EXPECT_THAT(Left().Title(), HasSubstr("Pipe at "));
  EXPECT_EQ(Session.GetAllJobStatus(), jcsSuccess);
  EXPECT_EQ(Session.GetCompareStatus2(), fcsNoMod);
}

// Past the limit the load fails with a message instead of growing on.
TEST_F(TFileContentTest, AStandardInputPastTheLimitFailsClearly)
{
  struct TRestore {
    std::int64_t Limit = TFileContent::PipeLimit();
    ~TRestore() { TFileContent::SetPipeLimit(Limit); }
  } restore;
  TFileContent::SetPipeLimit(100000);
  TFileContentStdinPipe pipe;
  // More than a pipe buffer: the writer must not block once the reader stops.
  std::thread writer([&] {
    const std::string data(300000, 'x');
    std::size_t at = 0;
    while (at < data.size()) {
      const ssize_t n = ::write(pipe.Writer, data.data() + at, std::min<std::size_t>(4096, data.size() - at));
      if (n <= 0) break;
      at += static_cast<std::size_t>(n);
    }
    pipe.CloseWriter();
  });
  ::signal(SIGPIPE, SIG_IGN);
  Session.SetSpecs(fsLeft, "stdin://");
  Session.SetSpecs(fsRight, Folder.File("missing"));
  ASSERT_TRUE(FileTestRun(Session));
  // The reader is gone: drain nothing more, let the writer end.
  ::dup2(::open("/dev/null", O_RDONLY), 0);
  writer.join();
  EXPECT_THAT(Left().ErrorMsg(), HasSubstr("more than 100000 bytes"));
  EXPECT_EQ(Left().Bytes(), "");
  EXPECT_EQ(Session.GetAllJobStatus(), jcsError);
}

// A named pipe fed by another process is read until that process closes it;
// the side then stands as "pipe://".
TEST_F(TFileContentTest, ANamedPipeWithAWriterProcessIsRead)
{
  const std::string fifo = Folder.File("feed");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  WriteTestFile(Folder.File("right.txt"), "from the writer\n");
  TVtProcess writer;
  TVtProcessStartInfo info;
  info.Argv = {"/bin/sh", "-c", "sleep 0.2; printf 'from the writer\\n' > \"$1\"", "sh", fifo};
  writer.Start(info);
  ASSERT_TRUE(writer.Started());
  Session.SetSpecs(fsLeft, fifo);
  Session.SetSpecs(fsRight, Folder.File("right.txt"));
  ASSERT_TRUE(FileTestRun(Session));
  writer.WaitFor(std::chrono::milliseconds(5000));
  EXPECT_EQ(Left().ErrorMsg(), "");
  EXPECT_EQ(Left().Bytes(), "from the writer\n");
  EXPECT_EQ(Left().Spec(), "pipe://");
  EXPECT_THAT(Left().Title(), HasSubstr("Pipe at "));
  EXPECT_EQ(Session.GetCompareStatus2(), fcsNoMod);
}

// A named pipe nobody writes to holds no worker: cancelling ends the load at
// once and the session reports the cancellation.
TEST_F(TFileContentTest, ANamedPipeWithoutAWriterIsCancelledWithinASecond)
{
  const std::string fifo = Folder.File("silent");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  WriteTestFile(Folder.File("right.txt"), "r");
  Session.SetSpecs(fsLeft, fifo);
  Session.SetSpecs(fsRight, Folder.File("right.txt"));
  Session.ProcessChanges();
  RunFor(200);
  EXPECT_EQ(Session.JobStatus(), jcsRunning);
  const auto start = std::chrono::steady_clock::now();
  Session.CancelAndWaitFor();
  ASSERT_TRUE(FileTestWait(Session));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(Session.JobStatus(), jcsCancelled);
  EXPECT_EQ(Session.ExitCode(), 100);
}

// Setting the same spec again looks for a side whose file was missing; a side
// that loaded is not read again.
TEST_F(TFileContentTest, TheSameSpecAgainReloadsOnlyAMissingSide)
{
  WriteTestFile(Folder.File("left.txt"), "same");
  Session.SetSpecs(fsLeft, Folder.File("left.txt"));
  Session.SetSpecs(fsRight, Folder.File("right.txt"));
  ASSERT_TRUE(FileTestRun(Session));
  EXPECT_EQ(Right().ErrorMsg(), "File Not Found (" + Folder.File("right.txt") + ")");
  EXPECT_EQ(Session.GetAllJobStatus(), jcsError);
  EXPECT_EQ(Left().Reads(), 1);

  WriteTestFile(Folder.File("right.txt"), "same");
  Session.SetSpecs(fsLeft, Folder.File("left.txt"));
  EXPECT_FALSE(Left().GetHasNeeds());
  Session.SetSpecs(fsRight, Folder.File("right.txt"));
  EXPECT_TRUE(Right().GetNeeds(0));
  ASSERT_TRUE(FileTestRun(Session));
  EXPECT_EQ(Left().Reads(), 1);
  EXPECT_EQ(Right().Reads(), 1);
  EXPECT_EQ(Right().ErrorMsg(), "");
  EXPECT_EQ(Session.GetAllJobStatus(), jcsSuccess);
  EXPECT_EQ(Session.GetCompareStatus2(), fcsBinaryNoMod);
}

// A stand-in for the GUI's clipboard reader: answers what the case put in
// FileContentFakeClip and notes how it was asked.
struct TFileContentFakeClipboard {
  enum TAnswer : std::uint8_t { Text, Bytes, Nothing, Fails };
  TAnswer Answer = Text;
  std::string Data;
  std::vector<TFileClipKind> Asked;
  bool OffMainThread = false;
};

TFileContentFakeClipboard FileContentFakeClip;

std::unique_ptr<TStream> FileContentFakeReader(TFileClipKind Kind)
{
  TFileContentFakeClipboard& clip = FileContentFakeClip;
  clip.Asked.push_back(Kind);
  if (!VtIsMainThread()) clip.OffMainThread = true;
  std::unique_ptr<TStream> stream;
  switch (clip.Answer) {
  case TFileContentFakeClipboard::Text: stream = std::make_unique<TFileUtf8MemoryStream>(); break;
  case TFileContentFakeClipboard::Bytes: stream = std::make_unique<TMemoryStream>(); break;
  case TFileContentFakeClipboard::Nothing: return nullptr;
  case TFileContentFakeClipboard::Fails: throw EVtException("the clipboard is owned by nobody");
  }
  // Left at its end: the side must read it from the start.
  stream->WriteBuffer(clip.Data.data(), static_cast<std::int64_t>(clip.Data.size()));
  return stream;
}

// A clipboard side is read through the installed reader on the main thread,
// asking for the kind its noun fits; what the clipboard holds decides the
// side's data, and a clipboard without data or a failing read is
// "Unsupported Clipboard". Read again, the side takes the new data.
TEST_F(TFileContentTest, ClipboardSidesAreReadThroughTheInstalledReader)
{
  struct TCase {
    const char* Name;
    TFileContentFakeClipboard::TAnswer Answer;
    std::string Data;
    std::string Message;
    bool Utf8;
    TFileCompareStatus Status;
  };
  const std::string bytes("\x00\xAB\x10", 3);
  const TCase cases[] = {
      {"text", TFileContentFakeClipboard::Text, "same \xC3\xA9\n", "", true, fcsNoMod},
      {"other text", TFileContentFakeClipboard::Text, "other\n", "", true, fcsSigMod},
      {"bytes", TFileContentFakeClipboard::Bytes, bytes, "", false, fcsSigMod},
      {"nothing", TFileContentFakeClipboard::Nothing, "", "Unsupported Clipboard", false, fcsUnknownMod},
      {"failing read", TFileContentFakeClipboard::Fails, "", "Unsupported Clipboard", false, fcsUnknownMod},
  };
  WriteTestFile(Folder.File("right.txt"), "same \xC3\xA9\n");
  FileContentSetClipboardReader(&FileContentFakeReader);
  const auto restore = VtOnScopeExit([] { FileContentSetClipboardReader(nullptr); });
  TFileTestSession session;
  session.SetSpecs(fsRight, Folder.File("right.txt"));
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FileContentFakeClip = {c.Answer, c.Data, {}, false};
    // Set anew, so that the clipboard is read again.
    session.SetSpecs(fsLeft, "");
    session.SetSpecs(fsLeft, "clipboard://");
    ASSERT_TRUE(FileTestRun(session));
    TFileTestContent& left = *session.Content(fsLeft);
    EXPECT_THAT(FileContentFakeClip.Asked, testing::ElementsAre(TFileClipKind::Text));
    EXPECT_FALSE(FileContentFakeClip.OffMainThread);
    EXPECT_EQ(left.ErrorMsg(), c.Message);
    EXPECT_THAT(left.Title(), MatchesRegex("Clipboard at [0-9][0-9]:[0-9][0-9]:[0-9][0-9]"));
    EXPECT_EQ(left.Spec(), "clipboard://");
    EXPECT_EQ(left.GetCodePageNoEdit(), c.Utf8);
    if (c.Message.empty()) {
      EXPECT_EQ(left.Bytes(), c.Data);
      EXPECT_EQ(session.GetAllJobStatus(), jcsSuccess);
    } else {
      EXPECT_EQ(left.GetClipStream(), nullptr);
      EXPECT_EQ(session.GetAllJobStatus(), jcsError);
    }
    EXPECT_EQ(session.GetCompareStatus2(), c.Status);
  }
}

// Each noun asks for the clipboard data it can show.
TEST(FileContentClipKind, FitsTheNoun)
{
  const std::pair<TSessionNoun, TFileClipKind> cases[] = {
      {nounPix, TFileClipKind::Picture}, {nounReg, TFileClipKind::Text},  {nounTable, TFileClipKind::Text},
      {nounText, TFileClipKind::Text},   {nounXML, TFileClipKind::Text},  {nounHex, TFileClipKind::Hex},
      {nounOther, TFileClipKind::Hex},
  };
  for (const auto& [noun, kind] : cases) {
    SCOPED_TRACE(static_cast<int>(noun));
    EXPECT_EQ(FileContentClipKind(noun), kind);
  }
}

// Sides that cannot be read here: each keeps the message and the session
// ends in error.
TEST_F(TFileContentTest, UnreadableSpecsFailWithTheirMessages)
{
  struct TCase {
    std::string Spec;
    std::string Message;
  };
  const TCase cases[] = {
      {"clipboard://", "Unsupported Clipboard"},
      {"reg:\\\\HKEY_CURRENT_USER\\Software", "Registry Not Supported"},
      {"/nonexistent-folder-of-the-tests/x", "File Not Found (/nonexistent-folder-of-the-tests/x)"},
  };
  WriteTestFile(Folder.File("right.txt"), "r");
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Spec);
    TFileTestSession session;
    session.SetSpecs(fsLeft, c.Spec);
    session.SetSpecs(fsRight, Folder.File("right.txt"));
    ASSERT_TRUE(FileTestRun(session));
    EXPECT_EQ(session.Content(fsLeft)->ErrorMsg(), c.Message);
    EXPECT_FALSE(session.Content(fsLeft)->GetHasNeeds());
    EXPECT_EQ(session.GetAllJobStatus(), jcsError);
    EXPECT_EQ(session.GetCompareStatus2(), fcsUnknownMod);
    EXPECT_TRUE(session.GetForcedNoEdit(fsLeft));
  }
}

// A load error without text reads "Unknown Error"; the first error of a side
// stays; programming errors and information-only runs are raised instead.
TEST_F(TFileContentTest, LoadErrorsKeepTheFirstMessage)
{
  WriteTestFile(Folder.File("a.txt"), "a");
  Session.SetSpecs(fsLeft, Folder.File("a.txt"));
  Session.SetSpecs(fsRight, Folder.File("a.txt"));
  Left().FailNext("");
  ASSERT_TRUE(FileTestRun(Session));
  EXPECT_EQ(Left().ErrorMsg(), "Unknown Error");
  EXPECT_EQ(Session.GetAllJobStatus(), jcsError);

  EXPECT_FALSE(Left().NeedsRaise(EVtException("second")));
  EXPECT_EQ(Left().ErrorMsg(), "Unknown Error");
  EXPECT_TRUE(Left().NeedsRaise(EAssertionFailed("a fault of ours")));
  EXPECT_EQ(Left().ErrorMsg(), "Unknown Error");

  // The next run reloads the failed side and clears its message.
  ASSERT_TRUE(FileTestRun(Session));
  EXPECT_EQ(Left().ErrorMsg(), "");
  EXPECT_EQ(Left().Bytes(), "a");
  EXPECT_EQ(Session.GetAllJobStatus(), jcsSuccess);
}

// Load conversions: an empty result and an exception are "Conversion Error";
// a conversion that does not apply leaves the side unconverted.
TEST_F(TFileContentTest, LoadConversionsFailOnEmptyResults)
{
  struct TCase {
    const char* Name;
    std::function<bool(TStream&, TStream&)> Convert;
    bool Fails;
    bool Converted;
  };
  const TCase cases[] = {
      {"none applies", nullptr, false, false},
      {"empty result", [](TStream&, TStream&) { return true; }, true, false},
      {"raises", [](TStream&, TStream&) -> bool { throw EVtException("tool failed"); }, true, false},
      {"converts",
       [](TStream& Source, TStream& Target) {
         char c;
         while (Source.Read(&c, 1) == 1) {
           const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
           Target.WriteBuffer(&upper, 1);
         }
         return true;
       },
       false, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TMemoryStream source, target;
    source.WriteBuffer("abc", 3);
    target.WriteBuffer("old", 3);
    Left().ConvertResult = c.Convert;
    if (c.Fails) {
      EXPECT_THAT([&] { Left().ConvertLoad(source, target); }, testing::ThrowsMessage<EVtException>("Conversion Error"));
    } else {
      Left().ConvertLoad(source, target);
    }
    EXPECT_EQ(Left().Converted(), c.Converted);
    EXPECT_EQ(Left().GetConvertedMsg(), c.Converted ? "Converted" : "");
    EXPECT_EQ(target.Position(), 0);
    if (c.Converted) {
      std::string text(3, '\0');
      target.ReadBuffer(text.data(), 3);
      EXPECT_EQ(text, "ABC");
    }
  }
}

// Sides filled from memory: text is UTF-8 (its code page fixed), hex bytes
// are plain; a copy takes spec, title and a stream of the same kind.
TEST_F(TFileContentTest, InMemorySidesHoldTheirDataAndCopy)
{
  Left().InitText("text \xC3\xA9", "Typed");
  EXPECT_EQ(Left().Spec(), "clipboard://");
  EXPECT_EQ(Left().Title(), "Typed");
  EXPECT_TRUE(Left().GetCodePageNoEdit());
  EXPECT_FALSE(Left().GetNeeds(0));
  EXPECT_TRUE(Left().GetNeeds(1));
  ASSERT_NE(Left().GetClipStream(), nullptr);
  EXPECT_EQ(Left().GetClipStream()->Size(), 7);

  Right().InitHex(std::string("\x00\x01\x02", 3), nullptr, "Bytes");
  EXPECT_FALSE(Right().GetCodePageNoEdit());
  EXPECT_EQ(Right().GetClipStream()->Size(), 3);

  TFileTestSession other;
  other.Content(fsLeft)->AssignClip(Left());
  EXPECT_EQ(other.GetSpecs(fsLeft), "clipboard://");
  EXPECT_EQ(other.GetTitles(fsLeft), "Typed");
  EXPECT_TRUE(other.Content(fsLeft)->GetCodePageNoEdit());
  EXPECT_EQ(other.Content(fsLeft)->GetClipStream()->Size(), 7);

  // Loaded from memory, the two sides differ.
  ASSERT_TRUE(FileTestRun(Session));
  EXPECT_EQ(Left().Bytes(), "text \xC3\xA9");
  EXPECT_EQ(Right().Bytes(), std::string("\x00\x01\x02", 3));
  EXPECT_EQ(Session.GetCompareStatus2(), fcsSigMod);
}

// Outside load conversions run as argument lists; a program that leaves no
// output or fails is a "Conversion Error", one that cannot start an error of
// its own.
TEST_F(TFileContentTest, OutsideLoadConversionsMarkTheSideConverted)
{
  WriteTestFile(Folder.File("in put.txt"), "content");
  struct TCase {
    std::string CmdLine;
    bool Converted;
    std::string Error;
  };
  const TCase cases[] = {
      {"cp %s %t", true, ""},
      {"true", false, "Conversion Error"},
      {"sh -c 'cp \"$1\" \"$2\"; exit 3' sh %s %t", false, "Conversion Error"},
      {"/nonexistent/converter %s %t", false, "could not be started"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.CmdLine);
    TFileTestSession session;
    TFileTestContent& left = *session.Content(fsLeft);
    const std::string target = Folder.File("out.txt");
    std::filesystem::remove(target);
    WriteTestFile(target, "");
    TJobContext* context = NewContext();
    TTestJob* job = context->MakeJob<TTestJob>([&](TTestJob& Job) {
      left.ProcessConvertExternalRun(&Job, c.CmdLine, Folder.File("in put.txt"), target);
    });
    context->Run();
    context->WaitFor();
    EXPECT_EQ(left.Converted(), c.Converted);
    if (c.Error.empty()) {
      EXPECT_EQ(job->Status(), jsSuccess) << job->ErrorMessage();
      EXPECT_EQ(ReadTestFile(target), "content");
    } else {
      EXPECT_EQ(job->Status(), jsError);
      EXPECT_THAT(job->ErrorMessage(), HasSubstr(c.Error));
    }
  }
}

// A side given as an entry of a store that is not the local disk is read
// through the manager's stream; it counts as not local, and a changed size
// asks for a reload once.
TEST_F(TFileContentTest, AnEntryOfARemoteStoreIsReadThroughTheManager)
{
  TTestFolder remote;
  WriteTestFile(remote.File("a.txt"), "over the wire");
  WriteTestFile(Folder.File("a.txt"), "over the wire");
  TTestStreamStore store(remote.Path());
  const IVfsEntryExRef entry = store.Find("a.txt");
  ASSERT_TRUE(entry);
  {
    TFileTestSession session;
    session.SetEntry(fsLeft, entry.get());
    EXPECT_EQ(session.GetSpecs(fsLeft), entry->Spec());
    EXPECT_FALSE(session.Content(fsLeft)->GetNeeds(0));
    EXPECT_TRUE(session.Content(fsLeft)->GetNeeds(1));
    session.SetSpecs(fsRight, Folder.File("a.txt"));
    ASSERT_TRUE(FileTestRun(session));
    EXPECT_EQ(session.Content(fsLeft)->ErrorMsg(), "");
    EXPECT_EQ(session.Content(fsLeft)->Bytes(), "over the wire");
    EXPECT_GE(store.Resource->GetStreamCalls, 1);
    EXPECT_FALSE(session.Content(fsLeft)->GetSpecIsLocal());
    EXPECT_TRUE(session.Content(fsRight)->GetSpecIsLocal());
    EXPECT_EQ(session.GetCompareStatus2(), fcsBinaryNoMod);

    EXPECT_TRUE(session.GetNeedsReloadSidesReset().Empty());
    WriteTestFile(Folder.File("a.txt"), "over the wire, longer");
    auto* right = static_cast<IVfsEntryEx*>(session.GetEntry(fsRight));
    right->BeginUpdate();
    right->SetSize(21);
    right->EndUpdate();
    EXPECT_EQ(session.GetNeedsReloadSidesReset(), TFileSides{fsRight});
    EXPECT_TRUE(session.GetNeedsReloadSidesReset().Empty());
    session.CancelAndWaitFor();
  }
  VfsManager()->FileCache().InvalidateCache();
}

// A converted side is read-only as its format's conversion says; saving in
// another format asks first when the conversion would change.
TEST_F(TFileContentTest, ConversionKindsDecideReadOnlyAndSaveQuestions)
{
  auto& format = static_cast<TTextFormat&>(*Left().Format());
  struct TCase {
    TTextConvertKind Kind;
    bool AppNoEdit;
    bool Converted;
    bool NoEdit;
  };
  const TCase cases[] = {
      {TTextConvertKind::convertRTF, false, false, false},
      {TTextConvertKind::convertRTF, false, true, true},
      {TTextConvertKind::convertDFM, false, true, false},
      {TTextConvertKind::convertApp, false, true, false},
      {TTextConvertKind::convertApp, true, true, true},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Kind));
    format.SetConvertKindInt(static_cast<std::int32_t>(c.Kind));
    format.SetConvertNoEdit(c.AppNoEdit);
    Left().SetConverted(c.Converted);
    EXPECT_EQ(Left().GetConvertNoEdit(), c.NoEdit);
  }

  TTextFormat other;
  format.SetConvertKindInt(static_cast<std::int32_t>(TTextConvertKind::convertApp));
  format.SetConvertLoadApp("tool %s %t");
  other.SetConvertKindInt(static_cast<std::int32_t>(TTextConvertKind::convertApp));
  other.SetConvertLoadApp("tool %s %t");
  EXPECT_FALSE(Left().ConfirmSave(other));
  other.SetConvertLoadApp("other %s %t");
  EXPECT_TRUE(Left().ConfirmSave(other));
  other.SetConvertKindInt(static_cast<std::int32_t>(TTextConvertKind::convertNone));
  EXPECT_TRUE(Left().ConfirmSave(other));
}
