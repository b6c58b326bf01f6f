// The content search of one file row: whether the row's files contain what
// the filters' content items look for. The folder tree queues one job per
// row that needs it (DirCreateContentSearchJob) and applies the per-side
// result when the job completes.
//
// TDirContentSearchJob derives from TDirTreeSearchJob and copies the find
// definitions of the filters' content items when it is made (main thread); it
// reads each side's file through one text edit session (Generate on the
// worker, as quick compare does) and fails on a load error, which the tree
// turns into an undecided, marked row.
#pragma once

#include "DirJobs.h"
#include "DvJobs.h"
#include "DvSessions.h"
#include "VtFind.h"
#include "VtMapTree.h"
#include "VtStrProcs.h"

#include <vector>

class TDirTree;
class TVtLineList;

inline constexpr TVtResourceString SDirSearchFailed{"dirsearch.sfailed", "Searching %s failed:"};
inline constexpr TVtResourceString SDirSearchNoTextKind{"dirsearch.snotextkind",
                                                        "No text kind is registered to read the file."};
inline constexpr TVtResourceString SDirSearchNotText{"dirsearch.snottext", "The file was not read as text."};

// Searches the row's files on left, right and center through a text edit
// session, so each file is read as its format says. The worker reads only
// copies made with the job on the main thread: the row's entries (the base
// class) and the find definitions of the filters' content items.
class TDirContentSearchJob : public TDirTreeSearchJob {
public:
  static constexpr const char* ThreadGroupName = "TDirTreeContentSearchJob";

  TDirContentSearchJob(TJobContext* AContext, TDirTree& ATree, PVtNode ARow);

  // Whether the file on Side (left, right or center) is excluded by a
  // content item: a plain item that matches, or a negated one that does
  // not. False until the job succeeded; a failed job decides nothing.
  bool GetFiltered(TDirSide Side) const { return Side <= dsCenter && ((ContentFiltered() >> Side) & 1) != 0; }

protected:
  // Main thread: thread group, priority, the info and error texts.
  void Init() override;
  void Execute() override;

private:
  struct TItem {
    TVtFindDef Def;
    bool IsNon = false;
  };
  // Whether a line of Lines holds a match; checks for cancellation before
  // every line and stops at the first match.
  bool SearchLines(TVtFind& Find, TVtLineList& Lines);

  std::vector<TItem> FItems;  // the content items with a find text
};
