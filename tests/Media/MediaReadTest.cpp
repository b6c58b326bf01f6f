// Media sides read from files built byte by byte: the values each container
// gives, the audio payload, malformed files, the vocabulary and the verdicts.
#include "MediaTestSupport.h"

#include "MediaTagReaders.h"
#include "VtFileAPI.h"

#include <zlib.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

namespace {

// One repeated byte that starts no container signature, so whatever a case puts around it is the
// only thing a reader can recognise, and a payload of 700 means that exactly this filler was left
// over.
const std::string Audio(700, '\x55');

// One file and everything expected from reading it. Payload is the number of audio bytes left once
// the tags are taken out, and Kind is the container reported for the side.
struct TReadCase {
  const char* Name;
  std::string File;
  // Rows may be listed in any order of tags, since the test sorts them. Rows that share both tag
  // and id must stand in the order in which the file gives them.
  std::vector<TMediaTestRow> Values;
  std::int64_t Payload;
  TMediaTagKind Kind;
};

// Returns Text as a complete zlib stream. compressBound gives the largest size the result can
// have, compress then overwrites size with the length really used, and the resize cuts off the
// unused tail, which would otherwise end up inside the frame.
std::string Compressed(const std::string& Text)
{
  uLongf size = compressBound(static_cast<uLong>(Text.size()));
  std::string out(size, '\0');
  compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(Text.data()),
           static_cast<uLong>(Text.size()));
  out.resize(size);
  return out;
}

std::vector<TMediaTestRow> Sorted(std::vector<TMediaTestRow> Rows)
{
  // The sort has to be stable: the FLAC case expects two valTrackTotal rows with the same empty
  // id, 9 from TOTALTRACKS and then 5 from TRACK=2/5, and only their listed order tells them
  // apart.
  std::stable_sort(Rows.begin(), Rows.end(), [](const TMediaTestRow& A, const TMediaTestRow& B) {
    return A.Tag != B.Tag ? A.Tag < B.Tag : TagCompareStr(A.Id, B.Id) < 0;
  });
  return Rows;
}

std::vector<TReadCase> ReadCases()
{
  // The lengths are spelled out because the texts contain zero bytes, at which a plain literal
  // would end. In the first one, an encoding byte, "deu", "a", a zero and "one" make 1 + 3 + 1 + 1
  // + 3 = 9. The language becomes part of the expected id for "deu" but not for "eng" or "XXX".
  const std::string comm = Id3Frame("COMM", std::string("\0deua\0one", 9)) + Id3Frame("COMM", std::string("\0enga\0two", 9)) +
                           Id3Frame("COMM", std::string("\0XXX\0three", 10));
  const std::string tag24 = Id3Tag(Id3Text("TIT2", "Ünïcode", 4) + Id3Text("TRCK", "3/12", 4), 4);
  // A 2.3 frame compressed with zlib: four bytes of its inflated size first.
  const std::string deflated = Compressed(std::string("\0Compressed", 11));
  // The declared size, 11, counts the encoding byte as well as the ten letters of "Compressed",
  // because the whole frame body is deflated. Flag 0x0080 marks a 2.3 frame as compressed.
  const std::string compressed = Id3Frame("TALB", MediaBE(11) + deflated, 3, 0x0080);
  // A 2.4 frame unsynchronised, with a data length indicator.
  const std::string unsync = Id3Frame("TPE1", MediaSyncsafe(4) + std::string("\0A\xFF\0\xE0", 5), 4, 0x0003);
  // Encoding 1, a little-endian byte order mark, "A", the lone high surrogate D800 and a single
  // "B" that is only half a unit. The surrogate and the odd byte each become U+FFFD. The literal
  // is split because "A" and "B" are hex digits and would be taken into the escape before them.
  const std::string utf16 = Id3Frame("TIT2", std::string("\1\xFF\xFE" "A\0\0\xD8" "B", 8));
  // Some expected values need tracing. The unsynchronised frame stores 00 41 FF 00 E0; dropping
  // the zero after FF leaves four bytes, as its length indicator says, and the Latin-1 text A, FF,
  // E0 becomes UTF-8. The MP4 gnre number counts from one, so 0x12 = 18 is the same genre as ID3's
  // 17, Rock. "A/12" is no pair of numbers, so it stays whole as text and gives no total.
  return {
      {"no tag", Audio, {}, 700, tagNone},
      {"ID3v2 and ID3v1: only ID3v2 values, payload without both",
       Id3Tag(Id3Text("TIT2", "Two"), 3, 0, 40) + Audio + Id3v1("One"),
       {{valTitle, "", MediaText("Two")}},
       700,
       tagID3v23},
      {"track numbers",
       Id3Tag(Id3Text("TRCK", "3/12") + Id3Text("TPOS", "3") + Id3Text("MVIN", "A/12")) + Audio,
       {{valTrackNum, "", MediaNumber(std::uint32_t{3})},
        {valTrackTotal, "", MediaNumber(std::uint32_t{12})},
        {valDiscNum, "", MediaNumber(std::uint32_t{3})},
        {valMovementNum, "", MediaText("A/12")}},
       700,
       tagID3v23},
      {"timestamps",
       Id3Tag(Id3Text("TDRC", "2003") + Id3Text("TDRL", "2003-05-04") + Id3Text("TDEN", "2003-05-04T10:20") +
              Id3Text("TDOR", "2003-13") + Id3Text("TDTG", "20x3")) +
           Audio,
       {{valRecordingDate, "", MediaNumber(std::int32_t{2003})},
        {valReleaseDate, "", MediaDate(2003, 5, 4)},
        [] {
          // The source text has no seconds, so they are expected as zero. Its neighbours show the
          // steps down: "2003-13" has an impossible month and keeps only the year as a number,
          // while "20x3" has no usable year and stays text.
          TTagData d;
          d.AssignDateTime(EncodeDate(2003, 5, 4) + EncodeTime(10, 20, 0, 0));
          return TMediaTestRow{valEncodingDate, "", d};
        }(),
        {valOrigReleaseDate, "", MediaNumber(std::int32_t{2003})},
        {valTaggingDate, "", MediaText("20x3")}},
       700,
       tagID3v23},
      {"comments by description and language",
       Id3Tag(comm) + Audio,
       {{valComment, "a", MediaText("two")}, {valComment, "a, deu", MediaText("one")}, {valComment, "", MediaText("three")}},
       700,
       tagID3v23},
      {"unknown frames, podcast, genres, lists",
       Id3Tag(Id3Text("TXYZ", "why") + Id3Frame("XYZW", "\1\2") + Id3Frame("PCST", std::string(4, '\0')) +
              Id3Text("TCON", "(17)(RX)Live") + Id3Text("TPE1", "A/B") + Id3Text("TBPM", "120") +
              Id3Text("TDAT", "0307")) +
           Audio,
       {{valArtist, "", MediaText("A\r\nB")},
        {valGenre, "", MediaText("Rock Remix Live")},
        {valRecordingDayMonth, "", MediaText("3, 7")},
        {valBPM, "", MediaNumber(std::uint32_t{120})},
        {valPodcast, "", MediaNumber(std::int32_t{1})},
        {valOther, "TXYZ", MediaText("why")},
        {valOther, "XYZW", MediaBytes("\1\2")}},
       700,
       tagID3v23},
      {"2.4 in UTF-8 with a track total", tag24 + Audio,
       {{valTitle, "", MediaText("Ünïcode")},
        {valTrackNum, "", MediaNumber(std::uint32_t{3})},
        {valTrackTotal, "", MediaNumber(std::uint32_t{12})}},
       700,
       tagID3v24},
      {"2.2 frames get their later names; a 2.2 picture its MIME type",
       Id3Tag(Id3Frame("TT2", std::string("\0Old", 4), 2) + Id3Frame("PIC", std::string("\0PNG\3d\0PIX", 10), 2), 2) + Audio,
       {{valTitle, "", MediaText("Old")}, {valPicture, "d", MediaBytes("PIX", "Cover (front), image/png")}},
       700,
       tagID3v22},
      {"a compressed frame", Id3Tag(compressed, 3) + Audio, {{valAlbum, "", MediaText("Compressed")}}, 700, tagID3v23},
      {"an unsynchronised frame with its data length", Id3Tag(unsync, 4) + Audio,
       {{valArtist, "", MediaText("A\xC3\xBF\xC3\xA0")}}, 700, tagID3v24},
      {"UTF-16 with a lone surrogate and an odd byte", Id3Tag(utf16) + Audio,
       {{valTitle, "", MediaText("A\xEF\xBF\xBD\xEF\xBF\xBD")}}, 700, tagID3v23},
      {"ID3v1.1 alone", Audio + Id3v1("Solo", 0, 17),
       {{valTitle, "", MediaText("Solo")},
        {valArtist, "", MediaText("")},
        {valAlbum, "", MediaText("")},
        {valGenre, "", MediaText("Rock")},
        {valTrackNum, "", MediaNumber(std::int32_t{0})},
        {valRecordingYear, "", MediaNumber(std::uint32_t{2001})},
        {valComment, "", MediaText("")}},
       700,
       tagID3v1},
      {"FLAC comments by name, blanks and aliases; a picture",
       FlacFile(FlacBlock(4, FlacComments({"ALBUMARTIST=x", "album artist=y", "TOTALTRACKS=9", "MyField=z", "TRACK=2/5"}),
                          false) +
                    FlacBlock(6, FlacPicture(4, "image/jpeg", "back", "JPG"), true),
                Audio),
       {{valTrackNum, "", MediaNumber(std::uint32_t{2})},
        {valTrackTotal, "", MediaNumber(std::uint32_t{9})},
        {valTrackTotal, "", MediaNumber(std::uint32_t{5})},
        {valAlbumArtist, "", MediaText("x")},
        {valAlbumArtist, "", MediaText("y")},
        {valPicture, "back", MediaBytes("JPG", "Cover (back), image/jpeg")},
        {valOther, "MYFIELD", MediaText("z")}},
       700,
       tagFlac},
      {"MP4 items: trkn without total, genre numbers, texts, freeform",
       Mp4File(Mp4Atom("trkn", Mp4Data(0, std::string("\0\0\0\4\0\0\0\0", 8))) +
                   Mp4Atom("gnre", Mp4Data(0, std::string("\0\x12", 2))) +
                   Mp4Atom("\xA9nam", Mp4Data(1, "Name")) + Mp4Atom("stik", Mp4Data(21, "\1")) +
                   Mp4Atom("----", Mp4Atom("mean", MediaBE(0) + "com.apple.iTunes") + Mp4Atom("name", MediaBE(0) + "MOOD") +
                                       Mp4Data(1, "calm")) +
                   Mp4Atom("covr", Mp4Data(14, "PNGDATA")),
               Audio),
       {{valTitle, "", MediaText("Name")},
        {valGenre, "", MediaText("Rock")},
        {valTrackNum, "", MediaNumber(std::uint32_t{4})},
        {valMediaType, "", MediaText("Normal")},
        {valUserText, "MOOD", MediaText("calm")},
        {valPicture, "", MediaBytes("PNGDATA")}},
       700,
       tagMP4},
  };
}

}  // namespace

TEST_F(TMediaTest, EachContainerGivesItsValuesAndTheRestIsTheAudio)
{
  for (const TReadCase& c : ReadCases()) {
    auto session = Create(File("left", c.File), File("right", c.File));
    // An assertion rather than an expectation: after a failed run the content holds nothing worth
    // comparing, and the side's own message says why.
    ASSERT_EQ(Run(*session), jcsSuccess) << c.Name << ": " << session->GetCon(fsLeft)->ErrorMsg();
    const TMediaContent& con = *session->GetCon(fsLeft);
    // Only the expected rows are sorted here, so Values must already deliver its rows by tag and
    // then by id, with equal ones in file order.
    EXPECT_EQ(Values(con), Sorted(c.Values)) << c.Name;
    EXPECT_EQ(Payload(con), c.Payload) << c.Name;
    EXPECT_EQ(con.TagKind(), c.Kind) << c.Name;
    // Both sides are the same file.
    EXPECT_EQ(session->GetCompareStatus(false), fcsBinaryNoMod) << c.Name;
  }
}

TEST_F(TMediaTest, AnEmptyFileHasNoRows)
{
  auto session = Create(File("left", ""), File("right", ""));
  ASSERT_EQ(Run(*session), jcsSuccess);
  // Not even the Audio key is present, and the run still counts as a success: an empty file is
  // valid input, not a malformed one.
  EXPECT_EQ(session->GetCon(fsLeft)->Root()->GetKeyCount(), 0);
  EXPECT_TRUE(session->GetCon(fsLeft)->AudioFileName().empty());
}

// The payload file is the content's own: private, reused by the next read
// with the new length, deleted with the content; the Audio row serves it.
TEST_F(TMediaTest, ThePayloadIsOneFileReusedByLaterReads)
{
  const std::string left = File("left", Id3Tag(Id3Text("TIT2", "a")) + Audio);
  auto session = Create(left, File("right", Audio));
  ASSERT_EQ(Run(*session), jcsSuccess);
  TMediaContent& con = *session->GetCon(fsLeft);
  // A copy, because the name is compared after the reload and looked up again after the session,
  // and the content with it, is gone.
  const std::string payload = con.AudioFileName();
  ASSERT_FALSE(payload.empty());
  EXPECT_EQ(ReadTestFile(payload), Audio);
  // The mask keeps the permission bits of owner, group and others, so the equality demands read
  // and write for the owner and nothing for anybody else.
  EXPECT_EQ(std::filesystem::status(payload).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  // Equal audio, different tags: the Audio rows are equal, the title differs.
  EXPECT_EQ(session->GetCompareStatus(false), fcsSigMod);

  // The new payload is shorter than the old one on purpose: 5 bytes written over 700 without
  // cutting the file would leave 695 old bytes behind, and the content check below would fail.
  WriteTestFile(left, Id3Tag(Id3Text("TIT2", "a")) + "short");
  session->ConReload(fsLeft);
  ASSERT_EQ(Run(*session), jcsSuccess);
  EXPECT_EQ(con.AudioFileName(), payload);
  EXPECT_EQ(ReadTestFile(payload), "short");
  EXPECT_EQ(Payload(con), 5);
  // The Audio row is looked up by its key's tag instead of a fixed position, since the Metadata
  // key is there only when the file has values.
  PTagConNode audio = nullptr;
  for (int k = 0; k < con.Root()->GetKeyCount(); ++k)
    if (con.Root()->GetKeys(k)->GetKeyTag() == keyTagNon) audio = con.Root()->GetKeys(k)->GetVals(0);
  ASSERT_NE(audio, nullptr);
  ASSERT_NE(con.NodeStream(audio), nullptr);
  EXPECT_EQ(con.NodeStream(audio)->Size(), 5);
  // Only the Audio row has a stream. The first key here is Metadata, whose title must give null.
  EXPECT_EQ(con.NodeStream(con.Root()->GetKeys(0)->GetVals(0)), nullptr);
  // Destroys the content, so con and audio dangle from here on; only the copied name may still be
  // used.
  session.reset();
  EXPECT_FALSE(VtFileExists(payload));
}

// Sizes past what remains end a container: the values before stay, the side
// says "Tags Malformed", nothing large is allocated and the payload never
// runs past the end or covers a byte twice.
TEST_F(TMediaTest, MalformedFilesKeepWhatWasReadAndSaySo)
{
  struct TCase {
    const char* Name;
    std::string File;
    std::vector<TMediaTestRow> Values;
    // -1 is expected where the tag claims the whole file and no audio is left to count.
    std::int64_t Payload;
  };
  // A well-formed title under forty nested moov atoms. The case expects no value from it, so the
  // reader has to give up on the way down instead of recursing as deep as the file asks, and must
  // still find the mdat atom that follows.
  std::string deep = Mp4Atom("ilst", Mp4Atom("\xA9nam", Mp4Data(1, "deep")));
  for (int i = 0; i < 40; ++i) deep = Mp4Atom("moov", deep);
  // 4 MiB of zeros deflate to a few kilobytes. The frame that carries them declares only 16 bytes,
  // so inflating has to stop there and not at the end of the stream.
  const std::string bomb = Compressed(std::string(4 << 20, '\0'));
  // Stands before the damage, so that its row proves that values already read survive.
  const std::string goodTitle = Id3Text("TIT2", "kept");
  // How some of the numbers arise: the tag of 5000 bytes lies in a file of well under 1000, so it
  // swallows the audio too. "TITLE" has no equals sign and gives a title with an empty value
  // before the next length, 0x7FFFFFFF, ends the block. In the unfinished FLAC file the marker
  // takes 4 bytes, the first block 4 + 34 = 38, the broken block's header 4 and the audio 700,
  // which makes 746 in all.
  const TCase cases[] = {
      {"a frame past the tag's end", Id3Tag(goodTitle + Id3Frame("TALB", "x").substr(0, 8) + MediaBE(0xFFFF, 2) + "x") + Audio,
       {{valTitle, "", MediaText("kept")}}, 700},
      {"a tag past the file's end",
       std::string("ID3\3\0\0", 6) + MediaSyncsafe(5000) + goodTitle + Audio,
       {{valTitle, "", MediaText("kept")}}, -1},
      {"a compressed frame inflating past its declared size",
       Id3Tag(goodTitle + Id3Frame("TALB", MediaBE(16) + bomb, 3, 0x0080)) + Audio,
       {{valTitle, "", MediaText("kept")}}, 700},
      {"a comment count past the block",
       FlacFile(FlacBlock(4, MediaLE32(0) + MediaLE32(0xFFFFFFF0), true), Audio), {}, 700},
      {"a comment longer than its block",
       FlacFile(FlacBlock(4, MediaLE32(0) + MediaLE32(2) + MediaLE32(5) + "TITLE" + MediaLE32(0x7FFFFFFF), true), Audio),
       {{valTitle, "", MediaText("")}}, 700},
      {"a block past the file's end", "fLaC" + FlacBlock(0, std::string(34, '\0'), false) + "\x84\xFF\xFF\xFF" + Audio,
       {}, 4 + 38 + 4 + 700},  // blocks unread to their end: no audio range, all of it counts
      {"atoms forty deep", Mp4Atom("ftyp", "M4A " + MediaBE(0)) + deep + Mp4Atom("mdat", Audio), {}, 700},
      {"an atom past its parent",
       Mp4File(Mp4Atom("\xA9nam", Mp4Data(1, "ok")) + MediaBE(0x7FFFFFFF) + "\xA9" "ART", Audio),
       {{valTitle, "", MediaText("ok")}}, 700},
  };
  for (const TCase& c : cases) {
    auto session = Create(File("left", c.File), File("right", Audio));
    // The result of the run is not checked here; what counts is the message on the left side and
    // the rows it kept.
    Run(*session);
    const TMediaContent& con = *session->GetCon(fsLeft);
    EXPECT_EQ(con.ErrorMsg(), "Tags Malformed") << c.Name;
    // No sorting is needed, as no case here expects more than one row.
    EXPECT_EQ(Values(con), c.Values) << c.Name;
    if (c.Payload >= 0) EXPECT_EQ(Payload(con), c.Payload) << c.Name;
    else EXPECT_EQ(Payload(con), -1) << c.Name;  // the tag claims the whole file
  }
}

// Each compressed frame inflates within its declared size, and all of a tag's
// together within 16 MiB: a small file cannot make the reader hold more.
TEST_F(TMediaTest, CompressedFramesShareOneInflateBudget)
{
  const std::string six = Compressed(std::string(6 << 20, 'z'));
  std::string frames;
  // Each frame declares its true size, so none fails by itself. Two of them inflate to 12 MiB, and
  // a third would make 18, past the shared 16. Reading ends there and leaves the two rows counted
  // below.
  for (int i = 0; i < 4; ++i) frames += Id3Frame("XYZ" + std::to_string(i), MediaBE(6 << 20) + six, 3, 0x0080);
  auto session = Create(File("left", Id3Tag(frames) + Audio), File("right", Audio));
  Run(*session);
  EXPECT_EQ(session->GetCon(fsLeft)->ErrorMsg(), "Tags Malformed");
  EXPECT_EQ(Values(*session->GetCon(fsLeft)).size(), 2u);
}

// Offsets and sizes are 64-bit: a 3 GiB file (sparse) is read whole, its
// tags at both ends found and the payload between them counted exactly.
TEST_F(TMediaTest, FilesAbove2GiBAreReadWhole)
{
  const std::string path = Folder.File("large.mp3");
  const std::string head = Id3Tag(Id3Text("TIT2", "Large"), 3, 0, 100);
  // The shift has to be done in 64 bits: 3 << 30 is 3221225472, more than a 32-bit int can hold.
  const std::int64_t size = std::int64_t{3} << 30;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  const std::string tail = Id3v1("Large", 1);
  ASSERT_EQ(::pwrite(fd, head.data(), head.size(), 0), static_cast<ssize_t>(head.size()));
  // Writing at the far end leaves a hole between the two tags that reads as zeros, so the file has
  // its full size but takes hardly any disk space.
  ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), size - 128), 128);
  // The source reads through the descriptor, which therefore has to stay open until both tags have
  // been read. The checks after the close use only the parsed tags and plain sizes.
  const TMediaSource source(fd, size);
  TId3v2Tag id3v2;
  TId3v1Tag id3v1;
  ASSERT_TRUE(Id3v2Read(source, id3v2));
  ASSERT_TRUE(Id3v1Read(source, id3v1));
  ::close(fd);
  EXPECT_FALSE(id3v2.Malformed);
  EXPECT_EQ(id3v1.Title, "Large");
  // The runs begin as the whole file, and each Exclude cuts out the bytes from its first offset up
  // to, but not including, its second.
  TMediaAudioRuns runs(size);
  runs.Exclude(0, id3v2.Size);
  runs.Exclude(size - 128, size);
  // This holds only if the Size of the ID3v2 tag covers everything written at the head, its own
  // header included.
  EXPECT_EQ(runs.Total(), size - static_cast<std::int64_t>(head.size()) - 128);
  // Cutting at both ends shortens the single run and must not split it or leave an empty one
  // behind.
  ASSERT_EQ(runs.Runs().size(), 1u);
  EXPECT_EQ(runs.Runs()[0].Start, static_cast<std::int64_t>(head.size()));
}

TEST(MediaConversionTest, TextsBecomeTheirValues)
{
  // MediaDecodeFrac returns how many numbers it found. Text that is wrong in either half counts as
  // 0, even if the other half is a number, as in "3/"; n and t are looked at only after a result
  // that says they were set.
  std::uint32_t n, t;
  EXPECT_EQ(MediaDecodeFrac("3/12", n, t), 2);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(t, 12u);
  EXPECT_EQ(MediaDecodeFrac("7", n, t), 1);
  EXPECT_EQ(MediaDecodeFrac("A/12", n, t), 0);
  EXPECT_EQ(MediaDecodeFrac("3/", n, t), 0);
  EXPECT_EQ(MediaDecodeFrac("-3", n, t), 0);

  struct TCase {
    const char* Text;
    TTagDataKind Kind;
  };
  // The first element names its type so that the others can be bare braces. A date that fails in a
  // later part keeps the earlier ones: 29 February 2001 is still a date, as is a day with the hour
  // 24, which loses only its time. A year may have five digits, but "0000" is no year and stays
  // text.
  for (const TCase& c : {TCase{"0001", dkInt}, {"2000-02-29", dkDate}, {"2001-02-29", dkDate}, {"2003-05", dkDate},
                         {"2003-05-04T24:00", dkDate}, {"2003-05-04T23:59:59", dkDateTime}, {"10000", dkInt},
                         {"0000", dkStr}, {"", dkStr}})
    EXPECT_EQ(MediaDecodeTime(c.Text).Kind, c.Kind) << c.Text;

  // Numbers and codes in brackets become names, and text that only repeats the name is not added
  // twice. 255 has no name and is dropped, CR becomes "Cover", blanks around the rest are trimmed,
  // and a doubled opening bracket stands for a literal one.
  EXPECT_EQ(MediaDecodeGenre("(17)"), "Rock");
  EXPECT_EQ(MediaDecodeGenre("(17)Rock"), "Rock");
  EXPECT_EQ(MediaDecodeGenre("(255)(CR) x "), "Cover x");
  EXPECT_EQ(MediaDecodeGenre("((17) is text"), "(17) is text");
  EXPECT_EQ(MediaDecodeGenre("()Jazz"), "Jazz");
  EXPECT_EQ(MediaDecodeDayMonth("3102"), "3102");  // February never has 31 days
  // The text holds no year, so 29 February has to be accepted.
  EXPECT_EQ(MediaDecodeDayMonth("2902"), "29, 2");
  EXPECT_EQ(MediaDecodeDayMonth("0013"), "0013");
  EXPECT_EQ(MediaDecodeTimeOnly("2359").Kind, dkTime);
  EXPECT_EQ(MediaDecodeTimeOnly("2460").Kind, dkStr);
  EXPECT_EQ(MediaDecodeUnsigned("4294967295").Kind, dkUInt);
  // One more than the largest 32-bit value stays text; it must not wrap round to 0.
  EXPECT_EQ(MediaDecodeUnsigned("4294967296").Kind, dkStr);
}

TEST(MediaRulesTest, TheVocabulary)
{
  TMediaRules rules;
  // KeyHigh and ValHigh give the highest index, not a count: there are two keys, Audio has the
  // single value 0, and a key that does not exist gives -1, so that a loop up to it does nothing.
  EXPECT_EQ(rules.KeyHigh(), 1);
  EXPECT_EQ(rules.ValHigh(keyTagVal), 113);
  EXPECT_EQ(rules.ValHigh(keyTagNon), 0);
  EXPECT_EQ(rules.ValHigh(2), -1);
  // Index -1 asks for the name of the key itself instead of one of its values.
  EXPECT_EQ(rules.NameStrs(keyTagVal, -1), "Metadata");
  EXPECT_EQ(rules.NameStrs(keyTagNon, -1), "Audio");
  EXPECT_EQ(rules.NameStrs(keyTagNon, nonData), "Data");
  EXPECT_EQ(rules.NameStrs(keyTagVal, valCommercialInfoUrl), "Commercial information webpage");
  EXPECT_EQ(rules.NameStrs(keyTagVal, valOther), "Other");
  EXPECT_EQ(rules.Ids(keyTagNon, 0), "NonTagSig");
  EXPECT_EQ(rules.Ids(keyTagVal, valOther), "OtherSig");
  EXPECT_EQ(rules.Ids(keyTagVal, valTrackNum), "TrackNumSig");
  EXPECT_EQ(MediaTagOfId3v2("TIPL"), valInvolvedPeople);
  EXPECT_EQ(MediaTagOfMp4("gnre"), valGenre);
  EXPECT_EQ(MediaTagOfMp4("\xA9wrk"), valWork);
  EXPECT_EQ(MediaTagOfFlac("ENCODEDBY"), valEncodedBy);
  EXPECT_EQ(MediaTagOfFlac("UNSYNCEDLYRICS"), valLyrics);
  // A name that matches nothing, even an empty one, falls back to valOther, so its comment still
  // gets a row.
  EXPECT_EQ(MediaTagOfFlac(""), valOther);
  // Type 0 and numbers past the last ID3 picture type, 20, give an empty text.
  EXPECT_EQ(PictureTypeToStr(0), "");
  EXPECT_EQ(PictureTypeToStr(3), "Cover (front)");
  EXPECT_EQ(PictureTypeToStr(21), "");
}

TEST_F(TMediaTest, AVerdictPerKindOfChangeAndARightOnlyPictureRow)
{
  const std::string base = Id3Tag(Id3Text("TIT2", "Song")) + Audio;
  const std::string retitled = Id3Tag(Id3Text("TIT2", "Other")) + Audio;
  // The same length as the base audio with other bytes, so the difference can be found only by
  // comparing contents, not sizes.
  const std::string reencoded = Id3Tag(Id3Text("TIT2", "Song")) + std::string(700, '\x56');
  struct TCase {
    const char* Name;
    std::string Right;
    bool TitleUnimportant;
    TFileCompareStatus Status;
  };
  for (const TCase& c : {TCase{"equal", base, false, fcsBinaryNoMod}, {"title", retitled, false, fcsSigMod},
                         {"unimportant title", retitled, true, fcsInsigMod}, {"audio", reencoded, false, fcsSigMod}}) {
    auto session = Create(File("left", base), File("right", c.Right));
    // The rule is set before Generate, so that the comparison already runs with it. With the title
    // unimportant, the same pair of files drops from fcsSigMod to fcsInsigMod. Every case has its
    // own session, so the setting does not reach the next one.
    session->GetMediaRules().SetSigs(keyTagVal, valTitle, !c.TitleUnimportant);
    std::string error;
    ASSERT_TRUE(session->Generate(NewContext(), genCompareFull, error)) << c.Name << ": " << error;
    EXPECT_EQ(session->GetCompareStatus(false), c.Status) << c.Name;
    EXPECT_EQ(session->ExitCode(), FileExitCode(c.Status)) << c.Name;
  }

  // The picture frame has an encoding byte, the MIME type with its zero, type 3, an empty
  // description and one byte of data: 1 + 10 + 1 + 1 + 1 = 14.
  auto session = Create(File("left", base),
                        File("right", Id3Tag(Id3Text("TIT2", "Song") + Id3Frame("APIC", std::string("\0image/png\0\3\0P", 14))) + Audio));
  ASSERT_EQ(Run(*session), jcsSuccess);
  TMediaMapTree& map = session->GetMap();
  int pictures = 0, rows = 0;
  // The walk starts after the root, so the root is not counted, and rows goes up for each node,
  // picture or not.
  for (PVtNode node = map.Next(true, map.Root()); node; node = map.Next(true, node), ++rows)
    if (map.GetIsPicture(node)) {
      ++pictures;
      EXPECT_FALSE(map.GetExists2(node, fsLeft));
    }
  EXPECT_EQ(pictures, 1);
  // Shows that the walk went through the other rows as well, so that the single picture was found
  // among them.
  EXPECT_GT(rows, 3);
}
