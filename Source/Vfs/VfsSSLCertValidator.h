// The one judge of TLS server certificates for the remote stores (FTPS and
// the HTTPS resources) and the loader of the client certificates their
// profiles name.
//
// A server certificate passes when the system trusts it for the host, or
// when the user trusted it before for exactly that host and port. Otherwise
// the user is asked (the certificate trust dialog of VfsRemotePrompts.h, on
// the main thread while the connection's job waits); accepted, it is trusted
// for that host and port until the program ends, or for good when the
// "always trust" box (the default FTP profile's Global.AddKeysToCache) is
// ticked. Without a job or a dialog to ask, it is refused with its reasons.
//
//   TVtCertValidity validity;
//   TVtCertReasons reasons;
//   SSLCertValidator().CertificateValidate(job, "files.example", 443, certificate, validity, reasons);
//   if (validity != cvOk) ...  // refused: reasons say why
//
// Stores: "TrustedSSLCerts.p7b" in the settings folder is a PKCS #7
// certificate bundle (DER) of the certificates trusted for good, and
// "TrustedSSLCerts.bind" beside it lists one "host:port sha256" line per
// decision (host in lower case, an IPv6 address in brackets; the SHA-256 of
// the certificate's DER in hexadecimal). A bundle entry without a line (an
// older file) is asked about once more, then bound. Both files are written
// with mode 0600 through a temporary file that replaces them; a bundle that
// cannot be read is kept as "TrustedSSLCerts.p7b.damaged" before a new one
// is written.
//
// Threads: CertificateValidate and CertificateNeeded run on connection
// threads, several at once; both stores are read and written under one lock,
// which is not held while the user is asked (two connections may ask about
// one certificate at once; both answers are kept). IsTrusted is the HTTPS
// client's trust hook: it answers from the stores without asking.
#pragma once

#include "VfsPasswordCache.h"
#include "VtHTTPSClient.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

class TJob;

inline constexpr const char* VfsTrustedCertsFile = "TrustedSSLCerts.p7b";
inline constexpr const char* VfsTrustedCertsBindFile = "TrustedSSLCerts.bind";

inline constexpr TVtResourceString SVfsClientCertPassword{"vfssslcertvalidator.sclientcertpassword",
                                                          "Password for the client certificate %s:"};

class TVfsSSLCertValidator {
public:
  // ADir: the folder of the stores with its trailing "/" (the settings
  // folder). Reads the files that exist there.
  explicit TVfsSSLCertValidator(std::string ADir);
  TVfsSSLCertValidator(const TVfsSSLCertValidator&) = delete;
  TVfsSSLCertValidator& operator=(const TVfsSSLCertValidator&) = delete;

  // The client certificate of AFileName (PEM, DER or PKCS #12): false and
  // none for an empty name, a missing or unreadable file, or a cancelled
  // password. An encrypted file is tried with the empty password, then with
  // the password cached for its path, then asked for through the private-key
  // passphrase dialog on AJob's behalf (again after a wrong one).
  bool CertificateNeeded(TJob* AJob, const std::string& AFileName,
                         std::shared_ptr<const TVtClientCertificate>& ACertificate);

  // The verdict on ACertificate, presented by the server AHost (the name the
  // connection was asked for, never a resolved address) at APort: cvOk with
  // no reasons when it passes, else the system's verdict and reasons. Only
  // the server's own certificate is judged: one that is not the first of
  // its chain passes at once. Raises what saving the stores raised, and
  // EJobCancelled when AJob is cancelled while asking.
  void CertificateValidate(TJob* AJob, const std::string& AHost, std::int32_t APort,
                           const TVtCertificate& ACertificate, TVtCertValidity& AValidity, TVtCertReasons& AReasons);

  // Whether the user trusted ADER for AHost:APort, for now or for good.
  bool IsTrusted(const std::string& AHost, std::int32_t APort, const std::string& ADER);
  // IsTrusted as the HTTPS client's hook; the validator must outlive it.
  TVtTrustHook TrustHook();

  // "host:port sha256", as the binding file holds it.
  static std::string BindingOf(const std::string& AHost, std::int32_t APort, const std::string& ADER);

private:
  // Under FLock: the bundle with ADER added (when new) and the binding,
  // written atomically.
  void TrustForGood(const std::string& ADER, const std::string& ABinding);
  void Load();

  const std::string FDir;
  std::mutex FLock;
  std::set<std::string> FTemporary;
  std::vector<std::string> FFileCertificates;
  std::set<std::string> FFileDigests;
  std::set<std::string> FBindings;
  bool FBundleDamaged = false;
  TVfsPasswordCache FPasswords;
};

// After E refused a server's certificate on AJob's connection: the
// validator judges it for the host and port E names (asking the user when
// the stores do not trust it); true when it is trusted now and the request
// may be repeated once. False for any other TLS failure.
bool VfsTrustRefusedCertificate(TJob* AJob, const EVtTLSError& E);

// The process's validator, made at its first use for the settings folder
// of that moment.
TVfsSSLCertValidator& SSLCertValidator();
// Frees it (at shutdown; tests, to start again as after a restart). No
// connection may be using it.
void VfsFreeSSLCertValidator();
