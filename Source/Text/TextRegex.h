// The text engine's own regular expressions: a parser into syntax trees, a
// compiler of a whole definition list into one minimised deterministic
// automaton (followpos construction), a process-wide cache of the compiled
// tables, and the matcher that runs a table over a line (leftmost match,
// then the longest, ties to the definition listed first, no empty match).
//
// Searches and filters elsewhere use PCRE (VtRegExpr); this dialect is
// smaller and made for tokenizing lines in linear time.
//
// Characters are first split into classes (the characters every set of the
// list holds wholly or not at all), so subset construction and minimising work
// per class, not per character; states are found by their hashed position sets
// and minimised by Hopcroft's refinement (a dead state stands for missing
// transitions and is the one initial block left off the work list). Caps keep
// compiling bounded and tables small (below): an expression over a cap alone
// fails CheckRESpec, a list over one together raises ERECapacityError. The
// matcher (TREParser) keeps the restarting matcher's results
// (TREReferenceParser stays as the tests' reference) in linear time per line:
// states met after a run's last end marker (tails of 8 steps or more) are
// remembered per (state, position, after-CR) with the lookahead lengths their
// remaining path would set, and a later run that meets one stops there. A
// table whose every state's lookaheads name the definitions of its end markers
// (any list without "$") is matched without match lengths.
#pragma once

#include "VtClasses.h"
#include "VtStrProcs.h"
#include "VtValueLists.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TJob;

// ---------------------------------------------------------------------------
// Definitions and errors

// One expression of a list. An empty Spec keeps its index but never matches;
// a definition's index in its list is its identity in every result.
struct TREDef {
  bool IgnoreCase = false;
  std::string Spec;  // UTF-8
  friend bool operator==(const TREDef&, const TREDef&) = default;
};
using TREDefDynArray = std::vector<TREDef>;

// A syntax error of one expression; ParseRE catches it and answers its text.
VT_DECLARE_EXCEPTION(EREParserError, EVtException)
// A definition list (or one expression) passes one of the compiler's caps:
// too many positions, states or follow entries. The message names the cap.
VT_DECLARE_EXCEPTION(ERECapacityError, EVtException)

inline constexpr TVtResourceString SREChar{"textreparser.schar", "Character"};
inline constexpr TVtResourceString SREDecDigit{"textreparser.sdecdigit", "Decimal digit"};
inline constexpr TVtResourceString SREExpected{"textreparser.sexpected", "%0:s expected at position %1:d"};
inline constexpr TVtResourceString SRENotExpected{"textreparser.snotexpected", "%0:s not expected at position %1:d"};
inline constexpr TVtResourceString SRERegExprInvalid{"textreparser.sregexprinvalid", "Invalid regular expression"};
inline constexpr TVtResourceString SRECountUpTo{"textreparser.scountupto", "Number up to %0:d"};
inline constexpr TVtResourceString SRETooComplex{"textreparser.stoocomplex",
    "Regular expression too complex: more than %0:d %1:s"};
inline constexpr TVtResourceString SREPositions{"textreparser.spositions", "positions"};
inline constexpr TVtResourceString SREStates{"textreparser.sstates", "states"};
inline constexpr TVtResourceString SREFollows{"textreparser.sfollows", "follow entries"};
inline constexpr TVtResourceString SREGroups{"textreparser.sgroups", "nested groups"};

// Caps that keep every table small and every compilation short. A table's
// targets are 16-bit values plus 1, so it could hold 65,535 states; the caps
// stay well below that.
inline constexpr int REMaxRepeatCount = 1000;     // n and m of {n,m}
inline constexpr int REMaxGroupDepth = 256;       // nested parentheses
inline constexpr int REMaxPositions = 8192;       // leaves of all trees of a list
inline constexpr int REMaxStates = 8192;          // automaton states before minimising
inline constexpr std::int64_t REMaxFollowEntries = std::int64_t{1} << 22;  // follow and state sets together
// Entries gathered while finding the states' targets; passing it counts as
// passing the state cap (a list that costs this much would pass it soon).
inline constexpr std::int64_t REMaxTargetWork = std::int64_t{1} << 25;

// ---------------------------------------------------------------------------
// Syntax trees

enum TRETreeNodeKind : std::uint8_t {
  rnkAlternative = 0,  // A or B
  rnkCharSet = 1,      // one character of the node's set
  rnkConcat = 2,       // A followed by B
  rnkMark = 3,         // zero-width marker: A definition, B mark kind
  rnkOptional = 4,     // A zero times or once
  rnkStar = 5,         // A zero or more times
};

enum TREMarkKind : std::int32_t { rmkEnd = 0, rmkLookahead = 1 };

// An operand below 0 stands for the empty expression.
struct TRETreeNode {
  TVtCharSet CharSet;
  TRETreeNodeKind Kind = rnkCharSet;
  std::int32_t A = -1;
  std::int32_t B = -1;
};

// The tree of one expression; reused for every expression of a list.
class TRETree {
public:
  bool Anchored = false;
  int NodeCount = 0;
  std::vector<TRETreeNode> Nodes;
  int Definition = 0;  // stamped into every mark node
  int Root = -1;
  // Positions the tree yields (a node used again counts again), saturated
  // just above REMaxPositions.
  std::int64_t PositionCount = 0;

  // Resets everything but Definition.
  void Clear();
  int AddNode(TRETreeNodeKind Kind, std::int32_t A, std::int32_t B);
  int AddCharSet(TVtCharSet Set);
  const TRETreeNode& Node(int I) const { return Nodes[static_cast<std::size_t>(I)]; }
};

// Parses Def into Tree (cleared first; Tree may be nullptr for a syntax
// check). Answers the empty text on success, else the error message.
std::string ParseRE(const TREDef& Def, TRETree* Tree);

// The error message of Spec, or the empty text: a syntax error, or a cap the
// expression passes on its own (it is compiled alone to find out).
std::string CheckRESpec(std::string_view Spec, bool IgnoreCase = false);

// ---------------------------------------------------------------------------
// Compiled tables

// Characters from 128 up: sorted, disjoint ranges ordered by Last.
struct TRENextStateW {
  char16_t Last;
  char16_t First;
  std::uint16_t Next;  // target state + 1
};

struct TREState {
  std::int32_t LastEnd = -1;  // range in the end markers; empty when Last < First
  std::int32_t FirstEnd = 0;
  std::int32_t LastLookahead = -1;  // range in the lookahead markers
  std::int32_t FirstLookahead = 0;
  std::uint16_t Next[128] = {};  // 0 none, else target state + 1
  std::vector<TRENextStateW> NextW;
};

// The compiled product; immutable once built. State 1 is the start state at
// the first character of the input (anchored definitions start there too),
// state 0 the start state at every later position.
class TREStateTable {
public:
  int AddState();
  // Every character of a state is set once, in ascending order within a run.
  void SetNextState(int State, char16_t Ch, int Target);
  bool GetNextState(int& State, char16_t Ch) const
  {
    const TREState& s = FStates[static_cast<std::size_t>(State)];
    unsigned next;
    if (Ch < 128)
      next = s.Next[Ch];
    else
      next = FindWide(s, Ch);
    if (next == 0)
      return false;
    State = static_cast<int>(next) - 1;
    return true;
  }
  void AddEndMarker(std::int32_t Definition) { FEndMarkers.push_back(Definition); }
  void AddLookahead(std::int32_t Definition) { FLookaheads.push_back(Definition); }
  void Clear();

  int StateCount() const { return static_cast<int>(FStates.size()); }
  const TREState& State(int I) const { return FStates[static_cast<std::size_t>(I)]; }
  TREState& StateRef(int I) { return FStates[static_cast<std::size_t>(I)]; }
  const std::vector<std::int32_t>& EndMarkers() const { return FEndMarkers; }
  const std::vector<std::int32_t>& Lookaheads() const { return FLookaheads; }
  bool Empty() const { return FStates.empty(); }
  // Called once the table is complete: works out LookaheadsWithEnds and the
  // first end marker of every state.
  void Finish();
  // Every state's lookahead markers name exactly the definitions of its end
  // markers (true of every compiled list without "$"); the matcher then
  // needs no match lengths. False until Finish.
  bool LookaheadsWithEnds() const { return FLookaheadsWithEnds; }
  // Per state its first end marker's definition, -1 for none (after Finish).
  const std::int32_t* FirstEndDefs() const { return FFirstEndDefs.data(); }

private:
  static unsigned FindWide(const TREState& S, char16_t Ch);

  bool FLookaheadsWithEnds = false;
  std::vector<std::int32_t> FFirstEndDefs;
  std::vector<std::int32_t> FEndMarkers;
  std::vector<std::int32_t> FLookaheads;
  std::vector<TREState> FStates;
};

// Clears Table and compiles Defs into it. Definitions that do not parse are
// left out. Job (may be nullptr) is asked for cancellation as the work goes
// on (EJobCancelled). A list that passes a cap raises ERECapacityError.
void GenerateREStateTable(const TJob* Job, const TREDefDynArray& Defs, TREStateTable& Table);

// The cache key's hash: CRC-32 over, per definition, one byte for IgnoreCase
// followed by the bytes of Spec, or a single 0 byte for an empty Spec.
std::uint32_t REDefListCrc(const TREDefDynArray& Defs);

// Compiled tables by definition list. The CRC only picks a bucket: the whole
// list is compared, so two lists never share a table. A compilation runs
// under the list's lock, so a list asked for by several threads is compiled
// once; a failed or cancelled compilation caches nothing. Tables are never
// evicted and are read without locking.
class TREStateTableList {
public:
  using TKeyFunc = std::function<std::uint32_t(const TREDefDynArray&)>;

  // KeyFunc replaces REDefListCrc (tests force collisions with it).
  explicit TREStateTableList(TKeyFunc KeyFunc = {});
  ~TREStateTableList();
  TREStateTableList(const TREStateTableList&) = delete;
  TREStateTableList& operator=(const TREStateTableList&) = delete;

  const TREStateTable* GetItem(const TJob* Job, const TREDefDynArray& Defs);
  int Count() const;
  // Compilations run so far, failed ones included.
  int CompileCount() const;

private:
  struct TItem;
  mutable std::mutex FLock;
  TKeyFunc FKeyFunc;
  std::vector<std::unique_ptr<TItem>> FItems;  // sorted by key
  int FCompileCount = 0;
};

// The process-wide cache.
TREStateTableList& REStateTableList();

// ---------------------------------------------------------------------------
// Matchers

// Base of every line parser: an input line, the matched item (-1 none), the
// 1-based start index and the match length.
class TTextParser {
public:
  TTextParser() = default;
  virtual ~TTextParser() = default;
  TTextParser(const TTextParser&) = delete;
  TTextParser& operator=(const TTextParser&) = delete;

  // Sets the input and start index 1.
  void SetInputStrW(std::u16string_view Text);
  // Start index = Index (1 when Index <= 0); length 0; item -1.
  void SetInputStrWIndex(int Index);
  int GetNextInputStrWIndex() const { return FIndex + FLength; }
  // Moves on past the last match, runs MatchEx when GetCanMatch, and answers
  // whether the match length is above 0.
  virtual bool Match();

  const std::u16string& InputStrW() const { return FInput; }
  int Item() const { return FItem; }
  int Index() const { return FIndex; }
  int Length() const { return FLength; }

protected:
  virtual void MatchEx() {}
  virtual bool GetCanMatch() const { return FIndex <= static_cast<int>(FInput.size()); }

  std::u16string FInput;
  std::uint64_t FInputGeneration = 0;  // changes with every SetInputStrW
  int FItem = -1;
  int FIndex = 1;
  int FLength = 0;
};

// Runs a compiled table over its input. Each line costs time linear in its
// length: a run that walks past its last end marker remembers the (state,
// position) pairs it met there, and a later run that reaches one of them
// takes the rest of its path from the record instead of walking it again.
class TREParser : public TTextParser {
public:
  TREParser();
  ~TREParser() override;

  // Takes the table from REStateTableList (compiling it when new) and sizes
  // the match lengths to the list. Raises ERECapacityError or EJobCancelled.
  void Init(const TJob* Job, const TREDefDynArray& Defs);
  // The same with a table from elsewhere (a cache of the caller's own).
  void Init(const TREStateTable* Table, int DefCount);
  const TREStateTable* Table() const { return FTable; }
  // Transitions taken so far, over all inputs (the tests' measure of work).
  std::int64_t Steps() const { return FSteps; }

protected:
  void MatchEx() override;
  bool GetCanMatch() const override { return !FMatchLen.empty() && TTextParser::GetCanMatch(); }

  const TREStateTable* FTable = nullptr;  // not owned
  std::vector<std::int32_t> FMatchLen;    // per definition
  std::vector<std::int32_t> FStack;       // candidate definitions
  std::int64_t FSteps = 0;

private:
  struct TMemo;
  template <bool Simple>
  void MatchRuns();
  void Remember(int State, int Pos, int Key, int Steps, std::int32_t HitEffect);
  std::unique_ptr<TMemo> FMemo;
};

// The plain matcher that restarts the automaton at every start position:
// quadratic on a long line without a match. Kept as the reference the
// linear matcher is tested against.
class TREReferenceParser : public TREParser {
protected:
  void MatchEx() override;
};
