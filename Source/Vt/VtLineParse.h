// Lines of text: the line records every text component shares, a splitter for
// strings in memory, the line reader that turns a byte stream of any supported
// encoding into UTF-8 lines with their exact endings, and the line writer that
// encodes such lines back into a code page.
#pragma once

#include "VtClasses.h"
#include "VtCodePage.h"
#include "VtStreams.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// ---------------------------------------------------------------------------
// Line records

// The ending of one line.
enum TVtLineEnding : std::uint8_t {
  leNone,    // the last line of a text, which has no ending
  leCRLF,
  leLF,
  leCR,
  leCRCRLF,
  leFake,    // the line was cut at the length limit; the text goes on in the next line
};

// The characters of each ending.
inline constexpr std::array<std::string_view, 6> SLineEnding = {"", "\r\n", "\n", "\r", "\r\r\n", ""};

// A line: its UTF-8 text and the ending that followed it. Empty text with
// leNone is the end marker.
struct TVtLine {
  std::string Text;
  TVtLineEnding Ending = leNone;

  void Init(std::string AText, TVtLineEnding AEnding);
  bool GetIsEmpty() const { return Text.empty() && Ending == leNone; }
  // Takes the first line off S: the text up to the first CR or LF and its
  // ending, or all of S with leNone.
  void Next(std::string& S);

  friend bool operator==(const TVtLine&, const TVtLine&) = default;
};
using PVtLine = TVtLine*;
using TVtLineDynArray = std::vector<TVtLine>;

inline const TVtLine NilLine{};

// The same record with UTF-16 text, for the editors.
struct TVtLineW {
  std::u16string Text;
  TVtLineEnding Ending = leNone;

  void Init(std::u16string AText, TVtLineEnding AEnding);
  bool GetIsEmpty() const { return Text.empty() && Ending == leNone; }
  // The text length plus 1 for the ending; 0 for the end marker.
  int GetCount() const { return GetIsEmpty() ? 0 : static_cast<int>(Text.size()) + 1; }

  friend bool operator==(const TVtLineW&, const TVtLineW&) = default;
};

// All lines of a string; the last element has leNone (an empty string gives
// one end marker, a string ending in LF its lines and an end marker).
TVtLineDynArray VtStrToLines(std::string_view S);

// ---------------------------------------------------------------------------
// TVtLineParser: reads the lines of a stream.
//
// The encoding is detected on the first block (byte-order marks, UTF-16
// without a mark, an XML declaration), or later on the first block holding a
// byte above 127; until then the text is read as UTF-8, which ASCII is.
// Blocks of 64 KiB are read; UTF-8 is validated and passed through, UTF-16 is
// decoded here, single- and double-byte code pages through byte tables made
// from their converters, any other code page through one converter kept for
// the reader, a line at a time. Endings
// (LF, CR LF, CR, CR CR LF) and characters are recognised across block
// boundaries. Bytes that do not decode become U+FFFD and set CodePageError;
// a UTF-8 character cut by the end of the stream becomes one U+FFFD and is
// no error (a file cut while it was written).
//
// Set the public options between construction and the first NextLine,
// GetCodePage or GetPos. Neither stream is owned.

// A position in the reader: the stream offset of the current block and the
// index of the next unit in it (bytes, or UTF-16 units for UTF-16).
struct TVtLineParserPos {
  std::int64_t Offset = 0;
  std::int32_t Index = 0;

  friend bool operator==(const TVtLineParserPos&, const TVtLineParserPos&) = default;
};

// Asked after each line whether its ending belongs to the text (AIgnored is
// false on entry); an ignored ending is appended to the text and the line
// goes on.
using TVtLineEndingIgnoredEvent = TVtMethodEvent<const TVtLine&, bool&>;

class TVtLineParser {
public:
  static constexpr std::int32_t BlockSize = 131072;

  // Positions the stream at 0 and takes its size; nothing is read yet.
  explicit TVtLineParser(TStream& AStream);
  TVtLineParser(const TVtLineParser&) = delete;
  TVtLineParser& operator=(const TVtLineParser&) = delete;
  ~TVtLineParser();

  // The next line; the end marker once the text is used up, and on every
  // later call.
  TVtLine NextLine();
  // The same into Line, reusing its text's storage.
  void NextLine(TVtLine& Line);
  // Goes past the next line and answers its ending, reading its text (into
  // Scratch) only when the line is not a plain one of a mapped block.
  TVtLineEnding SkipLine(TVtLine& Scratch);
  // Goes past at most Max lines that SkipLine would take from the mapped
  // block without reading their text, writing their endings to Endings;
  // answers how many (0: the next line is not such a line).
  std::int32_t SkipMappedLines(std::int32_t Max, TVtLineEnding* Endings);
  // Reads at most Limit UTF-16 units of one line into Line and lowers Limit
  // by what was read; a piece cut by the limit ends leFake.
  void NextLineEx(std::int32_t& Limit, TVtLine& Line);

  // The code page found (its mark variant when the stream began with a
  // mark), reading the first block when none was read; a pending detection
  // answers UTF-8.
  TVtCodePage GetCodePage();
  TVtLineParserPos GetPos();
  // Goes back (or forward) to a position GetPos answered; with units of one
  // byte, to any that stands for the same offset.
  void SetPos(const TVtLineParserPos& Pos);
  // Releases the source: further reads come from the copy stream. Fires OnCopied.
  void Copied();
  // Whether the lines from here on are what VtScanPlainLines finds in the
  // stream's bytes, given CharPerLine: UTF-8 (ASCII while the code page is
  // still to be detected, AsciiOnly then: a byte above 127 would decide it),
  // read without a Ctrl-Z end or endings asked about, where the vector map
  // runs. Reads the first block when none was read.
  bool ScansPlain(bool& AsciiOnly);

  TStream* Stream() const { return FStream; }

  // Line length limit in UTF-16 units; 0 for none.
  std::int32_t CharPerLine = 0;
  // Set by the owner: a code page, a mark variant or CP_DETECT. After the
  // first block: the code page found, CP_DETECT while still pending.
  TVtCodePage CodePage = CP_DETECT;
  // A Ctrl-Z (26) ends the text.
  bool CtrlZIsEOF = false;
  // Set, and never cleared, once bytes were replaced by U+FFFD.
  bool CodePageError = false;
  // When the code page was guessed from the statistics of a block (no mark,
  // no UTF-16, no UTF-8, nothing the owner set; VtCodePageIsGuess): that
  // block, so that an owner reading several texts can weigh them together
  // (VtSharedCodePage). Empty otherwise.
  std::string CodePageSample;
  // Receives a copy of the source while it is read.
  TStream* CopyStream = nullptr;

  TNotifyEvent OnCodePageChanged;  // a block changed the code page reported
  TNotifyEvent OnCopied;           // the copy is complete (or the reading was cut short)
  TVtLineEndingIgnoredEvent OnEndingIgnored;
  TNotifyEvent OnIsBinary;         // the first block looks binary

private:
  enum class TStop { Ending, Limit, BlockEnd };

  bool NextMappedLine(std::int32_t& From, std::int32_t& To, TVtLineEnding& Ending);

  bool Read();
  void DetectFirstBlock(const std::uint8_t* P, std::int32_t N);
  void EnsureFirstBlock();
  std::int64_t ReadFully(std::uint8_t* P, std::int64_t Count);
  void ReadPiece(std::int32_t& Limit, TVtLine& Line);
  TStop ScanUtf8(std::string& Text, std::int32_t& Units, std::int32_t Budget);
  bool ScanMapped(std::string& Text, std::int32_t& Units, std::int32_t Budget);
  TStop ScanBytes(std::string& Text, std::int32_t& Units, std::int32_t Budget);
  TStop ScanDoubleBytes(std::string& Text, std::int32_t& Units, std::int32_t Budget, std::int32_t End);
  TStop ScanUtf16(std::string& Text, std::int32_t& Units, std::int32_t Budget);
  std::int32_t FindEnding(std::int32_t From);
  void FlushBytes(std::string& Text);
  void ReadEnding(TVtLine& Line);
  bool HasUnits(std::int32_t Count);
  const std::uint8_t* Bytes() const { return FBlock; }
  const char16_t* Units() const { return reinterpret_cast<const char16_t*>(FBlock); }

  TStream* FStream;
  std::int64_t FStreamSize;
  std::int64_t FStreamPos = 0;     // the stream offset after the last block read
  std::int64_t FBlockOffset = 0;   // the stream offset of FBlock[0]
  // The block: unread units of the previous block are kept in front of the
  // new data, so that characters and endings never straddle two blocks.
  std::unique_ptr<char16_t[]> FBuffer;
  std::uint8_t* FBlock = nullptr;
  std::int32_t FCount = 0;         // units in the block
  std::int32_t FIndex = 0;         // the next unit
  std::int32_t FUnitSize = 1;
  bool FAtEnd = false;             // the last read reached the end of the stream
  bool FByteScan = false;          // a single-byte-unit code page other than UTF-8
  TVtCodePage FConvCodePage = CP_UTF8;
  // The next LF, CR and Ctrl-Z in the block at or after the index last asked
  // for; -1 when not looked for yet.
  std::int32_t FNextLF = -1, FNextCR = -1, FNextSub = -1;
  // Byte-scan lines are decoded through the code page's byte table when it
  // has one (FAsciiSame: its bytes below 128 are ASCII), else gathered here
  // and decoded whole through the reader's converter.
  const TVtByteTable* FByteTable = nullptr;
  bool FAsciiSame = false;
  std::unique_ptr<TVtAnsiDecoder> FDecoder;
  std::string FRaw;
  std::vector<char16_t> FWide;
  // A map of a UTF-8 block, made when it is read (where the processor has
  // the vector instructions for it): the length of the block's well-formed
  // prefix, whose lines are taken whole without looking at their bytes
  // again, and the positions of the ending characters in it.
  std::unique_ptr<std::int32_t[]> FStops;
  std::int32_t FStopRoom = 0;
  std::int32_t FStop = 0;          // the first stop not before the index last asked for
  std::int32_t FMapEnd = 0;
};

// ---------------------------------------------------------------------------
// Plain lines scanned apart from a reader: what a TVtLineParser for which
// ScansPlain holds reads in a stretch of a file, read by pread so that the
// stretches of one file can be scanned on threads of their own. Only each
// line's length and ending are kept, in a byte a line mostly.

struct TVtPlainLineScan {
  // The longest stretch scanned at once.
  static constexpr std::int64_t MaxBytes = std::int64_t{1} << 29;
  // A length that stands for one in Long.
  static constexpr std::uint8_t LongLength = 255;
  // Each line's bytes, its ending's included (LongLength and up: in Long).
  std::vector<std::uint8_t> Lengths;
  // The lines of LongLength bytes or more, in order: (line, bytes).
  std::vector<std::pair<std::int32_t, std::int64_t>> Long;
  // The first line's ending, and the lines with another one, in order.
  TVtLineEnding Usual = leNone;
  std::vector<std::pair<std::int32_t, TVtLineEnding>> Odd;
  // Where the lines found end: the stretch's end, the start of a last line
  // without an ending, or of the line the scan stopped at.
  std::int64_t End = 0;

  std::int32_t Count() const { return static_cast<std::int32_t>(Lengths.size()); }
};

struct TVtPlainScanOptions {
  // The reader's; 0 for none.
  std::int32_t CharPerLine = 0;
  // ScansPlain's answer.
  bool AsciiOnly = false;
  // Asked before each block: true ends the scan.
  std::function<bool()> Stopped;
  // Hears how many more lines were found, after each block.
  std::function<void(std::int32_t)> Progress;
};

// The first offset from At on that follows an LF (At itself after one; a
// line starts there whatever the reading began with), Size when none does;
// -1 when the file cannot be read.
std::int64_t VtPlainLineStart(int Handle, std::int64_t At, std::int64_t Size);

// Scans the lines from From (a line start) up to To (VtPlainLineStart's
// answer, or the end of the file), at most MaxBytes, into Scan. Answers
// false, with the lines before it, at the first line that is not plain: UTF-8
// that is not well formed, as long as the line limit or longer, with
// AsciiOnly a byte above 127 (the reader would decide its code page there);
// also when the file cannot be read or Stopped answered true.
bool VtScanPlainLines(int Handle, std::int64_t From, std::int64_t To, const TVtPlainScanOptions& Options,
                      TVtPlainLineScan& Scan);

// What a block's scan works in, kept from block to block.
struct TVtPlainBlockRoom {
  std::unique_ptr<std::uint8_t[]> Lengths;
  std::unique_ptr<std::int32_t[]> Stops;
  std::int32_t Size = 0;

  // Room for a block of N bytes.
  void Fit(std::int32_t N);
};

// VtScanPlainLines over bytes the caller reads and hands on in order, from
// From (a line start) on: a reader that needs the bytes for more than the
// scan reads them once. The whole lines of what is fed are scanned where
// they lie; only a line that the bytes fed cut is kept apart until it ends.
// Scan gets what VtScanPlainLines would give it over the bytes fed.
class TVtPlainLineFeed {
public:
  TVtPlainLineFeed(const TVtPlainScanOptions& AOptions, TVtPlainLineScan& AScan, std::int64_t From);
  TVtPlainLineFeed(const TVtPlainLineFeed&) = delete;
  TVtPlainLineFeed& operator=(const TVtPlainLineFeed&) = delete;

  // The next N bytes: false from the first line that is not plain on (or
  // once Stopped answered true), and no more is taken.
  bool Feed(const char* Bytes, std::size_t N);
  // The stretch ends with the bytes fed: a last line without an ending is
  // left out (Scan.End is its start). False as Feed.
  bool Finish();
  bool Plain() const { return FPlain; }

private:
  // The most scanned in place at once, and the least of a cut line that is
  // scanned before it ends.
  static constexpr std::size_t CutBytes = 131072;

  // Scans P[0, N): answers the cut line's start.
  std::int32_t Scan(const std::uint8_t* P, std::int32_t N, bool Final);

  const TVtPlainScanOptions FOptions;
  TVtPlainLineScan& FScan;
  TVtPlainBlockRoom FRoom;
  std::vector<std::uint8_t> FCut;  // the line the bytes fed cut, from FScan.End
  std::size_t FScanAt = CutBytes;  // the size at which a cut line without an LF is scanned
  std::size_t FTold = 0;           // the lines Progress heard of
  bool FPlain = true;
};

// ---------------------------------------------------------------------------
// TVtLineWriter: writes lines in a code page, 64 KiB at a time.

class TVtLineWriter {
public:
  static constexpr std::int32_t BufferSize = 65536;

  // Empties the stream; a mark variant (-2, -3, -4) writes its byte-order
  // mark and continues in the plain code page. CP_DETECT is not allowed.
  TVtLineWriter(TStream& AStream, TVtCodePage ACodePage);
  TVtLineWriter(const TVtLineWriter&) = delete;
  TVtLineWriter& operator=(const TVtLineWriter&) = delete;
  // Writes what is left; a failure is swallowed here, so callers that must
  // see it call Flush first.
  ~TVtLineWriter();

  // Writes the text and the characters of its ending; sets Error when the
  // code page cannot hold a character (it is written as a question mark).
  void NextLine(bool& Error, const TVtLine& Line);
  void Write(const void* Bytes, std::int32_t Count);
  // Writes the buffered bytes to the stream.
  void Flush();

  TVtCodePage CodePage() const { return FCodePage; }
  // leNone (the default): each line ends as it does; another: every line
  // that has an ending ends with this one instead.
  TVtLineEnding Ending() const { return FEnding; }
  void SetEnding(TVtLineEnding Value) { FEnding = Value; }

private:
  void WriteUtf16(bool& Error, std::string_view Text);

  TStream& FStream;
  TVtCodePage FCodePage;
  TVtLineEnding FEnding = leNone;
  std::unique_ptr<std::uint8_t[]> FBuffer;
  std::int32_t FBufCount = 0;
  // Code pages other than UTF-8 and UTF-16: one converter for all lines,
  // and the line in UTF-16 and encoded.
  std::unique_ptr<TVtAnsiEncoder> FEncoder;
  std::u16string FWide;
  std::string FBytes;
};
