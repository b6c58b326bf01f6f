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
#include "BenchSupport.h"
#include "DvAlignBuffers.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
  return cases;
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, WriteInputs, Cases);
}
