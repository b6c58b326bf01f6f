#include "VfsRemotePrompts.h"

#include <utility>

namespace {

TVfsFtpLoginDialogHook& FtpLoginDialog()
{
  static TVfsFtpLoginDialogHook hook;
  return hook;
}

}  // namespace

void VfsSetFtpLoginDialog(TVfsFtpLoginDialogHook AHook) { FtpLoginDialog() = std::move(AHook); }

void VfsShowFtpLoginDialog(TComponent* AOwner, const TVfsFtpLoginPrompt& APrompt, TVfsFtpLoginDone ADone)
{
  // A copy: the hook may be replaced while its dialog is open.
  const TVfsFtpLoginDialogHook hook = FtpLoginDialog();
  if (!hook) {
    ADone(TVfsFtpLoginAnswer{});
    return;
  }
  hook(AOwner, APrompt, std::move(ADone));
}
