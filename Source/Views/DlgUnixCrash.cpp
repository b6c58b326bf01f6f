/*
 * Shows a crash report with details of the program and system, and lets the user save it,
 * continue, exit or restart. ShowModalEx sets Report and runs the dialog; DoShow then fills the
 * list from UnixCrashReportLines, which joins a header, the report and the lines of
 * UnixCrashProfileLines. Saving writes the list as shown through an asynchronous save dialog,
 * tracked by FSaveDialog and FAlive. Exit ends the process at once, while Restart starts a shell
 * helper that kills this process and then runs the program again. Details that cannot be read are
 * mostly left out, so the rest of the report still appears.
 */
#include "DlgUnixCrash.h"

#include "DvFileDlgs.h"
#include "DvVersion.h"
#include "LclExtCtrls.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiListBox.h"
#include "UiPanels.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtProcess.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"
#include "VtStringLists.h"
#include "VtSysUtils.h"
#include "VtTime.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSize>
#include <QString>
#include <QtGlobal>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <utility>

namespace {

// A function-local static is built on first use, so the hook can be set even during static
// initialisation.
std::function<std::string()>& SettingsDirHook()
{
  static std::function<std::string()> hook;
  return hook;
}

// While this is empty, RestartClick falls back to VtExeName().
std::string& RestartExe()
{
  static std::string path;
  return path;
}

// The settings folder, empty when it cannot be determined.
std::string CrashSettingsDir()
{
  // An exception from the hook or from DvSettingsDir() must not stop the report. The empty result
  // makes UnixCrashReportLines omit the DvSettings line.
  try {
    const std::function<std::string()>& hook = SettingsDirHook();
    return hook ? hook() : DvSettingsDir();
  } catch (...) {
    return {};
  }
}

// Up to Cap bytes of the file Path; false when it cannot be opened or read.
bool ReadCapped(const std::string& Path, std::size_t Cap, std::string& Text)
{
  // Non-blocking, so that a FIFO in a file's place cannot hold the dialog up.
  const int fd = open(Path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info{};
  // Tested on the open descriptor, so the file checked is the file read. Folders, devices and
  // FIFOs are refused; files under /proc such as cpuinfo count as regular.
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    close(fd);
    return false;
  }
  // The buffer is sized by Cap and not by st_size, because files under /proc report a size of 0.
  Text.assign(Cap, '\0');
  std::size_t done = 0;
  bool ok = true;
  // One read may return less than was asked for, so this repeats until Cap, the end of the file or
  // an error. A file of 100 bytes takes a read of 100 and one of 0, and Text is then cut to 100.
  while (done < Cap) {
    const ssize_t n = read(fd, Text.data() + done, Cap - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(fd);
  Text.resize(done);
  return ok;
}

std::string Trim(std::string_view S)
{
  // Line feeds are not in the set, since callers pass single lines. For "\t x " first and last are
  // both 2, which gives "x"; a blank string returns early.
  const std::size_t first = S.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const std::size_t last = S.find_last_not_of(" \t\r");
  return std::string(S.substr(first, last - first + 1));
}

// Calls Line for each line of Text.
template <class F>
void ForEachLine(std::string_view Text, F Line)
{
  // A final line feed adds no empty line: "a\n\nb\n" gives "a", "" and "b". Text without one still
  // delivers its last line. The views passed to Line point into the caller's text.
  while (!Text.empty()) {
    const std::size_t end = Text.find('\n');
    Line(Text.substr(0, end));
    if (end == std::string_view::npos) break;
    Text.remove_prefix(end + 1);
  }
}

// The value of an os-release assignment: quotes removed, backslash escapes
// taken literally.
std::string OsReleaseValue(std::string_view V)
{
  const std::string raw = Trim(V);
  // Text without a matching pair of quotes is returned trimmed but otherwise unchanged. The size
  // test keeps a lone quote from counting as both ends.
  if (raw.size() < 2 || (raw.front() != '"' && raw.front() != '\'') || raw.back() != raw.front()) return raw;
  std::string value;
  for (std::size_t i = 1; i + 1 < raw.size(); ++i) {
    // Escapes count inside double quotes only, so "A \"B\"" gives A "B". The bound keeps a
    // backslash right before the closing quote as plain text, instead of stepping onto that quote.
    if (raw.front() == '"' && raw[i] == '\\' && i + 2 < raw.size()) ++i;
    value += raw[i];
  }
  return value;
}

// The first "Key: value" of /proc-style Text (blanks around the colon).
std::string ProcValue(std::string_view Text, std::string_view Key, int* Count = nullptr)
{
  std::string first;
  // The walk goes on after a match because Count takes every line with the key. Count is added to,
  // not reset, so the caller must start it at zero. The first value that is not empty is returned.
  ForEachLine(Text, [&](std::string_view Line) {
    const std::size_t colon = Line.find(':');
    if (colon == std::string_view::npos || Trim(Line.substr(0, colon)) != Key) return;
    if (Count) ++*Count;
    if (first.empty()) first = Trim(Line.substr(colon + 1));
  });
  return first;
}

// Text beyond a cap is cut off without an error. The processor file gets more room because it has
// a block for each logical processor.
constexpr std::size_t SmallFileCap = 64 * 1024;
constexpr std::size_t CpuInfoCap = 4 * 1024 * 1024;

}  // namespace

// $1 is the process to end and $2 the program to start. kill -0 sends no signal and only tests
// whether the process still exists, so the new program starts after the old one is gone. The
// quotes keep a path with spaces in one piece.
const char* const UnixCrashRestartScript =
    "kill -9 \"$1\"; while kill -0 \"$1\" 2>/dev/null; do sleep 0.1; done; exec \"$2\"";

void UnixCrashSetSettingsDirHook(std::function<std::string()> Hook) { SettingsDirHook() = std::move(Hook); }

void UnixCrashSetRestartExe(std::string Path) { RestartExe() = std::move(Path); }

std::string UnixCrashFileName(TVtTime Now)
{
  return "DVCrash" + std::to_string(VtTimeToFileDate(Now)) + ".txt";
}

std::vector<std::string> UnixCrashProfileLines(const std::string& Root)
{
  // Each source that cannot be read costs only its own line. Root applies to the files alone; the
  // kernel, Qt and screen lines describe the running system in any case.
  std::vector<std::string> lines;
  utsname names{};
  if (uname(&names) == 0)
    lines.push_back(std::string("Kernel: ") + names.sysname + " " + names.release + " " + names.version + " " +
                    names.machine);

  std::string text;
  // The second path is tried when the first cannot be read, not when it merely lacks PRETTY_NAME.
  if (ReadCapped(Root + "/etc/os-release", SmallFileCap, text) ||
      ReadCapped(Root + "/usr/lib/os-release", SmallFileCap, text)) {
    std::string pretty;
    ForEachLine(text, [&](std::string_view Line) {
      // 12 is the length of "PRETTY_NAME=". If the key occurs more than once, the last assignment
      // wins.
      if (Line.substr(0, 12) == "PRETTY_NAME=") pretty = OsReleaseValue(Line.substr(12));
    });
    if (!pretty.empty()) lines.push_back("Distribution: " + pretty);
  }

  if (ReadCapped(Root + "/proc/cpuinfo", CpuInfoCap, text)) {
    int count = 0;
    // Called for the count alone; the value is dropped.
    ProcValue(text, "processor", &count);
    const std::string model = ProcValue(text, "model name");
    // Some architectures give no "model name", so the count is enough for a line such as
    // "Processor: unknown, 8 logical processors".
    if (count > 0 || !model.empty()) {
      std::string line = "Processor: " + (model.empty() ? std::string("unknown") : model);
      if (count > 0) line += ", " + std::to_string(count) + " logical processors";
      lines.push_back(std::move(line));
    }
  }

  if (ReadCapped(Root + "/proc/meminfo", SmallFileCap, text)) {
    // "MemTotal:       16318208 kB"
    const std::string total = ProcValue(text, "MemTotal");
    char* end = nullptr;
    // The number ends at the first character that is no digit, which leaves " kB" at end for the
    // unit test. 16318208 gives 15935 MiB, rounded down; a missing entry gives 0 and no line.
    const unsigned long long kb = std::strtoull(total.c_str(), &end, 10);
    if (kb > 0 && end && Trim(end) == "kB") lines.push_back("Memory: " + std::to_string(kb / 1024) + " MiB");
  }

  lines.push_back(std::string("Qt: ") + qVersion() + ", platform " + QGuiApplication::platformName().toStdString());
  int index = 0;
  for (const QScreen* screen : QGuiApplication::screens()) {
    // Qt gives the size in device-independent pixels, hence the ratio beside it: 1920 x 1080 at
    // ratio 2 is 3840 x 2160 physical pixels.
    const QSize size = screen->size();
    lines.push_back(Format("Screen %d: %d x %d, pixel ratio %s",
                           {++index, size.width(), size.height(),
                            QString::number(screen->devicePixelRatio()).toStdString()}));
  }
  return lines;
}

std::vector<std::string> UnixCrashReportLines(const std::string& Report)
{
  TStringList list;
  const auto addValue = [&](const char* Name, const std::string& Value) {
    if (!Value.empty()) list.Add(std::string(Name) + ": " + Value);
  };
  const TDvVersion& v = DvGetVersion();
  addValue("DvVersion", Format("%d.%d%s (", {v.Major, v.Minor, v.SubVersion}) + Format("build %d)", {v.Build}));
  addValue("DvExe", VtExeName());
  addValue("DvSettings", CrashSettingsDir());
  list.Add({});
  list.Add(VtDateTimeToStr(VtNow()));
  list.Add("UUID: " + VtBundleUUID());
  list.Add(Report);
  list.Add({});
  // Every line of the report and of the summary becomes an item of its own.
  std::string text = list.Text();
  for (const std::string& line : UnixCrashProfileLines()) text += line + "\n";
  // Report was added as one item even if it has several lines; setting the joined text splits it,
  // so "a\nb" becomes two items.
  list.SetText(text);
  std::vector<std::string> lines;
  lines.reserve(static_cast<std::size_t>(list.Count()));
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
  return lines;
}

// ---------------------------------------------------------------------------
// TUnixCrashDialog

TUnixCrashDialog::TUnixCrashDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("UnixCrashDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSizeable);
    SetClientWidth(482);
    SetClientHeight(563);
    Constraints().SetMinWidth(500);
    Constraints().SetMinHeight(600);
    SetHelpKeyword("DlgSupport");

    TopPanel = new TUiPanel(this);
    TopPanel->SetName("TopPanel");
    TopPanel->SetParent(this);
    TopPanel->SetAlign(alTop);
    TopPanel->SetBevelOuter(bvNone);
    TopPanel->SetAutoSize(true);
    TopPanel->BorderSpacing().SetAround(8);
    Lbl = new TUiLabel(this);
    Lbl->SetName("Lbl");
    Lbl->SetParent(TopPanel);
    Lbl->SetAlign(alTop);
    Lbl->SetWordWrap(true);
    Lbl->SetAutoSize(true);

    TopSpacer = new TBevel(this);
    TopSpacer->SetName("TopSpacer");
    TopSpacer->SetParent(this);
    TopSpacer->SetAlign(alTop);
    TopSpacer->SetShape(bsSpacer);
    // Placed at the lower edge of TopPanel so that it stacks below it among the alTop controls.
    TopSpacer->SetBounds(0, TopPanel->Top() + TopPanel->Height(), 482, 8);

    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    BtnPanel->SetSizeGripper(true);
    // Puts the panel at the bottom of the 563 pixel client area; BottomSpacer takes its own place
    // from this top.
    BtnPanel->SetTop(563 - BtnPanel->Height());
    SaveBtn = new TUiAdvancedBtn(this);
    SaveBtn->SetName("SaveBtn");
    SaveBtn->SetParent(BtnPanel);
    SaveBtn->OnClick = VtMethod<&TUnixCrashDialog::SaveClick>(this);
    // No click handler is set: closing the dialog returns to the caller of ShowModalEx, and the
    // program goes on.
    ContinueBtn = new TUiOkBtn(this);
    ContinueBtn->SetName("ContinueBtn");
    ContinueBtn->SetParent(BtnPanel);
    ExitBtn = new TUiCloseBtn(this);
    ExitBtn->SetName("ExitBtn");
    ExitBtn->SetParent(BtnPanel);
    // Neither Enter nor Escape may end the program: Continue is the default.
    ExitBtn->SetDefault(false);
    ExitBtn->SetCancel(false);
    ExitBtn->OnClick = VtMethod<&TUnixCrashDialog::ExitClick>(this);
    RestartBtn = new TUiYesBtn(this);
    RestartBtn->SetName("RestartBtn");
    RestartBtn->SetParent(BtnPanel);
    // The dialog stays until the helper ends the process.
    RestartBtn->SetModalResult(mrNone);
    RestartBtn->OnClick = VtMethod<&TUnixCrashDialog::RestartClick>(this);

    BottomSpacer = new TBevel(this);
    BottomSpacer->SetName("BottomSpacer");
    BottomSpacer->SetParent(this);
    BottomSpacer->SetAlign(alBottom);
    BottomSpacer->SetShape(bsSpacer);
    BottomSpacer->SetBounds(0, BtnPanel->Top() - 8, 482, 8);

    ListBox = new TUiListBox(this);
    ListBox->SetName("ListBox");
    ListBox->SetParent(this);
    ListBox->SetAlign(alClient);
    ListBox->BorderSpacing().SetLeft(8);
    ListBox->BorderSpacing().SetRight(8);
  });
}

TUnixCrashDialog::~TUnixCrashDialog()
{
  // Its done procedure sees that the dialog is no longer the open one.
  delete std::exchange(FSaveDialog, nullptr);
}

void TUnixCrashDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(SUnixCrash));
  Lbl->SetCaption(VtLoadResString(SUnixCrashDesc));
  SaveBtn->SetCaption(VtLoadResString(SUnixCrashSave));
  ContinueBtn->SetCaption(VtLoadResString(SUnixCrashContinue));
  ExitBtn->SetCaption(VtLoadResString(SUnixCrashExit));
  RestartBtn->SetCaption(VtLoadResString(SUnixCrashRestart));
}

void TUnixCrashDialog::DoShow()
{
  TDvDialog::DoShow();
  // Filled at show time because ShowModalEx sets Report only after the constructor has run.
  FillList();
}

void TUnixCrashDialog::ShowModalEx(TComponent* AOwner, const std::string& Report)
{
  TUnixCrashDialog dialog(AOwner);
  dialog.Report = Report;
  dialog.ShowModal();
}

void TUnixCrashDialog::FillList()
{
  TStrings& items = ListBox->Items();
  items.BeginUpdate();
  // Ends the update even if gathering the lines throws, so the list box is not left in its update
  // state.
  const auto endUpdate = VtOnScopeExit([&] { items.EndUpdate(); });
  items.Clear();
  for (const std::string& line : UnixCrashReportLines(Report)) items.Add(line);
}

void TUnixCrashDialog::SaveClick(void* /*Sender*/)
{
  // One save dialog at a time; a further click does nothing while it is open.
  if (FSaveDialog) return;
  auto* dialog = new TDvSaveDialog(this);
  dialog->Autorelease();
  dialog->SetDefaultExt("txt");
  dialog->SetFileName(UnixCrashFileName(VtNow()));
  dialog->SetFilter(FilterOf(VtLoadResString(STextDesc), "*.txt"));
  FSaveDialog = dialog;
  // A failed start forgets it (the application frees it on its next idle pass).
  const auto forgetOnFailure = VtOnScopeFail([this] { FSaveDialog = nullptr; });
  dialog->ExecuteAsync([this, dialog, alive = std::weak_ptr<bool>(FAlive)](bool Accepted) {
    // Freed with this dialog while open: nothing more to do.
    if (alive.expired()) return;
    // Cleared before anything can return or throw, so Save can be used again after a cancel or a
    // failed write.
    FSaveDialog = nullptr;
    if (!Accepted) return;
    // The new text goes to a file beside the target that replaces it whole.
    const std::string text = ListBox->Items().Text();
    // The text comes from the list box and is not gathered anew, so the file matches what the user
    // saw, time included.
    TMemoryStream stream;
    stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
    VtSaveToFile(stream, dialog->FileName());
  });
}

// _exit skips atexit handlers, static destructors and the flushing of stdio buffers, so no
// clean-up code runs in a process that has already failed.
void TUnixCrashDialog::ExitClick(void* /*Sender*/) { _exit(UnixCrashExitCode); }

void TUnixCrashDialog::RestartClick(void* /*Sender*/)
{
  const std::string exe = RestartExe().empty() ? VtExeName() : RestartExe();
  // Without a program to run again the helper would only end this process.
  if (exe.empty()) return;
  TVtProcessStartInfo info;
  // The process id and the program become $1 and $2 of the script, passed as arguments and not
  // pasted into its text.
  info.Argv = VtShellArgv(UnixCrashRestartScript, {std::to_string(getpid()), exe});
  // The helper has to outlive the process it kills, so it runs in a session of its own.
  info.NewSession = true;
  TVtProcess helper;
  helper.Start(info);
  // A helper that did not start raises the system's error, and this process is left running.
  if (!helper.Started()) RaiseLastOSError(helper.StartError());
}
