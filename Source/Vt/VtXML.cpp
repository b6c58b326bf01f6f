// The XML document model, reader and writer.

#include "VtXML.h"

#include "VtLineParse.h"
#include "VtScopeGuard.h"
#include "VtStrProcsConvert.h"
#include "VtUtf8.h"

#include <unicode/coll.h>
#include <unicode/locid.h>

#include <sys/mman.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <span>
#include <unordered_map>
#include <unordered_set>

namespace {

const std::string EmptyStr;

// The platform's case-sensitive collation. The root locale keeps written
// files the same on every machine; one collator per thread, as ICU collators
// must not be shared.
int CollateCompare(std::string_view A, std::string_view B)
{
  thread_local std::unique_ptr<icu::Collator> collator = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::Collator> c(icu::Collator::createInstance(icu::Locale::getRoot(), status));
    if (c) c->setStrength(icu::Collator::TERTIARY);
    return c;
  }();
  if (!collator) return A.compare(B);
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult r = collator->compareUTF8(icu::StringPiece(A.data(), static_cast<std::int32_t>(A.size())),
                                                   icu::StringPiece(B.data(), static_cast<std::int32_t>(B.size())), status);
  if (U_FAILURE(status)) return A.compare(B);
  return r;
}

[[noreturn]] void RaiseInvalidInsert()
{
  throw EInvalidInsert("Invalid XML node insertion");
}

}  // namespace

// ---------------------------------------------------------------------------
// Where the tree parser places nodes
//
// A document's nodes are made in one go and are mostly freed in one go; one
// allocation each cost more than the reading (the allocator's work, and a
// page fault for every 4 KiB it handed out). The arena places them one after
// the other in chunks instead. A chunk is aligned to its power-of-two size,
// so that a node finds its chunk from its address and the size it keeps;
// the chunk counts the nodes that live in it and is freed with the last one.
// The first chunk is small, for the many small documents (settings, format
// definitions); each next one doubles, up to 2 MiB, which the kernel may back
// with one huge page.

class TVtXMLNodeArena {
public:
  struct TChunk {
    // Nodes alive in the chunk, plus HeldBias while the arena places nodes
    // in it: the arena counts the nodes it places on its own and settles
    // when it lets the chunk go, so that placing a node costs no atomic
    // operation.
    std::atomic<std::int64_t> Live;
  };
  static constexpr std::int64_t HeldBias = std::int64_t(1) << 40;
  static constexpr std::uint8_t FirstChunkShift = 13;  // 8 KiB
  static constexpr std::uint8_t LastChunkShift = 21;   // 2 MiB, one huge page
  static constexpr std::size_t ChunkHeader = 64;       // the count on a cache line of its own

  static void Release(TChunk* Chunk, std::int64_t Count)
  {
    if (Chunk->Live.fetch_sub(Count, std::memory_order_acq_rel) != Count) return;
    Chunk->~TChunk();
    std::free(Chunk);
  }

  TVtXMLNodeArena() = default;
  TVtXMLNodeArena(const TVtXMLNodeArena&) = delete;
  TVtXMLNodeArena& operator=(const TVtXMLNodeArena&) = delete;
  ~TVtXMLNodeArena() { LetGo(); }

  // A node made in the current chunk (a new chunk when it is full); a
  // constructor that raises leaves its room unused.
  template <class T, class... TArgs>
  std::unique_ptr<TVtXMLNode> Make(TArgs&&... Args)
  {
    // Every place stays aligned to 8 bytes, which every node needs.
    static_assert(alignof(T) <= 8 && sizeof(T) < (std::size_t(1) << FirstChunkShift) - ChunkHeader);
    constexpr std::size_t size = (sizeof(T) + 7) & ~std::size_t(7);
    if (static_cast<std::size_t>(FEnd - FNext) < size) NewChunk();
    T* const node = ::new (FNext) T(std::forward<TArgs>(Args)...);
    FNext += size;
    node->FChunkShift = FShift;
    ++FPlaced;
    return std::unique_ptr<TVtXMLNode>(node);
  }

  // Room for an element's node array after an 8-byte header that keeps the
  // chunk's size (VtXMLFreeNodeArray reads it); nullptr when the array is
  // too large for the chunks, which would waste most of one.
  void* PlaceArray(std::size_t Bytes)
  {
    const std::size_t size = 8 + ((Bytes + 7) & ~std::size_t(7));
    if (size > (std::size_t(1) << FirstChunkShift) / 4) return nullptr;
    if (static_cast<std::size_t>(FEnd - FNext) < size) NewChunk();
    auto* const header = reinterpret_cast<std::uint64_t*>(FNext);
    *header = FShift;
    FNext += size;
    ++FPlaced;
    return header + 1;
  }

private:
  void NewChunk()
  {
    const std::uint8_t shift = FChunk ? std::min<std::uint8_t>(FShift + 1, LastChunkShift) : FirstChunkShift;
    const std::size_t size = std::size_t(1) << shift;
    void* const memory = std::aligned_alloc(size, size);
    if (!memory) throw std::bad_alloc();
    // Backed by a huge page where the kernel offers them for the asking; a
    // refusal changes nothing but the number of faults.
    if (shift == LastChunkShift) madvise(memory, size, MADV_HUGEPAGE);
    LetGo();
    FChunk = ::new (memory) TChunk{HeldBias};
    FShift = shift;
    FNext = static_cast<char*>(memory) + ChunkHeader;
    FEnd = static_cast<char*>(memory) + size;
  }
  void LetGo()
  {
    if (!FChunk) return;
    Release(FChunk, HeldBias - FPlaced);
    FChunk = nullptr;
    FPlaced = 0;
  }

  TChunk* FChunk = nullptr;
  std::uint8_t FShift = 0;
  std::int64_t FPlaced = 0;  // nodes placed in FChunk, not yet in its count
  char* FNext = nullptr;
  char* FEnd = nullptr;
};

void TVtXMLNode::operator delete(TVtXMLNode* Node, std::destroying_delete_t)
{
  void* const storage = dynamic_cast<void*>(Node);  // where the most derived object starts
  const std::uint8_t shift = Node->FChunkShift;
  Node->~TVtXMLNode();
  if (shift == 0) {
    ::operator delete(storage);
    return;
  }
  const auto address = reinterpret_cast<std::uintptr_t>(storage) & ~((std::uintptr_t(1) << shift) - 1);
  TVtXMLNodeArena::Release(reinterpret_cast<TVtXMLNodeArena::TChunk*>(address), 1);
}

namespace {

// The arena whose chunks take the node arrays made on this thread, while the
// tree parser hands an element its nodes.
thread_local TVtXMLNodeArena* PlacingArrays = nullptr;

}  // namespace

void* VtXMLAllocateNodeArray(std::size_t Bytes)
{
  if (PlacingArrays)
    if (void* const placed = PlacingArrays->PlaceArray(Bytes)) return placed;
  auto* const header = static_cast<std::uint64_t*>(::operator new(8 + Bytes));
  *header = 0;  // an allocation of its own
  return header + 1;
}

void VtXMLFreeNodeArray(void* Array) noexcept
{
  std::uint64_t* const header = static_cast<std::uint64_t*>(Array) - 1;
  const std::uint64_t shift = *header;
  if (shift == 0) {
    ::operator delete(header);
    return;
  }
  const auto address = reinterpret_cast<std::uintptr_t>(header) & ~((std::uintptr_t(1) << shift) - 1);
  TVtXMLNodeArena::Release(reinterpret_cast<TVtXMLNodeArena::TChunk*>(address), 1);
}

void* TVtXMLNode::operator new(std::size_t Size)
{
  return ::operator new(Size);
}

void TVtXMLNode::operator delete(void* P)
{
  ::operator delete(P);
}

// ---------------------------------------------------------------------------
// TVtXMLNode

int TVtXMLNode::GetIndex() const
{
  if (!FParent) return -1;
  const auto& nodes = FParent->FNodes;
  for (int i = static_cast<int>(nodes.size()) - 1; i >= 0; --i)
    if (nodes[i].get() == this) return i;
  return -1;
}

int TVtXMLNode::GetChildIndex() const
{
  if (!FParent) return -1;
  const auto& nodes = FParent->FNodes;
  for (int i = static_cast<int>(nodes.size()) - 1; i >= FParent->FAttrCount; --i)
    if (nodes[i].get() == this) return i - FParent->FAttrCount;
  return -1;
}

TVtXMLNode* TVtXMLNode::FirstChild() const
{
  return GetChildCount() > 0 ? Child(0) : nullptr;
}

TVtXMLNode* TVtXMLNode::NextSibling() const
{
  const int index = GetChildIndex();
  if (index < 0 || index + 1 >= FParent->FChildCount) return nullptr;
  return FParent->Child(index + 1);
}

bool TVtXMLNode::IsAncestor(const TVtXMLNode* Node) const
{
  for (const TVtXMLNode* p = this; p; p = p->FParent)
    if (p->FParent == Node) return true;
  return false;
}

bool TVtXMLNode::Find(TVtXMLKind AKind, std::string_view Name, int& NodeIndex) const
{
  const int count = NodeCount();
  for (int i = 0; i < count; ++i) {
    const TVtXMLNode* node = GetNodes(i);
    if (node->FKind == AKind && node->GetId() == Name) {
      NodeIndex = i;
      return true;
    }
  }
  NodeIndex = AKind == xmlAttr ? 0 : GetAttrCount();
  return false;
}

TVtXMLAttr* TVtXMLNode::AttrOf(std::string_view Name) const
{
  const int count = GetAttrCount();
  for (int i = 0; i < count; ++i) {
    TVtXMLNode* node = GetNodes(i);
    if (node->FKind == xmlAttr && node->GetId() == Name) return static_cast<TVtXMLAttr*>(node);
  }
  return nullptr;
}

TVtXMLElement* TVtXMLNode::ElementOf(std::string_view Name, bool Create)
{
  const int first = GetAttrCount(), last = NodeCount();
  for (int i = first; i < last; ++i) {
    TVtXMLNode* node = GetNodes(i);
    if (node->FKind == xmlElement && node->GetId() == Name) return static_cast<TVtXMLElement*>(node);
  }
  return Create ? AddElement(std::string(Name)) : nullptr;
}

TVtXMLNode* TVtXMLNode::NodeOf(std::string_view Path)
{
  TVtXMLNode* node = this;
  while (!Path.empty() && node) {
    const std::size_t slash = Path.find('/');
    const std::string_view segment = Path.substr(0, slash);
    Path = slash == std::string_view::npos ? std::string_view() : Path.substr(slash + 1);
    if (segment == "text()") {
      TVtXMLNode* found = nullptr;
      for (int i = 0; i < node->GetChildCount() && !found; ++i)
        if (node->Child(i)->FKind == xmlText) found = node->Child(i);
      node = found;
    } else {
      node = node->ElementOf(segment, false);
    }
    if (slash != std::string_view::npos && Path.empty()) return nullptr;  // trailing "/"
  }
  return node;
}

TVtXMLAttr* TVtXMLNode::AddAttr(std::string Name, std::string Value)
{
  return Add(std::make_unique<TVtXMLAttr>(std::move(Name), std::move(Value)));
}

TVtXMLElement* TVtXMLNode::AddElement(std::string Name)
{
  return Add(std::make_unique<TVtXMLElement>(std::move(Name)));
}

void TVtXMLNode::CheckInsert(const TVtXMLNode& Node) const
{
  if (FKind != xmlElement || &Node == this || IsAncestor(&Node)) RaiseInvalidInsert();
}

void TVtXMLNode::Attach(int AChildIndex, std::unique_ptr<TVtXMLNode> Node)
{
  const int attrs = GetAttrCount();
  int index;
  if (Node->FKind == xmlAttr) index = std::clamp(AChildIndex, 0, attrs);
  else index = attrs + std::clamp(AChildIndex, 0, GetChildCount());
  InsertEx(index, std::move(Node));
}

TVtXMLElement* TVtXMLNode::InsertElement(int AChildIndex, std::string Name)
{
  return InsertChild(AChildIndex, std::make_unique<TVtXMLElement>(std::move(Name)));
}

std::unique_ptr<TVtXMLNode> TVtXMLNode::Delete()
{
  if (!FParent) return nullptr;
  const int index = GetIndex();
  if (index >= 0) return FParent->DeleteEx(index);
  FParent = nullptr;  // a clone that was never inserted
  return nullptr;
}

void TVtXMLNode::Free()
{
  // This node is destroyed with self; nothing of it is touched afterwards.
  const std::unique_ptr<TVtXMLNode> self = Delete();
}

void TVtXMLNode::MoveTo(int AChildIndex, TVtXMLElement* NewParent)
{
  if (!NewParent) NewParent = FParent;
  if (!NewParent) return;
  if (NewParent == FParent && GetChildIndex() == AChildIndex) return;
  if (NewParent == this || NewParent->IsAncestor(this) || GetIndex() < 0) RaiseInvalidInsert();
  NewParent->Attach(AChildIndex, Delete());
}

void TVtXMLNode::Clear()
{
  if (NodeCount() == 0) return;
  ClearEx();
  Changed();
}

bool TVtXMLNode::Cleanup()
{
  if (NodeCount() != 0 || !FParent) return false;
  const int index = GetIndex();
  if (index < 0) return false;  // a clone that was never inserted
  FParent->DeleteEx(index);      // the answer goes: this node is freed
  return true;
}

std::unique_ptr<TVtXMLNode> TVtXMLNode::Clone(TVtXMLElement* NewParent) const
{
  std::unique_ptr<TVtXMLNode> node = NewInstance();
  node->AssignEx(*this);
  node->FParent = NewParent;
  return node;
}

void TVtXMLNode::Assign(const TVtXMLNode& Source)
{
  if (Equals(&Source)) return;
  AssignEx(Source);
  Changed();
}

bool TVtXMLNode::Equals(const TVtXMLNode* Other) const
{
  if (!Other) return false;
  if (Other == this) return true;
  const int count = NodeCount();
  if (FKind != Other->FKind || count != Other->NodeCount() || GetId() != Other->GetId() || GetVal() != Other->GetVal())
    return false;
  for (int i = 0; i < count; ++i)
    if (!GetNodes(i)->Equals(Other->GetNodes(i))) return false;
  return true;
}

std::string TVtXMLNode::AttrStr(std::string_view Name) const
{
  const TVtXMLAttr* attr = AttrOf(Name);
  return attr ? attr->GetVal() : std::string();
}

std::int32_t TVtXMLNode::AttrInt(std::string_view Name) const
{
  const TVtXMLAttr* attr = AttrOf(Name);
  std::int32_t n = 0;
  if (!attr || !TryStrToInt(attr->GetVal(), n)) return 0;
  return n;
}

bool TVtXMLNode::AttrBool(std::string_view Name) const
{
  const TVtXMLAttr* attr = AttrOf(Name);
  if (!attr) return false;
  const std::string& s = attr->GetVal();
  std::int32_t n;
  if (TryStrToInt(s, n)) return n != 0;
  const double x = VtStrToFloatDef(s, std::numeric_limits<double>::quiet_NaN());
  if (!std::isnan(x)) return x != 0;
  return VtAsciiSameText(s, "True");
}

void TVtXMLNode::AttrSetVal(std::string_view Name, std::string_view Value, bool Remove)
{
  int index;
  if (Find(xmlAttr, Name, index)) {
    if (Remove) DeleteEx(index);  // the answer goes: the attribute is freed
    else GetNodes(index)->SetVal(Value);
  } else if (!Remove) {
    if (FKind != xmlElement) RaiseInvalidInsert();
    InsertEx(0, std::make_unique<TVtXMLAttr>(std::string(Name), std::string(Value)));
  }
}

void TVtXMLNode::AttrSetInt(std::string_view Name, std::int32_t Value)
{
  AttrSetVal(Name, std::to_string(Value), Value == 0);
}

void TVtXMLNode::AttrSetBool(std::string_view Name, bool Value)
{
  AttrSetVal(Name, "True", !Value);
}

void TVtXMLNode::SetId(std::string_view Value)
{
  if (GetId() == Value) return;
  SetIdEx(std::string(Value));
  Changed();
}

void TVtXMLNode::SetVal(std::string_view Value)
{
  if (GetVal() == Value) return;
  SetValEx(std::string(Value));
  Changed();
}

void TVtXMLNode::SortChild(TVtXMLSortBigger Bigger, void* Data, int First, int Last)
{
  First = std::max(First, 0);
  Last = std::min(Last, GetChildCount() - 1);
  if (First >= Last) return;
  if (!Bigger) Bigger = SortChildBigger;
  VtQuickSort(
      First, Last, [this, Bigger, Data](int A, int B) { return Bigger(Child(A), Child(B), Data); },
      [this](int A, int B) { SwapEx(ChildToNodeIndex(A), ChildToNodeIndex(B)); });
}

bool TVtXMLNode::SortChildBigger(const TVtXMLNode* Node1, const TVtXMLNode* Node2, void* Data)
{
  std::int32_t n1, n2;
  if (VtTryIdToInt(Node1->GetId(), n1) && VtTryIdToInt(Node2->GetId(), n2)) return n1 > n2;
  return CollateCompare(Node1->GetId(), Node2->GetId()) > 0;
}

void TVtXMLNode::AssignEx(const TVtXMLNode& Source) {}

void TVtXMLNode::Changed()
{
  if (FParent) FParent->Changed();
}

void TVtXMLNode::ClearEx() {}
std::unique_ptr<TVtXMLNode> TVtXMLNode::DeleteEx(int NodeIndex) { return nullptr; }
TVtXMLNode* TVtXMLNode::InsertEx(int NodeIndex, std::unique_ptr<TVtXMLNode> Node) { return nullptr; }
void TVtXMLNode::SwapEx(int NodeIndex1, int NodeIndex2) {}
int TVtXMLNode::GetAttrCount() const { return 0; }
int TVtXMLNode::GetChildCount() const { return 0; }
const std::string& TVtXMLNode::GetId() const { return EmptyStr; }
void TVtXMLNode::SetIdEx(std::string Value) {}
TVtXMLNode* TVtXMLNode::GetNodes(int NodeIndex) const { return nullptr; }
const std::string& TVtXMLNode::GetVal() const { return EmptyStr; }
void TVtXMLNode::SetValEx(std::string Value) {}

// ---------------------------------------------------------------------------
// Value nodes

void TVtXMLValNode::AssignEx(const TVtXMLNode& Source)
{
  TVtXMLNode::AssignEx(Source);
  FVal = Source.GetVal();
}

void TVtXMLIDValNode::AssignEx(const TVtXMLNode& Source)
{
  TVtXMLValNode::AssignEx(Source);
  FId = Source.GetId();
}

std::unique_ptr<TVtXMLNode> TVtXMLAttr::NewInstance() const { return std::make_unique<TVtXMLAttr>(); }
std::unique_ptr<TVtXMLNode> TVtXMLDocType::NewInstance() const { return std::make_unique<TVtXMLDocType>(); }
std::unique_ptr<TVtXMLNode> TVtXMLInstruction::NewInstance() const { return std::make_unique<TVtXMLInstruction>(); }
std::unique_ptr<TVtXMLNode> TVtXMLComment::NewInstance() const { return std::make_unique<TVtXMLComment>(); }
std::unique_ptr<TVtXMLNode> TVtXMLData::NewInstance() const { return std::make_unique<TVtXMLData>(); }
std::unique_ptr<TVtXMLNode> TVtXMLText::NewInstance() const { return std::make_unique<TVtXMLText>(); }

// ---------------------------------------------------------------------------
// TVtXMLElement

TVtXMLElement::~TVtXMLElement()
{
  TVtXMLElement::ClearEx();
}

std::unique_ptr<TVtXMLNode> TVtXMLElement::NewInstance() const { return std::make_unique<TVtXMLElement>(); }

void TVtXMLElement::AssignEx(const TVtXMLNode& Source)
{
  if (&Source == this) return;
  // The copies are made before clearing: Source may be one of our own nodes.
  TVtXMLNodeArray copies;
  const int count = Source.NodeCount();
  copies.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) copies.push_back(Source.GetNodes(i)->Clone(this));
  std::string name = Source.GetId();
  const int attrs = Source.GetAttrCount();
  ClearEx();
  FId = std::move(name);
  FNodes = std::move(copies);
  FAttrCount = attrs;
  FChildCount = count - attrs;
}

void TVtXMLElement::ClearEx()
{
  TVtXMLNodeArray nodes;
  nodes.swap(FNodes);
  FAttrCount = 0;
  FChildCount = 0;
  // Freed from the last to the first. A node's destructor never looks at
  // its parent, so their Parent pointers need not be cleared first.
  while (!nodes.empty()) nodes.pop_back();
}

std::unique_ptr<TVtXMLNode> TVtXMLElement::DeleteEx(int NodeIndex)
{
  if (NodeIndex < 0 || NodeIndex >= static_cast<int>(FNodes.size())) return nullptr;
  std::unique_ptr<TVtXMLNode> node = std::move(FNodes[static_cast<std::size_t>(NodeIndex)]);
  node->FParent = nullptr;
  if (node->Kind() == xmlAttr) --FAttrCount;
  else --FChildCount;
  FNodes.erase(FNodes.begin() + NodeIndex);
  Changed();
  return node;
}

void TVtXMLElement::Grow()
{
  if (FNodes.size() == FNodes.capacity())
    FNodes.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(FNodes.size()), 10)));
}

TVtXMLNode* TVtXMLElement::InsertEx(int NodeIndex, std::unique_ptr<TVtXMLNode> Node)
{
  NodeIndex = std::clamp(NodeIndex, 0, static_cast<int>(FNodes.size()));
  Grow();
  TVtXMLNode* const node = Node.get();
  node->FParent = this;
  FNodes.insert(FNodes.begin() + NodeIndex, std::move(Node));
  if (node->Kind() == xmlAttr) ++FAttrCount;
  else ++FChildCount;
  Changed();
  return node;
}

void TVtXMLElement::AppendLoaded(std::unique_ptr<TVtXMLNode>* First, std::unique_ptr<TVtXMLNode>* Last)
{
  FNodes.reserve(FNodes.size() + static_cast<std::size_t>(Last - First));
  for (; First != Last; ++First) {
    std::unique_ptr<TVtXMLNode>& node = *First;
    node->FParent = this;
    if (node->Kind() == xmlAttr) {
      FNodes.insert(FNodes.begin() + FAttrCount, std::move(node));
      ++FAttrCount;
    } else {
      FNodes.push_back(std::move(node));
      ++FChildCount;
    }
  }
}

void TVtXMLElement::SwapEx(int NodeIndex1, int NodeIndex2)
{
  if (NodeIndex1 == NodeIndex2) return;
  std::swap(FNodes.at(NodeIndex1), FNodes.at(NodeIndex2));
  Changed();
}

TVtXMLNode* TVtXMLElement::GetNodes(int NodeIndex) const
{
  return NodeIndex >= 0 && NodeIndex < static_cast<int>(FNodes.size()) ? FNodes[static_cast<std::size_t>(NodeIndex)].get() : nullptr;
}

// ---------------------------------------------------------------------------
// TVtXMLTree

namespace {

int SortPriority(TVtXMLKind Kind)
{
  switch (Kind) {
    case xmlAttr: return 0;
    case xmlInstruction: return 1;
    case xmlDocType: return 2;
    case xmlComment: return 3;
    case xmlText:
    case xmlData: return 4;
    case xmlElement: return 5;
  }
  return 5;
}

// Id and Val of every descendant in document order.
void AppendDescendants(const TVtXMLNode* Node, std::string& S)
{
  for (int i = 0; i < Node->NodeCount(); ++i) {
    const TVtXMLNode* node = Node->Nodes(i);
    S += node->Id();
    S += node->Val();
    AppendDescendants(node, S);
  }
}

bool SortBigger(const TVtXMLNode* Node1, const TVtXMLNode* Node2)
{
  const int p1 = SortPriority(Node1->Kind()), p2 = SortPriority(Node2->Kind());
  if (p1 != p2) return p1 > p2;
  int c = CollateCompare(Node1->Id(), Node2->Id());
  if (c == 0) c = CollateCompare(Node1->Val(), Node2->Val());
  if (c == 0 && Node1->NodeCount() + Node2->NodeCount() > 0) {
    std::string s1, s2;
    AppendDescendants(Node1, s1);
    AppendDescendants(Node2, s2);
    c = CollateCompare(s1, s2);
  }
  return c > 0;
}

void SortNodes(TVtXMLNode* Node)
{
  const int count = Node->NodeCount();
  for (int i = 0; i < count; ++i) {
    TVtXMLNode* node = Node->Nodes(i);
    if (node->Kind() == xmlElement) SortNodes(node);
  }
  if (count > 1)
    VtQuickSort(
        0, count - 1, [Node](int A, int B) { return SortBigger(Node->Nodes(A), Node->Nodes(B)); },
        [Node](int A, int B) { Node->SwapEx(A, B); });
}

}  // namespace

std::unique_ptr<TVtXMLNode> TVtXMLTree::NewInstance() const { return std::make_unique<TVtXMLTree>(); }
std::unique_ptr<TVtXMLNode> TVtXMLSimpleTree::NewInstance() const { return std::make_unique<TVtXMLSimpleTree>(); }

void TVtXMLTree::Init()
{
  CodePage = CP_DEFAULT;
  LineEnding = "\n";
  Modified = false;
  ClearEx();
}

void TVtXMLTree::LoadFromStream(TStream& Stream)
{
  Init();
  const auto unmodified = VtOnScopeExit([this] { Modified = false; });
  TVtXMLTreeParser parser(&Stream, *this);
  parser.Execute();
}

void TVtXMLTree::Sort()
{
  SortNodes(this);
}

void TVtXMLTree::Changed()
{
  TVtXMLElement::Changed();
  Modified = true;
}

void TVtXMLTree::Fixup(TVtXMLKind Kind, std::string& Value)
{
  if (Kind == xmlAttr && HandlesDv3()) Value = VtPercentDecode(std::move(Value));
}

// ---------------------------------------------------------------------------
// Writer

namespace {

// The length of the well-formed UTF-8 sequence at P; 0 when none starts there.
int Utf8SequenceAt(const unsigned char* P, const unsigned char* End)
{
  const auto* p = reinterpret_cast<const char*>(P);
  return std::max(0, VtUtf8SequenceLength(p, reinterpret_cast<const char*>(End)));
}

// Decodes the UTF-8 sequence at P and answers its length. The line reader
// and VtXMLEncode hand out valid UTF-8; a byte that starts no well-formed
// sequence decodes alone as U+FFFD.
int DecodeUtf8(const char* P, const char* End, std::uint32_t& C)
{
  const char* p = P;
  const char32_t c = VtUtf8Next(p, End);
  C = c == VtUtf8Bad ? VtReplacementChar : c;
  return static_cast<int>(p - P);
}

// Code in upper-case hexadecimal, at least MinDigits digits.
std::string UpperHex(std::uint32_t Code, std::size_t MinDigits = 1)
{
  char digits[8];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, Code, 16);
  std::string r(digits, end);
  for (char& d : r)
    if (d >= 'a') d = static_cast<char>(d - 32);
  if (r.size() < MinDigits) r.insert(0, MinDigits - r.size(), '0');
  return r;
}

// "&#x", the code in upper-case hexadecimal, ";".
void AppendCharRef(std::string& S, std::uint32_t Code)
{
  S += "&#x";
  S += UpperHex(Code);
  S += ';';
}

// Which characters a legacy code page holds: a character is held when it
// converts without error and converts back to itself (a converter that
// substitutes a look-alike or a question mark fails the way back). Each
// character is tried once per writer.
class TCodePageRepertoire {
public:
  explicit TCodePageRepertoire(TVtCodePage CodePage) : FCodePage(CodePage), FBmp(0x10000, Unknown) {}

  bool Holds(std::uint32_t Code)
  {
    if (Code < 0x10000) {
      std::uint8_t& known = FBmp[Code];
      if (known == Unknown) known = Try(Code) ? Yes : No;
      return known == Yes;
    }
    const auto found = FOthers.find(Code);
    if (found != FOthers.end()) return found->second;
    return FOthers[Code] = Try(Code);
  }
  TVtCodePage CodePage() const { return FCodePage; }

private:
  enum : std::uint8_t { Unknown, Yes, No };

  bool Try(std::uint32_t Code) const
  {
    std::u16string wide;
    if (Code < 0x10000) {
      wide += static_cast<char16_t>(Code);
    } else {
      wide += static_cast<char16_t>(0xD800 + ((Code - 0x10000) >> 10));
      wide += static_cast<char16_t>(0xDC00 + ((Code - 0x10000) & 0x3FF));
    }
    bool error = false;
    const std::string bytes = VtWideToAnsiStr(error, wide, FCodePage);
    if (error || bytes.empty()) return false;
    return VtAnsiToWideStr(error, bytes, FCodePage) == wide && !error;
  }

  const TVtCodePage FCodePage;
  std::vector<std::uint8_t> FBmp;
  std::unordered_map<std::uint32_t, bool> FOthers;
};

class TXMLWriter {
public:
  TXMLWriter(TStream& Stream, TVtCodePage CodePage, const std::string& LineEnding)
      : FLines(Stream, CodePage == CP_DEFAULT ? CP_UTF8 : CodePage), FEnding(LineEnding), FFixup(LineEnding != "\n")
  {
    // UTF-8 and UTF-16 hold every character; only legacy code pages are checked.
    if (FLines.CodePage() != CP_UTF8 && !VtCodePageIsUTF16(FLines.CodePage()))
      FRepertoire = std::make_unique<TCodePageRepertoire>(FLines.CodePage());
    FOut.reserve(BufferSize + 4096);
  }

  void Node(const TVtXMLNode* Node, int Level, bool Indent);
  void Flush()
  {
    WriteOut();
    FLines.Flush();
  }

private:
  static constexpr std::size_t BufferSize = 65536;

  void Tabs(int Level) { FOut.append(static_cast<std::size_t>(Level), '\t'); }
  // A value, every LF written as the document's line ending.
  void Value(std::string_view S)
  {
    if (!FFixup) {
      FOut += S;
      return;
    }
    for (std::size_t lf; (lf = S.find('\n')) != std::string_view::npos; S.remove_prefix(lf + 1)) {
      FOut += S.substr(0, lf);
      FOut += FEnding;
    }
    FOut += S;
  }
  // A text or attribute value escaped with VtXMLEncode (and so UTF-8): in a
  // legacy code page every character the code page lacks becomes a reference.
  void Escaped(const std::string& Encoded);
  void Element(const TVtXMLNode* Node, int Level, bool Indent);
  void Piece()
  {
    if (FOut.size() >= BufferSize) WriteOut();
  }
  // Hands the collected text to the line writer. In a legacy code page what
  // is left unescaped (markup, names, comments) must be held by it.
  void WriteOut();

  TVtLineWriter FLines;
  const std::string& FEnding;
  const bool FFixup;
  std::unique_ptr<TCodePageRepertoire> FRepertoire;  // legacy code pages only
  std::string FOut;
};

void TXMLWriter::Escaped(const std::string& Encoded)
{
  if (!FRepertoire) {
    Value(Encoded);
    return;
  }
  const auto* const begin = reinterpret_cast<const unsigned char*>(Encoded.data());
  const auto* const end = begin + Encoded.size();
  std::string held;
  held.reserve(Encoded.size());
  for (const unsigned char* p = begin; p < end;) {
    if (*p < 0x80 && FRepertoire->Holds(*p)) {
      held += static_cast<char>(*p++);
      continue;
    }
    std::uint32_t code;
    const int length = DecodeUtf8(reinterpret_cast<const char*>(p), reinterpret_cast<const char*>(end), code);
    if (FRepertoire->Holds(code)) {
      held.append(reinterpret_cast<const char*>(p), static_cast<std::size_t>(length));
    } else if (code < 0x10000) {
      AppendCharRef(held, code);
    } else {
      AppendCharRef(held, 0xD800 + ((code - 0x10000) >> 10));
      AppendCharRef(held, 0xDC00 + ((code - 0x10000) & 0x3FF));
    }
    p += length;
  }
  Value(held);
}

void TXMLWriter::WriteOut()
{
  if (FOut.empty()) return;
  if (FRepertoire) {
    const char* const end = FOut.data() + FOut.size();
    for (const char* p = FOut.data(); p < end;) {
      std::uint32_t code;
      p += DecodeUtf8(p, end, code);
      if (!FRepertoire->Holds(code))
        throw EConvertError(Format(VtLoadResString(SCharNotInCodePage),
                                   {UpperHex(code, 4), static_cast<std::int64_t>(FRepertoire->CodePage())}));
    }
  }
  bool error = false;
  FLines.NextLine(error, TVtLine{FOut, leNone});
  FOut.clear();
}

void TXMLWriter::Node(const TVtXMLNode* Node, int Level, bool Indent)
{
  if (Indent) Tabs(Level);
  switch (Node->Kind()) {
    case xmlComment:
      FOut += "<!--";
      Value(Node->Val());
      FOut += "-->";
      break;
    case xmlData:
      FOut += "<![CDATA[";
      Value(Node->Val());
      FOut += "]]>";
      break;
    case xmlDocType:
    case xmlInstruction: {
      const bool pi = Node->Kind() == xmlInstruction;
      FOut += pi ? "<?" : "<!";
      FOut += Node->Id();
      if (!Node->Val().empty()) {
        FOut += ' ';
        Value(Node->Val());
      }
      FOut += pi ? "?>" : ">";
      break;
    }
    case xmlText:
      Escaped(VtXMLEncode(Node->Val(), '\0'));
      break;
    case xmlElement:
      Element(Node, Level, Indent);
      break;
    case xmlAttr:
      break;
  }
  if (Indent) FOut += FEnding;
  Piece();
}

void TXMLWriter::Element(const TVtXMLNode* Node, int Level, bool Indent)
{
  FOut += '<';
  FOut += Node->Id();
  const int attrs = Node->AttrCount();
  bool childIndent = Indent;
  for (int i = 0; i < attrs; ++i) {
    const TVtXMLNode* attr = Node->Attrs(i);
    FOut += ' ';
    FOut += attr->Id();
    FOut += "=\"";
    Escaped(VtXMLEncode(attr->Val(), '"'));
    FOut += '"';
    if (attr->Id() == "xml:space") {
      if (attr->Val() == "preserve") childIndent = false;
      else if (attr->Val() == "default") childIndent = true;
    }
  }
  const int children = Node->ChildCount();
  if (children == 0) {
    FOut += "/>";
    return;
  }
  FOut += '>';
  if (children == 1 && Node->Child(0)->Kind() == xmlText) childIndent = false;
  if (childIndent) FOut += FEnding;
  for (int i = 0; i < children; ++i) {
    const TVtXMLNode* child = Node->Child(i);
    // Two texts in a row would read back as one; the reader ends a text at
    // a CDATA section, and an empty one adds nothing.
    if (i > 0 && child->Kind() == xmlText && Node->Child(i - 1)->Kind() == xmlText) {
      if (childIndent) Tabs(Level + 1);
      FOut += "<![CDATA[]]>";
      if (childIndent) FOut += FEnding;
    }
    this->Node(child, Level + 1, childIndent);
  }
  if (childIndent) Tabs(Level);
  FOut += "</";
  FOut += Node->Id();
  FOut += '>';
}

}  // namespace

void TVtXMLTree::SaveToStream(TStream& Stream) const
{
  TXMLWriter writer(Stream, CodePage, LineEnding);
  for (int i = 0; i < ChildCount(); ++i) writer.Node(Child(i), 0, true);
  writer.Flush();
}

// ---------------------------------------------------------------------------
// Unit functions

std::string VtIntToId(std::int32_t N)
{
  return "_" + std::to_string(N);
}

bool VtTryIdToInt(std::string_view S, std::int32_t& N)
{
  N = 0;
  if (S.size() < 2 || S[0] != '_') return false;
  if (TryStrToInt(S.substr(1), N)) return true;
  N = 0;
  return false;
}

std::string VtXMLEncode(std::string_view S, char Quote)
{
  const bool quote = Quote == '"' || Quote == '\'';
  const auto* const p = reinterpret_cast<const unsigned char*>(S.data());
  const auto* const end = p + S.size();
  std::size_t i = 0;
  for (; i < S.size(); ++i) {
    const unsigned char c = p[i];
    if (c >= 0x80) {
      const int length = Utf8SequenceAt(p + i, end);
      if (length == 0) break;
      i += static_cast<std::size_t>(length - 1);
    } else if (c == '&' || c == '<' || c == '>' || (quote && c == static_cast<unsigned char>(Quote)) ||
               (c < 32 && c != '\t' && c != '\n' && c != '\r')) {
      break;
    }
  }
  if (i == S.size()) return std::string(S);
  std::string r(S.substr(0, i));
  r.reserve(S.size() + 16);
  for (; i < S.size(); ++i) {
    const char c = S[i];
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80) {
      const int length = Utf8SequenceAt(p + i, end);
      if (length == 0) {
        AppendCharRef(r, VtXMLByteRefFirst + b - 0x80);
      } else {
        r.append(S.substr(i, static_cast<std::size_t>(length)));
        i += static_cast<std::size_t>(length - 1);
      }
    } else if (c == '&') r += "&amp;";
    else if (c == '<') r += "&lt;";
    else if (quote && c == Quote) r += c == '"' ? "&quot;" : "&apos;";
    else if (c == '>' && i >= 2 && S[i - 1] == ']' && S[i - 2] == ']') r += "&gt;";
    else if (b < 32 && c != '\t' && c != '\n' && c != '\r') {
      r += "&#";
      r += std::to_string(b);
      r += ';';
    } else r += c;
  }
  return r;
}

std::string VtXMLAttrGetVal(const TVtXMLIDValDynArray& Attrs, std::string_view Name)
{
  for (const TVtXMLIDVal& attr : Attrs)
    if (attr.Id == Name) return attr.Val;
  return {};
}

// ---------------------------------------------------------------------------
// Character classes

namespace {

struct TCharRange {
  char16_t Lo, Hi;
};

// Appendix B of XML 1.0 (Second Edition).
const TCharRange BaseCharRanges[] = {
    {0x0041, 0x005A}, {0x0061, 0x007A}, {0x00C0, 0x00D6}, {0x00D8, 0x00F6}, {0x00F8, 0x0131},
    {0x0134, 0x013E}, {0x0141, 0x0148}, {0x014A, 0x017E}, {0x0180, 0x01C3}, {0x01CD, 0x01F0},
    {0x01F4, 0x01F5}, {0x01FA, 0x0217}, {0x0250, 0x02A8}, {0x02BB, 0x02C1}, {0x0386, 0x0386},
    {0x0388, 0x038A}, {0x038C, 0x038C}, {0x038E, 0x03A1}, {0x03A3, 0x03CE}, {0x03D0, 0x03D6},
    {0x03DA, 0x03DA}, {0x03DC, 0x03DC}, {0x03DE, 0x03DE}, {0x03E0, 0x03E0}, {0x03E2, 0x03F3},
    {0x0401, 0x040C}, {0x040E, 0x044F}, {0x0451, 0x045C}, {0x045E, 0x0481}, {0x0490, 0x04C4},
    {0x04C7, 0x04C8}, {0x04CB, 0x04CC}, {0x04D0, 0x04EB}, {0x04EE, 0x04F5}, {0x04F8, 0x04F9},
    {0x0531, 0x0556}, {0x0559, 0x0559}, {0x0561, 0x0586}, {0x05D0, 0x05EA}, {0x05F0, 0x05F2},
    {0x0621, 0x063A}, {0x0641, 0x064A}, {0x0671, 0x06B7}, {0x06BA, 0x06BE}, {0x06C0, 0x06CE},
    {0x06D0, 0x06D3}, {0x06D5, 0x06D5}, {0x06E5, 0x06E6}, {0x0905, 0x0939}, {0x093D, 0x093D},
    {0x0958, 0x0961}, {0x0985, 0x098C}, {0x098F, 0x0990}, {0x0993, 0x09A8}, {0x09AA, 0x09B0},
    {0x09B2, 0x09B2}, {0x09B6, 0x09B9}, {0x09DC, 0x09DD}, {0x09DF, 0x09E1}, {0x09F0, 0x09F1},
    {0x0A05, 0x0A0A}, {0x0A0F, 0x0A10}, {0x0A13, 0x0A28}, {0x0A2A, 0x0A30}, {0x0A32, 0x0A33},
    {0x0A35, 0x0A36}, {0x0A38, 0x0A39}, {0x0A59, 0x0A5C}, {0x0A5E, 0x0A5E}, {0x0A72, 0x0A74},
    {0x0A85, 0x0A8B}, {0x0A8D, 0x0A8D}, {0x0A8F, 0x0A91}, {0x0A93, 0x0AA8}, {0x0AAA, 0x0AB0},
    {0x0AB2, 0x0AB3}, {0x0AB5, 0x0AB9}, {0x0ABD, 0x0ABD}, {0x0AE0, 0x0AE0}, {0x0B05, 0x0B0C},
    {0x0B0F, 0x0B10}, {0x0B13, 0x0B28}, {0x0B2A, 0x0B30}, {0x0B32, 0x0B33}, {0x0B36, 0x0B39},
    {0x0B3D, 0x0B3D}, {0x0B5C, 0x0B5D}, {0x0B5F, 0x0B61}, {0x0B85, 0x0B8A}, {0x0B8E, 0x0B90},
    {0x0B92, 0x0B95}, {0x0B99, 0x0B9A}, {0x0B9C, 0x0B9C}, {0x0B9E, 0x0B9F}, {0x0BA3, 0x0BA4},
    {0x0BA8, 0x0BAA}, {0x0BAE, 0x0BB5}, {0x0BB7, 0x0BB9}, {0x0C05, 0x0C0C}, {0x0C0E, 0x0C10},
    {0x0C12, 0x0C28}, {0x0C2A, 0x0C33}, {0x0C35, 0x0C39}, {0x0C60, 0x0C61}, {0x0C85, 0x0C8C},
    {0x0C8E, 0x0C90}, {0x0C92, 0x0CA8}, {0x0CAA, 0x0CB3}, {0x0CB5, 0x0CB9}, {0x0CDE, 0x0CDE},
    {0x0CE0, 0x0CE1}, {0x0D05, 0x0D0C}, {0x0D0E, 0x0D10}, {0x0D12, 0x0D28}, {0x0D2A, 0x0D39},
    {0x0D60, 0x0D61}, {0x0E01, 0x0E2E}, {0x0E30, 0x0E30}, {0x0E32, 0x0E33}, {0x0E40, 0x0E45},
    {0x0E81, 0x0E82}, {0x0E84, 0x0E84}, {0x0E87, 0x0E88}, {0x0E8A, 0x0E8A}, {0x0E8D, 0x0E8D},
    {0x0E94, 0x0E97}, {0x0E99, 0x0E9F}, {0x0EA1, 0x0EA3}, {0x0EA5, 0x0EA5}, {0x0EA7, 0x0EA7},
    {0x0EAA, 0x0EAB}, {0x0EAD, 0x0EAE}, {0x0EB0, 0x0EB0}, {0x0EB2, 0x0EB3}, {0x0EBD, 0x0EBD},
    {0x0EC0, 0x0EC4}, {0x0F40, 0x0F47}, {0x0F49, 0x0F69}, {0x10A0, 0x10C5}, {0x10D0, 0x10F6},
    {0x1100, 0x1100}, {0x1102, 0x1103}, {0x1105, 0x1107}, {0x1109, 0x1109}, {0x110B, 0x110C},
    {0x110E, 0x1112}, {0x113C, 0x113C}, {0x113E, 0x113E}, {0x1140, 0x1140}, {0x114C, 0x114C},
    {0x114E, 0x114E}, {0x1150, 0x1150}, {0x1154, 0x1155}, {0x1159, 0x1159}, {0x115F, 0x1161},
    {0x1163, 0x1163}, {0x1165, 0x1165}, {0x1167, 0x1167}, {0x1169, 0x1169}, {0x116D, 0x116E},
    {0x1172, 0x1173}, {0x1175, 0x1175}, {0x119E, 0x119E}, {0x11A8, 0x11A8}, {0x11AB, 0x11AB},
    {0x11AE, 0x11AF}, {0x11B7, 0x11B8}, {0x11BA, 0x11BA}, {0x11BC, 0x11C2}, {0x11EB, 0x11EB},
    {0x11F0, 0x11F0}, {0x11F9, 0x11F9}, {0x1E00, 0x1E9B}, {0x1EA0, 0x1EF9}, {0x1F00, 0x1F15},
    {0x1F18, 0x1F1D}, {0x1F20, 0x1F45}, {0x1F48, 0x1F4D}, {0x1F50, 0x1F57}, {0x1F59, 0x1F59},
    {0x1F5B, 0x1F5B}, {0x1F5D, 0x1F5D}, {0x1F5F, 0x1F7D}, {0x1F80, 0x1FB4}, {0x1FB6, 0x1FBC},
    {0x1FBE, 0x1FBE}, {0x1FC2, 0x1FC4}, {0x1FC6, 0x1FCC}, {0x1FD0, 0x1FD3}, {0x1FD6, 0x1FDB},
    {0x1FE0, 0x1FEC}, {0x1FF2, 0x1FF4}, {0x1FF6, 0x1FFC}, {0x2126, 0x2126}, {0x212A, 0x212B},
    {0x212E, 0x212E}, {0x2180, 0x2182}, {0x3041, 0x3094}, {0x30A1, 0x30FA}, {0x3105, 0x312C},
    {0xAC00, 0xD7A3},
};
const TCharRange IdeographicRanges[] = {
    {0x3007, 0x3007}, {0x3021, 0x3029}, {0x4E00, 0x9FA5},
};
const TCharRange CombiningCharRanges[] = {
    {0x0300, 0x0345}, {0x0360, 0x0361}, {0x0483, 0x0486}, {0x0591, 0x05A1}, {0x05A3, 0x05B9},
    {0x05BB, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2}, {0x05C4, 0x05C4}, {0x064B, 0x0652},
    {0x0670, 0x0670}, {0x06D6, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0901, 0x0903},
    {0x093C, 0x093C}, {0x093E, 0x094D}, {0x0951, 0x0954}, {0x0962, 0x0963}, {0x0981, 0x0983},
    {0x09BC, 0x09BC}, {0x09BE, 0x09C4}, {0x09C7, 0x09C8}, {0x09CB, 0x09CD}, {0x09D7, 0x09D7},
    {0x09E2, 0x09E3}, {0x0A02, 0x0A02}, {0x0A3C, 0x0A3C}, {0x0A3E, 0x0A42}, {0x0A47, 0x0A48},
    {0x0A4B, 0x0A4D}, {0x0A70, 0x0A71}, {0x0A81, 0x0A83}, {0x0ABC, 0x0ABC}, {0x0ABE, 0x0AC5},
    {0x0AC7, 0x0AC9}, {0x0ACB, 0x0ACD}, {0x0B01, 0x0B03}, {0x0B3C, 0x0B3C}, {0x0B3E, 0x0B43},
    {0x0B47, 0x0B48}, {0x0B4B, 0x0B4D}, {0x0B56, 0x0B57}, {0x0B82, 0x0B83}, {0x0BBE, 0x0BC2},
    {0x0BC6, 0x0BC8}, {0x0BCA, 0x0BCD}, {0x0BD7, 0x0BD7}, {0x0C01, 0x0C03}, {0x0C3E, 0x0C44},
    {0x0C46, 0x0C48}, {0x0C4A, 0x0C4D}, {0x0C55, 0x0C56}, {0x0C82, 0x0C83}, {0x0CBE, 0x0CC4},
    {0x0CC6, 0x0CC8}, {0x0CCA, 0x0CCD}, {0x0CD5, 0x0CD6}, {0x0D02, 0x0D03}, {0x0D3E, 0x0D43},
    {0x0D46, 0x0D48}, {0x0D4A, 0x0D4D}, {0x0D57, 0x0D57}, {0x0E31, 0x0E31}, {0x0E34, 0x0E3A},
    {0x0E47, 0x0E4E}, {0x0EB1, 0x0EB1}, {0x0EB4, 0x0EB9}, {0x0EBB, 0x0EBC}, {0x0EC8, 0x0ECD},
    {0x0F18, 0x0F19}, {0x0F35, 0x0F35}, {0x0F37, 0x0F37}, {0x0F39, 0x0F39}, {0x0F3E, 0x0F3F},
    {0x0F71, 0x0F84}, {0x0F86, 0x0F8B}, {0x0F90, 0x0F95}, {0x0F97, 0x0F97}, {0x0F99, 0x0FAD},
    {0x0FB1, 0x0FB7}, {0x0FB9, 0x0FB9}, {0x20D0, 0x20DC}, {0x20E1, 0x20E1}, {0x302A, 0x302F},
    {0x3099, 0x309A},
};
const TCharRange DigitRanges[] = {
    {0x0030, 0x0039}, {0x0660, 0x0669}, {0x06F0, 0x06F9}, {0x0966, 0x096F}, {0x09E6, 0x09EF},
    {0x0A66, 0x0A6F}, {0x0AE6, 0x0AEF}, {0x0B66, 0x0B6F}, {0x0BE7, 0x0BEF}, {0x0C66, 0x0C6F},
    {0x0CE6, 0x0CEF}, {0x0D66, 0x0D6F}, {0x0E50, 0x0E59}, {0x0ED0, 0x0ED9}, {0x0F20, 0x0F29},
};
const TCharRange ExtenderRanges[] = {
    {0x00B7, 0x00B7}, {0x02D0, 0x02D1}, {0x0387, 0x0387}, {0x0640, 0x0640}, {0x0E46, 0x0E46},
    {0x0EC6, 0x0EC6}, {0x3005, 0x3005}, {0x3031, 0x3035}, {0x309D, 0x309E}, {0x30FC, 0x30FE},
};

template <std::size_t N>
bool InRanges(const TCharRange (&Ranges)[N], char16_t Ch)
{
  const TCharRange* r = std::upper_bound(Ranges, Ranges + N, Ch, [](char16_t C, const TCharRange& R) { return C < R.Lo; });
  return r != Ranges && Ch <= r[-1].Hi;
}

// Name classes of every UTF-16 unit, two bits per unit: 1 name start, 2 name character.
class TNameClasses {
public:
  TNameClasses()
  {
    for (std::uint32_t c = 0; c < 0x10000; ++c) {
      const auto ch = static_cast<char16_t>(c);
      if (IsIdCharFirstW(ch)) FFirst[c >> 6] |= std::uint64_t(1) << (c & 63);
      if (IsIdCharW(ch)) FChar[c >> 6] |= std::uint64_t(1) << (c & 63);
    }
  }
  bool First(std::uint32_t C) const { return C < 0x10000 && (FFirst[C >> 6] >> (C & 63)) & 1; }
  bool Char(std::uint32_t C) const { return C < 0x10000 && (FChar[C >> 6] >> (C & 63)) & 1; }

private:
  std::array<std::uint64_t, 1024> FFirst{}, FChar{};
};

const TNameClasses& NameClasses()
{
  static const TNameClasses classes;
  return classes;
}

}  // namespace

bool IsBaseCharW(char16_t Ch) { return InRanges(BaseCharRanges, Ch); }
bool IsIdeographicW(char16_t Ch) { return InRanges(IdeographicRanges, Ch); }
bool IsCombiningCharW(char16_t Ch) { return InRanges(CombiningCharRanges, Ch); }
bool IsDigitW(char16_t Ch) { return InRanges(DigitRanges, Ch); }
bool IsExtenderW(char16_t Ch) { return InRanges(ExtenderRanges, Ch); }

bool IsIdCharW(char16_t Ch)
{
  return Ch == u'.' || Ch == u'-' || Ch == u'_' || Ch == u':' || IsLetterW(Ch) || IsDigitW(Ch) || IsCombiningCharW(Ch) ||
         IsExtenderW(Ch);
}

// ---------------------------------------------------------------------------
// Reader
//
// The current line is held as the UTF-8 text the line reader returns, with
// one LF appended when the line had an ending; the reader works on its bytes
// and decodes only where names need character classes. Once the last byte of
// a line is consumed the next line is loaded, so the position always lies in
// a loaded line, and FP == FEnd means the end of the text. Columns are counted
// in UTF-16 units only when asked for.

namespace {

// The first C in [P, End), End when there is none.
const char* FindByte(const char* P, const char* End, char C)
{
  const void* r = std::memchr(P, C, static_cast<std::size_t>(End - P));
  return r ? static_cast<const char*>(r) : End;
}

}  // namespace

class TVtXMLReader {
public:
  TVtXMLReader(TVtXMLParser& Owner, TStream& Stream) : FOwner(Owner), FLines(Stream) {}

  void Run();
  std::int32_t Line() const { return FLineNo; }
  std::int32_t Column() const;

private:
  [[noreturn]] void Error() const { FOwner.Error(); }
  void ReadNextLine();
  // Loads the next line when the current one is used up.
  void Settle()
  {
    while (FP == FEnd && FMore) ReadNextLine();
  }
  bool AtEnd() const { return FP == FEnd; }
  int Peek() const { return FP < FEnd ? static_cast<unsigned char>(*FP) : -1; }
  // Consumes one character; -1 at the end.
  std::int32_t NextChar();
  bool Matches(std::string_view Text)
  {
    if (static_cast<std::size_t>(FEnd - FP) < Text.size() || std::memcmp(FP, Text.data(), Text.size()) != 0) return false;
    FP += Text.size();
    Settle();
    return true;
  }
  void Require(std::string_view Text)
  {
    if (!Matches(Text)) Error();
  }
  // The same for one byte, the most frequent case, without comparing memory.
  bool Matches(char C)
  {
    if (FP == FEnd || *FP != C) return false;
    ++FP;
    Settle();
    return true;
  }
  void Require(char C)
  {
    if (!Matches(C)) Error();
  }
  void SkipWhiteSpace();
  // The next C at or after the position in the current line, FEnd when there
  // is none. Each answer is remembered until the position passes it, so that
  // a line is searched once for each byte however many references and tags
  // it holds (searching afresh after each of them would be quadratic).
  const char* NextOf(char C, const char*& Found)
  {
    if (Found == nullptr || Found < FP) Found = FindByte(FP, FEnd, C);
    return Found;
  }
  // Reads a name into Name; false (nothing consumed) when none starts here.
  bool NextId(std::string& Name);
  // Appends everything up to Stop to Out and consumes Stop; the end of the
  // text is an error.
  void CollectUntil(std::string_view Stop, std::string& Out);

  void ParseMisc();
  void ParseElement(bool Normalize, int Depth);
  void ParseContent(const std::string& Name, bool Normalize, int Depth);
  void ParseAttrVal(std::string& Out);
  void ParseCharRef(std::string& Out);
  std::uint32_t ParseNumericRef();
  void ParseInstruction();
  void ParseComment();
  void ParseDocType();
  // Raises the parse error when the attribute at Index has the name of an
  // earlier one, letter case aside.
  void CheckDuplicate(std::size_t Index);
  void DataBufFlush(bool Normalize, bool CData);

  TVtXMLParser& FOwner;
  TVtLineParser FLines;
  TVtLine FLine;
  const char* FP = nullptr;
  const char* FEnd = nullptr;
  std::int32_t FLineNo = 0;
  bool FMore = false;               // the current line had an ending: more may follow
  TVtLineEnding FEnding = leNone;   // the first line ending met
  bool FMixed = false;
  bool FNoDeclaration = false;      // a declaration is no longer allowed
  std::string FBuf;                 // character data, CDATA and comment text
  std::string FValBuf;              // attribute values
  std::string FEndName;             // the name of an end tag
  TVtXMLIDValDynArray FAttrs;
  std::unordered_set<std::string> FAttrNames;  // folded names of elements with many attributes
  // NextOf's answers in the current line, cleared with each new line.
  const char* FNextLt = nullptr;
  const char* FNextAmp = nullptr;
  const char* FNextQuote = nullptr;
  const char* FNextApos = nullptr;
};

namespace {

constexpr bool IsWS(int C) { return C == ' ' || C == '\t' || C == '\n' || C == '\r'; }

// Name bytes of ASCII: 1 may start a name, 2 may continue one.
constexpr std::array<std::uint8_t, 128> AsciiNameClasses = [] {
  std::array<std::uint8_t, 128> t{};
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = 3;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = 3;
  for (int c = '0'; c <= '9'; ++c) t[c] = 2;
  t['_'] = t[':'] = 3;
  t['.'] = t['-'] = 2;
  return t;
}();

// The name folded for comparison without regard to case.
std::string FoldName(std::string_view Name)
{
  std::string r;
  if (std::all_of(Name.begin(), Name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    r.assign(Name);
    for (char& c : r)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return r;
  }
  icu::UnicodeString::fromUTF8(icu::StringPiece(Name.data(), static_cast<std::int32_t>(Name.size())))
      .foldCase()
      .toUTF8String(r);
  return r;
}

}  // namespace

std::int32_t TVtXMLReader::Column() const
{
  std::int32_t column = 1;
  for (const char* p = FLine.Text.data(); p < FP; ++p) {
    const auto b = static_cast<unsigned char>(*p);
    if ((b & 0xC0) != 0x80) column += b >= 0xF0 ? 2 : 1;
  }
  return column;
}

void TVtXMLReader::ReadNextLine()
{
  FLines.NextLine(FLine);
  ++FLineNo;
  FP = FEnd = FLine.Text.data();
  FNextLt = FNextAmp = FNextQuote = FNextApos = nullptr;
  if (FLines.CodePageError)
    throw EVtXMLError(Format(VtLoadResString(SCodePageError), {FLineNo}), FLineNo, 1);
  const TVtLineEnding ending = FLine.Ending;
  FMore = ending != leNone;
  if (ending != leNone && ending != leFake) {
    FLine.Text += '\n';
    if (FEnding == leNone) FEnding = ending;
    else if (ending != FEnding) FMixed = true;
  }
  FP = FLine.Text.data();
  FEnd = FP + FLine.Text.size();
}

std::int32_t TVtXMLReader::NextChar()
{
  if (FP == FEnd) return -1;
  std::uint32_t c;
  FP += DecodeUtf8(FP, FEnd, c);
  Settle();
  return static_cast<std::int32_t>(c);
}

void TVtXMLReader::SkipWhiteSpace()
{
  for (;;) {
    while (FP < FEnd && IsWS(static_cast<unsigned char>(*FP))) ++FP;
    if (FP < FEnd || !FMore) return;
    ReadNextLine();
  }
}

bool TVtXMLReader::NextId(std::string& Name)
{
  const char* p = FP;
  std::uint8_t need = 1;  // the first character must start a name
  while (p < FEnd) {
    const auto b = static_cast<unsigned char>(*p);
    if (b < 0x80) {
      if (!(AsciiNameClasses[b] & need)) break;
      ++p;
    } else {
      // The table of every UTF-16 unit is built at its first use: names of
      // ASCII letters alone never need it.
      const TNameClasses& classes = NameClasses();
      std::uint32_t c;
      const int len = DecodeUtf8(p, FEnd, c);
      if (!(need == 1 ? classes.First(c) : classes.Char(c))) break;
      p += len;
    }
    need = 2;
  }
  if (p == FP) return false;
  // Cleared and appended: assigning a range takes the string's general
  // replacing path, several times the work for a name of a few bytes.
  Name.clear();
  Name.append(FP, static_cast<std::size_t>(p - FP));
  FP = p;
  Settle();
  return true;
}

void TVtXMLReader::CollectUntil(std::string_view Stop, std::string& Out)
{
  for (;;) {
    const std::string_view rest(FP, static_cast<std::size_t>(FEnd - FP));
    const std::size_t at = rest.find(Stop);
    if (at != std::string_view::npos) {
      Out.append(FP, at);
      FP += at + Stop.size();
      Settle();
      return;
    }
    Out.append(rest);
    FP = FEnd;
    if (!FMore) Error();
    ReadNextLine();
  }
}

void TVtXMLReader::Run()
{
  FOwner.Init(FLines.GetCodePage());
  ReadNextLine();
  Settle();
  ParseMisc();
  if (!Matches('<')) throw EVtXMLError(VtLoadResString(SFileUnsupported), FLineNo, Column());
  // The declaration belongs before everything else: one inside or after the
  // root element would stand behind the declaration a writer puts first.
  FNoDeclaration = true;
  ParseElement(FOwner.NormalizeDefault(), 1);
  ParseMisc();
  if (!AtEnd()) Error();
  const bool plain = FEnding != leNone && FEnding != leCRCRLF && !FMixed;
  FOwner.Completed(std::string(SLineEnding[plain ? FEnding : leLF]));
}

void TVtXMLReader::ParseMisc()
{
  for (;;) {
    SkipWhiteSpace();
    if (Matches("<?")) {
      ParseInstruction();
    } else if (Matches("<!--")) {
      ParseComment();
      FNoDeclaration = true;
    } else if (Matches("<!DOCTYPE")) {
      ParseDocType();
      FNoDeclaration = true;
    } else {
      return;
    }
  }
}

void TVtXMLReader::CheckDuplicate(std::size_t Index)
{
  const std::string& name = FAttrs[Index].Id;
  const auto earlier = std::span(FAttrs).first(Index);
  // Elements with many attributes are checked through a set, so that a
  // hostile document cannot make the check quadratic.
  constexpr std::size_t SetFrom = 16;
  if (Index < SetFrom) {
    const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    std::string folded;
    for (const TVtXMLIDVal& attr : earlier) {
      if (attr.Id.size() != name.size() && ascii) continue;
      if (ascii ? VtAsciiSameText(attr.Id, name) : FoldName(attr.Id) == (folded.empty() ? folded = FoldName(name) : folded))
        Error();
    }
    return;
  }
  if (Index == SetFrom) {
    FAttrNames.clear();
    for (const TVtXMLIDVal& attr : earlier) FAttrNames.insert(FoldName(attr.Id));
  }
  if (!FAttrNames.insert(FoldName(name)).second) Error();
}

void TVtXMLReader::ParseElement(bool Normalize, int Depth)
{
  if (Depth > VtXMLMaxDepth) Error();
  std::string name;
  if (!NextId(name)) Error();
  SkipWhiteSpace();
  FAttrs.clear();
  for (;;) {
    const int c = Peek();
    if (c == '/' || c == '>') break;
    // Read straight into the list the owner takes the texts from.
    TVtXMLIDVal& attr = FAttrs.emplace_back();
    if (!NextId(attr.Id)) Error();
    CheckDuplicate(FAttrs.size() - 1);
    SkipWhiteSpace();
    Require('=');
    SkipWhiteSpace();
    ParseAttrVal(attr.Val);
    if (attr.Id == "xml:space") {
      if (attr.Val == "preserve") Normalize = false;
      else if (attr.Val == "default") Normalize = true;
    }
    SkipWhiteSpace();
  }
  const bool empty = Matches('/');
  Require('>');
  FOwner.AddElement(name, FAttrs, empty);
  if (!empty) ParseContent(name, Normalize, Depth);
}

void TVtXMLReader::ParseContent(const std::string& Name, bool Normalize, int Depth)
{
  for (;;) {
    // Character data up to the next "<" or "&". Normalised text drops its
    // leading white space, which so need not be collected.
    if (Normalize && FBuf.empty())
      while (FP < FEnd && IsWS(static_cast<unsigned char>(*FP))) ++FP;
    const char* lt = NextOf('<', FNextLt);
    const char* amp = std::min(NextOf('&', FNextAmp), lt);
    for (const char* gt = FindByte(FP, amp, '>'); gt < amp; gt = FindByte(gt + 1, amp, '>')) {
      if (gt - FP >= 2 && gt[-1] == ']' && gt[-2] == ']') {
        FP = gt + 1;
        Error();
      }
    }
    FBuf.append(FP, static_cast<std::size_t>(amp - FP));
    FP = amp;
    if (FP == FEnd) {
      if (!FMore) Error();
      ReadNextLine();
      continue;
    }
    if (*FP == '&') {
      ++FP;
      Settle();
      ParseCharRef(FBuf);
      continue;
    }
    // At "<": the byte after it tells the markup.
    const char next = FEnd - FP > 1 ? FP[1] : '\0';
    if (next == '/') {
      FP += 2;
      Settle();
      DataBufFlush(Normalize, false);
      if (!NextId(FEndName) || FEndName != Name) Error();
      SkipWhiteSpace();
      Require('>');
      FOwner.AddElementEnd(Name);
      return;
    }
    if (next == '!') {
      if (Matches("<!--")) {
        DataBufFlush(Normalize, false);
        ParseComment();
      } else if (Matches("<![CDATA[")) {
        DataBufFlush(Normalize, false);
        CollectUntil("]]>", FBuf);
        DataBufFlush(false, true);
      } else if (Matches("<!DOCTYPE")) {
        DataBufFlush(Normalize, false);
        ParseDocType();
      } else {
        FP += 2;
        Settle();
        Error();
      }
    } else if (next == '?') {
      FP += 2;
      Settle();
      DataBufFlush(Normalize, false);
      ParseInstruction();
    } else {
      ++FP;
      Settle();
      DataBufFlush(Normalize, false);
      ParseElement(Normalize, Depth + 1);
    }
  }
}

void TVtXMLReader::DataBufFlush(bool Normalize, bool CData)
{
  if (FBuf.empty()) return;
  if (CData) {
    FOwner.Add(xmlData, std::string(), FBuf);
  } else if (!Normalize) {
    FOwner.Add(xmlText, std::string(), FBuf);
  } else {
    // Trim, and every run of white space inside becomes one space.
    char* const begin = FBuf.data();
    char* d = begin;
    bool space = false;
    for (const char c : FBuf) {
      if (IsWS(static_cast<unsigned char>(c))) {
        space = d != begin;
      } else {
        if (space) *d++ = ' ';
        space = false;
        *d++ = c;
      }
    }
    if (d != begin) FOwner.Add(xmlText, std::string(), std::string(begin, d));
  }
  FBuf.clear();
}

void TVtXMLReader::ParseAttrVal(std::string& Out)
{
  Out.clear();
  const std::int32_t quote = NextChar();
  if (quote != '"' && quote != '\'') Error();
  const char q = static_cast<char>(quote);
  const char*& nextQuote = q == '"' ? FNextQuote : FNextApos;
  for (;;) {
    const char* end = std::min({NextOf(q, nextQuote), NextOf('<', FNextLt), NextOf('&', FNextAmp)});
    Out.append(FP, static_cast<std::size_t>(end - FP));
    FP = end;
    if (FP == FEnd) {
      if (!FMore) Error();
      ReadNextLine();
      continue;
    }
    const char c = *FP++;
    Settle();
    if (c == q) return;
    if (c == '<') Error();
    ParseCharRef(Out);
  }
}

// After "&#": the code of a decimal or hexadecimal reference, up to FFFF.
std::uint32_t TVtXMLReader::ParseNumericRef()
{
  const bool hex = Matches('x');
  std::uint32_t code = 0;
  for (;;) {
    // Digits are ASCII: a byte is taken as it is, anything else decoded, so
    // that a failure stops after the whole character.
    std::int32_t c;
    if (FP < FEnd && static_cast<unsigned char>(*FP) < 0x80) {
      c = *FP++;
      Settle();
    } else {
      c = NextChar();
    }
    if (c == ';') break;
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else Error();
    code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
    if (code > 0xFFFF) Error();
  }
  return code;
}

void TVtXMLReader::ParseCharRef(std::string& Out)
{
  if (Matches('#')) {
    const std::uint32_t code = ParseNumericRef();
    if (code >= 0xD800 && code <= 0xDBFF) {
      // A character beyond the BMP, as a pair of references.
      if (!Matches("&#")) Error();
      const std::uint32_t low = ParseNumericRef();
      if (low < 0xDC00 || low > 0xDFFF) Error();
      VtUtf8Append(Out, 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00));
    } else if (code >= VtXMLByteRefFirst && code <= VtXMLByteRefLast) {
      // A byte of a text that is no UTF-8, as the writer keeps it.
      Out += static_cast<char>(code - VtXMLByteRefFirst + 0x80);
    } else if (code >= 0xDC00 && code <= 0xDFFF) {
      Error();  // any other lone surrogate has no UTF-8 form
    } else {
      VtUtf8Append(Out, code);
    }
    return;
  }
  static constexpr std::pair<std::string_view, char> Entities[] = {
      {"amp", '&'}, {"apos", '\''}, {"gt", '>'}, {"lt", '<'}, {"quot", '"'}};
  // A name of two to four ASCII letters before ";" is the whole name NextId
  // would read: the five entities are told from the line's bytes.
  const char* p = FP;
  while (p < FEnd && p - FP < 5 && ((*p | 0x20) >= 'a' && (*p | 0x20) <= 'z')) ++p;
  if (p < FEnd && *p == ';') {
    const std::string_view typed(FP, static_cast<std::size_t>(p - FP));
    for (const auto& [entity, ch] : Entities) {
      if (VtAsciiSameText(typed, entity)) {
        FP = p + 1;
        Settle();
        Out += ch;
        return;
      }
    }
  }
  std::string name;
  if (!NextId(name) || !Matches(';')) Error();
  for (const auto& [entity, ch] : Entities) {
    if (VtAsciiSameText(name, entity)) {
      Out += ch;
      return;
    }
  }
  if (!FOwner.HandlesDv3()) Error();
  Out += '&';
  Out += name;
  Out += ';';
}

void TVtXMLReader::ParseInstruction()
{
  std::string target;
  if (!NextId(target)) Error();
  std::string data;
  if (target == "xml") {
    if (FNoDeclaration) Error();
    SkipWhiteSpace();
    Require("version");
    SkipWhiteSpace();
    Require('=');
    SkipWhiteSpace();
    ParseAttrVal(FValBuf);
    if (FValBuf != "1.0") Error();
    if (Peek() != '?' && !IsWS(Peek())) Error();
    SkipWhiteSpace();
    data = "version=\"1.0\"";
    for (const std::string_view item : {"encoding", "standalone"}) {
      if (!Matches(item)) continue;
      SkipWhiteSpace();
      Require('=');
      SkipWhiteSpace();
      ParseAttrVal(FValBuf);
      SkipWhiteSpace();
      data += ' ';
      data += item;
      data += "=\"";
      data += VtXMLEncode(FValBuf, '"');  // keeps the rebuilt declaration readable
      data += '"';
    }
    Require("?>");
  } else if (!Matches("?>")) {
    if (!IsWS(NextChar())) Error();
    CollectUntil("?>", data);
  }
  FNoDeclaration = true;
  FOwner.Add(xmlInstruction, std::move(target), std::move(data));
}

void TVtXMLReader::ParseComment()
{
  FBuf.clear();
  for (;;) {
    const std::string_view rest(FP, static_cast<std::size_t>(FEnd - FP));
    const std::size_t at = rest.find("--");
    if (at == std::string_view::npos) {
      FBuf.append(rest);
      FP = FEnd;
      if (!FMore) Error();
      ReadNextLine();
      continue;
    }
    FBuf.append(FP, at);
    FP += at + 2;
    // "--" may only close the comment; the content cannot end with "-"
    // either, as "--->" has "--" before "-".
    if (FP == FEnd || *FP != '>') Error();
    ++FP;
    Settle();
    break;
  }
  FOwner.Add(xmlComment, std::string(), FBuf);
  FBuf.clear();
}

void TVtXMLReader::ParseDocType()
{
  SkipWhiteSpace();
  std::string body;
  for (;;) {
    const std::int32_t c = NextChar();
    if (c < 0) Error();
    if (c == '>') break;
    VtUtf8Append(body, static_cast<char32_t>(c));
    if (c != '[') continue;
    // The internal subset: markup declarations are kept whole.
    for (;;) {
      const std::int32_t d = NextChar();
      if (d < 0) Error();
      VtUtf8Append(body, static_cast<char32_t>(d));
      if (d == ']') break;
      if (d == '<') {
        CollectUntil(">", body);
        body += '>';
      }
    }
    Require('>');
    break;
  }
  FOwner.Add(xmlDocType, "DOCTYPE", std::move(body));
}

// ---------------------------------------------------------------------------
// TVtXMLParser

std::int32_t TVtXMLParser::Line() const
{
  return FReader ? FReader->Line() : FLine;
}

std::int32_t TVtXMLParser::Column() const
{
  return FReader ? FReader->Column() : FColumn;
}

void TVtXMLParser::Error() const
{
  const std::int32_t line = Line(), column = Column();
  throw EVtXMLError(Format(VtLoadResString(SParseError), {line, column}), line, column);
}

void TVtXMLParser::Execute()
{
  if (!FStream || FStream->Size() == 0) return;
  TVtXMLReader reader(*this, *FStream);
  FReader = &reader;
  const auto endReading = VtOnScopeExit([&] {
    FLine = reader.Line();
    FColumn = reader.Column();
    FReader = nullptr;
  });
  reader.Run();
}

// ---------------------------------------------------------------------------
// TVtXMLTreeParser

TVtXMLTreeParser::TVtXMLTreeParser(TStream* AStream, TVtXMLTree& ATree)
    : TVtXMLParser(AStream), FTree(ATree), FSimple(dynamic_cast<TVtXMLSimpleTree*>(&ATree) != nullptr)
{
}

TVtXMLTreeParser::~TVtXMLTreeParser() = default;

void TVtXMLTreeParser::Execute()
{
  FArena = std::make_unique<TVtXMLNodeArena>();
  FStack.clear();
  FPending.clear();
  FStack.push_back({&FTree, 0});
  const auto handOver = VtOnScopeExit([this] {
    // Also after a failure: every element keeps what was read for it.
    while (!FStack.empty()) CloseElement();
    FPending.clear();
    FArena.reset();  // its chunks live on with their nodes
  });
  TVtXMLParser::Execute();
}

void TVtXMLTreeParser::Init(TVtCodePage CodePage)
{
  FTree.CodePage = CodePage;
}

void TVtXMLTreeParser::Completed(const std::string& LineEnding)
{
  FTree.LineEnding = LineEnding;
}

bool TVtXMLTreeParser::HandlesDv3()
{
  return FTree.HandlesDv3();
}

void TVtXMLTreeParser::Append(std::unique_ptr<TVtXMLNode> Node)
{
  if (FPending.size() == FPending.capacity())
    FPending.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(FPending.size()), 64)));
  FPending.push_back(std::move(Node));
}

void TVtXMLTreeParser::CloseElement()
{
  const TOpenElement open = FStack.back();
  FStack.pop_back();
  {
    // The element's array goes in the chunks with its nodes.
    PlacingArrays = FArena.get();
    const auto placed = VtOnScopeExit([] { PlacingArrays = nullptr; });
    open.Element->AppendLoaded(FPending.data() + open.First, FPending.data() + FPending.size());
  }
  FPending.resize(open.First);
}

void TVtXMLTreeParser::Add(TVtXMLKind Kind, std::string Id, std::string Val)
{
  FTree.Fixup(Kind, Val);
  if (FSimple && Kind != xmlAttr) return;
  std::unique_ptr<TVtXMLNode> node;
  switch (Kind) {
    case xmlAttr: node = FArena->Make<TVtXMLAttr>(std::move(Id), std::move(Val)); break;
    case xmlComment: node = FArena->Make<TVtXMLComment>(std::move(Val)); break;
    case xmlData: node = FArena->Make<TVtXMLData>(std::move(Val)); break;
    case xmlDocType: node = FArena->Make<TVtXMLDocType>(std::move(Id), std::move(Val)); break;
    case xmlInstruction: node = FArena->Make<TVtXMLInstruction>(std::move(Id), std::move(Val)); break;
    case xmlText: node = FArena->Make<TVtXMLText>(std::move(Val)); break;
    default: return;
  }
  Append(std::move(node));
}

void TVtXMLTreeParser::AddElement(const std::string& Name, TVtXMLIDValDynArray& Attrs, bool Empty)
{
  TVtXMLElement* element;
  if (FStack.size() == 1 && FSimple) {
    // The tree stands for the root element.
    if (FTree.Id().empty()) FTree.SetIdEx(Name);
    else if (FTree.Id() != Name) Error();
    element = &FTree;
  } else {
    std::unique_ptr<TVtXMLNode> owned = FArena->Make<TVtXMLElement>(Name);
    element = static_cast<TVtXMLElement*>(owned.get());
    Append(std::move(owned));
  }
  if (FStack.size() == FStack.capacity()) FStack.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(FStack.size()), 16)));
  FStack.push_back({element, FPending.size()});
  for (TVtXMLIDVal& attr : Attrs) Add(xmlAttr, std::move(attr.Id), std::move(attr.Val));
  if (Empty) CloseElement();
}

void TVtXMLTreeParser::AddElementEnd(const std::string& Name)
{
  if (FStack.size() > 1) CloseElement();
}
