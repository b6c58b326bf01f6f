// Runs the picture detection by first bytes and the metadata value rules on
// arbitrary records: no fault, every answer a known reader, every text
// valid UTF-8, and every value shown without a fault.
//
// Input: the whole input is first looked at as a picture's first bytes.
// Then byte 0 picks the group (0 IPTC, 1 to 5 the EXIF sections), byte 1 the
// value tag (past the group's table: the raw tag number instead), byte 2 the
// type (EXIF: a TIFF type; IPTC: text, number or binary), bytes 3 to 6 the
// element count (little-endian); the rest is the record's data.

#include "PixContent.h"
#include "PixTags.h"
#include "VtUtf8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  const TPixReaderClass reader = PixGraphicFromContent(Data, Size);
  if (reader && reader != PixJpegReader() && reader != PixBmpReader() && reader != PixGifReader() &&
      reader != PixPngReader() && reader != PixTiffReader() && reader != PixIconReader())
    std::abort();
  if (Size < 7) return 0;
  const int key = Data[0] % (PixTagKeyHigh + 1);
  int val = Data[1];
  std::string text;
  if (val > PixTagValHigh(key))
    val = key == keyTagIPTC ? TIptcTagHelper::GetId(Data[1] >> 4, Data[1], text)
                            : TExifTagHelper::GetId(Data[1], static_cast<TPixExifTagKey>(key), text);
  const std::uint32_t count = Data[3] | Data[4] << 8 | Data[5] << 16 | static_cast<std::uint32_t>(Data[6]) << 24;
  const TVtBytes bytes(Data + 7, Data + Size);
  TTagData value;
  TTagDataKind kind;
  if (key == keyTagIPTC) {
    TIptcTagHelper::GetData(val, static_cast<TPixIptcType>(Data[2] % 3), bytes, value, kind);
  } else {
    const TPixExifRaw raw{static_cast<std::uint16_t>(Data[2] % 14), count, bytes};
    TExifTagHelper::GetData(static_cast<TPixExifTagKey>(key), val, raw, value, kind);
  }
  if (value.Kind == dkStr && !VtUtf8Valid(std::string(value.Bytes.begin(), value.Bytes.end()))) std::abort();
  TTagConNodePtr root = TagConNodeCreate(nkRoot);
  (void)root->Add(static_cast<std::uint8_t>(key), 0, static_cast<std::uint8_t>(val), value, kind, text)->GetStr();
  return 0;
}
