/*
 * Holds the rules of a picture comparison: the replacement colour pairs, and the hooks through
 * which picture tags get their identifiers, ranges and names from the PixTags functions. The rules
 * object owns the replacement list, creates it with itself as owner, publishes it as a property
 * and swaps it along with the inherited part.
 */
#include "PixRules.h"

#include "PixTags.h"
#include "VtPersistent.h"

// ---------------------------------------------------------------------------
// Replacements

constinit const TVtPersistentClassRec TPixReplacementItem::ClassRec =
    VtClassRec<TPixReplacementItem>("TPixReplacementItem", [] {
      using I = TPixReplacementItem;
      return VtProps(VtProp<&I::FindColor, &I::SetFindColor>("FindColor").Color(),
                     VtProp<&I::LeftIsSrc, &I::SetLeftIsSrc>("LeftIsSrc").Default(true),
                     VtProp<&I::ReplaceColor, &I::SetReplaceColor>("ReplaceColor").Color());
    });

void TPixReplacementItem::SetFindColor(TColor Value) { VtSetChangingProp<&TPixReplacementItem::FFindColor>(*this, Value); }
void TPixReplacementItem::SetReplaceColor(TColor Value)
{
  VtSetChangingProp<&TPixReplacementItem::FReplaceColor>(*this, Value);
}
void TPixReplacementItem::SetLeftIsSrc(bool Value) { VtSetChangingProp<&TPixReplacementItem::FLeftIsSrc>(*this, Value); }

constinit const TVtPersistentClassRec TPixReplacementList::ClassRec =
    VtClassRec<TPixReplacementList>("TPixReplacementList");

void TPixReplacementList::Swap()
{
  for (int i = 0; i < GetCount(); ++i) Items(i)->Swap();
}

void TPixReplacementList::ChildChanging(const void* Child, bool AChanging) { ItemChanging(Child, AChanging); }

// ---------------------------------------------------------------------------
// Rules

constinit const TVtPersistentClassRec TPixRules::ClassRec = VtClassRec<TPixRules>(
    "TPixRules", [] { return VtProps(VtProp<&TPixRules::FReplacements>("Replacements")); });

TPixRules::TPixRules(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner), FReplacements(std::make_unique<TPixReplacementList>(this))
{
  InitSigs();
}

TPixRules::~TPixRules() = default;

std::string TPixRules::Ids(int KeyTag, int ValTag) const { return PixTagIdent(KeyTag, ValTag); }
int TPixRules::KeyHigh() const { return PixTagKeyHigh; }
int TPixRules::ValHigh(int KeyTag) const { return PixTagValHigh(KeyTag); }

std::string TPixRules::NameStrs(int KeyTag, int ValTag) const
{
  // A negative ValTag asks for the name of the key itself: (2, -1) goes to PixTagKeyName(2), while
  // (2, 0) goes to PixTagName(2, 0).
  return ValTag < 0 ? PixTagKeyName(KeyTag) : PixTagName(KeyTag, ValTag);
}

std::int32_t TPixRules::PropIndexOf(const void* Child) const
{
  // Matched by address, so the list itself gets this index but an item inside it does not; other
  // children fall through to the inherited lookup.
  if (Child == FReplacements.get()) return ipReplacements;
  return TVtPersistentOf::PropIndexOf(Child);
}

void TPixRules::Swap()
{
  TVtPersistentOf::Swap();
  // The pairs are oriented by side, so without this step they would still describe the old left
  // and right after a swap.
  FReplacements->Swap();
}
