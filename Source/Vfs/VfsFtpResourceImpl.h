// The FTP resource's text-mode transfers: two wrapper streams that change
// line endings on the fly between the server's CR LF and the local LF, so
// that the protocol code reads and writes ordinary streams.
//
//   TDosToUnixStream out(std::make_unique<TVtFileStream>(path, fmCreate));
//   out.WriteBuffer(data, size);   // CR LF arrives as LF, also split across calls
//   out.Flush();                   // raises what the file could not take
//
// TDosToUnixStream turns CR LF into LF (downloads are written through it),
// TUnixToDosStream a lone LF into CR LF (uploads are read through it); each
// converts in the other direction of use too, with the same meaning. One
// thread at a time uses a stream.
//
// Writes are buffered (one 8192-byte buffer; whole blocks reach the wrapped
// stream, the last one on Flush). Flush writes a CR that TDosToUnixStream
// still holds back and the buffer, and raises the wrapped stream's error:
// call it once after the last write, and count a transfer whose Flush raises
// as failed. The destructor flushes too but reports nothing, so nothing is
// silently short only when Flush was called.
#pragma once

#include "VtStreams.h"

#include <array>
#include <cstdint>
#include <memory>

class TLineEndingConversionStream : public TStream {
public:
  static constexpr std::int32_t BufferSize = 8192;

  // Wraps a stream and frees it with this one.
  explicit TLineEndingConversionStream(std::unique_ptr<TStream> AStream);
  // Wraps a stream that must outlive this one.
  explicit TLineEndingConversionStream(TStream& AStream);
  // Flushes what was written; errors are swallowed here (see Flush).
  ~TLineEndingConversionStream() override;

  // soBeginning rewinds the wrapped stream to 0 and the count of converted
  // bytes written to 0, whatever Offset is; other origins move nothing.
  // Answers the converted bytes written so far, so Position counts them (and
  // stays 0 on a stream that is only read). Buffered bytes stay.
  std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
  // The wrapped stream's size (unconverted).
  std::int64_t GetSize() override;
  // Raises EWriteError "Stream write error".
  void SetSize(std::int64_t NewSize) override;

  // Writes the held-back bytes to the wrapped stream; its errors pass out.
  void Flush();

  TStream& Stream() const { return *FStream; }

protected:
  // Counts Count converted bytes as written and buffers them; a full buffer
  // goes to the wrapped stream (a short write raises).
  void WriteToBuffer(const std::uint8_t* Data, std::int64_t Count);
  void WriteCRToBuffer();
  // Refills the buffer from the wrapped stream from Offset on; false at its end.
  bool FillBuffer(std::int32_t Offset);
  // Writes a CR held back by the writer (TDosToUnixStream).
  virtual void FlushHeld() {}

  std::array<std::uint8_t, BufferSize> FBuffer{};
  std::int32_t FBufferCount = 0;
  std::int32_t FBufferIndex = 0;
  bool FLastWasCR = false;

private:
  void WriteBufferOut();

  std::unique_ptr<TStream> FOwnedStream;
  TStream* FStream;
  bool FWritten = false;
  std::int64_t FWrittenCount = 0;
};

// CR LF becomes LF; every other byte, a lone CR too, stays as it is.
class TDosToUnixStream final : public TLineEndingConversionStream {
public:
  using TLineEndingConversionStream::TLineEndingConversionStream;
  ~TDosToUnixStream() override;

  // Answers Count. A CR that ends the data is held back until the next call
  // (or Flush) shows whether an LF follows it.
  std::int64_t Write(const void* Data, std::int64_t Count) override;
  // Fewer than Count bytes only at the end of the wrapped stream.
  std::int64_t Read(void* Data, std::int64_t Count) override;

protected:
  void FlushHeld() override;
};

// An LF without a CR before it becomes CR LF; CR LF stays.
class TUnixToDosStream final : public TLineEndingConversionStream {
public:
  using TLineEndingConversionStream::TLineEndingConversionStream;

  // Answers Count.
  std::int64_t Write(const void* Data, std::int64_t Count) override;
  // Fewer than Count bytes only at the end of the wrapped stream.
  std::int64_t Read(void* Data, std::int64_t Count) override;
};
