// Edits of a 1,000,000-row text comparison, no peer. Two generated files of
// 1,000,000 lines (every 50th line differs) are compared by the session's
// own jobs; then a keystroke in the middle of the left side (one character
// typed, with the compare information redone as every edit does) and its
// undo, and the ending style of the whole left side and its undo, are timed
// five times each. It prints the medians and fails when a keystroke or its
// undo takes 50 ms or more, or an ending style change or its undo a second
// or more.
#include "DvFileSession.h"
#include "DvJobs.h"
#include "DvSessions.h"
#include "TextMap.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VtEditStack.h"
#include "VtFileAPI.h"
#include "VtLineList.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t EditBenchLines = 1000000;

void EditBenchWrite(const std::string& Path, bool Right)
{
  std::string data;
  data.reserve(static_cast<std::size_t>(EditBenchLines) * 40);
  for (std::int32_t i = 0; i < EditBenchLines; ++i) {
    data += "line " + std::to_string(i) + " of the text, value " + std::to_string(i * 7 % 1000);
    if (Right && i % 50 == 0) data += " changed";
    data += '\n';
  }
  std::ofstream(Path, std::ios::binary | std::ios::trunc) << data;
}

double EditBenchMs(const std::function<void()>& Work)
{
  const auto start = std::chrono::steady_clock::now();
  Work();
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double EditBenchMedian(std::vector<double> Times)
{
  std::sort(Times.begin(), Times.end());
  return Times[Times.size() / 2];
}

}  // namespace

int main()
{
  const std::string folder = VtCreateTempDir() + "/";
  EditBenchWrite(folder + "left.txt", false);
  EditBenchWrite(folder + "right.txt", true);
  int status = 0;
  {
    std::unique_ptr<TSession> made = TextCompareSessionClass->CreateSession();
    auto& session = static_cast<TTextSession&>(*made);
    TLineAlignDef def = session.GetRules().AlignDef();
    def.AlignKind = alignQuick;
    session.GetRules().SetAlignDef(def);
    session.SetSpecs(fsLeft, folder + "left.txt");
    session.SetSpecs(fsRight, folder + "right.txt");
    session.ProcessChanges();
    session.ChangesContext()->WaitFor();
    TTextMap& map = session.GetMap();
    if (session.JobStatus() != jcsSuccess || map.Count() < EditBenchLines) {
      std::fprintf(stderr, "the comparison did not complete\n");
      return 1;
    }
    TVtEditStack& stack = session.EditStack();
    std::vector<double> keys, keyUndos, styles, styleUndos;
    for (int round = 0; round < 5; ++round) {
      const std::int32_t row = EditBenchLines / 2 + round * 1000;
      keys.push_back(EditBenchMs([&] { map.InsertW(fsLeft, {row, 3}, u"x"); }));
      keyUndos.push_back(EditBenchMs([&] { stack.GetSuccess(ekUndo); }));
      styles.push_back(EditBenchMs([&] { map.ModifyEndingStyle(fsLeft, lesWindows); }));
      styleUndos.push_back(EditBenchMs([&] { stack.GetSuccess(ekUndo); }));
    }
    const double key = EditBenchMedian(keys), keyUndo = EditBenchMedian(keyUndos);
    const double style = EditBenchMedian(styles), styleUndo = EditBenchMedian(styleUndos);
    std::printf("keystroke: median %.2f ms, its undo %.2f ms (limit 50 ms)\n", key, keyUndo);
    std::printf("ending style: median %.1f ms, its undo %.1f ms (limit 1000 ms)\n", style, styleUndo);
    if (key >= 50 || keyUndo >= 50 || style >= 1000 || styleUndo >= 1000) status = 1;
    stack.Clear();
  }
  VtEraseDir(folder);
  return status;
}
