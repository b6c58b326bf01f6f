// VtZipSave against Info-ZIP's zip and VtZipLoad against its unzip, on a
// generated tree of about 500 MB in a few thousand files (compressible text
// and incompressible random data). Both savers deflate at level 6 (zip's
// default); both loaders extract the archive zip made into an empty folder.
// Each side runs in a fresh process that first removes the previous round's
// output, then times only its own work. Saved archives are compared by their
// listing (names and sizes, read by unzip), extracted trees by every path,
// size and CRC.
#include "BenchSupport.h"
#include "VtFileAPI.h"
#include "VtZipArchive.h"

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int SmallFiles = 3000;
constexpr int LargeFiles = 100;
constexpr std::int64_t LargeFileSize = 4LL << 20;

// Text of random words from a small vocabulary: deflate gets it to about a third.
void AddText(std::mt19937& Random, std::string& Data)
{
  static const char* const Words[] = {"alpha", "beta", "gamma", "delta", "merge", "compare", "folder", "file",
                                      "line", "text", "value", "setting", "window", "result", "left", "right"};
  for (int i = 0; i < 64; ++i) {
    Data += Words[Random() % std::size(Words)];
    Data += Random() % 12 == 0 ? '\n' : ' ';
  }
}

void AddRandom(std::mt19937& Random, std::string& Data)
{
  for (int i = 0; i < 1024; ++i) {
    const std::uint32_t v = Random();
    Data.append(reinterpret_cast<const char*>(&v), sizeof v);
  }
}

void WriteTree(const std::string& Folder)
{
  const std::string tree = Folder + "/tree";
  std::mt19937 random(11);
  auto write = [&](const std::string& Name, std::int64_t Size, bool Text) {
    WriteGeneratedFile(tree + "/" + Name, Size, [&](std::string& Data) {
      if (Text) AddText(random, Data);
      else AddRandom(random, Data);
    });
  };
  for (int i = 0; i < SmallFiles; ++i) {
    const std::string folder = "d" + std::to_string(i % 40) + "/s" + std::to_string(i % 7);
    fs::create_directories(tree + "/" + folder);
    write(folder + "/f" + std::to_string(i) + (i % 2 ? ".txt" : ".bin"), 1 + random() % (64 << 10), i % 2 != 0);
  }
  fs::create_directories(tree + "/large");
  fs::create_directories(tree + "/empty");
  for (int i = 0; i < LargeFiles; ++i)
    write("large/l" + std::to_string(i) + (i % 2 ? ".txt" : ".bin"), LargeFileSize, i % 2 != 0);
  // The archive both loaders extract.
  if (chdir(tree.c_str()) != 0 || RunPeer({"zip", "-r", "-q", "-6", Folder + "/input.zip", "."}) != 0)
    throw std::runtime_error("zip could not make the input archive");
}

// Names and sizes of an archive's members as unzip lists them, sorted, with
// their count and a CRC of the whole list.
std::string ArchiveListing(const std::string& ZipFile)
{
  std::string output;
  if (RunPeer({"unzip", "-l", ZipFile}, &output, {"LC_ALL=C"}) != 0) return "unzip cannot list " + ZipFile;
  std::istringstream lines(output);
  std::vector<std::string> members;
  int separators = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("---------")) {
      ++separators;
      continue;
    }
    if (separators != 1) continue;
    std::istringstream fields(line);
    std::string length, date, time, name;
    fields >> length >> date >> time;
    std::getline(fields >> std::ws, name);
    members.push_back(name + " " + length);
  }
  std::sort(members.begin(), members.end());
  std::string all;
  for (const auto& m : members) all += m + "\n";
  char text[96];
  std::snprintf(text, sizeof text, "%zu members, listing CRC %08lx", members.size(),
                crc32_z(0, reinterpret_cast<const Bytef*>(all.data()), all.size()));
  return text;
}

// Every path below Root, sorted, with a file's size and CRC.
std::string TreeDigest(const std::string& Root)
{
  std::vector<std::string> items;
  std::int64_t bytes = 0;
  std::vector<char> buffer(1 << 20);
  for (const auto& item : fs::recursive_directory_iterator(Root)) {
    const std::string name = fs::relative(item.path(), Root).string();
    if (!item.is_regular_file()) {
      items.push_back(name + "/");
      continue;
    }
    std::ifstream in(item.path(), std::ios::binary);
    uLong crc = crc32_z(0, nullptr, 0);
    std::int64_t size = 0;
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
      crc = crc32_z(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<std::size_t>(in.gcount()));
      size += in.gcount();
    }
    bytes += size;
    items.push_back(name + " " + std::to_string(size) + " " + std::to_string(crc));
  }
  std::sort(items.begin(), items.end());
  std::string all;
  for (const auto& i : items) all += i + "\n";
  char text[128];
  std::snprintf(text, sizeof text, "%zu entries, %lld bytes, digest %08lx", items.size(), static_cast<long long>(bytes),
                crc32_z(0, reinterpret_cast<const Bytef*>(all.data()), all.size()));
  return text;
}

void Remove(const std::string& Path)
{
  std::error_code error;
  fs::remove_all(Path, error);
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  const std::string tree = Folder + "/tree", input = Folder + "/input.zip";
  const std::string oursZip = Folder + "/ours.zip", peerZip = Folder + "/peer.zip";
  const std::string oursOut = Folder + "/ours-out", peerOut = Folder + "/peer-out";
  TBenchCase save{"VtZipSave/zip -r",
                  {.Run = [=](TBenchTimer& Timer) {
                     Remove(oursZip);
                     Timer.Start();
                     VtZipSave(tree, oursZip);
                     return std::string();
                   },
                   .Result = [=](const std::string&) { return ArchiveListing(oursZip); }},
                  {.Run = [=](TBenchTimer& Timer) {
                     Remove(peerZip);
                     if (chdir(tree.c_str()) != 0) throw std::runtime_error("cannot enter " + tree);
                     Timer.Start();
                     if (RunPeer({"zip", "-r", "-q", "-6", peerZip, "."}) != 0) throw std::runtime_error("zip failed");
                     return std::string();
                   },
                   .Result = [=](const std::string&) { return ArchiveListing(peerZip); }},
                  true};
  TBenchCase load{"VtZipLoad/unzip",
                  {.Run = [=](TBenchTimer& Timer) {
                     Remove(oursOut);
                     Timer.Start();
                     VtZipLoad(input, oursOut);
                     return std::string();
                   },
                   .Result = [=](const std::string&) { return TreeDigest(oursOut); }},
                  {.Run = [=](TBenchTimer& Timer) {
                     Remove(peerOut);
                     Timer.Start();
                     if (RunPeer({"unzip", "-q", input, "-d", peerOut}) != 0) throw std::runtime_error("unzip failed");
                     return std::string();
                   },
                   .Result = [=](const std::string&) { return TreeDigest(peerOut); }},
                  true};
  return {save, load};
}

}  // namespace

int main(int argc, char** argv)
{
  return BenchMain(argc, argv, WriteTree, Cases);
}
