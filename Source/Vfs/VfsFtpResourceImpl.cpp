#include "VfsFtpResourceImpl.h"

#include "VtScopeGuard.h"
#include "VtStringLists.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

constexpr std::uint8_t CR = 13;
constexpr std::uint8_t LF = 10;

}  // namespace

// ---------------------------------------------------------------------------
// TLineEndingConversionStream

TLineEndingConversionStream::TLineEndingConversionStream(std::unique_ptr<TStream> AStream)
    : FOwnedStream(std::move(AStream)), FStream(FOwnedStream.get())
{
}

TLineEndingConversionStream::TLineEndingConversionStream(TStream& AStream) : FStream(&AStream) {}

TLineEndingConversionStream::~TLineEndingConversionStream()
{
  try {
    if (FWritten && FBufferCount > 0) WriteBufferOut();
  } catch (...) {
    // A destructor must not throw; Flush reports write errors.
  }
}

std::int64_t TLineEndingConversionStream::Seek(std::int64_t /*Offset*/, TSeekOrigin Origin)
{
  if (Origin == soBeginning) {
    FStream->Seek(0, soBeginning);
    FWrittenCount = 0;
  }
  return FWrittenCount;
}

std::int64_t TLineEndingConversionStream::GetSize()
{
  return FStream->Size();
}

void TLineEndingConversionStream::SetSize(std::int64_t /*NewSize*/)
{
  throw EWriteError("Stream write error");
}

void TLineEndingConversionStream::Flush()
{
  FlushHeld();
  if (FWritten && FBufferCount > 0) WriteBufferOut();
}

void TLineEndingConversionStream::WriteBufferOut()
{
  // The bytes are dropped even when the write fails, so that the destructor
  // does not try them again.
  const std::int32_t count = std::exchange(FBufferCount, 0);
  FStream->WriteBuffer(FBuffer.data(), count);
}

void TLineEndingConversionStream::WriteToBuffer(const std::uint8_t* Data, std::int64_t Count)
{
  if (!FWritten) {
    // A stream that was read before drops its read-ahead.
    FBufferCount = 0;
    FBufferIndex = 0;
    FWritten = true;
  }
  FWrittenCount += Count;
  while (Count > 0) {
    const std::int64_t piece = std::min<std::int64_t>(Count, BufferSize - FBufferCount);
    std::memcpy(FBuffer.data() + FBufferCount, Data, static_cast<std::size_t>(piece));
    FBufferCount += static_cast<std::int32_t>(piece);
    Data += piece;
    Count -= piece;
    if (FBufferCount == BufferSize) WriteBufferOut();
  }
}

void TLineEndingConversionStream::WriteCRToBuffer()
{
  WriteToBuffer(&CR, 1);
}

bool TLineEndingConversionStream::FillBuffer(std::int32_t Offset)
{
  if (FWritten) {
    // Reading after writing: what was written goes out first.
    Flush();
    FWritten = false;
  }
  const std::int64_t got = FStream->Read(FBuffer.data() + Offset, BufferSize - Offset);
  FBufferIndex = 0;
  FBufferCount = Offset + static_cast<std::int32_t>(std::max<std::int64_t>(got, 0));
  return got > 0;
}

// ---------------------------------------------------------------------------
// TDosToUnixStream

TDosToUnixStream::~TDosToUnixStream()
{
  try {
    FlushHeld();
  } catch (...) {
    // A destructor must not throw; Flush reports write errors.
  }
}

void TDosToUnixStream::FlushHeld()
{
  if (!FLastWasCR) return;
  FLastWasCR = false;
  WriteCRToBuffer();
}

std::int64_t TDosToUnixStream::Write(const void* Data, std::int64_t Count)
{
  if (Count <= 0) return 0;
  const auto* p = static_cast<const std::uint8_t*>(Data);
  if (FLastWasCR) {
    // A CR LF split across two calls becomes LF.
    FLastWasCR = false;
    if (p[0] != LF) WriteCRToBuffer();
  }
  std::int64_t start = 0;
  const std::int64_t last = Count - 1;
  for (std::int64_t i = 0; i < last;) {
    const void* found = std::memchr(p + i, CR, static_cast<std::size_t>(last - i));
    if (!found) break;
    i = static_cast<const std::uint8_t*>(found) - p;
    if (p[i + 1] == LF) {
      WriteToBuffer(p + start, i - start);
      start = i + 1;
    }
    ++i;
  }
  if (p[last] == CR) {
    WriteToBuffer(p + start, last - start);
    FLastWasCR = true;
  } else {
    WriteToBuffer(p + start, Count - start);
  }
  return Count;
}

std::int64_t TDosToUnixStream::Read(void* Data, std::int64_t Count)
{
  auto* out = static_cast<std::uint8_t*>(Data);
  std::int64_t done = 0;
  while (done < Count) {
    if (FBufferIndex >= FBufferCount && !FillBuffer(0)) break;
    const std::uint8_t b = FBuffer[static_cast<std::size_t>(FBufferIndex)];
    if (b != CR) {
      // A run up to the next CR in one piece.
      const std::int64_t room = std::min<std::int64_t>(Count - done, FBufferCount - FBufferIndex);
      const std::uint8_t* from = FBuffer.data() + FBufferIndex;
      const void* found = std::memchr(from, CR, static_cast<std::size_t>(room));
      const std::int64_t piece = found ? static_cast<const std::uint8_t*>(found) - from : room;
      std::memcpy(out + done, from, static_cast<std::size_t>(piece));
      done += piece;
      FBufferIndex += static_cast<std::int32_t>(piece);
      continue;
    }
    if (FBufferIndex + 1 >= FBufferCount) {
      // The CR ends the buffer: the refill shows the byte after it.
      FBuffer[0] = CR;
      if (!FillBuffer(1)) {
        out[done++] = CR;
        FBufferIndex = 1;
        break;
      }
    }
    if (FBuffer[static_cast<std::size_t>(FBufferIndex) + 1] == LF) {
      out[done++] = LF;
      FBufferIndex += 2;
    } else {
      out[done++] = CR;
      FBufferIndex += 1;
    }
  }
  return done;
}

// ---------------------------------------------------------------------------
// TUnixToDosStream

std::int64_t TUnixToDosStream::Write(const void* Data, std::int64_t Count)
{
  if (Count <= 0) return 0;
  const auto* p = static_cast<const std::uint8_t*>(Data);
  if (p[0] == LF && !FLastWasCR) WriteCRToBuffer();
  FLastWasCR = false;
  std::int64_t start = 0;
  for (std::int64_t i = 1; i < Count;) {
    const void* found = std::memchr(p + i, LF, static_cast<std::size_t>(Count - i));
    if (!found) break;
    i = static_cast<const std::uint8_t*>(found) - p;
    if (p[i - 1] != CR) {
      WriteToBuffer(p + start, i - start);
      WriteCRToBuffer();
      start = i;
    }
    ++i;
  }
  WriteToBuffer(p + start, Count - start);
  FLastWasCR = p[Count - 1] == CR;
  return Count;
}

std::int64_t TUnixToDosStream::Read(void* Data, std::int64_t Count)
{
  auto* out = static_cast<std::uint8_t*>(Data);
  std::int64_t done = 0;
  while (done < Count) {
    if (FBufferIndex >= FBufferCount && !FillBuffer(0)) break;
    const std::uint8_t b = FBuffer[static_cast<std::size_t>(FBufferIndex)];
    if (b != LF || FLastWasCR) {
      out[done++] = b;
      ++FBufferIndex;
      FLastWasCR = b == CR;
    } else {
      // The LF stays for the next step, after its CR.
      out[done++] = CR;
      FLastWasCR = true;
    }
  }
  return done;
}

// ---------------------------------------------------------------------------
// TVfsFtpConnection

void TVfsFtpConnection::Connect()
{
  CurrentDir.clear();
  Connecting = true;
  const auto connecting = VtOnScopeExit([this] { Connecting = false; });
  DoConnect();
}

void TVfsFtpConnection::ChangeDir(const std::string& Dir)
{
  // The parser of the server's own syntax decides what is relative.
  const bool relative = GetSystemSpecifics(GetSystemType()).ParsePath(Dir).Relative;
  if (relative || Dir != CurrentDir) {
    try {
      DoChangeDir(Dir);
    } catch (const Exception& E) {
      std::int32_t code = -1;
      if (!relative || GetSystemType() != stVMS || !IsReplyError(E, code) || code != 550) throw;
      DoChangeDir("./" + Dir);
    }
  }
  CurrentDir = relative ? std::string() : Dir;
}

std::string TVfsFtpConnection::GetCurrentDir()
{
  if (CurrentDir.empty()) CurrentDir = DoGetCurrentDir();
  return CurrentDir;
}

TVfsEntryType TVfsFtpConnection::ResolveLink(const std::string& Dir, const std::string& Name)
{
  try {
    ChangeDir(Dir);
    ChangeDir(Name);
    return etDir;
  } catch (const Exception&) {
    // A target that cannot be entered is taken for a file.
    return etFile;
  }
}

void TVfsFtpConnection::CreateSymlink(const std::string& /*LinkPath*/, const std::string& /*Target*/)
{
  throw EUnsupportedResourceOp();
}

void TVfsFtpConnection::SetUnixOwner(const std::string& /*Name*/, std::uint32_t /*Owner*/, std::uint32_t /*Group*/)
{
  throw EUnsupportedResourceOp();
}

void TVfsFtpConnection::Log(const std::string& Msg, TDvLogMessageType MsgType)
{
  if (TJob* job = GetActiveJob()) job->Context()->Log(Msg, MsgType, &FResource, this);
}

void TVfsFtpConnection::Log(const TStringList& Lines, TDvLogMessageType MsgType)
{
  if (TJob* job = GetActiveJob()) job->Context()->Log(Lines, MsgType, &FResource, this);
}

std::vector<std::string> TVfsFtpConnection::ReceivedLogLines(const std::string& Text)
{
  std::string_view t = Text;
  while (!t.empty() && static_cast<unsigned char>(t.back()) <= 32) t.remove_suffix(1);
  if (t.empty()) return {};
  const std::string prefix = VtLoadResString(SLogRecv);
  const std::string indent(prefix.size() + 1, ' ');
  std::vector<std::string> lines;
  while (true) {
    const std::size_t end = t.find_first_of("\r\n");
    const std::string_view line = t.substr(0, end);
    lines.push_back((lines.empty() ? prefix + " " : indent) + std::string(line));
    if (end == std::string_view::npos) break;
    // CR LF, LF CR, a lone CR or a lone LF each end one line.
    std::size_t next = end + 1;
    if (next < t.size() && t[next] != t[end] && (t[next] == '\r' || t[next] == '\n')) ++next;
    t.remove_prefix(next);
  }
  return lines;
}

void TVfsFtpConnection::LogReceived(const std::string& Text)
{
  const std::vector<std::string> lines = ReceivedLogLines(Text);
  if (lines.empty()) return;
  if (lines.size() == 1) {
    Log(lines.front(), lmtConnectionReceived);
    return;
  }
  TStringList list;
  for (const std::string& line : lines) list.Add(line);
  Log(list, lmtConnectionReceived);
}

void TVfsFtpConnection::UpdateProgress(std::int64_t Position)
{
  TJob* job = GetActiveJob();
  if (job && job->ProgressMax() > 0) job->SetProgressPosition(Position);
}
