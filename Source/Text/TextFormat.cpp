/*
 * Turns grammar items into expressions for the tokenizer and into display texts, weighs lines for
 * alignment, and holds the settings of a text side. Setters bring values into range before storing
 * them, so the getters that build expressions, columns and weights rely on that and do not check
 * again. A format owns its grammar, its weight list and its custom case flags, and tells them
 * apart by address when asked for a child's property index. The static DefinedElementsAdd
 * functions pass a stored format down to its grammar and then to each known item, without loading
 * any of them. A static object registers the format class at start-up.
 */
#include "TextFormat.h"

#include "TextConvert.h"
#include "TextRegex.h"
#include "VtFormat.h"
#include "VtRegExpr.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"
#include "VtXML.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <string>
#include <utility>

namespace {

// A plain text as an expression of the tokenizer's dialect that matches it.
std::string TextFormatEscape(std::string_view Text) { return VtEscapeMetaChars(Text); }

// One UTF-16 character as an expression that matches it, inside or outside
// a class: printable ASCII escaped as usual, anything else by its code, so
// that no following text can extend it.
std::string TextFormatEscapeChar(char16_t C)
{
  // The range test comes first, so the cast to char only sees ASCII. A tab (code 9) falls outside
  // it and becomes \x{9}.
  if (C >= 0x20 && C < 0x7F) return VtEscapeMetaChars(std::string(1, static_cast<char>(C)));
  return Format("\\x{%x}", {static_cast<int>(C)});
}

// The items joined by commas; an item that is empty or holds a blank, a
// control character, a comma or a double quote is put in double quotes, its
// quotes doubled.
std::string TextFormatCommaText(const TStringList& List)
{
  // The items a, b c, d"e and an empty one give a,"b c","d""e","". The quoted empty item stays
  // visible as an entry of its own.
  std::string result;
  for (int i = 0; i < List.Count(); ++i) {
    const std::string& item = List.Strings(i);
    if (i > 0) result += ',';
    const bool quote = item.empty() || std::any_of(item.begin(), item.end(), [](char C) {
                         // Without the cast, a UTF-8 byte from 0x80 up would be negative where
                         // char is signed, would compare below the blank, and would force quotes
                         // on any non-ASCII item.
                         return static_cast<unsigned char>(C) <= ' ' || C == ',' || C == '"';
                       });
    if (!quote) {
      result += item;
      continue;
    }
    result += '"';
    for (char c : item) {
      if (c == '"') result += '"';
      result += c;
    }
    result += '"';
  }
  return result;
}

}  // namespace

// ---------------------------------------------------------------------------
// TTextGrammarItem

constinit const TVtPersistentClassRec TTextGrammarItem::ClassRec = VtClassRec<TTextGrammarItem>("TTextGrammarItem", [] {
  return VtProps(VtProp<&TTextGrammarItem::ElementStr, &TTextGrammarItem::SetElementStr>("ElementStr"));
});

void TTextGrammarItem::SetElement(std::int32_t Value)
{
  VtSetChangingProp<&TTextGrammarItem::FElement>(*this, std::max(Value, SyntaxElementNone));
}

std::string TTextGrammarItem::ElementStr() const { return GetSyntaxElements().GetCode(FElement); }

void TTextGrammarItem::SetElementStr(std::string Code) { SetElement(GetSyntaxElements().CodeToElement(Code)); }

std::string TTextGrammarItem::ElementName() const { return GetSyntaxElements().GetName(FElement); }

std::string TTextGrammarItem::ToStr() const { return ElementName(); }

// The getters are virtual, so this tests what the concrete kind would hand to the tokenizer,
// escaping included. Both expressions are built before the loop starts, and both are compiled with
// the item's one case setting.
std::string TTextGrammarItem::CheckReSpecs() const
{
  // An empty expression stands for none and is no problem.
  for (const std::string& spec : {GetReSpec(), GetReStopSpec()})
    if (!spec.empty())
      if (std::string error = CheckRESpec(spec, GetReIgnoreCase()); !error.empty()) return error;
  return {};
}

// A node without an ElementStr child adds nothing. The code is resolved by the same call that
// SetElementStr uses, so scanning a stored item treats an unfamiliar name just as loading it
// would.
void TTextGrammarItem::DefinedElementsAdd(TVtXMLElement* Node, TDefinedElementList& List)
{
  if (!Node) return;
  if (TVtXMLElement* element = Node->ElementOf("ElementStr"))
    List.Add(GetSyntaxElements().CodeToElement(element->AttrStr("Value")));
}

void TTextGrammarItem::PropsDummy()
{
  TVtPersistentOf::PropsDummy();
  SetElementStr("Dummy");
}

// ---------------------------------------------------------------------------
// TBasicTextGrammarItem

constinit const TVtPersistentClassRec TBasicTextGrammarItem::ClassRec =
    VtClassRec<TBasicTextGrammarItem>("TBasicTextGrammarItem", [] {
      // The defaults repeat the field initialisers in the class, and the two have to stay equal.
      // The text is stored as "Text" although its accessors are called Str and SetStr.
      return VtProps(VtProp<&TBasicTextGrammarItem::CaseSensitive, &TBasicTextGrammarItem::SetCaseSensitive>(
                         "CaseSensitive")
                         .Default(true),
                     VtProp<&TBasicTextGrammarItem::IsRegExp, &TBasicTextGrammarItem::SetIsRegExp>("IsRegExp")
                         .Default(false),
                     VtProp<&TBasicTextGrammarItem::Str, &TBasicTextGrammarItem::SetStr>("Text"));
    });

void TBasicTextGrammarItem::SetCaseSensitive(bool Value)
{
  VtSetChangingProp<&TBasicTextGrammarItem::FCaseSensitive>(*this, Value);
}
void TBasicTextGrammarItem::SetIsRegExp(bool Value) { VtSetChangingProp<&TBasicTextGrammarItem::FIsRegExp>(*this, Value); }
void TBasicTextGrammarItem::SetStr(std::string Value)
{
  VtSetChangingProp<&TBasicTextGrammarItem::FText>(*this, std::move(Value));
}

// Plain text must be escaped here because the tokenizer treats every answer as an expression: the
// dot in a.b has to match a dot only, not any character.
std::string TBasicTextGrammarItem::GetReSpec() const { return FIsRegExp ? FText : TextFormatEscape(FText); }

std::string TBasicTextGrammarItem::TextDisplay() const { return FText; }

std::string TBasicTextGrammarItem::ToStr() const
{
  return ElementName() + "=" + Format(VtLoadResString(SBasicGrammarItem), {FText});
}

void TBasicTextGrammarItem::PropsDummy()
{
  TVtPersistentOf::PropsDummy();
  // Has to follow the base call, so that this name is the one that remains.
  SetElementStr("ADummy");
}

// ---------------------------------------------------------------------------
// TDelimitedTextGrammarItem

constinit const TVtPersistentClassRec TDelimitedTextGrammarItem::ClassRec =
    VtClassRec<TDelimitedTextGrammarItem>("TDelimitedTextGrammarItem", [] {
      return VtProps(
          VtProp<&TDelimitedTextGrammarItem::Escape, &TDelimitedTextGrammarItem::SetEscape>("Escape").Default(0),
          VtProp<&TDelimitedTextGrammarItem::StopEOL, &TDelimitedTextGrammarItem::SetStopEOL>("StopEOL")
              .Default(false),
          VtProp<&TDelimitedTextGrammarItem::StopStr, &TDelimitedTextGrammarItem::SetStopStr>("StopText"));
    });

// The escape is a single UTF-16 unit, so a character that needs a surrogate pair cannot serve as
// one.
void TDelimitedTextGrammarItem::SetEscape(char16_t Value)
{
  VtSetChangingProp<&TDelimitedTextGrammarItem::FEscape>(*this, Value);
}
void TDelimitedTextGrammarItem::SetStopEOL(bool Value)
{
  VtSetChangingProp<&TDelimitedTextGrammarItem::FStopEOL>(*this, Value);
}
void TDelimitedTextGrammarItem::SetStopStr(std::string Value)
{
  VtSetChangingProp<&TDelimitedTextGrammarItem::FStopText>(*this, std::move(Value));
}

std::string TDelimitedTextGrammarItem::GetReStopSpec() const
{
  if (IsRegExp()) return FStopText;
  if (FEscape != 0) {
    const std::u16string stop = VtUtf8ToUtf16(FStopText);
    if (stop.size() == 1)
      return Format("^([^%0:s%1:s]|%0:s.)*%1:s", {TextFormatEscapeChar(FEscape), TextFormatEscapeChar(stop[0])});
  }
  return TextFormatEscape(FStopText);
}

std::string TDelimitedTextGrammarItem::ToStr() const
{
  // The end-of-line wording appears only when there is no closing text; an item with both shows
  // just the closing text.
  const std::string stop = FStopEOL && FStopText.empty() ? VtLoadResString(SGrammarItemEOL) : FStopText;
  return ElementName() + "=" + Format(VtLoadResString(SDelimitedGrammarItem), {TextDisplay(), stop});
}

// ---------------------------------------------------------------------------
// TLinesTextGrammarItem

constinit const TVtPersistentClassRec TLinesTextGrammarItem::ClassRec =
    VtClassRec<TLinesTextGrammarItem>("TLinesTextGrammarItem", [] {
      return VtProps(VtProp<&TLinesTextGrammarItem::Count, &TLinesTextGrammarItem::SetCount>("Count").Default(1),
                     VtProp<&TLinesTextGrammarItem::Item1, &TLinesTextGrammarItem::SetItem1>("Item1").Default(false));
    });

void TLinesTextGrammarItem::SetCount(std::int32_t Value)
{
  // Negative counts must not be stored, because GetItemCount hands the field out unchanged and -1
  // there means no line-count construct. A count of 0 is still such a construct, covering the
  // starting line alone.
  VtSetChangingProp<&TLinesTextGrammarItem::FCount>(*this, Value < 1 ? 0 : Value);
}
void TLinesTextGrammarItem::SetItem1(bool Value) { VtSetChangingProp<&TLinesTextGrammarItem::FItem1>(*this, Value); }

std::string TLinesTextGrammarItem::ToStr() const
{
  std::string text;
  if (!FItem1) text = Format(VtLoadResString(SLinesGrammarItem), {TextDisplay(), FCount});
  else if (!Str().empty()) text = Format(VtLoadResString(SLinesGrammarItem1), {TextDisplay(), FCount});
  else text = Format(VtLoadResString(SLinesGrammarItem2), {FCount});
  return ElementName() + "=" + text;
}

// ---------------------------------------------------------------------------
// TListTextGrammarItem

constinit const TVtPersistentClassRec TListTextGrammarItem::ClassRec =
    VtClassRec<TListTextGrammarItem>("TListTextGrammarItem", [] {
      // Items is bound to the list object itself and has no setter, so the list has to exist from
      // construction on.
      return VtProps(
          VtProp<&TListTextGrammarItem::CaseSensitive, &TListTextGrammarItem::SetCaseSensitive>("CaseSensitive")
              .Default(true),
          VtProp<&TListTextGrammarItem::IsRegExp, &TListTextGrammarItem::SetIsRegExp>("IsRegExp").Default(false),
          VtProp<&TListTextGrammarItem::FItems>("Items"));
    });

TListTextGrammarItem::TListTextGrammarItem(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner), FItems(std::make_unique<TVtStringList>())
{
  RegisterStrList(*FItems);
}

TListTextGrammarItem::~TListTextGrammarItem() = default;

void TListTextGrammarItem::SetCaseSensitive(bool Value)
{
  VtSetChangingProp<&TListTextGrammarItem::FCaseSensitive>(*this, Value);
}
void TListTextGrammarItem::SetIsRegExp(bool Value) { VtSetChangingProp<&TListTextGrammarItem::FIsRegExp>(*this, Value); }

// The entries if, an empty one and a+b give (if)|(a\+b) when they are plain text. The parentheses
// keep an entry that has its own | from mixing with its neighbours. A list with no usable entry
// gives an empty expression, which stands for none.
std::string TListTextGrammarItem::GetReSpec() const
{
  std::string result;
  for (int i = 0; i < FItems->Count(); ++i) {
    const std::string& entry = FItems->Strings(i);
    // An empty alternative would match at every position, so empty entries are left out.
    if (entry.empty()) continue;
    // Tests the result rather than the index: if the first entry was skipped, an index test would
    // put a | at the front and create an empty alternative.
    if (!result.empty()) result += '|';
    result += '(';
    result += FIsRegExp ? entry : TextFormatEscape(entry);
    result += ')';
  }
  return result;
}

std::string TListTextGrammarItem::ToStr() const
{
  return ElementName() + "=" + VtLoadResString(SListGrammarItem) + " " + TextFormatCommaText(*FItems);
}

// ---------------------------------------------------------------------------
// TColumnTextGrammarItem

constinit const TVtPersistentClassRec TColumnTextGrammarItem::ClassRec =
    VtClassRec<TColumnTextGrammarItem>("TColumnTextGrammarItem", [] {
      return VtProps(VtProp<&TColumnTextGrammarItem::Col, &TColumnTextGrammarItem::SetCol>("Col"),
                     VtProp<&TColumnTextGrammarItem::StopCol, &TColumnTextGrammarItem::SetStopCol>("StopCol"));
    });

void TColumnTextGrammarItem::SetCol(std::int32_t Value)
{
  // The field starts at 0, but this setter cannot store 0: once a column has been set it is 1 or
  // more.
  VtSetChangingProp<&TColumnTextGrammarItem::FCol>(*this, std::max(Value, 1));
}
void TColumnTextGrammarItem::SetStopCol(std::int32_t Value)
{
  VtSetChangingProp<&TColumnTextGrammarItem::FStopCol>(*this, Value < 1 ? 0 : Value);
}

std::string TColumnTextGrammarItem::ToStr() const
{
  const std::string stop = FStopCol == 0 ? VtLoadResString(SGrammarItemEOL) : std::to_string(FStopCol);
  return ElementName() + "=" + Format(VtLoadResString(SColGrammarItem), {FCol, stop});
}

// ---------------------------------------------------------------------------
// TTextGrammar

constinit const TVtPersistentClassRec TTextGrammar::ClassRec = VtClassRec<TTextGrammar>("TTextGrammar");

// The array size has to agree with ItemClassCount, which returns 5 as a separate constant. A new
// item kind needs both changed.
TVtPersistentClass TTextGrammar::ItemClasses(int Index) const
{
  static constexpr std::array<TVtPersistentClass, 5> Classes{
      &TBasicTextGrammarItem::ClassRec, &TColumnTextGrammarItem::ClassRec, &TDelimitedTextGrammarItem::ClassRec,
      &TLinesTextGrammarItem::ClassRec, &TListTextGrammarItem::ClassRec};
  if (Index < 0 || Index >= static_cast<int>(Classes.size()))
    throw EListError("Grammar item class index out of bounds (" + std::to_string(Index) + ")");
  return Classes[static_cast<std::size_t>(Index)];
}

void TTextGrammar::DefinedElementsAdd(TDefinedElementList& List) const
{
  for (int i = 0; i < GetCount(); ++i) List.Add(GetItems(i)->Element());
}

void TTextGrammar::DefinedElementsAdd(TVtXMLElement* Node, TDefinedElementList& List)
{
  if (!Node) return;
  // An empty grammar, made only because looking up an item class by name needs an instance.
  const TTextGrammar classes;
  for (int i = 0; i < Node->ChildCount(); ++i) {
    TVtXMLNode* child = Node->Child(i);
    // Only element nodes pass, which is what makes the cast to TVtXMLElement below valid.
    if (child->Kind() != xmlElement) continue;
    // A stored item carries its class name in its Value attribute. Children whose class the
    // grammar does not know contribute no element.
    if (!classes.ItemClassOf(child->AttrStr("Value"))) continue;
    TTextGrammarItem::DefinedElementsAdd(static_cast<TVtXMLElement*>(child), List);
  }
}

// ---------------------------------------------------------------------------
// Line weights

constinit const TVtPersistentClassRec TTextWeightItem::ClassRec = VtClassRec<TTextWeightItem>("TTextWeightItem", [] {
  return VtProps(VtProp<&TTextWeightItem::Priority, &TTextWeightItem::SetPriority>("Priority", TextWeightPriorityInfo)
                     .Default(wp2));
});

void TTextWeightItem::SetPriority(TTextWeightPriority Value)
{
  VtSetChangingProp<&TTextWeightItem::FPriority>(*this, std::min(Value, wp5));
}

std::int32_t TTextWeightItem::WeightOf(TTextWeightPriority Priority)
{
  // Must stay in ascending order, since SetWeight takes the first entry that is large enough. The
  // index is limited here as well, because callers can pass a priority that never went through
  // SetPriority.
  static constexpr std::array<std::int32_t, 5> Weights{5, 100, 500, 1000, 5000};
  return Weights[std::min<std::size_t>(Priority, Weights.size() - 1)];
}

std::int32_t TTextWeightItem::GetWeight() const { return WeightOf(FPriority); }

// Weights are rounded up to a step, so GetWeight may return more than was set: 300 passes over 5
// and 100, stops at 500 and stores wp3. Zero or less gives wp1, and anything above 1000 gives wp5,
// so 20000 reads back as 5000.
void TTextWeightItem::SetWeight(std::int32_t Weight)
{
  TTextWeightPriority priority = wp5;
  for (TTextWeightPriority p : {wp1, wp2, wp3, wp4})
    if (WeightOf(p) >= Weight) {
      priority = p;
      break;
    }
  SetPriority(priority);
}

bool TTextWeightItem::Match(const std::string& Line)
{
  if (FindText().empty()) return false;
  // One lock has to span both preparing the search for this line and running it. Otherwise another
  // job could put its own line into the shared search object in between. The lock is also released
  // when an invalid expression raises.
  std::scoped_lock lock(FMatchLock);
  return FindInit(Line).Match(true);
}

constinit const TVtPersistentClassRec TTextWeightList::ClassRec = VtClassRec<TTextWeightList>("TTextWeightList");

// Order decides, not size: a line matched by a wp2 item ahead of a wp5 item weighs 100. The result
// 0 cannot be confused with a match, as the smallest weight is 5.
std::int32_t TTextWeightList::WeightOf(const std::string& Line)
{
  for (int i = 0; i < GetCount(); ++i)
    if (GetItems(i)->Match(Line)) return GetItems(i)->GetWeight();
  return 0;
}

// ---------------------------------------------------------------------------
// TTextFormat

constinit const TFileFormatClassRec TTextFormat::ClassRec{
    VtClassRecInit<TTextFormat>("TTextFormat", [] {
      // The defaults mirror the state a new format has: all eleven built-in case flags true, the
      // other Booleans false, TabSize 8 and CharPerLine 4096. Those values are set in the
      // constructor or by the field initialiser, so a changed default has to be changed in both
      // places.
      return VtProps(
          VtProp<&TTextFormat::CharPerLine, &TTextFormat::SetCharPerLine>("CharPerLine").Default(4096),
          VtBoolsProp("ColBased", TTextFormat::ipColBased).Default(false),
          VtBoolsProp("CommentCaseSig", TTextFormat::CaseSigIndex(seComment)).Default(true),
          VtProp<&TConvertFileFormat::ConvertKindAs<TTextConvertKind>,
                 &TConvertFileFormat::SetConvertKindAs<TTextConvertKind>>("ConvertKind", TextConvertKindInfo)
              .Default(convertNone),
          VtProp<&TTextFormat::FCustomElementCaseSigs>("CustomElementCaseSigs"),
          VtBoolsProp("DirectiveCaseSig", TTextFormat::CaseSigIndex(seDirective)).Default(true),
          VtBoolsProp("EnvironVarCaseSig", TTextFormat::CaseSigIndex(seEnvironVar)).Default(true),
          VtProp<&TTextFormat::FGrammar>("Grammar"),
          VtBoolsProp("IdentifierCaseSig", TTextFormat::CaseSigIndex(seIdentifier)).Default(true),
          VtBoolsProp("IndentCaseSig", TTextFormat::CaseSigIndex(seIndent)).Default(true),
          VtBoolsProp("KeywordCaseSig", TTextFormat::CaseSigIndex(seKeyword)).Default(true),
          VtBoolsProp("LabelCaseSig", TTextFormat::CaseSigIndex(seLabel)).Default(true),
          VtBoolsProp("LineBased", TTextFormat::ipLineBased).Default(false),
          VtBoolsProp("LineNumCaseSig", TTextFormat::CaseSigIndex(seLineNum)).Default(true),
          VtBoolsProp("NumberCaseSig", TTextFormat::CaseSigIndex(seNumber)).Default(true),
          VtBoolsProp("OperatorCaseSig", TTextFormat::CaseSigIndex(seOperator)).Default(true),
          VtBoolsProp("StringCaseSig", TTextFormat::CaseSigIndex(seString)).Default(true),
          VtBoolsProp("TabAsSpaces", TTextFormat::ipTabAsSpaces).Default(false),
          VtIntsProp<&TVtPersistentParent::SetPosInts>("TabSize", TTextFormat::ipTabSize).Default(8),
          VtBoolsProp("TidyLeadingWS", TTextFormat::ipTidyLeadingWS).Default(false),
          VtBoolsProp("TrimTrailingWS", TTextFormat::ipTrimTrailingWS).Default(false),
          VtProp<&TTextFormat::FWeights>("Weights"));
    }),
    [] { return VtLoadResString(STextFormatTitle); }, &TTextFormat::DefinedElementsAdd};

TTextFormat::TTextFormat(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner),
      FCustomElementCaseSigs(std::make_unique<TSyntaxElementCustomSigList>(this)),
      FGrammar(std::make_unique<TTextGrammar>(this)),
      FWeights(std::make_unique<TTextWeightList>(this))
{
  // The first length is 25 - 8 = 17, the Booleans at indexes 8 to 24, whose last is the flag of
  // element 10 (14 + 10). The single integer follows at 25, which is ipTabSize. A new Boolean
  // therefore shifts ipTabSize and every index after it. The lengths must be set before the values
  // below are written.
  SetArrayLengths(ipTabSize - ipCharPerLine, 0, 1, 0);
  for (std::int32_t e = 0; e < BuiltInElementCount; ++e) SetBoolsEx(ipElementCaseSigLow + e, true);
  SetIntsEx(ipTabSize, 8);
}

TTextFormat::~TTextFormat() = default;

void TTextFormat::SetCharPerLine(std::int32_t Value)
{
  // Clamping before the comparison means that setting 100000 when 65536 is already stored counts
  // as no change and sends no notice.
  Value = std::clamp(Value, 1, CharPerLineMax);
  if (Value == FCharPerLine) return;
  // The two calls bracket the assignment: the first, with true, while the old value is still in
  // place, the second, with false, once the new one can be read. The early return above keeps them
  // paired.
  PropChanging(ipCharPerLine, true);
  FCharPerLine = Value;
  PropChanging(ipCharPerLine, false);
}

bool TTextFormat::ConvertKindToNoEdit(std::int32_t Kind) const
{
  // The kind arrives as a plain number, so it is checked before it is cast to the enumeration. An
  // unknown number is reported as not blocking edits.
  if (Kind < 0 || Kind > ConvertKindIntHigh()) return false;
  return TextConvertIsDocument(static_cast<TTextConvertKind>(Kind));
}

bool TTextFormat::GetConvertKindIsAnsi() const
{
  return GetConvertKind() == convertPDF || TVtPersistentOf::GetConvertKindIsAnsi();
}

std::string TTextFormat::GetConvertLoadCmdLine() const
{
  if (GetConvertKind() == convertPDF) return std::string(TextPdfConvertCmdLine);
  return TVtPersistentOf::GetConvertLoadCmdLine();
}

bool TTextFormat::GetElementCaseSigs(std::int32_t Element) const
{
  if (Element < 0) return false;
  if (Element < BuiltInElementCount) return Bools(ipElementCaseSigLow + Element);
  // The custom list is addressed by the full element number, not by its distance from 11: element
  // 12 is item 12.
  return FCustomElementCaseSigs->GetItems(Element);
}

void TTextFormat::SetElementCaseSigs(std::int32_t Element, bool Value)
{
  if (Element < 0) return;
  if (Element < BuiltInElementCount) SetBools(ipElementCaseSigLow + Element, Value);
  else FCustomElementCaseSigs->SetItems(Element, Value);
}

std::int32_t TTextFormat::GetElementCaseSigCount() const
{
  // Because the list uses full element numbers, its count is already on the same scale as the
  // built-in count and the two are not added. An empty list gives 11, a list counting 13 gives 13.
  return std::max<std::int32_t>(BuiltInElementCount, FCustomElementCaseSigs->GetCount());
}

// Children are recognised by address alone, so a new owned child object needs its own line here;
// anything else is left to the base class.
std::int32_t TTextFormat::PropIndexOf(const void* Child) const
{
  if (Child == FCustomElementCaseSigs.get()) return ipCustomElementCaseSigs;
  if (Child == FGrammar.get()) return ipGrammar;
  if (Child == FWeights.get()) return ipWeights;
  return TVtPersistentOf::PropIndexOf(Child);
}

void TTextFormat::DefinedElementsAdd(TVtXMLElement* Node, TDefinedElementList& List)
{
  if (!Node) return;
  // A stored format without a Grammar child passes null on, which the grammar's function accepts
  // and ignores.
  TTextGrammar::DefinedElementsAdd(Node->ElementOf("Grammar"), List);
}

namespace {

// The text format is a format class of the program and its default one.
struct TTextFormatRegistration {
  TTextFormatRegistration()
  {
    // Runs during static initialisation. ClassRec is constinit, so it is complete before this
    // constructor can take its address, whatever the order of the source files.
    GetFileFormatClasses().Add(&TTextFormat::ClassRec);
    SetDefaultFileFormatClass(&TTextFormat::ClassRec);
  }
};

const TTextFormatRegistration TextFormatRegistration;

}  // namespace
