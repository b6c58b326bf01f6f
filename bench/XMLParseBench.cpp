// Reading a 50 MB XML document into the tree, side by side with
// "xmllint --noout" on the same file; then the same for a document whose
// one long line holds 400,000 character references (in a value and in text).
// Prints the median ratios at the end.

#include "VtFileAPI.h"
#include "BenchSupport.h"
#include "VtXML.h"

#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

// One document both sides read, with the times of each side's runs.
struct TDocument {
  std::string FileName;
  std::vector<double> LintTimes, TreeTimes;
  // Whether the tree read is the document's; nullptr checks nothing.
  bool (*Check)(TVtXMLTree& Tree) = nullptr;
};

constexpr int LongLineReferences = 200000;  // in the value, and as many in the text
const std::string LongLineUnit = "&#x41;&amp;&#233;&lt;";  // four references
const std::string LongLineText = "A&\xC3\xA9<";

// One element on one line whose attribute value and text are nothing but
// references.
void WriteLongLineDocument(const std::string& FileName)
{
  std::string refs;
  for (int i = 0; i < LongLineReferences / 4; ++i) refs += LongLineUnit;
  const std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<doc>\n<line v=\"" + refs + "\">" + refs +
                          "</line>\n</doc>\n";
  std::ofstream(FileName, std::ios::binary).write(doc.data(), static_cast<std::streamsize>(doc.size()));
}

// Nested sections of items with attributes, text, entities and non-ASCII text.
void WriteDocument(const std::string& FileName, std::size_t Size)
{
  std::string doc = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- generated for the benchmark -->\n<catalog>\n";
  doc.reserve(Size + 4096);
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int section = 0; doc.size() < Size; ++section) {
    doc += "\t<section id=\"s" + std::to_string(section) + "\" name=\"Section " + std::to_string(section) + "\">\n";
    for (int item = 0; item < 50; ++item) {
      const unsigned n = next();
      doc += "\t\t<item id=\"i" + std::to_string(item) + "\" kind=\"" + (n % 3 ? "book" : "disc") + "\" price=\"" +
             std::to_string(n % 100) + ".50\">\n";
      doc += "\t\t\t<title>Title &amp; subtitle " + std::to_string(n) + "</title>\n";
      doc += "\t\t\t<note lang=\"de\">Gr\xC3\xB6\xC3\x9F" "e und Ma\xC3\x9F: &lt;" + std::to_string(n % 7) +
             "&gt; \xE2\x80\x94 caf\xC3\xA9 na\xC3\xAFve r\xC3\xA9sum\xC3\xA9, some longer text to read &#x41;&#66;.</note>\n";
      doc += "\t\t\t<tags><tag>alpha</tag><tag>beta</tag><tag v=\"&quot;q&quot;\"/></tags>\n";
      doc += "\t\t\t<empty flag=\"true\" count=\"" + std::to_string(n % 1000) + "\"/>\n";
      doc += "\t\t</item>\n";
    }
    doc += "\t</section>\n";
  }
  doc += "</catalog>\n";
  std::ofstream(FileName, std::ios::binary).write(doc.data(), static_cast<std::streamsize>(doc.size()));
}

bool CheckLongLine(TVtXMLTree& Tree)
{
  std::string expected;
  for (int i = 0; i < LongLineReferences / 4; ++i) expected += LongLineText;
  const TVtXMLNode* line = Tree.NodeOf("doc/line");
  return line && line->AttrStr("v") == expected && line->ChildCount() == 1 && line->Child(0)->Val() == expected;
}

TDocument GCatalog, GLongLine{{}, {}, {}, CheckLongLine};

double Seconds(std::chrono::steady_clock::time_point Start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void BM_Xmllint(benchmark::State& State, TDocument* Document)
{
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    if (RunPeer({"xmllint", "--noout", Document->FileName}) != 0) {
      State.SkipWithError("xmllint failed");
      return;
    }
    const double t = Seconds(start);
    Document->LintTimes.push_back(t);
    State.SetIterationTime(t);
  }
}

void BM_VtXMLTree(benchmark::State& State, TDocument* Document)
{
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    TVtFileStream stream(Document->FileName, fmOpenRead);
    TVtXMLTree tree;
    tree.LoadFromStream(stream);
    benchmark::DoNotOptimize(tree.ChildCount());
    const double t = Seconds(start);
    if (Document->Check && !Document->Check(tree)) {
      State.SkipWithError("the document read wrong");
      return;
    }
    Document->TreeTimes.push_back(t);
    State.SetIterationTime(t);
  }
}

double Median(std::vector<double> V)
{
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

}  // namespace

BENCHMARK_CAPTURE(BM_Xmllint, catalog, &GCatalog)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VtXMLTree, catalog, &GCatalog)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Xmllint, long_line, &GLongLine)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_VtXMLTree, long_line, &GLongLine)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
  char dir[] = "/tmp/xmlbenchXXXXXX";
  if (!mkdtemp(dir)) return 1;
  GCatalog.FileName = std::string(dir) + "/doc.xml";
  GLongLine.FileName = std::string(dir) + "/longline.xml";
  WriteDocument(GCatalog.FileName, 50u << 20);
  WriteLongLineDocument(GLongLine.FileName);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(GCatalog.FileName.c_str());
  std::remove(GLongLine.FileName.c_str());
  rmdir(dir);
  for (const auto& [name, document] : {std::pair{"", &GCatalog}, std::pair{"long line: ", &GLongLine}}) {
    const double lint = Median(document->LintTimes), tree = Median(document->TreeTimes);
    if (lint > 0 && tree > 0)
      std::printf("%smedian xmllint %.1f ms, tree %.1f ms, ratio %.2f\n", name, lint * 1000, tree * 1000, tree / lint);
  }
  return 0;
}
