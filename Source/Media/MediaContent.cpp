/*
 * Reads a media file's tags into a tree of values and copies the rest of the file, its payload,
 * into a temporary file. ProcessItemsRun drives this: it tries FLAC, MP4, ID3v2 and ID3v1 in turn,
 * lets each one found cut the payload down, and takes the values from the first that has some. The
 * Add methods turn raw fields into typed data through the MediaDecode functions, which mostly keep
 * text as it stands when it doesn't parse. CopyPayload then fills the stream that NodeStream lends
 * and NodeStreamOwn opens a second time.
 */
#include "MediaContent.h"

#include "DvJobs.h"
#include "MediaTagReaders.h"
#include "VtDateTime.h"
#include "VtException.h"
#include "VtFileAPI.h"
#include "VtStrProcsConvert.h"
#include "VtSysUtils.h"
#include "VtTime.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Conversions

TTagData MediaDecodeUnsigned(const std::string& Text)
{
  TTagData data;
  std::uint32_t value;
  // Text that isn't a plain number is kept as text, so an odd value still shows and compares.
  if (VtTryStrToUInt(Text, &value, 4, false)) data = value;
  else data = Text;
  return data;
}

namespace {

bool DecimalU32(std::string_view S, std::uint32_t& Value)
{
  return !S.empty() && VtTryStrToUInt(S, &Value, 4, false);
}

// Digits Count at Pos (0-based) of Text as a number; -1 when they are not all there.
int DigitsAt(std::string_view Text, std::size_t Pos, std::size_t Count)
{
  // The length is checked before any character is read, so callers may ask for fields beyond the
  // end of a short text and get -1.
  if (Text.size() < Pos + Count) return -1;
  int value = 0;
  for (std::size_t i = Pos; i < Pos + Count; ++i) {
    if (Text[i] < '0' || Text[i] > '9') return -1;
    value = value * 10 + (Text[i] - '0');
  }
  return value;
}

}  // namespace

// Returns how many numbers were found: "3/12" gives 2 and "3" gives 1. "3/" gives 0 with both
// numbers reset, as the part after the slash is empty.
int MediaDecodeFrac(std::string_view Text, std::uint32_t& Number, std::uint32_t& Total)
{
  Number = Total = 0;
  const std::size_t slash = Text.find('/');
  if (slash == std::string_view::npos) return DecimalU32(Text, Number) ? 1 : 0;
  if (!DecimalU32(Text.substr(0, slash), Number) || !DecimalU32(Text.substr(slash + 1), Total)) {
    Number = Total = 0;
    return 0;
  }
  return 2;
}

TTagData MediaDecodeTime(const std::string& Text)
{
  // Fields are taken by position alone and the separators aren't looked at. A field beyond the end
  // is -1 and fails its range test below.
  const int year = DigitsAt(Text, 0, 4), month = DigitsAt(Text, 5, 2), day = DigitsAt(Text, 8, 2);
  const int hour = DigitsAt(Text, 11, 2), minute = DigitsAt(Text, 14, 2), second = DigitsAt(Text, 17, 2);
  int precision = 0;
  // Each level is tested only if the one before it holds, so DaysInAMonth gets a valid year and
  // month. "2004-02-30" stops at precision 2, since the day is out of range.
  if (year >= 1 && year <= 9999) {
    precision = 1;
    if (month >= 1 && month <= 12) {
      precision = 2;
      if (day >= 1 && day <= DaysInAMonth(year, month)) {
        precision = 3;
        if (hour >= 0 && hour <= 23) {
          precision = 4;
          if (minute >= 0 && minute <= 59) {
            precision = 5;
            if (second >= 0 && second <= 59) precision = 6;
          }
        }
      }
    }
  }
  TTagData data;
  if (precision == 0) {
    data = Text;
  } else if (precision == 1) {
    // A year alone stays a number, so "2004" isn't turned into the first of January.
    data = static_cast<std::int32_t>(year);
  } else {
    // Parts beyond the precision get their lowest value: "2004-05" becomes 1 May 2004, and
    // "2004-05-06T07" becomes 7:00:00 on that day.
    const TDateTime date = EncodeDate(year, month, precision >= 3 ? day : 1);
    if (precision <= 3) {
      data.AssignDate(date);
    } else {
      data.AssignDateTime(date + EncodeTime(hour, precision >= 5 ? minute : 0, precision >= 6 ? second : 0, 0));
    }
  }
  return data;
}

std::string MediaDecodeGenre(std::string_view Text)
{
  std::string built;
  const auto append = [&](std::string_view Name) {
    if (Name.empty()) return;
    if (!built.empty()) built += ' ';
    built += Name;
  };
  std::size_t pos = 0;
  // Takes the leading references in parentheses one by one; whatever follows the last one
  // understood is free text.
  while (pos < Text.size() && Text[pos] == '(') {
    if (pos + 1 < Text.size() && Text[pos + 1] == '(') {
      ++pos;  // "((": the rest from the second parenthesis on is text
      break;
    }
    const std::size_t close = Text.find(')', pos);
    // An unclosed parenthesis, like an unknown reference or a number over 255 below, ends the loop
    // with pos unmoved, so it stays in the text.
    if (close == std::string_view::npos) break;
    const std::string_view ref = Text.substr(pos + 1, close - pos - 1);
    std::uint32_t number;
    if (ref == "RX") append("Remix");
    else if (ref == "CR") append("Cover");
    else if (ref.empty()) {
    } else if (DecimalU32(ref, number) && number <= 255) append(Id3v1GenreName(static_cast<int>(number)));
    else break;
    pos = close + 1;
  }
  std::string_view rest = Text.substr(pos);
  while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  while (!rest.empty() && rest.back() == ' ') rest.remove_suffix(1);
  // A text that only repeats the reference is dropped: "(17)Rock" gives "Rock", while
  // "(4)Eurodisco" gives "Disco Eurodisco".
  if (!rest.empty() && rest != built) append(rest);
  return built;
}

std::string MediaDecodeList(std::string_view Text)
{
  std::string list;
  list.reserve(Text.size());
  for (const char c : Text) {
    if (c == '/') list += "\r\n";
    else list += c;
  }
  return list;
}

std::string MediaDecodeDayMonth(const std::string& Text)
{
  const int day = DigitsAt(Text, 0, 2), month = DigitsAt(Text, 2, 2);
  // The year 2000 is a leap year, so "2902" passes as 29 February. The month is checked before
  // DaysInAMonth uses it. "2512" gives "25, 12"; anything else comes back unchanged.
  if (Text.size() != 4 || month < 1 || month > 12 || day < 1 || day > DaysInAMonth(2000, month)) return Text;
  return std::to_string(day) + ", " + std::to_string(month);
}

TTagData MediaDecodeTimeOnly(const std::string& Text)
{
  TTagData data;
  const int hour = DigitsAt(Text, 0, 2), minute = DigitsAt(Text, 2, 2);
  // Exactly four digits, hours then minutes: "0730" becomes 7:30, while "2460" stays text.
  if (Text.size() == 4 && hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59)
    data.AssignTime(EncodeTime(hour, minute, 0, 0));
  else data = Text;
  return data;
}

std::string PictureTypeToStr(int Type) { return std::string(Id3v2PictureTypeName(Type)); }

// ---------------------------------------------------------------------------
// The content

TMediaContent::TMediaContent(TFileSession& ASession) : TTagContent(ASession) {}

TMediaContent::~TMediaContent()
{
  // The stream is closed before its file is deleted.
  FAudioStream.reset();
  if (!FAudioFileName.empty()) VtDeleteFile(FAudioFileName);
}

void TMediaContent::NeedsChanged()
{
  TTagContent::NeedsChanged();
  if (NeedCount() < 2 || !GetNeeds(1)) return;
  // The payload file keeps its bytes until the next read writes over them
  // and sets its length: emptied here, ext4 would write it back to disk
  // when closed (its replace-by-truncate heuristic), a second per GiB.
  FTagKind = tagNone;
}

TStream* TMediaContent::NodeStream(PTagConNode Node)
{
  // Only the payload node has a stream. The content keeps ownership, so the pointer lasts no
  // longer than FAudioStream does.
  if (!Node || Node->GetKeyTag() != keyTagNon || Node->GetValTag() != nonData) return nullptr;
  return FAudioStream.get();
}

std::unique_ptr<TStream> TMediaContent::NodeStreamOwn(PTagConNode Node)
{
  if (!NodeStream(Node) || FAudioFileName.empty()) return nullptr;
  // A second handle on the same file gives the caller a position and lifetime of its own.
  auto stream = std::make_unique<TVtFileStream>(FAudioFileName, fmOpenRead | fmNoLocking);
  // The next read writes a new payload file: this one stays as the other
  // holder saw it.
  FPayloadShared = true;
  return stream;
}

void TMediaContent::AddVal(TMediaTagVal ValTag, const TTagData& Data, const std::string& Id)
{
  Root()->Add(keyTagVal, 0, ValTag, Data, dkNone, Id);
}

namespace {

TTagData TextData(const std::string& Text)
{
  TTagData data;
  data = Text;
  return data;
}

TTagData BytesData(TVtBytes Bytes)
{
  TTagData data;
  data = Bytes;
  return data;
}

TTagData BytesTextData(const TVtBytes& Bytes, const std::string& Text)
{
  TTagData data;
  data.Assign(Bytes, Text);
  return data;
}

// Parts joined with ", ", the empty ones left out.
std::string JoinParts(std::initializer_list<std::string> Parts)
{
  std::string joined;
  for (const std::string& part : Parts) {
    if (part.empty()) continue;
    if (!joined.empty()) joined += ", ";
    joined += part;
  }
  return joined;
}

bool IsEnglishOrUnknown(std::string Language)
{
  for (char& c : Language) c = VtAsciiUpper(c);
  return Language == "ENG" || Language == "XXX";
}

// Reads a frame's fields in order.
class TFrameFields {
public:
  // Keeps a pointer into the frame's bytes and no copy, so the data must outlive the reader. Reads
  // past the end give zero, empty or shortened results, so a cut-off frame can't lead beyond its
  // buffer. Callers read field by field into locals, because C++ doesn't fix the order in which
  // call arguments are evaluated; Text and Rest don't advance and may stand among the arguments.
  explicit TFrameFields(const TVtBytes& AData) : P(AData.data()), N(AData.size()) {}
  std::uint8_t Byte()
  {
    if (N == 0) return 0;
    --N;
    return *P++;
  }
  std::string Fixed(std::size_t Count)
  {
    Count = std::min(Count, N);
    std::string text = MediaLatin1ToUtf8(P, Count);
    P += Count;
    N -= Count;
    return text;
  }
  std::uint32_t BigEndian(std::size_t Count)
  {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < Count && N > 0; ++i) value = value << 8 | Byte();
    // The most significant byte comes first: 01 02 gives 258. Fewer bytes than asked for give the
    // value of those present.
    return value;
  }
  std::string Terminated(std::uint8_t Encoding)
  {
    std::string text;
    const std::size_t used = Id3v2Terminated(Encoding, P, N, text);
    P += used;
    N -= used;
    return text;
  }
  std::string Text(std::uint8_t Encoding) const { return Id3v2Text(Encoding, P, N); }
  TVtBytes Rest() const { return TVtBytes(P, P + N); }
  std::size_t Remaining() const { return N; }

private:
  const std::uint8_t* P;
  std::size_t N;
};

// The people list (role and person, NUL-separated) as "role: person" lines.
std::string PeopleList(std::uint8_t Encoding, const TVtBytes& Data)
{
  TFrameFields fields(Data);
  // Steps over the encoding byte, which the caller has already passed as Encoding.
  fields.Byte();
  std::string text;
  // Ends only because each Terminated call uses up input. A last role without a person is listed
  // alone.
  while (fields.Remaining() > 0) {
    const std::string role = fields.Terminated(Encoding);
    const std::string person = fields.Terminated(Encoding);
    if (role.empty() && person.empty()) continue;
    if (!text.empty()) text += "\r\n";
    text += role.empty() ? person : person.empty() ? role : role + ": " + person;
  }
  return text;
}

bool IsTextFrame(std::string_view Id, TMediaTagVal Tag)
{
  return Id.starts_with('T') || Tag == valGrouping || Tag == valMovement || Tag == valMovementNum;
}

TMediaTagVal TotalOf(TMediaTagVal Tag)
{
  // Meant for the three number tags only: whatever isn't a track or disc number counts as a
  // movement.
  return Tag == valTrackNum ? valTrackTotal : Tag == valDiscNum ? valDiscTotal : valMovementTotal;
}

}  // namespace

std::vector<TMediaValue> MediaConvertText(TMediaTagVal Tag, const std::string& Text, TMediaTextForms Forms)
{
  const bool id3v2 = Forms == TMediaTextForms::Id3v2;
  switch (Tag) {
    case valArtist:
    case valComposer:
    case valLyricist:
    case valOrigArtist:
    case valOrigLyricist:
      // Only ID3v2 text uses the slash as a separator here; in the other form a name such as
      // "AC/DC" stays on one line.
      if (id3v2) return {{Tag, TextData(MediaDecodeList(Text))}};
      break;
    case valGenre:
      return {{Tag, TextData(MediaDecodeGenre(Text))}};
    case valTrackNum:
    case valDiscNum:
    case valMovementNum: {
      std::uint32_t number, total;
      const int count = MediaDecodeFrac(Text, number, total);
      // A text that is no number or fraction is kept whole under the number tag, and no total is
      // added.
      if (count == 0) return {{Tag, TextData(Text)}};
      std::vector<TMediaValue> values{{Tag, {}}};
      values[0].Data = number;
      if (count == 2) {
        // "3/12" gives two values, track 3 and a total of 12, so each can be compared by itself.
        values.push_back({TotalOf(Tag), {}});
        values[1].Data = total;
      }
      return values;
    }
    case valRecordingDate:
    case valRecordingYear:
    case valReleaseDate:
    case valEncodingDate:
    case valOrigReleaseDate:
    case valOrigReleaseYear:
    case valTaggingDate:
    case valPurchaseDate:
      return {{Tag, MediaDecodeTime(Text)}};
    case valRecordingDayMonth:
      if (id3v2) return {{Tag, TextData(MediaDecodeDayMonth(Text))}};
      break;
    case valRecordingTime:
      if (id3v2) return {{Tag, MediaDecodeTimeOnly(Text)}};
      break;
    case valPlaylistDelay:
    case valSize:
      if (id3v2) return {{Tag, MediaDecodeUnsigned(Text)}};
      break;
    case valTrackTotal:
    case valAdvisory:
    case valBPM:
    case valCompilation:
    case valDiscTotal:
    case valGaplessPlayback:
    case valHDVideo:
    case valLength:
    case valMovementTotal:
    case valPodcast:
    case valPurchaseCatalogID:
    case valRating:
    case valShowMovement:
    case valTVEpisodeNum:
    case valTVSeasonNum:
      return {{Tag, MediaDecodeUnsigned(Text)}};
    default:
      break;
  }
  return {{Tag, TextData(Text)}};
}

void TMediaContent::AddConverted(TMediaTagVal Tag, const std::string& Text, const std::string& Id,
                                 TMediaTextForms Forms)
{
  for (const TMediaValue& value : MediaConvertText(Tag, Text, Forms)) AddVal(value.Tag, value.Data, Id);
}

void TMediaContent::AddId3v2(const TId3v2Frame& Frame)
{
  const TMediaTagVal tag = MediaTagOfId3v2(Frame.Id);
  // The raw frame name is kept only where the tag doesn't already say what the value is.
  const std::string unknownId = tag == valOther ? Frame.Id : std::string();
  TFrameFields f(Frame.Data);
  switch (tag) {
    case valComment:
    case valLyrics: {
      const std::uint8_t encoding = f.Byte();
      const std::string language = f.Fixed(3);
      const std::string description = f.Terminated(encoding);
      // The language is named only if it is something other than English or unknown; an empty
      // description leaves no stray comma.
      AddVal(tag, TextData(f.Text(encoding)), JoinParts({description, IsEnglishOrUnknown(language) ? "" : language}));
      return;
    }
    case valInvolvedPeople:
    case valMusicianCredits:
      AddVal(tag, TextData(PeopleList(Frame.Data.empty() ? 0 : Frame.Data[0], Frame.Data)));
      return;
    case valOwnership: {
      const std::uint8_t encoding = f.Byte();
      // The price is read with encoding 0 whatever the frame's encoding byte says; that byte
      // applies to the last field.
      const std::string price = f.Terminated(0);
      std::string date = f.Fixed(8);
      const int y = DigitsAt(date, 0, 4), m = DigitsAt(date, 4, 2), d = DigitsAt(date, 6, 2);
      TDateTime when;
      // A valid date such as "20040506" is written in the program's date format; any other text
      // stays as read.
      if (date.size() == 8 && TryEncodeDate(y, m, d, when)) date = DateTimeToStrEx(when);
      AddVal(tag, TextData(JoinParts({date, price, f.Text(encoding)})));
      return;
    }
    case valPlayCounter: {
      // Counters longer than four bytes keep their low 32 bits' worth, capped.
      std::uint64_t counter = 0;
      // The bytes are read most significant first, and a value over 32 bits sticks at the maximum
      // instead of wrapping. Leading zeros do no harm: 00 00 00 01 2C gives 300.
      for (std::uint8_t b : Frame.Data) counter = std::min<std::uint64_t>(counter << 8 | b, UINT32_MAX);
      TTagData data;
      data = static_cast<std::uint32_t>(counter);
      AddVal(tag, data);
      return;
    }
    case valRating: {
      const std::string email = f.Terminated(0);
      const std::uint8_t rating = f.Byte();
      // The cap leaves the top eight bits free, so the next shift can't overflow.
      std::uint64_t counter = 0;
      while (f.Remaining() > 0) counter = std::min<std::uint64_t>(counter << 8 | f.Byte(), UINT64_MAX >> 8);
      TTagData data;
      // A play count is put before the rating: 12 plays with a rating of 196 give "(12) 196".
      // Without a count the rating stays a number.
      if (counter != 0) data = "(" + std::to_string(counter) + ") " + std::to_string(rating);
      else data = static_cast<std::int32_t>(rating);
      AddVal(tag, data, email);
      return;
    }
    case valTermsOfUse: {
      const std::uint8_t encoding = f.Byte();
      const std::string language = f.Fixed(3);
      AddVal(tag, TextData(f.Text(encoding)), IsEnglishOrUnknown(language) ? std::string() : language);
      return;
    }
    case valUserText: {
      const std::uint8_t encoding = f.Byte();
      const std::string description = f.Terminated(encoding);
      AddVal(tag, TextData(f.Text(encoding)), description);
      return;
    }
    case valUserUrl: {
      const std::uint8_t encoding = f.Byte();
      const std::string description = f.Terminated(encoding);
      // The encoding byte covers the description only; the address itself is read with encoding 0.
      AddVal(tag, TextData(f.Text(0)), description);
      return;
    }
    case valAudioEncrypt: {
      const std::string owner = f.Terminated(0);
      const std::uint32_t start = f.BigEndian(2), length = f.BigEndian(2);
      AddVal(tag, BytesTextData(f.Rest(), std::to_string(start) + ", " + std::to_string(length)), owner);
      return;
    }
    case valEncryptReg:
    case valGroupReg:
    case valPrivate:
    case valUniqueFileID: {
      const std::string owner = f.Terminated(0);
      AddVal(tag, BytesData(f.Rest()), owner);
      return;
    }
    case valGeneralObj: {
      const std::uint8_t encoding = f.Byte();
      const std::string mime = f.Terminated(0);
      const std::string fileName = f.Terminated(encoding);
      const std::string description = f.Terminated(encoding);
      AddVal(tag, BytesTextData(f.Rest(), JoinParts({fileName, mime})), description);
      return;
    }
    case valPicture: {
      const std::uint8_t encoding = f.Byte();
      const std::string mime = f.Terminated(0);
      const std::uint8_t type = f.Byte();
      const std::string description = f.Terminated(encoding);
      AddVal(tag, BytesTextData(f.Rest(), JoinParts({PictureTypeToStr(type), mime})), description);
      return;
    }
    default:
      break;
  }
  // The user text and user address frames were handled in the switch, so the prefix tests here and
  // below see only the plain ones.
  if (IsTextFrame(Frame.Id, tag)) {
    const std::uint8_t encoding = f.Byte();
    AddConverted(tag, f.Text(encoding), unknownId, TMediaTextForms::Id3v2);
    return;
  }
  if (Frame.Id.starts_with('W')) {
    AddVal(tag, TextData(f.Text(0)), unknownId);
    return;
  }
  // This frame has no text, and its four zero bytes mean that the flag is set, so it is shown as
  // 1.
  if (tag == valPodcast && Frame.Data == TVtBytes{0, 0, 0, 0}) {
    TTagData data;
    data = std::int32_t{1};
    AddVal(tag, data);
    return;
  }
  AddVal(tag, BytesData(Frame.Data), unknownId);
}

void TMediaContent::AddFlac(const TFlacComment& Comment)
{
  const TMediaTagVal tag = MediaTagOfFlac(Comment.Name);
  const std::string id = tag == valOther ? Comment.Name : std::string();
  if (tag == valUniqueFileID) {
    AddVal(tag, BytesData(Comment.Value), id);
    return;
  }
  AddConverted(tag, MediaValidUtf8(Comment.Value.data(), Comment.Value.size()), id, TMediaTextForms::Vorbis);
}

void TMediaContent::AddMp4(const TMp4Atom& Atom, const TMp4DataItem& Item)
{
  const TMediaTagVal tag = MediaTagOfMp4(Atom.Name);
  const std::string id = tag == valUserText ? Atom.FreeformName : tag == valOther ? Atom.Name : std::string();
  const std::size_t length = Item.Bytes.size();
  const std::uint8_t* p = Item.Bytes.data();
  TTagData data;
  // Types 0 and 21 with one, two or four bytes are read as big-endian numbers. Other lengths are
  // handled below or kept as raw bytes.
  if ((Item.Type == 0 || Item.Type == 21) && (length == 1 || length == 2 || length == 4)) {
    std::uint32_t number = 0;
    for (std::size_t i = 0; i < length; ++i) number = number << 8 | p[i];
    // The genre number here counts from 1 and the name table from 0, so 18 looks up entry 17,
    // "Rock". Zero gives an empty text, and numbers above 192 stay numbers.
    if (tag == valGenre && number <= 192) {
      data = std::string(number == 0 ? std::string_view() : Id3v1GenreName(static_cast<int>(number) - 1));
    } else if (tag == valMediaType && !Mp4MediaTypeName(static_cast<int>(number)).empty()) {
      data = std::string(Mp4MediaTypeName(static_cast<int>(number)));
    } else {
      data = number;
    }
    AddVal(tag, data, id);
  } else if ((Item.Type == 0 || Item.Type == 21) && (length == 6 || length == 8)) {
    // Number and total lie in the second and third pair of bytes: 00 00 00 03 00 0C gives track 3
    // of 12. A total of zero counts as absent.
    if (tag == valTrackNum || tag == valDiscNum) {
      const std::uint32_t number = static_cast<std::uint32_t>(p[2] << 8 | p[3]);
      const std::uint32_t total = static_cast<std::uint32_t>(p[4] << 8 | p[5]);
      data = number;
      AddVal(tag, data);
      if (total != 0) {
        data = total;
        AddVal(tag == valTrackNum ? valTrackTotal : valDiscTotal, data);
      }
      return;
    }
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < length; ++i) value = value << 8 | p[i];
    data = value;
    AddVal(tag, data, id);
  } else if (Item.Type == 1) {
    const std::string text = MediaValidUtf8(p, length);
    if (tag == valRecordingDate || tag == valPurchaseDate) AddVal(tag, MediaDecodeTime(text), id);
    else if (tag == valRating) AddVal(tag, MediaDecodeUnsigned(text), id);
    else AddVal(tag, TextData(text), id);
  } else {
    AddVal(tag, BytesData(Item.Bytes), id);
  }
}

void TMediaContent::CopyPayload(int Handle, const TMediaAudioRuns& Runs, TJob* Job)
{
  if (FPayloadShared) {
    // Another stream reads the old file: it goes from the folder, its data
    // stays for that reader.
    FAudioStream.reset();
    if (!FAudioFileName.empty()) VtDeleteFile(FAudioFileName);
    FAudioFileName.clear();
    FPayloadShared = false;
  }
  if (!FAudioStream) {
    FAudioFileName = VtGetTempFilename({}, {});
    FAudioStream = std::make_unique<TVtFileStream>(FAudioFileName, fmOpenReadWrite);
  }
  // The stream's handle is written to directly, so the file is filled without moving bytes through
  // the stream.
  const int out = FAudioStream->Handle();
  // Copies at most 64 MiB a call, so a cancel is noticed between calls even in a large file.
  constexpr std::size_t Step = std::size_t{64} << 20;
  bool inKernel = true;
  std::vector<std::uint8_t> buffer;
  // Counts across all runs, which are therefore written without gaps: 100 to 200 followed by 300
  // to 350 makes a payload of 150 bytes.
  off_t at = 0;
  for (const TMediaRange& run : Runs.Runs()) {
    off_t in = run.Start;
    const off_t end = run.Start + run.Size;
    while (in < end) {
      if (Job) CheckForCancel(Job);
      const std::size_t count = static_cast<std::size_t>(std::min<off_t>(end - in, static_cast<off_t>(Step)));
      ssize_t n = -1;
      if (inKernel) {
        // The call moves both offsets forward itself by what it copied, which may be less than
        // asked; the loop then carries on from there.
        n = ::copy_file_range(Handle, &in, out, &at, count, 0);
        if (n < 0 && errno == EINTR) continue;
        // These errors mean that the kernel can't copy between these two files. Nothing was copied
        // and the offsets haven't moved, so the buffered way takes over at the same place and is
        // kept for the remaining runs.
        if (n < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP)) {
          inKernel = false;
          continue;
        }
      } else {
        if (buffer.empty()) buffer.resize(std::size_t{1} << 20);
        n = ::pread(Handle, buffer.data(), std::min(count, buffer.size()), in);
        if (n < 0 && errno == EINTR) continue;
        // A write may take fewer bytes than given, so it is repeated until the whole block is out;
        // the offsets move on only after that.
        for (ssize_t written = 0; n > 0 && written < n;) {
          const ssize_t w = ::pwrite(out, buffer.data() + written, static_cast<std::size_t>(n - written), at + written);
          if (w < 0 && errno == EINTR) continue;
          if (w < 0) throw EWriteError(SysErrorMessage(errno));
          written += w;
        }
        if (n > 0) {
          in += n;
          at += n;
        }
      }
      if (n < 0) throw EReadError(SysErrorMessage(errno));
      if (n == 0) throw EReadError(VtLoadResString(SMediaError));  // the file shrank while read
    }
  }
  // Sets the final length, which cuts off what an earlier, longer payload left in the reused file.
  FAudioStream->SetSize(at);
}

void TMediaContent::ProcessItemsRun(TJob* Job)
{
  FTagKind = tagNone;
  TVtFileStream file(LocalSpec(), fmOpenRead | fmShareDenyWrite);
  // Read once and used for each range below. If the file gets shorter later, CopyPayload meets the
  // early end and throws.
  const std::int64_t size = file.Size();
  const TMediaSource source(file.Handle(), size);
  // Starts as the whole file; each container found then takes its part away.
  TMediaAudioRuns runs(size);
  bool malformed = false;

  // Each container trims the payload; the first with tags gives the values.
  TFlacTag flac;
  if (FlacRead(source, flac)) {
    malformed = malformed || flac.Malformed;
    runs.KeepOnly(flac.Audio);
    // A FLAC file without comments or pictures leaves FTagKind at tagNone, so a later container
    // can still give the values.
    if (!flac.Comments.empty() || !flac.Pictures.empty()) {
      FTagKind = tagFlac;
      for (const TFlacComment& comment : flac.Comments) AddFlac(comment);
      for (const TMediaPicture& picture : flac.Pictures)
        AddVal(valPicture, BytesTextData(picture.Data, JoinParts({PictureTypeToStr(static_cast<int>(picture.Type)),
                                                                   picture.Mime})),
               picture.Description);
    }
  }
  // Releases the comments and pictures before the next reader and the payload copy run; pictures
  // can be large.
  flac = {};

  TMp4Tag mp4;
  if (Mp4Read(source, mp4)) {
    malformed = malformed || mp4.Malformed;
    runs.KeepOnly(mp4.Audio);
    if (FTagKind == tagNone && !mp4.Atoms.empty()) {
      FTagKind = tagMP4;
      for (const TMp4Atom& atom : mp4.Atoms)
        for (const TMp4DataItem& item : atom.Items) AddMp4(atom, item);
    }
  }
  mp4 = {};

  TId3v2Tag id3v2;
  if (Id3v2Read(source, id3v2)) {
    malformed = malformed || id3v2.Malformed;
    // Trimmed even if another container gave the values, so tag bytes don't count as payload.
    runs.Exclude(0, id3v2.Size);
    if (FTagKind == tagNone && !id3v2.Frames.empty()) {
      FTagKind = id3v2.Major == 2 ? tagID3v22 : id3v2.Major == 3 ? tagID3v23 : tagID3v24;
      for (const TId3v2Frame& frame : id3v2.Frames) AddId3v2(frame);
    }
  }
  id3v2 = {};

  TId3v1Tag id3v1;
  if (Id3v1Read(source, id3v1)) {
    // An ID3v1 tag is the last 128 bytes. With 200 bytes of ID3v2 in front, a 1000-byte file keeps
    // 200 to 872, which is 672 bytes.
    runs.Exclude(size - 128, size);
    if (FTagKind == tagNone) {
      FTagKind = tagID3v1;
      AddVal(valTitle, TextData(id3v1.Title));
      AddVal(valArtist, TextData(id3v1.Artist));
      AddVal(valAlbum, TextData(id3v1.Album));
      AddVal(valRecordingYear, MediaDecodeUnsigned(id3v1.Year));
      AddVal(valGenre, TextData(std::string(Id3v1GenreName(id3v1.Genre))));
      AddVal(valComment, TextData(id3v1.Comment));
      if (id3v1.HasTrack) {
        TTagData data;
        data = static_cast<std::int32_t>(id3v1.Track);
        AddVal(valTrackNum, data);
      }
    }
  }

  if (runs.Total() == 0 && FAudioStream) FAudioStream->SetSize(0);
  // A file that is nothing but tags gets no payload node.
  if (runs.Total() > 0) {
    CopyPayload(file.Handle(), runs, Job);
    TTagData data;
    data = static_cast<std::int64_t>(FAudioStream->Size());
    Root()->Add(keyTagNon, 0, nonData, data, dkSize);
  }
  // Thrown last, so the values and the payload that could be read are already in place when the
  // error is raised.
  if (malformed) throw EVtException(VtLoadResString(SMediaError));
}
