// The quick line aligner's whole path against GNU diff and git's Myers diff,
// on generated source-like files of 1,000,000 lines (fixed seed): one copy
// with about 1% of its lines changed, inserted or deleted, one with a single
// changed line.
//
// Our side maps both files, splits them into lines (TDvBufferAlignLines: the
// lines equal at both ends are found by comparing bytes and counted, the rest
// split at line feeds), lets the quick aligner classify and align them
// (modified stretches as deletions and additions) and writes the hunks in diff's normal format to
// /dev/null. The peer runs diff
// (or git diff --no-index --diff-algorithm=myers) with its output to
// /dev/null. Both sides run in-process and time their own work: ours from the
// first read to the last write, the peer's from starting the program to its
// end. The script lengths (lines deleted and added) are counted from a second,
// untimed run of the peer that keeps its output; ours must not be longer.
//
// One more case measures the smart aligner against the quick aligner, both
// over TDvBufferAlignLines, on a rewrite: 15,000 source-like lines and a copy
// with 3,000 of them rewritten in blocks of one to four lines. Each side is
// timed from the split into lines to its last run and prints its runs; the
// driver checks, untimed, that they cover every line of both files once, in
// order, and counts the lines not paired with an equal line. The smart
// aligner's count must stay within 10% of the quick aligner's (the fewest).
#include "BenchSupport.h"
#include "DvAlignBuffers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int LineCount = 1000000;

// Source-like text: statements, with blank and brace lines that repeat.
std::string SourceLine(std::mt19937& Random)
{
  switch (Random() % 10) {
    case 0:
    case 1: return "";
    case 2: return "{";
    case 3: return "}";
    case 4: return "  }";
    default:
      return "    value" + std::to_string(Random() % 4000) + " = compute(" + std::to_string(Random() % 100) + ");";
  }
}

void WriteLines(const std::string& FileName, const std::vector<std::string>& Lines)
{
  std::int64_t size = 0;
  for (const std::string& line : Lines) size += static_cast<std::int64_t>(line.size()) + 1;
  std::size_t next = 0;
  WriteGeneratedFile(FileName, size, [&](std::string& Data) {
    Data += Lines[next++];
    Data += '\n';
  });
}

// A rewrite: RewriteLines source-like lines, and a copy with RewriteChanged
// of them rewritten in blocks of 1 to RewriteBlock lines at random places.
constexpr int RewriteLines = 15000, RewriteChanged = 3000, RewriteBlock = 4;

void WriteRewrite(const std::string& Folder)
{
  std::mt19937 random(105);
  std::vector<std::string> base;
  for (int i = 0; i < RewriteLines; ++i) base.push_back(SourceLine(random));
  std::vector<bool> rewritten(base.size());
  for (int changed = 0; changed < RewriteChanged;) {
    const std::size_t start = random() % base.size(), length = 1 + random() % RewriteBlock;
    for (std::size_t i = start; i < std::min(base.size(), start + length) && changed < RewriteChanged; ++i)
      if (!rewritten[i]) {
        rewritten[i] = true;
        ++changed;
      }
  }
  std::vector<std::string> edited = base;
  for (std::size_t i = 0; i < edited.size(); ++i)
    if (rewritten[i])
      edited[i] = "    result" + std::to_string(random() % 4000) + " = transform(" + std::to_string(random() % 100) +
                  ", value" + std::to_string(random() % 4000) + ");";
  WriteLines(Folder + "/rewrite-base.c", base);
  WriteLines(Folder + "/rewrite-edited.c", edited);
}

void WriteInputs(const std::string& Folder)
{
  std::mt19937 random(104);
  std::vector<std::string> base;
  base.reserve(LineCount);
  for (int i = 0; i < LineCount; ++i) base.push_back(SourceLine(random));
  std::vector<std::string> edited;
  edited.reserve(base.size() + base.size() / 100);
  for (const std::string& line : base) switch (random() % 300) {
      case 0: edited.push_back("changed " + std::to_string(random())); break;
      case 1:
        edited.push_back("inserted " + std::to_string(random()));
        edited.push_back(line);
        break;
      case 2: break;
      default: edited.push_back(line);
    }
  std::vector<std::string> oneLine = base;
  oneLine[oneLine.size() / 2] = "one changed line";
  WriteLines(Folder + "/base.c", base);
  WriteLines(Folder + "/edited.c", edited);
  WriteLines(Folder + "/one-line.c", oneLine);
  WriteRewrite(Folder);
}

// ---------------------------------------------------------------------------
// Our side

// A file's bytes, mapped read-only.
class TFileBytes {
public:
  explicit TFileBytes(const std::string& FileName)
  {
    const int fd = open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + FileName);
    struct stat info {};
    if (fstat(fd, &info) == 0 && info.st_size > 0) {
      FSize = static_cast<std::size_t>(info.st_size);
      void* map = mmap(nullptr, FSize, PROT_READ, MAP_PRIVATE, fd, 0);
      FData = map == MAP_FAILED ? nullptr : static_cast<const char*>(map);
    }
    close(fd);
    if (FSize > 0 && !FData) throw std::runtime_error("cannot map " + FileName);
  }
  ~TFileBytes()
  {
    if (FData) munmap(const_cast<char*>(FData), FSize);
  }
  TFileBytes(const TFileBytes&) = delete;
  TFileBytes& operator=(const TFileBytes&) = delete;

  const char* Data() const { return FData; }
  std::size_t Size() const { return FSize; }

private:
  const char* FData = nullptr;
  std::size_t FSize = 0;
};

// Writes the runs as hunks of diff's normal format.
class TNormalHunks {
public:
  explicit TNormalHunks(TDvBufferAlignLines& Lines) : FLines(Lines) {}

  std::string Text;
  std::int64_t Deleted = 0, Added = 0;

  void Add(void* /*Sender*/, TJob* /*Job*/, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt)
  {
    if (Src >= 0 && Tgt >= 0) {
      Flush();
      FSrc = Src + Amt;
      FTgt = Tgt + Amt;
    } else if (Src >= 0) {
      FDeleted += Amt;
    } else {
      FAdded += Amt;
    }
  }

  void Flush()
  {
    if (FDeleted == 0 && FAdded == 0) return;
    Range(FSrc, FDeleted);
    Text += FDeleted == 0 ? 'a' : FAdded == 0 ? 'd' : 'c';
    Range(FTgt, FAdded);
    Text += '\n';
    for (std::int32_t i = 0; i < FDeleted; ++i) Line("< ", FLines.Line(TDvAlignSide::src, FSrc + i));
    if (FDeleted > 0 && FAdded > 0) Text += "---\n";
    for (std::int32_t i = 0; i < FAdded; ++i) Line("> ", FLines.Line(TDvAlignSide::tgt, FTgt + i));
    Deleted += FDeleted;
    Added += FAdded;
    FSrc += FDeleted;
    FTgt += FAdded;
    FDeleted = FAdded = 0;
  }

private:
  // "first,last" in numbers from 1; an empty range names the line before it.
  void Range(std::int32_t First, std::int32_t Count)
  {
    Text += std::to_string(Count == 0 ? First : First + 1);
    if (Count > 1) Text += "," + std::to_string(First + Count);
  }
  void Line(const char* Mark, std::string_view Line)
  {
    Text += Mark;
    Text += Line;
    if (!Line.ends_with('\n')) Text += "\n\\ No newline at end of file\n";
  }

  TDvBufferAlignLines& FLines;
  std::int32_t FSrc = 0, FTgt = 0, FDeleted = 0, FAdded = 0;
};

// The runs as text.
struct TRunList {
  std::string Text;
  void Add(void* /*Sender*/, TJob* /*Job*/, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt)
  {
    Text += std::to_string(Src) + ' ' + std::to_string(Tgt) + ' ' + std::to_string(Amt) + '\n';
  }
};

std::string ScriptLength(std::int64_t Deleted, std::int64_t Added)
{
  return std::to_string(Deleted) + " deleted, " + std::to_string(Added) + " added";
}

std::string OurDiff(const std::string& A, const std::string& B)
{
  const TFileBytes a(A), b(B);
  TDvBufferAlignLines lines({a.Data(), a.Size()}, {b.Data(), b.Size()});
  lines.NeverAlignDiffs = true;
  TNormalHunks hunks(lines);
  lines.Run(nullptr, VtMethod<&TNormalHunks::Add>(&hunks), 0, 0, -1, -1);
  hunks.Flush();
  const int fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  const bool written = fd >= 0 && write(fd, hunks.Text.data(), hunks.Text.size()) ==
                                      static_cast<ssize_t>(hunks.Text.size());
  if (fd >= 0) close(fd);
  if (!written) throw std::runtime_error("cannot write the hunks");
  return ScriptLength(hunks.Deleted, hunks.Added);
}

// The runs of one aligner over the rewrite, one "source target amount" line
// each; timed from the split into lines to the last run.
std::string RewriteRuns(const std::string& A, const std::string& B, TDvAlignKind Kind, TBenchTimer& Timer)
{
  const TFileBytes a(A), b(B);
  Timer.Start();
  TDvBufferAlignLines lines({a.Data(), a.Size()}, {b.Data(), b.Size()});
  lines.Kind = Kind;
  TRunList runs;
  lines.Run(nullptr, VtMethod<&TRunList::Add>(&runs), 0, 0, -1, -1);
  return runs.Text;
}

// "N changed lines" (the lines of both sides not paired with an equal line)
// when the runs cover every line of both files once, in order; else what is
// wrong.
std::string RewriteResult(const std::string& A, const std::string& B, const std::string& Runs)
{
  const std::string a = ReadWholeFile(A), b = ReadWholeFile(B);
  TDvBufferAlignLines lines(a, b);
  std::int64_t src = 0, tgt = 0, changed = 0;
  std::istringstream in(Runs);
  for (std::int64_t s, t, amt; in >> s >> t >> amt;) {
    if ((s >= 0 && s != src) || (t >= 0 && t != tgt) || amt < 1 || (s < 0 && t < 0))
      return "a run out of order at " + std::to_string(src) + "/" + std::to_string(tgt);
    if ((s >= 0 && s + amt > lines.LineCount(TDvAlignSide::src)) ||
        (t >= 0 && t + amt > lines.LineCount(TDvAlignSide::tgt)))
      return "a run past the end at " + std::to_string(src) + "/" + std::to_string(tgt);
    for (std::int64_t k = 0; k < amt; ++k)
      if (s < 0 || t < 0 ||
          lines.Line(TDvAlignSide::src, static_cast<std::int32_t>(s + k)) !=
              lines.Line(TDvAlignSide::tgt, static_cast<std::int32_t>(t + k)))
        changed += (s >= 0) + (t >= 0);
    if (s >= 0) src += amt;
    if (t >= 0) tgt += amt;
  }
  if (src != lines.LineCount(TDvAlignSide::src) || tgt != lines.LineCount(TDvAlignSide::tgt))
    return "the runs end at " + std::to_string(src) + "/" + std::to_string(tgt);
  return std::to_string(changed) + " changed lines";
}

// ---------------------------------------------------------------------------
// The peers

std::vector<std::string> PeerCommand(bool Git, const std::string& A, const std::string& B)
{
  if (Git)
    return {"git", "--no-pager", "diff", "--no-index", "--no-color", "--no-ext-diff", "--diff-algorithm=myers", A, B};
  return {"diff", A, B};
}

// The lines the peer's script deletes and adds, from a run that keeps its output.
std::string PeerScriptLength(bool Git, const std::string& A, const std::string& B)
{
  std::string output;
  if (RunPeer(PeerCommand(Git, A, B), &output) > 1) throw std::runtime_error("the peer failed");
  std::istringstream lines(output);
  std::int64_t deleted = 0, added = 0;
  bool inHunks = !Git;
  for (std::string line; std::getline(lines, line);) {
    if (!inHunks) {
      inHunks = line.starts_with("@@");
      continue;
    }
    if (line.starts_with(Git ? "-" : "<")) ++deleted;
    if (line.starts_with(Git ? "+" : ">")) ++added;
  }
  return ScriptLength(deleted, added);
}

std::int64_t TotalOf(const std::string& Length)
{
  std::int64_t deleted = 0, added = 0;
  std::istringstream(Length) >> deleted;
  const auto comma = Length.find(", ");
  if (comma != std::string::npos) std::istringstream(Length.substr(comma + 2)) >> added;
  return deleted + added;
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  std::vector<TBenchCase> cases;
  const std::string base = Folder + "/base.c";
  for (const auto& [name, other] : {std::pair{"1% of lines", Folder + "/edited.c"},
                                    std::pair{"one line", Folder + "/one-line.c"}})
    for (const bool git : {false, true}) {
      TBenchCase c;
      c.Name = std::string(name) + (git ? "/git diff myers" : "/diff");
      c.InProcess = true;
      c.Ours.Run = [=](TBenchTimer&) { return OurDiff(base, other); };
      c.Peer.Run = [=](TBenchTimer&) {
        if (RunPeer(PeerCommand(git, base, other)) > 1) throw std::runtime_error("the peer failed");
        return std::string();
      };
      c.Peer.Result = [=](const std::string&) { return PeerScriptLength(git, base, other); };
      c.Agree = [](const std::string& Ours, const std::string& Peer) {
        return TotalOf(Ours) <= TotalOf(Peer) ? std::string() : "our script is longer: " + Ours + " against " + Peer;
      };
      cases.push_back(std::move(c));
    }
  // The smart aligner against the quick aligner on a rewrite: it must stay
  // within twice the quick aligner's time, give a valid alignment and leave
  // about as few lines changed.
  const std::string a = Folder + "/rewrite-base.c", b = Folder + "/rewrite-edited.c";
  TBenchCase c;
  c.Name = "rewrite/smart against quick";
  c.InProcess = true;
  c.Ours.Run = [=](TBenchTimer& Timer) { return RewriteRuns(a, b, alignSmart, Timer); };
  c.Peer.Run = [=](TBenchTimer& Timer) { return RewriteRuns(a, b, alignQuick, Timer); };
  c.Ours.Result = c.Peer.Result = [=](const std::string& Runs) { return RewriteResult(a, b, Runs); };
  c.Agree = [](const std::string& Ours, const std::string& Peer) {
    const std::int64_t ours = std::atoll(Ours.c_str()), peer = std::atoll(Peer.c_str());
    if (!Ours.ends_with(" changed lines") || !Peer.ends_with(" changed lines"))
      return "not a valid alignment: ours " + Ours + ", quick " + Peer;
    return ours * 10 <= peer * 11 ? std::string() : "more than 10% more changed lines: " + Ours + " against " + Peer;
  };
  cases.push_back(std::move(c));
  return cases;
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, WriteInputs, Cases);
}
