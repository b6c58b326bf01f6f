/*
 * Backs the file view tests with class records, a parent folder view that records its children's
 * requests, and helpers for files, events and appearance. A child's next, previous or copy request
 * is logged first, then ends in OpenNext, which closes the child and may open another pair through
 * the test's Open callback. Waiting is done by running nested Qt event loops, so timers and posted
 * events are handled while a test waits. The session kind is shared state that the fixture sets
 * before it builds a form.
 */
#include "ViewFileTestSupport.h"

#include "LclForms.h"
#include "LclMessages.h"
#include "LclScreen.h"

#include <QApplication>
#include <QMouseEvent>

#include <cstdio>

// Handed out by reference so the fixture can assign it. TFvActions and TFvView read it on each
// call, so switching from compare to merge also changes what views already open report.
TSessionClass& FvActionsClass()
{
  static TSessionClass value = nullptr;
  return value;
}

std::unique_ptr<TActions> NewFvActions()
{
  auto actions = std::make_unique<TFvActions>();
  actions->Create();
  return actions;
}

constinit const TVtPersistentClassRec TFvCommands::ClassRec = VtClassRec<TFvCommands>("TFvCommands");
const TPrefsClassRegistration<TFvCommands> TFvCommandsRegistration(GetCommandsClasses());
constinit const TVtPersistentClassRec TFvViewState::ClassRec = VtClassRec<TFvViewState>("TFvViewState");
const TPrefsClassRegistration<TFvViewState> TFvViewStateRegistration(GetStateClasses());
const TViewClassRec TFvView::ClassRec = ViewClassRecOf<TFvView>("TFvView", nullptr);

constinit const TSessionClassRec TFvDirSession::ClassRec{
    VtClassRecInit<TFvDirSession>("TFvDirSession"),
    TSessionClassInfo()
        .SetCaption({"textguitests.sfvdir", "Test Folder Compare"})
        .SetTitleEn("Test Folder Compare")
        .SetStateClass(&TSessionState::ClassRec)
        .SetDirSides({dsLeft, dsRight})};
constinit const TSessionClassRec TFvDirMergeSession::ClassRec{
    VtClassRecInit<TFvDirMergeSession>("TFvDirMergeSession"),
    TSessionClassInfo()
        .SetCaption({"textguitests.sfvdirmerge", "Test Folder Merge"})
        .SetTitleEn("Test Folder Merge")
        .SetStateClass(&TSessionState::ClassRec)
        .SetDirSides({dsLeft, dsRight, dsCenter, dsOutput})};

const TViewClassRec TFvDirView::ClassRec = ViewClassRecOf<TFvDirView>("TFvDirView", &TFvDirSession::ClassRec);
const TViewClassRec TFvDirView::MergeClassRec =
    ViewClassRecOf<TFvDirView>("TFvDirView", &TFvDirMergeSession::ClassRec);

void TFvDirView::ChildDiffFile(TView* Child, bool Next, TFileSide Side)
{
  DiffCalls.push_back({Child, Next, Side, fsLeft});
  OpenNext(Child, Next, Side);
}

void TFvDirView::ChildCopyFile(TView* Child, TFileSide Side, TFileSide Source)
{
  CopyCalls.push_back({Child, true, Side, Source});
  TFileSession* session = Child->GetFileSession();
  // The child is still this folder view's (a save before must not detach it).
  EXPECT_EQ(session->Dir(), GetDirSession());
  const std::string data = ReadTestFile(session->GetSpecs(Source));
  // A merge writes to the output whichever side is the source; a compare writes to the opposite
  // side, so fsRight as source gives fsLeft.
  const TFileSide target = GetDirSession()->Verb() == verbMerge ? fsOutput : Source == fsLeft ? fsRight : fsLeft;
  FvReplaceFile(session->GetSpecs(target), data);
  OpenNext(Child, true, Side);
}

void TFvDirView::ChildCopyFileEnable(TView* Child)
{
  Asked.push_back(Child);
  if (CopyEnable) CopyEnable(*static_cast<TFileView*>(Child));
}

void TFvDirView::New()
{
  TSessionView::New();
  CopyFileConfirmOff = false;
}

void TFvDirView::OpenNext(TView* Child, bool Next, TFileSide Side)
{
  TFileSession* session = Child->GetFileSession();
  int index = -1;
  // Pairs are matched by left path alone, and with duplicates the last match wins. This must come
  // before CloseTab, while the child's session can still be read.
  for (std::size_t i = 0; i < Pairs.size(); ++i)
    if (Pairs[i][fsLeft] == session->GetSpecs(fsLeft)) index = static_cast<int>(i);
  // An unknown child stays at -1, since adding 1 would wrongly open pair 0. With three pairs, Next
  // from index 2 gives 3, which fails the range check below, so the child just closes.
  const int next = index < 0 ? -1 : index + (Next ? 1 : -1);
  Child->CloseTab();
  if (next >= 0 && next < static_cast<int>(Pairs.size())) Opened.push_back(Open(Pairs[next], Side));
}

void FvReplaceFile(const std::string& Path, const std::string& Data)
{
  // The temporary file sits in the target's folder because rename cannot move a file across file
  // systems.
  const std::string temp = Path + ".fv-new";
  WriteTestFile(temp, Data);
  ASSERT_EQ(std::rename(temp.c_str(), Path.c_str()), 0) << Path;
}

void FvProcess(int Ms)
{
  QEventLoop loop;
  QTimer::singleShot(Ms, &loop, &QEventLoop::quit);
  loop.exec();
}

bool FvUntil(const std::function<bool()>& Done)
{
  for (int i = 0; i < 1000; ++i) {
    if (Done()) return true;
    FvProcess(20);
  }
  // One last check, for a condition that came true during the final 20 ms wait.
  return Done();
}

TFvShots::TFvShots()
    : Images(TDvImages::CreateAlias(nullptr, DvGetImageManager(false))), Folder(QStringLiteral(DV_TEST_SHOTS_DIR))
{
  ImageManager = Images.get();
  EXPECT_TRUE(QDir().mkpath(Folder));
}

TFvShots::~TFvShots()
{
  // Cleared here because the Images member it points to is destroyed right after this body.
  ImageManager = nullptr;
  UiDarkViews = false;
  LclTestSetDark(false);
}

void FvSetAppearance(TDvImages& Images, bool Dark)
{
  Images.SetAliasTarget(DvGetImageManager(Dark));
  LclTestSetDark(Dark);
  UiDarkViews = Dark;
  // Runs last, so that the handlers see the new images, palette and flag. Forms with a parent are
  // skipped.
  for (int i = 0; i < Screen->CustomFormCount(); ++i)
    if (TCustomForm* form = Screen->CustomForms(i); !form->Parent()) form->Perform(CM_STYLECHANGED, 0, 0);
}

void FvLeftClick(QWidget* Widget, QPoint At)
{
  const QPointF local(At);
  const QPointF global(Widget->mapToGlobal(At));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Widget, &press);
  // On release the left button is the cause but no longer held, hence NoButton for the held
  // buttons.
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
  QApplication::sendEvent(Widget, &release);
}
