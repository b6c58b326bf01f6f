// The in-memory XML document model, its reader and its writer.
//
// A document is a tree of nodes, one class per node kind. An element keeps its
// attributes and its children in one ordered array: the attributes first (node
// indexes 0 .. AttrCount-1), then the children (node indexes AttrCount ..
// NodeCount-1). All texts are UTF-8.
//
// Ownership: a node that an element holds is owned by that element (the
// element keeps it in a std::unique_ptr); every other node belongs to whoever
// holds its std::unique_ptr (or to the scope it was declared in). Nodes go in
// as std::unique_ptr (Add, InsertChild, InsertEx) and come out as one
// (Delete, DeleteEx, Clone); what the model hands out otherwise is a pointer
// to look at, valid while the node stays in its tree.
//
// The reader (TVtXMLParser) reads text of any encoding the line reader
// detects and raises one event per item; TVtXMLTreeParser builds a tree from
// the events. The writer (TVtXMLTree::SaveToStream) writes a tree back as
// tab-indented text in the document's code page and line ending.
//
// Memory: the nodes the tree parser makes lie one after the other in chunks
// that count their nodes and go with the last of them, whenever and on
// whichever thread it is freed (a node taken out of a read tree keeps its
// chunk, at most 2 MiB); every other node is one allocation of its own. An
// element read has room for just the nodes it was read with.
#pragma once

#include "VtClasses.h"
#include "VtCodePage.h"
#include "VtStrProcs.h"

#include <climits>
#include <concepts>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

class TStream;
class TVtXMLNode;
class TVtXMLAttr;
class TVtXMLElement;
class TVtXMLTree;
class TVtXMLReader;
class TVtXMLNodeArena;

// Node kinds, in this order.
enum TVtXMLKind : std::uint8_t {
  xmlAttr,
  xmlComment,
  xmlData,         // CDATA section
  xmlDocType,
  xmlElement,
  xmlInstruction,  // processing instruction, also the XML declaration
  xmlText,
};

// An attribute as the reader hands it over.
struct TVtXMLIDVal {
  std::string Id;
  std::string Val;
};
using TVtXMLIDValDynArray = std::vector<TVtXMLIDVal>;
// Nodes to look at; the array owns none of them.
using TVtXMLNodeDynArray = std::vector<TVtXMLNode*>;

// True when Node1 sorts after Node2.
using TVtXMLSortBigger = bool (*)(const TVtXMLNode* Node1, const TVtXMLNode* Node2, void* Data);

// The deepest element nesting the reader accepts; deeper documents fail with
// the generic parse error.
inline constexpr int VtXMLMaxDepth = 256;

inline constexpr TVtResourceString SParseError{"vtxml.sparseerror", "Parsing Error (%0:d: %1:d)"};
inline constexpr TVtResourceString SCodePageError{"vtxml.scodepageerror", "File Encoding Error (Line %d)"};
inline constexpr TVtResourceString SFileUnsupported{"vtxml.sfileunsupported", "Unsupported Type"};
inline constexpr TVtResourceString SCharNotInCodePage{"vtxml.scharnotincodepage",
                                                      "The character U+%0:s cannot be written in code page %1:d"};

// Texts are UTF-8, but a value may hold bytes that are no UTF-8 (a file name
// in a legacy encoding). The writer keeps each such byte B (80 to FF) as a
// reference to the low surrogate DC00 + B, which no UTF-8 text can hold, and
// the reader turns such a reference back into the byte.
inline constexpr std::uint32_t VtXMLByteRefFirst = 0xDC80;
inline constexpr std::uint32_t VtXMLByteRefLast = 0xDCFF;

// Every reading error: the message and where reading stopped (1-based line,
// and 1-based UTF-16 position of the next unread character in that line).
class EVtXMLError : public EVtException {
public:
  explicit EVtXMLError(std::string Message = {}, std::int32_t ALine = 0, std::int32_t AColumn = 0)
      : EVtException(std::move(Message)), Line(ALine), Column(AColumn) {}
  std::int32_t Line;
  std::int32_t Column;
  VT_EXCEPTION_BODY(EVtXMLError)
};

// ---------------------------------------------------------------------------
// Nodes

// The storage of an element's node array: an allocation of its own, or a
// chunk of the tree parser's while it hands an element what was read for it
// (VtXML.cpp).
void* VtXMLAllocateNodeArray(std::size_t Bytes);
void VtXMLFreeNodeArray(void* Array) noexcept;
template <class T>
class TVtXMLNodeArrayAllocator {
public:
  using value_type = T;
  TVtXMLNodeArrayAllocator() = default;
  template <class U>
  TVtXMLNodeArrayAllocator(const TVtXMLNodeArrayAllocator<U>&) {}
  T* allocate(std::size_t N) { return static_cast<T*>(VtXMLAllocateNodeArray(N * sizeof(T))); }
  void deallocate(T* P, std::size_t) noexcept { VtXMLFreeNodeArray(P); }
  friend bool operator==(const TVtXMLNodeArrayAllocator&, const TVtXMLNodeArrayAllocator&) { return true; }
};
using TVtXMLNodeArray =
    std::vector<std::unique_ptr<TVtXMLNode>, TVtXMLNodeArrayAllocator<std::unique_ptr<TVtXMLNode>>>;

class TVtXMLNode {
public:
  TVtXMLNode(const TVtXMLNode&) = delete;
  TVtXMLNode& operator=(const TVtXMLNode&) = delete;
  // Only the node's owner destroys it: its element, or the holder of the
  // std::unique_ptr of a node that no element holds.
  virtual ~TVtXMLNode() = default;
  // Frees a node wherever it was placed (its own allocation, or a chunk of
  // the tree parser's).
  void operator delete(TVtXMLNode* Node, std::destroying_delete_t);
  static void* operator new(std::size_t Size);
  static void operator delete(void* P);  // when a constructor raises

  TVtXMLKind Kind() const { return FKind; }
  TVtXMLKind GetKind() const { return FKind; }
  TVtXMLElement* Parent() const { return FParent; }
  const std::string& Id() const { return GetId(); }
  const std::string& Val() const { return GetVal(); }
  int AttrCount() const { return GetAttrCount(); }
  int ChildCount() const { return GetChildCount(); }
  int NodeCount() const { return GetAttrCount() + GetChildCount(); }
  // By node index (attributes included), by attribute position, by child
  // index; nullptr outside the range.
  TVtXMLNode* Nodes(int NodeIndex) const { return GetNodes(NodeIndex); }
  TVtXMLNode* Attrs(int NodeIndex) const { return GetNodes(NodeIndex); }
  TVtXMLNode* Child(int ChildIndex) const { return GetNodes(ChildIndex + GetAttrCount()); }
  int ChildToNodeIndex(int ChildIndex) const { return ChildIndex + GetAttrCount(); }
  int NodeToChildIndex(int NodeIndex) const { return NodeIndex - GetAttrCount(); }

  // The position among the parent's children (searched from the last
  // backwards), or in the parent's node index space; -1 without parent.
  int ChildIndex() const { return GetChildIndex(); }
  int GetChildIndex() const;
  int Index() const { return GetIndex(); }
  int GetIndex() const;
  TVtXMLNode* FirstChild() const;   // child 0 of any kind, or nullptr
  TVtXMLNode* NextSibling() const;  // the next child of the parent, or nullptr
  // True when Node is the parent, grandparent, ... of this node (always true
  // for nullptr).
  bool IsAncestor(const TVtXMLNode* Node) const;

  // The first node of Kind whose Id equals Name (case-sensitive). Not found:
  // false and NodeIndex = where such a node goes (0 for attributes,
  // AttrCount for the others).
  bool Find(TVtXMLKind Kind, std::string_view Name, int& NodeIndex) const;
  TVtXMLAttr* AttrOf(std::string_view Name) const;
  // The first child element Name; when there is none and Create is set, a
  // new one appended.
  TVtXMLElement* ElementOf(std::string_view Name, bool Create = false);
  // Walks "a/b/text()" from this node: each segment the first child element
  // of that name, "text()" the first text child. Empty path: this node.
  TVtXMLNode* NodeOf(std::string_view Path);

  // Node, its ownership passing to this element: an attribute after the
  // attributes, anything else after the last child. Node is one that no
  // element holds (the Parent a Clone was given is replaced). Answers the
  // inserted node, nullptr for a null Node. Raises EInvalidInsert when this
  // node is no element or Node is this node or one of its ancestors; Node is
  // then left as it was, still the caller's: it is moved from only on success.
  template <std::derived_from<TVtXMLNode> T>
  T* Add(std::unique_ptr<T>&& Node)
  {
    return InsertChild(INT_MAX, std::move(Node));
  }
  TVtXMLAttr* AddAttr(std::string Name, std::string Value);
  TVtXMLElement* AddElement(std::string Name);
  // As Add, at a child position (clamped to 0..ChildCount; an attribute goes
  // among the attributes).
  template <std::derived_from<TVtXMLNode> T>
  T* InsertChild(int ChildIndex, std::unique_ptr<T>&& Node)
  {
    if (!Node) return nullptr;
    CheckInsert(*Node);
    T* const node = Node.get();
    Attach(ChildIndex, std::move(Node));
    return node;
  }
  TVtXMLElement* InsertElement(int ChildIndex, std::string Name);
  // Detaches the node from its parent without freeing it and hands it to the
  // caller; nullptr (nothing changes owner) when no element holds it.
  [[nodiscard]] std::unique_ptr<TVtXMLNode> Delete();
  // Detaches the node from its parent and frees it. A node that no element
  // holds is left to its owner (nothing happens).
  void Free();
  // Detaches the node and inserts it at ChildIndex of NewParent (nullptr: the
  // current parent); nothing when it is there already, nor when it has no
  // parent and NewParent is nullptr. Raises EInvalidInsert when NewParent is
  // this node or one of its descendants, and when no element holds the node
  // (its owner passes it to Add instead).
  void MoveTo(int ChildIndex, TVtXMLElement* NewParent = nullptr);
  // Removes and frees all nodes, then one change notice (none when empty).
  void Clear();
  // Frees the node when it has no attributes and no children and an element
  // holds it (any other node is never freed here and answers false).
  bool Cleanup();
  // A deep copy of the same class; its Parent is set to NewParent but it is
  // not inserted anywhere.
  std::unique_ptr<TVtXMLNode> Clone(TVtXMLElement* NewParent = nullptr) const;
  // AssignEx and one change notice, unless the nodes are equal already.
  void Assign(const TVtXMLNode& Source);
  // Same kind, Id, Val and nodes, recursively and in order.
  bool Equals(const TVtXMLNode* Other) const;

  // Attributes by name.
  std::string AttrStr(std::string_view Name) const;
  std::int32_t AttrInt(std::string_view Name) const;  // 0 when absent or no number
  bool AttrBool(std::string_view Name) const;         // "True"/"False" any case, numbers; else false
  // Existing attribute: Remove frees it, else its value is set. Missing: Remove
  // does nothing, else a new attribute goes before all others (node index 0).
  void AttrSetVal(std::string_view Name, std::string_view Value, bool Remove);
  void AttrSetStr(std::string_view Name, std::string_view Value) { AttrSetVal(Name, Value, Value.empty()); }
  void AttrSetInt(std::string_view Name, std::int32_t Value);  // removed when 0
  void AttrSetBool(std::string_view Name, bool Value);         // "True"; removed when false

  // Store and notify only when the text differs.
  void SetId(std::string_view Value);
  void SetVal(std::string_view Value);

  // Sorts the children First..Last (child indexes, clamped) with Bigger, or
  // with SortChildBigger when it is nullptr.
  void SortChild(TVtXMLSortBigger Bigger = nullptr, void* Data = nullptr, int First = 0, int Last = INT_MAX);
  // Names "_<integer>" by number, else by the platform collation.
  static bool SortChildBigger(const TVtXMLNode* Node1, const TVtXMLNode* Node2, void* Data);

  // Overridable operations. The ...Ex forms act without change notice, except
  // InsertEx, DeleteEx and SwapEx, which notify after acting. DeleteEx
  // detaches the node at NodeIndex and answers it (letting the answer go
  // frees it); nullptr outside the range. InsertEx takes Node at NodeIndex
  // (the caller keeps attributes before children) and answers it; a node
  // that is no element frees Node and answers nullptr.
  virtual void AssignEx(const TVtXMLNode& Source);
  virtual void Changed();
  virtual void ClearEx();
  virtual std::unique_ptr<TVtXMLNode> DeleteEx(int NodeIndex);
  virtual TVtXMLNode* InsertEx(int NodeIndex, std::unique_ptr<TVtXMLNode> Node);
  virtual void SwapEx(int NodeIndex1, int NodeIndex2);
  virtual int GetAttrCount() const;
  virtual int GetChildCount() const;
  virtual const std::string& GetId() const;
  virtual void SetIdEx(std::string Value);
  virtual TVtXMLNode* GetNodes(int NodeIndex) const;
  virtual const std::string& GetVal() const;
  virtual void SetValEx(std::string Value);

protected:
  explicit TVtXMLNode(TVtXMLKind AKind) : FKind(AKind) {}
  // A new node of this node's class with no content, for Clone. Subclasses
  // with state of their own override it.
  virtual std::unique_ptr<TVtXMLNode> NewInstance() const = 0;

private:
  friend class TVtXMLElement;
  friend class TVtXMLNodeArena;
  // Raises EInvalidInsert unless Node may become a node of this one.
  void CheckInsert(const TVtXMLNode& Node) const;
  // Inserts a checked node at a child position.
  void Attach(int ChildIndex, std::unique_ptr<TVtXMLNode> Node);

  TVtXMLElement* FParent = nullptr;
  const TVtXMLKind FKind;
  // 0: the node is an allocation of its own; else it lies in a chunk of the
  // tree parser's, of 2 to the power of this many bytes, aligned to its size.
  std::uint8_t FChunkShift = 0;
};

// A node with a value.
class TVtXMLValNode : public TVtXMLNode {
public:
  void AssignEx(const TVtXMLNode& Source) override;
  const std::string& GetVal() const override { return FVal; }
  void SetValEx(std::string Value) override { FVal = std::move(Value); }

protected:
  // Taken by reference, so that a text is moved once on its way into a node.
  TVtXMLValNode(TVtXMLKind AKind, std::string&& AVal) : TVtXMLNode(AKind), FVal(std::move(AVal)) {}

private:
  std::string FVal;
};

// A node with a name and a value.
class TVtXMLIDValNode : public TVtXMLValNode {
public:
  void AssignEx(const TVtXMLNode& Source) override;
  const std::string& GetId() const override { return FId; }
  void SetIdEx(std::string Value) override { FId = std::move(Value); }

protected:
  TVtXMLIDValNode(TVtXMLKind AKind, std::string&& AId, std::string&& AVal)
      : TVtXMLValNode(AKind, std::move(AVal)), FId(std::move(AId)) {}

private:
  std::string FId;
};

class TVtXMLAttr : public TVtXMLIDValNode {
public:
  explicit TVtXMLAttr(std::string AId = {}, std::string AVal = {}) : TVtXMLIDValNode(xmlAttr, std::move(AId), std::move(AVal)) {}

protected:
  std::unique_ptr<TVtXMLNode> NewInstance() const override;
};

// Id is "DOCTYPE" when read; Val holds the declaration's body.
class TVtXMLDocType : public TVtXMLIDValNode {
public:
  explicit TVtXMLDocType(std::string AId = {}, std::string AVal = {}) : TVtXMLIDValNode(xmlDocType, std::move(AId), std::move(AVal)) {}

protected:
  std::unique_ptr<TVtXMLNode> NewInstance() const override;
};

// Target in Id, data in Val.
class TVtXMLInstruction : public TVtXMLIDValNode {
public:
  explicit TVtXMLInstruction(std::string AId = {}, std::string AVal = {}) : TVtXMLIDValNode(xmlInstruction, std::move(AId), std::move(AVal)) {}

protected:
  std::unique_ptr<TVtXMLNode> NewInstance() const override;
};

class TVtXMLComment : public TVtXMLValNode {
public:
  explicit TVtXMLComment(std::string AVal = {}) : TVtXMLValNode(xmlComment, std::move(AVal)) {}

protected:
  std::unique_ptr<TVtXMLNode> NewInstance() const override;
};

// A CDATA section.
class TVtXMLData : public TVtXMLValNode {
public:
  explicit TVtXMLData(std::string AVal = {}) : TVtXMLValNode(xmlData, std::move(AVal)) {}

protected:
  std::unique_ptr<TVtXMLNode> NewInstance() const override;
};

class TVtXMLText : public TVtXMLValNode {
public:
  explicit TVtXMLText(std::string AVal = {}) : TVtXMLValNode(xmlText, std::move(AVal)) {}

protected:
  std::unique_ptr<TVtXMLNode> NewInstance() const override;
};

class TVtXMLElement : public TVtXMLNode {
public:
  explicit TVtXMLElement(std::string AName = {}) : TVtXMLNode(xmlElement), FId(std::move(AName)) {}
  // Clears the element first (every owned node is freed).
  ~TVtXMLElement() override;

  void AssignEx(const TVtXMLNode& Source) override;
  void ClearEx() override;
  std::unique_ptr<TVtXMLNode> DeleteEx(int NodeIndex) override;
  TVtXMLNode* InsertEx(int NodeIndex, std::unique_ptr<TVtXMLNode> Node) override;
  void SwapEx(int NodeIndex1, int NodeIndex2) override;
  int GetAttrCount() const override { return FAttrCount; }
  int GetChildCount() const override { return FChildCount; }
  const std::string& GetId() const override { return FId; }
  void SetIdEx(std::string Value) override { FId = std::move(Value); }
  TVtXMLNode* GetNodes(int NodeIndex) const override;

protected:
  std::unique_ptr<TVtXMLNode> NewInstance() const override;

private:
  friend class TVtXMLNode;
  friend class TVtXMLTreeParser;
  // Appends the nodes read for this element without change notice, room
  // made for them all at once (the reader builds documents this way); the
  // attributes go after the attributes, the others after the last child.
  void AppendLoaded(std::unique_ptr<TVtXMLNode>* First, std::unique_ptr<TVtXMLNode>* Last);
  void Grow();

  std::string FId;
  TVtXMLNodeArray FNodes;  // grown by VtNewLength(NodeCount, 10)
  std::int32_t FAttrCount = 0;
  std::int32_t FChildCount = 0;
};

// A document. A plain tree is the document node: its children are the
// top-level nodes (declaration, comments, instructions, doctype, root).
class TVtXMLTree : public TVtXMLElement {
public:
  TVtXMLTree() = default;

  // Code page 0, line ending LF, not modified, no nodes.
  void Init();
  // Init, then reads the stream (EVtXMLError on failure, the tree holding what
  // was read until then). Modified is false afterwards in every case. An XML
  // declaration is accepted only as the document's first item.
  void LoadFromStream(TStream& Stream);
  // Writes the document in CodePage with LineEnding. In a legacy code page,
  // characters of text and attribute values that it cannot hold are written
  // as character references (beyond the BMP as a pair of surrogates); such a
  // character in markup (a name, a comment, an instruction, CDATA) raises
  // EConvertError, as nothing could keep it. Two texts in a row are kept
  // apart by an empty CDATA section, so that they read back as two.
  void SaveToStream(TStream& Stream) const;
  // Sorts the whole document, attributes and children, depth first.
  void Sort();

  void Changed() override;
  // Called by the reader for every value before its node is added:
  // percent-decodes attribute values when HandlesDv3 answers true.
  virtual void Fixup(TVtXMLKind Kind, std::string& Value);
  // True for trees reading files that stored attribute values percent-encoded
  // (and that keep unknown entities as typed).
  virtual bool HandlesDv3() const { return false; }

  TVtCodePage CodePage = CP_DEFAULT;  // as read; used for writing
  std::string LineEnding = "\n";      // as read; used for writing
  bool Modified = false;

protected:
  std::unique_ptr<TVtXMLNode> NewInstance() const override;
};

// A document that is its own root element and keeps only elements and
// attributes: its Id is the root's name, its nodes the root's.
class TVtXMLSimpleTree : public TVtXMLTree {
public:
  TVtXMLSimpleTree() = default;

protected:
  std::unique_ptr<TVtXMLNode> NewInstance() const override;
};

// ---------------------------------------------------------------------------
// Reader

// Reads one stream once and raises one event per item. Execute returns when
// the document is complete and raises EVtXMLError otherwise.
class TVtXMLParser {
public:
  // The stream is not owned; nullptr reads nothing.
  explicit TVtXMLParser(TStream* AStream) : FStream(AStream) {}
  TVtXMLParser(const TVtXMLParser&) = delete;
  TVtXMLParser& operator=(const TVtXMLParser&) = delete;
  virtual ~TVtXMLParser() = default;

  TStream* Stream() const { return FStream; }
  // Where reading stands: the line (0 before the first) and the 1-based
  // UTF-16 position of the next unread character in it.
  std::int32_t Line() const;
  std::int32_t Column() const;

  // Does nothing (no event at all) for no stream or an empty one.
  virtual void Execute();

protected:
  // A node other than an element was read (the tree parser also passes the
  // attributes of each element through here). Id and Val may be moved from.
  virtual void Add(TVtXMLKind Kind, std::string Id, std::string Val) {}
  // A start tag; the attributes in document order (they may be moved from).
  virtual void AddElement(const std::string& Name, TVtXMLIDValDynArray& Attrs, bool Empty) {}
  virtual void AddElementEnd(const std::string& Name) {}
  // The whole document was read; its line ending (CR LF, LF or CR).
  virtual void Completed(const std::string& LineEnding) {}
  // The code page found, before the first event.
  virtual void Init(TVtCodePage CodePage) {}
  // Whether text is white-space normalised where the document does not say.
  virtual bool NormalizeDefault() { return true; }
  // Whether an unknown named reference stays in the text as typed instead of
  // failing (the tree parser asks its tree).
  virtual bool HandlesDv3() { return false; }

  // Raises the generic parse error at the current position.
  [[noreturn]] void Error() const;

private:
  friend class TVtXMLReader;
  TStream* FStream;
  TVtXMLReader* FReader = nullptr;  // while Execute runs
  std::int32_t FLine = 0;           // where the last Execute stopped
  std::int32_t FColumn = 1;
};

// Builds a tree from the events.
class TVtXMLTreeParser : public TVtXMLParser {
public:
  TVtXMLTreeParser(TStream* AStream, TVtXMLTree& ATree);

  ~TVtXMLTreeParser() override;

  TVtXMLTree& Tree() const { return FTree; }

  // Reads the document. The nodes of an element are handed to it when the
  // element ends, or when reading fails: the tree then holds what was read.
  void Execute() override;

protected:
  void Add(TVtXMLKind Kind, std::string Id, std::string Val) override;
  void AddElement(const std::string& Name, TVtXMLIDValDynArray& Attrs, bool Empty) override;
  void AddElementEnd(const std::string& Name) override;
  void Completed(const std::string& LineEnding) override;
  void Init(TVtCodePage CodePage) override;
  bool HandlesDv3() override;

private:
  // An element being read and where its nodes start in FPending.
  struct TOpenElement {
    TVtXMLElement* Element;
    std::size_t First;
  };
  void Append(std::unique_ptr<TVtXMLNode> Node);
  // Hands the innermost open element its nodes and closes it.
  void CloseElement();

  TVtXMLTree& FTree;
  bool FSimple;                       // the tree is a TVtXMLSimpleTree
  // The open elements, the tree itself first while Execute runs.
  std::vector<TOpenElement> FStack;
  // The nodes read for the open elements, each element's after its parent's.
  std::vector<std::unique_ptr<TVtXMLNode>> FPending;
  std::unique_ptr<TVtXMLNodeArena> FArena;  // while Execute runs
};

// ---------------------------------------------------------------------------
// Character classes of XML 1.0 names, on one UTF-16 unit

bool IsBaseCharW(char16_t Ch);
bool IsIdeographicW(char16_t Ch);
bool IsCombiningCharW(char16_t Ch);
bool IsDigitW(char16_t Ch);
bool IsExtenderW(char16_t Ch);
inline bool IsLetterW(char16_t Ch) { return IsBaseCharW(Ch) || IsIdeographicW(Ch); }
inline bool IsIdCharFirstW(char16_t Ch) { return Ch == u'_' || Ch == u':' || IsLetterW(Ch); }
bool IsIdCharW(char16_t Ch);
inline bool IsWhiteSpaceW(char16_t Ch) { return Ch == u' ' || Ch == u'\t' || Ch == u'\n' || Ch == u'\r'; }

// ---------------------------------------------------------------------------
// Unit functions

// "_" and N in decimal: the element names of numbered items.
std::string VtIntToId(std::int32_t N);
// True and the number when S is "_" followed by a 32-bit integer; else false and 0.
bool VtTryIdToInt(std::string_view S, std::int32_t& N);
// S escaped for the writer: "&" "<" always, the quote character when it is
// '"' or '\'' (any other Quote escapes none), control bytes other than tab,
// LF and CR as "&#n;", every "]]>" as "]]&gt;", and every byte that is not
// part of a well-formed UTF-8 sequence as a reference from VtXMLByteRefFirst
// to VtXMLByteRefLast.
std::string VtXMLEncode(std::string_view S, char Quote);
// The value of the first attribute Name; empty when none.
std::string VtXMLAttrGetVal(const TVtXMLIDValDynArray& Attrs, std::string_view Name);
