/*
 * Keeps report items as records in a file and makes them again on request. Add writes the class
 * name and the item's own bytes at the append position; AddRef reads the name back, takes the
 * factory from the class registry and lets the new object load the rest; Release drops that
 * object, rewriting its record if asked. All three share one stream and set its position first,
 * since each may have moved it. The multi-report closes a report's stream on taking it over, so
 * StreamAddRef must come before the next AddRef. Only the registry takes a lock.
 */
#include "DvMetaReport.h"

#include "VtFileAPI.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Item files are read and written in blocks of this size; an item is mostly a
// few dozen bytes, so one block holds many of them.
constexpr std::int32_t MetaStreamBufferSize = 64 * 1024;

[[noreturn]] void MetaListIndexError(int AIndex)
{
  throw EListError("List index out of bounds (" + std::to_string(AIndex) + ")");
}

std::unique_ptr<TStream> CreateMetaItemFile(const std::string& AFileName)
{
  int fd;
  do fd = ::open(AFileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // Saved first, because building the message may change errno.
    const int error = errno;
    throw EFCreateError("Unable to create file \"" + VtUtf8Escaped(AFileName) + "\": " + std::strerror(error));
  }
  return std::make_unique<TVtOwnedHandleStream>(fd);
}

}  // namespace

// ---------------------------------------------------------------------------
// TMetaItem

void TMetaItem::Load(TStream&) {}
// The base versions do nothing, so the record of an item class without fields is its name alone.
void TMetaItem::Save(TStream&) {}

// ---------------------------------------------------------------------------
// TMetaItemClassList

struct TMetaItemClassList::TImpl {
  mutable std::mutex Lock;
  std::vector<TMetaItemClass> Items;

  // The caller must hold Lock, which is not recursive. With the names "A" and "C", "B" gives false
  // and 1, "D" gives false and 2. Among equal names the leftmost is found.
  bool FindLocked(std::string_view AName, int& AIndex) const
  {
    const auto it = std::lower_bound(Items.begin(), Items.end(), AName,
                                     [](const TMetaItemClass& C, std::string_view N) { return C.Name < N; });
    AIndex = static_cast<int>(it - Items.begin());
    return it != Items.end() && it->Name == AName;
  }
};

TMetaItemClassList::TMetaItemClassList() : FImpl(std::make_unique<TImpl>()) {}
TMetaItemClassList::~TMetaItemClassList() = default;

int TMetaItemClassList::Add(TMetaItemClass AClass)
{
  const std::lock_guard guard(FImpl->Lock);
  int index;
  FImpl->FindLocked(AClass.Name, index);
  // The answer of FindLocked is ignored, as its index suits both cases. A name already present
  // gets the new entry in front of the old one, so ByName then finds the newer.
  FImpl->Items.insert(FImpl->Items.begin() + index, std::move(AClass));
  return index;
}

bool TMetaItemClassList::Find(std::string_view AName, int& AIndex) const
{
  const std::lock_guard guard(FImpl->Lock);
  return FImpl->FindLocked(AName, AIndex);
}

int TMetaItemClassList::Count() const
{
  const std::lock_guard guard(FImpl->Lock);
  return static_cast<int>(FImpl->Items.size());
}

TMetaItemClass TMetaItemClassList::Items(int AIndex) const
{
  const std::lock_guard guard(FImpl->Lock);
  if (AIndex < 0 || static_cast<std::size_t>(AIndex) >= FImpl->Items.size()) MetaListIndexError(AIndex);
  // Copied while the lock is held: an Add on another thread may move the elements, and a reference
  // would dangle.
  return FImpl->Items[static_cast<std::size_t>(AIndex)];
}

TMetaItemClass TMetaItemClassList::ByName(std::string_view AName) const
{
  const std::lock_guard guard(FImpl->Lock);
  int index;
  if (!FImpl->FindLocked(AName, index))
    throw EMetaReportError("Unknown report item class \"" + VtUtf8Escaped(AName) + "\"");
  return FImpl->Items[static_cast<std::size_t>(index)];
}

TMetaItemClass TMetaItemClassList::ByType(const std::type_info& AType) const
{
  const std::lock_guard guard(FImpl->Lock);
  const std::type_index type(AType);
  // The list is sorted by name, not by type, hence the linear search. A type registered as both
  // "A" and "B" answers "A".
  for (const TMetaItemClass& c : FImpl->Items)
    if (c.Type == type) return c;
  throw EMetaReportError("Report item class " + VtClassName(AType) + " is not registered");
}

TMetaItemClassList& GetMetaItemClasses()
{
  // Never destroyed: items may still be made while static objects go.
  static TMetaItemClassList* const List = new TMetaItemClassList;
  // Made on the first call, so registration objects can use it whatever order static objects are
  // built in.
  return *List;
}

// ---------------------------------------------------------------------------
// TMetaReport

TMetaReport::TMetaReport(std::string AFileName)
    : FFileName(std::move(AFileName)),
      FStream(std::make_unique<TVtBufferedStream>(CreateMetaItemFile(FFileName), MetaStreamBufferSize))
{
}

TMetaReport::~TMetaReport() = default;

TStream& TMetaReport::Stream()
{
  if (!FStream) throw EMetaReportError("The report items of \"" + VtUtf8Escaped(FFileName) + "\" are closed");
  return *FStream;
}

void TMetaReport::CheckIndex(int AIndex) const
{
  if (AIndex < 0 || AIndex >= Count()) MetaListIndexError(AIndex);
}

std::int64_t TMetaReport::ItemOffset(int AIndex) const
{
  CheckIndex(AIndex);
  return FItems[static_cast<std::size_t>(AIndex)].Offset;
}

// Looks the class up only when it differs from the previous one. FLastType starts as void, which
// no item can be, so the first call always looks. The reference is to FLastName and changes with
// the next item of another class.
const std::string& TMetaReport::NameOf(const TMetaItem& AItem)
{
  const std::type_info& type = typeid(AItem);
  if (FLastType != std::type_index(type)) {
    // Set before FLastType: if ByType raises, the old name and type still match.
    FLastName = GetMetaItemClasses().ByType(type).Name;
    FLastType = std::type_index(type);
  }
  return FLastName;
}

int TMetaReport::Add(std::unique_ptr<TMetaItem> AItem)
{
  const std::string& name = NameOf(*AItem);
  TStream& stream = Stream();
  if (FItems.size() >= static_cast<std::size_t>(INT32_MAX)) throw EMetaReportError("Too many report items");
  stream.SetPosition(FWritePos);
  VtWriteStrU(stream, name);
  AItem->Save(stream);
  AItem.reset();
  const std::int64_t end = stream.Position();
  // Recorded only after Save has returned: if it raises, FWritePos is unchanged and the next Add
  // writes over the partial record. A 40-byte record at 100 becomes {100, 40} and moves FWritePos
  // to 140.
  FItems.push_back({FWritePos, end - FWritePos});
  FWritePos = end;
  return Count() - 1;
}

bool TMetaReport::FindRef(int AIndex, int& APosition) const
{
  // With items 2, 5, 5 and 9 loaded, 5 gives true and position 1, 7 gives false and 3.
  const auto it = std::lower_bound(FLoaded.begin(), FLoaded.end(), AIndex,
                                   [](const auto& L, int I) { return L.first < I; });
  APosition = static_cast<int>(it - FLoaded.begin());
  return it != FLoaded.end() && it->first == AIndex;
}

TMetaItem& TMetaReport::AddRef(int AIndex)
{
  CheckIndex(AIndex);
  TStream& stream = Stream();
  stream.SetPosition(FItems[static_cast<std::size_t>(AIndex)].Offset);
  const TMetaItemClass itemClass = GetMetaItemClasses().ByName(VtReadStrU(stream));
  std::unique_ptr<TMetaItem> item = itemClass.Create();
  item->Load(stream);
  int position;
  FindRef(AIndex, position);
  // Taken before the pointer is moved into the list. The object itself stays where it is, so the
  // reference survives later inserts and erases until its Release.
  TMetaItem& result = *item;
  // Before any other instance of the same index: Release gives back the one
  // loaded last.
  FLoaded.insert(FLoaded.begin() + position, {AIndex, std::move(item)});
  return result;
}

void TMetaReport::Release(int AIndex, bool ASave)
{
  int position;
  if (!FindRef(AIndex, position)) MetaListIndexError(AIndex);
  auto loaded = FLoaded.begin() + position;
  if (ASave) {
    // Written to memory first: only once its length is known can it be told
    // whether the record still holds it.
    TMemoryStream bytes;
    VtWriteStrU(bytes, NameOf(*loaded->second));
    loaded->second->Save(bytes);
    TStream& stream = Stream();
    TRecord& record = FItems[static_cast<std::size_t>(AIndex)];
    const std::int64_t length = bytes.Size();
    // For a record of 40 bytes at 100 and FWritePos 500, 30 bytes go back to 100 and Length stays
    // 40, so a later save may use the full room again. 55 bytes go to 500, FWritePos becomes 555
    // and the old bytes are no longer referenced.
    if (length <= record.Length) {
      stream.SetPosition(record.Offset);
    } else {
      stream.SetPosition(FWritePos);
      record.Offset = FWritePos;
      record.Length = length;
      FWritePos += length;
    }
    stream.WriteBuffer(bytes.Memory(), length);
  }
  // Reached only when saving did not raise; otherwise the item stays loaded.
  FLoaded.erase(loaded);
}

void TMetaReport::StreamAddRef()
{
  // Opens are not counted: a repeated call does nothing, and a single StreamRelease closes the
  // file.
  if (FStream) return;
  FStream = std::make_unique<TVtBufferedStream>(
      std::make_unique<TVtFileStream>(FFileName, fmOpenRead | fmShareDenyWrite), MetaStreamBufferSize);
}

void TMetaReport::StreamRelease()
{
  if (!FStream) return;
  // Pending bytes must reach the file now: a write error is the builder's,
  // not a later reader's.
  if (FStream->Mode() == bmWriting) FStream->Flush();
  // FItems is kept, so the offsets still hold once the file is opened again.
  FStream.reset();
}

// ---------------------------------------------------------------------------
// TMetaMultiReport

TMetaMultiReport::~TMetaMultiReport()
{
  // The reports go first, closing their streams before the folder is erased.
  FItems.clear();
  if (!FTempDir.empty()) VtEraseDir(FTempDir);
}

std::string TMetaMultiReport::ItemFileName(int AIndex)
{
  // Number 12345 gives "1/2345", 20000 gives "2/0".
  return std::to_string(AIndex / 10000) + "/" + std::to_string(AIndex % 10000);
}

std::unique_ptr<TMetaReport> TMetaMultiReport::NewReport()
{
  if (FTempDir.empty()) FTempDir = VtCreateTempDir() + "/";
  // The number advances only in Add. A second NewReport before that would ask for the same file
  // name, which is refused if the file exists.
  const int n = Count();
  const std::string folder = FTempDir + std::to_string(n / 10000);
  // An existing folder is expected: report 1 uses the "0" that report 0 made.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    const int error = errno;
    throw EFCreateError("Unable to create folder \"" + VtUtf8Escaped(folder) + "\": " + std::strerror(error));
  }
  return std::make_unique<TMetaReport>(FTempDir + ItemFileName(n));
}

int TMetaMultiReport::Add(std::unique_ptr<TMetaReport> AMeta)
{
  // Closed before it is listed, so a failed flush leaves the list unchanged, and waiting reports
  // hold no open files.
  AMeta->StreamRelease();
  FItems.push_back(std::move(AMeta));
  return Count() - 1;
}

TMetaReport& TMetaMultiReport::Items(int AIndex) const
{
  if (AIndex < 0 || AIndex >= Count()) MetaListIndexError(AIndex);
  return *FItems[static_cast<std::size_t>(AIndex)];
}

// ---------------------------------------------------------------------------
// TMetaImageList

bool TMetaImageList::Find(std::int32_t AKey, int& AIndex) const
{
  // Compares the second member, the key. With the pairs (7, 100) and (3, 200), key 200 gives true
  // and 1, key 150 gives false and 1.
  const auto it = std::lower_bound(FItems.begin(), FItems.end(), AKey,
                                   [](const auto& P, std::int32_t K) { return P.second < K; });
  AIndex = static_cast<int>(it - FItems.begin());
  return it != FItems.end() && it->second == AKey;
}

void TMetaImageList::Insert(int AIndex, std::int32_t AKey, std::int32_t AImageIndex)
{
  // Count() itself is allowed and appends. AIndex must be the insertion point Find gave for AKey,
  // since the order is not checked here and Find depends on it.
  if (AIndex < 0 || AIndex > Count()) MetaListIndexError(AIndex);
  FItems.insert(FItems.begin() + AIndex, {AImageIndex, AKey});
}
