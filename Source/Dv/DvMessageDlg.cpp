/*
 * Hands user messages and questions to installed functions, and falls back to a log entry or the
 * problem reporter. All three functions sit in one record behind one mutex. Each call copies the
 * function it needs under the lock and runs the copy after releasing it, so a callback may install
 * another function or ask a further question without blocking on that mutex.
 */
#include "DvMessageDlg.h"

#include "DvLog.h"
#include "DvVersion.h"

#include <mutex>
#include <utility>

namespace {

struct TMessageDlgReceiver {
  std::mutex Lock;
  TDvMessageDlgReceiver Receiver;
  TDvMessageDlgAnswerer Answerer;
  TDvModalStartedHook ModalStarted;
};

TMessageDlgReceiver& MessageDlgReceiver()
{
  // Built on first use, which C++ makes thread-safe, so a function can be installed even during
  // static initialization.
  static TMessageDlgReceiver receiver;
  return receiver;
}

// What nobody shows goes to the owner's log, else to the problem reporter.
void MessageToLog(TComponent* Owner, const std::string& Text)
{
  // Information entries pass every group filter: the user is to see them.
  TDvLog* log = Owner ? DvGetLog(Owner) : nullptr;
  // A disabled log would drop the text silently, hence the reporter instead.
  if (log && log->Enabled()) {
    log->Add(Text, lmtInfo);
    return;
  }
  DvReportSettingsProblem(Text);
}

}  // namespace

void DvSetMessageDlgReceiver(TDvMessageDlgReceiver Receiver)
{
  TMessageDlgReceiver& r = MessageDlgReceiver();
  std::scoped_lock lock(r.Lock);
  r.Receiver = std::move(Receiver);
}

void DvSetMessageDlgAnswerer(TDvMessageDlgAnswerer Answerer)
{
  TMessageDlgReceiver& r = MessageDlgReceiver();
  std::scoped_lock lock(r.Lock);
  r.Answerer = std::move(Answerer);
}

void DvSetModalStartedHook(TDvModalStartedHook Hook)
{
  TMessageDlgReceiver& r = MessageDlgReceiver();
  std::scoped_lock lock(r.Lock);
  r.ModalStarted = std::move(Hook);
}

TDvModalStartedHook DvGetModalStartedHook()
{
  TMessageDlgReceiver& r = MessageDlgReceiver();
  std::scoped_lock lock(r.Lock);
  return r.ModalStarted;
}

void DvModalStarted(TComponent* Owner)
{
  TDvModalStartedHook hook;
  {
    TMessageDlgReceiver& r = MessageDlgReceiver();
    std::scoped_lock lock(r.Lock);
    hook = r.ModalStarted;
  }
  if (hook) hook(Owner);
}

TDvMsgDlgBtn DvMessageDlg(TComponent* Owner, const std::string& Text, TDvMsgDlgType Type, std::uint32_t Buttons)
{
  // When the hook raises, the question reaches neither the answerer nor the log.
  DvModalStarted(Owner);
  TDvMessageDlgAnswerer answerer;
  {
    TMessageDlgReceiver& r = MessageDlgReceiver();
    std::scoped_lock lock(r.Lock);
    answerer = r.Answerer;
  }
  if (answerer) return answerer(TDvMessageDlgQuestion{Owner, Text, Type, Buttons});
  MessageToLog(Owner, Text);
  return dmbCancel;
}

void DvMessageDlgAsync(TComponent* Owner, const std::string& Text, TDvMsgDlgType Type, std::uint32_t Buttons)
{
  TDvMessageDlgReceiver receiver;
  {
    TMessageDlgReceiver& r = MessageDlgReceiver();
    std::scoped_lock lock(r.Lock);
    receiver = r.Receiver;
  }
  if (receiver) {
    receiver(Owner, Text, Type, Buttons);
    return;
  }
  MessageToLog(Owner, Text);
}
