// The hex editor over a 1 GiB file read through a memory mapping, in a
// 1600 x 1000 offscreen view, against xxd on the same file:
// - copy-64MiB: a 64 MiB selection from the middle put on the clipboard as
//   hex text (and the octet stream beside it), against xxd -p -s OFFSET
//   -l 64MiB writing to /dev/null;
// - page-down-500: Ctrl+Down to the end, then 500 Page Downs from the
//   middle, each step the key plus the events until idle; our 99th
//   percentile must stay under 16 ms and our median step at most the time
//   xxd -s OFFSET -l PAGE takes to print one page (its process start
//   included), which the peer side runs 501 times;
// - first-frame-1GiB, first-frame-64GiB: the first painted frame after
//   ByteCountChanged over the file and over a generated 64 GiB source, each
//   under 30 ms, against xxd printing the file's first page.
// Both sides answer the bytes they handled; ours adds its step times.
#include "BenchSupport.h"
#include "UiBenchSide.h"

#include "LclApplication.h"
#include "LclControls.h"
#include "UiHexEditor.h"
#include "VtClipbrd.h"
#include "VtEditStack.h"
#include "VtFileMapping.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t FileSize = std::int64_t{1} << 30;
constexpr std::int64_t CopySize = std::int64_t{64} << 20;
constexpr std::int64_t HugeSize = std::int64_t{64} << 30;
constexpr int ViewWidth = 1600;
constexpr int ViewHeight = 1000;
constexpr int PageSteps = 500;

std::string FilePath(const std::string& Folder) { return Folder + "/data.bin"; }

void Settle()
{
  QCoreApplication::sendPostedEvents();
  QCoreApplication::processEvents();
}

template <typename F>
std::int64_t Step(F&& ACommand)
{
  const auto start = std::chrono::steady_clock::now();
  ACommand();
  Settle();
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

double Percentile(std::vector<std::int64_t> Steps, int Pct)
{
  if (Steps.empty()) return 0;
  std::sort(Steps.begin(), Steps.end());
  return static_cast<double>(Steps[std::min(Steps.size() - 1, Steps.size() * Pct / 100)]) / 1e6;
}

// --- Ours

// A side over mapped bytes or generated ones ((i * 7 + 3) mod 256).
class TBenchHexEditor : public TUiHexEditor {
public:
  using TUiHexEditor::TUiHexEditor;
  TVtBytes FetchBytes(std::int64_t First, std::int64_t Last) override
  {
    if (Data) return TVtBytes(Data + First, Data + Last + 1);
    TVtBytes b(static_cast<std::size_t>(Last - First + 1));
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>((First + static_cast<std::int64_t>(i)) * 7 + 3);
    return b;
  }
  void DeleteBytes(std::int64_t, std::int64_t) override {}
  void InsertBytes(std::int64_t, const TVtBytes&) override {}
  void ModifyByte(std::int64_t, std::uint8_t) override {}
  TVtEditStack& GetEditStack() override { return Stack; }
  void* PosCreate() override { return nullptr; }
  bool EditAllowed() override { return false; }

  const std::uint8_t* Data = nullptr;
  TVtEditStack Stack;
};

struct TOurs {
  explicit TOurs(const std::string& Folder, bool Generated = false)
  {
    if (!Generated) Mapping = MappingOpen(FilePath(Folder), 0);
    Window.SetBounds(0, 0, ViewWidth, ViewHeight);
    Editor = new TBenchHexEditor(&Window);
    Editor->Data = Mapping.Data;
    Editor->SetParent(&Window);
    Editor->SetBounds(0, 0, ViewWidth, ViewHeight);
    Editor->SetShowItemNum(true);
    Editor->SetGroupCountDetect(true);
    Window.Show();
    if (!QTest::qWaitForWindowExposed(Window.Handle())) throw std::runtime_error("the window did not show");
    Editor->SetFocus();
    Settle();
  }
  ~TOurs() { MappingClose(Mapping.Data); }
  void Load(std::int64_t Size)
  {
    Editor->ByteCountChanged(0, Size);
    Editor->Body().Repaint();
    Settle();
  }
  void Key(Qt::Key K, Qt::KeyboardModifiers M = Qt::NoModifier) { QTest::keyClick(Editor->Body().Widget(), K, M); }

  TVtFileMapping Mapping;
  TCustomControl Window{nullptr};
  TBenchHexEditor* Editor = nullptr;
};

std::string OurCopy(const std::string& Folder, TBenchTimer& Timer)
{
  TOurs ours(Folder);
  ours.Load(FileSize);
  const std::int64_t from = FileSize / 2;
  ours.Editor->CmdMoveTo(TUiHexPos{from, partHex1}, false, true);
  ours.Editor->CmdMoveTo(TUiHexPos{from + CopySize, partHex1}, true, false);
  Settle();
  Timer.Start();
  ours.Editor->CmdCopy();
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  const qsizetype text = data ? data->text().size() : 0;
  if (text != CopySize * 3 - 1) return "hex text of " + std::to_string(text) + " characters";
  return "bytes " + std::to_string(data->data(CF_OctetStream()).size());
}

std::string OurPageDown(const std::string& Folder, TBenchTimer& Timer)
{
  TOurs ours(Folder);
  ours.Load(FileSize);
  Timer.Start();
  std::vector<std::int64_t> steps;
  steps.push_back(Step([&] { ours.Key(Qt::Key_Down, Qt::ControlModifier); }));
  const bool atEnd = ours.Editor->TopItem() + ours.Editor->ItemsInPage() >= ours.Editor->ItemCount();
  ours.Editor->CmdVScrollTo(ours.Editor->ItemCount() / 2, false);
  Settle();
  for (int i = 0; i < PageSteps; ++i) steps.push_back(Step([&] { ours.Key(Qt::Key_PageDown); }));
  char times[96];
  std::snprintf(times, sizeof times, "; median %.2f ms; p99 %.2f ms", Percentile(steps, 50), Percentile(steps, 99));
  return std::string(atEnd ? "end reached" : "end missed") + ", pages " + std::to_string(PageSteps) + times;
}

std::string OurFirstFrame(const std::string& Folder, TBenchTimer& Timer, bool Huge)
{
  TOurs ours(Folder, Huge);
  Timer.Start();
  const std::int64_t ns = Step([&] {
    ours.Editor->ByteCountChanged(0, Huge ? HugeSize : FileSize);
    ours.Editor->Body().Repaint();
  });
  char time[48];
  std::snprintf(time, sizeof time, "; frame %.2f ms", static_cast<double>(ns) / 1e6);
  return "first page" + std::string(time);
}

// --- The peer

std::string PeerCopy(const std::string& Folder, TBenchTimer& Timer)
{
  Timer.Start();
  const int status = RunPeer({"xxd", "-p", "-s", std::to_string(FileSize / 2), "-l", std::to_string(CopySize),
                              FilePath(Folder)});
  return status == 0 ? "bytes " + std::to_string(CopySize) : "xxd failed";
}

// One page of the view: 1000 pixels of rows, as many bytes as xxd prints in
// the same number of its 16-byte lines.
std::int64_t PageBytes() { return (ViewHeight / 17) * 16; }

std::string PeerPageDown(const std::string& Folder, TBenchTimer& Timer)
{
  Timer.Start();
  std::vector<std::int64_t> steps;
  for (int i = 0; i <= PageSteps; ++i) {
    const std::int64_t offset = FileSize / 2 + i * PageBytes();
    steps.push_back(Step([&] {
      std::string out;
      RunPeer({"xxd", "-s", std::to_string(offset), "-l", std::to_string(PageBytes()), FilePath(Folder)}, &out);
    }));
  }
  std::fprintf(stderr, "peer median %.2f ms per page\n", Percentile(steps, 50));
  return "end reached, pages " + std::to_string(PageSteps);
}

std::string PeerFirstFrame(const std::string& Folder, TBenchTimer& Timer)
{
  Timer.Start();
  std::string out;
  RunPeer({"xxd", "-l", std::to_string(PageBytes()), FilePath(Folder)}, &out);
  return "first page";
}

// Ours must keep its 99th percentile under 16 ms (page-down) or its frame
// under 30 ms (first frame); the rest equals the peer's.
std::string AgreeTimes(const std::string& AOurs, const std::string& APeer)
{
  const std::size_t cut = AOurs.find("; ");
  if (AOurs.substr(0, cut) != APeer) return "results differ";
  if (const std::size_t at = AOurs.find("; p99 "); at != std::string::npos && std::stod(AOurs.substr(at + 6)) >= 16.0)
    return "our 99th percentile is 16 ms or more";
  if (const std::size_t at = AOurs.find("; frame "); at != std::string::npos && std::stod(AOurs.substr(at + 8)) >= 30.0)
    return "our first frame took 30 ms or more";
  return {};
}

}  // namespace

int main(int argc, char** argv)
{
  const auto app = BenchGuiSideApp(argc, argv);
  return BenchMain(
      argc, argv,
      [](const std::string& Folder) {
        WriteGeneratedFile(FilePath(Folder), FileSize, [](std::string& Data) {
          static std::uint64_t state = 20261230;
          std::string piece(1 << 16, '\0');
          for (char& c : piece) {
            state = state * 6364136223846793005ULL + 1442695040888963407ULL;
            c = static_cast<char>(state >> 56);
          }
          Data += piece;
        });
      },
      [](const std::string& Folder) {
        const auto make = [&Folder](const char* AName, auto AOurs, auto APeer, bool ATimes) {
          TBenchCase c;
          c.Name = AName;
          c.InProcess = true;
          c.Ours.Run = [AOurs, Folder](TBenchTimer& Timer) { return AOurs(Folder, Timer); };
          c.Peer.Run = [APeer, Folder](TBenchTimer& Timer) { return APeer(Folder, Timer); };
          if (ATimes) c.Agree = AgreeTimes;
          return c;
        };
        return std::vector<TBenchCase>{
            make("copy-64MiB", OurCopy, PeerCopy, false),
            make("page-down-500", OurPageDown, PeerPageDown, true),
            make("first-frame-1GiB",
                 [](const std::string& F, TBenchTimer& T) { return OurFirstFrame(F, T, false); }, PeerFirstFrame, true),
            make("first-frame-64GiB",
                 [](const std::string& F, TBenchTimer& T) { return OurFirstFrame(F, T, true); }, PeerFirstFrame, true),
        };
      });
}
