/*
 * Adds the picture format to the file format classes during static initialisation, and claims a
 * name with mlHigh when PixReaderOfName knows a reader for it, otherwise with mlNo.
 */
#include "PixFormat.h"

#include "PixContent.h"
#include "VtPersistent.h"

constinit const TFileFormatClassRec TPixFormat::ClassRec{
    VtClassRecInit<TPixFormat>("TPixFormat"),
    [] { return VtLoadResString(SPixFormat); }, nullptr, &TPixFormat::MatchLevel};

TFileFormatMatchLevel TPixFormat::MatchLevel(const std::string& Name, TStream* /*Stream*/)
{
  return PixReaderOfName(Name) ? mlHigh : mlNo;
}

namespace {

struct TPixFormatRegistration {
  TPixFormatRegistration() { GetFileFormatClasses().Add(&TPixFormat::ClassRec); }
};
const TPixFormatRegistration PixFormatRegistration;

}  // namespace
