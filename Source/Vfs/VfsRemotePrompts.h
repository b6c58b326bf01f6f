// The prompts of the remote stores, without any window: each prompt is a
// seam that the windowed program fills with its dialog at start-up and tests
// fill with a hook of theirs. Without a hook a prompt answers "cancelled" at
// once, so a run without a display never waits for an answer nobody gives.
//
//   VfsSetFtpLoginDialog([](TComponent*, const TVfsFtpLoginPrompt& P, TVfsFtpLoginDone Done) {
//     TVfsFtpLoginAnswer answer{true, P.UserName, "secret", false};
//     Done(answer);                         // later is fine too, once
//   });
//
// Threads: hooks are installed and called on the main thread; a job thread
// reaches them through its job (TJob::SynchronizedAsync). Passwords handed
// over are wiped by the side that made them once the call returns.
#pragma once

#include "VfsFtpProfile.h"
#include "VfsPasswordCache.h"
#include "VtHTTPSClient.h"
#include "VtKeyring.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class TComponent;

// Why the login dialog opens: a password is needed, or the server refused
// the login.
enum TVfsFtpLoginPromptType : std::uint8_t { lptEnterPassword, lptInvalidLogin };

struct TVfsFtpLoginPrompt {
  TVfsFtpLoginPromptType PromptType = lptEnterPassword;
  TFtpProtocol Protocol = fpFTP;
  std::string Host;
  std::int32_t Port = 0;
  std::string UserName;
  // The dialog's initial password.
  std::string Password;
  // The initial state of the dialog's save-password option.
  bool SavePassword = false;
};

struct TVfsFtpLoginAnswer {
  bool OK = false;
  std::string UserName;
  std::string Password;
  bool SavePassword = false;
};

// Called once on the main thread when the dialog closed.
using TVfsFtpLoginDone = std::function<void(const TVfsFtpLoginAnswer& AAnswer)>;
using TVfsFtpLoginDialogHook =
    std::function<void(TComponent* AOwner, const TVfsFtpLoginPrompt& APrompt, TVfsFtpLoginDone ADone)>;

// Installs the login dialog (an empty hook takes it away). Main thread.
void VfsSetFtpLoginDialog(TVfsFtpLoginDialogHook AHook);
// Shows the login dialog without waiting; without one ADone gets a cancelled
// answer at once. Main thread.
void VfsShowFtpLoginDialog(TComponent* AOwner, const TVfsFtpLoginPrompt& APrompt, TVfsFtpLoginDone ADone);

// The Subversion login dialog: the repository, the user name, the initial
// state of its option to let the client keep the credentials.
struct TVfsSvnLoginPrompt {
  std::string Site;
  std::string UserName;
  bool SavePassword = false;
};
using TVfsSvnLoginAnswer = TVfsFtpLoginAnswer;
using TVfsSvnLoginDialogHook =
    std::function<void(TComponent* AOwner, const TVfsSvnLoginPrompt& APrompt, TVfsFtpLoginDone ADone)>;
// Main thread; without a hook ADone gets a cancelled answer at once.
void VfsSetSvnLoginDialog(TVfsSvnLoginDialogHook AHook);
void VfsShowSvnLoginDialog(TComponent* AOwner, const TVfsSvnLoginPrompt& APrompt, TVfsFtpLoginDone ADone);

// Where a remote login without a password looks first: the desktop
// keyring's network passwords (DvLookupNetworkPassword) unless a hook is
// installed (tests answer from a table of theirs). Any thread.
using TVfsNetworkPasswordLookup = std::function<TVtKeyringResult(
    std::string_view Scheme, std::string_view User, std::string_view Host, int Port, std::string& Password)>;
// An empty hook restores the keyring. Set before any lookup runs.
void VfsSetNetworkPasswordLookup(TVfsNetworkPasswordLookup ALookup);
TVtKeyringResult VfsLookupNetworkPassword(std::string_view Scheme, std::string_view User, std::string_view Host,
                                          int Port, std::string& Password);

// SSH host keys not trusted yet: an unknown key, or one that differs from
// the trusted key of its kind for the host. Host is the bare host for port
// 22, else "host:port"; Fingerprint as SshKeyToFingerprintStr gives it.
struct TVfsSshHostKeyPrompt {
  std::string Host;
  std::string Fingerprint;
  // The initial state of the dialog's "add to the trusted keys" box.
  bool AddToCache = false;
};

struct TVfsSshHostKeyAnswer {
  bool Accepted = false;
  bool AddToCache = false;
};

using TVfsSshHostKeyDone = std::function<void(const TVfsSshHostKeyAnswer& AAnswer)>;
using TVfsSshHostKeyDialogHook =
    std::function<void(TComponent* AOwner, const TVfsSshHostKeyPrompt& APrompt, TVfsSshHostKeyDone ADone)>;

// The unknown-key and the changed-key dialog. Main thread; without a hook
// ADone gets a refusal at once.
void VfsSetSftpValidateKeyDialog(TVfsSshHostKeyDialogHook AHook);
void VfsSetSftpValidateChangedKeyDialog(TVfsSshHostKeyDialogHook AHook);
void VfsShowSftpValidateKeyDialog(TComponent* AOwner, const TVfsSshHostKeyPrompt& APrompt, TVfsSshHostKeyDone ADone);
void VfsShowSftpValidateChangedKeyDialog(TComponent* AOwner, const TVfsSshHostKeyPrompt& APrompt,
                                         TVfsSshHostKeyDone ADone);

// One keyboard-interactive round of an SSH login: the server's texts
// (control bytes escaped) and whether each answer may be shown as typed.
struct TVfsSshKeyboardPrompt {
  std::string Name;
  std::string Instruction;
  std::vector<std::string> Prompts;
  std::vector<bool> Echo;
};

// OK with one response per prompt; not OK (or too few responses) refuses
// the round.
using TVfsSshKeyboardDone = std::function<void(bool AOK, const std::vector<std::string>& AResponses)>;
using TVfsSshKeyboardDialogHook =
    std::function<void(TComponent* AOwner, const TVfsSshKeyboardPrompt& APrompt, TVfsSshKeyboardDone ADone)>;

// Main thread; without a hook ADone(false) at once.
void VfsSetSftpKeyboardAuthDialog(TVfsSshKeyboardDialogHook AHook);
void VfsShowSftpKeyboardAuthDialog(TComponent* AOwner, const TVfsSshKeyboardPrompt& APrompt,
                                   TVfsSshKeyboardDone ADone);

// The private-key passphrase dialog: (owner, prompt, initial text, done), as
// the password cache shows it. Main thread; without a hook the dialog is
// dismissed at once.
using TVfsSftpPassphraseDialogHook = std::function<void(
    TComponent* AOwner, const std::string& APrompt, const std::string& AInitial, const TVfsGetPasswordModalDoneProc& ADone)>;
void VfsSetSftpPassphraseDialog(TVfsSftpPassphraseDialogHook AHook);
void VfsShowSftpPassphraseDialog(TComponent* AOwner, const std::string& APrompt, const std::string& AInitial,
                                 const TVfsGetPasswordModalDoneProc& ADone);

// The one-time tip that a server cut a folder listing short (the windowed
// program shows its tip dialog). Without a hook nothing is shown: the
// connection's log line is all. Main thread.
using TVfsFtpTruncatedListingTipHook = std::function<void(TComponent* AOwner)>;
void VfsSetFtpTruncatedListingTip(TVfsFtpTruncatedListingTipHook AHook);
void VfsShowFtpTruncatedListingTip(TComponent* AOwner);

// A TLS server certificate the system does not trust, for the user to judge:
// the site (the host the request named, and its port), the certificate with
// its chain, and the three statements the dialog shows.
struct TVfsSSLCertPrompt {
  std::string Host;
  std::int32_t Port = 0;
  TVtCertificate Certificate;
  TVtCertReasons Reasons;
  bool CertAuthorityValid = true;
  bool DateValid = true;
  bool CommonNameValid = true;
  // The initial state of the "always trust" box.
  bool AlwaysTrust = false;
};

struct TVfsSSLCertAnswer {
  bool Accepted = false;
  bool AlwaysTrust = false;
};

using TVfsSSLCertDone = std::function<void(const TVfsSSLCertAnswer& AAnswer)>;
using TVfsSSLCertDialogHook =
    std::function<void(TComponent* AOwner, const TVfsSSLCertPrompt& APrompt, TVfsSSLCertDone ADone)>;

// The certificate trust dialog. Main thread; without a hook ADone gets a
// refusal at once.
void VfsSetValidateSSLCertDialog(TVfsSSLCertDialogHook AHook);
void VfsShowValidateSSLCertDialog(TComponent* AOwner, const TVfsSSLCertPrompt& APrompt, TVfsSSLCertDone ADone);

// The login of an HTTP server or proxy: Server as the dialog names it,
// the realm it gave, whether to warn that the password goes as Basic
// authentication (readable by anyone on the way), the initial values, and
// whether the "Save credentials" box shows.
struct TVfsHttpLoginPrompt {
  std::string Server;
  std::string Realm;
  bool WarnBasic = false;
  std::string UserName;
  std::string Password;
  bool ShowSave = false;
  bool Save = false;
};

struct TVfsHttpLoginAnswer {
  bool OK = false;
  std::string UserName;
  std::string Password;
  bool Save = false;
};

using TVfsHttpLoginDone = std::function<void(const TVfsHttpLoginAnswer& AAnswer)>;
using TVfsHttpLoginDialogHook =
    std::function<void(TComponent* AOwner, const TVfsHttpLoginPrompt& APrompt, TVfsHttpLoginDone ADone)>;

// Main thread; without a hook ADone gets a cancelled answer at once.
void VfsSetHttpLoginDialog(TVfsHttpLoginDialogHook AHook);
void VfsShowHttpLoginDialog(TComponent* AOwner, const TVfsHttpLoginPrompt& APrompt, TVfsHttpLoginDone ADone);

// The wait of a browser sign-in: a dialog with Text and a Cancel button,
// open until the sign-in ends. The hook shows it and answers the function
// that closes it (called once, on the main thread, when the sign-in ended,
// also after the user's Cancel); ACancel is called when the user cancels.
struct TVfsOAuthWaitPrompt {
  std::string Text;
};
using TVfsOAuthWaitClose = std::function<void()>;
using TVfsOAuthWaitDialogHook = std::function<TVfsOAuthWaitClose(
    TComponent* AOwner, const TVfsOAuthWaitPrompt& APrompt, std::function<void()> ACancel)>;
// Main thread. Without a hook (no windows) nothing is shown and the show
// answers false: a browser sign-in needs the windowed program.
void VfsSetOAuthWaitDialog(TVfsOAuthWaitDialogHook AHook);
bool VfsShowOAuthWaitDialog(TComponent* AOwner, const TVfsOAuthWaitPrompt& APrompt, std::function<void()> ACancel,
                            TVfsOAuthWaitClose& AClose);
// Whether a wait dialog is installed. Any thread.
bool VfsOAuthWaitDialogInstalled();

// The code a service showed after a browser sign-in, pasted by the user.
struct TVfsOAuthCodePrompt {
  std::string Service;  // "Dropbox"
};
using TVfsOAuthCodeDone = std::function<void(bool AOK, const std::string& ACode)>;
using TVfsOAuthCodeDialogHook =
    std::function<void(TComponent* AOwner, const TVfsOAuthCodePrompt& APrompt, TVfsOAuthCodeDone ADone)>;
// Main thread; without a hook ADone(false, "") at once.
void VfsSetOAuthCodeDialog(TVfsOAuthCodeDialogHook AHook);
void VfsShowOAuthCodeDialog(TComponent* AOwner, const TVfsOAuthCodePrompt& APrompt, TVfsOAuthCodeDone ADone);

// The object store's login: the store's message (why the keys were
// refused) and the current access key id and secret key.
struct TVfsAmazonS3LoginPrompt {
  std::string Message;
  std::string AccessKeyID;
  std::string SecretAccessKey;
};

struct TVfsAmazonS3LoginAnswer {
  bool OK = false;
  std::string AccessKeyID;
  std::string SecretAccessKey;
};

using TVfsAmazonS3LoginDone = std::function<void(const TVfsAmazonS3LoginAnswer& AAnswer)>;
using TVfsAmazonS3LoginDialogHook =
    std::function<void(TComponent* AOwner, const TVfsAmazonS3LoginPrompt& APrompt, TVfsAmazonS3LoginDone ADone)>;

// Main thread; without a hook ADone gets a cancelled answer at once.
void VfsSetAmazonS3LoginDialog(TVfsAmazonS3LoginDialogHook AHook);
void VfsShowAmazonS3LoginDialog(TComponent* AOwner, const TVfsAmazonS3LoginPrompt& APrompt,
                                TVfsAmazonS3LoginDone ADone);
