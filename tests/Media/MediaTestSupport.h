// Media sessions on real files for the media tests: the files built byte by
// byte (ID3v2 frames, ID3v1, FLAC blocks, MP4 atoms), a session of the
// registered kind run to its end, and a side's values as rows.
#pragma once

#include "../TestFiles.h"
#include "DvJobs.h"
#include "MediaSession.h"
#include "VtDateTime.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

inline std::string MediaBE(std::uint32_t Value, int Count = 4)
{
  std::string s;
  for (int i = Count - 1; i >= 0; --i) s += static_cast<char>(Value >> (8 * i) & 0xFF);
  return s;
}
inline std::string MediaLE32(std::uint32_t Value)
{
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>(Value >> (8 * i) & 0xFF);
  return s;
}
inline std::string MediaSyncsafe(std::uint32_t Value)
{
  std::string s;
  for (int i = 3; i >= 0; --i) s += static_cast<char>(Value >> (7 * i) & 0x7F);
  return s;
}

// An ID3v2 frame of a 2.3 (or, Major 4, 2.4; Major 2, 2.2) tag.
inline std::string Id3Frame(const std::string& Id, const std::string& Content, int Major = 3, std::uint16_t Flags = 0)
{
  if (Major == 2) return Id + MediaBE(static_cast<std::uint32_t>(Content.size()), 3) + Content;
  const std::string size = Major == 4 ? MediaSyncsafe(static_cast<std::uint32_t>(Content.size()))
                                      : MediaBE(static_cast<std::uint32_t>(Content.size()));
  return Id + size + MediaBE(Flags, 2) + Content;
}
// A text frame in Latin-1 (2.3) or UTF-8 (2.4).
inline std::string Id3Text(const std::string& Id, const std::string& Text, int Major = 3)
{
  return Id3Frame(Id, std::string(1, Major == 4 ? '\3' : '\0') + Text, Major);
}
inline std::string Id3Tag(const std::string& Frames, int Major = 3, std::uint8_t Flags = 0, std::size_t Padding = 0)
{
  return std::string("ID3") + static_cast<char>(Major) + '\0' + static_cast<char>(Flags) +
         MediaSyncsafe(static_cast<std::uint32_t>(Frames.size() + Padding)) + Frames + std::string(Padding, '\0');
}
// 128 bytes; Track >= 0 gives the 1.1 layout.
inline std::string Id3v1(const std::string& Title, int Track = -1, std::uint8_t Genre = 17)
{
  std::string tag = "TAG" + Title;
  tag.resize(33, '\0');
  tag += std::string(30, '\0') + std::string(30, '\0') + "2001" + std::string(30, '\0');
  if (Track >= 0) tag[126] = static_cast<char>(Track);
  else tag[125] = 'x';
  tag += static_cast<char>(Genre);
  return tag;
}

inline std::string FlacBlock(int Type, const std::string& Data, bool Last)
{
  return static_cast<char>((Last ? 0x80 : 0) | Type) + MediaBE(static_cast<std::uint32_t>(Data.size()), 3) + Data;
}
inline std::string FlacComments(const std::vector<std::string>& Comments)
{
  std::string data = MediaLE32(6) + "vendor" + MediaLE32(static_cast<std::uint32_t>(Comments.size()));
  for (const std::string& c : Comments) data += MediaLE32(static_cast<std::uint32_t>(c.size())) + c;
  return data;
}
inline std::string FlacPicture(std::uint32_t Type, const std::string& Mime, const std::string& Description,
                               const std::string& Data)
{
  return MediaBE(Type) + MediaBE(static_cast<std::uint32_t>(Mime.size())) + Mime +
         MediaBE(static_cast<std::uint32_t>(Description.size())) + Description + std::string(16, '\0') +
         MediaBE(static_cast<std::uint32_t>(Data.size())) + Data;
}
// "fLaC", a stream-info block, the blocks given, then Audio.
inline std::string FlacFile(const std::string& Blocks, const std::string& Audio)
{
  return "fLaC" + FlacBlock(0, std::string(34, '\x11'), Blocks.empty()) + Blocks + Audio;
}

inline std::string Mp4Atom(const std::string& Name, const std::string& Content)
{
  return MediaBE(static_cast<std::uint32_t>(Content.size() + 8)) + Name + Content;
}
inline std::string Mp4Data(std::uint32_t Type, const std::string& Bytes)
{
  return Mp4Atom("data", MediaBE(Type) + MediaBE(0) + Bytes);
}
// A file-type atom, the media data, then the movie with the items given.
inline std::string Mp4File(const std::string& Items, const std::string& Audio)
{
  const std::string meta = Mp4Atom("meta", MediaBE(0) + Mp4Atom("hdlr", std::string(25, '\0')) + Mp4Atom("ilst", Items));
  return Mp4Atom("ftyp", "M4A " + MediaBE(0)) + Mp4Atom("mdat", Audio) + Mp4Atom("moov", Mp4Atom("udta", meta));
}

// A value of a side: its tag, identifier and data.
struct TMediaTestRow {
  int Tag;
  std::string Id;
  TTagData Data;
  friend bool operator==(const TMediaTestRow&, const TMediaTestRow&) = default;
};
inline void PrintTo(const TMediaTestRow& Row, std::ostream* Out)
{
  *Out << "{" << MediaTagValName(Row.Tag) << " (" << Row.Id << ") kind " << +Row.Data.Kind << ": " << TagHexDump(Row.Data.Bytes)
       << "}";
}

inline TTagData MediaText(const std::string& Text)
{
  TTagData data;
  data = Text;
  return data;
}
template <typename T>
TTagData MediaNumber(T Value)
{
  TTagData data;
  data = Value;
  return data;
}
inline TTagData MediaDate(int Year, int Month, int Day)
{
  TTagData data;
  data.AssignDate(EncodeDate(Year, Month, Day));
  return data;
}
inline TTagData MediaBytes(const std::string& Bytes, const std::string& Text = {})
{
  TTagData data;
  data.Assign(TVtBytes(Bytes.begin(), Bytes.end()), Text);
  return data;
}

// The pair of the media reports' reference files (tests/Media/reports/):
// same, changed, one-sided and hostile values over equal audio.
inline std::string MediaReportPairLeft()
{
  return Id3Tag(Id3Text("TIT2", "Song") + Id3Text("TPE1", "Band") + Id3Text("TALB", "<script>&x") +
                Id3Frame("COMM", std::string("\0engd\0line one\r\nline two", 25))) +
         std::string(300, '\x55');
}
inline std::string MediaReportPairRight()
{
  return Id3Tag(Id3Text("TIT2", "Song") + Id3Text("TPE1", "Other Band") + Id3Text("TCOM", "Writer")) +
         std::string(300, '\x55');
}

class TMediaTest : public ::testing::Test {
protected:
  TTestFolder Folder;
  // Contexts outlive the jobs that reads make in them: to the test's end.
  std::vector<std::unique_ptr<TJobContext>> Contexts;

  ~TMediaTest() override
  {
    for (auto& context : Contexts) {
      context->Cancel();
      context->WaitFor();
    }
  }
  TJobContext* NewContext()
  {
    Contexts.push_back(std::make_unique<TJobContext>(nullptr));
    return Contexts.back().get();
  }

  std::string File(const std::string& Name, const std::string& Bytes)
  {
    WriteTestFile(Folder.File(Name), Bytes);
    return Folder.File(Name);
  }
  static std::unique_ptr<TMediaSession> Create(const std::string& Left, const std::string& Right)
  {
    std::unique_ptr<TSession> session = MediaCompareSessionClass->CreateSession();
    std::unique_ptr<TMediaSession> media(static_cast<TMediaSession*>(session.release()));
    media->SetSpecs(fsLeft, Left);
    media->SetSpecs(fsRight, Right);
    return media;
  }
  static TJobContextStatus Run(TMediaSession& Session)
  {
    Session.ProcessChanges();
    if (TJobContext* context = Session.ChangesContext()) context->WaitFor();
    return Session.JobStatus();
  }
  // The metadata values of a side in the tree's order.
  static std::vector<TMediaTestRow> Values(const TMediaContent& Con)
  {
    std::vector<TMediaTestRow> rows;
    PTagConNode root = Con.Root();
    for (int k = 0; k < root->GetKeyCount(); ++k) {
      PTagConNode key = root->GetKeys(k);
      if (key->GetKeyTag() != keyTagVal) continue;
      for (int v = 0; v < key->GetValCount(); ++v) {
        PTagConNode val = key->GetVals(v);
        rows.push_back({val->GetValTag(), val->GetId(), val->GetData()});
      }
    }
    return rows;
  }
  // The payload's size; -1 without the Audio row.
  static std::int64_t Payload(const TMediaContent& Con)
  {
    PTagConNode root = Con.Root();
    for (int k = 0; k < root->GetKeyCount(); ++k)
      if (root->GetKeys(k)->GetKeyTag() == keyTagNon) return root->GetKeys(k)->GetVals(0)->GetData().AsInt64();
    return -1;
  }
};
