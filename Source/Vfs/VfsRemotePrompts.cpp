#include "VfsRemotePrompts.h"

#include "DvProfileSecrets.h"

#include <utility>

namespace {

TVfsFtpLoginDialogHook& FtpLoginDialog()
{
  static TVfsFtpLoginDialogHook hook;
  return hook;
}

TVfsNetworkPasswordLookup& NetworkPasswordLookup()
{
  static TVfsNetworkPasswordLookup hook;
  return hook;
}

TVfsFtpTruncatedListingTipHook& FtpTruncatedListingTip()
{
  static TVfsFtpTruncatedListingTipHook hook;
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

void VfsSetNetworkPasswordLookup(TVfsNetworkPasswordLookup ALookup) { NetworkPasswordLookup() = std::move(ALookup); }

TVtKeyringResult VfsLookupNetworkPassword(std::string_view Scheme, std::string_view User, std::string_view Host,
                                          int Port, std::string& Password)
{
  if (const TVfsNetworkPasswordLookup& hook = NetworkPasswordLookup()) return hook(Scheme, User, Host, Port, Password);
  return DvLookupNetworkPassword(Scheme, User, Host, Port, Password);
}

void VfsSetFtpTruncatedListingTip(TVfsFtpTruncatedListingTipHook AHook) { FtpTruncatedListingTip() = std::move(AHook); }

void VfsShowFtpTruncatedListingTip(TComponent* AOwner)
{
  if (const TVfsFtpTruncatedListingTipHook hook = FtpTruncatedListingTip()) hook(AOwner);
}
