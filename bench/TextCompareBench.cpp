// The whole two-way text comparison against GNU diff. Generated files of
// 1,000,000 lines (fixed seed): a pair where 1% of the lines were changed,
// inserted or deleted, and a pair with one changed line. Ours runs a Text
// Compare session without a view through Generate (load, tokenize, the
// quick aligner, classification, verdict) and writes the rows' differences
// as normal-format hunks; diff writes its normal format. Both run in fresh
// processes of this program, in turn, with the files in the page cache;
// ours is timed from its start to its last hunk (freeing the session comes
// after), diff's from its start to its exit. Our hunks must be no longer
// than diff's, and patch applied to the left file with them must give the
// right file.
#include "BenchSupport.h"

#include "DvJobs.h"
#include "DvLineSession.h"
#include "TextContent.h"
#include "TextMap.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VtThreads.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr std::int32_t CompareBenchLines = 1000000;

void CompareBenchWrite(const std::string& Folder) { WriteComparePairs(Folder, CompareBenchLines); }

// The session outlives the timed part: freeing a million lines' data is not
// part of the comparison.
std::unique_ptr<TTextSession> CompareBenchKept;

std::string CompareBenchRange(std::int32_t First, std::int32_t Last)
{
  return First == Last ? std::to_string(First) : std::to_string(First) + "," + std::to_string(Last);
}

// The rows as normal-format hunks: each run of rows that are not the same
// on both sides is one hunk; rows the map tells the same by their flags are
// passed a stretch at a time. A long map is walked in stretches on threads
// of their own, each from a row the same on both sides on (the map's rows
// and answers are read from any thread); the hunks' lines are then written
// here, in order.
std::string CompareBenchHunks(TTextSession& Session)
{
  TTextMap& map = Session.GetMap();
  TTextConLineList& left = Session.GetCon(fsLeft)->GetList2();
  TTextConLineList& right = Session.GetCon(fsRight)->GetList2();
  const auto line = [](TTextConLineList& List, std::int32_t Index) {
    return Index >= 0 && !List.GetIsEmptyEOF(Index) ? Index : -1;
  };
  struct THunk {
    std::int32_t LeftDone, RightDone;  // lines before the hunk
    std::vector<std::int32_t> Left, Right;
  };
  const std::int32_t count = map.Count();
  // Rows From to To - 1, From the first row or one the same on both sides.
  const auto walk = [&](std::int32_t From, std::int32_t To, std::vector<THunk>& Hunks) {
    std::int32_t leftDone = From == 0 ? 0 : map.GetConIndex(fsLeft, From);
    std::int32_t rightDone = From == 0 ? 0 : map.GetConIndex(fsRight, From);
    // The last line of a side in rows From2 to End - 1, or -1.
    const auto lastLine = [&](TTextConLineList& List, TFileInSide Side, std::int32_t From2, std::int32_t End) {
      for (std::int32_t r = End; r-- > From2;)
        if (const std::int32_t l = line(List, map.GetConIndex(Side, r)); l >= 0) return l;
      return -1;
    };
    for (std::int32_t row = From; row < To;) {
      // The rows the map tells the same at once: passed together.
      if (const std::int32_t end = std::min(map.SameRowsEnd(row), To); end > row) {
        if (const std::int32_t l = lastLine(left, fsLeft, row, end); l >= 0) leftDone = l + 1;
        if (const std::int32_t r = lastLine(right, fsRight, row, end); r >= 0) rightDone = r + 1;
        row = end;
        continue;
      }
      const std::int32_t l = line(left, map.GetConIndex(fsLeft, row)), r = line(right, map.GetConIndex(fsRight, row));
      if (l < 0 && r < 0) {
        ++row;
        continue;
      }
      if (l >= 0 && r >= 0 && map.GetLeftToRightDiff(row) == diffNo) {
        ++leftDone;
        ++rightDone;
        ++row;
        continue;
      }
      THunk& hunk = Hunks.emplace_back(THunk{leftDone, rightDone, {}, {}});
      for (; row < To; ++row) {
        const std::int32_t a = line(left, map.GetConIndex(fsLeft, row)), b = line(right, map.GetConIndex(fsRight, row));
        if (a < 0 && b < 0) continue;
        if (a >= 0 && b >= 0 && map.GetLeftToRightDiff(row) == diffNo) break;
        if (a >= 0) hunk.Left.push_back(a);
        if (b >= 0) hunk.Right.push_back(b);
      }
      leftDone += static_cast<std::int32_t>(hunk.Left.size());
      rightDone += static_cast<std::int32_t>(hunk.Right.size());
    }
  };
  const auto same = [&](std::int32_t Row) {
    return line(left, map.GetConIndex(fsLeft, Row)) >= 0 && line(right, map.GetConIndex(fsRight, Row)) >= 0 &&
           map.GetLeftToRightDiff(Row) == diffNo;
  };
  const std::size_t parts = count >= 65536 ? 4 : 1;
  std::vector<std::int32_t> starts{0};
  for (std::size_t p = 1; p < parts; ++p) {
    std::int32_t row = std::max(starts.back(), static_cast<std::int32_t>(std::int64_t{count} * p / parts));
    while (row < count && !same(row)) ++row;
    starts.push_back(row);
  }
  starts.push_back(count);
  std::vector<std::vector<THunk>> hunks(parts);
  VtRunParts(parts, [&](std::size_t Part) { walk(starts[Part], starts[Part + 1], hunks[Part]); });

  std::string out;
  for (const std::vector<THunk>& part : hunks)
    for (const THunk& hunk : part) {
      const auto nl = static_cast<std::int32_t>(hunk.Left.size()), nr = static_cast<std::int32_t>(hunk.Right.size());
      if (nl == 0)
        out += std::to_string(hunk.LeftDone) + "a" + CompareBenchRange(hunk.RightDone + 1, hunk.RightDone + nr) + "\n";
      else if (nr == 0)
        out += CompareBenchRange(hunk.LeftDone + 1, hunk.LeftDone + nl) + "d" + std::to_string(hunk.RightDone) + "\n";
      else
        out += CompareBenchRange(hunk.LeftDone + 1, hunk.LeftDone + nl) + "c" +
               CompareBenchRange(hunk.RightDone + 1, hunk.RightDone + nr) + "\n";
      for (std::int32_t a : hunk.Left) out += "< " + left.GetItems(a)->Text + "\n";
      if (nl > 0 && nr > 0) out += "---\n";
      for (std::int32_t b : hunk.Right) out += "> " + right.GetItems(b)->Text + "\n";
    }
  return out;
}

std::string CompareBenchOurs(const std::string& Left, const std::string& Right)
{
  CompareBenchKept = std::make_unique<TTextCompareSession>();
  TTextSession& session = *CompareBenchKept;
  TLineAlignDef def = session.GetRules().AlignDef();
  def.AlignKind = alignQuick;
  session.GetRules().SetAlignDef(def);
  session.SetSpecs(fsLeft, Left);
  session.SetSpecs(fsRight, Right);
  TJobContext context(nullptr);
  std::string error;
  if (!session.Generate(&context, genCompareFull, error)) throw std::runtime_error("the comparison failed: " + error);
  context.Run();
  if (!context.WaitFor()) throw std::runtime_error("the comparison's jobs failed");
  return CompareBenchHunks(session);
}

std::string CompareBenchPeer(const std::string& Left, const std::string& Right)
{
  std::string output;
  const int status = RunPeer({"diff", Left, Right}, &output);
  if (status != 0 && status != 1) throw std::runtime_error("diff failed with status " + std::to_string(status));
  return output;
}

std::int64_t CompareBenchLineCount(const std::string& Text)
{
  std::int64_t n = 0;
  for (char c : Text) n += c == '\n';
  return n;
}

// Our hunks applied to the left file with patch give the right file, and
// are no longer than diff's.
std::string CompareBenchAgree(const std::string& Left, const std::string& Right, const std::string& Ours,
                              const std::string& Peer)
{
  if (CompareBenchLineCount(Ours) > CompareBenchLineCount(Peer))
    return "our hunks have " + std::to_string(CompareBenchLineCount(Ours)) + " lines, diff's " +
           std::to_string(CompareBenchLineCount(Peer));
  const std::string folder = std::filesystem::path(Left).parent_path().string();
  const std::string hunks = folder + "/ours-" + std::to_string(::getpid()) + ".diff";
  const std::string patched = folder + "/patched-" + std::to_string(::getpid()) + ".txt";
  std::filesystem::remove(hunks);
  std::filesystem::remove(patched);
  // The driver hands the result over without its final line break.
  WriteWholeFile(hunks, Ours.empty() || Ours.back() == '\n' ? Ours : Ours + "\n");
  const int status = RunPeer({"patch", "-s", "-o", patched, Left, hunks});
  std::string wrong;
  if (status != 0)
    wrong = "patch failed with status " + std::to_string(status);
  else if (ReadWholeFile(patched) != ReadWholeFile(Right))
    wrong = "the patched file differs from the right file";
  std::filesystem::remove(hunks);
  std::filesystem::remove(patched);
  return wrong;
}

std::vector<TBenchCase> CompareBenchCases(const std::string& Folder)
{
  const std::string left = Folder + "/left.txt";
  const auto make = [&](const char* Name, const std::string& Right) {
    TBenchCase c;
    c.Name = Name;
    c.Ours.Run = [=](TBenchTimer& Timer) {
      Timer.Start();
      return CompareBenchOurs(left, Right);
    };
    c.Peer.Run = [=](TBenchTimer& Timer) {
      Timer.Start();
      return CompareBenchPeer(left, Right);
    };
    c.InProcess = true;
    c.Agree = [=](const std::string& Ours, const std::string& Peer) {
      return CompareBenchAgree(left, Right, Ours, Peer);
    };
    return c;
  };
  return {make("one-percent-edits", Folder + "/right.txt"), make("one-changed-line", Folder + "/one.txt")};
}

}  // namespace

int main(int argc, char** argv)
{
  // --prepare=FOLDER writes the input files only (to look at a run).
  if (argc == 2 && std::string(argv[1]).starts_with("--prepare=")) {
    const std::string folder = std::string(argv[1]).substr(10);
    std::filesystem::create_directories(folder);
    CompareBenchWrite(folder);
    return 0;
  }
  return BenchMain(argc, argv, CompareBenchWrite, CompareBenchCases);
}
