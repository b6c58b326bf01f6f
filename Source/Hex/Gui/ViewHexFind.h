// The hex view's searches, each a thread job in the busy dialog's context:
// find the next or previous occurrence of the find bar's pattern, replace
// with a prompt for each occurrence, and replace all in one undo step.
//
// A job disables its view from its construction to its completion and
// reads the session only through THexSearch (HexFind.h), which holds the
// session lock a slice at a time. The completion, on the main thread,
// selects what was found or applies the replacements and reports in the
// view's message bar; a job that failed or was cancelled does nothing more
// than enable the view again.
//
// Replace All collects each occurrence as its side's byte address (which
// the other side's edits leave alone) and replaces them from the highest
// address of a side to the lowest, so that every one still to come keeps its
// address; occurrences that overlap one taken already are left out. All of
// them share the search description's one copy of the replacement.
#pragma once

#include "DvJobs.h"
#include "HexFind.h"

#include <cstdint>
#include <memory>
#include <vector>

class THexSession;
class THexView;

inline constexpr TVtResourceString SHexSearching{"viewhexfind.ssearching", "Searching"};
inline constexpr TVtResourceString SHexSearchingFor{"viewhexfind.ssearchingfor", "Searching for \"%s\""};
inline constexpr TVtResourceString SHexNotFound{"viewhexfind.snotfound", "Text \"%s\" not found."};
inline constexpr TVtResourceString SHexReplaceThis{"viewhexfind.sreplacethis", "Replace this occurrence?"};
inline constexpr TVtResourceString SHexReplaced{"viewhexfind.sreplaced", "Replaced %d occurrences."};

class THexJob : public TThreadJob {
public:
  // Disables View until the completion.
  THexJob(TJobContext* AContext, THexView* AView);
  THexView* View() const { return FView; }
  THexSession& Session() const { return *FSession; }

protected:
  // Enables the view again; every completion calls it first.
  void DoCompleted() override;
  // The job ran to its end and its view still exists.
  bool Succeeded() const;

private:
  THexView* FView;
  THexSession* FSession;
  std::shared_ptr<bool> FAlive;
};

class THexFindBaseJob : public THexJob {
public:
  // From the current editor: after its selection going forward (at the
  // caret without one), just before it going back; with AIncludeSel the
  // selection itself is searched first.
  THexFindBaseJob(TJobContext* AContext, THexView* AView, bool AForward, bool AIncludeSel);

  bool Forward;
  // The filtered index the search starts at (-1 before the first one).
  std::int64_t Start = -1;
  TFile2Side StartSide = fsLeft;
  // The session had rows when the job was made.
  bool HasRows = false;
  std::int64_t RowBytes = 1;

protected:
  THexSearch Search();
};

class THexFindJob : public THexFindBaseJob {
public:
  using THexFindBaseJob::THexFindBaseJob;
  std::int64_t Pos = -1;
  std::int64_t FoundLen = 0;
  TFile2Side Side = fsLeft;
  bool Wrapped = false;

protected:
  void Execute() override;
  void DoCompleted() override;
};

class THexReplacePromptJob : public THexFindJob {
public:
  THexReplacePromptJob(TJobContext* AContext, THexView* AView, bool AForward, bool AIncludeSel, bool AContinue);
  // After the answer, prompt for the next occurrence.
  bool Continue;

protected:
  void DoCompleted() override;
};

struct THexReplaceAllItem {
  TFile2Side Side = fsLeft;
  // The side's byte address of the occurrence's first byte.
  std::int64_t Address = 0;
  // The occurrence as filtered indexes when it was found, inclusive.
  std::int64_t First = 0;
  std::int64_t Last = 0;
};

class THexReplaceAllJob : public THexFindBaseJob {
public:
  // AFromStart: forward from the first index instead.
  THexReplaceAllJob(TJobContext* AContext, THexView* AView, bool AForward, bool AFromStart);
  std::vector<THexReplaceAllItem> Items;
  // The item whose position an undo (0) or a redo (the last) restores.
  std::size_t PosIndex = 0;

protected:
  void Execute() override;
  void DoCompleted() override;
};
