#include "DvMessageDlg.h"

#include "DvLog.h"
#include "DvVersion.h"

#include <mutex>

namespace {

struct TMessageDlgReceiver {
  std::mutex Lock;
  TDvMessageDlgReceiver Receiver;
};

TMessageDlgReceiver& MessageDlgReceiver()
{
  static TMessageDlgReceiver receiver;
  return receiver;
}

}  // namespace

void DvSetMessageDlgReceiver(TDvMessageDlgReceiver Receiver)
{
  TMessageDlgReceiver& r = MessageDlgReceiver();
  std::scoped_lock lock(r.Lock);
  r.Receiver = std::move(Receiver);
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
  // Information entries pass every group filter: the user is to see them.
  TDvLog* log = Owner ? DvGetLog(Owner) : nullptr;
  if (log && log->Enabled()) {
    log->Add(Text, lmtInfo);
    return;
  }
  DvReportSettingsProblem(Text);
}
