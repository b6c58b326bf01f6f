// File format classes of the tests' own, registered in the class list when
// dv_tests starts (TTextFormat also as the default format class): a text and
// a table format with their conversion kinds, a picture format with the
// first three kinds only, and a media format without conversion. Base
// properties only.
//
// TTextFormat's syntax elements: every child "Element" of a saved node adds
// the number in its "Value" (a stand-in for a grammar's elements).
// Detection: TPixFormat answers mlHigh for content starting with the PNG
// signature; TTextFormat answers mlLow for any extension.
#pragma once

#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvSettingsTestSupport.h"

#include <cstdint>
#include <memory>
#include <string_view>

enum class TTextConvertKind : std::uint8_t {
  convertNone,
  convertApp,
  convertAppAnsi,
  convertDFM,
  convertMSWord,
  convertOpenOffice,
  convertPalmDoc,
  convertPDF,
  convertRTF,
  convertSort,
  convertWordPerfect,
  convertXMLSort,
  convertXMLTidy,
};
inline constexpr std::string_view TextConvertKindNames[] = {
    "convertNone",   "convertApp", "convertAppAnsi", "convertDFM",         "convertMSWord",
    "convertOpenOffice", "convertPalmDoc", "convertPDF", "convertRTF", "convertSort",
    "convertWordPerfect", "convertXMLSort", "convertXMLTidy"};
inline constexpr TVtEnumTypeInfo TextConvertKindInfo{"TTextConvertKind", TextConvertKindNames};

enum class TTableConvertKind : std::uint8_t { convertNone, convertApp, convertAppAnsi, convertHTMLTable, convertMSExcel };
inline constexpr std::string_view TableConvertKindNames[] = {"convertNone", "convertApp", "convertAppAnsi",
                                                             "convertHTMLTable", "convertMSExcel"};
inline constexpr TVtEnumTypeInfo TableConvertKindInfo{"TTableConvertKind", TableConvertKindNames};

class TTextFormat : public TVtPersistentOf<TTextFormat, TLineFileFormat> {
public:
  static const TFileFormatClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  std::int32_t ConvertKindIntHigh() const override { return static_cast<std::int32_t>(TTextConvertKind::convertXMLTidy); }
  // Built-in converters give text that cannot be saved back, except forms.
  bool ConvertKindToNoEdit(std::int32_t Kind) const override
  {
    return Kind > 2 && Kind != static_cast<std::int32_t>(TTextConvertKind::convertDFM);
  }
};

class TTableFormat : public TVtPersistentOf<TTableFormat, TLineFileFormat> {
public:
  static const TFileFormatClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  std::int32_t ConvertKindIntHigh() const override
  {
    return static_cast<std::int32_t>(TTableConvertKind::convertMSExcel);
  }
  bool ConvertKindToNoEdit(std::int32_t Kind) const override { return Kind > 2; }
};

class TPixFormat : public TVtPersistentOf<TPixFormat, TConvertFileFormat> {
public:
  static const TFileFormatClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

class TMediaFormat : public TVtPersistentOf<TMediaFormat, TBasicFileFormat> {
public:
  static const TFileFormatClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

// A file-format store of the test's own, loaded from the test's settings
// folder and installed as the process's store while the test runs.
class TFormatStoreFixture : public TDvSettingsFolderTest {
protected:
  TFormatStoreFixture()
  {
    auto store = std::make_unique<TFileFormatManager>();
    Store = store.get();
    SetFileFormatManager(std::move(store));
    Store->LoadGlobal();
  }
  ~TFormatStoreFixture() override { SetFileFormatManager(nullptr); }

  TFileFormatManager* Store = nullptr;
};
