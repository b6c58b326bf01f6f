/*
 * Archives are read by running the external program 7zz and reading its output. For a listing, the
 * reader tries the formats of a kind until one opens the file, parses the text into items, and
 * fills the entry tree and its own item map. Extraction looks an entry up in that map and streams
 * its data through a sink into a temporary file, which is then renamed, so a directory load has to
 * succeed before a file can be fetched. The password, the format found and the item map are shared
 * under one lock, which is not held while the program runs. Compressed Flash files are first
 * inflated to a temporary file, and the program is given that instead.
 */
#include "VfsArchive7zz.h"

#include "DvJobs.h"
#include "DvProfiles.h"
#include "VfsArchive7z.h"
#include "VfsArchiveLibarchive.h"
#include "VfsManagerImpl.h"
#include "VtDateTime.h"
#include "VtFileAPI.h"
#include "VtFileAPIRun.h"
#include "VtEvent.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtThreads.h"
#include "VtLibarchiveApi.h"
#include "VtUtf8.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <utility>

namespace {

// Where a run's standard output or error goes: checks the job's cancel on
// every write (an exception stops the program) and, for an item, the caps.
class T7zzSink : public TStream {
public:
  // A null ATarget makes the sink gather the output as text, and a null ACaps leaves the bytes
  // uncounted; RunProgram uses both for error output.
  T7zzSink(TResourceJob* AJob, TStream* ATarget, TVfsArchiveCapChecker* ACaps, std::string AArchiveName)
      : FJob(AJob), FTarget(ATarget), FCaps(ACaps), FArchiveName(std::move(AArchiveName))
  {
  }
  std::int64_t Read(void*, std::int64_t) override { return 0; }
  std::int64_t Write(const void* ABuffer, std::int64_t ACount) override
  {
    if (FJob && FJob->IsCancelled()) throw EJobCancelled();
    // Counted before the write, so a block that breaks a cap does not reach the target.
    if (FCaps) FCaps->AddItemBytes(ACount);
    if (FTarget) {
      FTarget->WriteBuffer(ABuffer, ACount);
    } else {
      // Stops the program: no archive within the caps lists this much.
      if (FText.size() + static_cast<std::size_t>(ACount) > TextLimit)
        throw EResourceError(Format(VtLoadResString(SVfs7zzFailed), {FArchiveName, "output too long"}));
      FText.append(static_cast<const char*>(ABuffer), static_cast<std::size_t>(ACount));
    }
    return ACount;
  }
  std::int64_t Seek(std::int64_t, TSeekOrigin) override { return 0; }
  void SetSize(std::int64_t) override {}

  // Not const, because RunProgram moves the text out once the run is over.
  std::string& Text() { return FText; }

private:
  // A listing of the most items an archive may hold stays far below this.
  static constexpr std::size_t TextLimit = std::size_t(1) << 30;
  TResourceJob* FJob;
  TStream* FTarget;
  TVfsArchiveCapChecker* FCaps;
  std::string FArchiveName;
  std::string FText;
};

// Sets Cancelled when the job is cancelled, looking ten times a second,
// while a run of the program lasts: a program that writes nothing for a
// while is stopped as promptly as one that writes.
class T7zzCancelWatch : public TVtThread {
public:
  // Start() stands in the body, when the members are already constructed, because DoExecute uses
  // FJob and FWake at once.
  explicit T7zzCancelWatch(const TJob* AJob) : TVtThread(true), FJob(AJob) { Start(); }
  ~T7zzCancelWatch() override
  {
    // The flag has to be set before the event: a thread woken first could still find itself not
    // terminated and wait another 100 ms. WaitFor then joins the thread while the members it uses
    // still exist.
    Terminate();
    FWake.SetEvent();
    WaitFor();
  }
  // Given to the console run as its cancel event, so the watch must outlive that run.
  TVtEvent Cancelled;

protected:
  void DoExecute() override
  {
    while (!Terminated()) {
      if (FJob->IsCancelled()) {
        Cancelled.SetEvent();
        return;
      }
      FWake.WaitFor(std::chrono::milliseconds(100));
    }
  }

private:
  const TJob* FJob;
  TVtEvent FWake;
};

bool Contains(const std::string& S, const char* APart) { return S.find(APart) != std::string::npos; }

// The first line of the program's error output that says what went wrong.
std::string FirstError(const std::string& AErr)
{
  // Takes the first line that is not blank once trailing spaces and carriage returns are cut:
  // "\r\nERROR: x \r\n" gives "ERROR: x". Text with blank lines only, or none, gives the fixed
  // words at the end.
  std::size_t start = 0;
  while (start < AErr.size()) {
    std::size_t end = AErr.find('\n', start);
    if (end == std::string::npos) end = AErr.size();
    std::string line = AErr.substr(start, end - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    if (!line.empty()) return VtUtf8Escaped(line);
    start = end + 1;
  }
  return "exit code";
}

// "drwxr-xr-x" (also after the DOS letters of "Attributes"): the mode bits.
std::uint16_t ModeFromText(std::string_view AText)
{
  if (AText.size() < 10) return 0;
  // Only the last ten characters count, so in "D drwxr-xr-x" the leading letter is passed over and
  // the result is 0040755.
  const std::string_view t = AText.substr(AText.size() - 10);
  std::uint16_t mode = 0;
  switch (t[0]) {
    case 'd': mode = 0040000; break;
    case 'l': mode = 0120000; break;
    case '-': mode = 0100000; break;
    default: return 0;
  }
  static const char Letters[] = "rwxrwxrwx";
  for (int i = 0; i < 9; ++i) {
    const char c = t[static_cast<std::size_t>(i) + 1];
    // A lower-case s or t in an execute place means that execute is set too, while the upper-case
    // form means it is not: "-rwsr-xr-x" gives 0100755 and "-rwSr--r--" gives 0100644. The set-id
    // and sticky bits themselves are not recorded. Any other unexpected character makes the whole
    // text unreadable, and the result is 0.
    if (c == Letters[i] || ((i == 2 || i == 5 || i == 8) && (c == 's' || c == 't')))
      mode |= static_cast<std::uint16_t>(1u << (8 - i));
    else if (c != '-' && c != 'S' && c != 'T')
      return 0;
  }
  return mode;
}

// The number of ADigits digits at AText[AAt]; -1 when they are not digits.
int DigitsAt(std::string_view AText, std::size_t AAt, std::size_t ADigits)
{
  // Checked first so that the loop cannot index past the end; a text that is too short is answered
  // like one without digits.
  if (AText.size() < AAt + ADigits) return -1;
  int value = 0;
  for (std::size_t i = AAt; i < AAt + ADigits; ++i) {
    if (AText[i] < '0' || AText[i] > '9') return -1;
    value = value * 10 + (AText[i] - '0');
  }
  return value;
}

// "2021-03-04 05:06:07[.fraction]" as local wall time; 0 when unreadable.
TDateTime TimeFromText(std::string_view AText)
{
  // The length of 19 covers each index read here and the last pair of digits, at 17 and 18. It
  // must be tested first, since indexing a string_view is not checked.
  if (AText.size() < 19 || AText[4] != '-' || AText[7] != '-' || AText[10] != ' ' || AText[13] != ':' ||
      AText[16] != ':')
    return 0;
  const int y = DigitsAt(AText, 0, 4), mo = DigitsAt(AText, 5, 2), d = DigitsAt(AText, 8, 2);
  const int h = DigitsAt(AText, 11, 2), mi = DigitsAt(AText, 14, 2), s = DigitsAt(AText, 17, 2);
  TDateTime date = 0, time = 0;
  if (!TryEncodeDate(y, mo, d, date) || !TryEncodeTime(h, mi, s, 0, time)) return 0;
  // In a TDateTime before day zero the time of day counts away from zero: day -1 at 06:00 is -1 -
  // 0.25 = -1.25, not -0.75.
  return date >= 0 ? date + time : date - time;
}

// Gives -1 for text that is empty, not all digits or too long. Eighteen digits reach at most
// 999999999999999999, which fits in 64 signed bits, so the loop cannot overflow.
std::int64_t SizeFromText(std::string_view AText)
{
  if (AText.empty() || AText.size() > 18 || AText.find_first_not_of("0123456789") != std::string_view::npos) return -1;
  std::int64_t v = 0;
  for (const char c : AText) v = v * 10 + (c - '0');
  return v;
}

// An absolute name, a drive, or ".." past the root.
bool LeavesArchive(const std::string& AStored)
{
  if (AStored.empty()) return false;
  if (AStored.front() == '/' || AStored.front() == '\\') return true;
  // Only the second character is looked at, so a name such as "a:b" counts as a drive too.
  if (AStored.size() >= 2 && AStored[1] == ':') return true;
  // Depth below the root, tested at each step and not just at the end: "a/../b" goes 1, 0, 1 and
  // stays inside, while "a/../../b" goes 1, 0, -1 and leaves, although its last part goes down
  // again. Both kinds of slash separate parts.
  int depth = 0;
  std::size_t start = 0;
  while (start <= AStored.size()) {
    std::size_t end = AStored.find_first_of("/\\", start);
    if (end == std::string::npos) end = AStored.size();
    const std::string part = AStored.substr(start, end - start);
    if (part == "..") {
      if (--depth < 0) return true;
    } else if (!part.empty() && part != ".") {
      ++depth;
    }
    start = end + 1;
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// Kinds

const std::vector<TVfs7zzKind>& Vfs7zzKinds()
{
  // The kinds the program reads that libarchive does not (its kinds keep
  // their masks: Z, LZH, Cab, Xar, Red Hat and Debian packages, cpio).
  static const std::vector<TVfs7zzKind> kinds{
      {"ARJ archive", "*.arj", {"Arj"}},
      {"Nullsoft Installer", "*.nsis", {"Nsis"}},
      {"LZMA86 archive", "*.lzma86", {"lzma86"}},
      {"MS Portable Executable", "", {"PE"}},
      {"ELF Executable", "", {"ELF"}},
      {"Mach-O", "", {"MachO"}},
      {"Hierarchical File System (HFS)", "*.hfs", {"HFS"}},
      {"Mac OS X Disk Image", "*.dmg", {"Dmg"}},
      {"Compound archive", "", {"Compound"}},
      {"Wim archive", "*.wim;*.swm", {"wim"}},
      {"Chm archive", "*.chm", {"Chm"}},
      {"NTFS File System", "*.ntfs", {"NTFS"}},
      {"FAT File System", "*.fat", {"FAT"}},
      {"MS virtual hard disk", "", {"VHD"}},
      {"MsLZ archive", "", {"MsLZ"}},
      {"Flv archive", "*.flv", {"FLV"}},
      {"PPMD archive", "*.pmd", {"Ppmd"}},
      {"SquashFS archive", "*.squashfs", {"SquashFS"}},
      {"CramFS archive", "*.cramfs", {"CramFS"}},
      {"Ext2/Ext3/Ext4 File System", "*.ext2;*.ext3;*.ext4", {"Ext"}},
      {"Microsoft Help 2.x", "*.hxs;*.hxi;*.hxr;*.hxq;*.hxw", {"Hxs"}},
  };
  return kinds;
}

// LoadDir tries the formats in this order and keeps the first that opens, so an image readable as
// both Udf and Iso is listed as Udf. When none opens it, the kind's own message replaces the
// general one.
const TVfs7zzKind& Vfs7zzDiskImageKind()
{
  static const TVfs7zzKind kind{"Disk Image", "*.img;*.iso", {"Udf", "Iso", "FAT", "NTFS", "Ext"},
                                &SVfs7zzUnrecognizedDisk};
  return kind;
}

// Empty when the program is not found; looked up again on each call, so the answer is not
// remembered between runs.
std::string Vfs7zzProgram() { return VtWhich("7zz"); }

// Kept out of Vfs7zzKinds(), so VfsRegister7zzKinds does not register it.
const TVfs7zzKind& Vfs7zzSevenZipKind()
{
  static const TVfs7zzKind kind{"7-zip", "*.7z", {"7z"}};
  return kind;
}

const TVfs7zzKind& Vfs7zzFlashKind()
{
  // VfsRegister7zzKind recognises this kind by its address, so it has to stay a single object; a
  // copy would get the plain resource class.
  static const TVfs7zzKind kind{"Shockwave Flash", "*.swf", {"SWF"}};
  return kind;
}

// The manager is given the address of AKind, and the factory reads it each time it makes a
// resource, so AKind must live as long as the registration. The kinds defined here are static for
// that reason. The const_cast only fits the untyped data pointer; the factory turns it back to
// const.
int VfsRegister7zzKind(const TVfs7zzKind& AKind)
{
  return VfsManager()->RegisterArchiveResource(
      AKind.Name, AKind.Masks,
      [](IVfsEntryEx* AEntry, void* AData) -> std::unique_ptr<TVfsResource> {
        const auto& kind = *static_cast<const TVfs7zzKind*>(AData);
        if (&kind == &Vfs7zzFlashKind()) return std::make_unique<TVfsShockwaveFlashResource>(AEntry, kind);
        return std::make_unique<TVfs7zzResource>(AEntry, kind);
      },
      const_cast<TVfs7zzKind*>(&AKind), {});
}

// Returns the indexes of the registered kinds, Flash first. Without the program nothing is
// registered and the list is empty.
std::vector<int> VfsRegister7zzKinds()
{
  std::vector<int> indexes;
  if (Vfs7zzProgram().empty()) return indexes;
  indexes.push_back(VfsRegister7zzKind(Vfs7zzFlashKind()));
  for (const TVfs7zzKind& kind : Vfs7zzKinds()) indexes.push_back(VfsRegister7zzKind(kind));
  return indexes;
}

// ---------------------------------------------------------------------------
// Listing text

std::vector<TVfs7zzItem> Vfs7zzParseListing(const std::string& AOutput)
{
  std::vector<TVfs7zzItem> items;
  // Points to the item being filled. It is taken anew after each emplace_back, because growth of
  // the vector can move the items.
  TVfs7zzItem* item = nullptr;
  const std::string_view text(AOutput);
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view key, value;
    // Splits at the first " = " only, so a value may contain the same characters: "Path = a = b"
    // gives the path "a = b".
    if (const std::size_t eq = line.find(" = "); eq != std::string_view::npos) {
      key = line.substr(0, eq);
      value = line.substr(eq + 3);
    } else if (line.size() >= 2 && line.ends_with(" =")) {
      key = line.substr(0, line.size() - 2);  // "Key =" with nothing after it
    } else {
      continue;
    }
    // Each "Path" line opens a new item, and the lines up to the next one belong to it.
    if (key == "Path") {
      items.emplace_back();
      item = &items.back();
      item->Path = value;
      continue;
    }
    // Lines before the first path describe no item.
    if (!item) continue;
    if (key == "Folder") {
      item->IsDir = value == "+";
    } else if (key == "Size") {
      item->Size = SizeFromText(value);
    } else if (key == "Modified") {
      item->Modified = TimeFromText(value);
    } else if (key == "Attributes") {
      if (!value.empty() && value[0] == 'D') item->IsDir = true;
      // Fills the mode only when there is none yet, whereas a readable "Mode" line replaces it.
      // "Mode" therefore wins whichever of the two comes first.
      if (!item->Mode) item->Mode = ModeFromText(value);
    } else if (key == "Mode") {
      if (const std::uint16_t mode = ModeFromText(value)) item->Mode = mode;
    } else if (key == "Symbolic Link") {
      item->Link = value;
    } else if (key == "Encrypted") {
      item->Encrypted = value == "+";
    }
  }
  // Done after all lines are read, because a "Folder" line sets or clears IsDir by itself and may
  // follow the line that gave the mode.
  for (TVfs7zzItem& i : items)
    if ((i.Mode & 0170000) == 0040000) i.IsDir = true;
  return items;
}

// ---------------------------------------------------------------------------
// The reader

struct TVfs7zzReader::TRun {
  int Exit = 0;
  std::string Out;  // when no stream was given
  std::string Err;
  bool PasswordNeeded = false;  // asked for one on /dev/null
  bool WrongPassword = false;
  // The program refused the file as the format asked for; List turns this into an empty result, so
  // that LoadDir can try the next format.
  bool NotThisFormat = false;
};

TVfs7zzReader::TVfs7zzReader(TVfsArchiveResource& AOwner, const TVfs7zzKind& AKind, TArchiveFile AArchiveFile)
    : FOwner(AOwner), FKind(AKind), FArchiveFile(std::move(AArchiveFile))
{
}

// The password is overwritten before its memory is released.
TVfs7zzReader::~TVfs7zzReader() { DvWipeString(FPassword); }

// Empty until a LoadDir has succeeded. Returns a copy, so the caller needs no lock.
std::string TVfs7zzReader::OpenedFormat()
{
  std::lock_guard lock(FLock);
  return FFormat;
}

// Runs the program once and waits for it. AArgs[0] must be the command; its standard output goes
// to AStdOut, or into the result's Out when that is null. Cancelling and failing to start throw,
// but a bad exit code is left for the caller to judge from the result.
TVfs7zzReader::TRun TVfs7zzReader::RunProgram(TResourceJob* AJob, std::vector<std::string> AArgs,
                                           const std::string& AFormat, TStream* AStdOut,
                                           const std::string* APassword)
{
  const std::string program = Vfs7zzProgram();
  if (program.empty()) throw EResourceError(Format(VtLoadResString(SVfs7zzMissing), {FOwner.ArchiveEntry()->LogSpec()}));
  if (AJob && AJob->IsCancelled()) throw EJobCancelled();
  // The command, its switches, then "--": what follows is never a switch.
  std::vector<std::string> argv{program, AArgs[0], "-bd", "-y", "-spd", "-sccUTF-8", "-t" + AFormat};
  // The command's own arguments follow the common switches: {"l", "-slt", "-ba", "--", archive}
  // with the format Arj runs as "7zz l -bd -y -spd -sccUTF-8 -tArj -slt -ba -- archive". With -spd
  // a stored name containing * or ? matches only itself, which GetFile needs.
  argv.insert(argv.end(), AArgs.begin() + 1, AArgs.end());
  T7zzSink out(AJob, AStdOut, nullptr, FOwner.ArchiveEntry()->LogSpec());
  T7zzSink err(AJob, nullptr, nullptr, FOwner.ArchiveEntry()->LogSpec());
  std::string input;
  // Wipes the typed password on each way out, exceptions included.
  const auto wipe = VtOnScopeExit([&] { DvWipeString(input); });
  TVtConsoleRunOptions options;
  options.StdOut = &out;
  options.StdErr = &err;
  options.RaiseOnError = false;
  if (APassword) {
    // Read by the program when it needs one; never on its command line.
    input = *APassword + "\n";
    options.StdIn = input;
  }
  TRun run;
  {
    // Declared outside the try so that its event exists for the whole run; the end of the block
    // joins the thread before the results are read.
    std::unique_ptr<T7zzCancelWatch> watch;
    if (AJob) {
      watch = std::make_unique<T7zzCancelWatch>(AJob);
      options.CancelEvent = &watch->Cancelled;
    }
    try {
      run.Exit = VtRunConsoleArgv(argv, options).ShellStatus();
    } catch (const EVtConsoleError& E) {
      // A run stopped through the event becomes the same exception as a cancel seen by a sink, so
      // callers meet one kind only.
      if (E.Cancelled()) throw EJobCancelled();
      throw;
    }
  }
  run.Out = std::move(out.Text());
  run.Err = std::move(err.Text());
  // The exit code alone does not prove that the program is missing, so it must also have written
  // nothing.
  if (run.Exit == VtProcessCannotStartExitCode && run.Out.empty() && run.Err.empty())
    throw EResourceError(Format(VtLoadResString(SVfs7zzMissing), {FOwner.ArchiveEntry()->LogSpec()}));
  const std::string& said = run.Err;
  // Failures are told apart by the program's English messages in its error output, because the
  // exit code does not name the cause.
  run.WrongPassword = Contains(said, "Wrong password");
  // With /dev/null as input the prompt meets its end at once.
  run.PasswordNeeded = !APassword && (Contains(run.Out, "Enter password") || Contains(said, "Enter password") ||
                                      (run.Exit == 255 && Contains(said, "Break signaled")));
  // A wrong password takes precedence when both are reported: List then asks again instead of
  // taking the file for another format.
  run.NotThisFormat = !run.WrongPassword && (Contains(said, "Cannot open the file as") ||
                                             Contains(said, "Can not open the file as") ||
                                             Contains(said, "Is not archive"));
  return run;
}

// An empty result means that the file is not of AFormat; an opened archive gives at least one
// item, possibly one with an empty path. Other failures throw.
std::vector<TVfs7zzItem> TVfs7zzReader::List(TResourceJob* AJob, const std::string& AFormat)
{
  std::string password;
  bool feed = false;
  {
    std::lock_guard lock(FLock);
    // Works on a copy, so the lock is not held while the program runs or the user is asked.
    password = FPassword;
    feed = !password.empty();
  }
  const auto wipe = VtOnScopeExit([&] { DvWipeString(password); });
  for (;;) {
    TRun run = RunProgram(AJob, {"l", "-slt", "-ba", "--", FArchiveFile(AJob)}, AFormat, nullptr, feed ? &password : nullptr);
    // Repeats until a password is accepted or the user declines, which counts as cancelling.
    if (run.PasswordNeeded || (run.WrongPassword && feed)) {
      if (!feed) password.clear();
      if (!FOwner.GetPasswordA(password)) throw EJobCancelled();
      feed = true;
      continue;
    }
    if (run.NotThisFormat) return {};
    // 1: warnings only (data after the end, for one).
    if (run.Exit != 0 && run.Exit != 1)
      throw EResourceError(Format(VtLoadResString(SVfs7zzFailed), {FOwner.ArchiveEntry()->LogSpec(), FirstError(run.Err)}));
    // Remembered only after a run that succeeded, so a rejected password never replaces the stored
    // one. GetFile starts from it.
    if (feed) {
      std::lock_guard lock(FLock);
      DvWipeString(FPassword);
      FPassword = password;
    }
    std::vector<TVfs7zzItem> items = Vfs7zzParseListing(run.Out);
    // An archive of the format without items still answers; an empty list
    // of a file that is not one is told by the program's error above.
    if (items.empty()) items.emplace_back();  // marks "opened"
    return items;
  }
}

void TVfs7zzReader::LoadDir(TResourceJob* AJob)
{
  std::vector<TVfs7zzItem> listed;
  std::string format = OpenedFormat();
  // A format found by an earlier load is the only one tried on a reload; if it no longer fits, the
  // load fails and does not go through the others again.
  if (!format.empty()) {
    listed = List(AJob, format);
    if (listed.empty()) throw EResourceError(Format(VtLoadResString(SVfs7zzNotValid), {std::string(FKind.Name)}));
  } else {
    // The formats in turn; the first that opens the file stays.
    for (const char* f : FKind.Formats) {
      listed = List(AJob, f);
      if (!listed.empty()) {
        format = f;
        break;
      }
    }
    if (listed.empty()) {
      if (FKind.Unrecognized) throw EResourceError(VtLoadResString(*FKind.Unrecognized));
      throw EResourceError(Format(VtLoadResString(SVfs7zzNotValid), {std::string(FKind.Name)}));
    }
  }
  TVfsArchiveCapChecker caps(FOwner.ArchiveEntry()->LogSpec());
  std::map<std::string, TItem> items;
  std::vector<std::pair<IVfsEntryExRef, std::string>> links;
  // Paired with EndLoadTree through the scope guard below, so the load is also ended when a cap
  // throws halfway.
  FOwner.ArchiveEntry()->BeginLoad();
  {
    const auto endLoad = VtOnScopeExit([this] { FOwner.EndLoadTree(); });
    std::int64_t count = 0;
    for (const TVfs7zzItem& i : listed) {
      // Skips the placeholder by which List marks an archive without items.
      if (i.Path.empty()) continue;
      // Counted before names are refused below, so refused items use up the cap as well.
      caps.CheckItemCount(++count);
      caps.CheckName(i.Path);
      // Never listed, never extracted.
      if (LeavesArchive(i.Path)) continue;
      // The canonical text is the key by which GetFile finds the item again and by which links are
      // resolved.
      const std::string canonical = VfsArchiveCanonicalPathText(i.Path);
      if (canonical.empty()) continue;
      // Either sign is enough: a link target in the listing or the link type in the mode. A
      // directory is never taken for a link.
      const bool isLink = !i.IsDir && (!i.Link.empty() || (i.Mode & 0170000) == 0120000);
      std::string path = i.Path;
      if (i.IsDir && !path.ends_with('/') && !path.ends_with('\\')) path += '/';
      const IVfsEntryExRef entry = FOwner.GetChild(path, i.IsDir ? etDir : isLink ? etLink : etFile, true);
      TItem item;
      // The name exactly as listed, because the program has to be asked for it in that form; the
      // canonical path serves only as the key.
      item.Stored = i.Path;
      item.IsDir = i.IsDir;
      item.Encrypted = i.Encrypted;
      item.Size = i.Size;
      if (!i.IsDir) entry->SetSize(i.Size);
      entry->SetIsEncrypted(i.Encrypted);
      if (i.Modified != 0) entry->SetLastModified(i.Modified);
      // No set-id or sticky bit leaves an archive.
      const auto mode = static_cast<std::uint16_t>(i.Mode & 0170777);
      // A mode without any permission bits, as when the listing gave none, leaves the entry's mode
      // alone.
      if (mode & 0777) entry->SetUnixMode(mode);
      if (isLink) {
        item.SymlinkTarget = i.Link;
        entry->SetLinkPath(i.Link);
        links.emplace_back(entry, canonical);
      }
      // When two items share a canonical path, the later one replaces the earlier in the map.
      items[canonical] = item;
    }
    // A second pass, because a link may point to an item listed after it. A link is broken when
    // its target does not resolve inside the archive or is not listed.
    for (const auto& [entry, canonical] : links) {
      std::string resolved;
      const bool inside = VfsArchiveResolveLink(canonical, items[canonical].SymlinkTarget, resolved) &&
                          items.count(resolved) != 0;
      entry->SetIsLinkBroken(!inside);
    }
  }
  // The map was built locally and is put in place only here, so a load that throws leaves the
  // earlier format and items as they were.
  std::lock_guard lock(FLock);
  FFormat = format;
  FItems = std::move(items);
}

// Follows links from APath to a plain file and returns that file's path. An empty result means not
// listed, a directory, a target that does not resolve or too long a chain; AItem is filled only on
// success.
std::string TVfs7zzReader::DataPath(const std::string& APath, TItem& AItem)
{
  std::lock_guard lock(FLock);
  std::string path = APath;
  // Links chain at most as far as the system's own; each resolves inside.
  int hops = 0;
  auto found = FItems.find(path);
  while (found != FItems.end() && !found->second.SymlinkTarget.empty()) {
    std::string resolved;
    // Forty links are followed and the forty-first is refused, which also ends a loop such as a to
    // b to a. The path moves along at each hop, since every target is resolved from the link that
    // holds it.
    if (++hops > 40 || !VfsArchiveResolveLink(path, found->second.SymlinkTarget, resolved)) return {};
    path = std::move(resolved);
    found = FItems.find(path);
  }
  if (found == FItems.end() || found->second.IsDir) return {};
  AItem = found->second;
  return path;
}

void TVfs7zzReader::GetFile(TResourceJob* AJob, IVfsEntryEx* AEntry, const std::string& ALocalFile)
{
  // The first character is dropped to match the keys of FItems.
  const std::string asked = FOwner.EntryToPath(AEntry).substr(1);
  bool known = false;
  std::string format;
  {
    std::lock_guard lock(FLock);
    // Remembers whether the name was listed, which separates an entry that leads to no file from
    // one that is unknown.
    known = FItems.count(asked) != 0;
    format = FFormat;
  }
  TItem item;
  const std::string path = DataPath(asked, item);
  if (path.empty() || format.empty()) {
    if (known) throw EResourceError(Format(VtLoadResString(SVfsArcBrokenLink), {AEntry->LogSpec()}));
    throw EResourceError(Format(VtLoadResString(SVfsArcCantFind), {AEntry->LogSpec()}));
  }
  // Listed names never leave the archive; checked again where it is used.
  if (LeavesArchive(item.Stored)) throw EResourceError(Format(VtLoadResString(SVfs7zzOutside), {AEntry->LogSpec()}));
  std::string password;
  {
    std::lock_guard lock(FLock);
    password = FPassword;
  }
  const auto wipe = VtOnScopeExit([&] { DvWipeString(password); });
  // Asks beforehand only when the listing marks the item as encrypted and no password is held;
  // otherwise the run itself shows whether one is needed.
  if (item.Encrypted && password.empty() && !FOwner.GetPasswordA(password)) throw EJobCancelled();
  for (;;) {
    // Made anew for each attempt, so bytes written with a wrong password do not count towards the
    // next.
    TVfsArchiveCapChecker caps(FOwner.ArchiveEntry()->LogSpec());
    caps.BeginItem(path, item.Size);
    // The data goes to a temporary file beside the target, so ALocalFile gets its name only when
    // the content is complete.
    const std::string part = VtGetSiblingTempFilename(ALocalFile);
    // Acts only when an exception leaves the loop body; the retry leaves by continue and has to
    // delete the file itself.
    const auto dropOnFailure = VtOnScopeFail([&] { VtDeleteFile(part); });
    TRun run;
    {
      // The block closes the file before it is deleted or renamed below.
      TVtFileStream file(part, fmOpenReadWrite);
      T7zzSink target(AJob, &file, &caps, FOwner.ArchiveEntry()->LogSpec());
      run = RunProgram(AJob, {"e", "-so", "--", FArchiveFile(AJob), item.Stored}, format, &target,
                password.empty() ? nullptr : &password);
    }
    if (run.PasswordNeeded || run.WrongPassword) {
      VtDeleteFile(part);
      // After a prompt the question starts from an empty password; after a rejection the rejected
      // one is handed to GetPasswordA.
      if (run.PasswordNeeded) password.clear();
      if (!FOwner.GetPasswordA(password)) throw EJobCancelled();
      continue;
    }
    // Stricter than List: exit code 1, a warning, fails here too.
    if (run.Exit != 0) {
      VtDeleteFile(part);
      throw EResourceError(Format(VtLoadResString(SVfs7zzFailed), {AEntry->LogSpec(), FirstError(run.Err)}));
    }
    // A name that the program did not find extracts nothing and says so
    // with exit code 0 on some versions: the size tells.
    if (item.Size > 0 && caps.ItemBytes() != item.Size) {
      VtDeleteFile(part);
      throw EResourceError(Format(VtLoadResString(SVfsArcCantFind), {AEntry->LogSpec()}));
    }
    if (!VtRenameFile(part, ALocalFile)) RaiseLastOSError(errno);
    if (!password.empty()) {
      std::lock_guard lock(FLock);
      DvWipeString(FPassword);
      FPassword = password;
    }
    return;
  }
}

// ---------------------------------------------------------------------------
// The resource

TVfs7zzResource::TVfs7zzResource(IVfsEntryEx* AArchiveEntry, const TVfs7zzKind& AKind)
    : TVfsReadOnlyArchiveResource(AArchiveEntry),
      FKind(AKind),
      FReader(*this, AKind, [this](TResourceJob* AJob) { return ProgramArchive(AJob); })
{
}

// Called here while FReader and this class's overrides still exist; by the time the base
// destructor runs they are gone.
TVfs7zzResource::~TVfs7zzResource() { Finalize(); }

// The file handed to the program. The reader asks for it before every run, so an override can
// supply a prepared copy.
std::string TVfs7zzResource::ProgramArchive(TResourceJob*) { return ArchiveFileName(); }

void TVfs7zzResource::LoadDir(TJobConnection*, TResourceJob* AJob, IVfsEntryEx*, bool& ARecursive)
{
  // One listing fills the whole tree, so the caller is told that subdirectories are loaded as
  // well.
  ARecursive = true;
  FReader.LoadDir(AJob);
}

void TVfs7zzResource::GetFile(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, const std::string& ALocalFile)
{
  FReader.GetFile(AJob, AEntry, ALocalFile);
}

// ---------------------------------------------------------------------------
// Flash files

namespace {

constexpr std::size_t SwfHeaderSize = 8;

// Copies what AIn holds from its position into AOut, inflated by zlib.
void SwfInflateZlib(TStream& AIn, TStream& AOut, TVfsArchiveCapChecker& ACaps, TResourceJob* AJob,
                    const std::string& AInvalid)
{
  // Zeroed, so that zlib uses its own allocation functions and starts without input.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) throw EOutOfMemory();
  const auto end = VtOnScopeExit([&] { inflateEnd(&z); });
  std::vector<unsigned char> in(1 << 16), out(1 << 16);
  int r = Z_OK;
  while (r != Z_STREAM_END) {
    if (AJob && AJob->IsCancelled()) throw EJobCancelled();
    const std::int64_t n = AIn.Read(in.data(), static_cast<std::int64_t>(in.size()));
    // Input that ends before zlib has seen the end of its stream is a truncated file. Bytes after
    // that end are ignored.
    if (n <= 0) throw EResourceError(AInvalid);
    z.next_in = in.data();
    z.avail_in = static_cast<uInt>(n);
    // One block of input can inflate to many blocks of output, so it is drained before more is
    // read.
    while (z.avail_in > 0 && r != Z_STREAM_END) {
      z.next_out = out.data();
      z.avail_out = static_cast<uInt>(out.size());
      const uInt before = z.avail_in;
      r = inflate(&z, Z_NO_FLUSH);
      if (r != Z_OK && r != Z_STREAM_END) throw EResourceError(AInvalid);
      const std::int64_t made = static_cast<std::int64_t>(out.size() - z.avail_out);
      // Both counts are for this step: what was produced and how much input it used.
      ACaps.AddItemBytes(made, before - z.avail_in);
      AOut.WriteBuffer(out.data(), made);
      if (made == 0 && before == z.avail_in) break;  // wants more input
    }
  }
}

void SwfLaSetup(archive* A)
{
  // The raw format presents whatever the LZMA filter yields as a single entry, as there is no
  // archive inside.
  VtLibarchive().read_support_filter_lzma(A);
  VtLibarchive().read_support_format_raw(A);
}

// The LZMA body of a "ZWS" file (AIn after its header: compressed length,
// 5 property bytes, data) inflated into AOut: rewritten as an ".lzma" file
// of ABodySize bytes, which libarchive reads.
void SwfInflateLzma(TStream& AIn, TStream& AOut, std::int64_t ABodySize, TVfsArchiveCapChecker& ACaps,
                    TResourceJob* AJob, const std::string& AInvalid)
{
  unsigned char head[9];
  if (AIn.Read(head, sizeof head) != sizeof head) throw EResourceError(AInvalid);
  const std::string alone = VtGetTempFilename({}, "lzma");
  // Declared before the reader, so the reader is destroyed first and the file is deleted after it.
  const auto drop = VtOnScopeExit([&] { VtDeleteFile(alone); });
  {
    TVtFileStream file(alone, fmOpenReadWrite);
    // Skips the four length bytes and keeps the five property bytes, with which an ".lzma" header
    // begins.
    file.WriteBuffer(head + 4, 5);
    unsigned char size[8];
    // The size follows as eight bytes, lowest first: 300 is written as 2C 01 and six zeros.
    for (int i = 0; i < 8; ++i) size[i] = static_cast<unsigned char>(static_cast<std::uint64_t>(ABodySize) >> (8 * i));
    file.WriteBuffer(size, sizeof size);
    std::vector<char> buffer(1 << 16);
    for (;;) {
      const std::int64_t n = AIn.Read(buffer.data(), static_cast<std::int64_t>(buffer.size()));
      if (n <= 0) break;
      file.WriteBuffer(buffer.data(), n);
    }
  }
  TVfsLaReader reader(alone, SwfLaSetup, AInvalid, "LZMA");
  if (!reader.Next()) throw EResourceError(AInvalid);
  std::vector<char> buffer(1 << 16);
  std::int64_t storedBefore = 0;
  for (;;) {
    if (AJob && AJob->IsCancelled()) throw EJobCancelled();
    const std::int64_t n = reader.Read(buffer.data(), buffer.size(), "LZMA");
    if (n == 0) break;
    const std::int64_t stored = reader.StoredBytes();
    // StoredBytes is a running total, so the difference from the last step is counted, and never
    // less than zero.
    ACaps.AddItemBytes(n, std::max<std::int64_t>(stored - storedBefore, 0));
    storedBefore = stored;
    AOut.WriteBuffer(buffer.data(), n);
  }
}

}  // namespace

TVfsShockwaveFlashResource::TVfsShockwaveFlashResource(IVfsEntryEx* AArchiveEntry, const TVfs7zzKind& AKind)
    : TVfs7zzResource(AArchiveEntry, AKind)
{
}

TVfsShockwaveFlashResource::~TVfsShockwaveFlashResource()
{
  // Comes before the deletion, so the inflated copy is still there while the resource shuts down.
  Finalize();
  if (!FInflated.empty()) VtDeleteFile(FInflated);
}

// Returns the source itself when it is uncompressed, otherwise the path of an inflated copy. It is
// called for each run of the program, so the copy is kept and reused while the source is
// unchanged.
std::string TVfsShockwaveFlashResource::ProgramArchive(TResourceJob* AJob)
{
  const std::string source = ArchiveFileName();
  const std::string invalid = Format(VtLoadResString(SVfs7zzNotValid), {std::string(Kind().Name)});
  TVtFileStream in(source, fmOpenRead);
  unsigned char header[SwfHeaderSize];
  if (in.Read(header, SwfHeaderSize) != static_cast<std::int64_t>(SwfHeaderSize) || header[1] != 'W' ||
      header[2] != 'S')
    throw EResourceError(invalid);
  if (header[0] == 'F') return source;
  if (header[0] != 'C' && header[0] != 'Z') throw EResourceError(invalid);
  struct stat st{};
  // Asks the open handle and not the path, so size and time belong to the very file being read.
  if (::fstat(in.Handle(), &st) != 0) RaiseLastOSError(errno);
  const std::int64_t time = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  // Both size and time must match those noted when the copy was finished.
  if (!FInflated.empty() && FFromSize == st.st_size && FFromTime == time) return FInflated;
  // The file length the header declares covers the header itself.
  const std::int64_t length = static_cast<std::int64_t>(header[4]) | static_cast<std::int64_t>(header[5]) << 8 |
                              static_cast<std::int64_t>(header[6]) << 16 | static_cast<std::int64_t>(header[7]) << 24;
  // The length is stored lowest byte first: 10 27 00 00 means 10000, which leaves a body of 9992
  // bytes. Anything below 8 would make the body size negative.
  if (length < static_cast<std::int64_t>(SwfHeaderSize)) throw EResourceError(invalid);
  if (FInflated.empty()) FInflated = VtGetTempFilename({}, "swf");
  // No file has this size, so if inflating fails halfway the partial copy is not reused by the
  // next call.
  FFromSize = -1;
  TVfsArchiveCapChecker caps(ArchiveEntry()->LogSpec());
  caps.BeginItem(ArchiveEntry()->Name(), length - static_cast<std::int64_t>(SwfHeaderSize));
  {
    TVtFileStream out(FInflated, fmOpenReadWrite);
    // The same temporary name serves again, and a longer earlier copy would otherwise leave its
    // tail behind.
    out.SetSize(0);
    // Saved because the next step overwrites the letter that selects the method.
    const unsigned char signature = header[0];
    // The header of the uncompressed form: the same but for its first letter.
    header[0] = 'F';
    out.WriteBuffer(header, SwfHeaderSize);
    if (signature == 'C')
      SwfInflateZlib(in, out, caps, AJob, invalid);
    else
      SwfInflateLzma(in, out, length - static_cast<std::int64_t>(SwfHeaderSize), caps, AJob, invalid);
  }
  // Noted only after the copy is complete and closed, which makes it valid for reuse.
  FFromSize = st.st_size;
  FFromTime = time;
  return FInflated;
}
