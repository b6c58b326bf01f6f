// The storage back-end of the virtual file system: how an entry's spec is
// spelled, which features the store has, and one virtual method per file
// operation. A resource is owned by the entry that carries it (a root, or an
// archive file opened as a folder) and freed with it. It is a job resource:
// every operation runs in a resource job on one of the resource's pooled
// connections (DvJobResources.h), which the resource makes and opens.
//
// Operation sets. C++ cannot ask whether a class overrides a virtual method,
// so every resource class declares the operations it implements beside its
// overrides:
//
//   class TVfsFooResource : public TVfsResource {
//   public:
//     static constexpr TVfsResourceOperations DeclaredOperations{vroGetEntry, vroGetStream};
//     TVfsResourceOperations Operations() override { return DeclaredOperations; }
//     IVfsEntryExRef GetEntry(...) override;
//     void GetStream(...) override;
//   };
//
// and states it once more for the compiler, after the class:
//
//   static_assert(VfsOverriddenOperations<TVfsFooResource>() == TVfsFooResource::DeclaredOperations);
//
// VfsOverriddenOperations sees which operation methods the class (or a base
// between it and TVfsResource) declares, so a declared set that names an
// operation without its method, or a method missing from the set, does not
// compile. The tests check the same for every resource class.
#pragma once

#include "DvJobResources.h"
#include "VfsMain.h"

#include <memory>
#include <string>
#include <string_view>

class TProfile;
class TStream;

class TVfsResource : public TJobResource {
public:
  TVfsResource() = default;

  // Spelling.
  // The form in which the store keeps names (the name itself by default).
  virtual std::string AnsiClean(const std::string& AName);
  virtual std::string GetSpec(IVfsEntry* AEntry) = 0;
  // Raises EUnsupportedResourceOp unless the store is local.
  virtual std::string GetLocalSpec(IVfsEntry* AEntry);
  // The spec as logs and messages show it: bytes that are not UTF-8 escaped
  // (VtUtf8Escaped), passwords hidden by the stores that have them; an
  // override escapes too. Spec and Name keep the raw bytes.
  virtual std::string GetLogSpec(IVfsEntry* AEntry);
  virtual std::string GetLogSpec(const std::string& ASpec);
  virtual std::string GetSchemeSpec(IVfsEntry* AEntry);
  // Whether AName may name a child of this store's entries (the manager's
  // name check, VfsIsValidEntryName, by default).
  virtual bool IsValidEntryName(std::string_view AName);
  virtual std::int32_t CodePage();

  // What the store is and can do.
  virtual TVfsResourceFeatures Features() = 0;
  virtual bool IsSameResource(IVfsEntry* A, IVfsEntry* B);
  // The declared operation set (see the head of this file); empty here.
  virtual TVfsResourceOperations Operations();
  // The connection profile a remote store was made from; nullptr here.
  virtual TProfile* Profile();
  // Raises EResourceError "Read-only resource" for a read-only store.
  virtual void RaiseExceptionIfReadOnly();

  // Raises EUnsupportedResourceOp unless AOp is in Operations.
  void CheckOp(TVfsResourceOperation AOp);
  // The store delivers file content (GetFile or GetStream).
  bool IsFileContentAvailable();
  bool IsLocal();

  // Finalize (of the job resource) closes the connections for good; an
  // archive file whose resource was finalized gets a new one. Entries call it
  // when the entry that owns the resource leaves the tree while others hold
  // it.

  // Operations. AConnection is the connection the job was given; every
  // operation that changes the store also updates the entry tree. The base
  // methods raise EUnsupportedResourceOp.
  virtual void CopyTo(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ASource, IVfsEntryEx* ADestDir,
                      const std::string& ANewName, TVfsCopyOptions AOptions);
  virtual void CreateSymLink(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ADestDir, const std::string& AName,
                             const std::string& ATarget, IVfsEntry* ATemplate);
  virtual void DeleteFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool AToRecycleBin);
  virtual void Freshen(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry);
  virtual std::uint32_t GetCRC32(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry);
  // Resolves as much of APath below AEntry as one request can; ARemaining
  // receives the rest (emptied first).
  virtual IVfsEntryExRef GetEntry(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry,
                                  const std::string& APath, std::string& ARemaining);
  virtual void GetFile(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, const std::string& ALocalFile);
  virtual void GetStream(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, TStream* AStream);
  // Lists the folder inside BeginLoad/EndLoad. ARecursive in: the caller
  // wants the subtree; out: the subtree was listed.
  virtual void LoadDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool& ARecursive);
  virtual void MakeDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* ADestDir, const std::string& AName,
                       IVfsEntry* ATemplate, TVfsCopyOptions AOptions);
  virtual void MoveTo(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, IVfsEntryEx* ADestDir,
                      const std::string& ANewName);
  virtual void PutFile(TJobConnection* AConnection, TResourceJob* AJob, const std::string& ALocalFile, IVfsEntryEx* ADestDir,
                       const std::string& AName, IVfsEntry* ATemplate);
  virtual void PutStream(TJobConnection* AConnection, TResourceJob* AJob, TStream* AStream, IVfsEntryEx* ADestDir,
                         const std::string& AName, IVfsEntry* ATemplate);
  virtual void RemoveDir(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, bool AToRecycleBin);
  virtual void Rename(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, const std::string& ANewName);
  virtual void SetDOSAttributes(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, std::int32_t AAttr);
  virtual void SetLastModified(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, TDateTime ATime);
  virtual void SetUnixMode(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, std::uint16_t AMode);
  // 0xFFFFFFFF keeps the current value.
  virtual void SetUnixOwner(TJobConnection* AConnection, TResourceJob* AJob, IVfsEntryEx* AEntry, std::uint32_t AOwner,
                            std::uint32_t AGroup);
};

// The operations whose methods T or a base between T and TVfsResource
// declares: a member's pointer type names the class that declares it.
template <class T>
consteval TVfsResourceOperations VfsOverriddenOperations()
{
  TVfsResourceOperations ops;
#define VFS_OVERRIDDEN_OP(Op, Method) \
  if (!std::is_same_v<decltype(&T::Method), decltype(&TVfsResource::Method)>) ops.Include(Op);
  VFS_OVERRIDDEN_OP(vroCopyTo, CopyTo)
  VFS_OVERRIDDEN_OP(vroCreateSymLink, CreateSymLink)
  VFS_OVERRIDDEN_OP(vroDeleteFile, DeleteFile)
  VFS_OVERRIDDEN_OP(vroFreshen, Freshen)
  VFS_OVERRIDDEN_OP(vroGetCRC32, GetCRC32)
  VFS_OVERRIDDEN_OP(vroGetEntry, GetEntry)
  VFS_OVERRIDDEN_OP(vroGetFile, GetFile)
  VFS_OVERRIDDEN_OP(vroGetStream, GetStream)
  VFS_OVERRIDDEN_OP(vroMakeDir, MakeDir)
  VFS_OVERRIDDEN_OP(vroMoveTo, MoveTo)
  VFS_OVERRIDDEN_OP(vroPutFile, PutFile)
  VFS_OVERRIDDEN_OP(vroPutStream, PutStream)
  VFS_OVERRIDDEN_OP(vroRemoveDir, RemoveDir)
  VFS_OVERRIDDEN_OP(vroRename, Rename)
  VFS_OVERRIDDEN_OP(vroSetDOSAttributes, SetDOSAttributes)
  VFS_OVERRIDDEN_OP(vroSetLastModified, SetLastModified)
  VFS_OVERRIDDEN_OP(vroSetUnixMode, SetUnixMode)
  VFS_OVERRIDDEN_OP(vroSetUnixOwner, SetUnixOwner)
#undef VFS_OVERRIDDEN_OP
  return ops;
}

inline constexpr TVtResourceString SReadOnlyResource{"vfsresource.sreadonlyresource", "Read-only resource"};
