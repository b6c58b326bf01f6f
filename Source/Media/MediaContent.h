// One side of a media comparison: a tag content filled from an audio file.
//
// Reading a side runs every container reader (FLAC, MP4, ID3v2, ID3v1), so
// that the bytes no container claims are the audio payload; only the first
// container with tags, in that order, gives values (an MP3 with ID3v2 and
// ID3v1 tags shows its ID3v2 values). The payload is copied, run by run,
// into a temporary file of the content's own (mode 0600, reused by later
// reads, deleted with the content) and shown as one more value, Audio /
// Data, of its size; NodeStream serves it for comparing.
//
// A malformed tag (sizes past what remains, too deep, too large) keeps the
// values read before it and raises "Tags Malformed" at the end of the read.
#pragma once

#include "DvTagContent.h"
#include "MediaRules.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TVtFileStream;

inline constexpr TVtResourceString SMediaError{"mediacontent.smediaerror", "Tags Malformed"};

// Which conversions a text of a container takes (MediaConvertText).
enum class TMediaTextForms : std::uint8_t { Id3v2, Vorbis };

class TMediaContent : public TTagContent {
public:
  explicit TMediaContent(TFileSession& ASession);
  // Deletes the payload file.
  ~TMediaContent() override;

  TMediaTagKind TagKind() const { return FTagKind; }
  const std::string& AudioFileName() const { return FAudioFileName; }

  // A pending read forgets the container; the payload file is written over
  // by the read, which then sets its length.
  void NeedsChanged() override;
  TStream* NodeStream(PTagConNode Node) override;
  // A read handle of its own on the payload file; the next read then writes
  // a new payload file, so the handle's data never changes. Under the
  // session's lock.
  std::unique_ptr<TStream> NodeStreamOwn(PTagConNode Node) override;
  void ProcessItemsRun(TJob* Job) override;

  // A value under keyTagVal, its data's kind kept.
  void AddVal(TMediaTagVal ValTag, const TTagData& Data, const std::string& Id = {});

private:
  void AddId3v2(const struct TId3v2Frame& Frame);
  void AddFlac(const struct TFlacComment& Comment);
  void AddMp4(const struct TMp4Atom& Atom, const struct TMp4DataItem& Item);
  void AddConverted(TMediaTagVal ValTag, const std::string& Text, const std::string& Id, TMediaTextForms Forms);
  void CopyPayload(int Handle, const class TMediaAudioRuns& Runs, TJob* Job);

  TMediaTagKind FTagKind = tagNone;
  std::string FAudioFileName;
  std::unique_ptr<TVtFileStream> FAudioStream;
  bool FPayloadShared = false;
};

// The picture type's ID3v2 description for 1 to 20, else empty.
std::string PictureTypeToStr(int Type);

// ---------------------------------------------------------------------------
// The value conversions of tag texts

// An unsigned decimal number fitting 32 bits as dkUInt; other texts dkStr.
TTagData MediaDecodeUnsigned(const std::string& Text);
// "n/m" gives two numbers, "n" one, anything else none.
int MediaDecodeFrac(std::string_view Text, std::uint32_t& Number, std::uint32_t& Total);
// yyyy-MM-ddTHH:mm:ss read by position: the year as dkInt, with month (and
// day) a dkDate, with hours a dkDateTime; the text itself when the year is
// not valid.
TTagData MediaDecodeTime(const std::string& Text);
// Leading "(n)", "(RX)", "(CR)" references as names, then the rest.
std::string MediaDecodeGenre(std::string_view Text);
// "/" as a line break (carriage return, line feed).
std::string MediaDecodeList(std::string_view Text);
// "DDMM" as "D, M"; other texts unchanged.
std::string MediaDecodeDayMonth(const std::string& Text);
// "HHMM" as a dkTime; other texts as dkStr.
TTagData MediaDecodeTimeOnly(const std::string& Text);

// The values a tag's text gives by the conversion its tag takes: lists,
// genres, fractions (a number and its total), timestamps, day and month,
// time of day and unsigned numbers; the text itself for other tags. Vorbis
// comments know no lists, day and month or time of day.
struct TMediaValue {
  TMediaTagVal Tag;
  TTagData Data;
};
std::vector<TMediaValue> MediaConvertText(TMediaTagVal Tag, const std::string& Text, TMediaTextForms Forms);
