// One side of a picture session: its picture, working bitmap, EXIF
// thumbnail and metadata tags (PixTags.h), loaded in the tag content's load
// job (DvTagContent.h).
//
// Readers. A reader is a decoder of the picture module (PixImageApi.h) forced
// by its name. The registry maps plain lower-case extensions to readers: the
// fixed table (jfif, jpg, jpe, jpeg, png, cur, icns, pbm, pgm, ppm, tif,
// tiff, xpm), then every format the module's readers list, each replacing an
// earlier entry of its extension with a reader of that name. It is filled at
// its first use, when the module is opened. A load tries the reader of the
// side's extension, then the one PixGraphicFromContent names by the first
// bytes (never the same reader twice); an invalid-picture or out-of-memory
// failure passes to the next, whose message is then shown; no reader left
// gives the last message or "Unsupported Type". A declared size beyond
// PixMaxPictureBytes (DvRuntimeVars.h) or PIX_IMAGE_MAX_SIDE fails with
// "Picture too large (%d x %d)" before the pixels are allocated. Without the
// module every load fails with "Picture support is not installed".
//
// The module. The windowed program and the tests link it; the Qt-free
// program opens libpiximage.so from beside its own executable only, at the
// first picture (no search path): until then only a picture's extension
// (jpg, svg, webp, ...; PixIsPictureExtension) is looked up in the registry,
// so a comparison of other files never loads Qt.
//
// Threads: a side loads on its content job's thread; the registry is filled
// once under its own lock and read from any thread.
#pragma once

#include "DvTagContent.h"
#include "VtGraphics.h"
#include "VtStreams.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

inline constexpr TVtResourceString SPixTooLarge{"pixcontent.stoolarge", "Picture too large (%d x %d)"};
inline constexpr TVtResourceString SPixNotInstalled{"pixcontent.snotinstalled", "Picture support is not installed"};
inline constexpr TVtResourceString SPixInvalidImage{"pixcontent.sinvalidimage", "Invalid image"};
inline constexpr TVtResourceString SPixCreateBitmap{"pixcontent.screatebitmap", "Unable to create bitmap"};
inline constexpr TVtResourceString SPixEncodeFailed{"pixcontent.sencodefailed", "Unable to write the picture as PNG"};

// Rotations, clockwise.
enum TPixRotate : std::uint8_t { rot0, rot90, rot180, rot270 };
inline constexpr std::string_view PixRotateNames[] = {"rot0", "rot90", "rot180", "rot270"};
inline constexpr TVtEnumTypeInfo PixRotateInfo{"TPixRotate", PixRotateNames};

// A 32-bit picture: rows of TPixel32 (0xAARRGGBB, straight alpha) Stride
// bytes apart, the memory layout of QImage::Format_ARGB32, so a view shows
// it without copying.
class TPixBitmap {
public:
  TPixBitmap() = default;
  // Width x Height pixels, all zero; an out-of-memory failure raises
  // EVtException "Unable to create bitmap".
  TPixBitmap(std::int32_t AWidth, std::int32_t AHeight);

  std::int32_t Width() const { return FWidth; }
  std::int32_t Height() const { return FHeight; }
  std::int32_t Stride() const { return FWidth * 4; }
  bool Empty() const { return FWidth == 0 || FHeight == 0; }
  TPixel32* ScanLine(std::int32_t Y) { return FPixels.data() + static_cast<std::size_t>(Y) * FWidth; }
  const TPixel32* ScanLine(std::int32_t Y) const { return FPixels.data() + static_cast<std::size_t>(Y) * FWidth; }
  std::uint8_t* Bits() { return reinterpret_cast<std::uint8_t*>(FPixels.data()); }

private:
  std::int32_t FWidth = 0, FHeight = 0;
  std::vector<TPixel32> FPixels;
};

// A reader: the module's format name it is forced by.
struct TPixReader {
  std::string Format;
};
using TPixReaderClass = const TPixReader*;

// The readers of the fixed table, by their role.
TPixReaderClass PixJpegReader();
TPixReaderClass PixBmpReader();
TPixReaderClass PixGifReader();
TPixReaderClass PixPngReader();
TPixReaderClass PixTiffReader();
TPixReaderClass PixIconReader();

// The reader the registry holds for the extension of Name (a file name or
// an extension, with or without its dot); nullptr for none.
TPixReaderClass PixReaderOfName(std::string_view Name);
// The reader the first bytes name (nullptr for none):
//   FF D8 ... FF D9 (more than 4 bytes)                     JPEG
//   "BM", header size 12 or 40 at 14 (more than 26 bytes)   BMP
//   "GIF87a" (more than 22 bytes), "GIF89a", any case      GIF
//   the PNG signature (more than 8 bytes)                   PNG
//   "II" 42 or "MM" 0x2A00 (at least 5 bytes)               TIFF
//   an icon directory (type 1) whose first entry's data lies within the
//   bytes and starts with a bitmap header (40) or a PNG's "IHDR" chunk
//   (more than 22 bytes)                                    icon
// Cursors (type 2) are not recognised.
TPixReaderClass PixGraphicFromContent(const std::uint8_t* Data, std::size_t Size);
// A memory stream is examined in place, any other stream copied first.
TPixReaderClass PixGraphicFromContent(TStream& Stream);
// The open dialog's filter: "All pictures (*.a *.b)|*.a;*.b", then one
// entry per description ("JPG images (*.jfif *.jpe)|*.jfif;*.jpe"), sorted.
std::string PixOpenFilter();
// Whether the picture module could be opened (opening it if need be).
bool PixImageInstalled();
// The bitmap as PNG bytes, by the module's encoder (straight alpha kept);
// empty for an empty bitmap. Raises EVtException without the module or
// when the encoder fails.
std::string PixEncodePng(const TPixBitmap& Bitmap);

// A picture decoded with Reader: the bitmap, and the stored depth and
// transparency. Raises EPixInvalidPicture for data the reader cannot read,
// EVtException for a picture too large or without the module.
VT_DECLARE_EXCEPTION(EPixInvalidPicture, EVtException)
struct TPixDecoded {
  std::unique_ptr<TPixBitmap> Bitmap;  // nullptr for a picture of zero size
  std::int32_t BitsPerPixel = 0;
  bool Transparent = false;
};
TPixDecoded PixDecode(TPixReaderClass Reader, const std::uint8_t* Data, std::size_t Size);

class TPixContent : public TTagContent {
public:
  explicit TPixContent(TFileSession& ASession);
  ~TPixContent() override;

  // The loaded picture; nullptr before a load and for a zero-size picture.
  const TPixBitmap* Graphic() const { return FGraphic.get(); }
  // The reader that loaded it.
  TPixReaderClass GraphicReader() const { return FReader; }
  const TMemoryStream* Thumbnail() const { return FThumbnail.get(); }
  std::int32_t BitsPerPixel() const { return FBitsPerPixel; }
  // The decimal depth, "?" when unknown.
  std::string GetBitsPerPixelStr() const;
  bool Transparent() const { return FTransparent; }

  // The transforms (stored by the session).
  bool Flip() const { return FFlip; }
  void SetFlip(bool Value) { FFlip = Value; }
  TPixRotate Rotate() const { return FRotate; }
  void SetRotate(TPixRotate Value) { FRotate = Value; }

  // The working bitmap: the loaded picture mirrored when Flip differs from
  // (Rotate = rot180), turned clockwise by Rotate, then resampled bilinearly
  // to Scale per cent of each side (never below 1 pixel). The loaded picture
  // itself when nothing changes it; nullptr before the transform and for a
  // zero-size picture.
  const TPixBitmap* Bitmap() const { return FBitmap; }
  std::int32_t Scale() const { return FScale; }
  // Builds the working bitmap with AScale per cent; the map job's step. The
  // new bitmap replaces the old under the session's lock; a failure leaves
  // the side without one. Raises the load's out-of-memory error.
  void ProcessTransformRun(TJob* Job, std::int32_t AScale);
  // Transparent, and shown untransformed.
  bool GetTransparent() const;
  // The working bitmap's pixel at (X, Y); zero outside it.
  TPixel32 GetPixels(std::int32_t X, std::int32_t Y) const;

  // Need 1 pending: the picture and the thumbnail go.
  void NeedsChanged() override;
  // The tag content's step; whatever fails drops the picture, and the local
  // copy is removed on every path.
  void ProcessNeedRun(TJob* Job, int Need) override;
  void ProcessItemsRun(TJob* Job) override;
  // The thumbnail for its row (key 5, value 0).
  TStream* NodeStream(PTagConNode Node) override;

private:
  void Drop();

  void SetBitmap(std::unique_ptr<TPixBitmap> Owned, const TPixBitmap* Shown);

  std::unique_ptr<TPixBitmap> FGraphic;
  // FBitmap is FOwnedBitmap or FGraphic.
  std::unique_ptr<TPixBitmap> FOwnedBitmap;
  const TPixBitmap* FBitmap = nullptr;
  std::int32_t FScale = 100;
  TPixReaderClass FReader = nullptr;
  std::unique_ptr<TMemoryStream> FThumbnail;
  std::int32_t FBitsPerPixel = 0;
  bool FTransparent = false;
  bool FFlip = false;
  TPixRotate FRotate = rot0;
};

// The transform steps on their own: a copy mirrored left-right, turned
// clockwise by Rotate (rot90 and rot270 exchange the sides), and resampled
// bilinearly to Width x Height (each at least 1).
std::unique_ptr<TPixBitmap> PixMirror(const TPixBitmap& Source);
std::unique_ptr<TPixBitmap> PixRotated(const TPixBitmap& Source, TPixRotate Rotate);
std::unique_ptr<TPixBitmap> PixResampled(const TPixBitmap& Source, std::int32_t Width, std::int32_t Height);

// Reads the IPTC and EXIF records of a picture into Root (IPTC under key 0,
// EXIF under keys 1 to 5, maker notes left out), and a copy of a non-empty
// EXIF thumbnail into Thumbnail with its row. Data nobody can read for
// metadata adds nothing; other failures raise EVtException.
void PixReadMetadata(const std::uint8_t* Data, std::size_t Size, PTagConNode Root,
                     std::unique_ptr<TMemoryStream>& Thumbnail);
