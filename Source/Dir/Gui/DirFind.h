// Find Filename of the folder views: the search definition a view holds
// (TDirFind: a TVtFind with the sides searched and the wrap option), the
// remembered search (TDirFindState, one process-wide state) and the search
// itself (TDirBaseFindJob), a thread job in the busy dialog's context.
//
// The job never reads the tree on its worker: the session may install rows
// or apply file changes on the main thread while it runs (a disabled view
// stops neither). When the job is made, on the main thread, it takes a
// snapshot of the visible rows in order with the names of every header's
// side in their display form (DirTreeDisplayText); the worker matches the
// snapshot with a matcher of its own; the completion drops results whose row
// the tree freed meanwhile (it listens to the tree's OnNodeFreed from its
// creation to its completion).
//
// The search (DirFindRows): rows in the direction from the row after (or
// before) the cursor row, or from the cursor row itself for a select-all
// search without wrap; at the end of the list a wrapping search continues
// at the other end and ends once the cursor row has been tested. Every
// header whose side the search covers is tested where the row has an entry;
// a next-match search stops at the first matching row.
#pragma once

#include "DirTree.h"
#include "DvJobs.h"
#include "DvState.h"
#include "VtFind.h"
#include "VtStringLists.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

class TDirBaseView;


class TDirFind : public TVtFind {
public:
  // The sides whose names are searched.
  TDirSides Sides{dsLeft, dsRight, dsCenter};
  bool Wrap = false;
};

// The remembered search. Keys: All, CaseSensitive, IsRegExp, Up, WholeWords,
// Wrap (all false by default), FindItems (a case-sensitive recent list, item
// 0 the current text) and Sides (default left, right and center; an empty
// set stores all three, other sides are dropped).
class TDirFindState : public TVtPersistentOf<TDirFindState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TDirFindState(TVtPersistent* AOwner = nullptr);
  ~TDirFindState() override;

  enum : std::int32_t { ipAll, ipCaseSensitive, ipIsRegExp, ipUp, ipWholeWords, ipWrap, ipFindItems, ipSides };

  bool All() const { return Bools(ipAll); }
  bool CaseSensitive() const { return Bools(ipCaseSensitive); }
  bool IsRegExp() const { return Bools(ipIsRegExp); }
  bool Up() const { return Bools(ipUp); }
  bool WholeWords() const { return Bools(ipWholeWords); }
  bool Wrap() const { return Bools(ipWrap); }
  TVtMRUStringList& FindItems() const { return *FFindItems; }
  TDirSides Sides() const { return FSides; }
  void SetSides(TDirSides Value);
  // The find text: FindItems' first item, or empty.
  std::string FindStr() const;
  // Copies the search into Find: case, text, regular expression, sides,
  // whole words and wrap.
  void AssignTo(TDirFind& Find) const;

  std::int32_t PropIndexOf(const void* Child) const override;

private:
  std::unique_ptr<TVtMRUStringList> FFindItems;
  TDirSides FSides{dsLeft, dsRight, dsCenter};
};

// The process-wide state; the state store must exist.
TDirFindState& DirFindState();

// The rows a search reads: the visible rows in order, and for each the
// names of the headers' sides (present where the row has an entry there).
struct TDirFindSnapshot {
  std::vector<PVtNode> Rows;
  std::vector<TDirSide> HeaderSides;
  // Rows.size() * HeaderSides.size() names, row by row.
  std::vector<std::string> Names;
  std::vector<bool> Present;
  // The cursor row's index; -1 without one.
  int Start = -1;
};

struct TDirFindResult {
  int Row = 0;  // an index into the snapshot's rows
  TDirSides Sides;
};

struct TDirFindOutcome {
  std::vector<TDirFindResult> Results;
  // Matching (row, side) pairs.
  int Count = 0;
  // The headers of the first and last match in the found row (next-match
  // search only); -1 when none.
  int FirstCol = -1, LastCol = -1;
  bool Wrapped = false;
};

// The search over Snapshot (see the head). CheckCancel runs before every row.
TDirFindOutcome DirFindRows(const TDirFindSnapshot& Snapshot, TVtFind& Matcher, TDirSides Sides, bool Wrap, bool Down,
                            bool All, const std::function<void()>& CheckCancel = {});

class TDirBaseFindJob : public TThreadJob {
public:
  // Disables View until the completion; takes the snapshot and the search.
  TDirBaseFindJob(TJobContext* AContext, TDirBaseView* AView, bool ADown, bool AAll);
  ~TDirBaseFindJob() override;

  TDirBaseView* View() const { return FView; }
  bool Down;
  bool All;
  PVtNode Start = nullptr;
  const TDirFindOutcome& Outcome() const { return FOutcome; }
  // The rows the tree freed since the job was made.
  const std::unordered_set<PVtNode>& Freed() const { return FFreed; }

protected:
  void Execute() override;
  void DoCompleted() override;

private:
  void NodeFreed(void* Sender, PVtNode Node);
  void StopListening();

  TDirBaseView* FView;
  TDirTree* FTree;
  std::shared_ptr<bool> FAlive;
  TDirFindSnapshot FSnapshot;
  TVtFindDef FDef;
  TDirSides FSides;
  bool FWrap = false;
  TDirFindOutcome FOutcome;
  std::unordered_set<PVtNode> FFreed;
  bool FListening = false;
  bool FTreeGone = false;
};
