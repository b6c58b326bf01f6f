/*
 * Stores tag values as compact byte blocks, keeps them in a sorted tree of keys and values, and
 * fills that tree for one side of a comparison. Loading starts in ProcessNeedRun: need 1 obtains a
 * local file by conversion, from the read cache or from clipboard bytes, then hands over to the
 * subclass's ProcessItemsRun, which calls Add on the root. Add and the Find methods share one
 * binary search, so they rely on the order that insertion keeps. FLocalSpec, FLocalIsTemp and
 * FLocalEntry together record who owns the local file, and LocalDestroy reads them to delete it or
 * give it back. Node pointers handed out stay valid until their key or value array is cleared or
 * the content is destroyed.
 */
#include "DvTagContent.h"

#include "DvFileFormats.h"
#include "DvFileSession.h"
#include "DvSpecStrings.h"
#include "DvTagSession.h"
#include "VfsManagerImpl.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtTime.h"

#include <algorithm>
#include <cstring>

// ---------------------------------------------------------------------------
// Values

namespace {

// The little-endian bytes of Value without the zero bytes of its low-order
// end (one byte always stays).
template <typename T>
TVtBytes TagNumberBytes(T Value)
{
  // For example, 65536 as a 32-bit integer is 00 00 01 00 and is kept as 01 00, while 1 is 01 00
  // 00 00 and keeps all four bytes.
  return VtBytesOf(&Value, static_cast<int>(sizeof(T)), true);
}

// T must have the width the value was stored with, because the removed bytes are put back by
// right-aligning. 256 stored from 32 bits is 01 00 00; read as 64 bits, the 01 would land in byte
// 5 and give 2 to the power 40.
template <typename T>
T TagNumberOf(const TVtBytes& Bytes)
{
  T value{};
  VtBytesTo(Bytes, &value, static_cast<int>(sizeof(T)));
  return value;
}

constexpr std::size_t TagStrExHeader = 4;
constexpr std::size_t TagHexDumpLimit = 100;

}  // namespace

TTagData& TTagData::operator=(double Value)
{
  Bytes = VtBytesOf(&Value, sizeof(Value));
  Kind = dkFloat;
  return *this;
}

TTagData& TTagData::operator=(std::int32_t Value)
{
  Bytes = TagNumberBytes(Value);
  Kind = dkInt;
  return *this;
}

TTagData& TTagData::operator=(std::int64_t Value)
{
  Bytes = TagNumberBytes(Value);
  Kind = dkInt64;
  return *this;
}

TTagData& TTagData::operator=(std::uint32_t Value)
{
  Bytes = TagNumberBytes(Value);
  Kind = dkUInt;
  return *this;
}

TTagData& TTagData::operator=(std::uint64_t Value)
{
  Bytes = TagNumberBytes(Value);
  Kind = dkUInt64;
  return *this;
}

TTagData& TTagData::operator=(const std::string& Value)
{
  Bytes = VtBytesOf(Value);
  Kind = dkStr;
  return *this;
}

TTagData& TTagData::operator=(const TVtBytes& Value)
{
  // An empty text selects the raw-bytes branch of Assign, so the kind becomes dkNone.
  Assign(Value, {});
  return *this;
}

void TTagData::AssignDate(TDateTime Value)
{
  *this = Value;
  // Set after the assignment, which stores a kind of its own; in the other order the date kind
  // would be lost.
  Kind = dkDate;
}

void TTagData::AssignDateTime(TDateTime Value)
{
  *this = Value;
  Kind = dkDateTime;
}

void TTagData::AssignTime(TDateTime Value)
{
  *this = Value;
  Kind = dkTime;
}

void TTagData::Assign(const TVtBytes& ABytes, const std::string& Text)
{
  if (Text.empty()) {
    Bytes = ABytes;
    Kind = dkNone;
  } else if (ABytes.empty()) {
    *this = Text;
  } else {
    // Text "ab" with the single byte FF becomes 02 00 00 00 61 62 FF: the length counts the text
    // only, and what follows the text needs no length of its own.
    const auto length = static_cast<std::uint32_t>(Text.size());
    Bytes = VtBytesOf(&length, sizeof(length));
    Bytes.insert(Bytes.end(), Text.begin(), Text.end());
    Bytes.insert(Bytes.end(), ABytes.begin(), ABytes.end());
    Kind = dkStrEx;
  }
}

void TTagData::AssignTo(TVtBytes& ABytes, std::string& Text) const
{
  Text.clear();
  if (Kind == dkStr) {
    ABytes.clear();
    Text.assign(Bytes.begin(), Bytes.end());
    return;
  }
  // The size test comes first so that the unsigned subtraction below cannot wrap. For the block 02
  // 00 00 00 61 62 FF the length 2 fits the 3 bytes after the header, giving "ab" and FF; a length
  // of 4 would not fit.
  if (Kind == dkStrEx && Bytes.size() >= TagStrExHeader) {
    std::uint32_t length = 0;
    std::memcpy(&length, Bytes.data(), sizeof(length));
    // The length comes from a reader's block: it must fit what follows it.
    if (length <= Bytes.size() - TagStrExHeader) {
      const auto text = Bytes.begin() + TagStrExHeader;
      Text.assign(text, text + length);
      ABytes.assign(text + length, Bytes.end());
      return;
    }
  }
  // Reached by the kinds that carry no text and by a dkStrEx block that failed a length check;
  // Text is already empty.
  ABytes = Bytes;
}

void TTagData::Clear()
{
  Bytes.clear();
  Kind = dkNone;
}

std::int32_t TTagData::AsInt() const { return TagNumberOf<std::int32_t>(Bytes); }
std::int64_t TTagData::AsInt64() const { return TagNumberOf<std::int64_t>(Bytes); }
std::uint32_t TTagData::AsUInt() const { return TagNumberOf<std::uint32_t>(Bytes); }
std::uint64_t TTagData::AsUInt64() const { return TagNumberOf<std::uint64_t>(Bytes); }
double TTagData::AsFloat() const { return TagNumberOf<double>(Bytes); }

std::string TagHexDump(const TVtBytes& Bytes)
{
  static constexpr char digits[] = "0123456789ABCDEF";
  const std::size_t count = std::min(Bytes.size(), TagHexDumpLimit);
  std::string result;
  // Three characters for each byte shown plus three for the dots: 101 bytes give 300 characters
  // and "...", 303 in all.
  result.reserve(count * 3 + 3);
  for (std::size_t i = 0; i < count; ++i) {
    result += digits[Bytes[i] >> 4];
    result += digits[Bytes[i] & 15];
    result += ' ';
  }
  if (Bytes.size() > TagHexDumpLimit) result += "...";
  return result;
}

int TagCompareStr(std::string_view A, std::string_view B)
{
  return VtNSStringCompare(A, B, {scoForcedOrdering});
}

// ---------------------------------------------------------------------------
// Nodes

TTagConNodePtr TagConNodeCreate(TTagConNodeKind Kind)
{
  switch (Kind) {
  case nkRoot: return TTagConNodePtr(new TTagConRoot);
  case nkKey: return TTagConNodePtr(new TTagConKey);
  case nkVal: break;
  }
  return TTagConNodePtr(new TTagConVal);
}

// The base destructor is protected and not virtual, so Kind alone decides which record is deleted.
// Kind must therefore keep the value its constructor gave it. Children go the same way, through
// the deleter of the pointers in the record's array.
void TagConNodeDestroy(TTagConNode* Node)
{
  if (!Node) return;
  // Each record frees its own array of children with it.
  switch (Node->Kind) {
  case nkRoot: delete static_cast<TTagConRoot*>(Node); break;
  case nkKey: delete static_cast<TTagConKey*>(Node); break;
  case nkVal: delete static_cast<TTagConVal*>(Node); break;
  }
}

void TTagConNodeDeleter::operator()(TTagConNode* Node) const { TagConNodeDestroy(Node); }

namespace {

// Checked downcast by Kind; the nodes have no virtual functions, so dynamic_cast is not available
// for them.
const TTagConRoot* TagAsRoot(const TTagConNode* Node)
{
  return Node->Kind == nkRoot ? static_cast<const TTagConRoot*>(Node) : nullptr;
}

const TTagConKey* TagAsKey(const TTagConNode* Node)
{
  return Node->Kind == nkKey ? static_cast<const TTagConKey*>(Node) : nullptr;
}

const TTagConVal* TagAsVal(const TTagConNode* Node)
{
  return Node->Kind == nkVal ? static_cast<const TTagConVal*>(Node) : nullptr;
}

// Room for one more child: grown by the library's rule, at least 10.
void TagGrow(TTagConNodeArray& Nodes)
{
  if (Nodes.size() == Nodes.capacity())
    Nodes.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(Nodes.size()), 10)));
}

// Value order: ValTag, then Id, then ValDup.
int TagCompareVal(const TTagConVal& Val, int ValTag, std::int32_t ValDup, std::string_view Id)
{
  // The sign tells where Val stands relative to the wanted identity: negative means before it.
  // Comparing Id ahead of ValDup keeps the repeats of one identity side by side, which Add relies
  // on to number them.
  if (Val.ValTag != ValTag) return Val.ValTag < ValTag ? -1 : 1;
  if (const int c = TagCompareStr(Val.Id, Id); c != 0) return c;
  if (Val.ValDup != ValDup) return Val.ValDup < ValDup ? -1 : 1;
  return 0;
}

// Nodes must be sorted by the order CompareAt uses, whose result is negative when the node lies
// before the wanted one. Seeking 4 among 1, 3, 5 looks at 3, then at 5, and ends with Index 2, the
// place between them. An empty array gives Index 0.
template <typename Compare>
bool TagFind(const TTagConNodeArray& Nodes, int& Index, Compare CompareAt)
{
  int low = 0, high = static_cast<int>(Nodes.size()) - 1;
  while (low <= high) {
    const int mid = low + (high - low) / 2;
    const int c = CompareAt(*Nodes[static_cast<std::size_t>(mid)]);
    if (c < 0) {
      low = mid + 1;
    } else if (c > 0) {
      high = mid - 1;
    } else {
      Index = mid;
      return true;
    }
  }
  Index = low;
  return false;
}

// The accessors return references, so nodes of another kind need an empty value that outlives the
// call.
const TTagData TagNoData;
const std::string TagNoId;

}  // namespace

int TTagConNode::GetKeyCount() const
{
  const TTagConRoot* root = TagAsRoot(this);
  return root ? static_cast<int>(root->Keys.size()) : 0;
}

PTagConNode TTagConNode::GetKeys(int I) const
{
  const TTagConRoot* root = TagAsRoot(this);
  return root && I >= 0 && I < GetKeyCount() ? root->Keys[static_cast<std::size_t>(I)].get() : nullptr;
}

int TTagConNode::GetValCount() const
{
  const TTagConKey* key = TagAsKey(this);
  return key ? static_cast<int>(key->Vals.size()) : 0;
}

PTagConNode TTagConNode::GetVals(int I) const
{
  const TTagConKey* key = TagAsKey(this);
  return key && I >= 0 && I < GetValCount() ? key->Vals[static_cast<std::size_t>(I)].get() : nullptr;
}

int TTagConNode::GetKeyTag() const
{
  if (const TTagConKey* key = TagAsKey(this)) return key->KeyTag;
  if (const TTagConVal* val = TagAsVal(this)) return val->KeyTag;
  return -1;
}

int TTagConNode::GetKeyDup() const
{
  if (const TTagConKey* key = TagAsKey(this)) return key->KeyDup;
  if (const TTagConVal* val = TagAsVal(this)) return val->KeyDup;
  return -1;
}

int TTagConNode::GetValTag() const
{
  const TTagConVal* val = TagAsVal(this);
  return val ? val->ValTag : -1;
}

int TTagConNode::GetValDup() const
{
  const TTagConVal* val = TagAsVal(this);
  return val ? val->ValDup : -1;
}

const std::string& TTagConNode::GetId() const
{
  const TTagConVal* val = TagAsVal(this);
  return val ? val->Id : TagNoId;
}

const TTagData& TTagConNode::GetData() const
{
  const TTagConVal* val = TagAsVal(this);
  return val ? val->Data : TagNoData;
}

// Reads each number at the width its kind implies, so Kind and the stored bytes must agree. A
// dkSize value has to be stored from a 64-bit integer, since it is read back with AsInt64.
std::string TTagConNode::GetStr() const
{
  const TTagConVal* val = TagAsVal(this);
  if (!val) return {};
  const TTagData& data = val->Data;
  const TFormatSettings& settings = DefaultFormatSettings();
  switch (data.Kind) {
  case dkNone: return TagHexDump(data.Bytes);
  case dkDate: return FormatDateTime("ddddd", data.AsFloat(), settings);
  case dkDateTime: return DateTimeToStrEx(data.AsFloat());
  case dkTime: return FormatDateTime("tt", data.AsFloat(), settings);
  // Fifteen significant digits are fewer than a double can distinguish: 0.1 + 0.2 and 0.3 both
  // show as 0.3, though their bytes differ.
  case dkFloat: return FloatToStrF(data.AsFloat(), ffGeneral, 15, 0, settings);
  // A dkEnum value holds its display text, not a number.
  case dkEnum:
  case dkStr: return std::string(data.Bytes.begin(), data.Bytes.end());
  case dkInt: return std::to_string(data.AsInt());
  case dkInt64: return std::to_string(data.AsInt64());
  case dkUInt: return std::to_string(data.AsUInt());
  case dkUInt64: return std::to_string(data.AsUInt64());
  case dkSize: return VtByteCountToStr(data.AsInt64(), true);
  case dkStrEx: {
    TVtBytes bytes;
    std::string text;
    data.AssignTo(bytes, text);
    // A block too short for its text shows its bytes alone.
    return text.empty() ? TagHexDump(bytes) : "(" + text + ") " + TagHexDump(bytes);
  }
  }
  return {};
}

bool TTagConNode::FindKey(int KeyTag, int KeyDup, int& Index) const
{
  Index = 0;
  const TTagConRoot* root = TagAsRoot(this);
  if (!root) return false;
  return TagFind(root->Keys, Index, [&](const TTagConNode& Node) {
    const auto& key = static_cast<const TTagConKey&>(Node);
    if (key.KeyTag != KeyTag) return key.KeyTag < KeyTag ? -1 : 1;
    if (key.KeyDup != KeyDup) return key.KeyDup < KeyDup ? -1 : 1;
    return 0;
  });
}

bool TTagConNode::FindVal(int ValTag, std::int32_t ValDup, std::string_view Id, int& Index) const
{
  Index = 0;
  const TTagConKey* key = TagAsKey(this);
  if (!key) return false;
  return TagFind(key->Vals, Index, [&](const TTagConNode& Node) {
    return TagCompareVal(static_cast<const TTagConVal&>(Node), ValTag, ValDup, Id);
  });
}

// Does not check the order: Index should come from a failed FindKey for the same tag and
// duplicate, or later searches go astray. An index outside the array is clamped to its nearest
// end, and a node that is not the root returns nullptr.
PTagConNode TTagConNode::InsertKey(int Index, std::uint8_t KeyTag, std::uint8_t KeyDup)
{
  if (Kind != nkRoot) return nullptr;
  auto& keys = static_cast<TTagConRoot*>(this)->Keys;
  TTagConNodePtr node = TagConNodeCreate(nkKey);
  auto& key = static_cast<TTagConKey&>(*node);
  key.KeyTag = KeyTag;
  key.KeyDup = KeyDup;
  TagGrow(keys);
  return keys.insert(keys.begin() + std::clamp<std::ptrdiff_t>(Index, 0, std::ssize(keys)), std::move(node))->get();
}

// The caller supplies the key's own KeyTag and KeyDup; the copies in the value are not compared
// with this key. As with InsertKey, Index must be the sorted place.
PTagConNode TTagConNode::InsertVal(int Index, std::uint8_t KeyTag, std::uint8_t KeyDup, std::uint8_t ValTag,
                                   std::int32_t ValDup, const std::string& Id, TTagData Data)
{
  if (Kind != nkKey) return nullptr;
  auto& vals = static_cast<TTagConKey*>(this)->Vals;
  TTagConNodePtr node = TagConNodeCreate(nkVal);
  auto& val = static_cast<TTagConVal&>(*node);
  val.KeyTag = KeyTag;
  val.KeyDup = KeyDup;
  val.ValTag = ValTag;
  val.ValDup = ValDup;
  val.Id = Id;
  val.Data = std::move(Data);
  TagGrow(vals);
  return vals.insert(vals.begin() + std::clamp<std::ptrdiff_t>(Index, 0, std::ssize(vals)), std::move(node))->get();
}

PTagConNode TTagConNode::Add(std::uint8_t KeyTag, std::uint8_t KeyDup, std::uint8_t ValTag, TTagData Data,
                             TTagDataKind AKind, const std::string& Id)
{
  if (Kind != nkRoot) return nullptr;
  // Only the label changes, the bytes are not converted, so Data must already have the form that
  // AKind is read with.
  if (AKind != dkNone) Data.Kind = AKind;
  int index = 0;
  PTagConNode key = FindKey(KeyTag, KeyDup, index) ? GetKeys(index) : InsertKey(index, KeyTag, KeyDup);
  // The result is not needed: searching for duplicate 0 puts index at the start of the identity's
  // run, or where that run would begin. With three repeats at 4 to 6, index starts at 4 and the
  // loop stops at 7 with dup 3.
  key->FindVal(ValTag, 0, Id, index);
  const auto& vals = static_cast<TTagConKey*>(key)->Vals;
  std::int32_t dup = 0;
  while (index < std::ssize(vals)) {
    const auto& val = static_cast<const TTagConVal&>(*vals[static_cast<std::size_t>(index)]);
    if (val.ValTag != ValTag || TagCompareStr(val.Id, Id) != 0) break;
    ++index;
    ++dup;
  }
  return key->InsertVal(index, KeyTag, KeyDup, ValTag, dup, Id, std::move(Data));
}

// Frees the whole subtree, so pointers to its keys and values must not be used afterwards.
void TTagConNode::ClearKeys()
{
  if (Kind == nkRoot) static_cast<TTagConRoot*>(this)->Keys.clear();
}

void TTagConNode::ClearVals()
{
  if (Kind == nkKey) static_cast<TTagConKey*>(this)->Vals.clear();
}

// ---------------------------------------------------------------------------
// The side content

TTagContent::TTagContent(TFileSession& ASession) : TFileContent(ASession), FRoot(TagConNodeCreate(nkRoot))
{
  // Runs here, where a virtual call already reaches this class's NeedHigh; during the base
  // constructor it would not.
  InitNeeds();
}

TTagContent::~TTagContent() { LocalDestroy(); }

void TTagContent::NeedsChanged()
{
  TFileContent::NeedsChanged();
  // The count is tested first, so need 1 is asked about only once it exists.
  if (NeedCount() < 2 || !GetNeeds(1) || FRoot->GetKeyCount() == 0) return;
  // Rows that show these nodes go first.
  if (auto* session = dynamic_cast<TTagSession*>(&Session())) session->SetMapNeeds(TTagMapNeed::needMapItems);
  // Destroys the nodes themselves, hence the notice to the session before it.
  FRoot->ClearKeys();
}

void TTagContent::SetEntryNil()
{
  LocalDestroy();
  TFileContent::SetEntryNil();
}

void TTagContent::LocalCreate()
{
  // Only one path is remembered, so the previous local file has to go before its name is
  // overwritten.
  LocalDestroy();
  FLocalSpec = VtGetTempFilename({}, {});
  FLocalIsTemp = true;
}

void TTagContent::LocalDestroy()
{
  // An empty path means no local file is held, which makes repeated calls harmless.
  if (FLocalSpec.empty()) return;
  if (FLocalIsTemp) VtDeleteFile(FLocalSpec);
  else if (FLocalEntry) VfsManager()->ReleaseReadFile(FLocalEntry.get());
  FLocalEntry.reset();
  FLocalSpec.clear();
  FLocalIsTemp = false;
}

void TTagContent::ProcessNeedRun(TJob* Job, int Need)
{
  TFileContent::ProcessNeedRun(Job, Need);
  if (Need != 1) return;
  // Runs on every way out, including the early return for a side without a source and an exception
  // from the reader.
  const auto loaded = VtOnScopeExit([this] { SetLoadedPending(); });
  TStream* clip = GetClipStream();
  // Without a clipboard stream the cast gives null, so no separate test is needed.
  if (dynamic_cast<TFileUtf8MemoryStream*>(clip)) throw EVtException(VtLoadResString(SFileUnsupportedType));
  IVfsEntry* entry = Entry();
  if (!clip && !entry) return;
  ProcessFileRun(Job);
  LocalDestroy();
  std::string command;
  if (const auto* format = dynamic_cast<const TConvertFileFormat*>(Format())) command = format->GetConvertLoadCmdLine();

  if (!command.empty()) {
    FLocalIsTemp = true;
    // The path is recorded before the conversion starts, so if that throws, a later LocalDestroy
    // can still delete the file.
    FLocalSpec = VtGetTempFilename({}, entry ? DvExtractFileExt(Spec()) : std::string());
    ProcessConvertExternalContent(Job, command, entry, clip, FLocalSpec);
  } else if (entry) {
    FLocalSpec = VfsManager()->GetReadFile(Job->Context(), entry)->GetResult().String;
    // Holds the entry, so LocalDestroy can release the cached copy of exactly this one even if the
    // side's entry has changed since.
    FLocalEntry = IVfsEntryRef(entry);
    EntryChanged();
  } else {
    // The clipboard stream cannot be null here: with no entry either, the method has already
    // returned.
    LocalCreate();
    TVtFileStream file(FLocalSpec, fmCreate, 0600);
    // An earlier reader may have left the stream anywhere, and the file needs its bytes from the
    // start.
    clip->SetPosition(0);
    VtStreamCopy(*clip, file);
  }
  // The stream that wrote a clipboard copy has been destroyed at the end of its block, so the
  // reader does not open a file still being written.
  ProcessItemsRun(Job);
}
