// The archive password question as the archive password cache shows it once
// the windowed program installed it: a first question without the warning
// and shorter by its line, a repeated one with the warning and the failed
// password, the archive named shortened until its field is entered, and only
// the password and the answer leaving it.
#include "DlgArchivePassword.h"

#include "Dv/DvSettingsTestSupport.h"
#include "DvGuiTestSupport.h"
#include "DvSessionAnswers.h"
#include "LclTestSupport.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "Vfs/VfsArchiveTestSupport.h"
#include "VfsArchive.h"
#include "VfsArchive7z.h"
#include "VfsArchive7zz.h"
#include "VfsArchiveZip.h"
#include "VfsManagerImpl.h"
#include "VtBeep.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class DlgArchivePasswordTest : public TDvSettingsFolderTest {
protected:
  DlgArchivePasswordTest()
  {
    DvInstallArchivePasswordDialog();
    VtSetBeepHook([this] { ++Beeps; });
  }
  ~DlgArchivePasswordTest() override
  {
    ArcPasswords().SetOnShowPassword({});
    VtSetBeepHook({});
  }

  // Asks as the cache does with Initial in the field; Steps runs on the
  // shown dialog and answers it. The password and whether it was confirmed.
  std::pair<std::string, bool> Ask(const std::string& Spec, const std::string& Initial,
                                   std::function<void(TVfsArchivePasswordDialog&)> Steps)
  {
    std::optional<std::pair<std::string, bool>> answer;
    TDvSessionAnswers answers;
    answers.Add("Enter Password", mrNone, [Steps](TCustomForm& Form) {
      Steps(dynamic_cast<TVfsArchivePasswordDialog&>(Form));
    });
    const TVfsShowPasswordDialogAsyncEvent show = ArcPasswords().OnShowPassword();
    EXPECT_TRUE(show);
    show(nullptr, nullptr, Spec, Initial,
         [&](const std::string& Password, bool Confirmed) { answer = std::make_pair(Password, Confirmed); });
    EXPECT_TRUE(DvTestRunUntil([&] { return answer.has_value(); }));
    return answer.value_or(std::make_pair(std::string("?"), false));
  }

  int Beeps = 0;
};

TEST_F(DlgArchivePasswordTest, FirstAndRepeatedQuestionsShowAndAnswerAsTheyShould)
{
  const std::string spec = "/home/user/downloads/a rather long folder name/another long folder/releases/"
                           "the-encrypted-archive-of-the-year.zip";
  int firstHeight = 0;
  // Twice: a dialog made after another went still asks anew.
  for (const bool second : {false, true}) {
    SCOPED_TRACE(second ? "second round" : "first round");
    // The first question: no warning, shorter by its line, no beep.
    const auto first = Ask(spec, "", [&](TVfsArchivePasswordDialog& D) {
      EXPECT_EQ(D.InvalidLbl, nullptr);
      EXPECT_EQ(D.PasswordEdit->Text(), "");
      EXPECT_EQ(D.PasswordEdit->EchoMode(), emPassword);
      EXPECT_EQ(D.SpecLbl->Caption(), "Encrypted archive:");
      firstHeight = D.ClientHeight();
      // The spec shortened in the middle, whole while its field has the focus.
      const std::string shown = D.SpecEdit->Text();
      EXPECT_NE(shown, spec);
      EXPECT_NE(shown.find("..."), std::string::npos) << shown;
      EXPECT_TRUE(shown.ends_with(".zip")) << shown;
      D.SpecEdit->SetFocus();
      DvTestRunUntil([&] { return D.SpecEdit->Text() == spec; });
      EXPECT_EQ(D.SpecEdit->Text(), spec);
      D.PasswordEdit->SetFocus();
      DvTestRunUntil([&] { return D.SpecEdit->Text() == shown; });
      EXPECT_EQ(D.SpecEdit->Text(), shown);
      if (!second) LclTestShot(*D.Widget(), "archive-password-first");
      D.PasswordEdit->SetText("wrong");
      D.OkBtn->Click();
    });
    EXPECT_EQ(first, std::make_pair(std::string("wrong"), true));
    EXPECT_EQ(Beeps, second ? 1 : 0);

    // Asked again with the password that failed: the warning, a beep.
    const auto again = Ask(spec, "wrong", [&](TVfsArchivePasswordDialog& D) {
      ASSERT_NE(D.InvalidLbl, nullptr);
      EXPECT_TRUE(D.InvalidLbl->Visible());
      EXPECT_EQ(D.InvalidLbl->Caption(), "Password is incorrect.");
      EXPECT_EQ(D.PasswordEdit->Text(), "wrong");
      EXPECT_GT(D.ClientHeight(), firstHeight);
      if (!second) LclTestShot(*D.Widget(), "archive-password-again");
      D.PasswordEdit->SetText("s3cret");
      D.OkBtn->Click();
    });
    EXPECT_EQ(again, std::make_pair(std::string("s3cret"), true));
    EXPECT_EQ(Beeps, second ? 2 : 1);

    // Cancel: not confirmed.
    const auto cancelled = Ask(spec, "", [](TVfsArchivePasswordDialog& D) { D.CancelBtn->Click(); });
    EXPECT_FALSE(cancelled.second);
  }
}

// An encrypted zip read through the file system while the dialog asks: a
// wrong password asks again with the warning, the right one reads the
// member, Cancel fails the read with the reason.
class DlgArchivePasswordVfsTest : public TVfsArchiveTestBase {
protected:
  DlgArchivePasswordVfsTest() : Kinds(VfsRegisterZipArchiveKinds(*VfsManager())), LibKinds(VfsRegisterLibarchiveKinds())
  {
    DvInstallArchivePasswordDialog();
  }
  ~DlgArchivePasswordVfsTest() override
  {
    for (auto& context : Contexts) context->WaitFor();
    Contexts.clear();
    ArcPasswords().SetOnShowPassword({});
    VfsUnregisterZipArchiveKinds(*VfsManager(), Kinds);
    UnregisterKinds(LibKinds);
  }

  // The member's content, or "error: " and the reason; the questions are
  // answered while the read runs.
  std::string Read(IVfsEntryEx* Entry)
  {
    if (!Entry) return "error: no entry";
    TJobContext* context = NewContext();
    TJob* job = VfsManager()->GetReadFile(context, Entry);
    RunAnswering(*context, *job);
    if (job->Status() != jsSuccess) return "error: " + job->ErrorMessage();
    const std::string text = ReadTestFile(job->GetResult().String);
    VfsManager()->ReleaseReadFile(Entry);
    return text;
  }

  // The inner item APath once the host's listing ran, questions answered;
  // null when the listing failed.
  IVfsEntryExRef Listed(IVfsEntryEx* Host, const std::string& APath)
  {
    TJobContext* context = NewContext();
    TJob* job = Host->EnumChildren(context, false);
    RunAnswering(*context, *job);
    return job->Status() == jsSuccess ? Inner(Host, APath) : nullptr;
  }

  // Runs Job; it works on a worker, the questions come through the main loop.
  void RunAnswering(TJobContext& Context, TJob& Job)
  {
    Context.Run();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    const auto ended = [&Job] {
      return Job.Status() == jsSuccess || Job.Status() == jsCancelled || Job.Status() == jsError;
    };
    while (!ended() && std::chrono::steady_clock::now() < until) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      DvApplication->AppIdle();
    }
    EXPECT_TRUE(ended());
    Context.WaitFor();
  }

  // Answers the next question with Password (OK), or Cancel when empty;
  // Seen receives whether it warned and what its field held.
  void Answer(TDvSessionAnswers& Answers, const std::string& Password, std::vector<std::string>& Seen)
  {
    Answers.Add("Enter Password", mrNone, [Password, &Seen](TCustomForm& Form) {
      auto& dialog = dynamic_cast<TVfsArchivePasswordDialog&>(Form);
      Seen.push_back((dialog.InvalidLbl ? "warned:" : "asked:") + dialog.PasswordEdit->Text());
      if (Password.empty()) {
        dialog.CancelBtn->Click();
        return;
      }
      dialog.PasswordEdit->SetText(Password);
      dialog.OkBtn->Click();
    });
  }

  std::vector<int> Kinds;
  std::vector<int> LibKinds;
};

TEST_F(DlgArchivePasswordVfsTest, AnEncryptedZipAsksUntilThePasswordIsRightOrTheUserCancels)
{
  WriteTestFile(Folder.File("one.txt"), "first\n");
  ASSERT_EQ(RunTool({"zip", "-q", "-P", "s3cret", "locked.zip", "one.txt"}).first, 0);
  ASSERT_EQ(RunTool({"zip", "-q", "-P", "other", "other.zip", "one.txt"}).first, 0);
  for (const char* name : {"locked.zip", "other.zip"}) ASSERT_EQ(List(LocalEntry(name).get()), "") << name;
  std::vector<std::string> seen;
  {
    TDvSessionAnswers answers;
    Answer(answers, "wrong", seen);
    Answer(answers, "s3cret", seen);
    EXPECT_EQ(Read(Inner(LocalEntry("locked.zip").get(), "one.txt").get()), "first\n");
    EXPECT_EQ(seen, (std::vector<std::string>{"asked:", "warned:wrong"}));
  }
  seen.clear();
  {
    // Another archive is asked for afresh; Cancel fails its read.
    TDvSessionAnswers answers;
    Answer(answers, "", seen);
    EXPECT_THAT(Read(Inner(LocalEntry("other.zip").get(), "one.txt").get()), testing::StartsWith("error: "));
    EXPECT_EQ(seen, (std::vector<std::string>{"asked:"}));
  }
}

// A 7z with encrypted names, read through the 7-Zip program: the listing
// asks (wrong, then right), the member reads as the program extracts it,
// and Cancel on another fails its listing.
TEST_F(DlgArchivePasswordVfsTest, AnEncryptedSevenZipAsksUntilThePasswordIsRightOrTheUserCancels)
{
  if (Vfs7zzProgram().empty()) GTEST_SKIP() << "the 7-Zip program 7zz is not installed";
  WriteTestFile(Folder.File("one.txt"), "first\n\x01\xff");
  ASSERT_EQ(RunTool({"7zz", "a", "-bd", "-ps3cret", "-mhe=on", "locked.7z", "one.txt"}).first, 0);
  ASSERT_EQ(RunTool({"7zz", "a", "-bd", "-pother", "-mhe=on", "other.7z", "one.txt"}).first, 0);
  ASSERT_EQ(RunTool({"7zz", "x", "-bd", "-ps3cret", "-oout", "locked.7z"}).first, 0);
  std::vector<std::string> seen;
  {
    TDvSessionAnswers answers;
    Answer(answers, "wrong", seen);
    Answer(answers, "s3cret", seen);
    EXPECT_EQ(Read(Listed(LocalEntry("locked.7z").get(), "one.txt").get()), ReadTestFile(Folder.File("out/one.txt")));
    EXPECT_EQ(seen, (std::vector<std::string>{"asked:", "warned:wrong"}));
  }
  seen.clear();
  {
    TDvSessionAnswers answers;
    Answer(answers, "", seen);
    EXPECT_EQ(Listed(LocalEntry("other.7z").get(), "one.txt"), nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"asked:"}));
  }
}
