#include "VtStreams.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr std::int64_t MaxInt64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t MinInt64 = std::numeric_limits<std::int64_t>::min();

// Base + Offset, saturated instead of overflowing.
std::int64_t AddSaturated(std::int64_t Base, std::int64_t Offset)
{
  std::int64_t result;
  if (!__builtin_add_overflow(Base, Offset, &result)) return result;
  return Offset > 0 ? MaxInt64 : MinInt64;
}

std::int64_t SeekTarget(std::int64_t Offset, TSeekOrigin Origin, std::int64_t Current, std::int64_t Size)
{
  switch (Origin) {
    case soBeginning: return Offset;
    case soCurrent: return AddSaturated(Current, Offset);
    case soEnd: return AddSaturated(Size, Offset);
  }
  return Offset;
}

}  // namespace

// ---------------------------------------------------------------------------
// TStream

std::int64_t TStream::GetSize()
{
  const std::int64_t pos = Seek(0, soCurrent);
  const std::int64_t result = Seek(0, soEnd);
  Seek(pos, soBeginning);
  return result;
}

void TStream::ReadAll(void* Buffer, std::int64_t Count)
{
  auto* p = static_cast<std::uint8_t*>(Buffer);
  while (Count > 0) {
    const std::int64_t n = Read(p, Count);
    if (n <= 0) throw EReadError("Stream read error");
    p += n;
    Count -= n;
  }
}

void TStream::WriteAll(const void* Buffer, std::int64_t Count)
{
  const auto* p = static_cast<const std::uint8_t*>(Buffer);
  while (Count > 0) {
    const std::int64_t n = Write(p, Count);
    if (n <= 0) throw EWriteError("Stream write error");
    p += n;
    Count -= n;
  }
}

// ---------------------------------------------------------------------------
// Memory streams

std::int64_t TCustomMemoryStream::Read(void* Buffer, std::int64_t Count)
{
  if (Count <= 0 || FPosition >= FSize) return 0;
  const std::int64_t n = std::min(Count, FSize - FPosition);
  std::memcpy(Buffer, FMemory + FPosition, static_cast<std::size_t>(n));
  FPosition += n;
  return n;
}

std::int64_t TCustomMemoryStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
  const std::int64_t target = SeekTarget(Offset, Origin, FPosition, FSize);
  if (target < 0) throw EStreamError("Invalid stream position");
  FPosition = target;
  return target;
}

void TCustomMemoryStream::SetPointer(const void* Ptr, std::int64_t Size)
{
  FMemory = static_cast<const std::uint8_t*>(Ptr);
  FSize = Size;
}

std::int64_t TMemoryStream::Write(const void* Buffer, std::int64_t Count)
{
  if (Count <= 0) return 0;
  const std::int64_t pos = Position();
  if (Count > MaxInt64 - pos) throw EWriteError("Stream write error");
  const std::int64_t end = pos + Count;
  if (end > static_cast<std::int64_t>(FData.size())) {
    FData.resize(static_cast<std::size_t>(end));  // zero-fills a gap before pos
    SetPointer(FData.data(), end);
  }
  std::memcpy(FData.data() + pos, Buffer, static_cast<std::size_t>(Count));
  Seek(end, soBeginning);
  return Count;
}

void TMemoryStream::SetSize(std::int64_t NewSize)
{
  if (NewSize < 0) throw EStreamError("Invalid stream size");
  const std::int64_t pos = Position();
  FData.resize(static_cast<std::size_t>(NewSize));
  SetPointer(FData.data(), NewSize);
  if (pos > NewSize) Seek(0, soEnd);
}

void TMemoryStream::Reserve(std::int64_t Capacity)
{
  if (Capacity <= static_cast<std::int64_t>(FData.capacity())) return;
  FData.reserve(static_cast<std::size_t>(Capacity));
  SetPointer(FData.data(), static_cast<std::int64_t>(FData.size()));
}

void TMemoryStream::Clear()
{
  FData = {};
  SetPointer(nullptr, 0);
  Seek(0, soBeginning);
}

// ---------------------------------------------------------------------------
// TVtBufferedStream
//
// In reading mode the wrapped stream stands at FBufStart + FBufCount (just
// after the buffered data); in writing mode it stands at FBufStart (where the
// pending bytes go). The window always belongs to the current mode, so the
// position is always defined, also after an error.

TVtBufferedStream::TVtBufferedStream(std::unique_ptr<TStream> AStream, std::int32_t ABufferSize)
    : TVtBufferedStream(*AStream, ABufferSize)
{
  FOwnedStream = std::move(AStream);
}

TVtBufferedStream::TVtBufferedStream(TStream& AStream, std::int32_t ABufferSize)
    : FStream(&AStream), FBufferSize(ABufferSize)
{
  if (ABufferSize <= 0) throw EArgumentException("Buffer size must be positive");
  FBuffer = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(ABufferSize));
  FSize = AStream.Size();
  // The buffer starts at 0 of the wrapped stream, so make sure it stands there.
  FStream->Seek(0, soBeginning);
  OpenWindow(0);
}

TVtBufferedStream::~TVtBufferedStream()
{
  try {
    if (FMode == bmWriting) {
      TakeWindow();
      WritePending();
    }
  } catch (...) {
    // A destructor must not throw; Flush reports write errors.
  }
}

// Lends ReadBuffer and WriteBuffer the buffer from ABufPos on, for the
// current mode.
void TVtBufferedStream::OpenWindow(std::int32_t ABufPos)
{
  std::uint8_t* buffer = FBuffer.get();
  if (FMode == bmReading) {
    FReadPos = buffer + ABufPos;
    FReadEnd = buffer + FBufCount;
    FWritePos = FWriteEnd = nullptr;
  } else {
    FReadPos = FReadEnd = nullptr;
    FWritePos = buffer + ABufPos;
    FWriteEnd = buffer + FBufferSize;
  }
}

// Counts what was written through the window: bytes up to the position are
// pending, and the stream reaches at least that far.
void TVtBufferedStream::TakeWindow()
{
  if (FMode != bmWriting) return;
  FBufCount = std::max(FBufCount, BufPos());
  FSize = std::max(FSize, FBufStart + FBufCount);
}

// Hands the pending bytes to the wrapped stream and empties the buffer. The
// bytes are dropped when the write fails, so nothing writes them a second time.
std::int32_t TVtBufferedStream::WritePending()
{
  const std::int32_t count = FBufCount;
  FBufCount = 0;
  OpenWindow(0);
  if (count > 0) FStream->WriteBuffer(FBuffer.get(), count);
  return count;
}

// Starts an empty buffer at Target and moves the wrapped stream there.
void TVtBufferedStream::Reposition(std::int64_t Target)
{
  FBufStart = Target;
  FBufCount = 0;
  OpenWindow(0);
  FStream->Seek(Target, soBeginning);
}

void TVtBufferedStream::Flush()
{
  if (FMode != bmWriting) return;
  TakeWindow();
  const std::int64_t pos = Position();
  FBufStart += WritePending();
  if (pos != FBufStart) Reposition(pos);
}

std::int64_t TVtBufferedStream::Read(void* Buffer, std::int64_t Count)
{
  if (Count <= 0) return 0;
  if (FMode == bmWriting) {
    TakeWindow();
    const std::int64_t pos = Position();
    WritePending();
    FMode = bmReading;
    Reposition(pos);
  }
  auto* p = static_cast<std::uint8_t*>(Buffer);
  std::int64_t result = 0;
  while (result < Count) {
    if (FReadPos == FReadEnd) {
      FBufStart += FBufCount;
      FBufCount = 0;
      OpenWindow(0);
      const std::int64_t n = FStream->Read(FBuffer.get(), FBufferSize);
      if (n <= 0) break;
      FBufCount = static_cast<std::int32_t>(n);
      FReadEnd = FBuffer.get() + n;
    }
    const std::int64_t n = std::min(Count - result, FReadEnd - FReadPos);
    std::memcpy(p + result, FReadPos, static_cast<std::size_t>(n));
    FReadPos += n;
    result += n;
  }
  return result;
}

std::int64_t TVtBufferedStream::Write(const void* Buffer, std::int64_t Count)
{
  if (Count <= 0) return 0;
  if (FMode == bmReading) {
    const std::int64_t pos = Position();
    FMode = bmWriting;
    Reposition(pos);
  }
  const auto* p = static_cast<const std::uint8_t*>(Buffer);
  for (std::int64_t done = 0; done < Count;) {
    const std::int64_t n = std::min(Count - done, FWriteEnd - FWritePos);
    std::memcpy(FWritePos, p + done, static_cast<std::size_t>(n));
    FWritePos += n;
    done += n;
    TakeWindow();
    if (FWritePos == FWriteEnd) FBufStart += WritePending();
  }
  return Count;
}

std::int64_t TVtBufferedStream::Seek(std::int64_t Offset, TSeekOrigin Origin)
{
  TakeWindow();
  const std::int64_t target = std::clamp<std::int64_t>(SeekTarget(Offset, Origin, Position(), FSize), 0, FSize);
  if (target >= FBufStart && target <= FBufStart + FBufCount) {
    OpenWindow(static_cast<std::int32_t>(target - FBufStart));
  } else {
    if (FMode == bmWriting) WritePending();
    Reposition(target);
  }
  return target;
}

void TVtBufferedStream::SetSize(std::int64_t NewSize)
{
  TakeWindow();
  if (NewSize == FSize) return;
  if (FMode == bmWriting) WritePending();
  FStream->SetSize(NewSize);
  FSize = NewSize;
  // The wrapped stream's position after a size change is its own affair.
  Reposition(NewSize);
}

// ---------------------------------------------------------------------------
// TVtFixedMemoryStream

std::int64_t TVtFixedMemoryStream::Write(const void*, std::int64_t)
{
  throw EStreamError("Can't write to a read-only stream");
}

void TVtFixedMemoryStream::SetSize(std::int64_t)
{
  throw EStreamError("Can't write to a read-only stream");
}

// ---------------------------------------------------------------------------
// Binary values

namespace {

template <typename T>
T ReadLE(TStream& AStream)
{
  std::uint8_t bytes[sizeof(T)];
  AStream.ReadBuffer(bytes, sizeof(T));
  std::uint64_t value = 0;
  for (std::size_t i = sizeof(T); i-- > 0;) value = (value << 8) | bytes[i];
  return static_cast<T>(value);
}

template <typename T>
void WriteLE(TStream& AStream, T AValue)
{
  std::uint8_t bytes[sizeof(T)];
  auto value = static_cast<std::uint64_t>(AValue);
  for (std::size_t i = 0; i < sizeof(T); ++i, value >>= 8) bytes[i] = static_cast<std::uint8_t>(value);
  AStream.WriteBuffer(bytes, sizeof(T));
}

// Length bytes of a string, checked against what remains before allocating.
std::string ReadChars(TStream& AStream, std::uint32_t Length)
{
  if (Length == 0) return {};
  if (Length > AStream.Size() - AStream.Position()) throw EReadError("Stream read error");
  std::string result(Length, '\0');
  AStream.ReadBuffer(result.data(), Length);
  return result;
}

}  // namespace

bool VtReadBool(TStream& AStream) { return ReadLE<std::uint8_t>(AStream) != 0; }
std::uint8_t VtReadByte(TStream& AStream) { return ReadLE<std::uint8_t>(AStream); }
std::uint16_t VtReadWord(TStream& AStream) { return ReadLE<std::uint16_t>(AStream); }
std::int32_t VtReadInt(TStream& AStream) { return ReadLE<std::int32_t>(AStream); }
std::uint32_t VtReadUInt(TStream& AStream) { return ReadLE<std::uint32_t>(AStream); }
std::int64_t VtReadInt64(TStream& AStream) { return ReadLE<std::int64_t>(AStream); }
std::intptr_t VtReadNativeInt(TStream& AStream) { return static_cast<std::intptr_t>(ReadLE<std::int64_t>(AStream)); }

void VtWriteBool(TStream& AStream, bool AValue) { WriteLE<std::uint8_t>(AStream, AValue ? 1 : 0); }
void VtWriteByte(TStream& AStream, std::uint8_t AValue) { WriteLE(AStream, AValue); }
void VtWriteWord(TStream& AStream, std::uint16_t AValue) { WriteLE(AStream, AValue); }
void VtWriteInt(TStream& AStream, std::int32_t AValue) { WriteLE(AStream, AValue); }
void VtWriteUInt(TStream& AStream, std::uint32_t AValue) { WriteLE(AStream, AValue); }
void VtWriteInt64(TStream& AStream, std::int64_t AValue) { WriteLE(AStream, AValue); }
void VtWriteNativeInt(TStream& AStream, std::intptr_t AValue) { WriteLE<std::int64_t>(AStream, AValue); }

std::string VtReadStrA(TStream& AStream)
{
  std::uint32_t length = VtReadWord(AStream);
  if (length & 0x8000u) length = (length & 0x7FFFu) | (static_cast<std::uint32_t>(VtReadWord(AStream)) << 15);
  return ReadChars(AStream, length);
}

void VtWriteStrA(TStream& AStream, std::string_view AValue)
{
  const std::size_t length = AValue.size();
  if (length > 0x7FFFFFFFu) throw EArgumentException("String too long for a stream length prefix");
  if (length <= 0x7FFF) {
    VtWriteWord(AStream, static_cast<std::uint16_t>(length));
  } else {
    VtWriteWord(AStream, static_cast<std::uint16_t>((length & 0x7FFF) | 0x8000));
    VtWriteWord(AStream, static_cast<std::uint16_t>(length >> 15));
  }
  VtWriteCharsA(AStream, AValue);
}

std::string VtReadShortStrA(TStream& AStream) { return ReadChars(AStream, VtReadByte(AStream)); }

void VtWriteShortStrA(TStream& AStream, std::string_view AValue)
{
  if (AValue.size() > 255) throw EArgumentException("Short string longer than 255 bytes");
  VtWriteByte(AStream, static_cast<std::uint8_t>(AValue.size()));
  VtWriteCharsA(AStream, AValue);
}

std::string VtReadRest(TStream& AStream)
{
  const std::int64_t rest = std::max<std::int64_t>(AStream.Size() - AStream.Position(), 0);
  std::string result(static_cast<std::size_t>(rest), '\0');
  AStream.ReadBuffer(result.data(), rest);
  return result;
}

void VtWriteCharsA(TStream& AStream, std::string_view AValue)
{
  AStream.WriteBuffer(AValue.data(), static_cast<std::int64_t>(AValue.size()));
}

void VtWriteCharsW(TStream& AStream, std::u16string_view AValue)
{
  std::vector<std::uint8_t> bytes(AValue.size() * 2);
  for (std::size_t i = 0; i < AValue.size(); ++i) {
    bytes[2 * i] = static_cast<std::uint8_t>(AValue[i]);
    bytes[2 * i + 1] = static_cast<std::uint8_t>(AValue[i] >> 8);
  }
  AStream.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// ---------------------------------------------------------------------------
// Stream copy

void VtStreamCopy(TStream& Source, TStream& Dest, const TVtStreamCopyProgressEvent& OnProgress)
{
  constexpr std::int64_t MaxStep = 65536;
  const std::int64_t total = Source.Size();
  Source.SetPosition(0);
  Dest.SetSize(0);
  Dest.SetPosition(0);
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(total, MaxStep)));
  for (std::int64_t completed = 0; completed < total;) {
    const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(buffer.size()), total - completed);
    Source.ReadBuffer(buffer.data(), n);
    Dest.WriteBuffer(buffer.data(), n);
    completed += n;
    if (OnProgress) {
      bool cancelled = false;
      OnProgress(completed, total, cancelled);
      if (cancelled) throw EVtStreamCopyCancelled("Stream copy cancelled");
    }
  }
}
