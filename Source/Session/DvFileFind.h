// The search of file views: the search object a view's search jobs read
// (TFileFind: a TVtFind with the sides to search and the wrap option) and the
// remembered options of the find bar (TFileFindState), one state per view
// kind in the state store. The kinds derive their own find state, which adds
// what the kind's bar keeps besides (the replacement history of text views).
//
// Property indexes: the Booleans 0 to 9 (Replace, index 7, is published only
// by the kinds that replace), the recent find texts 10, the recent
// replacement texts 11, Sides 12.
#pragma once

#include "DvPrefs.h"
#include "DvViewStates.h"
#include "VtFind.h"
#include "VtStringLists.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The search object of a file view. An empty set of sides searches nothing
// past the row the search starts on.
class TFileFind : public TVtFind {
public:
  // The sides to search; a set holding fsOutput searches the output alone.
  TFileSides Sides{};
  // Continue at the other end after the last row.
  bool Wrap = false;

  // The first side to search: fsOutput when Sides holds it, else the first
  // input side that Sides holds in search order (left, center, right going
  // forward, right, center, left going back); none when it holds none.
  std::optional<TFileSide> SideFirst(bool Next) const;
  // Moves Side to the next input side in search order that Sides holds;
  // false at the end of the order, and always false when Sides holds fsOutput.
  bool SideNext(TFileSide& Side, bool Next) const;
};

// The entries of a find bar's Sides list.
enum TFileFindSides : std::uint8_t { ffsCur, ffsBoth, ffsLeft, ffsRight, ffsInput, ffsOutput };

// The find bar's remembered options. Stored keys: Advanced, All, AutoClose,
// CaseSensitive, CurSideOnly (default true), FindItems, IsRegExp,
// OutputSideOnly, Sides (default and never empty: [fsLeft, fsRight]),
// WholeWords, Wrap. Both histories are case-sensitive recent lists.
class TFileFindState : public TVtPersistentOf<TFileFindState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TFileFindState(TVtPersistent* AOwner = nullptr);
  ~TFileFindState() override;

  enum : std::int32_t {
    ipAdvanced,        // the show-more row is open
    ipAll,             // the last request was Select All or Replace All
    ipAutoClose,       // the bar closes itself on a request
    ipCaseSensitive,
    ipCurSideOnly,     // the Sides list on the current side
    ipIsRegExp,
    ipOutputSideOnly,  // the Sides list on the output (merge views)
    ipReplace,         // the bar was last in replace mode
    ipWholeWords,
    ipWrap,
    ipFindItems,
    ipReplaceItems,
    ipSides,
  };

  TVtMRUStringList& FindItems() const { return *FFindItems; }
  TVtMRUStringList& ReplaceItems() const { return *FReplaceItems; }
  // Left, right or both; an empty set becomes [fsLeft, fsRight].
  TFileSides Sides() const { return FSides; }
  void SetSides(TFileSides Value);

  // Takes a search handed over from elsewhere: its case option, its text on
  // top of FindItems, its regular-expression and whole-word options, and
  // ReplaceStr on top of ReplaceItems when it is not empty.
  void Assign(const TVtFindDef& Def, const std::string& ReplaceStr);
  using TInherited::Assign;

  std::int32_t PropIndexOf(const void* Child) const override;

protected:
  std::unique_ptr<TVtMRUStringList> FFindItems;
  std::unique_ptr<TVtMRUStringList> FReplaceItems;
  TFileSides FSides{fsLeft, fsRight};
};
