#include "VfsRemotePrompts.h"

#include "DvProfileSecrets.h"

#include <atomic>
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

TVfsSshHostKeyDialogHook& ValidateKeyDialog()
{
  static TVfsSshHostKeyDialogHook hook;
  return hook;
}

TVfsSshHostKeyDialogHook& ValidateChangedKeyDialog()
{
  static TVfsSshHostKeyDialogHook hook;
  return hook;
}

TVfsSshKeyboardDialogHook& KeyboardAuthDialog()
{
  static TVfsSshKeyboardDialogHook hook;
  return hook;
}

TVfsSftpPassphraseDialogHook& PassphraseDialog()
{
  static TVfsSftpPassphraseDialogHook hook;
  return hook;
}

// A copy of the hook: it may be replaced while its dialog is open.
template <class THook, class... TArgs>
bool CallHook(const THook& AHook, TArgs&&... AArgs)
{
  const THook hook = AHook;
  if (!hook) return false;
  hook(std::forward<TArgs>(AArgs)...);
  return true;
}

TVfsSvnLoginDialogHook& SvnLoginDialog()
{
  static TVfsSvnLoginDialogHook hook;
  return hook;
}

TVfsFtpTruncatedListingTipHook& FtpTruncatedListingTip()
{
  static TVfsFtpTruncatedListingTipHook hook;
  return hook;
}

TVfsSSLCertDialogHook& ValidateSSLCertDialog()
{
  static TVfsSSLCertDialogHook hook;
  return hook;
}

TVfsHttpLoginDialogHook& HttpLoginDialog()
{
  static TVfsHttpLoginDialogHook hook;
  return hook;
}

TVfsAmazonS3LoginDialogHook& AmazonS3LoginDialog()
{
  static TVfsAmazonS3LoginDialogHook hook;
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

void VfsSetSftpValidateKeyDialog(TVfsSshHostKeyDialogHook AHook) { ValidateKeyDialog() = std::move(AHook); }

void VfsSetSftpValidateChangedKeyDialog(TVfsSshHostKeyDialogHook AHook)
{
  ValidateChangedKeyDialog() = std::move(AHook);
}

void VfsShowSftpValidateKeyDialog(TComponent* AOwner, const TVfsSshHostKeyPrompt& APrompt, TVfsSshHostKeyDone ADone)
{
  if (!CallHook(ValidateKeyDialog(), AOwner, APrompt, ADone)) ADone(TVfsSshHostKeyAnswer{});
}

void VfsShowSftpValidateChangedKeyDialog(TComponent* AOwner, const TVfsSshHostKeyPrompt& APrompt,
                                         TVfsSshHostKeyDone ADone)
{
  if (!CallHook(ValidateChangedKeyDialog(), AOwner, APrompt, ADone)) ADone(TVfsSshHostKeyAnswer{});
}

void VfsSetSftpKeyboardAuthDialog(TVfsSshKeyboardDialogHook AHook) { KeyboardAuthDialog() = std::move(AHook); }

void VfsShowSftpKeyboardAuthDialog(TComponent* AOwner, const TVfsSshKeyboardPrompt& APrompt,
                                   TVfsSshKeyboardDone ADone)
{
  if (!CallHook(KeyboardAuthDialog(), AOwner, APrompt, ADone)) ADone(false, {});
}

void VfsSetSftpPassphraseDialog(TVfsSftpPassphraseDialogHook AHook) { PassphraseDialog() = std::move(AHook); }

void VfsShowSftpPassphraseDialog(TComponent* AOwner, const std::string& APrompt, const std::string& AInitial,
                                 const TVfsGetPasswordModalDoneProc& ADone)
{
  if (!CallHook(PassphraseDialog(), AOwner, APrompt, AInitial, ADone)) ADone({}, false);
}

void VfsSetFtpTruncatedListingTip(TVfsFtpTruncatedListingTipHook AHook) { FtpTruncatedListingTip() = std::move(AHook); }

void VfsShowFtpTruncatedListingTip(TComponent* AOwner)
{
  if (const TVfsFtpTruncatedListingTipHook hook = FtpTruncatedListingTip()) hook(AOwner);
}

void VfsSetValidateSSLCertDialog(TVfsSSLCertDialogHook AHook) { ValidateSSLCertDialog() = std::move(AHook); }

void VfsShowValidateSSLCertDialog(TComponent* AOwner, const TVfsSSLCertPrompt& APrompt, TVfsSSLCertDone ADone)
{
  if (!CallHook(ValidateSSLCertDialog(), AOwner, APrompt, ADone)) ADone(TVfsSSLCertAnswer{});
}

void VfsSetHttpLoginDialog(TVfsHttpLoginDialogHook AHook) { HttpLoginDialog() = std::move(AHook); }

void VfsShowHttpLoginDialog(TComponent* AOwner, const TVfsHttpLoginPrompt& APrompt, TVfsHttpLoginDone ADone)
{
  if (!CallHook(HttpLoginDialog(), AOwner, APrompt, ADone)) ADone(TVfsHttpLoginAnswer{});
}

void VfsSetSvnLoginDialog(TVfsSvnLoginDialogHook AHook) { SvnLoginDialog() = std::move(AHook); }

void VfsShowSvnLoginDialog(TComponent* AOwner, const TVfsSvnLoginPrompt& APrompt, TVfsFtpLoginDone ADone)
{
  if (!CallHook(SvnLoginDialog(), AOwner, APrompt, ADone)) ADone(TVfsSvnLoginAnswer{});
}

namespace {

TVfsOAuthWaitDialogHook& OAuthWaitDialog()
{
  static TVfsOAuthWaitDialogHook hook;
  return hook;
}

std::atomic<bool> OAuthWaitDialogSet{false};

TVfsOAuthCodeDialogHook& OAuthCodeDialog()
{
  static TVfsOAuthCodeDialogHook hook;
  return hook;
}

}  // namespace

void VfsSetOAuthWaitDialog(TVfsOAuthWaitDialogHook AHook)
{
  OAuthWaitDialogSet = static_cast<bool>(AHook);
  OAuthWaitDialog() = std::move(AHook);
}

bool VfsOAuthWaitDialogInstalled() { return OAuthWaitDialogSet.load(); }

bool VfsShowOAuthWaitDialog(TComponent* AOwner, const TVfsOAuthWaitPrompt& APrompt, std::function<void()> ACancel,
                            TVfsOAuthWaitClose& AClose)
{
  const TVfsOAuthWaitDialogHook hook = OAuthWaitDialog();
  if (!hook) return false;
  AClose = hook(AOwner, APrompt, std::move(ACancel));
  return true;
}

void VfsSetOAuthCodeDialog(TVfsOAuthCodeDialogHook AHook) { OAuthCodeDialog() = std::move(AHook); }

void VfsShowOAuthCodeDialog(TComponent* AOwner, const TVfsOAuthCodePrompt& APrompt, TVfsOAuthCodeDone ADone)
{
  if (!CallHook(OAuthCodeDialog(), AOwner, APrompt, ADone)) ADone(false, {});
}

void VfsSetAmazonS3LoginDialog(TVfsAmazonS3LoginDialogHook AHook) { AmazonS3LoginDialog() = std::move(AHook); }

void VfsShowAmazonS3LoginDialog(TComponent* AOwner, const TVfsAmazonS3LoginPrompt& APrompt,
                                TVfsAmazonS3LoginDone ADone)
{
  if (!CallHook(AmazonS3LoginDialog(), AOwner, APrompt, ADone)) ADone(TVfsAmazonS3LoginAnswer{});
}
