// The metadata half of the picture module: IPTC and EXIF records and the
// EXIF thumbnail read with libexiv2 from memory, handed over raw.
#include "PixImageApi.h"

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

// Keeps at most ErrorSize - 1 bytes of the message and closes them with a zero; without a buffer
// the text is dropped.
void PixMetaSetError(char* Error, size_t ErrorSize, const std::string& Message)
{
  if (!Error || ErrorSize == 0) return;
  const size_t n = std::min(Message.size(), ErrorSize - 1);
  std::memcpy(Error, Message.data(), n);
  Error[n] = 0;
}

void PixMetaInit()
{
  static std::once_flag once;
  // The XMP parser's setup must not run in two threads at once, and call_once makes later callers
  // wait for the first. The muted log level holds for the whole process.
  std::call_once(once, [] {
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    Exiv2::XmpParser::initialize();
  });
}

// The key tags of the sections; -1 for maker notes and sub-images.
int32_t PixMetaGroupOf(const std::string& Group)
{
  if (Group == "Image") return 1;
  if (Group == "Photo") return 2;
  if (Group == "Iop") return 3;
  if (Group == "GPSInfo") return 4;
  if (Group == "Thumbnail") return 5;
  return -1;
}

// TPixIptcType: 0 text, 1 number, 2 binary.
int32_t PixMetaIptcType(Exiv2::TypeId Type)
{
  // A type not named here counts as binary, so unknown data is still handed over as raw bytes.
  switch (Type) {
    case Exiv2::string: case Exiv2::date: case Exiv2::time: case Exiv2::asciiString: return 0;
    case Exiv2::unsignedShort: case Exiv2::unsignedLong: case Exiv2::unsignedByte: return 1;
    default: return 2;
  }
}

std::vector<uint8_t> PixMetaBytes(const Exiv2::Value& Value, Exiv2::ByteOrder Order)
{
  std::vector<uint8_t> bytes(static_cast<size_t>(std::max<long>(Value.size(), 0)));
  // copy returns how many bytes it wrote, and the vector is trimmed to that. An empty value skips
  // the call, as data() may then be null.
  if (!bytes.empty()) bytes.resize(static_cast<size_t>(std::max<long>(Value.copy(bytes.data(), Order), 0)));
  return bytes;
}

// Hands over the IPTC records first, then the EXIF ones, then the thumbnail. A file kind without
// metadata support is a success with no records; other failures leave as exceptions for
// PixImageReadMetadata to turn into text.
int PixMetaRead(const uint8_t* Data, size_t Size, TPixImageMetaRecord Record, void* Context)
{
  PixMetaInit();
  std::unique_ptr<Exiv2::Image> image;
  try {
    // Ownership moves from the library's smart pointer into the unique_ptr, whichever pointer type
    // open returns.
    image.reset(Exiv2::ImageFactory::open(Data, static_cast<long>(Size)).release());
  } catch (const Exiv2::AnyError&) {
    return 0;  // a kind without metadata support
  }
  if (!image.get()) return 0;
  image->readMetadata();
  for (const Exiv2::Iptcdatum& datum : image->iptcData()) {
    const std::vector<uint8_t> bytes = PixMetaBytes(datum.value(), Exiv2::bigEndian);
    // The record number goes into the high 16 bits and the data set into the low ones: record 2
    // with data set 5 gives 0x00020005.
    const uint32_t tag = static_cast<uint32_t>(datum.record()) << 16 | datum.tag();
    Record(Context, pixMetaIptc, 0, tag, PixMetaIptcType(Exiv2::IptcDataSets::dataSetType(datum.tag(), datum.record())),
           static_cast<uint32_t>(std::max<long>(datum.count(), 0)), bytes.data(), bytes.size());
  }
  Exiv2::ExifData& exif = image->exifData();
  for (const Exiv2::Exifdatum& datum : exif) {
    const int32_t group = PixMetaGroupOf(datum.groupName());
    if (group < 0) continue;
    // The values are written out little-endian whatever byte order the file uses, so the receiver
    // has one order to decode. The IPTC values above are big-endian.
    const std::vector<uint8_t> bytes = PixMetaBytes(datum.value(), Exiv2::littleEndian);
    // The bytes live only until the end of this loop turn, so the callback has to copy what it
    // wants to keep.
    Record(Context, pixMetaExif, group, datum.tag(), static_cast<int32_t>(datum.typeId()),
           static_cast<uint32_t>(std::max<long>(datum.count(), 0)), bytes.data(), bytes.size());
  }
  const Exiv2::ExifThumbC thumb(exif);
  const Exiv2::DataBuf buffer = thumb.copy();
  // Group 5 is the one PixMetaGroupOf gives to the thumbnail section.
  if (buffer.size_ > 0)
    Record(Context, pixMetaThumbnail, 5, 0, 0, 0, buffer.pData_, static_cast<size_t>(buffer.size_));
  return 0;
}

}  // namespace

extern "C" int PixImageReadMetadata(const uint8_t* Data, size_t Size, TPixImageMetaRecord Record, void* Context,
                                    char* Error, size_t ErrorSize)
{
  // Records passed on before an exception stay delivered, so a result of 1 can follow a partial
  // set.
  try {
    return PixMetaRead(Data, Size, Record, Context);
  } catch (const std::bad_alloc&) {
    PixMetaSetError(Error, ErrorSize, "Out of memory");
  } catch (const std::exception& E) {
    PixMetaSetError(Error, ErrorSize, E.what());
  } catch (...) {
    PixMetaSetError(Error, ErrorSize, "The metadata cannot be read");
  }
  return 1;
}
