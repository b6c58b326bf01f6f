#include "DvReportStates.h"

#include "DvFileContent.h"
#include "DvFileSession.h"
#include "DvMetaReport.h"
#include "DvSessions.h"
#include "DvVersion.h"
#include "VtException.h"
#include "VtSettingsFiler.h"
#include "VtSettingsTree.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtTime.h"
#include "VtXML.h"

#include <atomic>
#include <cmath>

// ---------------------------------------------------------------------------
// TReportState

constinit const TVtPersistentClassRec TReportState::ClassRec = VtClassRec<TReportState>("TReportState", [] {
  return VtProps(VtBoolsProp("HTMLWrap", ipHTMLWrap).Default(true),
                 VtBoolsProp("IncludeNums", ipIncludeNums).Default(false),
                 VtProp<&TReportState::GetLayout, &TReportState::SetLayout>("Layout").Default(layoutSideBySide),
                 VtProp<&TReportState::GetFloats, &TReportState::SetFloats>("MarginBottom", ipMarginBottom),
                 VtProp<&TReportState::GetFloats, &TReportState::SetFloats>("MarginLeft", ipMarginLeft),
                 VtProp<&TReportState::GetFloats, &TReportState::SetFloats>("MarginRight", ipMarginRight),
                 VtProp<&TReportState::GetFloats, &TReportState::SetFloats>("MarginTop", ipMarginTop),
                 VtProp<&TReportState::FOrientation, &TReportState::SetOrientation>("Orientation", PrinterOrientationInfo)
                     .Default(poPortrait),
                 VtProp<&TReportState::FOutputFormat, &TReportState::SetOutputFormat>("OutputFormat", OutputFormatInfo)
                     .Default(ofPrinter),
                 VtBoolsProp("PageBreaks", ipPageBreaks).Default(false),
                 VtIntsProp("PaperSize", ipPaperSize).Default(0),
                 VtProp<&TReportState::FStyleKind, &TReportState::SetStyleKind>("StyleKind", StyleKindInfo)
                     .Default(skEmbeddedColor),
                 VtStrsProp("StyleURL", ipStyleURL),
                 VtStrsProp("Title", ipTitle),
                 VtProp<&TReportState::FWrapMode, &TReportState::SetWrapMode>("WrapMode", WrapModeInfo).Default(wrapChar));
});

namespace {

constexpr std::string_view ReportFontIds[] = {"HeaderFontStr", "FooterFontStr", "BodyFontStr"};

// A stored font text with every field it leaves empty taken from Default
// (a text that names only a face keeps the role's size and style).
TVtFontDef ReportStrToFontDef(std::string_view Text, const TVtFontDef& Default)
{
  const std::vector<std::string> fields = VtStrToFields(Text, 5);
  if (fields[0].empty()) return Default;
  TVtFontDef result = Default;
  result.Name = fields[0];
  if (!fields[1].empty() && !TryStrToInt(fields[1], result.Size)) result.Size = Default.Size;
  if (!fields[2].empty()) result.Style = VtStrToFontStyleDef(fields[2], Default.Style);
  if (!fields[4].empty()) result.Pitch = VtStrToFontPitchDef(fields[4], Default.Pitch);
  return result;
}

bool ReportIsMargin(std::int32_t Index)
{
  return Index >= TReportState::ipMarginBottom && Index <= TReportState::ipMarginTop;
}

std::atomic<bool> ReportSelOnly{false};

}  // namespace

TReportState::TReportState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  SetArrayLengths(5, 0, 2, 2);
  SetBoolsEx(ipHTMLWrap, true);
  // Fonts: the defaults of a plain TReportState; a kind with other defaults
  // has them read in by Load.
  FFontDefs = {TVtFontDef{0, "Arial", fpDefault, 9, fssPlain}, TVtFontDef{0, "Arial", fpDefault, 6, fssPlain},
               TVtFontDef{0, VtIconFontDef().Name, VtIconFontDef().Pitch, 9, fssPlain}};
}

double TReportState::GetFloats(std::int32_t Index) const
{
  if (!ReportIsMargin(Index)) throw EVtAssertionFailed("report state: no float at index " + std::to_string(Index));
  return FFloats[static_cast<std::size_t>(Index - ipMarginBottom)];
}

void TReportState::SetFloats(std::int32_t Index, double Value)
{
  if (!ReportIsMargin(Index)) throw EVtAssertionFailed("report state: no float at index " + std::to_string(Index));
  double& field = FFloats[static_cast<std::size_t>(Index - ipMarginBottom)];
  // NaN on either side counts as a change.
  if (field == Value) return;
  PropChanging(Index, true);
  field = Value;
  PropChanging(Index, false);
}

void TReportState::SetFontDefs(TFontType FontType, const TVtFontDef& Value)
{
  SetField(FFontDefs[FontType], Value, ipFontDefs + static_cast<std::int32_t>(FontType));
}

void TReportState::SetOrientation(TPrinterOrientation Value) { SetField(FOrientation, Value, ipOrientation); }
void TReportState::SetOutputFormat(TOutputFormat Value) { SetField(FOutputFormat, Value, ipOutputFormat); }
void TReportState::SetStyleKind(TStyleKind Value) { SetField(FStyleKind, Value, ipStyleKind); }
void TReportState::SetWrapMode(TWrapMode Value) { SetField(FWrapMode, Value, ipWrapMode); }

std::string TReportState::GetDisplayFilterName(const TSession* /*Session*/) const { return {}; }

TVtFontDef TReportState::GetFontDefsDefault(TFontType FontType) const
{
  switch (FontType) {
    case fHeader: return {0, "Arial", fpDefault, 9, fssPlain};
    case fFooter: return {0, "Arial", fpDefault, 6, fssPlain};
    case fBody: break;
  }
  TVtFontDef body = VtIconFontDef();
  body.Size = 9;
  body.Style = fssPlain;
  return body;
}

bool TReportState::HasInsigIgnored(std::int32_t /*Layout*/) const { return true; }
bool TReportState::HasNums() const { return false; }
bool TReportState::UsesDisplayFilter(std::int32_t Layout) const { return Layout != layoutSummary; }
bool TReportState::UsesInsigIgnored(std::int32_t Layout) const { return HasInsigIgnored(Layout); }
bool TReportState::UsesStyleKind(std::int32_t Layout) const { return Layout == layoutSideBySide; }
bool TReportState::UsesWrapMode(std::int32_t /*Layout*/) const { return true; }

std::string TReportState::GetUseTitle() const { return Title().empty() ? GetTitleDefault() : Title(); }

void TReportState::SetUseTitle(const std::string& Value)
{
  SetStrs(ipTitle, Value == GetTitleDefault() ? std::string() : Value);
}

std::string TReportState::GetUseFooterStr() const
{
  static const std::string defaultFooter = "Duvessa " + DvVersionStr();
  return FooterStr().empty() ? defaultFooter : FooterStr();
}

TStyleKind TReportState::GetUseStyleKind() const
{
  return UsesStyleKind(GetLayout()) ? StyleKind() : skEmbeddedMono;
}

bool TReportState::UsesIncludeNums(std::int32_t Layout) const { return HasNums() && Layout == layoutSideBySide; }

void TReportState::MetaChanged()
{
  if (FReport) FReport->MetaClear();
}

void TReportState::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TInherited::PropChangingEx(Path, AChanging);
  if (AChanging || Path.size() != 1) return;
  switch (Path[0]) {
    case ipInsigIgnored:
    case ipSelectionOnly:
    case ipLayout:
    case ipDisplayFilter: MetaChanged(); break;
    default: break;
  }
}

void TReportState::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  for (TFontType type : {fHeader, fFooter, fBody}) {
    const std::string text = Filer.ReadStr(std::string(ReportFontIds[type]), std::string());
    SetFontDefs(type, ReportStrToFontDef(text, GetFontDefsDefault(type)));
  }
}

void TReportState::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  for (TFontType type : {fHeader, fFooter, fBody}) {
    // A font that differs from its default is written with every field, so
    // that reading (which fills empty fields from the default) gives it back.
    const TVtFontDef& font = FFontDefs[type];
    const TVtFontDef fontDefault = GetFontDefsDefault(type);
    const std::string text = font == fontDefault && !Filer.WriteAll() ? std::string() : VtFontDefToStr(font, true);
    Filer.WriteStr(std::string(ReportFontIds[type]), text, std::string());
  }
}

double TReportState::GetFloatPropDefault(std::string_view Name) const
{
  if (Name == "MarginBottom" || Name == "MarginLeft" || Name == "MarginRight" || Name == "MarginTop") return 0.5;
  return TInherited::GetFloatPropDefault(Name);
}

// ---------------------------------------------------------------------------
// TMixedReportState

constinit const TVtPersistentClassRec TMixedReportState::ClassRec = VtClassRec<TMixedReportState>("TMixedReportState", [] {
  return VtProps(
      VtProp<&TMixedReportState::FDisplayFilter, &TMixedReportState::SetDisplayFilter>("DisplayFilter", MixedDisplayFilterInfo)
          .Default(showDiff),
      VtBoolsProp("InsigIgnored", ipInsigIgnored).Default(false));
});

std::string TMixedReportState::GetDisplayFilterName(const TSession* /*Session*/) const
{
  switch (FDisplayFilter) {
    case showAll: return VtLoadResString(SReportShowAll);
    case showDiff: return VtLoadResString(SReportShowDiff);
    case showSame: return VtLoadResString(SReportShowSame);
  }
  return {};
}

std::string TMixedReportState::GetTitleDefault() const { return VtLoadResString(SReportMixedTitle); }

// ---------------------------------------------------------------------------
// TSessionReportState

constinit const TSessionReportStateClassRec TSessionReportState::ClassRec{
    VtClassRecInit<TSessionReportState>("TSessionReportState"), nullptr};

TLayouterClass TSessionReportState::GetLayouterClass() const
{
  throw EVtAssertionFailed(std::string(ClassName()) + " names no layouter class");
}

const TSessionClassRec* TSessionReportState::SessionClass() const
{
  const auto* rec = static_cast<const TSessionReportStateClassRec*>(ClassType());
  if (!rec->SessionClass) throw EVtAssertionFailed(std::string(ClassName()) + " names no session class");
  return rec->SessionClass;
}

void TSessionReportState::SelChanged()
{
  // Not through SetBools: a view without a selection must not forget the
  // process's last choice.
  TReportState::SetBools(ipSelectionOnly, FSelection != nullptr && DvReportSelOnly());
}

void TSessionReportState::SetBools(std::int32_t Index, bool Value)
{
  TInherited::SetBools(Index, Value);
  if (Index == ipSelectionOnly) DvSetReportSelOnly(SelectionOnly());
}

void TSessionReportState::AssignMixed(const TReportState& State)
{
  for (std::int32_t i = ipHTMLWrap; i <= ipSelectionOnly; ++i) TReportState::SetBools(i, State.Bools(i));
  for (std::int32_t i = ipMarginBottom; i <= ipMarginTop; ++i) SetFloats(i, State.GetFloats(i));
  for (TFontType type : {fHeader, fFooter, fBody}) SetFontDefs(type, State.GetFontDefs(type));
  SetInts(ipPaperSize, State.PaperSize());
  SetLayout(State.GetLayout());
  SetOrientation(State.Orientation());
  SetOutputFormat(State.OutputFormat());
  SetStrs(ipStyleURL, State.StyleURL());
  SetStrs(ipTitle, State.Title());
  SetStyleKind(State.StyleKind());
  SetWrapMode(State.WrapMode());
}

void TSessionReportState::BuildMetaReport(IReportStateOwner* /*Report*/, TMetaReport& Meta, TSession& Session)
{
  TReportSessionTexts texts = ReportSessionTexts(Session);
  if (dynamic_cast<const TFileSession*>(&Session)) {
    Meta.Error = std::move(texts.Error);
    Meta.LeftError = std::move(texts.LeftError);
    Meta.RightError = std::move(texts.RightError);
  }
  Meta.Produced = std::move(texts.Produced);
}

void TSessionReportState::SessionInit(TSession& Session)
{
  SetBools(ipInsigIgnored, Session.State().InsigIgnored());
}

void TSessionReportState::Apply(TSession& /*Session*/) {}

std::string TSessionReportState::GetTitleDefault() const { return SessionClass()->ClassTitle(); }

bool TSessionReportState::SupportsPageBreaks() const
{
  return SessionClass()->InheritsFrom(&TFileSession::ClassRec);
}

TReportSessionTexts ReportSessionTexts(const TSession& Session)
{
  TReportSessionTexts texts;
  if (const auto* fileSession = dynamic_cast<const TFileSession*>(&Session)) {
    texts.Error = fileSession->ChangesMessage();
    if (const TFileContent* left = fileSession->GetCon(fsLeft)) texts.LeftError = left->ErrorMsg();
    if (const TFileContent* right = fileSession->GetCon(fsRight)) texts.RightError = right->ErrorMsg();
  }
  texts.Produced = VtDateTimeToStr(VtNow());
  return texts;
}

bool DvReportSelOnly() { return ReportSelOnly.load(); }
void DvSetReportSelOnly(bool Value) { ReportSelOnly.store(Value); }

const TSessionReportStateClassRec* GetSessionReportStateClass(const TSessionClassRec* SessionClass)
{
  if (!SessionClass) return nullptr;
  const TVtPersistentClass named = SessionClass->Info.ReportStateClass;
  if (!named || !named->InheritsFrom(&TSessionReportState::ClassRec)) return nullptr;
  const auto* rec = static_cast<const TSessionReportStateClassRec*>(named);
  return rec->SessionClass == SessionClass ? rec : nullptr;
}

// ---------------------------------------------------------------------------
// TDvReportState

constinit const TVtPersistentClassRec TDvReportState::ClassRec = VtClassRec<TDvReportState>("TDvReportState", [] {
  return VtProps(VtProp<&TDvReportState::FFooterStr, &TDvReportState::SetFooterStr>("FooterStr"));
});

namespace {

const TPrefsClassRegistration<TDvReportState> DvReportStateRegistration(GetStateClasses());
const TPrefsClassRegistration<TMixedReportState> MixedReportStateRegistration(GetStateClasses());

// Sets the child Name's "Value" to Value, adding the child when missing.
void ReportSetChildValue(TVtXMLElement& Element, std::string_view Name, const std::string& Value)
{
  Element.ElementOf(Name, true)->AttrSetVal("Value", Value, false);
}

void ReportRemoveChild(TVtXMLElement& Element, std::string_view Name)
{
  if (TVtXMLElement* child = Element.ElementOf(Name)) child->Free();
}

}  // namespace

void TDvReportState::SetFooterStr(const std::string& Value)
{
  if (FFooterStr == Value) return;
  PropChanging(0, true);
  FFooterStr = Value;
  PropChanging(0, false);
}

void TDvReportState::ValidateAll(TVtSettingsTree& Tree)
{
  TState::ValidateAll(Tree);
  TVtXMLElement* node = Tree.ElementOf(ClassRec.ClassName);
  if (!node || node->ElementOf("Deprecated")) return;
  node->AddElement("Deprecated")->AttrSetVal("Value", "True", false);
  Tree.Modified = true;

  constexpr std::string_view keys[] = {"FooterFontStr", "HeaderFontStr", "StyleURL"};
  std::string texts[3];
  for (int i = 0; i < 3; ++i)
    if (const TVtXMLElement* child = node->ElementOf(keys[i])) texts[i] = child->AttrStr("Value");
  bool wrap = true;
  if (const TVtXMLElement* child = node->ElementOf("HTMLWrap")) wrap = VtStrToBoolDef(child->AttrStr("Value"), true);
  if (texts[0].empty() && texts[1].empty() && texts[2].empty() && wrap) return;

  const TStateClassList& classes = GetStateClasses();
  for (int c = 0; c < classes.Count(); ++c) {
    const TVtPersistentClass cls = classes.Items(c);
    if (!cls->InheritsFrom(&TReportState::ClassRec)) continue;
    TVtXMLElement& element = *Tree.ElementOf(cls->ClassName, true);
    for (int i = 0; i < 3; ++i) {
      if (!texts[i].empty()) ReportSetChildValue(element, keys[i], texts[i]);
      else ReportRemoveChild(element, keys[i]);
    }
    if (wrap) ReportRemoveChild(element, "HTMLWrap");
    else ReportSetChildValue(element, "HTMLWrap", "False");
  }
}

TDvReportState& GetDvReportState()
{
  if (!StateManager) throw EVtAssertionFailed("no state manager");
  return GetInstance<TDvReportState>(*StateManager);
}
