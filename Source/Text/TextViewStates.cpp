/*
 * Builds the property table of each kind of text view from one key list and sets the matching
 * run-time defaults. KindProps marks a key as not stored when its mask lacks the kind's bit; each
 * view kind's class record passes its own bit, the common ancestor's all four. Static objects then
 * register the four view kinds and the find state. The defaults stand both in the table and in the
 * constructor or field initializer, so they must be changed together.
 */
#include "TextViewStates.h"

// The return type is deduced, so this definition has to stand above the class records that call
// it. With Kind tkEdit (2), a key masked c | m | p (13) gives 13 & 2 = 0 and is not stored; one
// masked c | e | m (7) gives 2 and is.
constexpr auto TTextViewState::KindProps(unsigned Kind)
{
  using S = TTextViewState;
  constexpr unsigned c = tkCompare, e = tkEdit, m = tkMerge, p = tkPatch;
  // The declaration D, left out of the stored form unless one of Kinds is Kind's.
  const auto by = [Kind](unsigned Kinds, auto D) { return (Kinds & Kind) != 0 ? D : D.NotStored(); };
  const auto flag = [&](std::string_view Name, std::int32_t Index, bool Default, unsigned Kinds) {
    return by(Kinds, VtBoolsProp(Name, Index).Default(Default));
  };
  const auto ratio = [&](std::string_view Name, std::int32_t Index, unsigned Kinds) {
    return by(Kinds, VtIntsProp<&TVtPersistentParent::SetRatios>(Name, Index).Default(500));
  };
  return VtProps(
      flag("AlignDetails", ipAlignDetails, false, c | m | p),
      by(m, VtProp<&S::FCenterMRUSpecs>("CenterMRUSpecs")),
      flag("HexDetails", ipHexDetails, false, c | m | p),
      by(c | e | m, VtProp<&S::FLeftMRUSpecs>("LeftMRUSpecs")),
      ratio("LeftRatio", ipLeftRatio, c | p),
      by(c | e | m | p, VtProp<&S::FMRUFonts>("MRUFonts")),
      by(c | m | p, VtProp<&S::NavKind, &S::SetNavKind>("NavKind", TextNavKindInfo).Default(navDiffSection)),
      by(m, VtProp<&S::FOutputMRUSpecs>("OutputMRUSpecs")),
      ratio("OutputRatio", ipOutputRatio, m),
      flag("OutputWindow", ipOutputWindow, false, m),
      by(c | m | p, VtProp<&S::OverUnder, &S::SetOverUnder>("OverUnder").Default(false)),
      flag("Overwriting", ipOverwriting, false, c | e | m | p),
      by(c | m, VtProp<&S::FRightMRUSpecs>("RightMRUSpecs")),
      flag("ShowCenter", ipShowCenter, true, m),
      flag("ShowDetails", ipShowDetails, true, c | m | p),
      flag("ShowDetailsWS", ipShowDetailsWS, true, c | m | p),
      flag("ShowItemNum", ipShowItemNum, false, c | e | m | p),
      flag("ShowRuler", ipShowRuler, false, c | m | p),
      by(c | e | m, VtProp<&S::ShowSpecInfo, &S::SetShowSpecInfo>("ShowSpecInfo").Default(true)),
      flag("ShowSyntaxHighlighting", ipShowSyntaxHighlighting, true, c | e | m | p),
      flag("ShowThumbnail", ipShowThumbnail, true, c | m | p),
      by(c | e | m | p, VtProp<&S::ShowToolbar, &S::SetShowToolbar>("ShowToolbar").Default(true)),
      by(c | e | m | p, VtProp<&S::ShowWS, &S::SetShowWS>("ShowWS").Default(false)),
      ratio("WebBrowserRatio", ipWebBrowserRatio, c | e | m),
      flag("WordWrap", ipWordWrap, false, c | e | m | p));
}

constinit const TVtPersistentClassRec TTextViewState::ClassRec = VtClassRec<TTextViewState>(
    "TTextViewState", [] { return KindProps(tkCompare | tkEdit | tkMerge | tkPatch); });
constinit const TVtPersistentClassRec TTextCompareState::ClassRec =
    VtClassRec<TTextCompareState>("TTextCompareState", [] { return KindProps(tkCompare); });
constinit const TVtPersistentClassRec TTextEditState::ClassRec =
    VtClassRec<TTextEditState>("TTextEditState", [] { return KindProps(tkEdit); });
constinit const TVtPersistentClassRec TTextMergeState::ClassRec =
    VtClassRec<TTextMergeState>("TTextMergeState", [] { return KindProps(tkMerge); });
constinit const TVtPersistentClassRec TTextPatchState::ClassRec =
    VtClassRec<TTextPatchState>("TTextPatchState", [] { return KindProps(tkPatch); });

constinit const TVtPersistentClassRec TTextFindState::ClassRec = VtClassRec<TTextFindState>("TTextFindState", [] {
  return VtProps(VtBoolsProp("Replace", ipReplace).Default(false), VtProp<&TTextFindState::FReplaceItems>("ReplaceItems"));
});

namespace {

// These objects register in their constructors; the class records are constinit, so they are
// complete before any such constructor runs.
const TPrefsClassRegistration<TTextFindState> TextFindStateRegistration(GetStateClasses());
const TPrefsClassRegistration<TTextCompareState> TextCompareStateRegistration(GetStateClasses());
const TPrefsClassRegistration<TTextEditState> TextEditStateRegistration(GetStateClasses());
const TPrefsClassRegistration<TTextMergeState> TextMergeStateRegistration(GetStateClasses());
const TPrefsClassRegistration<TTextPatchState> TextPatchStateRegistration(GetStateClasses());

}  // namespace

TTextViewState::TTextViewState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // Booleans 10 to 21 make 12, ratios 22 to 24 make 3. Both counts rest on the enum keeping each
  // group unbroken.
  SetArrayLengths(ipWordWrap - ipAlignDetails + 1, 0, ipWebBrowserRatio - ipLeftRatio + 1, 0);
  // The flags of the indexed range that KindProps declares with a default of true; one missing
  // here would start out differing from its declared default.
  for (std::int32_t i : {ipShowCenter, ipShowDetails, ipShowDetailsWS, ipShowSyntaxHighlighting, ipShowThumbnail})
    SetBoolsEx(i, true);
  for (std::int32_t i : {ipLeftRatio, ipOutputRatio, ipWebBrowserRatio}) SetIntsEx(i, 500);
}

TTextDetailsKind TTextViewState::GetDetailsKind() const
{
  // AlignDetails is tested first, so it wins when both flags are set.
  if (Bools(ipAlignDetails)) return detailsAlign;
  return Bools(ipHexDetails) ? detailsHex : detailsText;
}

void TTextViewState::SetDetailsKind(TTextDetailsKind Kind)
{
  // Both flags are written for every Kind, which clears the previous choice. Going from
  // detailsAlign to detailsHex, the state reads as detailsText between the two calls.
  SetBools(ipAlignDetails, Kind == detailsAlign);
  SetBools(ipHexDetails, Kind == detailsHex);
}

void TTextViewState::SetNavKind(TTextNavKind Kind)
{
  // The value is a field outside the indexed arrays, so the change is announced by hand, before
  // with true and after with false. An equal Kind announces nothing.
  if (FNavKind == Kind) return;
  PropChanging(ipNavKind, true);
  FNavKind = Kind;
  PropChanging(ipNavKind, false);
}
