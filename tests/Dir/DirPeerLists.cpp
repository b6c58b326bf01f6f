// Generated tree pairs and the peers' lists of what differs in them.
#include "DirPeerLists.h"

#include "DirRules.h"
#include "VtFileAPIRun.h"
#include "VtStreams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <random>
#include <set>
#include <stdexcept>
#include <string_view>

namespace {

// Files get this time plus 0 to 99,999 seconds, and files in one-sided folders get it unchanged,
// so no stamp depends on the clock.
constexpr std::time_t DirPeerBaseTime = 1700000000;

void DirPeerMkdir(const std::string& Path)
{
  // An existing folder is accepted, because DirPeerMkdirs asks again for the parents that many
  // files share.
  if (::mkdir(Path.c_str(), 0755) != 0 && errno != EEXIST) throw std::runtime_error("cannot make " + Path);
}

void DirPeerMkdirs(const std::string& Path)
{
  // Starting at 1 keeps a leading slash from giving an empty path. For "/t/A/d0" the loop makes
  // "/t" and "/t/A", and the line after it makes the whole path.
  for (std::size_t slash = Path.find('/', 1); slash != std::string::npos; slash = Path.find('/', slash + 1))
    DirPeerMkdir(Path.substr(0, slash));
  DirPeerMkdir(Path);
}

void DirPeerStamp(const std::string& Path, std::time_t Time)
{
  const timespec times[2] = {{Time, 0}, {Time, 0}};
  if (::utimensat(AT_FDCWD, Path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0)
    throw std::runtime_error("cannot stamp " + Path);
}

void DirPeerWrite(const std::string& Path, const std::string& Data, std::time_t Time)
{
  const int fd = ::open(Path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + Path);
  // A short write counts as a failure, and the descriptor is closed before the throw.
  const bool ok = ::write(fd, Data.data(), Data.size()) == static_cast<ssize_t>(Data.size());
  ::close(fd);
  if (!ok) throw std::runtime_error("cannot write " + Path);
  // The stamp has to follow the write, which would itself set the modification time to now.
  DirPeerStamp(Path, Time);
}

std::string DirPeerFolderName(int Index)
{
  // The three decimal digits become three levels: 437 gives "d4/e3/f7", and 5 gives "d0/e0/f5".
  return "d" + std::to_string(Index / 100) + "/e" + std::to_string(Index / 10 % 10) + "/f" + std::to_string(Index % 10);
}

std::string DirPeerContent(std::mt19937& Random, int MaxSize)
{
  // Sizes run from 0 to MaxSize inclusive, so MaxSize must not be -1, which would make the divisor
  // zero. Raw engine values are used because the C++ standard fixes their sequence for a seed,
  // which it does not do for its distributions.
  std::string data(static_cast<std::size_t>(Random() % static_cast<std::uint32_t>(MaxSize + 1)), '\0');
  for (char& c : data) c = static_cast<char>('a' + Random() % 26);
  return data;
}

// Runs a peer; exit statuses up to MaxStatus are its answers, others fail.
std::string DirPeerRun(const std::vector<std::string>& Argv, int MaxStatus)
{
  TMemoryStream out;
  TVtConsoleRunOptions options;
  options.StdOut = &out;
  // With raising off, a nonzero status reaches the check below, where the caller's MaxStatus
  // decides; diff answers 1 when it finds differences.
  options.RaiseOnError = false;
  const TVtProcessExit exit = VtRunConsoleArgv(Argv, options);
  if (exit.Signal != 0 || exit.ExitCode > MaxStatus)
    throw std::runtime_error(Argv[0] + " failed with status " + std::to_string(exit.ExitCode));
  return std::string(static_cast<const char*>(out.Memory()), static_cast<std::size_t>(out.Size()));
}

// rsync writes bytes it will not print as "\#ooo".
std::string DirPeerRsyncName(std::string_view Text)
{
  std::string name;
  for (std::size_t i = 0; i < Text.size(); ++i) {
    if (Text[i] == '\\' && i + 4 < Text.size() + 0 && Text[i + 1] == '#') {
      // The three digits are octal: "\#303" gives 3*64 + 0*8 + 3 = 195. The bounds test above
      // makes sure all three are there, and the step of 4 plus the loop's own skips the five
      // characters.
      name += static_cast<char>((Text[i + 2] - '0') * 64 + (Text[i + 3] - '0') * 8 + (Text[i + 4] - '0'));
      i += 4;
    } else {
      name += Text[i];
    }
  }
  return name;
}

// Cuts the two-character tag, such as "L ", off an item. The view points into Item, so it is good
// only while that string lives unchanged.
std::string_view DirPeerPathOf(const std::string& Item) { return std::string_view(Item).substr(2); }

}  // namespace

TDirGenOptions DirBenchTrees()
{
  TDirGenOptions options;
  options.Seed = 2026;
  options.Folders = 1000;
  options.FilesPerFolder = 100;
  options.MaxSize = 1024;
  options.SizeDiffs = 5;
  options.ContentDiffs = 5;
  options.LeftOnly = 5;
  options.RightOnly = 5;
  options.LeftOnlyFolders = 2;
  options.RightOnlyFolders = 2;
  return options;
}

void DirGenerateTrees(const std::string& Left, const std::string& Right, const TDirGenOptions& Options)
{
  // One generator feeds contents, times, picks and folder places in turn, so an added or removed
  // draw changes everything drawn after it.
  std::mt19937 random(Options.Seed);
  struct TFile {
    std::string Rel;
    std::string Data;
    std::time_t Time;
    char Change = 0;  // 's' size, 'c' content, 'l' left only, 'r' right only
  };
  std::vector<TFile> files;
  for (int d = 0; d < Options.Folders; ++d)
    for (int f = 0; f < Options.FilesPerFolder; ++f)
      files.push_back({DirPeerFolderName(d) + "/file" + std::to_string(f) + ".dat", DirPeerContent(random, Options.MaxSize),
                       DirPeerBaseTime + static_cast<std::time_t>(random() % 100000)});
  // Gives Count different files the change: one that already has a change is passed over, as is an
  // empty file for 'c', which needs a byte to alter. After 1000 failed tries a pick is dropped, so
  // small trees may get fewer changes.
  const auto pick = [&](char Change, int Count) {
    for (int i = 0; i < Count; ++i)
      for (int tries = 0; tries < 1000; ++tries) {
        TFile& file = files[random() % files.size()];
        if (file.Change || (Change == 'c' && file.Data.empty())) continue;
        file.Change = Change;
        break;
      }
  };
  pick('s', Options.SizeDiffs);
  pick('c', Options.ContentDiffs);
  pick('l', Options.LeftOnly);
  pick('r', Options.RightOnly);
  DirPeerMkdirs(Left);
  DirPeerMkdirs(Right);
  for (const TFile& file : files) {
    const std::string folder = file.Rel.substr(0, file.Rel.rfind('/'));
    // The folder is made on both sides even for a one-sided file, so that the file and not its
    // folder is what differs.
    DirPeerMkdirs(Left + "/" + folder);
    DirPeerMkdirs(Right + "/" + folder);
    if (file.Change != 'r') DirPeerWrite(Left + "/" + file.Rel, file.Data, file.Time);
    if (file.Change == 'l') continue;
    std::string data = file.Data;
    if (file.Change == 's') data += 'x';
    // The middle byte changes: "abcd" becomes "abZd". Generated content is all lowercase, so the
    // new byte is sure to differ while size and time stay equal.
    if (file.Change == 'c') data[data.size() / 2] = static_cast<char>(data[data.size() / 2] == 'Z' ? 'Y' : 'Z');
    DirPeerWrite(Right + "/" + file.Rel, data, file.Time);
  }
  // One-sided folders with files, at the second and third level.
  const auto orphanFolders = [&](const std::string& Root, const char* Name, int Count) {
    for (int i = 0; i < Count; ++i) {
      // The cut puts even numbers one level down and odd ones two: from "d4/e3/f7", 0 gives
      // "d4/leftonly0" and 1 gives "d4/e3/leftonly1". The lengths 2 and 5 fit one-digit names,
      // that is, up to 1000 folders.
      const std::string folder = Root + "/" + DirPeerFolderName(static_cast<int>(random() % static_cast<std::uint32_t>(
                                                 std::max(Options.Folders, 1)))).substr(0, i % 2 ? 5 : 2) +
                                 "/" + Name + std::to_string(i);
      DirPeerMkdirs(folder + "/inner");
      DirPeerWrite(folder + "/a.dat", "only here", DirPeerBaseTime);
      DirPeerWrite(folder + "/inner/b.dat", "only here too", DirPeerBaseTime);
    }
  };
  orphanFolders(Left, "leftonly", Options.LeftOnlyFolders);
  orphanFolders(Right, "rightonly", Options.RightOnlyFolders);
}

std::vector<std::string> DirParseRsync(const std::string& Output)
{
  std::vector<std::string> list;
  std::size_t start = 0;
  while (start < Output.size()) {
    std::size_t end = Output.find('\n', start);
    if (end == std::string::npos) end = Output.size();
    const std::string_view line(Output.data() + start, end - start);
    start = end + 1;
    // An itemized line has eleven flag characters and a space before the name, and "*deleting" is
    // padded to the same width, so the name starts at 12 and a shorter line holds none.
    if (line.size() < 13) continue;
    const std::string name = DirPeerRsyncName(line.substr(12));
    if (line.starts_with("*deleting")) {
      list.push_back("R " + name);
    } else if (line.substr(2, 9) == "+++++++++") {
      // Nine plus signs after the two type characters mark an item new on the receiving side. This
      // test must precede the next one, since such lines also start with '>' or 'c'.
      list.push_back("L " + name);
    } else if (line[0] == '>' || line[0] == 'c' || line[0] == '<') {
      list.push_back("D " + name);
    }
    // "." lines change attributes only (a folder's time).
  }
  return DirCollapseList(std::move(list));
}

std::vector<std::string> DirRsyncList(const std::string& Left, const std::string& Right)
{
  // The trailing slashes compare the folders' contents instead of placing Left inside Right, and
  // -n keeps rsync from changing anything. Files of equal size and time count as the same here,
  // whatever their content.
  return DirParseRsync(DirPeerRun(
      {"rsync", "-rtn", "--itemize-changes", "--delete", "--modify-window=2", Left + "/", Right + "/"}, 0));
}

std::vector<std::string> DirRsyncChecksumList(const std::string& Left, const std::string& Right)
{
  return DirParseRsync(DirPeerRun({"rsync", "-rcn", "--delete", "-i", Left + "/", Right + "/"}, 0));
}

std::vector<std::string> DirParseDiff(const std::string& Output, const std::string& Left, const std::string& Right)
{
  std::vector<std::string> list;
  std::size_t start = 0;
  while (start < Output.size()) {
    std::size_t end = Output.find('\n', start);
    if (end == std::string::npos) end = Output.size();
    const std::string line = Output.substr(start, end - start);
    start = end + 1;
    if (line.starts_with("Only in ")) {
      // The character after the root must end it or go deeper; otherwise a Left of "/t/A" would
      // also claim lines about "/t/AB".
      const bool left = line.compare(8, Left.size(), Left) == 0 &&
                        (line.size() > 8 + Left.size() && (line[8 + Left.size()] == ':' || line[8 + Left.size()] == '/'));
      const std::string& root = left ? Left : Right;
      const std::size_t colon = line.find(": ", 8 + root.size());
      if (colon == std::string::npos) continue;
      // "Only in /t/A/sub: x.txt" with root "/t/A" leaves "/sub", which becomes "sub/" and then
      // "sub/x.txt".
      std::string folder = line.substr(8 + root.size(), colon - 8 - root.size());
      if (!folder.empty()) folder = folder.substr(1) + "/";
      std::string rel = folder + line.substr(colon + 2);
      struct stat st {};
      // diff does not say whether the item is a folder, so the disk is asked and the trees must
      // still exist. lstat keeps a link to a folder from counting as one.
      if (::lstat((root + "/" + rel).c_str(), &st) == 0 && S_ISDIR(st.st_mode)) rel += "/";
      list.push_back((left ? "L " : "R ") + rel);
    } else if (line.starts_with("Files ") && line.ends_with(" differ")) {
      // The fixed words and slashes take 20 characters and the path appears twice. "Files
      // /t/A/x.txt and /t/B/x.txt differ" has 38, so (38 - 20 - 4 - 4) / 2 = 5, the length of
      // "x.txt". Counting avoids a search for " and ", which a name may contain.
      const std::size_t relSize = (line.size() - 20 - Left.size() - Right.size()) / 2;
      list.push_back("D " + line.substr(6 + Left.size() + 1, relSize));
    } else if (line.starts_with("File ")) {
      const std::size_t is = line.find(" is a ");
      // diff prints this line when the two items are of different types, such as a folder against
      // a file; the pair counts as different.
      if (is != std::string::npos && is > 6 + Left.size()) list.push_back("D " + line.substr(6 + Left.size(), is - 6 - Left.size()));
    }
  }
  return DirCollapseList(std::move(list));
}

std::vector<std::string> DirDiffList(const std::string& Left, const std::string& Right)
{
  return DirParseDiff(DirPeerRun({"diff", "-rq", Left, Right}, 1), Left, Right);
}

void DirSetPeerRules(TDirRules& Rules, TDirPeerMode Mode)
{
  const bool content = Mode != TDirPeerMode::SizeAndTime;
  // Each switch is set in every mode, so nothing remains from rules set earlier.
  Rules.SetBools(TDirRules::ipUseTimestampComparison, !content);
  Rules.SetBools(TDirRules::ipUseSizeComparison, !content);
  Rules.SetTimestampTolerance(2);
  Rules.SetBools(TDirRules::ipUseContentComparison, content);
  Rules.SetContentCompareKind(Mode == TDirPeerMode::CRC32 ? ccCRC32 : ccBinary);
}

std::vector<std::string> DirCollapseList(std::vector<std::string> List)
{
  // Sorting by path puts a folder such as "a/" right before everything beneath it, which the loop
  // below relies on. The tag only breaks ties.
  std::sort(List.begin(), List.end(), [](const std::string& A, const std::string& B) {
    return DirPeerPathOf(A) < DirPeerPathOf(B) || (DirPeerPathOf(A) == DirPeerPathOf(B) && A < B);
  });
  List.erase(std::unique(List.begin(), List.end()), List.end());
  std::vector<std::string> kept;
  std::string orphanFolder;
  for (std::string& item : List) {
    const std::string_view path = DirPeerPathOf(item);
    // From "L a/", "L a/b", "L a/c/" and "D ab" this keeps "L a/" and "D ab". The size test keeps
    // a second row for the same folder path, as "R a/" after "L a/".
    if (!orphanFolder.empty() && path.starts_with(orphanFolder) && path.size() > orphanFolder.size()) continue;
    orphanFolder.clear();
    // The path is copied because its view points into the item, which the next line moves away.
    if ((item[0] == 'L' || item[0] == 'R') && path.ends_with('/')) orphanFolder = std::string(path);
    kept.push_back(std::move(item));
  }
  return kept;
}

std::string DirListText(const std::vector<std::string>& List)
{
  std::string text;
  for (const std::string& item : List) text += item + "\n";
  return text;
}
