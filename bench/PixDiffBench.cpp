// Picture comparison against ImageMagick's compare -metric AE on two
// 6000 x 4000 PNG pairs (noise and a smooth gradient, fixed seed, 1% of the
// pixels changed): ours loads both sides, transforms them, paints the
// tolerance picture and counts the pixels by status, answering the count of
// pixels that differ; compare answers its absolute error count. A third
// case times the painting step alone, with the worker pool against the
// calling thread alone; both must paint the same picture.
#include "BenchSupport.h"
#include "DvJobs.h"
#include "PixImageApi.h"
#include "PixProcessors.h"
#include "PixSession.h"

#include <cstdint>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t BenchWidth = 6000, BenchHeight = 4000;

// A PPM of the picture; Changed keeps 1% of the pixels changed.
void WritePpm(const std::string& FileName, bool Noise, bool Changed)
{
  std::mt19937 random(158);
  std::mt19937 changes(7);
  std::int32_t row = 0;
  bool head = true;
  const std::string header = "P6\n" + std::to_string(BenchWidth) + " " + std::to_string(BenchHeight) + "\n255\n";
  WriteGeneratedFile(FileName, static_cast<std::int64_t>(header.size()) + std::int64_t{BenchWidth} * BenchHeight * 3, [&](std::string& Data) {
    if (head) Data += header;
    head = false;
    if (row >= BenchHeight) return;
    for (std::int32_t x = 0; x < BenchWidth; ++x) {
      std::uint32_t c = Noise ? random() & 0xFFFFFF
                              : static_cast<std::uint32_t>((x * 255 / BenchWidth) << 16 | (row * 255 / BenchHeight) << 8 | 128);
      if (changes() % 100 == 0 && Changed) c ^= 0x804020;
      Data += static_cast<char>(c >> 16), Data += static_cast<char>(c >> 8), Data += static_cast<char>(c);
    }
    ++row;
  });
}

void Prepare(const std::string& Folder)
{
  for (const bool noise : {true, false}) {
    const std::string name = Folder + (noise ? "/noise" : "/smooth");
    WritePpm(name + "-a.ppm", noise, false);
    WritePpm(name + "-b.ppm", noise, true);
    for (const char* side : {"-a", "-b"})
      if (RunPeer({"convert", name + side + ".ppm", name + side + ".png"}) != 0)
        throw std::runtime_error("convert could not write " + name + side + ".png");
  }
}

std::unique_ptr<TPixSession> RunSession(const std::string& Left, const std::string& Right)
{
  std::unique_ptr<TSession> made = PixCompareSessionClass->CreateSession();
  std::unique_ptr<TPixSession> session(static_cast<TPixSession*>(made.release()));
  session->SetSpecs(fsLeft, Left);
  session->SetSpecs(fsRight, Right);
  session->GetState().SetCompareTags(false);
  session->ProcessChanges();
  if (TJobContext* context = session->ChangesContext()) context->WaitFor();
  if (session->JobStatus() != jcsSuccess || !session->GetMap().DiffBitmap())
    throw std::runtime_error("the pictures could not be compared: " + session->GetCon(fsLeft)->ErrorMsg());
  return session;
}

std::string Compare(const std::string& Left, const std::string& Right)
{
  const auto session = RunSession(Left, Right);
  const TPixStatCounts counts = session->GetMap().GetStatCounts(false);
  return std::to_string(counts.Total() - counts[statNo]);
}

// The painting step of a session's working bitmaps, Cores 1 for the caller
// alone; the picture's checksum.
std::string Paint(const std::string& Folder, std::int32_t Cores, TBenchTimer& Timer)
{
  const auto session = RunSession(Folder + "/noise-a.png", Folder + "/noise-b.png");
  PixSetCoreCount(Cores);
  const TPixBitmap& l = *session->GetCon(fsLeft)->Bitmap();
  const TPixBitmap& r = *session->GetCon(fsRight)->Bitmap();
  TPixBitmap out(l.Width(), l.Height());
  TPixToleranceProcessor processor(session->GetState(), {});
  // The workers are made outside the timing.
  processor.Execute(nullptr, l, r, out, {0, 0, 64, 64}, {0, 0}, {0, 0});
  Timer.Start();
  std::string result;
  for (int round = 0; round < 5; ++round)
    result = std::to_string(processor.Execute(nullptr, l, r, out, {0, 0, l.Width(), l.Height()}, {0, 0}, {0, 0}));
  std::uint64_t sum = 0;
  for (std::int32_t y = 0; y < out.Height(); ++y)
    for (std::int32_t x = 0; x < out.Width(); ++x) sum = sum * 31 + out.ScanLine(y)[x].GetVal();
  return result + " " + std::to_string(sum);
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  std::vector<TBenchCase> cases;
  for (const char* name : {"noise", "smooth"}) {
    const std::string a = Folder + "/" + name + "-a.png", b = Folder + "/" + name + "-b.png";
    cases.push_back({std::string(name) + "-24mp/compare",
                     {.Run = [a, b](TBenchTimer&) { return Compare(a, b); }},
                     {.Command = {"sh", "-c", "compare -metric AE \"$0\" \"$1\" null: 2>&1; exit 0", a, b}},
                     false,
                     [](const std::string& Ours, const std::string& Peer) {
                       return std::stod(Ours) == std::stod(Peer) ? std::string() : "ours " + Ours + ", compare " + Peer;
                     }});
  }
  cases.push_back({"paint-24mp/pool-vs-caller",
                   {.Run = [Folder](TBenchTimer& Timer) { return Paint(Folder, 0, Timer); }},
                   {.Run = [Folder](TBenchTimer& Timer) { return Paint(Folder, 1, Timer); }},
                   true,
                   {}});
  return cases;
}

}  // namespace

int main(int argc, char** argv)
{
  // A call into the picture module keeps it linked, so the engine finds it
  // loaded.
  if (PixImageFormats(nullptr, 0) == 0) return 1;
  return BenchMain(argc, argv, Prepare, Cases);
}
