/*
 * Holds the stored search items, the two item lists and the rule set that decides which text
 * differences matter. Setters announce a change through Changing, which also throws away an item's
 * cached search object, and the next FindInit builds a new one from the current fields. The rule
 * set owns its three child lists, keeps its flags and its one integer in indexed arrays of the
 * base class, and maps a child list back to a property index. Each property table repeats the
 * starting values that the constructors or member initialisers set, and the two must stay in step.
 */
#include "TextRules.h"

#include "VtSettingsFiler.h"

#include <utility>

// ---------------------------------------------------------------------------
// TTextFindItem

constinit const TVtPersistentClassRec TTextFindItem::ClassRec = VtClassRec<TTextFindItem>("TTextFindItem", [] {
  return VtProps(
      VtProp<&TTextFindItem::CaseSensitive, &TTextFindItem::SetCaseSensitive>("CaseSensitive").Default(false),
      VtProp<&TTextFindItem::FindText, &TTextFindItem::SetFindText>("FindText"),
      VtProp<&TTextFindItem::IsRegExp, &TTextFindItem::SetIsRegExp>("IsRegExp").Default(false),
      VtProp<&TTextFindItem::WholeWords, &TTextFindItem::SetWholeWords>("WholeWords").Default(false));
});

TTextFindItem::TTextFindItem(TVtPersistent* AOwner) : TVtPersistentOf(AOwner) {}

TTextFindItem::~TTextFindItem() = default;

void TTextFindItem::SetCaseSensitive(bool Value) { VtSetChangingProp<&TTextFindItem::FCaseSensitive>(*this, Value); }
void TTextFindItem::SetFindText(std::string Value) { VtSetChangingProp<&TTextFindItem::FFindText>(*this, std::move(Value)); }
void TTextFindItem::SetIsRegExp(bool Value) { VtSetChangingProp<&TTextFindItem::FIsRegExp>(*this, Value); }
void TTextFindItem::SetWholeWords(bool Value) { VtSetChangingProp<&TTextFindItem::FWholeWords>(*this, Value); }

TVtFindDef TTextFindItem::GetFindDef() const
{
  TVtFindDef def;
  def.CaseSensitive = FCaseSensitive;
  def.FindStr = FFindText;
  def.IsRegExp = FIsRegExp;
  def.WholeWords = FWholeWords;
  return def;
}

// Each field that differs sends its own pair of change notices, so an owner may see the item half
// assigned: a Def with new text and a new IsRegExp is announced twice, the first time with the old
// IsRegExp.
void TTextFindItem::SetFindDef(const TVtFindDef& Def)
{
  SetCaseSensitive(Def.CaseSensitive);
  SetFindText(Def.FindStr);
  SetIsRegExp(Def.IsRegExp);
  SetWholeWords(Def.WholeWords);
}

TVtFind& TTextFindItem::FindInit(std::string Text)
{
  if (!FFind) {
    // Built in a local and stored last, so an exception while the definition is applied leaves
    // FFind empty and the next call starts over.
    auto find = std::make_unique<TVtFind>();
    find->SetFindDef(GetFindDef());
    FindPrepare(*find);
    FFind = std::move(find);
  }
  FFind->SetInputStr(std::move(Text));
  // Set on every call, since a reused object may already have been moved along an earlier text.
  FFind->SetInputStrIndex(1);
  return *FFind;
}

void TTextFindItem::Changing(bool AChanging)
{
  // Runs on both notices of a change. The first drops the object before the owner hears of it; the
  // second drops one that a listener may have built in between from the old field values.
  // References handed out by FindInit dangle from here on.
  FFind.reset();
  TVtPersistentOf::Changing(AChanging);
}

// ---------------------------------------------------------------------------
// Rule items and lists

constinit const TVtPersistentClassRec TTextInsigItem::ClassRec = VtClassRec<TTextInsigItem>("TTextInsigItem");

constinit const TVtPersistentClassRec TTextReplacementItem::ClassRec =
    VtClassRec<TTextReplacementItem>("TTextReplacementItem", [] {
      return VtProps(
          VtProp<&TTextReplacementItem::LeftIsSrc, &TTextReplacementItem::SetLeftIsSrc>("LeftIsSrc").Default(true),
          VtProp<&TTextReplacementItem::ReplaceText, &TTextReplacementItem::SetReplaceText>("ReplaceText"));
    });

void TTextReplacementItem::SetLeftIsSrc(bool Value) { VtSetChangingProp<&TTextReplacementItem::FLeftIsSrc>(*this, Value); }
void TTextReplacementItem::SetReplaceText(std::string Value)
{
  VtSetChangingProp<&TTextReplacementItem::FReplaceText>(*this, std::move(Value));
}

// The text is copied in when the object is made. A later SetReplaceText reaches the search because
// its change notice frees the object. LeftIsSrc is not used here, which is why Swap can flip it
// and keep the object.
void TTextReplacementItem::FindPrepare(TVtFind& Find) const { Find.SetReplaceStr(FReplaceText); }

constinit const TVtPersistentClassRec TTextInsigList::ClassRec = VtClassRec<TTextInsigList>("TTextInsigList");
constinit const TVtPersistentClassRec TTextReplacementList::ClassRec =
    VtClassRec<TTextReplacementList>("TTextReplacementList");

// ---------------------------------------------------------------------------
// TTextRules

constinit const TVtPersistentClassRec TTextRules::ClassRec = VtClassRec<TTextRules>("TTextRules", [] {
  // ConflictScanLines is absent from this table although the class holds the value;
  // TTextMergeRules adds it.
  return VtProps(VtBoolsProp("CaseSig", TTextRules::SigIndex(sigCase)).Default(false),
                 VtBoolsProp("CompareEndings", TTextRules::ipCompareEndings).Default(false),
                 VtProp<&TTextRules::FElementSigs>("ElementSigs"),
                 VtBoolsProp("EmbeddedWSSig", TTextRules::SigIndex(sigEmbeddedWS)).Default(false),
                 VtProp<&TTextRules::FInsigs>("Insigs"),
                 VtBoolsProp("LeadWSSig", TTextRules::SigIndex(sigLeadWS)).Default(false),
                 VtBoolsProp("NonWSSig", TTextRules::SigIndex(sigNonWS)).Default(true),
                 VtBoolsProp("OrphansAlwaysSig", TTextRules::ipOrphansAlwaysSig).Default(false),
                 VtProp<&TTextRules::FReplacements>("Replacements"),
                 VtBoolsProp("TrailWSSig", TTextRules::SigIndex(sigTrailWS)).Default(false));
});

TTextRules::TTextRules(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner),
      FElementSigs(std::make_unique<TSyntaxElementSigList>(this)),
      FInsigs(std::make_unique<TTextInsigList>(this)),
      FReplacements(std::make_unique<TTextReplacementList>(this))
{
  // Booleans 1 to 7, then the one integer at 8.
  SetArrayLengths(ipConflictScanLines - ipCompareEndings, 0, 1, 0);
  // The index is 3 + 3 = 6. This matches the default true of NonWSSig in the property table.
  SetBoolsEx(SigIndex(sigNonWS), true);
  SetIntsEx(ipConflictScanLines, 1);
}

TTextRules::~TTextRules() = default;

void TTextRules::SetInts(std::int32_t Index, std::int32_t Value)
{
  // Clamped before the base setter sees it, so -5 arrives there as -1, while 0 and above pass
  // unchanged.
  if (Index == ipConflictScanLines && Value < 0) Value = -1;
  TVtPersistentOf::SetInts(Index, Value);
}

// Children are told apart by address. A further child list needs its own test here, otherwise the
// base class is asked about it.
std::int32_t TTextRules::PropIndexOf(const void* Child) const
{
  if (Child == FElementSigs.get()) return ipElementSigs;
  if (Child == FInsigs.get()) return ipInsigs;
  if (Child == FReplacements.get()) return ipReplacements;
  return TVtPersistentOf::PropIndexOf(Child);
}

void TTextRules::Swap()
{
  TVtPersistentOf::Swap();
  // The item's Swap sends no change notice. An item that looked for its text on the left now looks
  // on the right, and a second Swap restores it. The other two lists are not touched here.
  for (int i = 0; i < FReplacements->GetCount(); ++i) FReplacements->GetItems(i)->Swap();
}

// ---------------------------------------------------------------------------
// TTextMergeRules

constinit const TVtPersistentClassRec TTextMergeRules::ClassRec = VtClassRec<TTextMergeRules>("TTextMergeRules", [] {
  // The value lives in the integer array of TTextRules; the default 1 repeats what that
  // constructor sets.
  return VtProps(VtIntsProp("ConflictScanLines", TTextRules::ipConflictScanLines).Default(1));
});
