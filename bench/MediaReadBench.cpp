// Reading a media side with its tags, the audio payload copied into the
// side's temporary file, against cp of the same file on the same file
// system (the payload file lies in the private temporary folder, under the
// same TMPDIR as the inputs):
// - a 1 GiB FLAC file: stream info, Vorbis comments and a 64 KiB picture,
//   then the audio frames;
// - a 1 GiB MP3 file: an ID3v2.3 tag with texts and a 64 KiB picture, the
//   audio, an ID3v1 tag.
// Ours answers the payload's size, which must be the file's size less its
// tags; cp answers the copy's size, the file's. The audio is generated from
// a fixed seed.
#include "BenchSupport.h"
#include "DvJobs.h"
#include "MediaSession.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr std::int64_t MediaBenchSize = std::int64_t{1} << 30;

std::string BE(std::uint32_t Value, int Count)
{
  std::string s;
  for (int i = Count - 1; i >= 0; --i) s += static_cast<char>(Value >> (8 * i) & 0xFF);
  return s;
}
std::string LE32(std::uint32_t Value)
{
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>(Value >> (8 * i) & 0xFF);
  return s;
}
std::string Syncsafe(std::uint32_t Value)
{
  std::string s;
  for (int i = 3; i >= 0; --i) s += static_cast<char>(Value >> (7 * i) & 0x7F);
  return s;
}

const std::string Picture(64 * 1024, '\x42');

std::string FlacHead()
{
  std::string comments = LE32(6) + "vendor" + LE32(3);
  for (const std::string c : {"TITLE=Long Take", "ARTIST=Bench", "TRACKNUMBER=1/1"})
    comments += LE32(static_cast<std::uint32_t>(c.size())) + c;
  const std::string picture = BE(3, 4) + BE(9, 4) + "image/png" + BE(0, 4) + std::string(16, '\0') +
                              BE(static_cast<std::uint32_t>(Picture.size()), 4) + Picture;
  const auto block = [](int Type, const std::string& Data, bool Last) {
    return static_cast<char>((Last ? 0x80 : 0) | Type) + BE(static_cast<std::uint32_t>(Data.size()), 3) + Data;
  };
  return "fLaC" + block(0, std::string(34, '\x11'), false) + block(4, comments, false) + block(6, picture, true);
}

std::string Mp3Head()
{
  const auto frame = [](const std::string& Id, const std::string& Content) {
    return Id + BE(static_cast<std::uint32_t>(Content.size()), 4) + std::string(2, '\0') + Content;
  };
  const std::string frames = frame("TIT2", std::string("\0Long Take", 10)) + frame("TPE1", std::string("\0Bench", 6)) +
                             frame("APIC", std::string("\0image/png\0\3\0", 13) + Picture);
  return std::string("ID3\3\0\0", 6) + Syncsafe(static_cast<std::uint32_t>(frames.size() + 1024)) + frames +
         std::string(1024, '\0');
}

std::string Mp3Tail()
{
  std::string tag = "TAG" + std::string("Long Take");
  tag.resize(125, '\0');
  return tag + std::string("\0\1\x11", 3);
}

// Head, random audio, tail: MediaBenchSize bytes in all.
void WriteMedia(const std::string& FileName, const std::string& Head, const std::string& Tail)
{
  std::uint32_t seed = 159;
  bool first = true;
  std::int64_t audio = MediaBenchSize - static_cast<std::int64_t>(Head.size() + Tail.size());
  WriteGeneratedFile(FileName, MediaBenchSize, [&](std::string& Data) {
    if (first) Data += Head;
    first = false;
    for (int i = 0; i < 1 << 20 && audio > 0; i += 4, audio -= 4) {
      seed = seed * 1664525u + 1013904223u;
      Data.append(reinterpret_cast<const char*>(&seed), static_cast<std::size_t>(std::min<std::int64_t>(4, audio)));
    }
    if (audio <= 0 && !Tail.empty()) {
      Data += Tail;
      audio = INT64_MAX;  // the tail once
    }
  });
}

void Prepare(const std::string& Folder)
{
  WriteMedia(Folder + "/large.flac", FlacHead(), "");
  WriteMedia(Folder + "/large.mp3", Mp3Head(), Mp3Tail());
  WriteWholeFile(Folder + "/small.mp3", Mp3Head() + "audio" + Mp3Tail());
}

std::string ReadSide(const std::string& Path, const std::string& Other)
{
  std::unique_ptr<TSession> made = MediaCompareSessionClass->CreateSession();
  std::unique_ptr<TMediaSession> session(static_cast<TMediaSession*>(made.release()));
  session->SetSpecs(fsLeft, Path);
  session->SetSpecs(fsRight, Other);
  session->ProcessChanges();
  if (TJobContext* context = session->ChangesContext()) context->WaitFor();
  if (session->JobStatus() != jcsSuccess)
    throw std::runtime_error("the side could not be read: " + session->GetCon(fsLeft)->ErrorMsg());
  const std::string payload = session->GetCon(fsLeft)->AudioFileName();
  return std::to_string(std::filesystem::file_size(payload));
}

std::vector<TBenchCase> Cases(const std::string& Folder)
{
  std::vector<TBenchCase> cases;
  const std::string small = Folder + "/small.mp3";
  for (const auto& [name, file, tags] :
       {std::tuple{"flac-1g/cp", Folder + "/large.flac", static_cast<std::int64_t>(FlacHead().size())},
        std::tuple{"mp3-1g/cp", Folder + "/large.mp3", static_cast<std::int64_t>(Mp3Head().size() + Mp3Tail().size())}}) {
    const std::string copy = file + ".copy";
    cases.push_back({name,
                     {.Run = [file, small](TBenchTimer&) { return ReadSide(file, small); }},
                     {.Command = {"sh", "-c", "cp -- \"$0\" \"$1\" && stat -c %s \"$1\"", file, copy}},
                     false,
                     [tags](const std::string& Ours, const std::string& Peer) {
                       const std::int64_t whole = std::stoll(Peer);
                       return whole == MediaBenchSize && std::stoll(Ours) == whole - tags
                                  ? std::string()
                                  : "payload " + Ours + ", file " + Peer;
                     }});
  }
  return cases;
}

}  // namespace

int main(int argc, char** argv) { return BenchMain(argc, argv, Prepare, Cases); }
