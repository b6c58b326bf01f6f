/*
 * Turns a tag session's map into report rows and draws them. BuildMetaReport hands the state to
 * TTagMetaBuilder, which walks the map depth first and adds one TTagMetaItem per shown row. The
 * layouter chosen by GetLayouterClass then either draws each item as a body row or counts the
 * leaves by status and prints the totals after the body. Items can also be streamed, so Load and
 * Save have to agree field by field. The script functions set the same state properties that the
 * builder reads, while TagInfoLines counts the map directly, without a report.
 */
#include "DvTagReport.h"

#include "DvReport.h"
#include "DvTagSession.h"
#include "VtException.h"
#include "VtFormat.h"
#include "VtPersistent.h"
#include "VtStreams.h"

#include <vector>

// ---------------------------------------------------------------------------
// Meta items

namespace {

const TMetaItemClassRegistration<TTagMetaItem> TagMetaItemRegistration;

// Writes the count first, then Diff and Text of each segment; LoadSegs depends on exactly this
// order. Two segments give 2, Diff, Text, Diff, Text.
void SaveSegs(TStream& AStream, const TFileSegDynArray& Segs)
{
  VtWriteInt(AStream, static_cast<std::int32_t>(Segs.size()));
  for (const TFileSeg& seg : Segs) {
    VtWriteInt(AStream, seg.Diff);
    VtWriteStrU(AStream, seg.Text);
  }
}

TFileSegDynArray LoadSegs(TStream& AStream)
{
  const std::int32_t count = VtReadInt(AStream);
  // A negative count would otherwise skip the loop and pass for an empty list.
  if (count < 0) throw EMetaReportError("A tag report item holds a negative segment count");
  // The count is not used to reserve memory, so a large one costs nothing until segments are
  // actually read.
  TFileSegDynArray segs;
  for (std::int32_t i = 0; i < count; ++i) {
    TFileSeg seg;
    seg.Diff = static_cast<TFileDiff>(VtReadInt(AStream));
    seg.Text = VtReadStrU(AStream);
    segs.push_back(std::move(seg));
  }
  return segs;
}

}  // namespace

// The stream holds bare values without field names, so a field added or moved here needs the same
// change in Save, or every later value is misread.
void TTagMetaItem::Load(TStream& AStream)
{
  TMetaItem::Load(AStream);
  Expanded = VtReadBool(AStream);
  IsLeaf = VtReadBool(AStream);
  for (const TFile2Side side : {fsLeft, fsRight}) {
    Cues[side] = VtReadStrU(AStream);
    Names[side] = VtReadStrU(AStream);
    Segs[side] = LoadSegs(AStream);
  }
  Level = VtReadByte(AStream);
  Mods = TFileMods::FromBits(VtReadWord(AStream));
  Stat = static_cast<TFileStat>(VtReadInt(AStream));
}

void TTagMetaItem::Save(TStream& AStream)
{
  TMetaItem::Save(AStream);
  VtWriteBool(AStream, Expanded);
  VtWriteBool(AStream, IsLeaf);
  for (const TFile2Side side : {fsLeft, fsRight}) {
    VtWriteStrU(AStream, Cues[side]);
    VtWriteStrU(AStream, Names[side]);
    SaveSegs(AStream, Segs[side]);
  }
  VtWriteByte(AStream, Level);
  // Only the low 16 bits are stored, matching the word that Load reads; a flag at bit 16 or above
  // would not survive the round trip.
  VtWriteWord(AStream, static_cast<std::uint16_t>(Mods.Bits()));
  VtWriteInt(AStream, Stat);
}

// ---------------------------------------------------------------------------
// State

constinit const TSessionReportStateClassRec TTagReportState::ClassRec{
    VtClassRecInit<TTagReportState>("TTagReportState"), nullptr};

TLayouterClass TTagReportState::GetLayouterClass() const
{
  switch (GetLayout()) {
    case layoutSideBySide: return LayouterClassOf<TTagSideBySideLayouter>;
    case layoutSummary: return LayouterClassOf<TTagSummaryLayouter>;
    default: return nullptr;
  }
}

namespace {

// Lives for a single Run and holds references only. A row is added before its children, so the
// items end up in the order in which the tree displays them.
class TTagMetaBuilder {
public:
  TTagMetaBuilder(TTagReportState& AState, IReportStateOwner* AReport, TMetaReport& AMeta, TTagSession& ASession)
      : State(AState), Report(dynamic_cast<TDvReport*>(AReport)), Meta(AMeta), Map(ASession.Map()),
        Summary(AState.GetLayout() == layoutSummary), Ignore(AState.InsigIgnored())
  {}

  void Run()
  {
    PVtNode root = Map.Root();
    for (int i = 0; i < TVtMapTree::ChildCount(root); ++i) {
      PVtNode row = TVtMapTree::Child(root, i);
      if (!Visible(row)) continue;
      // Top-level rows carry no cues, and their children start from empty prefixes, so a cue
      // string has one character per level below the top.
      Build(row, {});
      if (Descends(row)) Children(row, {});
    }
  }

private:
  bool Visible(PVtNode Row) const
  {
    // The product is the intersection of both sets: one shared condition is enough to show the
    // row. The summary skips the test because it counts leaves whatever the filter says.
    return Summary || !(Map.GetShowConditions(Row, Ignore) * State.DisplayFilter()).Empty();
  }
  // The summary enters collapsed rows too, since their leaves belong in the totals.
  bool Descends(PVtNode Row) const { return !TVtMapTree::IsLeaf(Row) && (Summary || TVtMapTree::Expanded(Row)); }

  // Take visible children A and C on both sides and B on the right only. The left cues are "+" for
  // A, "|" for B because C still follows, and "\" for C; the right cues are "+", "+" and "\". Rows
  // below A then continue with "|", rows below C with a blank.
  void Children(PVtNode Parent, const std::array<std::string, 2>& Prefixes)
  {
    // Hidden children are dropped before the cues are worked out; otherwise a line could lead down
    // to a sibling that is not in the report.
    std::vector<PVtNode> visible;
    for (int i = 0; i < TVtMapTree::ChildCount(Parent); ++i)
      if (PVtNode child = TVtMapTree::Child(Parent, i); Visible(child)) visible.push_back(child);
    for (std::size_t k = 0; k < visible.size(); ++k) {
      PVtNode child = visible[k];
      std::array<std::string, 2> cues = Prefixes, inner = Prefixes;
      for (const TFile2Side side : {fsLeft, fsRight}) {
        bool later = false;
        for (std::size_t j = k + 1; j < visible.size() && !later; ++j) later = Map.GetExists2(visible[j], side);
        const char cue = Map.GetExists2(child, side) ? (later ? '+' : '\\') : (later ? '|' : ' ');
        cues[side] += cue;
        // What the children inherit: a branch with more to come goes on as a line, a closed branch
        // becomes a blank, and the other two cues stay as they are.
        inner[side] += cue == '\\' ? ' ' : cue == '+' ? '|' : cue;
      }
      Build(child, cues);
      if (Descends(child)) Children(child, inner);
    }
  }

  void Build(PVtNode Row, const std::array<std::string, 2>& Cues)
  {
    // Checked once per row, so a long walk can stop between rows. Report is null when the owner is
    // not a TDvReport, and then there is no check.
    if (Report) Report->CheckForCancel();
    auto item = std::make_unique<TTagMetaItem>();
    item->Expanded = TVtMapTree::Expanded(Row);
    item->IsLeaf = TVtMapTree::IsLeaf(Row);
    item->Cues = Cues;
    for (const TFile2Side side : {fsLeft, fsRight}) {
      // The side keeps its empty name, which AddSide takes as the sign that the row is missing
      // there.
      if (!Map.GetExists2(Row, side)) continue;
      item->Names[side] = Map.GetNames(Row, side);
      if (item->IsLeaf) item->Segs[side] = Map.GetSegs(Row, side, Ignore);
    }
    // The item stores the level in one byte, so a depth of 300 is kept as 255 instead of wrapping
    // to 44.
    item->Level = static_cast<std::uint8_t>(std::clamp(TVtMapTree::Level(Row), 0, 255));
    if (!item->Expanded) item->Mods = Map.GetMods(Row, Ignore);
    if (item->IsLeaf) item->Stat = Map.GetStat(Row, Ignore);
    Meta.Add(std::move(item));
  }

  TTagReportState& State;
  TDvReport* Report;
  TMetaReport& Meta;
  TTagMapTree& Map;
  bool Summary;
  bool Ignore;
};

}  // namespace

void TTagReportState::BuildMetaReport(IReportStateOwner* Report, TMetaReport& Meta, TSession& Session)
{
  TInherited::BuildMetaReport(Report, Meta, Session);
  auto* tags = dynamic_cast<TTagSession*>(&Session);
  // The builder needs the tag map, so another kind of session is refused before the walk starts.
  if (!tags) throw EVtAssertionFailed("A tag report needs a tag session");
  TTagMetaBuilder(*this, Report, Meta, *tags).Run();
}

// ---------------------------------------------------------------------------
// Layouters

TTagReportState& TTagLayouter::GetState() const { return static_cast<TTagReportState&>(State()); }

TTagSideBySideLayouter::TTagSideBySideLayouter(TReportState& AState) : TTagLayouter(AState)
{
  // Per side a name of 1.8 in and a value taking the rest; the token of
  // 0.25 in between. Header cells first, each body cell linked to its own.
  constexpr double widths[] = {1.8, 0, 0.25, 1.8, 0};
  // The position in widths is the cell index that CiName, CiValue and CiToken return, so a new
  // column means changing them together.
  for (const double width : widths) AddHeaderCell(caWrap, width, width == 0);
  Normalize(GetFontRow(fHeader));
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(std::size(widths)); ++i)
    AddBodyCell(i == CiToken ? caCenter : caLeft, widths[i], CellKindPlain, i, widths[i] == 0);
  Normalize(GetFontRow(fBody));
}

// Draws through the virtual RenderHeaderEx, so an override there changes this header as well.
void TTagSideBySideLayouter::RenderHeader()
{
  TTagLayouter::RenderHeader();
  RenderHeaderEx(false);
}

void TTagSideBySideLayouter::RenderHeaderEx(bool /*Multi*/)
{
  TRenderedRow& header = GetFontRow(fHeader);
  // The row object is reused and CellAddSeg appends, so without clearing, a second header would
  // repeat the names.
  header.ClearSegs();
  for (const TFile2Side side : {fsLeft, fsRight}) {
    CellAddSeg(header.GetCells(CiName(side)), VtLoadResString(STagColName), 0);
    CellAddSeg(header.GetCells(CiValue(side)), VtLoadResString(STagColValue), 0);
  }
  Render(header);
}

void TTagSideBySideLayouter::AddSide(const TTagMetaItem& Item, TFile2Side Side)
{
  TRenderedRow& body = GetFontRow(fBody);
  TRenderedCell& name = body.GetCells(CiName(Side));
  TRenderedCell& value = body.GetCells(CiValue(Side));
  const bool has = !Item.Names[Side].empty();
  // Leaves and missing sides get no box; a parent shows minus when expanded and plus when
  // collapsed.
  name.ImageIndex = Item.IsLeaf || !has ? -1 : Item.Expanded ? ReportImageBoxMinus : ReportImageBoxPlus;
  // Tells how many leading characters of the text are cues: cues "|+" and name "Make" give the
  // text "|+Make" and a count of 2.
  name.LineImageCount = static_cast<std::int32_t>(Item.Cues[Side].size());
  CellAddSeg(name, Item.Cues[Side] + Item.Names[Side], 0);
  for (const TFileSeg& seg : Item.Segs[Side]) CellAddSeg(value, seg.Text, DiffToSegStyleIndex(seg.Diff));
  name.Kind = value.Kind = has ? ModsToCellStyleIndex(Item.Mods, Side) : FileCellSame;
}

void TTagSideBySideLayouter::RenderItem(TMetaItem& Item, std::int32_t Index)
{
  TTagLayouter::RenderItem(Item, Index);
  const auto* item = dynamic_cast<const TTagMetaItem*>(&Item);
  // Items of other classes get only the inherited handling.
  if (!item) return;
  TRenderedRow& body = GetFontRow(fBody);
  body.ClearSegs();
  body.SetTreatmentEx(IsFirst(Index), IsLast(Index), false);
  AddSide(*item, fsLeft);
  CellAddSeg(body.GetCells(CiToken), ModsToTokenStr(item->Mods), 0);
  AddSide(*item, fsRight);
  Render(body);
}

TTagSummaryLayouter::TTagSummaryLayouter(TReportState& AState) : TTagLayouter(AState)
{
  AddBodyCell();
  Normalize(GetFontRow(fBody));
}

void TTagSummaryLayouter::RenderBody()
{
  // The inherited call below brings the items to RenderItem, which does the counting. Starting
  // from zero keeps a second rendering from adding to the first.
  FCounts.fill(0);
  TTagLayouter::RenderBody();
  for (std::size_t stat = 0; stat < FCounts.size(); ++stat)
    if (FCounts[stat] > 0)
      RenderLine(Format(GetState().SummaryStr(static_cast<TFileStat>(stat), false), {FCounts[stat]}));
}

void TTagSummaryLayouter::RenderItem(TMetaItem& Item, std::int32_t Index)
{
  TTagLayouter::RenderItem(Item, Index);
  // Parents keep the default statNo, so without the leaf test they would inflate that status.
  if (const auto* item = dynamic_cast<const TTagMetaItem*>(&Item); item && item->IsLeaf) ++FCounts[item->Stat];
}

void TagReportScriptInit(TReportState& State)
{
  auto& state = static_cast<TTagReportState&>(State);
  state.SetDisplayFilter(FileCompareFavShowConditions[0]);
  state.SetBools(TReportState::ipInsigIgnored, false);
}

// Returns false for a word it does not know and leaves the state untouched in that case.
bool TagReportScriptParseArg(TReportState& State, const std::string& Word, TDirScriptReportArgType Type,
                             std::string& /*Warning*/)
{
  auto& state = static_cast<TTagReportState&>(State);
  // Layout words are accepted only under this type, and an unknown one is refused here without
  // being tried as a display word.
  if (Type == ratLayout) {
    if (Word != "side-by-side" && Word != "summary") return false;
    state.SetLayout(Word == "summary" ? layoutSummary : layoutSideBySide);
    return true;
  }
  // In the order of the file compare favourites: all, mismatches, matches.
  static constexpr std::string_view displays[] = {"display-all", "display-mismatches", "display-matches"};
  // The index links both arrays: "display-matches" is at 2 and selects favourite 2, so reordering
  // either one changes what the words mean.
  for (std::size_t i = 0; i < std::size(displays); ++i)
    if (Word == displays[i]) {
      state.SetDisplayFilter(FileCompareFavShowConditions[i]);
      return true;
    }
  if (Word != "ignore-unimportant") return false;
  state.SetBools(TReportState::ipInsigIgnored, true);
  return true;
}

// The session supplies the rows and the ignore setting; State supplies only the wording of the
// lines.
std::vector<std::string> TagInfoLines(const TTagSession& Session, const TFileReportState& State)
{
  // Indexed directly by status, which requires statSigDiff to be the highest value GetStat
  // returns.
  std::array<std::int64_t, statSigDiff + 1> counts{};
  const TTagMapTree& map = Session.Map();
  const bool ignore = Session.State().InsigIgnored();
  // An explicit stack replaces recursion. It visits later children first, which does not matter
  // for counting.
  std::vector<PVtNode> pending{map.Root()};
  while (!pending.empty()) {
    PVtNode node = pending.back();
    pending.pop_back();
    if (TVtMapTree::IsLeaf(node)) {
      ++counts[map.GetStat(node, ignore)];
      continue;
    }
    for (int i = 0; i < TVtMapTree::ChildCount(node); ++i) pending.push_back(TVtMapTree::Child(node, i));
  }
  std::vector<std::string> lines;
  for (std::size_t stat = 0; stat < counts.size(); ++stat)
    if (counts[stat] > 0) lines.push_back(Format(State.SummaryStr(static_cast<TFileStat>(stat), false), {counts[stat]}));
  return lines;
}
