/*
 * Turns the bytes of a gettext catalogue into a hash map from source text to translation.
 * LoadFromFile reads the whole file and hands its bytes to the TMOFile constructor, which walks
 * both string tables through a temporary TMOReader that checks the bounds of each access. The map
 * holds views into the object's own FData, so FData must not change after construction, and a view
 * from Translate lasts only as long as the TMOFile.
 */
#include "UnixMoFile.h"

#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtUtf8.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr std::uint32_t MOMagic = 0x950412DE;
constexpr std::uint32_t MOMagicSwapped = 0xDE120495;
constexpr std::size_t MOHeaderSize = 28;

class TMOReader {
public:
  explicit TMOReader(std::string_view Data) : FData(Data)
  {
    if (FData.size() < MOHeaderSize) Fail("too short");
    // Read raw, because FSwapped is not settled until the magic number has been compared; later
    // reads go through Word.
    const std::uint32_t magic = RawWord(0);
    if (magic == MOMagicSwapped) {
      FSwapped = true;
    } else if (magic != MOMagic) {
      Fail("not a catalogue");
    }
    // Major revisions 0 and 1 share the layout read here.
    if ((Word(4) >> 16) > 1) Fail("unknown revision");
  }

  std::uint32_t Word(std::size_t Offset) const
  {
    const std::uint32_t w = RawWord(Offset);
    return FSwapped ? __builtin_bswap32(w) : w;
  }

  // The table of Count (length, offset) pairs at Offset must lie inside the data.
  void CheckTable(std::uint32_t Offset, std::uint32_t Count) const
  {
    // Dividing the room left, instead of multiplying Count by 8, cannot overflow: with 60 bytes
    // and Offset 28, 32 bytes remain and up to 4 pairs fit.
    if (Offset > FData.size() || (FData.size() - Offset) / 8 < Count) Fail("string table past the end");
  }

  // String Index of the table at Table.
  std::string_view String(std::uint32_t Table, std::uint32_t Index) const
  {
    const std::size_t entry = Table + std::size_t{Index} * 8;
    const std::uint32_t length = Word(entry);
    const std::uint32_t offset = Word(entry + 4);
    // The offset is tested first, so the unsigned subtraction cannot wrap.
    if (offset > FData.size() || FData.size() - offset < length) Fail("string past the end");
    return FData.substr(offset, length);
  }

  [[noreturn]] static void Fail(const char* Why) { throw EMOFileError(Format("Invalid catalogue: %s", {Why})); }

private:
  std::uint32_t RawWord(std::size_t Offset) const
  {
    if (Offset > FData.size() || FData.size() - Offset < 4) Fail("header past the end");
    std::uint32_t w;
    std::memcpy(&w, FData.data() + Offset, 4);
    return w;
  }

  std::string_view FData;
  bool FSwapped = false;
};

// The singular of a plural entry, the first form of a plural translation.
std::string_view FirstPart(std::string_view S)
{
  return S.substr(0, S.find('\0'));
}

}  // namespace

TMOFile::TMOFile(std::string Data) : FData(std::move(Data))
{
  if (FData.size() > MOFileMaxSize) TMOReader::Fail("too large");
  const TMOReader reader(FData);
  const std::uint32_t count = reader.Word(8);
  const std::uint32_t originals = reader.Word(12);
  const std::uint32_t translations = reader.Word(16);
  reader.CheckTable(originals, count);
  reader.CheckTable(translations, count);
  // CheckTable has passed count, so it is at most an eighth of the file size and bounds this
  // reservation.
  FEntries.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string_view key = FirstPart(reader.String(originals, i));
    const std::string_view text = FirstPart(reader.String(translations, i));
    if (key.empty() || text.empty() || !VtUtf8Valid(text)) continue;
    // When a key occurs twice, emplace keeps the first entry.
    FEntries.emplace(key, text);
  }
}

std::unique_ptr<TMOFile> TMOFile::LoadFromFile(const std::string& FileName)
{
  const TVtFdGuard file(::open(FileName.c_str(), O_RDONLY | O_CLOEXEC));
  const int fd = file.Fd();
  if (fd < 0) throw EFOpenError(Format("Unable to open file \"%s\": %s", {FileName, SysErrorMessage(errno)}));
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) TMOReader::Fail("not a file");
  if (static_cast<std::uint64_t>(st.st_size) > MOFileMaxSize) TMOReader::Fail("too large");
  std::string data(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::read(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero bytes here mean the file became shorter after fstat; failing keeps the loop from
    // running for ever.
    if (n <= 0) TMOReader::Fail("read error");
    done += static_cast<std::size_t>(n);
  }
  return std::make_unique<TMOFile>(std::move(data));
}

std::string_view TMOFile::Translate(std::string_view Key) const
{
  const auto it = FEntries.find(Key);
  return it == FEntries.end() ? std::string_view{} : it->second;
}
