// Searching a hex comparison: the search description the hex view's find
// jobs read (THexFind), the find bar's remembered options with its two
// histories of byte patterns (THexFindState, THexMRUStringList) and the
// search loop itself (THexSearch).
//
// The loop visits the rows of RowBytes filtered positions in order, and in
// each row the sides of the description (left then right going forward,
// right then left going back), matching the pattern at every position of a
// side (THexSession::MatchNext: byte for byte, skipping the side's gaps,
// never across a hidden stretch). It takes the session lock for a slice of
// positions at a time and lets it go between slices, so that the window
// paints and Cancel answers during a long search; after each slice it reads
// the row count again, so rows the alignment appends meanwhile are searched
// as they come. Nothing edits the session during a search: the view is
// disabled until the job's completion.
#pragma once

#include "DvFileSessionHelpers.h"
#include "DvPrefs.h"
#include "VtStringLists.h"
#include "VtClasses.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class THexSession;

// Bytes as two upper-case hexadecimal digits each, no separator.
std::string HexBytesToText(const TVtBytes& Bytes);
// The bytes of such a text; none when its length is odd or a character is
// no hexadecimal digit (either case).
TVtBytes HexTextToBytes(std::string_view Text);

// A most-recently-used list of byte patterns, each kept as its hex text.
// Loading drops the entries that give no bytes.
class THexMRUStringList : public TVtMRUStringList {
public:
  using TVtMRUStringList::Add;
  void Add(const TVtBytes& Bytes) { Add(HexBytesToText(Bytes)); }
  TVtBytes GetBytes(int Index) const;

protected:
  void SetTextStr(const std::string& Value) override;
};

// The find bar's options. Stored keys: Advanced, All, AutoClose,
// CaseSensitive, CurSideOnly (default true), FindItems, Replace,
// ReplaceItems, Sides (default and never empty: left and right), Wrap.
class THexFindState : public TVtPersistentOf<THexFindState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit THexFindState(TVtPersistent* AOwner = nullptr);
  ~THexFindState() override;

  enum : std::int32_t {
    ipAdvanced,
    ipAll,
    ipAutoClose,
    ipCaseSensitive,
    ipCurSideOnly,
    ipReplace,
    ipWrap,
    ipFindItems,
    ipReplaceItems,
    ipSides,
  };

  THexMRUStringList& FindItems() const { return *FFindItems; }
  THexMRUStringList& ReplaceItems() const { return *FReplaceItems; }
  TFileSides Sides() const { return FSides; }
  void SetSides(TFileSides Value);

  std::int32_t PropIndexOf(const void* Child) const override;
  // An empty history gets one entry, the bytes of "Dummy".
  void PropsDummy() override;

private:
  std::unique_ptr<THexMRUStringList> FFindItems;
  std::unique_ptr<THexMRUStringList> FReplaceItems;
  TFileSides FSides{fsLeft, fsRight};
};

// What a search looks for.
struct THexFind {
  bool CaseSensitive = false;
  TVtBytes FindBytes;
  // FindBytes read in the system's ANSI code page, for messages.
  std::string FindText;
  // One copy for every replacement a Replace All makes.
  TVtBytes ReplaceBytes;
  // Left and right only; a search starts only with at least one.
  TFileSides Sides{fsLeft, fsRight};
  bool Wrap = false;

  // The first side of Sides in visiting order (left first going forward);
  // nullopt when Sides holds neither.
  std::optional<TFile2Side> SideFirst(bool Forward) const;
  // Steps Side to the next side of Sides in visiting order; false at the end.
  bool SideNext(TFile2Side& Side, bool Forward) const;
};

class THexSearch {
public:
  // Positions per hold of the session lock.
  static constexpr std::int64_t SliceSize = 65536;

  // A search of Session for Find, from Start (a filtered index; the search
  // ends back there after wrapping) on StartSide, which must be in
  // Find.Sides, in rows of RowBytes. CheckCancel runs between slices and
  // may raise to stop the search.
  THexSearch(THexSession& Session, const THexFind& Find, bool Forward, std::int64_t Start, TFile2Side StartSide,
             std::int64_t RowBytes, std::function<void()> CheckCancel = {});

  // From Side and Pos on (both in-out, as Wrapped, which is set once the
  // search passed an end): the length of the next match in filtered
  // indexes, Side and Pos at it; 0 when there is none before the search
  // comes back to Start or reaches an end without Wrap. Going back a match
  // on the side the call starts on may not end after the Pos it starts at
  // (until wrapped).
  std::int64_t Find(TFile2Side& Side, std::int64_t& Pos, bool& Wrapped);

private:
  THexSession& FSession;
  const THexFind& FFind;
  bool FForward;
  std::int64_t FStart;
  TFile2Side FStartSide;
  std::int64_t FRowBytes;
  std::function<void()> FCheckCancel;
};
