// Media sides read from files the real tools make: audio from sox encoded by
// lame, flac and ffmpeg, tags written by id3v2, eyeD3, metaflac and
// AtomicParsley. Our values are held to what TagLib reads from the same
// files, and the audio payload to the files with their tags stripped.
#include "MediaTestSupport.h"

#include "MediaTagReaders.h"
#include "VtFileAPI.h"
#include "VtUtf8.h"

#include <unistd.h>

#include <algorithm>
#include <map>

#ifdef DV_MEDIA_TAGLIB
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4atom.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/popularimeterframe.h>
#include <taglib/textidentificationframe.h>
#include <taglib/xiphcomment.h>
#endif

namespace {

// A 1 x 1 PNG picture.
const std::string Png{"\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1F\x15\xC4\x89\0\0\0\x0A"
                      "IDAT\x78\x9C\x63\0\1\0\0\5\0\1\x0D\x0A\x2D\xB4\0\0\0\0IEND\xAE\x42\x60\x82",
                      67};

// Wraps the text in single quotes for the shell. Nothing is special inside them but the quote
// itself, so each one closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string Quoted(const std::string& Text)
{
  std::string quoted = "'";
  for (const char c : Text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

// The shell's "command -v" prints where it found the name and prints nothing when it finds none,
// so empty output means missing. The name goes to the shell unquoted and must be a plain word.
bool HasTool(const std::string& Name)
{
  return !TestShellOutput("command -v " + Name + " 2>/dev/null").empty();
}

// Runs a shell command of the test's own; true when it succeeded.
bool Shell(const std::string& Command)
{
  // The parentheses put the whole command under one redirection, so its own output can't mix with
  // the answer. The word after && is printed just when the exit status was zero, which is why the
  // exact text is compared.
  return TestShellOutput("(" + Command + ") >/dev/null 2>&1 && echo ok") == "ok\n";
}

// Returns the target path, so a fixture can be copied and entered in the map in one expression.
std::string Copy(const std::string& From, const std::string& To)
{
  WriteTestFile(To, ReadTestFile(From));
  return To;
}

}  // namespace

class TMediaToolsTest : public TMediaTest {
protected:
  // Shared by the whole suite, since encoding is slow to repeat for each test. It stays null when
  // the setup returns early for a missing tool.
  static inline TTestFolder* Tools = nullptr;
  // Names of the tools not found, or of the step that failed. A text here makes SetUp skip every
  // test of the suite.
  static inline std::string Missing;
  // Fixture name to file path. The tests index it with [], so a name not entered by the setup
  // gives an empty path instead of an error.
  static inline std::map<std::string, std::string> Fixtures;

  static void SetUpTestSuite()
  {
    // Goes through the whole list instead of stopping at the first gap, so that the skip message
    // names everything to install, as in "lame, flac".
    for (const char* tool : {"sox", "lame", "flac", "metaflac", "ffmpeg", "id3v2", "eyeD3", "AtomicParsley"})
      if (!HasTool(tool)) Missing += std::string(Missing.empty() ? "" : ", ") + tool;
    // Must come before the folder is made: the teardown then finds a null pointer, which delete
    // accepts.
    if (!Missing.empty()) return;
    Tools = new TTestFolder;
    const auto f = [](const std::string& Name) { return Tools->File(Name); };
    WriteTestFile(f("cover.png"), Png);
    // The chain stops at the first failure, and each encoder reads a WAV file made earlier in it.
    // The two tones differ in pitch alone, 440 and 660, so a.mp3 and b.mp3 have the same settings
    // but other audio.
    const bool made =
        Shell("sox -n -r 22050 -c 1 -b 16 " + Quoted(f("a.wav")) + " synth 0.3 sine 440") &&
        Shell("sox -n -r 22050 -c 1 -b 16 " + Quoted(f("b.wav")) + " synth 0.3 sine 660") &&
        Shell("lame --quiet -b 32 " + Quoted(f("a.wav")) + " " + Quoted(f("a.mp3"))) &&
        Shell("lame --quiet -b 32 " + Quoted(f("b.wav")) + " " + Quoted(f("b.mp3"))) &&
        Shell("flac --silent -o " + Quoted(f("a.flac")) + " " + Quoted(f("a.wav"))) &&
        Shell("ffmpeg -nostdin -loglevel error -i " + Quoted(f("a.wav")) + " -c:a aac -b:a 32k " + Quoted(f("a.m4a")));
    // An encoder that is installed but can't do its work is handled like a missing one: the tests
    // are skipped, not failed.
    if (!made) {
      Missing = "a working encoder";
      return;
    }
    // ID3v2.3 and ID3v1 by id3v2.
    Fixtures["v23"] = Copy(f("a.mp3"), f("v23.mp3"));
    // The shell joins the three quoted parts into one argument, desc:a comment:deu, that is
    // description, text and language. The artist holds a slash, the character TagLibId3v2 also
    // joins several fields with.
    Shell("id3v2 -a 'Art/Ist' -A Album -t 'Title 2.3' -y 2003 -T 3/12 -g 17 -c 'desc':'a comment':'deu' " +
          Quoted(Fixtures["v23"]));
    // ID3v2.4 by eyeD3, with the frames it alone writes.
    Fixtures["v24"] = Copy(f("a.mp3"), f("v24.mp3"));
    // Two comments share the description "greeting" and differ in language. The expected rows name
    // them "greeting, deu" and "greeting", because English is not added to the name, so both can
    // be told apart.
    Shell("eyeD3 --quiet --to-v2.4 -t 'Título' -a Artist -n 4 -N 9 --recording-date 2003-05-04 "
          "--add-comment 'Hallo:greeting:deu' --add-comment 'Hello:greeting:eng' --user-text-frame 'MOOD:calm' "
          "--play-count 12 --add-popularity 'a@b.c:196:7' --add-image " +
          Quoted(f("cover.png") + ":FRONT_COVER:front") + " " + Quoted(Fixtures["v24"]));
    // ID3v1 alone by eyeD3.
    Fixtures["v1"] = Copy(f("a.mp3"), f("v1.mp3"));
    // The option -1 restricts the writing to ID3v1. No year is given, which is the case of an
    // empty year in the ID3v1 test.
    Shell("eyeD3 --quiet -1 -t 'Old Title' -a 'Old Artist' -A 'Old Album' -n 5 " + Quoted(Fixtures["v1"]));
    // The same tags over other audio, and the first file's audio with other tags.
    Fixtures["v24b"] = Copy(f("b.mp3"), f("v24b.mp3"));
    Shell("eyeD3 --quiet --to-v2.4 -t 'Título' -a Artist " + Quoted(Fixtures["v24b"]));
    Fixtures["v24c"] = Copy(f("a.mp3"), f("v24c.mp3"));
    Shell("eyeD3 --quiet --to-v2.4 -t 'Título' -a Artist " + Quoted(Fixtures["v24c"]));
    // Made from the tagged copy, not from a.mp3, so that it shows what another program leaves when
    // it removes the same tags that our reader has to leave out.
    Fixtures["stripped"] = Copy(Fixtures["v24"], f("stripped.mp3"));
    Shell("eyeD3 --quiet --remove-all " + Quoted(Fixtures["stripped"]));
    // FLAC comments and a picture by metaflac.
    Fixtures["flac"] = Copy(f("a.flac"), f("tagged.flac"));
    // In the picture argument 4 is the type, then come the MIME type, the description, an empty
    // field for the dimensions, which metaflac then reads from the picture, and the file.
    Shell("metaflac --set-tag=TITLE=Flac --set-tag='ALBUM ARTIST=Band' --set-tag=TRACKNUMBER=2 --set-tag=TOTALTRACKS=7 "
          "--set-tag=MYFIELD=mine --set-tag=DATE=2003-05-04 --import-picture-from=" +
          Quoted("4|image/png|back||" + f("cover.png")) + " " + Quoted(Fixtures["flac"]));
    // The encoder's own output, without a copy, because no tag writer touches it.
    Fixtures["flacplain"] = f("a.flac");
    // MP4 items by AtomicParsley.
    Fixtures["m4a"] = Copy(f("a.m4a"), f("tagged.m4a"));
    // With --overWrite the tags go into the given file. Without it AtomicParsley writes a new file
    // under another name, and the path in the map would stay untagged.
    Shell("AtomicParsley " + Quoted(Fixtures["m4a"]) +
          " --overWrite --title 'MP4 Title' --artist Artist --tracknum 3/12 --disk 1/2 --genre Rock --artwork " +
          Quoted(f("cover.png")) + " --rDNSatom calm name=MOOD domain=com.apple.iTunes");
    Fixtures["m4aplain"] = f("a.m4a");
  }
  static void TearDownTestSuite()
  {
    delete Tools;
    Tools = nullptr;
  }
  void SetUp() override
  {
    if (!Missing.empty()) GTEST_SKIP() << "not installed: " << Missing;
  }

  // The side read by our readers, both sides the file.
  std::unique_ptr<TMediaSession> Read(const std::string& Path)
  {
    // Both sides get the same path, and the tests look at the left one. A failed run is recorded
    // with the reader's message, and the session is still returned.
    auto session = Create(Path, Path);
    EXPECT_EQ(Run(*session), jcsSuccess) << Path << ": " << session->GetCon(fsLeft)->ErrorMsg();
    return session;
  }
  static std::string PayloadBytes(TMediaSession& Session)
  {
    // The session has written the audio without tags to a file of its own, and this returns that
    // file's bytes. The run must have ended first.
    return ReadTestFile(Session.GetCon(fsLeft)->AudioFileName());
  }
};

// Compares the extracted payloads byte by byte first, then checks that the comparison's audio row
// agrees with them. The fixtures v23, v24 and v24c hold the audio of a.mp3, v24b that of b.mp3.
TEST_F(TMediaToolsTest, ThePayloadIsTheAudioWithoutAnyTag)
{
  auto tagged = Read(Fixtures["v24"]);
  auto other = Read(Fixtures["v24c"]);
  auto reencoded = Read(Fixtures["v24b"]);
  auto v23 = Read(Fixtures["v23"]);
  // eyeD3 --remove-all leaves exactly our payload bytes.
  EXPECT_EQ(PayloadBytes(*tagged), ReadTestFile(Fixtures["stripped"]));
  // Equal bytes although v24 has many more frames than v24c, so the length of the tag in front has
  // no influence on where the audio starts.
  EXPECT_EQ(PayloadBytes(*tagged), PayloadBytes(*other));
  EXPECT_EQ(PayloadBytes(*tagged), PayloadBytes(*v23));  // ID3v2 and ID3v1 both left out
  EXPECT_NE(PayloadBytes(*tagged), PayloadBytes(*reencoded));

  // Same audio, other tags: equal Audio rows; same tags, other audio: unequal.
  auto compare = [&](const std::string& Left, const std::string& Right) {
    auto session = Create(Left, Right);
    EXPECT_EQ(Run(*session), jcsSuccess);
    TMediaMapTree& map = session->GetMap();
    // Walks the nodes in tree order until the leaf whose key is keyTagNon, the audio row. A node
    // may have no content on the left side, so the pointer is tested before the key is read.
    for (PVtNode node = map.Next(true, map.Root()); node; node = map.Next(true, node)) {
      PTagConNode con = map.GetConNode(node, fsLeft);
      if (TVtMapTree::IsLeaf(node) && con && con->GetKeyTag() == keyTagNon) return map.GetMods2(node);
    }
    // The failure is recorded here, so a missing row also fails the caller that expects
    // inequality, whatever the empty set compares to.
    ADD_FAILURE() << "no audio row";
    return TFileMods{};
  };
  EXPECT_EQ(compare(Fixtures["v24"], Fixtures["v24c"]), TFileMods{modNo});
  EXPECT_NE(compare(Fixtures["v24c"], Fixtures["v24b"]), TFileMods{modNo});
  EXPECT_EQ(compare(Fixtures["flac"], Fixtures["flacplain"]), TFileMods{modNo});
  EXPECT_EQ(compare(Fixtures["m4a"], Fixtures["m4aplain"]), TFileMods{modNo});
}

#ifdef DV_MEDIA_TAGLIB

namespace {

// The argument true asks TagLib for UTF-8; with false the text would come as Latin-1.
std::string Utf8(const TagLib::String& S) { return S.to8Bit(true); }
// Passes the length explicitly, because picture data holds zero bytes that would end a plain C
// string.
std::string Bytes(const TagLib::ByteVector& B) { return std::string(B.data(), B.size()); }

// One text may give several rows, each under the tag the conversion chose. The expected side uses
// the program's own MediaConvertText, so the tests check what was read from the file, not the
// conversion rules.
void AddText(std::vector<TMediaTestRow>& Rows, TMediaTagVal Tag, const std::string& Text, const std::string& Id,
             TMediaTextForms Forms)
{
  for (const TMediaValue& value : MediaConvertText(Tag, Text, Forms)) Rows.push_back({value.Tag, Id, value.Data});
}

// What TagLib reads of an ID3v2 tag, as our rows; the tags of frames it
// reads otherwise are left out of both sides (Skipped). TagLib gives a 2.3
// tag in 2.4 form: its year as a recording date, its genre references as
// bare numbers; those are read back as the file has them.
std::vector<TMediaTestRow> TagLibId3v2(TagLib::ID3v2::Tag& Tag, std::vector<int>& Skipped)
{
  // The order of the casts below matters: a user text frame is also a text frame in TagLib, so it
  // has to be tried first or its description would be taken for a value.
  std::vector<TMediaTestRow> rows;
  const bool upgraded = Tag.header()->majorVersion() < 4;
  for (TagLib::ID3v2::Frame* frame : Tag.frameList()) {
    const std::string id = Bytes(frame->frameID());
    TMediaTagVal tag = MediaTagOfId3v2(id);
    if (upgraded && id == "TDRC") tag = valRecordingYear;
    if (auto* comment = dynamic_cast<TagLib::ID3v2::CommentsFrame*>(frame)) {
      std::string language = Bytes(comment->language());
      std::string upper = language;
      for (char& c : upper) c = VtAsciiUpper(c);
      std::string name = Utf8(comment->description());
      // A language other than ENG or XXX goes into the row's name: "greeting" with deu becomes
      // "greeting, deu", and an empty description becomes just "deu". The comparison uses the
      // upper-case copy, the name keeps the file's spelling.
      if (upper != "ENG" && upper != "XXX" && !language.empty()) name += (name.empty() ? "" : ", ") + language;
      rows.push_back({tag, name, MediaText(Utf8(comment->text()))});
    } else if (auto* user = dynamic_cast<TagLib::ID3v2::UserTextIdentificationFrame*>(frame)) {
      const TagLib::StringList fields = user->fieldList();
      // TagLib puts the description in the first field and the value in the second. A frame with
      // the description alone counts as an empty value.
      rows.push_back({tag, Utf8(user->description()), MediaText(fields.size() > 1 ? Utf8(fields[1]) : "")});
    } else if (auto* text = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(frame)) {
      if (id == "TIPL" || id == "TMCL" || id == "IPLS") {
        Skipped.push_back(tag);
        continue;
      }
      TagLib::StringList fields = text->fieldList();
      // Turns a bare genre number back into a reference: "17" becomes "(17)". Zero is compared as
      // text, because toInt also gives 0 for a genre written in words. References are then joined
      // with nothing between them, other fields with a slash.
      if (upgraded && id == "TCON")
        for (TagLib::String& field : fields)
          if (field.toInt() > 0 || field == "0") field = "(" + field + ")";
      AddText(rows, tag, Utf8(fields.toString(upgraded && id == "TCON" ? "" : "/")), tag == valOther ? id : "",
              TMediaTextForms::Id3v2);
    } else if (auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
      const std::string type(Id3v2PictureTypeName(picture->type()));
      const std::string mime = Utf8(picture->mimeType());
      rows.push_back({tag, Utf8(picture->description()),
                      MediaBytes(Bytes(picture->picture()), type.empty() ? mime : mime.empty() ? type : type + ", " + mime)});
    } else if (auto* popularity = dynamic_cast<TagLib::ID3v2::PopularimeterFrame*>(frame)) {
      // A counter of 7 with the rating 196 gives the text "(7) 196". Without a counter the row
      // holds the rating as a number, so the type of the data differs too, not just its form.
      TTagData data;
      if (popularity->counter() != 0)
        data = "(" + std::to_string(popularity->counter()) + ") " + std::to_string(popularity->rating());
      else data = static_cast<std::int32_t>(popularity->rating());
      rows.push_back({tag, Utf8(popularity->email()), data});
    } else {
      Skipped.push_back(tag);
    }
  }
  return rows;
}

// Also sorts by tag and then by Id, so an empty tag list makes it a plain sort. The sort is
// stable: rows equal in both keep the order in which they were read.
std::vector<TMediaTestRow> Without(std::vector<TMediaTestRow> Rows, const std::vector<int>& Tags)
{
  std::erase_if(Rows, [&](const TMediaTestRow& Row) { return std::find(Tags.begin(), Tags.end(), Row.Tag) != Tags.end(); });
  std::stable_sort(Rows.begin(), Rows.end(), [](const TMediaTestRow& A, const TMediaTestRow& B) {
    return A.Tag != B.Tag ? A.Tag < B.Tag : TagCompareStr(A.Id, B.Id) < 0;
  });
  return Rows;
}

}  // namespace

TEST_F(TMediaToolsTest, Id3v2ValuesAreTheOnesTagLibReads)
{
  for (const char* name : {"v23", "v24"}) {
    auto session = Read(Fixtures[name]);
    // The second argument turns off TagLib's reading of the audio properties, which the test
    // doesn't use.
    TagLib::MPEG::File file(Fixtures[name].c_str(), false);
    ASSERT_TRUE(file.isValid() && file.ID3v2Tag()) << name;
    std::vector<int> skipped;
    const std::vector<TMediaTestRow> oracle = TagLibId3v2(*file.ID3v2Tag(), skipped);
    // Keeps the next check from passing with nothing to compare, should most frames have been
    // skipped.
    EXPECT_GE(oracle.size(), 5u) << name;
    EXPECT_EQ(Without(Values(*session->GetCon(fsLeft)), skipped), Without(oracle, skipped)) << name;
  }
  // TagLib has no class of its own for the play counter eyeD3 writes.
  auto session = Read(Fixtures["v24"]);
  // The counter's tag was put on the skipped list above and so was removed from both sides. It is
  // looked up here in the unfiltered values instead.
  const std::vector<TMediaTestRow> values = Values(*session->GetCon(fsLeft));
  EXPECT_NE(std::find(values.begin(), values.end(), TMediaTestRow{valPlayCounter, "", MediaNumber(std::uint32_t{12})}),
            values.end());
  EXPECT_EQ(session->GetCon(fsLeft)->TagKind(), tagID3v24);
}

TEST_F(TMediaToolsTest, Id3v1ValuesAreTheOnesTagLibReads)
{
  auto session = Read(Fixtures["v1"]);
  TagLib::MPEG::File file(Fixtures["v1"].c_str(), false);
  ASSERT_TRUE(file.ID3v1Tag());
  TagLib::ID3v1::Tag& tag = *file.ID3v1Tag();
  EXPECT_EQ(session->GetCon(fsLeft)->TagKind(), tagID3v1);
  // A year of 0 means the field is empty, and then an empty text is expected instead of the
  // number. Without is called just to sort. The reader's rows are compared as they come, so they
  // must already be in that order.
  const std::vector<TMediaTestRow> expected = Without(
      {{valTitle, "", MediaText(Utf8(tag.title()))},
       {valArtist, "", MediaText(Utf8(tag.artist()))},
       {valAlbum, "", MediaText(Utf8(tag.album()))},
       {valRecordingYear, "", tag.year() ? MediaNumber(static_cast<std::uint32_t>(tag.year())) : MediaText("")},
       {valGenre, "", MediaText(Utf8(tag.genre()))},
       {valComment, "", MediaText(Utf8(tag.comment()))},
       {valTrackNum, "", MediaNumber(static_cast<std::int32_t>(tag.track()))}},
      {});
  EXPECT_EQ(Values(*session->GetCon(fsLeft)), expected);
}

TEST_F(TMediaToolsTest, FlacValuesAreTheOnesTagLibReads)
{
  auto session = Read(Fixtures["flac"]);
  TagLib::FLAC::File file(Fixtures["flac"].c_str(), false);
  ASSERT_TRUE(file.isValid() && file.xiphComment());
  std::vector<TMediaTestRow> oracle;
  // A Vorbis field may occur several times, so each name has a list of values, and each value
  // gives its own row. The field's name becomes the Id when the tag is valOther.
  for (const auto& [field, values] : file.xiphComment()->fieldListMap()) {
    const std::string name = Utf8(field);
    const TMediaTagVal tag = MediaTagOfFlac(name);
    for (const TagLib::String& value : values)
      AddText(oracle, tag, Utf8(value), tag == valOther ? name : "", TMediaTextForms::Vorbis);
  }
  for (TagLib::FLAC::Picture* picture : file.pictureList())
    oracle.push_back({valPicture, Utf8(picture->description()),
                      MediaBytes(Bytes(picture->data()),
                                 std::string(Id3v2PictureTypeName(picture->type())) + ", " + Utf8(picture->mimeType()))});
  // Six comments and the picture were written, which makes at least seven rows.
  EXPECT_GE(oracle.size(), 7u);
  EXPECT_EQ(Values(*session->GetCon(fsLeft)), Without(oracle, {}));
}

TEST_F(TMediaToolsTest, Mp4ValuesAreTheOnesTagLibReads)
{
  auto session = Read(Fixtures["m4a"]);
  TagLib::MP4::File file(Fixtures["m4a"].c_str(), false);
  ASSERT_TRUE(file.isValid() && file.tag());
  std::vector<TMediaTestRow> oracle;
  std::vector<int> skipped;
  for (const auto& [key, item] : file.tag()->itemMap()) {
    // Latin-1 keeps one character per byte. As UTF-8 the sign 0xA9 would become two bytes, and
    // MediaTagOfMp4 would be given another name.
    const std::string name = key.to8Bit(false);  // the atom's bytes, "\xA9" kept
    if (name.starts_with("----:")) {
      // The key holds a domain and a name with colons between them, and the part after the last
      // colon is the name: MOOD for the item written by the setup.
      const std::string freeform = name.substr(name.rfind(':') + 1);
      for (const TagLib::String& value : item.toStringList())
        oracle.push_back({valUserText, freeform, MediaText(Utf8(value))});
      continue;
    }
    const TMediaTagVal tag = MediaTagOfMp4(name);
    if (name == "trkn" || name == "disk") {
      const TagLib::MP4::Item::IntPair pair = item.toIntPair();
      // The pair is split into two rows: 3/12 gives the number 3 under the item's own tag and 12
      // under the total's. A total of 0 means none was stored, and then no second row is expected.
      oracle.push_back({tag, "", MediaNumber(static_cast<std::uint32_t>(pair.first))});
      if (pair.second)
        oracle.push_back({name == "trkn" ? valTrackTotal : valDiscTotal, "", MediaNumber(static_cast<std::uint32_t>(pair.second))});
    } else if (name == "covr") {
      for (const TagLib::MP4::CoverArt& art : item.toCoverArtList()) oracle.push_back({tag, "", MediaBytes(Bytes(art.data()))});
    } else if (item.atomDataType() == TagLib::MP4::TypeUTF8) {
      for (const TagLib::String& value : item.toStringList()) AddText(oracle, tag, Utf8(value), "", TMediaTextForms::Vorbis);
    } else {
      skipped.push_back(tag);  // numbers and flags: their width is the file's, not TagLib's
    }
  }
  EXPECT_GE(oracle.size(), 6u);
  EXPECT_EQ(Without(Values(*session->GetCon(fsLeft)), skipped), Without(oracle, skipped));
}

#endif
