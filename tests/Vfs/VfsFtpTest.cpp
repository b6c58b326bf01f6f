// The FTP family's pure parts: server path syntaxes and the text-mode
// line-ending streams, the streams held to dos2unix and unix2dos.
#include "TestFiles.h"
#include "VfsFtpProfile.h"
#include "VfsFtpPathParsers.h"
#include "VfsFtpResourceImpl.h"
#include "VtFileAPI.h"
#include "VtFileAPIRun.h"
#include "VtFileAPIShell.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <unistd.h>

#include <random>

using testing::HasSubstr;

namespace {

std::string FtpPathText(const TVfsFtpPath& P)
{
  std::string text = "{up " + std::to_string(P.UpCount) + ", type " + std::to_string(P.EntryType) +
                     (P.Relative ? ", relative" : ", absolute") + (P.IsUnix ? ", unix" : "") + ", [";
  for (const std::string& c : P.Components) text += "\"" + c + "\" ";
  return text + "]}";
}

}  // namespace

// ---------------------------------------------------------------------------
// Server paths

TEST(VfsFtpPathParsers, EachSyntaxParsesAndGeneratesItsCases)
{
  struct TCase {
    TVfsFtpSystemType System;
    std::string Text;
    TVfsFtpPath Parsed;
    std::string Remote;
    std::string URL;
  };
  const std::vector<TCase> cases = {
      {stUnix, "/pub/a/", {0, etUnknown, false, {"pub", "a"}, true}, "/pub/a", "/pub/a"},
      {stUnix, "./x/y", {0, etUnknown, true, {"x", "y"}, true}, "x/y", "x/y"},
      {stUnix, "../../x", {2, etUnknown, true, {"x"}, true}, "../../x", "../../x"},
      {stUnix, "a/../b", {0, etUnknown, true, {"a", "..", "b"}, true}, "a/../b", "a/../b"},
      {stUnix, "", {0, etUnknown, true, {}, true}, "", ""},
      {stUnix, "/", {0, etUnknown, false, {}, true}, "/", "/"},
      {stUnknown, "/x/./y", {0, etUnknown, false, {"x", ".", "y"}, true}, "/x/./y", "/x/./y"},
      {stVMS, "DKA0:[USERS.SMITH]LOGIN.COM;3", {0, etFile, false, {"DKA0:", "USERS", "SMITH", "LOGIN.COM;3"}, false},
       "DKA0:[USERS.SMITH]LOGIN.COM;3", "DKA0:[USERS.SMITH]/LOGIN.COM;3"},
      {stVMS, "DKA0:[000000]", {0, etDir, false, {"DKA0:"}, false}, "DKA0:[000000]", "DKA0:[000000]"},
      {stVMS, "[000000.A]", {0, etDir, false, {"A"}, false}, "[A]", "[A]"},
      {stVMS, "[.A.000000]", {0, etDir, true, {"A", "000000"}, false}, "[.A.000000]", "[.A.000000]"},
      {stVMS, "[--.X]", {2, etDir, true, {"X"}, false}, "[--.X]", "[--.X]"},
      {stVMS, "[-]", {1, etDir, true, {}, false}, "[-]", "[-]"},
      {stVMS, "LOGIN.COM", {0, etFile, true, {"LOGIN.COM"}, false}, "LOGIN.COM", "/LOGIN.COM"},
      {stVMS, "[A]/F.TXT", {0, etFile, false, {"A", "F.TXT"}, false}, "[A]F.TXT", "[A]/F.TXT"},
      {stMVS, "'USER.DATA'", {0, etDir, false, {"USER", "DATA"}, false}, "'USER.DATA'", "'USER.DATA'"},
      {stMVS, "'USER.DATA'/MEM", {0, etFile, false, {"USER", "DATA", "MEM"}, false}, "'USER.DATA'/MEM",
       "'USER.DATA'/MEM"},
      {stMVS, "/u/user", {0, etUnknown, false, {"u", "user"}, true}, "/u/user", "/u/user"},
      {stMVS, "'", {0, etUnknown, true, {"'"}, true}, "'", "'"},
  };
  for (const TCase& c : cases) {
    const TVfsFtpSystemSpecifics& specifics = GetSystemSpecifics(c.System);
    const TVfsFtpPath parsed = specifics.ParsePath(c.Text);
    EXPECT_EQ(parsed, c.Parsed) << c.Text << ": " << FtpPathText(parsed);
    EXPECT_EQ(specifics.GeneratePath(parsed, ptRemote), c.Remote) << c.Text;
    EXPECT_EQ(specifics.GeneratePath(parsed, ptURL), c.URL) << c.Text;
  }
}

TEST(VfsFtpPathParsers, TheSystemTableChoosesSyntaxAndFullPaths)
{
  struct TCase {
    TVfsFtpSystemType System;
    TVfsFtpParsePathFunc Parse;
    bool UseFullPaths;
  };
  for (const TCase& c : {TCase{stUnknown, &ParseUnixPath, false}, TCase{stMVS, &ParseMVSPath, false},
                         TCase{stUnix, &ParseUnixPath, false}, TCase{stVMS, &ParseVMSPath, false},
                         TCase{stZVM, &ParseUnixPath, true}}) {
    EXPECT_EQ(GetSystemSpecifics(c.System).ParsePath, c.Parse) << int(c.System);
    EXPECT_EQ(GetSystemSpecifics(c.System).UseFullPaths, c.UseFullPaths) << int(c.System);
  }
  EXPECT_TRUE(GetSystemSpecifics(stUnix).IsUnixPath("'X'"));
  EXPECT_FALSE(GetSystemSpecifics(stVMS).IsUnixPath("/x"));
  EXPECT_FALSE(GetSystemSpecifics(stMVS).IsUnixPath("'X'"));
  EXPECT_TRUE(GetSystemSpecifics(stMVS).IsUnixPath("X"));
}

TEST(VfsFtpPathParsers, ParsingWhatWasGeneratedGivesTheSamePath)
{
  std::mt19937 random(164);
  auto number = [&](int Low, int High) { return std::uniform_int_distribution<int>(Low, High)(random); };
  auto name = [&](bool WithDot) {
    static constexpr std::string_view letters = "ABCXYZabz019_$";
    std::string text;
    for (int i = number(1, 8); i > 0; --i) text += letters[static_cast<std::size_t>(number(0, letters.size() - 1))];
    if (text == "000000") text = "0";
    if (WithDot) text += "." + std::to_string(number(0, 99)) + (number(0, 1) ? ";" + std::to_string(number(1, 9)) : "");
    return text;
  };
  for (int round = 0; round < 300; ++round) {
    // Unix: names without "/", never "." or ".." (a relative path's
    // leading ones would become steps up).
    TVfsFtpPath unix;
    unix.IsUnix = true;
    unix.Relative = number(0, 1) == 1;
    unix.UpCount = unix.Relative ? number(0, 3) : 0;
    for (int i = number(0, 4); i > 0; --i) unix.Components.push_back(name(number(0, 1) == 1));
    EXPECT_EQ(ParseUnixPath(GenerateUnixPath(unix)), unix) << GenerateUnixPath(unix);

    // VMS: an optional device, folders, an optional file name.
    TVfsFtpPath vms;
    vms.Relative = number(0, 1) == 1;
    vms.UpCount = vms.Relative ? number(0, 2) : 0;
    if (number(0, 2) == 0) vms.Components.push_back("DKA" + std::to_string(number(0, 9)) + ":");
    for (int i = number(0, 3); i > 0; --i) vms.Components.push_back(name(false));
    vms.EntryType = etDir;
    if (number(0, 1) == 1) {
      vms.Components.push_back(name(true));
      vms.EntryType = etFile;
    }
    for (const TVfsFtpGeneratedPathType type : {ptRemote, ptURL})
      EXPECT_EQ(ParseVMSPath(GenerateVMSPath(vms, type)), vms) << GenerateVMSPath(vms, type);

    // MVS: at least one qualifier, an optional member.
    TVfsFtpPath mvs;
    mvs.EntryType = etDir;
    for (int i = number(1, 4); i > 0; --i) mvs.Components.push_back(name(false));
    if (number(0, 1) == 1) {
      mvs.Components.push_back(name(false));
      mvs.EntryType = etFile;
    }
    EXPECT_EQ(ParseMVSPath(GenerateMVSPath(mvs)), mvs) << GenerateMVSPath(mvs);
  }
}

// ---------------------------------------------------------------------------
// Line-ending streams

namespace {

enum TFtpStreamKind { skDosToUnix, skUnixToDos };

std::unique_ptr<TLineEndingConversionStream> NewFtpConversionStream(TFtpStreamKind Kind, TStream& Target)
{
  if (Kind == skDosToUnix) return std::make_unique<TDosToUnixStream>(Target);
  return std::make_unique<TUnixToDosStream>(Target);
}

std::string FtpMemoryText(TMemoryStream& Stream)
{
  return std::string(static_cast<const char*>(Stream.Memory()), static_cast<std::size_t>(Stream.GetSize()));
}

// The conversions as plain functions.
std::string FtpReferenceConversion(TFtpStreamKind Kind, const std::string& Text)
{
  std::string result;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Kind == skDosToUnix && Text[i] == '\r' && i + 1 < Text.size() && Text[i + 1] == '\n') continue;
    if (Kind == skUnixToDos && Text[i] == '\n' && (i == 0 || Text[i - 1] != '\r')) result += '\r';
    result += Text[i];
  }
  return result;
}

// Writes the chunks through a new stream, then frees it (with Flush first
// when asked).
std::string FtpWriteThrough(TFtpStreamKind Kind, const std::vector<std::string>& Chunks, bool Flush)
{
  TMemoryStream target;
  {
    const std::unique_ptr<TLineEndingConversionStream> stream = NewFtpConversionStream(Kind, target);
    for (const std::string& chunk : Chunks) EXPECT_EQ(stream->Write(chunk.data(), chunk.size()), chunk.size());
    if (Flush) stream->Flush();
  }
  return FtpMemoryText(target);
}

// Reads Source through a new stream in reads of Piece bytes (0: all at once).
std::string FtpReadThrough(TFtpStreamKind Kind, const std::string& Source, std::int64_t Piece)
{
  TMemoryStream source;
  source.Write(Source.data(), Source.size());
  source.SetPosition(0);
  const std::unique_ptr<TLineEndingConversionStream> stream = NewFtpConversionStream(Kind, source);
  std::string result;
  std::string buffer(Piece > 0 ? static_cast<std::size_t>(Piece) : Source.size() * 2 + 1, '\0');
  for (;;) {
    const std::int64_t n = stream->Read(buffer.data(), static_cast<std::int64_t>(buffer.size()));
    result.append(buffer.data(), static_cast<std::size_t>(n));
    if (n < static_cast<std::int64_t>(buffer.size())) break;
  }
  EXPECT_EQ(stream->Position(), 0);
  return result;
}

// The output of dos2unix or unix2dos for Text; nothing when the tool is missing.
std::optional<std::string> FtpPeerConversion(TFtpStreamKind Kind, const std::string& Text)
{
  const char* tool = Kind == skDosToUnix ? "dos2unix" : "unix2dos";
  if (std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) != 0) return std::nullopt;
  TMemoryStream out;
  TVtConsoleRunOptions options;
  options.StdOut = &out;
  options.StdIn = Text;
  // -f: the random bytes include control characters the tools would call binary.
  VtRunConsoleArgv({tool, "-f"}, options);
  return FtpMemoryText(out);
}

// Where two long texts first differ, with a few bytes around it, for
// messages that stay short.
std::string FtpFirstDifference(const std::string& A, const std::string& B)
{
  std::size_t at = 0;
  while (at < A.size() && at < B.size() && A[at] == B[at]) ++at;
  if (at == A.size() && at == B.size()) return "equal";
  auto around = [at](const std::string& S) {
    std::string text;
    for (std::size_t i = at >= 4 ? at - 4 : 0; i < std::min(S.size(), at + 4); ++i)
      text += S[i] == '\r' ? "\\r" : S[i] == '\n' ? "\\n" : S[i] == '\0' ? "\\0" : std::string(1, S[i]);
    return text;
  };
  return "differ at " + std::to_string(at) + " of " + std::to_string(A.size()) + "/" + std::to_string(B.size()) +
         ": \"" + around(A) + "\" against \"" + around(B) + "\"";
}

}  // namespace

TEST(VfsFtpStreams, WritesAndReadsConvertLineEndings)
{
  const std::string big(8191, 'x');
  struct TCase {
    const char* What;
    TFtpStreamKind Kind;
    bool Reading;
    std::vector<std::string> Input;  // chunks written, or the source read
    std::int64_t Piece;              // bytes per read (0: all at once)
    std::string Expected;
  };
  const std::vector<TCase> cases = {
      {"CR LF in one write", skDosToUnix, false, {"a\r\nb"}, 0, "a\nb"},
      {"CR LF split after the CR", skDosToUnix, false, {"a\r", "\nb"}, 0, "a\nb"},
      {"a CR at the end is kept", skDosToUnix, false, {"a\r"}, 0, "a\r"},
      {"a CR before another byte is kept", skDosToUnix, false, {"a\r", "b"}, 0, "a\rb"},
      {"only the CR before the LF goes", skDosToUnix, false, {"\r\r\n"}, 0, "\r\n"},
      {"a lone LF stays", skDosToUnix, false, {"\n\n"}, 0, "\n\n"},
      {"an LF becomes CR LF", skUnixToDos, false, {"x\ny"}, 0, "x\r\ny"},
      {"an LF starting a write", skUnixToDos, false, {"\nx"}, 0, "\r\nx"},
      {"CR LF split across writes stays", skUnixToDos, false, {"x\r", "\ny"}, 0, "x\r\ny"},
      {"an LF after a write without CR", skUnixToDos, false, {"x", "\n"}, 0, "x\r\n"},
      {"LF LF", skUnixToDos, false, {"\n\n"}, 0, "\r\n\r\n"},
      {"reading LF", skUnixToDos, true, {"x\ny"}, 0, "x\r\ny"},
      {"reading CR LF", skUnixToDos, true, {"x\r\ny"}, 0, "x\r\ny"},
      {"reading LF byte by byte", skUnixToDos, true, {"\nx\n\r\ny\n"}, 1, "\r\nx\r\n\r\ny\r\n"},
      {"reading CR LF as LF", skDosToUnix, true, {"a\r\nb\rc\r"}, 0, "a\nb\rc\r"},
      {"reading CR LF byte by byte", skDosToUnix, true, {"a\r\nb\rc\r"}, 1, "a\nb\rc\r"},
      {"CR LF across the refill", skDosToUnix, true, {big + "\r\n"}, 0, big + "\n"},
      {"CR before another byte across the refill", skDosToUnix, true, {big + "\rz"}, 0, big + "\rz"},
      {"CR LF across the refill in reads of 8192", skDosToUnix, true, {big + "\r\nq"}, 8192, big + "\nq"},
  };
  for (const TCase& c : cases) {
    if (c.Reading) {
      EXPECT_EQ(FtpReadThrough(c.Kind, c.Input.front(), c.Piece), c.Expected) << c.What;
    } else {
      EXPECT_EQ(FtpWriteThrough(c.Kind, c.Input, true), c.Expected) << c.What;
      EXPECT_EQ(FtpWriteThrough(c.Kind, c.Input, false), c.Expected) << c.What << " (freed without Flush)";
    }
  }
}

TEST(VfsFtpStreams, PositionCountsConvertedBytesAndSizeIsTheFiles)
{
  TTestFolder folder;
  const std::string path = folder.File("f.txt");
  TDosToUnixStream stream(std::make_unique<TVtFileStream>(path, fmCreate, 0600));
  stream.WriteBuffer("\r\n", 2);
  EXPECT_EQ(stream.Position(), 1);
  EXPECT_EQ(stream.Size(), 0);
  stream.Flush();
  EXPECT_EQ(stream.Size(), 1);
  EXPECT_EQ(stream.Seek(5, soBeginning), 0);
  EXPECT_EQ(stream.Stream().Position(), 0);
  EXPECT_THAT([&] { stream.SetSize(0); }, testing::ThrowsMessage<EWriteError>(testing::StrEq("Stream write error")));
}

TEST(VfsFtpStreams, RandomDataInRandomChunksMatchesTheReferenceAndThePeerTools)
{
  std::mt19937 random(20105);
  static constexpr std::string_view alphabet("ab\r\n\r\n\0z", 8);
  std::string data;
  for (int i = 0; i < 40000; ++i)
    data += alphabet[std::uniform_int_distribution<std::size_t>(0, alphabet.size() - 1)(random)];
  for (const TFtpStreamKind kind : {skDosToUnix, skUnixToDos}) {
    const std::string expected = FtpReferenceConversion(kind, data);
    std::vector<std::string> chunks;
    for (std::size_t at = 0; at < data.size();) {
      const std::size_t n = std::min(data.size() - at, std::uniform_int_distribution<std::size_t>(0, 9000)(random));
      chunks.push_back(data.substr(at, n));
      at += n;
    }
    EXPECT_EQ(FtpFirstDifference(FtpWriteThrough(kind, chunks, true), expected), "equal") << kind;
    EXPECT_EQ(FtpFirstDifference(FtpReadThrough(kind, data, 1), expected), "equal") << kind;
    EXPECT_EQ(FtpFirstDifference(FtpReadThrough(kind, data, 0), expected), "equal") << kind;
    // unix2dos writes CR CR LF as CR CR CR LF (it counts only the CR that
    // it saw last as a line break's); its input has no CR twice in a row.
    std::string peerInput = data;
    if (kind == skUnixToDos)
      for (std::size_t i = 1; i < peerInput.size(); ++i)
        if (peerInput[i] == '\r' && peerInput[i - 1] == '\r') peerInput[i] = 'a';
    if (const std::optional<std::string> peer = FtpPeerConversion(kind, peerInput)) {
      EXPECT_EQ(FtpFirstDifference(*peer, FtpReferenceConversion(kind, peerInput)), "equal") << kind;
      EXPECT_EQ(FtpFirstDifference(FtpWriteThrough(kind, {peerInput}, true), *peer), "equal") << kind;
    } else {
      GTEST_SKIP() << "dos2unix is not installed";
    }
  }
}

TEST(VfsFtpStreams, AWriteErrorRaisesFromFlushAndNeverFromTheDestructor)
{
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const TFtpStreamKind kind : {skDosToUnix, skUnixToDos}) {
    TVtFileStream file("/dev/full", fmOpenWrite);
    std::unique_ptr<TLineEndingConversionStream> stream = NewFtpConversionStream(kind, file);
    stream->WriteBuffer("line\n", 5);
    EXPECT_THROW(stream->Flush(), EWriteError) << kind;
    // Full blocks fail while writing, too.
    const std::string block(3 * TLineEndingConversionStream::BufferSize, 'x');
    EXPECT_THROW(stream->WriteBuffer(block.data(), block.size()), EWriteError) << kind;
    stream->WriteBuffer("\r", 1);
    EXPECT_NO_THROW(stream.reset()) << kind;
  }
}

// ---------------------------------------------------------------------------
// URLs

TEST(VfsFtpUrls, FtpFamilyUrlsParse)
{
  struct TCase {
    std::string URL;
    bool Ok;
    TFtpProtocol Protocol;
    std::int32_t Port;
    std::string Host, User, Password, Path;
  };
  const std::vector<TCase> cases = {
      {"sftp://anna:p%40ss@files.example/dir/f.txt", true, fpSFTP, 22, "files.example", "anna", "p@ss", "dir/f.txt"},
      {"FTPS://FILES.EXAMPLE:2121", true, fpExplicitSSL, 2121, "FILES.EXAMPLE", "", "", ""},
      {"ftp://[2001:db8::1]:21/pub/", true, fpFTP, 21, "2001:db8::1", "", "", "pub/"},
      {"ftp://u@h/a%20b", true, fpFTP, 21, "h", "u", "", "a b"},
      // Not of the family, or no host: false with the preset outputs.
      {"scp://anna@files.example/f", false, fpFTP, 21, "", "", "", ""},
      {"ftp:///f.txt", false, fpFTP, 21, "", "", "", ""},
      {"http://files.example/", false, fpFTP, 21, "", "", "", ""},
      {"files.example", false, fpFTP, 21, "", "", "", ""},
      // Parts that would end up in FTP commands hold no line break or NUL.
      {"ftp://files.example/a%0D%0ADELE%20b", false, fpFTP, 21, "", "", "", ""},
      {"ftp://an%0Ana@files.example/", false, fpFTP, 21, "", "", "", ""},
      {"ftp://anna:pw%0D@files.example/", false, fpFTP, 21, "", "", "", ""},
      {"ftp://files%00.example/", false, fpFTP, 21, "", "", "", ""},
      {"ftp://files.example/a%00b", false, fpFTP, 21, "", "", "", ""},
  };
  for (const TCase& c : cases) {
    TFtpProtocol protocol = fpSFTP;
    std::int32_t port = -7;
    std::string host = "x", user = "x", password = "x", path = "x";
    EXPECT_EQ(FtpParseUrl(c.URL, &protocol, &port, &host, &user, &password, &path), c.Ok) << c.URL;
    EXPECT_EQ(protocol, c.Protocol) << c.URL;
    EXPECT_EQ(port, c.Port) << c.URL;
    EXPECT_EQ(host, c.Host) << c.URL;
    EXPECT_EQ(user, c.User) << c.URL;
    EXPECT_EQ(password, c.Password) << c.URL;
    EXPECT_EQ(path, c.Path) << c.URL;
    // Every output may be left out.
    EXPECT_EQ(FtpParseUrl(c.URL), c.Ok) << c.URL;
  }
}

TEST(VfsFtpUrls, LoginsEncodeWithoutTheStandardPort)
{
  EXPECT_EQ(FtpEncodeUrl(fpFTP, "", "", "files.example", 21, ""), "ftp://files.example/");
  EXPECT_EQ(FtpEncodeUrl(fpFTP, "", "", "files.example", 2121, ""), "ftp://files.example:2121/");
  EXPECT_EQ(FtpEncodeUrl(fpSFTP, "anna", "", "files.example", 22, "dir/f.txt"), "sftp://anna@files.example/dir/f.txt");
  EXPECT_EQ(FtpEncodeUrl(fpSFTP, "anna", "", "files.example", 21, ""), "sftp://anna@files.example:21/");
  EXPECT_EQ(FtpEncodeUrl(fpExplicitSSL, "anna", "pw", "2001:db8::1", 990, ""), "ftps://anna:pw@[2001:db8::1]:990/");
  EXPECT_EQ(FtpUserName("anonymous"), "");
  EXPECT_EQ(FtpUserName("Anonymous"), "Anonymous");
  EXPECT_EQ(FtpValidUserName(fpFTP, ""), "anonymous");
  EXPECT_EQ(FtpValidUserName(fpExplicitSSL, ""), "anonymous");
  EXPECT_EQ(FtpValidUserName(fpSFTP, ""), VtGetUsername());
  EXPECT_EQ(FtpValidUserName(fpSFTP, "anna"), "anna");
}

TEST(VfsFtpUrls, EncodedLoginsParseBackWithReservedCharacters)
{
  std::mt19937 random(20120);
  static constexpr std::string_view reserved = ":@/?#[]%+ !$&'()*,;=~\"\xC3\xA9";
  auto text = [&](std::string_view Letters, int Min) {
    std::string result;
    for (int i = std::uniform_int_distribution<int>(Min, 8)(random); i > 0; --i) {
      const bool special = std::uniform_int_distribution<int>(0, 2)(random) == 0;
      const std::string_view from = special ? reserved : Letters;
      result += from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(random)];
    }
    return result;
  };
  for (int round = 0; round < 500; ++round) {
    const auto protocol = static_cast<TFtpProtocol>(round % 3);
    const std::string user = text("abcXYZ09._-", 0);
    const std::string password = user.empty() ? std::string() : text("abcXYZ09", 0);
    // Host names hold no brackets (an IPv6 address has them only around it).
    std::string host = text("abcxyz09.-", 1);
    std::erase_if(host, [](char c) { return c == '[' || c == ']'; });
    if (host.empty()) host = "h";
    const std::string path = text("abc/XYZ09.", 0);
    const std::int32_t port = std::uniform_int_distribution<int>(1, 3)(random) == 1 ? 2121 : FtpPortDefault[protocol];
    const std::string url = FtpEncodeUrl(protocol, user, password, host, port, path);
    TFtpProtocol parsedProtocol;
    std::int32_t parsedPort;
    std::string parsedHost, parsedUser, parsedPassword, parsedPath;
    ASSERT_TRUE(FtpParseUrl(url, &parsedProtocol, &parsedPort, &parsedHost, &parsedUser, &parsedPassword, &parsedPath))
        << url;
    EXPECT_EQ(parsedProtocol, protocol) << url;
    EXPECT_EQ(parsedPort, port) << url;
    EXPECT_EQ(parsedHost, host) << url;
    EXPECT_EQ(parsedUser, user) << url;
    EXPECT_EQ(parsedPassword, password) << url;
    EXPECT_EQ(parsedPath, path) << url;
  }
}
