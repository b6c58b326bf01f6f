// Patch reading: normal, context and unified patches read into patch items,
// one per file the patch touches, and one item laid out as the lines of a
// Text Patch session's side.
//
// A patch is outside input and is read as hostile:
// - numbers are read as checked 64-bit values; a line number, a count or an
//   index that does not fit below 2^31 - 1 is a parsing error at the
//   number's column;
// - each side's hunks must rise without overlapping (a hunk's lines start
//   after the previous hunk's last line of that side), else a parsing error;
// - nothing is sized from a header's count: arrays grow with the lines read,
//   so memory stays proportional to the patch's size;
// - a line longer than TextPatchMaxLine UTF-16 units is a parsing error;
// - the file names in headers are only names: nothing here opens, resolves
//   or writes them.
//
// A side is laid out sparsely (TextPatchLayout): the lines the patch shows
// keep their order, and each stretch of lines it does not show becomes one
// placeholder line carrying its length (through the layout's file line
// numbers), so a hunk at line 2,000,000,000 costs one list line, not two
// thousand million.
#pragma once

#include "DvFileSessionHelpers.h"
#include "VtStrProcs.h"
#include "VtCodePage.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TJob;
class TStream;

inline constexpr TVtResourceString STextPatchUnsupported{"dvsession.sfileunsupported", "Unsupported Type"};
inline constexpr TVtResourceString STextPatchEncodingError{"dvsession.scodepageerror", "File Encoding Error (Line %d)"};
inline constexpr TVtResourceString STextPatchParseError{"dvsession.sparseerror", "Parsing Error (%0:d: %1:d)"};

// The longest patch line read, in UTF-16 units.
inline constexpr std::int32_t TextPatchMaxLine = 1 << 20;
// Line numbers and indices stay below this.
inline constexpr std::int64_t TextPatchMaxIndex = 2147483647;

// The texts of a patch's lines, back to back in blocks that never move
// (a patch's lines cost no allocation each); shared by the items read
// together and never changed after reading.
class TTextPatchTexts {
public:
  TTextPatchTexts() = default;
  ~TTextPatchTexts();
  TTextPatchTexts(const TTextPatchTexts&) = delete;
  TTextPatchTexts& operator=(const TTextPatchTexts&) = delete;

  // Blocks grow with what was kept, from 64 KB up to one large page (2 MB,
  // on large pages), so a small patch stays small.
  static constexpr std::size_t FirstBlock = std::size_t{1} << 16;
  // A copy of S that stays where it is.
  const char* Add(std::string_view S);

private:
  struct TBlock {
    char* Data;
    std::size_t Size;
  };
  std::vector<TBlock> FBlocks;
  std::size_t FKept = 0;
  char* FNext = nullptr;
  std::size_t FLeft = 0;
};

// One line a patch shows of a side's version: its text (UTF-8, without the
// patch's prefix) is Length bytes at Data, kept by the item's Texts.
struct TTextPatchConItem {
  std::int32_t LineIndex = 0;  // 0-based line of that side's file
  std::uint32_t Length = 0;
  const char* Data = nullptr;

  std::string_view Text() const { return {Data, Length}; }
};

// One hunk: per side (left, right) the range of 0-based file lines, both
// ends included; a side without lines has Stop = Start - 1 (in the normal
// style Start = 2147483647). First and Count place the hunk's lines in the
// item's Lines of that side.
struct TTextPatchMapSection {
  std::array<std::int32_t, 2> Start{0, 0};
  std::array<std::int32_t, 2> Stop{-1, -1};
  std::array<std::int32_t, 2> First{0, 0};
  std::array<std::int32_t, 2> Count{0, 0};
};

// One file of a patch.
struct TTextPatchItem {
  std::array<std::vector<TTextPatchConItem>, 2> Lines;
  // The last line shown has no line ending.
  std::array<bool, 2> NoNewline{false, false};
  // The header's text after its first tab (typically a date).
  std::array<std::string, 2> Descs;
  std::vector<TTextPatchMapSection> Sections;
  // The file names of the header; empty for "/dev/null".
  std::array<std::string, 2> Specs;
  // Where the texts of Lines are kept.
  std::shared_ptr<const TTextPatchTexts> Texts;

  // The text of line K of Side.
  std::string_view Text(int Side, std::size_t K) const { return Lines[static_cast<std::size_t>(Side)][K].Text(); }
};
using TTextPatchItemDynArray = std::vector<TTextPatchItem>;

// Reads the patch in Stream (CodePage as the line reader takes it, CP_DETECT
// to detect) into Items and Kind. Raises EVtException: "Unsupported Type"
// without a recognisable header, "Parsing Error (line: column)", "File
// Encoding Error (Line n)"; Items then holds the files completed before the
// failure. Job (may be nullptr) is checked for cancellation.
void TextPatchRead(TStream& Stream, TVtCodePage CodePage, TTextPatchItemDynArray& Items, TFilePatchKind& Kind,
                   TJob* Job = nullptr);

// One side of an item as list lines.
struct TTextPatchLayout {
  // Per list line the first file line it stands for: a placeholder stands
  // for FileLines[i + 1] - FileLines[i] lines; the end-of-file line's entry
  // is one past the last line shown.
  std::vector<std::int32_t> FileLines;
  // Per shown line (the item's Lines of the side) its list index.
  std::vector<std::int32_t> ListIndex;
  // Per list line the shown line it holds, -1 for a placeholder and the
  // end-of-file line.
  std::vector<std::int32_t> Shown;

  std::int32_t Count() const { return static_cast<std::int32_t>(FileLines.size()); }
  // The file line of list line I; past the end, the end-of-file line's.
  std::int32_t FileLineOf(std::int32_t I) const;
  // The list line standing for file line Line (a placeholder's for an
  // unshown line; the end-of-file line past the last one).
  std::int32_t ListIndexOf(std::int32_t Line) const;
};

// Lays Side (0 left, 1 right) of Item out.
void TextPatchLayout(const TTextPatchItem& Item, int Side, TTextPatchLayout& Layout);

// A hunk in list indices of both laid-out sides (an empty side: Stop =
// Start - 1); Separated: an empty row goes before it.
struct TTextPatchListSection {
  std::array<std::int32_t, 2> Start{0, 0};
  std::array<std::int32_t, 2> Stop{-1, -1};
  bool Separated = true;
};
using TTextPatchListSections = std::vector<TTextPatchListSection>;

// The item's hunks over the two layouts.
TTextPatchListSections TextPatchListSections(const TTextPatchItem& Item, const TTextPatchLayout& Left,
                                             const TTextPatchLayout& Right);
