// The version-3 file-formats converter: every format element of a known kind
// with the keys of its kind, its text grammar item by item, and the common
// keys of named formats. Elements of other kinds and grammar items of other
// classes are dropped.
#include "DvUpgrade3.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// Named as well, so that the kinds of this file never meet those of another
// converter compiled in the same batch.
namespace DvUpgrade3FormatsImpl {
namespace {

using namespace std::string_view_literals;

// The format kinds of version 3; a format element is "T" + name + "Format".
enum TFormatKind { fmtText, fmtData, fmtHex, fmtMP3, fmtPix, fmtReg, fmtVer };
constexpr std::array Upgrade3FmtKindNames = {"Text"sv, "Data"sv, "Hex"sv, "MP3"sv, "Pix"sv, "Reg"sv, "Ver"sv};

// The grammar item kinds; an item's class is "T" + name + "TextGrammarItem".
enum TGrammarKind { grmBasic, grmColumn, grmDelimited, grmLines, grmList };
constexpr std::array Upgrade3GrmKindNames = {"Basic"sv, "Column"sv, "Delimited"sv, "Lines"sv, "List"sv};

// Format keys, in the order they are copied.
constexpr std::array Upgrade3FmtTextDataKeys = {"CodePageDetect"sv, "ConvertNoEdit"sv, "ConvertSaveApp"sv,
                                                "CtrlZIsEOF"sv};
constexpr std::array Upgrade3FmtConvertKeys = {"ConvertKind"sv, "ConvertLoadApp"sv};
constexpr std::array Upgrade3FmtTextKeys = {
    "CharPerLine"sv,      "ColBased"sv,        "CommentCaseSig"sv, "DirectiveCaseSig"sv, "EnvironVarCaseSig"sv,
    "IdentifierCaseSig"sv, "IndentCaseSig"sv,  "KeywordCaseSig"sv, "LabelCaseSig"sv,     "LineBased"sv,
    "LineNumCaseSig"sv,   "NumberCaseSig"sv,   "OperatorCaseSig"sv, "StringCaseSig"sv,   "TabAsSpaces"sv,
    "TabSize"sv,          "TidyLeadingWS"sv,   "TrimTrailingWS"sv};
constexpr std::array Upgrade3FmtCaseSigKeys = {"ElementStr"sv, "ValueBool"sv};
constexpr std::array Upgrade3FmtWeightKeys = {"CaseSensitive"sv, "FindText"sv, "IsRegExp"sv, "Priority"sv,
                                              "WholeWords"sv};
constexpr std::array Upgrade3FmtDataKeys = {"DlmDelimiters"sv, "DlmDetect"sv, "DlmIgnoreMultipleDelims"sv,
                                            "DlmQualifier"sv,  "DlmTrimWS"sv, "FmtType"sv,
                                            "FxdWidths"sv,     "HasNames"sv,  "HasNamesDetect"sv};
constexpr std::array Upgrade3FmtNamedKeys = {"Deleted"sv, "Enabled"sv, "Mask"sv, "UseRes"sv};

// Grammar item keys, in the order they are copied.
constexpr std::array Upgrade3GrmCaseKeys = {"CaseSensitive"sv, "IsRegExp"sv};
constexpr std::array Upgrade3GrmColumnKeys = {"Col"sv, "StopCol"sv};
constexpr std::array Upgrade3GrmLinesKeys = {"Count"sv, "Item1"sv};
constexpr std::array Upgrade3GrmAllKeys = {"ElementStr"sv};
constexpr std::array Upgrade3GrmDelimitedKeys = {"Escape"sv, "StopEOL"sv, "StopText"sv};
constexpr std::array Upgrade3GrmTextKeys = {"Text"sv};

// The index of the name between Prefix and Suffix in Names; none when Text
// is not of that form or names no entry.
template <std::size_t N>
std::optional<int> Upgrade3FmtKindOf(std::string_view Text, std::string_view Prefix, std::string_view Suffix,
                                     const std::array<std::string_view, N>& Names)
{
  if (Text.size() < Prefix.size() + Suffix.size() || !Text.starts_with(Prefix) || !Text.ends_with(Suffix))
    return std::nullopt;
  const std::string_view name = Text.substr(Prefix.size(), Text.size() - Prefix.size() - Suffix.size());
  for (std::size_t i = 0; i < N; ++i)
    if (Names[i] == name) return static_cast<int>(i);
  return std::nullopt;
}

// Both filers inside the current grammar item, of kind Kind.
void Upgrade3GrmItem(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, TGrammarKind Kind)
{
  if (Kind != grmColumn) UpgradeStr1(Src, Dst, Upgrade3GrmCaseKeys);
  if (Kind == grmColumn) UpgradeStr1(Src, Dst, Upgrade3GrmColumnKeys);
  if (Kind == grmLines) UpgradeStr1(Src, Dst, Upgrade3GrmLinesKeys);
  UpgradeStr1(Src, Dst, Upgrade3GrmAllKeys);
  if (Kind == grmDelimited) UpgradeStr1(Src, Dst, Upgrade3GrmDelimitedKeys);
  if (Kind == grmList) UpgradeStrList(Src, Dst, "Items");
  if (Kind == grmBasic || Kind == grmDelimited || Kind == grmLines) UpgradeStr1(Src, Dst, Upgrade3GrmTextKeys);
}

// Both filers inside a text format.
void Upgrade3FmtGrammar(TVtSettingsFiler& Src, TVtSettingsFiler& Dst)
{
  Dst.Find("Grammar");
  Dst.Down();
  Src.Find("Grammar");
  Src.Down();
  for (bool more = Src.First(); more; more = Src.Next()) {
    const std::string itemClass = Src.ReadStr({}, {});
    const std::optional<int> kind = Upgrade3FmtKindOf(itemClass, "T", "TextGrammarItem", Upgrade3GrmKindNames);
    if (!kind) continue;
    Dst.WriteAdd(Src.GetCurId());
    Dst.WriteStr({}, itemClass, {});
    Dst.Down();
    Src.Down();
    Upgrade3GrmItem(Src, Dst, static_cast<TGrammarKind>(*kind));
    Src.Up();
    Dst.Up();
  }
  Src.Up();
  Dst.Up();
}

// Both filers inside a format element of kind Kind.
void Upgrade3FmtFormat(TVtSettingsFiler& Src, TVtSettingsFiler& Dst, TFormatKind Kind, bool Named)
{
  if (Kind == fmtText || Kind == fmtData) UpgradeStr1(Src, Dst, Upgrade3FmtTextDataKeys);
  if (Kind == fmtText || Kind == fmtData || Kind == fmtPix) UpgradeStr1(Src, Dst, Upgrade3FmtConvertKeys);
  if (Kind == fmtText) {
    UpgradeStr1(Src, Dst, Upgrade3FmtTextKeys);
    UpgradeStrList(Src, Dst, "CustomElementCaseSigs", Upgrade3FmtCaseSigKeys);
    Upgrade3FmtGrammar(Src, Dst);
    UpgradeStrList(Src, Dst, "Weights", Upgrade3FmtWeightKeys);
  }
  if (Kind == fmtData) {
    UpgradeStr1(Src, Dst, Upgrade3FmtDataKeys);
    if (Src.Find("DecimalKind")) Dst.WriteBool("NumUseSystem", Src.ReadStr({}, {}) == "decSystem", false);
  }
  if (Named) {
    UpgradeStr1(Src, Dst, Upgrade3FmtNamedKeys);
    UpgradeStrList(Src, Dst, "Description");
  }
}

}  // namespace
}  // namespace DvUpgrade3FormatsImpl

void UpgradeFileFormats(TVtSettingsFiler& Src, TVtSettingsFiler& Dst)
{
  using namespace DvUpgrade3FormatsImpl;
  for (bool more = Src.First(); more; more = Src.Next()) {
    const std::string name = Src.GetCurId();
    const std::optional<int> kind = Upgrade3FmtKindOf(name, "T", "Format", Upgrade3FmtKindNames);
    if (!kind) continue;
    Dst.WriteAdd(name);
    const std::string text = Src.ReadStr({}, {});
    if (!text.empty()) Dst.WriteStr({}, text, {});
    Dst.Down();
    Src.Down();
    Upgrade3FmtFormat(Src, Dst, static_cast<TFormatKind>(*kind), !text.empty());
    Src.Up();
    Dst.Up();
  }
}
