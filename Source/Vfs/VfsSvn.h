// Subversion repositories as read-only folder trees, read through the svn
// command-line client: "svn info" resolves a path, "svn list" lists a folder
// and "svn cat" reads a file, each at the profile's revision.
//
//   svn+https://host/repo/trunk/a.txt@42     a file of a repository at r42
//   svn+file:///srv/repo/trunk               a folder at the newest revision
//   profile:Work/Repo?trunk/a.txt            a saved profile's file
//
// The client runs as an argument vector (never through a shell), with every
// outside value after "--" or as an option's own value, in a session of its
// own with English messages (its error texts are matched below), its
// standard input /dev/null unless a password is known: the password goes
// there ("--password-from-stdin"), never into an argument, a log, a spec or
// a message. Cancelling stops the running client (SIGTERM to its group,
// SIGKILL 2 s later) and the job ends cancelled.
//
// Threads: the resource's operations run on its one connection's worker; the
// login dialog's answer is written on the main thread while that worker
// waits for it; Cancel only sets the event.
#pragma once

#include "DvProfiles.h"
#include "VfsCloudResource.h"
#include "VfsMain.h"
#include "VtEvent.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDvAdminPolicies;
class TStream;
class TVfsManager;
class TVtXMLElement;
class TVtXMLTree;
class EVtConsoleError;

inline constexpr TVtResourceString SSvnNotFound{"vfssvn.snotfound", "svn executable not found"};
inline constexpr TVtResourceString SSvnInvalidXML{"vfssvn.sinvalidxml", "Invalid XML response"};
inline constexpr TVtResourceString SSvnInvalidURL{"vfssvn.sinvalidurl", "Invalid URL:"};
inline constexpr TVtResourceString SSvnProfileTitle{"vfssvn.sprofiletitle", "Subversion Profile"};

// A failure the client reported (its error lines are the message).
VT_DECLARE_EXCEPTION(ESVNError, EResourceError)
// Credentials are needed or were refused: a login error for the pool.
VT_DECLARE_EXCEPTION(ESVNAuthError, ESVNError)
// Output that is not the XML the client writes: "Invalid XML response".
VT_DECLARE_EXCEPTION(ESVNInvalidXML, ESVNError)

class TSVNProfile : public TVtPersistentOf<TSVNProfile, TProfile> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  ~TSVNProfile() override;

  std::string ClassTitle() const override;
  int ImageIndex() const override { return 220; }
  // The URL with the revision, never a user or a password.
  std::string GetLogSpec() const override;
  // The last folder of the URL that is not "trunk", "tags" or "branches",
  // with "@" and the revision when one is set.
  std::string GetAutoShortNameEx() const override;

  // Stored: the revision shown (empty: the newest) and the repository URL
  // (scheme, host, port, path; no user, no password, no "svn+" for http,
  // https and file).
  std::string Revision;
  std::string URL;
  // Never stored: from the login dialog or a typed URL. The password is wiped
  // with the profile.
  std::string Username;
  std::string Password;
};

// A spec of URL (repository URL as stored), Path below it and Revision:
// "svn+" in front unless URL begins with "svn"; "@" + Revision, or a bare "@"
// when Path holds "@" and no revision is set.
std::string SvnEncodeSpec(const std::string& AURL, const std::string& APath, const std::string& ARevision);
// Splits a Subversion spec; false when it is no URL or its scheme does not
// begin with "svn". URL is without credentials and revision, "svn+" dropped
// except for "svn+ssh"; Server is URL without the path. Outputs may be null.
bool SvnParseSpec(const std::string& ASpec, std::string* AURL = nullptr, std::string* AServer = nullptr,
                  std::string* APath = nullptr, std::string* ARevision = nullptr, std::string* AUser = nullptr,
                  std::string* APassword = nullptr);

class TVfsSVNResource : public TVfsCloudResource {
public:
  static constexpr TVfsResourceOperations DeclaredOperations{vroGetEntry, vroGetStream};
  explicit TVfsSVNResource(std::unique_ptr<TSVNProfile> AProfile);
  ~TVfsSVNResource() override;

  TSVNProfile* Profile() override { return static_cast<TSVNProfile*>(TVfsCloudResource::Profile()); }
  TVfsResourceOperations Operations() override { return DeclaredOperations; }
  TVfsResourceFeatures Features() override { return {vrfCaseSensitive, vrfReadOnly}; }

  // A saved profile's entries are "profile:" specs, an unnamed one's URLs.
  std::string GetSpec(IVfsEntry* AEntry) override;
  std::string GetLogSpec(IVfsEntry* AEntry) override;
  std::string GetLogSpec(const std::string& ASpec) override;
  std::string GetSchemeSpec(IVfsEntry* AEntry) override;

  IVfsEntryExRef GetEntry(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                          const std::string& APath, std::string& ARemaining) override;
  void LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool& ARecursive) override;
  void GetStream(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, TStream* AStream) override;

  // The pool's hooks: the base idle time-out, cancel stops the client, an
  // authentication failure asks the Subversion login dialog.
  std::int32_t IdleTimeout() override { return 500; }
  // A connection of no state of its own: the pool cancels only jobs that run
  // on one.
  std::unique_ptr<TJobConnection> CreateConnection() override { return std::make_unique<TJobConnection>(); }
  void Cancel(TJobConnection* AConnection) override;
  bool IsLoginError(TJobConnection* AConnection, const Exception& E) override;
  void PromptForLoginInfo(TJobConnection* AConnection, TComponent* AOwner, TJobLoginDone ADone) override;
  using TVfsCloudResource::PromptForLoginInfo;

  bool RootVerified() const { return FRootVerified; }
  bool SavePassword() const { return FSavePassword; }
  // 0 not looked up yet, 1 "svn" on the search path, 2 "/usr/local/bin/svn".
  std::uint8_t SvnLocation() const { return FSvnLocation; }

  // Runs the client with AArguments (the subcommand first, the URL last),
  // its standard output into AOutput; raises as the client failed.
  // A job given is checked for a cancel that came before the run.
  void RunSvn(const std::vector<std::string>& AArguments, TStream* AOutput, TResourceJob* AJob = nullptr);
  // Runs ACommand with "--xml" on AURL and reads the output; answers the
  // document's root element (ATree owns it).
  TVtXMLElement* RunSvnXml(const std::string& ACommand, const std::string& AURL, TVtXMLTree& ATree,
                           TResourceJob* AJob = nullptr);

  std::string EntryToURL(IVfsEntry* AEntry);
  std::string PathToURL(const std::string& APath);

private:
  // The spec's path below the profile URL (a "profile:" spec's own path).
  std::string SpecToPath(const std::string& ASpec);
  // Raises the error the client's failure stands for.
  [[noreturn]] void RaiseClientError(const std::string& AStdErr, const EVtConsoleError& AError);

  TVtEvent FCancelEvent;
  std::atomic<bool> FRootVerified{false};
  bool FSavePassword = false;
  std::uint8_t FSvnLocation = 0;
  std::string FSvnProgram;
  // The keyring was asked for an unnamed profile's network password.
  bool FKeyringAsked = false;
};

static_assert(VfsOverriddenOperations<TVfsSVNResource>() == TVfsSVNResource::DeclaredOperations);

std::unique_ptr<TVfsResource> CreateSvnResource(std::unique_ptr<TProfile> AProfile);
// An unnamed profile for a URL: the server part as URL (the first GetEntry
// moves it to the repository root), the revision, user and password typed.
std::unique_ptr<TProfile> CreateSvnProfileFromSpec(const std::string& ASpec);
bool SpecMatchesSvnProfile(const std::string& ASpec, TProfile* AProfile);

// The profile class, the root resource and the five schemes; nothing when
// Policies disable remote profiles (answers whether it registered).
bool VfsRegisterSvn(TVfsManager& Manager, const TDvAdminPolicies& Policies);
