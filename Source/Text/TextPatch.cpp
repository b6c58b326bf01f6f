/*
 * Parses a unified, context or normal diff into file items and shows one item at a time as two
 * partial texts with an aligned map. The reader stores hunk lines by file index, the layout turns
 * them into list rows with placeholders for skipped stretches, and the hunks are then aligned one
 * by one. The session's job drives this: the left content reads the patch for both sides, formats
 * are opened, both sides load, and the map follows. Need 1 stands for reading the patch and need 2
 * for loading the chosen item. Items and layouts are replaced under the session lock.
 */
#include "TextPatch.h"

#include "DvAlignLines.h"
#include "DvDiff.h"
#include "DvFileFormatManager.h"
#include "DvJobs.h"
#include "TextAlign.h"
#include "TextContent.h"
#include "TextFiltered.h"
#include "TextFormat.h"
#include "TextMap.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VfsMain.h"
#include "VtClasses.h"
#include "VtException.h"
#include "VtFormat.h"
#include "VtLineParse.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <string_view>
#include <utility>

TTextPatchTexts::~TTextPatchTexts()
{
  // Blocks of at least DvLargePageBytes came from the aligned operator new and must go back
  // through the matching aligned delete; the stored size tells the two kinds apart.
  for (const TBlock& block : FBlocks)
    if (block.Size >= DvLargePageBytes) ::operator delete(block.Data, std::align_val_t{DvLargePageBytes});
    else ::operator delete(block.Data);
}

// Copies S behind the text already kept and returns its address, which stays valid until the
// object dies because blocks are never moved. No terminator is written, so callers must keep the
// length themselves.
const char* TTextPatchTexts::Add(std::string_view S)
{
  // A new block is as large as all text kept so far, within FirstBlock and DvLargePageBytes, so
  // small patches stay small and large ones need few blocks. What was left of the previous block
  // is given up.
  if (S.size() > FLeft) {
    // A line longer than a block gets one of its own.
    const std::size_t size = std::max(std::clamp(FKept, FirstBlock, DvLargePageBytes), S.size());
    // Room in the list is made before the block is allocated: the push_back below then cannot
    // throw and leak the block.
    FBlocks.reserve(FBlocks.size() + 1);
    char* data = nullptr;
    if (size >= DvLargePageBytes) {
      data = static_cast<char*>(::operator new(size, std::align_val_t{DvLargePageBytes}));
      DvAdviseLargePages(data, size);
    } else {
      data = static_cast<char*>(::operator new(size));
    }
    FBlocks.push_back({data, size});
    FNext = data;
    FLeft = size;
  }
  FKept += S.size();
  char* text = FNext;
  // An empty line may come with a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!S.empty()) std::memcpy(text, S.data(), S.size());
  FNext += S.size();
  FLeft -= S.size();
  return text;
}

namespace {

constexpr std::string_view TextPatchNoNewline = "\\ No newline at end of file";
// As the First of a side without lines this lies above any Last, so the range counts as empty and
// complete at once.
constexpr std::int32_t TextPatchNone = 2147483647;

bool TextPatchIsDigit(char C) { return C >= '0' && C <= '9'; }

// One or more digits, optionally "," and one or more digits, from Pos.
bool TextPatchNumberPair(std::string_view S, std::size_t& Pos)
{
  // Pos moves past what matched. With "12,15c3" it goes from 0 to 5 and stops at the "c".
  const std::size_t start = Pos;
  while (Pos < S.size() && TextPatchIsDigit(S[Pos])) ++Pos;
  if (Pos == start) return false;
  // The comma is taken only when a digit follows. In "12,c3" Pos stays on the comma, and the
  // caller then rejects the line because no command letter is there.
  if (Pos + 1 < S.size() && S[Pos] == ',' && TextPatchIsDigit(S[Pos + 1])) {
    ++Pos;
    while (Pos < S.size() && TextPatchIsDigit(S[Pos])) ++Pos;
  }
  return true;
}

// The header test of each kind.
bool TextPatchIsHeader(TFilePatchKind Kind, std::string_view S)
{
  switch (Kind) {
  case patchContext: return S.starts_with("*** ");
  case patchUnified: return S.starts_with("--- ");
  case patchNormal: {
    // Tests the start of the line only: "5,7c8,10" passes, and so does "5c8 text". SectionNormal
    // later refuses such trailing text with a parse error.
    std::size_t pos = 0;
    if (!TextPatchNumberPair(S, pos)) return false;
    if (pos >= S.size() || (S[pos] != 'a' && S[pos] != 'c' && S[pos] != 'd')) return false;
    ++pos;
    return TextPatchNumberPair(S, pos);
  }
  }
  return false;
}

// A side's range while its lines are read.
struct TTextPatchReadRange {
  // First and Last are zero-based file line indexes, both inclusive; Last below First means no
  // lines.
  std::int64_t First = 0;
  std::int64_t Last = -1;
  std::int64_t Running = 0;  // the next line's index
  bool Complete() const { return Running > Last; }
};

// A recursive reader over single lines with one line of push-back. Each Section method either
// consumes a whole hunk and returns true, or pushes the line back and returns false so that Run
// can look at it again. Malformed input leaves through ParseError with line and column.
class TTextPatchReader {
public:
  TTextPatchReader(TStream& Stream, TVtCodePage CodePage, TJob* Job) : FParser(Stream), FJob(Job)
  {
    FParser.CodePage = CodePage;
    // The parser cuts longer lines and marks the cut with the leFake ending, which Read turns into
    // an error.
    FParser.CharPerLine = TextPatchMaxLine;
  }

  void Run(TTextPatchItemDynArray& Items, TFilePatchKind& Kind);

private:
  // --- lines
  // The next line (or the pushed-back one again).
  void Read();
  // The line stays in FLine, so one line at most can be pushed back, and pushing it back twice is
  // harmless. FLineNo does not change, since the repeated Read does not count it again.
  void PushBack() { FReadNext = false; }
  // The current line is the file's last (it has no ending).
  bool AtLast() const { return FRead && FLine.Ending == leNone; }
  // The view points into FLine and ends with the next line that is parsed; text needed longer has
  // to be copied.
  std::string_view Text() const { return FLine.Text; }
  [[noreturn]] void ParseError() const { ParseErrorAt(FColumn); }
  [[noreturn]] void ParseErrorAt(std::int64_t Column) const
  {
    throw EVtException(Format(VtLoadResString(STextPatchParseError), {FLineNo, Column}));
  }

  // --- parts of lines (the column moves over what was taken)
  std::string_view Rest() const
  {
    // Columns count from 1 as in the error messages, string offsets from 0.
    const std::size_t at = static_cast<std::size_t>(FColumn - 1);
    return at < FLine.Text.size() ? std::string_view(FLine.Text).substr(at) : std::string_view();
  }
  void Drop(std::int64_t N) { FColumn += N; }
  // A decimal number at the column, checked below 2^31 - 1.
  std::int64_t Number();
  // A side's range (Init): unified counts, normal and context line numbers.
  void ParseRange(int Side, TTextPatchReadRange& Range);
  // Hunks of one side rise without overlapping.
  void CheckRising(int Side, const TTextPatchReadRange& Range, std::int64_t Column);

  // --- items
  void HeaderSplit(std::string_view S, std::string& Spec, std::string& Desc) const;
  void FileHeader(TTextPatchItem& Item, const std::string& Description, std::size_t Number);
  bool ProcessSection(TTextPatchItem& Item);
  bool SectionContext(TTextPatchItem& Item);
  bool SectionUnified(TTextPatchItem& Item);
  bool SectionNormal(TTextPatchItem& Item);
  void AddLine(TTextPatchItem& Item, int Side, TTextPatchReadRange& Range, std::string_view S);
  // After a line unless it is the last: "\ No newline at end of file"
  // marks Sides, any other line is pushed back.
  void NoNewlineCheck(TTextPatchItem& Item, bool Left, bool Right);
  void SectionBegin(TTextPatchItem& Item, TTextPatchMapSection& Section) const;
  void SectionEnd(TTextPatchItem& Item, TTextPatchMapSection& Section, const TTextPatchReadRange& Left,
                  const TTextPatchReadRange& Right);

  TVtLineParser FParser;
  TJob* FJob;
  TVtLine FLine;
  bool FRead = false;
  bool FReadNext = true;
  std::int64_t FLineNo = 0;
  std::int64_t FColumn = 1;
  // Set once from the first header in the patch; the headers of later files are looked for in this
  // kind only.
  TFilePatchKind FKind = patchNormal;
  // Per side the last line of the previous hunk of the current item.
  std::array<std::int64_t, 2> FPrevLast{-1, -1};
  // Shared by all items of one run, so the text of a line lives as long as any item that refers to
  // it.
  std::shared_ptr<TTextPatchTexts> FTexts = std::make_shared<TTextPatchTexts>();
};

void TTextPatchReader::Read()
{
  // Reset for a pushed-back line too, because its second reader parses it from the start.
  FColumn = 1;
  if (!FReadNext) {
    FReadNext = true;
    return;
  }
  if (AtLast()) {
    // Nothing follows the last line.
    ++FLineNo;
    ParseError();
  }
  FParser.NextLine(FLine);
  FRead = true;
  ++FLineNo;
  // Cancelling is checked once in 4096 lines to keep it out of the cost of a single line.
  if ((FLineNo & 4095) == 0 && FJob) CheckForCancel(FJob);
  if (FParser.CodePageError) throw EVtException(Format(VtLoadResString(STextPatchEncodingError), {FLineNo}));
  // A line cut at the length limit is longer than any patch line read.
  if (FLine.Ending == leFake) ParseErrorAt(TextPatchMaxLine + 1);
}

std::int64_t TTextPatchReader::Number()
{
  const std::string_view s = Rest();
  if (s.empty() || !TextPatchIsDigit(s[0])) ParseError();
  const std::int64_t column = FColumn;
  std::int64_t value = 0;
  std::size_t i = 0;
  for (; i < s.size() && TextPatchIsDigit(s[i]); ++i) {
    value = value * 10 + (s[i] - '0');
    // Checked long before a 64-bit value could overflow.
    if (value >= TextPatchMaxIndex) ParseErrorAt(column);
  }
  Drop(static_cast<std::int64_t>(i));
  return value;
}

// Each non-empty range must start after the last line of the previous one on the same side: after
// a hunk ending at index 9, index 10 is accepted and 9 is not. Empty ranges are neither checked
// nor remembered. TextPatchLayout depends on this order.
void TTextPatchReader::CheckRising(int Side, const TTextPatchReadRange& Range, std::int64_t Column)
{
  if (Range.Last < Range.First) return;
  if (Range.First <= FPrevLast[static_cast<std::size_t>(Side)]) ParseErrorAt(Column);
  FPrevLast[static_cast<std::size_t>(Side)] = Range.Last;
}

// Reads "n" or "n,m" into zero-based indexes. A missing second number means one line. What the
// second number means depends on FKind, which must be set before.
void TTextPatchReader::ParseRange(int Side, TTextPatchReadRange& Range)
{
  const std::int64_t column = FColumn;
  const std::int64_t n = Number();
  Range.First = n - 1;
  Range.Last = Range.First;
  if (Rest().starts_with(",")) {
    Drop(1);
    const std::int64_t mColumn = FColumn;
    const std::int64_t m = Number();
    Range.Last = FKind == patchUnified ? Range.First + m - 1 : m - 1;
    if (Range.Last >= TextPatchMaxIndex) ParseErrorAt(mColumn);
  }
  // Line number 0 stands for a side without lines. Context "0" would otherwise give -1 to -1 and
  // ask for one line; now Last is -2 and the range is complete.
  if (Range.First < 0) Range.Last = Range.First - 1;
  Range.Running = Range.First;
  // A normal hunk's side may be emptied by its command: checked after it.
  if (FKind != patchNormal) CheckRising(Side, Range, column);
}

// Stores S under the next file index of the side. A line beyond the range given in the hunk header
// is a parse error. The text goes into FTexts because S usually points into the current line,
// which the next Read replaces.
void TTextPatchReader::AddLine(TTextPatchItem& Item, int Side, TTextPatchReadRange& Range, std::string_view S)
{
  if (Range.Complete() || Range.Running < 0) ParseError();
  Item.Lines[static_cast<std::size_t>(Side)].push_back(
      {static_cast<std::int32_t>(Range.Running), static_cast<std::uint32_t>(S.size()), FTexts->Add(S)});
  ++Range.Running;
}

void TTextPatchReader::NoNewlineCheck(TTextPatchItem& Item, bool Left, bool Right)
{
  // Reading on after the last line would raise an error, although a patch may well end here.
  if (AtLast()) return;
  Read();
  if (Text() == TextPatchNoNewline) {
    if (Left) Item.NoNewline[0] = true;
    if (Right) Item.NoNewline[1] = true;
  } else {
    PushBack();
  }
}

// Remembers how many lines each side had before the hunk; SectionEnd subtracts this to get the
// counts. Lines may be added between the two calls only for this hunk.
void TTextPatchReader::SectionBegin(TTextPatchItem& Item, TTextPatchMapSection& Section) const
{
  for (std::size_t s = 0; s < 2; ++s) Section.First[s] = static_cast<std::int32_t>(Item.Lines[s].size());
}

void TTextPatchReader::SectionEnd(TTextPatchItem& Item, TTextPatchMapSection& Section, const TTextPatchReadRange& Left,
                                  const TTextPatchReadRange& Right)
{
  const TTextPatchReadRange* ranges[2] = {&Left, &Right};
  for (std::size_t s = 0; s < 2; ++s) {
    Section.Count[s] = static_cast<std::int32_t>(Item.Lines[s].size()) - Section.First[s];
    // First may stand for "no line" (2147483647); the stop of an empty
    // range stays below it.
    Section.Start[s] = static_cast<std::int32_t>(std::clamp<std::int64_t>(ranges[s]->First, -1, TextPatchNone));
    Section.Stop[s] = static_cast<std::int32_t>(std::clamp<std::int64_t>(ranges[s]->Last, -2, TextPatchNone - 1));
  }
  Item.Sections.push_back(Section);
}

bool TTextPatchReader::ProcessSection(TTextPatchItem& Item)
{
  Read();
  // An empty line ends the hunks of the item and is consumed. Other lines that start no hunk are
  // pushed back, as they may be the header of the next file.
  if (Text().empty()) return false;
  switch (FKind) {
  case patchContext: return SectionContext(Item);
  case patchUnified: return SectionUnified(Item);
  case patchNormal: return SectionNormal(Item);
  }
  return false;
}

bool TTextPatchReader::SectionUnified(TTextPatchItem& Item)
{
  if (!Text().starts_with("@@ -")) {
    PushBack();
    return false;
  }
  Drop(4);
  TTextPatchReadRange left, right;
  ParseRange(0, left);
  if (!Rest().starts_with(" +")) ParseError();
  Drop(2);
  ParseRange(1, right);
  // Text after the closing "@@", often a function name, is ignored.
  if (!Rest().starts_with(" @@")) ParseError();
  TTextPatchMapSection section;
  SectionBegin(Item, section);
  // The counts of the header end the hunk, not the look of the lines. A deleted line "-- x"
  // appears as "--- x" and would otherwise be taken for a file header.
  while (!left.Complete() || !right.Complete()) {
    Read();
    const std::string_view s = Text();
    if (s.empty() || (s[0] != ' ' && s[0] != '+' && s[0] != '-')) ParseError();
    // A context line goes to both sides, "-" to the left only and "+" to the right only. With "@@
    // -1,2 +1,3 @@" the lines " a", "+b", " c" fill left 0 to 1 and right 0 to 2.
    const bool toLeft = s[0] != '+', toRight = s[0] != '-';
    Drop(1);
    if (toLeft) AddLine(Item, 0, left, s.substr(1));
    if (toRight) AddLine(Item, 1, right, s.substr(1));
    // A marker after a "-" or "+" line concerns that side alone; after a context line it concerns
    // both.
    NoNewlineCheck(Item, toLeft, toRight);
  }
  SectionEnd(Item, section, left, right);
  return true;
}

// Reads the old block, then the new one. Either may be left out when it would hold nothing but
// context; its lines are then filled in from the context lines of the other block.
bool TTextPatchReader::SectionContext(TTextPatchItem& Item)
{
  if (Text() != "***************") {
    PushBack();
    return false;
  }
  Read();
  if (!Text().starts_with("*** ")) ParseError();
  Drop(4);
  TTextPatchReadRange left, right;
  ParseRange(0, left);
  if (Rest() != " ****") ParseError();
  TTextPatchMapSection section;
  SectionBegin(Item, section);
  // The space in second place matters: it tells a deleted line "- text" from the new block's
  // header "--- 4,6 ----".
  const auto lineOf = [this](std::string_view Firsts) {
    const std::string_view s = Text();
    return s.size() >= 2 && Firsts.find(s[0]) != std::string_view::npos && s[1] == ' ';
  };
  // Context lines of the old block, in case the new one is omitted.
  std::vector<std::string> context;
  bool oldRead = false, oldOmitted = false;
  if (!left.Complete()) {
    while (!left.Complete()) {
      Read();
      if (!lineOf(" !-")) {
        // Only a block missing from its first line counts as omitted; one that breaks off halfway
        // is malformed.
        if (oldRead) ParseError();
        oldOmitted = true;
        break;
      }
      oldRead = true;
      const std::string_view s = Text().substr(2);
      if (Text()[0] == ' ') context.emplace_back(s);
      AddLine(Item, 0, left, s);
    }
    // With an omitted block the line that ended the loop is already the next one to look at.
    // Reading again would skip the "--- " header.
    if (!oldOmitted) Read();
  } else {
    Read();
  }
  if (Text() == TextPatchNoNewline) {
    Item.NoNewline[0] = true;
    Read();
  }
  if (!Text().starts_with("--- ")) ParseError();
  Drop(4);
  ParseRange(1, right);
  if (Rest() != " ----") ParseError();
  bool newRead = false;
  while (!right.Complete()) {
    Read();
    if (!lineOf(" !+")) {
      const std::int64_t rightLines = right.Last - right.First + 1;
      // The new block may be missing only if the old one was read and its context lines are
      // exactly as many as the new range asks for. An old range of 1 to 4 with one "-" line leaves
      // three, which fits a new range of 1 to 3.
      if (!newRead && oldRead && static_cast<std::int64_t>(context.size()) == rightLines) {
        PushBack();
        for (const std::string& s : context) AddLine(Item, 1, right, s);
        break;
      }
      ParseError();
    }
    newRead = true;
    const std::string_view s = Text().substr(2);
    AddLine(Item, 1, right, s);
    // Context lines of the new block stand in for the omitted old one; the check after the loop
    // makes sure that they filled the whole left range.
    if (oldOmitted && Text()[0] == ' ') AddLine(Item, 0, left, s);
  }
  if (oldOmitted && !left.Complete()) ParseError();
  if (!AtLast()) {
    Read();
    if (Text() == TextPatchNoNewline) Item.NoNewline[1] = true;
    else PushBack();
  }
  SectionEnd(Item, section, left, right);
  return true;
}

bool TTextPatchReader::SectionNormal(TTextPatchItem& Item)
{
  if (!TextPatchIsHeader(patchNormal, Text())) {
    PushBack();
    return false;
  }
  TTextPatchReadRange left, right;
  const std::int64_t leftColumn = FColumn;
  ParseRange(0, left);
  const std::string_view rest = Rest();
  const char command = rest.empty() ? '\0' : rest[0];
  if (command != 'a' && command != 'c' && command != 'd') ParseError();
  Drop(1);
  const std::int64_t rightColumn = FColumn;
  ParseRange(1, right);
  if (!Rest().empty()) ParseError();
  // The left number of an "a" command names the line to insert after, not a line of the hunk. For
  // "5a6,7" left was 4 to 4; raising First and Running empties it, while right stays 5 to 6. A "d"
  // command does the same to the right side.
  if (command == 'a') left.First = left.Running = TextPatchNone;
  if (command == 'd') right.First = right.Running = TextPatchNone;
  // Checked only now that the command has emptied its side; otherwise the position given by "a" or
  // "d" would count as a used line.
  CheckRising(0, left, leftColumn);
  CheckRising(1, right, rightColumn);
  TTextPatchMapSection section;
  SectionBegin(Item, section);
  const auto block = [&](int Side, TTextPatchReadRange& Range, std::string_view Prefix) {
    while (!Range.Complete()) {
      Read();
      if (!Text().starts_with(Prefix)) ParseError();
      AddLine(Item, Side, Range, Text().substr(2));
      NoNewlineCheck(Item, Side == 0, Side == 1);
    }
  };
  if (command != 'a') block(0, left, "< ");
  if (command == 'c') {
    Read();
    if (Text() != "---") ParseError();
  }
  if (command != 'd') block(1, right, "> ");
  SectionEnd(Item, section, left, right);
  return true;
}

void TTextPatchReader::HeaderSplit(std::string_view S, std::string& Spec, std::string& Desc) const
{
  S.remove_prefix(std::min<std::size_t>(4, S.size()));
  // The name ends at the first tab, so names with spaces stay whole. Without a tab the rest of the
  // line is the name and the description is empty.
  const std::size_t tab = S.find('\t');
  if (tab == std::string_view::npos) {
    Spec = std::string(S);
    Desc.clear();
  } else {
    Spec = std::string(S.substr(0, tab));
    Desc = std::string(S.substr(tab + 1));
  }
}

void TTextPatchReader::FileHeader(TTextPatchItem& Item, const std::string& Description, std::size_t Number)
{
  if (FKind == patchNormal) {
    // A normal diff has no file header, so names come from the last non-empty line before the
    // hunk. "diff -r old/a.c new/a.c" gives old/a.c and new/a.c. If that does not leave two words,
    // the whole line serves both sides, and with no line at all the item's number does.
    const std::string desc = Description.empty() ? std::to_string(Number) : Description;
    std::vector<std::string_view> words;
    std::string_view s = desc;
    while (!s.empty()) {
      const std::size_t space = s.find(' ');
      words.push_back(s.substr(0, space));
      s = space == std::string_view::npos ? std::string_view() : s.substr(space + 1);
    }
    if (!words.empty() && words[0] == "diff") words.erase(words.begin());
    else words.clear();
    // Removes options, and the empty words that repeated spaces leave.
    std::erase_if(words, [](std::string_view W) { return W.empty() || W[0] == '-'; });
    if (words.size() == 2) {
      Item.Specs = {std::string(words[0]), std::string(words[1])};
    } else {
      Item.Specs = {desc, desc};
    }
    // The header is the first hunk line.
    PushBack();
  } else {
    HeaderSplit(Text(), Item.Specs[0], Item.Descs[0]);
    Read();
    if (!Text().starts_with(FKind == patchContext ? "--- " : "+++ ")) ParseError();
    HeaderSplit(Text(), Item.Specs[1], Item.Descs[1]);
  }
  // A side that does not exist in the patch gets an empty spec.
  for (std::string& spec : Item.Specs)
    if (spec == "/dev/null") spec.clear();
}

void TTextPatchReader::Run(TTextPatchItemDynArray& Items, TFilePatchKind& Kind)
{
  std::string description;
  // The first header decides the kind.
  for (;;) {
    Read();
    // Comes before the header test: a header on the last line has no hunk after it, so such a
    // patch is unsupported as well.
    if (AtLast()) throw EVtException(VtLoadResString(STextPatchUnsupported));
    bool found = false;
    for (TFilePatchKind kind : {patchNormal, patchContext, patchUnified})
      if (TextPatchIsHeader(kind, Text())) {
        FKind = kind;
        found = true;
        break;
      }
    if (found) break;
    if (!Text().empty()) description = FLine.Text;
  }
  Kind = FKind;
  for (;;) {
    TTextPatchItem item;
    item.Texts = FTexts;
    // Line numbers start afresh with each file, so the rising check must not carry over.
    FPrevLast = {-1, -1};
    FileHeader(item, description, Items.size() + 1);
    while (!AtLast() && ProcessSection(item)) {
    }
    for (auto& lines : item.Lines) lines.shrink_to_fit();
    item.Sections.shrink_to_fit();
    // Added only once its hunks are complete. If a later file fails to parse, the files before it
    // are already in the caller's list and can still be shown.
    Items.push_back(std::move(item));
    if (AtLast()) break;
    description.clear();
    bool next = false;
    while (!next) {
      Read();
      // Skips lines between files until a header of the same kind. The last non-empty line passed
      // on the way becomes the description that FileHeader uses for a normal diff.
      if (TextPatchIsHeader(FKind, Text()) && !AtLast()) next = true;
      else if (AtLast()) break;
      else if (!Text().empty()) description = FLine.Text;
    }
    if (!next) break;
  }
}

}  // namespace

void TextPatchRead(TStream& Stream, TVtCodePage CodePage, TTextPatchItemDynArray& Items, TFilePatchKind& Kind,
                   TJob* Job)
{
  Items.clear();
  Kind = patchNormal;
  TTextPatchReader reader(Stream, CodePage, Job);
  // Runs on an exception too, since the items read up to then are kept.
  const auto shrink = VtOnScopeExit([&] { Items.shrink_to_fit(); });
  reader.Run(Items, Kind);
}

// ---------------------------------------------------------------------------
// Layout

std::int32_t TTextPatchLayout::FileLineOf(std::int32_t I) const
{
  if (FileLines.empty()) return 0;
  // Out of range indexes are held to the first and last entry. A placeholder gives the first file
  // line of the stretch it stands for.
  if (I < 0) return FileLines.front();
  return FileLines[static_cast<std::size_t>(std::min<std::int32_t>(I, Count() - 1))];
}

std::int32_t TTextPatchLayout::ListIndexOf(std::int32_t Line) const
{
  if (FileLines.empty()) return 0;
  const auto it = std::upper_bound(FileLines.begin(), FileLines.end(), Line);
  return it == FileLines.begin() ? 0 : static_cast<std::int32_t>(it - FileLines.begin() - 1);
}

void TextPatchLayout(const TTextPatchItem& Item, int Side, TTextPatchLayout& Layout)
{
  const auto& lines = Item.Lines[static_cast<std::size_t>(Side)];
  Layout.FileLines.clear();
  Layout.ListIndex.clear();
  Layout.Shown.clear();
  Layout.ListIndex.reserve(lines.size());
  std::int64_t next = 0;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::int32_t line = lines[k].LineIndex;
    // The reader gives rising lines; a stretch the patch skips is one
    // placeholder.
    if (line > next) {
      Layout.FileLines.push_back(static_cast<std::int32_t>(next));
      Layout.Shown.push_back(-1);
    }
    Layout.ListIndex.push_back(static_cast<std::int32_t>(Layout.FileLines.size()));
    Layout.FileLines.push_back(line);
    Layout.Shown.push_back(static_cast<std::int32_t>(k));
    next = std::int64_t{line} + 1;
  }
  // The end-of-file row is added even when the side has no lines, so a finished layout is never
  // empty; Layout() relies on that to tell whether one was made.
  Layout.FileLines.push_back(static_cast<std::int32_t>(std::min<std::int64_t>(next, TextPatchNone)));
  Layout.Shown.push_back(-1);
}

TTextPatchListSections TextPatchListSections(const TTextPatchItem& Item, const TTextPatchLayout& Left,
                                             const TTextPatchLayout& Right)
{
  const TTextPatchLayout* layouts[2] = {&Left, &Right};
  TTextPatchListSections sections;
  sections.reserve(Item.Sections.size());
  for (std::size_t i = 0; i < Item.Sections.size(); ++i) {
    const TTextPatchMapSection& section = Item.Sections[i];
    TTextPatchListSection out;
    for (std::size_t s = 0; s < 2; ++s) {
      const TTextPatchLayout& layout = *layouts[s];
      // First and Count refer to the item's lines; ListIndex carries them over to list rows, past
      // the placeholders.
      if (section.Count[s] > 0) {
        out.Start[s] = layout.ListIndex[static_cast<std::size_t>(section.First[s])];
        out.Stop[s] = layout.ListIndex[static_cast<std::size_t>(section.First[s] + section.Count[s] - 1)];
      } else {
        // No line of this side: an empty range where the next line goes.
        const std::size_t at = static_cast<std::size_t>(section.First[s]);
        // When no line follows, the position is the end-of-file row.
        out.Start[s] = at < layout.ListIndex.size() ? layout.ListIndex[at] : layout.Count() - 1;
        out.Stop[s] = out.Start[s] - 1;
      }
    }
    // False only for a first hunk at the very top of both files. A new file, "@@ -0,0 +1,3 @@",
    // has left start -1 and therefore counts as separated.
    out.Separated = !(i == 0 && section.Start[0] == 0 && section.Start[1] == 0);
    sections.push_back(out);
  }
  return sections;
}

// ---------------------------------------------------------------------------
// The side contents

void TTextContent::ProcessPatchLeftRun(TJob* Job, TTextPatchItemDynArray& Items, TFilePatchKind& Kind, bool& Read)
{
  Read = false;
  SetErrorMsg({});
  try {
    if (GetNeeds(0)) {
      ProcessNeedRun(Job, 0);
      SetNeeds(0, false);
    }
    if (!GetNeeds(1)) return;
    // Set before the reading starts, so that after a failure that is kept the caller still
    // replaces its old items by those read so far.
    Read = true;
    Items.clear();
    // The patch file's bytes (converted when the format says so).
    ProcessNeedRun(Job, 1);
    if (IVfsEntry* entry = Entry()) Session().ResetNeedsReload(entry);
    TStream* source = Stream() ? Stream() : &GetTmpStream();
    source->SetPosition(0);
    {
      // The stream is released also when parsing throws.
      const auto release = VtOnScopeExit([this] { SetStreamNil(); });
      TextPatchRead(*source, ParseCodePage(), Items, Kind, Job);
    }
    SetNeeds(1, false);
  } catch (const Exception& e) {
    if (NeedsRaise(e)) throw;
  } catch (const std::exception&) {
    const std::shared_ptr<Exception> captured = VtCaptureException();
    if (!captured || NeedsRaise(*captured)) throw;
  }
  // A failure kept: the files read before it are still shown.
  if (!ErrorMsg().empty() && !Items.empty())
    for (int need = 2; need <= NeedHigh() && need < NeedCount(); ++need) SetNeeds(need, true);
}

void TTextContent::ProcessPatchRightRun(TJob* /*Job*/)
{
  // The right side has no file of its own to read: its lines come from the patch the left side
  // read, so needs 0 and 1 are simply met.
  SetErrorMsg({});
  SetNeeds(0, false);
  SetNeeds(1, false);
}

bool TTextContent::ProcessPatchLoadRun(TJob* Job, const TTextPatchItem& Item, TTextPatchLayout& Layout)
{
  // Returns false without touching Layout, and the caller then keeps the one it has.
  if (!GetNeeds(2)) return false;
  try {
    // The loaded list must have exactly one line per layout row, the end-of-file row included,
    // because rows of the map and line numbers are looked up by the same index.
    const int side = GetSide() == fsLeft ? 0 : 1;
    TextPatchLayout(Item, side, Layout);
    const std::vector<TTextPatchConItem>& lines = Item.Lines[static_cast<std::size_t>(side)];
    {
      std::scoped_lock lock(Session().LockObject());
      TTextConLineList& list = GetList2();
      list.Clear();
      // Every list line but the end-of-file one: a shown line, or one
      // placeholder for a stretch the patch skips.
      for (std::int32_t i = 0; i + 1 < Layout.Count(); ++i) {
        const std::int32_t shown = Layout.Shown[static_cast<std::size_t>(i)];
        if (shown >= 0) list.LoadAdd(std::string(Item.Text(side, static_cast<std::size_t>(shown))), leLF);
        else list.LoadAdd({}, leFake);
      }
      // The last line loaded is the last line of the file when the patch says it has no newline.
      // With no lines there is no ending to remove.
      if (Item.NoNewline[static_cast<std::size_t>(side)] && !lines.empty()) list.LoadRemoveEnding();
      list.LoadAdd({}, leNone);
    }
    SetNeeds(2, false);
    // The later needs run in rising order on the lines just loaded, and each is cleared only after
    // it has succeeded.
    for (int need = 3; need <= NeedHigh() && need < NeedCount(); ++need) {
      if (!GetNeeds(need)) continue;
      ProcessNeedRun(Job, need);
      SetNeeds(need, false);
    }
  } catch (const Exception& e) {
    if (NeedsRaise(e)) throw;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------------------
// The map's rows

namespace {

// Collects the aligner's runs of one hunk as rows.
struct TTextPatchHunkRows {
  std::vector<std::array<std::int32_t, 3>> Rows;

  // A negative Src or Tgt means a gap on that side. Src 4, Tgt -1, Amt 2 adds the rows {4, -1, -1}
  // and {5, -1, -1}; the third side is always without a line.
  void Add(void* /*Sender*/, TJob* /*Job*/, std::int32_t Src, std::int32_t Tgt, std::int32_t Amt)
  {
    for (std::int32_t k = 0; k < Amt; ++k) Rows.push_back({Src >= 0 ? Src + k : -1, Tgt >= 0 ? Tgt + k : -1, -1});
  }
};

// Appends the rows of one patch file to Map, each hunk aligned on its own
// (an empty row before each, except a first hunk starting at line 0 on both
// sides); then the compare information, and the needs are cleared.
void TextPatchMapRun(TTextMap& Map, TJob* Job, const TTextPatchListSections& Sections)
{
  TTextMapAlignLines aligner(Map, fsLeft, fsRight);
  TTextPatchHunkRows hunk;
  for (const TTextPatchListSection& section : Sections) {
    if (Job) CheckForCancel(Job);
    hunk.Rows.clear();
    // The empty row keeps hunks apart that are not neighbours in the files.
    if (section.Separated) hunk.Rows.push_back({-1, -1, -1});
    const bool left = section.Stop[0] >= section.Start[0], right = section.Stop[1] >= section.Start[1];
    if (left && right) {
      aligner.Run(Job, VtMethod<&TTextPatchHunkRows::Add>(&hunk), section.Start[0], section.Start[1], section.Stop[0],
                  section.Stop[1]);
    } else {
      // A hunk of one side only needs no alignment.
      for (int s = 0; s < 2; ++s)
        for (std::int32_t line = section.Start[static_cast<std::size_t>(s)];
             line <= section.Stop[static_cast<std::size_t>(s)]; ++line)
          hunk.Rows.push_back({s == 0 ? line : -1, s == 1 ? line : -1, -1});
    }
    // The lock is taken per hunk and only to add the finished rows, so the alignment, the slow
    // part, runs without it.
    std::scoped_lock lock(Map.Session().LockObject());
    for (const std::array<std::int32_t, 3>& row : hunk.Rows) Map.AddRow(row);
  }
  {
    std::scoped_lock lock(Map.Session().LockObject());
    Map.UpdateCompareInfo(-1);
  }
  Map.ClearNeeds();
}

}  // namespace

// ---------------------------------------------------------------------------
// The session

void TTextPatchSession::ProcessChangesEx()
{
  // A final newline missing on one side differs only in the line ending, so it shows as a change
  // only if endings are compared. Set before the inherited call, which works with the rules.
  GetRules().SetCompareEndings(true);
  TInherited::ProcessChangesEx();
}

void TTextPatchSession::JobsCreate(TJobContext* Context, TJobOptions Options)
{
  if (!Options.Contains(joImmediateMode)) JobStatusChanged();
  JobCreate(Context, Options, "ProcessPatch", VtMethod<&TTextPatchSession::ProcessPatchRun>(this), true, 0, {});
}

void TTextPatchSession::ProcessPatchRun(void* /*Sender*/, TJob* Job)
{
  TTextContent* left = GetCon(fsLeft);
  TTextContent* right = GetCon(fsRight);
  if (!left || !right) return;
  // The patch is parsed into local items without the lock and moved into the session in one step,
  // so the getters do not meet a half-read list.
  TTextPatchItemDynArray items;
  TFilePatchKind kind = patchNormal;
  bool read = false;
  left->ProcessPatchLeftRun(Job, items, kind, read);
  if (read) {
    std::scoped_lock lock(LockObject());
    FItems = std::move(items);
    FKind = kind;
    // The old layouts describe lines of the items just replaced.
    FLayouts = {};
  }
  right->ProcessPatchRightRun(Job);
  // The items change only here and on the main thread while no job runs.
  if (FItems.empty()) return;
  // A new patch is shown from both sides.
  if (read)
    for (int need = 2; need <= right->NeedHigh() && need < right->NeedCount(); ++need) right->SetNeeds(need, true);
  // SetPatchIndex bounds the index only from below, and a newly read patch may have fewer files
  // than the last, so the upper bound is applied here.
  FIndex = std::clamp<std::int32_t>(FIndex, 0, static_cast<std::int32_t>(FItems.size()) - 1);
  const TTextPatchItem& item = FItems[static_cast<std::size_t>(FIndex)];
  // Before the sides load, so that their text is processed in the format found for the item's
  // names.
  ItemFormatsOpen(Job, item);
  TTextContent* sides[2] = {left, right};
  for (std::size_t s = 0; s < 2; ++s) {
    TTextPatchLayout layout;
    if (!sides[s]->ProcessPatchLoadRun(Job, item, layout)) continue;
    std::scoped_lock lock(LockObject());
    FLayouts[s] = std::move(layout);
  }
  TTextMap& map = GetMap();
  // Rows are rebuilt only when the map asks for its items; for any other need the existing rows
  // are kept and just compared again.
  if (map.Needs().Contains(needMapItems)) {
    TextPatchMapRun(map, Job, TextPatchListSections(item, FLayouts[0], FLayouts[1]));
  } else if (!map.Needs().Empty()) {
    {
      std::scoped_lock lock(LockObject());
      map.UpdateCompareInfo(-1);
    }
    map.ClearNeeds();
  }
  if (auto* filtered = dynamic_cast<TTextFiltered*>(&GetFiltered())) {
    std::scoped_lock lock(LockObject());
    filtered->ProcessPatch();
  }
}

void TTextPatchSession::ItemFormatsOpen(TJob* Job, const TTextPatchItem& Item)
{
  TFileStringArray specs;
  specs[fsLeft] = Item.Specs[0];
  specs[fsRight] = Item.Specs[1];
  const auto open = [this, &specs](TJob* /*Job*/) {
    TFileFormatManager& formats = FileFormatManager();
    // The names and the formats opened from them agree.
    const std::scoped_lock lock(formats);
    const TFileStringArray names = GetDetectedFormatNameArray(specs);
    // The patch file was read already: a reading setting of the item's
    // format (conversion, code page, line length) concerns the item's text
    // and must not have the patch read again, through that conversion, at
    // the next run. The later needs it sets stay: the item's text loads and
    // tokenizes in the new format.
    std::array<bool, 2> reread{};
    for (TFileSide side : {fsLeft, fsRight})
      if (const TTextContent* con = GetCon(side)) reread[side] = con->GetNeeds(1);
    for (TFileSide side : {fsLeft, fsRight})
      if (TTextFormat* format = GetFormats(side)) format->Open(names[side]);
    for (TFileSide side : {fsLeft, fsRight})
      if (TTextContent* con = GetCon(side); con && !reread[side]) con->SetNeeds(1, false);
  };
  // A format's change fires property and row notices, which belong to the
  // main thread; run at once, the caller's thread owns the session.
  if (!Job || Job->Options().Contains(joImmediateMode)) open(Job);
  else Job->Synchronize(open);
}

void TTextPatchSession::NeedsChanged()
{
  TInherited::NeedsChanged();
  const TTextContent* left = GetCon(fsLeft);
  // A pending need 1 on the left means the patch will be read again, so the items of the old one
  // are dropped at once.
  if (!left || !left->GetNeeds(1)) return;
  {
    std::scoped_lock lock(LockObject());
    // With nothing to drop there is no notice, so repeated need changes fire the event just once.
    if (FItems.empty()) return;
    FItems.clear();
    FLayouts = {};
  }
  // Called after the lock's block has ended, so the handler does not run under this lock.
  if (OnPatchChanged) OnPatchChanged(this);
}

void TTextPatchSession::JobStatusCompleting(TJobContextStatus Status)
{
  // The rows of the files read stay shown, also when the patch failed
  // after them.
  if (Status == jcsSuccess) GetFiltered().ClearNeeds();
  TInherited::JobStatusCompleting(Status);
  if (Status != jcsSuccess) return;
  const std::int32_t mapRows = GetMap().Count(), shown = GetFiltered().Count();
  // Both count notices fall within one update, which the scope guard ends even if a notice throws.
  Updating(true);
  const auto updated = VtOnScopeExit([this] { Updating(false); });
  if (mapRows > 0) CountChanged(tsMap, 0, mapRows);
  if (shown > 0) CountChanged(tsIn, 0, shown);
}

int TTextPatchSession::GetPatchCount() const
{
  // LockObject is not const, hence the cast; the locked read changes nothing in the session.
  std::scoped_lock lock(const_cast<TTextPatchSession*>(this)->LockObject());
  return static_cast<int>(FItems.size());
}

int TTextPatchSession::GetPatchIndex() const { return FIndex; }

void TTextPatchSession::SetPatchIndex(int Value)
{
  // The running job uses FIndex and a reference into the items, so it must have stopped before the
  // index changes.
  CancelAndWaitFor();
  FIndex = std::max(Value, 0);
  // Starting at need 2 loads the other item from the patch already in memory, without reading the
  // file again.
  SetConNeeds(fsLeft, 2);
  SetConNeeds(fsRight, 2);
}

TFilePatchKind TTextPatchSession::GetPatchKind() const { return FKind; }

std::string TTextPatchSession::GetPatchItemDescs(TFileSide Side, int Index) const
{
  std::scoped_lock lock(const_cast<TTextPatchSession*>(this)->LockObject());
  // Sides beyond the right and indexes out of range give an empty string. Otherwise the text is
  // copied while the lock is held.
  if (Side > fsRight || Index < 0 || static_cast<std::size_t>(Index) >= FItems.size()) return {};
  return FItems[static_cast<std::size_t>(Index)].Descs[static_cast<std::size_t>(Side)];
}

std::string TTextPatchSession::GetPatchItemSpecs(TFileSide Side, int Index) const
{
  std::scoped_lock lock(const_cast<TTextPatchSession*>(this)->LockObject());
  if (Side > fsRight || Index < 0 || static_cast<std::size_t>(Index) >= FItems.size()) return {};
  return FItems[static_cast<std::size_t>(Index)].Specs[static_cast<std::size_t>(Side)];
}

// Returns null for a side without a layout. The pointer leads into FLayouts, which the job
// replaces, so callers hold the lock while they use it.
const TTextPatchLayout* TTextPatchSession::Layout(TFileInSide Side) const
{
  if (Side > fsRight) return nullptr;
  const TTextPatchLayout& layout = FLayouts[static_cast<std::size_t>(Side)];
  return layout.FileLines.empty() ? nullptr : &layout;
}

std::int32_t TTextPatchSession::GetPatchLineNumber(TFileInSide Side, std::int32_t ListIndex) const
{
  std::scoped_lock lock(const_cast<TTextPatchSession*>(this)->LockObject());
  const TTextPatchLayout* layout = Layout(Side);
  // Before a layout exists, list indexes and file lines are taken to be the same.
  return layout ? layout->FileLineOf(ListIndex) : ListIndex;
}

std::int32_t TTextPatchSession::GetPatchListIndex(TFileInSide Side, std::int32_t Line) const
{
  std::scoped_lock lock(const_cast<TTextPatchSession*>(this)->LockObject());
  const TTextPatchLayout* layout = Layout(Side);
  return layout ? layout->ListIndexOf(Line) : Line;
}

std::int32_t TTextPatchSession::GetPatchLineCount(TFileInSide Side) const
{
  std::scoped_lock lock(const_cast<TTextPatchSession*>(this)->LockObject());
  const TTextPatchLayout* layout = Layout(Side);
  // The last entry is the end-of-file row, numbered one past the last shown line. If that line is
  // 12, the entry is 13 and the count 14, the end-of-file row included.
  return layout ? layout->FileLines.back() + 1 : 0;
}
