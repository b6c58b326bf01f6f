// Tag values and tag contents: the lowest layers of the sessions that compare
// files by their metadata (picture and media tags) rather than by lines.
//
// A tag is named by a key tag (its group, 0 to 255), a key duplicate, a value
// tag (the tag within the group, 0 to 255), an identifier text (tags that
// repeat with different names) and a value duplicate that numbers the repeats
// of one identity in the order they were added.
//
// - TTagData: one value as bytes and a kind. Integers are their little-endian
//   bytes with the zero bytes of the low-order end removed while more than one
//   remains (256 as dkInt is 01 00 00), read back right-aligned into a zeroed
//   block of the type's width; so two values of one kind are equal exactly
//   when their bytes are. dkStrEx is a 32-bit little-endian text length, the
//   text, then raw bytes; AssignTo checks that length against what the block
//   holds, and a block too short for it gives its bytes raw.
// - The tag tree of one side: a root (nkRoot) holding keys sorted by (KeyTag,
//   KeyDup), each key (nkKey) holding values (nkVal) sorted by ValTag, then Id
//   (TagCompareStr), then ValDup. Every node is owned by its parent through a
//   TTagConNodePtr in its parent's array; TagConNodeCreate and
//   TagConNodeDestroy are the only ways nodes are made and freed.
// - TTagContent: a side that reads a file into such a tree. Need 0 is the file
//   content's (the spec becomes an entry), need 1 reads the tags: through the
//   format's load conversion into a temporary file when the format converts,
//   else from the read cache's local copy (or clipboard bytes saved to a
//   temporary file), then ProcessItemsRun fills Root from LocalSpec. Text
//   pasted as a side cannot be read for tags ("Unsupported Type").
//
// Readers of actual tag formats are subclasses that implement ProcessItemsRun
// and, for values too large to keep (dkSize), NodeStream.
//
// Threads: the tree is built on the content job's thread and read by the map
// job, which depends on it; the main thread touches it only while no job runs.
#pragma once

#include "DvFileContent.h"
#include "VtClasses.h"
#include "VtDateTime.h"
#include "VtStreams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TJob;

inline constexpr TVtResourceString STagOther{"dvtagcontent.sother", "Other"};
inline constexpr TVtResourceString STagUnknown{"dvtagcontent.sunknown", "Unknown"};

// ---------------------------------------------------------------------------
// Values

enum TTagDataKind : std::uint8_t {
  dkNone, dkDate, dkDateTime, dkEnum, dkFloat, dkInt, dkInt64, dkSize, dkStr, dkStrEx, dkTime, dkUInt, dkUInt64,
};

struct TTagData {
  TVtBytes Bytes;
  TTagDataKind Kind = dkNone;

  TTagData() = default;

  // Integers and floating-point values by their C++ type; a text is dkStr;
  // bytes are dkNone (as Assign(Bytes, "")).
  TTagData& operator=(double Value);
  TTagData& operator=(std::int32_t Value);
  TTagData& operator=(std::int64_t Value);
  TTagData& operator=(std::uint32_t Value);
  TTagData& operator=(std::uint64_t Value);
  TTagData& operator=(const std::string& Value);
  TTagData& operator=(const char* Value) { return *this = std::string(Value); }
  TTagData& operator=(const TVtBytes& Value);
  // Day counts with fraction, as dkDate, dkDateTime and dkTime.
  void AssignDate(TDateTime Value);
  void AssignDateTime(TDateTime Value);
  void AssignTime(TDateTime Value);
  // Text empty: the raw bytes (dkNone); no bytes: the text (dkStr); both:
  // dkStrEx.
  void Assign(const TVtBytes& ABytes, const std::string& Text);
  // The inverse: dkStrEx splits into raw bytes and text (a block too short
  // for its stored length gives all its bytes raw and no text); dkStr gives
  // the text and no bytes; any other kind its bytes and no text.
  void AssignTo(TVtBytes& ABytes, std::string& Text) const;
  void Clear();

  // The stored bytes read back right-aligned into a zeroed block of the
  // type's width.
  std::int32_t AsInt() const;
  std::int64_t AsInt64() const;
  std::uint32_t AsUInt() const;
  std::uint64_t AsUInt64() const;
  double AsFloat() const;

  friend bool operator==(const TTagData&, const TTagData&) = default;
};

// Each byte as two upper-case hexadecimal digits and a space; after 100
// bytes "..." and no more.
std::string TagHexDump(const TVtBytes& Bytes);
// The order of identifiers: the root collator at tertiary strength, ties
// broken by the bytes, so two different identifiers never count as one and
// the order is the same on every machine.
int TagCompareStr(std::string_view A, std::string_view B);

// ---------------------------------------------------------------------------
// The tag tree

enum TTagConNodeKind : std::uint8_t { nkKey, nkRoot, nkVal };

struct TTagConNode;
using PTagConNode = TTagConNode*;

// Frees a node with its subtree (TagConNodeDestroy).
struct TTagConNodeDeleter {
  void operator()(TTagConNode* Node) const;
};
using TTagConNodePtr = std::unique_ptr<TTagConNode, TTagConNodeDeleter>;
using TTagConNodeArray = std::vector<TTagConNodePtr>;

// The fields every node has; the records below add their kind's fields.
// Accessors of another kind's fields answer the bracketed value: counts 0,
// tags and duplicates -1, the identifier empty, the data cleared.
struct TTagConNode {
  TTagConNodeKind Kind;

  // Root: its key count [0] and keys.
  int GetKeyCount() const;
  PTagConNode GetKeys(int I) const;
  // Key: its value count [0] and values.
  int GetValCount() const;
  PTagConNode GetVals(int I) const;
  // Key and value nodes [-1].
  int GetKeyTag() const;
  int GetKeyDup() const;
  // Value nodes [-1, -1, empty, cleared].
  int GetValTag() const;
  int GetValDup() const;
  const std::string& GetId() const;
  const TTagData& GetData() const;
  // The display text of a value node (empty for others): hex for dkNone,
  // dates and numbers in the user's format settings, a byte count for
  // dkSize, "(text) " and hex for dkStrEx.
  std::string GetStr() const;

  // Root: adds a value; Kind other than dkNone replaces Data.Kind. The key is
  // made at its sorted place when absent; the value goes behind every value
  // of the same ValTag and Id, its ValDup their number.
  PTagConNode Add(std::uint8_t KeyTag, std::uint8_t KeyDup, std::uint8_t ValTag, TTagData Data,
                  TTagDataKind Kind = dkNone, const std::string& Id = {});
  // Binary searches; when not found, Index is the insertion position.
  bool FindKey(int KeyTag, int KeyDup, int& Index) const;
  bool FindVal(int ValTag, std::int32_t ValDup, std::string_view Id, int& Index) const;
  // New nodes at Index, the later ones shifted.
  PTagConNode InsertKey(int Index, std::uint8_t KeyTag, std::uint8_t KeyDup);
  PTagConNode InsertVal(int Index, std::uint8_t KeyTag, std::uint8_t KeyDup, std::uint8_t ValTag,
                        std::int32_t ValDup, const std::string& Id, TTagData Data);
  void ClearKeys();
  void ClearVals();

protected:
  explicit TTagConNode(TTagConNodeKind AKind) : Kind(AKind) {}
  ~TTagConNode() = default;
};

struct TTagConRoot : TTagConNode {
  TTagConRoot() : TTagConNode(nkRoot) {}
  TTagConNodeArray Keys;
};

struct TTagConKey : TTagConNode {
  TTagConKey() : TTagConNode(nkKey) {}
  std::uint8_t KeyTag = 0;
  std::uint8_t KeyDup = 0;
  TTagConNodeArray Vals;
};

struct TTagConVal : TTagConNode {
  TTagConVal() : TTagConNode(nkVal) {}
  std::uint8_t KeyTag = 0;
  std::uint8_t KeyDup = 0;
  std::uint8_t ValTag = 0;
  // Wider than the tags: one identity may repeat more than 255 times.
  std::int32_t ValDup = 0;
  std::string Id;
  TTagData Data;
};

TTagConNodePtr TagConNodeCreate(TTagConNodeKind Kind);
// Frees Node and its subtree (a key its values, the root its keys).
void TagConNodeDestroy(TTagConNode* Node);

// ---------------------------------------------------------------------------
// The side content

class TTagContent : public TFileContent {
public:
  explicit TTagContent(TFileSession& ASession);
  // Frees the root and the local copy.
  ~TTagContent() override;

  int NeedHigh() const override { return 1; }
  // Need 1 pending: the keys are cleared, so a reload starts empty.
  void NeedsChanged() override;
  void ProcessNeedRun(TJob* Job, int Need) override;
  // LocalDestroy, then the entry is dropped.
  void SetEntryNil() override;

  // The full value of a node too large to keep in memory (dkSize), owned by
  // the content; nullptr here.
  virtual TStream* NodeStream(PTagConNode Node) { return nullptr; }
  // NodeStream's data in a stream of its own (another read handle), for a
  // comparison opened from the value; nullptr: the caller copies NodeStream.
  virtual std::unique_ptr<TStream> NodeStreamOwn(PTagConNode /*Node*/) { return nullptr; }
  // Fills Root from LocalSpec with Add (on the content job's thread).
  virtual void ProcessItemsRun(TJob* Job) = 0;

  PTagConNode Root() const { return FRoot.get(); }
  // The local file the reader reads, and whether it is a temporary file of
  // this content (else the read cache's copy of the entry).
  const std::string& LocalSpec() const { return FLocalSpec; }
  bool LocalIsTemp() const { return FLocalIsTemp; }
  // A new temporary file of the private temporary folder becomes LocalSpec.
  void LocalCreate();
  // Deletes a temporary LocalSpec or gives the cached copy back.
  void LocalDestroy();

private:
  TTagConNodePtr FRoot;
  std::string FLocalSpec;
  bool FLocalIsTemp = false;
  // The entry whose cached copy LocalSpec is (given back in LocalDestroy).
  IVfsEntryRef FLocalEntry;
};
