// Text side contents: the lines of one side of a text session, cut into
// tokens of the side's grammar.
//
// - TTextContent: the content of every text side. On top of the line content
//   it runs the in-program conversions its format asks for (form resources,
//   word processor documents, sorted text, tidied XML, PDF through
//   pdftotext), builds the tokenizer (need 3) and the importance table
//   (need 4).
// - TTextConLineList: the side's lines; per line a cached UTF-16 copy of the
//   text and its tokens, both filled on first need; the entering state of
//   every line (run-compressed) so that multi-line constructs (comments,
//   strings, line counts) carry from line to line; the lines an edit touched,
//   re-tokenized until their end state settles.
// - TTextTokenizer and TTextColParser: cut one line into tokens of grammar
//   items (one compiled automaton over all items' expressions, plus column
//   ranges) and into undefined text: leading, embedded and trailing
//   whitespace (tab and space only) and other text.
//
// Token item numbers: 0 and above the grammar item; -1 trailing whitespace,
// -2 embedded whitespace, -3 leading whitespace (a line of whitespace only is
// leading), -4 other text. Character indices are 1-based UTF-16 indices.
//
// Threads: the tokenizer and the importance table are built in the side's
// content job. Tokens, UTF-16 copies and entering states are filled lazily
// by whichever thread first asks for a line; the list serialises those fills
// (and the reads of lines they make) with a lock of its own, so a job and the
// main thread never write one line's data or share the tokenizer. Edits and
// need changes still run only while no job uses the list (the session's job
// chain and lock). The compiled tables are shared and read without locking.
#pragma once

#include "DvFileMods.h"
#include "DvLineSession.h"
#include "TextPatch.h"
#include "TextRegex.h"
#include "VtValueLists.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TJob;
class TTextContent;
class TTextFormat;
class TTextGrammar;
class TTextSession;

inline constexpr TVtResourceString STextGrammarTooLarge{
    "textcontent.sgrammartoolarge",
    "The grammar of the text format \"%0:s\" cannot be compiled: %1:s"};
inline constexpr TVtResourceString STextExpressionDropped{
    "textcontent.sexpressiondropped",
    "Text format \"%0:s\": the expression of grammar item %1:d is left out: %2:s"};

// ---------------------------------------------------------------------------
// Tokens

struct TTextToken {
  std::int32_t Item = -4;   // grammar item, or -1 to -4 for undefined text
  std::int32_t Start = 1;   // 1-based UTF-16 index of the first character

  friend bool operator==(const TTextToken&, const TTextToken&) = default;
};
using TTextTokenDynArray = std::vector<TTextToken>;

// The tokens a grammar without items gives Text (UTF-8): runs of blanks
// (space, tab) and of other characters, with their UTF-16 starts; a leading
// blank run is item -3, a trailing one -1, any other -2, the rest -4.
void TextPlainTokens(std::string_view Text, TTextTokenDynArray& Tokens);

// The token holding character Index: the last token whose Start is not
// greater. False (Position -1) for an empty array or an index before the
// first token.
bool TextTokenDynArrayFind(const TTextTokenDynArray& Tokens, std::int32_t Index, std::int32_t& Position);

// Whether differences in one kind of text are important, and whether their
// letter case is (never without Sig).
struct TTextHandling {
  bool CaseSig = false;
  bool Sig = false;

  friend bool operator==(const TTextHandling&, const TTextHandling&) = default;
};

// ---------------------------------------------------------------------------
// Character comparison and segments: the records (TextCompare.cpp)

// One UTF-16 character of a line with what the rules say of it.
struct TTextChar {
  bool CaseSig = false;          // a case difference in it is important
  TFileDiff Diff = diffUnknown;  // result of its comparison
  bool InToken = false;          // not the first character of a grammar token
  bool Sig = false;              // a difference in it is important
  std::int32_t Element = -1;     // syntax element of its token; -1 for undefined text
  std::int32_t Item = -4;        // token item number
  std::int32_t Token = 0;        // index of its token in the line
  char16_t Ch = 0;
};
using TTextCharDynArray = std::vector<TTextChar>;

// A run of a line's characters with one difference kind, or a gap (a run of
// no characters of this line that stands opposite AlignCount characters of
// the other line). Start is the 1-based UTF-16 index of the run's first
// character; a gap starts at the character after it.
struct TTextSeg {
  std::int32_t AlignCount = 0;
  TFileDiff Diff = diffUnknown;
  std::int32_t Start = 1;

  friend bool operator==(const TTextSeg&, const TTextSeg&) = default;
};
using TTextSegDynArray = std::vector<TTextSeg>;

using TFileDiffs = TVtSet<TFileDiff>;

// A range of characters of a line: 0-based, both ends included.
struct TTextCharRange {
  std::int32_t First = 0;
  std::int32_t Last = -1;

  friend bool operator==(const TTextCharRange&, const TTextCharRange&) = default;
};
// The left and the right range of a replacement that maps one onto the
// other.
using TTextCharRangeArray = std::array<TTextCharRange, 2>;
struct TTextReplaced {
  TTextCharRangeArray Ranges;

  friend bool operator==(const TTextReplaced&, const TTextReplaced&) = default;
};
using TTextReplacedDynArray = std::vector<TTextReplaced>;

// A line's segments and ending difference set aside (three-way segments).
struct TTextSegsStored {
  TFileDiff Diff = diffUnknown;
  TTextSegDynArray Segs;
};

// Per-line data of the output side, and the part every side shares.
struct TTextOutStructure {
  std::u16string TextW;       // the line's text, empty until first asked
  TTextTokenDynArray Tokens;  // empty until tokenized
};
// Per-line data of the input sides.
struct TTextStructure : TTextOutStructure {
  TFileDiff Diff = diffUnknown;  // of the line ending; diffUnknown: not computed
  TTextSegDynArray Segs;         // intra-line segments, filled by CompareSegsTo
};

// ---------------------------------------------------------------------------
// Column items

// Finds the next token of a column item: columns count from 1 and a tab
// moves to the next tab stop. Column arithmetic runs in 64 bits, so a tab
// size or column near 2^31 never wraps.
class TTextColParser : public TTextParser {
public:
  struct TRange {
    std::int32_t Start = 0;
    std::int32_t Stop = 0;
    std::int32_t Item = 0;
  };

  // Adds columns Start to Stop as Item, unless Start lies inside a range
  // already added or the range would overlap the next one.
  void Add(std::int32_t Item, std::int32_t Start, std::int32_t Stop);
  // The first range whose start column is not below Column: true when one
  // starts exactly there.
  bool Find(std::int32_t Column, std::int32_t& Position) const;
  const std::vector<TRange>& Ranges() const { return FRanges; }
  std::int32_t TabSize() const { return FTabSize; }
  // At least 1.
  void SetTabSize(std::int32_t Value) { FTabSize = Value < 1 ? 1 : Value; }

  bool GetCanMatch() const override;

protected:
  void MatchEx() override;

private:
  std::vector<TRange> FRanges;
  std::int32_t FTabSize = 1;
};

// ---------------------------------------------------------------------------
// The tokenizer

// A multi-line construct of the grammar.
struct TTextStateItem {
  // Lines after the matching line that belong to the item; -1 for
  // constructs that end at a closing expression or at the end of a line.
  std::int32_t LineCount = -1;
  bool StopEOL = false;
  std::int32_t Item = -1;
  std::unique_ptr<TREParser> StopParser;
};

class TTextTokenizer : public TTextParser {
public:
  // Builds the matchers from Grammar's items that have an element. An
  // expression that does not compile alone is left out (one that passes a
  // size limit is logged, naming FormatName); a list that passes a limit
  // only together raises EVtException naming FormatName. Job may be nullptr.
  TTextTokenizer(TJob* Job, const TTextGrammar& Grammar, std::int32_t TabSize, const std::string& FormatName = {});
  ~TTextTokenizer() override;

  // Opens State (-1: none) and restarts the input at index 1.
  void SetStateIndex(std::int32_t AState);
  // The next token from the current position: afterwards Item, Index and
  // Length describe it.
  bool Match() override;

  // Cuts Text into Tokens (cleared first) entering in state EnterState
  // (-1: none), with LineInState earlier lines in that state; answers the
  // state at the end of the line (-1: none).
  std::int32_t TokenizeLine(const std::u16string& Text, bool IsFirstLine, std::int32_t EnterState,
                            std::int32_t ALineInState, TTextTokenDynArray& Tokens);

  bool HasStates() const { return !FStates.empty(); }
  // No grammar item matches anything: a line's tokens are its runs of
  // blanks and of other characters, found from its UTF-8 bytes
  // (TextPlainTokens) without the matchers or a UTF-16 copy.
  bool IsPlain() const { return !FColParser && !FREParser && FStates.empty(); }
  std::int32_t StateCount() const { return static_cast<std::int32_t>(FStates.size()); }
  const TTextStateItem& States(std::int32_t Index) const { return FStates[static_cast<std::size_t>(Index)]; }
  std::int32_t State() const { return FState; }
  std::int32_t MaxLineCount() const { return FMaxLineCount; }
  bool HasFirstLinesState() const { return FHasFirstLinesState; }
  const TTextColParser* ColParser() const { return FColParser.get(); }
  const TREParser* REParser() const { return FREParser.get(); }

  // Set by the line list before the first Match of a line.
  bool FirstLine = false;
  std::int32_t LineInState = 0;

private:
  // Step 5 of a match: the token of the open state from the current index.
  bool MatchState(bool Answer, bool Continuing);
  std::int32_t FindState(std::int32_t AItem) const;
  static void AddUndefined(const std::u16string& Text, std::int32_t From, std::int32_t To,
                           TTextTokenDynArray& Tokens);

  std::unique_ptr<TTextColParser> FColParser;
  std::unique_ptr<TREParser> FREParser;
  std::vector<TTextStateItem> FStates;
  // The state of each grammar item; -1 for none.
  std::vector<std::int32_t> FItemStates;
  std::int32_t FState = -1;
  std::int32_t FMaxLineCount = 0;
  bool FHasFirstLinesState = false;
};

// ---------------------------------------------------------------------------
// The line list

class TTextConLineList : public TLineConLineList {
public:
  // Output: the list of the output side (a smaller per-line record).
  TTextConLineList(TLineContent& AContent, bool Output);
  ~TTextConLineList() override;

  TTextContent& GetCon() const;
  bool IsOutput() const { return FIsOutput; }

  // The line as UTF-16 (cached with the line); empty for a line without text.
  std::u16string GetStrW(std::int32_t Line);
  // The line's tokens, tokenized on first need (the lines before it first,
  // when the grammar has multi-line constructs). Empty without a tokenizer.
  TTextTokenDynArray GetTokens(std::int32_t Line);
  // The handling of item number Item (-4 and above); all false without a
  // table or for an item outside it. The table is built by need 4 in the
  // content job and read afterwards without the lock.
  TTextHandling GetHandling(std::int32_t Item) const;
  bool HasHandlings() const { return !FHandlings.empty(); }

  // Need 3: builds the tokenizer from the format's grammar (the list's tab
  // size becomes TabSize).
  void TokenizerInit(TJob* Job, std::int32_t ATabSize);
  // Clears the marks, the entering states and every line's data; with
  // FreeTokenizer the tokenizer goes too.
  void TokenizerClear(bool FreeTokenizer);
  TTextTokenizer* Tokenizer() const { return FTokenizer.get(); }
  // Tokenizes Line (and, with multi-line constructs, the lines up to it
  // whose entering state is not known yet). A line below TokenizedTo is
  // tokenized alone and leaves TokenizedTo where it is.
  void Tokenize(std::int32_t Line);
  // Re-tokenizes the lines edits marked, and the lines after each while
  // their end state changes; Refreshed gets every line tokenized.
  void GetNeedsReset(TVtBooleanList& Refreshed);
  // The marks of lines edits touched (kept only with multi-line constructs).
  const TVtBooleanList& NeedsReset() const { return FNeedsReset; }
  std::int32_t TokenizedTo() const { return FTokenizedTo; }
  // The tokenizer's end state + 1 of Line (0: no construct open).
  std::int32_t GetStates(std::int32_t Line) const { return FStates.Items(Line); }
  std::int32_t TabSize() const { return FTabSize; }
  // How many lines were tokenized since the list was made.
  std::int64_t TokenizeCount() const { return FTokenizeCount; }

  // Need 4: the importance table from the session's rules and the side
  // formats; HandlingsClear drops it.
  void HandlingsInit();
  void HandlingsClear();

  // How many earlier lines directly before Line entered in state D, looking
  // back at most MaxLineCount + 1 lines (read from the run-compressed
  // entering states, never walked line by line).
  static std::int32_t LineInStateOf(const TVtIntegerList& States, std::int32_t Line, std::int32_t D,
                                    std::int32_t MaxLineCount);

  // --- UTF-16 coordinates
  std::u16string FetchW(const TVtInteger2Range& Range);
  TVtEditItemPtr DeleteWCreate(const TVtInteger2Range& Range);
  TVtEditItemPtr InsertWCreate(const TVtInteger2Pos& Pos, const TVtLineDynArray& Lines);
  // Moves Pos to the end of Lines inserted there.
  static void InsertWInc(TVtInteger2Pos& Pos, const TVtLineDynArray& Lines);
  // Text split into lines; every line but the last gets the list's default
  // ending.
  TVtLineDynArray StrWToLines(std::u16string_view Text) const;

  // --- Character comparison and segments (TextCompare.cpp)
  //
  // Line indexes are 0-based; Other is the partner side's list. The rules,
  // the column mode and the verb come from the content's session. A search
  // of the rules that fails (an invalid expression, or one that hits the
  // matcher's limits) raises EVtRegExpr out of the comparison. Segments and
  // ending differences are written under the fill locks of every list
  // involved, taken in one fixed order (TTextConFillGuard); readers take
  // their list's lock.

  // The line's characters; with IgnoreTokens no character is InToken.
  TTextCharDynArray CharsOf(std::int32_t Line, bool IgnoreTokens);
  // How different Line is from OtherLine of Other under the rules.
  TFileDiff CompareTo(std::int32_t Line, TTextConLineList& Other, std::int32_t OtherLine);
  // diffSig when endings are compared and differ, else diffNo.
  TFileDiff CompareEndingTo(std::int32_t Line, TTextConLineList& Other, std::int32_t OtherLine);
  // The difference of a line that has no partner.
  TFileDiff OrphanOf(std::int32_t Line);
  // The line holds at least one important character.
  bool GetIsSig(std::int32_t Line);
  // Builds the segments and ending differences of both lines; LineDiff is
  // the pair's CompareTo result.
  void CompareSegsTo(std::int32_t Line, TTextConLineList& Other, std::int32_t OtherLine, TFileDiff LineDiff);
  // The ranges the replacement rules map onto each other, Left being this
  // side's text; sorted, without duplicates, at most ReplacedPairLimit pairs
  // (past it none; logged once per list until the rules change).
  TTextReplacedDynArray ReplacedOfW(const std::u16string& Left, const std::u16string& Right);
  static constexpr std::size_t ReplacedPairLimit = 65536;

  // The segments of Line when every character compares equal (what
  // TextCmpLineSegs makes of CharsOfEx's characters, from the tokens).
  TTextSegDynArray EqualLineSegs(std::int32_t Line);
  // The line is not empty and has no segments computed.
  bool GetNeedsSegs(std::int32_t Line);
  void SegsReset(std::int32_t Line);
  TTextSegsStored SegsStore(std::int32_t Line);
  void SegsRestore(std::int32_t Line, const TTextSegsStored& Stored);
  // The union of the line's segments and Stored's; the larger ending
  // difference.
  void SegsMerge(std::int32_t Line, TTextSegsStored&& Stored);

  // Segment queries; on the output side every token is a segment.
  std::int32_t GetSegCount(std::int32_t Line);
  TFileDiff GetSegDiff(std::int32_t Line, std::int32_t Seg);
  std::int32_t GetSegStrWIndex(std::int32_t Line, std::int32_t Seg);
  std::vector<std::int32_t> GetSegStrWIndexArray(std::int32_t Line);
  std::u16string GetSegStrW(std::int32_t Line, std::int32_t Seg);
  // GetSegStrW of every segment, the line read once.
  std::vector<std::u16string> GetSegStrsW(std::int32_t Line);
  std::int32_t GetSegTokens(std::int32_t Line, std::int32_t Seg);
  std::int32_t GetSegElements(std::int32_t Line, std::int32_t Seg);
  // GetSegElements of every segment, the tokens read once.
  std::vector<std::int32_t> GetSegElementsAll(std::int32_t Line);
  std::vector<std::int32_t> GetSegAlignCountArray(std::int32_t Line);
  // The start of the next (previous) run of segments of the kinds Diffs
  // from character position Pos; length + 1 for the line ending; 0: none.
  std::int32_t DiffSegNextW(std::int32_t Line, std::int32_t Pos, TFileDiffs Diffs);
  std::int32_t DiffSegPrevW(std::int32_t Line, std::int32_t Pos, TFileDiffs Diffs);
  // The line's important characters as UTF-8; those whose case is
  // unimportant upper-cased unless KeepCase.
  std::string GetSigStr(std::int32_t Line, bool KeepCase);
  // The same appended to Out; answers its length.
  std::size_t AppendSigStr(std::int32_t Line, bool KeepCase, std::string& Out);
  // The important text of every line follows from its bytes alone (a plain
  // grammar, no unimportant-text rules, fast paths on): AppendPlainSigStr
  // then gives what AppendSigStr gives for a line of that text.
  bool GetPlainSig();
  std::size_t AppendPlainSigStr(std::string_view Text, bool KeepCase, std::string& Out) const;
  // AppendPlainSigStr would append something (Scratch is its room when the
  // text does not tell at once).
  bool HasPlainSig(std::string_view Text, std::string& Scratch) const;
  // The same written into Out from At on, where Out has room for Text (a
  // longer important text, which upper case can make of UTF-8, grows it),
  // bytes past At not kept; answers where it ends. Text that is not all
  // ASCII is made in Scratch first.
  std::size_t PutPlainSigStr(const std::string& Text, bool KeepCase, std::string& Out, std::size_t At,
                             std::string& Scratch) const;

  // The lock that serialises this list's fills and its line data.
  std::recursive_mutex& FillLock() const { return FFillLock; }
  // Edits of lines or endings so far (read under the fill lock): copies of
  // lines hold while it stays the same.
  std::uint64_t EditCount() const { return FEditCount; }
  // Off: CompareTo and GetSigStr always take the paths over character
  // records (tests and benchmarks compare both). Set while no job runs.
  void SetCompareFastPaths(bool Value) { FCompareFast = Value; }
  // The most bytes a step in which the important text of plain ASCII lines
  // is gathered, where the processor can: 64, 16, or 0 for one at a time
  // (tests compare them). Set while no job runs.
  static inline std::atomic<int> VectorBytes{64};

protected:
  void Changed(TVtLineListChangeKind Kind, const TVtLineListChangeData* Data) override;
  void DataDestroy(void* Data) override;
  void StrChanged(const TVtLine& Line) override;

private:
  TTextOutStructure& Data(const TVtLine* Line) const;
  // The grammar element of token Token of Tokens; -1 for none.
  std::int32_t ElementOf(const TTextTokenDynArray& Tokens, std::int32_t Token) const;
  // The UTF-16 text of a line, cached in its data.
  const std::u16string& TextWOf(const TVtLine* Line);
  // Entering state + 1 of Line.
  std::int32_t EnterState(std::int32_t Line, const TVtLine* Item) const;
  // Tokenizes one line; answers its end state + 1.
  std::int32_t TokenizeEx(std::int32_t Line);
  std::int32_t ConvertWideIndex(std::int32_t Line, std::int32_t Index);

  // --- Character comparison (TextCompare.cpp)
  struct TCompareCache;
  struct TCompareCacheFree {
    void operator()(TCompareCache* Cache) const;
  };
  // The list's own search objects of the rules (made under the fill lock).
  TCompareCache& CompareCache();
  // CharsOf with the fill lock held.
  TTextCharDynArray CharsOfEx(std::int32_t Line, bool IgnoreTokens);
  // Byte-equal lines whose tokens, handlings and elements agree: their
  // characters compare equal without being made.
  bool SameBytesSameChars(std::int32_t Line, TTextConLineList& Other, std::int32_t OtherLine);
  // The next two with the fill lock held.
  void SegsOrphan(std::int32_t Line);
  void StoreSegs(std::int32_t Line, TFileDiff Diff, TTextSegDynArray Segs);
  // A copy of the line's segments (on the output side its tokens) and
  // ending difference, and its UTF-16 length; none for an empty or missing
  // line.
  TTextSegsStored SegsOf(std::int32_t Line, std::int32_t& Length);
  std::unique_ptr<TCompareCache, TCompareCacheFree> FCompareCache;
  bool FCompareFast = true;

  bool FIsOutput;
  std::uint64_t FEditCount = 0;
  // Serialises the lazy fills (tokens, UTF-16 copies, entering states, the
  // tokenizer's own fields) and the line reads they make.
  mutable std::recursive_mutex FFillLock;
  std::unique_ptr<TTextTokenizer> FTokenizer;
  std::vector<TTextHandling> FHandlings;  // item + 4
  TVtBooleanList FNeedsReset;
  TVtIntegerList FStates;
  std::int32_t FTokenizedTo = 0;
  std::int32_t FTabSize = 8;
  std::int64_t FTokenizeCount = 0;
};

// Holds the fill locks of up to three line lists, taken in address order
// (one list once), so that threads comparing the same lines from different
// sides never wait for each other crosswise.
class TTextConFillGuard {
public:
  TTextConFillGuard(TTextConLineList* A, TTextConLineList* B, TTextConLineList* C = nullptr);
  ~TTextConFillGuard();
  TTextConFillGuard(const TTextConFillGuard&) = delete;
  TTextConFillGuard& operator=(const TTextConFillGuard&) = delete;

private:
  std::array<std::recursive_mutex*, 3> FLocks{};
};

// ---------------------------------------------------------------------------
// The content

class TTextContent : public TLineContent {
public:
  explicit TTextContent(TFileSession& ASession);

  static constexpr int NeedTokenizer = 3;
  static constexpr int NeedHandlings = 4;

  TTextConLineList& GetList2() const { return static_cast<TTextConLineList&>(List()); }
  TTextFormat* GetFormat() const;
  TTextSession& TextSession() const;
  // The side was a form resource whose strings were UTF-8 (its save writes
  // them so again).
  bool BinaryForm() const { return FBinaryForm; }
  // The merge output takes it from the side the side rule picks.
  void SetBinaryForm(bool Value) { FBinaryForm = Value; }

  // --- TLineContent ---
  std::int32_t CharPerLine() const override;
  int NeedHigh() const override { return 4; }
  void ProcessNeedRun(TJob* Job, int Need) override;
  void NeedsChanged() override;
  bool ConvertLoadEx(TStream& Source, TStream& Target) override;
  bool ConvertNeedsSave() const override;
  void ConvertSaveEx(TStream& Source, TStream& Target) override;
  bool GetCodePageNoEdit() const override;
  bool ConfirmSave(const TFileFormat& Format) const override;

  // --- Text Patch sessions (TextPatch.cpp), inside the "ProcessPatch" job
  // The left side, whose spec is the patch file: needs 0 and 1 (the file's
  // bytes), then, when need 1 was pending, the patch read into Items and
  // Kind (Read set). A failure keeps the files read before it in Items and
  // goes to NeedsRaise; when that keeps it, the side records the message
  // and, with files read, still loads the selected one.
  void ProcessPatchLeftRun(TJob* Job, TTextPatchItemDynArray& Items, TFilePatchKind& Kind, bool& Read);
  // The right side has no file of its own: needs 0 and 1 done.
  void ProcessPatchRightRun(TJob* Job);
  // With need 2 pending: this side's lines of Item, laid out sparsely
  // (Layout); then needs 3 to NeedHigh. Answers whether it loaded.
  bool ProcessPatchLoadRun(TJob* Job, const TTextPatchItem& Item, TTextPatchLayout& Layout);

protected:
  // Output selects the list's per-line record (TTextOutStructure).
  TTextContent(TFileSession& ASession, bool Output);

private:
  bool FBinaryForm = false;
};
