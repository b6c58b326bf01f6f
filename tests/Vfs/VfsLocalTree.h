// A private root "/" over a local resource of its own, for tests that work
// on real files without the manager's shared root.
#pragma once

#include "VfsEntryImpl.h"
#include "VfsLocalResourceImpl.h"

#include <memory>
#include <string>
#include <vector>

class TVfsLocalTree {
public:
  TVfsLocalTree()
  {
    auto resource = std::make_unique<TVfsLocalResource>();
    Resource = resource.get();
    Root = TVfsEntry::CreateRoot(std::move(resource), "/");
  }
  // Connections the jobs opened close before the resource goes.
  ~TVfsLocalTree()
  {
    Resource->Finalize();
    Root->DestroyRoot();
  }
  TVfsLocalTree(const TVfsLocalTree&) = delete;
  TVfsLocalTree& operator=(const TVfsLocalTree&) = delete;

  IVfsEntryExRef Get(const std::string& APath, std::string* ARest = nullptr)
  {
    std::string rest;
    IVfsEntryExRef entry = Resource->GetEntry(nullptr, nullptr, Root.get(), APath, rest);
    if (ARest) *ARest = rest;
    return entry;
  }
  static void Load(IVfsEntryEx* AFolder, TResourceJob* AJob = nullptr)
  {
    bool recursive = false;
    static_cast<TVfsLocalResource*>(AFolder->Resource())->LoadDir(nullptr, AJob, AFolder, recursive);
  }
  static std::vector<std::string> Names(IVfsEntryEx* AFolder)
  {
    std::vector<std::string> names;
    const IVfsEnumEntriesExRef children = AFolder->EnumChildren(false);
    IVfsEntryExRef child;
    while (children->Next(child)) names.push_back(child->Name());
    return names;
  }

  TVfsLocalResource* Resource;
  TVfsRef<TVfsEntry> Root;
};
