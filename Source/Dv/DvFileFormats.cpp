#include "DvFileFormats.h"

#include "VtFileFilters.h"
#include "VtSettingsFiler.h"
#include "VtSettingsTree.h"
#include "VtStringLists.h"
#include "VtUtf8.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// Class records

namespace {

std::string FileFormatAbstractTitle()
{
  throw EVtException("Abstract file format class has no title");
}

}  // namespace

TFileFormatClass TFileFormatClassRec::FormatParent() const
{
  if (this == &TFileFormat::ClassRec) return nullptr;
  return static_cast<TFileFormatClass>(Parent);
}

std::string TFileFormatClassRec::ClassTitle() const
{
  for (TFileFormatClass rec = this; rec; rec = rec->FormatParent())
    if (rec->ClassTitleFunc) return rec->ClassTitleFunc();
  return FileFormatAbstractTitle();
}

void TFileFormatClassRec::DefinedElementsAdd(TVtXMLElement* Node, TDefinedElementList& List) const
{
  for (TFileFormatClass rec = this; rec; rec = rec->FormatParent())
    if (rec->DefinedElementsAddFunc) {
      rec->DefinedElementsAddFunc(Node, List);
      return;
    }
}

TFileFormatMatchLevel TFileFormatClassRec::MatchLevel(const std::string& Extension, TStream* Stream) const
{
  for (TFileFormatClass rec = this; rec; rec = rec->FormatParent())
    if (rec->MatchLevelFunc) return rec->MatchLevelFunc(Extension, Stream);
  return mlNo;
}

std::unique_ptr<TFileFormat> TFileFormatClassRec::CreateFormat(TVtPersistent* Owner) const
{
  std::unique_ptr<TVtPersistent> obj = Create(Owner);
  return std::unique_ptr<TFileFormat>(static_cast<TFileFormat*>(obj.release()));
}

constinit const TFileFormatClassRec TFileFormat::ClassRec{VtClassRecInit<TFileFormat>("TFileFormat", [] {
  return VtProps(VtProp<&TFileFormat::Mask, &TFileFormat::SetMask>("Mask").StoredIf<&TFileFormat::MaskStored>());
})};

constinit const TFileFormatClassRec TBasicFileFormat::ClassRec{VtClassRecInit<TBasicFileFormat>("TBasicFileFormat")};

constinit const TFileFormatClassRec TConvertFileFormat::ClassRec{
    VtClassRecInit<TConvertFileFormat>("TConvertFileFormat", [] {
      return VtProps(VtProp<&TConvertFileFormat::ConvertKindAs<TConvertKind>,
                            &TConvertFileFormat::SetConvertKindAs<TConvertKind>>("ConvertKind", ConvertKindInfo)
                         .Default(TConvertKind::convertNone),
                     VtProp<&TConvertFileFormat::ConvertLoadApp, &TConvertFileFormat::SetConvertLoadApp>(
                         "ConvertLoadApp")
                         .StoredIf<&TConvertFileFormat::ConvertKindIsAppKind>());
    })};

constinit const TFileFormatClassRec TEditFileFormat::ClassRec{VtClassRecInit<TEditFileFormat>("TEditFileFormat", [] {
  return VtProps(VtProp<&TEditFileFormat::ConvertNoEdit, &TEditFileFormat::SetConvertNoEdit>("ConvertNoEdit")
                     .Default(false)
                     .StoredIf<&TEditFileFormat::ConvertKindIsAppKind>(),
                 VtProp<&TEditFileFormat::ConvertSaveApp, &TEditFileFormat::SetConvertSaveApp>("ConvertSaveApp")
                     .StoredIf<&TEditFileFormat::ConvertSaveAppStored>());
})};

constinit const TFileFormatClassRec TLineFileFormat::ClassRec{VtClassRecInit<TLineFileFormat>("TLineFileFormat", [] {
  return VtProps(VtProp<&TLineFileFormat::CodePage, &TLineFileFormat::SetCodePage>("CodePage")
                     .Default(TLineFileFormat::CodePageAuto),
                 VtProp<&TLineFileFormat::CtrlZIsEOF, &TLineFileFormat::SetCtrlZIsEOF>("CtrlZIsEOF").Default(false));
})};

// ---------------------------------------------------------------------------
// Class list

void TFileFormatClassList::Add(TFileFormatClass Class)
{
  std::scoped_lock lock(FLock);
  FItems.push_back(Class);
}

bool TFileFormatClassList::Find(std::string_view ClassName, std::int32_t& Index) const
{
  std::scoped_lock lock(FLock);
  for (std::size_t i = FItems.size(); i-- > 0;)
    if (VtAsciiSameText(FItems[i]->ClassName, ClassName)) {
      Index = static_cast<std::int32_t>(i);
      return true;
    }
  Index = -1;
  return false;
}

TFileFormatClass TFileFormatClassList::FindClass(std::string_view ClassName) const
{
  std::scoped_lock lock(FLock);
  for (std::size_t i = FItems.size(); i-- > 0;)
    if (VtAsciiSameText(FItems[i]->ClassName, ClassName)) return FItems[i];
  return nullptr;
}

TFileFormatClass TFileFormatClassList::Items(std::int32_t Index) const
{
  std::scoped_lock lock(FLock);
  if (Index < 0 || static_cast<std::size_t>(Index) >= FItems.size())
    throw EListError("File format class index out of bounds (" + std::to_string(Index) + ")");
  return FItems[static_cast<std::size_t>(Index)];
}

std::int32_t TFileFormatClassList::Count() const
{
  std::scoped_lock lock(FLock);
  return static_cast<std::int32_t>(FItems.size());
}

TFileFormatClassList& GetFileFormatClasses()
{
  static TFileFormatClassList list;
  return list;
}

namespace {

std::atomic<TFileFormatClass> DefaultFormatClassVar{nullptr};
std::atomic<TFileFormatClass> ExternalFormatClassVar{nullptr};

}  // namespace

TFileFormatClass DefaultFileFormatClass() { return DefaultFormatClassVar.load(); }
void SetDefaultFileFormatClass(TFileFormatClass Class) { DefaultFormatClassVar.store(Class); }
TFileFormatClass ExternalFormatClass() { return ExternalFormatClassVar.load(); }
void SetExternalFormatClass(TFileFormatClass Class) { ExternalFormatClassVar.store(Class); }

// ---------------------------------------------------------------------------
// Format objects (bodies that need the store follow with it)

TFileFormat::TFileFormat(TVtPersistent* AOwner) : TVtPersistentOf(AOwner), FDescription(std::make_unique<TVtStringList>())
{
  RegisterStrList(*FDescription);
}

TFileFormat::~TFileFormat() = default;

std::int32_t TFileFormat::PropIndexOf(const void* Child) const
{
  return Child == FDescription.get() ? ipDescription : TInherited::PropIndexOf(Child);
}

void TFileFormat::SetStrProp(std::string& Field, std::int32_t Index, const std::string& Value)
{
  if (Field == Value) return;
  PropChanging(Index, true);
  Field = Value;
  PropChanging(Index, false);
}

void TFileFormat::SetBoolProp(bool& Field, std::int32_t Index, bool Value)
{
  if (Field == Value) return;
  PropChanging(Index, true);
  Field = Value;
  PropChanging(Index, false);
}

void TFileFormat::SetMask(const std::string& Value) { SetStrProp(FMask, ipMask, Value); }

void TFileFormat::GetHelpers(TStringList& /*List*/) const {}

void TFileFormat::Open(const std::string&) { throw EVtException("not implemented yet"); }
void TFileFormat::OpenEx(bool, const std::string&) { throw EVtException("not implemented yet"); }
void TFileFormat::OpenCodeEx(bool, const std::string&) { throw EVtException("not implemented yet"); }
void TFileFormat::OpenRes(const std::string&) { throw EVtException("not implemented yet"); }
void TFileFormat::New() { throw EVtException("not implemented yet"); }
void TFileFormat::Reopen() { throw EVtException("not implemented yet"); }
void TFileFormat::Close() { throw EVtException("not implemented yet"); }
void TFileFormat::Save(const std::string&) { throw EVtException("not implemented yet"); }
void TFileFormat::SaveAsDefault() { throw EVtException("not implemented yet"); }
std::string TFileFormat::GetCode() const { throw EVtException("not implemented yet"); }
std::int32_t TFileFormat::GetIndex() const { throw EVtException("not implemented yet"); }
TVtXMLElement* TFileFormat::GetNode() const { throw EVtException("not implemented yet"); }
std::string TFileFormat::GetAutoName() const { throw EVtException("not implemented yet"); }
bool TFileFormat::GetIsOpened(std::string_view, const std::string&) const { throw EVtException("not implemented yet"); }
void TFileFormat::SetNeedsDeleted() { throw EVtException("not implemented yet"); }
void TFileFormat::SetNeedsReopen() { throw EVtException("not implemented yet"); }
bool TFileFormat::GetNeedsDeletedReset() { throw EVtException("not implemented yet"); }
bool TFileFormat::GetNeedsReopenReset() { throw EVtException("not implemented yet"); }
void TFileFormat::PropsRead(TVtSettingsFiler& Filer) { TInherited::PropsRead(Filer); }
void TFileFormat::PropsWrite(TVtSettingsFiler& Filer) const { TInherited::PropsWrite(Filer); }
void TFileFormat::PropsDummy(int DummyIndex) { TInherited::PropsDummy(DummyIndex); }
void TFileFormat::LoadFrom(TVtXMLElement*, TVtXMLElement*) { throw EVtException("not implemented yet"); }

void TConvertFileFormat::SetConvertKindInt(std::int32_t) { throw EVtException("not implemented yet"); }
void TConvertFileFormat::SetConvertLoadApp(const std::string& Value) { SetStrProp(FConvertLoadApp, ipConvertLoadApp, Value); }
void TConvertFileFormat::GetHelpers(TStringList&) const { throw EVtException("not implemented yet"); }
void TConvertFileFormat::PropsDummy(int DummyIndex) { TInherited::PropsDummy(DummyIndex); }
void TEditFileFormat::SetConvertKindInt(std::int32_t) { throw EVtException("not implemented yet"); }
void TEditFileFormat::SetConvertNoEdit(bool) { throw EVtException("not implemented yet"); }
void TEditFileFormat::SetConvertSaveApp(const std::string& Value) { SetStrProp(FConvertSaveApp, ipConvertSaveApp, Value); }
void TEditFileFormat::GetHelpers(TStringList&) const { throw EVtException("not implemented yet"); }
void TLineFileFormat::SetCodePage(std::uint32_t) { throw EVtException("not implemented yet"); }
void TLineFileFormat::SetCtrlZIsEOF(bool Value) { SetBoolProp(FCtrlZIsEOF, ipCtrlZIsEOF, Value); }

// ---------------------------------------------------------------------------
// Unit routines (bodies follow)

const std::array<std::string_view, BuiltInFormatCount> BuiltInFormatClassNames{};
const std::array<std::string_view, BuiltInFormatCount> BuiltInFormatCodes{};
const std::array<TVtResourceString, BuiltInFormatCount> BuiltInFormatDescs{};
const std::array<TVtResourceString, BuiltInFormatCount> BuiltInFormatNames{};

std::string CodeToName(std::string_view, const std::string&) { throw EVtException("not implemented yet"); }
std::string NameToCode(std::string_view, const std::string&) { throw EVtException("not implemented yet"); }
std::string CodeToDesc(std::string_view, const std::string&) { throw EVtException("not implemented yet"); }
std::string DescToCode(std::string_view, const std::string&) { throw EVtException("not implemented yet"); }
bool ConvertKindIsApp(std::int32_t Kind) { return Kind == 1 || Kind == 2; }
std::string FormatNameStr(const std::string& Name) { return Name.empty() ? VtLoadResString(SFileFormatEverythingElse) : Name; }
std::string_view FileFormatDefinitionsXml() { throw EVtException("not implemented yet"); }
void LoadFileFormatDefinitions(TVtSettingsTree&) { throw EVtException("not implemented yet"); }
void FormatHelpersAdd(TStringList&, const std::string&) { throw EVtException("not implemented yet"); }
bool FormatHelpersCopy(TComponent*, const std::string&, const std::string&, const TStringList&, const TFormatHelpersTrust&)
{
  throw EVtException("not implemented yet");
}
