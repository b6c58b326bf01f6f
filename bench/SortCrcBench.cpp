// The external sort against the system's sort on the same file, both whole
// processes writing the sorted file, which must be the same; and CRC32Bit
// against zlib's crc32 on the same buffer, both timed inside a fresh process
// after reading the buffer.
#include "BenchSupport.h"
#include "VtCRC.h"
#include "VtSort.h"
#include "VtStreams.h"

#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// About two million lines of 1 to 60 printable characters.
constexpr std::int64_t SortFileSize = 64LL * 1000 * 1000;
constexpr std::int64_t CrcFileSize = 256LL << 20;

// Sorts the lines of a file as memcmp orders them into another file.
class TFileLineSorter : public TVtSortList {
public:
  TFileLineSorter(const std::string& InFile, const std::string& OutFile)
      : FIn(InFile, std::ios::binary), FOut(std::fopen(OutFile.c_str(), "wb"))
  {
  }
  // Closing flushes what stdio still buffers, so the output file is complete only once the sorter
  // is destroyed.
  ~TFileLineSorter() override { std::fclose(FOut); }

  void Sort()
  {
    // A null value writes nothing. The newline is added here because getline dropped it on
    // reading, so the last line gets one even if the input had none.
    Run([this](void*, void* AValue) {
      if (!AValue) return;
      const std::string& s = Str(AValue);
      std::fwrite(s.data(), 1, s.size(), FOut);
      std::fputc('\n', FOut);
    });
  }

protected:
  void AssignItem(void* Dest, void* Source) override { Str(Dest) = Str(Source); }
  // std::string compares chars as unsigned bytes, so bytes from 0x80 up sort after ASCII; equal
  // lines are not bigger than each other.
  bool Bigger(void* A, void* B) override { return Str(A) > Str(B); }
  void CheckForCancel() override {}
  void* CreateItem() override { return new std::string; }
  void DestroyItem(void* Item) override { delete static_cast<std::string*>(Item); }
  // Hands out the same member each time, overwritten by the next call, so a line that must outlive
  // that call has to be copied with AssignItem. It does not come from CreateItem and must never
  // reach DestroyItem. Null means the input has ended.
  void* GetNextItem() override { return std::getline(FIn, FLine) ? &FLine : nullptr; }
  void LoadItem(void* Item, TStream& Stream) override
  {
    std::uint32_t len = VtReadWord(Stream);
    // A set top bit means that a second word follows with the bits from 15 up: 0x8001 then 0x0002
    // gives 1 | 2 << 15 = 65537. Lengths below 0x8000 take one word.
    if (len & 0x8000) len = (len & 0x7FFF) | static_cast<std::uint32_t>(VtReadWord(Stream)) << 15;
    std::string& s = Str(Item);
    s.resize(len);
    Stream.ReadBuffer(s.data(), len);
  }
  void SaveItem(void* Item, TStream& Stream) override { VtWriteStrA(Stream, Str(Item)); }

private:
  static std::string& Str(void* Item) { return *static_cast<std::string*>(Item); }

  std::ifstream FIn;
  std::FILE* FOut;
  std::string FLine;
};

void WriteFiles(const std::string& Folder)
{
  // The fixed seed makes the text repeatable, and mutable lets the generator advance between
  // calls. The characters run from 32 (space) to 126 (~), so no line contains a newline of its
  // own.
  WriteGeneratedFile(Folder + "/in.txt", SortFileSize, [random = std::mt19937(1)](std::string& Text) mutable {
    const std::size_t length = 1 + random() % 60;
    for (std::size_t i = 0; i < length; ++i) Text += static_cast<char>(' ' + random() % 95);
    Text += '\n';
  });
  WriteGeneratedFile(Folder + "/crc.bin", CrcFileSize, [random = std::mt19937_64(2)](std::string& Data) mutable {
    for (int i = 0; i < 4096; ++i) Data += static_cast<char>(random());
  });
}

// The size and zlib CRC of a sorted file, for comparing the two sides' files.
std::string FileDigest(const std::string& FileName)
{
  const std::string data = ReadWholeFile(FileName);
  char digest[64];
  std::snprintf(digest, sizeof digest, "%zu bytes, CRC %08lx", data.size(),
                crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
  return digest;
}

std::string Hex(unsigned long Value)
{
  char text[16];
  std::snprintf(text, sizeof text, "%08lx", Value);
  return text;
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::string input = Folder + "/in.txt", ours = Folder + "/ours.txt", peer = Folder + "/peer.txt";
  const std::string crcFile = Folder + "/crc.bin";
  // LC_ALL=C makes the peer compare bytes as Bigger does; another locale could order lines
  // differently and change the digest.
  TBenchCase sort{"sort/sort",
                  {.Run = [=](TBenchTimer&) {
                     // The temporary sorter dies at the end of this statement, which closes the
                     // file before Result reads it.
                     TFileLineSorter(input, ours).Sort();
                     return std::string();
                   },
                   .Result = [=](const std::string&) { return FileDigest(ours); }},
                  {.Command = {"sort", "--parallel=1", "-S", "64M", "-T", Folder, "-o", peer, input},
                   .Env = {"LC_ALL=C"},
                   .Result = [=](const std::string&) { return FileDigest(peer); }}};
  TBenchCase crc{"CRC32Bit/zlib crc32",
                 {.Run = [=](TBenchTimer& Timer) {
                    const std::string data = ReadWholeFile(crcFile);
                    Timer.Start();
                    // The starting ones and the final inversion are supplied here, while crc32_z
                    // applies both itself when started from 0.
                    return Hex(~CRC32Bit(0xFFFFFFFFu, data.data(), data.size()));
                  }},
                 {.Run = [=](TBenchTimer& Timer) {
                    const std::string data = ReadWholeFile(crcFile);
                    Timer.Start();
                    return Hex(crc32_z(0, reinterpret_cast<const Bytef*>(data.data()), data.size()));
                  }},
                 true};
  return {sort, crc};
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, WriteFiles, Cases);
}
