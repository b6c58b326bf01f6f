// Pictures: TGraphic and its kinds. A TBitmap is a QImage (pf32bit is
// Format_ARGB32, pf24bit Format_RGB888) with a device pixel ratio; its Canvas
// paints into the image; TPortableNetworkGraphic is a bitmap read from PNG
// data; TIcon keeps every entry of an icon file; TPicture holds one graphic
// of any kind.
//
// Image data is hostile input: every reader checks the size the header
// declares before decoding and runs under Qt's allocation limit, so an
// oversized image is refused, never decoded. Resources are files of the
// bundle's resources folder; a resource name is a plain file name there
// ("..", "/" and NUL are refused), never a path.
#pragma once

#include "LclClasses.h"
#include "LclTypes.h"
#include "VtStrProcs.h"
#include "VtSysUtils.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class QIODevice;
class QPainter;
class TCanvas;
class TStream;

VT_DECLARE_EXCEPTION(EInvalidGraphic, Exception)

inline constexpr TVtResourceString SLclBadResourceName{"lclbitmaps.sbadresourcename", "Invalid resource name \"%s\""};
inline constexpr TVtResourceString SLclResourceNotFound{"lclbitmaps.sresourcenotfound", "Resource \"%s\" not found"};
inline constexpr TVtResourceString SLclImageTooLarge{"lclbitmaps.simagetoolarge",
                                                     "The image is too large (%d x %d pixels)"};
inline constexpr TVtResourceString SLclImageUnreadable{"lclbitmaps.simageunreadable", "The image cannot be read: %s"};

// The largest image any reader accepts: each side, and the bytes of its
// pixels at 32 bits (also Qt's allocation limit for the readers).
inline constexpr int LclMaxImageSide = 16384;
inline constexpr int LclMaxImageMegabytes = 256;

// ---------------------------------------------------------------------------
// Resources and readers

// True for a name that can only name a file directly inside the resources
// folder: not empty, no "/", no NUL, not "." or "..", no "..".
bool LclIsResourceName(std::string_view Name);
// Folder + "/" + Name + Ext when that regular file exists, else empty.
// Raises EResNotFound (SLclBadResourceName) for a name that is not a
// resource name, before the file system is asked.
std::string LclResourceFilePathIn(const std::string& Folder, std::string_view Name, std::string_view Ext);
// The same in the bundle's resources folder (VtBundleFilePath).
std::string LclResourceFilePath(std::string_view Name, std::string_view Ext);

// Every image Device holds (an icon file holds several, others one), each
// checked against the limits; Format as QImageReader takes it (empty: from
// the data). Raises EInvalidGraphic for unreadable or oversized data.
std::vector<QImage> LclReadImages(QIODevice& Device, const char* Format = nullptr);
QImage LclReadImage(QIODevice& Device, const char* Format = nullptr);
// The remaining bytes of Stream (at most the limit), read as one image.
QImage LclReadImageStream(TStream& Stream, const char* Format = nullptr);

// ---------------------------------------------------------------------------
// Graphics

// The formats of the LCL; a bitmap is pf24bit or pf32bit, and setting any
// other format makes it pf32bit.
enum TPixelFormat { pfDevice, pf1bit, pf4bit, pf8bit, pf15bit, pf16bit, pf24bit, pf32bit, pfCustom };

// Base of every picture kind. Draw paints the picture scaled into R; the
// canvas's Draw and StretchDraw call it.
class TGraphic : public TPersistent {
public:
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  virtual void SetWidth(int Value);
  virtual void SetHeight(int Value);
  virtual bool Empty() const { return Width() == 0 || Height() == 0; }
  bool Transparent() const { return FTransparent; }
  virtual void SetTransparent(bool Value);

  // A new graphic of the same kind holding the same picture.
  virtual std::unique_ptr<TGraphic> Clone() const = 0;

  virtual void Draw(TCanvas& Canvas, const TRect& R) = 0;
  // The picture as one image at about Width x Height pixels (Qt edge).
  virtual QImage ToImage(int Width, int Height) const = 0;

  TNotifyEvent OnChange;

protected:
  // Calls OnChange.
  virtual void Changed();

private:
  bool FTransparent = false;
};

// Pixels in a QImage. Width and Height are pixels; DevicePixelRatio says how
// many of them make one logical pixel (2 for an image meant for a 2x
// screen), which painters honour when they draw it at its own size.
//
// Canvas is a TCanvas on a QPainter on the image: BeginUpdate opens the
// painter until the matching EndUpdate; outside an update Canvas opens it
// lazily and anything that reads or changes the pixels (ScanLine, Draw,
// Assign, SetSize, PixelFormat, Image) closes it first, so drawing and
// direct pixel access see each other's results.
class TBitmap : public TGraphic {
public:
  TBitmap();
  ~TBitmap() override;

  int Width() const override { return FImage.width(); }
  int Height() const override { return FImage.height(); }
  void SetWidth(int Value) override { SetSize(Value, Height()); }
  void SetHeight(int Value) override { SetSize(Width(), Value); }
  // Keeps the pixels that still fit; new ones are 0 (transparent black).
  void SetSize(int AWidth, int AHeight);

  TPixelFormat PixelFormat() const { return FPixelFormat; }
  // Converts the pixels (pf24bit drops the alpha channel).
  void SetPixelFormat(TPixelFormat Value);
  // clDefault: the bottom-left pixel's colour. Drawing a transparent
  // pf24bit bitmap, or one with a transparent colour set, leaves pixels of
  // that colour out; a pf32bit one otherwise blends by its alpha.
  TColor TransparentColor() const { return FTransparentColor; }
  void SetTransparentColor(TColor Value);
  bool Masked() const { return FMasked; }
  void SetMasked(bool Value);
  double DevicePixelRatio() const { return FImage.devicePixelRatio(); }
  void SetDevicePixelRatio(double Value);

  TCanvas& Canvas();
  void BeginUpdate();
  void EndUpdate();
  // The bytes of row Row: pf32bit rows hold 32-bit 0xAARRGGBB values,
  // pf24bit rows R, G, B bytes. Raises EInvalidGraphic for a row outside
  // the bitmap.
  std::uint8_t* ScanLine(int Row);

  // Takes the pixels and settings of another bitmap, or an icon's largest
  // entry.
  void Assign(TPersistent* Source) override;
  std::unique_ptr<TGraphic> Clone() const override;
  // Any image format Qt reads (PNG, BMP, ICO ...), within the limits.
  virtual void LoadFromStream(TStream& Stream);
  // The resource Name (".png", else ".bmp") of the resources folder;
  // Instance is not used (one program, one bundle). Raises EResNotFound
  // for a bad or missing name.
  void LoadFromResourceName(std::uintptr_t Instance, const std::string& Name);

  void Draw(TCanvas& Canvas, const TRect& R) override;
  QImage ToImage(int AWidth, int AHeight) const override;

  // Qt edge: the pixels (closes a lazy painter) and their replacement
  // (converted to the pixel format, which follows the image's alpha).
  const QImage& Image();
  void SetImage(const QImage& Value);
  // What Draw paints: the image with the transparent colour left out when
  // that applies.
  QImage DrawImage() const;

protected:
  // The image format LoadFromStream asks the reader for (empty: any).
  virtual const char* StreamFormat() const { return nullptr; }

private:
  QImage FImage;
  TPixelFormat FPixelFormat = pf32bit;
  TColor FTransparentColor = clDefault;
  bool FMasked = false;
  int FUpdateCount = 0;
  std::unique_ptr<QPainter> FPainter;
  std::unique_ptr<TCanvas> FCanvas;

  void OpenPainter();
  void ClosePainter();
};

// A bitmap read from PNG data only.
class TPortableNetworkGraphic : public TBitmap {
public:
  std::unique_ptr<TGraphic> Clone() const override;

protected:
  const char* StreamFormat() const override { return "png"; }
};

// Every entry of an icon file (sizes and depths); Draw and ToImage take the
// entry nearest to the size asked for.
class TIcon : public TGraphic {
public:
  int Width() const override;
  int Height() const override;
  bool Empty() const override { return FImages.empty(); }

  void LoadFromFile(const std::string& FileName);
  // Takes another icon's entries, or a bitmap as the only entry.
  void Assign(TPersistent* Source) override;
  std::unique_ptr<TGraphic> Clone() const override;
  void Draw(TCanvas& Canvas, const TRect& R) override;
  QImage ToImage(int AWidth, int AHeight) const override;

  // Qt edge: the entries, largest first.
  const std::vector<QImage>& Images() const { return FImages; }
  void SetImages(std::vector<QImage> Value);

private:
  std::vector<QImage> FImages;
};

// Holds one graphic of any kind (owned).
class TPicture : public TPersistent {
public:
  TPicture() = default;
  ~TPicture() override;

  TGraphic* Graphic() const { return FGraphic.get(); }
  // A copy of Value of the same kind; nullptr empties the picture.
  void SetGraphic(const TGraphic* Value);
  // The graphic as a bitmap: another kind (or none) is replaced by an empty
  // bitmap.
  TBitmap& Bitmap();
  int Width() const { return FGraphic ? FGraphic->Width() : 0; }
  int Height() const { return FGraphic ? FGraphic->Height() : 0; }

  // Copies another picture's graphic, or a graphic (nullptr empties).
  void Assign(TPersistent* Source) override;

  TNotifyEvent OnChange;

private:
  std::unique_ptr<TGraphic> FGraphic;

  void Take(std::unique_ptr<TGraphic> Value);
  void GraphicChanged(void* Sender);
};
