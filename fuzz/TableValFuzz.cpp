// Types arbitrary cell texts under regional settings the input picks: every
// text must detect without a fault, give its normalised text, compare equal
// to itself, and come back from its stream form unchanged, detected or not.
//
// Input: the first byte picks the date order (low two bits) and the
// separators (next two bits: English, German, a separator of two UTF-8 bytes
// for the thousands, or the system's); the rest is the cell text.

#include "TableVal.h"

#include "VtStreams.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool TableValFuzzSame(const TTableVal& A, const TTableVal& B)
{
  return A.Kind == B.Kind && A.Data == B.Data && A.Str == B.Str;
}

void TableValFuzzRoundTrip(const TTableVal& Value)
{
  TMemoryStream stream;
  Value.Save(stream);
  stream.SetPosition(0);
  TTableVal loaded;
  loaded.Load(stream);
  if (!TableValFuzzSame(loaded, Value) || stream.Position() != stream.Size()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
  if (Size == 0) return 0;
  static const TTableValSettings settings(FormatSettingsEn(), 2026);
  static constexpr char16_t Separators[3][3] = {{u'/', u'.', u','}, {u'.', u',', u'.'}, {u'-', u',', u'\u00A0'}};
  TTableRgn rgn;
  if (const int set = (Data[0] >> 2) & 3; set < 3) {
    rgn.DateOrder = static_cast<TTableDateOrder>((Data[0] & 3) % 3);
    rgn.DateSeparator = Separators[set][0];
    rgn.DecimalSeparator = Separators[set][1];
    rgn.ThousandSeparator = Separators[set][2];
  }
  TTableVal value;
  value.Init(std::string(reinterpret_cast<const char*>(Data) + 1, Size - 1));
  TableValFuzzRoundTrip(value);
  value.Detect(rgn, settings);
  if (value.Kind == valDetect) std::abort();
  (void)value.ToStr(settings);
  if (TableValCompare(value, value) != 0) std::abort();
  TableValFuzzRoundTrip(value);
  return 0;
}
