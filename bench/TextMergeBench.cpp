// Three-way merge of generated 1,000,000-line texts against `diff3 -m`. The
// center is a text of distinct lines; the left and the right each change,
// insert or delete about 1% of its lines, at places far apart from the
// other side's (so the merge has no conflicts). Ours runs a view-less Text
// Merge (load, tokenize, quick three-way alignment, classification, output
// written to a file) in a fresh process of this program; diff3 merges the
// same files to its standard output. Each process is timed whole. Our output
// file must equal diff3's output byte for byte.
#include "BenchSupport.h"

#include "DvJobs.h"
#include "TextRules.h"
#include "TextSession.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t MergeBenchLines = 1000000;

// The center's line I: distinct, of a length and shape like program text.
std::string MergeBenchLine(std::minstd_rand& Random, std::int32_t I)
{
  static const char* const words[] = {"value", "count", "index", "result", "buffer", "item", "offset", "length"};
  std::string line(static_cast<std::size_t>(Random() % 4) * 2, ' ');
  line += words[Random() % 8];
  line += " = ";
  line += words[Random() % 8];
  line += "(" + std::to_string(I) + ");";
  return line;
}

void MergeBenchWriteText(const std::string& FileName, const std::vector<std::string>& Lines)
{
  std::int64_t size = 0;
  for (const std::string& line : Lines) size += static_cast<std::int64_t>(line.size()) + 1;
  std::size_t next = 0;
  WriteGeneratedFile(FileName, size, [&](std::string& Data) {
    for (int n = 0; n < 4096 && next < Lines.size(); ++n) Data += Lines[next++] + "\n";
  });
}

// The center with an edit on about one line in a hundred, on lines whose
// number modulo 100 is Place: changed, deleted, or followed by new lines.
std::vector<std::string> MergeBenchEdit(const std::vector<std::string>& Center, std::int32_t Place, const char* Tag)
{
  std::minstd_rand random(static_cast<std::uint32_t>(Place) + 1u);
  std::vector<std::string> lines;
  lines.reserve(Center.size() + Center.size() / 100);
  for (std::size_t i = 0; i < Center.size(); ++i) {
    if (static_cast<std::int32_t>(i % 100) != Place) {
      lines.push_back(Center[i]);
      continue;
    }
    switch (random() % 3) {
      case 0: lines.push_back(Center[i] + " // " + Tag); break;
      case 1: break;
      default:
        lines.push_back(Center[i]);
        lines.push_back(std::string(Tag) + " new " + std::to_string(i));
    }
  }
  return lines;
}

void MergeBenchPrepare(const std::string& Folder)
{
  std::minstd_rand random(140);
  std::vector<std::string> center;
  center.reserve(MergeBenchLines);
  for (std::int32_t i = 0; i < MergeBenchLines; ++i) center.push_back(MergeBenchLine(random, i));
  MergeBenchWriteText(Folder + "/center.txt", center);
  MergeBenchWriteText(Folder + "/left.txt", MergeBenchEdit(center, 17, "left"));
  MergeBenchWriteText(Folder + "/right.txt", MergeBenchEdit(center, 67, "right"));
}

std::string MergeBenchOurs(const std::string& Folder)
{
  const std::string output = Folder + "/ours-out.txt";
  std::remove(output.c_str());
  // Left alive on purpose: the process ends right after, freeing is not
  // part of the merge.
  auto* session = new TTextMergeSession();
  session->SetSpecs(fsLeft, Folder + "/left.txt");
  session->SetSpecs(fsCenter, Folder + "/center.txt");
  session->SetSpecs(fsRight, Folder + "/right.txt");
  session->SetSpecs(fsOutput, output);
  TLineAlignDef quick;
  quick.AlignKind = alignQuick;
  session->GetRules().SetAlignDef(quick);
  TJobContext context(nullptr);
  std::string error;
  if (!session->Generate(&context, genMergeOutput, error) || !context.WaitFor())
    throw std::runtime_error("merge failed: " + error);
  if (session->ExitCode() != 0) throw std::runtime_error("merge exit code " + std::to_string(session->ExitCode()));
  return output;
}

std::vector<TBenchCase> MergeBenchCases(const std::string& Folder)
{
  TBenchCase c;
  c.Name = "merge 1,000,000 lines, 1% per side";
  c.Ours.Run = [Folder](TBenchTimer&) { return MergeBenchOurs(Folder); };
  c.Ours.Result = [](const std::string& Printed) { return ReadWholeFile(Printed); };
  c.Peer.Command = {"diff3", "-m", Folder + "/left.txt", Folder + "/center.txt", Folder + "/right.txt"};
  // Byte for byte: nothing trimmed.
  c.Peer.Result = [](const std::string& Printed) { return Printed; };
  return {c};
}

}  // namespace

int main(int argc, char** argv)
{
  // --prepare=FOLDER writes the input files only (to look at a difference).
  if (argc == 2 && std::string(argv[1]).starts_with("--prepare=")) {
    const std::string folder = std::string(argv[1]).substr(10);
    std::filesystem::create_directories(folder);
    MergeBenchPrepare(folder);
    return 0;
  }
  return BenchMain(argc, argv, MergeBenchPrepare, MergeBenchCases);
}
