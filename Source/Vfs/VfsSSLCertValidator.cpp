#include "VfsSSLCertValidator.h"

#include "DvJobs.h"
#include "DvVersion.h"
#include "VfsFtpProfile.h"
#include "VfsRemotePrompts.h"
#include "VtException.h"
#include "VtFormat.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <utility>

namespace {

// The whole file, or nothing (false) when it cannot be read.
bool ReadWholeFile(const std::string& APath, std::string& AData)
{
  std::ifstream in(APath, std::ios::binary);
  if (!in) return false;
  AData.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// Writes AData to APath through a temporary file beside it (mode 0600) that
// then takes its name.
void WriteFileAtomically(const std::string& APath, const std::string& AData)
{
  std::string temporary = APath + ".XXXXXX";
  const int fd = mkostemp(temporary.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) throw EOSError(Format("Cannot write %s: %s", {APath, std::strerror(errno)}), 0, errno);
  auto removeTemporary = VtOnScopeFail([&temporary] { ::unlink(temporary.c_str()); });
  const auto fail = [&](int AError) {
    ::close(fd);
    throw EOSError(Format("Cannot write %s: %s", {APath, std::strerror(AError)}), 0, AError);
  };
  for (std::size_t done = 0; done < AData.size();) {
    const ssize_t n = ::write(fd, AData.data() + done, AData.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fail(n < 0 ? errno : EIO);
    done += static_cast<std::size_t>(n);
  }
  if (::fchmod(fd, 0600) != 0 || ::fsync(fd) != 0) fail(errno);
  if (::close(fd) != 0) throw EOSError(Format("Cannot write %s: %s", {APath, std::strerror(errno)}), 0, errno);
  if (::rename(temporary.c_str(), APath.c_str()) != 0)
    throw EOSError(Format("Cannot write %s: %s", {APath, std::strerror(errno)}), 0, errno);
}

std::string HostKey(const std::string& AHost)
{
  std::string host = VtStripIPv6Brackets(AHost);
  for (char& c : host) c = VtAsciiLower(c);
  if (host.find(':') != std::string::npos) host = "[" + host + "]";
  return host;
}

std::mutex GValidatorLock;
std::unique_ptr<TVfsSSLCertValidator> GValidator;

}  // namespace

TVfsSSLCertValidator::TVfsSSLCertValidator(std::string ADir)
    : FDir(std::move(ADir)),
      FPasswords(TVfsShowPasswordDialogAsyncEvent{
          [](void*, void*, TComponent* AOwner, const std::string& APrompt, const std::string& AInitial,
             const TVfsGetPasswordModalDoneProc& ADone) {
            VfsShowSftpPassphraseDialog(AOwner, APrompt, AInitial, ADone);
          },
          nullptr})
{
  Load();
}

void TVfsSSLCertValidator::Load()
{
  std::string bundle;
  if (ReadWholeFile(FDir + VfsTrustedCertsFile, bundle)) {
    FFileCertificates = VtCertificatesFromPKCS7(bundle);
    FBundleDamaged = FFileCertificates.empty() && !bundle.empty();
    if (FBundleDamaged)
      VtOutputDebugString("The trusted certificates file %s cannot be read; it is kept when a new one is written",
                          {FDir + VfsTrustedCertsFile});
    for (const std::string& der : FFileCertificates) FFileDigests.insert(VtCertificateSHA256(der));
  }
  std::string bindings;
  if (!ReadWholeFile(FDir + VfsTrustedCertsBindFile, bindings)) return;
  std::istringstream lines(bindings);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const std::size_t space = line.rfind(' ');
    // Only certificates of the bundle are bound for good.
    if (space == std::string::npos || !FFileDigests.contains(line.substr(space + 1))) continue;
    FBindings.insert(line);
  }
}

std::string TVfsSSLCertValidator::BindingOf(const std::string& AHost, std::int32_t APort, const std::string& ADER)
{
  return HostKey(AHost) + ":" + std::to_string(APort) + " " + VtCertificateSHA256(ADER);
}

bool TVfsSSLCertValidator::IsTrusted(const std::string& AHost, std::int32_t APort, const std::string& ADER)
{
  const std::string binding = BindingOf(AHost, APort, ADER);
  std::lock_guard lock(FLock);
  return FTemporary.contains(binding) || FBindings.contains(binding);
}

TVtTrustHook TVfsSSLCertValidator::TrustHook()
{
  return [this](const std::string& AHost, int APort, const std::string& ADER) { return IsTrusted(AHost, APort, ADER); };
}

void TVfsSSLCertValidator::TrustForGood(const std::string& ADER, const std::string& ABinding)
{
  std::vector<std::string> certificates = FFileCertificates;
  const std::string digest = VtCertificateSHA256(ADER);
  if (!FFileDigests.contains(digest)) certificates.push_back(ADER);
  std::set<std::string> bindings = FBindings;
  bindings.insert(ABinding);
  std::string lines;
  for (const std::string& b : bindings) lines += b + "\n";
  const std::string bundlePath = FDir + VfsTrustedCertsFile;
  if (FBundleDamaged) {
    const std::string kept = bundlePath + ".damaged";
    if (::rename(bundlePath.c_str(), kept.c_str()) != 0 && errno != ENOENT)
      throw EOSError(Format("Cannot keep %s: %s", {bundlePath, std::strerror(errno)}), 0, errno);
    FBundleDamaged = false;
  }
  // The bundle first: a binding never names a certificate the bundle lacks.
  WriteFileAtomically(bundlePath, VtCertificatesToPKCS7(certificates));
  FFileCertificates = std::move(certificates);
  FFileDigests.insert(digest);
  WriteFileAtomically(FDir + VfsTrustedCertsBindFile, lines);
  FBindings = std::move(bindings);
}

void TVfsSSLCertValidator::CertificateValidate(TJob* AJob, const std::string& AHost, std::int32_t APort,
                                               const TVtCertificate& ACertificate, TVtCertValidity& AValidity,
                                               TVtCertReasons& AReasons)
{
  AValidity = cvOk;
  AReasons = {};
  if (!ACertificate.Chain.empty() && ACertificate.Chain.front() != ACertificate.DER) return;
  const std::string binding = BindingOf(AHost, APort, ACertificate.DER);
  {
    std::lock_guard lock(FLock);
    if (FTemporary.contains(binding) || FBindings.contains(binding)) return;
  }
  VtValidateCertificateForSSL(ACertificate, AHost, AValidity, AReasons);
  if (AValidity == cvOk && AReasons.Empty()) return;

  auto prompt = std::make_shared<TVfsSSLCertPrompt>();
  prompt->Host = AHost;
  prompt->Port = APort;
  prompt->Certificate = ACertificate;
  prompt->Reasons = AReasons;
  prompt->CertAuthorityValid = AValidity != cvSelfSigned && !AReasons.Contains(vrUnknownCA);
  prompt->DateValid = !AReasons.Contains(vrNotYetValid) && !AReasons.Contains(vrExpired);
  prompt->CommonNameValid = !AReasons.Contains(vrIdentityMismatch);
  auto answer = std::make_shared<TVfsSSLCertAnswer>();
  // Nobody to ask without a job: refused.
  if (!AJob) return;
  TComponent* owner = AJob->Context()->Owner();
  AJob->SynchronizedAsync([prompt, answer, owner](const TJobBusyFlag& Busy) {
    const auto release = VtOnScopeFail([&Busy] { Busy->store(false); });
    TFtpDefaultProfile* defaults = FtpDefaultProfile.get();
    prompt->AlwaysTrust = defaults && defaults->Global().AddKeysToCache();
    VfsShowValidateSSLCertDialog(owner, *prompt, [answer, Busy](const TVfsSSLCertAnswer& AAnswer) {
      const auto done = VtOnScopeExit([&Busy] { Busy->store(false); });
      *answer = AAnswer;
      if (!AAnswer.Accepted) return;
      if (TFtpDefaultProfile* profile = FtpDefaultProfile.get()) {
        profile->Global().SetAddKeysToCache(AAnswer.AlwaysTrust);
        profile->Save();
      }
    });
  });
  if (!answer->Accepted) return;
  AValidity = cvOk;
  AReasons = {};
  std::lock_guard lock(FLock);
  if (answer->AlwaysTrust)
    TrustForGood(ACertificate.DER, binding);
  else
    FTemporary.insert(binding);
}

bool TVfsSSLCertValidator::CertificateNeeded(TJob* AJob, const std::string& AFileName,
                                             std::shared_ptr<const TVtClientCertificate>& ACertificate)
{
  ACertificate.reset();
  std::string data;
  if (AFileName.empty() || !ReadWholeFile(AFileName, data)) return false;
  const auto wipeData = VtOnScopeExit([&data] { explicit_bzero(data.data(), data.size()); });
  try {
    TVtClientCertificate::TLoadResult result;
    std::shared_ptr<TVtClientCertificate> loaded = TVtClientCertificate::Load(data, {}, result);
    std::string password;
    const auto wipe = VtOnScopeExit([&password] { explicit_bzero(password.data(), password.size()); });
    const std::string prompt = Format(VtLoadResString(SVfsClientCertPassword), {AFileName});
    // The cached password first, then the dialog until the file opens or the user gives up.
    while (result == TVtClientCertificate::clrPasswordNeeded && AJob &&
           FPasswords.GetPassword(AJob, prompt, AFileName, password))
      loaded = TVtClientCertificate::Load(data, password, result);
    ACertificate = std::move(loaded);
  } catch (const EJobCancelled&) {
    throw;
  } catch (const Exception&) {
    VtNotifyIfBadException();
    ACertificate.reset();
  }
  return ACertificate != nullptr;
}

TVfsSSLCertValidator& SSLCertValidator()
{
  std::lock_guard lock(GValidatorLock);
  if (!GValidator) GValidator = std::make_unique<TVfsSSLCertValidator>(DvSettingsPath());
  return *GValidator;
}

bool VfsTrustRefusedCertificate(TJob* AJob, const EVtTLSError& E)
{
  if (!E.CertificateError() || E.Certificate.DER.empty()) return false;
  TVtCertValidity validity;
  TVtCertReasons reasons;
  SSLCertValidator().CertificateValidate(AJob, E.Host, E.Port, E.Certificate, validity, reasons);
  return validity == cvOk && reasons.Empty();
}

void VfsFreeSSLCertValidator()
{
  std::lock_guard lock(GValidatorLock);
  GValidator.reset();
}
