/*
 * Maps raw EXIF and IPTC metadata to numbered tags and turns the raw bytes into values to show and
 * compare. A tag is a pair: the key tag picks a group and the value tag is a position in that
 * group's table, with one extra position after the last entry for tags the table lacks. A reader
 * first calls GetId to get the value tag, then GetData, which looks the raw identity up again and
 * picks a rendering by tag, type and element count. Whatever no special rule takes ends as plain
 * text, joined elements or bytes.
 */
#include "PixTags.h"

#include "VtDateTime.h"
#include "VtFormat.h"
#include "VtStrProcsConvert.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <string_view>

namespace {

// A table entry: the raw identity (an EXIF tag number, or the IPTC record
// shifted 16 bits left with the dataset), the display name, the identifier.
struct TPixTagDef {
  std::uint32_t Id;
  const char* Name;
  const char* Ident;
};

// The position of an entry is its value tag, so an inserted entry moves all that follow, the
// "Other" position included. The lookup is linear and does not need the ascending order.
// Identifiers carry the group's prefix because some names occur in several groups: 0xEA1C is
// listed here and among the camera tags.
constexpr TPixTagDef PixTagsMain[] = {
    {0x0100, "Image width", "mainImageWidth"},
    {0x0101, "Image height", "mainImageHeight"},
    {0x0102, "Bits per sample", "mainBitsPerSample"},
    {0x0103, "Compression", "mainCompression"},
    {0x0106, "Photometric interpretation", "mainPhotometricInterpretation"},
    {0x010E, "Image description", "mainImageDescription"},
    {0x010F, "Make", "mainMake"},
    {0x0110, "Model", "mainModel"},
    {0x0111, "Strip offsets", "mainStripOffsets"},
    {0x0112, "Orientation", "mainOrientation"},
    {0x0115, "Samples per pixel", "mainSamplesPerPixel"},
    {0x0116, "Rows per strip", "mainRowsPerStrip"},
    {0x0117, "Strip sizes", "mainStripSizes"},
    {0x011A, "X resolution", "mainXResolution"},
    {0x011B, "Y resolution", "mainYResolution"},
    {0x011C, "Planar configuration", "mainPlanarConfiguration"},
    {0x0128, "Resolution unit", "mainResolutionUnit"},
    {0x012D, "Transfer function", "mainTransferFunction"},
    {0x0131, "Software", "mainSoftware"},
    {0x0132, "Date/time", "mainDateTime"},
    {0x013B, "Artist", "mainArtist"},
    {0x013E, "White point", "mainWhitePoint"},
    {0x013F, "Primary chromaticities", "mainPrimaryChromaticities"},
    {0x0201, "JIF offset", "mainJIFOffset"},
    {0x0202, "JIF size", "mainJIFSize"},
    {0x0211, "YCbCr coefficients", "mainYCbCrCoefficients"},
    {0x0212, "YCbCr subsampling", "mainYCbCrSubsampling"},
    {0x0213, "YCbCr positioning", "mainYCbCrPositioning"},
    {0x0214, "Reference black white", "mainReferenceBlackWhite"},
    {0x4746, "Windows rating", "mainWindowsRating"},
    {0x4749, "Windows rating (%)", "mainWindowsRatingPct"},
    {0x8298, "Copyright", "mainCopyright"},
    {0x8769, "Exif offset", "mainExifOffset"},
    {0x8825, "GPS offset", "mainGPSOffset"},
    {0x9C9B, "Windows title", "mainWindowsTitle"},
    {0x9C9C, "Windows comment", "mainWindowsComment"},
    {0x9C9D, "Windows author", "mainWindowsAuthor"},
    {0x9C9E, "Windows keywords", "mainWindowsKeywords"},
    {0x9C9F, "Windows subject", "mainWindowsSubject"},
    {0xEA1C, "Windows padding", "mainWindowsPadding"},
};
// Two entries share the display name "ISO speed", 0x8827 and 0x8833; their identifiers keep them
// apart, so the name can't serve as a key.
constexpr TPixTagDef PixTagsEx[] = {
    {0x829A, "Exposure time", "exExposureTime"},
    {0x829D, "F number", "exFNumber"},
    {0x8822, "Exposure program", "exExposureProgram"},
    {0x8824, "Spectral sensitivity", "exSpectralSensitivity"},
    {0x8827, "ISO speed", "exISOSpeed"},
    {0x8828, "Opto-electric conversion factor", "exOptoElectricConversionFactor"},
    {0x8830, "Sensitivity type", "exSensitivityType"},
    {0x8831, "Standard output sensitivity", "exStandardOutputSensitivity"},
    {0x8832, "Recommended exposure index", "exRecommendedExposureIndex"},
    {0x8833, "ISO speed", "exISOSpeed8833"},
    {0x8834, "ISO speed latitude yyy", "exISOSpeedLatitudeYyy"},
    {0x8835, "ISO speed latitude zzz", "exISOSpeedLatitudeZzz"},
    {0x9000, "Exif version", "exExifVersion"},
    {0x9003, "Date/time original", "exDateTimeOriginal"},
    {0x9004, "Date/time digitized", "exDateTimeDigitized"},
    {0x9101, "Components configuration", "exComponentsConfiguration"},
    {0x9102, "Compressed bits per pixel", "exCompressedBitsPerPixel"},
    {0x9201, "Shutter speed", "exShutterSpeed"},
    {0x9202, "Aperture", "exAperture"},
    {0x9203, "Brightness", "exBrightness"},
    {0x9204, "Exposure bias", "exExposureBias"},
    {0x9205, "Maximum aperture", "exMaximumAperture"},
    {0x9206, "Subject distance", "exSubjectDistance"},
    {0x9207, "Metering mode", "exMeteringMode"},
    {0x9208, "Light source", "exLightSource"},
    {0x9209, "Flash", "exFlash"},
    {0x920A, "Focal length", "exFocalLength"},
    {0x9214, "Subject area", "exSubjectArea"},
    {0x927C, "Maker note", "exMakerNote"},
    {0x9286, "User comment", "exUserComment"},
    {0x9290, "Date/time subseconds", "exDateTimeSubseconds"},
    {0x9291, "Date/time original subseconds", "exDateTimeOriginalSubseconds"},
    {0x9292, "Date/time digitized subseconds", "exDateTimeDigitizedSubseconds"},
    {0xA000, "Flashpix version", "exFlashpixVersion"},
    {0xA001, "Color space", "exColorSpace"},
    {0xA002, "Valid image width", "exValidImageWidth"},
    {0xA003, "Valid image height", "exValidImageHeight"},
    {0xA004, "Related sound file", "exRelatedSoundFile"},
    {0xA005, "Interoperability offset", "exInteroperabilityOffset"},
    {0xA20B, "Flash energy", "exFlashEnergy"},
    {0xA20C, "Spatial frequency response", "exSpatialFrequencyResponse"},
    {0xA20E, "Focal plane x resolution", "exFocalPlaneXResolution"},
    {0xA20F, "Focal plane y resolution", "exFocalPlaneYResolution"},
    {0xA210, "Focal plane resolution unit", "exFocalPlaneResolutionUnit"},
    {0xA214, "Subject location", "exSubjectLocation"},
    {0xA215, "Exposure index", "exExposureIndex"},
    {0xA217, "Sensing method", "exSensingMethod"},
    {0xA300, "File source", "exFileSource"},
    {0xA301, "Scene type", "exSceneType"},
    {0xA302, "CFA pattern", "exCFAPattern"},
    {0xA401, "Rendering", "exRendering"},
    {0xA402, "Exposure mode", "exExposureMode"},
    {0xA403, "White balance", "exWhiteBalance"},
    {0xA404, "Digital zoom ratio", "exDigitalZoomRatio"},
    {0xA405, "Focal length in 35mm film", "exFocalLengthIn35mmFilm"},
    {0xA406, "Scene capture type", "exSceneCaptureType"},
    {0xA407, "Gain control", "exGainControl"},
    {0xA408, "Contrast", "exContrast"},
    {0xA409, "Saturation", "exSaturation"},
    {0xA40A, "Sharpness", "exSharpness"},
    {0xA40B, "Device settings", "exDeviceSettings"},
    {0xA40C, "Subject distance range", "exSubjectDistanceRange"},
    {0xA420, "Image unique ID", "exImageUniqueID"},
    {0xA430, "Owner", "exOwner"},
    {0xA431, "Serial number", "exSerialNumber"},
    {0xA432, "Lens specification", "exLensSpecification"},
    {0xA433, "Lens make", "exLensMake"},
    {0xA434, "Lens model", "exLensModel"},
    {0xA435, "Lens serial number", "exLensSerialNumber"},
    {0xA500, "Gamma", "exGamma"},
    {0xEA1C, "Windows padding", "exWindowsPadding"},
};
constexpr TPixTagDef PixTagsInterop[] = {
    {0x0001, "Interoperability index", "interopInteroperabilityIndex"},
    {0x0002, "Interoperability version", "interopInteroperabilityVersion"},
    {0x1000, "Related image file format", "interopRelatedImageFileFormat"},
    {0x1001, "Related image width", "interopRelatedImageWidth"},
    {0x1002, "Related image height", "interopRelatedImageHeight"},
};
// Identities start at 0 here and overlap those of the interoperability table, so a tag number
// means something only together with its group.
constexpr TPixTagDef PixTagsGPS[] = {
    {0x0000, "Version", "gpsVersion"},
    {0x0001, "Latitude reference", "gpsLatitudeReference"},
    {0x0002, "Latitude", "gpsLatitude"},
    {0x0003, "Longitude reference", "gpsLongitudeReference"},
    {0x0004, "Longitude", "gpsLongitude"},
    {0x0005, "Altitude reference", "gpsAltitudeReference"},
    {0x0006, "Altitude", "gpsAltitude"},
    {0x0007, "Time", "gpsTime"},
    {0x0008, "Satellites", "gpsSatellites"},
    {0x0009, "Status", "gpsStatus"},
    {0x000A, "Measurement mode", "gpsMeasurementMode"},
    {0x000B, "Degree of precision", "gpsDegreeOfPrecision"},
    {0x000C, "Speed unit", "gpsSpeedUnit"},
    {0x000D, "Speed", "gpsSpeed"},
    {0x000E, "Track reference", "gpsTrackReference"},
    {0x000F, "Track", "gpsTrack"},
    {0x0010, "Image direction reference", "gpsImageDirectionReference"},
    {0x0011, "Image direction", "gpsImageDirection"},
    {0x0012, "Map datum", "gpsMapDatum"},
    {0x0013, "Destination latitude reference", "gpsDestinationLatitudeReference"},
    {0x0014, "Destination latitude", "gpsDestinationLatitude"},
    {0x0015, "Destination longitude reference", "gpsDestinationLongitudeReference"},
    {0x0016, "Destination longitude", "gpsDestinationLongitude"},
    {0x0017, "Destination bearing reference", "gpsDestinationBearingReference"},
    {0x0018, "Destination bearing", "gpsDestinationBearing"},
    {0x0019, "Destination distance reference", "gpsDestinationDistanceReference"},
    {0x001A, "Destination distance", "gpsDestinationDistance"},
    {0x001B, "Processing method", "gpsProcessingMethod"},
    {0x001C, "Area", "gpsArea"},
    {0x001D, "Date", "gpsDate"},
    {0x001E, "Differential", "gpsDifferential"},
    {0x001F, "Horizontal positioning error", "gpsHorizontalPositioningError"},
};
// The "Data" entry has to stay first: its identity 0 is not a tag number, and
// TExifTagHelper::GetId skips it by starting the search at position 1. The rest repeats the
// numbers of the image table, as a thumbnail is described with the same tags.
constexpr TPixTagDef PixTagsThumb[] = {
    {0, "Data", "thumbData"},
    {0x0100, "Image width", "thumbImageWidth"},
    {0x0101, "Image height", "thumbImageHeight"},
    {0x0102, "Bits per sample", "thumbBitsPerSample"},
    {0x0103, "Compression", "thumbCompression"},
    {0x0106, "Photometric interpretation", "thumbPhotometricInterpretation"},
    {0x010E, "Image description", "thumbImageDescription"},
    {0x010F, "Make", "thumbMake"},
    {0x0110, "Model", "thumbModel"},
    {0x0111, "Strip offsets", "thumbStripOffsets"},
    {0x0112, "Orientation", "thumbOrientation"},
    {0x0115, "Samples per pixel", "thumbSamplesPerPixel"},
    {0x0116, "Rows per strip", "thumbRowsPerStrip"},
    {0x0117, "Strip sizes", "thumbStripSizes"},
    {0x011A, "X resolution", "thumbXResolution"},
    {0x011B, "Y resolution", "thumbYResolution"},
    {0x011C, "Planar configuration", "thumbPlanarConfiguration"},
    {0x0128, "Resolution unit", "thumbResolutionUnit"},
    {0x012D, "Transfer function", "thumbTransferFunction"},
    {0x0131, "Software", "thumbSoftware"},
    {0x0132, "Date/time", "thumbDateTime"},
    {0x013B, "Artist", "thumbArtist"},
    {0x013E, "White point", "thumbWhitePoint"},
    {0x013F, "Primary chromaticities", "thumbPrimaryChromaticities"},
    {0x0201, "JIF offset", "thumbJIFOffset"},
    {0x0202, "JIF size", "thumbJIFSize"},
    {0x0211, "YCbCr coefficients", "thumbYCbCrCoefficients"},
    {0x0212, "YCbCr subsampling", "thumbYCbCrSubsampling"},
    {0x0213, "YCbCr positioning", "thumbYCbCrPositioning"},
    {0x0214, "Reference black white", "thumbReferenceBlackWhite"},
    {0x8298, "Copyright", "thumbCopyright"},
};
// The shift binds tighter than the bitwise or, so 2 << 16 | 5 is 0x20005. With the record in the
// upper half, dataset 5 of record 1 (0x10005) and dataset 5 of record 2 stay distinct.
constexpr TPixTagDef PixTagsIPTC[] = {
    {1 << 16 | 0, "Envelope record version", "iptcEnvelopeRecordVersion"},
    {1 << 16 | 5, "Destination", "iptcDestination"},
    {1 << 16 | 20, "File format", "iptcFileFormat"},
    {1 << 16 | 22, "File format version", "iptcFileFormatVersion"},
    {1 << 16 | 30, "Service identifier", "iptcServiceIdentifier"},
    {1 << 16 | 40, "Envelope number", "iptcEnvelopeNumber"},
    {1 << 16 | 50, "Product ID", "iptcProductID"},
    {1 << 16 | 60, "Envelope priority", "iptcEnvelopePriority"},
    {1 << 16 | 70, "Date sent", "iptcDateSent"},
    {1 << 16 | 80, "Time sent", "iptcTimeSent"},
    {1 << 16 | 90, "Coded character set", "iptcCodedCharacterSet"},
    {1 << 16 | 100, "UNO", "iptcUNO"},
    {1 << 16 | 120, "ARM identifier", "iptcARMIdentifier"},
    {1 << 16 | 122, "ARM version", "iptcARMVersion"},
    {2 << 16 | 0, "Application record version", "iptcApplicationRecordVersion"},
    {2 << 16 | 3, "Object type reference", "iptcObjectTypeReference"},
    {2 << 16 | 4, "Object attribute reference", "iptcObjectAttributeReference"},
    {2 << 16 | 5, "Object name", "iptcObjectName"},
    {2 << 16 | 7, "Edit status", "iptcEditStatus"},
    {2 << 16 | 8, "Editorial update", "iptcEditorialUpdate"},
    {2 << 16 | 10, "Urgency", "iptcUrgency"},
    {2 << 16 | 12, "Subject reference", "iptcSubjectReference"},
    {2 << 16 | 15, "Category", "iptcCategory"},
    {2 << 16 | 20, "Supplemental category", "iptcSupplementalCategory"},
    {2 << 16 | 22, "Fixture identifier", "iptcFixtureIdentifier"},
    {2 << 16 | 25, "Keyword", "iptcKeyword"},
    {2 << 16 | 26, "Content location code", "iptcContentLocationCode"},
    {2 << 16 | 27, "Content location name", "iptcContentLocationName"},
    {2 << 16 | 30, "Release date", "iptcReleaseDate"},
    {2 << 16 | 35, "Release time", "iptcReleaseTime"},
    {2 << 16 | 37, "Expiration date", "iptcExpirationDate"},
    {2 << 16 | 38, "Expiration time", "iptcExpirationTime"},
    {2 << 16 | 40, "Special instructions", "iptcSpecialInstructions"},
    {2 << 16 | 42, "Action advised", "iptcActionAdvised"},
    {2 << 16 | 45, "Reference service", "iptcReferenceService"},
    {2 << 16 | 47, "Reference date", "iptcReferenceDate"},
    {2 << 16 | 50, "Reference number", "iptcReferenceNumber"},
    {2 << 16 | 55, "Date created", "iptcDateCreated"},
    {2 << 16 | 60, "Time created", "iptcTimeCreated"},
    {2 << 16 | 62, "Digital creation date", "iptcDigitalCreationDate"},
    {2 << 16 | 63, "Digital creation time", "iptcDigitalCreationTime"},
    {2 << 16 | 65, "Originating program", "iptcOriginatingProgram"},
    {2 << 16 | 70, "Program version", "iptcProgramVersion"},
    {2 << 16 | 75, "Object cycle", "iptcObjectCycle"},
    {2 << 16 | 80, "Byline", "iptcByline"},
    {2 << 16 | 85, "Byline title", "iptcBylineTitle"},
    {2 << 16 | 90, "City", "iptcCity"},
    {2 << 16 | 92, "Sublocation", "iptcSublocation"},
    {2 << 16 | 95, "Province/state", "iptcProvinceState"},
    {2 << 16 | 100, "Country code", "iptcCountryCode"},
    {2 << 16 | 101, "Country name", "iptcCountryName"},
    {2 << 16 | 103, "Original transmission reference", "iptcOriginalTransmissionReference"},
    {2 << 16 | 105, "Headline", "iptcHeadline"},
    {2 << 16 | 110, "Credit", "iptcCredit"},
    {2 << 16 | 115, "Source", "iptcSource"},
    {2 << 16 | 116, "Copyright notice", "iptcCopyrightNotice"},
    {2 << 16 | 118, "Contact", "iptcContact"},
    {2 << 16 | 120, "Caption/abstract", "iptcCaptionAbstract"},
    {2 << 16 | 122, "Writer/editor", "iptcWriterEditor"},
    {2 << 16 | 125, "Rasterized caption", "iptcRasterizedCaption"},
    {2 << 16 | 130, "Image type", "iptcImageType"},
    {2 << 16 | 131, "Image orientation", "iptcImageOrientation"},
    {2 << 16 | 135, "Language identifier", "iptcLanguageIdentifier"},
    {2 << 16 | 150, "Audio type", "iptcAudioType"},
    {2 << 16 | 151, "Audio sampling rate", "iptcAudioSamplingRate"},
    {2 << 16 | 152, "Audio sampling resolution", "iptcAudioSamplingResolution"},
    {2 << 16 | 153, "Audio duration", "iptcAudioDuration"},
    {2 << 16 | 154, "Audio outcue", "iptcAudioOutcue"},
    {2 << 16 | 200, "ObjectData preview file format", "iptcObjectDataPreviewFileFormat"},
    {2 << 16 | 201, "ObjectData preview file format version", "iptcObjectDataPreviewFileFormatVersion"},
    {2 << 16 | 202, "ObjectData preview data", "iptcObjectDataPreviewData"},
    {7 << 16 | 10, "Size mode", "iptcSizeMode"},
    {7 << 16 | 20, "Max subfile size", "iptcMaxSubfileSize"},
    {7 << 16 | 90, "ObjectData size announced", "iptcObjectDataSizeAnnounced"},
    {7 << 16 | 95, "Max ObjectData size", "iptcMaxObjectDataSize"},
    {8 << 16 | 10, "Subfile", "iptcSubfile"},
    {9 << 16 | 10, "Confirmed ObjectData size", "iptcConfirmedObjectDataSize"},
};

struct TPixTagGroup {
  const char* Name;
  std::span<const TPixTagDef> Tags;  // "Other" follows the last
};

// Indexed directly by the key tag, so the order has to follow the keyTag values, IPTC first at 0,
// and PixTagKeyHigh has to be the last index.
const TPixTagGroup PixTagGroups[] = {
    {"IPTC", PixTagsIPTC},     {"Image", PixTagsMain}, {"Camera", PixTagsEx},
    {"Interoperability", PixTagsInterop}, {"GPS", PixTagsGPS}, {"Thumbnail", PixTagsThumb},
};
// Parallel to PixTagGroups: a new or moved group needs the same change here, or the "Other" tag of
// one group gets the identifier of another.
constexpr const char* PixTagOtherIdents[] = {"iptcOther", "mainOther", "exOther", "interopOther", "gpsOther",
                                             "thumbOther"};

// The range check for key tags that come from outside. The functions that take a plain key number
// go through it and treat null as an unknown group.
const TPixTagGroup* PixGroup(int KeyTag)
{
  return KeyTag >= 0 && KeyTag <= PixTagKeyHigh ? &PixTagGroups[KeyTag] : nullptr;
}

// The raw identity of a listed value tag; 0xFFFFFFFF for "Other" and beyond.
std::uint32_t PixTagNumber(int KeyTag, int ValTag)
{
  const TPixTagGroup* group = PixGroup(KeyTag);
  // The returned number is in none of the tables and equals none of the tags GetData tests for. An
  // "Other" tag therefore passes by all rules for particular tags and is rendered by its type
  // alone.
  if (!group || ValTag < 0 || static_cast<std::size_t>(ValTag) >= group->Tags.size()) return 0xFFFFFFFF;
  return group->Tags[static_cast<std::size_t>(ValTag)].Id;
}

// Returns the position of the identity, or the table's size when it is absent, which is the value
// tag of "Other". In the image table of 40 entries 0x0100 gives 0, 0x0112 gives 9 and an unlisted
// number gives 40. KeyTag is not checked here, so callers must pass a valid group.
int PixFindTag(int KeyTag, std::uint32_t Id, std::size_t First)
{
  const TPixTagGroup& group = PixTagGroups[KeyTag];
  for (std::size_t i = First; i < group.Tags.size(); ++i)
    if (group.Tags[i].Id == Id) return static_cast<int>(i);
  return static_cast<int>(group.Tags.size());
}

// --- element readers (little-endian) ---

std::uint32_t PixTypeSize(std::uint16_t Type)
{
  // Bytes per element. The 0 for an unknown type is a signal that PixElementCount has to test
  // before it divides.
  switch (Type) {
    case etByte: case etAscii: case etSByte: case etUndefined: return 1;
    case etShort: case etSShort: return 2;
    case etLong: case etSLong: case etFloat: case etIfd: return 4;
    case etRational: case etSRational: case etDouble: return 8;
    default: return 0;
  }
}

// Goes from the last byte to the first, so the bytes 34 12 give 0x12 and then 0x1234, whatever the
// byte order of the machine. The caller has to make sure that Size bytes are there and that Size
// is at most 8.
std::uint64_t PixLE(const std::uint8_t* P, int Size)
{
  std::uint64_t v = 0;
  for (int k = Size - 1; k >= 0; --k) v = v << 8 | P[k];
  return v;
}

// The number of whole elements the bytes hold (never more than Count says).
std::size_t PixElementCount(const TPixExifRaw& Raw)
{
  const std::uint32_t size = PixTypeSize(Raw.Type);
  if (size == 0) return 0;
  // Count comes from the metadata and may promise more than the data holds. With a count of 3
  // shorts and 5 bytes, 5 / 2 = 2 whole elements are reported, and the readers below stay inside
  // the data as long as their index is under this number.
  return std::min<std::size_t>(Raw.Count, Raw.Data.size() / size);
}

std::uint32_t PixUnsignedAt(const TPixExifRaw& Raw, std::size_t I)
{
  const std::uint32_t size = PixTypeSize(Raw.Type);
  // Reads at most four bytes, the width of the result. The eight-byte types have their own readers
  // and are sent there by PixElementStr.
  return static_cast<std::uint32_t>(PixLE(Raw.Data.data() + I * size, static_cast<int>(std::min(size, 4u))));
}

// The cast to the type's own width makes the sign bit count: byte FF becomes -1 and the short FFFE
// becomes -2, where a plain widening would give 255 and 65534. Types other than etSByte and
// etSShort are read as four bytes, so this must not be used for narrower ones.
std::int32_t PixSignedAt(const TPixExifRaw& Raw, std::size_t I)
{
  const std::uint8_t* p = Raw.Data.data() + I * PixTypeSize(Raw.Type);
  switch (Raw.Type) {
    case etSByte: return static_cast<std::int8_t>(p[0]);
    case etSShort: return static_cast<std::int16_t>(PixLE(p, 2));
    default: return static_cast<std::int32_t>(static_cast<std::uint32_t>(PixLE(p, 4)));
  }
}

double PixFloatAt(const TPixExifRaw& Raw, std::size_t I)
{
  const std::uint8_t* p = Raw.Data.data() + I * PixTypeSize(Raw.Type);
  if (Raw.Type == etFloat) {
    const auto bits = static_cast<std::uint32_t>(PixLE(p, 4));
    float f;
    // Copies the bit pattern instead of converting the number; reading it through a cast pointer
    // would break the language's aliasing rules.
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // Everything that is not etFloat is taken for a double of eight bytes, so callers may pass only
  // these two types.
  const std::uint64_t bits = PixLE(p, 8);
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// A fraction's text: the quotient, or the numerator and "/0".
std::string PixFractionStr(std::int64_t Num, std::int64_t Den)
{
  if (Den == 0) return std::to_string(Num) + "/0";
  // Divided as doubles, so that 1 over 4 gives 0.25 and not the integer 0.
  return VtFloatToStr(static_cast<double>(Num) / static_cast<double>(Den));
}

// The results are 64 bits wide because both readings have to fit: the bytes FF FF FF FF are
// 4294967295 in an unsigned fraction and -1 in a signed one. The numerator comes first, the
// denominator four bytes later.
void PixRationalAt(const TPixExifRaw& Raw, std::size_t I, std::int64_t& Num, std::int64_t& Den)
{
  const std::uint8_t* p = Raw.Data.data() + I * 8;
  const auto n = static_cast<std::uint32_t>(PixLE(p, 4)), d = static_cast<std::uint32_t>(PixLE(p + 4, 4));
  if (Raw.Type == etSRational) {
    Num = static_cast<std::int32_t>(n);
    Den = static_cast<std::int32_t>(d);
  } else {
    Num = n;
    Den = d;
  }
}

std::string PixRationalStr(const TPixExifRaw& Raw, std::size_t I)
{
  std::int64_t num, den;
  PixRationalAt(Raw, I, num, den);
  return PixFractionStr(num, den);
}

// The text of one element by its type. The default branch serves the unsigned types; a type of
// unknown size never gets here, since its element count is 0.
std::string PixElementStr(const TPixExifRaw& Raw, std::size_t I)
{
  switch (Raw.Type) {
    case etRational: case etSRational: return PixRationalStr(Raw, I);
    case etFloat: case etDouble: return VtFloatToStr(PixFloatAt(Raw, I));
    case etSByte: case etSShort: case etSLong: return std::to_string(PixSignedAt(Raw, I));
    default: return std::to_string(PixUnsignedAt(Raw, I));
  }
}

bool PixDigits(std::string_view S)
{
  // The empty text is refused explicitly, because all_of is true for an empty range. Only ASCII
  // digits pass, so signs and blanks fail too.
  return !S.empty() && std::all_of(S.begin(), S.end(), [](char C) { return C >= '0' && C <= '9'; });
}

// Gives -1 for anything but digits, which the date and time helpers use as their mark for a bad
// part. The conversion throws when the number is too large for an int, so it is meant for short
// pieces; the callers here pass at most four characters.
int PixNum(std::string_view S) { return PixDigits(S) ? std::stoi(std::string(S)) : -1; }

bool PixUnsignedOf(std::string_view S, std::uint32_t& Value)
{
  // Ten digits are the length of 4294967295, the largest value, so the 64-bit conversion can't
  // overflow and the next test sorts out ten-digit numbers above it. Longer texts are refused even
  // when they begin with zeros.
  if (!PixDigits(S) || S.size() > 10) return false;
  const unsigned long long v = std::stoull(std::string(S));
  if (v > 0xFFFFFFFFull) return false;
  Value = static_cast<std::uint32_t>(v);
  return true;
}

// Drops the terminator and any padding of zeros at the end, so "ABC" followed by two zero bytes
// gives "ABC". Zeros inside the text are kept.
std::string PixStripZeros(const TVtBytes& Bytes)
{
  std::size_t size = Bytes.size();
  while (size > 0 && Bytes[size - 1] == 0) --size;
  return PixTagText(Bytes.data(), size);
}

// --- words for codes ---

struct TPixWord {
  std::uint32_t Code;
  const char* Word;  // nullptr: the tag session's "unknown", "" its "other"
};
// Ties a list of words to a tag. Key 0 can stand for two groups at once because 0 is the IPTC
// group's own number and IPTC values never go through PixCodeWord.
struct TPixWordTable {
  std::uint8_t Key;  // 0: the Image and Thumbnail groups
  std::uint16_t Tag;
  std::span<const TPixWord> Words;
};

constexpr TPixWord WCompression[] = {{1, "Uncompressed"}, {6, "JPEG"}};
constexpr TPixWord WPhotometric[] = {{2, "RGB"}, {6, "YCbCr"}};
constexpr TPixWord WPlanar[] = {{1, "Chunky"}, {2, "Planar"}};
// Used twice, for the image's resolution unit (0x0128) and for the focal plane's (0xA210), so an
// edit changes both.
constexpr TPixWord WResUnit[] = {{2, "Inches"}, {3, "Centimeters"}};
constexpr TPixWord WYCbCrPos[] = {{1, "Centered"}, {2, "Co-sited"}};
constexpr TPixWord WExposureProgram[] = {{0, "Undefined"}, {1, "Manual"}, {2, "Normal"}, {3, "Aperture priority"},
                                         {4, "Shutter priority"}, {5, "Creative"}, {6, "Action"}, {7, "Portrait"},
                                         {8, "Landscape"}};
// The codes 4 to 7 name combinations of the first three meanings, each with its own full text.
constexpr TPixWord WSensitivity[] = {{0, nullptr},
                                     {1, "Standard output sensitivity"},
                                     {2, "Recommended exposure index"},
                                     {3, "ISO speed"},
                                     {4, "Standard output sensitivity, Recommended exposure index"},
                                     {5, "Standard output sensitivity, ISO speed"},
                                     {6, "Recommended exposure index, ISO speed"},
                                     {7, "Standard output sensitivity, Recommended exposure index, ISO speed"}};
// Shows both special marks: code 0 takes the "unknown" resource text and 255 the "other" one. A
// code that is not listed, such as 7, has no word and stays a number.
constexpr TPixWord WMetering[] = {{0, nullptr}, {1, "Average"}, {2, "Center weighted average"}, {3, "Spot"},
                                  {4, "Multispot"}, {5, "Pattern"}, {6, "Partial"}, {255, ""}};
constexpr TPixWord WLightSource[] = {
    {0, nullptr}, {1, "Daylight"}, {2, "Fluorescent"}, {3, "Tungsten"}, {4, "Flash"}, {9, "Fine weather"},
    {10, "Cloudy weather"}, {11, "Shade"}, {12, "Daylight fluorescent"}, {13, "Day white fluorescent"},
    {14, "Cool white fluorescent"}, {15, "White fluorescent"}, {16, "Warm white fluorescent"},
    {17, "Standard light A"}, {18, "Standard light B"}, {19, "Standard light C"}, {20, "D55"}, {21, "D65"},
    {22, "D75"}, {23, "D50"}, {24, "ISO studio tungsten"}, {255, ""}};
constexpr TPixWord WColorSpace[] = {{1, "sRGB"}, {65535, "Uncalibrated"}};
constexpr TPixWord WSensing[] = {{1, "Undefined"}, {2, "One-chip color area"}, {3, "Two-chip color area"},
                                 {4, "Three-chip color area"}, {5, "Color sequential area"}, {7, "Trilinear"},
                                 {8, "Color sequential linear"}};
constexpr TPixWord WFileSource[] = {{0, ""}, {1, "Film scanner"}, {2, "Reflection print scanner"}, {3, "Digital camera"}};
constexpr TPixWord WSceneType[] = {{1, "Directly photographed"}};
constexpr TPixWord WRendering[] = {{0, "Normal"}, {1, "Custom"}};
constexpr TPixWord WExposureMode[] = {{0, "Auto"}, {1, "Manual"}, {2, "Auto bracket"}};
constexpr TPixWord WWhiteBalance[] = {{0, "Auto"}, {1, "Manual"}};
constexpr TPixWord WSceneCapture[] = {{0, "Standard"}, {1, "Landscape"}, {2, "Portrait"}, {3, "Night scene"}};
constexpr TPixWord WGain[] = {{0, "None"}, {1, "Low gain up"}, {2, "High gain up"}, {3, "Low gain down"},
                              {4, "High gain down"}};
// Serves contrast (0xA408) and sharpness (0xA40A) alike.
constexpr TPixWord WContrast[] = {{0, "Normal"}, {1, "Soft"}, {2, "Hard"}};
constexpr TPixWord WSaturation[] = {{0, "Normal"}, {1, "Low"}, {2, "High"}};
constexpr TPixWord WDistanceRange[] = {{0, nullptr}, {1, "Macro"}, {2, "Close"}, {3, "Distant"}};
constexpr TPixWord WAltitudeRef[] = {{0, "Above sea level"}, {1, "Below sea level"}};
constexpr TPixWord WDifferential[] = {{0, "Correction not applied"}, {1, "Correction applied"}};

// The search stops at the first table that matches group and tag, so a second row for the same
// pair would never be reached.
constexpr TPixWordTable PixWordTables[] = {
    {0, 0x0103, WCompression}, {0, 0x0106, WPhotometric}, {0, 0x011C, WPlanar}, {0, 0x0128, WResUnit},
    {0, 0x0213, WYCbCrPos}, {keyTagEx, 0x8822, WExposureProgram}, {keyTagEx, 0x8830, WSensitivity},
    {keyTagEx, 0x9207, WMetering}, {keyTagEx, 0x9208, WLightSource}, {keyTagEx, 0xA001, WColorSpace},
    {keyTagEx, 0xA210, WResUnit}, {keyTagEx, 0xA217, WSensing}, {keyTagEx, 0xA300, WFileSource},
    {keyTagEx, 0xA301, WSceneType}, {keyTagEx, 0xA401, WRendering}, {keyTagEx, 0xA402, WExposureMode},
    {keyTagEx, 0xA403, WWhiteBalance}, {keyTagEx, 0xA406, WSceneCapture}, {keyTagEx, 0xA407, WGain},
    {keyTagEx, 0xA408, WContrast}, {keyTagEx, 0xA40A, WContrast}, {keyTagEx, 0xA409, WSaturation},
    {keyTagEx, 0xA40C, WDistanceRange}, {keyTagGPS, 0x05, WAltitudeRef}, {keyTagGPS, 0x1E, WDifferential},
};

// The image and the thumbnail share their tag numbers, so rules for one have to hold for the
// other.
bool PixImageGroup(TPixExifTagKey Key) { return Key == keyTagMain || Key == keyTagThumb; }

// Spells out the flash value, which is a set of bit fields and no plain code: bit 0 fired, bits 1
// and 2 the return light, bits 3 and 4 the mode, bit 5 no flash present, bit 6 red-eye reduction.
// The value 0x19 gives "Fired, Auto"; 0x5F gives "Fired, Auto, Return light detected, Red-eye
// reduction".
std::string PixFlashStr(std::uint32_t Code)
{
  std::vector<std::string> parts;
  parts.emplace_back(Code & 1 ? "Fired" : "Not fired");
  // Shifts bind tighter than the bitwise and. For 0x1F the mode is 31 >> 3 = 3 and the return
  // field is 15 & 3 = 3. A field of 0 says nothing and adds no part.
  const std::uint32_t mode = Code >> 3 & 3, ret = Code >> 1 & 3;
  if (mode == 3) parts.emplace_back("Auto");
  else if (mode == 2) parts.emplace_back("Off");
  else if (mode == 1) parts.emplace_back("On");
  if (ret == 3) parts.emplace_back("Return light detected");
  else if (ret == 2) parts.emplace_back("Return light not detected");
  else if (ret == 1) parts.push_back(VtLoadResString(STagUnknown));
  if (Code & 0x20) parts.emplace_back("Not present");
  if (Code & 0x40) parts.emplace_back("Red-eye reduction");
  std::string text;
  for (const std::string& part : parts) text += (text.empty() ? "" : ", ") + part;
  return text;
}

// The word of a code, or false.
bool PixCodeWord(TPixExifTagKey Key, std::uint32_t Tag, std::uint32_t Code, std::string& Word)
{
  // Orientation is handled apart from the tables because its words are built with an angle: code 6
  // gives a rotation by 90 degrees, code 8 one by 270.
  if (PixImageGroup(Key) && Tag == 0x0112) {
    switch (Code) {
      case 1: Word = "Normal"; return true;
      case 2: Word = "Flipped"; return true;
      case 3: Word = Format("Rotated %d\u00B0", {180}); return true;
      case 4: Word = Format("Flipped and rotated %d\u00B0", {180}); return true;
      case 5: Word = Format("Flipped and rotated %d\u00B0", {270}); return true;
      case 6: Word = Format("Rotated %d\u00B0", {90}); return true;
      case 7: Word = Format("Flipped and rotated %d\u00B0", {90}); return true;
      case 8: Word = Format("Rotated %d\u00B0", {270}); return true;
      default: return false;
    }
  }
  for (const TPixWordTable& table : PixWordTables) {
    // A table with key 0 matches when the group is Image or Thumbnail, the others when the group
    // is exactly theirs. Without the group test GPS tag 0x05 would be confused with the same
    // number elsewhere.
    if (table.Tag != Tag || (table.Key == 0 ? !PixImageGroup(Key) : table.Key != Key)) continue;
    for (const TPixWord& word : table.Words)
      if (word.Code == Code) {
        // A null word is tested before its first character is read; the order of the two
        // conditions matters.
        Word = !word.Word ? VtLoadResString(STagUnknown) : !*word.Word ? VtLoadResString(STagOther) : word.Word;
        return true;
      }
    // The right table was found but lacks the code, and no further table can match, so the search
    // ends here and the caller shows the number.
    return false;
  }
  return false;
}

// Tags whose text may hold a date. GPS tag 0x1D carries a date without a time; the others carry
// both.
bool PixIsDateTimeTag(TPixExifTagKey Key, std::uint32_t Tag)
{
  return (PixImageGroup(Key) && Tag == 0x0132) || (Key == keyTagEx && (Tag == 0x9003 || Tag == 0x9004)) ||
         (Key == keyTagGPS && Tag == 0x1D);
}

bool PixIsVersionTag(TPixExifTagKey Key, std::uint32_t Tag)
{
  return (Key == keyTagEx && (Tag == 0x9000 || Tag == 0xA000)) || (Key == keyTagInterop && Tag == 0x0002);
}

// ASCII data is always text. Data of undefined type is text only for the version tags and for GPS
// tags 0x1B and 0x1C; for other tags it may be binary and is left to the later steps of GetData.
bool PixIsTextTag(TPixExifTagKey Key, std::uint32_t Tag, std::uint16_t Type)
{
  if (Type == etAscii) return true;
  if (Type != etUndefined) return false;
  return PixIsVersionTag(Key, Tag) || (Key == keyTagGPS && (Tag == 0x1B || Tag == 0x1C));
}

// GPS reference letters.
bool PixGpsRefWord(std::uint32_t Tag, const std::string& Text, std::string& Word)
{
  struct TRef {
    // Rows with fewer than three tags repeat one to fill the array. Left out, the free places
    // would be zero and match GPS tag 0, the version.
    std::uint32_t Tags[3];
    const char* Letters;
    const char* Words[3];
  };
  static const TRef refs[] = {
      {{0x01, 0x13, 0x13}, "NS", {"North", "South"}},
      {{0x03, 0x15, 0x15}, "EW", {"East", "West"}},
      {{0x09, 0x09, 0x09}, "AV", {"Active", "Void"}},
      {{0x0A, 0x0A, 0x0A}, "23", {"2D", "3D"}},
      {{0x0C, 0x0C, 0x0C}, "KMN", {"Kilometers per hour", "Miles per hour", "Knots"}},
      {{0x0E, 0x10, 0x17}, "TM", {"True north", "Magnetic north"}},
      {{0x19, 0x19, 0x19}, "KMN", {"Kilometers", "Miles", "Nautical miles"}},
  };
  // The letter has to stand alone. The caller has already removed the terminating zero, so the
  // stored bytes "N" and 0 arrive as one character.
  if (Text.size() != 1) return false;
  for (const TRef& ref : refs) {
    if (std::find(std::begin(ref.Tags), std::end(ref.Tags), Tag) == std::end(ref.Tags)) continue;
    const char* at = std::strchr(ref.Letters, Text[0]);
    // strchr also finds the terminator when it is asked for character 0, and that position would
    // lead past the words of the row, so a zero character is refused.
    if (!at || Text[0] == 0) return false;
    // The letter's position picks the word: "M" for tag 0x0E is at 1 in "TM" and gives "Magnetic
    // north". Letters and words have to keep the same order.
    Word = ref.Words[at - ref.Letters];
    return true;
  }
  return false;
}

// Takes the start positions of year, month and day, so that one function serves both "2024:05:17"
// (0, 5, 8) and "20240517" (0, 4, 6). Separators are not looked at. The text has to be long enough
// for the positions, as substr throws when it starts beyond the end; the callers test the length
// first.
bool PixDateOf(const std::string& S, std::size_t Y, std::size_t M, std::size_t D, TDateTime& Date)
{
  const int y = PixNum(std::string_view(S).substr(Y, 4)), m = PixNum(std::string_view(S).substr(M, 2)),
            d = PixNum(std::string_view(S).substr(D, 2));
  return y >= 0 && m >= 0 && d >= 0 && TryEncodeDate(y, m, d, Date);
}

bool PixTimeOf(int H, int M, int S, TDateTime& Time)
{
  // The parts may be -1 from PixNum or from a fraction that is not whole; these are refused before
  // encoding.
  return H >= 0 && M >= 0 && S >= 0 && TryEncodeTime(H, M, S, 0, Time);
}

}  // namespace

// Decodes the bytes as UTF-8 and writes them out again, with a replacement character for each
// malformed sequence, so the result is valid UTF-8 whatever the file held. Both helpers use it for
// their texts.
std::string PixTagText(const std::uint8_t* Data, std::size_t Size)
{
  std::string text;
  // Just a first estimate: a replacement character can take more bytes than the one it stands for,
  // and the string then grows.
  text.reserve(Size);
  const char* p = reinterpret_cast<const char*>(Data);
  const char* end = p + Size;
  while (p < end) {
    const char32_t c = VtUtf8Next(p, end);
    VtUtf8Append(text, c == VtUtf8Bad ? VtReplacementChar : c);
  }
  return text;
}

std::string PixTagKeyName(int KeyTag)
{
  const TPixTagGroup* group = PixGroup(KeyTag);
  return group ? group->Name : std::string();
}

// The highest value tag is the size and not the size less one, because "Other" comes after the
// last entry: the GPS table has 32 entries at 0 to 31 and gives 32. The -1 for an unknown group
// lets a loop from 0 up to this value run zero times.
int PixTagValHigh(int KeyTag)
{
  const TPixTagGroup* group = PixGroup(KeyTag);
  return group ? static_cast<int>(group->Tags.size()) : -1;
}

std::string PixTagName(int KeyTag, int ValTag)
{
  const TPixTagGroup* group = PixGroup(KeyTag);
  // The upper bound is inclusive, since the size itself is the valid tag "Other". It has to be
  // answered before the table is read, where that position does not exist.
  if (!group || ValTag < 0 || ValTag > static_cast<int>(group->Tags.size())) return {};
  if (ValTag == static_cast<int>(group->Tags.size())) return VtLoadResString(STagOther);
  return group->Tags[static_cast<std::size_t>(ValTag)].Name;
}

// Bounds as in PixTagName, but nothing here is taken from the string resources: the identifier of
// "Other" comes from a fixed table, so it does not vary with the language of the texts.
std::string PixTagIdent(int KeyTag, int ValTag)
{
  const TPixTagGroup* group = PixGroup(KeyTag);
  if (!group || ValTag < 0 || ValTag > static_cast<int>(group->Tags.size())) return {};
  if (ValTag == static_cast<int>(group->Tags.size())) return PixTagOtherIdents[KeyTag];
  return group->Tags[static_cast<std::size_t>(ValTag)].Ident;
}

int TExifTagHelper::GetId(std::uint16_t Tag, TPixExifTagKey Key, std::string& Text)
{
  Text.clear();
  // A key outside the EXIF groups, the IPTC one included, is treated as the image group, which
  // also keeps PixFindTag inside its table. The test relies on the EXIF keys lying without a gap
  // from keyTagMain to keyTagThumb.
  if (Key < keyTagMain || Key > keyTagThumb) Key = keyTagMain;
  // The thumbnail's value tag 0 is its picture, which no tag number names.
  const int val = PixFindTag(Key, Tag, Key == keyTagThumb ? 1 : 0);
  // Text is filled only for a tag that the table lacks, so that several unlisted tags under
  // "Other" can be told apart. It is the number in at least four hexadecimal digits: 0x00FE gives
  // "00FE".
  if (val == PixTagValHigh(Key)) Text = Format("%.4X", {static_cast<int>(Tag)});
  return val;
}

int TIptcTagHelper::GetId(int Record, int DataSet, std::string& Text)
{
  Text.clear();
  // Packs the pair as the table does: 2:25 becomes 0x20019. The masks keep an oversized dataset
  // from spilling into the record's half.
  const auto id = static_cast<std::uint32_t>((Record & 0xFFFF) << 16 | (DataSet & 0xFFFF));
  const int val = PixFindTag(keyTagIPTC, id, 0);
  // An unlisted dataset is named by record and dataset with three digits, as in "2:099".
  if (val == PixTagValHigh(keyTagIPTC)) Text = Format("%d:%.3d", {Record, DataSet});
  return val;
}

// The steps run in order and the first that fits returns, so a rule for a particular tag has to
// stand before the general rule for its type. Kind stays dkNone for values given as they are, and
// becomes dkEnum where the text shown is a wording or formatting of the raw value.
void TExifTagHelper::GetData(TPixExifTagKey Key, int ValTag, const TPixExifRaw& Raw, TTagData& Data,
                             TTagDataKind& Kind)
{
  // Cleared first, so that nothing of an earlier tag remains when the caller reuses the objects.
  Data.Clear();
  Kind = dkNone;
  const std::uint32_t tag = PixTagNumber(Key, ValTag);
  const std::size_t count = PixElementCount(Raw);

  // 1. Texts.
  if (PixIsTextTag(Key, tag, Raw.Type)) {
    const std::string text = PixStripZeros(Raw.Data);
    std::string word;
    if (Key == keyTagGPS && PixGpsRefWord(tag, text, word)) {
      Data = word;
      Kind = dkEnum;
      return;
    }
    // The first ten characters are enough for a date, as in "2024:05:17". A text that is shorter
    // or holds no valid date goes on and ends as plain text.
    if (PixIsDateTimeTag(Key, tag) && text.size() > 9) {
      TDateTime date, time;
      if (PixDateOf(text, 0, 5, 8, date)) {
        // The time needs all 19 characters of "2024:05:17 13:45:30", with hour, minute and second
        // at 11, 14 and 17. When it is missing or invalid the date alone is kept.
        if (text.size() > 18 &&
            PixTimeOf(PixNum(text.substr(11, 2)), PixNum(text.substr(14, 2)), PixNum(text.substr(17, 2)), time))
          Data.AssignDateTime(date + time);
        else
          Data.AssignDate(date);
        return;
      }
    }
    std::uint32_t number;
    // The three subsecond tags hold digits as text; they become a number when the whole text is
    // one that fits 32 bits.
    if (Key == keyTagEx && tag >= 0x9290 && tag <= 0x9292 && PixUnsignedOf(text, number)) {
      Data = number;
      return;
    }
    // Skips leading zeros and puts a dot between the remaining digits: "0230" gives "2.3.0" and
    // "0100" gives "1.0.0". Text with other characters is left as it is.
    if (PixIsVersionTag(Key, tag) && PixDigits(text)) {
      const std::size_t first = text.find_first_not_of('0');
      std::string version;
      // All zeros leave no first digit to start from, so this case is answered by itself.
      if (first == std::string::npos) version = "0";
      else
        for (std::size_t i = first; i < text.size(); ++i) {
          if (i > first) version += '.';
          version += text[i];
        }
      Data = version;
      Kind = dkEnum;
      return;
    }
    Data = text;
    return;
  }
  // 2. UTF-16 texts; of odd length their bytes.
  if (Key == keyTagMain && tag >= 0x9C9B && tag <= 0x9C9F) {
    if (Raw.Data.size() % 2 != 0) {
      Data = Raw.Data;
      return;
    }
    // Joins byte pairs with the low byte first, so 41 00 is "A". The length is even at this point.
    // Zero units at the end are terminators and are dropped before the conversion.
    std::u16string wide;
    for (std::size_t i = 0; i + 1 < Raw.Data.size(); i += 2)
      wide.push_back(static_cast<char16_t>(Raw.Data[i] | Raw.Data[i + 1] << 8));
    while (!wide.empty() && wide.back() == 0) wide.pop_back();
    Data = VtUtf16ToUtf8(wide);
    return;
  }
  // 3. Components configuration.
  if (Key == keyTagEx && tag == 0x9101) {
    static const char* const names[] = {"-", "Y", "Cb", "Cr", "R", "G", "B"};
    std::string text;
    // One name for each byte: 1, 2, 3, 0 gives "Y, Cb, Cr, -". A value above 6 has no name and is
    // written as a number, which also keeps the index inside the array.
    for (const std::uint8_t b : Raw.Data) text += (text.empty() ? "" : ", ") + (b <= 6 ? std::string(names[b]) : std::to_string(b));
    Data = text;
    return;
  }
  // 4. The GPS version.
  if (Key == keyTagGPS && tag == 0x00) {
    std::string text;
    for (const std::uint8_t b : Raw.Data) text += (text.empty() ? "" : ".") + std::to_string(b);
    Data = text;
    return;
  }
  // Codes and measurements are single values. Data with no whole element or with several goes past
  // this block to the position rules and the general joining.
  if (count == 1) {
    switch (Raw.Type) {
      // 5, 6, 7.
      case etFloat: case etDouble: Data = PixFloatAt(Raw, 0); return;
      case etSByte: case etSShort: case etSLong: case etIfd: Data = PixSignedAt(Raw, 0); return;
      case etSRational:
        Data = PixRationalStr(Raw, 0);
        Kind = dkEnum;
        return;
      // 8. Codes.
      case etByte: case etShort: case etLong: case etUndefined: {
        // Undefined data of one byte is looked up too, as the file source and scene type can be
        // stored that way: a file source of 3 gives "Digital camera".
        const std::uint32_t code = PixUnsignedAt(Raw, 0);
        // The flash value is taken apart before the word lookup, which has no table for it.
        if (Key == keyTagEx && tag == 0x9209 && Raw.Type != etUndefined) {
          Data = PixFlashStr(code);
          return;
        }
        std::string word;
        if (PixCodeWord(Key, tag, code, word)) {
          Data = word;
          Kind = dkEnum;
          return;
        }
        // A numeric type without a word is shown as its number. An undefined byte without one
        // leaves the switch and is kept as a byte by step 11.
        if (Raw.Type != etUndefined) {
          Data = code;
          return;
        }
        break;
      }
      // 9. Measurements.
      case etRational: {
        std::int64_t num, den;
        PixRationalAt(Raw, 0, num, den);
        std::string text = PixFractionStr(num, den);
        // Exposure times with numerator 1 keep the usual fraction: 1 over 250 is shown as 1/250
        // with the seconds mark, while 10 over 2500 is shown as its quotient 0.004. The other tags
        // get their unit around the quotient, so an F number of 28 over 10 is shown as f/2.8. Tags
        // without a rule keep the bare quotient.
        if (Key == keyTagEx && tag == 0x829A) text = (num == 1 ? "1/" + std::to_string(den) : text) + "\"";
        else if (Key == keyTagEx && tag == 0x829D) text = "f/" + text;
        else if (Key == keyTagEx && tag == 0x920A) text += " mm";
        else if (Key == keyTagGPS && tag == 0x06) text += " m";
        else if (Key == keyTagGPS && (tag == 0x11 || tag == 0x18)) text += "\u00B0";
        Data = text;
        Kind = dkEnum;
        return;
      }
      default: break;
    }
  }
  // 10. Positions and the GPS time.
  if (Key == keyTagGPS && Raw.Type == etRational && count == 3) {
    if (tag == 0x02 || tag == 0x04 || tag == 0x14 || tag == 0x16) {
      // Degrees, minutes and seconds are three fractions in a row: 48/1, 51/1 and 2996/100 give 48
      // degrees, 51 minutes and 29.96 seconds. The hemisphere is a tag of its own and is not part
      // of this text.
      Data = PixRationalStr(Raw, 0) + "\u00B0 " + PixRationalStr(Raw, 1) + "' " + PixRationalStr(Raw, 2) + "\"";
      Kind = dkEnum;
      return;
    }
    if (tag == 0x07) {
      int whole[3];
      bool allWhole = true;
      std::string text;
      for (std::size_t i = 0; i < 3; ++i) {
        std::int64_t num, den;
        PixRationalAt(Raw, i, num, den);
        // Whole means divisible without remainder; the test for a zero denominator has to come
        // first, as the remainder would otherwise divide by zero. The upper limit makes sure that
        // the cast to int below can't overflow.
        const bool exact = den != 0 && num % den == 0 && num / den <= 1000000;
        whole[i] = exact ? static_cast<int>(num / den) : -1;
        allWhole = allWhole && exact;
        // The text is built along with the numbers because it is only known after the last part
        // whether a time can be made.
        text += (i ? ":" : "") + (exact ? std::to_string(num / den) : PixFractionStr(num, den));
      }
      TDateTime time;
      // 12/1, 30/1 and 45/1 give a real time. With seconds of 4550/100 the value is not whole, and
      // the joined text with 45.5 at its end is used; the same happens when the whole parts are
      // out of range for a time.
      if (allWhole && PixTimeOf(whole[0], whole[1], whole[2], time)) Data.AssignTime(time);
      else Data = text;
      Kind = dkEnum;
      return;
    }
  }
  // 11. Bytes, or the elements joined.
  if (Raw.Type == etUndefined) {
    Data = Raw.Data;
    return;
  }
  std::string text;
  // Three shorts of 8 give "8, 8, 8". With no whole element, as for a type of unknown size, the
  // text is empty.
  for (std::size_t i = 0; i < count; ++i) text += (i ? ", " : "") + PixElementStr(Raw, i);
  Data = text;
}

// Unlike the EXIF helper this one is told by the caller whether the dataset is text, number or
// binary. Texts are then recognised by dataset; one that doesn't have the expected form is shown
// unchanged and never refused.
void TIptcTagHelper::GetData(int ValTag, TPixIptcType Type, const TVtBytes& Raw, TTagData& Data, TTagDataKind& Kind)
{
  Data.Clear();
  Kind = dkNone;
  // 1. Numbers and binary data.
  if (Type != itText) {
    if (Type == itNumber && (Raw.size() == 1 || Raw.size() == 2 || Raw.size() == 4)) {
      std::uint32_t v = 0;
      // IPTC numbers have the high byte first, the opposite of the EXIF readers above: 00 04 is 4.
      // A number of another length than 1, 2 or 4 is kept as bytes.
      for (const std::uint8_t b : Raw) v = v << 8 | b;
      Data = v;
    } else {
      Data = Raw;
    }
    return;
  }
  // 2. Texts, dates and times.
  const std::string text = PixTagText(Raw.data(), Raw.size());
  // For "Other" this is the number that no dataset has, so none of the rules below applies and the
  // text is kept.
  const std::uint32_t id = PixTagNumber(keyTagIPTC, ValTag);
  const auto is = [id](std::initializer_list<std::uint32_t> Ids) {
    return std::find(Ids.begin(), Ids.end(), id) != Ids.end();
  };
  // Packs record and dataset as PixTagsIPTC does, so the two forms can be compared: r(2, 55) is
  // 0x20037.
  constexpr auto r = [](int Record, int DataSet) { return static_cast<std::uint32_t>(Record << 16 | DataSet); };
  if (is({r(1, 70), r(2, 30), r(2, 37), r(2, 47), r(2, 55), r(2, 62)})) {
    TDateTime date;
    // Dates are eight digits without separators, "20240517". Text that is not such a date falls
    // through to the end and is stored as read.
    if (text.size() == 8 && PixDigits(text) && PixDateOf(text, 0, 4, 6, date)) {
      Data.AssignDate(date);
      return;
    }
  } else if (is({r(1, 80), r(2, 35), r(2, 38), r(2, 60), r(2, 63)})) {
    const std::string_view t(text);
    // Expects hour, minute and second, a sign and the zone as hours and minutes, eleven characters
    // in all. The length is tested first, so the later positions exist.
    if (t.size() == 11 && PixDigits(t.substr(0, 6)) && (t[6] == '+' || t[6] == '-') && PixDigits(t.substr(7, 4))) {
      const int secs = PixNum(t.substr(0, 2)) * 3600 + PixNum(t.substr(2, 2)) * 60 + PixNum(t.substr(4, 2));
      const int zone = PixNum(t.substr(7, 2)) * 3600 + PixNum(t.substr(9, 2)) * 60;
      // Converts to UTC, so that the same moment written in two zones gives the same value. For
      // "143000+0200" this is 52200 - 7200 = 45000 seconds, which is 12:30:00.
      const int utc = t[6] == '+' ? secs - zone : secs + zone;
      TDateTime time;
      // A time that falls on the day before, such as "003000+0200" with -5400 seconds, has no time
      // of day here and remains text. Minutes and seconds are tested by themselves because the sum
      // above would carry 75 minutes over into the hour and hide the bad value.
      if (utc >= 0 && PixNum(t.substr(2, 2)) < 60 && PixNum(t.substr(4, 2)) < 60 &&
          PixTimeOf(utc / 3600, utc / 60 % 60, utc % 60, time)) {
        Data.AssignTime(time);
        return;
      }
    }
  }
  // Starts as the raw text and is replaced only when a wording is found; the comparison at the end
  // uses this to choose the kind.
  std::string shown = text;
  std::uint32_t number;
  if (is({r(1, 40), r(1, 60), r(2, 8), r(2, 10), r(2, 42), r(2, 50), r(2, 151), r(2, 152)})) {
    // 3. Numbers written as text.
    if (PixUnsignedOf(text, number)) {
      // Emptied so that it can tell the two outcomes apart: still empty after the rules means that
      // the number has no wording and is stored as a number.
      shown.clear();
      if (id == r(2, 8) && number == 1) shown = "Additional language";
      else if (id == r(2, 42) && number >= 1 && number <= 4) {
        static const char* const words[] = {"Object kill", "Object replace", "Object append", "Object reference"};
        // The test before limits the number to 1 to 4, so number - 1 stays inside the array: 2
        // gives "Object replace".
        shown = words[number - 1];
      } else if (id == r(2, 151)) shown = std::to_string(number) + " Hz";
      else if (id == r(2, 152)) shown = std::to_string(number) + " bits";
      if (shown.empty()) Data = number;
      else {
        // A worded number is stored as text: a sampling rate of "44100" is shown as "44100 Hz" and
        // a resolution of "16" as "16 bits".
        Data = shown;
        Kind = dkEnum;
      }
      return;
    }
  } else if (id == r(2, 75)) {
    // 4. Words.
    if (text == "a") shown = "Morning";
    else if (text == "p") shown = "Evening";
    else if (text == "b") shown = "Both";
  } else if (id == r(2, 130)) {
    // The second character of the image type. The first, 1 to 4 or 9, is shown as it stands: "3Y"
    // gives "3, Yellow component". A letter that is not listed leaves the text unchanged.
    static const std::pair<char, const char*> comps[] = {
        {'B', "Blue component"},    {'C', "Cyan component"},      {'F', "Frame sequential"},
        {'G', "Green component"},   {'K', "Black component"},     {'L', "Line sequential"},
        {'M', "Magenta component"}, {'P', "Pixel sequential"},    {'R', "Red component"},
        {'S', "Special interleaving"}, {'W', "Monochrome"},       {'Y', "Yellow component"}};
    if (text == "0T") shown = "Text only";
    else if (text.size() == 2 && ((text[0] >= '1' && text[0] <= '4') || text[0] == '9'))
      for (const auto& [letter, word] : comps)
        if (text[1] == letter) shown = std::string(1, text[0]) + ", " + word;
  } else if (id == r(2, 131)) {
    if (text == "L") shown = "Landscape";
    else if (text == "P") shown = "Portrait";
    else if (text == "S") shown = "Square";
  } else if (id == r(2, 150)) {
    // The second character of the audio type; the first tells mono from stereo, so "1M" gives
    // "Mono, Music" and "2S" gives "Stereo, Scener".
    static const std::pair<char, const char*> kinds[] = {
        {'A', "Actuality"}, {'C', "Question and answer session"}, {'M', "Music"}, {'Q', "Response to a question"},
        {'R', "Raw sound"}, {'S', "Scener"}, {'V', "Voicer"}, {'W', "Wrap"}};
    if (text == "0T") shown = "Text only";
    else if (text.size() == 2 && (text[0] == '1' || text[0] == '2'))
      for (const auto& [letter, word] : kinds)
        if (text[1] == letter) shown = std::string(text[0] == '1' ? "Mono, " : "Stereo, ") + word;
  } else if (id == r(2, 153)) {
    // Six digits are hours, minutes and seconds: "000130" gives "00:01:30". This is a length of
    // time, so it stays text and is not made a time of day.
    if (text.size() == 6 && PixDigits(text)) shown = text.substr(0, 2) + ":" + text.substr(2, 2) + ":" + text.substr(4, 2);
  }
  Data = shown;
  // 5.
  if (shown != text) Kind = dkEnum;
}
