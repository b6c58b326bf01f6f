// The file format of hex sessions: a converting, editable format that
// claims binary files weakly (mlLow) and never claims text.
#pragma once

#include "DvFileFormats.h"

#include <cstdint>

inline constexpr TVtResourceString SHexFormat{"hexformat.shexformat", "Hex Format"};

// The load conversions of a hex side: the three every converting format has.
using THexConvertKind = TConvertKind;

class THexFormat : public TVtPersistentOf<THexFormat, TEditFileFormat> {
public:
  static const TFileFormatClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  THexConvertKind ConvertKind() const { return ConvertKindAs<THexConvertKind>(); }
  void SetConvertKind(THexConvertKind Value) { SetConvertKindAs(Value); }
  std::int32_t ImageIndex() const override { return 202; }

  // mlLow when the first 64 KiB of Stream are binary (VtDetectBinary), else
  // mlNo; mlNo without a stream. The stream is left at its start.
  static TFileFormatMatchLevel MatchLevel(const std::string& Extension, TStream* Stream);
};
