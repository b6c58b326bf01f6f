// File and path masks: wildcard masks translated into regular expressions,
// with fast paths for the common shapes, matched without regard to case
// against names in composed (NFC) Unicode form.
//
// File mask: "*" any run and "?" one character, neither crossing "/" or "\";
// "[...]" a class as written, "[!...]" negated; every other character stands
// for itself. "*" and "*.*" match every name, "*." names without a dot, a
// mask ending in ".*" the part before with or without an extension.
// Mask-set text: masks separated by ";" (not inside "[...]"), trimmed.
// Path mask: folder parts before the file mask, where ".../" stands for any
// number of folder levels.
//
// VtMatchesPathMaskSet keeps each mask set split per thread and answers a
// plain name, or "*" before a plain tail ("*.cpp"), for a printable ASCII path
// by comparing the last name, as the expression would; other masks and paths
// keep the interpreted expression, compiled at first need.
#pragma once

#include "VtClasses.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TStringList;
class TVtRegExpr;

// "*" and "?" as classes that exclude "/" and "\", classes passed on, all
// else escaped. No anchors.
std::string WildcardsToRegExpr(std::string_view S);
// The expression of a file mask, without anchors: "*.txt" gives
// "[^\\/]*\.txt", "readme.*" gives "readme(\.[^\\/]*)?".
std::string VtFileMaskToRegExpr(std::string_view Mask);
// The anchored expression of a path mask. It matches at the start of the path
// only with AnchorAtStart, else at any folder boundary; with AllowDeeper it
// also matches everything inside the folder it names.
std::string VtPathMaskToRegExpr(std::string_view Mask, bool AnchorAtStart, bool AllowDeeper);
// Replaces the items of List by the masks of a mask-set text, in one update.
void VtMaskSetToList(std::string_view Text, TStringList& List);

// A against B from the 1-based byte position Pos to its end, letter case
// ignored: byte-wise for ASCII, through Unicode case folding and canonical
// equivalence otherwise. Text that is not well-formed UTF-8 compares by its bytes.
bool VtAnsiSameText(std::string_view A, std::string_view B, int Pos = 1);

bool VtMatchesMask(std::string_view Name, std::string_view Mask);
bool VtMatchesMaskSet(std::string_view Name, std::string_view Text);
// Path masks of Text, neither anchored nor allowing deeper paths, tried in
// order; a mask whose search hits the expression engine's limits does not match.
bool VtMatchesPathMaskSet(std::string_view Path, std::string_view Text);

// A file mask of literals, "*", "?" and classes, matched without the
// expression engine but with the meaning of its expression
// (VtFileMaskToRegExpr, anchored at both ends): letter case ignored by simple
// case folding, classes taking every case of their members, "*" and "?"
// never taking "/" or "\", and the whole-mask forms "*", "*.*", "name.*" and
// "name.". The name is read once, with the set of mask positions reached so
// far, so a match costs at most the name's length times the mask's and never
// hits a limit.
class TVtWildcardMask {
public:
  // False, leaving the mask empty, when Mask needs the expression engine: a
  // class this matcher does not read (an empty one, one holding "[", a range
  // out of order, a hyphen after a range) or text that is not UTF-8.
  bool Compile(std::string_view Mask);
  // Name as the expression would get it (the caller normalises it); a name
  // that is not well-formed UTF-8 matches nothing.
  bool Matches(std::string_view Name);

private:
  enum TTokenKind : std::uint8_t { tkChar, tkAny, tkStar, tkClass };
  struct TToken {
    TTokenKind Kind;
    char32_t Char;        // tkChar: case-folded
    std::int32_t Class;   // tkClass: index in FClasses
  };
  // Sorted code-point ranges, closed over case.
  struct TClass {
    std::vector<std::pair<char32_t, char32_t>> Ranges;
    bool Negated = false;
    bool Separators = false;  // exactly "[!\/]": in a mask "name." it takes no dot either
  };

  bool ParseClass(std::string_view Mask, std::size_t& I);
  bool Takes(const TToken& Token, char32_t C, char32_t Folded) const;

  std::vector<TToken> FTokens;
  std::vector<TClass> FClasses;
  bool FNoDot = false;             // "name.": wildcards take no dot
  std::int32_t FAcceptAlso = -1;   // "name.*": the position after "name" accepts too
  std::vector<std::uint8_t> FStates, FNext;
};

enum TVtFileMaskKind : std::uint8_t { fmkAll, fmkExtension, fmkNoExtension, fmkLiteral, fmkExpression };

// One file-name mask. Masks of kind fmkExpression made of literals, "*", "?"
// and classes go to the wildcard matcher; the others use the expression
// engine, compiled once per mask text on its first match, where a mask that
// does not compile raises EVtRegExpr. A name that makes the engine hit its
// limits does not match.
class TVtFileMask {
public:
  explicit TVtFileMask(std::string_view Text = {});
  ~TVtFileMask();
  TVtFileMask(const TVtFileMask&) = delete;
  TVtFileMask& operator=(const TVtFileMask&) = delete;

  // Fired with the mask as sender around every change of its text.
  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

  // Normalises Text to NFC and classifies it; the same text again changes nothing.
  void SetAsText(std::string_view Text);
  // The normalised text as set ("*.txt" also for an extension mask).
  std::string GetAsText() const;
  // "txt" for the extension mask "*.txt"; empty for the other kinds.
  std::string GetAsExt() const;
  TVtFileMaskKind GetKind() const { return FKind; }

  // Whether Matches brings a name to NFC before an expression match; off for
  // masks of a set, which normalises the name once for all of them.
  bool GetNormalize() const { return FNormalize; }
  void SetNormalize(bool Value) { FNormalize = Value; }

  // An empty name never matches.
  bool Matches(std::string_view Name);

private:
  std::string FText;  // an extension mask keeps only its dot and extension
  TVtFileMaskKind FKind = fmkLiteral;
  TVtWildcardMask FWildcards;             // for fmkExpression without FRegExpr
  std::unique_ptr<TVtRegExpr> FRegExpr;  // for fmkExpression the wildcard matcher cannot read
  bool FNormalize = true;
};

// A list of file masks, one per item, kept in order. Every change fires
// OnChanging before and OnChange after, except inside BeginUpdate and
// EndUpdate, which fire them once; editing a member mask notifies too. Bad
// indexes raise EStringListError.
class TVtFileMaskSet {
public:
  explicit TVtFileMaskSet(std::string_view Text = {});
  ~TVtFileMaskSet();
  TVtFileMaskSet(const TVtFileMaskSet&) = delete;
  TVtFileMaskSet& operator=(const TVtFileMaskSet&) = delete;

  // Fired with the set as sender.
  TNotifyEvent OnChanging;
  TNotifyEvent OnChange;

  // Masks from mask-set text, and back joined by ";".
  void SetSemiText(std::string_view Text);
  std::string GetSemiText() const;
  // Each mask followed by a line feed; setting takes one mask per line and
  // does nothing when the text is unchanged.
  std::string GetTextStr() const;
  void SetTextStr(const std::string& S);

  int Add(std::string_view S);
  void Insert(int I, std::string_view S);
  void Delete(int I);
  void Clear();
  std::string Get(int I) const { return GetMask(I).GetAsText(); }
  int GetCount() const { return static_cast<int>(FMasks.size()); }
  TVtFileMask& GetMask(int I) const;

  void BeginUpdate();
  void EndUpdate();

  bool GetNormalize() const { return FNormalize; }
  void SetNormalize(bool Value) { FNormalize = Value; }

  // True when some mask matches Name, brought to NFC once; an empty set matches nothing.
  bool Matches(std::string_view Name);

private:
  void CheckIndex(int I, int Count) const;
  void Changing();
  void Changed();

  std::vector<std::unique_ptr<TVtFileMask>> FMasks;
  int FUpdateCount = 0;
  bool FNormalize = true;
};

// Path masks of a mask-set text, each neither anchored nor allowing deeper
// paths, matched against relative or absolute paths. A path that makes the
// expression engine hit its limits does not match.
class TVtPathMaskSet {
public:
  explicit TVtPathMaskSet(std::string_view Text = {});
  ~TVtPathMaskSet();
  TVtPathMaskSet(const TVtPathMaskSet&) = delete;
  TVtPathMaskSet& operator=(const TVtPathMaskSet&) = delete;

  void SetSemiText(std::string_view Text);
  void Clear();

  bool GetNormalize() const { return FNormalize; }
  void SetNormalize(bool Value) { FNormalize = Value; }

  // True when Path, brought to NFC, matches one of the masks.
  bool Matches(std::string_view Path);

private:
  std::vector<std::unique_ptr<TVtRegExpr>> FRegExprs;
  bool FNormalize = true;
};
