/*
 * Holds the colour, font and element style settings and works out from them how a piece of text, a
 * row or a thumbnail is drawn. Each palette, light and dark, has stored slots, which are read and
 * written, and derived slots, which UpdateDerived recomputes when their source changes. Changes
 * arrive at PropChangingEx, which marks the image groups they touch; PropsChanged then redraws
 * those groups and clears the marks. The colour getters run a chain of rules in which the first
 * colour other than clDefault wins.
 */
#include "DvColors.h"

#include "DvRuntimeVars.h"
#include "VtException.h"
#include "VtSettingsFiler.h"
#include "VtStrProcs.h"

#include <algorithm>
#include <mutex>
#include <span>

namespace {

constexpr std::string_view FileFontStyleNames[] = {"fssInherit", "fssPlain", "fssBold", "fssItalic", "fssBoldItalic"};
constexpr TVtEnumTypeInfo FileFontStyleInfo{"TVtFontStyle", FileFontStyleNames};

// One row per stored slot. The table is indexed directly by TFileColorIndex, so its rows must
// stand in the order of the enumerators. Key is only the middle of the settings name; ColorKey
// adds the rest.
struct TFileColorSlotInfo {
  std::string_view Key;
  TColor Light;
  TColor Dark;
};

// The stored slots: key part and built-in colour of each palette.
constexpr TFileColorSlotInfo FileColorSlots[FileUserColorCount] = {
    {"Aligned", 0xFFFF00, 0xFFFF00},
    {"BG", 0xFFFFFF, 0x1C1C1C},
    {"CurBG", clDefault, clDefault},
    {"CurFG", clDefault, clDefault},
    {"Edited", 0x6CE9FF, 0x1281AB},
    {"FG", 0x000000, 0xD0D0D0},
    {"FindBG", 0xFF6633, 0x00FFFF},
    {"FindFG", 0xFFFFFF, 0x000000},
    {"GutterBG", 0xF0F0F0, 0x333333},
    {"GutterFG", 0x696969, 0xA0A0A0},
    {"HasInsigConflictBG", 0xEEF3FF, 0x0C1B41},
    {"HasInsigDiffBG", 0xFFEEEE, 0x531A18},
    {"HasInsigLeftBG", 0xF9FFE3, 0x2B2B0B},
    {"HasInsigOrphanBG", 0xFFEEFA, 0x330D33},
    {"HasInsigRightBG", 0xFFEEFF, 0x340C34},
    {"HasSigConflictBG", 0xE3E3FF, 0x000041},
    {"HasSigDiffBG", 0xE3E3FF, 0x000041},
    {"HasSigLeftBG", 0xFFFFD5, 0x3E3E0B},
    {"HasSigOrphanBG", 0xFFE3F1, 0x430A43},
    {"HasSigRightBG", 0xFFE3F8, 0x430A43},
    {"Ignored", 0x008000, 0x669933},
    {"InsigDiffBG", clDefault, clDefault},
    {"InsigDiffFG", 0xFF0000, 0xF9AA71},
    {"OutputBG", 0xCFF8FF, 0x103E45},
    {"ReplacedDiffBG", clDefault, clDefault},
    {"ReplacedDiffFG", 0xFF0000, 0xF9AA71},
    {"Saved", 0x9CF5A8, 0x119D23},
    {"SelFocusedBG", 0xF1CDA8, 0x734737},
    {"SelFocusedFG", clDefault, clDefault},
    {"SelUnfocusedBG", 0xF0E2D3, 0x554D48},
    {"SigDiffBG", clDefault, clDefault},
    {"SigDiffFG", 0x0000FF, 0x5555FF},
    {"StripeBG", 0xF9FAF8, 0x252525},
    {"WhitespaceBG", clDefault, clDefault},
    {"WhitespaceFG", 0xA0A0A0, 0x4B4B4B},
};

// In the order of the font properties: entry i names the font ipEditorFont + i, which is how
// PropsRead and PropsWrite pair them.
constexpr std::string_view FileFontKeys[] = {"EditorFontStr", "HexFontStr", "ItemNumFontStr", "ListFontStr"};

// A local static is built on first use, so the lock also works for callers that run during static
// initialisation.
std::mutex& ElementCodesLock()
{
  static std::mutex lock;
  return lock;
}

// Reached only with ElementCodesLock held; readers take a copy through CurrentElementCodes.
TFileElementCodes& ElementCodes()
{
  static TFileElementCodes codes;
  return codes;
}

// Answers a copy, so the callbacks in it are called later without the lock held.
TFileElementCodes CurrentElementCodes()
{
  std::scoped_lock lock(ElementCodesLock());
  return ElementCodes();
}

TColorsImageHooks& ImageHooks()
{
  static TColorsImageHooks hooks;
  return hooks;
}

// The palette of views or reports.
bool PaletteIsDark(TFileColorConditions C)
{
  return C.Contains(fcReport) ? UiDarkReports.load() : UiDarkViews.load();
}

// The current-line colours apply.
bool CurLineApplies(TFileColorConditions C, bool CurOverUnderOnly)
{
  // With CurOverUnderOnly set, the current line is coloured only in a merge or in the over-under
  // layout; without it, fcCur alone is enough.
  return C.Contains(fcCur) && (!CurOverUnderOnly || C.Contains(fcMerge) || C.Contains(fcOverUnder));
}

// A row kind and the slot it takes in a merge and in a two-way comparison,
// where "left" and "right" are orphans and a conflict a plain difference.
struct TFileRowKindSlots {
  TFileColorCondition Condition;
  TFileColorIndex Merge;
  TFileColorIndex TwoWay;
};

// The order is the precedence: a row with both fcHasSigLeft and fcHasInsigConflict takes the
// significant slot, unless that slot holds clDefault. In a two-way comparison left and right share
// the orphan slot.
constexpr TFileRowKindSlots FileRowBackgrounds[] = {
    {fcHasSigConflict, fiHasSigConflictBG, fiHasSigDiffBG},
    {fcHasSigLeft, fiHasSigLeftBG, fiHasSigOrphanBG},
    {fcHasSigRight, fiHasSigRightBG, fiHasSigOrphanBG},
    {fcHasInsigConflict, fiHasInsigConflictBG, fiHasInsigDiffBG},
    {fcHasInsigLeft, fiHasInsigLeftBG, fiHasInsigOrphanBG},
    {fcHasInsigRight, fiHasInsigRightBG, fiHasInsigOrphanBG},
};

// The same kinds in the same precedence, but leading to the derived, stronger marks that the
// thumbnail uses instead of the row backgrounds.
constexpr TFileRowKindSlots FileRowMarks[] = {
    {fcHasSigConflict, fiSigConflict, fiSigDiff},
    {fcHasSigLeft, fiSigLeft, fiSigOrphan},
    {fcHasSigRight, fiSigRight, fiSigOrphan},
    {fcHasInsigConflict, fiInsigConflict, fiInsigDiff},
    {fcHasInsigLeft, fiInsigLeft, fiInsigOrphan},
    {fcHasInsigRight, fiInsigRight, fiInsigOrphan},
};

// A chain of colour rules over one palette: each rule applies only while no
// earlier one gave a colour ("default" gives none).
class TFileColorRules {
public:
  // The palette is settled once here, so every rule of a chain reads the same one even if the
  // atomic switches change meanwhile.
  TFileColorRules(const TFileColors& Colors, TFileColorConditions C) : FColors(Colors), FC(C), FDark(PaletteIsDark(C)) {}

  bool Dark() const { return FDark; }
  bool Found() const { return FResult != clDefault; }
  TColor Result() const { return FResult; }
  void Apply(bool Applies, TFileColorIndex Slot)
  {
    // A slot that holds clDefault leaves the result unset, so the chain simply goes on to the next
    // rule.
    if (!Found() && Applies) FResult = FColors.GetColorsEx(Slot, FDark);
  }
  void ApplyColor(bool Applies, TColor Color)
  {
    if (!Found() && Applies) FResult = Color;
  }
  void ApplyRowKinds(std::span<const TFileRowKindSlots> Kinds)
  {
    const bool merge = FC.Contains(fcMerge);
    for (const TFileRowKindSlots& kind : Kinds) Apply(FC.Contains(kind.Condition), merge ? kind.Merge : kind.TwoWay);
  }

private:
  const TFileColors& FColors;
  TFileColorConditions FC;
  bool FDark;
  TColor FResult = clDefault;
};

// A fields text of an element style: an empty field where the value equals
// the default, unless Force.
std::string ColorFieldOf(TColor Color, TColor Default, bool Force)
{
  // The empty field is read back as the default by PropsReadEx, so a style keeps following the
  // built-in value in the fields where it equals it.
  return Color == Default && !Force ? std::string() : VtColorToStr(Color);
}

}  // namespace

// ---------------------------------------------------------------------------
// Settings classes

constinit const TVtPersistentClassRec TColors::ClassRec = VtClassRec<TColors>("TColors");

TPrefsManager* TColors::GlobalManager() const
{
  // Null until the colours manager has been created.
  return ColorsManager.get();
}

void TColors::PropsChanged()
{
  TInherited::PropsChanged();
  const TColorsImageHooks& hooks = ImageHooks();
  if (!hooks.MadeImageSet) return;
  // Only image sets that have already been made are redrawn, and only their changed groups. This
  // relies on the marks in FImageChanged still being set, so TFileColors::PropsChanged clears them
  // after calling up to here.
  for (const bool dark : {false, true})
    if (TDvImages* images = hooks.MadeImageSet(dark)) UpdateDynImages(*images, dark, true);
}

constinit const TVtPersistentClassRec TDvColors::ClassRec = VtClassRec<TDvColors>("TDvColors", [] {
  return VtProps(VtProp<&TDvColors::ThemeMode, &TDvColors::SetThemeMode>("ThemeMode", DvThemeModeInfo).Default(tmSystem));
});

void TDvColors::SetThemeMode(TDvThemeMode Value)
{
  // Setting the present value again returns before either notification, so listeners see real
  // changes only. The two calls must stay a pair around the assignment.
  if (Value == FThemeMode) return;
  PropChanging(ipThemeMode, true);
  FThemeMode = Value;
  PropChanging(ipThemeMode, false);
}

// ---------------------------------------------------------------------------
// Element colour styles

void DvSetFileElementCodes(const TFileElementCodes& Codes)
{
  std::scoped_lock lock(ElementCodesLock());
  ElementCodes() = Codes;
}

constinit const TVtPersistentClassRec TFileElementColorStyleList::ClassRec =
    VtClassRec<TFileElementColorStyleList>("TFileElementColorStyleList");

// FItems is kept sorted by Element without duplicates, which the binary search needs. Index is set
// in both cases: with elements 0, 2 and 6 stored, looking for 4 answers false with Index 2, the
// place where Put would insert it.
bool TFileElementColorStyleList::Find(std::int32_t Element, int& Index) const
{
  const auto it = std::lower_bound(FItems.begin(), FItems.end(), Element,
                                   [](const TFileElementColorStyleItem& Item, std::int32_t Key) { return Item.Element < Key; });
  Index = static_cast<int>(it - FItems.begin());
  return it != FItems.end() && it->Element == Element;
}

// An element that is not stored has its built-in style, since Put never keeps a style equal to
// that.
TFileColorStyle TFileElementColorStyleList::GetItems(std::int32_t Element) const
{
  int index;
  return Find(Element, index) ? Items(index).Style : GetItemsDefault(Element);
}

TFileColorStyle TFileElementColorStyleList::GetItemsDefault(std::int32_t Element)
{
  TFileColorStyle style;
  switch (Element) {
    case 0:  // keyword
      style.FontStyle = fssBold;
      // The pairs hold the light palette's colour first and the dark one's second; GetItemsEx
      // indexes them with the Dark flag.
      style.FG = {clDefault, 0xFFFFFF};
      break;
    case 2:  // number
      style.FG = {0x69922E, 0x9CB872};
      break;
    case 3:  // string
      style.FG = {0x26773A, 0x72B895};
      break;
    case 4:  // compiler directive
      style.FG = {0x171768, 0x40519F};
      break;
    case 6:  // comment
      style.FG = {0x416A78, 0x667B80};
      break;
    default:
      break;
  }
  return style;
}

// Stores a style without notifying, for SetItems, which does that itself, and for reading. The
// list holds deviations only: putting the built-in style removes the entry, or does nothing when
// there is none.
void TFileElementColorStyleList::Put(std::int32_t Element, const TFileColorStyle& Style)
{
  int index;
  const bool found = Find(Element, index);
  const auto at = FItems.begin() + index;
  if (Style == GetItemsDefault(Element)) {
    if (found) FItems.erase(at);
  } else if (found) {
    at->Style = Style;
  } else {
    // Growing the storage invalidates the iterator taken above, so the insertion point is computed
    // again from the index.
    if (FItems.size() == FItems.capacity()) FItems.reserve(static_cast<std::size_t>(VtNewLength(static_cast<int>(FItems.size()), 10)));
    FItems.insert(FItems.begin() + index, TFileElementColorStyleItem{Element, Style});
  }
}

void TFileElementColorStyleList::SetItems(std::int32_t Element, const TFileColorStyle& Style)
{
  // Compares with the effective style, so setting the built-in style on an element that is not
  // stored changes and reports nothing.
  if (GetItems(Element) == Style) return;
  Changing(true);
  Put(Element, Style);
  Changing(false);
}

TVtColorStyle TFileElementColorStyleList::GetItemsEx(std::int32_t Element, bool Dark) const
{
  const TFileColorStyle style = GetItems(Element);
  return {style.FG[Dark], style.BG[Dark], style.FontStyle};
}

TVtColorStyle TFileElementColorStyleList::GetReportItems(std::int32_t Element) const
{
  return GetItemsEx(Element, UiDarkReports);
}

// The cast is unchecked: Source must be a list of this same class. Its items are already sorted,
// so they are copied as they are.
void TFileElementColorStyleList::AssignEx(const TVtPersistentList& Source)
{
  FItems = static_cast<const TFileElementColorStyleList&>(Source).FItems;
}

void TFileElementColorStyleList::PropsReadEx(TVtSettingsFiler& Filer)
{
  const TFileElementCodes codes = CurrentElementCodes();
  // Without the code table, stored items cannot be matched to elements, and the list is left as it
  // was.
  if (!codes.CodeToElement) return;
  for (bool found = Filer.First(); found; found = Filer.Next()) {
    if (Filer.GetCurId() != "Item") continue;
    Filer.Down();
    const std::string code = Filer.ReadStr("ElementStr", {});
    const std::string value = Filer.ReadStr("ValueStr", {});
    // Leaves the item before any test can skip it; otherwise the next step of the loop would start
    // one level too deep.
    Filer.Up();
    const std::int32_t element = codes.CodeToElement(code);
    // A code that the table does not know is skipped, and the remaining items are still read.
    if (element < 0) continue;
    const TFileColorStyle def = GetItemsDefault(element);
    // The fields are light text, light background, font style, dark text and dark background, the
    // order PropsWriteEx uses. Each is parsed with the element's built-in value as its fallback.
    const std::vector<std::string> fields = VtStrToFields(value, 5);
    TFileColorStyle style;
    style.FG[0] = VtStrToColorDef(fields[0], def.FG[0]);
    style.BG[0] = VtStrToColorDef(fields[1], def.BG[0]);
    style.FontStyle = VtStrToFontStyleDef(fields[2], def.FontStyle);
    style.FG[1] = VtStrToColorDef(fields[3], def.FG[1]);
    style.BG[1] = VtStrToColorDef(fields[4], def.BG[1]);
    // Items come in the order of their codes, not of their element numbers, so each goes through
    // Put to keep FItems sorted. A later item for the same element replaces the earlier one.
    Put(element, style);
  }
}

void TFileElementColorStyleList::PropsWriteEx(TVtSettingsFiler& Filer) const
{
  const TFileElementCodes codes = CurrentElementCodes();
  if (!codes.GetCode) return;
  std::vector<std::pair<std::string, const TFileElementColorStyleItem*>> byCode;
  byCode.reserve(FItems.size());
  // The pointers into FItems stay valid because nothing changes the list while it is being
  // written.
  for (const TFileElementColorStyleItem& item : FItems) byCode.emplace_back(codes.GetCode(item.Element), &item);
  // Sorting by code makes the written order independent of the element numbers; entries with equal
  // codes keep their element order.
  std::stable_sort(byCode.begin(), byCode.end(), [](const auto& A, const auto& B) { return A.first < B.first; });
  // Forcing fills in the fields that equal the default. It adds no items: elements with their
  // built-in style are not in FItems.
  const bool force = Filer.WriteAll();
  for (const auto& [code, item] : byCode) {
    const TFileColorStyle def = GetItemsDefault(item->Element);
    const TFileColorStyle& style = item->Style;
    Filer.WriteAdd("Item");
    Filer.Down();
    Filer.WriteStr("ElementStr", code, {});
    Filer.WriteStr("ValueStr",
                   VtFieldsToStr({ColorFieldOf(style.FG[0], def.FG[0], force), ColorFieldOf(style.BG[0], def.BG[0], force),
                                  VtFontStyleToStrDef(style.FontStyle, def.FontStyle, force),
                                  ColorFieldOf(style.FG[1], def.FG[1], force), ColorFieldOf(style.BG[1], def.BG[1], force)}),
                   {});
    Filer.Up();
  }
}

void TFileElementColorStyleList::PropsDummy()
{
  TInherited::PropsDummy();
  TFileColorStyle dummy;
  dummy.BG = {0x0000FF, 0x0000FF};
  dummy.FG = {0x0000FF, 0x0000FF};
  dummy.FontStyle = fssBold;
  Put(0, dummy);
  Put(1, dummy);
  // Elements 0 and 1 are filled above without the code table; the named dummy elements need it and
  // are passed over when it does not know them.
  const TFileElementCodes codes = CurrentElementCodes();
  if (!codes.CodeToElement) return;
  for (const std::string_view code : {"Dummy", "ADummy"})
    if (const std::int32_t element = codes.CodeToElement(code); element >= 0) Put(element, dummy);
}

// ---------------------------------------------------------------------------
// File colours

constinit const TVtPersistentClassRec TFileColors::ClassRec = VtClassRec<TFileColors>("TFileColors", [] {
  // Colours and fonts are missing here because PropsRead and PropsWrite handle them under keys of
  // their own. The font style defaults must agree with GetFontStylesDefault, which repeats them.
  return VtProps(VtBoolsProp("CurOverUnderOnly", ipCurOverUnderOnly).Default(false),
                 VtProp<&TFileColors::FElementPSs>("ElementPSs"),
                 VtProp<&TFileColors::GetFontStyles, &TFileColors::SetFontStyles>("InsigDiffFontStyle", ipInsigDiffFontStyle,
                                                                                 FileFontStyleInfo)
                     .Default(fssInherit),
                 VtProp<&TFileColors::GetFontStyles, &TFileColors::SetFontStyles>(
                     "ReplacedDiffFontStyle", ipReplacedDiffFontStyle, FileFontStyleInfo)
                     .Default(fssItalic),
                 VtBoolsProp("SelSystem", ipSelSystem).Default(false),
                 VtProp<&TFileColors::GetFontStyles, &TFileColors::SetFontStyles>("SigDiffFontStyle", ipSigDiffFontStyle,
                                                                                 FileFontStyleInfo)
                     .Default(fssInherit),
                 VtBoolsProp("UseStripes", ipUseStripes).Default(false));
});

TFileColors::TFileColors(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner), FElementPSs(std::make_unique<TFileElementColorStyleList>(this))
{
  // The colour array holds the light palette and then the dark one, FileColorCount slots each; the
  // 3 matches the three switches registered above.
  SetArrayLengths(3, 2 * FileColorCount, 0, 0);
  for (int i = 0; i < 4; ++i) FFontDefs[static_cast<std::size_t>(i)] = GetFontDefsDefault(ipEditorFont + i);
  for (const bool dark : {false, true}) {
    for (int slot = 0; slot < FileUserColorCount; ++slot)
      SetColorsEx(GetPropIndex(static_cast<TFileColorIndex>(slot), dark), GetColorsExDefault(static_cast<TFileColorIndex>(slot), dark));
    // Derived slots start as clDefault and get their values from the derivations below, which need
    // all the stored colours in place.
    for (int slot = FileUserColorCount; slot < FileColorCount; ++slot)
      SetColorsEx(GetPropIndex(static_cast<TFileColorIndex>(slot), dark), clDefault);
    // Every derivation once, and the one of a derived slot after its source.
    for (int slot = 0; slot < FileUserColorCount; ++slot) UpdateDerived(static_cast<TFileColorIndex>(slot), dark);
    UpdateDerived(fiSigDiff, dark);
  }
  // No image group counts as changed at the start, whatever the derivations above have marked.
  for (auto& palette : FImageChanged)
    for (bool& flag : palette) flag = false;
}

TFileColors::~TFileColors() = default;

TColor TFileColors::GetColorsExDefault(TFileColorIndex Slot, bool Dark)
{
  // Derived slots have no row in the table, so this test also guards the index below.
  if (Slot >= FileUserColorCount) return clDefault;
  const TFileColorSlotInfo& info = FileColorSlots[Slot];
  return Dark ? info.Dark : info.Light;
}

bool TFileColors::CanBeDefault(TFileColorIndex Slot)
{
  // The light colour answers for both palettes, because each row of the table has clDefault in
  // both of its colours or in neither.
  return Slot >= FileUserColorCount || FileColorSlots[Slot].Light == clDefault;
}

// Keeps clDefault out of slots that need a real colour: in the dark palette, clDefault for the BG
// slot becomes 0x1C1C1C, while for CurBG it is stored as it is.
void TFileColors::SetColorsEx2(TFileColorIndex Slot, bool Dark, TColor Color)
{
  if (Color == clDefault && !CanBeDefault(Slot)) Color = GetColorsExDefault(Slot, Dark);
  SetColors(GetPropIndex(Slot, Dark), Color);
}

TColor TFileColors::GetViewColors(TFileColorIndex Slot) const
{
  return GetColorsEx(Slot, UiDarkViews);
}

bool TFileColors::GetColorIndex(std::int32_t PropIndex, TFileColorIndex& Slot, bool& Dark)
{
  // Relies on the property numbers running in one block: light colours, dark colours, then the
  // fonts. Slot and Dark are left unset when the property is no colour.
  if (PropIndex < ipLightColors || PropIndex >= ipEditorFont) return false;
  Dark = PropIndex >= ipDarkColors;
  Slot = static_cast<TFileColorIndex>(PropIndex - (Dark ? ipDarkColors : ipLightColors));
  return true;
}

// True only for a colour of the palette the views use now. Slot is also written for a colour of
// the other palette, so callers must go by the answer.
bool TFileColors::GetViewColorIndex(std::int32_t PropIndex, TFileColorIndex& Slot)
{
  bool dark;
  return GetColorIndex(PropIndex, Slot, dark) && dark == UiDarkViews;
}

// Only for stored slots, since the table has no rows beyond them. The BG slot gives BGColor in the
// light palette and DarkBGColor in the dark one.
std::string TFileColors::ColorKey(TFileColorIndex Slot, bool Dark)
{
  std::string key = Dark ? "Dark" : "";
  key += FileColorSlots[Slot].Key;
  key += "Color";
  return key;
}

const TVtFontDef& TFileColors::GetFontDefs(std::int32_t Index) const
{
  // An index below ipEditorFont wraps to a huge unsigned number, so at() throws for it just as it
  // does for one past the last font.
  return FFontDefs.at(static_cast<std::size_t>(Index - ipEditorFont));
}

void TFileColors::SetFontDefs(std::int32_t Index, const TVtFontDef& Def)
{
  SetNotified(Index, FFontDefs.at(static_cast<std::size_t>(Index - ipEditorFont)), Def);
}

TVtFontDef TFileColors::GetFontDefsDefault(std::int32_t Index)
{
  switch (Index) {
    case ipItemNumFont: {
      TVtFontDef def;
      def.Name = "Terminal";
      def.Size = 7;
      return def;
    }
    case ipListFont:
      return VtIconFontDef();
    default:
      return VtFixedPitchFontDef(fsNormal);
  }
}

TVtFontStyle TFileColors::GetFontStyles(std::int32_t Index) const
{
  return FFontStyles.at(static_cast<std::size_t>(Index - ipInsigDiffFontStyle));
}

void TFileColors::SetFontStyles(std::int32_t Index, TVtFontStyle Style)
{
  SetNotified(Index, FFontStyles.at(static_cast<std::size_t>(Index - ipInsigDiffFontStyle)), Style);
}

TVtFontStyle TFileColors::GetFontStylesDefault(std::int32_t Index)
{
  switch (Index) {
    case ipInsigDiffFontStyle:
    case ipSigDiffFontStyle:
      return fssInherit;
    case ipReplacedDiffFontStyle:
      return fssItalic;
    default:
      return fssPlain;
  }
}

// The order of the rules is the precedence: selection, current line, element, differences within
// the line, output, row kind, whitespace, stripe, plain background. In the light palette with
// built-in colours, text with fcSigDiff in a two-way row with fcHasSigLeft finds fiSigDiffBG at
// clDefault and goes on to the orphan background, 0xFFE3F1.
TColor TFileColors::GetBGColor(TFileColorConditions C, std::int32_t Element) const
{
  TFileColorRules rules(*this, C);
  if (C.Contains(fcSel)) {
    // A find match is shown as focused even when the view is not active.
    const bool focused = C.Contains(fcActive) || C.Contains(fcFind);
    rules.Apply(C.Contains(fcFind), fiFindBG);
    rules.ApplyColor(SelSystem(), focused ? clHighlight : clInactiveCaption);
    rules.Apply(true, focused ? fiSelBG : fiSelUnfocusedBG);
  }
  rules.Apply(CurLineApplies(C, CurOverUnderOnly()), fiCurBG);
  // An Element of -1 means none. An element whose background is clDefault gives no colour, and the
  // difference and row rules below still apply.
  if (Element != -1) rules.ApplyColor(true, FElementPSs->GetItemsEx(Element, rules.Dark()).BkColor);
  rules.Apply(C.Contains(fcSigDiff), fiSigDiffBG);
  rules.Apply(C.Contains(fcReplacedDiff), fiReplacedDiffBG);
  rules.Apply(C.Contains(fcInsigDiff), fiInsigDiffBG);
  rules.Apply(C.Contains(fcOutput), fiOutputBG);
  rules.ApplyRowKinds(FileRowBackgrounds);
  rules.Apply(C.Contains(fcWhitespace), fiWhitespaceBG);
  rules.Apply(UseStripes() && C.Contains(fcStripe), fiStripeBG);
  // With fcAllowInherit the result can be clDefault, which the caller then has to resolve; without
  // it the plain background ends the chain.
  rules.Apply(!C.Contains(fcAllowInherit), fiBG);
  return rules.Result();
}

// Parallel to GetBGColor, but output, row kinds and stripes do not affect the text colour.
TColor TFileColors::GetFGColor(TFileColorConditions C, std::int32_t Element) const
{
  TFileColorRules rules(*this, C);
  if (C.Contains(fcSel)) {
    const bool focused = C.Contains(fcActive) || C.Contains(fcFind);
    rules.Apply(C.Contains(fcFind), fiFindFG);
    rules.ApplyColor(SelSystem(), focused ? clHighlightText : clInactiveCaptionText);
    // This slot is clDefault by built-in value, so selected text normally keeps its own colour: a
    // selected significant difference in the light palette stays 0x0000FF.
    rules.Apply(true, fiSelFG);
  }
  rules.Apply(CurLineApplies(C, CurOverUnderOnly()), fiCurFG);
  if (Element != -1) rules.ApplyColor(true, FElementPSs->GetItemsEx(Element, rules.Dark()).TextColor);
  rules.Apply(C.Contains(fcSigDiff), fiSigDiffFG);
  rules.Apply(C.Contains(fcReplacedDiff), fiReplacedDiffFG);
  rules.Apply(C.Contains(fcInsigDiff), fiInsigDiffFG);
  rules.Apply(C.Contains(fcWhitespace), fiWhitespaceFG);
  rules.Apply(!C.Contains(fcAllowInherit), fiFG);
  return rules.Result();
}

TVtFontStyle TFileColors::GetFontStyleEx(TFileColorConditions C, std::int32_t FontIndex, std::int32_t Element) const
{
  TVtFontStyle result = Element != -1 ? FElementPSs->GetItems(Element).FontStyle : fssInherit;
  // Unlike the colour rules, only the first matching kind of difference is asked. Text with both
  // fcSigDiff and fcReplacedDiff takes the significant style; if that is fssInherit, the font's
  // own style follows, not the italic of replaced text.
  if (result == fssInherit) {
    if (C.Contains(fcSigDiff)) result = GetFontStyles(ipSigDiffFontStyle);
    else if (C.Contains(fcReplacedDiff)) result = GetFontStyles(ipReplacedDiffFontStyle);
    else if (C.Contains(fcInsigDiff)) result = GetFontStyles(ipInsigDiffFontStyle);
  }
  if (result == fssInherit) result = GetFontDefs(FontIndex).Style;
  // As with the colours, an unresolved style is left to the caller only when fcAllowInherit is
  // given.
  if (result == fssInherit && !C.Contains(fcAllowInherit)) result = fssPlain;
  return result;
}

TFontStyles TFileColors::GetFontStyle(TFileColorConditions C, std::int32_t FontIndex, std::int32_t Element) const
{
  return VtFontStyleToSet(GetFontStyleEx(C, FontIndex, Element), {});
}

TColor TFileColors::GetDiagonalColor(TFileColorConditions C, bool Dimmed, std::int32_t Element) const
{
  const bool dark = PaletteIsDark(C);
  return VtDiagonalColor(GetFGColor(C, Element), GetBGColor(C, Element), GetColorsEx(fiBG, dark), dark, Dimmed);
}

// One colour for a whole row, from the derived marks. Output comes first, and differences within
// the line play no part.
TColor TFileColors::GetThumbnailColor(TFileColorConditions C) const
{
  TFileColorRules rules(*this, C);
  rules.Apply(C.Contains(fcOutput), fiOutput);
  rules.ApplyRowKinds(FileRowMarks);
  rules.Apply(!C.Contains(fcAllowInherit), fiBG);
  return rules.Result();
}

TUiDrawSegDynArray TFileColors::GetSegs(const TFileSegDynArray& Runs, TFileColorConditions C, std::int32_t FontIndex) const
{
  TUiDrawSegDynArray segs;
  segs.reserve(Runs.size());
  for (const TFileSeg& run : Runs) {
    // Each run starts from a fresh copy of the row's conditions, so the kind of one run does not
    // carry over to the next.
    TFileColorConditions c = C;
    if (run.Diff == diffInsig) c.Include(fcInsigDiff);
    else if (run.Diff == diffReplaced) c.Include(fcReplacedDiff);
    else if (run.Diff == diffSig) c.Include(fcSigDiff);
    // Only the first byte decides, so a run counts as whitespace or as text as a whole. The
    // difference rules come before the whitespace ones, so a changed blank shows its difference
    // colours where those are set.
    if (!run.Text.empty() && (run.Text[0] == '\t' || run.Text[0] == '\n' || run.Text[0] == '\r' || run.Text[0] == ' '))
      c.Include(fcWhitespace);
    segs.push_back({GetBGColor(c, -1), GetFGColor(c, -1), GetFontStyle(c, FontIndex, -1), run.Text});
  }
  return segs;
}

// Recomputes the slots that depend directly on Slot; a slot that nothing depends on falls to the
// default case. When the change of a derived slot reaches PropChangingEx, this runs again for it,
// which is how the underline colour follows fiSigDiff. The chain ends there, as fiDiffUnderline
// has no case.
void TFileColors::UpdateDerived(TFileColorIndex Slot, bool Dark)
{
  const auto set = [&](TFileColorIndex Derived, TColor Value) { SetColors(GetPropIndex(Derived, Dark), Value); };
  const auto get = [&](TFileColorIndex Source) { return GetColorsEx(Source, Dark); };
  switch (Slot) {
    // Both colours lead here because either can change the choice: the text colour is taken when
    // the comparison's answer equals Dark, otherwise the background.
    case fiBG:
    case fiFG:
      set(fiNoDiff, VtIsDarkerColor(get(fiBG), get(fiFG)) == Dark ? get(fiFG) : get(fiBG));
      break;
    // The derived slots must stand in the same order as these backgrounds, because the offset is
    // carried over: fiHasInsigDiffBG is 1 past fiHasInsigConflictBG and so sets fiInsigConflict +
    // 1. The significant group below works the same way.
    case fiHasInsigConflictBG:
    case fiHasInsigDiffBG:
    case fiHasInsigLeftBG:
    case fiHasInsigOrphanBG:
    case fiHasInsigRightBG:
      set(static_cast<TFileColorIndex>(fiInsigConflict + (Slot - fiHasInsigConflictBG)), DerivedColor(get(Slot), Dark, 0));
      break;
    case fiHasSigConflictBG:
    case fiHasSigDiffBG:
    case fiHasSigLeftBG:
    case fiHasSigOrphanBG:
    case fiHasSigRightBG:
      set(static_cast<TFileColorIndex>(fiSigConflict + (Slot - fiHasSigConflictBG)), DerivedColor(get(Slot), Dark, 0));
      break;
    case fiOutputBG:
      set(fiOutput, DerivedColor(get(fiOutputBG), Dark, 0));
      break;
    // Depends on SelSystem as well as on the colour, so PropChangingEx also comes here when that
    // switch changes.
    case fiSelBG:
      set(fiSel, SelSystem() ? clHighlight : get(fiSelBG));
      break;
    case fiSigDiff:
      set(fiDiffUnderline, VtDimColor(get(fiSigDiff), Dark ? 25 : 50, get(fiBG)));
      break;
    default:
      break;
  }
}

// Only sets marks; they add up over several changes until PropsChanged clears them. The slots
// named here are derived ones, so a stored colour such as fiHasSigLeftBG marks its images through
// the slot computed from it.
void TFileColors::MarkImages(TFileColorIndex Slot, bool Dark)
{
  bool* flags = FImageChanged[Dark];
  if (Slot == fiNoDiff || Slot == fiSel || Slot == fiSigLeft || Slot == fiSigRight) flags[igGutter] = true;
  if (Slot == fiInsigDiff || Slot == fiInsigOrphan || Slot == fiNoDiff || Slot == fiSigDiff || Slot == fiSigOrphan)
    flags[igHeader] = true;
  // The range test depends on the order of the enumerators from fiSel to fiSigRight; a slot added
  // between them also redraws the main images.
  if (Slot == fiNoDiff || (Slot >= fiSel && Slot <= fiSigRight)) flags[igMain] = true;
}

void TFileColors::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TInherited::PropChangingEx(Path, AChanging);
  // Acts after the change, when the new value can be read, and only on properties of this object
  // itself: a longer path belongs to something nested, such as an element style.
  if (AChanging || Path.size() != 1) return;
  TFileColorIndex slot;
  bool dark;
  if (GetColorIndex(Path[0], slot, dark)) {
    MarkImages(slot, dark);
    UpdateDerived(slot, dark);
  } else if (Path[0] == ipSelSystem) {
    // The system selection switch serves both palettes, so fiSel is derived again in each.
    UpdateDerived(fiSelBG, false);
    UpdateDerived(fiSelBG, true);
  }
}

bool TFileColors::PropModified(std::int32_t Index) const
{
  TFileColorIndex slot;
  bool dark;
  // Derived colours follow the stored ones; their changes are no edits.
  return !GetColorIndex(Index, slot, dark) || slot < FileUserColorCount;
}

// Tells which property a child object is, so that a change inside the element styles can be traced
// to ipElementPSs.
std::int32_t TFileColors::PropIndexOf(const void* Child) const
{
  return Child == FElementPSs.get() ? ipElementPSs : TInherited::PropIndexOf(Child);
}

void TFileColors::UpdateDynImages(TDvImages& Images, bool Dark, bool OnlyChanged)
{
  const auto draw = ImageHooks().DrawFileImages;
  // Without a drawing hook there is nothing to draw with, and the images stay as they are.
  if (!draw) return;
  for (const TFileImageGroup group : {igGutter, igHeader, igMain})
    if (!OnlyChanged || ImageGroupChanged(group, Dark)) draw(Images, group, *this, Dark);
}

void TFileColors::PropsChanged()
{
  // The inherited call redraws the marked groups, so the marks may be cleared only after it;
  // clearing them first would leave the images with the old colours.
  TInherited::PropsChanged();
  for (auto& palette : FImageChanged)
    for (bool& flag : palette) flag = false;
}

void TFileColors::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  for (const bool dark : {false, true})
    for (int i = 0; i < FileUserColorCount; ++i) {
      const auto slot = static_cast<TFileColorIndex>(i);
      // Goes through SetColorsEx2 so that a clDefault from the settings cannot reach a slot that
      // needs a real colour. Derived slots are not read.
      SetColorsEx2(slot, dark, Filer.ReadColor(ColorKey(slot, dark), GetColorsExDefault(slot, dark)));
    }
  for (int i = 0; i < 4; ++i) {
    const TVtFontDef def = GetFontDefsDefault(ipEditorFont + i);
    // The built-in font of the same index is the base for what the stored text says.
    SetFontDefs(ipEditorFont + i, VtStrToFontDefEx(Filer.ReadStr(std::string(FileFontKeys[i]), {}), def));
  }
}

void TFileColors::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  for (const bool dark : {false, true})
    for (int i = 0; i < FileUserColorCount; ++i) {
      const auto slot = static_cast<TFileColorIndex>(i);
      // Key and default are formed exactly as in PropsRead; the two must change together, or
      // stored colours would no longer be found.
      Filer.WriteColor(ColorKey(slot, dark), GetColorsEx(slot, dark), GetColorsExDefault(slot, dark));
    }
  for (int i = 0; i < 4; ++i) {
    const TVtFontDef def = GetFontDefsDefault(ipEditorFont + i);
    Filer.WriteStr(std::string(FileFontKeys[i]), VtFontDefToStrDef(GetFontDefs(ipEditorFont + i), def, Filer.WriteAll()), {});
  }
}

// ---------------------------------------------------------------------------
// The colours file

TColorsClassList& GetColorsClasses()
{
  // Built on first use, because the registrations below call this during static initialisation.
  static TColorsClassList list;
  return list;
}

// Constructing these objects enters the classes in the list, before main runs in an ordinary
// program.
const TPrefsClassRegistration<TDvColors> TDvColorsRegistration(GetColorsClasses());
const TPrefsClassRegistration<TFileColors> TFileColorsRegistration(GetColorsClasses());

TColorsManager::TColorsManager() : TPrefsManager(skColors, GetColorsClasses()) {}

void TColorsManager::ImageManagerLoaded(void*, TDvImages& Images, bool Dark)
{
  // A newly loaded set has no earlier drawing to keep, so every group is drawn whatever the marks
  // say. Settings objects that are not TColors are passed over.
  ForEach([&](TPrefs& Prefs) {
    if (auto* colors = dynamic_cast<TColors*>(&Prefs)) colors->UpdateDynImages(Images, Dark, false);
  });
}

// Owns the settings objects. Until it is set, GetFileColors and GetDvColors throw instead of
// answering a reference.
std::unique_ptr<TColorsManager> ColorsManager;

void ColorsSetImageHooks(const TColorsImageHooks& Hooks)
{
  ImageHooks() = Hooks;
}

const TColorsImageHooks& ColorsImageHooks()
{
  return ImageHooks();
}

TFileColors& GetFileColors()
{
  if (!ColorsManager) throw EVtAssertionFailed("The file colours were asked for before the colours manager exists");
  return GetInstance<TFileColors>(*ColorsManager);
}

TDvColors& GetDvColors()
{
  if (!ColorsManager) throw EVtAssertionFailed("The theme was asked for before the colours manager exists");
  return GetInstance<TDvColors>(*ColorsManager);
}

// Makes a mark colour out of a row background. The background clDefault has nothing to compute
// from and gives Fallback, which is 0 in the calls from UpdateDerived.
TColor DerivedColor(TColor Color, bool Dark, TColor Fallback)
{
  if (Color == clDefault) return Fallback;
  return Dark ? VtBoostContrast(Color, true) : VtLimitColor(Color, 192, 255, 64, 160);
}

// Adds at most one row kind, from the first test that holds, with the significant kinds ahead of
// the purely insignificant ones; conditions already in the set stay. A side that is neither left
// nor right can only get a conflict. In a two-way comparison modSigLeft on the left adds
// fcHasSigConflict, which FileRowBackgrounds turns into the plain difference background, while in
// a merge it adds fcHasSigLeft.
void FileColorConditionsUpdate(TFileColorConditions& Conditions, TFileMods Mods, TFileInSide Side, bool Merge)
{
  const bool left = Side == fsLeft;
  const bool right = Side == fsRight;
  const auto add = [&](TFileColorCondition Condition) { Conditions.Include(Condition); };
  // Of the mixed kinds, each side takes its own half: modSigLeftInsigRight gives fcHasSigLeft on
  // the left and fcHasInsigRight on the right. Changes that are the same on both sides use the
  // left kind for both, so the two rows match in colour.
  if (Mods.Contains(modSigDiff)) add(fcHasSigConflict);
  else if (Mods.Contains(modSigSimilar) && (left || right)) add(left ? fcHasSigLeft : fcHasSigRight);
  else if (Mods.Contains(modSigSame) && (left || right)) add(fcHasSigLeft);
  else if (Mods.Contains(modSigLeftInsigRight) && (left || right)) add(left ? fcHasSigLeft : fcHasInsigRight);
  else if (Mods.Contains(modSigRightInsigLeft) && (left || right)) add(left ? fcHasInsigLeft : fcHasSigRight);
  else if (Mods.Contains(modSigLeft) && left) add(Merge ? fcHasSigLeft : fcHasSigConflict);
  else if (Mods.Contains(modSigRight) && right) add(Merge ? fcHasSigRight : fcHasSigConflict);
  else if (Mods.Contains(modInsigDiff)) add(fcHasInsigConflict);
  else if (Mods.Contains(modInsigSame) && (left || right)) add(fcHasInsigLeft);
  else if (Mods.Contains(modInsigLeft) && left) add(Merge ? fcHasInsigLeft : fcHasInsigConflict);
  else if (Mods.Contains(modInsigRight) && right) add(Merge ? fcHasInsigRight : fcHasInsigConflict);
}
