// The version-4 converter: renames of kinds, commands, keys and tags, and the
// rebuilt table-format and table-session keys. Every name table below is kept
// in one piece, in the order the conversion applies it.
#include "DvUpgrade4.h"

#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtSysUtils.h"
#include "VtTime.h"
#include "VtXML.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Named as well, so that the kinds of this file never meet those of another
// converter compiled in the same batch.
namespace DvUpgrade4Impl {
namespace {

// ---------------------------------------------------------------------------
// Node helpers. An element's text is its "Value" attribute.

TVtXMLElement* Upgrade4Child(TVtXMLNode& Node, std::string_view Name)
{
  // The false argument asks for a lookup without creation, so a missing child comes back as null
  // and callers test for it. Where a key has to exist, the code calls ElementOf with true instead.
  return Node.ElementOf(Name, false);
}

// Accepts null and gives an empty string for it, so a missing node and a node with an empty text
// look the same to callers. UpgradeDataSession relies on this when it reads optional keys without
// testing them first.
std::string Upgrade4Text(TVtXMLNode* Node)
{
  return Node ? Node->AttrStr("Value") : std::string();
}

std::string Upgrade4ChildText(TVtXMLNode& Node, std::string_view Name)
{
  return Upgrade4Text(Upgrade4Child(Node, Name));
}

// The integer of a child's "Value"; 0 when missing or no number.
std::int32_t Upgrade4ChildInt(TVtXMLNode& Node, std::string_view Name)
{
  TVtXMLElement* child = Upgrade4Child(Node, Name);
  return child ? child->AttrInt("Value") : 0;
}

void Upgrade4SetText(TVtXMLNode& Node, std::string_view Value)
{
  Node.AttrSetStr("Value", Value);
}

// Accepts null, so callers can pass the result of a lookup directly. The pointer must not be used
// afterwards; whatever is needed from the node has to be read before this call.
void Upgrade4Remove(TVtXMLNode* Node)
{
  if (Node) Node->Free();
}

// Adds a new child without looking for an existing one of the same name, so the caller must know
// that the name is not taken yet.
TVtXMLElement* Upgrade4AddText(TVtXMLNode& Node, std::string Name, std::string_view Value)
{
  TVtXMLElement* child = Node.AddElement(std::move(Name));
  Upgrade4SetText(*child, Value);
  return child;
}

// The child elements of Node, taken before any of them is changed.
std::vector<TVtXMLElement*> Upgrade4Elements(TVtXMLNode& Node)
{
  // Callers rename and rewrite the listed elements while they loop, so they walk this copy rather
  // than the live child list. Children that are not elements fail the cast and are left out. The
  // pointers stay usable only while the elements themselves are not freed.
  std::vector<TVtXMLElement*> result;
  for (int i = 0; i < Node.ChildCount(); ++i)
    if (auto* child = dynamic_cast<TVtXMLElement*>(Node.Child(i))) result.push_back(child);
  return result;
}

// ---------------------------------------------------------------------------
// Commands

enum TUpgrade4CommandKind { ckDv, ckData, ckDir, ckDirMerge, ckDirSync, ckHex, ckMP3, ckPix, ckReg, ckText, ckVer };
// Indexed by TUpgrade4CommandKind, so both lists must keep the same order and length.
// UpgradeCommands builds the old set id from it: ckData gives "TDataCompareCommands".
constexpr std::string_view Upgrade4CommandKindNames[] = {"Dv",         "DataCompare", "DirCompare", "DirMerge",
                                                         "DirSync",    "HexCompare",  "MP3Compare", "PixCompare",
                                                         "RegCompare", "TextCompare", "VerCompare"};

// One row renames commands whose id is Prefix + name + Suffix, in the sets listed in Sets.
// OldNames and NewNames pair up by index. With prefix "Open" and suffix "CompareAction", the pair
// "Data" and "Table" turns "OpenDataCompareAction" into "OpenTableCompareAction".
struct TUpgrade4CommandRename {
  std::vector<TUpgrade4CommandKind> Sets;
  std::string Prefix;
  std::vector<std::string> OldNames;
  std::vector<std::string> NewNames;
  std::string Suffix;
};

const std::vector<TUpgrade4CommandRename>& Upgrade4CommandRenames()
{
  // Built on the first call and kept, so the returned reference stays valid between calls.
  static const std::vector<TUpgrade4CommandRename> table = {
      {{ckDv}, "", {"Data", "MP3"}, {"Table", "Media"}, "CompareNewAction"},
      {{ckData}, "", {"Edit", "ResizeColsToFit"}, {"Modify", "ColDetectSize"}, "Action"},
      {{ckDir}, "Move", {""}, {"Prompt"}, "Action"},
      {{ckData, ckHex, ckMP3, ckPix, ckReg, ckText, ckVer}, "CompareUsing", {"Data", "MP3"}, {"Table", "Media"}, "CompareAction"},
      {{ckDir, ckDirMerge}, "Copy", {""}, {"Prompt"}, "Action"},
      {{ckDir, ckDirMerge, ckDirSync}, "Open", {"Data", "MP3"}, {"Table", "Media"}, "CompareAction"},
  };
  return table;
}

void UpgradeCommands(TVtXMLNode& Root)
{
  // Runs over the whole enum, which works because its values are consecutive from ckDv to ckVer. A
  // kind added after ckVer would need this bound moved.
  for (int k = ckDv; k <= ckVer; ++k) {
    const auto kind = static_cast<TUpgrade4CommandKind>(k);
    TVtXMLElement* set = Upgrade4Child(Root, "T" + std::string(Upgrade4CommandKindNames[k]) + "Commands");
    if (!set) continue;
    // The set is found by its old id and renamed afterwards. The rows below are chosen by kind,
    // not by id, so this rename does not disturb them. It also happens when the set has no
    // "Items".
    if (kind == ckData) set->SetId("TTableCompareCommands");
    else if (kind == ckMP3) set->SetId("TMediaCompareCommands");
    TVtXMLElement* items = Upgrade4Child(*set, "Items");
    if (!items) continue;
    for (const TUpgrade4CommandRename& row : Upgrade4CommandRenames())
      if (std::find(row.Sets.begin(), row.Sets.end(), kind) != row.Sets.end())
        UpgradeId(*items, row.OldNames, row.NewNames, row.Prefix, row.Suffix);
  }
}

// ---------------------------------------------------------------------------
// File formats

void UpgradeDataFormat(TVtXMLElement& Format)
{
  // A missing "FmtType" counts as delimited, since only the text "fmtFixed" selects the fixed
  // layout. The test is made before the node is freed; the new format has no such key, and the
  // keys written below carry the choice instead.
  TVtXMLElement* fmtType = Upgrade4Child(Format, "FmtType");
  const bool fixed = fmtType && Upgrade4Text(fmtType) == "fmtFixed";
  Upgrade4Remove(fmtType);
  if (fixed) {
    TVtXMLElement* widths = Format.ElementOf("FxdWidths", true);
    // Stored widths win; the default goes in only when the key is missing or its text is empty.
    // The same rule holds for the delimiter and the qualifier below.
    if (Upgrade4Text(widths).empty()) Upgrade4SetText(*widths, "65536");
  } else {
    TVtXMLElement* dlmDetect = Upgrade4Child(Format, "DlmDetect");
    // A missing "DlmDetect" means detection is on. In that case no delimiter or qualifier is
    // added, and only an explicit false makes the code fill them in.
    const bool detect = !dlmDetect || dlmDetect->AttrBool("Value");
    Upgrade4Remove(dlmDetect);
    if (!detect) {
      TVtXMLElement* delimiters = Format.ElementOf("DlmDelimiters", true);
      if (Upgrade4Text(delimiters).empty()) Upgrade4SetText(*delimiters, "44");
      TVtXMLElement* qualifier = Format.ElementOf("DlmQualifier", true);
      if (Upgrade4Text(qualifier).empty()) Upgrade4SetText(*qualifier, "34");
    }
  }
  // "FirstKind" replaces two old flags, and detection has precedence. "HasNamesDetect" true gives
  // "firstDetect", and "HasNames" is then not looked at. If it is false or missing, "HasNames"
  // decides between "firstNames" and "firstData". With neither flag left to decide, no "FirstKind"
  // is written.
  bool firstKindMade = false;
  if (TVtXMLElement* namesDetect = Upgrade4Child(Format, "HasNamesDetect")) {
    if (namesDetect->AttrBool("Value")) {
      namesDetect->SetId("FirstKind");
      Upgrade4SetText(*namesDetect, "firstDetect");
      firstKindMade = true;
    } else
      namesDetect->Free();
  }
  if (!firstKindMade)
    if (TVtXMLElement* hasNames = Upgrade4Child(Format, "HasNames")) {
      // The flag is read before the node is reused, because the new text overwrites the same
      // "Value" attribute.
      const bool names = hasNames->AttrBool("Value");
      hasNames->SetId("FirstKind");
      Upgrade4SetText(*hasNames, names ? "firstNames" : "firstData");
    }
}

enum TUpgrade4FormatKind { fkLow, fkData, fkMP3, fkText };

void UpgradeFileFormats(TVtXMLNode& Root)
{
  // The kinds in the order they are tried.
  static constexpr struct {
    TUpgrade4FormatKind Kind;
    std::string_view Id;
  } kinds[] = {{fkText, "TTextFormat"}, {fkMP3, "TMP3Format"}, {fkData, "TDataFormat"}};
  for (TVtXMLElement* format : Upgrade4Elements(Root)) {
    // The kind is settled from the old id before any rename. The later steps test this variable,
    // since the element's id may have changed by then. Formats of other kinds stay at fkLow and
    // pass through unchanged.
    TUpgrade4FormatKind kind = fkLow;
    for (const auto& k : kinds)
      if (format->Id() == k.Id) {
        kind = k.Kind;
        break;
      }
    if (kind == fkData) format->SetId("TTableFormat");
    else if (kind == fkMP3) format->SetId("TMediaFormat");
    if (kind == fkData || kind == fkText)
      if (TVtXMLElement* detect = Upgrade4Child(*format, "CodePageDetect")) {
        // Detection on becomes a "CodePage" of -1, made by reusing this node. Detection off just
        // drops the flag, so that a code page stored beside it keeps its meaning.
        if (detect->AttrBool("Value")) {
          detect->SetId("CodePage");
          Upgrade4SetText(*detect, "-1");
        } else
          detect->Free();
      }
    if (kind == fkData) UpgradeDataFormat(*format);
  }
}

// ---------------------------------------------------------------------------
// Table sessions: column rules

struct TUpgrade4Handling {
  bool AsText = false;
  // Already multiplied out to seconds; the old file kept a number and a unit apart.
  std::int32_t DateTimeTolerance = 0;
  bool Insig = false;
  double NumTolerance = 0;
  bool NumToleranceRelative = false;
  bool StrCaseInsig = false;
  bool StrWSInsig = false;
};

// Column is zero-based. UpgradeDataCols keeps its list of these sorted by Column, with no column
// twice.
struct TUpgrade4CustomCol {
  std::int32_t Column;
  TUpgrade4Handling Handling;
};

// Seconds per unit of "DateTimeToleranceKind".
std::int64_t Upgrade4ToleranceFactor(const std::string& Kind)
{
  // An unknown or missing unit counts as seconds. A tolerance of 2 with "dtHours" becomes 2 * 3600
  // = 7200.
  if (Kind == "dtMins") return 60;
  if (Kind == "dtHours") return 3600;
  if (Kind == "dtDays") return 86400;
  return 1;
}

// Overwrites only the fields whose keys are present, so H must come in filled with the values to
// inherit: plain defaults for "Default", the converted defaults for a custom column. For a key
// column, "Insig" and the tolerances are not read and keep the inherited values.
void Upgrade4ReadHandling(TVtXMLElement& Node, TUpgrade4Handling& H, bool KeyColumn)
{
  if (!KeyColumn)
    if (TVtXMLElement* e = Upgrade4Child(Node, "Insig")) H.Insig = e->AttrBool("Value");
  if (TVtXMLElement* e = Upgrade4Child(Node, "ValType")) H.AsText = !Upgrade4Text(e).empty();
  // "Insig" has to be read before this point, as it decides what else counts. For an insignificant
  // column the tolerance and string keys are skipped, and H keeps what it held.
  if (!KeyColumn && !H.Insig) {
    if (TVtXMLElement* e = Upgrade4Child(Node, "DateTimeTolerance")) {
      // A product beyond 32 bits is unreadable and counts as no tolerance.
      const std::int64_t seconds = Upgrade4ToleranceFactor(Upgrade4ChildText(Node, "DateTimeToleranceKind")) * e->AttrInt("Value");
      // The factor is 64-bit, so the product is formed in 64 bits and can be checked before
      // narrowing. 24855 days give 2147472000 and fit; 30000 days give 2592000000, which is above
      // 2147483647, and become 0.
      H.DateTimeTolerance = seconds >= INT32_MIN && seconds <= INT32_MAX ? static_cast<std::int32_t>(seconds) : 0;
    }
    if (TVtXMLElement* e = Upgrade4Child(Node, "FloatTolerance")) H.NumTolerance = VtStrToFloatDef(Upgrade4Text(e), 0);
    if (TVtXMLElement* e = Upgrade4Child(Node, "FloatToleranceKind")) H.NumToleranceRelative = Upgrade4Text(e) == "ftRelative";
  }
  if (!H.Insig) {
    if (TVtXMLElement* e = Upgrade4Child(Node, "StrCaseInsig")) H.StrCaseInsig = e->AttrBool("Value");
    if (TVtXMLElement* e = Upgrade4Child(Node, "StrWSInsig")) H.StrWSInsig = e->AttrBool("Value");
  }
}

// Writes the full set of keys, defaults included. The prefix "Col" gives names such as "ColAsText"
// for the rules node; an element for a single column uses the bare names.
void Upgrade4WriteHandling(TVtXMLNode& Node, const TUpgrade4Handling& H, const std::string& Prefix)
{
  Upgrade4AddText(Node, Prefix + "AsText", VtBoolToStr(H.AsText));
  Upgrade4AddText(Node, Prefix + "DateTimeTolerance", std::to_string(H.DateTimeTolerance));
  Upgrade4AddText(Node, Prefix + "Insig", VtBoolToStr(H.Insig));
  Upgrade4AddText(Node, Prefix + "NumTolerance", VtFloatToStr(H.NumTolerance));
  Upgrade4AddText(Node, Prefix + "NumToleranceRelative", VtBoolToStr(H.NumToleranceRelative));
  Upgrade4AddText(Node, Prefix + "StrCaseInsig", VtBoolToStr(H.StrCaseInsig));
  Upgrade4AddText(Node, Prefix + "StrWSInsig", VtBoolToStr(H.StrWSInsig));
}

// A one-based column number of an old file made zero-based; Fallback + 1 is
// read when the text is no 32-bit number, and 0 or less gives -1.
std::int32_t Upgrade4AlignColumn(const std::string& Text, std::int32_t Fallback)
{
  const std::int32_t n = StrToIntDef(Text, Fallback + 1);
  // Raising negatives to 0 before subtracting keeps the lowest 32-bit number from overflowing. "3"
  // gives 2, while "0" and "-5" both give -1. Unreadable text gives 0 with Fallback 0, and -1 with
  // Fallback -1.
  return std::max(n, 0) - 1;
}

// Works in two phases: everything is read from Cols into local variables, then Cols is freed and
// the new keys are added to its parent. Cols is gone on return, so the caller must not touch it
// again.
void UpgradeDataCols(TVtXMLElement& Cols)
{
  struct TPair {
    std::int32_t Left, Right;
  };
  std::vector<TPair> pairs;
  if (TVtXMLElement* align = Upgrade4Child(Cols, "Align")) {
    // Rows are numbered from 0 and counting stops at the first gap. The count is needed up front
    // because the last row is treated differently below.
    int n = 0;
    while (Upgrade4Child(*align, VtIntToId(n))) ++n;
    for (int j = 0; j < n; ++j) {
      const std::vector<std::string> fields =
          VtStrToFields(Upgrade4ChildText(*Upgrade4Child(*align, VtIntToId(j)), "Item"), 2);
      // An unreadable side means "no column" (-1) in every row but the last, where it means the
      // first column (0). With a single row, that row is the last.
      const std::int32_t fallback = j == n - 1 ? 0 : -1;
      pairs.push_back({Upgrade4AlignColumn(fields[0], fallback), Upgrade4AlignColumn(fields[1], fallback)});
    }
  }

  TUpgrade4Handling defaults;
  if (TVtXMLElement* def = Upgrade4Child(Cols, "Default")) Upgrade4ReadHandling(*def, defaults, false);

  TVtIntegerDynArray keys;
  const std::string keysText = Upgrade4ChildText(Cols, "Keys");
  // A lone "-" says there are no key columns. Other text that yields no numbers, as well as a
  // missing "Keys", falls back to the first column as key. The list must be complete before the
  // custom columns are read, because they ask whether they are keys.
  if (keysText != "-") {
    keys = VtStrToIntListEx(keysText, 0, INT32_MAX, -1);
    if (keys.empty()) keys.push_back(0);
  }

  std::vector<TUpgrade4CustomCol> custom;
  if (TVtXMLElement* customNode = Upgrade4Child(Cols, "Custom"))
    for (int i = 0;; ++i) {
      TVtXMLElement* child = Upgrade4Child(*customNode, VtIntToId(i));
      // Entries are numbered from 0 without gaps, so the first missing id ends the list.
      if (!child) break;
      // In 64 bits: the lowest 32-bit "Num" is unreadable rather than wrapped.
      const std::int64_t column = static_cast<std::int64_t>(Upgrade4ChildInt(*child, "Num")) - 1;
      // A missing "Num" reads as 0 and ends up here as -1, so the entry is dropped along with
      // those of zero or negative numbers.
      if (column < 0) continue;
      const auto col = static_cast<std::int32_t>(column);
      // Finds the insertion point that keeps the list in column order. Entries with "Num" 5, 2 and
      // 5 give the columns 1 and 4; the third entry is skipped, so the first one for a column
      // wins.
      auto at = std::lower_bound(custom.begin(), custom.end(), col,
                                 [](const TUpgrade4CustomCol& c, std::int32_t v) { return c.Column < v; });
      if (at != custom.end() && at->Column == col) continue;
      // A new column starts as a copy of the defaults, and its own keys then override them. The
      // iterator is taken from insert because inserting may move the vector's storage.
      at = custom.insert(at, {col, defaults});
      // binary_search needs the keys in ascending order.
      Upgrade4ReadHandling(*child, at->Handling, std::binary_search(keys.begin(), keys.end(), col));
    }

  // The parent has to be fetched while Cols still exists.
  TVtXMLElement* rules = Cols.Parent();
  Cols.Free();
  if (!rules) return;
  if (!pairs.empty()) {
    TVtXMLElement* list = rules->AddElement("ColAlign")->AddElement("_0");
    for (std::size_t i = 0; i < pairs.size(); ++i) {
      TVtXMLElement* pair = list->AddElement(VtIntToId(static_cast<std::int32_t>(i)));
      Upgrade4AddText(*pair, "Left", std::to_string(pairs[i].Left));
      Upgrade4AddText(*pair, "Right", std::to_string(pairs[i].Right));
    }
  }
  // Written even when the old file had no "Default" node, so the rules then carry the built-in
  // defaults explicitly.
  Upgrade4WriteHandling(*rules, defaults, "Col");
  if (!custom.empty()) {
    TVtXMLElement* list = rules->AddElement("ColHandling")->AddElement("_0");
    // The id comes from the column number, not from the position in the list: the columns 1 and 4
    // get the ids of 1 and 4.
    for (const TUpgrade4CustomCol& c : custom) Upgrade4WriteHandling(*list->AddElement(VtIntToId(c.Column)), c.Handling, "");
  }
  // With "-" as the old text, no "ColKeys" is written at all.
  if (!keys.empty()) Upgrade4AddText(*rules->AddElement("ColKeys"), "_0", VtIntListToStr(keys, 0));
}

void UpgradeDataSession(TVtXMLElement& Session)
{
  if (TVtXMLElement* hidden = Upgrade4Child(Session, "HiddenCols")) {
    // Parsed before Clear, as the node is reused to hold the new "_0" child. The arguments match
    // those used for "Keys" in UpgradeDataCols.
    const TVtIntegerDynArray cols = VtStrToIntListEx(Upgrade4Text(hidden), 0, INT32_MAX, -1);
    hidden->Clear();
    Upgrade4AddText(*hidden, "_0", VtIntListToStr(cols, 0));
  }
  TVtXMLElement* rules = Upgrade4Child(Session, "Rules");
  if (!rules) return;
  TVtXMLElement* alignKind = Upgrade4Child(*rules, "AlignKind");
  // Both texts are copied out before their nodes are freed. Either node may be missing, which the
  // helpers take as an empty text and as nothing to remove.
  const std::string kind = Upgrade4Text(alignKind);
  Upgrade4Remove(alignKind);
  TVtXMLElement* useCloseness = Upgrade4Child(*rules, "UseCloseness");
  const std::string closeness = Upgrade4Text(useCloseness);
  Upgrade4Remove(useCloseness);
  // "AlignDef" is made only when at least one of the two settings was stored, and it receives just
  // the ones that were.
  if (!kind.empty() || !closeness.empty()) {
    TVtXMLElement* def = rules->AddElement("AlignDef")->AddElement("_0");
    if (!kind.empty()) Upgrade4AddText(*def, "Kind", kind);
    if (!closeness.empty()) Upgrade4AddText(*def, "UseCloseness", closeness);
  }
  // UpgradeDataCols frees this node and adds its results to the rules node itself.
  if (TVtXMLElement* cols = Upgrade4Child(*rules, "Cols")) UpgradeDataCols(*cols);
  if (TVtXMLElement* noSort = Upgrade4Child(*rules, "NoSort")) {
    // Read first, because the node is renamed and its "Value" replaced right after. Without
    // "NoSort" no "AlignSort" is added.
    const bool none = noSort->AttrBool("Value");
    noSort->SetId("AlignSort");
    Upgrade4SetText(*noSort, none ? "" : "0");
  }
}

// ---------------------------------------------------------------------------
// Media sessions: tag keys

// A rename table row: the old name and the new.
struct TUpgrade4Rename {
  const char* Old;
  const char* New;
};

// Version-2 tag keys and their new names (each with the suffix "Sig").
constexpr TUpgrade4Rename Upgrade4TagRenames[] = {
    {"V2AlbumSortOrder", "AlbumSortAs"},
    {"V2ArtistUrl", "ArtistUrl"},
    {"V2AudioEncrypt", "AudioEncrypt"},
    {"V2AudioFileUrl", "AudioFileUrl"},
    {"V2AudioSourceUrl", "AudioSourceUrl"},
    {"V2Band", "AlbumArtist"},
    {"V2BPM", "BPM"},
    {"V2CommercialInfoUrl", "CommercialInfoUrl"},
    {"V2Composer", "Composer"},
    {"V2Conductor", "Conductor"},
    {"V2ContentGroup", "ContentGroup"},
    {"V2Copyright", "Copyright"},
    {"V2CopyrightUrl", "CopyrightUrl"},
    {"V2Date", "RecordingDayMonth"},
    {"V2EncodedBy", "EncodedBy"},
    {"V2EncodingSettings", "EncodingSettings"},
    {"V2EncodingTime", "EncodingDate"},
    {"V2EncryptReg", "EncryptReg"},
    {"V2FileOwner", "FileOwner"},
    {"V2FileType", "FileType"},
    {"V2GeneralObj", "GeneralObj"},
    {"V2GroupReg", "GroupReg"},
    {"V2InitialKey", "Key"},
    {"V2InvolvedPeople", "InvolvedPeople"},
    {"V2InvolvedPeople2", "Performer"},
    {"V2ISRC", "ISRC"},
    {"V2Language", "Language"},
    {"V2Length", "Length"},
    {"V2Lyricist", "Lyricist"},
    {"V2MediaType", "MediaType"},
    {"V2MixArtist", "MixArtist"},
    {"V2Mood", "Mood"},
    {"V2MusicianCredits", "MusicianCredits"},
    {"V2OrigAlbum", "OrigAlbum"},
    {"V2OrigArtist", "OrigArtist"},
    {"V2OrigFilename", "OrigFilename"},
    {"V2OrigLyricist", "OrigLyricist"},
    {"V2OrigReleaseTime", "OrigReleaseDate"},
    {"V2OrigReleaseYear", "OrigReleaseYear"},
    {"V2Ownership", "Ownership"},
    {"V2PartOfSet", "DiscNum"},
    {"V2PaymentUrl", "PaymentUrl"},
    {"V2PerformerSortOrder", "ArtistSortAs"},
    {"V2Picture", "Picture"},
    {"V2PlayCounter", "PlayCounter"},
    {"V2PlaylistDelay", "PlaylistDelay"},
    {"V2Popularimeter", "Rating"},
    {"V2Private", "Private"},
    {"V2ProducedNotice", "ProducedNotice"},
    {"V2Publisher", "Publisher"},
    {"V2PublisherUrl", "PublisherUrl"},
    {"V2RadioStation", "RadioStation"},
    {"V2RadioStationOwner", "RadioStationOwner"},
    {"V2RadioStationUrl", "RadioStationUrl"},
    {"V2RecordingDates", "RecordingDates"},
    {"V2RecordingTime", "RecordingTime"},
    {"V2ReleaseTime", "ReleaseDate"},
    {"V2SetSubtitle", "DiscSubtitle"},
    {"V2Size", "Size"},
    {"V2Subtitle", "Subtitle"},
    {"V2SyncedLyrics", "Lyrics"},
    {"V2TaggingTime", "TaggingDate"},
    {"V2TermsOfUse", "TermsOfUse"},
    {"V2Time", "RecordingDate"},
    {"V2TitleSortOrder", "TitleSortAs"},
    {"V2UniqueFileID", "UniqueFileID"},
    {"V2UserText", "UserText"},
    {"V2UserUrl", "UserUrl"},
    {"V2Year", "RecordingYear"},
};

// UpgradeId with the pairs of a rename table.
template <std::size_t N>
void Upgrade4Rename(TVtXMLNode& Node, const TUpgrade4Rename (&Table)[N], const std::string& Suffix)
{
  // UpgradeId takes two parallel lists, so the pairs are split here in table order and meet again
  // by index.
  std::vector<std::string> oldNames, newNames;
  for (const TUpgrade4Rename& r : Table) {
    oldNames.emplace_back(r.Old);
    newNames.emplace_back(r.New);
  }
  UpgradeId(Node, oldNames, newNames, "", Suffix);
}

// Tags that both tag versions held: the new name, the version-1 and the
// version-2 name.
struct TUpgrade4TagMerge {
  // V1 and V2 hold the middle part of the old ids only; UpgradeMP3SigIds adds the version prefix
  // and "Sig".
  const char* Name;
  const char* V1;
  const char* V2;
};
// The "Artist" row joins "V1ArtistSig" and "V2LeadArtistSig" into "ArtistSig". These version-2
// names are absent from Upgrade4TagRenames, so that pass leaves them for the merge.
constexpr TUpgrade4TagMerge Upgrade4TagMerges[] = {
    {"Album", "Album", "Album"},       {"Artist", "Artist", "LeadArtist"}, {"Comment", "Comment", "Comment"},
    {"Genre", "Genre", "ContentType"}, {"Title", "Title", "Title"},        {"TrackNum", "Track", "TrackNum"},
};

void UpgradeMP3SigIds(TVtXMLElement& Rules)
{
  Upgrade4Rename(Rules, Upgrade4TagRenames, "Sig");
  for (const TUpgrade4TagMerge& m : Upgrade4TagMerges) {
    TVtXMLElement* v1 = Upgrade4Child(Rules, std::string("V1") + m.V1 + "Sig");
    TVtXMLElement* v2 = Upgrade4Child(Rules, std::string("V2") + m.V2 + "Sig");
    // The version-2 setting wins when both exist, and the version-1 node is freed so that the new
    // id is not given twice. A lone version-1 node is kept and renamed; with neither, nothing is
    // added.
    TVtXMLElement* kept = v1;
    if (v2) {
      Upgrade4Remove(v1);
      kept = v2;
    }
    if (kept) kept->SetId(std::string(m.Name) + "Sig");
  }
}

// ---------------------------------------------------------------------------
// Sessions

enum TUpgrade4SessionKind { skLow, skData, skDir, skDirMerge, skDirSync, skMP3 };

// A file time of an old date filter as a digit-string date; false when Text
// is no file time within the date range.
bool Upgrade4FileTimeToDigitStr(const std::string& Text, std::string& Result)
{
  std::int64_t fileTime;
  // On false the caller keeps the old date text, and Result is not to be used.
  if (!TryStrToInt64(Text, fileTime)) return false;
  const TVtTime time = FILETIMEToVtTime(fileTime);
  // A time of 0 is taken as a failed conversion, and so is an empty digit string below.
  if (time == 0) return false;
  Result = VtTimeToDigitStr(time);
  return !Result.empty();
}

void UpgradeSession(TVtXMLElement& Session)
{
  // The kinds in the order they are tried.
  static constexpr struct {
    TUpgrade4SessionKind Kind;
    std::string_view Id;
  } kinds[] = {{skMP3, "TMP3CompareSession"},
               {skDirSync, "TDirSyncSession"},
               {skDirMerge, "TDirMergeSession"},
               {skDir, "TDirCompareSession"},
               {skData, "TDataCompareSession"}};
  // Taken from the old id before any rename. Table and media sessions that already carry their new
  // ids match no entry, stay at skLow and are left alone.
  TUpgrade4SessionKind kind = skLow;
  for (const auto& k : kinds)
    if (Session.Id() == k.Id) {
      kind = k.Kind;
      break;
    }
  switch (kind) {
    case skLow:
      return;
    case skData:
      Session.SetId("TTableCompareSession");
      UpgradeDataSession(Session);
      return;
    case skMP3:
      Session.SetId("TMediaCompareSession");
      if (TVtXMLElement* rules = Upgrade4Child(Session, "Rules")) UpgradeMP3SigIds(*rules);
      return;
    case skDir:
    case skDirMerge:
    case skDirSync:
      // The three folder session kinds keep their ids and go on below, where their nested sessions
      // and date filters are converted.
      break;
  }
  // A folder session holds sessions of its own under both nodes. Each goes through this same
  // function, so nested folder sessions are followed to any depth.
  for (std::string_view level : {"Items", "Defaults"})
    if (TVtXMLElement* node = Upgrade4Child(Session, level))
      for (TVtXMLElement* child : Upgrade4Elements(*node)) UpgradeSession(*child);
  if (TVtXMLElement* filters = Upgrade4Child(Session, "Filters"))
    if (TVtXMLElement* other = Upgrade4Child(*filters, "OtherFilters"))
      for (TVtXMLElement* filter : Upgrade4Elements(*other)) {
        // The text of a filter element names its type; only the two date filters store a file time
        // that needs converting.
        const std::string type = Upgrade4Text(filter);
        if (type != "TDirNewerThanDateFilterItem" && type != "TDirOlderThanDateFilterItem") continue;
        TVtXMLElement* date = Upgrade4Child(*filter, "Date");
        std::string digits;
        // A date that cannot be converted stays as it was.
        if (date && Upgrade4FileTimeToDigitStr(Upgrade4Text(date), digits)) Upgrade4SetText(*date, digits);
      }
}

void UpgradeSessions(TVtXMLNode& Level)
{
  // Folders are walked recursively through their "Items", and everything else goes to
  // UpgradeSession, which ignores ids it does not know.
  for (TVtXMLElement* child : Upgrade4Elements(Level)) {
    if (child->Id() == "TSessionFolder") {
      if (TVtXMLElement* items = Upgrade4Child(*child, "Items")) UpgradeSessions(*items);
    } else
      UpgradeSession(*child);
  }
}

// ---------------------------------------------------------------------------
// Preferences

// Archive kinds: the old names and the new, in the order of renaming.
constexpr TUpgrade4Rename Upgrade4ArchiveRenames[] = {
    {"_7ziparchive", "_7zip"},
    {"ARJarchive", "ARJ"},
    {"Compoundarchive", "CompoundFileBinaryFormat"},
    {"Cpioarchive", "Cpio"},
    {"CramFSarchive", "CramFS"},
    {"Debianpackage", "DebianPackage"},
    {"Ext2Ext3Ext4FileSystem", "ExtendedFileSystem"},
    {"Flvarchive", "FlashVideo"},
    {"HierarchicalFileSystemHFS", "HierarchicalFileSystem"},
    {"LZHarchive", "LZH"},
    {"Lzma", "LZMA"},
    {"LZMA86archive", "LZMA86"},
    {"LzmaTar", "LZMATar"},
    {"MacOSXDiskImage", "MacDiskImage"},
    {"MsLZarchive", "MSLZ"},
    {"MSPortableExecutable", "PortableExecutable"},
    {"MSvirtualharddisk", "VirtualHardDisk"},
    {"PPMDarchive", "PPMD"},
    {"Redhatpackage", "RedHatPackage"},
    {"SquashFSarchive", "SquashFS"},
    {"Wimarchive", "WindowsImagingFormat"},
    {"Xararchive", "Xar"},
    {"Zarchive", "Z"},
    {"Cabarchive", "MicrosoftCabinet"},
    {"Chmarchive", "CompiledHTMLHelp"},
};

void UpgradePrefs(TVtXMLNode& Root)
{
  // Settings without this node have nothing to convert. A missing "ArchiveMasks" does not stop the
  // workspaces from being handled.
  TVtXMLElement* prefs = Upgrade4Child(Root, "TDvPrefs");
  if (!prefs) return;
  if (TVtXMLElement* masks = Upgrade4Child(*prefs, "ArchiveMasks")) {
    Upgrade4Rename(*masks, Upgrade4ArchiveRenames, "");
  }
  TVtXMLElement* workspaces = Upgrade4Child(*prefs, "Workspaces");
  if (!workspaces) return;
  // Descends from workspace to window to tab to session, so sessions stored in tabs get the same
  // conversion as those in the session tree. A workspace without "Windows" or a window without
  // "Tabs" is passed over.
  for (TVtXMLElement* workspace : Upgrade4Elements(*workspaces))
    if (TVtXMLElement* windows = Upgrade4Child(*workspace, "Windows"))
      for (TVtXMLElement* window : Upgrade4Elements(*windows))
        if (TVtXMLElement* tabs = Upgrade4Child(*window, "Tabs"))
          for (TVtXMLElement* tab : Upgrade4Elements(*tabs))
            for (TVtXMLElement* session : Upgrade4Elements(*tab)) UpgradeSession(*session);
}

}  // namespace
}  // namespace DvUpgrade4Impl

// Applies the pairs one after another to the direct children of Node. The order matters: with A to
// B followed by B to C, a child A would end as C. Names without a partner in the other list are
// ignored, and so are pairs whose old id is not found.
void UpgradeId(TVtXMLNode& Node, const std::vector<std::string>& OldNames, const std::vector<std::string>& NewNames,
               const std::string& Prefix, const std::string& Suffix)
{
  for (std::size_t i = 0; i < OldNames.size() && i < NewNames.size(); ++i)
    if (TVtXMLElement* child = Node.ElementOf(Prefix + OldNames[i] + Suffix, false))
      child->SetId(Prefix + NewNames[i] + Suffix);
}

void Dv4Upgrade(TDv3SettingsTree& Tree, TDvSettingsKind Kind)
{
  // Converts the tree in place, and the kind must match the tree's content, since each converter
  // looks for its own node names. Kinds not listed here are left unchanged.
  switch (Kind) {
    case skPrefs:
      DvUpgrade4Impl::UpgradePrefs(Tree);
      break;
    case skCommands:
      DvUpgrade4Impl::UpgradeCommands(Tree);
      break;
    case skSessions:
      DvUpgrade4Impl::UpgradeSessions(Tree);
      break;
    case skFileFormats:
      DvUpgrade4Impl::UpgradeFileFormats(Tree);
      break;
    default:
      break;
  }
}
