// A non-local store for tests: TTestStreamResource serves a real folder on
// disk, but only the way a remote store would. Content moves only through
// GetStream and PutStream (there is no GetFile, PutFile or local spec, so
// LocalSpec raises), folders are listed by LoadDir and resolved by GetEntry,
// and MakeDir, DeleteFile, RemoveDir and Rename change it, so backups, moves
// and deletes can be tested against a store that is not the local disk.
//
// Use:
//   TTestFolder folder;                       // tests/TestFiles.h
//   TTestStreamStore store(folder.Path());    // root "stream://test" over it
//   store.Resource->SetFeature(vrfResume, true);
//   IVfsEntryExRef file = store.Find("sub/a.txt");   // lists on the way, inline
//   ... run jobs on `file` / `store.Root` ...
//   store.Resource->GetStreamCalls, PutStreamCalls, LoadDirCount("sub")
// The store's destructor waits for nothing: wait for your contexts first; it
// closes the resource's connections and takes the tree apart.
//
// Features: vrfCaseSensitive always; vrfResume and vrfPostOpRefresh (and any
// other) switch with SetFeature. With vrfResume, GetStream appends to what
// the stream holds already (a resumed transfer); without it, it writes the
// whole content from the stream's position. With vrfPostOpRefresh the store
// does not report what PutStream, MakeDir, DeleteFile, RemoveDir and Rename
// changed: the entry tree learns it only from the next listing, as with a
// store whose answers carry no metadata. Without it each operation updates
// the tree at once.
//
// Faults: FailGetStream / FailPutStream make the next calls raise
// EResourceError after writing FailAfterBytes bytes (0: at once); HoldGetStream
// makes GetStream open the Holding gate and wait for Release before it
// writes.
//
// The store is not registered with the manager: specs "stream://test/..."
// do not resolve through VfsManager()->GetRootEntry; reach entries from
// store.Root.
#pragma once

#include "Dv/DvJobsTestSupport.h"
#include "TestFiles.h"
#include "VfsEntryImpl.h"
#include "VfsResource.h"
#include "VtFileAPI.h"
#include "VtStreams.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

class TTestStreamResource : public TVfsResource {
public:
  // AFolder: the disk folder served (a trailing "/" is optional).
  explicit TTestStreamResource(std::string AFolder, std::string ARootSpec = "stream://test")
      : FFolder(std::move(AFolder)), FRootSpec(std::move(ARootSpec))
  {
    while (FFolder.size() > 1 && FFolder.back() == '/') FFolder.pop_back();
  }

  static constexpr TVfsResourceOperations DeclaredOperations{vroDeleteFile, vroFreshen,   vroGetEntry,
                                                             vroGetStream,  vroMakeDir,   vroPutStream,
                                                             vroRemoveDir,  vroRename};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }
  TVfsResourceFeatures Features() override
  {
    std::lock_guard lock(FLock);
    return FFeatures;
  }
  void SetFeature(TVfsResourceFeature AFeature, bool AOn)
  {
    std::lock_guard lock(FLock);
    if (AOn)
      FFeatures.Include(AFeature);
    else
      FFeatures.Exclude(AFeature);
  }
  std::string GetSpec(IVfsEntry* AEntry) override
  {
    const IVfsEntryRef parent = AEntry->Parent();
    return parent ? parent->Spec() + "/" + AEntry->Name() : FRootSpec;
  }
  // Several connections, so parallel jobs really run in parallel.
  std::int32_t MaxConnections() override { return 4; }
  std::int32_t MaxConnectionsPerContext() override { return 4; }

  // The disk path of an entry of this store.
  std::string DiskPath(IVfsEntry* AEntry) { return FFolder + AEntry->Spec().substr(FRootSpec.size()); }
  // The path below the root ("" for the root, "sub/a.txt").
  std::string RelativePath(IVfsEntry* AEntry)
  {
    const std::string rest = AEntry->Spec().substr(FRootSpec.size());
    return rest.empty() ? rest : rest.substr(1);
  }

  // Resolves APath (a spec of this store, or a path below the root) as far
  // as it exists on disk; ARemaining receives the missing rest ("/a/b").
  IVfsEntryExRef GetEntry(TJobConnection*, TResourceJob*, IVfsEntryEx* AEntry, const std::string& APath,
                          std::string& ARemaining) override
  {
    ARemaining.clear();
    std::string path = APath.starts_with(FRootSpec) ? APath.substr(FRootSpec.size()) : APath;
    IVfsEntryExRef folder = AEntry;
    std::string disk = FFolder;
    while (!path.empty()) {
      while (!path.empty() && path.front() == '/') path.erase(0, 1);
      if (path.empty()) break;
      const std::size_t slash = path.find('/');
      const std::string name = path.substr(0, slash);
      TVtFindData data;
      if (!VtGetFileAttributesEx(disk + "/" + name, data)) {
        ARemaining = "/" + path;
        break;
      }
      disk += "/" + name;
      const IVfsEntryExRef child = folder->GetChild(name, (data.Attr & faDirectory) ? etDir : etFile, true);
      SetAttributes(child.get(), data);
      child->EndUpdate();
      folder = child;
      path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
    return folder;
  }

  void LoadDir(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AFolder, bool& ARecursive) override
  {
    ARecursive = false;
    // The entry lock is taken around Features: never the other way round.
    const std::string path = RelativePath(AFolder);
    {
      std::lock_guard lock(FLock);
      ++FLoads[path];
    }
    const std::string disk = DiskPath(AFolder);
    TVtFindData data;
    if (!VtFindFirst(disk + "/*", data)) {
      if (errno != ENOENT) RaiseLastOSError();
      AFolder->BeginLoad();
      AFolder->EndLoad();  // an empty folder lists nothing
      return;
    }
    AFolder->BeginLoad();
    try {
      do {
        if (AJob) CheckForCancel(AJob);
        if (data.Name == "." || data.Name == "..") continue;
        if (!(data.Attr & faDirectory) && !S_ISREG(data.Mode)) continue;
        const IVfsEntryExRef child = AFolder->GetChild(data.Name, (data.Attr & faDirectory) ? etDir : etFile, true);
        SetAttributes(child.get(), data);
        child->EndUpdate();
      } while (VtFindNext(data));
    } catch (...) {
      AFolder->EndLoad();  // unwinding: the folder keeps its children
      VtFindClose(data);
      throw;
    }
    AFolder->EndLoad();
    VtFindClose(data);
  }

  void Freshen(TJobConnection*, TResourceJob*, IVfsEntryEx* AEntry) override
  {
    TVtFindData data;
    if (VtGetFileAttributesEx(DiskPath(AEntry), data)) {
      AEntry->BeginUpdate();
      SetAttributes(AEntry, data);
      AEntry->EndUpdate();
    } else if (const IVfsEntryExRef parent = AEntry->ParentEx()) {
      parent->RemoveChild(AEntry);
    }
  }

  void GetStream(TJobConnection*, TResourceJob* AJob, IVfsEntryEx* AEntry, TStream* AStream) override
  {
    ++GetStreamCalls;
    if (HoldGetStream) {
      Holding.Open();
      Release.Wait();
    }
    TVtFileStream file(DiskPath(AEntry), fmOpenRead | fmShareDenyNone);
    // A resumed transfer continues after what the stream holds.
    if (Features().Contains(vrfResume)) {
      const std::int64_t have = AStream->Size();
      file.SetPosition(std::min(have, file.Size()));
      AStream->SetPosition(have);
    }
    Copy(file, *AStream, AJob, FailGetStream);
  }

  // Writes AStream from its start to the file AName of ADestDir.
  void PutStream(TJobConnection*, TResourceJob* AJob, TStream* AStream, IVfsEntryEx* ADestDir,
                 const std::string& AName, IVfsEntry*) override
  {
    ++PutStreamCalls;
    {
      TVtFileStream file(DiskPath(ADestDir) + "/" + AName, fmCreate, 0644);
      AStream->SetPosition(0);
      Copy(*AStream, file, AJob, FailPutStream);
    }
    Report(ADestDir, AName);
  }

  void MakeDir(TJobConnection*, TResourceJob*, IVfsEntryEx* ADestDir, const std::string& AName, IVfsEntry*,
               TVfsCopyOptions) override
  {
    if (::mkdir((DiskPath(ADestDir) + "/" + AName).c_str(), 0755) != 0 && errno != EEXIST) RaiseLastOSError();
    Report(ADestDir, AName);
  }

  void DeleteFile(TJobConnection*, TResourceJob*, IVfsEntryEx* AEntry, bool) override
  {
    if (::unlink(DiskPath(AEntry).c_str()) != 0) RaiseLastOSError();
    Forget(AEntry);
  }

  void RemoveDir(TJobConnection*, TResourceJob*, IVfsEntryEx* AEntry, bool) override
  {
    if (::rmdir(DiskPath(AEntry).c_str()) != 0) RaiseLastOSError();
    Forget(AEntry);
  }

  // Renames within the entry's folder.
  void Rename(TJobConnection*, TResourceJob*, IVfsEntryEx* AEntry, const std::string& ANewName) override
  {
    const IVfsEntryExRef parent = AEntry->ParentEx();
    const std::string from = DiskPath(AEntry);
    const std::string to = DiskPath(parent.get()) + "/" + ANewName;
    if (std::rename(from.c_str(), to.c_str()) != 0) RaiseLastOSError();
    if (Features().Contains(vrfPostOpRefresh)) return;
    AEntry->SetName(ANewName, false);
  }

  // Listings of the folder at APath ("" for the root) so far.
  int LoadDirCount(const std::string& APath)
  {
    std::lock_guard lock(FLock);
    const auto it = FLoads.find(APath);
    return it == FLoads.end() ? 0 : it->second;
  }

  std::atomic<int> GetStreamCalls{0};
  std::atomic<int> PutStreamCalls{0};
  std::atomic<bool> FailGetStream{false};
  std::atomic<bool> FailPutStream{false};
  std::atomic<std::int64_t> FailAfterBytes{0};
  std::atomic<bool> HoldGetStream{false};
  TTestGate Holding;
  TTestGate Release;

private:
  static void SetAttributes(IVfsEntryEx* AEntry, const TVtFindData& AData)
  {
    if (!(AData.Attr & faDirectory)) AEntry->SetSize(AData.Size);
    AEntry->SetLastModified(VtTimeToDateTime(AData.Time));
    AEntry->SetUnixMode(AData.Mode);
  }
  // Copies from the source's position, progress into AJob; with AFail set,
  // raises after FailAfterBytes bytes.
  void Copy(TStream& ASource, TStream& ADest, TResourceJob* AJob, const std::atomic<bool>& AFail)
  {
    std::vector<std::uint8_t> buffer(65536);
    std::int64_t done = 0;
    for (;;) {
      std::int64_t count = static_cast<std::int64_t>(buffer.size());
      if (AFail) {
        const std::int64_t left = FailAfterBytes.load() - done;
        if (left <= 0) throw EResourceError("Connection lost");
        count = std::min(count, left);
      }
      const std::int64_t read = ASource.Read(buffer.data(), count);
      if (read <= 0) break;
      ADest.WriteBuffer(buffer.data(), read);
      done += read;
      if (AJob) {
        AJob->SetProgressPosition(AJob->ProgressPosition() + read);
        CheckForCancel(AJob);
      }
    }
  }
  void Report(IVfsEntryEx* ADestDir, const std::string& AName)
  {
    if (Features().Contains(vrfPostOpRefresh)) return;
    TVtFindData data;
    if (!VtGetFileAttributesEx(DiskPath(ADestDir) + "/" + AName, data)) return;
    const IVfsEntryExRef child = ADestDir->GetChild(AName, (data.Attr & faDirectory) ? etDir : etFile, true);
    SetAttributes(child.get(), data);
    child->ContentChanged();
    child->EndUpdate();
  }
  void Forget(IVfsEntryEx* AEntry)
  {
    if (Features().Contains(vrfPostOpRefresh)) return;
    if (const IVfsEntryExRef parent = AEntry->ParentEx()) parent->RemoveChild(AEntry);
  }

  std::string FFolder;
  const std::string FRootSpec;
  std::mutex FLock;
  TVfsResourceFeatures FFeatures{vrfCaseSensitive};
  std::map<std::string, int> FLoads;
};
static_assert(VfsOverriddenOperations<TTestStreamResource>() == TTestStreamResource::DeclaredOperations);

// A root over a TTestStreamResource, taken apart at the end.
class TTestStreamStore {
public:
  explicit TTestStreamStore(const std::string& AFolder, const std::string& ARootSpec = "stream://test")
      : TTestStreamStore(std::make_unique<TTestStreamResource>(AFolder, ARootSpec), ARootSpec)
  {
  }
  // A root over a resource of a subclass (one that offers other operations).
  TTestStreamStore(std::unique_ptr<TTestStreamResource> AResource, const std::string& ARootSpec)
  {
    Resource = AResource.get();
    Root = TVfsEntry::CreateRoot(std::move(AResource), ARootSpec);
  }
  ~TTestStreamStore()
  {
    Resource->Release.Open();
    // No connection thread may outlive the resource.
    Resource->CloseAllConnections();
    Root->DestroyRoot();
  }
  TTestStreamStore(const TTestStreamStore&) = delete;
  TTestStreamStore& operator=(const TTestStreamStore&) = delete;

  // Lists AFolder on the calling thread (no job; counts as a listing).
  void Load(IVfsEntryEx* AFolder)
  {
    bool recursive = false;
    Resource->LoadDir(nullptr, nullptr, AFolder, recursive);
  }
  // The entry at APath below the root ("sub/a.txt"), listing each folder on
  // the way that is not loaded yet; nil when a name is missing.
  IVfsEntryExRef Find(const std::string& APath)
  {
    IVfsEntryExRef entry = Root.get();
    std::size_t start = 0;
    while (entry && start < APath.size()) {
      const std::size_t slash = APath.find('/', start);
      const std::string name = APath.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
      start = slash == std::string::npos ? APath.size() : slash + 1;
      if (name.empty()) continue;
      if (!entry->IsLoaded()) Load(entry.get());
      IVfsEntryExRef child;
      entry = entry->FindChild(name, child, false) ? child : nullptr;
    }
    return entry;
  }

  TTestStreamResource* Resource;
  TVfsRef<TVfsEntry> Root;
};
