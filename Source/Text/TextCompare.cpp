// Character comparison and intra-line segments of text lines.
//
// A line pair is compared on per-character records (TTextChar): the rules
// give every character its importance from its token's item and the
// unimportant-text searches; replacement rules pair ranges of the two texts.
// CompareTo answers the line-level difference; CompareSegsTo maps the
// characters of both lines onto each other and cuts both into segments.
#include "TextContent.h"

#include "DvAlign.h"
#include "DvFileSessionHelpers.h"
#include "DvJobs.h"
#include "DvSessions.h"
#include "TextFormat.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VtClasses.h"
#include "VtFind.h"
#include "VtFormat.h"
#include "VtUtf8.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

// The placeholder takes ReplacedPairLimit. ReplacedOfW logs this text when the pairs of one line
// pair would exceed that number, and then answers no pairs at all rather than the ones found so
// far.
inline constexpr TVtResourceString STextReplacedPairsCapped{
    "textcompare.sreplacedpairscapped",
    "Replacement rules pair more than %0:d character ranges of one line pair; such line pairs are compared "
    "without replacements"};

// The list's own searches of the rules, made under its fill lock.
struct TTextConLineList::TCompareCache {
  // Item, Def and Replace record what Find was set up with. FindOf compares them with the rule as
  // it stands now to tell whether the search can be used again.
  struct TFind {
    const TTextFindItem* Item = nullptr;
    TVtFindDef Def;
    std::string Replace;
    std::unique_ptr<TVtFind> Find;
  };
  std::vector<TFind> Insigs;
  std::vector<TFind> Replacements;
  bool CapLogged = false;

  // These four fields decide whether a search can be kept. A further field that changes what a
  // TVtFindDef finds has to be added here, or FindOf would go on using a search set up with the
  // old value.
  static bool SameDef(const TVtFindDef& A, const TVtFindDef& B)
  {
    return A.CaseSensitive == B.CaseSensitive && A.IsRegExp == B.IsRegExp && A.WholeWords == B.WholeWords &&
           A.FindStr == B.FindStr;
  }

  // The search of Item in Entries[Index], made anew when the item or its
  // search changed since.
  static TVtFind& FindOf(std::vector<TFind>& Entries, std::size_t Index, const TTextFindItem& Item,
                         const std::string& Replace)
  {
    // Entries run parallel to the rule list, so the index is the rule's position in it. Growing
    // the vector moves the entries but not the TVtFind objects they own, so a reference answered
    // earlier stays valid until its own entry is made anew.
    if (Entries.size() <= Index) Entries.resize(Index + 1);
    TFind& entry = Entries[Index];
    const TVtFindDef def = Item.GetFindDef();
    // The address of the item is not enough: an item can be edited in place, and a new item can
    // get the address of a deleted one. The definition and the replacement text are therefore
    // compared as well.
    if (!entry.Find || entry.Item != &Item || !SameDef(entry.Def, def) || entry.Replace != Replace) {
      entry.Find = std::make_unique<TVtFind>();
      entry.Find->SetFindDef(def);
      entry.Find->SetReplaceStr(Replace);
      entry.Item = &Item;
      entry.Def = def;
      entry.Replace = Replace;
    }
    return *entry.Find;
  }
};

namespace {

// Converts rising 1-based UTF-8 byte positions of one text into 1-based
// UTF-16 positions, walking the text once.
class TTextCmpWideCursor {
public:
  // The string is kept by reference, so it has to outlive the cursor and stay unchanged while
  // positions are asked for.
  explicit TTextCmpWideCursor(const std::string& S) : FS(S) {}
  // Walks on from the last position asked for, so a series of rising positions costs one pass in
  // total. In a text of a 1-byte, a 2-byte, a 4-byte and a 1-byte character, byte 8 is the start
  // of the last one: the walk adds 1, 1 and 2 units and answers 5. A position past the end answers
  // the one after the last character.
  int To(int ByteIndex)
  {
    if (ByteIndex < FByte) {  // never expected; restart
      FByte = 1;
      FWide = 1;
    }
    const int size = static_cast<int>(FS.size());
    while (FByte < ByteIndex && FByte <= size) {
      const auto lead = static_cast<std::uint8_t>(FS[static_cast<std::size_t>(FByte - 1)]);
      // A byte that gives no usable length counts as one byte and one unit. Without the floor of 1
      // the loop could stand still on it.
      const int len = std::max(1, VtUtf8LeadLength(lead));
      FByte += len;
      // Four UTF-8 bytes encode a character above U+FFFF, which takes a surrogate pair in UTF-16.
      FWide += len == 4 ? 2 : 1;
    }
    return FWide;
  }

private:
  const std::string& FS;
  int FByte = 1;
  int FWide = 1;
};

// Calls Found(first, last) (0-based UTF-16, inclusive) for every non-empty
// match of Find in Text. Raises what the search raises.
void TextCmpMatches(TVtFind& Find, const std::string& Text, const std::function<void(int, int)>& Found)
{
  Find.SetInputStr(Text);
  Find.SetInputStrIndex(1);
  TTextCmpWideCursor cursor(Find.GetInputStr());
  while (Find.Match(true)) {
    Find.SetInputStrIndex(0);
    const int start = Find.GetMatchStrIndex(), len = Find.GetMatchStrLen();
    if (len <= 0) continue;
    // The start is converted before the end because the cursor is cheap only for rising positions.
    // For a 2-byte character at byte 2, To(2) - 1 gives 1 and To(4) - 1 gives 2, so Found gets the
    // range 1 to 1.
    const int first = cursor.To(start) - 1;
    const int stop = cursor.To(start + len) - 1;
    if (stop > first) Found(first, stop - 1);
  }
}

// --- Character primitives

bool TextCmpCanCompare(const TTextChar& A, const TTextChar& B)
{
  // Element -1 means that the item has no grammar element, and then the items themselves have to
  // agree. Items 3 and 5 can be compared when both have element 2, but not when both have -1. Sig
  // and CaseSig have to agree too, which lets the comparisons below read the flags of one side
  // alone.
  return A.Element == B.Element && (A.Element != -1 || A.Item == B.Item) && A.CaseSig == B.CaseSig && A.Sig == B.Sig;
}

// Expects a pair that TextCmpCanCompare accepts, as it reads the flags of A only. 'a' against 'A'
// is diffInsig where the text is unimportant or its case is, and diffSig where case counts; 'a'
// against 'b' is diffSig in important text.
TFileDiff TextCmpCharsCompare(const TTextChar& A, const TTextChar& B)
{
  if (A.Ch == B.Ch) return diffNo;
  if (!A.Sig) return diffInsig;
  if (A.CaseSig) return diffSig;
  return ToUpper(A.Ch) == ToUpper(B.Ch) ? diffInsig : diffSig;
}

// The difference of a pair that can be compared, InToken observed.
TFileDiff TextCmpPairDiff(const TTextChar& A, const TTextChar& B)
{
  // Equal important characters still differ when one continues a token and the other starts one:
  // the text is the same but is cut into tokens differently. Records made with IgnoreTokens have
  // InToken false throughout, so for them this is the plain character comparison.
  return A.Sig && A.InToken != B.InToken ? diffSig : TextCmpCharsCompare(A, B);
}

// The difference of a character that has no counterpart it can be compared with.
TFileDiff TextCmpOrphan(const TTextChar& A) { return A.Sig ? diffSig : diffInsig; }

std::int32_t TextCmpSize(const TTextCharDynArray& Chars) { return static_cast<std::int32_t>(Chars.size()); }

// --- Sequential comparison

class TTextCmpChars {
public:
  TTextCmpChars(TTextCharDynArray& L, TTextCharDynArray& R, const TTextReplacedDynArray& Repl, TDvIntArray& Map)
      : FL(L), FR(R), FRepl(Repl), FMap(Map), FNL(TextCmpSize(L)), FNR(TextCmpSize(R))
  {
    // -1 stands for a left character without a partner. Replace reads the map before Run has
    // filled it, so it has to be complete from the start.
    FMap.assign(L.size(), -1);
  }

  // Walks both lines with one position each and stops at the first important difference that no
  // replacement covers. The map and the replaced marks made up to there stay behind: CompareSegsTo
  // ignores the answer and goes on from them with the aligner.
  TFileDiff Run()
  {
    TFileDiff result = diffNo;
    // These are references to the members because Replace moves FI and FJ itself. With copies the
    // loop would not see that an applied replacement has carried it forward.
    std::int32_t& i = FI;
    std::int32_t& j = FJ;
    while (i < FNL && j < FNR) {
      const TTextChar& a = FL[static_cast<std::size_t>(i)];
      const TTextChar& b = FR[static_cast<std::size_t>(j)];
      if (TextCmpCanCompare(a, b)) {
        const TFileDiff d = TextCmpPairDiff(a, b);
        if (d == diffSig) {
          if (!Replace()) return diffSig;
          result = Max(result, diffReplaced);
          continue;
        }
        result = Max(result, d);
        // Pairs of unimportant characters stay out of the map; TextCmpAlign pairs them later if
        // segments are wanted.
        if (a.Sig) FMap[static_cast<std::size_t>(i)] = j;
        // While nothing differs, both sides step by one character, blanks included. After the
        // first difference each side jumps to its next important character. With unimportant
        // blanks, "a  b" against "a b" pairs 'a' and the first blank, then meets a blank opposite
        // 'b', skips it on the left and pairs the two 'b', which gives diffInsig.
        if (result == diffNo) {
          ++i;
          ++j;
        } else {
          NextSig(FL, i);
          NextSig(FR, j);
        }
        continue;
      }
      result = Max(result, diffInsig);
      // Unimportant text opposite an important character is skipped, unless that character
      // continues a token: then the skipped text splits on one side what is a single token on the
      // other, which counts as important without a replacement. The branch for the opposite case
      // mirrors this one.
      if (!a.Sig && b.Sig) {
        const bool inToken = b.InToken;
        NextSig(FL, i);
        if (inToken && !TryReplace(i >= FNL, result)) return diffSig;
      } else if (!a.Sig && !b.Sig) {
        NextSig(FL, i);
        NextSig(FR, j);
      } else if (a.Sig && !b.Sig) {
        const bool inToken = a.InToken;
        NextSig(FR, j);
        if (inToken && !TryReplace(j >= FNR, result)) return diffSig;
      } else if (!TryReplace(false, result)) {
        return diffSig;
      }
    }
    // Characters left over: each important one needs a replacement.
    for (int side = 0; side < 2; ++side) {
      // The main loop ends when one side is used up, so at most one side has characters left.
      // Unimportant ones raise the answer to diffInsig. pos refers to the member that Replace
      // moves, so an applied replacement carries this loop on too.
      TTextCharDynArray& chars = side == 0 ? FL : FR;
      std::int32_t& pos = side == 0 ? i : j;
      const std::int32_t n = side == 0 ? FNL : FNR;
      while (pos < n) {
        result = Max(result, diffInsig);
        if (!chars[static_cast<std::size_t>(pos)].Sig) NextSig(chars, pos);
        if (pos >= n) break;
        if (!Replace()) return diffSig;
        result = Max(result, diffReplaced);
      }
    }
    return result;
  }

private:
  static void NextSig(const TTextCharDynArray& Chars, std::int32_t& Pos)
  {
    const std::int32_t n = TextCmpSize(Chars);
    // Moves by at least one character, then past unimportant ones, and ends at the array's size
    // when no important character follows.
    ++Pos;
    while (Pos < n && !Chars[static_cast<std::size_t>(Pos)].Sig) ++Pos;
  }

  bool TryReplace(bool Exhausted, TFileDiff& Result)
  {
    // Exhausted tells that skipping unimportant text used up the side. The character left opposite
    // then makes the difference important without a search for a replacement.
    if (Exhausted || !Replace()) return false;
    Result = Max(Result, diffReplaced);
    return true;
  }

  // Applies the first replacement from the cursor on that fits the
  // current positions.
  bool Replace()
  {
    // FCursor moves forward only, so a pair passed over here is not looked at again in the same
    // run. The order ReplacedOfW sorts by therefore decides which pair wins: smaller left start
    // first, then the longer left range.
    for (; FCursor < FRepl.size(); ++FCursor) {
      const TTextCharRange& lr = FRepl[FCursor].Ranges[0];
      const TTextCharRange& rr = FRepl[FCursor].Ranges[1];
      // A usable pair starts at or before both current positions, has not ended before both of
      // them, and lies within both lines.
      if (lr.First > FI || rr.First > FJ) continue;
      if (lr.Last < FI && rr.Last < FJ) continue;
      if (lr.Last >= FNL || rr.Last >= FNR) continue;
      bool skip = false;
      // The part of the ranges already walked over must not hold characters of a replacement
      // applied earlier, as one character belongs to one replacement at most.
      for (std::int32_t k = lr.First; k < FI && !skip; ++k) skip = FL[static_cast<std::size_t>(k)].Diff == diffReplaced;
      for (std::int32_t k = rr.First; k < FJ && !skip; ++k) skip = FR[static_cast<std::size_t>(k)].Diff == diffReplaced;
      if (skip) continue;
      // Pairings must not cross. The nearest mapped left character before the range has to have
      // its partner before the right range: with ranges starting at 4 on the left and 2 on the
      // right, a left character 3 paired with 5 rules the pair out.
      std::int32_t k = lr.First - 1;
      while (k >= 0 && FMap[static_cast<std::size_t>(k)] < 0) --k;
      if (k >= 0 && FMap[static_cast<std::size_t>(k)] >= rr.First) continue;
      // If the walk has already paired characters inside the left range, the first of them must
      // sit equally deep in both ranges. With starts 4 and 6, left 5 paired with 7 fits, since
      // both are one in; paired with 8 it does not.
      k = lr.First;
      while (k < FI && FMap[static_cast<std::size_t>(k)] < 0) ++k;
      if (k < FI && FMap[static_cast<std::size_t>(k)] - rr.First != k - lr.First) continue;
      // Apply.
      std::int32_t i = lr.First, j = rr.First;
      // Characters are paired in order up to the shorter range, and the rest of the longer one has
      // no partner. Left 3 to 5 against right 7 to 8 gives 3-7 and 4-8, while 5 gets -1, which
      // also clears a pairing the walk may have made there. The characters of both ranges are
      // marked diffReplaced.
      for (; i <= lr.Last && j <= rr.Last; ++i, ++j) {
        FMap[static_cast<std::size_t>(i)] = j;
        FL[static_cast<std::size_t>(i)].Diff = diffReplaced;
        FR[static_cast<std::size_t>(j)].Diff = diffReplaced;
      }
      for (; i <= lr.Last; ++i) {
        FMap[static_cast<std::size_t>(i)] = -1;
        FL[static_cast<std::size_t>(i)].Diff = diffReplaced;
      }
      for (; j <= rr.Last; ++j) FR[static_cast<std::size_t>(j)].Diff = diffReplaced;
      FI = lr.Last + 1;
      FJ = rr.Last + 1;
      // Moving past the applied pair keeps it from being applied twice. Since each success uses up
      // one entry, the loops in Run that call this come to an end.
      ++FCursor;
      return true;
    }
    return false;
  }

  TTextCharDynArray& FL;
  TTextCharDynArray& FR;
  const TTextReplacedDynArray& FRepl;
  TDvIntArray& FMap;
  const std::int32_t FNL, FNR;
  std::int32_t FI = 0, FJ = 0;
  std::size_t FCursor = 0;
};

// Applies the replacements that an alignment left open (Map: each left
// character's partner or -1).
void TextCmpReplaceChars(TTextCharDynArray& L, TTextCharDynArray& R, const TTextReplacedDynArray& Repl,
                         TDvIntArray& Map, bool ColBased)
{
  const std::int32_t nl = TextCmpSize(L), nr = TextCmpSize(R);
  const auto map = [&](std::int32_t K) -> std::int32_t& { return Map[static_cast<std::size_t>(K)]; };
  const auto lc = [&](std::int32_t K) -> TTextChar& { return L[static_cast<std::size_t>(K)]; };
  const auto rc = [&](std::int32_t K) -> TTextChar& { return R[static_cast<std::size_t>(K)]; };
  std::size_t p = 0;
  while (p < Repl.size()) {
    // The ranges are inclusive and 0-based; pairs reaching outside either line are dropped before
    // their characters are read.
    const TTextCharRange lr = Repl[p].Ranges[0];
    const TTextCharRange rr = Repl[p].Ranges[1];
    ++p;
    if (lr.First < 0 || rr.First < 0 || lr.Last >= nl || rr.Last >= nr) continue;
    // A pair is worth applying only if something inside it differs, and it may not touch text that
    // another replacement has taken. An unset difference would count as changed here, so the
    // callers set the differences first.
    bool anyChanged = false, anyReplaced = false;
    for (std::int32_t k = lr.First; k <= lr.Last; ++k) {
      anyChanged = anyChanged || lc(k).Diff != diffNo;
      anyReplaced = anyReplaced || lc(k).Diff == diffReplaced;
    }
    for (std::int32_t k = rr.First; k <= rr.Last; ++k) {
      anyChanged = anyChanged || rc(k).Diff != diffNo;
      anyReplaced = anyReplaced || rc(k).Diff == diffReplaced;
    }
    if (!anyChanged || anyReplaced) continue;
    if (ColBased) {
      // In column mode characters keep their columns, so the pair has to match the existing map
      // character by character. Testing the last character as well makes sure that both ranges
      // have the same length.
      bool fits = map(lr.Last) == rr.Last;
      for (std::int32_t k = lr.First; k <= lr.Last && fits; ++k) fits = map(k) == rr.First + k - lr.First;
      if (!fits) continue;
    } else {
      // The aligner must already have put some left character near the range opposite the start of
      // the right range. For a left start of 20 the search covers 19 down to 10, then 20 up to 30,
      // and either direction ends at replaced text. This keeps a rule from tying together distant
      // places that merely hold matching text.
      bool found = false;
      for (std::int32_t k = lr.First - 1; k >= 0 && k >= lr.First - 10 && !found; --k) {
        if (lc(k).Diff == diffReplaced) break;
        found = map(k) == rr.First;
      }
      for (std::int32_t k = lr.First; k < nl && k <= lr.First + 10 && !found; ++k) {
        if (lc(k).Diff == diffReplaced) break;
        found = map(k) == rr.First;
      }
      if (!found) continue;
      // lo and hi become the nearest left characters around the range whose partners lie wholly
      // before and wholly after the right range. The pairings between them could cross the new
      // ones, so they are dissolved below.
      std::int32_t lo = lr.First - 1;
      while (lo >= 0 && !(map(lo) >= 0 && map(lo) < rr.First)) --lo;
      std::int32_t hi = lr.Last + 1;
      while (hi < nl && !(map(hi) > rr.Last)) ++hi;
      for (std::int32_t k = lo + 1; k < hi; ++k) {
        if (map(k) < 0) continue;
        // Characters that lose their partner get the difference of unpaired ones. The partner is
        // reached through the map, so its entry is cleared last.
        rc(map(k)).Diff = TextCmpOrphan(rc(map(k)));
        lc(k).Diff = TextCmpOrphan(lc(k));
        map(k) = -1;
      }
      for (std::int32_t k = lr.First; k <= lr.Last && rr.First + k - lr.First <= rr.Last; ++k)
        map(k) = rr.First + k - lr.First;
    }
    // The longer range's surplus is marked as replaced too, although it has no partner. The
    // entries after this one that start inside the left range are then passed over, which works
    // because the list is sorted by left start.
    for (std::int32_t k = lr.First; k <= lr.Last; ++k) lc(k).Diff = diffReplaced;
    for (std::int32_t k = rr.First; k <= rr.Last; ++k) rc(k).Diff = diffReplaced;
    while (p < Repl.size() && Repl[p].Ranges[0].First >= lr.First && Repl[p].Ranges[0].First <= lr.Last) ++p;
  }
}

// Column comparison: a tab stands opposite the columns it spans.
TFileDiff TextCmpCols(TTextCharDynArray& L, TTextCharDynArray& R, const TTextReplacedDynArray& Repl, TDvIntArray& Map,
                      std::int32_t TabSize)
{
  // Each step pairs the characters standing at the same column and advances col by the columns
  // they take. The map is filled on the way, and the differences go into the character records.
  const std::int32_t nl = TextCmpSize(L), nr = TextCmpSize(R);
  // A tab size below 1 would divide by zero in the remainder below.
  const std::int64_t tab = std::max<std::int32_t>(TabSize, 1);
  Map.assign(L.size(), -1);
  std::int64_t col = 0;
  std::int32_t i = 0, j = 0;
  while (i < nl && j < nr) {
    TTextChar& a = L[static_cast<std::size_t>(i)];
    TTextChar& b = R[static_cast<std::size_t>(j)];
    Map[static_cast<std::size_t>(i)] = j;
    if (TextCmpCanCompare(a, b)) {
      a.Diff = b.Diff = TextCmpPairDiff(a, b);
    } else {
      a.Diff = TextCmpOrphan(a);
      b.Diff = TextCmpOrphan(b);
    }
    const bool aTab = a.Ch == u'\t', bTab = b.Ch == u'\t';
    // The columns from here to the next tab stop: with a tab size of 8 and col 3 the tab spans 5,
    // at col 8 it spans 8.
    const std::int64_t width = tab - col % tab;
    if (aTab == bTab) {
      ++i;
      ++j;
      col += aTab ? width : 1;
      continue;
    }
    // The other side's characters under the tab.
    TTextCharDynArray& other = aTab ? R : L;
    std::int32_t& pos = aTab ? j : i;
    const std::int32_t n = aTab ? nr : nl;
    // The characters under the tab count as unpaired, including the first one, whose comparison
    // with the tab is overwritten here. The map still ties that first character to the tab. The
    // walk ends early when the line runs out of characters.
    for (std::int64_t k = 0; k < width && pos < n; ++k, ++pos) {
      TTextChar& c = other[static_cast<std::size_t>(pos)];
      c.Diff = TextCmpOrphan(c);
    }
    if (aTab) ++i;
    else ++j;
    col += width;
  }
  for (; i < nl; ++i) L[static_cast<std::size_t>(i)].Diff = TextCmpOrphan(L[static_cast<std::size_t>(i)]);
  for (; j < nr; ++j) R[static_cast<std::size_t>(j)].Diff = TextCmpOrphan(R[static_cast<std::size_t>(j)]);
  // Replacements come before the result is taken, since they can turn important differences into
  // diffReplaced.
  TextCmpReplaceChars(L, R, Repl, Map, true);
  TFileDiff result = diffNo;
  for (const TTextCharDynArray* chars : {&L, &R})
    for (const TTextChar& c : *chars) {
      result = Max(result, c.Diff);
      if (result == diffSig) return result;
    }
  return result;
}

// Pairs the characters between mapped ones through the integer aligner: with
// SigOnly only important characters take part and only equal ones pair.
void TextCmpAlign(const TTextCharDynArray& L, const TTextCharDynArray& R, TDvIntArray& Map, bool SigOnly)
{
  const std::int32_t nl = TextCmpSize(L), nr = TextCmpSize(R);
  // Characters whose case is unimportant are folded, so that the aligner, which sees plain
  // numbers, takes 'a' and 'A' as equal.
  const auto code = [](const TTextChar& C) {
    return static_cast<std::int32_t>(C.CaseSig ? C.Ch : ToUpper(C.Ch));
  };
  std::int32_t i = 0, j = 0;
  // Kept outside the loop so that their memory is used again for the next gap.
  std::array<std::vector<std::int32_t>, 2> codes, positions;
  for (;;) {
    // Moves both positions to the next gap: past paired left characters, with j following their
    // partners, and past replaced characters on either side. The maximum keeps j from falling back
    // when a partner lies before it. Afterwards i stands on an unpaired character, so iEnd below
    // is greater than i and the outer loop advances.
    for (;;) {
      if (i < nl && Map[static_cast<std::size_t>(i)] >= 0) {
        j = std::max(j, Map[static_cast<std::size_t>(i)] + 1);
        ++i;
      } else if (i < nl && L[static_cast<std::size_t>(i)].Diff == diffReplaced) {
        ++i;
      } else if (j < nr && R[static_cast<std::size_t>(j)].Diff == diffReplaced) {
        ++j;
      } else {
        break;
      }
    }
    if (i >= nl || j >= nr) break;
    std::int32_t iEnd = i;
    while (iEnd < nl && Map[static_cast<std::size_t>(iEnd)] < 0) ++iEnd;
    // The gap on the right ends at the partner of the left character that closes the gap. With the
    // map 0, -1, -1, 5 the left characters 1 to 2 are aligned with the right characters 1 to 4. If
    // no paired character follows, the gap reaches to the end of the right line.
    const std::int32_t jEnd = iEnd < nl ? std::max(j, Map[static_cast<std::size_t>(iEnd)]) : nr;
    for (int side = 0; side < 2; ++side) {
      codes[static_cast<std::size_t>(side)].clear();
      positions[static_cast<std::size_t>(side)].clear();
      const TTextCharDynArray& chars = side == 0 ? L : R;
      const std::int32_t from = side == 0 ? i : j, to = side == 0 ? iEnd : jEnd;
      for (std::int32_t k = from; k < to; ++k) {
        const TTextChar& c = chars[static_cast<std::size_t>(k)];
        if (c.Diff == diffReplaced || (SigOnly && !c.Sig)) continue;
        codes[static_cast<std::size_t>(side)].push_back(code(c));
        // The aligner answers indexes into the filtered codes. These positions lead from them back
        // to the characters, as replaced or unimportant ones may have been left out.
        positions[static_cast<std::size_t>(side)].push_back(k);
      }
    }
    if (!codes[0].empty() && !codes[1].empty()) {
      const TDvIntArray pairs = TDvIntAlignEx::Get({codes[0], codes[1]}, SigOnly);
      for (std::size_t k = 0; k < pairs.size() && k < positions[0].size(); ++k)
        if (pairs[k] >= 0)
          Map[static_cast<std::size_t>(positions[0][k])] = positions[1][static_cast<std::size_t>(pairs[k])];
    }
    i = iEnd;
    j = jEnd;
  }
}

// A neighbour-run test of smoothing: character K lies inside a run of one
// token whose neighbours agree on a real difference that K lacks.
bool TextCmpSmoothable(const TTextCharDynArray& Chars, std::size_t K)
{
  // K needs a neighbour on both sides; the callers check that. Replaced neighbours do not count,
  // so a replacement does not spread. In one word whose characters are no, sig, no, sig, no, the
  // middle one qualifies and the three inner characters become one important run.
  const TTextChar& c = Chars[K];
  const TTextChar& p = Chars[K - 1];
  const TTextChar& n = Chars[K + 1];
  return (c.Diff == diffNo || c.Diff == diffInsig) && p.Token == n.Token && p.Diff == n.Diff &&
         (p.Diff == diffInsig || p.Diff == diffSig) && p.Diff != c.Diff;
}

void TextCmpSmooth(TTextCharDynArray& L, TTextCharDynArray& R, const TDvIntArray& Map)
{
  if (L.size() < 3) return;
  // Goes from left to right, so a character already smoothed serves as the neighbour of the next
  // one. The partner gets the same difference, as both lines have to show a pair alike. If the
  // left character needs nothing, the partner is tested among its own neighbours.
  for (std::size_t k = 1; k + 1 < L.size(); ++k) {
    const std::int32_t m = Map[k];
    if (TextCmpSmoothable(L, k)) {
      L[k].Diff = L[k - 1].Diff;
      if (m >= 0) R[static_cast<std::size_t>(m)].Diff = L[k].Diff;
    } else if (m > 0 && static_cast<std::size_t>(m) + 1 < R.size()) {
      const auto rm = static_cast<std::size_t>(m);
      if (TextCmpSmoothable(R, rm)) {
        R[rm].Diff = R[rm - 1].Diff;
        L[k].Diff = R[rm].Diff;
      }
    }
  }
}

// Builds one side's segments: runs of characters and gaps.
class TTextCmpSegBuilder {
public:
  explicit TTextCmpSegBuilder(const TTextCharDynArray& Chars) : FChars(Chars) {}

  void AddChar(std::int32_t K)
  {
    const TTextChar& c = FChars[static_cast<std::size_t>(K)];
    // A segment grows only by the character right after its last one, with the same difference and
    // comparable to it. A gap in between forces a new segment even if the characters are alike,
    // because the gap has to stand at its place among the segments.
    if (!FSegs.empty() && !FLastIsGap && FLastChar == K - 1 && FSegs.back().Diff == c.Diff &&
        TextCmpCanCompare(FChars[static_cast<std::size_t>(K - 1)], c)) {
      ++FSegs.back().AlignCount;
    } else {
      // Segment starts are 1-based while K is 0-based.
      FSegs.push_back(TTextSeg{1, c.Diff, K + 1});
      FLastIsGap = false;
    }
    FLastChar = K;
  }
  // Opens a gap before character K (0-based) unless one is open there.
  TTextSeg& Gap(std::int32_t K)
  {
    // A gap has no characters of its own: AlignCount counts the characters standing opposite. Its
    // Start is that of the character it precedes, so a gap and the segment following it can share
    // one Start.
    if (FSegs.empty() || !FLastIsGap || FSegs.back().Start != K + 1) {
      FSegs.push_back(TTextSeg{0, diffInsig, K + 1});
      FLastIsGap = true;
    }
    return FSegs.back();
  }
  // Passes character K of this side opposite a gap of Other before its
  // character GapAt (0-based).
  void AddOpposite(TTextCmpSegBuilder& Other, std::int32_t GapAt, std::int32_t K)
  {
    // The reference into Other's segments stays valid because AddChar adds to this builder's own
    // list. The two builders must be different objects.
    TTextSeg& gap = Other.Gap(GapAt);
    AddChar(K);
    ++gap.AlignCount;
    // A gap is as important as the most important character opposite it.
    gap.Diff = Max(gap.Diff, FChars[static_cast<std::size_t>(K)].Diff);
  }
  TTextSegDynArray Take()
  {
    FSegs.shrink_to_fit();
    return std::move(FSegs);
  }

private:
  const TTextCharDynArray& FChars;
  TTextSegDynArray FSegs;
  bool FLastIsGap = false;
  std::int32_t FLastChar = -2;
};

// Segments of both lines from the map.
void TextCmpBuildSegs(const TTextCharDynArray& L, const TTextCharDynArray& R, const TDvIntArray& Map,
                      TTextSegDynArray& SegsL, TTextSegDynArray& SegsR)
{
  const std::int32_t nl = TextCmpSize(L), nr = TextCmpSize(R);
  TTextCmpSegBuilder left(L), right(R);
  std::int32_t i = 0, j = 0;
  // Paired characters go to both sides; an unpaired one goes to its own side and counts in a gap
  // on the other. Thus the align counts of both lists add up to the same total. With the map 0, 2
  // and three right characters, 0-0 are added, then right 1 opposite a gap before left 1, then
  // 1-2.
  while (i < nl) {
    const std::int32_t m = Map[static_cast<std::size_t>(i)];
    // Besides unpaired characters this catches a partner that the walk has already passed, which
    // could no longer be placed without crossing.
    if (m < j || m >= nr) {
      left.AddOpposite(right, j, i++);
    } else if (m > j) {
      while (j < m) right.AddOpposite(left, i, j++);
    } else {
      left.AddChar(i++);
      right.AddChar(j++);
    }
  }
  while (j < nr) right.AddOpposite(left, nl, j++);
  SegsL = left.Take();
  SegsR = right.Take();
}

// Segments of one line alone.
TTextSegDynArray TextCmpLineSegs(const TTextCharDynArray& Chars)
{
  TTextCmpSegBuilder builder(Chars);
  for (std::int32_t k = 0; k < TextCmpSize(Chars); ++k) builder.AddChar(k);
  return builder.Take();
}

// A run of a line's characters that are alike: from First (0-based) to the
// next run's start, each as Proto.
struct TTextCmpRun {
  std::int32_t First;
  TTextChar Proto;
};

// What TextCmpLineSegs makes of a line's characters once all of them are
// diffNo, from the runs they come in: a segment ends between two characters
// that cannot be compared, and characters of one run can.
TTextSegDynArray TextCmpEqualRunSegs(const std::vector<TTextCmpRun>& Runs, std::int32_t Length)
{
  // Runs that can be compared with the one before are joined into its segment. Runs starting at 0,
  // 3, 3 and 7 in a line of 9 characters have lengths 3, 0, 4 and 2; the empty one is skipped and
  // does not serve as predecessor either.
  TTextSegDynArray segs;
  // Counted first: the line keeps them.
  for (const bool count : {true, false}) {
    std::size_t n = 0;
    const TTextChar* last = nullptr;  // of the last character before the run
    for (std::size_t r = 0; r < Runs.size(); ++r) {
      const std::int32_t stop = r + 1 < Runs.size() ? Runs[r + 1].First : Length;
      if (stop <= Runs[r].First) continue;
      // Only the flags, element and item of the prototypes are read, so the callers need not set a
      // character or a token number in them.
      const bool joins = last && TextCmpCanCompare(*last, Runs[r].Proto);
      last = &Runs[r].Proto;
      if (count)
        n += !joins;
      else if (joins)
        segs.back().AlignCount += stop - Runs[r].First;
      else
        segs.push_back(TTextSeg{stop - Runs[r].First, diffNo, Runs[r].First + 1});
    }
    // The first pass has counted the segments, so the second one fills the list with a single
    // allocation of the right size.
    if (count) segs.reserve(n);
  }
  return segs;
}

// The UTF-8 of the important characters of tokens, straight from the line's
// bytes: for lines whose tokens are all undefined text and rules without
// unimportant-text items.
std::string TextCmpSigBytes(const std::string& Text, const TTextTokenDynArray& Tokens,
                            const std::function<TTextHandling(std::int32_t)>& Handling, bool KeepCase)
{
  std::string out;
  out.reserve(Text.size());
  const char* p = Text.data();
  const char* end = p + Text.size();
  // Token starts are UTF-16 positions while the loop walks bytes, so the UTF-16 position is
  // counted alongside.
  std::int32_t wide = 1;
  std::size_t token = 0;
  // A line without tokens is handled as item -4 from its start. Otherwise text before the first
  // token has default handling, until the loop below takes the handling of the last token starting
  // at or before the character.
  TTextHandling h = Tokens.empty() ? Handling(-4) : TTextHandling{};
  while (p < end) {
    while (token < Tokens.size() && Tokens[token].Start <= wide) h = Handling(Tokens[token++].Item);
    const auto lead = static_cast<std::uint8_t>(*p);
    if (lead < 0x80) {
      if (h.Sig) out += h.CaseSig || KeepCase ? static_cast<char>(lead) : VtAsciiUpper(static_cast<char>(lead));
      ++p;
      ++wide;
      continue;
    }
    const char* start = p;
    const char32_t c = VtUtf8Next(p, end);
    if (h.Sig) {
      // Folding covers characters of one UTF-16 unit, as ToUpper works on a char16_t. Others are
      // copied as the bytes they came in, as is text whose case counts.
      if (c <= 0xFFFF && !h.CaseSig && !KeepCase) VtUtf8Append(out, ToUpper(static_cast<char16_t>(c)));
      else out.append(start, p);
    }
    wide += c > 0xFFFF ? 2 : 1;
  }
  return out;
}

// No byte from P to End is above 127.
bool TextCmpAllAscii(const char* P, const char* End)
{
  // The words are merged and the high bits tested once at the end, which avoids a branch per step.
  // memcpy reads the word without requiring P to be aligned.
  std::uint64_t high = 0;
  for (; End - P >= 8; P += 8) {
    std::uint64_t word;
    std::memcpy(&word, P, sizeof word);
    high |= word;
  }
  for (; P < End; ++P) high |= static_cast<std::uint8_t>(*P);
  return (high & 0x8080808080808080u) == 0;
}

// Whether the processor compresses bytes within a 64-byte register (AVX-512
// with VBMI2) and counts bits in one instruction.
bool TextCmpHasCompress()
{
#if defined(__x86_64__) && defined(__GNUC__)
  // Asked once and kept. TextCmpUsualAscii tests it before calling TextCmpDropBlanks64, whose
  // instructions would stop the program on a processor that lacks them.
  static const bool has = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                          __builtin_cpu_supports("avx512vbmi2") && __builtin_cpu_supports("popcnt");
  return has;
#else
  return false;
#endif
}

#if defined(__x86_64__) && defined(__GNUC__)
// The usual rules on ASCII text up to 64 bytes a step (the last step masked,
// reading no byte past End): blanks dropped, letters upper-cased with Fold.
// Stops at the step holding a byte above 127; Out has room for every byte.
__attribute__((target("avx512f,avx512bw,avx512vbmi2,popcnt"))) char* TextCmpDropBlanks64(const char*& P,
                                                                                          const char* End, char* Out,
                                                                                          bool Fold)
{
  const __m512i space = _mm512_set1_epi8(' '), tab = _mm512_set1_epi8('\t');
  const __m512i lowA = _mm512_set1_epi8('a'), letters = _mm512_set1_epi8('z' - 'a'), caseBit = _mm512_set1_epi8(0x20);
  while (P < End) {
    const auto n = static_cast<unsigned>(std::min<std::ptrdiff_t>(End - P, 64));
    // A full step gets its mask separately because shifting a 64-bit value by 64 is undefined.
    // With 5 bytes left the mask is 31, and the masked load does not touch the bytes beyond them.
    const __mmask64 in = n == 64 ? ~__mmask64{0} : (__mmask64{1} << n) - 1;
    __m512i v = _mm512_maskz_loadu_epi8(in, P);
    // Leaves P and Out as they were before this step, so the caller can go over the same bytes
    // again in smaller steps.
    if (_mm512_movepi8_mask(v) != 0) break;
    const __mmask64 keep = in & ~(_mm512_cmpeq_epi8_mask(v, space) | _mm512_cmpeq_epi8_mask(v, tab));
    // The subtraction wraps, so a single unsigned comparison finds the letters: 'c' gives 2 and is
    // folded, 'A' gives 224 and is left alone.
    if (Fold) v = _mm512_mask_sub_epi8(v, _mm512_cmple_epu8_mask(_mm512_sub_epi8(v, lowA), letters), v, caseBit);
    const auto count = static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(keep)));
    const __mmask64 out = count == 64 ? ~__mmask64{0} : (__mmask64{1} << count) - 1;
    // The kept bytes are moved together at the low end, and the store writes just that many, so
    // nothing after them in Out is touched.
    _mm512_mask_storeu_epi8(Out, out, _mm512_maskz_compress_epi8(keep, v));
    Out += count;
    P += n;
  }
  return Out;
}

// Whether the processor shuffles bytes within a 16-byte register (SSSE3)
// and counts bits in one instruction.
bool TextCmpHasShuffle()
{
  static const bool has = __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
  return has;
}

// For each mask of kept bytes among 8, their indexes first and 0x80 for the
// rest, which a shuffle turns into zero (also with 8 added, for the high half
// of a 16-byte step).
constexpr std::array<std::uint64_t, 256> TextCmpGatherOrder = [] {
  // Entry 5, with bits 0 and 2 set, is 0x8080808080800200: bytes 0 and 2 move to the front and the
  // other six places become zero.
  std::array<std::uint64_t, 256> table{};
  for (unsigned mask = 0; mask < 256; ++mask) {
    std::uint64_t indexes = 0x8080808080808080u;
    unsigned kept = 0;
    for (unsigned b = 0; b < 8; ++b)
      if (mask >> b & 1u) {
        indexes &= ~(std::uint64_t{0xFF} << (8 * kept));
        indexes |= std::uint64_t{b} << (8 * kept);
        ++kept;
      }
    table[mask] = indexes;
  }
  return table;
}();

// One step of TextCmpDropBlanks16 over v, of which Valid marks the bytes
// that are the text's (the others are neither checked nor kept): answers how
// many bytes were kept, written 8 bytes per half from To, -1 at a byte above
// 127.
__attribute__((target("ssse3,popcnt"))) inline int TextCmpDropStep(__m128i v, unsigned Valid, bool Fold, char* To)
{
  if ((static_cast<unsigned>(_mm_movemask_epi8(v)) & Valid) != 0) return -1;
  const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\t')));
  const unsigned keep = ~static_cast<unsigned>(_mm_movemask_epi8(blank)) & Valid;
  if (Fold) {
    // 'a' to 'z' lose the case bit: their distance from 'a' is at most 25.
    const __m128i distance = _mm_sub_epi8(v, _mm_set1_epi8('a'));
    // SSE has no unsigned "at most" for bytes. A byte that equals the minimum of itself and 25 is
    // at most 25.
    const __m128i letter = _mm_cmpeq_epi8(_mm_min_epu8(distance, _mm_set1_epi8('z' - 'a')), distance);
    v = _mm_sub_epi8(v, _mm_and_si128(letter, _mm_set1_epi8(0x20)));
  }
  const unsigned low = keep & 0xFFu, upper = keep >> 8;
  // Adding 8 to each index byte points it into the upper half of the register. The filler 0x80
  // becomes 0x88, whose high bit is still set, so it still yields zero.
  const __m128i order =
      _mm_set_epi64x(static_cast<long long>(TextCmpGatherOrder[upper] + 0x0808080808080808u),
                     static_cast<long long>(TextCmpGatherOrder[low]));
  const __m128i packed = _mm_shuffle_epi8(v, order);
  _mm_storel_epi64(reinterpret_cast<__m128i*>(To), packed);
  // The upper half is written right after the bytes kept from the lower one, over the zeros stored
  // there. With 3 bytes kept below, it covers To + 3 to To + 10.
  _mm_storel_epi64(reinterpret_cast<__m128i*>(To + std::popcount(low)), _mm_unpackhi_epi64(packed, packed));
  return std::popcount(keep);
}

// The same 16 bytes a step, each half's kept bytes gathered by a shuffle
// looked up from its mask; the last bytes in one more step over the 16 that
// end at End (the text from Begin holds them) or over a copy. Stops at the
// step holding a byte above 127. A whole step writes 8 bytes per half from
// where that half's output starts, never past the step's own 16 bytes in
// Out; the last step writes only what it keeps.
__attribute__((target("ssse3,popcnt"))) char* TextCmpDropBlanks16(const char* Begin, const char*& P, const char* End,
                                                                   char* Out, bool Fold)
{
  for (; End - P >= 16; P += 16) {
    // The output has not run ahead of the input, as a step keeps at most the bytes it reads. The
    // up to 16 bytes stored here therefore stay within the room the caller gave for the text.
    const int kept = TextCmpDropStep(_mm_loadu_si128(reinterpret_cast<const __m128i*>(P)), 0xFFFFu, Fold, Out);
    if (kept < 0) return Out;
    Out += kept;
  }
  if (P == End) return Out;
  const auto left = static_cast<unsigned>(End - P);
  __m128i v;
  unsigned valid;
  if (End - Begin >= 16) {
    // This load reaches back over bytes already handled, and the mask leaves them out. With 5
    // bytes left it is 0xF800, the top five of the sixteen. Checking that the text has 16 bytes
    // keeps the load from starting before Begin.
    v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(End - 16));
    valid = (0xFFFFu << (16 - left)) & 0xFFFFu;
  } else {
    // A text shorter than 16 bytes is copied first, because a full load would read outside it.
    alignas(16) char rest[16] = {};
    std::memcpy(rest, P, left);
    v = _mm_load_si128(reinterpret_cast<const __m128i*>(rest));
    valid = (1u << left) - 1;
  }
  // The step stores whole halves, and Out may have less room than that this close to the end. It
  // goes into a buffer, from which only the kept bytes are copied.
  alignas(16) char packed[16];
  const int kept = TextCmpDropStep(v, valid, Fold, packed);
  if (kept < 0) return Out;
  std::memcpy(Out, packed, static_cast<std::size_t>(kept));
  P = End;
  return Out + kept;
}
#else
// On other platforms the vector steps leave P and Out alone, and the portable loops in
// TextCmpUsualAscii do the whole work.
char* TextCmpDropBlanks64(const char*&, const char*, char* Out, bool) { return Out; }
bool TextCmpHasShuffle() { return false; }
char* TextCmpDropBlanks16(const char*, const char*&, const char*, char* Out, bool) { return Out; }
#endif

// The usual rules' important text of the ASCII bytes from P on, written to
// Out (room for End - P bytes): blanks dropped, letters upper-cased with
// Fold. Stops at the first byte above 127, P left there; answers Out's end.
char* TextCmpUsualAscii(const char* Begin, const char*& P, const char* End, char* Out, bool Fold)
{
  const auto isBlank = [](char C) { return C == ' ' || C == '\t'; };
  // Folding comes in as a type, so the choice is a constant within each copy of the loops and
  // costs no test per character.
  const auto copy = [&](auto Folding) {
    // VectorBytes limits how wide the steps may be: below 16 none of the vector steps are taken.
    // The number is read on its own and orders no other memory, so relaxed loading is enough.
    const int vector = TTextConLineList::VectorBytes.load(std::memory_order_relaxed);
    // Each stage goes on where the one before stopped, with smaller steps. For a first byte above
    // 127 at offset 70, the 64-byte stage takes one step, the 16-byte and 8-byte stages stop at
    // 64, and the last loop copies 64 to 69 and leaves P at 70.
    if (vector >= 64 && TextCmpHasCompress()) Out = TextCmpDropBlanks64(P, End, Out, Folding);
    if (vector >= 16 && TextCmpHasShuffle()) Out = TextCmpDropBlanks16(Begin, P, End, Out, Folding);
    // Eight bytes a step while all eight are ASCII.
    while (End - P >= 8) {
      std::uint64_t word;
      std::memcpy(&word, P, sizeof word);
      if (word & 0x8080808080808080u) break;
      for (int k = 0; k < 8; ++k) {
        const char c = P[k];
        *Out = Folding ? VtAsciiUpper(c) : c;
        // The byte is written in any case and the output moves on only if it is no blank; a blank
        // is overwritten by the next byte. Since Out advances at most once per byte read, the
        // writes stay within the promised room.
        Out += !isBlank(c);
      }
      P += 8;
    }
    for (; P < End && static_cast<std::uint8_t>(*P) < 0x80; ++P) {
      *Out = Folding ? VtAsciiUpper(*P) : *P;
      Out += !isBlank(*P);
    }
  };
  if (Fold) copy(std::true_type());
  else copy(std::false_type());
  return Out;
}

bool TextCmpUsualRules(const std::array<TTextHandling, 4>& Handlings)
{
  // Indexes 0, 1 and 2 are trailing, inner and leading blanks, index 3 the other characters, as
  // TextCmpPlainSigBytes picks them. The usual rules drop blanks wherever they stand and keep the
  // rest.
  return !Handlings[0].Sig && !Handlings[1].Sig && !Handlings[2].Sig && Handlings[3].Sig;
}

// Letters of the important text are upper-cased: their case is not important.
bool TextCmpFolds(const std::array<TTextHandling, 4>& Handlings, bool KeepCase)
{
  return Handlings[3].Sig && !Handlings[3].CaseSig && !KeepCase;
}

// TextCmpSigBytes for a line of a plain grammar, without its tokens, appended
// to Out: the runs of blanks and of other characters are found on the way.
// Handlings holds the handling of items -1 to -4 at index 0 to 3.
void TextCmpPlainSigBytes(std::string_view Text, const std::array<TTextHandling, 4>& Handlings, bool KeepCase,
                          std::string& Out)
{
  const char* p = Text.data();
  const char* const end = p + Text.size();
  const auto isBlank = [](char C) { return C == ' ' || C == '\t'; };
  const bool fold = TextCmpFolds(Handlings, KeepCase);
  const bool usual = TextCmpUsualRules(Handlings);
  if (!usual && TextCmpAllAscii(p, end)) {
    // A line of ASCII alone under other rules: its leading blanks, the
    // characters up to its trailing blanks (inner blanks among the others)
    // in one pass without branches on its bytes, its trailing blanks.
    const char* first = p;
    while (first < end && isBlank(*first)) ++first;
    // Leading blanks are taken first, so in a line of blanks alone last stays at the end and the
    // whole line counts as leading. The run loop below decides the same way.
    const char* last = end;
    while (last > first && isBlank(last[-1])) --last;
    if (Handlings[2].Sig) Out.append(p, static_cast<std::size_t>(first - p));
    const std::size_t at = Out.size();
    // The output is grown to the most it can need and cut to its real length after the copy.
    Out.resize(at + static_cast<std::size_t>(last - first));
    char* out = Out.data() + at;
    // Held as 0 or 1 so that the step of out below can be computed: 1 for a character that stays,
    // 0 for one that the next overwrites.
    const int innerSig = Handlings[1].Sig, otherSig = Handlings[3].Sig;
    const auto copy = [&](auto Fold) {
      for (const char* q = first; q < last; ++q) {
        const char c = *q;
        const int blank = isBlank(c);
        // Blanks have no case: folding leaves them as they are.
        *out = Fold ? VtAsciiUpper(c) : c;
        out += (blank & innerSig) | ((blank ^ 1) & otherSig);
      }
    };
    if (fold) copy(std::true_type());
    else copy(std::false_type());
    Out.resize(static_cast<std::size_t>(out - Out.data()));
    if (Handlings[0].Sig) Out.append(last, static_cast<std::size_t>(end - last));
    return;
  }
  if (usual) {
    // The usual rules: every blank goes, wherever it stands. ASCII text is
    // copied without branches on its bytes; the first other byte hands the
    // rest of the line to the run loop below.
    const std::size_t at = Out.size();
    Out.resize(at + Text.size());
    char* const out = TextCmpUsualAscii(Text.data(), p, end, Out.data() + at, fold);
    Out.resize(static_cast<std::size_t>(out - Out.data()));
    // Every run of other characters is handled alike, so the run loop can
    // take over in the middle of one.
  }
  while (p < end) {
    const char* const start = p;
    if (isBlank(*p)) {
      while (p < end && isBlank(*p)) ++p;
      // The order of the tests matters for a line of blanks alone: its run both starts and ends
      // the line and is handled as leading. Under the usual rules, where this loop may start in
      // mid-line, blanks go in each of the three cases.
      const TTextHandling& h = Handlings[start == Text.data() ? 2 : p == end ? 0 : 1];
      // Blanks have no case.
      if (h.Sig) Out.append(start, static_cast<std::size_t>(p - start));
      continue;
    }
    bool ascii = true;
    for (; p < end && !isBlank(*p); ++p)
      if (static_cast<std::uint8_t>(*p) >= 0x80) ascii = false;
    const TTextHandling& h = Handlings[3];
    if (!h.Sig) continue;
    const std::size_t at = Out.size();
    Out.append(start, static_cast<std::size_t>(p - start));
    if (h.CaseSig || KeepCase) continue;
    if (ascii) {
      for (std::size_t k = at; k < Out.size(); ++k) Out[k] = VtAsciiUpper(Out[k]);
      continue;
    }
    // Upper case can change a character's length in UTF-8.
    Out.resize(at);
    for (const char* q = start; q < p;) {
      const char* const from = q;
      const char32_t c = VtUtf8Next(q, p);
      if (c < 0x80) Out += VtAsciiUpper(static_cast<char>(c));
      else if (c <= 0xFFFF) VtUtf8Append(Out, ToUpper(static_cast<char16_t>(c)));
      else Out.append(from, static_cast<std::size_t>(q - from));
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// The list's own searches


void TTextConLineList::TCompareCacheFree::operator()(TCompareCache* Cache) const { delete Cache; }

TTextConLineList::TCompareCache& TTextConLineList::CompareCache()
{
  // Made at the first use, so lists that no rule search is asked of have none. The type is
  // complete in this file alone, which is why its deleter is defined here as well.
  if (!FCompareCache) FCompareCache.reset(new TCompareCache);
  return *FCompareCache;
}

TTextConFillGuard::TTextConFillGuard(TTextConLineList* A, TTextConLineList* B, TTextConLineList* C)
{
  // Locks are taken in the order of the lists' addresses. Two threads comparing A with B and B
  // with A then lock in the same order and cannot block each other. A list given twice is locked
  // once, and null pointers are left out; sorting has made equal pointers neighbours. std::less
  // orders pointers to unrelated objects too, which the plain operator does not guarantee.
  std::array<TTextConLineList*, 3> lists{A, B, C};
  std::sort(lists.begin(), lists.end(), std::less<>());
  std::size_t n = 0;
  for (std::size_t i = 0; i < lists.size(); ++i)
    if (lists[i] && (i == 0 || lists[i] != lists[i - 1])) FLocks[n++] = &lists[i]->FillLock();
  for (std::size_t i = 0; i < n; ++i) FLocks[i]->lock();
}

TTextConFillGuard::~TTextConFillGuard()
{
  // Unused places hold no lock and are skipped; the others are released in the reverse order.
  for (std::size_t i = FLocks.size(); i-- > 0;)
    if (FLocks[i]) FLocks[i]->unlock();
}

// ---------------------------------------------------------------------------
// Characters

TTextCharDynArray TTextConLineList::CharsOf(std::int32_t Line, bool IgnoreTokens)
{
  // The entry point for callers that do not hold the fill lock. CompareSegsTo, SegsOrphan and
  // EqualLineSegs run under the lock and call CharsOfEx directly.
  std::scoped_lock lock(FFillLock);
  return CharsOfEx(Line, IgnoreTokens);
}

TTextCharDynArray TTextConLineList::CharsOfEx(std::int32_t Line, bool IgnoreTokens)
{
  const TVtLine* item = GetItems(Line);
  if (item == &NilLine || item->Text.empty()) return {};
  // Tokens are made when they are first needed. The line is fetched again after Tokenize instead
  // of relying on the pointer from before.
  if (FTokenizer && Data(item).Tokens.empty()) {
    Tokenize(Line);
    item = GetItems(Line);
  }
  const std::u16string& text = TextWOf(item);
  TTextTokenDynArray tokens = Data(item).Tokens;
  // A line without tokens is treated as one token of item -4 that covers the whole text.
  if (tokens.empty()) tokens.push_back(TTextToken{-4, 1});
  const TTextFormat* format = GetCon().GetFormat();
  const std::int32_t itemCount = format ? format->Grammar().Count() : 0;
  const std::int32_t n = static_cast<std::int32_t>(text.size());
  TTextCharDynArray chars(text.size());
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    const TTextToken& token = tokens[t];
    // A token reaches to the start of the next one, the last to the end of the line. In a text of
    // 6 characters, tokens starting at 1 and 4 cover the 0-based characters 0 to 2 and 3 to 5.
    // Clamping keeps the writes inside chars.
    const std::int32_t first = std::max(token.Start, 1) - 1;
    const std::int32_t stop = t + 1 < tokens.size() ? std::min(tokens[t + 1].Start - 1, n) : n;
    const TTextHandling h = GetHandling(token.Item);
    const std::int32_t element =
        token.Item >= 0 && token.Item < itemCount ? format->Grammar().GetItems(token.Item)->Element() : -1;
    for (std::int32_t k = first; k < stop; ++k) {
      TTextChar& c = chars[static_cast<std::size_t>(k)];
      c.CaseSig = h.CaseSig;
      c.Sig = h.Sig;
      c.Element = element;
      c.Item = token.Item;
      // True from the second character of a grammar token on. Callers that build segments pass
      // IgnoreTokens, which makes equal characters match wherever the tokens are cut.
      c.InToken = !IgnoreTokens && token.Item >= 0 && k > first;
      c.Token = static_cast<std::int32_t>(t);
      c.Ch = text[static_cast<std::size_t>(k)];
    }
  }
  // Text that an unimportant-text rule finds.
  const TTextInsigList& insigs = GetCon().TextSession().GetRules().Insigs();
  TCompareCache& cache = CompareCache();
  for (int r = 0; r < insigs.Count(); ++r) {
    const TTextInsigItem& rule = *insigs.GetItems(r);
    if (rule.FindText().empty()) continue;
    TVtFind& find = TCompareCache::FindOf(cache.Insigs, static_cast<std::size_t>(r), rule, {});
    TextCmpMatches(find, item->Text, [&](int First, int Last) {
      for (int k = First; k <= Last && k < n; ++k) {
        // CaseSig goes as well: TextCmpCanCompare asks for equal flags, so characters found on one
        // side would otherwise not compare with unimportant ones whose case does not count.
        chars[static_cast<std::size_t>(k)].Sig = false;
        chars[static_cast<std::size_t>(k)].CaseSig = false;
      }
    });
  }
  return chars;
}

// ---------------------------------------------------------------------------
// Line comparison

TFileDiff TTextConLineList::CompareEndingTo(std::int32_t Line, TTextConLineList& Other, std::int32_t OtherLine)
{
  if (!GetCon().TextSession().GetRules().CompareEndings()) return diffNo;
  // The endings are copied under one lock at a time. As the two locks are not held together, their
  // order does not matter here.
  TVtLineEnding mine, theirs;
  {
    std::scoped_lock lock(FFillLock);
    mine = GetItems(Line)->Ending;
  }
  {
    std::scoped_lock lock(Other.FFillLock);
    theirs = Other.GetItems(OtherLine)->Ending;
  }
  return mine == theirs ? diffNo : diffSig;
}

bool TTextConLineList::GetIsSig(std::int32_t Line)
{
  // The important text, through its fast paths: the character records are
  // made only where the rules need them.
  std::string sig;
  // Case is kept because only the presence of important text counts, which saves the folding.
  return AppendSigStr(Line, true, sig) != 0;
}

TFileDiff TTextConLineList::OrphanOf(std::int32_t Line)
{
  // This rule goes first, so with it an empty line without a partner is an important difference
  // too. Otherwise an empty line is diffNo, and a line with text counts by whether it holds
  // something important.
  if (GetCon().TextSession().GetRules().OrphansAlwaysSig()) return diffSig;
  {
    std::scoped_lock lock(FFillLock);
    if (GetItems(Line)->GetIsEmpty()) return diffNo;
  }
  return GetIsSig(Line) ? diffSig : diffInsig;
}

bool TTextConLineList::SameBytesSameChars(std::int32_t Line, TTextConLineList& Other, std::int32_t OtherLine)
{
  // A shortcut for CompareTo that avoids making character records. The answer false does not mean
  // that the lines differ, it just sends CompareTo on to the full comparison.
  TTextConFillGuard guard(this, &Other);
  const TVtLine* mine = GetItems(Line);
  const TVtLine* theirs = Other.GetItems(OtherLine);
  if (mine == &NilLine || theirs == &NilLine || mine->Text != theirs->Text) return false;
  if (mine->Text.empty()) return true;
  if (FTokenizer && Data(mine).Tokens.empty()) {
    Tokenize(Line);
    mine = GetItems(Line);
  }
  if (Other.FTokenizer && Other.Data(theirs).Tokens.empty()) {
    Other.Tokenize(OtherLine);
    theirs = Other.GetItems(OtherLine);
  }
  // Equal tokens under equal handlings and elements give equal characters:
  // the unimportant-text searches see the same text.
  const TTextTokenDynArray& tokens = Data(mine).Tokens;
  if (tokens != Other.Data(theirs).Tokens) return false;
  const TTextFormat* format = GetCon().GetFormat();
  const TTextFormat* otherFormat = Other.GetCon().GetFormat();
  // The same rule as in CharsOfEx, applied to each list's own format, because the two sides may
  // use different grammars.
  const auto element = [](const TTextFormat* F, std::int32_t Item) {
    return F && Item >= 0 && Item < F->Grammar().Count() ? F->Grammar().GetItems(Item)->Element() : -1;
  };
  if (tokens.empty()) return GetHandling(-4) == Other.GetHandling(-4);
  for (const TTextToken& token : tokens)
    if (!(GetHandling(token.Item) == Other.GetHandling(token.Item)) ||
        element(format, token.Item) != element(otherFormat, token.Item))
      return false;
  return true;
}

TFileDiff TTextConLineList::CompareTo(std::int32_t Line, TTextConLineList& Other, std::int32_t OtherLine)
{
  bool emptyMine, emptyTheirs;
  {
    std::scoped_lock lock(FFillLock);
    emptyMine = GetItems(Line)->GetIsEmpty();
  }
  {
    std::scoped_lock lock(Other.FFillLock);
    emptyTheirs = Other.GetItems(OtherLine)->GetIsEmpty();
  }
  // An empty line is compared as if the other line had no partner, before the endings are looked
  // at.
  if (emptyMine) return emptyTheirs ? diffNo : Other.OrphanOf(OtherLine);
  if (emptyTheirs) return OrphanOf(Line);
  if (CompareEndingTo(Line, Other, OtherLine) == diffSig) return diffSig;
  if (FCompareFast && SameBytesSameChars(Line, Other, OtherLine)) return diffNo;

  TTextCharDynArray left = CharsOf(Line, false);
  TTextCharDynArray right = Other.CharsOf(OtherLine, false);
  // Lines whose records agree are done here, so the searches of the replacement rules run only for
  // lines that really differ.
  if (left.size() == right.size() &&
      std::equal(left.begin(), left.end(), right.begin(),
                 [](const TTextChar& A, const TTextChar& B) { return A.Ch == B.Ch && TextCmpCanCompare(A, B); }))
    return diffNo;
  const TTextReplacedDynArray repl = ReplacedOfW(GetStrW(Line), Other.GetStrW(OtherLine));
  TDvIntArray map;
  if (GetCon().TextSession().GetColBased()) return TextCmpCols(left, right, repl, map, FTabSize);
  return TTextCmpChars(left, right, repl, map).Run();
}

// ---------------------------------------------------------------------------
// Replacements

TTextReplacedDynArray TTextConLineList::ReplacedOfW(const std::u16string& Left, const std::u16string& Right)
{
  TTextReplacedDynArray result;
  TTextSession& session = GetCon().TextSession();
  // No pairs are made when merging, nor if one side is empty, as a range needs characters on both
  // sides.
  if (session.Verb() == verbMerge || Left.empty() || Right.empty()) return result;
  const TTextReplacementList& rules = session.GetRules().Replacements();
  if (rules.Count() == 0) return result;
  std::scoped_lock lock(FFillLock);
  TCompareCache& cache = CompareCache();
  // Folds unit by unit and keeps the length, so positions found in the folded text hold for the
  // original one.
  const auto upper = [](std::u16string S) {
    for (char16_t& c : S) c = ToUpper(c);
    return S;
  };
  std::u16string upperLeft, upperRight;
  bool capped = false;
  for (int r = 0; r < rules.Count() && !capped; ++r) {
    const TTextReplacementItem& rule = *rules.GetItems(r);
    if (rule.FindText().empty() || rule.ReplaceText().empty()) continue;
    const bool leftIsSrc = rule.LeftIsSrc();
    const std::u16string& source = leftIsSrc ? Left : Right;
    const std::u16string* other = leftIsSrc ? &Right : &Left;
    if (!rule.CaseSensitive()) {
      // The folded text of each side is made once and shared by the rules. An empty string can
      // mean "not made yet" because both lines have been found non-empty above.
      std::u16string& up = leftIsSrc ? upperRight : upperLeft;
      if (up.empty()) up = upper(*other);
      other = &up;
    }
    // Where each replacement text occurs opposite, found once per text.
    std::unordered_map<std::u16string, std::vector<std::int32_t>> occurrences;
    TVtFind& find = TCompareCache::FindOf(cache.Replacements, static_cast<std::size_t>(r), rule, rule.ReplaceText());
    const std::string sourceUtf8 = VtUtf16ToUtf8(source);
    find.SetInputStr(sourceUtf8);
    find.SetInputStrIndex(1);
    TTextCmpWideCursor cursor(find.GetInputStr());
    while (!capped && find.Match(true)) {
      find.SetInputStrIndex(0);
      const int start = find.GetMatchStrIndex(), len = find.GetMatchStrLen();
      const std::int32_t first = cursor.To(start) - 1;
      // Taking 2 off the position after the match gives its last character, 0-based and inclusive.
      // An empty match yields last = first - 1 and is skipped by the next line.
      const std::int32_t last = cursor.To(start + len) - 2;
      if (last < first) continue;
      std::u16string replaced = find.MatchReplacedW();
      if (!rule.CaseSensitive()) replaced = upper(std::move(replaced));
      if (replaced.empty()) continue;
      // Several matches often give the same replacement text, so its places are looked up once.
      // The search goes on one character after each hit, so overlapping places count too: "aa" is
      // found in "aaa" at 0 and 1.
      auto [at, fresh] = occurrences.try_emplace(replaced);
      if (fresh)
        for (std::size_t p = other->find(replaced); p != std::u16string::npos; p = other->find(replaced, p + 1))
          at->second.push_back(static_cast<std::int32_t>(p));
      const auto width = static_cast<std::int32_t>(replaced.size());
      // Tested before the pairs are added, so the list does not grow past the limit, even if a
      // short replacement occurs very often opposite.
      if (result.size() + at->second.size() > ReplacedPairLimit) {
        capped = true;
        break;
      }
      for (const std::int32_t p : at->second) {
        const TTextCharRange src{first, last}, dst{p, p + width - 1};
        // Ranges[0] is the left line and Ranges[1] the right one, whichever side the rule
        // searches.
        result.push_back(TTextReplaced{leftIsSrc ? TTextCharRangeArray{src, dst} : TTextCharRangeArray{dst, src}});
      }
    }
  }
  if (capped) {
    result.clear();
    if (!cache.CapLogged) {
      cache.CapLogged = true;
      if (TJobContext* context = session.GetJobContexts(0))
        context->Log(Format(VtLoadResString(STextReplacedPairsCapped), {static_cast<int>(ReplacedPairLimit)}),
                     lmtWarning);
    }
    return result;
  }
  // Both users of the list depend on this order: they try the pairs from the front, so at the same
  // left start the longer left range goes first, then the wider right one. All four bounds take
  // part, which brings duplicates next to each other for the removal below.
  std::sort(result.begin(), result.end(), [](const TTextReplaced& A, const TTextReplaced& B) {
    const TTextCharRange &al = A.Ranges[0], &bl = B.Ranges[0], &ar = A.Ranges[1], &br = B.Ranges[1];
    if (al.First != bl.First) return al.First < bl.First;
    if (al.Last != bl.Last) return al.Last > bl.Last;
    const std::int32_t aw = ar.Last - ar.First, bw = br.Last - br.First;
    if (aw != bw) return aw > bw;
    return ar.First < br.First;
  });
  result.erase(std::unique(result.begin(), result.end()), result.end());
  return result;
}

// ---------------------------------------------------------------------------
// Segments

void TTextConLineList::StoreSegs(std::int32_t Line, TFileDiff Diff, TTextSegDynArray Segs)
{
  // Output lists and missing lines store nothing, so callers need not check for them. The caller
  // has to hold the fill lock.
  if (FIsOutput) return;
  const TVtLine* item = GetItems(Line);
  if (item == &NilLine) return;
  auto& data = DataAs<TTextStructure>(item);
  data.Diff = Diff;
  data.Segs = std::move(Segs);
}

void TTextConLineList::SegsOrphan(std::int32_t Line)
{
  TTextCharDynArray chars = CharsOfEx(Line, true);
  for (TTextChar& c : chars) c.Diff = TextCmpOrphan(c);
  // The difference stored with the segments is that of the line ending. Here the ending has no
  // partner, so the rule for orphans decides it.
  StoreSegs(Line, GetCon().TextSession().GetRules().OrphansAlwaysSig() ? diffSig : diffInsig,
            TextCmpLineSegs(chars));
}

void TTextConLineList::CompareSegsTo(std::int32_t Line, TTextConLineList& Other, std::int32_t OtherLine,
                                     TFileDiff LineDiff)
{
  // Both lists stay locked for the whole call, since segments of both lines are read and written.
  // ReplacedOfW and CompareEndingTo, called below, take FFillLock themselves, so it has to be a
  // lock that its holder may take again.
  TTextConFillGuard guard(this, &Other);
  const bool emptyMine = GetItems(Line)->GetIsEmpty();
  const bool emptyTheirs = Other.GetItems(OtherLine)->GetIsEmpty();
  if (emptyMine) {
    if (!emptyTheirs) Other.SegsOrphan(OtherLine);
    return;
  }
  if (emptyTheirs) {
    SegsOrphan(Line);
    return;
  }
  // Both lines are marked as having no segments first. If a search raises further down, they are
  // still reported by GetNeedsSegs instead of keeping old segments.
  StoreSegs(Line, diffUnknown, {});
  Other.StoreSegs(OtherLine, diffUnknown, {});
  if (LineDiff == diffNo) {
    // Equal lines: both get this side's segments, the other's characters unread.
    TTextSegDynArray segs = EqualLineSegs(Line);
    // The other line gets a copy and this one the list itself, so the copy has to be made before
    // the move.
    Other.StoreSegs(OtherLine, diffNo, segs);
    StoreSegs(Line, diffNo, std::move(segs));
    return;
  }
  TTextCharDynArray left = CharsOfEx(Line, true);
  TTextCharDynArray right = Other.CharsOfEx(OtherLine, true);
  const TTextReplacedDynArray repl = ReplacedOfW(TextWOf(GetItems(Line)), Other.TextWOf(Other.GetItems(OtherLine)));
  TDvIntArray map;
  if (GetCon().TextSession().GetColBased()) {
    TextCmpCols(left, right, repl, map, FTabSize);
  } else {
    // The walk is run for its side effects, the map and the replaced marks; its answer is not
    // needed. It pairs the beginning of the lines up to the first important difference that no
    // replacement covers.
    TTextCmpChars(left, right, repl, map).Run();
    // If the lines do not differ importantly, their important characters are paired first, and the
    // second call fits the unimportant ones in between. With important differences, one alignment
    // over all kinds of characters has to do.
    if (LineDiff != diffSig) TextCmpAlign(left, right, map, true);
    TextCmpAlign(left, right, map, false);
    for (std::size_t k = 0; k < left.size(); ++k) {
      const std::int32_t m = map[k];
      if (m < 0 || left[k].Diff == diffReplaced) continue;
      TTextChar& b = right[static_cast<std::size_t>(m)];
      // A pair that cannot be compared keeps its place in the map, so the two characters stand
      // opposite each other, but both get the difference of unpaired ones below.
      if (b.Diff == diffReplaced || !TextCmpCanCompare(left[k], b)) continue;
      left[k].Diff = b.Diff = TextCmpCharsCompare(left[k], b);
    }
    for (TTextCharDynArray* chars : {&left, &right})
      for (TTextChar& c : *chars)
        if (c.Diff == diffUnknown) c.Diff = TextCmpOrphan(c);
    // Has to follow the loops above, as it judges by the differences whether a replacement has
    // something to cover. An unset difference would look like a change.
    TextCmpReplaceChars(left, right, repl, map, false);
  }
  TextCmpSmooth(left, right, map);
  TTextSegDynArray segsLeft, segsRight;
  TextCmpBuildSegs(left, right, map, segsLeft, segsRight);
  const TFileDiff ending = CompareEndingTo(Line, Other, OtherLine);
  StoreSegs(Line, ending, std::move(segsLeft));
  Other.StoreSegs(OtherLine, ending, std::move(segsRight));
}

TTextSegDynArray TTextConLineList::EqualLineSegs(std::int32_t Line)
{
  // The characters CharsOfEx makes, as runs: one per token, and the
  // characters before the first token as they are made. Unordered tokens,
  // or rules that make text unimportant inside tokens, take the characters.
  const auto fromChars = [&] {
    // The slow way, with a record for each character. The runs made below have to lead to the same
    // segments as this.
    TTextCharDynArray chars = CharsOfEx(Line, true);
    for (TTextChar& c : chars) c.Diff = diffNo;
    return TextCmpLineSegs(chars);
  };
  const TTextInsigList& insigs = GetCon().TextSession().GetRules().Insigs();
  for (int r = 0; r < insigs.Count(); ++r)
    if (!insigs.GetItems(r)->FindText().empty()) return fromChars();
  const TVtLine* item = GetItems(Line);
  if (item == &NilLine || item->Text.empty()) return {};
  if (FTokenizer && Data(item).Tokens.empty()) {
    Tokenize(Line);
    item = GetItems(Line);
  }
  const std::int32_t n = static_cast<std::int32_t>(TextWOf(item).size());
  const TTextTokenDynArray& tokens = Data(item).Tokens;
  // Runs end where the next one starts, so the starts must not fall. Tokens out of order go
  // through the character records instead.
  for (std::size_t t = 1; t < tokens.size(); ++t)
    if (tokens[t].Start < tokens[t - 1].Start) return fromChars();
  const TTextFormat* format = GetCon().GetFormat();
  const std::int32_t itemCount = format ? format->Grammar().Count() : 0;
  std::vector<TTextCmpRun> runs;
  runs.reserve(tokens.size() + 1);
  const auto addRun = [&](std::int32_t Start, std::int32_t Item) {
    TTextCmpRun& run = runs.emplace_back();
    // Turns the 1-based start into a 0-based one between 0 and n. A token starting behind the text
    // gets First = n, an empty run that TextCmpEqualRunSegs skips.
    run.First = std::min(std::max(Start, 1) - 1, n);
    const TTextHandling h = GetHandling(Item);
    run.Proto.CaseSig = h.CaseSig;
    run.Proto.Sig = h.Sig;
    run.Proto.Element = Item >= 0 && Item < itemCount ? format->Grammar().GetItems(Item)->Element() : -1;
    run.Proto.Item = Item;
  };
  if (tokens.empty()) {
    addRun(1, -4);
  } else {
    // CharsOfEx leaves the characters before the first token as they were constructed; a default
    // record stands for them here.
    if (tokens.front().Start > 1) runs.emplace_back().First = 0;
    for (const TTextToken& token : tokens) addRun(token.Start, token.Item);
  }
  return TextCmpEqualRunSegs(runs, n);
}

bool TTextConLineList::GetNeedsSegs(std::int32_t Line)
{
  if (FIsOutput) return false;
  std::scoped_lock lock(FFillLock);
  const TVtLine* item = GetItems(Line);
  // diffUnknown in the line's data is the mark for segments not made yet. CompareSegsTo replaces
  // it once both lists are ready.
  return !item->GetIsEmpty() && DataAs<TTextStructure>(item).Diff == diffUnknown;
}

void TTextConLineList::SegsReset(std::int32_t Line)
{
  std::scoped_lock lock(FFillLock);
  StoreSegs(Line, diffUnknown, {});
}

TTextSegsStored TTextConLineList::SegsStore(std::int32_t Line)
{
  std::scoped_lock lock(FFillLock);
  const TVtLine* item = GetItems(Line);
  if (FIsOutput || item == &NilLine) return {};
  const auto& data = DataAs<TTextStructure>(item);
  return TTextSegsStored{data.Diff, data.Segs};
}

void TTextConLineList::SegsRestore(std::int32_t Line, const TTextSegsStored& Stored)
{
  std::scoped_lock lock(FFillLock);
  StoreSegs(Line, Stored.Diff, Stored.Segs);
}

void TTextConLineList::SegsMerge(std::int32_t Line, TTextSegsStored&& Stored)
{
  // Declared before the lock and so destroyed after it is released: the handed-over segments are
  // freed without holding up other threads.
  const TTextSegsStored stored = std::move(Stored);
  std::scoped_lock lock(FFillLock);
  const TVtLine* item = GetItems(Line);
  if (FIsOutput || item == &NilLine) return;
  auto& data = DataAs<TTextStructure>(item);
  const auto length = static_cast<std::int32_t>(TextWOf(item).size());
  const std::array<const TTextSegDynArray*, 2> lists{&data.Segs, &stored.Segs};
  // The difference at each start of either list: the largest of the
  // segments starting there and of those whose characters hold it.
  std::vector<std::int32_t> starts;
  for (const TTextSegDynArray* segs : lists)
    for (const TTextSeg& seg : *segs)
      if (seg.Start >= 1 && seg.Start <= length) starts.push_back(seg.Start);
  if (length > 0) starts.push_back(1);
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
  TTextSegDynArray merged;
  merged.reserve(starts.size());
  // If one list holds characters 1 to 4 as diffNo and the other 1 to 2 as diffNo and 3 to 4 as
  // diffSig, the starts are 1 and 3. Start 1 gets diffNo, and start 3 gets diffSig as the larger
  // of the two.
  for (const std::int32_t start : starts) {
    TFileDiff diff = diffUnknown;
    for (const TTextSegDynArray* segs : lists)
      for (const TTextSeg& seg : *segs) {
        const bool holds = seg.AlignCount > 0 && seg.Start <= start && start < seg.Start + seg.AlignCount;
        if (seg.Start == start || holds) diff = Max(diff, seg.Diff);
      }
    // Merged segments have an AlignCount of 0, so their extent follows from the next start, as
    // GetSegStrWIndexArray gives it.
    merged.push_back(TTextSeg{0, diff, start});
  }
  data.Diff = Max(data.Diff, stored.Diff);
  data.Segs = std::move(merged);
}

// ---------------------------------------------------------------------------
// Segment queries

TTextSegsStored TTextConLineList::SegsOf(std::int32_t Line, std::int32_t& Length)
{
  // Answers a copy, so the queries below can work on it after the lock is released. Length is in
  // UTF-16 units and 0 for an empty or missing line.
  std::scoped_lock lock(FFillLock);
  TTextSegsStored result;
  Length = 0;
  const TVtLine* item = GetItems(Line);
  if (item == &NilLine || item->GetIsEmpty()) return result;
  Length = static_cast<std::int32_t>(TextWOf(item).size());
  if (!FIsOutput) {
    const auto& data = DataAs<TTextStructure>(item);
    result.Segs = data.Segs;
    result.Diff = data.Diff;
    return result;
  }
  // Output lines keep no segments; each token serves as one, with an unknown difference. Tokens at
  // 1 and 5 in a line of length 9 give segments of 4 and 5 characters.
  if (FTokenizer && Data(item).Tokens.empty() && !item->Text.empty()) {
    Tokenize(Line);
    item = GetItems(Line);
  }
  const TTextTokenDynArray& tokens = Data(item).Tokens;
  for (std::size_t t = 0; t < tokens.size(); ++t) {
    const std::int32_t stop = t + 1 < tokens.size() ? tokens[t + 1].Start : Length + 1;
    result.Segs.push_back(TTextSeg{stop - tokens[t].Start, diffUnknown, tokens[t].Start});
  }
  return result;
}

std::int32_t TTextConLineList::GetSegCount(std::int32_t Line)
{
  std::int32_t length;
  const TTextSegsStored stored = SegsOf(Line, length);
  const TTextSegDynArray& segs = stored.Segs;
  return static_cast<std::int32_t>(segs.size());
}

TFileDiff TTextConLineList::GetSegDiff(std::int32_t Line, std::int32_t Seg)
{
  if (Line < 0) return diffUnknown;
  std::int32_t length;
  const TTextSegsStored stored = SegsOf(Line, length);
  const TTextSegDynArray& segs = stored.Segs;
  const auto count = static_cast<std::int32_t>(segs.size());
  // The index one past the last segment asks for the line ending, whose difference is stored with
  // the line.
  if (Seg == count) return stored.Diff;
  return Seg >= 0 && Seg < count ? segs[static_cast<std::size_t>(Seg)].Diff : diffUnknown;
}

std::int32_t TTextConLineList::GetSegStrWIndex(std::int32_t Line, std::int32_t Seg)
{
  const std::vector<std::int32_t> starts = GetSegStrWIndexArray(Line);
  // The array has one entry more than there are segments, so its last entry is no segment start. 0
  // means no such segment, as real starts begin at 1.
  return Seg >= 0 && static_cast<std::size_t>(Seg) + 1 < starts.size() ? starts[static_cast<std::size_t>(Seg)] : 0;
}

std::vector<std::int32_t> TTextConLineList::GetSegStrWIndexArray(std::int32_t Line)
{
  std::int32_t length;
  const TTextSegsStored stored = SegsOf(Line, length);
  const TTextSegDynArray& segs = stored.Segs;
  std::vector<std::int32_t> starts;
  if (segs.empty()) return starts;
  starts.reserve(segs.size() + 1);
  for (const TTextSeg& seg : segs) starts.push_back(seg.Start);
  // The closing entry lets callers take the end of a segment from the start of the next, for the
  // last one too. A line without segments gives an empty array without this entry.
  starts.push_back(length + 1);
  return starts;
}

namespace {

// Segment Seg of Text by the segment starts (1-based, then the length + 1).
std::u16string TextCmpSegStrW(const std::u16string& Text, const std::vector<std::int32_t>& Starts, std::size_t Seg)
{
  const auto first = static_cast<std::size_t>(std::max(Starts[Seg], 1) - 1);
  const auto stop = static_cast<std::size_t>(std::max(Starts[Seg + 1], 1) - 1);
  // A gap has the same start as the segment after it and thus gives an empty string.
  if (first >= Text.size() || stop <= first) return {};
  return Text.substr(first, stop - first);
}

}  // namespace

std::u16string TTextConLineList::GetSegStrW(std::int32_t Line, std::int32_t Seg)
{
  const std::vector<std::int32_t> starts = GetSegStrWIndexArray(Line);
  if (Seg < 0 || static_cast<std::size_t>(Seg) + 1 >= starts.size()) return {};
  return TextCmpSegStrW(GetStrW(Line), starts, static_cast<std::size_t>(Seg));
}

std::vector<std::u16string> TTextConLineList::GetSegStrsW(std::int32_t Line)
{
  const std::vector<std::int32_t> starts = GetSegStrWIndexArray(Line);
  std::vector<std::u16string> strs;
  if (starts.size() < 2) return strs;
  const std::u16string text = GetStrW(Line);
  strs.reserve(starts.size() - 1);
  // The starts and the text are fetched once for the line, while calling GetSegStrW per segment
  // would copy both each time.
  for (std::size_t seg = 0; seg + 1 < starts.size(); ++seg) strs.push_back(TextCmpSegStrW(text, starts, seg));
  return strs;
}

std::int32_t TTextConLineList::GetSegTokens(std::int32_t Line, std::int32_t Seg)
{
  // The segments of an output line are its tokens, so the indexes are the same.
  if (FIsOutput) return Seg;
  const std::int32_t start = GetSegStrWIndex(Line, Seg);
  std::int32_t position = -1;
  TextTokenDynArrayFind(GetTokens(Line), start, position);
  return position;
}

std::int32_t TTextConLineList::GetSegElements(std::int32_t Line, std::int32_t Seg)
{
  const std::int32_t token = GetSegTokens(Line, Seg);
  return ElementOf(GetTokens(Line), token);
}

std::vector<std::int32_t> TTextConLineList::GetSegElementsAll(std::int32_t Line)
{
  const std::vector<std::int32_t> starts = GetSegStrWIndexArray(Line);
  const TTextTokenDynArray tokens = GetTokens(Line);
  std::vector<std::int32_t> elements;
  if (starts.size() < 2) return elements;
  elements.reserve(starts.size() - 1);
  for (std::size_t seg = 0; seg + 1 < starts.size(); ++seg) {
    // As GetSegTokens finds it.
    std::int32_t token = static_cast<std::int32_t>(seg);
    if (!FIsOutput) {
      token = -1;
      TextTokenDynArrayFind(tokens, starts[seg], token);
    }
    elements.push_back(ElementOf(tokens, token));
  }
  return elements;
}

std::int32_t TTextConLineList::ElementOf(const TTextTokenDynArray& Tokens, std::int32_t Token) const
{
  // An index outside the tokens, such as the -1 that GetSegTokens starts from, has no element.
  if (Token < 0 || static_cast<std::size_t>(Token) >= Tokens.size()) return -1;
  const std::int32_t item = Tokens[static_cast<std::size_t>(Token)].Item;
  const TTextFormat* format = GetCon().GetFormat();
  return format && item >= 0 && item < format->Grammar().Count() ? format->Grammar().GetItems(item)->Element() : -1;
}

std::vector<std::int32_t> TTextConLineList::GetSegAlignCountArray(std::int32_t Line)
{
  std::int32_t length;
  const TTextSegsStored stored = SegsOf(Line, length);
  const TTextSegDynArray& segs = stored.Segs;
  std::vector<std::int32_t> counts;
  counts.reserve(segs.size());
  for (const TTextSeg& seg : segs) counts.push_back(seg.AlignCount);
  return counts;
}

namespace {
// The last segment starting at or before Pos; -1 for none.
std::int32_t TextCmpSegAt(const TTextSegDynArray& Segs, std::int32_t Pos)
{
  // Needs starts that do not fall. Of a gap and the segment sharing its start, the later one is
  // answered: with starts 1, 4, 4, 8 position 4 gives index 2. Position 0 gives -1.
  const auto after = std::upper_bound(Segs.begin(), Segs.end(), Pos,
                                      [](std::int32_t P, const TTextSeg& Seg) { return P < Seg.Start; });
  return static_cast<std::int32_t>(after - Segs.begin()) - 1;
}

// The line ending counts as a position of its own after the last segment
// when its difference is asked for and the last segment's is not.
bool TextCmpEndingCounts(const TTextSegDynArray& Segs, TFileDiff Diff, TFileDiffs Diffs)
{
  // If the last segment is of an asked kind, the ending belongs to the run that segment is part of
  // and is no stop of its own.
  return Diffs.Contains(Diff) && (Segs.empty() || !Diffs.Contains(Segs.back().Diff));
}
}  // namespace

std::int32_t TTextConLineList::DiffSegNextW(std::int32_t Line, std::int32_t Pos, TFileDiffs Diffs)
{
  std::int32_t length;
  const TTextSegsStored stored = SegsOf(Line, length);
  const TTextSegDynArray& segs = stored.Segs;
  if (Pos > length) return 0;
  const auto count = static_cast<std::int32_t>(segs.size());
  const auto asked = [&](std::int32_t K) { return Diffs.Contains(segs[static_cast<std::size_t>(K)].Diff); };
  std::int32_t k = 0;
  // Starting inside a run of asked kinds, the rest of that run is skipped first. With segments no
  // at 1, sig at 4 and 6, no at 9 and sig at 12, asking for sig from 5 gives 12, and from 1 gives
  // 4. Position 0 skips nothing, so a run at the very start of the line is found.
  if (Pos > 0) {
    k = std::max(TextCmpSegAt(segs, Pos), 0);
    while (k < count && asked(k)) ++k;
  }
  while (k < count && !asked(k)) ++k;
  if (k < count) return segs[static_cast<std::size_t>(k)].Start;
  return TextCmpEndingCounts(segs, stored.Diff, Diffs) ? length + 1 : 0;
}

std::int32_t TTextConLineList::DiffSegPrevW(std::int32_t Line, std::int32_t Pos, TFileDiffs Diffs)
{
  std::int32_t length;
  const TTextSegsStored stored = SegsOf(Line, length);
  const TTextSegDynArray& segs = stored.Segs;
  // Coming from behind the line, the ending is the first stop if it counts. Otherwise the search
  // starts as if from the ending's position.
  if (Pos > length + 1) {
    if (TextCmpEndingCounts(segs, stored.Diff, Diffs)) return length + 1;
    Pos = length + 1;
  }
  const auto count = static_cast<std::int32_t>(segs.size());
  if (count == 0 || Pos < 1) return 0;
  const auto asked = [&](std::int32_t K) { return Diffs.Contains(segs[static_cast<std::size_t>(K)].Diff); };
  const auto runStart = [&](std::int32_t K) {
    while (K > 0 && asked(K - 1)) --K;
    return K;
  };
  // The segment holding Pos; the ending position lies after the last one.
  std::int32_t k = Pos > length ? count : TextCmpSegAt(segs, Pos);
  // Inside a run of asked kinds the first stop is the run's own start; at that start already, the
  // search goes on with the run before it. With sig at 4, 6 and 12 and no at 1 and 9, position 7
  // gives 4, and so does position 12.
  if (k < count && k >= 0 && asked(k)) {
    const std::int32_t r = runStart(k);
    if (segs[static_cast<std::size_t>(r)].Start < Pos) return segs[static_cast<std::size_t>(r)].Start;
    k = r;
  }
  // The run of asked kinds before segment k.
  std::int32_t p = k - 1;
  while (p >= 0 && !asked(p)) --p;
  if (p < 0) return 0;
  const std::int32_t r = runStart(p);
  const std::int32_t start = segs[static_cast<std::size_t>(r)].Start;
  return start < Pos ? start : 0;
}

// ---------------------------------------------------------------------------
// The important text for the line aligner

std::string TTextConLineList::GetSigStr(std::int32_t Line, bool KeepCase)
{
  std::string sig;
  AppendSigStr(Line, KeepCase, sig);
  return sig;
}

namespace {

// The rules hold an unimportant-text item that finds something.
bool TextCmpAnyInsig(const TTextRules& Rules)
{
  const TTextInsigList& insigs = Rules.Insigs();
  // Items with an empty find text do not count, as CharsOfEx skips them too.
  for (int r = 0; r < insigs.Count(); ++r)
    if (!insigs.GetItems(r)->FindText().empty()) return true;
  return false;
}

}  // namespace

bool TTextConLineList::GetPlainSig()
{
  // Under these conditions the blank runs alone decide the handling, so the important text can be
  // made from the bytes without tokenizing the line.
  return FCompareFast && FTokenizer && FTokenizer->IsPlain() && !TextCmpAnyInsig(GetCon().TextSession().GetRules());
}

std::size_t TTextConLineList::AppendPlainSigStr(std::string_view Text, bool KeepCase, std::string& Out) const
{
  const std::size_t before = Out.size();
  // The runs are found on the way rather than kept: the aligner asks for
  // every line once.
  TextCmpPlainSigBytes(Text, {GetHandling(-1), GetHandling(-2), GetHandling(-3), GetHandling(-4)}, KeepCase, Out);
  return Out.size() - before;
}

bool TTextConLineList::HasPlainSig(std::string_view Text, std::string& Scratch) const
{
  // A text of blanks and 'x' is answered at the 'x', without copying anything. Other rules, or a
  // first character that is not ASCII, go through the full conversion below.
  if (TextCmpUsualRules({GetHandling(-1), GetHandling(-2), GetHandling(-3), GetHandling(-4)})) {
    // Every blank goes and every other ASCII character stays: the first
    // character that is no blank tells, unless it is not ASCII.
    const auto first = std::find_if(Text.begin(), Text.end(), [](char C) { return C != ' ' && C != '\t'; });
    if (first == Text.end()) return false;
    if (static_cast<unsigned char>(*first) < 0x80) return true;
  }
  Scratch.clear();
  return AppendPlainSigStr(Text, true, Scratch) != 0;
}

std::size_t TTextConLineList::PutPlainSigStr(const std::string& Text, bool KeepCase, std::string& Out,
                                             std::size_t At, std::string& Scratch) const
{
  const std::array<TTextHandling, 4> handlings{GetHandling(-1), GetHandling(-2), GetHandling(-3), GetHandling(-4)};
  if (TextCmpUsualRules(handlings)) {
    const char* p = Text.data();
    const char* const end = p + Text.size();
    // This path writes directly into Out and checks no size, so the caller has to provide at least
    // Text.size() bytes from At on. If it stops at a byte above 127, what it wrote is overwritten
    // from At on by the path below.
    char* const out = TextCmpUsualAscii(p, p, end, Out.data() + At, TextCmpFolds(handlings, KeepCase));
    if (p == end) return static_cast<std::size_t>(out - Out.data());
  }
  // Text that is not all ASCII, or other rules: made apart, then put.
  Scratch.clear();
  TextCmpPlainSigBytes(Text, handlings, KeepCase, Scratch);
  // Upper case can take more bytes than the original, so the room that suits ASCII text may not be
  // enough here.
  if (Out.size() < At + Scratch.size()) Out.resize(At + Scratch.size());
  std::memcpy(Out.data() + At, Scratch.data(), Scratch.size());
  return At + Scratch.size();
}

std::size_t TTextConLineList::AppendSigStr(std::int32_t Line, bool KeepCase, std::string& Out)
{
  const std::size_t before = Out.size();
  {
    // The lock covers the two fast ways and is released before CharsOf, which takes it itself.
    std::scoped_lock lock(FFillLock);
    const TVtLine* item = GetItems(Line);
    if (item == &NilLine || item->Text.empty()) return 0;
    if (GetPlainSig()) return AppendPlainSigStr(item->Text, KeepCase, Out);
    if (FCompareFast && !TextCmpAnyInsig(GetCon().TextSession().GetRules())) {
      if (FTokenizer && Data(item).Tokens.empty()) {
        Tokenize(Line);
        item = GetItems(Line);
      }
      const TTextTokenDynArray& tokens = Data(item).Tokens;
      // Holds for a line without tokens too, which TextCmpSigBytes handles as item -4. Tokens of
      // grammar items go through the character records below.
      if (std::all_of(tokens.begin(), tokens.end(), [](const TTextToken& T) { return T.Item < 0; })) {
        Out += TextCmpSigBytes(item->Text, tokens, [this](std::int32_t I) { return GetHandling(I); }, KeepCase);
        return Out.size() - before;
      }
    }
  }
  const TTextCharDynArray chars = CharsOf(Line, false);
  std::u16string sig;
  sig.reserve(chars.size());
  for (const TTextChar& c : chars)
    if (c.Sig) sig.push_back(c.CaseSig || KeepCase ? c.Ch : ToUpper(c.Ch));
  // The general way: importance and case are decided per character record, and the text is
  // converted to UTF-8 at the end, the same form in which the fast ways append theirs.
  Out += VtUtf16ToUtf8(sig);
  return Out.size() - before;
}
