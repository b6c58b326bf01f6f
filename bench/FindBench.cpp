// Counting the lines of a file that hold a match, against grep -c: a plain
// text against grep -F and a regular expression against grep -P. Both sides
// are whole processes that read the 200 MB file themselves; our side searches
// it in blocks through one reused buffer. grep runs with LC_ALL=C.UTF-8, so
// that both treat the text as UTF-8, and its count must equal ours.

#include "BenchSupport.h"
#include "VtFileAPI.h"
#include "VtFind.h"

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t FileSize = 200LL * 1000 * 1000;
// The text occurs in about one line in fifty, among words that share its
// first letters but not all of them; the expression finds dates, which occur
// about as often, among numbers that are no dates.
constexpr const char* Literal = "needle";
constexpr const char* Pattern = "\\b[12][0-9]{3}-[01][0-9]-[0-3][0-9]\\b";

std::string TextFile(const std::string& Folder)
{
  return Folder + "/text.txt";
}

// Lines of 1 to 14 words, some of them not ASCII.
void WriteText(const std::string& Folder)
{
  static const char* const words[] = {"the", "need", "needs", "noodle", "needful", "text", "files", "and",
                                      "folders", "2024-13", "1999", "caf\xC3\xA9", "na\xC3\xAFve", "\xE2\x82\xAC" "42",
                                      "\xF0\x9F\x98\x80", "\xD0\xBF\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"};
  constexpr unsigned wordCount = sizeof words / sizeof *words;
  WriteGeneratedFile(TextFile(Folder), FileSize, [random = std::mt19937(42)](std::string& Text) mutable {
    const unsigned count = 1 + random() % 14;
    for (unsigned i = 0; i < count; ++i) {
      const unsigned pick = random() % 400;
      if (pick == 0) Text += Literal;
      else if (pick == 1) {
        const auto year = static_cast<unsigned>(1990 + random() % 40);
        const auto month = static_cast<unsigned>(1 + random() % 12);
        const auto day = static_cast<unsigned>(1 + random() % 28);
        char date[16];
        std::snprintf(date, sizeof date, "%u-%02u-%02u", year, month, day);
        Text += date;
      } else
        Text += words[pick % wordCount];
      Text += ' ';
    }
    Text += '\n';
  });
}

TBenchSide Ours(const std::string& File, bool IsRegExp, const char* What)
{
  return {.Run = [=](TBenchTimer&) {
            TVtFind find;
            find.SetFindDef({true, What, IsRegExp, false});
            TVtFileStream stream(File, fmOpenRead | fmShareDenyWrite);
            return std::to_string(find.MatchLines(stream));
          }};
}

TBenchSide Grep(const std::string& File, const char* Mode, const char* What)
{
  // grep's output goes to a pipe: with stdout on /dev/null it would stop at
  // the first match, like -q.
  return {.Command = {"grep", "-c", Mode, "--", What, File}, .Env = {"LC_ALL=C.UTF-8"}};
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::string file = TextFile(Folder);
  return {
      {"literal/grep-F", Ours(file, false, Literal), Grep(file, "-F", Literal)},
      {"regexp/grep-P", Ours(file, true, Pattern), Grep(file, "-P", Pattern)},
  };
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, WriteText, Cases);
}
