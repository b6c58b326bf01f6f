// The text views' tests: each kind under a test subclass that counts the
// ended job runs, and the fixture that opens one in a window offscreen and
// loads real files through its path bars.
#pragma once

#include "ViewFileTestSupport.h"
#include "DvFileFormatManager.h"
#include "UiMenus.h"
#include "UiToolbars.h"
#include "ViewText.h"
#include "VtUtf8.h"

#include <QAbstractButton>
#include <QMessageBox>

#include <algorithm>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

// The format store outlives a test: the formats a test saved go again when
// this goes.
class TStoreFormatsKept {
public:
  TStoreFormatsKept() { Remember(); }
  ~TStoreFormatsKept() { DeleteNew(); }
  // The store's formats now are those kept (after the store was replaced).
  void Remember()
  {
    FBefore.clear();
    for (int i = 0; i < FileFormatManager().GetCount(); ++i) FBefore.push_back(Key(i));
  }
  // Deletes every format of the store not kept.
  void DeleteNew()
  {
    TFileFormatManager& store = FileFormatManager();
    for (int i = store.GetCount() - 1; i >= 0; --i)
      if (std::ranges::find(FBefore, Key(i)) == FBefore.end()) store.Delete(i);
  }
  TStoreFormatsKept(const TStoreFormatsKept&) = delete;
  TStoreFormatsKept& operator=(const TStoreFormatsKept&) = delete;

private:
  static std::string Key(int Index)
  {
    return std::string(FileFormatManager().GetFormatClassNames(Index)) + "/" + FileFormatManager().GetNames(Index);
  }
  std::vector<std::string> FBefore;
};

// A text view kind that counts the ended runs of its session's jobs.
template <class TKind>
class TCountedTextView : public TKind {
public:
  static const TViewClassRec ClassRec;
  using TKind::TKind;
  void SessionJobStatusChanged(void* Sender) override
  {
    TKind::SessionJobStatusChanged(Sender);
    if (this->GetSession()->JobStatus() != jcsRunning) ++Finished;
  }
  int Finished = 0;
};

template <class TKind>
const TViewClassRec TCountedTextView<TKind>::ClassRec =
    ViewClassRecOf<TCountedTextView<TKind>>(TKind::ClassRec.Name, TKind::ClassRec.SessionClass,
                                            TKind::ClassRec.SessionFrameClasses,
                                            TKind::ClassRec.FileFormatFrameClasses,
                                            TKind::ClassRec.FileFormatGeneralFrameClass);

// Runs the view's handler of the command Name, as the command's action would
// whatever its enabled state, through the view's handler table (ViewGeneral.h).
inline void RunHandler(TDvView* View, std::string_view Name)
{
  const TNotifyEvent handler = View->GetHandlers().Find(View, Name);
  ASSERT_TRUE(static_cast<bool>(handler)) << Name;
  handler(nullptr);
}

class ViewTextTest : public ViewFileTest {
protected:
  ViewTextTest()
  {
    GetDvPrefs().SetBools(TDvPrefs::ipNextDiffShowMsg, true);
    GetDvPrefs().SetBools(TDvPrefs::ipNextDiffWrap, false);
    GetDvPrefs().SetBools(TDvPrefs::ipNextDiffAfterCopy, false);
  }

  template <class TKind>
  TCountedTextView<TKind>* NewTextView(int Width = 900, int Height = 480)
  {
    auto* form = new TViewForm(&TCountedTextView<TKind>::ClassRec, false, 0);
    form->SetBounds(40, 40, Width, Height);
    BringWindowToFront(form);
    FvProcess();
    return dynamic_cast<TCountedTextView<TKind>*>(form->ActiveView);
  }

  // Types the paths into the edits, loads them and waits for the jobs.
  template <class TView>
  static void LoadText(TView* View, const std::vector<std::pair<TFileSide, std::string>>& Specs)
  {
    const int finished = View->Finished;
    for (const auto& [side, spec] : Specs) View->Specs().Edits[side]->SetText(spec);
    View->AcceptClick(View->Specs().AcceptBtns[Specs.front().first]);
    EXPECT_TRUE(FvUntil([View, finished] { return View->Finished > finished; }));
    FvProcess();
  }

  static std::string Utf8(const std::u16string& Text) { return VtUtf16ToUtf8(Text); }

  // The "Edit..." item of the format menu of View's current side, filled as
  // the menu's opening fills it; nullptr when it has none.
  static TMenuItem* FormatEditItem(TFileView* View)
  {
    View->FileFormatListClick(nullptr);
    TMenuItem& menu = *dynamic_cast<TUiSubmenuButton&>(*View->FileFormatDropDownBtn).Items();
    for (int i = 0; i < menu.Count(); ++i)
      if (menu.Items(i)->Caption() == "Edit...") return menu.Items(i);
    return nullptr;
  }
  // Answers the view's question about its formats changed in the store with
  // Yes, keeping the question's text in Question.
  static void AnswerReopenFormats(TDvSessionAnswers& Answers, std::string& Question)
  {
    Answers.AddDialog("TDvCocoaAlert", [&Question](QDialog& Box) {
      auto* box = qobject_cast<QMessageBox*>(&Box);
      ASSERT_NE(box, nullptr);
      Question = box->text().toStdString();
      if (QAbstractButton* b = DvAlertButtonOf(*box, mrYes)) b->click();
    });
  }

  // The first lines of the hunks of GNU diff's normal output for A and B:
  // the left line of a change or deletion, the right line of an addition.
  static std::vector<int> DiffHunkStarts(const std::string& A, const std::string& B)
  {
    std::vector<int> starts;
    const std::string command = "diff '" + A + "' '" + B + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return starts;
    const std::regex hunk(R"(^(\d+)(?:,\d+)?([acd])(\d+)(?:,\d+)?$)");
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
      std::string line(buffer);
      while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
      std::smatch m;
      if (!std::regex_match(line, m, hunk)) continue;
      starts.push_back(m[2] == "a" ? std::stoi(m[3]) : std::stoi(m[1]));
    }
    pclose(pipe);
    return starts;
  }

  static std::string ReadAll(const std::string& Path)
  {
    std::string data;
    if (FILE* f = std::fopen(Path.c_str(), "rb")) {
      char buffer[4096];
      for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) data.append(buffer, n);
      std::fclose(f);
    }
    return data;
  }

  static std::string Save(TTextView* View, TFileSide Side, const std::string& Spec)
  {
    std::string error;
    View->GetSession()->ConSave(error, Side, Spec, false, false, nullptr);
    FvProcess();
    return error;
  }
};
