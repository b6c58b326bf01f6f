#include "UiPostCallback.h"

#include "LclApplication.h"
#include "LclControls.h"
#include "VtSysUtils.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QMenu>
#include <QTimer>

#include <memory>
#include <string>

namespace {

// Runs the loop a few passes, so that calls posted by calls run too.
void RunPasses()
{
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// The calls that ran, in order.
struct TCallLog {
  std::string Text;
  TUiPostCallbackHandler* Handler = nullptr;
  void* Sender = nullptr;

  void A(void* ASender)
  {
    Sender = ASender;
    Text += "A";
  }
  void B(void* ASender, void* AData)
  {
    Sender = ASender;
    Text += "B";
    Text += *static_cast<const char*>(AData);
  }
  void Raise(void*)
  {
    Text += "!";
    throw Exception("posted call failed");
  }
};

// The exceptions the application was handed while it lives.
class TExceptionSink {
public:
  TExceptionSink() : FSaved(Application->OnException) { Application->OnException = VtMethod<&TExceptionSink::Handle>(this); }
  ~TExceptionSink() { Application->OnException = FSaved; }
  std::string Messages;

private:
  void Handle(void*, Exception& E) { Messages += E.Message() + ";"; }
  TExceptionEvent FSaved;
};

struct TPostCallbackTest : testing::Test {
  std::unique_ptr<TWinControl> Owner = std::make_unique<TWinControl>(nullptr);
  TUiPostCallbackHandler* Handler = new TUiPostCallbackHandler(Owner.get());
  TCallLog Log;
};

TEST_F(TPostCallbackTest, CallsRunLaterInPostingOrder)
{
  static const char data = 'x';
  Handler->PostCallback(VtMethod<&TCallLog::A>(&Log));
  Handler->PostCallback(VtMethod<&TCallLog::B>(&Log), const_cast<char*>(&data));
  Handler->PostCallback([this] { Log.Text += "C"; });
  Handler->PostCallbackEx(VtMethod<&TCallLog::A>(&Log), nullptr, VtMethod<&TCallLog::B>(&Log));
  EXPECT_EQ(Log.Text, "");  // none inside the posting call
  EXPECT_EQ(Handler->PendingCount(), 4);
  RunPasses();
  EXPECT_EQ(Log.Text, "ABxCA");  // a context with both methods runs the plain one
  EXPECT_EQ(Log.Sender, Handler);
  EXPECT_EQ(Handler->PendingCount(), 0);
}

TEST_F(TPostCallbackTest, CallPostedByACallRunsAfterIt)
{
  Handler->PostCallback([this] {
    Handler->PostCallback([this] { Log.Text += "C"; });
    Log.Text += "A";
  });
  Handler->PostCallback([this] { Log.Text += "B"; });
  RunPasses();
  EXPECT_EQ(Log.Text, "ABC");
}

// A call posted while a menu's or a modal dialog's own loop runs is
// delivered inside that loop.
TEST_F(TPostCallbackTest, CallsRunInsideNestedLoops)
{
  struct TCase {
    const char* Name;
    bool Menu;
  };
  for (const TCase& c : {TCase{"menu", true}, TCase{"modal dialog", false}}) {
    SCOPED_TRACE(c.Name);
    QMenu menu;
    menu.addAction("Item");
    QDialog dialog;
    QWidget* loopOwner = c.Menu ? static_cast<QWidget*>(&menu) : &dialog;
    bool ranInside = false;
    bool ran = false;
    QTimer::singleShot(0, loopOwner, [&] {
      Handler->PostCallback([&] {
        ran = true;
        ranInside = c.Menu ? QApplication::activePopupWidget() == &menu : QApplication::activeModalWidget() == &dialog;
        loopOwner->close();
      });
    });
    QTimer::singleShot(10000, loopOwner, &QWidget::close);  // never hang
    if (c.Menu)
      menu.exec(QPoint(10, 10));
    else
      dialog.exec();
    EXPECT_TRUE(ran);
    EXPECT_TRUE(ranInside);
  }
}

TEST_F(TPostCallbackTest, FreedOwnerDropsItsPendingCalls)
{
  Handler->PostCallback(VtMethod<&TCallLog::A>(&Log));
  Handler->PostCallback([this] { Log.Text += "C"; });
  Owner.reset();  // frees the handler with it
  RunPasses();
  EXPECT_EQ(Log.Text, "");
}

// A control whose destructor still posts through its handler.
class TPostingControl : public TWinControl {
public:
  TPostingControl(TCallLog& Log) : TWinControl(nullptr), FLog(Log), FHandler(new TUiPostCallbackHandler(this)) {}
  ~TPostingControl() override
  {
    FHandler->PostCallback([&log = FLog] { log.Text += "D"; });
  }

private:
  TCallLog& FLog;
  TUiPostCallbackHandler* FHandler;
};

TEST_F(TPostCallbackTest, CallPostedFromADestructorIsDropped)
{
  delete new TPostingControl(Log);
  RunPasses();
  EXPECT_EQ(Log.Text, "");
}

// A view that closes itself from one of its calls: the calls it still had
// queued never run.
TEST_F(TPostCallbackTest, CallFreeingItsOwnerDropsTheRest)
{
  Handler->PostCallback([this] {
    Log.Text += "A";
    Owner.reset();
    Log.Text += "a";
  });
  Handler->PostCallback([this] { Log.Text += "B"; });
  RunPasses();
  EXPECT_EQ(Log.Text, "Aa");
}

TEST_F(TPostCallbackTest, RaisingCallIsRemovedAndTheNextRuns)
{
  TExceptionSink sink;
  Handler->PostCallback(VtMethod<&TCallLog::Raise>(&Log));
  Handler->PostCallback(VtMethod<&TCallLog::A>(&Log));
  RunPasses();
  EXPECT_EQ(Log.Text, "!A");
  EXPECT_EQ(sink.Messages, "posted call failed;");
  EXPECT_EQ(Handler->PendingCount(), 0);
}

TEST_F(TPostCallbackTest, RaisingCallThatFreedItsOwnerStillReports)
{
  TExceptionSink sink;
  Handler->PostCallback([this] {
    Owner.reset();
    throw Exception("closed and failed");
  });
  RunPasses();
  EXPECT_EQ(sink.Messages, "closed and failed;");
}

}  // namespace
