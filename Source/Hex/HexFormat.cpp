/*
 * Adds the hex format to the list of file formats during static initialization, and rates a stream
 * by whether the bytes at its start look binary.
 */
#include "HexFormat.h"

#include "VtCodePage.h"
#include "VtPersistent.h"
#include "VtStreams.h"

#include <algorithm>
#include <vector>

constinit const TFileFormatClassRec THexFormat::ClassRec{
    VtClassRecInit<THexFormat>("THexFormat"), [] { return VtLoadResString(SHexFormat); }, nullptr,
    &THexFormat::MatchLevel};

TFileFormatMatchLevel THexFormat::MatchLevel(const std::string& /*Extension*/, TStream* Stream)
{
  if (!Stream) return mlNo;
  Stream->SetPosition(0);
  // The clamp bounds the memory used for large files and turns a negative size into 0. An empty
  // stream leaves head empty, skips the read and gives mlNo.
  std::vector<std::uint8_t> head(static_cast<std::size_t>(std::clamp<std::int64_t>(Stream->Size(), 0, 65536)));
  const std::int64_t read = head.empty() ? 0 : Stream->Read(head.data(), static_cast<std::int64_t>(head.size()));
  Stream->SetPosition(0);
  return read > 0 && VtDetectBinary(head.data(), static_cast<std::size_t>(read)) ? mlLow : mlNo;
}

namespace {

struct THexFormatRegistration {
  THexFormatRegistration() { GetFileFormatClasses().Add(&THexFormat::ClassRec); }
};
const THexFormatRegistration HexFormatRegistration;

}  // namespace
