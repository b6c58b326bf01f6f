#include "DirColors.h"

#include "DvRuntimeVars.h"
#include "VtException.h"
#include "VtSettingsFiler.h"

namespace {

struct TDirColorSlotInfo {
  std::string_view Key;
  TColor Light;
  TColor Dark;
};

constexpr TDirColorSlotInfo DirColorSlots[DirUserColorCount] = {
    {"BG", 0xFFFFFF, 0x1C1C1C},
    {"ConflictBG", 0xE3E3FF, 0x000041},
    {"ConflictFG", 0x0000FF, 0x5555FF},
    {"DiffBG", clDefault, clDefault},
    {"DiffFG", 0x0000FF, 0x5555FF},
    {"DisjointFG", 0xFFFF00, 0xFFFF00},
    {"FG", 0x000000, 0xE6E6E6},
    {"FilteredBG", 0xF3F2EB, 0x2D291E},
    {"FilteredFG", 0x808000, 0xDCDC96},
    {"FolderInfoFG", 0x969696, 0x606060},
    {"LeftBG", 0xFFFFD5, 0x3E3E0B},
    {"LeftFG", 0xBFBF00, 0xDDDD00},
    {"Log", 0xEDE7E3, 0x070707},
    {"MergeableBG", 0xD5EAFF, 0x001F4D},
    {"MergeableFG", 0x006AD5, 0x0066FF},
    {"NewerBG", clDefault, clDefault},
    {"NewerFG", 0x0000FF, 0x5555FF},
    {"OlderBG", clDefault, clDefault},
    {"OlderFG", 0x808080, 0x808080},
    {"OrphanBG", clDefault, clDefault},
    {"OrphanFG", 0xD5006A, 0xFF86A7},
    {"RightBG", 0xFFE3F8, 0x430A43},
    {"RightFG", 0xD5009F, 0xE850EF},
    {"SameBG", clDefault, clDefault},
    {"SameFG", clDefault, clDefault},
    {"SelFocusedBG", 0xF1CDA8, 0x634032},
    {"SelFocusedFG", clDefault, clDefault},
    {"SelUnfocusedBG", 0xF0E2D3, 0x554D48},
    {"StripeBG", 0xF9FAF8, 0x252525},
    {"UnknownBG", clDefault, clDefault},
    {"Unknown", 0x00CCFF, 0x00CCFF},
    {"UnknownFG", 0x808080, 0x808080},
};

// A derived slot and the text and background colours it is made from.
struct TDirDerivedSlot {
  TDirColorIndex Derived;
  TDirColorIndex FG;
  TDirColorIndex BG;
};

constexpr TDirDerivedSlot DirDerivedSlots[] = {
    {diConflict, diConflictFG, diConflictBG}, {diDiff, diDiffFG, diDiffBG},
    {diFiltered, diFilteredFG, diFilteredBG}, {diLeft, diLeftFG, diLeftBG},
    {diMergeable, diMergeableFG, diMergeableBG}, {diNewer, diNewerFG, diNewerBG},
    {diOlder, diOlderFG, diOlderBG},          {diOrphan, diOrphanFG, diOrphanBG},
    {diRight, diRightFG, diRightBG},          {diSame, diSameFG, diSameBG},
};

// The slots that always have a colour of their own.
bool DirSlotNeverDefault(TDirColorIndex Slot)
{
  switch (Slot) {
    case diBG: case diDisjointFG: case diFG: case diFolderInfoFG: case diLog: case diSelBG:
    case diSelUnfocusedBG: case diStripeBG: case diUnknown:
      return true;
    default:
      return false;
  }
}

// A chain of colour rules over one palette: a rule applies only while no
// earlier one gave a colour ("default" gives none).
class TDirColorRules {
public:
  TDirColorRules(const TDirColors& Colors, TDirColorConditions C)
      : FColors(Colors), FC(C), FDark(C.Contains(dcReport) ? UiDarkReports.load() : UiDarkViews.load())
  {}

  TColor Result() const { return FResult; }
  void Apply(bool Applies, TDirColorIndex Slot)
  {
    if (FResult == clDefault && Applies) FResult = FColors.GetColorsEx(Slot, FDark);
  }
  void ApplyColor(bool Applies, TColor Color)
  {
    if (FResult == clDefault && Applies) FResult = Color;
  }
  // Condition takes the merge slot in a merge, else the two-way slot.
  void ApplyKind(TDirColorCondition Condition, TDirColorIndex Merge, TDirColorIndex TwoWay)
  {
    Apply(FC.Contains(Condition), FC.Contains(dcMerge) ? Merge : TwoWay);
  }

private:
  const TDirColors& FColors;
  TDirColorConditions FC;
  bool FDark;
  TColor FResult = clDefault;
};

}  // namespace

constinit const TVtPersistentClassRec TDirColors::ClassRec = VtClassRec<TDirColors>("TDirColors", [] {
  return VtProps(VtBoolsProp("CenterGradient", ipCenterGradient).Default(true),
                 VtBoolsProp("ColoredFolders", ipColoredFolders).Default(true),
                 VtBoolsProp("LogSystem", ipLogSystem).Default(true),
                 VtBoolsProp("SelSystem", ipSelSystem).Default(false),
                 VtBoolsProp("UseStripes", ipUseStripes).Default(true));
});

TDirColors::TDirColors(TVtPersistent* AOwner) : TVtPersistentOf(AOwner), FFontDef(VtIconFontDef())
{
  SetArrayLengths(5, 2 * DirColorCount, 0, 0);
  for (const std::int32_t flag : {ipCenterGradient, ipColoredFolders, ipLogSystem, ipUseStripes}) SetBoolsEx(flag, true);
  for (const bool dark : {false, true}) {
    for (int slot = 0; slot < DirColorCount; ++slot) {
      const auto s = static_cast<TDirColorIndex>(slot);
      SetColorsEx(GetPropIndex(s, dark), GetColorsExDefault(s, dark));
    }
    UpdateDerived(diFG, dark);
  }
  for (auto& palette : FImageChanged)
    for (bool& flag : palette) flag = false;
}

void TDirColors::SetFontDef(const TVtFontDef& Value)
{
  if (FFontDef == Value) return;
  PropChanging(ipFont, true);
  FFontDef = Value;
  PropChanging(ipFont, false);
}

TColor TDirColors::GetBGColor(TDirColorConditions C) const
{
  TDirColorRules rules(*this, C);
  if (C.Contains(dcSel)) {
    const bool focused = C.Contains(dcFocused);
    rules.ApplyColor(SelSystem(), focused ? clHighlight : clInactiveCaption);
    rules.Apply(true, focused ? diSelBG : diSelUnfocusedBG);
  }
  rules.Apply(C.Contains(dcFiltered), diFilteredBG);
  rules.ApplyKind(dcConflict, diConflictBG, diDiffBG);
  rules.ApplyKind(dcLeftAdd, diLeftBG, diOrphanBG);
  rules.ApplyKind(dcLeftMod, diLeftBG, diNewerBG);
  rules.Apply(C.Contains(dcMergeable), diMergeableBG);
  rules.Apply(C.Contains(dcOlder), diOlderBG);
  rules.ApplyKind(dcRightAdd, diRightBG, diOrphanBG);
  rules.ApplyKind(dcRightMod, diRightBG, diNewerBG);
  rules.Apply(C.Contains(dcUnknown), diUnknownBG);
  rules.Apply(C.Contains(dcSame), diSameBG);
  rules.Apply(C.Contains(dcStripe) && UseStripes(), diStripeBG);
  rules.Apply(true, diBG);
  return rules.Result();
}

TColor TDirColors::GetFGColor(TDirColorConditions C) const
{
  TDirColorRules rules(*this, C);
  if (C.Contains(dcSel)) {
    rules.ApplyColor(SelSystem(), C.Contains(dcFocused) ? clHighlightText : clInactiveCaptionText);
    rules.Apply(true, diSelFG);
  }
  rules.Apply(C.Contains(dcFolderInfo), diFolderInfoFG);
  rules.Apply(C.Contains(dcFiltered), diFilteredFG);
  rules.ApplyKind(dcConflict, diConflictFG, diDiffFG);
  rules.ApplyKind(dcLeftAdd, diLeftFG, diOrphanFG);
  rules.ApplyKind(dcLeftMod, diLeftFG, diNewerFG);
  rules.Apply(C.Contains(dcMergeable), diMergeableFG);
  rules.Apply(C.Contains(dcOlder), diOlderFG);
  rules.ApplyKind(dcRightAdd, diRightFG, diOrphanFG);
  rules.ApplyKind(dcRightMod, diRightFG, diNewerFG);
  rules.Apply(C.Contains(dcUnknown), diUnknownFG);
  rules.Apply(C.Contains(dcSame), diSameFG);
  rules.Apply(true, diFG);
  return rules.Result();
}

TColor TDirColors::GetViewColors(TDirColorIndex Slot) const { return GetColorsEx(Slot, UiDarkViews); }

TColor TDirColors::GetColorsExDefault(TDirColorIndex Slot, bool Dark)
{
  if (Slot >= DirUserColorCount) return clDefault;
  return Dark ? DirColorSlots[Slot].Dark : DirColorSlots[Slot].Light;
}

bool TDirColors::GetColorIndex(std::int32_t PropIndex, TDirColorIndex& Slot, bool& Dark)
{
  if (PropIndex < ipLightColors || PropIndex >= ipFont) return false;
  Dark = PropIndex >= ipDarkColors;
  Slot = static_cast<TDirColorIndex>(PropIndex - (Dark ? ipDarkColors : ipLightColors));
  return true;
}

bool TDirColors::GetViewColorIndex(std::int32_t PropIndex, TDirColorIndex& Slot)
{
  bool dark;
  return GetColorIndex(PropIndex, Slot, dark) && dark == UiDarkViews;
}

std::string TDirColors::Ids(TDirColorIndex Slot, bool Dark)
{
  std::string key = Dark ? "Dark" : "";
  key += DirColorSlots[Slot].Key;
  key += "Color";
  return key;
}

bool TDirColors::GetDiffEqualsNewer() const { return GetViewColors(diDiff) == GetViewColors(diNewer); }

TDirTreeColorOptions TDirColors::TreeColorOptions() const
{
  return {.CenterGradient = CenterGradient(), .ColoredFolders = ColoredFolders(), .DiffEqualsNewer = GetDiffEqualsNewer()};
}

void TDirColors::SetColors(std::int32_t Index, TColor Value)
{
  TDirColorIndex slot;
  bool dark;
  if (Value == clDefault && GetColorIndex(Index, slot, dark) && DirSlotNeverDefault(slot))
    Value = GetColorsExDefault(slot, dark);
  TInherited::SetColors(Index, Value);
}

void TDirColors::UpdateDerived(TDirColorIndex Slot, bool Dark)
{
  for (const TDirDerivedSlot& derived : DirDerivedSlots) {
    if (Slot != diFG && Slot != derived.FG && Slot != derived.BG) continue;
    TColor source = GetColorsEx(derived.FG, Dark);
    if (source == clDefault) source = GetColorsEx(derived.BG, Dark);
    if (source == clDefault) source = GetColorsEx(diFG, Dark);
    SetColorsEx2(derived.Derived, Dark, DerivedColor(source, Dark, clBlack));
  }
}

void TDirColors::MarkImages(TDirColorIndex Slot, bool Dark)
{
  bool* flags = FImageChanged[Dark];
  switch (Slot) {
    case diUnknown: case diConflict: case diDiff: case diFiltered: case diNewer: case diOlder:
      flags[digMain] = true;
      break;
    case diLeft: case diOrphan: case diRight: case diSame:
      flags[digMain] = true;
      flags[digContent] = true;
      break;
    default:
      break;
  }
}

void TDirColors::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TInherited::PropChangingEx(Path, AChanging);
  if (AChanging || Path.size() != 1) return;
  TDirColorIndex slot;
  bool dark;
  if (!GetColorIndex(Path[0], slot, dark)) return;
  MarkImages(slot, dark);
  if (slot < DirUserColorCount) UpdateDerived(slot, dark);
}

bool TDirColors::PropModified(std::int32_t Index) const
{
  TDirColorIndex slot;
  bool dark;
  return !GetColorIndex(Index, slot, dark) || slot < DirUserColorCount;
}

void TDirColors::PropsChanged()
{
  TInherited::PropsChanged();
  for (auto& palette : FImageChanged)
    for (bool& flag : palette) flag = false;
}

void TDirColors::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  for (const bool dark : {false, true})
    for (int i = 0; i < DirUserColorCount; ++i) {
      const auto slot = static_cast<TDirColorIndex>(i);
      SetColorsEx2(slot, dark, Filer.ReadColor(Ids(slot, dark), GetColorsExDefault(slot, dark)));
    }
  SetFontDef(VtStrToFontDefEx(Filer.ReadStr("FontStr", {}), VtIconFontDef()));
}

void TDirColors::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  for (const bool dark : {false, true})
    for (int i = 0; i < DirUserColorCount; ++i) {
      const auto slot = static_cast<TDirColorIndex>(i);
      Filer.WriteColor(Ids(slot, dark), GetColorsEx(slot, dark), GetColorsExDefault(slot, dark));
    }
  Filer.WriteStr("FontStr", VtFontDefToStrDef(FFontDef, VtIconFontDef(), Filer.WriteAll()), {});
}

const TPrefsClassRegistration<TDirColors> TDirColorsRegistration(GetColorsClasses());

TDirColors& GetDirColors()
{
  if (!ColorsManager) throw EVtAssertionFailed("The folder colours were asked for before the colours manager exists");
  return GetInstance<TDirColors>(*ColorsManager);
}
