/*
 * Compiles a list of regular expressions into one minimised deterministic state table and matches
 * UTF-16 text against it. The parser builds a tree per definition and closes it with a lookahead
 * mark and an end mark; the compiler numbers leaves and marks as positions, makes states from sets
 * of positions, merges equivalent states and writes the table. The marks in a state tell a matcher
 * which definitions end there and how long their match is. States 0 and 1 are the start states, 1
 * for a run from the first character, and must keep their numbers throughout. A cache owns the
 * tables that matchers borrow.
 */
#include "TextRegex.h"

#include "DvJobs.h"
#include "VtCRC.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unordered_map>
#include <utility>

// ---------------------------------------------------------------------------
// Trees

void TRETree::Clear()
{
  // Definition is deliberately absent here: the compiler sets it before calling ParseRE, which
  // clears the tree and then lets the parser copy it into the marks.
  Anchored = false;
  NodeCount = 0;
  Nodes.clear();
  Root = -1;
  PositionCount = 0;
}

// Nodes is grown in steps and can be longer than NodeCount, so its size is not the number of
// nodes. Nodes refer to each other by index because a resize moves them.
int TRETree::AddNode(TRETreeNodeKind Kind, std::int32_t A, std::int32_t B)
{
  if (NodeCount == static_cast<int>(Nodes.size()))
    Nodes.resize(static_cast<std::size_t>(VtNewLength(NodeCount, 10)));
  TRETreeNode& node = Nodes[static_cast<std::size_t>(NodeCount)];
  node.CharSet = TVtCharSet();
  node.Kind = Kind;
  node.A = A;
  node.B = B;
  return NodeCount++;
}

int TRETree::AddCharSet(TVtCharSet Set)
{
  const int i = AddNode(rnkCharSet, -1, -1);
  Nodes[static_cast<std::size_t>(i)].CharSet = std::move(Set);
  return i;
}

// ---------------------------------------------------------------------------
// Parser

namespace {

std::string TextReTooComplex(int Cap, const TVtResourceString& What)
{
  return Format(VtLoadResString(SRETooComplex), {Cap, VtLoadResString(What)});
}

// Parses one expression (UTF-16) into a tree; every error raises
// EREParserError. Each node's position count rides along, so a repetition
// that would pass the position cap is refused before its copies are made.
class TextReParser {
public:
  // The expression is converted once, so FPos and the positions in error messages count UTF-16
  // units, not UTF-8 bytes. Def and Tree are held by reference and must outlive the parser.
  TextReParser(const TREDef& Def, TRETree& Tree) : FDef(Def), FTree(Tree), FText(VtUtf8ToUtf16(Def.Spec)) {}

  void Run()
  {
    if (FText.empty())
      throw EREParserError(VtLoadResString(SRERegExprInvalid));
    // "^" anchors just as the very first character; anywhere else outside a class it reaches
    // OneChar and stands for itself.
    if (FText[0] == u'^') {
      FTree.Anchored = true;
      FPos = 1;
    }
    int e = Expression();
    bool dollar = false;
    // "$" is accepted just at the very end. In "a$b" the check below refuses "b", and in "(a$)"
    // Factor misses its ")".
    if (!AtEnd() && Cur() == u'$') {
      ++FPos;
      dollar = true;
    }
    if (!AtEnd())
      NotExpected(CharText(Cur()));
    const int def = FTree.Definition;
    // "ab$" becomes a, b, lookahead, carriage return, lookahead, end. On the input "ab" the
    // carriage return supplied past the end does not advance, so the last lookahead mark still
    // gives length 2. The first one makes a state with a lookahead marker but no end marker, which
    // rules out the simple matcher.
    if (dollar) {
      const int la = Mark(def, rmkLookahead);
      e = Concat(Concat(e, la), Set(TVtCharSet(u'\r')));
    }
    // Both marks take no character, so the state reached after the last character of the
    // expression holds the lookahead mark and the end mark together.
    FTree.Root = Concat(Concat(e, Mark(def, rmkLookahead)), Mark(def, rmkEnd));
    FTree.PositionCount = Count(FTree.Root);
  }

private:
  bool AtEnd() const { return FPos >= static_cast<int>(FText.size()); }
  char16_t Cur() const { return FText[static_cast<std::size_t>(FPos)]; }
  static std::string CharText(char16_t Ch) { return VtUtf16ToUtf8(std::u16string_view(&Ch, 1)); }

  // Position is 1-based, which is why callers pass FPos + 1.
  [[noreturn]] void Fail(const TVtResourceString& Text, const std::string& Item, int Position) const
  {
    throw EREParserError(VtLoadResString(SRERegExprInvalid) + ":\n\n" +
                         Format(VtLoadResString(Text), {Item, Position}));
  }
  [[noreturn]] void Expected(const std::string& Item) const { Fail(SREExpected, Item, FPos + 1); }
  [[noreturn]] void NotExpected(const std::string& Item) const { Fail(SRENotExpected, Item, FPos + 1); }
  [[noreturn]] void TooComplex(int Cap, const TVtResourceString& What) const
  {
    throw EREParserError(TextReTooComplex(Cap, What));
  }

  // A missing child (-1) counts as no positions.
  std::int64_t Count(int Node) const { return Node < 0 ? 0 : FCounts[static_cast<std::size_t>(Node)]; }
  // Nodes of the parser are made here so that FCounts stays parallel to the tree's node indexes.
  // Checking the cap before the node is added keeps each stored count small enough that adding two
  // of them cannot overflow.
  int Add(TRETreeNodeKind Kind, int A, int B, std::int64_t Positions)
  {
    if (Positions > REMaxPositions)
      TooComplex(REMaxPositions, SREPositions);
    const int i = FTree.AddNode(Kind, A, B);
    FCounts.resize(static_cast<std::size_t>(i) + 1);
    FCounts[static_cast<std::size_t>(i)] = Positions;
    return i;
  }
  int Set(TVtCharSet Chars)
  {
    const int i = Add(rnkCharSet, -1, -1, 1);
    FTree.Nodes[static_cast<std::size_t>(i)].CharSet = std::move(Chars);
    return i;
  }
  int Mark(int Def, int Kind) { return Add(rnkMark, Def, Kind, 1); }
  int Concat(int A, int B) { return Add(rnkConcat, A, B, Count(A) + Count(B)); }

  // Alternation binds weakest, then concatenation in Term, then repetition in Factor. Expression
  // stops without an error at "$", ")" or the end and leaves it to its caller to decide whether
  // that is allowed there.
  int Expression()
  {
    int result = Term();
    while (!AtEnd() && Cur() == u'|') {
      ++FPos;
      const int right = Term();
      result = Add(rnkAlternative, result, right, Count(result) + Count(right));
    }
    return result;
  }

  static bool TermStop(char16_t Ch) { return Ch == u'$' || Ch == u')' || Ch == u'|'; }

  // A term needs at least one factor, so an empty alternative or group such as "a|", "|a" or "()"
  // is refused here instead of matching nothing.
  int Term()
  {
    if (AtEnd())
      NotExpected(std::string(1, '\0'));
    if (TermStop(Cur()))
      NotExpected(CharText(Cur()));
    int result = Factor();
    while (!AtEnd() && !TermStop(Cur()))
      result = Concat(result, Factor());
    return result;
  }

  static bool IsIterator(char16_t Ch) { return Ch == u'*' || Ch == u'+' || Ch == u'?' || Ch == u'{'; }

  // The caller has checked that a character is left, so Cur can be read at once.
  int Factor()
  {
    int node;
    const char16_t ch = Cur();
    if (ch == u'(') {
      // Groups recurse through Expression and Term, so the depth cap bounds the use of the call
      // stack. The depth is not restored on errors, because an exception ends this parser's work.
      if (++FDepth > REMaxGroupDepth)
        TooComplex(REMaxGroupDepth, SREGroups);
      ++FPos;
      node = Expression();
      if (AtEnd() || Cur() != u')')
        Expected(")");
      ++FPos;
      --FDepth;
    } else if (ch == u'.') {
      ++FPos;
      node = Set(AllCharsW());
    } else if (ch == u'[') {
      ++FPos;
      node = Set(Class());
    } else {
      TVtCharSet chars;
      // The class escapes must be tried first: OneChar would take "\d" as a plain "d".
      if (EscapeClass(chars))
        node = Set(std::move(chars));
      else {
        // OneChar refuses "*", "+" and "?" here but not "{", so a "{" where a factor starts is a
        // plain character, while one right after a factor opens a count.
        chars = TVtCharSet(OneChar(false));
        if (FDef.IgnoreCase)
          chars.IgnoreCase();
        node = Set(std::move(chars));
      }
    }
    // One iterator per factor: "a**" and "a+?" are errors, while "(a*)*" is accepted because the
    // group is a factor of its own.
    if (!AtEnd() && IsIterator(Cur())) {
      node = Iterator(node);
      if (!AtEnd() && IsIterator(Cur()))
        NotExpected(CharText(Cur()));
    }
    return node;
  }

  // "\" followed by d, D, s, S, w or W: the class's set, and true.
  bool EscapeClass(TVtCharSet& Chars)
  {
    // On false neither FPos nor Chars has changed, so the caller can go on with OneChar, which
    // also reports a backslash at the very end.
    if (Cur() != u'\\' || FPos + 1 >= static_cast<int>(FText.size()))
      return false;
    switch (FText[static_cast<std::size_t>(FPos) + 1]) {
      case u'd': Chars = DecimalCharsW(); break;
      case u'D': Chars = -DecimalCharsW(); break;
      case u's': Chars = SpaceCharsW(); break;
      case u'S': Chars = -SpaceCharsW(); break;
      case u'w': Chars = WordCharsW(); break;
      case u'W': Chars = -WordCharsW(); break;
      default: return false;
    }
    FPos += 2;
    return true;
  }

  static int HexValue(char16_t Ch)
  {
    if (Ch >= u'0' && Ch <= u'9') return Ch - u'0';
    if (Ch >= u'a' && Ch <= u'f') return Ch - u'a' + 10;
    if (Ch >= u'A' && Ch <= u'F') return Ch - u'A' + 10;
    return -1;
  }

  // One character or escape; "*", "+" and "?" are plain only inside a class.
  char16_t OneChar(bool InClass)
  {
    if (AtEnd())
      Expected(VtLoadResString(SREChar));
    const char16_t ch = Cur();
    if (!InClass && (ch == u'*' || ch == u'+' || ch == u'?'))
      Expected(VtLoadResString(SREChar));
    ++FPos;
    if (ch != u'\\')
      return ch;
    if (AtEnd())
      Expected(VtLoadResString(SREChar));
    const char16_t e = Cur();
    ++FPos;
    switch (e) {
      case u'a': return 7;
      case u'e': return 27;
      case u'f': return 12;
      case u't': return 9;
      case u'x': {
        unsigned value = 0;
        if (!AtEnd() && Cur() == u'{') {
          ++FPos;
          // The loop stops before a digit that would pass 0xFFFF, and the missing "}" then raises
          // the error: "\x{12345}" reads 0x1234 and finds "5" where "}" is expected. Without any
          // digits the value is 0.
          while (!AtEnd() && HexValue(Cur()) >= 0 && value * 16 + static_cast<unsigned>(HexValue(Cur())) <= 0xFFFF) {
            value = value * 16 + static_cast<unsigned>(HexValue(Cur()));
            ++FPos;
          }
          if (AtEnd() || Cur() != u'}')
            Expected("}");
          ++FPos;
        } else
          for (int i = 0; i < 2 && !AtEnd() && HexValue(Cur()) >= 0; ++i, ++FPos)
            value = value * 16 + static_cast<unsigned>(HexValue(Cur()));
        return static_cast<char16_t>(value);
      }
      default:
        // Up to three octal digits: "\101" gives 1, then 8, then 65. The largest, "\777", is 511
        // and fits a char16_t.
        if (e >= u'0' && e <= u'7') {
          unsigned value = e - u'0';
          for (int i = 0; i < 2 && !AtEnd() && Cur() >= u'0' && Cur() <= u'7'; ++i, ++FPos)
            value = value * 8 + (Cur() - u'0');
          return static_cast<char16_t>(value);
        }
        return e;
    }
  }

  // After "[": members up to the closing "]".
  TVtCharSet Class()
  {
    bool negate = false;
    if (!AtEnd() && Cur() == u'^') {
      negate = true;
      ++FPos;
    }
    std::vector<TVtCharRange> ranges;
    TVtCharSet chars;
    // A "]" right after "[" or "[^" is a member, not the end. It cannot start a range: "[]-a]"
    // holds "]", "-" and "a".
    if (!AtEnd() && Cur() == u']') {
      ranges.push_back({u']', 1});
      ++FPos;
    }
    for (;;) {
      if (AtEnd())
        Expected("]");
      if (Cur() == u']') {
        ++FPos;
        break;
      }
      TVtCharSet escape;
      if (EscapeClass(escape)) {
        chars = chars + escape;
        continue;
      }
      const char16_t c = OneChar(true);
      if (!AtEnd() && Cur() == u'-') {
        ++FPos;
        // A "-" before the closing "]" is a plain member. At the end of the text the members are
        // added too, and the next round of the loop reports the missing "]".
        if (AtEnd() || Cur() == u']') {
          ranges.push_back({c, 1});
          ranges.push_back({u'-', 1});
          continue;
        }
        // A class escape has no single character to end a range with, so "[a-\d]" holds "a", "-"
        // and the digits.
        if (EscapeClass(escape)) {
          ranges.push_back({c, 1});
          ranges.push_back({u'-', 1});
          chars = chars + escape;
          continue;
        }
        const char16_t d = OneChar(true);
        // Ranges are given as first character and count, and the ends may come in either order:
        // "[a-c]" and "[c-a]" both give 97 with count 3.
        ranges.push_back({std::min(c, d), std::abs(c - d) + 1});
      } else
        ranges.push_back({c, 1});
    }
    TVtCharSet members;
    members.Init(ranges);
    chars = chars + members;
    if (negate)
      chars = -chars;
    if (FDef.IgnoreCase)
      chars.IgnoreCase();
    return chars;
  }

  // Decimal digits at the current position (at least one); Error names the
  // item when none is there. Counts above REMaxRepeatCount are refused at
  // their first digit.
  int Number()
  {
    if (AtEnd() || Cur() < u'0' || Cur() > u'9')
      Expected(VtLoadResString(SREDecDigit));
    const int start = FPos;
    int value = 0;
    while (!AtEnd() && Cur() >= u'0' && Cur() <= u'9') {
      // Once the value is above the cap it stops growing while the remaining digits are still
      // consumed, so a very long number cannot overflow int.
      if (value <= REMaxRepeatCount)
        value = value * 10 + (Cur() - u'0');
      ++FPos;
    }
    if (value > REMaxRepeatCount)
      Fail(SREExpected, Format(VtLoadResString(SRECountUpTo), {REMaxRepeatCount}), start + 1);
    return value;
  }

  // Turns a repetition into copies of Node; high is -1 when there is no upper bound. "x{2,4}"
  // becomes x x x? x?, "x{2,}" becomes x x x*, and "x+" becomes x x*.
  int Iterator(int Node)
  {
    int low, high;
    const char16_t ch = Cur();
    ++FPos;
    if (ch == u'*') {
      low = 0;
      high = -1;
    } else if (ch == u'+') {
      low = 1;
      high = -1;
    } else if (ch == u'?') {
      low = 0;
      high = 1;
    } else {
      low = Number();
      high = low;
      if (!AtEnd() && Cur() == u',') {
        ++FPos;
        // "{2,}" has no upper bound. The lower bound cannot be left out, since Number wants a
        // digit right after "{".
        high = !AtEnd() && Cur() == u'}' ? -1 : Number();
      }
      if (AtEnd() || Cur() != u'}')
        Expected("}");
      // A repetition of zero copies would leave no node to return, so "{0}" is refused, and so is
      // an upper bound of 0 as in "{3,0}". This must come before the bounds are swapped.
      if (high == 0)
        NotExpected("0");
      ++FPos;
      // Bounds in the wrong order are accepted: "{5,2}" means "{2,5}".
      if (high >= 0 && high < low)
        std::swap(low, high);
    }
    // An open repetition needs one copy more than low, for the star. "(ab){2,4}" has 2 positions
    // times 4 copies, so 8.
    const std::int64_t copies = high < 0 ? low + 1 : high;
    if (Count(Node) * copies > REMaxPositions)
      TooComplex(REMaxPositions, SREPositions);
    // The copies share one node index, so the tree is really a graph with shared nodes. Walking it
    // once per use gives each copy positions of its own.
    int result = -1;
    for (int i = 0; i < low; ++i)
      result = result < 0 ? Node : Concat(result, Node);
    if (high < 0) {
      const int star = Add(rnkStar, Node, -1, Count(Node));
      result = result < 0 ? star : Concat(result, star);
    } else
      for (int i = low; i < high; ++i) {
        const int optional = Add(rnkOptional, Node, -1, Count(Node));
        result = result < 0 ? optional : Concat(result, optional);
      }
    return result;
  }

  const TREDef& FDef;
  TRETree& FTree;
  std::u16string FText;
  int FPos = 0;
  int FDepth = 0;
  std::vector<std::int64_t> FCounts;  // positions per node
};

}  // namespace

// Returns the error text, or an empty string on success; a null Tree means that just the check is
// wanted. After an error the tree holds the nodes made so far but Root is still -1, as it is set
// last. Exceptions other than EREParserError pass through.
std::string ParseRE(const TREDef& Def, TRETree* Tree)
{
  TRETree local;
  TRETree& tree = Tree ? *Tree : local;
  tree.Clear();
  try {
    TextReParser(Def, tree).Run();
  } catch (const EREParserError& E) {
    return E.Message();
  }
  return {};
}

// Parsing alone does not show whether the expression can be compiled: a short one can still need
// too many states. So a table for this one definition is built and thrown away, and the caps
// reached on the way are reported as text.
std::string CheckRESpec(std::string_view Spec, bool IgnoreCase)
{
  TREDefDynArray defs{{IgnoreCase, std::string(Spec)}};
  std::string error = ParseRE(defs[0], nullptr);
  if (!error.empty())
    return error;
  try {
    TREStateTable table;
    GenerateREStateTable(nullptr, defs, table);
  } catch (const ERECapacityError& E) {
    return E.Message();
  }
  return {};
}

// ---------------------------------------------------------------------------
// Tables

int TREStateTable::AddState()
{
  FStates.emplace_back();
  return StateCount() - 1;
}

// Targets are stored plus one so that 0 can mean "no transition". Characters below 128 are looked
// up directly; the others live in NextW, ranges in ascending order.
void TREStateTable::SetNextState(int State, char16_t Ch, int Target)
{
  TREState& s = FStates[static_cast<std::size_t>(State)];
  const auto next = static_cast<std::uint16_t>(Target + 1);
  if (Ch < 128) {
    s.Next[Ch] = next;
    return;
  }
  // Finds the first range that ends at or after Ch. Joining is tried with the range just below it,
  // so characters set in ascending order to the same target grow one range instead of adding many.
  auto it = std::lower_bound(s.NextW.begin(), s.NextW.end(), Ch,
                             [](const TRENextStateW& R, char16_t C) { return R.Last < C; });
  if (it != s.NextW.begin()) {
    auto below = std::prev(it);
    if (below->Last + 1 == Ch && below->Next == next) {
      below->Last = Ch;
      return;
    }
  }
  s.NextW.insert(it, TRENextStateW{Ch, Ch, next});
}

// Returns the target plus one, or 0 when no range holds Ch. The binary search on Last relies on
// the ranges being sorted and not overlapping.
unsigned TREStateTable::FindWide(const TREState& S, char16_t Ch)
{
  std::size_t lo = 0, hi = S.NextW.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (S.NextW[mid].Last < Ch)
      lo = mid + 1;
    else
      hi = mid;
  }
  // The range found ends at or after Ch but may start above it, in which case Ch lies in a gap.
  if (lo < S.NextW.size() && S.NextW[lo].First <= Ch)
    return S.NextW[lo].Next;
  return 0;
}

// Derives what the matchers use to choose their path, so it must run after the last state and
// marker have been written.
void TREStateTable::Finish()
{
  FLookaheadsWithEnds = true;
  FFirstEndDefs.assign(FStates.size(), -1);
  for (std::size_t i = 0; i < FStates.size(); ++i) {
    const TREState& s = FStates[i];
    // A state without markers has its Last one below its First, which gives 0 here.
    const int ends = std::max(0, s.LastEnd - s.FirstEnd + 1);
    const int lookaheads = std::max(0, s.LastLookahead - s.FirstLookahead + 1);
    // The first end marker is the one with the lowest definition number, because markers are
    // written in ascending order.
    if (ends > 0)
      FFirstEndDefs[i] = FEndMarkers[static_cast<std::size_t>(s.FirstEnd)];
    // Item by item comparison is enough since both lists are sorted by definition. One state that
    // differs settles the answer for the whole table.
    if (ends != lookaheads)
      FLookaheadsWithEnds = false;
    else
      for (int k = 0; k < ends; ++k)
        if (FEndMarkers[static_cast<std::size_t>(s.FirstEnd + k)] != FLookaheads[static_cast<std::size_t>(s.FirstLookahead + k)])
          FLookaheadsWithEnds = false;
  }
}

void TREStateTable::Clear()
{
  FLookaheadsWithEnds = false;
  FFirstEndDefs.clear();
  FEndMarkers.clear();
  FLookaheads.clear();
  FStates.clear();
}

// ---------------------------------------------------------------------------
// Compiler

namespace {

// Both ends are inclusive, so a range up to 0xFFFF still fits in char16_t.
struct TextReRange {
  char16_t First;
  char16_t Last;
  friend bool operator==(const TextReRange&, const TextReRange&) = default;
};

// Hashes the elements in order, so two equal sets must both be sorted to hash and compare as
// equal. The last step folds high bits into the low ones.
struct TextReVecHash {
  std::size_t operator()(const std::vector<std::int32_t>& V) const noexcept
  {
    std::uint64_t h = 1469598103934665603ull ^ V.size();
    for (std::int32_t x : V)
      h = (h ^ static_cast<std::uint32_t>(x)) * 1099511628211ull;
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// Both inputs must be sorted and free of duplicates; the result then is too.
std::vector<std::int32_t> TextReUnion(const std::vector<std::int32_t>& A, const std::vector<std::int32_t>& B)
{
  std::vector<std::int32_t> r;
  r.reserve(A.size() + B.size());
  std::set_union(A.begin(), A.end(), B.begin(), B.end(), std::back_inserter(r));
  return r;
}

// One compilation: positions with their follow sets, the character classes,
// the subset construction, minimisation and the written table.
class TextReCompiler {
public:
  // Made for a single Run: the members gather data and are not reset.
  TextReCompiler(const TJob* Job, TREStateTable& Table) : FJob(Job), FTable(Table) {}

  void Run(const TREDefDynArray& Defs)
  {
    std::size_t first = 0;
    while (first < Defs.size() && Defs[first].Spec.empty())
      ++first;
    // With no expression at all the table stays empty, which the matchers take as "nothing
    // matches".
    if (first == Defs.size())
      return;
    TRETree tree;
    for (std::size_t d = first; d < Defs.size(); ++d) {
      CheckForCancel(FJob);
      if (Defs[d].Spec.empty())
        continue;
      // The definition number is the index in Defs, so skipped entries do not shift the numbers
      // the matchers report.
      tree.Definition = static_cast<int>(d);
      // A definition that does not parse is left out and the rest are still compiled; the error
      // text is dropped here. CheckRESpec is the way to get it.
      if (!ParseRE(Defs[d], &tree).empty())
        continue;
      AddTree(tree);
    }
    // AddFollow just appends, so an entry can be there twice: in "(a*)*" both stars make "a"
    // follow itself. Duplicates would be counted again for each state that is expanded.
    for (auto& f : FFollow) {
      std::sort(f.begin(), f.end());
      f.erase(std::unique(f.begin(), f.end()), f.end());
    }
    // The order is fixed: classes need the sets of all trees, states need the classes, and writing
    // needs the blocks found by Minimise.
    BuildClasses();
    BuildStates();
    Minimise();
    Write();
  }

private:
  struct TPosition {
    std::int32_t Ranges = -1;  // index into FRanges; -1 for a mark
    std::int32_t MarkKind = 0;
    std::int32_t Definition = 0;
  };
  // What a subtree contributes: the positions it can start with, those it can end with, and
  // whether it can match without taking a character. The defaults describe the empty expression.
  struct TEval {
    std::vector<std::int32_t> First, Last;
    bool Nullable = true;
  };

  [[noreturn]] static void CapFail(int Cap, const TVtResourceString& What)
  {
    throw ERECapacityError(TextReTooComplex(Cap, What));
  }

  // Entries stored in follow and state sets.
  void Work(std::int64_t N)
  {
    FWork += N;
    if (FWork > REMaxFollowEntries)
      CapFail(static_cast<int>(REMaxFollowEntries), SREFollows);
  }
  // Entries gathered while finding the targets of states (time, not memory).
  void TargetWork(std::int64_t N)
  {
    FTargetWork += N;
    // Exceeding this limit is reported as too many states, with the cap for states in the message.
    if (FTargetWork > REMaxTargetWork)
      CapFail(REMaxStates, SREStates);
  }

  // The parser limits the positions of one expression; this limits their sum over the whole list.
  // FFollow grows in step, so a position indexes both vectors.
  int NewPosition(TPosition P)
  {
    if (static_cast<int>(FPositions.size()) >= REMaxPositions)
      CapFail(REMaxPositions, SREPositions);
    FPositions.push_back(P);
    FFollow.emplace_back();
    return static_cast<int>(FPositions.size()) - 1;
  }

  // Packs ascending characters into runs, so a, b, c, x become the ranges a to c and x to x. The
  // sums are made in int, so 0xFFFF does not wrap round to 0.
  int RangesOf(const TVtCharSet& Set)
  {
    std::vector<TextReRange> ranges;
    const auto& chars = Set.Chars();
    for (std::size_t i = 0; i < chars.size();) {
      std::size_t j = i;
      while (j + 1 < chars.size() && chars[j + 1] == chars[j] + 1)
        ++j;
      ranges.push_back({chars[i], chars[j]});
      i = j + 1;
    }
    FRanges.push_back(std::move(ranges));
    return static_cast<int>(FRanges.size()) - 1;
  }

  void AddFollow(const std::vector<std::int32_t>& From, const std::vector<std::int32_t>& To)
  {
    if (To.empty())
      return;
    // Charged before the entries are stored, so the cap stops the growth before the memory is
    // taken.
    Work(static_cast<std::int64_t>(From.size()) * static_cast<std::int64_t>(To.size()));
    for (std::int32_t p : From) {
      auto& f = FFollow[static_cast<std::size_t>(p)];
      f.insert(f.end(), To.begin(), To.end());
    }
  }

  // Evaluates the tree bottom-up with an explicit stack (a node used again
  // yields new positions each time), adding follow sets on the way.
  void AddTree(const TRETree& Tree)
  {
    if (Tree.NodeCount == 0 || Tree.Root < 0)
      return;
    // Remembers the range list per node: in "[a-z]{50}" the shared leaf gets 50 positions but its
    // set is converted once.
    std::vector<std::int32_t> nodeRanges(static_cast<std::size_t>(Tree.NodeCount), -1);
    struct TFrame {
      std::int32_t Node;
      int Stage;
    };
    std::vector<TFrame> stack{{Tree.Root, 0}};
    std::vector<TEval> results;
    while (!stack.empty()) {
      const std::size_t top = stack.size() - 1;
      const std::int32_t n = stack[top].Node;
      // A missing child evaluates as the empty expression.
      if (n < 0) {
        stack.pop_back();
        results.emplace_back();
        continue;
      }
      const TRETreeNode& node = Tree.Node(n);
      const bool binary = node.Kind == rnkAlternative || node.Kind == rnkConcat;
      if (node.Kind == rnkCharSet || node.Kind == rnkMark) {
        stack.pop_back();
        TPosition pos;
        if (node.Kind == rnkCharSet) {
          auto& r = nodeRanges[static_cast<std::size_t>(n)];
          if (r < 0)
            r = RangesOf(node.CharSet);
          pos.Ranges = r;
        } else {
          pos.Definition = node.A;
          pos.MarkKind = node.B;
        }
        const int p = NewPosition(pos);
        // A mark is nullable because it takes no character. For "a" the positions are 0 for "a", 1
        // for lookahead and 2 for end: the follow set of 0 is {1, 2}, so the state after "a" shows
        // both marks at once.
        results.push_back({{p}, {p}, node.Kind == rnkMark});
        continue;
      }
      if (stack[top].Stage == 0) {
        // Stage tells how many children have been pushed. It is set before the push, which can
        // move the frames.
        stack[top].Stage = 1;
        stack.push_back({node.A, 0});
        continue;
      }
      if (binary && stack[top].Stage == 1) {
        stack[top].Stage = 2;
        stack.push_back({node.B, 0});
        continue;
      }
      stack.pop_back();
      if (binary) {
        // The right child was evaluated last, so its result is on top; the left one below it is
        // replaced by the combined result.
        TEval b = std::move(results.back());
        results.pop_back();
        TEval& a = results.back();
        TEval r;
        if (node.Kind == rnkAlternative) {
          r.First = TextReUnion(a.First, b.First);
          r.Last = TextReUnion(a.Last, b.Last);
          r.Nullable = a.Nullable || b.Nullable;
        } else {
          // Whatever can end the left part is followed by whatever can start the right part. The
          // left part's first positions shine through to the right ones if it can be empty, and
          // likewise for the last positions in the other direction.
          AddFollow(a.Last, b.First);
          r.First = a.Nullable ? TextReUnion(a.First, b.First) : std::move(a.First);
          r.Last = b.Nullable ? TextReUnion(a.Last, b.Last) : std::move(b.Last);
          r.Nullable = a.Nullable && b.Nullable;
        }
        a = std::move(r);
      } else {
        TEval& a = results.back();
        // A star loops from its ends back to its starts; an optional node differs just in lacking
        // that loop.
        if (node.Kind == rnkStar)
          AddFollow(a.Last, a.First);
        a.Nullable = true;
      }
    }
    // FFirst1 starts runs at the first character, where anchored expressions may match too.
    // FFirst0 starts all later runs, so it leaves them out and is empty if every expression is
    // anchored.
    FFirst1 = TextReUnion(FFirst1, results.back().First);
    if (!Tree.Anchored)
      FFirst0 = TextReUnion(FFirst0, results.back().First);
  }

  // Splits the characters into classes: the characters that every range list
  // either holds wholly or not at all. Each position then has a list of
  // classes instead of a set of characters.
  void BuildClasses()
  {
    // The bounds cut the character space into half-open intervals, hence 0x10000 and a wider type.
    // For the sets a to z and a to c they are 0, 97, 100, 123 and 65536. Interval 97 to 99 is in
    // both sets, 100 to 122 in the first, so there are two classes and the first set is the list
    // of both.
    std::vector<std::int32_t> bounds{0, 0x10000};
    for (const auto& list : FRanges)
      for (const auto& r : list) {
        bounds.push_back(r.First);
        bounds.push_back(r.Last + 1);
      }
    std::sort(bounds.begin(), bounds.end());
    bounds.erase(std::unique(bounds.begin(), bounds.end()), bounds.end());
    const std::size_t intervals = bounds.size() - 1;
    // Per interval, the ids of the range lists that hold it. Ids come in ascending order and once
    // each, since the ranges of one list do not overlap, so equal signatures mean equal
    // membership.
    std::vector<std::vector<std::int32_t>> sigs(intervals);
    for (std::size_t id = 0; id < FRanges.size(); ++id)
      for (const auto& r : FRanges[id]) {
        auto i = static_cast<std::size_t>(std::lower_bound(bounds.begin(), bounds.end(), r.First) - bounds.begin());
        for (; i < intervals && bounds[i] <= r.Last; ++i)
          sigs[i].push_back(static_cast<std::int32_t>(id));
      }
    std::unordered_map<std::vector<std::int32_t>, std::int32_t, TextReVecHash> classOf;
    FRangeClasses.assign(FRanges.size(), {});
    for (std::size_t i = 0; i < intervals; ++i) {
      // Characters that no expression mentions get no class and therefore no transition in any
      // state.
      if (sigs[i].empty())
        continue;
      auto [it, added] = classOf.try_emplace(sigs[i], static_cast<std::int32_t>(FClassRanges.size()));
      if (added)
        FClassRanges.emplace_back();
      const std::int32_t c = it->second;
      FClassRanges[static_cast<std::size_t>(c)].push_back(
          {static_cast<char16_t>(bounds[i]), static_cast<char16_t>(bounds[i + 1] - 1)});
      for (std::int32_t id : sigs[i]) {
        auto& list = FRangeClasses[static_cast<std::size_t>(id)];
        if (list.empty() || list.back() != c)
          list.push_back(c);
      }
    }
    for (auto& list : FRangeClasses) {
      std::sort(list.begin(), list.end());
      list.erase(std::unique(list.begin(), list.end()), list.end());
    }
  }

  int StateOf(const std::vector<std::int32_t>& Set)
  {
    auto it = FStateIndex.find(Set);
    if (it != FStateIndex.end())
      return it->second;
    return NewState(std::vector<std::int32_t>(Set), true);
  }

  // Indexed states keep their set as a key of FStateIndex, whose elements stay in place when the
  // map rehashes, so FStates can point at them. A set that is not indexed is owned by FOwnedSets,
  // through a pointer for the same reason.
  int NewState(std::vector<std::int32_t>&& Set, bool Indexed)
  {
    if (static_cast<int>(FStates.size()) >= REMaxStates)
      CapFail(REMaxStates, SREStates);
    Work(static_cast<std::int64_t>(Set.size()));
    const int s = static_cast<int>(FStates.size());
    if (Indexed) {
      auto [it, added] = FStateIndex.emplace(std::move(Set), s);
      FStates.push_back(&it->first);
    } else {
      FOwnedSets.push_back(std::make_unique<std::vector<std::int32_t>>(std::move(Set)));
      FStates.push_back(FOwnedSets.back().get());
    }
    FTransitions.emplace_back();
    return s;
  }

  // The subset construction; states are found by their hashed position sets.
  void BuildStates()
  {
    // This makes state 0, even when the set is empty because all expressions are anchored.
    NewState(std::vector<std::int32_t>(FFirst0), true);
    // State 1 must exist under its own number even if its set equals that of state 0. It is then
    // left out of the index, so later lookups of that set find state 0. If the sets differ,
    // StateOf creates state 1, as state 0 is the one other entry.
    if (FFirst1 == FFirst0)
      NewState(std::move(FFirst1), false);
    else
      StateOf(FFirst1);
    // Per class, the character positions of the state that take it; the
    // targets are the unions of their follow sets, gathered without
    // duplicates (a stamp per position) and sorted.
    std::vector<std::vector<std::int32_t>> sources(FClassRanges.size());
    std::vector<std::uint32_t> seen(FPositions.size(), 0);
    std::uint32_t stamp = 0;
    std::vector<std::int32_t> touched, target;
    // FStates is the work list as well: StateOf appends new states while this loop runs, and it
    // ends when no state is left to expand.
    for (std::size_t s = 0; s < FStates.size(); ++s) {
      CheckForCancel(FJob);
      touched.clear();
      for (std::int32_t p : *FStates[s]) {
        const TPosition& pos = FPositions[static_cast<std::size_t>(p)];
        // Marks take no character. Skipping positions without followers also means that a target
        // set found below is not empty.
        if (pos.Ranges < 0 || FFollow[static_cast<std::size_t>(p)].empty())
          continue;
        for (std::int32_t c : FRangeClasses[static_cast<std::size_t>(pos.Ranges)]) {
          auto& list = sources[static_cast<std::size_t>(c)];
          if (list.empty())
            touched.push_back(c);
          list.push_back(p);
        }
      }
      std::sort(touched.begin(), touched.end());
      for (std::int32_t c : touched) {
        auto& list = sources[static_cast<std::size_t>(c)];
        // A new stamp makes all marks in seen outdated at once, without clearing the vector for
        // each target.
        ++stamp;
        target.clear();
        for (std::int32_t p : list) {
          const auto& follow = FFollow[static_cast<std::size_t>(p)];
          TargetWork(static_cast<std::int64_t>(follow.size()));
          for (std::int32_t f : follow)
            if (seen[static_cast<std::size_t>(f)] != stamp) {
              seen[static_cast<std::size_t>(f)] = stamp;
              target.push_back(f);
            }
        }
        // The lists are reused for the next state, and an empty list is what marks a class as not
        // yet touched.
        list.clear();
        std::sort(target.begin(), target.end());
        const int next = StateOf(target);  // may grow FTransitions
        FTransitions[s].push_back({c, next});
      }
    }
  }

  // The markers of a state as (kind, definition) pairs, sorted and unique.
  std::vector<std::int32_t> Markers(std::size_t S) const
  {
    std::vector<std::int32_t> m;
    for (std::int32_t p : *FStates[S]) {
      const TPosition& pos = FPositions[static_cast<std::size_t>(p)];
      // Sorting by definition times two plus kind puts lower definitions first, and that order
      // later decides which definition wins a tie.
      if (pos.Ranges < 0)
        m.push_back(pos.Definition * 2 + pos.MarkKind);
    }
    std::sort(m.begin(), m.end());
    m.erase(std::unique(m.begin(), m.end()), m.end());
    return m;
  }

  // Hopcroft's partition refinement over the states plus an implicit dead
  // state that every missing transition reaches. The dead state's block is
  // the one initial block left out of the work list, so its (dense)
  // preimage is never walked.
  void Minimise()
  {
    const int n = static_cast<int>(FStates.size());
    const int dead = n;
    const int total = n + 1;
    FBlockOf.assign(static_cast<std::size_t>(total), 0);
    // elems lists the states block by block, with block b at bFirst[b] up to but not including
    // bEnd[b], and loc is its inverse. States marked in the current round are moved to the front
    // of their block, below bMid[b]; between rounds bMid equals bFirst.
    std::vector<std::int32_t> elems(static_cast<std::size_t>(total)), loc(static_cast<std::size_t>(total));
    std::vector<std::int32_t> bFirst, bEnd, bMid;
    std::vector<char> inWork;
    std::vector<std::int32_t> work;
    {
      std::unordered_map<std::vector<std::int32_t>, std::int32_t, TextReVecHash> blockOfMarks;
      std::vector<std::int32_t> sizes;
      std::vector<std::int32_t> initial(static_cast<std::size_t>(total));
      for (int s = 0; s < n; ++s) {
        // States begin in one block if they carry the same markers; those with different markers
        // can be told apart at once.
        auto [it, added] = blockOfMarks.try_emplace(Markers(static_cast<std::size_t>(s)), static_cast<std::int32_t>(sizes.size()));
        if (added)
          sizes.push_back(0);
        initial[static_cast<std::size_t>(s)] = it->second;
        ++sizes[static_cast<std::size_t>(it->second)];
      }
      initial[static_cast<std::size_t>(dead)] = static_cast<std::int32_t>(sizes.size());
      sizes.push_back(1);
      std::int32_t at = 0;
      for (std::size_t b = 0; b < sizes.size(); ++b) {
        bFirst.push_back(at);
        bMid.push_back(at);
        at += sizes[b];
        bEnd.push_back(at);
      }
      std::vector<std::int32_t> fill(bFirst);
      for (int s = 0; s < total; ++s) {
        const std::int32_t b = initial[static_cast<std::size_t>(s)];
        const std::int32_t i = fill[static_cast<std::size_t>(b)]++;
        elems[static_cast<std::size_t>(i)] = s;
        loc[static_cast<std::size_t>(s)] = i;
        FBlockOf[static_cast<std::size_t>(s)] = b;
      }
      inWork.assign(sizes.size(), 0);
      for (std::size_t b = 0; b + 1 < sizes.size(); ++b) {
        work.push_back(static_cast<std::int32_t>(b));
        inWork[b] = 1;
      }
    }
    // Incoming transitions per target: (class, source).
    std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> incoming(static_cast<std::size_t>(n));
    for (int s = 0; s < n; ++s)
      for (const auto& [c, t] : FTransitions[static_cast<std::size_t>(s)])
        incoming[static_cast<std::size_t>(t)].push_back({c, s});

    std::vector<std::pair<std::int32_t, std::int32_t>> pre;
    std::vector<std::int32_t> splitter, touched;
    while (!work.empty()) {
      CheckForCancel(FJob);
      const std::int32_t b = work.back();
      work.pop_back();
      inWork[static_cast<std::size_t>(b)] = 0;
      // A copy is needed because the splitter's own block can be split below, which reorders
      // elems.
      splitter.assign(elems.begin() + bFirst[static_cast<std::size_t>(b)], elems.begin() + bEnd[static_cast<std::size_t>(b)]);
      pre.clear();
      for (std::int32_t t : splitter)
        if (t < n)
          pre.insert(pre.end(), incoming[static_cast<std::size_t>(t)].begin(), incoming[static_cast<std::size_t>(t)].end());
      // Sorting brings the sources of one class together; each group of equal classes then makes
      // one round of splitting.
      std::sort(pre.begin(), pre.end());
      for (std::size_t i = 0; i < pre.size();) {
        std::size_t j = i;
        touched.clear();
        for (; j < pre.size() && pre[j].first == pre[i].first; ++j) {
          const std::int32_t s = pre[j].second;
          const std::int32_t sb = FBlockOf[static_cast<std::size_t>(s)];
          const std::int32_t l = loc[static_cast<std::size_t>(s)];
          std::int32_t& mid = bMid[static_cast<std::size_t>(sb)];
          if (l < mid)
            continue;  // marked already
          // The block had no marked state so far in this round, so it is noted once.
          if (mid == bFirst[static_cast<std::size_t>(sb)])
            touched.push_back(sb);
          // Swaps the state with the first unmarked one: in the block 5, 7, 9, marking 9 gives 9,
          // 7, 5 with one marked state in front.
          const std::int32_t other = elems[static_cast<std::size_t>(mid)];
          std::swap(elems[static_cast<std::size_t>(mid)], elems[static_cast<std::size_t>(l)]);
          loc[static_cast<std::size_t>(other)] = l;
          loc[static_cast<std::size_t>(s)] = mid;
          ++mid;
        }
        i = j;
        for (std::int32_t tb : touched) {
          const auto t = static_cast<std::size_t>(tb);
          // All members go into the splitter on this class, so there is nothing to separate; just
          // the mark is taken back.
          if (bMid[t] == bEnd[t]) {
            bMid[t] = bFirst[t];
            continue;
          }
          // The marked front becomes a new block and the rest keeps the old number. The pushes
          // read the old bFirst[t], so it must be moved afterwards, which also restores bMid[t]
          // equal to bFirst[t].
          const auto nb = static_cast<std::int32_t>(bFirst.size());
          bFirst.push_back(bFirst[t]);
          bEnd.push_back(bMid[t]);
          bMid.push_back(bFirst[t]);
          inWork.push_back(0);
          bFirst[t] = bMid[t];
          for (std::int32_t k = bFirst.back(); k < bEnd.back(); ++k)
            FBlockOf[static_cast<std::size_t>(elems[static_cast<std::size_t>(k)])] = nb;
          const std::int32_t newSize = bEnd.back() - bFirst.back();
          const std::int32_t oldSize = bEnd[t] - bFirst[t];
          // If the old block is still waiting, both halves have to be processed. Otherwise the
          // smaller half is enough, which is what keeps the total work at n log n rather than
          // quadratic.
          if (inWork[t] || newSize <= oldSize) {
            work.push_back(nb);
            inWork.back() = 1;
          } else {
            work.push_back(tb);
            inWork[t] = 1;
          }
        }
      }
    }
  }

  // Numbers the blocks (start states first) and writes the table.
  void Write()
  {
    // Several states share a block, and one representative of each is written, since members agree
    // on markers and on the blocks their transitions reach.
    const int n = static_cast<int>(FStates.size());
    std::vector<std::int32_t> outOf(FBlockOf.size(), -1);
    std::vector<std::int32_t> reps;  // a member state per output state
    auto number = [&](int s) {
      auto& o = outOf[static_cast<std::size_t>(FBlockOf[static_cast<std::size_t>(s)])];
      if (o < 0) {
        o = static_cast<std::int32_t>(reps.size());
        reps.push_back(s);
      }
    };
    number(0);
    // The start states may be equivalent, but matchers address 1 directly, so it gets a row of its
    // own. Transitions into their common block still lead to output state 0.
    if (FBlockOf[1] == FBlockOf[0])
      reps.push_back(1);  // start state 1 stays a state of its own
    else
      number(1);
    for (int s = 2; s < n; ++s)
      number(s);
    for (std::size_t o = 0; o < reps.size(); ++o) {
      CheckForCancel(FJob);
      const auto rep = static_cast<std::size_t>(reps[o]);
      const int state = FTable.AddState();
      TREState& out = FTable.StateRef(state);
      for (const auto& [c, t] : FTransitions[rep]) {
        const auto next = static_cast<std::uint16_t>(outOf[static_cast<std::size_t>(FBlockOf[static_cast<std::size_t>(t)])] + 1);
        for (const TextReRange& r : FClassRanges[static_cast<std::size_t>(c)]) {
          for (unsigned ch = r.First; ch <= r.Last && ch < 128; ++ch)
            out.Next[ch] = next;
          // A range across 128 is split: 100 to 200 fills the direct entries 100 to 127 and adds a
          // wide range from 128 to 200. The initialiser gives Last before First.
          if (r.Last >= 128)
            out.NextW.push_back({r.Last, static_cast<char16_t>(std::max<unsigned>(r.First, 128)), next});
        }
      }
      // Ranges arrive class by class, so they have to be sorted for the binary search in FindWide.
      std::sort(out.NextW.begin(), out.NextW.end(),
                [](const TRENextStateW& A, const TRENextStateW& B) { return A.First < B.First; });
      std::size_t k = 0;
      // Joins neighbours with the same target in place: 128 to 200 and 201 to 300, both to state
      // 4, become 128 to 300. k is the number of ranges kept.
      for (std::size_t i = 0; i < out.NextW.size(); ++i) {
        if (k > 0 && out.NextW[k - 1].Next == out.NextW[i].Next && out.NextW[k - 1].Last + 1 == out.NextW[i].First)
          out.NextW[k - 1].Last = out.NextW[i].Last;
        else
          out.NextW[k++] = out.NextW[i];
      }
      out.NextW.resize(k);
      out.NextW.shrink_to_fit();
      const std::vector<std::int32_t> marks = Markers(rep);
      // Each state owns a consecutive stretch of the two shared marker arrays. Without markers
      // Last ends up one below First, which the loops of the matchers read as empty.
      out.FirstEnd = static_cast<std::int32_t>(FTable.EndMarkers().size());
      out.FirstLookahead = static_cast<std::int32_t>(FTable.Lookaheads().size());
      for (std::int32_t m : marks) {
        if (m % 2 == rmkEnd)
          FTable.AddEndMarker(m / 2);
        else
          FTable.AddLookahead(m / 2);
      }
      out.LastEnd = static_cast<std::int32_t>(FTable.EndMarkers().size()) - 1;
      out.LastLookahead = static_cast<std::int32_t>(FTable.Lookaheads().size()) - 1;
    }
    FTable.Finish();
  }

  const TJob* FJob;
  TREStateTable& FTable;
  std::int64_t FWork = 0;
  // Counted apart from FWork because finding targets costs time even when the resulting set is
  // already known.
  std::int64_t FTargetWork = 0;
  std::vector<TPosition> FPositions;
  std::vector<std::vector<std::int32_t>> FFollow;
  std::vector<std::vector<TextReRange>> FRanges;       // distinct character sets
  std::vector<std::vector<std::int32_t>> FRangeClasses;  // classes per range list
  std::vector<std::vector<TextReRange>> FClassRanges;  // characters per class
  // Start sets of state 0 and state 1; the first is contained in the second.
  std::vector<std::int32_t> FFirst0, FFirst1;
  std::unordered_map<std::vector<std::int32_t>, std::int32_t, TextReVecHash> FStateIndex;
  std::vector<std::unique_ptr<std::vector<std::int32_t>>> FOwnedSets;
  // The index is the state number; the sets belong to FStateIndex or FOwnedSets.
  std::vector<const std::vector<std::int32_t>*> FStates;
  std::vector<std::vector<std::pair<std::int32_t, std::int32_t>>> FTransitions;  // (class, target) per state
  // Has one entry more than there are states, the last being for the dead state.
  std::vector<std::int32_t> FBlockOf;
};

}  // namespace

void GenerateREStateTable(const TJob* Job, const TREDefDynArray& Defs, TREStateTable& Table)
{
  // The table is emptied first and again if an exception leaves this function, for example at a
  // cap, so the caller does not see a half-written table.
  Table.Clear();
  const auto clearOnFailure = VtOnScopeFail([&] { Table.Clear(); });
  TextReCompiler(Job, Table).Run(Defs);
}

std::uint32_t REDefListCrc(const TREDefDynArray& Defs)
{
  std::uint32_t crc = 0xFFFFFFFFu;
  // An empty expression adds one zero byte, so its place in the list still counts while its
  // IgnoreCase flag does not. Different lists can share a value, so it serves as a search key and
  // not as proof of equality.
  for (const TREDef& d : Defs) {
    if (d.Spec.empty()) {
      crc = CRC32Bit(crc, std::uint8_t{0});
      continue;
    }
    crc = CRC32Bit(crc, static_cast<std::uint8_t>(d.IgnoreCase ? 1 : 0));
    crc = CRC32Bit(crc, d.Spec.data(), d.Spec.size());
  }
  return ~crc;
}

// ---------------------------------------------------------------------------
// Cache

struct TREStateTableList::TItem {
  std::uint32_t Key = 0;
  // A full copy, compared when keys are equal.
  TREDefDynArray Defs;
  std::unique_ptr<TREStateTable> Table;
};

TREStateTableList::TREStateTableList(TKeyFunc KeyFunc) : FKeyFunc(std::move(KeyFunc)) {}
TREStateTableList::~TREStateTableList() = default;

const TREStateTable* TREStateTableList::GetItem(const TJob* Job, const TREDefDynArray& Defs)
{
  // The key is worked out before the lock is taken, so hashing does not hold up other threads.
  const std::uint32_t key = FKeyFunc ? FKeyFunc(Defs) : REDefListCrc(Defs);
  // The lock is held during compilation too, so a second thread asking for the same list waits and
  // then finds the finished table. If compiling throws, the lock is released and FItems is
  // unchanged.
  std::lock_guard lock(FLock);
  auto it = std::lower_bound(FItems.begin(), FItems.end(), key,
                             [](const std::unique_ptr<TItem>& I, std::uint32_t K) { return I->Key < K; });
  // Several lists can have the same key, so all items with it are compared by their definitions.
  for (auto at = it; at != FItems.end() && (*at)->Key == key; ++at)
    if ((*at)->Defs == Defs)
      return (*at)->Table.get();
  ++FCompileCount;
  auto item = std::make_unique<TItem>();
  item->Key = key;
  item->Defs = Defs;
  item->Table = std::make_unique<TREStateTable>();
  GenerateREStateTable(Job, Defs, *item->Table);
  const TREStateTable* table = item->Table.get();
  // The position found above is still valid because FItems has not changed under the lock. The
  // returned table remains the list's property.
  FItems.insert(it, std::move(item));
  return table;
}

int TREStateTableList::Count() const
{
  std::lock_guard lock(FLock);
  return static_cast<int>(FItems.size());
}

int TREStateTableList::CompileCount() const
{
  std::lock_guard lock(FLock);
  return FCompileCount;
}

TREStateTableList& REStateTableList()
{
  static TREStateTableList list;
  return list;
}

// ---------------------------------------------------------------------------
// Matchers

void TTextParser::SetInputStrW(std::u16string_view Text)
{
  FInput.assign(Text);
  // Tells TREParser that what it remembers belongs to an older text.
  ++FInputGeneration;
  FIndex = 1;
  FLength = 0;
  FItem = -1;
}

void TTextParser::SetInputStrWIndex(int Index)
{
  // The text is the same, so the generation stays and remembered steps remain usable; they are
  // kept by absolute position. Values below 1 mean the start.
  FIndex = Index <= 0 ? 1 : Index;
  FLength = 0;
  FItem = -1;
}

bool TTextParser::Match()
{
  // The next index is asked for before the length is reset, as the previous match is cleared just
  // afterwards.
  FIndex = GetNextInputStrWIndex();
  FLength = 0;
  FItem = -1;
  if (GetCanMatch())
    MatchEx();
  // MatchEx reports a match by a length above 0, so an expression that can match nothing yields no
  // empty matches.
  return FLength > 0;
}

// What the matcher remembers of one input: per position key, the states met
// there whose remaining path holds no end marker, each with the lookahead
// markers of that remaining path (the last position per definition).
struct TREParser::TMemo {
  struct TEntry {
    std::int32_t State;
    std::int32_t Effect;  // head of a chain in Effects, -1 for none
    std::int32_t Next;    // next entry of the same key
  };
  struct TEffect {
    std::int32_t Definition;
    std::int32_t Position;  // the path's input position there
    std::int32_t Next;
  };
  struct TStep {
    std::int32_t State;
    std::int32_t Key;
    std::int32_t Position;
  };
  std::uint64_t Generation = ~std::uint64_t{0};
  // Stays false until a first long tail is remembered; until then runs skip the lookup and Heads
  // need not be sized for the text.
  bool Active = false;
  std::vector<std::int32_t> Heads;  // per key (2 * position, plus 1 after a carriage return): first entry, -1 none
  std::vector<TEntry> Entries;
  std::vector<TEffect> Effects;
  std::vector<TStep> Tail;  // the current run's steps after its last end marker
  // A length counts only if its stamp is that of the current run, which saves clearing all lengths
  // for each start position.
  std::vector<std::uint32_t> LenStamp;  // per definition: run the length was set in
  std::uint32_t Run = 0;

  // To be called while Active is set, because Heads is sized at that moment.
  std::int32_t Find(std::int32_t State, std::int32_t Key) const
  {
    for (std::int32_t e = Heads[static_cast<std::size_t>(Key)]; e >= 0; e = Entries[static_cast<std::size_t>(e)].Next)
      if (Entries[static_cast<std::size_t>(e)].State == State)
        return e;
    return -1;
  }
};

TREParser::TREParser() = default;
TREParser::~TREParser() = default;

void TREParser::Init(const TJob* Job, const TREDefDynArray& Defs)
{
  Init(REStateTableList().GetItem(Job, Defs), static_cast<int>(Defs.size()));
}

// The table is borrowed and must outlive its use here. DefCount has to cover the definitions it
// was compiled from, since marker values index FMatchLen. The memory is made anew because
// remembered state numbers belong to the previous table.
void TREParser::Init(const TREStateTable* Table, int DefCount)
{
  FTable = Table;
  FMatchLen.assign(static_cast<std::size_t>(DefCount), 0);
  FMemo = std::make_unique<TMemo>();
  FMemo->LenStamp.assign(static_cast<std::size_t>(DefCount), 0);
}

namespace {

// The character at the 1-based Pos and the position after it; past the end a
// carriage return that does not advance.
inline char16_t TextReCharAt(const std::u16string& Input, int Pos, int& NextPos)
{
  if (Pos <= static_cast<int>(Input.size())) {
    NextPos = Pos + 1;
    return Input[static_cast<std::size_t>(Pos) - 1];
  }
  NextPos = Pos;
  return u'\r';
}

}  // namespace

// Tails shorter than this are walked again rather than remembered: each run
// walks at most this many steps past its match unremembered, so a line still
// costs linear time, and the usual token (whose path ends at its match or one
// character later) never touches the memory.
static constexpr int REMemoMinTail = 8;

void TREParser::MatchEx()
{
  if (!FTable || FTable->Empty())
    return;
  if (FTable->LookaheadsWithEnds())
    MatchRuns<true>();
  else
    MatchRuns<false>();
}

// Simple: every state's lookahead markers name the definitions of its end
// markers, as in every list without "$". Then the reference's answer is the
// first end marker of the last state past the start that has any, at that
// state's position, and no lengths need keeping.
template <bool Simple>
void TREParser::MatchRuns()
{
  TMemo& memo = *FMemo;
  const int n = static_cast<int>(FInput.size());
  const TREStateTable& table = *FTable;
  // Heads keeps its old content here; with Active off it is not read, and Remember fills it again
  // before use.
  if (memo.Generation != FInputGeneration) {
    memo.Generation = FInputGeneration;
    memo.Active = false;
    memo.Entries.clear();
    memo.Effects.clear();
  }
  const std::int32_t* ends = table.EndMarkers().data();
  const std::int32_t* firstEnds = table.FirstEndDefs();
  const std::int32_t* lookaheads = table.Lookaheads().data();
  std::int32_t* lens = FMatchLen.data();
  std::uint32_t* stamps = memo.LenStamp.data();
  std::int64_t steps = 0;
  for (int start = FIndex; start <= n; ++start) {
    std::uint32_t run = 0;
    if constexpr (!Simple) {
      // When the counter wraps to 0 the stamps are wiped, so that a stamp from long ago cannot
      // pass for the current run.
      if (++memo.Run == 0) {
        std::fill(memo.LenStamp.begin(), memo.LenStamp.end(), 0);
        memo.Run = 1;
      }
      run = memo.Run;
      FStack.clear();
    }
    const bool remembered = memo.Active;
    std::int32_t best = -1, bestLen = 0;
    int state = start == 1 ? 1 : 0;
    int pos = start;
    int key = 2 * start;
    std::int32_t hitEffect = -1;
    bool hit = false;
    bool stopAfter = false;
    // The first step after the last end marker, and how many steps followed.
    int tailState = 0, tailPos = 0, tailKey = 0, sinceEnd = 0;
    for (;;) {
      if (remembered) {
        // From this state and position the rest of the path is known to hold no end marker, so the
        // walk can stop. For "a*b" on a long row of "a", the run from 1 goes to the end and the
        // run from 2 stops at once.
        const std::int32_t e = memo.Find(state, key);
        if (e >= 0) {
          hit = true;
          hitEffect = memo.Entries[static_cast<std::size_t>(e)].Effect;
          // The lookahead markers on the skipped path still count and override earlier ones.
          // Positions are stored absolute, so each run subtracts its own start: position 12 gives
          // length 3 from start 9.
          if constexpr (!Simple)
            for (std::int32_t f = hitEffect; f >= 0; f = memo.Effects[static_cast<std::size_t>(f)].Next) {
              const auto& eff = memo.Effects[static_cast<std::size_t>(f)];
              lens[eff.Definition] = eff.Position - start;
              stamps[eff.Definition] = run;
            }
          break;
        }
      }
      bool hasEnd;
      if constexpr (Simple) {
        const std::int32_t d = firstEnds[state];
        hasEnd = d >= 0;
        // Later states overwrite earlier ones, which gives the longest match; requiring progress
        // past the start leaves empty matches out.
        if (hasEnd && pos > start) {
          best = d;
          bestLen = pos - start;
        }
      } else {
        const TREState& s = table.State(state);
        for (std::int32_t i = s.FirstLookahead; i <= s.LastLookahead; ++i) {
          const std::int32_t d = lookaheads[i];
          lens[d] = pos - start;
          stamps[d] = run;
        }
        hasEnd = s.LastEnd >= s.FirstEnd;
        // Pushed in reverse, so the lowest definition of the latest state is on top of the stack
        // and is tried first.
        for (std::int32_t i = s.LastEnd; i >= s.FirstEnd; --i)
          FStack.push_back(ends[i]);
      }
      if (hasEnd)
        sinceEnd = 0;
      else if (sinceEnd++ == 0) {
        tailState = state;
        tailPos = pos;
        tailKey = key;
      }
      // The markers of the state reached by a carriage return are still taken in, then the run
      // ends. Past the end of the text the position no longer advances, so without this stop an
      // expression such as "\r*" would loop for ever.
      if (stopAfter)
        break;
      int nextPos;
      const char16_t ch = TextReCharAt(FInput, pos, nextPos);
      if (!table.GetNextState(state, ch))
        break;
      ++steps;
      stopAfter = ch == u'\r';
      pos = nextPos;
      // A state reached by a carriage return ends its path however it goes
      // on elsewhere, so it has keys of its own.
      key = 2 * nextPos + (stopAfter ? 1 : 0);
    }
    // A run that met a remembered step has its own tail joined on even when it is short, so that
    // the next run on the same path stops earlier still.
    if (sinceEnd >= REMemoMinTail || (sinceEnd > 0 && hit))
      Remember(tailState, tailPos, tailKey, sinceEnd, hitEffect);
    if constexpr (!Simple) {
      // Discards definitions whose end marker was met but whose length in this run is 0 or was not
      // set; the topmost one left is the answer.
      while (!FStack.empty()) {
        const std::int32_t d = FStack.back();
        if (stamps[d] == run && lens[d] > 0)
          break;
        FStack.pop_back();
      }
      if (!FStack.empty()) {
        best = FStack.back();
        bestLen = lens[best];
      }
    }
    if (best >= 0) {
      FItem = best;
      FIndex = start;
      FLength = bestLen;
      FSteps += steps;
      return;
    }
  }
  // Nothing matched from any start, so the index is put past the text while the length stays 0.
  FIndex = n + 1;
  FSteps += steps;
}

// Walks the tail of the last run again from its first step and remembers each
// step with the lookahead markers of the path from there on (the last
// position per definition), ending in what a remembered step met set.
void TREParser::Remember(int State, int Pos, int Key, int Steps, std::int32_t HitEffect)
{
  TMemo& memo = *FMemo;
  const int n = static_cast<int>(FInput.size());
  // Keys go up to 2 * (n + 1) + 1, the carriage return past the end, so 2n + 4 heads are enough.
  if (!memo.Active) {
    memo.Active = true;
    memo.Heads.assign(2 * static_cast<std::size_t>(n) + 4, -1);
  }
  memo.Tail.clear();
  for (int i = 0;; ++i) {
    memo.Tail.push_back({State, Key, Pos});
    // The test comes after the push, so Steps must be at least 1, as both conditions at the call
    // ensure.
    if (i + 1 == Steps)
      break;
    int nextPos;
    const char16_t ch = TextReCharAt(FInput, Pos, nextPos);
    // The result can be ignored: the run just finished took the same transitions.
    FTable->GetNextState(State, ch);
    Pos = nextPos;
    Key = 2 * nextPos + (ch == u'\r' ? 1 : 0);
  }
  const auto& lookaheads = FTable->Lookaheads();
  std::int32_t effect = HitEffect;
  // Going backwards, the first position met for a definition is the last on the path, and earlier
  // ones are skipped as known. Each chain continues the one of the following step, so steps share
  // their common part instead of copying it.
  for (std::size_t k = memo.Tail.size(); k-- > 0;) {
    const TMemo::TStep& step = memo.Tail[k];
    const TREState& s = FTable->State(step.State);
    for (std::int32_t i = s.FirstLookahead; i <= s.LastLookahead; ++i) {
      const std::int32_t d = lookaheads[static_cast<std::size_t>(i)];
      bool known = false;
      for (std::int32_t f = effect; f >= 0 && !known; f = memo.Effects[static_cast<std::size_t>(f)].Next)
        known = memo.Effects[static_cast<std::size_t>(f)].Definition == d;
      if (!known) {
        memo.Effects.push_back({d, step.Position, effect});
        effect = static_cast<std::int32_t>(memo.Effects.size()) - 1;
      }
    }
    // What follows from a state and key is fixed by table and text, so an existing entry already
    // says the same.
    if (memo.Find(step.State, step.Key) < 0) {
      auto& head = memo.Heads[static_cast<std::size_t>(step.Key)];
      memo.Entries.push_back({step.State, effect, head});
      head = static_cast<std::int32_t>(memo.Entries.size()) - 1;
    }
  }
}

// The plain form of the search: it remembers nothing and walks each start to the end of its path,
// so its time can grow with the square of the text length.
void TREReferenceParser::MatchEx()
{
  if (!FTable || FTable->Empty())
    return;
  const int n = static_cast<int>(FInput.size());
  // Clearing once per call is enough although lengths of earlier starts remain: a state with a
  // definition's end marker holds its lookahead marker too, so the length is set again in the same
  // run before it is looked at.
  std::fill(FMatchLen.begin(), FMatchLen.end(), 0);
  FStack.clear();
  const auto& ends = FTable->EndMarkers();
  const auto& lookaheads = FTable->Lookaheads();
  for (int start = FIndex; start <= n; ++start) {
    int state = start == 1 ? 1 : 0;
    int pos = start;
    bool stopAfter = false;
    for (;;) {
      const TREState& s = FTable->State(state);
      for (std::int32_t i = s.FirstLookahead; i <= s.LastLookahead; ++i)
        FMatchLen[static_cast<std::size_t>(lookaheads[static_cast<std::size_t>(i)])] = pos - start;
      for (std::int32_t i = s.LastEnd; i >= s.FirstEnd; --i)
        FStack.push_back(ends[static_cast<std::size_t>(i)]);
      if (stopAfter)
        break;
      int next;
      const char16_t ch = TextReCharAt(FInput, pos, next);
      if (!FTable->GetNextState(state, ch))
        break;
      ++FSteps;
      stopAfter = ch == u'\r';
      pos = next;
    }
    // A start without a match empties the stack here, so the next start does not see its markers.
    while (!FStack.empty() && FMatchLen[static_cast<std::size_t>(FStack.back())] == 0)
      FStack.pop_back();
    if (!FStack.empty()) {
      FItem = FStack.back();
      FIndex = start;
      FLength = FMatchLen[static_cast<std::size_t>(FItem)];
      return;
    }
  }
  FIndex = n + 1;
}
