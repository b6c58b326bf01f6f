// Streams: the abstract stream with its memory streams, the buffered stream
// over another stream, the fixed memory stream, the procedures that read and
// write the binary values of the program's own file formats, and the chunked
// stream copy.
#pragma once

#include "VtClasses.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

VT_DECLARE_EXCEPTION(EStreamError, Exception)
VT_DECLARE_EXCEPTION(EReadError, EStreamError)   // "Stream read error"
VT_DECLARE_EXCEPTION(EWriteError, EStreamError)  // "Stream write error"
VT_DECLARE_EXCEPTION(EVtStreamCopyCancelled, EVtException)

// ---------------------------------------------------------------------------
// The stream family

enum TSeekOrigin : std::uint8_t { soBeginning, soCurrent, soEnd };

// A sequence of bytes with a position. Read and Write transfer what they can
// and answer the number of bytes moved; ReadBuffer and WriteBuffer move all
// or raise.
class TStream {
public:
  TStream() = default;
  TStream(const TStream&) = delete;
  TStream& operator=(const TStream&) = delete;
  virtual ~TStream() = default;

  virtual std::int64_t Read(void* Buffer, std::int64_t Count) = 0;
  virtual std::int64_t Write(const void* Buffer, std::int64_t Count) = 0;
  // Answers the new position.
  virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;
  // By default found by seeking to the end and back.
  virtual std::int64_t GetSize();
  virtual void SetSize(std::int64_t NewSize) = 0;
  // A handle that pread reads this stream's bytes from at their offsets,
  // leaving the position alone, on any thread; -1 when there is none.
  virtual int PreadHandle() { return -1; }

  std::int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(std::int64_t Value) { Seek(Value, soBeginning); }
  std::int64_t Size() { return GetSize(); }

  // Raise EReadError / EWriteError when fewer than Count bytes could be moved.
  // A piece that fits the window (below) is copied in place.
  void ReadBuffer(void* Buffer, std::int64_t Count)
  {
    if (Count > 0 && Count <= FReadEnd - FReadPos) {
      std::memcpy(Buffer, FReadPos, static_cast<std::size_t>(Count));
      FReadPos += Count;
    } else {
      ReadAll(Buffer, Count);
    }
  }
  void WriteBuffer(const void* Buffer, std::int64_t Count)
  {
    if (Count > 0 && Count < FWriteEnd - FWritePos) {
      std::memcpy(FWritePos, Buffer, static_cast<std::size_t>(Count));
      FWritePos += Count;
    } else {
      WriteAll(Buffer, Count);
    }
  }

protected:
  // A buffered stream may lend ReadBuffer and WriteBuffer its buffer, so that
  // small pieces move without a virtual call, as with the get and put areas of
  // a std::streambuf: FReadPos..FReadEnd are the next bytes to read,
  // FWritePos..FWriteEnd the room for the next bytes written. The subclass
  // finds the moved pointers on its next call. A write that would fill the
  // room takes the call, so the subclass sees its buffer become full. Both
  // are empty unless a subclass sets them, and at most one of them is not.
  const std::uint8_t* FReadPos = nullptr;
  const std::uint8_t* FReadEnd = nullptr;
  std::uint8_t* FWritePos = nullptr;
  std::uint8_t* FWriteEnd = nullptr;

private:
  void ReadAll(void* Buffer, std::int64_t Count);
  void WriteAll(const void* Buffer, std::int64_t Count);
};

// Reads and seeks over a memory block it does not own. The position may lie
// past the end (reads there deliver nothing); seeking before the start raises
// EStreamError.
class TCustomMemoryStream : public TStream {
public:
  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t GetSize() override { return FSize; }
  const void* Memory() const { return FMemory; }

protected:
  // The block the stream reads; the position is kept.
  void SetPointer(const void* Ptr, std::int64_t Size);

private:
  const std::uint8_t* FMemory = nullptr;
  std::int64_t FSize = 0;
  std::int64_t FPosition = 0;
};

// A memory stream owning a block that grows as it is written. Writing past
// the end fills the gap with zeros.
class TMemoryStream : public TCustomMemoryStream {
public:
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  // A position beyond the new size moves to the end.
  void SetSize(std::int64_t NewSize) override;
  void* Memory() { return FData.data(); }
  const void* Memory() const { return FData.data(); }
  // Frees the block; size and position 0.
  void Clear();
  // Room for Capacity bytes without another allocation (size unchanged).
  void Reserve(std::int64_t Capacity);

private:
  std::vector<std::uint8_t> FData;
};

// ---------------------------------------------------------------------------
// TVtBufferedStream: a buffer, 1 KB unless told otherwise, in front of another
// stream. Small writes reach the wrapped stream as whole buffers, and seeks
// inside the buffer cost no I/O. Reading and writing may be mixed freely.
// ReadBuffer and WriteBuffer of a piece that fits the buffer are a copy.
//
// Written data is certain to be in the wrapped stream only after a read, a
// seek outside the buffer, a size change, Flush or destruction. The
// destructor cannot report a failed write, so callers that must see write
// errors call Flush before destroying the stream. After a failed write the
// pending bytes are dropped and the stream's position is undefined.

enum TVtBufferedMode : std::uint8_t { bmReading, bmWriting };

class TVtBufferedStream final : public TStream {
public:
  static constexpr std::int32_t DefaultBufferSize = 1024;

  // A buffer size below 1 raises EArgumentException.
  // Wraps a stream and frees it with this one.
  explicit TVtBufferedStream(std::unique_ptr<TStream> AStream, std::int32_t ABufferSize = DefaultBufferSize);
  // Wraps a stream that must outlive this one.
  explicit TVtBufferedStream(TStream& AStream, std::int32_t ABufferSize = DefaultBufferSize);
  // Flushes pending written bytes; errors are swallowed here.
  ~TVtBufferedStream() override;

  std::int64_t Read(void* Buffer, std::int64_t Count) override;
  // Always answers Count; errors of the wrapped stream pass out.
  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  // The target is clamped to 0..Size.
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  std::int64_t GetSize() override { return Size(); }
  // Also sets the position to NewSize.
  void SetSize(std::int64_t NewSize) override;

  // The answers of TStream's Position and Size, without a call.
  std::int64_t Position() const { return FBufStart + BufPos(); }
  std::int64_t Size() const
  {
    if (FMode == bmReading) return FSize;
    return std::max(FSize, FBufStart + std::max(FBufCount, BufPos()));
  }

  // Writes the pending bytes to the wrapped stream; its errors pass out.
  void Flush();

  TStream& Stream() const { return *FStream; }
  bool OwnsStream() const { return FOwnedStream != nullptr; }
  TVtBufferedMode Mode() const { return FMode; }
  std::int32_t BufferSize() const { return FBufferSize; }

private:
  // The position inside the buffer is the window's: the read window runs from
  // it to the end of the data read, the write window to the end of the buffer.
  std::int32_t BufPos() const
  {
    return static_cast<std::int32_t>((FMode == bmReading ? FReadPos : FWritePos) - FBuffer.get());
  }
  void OpenWindow(std::int32_t ABufPos);
  void TakeWindow();
  std::int32_t WritePending();
  void Reposition(std::int64_t Target);

  std::unique_ptr<TStream> FOwnedStream;
  TStream* FStream;
  std::int32_t FBufferSize;
  std::unique_ptr<std::uint8_t[]> FBuffer;
  std::int64_t FBufStart = 0;  // position in the wrapped stream where the buffer begins
  // While writing, these two do not count what went through the window since
  // the last TakeWindow.
  std::int64_t FSize = 0;
  std::int32_t FBufCount = 0;  // bytes read, or written and not yet flushed
  TVtBufferedMode FMode = bmReading;
};

// ---------------------------------------------------------------------------
// TVtFixedMemoryStream: reads an existing memory block in place; it neither
// copies nor frees the block. Writing and size changes raise EStreamError
// "Can't write to a read-only stream".

class TVtFixedMemoryStream : public TCustomMemoryStream {
public:
  TVtFixedMemoryStream(const void* P, std::int64_t Size) { SetPointer(P, Size); }

  std::int64_t Write(const void* Buffer, std::int64_t Count) override;
  void SetSize(std::int64_t NewSize) override;
};

// ---------------------------------------------------------------------------
// Binary values. Whole values are moved through ReadBuffer and WriteBuffer, so
// reading past the end raises EReadError. Numbers are little-endian.

bool VtReadBool(TStream& AStream);  // any non-zero byte is true
std::uint8_t VtReadByte(TStream& AStream);
std::uint16_t VtReadWord(TStream& AStream);
std::int32_t VtReadInt(TStream& AStream);
std::uint32_t VtReadUInt(TStream& AStream);
std::int64_t VtReadInt64(TStream& AStream);
std::intptr_t VtReadNativeInt(TStream& AStream);  // stored in 8 bytes

void VtWriteBool(TStream& AStream, bool AValue);  // 0 or 1
void VtWriteByte(TStream& AStream, std::uint8_t AValue);
void VtWriteWord(TStream& AStream, std::uint16_t AValue);
void VtWriteInt(TStream& AStream, std::int32_t AValue);
void VtWriteUInt(TStream& AStream, std::uint32_t AValue);
void VtWriteInt64(TStream& AStream, std::int64_t AValue);
void VtWriteNativeInt(TStream& AStream, std::intptr_t AValue);

// A string with a length prefix: a length up to 0x7FFF is one 16-bit word; a
// longer one is two words, (L and 0x7FFF) or 0x8000, then L shr 15. Lengths
// of 2^31 and more raise EArgumentException. A length read that exceeds what
// remains in the stream raises EReadError before anything is allocated.
std::string VtReadStrA(TStream& AStream);
void VtWriteStrA(TStream& AStream, std::string_view AValue);
// The same bytes, holding UTF-8 text.
inline std::string VtReadStrU(TStream& AStream) { return VtReadStrA(AStream); }
inline void VtWriteStrU(TStream& AStream, std::string_view AValue) { VtWriteStrA(AStream, AValue); }

// One length byte, then the bytes; more than 255 bytes raise EArgumentException.
std::string VtReadShortStrA(TStream& AStream);
void VtWriteShortStrA(TStream& AStream, std::string_view AValue);
inline std::string VtReadShortStrU(TStream& AStream) { return VtReadShortStrA(AStream); }
inline void VtWriteShortStrU(TStream& AStream, std::string_view AValue) { VtWriteShortStrA(AStream, AValue); }

// The bytes or UTF-16 code units (little-endian) of a text, without a length.
void VtWriteCharsA(TStream& AStream, std::string_view AValue);
inline void VtWriteCharsU(TStream& AStream, std::string_view AValue) { VtWriteCharsA(AStream, AValue); }
void VtWriteCharsW(TStream& AStream, std::u16string_view AValue);

// Everything from the position to the end.
std::string VtReadRest(TStream& AStream);

// ---------------------------------------------------------------------------
// Stream copy

// Called after each step; setting ACancelled stops the copy.
using TVtStreamCopyProgressEvent =
    std::function<void(std::int64_t ACompleted, std::int64_t ATotal, bool& ACancelled)>;

// Replaces the contents of Dest with all of Source, at most 64 KB per step.
// A cancelled copy raises EVtStreamCopyCancelled; Dest keeps what was written.
void VtStreamCopy(TStream& Source, TStream& Dest, const TVtStreamCopyProgressEvent& OnProgress = nullptr);
