/*
 * Supplies four small file format classes for the tests. Each has a class record with its name and
 * display text and, where needed, a property list and functions that collect syntax elements or
 * judge content. The records are constants; a static object enters them in the class list and
 * makes the text format the default before main runs.
 */
#include "DvFormatTestSupport.h"

#include "DvSyntaxElements.h"
#include "VtClasses.h"
#include "VtStreams.h"
#include "VtSysUtils.h"
#include "VtXML.h"

#include <cstring>
#include <string>

namespace {

void TestTextElementsAdd(TVtXMLElement* Node, TDefinedElementList& List)
{
  if (!Node) return;
  // Children that are not "Element" elements, and values that do not parse as a number, are
  // skipped without an error.
  for (int i = 0; i < Node->ChildCount(); ++i) {
    const TVtXMLNode* child = Node->Child(i);
    std::int32_t element = 0;
    if (child->Kind() == xmlElement && child->Id() == "Element" && TryStrToInt(child->AttrStr("Value"), element))
      List.Add(element);
  }
}

TFileFormatMatchLevel TestTextMatchLevel(const std::string& /*Extension*/, TStream* /*Stream*/) { return mlLow; }

TFileFormatMatchLevel TestPixMatchLevel(const std::string& /*Extension*/, TStream* Stream)
{
  // With its terminator the array is five bytes long, so the comparison is limited to four. No
  // stream, or fewer than four bytes read, gives mlNo.
  static constexpr char Png[] = "\x89PNG";
  char head[4] = {};
  if (Stream && Stream->Read(head, 4) == 4 && std::memcmp(head, Png, 4) == 0) return mlHigh;
  return mlNo;
}

}  // namespace

// constinit has the record ready before any dynamic initialisation, so the registration below can
// rely on it whatever the order of the source files.
constinit const TFileFormatClassRec TTextFormat::ClassRec{
    VtClassRecInit<TTextFormat>("TTextFormat", [] {
      return VtProps(VtProp<&TConvertFileFormat::ConvertKindAs<TTextConvertKind>,
                            &TConvertFileFormat::SetConvertKindAs<TTextConvertKind>>("ConvertKind", TextConvertKindInfo)
                         .Default(TTextConvertKind::convertNone));
    }),
    [] { return std::string("Text Format"); }, &TestTextElementsAdd, &TestTextMatchLevel};

constinit const TFileFormatClassRec TTableFormat::ClassRec{
    VtClassRecInit<TTableFormat>("TTableFormat", [] {
      return VtProps(VtProp<&TConvertFileFormat::ConvertKindAs<TTableConvertKind>,
                            &TConvertFileFormat::SetConvertKindAs<TTableConvertKind>>("ConvertKind",
                                                                                      TableConvertKindInfo)
                         .Default(TTableConvertKind::convertNone));
    }),
    [] { return std::string("Table Format"); }};

// The null fills the place of the elements function, so that the detection function lands in the
// one after it.
constinit const TFileFormatClassRec TPixFormat::ClassRec{VtClassRecInit<TPixFormat>("TPixFormat"),
                                                         [] { return std::string("Picture Format"); }, nullptr,
                                                         &TestPixMatchLevel};

constinit const TFileFormatClassRec TMediaFormat::ClassRec{VtClassRecInit<TMediaFormat>("TMediaFormat"),
                                                           [] { return std::string("Media Format"); }};

namespace {

struct TTestFileFormatsRegistration {
  TTestFileFormatsRegistration()
  {
    TFileFormatClassList& classes = GetFileFormatClasses();
    classes.Add(&TTextFormat::ClassRec);
    classes.Add(&TTableFormat::ClassRec);
    classes.Add(&TPixFormat::ClassRec);
    classes.Add(&TMediaFormat::ClassRec);
    SetDefaultFileFormatClass(&TTextFormat::ClassRec);
  }
};

// This object exists for its constructor's effect; nothing refers to it by name.
const TTestFileFormatsRegistration TestFileFormatsRegistration;

}  // namespace
