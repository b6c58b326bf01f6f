// The file view tests' own view: a small file view whose panes are plain
// panels over the real text kinds, its command module and view state; a
// stand-in folder comparison and folder view its file views can be the
// children of; and the fixture that opens them in windows offscreen, loads
// real files through the path bars and makes unsaved edits.
#pragma once

#include "ViewFile.h"

#include "ActnFile.h"
#include "Dv/DvPrefsTestSupport.h"
#include "Dv/DvSettingsTestSupport.h"
#include "Views/DvSessionAnswers.h"
#include "DvColors.h"
#include "DvDirSession.h"
#include "DvDynImages.h"
#include "DvFileClipboard.h"
#include "DvFileContent.h"
#include "DvGeneralPrefs.h"
#include "DvImages.h"
#include "VtScopeGuard.h"
#include "DvSessionManager.h"
#include "DvSessions.h"
#include "DvState.h"
#include "DvViews.h"
#include "DvForms.h"
#include "Lcl/LclTestSupport.h"
#include "TestFiles.h"
#include "LclTimer.h"
#include "UiEdits.h"
#include "UiLinkLabel.h"
#include "UiPanels.h"
#include "UiSpecCtrls.h"
#include "UiSpeedBar.h"
#include "UiStatusBar.h"
#include "UiToolbars.h"
#include "VtEditStack.h"
#include "VtLineList.h"
#include "VtClasses.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <vector>

// The text kinds come from the text engine's registration (its own unit
// names clash with the controls' drawing types, so the test sees them only
// through the session-class variables).
TSessionClass& FvActionsClass();

// The file commands of the session kind under test.
class TFvActions : public TFileActions {
public:
  TSessionClass SessionClass() const override { return FvActionsClass(); }
};

std::unique_ptr<TActions> NewFvActions();

class TFvCommands : public TVtPersistentOf<TFvCommands, TCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  TActionsFactory ActionsClass() const override { return &NewFvActions; }
  std::string Scope() const override { return ""; }
};

class TFvViewState : public TVtPersistentOf<TFvViewState, TFileViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

// A file view whose panes are plain panels: the path and info bars of each
// side above its pane, side by side; a merge has its three input bars in one
// panel and the output below.
class TFvView : public TFileView {
public:
  static const TViewClassRec ClassRec;
  explicit TFvView(TComponent* AOwner) : TFileView(AOwner) {}

  TVtPersistentClass ViewCommandsClass() const override { return &TFvCommands::ClassRec; }
  TSessionClass SessionClass() const override { return FvActionsClass(); }
  TVtPersistentClass ViewStateClass() const override { return &TFvViewState::ClassRec; }
  void SessionJobStatusChanged(void* Sender) override
  {
    TFileView::SessionJobStatusChanged(Sender);
    if (GetSession()->JobStatus() != jcsRunning) ++Finished;
  }
  void SessionConLoaded(void* Sender, TFileSide Side) override
  {
    TFileView::SessionConLoaded(Sender, Side);
    ++Loads[Side];
  }
  TWinControl* GetMainControl(TFileSide Side) override { return Panes[Side]; }
  void FindHighlightInvalidate() override { ++Invalidations; }

  void Parented() override
  {
    const bool first = !Session();
    TFileView::Parented();
    if (!first) return;
    auto* client = new TUiPanel(this);
    client->SetAlign(alClient);
    client->SetBevelOuter(bvNone);
    client->SetParent(this);
    if (IsMerge()) {
      Specs().InitMerge(client);
      AddPane(client, fsOutput, alClient, true);
    } else {
      AddPane(client, fsLeft, alLeft, true);
      AddPane(client, fsRight, alClient, true);
    }
  }

  void AddPane(TWinControl* Parent, TFileSide Side, TAlign Align, bool Bars)
  {
    auto* column = new TUiPanel(this);
    column->SetAlign(Align);
    column->SetWidth(340);
    column->SetBevelOuter(bvNone);
    column->SetParent(Parent);
    if (Bars) Specs().Init(column, Side);
    auto* pane = new TUiPanel(this);
    pane->SetAlign(alClient);
    pane->SetParent(column);
    Panes[Side] = pane;
  }

  std::array<TWinControl*, 4> Panes{};
  int Invalidations = 0;
  std::array<int, 4> Loads{};
  int Finished = 0;
};

// A folder comparison (two sides) that file views are the children of: it
// keeps only its specs.
class TFvDirSession : public TVtPersistentOf<TFvDirSession, TDirBaseSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TFvDirSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}

  TDvEntryRef GetEntry(TDirSide /*Side*/) const override { return {}; }
  void SetEntry(TDirSide /*Side*/, const TDvEntryRef& /*Entry*/) override {}
  void SetExpandAllOnLoad(bool /*Value*/) override {}
  void SetNameFilter(const std::string& /*Value*/) override {}
  bool GetNoEdit(TDirSide /*Side*/) const override { return false; }
  void SetNoEdit(TDirSide /*Side*/, bool /*Value*/) override {}
  std::string GetSpecs(TDirSide Side) const override { return Specs[Side]; }
  void SetSpecs(TDirSide Side, const std::string& Value) override { Specs[Side] = Value; }
  std::string GetTitles(TDirSide /*Side*/) const override { return {}; }
  void SetTitles(TDirSide /*Side*/, const std::string& /*Value*/) override {}
  std::string GetVcsSpecs(TDirSide /*Side*/) const override { return {}; }
  void SetVcsSpecs(TDirSide /*Side*/, const std::string& /*Value*/) override {}
  void Swap() override {}

  TDirStringArray Specs;

protected:
  using TVtPersistentOf::TVtPersistentOf;
};

// Four sides: a folder merge.
class TFvDirMergeSession : public TVtPersistentOf<TFvDirMergeSession, TFvDirSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit TFvDirMergeSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};

// A parent folder view over a TFvDirSession (ClassRec) or a
// TFvDirMergeSession (MergeClassRec). It lists file pairs and keeps the hooks
// a folder view gives its child file views: open the next or previous pair
// in place of the child (Open makes the new child), or close the child after
// the last; copy a child's source file to the other side or into the merge
// output, then open the next pair; clearing the session switches the copy
// confirmation back on. The children's copy commands are left as the file
// view sets them unless CopyEnable sets them.
class TFvDirView : public TSessionView {
public:
  static const TViewClassRec ClassRec;
  static const TViewClassRec MergeClassRec;
  using TSessionView::TSessionView;

  struct TCall {
    TView* Child = nullptr;
    bool Next = true;
    TFileSide Side = fsLeft;
    TFileSide Source = fsLeft;  // copies only
  };

  void ChildDiffFile(TView* Child, bool Next, TFileSide Side) override;
  void ChildCopyFile(TView* Child, TFileSide Side, TFileSide Source) override;
  void ChildCopyFileEnable(TView* Child) override;
  // The folder view starts over with a cleared session.
  void New() override;

  // The pair after (or before) the child's: opened in its place with Side
  // picked; after the last (or before the first) the child's tab closes.
  void OpenNext(TView* Child, bool Next, TFileSide Side);

  std::vector<TFileStringArray> Pairs;
  std::function<TFvView*(const TFileStringArray& Specs, TFileSide Side)> Open;
  std::function<void(TFileView& Child)> CopyEnable;
  std::vector<TCall> DiffCalls;
  std::vector<TCall> CopyCalls;
  std::vector<TView*> Asked;  // the children whose copy commands were asked for
  std::vector<TFvView*> Opened;
};

// Writes Data beside Path and renames it over, as a folder copy replaces a
// file (a read-only target included).
void FvReplaceFile(const std::string& Path, const std::string& Data);

void FvProcess(int Ms = 20);

// Runs the loop until Done holds (at most about 20 s).
bool FvUntil(const std::function<bool()>& Done);

// A left click at At of Widget: press and release, sent as mouse events.
void FvLeftClick(QWidget* Widget, QPoint At);

// A test's screenshots: the views draw with the program's images (Images, an
// alias the test aims at the light or the dark set), the pictures go below
// Folder; at the end the images are let go and the appearance is light again.
struct TFvShots {
  TFvShots();
  ~TFvShots();
  TFvShots(const TFvShots&) = delete;
  TFvShots& operator=(const TFvShots&) = delete;
  std::unique_ptr<TDvImages> Images;
  const QString Folder;
};

// Shows the appearance Dark as the program does when the desktop's changes:
// Images (a test's alias) takes that set, the palette and the views' colours
// follow, and every window runs its style pass, in which the views apply
// their settings (the editors' gutters and bodies) again.
void FvSetAppearance(TDvImages& Images, bool Dark);

// The words of a message box: its text, and its informative text after a
// blank line.
inline std::string FvBoxText(QMessageBox& Box)
{
  std::string text = Box.text().toStdString();
  if (!Box.informativeText().isEmpty()) text += "\n\n" + Box.informativeText().toStdString();
  return text;
}

class ViewFileTest : public TDvSettingsFolderTest {
protected:
  ViewFileTest()
  {
    DvApplication->Install();
    // A question nobody answers (a file changed on disk, say) must not block
    // the run: after some seconds up it fails the test and is answered No,
    // or OK.
    FStuckBoxes.setInterval(1000);
    QObject::connect(&FStuckBoxes, &QTimer::timeout, [this] {
      std::map<QMessageBox*, int> seen;
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
          const int ticks = FBoxTicks[box] + 1;
          seen[box] = ticks;
          if (ticks < 5) continue;
          ADD_FAILURE() << "a question left unanswered: " << FvBoxText(*box);
          QAbstractButton* button = DvAlertButtonOf(*box, mrNo);
          if (!button) button = DvAlertButtonOf(*box, mrOK);
          if (button) button->click();
        }
      FBoxTicks = std::move(seen);
    });
    FStuckBoxes.start();
    PrefsManager = std::make_unique<TPrefsManager>();
    PrefsManager->LoadGlobal();
    StateManager = std::make_unique<TStateManager>();
    StateManager->LoadGlobal();
    CommandsManager = std::make_unique<TCommandsManager>();
    CommandsManager->LoadGlobal();
    ColorsManager = std::make_unique<TColorsManager>();
    ColorsManager->LoadGlobal();
    // The dynamic images drawn in the colours loaded, as at start-up.
    DvInstallDynImages();
    DvInstallFileClipboard();
    TDvImages::OnLoaded = VtMethod<&TColorsManager::ImageManagerLoaded>(ColorsManager.get());
    for (const bool dark : {false, true})
      if (TDvImages* set = DvFindImageManager(dark)) ColorsManager->ImageManagerLoaded(nullptr, *set, dark);
    DvSetSessionManager(&Sessions);
    FOldArgs = DvFileViewArguments;
    FOldDirViewNew = DvSessionDirViewNew;
    DvFileViewArguments = [] { return std::vector<std::string>{"duvessa-gui"}; };
    DvSessionDirViewNew = [this](const TDirSessionData& Data, TView*) {
      DirOpened.push_back(Data.Specs[0] + "|" + Data.Specs[1]);
    };
    FvActionsClass() = TextCompareSessionClass;
  }
  ~ViewFileTest() override
  {
    DvForceQuit();
    FvProcess();
    EXPECT_TRUE(ViewForms().empty());
    DvFileViewArguments = FOldArgs;
    DvSessionDirViewNew = FOldDirViewNew;
    DvSetSessionManager(nullptr);
    TDvImages::OnLoaded = {};
    DvRemoveDynImages();
    DvRemoveFileClipboard();
    ColorsManager.reset();
    CommandsManager.reset();
    StateManager.reset();
    PrefsManager.reset();
    DvResetPrefsRuntimeVars();
  }

  TFvView* NewView(bool Merge = false, int Width = 720)
  {
    FvActionsClass() = Merge ? TextMergeSessionClass : TextCompareSessionClass;
    EXPECT_NE(FvActionsClass(), nullptr);
    auto* form = new TViewForm(&TFvView::ClassRec, false, 0);
    form->SetBounds(40, 40, Width, 360);
    BringWindowToFront(form);
    FvProcess();
    return static_cast<TFvView*>(form->ActiveView);
  }

  std::string Write(const std::string& Name, const std::string& Data)
  {
    WriteTestFile(Files.File(Name), Data);
    return Files.File(Name);
  }

  // Types the paths into the edits and loads them with the Load button.
  static void Load(TFvView* View, const std::vector<std::pair<TFileSide, std::string>>& Specs)
  {
    const int finished = View->Finished;
    for (const auto& [side, spec] : Specs) View->Specs().Edits[side]->SetText(spec);
    View->AcceptClick(View->Specs().AcceptBtns[Specs.front().first]);
    WaitLoaded(View, finished);
  }
  // Waits for a run that ends after Finished runs had ended.
  static void WaitLoaded(TFvView* View, int Finished)
  {
    EXPECT_TRUE(FvUntil(std::function<bool()>([View, Finished] { return View->Finished > Finished; })));
    FvProcess();
  }

  // A folder view of Merge kind in a window of its own, with a cleared
  // session; its Open makes children with OpenChild.
  TFvDirView* NewDirView(bool Merge)
  {
    auto* form = new TViewForm(Merge ? &TFvDirView::MergeClassRec : &TFvDirView::ClassRec, false, 0);
    form->SetBounds(20, 20, 400, 300);
    BringWindowToFront(form);
    FvProcess();
    auto* view = static_cast<TFvDirView*>(form->ActiveView);
    view->New();
    view->Open = [this, view](const TFileStringArray& Specs, TFileSide Side) { return OpenChild(view, Specs, Side); };
    return view;
  }

  // A child file view of Dir (nullptr for none) showing Specs, not yet
  // waited for: a merge when an output spec is given.
  TFvView* OpenChild(TFvDirView* Dir, const TFileStringArray& Specs, TFileSide Focus = fsLeft)
  {
    const bool merge = !Specs[fsOutput].empty();
    FvActionsClass() = merge ? TextMergeSessionClass : TextCompareSessionClass;
    auto* form = new TViewForm(&TFvView::ClassRec, false, 0);
    form->SetBounds(40, 40, merge ? 900 : 720, 360);
    BringWindowToFront(form);
    auto* view = static_cast<TFvView*>(form->ActiveView);
    TFileSessionData data;
    data.SessionClass = FvActionsClass();
    data.Specs = Specs;
    data.FocusSide = Focus;
    view->FileNew(data, Dir ? Dir->GetDirSession() : nullptr);
    return view;
  }
  // The same, waited for until its first run has ended.
  TFvView* LoadChild(TFvDirView* Dir, const TFileStringArray& Specs, TFileSide Focus = fsLeft)
  {
    TFvView* view = OpenChild(Dir, Specs, Focus);
    EXPECT_TRUE(FvUntil(std::function<bool()>([view] { return view->Finished > 0; })));
    FvProcess();
    return view;
  }

  // An unsaved edit of Side: its line endings become Style (CR LF unless
  // told).
  static void Edit(TFileView* View, TFileSide Side, TVtLineEndingStyle Style = lesWindows)
  {
    TFileSession* session = View->GetSession();
    TVtLineList* list = session->GetCon(Side)->GetList();
    ASSERT_NE(list, nullptr);
    {
      std::lock_guard lock(session->LockObject());
      TVtEditStack& stack = session->EditStack();
      stack.BeginAdd(1, nullptr);
      stack.Add(list->ModifyEndingStyleCreate(Style), true);
      stack.EndAdd(nullptr, 1);
    }
    ASSERT_TRUE(session->GetCon(Side)->GetNeedsSave());
  }

  static std::vector<std::string> Texts(TUiSpeedBar* Bar, int First, int Last)
  {
    std::vector<std::string> texts;
    for (int i = First; i <= Last; ++i) texts.push_back(Bar->Text(i));
    return texts;
  }
  static std::string Panel(TFvView* View, int Index) { return View->StatusBar->Panels().Items(Index)->Text(); }

  TTestFolder Files;
  TSessionManager Sessions;
  std::vector<std::string> DirOpened;
  std::function<std::vector<std::string>()> FOldArgs;
  QTimer FStuckBoxes;
  std::map<QMessageBox*, int> FBoxTicks;
  std::function<void(const TDirSessionData&, TView*)> FOldDirViewNew;
};
