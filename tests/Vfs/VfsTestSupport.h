// Helpers for the entry tests: a resource that only spells specs, a sink that
// records change notices, a tree over such a resource that is emptied at
// the end (a folder and its children hold each other until then), and an
// archive kind for "*.zip" that shows files as empty folders.
#pragma once

#include "VfsEntryImpl.h"
#include "VfsManagerImpl.h"
#include "VfsResource.h"

#include <atomic>
#include <memory>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

class TTestVfsResource : public TVfsResource {
public:
  explicit TTestVfsResource(TVfsResourceFeatures AFeatures = {}) : FFeatures(AFeatures) {}

  static constexpr TVfsResourceOperations DeclaredOperations{vroGetStream};
  TVfsResourceOperations Operations() override { return DeclaredOperations; }
  TVfsResourceFeatures Features() override { return FFeatures; }
  std::string GetSpec(IVfsEntry* AEntry) override
  {
    const IVfsEntryRef parent = AEntry->Parent();
    return parent ? parent->Spec() + "/" + AEntry->Name() : AEntry->Name();
  }
  void GetStream(TJobConnection*, TResourceJob*, IVfsEntryEx*, TStream*) override {}
  void Finalize() override
  {
    ++FinalizeCount;
    TVfsResource::Finalize();
  }

  std::atomic<int> FinalizeCount{0};

private:
  TVfsResourceFeatures FFeatures;
};
static_assert(VfsOverriddenOperations<TTestVfsResource>() == TTestVfsResource::DeclaredOperations);

// Records "name:change" for each notice while it lives.
class TVfsNoticeRecorder : public IVfsChangeSink {
public:
  TVfsNoticeRecorder() { VfsManager()->SetChangeSink(this); }
  ~TVfsNoticeRecorder() { VfsManager()->SetChangeSink(nullptr); }
  TVfsNoticeRecorder(const TVfsNoticeRecorder&) = delete;
  TVfsNoticeRecorder& operator=(const TVfsNoticeRecorder&) = delete;

  void AddChange(IVfsEntryEx* AEntry, TVfsEntryChangeType AChange) override
  {
    static constexpr const char* names[] = {"none", "removed", "added", "content", "metadata"};
    std::lock_guard lock(FLock);
    FNotices.push_back(AEntry->Name() + ":" + names[AChange]);
  }
  // The notices so far; the record starts afresh.
  std::vector<std::string> Take()
  {
    std::lock_guard lock(FLock);
    return std::exchange(FNotices, {});
  }

private:
  std::mutex FLock;
  std::vector<std::string> FNotices;
};

struct TTestChild {
  std::string Name;
  TVfsEntryType Type = etFile;
  std::int64_t Size = -1;
};

// A root "/" over a TTestVfsResource.
class TTestVfsTree {
public:
  explicit TTestVfsTree(TVfsResourceFeatures AFeatures = {})
  {
    auto resource = std::make_unique<TTestVfsResource>(AFeatures);
    Resource = resource.get();
    Root = TVfsEntry::CreateRoot(std::move(resource), "/");
  }
  ~TTestVfsTree() { Root->DestroyRoot(); }
  TTestVfsTree(const TTestVfsTree&) = delete;
  TTestVfsTree& operator=(const TTestVfsTree&) = delete;

  // Lists AChildren into AFolder as a resource does.
  static void Load(IVfsEntryEx* AFolder, std::initializer_list<TTestChild> AChildren)
  {
    AFolder->BeginLoad();
    for (const TTestChild& c : AChildren) {
      const IVfsEntryExRef child = AFolder->GetChild(c.Name, c.Type, true);
      child->SetSize(c.Size);
      child->EndUpdate();
    }
    AFolder->EndLoad();
  }
  static IVfsEntryExRef Child(IVfsEntryEx* AFolder, const std::string& AName)
  {
    IVfsEntryExRef child;
    AFolder->FindChild(AName, child, false);
    return child;
  }

  TTestVfsResource* Resource;
  TVfsRef<TVfsEntry> Root;
};

// Shows a file as an (empty) folder: all an archive kind needs here.
class TVfsFakeArchiveResource : public TVfsResource {
public:
  std::string GetSpec(IVfsEntry* AEntry) override { return AEntry->Name(); }
  TVfsResourceFeatures Features() override { return {vrfReadOnly}; }
};

// An archive kind for "*.zip" while it lives.
class TVfsFakeZipKind {
public:
  TVfsFakeZipKind()
      : FIndex(VfsManager()->RegisterArchiveResource(
            "Fake zip", "*.zip;*.jar",
            [](IVfsEntryEx*, void*) { return std::make_unique<TVfsFakeArchiveResource>(); }, nullptr, {arfCanCreate}))
  {
  }
  ~TVfsFakeZipKind() { VfsManager()->UnregisterArchiveResource(FIndex); }
  TVfsFakeZipKind(const TVfsFakeZipKind&) = delete;
  TVfsFakeZipKind& operator=(const TVfsFakeZipKind&) = delete;
  int Index() const { return FIndex; }

private:
  int FIndex;
};
