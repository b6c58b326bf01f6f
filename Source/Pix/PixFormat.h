// The file format of picture sessions: a converting format whose load
// conversion kind is published as ConvertKind. It claims a file (mlHigh)
// when the reader registry knows a reader for its extension (PixContent.h),
// without reading the file.
#pragma once

#include "DvFileFormats.h"

#include <cstdint>
#include <string>

inline constexpr TVtResourceString SPixFormat{"pixformat.spixformat", "Picture Format"};

// The load conversions of a picture side: the three every converting format
// has, published by the base as ConvertKind (property index 2).
using TPixConvertKind = TConvertKind;

class TPixFormat : public TVtPersistentOf<TPixFormat, TConvertFileFormat> {
public:
  static const TFileFormatClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TPixConvertKind GetConvertKind() const { return ConvertKindAs<TPixConvertKind>(); }
  void SetConvertKind(TPixConvertKind Value) { SetConvertKindAs(Value); }
  std::int32_t ImageIndex() const override { return 204; }

  // Name is a file name or an extension (with or without its dot).
  static TFileFormatMatchLevel MatchLevel(const std::string& Name, TStream* Stream);
};
