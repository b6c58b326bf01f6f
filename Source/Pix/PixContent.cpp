/*
 * Turns the bytes of a picture file into a bitmap, a thumbnail and metadata tags, then derives the
 * mirrored, turned and scaled bitmap that is shown. Decoding, PNG encoding and metadata reading
 * are done by libpiximage.so through function pointers that PixModule resolves on demand, and a
 * registry maps extensions to the reader names passed to it. ProcessItemsRun fills FGraphic, and
 * ProcessTransformRun builds the working bitmap from it without changing it. Since FBitmap may
 * point at FGraphic itself, the working bitmap is withdrawn before the picture is freed.
 */
#include "PixContent.h"

#include "DvFileContent.h"
#include "DvRuntimeVars.h"
#include "DvSpecStrings.h"
#include "DvTagSession.h"
#include "PixImageApi.h"
#include "PixTags.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>
#include <new>

// ---------------------------------------------------------------------------
// Bitmaps

TPixBitmap::TPixBitmap(std::int32_t AWidth, std::int32_t AHeight)
{
  try {
    // Both sides are widened before the multiplication: 50000 x 50000 is 2,500,000,000 pixels,
    // more than a signed 32-bit integer holds.
    FPixels.resize(static_cast<std::size_t>(AWidth) * static_cast<std::size_t>(AHeight));
  } catch (const std::bad_alloc&) {
    throw EVtException(VtLoadResString(SPixCreateBitmap));
  }
  FWidth = AWidth;
  FHeight = AHeight;
}

// ---------------------------------------------------------------------------
// The module

namespace {

// Taking each type from the declared function keeps the pointer's signature in step with
// PixImageApi.h, which matters because dlsym returns only an untyped address.
struct TPixImageModule {
  decltype(&::PixImageDecode) PixImageDecode = nullptr;
  decltype(&::PixImageFormats) PixImageFormats = nullptr;
  decltype(&::PixImageEncodePng) PixImageEncodePng = nullptr;
  decltype(&::PixImageReadMetadata) PixImageReadMetadata = nullptr;
};

constexpr const char* PixImageSoName = "libpiximage.so";

// The module's functions, or nullptr when it cannot be opened: the linked
// copy when the program links it, else the file beside the executable.
// A failure is tried again at the next call.
std::atomic<bool> PixModuleLoaded{false};

// The mutex guards both statics. The table is written once, before loaded turns true, and the
// library is not closed afterwards, so the returned pointer stays usable without the lock.
const TPixImageModule* PixModule()
{
  static std::mutex lock;
  static TPixImageModule module;
  static bool loaded = false;
  std::scoped_lock guard(lock);
  if (loaded) return &module;
  // RTLD_NOLOAD yields a handle only if the library is already in the process, so a linked copy is
  // reused before a file is opened.
  void* handle = ::dlopen(PixImageSoName, RTLD_NOW | RTLD_NOLOAD);
  if (!handle) handle = ::dlopen((VtExePath() + PixImageSoName).c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return nullptr;
  // Filled as a local first: if one of the four names is not found, the shared table stays
  // untouched and loaded stays false, so no caller gets a partly filled table.
  TPixImageModule m;
  m.PixImageDecode = reinterpret_cast<decltype(m.PixImageDecode)>(::dlsym(handle, "PixImageDecode"));
  m.PixImageFormats = reinterpret_cast<decltype(m.PixImageFormats)>(::dlsym(handle, "PixImageFormats"));
  m.PixImageEncodePng = reinterpret_cast<decltype(m.PixImageEncodePng)>(::dlsym(handle, "PixImageEncodePng"));
  m.PixImageReadMetadata =
      reinterpret_cast<decltype(m.PixImageReadMetadata)>(::dlsym(handle, "PixImageReadMetadata"));
  if (!m.PixImageDecode || !m.PixImageFormats || !m.PixImageEncodePng || !m.PixImageReadMetadata) return nullptr;
  module = m;
  loaded = true;
  // Lets PixReaderOfName ask whether the module is open without taking this lock or opening the
  // library.
  PixModuleLoaded = true;
  return &module;
}

// ---------------------------------------------------------------------------
// Readers and the registry

const TPixReader PixJpeg{"jpeg"}, PixBmp{"bmp"}, PixGif{"gif"}, PixPng{"png"}, PixTiff{"tiff"}, PixIcon{"ico"},
    PixCursor{"cur"}, PixIcns{"icns"}, PixPnm{"ppm"}, PixXpm{"xpm"};

// An empty Description marks a format listed by the module; PixOpenFilter then makes up a text
// from the extension.
struct TPixRegistryEntry {
  TPixReaderClass Reader;
  std::string Description;
};

struct TPixFixedEntry {
  const char* Ext;
  const char* Description;
  const TPixReader* Reader;
};
// The description of an entry is the group's common one (its readers').
const TPixFixedEntry PixFixedEntries[] = {
    {"jfif", "JPG images", &PixJpeg},
    {"jpg", "JPG images", &PixJpeg},
    {"jpe", "JPG images", &PixJpeg},
    {"jpeg", "JPG images", &PixJpeg},
    {"png", "Portable network graphic images", &PixPng},
    {"cur", "Cursor images", &PixCursor},
    {"icns", "Apple icon images", &PixIcns},
    {"pbm", "Portable map images", &PixPnm},
    {"pgm", "Portable map images", &PixPnm},
    {"ppm", "Portable map images", &PixPnm},
    {"tif", "Tagged image file format images", &PixTiff},
    {"tiff", "Tagged image file format images", &PixTiff},
    {"xpm", "X PixMap images", &PixXpm},
};

class TPixRegistry {
public:
  // The reader of an extension; nullptr for none.
  TPixReaderClass Find(const std::string& Ext)
  {
    std::scoped_lock guard(FLock);
    Update();
    const auto found = FEntries.find(Ext);
    return found == FEntries.end() ? nullptr : found->second.Reader;
  }
  // A copy of the entries, by extension.
  std::map<std::string, TPixRegistryEntry> Entries()
  {
    std::scoped_lock guard(FLock);
    Update();
    // Returned by value, so the caller can walk the entries after the lock is released.
    return FEntries;
  }

private:
  // Filled at the first call that finds the module; without it the fixed
  // table alone.
  void Update()
  {
    // Expects FLock to be held. Once a fill has seen the module nothing is filled again; until
    // then each call tries to open it, and the fixed table serves meanwhile.
    if (FEntries.empty() || (!FWithModule && PixModule())) Fill();
  }
  void Fill()
  {
    FEntries.clear();
    for (const TPixFixedEntry& e : PixFixedEntries) FEntries[e.Ext] = {e.Reader, e.Description};
    const TPixImageModule* module = PixModule();
    FWithModule = module != nullptr;
    if (!module) return;
    // The call without a buffer supplies the length. The second call passes one byte more than
    // size(), for the closing zero that std::string keeps behind its characters.
    std::string list(module->PixImageFormats(nullptr, 0), '\0');
    module->PixImageFormats(list.data(), list.size() + 1);
    std::size_t start = 0;
    // Splits at blanks. For "bmp png" the first name ends at 3 and the next starts at 4; no
    // further blank is found, so end becomes 7, and start at 8 ends the loop.
    while (start < list.size()) {
      std::size_t end = list.find(' ', start);
      if (end == std::string::npos) end = list.size();
      const std::string name = list.substr(start, end - start);
      start = end + 1;
      // Plain extensions only: digits and lower-case letters.
      if (name.empty() || !std::all_of(name.begin(), name.end(), [](char C) {
            return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'z');
          }))
        continue;
      // A name listed twice keeps its first reader object, so the address already stored in
      // FEntries stays valid.
      auto& reader = FSystemReaders[name];
      if (!reader) reader = std::make_unique<TPixReader>(TPixReader{name});
      // Replacing a fixed entry also drops its description: once the module lists png, the open
      // filter shows it as "PNG images".
      FEntries[name] = {reader.get(), {}};
    }
  }

  std::mutex FLock;
  std::map<std::string, TPixRegistryEntry> FEntries;
  // Readers live as long as the process: contents keep pointers to them.
  std::map<std::string, std::unique_ptr<TPixReader>> FSystemReaders;
  bool FWithModule = false;
};

// Extensions of pictures that Qt's readers commonly read: only a name of
// these (or of the fixed table) opens the module to look it up, so a
// comparison of other files never loads Qt.
bool PixIsPictureExtension(const std::string& Ext)
{
  static const char* const exts[] = {"avif", "bmp",  "cur",  "dds",  "dib",  "gif",  "hdr", "heic", "heif",
                                     "icns", "ico",  "j2k",  "jfif", "jp2",  "jpe",  "jpeg", "jpg", "jxl",
                                     "ktx",  "mng",  "pbm",  "pgm",  "png",  "pnm",  "ppm",  "psd", "ras",
                                     "svg",  "svgz", "tga",  "tif",  "tiff", "wbmp", "webp", "xbm", "xpm"};
  return std::find(std::begin(exts), std::end(exts), Ext) != std::end(exts);
}

TPixRegistry& PixRegistry()
{
  static TPixRegistry* registry = new TPixRegistry;  // never freed: readers outlive every content
  return *registry;
}

// Assembled byte by byte, so P needs no alignment and the host's byte order does not matter: 28 00
// 00 00 gives 40. The caller must know that four bytes are readable.
std::uint32_t PixLE32(const std::uint8_t* P) { return P[0] | P[1] << 8 | P[2] << 16 | static_cast<std::uint32_t>(P[3]) << 24; }
std::uint16_t PixLE16(const std::uint8_t* P) { return static_cast<std::uint16_t>(P[0] | P[1] << 8); }

constexpr std::uint8_t PixPngSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};

// Does not know how many bytes P has; the caller checks that Text's length fits.
bool PixSameTextAt(const std::uint8_t* P, const char* Text)
{
  for (std::size_t i = 0; Text[i]; ++i)
    if (VtAsciiLower(static_cast<char>(P[i])) != VtAsciiLower(Text[i])) return false;
  return true;
}

}  // namespace

TPixReaderClass PixJpegReader() { return &PixJpeg; }
TPixReaderClass PixBmpReader() { return &PixBmp; }
TPixReaderClass PixGifReader() { return &PixGif; }
TPixReaderClass PixPngReader() { return &PixPng; }
TPixReaderClass PixTiffReader() { return &PixTiff; }
TPixReaderClass PixIconReader() { return &PixIcon; }

bool PixImageInstalled() { return PixModule() != nullptr; }

TPixReaderClass PixReaderOfName(std::string_view Name)
{
  std::string ext(Name);
  // The text behind the last dot counts: "photo.JPG" gives "jpg" and ".tif" gives "tif". Without a
  // dot the whole name is the extension, as in "png", unless a slash shows it to be a path.
  if (const std::size_t dot = ext.rfind('.'); dot != std::string::npos) ext = ext.substr(dot + 1);
  else if (ext.find('/') != std::string::npos) return nullptr;
  for (char& c : ext) c = VtAsciiLower(c);
  // Catches a last dot that belongs to a directory: "a.b/c" leaves "b/c", which is no extension. A
  // name ending in a dot leaves nothing.
  if (ext.empty() || ext.find('/') != std::string::npos) return nullptr;
  // Must come before the registry call, because Find may open the module. Once the module is open,
  // extensions outside the list are looked up too.
  if (!PixModuleLoaded && !PixIsPictureExtension(ext)) return nullptr;
  return PixRegistry().Find(ext);
}

// Each size test comes first in its condition, so the reads behind it stay within the data.
TPixReaderClass PixGraphicFromContent(const std::uint8_t* P, std::size_t Size)
{
  if (!P) return nullptr;
  // The end marker has to be the very last two bytes; a JPEG with anything appended is not
  // recognised here.
  if (Size > 4 && P[0] == 0xFF && P[1] == 0xD8 && P[Size - 2] == 0xFF && P[Size - 1] == 0xD9) return &PixJpeg;
  if (Size > 26 && P[0] == 'B' && P[1] == 'M' && (PixLE32(P + 14) == 12 || PixLE32(P + 14) == 40)) return &PixBmp;
  if (Size >= 6 && (PixSameTextAt(P, "GIF89a") || (Size > 22 && PixSameTextAt(P, "GIF87a")))) return &PixGif;
  if (Size > 8 && std::memcmp(P, PixPngSignature, 8) == 0) return &PixPng;
  // 42 is stored in the file's own byte order. Big-endian data holds 00 2A, which the
  // little-endian read turns into 0x2A00.
  if (Size >= 5 && ((P[0] == 'I' && P[1] == 'I' && PixLE16(P + 2) == 42) ||
                    (P[0] == 'M' && P[1] == 'M' && PixLE16(P + 2) == 0x2A00)))
    return &PixTiff;
  // The directory header takes 6 bytes and its first entry 16, hence more than 22. Within that
  // entry the data size is at 6 + 8 = 14 and the data offset at 6 + 12 = 18.
  if (Size > 22 && PixLE16(P) == 0 && PixLE16(P + 2) == 1 && PixLE16(P + 4) != 0 && P[9] == 0) {
    // Both values come from the file: their sum is taken in 64 bits.
    const std::uint64_t offset = PixLE32(P + 18), size = PixLE32(P + 14);
    if (offset + size <= Size) {
      if (offset + 4 <= Size && PixLE32(P + offset) == 40) return &PixIcon;
      // A PNG has 8 signature bytes and a 4-byte chunk length before the chunk name, so "IHDR"
      // stands at 12 and 16 bytes must be readable.
      if (offset + 16 <= Size && std::memcmp(P + offset, PixPngSignature, 8) == 0 &&
          std::memcmp(P + offset + 12, "IHDR", 4) == 0)
        return &PixIcon;
    }
  }
  return nullptr;
}

TPixReaderClass PixGraphicFromContent(TStream& Stream)
{
  if (auto* memory = dynamic_cast<TCustomMemoryStream*>(&Stream))
    return PixGraphicFromContent(static_cast<const std::uint8_t*>(memory->Memory()),
                                 static_cast<std::size_t>(memory->Size()));
  TMemoryStream copy;
  Stream.SetPosition(0);
  // The whole stream is needed, not just its start: the JPEG test reads the last two bytes, and an
  // icon's first image can lie anywhere in the file.
  VtStreamCopy(Stream, copy);
  return PixGraphicFromContent(static_cast<const std::uint8_t*>(copy.Memory()), static_cast<std::size_t>(copy.Size()));
}

std::string PixOpenFilter()
{
  // Description -> extensions, each sorted.
  std::map<std::string, std::vector<std::string>> groups;
  std::vector<std::string> all;
  // The map is ordered by extension, so both the full list and each group's list come out sorted
  // without a separate sort.
  for (const auto& [ext, entry] : PixRegistry().Entries()) {
    std::string description = entry.Description;
    // Formats from the module have no description: "webp" becomes "WEBP images" and normally forms
    // a group of its own.
    if (description.empty()) {
      description = ext;
      for (char& c : description) c = VtAsciiUpper(c);
      description += " images";
    }
    groups[description].push_back(ext);
    all.push_back(ext);
  }
  // Joins extensions as masks: jpg and png with a blank give "*.jpg *.png". The blank form is for
  // the visible label, the semicolon form for the pattern.
  const auto masks = [](const std::vector<std::string>& Exts, const char* Sep) {
    std::string text;
    for (const std::string& ext : Exts) text += (text.empty() ? "" : Sep) + ("*." + ext);
    return text;
  };
  std::string filter = "All pictures (" + masks(all, " ") + ")|" + masks(all, ";");
  for (const auto& [description, exts] : groups)
    filter += "|" + description + " (" + masks(exts, " ") + ")|" + masks(exts, ";");
  return filter;
}

namespace {

struct TPixAllocContext {
  std::unique_ptr<TPixBitmap> Bitmap;
};

// Called back by the module when it needs memory for the pixels. The context owns the bitmap, so
// it is freed if decoding fails later, and a failed allocation is reported as nullptr so that no
// exception passes through the module's code.
void* PixAlloc(void* Context, std::int32_t Width, std::int32_t Height, std::int32_t* Stride)
{
  auto& context = *static_cast<TPixAllocContext*>(Context);
  try {
    context.Bitmap = std::make_unique<TPixBitmap>(Width, Height);
  } catch (...) {
    return nullptr;
  }
  *Stride = context.Bitmap->Stride();
  return context.Bitmap->Bits();
}

}  // namespace

TPixDecoded PixDecode(TPixReaderClass Reader, const std::uint8_t* Data, std::size_t Size)
{
  const TPixImageModule* module = PixModule();
  if (!module) throw EVtException(VtLoadResString(SPixNotInstalled));
  TPixAllocContext context;
  TPixImageInfo info{};
  char error[512] = {};
  const int result = module->PixImageDecode(Data, Size, Reader->Format.c_str(), PixMaxPictureBytes.load(), PixAlloc,
                                            &context, &info, error, sizeof error);
  // The exception type decides what happens next in ProcessItemsRun. EPixInvalidPicture lets
  // another reader try, and running out of memory counts as such; a picture that is too large
  // raises plain EVtException and ends the load.
  switch (result) {
    case pixImageOk: break;
    case pixImageTooLarge: throw EVtException(Format(VtLoadResString(SPixTooLarge), {info.Width, info.Height}));
    case pixImageNoMemory: throw EPixInvalidPicture(VtLoadResString(SPixCreateBitmap));
    default: throw EPixInvalidPicture(*error ? std::string(error) : VtLoadResString(SPixInvalidImage));
  }
  TPixDecoded decoded;
  // Still nullptr if the module reported success without asking for memory.
  decoded.Bitmap = std::move(context.Bitmap);
  decoded.BitsPerPixel = info.BitsPerPixel;
  decoded.Transparent = info.Transparent != 0;
  return decoded;
}

// ---------------------------------------------------------------------------
// Encoding

std::string PixEncodePng(const TPixBitmap& Bitmap)
{
  std::string png;
  // Tested before the module is looked up, so an empty bitmap gives an empty string even where
  // picture support is not installed.
  if (Bitmap.Empty()) return png;
  const TPixImageModule* module = PixModule();
  if (!module) throw EVtException(VtLoadResString(SPixNotInstalled));
  // Captures nothing, so that it converts to the plain function pointer the module takes; the
  // target string arrives through Context and grows with each block.
  const auto write = [](void* Context, const void* Data, std::size_t Size) {
    static_cast<std::string*>(Context)->append(static_cast<const char*>(Data), Size);
    return 1;
  };
  if (module->PixImageEncodePng(reinterpret_cast<const std::uint32_t*>(Bitmap.ScanLine(0)), Bitmap.Width(),
                                Bitmap.Height(), Bitmap.Stride(), write, &png) != 0)
    throw EVtException(VtLoadResString(SPixEncodeFailed));
  return png;
}

// ---------------------------------------------------------------------------
// Metadata

namespace {

// Thumbnail points at the caller's own pointer, so a record stored by the callback is there when
// PixReadMetadata returns.
struct TPixMetaContext {
  PTagConNode Root;
  std::unique_ptr<TMemoryStream>* Thumbnail;
};

// Receives one record per call. A record of another kind, or an EXIF group outside keyTagMain to
// keyTagThumb, adds no row.
void PixMetaRecord(void* Context, std::int32_t Kind, std::int32_t Group, std::uint32_t Tag, std::int32_t Type,
                   std::uint32_t Count, const std::uint8_t* Data, std::size_t Size)
{
  auto& context = *static_cast<TPixMetaContext*>(Context);
  const TVtBytes bytes(Data, Data + Size);
  TTagData value;
  TTagDataKind kind = dkNone;
  std::string text;
  if (Kind == pixMetaIptc) {
    // IPTC packs two 16-bit numbers into Tag: 0x00020005 is passed on as 2 and 5.
    const int val = TIptcTagHelper::GetId(static_cast<int>(Tag >> 16), static_cast<int>(Tag & 0xFFFF), text);
    // The clamp keeps the cast within the values 0 to 2; a Type of 7 is treated as 2.
    TIptcTagHelper::GetData(val, static_cast<TPixIptcType>(std::clamp(Type, 0, 2)), bytes, value, kind);
    context.Root->Add(keyTagIPTC, 0, static_cast<std::uint8_t>(val), value, kind, text);
  } else if (Kind == pixMetaExif && Group >= keyTagMain && Group <= keyTagThumb) {
    // The module's group number serves directly as the row's key tag, which is why the range is
    // tested before the cast.
    const auto key = static_cast<TPixExifTagKey>(Group);
    const int val = TExifTagHelper::GetId(static_cast<std::uint16_t>(Tag), key, text);
    TPixExifRaw raw;
    raw.Type = static_cast<std::uint16_t>(Type);
    raw.Count = Count;
    raw.Data = bytes;
    TExifTagHelper::GetData(key, val, raw, value, kind);
    context.Root->Add(static_cast<std::uint8_t>(key), 0, static_cast<std::uint8_t>(val), value, kind, text);
  } else if (Kind == pixMetaThumbnail && Size > 0) {
    // The bytes are copied because Data belongs to the module. The row holds only the size, and
    // NodeStream later finds the picture by this row's key and value 0.
    auto copy = std::make_unique<TMemoryStream>();
    copy->Write(Data, static_cast<std::int64_t>(Size));
    copy->SetPosition(0);
    value = static_cast<std::uint64_t>(Size);
    context.Root->Add(keyTagThumb, 0, 0, value, dkSize);
    *context.Thumbnail = std::move(copy);
  }
}

}  // namespace

void PixReadMetadata(const std::uint8_t* Data, std::size_t Size, PTagConNode Root,
                     std::unique_ptr<TMemoryStream>& Thumbnail)
{
  // Cleared before anything can fail, so an exception does not leave an earlier picture's
  // thumbnail behind.
  Thumbnail.reset();
  const TPixImageModule* module = PixModule();
  if (!module) throw EVtException(VtLoadResString(SPixNotInstalled));
  TPixMetaContext context{Root, &Thumbnail};
  char error[512] = {};
  if (module->PixImageReadMetadata(Data, Size, PixMetaRecord, &context, error, sizeof error) != 0)
    throw EVtException(error);
}

// ---------------------------------------------------------------------------
// Transform steps

std::unique_ptr<TPixBitmap> PixMirror(const TPixBitmap& Source)
{
  // Each row is written back to front: a b c becomes c b a.
  auto out = std::make_unique<TPixBitmap>(Source.Width(), Source.Height());
  for (std::int32_t y = 0; y < Source.Height(); ++y)
    std::reverse_copy(Source.ScanLine(y), Source.ScanLine(y) + Source.Width(), out->ScanLine(y));
  return out;
}

std::unique_ptr<TPixBitmap> PixRotated(const TPixBitmap& Source, TPixRotate Rotate)
{
  const std::int32_t w = Source.Width(), h = Source.Height();
  // For rot180 only the order of the rows is reversed, and each row keeps its direction: ab over
  // cd becomes cd over ab. That is a top-to-bottom flip; ProcessTransformRun supplies the
  // left-right mirror that completes the half turn.
  if (Rotate == rot0 || Rotate == rot180) {
    auto out = std::make_unique<TPixBitmap>(w, h);
    for (std::int32_t y = 0; y < h; ++y)
      std::copy_n(Source.ScanLine(y), w, out->ScanLine(Rotate == rot0 ? y : h - 1 - y));
    return out;
  }
  // The sides change places. With w = 3 and h = 2, abc over def becomes da, eb, fc for rot90 and
  // cf, be, ad for rot270.
  auto out = std::make_unique<TPixBitmap>(h, w);
  for (std::int32_t y = 0; y < h; ++y) {
    const TPixel32* row = Source.ScanLine(y);
    // rot90: row y becomes column h - 1 - y, top to bottom; rot270: column
    // y, bottom to top.
    if (Rotate == rot90)
      for (std::int32_t x = 0; x < w; ++x) out->ScanLine(x)[h - 1 - y] = row[x];
    else
      for (std::int32_t x = 0; x < w; ++x) out->ScanLine(w - 1 - x)[y] = row[x];
  }
  return out;
}

namespace {

// For each target position: the first source position and the weight of the
// next one in 1/256 steps, sampling at pixel centres.
struct TPixTap {
  // Weight runs from 0 to 255 and is the share of Next. At the last source position Next equals
  // First, so no read goes past the edge.
  std::int32_t First, Next, Weight;
};

// Going from 4 to 2, target 0 gives (1 * 4 * 256 / 2 - 256) / 2 = 128: position 0 with weight 128,
// an even mix of pixels 0 and 1. Target 1 gives 640, which is position 2 with weight 128. The
// products are taken in 64 bits because they outgrow 32 for ordinary picture sizes.
std::vector<TPixTap> PixTaps(std::int32_t Source, std::int32_t Target)
{
  std::vector<TPixTap> taps(static_cast<std::size_t>(Target));
  for (std::int32_t i = 0; i < Target; ++i) {
    // (i + 0.5) * Source / Target - 0.5 in 1/256 steps.
    const std::int64_t pos = ((2 * std::int64_t{i} + 1) * Source * 256 / Target - 256) / 2;
    // Enlarging puts the outer centres beyond the source. From 2 to 4, target 0 gives -64 and
    // target 3 gives 320; they are held at 0 and 256, so the edge pixels are repeated.
    const std::int64_t clamped = std::clamp<std::int64_t>(pos, 0, (std::int64_t{Source} - 1) * 256);
    const auto first = static_cast<std::int32_t>(clamped >> 8);
    taps[static_cast<std::size_t>(i)] = {first, std::min(first + 1, Source - 1), static_cast<std::int32_t>(clamped & 255)};
  }
  return taps;
}

// Adding 128 rounds to nearest: 10 and 21 with weight 128 give 4096 >> 8 = 16. Weight 0 returns A
// exactly, and the largest sum, 65408, still gives 255.
std::uint8_t PixMix(std::uint32_t A, std::uint32_t B, std::uint32_t W) { return static_cast<std::uint8_t>((A * (256 - W) + B * W + 128) >> 8); }

TPixel32 PixMix(const TPixel32& A, const TPixel32& B, std::uint32_t W)
{
  return {PixMix(A.B, B.B, W), PixMix(A.G, B.G, W), PixMix(A.R, B.R, W), PixMix(A.A, B.A, W)};
}

}  // namespace

std::unique_ptr<TPixBitmap> PixResampled(const TPixBitmap& Source, std::int32_t Width, std::int32_t Height)
{
  Width = std::max(Width, 1);
  Height = std::max(Height, 1);
  auto out = std::make_unique<TPixBitmap>(Width, Height);
  // An empty source gives zero pixels. It must not reach PixTaps, where a length of 0 would hand
  // std::clamp an upper bound below its lower one.
  if (Source.Empty()) return out;
  // The positions depend on one axis only, so they are worked out once per column and once per
  // row, not for each pixel.
  const std::vector<TPixTap> xs = PixTaps(Source.Width(), Width), ys = PixTaps(Source.Height(), Height);
  for (std::int32_t y = 0; y < Height; ++y) {
    const TPixTap& ty = ys[static_cast<std::size_t>(y)];
    const TPixel32* top = Source.ScanLine(ty.First);
    const TPixel32* bottom = Source.ScanLine(ty.Next);
    TPixel32* row = out->ScanLine(y);
    for (std::int32_t x = 0; x < Width; ++x) {
      const TPixTap& tx = xs[static_cast<std::size_t>(x)];
      const auto wx = static_cast<std::uint32_t>(tx.Weight);
      // Mixes along x in the upper and lower source row first, then mixes the two results along y.
      row[x] = PixMix(PixMix(top[tx.First], top[tx.Next], wx), PixMix(bottom[tx.First], bottom[tx.Next], wx),
                      static_cast<std::uint32_t>(ty.Weight));
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// The content

TPixContent::TPixContent(TFileSession& ASession) : TTagContent(ASession) {}

TPixContent::~TPixContent() = default;

std::string TPixContent::GetBitsPerPixelStr() const { return FBitsPerPixel ? std::to_string(FBitsPerPixel) : "?"; }

void TPixContent::Drop()
{
  // Comes first because FBitmap may point at FGraphic, which the next line frees. Flip, rotation
  // and scale are settings and survive.
  SetBitmap(nullptr, nullptr);
  FGraphic.reset();
  FReader = nullptr;
  FThumbnail.reset();
  FBitsPerPixel = 0;
  FTransparent = false;
}

void TPixContent::NeedsChanged()
{
  TTagContent::NeedsChanged();
  // The count is tested first, so need 1 is asked for only if it exists.
  if (NeedCount() >= 2 && GetNeeds(1)) Drop();
}

void TPixContent::ProcessNeedRun(TJob* Job, int Need)
{
  // The guard runs when the function is left, after the handlers below have dropped the picture.
  // It needs a name: an unnamed temporary would run at once.
  const auto local = VtOnScopeExit([this] { LocalDestroy(); });
  try {
    // Invalid-picture and allocation failures leave as plain EVtException, other exceptions
    // unchanged. EPixInvalidPicture must be caught ahead of the catch-all, or its type would pass
    // through.
    TTagContent::ProcessNeedRun(Job, Need);
  } catch (const EPixInvalidPicture& E) {
    Drop();
    throw EVtException(E.Message());
  } catch (const std::bad_alloc&) {
    Drop();
    throw EVtException(VtLoadResString(SPixCreateBitmap));
  } catch (...) {
    Drop();
    throw;
  }
}

void TPixContent::ProcessItemsRun(TJob* /*Job*/)
{
  // Resets FReader, which the test after the loop relies on to tell whether this load succeeded.
  Drop();
  TMemoryStream bytes;
  {
    // The inner block closes the file as soon as it is copied, so it is not held open during
    // decoding.
    TVtFileStream file(LocalSpec(), fmOpenRead | fmShareDenyWrite);
    VtStreamCopy(file, bytes);
  }
  const auto* data = static_cast<const std::uint8_t*>(bytes.Memory());
  const auto size = static_cast<std::size_t>(bytes.Size());
  if (size == 0) throw EVtException(VtLoadResString(SFileUnsupportedType));

  std::string message;
  TPixReaderClass last = nullptr;
  // The extension comes from Spec() although the bytes come from LocalSpec(). A PNG named
  // photo.jpg first fails in the JPEG reader, then is decoded by the reader its signature names.
  const TPixReaderClass ways[] = {PixReaderOfName(DvExtractFileExt(Spec())), PixGraphicFromContent(data, size)};
  for (const TPixReaderClass reader : ways) {
    if (!reader || reader == last) continue;
    last = reader;
    // Only EPixInvalidPicture moves on to the next reader; any other exception ends the load here.
    try {
      TPixDecoded decoded = PixDecode(reader, data, size);
      FGraphic = std::move(decoded.Bitmap);
      FReader = reader;
      FBitsPerPixel = decoded.BitsPerPixel;
      FTransparent = decoded.Transparent;
      break;
    } catch (const EPixInvalidPicture& E) {
      message = E.Message();
    }
  }
  // FReader is tested, not FGraphic, because a zero-size picture loads successfully with no
  // bitmap.
  if (!FReader) throw EVtException(message.empty() ? VtLoadResString(SFileUnsupportedType) : message);
  // Runs last, with the picture already stored; if it throws, ProcessNeedRun drops the picture as
  // well.
  PixReadMetadata(data, size, Root(), FThumbnail);
}

void TPixContent::SetBitmap(std::unique_ptr<TPixBitmap> Owned, const TPixBitmap* Shown)
{
  // Declared outside the locked block, so the old bitmap's memory is freed only after the lock is
  // released. Owner and shown pointer change together under the lock.
  std::unique_ptr<TPixBitmap> old;
  {
    const std::scoped_lock lock(Session().LockObject());
    old = std::move(FOwnedBitmap);
    FOwnedBitmap = std::move(Owned);
    FBitmap = Shown;
  }
}

void TPixContent::ProcessTransformRun(TJob* Job, std::int32_t AScale)
{
  FScale = AScale;
  // Withdrawn before the work starts, so a cancel or a failure leaves no bitmap made with earlier
  // settings.
  SetBitmap(nullptr, nullptr);
  if (!FGraphic || FGraphic->Empty()) return;
  CheckForCancel(Job);
  try {
    std::unique_ptr<TPixBitmap> work;
    const TPixBitmap* current = FGraphic.get();
    // PixRotated's rot180 lacks the left-right mirror, so it is added here. With Flip set as well
    // the two mirrors cancel out, and neither is done.
    if (FFlip != (FRotate == rot180)) {
      work = PixMirror(*current);
      current = work.get();
    }
    if (FRotate != rot0) {
      // The new bitmap is complete before the assignment frees the old one, which current may
      // still point at.
      work = PixRotated(*current, FRotate);
      current = work.get();
    }
    if (FScale != 100) {
      const auto side = [this](std::int32_t Length) {
        // A side of 3 at 10 per cent gives 30 / 100 = 0 and is raised to 1. The product is taken
        // in 64 bits.
        return static_cast<std::int32_t>(std::max<std::int64_t>(1, std::int64_t{Length} * FScale / 100));
      };
      work = PixResampled(*current, side(current->Width()), side(current->Height()));
      current = work.get();
    }
    // If no step ran, work is empty and current is FGraphic, so the picture is shown without a
    // copy. Moving work does not change the bitmap's address, so current stays valid.
    SetBitmap(std::move(work), current);
  } catch (const std::bad_alloc&) {
    throw EVtException(VtLoadResString(SPixCreateBitmap));
  }
  SetLoadedPending();
}

// The scale tested is the one last given to ProcessTransformRun, while flip and rotation are the
// present settings.
bool TPixContent::GetTransparent() const { return FTransparent && FScale == 100 && !FFlip && FRotate == rot0; }

TPixel32 TPixContent::GetPixels(std::int32_t X, std::int32_t Y) const
{
  if (!FBitmap || X < 0 || Y < 0 || X >= FBitmap->Width() || Y >= FBitmap->Height()) return {};
  return FBitmap->ScanLine(Y)[X];
}

TStream* TPixContent::NodeStream(PTagConNode Node)
{
  // The content keeps ownership: the stream is gone after the next Drop, so the caller must
  // neither free nor keep it.
  if (Node && Node->GetKeyTag() == keyTagThumb && Node->GetValTag() == 0) return FThumbnail.get();
  return nullptr;
}
