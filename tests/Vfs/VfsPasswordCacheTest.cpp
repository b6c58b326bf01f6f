// The password cache with a dialog that answers on the main thread, later,
// as a real one does: jobs on worker threads ask for passwords by key.
#include "Dv/DvJobsTestSupport.h"
#include "VfsPasswordCache.h"

#include <gmock/gmock.h>

#include <deque>

using testing::ElementsAre;

// Shows nothing: records each request and answers it with the next scripted
// answer once that many requests are pending, through a later main-thread
// call.
class TTestPasswordDialog {
public:
  struct TAnswer {
    std::string Password;
    bool Confirmed;
  };
  struct TRequest {
    std::string Prompt;
    std::string Initial;
    bool OnMainThread;
  };

  std::deque<TAnswer> Answers;
  // Requests are held until this many are waiting, then answered in order.
  std::size_t AnswerWhenPending = 1;
  std::vector<TRequest> Requests;

  void Show(void*, TComponent*, const std::string& APrompt, const std::string& APassword,
            const TVfsGetPasswordModalDoneProc& ADone)
  {
    Requests.push_back({APrompt, APassword, VtIsMainThread()});
    FPending.push_back(ADone);
    if (FPending.size() < AnswerWhenPending) return;
    for (const TVfsGetPasswordModalDoneProc& done : FPending) {
      const TAnswer answer = Answers.front();
      Answers.pop_front();
      VtQueueOnMainThread([done, answer] { done(answer.Password, answer.Confirmed); });
    }
    FPending.clear();
  }

  std::vector<std::string> Initials() const
  {
    std::vector<std::string> result;
    for (const TRequest& r : Requests) result.push_back(r.Initial);
    return result;
  }

private:
  std::vector<TVfsGetPasswordModalDoneProc> FPending;
};

class TVfsPasswordCacheTest : public TJobsTest {
protected:
  // A job that opens an archive whose password is "right": it asks the cache
  // until the password it gets is accepted or none is given.
  TTestJob* NewOpenJob(TJobContext* AContext, const std::string& AKey, std::string* AResult = nullptr)
  {
    return AContext->MakeJob<TTestJob>([this, AKey, AResult](TTestJob& Job) {
      std::string password;
      while (Cache.GetPassword(&Job, "", AKey, password))
        if (password == "right" || !AResult) break;
      if (AResult) *AResult = password;
    });
  }
  std::string Existing(const std::string& AKey)
  {
    std::string password = "left over";
    return Cache.GetExistingPassword(AKey, password) ? password : "<none:" + password + ">";
  }

  TTestPasswordDialog Dialog;
  TVfsPasswordCache Cache{VtMethod<&TTestPasswordDialog::Show>(&Dialog)};
};

TEST_F(TVfsPasswordCacheTest, ARejectedPasswordIsAskedForAgainAndTheAcceptedOneServesLaterJobsWithoutADialog)
{
  Dialog.Answers = {{"wrong", true}, {"right", true}};
  std::string first;
  TJobContext* context = NewContext();
  NewOpenJob(context, "/a.zip", &first);
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(first, "right");
  // The second dialog showed the rejected password; the prompt is the key.
  EXPECT_THAT(Dialog.Initials(), ElementsAre("", "wrong"));
  for (const auto& request : Dialog.Requests) {
    EXPECT_EQ(request.Prompt, "/a.zip");
    EXPECT_TRUE(request.OnMainThread);
  }
  EXPECT_EQ(Existing("/a.zip"), "right");
  EXPECT_EQ(Existing("/A.zip"), "<none:>");

  std::string second;
  TJobContext* later = NewContext();
  NewOpenJob(later, "/a.zip", &second);
  later->Run();
  ASSERT_TRUE(later->WaitFor());
  EXPECT_EQ(second, "right");
  EXPECT_EQ(Dialog.Requests.size(), 2u);
}

TEST_F(TVfsPasswordCacheTest, ADismissedDialogCancelsTheContextAndForgetsTheKey)
{
  Dialog.Answers = {{"wrong", true}, {"typed but dismissed", false}};
  std::string result = "unset";
  TJobContext* context = NewContext();
  TTestJob* job = NewOpenJob(context, "/a.zip", &result);
  auto* sibling = context->MakeJob<TTestJob>([](TTestJob& Job) {
    while (!Job.IsCancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(result, "");
  EXPECT_EQ(context->Status(), jcsCancelled);
  EXPECT_EQ(job->Status(), jsCancelled);
  EXPECT_EQ(sibling->Status(), jsCancelled);
  EXPECT_EQ(Existing("/a.zip"), "<none:>");
}

TEST_F(TVfsPasswordCacheTest, TwoJobsAskingAtOnceEachGetTheirAnswerAndTheLaterOneStays)
{
  // Neither dialog is answered before both are shown.
  Dialog.AnswerWhenPending = 2;
  Dialog.Answers = {{"one", true}, {"two", true}};
  std::string first;
  std::string second;
  TJobContext* context = NewContext();
  NewOpenJob(context, "/a.zip", nullptr)->Work = [&](TTestJob& Job) { Cache.GetPassword(&Job, "A", "/a.zip", first); };
  NewOpenJob(context, "/a.zip", nullptr)->Work = [&](TTestJob& Job) { Cache.GetPassword(&Job, "A", "/a.zip", second); };
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(context->Status(), jcsSuccess);
  EXPECT_EQ(Dialog.Requests.size(), 2u);
  EXPECT_THAT((std::vector<std::string>{first, second}), testing::UnorderedElementsAre("one", "two"));
  EXPECT_EQ(Existing("/a.zip"), "two");
}
