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

std::string GFileName, GLongLineFileName;
std::vector<double> GLintTimes, GTreeTimes, GLongLineLintTimes, GLongLineTreeTimes;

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

double Seconds(std::chrono::steady_clock::time_point Start)
{
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
}

void BM_Xmllint(benchmark::State& State)
{
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    if (RunPeer({"xmllint", "--noout", GFileName}) != 0) {
      State.SkipWithError("xmllint failed");
      return;
    }
    const double t = Seconds(start);
    GLintTimes.push_back(t);
    State.SetIterationTime(t);
  }
}

void BM_VtXMLTree(benchmark::State& State)
{
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    TVtFileStream stream(GFileName, fmOpenRead);
    TVtXMLTree tree;
    tree.LoadFromStream(stream);
    benchmark::DoNotOptimize(tree.ChildCount());
    const double t = Seconds(start);
    GTreeTimes.push_back(t);
    State.SetIterationTime(t);
  }
}

void BM_XmllintLongLine(benchmark::State& State)
{
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    if (RunPeer({"xmllint", "--noout", GLongLineFileName}) != 0) {
      State.SkipWithError("xmllint failed");
      return;
    }
    const double t = Seconds(start);
    GLongLineLintTimes.push_back(t);
    State.SetIterationTime(t);
  }
}

void BM_VtXMLTreeLongLine(benchmark::State& State)
{
  std::string expected;
  for (int i = 0; i < LongLineReferences / 4; ++i) expected += LongLineText;
  for (auto _ : State) {
    const auto start = std::chrono::steady_clock::now();
    TVtFileStream stream(GLongLineFileName, fmOpenRead);
    TVtXMLTree tree;
    tree.LoadFromStream(stream);
    const double t = Seconds(start);
    const TVtXMLNode* line = tree.NodeOf("doc/line");
    if (!line || line->AttrStr("v") != expected || line->ChildCount() != 1 || line->Child(0)->Val() != expected) {
      State.SkipWithError("the long line read wrong");
      return;
    }
    GLongLineTreeTimes.push_back(t);
    State.SetIterationTime(t);
  }
}

double Median(std::vector<double> V)
{
  std::sort(V.begin(), V.end());
  return V.empty() ? 0 : V[V.size() / 2];
}

}  // namespace

BENCHMARK(BM_Xmllint)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtXMLTree)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XmllintLongLine)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_VtXMLTreeLongLine)->UseManualTime()->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
  char dir[] = "/tmp/xmlbenchXXXXXX";
  if (!mkdtemp(dir)) return 1;
  GFileName = std::string(dir) + "/doc.xml";
  GLongLineFileName = std::string(dir) + "/longline.xml";
  WriteDocument(GFileName, 50u << 20);
  WriteLongLineDocument(GLongLineFileName);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::remove(GFileName.c_str());
  std::remove(GLongLineFileName.c_str());
  rmdir(dir);
  const double lint = Median(GLintTimes), tree = Median(GTreeTimes);
  if (lint > 0 && tree > 0)
    std::printf("median xmllint %.1f ms, tree %.1f ms, ratio %.2f\n", lint * 1000, tree * 1000, tree / lint);
  const double longLint = Median(GLongLineLintTimes), longTree = Median(GLongLineTreeTimes);
  if (longLint > 0 && longTree > 0)
    std::printf("long line: median xmllint %.1f ms, tree %.1f ms, ratio %.2f\n", longLint * 1000, longTree * 1000,
                longTree / longLint);
  return 0;
}
