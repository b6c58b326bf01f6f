/*
 * Checks streams by comparing bytes, positions and sizes with known layouts or with a second
 * stream. Contents and Pattern supply the data: a seeded byte sequence goes in and the full
 * content is read back. TCountingStream takes the place of a file and records the calls that reach
 * it, which lets the buffering tests state how many reads and writes an operation may cost.
 * Several buffered tests close an inner scope before they look at the file, because pending bytes
 * are written on destruction. The copy tests at the end build on the memory, fixed and buffered
 * streams checked before.
 */
#include "VtStreams.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>

#include <limits>
#include <random>

namespace {

using ::testing::StrEq;
using ::testing::ThrowsMessage;

using TBytes = std::vector<std::uint8_t>;

// Copies the whole content whatever the position is, and leaves the position alone, so it can be
// called between operations.
TBytes Contents(TMemoryStream& S)
{
  const auto* p = static_cast<const std::uint8_t*>(S.Memory());
  return TBytes(p, p + S.Size());
}

TBytes Pattern(std::size_t Count, unsigned Seed = 1)
{
  TBytes result(Count);
  std::mt19937 random(Seed);
  for (auto& b : result) b = static_cast<std::uint8_t>(random());
  return result;
}

// A memory stream that counts the calls made on it, can refuse writes beyond
// a capacity (a full disk), and hands its contents to Final when destroyed.
class TCountingStream : public TMemoryStream {
public:
  int Reads = 0;
  std::vector<std::int64_t> Writes;  // the Count of every Write
  // Highest position that can be written, not a limit per call; the default lets everything
  // through.
  std::int64_t Capacity = std::numeric_limits<std::int64_t>::max();
  TBytes* Final = nullptr;

  // The content is still readable here, because the base class is destroyed after this body. Final
  // has to outlive the stream.
  ~TCountingStream() override
  {
    if (Final) *Final = Contents(*this);
  }
  std::int64_t Read(void* Buffer, std::int64_t Count) override
  {
    ++Reads;
    return TMemoryStream::Read(Buffer, Count);
  }
  std::int64_t Write(const void* Buffer, std::int64_t Count) override
  {
    Writes.push_back(Count);
    // The list above keeps the requested count; here it is cut to the room left. With Capacity 2
    // at position 0 a request for 3 writes 2, and WriteBuffer turns that short result into an
    // error.
    return TMemoryStream::Write(Buffer, std::min(Count, Capacity - Position()));
  }
};

// ---------------------------------------------------------------------------
// Stream base and memory streams

TEST(StreamsMemory, WritesGrowReadsStopAtTheEndAndSizeChangesKeepThePositionValid)
{
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  s.SetPosition(6);
  s.WriteBuffer("de", 2);  // the gap is zero-filled
  EXPECT_EQ(Contents(s), (TBytes{'a', 'b', 'c', 0, 0, 0, 'd', 'e'}));
  EXPECT_EQ(s.Position(), 8);

  char buffer[8];
  s.SetPosition(5);
  EXPECT_EQ(s.Read(buffer, 8), 3);
  EXPECT_EQ(s.Read(buffer, 8), 0);
  s.SetPosition(20);  // past the end is allowed; reads deliver nothing
  EXPECT_EQ(s.Read(buffer, 1), 0);
  EXPECT_THROW(s.Seek(-21, soCurrent), EStreamError);

  s.SetSize(4);  // the position beyond the new size moves to the end
  EXPECT_EQ(s.Position(), 4);
  s.SetPosition(1);
  s.SetSize(10);
  EXPECT_EQ(s.Position(), 1);
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Position(), 0);
}

TEST(StreamsMemory, ReservedRoomKeepsTheContentReadable)
{
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  s.Reserve(1 << 20);
  EXPECT_EQ(s.Size(), 3);
  EXPECT_EQ(s.Position(), 3);
  s.SetPosition(0);
  char buffer[4] = {};
  EXPECT_EQ(s.Read(buffer, 4), 3);  // reads the moved block, not the freed one
  EXPECT_EQ(std::string(buffer, 3), "abc");
  // The 1000 bytes below fit the reserved room, so the block must not move; an unchanged address
  // shows that nothing was reallocated.
  const void* block = s.Memory();
  s.Seek(0, soEnd);
  s.WriteBuffer(std::string(1000, 'x').data(), 1000);
  EXPECT_EQ(s.Memory(), block);
  EXPECT_EQ(s.Size(), 1003);
}

TEST(StreamsMemory, ReadBufferAndWriteBufferRaiseOnAShortTransfer)
{
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  s.SetPosition(0);
  char buffer[4];
  EXPECT_THAT([&] { s.ReadBuffer(buffer, 4); }, ThrowsMessage<EReadError>(StrEq("Stream read error")));

  TCountingStream full;
  full.Capacity = 2;
  EXPECT_THAT([&] { full.WriteBuffer("abc", 3); }, ThrowsMessage<EWriteError>(StrEq("Stream write error")));
  EXPECT_EQ(full.Size(), 2);
}

TEST(StreamsFixedMemory, ReadsTheBlockInPlaceAndRefusesWrites)
{
  char block[] = "hello world";
  TVtFixedMemoryStream s(block, 11);
  EXPECT_EQ(s.Memory(), block);
  EXPECT_EQ(s.Size(), 11);
  block[0] = 'j';  // not a copy
  char buffer[5];
  s.ReadBuffer(buffer, 5);
  EXPECT_EQ(std::string(buffer, 5), "jello");
  EXPECT_EQ(s.Seek(-5, soEnd), 6);

  // The unary plus turns both lambdas into plain function pointers; without it they have different
  // types and the braced list has none to deduce.
  for (auto write : {+[](TStream& S) { S.Write("x", 1); }, +[](TStream& S) { S.SetSize(3); }}) {
    EXPECT_THAT([&] { write(s); }, ThrowsMessage<EStreamError>(StrEq("Can't write to a read-only stream")));
  }
  EXPECT_EQ(s.Position(), 6);
  EXPECT_EQ(s.Size(), 11);
  EXPECT_STREQ(block, "jello world");
}

// ---------------------------------------------------------------------------
// Binary values

TEST(StreamsValues, EveryNumberPairHasItsLayoutAndRoundTrips)
{
  struct TCase {
    const char* Name;
    void (*Write)(TStream&);
    TBytes Bytes;
    bool (*ReadsBack)(TStream&);
  };
  // The low byte comes first whatever the sign: 0xFEDC is stored as DC FE, and -0x1234 as its
  // two's complement, CC ED followed by six FF.
  const std::vector<TCase> cases = {
      {"Bool true", [](TStream& S) { VtWriteBool(S, true); }, {1}, [](TStream& S) { return VtReadBool(S); }},
      {"Bool false", [](TStream& S) { VtWriteBool(S, false); }, {0}, [](TStream& S) { return !VtReadBool(S); }},
      {"Byte", [](TStream& S) { VtWriteByte(S, 0xAB); }, {0xAB}, [](TStream& S) { return VtReadByte(S) == 0xAB; }},
      {"Word", [](TStream& S) { VtWriteWord(S, 0xFEDC); }, {0xDC, 0xFE},
       [](TStream& S) { return VtReadWord(S) == 0xFEDC; }},
      {"Int", [](TStream& S) { VtWriteInt(S, -2); }, {0xFE, 0xFF, 0xFF, 0xFF},
       [](TStream& S) { return VtReadInt(S) == -2; }},
      {"Int min", [](TStream& S) { VtWriteInt(S, INT32_MIN); }, {0, 0, 0, 0x80},
       [](TStream& S) { return VtReadInt(S) == INT32_MIN; }},
      {"UInt", [](TStream& S) { VtWriteUInt(S, 0xDEADBEEF); }, {0xEF, 0xBE, 0xAD, 0xDE},
       [](TStream& S) { return VtReadUInt(S) == 0xDEADBEEF; }},
      {"Int64", [](TStream& S) { VtWriteInt64(S, 0x0102030405060708); }, {8, 7, 6, 5, 4, 3, 2, 1},
       [](TStream& S) { return VtReadInt64(S) == 0x0102030405060708; }},
      {"Int64 negative", [](TStream& S) { VtWriteInt64(S, -3); }, {0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       [](TStream& S) { return VtReadInt64(S) == -3; }},
      {"NativeInt", [](TStream& S) { VtWriteNativeInt(S, -0x1234); }, {0xCC, 0xED, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       [](TStream& S) { return VtReadNativeInt(S) == -0x1234; }},
  };
  for (const auto& c : cases) {
    TMemoryStream s;
    c.Write(s);
    EXPECT_EQ(Contents(s), c.Bytes) << c.Name;
    s.SetPosition(0);
    EXPECT_TRUE(c.ReadsBack(s)) << c.Name;
    EXPECT_EQ(s.Position(), s.Size()) << c.Name;
  }
}

TEST(StreamsValues, AnyNonZeroByteReadsAsTrue)
{
  const std::uint8_t bytes[] = {0, 1, 2, 0x80, 0xFF};
  TVtFixedMemoryStream s(bytes, sizeof bytes);
  EXPECT_FALSE(VtReadBool(s));
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(VtReadBool(s)) << i;
}

TEST(StreamsValues, ReadingPastTheEndRaisesReadError)
{
  struct TCase {
    const char* Name;
    // One byte fewer than the value or its length prefix needs. The array holds 8 bytes, but the
    // stream is told of just this many.
    std::size_t Available;
    void (*Read)(TStream&);
  };
  const std::vector<TCase> cases = {
      {"Bool", 0, [](TStream& S) { VtReadBool(S); }},
      {"Byte", 0, [](TStream& S) { VtReadByte(S); }},
      {"Word", 1, [](TStream& S) { VtReadWord(S); }},
      {"Int", 3, [](TStream& S) { VtReadInt(S); }},
      {"UInt", 3, [](TStream& S) { VtReadUInt(S); }},
      {"Int64", 7, [](TStream& S) { VtReadInt64(S); }},
      {"NativeInt", 7, [](TStream& S) { VtReadNativeInt(S); }},
      {"StrA prefix", 1, [](TStream& S) { VtReadStrA(S); }},
      {"ShortStrA", 0, [](TStream& S) { VtReadShortStrA(S); }},
  };
  const TBytes zeros(8);
  for (const auto& c : cases) {
    TVtFixedMemoryStream s(zeros.data(), static_cast<std::int64_t>(c.Available));
    EXPECT_THROW(c.Read(s), EReadError) << c.Name;
  }
}

TEST(StreamsValues, StringLengthPrefixLayouts)
{
  struct TCase {
    std::size_t Length;
    TBytes Prefix;
  };
  // Lengths up to 32767 take one word. A longer one sets the top bit of the first word, keeps its
  // low 15 bits there and puts the rest into a second word. For 1,000,000 the words are 0xC240 and
  // 0x001E: 0xC240 without the top bit is 16960, and 30 * 32768 + 16960 = 1,000,000.
  const std::vector<TCase> cases = {
      {0, {0x00, 0x00}},
      {1, {0x01, 0x00}},
      {32767, {0xFF, 0x7F}},
      {32768, {0x00, 0x80, 0x01, 0x00}},
      {65535, {0xFF, 0xFF, 0x01, 0x00}},
      {1'000'000, {0x40, 0xC2, 0x1E, 0x00}},
  };
  for (const auto& c : cases) {
    const TBytes body = Pattern(c.Length);
    const std::string text(body.begin(), body.end());
    TMemoryStream s;
    VtWriteStrA(s, text);
    VtWriteStrU(s, text);
    const TBytes written = Contents(s);
    // Size of one record. Both calls must write the same bytes, so the second half of the stream
    // is compared with the first.
    const std::size_t one = c.Prefix.size() + c.Length;
    ASSERT_EQ(written.size(), 2 * one) << c.Length;
    EXPECT_EQ(TBytes(written.begin(), written.begin() + c.Prefix.size()), c.Prefix) << c.Length;
    EXPECT_TRUE(std::equal(body.begin(), body.end(), written.begin() + c.Prefix.size())) << c.Length;
    EXPECT_TRUE(std::equal(written.begin(), written.begin() + one, written.begin() + one)) << c.Length;
    s.SetPosition(0);
    EXPECT_EQ(VtReadStrA(s), text) << c.Length;
    EXPECT_EQ(VtReadStrU(s), text) << c.Length;
  }
}

TEST(StreamsValues, ShortStringsAndCharsRoundTrip)
{
  const std::string longest(255, 'z');
  TMemoryStream s;
  VtWriteShortStrA(s, "");
  VtWriteShortStrA(s, "abc");
  VtWriteShortStrU(s, "\xC3\xA9t\xC3\xA9");  // "été" in UTF-8: 5 bytes
  VtWriteShortStrA(s, longest);
  VtWriteCharsA(s, "xy");
  VtWriteCharsU(s, "\xE2\x82\xAC");
  // The character functions write no length. The wide one stores UTF-16 units low byte first, and
  // U+1F600 takes the pair D83D DE00, so the last 13 bytes are 2 + 3 + 2 + 2 + 4.
  VtWriteCharsW(s, u"A\u20AC\U0001F600");
  const TBytes bytes = Contents(s);
  EXPECT_EQ(TBytes(bytes.begin(), bytes.begin() + 11),
            (TBytes{0, 3, 'a', 'b', 'c', 5, 0xC3, 0xA9, 't', 0xC3, 0xA9}));
  EXPECT_EQ(TBytes(bytes.end() - 13, bytes.end()),
            (TBytes{'x', 'y', 0xE2, 0x82, 0xAC, 'A', 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE}));

  s.SetPosition(0);
  EXPECT_EQ(VtReadShortStrA(s), "");
  EXPECT_EQ(VtReadShortStrA(s), "abc");
  EXPECT_EQ(VtReadShortStrU(s), "\xC3\xA9t\xC3\xA9");
  EXPECT_EQ(VtReadShortStrA(s), longest);
  EXPECT_EQ(s.Size() - s.Position(), 13);
}

TEST(StreamsValues, OverlongStringsAreRefusedBeforeAnythingIsWritten)
{
  const std::string tooLong(256, 'x');
  TMemoryStream s;
  EXPECT_THROW(VtWriteShortStrA(s, tooLong), EArgumentException);
  EXPECT_THROW(VtWriteShortStrU(s, tooLong), EArgumentException);

  // 2^31 bytes of reserved, never touched address space: a valid range that
  // costs no memory unless it is read.
  const std::size_t huge = std::size_t{1} << 31;
  void* block = mmap(nullptr, huge, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  ASSERT_NE(block, MAP_FAILED);
  EXPECT_THROW(VtWriteStrA(s, std::string_view(static_cast<const char*>(block), huge)), EArgumentException);
  EXPECT_THROW(VtWriteStrU(s, std::string_view(static_cast<const char*>(block), huge)), EArgumentException);
  munmap(block, huge);
  EXPECT_EQ(s.Size(), 0);
}

TEST(StreamsValues, LengthsBeyondTheRemainingBytesRaiseReadErrorRightAfterThePrefix)
{
  struct TCase {
    const char* Name;
    TBytes Bytes;
    std::string (*Read)(TStream&);
    std::int64_t PrefixSize;
  };
  // The length is compared with what is left in the stream before the text is read, so even 2^31 -
  // 1, the value of four FF bytes, ends in a read error with the position right behind the prefix.
  const std::vector<TCase> cases = {
      {"StrA one word", {0xFF, 0x7F, 'a', 'b'}, VtReadStrA, 2},
      {"StrA largest length", {0xFF, 0xFF, 0xFF, 0xFF, 'a'}, VtReadStrA, 4},
      {"StrU one byte short", {0x03, 0x00, 'a', 'b'}, VtReadStrU, 2},
      {"ShortStrA", {200, 'a', 'b', 'c'}, VtReadShortStrA, 1},
      {"ShortStrU", {1}, VtReadShortStrU, 1},
  };
  for (const auto& c : cases) {
    TVtFixedMemoryStream s(c.Bytes.data(), static_cast<std::int64_t>(c.Bytes.size()));
    EXPECT_THROW(c.Read(s), EReadError) << c.Name;
    EXPECT_EQ(s.Position(), c.PrefixSize) << c.Name;  // nothing past the prefix was read
  }
}

// ---------------------------------------------------------------------------
// TVtBufferedStream

TEST(StreamsBuffered, WritesReachTheWrappedStreamInWholeBuffersAndAtDestruction)
{
  const TBytes data = Pattern(1500);
  TMemoryStream file;
  {
    TVtBufferedStream s(file);
    EXPECT_FALSE(s.OwnsStream());
    s.WriteBuffer(data.data(), 1500);
    // Size and position count the 476 bytes still in the buffer (1500 - 1024), which reach the
    // file when the scope ends.
    EXPECT_EQ(s.Size(), 1500);
    EXPECT_EQ(s.Position(), 1500);
    EXPECT_EQ(file.Size(), 1024);  // only the full buffer so far
  }
  EXPECT_EQ(Contents(file), data);
}

TEST(StreamsBuffered, ReadsBackWhatWasJustWritten)
{
  TMemoryStream file;
  file.WriteBuffer("0123456789ABCDEF", 16);
  TVtBufferedStream s(file);  // also moves the wrapped stream to its start
  EXPECT_EQ(s.Size(), 16);
  s.SetPosition(3);
  s.WriteBuffer("abcdefghij", 10);
  s.SetPosition(0);
  char buffer[20] = {};
  EXPECT_EQ(s.Read(buffer, 20), 16);
  EXPECT_EQ(std::string(buffer, 16), "012abcdefghijDEF");
  EXPECT_EQ(s.Mode(), bmReading);
  // Reading made the buffer hand over its pending bytes first, so the file is up to date without a
  // Flush.
  EXPECT_EQ(Contents(file), TBytes(buffer, buffer + 16));
}

TEST(StreamsBuffered, SeeksAreClampedToTheStream)
{
  TMemoryStream file;
  file.SetSize(100);
  TVtBufferedStream s(file);
  struct TCase {
    std::int64_t Start;
    std::int64_t Offset;
    TSeekOrigin Origin;
    std::int64_t Expected;
  };
  // Adding this to a position of 50 would overflow a signed 64-bit integer, so Seek has to clamp
  // without forming the plain sum.
  const std::int64_t maxOffset = std::numeric_limits<std::int64_t>::max();
  const std::int64_t minOffset = std::numeric_limits<std::int64_t>::min();
  const std::vector<TCase> cases = {
      {0, 40, soBeginning, 40},      {0, 101, soBeginning, 100},      {0, -1, soBeginning, 0},
      {50, 10, soCurrent, 60},       {50, -60, soCurrent, 0},         {50, 51, soCurrent, 100},
      {0, -30, soEnd, 70},           {0, 1, soEnd, 100},              {0, -101, soEnd, 0},
      {50, maxOffset, soCurrent, 100}, {50, minOffset, soCurrent, 0}, {0, maxOffset, soEnd, 100},
  };
  for (const auto& c : cases) {
    s.SetPosition(c.Start);
    EXPECT_EQ(s.Seek(c.Offset, c.Origin), c.Expected) << c.Start << " " << c.Offset << " " << int(c.Origin);
    EXPECT_EQ(s.Position(), c.Expected);
  }
}

TEST(StreamsBuffered, SeeksInsideTheBufferCostNoIOAndSmallWritesBecomeWholeBuffers)
{
  TCountingStream file;
  const TBytes data = Pattern(4096);
  file.WriteBuffer(data.data(), 4096);
  file.Writes.clear();
  TVtBufferedStream s(file);

  std::uint8_t b = 0;
  s.ReadBuffer(&b, 1);
  EXPECT_EQ(file.Reads, 1);
  for (std::int64_t pos : {1000, 3, 1024, 512, 0}) {  // all inside the first 1 KB
    s.SetPosition(pos);
    // Position 1024 is the edge: moving there is free, but a byte read there would load the next
    // buffer and spoil the count below.
    if (pos < 1024) {
      s.ReadBuffer(&b, 1);
      EXPECT_EQ(b, data[pos]);
    }
  }
  EXPECT_EQ(file.Reads, 1);

  // 3000 one-byte writes from position 100, with seeks back inside the buffer.
  s.SetPosition(100);
  for (int i = 0; i < 3000; ++i) {
    VtWriteByte(s, static_cast<std::uint8_t>(i));
    if (i % 100 == 99) {
      s.Seek(-1, soCurrent);
      VtWriteByte(s, static_cast<std::uint8_t>(i));
    }
  }
  EXPECT_EQ(file.Writes, (std::vector<std::int64_t>{1024, 1024}));
  s.Flush();
  // The buffer starts at position 100, so 3000 bytes leave as 1024, 1024 and 952. The bytes
  // rewritten after each step back are changed inside the buffer and cost no write of their own.
  EXPECT_EQ(file.Writes, (std::vector<std::int64_t>{1024, 1024, 3000 - 2048}));
  EXPECT_EQ(file.Reads, 1);
  const TBytes written = Contents(file);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(written[100 + i], static_cast<std::uint8_t>(i)) << i;
}

// Random reads, writes (through the calls and through the buffer), seeks,
// flushes and size changes give the same bytes, positions and sizes as on a
// plain memory stream.
void CheckMixedOperations(std::int32_t BufferSize, unsigned Seed)
{
  std::mt19937 random(Seed);
  auto below = [&](int N) { return static_cast<int>(random() % static_cast<unsigned>(N)); };

  TMemoryStream file, model;
  const TBytes start = Pattern(3000, 7);
  file.WriteBuffer(start.data(), 3000);
  model.WriteBuffer(start.data(), 3000);
  // Writing left the model at its end, while the buffered stream begins at the start of the file.
  model.SetPosition(0);
  TVtBufferedStream s(file, BufferSize);

  for (int step = 0; step < 20000; ++step) {
    // Out of 20 values, 8 write, 7 read, 4 seek, and the last one splits evenly between a flush
    // and a size change.
    const int op = below(20);
    if (op < 8) {
      // One piece in four may be up to 2999 bytes long, which spans several default buffers; the
      // others stay under 40.
      const int count = below(4) == 0 ? below(3000) : below(40);
      const TBytes bytes = Pattern(static_cast<std::size_t>(count), static_cast<unsigned>(step));
      if (below(2) == 0)
        EXPECT_EQ(s.Write(bytes.data(), count), count);
      else
        s.WriteBuffer(bytes.data(), count);
      model.WriteBuffer(bytes.data(), count);
    } else if (op < 15) {
      int count = below(4) == 0 ? below(3000) : below(40);
      TBytes got(static_cast<std::size_t>(count)), expected(static_cast<std::size_t>(count));
      // ReadBuffer raises an error on a short transfer, so it is used just when the model still
      // has enough bytes. Read may stop early, and both arrays are cut to what it delivered.
      if (below(2) == 0 && count <= model.Size() - model.Position()) {
        s.ReadBuffer(got.data(), count);
      } else {
        count = static_cast<int>(s.Read(got.data(), count));
        got.resize(static_cast<std::size_t>(count));
        expected.resize(static_cast<std::size_t>(count));
      }
      ASSERT_EQ(model.Read(expected.data(), count), count) << step;
      ASSERT_EQ(got, expected) << step;
    } else if (op < 19) {
      const auto origin = static_cast<TSeekOrigin>(below(3));
      const std::int64_t offset = below(2) == 0 ? below(64) - 32 : below(8000) - 4000;
      const std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? model.Position() : model.Size();
      // The buffered stream clamps a seek to its content, but the memory stream allows positions
      // past the end and raises an error on negative ones. The target is therefore worked out here
      // and set on the model directly.
      const std::int64_t target = std::clamp<std::int64_t>(base + offset, 0, model.Size());
      ASSERT_EQ(s.Seek(offset, origin), target) << step;
      model.SetPosition(target);
    } else if (below(2) == 0) {
      s.Flush();  // the wrapped stream catches up; the logical position stays
    } else {
      const std::int64_t size = below(6000);
      s.SetSize(size);
      model.SetSize(size);
      // SetSize on the buffered stream moves to the new end, while the memory stream keeps a
      // position that is still valid, so the model is moved by hand.
      model.SetPosition(size);
    }
    ASSERT_EQ(s.Position(), model.Position()) << step;
    ASSERT_EQ(s.Size(), model.Size()) << step;
    TStream& base = s;  // the calls answer as the inline forms do
    ASSERT_EQ(base.Position(), model.Position()) << step;
    ASSERT_EQ(base.Size(), model.Size()) << step;
  }
  s.Flush();
  EXPECT_EQ(Contents(file), Contents(model));
}

TEST(StreamsBuffered, MixedOperationsMatchAPlainMemoryStream)
{
  CheckMixedOperations(TVtBufferedStream::DefaultBufferSize, 20240611);
}

TEST(StreamsBuffered, MixedOperationsMatchAPlainMemoryStreamWithOtherBufferSizes)
{
  // Size 1 makes each byte fill the buffer, and 5000 holds the whole starting content. The size
  // also serves as the seed.
  for (std::int32_t size : {1, 2, 7, 100, 5000}) {
    SCOPED_TRACE(size);
    CheckMixedOperations(size, static_cast<unsigned>(size));
  }
}

// Pieces that fit the buffer are copied in place; the buffer still reaches
// the wrapped stream the moment it is full, and a read that empties it loads
// the next one only when more is asked for.
TEST(StreamsBuffered, PiecesUpToTheBufferEdgeMoveLikeCalls)
{
  TCountingStream file;
  {
    TVtBufferedStream s(file, 8);
    EXPECT_EQ(s.BufferSize(), 8);
    s.WriteBuffer("abcdefg", 7);  // one byte short of full
    EXPECT_TRUE(file.Writes.empty());
    EXPECT_EQ(s.Size(), 7);
    s.WriteBuffer("h", 1);  // full: written at once
    EXPECT_EQ(file.Writes, (std::vector<std::int64_t>{8}));
    // Of these nine bytes eight fill the buffer and are written, and "q" waits as byte 16. It is
    // then overwritten there, so the flush writes the two bytes "QR" and not three.
    s.WriteBuffer("ijklmnopq", 9);  // longer than the buffer
    EXPECT_EQ(file.Writes, (std::vector<std::int64_t>{8, 8}));
    EXPECT_EQ(s.Position(), 17);
    EXPECT_EQ(s.Size(), 17);
    s.SetPosition(16);  // inside the buffer: overwrite and extend
    s.WriteBuffer("QR", 2);
    EXPECT_EQ(s.Size(), 18);
    s.Flush();
    EXPECT_EQ(file.Writes, (std::vector<std::int64_t>{8, 8, 2}));
  }
  EXPECT_EQ(Contents(file), TBytes(std::begin("abcdefghijklmnopQR"), std::end("abcdefghijklmnopQR") - 1));

  TVtBufferedStream s(file, 8);
  char buffer[18] = {};
  s.ReadBuffer(buffer, 3);
  EXPECT_EQ(file.Reads, 1);
  s.ReadBuffer(buffer + 3, 5);  // exactly the rest of the buffer
  EXPECT_EQ(file.Reads, 1);
  EXPECT_EQ(s.Position(), 8);
  // Ten bytes are left: a buffer of 8 and one with the last 2, which brings the count of reads
  // from 1 to 3.
  s.ReadBuffer(buffer + 8, 10);  // across two more buffers
  EXPECT_EQ(file.Reads, 3);
  EXPECT_EQ(std::string(buffer, 18), "abcdefghijklmnopQR");
  EXPECT_THROW(s.ReadBuffer(buffer, 1), EReadError);

  EXPECT_THROW(TVtBufferedStream(file, 0), EArgumentException);
}

TEST(StreamsBuffered, SizeChangesFlushFirstAndMoveThePosition)
{
  TMemoryStream file;
  TVtBufferedStream s(file);
  s.WriteBuffer("abcdefgh", 8);
  s.SetPosition(2);
  // The eight bytes are still pending here. Had the file been cut before they were written, the
  // flush would have brought it back to 8.
  s.SetSize(5);
  EXPECT_EQ(Contents(file), (TBytes{'a', 'b', 'c', 'd', 'e'}));
  EXPECT_EQ(s.Position(), 5);
  s.WriteBuffer("X", 1);
  s.SetSize(10);
  EXPECT_EQ(s.Position(), 10);
  EXPECT_EQ(Contents(file), (TBytes{'a', 'b', 'c', 'd', 'e', 'X', 0, 0, 0, 0}));
}

TEST(StreamsBuffered, AnOwnedStreamIsFlushedAndThenFreed)
{
  TBytes final;
  {
    auto file = std::make_unique<TCountingStream>();
    file->Final = &final;
    // The move leaves file empty, so the wrapped stream is reached through Stream() from here on.
    // final is declared outside the scope because the stream writes to it while being destroyed.
    TVtBufferedStream s(std::move(file));
    EXPECT_TRUE(s.OwnsStream());
    s.WriteBuffer("pending", 7);
    EXPECT_TRUE(static_cast<TCountingStream&>(s.Stream()).Writes.empty());
  }
  EXPECT_EQ(final, (TBytes{'p', 'e', 'n', 'd', 'i', 'n', 'g'}));
}

TEST(StreamsBuffered, WriteErrorsOfTheWrappedStreamPassOutOfWriteAndFlush)
{
  TCountingStream full;
  full.Capacity = 100;
  const TBytes data = Pattern(2000);
  {
    TVtBufferedStream s(full);
    // The first full buffer of 1024 bytes meets room for 100, so the error appears during Write;
    // shorter data would stay pending and fail later.
    EXPECT_THROW(s.Write(data.data(), 2000), EWriteError);
  }
  {
    TVtBufferedStream s(full);
    // The failed write above left the file full at 100 bytes, so everything added here is too
    // much.
    s.Seek(0, soEnd);
    s.Write(data.data(), 10);
    s.SetPosition(101);  // inside the buffer: nothing written yet
    EXPECT_THROW(s.Flush(), EWriteError);
  }
  {
    TVtBufferedStream s(full);
    s.Seek(0, soEnd);
    // Leaving the scope with pending bytes tries to write them; an exception that escaped a
    // destructor would end the program.
    s.Write(data.data(), 10);
  }  // the destructor swallows the error
  EXPECT_EQ(full.Size(), 100);
}

// ---------------------------------------------------------------------------
// VtStreamCopy

struct TProgress {
  std::int64_t Completed;
  std::int64_t Total;
  bool operator==(const TProgress&) const = default;
};

TEST(StreamsCopy, CopiesInStepsOf64KBAndReportsEachStep)
{
  const TBytes data = Pattern(200'000);
  TVtFixedMemoryStream source(data.data(), static_cast<std::int64_t>(data.size()));
  // The copy starts at the beginning of the source whatever its position, so these 1234 bytes must
  // not be missing.
  source.SetPosition(1234);
  TMemoryStream dest;
  dest.SetSize(300'000);  // longer than the source: replaced
  std::vector<TProgress> calls;
  VtStreamCopy(source, dest, [&](std::int64_t ACompleted, std::int64_t ATotal, bool&) {
    calls.push_back({ACompleted, ATotal});
    // The handler runs after its step is written, and the old 300,000 bytes are gone by the first
    // call.
    EXPECT_EQ(dest.Size(), ACompleted);
  });
  EXPECT_EQ(Contents(dest), data);
  // Three steps of 65536 make 196,608, and the last one carries the remaining 3392 bytes.
  EXPECT_EQ(calls, (std::vector<TProgress>{{65536, 200'000}, {131072, 200'000}, {196608, 200'000}, {200'000, 200'000}}));

  VtStreamCopy(source, dest);  // without a handler
  EXPECT_EQ(Contents(dest), data);
}

TEST(StreamsCopy, CancellationStopsTheCopyAndKeepsWhatWasWritten)
{
  const TBytes data = Pattern(200'000);
  TVtFixedMemoryStream source(data.data(), static_cast<std::int64_t>(data.size()));
  TMemoryStream dest;
  int calls = 0;
  static_assert(std::is_base_of_v<EVtException, EVtStreamCopyCancelled>);
  EXPECT_THAT(
      [&] {
        // Asks to stop in the second call. By then two steps are written, so 131,072 bytes stay in
        // the destination and no third call follows.
        VtStreamCopy(source, dest, [&](std::int64_t, std::int64_t, bool& ACancelled) { ACancelled = ++calls == 2; });
      },
      ThrowsMessage<EVtStreamCopyCancelled>(StrEq("Stream copy cancelled")));
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(Contents(dest), TBytes(data.begin(), data.begin() + 131072));
}

TEST(StreamsCopy, AnEmptySourceTruncatesTheDestinationWithoutProgress)
{
  TMemoryStream source, dest;
  dest.WriteBuffer("old", 3);
  bool called = false;
  VtStreamCopy(source, dest, [&](std::int64_t, std::int64_t, bool&) { called = true; });
  EXPECT_EQ(dest.Size(), 0);
  EXPECT_EQ(dest.Position(), 0);
  EXPECT_FALSE(called);
}

TEST(StreamsCopy, CopiesThroughABufferedStream)
{
  const TBytes data = Pattern(70'000);
  TVtFixedMemoryStream source(data.data(), static_cast<std::int64_t>(data.size()));
  TMemoryStream file;
  file.WriteBuffer("previous contents", 17);
  {
    // 70,000 bytes are one step of 65,536 and one of 4464, which does not fill the last buffer.
    // The inner scope ends before the comparison so that the destructor can write it out.
    TVtBufferedStream dest(file);
    VtStreamCopy(source, dest);
    EXPECT_EQ(dest.Size(), 70'000);
  }
  EXPECT_EQ(Contents(file), data);
}

}  // namespace
