// The table file format's pages in the format editor: General (the shared
// general page), Conversion (the line format's, with the built-in HTML and
// workbook extractions), Type (the cell format, its two parsing options and
// what the first line holds) and Regional. The view class names them in
// that order.
#pragma once

#include "FrameFileFormat.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <string>

class TTableFmtFrame;
class TTableRgnFrame;
class TUiBevel;
class TUiComboBox;
class TUiLabel;
class TUiPanel;

inline constexpr TVtResourceString STableFormatType{"frametableformattype.stype", "Type"};
inline constexpr TVtResourceString STableFormatFirstKind{"frametableformattype.sfirstkind", "Fi&rst line contains:"};
inline constexpr TVtResourceString STableFormatFirstDetect{"frametableformattype.sfirstdetect", "Detect"};
inline constexpr TVtResourceString STableFormatFirstNames{"frametableformattype.sfirstnames", "Column names"};
inline constexpr TVtResourceString STableFormatFirstData{"frametableformattype.sfirstdata", "Cell data"};
inline constexpr TVtResourceString STableFormatRegional{"frametableformatregional.sregional", "Regional"};
inline constexpr TVtResourceString STableConvertInternal{"framefileformatconversion.sconvertinternal", "<built-in>"};

class TTableFormatGeneralFrame : public TSettingsFrameOf<TTableFormatGeneralFrame, TFileFormatGeneralFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTableFormatGeneralFrame(TComponent* AOwner);
};

class TTableFormatConversionFrame
    : public TSettingsFrameOf<TTableFormatConversionFrame, TLineFileFormatConversionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTableFormatConversionFrame(TComponent* AOwner);

  // "Extract HTML table(s)" and "Extract Microsoft Excel table" past the
  // inherited kinds.
  std::string Names(std::int32_t Kind) const override;
  // The extractions: "<built-in>" loads, editing is locked, nothing saves.
  void ConvertKindChanged() override;
};

class TTableFormatTypeFrame : public TSettingsFrameOf<TTableFormatTypeFrame, TFileFormatFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTableFormatTypeFrame(TComponent* AOwner);
  bool SupportsDummy() override { return true; }

  TTableFmtFrame* FmtFrame = nullptr;
  TUiPanel* FirstKindPanel = nullptr;
  TUiBevel* FirstKindBevel = nullptr;
  TUiLabel* FirstKindLbl = nullptr;
  TUiComboBox* FirstKindEdit = nullptr;

  void Init() override;
  // A cell format with a refused character is left as it was; the options
  // and the first line are applied.
  void Apply() override;
  // The cell format's hint while it holds a refused character.
  std::string Refusal() const override;
  void Resize() override;
  void FmtFrameChange(void* Sender);
};

class TTableFormatRegionalFrame : public TSettingsFrameOf<TTableFormatRegionalFrame, TFileFormatFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTableFormatRegionalFrame(TComponent* AOwner);
  bool SupportsDummy() override { return true; }

  TTableRgnFrame* RgnFrame = nullptr;

  void Init() override;
  // Settings with a refused separator are left as they were.
  void Apply() override;
  // The settings' hint while they hold a refused separator.
  std::string Refusal() const override;
  void Resize() override;
  void RgnFrameChange(void* Sender);
};

// The pages after the general one, in order.
TSettingsFrameClassDynArray TableFormatFrameClasses();
