// Loading pictures on real files made at test time: every lossless format
// against ImageMagick's own reading, JPEG within two levels, straight alpha,
// the detection by first bytes and the order of readers, the limits on
// declared sizes, and the metadata tags against exiftool's reading.
#include "PixTestSupport.h"

#include "DvFileContent.h"
#include "DvRuntimeVars.h"
#include "PixContent.h"
#include "PixImageApi.h"
#include "PixTags.h"
#include "VtFileAPI.h"
#include "VtScopeGuard.h"

#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Fixtures

// The pictures every test reads, made once: an 8 x 6 opaque picture of three
// colours in each format, a semi-transparent PNG, and a JPEG tagged with
// exiftool. Empty Folder when convert is missing.
class TPixFixtures {
public:
  // Builds the fixtures on the first call and hands out the same object afterwards, so the
  // external tools run once per process. The flags and the Lossless list are set in the
  // constructor and do not change later.
  static TPixFixtures& Get()
  {
    static TPixFixtures fixtures;
    return fixtures;
  }
  bool HasConvert() const { return FHasConvert; }
  bool HasExiftool() const { return FHasExiftool; }
  // Only composes a path. The file exists only if the constructor got as far as making it, so
  // check HasConvert, and HasExiftool for tagged.jpg, before reading one.
  std::string File(const std::string& Name) const { return FFolder.File(Name); }
  // The formats made, by extension.
  const std::vector<std::string>& Lossless() const { return FLossless; }

private:
  TPixFixtures()
  {
    FHasConvert = PixTestHasTool("convert");
    FHasExiftool = PixTestHasTool("exiftool");
    if (!FHasConvert) return;
    const std::string src = File("src.png");
    // The three rectangles tile the canvas: columns 0-3 of rows 0-2, columns 4-7 of all rows, and
    // columns 0-3 of rows 3-5. No pixel of the empty background is left, so dropping alpha loses
    // nothing.
    PixTestRun("convert -size 8x6 xc:none -fill '#ff0000' -draw 'rectangle 0,0 3,2' -fill '#00ff80' -draw "
               "'rectangle 4,0 7,5' -fill '#2040c0' -draw 'rectangle 0,3 3,5' -alpha off '" + src + "'");
    for (const char* ext : {"bmp", "gif", "png", "ppm", "pgm", "pbm", "tif", "tiff", "ico", "tga", "webp", "xpm",
                            "xbm", "wbmp"}) {
      const std::string out = File(std::string("pic.") + ext);
      // Qt reads uncompressed true-colour TGA only.
      const std::string type = std::strcmp(ext, "tga") == 0 ? " -type TrueColor -compress none -orient TopLeft" : "";
      // The "ext:" prefix before the output path names the format outright instead of leaving it
      // to the file's extension.
      PixTestRun("convert '" + src + "'" + type + " -define webp:lossless=true '" + ext + ":" + out + "'");
      // A format that this ImageMagick build cannot write leaves no file and is left out of
      // FLossless, so the tests do not look for it by accident.
      if (!VtFileExists(out)) continue;
      // Qt reads the TrueVision 2.0 kind, which ends in its footer.
      if (std::strcmp(ext, "tga") == 0)
        WriteTestFile(out, ReadTestFile(out) + std::string(8, '\0') + "TRUEVISION-XFILE." + std::string(1, '\0'));
      FLossless.push_back(ext);
    }
    // An Apple icon of one PNG entry (convert writes none).
    const auto be = [](std::size_t V) {
      // Four bytes, highest first: 308 becomes 00 00 01 34. Bits above the 32nd are dropped.
      return std::string{static_cast<char>(V >> 24), static_cast<char>(V >> 16), static_cast<char>(V >> 8),
                         static_cast<char>(V)};
    };
    const std::string png = ReadTestFile(File("pic.png"));
    // Both lengths count their own eight bytes of name and length. For a PNG of 100 bytes the
    // entry says 108 and the whole file says 116.
    const std::string entry = "ic07" + be(8 + png.size()) + png;
    WriteTestFile(File("pic.icns"), "icns" + be(8 + entry.size()) + entry);
    FLossless.push_back("icns");
    // With 1x1 sampling the colour channels keep full resolution, so no decoder has to scale them
    // up, a step in which decoders differ.
    PixTestRun("convert '" + src + "' -quality 95 -sampling-factor 1x1 '" + File("pic.jpg") + "'");
    // The pixel at 1,1 has its own colour and its own alpha, so a reader that applies a single
    // alpha to the whole picture is caught too.
    PixTestRun("convert -size 4x3 xc:'rgba(200,100,50,0.5)' -fill 'rgba(10,250,30,0.25)' -draw 'point 1,1' '" +
               File("alpha.png") + "'");
    if (!FHasExiftool) return;
    // A camera's picture: EXIF sections with a thumbnail of 5,000 bytes (a
    // JPEG padded after its end), GPS and IPTC.
    PixTestRun("convert -size 160x120 gradient:red-blue '" + File("thumb.jpg") + "'");
    const std::string thumb = ReadTestFile(File("thumb.jpg"));
    // Zeros after a JPEG's end do not change its picture. They bring the file to exactly 5,000
    // bytes, the size the metadata test expects of the thumbnail row; a longer thumbnail would
    // stay as it is and not match.
    if (thumb.size() < 5000) WriteTestFile(File("thumb.jpg"), thumb + std::string(5000 - thumb.size(), '\0'));
    PixTestRun("convert -size 320x240 gradient:green-yellow '" + File("tagged.jpg") + "'");
    // The "#=" form writes the raw number instead of its wording: orientation 6 and flash 25 are
    // later expected as "Rotated 90°" and "Fired, Auto". The ThumbnailImage argument is quoted
    // because the shell would otherwise take its "<" as a redirection.
    PixTestRun("exiftool -q -overwrite_original -Make=Maker -Model='Model 1' -Orientation#=6 -ExposureTime=0.004 "
               "-FNumber=2.8 -ExifIFD:Flash#=25 -ExifVersion=0220 -ISO=200 -DateTimeOriginal='2024:02:29 13:45:30' "
               "-GPSLatitude=51.5073 -GPSLatitudeRef=N -GPSLongitude=0.1277 -GPSLongitudeRef=W -GPSAltitude=35 "
               "-InteropIndex=R98 -IPTC:ObjectName=Sample -IPTC:Keywords=one -IPTC:TimeCreated=14:30:00+02:00 "
               "-IPTC:DateCreated=2024:02:29 -IPTC:By-line=Ann -XMP:all= '-ThumbnailImage<=" + File("thumb.jpg") + "' '" +
               File("tagged.jpg") + "'");
  }

  TTestFolder FFolder;
  bool FHasConvert = false, FHasExiftool = false;
  std::vector<std::string> FLossless;
};

// GTEST_SKIP returns from the function it stands in, so this belongs directly in a test body; in a
// helper it would end the helper alone. Using it also builds the fixtures if no test has done so
// yet.
#define PIX_NEED_CONVERT()                                                                  \
  if (!TPixFixtures::Get().HasConvert()) GTEST_SKIP() << "convert (ImageMagick) is not installed"

// ImageMagick's pixels of a file, R, G, B, A bytes.
std::string PixMagickRgba(const std::string& Path) { return PixTestRun("convert '" + Path + "' -depth 8 rgba:-"); }

// A session comparing Left and Right, run to its end.
std::unique_ptr<TPixSession> PixLoad(const std::string& Left, const std::string& Right)
{
  // CreateSession returns the base type. Ownership moves through release() into a pointer of the
  // derived type, and the static cast relies on PixCompareSessionClass making a TPixSession.
  std::unique_ptr<TSession> made = PixCompareSessionClass->CreateSession();
  std::unique_ptr<TPixSession> session(static_cast<TPixSession*>(made.release()));
  session->SetSpecs(fsLeft, Left);
  session->SetSpecs(fsRight, Right);
  // Both sides are set before the changes are processed, so the comparison starts with a complete
  // pair. The main loop has to run while waiting. A timeout is recorded with EXPECT, so the caller
  // still gets the session, perhaps unfinished.
  session->ProcessChanges();
  EXPECT_TRUE(VtRunMainLoopUntil([&] { return session->JobStatus() != jcsRunning; }, 30000));
  return session;
}

// A side's picture read as the session reads it, and its error.
struct TPixRead {
  // Con() goes through this pointer on each call, so keep the TPixRead in a variable for as long
  // as anything obtained from Con() is in use.
  std::unique_ptr<TPixSession> Session;
  const TPixContent& Con() const { return *Session->GetCon(fsLeft); }
  std::string Error() const { return Con().ErrorMsg(); }
};
// The same path goes on both sides, so the session has a full pair to compare, while the tests
// look at the left side.
TPixRead PixRead(const std::string& Path) { return {PixLoad(Path, Path)}; }

class TPixLoadTest : public TPixTest {};

// ---------------------------------------------------------------------------
// The module

TEST_F(TPixLoadTest, TheRegistryHoldsTheFixedTableAndTheModulesReaders)
{
  ASSERT_TRUE(PixImageInstalled());
  // The first call, with no buffer, returns the length of the list. The second gets one byte more
  // than that, for the terminator, which lands on the null that std::string already keeps after
  // its characters.
  std::string list(PixImageFormats(nullptr, 0), '\0');
  PixImageFormats(list.data(), list.size() + 1);
  std::istringstream names(list);
  for (std::string name; names >> name;) {
    // Every plain name the module lists has a reader of that name.
    if (name.find_first_not_of("0123456789abcdefghijklmnopqrstuvwxyz") != std::string::npos) continue;
    const TPixReaderClass reader = PixReaderOfName(name);
    ASSERT_NE(reader, nullptr) << name;
    EXPECT_EQ(reader->Format, name);
  }
  for (const char* ext : {"jfif", "jpe", "jpg", "jpeg", "png", "cur", "icns", "pbm", "pgm", "ppm", "tif", "tiff", "xpm"})
    EXPECT_NE(PixReaderOfName(ext), nullptr) << ext;
  // The fixed table's own reader where the module lists no such name.
  EXPECT_EQ(PixReaderOfName("jfif"), PixJpegReader());
}

// ---------------------------------------------------------------------------
// Pixels

TEST_F(TPixLoadTest, EveryLosslessFormatDecodesToImageMagicksPixels)
{
  PIX_NEED_CONVERT();
  const TPixFixtures& fixtures = TPixFixtures::Get();
  // These formats must have been made, so a missing one fails here instead of silently shrinking
  // the loop below. The others tried by the fixtures (tiff, tga, xbm, wbmp) may be absent.
  for (const char* ext : {"bmp", "gif", "png", "ppm", "pgm", "pbm", "tif", "ico", "icns", "xpm", "webp"})
    EXPECT_NE(std::find(fixtures.Lossless().begin(), fixtures.Lossless().end(), ext), fixtures.Lossless().end())
        << ext << " was not made";
  for (const std::string& ext : fixtures.Lossless()) {
    const std::string path = fixtures.File("pic." + ext);
    if (!PixReaderOfName(ext)) continue;  // a format the installed readers lack
    const TPixRead read = PixRead(path);
    // ASSERT is used for the error and the picture because the lines below dereference Graphic().
    // The first format to fail therefore ends the test for the remaining ones.
    ASSERT_EQ(read.Error(), "") << ext;
    ASSERT_NE(read.Con().Graphic(), nullptr) << ext;
    EXPECT_EQ(read.Con().Graphic()->Width(), 8) << ext;
    EXPECT_EQ(read.Con().Graphic()->Height(), 6) << ext;
    // ImageMagick reads no Apple icon: its entry is the PNG.
    EXPECT_EQ(PixTestRgba(*read.Con().Graphic()), PixMagickRgba(ext == "icns" ? fixtures.File("pic.png") : path))
        << ext;
    EXPECT_GT(read.Con().BitsPerPixel(), 0) << ext;
  }
}

TEST_F(TPixLoadTest, JpegDecodesWithinTwoLevelsAndAlphaStaysStraight)
{
  PIX_NEED_CONVERT();
  const TPixFixtures& fixtures = TPixFixtures::Get();
  {
    const TPixRead read = PixRead(fixtures.File("pic.jpg"));
    ASSERT_EQ(read.Error(), "");
    const std::string ours = PixTestRgba(*read.Con().Graphic()), theirs = PixMagickRgba(fixtures.File("pic.jpg"));
    // The loop indexes both strings by the length of ours, so equal lengths have to be established
    // first.
    ASSERT_EQ(ours.size(), theirs.size());
    int worst = 0;
    // The bytes are compared as unsigned. With a signed char, 0x7F and 0x80 would read as 127 and
    // -128 and count as 255 levels apart instead of 1.
    for (std::size_t i = 0; i < ours.size(); ++i)
      worst = std::max(worst, std::abs(static_cast<std::uint8_t>(ours[i]) - static_cast<std::uint8_t>(theirs[i])));
    EXPECT_LE(worst, 2);
    EXPECT_FALSE(read.Con().Transparent());
  }
  const TPixRead read = PixRead(fixtures.File("alpha.png"));
  ASSERT_EQ(read.Error(), "");
  const TPixel32& p = read.Con().Graphic()->ScanLine(0)[0];
  // Straight colours: 200, 100, 50 at half alpha, not premultiplied.
  EXPECT_EQ(p.R, 200);
  EXPECT_EQ(p.G, 100);
  EXPECT_EQ(p.B, 50);
  // Half of 255 is 127.5, so 127 and 128 are both fair roundings.
  EXPECT_NEAR(p.A, 128, 1);
  EXPECT_TRUE(read.Con().Transparent());
  EXPECT_EQ(PixTestRgba(*read.Con().Graphic()), PixMagickRgba(fixtures.File("alpha.png")));
}

TEST_F(TPixLoadTest, AMultiImageFileLoadsItsFirstImage)
{
  PIX_NEED_CONVERT();
  for (const char* ext : {"gif", "tif"}) {
    const std::string path = Folder.File(std::string("multi.") + ext);
    // The two images differ in width, height and colour, so each check below tells the first from
    // the second: 4 x 3 with red 255 against 5 x 2 with red 0.
    PixTestRun("convert -size 4x3 xc:'#ff0000' -size 5x2 xc:'#0000ff' '" + path + "'");
    const TPixRead read = PixRead(path);
    ASSERT_EQ(read.Error(), "") << ext;
    ASSERT_NE(read.Con().Graphic(), nullptr) << ext;
    EXPECT_EQ(read.Con().Graphic()->Width(), 4) << ext;
    EXPECT_EQ(read.Con().Graphic()->Height(), 3) << ext;
    EXPECT_EQ(read.Con().Graphic()->ScanLine(0)[0].R, 255) << ext;
  }
}

// ---------------------------------------------------------------------------
// Detection

std::string PixBytes(std::initializer_list<int> Bytes, std::size_t PadTo = 0, int Pad = 0)
{
  // Takes ints so that values such as 0x89 need no cast. PadTo is a minimum length: two bytes with
  // PadTo 27 give 27 bytes, while a list longer than PadTo is kept whole.
  std::string b;
  for (const int v : Bytes) b += static_cast<char>(v);
  while (b.size() < PadTo) b += static_cast<char>(Pad);
  return b;
}

// Writes lowest byte first over existing bytes: 40 becomes 28 00 00 00. The string does not grow,
// so At + 4 must not pass its end.
void PixPut32(std::string& B, std::size_t At, std::uint32_t V)
{
  for (int k = 0; k < 4; ++k) B[At + k] = static_cast<char>(V >> (8 * k));
}

// An icon directory of Type with one entry whose data (Size bytes at Offset)
// starts with a bitmap header.
std::string PixIconDir(int Type, std::uint32_t Offset, std::uint32_t Size, std::size_t Total)
{
  // Six bytes of directory header and one entry of 16 bytes, whose last eight are filled in below,
  // make 22, so Total must be at least 22. With offset 22, size 40 and total 62 the data ends
  // exactly at the last byte; size 41 runs one byte past it.
  std::string b = PixBytes({0, 0, Type, 0, 1, 0, 8, 6, 16, 0, 1, 0, 4, 0}, Total);
  PixPut32(b, 14, Size);
  PixPut32(b, 18, Offset);
  if (Offset + 4 <= Total) PixPut32(b, Offset, 40);
  return b;
}

TEST_F(TPixLoadTest, FirstBytesNameTheirReader)
{
  std::string bmp = PixBytes({'B', 'M'}, 27);
  // Offset 14 is where a bitmap's info header starts, with its own size as the first field. 40 is
  // the common size, and the copy with 41 differs in that field alone.
  PixPut32(bmp, 14, 40);
  std::string bmpOther = bmp;
  PixPut32(bmpOther, 14, 41);
  const std::string png = PixBytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A});
  std::string wrapped = PixIconDir(1, 0, 0, 64);
  // Offset and size add up past 2^32: added in 32 bits they would wrap to
  // 16, within the 64 bytes, and the header be read 4 GiB away.
  PixPut32(wrapped, 14, 0x20);
  PixPut32(wrapped, 18, 0xFFFFFFF0u);
  struct TCase {
    const char* Name;
    std::string Bytes;
    TPixReaderClass Reader;
  };
  // A null Reader means that no reader may claim the bytes. Many entries sit in pairs around a
  // limit: a bitmap of 27 bytes is known and one of 26 is not, TIFF needs five bytes, not four,
  // and the PNG signature needs at least one byte after it.
  const TCase cases[] = {
      {"jpeg ends", PixBytes({0xFF, 0xD8, 0, 0xFF, 0xD9}), PixJpegReader()},
      {"jpeg of four bytes", PixBytes({0xFF, 0xD8, 0xFF, 0xD9}), nullptr},
      {"jpeg without its end", PixBytes({0xFF, 0xD8, 0, 0, 0, 0}), nullptr},
      {"bmp", bmp, PixBmpReader()},
      {"bmp of 26 bytes", bmp.substr(0, 26), nullptr},
      {"bmp header 41", bmpOther, nullptr},
      {"gif89a lower case", "gif89a", PixGifReader()},
      {"GIF87a short", "GIF87a1234", nullptr},
      {"GIF87a long", std::string("GIF87a") + std::string(17, 'x'), PixGifReader()},
      {"png", png + "x", PixPngReader()},
      {"png signature alone", png, nullptr},
      {"tiff intel", PixBytes({'I', 'I', 42, 0, 8}), PixTiffReader()},
      {"tiff motorola", PixBytes({'M', 'M', 0, 42, 0}), PixTiffReader()},
      {"tiff of four bytes", PixBytes({'I', 'I', 42, 0}), nullptr},
      {"icon", PixIconDir(1, 22, 40, 62), PixIconReader()},
      {"cursor", PixIconDir(2, 22, 40, 62), nullptr},
      {"icon data past the end", PixIconDir(1, 22, 41, 62), nullptr},
      {"icon offset and size past 2^32", wrapped, nullptr},
      {"empty", "", nullptr},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(PixGraphicFromContent(reinterpret_cast<const std::uint8_t*>(c.Bytes.data()), c.Bytes.size()), c.Reader)
        << c.Name;
    // Any stream answers as the memory does.
    const std::string path = File("detect", c.Bytes);
    TVtFileStream file(path, fmOpenRead);
    EXPECT_EQ(PixGraphicFromContent(file), c.Reader) << c.Name;
  }
}

TEST_F(TPixLoadTest, ReadersAreTriedByExtensionThenByFirstBytes)
{
  PIX_NEED_CONVERT();
  const TPixFixtures& fixtures = TPixFixtures::Get();
  const std::string png = ReadTestFile(fixtures.File("pic.png"));
  // A valid GIF signature followed by bytes that are no GIF: detection picks the GIF reader, and
  // decoding then fails.
  const std::string gifJunk = "GIF89a" + std::string(40, '\x7F');
  // What the GIF reader alone says of the junk.
  std::string gifMessage;
  // Only EPixInvalidPicture is caught, so another exception fails the test. If nothing is thrown
  // the message stays empty and the ASSERT below stops the test, since the table would otherwise
  // expect "x.png" to load.
  try {
    PixDecode(PixGifReader(), reinterpret_cast<const std::uint8_t*>(gifJunk.data()), gifJunk.size());
  } catch (const EPixInvalidPicture& E) {
    gifMessage = E.Message();
  }
  ASSERT_NE(gifMessage, "");
  struct TCase {
    const char* Name;
    std::string Bytes;
    std::string Error;  // empty: loads
    TPixReaderClass Reader;
  };
  // PNG bytes named .jpg must still load, through the reader found by their first bytes. The GIF
  // junk named .png must report the GIF reader's message, so the error kept is that of the last
  // reader tried. "Unsupported Type" is left for content that neither way finds a reader for.
  const TCase cases[] = {
      {"x.jpg", png, "", PixPngReader()},
      {"x.dat", png, "", PixPngReader()},
      {"x.png", gifJunk, gifMessage, nullptr},
      {"x.dat", ReadTestFile(fixtures.File("pic.ico")), "", PixIconReader()},
      {"cursor.dat", PixIconDir(2, 22, 40, 62), "Unsupported Type", nullptr},
      {"empty.png", "", "Unsupported Type", nullptr},
      {"text.txt", "plain text", "Unsupported Type", nullptr},
  };
  for (const TCase& c : cases) {
    const TPixRead read = PixRead(File(c.Name, c.Bytes));
    EXPECT_EQ(read.Error(), c.Error) << c.Name;
    if (c.Reader) {
      EXPECT_EQ(read.Con().GraphicReader(), c.Reader) << c.Name;
      ASSERT_NE(read.Con().Graphic(), nullptr) << c.Name;
    }
    if (!c.Error.empty()) {
      EXPECT_EQ(read.Con().Graphic(), nullptr) << c.Name;
    }
  }
}

TEST_F(TPixLoadTest, EmptyPicturesLoadAndBrokenMetadataFailsTheSide)
{
  // A picture of no size loads without error and without pixels.
  const TPixRead empty =
      PixRead(File("empty.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"0\" height=\"0\"></svg>"));
  EXPECT_EQ(empty.Error(), "");
  // No error and no picture can occur together, so an empty ErrorMsg alone does not mean that
  // Graphic() may be dereferenced. The reader is still recorded.
  EXPECT_EQ(empty.Con().Graphic(), nullptr);
  EXPECT_EQ(empty.Con().GraphicReader(), PixReaderOfName("svg"));
  EXPECT_EQ(empty.Con().GetBitsPerPixelStr(), "?");

  // A drawing renders at its size rounded up.
  const TPixRead drawing = PixRead(File("drawing.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2.5\" "
                                                       "height=\"1.2\"><rect width=\"3\" height=\"2\" fill=\"red\"/></svg>"));
  ASSERT_EQ(drawing.Error(), "");
  ASSERT_NE(drawing.Con().Graphic(), nullptr);
  EXPECT_EQ(drawing.Con().Graphic()->Width(), 3);
  // The height tells rounding up from rounding to the nearest: 1.2 would give 1 by the latter and
  // must give 2.
  EXPECT_EQ(drawing.Con().Graphic()->Height(), 2);
  EXPECT_EQ(drawing.Con().Graphic()->ScanLine(0)[0].R, 255);

  const TPixRead bmp = PixRead(File("one.bmp", PixTestBmp(1, 1, 0)));
  EXPECT_EQ(bmp.Con().GetBitsPerPixelStr(), "24");

  // The skip stands here because the checks above need no ImageMagick and so run either way. On a
  // machine without it the test is still reported as skipped.
  PIX_NEED_CONVERT();
  // An EXIF segment whose directory lies past its end: the metadata
  // reader's failure is the side's error, the picture is dropped.
  const std::string jpeg = ReadTestFile(TPixFixtures::Get().File("pic.jpg"));
  // The length 10 is given because the literal holds null bytes; without it the string would end
  // after "Exif". The four bytes that follow are the directory's offset, 0xFFFFFFF0, far outside
  // the 14 bytes present.
  const std::string tiff = std::string("Exif\0\0MM\0*", 10) + "\xFF\xFF\xFF\xF0";
  // A JPEG segment's length counts its own two bytes: 14 + 2 = 16, stored as 00 10. The high byte
  // is fixed at zero, so this form holds only for lengths below 256.
  const std::string segment = std::string("\xFF\xE1") + static_cast<char>(0) + static_cast<char>(tiff.size() + 2) + tiff;
  // The segment goes in right after the two bytes of the start marker, and the rest of the picture
  // follows unchanged, so the metadata is the only thing broken.
  const TPixRead broken = PixRead(File("broken.jpg", jpeg.substr(0, 2) + segment + jpeg.substr(2)));
  EXPECT_NE(broken.Error(), "");
  EXPECT_EQ(broken.Con().Graphic(), nullptr);
}

// The pixel memory this process has ever held at once, in KiB.
long PixPeakKiB()
{
  // VmHWM is the kernel's high-water mark of the process's resident memory. It does not fall when
  // memory is freed, so callers compare two readings. The result is 0 if the line cannot be read.
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

std::uint32_t PixCrc(const std::string& Bytes)
{
  // The CRC-32 that PNG chunks carry: it starts from all ones, takes the low bit first and is
  // inverted at the end. A wrong sum could get the header refused before its sizes are looked at.
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char c : Bytes) {
    crc ^= static_cast<std::uint8_t>(c);
    // Subtracting the low bit from zero gives a mask of all ones or all zeros, so the polynomial
    // is applied only when the bit shifted out was 1.
    for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xEDB88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

// A PNG header claiming Width x Height, with one empty data chunk.
std::string PixPngHeader(std::uint32_t Width, std::uint32_t Height)
{
  const auto be = [](std::uint32_t V) {
    return std::string{static_cast<char>(V >> 24), static_cast<char>(V >> 16), static_cast<char>(V >> 8),
                       static_cast<char>(V)};
  };
  // A chunk's length counts its data alone, while the checksum covers type and data. IHDR thus
  // says 13 (4 + 4 + 5), and the empty IDAT says 0 but still has a checksum.
  const auto chunk = [&](const std::string& Type, const std::string& Data) {
    return be(static_cast<std::uint32_t>(Data.size())) + Type + Data + be(PixCrc(Type + Data));
  };
  return PixBytes({0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) +
         chunk("IHDR", be(Width) + be(Height) + PixBytes({8, 6, 0, 0, 0})) + chunk("IDAT", "") + chunk("IEND", "");
}

TEST_F(TPixLoadTest, DeclaredSizesPastTheLimitsFailBeforeAnythingIsAllocated)
{
  // The cases separate the two limits: 16,385 x 1 is tiny but one pixel too wide, whereas 16,384 x
  // 16,385 at four bytes a pixel takes 1,073,807,360 bytes, 65,536 more than 1 GiB.
  struct TCase {
    std::uint32_t Width, Height;
    const char* Error;
  } cases[] = {
      {30000, 30000, "Picture too large (30000 x 30000)"},
      {100000, 100000, "Picture too large (100000 x 100000)"},
      {16385, 1, "Picture too large (16385 x 1)"},
      // 16,384 x 16,384 is within the side limit but needs 1 GiB and more.
      {16384, 16385, "Picture too large (16384 x 16385)"},
  };
  for (const TCase& c : cases) {
    // Read anew for each case, because the peak carries over from everything the process did
    // earlier; only the growth during this load counts.
    const long before = PixPeakKiB();
    const TPixRead read = PixRead(File("huge.png", PixPngHeader(c.Width, c.Height)));
    EXPECT_EQ(read.Error(), c.Error);
    EXPECT_EQ(read.Con().Graphic(), nullptr);
    // Not even a tenth of the pixels was ever held.
    EXPECT_LT(PixPeakKiB() - before, 100 * 1024) << c.Width;
  }
  // The limit is a run-time value.
  const std::int64_t limit = PixMaxPictureBytes.exchange(1000);
  const TPixRead small = PixRead(File("small.png", PixTestBmp(1, 1, 0)));
  PixMaxPictureBytes = limit;
  EXPECT_EQ(small.Error(), "");
  // One byte below the need: 16 x 16 x 4 is 1,024 and the limit becomes 1,023, so the picture must
  // be refused.
  const std::int64_t saved = PixMaxPictureBytes.exchange(16 * 16 * 4 - 1);
  const TPixRead big = PixRead(File("big.bmp", PixTestBmp(16, 16, 0)));
  PixMaxPictureBytes = saved;
  EXPECT_EQ(big.Error(), "Picture too large (16 x 16)");
}

// What the test's clipboard holds.
std::string PixClipboardBytes;
// Installed as a plain function, which cannot carry data of its own, so the bytes come from
// PixClipboardBytes; set that before each load. Any kind other than a picture gets no stream.
std::unique_ptr<TStream> PixTestClipboard(TFileClipKind Kind)
{
  if (Kind != TFileClipKind::Picture) return nullptr;
  auto stream = std::make_unique<TMemoryStream>();
  stream->Write(PixClipboardBytes.data(), static_cast<std::int64_t>(PixClipboardBytes.size()));
  return stream;
}

TEST_F(TPixLoadTest, TheLocalCopyOfAPastedPictureIsRemovedOnEveryPath)
{
  // The name is asked for only to learn which folder temporary files go to. This happens before
  // the first listing, so whatever the call itself may leave there is part of the starting state.
  const std::string temp = VtGetTempFilename({}, {});
  const std::string folder = temp.substr(0, temp.rfind('/'));
  const auto names = [&folder] {
    std::set<std::string> found;
    if (DIR* dir = ::opendir(folder.c_str())) {
      while (const dirent* e = ::readdir(dir)) found.insert(e->d_name);
      ::closedir(dir);
    }
    return found;
  };
  FileContentSetClipboardReader(&PixTestClipboard);
  // The reader is process-wide, so the guard takes it out again however the test ends; later tests
  // would otherwise paste from this one's bytes.
  const auto reset = VtOnScopeExit([] { FileContentSetClipboardReader(nullptr); });
  const std::set<std::string> before = names();
  struct TCase {
    const char* Name;
    std::string Bytes;
    bool Loads;
  } cases[] = {
      {"a picture", PixTestBmp(2, 1, 0xFF0000), true},
      {"no picture", "BM not quite", false},
      {"too large", PixPngHeader(30000, 30000), false},
  };
  for (const TCase& c : cases) {
    PixClipboardBytes = c.Bytes;
    const TPixRead read = PixRead("clipboard://");
    EXPECT_EQ(read.Error().empty(), c.Loads) << c.Name << ": " << read.Error();
    EXPECT_EQ(read.Con().Graphic() != nullptr, c.Loads) << c.Name;
    // read is still alive here, so the copy has to be gone once the load is over, not merely when
    // the session is destroyed. This holds for the two failing cases as well.
    EXPECT_EQ(names(), before) << c.Name;
  }
}

// ---------------------------------------------------------------------------
// Metadata

// A side's rows as "key:valTag:id" -> shown value.
std::map<std::string, std::string> PixRows(const TPixContent& Con)
{
  // Rows with the same key, value tag and id collapse into one, and the last one wins, so the map
  // cannot be used to count repeated records.
  std::map<std::string, std::string> rows;
  PTagConNode root = Con.Root();
  for (int k = 0; k < root->GetKeyCount(); ++k) {
    PTagConNode key = root->GetKeys(k);
    for (int v = 0; v < key->GetValCount(); ++v) {
      PTagConNode val = key->GetVals(v);
      rows[std::to_string(val->GetKeyTag()) + ":" + std::to_string(val->GetValTag()) + ":" + val->GetId()] =
          val->GetStr();
    }
  }
  return rows;
}

TEST_F(TPixLoadTest, ExifAndIptcRecordsBecomeTagRows)
{
  if (!TPixFixtures::Get().HasExiftool()) GTEST_SKIP() << "exiftool is not installed";
  PIX_NEED_CONVERT();
  const std::string path = TPixFixtures::Get().File("tagged.jpg");
  const TPixRead read = PixRead(path);
  ASSERT_EQ(read.Error(), "");
  const std::map<std::string, std::string> rows = PixRows(read.Con());
  // Looks a row up by its raw tag: the helper turns the tag into the value number and id text that
  // make up the map's key. IPTC tags carry the record in the upper 16 bits, so 2 << 16 | 80 is
  // record 2, dataset 80. "(missing)" keeps an absent row apart from one shown as empty text.
  const auto row = [&](int Key, std::uint32_t Tag) {
    std::string text;
    const int val = Key == keyTagIPTC ? TIptcTagHelper::GetId(static_cast<int>(Tag >> 16), Tag & 0xFFFF, text)
                                      : TExifTagHelper::GetId(static_cast<std::uint16_t>(Tag),
                                                              static_cast<TPixExifTagKey>(Key), text);
    const auto found = rows.find(std::to_string(Key) + ":" + std::to_string(val) + ":" + text);
    return found == rows.end() ? std::string("(missing)") : found->second;
  };
  EXPECT_EQ(row(keyTagMain, 0x010F), "Maker");
  EXPECT_EQ(row(keyTagMain, 0x0112), "Rotated 90\u00B0");
  EXPECT_EQ(row(keyTagEx, 0x829A), "1/250\"");
  EXPECT_EQ(row(keyTagEx, 0x829D), "f/2.8");
  EXPECT_EQ(row(keyTagEx, 0x9209), "Fired, Auto");
  EXPECT_EQ(row(keyTagEx, 0x9000), "2.2.0");
  EXPECT_EQ(row(keyTagGPS, 0x01), "North");
  EXPECT_EQ(row(keyTagGPS, 0x03), "West");
  EXPECT_EQ(row(keyTagInterop, 0x0001), "R98");
  EXPECT_EQ(row(keyTagIPTC, 2u << 16 | 5), "Sample");
  EXPECT_EQ(row(keyTagIPTC, 2u << 16 | 80), "Ann");
  // The thumbnail: a row of its size, served as a stream.
  const std::string thumb = ReadTestFile(TPixFixtures::Get().File("thumb.jpg"));
  PTagConNode root = read.Con().Root();
  int at = -1;
  // FindKey stores the position in at, which is used as an index next, so a failed search has to
  // end the test here.
  ASSERT_TRUE(root->FindKey(keyTagThumb, 0, at));
  PTagConNode key = root->GetKeys(at);
  ASSERT_GT(key->GetValCount(), 0);
  PTagConNode data = key->GetVals(0);
  EXPECT_EQ(data->GetValTag(), 0);
  EXPECT_EQ(data->GetData().Kind, dkSize);
  EXPECT_EQ(data->GetData().AsUInt64(), 5000u);
  // NodeStream is not const while Con() returns a const reference, hence the cast. The test only
  // asks the stream for its size and does not delete it.
  TStream* stream = const_cast<TPixContent&>(read.Con()).NodeStream(data);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->Size(), static_cast<std::int64_t>(thumb.size()));

  // Every tag exiftool lists in the sections appears as a row, with the same
  // number where both show one.
  const std::map<std::string, int> groups{{"IFD0", keyTagMain}, {"ExifIFD", keyTagEx}, {"InteropIFD", keyTagInterop},
                                          {"GPS", keyTagGPS},   {"IFD1", keyTagThumb}, {"IPTC", keyTagIPTC}};
  std::istringstream listing(PixTestRun("exiftool -G1 -D -n -S '" + path + "'"));
  int checked = 0;
  for (std::string line; std::getline(listing, line);) {
    // "[IFD0]      271 Make: Maker"
    if (line.size() < 3 || line[0] != '[') continue;
    // For the sample line above, close is 5, the group is "IFD0", the id "271", the name "Make:"
    // and the value "Maker". Lines of groups outside the map are passed over.
    const std::size_t close = line.find(']');
    const auto group = groups.find(line.substr(1, close - 1));
    if (group == groups.end()) continue;
    std::istringstream fields(line.substr(close + 1));
    std::string id, name;
    fields >> id >> name;
    // exiftool prints "-" for a tag that has no number; such a line has nothing to look up.
    if (id == "-" || name.empty()) continue;
    std::string value;
    std::getline(fields, value);
    if (!value.empty() && value[0] == ' ') value.erase(0, 1);
    // The listing gives only the dataset number for IPTC, so record 2, to which the IPTC tags
    // written by the fixtures belong, is added: dataset 5 becomes 131077.
    const std::uint32_t tag = static_cast<std::uint32_t>(std::stoul(id)) | (group->second == keyTagIPTC ? 2u << 16 : 0u);
    const std::string shown = row(group->second, tag);
    EXPECT_NE(shown, "(missing)") << line;
    // exiftool gives offsets from the start of the file, the records from
    // the start of their TIFF header.
    const bool offset = group->second != keyTagIPTC && (tag == 0x0111 || tag == 0x0201);
    // Accepts plain digits only. A value such as 2.8, or a row shown in words such as "Fired,
    // Auto", is therefore checked for presence but not compared.
    const auto number = [](const std::string& S) {
      return !S.empty() && S.find_first_not_of("0123456789") == std::string::npos;
    };
    if (!offset && number(value) && number(shown)) {
      EXPECT_EQ(shown, value) << line;
    }
    ++checked;
  }
  // Without this the test would pass on an empty or unreadable listing, since the loop would then
  // check nothing.
  EXPECT_GT(checked, 10);
}

}  // namespace
