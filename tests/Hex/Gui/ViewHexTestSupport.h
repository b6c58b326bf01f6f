// The hex view's test fixture: a hex comparison view in its own window on
// real files, offscreen, with helpers for generated contents, caret moves
// and the view's commands.
#pragma once

#include "ViewFileTestSupport.h"
#include "ViewHex.h"

#include "ActnHex.h"
#include "DvColors.h"
#include "DvGeneralPrefs.h"
#include "HexSession.h"
#include "UiStatusBar.h"
#include "VtGraphics.h"

#include <QApplication>
#include <QWheelEvent>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

// The hex comparison view, counting the ended runs of its jobs.
class TCountedHexView : public THexCompareView {
public:
  static const TViewClassRec ClassRec;
  using THexCompareView::THexCompareView;
  void SessionJobStatusChanged(void* Sender) override
  {
    THexCompareView::SessionJobStatusChanged(Sender);
    if (GetSession()->JobStatus() != jcsRunning) ++Finished;
  }
  int Finished = 0;
};

inline const TViewClassRec TCountedHexView::ClassRec =
    ViewClassRecOf<TCountedHexView>(THexCompareView::ClassRec.Name, THexCompareView::ClassRec.SessionClass,
                                    THexCompareView::ClassRec.SessionFrameClasses,
                                    THexCompareView::ClassRec.FileFormatFrameClasses,
                                    THexCompareView::ClassRec.FileFormatGeneralFrameClass);

namespace hextest {

inline std::string ReadAll(const std::string& Path)
{
  std::ifstream in(Path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Bytes 0, 1, 2, ... as a string of Count characters.
inline std::string Counting(int Count)
{
  std::string data;
  for (int i = 0; i < Count; ++i) data.push_back(static_cast<char>(i & 0xFF));
  return data;
}

// Count bytes that repeat nowhere the aligner could match them (a fixed
// linear congruential sequence).
inline std::string Noise(int Count)
{
  std::string data;
  std::uint32_t x = 12345;
  for (int i = 0; i < Count; ++i) {
    x = x * 1103515245u + 12345u;
    data.push_back(static_cast<char>(x >> 24));
  }
  return data;
}

}  // namespace hextest

using hextest::Counting;
using hextest::Noise;
using hextest::ReadAll;

class ViewHexTest : public ViewFileTest {
protected:
  ViewHexTest()
  {
    GetDvPrefs().SetBools(TDvPrefs::ipNextDiffShowMsg, true);
    GetDvPrefs().SetBools(TDvPrefs::ipNextDiffWrap, false);
    GetDvPrefs().SetBools(TDvPrefs::ipNextDiffAfterCopy, false);
    GetDvPrefs().SetBools(TDvPrefs::ipNextDiffLoadFirst, false);
    GetDvPrefs().SetBools(TDvPrefs::ipFileUseLeftRatio, false);
  }

  TCountedHexView* NewHexView(int Width = 900, int Height = 420)
  {
    auto* form = new TViewForm(&TCountedHexView::ClassRec, false, 0);
    form->SetBounds(40, 40, Width, Height);
    BringWindowToFront(form);
    FvProcess();
    return dynamic_cast<TCountedHexView*>(form->ActiveView);
  }

  // Types the paths into the edits, loads them and waits for the jobs.
  static void LoadHex(TCountedHexView* View, const std::vector<std::pair<TFileSide, std::string>>& Specs)
  {
    const int finished = View->Finished;
    for (const auto& [side, spec] : Specs) View->Specs().Edits[side]->SetText(spec);
    View->AcceptClick(View->Specs().AcceptBtns[Specs.front().first]);
    EXPECT_TRUE(FvUntil([View, finished] { return View->Finished > finished; }));
    FvProcess();
  }

  TCountedHexView* OpenPair(const std::string& Left, const std::string& Right, int Width = 900)
  {
    TCountedHexView* view = NewHexView(Width);
    EXPECT_NE(view, nullptr);
    LoadHex(view, {{fsLeft, Write("a.bin", Left)}, {fsRight, Write("b.bin", Right)}});
    return view;
  }

  static std::string Panel(THexEditor* Editor, int Index) { return Editor->StatusPanels().Items(Index)->Text(); }

  static void MoveTo(THexEditor* Editor, std::int64_t Index)
  {
    Editor->CmdMoveToByte(Index, {});
    FvProcess();
  }

  // Undo as its command runs it, through the view's handler.
  static void Undo(THexView* View)
  {
    const TNotifyEvent handler = View->GetHandlers().Find(View, "Undo");
    ASSERT_TRUE(static_cast<bool>(handler));
    handler(nullptr);
    FvProcess();
  }
};
