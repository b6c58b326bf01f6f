// Reading a large text with the line reader against counting its lines with
// wc -l, in UTF-8 and in Shift-JIS, and against a bare loop that only reads
// the file, finds each LF and copies the line. Each text (200 MB, mixed line
// lengths, some non-ASCII words) is made once in the harness's folder; every
// side is a whole process that reads the file itself and answers "LINES FILE"
// as wc -l prints it, so the reader's count is checked against wc's.

#include "BenchSupport.h"
#include "VtFileAPI.h"
#include "VtLineParse.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t FileSize = 200LL * 1000 * 1000;

std::string TextFile(const std::string& Folder)
{
  return Folder + "/text.txt";
}

std::string ShiftJISFile(const std::string& Folder)
{
  return Folder + "/shift-jis.txt";
}

// The same shape of text in both files: mostly ASCII words, a non-ASCII one
// now and then. The Shift-JIS words have trail bytes in the ASCII range
// ("\x95\x5C" is a kanji, not a backslash) and half-width katakana.
const char* const Utf8Words[] = {"the", "line", "reader", "compares", "text", "files", "and", "folders",
                                 "caf\xC3\xA9", "na\xC3\xAFve", "\xE2\x82\xAC" "42", "\xF0\x9F\x98\x80",
                                 "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", "x", "0123456789"};
const char* const ShiftJISWords[] = {"the", "line", "reader", "compares", "text", "files", "and", "folders",
                                     "\x93\xFA\x96\x7B\x8C\xEA",             // Japanese
                                     "\x83\x65\x83\x4C\x83\x58\x83\x67",     // text (katakana)
                                     "\x94\xE4\x8A\x72",                     // comparison
                                     "\xCC\xA7\xB2\xD9",                     // file (half-width katakana)
                                     "\x87\x40\x87\x41\x87\x42",             // circled digits (NEC row 13)
                                     "\x8A\xBF\x8E\x9A\x82\xCC\x8D\x73",     // a line of kanji
                                     "\x95\x5C\x8E\xA6"};                    // display

void WriteText(const std::string& File, const char* const (&Words)[15])
{
  WriteGeneratedFile(File, FileSize, [&Words, random = std::mt19937(42)](std::string& Text) mutable {
    // mostly short and medium lines, some long and some empty ones
    const unsigned kind = random() % 16;
    const unsigned count = kind == 0 ? 0 : kind < 12 ? random() % 12 : 20 + random() % 60;
    for (unsigned i = 0; i < count; ++i) {
      // non-ASCII words are rarer than the plain ones
      const unsigned w = random() % 64;
      Text += Words[w < 60 ? w % 8 : 8 + w % 7];
      Text += ' ';
    }
    Text += random() % 8 == 0 ? "\r\n" : "\n";
  });
}

void WriteTexts(const std::string& Folder)
{
  WriteText(TextFile(Folder), Utf8Words);
  WriteText(ShiftJISFile(Folder), ShiftJISWords);
}

// The reader detects, decodes and splits the whole file, into a new line
// record per line or into one reused record. It counts the lines with an
// ending, as many as wc -l counts (every ending of these texts holds an LF).
TBenchSide Reader(const std::string& File, TVtCodePage Expected, bool Reuse)
{
  return {.Run = [=](TBenchTimer&) {
    TVtFileStream stream(File, fmOpenRead | fmShareDenyWrite);
    TVtLineParser parser(stream);
    std::int64_t lines = 0;
    if (Reuse) {
      TVtLine line;
      for (;;) {
        parser.NextLine(line);
        benchmark::DoNotOptimize(line.Text.data());
        if (line.Ending == leNone) break;
        ++lines;
      }
    } else
      for (;;) {
        const TVtLine line = parser.NextLine();
        benchmark::DoNotOptimize(line.Text.data());
        if (line.Ending == leNone) break;
        ++lines;
      }
    if (parser.CodePageError) throw std::runtime_error("decoding error in " + File);
    if (parser.GetCodePage() != Expected)
      throw std::runtime_error("code page " + std::to_string(parser.GetCodePage()) + " detected in " + File);
    return std::to_string(lines) + " " + File;
  }};
}

// What reading lines costs at the least: read() in blocks of the reader's
// size, memchr for each LF and the bytes before it copied into a string (a
// new one per line, or one reused), nothing decoded or checked; the CR of a
// CR LF stays in the text.
TBenchSide BareLoop(const std::string& File, bool Reuse)
{
  return {.Run = [=](TBenchTimer&) {
    const int fd = open(File.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + File + ": " + std::strerror(errno));
    std::vector<char> block(TVtLineParser::BlockSize);
    std::string line;  // the reused line, or the start of a line cut by the end of a block
    std::int64_t lines = 0;
    for (;;) {
      const ssize_t n = read(fd, block.data(), block.size());
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        close(fd);
        throw std::runtime_error("cannot read " + File);
      }
      if (n == 0) break;
      const char* p = block.data();
      const char* const end = p + n;
      while (const char* lf = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)))) {
        if (Reuse) {
          line.append(p, lf);
          benchmark::DoNotOptimize(line.data());
          line.clear();
        } else {
          std::string text(std::move(line));
          line.clear();
          text.append(p, lf);
          benchmark::DoNotOptimize(text.data());
        }
        ++lines;
        p = lf + 1;
      }
      line.append(p, end);
    }
    close(fd);
    benchmark::DoNotOptimize(line.data());
    return std::to_string(lines) + " " + File;
  }};
}

TBenchSide WcL(const std::string& File)
{
  return {.Command = {"wc", "-l", File}};
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::string text = TextFile(Folder), shiftJIS = ShiftJISFile(Folder);
  return {
      {"line reader/wc -l", Reader(text, CP_UTF8, false), WcL(text)},
      {"line reader, reused line/wc -l", Reader(text, CP_UTF8, true), WcL(text)},
      {"line reader Shift-JIS/wc -l", Reader(shiftJIS, 932, false), WcL(shiftJIS)},
      {"line reader/bare loop", Reader(text, CP_UTF8, false), BareLoop(text, false)},
      {"line reader, reused line/bare loop, reused line", Reader(text, CP_UTF8, true), BareLoop(text, true)},
  };
}

}  // namespace

int main(int c, char** v)
{
  return BenchMain(c, v, WriteTexts, Cases);
}
