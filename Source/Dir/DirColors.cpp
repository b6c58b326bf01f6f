/*
 * Holds the folder view's colours as two palettes, light and dark, and answers which text and
 * background colour a row gets from its conditions. GetBGColor and GetFGColor run the conditions
 * through an ordered chain of rules in which the first real colour wins. The derived slots, which
 * most status images are drawn with, are computed from the text and background slots and follow
 * when one of those changes. A change reaches PropChangingEx, which marks the image groups and
 * refreshes the derived slots; UpdateDynImages can then redraw marked groups only, and
 * PropsChanged clears the marks. Settings hold the user slots and the font, not the derived slots.
 */
#include "DirColors.h"

#include "DvRuntimeVars.h"
#include "VtException.h"
#include "VtSettingsFiler.h"

namespace {

// One user slot: its settings key and its default colour in each palette. clDefault as a default
// means that the slot gives no colour and the next rule decides.
struct TDirColorSlotInfo {
  // The middle part of the settings name that Ids builds. Renaming a key cuts the tie to values
  // saved under the old name.
  std::string_view Key;
  TColor Light;
  TColor Dark;
};

// Indexed directly by TDirColorIndex, so the rows must stay in the order of the enum: slot 1 reads
// the second row, ConflictBG. A row added or moved here needs the same change there, or the slots
// after it take each other's colours and keys.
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
  // The slot UpdateDerived writes; its inputs are the two below, FG tried before BG.
  TDirColorIndex Derived;
  TDirColorIndex FG;
  TDirColorIndex BG;
};

// UpdateDerived walks this list. diUnknown is not in it although images use it: it is a user slot
// with its own row in DirColorSlots.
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
  // These slots have a real colour in both palettes of DirColorSlots, so SetColors can put that in
  // place of clDefault. A slot added here needs one too, or the replacement would be clDefault
  // again.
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
  // The palette is chosen once per chain: a report follows UiDarkReports, anything else
  // UiDarkViews. As the flag is read here only, a switch halfway through cannot mix light and dark
  // colours in one result.
  TDirColorRules(const TDirColors& Colors, TDirColorConditions C)
      : FColors(Colors), FC(C), FDark(C.Contains(dcReport) ? UiDarkReports.load() : UiDarkViews.load())
  {}

  // Still clDefault when no rule gave a colour; the callers prevent that by ending with a rule
  // that always applies, diBG or diFG.
  TColor Result() const { return FResult; }
  void Apply(bool Applies, TDirColorIndex Slot)
  {
    // A slot holding clDefault leaves FResult as it was, so the chain simply goes on to the next
    // rule.
    if (FResult == clDefault && Applies) FResult = FColors.GetColorsEx(Slot, FDark);
  }
  // For colours that are in no palette slot, such as the system's highlight colours.
  void ApplyColor(bool Applies, TColor Color)
  {
    if (FResult == clDefault && Applies) FResult = Color;
  }
  // Condition takes the merge slot in a merge, else the two-way slot.
  void ApplyKind(TDirColorCondition Condition, TDirColorIndex Merge, TDirColorIndex TwoWay)
  {
    // Outside a merge several conditions share a slot: dcLeftMod and dcRightMod both end at the
    // newer colours, dcLeftAdd and dcRightAdd at the orphan ones.
    Apply(FC.Contains(Condition), FC.Contains(dcMerge) ? Merge : TwoWay);
  }

private:
  // Held by reference, so the chain must not outlive the palette; the two users keep it on the
  // stack for one call.
  const TDirColors& FColors;
  TDirColorConditions FC;
  bool FDark;
  // clDefault doubles as "not decided yet", which is what lets a cleared slot fall through.
  TColor FResult = clDefault;
};

}  // namespace

// Declares only the five switches. The colours and the font are not listed here, which is why
// PropsRead and PropsWrite handle them by hand. The defaults must agree with the flags the
// constructor sets.
constinit const TVtPersistentClassRec TDirColors::ClassRec = VtClassRec<TDirColors>("TDirColors", [] {
  return VtProps(VtBoolsProp("CenterGradient", ipCenterGradient).Default(true),
                 VtBoolsProp("ColoredFolders", ipColoredFolders).Default(true),
                 VtBoolsProp("LogSystem", ipLogSystem).Default(true),
                 VtBoolsProp("SelSystem", ipSelSystem).Default(false),
                 VtBoolsProp("UseStripes", ipUseStripes).Default(true));
});

TDirColors::TDirColors(TVtPersistent* AOwner) : TVtPersistentOf(AOwner), FFontDef(VtIconFontDef())
{
  // Room for the five switches and for two palettes of DirColorCount colours, derived slots
  // included. It has to come before the first SetBoolsEx or SetColorsEx.
  SetArrayLengths(5, 2 * DirColorCount, 0, 0);
  // ipSelSystem is left out because its declared default is false.
  for (const std::int32_t flag : {ipCenterGradient, ipColoredFolders, ipLogSystem, ipUseStripes}) SetBoolsEx(flag, true);
  for (const bool dark : {false, true}) {
    for (int slot = 0; slot < DirColorCount; ++slot) {
      const auto s = static_cast<TDirColorIndex>(slot);
      // Derived slots get clDefault here, as GetColorsExDefault knows user slots only; they are
      // filled in below.
      SetColorsEx(GetPropIndex(s, dark), GetColorsExDefault(s, dark));
    }
    // Passing diFG recomputes all derived slots at once. It must follow the inner loop, since it
    // reads text and background slots that have to hold their defaults by then.
    UpdateDerived(diFG, dark);
  }
  // Starts with no image group marked, whatever the settings above may have marked.
  for (auto& palette : FImageChanged)
    for (bool& flag : palette) flag = false;
}

void TDirColors::SetFontDef(const TVtFontDef& Value)
{
  // Setting the same font again sends no change notice.
  if (FFontDef == Value) return;
  // The two calls bracket the assignment: true announces the change, false reports it done.
  // PropChangingEx does no colour work for ipFont, which lies just past the colour range.
  PropChanging(ipFont, true);
  FFontDef = Value;
  PropChanging(ipFont, false);
}

// The order of the rules is the priority of the states: selection, then filtered, then the
// comparison states, then stripes. Moving a line changes which state shows when a row has several.
TColor TDirColors::GetBGColor(TDirColorConditions C) const
{
  TDirColorRules rules(*this, C);
  if (C.Contains(dcSel)) {
    const bool focused = C.Contains(dcFocused);
    // With SelSystem on this decides the colour, and the palette rule after it no longer has an
    // effect.
    rules.ApplyColor(SelSystem(), focused ? clHighlight : clInactiveCaption);
    rules.Apply(true, focused ? diSelBG : diSelUnfocusedBG);
  }
  rules.Apply(C.Contains(dcFiltered), diFilteredBG);
  // Example in the light palette: a conflict in a merge gives 0xE3E3FF. In a two-way view diDiffBG
  // is clDefault by default, so the row falls through to the stripe (0xF9FAF8) or to diBG
  // (0xFFFFFF).
  rules.ApplyKind(dcConflict, diConflictBG, diDiffBG);
  rules.ApplyKind(dcLeftAdd, diLeftBG, diOrphanBG);
  rules.ApplyKind(dcLeftMod, diLeftBG, diNewerBG);
  rules.Apply(C.Contains(dcMergeable), diMergeableBG);
  rules.Apply(C.Contains(dcOlder), diOlderBG);
  rules.ApplyKind(dcRightAdd, diRightBG, diOrphanBG);
  rules.ApplyKind(dcRightMod, diRightBG, diNewerBG);
  rules.Apply(C.Contains(dcUnknown), diUnknownBG);
  rules.Apply(C.Contains(dcSame), diSameBG);
  // Stripes come after the states, so they show only on rows that no state has coloured.
  rules.Apply(C.Contains(dcStripe) && UseStripes(), diStripeBG);
  // Applies without a condition and so closes the chain.
  rules.Apply(true, diBG);
  return rules.Result();
}

// Mirrors GetBGColor with the text slots. There is no stripe rule here, and folder info comes
// before the states.
TColor TDirColors::GetFGColor(TDirColorConditions C) const
{
  TDirColorRules rules(*this, C);
  if (C.Contains(dcSel)) {
    rules.ApplyColor(SelSystem(), C.Contains(dcFocused) ? clHighlightText : clInactiveCaptionText);
    // diSelFG is clDefault by default, so a selected row then keeps the text colour of its state:
    // with SelSystem off, a two-way dcLeftMod row in the light palette still gets NewerFG,
    // 0x0000FF.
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

// Reads the palette the views use now, so the answer for the same slot can change when UiDarkViews
// does.
TColor TDirColors::GetViewColors(TDirColorIndex Slot) const { return GetColorsEx(Slot, UiDarkViews); }

TColor TDirColors::GetColorsExDefault(TDirColorIndex Slot, bool Dark)
{
  // DirColorSlots has rows for user slots only; without this test a derived slot would read past
  // its end.
  if (Slot >= DirUserColorCount) return clDefault;
  return Dark ? DirColorSlots[Slot].Dark : DirColorSlots[Slot].Light;
}

// Splits a property index into palette and slot. The light colours come first, then the dark ones,
// and ipFont ends the range: ipDarkColors + 1 gives Dark = true and slot 1, ConflictBG. On false
// neither Slot nor Dark is written.
bool TDirColors::GetColorIndex(std::int32_t PropIndex, TDirColorIndex& Slot, bool& Dark)
{
  if (PropIndex < ipLightColors || PropIndex >= ipFont) return false;
  Dark = PropIndex >= ipDarkColors;
  Slot = static_cast<TDirColorIndex>(PropIndex - (Dark ? ipDarkColors : ipLightColors));
  return true;
}

// True only for a colour of the palette the views show now. Slot is also written for a colour of
// the other palette, so callers should use it only on true.
bool TDirColors::GetViewColorIndex(std::int32_t PropIndex, TDirColorIndex& Slot)
{
  bool dark;
  return GetColorIndex(PropIndex, Slot, dark) && dark == UiDarkViews;
}

// Slot must be a user slot, as the table is read without a check; both callers loop below
// DirUserColorCount. Slot 1 gives "ConflictBGColor" for light and "DarkConflictBGColor" for dark.
std::string TDirColors::Ids(TDirColorIndex Slot, bool Dark)
{
  std::string key = Dark ? "Dark" : "";
  key += DirColorSlots[Slot].Key;
  key += "Color";
  return key;
}

// Compares the derived slots, not the text slots. With the default colours it is true, because
// DiffFG and NewerFG are equal in each palette and give the same derived colour.
bool TDirColors::GetDiffEqualsNewer() const { return GetViewColors(diDiff) == GetViewColors(diNewer); }

TDirTreeColorOptions TDirColors::TreeColorOptions() const
{
  return {.CenterGradient = CenterGradient(), .ColoredFolders = ColoredFolders(), .DiffEqualsNewer = GetDiffEqualsNewer()};
}

// Clearing a slot that must have a colour stores its default instead: clDefault for the light diBG
// becomes 0xFFFFFF. Other slots do store clDefault, which the rules read as "no colour here".
void TDirColors::SetColors(std::int32_t Index, TColor Value)
{
  TDirColorIndex slot;
  bool dark;
  // The order of the tests matters: slot and dark hold values only once GetColorIndex has returned
  // true.
  if (Value == clDefault && GetColorIndex(Index, slot, dark) && DirSlotNeverDefault(slot))
    Value = GetColorsExDefault(slot, dark);
  TInherited::SetColors(Index, Value);
}

// Recomputes the derived slots that depend on Slot, in one palette.
void TDirColors::UpdateDerived(TDirColorIndex Slot, bool Dark)
{
  for (const TDirDerivedSlot& derived : DirDerivedSlots) {
    // diFG touches all of them because it is the last fallback for each.
    if (Slot != diFG && Slot != derived.FG && Slot != derived.BG) continue;
    TColor source = GetColorsEx(derived.FG, Dark);
    // A state with only a background colour set still gets images in that colour; one with neither
    // uses the general text colour. Light diSame by default: SameFG and SameBG are both clDefault,
    // so the source is diFG, 0x000000.
    if (source == clDefault) source = GetColorsEx(derived.BG, Dark);
    if (source == clDefault) source = GetColorsEx(diFG, Dark);
    SetColorsEx2(derived.Derived, Dark, DerivedColor(source, Dark, clBlack));
  }
}

void TDirColors::MarkImages(TDirColorIndex Slot, bool Dark)
{
  // Dark serves as the index: 0 for the light palette, 1 for the dark one.
  bool* flags = FImageChanged[Dark];
  switch (Slot) {
    case diUnknown: case diConflict: case diDiff: case diFiltered: case diNewer: case diOlder:
      flags[digMain] = true;
      break;
    // The content recipes draw with exactly these four slots, and the main recipes use them too,
    // so both groups are marked.
    case diLeft: case diOrphan: case diRight: case diSame:
      flags[digMain] = true;
      flags[digContent] = true;
      break;
    default:
      break;
  }
}

// Acts after a change, not before it, and only for a path of one index, that is a property of this
// object itself.
void TDirColors::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TInherited::PropChangingEx(Path, AChanging);
  if (AChanging || Path.size() != 1) return;
  TDirColorIndex slot;
  bool dark;
  if (!GetColorIndex(Path[0], slot, dark)) return;
  MarkImages(slot, dark);
  // The test lets a changed user slot refresh its derived slots while a change to a derived slot
  // ends here, so the two cannot call each other without end.
  if (slot < DirUserColorCount) UpdateDerived(slot, dark);
}

// False for derived slots only: they are computed from user slots and are not stored. Properties
// that are no colours count as modified.
bool TDirColors::PropModified(std::int32_t Index) const
{
  TDirColorIndex slot;
  bool dark;
  return !GetColorIndex(Index, slot, dark) || slot < DirUserColorCount;
}

void TDirColors::PropsChanged()
{
  // The base class runs first, while the marks are still set, so a redraw of changed images
  // started from there can see them. Clearing them earlier would make it skip those images.
  TInherited::PropsChanged();
  for (auto& palette : FImageChanged)
    for (bool& flag : palette) flag = false;
}

// Reads user slots only, light palette first and then dark; GetColorsExDefault is passed as the
// value to fall back on.
void TDirColors::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  for (const bool dark : {false, true})
    for (int i = 0; i < DirUserColorCount; ++i) {
      const auto slot = static_cast<TDirColorIndex>(i);
      SetColorsEx2(slot, dark, Filer.ReadColor(Ids(slot, dark), GetColorsExDefault(slot, dark)));
    }
  // The font is read relative to VtIconFontDef, the same base PropsWrite uses; the two must stay
  // the same for a saved font to come back unchanged.
  SetFontDef(VtStrToFontDefEx(Filer.ReadStr("FontStr", {}), VtIconFontDef()));
}

// Writes what PropsRead reads, with the same names from Ids and the same defaults. Keep both
// methods in step: a slot written under one name or default and read with another would not
// survive a save and load.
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

// ---------------------------------------------------------------------------
// Status images

namespace {

// Content images (the tree's spacer images), then the main images: the
// folder status icons (six and two spots, a column of spots per side), the
// coloured folder pairs (closed at the index, open at the next), the folder
// merge image and the small status markers.
constexpr TDirImageRecipe DirImageRecipeTable[] = {
    {digContent, 9, dirModel, 9, {diOrphan, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digContent, 10, dirModel, 10, {diOrphan, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digContent, 11, dirModel, 3, {diRight, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digContent, 12, dirModel, 4, {diLeft, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digContent, 13, dirModel, 2, {diLeft, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digContent, 14, dirModel, 0, {diSame, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digContent, 15, dirModel, 1, {diRight, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digContent, 16, dirModel, 5, {diLeft, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digContent, 17, dirModel, 5, {diRight, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digContent, 18, dirContentMergeable, 0, {diLeft, diRight, diSame, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 237, dirSixSpots, 0, {diNewer, diOlder, diSame, diOlder, diNewer, diSame}, false},
    {digMain, 238, dirSixSpots, 0, {diOlder, diDiff, diNewer, diNewer, diDiff, diOlder}, false},
    {digMain, 239, dirSixSpots, 0, {diOrphan, DirNoSlot, DirNoSlot, DirNoSlot, diOrphan, diOrphan}, false},
    {digMain, 240, dirSixSpots, 0, {diNewer, diNewer, diNewer, diOlder, diOlder, diOlder}, false},
    {digMain, 241, dirSixSpots, 0, {diOlder, diOlder, diOlder, diNewer, diNewer, diNewer}, false},
    {digMain, 242, dirSixSpots, 0, {diNewer, diOrphan, diNewer, diOlder, DirNoSlot, diOlder}, false},
    {digMain, 243, dirSixSpots, 0, {diOlder, DirNoSlot, diOlder, diNewer, diOrphan, diNewer}, false},
    {digMain, 244, dirSixSpots, 0, {diOrphan, diOrphan, diOrphan, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 245, dirSixSpots, 0, {DirNoSlot, DirNoSlot, DirNoSlot, diOrphan, diOrphan, diOrphan}, false},
    {digMain, 246, dirSixSpots, 0, {diConflict, diConflict, diConflict, diConflict, diConflict, diConflict}, false},
    {digMain, 247, dirSixSpots, 0, {diLeft, diConflict, diLeft, DirNoSlot, diConflict, DirNoSlot}, false},
    {digMain, 248, dirSixSpots, 0, {DirNoSlot, DirNoSlot, diConflict, diRight, diRight, diConflict}, false},
    {digMain, 249, dirSixSpots, 0, {DirNoSlot, diLeft, diLeft, diRight, DirNoSlot, DirNoSlot}, false},
    {digMain, 250, dirTwoSpots, 0, {diSame, diSame, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 251, dirTwoSpots, 0, {diOrphan, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 252, dirTwoSpots, 0, {DirNoSlot, diOrphan, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 253, dirTwoSpots, 0, {diNewer, diOlder, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 254, dirTwoSpots, 0, {diOlder, diNewer, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 255, dirTwoSpots, 0, {diDiff, diDiff, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 256, dirTwoSpots, 0, {diSame, diSame, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 257, dirTwoSpots, 0, {diLeft, diLeft, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 258, dirTwoSpots, 0, {diLeft, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 259, dirTwoSpots, 0, {DirNoSlot, diRight, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 260, dirTwoSpotsVariant1, 0, {diLeft, diOlder, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 261, dirTwoSpotsVariant2, 0, {diOlder, diRight, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 262, dirTwoSpots, 0, {diLeft, diOlder, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 263, dirTwoSpots, 0, {diOlder, diRight, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 264, dirTwoSpots, 0, {diMergeable, diMergeable, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 265, dirTwoSpots, 0, {diConflict, diConflict, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 327, dirTwoSpots, 0, {diConflict, diConflict, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 328, dirTwoSpots, 0, {diOrphan, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 329, dirTwoSpotsVariant1, 0, {diOrphan, diOlder, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 330, dirTwoSpots, 0, {diOrphan, diOlder, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 331, dirTwoSpots, 0, {diSame, diSame, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 332, dirTwoSpots, 0, {DirNoSlot, diOrphan, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 333, dirTwoSpotsVariant2, 0, {diOlder, diOrphan, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 334, dirTwoSpots, 0, {diOlder, diOrphan, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 266, dirFolderPair, 0, {diConflict, diConflict, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 268, dirFolderPair, 0, {diConflict, diLeft, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 270, dirFolderPair, 0, {diConflict, diMergeable, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 272, dirFolderPair, 0, {diConflict, diOlder, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 274, dirFolderPair, 0, {diConflict, diRight, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 276, dirFolderPair, 0, {diDiff, diDiff, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 278, dirFolderPair, 0, {diDiff, diNewer, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 280, dirFolderPair, 0, {diDiff, diOlder, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 282, dirFolderPair, 0, {diDiff, diOrphan, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 284, dirFolderPair, 0, {diFiltered, diFiltered, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, true},
    {digMain, 286, dirFolderPair, 0, {diLeft, diLeft, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 288, dirFolderPair, 0, {diLeft, diOlder, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 290, dirFolderPair, 0, {diLeft, diRight, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 292, dirFolderPair, 0, {diMergeable, diMergeable, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 294, dirFolderPair, 0, {diMergeable, diLeft, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 296, dirFolderPair, 0, {diMergeable, diOlder, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 298, dirFolderPair, 0, {diMergeable, diRight, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 300, dirFolderPair, 0, {diNewer, diNewer, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 302, dirFolderPair, 0, {diNewer, diOlder, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 304, dirFolderPair, 0, {diNewer, diOrphan, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 306, dirFolderPair, 0, {diOlder, diOlder, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 308, dirFolderPair, 0, {diOrphan, diOrphan, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 310, dirFolderPair, 0, {diOrphan, diOlder, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 312, dirFolderPair, 0, {diRight, diRight, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 314, dirFolderPair, 0, {diRight, diOlder, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 316, dirFolderPair, 0, {diSame, diSame, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 318, dirFolderPair, 0, {diUnknown, diUnknown, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 325, dirFolderMerge, 0, {diLeft, diRight, diSame, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 326, dirModel, 15, {diLeft, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 320, dirModel, 16, {diSame, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 321, dirModel, 16, {diOrphan, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 322, dirModel, 16, {diOlder, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 323, dirModel, 16, {diNewer, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
    {digMain, 324, dirModel, 16, {diDiff, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot, DirNoSlot}, false},
};

}  // namespace

// The span points at a constant table with static storage, so it stays valid for the whole run. A
// dirFolderPair recipe fills two images, its index and the next: 318 also takes 319, and the
// following recipe starts at 320. A new pair needs two free indexes.
std::span<const TDirImageRecipe> DirImageRecipes() { return DirImageRecipeTable; }

void TDirColors::UpdateDynImages(TDvImages& Images, bool Dark, bool OnlyChanged)
{
  TInherited::UpdateDynImages(Images, Dark, OnlyChanged);
  const auto draw = ColorsImageHooks().DrawDirImages;
  // Without a drawing hook only the base class's images are updated.
  if (!draw) return;
  for (const TDirImageGroup group : {digContent, digMain})
    if (!OnlyChanged || ImageGroupChanged(group, Dark)) draw(Images, group, *this, Dark);
}

// Runs during static initialisation, so it must not rely on ColorsManager being there yet.
const TPrefsClassRegistration<TDirColors> TDirColorsRegistration(GetColorsClasses());

TDirColors& GetDirColors()
{
  // Fails with a clear message instead of dereferencing a null manager; code that runs during
  // startup has to wait until the manager is made.
  if (!ColorsManager) throw EVtAssertionFailed("The folder colours were asked for before the colours manager exists");
  return GetInstance<TDirColors>(*ColorsManager);
}
