// TVfsManager: the single object behind Vfs and VfsEx. It keeps the
// registries through which stores plug in (root resource factories, resource
// creators per connection-profile class, URL schemes of profile classes,
// archive kinds with their masks, extended entry attributes), the open roots,
// and resolves a spec to its root entry. It creates every child entry, so a
// file that an archive kind claims becomes a folder at birth, and it hands
// entry change notices on to a sink (the change notifier, or a test's).
//
// The manager asks glibc for a 32 MiB heap padding (M_TOP_PAD): thread heaps
// otherwise grow one page per mprotect, each a flush on every core.
#pragma once

#include "VfsMain.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TDvAdminPolicies;
class TProfile;
class TProfileManager;
class TStream;
class TVfsChangeNotifier;
class TVfsEntry;
class TVfsFileCache;
class TVfsGetEntryJob;
class TVfsGetWriteBaseJob;
class TVfsGetWriteFileJob;
class TVfsGetWriteStreamJob;
class TVfsWriteStream;
class TVtFileMaskSet;
class TVtXMLElement;
struct TVtPersistentClassRec;
using TVtPersistentClass = const TVtPersistentClassRec*;

// Receives every change notice an entry posts, on the thread that posted it,
// while the entry lock is held: keep it short and take no lock that is held
// around entry operations.
class IVfsChangeSink {
public:
  virtual void AddChange(IVfsEntryEx* AEntry, TVfsEntryChangeType AChange) = 0;
  // A folder was listed in full (any thread, no lock held): the change
  // notifier starts watching it for outside changes when a watcher covers it.
  virtual void FolderLoaded(IVfsEntry*) {}
  // A local folder is about to be listed (the listing's thread, no lock
  // held): its watch is taken first, so that nothing created while it is
  // listed, or just after, goes unreported.
  virtual void FolderListing(IVfsEntry*) {}

protected:
  ~IVfsChangeSink() = default;
};

// A store whose specs need no connection profile (local paths, HTTP URLs,
// sync memories). The manager owns the factories it is given.
class IVfsRootResourceFactory {
public:
  virtual ~IVfsRootResourceFactory() = default;
  // Matched case-insensitively from the spec's first character.
  virtual std::string GetRegExpr() = 0;
  // The name of the root that serves ASpec; specs with one id share a root.
  virtual std::string GetRootId(const std::string& ASpec) = 0;
  virtual std::unique_ptr<TVfsResource> CreateResource(const std::string& ASpec) = 0;
};

// Builds the resource of a remote store from its opened profile.
using TVfsCreateResourceFromProfileFunc = std::function<std::unique_ptr<TVfsResource>(std::unique_ptr<TProfile> AProfile)>;
// Whether the URL ASpec lies on AProfile's server.
using TVfsSpecMatchesProfileFunc = std::function<bool(const std::string& ASpec, TProfile* AProfile)>;
// An unsaved profile for the URL ASpec.
using TVfsCreateProfileFromSpecFunc = std::function<std::unique_ptr<TProfile>(const std::string& ASpec)>;
// The resource that shows the file AEntry as a folder.
using TVfsCreateArchiveResourceFunc = std::function<std::unique_ptr<TVfsResource>(IVfsEntryEx* AEntry, void* AData)>;

// A saved profile whose kind no store serves.
class EUnsupportedProfile : public EResourceError {
public:
  // AClassName as "TFtpProfile": the message names "Ftp".
  explicit EUnsupportedProfile(std::string_view AClassName);
  VT_EXCEPTION_BODY(EUnsupportedProfile)
};

// The child AName of a folder that may not be listed yet, or of another
// placeholder: converted to its entry on first use.
class TVfsEntryPlaceholder {
public:
  TVfsEntryPlaceholder(IVfsEntryEx* AParent, std::string AName);
  TVfsEntryPlaceholder(std::shared_ptr<TVfsEntryPlaceholder> AParent, std::string AName);
  virtual ~TVfsEntryPlaceholder() = default;
  // The entry (found in its folder's children on the first call, which
  // converts the parent placeholder first); raises EVtException
  // "Could not find ..." when the folder has no such child.
  virtual IVfsEntryExRef ConvertToEntry();
  const std::string& Name() const { return FName; }

protected:
  // For placeholders that find their entry another way.
  TVfsEntryPlaceholder() = default;

private:
  std::string FName;
  IVfsEntryExRef FParent;
  std::shared_ptr<TVfsEntryPlaceholder> FParentPlaceholder;
  IVfsEntryExRef FEntry;
  bool FConverted = false;
  std::string FError;
};

class TVfsEntry;

class TVfsManager final : public IVfsManagerEx {
public:
  TVfsManager();
  ~TVfsManager();
  TVfsManager(const TVfsManager&) = delete;
  TVfsManager& operator=(const TVfsManager&) = delete;

  // Registration (normally at start-up, before any resolution).
  void AddRootResourceFactory(std::unique_ptr<IVfsRootResourceFactory> AFactory);
  void RegisterRootResource(TVtPersistentClass AProfileClass, TVfsCreateResourceFromProfileFunc ACreate);
  void RegisterSpecToProfile(std::vector<std::string> ASchemes, TVtPersistentClass AProfileClass,
                             TVfsSpecMatchesProfileFunc AMatches, TVfsCreateProfileFromSpecFunc ACreate);
  // Answers the kind's index.
  int RegisterArchiveResource(const std::string& AName, const std::string& AMasks, TVfsCreateArchiveResourceFunc ACreate,
                              void* AData, TVfsArchiveResourceFlags AFlags);
  // Tests that registered a kind of their own take it away again.
  void UnregisterArchiveResource(int AIndex);
  // IVfsManagerEx
  std::uint32_t RegisterExtendedFlagAttribute(const std::string& AName) override;
  std::uint32_t RegisterExtendedIntegerAttribute(const std::string& AName) override;  // 4 bytes
  std::uint32_t RegisterExtendedStringAttribute(const std::string& AName) override;
  std::uint32_t RegisterExtendedCustomAttribute(const std::string& AName, std::uint32_t ASize) override;

  // The saved profiles that "profile:" specs name (not owned; none by
  // default, so every profile name is unknown).
  void SetProfileManager(TProfileManager* AValue);
  TProfileManager* ProfileManager();
  // The profile class registered for the URL scheme AScheme (lower case),
  // or nullptr.
  TVtPersistentClass GetProfileClass(const std::string& AScheme);
  // The administrator policies consulted (the machine's by default; not
  // owned).
  void SetPolicies(const TDvAdminPolicies* AValue);

  // Archive kinds. Indexes must lie below ArchiveResourceCount.
  int ArchiveResourceCount();
  std::string GetArchiveResourceName(int AIndex);
  std::string GetArchiveResourceMasksDefault(int AIndex);
  std::string GetArchiveResourceMasks(int AIndex);
  void SetArchiveResourceMasks(int AIndex, const std::string& AMasks);
  // The current masks of every kind, sorted, without duplicates, joined by ";".
  std::string ArchiveMasks();
  // The first kind whose masks match AFileName decides; false when none does.
  bool CanCreateArchive(const std::string& AFileName);

  // Resolution. The root entry that serves ASpec (nil for ""), made on first
  // use; a spec without a URL scheme is replaced by its normalised local
  // form. Raises EResourceError for a spec no store serves. The path below
  // the root is walked by the resource's GetEntry and LoadDir.
  IVfsEntryExRef GetRootEntry(std::string& ASpec);
  // The open root named ARootId (letter case ignored), or nil.
  IVfsEntryExRef GetExistingRoot(const std::string& ARootId);
  // Copies of the open roots, in creation order.
  std::vector<IVfsEntryExRef> Roots();

  // Makes the child entry AName of AParent (born in an update bracket) and
  // opens it as an archive when a kind claims it. Raises EResourceError for
  // a name that cannot be one path component (see VfsCheckEntryName).
  // AMade: see TVfsEntry::CreateChild.
  IVfsEntryExRef CreateEntry(IVfsEntry* AParent, const std::string& AName, TVfsEntryType AType,
                             TVfsRef<TVfsEntry> AMade = {});
  // A file whose name (AName when given) an archive kind's masks match gets
  // that kind's resource and becomes a folder. A file that is a container
  // already is reconsidered only when its resource was finalised.
  void CreateResourceIfArchive(IVfsEntryEx* AEntry, const std::string& AName);
  // Whether an archive kind's masks match a local file named ALocalName (as
  // CreateResourceIfArchive matches it). Takes no entry lock.
  bool ArchiveKindClaims(const std::string& ALocalName);

  std::shared_ptr<TVfsEntryPlaceholder> GetPlaceholder(IVfsEntryEx* AParent, const std::string& AName);
  std::shared_ptr<TVfsEntryPlaceholder> GetPlaceholder(std::shared_ptr<TVfsEntryPlaceholder> AParent,
                                                       const std::string& AName);
  // A job in AContext with the information text (when not empty), completed.
  TJob* GetCompletedJob(TJobContext* AContext, const std::string& AInfo);

  // Jobs, run in AContext. GetEntry resolves ASpec (the job's Entry() is
  // the result, nil when the spec names nothing); with AArchiveName the entry
  // found is opened as an archive when that name matches a kind.
  TVfsGetEntryJob* GetEntry(TJobContext* AContext, const std::string& ASpec, const std::string& AArchiveName = {});
  // Resolves ASpec, creating every missing folder; the job's result is the
  // last folder. A spec no store serves gives a job failed already.
  TJob* ForceDirs(TJobContext* AContext, const std::string& ASpec);
  // Brings AEntry's metadata up to date when its folder's store can;
  // otherwise a completed job that did nothing.
  TJob* Freshen(TJobContext* AContext, IVfsEntry* AEntry);
  // Lists the folders of AEntries again (with the loaded folders below them
  // when ARecursive) and freshens the files; an entry inside an archive
  // stands for the archive file. The jobs run in AContext.
  void Refresh(TJobContext* AContext, const TVfsEntryList& AEntries, bool ARecursive);

  // Reading and writing files wherever they live (VfsManagerFiles.cpp).
  // A job whose result is the name of a local file holding AEntry's content
  // (a string result): a local file itself, else the content cache's copy,
  // which the taker of the result gives back with ReleaseReadFile.
  TJob* GetReadFile(TJobContext* AContext, IVfsEntry* AEntry);
  void ReleaseReadFile(IVfsEntry* AEntry);
  // A job whose result is a stream of AEntry's content (a TStream object
  // result); the cache tells AOnFilling when it fetches the content.
  TJob* GetReadStream(TJobContext* AContext, IVfsEntry* AEntry, TVfsStreamBuffering ABuffering,
                      TVtMethodEvent<IVfsEntry*, TVfsCacheFillState> AOnFilling = {});
  // Started jobs that hand out the place to write the file AName of the
  // folder AParent: a file name (TVfsGetWriteFileJob) or a stream
  // (TVfsGetWriteStreamJob). The write is then finished or cancelled once.
  TVfsGetWriteFileJob* GetWriteFile(TJobContext* AContext, IVfsEntry* AParent, const std::string& AName,
                                    TVfsWriteOptions AOptions);
  TVfsGetWriteStreamJob* GetWriteStream(TJobContext* AContext, IVfsEntry* AParent, const std::string& AName,
                                        TVfsWriteOptions AOptions);
  // Close the stream and commit, or discard, what was written: the commit
  // job. A stream no write job handed out raises EResourceError.
  TJob* FinishStreamWrite(std::unique_ptr<TVfsWriteStream> AStream);
  TJob* CancelStreamWrite(std::unique_ptr<TVfsWriteStream> AStream);
  // The same for a file name a write-file job handed out and nobody finished
  // yet; any other name raises EResourceError.
  TJob* FinishFileWrite(const std::string& AFileName);
  TJob* CancelFileWrite(const std::string& AFileName);
  // A write job leaves the pending list when it is freed.
  void WriteJobFreed(TVfsGetWriteBaseJob* AJob);

  // Refreshing: roots of fast stores reload their folders; a full refresh
  // reloads every root with content and closes idle connections.
  void ForceFastReload();
  void FullRefresh();

  // Change notices, delivered on the main thread by the manager's change
  // notifier (see TVfsChangeNotifier::AddWatch).
  void AddEntryChangeWatch(IVfsEntry* AEntry, bool AResolveLinks, TVfsEntryChangedEvent AOnChange,
                           TVfsEntryUpdatingEvent AOnUpdating = {});
  void RemoveEntryChangeWatch(IVfsEntry* AEntry, TVfsEntryChangedEvent AOnChange);
  // Main thread: runs the main loop until every queued notice was delivered.
  void WaitForPendingChangeNotifications();
  TVfsChangeNotifier& ChangeNotifier() { return *FChangeNotifier; }

  // Called by entries: ignored while shutting down; otherwise the notice
  // goes to the sink.
  void EntryChanged(IVfsEntryEx* AEntry, TVfsEntryChangeType AChange);
  // A folder was listed in full: the sink may start watching it.
  void FolderLoaded(IVfsEntry* AFolder);
  void FolderListing(IVfsEntry* AFolder);
  // The sink is the manager's change notifier unless a test puts its own in
  // (not owned); nullptr gives the notifier back.
  void SetChangeSink(IVfsChangeSink* ASink);
  IVfsChangeSink* ChangeSink() const { return FChangeSink.load(); }
  bool ShuttingDown() const { return FShuttingDown.load(); }

  // The content cache of entries that are not local files, made with the
  // manager; removed, added and changed entries are dropped from it.
  TVfsFileCache& FileCache() { return *FFileCache; }

private:
  struct TResourceCreator {
    TVtPersistentClass ProfileClass;
    TVfsCreateResourceFromProfileFunc Create;
  };
  struct TSpecToProfile {
    std::vector<std::string> Schemes;
    TVtPersistentClass ProfileClass;
    TVfsSpecMatchesProfileFunc Matches;
    TVfsCreateProfileFromSpecFunc Create;
  };
  struct TArchiveKind;
  // The first kind whose masks match ASubject, or null.
  std::shared_ptr<TArchiveKind> KindClaiming(const std::string& ASubject);

  IVfsEntryExRef GetExistingRootLocked(const std::string& ARootId);
  IVfsEntryExRef AddRootLocked(std::unique_ptr<TVfsResource> AResource, const std::string& ARootId);
  const TResourceCreator* FindCreatorLocked(TVtPersistentClass AClass, bool AExact);
  TVtXMLElement* SearchProfilesLocked(TVtXMLElement* AFolder, const TSpecToProfile& AReg, const std::string& ASpec);

  // The registries and open roots. Resolution holds it while it makes a
  // root (which takes the entry lock), so it is never taken under the entry
  // lock; the archive kinds, which child creation reads under the entry
  // lock, have a lock of their own that is held around nothing else.
  std::recursive_mutex FLock;
  std::mutex FKindsLock;
  // Counts the changes of the kinds and their masks (under FKindsLock).
  std::atomic<std::uint64_t> FKindsGeneration{0};
  std::atomic<bool> FShuttingDown{false};
  std::atomic<IVfsChangeSink*> FChangeSink{nullptr};
  std::unique_ptr<TVfsChangeNotifier> FChangeNotifier;
  // Contexts of the refreshes that outside changes ask for (main thread).
  std::vector<std::unique_ptr<TJobContext>> FRefreshContexts;
  void RefreshChangedFolder(IVfsEntry* AFolder, bool ARecursive);
  std::unique_ptr<TVfsFileCache> FFileCache;
  std::vector<std::unique_ptr<IVfsRootResourceFactory>> FRootFactories;
  std::vector<TVfsRef<TVfsEntry>> FRoots;
  std::vector<std::string> FRootIds;  // beside FRoots: read without the entry lock
  std::vector<TResourceCreator> FResourceCreators;
  std::vector<TSpecToProfile> FSpecToProfiles;
  std::vector<std::shared_ptr<TArchiveKind>> FArchiveKinds;
  TProfileManager* FProfileManager = nullptr;
  const TDvAdminPolicies* FPolicies;
  // Write jobs from creation to destruction (under FLock).
  std::vector<TVfsGetWriteBaseJob*> FWriteJobs;
  void AddWriteJob(TVfsGetWriteBaseJob* AJob);
  TVfsGetWriteFileJob* FindWriteFileJob(const std::string& AFileName);
  // Raises "Remote profiles are disabled by administrator" when they are.
  void CheckRemoteProfilesAllowedLocked();
};

// The singleton, made on first use.
TVfsManager* VfsManager();
// True once the singleton was destroyed.
bool VfsShutdown();

// Every name a store reports becomes one path component: "", ".", "..", and
// names holding "/" or NUL are refused with EResourceError. Other bytes,
// UTF-8 or not, are kept as they are.
bool VfsIsValidEntryName(std::string_view AName);
void VfsCheckEntryName(std::string_view AName);

inline constexpr TVtResourceString SVfsProfileNotFound{"vfsmanagerimpl.sprofilenotfound", "Profile not found:"};
inline constexpr TVtResourceString SVfsRemoteProfilesDisabled{"vfsmanagerimpl.sremoteprofilesdisabled",
                                                              "Remote profiles are disabled by administrator"};
inline constexpr TVtResourceString SVfsUnsupportedProfileType{"vfsmanagerimpl.sunsupportedprofiletype",
                                                              "Unsupported profile type:"};
inline constexpr TVtResourceString SVfsUnrecognizedPathFormat{"vfsmanagerimpl.sunrecognizedpathformat",
                                                              "Unrecognized path format:"};
inline constexpr TVtResourceString SVfsCouldNotFind{"vfsmanagerimpl.scouldnotfind", "Could not find \"%0:s\" in \"%1:s\""};
inline constexpr TVtResourceString SVfsInvalidEntryName{"vfsmanagerimpl.sinvalidentryname", "Invalid name in folder listing:"};
