/*
 * Holds the single manager that resolves specs to root entries, makes the entries below them and
 * passes on their changes. GetRootEntry reaches a root through a stored profile, a profile made
 * from the spec or a root factory, and reuses a root that already has the same id. Entries made by
 * CreateEntry are matched against the registered archive kinds, through which a file can get a
 * store of its own. Changes arrive in EntryChanged, which drops outdated cached content and
 * informs the change sink. FLock guards the roots and registrations, FKindsLock the archive kinds.
 */
#include "VfsManagerImpl.h"

#include "DvAdminPolicies.h"
#include "DvProfiles.h"
#include "DvSpecStrings.h"
#include "VfsChangeNotifier.h"
#include "VfsEntryImpl.h"
#include "VfsFileCache.h"
#include "VfsJobs.h"
#include "VfsLocalResourceImpl.h"
#include "VfsResource.h"
#include "VfsWriteJobs.h"
#include "VtException.h"
#include "VtFileAPIShell.h"
#include "VtFileFilters.h"
#include "VtRegExpr.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// A static inside a function is made on first use, so the lock also works for a caller that runs
// during static initialisation.
std::mutex& VfsManagerLock()
{
  static std::mutex lock;
  return lock;
}

TVfsManager* GVfsManager = nullptr;
// Set at the end of the manager's destructor and never reset, so VfsShutdown stays true even if
// VfsManager() makes a new manager afterwards.
std::atomic<bool> GVfsShutdown{false};

// The text a factory's expression is matched against: the spec up to its
// first byte that is not UTF-8 (the expression library refuses such subjects,
// and a factory decides on the spec's start).
std::string VfsFactorySubject(const std::string& ASpec)
{
  if (VtUtf8Valid(ASpec)) return ASpec;
  // Shortens from the end until the rest is valid. For a, b, the byte 0xFF and c, the length goes
  // 4, 3, 2 and ab remains.
  std::size_t n = ASpec.size();
  while (n > 0 && !VtUtf8Valid(std::string_view(ASpec).substr(0, n))) --n;
  return ASpec.substr(0, n);
}

// What the archive masks are matched against for a local file's name.
std::string VfsLocalArchiveSubject(const std::string& AName)
{
  return VfsNormalizeName(DvExtractVcsFileName(AName));
}

}  // namespace

// Held by shared pointers: KindClaiming hands one out and its Create is called after the lock is
// released, so a kind that is unregistered in between must stay alive.
struct TVfsManager::TArchiveKind {
  void* Data = nullptr;
  TVfsCreateArchiveResourceFunc Create;
  TVfsArchiveResourceFlags Flags;
  std::string Name;
  // The text as registered, kept apart because SetArchiveResourceMasks changes only Masks.
  std::string DefaultMasks;
  std::unique_ptr<TVtFileMaskSet> Masks;
};

// Made on the first call, under the lock. The constructor runs while that lock is held, so nothing
// it calls may come back to VfsManager().
TVfsManager* VfsManager()
{
  std::lock_guard lock(VfsManagerLock());
  if (!GVfsManager) GVfsManager = new TVfsManager;
  return GVfsManager;
}

bool VfsShutdown()
{
  return GVfsShutdown.load();
}

IVfsManager* Vfs()
{
  return VfsManager();
}

IVfsManagerEx* VfsEx()
{
  return VfsManager();
}

void ShutdownVfs()
{
  TVfsManager* manager;
  {
    std::lock_guard lock(VfsManagerLock());
    // Only the pointer is taken under the lock. The destructor waits for jobs, and a job that
    // called VfsManager() would block for good if the lock were still held.
    manager = std::exchange(GVfsManager, nullptr);
  }
  delete manager;
}

// Refuses the empty name, the two dot names and names with a slash or a NUL byte, which would end
// the name early in system calls. Names such as ... or .profile pass.
bool VfsIsValidEntryName(std::string_view AName)
{
  return !AName.empty() && AName != "." && AName != ".." && AName.find('/') == std::string_view::npos &&
         AName.find('\0') == std::string_view::npos;
}

void VfsCheckEntryName(std::string_view AName)
{
  if (VfsIsValidEntryName(AName)) return;
  std::string shown;
  for (const char c : AName) {
    // A NUL byte is spelled out, as it would cut the message short wherever the text is used as a
    // C string.
    if (c == '\0')
      shown += "\\0";
    else
      shown += c;
  }
  throw EResourceError(VtLoadResString(SVfsInvalidEntryName) + " \"" + VtUtf8Escaped(shown) + "\"");
}

// Drops the first character and the last seven of a longer class name: TSFTPProfile has 12
// characters, so 12 - 8 = 4 are kept from position 1, which gives SFTP. A name of eight characters
// or fewer is shown whole.
EUnsupportedProfile::EUnsupportedProfile(std::string_view AClassName)
    : EResourceError(VtLoadResString(SVfsUnsupportedProfileType) + " " +
                     std::string(AClassName.size() > 8 ? AClassName.substr(1, AClassName.size() - 8) : AClassName))
{
}

// ---------------------------------------------------------------------------
// Placeholders

TVfsEntryPlaceholder::TVfsEntryPlaceholder(IVfsEntryEx* AParent, std::string AName)
    : FName(std::move(AName)), FParent(AParent)
{
}

TVfsEntryPlaceholder::TVfsEntryPlaceholder(std::shared_ptr<TVfsEntryPlaceholder> AParent, std::string AName)
    : FName(std::move(AName)), FParentPlaceholder(std::move(AParent))
{
}

// Does the search on the first call and keeps the entry or the error text; later calls answer from
// what was kept.
IVfsEntryExRef TVfsEntryPlaceholder::ConvertToEntry()
{
  if (!FConverted) {
    FConverted = true;
    // Converts the whole chain of parents from the top down, since a child can be found only in a
    // parent that is an entry.
    if (FParentPlaceholder) FParent = FParentPlaceholder->ConvertToEntry();
    IVfsEntryExRef child;
    if (FParent && FParent->FindChild(FName, child, true))
      FEntry = child;
    else
      FError = Format(VtLoadResString(SVfsCouldNotFind), {FName, FParent ? FParent->Spec() : std::string()});
  }
  if (!FEntry) throw EVtException(FError);
  return FEntry;
}

// ---------------------------------------------------------------------------
// The manager

namespace {

// Listings make entries on their connection threads, whose heaps glibc
// grows one page per mprotect call when no padding is asked for: a large
// tree then costs thousands of calls, each stopping every thread of the
// process for a TLB flush, and most under the entry lock. A padding makes
// each heap writable in large steps (address space only: pages are still
// given when first touched). Asked once per process.
void VfsPadHeapGrowth()
{
#ifdef __GLIBC__
  // The initialiser of a local static runs once even when several threads arrive together, which
  // keeps mallopt to one call.
  static const bool padded = [] {
    // 32 shifted left by 20 is 33554432 bytes, or 32 MiB.
    constexpr int VfsHeapPad = 32 << 20;
    return mallopt(M_TOP_PAD, VfsHeapPad) == 1;
  }();
  (void)padded;
#endif
}

}  // namespace

TVfsManager::TVfsManager() : FFileCache(std::make_unique<TVfsFileCache>()), FPolicies(&DvAdminPolicies)
{
  VfsPadHeapGrowth();
  // Registered first and therefore tried before factories added later; in GetRootEntry the first
  // expression that matches wins.
  FRootFactories.push_back(NewVfsLocalResourceFactory());
  FChangeNotifier = std::make_unique<TVfsChangeNotifier>();
  // The hook captures this, so the notifier must not outlive the manager; the destructor frees it
  // explicitly.
  FChangeNotifier->SetRefreshHook(
      [this](IVfsEntry* AFolder, bool ARecursive) { RefreshChangedFolder(AFolder, ARecursive); });
  FChangeSink = FChangeNotifier.get();
}

// Works from the users down to what they use: notices stop, refresh jobs end, then the roots
// close, and the notifier goes last.
TVfsManager::~TVfsManager()
{
  // From here on EntryChanged, FolderLoaded and RefreshChangedFolder return early, so closing the
  // roots starts no new work.
  FShuttingDown = true;
  FChangeSink = nullptr;
  for (const std::unique_ptr<TJobContext>& context : FRefreshContexts) {
    context->Cancel();
    // The refresh jobs work on entries of the roots, so they have to be over before the roots are
    // destroyed.
    context->WaitFor();
  }
  FRefreshContexts.clear();
  std::vector<TVfsRef<TVfsEntry>> roots;
  {
    std::lock_guard lock(FLock);
    // The roots are moved out so that they are finalised without FLock, which code called on the
    // way may need.
    roots.swap(FRoots);
    FRootIds.clear();
  }
  // A root's connections close before its resource is freed with it.
  for (const TVfsRef<TVfsEntry>& root : roots) {
    if (TVfsResource* resource = root->Resource()) resource->Finalize();
    root->DestroyRoot();
  }
  // Its watches end with it (main thread, nothing feeds it any more).
  FChangeNotifier.reset();
  // Write jobs freed later see this and leave the manager's list alone.
  GVfsShutdown = true;
}

void TVfsManager::AddRootResourceFactory(std::unique_ptr<IVfsRootResourceFactory> AFactory)
{
  std::lock_guard lock(FLock);
  FRootFactories.push_back(std::move(AFactory));
}

void TVfsManager::RegisterRootResource(TVtPersistentClass AProfileClass, TVfsCreateResourceFromProfileFunc ACreate)
{
  std::lock_guard lock(FLock);
  FResourceCreators.push_back({AProfileClass, std::move(ACreate)});
}

void TVfsManager::RegisterSpecToProfile(std::vector<std::string> ASchemes, TVtPersistentClass AProfileClass,
                                        TVfsSpecMatchesProfileFunc AMatches, TVfsCreateProfileFromSpecFunc ACreate)
{
  std::lock_guard lock(FLock);
  FSpecToProfiles.push_back({std::move(ASchemes), AProfileClass, std::move(AMatches), std::move(ACreate)});
}

int TVfsManager::RegisterArchiveResource(const std::string& AName, const std::string& AMasks,
                                         TVfsCreateArchiveResourceFunc ACreate, void* AData,
                                         TVfsArchiveResourceFlags AFlags)
{
  auto kind = std::make_shared<TArchiveKind>();
  kind->Data = AData;
  kind->Create = std::move(ACreate);
  kind->Flags = AFlags;
  kind->Name = AName;
  kind->DefaultMasks = AMasks;
  kind->Masks = std::make_unique<TVtFileMaskSet>(AMasks);
  // The kind is fully built before the lock is taken, so listings that match names wait only for
  // the insertion.
  std::lock_guard lock(FKindsLock);
  FArchiveKinds.push_back(std::move(kind));
  // A changed number makes each thread rebuild its own matcher in ArchiveKindClaims.
  ++FKindsGeneration;
  return static_cast<int>(FArchiveKinds.size()) - 1;
}

// Later kinds move down by one: after removing index 1 of 0, 1 and 2, the former 2 is 1, so
// indexes kept from before have to be adjusted. AIndex must be in range, as erase does not check
// it.
void TVfsManager::UnregisterArchiveResource(int AIndex)
{
  std::lock_guard lock(FKindsLock);
  FArchiveKinds.erase(FArchiveKinds.begin() + AIndex);
  ++FKindsGeneration;
}

std::uint32_t TVfsManager::RegisterExtendedFlagAttribute(const std::string& AName)
{
  return RegisterVfsFlagAttribute(AName);
}

std::uint32_t TVfsManager::RegisterExtendedIntegerAttribute(const std::string& AName)
{
  // An integer attribute is a custom attribute of four bytes.
  return RegisterVfsCustomAttribute(AName, sizeof(std::int32_t));
}

std::uint32_t TVfsManager::RegisterExtendedStringAttribute(const std::string& AName)
{
  return RegisterVfsStringAttribute(AName);
}

std::uint32_t TVfsManager::RegisterExtendedCustomAttribute(const std::string& AName, std::uint32_t ASize)
{
  return RegisterVfsCustomAttribute(AName, ASize);
}

TProfileManager* TVfsManager::ProfileManager()
{
  std::lock_guard lock(FLock);
  return FProfileManager;
}

// The first registration that lists the scheme wins. The comparison is exact, letter case
// included, and nullptr means that no registration has it.
TVtPersistentClass TVfsManager::GetProfileClass(const std::string& AScheme)
{
  std::lock_guard lock(FLock);
  for (const TSpecToProfile& reg : FSpecToProfiles)
    if (std::find(reg.Schemes.begin(), reg.Schemes.end(), AScheme) != reg.Schemes.end()) return reg.ProfileClass;
  return nullptr;
}

void TVfsManager::SetProfileManager(TProfileManager* AValue)
{
  std::lock_guard lock(FLock);
  FProfileManager = AValue;
}

void TVfsManager::SetPolicies(const TDvAdminPolicies* AValue)
{
  std::lock_guard lock(FLock);
  FPolicies = AValue;
}

// Called with FLock held, just before an unsupported-type error, so that a user whose policy
// disables remote profiles is told of the policy instead.
void TVfsManager::CheckRemoteProfilesAllowedLocked()
{
  if (FPolicies && FPolicies->GetBools(bapDisableRemoteProfiles))
    throw EResourceError(VtLoadResString(SVfsRemoteProfilesDisabled));
}

// ---------------------------------------------------------------------------
// Archive kinds

int TVfsManager::ArchiveResourceCount()
{
  std::lock_guard lock(FKindsLock);
  return static_cast<int>(FArchiveKinds.size());
}

std::string TVfsManager::GetArchiveResourceName(int AIndex)
{
  std::lock_guard lock(FKindsLock);
  return FArchiveKinds[static_cast<std::size_t>(AIndex)]->Name;
}

std::string TVfsManager::GetArchiveResourceMasksDefault(int AIndex)
{
  std::lock_guard lock(FKindsLock);
  return FArchiveKinds[static_cast<std::size_t>(AIndex)]->DefaultMasks;
}

std::string TVfsManager::GetArchiveResourceMasks(int AIndex)
{
  std::lock_guard lock(FKindsLock);
  return FArchiveKinds[static_cast<std::size_t>(AIndex)]->Masks->GetSemiText();
}

// Counts for names matched from now on; entries that already carry a store are not looked at again
// here.
void TVfsManager::SetArchiveResourceMasks(int AIndex, const std::string& AMasks)
{
  std::lock_guard lock(FKindsLock);
  FArchiveKinds[static_cast<std::size_t>(AIndex)]->Masks->SetSemiText(AMasks);
  ++FKindsGeneration;
}

std::string TVfsManager::ArchiveMasks()
{
  // The set sorts the masks and drops those that several kinds share.
  std::set<std::string> masks;
  {
    std::lock_guard lock(FKindsLock);
    for (const auto& kind : FArchiveKinds) {
      const std::string text = kind->Masks->GetSemiText();
      std::size_t start = 0;
      while (start <= text.size()) {
        // After the last mask, find gives npos, which min turns into the text's size. In
        // *.zip;*.7z the pieces are 0 to 5 and 6 to 10; start then becomes 11, past the size of
        // 10, and the loop ends.
        const std::size_t end = std::min(text.find(';', start), text.size());
        // Two semicolons in a row, or one at the end, give an empty piece, which is left out.
        if (end > start) masks.insert(text.substr(start, end - start));
        start = end + 1;
      }
    }
  }
  std::string result;
  for (const std::string& mask : masks) {
    if (!result.empty()) result += ';';
    result += mask;
  }
  return result;
}

// The first kind whose masks match decides alone, even if a later one that also matches could
// create archives.
bool TVfsManager::CanCreateArchive(const std::string& AFileName)
{
  std::lock_guard lock(FKindsLock);
  for (const auto& kind : FArchiveKinds)
    if (kind->Masks->Matches(AFileName)) return kind->Flags.Contains(arfCanCreate);
  return false;
}

// ---------------------------------------------------------------------------
// Resolution

IVfsEntryExRef TVfsManager::GetExistingRootLocked(const std::string& ARootId)
{
  // FRoots and FRootIds run in parallel, so the index of an id is that of its root. Ids are
  // compared without regard to letter case.
  for (std::size_t i = 0; i < FRootIds.size(); ++i)
    if (VfsUpperCase(FRootIds[i]) == VfsUpperCase(ARootId)) return FRoots[i].get();
  return nullptr;
}

IVfsEntryExRef TVfsManager::GetExistingRoot(const std::string& ARootId)
{
  std::lock_guard lock(FLock);
  return GetExistingRootLocked(ARootId);
}

std::vector<IVfsEntryExRef> TVfsManager::Roots()
{
  std::lock_guard lock(FLock);
  // A copy that holds references, so callers can walk the roots without FLock while others are
  // added.
  return {FRoots.begin(), FRoots.end()};
}

IVfsEntryExRef TVfsManager::AddRootLocked(std::unique_ptr<TVfsResource> AResource, const std::string& ARootId)
{
  TVfsRef<TVfsEntry> root = TVfsEntry::CreateRoot(std::move(AResource), ARootId);
  // Both lists grow together under FLock; a push to only one would pair the later ids with wrong
  // roots.
  FRoots.push_back(root);
  FRootIds.push_back(ARootId);
  return root.get();
}

// The exact form serves stored profiles, the other one profiles made from a spec, whose class may
// descend from the registered one. The pointer leads into the vector, so it is good only until a
// registration, which FLock holds off.
const TVfsManager::TResourceCreator* TVfsManager::FindCreatorLocked(TVtPersistentClass AClass, bool AExact)
{
  for (const TResourceCreator& creator : FResourceCreators)
    if (AExact ? creator.ProfileClass == AClass : AClass->InheritsFrom(creator.ProfileClass)) return &creator;
  return nullptr;
}

// Searches depth first and returns the first match. A null folder stands for the top level, as
// GetRootEntry passes it.
TVtXMLElement* TVfsManager::SearchProfilesLocked(TVtXMLElement* AFolder, const TSpecToProfile& AReg,
                                                 const std::string& ASpec)
{
  const int count = FProfileManager->GetChildCount(AFolder);
  for (int i = 0; i < count; ++i) {
    TVtXMLElement* node = FProfileManager->GetChild(AFolder, i);
    if (FProfileManager->GetIsFolder(node)) {
      if (TVtXMLElement* hit = SearchProfilesLocked(node, AReg, ASpec)) return hit;
    } else if (FProfileManager->GetProfileClass(node) == AReg.ProfileClass) {
      // The match function needs a real profile, so each candidate of the registered class is
      // loaded into a temporary one.
      std::unique_ptr<TProfile> profile = DvNewProfile(AReg.ProfileClass);
      profile->SetManager(FProfileManager);
      profile->LoadEx(node);
      if (AReg.Matches(ASpec, profile.get())) return node;
    }
  }
  return nullptr;
}

// Finds or makes the root that ASpec belongs to. A spec without a scheme is also rewritten to its
// normalised path, so the caller has to go on with the changed text. An empty spec gives null;
// other failures throw.
IVfsEntryExRef TVfsManager::GetRootEntry(std::string& ASpec)
{
  if (ASpec.empty()) return nullptr;
  std::string scheme = VtExtractURLScheme(ASpec);
  if (scheme.empty()) {
    // Specs come from sessions and scripts: "$" is an ordinary character.
    const std::string normalized = VtNormalizeStoredFilename(ASpec, false);
    if (normalized.empty())
      throw EResourceError(VtLoadResString(SVfsUnrecognizedPathFormat) + " " + VtUtf8Escaped(ASpec));
    ASpec = normalized;
  }

  // Held until the new root is listed, so two threads that ask for the same unknown root do not
  // both make one.
  std::lock_guard lock(FLock);
  TVtXMLElement* node = nullptr;
  std::string rootId;
  IVfsRootResourceFactory* factory = nullptr;

  std::string profileName;
  if (DvParseProfileSpec(ASpec, &profileName)) {
    if (!FProfileManager || FProfileManager->NameToNode(profileName, node) != pnFound || !node)
      throw EResourceError(VtLoadResString(SVfsProfileNotFound) + " " + profileName);
    // The id comes from the names of the node found and not from the spec, so specs for different
    // places in one profile share a root.
    rootId = DvEncodeProfileSpec(FProfileManager->GetLongNames(node), {});
    scheme.clear();
  } else if (!scheme.empty()) {
    for (const TSpecToProfile& reg : FSpecToProfiles) {
      if (std::find(reg.Schemes.begin(), reg.Schemes.end(), scheme) == reg.Schemes.end()) continue;
      for (std::size_t i = 0; i < FRoots.size(); ++i) {
        // An open root whose profile already matches is preferred to stored profiles, which saves
        // a second connection to the same place.
        TProfile* profile = FRoots[i]->Resource() ? FRoots[i]->Resource()->Profile() : nullptr;
        if (profile && profile->ClassType()->InheritsFrom(reg.ProfileClass) && reg.Matches(ASpec, profile))
          return FRoots[i].get();
      }
      if (FProfileManager) node = SearchProfilesLocked(nullptr, reg, ASpec);
      if (node) {
        rootId = DvEncodeProfileSpec(FProfileManager->GetLongNames(node), {});
        break;
      }
      std::unique_ptr<TProfile> profile = reg.Create(ASpec);
      if (const TResourceCreator* creator = profile ? FindCreatorLocked(profile->ClassType(), false) : nullptr) {
        char address[32];
        // The profile's address becomes the id, padded to at least eight digits: 0x1A2B3C gives
        // 001A2B3C. It has to be read before the move below gives the profile away. Sixteen digits
        // and the final NUL fit the 32 bytes.
        std::snprintf(address, sizeof address, "%08llX",
                      static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(profile.get())));
        const std::string id = "profile:anonymous_profile_" + std::string(address);
        return AddRootLocked(creator->Create(std::move(profile)), id);
      }
      // Only the first registration for the scheme is tried. If it yields no profile, or no
      // creator is known for the class, the spec goes on to the root factories.
      break;
    }
  }

  if (!node) {
    const std::string subject = VfsFactorySubject(ASpec);
    for (const auto& f : FRootFactories) {
      TVtRegExpr expr;
      expr.SetIgnoreCase(true);
      expr.SetJit(false);  // one match per expression
      expr.SetExpression(f->GetRegExpr());
      // Positions count from 1, so a match has to begin at the very start of the spec; an
      // expression that first matches further in does not claim it.
      if (expr.Match(subject, 1) && expr.GetMatchStrIndex() == 1) {
        factory = f.get();
        break;
      }
    }
    if (!factory) {
      if (!scheme.empty()) {
        CheckRemoteProfilesAllowedLocked();
        throw EResourceError(VtLoadResString(SVfsUnsupportedProfileType) + " " + scheme);
      }
      throw EResourceError(VtLoadResString(SVfsUnrecognizedPathFormat) + " " + VtUtf8Escaped(ASpec));
    }
    rootId = factory->GetRootId(ASpec);
  }

  // Different specs may lead to one id, so the look-up happens only now that the id is known and
  // before a resource is made.
  if (IVfsEntryExRef existing = GetExistingRootLocked(rootId)) return existing;

  std::unique_ptr<TVfsResource> resource;
  if (node) {
    const TVtPersistentClass cls = FProfileManager->GetProfileClass(node);
    // The stored profile names a class that is not known here, so only its class name can be
    // reported.
    if (!cls) {
      CheckRemoteProfilesAllowedLocked();
      throw EUnsupportedProfile(FProfileManager->GetProfileClassNames(node));
    }
    // Exact, so a stored profile of a derived class needs a registration of its own.
    const TResourceCreator* creator = FindCreatorLocked(cls, true);
    if (!creator) throw EUnsupportedProfile(cls->ClassName);
    std::unique_ptr<TProfile> profile = DvNewProfile(cls);
    profile->SetManager(FProfileManager);
    profile->Open(node);
    resource = creator->Create(std::move(profile));
  } else {
    // With no node, a factory was found above, or the function would have thrown.
    resource = factory->CreateResource(ASpec);
  }
  return AddRootLocked(std::move(resource), rootId);
}

// ---------------------------------------------------------------------------
// Entries

IVfsEntryExRef TVfsManager::CreateEntry(IVfsEntry* AParent, const std::string& AName, TVfsEntryType AType,
                                        TVfsRef<TVfsEntry> AMade)
{
  // A store may take names the general check refuses (URLs as names).
  TVfsResource* resource = AParent ? AParent->Resource() : nullptr;
  // The general check is skipped only when the parent's store accepts the name itself.
  if (!resource || !resource->IsValidEntryName(AName)) VfsCheckEntryName(AName);
  const TVfsRef<TVfsEntry> child = TVfsEntry::CreateChild(AsTVfsEntry(AParent), AName, AType, std::move(AMade));
  // A child that reports having no archive kind is spared the mask match, which counts when large
  // folders are listed.
  if (!child->TakeNoArchiveKind()) CreateResourceIfArchive(child.get(), {});
  return child.get();
}

void TVfsManager::CreateResourceIfArchive(IVfsEntryEx* AEntry, const std::string& AName)
{
  if (!AEntry || AEntry->EntryType() != etFile) return;
  if (AEntry->IsContainer()) {
    // A file's own resource is the archive's.
    TVfsResource* own = AEntry->Resource();
    // A store still in use is kept. One that was finalised is replaced by a new one below.
    if (own && !own->Finalized()) return;
  }
  {
    // Every child passes here while folders are listed: no kinds, no work.
    std::lock_guard lock(FKindsLock);
    if (FArchiveKinds.empty()) return;
  }
  // The file name part of a local entry's spec is its name.
  const std::shared_ptr<TArchiveKind> kind =
      KindClaiming(AEntry->IsLocal() ? VfsLocalArchiveSubject(AName.empty() ? AEntry->Name() : AName)
                                     : AEntry->NormalizedName());
  if (!kind) return;
  // Called without the kinds' lock. It may return null, and the entry then stays a plain file.
  if (std::unique_ptr<TVfsResource> resource = kind->Create(AEntry, kind->Data)) AEntry->SetResource(std::move(resource));
}

std::shared_ptr<TVfsManager::TArchiveKind> TVfsManager::KindClaiming(const std::string& ASubject)
{
  // Under the kinds' lock alone: this runs while the entry lock is held, and
  // resolution takes the entry lock under the manager's lock.
  std::lock_guard lock(FKindsLock);
  for (const auto& kind : FArchiveKinds)
    if (kind->Masks->Matches(ASubject)) return kind;
  return nullptr;
}

namespace {

// Every listed file passes the archive kinds' masks, and nearly all of them
// are "*" before a plain tail ("*.zip", "*.tar.gz"): for a printable ASCII
// name without a separator such a mask matches exactly when the name ends in
// the tail, letter case ignored, as its expression would match. Those tails
// are looked up by the name's own tails; the other masks, and other names,
// are matched as the mask sets match them.
struct TArchiveKindMatcher {
  // Kept whole for names that are not plain, for which the tail table is not used.
  std::vector<std::unique_ptr<TVtFileMaskSet>> Sets;  // every kind's masks
  TVtFileMaskSet Others;                              // the masks that are no plain tail
  std::set<std::string, std::less<>> Tails;           // lower case
  // The distinct lengths in Tails, so a name needs one look-up per length: *.zip, *.rar and
  // *.tar.gz give two lengths, 4 and 7.
  std::vector<std::size_t> TailLengths;

  void Add(const std::string& SemiText)
  {
    Sets.push_back(std::make_unique<TVtFileMaskSet>(SemiText));
    const TVtFileMaskSet& set = *Sets.back();
    for (int i = 0; i < set.GetCount(); ++i) {
      const std::string mask = set.Get(i);
      const std::string_view tail = std::string_view(mask).substr(mask.starts_with('*') ? 1 : 0);
      // Masks without a leading star, a bare star, and tails with another wildcard, a final dot or
      // other than plain characters go to Others. So *.zip enters the table, while *.tar.* does
      // not.
      if (!mask.starts_with('*') || tail.empty() || !PlainName(tail) || tail.find_first_of("*?[]") != tail.npos ||
          tail.ends_with('.')) {
        Others.Add(mask);
        continue;
      }
      std::string lower(tail);
      for (char& c : lower) c = VtAsciiLower(c);
      if (std::find(TailLengths.begin(), TailLengths.end(), lower.size()) == TailLengths.end())
        TailLengths.push_back(lower.size());
      Tails.insert(std::move(lower));
    }
  }

  bool Matches(const std::string& Subject)
  {
    if (!PlainName(Subject))
      return std::any_of(Sets.begin(), Sets.end(), [&](const auto& Set) { return Set->Matches(Subject); });
    std::string lower = Subject;
    for (char& c : lower) c = VtAsciiLower(c);
    // Backup.TAR.GZ becomes backup.tar.gz with 13 characters; for length 7 its tail from position
    // 6 is .tar.gz, which is in the set. The length test comes first, since the subtraction would
    // wrap around for a name shorter than the tail.
    for (const std::size_t length : TailLengths)
      if (length <= lower.size() && Tails.contains(std::string_view(lower).substr(lower.size() - length))) return true;
    return Others.GetCount() > 0 && Others.Matches(Subject);
  }

  // Printable ASCII without a folder separator.
  static bool PlainName(std::string_view S)
  {
    // Bytes from 0x80 up fail whether char is signed or not: they are either below 0x20 as
    // negative values or not below 0x7f.
    return std::all_of(S.begin(), S.end(), [](char C) { return C >= 0x20 && C < 0x7f && C != '/' && C != '\\'; });
  }
};

}  // namespace

bool TVfsManager::ArchiveKindClaims(const std::string& ALocalName)
{
  // Matching keeps its state in the masks: each thread matches with its own
  // copy of them, made again when the kinds change, so that listings side by
  // side do not queue for the kinds' lock name by name.
  struct TKindMasks {
    // Compared as well as the generation, because a later manager counts its generations anew and
    // could reach the same number.
    const TVfsManager* Manager = nullptr;
    std::uint64_t Generation = 0;
    std::unique_ptr<TArchiveKindMatcher> Matcher;
  };
  thread_local TKindMasks copy;
  // In the common case this costs one atomic load and no lock.
  if (copy.Manager != this || copy.Generation != FKindsGeneration.load() || !copy.Matcher) {
    std::lock_guard lock(FKindsLock);
    copy.Matcher = std::make_unique<TArchiveKindMatcher>();
    for (const auto& kind : FArchiveKinds) copy.Matcher->Add(kind->Masks->GetSemiText());
    copy.Manager = this;
    // Read again under the lock that registrations hold while they change it, so the number
    // belongs to the masks just copied.
    copy.Generation = FKindsGeneration.load();
  }
  return copy.Matcher->Matches(VfsLocalArchiveSubject(ALocalName));
}

std::shared_ptr<TVfsEntryPlaceholder> TVfsManager::GetPlaceholder(IVfsEntryEx* AParent, const std::string& AName)
{
  return std::make_shared<TVfsEntryPlaceholder>(AParent, AName);
}

std::shared_ptr<TVfsEntryPlaceholder> TVfsManager::GetPlaceholder(std::shared_ptr<TVfsEntryPlaceholder> AParent,
                                                                  const std::string& AName)
{
  return std::make_shared<TVfsEntryPlaceholder>(std::move(AParent), AName);
}

TJob* TVfsManager::GetCompletedJob(TJobContext* AContext, const std::string& AInfo)
{
  auto* job = AContext->MakeJob<TSimpleJob>();
  if (!AInfo.empty()) job->SetInfoString(AInfo);
  job->Completed();
  return job;
}

// ---------------------------------------------------------------------------
// Jobs

TVfsGetEntryJob* TVfsManager::GetEntry(TJobContext* AContext, const std::string& ASpec,
                                       const std::string& AArchiveName)
{
  auto* job = AContext->MakeJob<TVfsGetEntryJob>(ASpec, AArchiveName);
  job->Run();
  return job;
}

// A spec that cannot be resolved is reported through a failed job, not an exception, so callers
// have one way of handling errors.
TJob* TVfsManager::ForceDirs(TJobContext* AContext, const std::string& ASpec)
{
  auto failed = [&](std::shared_ptr<Exception> AError) -> TJob* {
    auto* job = AContext->MakeJob<TSimpleJob>();
    job->SetInfoString("TVfsManager.ForceDirs(<invalid>)");
    job->CaptureError(std::move(AError));
    job->Completed();
    return job;
  };
  // GetRootEntry may rewrite its argument, so it works on a copy. It serves here only as an early
  // check; the job gets the spec as it was given.
  std::string spec = ASpec;
  try {
    // An empty spec gives null without throwing and is turned into an error here.
    if (!GetRootEntry(spec)) RaiseLastOSError(ENOENT);
  } catch (...) {
    VtNotifyIfBadException();
    return failed(VtCaptureException());
  }
  auto* job = AContext->MakeJob<TVfsForceDirsJob>(ASpec);
  job->Run();
  return job;
}

TJob* TVfsManager::Freshen(TJobContext* AContext, IVfsEntry* AEntry)
{
  const IVfsEntryRef parent = AEntry->Parent();
  // The folder's store is asked and not the entry's own, since an archive file carries a store for
  // what is inside it while the file itself lies in its folder. A root has no parent and gets the
  // completed job.
  TVfsResource* resource = parent ? parent->Resource() : nullptr;
  if (!resource || !resource->Operations().Contains(vroFreshen))
    return GetCompletedJob(AContext, "TVfsManager.Freshen(no-op)");
  auto* job = AContext->MakeJob<TVfsFreshenJob>(AEntry);
  job->Run();
  return job;
}

namespace {

// The archive file whose store AEntry lies in, or AEntry itself when its
// folder is no archive: an archive is a file that carries the store of
// everything below it.
IVfsEntryRef VfsOutermostHost(IVfsEntry* AEntry)
{
  // Climbs one archive per round. For x in b.zip in a.zip in a plain folder, entry goes from x to
  // b.zip and then to a.zip; above that no file is a container, so a.zip is returned.
  IVfsEntryRef entry(AEntry);
  for (;;) {
    IVfsEntryRef parent = entry->Parent();
    if (!parent) return entry;
    TVfsResource* store = parent->Resource();
    IVfsEntryRef host = parent;
    while (host && !(host->EntryType() == etFile && host->IsContainer())) host = host->Parent();
    // The nearest archive above counts only if its store is also that of the entry's folder;
    // otherwise the entry belongs to some other store and the climb ends.
    if (!host || host->Resource() != store) return entry;
    entry = host;
  }
}

}  // namespace

void TVfsManager::Refresh(TJobContext* AContext, const TVfsEntryList& AEntries, bool ARecursive)
{
  for (int i = 0; i < AEntries.Count(); ++i) {
    const IVfsEntryRef entry = VfsOutermostHost(AEntries.Items(i));
    // An archive file is a container too, but here it is the file that may have changed, so it is
    // freshened in its folder instead of being listed.
    if (entry->IsContainer() && entry->EntryType() != etFile) {
      AsTVfsEntry(entry.get())->Refresh(AContext, ARecursive, 0);
    } else {
      const IVfsEntryRef parent = entry->Parent();
      if (TVfsResource* resource = parent ? parent->Resource() : nullptr;
          resource && resource->Operations().Contains(vroFreshen))
        AContext->MakeJob<TVfsFreshenJob>(entry.get())->Run();
    }
  }
}

// ---------------------------------------------------------------------------
// Refreshing and notices

void TVfsManager::ForceFastReload()
{
  for (const IVfsEntryExRef& root : Roots())
    if (TVfsResource* resource = root->Resource(); resource && resource->Features().Contains(vrfFastConnection))
      root->ForceReload(false);
}

void TVfsManager::FullRefresh()
{
  // Roots() gives a copy, so FLock is not held while each root reloads.
  for (const IVfsEntryExRef& root : Roots()) {
    root->ForceReload(true);
    if (TVfsResource* resource = root->Resource()) resource->CloseIdleConnections();
  }
}

namespace {

// Forgets the CRC-32 and version of every entry below AFolder, as a content
// change of each would.
void VfsClearContentAttrsBelow(IVfsEntryEx* AFolder)
{
  const IVfsEnumEntriesExRef children = AFolder->EnumChildren(false);
  IVfsEntryExRef child;
  while (children->Next(child)) {
    child->ClearCRC32();
    child->ClearExeVersion();
    // Nested archives are containers as well, so their members are cleared too.
    if (child->IsContainer()) VfsClearContentAttrsBelow(child.get());
  }
}

} // namespace

void TVfsManager::EntryChanged(IVfsEntryEx* AEntry, TVfsEntryChangeType AChange)
{
  if (FShuttingDown.load()) return;
  // Other kinds of change leave the content as it was, so the cached copy is kept.
  if (AChange == ectRemoved || AChange == ectAdded || AChange == ectChangeContent) {
    FFileCache->InvalidateCache(AEntry);
    // An archive's file changed or went: its members' content went with it,
    // even where a member lists with its old size and time, and so did the
    // sums and versions known of them.
    if (AChange != ectAdded && AEntry->EntryType() == etFile && AEntry->IsContainer()) {
      FFileCache->InvalidateCacheBelow(AEntry);
      VfsClearContentAttrsBelow(AEntry);
    }
  }
  // Read once into a local, so that a sink exchanged or cleared by another thread cannot become
  // null between the test and the call.
  if (IVfsChangeSink* sink = FChangeSink.load()) sink->AddChange(AEntry, AChange);
}

void TVfsManager::FolderLoaded(IVfsEntry* AFolder)
{
  if (FShuttingDown.load()) return;
  if (IVfsChangeSink* sink = FChangeSink.load()) sink->FolderLoaded(AFolder);
}

void TVfsManager::FolderListing(IVfsEntry* AFolder)
{
  if (IVfsChangeSink* sink = FChangeSink.load()) sink->FolderListing(AFolder);
}

void TVfsManager::SetChangeSink(IVfsChangeSink* ASink)
{
  // Null brings back the manager's own notifier, not silence.
  FChangeSink.store(ASink ? ASink : FChangeNotifier.get());
}

void TVfsManager::AddEntryChangeWatch(IVfsEntry* AEntry, bool AResolveLinks, TVfsEntryChangedEvent AOnChange,
                                      TVfsEntryUpdatingEvent AOnUpdating)
{
  // Watches stay with the manager's own notifier even while SetChangeSink has directed the changes
  // to another sink.
  FChangeNotifier->AddWatch(AEntry, AResolveLinks, AOnChange, AOnUpdating);
}

void TVfsManager::RemoveEntryChangeWatch(IVfsEntry* AEntry, TVfsEntryChangedEvent AOnChange)
{
  FChangeNotifier->RemoveWatch(AEntry, AOnChange);
}

void TVfsManager::WaitForPendingChangeNotifications()
{
  FChangeNotifier->WaitForPending();
}

void TVfsManager::RefreshChangedFolder(IVfsEntry* AFolder, bool ARecursive)
{
  // Main thread: the refreshes of earlier changes that are over go first.
  std::erase_if(FRefreshContexts, [](const std::unique_ptr<TJobContext>& AContext) { return AContext->IsCompleted(); });
  TVfsEntry* folder = AsTVfsEntry(AFolder);
  if (!folder || FShuttingDown.load()) return;
  auto context = std::make_unique<TJobContext>(nullptr);
  // The refresh adds its jobs to the context, which starts them with Run afterwards.
  folder->Refresh(context.get(), ARecursive, 0);
  context->Run();
  // The jobs outlast this call, so the context is kept until a later call finds it completed or
  // the destructor cancels it and waits.
  FRefreshContexts.push_back(std::move(context));
}
