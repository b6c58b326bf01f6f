#include "VfsResource.h"

#include "VfsManagerImpl.h"

#include "VtUtf8.h"

std::string TVfsResource::AnsiClean(const std::string& AName)
{
  return AName;
}

std::string TVfsResource::GetLocalSpec(IVfsEntry* AEntry)
{
  throw EUnsupportedResourceOp();
}

std::string TVfsResource::GetLogSpec(IVfsEntry* AEntry)
{
  return VtUtf8Escaped(GetSpec(AEntry));
}

std::string TVfsResource::GetLogSpec(const std::string& ASpec)
{
  return VtUtf8Escaped(ASpec);
}

bool TVfsResource::IsValidEntryName(std::string_view AName)
{
  return VfsIsValidEntryName(AName);
}

std::string TVfsResource::GetSchemeSpec(IVfsEntry* AEntry)
{
  return {};
}

std::int32_t TVfsResource::CodePage()
{
  return 1200;
}

TProfile* TVfsResource::Profile() { return nullptr; }

bool TVfsResource::IsSameResource(IVfsEntry* A, IVfsEntry* B)
{
  return A->Resource() == B->Resource();
}

TVfsResourceOperations TVfsResource::Operations()
{
  return {};
}

void TVfsResource::RaiseExceptionIfReadOnly()
{
  if (Features().Contains(vrfReadOnly)) throw EResourceError(VtLoadResString(SReadOnlyResource));
}

void TVfsResource::CheckOp(TVfsResourceOperation AOp)
{
  if (!Operations().Contains(AOp)) throw EUnsupportedResourceOp();
}

bool TVfsResource::IsFileContentAvailable()
{
  const TVfsResourceOperations ops = Operations();
  return ops.Contains(vroGetFile) || ops.Contains(vroGetStream);
}

bool TVfsResource::IsLocal()
{
  return Features().Contains(vrfIsLocalDisk);
}

void TVfsResource::CopyTo(TJobConnection*, TResourceJob*, IVfsEntryEx*, IVfsEntryEx*, const std::string&, TVfsCopyOptions)
{
  throw EUnsupportedResourceOp();
}

void TVfsResource::CreateSymLink(TJobConnection*, TResourceJob*, IVfsEntryEx*, const std::string&, const std::string&,
                                 IVfsEntry*)
{
  throw EUnsupportedResourceOp();
}

void TVfsResource::DeleteFile(TJobConnection*, TResourceJob*, IVfsEntryEx*, bool)
{
  throw EUnsupportedResourceOp();
}

void TVfsResource::Freshen(TJobConnection*, TResourceJob*, IVfsEntryEx*)
{
  throw EUnsupportedResourceOp();
}

std::uint32_t TVfsResource::GetCRC32(TJobConnection*, TResourceJob*, IVfsEntryEx*)
{
  throw EUnsupportedResourceOp();
}

IVfsEntryExRef TVfsResource::GetEntry(TJobConnection*, TResourceJob*, IVfsEntryEx*, const std::string&,
                                      std::string& ARemaining)
{
  ARemaining.clear();
  throw EUnsupportedResourceOp();
}

void TVfsResource::GetFile(TJobConnection*, TResourceJob*, IVfsEntryEx*, const std::string&)
{
  throw EUnsupportedResourceOp();
}

void TVfsResource::GetStream(TJobConnection*, TResourceJob*, IVfsEntryEx*, TStream*)
{
  throw EUnsupportedResourceOp();
}

void TVfsResource::LoadDir(TJobConnection*, TResourceJob*, IVfsEntryEx*, bool&)
{
  throw EUnsupportedResourceOp();
}

void TVfsResource::MakeDir(TJobConnection*, TResourceJob*, IVfsEntryEx*, const std::string&, IVfsEntry*, TVfsCopyOptions)
{
  throw EUnsupportedResourceOp();
}

void TVfsResource::MoveTo(TJobConnection*, TResourceJob*, IVfsEntryEx*, IVfsEntryEx*, const std::string&)
{
  throw EUnsupportedResourceOp();
}

void TVfsResource::PutFile(TJobConnection*, TResourceJob*, const std::string&, IVfsEntryEx*, const std::string&, IVfsEntry*)
{
  throw EUnsupportedResourceOp();
}

void TVfsResource::PutStream(TJobConnection*, TResourceJob*, TStream*, IVfsEntryEx*, const std::string&, IVfsEntry*)
{
  throw EUnsupportedResourceOp();
}

void TVfsResource::RemoveDir(TJobConnection*, TResourceJob*, IVfsEntryEx*, bool)
{
  throw EUnsupportedResourceOp();
}

void TVfsResource::Rename(TJobConnection*, TResourceJob*, IVfsEntryEx*, const std::string&)
{
  throw EUnsupportedResourceOp();
}

void TVfsResource::SetDOSAttributes(TJobConnection*, TResourceJob*, IVfsEntryEx*, std::int32_t)
{
  throw EUnsupportedResourceOp();
}

void TVfsResource::SetLastModified(TJobConnection*, TResourceJob*, IVfsEntryEx*, TDateTime)
{
  throw EUnsupportedResourceOp();
}

void TVfsResource::SetUnixMode(TJobConnection*, TResourceJob*, IVfsEntryEx*, std::uint16_t)
{
  throw EUnsupportedResourceOp();
}

void TVfsResource::SetUnixOwner(TJobConnection*, TResourceJob*, IVfsEntryEx*, std::uint32_t, std::uint32_t)
{
  throw EUnsupportedResourceOp();
}
