/*
 * Merges the input sides of a text session into one output text and keeps a table that ties each
 * output row to an output line, a map row and a side. ProcessItemsRun settles code page and line
 * ending, ProcessItems walks the map rows and writes bytes and table rows together through
 * TWriter, and the output's line list is then loaded from those bytes. The needs steer all of
 * this: while one is open GetCount reports 0, and JobStatusCompleting clears them before it
 * announces the rows. The row queries rely on line and map numbers rising down the table, with
 * negative numbers for rows that have none.
 */
#include "TextOutput.h"

#include "DvFileSession.h"
#include "DvFileSessionHelpers.h"
#include "DvJobs.h"
#include "DvQuickCompare.h"
#include "TextContent.h"
#include "TextFormat.h"
#include "TextMap.h"
#include "TextRules.h"
#include "TextSession.h"
#include "VfsJobs.h"
#include "VfsManagerImpl.h"
#include "VtCodePage.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtLineParse.h"
#include "VtScopeGuard.h"

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// Stands in for the code page of a side without a line list, and is the page of the second pass
// when the first choice cannot hold the text.
constexpr TVtCodePage TextOutUtf8 = 65001;

// Whether a side's text ends with a line break: its list ends with the empty
// end-of-file line after at least one line.
bool TextOutEndsWithBreak(TTextConLineList* List)
{
  if (!List) return false;
  const std::int32_t count = List->GetCount();
  // A list of one line has no break in it at all, so even a single empty line does not count as
  // ending with one.
  if (count < 2) return false;
  const TVtLine* last = List->GetItems(count - 1);
  return last && last->GetIsEmpty();
}

// Path is Folder or lies below it (folders compared by whole components).
bool TextOutInFolder(const std::string& Path, std::string Folder)
{
  while (Folder.size() > 1 && Folder.back() == '/') Folder.pop_back();
  if (Folder.empty() || Path.size() < Folder.size() || Path.compare(0, Folder.size(), Folder) != 0) return false;
  // A common prefix is not enough: "/tmp/ab" starts with "/tmp/a" but has "b" where a slash must
  // follow. The root needs its own test because it keeps its slash, so the character after it is
  // already part of a name.
  return Path.size() == Folder.size() || Path[Folder.size()] == '/' || Folder == "/";
}

// Styles without one ending of their own, lesNone among them, fall back to leLF, so the writer has
// a real ending to give to lines that need one.
TVtLineEnding TextOutStyleEnding(TVtLineEndingStyle Style)
{
  switch (Style) {
    case lesWindows: return leCRLF;
    case lesUnix: return leLF;
    case lesMac: return leCR;
    default: return leLF;
  }
}

// A side's short spec as a marker label: one line, no control characters.
std::string TextOutMarkerLabel(const std::string& Spec)
{
  std::string label;
  label.reserve(Spec.size());
  for (std::size_t i = 0; i < Spec.size(); ++i) {
    const auto c = static_cast<unsigned char>(Spec[i]);
    if (c < 0x20 || c == 0x7F) continue;
    // C1 controls (U+0080 to U+009F) in UTF-8.
    if (c == 0xC2 && i + 1 < Spec.size() && static_cast<unsigned char>(Spec[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(Spec[i + 1]) <= 0x9F) {
      // Both bytes go: this step passes the lead byte and the loop's own step the second. C2 85
      // vanishes whole, while C2 A9 is kept.
      ++i;
      continue;
    }
    label += Spec[i];
  }
  return label;
}

// The session's output part is a TTextOutput once this unit is linked.
const bool TextOutputInstalled = [] {
  // Set by the initializer of a namespace constant, so the factory is in place without a call from
  // elsewhere; the constant's value itself carries nothing.
  TextOutputFactory = [](TTextSession& Session) -> std::unique_ptr<TTextOutputPart> {
    return std::make_unique<TTextOutput>(Session);
  };
  return true;
}();

}  // namespace

// ---------------------------------------------------------------------------
// The output side's content

TTextOutContent::TTextOutContent(TFileSession& ASession) : TTextContent(ASession, true) { InitNeeds(); }

std::int32_t TTextOutContent::SavedExitCode() const
{
  // Conflict markers in the text outweigh the session's conflict count, so this test comes first.
  if (FConflictSections) return 14;
  // Saved from a window with conflicts nobody resolved: the text holds one
  // side's lines where the conflict was, so the merge is not done.
  return Session().GetConflictCount() > 0 ? 101 : 0;
}

// ---------------------------------------------------------------------------
// Writing: one pass over the map rows into the temporary stream

struct TTextOutput::TWriter {
  TTextOutput& Out;
  TVtLineWriter Writer;
  TVtLineEnding DefaultEnding;
  bool CompareEndings;
  // Lines written so far, and so also the zero-based number the next written line gets as its
  // ConIndex.
  std::int32_t Counter = 0;
  // Whether the last written line had no ending. ProcessItems reads it after the final Flush to
  // decide if an empty end-of-file line follows.
  bool LastNoEnding = false;
  // The last line is held back until the next comes, so the merged final
  // line break can still be given to it; placeholder rows after it wait
  // with it (rows stay in order).
  bool HasPending = false;
  TVtLine Pending;
  TTextOutItem PendingItem;
  // False for conflict markers, which keep their ending when the final line break is merged.
  bool PendingFromSide = false;
  std::vector<TTextOutItem> After;

  TWriter(TTextOutput& AOut, TStream& Stream, TVtCodePage CodePage, TVtLineEnding ADefault, bool ACompareEndings)
      : Out(AOut), Writer(Stream, CodePage), DefaultEnding(ADefault), CompareEndings(ACompareEndings)
  {
  }

  void Flush()
  {
    if (HasPending) {
      HasPending = false;
      bool lost = false;
      Writer.NextLine(lost, Pending);
      if (lost) {
        // Counter has not moved on yet, so it is the zero-based number of the line that did not
        // fit; the log message adds 1. The exception has no text because ProcessItemsRun only uses
        // it to start the second pass.
        Out.FLostLine = Counter;
        throw ETextOutError(std::string());
      }
      // The number is given here and not in Line, so that only lines which reached the stream are
      // counted.
      PendingItem.ConIndex = Counter++;
      Out.AppendRow(PendingItem);
      LastNoEnding = Pending.Ending == leNone;
    }
    for (const TTextOutItem& item : After) Out.AppendRow(item);
    After.clear();
  }

  // A row without a line (a placeholder).
  void Row(const TTextOutItem& Item)
  {
    if (HasPending)
      After.push_back(Item);
    else
      Out.AppendRow(Item);
  }

  // Writes Text with Ending as the row (MapIndex, Side); FromSide: a line
  // of an input side (its ending may become the merged final break).
  void Line(const std::string& Text, TVtLineEnding Ending, std::int32_t MapIndex, TFileSide Side, bool FromSide)
  {
    // A line without an ending before this one gets the default ending
    // (the same bytes as an empty line written after it).
    if (HasPending && Pending.Ending == leNone) Pending.Ending = DefaultEnding;
    Flush();
    // When endings do not count as differences the output gets one uniform ending: a leCRLF line
    // becomes leLF under a leLF default. leNone and leFake pass unchanged, so a last line without
    // a break can stay that way.
    if (!CompareEndings && Ending != leNone && Ending != leFake) Ending = DefaultEnding;
    Pending.Text = Text;
    Pending.Ending = Ending;
    PendingItem = TTextOutItem{-1, MapIndex, Side};
    PendingFromSide = FromSide;
    HasPending = true;
  }
};

// ---------------------------------------------------------------------------
// Construction and needs

TTextOutput::TTextOutput(TTextSession& ASession) : TTextOutputPart(ASession), FSession(ASession)
{
  // Starting with this need open makes GetCount return 0 until a job has filled the table.
  AddNeeds(needOutItems);
}

// Gives the output rows of a span of map rows; an empty span comes back as 0 and -1. For map rows
// 2 to 4, First is the row of 2, moved up over rows without a map number, and Last is the row
// before the one where 5 stands or would stand.
void TTextOutput::RowsOfMapRows(std::int32_t MapFirst, std::int32_t MapLast, std::int32_t& First,
                                std::int32_t& Last) const
{
  First = 0;
  Last = -1;
  if (GetCount() == 0 || MapLast < MapFirst) return;
  First = IndexOf(MapFirst, true);
  Last = IndexOf(MapLast + 1, false) - 1;
}

void TTextOutput::NeedsChanged()
{
  if (!Needs().Contains(needOutItems)) return;
  // Undo items address rows by number, and those rows are dropped here.
  GetEditStack().Clear();
  // Kept because the count is zeroed before the removal is reported, so that whoever is notified
  // already finds the table empty.
  const std::int32_t old = FCount;
  FCount = 0;
  FRows.clear();
  TTextOutContent& con = OutCon();
  con.GetList2().Clear();
  con.GetTmpStream().SetSize(0);
  con.SetConflictSections(false);
  if (old > 0) {
    FSession.Updating(true);
    const auto endUpdating = VtOnScopeExit([this] { FSession.Updating(false); });
    FSession.CountChanged(tsOut, 0, -old);
  }
  con.SetForceSave(false);
  con.GetList2().TokenizerClear(false);
}

void TTextOutput::JobStatusCompleting(TJobContextStatus Status)
{
  if (Status != jcsSuccess) {
    // Zeroing the count first makes NeedsChanged see no old rows, so it drops what the unfinished
    // run left without reporting a removal.
    FCount = 0;
    AddNeeds(needOutItems);
    NeedsChanged();
    return;
  }
  const bool count = Needs().Contains(needOutCount);
  if (!count && !Needs().Contains(needOutRange)) return;
  // Must come after the needs are read and before the notifications: GetCount returns 0 while a
  // need is open, and listeners would see an empty output.
  ClearNeeds();
  FSession.Updating(true);
  const auto endUpdating = VtOnScopeExit([this] { FSession.Updating(false); });
  if (count)
    FSession.CountChanged(tsOut, 0, FCount);
  else
    FSession.RangeChanged(tsOut, 0, FCount - 1);
}

// ---------------------------------------------------------------------------
// The job

TThreadJob* TTextOutput::ProcessItemsJobCreate(TJobContext* Context, TJobOptions Options)
{
  return FSession.JobCreate(Context, Options, "Output.ProcessItems", VtMethod<&TTextOutput::ProcessItemsRun>(this),
                            false, 0, {});
}

// Picks the side whose value wins a three-way merge: the one that differs from the center. With
// left 1, right 2 and center 1 the right changed, so it wins; with right equal to left or to the
// center the left wins; with three different values the center does. Without a center or a right
// side the left wins, and without a left the right comes before the center.
TFileSide TTextOutput::SideRule(bool HasLeft, bool HasRight, bool HasCenter, std::int64_t Left, std::int64_t Right,
                                std::int64_t Center)
{
  if (HasLeft) {
    if (!HasCenter || !HasRight || Right == Left || Right == Center) return fsLeft;
    return Center == Left ? fsRight : fsCenter;
  }
  return HasRight ? fsRight : fsCenter;
}

void TTextOutput::ProcessItemsRun(void* /*Sender*/, TJob* Job)
{
  for (TFileSide side : {fsLeft, fsRight, fsCenter})
    if (const TTextContent* con = GetCons(side); con && !con->ErrorMsg().empty()) throw EVtException(con->ErrorMsg());

  TTextOutContent& out = OutCon();
  TTextConLineList& outList = out.GetList2();
  TTextMap& map = GetMap();
  const TTextFormat* outFormat = FSession.GetFormats(fsOutput);
  if (map.Count() > 0) {
    TVtCodePage codePage = TextOutUtf8;
    {
      // Covers the choices and the writing of the text. It is released before
      // CompareWithOutputFile, which waits for file reads, and taken again for the tokenizer.
      std::lock_guard lock(FSession.LockObject());
      // Indexed by TFileSide, so the entries must stay in the order left, right, center.
      const bool has[3] = {!FSession.GetSpecs(fsLeft).empty(), !FSession.GetSpecs(fsRight).empty(),
                           FSession.Supports(fsCenter) && !FSession.GetSpecs(fsCenter).empty()};
      // Runs one property through SideRule, with Value giving it as a number for a side. Each
      // property is merged on its own, so the code page may come from one side and the line ending
      // from another.
      auto rule = [&](auto Value) {
        return SideRule(has[fsLeft], has[fsRight], has[fsCenter], Value(fsLeft), Value(fsRight), Value(fsCenter));
      };
      auto listOf = [&](TFileSide Side) -> TTextConLineList* {
        TTextContent* con = GetCons(Side);
        return con ? &con->GetList2() : nullptr;
      };
      auto pageOf = [&](TFileSide Side) -> std::int64_t {
        TTextConLineList* list = listOf(Side);
        return list ? list->GetCodePage() : TextOutUtf8;
      };
      // A code page fixed by the output format settles the matter; the pages of the sides are
      // looked at only when it is automatic.
      if (outFormat && outFormat->CodePage() != TLineFileFormat::CodePageAuto) {
        codePage = static_cast<TVtCodePage>(outFormat->CodePage());
      } else {
        const TFileSide s = rule(pageOf);
        const std::array<TVtCodePage, 4> pages{static_cast<TVtCodePage>(pageOf(s)),
                                               static_cast<TVtCodePage>(pageOf(fsCenter)),
                                               static_cast<TVtCodePage>(pageOf(fsLeft)),
                                               static_cast<TVtCodePage>(pageOf(fsRight))};
        codePage = VtCodePageUnion(pages);
      }
      outList.SetCodePage(codePage);
      const TFileSide convertedSide = rule([&](TFileSide Side) -> std::int64_t {
        const TTextContent* con = GetCons(Side);
        return con && con->Converted();
      });
      if (const TTextContent* con = GetCons(convertedSide)) out.SetConverted(con->Converted());
      // How a converted form resource is saved again (its strings as UTF-8).
      const TFileSide binarySide = rule([&](TFileSide Side) -> std::int64_t {
        const TTextContent* con = GetCons(Side);
        return con && con->BinaryForm();
      });
      if (const TTextContent* con = GetCons(binarySide)) out.SetBinaryForm(con->BinaryForm());
      const TFileSide endingSide = rule([&](TFileSide Side) -> std::int64_t {
        TTextConLineList* list = listOf(Side);
        return list ? list->GetEndingStyle() : lesNone;
      });
      TTextConLineList* endingList = listOf(endingSide);
      const TVtLineEnding ending = TextOutStyleEnding(endingList ? endingList->GetEndingStyle() : lesNone);
      try {
        ProcessItems(Job, codePage, ending);
      } catch (const ETextOutError&) {
        const std::int32_t firstLine = FLostLine;
        // The first pass stopped midway. Its rows have to go before the text is written again from
        // the first map row, since ProcessItems appends to the table and starts counting lines at
        // 0.
        FRows.clear();
        FCount = 0;
        out.GetTmpStream().SetSize(0);
        const TVtCodePage lostPage = codePage;
        codePage = TextOutUtf8;
        outList.SetCodePage(codePage);
        ProcessItems(Job, codePage, ending);
        // Not silent: the code page chosen could not hold the text.
        if (Job && Job->Context())
          Job->Context()->Log(::Format(VtLoadResString(STextOutCodePageFallback),
                                       {static_cast<std::int64_t>(lostPage), static_cast<std::int64_t>(firstLine) + 1}),
                              lmtWarning);
      }
    }
    // Saved unless the output file holds the result already, an empty
    // result included.
    CompareWithOutputFile(Job);
    TStream& tmp = out.GetTmpStream();
    tmp.SetPosition(0);
    // The list is read back from the very bytes that were written, in the same code page, so that
    // line n of the list is the line whose row has ConIndex n.
    outList.Load(tmp, codePage);
  } else if (!out.Spec().empty()) {
    // Nothing to merge: an empty result, saved like any other.
    out.GetTmpStream().SetSize(0);
    CompareWithOutputFile(Job);
  }
  {
    std::lock_guard lock(FSession.LockObject());
    outList.TokenizerInit(Job, outFormat ? outFormat->TabSize() : 8);
    // The entering states of multi-line constructs are found line after
    // line, up front; without such constructs a line's tokens depend on the
    // line alone and are made when it is first asked for.
    if (outList.Tokenizer() && outList.Tokenizer()->HasStates()) {
      const std::int32_t count = outList.GetCount();
      for (std::int32_t i = 0; i < count; ++i) outList.Tokenize(i);
    }
  }
  // needOutItems served (it brought the later two with it).
  ClearNeeds();
  // Leaves the count as the open need: JobStatusCompleting finds it there, clears it and reports
  // FCount new rows.
  AddNeeds(needOutCount);
}

// Decides whether the result has to be saved. It assumes so and gives way only when the existing
// file has proved equal byte for byte; no path, a path in the temporary folder, a missing entry or
// a failed read all leave the save in force.
void TTextOutput::CompareWithOutputFile(TJob* Job)
{
  TTextOutContent& out = OutCon();
  TStream& tmp = out.GetTmpStream();
  const std::string& spec = out.Spec();
  bool force = true;
  if (!spec.empty() && !TextOutInFolder(spec, VtGetTempPath())) {
    std::unique_ptr<TJobContext> own;
    TJobContext* context = Job ? Job->Context() : nullptr;
    // Without a job's context the reads run in one made here, which lives until the comparison is
    // over.
    if (!context) {
      own = std::make_unique<TJobContext>(FSession.ViewOwner());
      context = own.get();
    }
    TVfsGetEntryJob* getEntry = VfsManager()->GetEntry(context, spec);
    getEntry->Run();
    getEntry->WaitFor();
    CheckForCancel(Job);
    const IVfsEntryExRef entry = getEntry->Entry();
    // Comparing sizes first spares reading the file when it cannot be equal, say 120 bytes against
    // 121.
    if (entry && entry->EntryType() == etFile && entry->Size() == tmp.GetSize()) {
      TJob* read = VfsManager()->GetReadStream(context, entry.get(), sbSequentialScan);
      read->Run();
      read->WaitFor();
      CheckForCancel(Job);
      std::shared_ptr<TStream> stream;
      if (read->Status() == jsSuccess) stream = std::static_pointer_cast<TStream>(read->GetResult().Object);
      if (stream) {
        tmp.SetPosition(0);
        force = CompareBinaryStreams(context, stream.get(), &tmp, entry.get(), nullptr) != BinaryStreamsEqual;
      }
    }
  }
  // The flag is only ever raised here, so one set earlier survives an equal comparison. That is
  // why the next test asks the content and not the local result.
  if (force) out.SetForceSave(true);
  if (!out.GetForceSave()) FSession.Merged();
}

// Writes the whole text once and builds the table along with it, both from the start of the
// stream; the table must be empty on entry. Throws ETextOutError at the first line the code page
// cannot hold.
void TTextOutput::ProcessItems(TJob* Job, TVtCodePage CodePage, TVtLineEnding DefaultEnding)
{
  TTextMap& map = GetMap();
  TTextOutContent& out = OutCon();
  TStream& tmp = out.GetTmpStream();
  tmp.SetSize(0);
  tmp.SetPosition(0);
  out.SetConflictSections(false);
  const bool compareEndings = FSession.GetRules().CompareEndings();
  TTextConLineList* lists[3] = {nullptr, nullptr, nullptr};
  for (TFileSide side : {fsLeft, fsRight, fsCenter})
    if (TTextContent* con = GetCons(side)) lists[side] = &con->GetList2();
  TTextConFillGuard fill(lists[fsLeft], lists[fsRight], lists[fsCenter]);
  // A side whose text is not all in memory and unedited is read chunk by
  // chunk past its line store's cache: the output takes each line once, in
  // order, and would otherwise evict chunk after chunk.
  std::array<std::unique_ptr<TTextMapChunkReader>, 3> readers;
  for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
    TTextConLineList* list = lists[side];
    if (list && list->GetLoaded() && list->GetLoadedChunkCount() < list->GetChunkCount() && list->GetMatchesStream())
      readers[side] = std::make_unique<TTextMapChunkReader>(*list);
  }

  // The final line break merged on its own: the side that changed it
  // against the center wins (endings compared, the rows carry it).
  const bool threeWay = FSession.Supports(fsCenter) && !FSession.GetSpecs(fsCenter).empty() && lists[fsCenter];
  bool mergeFinal = !compareEndings && threeWay && lists[fsLeft] && lists[fsRight];
  bool finalBreak = false;
  if (mergeFinal) {
    const bool l = TextOutEndsWithBreak(lists[fsLeft]), r = TextOutEndsWithBreak(lists[fsRight]),
               c = TextOutEndsWithBreak(lists[fsCenter]);
    // If left and center differ, the left changed the break and decides; otherwise the right does,
    // whether it changed or not. With no break on the left and one on the center and right, the
    // output ends without a break.
    finalBreak = l != c ? l : r;
  }

  TWriter w(*this, tmp, CodePage, DefaultEnding, compareEndings);
  const bool force = FSession.GenerateLevel() == genMergeOutputForce;
  const std::string open = force ? "<<<<<<< " + TextOutMarkerLabel(FSession.GetShortSpecs(fsLeft)) : std::string();
  const std::string close = force ? ">>>>>>> " + TextOutMarkerLabel(FSession.GetShortSpecs(fsRight)) : std::string();

  // Emits map row M from Side; LeftPart: the left lines of a conflict.
  auto emit = [&](std::int32_t M, TFileSide Side, bool LeftPart) {
    CheckForCancel(Job);
    const std::int32_t line = map.GetConIndex2(Side, M);
    TTextConLineList* list = lists[Side];
    const TVtLine* item = line < 0 || !list ? nullptr : readers[Side] ? readers[Side]->Line(line) : list->GetItems(line);
    // An empty end-of-file line of a side is treated like a missing line. It may come before
    // further rows of the output, whose own end-of-file line is settled after the loop.
    if (item && !item->GetIsEmpty()) {
      // The left lines of a conflict carry no map number because the same map rows follow from the
      // right. A number appearing twice would break the rising order SearchRows needs, and for the
      // same reason a gap on the left adds no row.
      if (LeftPart)
        w.Line(item->Text, item->Ending, -1, fsOutput, true);
      else
        w.Line(item->Text, item->Ending, M, Side, true);
    } else if (!LeftPart) {
      w.Row({-1, M, Side});
    }
  };

  const std::int32_t count = map.Count();
  // About a row per map row: room for them at once, on large pages, rather
  // than by doubling (conflict sections may add a few more).
  if (FCount == 0 && FRows.size() < static_cast<std::size_t>(count)) {
    FRows.clear();
    // FRows is sized ahead of its use: only the first FCount entries are rows. The extra one
    // leaves room for an end-of-file row.
    DvLargeResize(FRows, static_cast<std::size_t>(count) + 1);
  }
  for (std::int32_t m = 0; m < count;) {
      // Adjoining conflict rows form one section. For map rows 5 to 7 the output is the opening
      // marker, the left lines of 5 to 7, the separator, the right rows of 5 to 7 and the closing
      // marker, and the walk goes on at 8. Without the force level a conflict row is taken from
      // one side like any other.
      if (force && map.GetSectionKind2(m) == sectConflict) {
        std::int32_t stop = m;
        while (stop + 1 < count && map.GetSectionKind2(stop + 1) == sectConflict) ++stop;
        out.SetConflictSections(true);
        w.Line(open, DefaultEnding, -1, fsOutput, false);
        for (std::int32_t r = m; r <= stop; ++r) emit(r, fsLeft, true);
        w.Line("=======", DefaultEnding, -1, fsOutput, false);
        for (std::int32_t r = m; r <= stop; ++r) emit(r, fsRight, false);
        w.Line(close, DefaultEnding, -1, fsOutput, false);
        m = stop + 1;
        continue;
      }
      emit(m, map.GetTakeSide(m), false);
      ++m;
  }

  if (mergeFinal && w.HasPending && w.PendingFromSide) {
    if (!finalBreak)
      w.Pending.Ending = leNone;
    else if (w.Pending.Ending == leNone)
      w.Pending.Ending = DefaultEnding;
  }
  // Writes the line still held back, now that its ending is final; LastNoEnding and Counter are
  // complete only after this.
  w.Flush();
  w.Writer.Flush();
  // Text that ends with a break, or has no lines at all, ends with an empty line that needs a row.
  // After three written lines and two trailing placeholders, the first placeholder gets ConIndex
  // 3; with no placeholder there, a row without a map number is appended.
  if (!w.LastNoEnding || w.Counter == 0) {
    // Rows after the last row with a line: the first takes the EOF line.
    std::int32_t first = FCount;
    for (std::int32_t r = FCount; r-- > 0;) {
      if (FRows[r].ConIndex >= 0) break;
      first = r;
    }
    if (first >= FCount)
      AppendRow({w.Counter, -1, fsOutput});
    else
      FRows[first].ConIndex = w.Counter;
  }
}

void TTextOutput::AppendRow(const TTextOutItem& Item)
{
  InsertEx(FCount, 1);
  FRows[FCount - 1] = Item;
}

void TTextOutput::SaveMergeOutput(TJobContext* Context)
{
  // With the items still to be made there is no result, so neither the file nor the exit code is
  // touched.
  if (Needs().Contains(needOutItems)) return;
  TTextOutContent& out = OutCon();
  if (out.GetForceSave()) out.SaveMergeOutput(Context);
  // Set even when nothing had to be saved, since an output equal to its file can still hold
  // unresolved conflicts.
  FSession.SetExitCode(out.SavedExitCode());
}

// ---------------------------------------------------------------------------
// Row queries

std::int32_t TTextOutput::GetCount() const { return Needs().Empty() ? FCount : 0; }

// Row must lie within the table. A row without a line yields the shared NilLine, so callers need
// no special case for placeholders.
const TVtLine* TTextOutput::GetLines(std::int32_t Row) const
{
  const std::int32_t line = FRows[Row].ConIndex;
  if (line < 0) return &NilLine;
  return OutCon().GetList2().GetItems(line);
}

// A row without a map number takes that of the next row that has one: with 4, -1, -1, 5 the two
// middle rows give 5. The opening marker and left lines of a conflict so belong to its right rows.
// The result is negative only when no numbered row follows.
std::int32_t TTextOutput::GetMapIndex(std::int32_t Row) const
{
  while (Row < FCount - 1 && FRows[Row].MapIndex < 0) ++Row;
  return FRows[Row].MapIndex;
}

// Rows after the last numbered one count as the last map row; with an empty map the result is -1.
std::int32_t TTextOutput::GetMapIndex2(std::int32_t Row) const
{
  const std::int32_t m = GetMapIndex(Row);
  return m >= 0 ? m : GetMap().Count() - 1;
}

TTextSectionKind TTextOutput::GetMapSectionKind(std::int32_t MapRow) const
{
  TTextMap& map = GetMap();
  // This is a state of the shared map, wanted for this single query only. The scope guard sets it
  // back to false on an exception too.
  map.SetFavor(true);
  const auto unfavor = VtOnScopeExit([&] { map.SetFavor(false); });
  return map.GetSectionKind2(MapRow);
}

TTextSectionKind TTextOutput::GetSectionKind(std::int32_t Row) const
{
  const std::int32_t m = GetMapIndex(Row);
  return m < 0 ? sectNo : GetMapSectionKind(m);
}

bool TTextOutput::GetIsTaken(std::int32_t Row, TFileSide Side) const
{
  // Looks at the row's own Side, so markers and the left lines of a conflict, which are marked
  // fsOutput, are not taken from any input side.
  return TextSectIsDiff(GetSectionKind(Row)) && FRows[Row].Side == Side;
}

TVtRangePart TTextOutput::GetSectionPart(std::int32_t Row) const
{
  const TTextSectionKind kind = GetSectionKind(Row);
  if (kind == sectNo) return rpNone;
  if (FSession.GetLineBased()) return rpSingle;
  // The part follows from the neighbours of the same kind: three such rows in a run give rpBegin,
  // rpMiddle and rpEnd, and a row alone gives rpSingle.
  const bool nextSame = Row + 1 < FCount && GetSectionKind(Row + 1) == kind;
  if (Row > 0 && GetSectionKind(Row - 1) == kind) return nextSame ? rpMiddle : rpEnd;
  return nextSame ? rpBegin : rpSingle;
}

std::int32_t TTextOutput::SectionStart(std::int32_t Row) const
{
  if (FSession.GetLineBased()) return Row;
  const std::int32_t m = GetMapIndex(Row);
  if (m < 0) return Row;
  const TTextSectionKind kind = GetMapSectionKind(m);
  if (kind == sectNo) return Row;
  while (Row > 0) {
    const std::int32_t prev = FRows[Row - 1].MapIndex;
    // Rows without a map number do not end a section, so those directly above its first numbered
    // row are counted in. With numbers 3, -1, 4 and a new kind at 4, the section starts at the
    // middle row.
    if (prev >= 0 && GetMapSectionKind(prev) != kind) break;
    --Row;
  }
  return Row;
}

// Finds the last numbered row of the section, so unnumbered rows below it are left out; they
// belong to what follows. From an unnumbered row it first goes down to the next numbered one, and
// returns Row itself if there is none.
std::int32_t TTextOutput::SectionStop(std::int32_t Row) const
{
  if (FSession.GetLineBased()) return Row;
  std::int32_t r = Row;
  while (r < FCount && FRows[r].MapIndex < 0) ++r;
  if (r >= FCount) return Row;
  const TTextSectionKind kind = GetMapSectionKind(FRows[r].MapIndex);
  if (kind == sectNo) return r;
  for (;;) {
    std::int32_t next = r + 1;
    while (next < FCount && FRows[next].MapIndex < 0) ++next;
    if (next >= FCount || GetMapSectionKind(FRows[next].MapIndex) != kind) return r;
    r = next;
  }
}

std::int32_t TTextOutput::GetEOFIndex() const
{
  TTextConLineList& list = OutCon().GetList2();
  const std::int32_t lines = list.GetCount();
  if (Needs().Contains(needOutItems) || lines == 0) return -1;
  for (std::int32_t r = FCount; r-- > 0;)
    if (FRows[r].ConIndex >= 0) return FRows[r].ConIndex == lines - 1 ? r : -1;
  return -1;
}

// True for the row of an empty last line and for rows with no line in or below them. A line with
// content or an ending gives false, even as the last one.
bool TTextOutput::GetDezedaEOF(std::int32_t Row) const
{
  if (!Needs().Empty()) return false;
  const std::int32_t line = FRows[Row].ConIndex;
  TTextConLineList& list = OutCon().GetList2();
  if (line >= 0) {
    const TVtLine* item = list.GetItems(line);
    if (item && !item->GetIsEmpty()) return false;
    if (line == list.GetCount() - 1) return true;
  }
  for (std::int32_t r = Row + 1; r < FCount; ++r)
    if (FRows[r].ConIndex >= 0) return false;
  return true;
}

// Binary search for Value in a field whose non-negative values rise down the table. On a miss Row
// is the place right after the last smaller value: in 0, -1, -1, 3 a search for 2 ends with Row 1.
bool TTextOutput::SearchRows(std::int32_t TTextOutItem::*Field, std::int32_t Value, std::int32_t& Row) const
{
  // Rows whose field is negative are stepped over.
  std::int32_t lo = 0, hi = FCount - 1;
  while (lo <= hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    std::int32_t r = mid;
    while (r <= hi && FRows[r].*Field < 0) ++r;
    if (r > hi) {
      // Everything from the middle to the upper bound is negative, so only the part before the
      // middle can hold the value.
      hi = mid - 1;
      continue;
    }
    const std::int32_t v = FRows[r].*Field;
    if (v == Value) {
      Row = r;
      return true;
    }
    if (v < Value)
      lo = r + 1;
    else
      hi = mid - 1;
  }
  Row = lo;
  return false;
}

bool TTextOutput::Find(std::int32_t ConIndex, std::int32_t& Row) const
{
  return SearchRows(&TTextOutItem::ConIndex, ConIndex, Row);
}

// Gives a usable position on a miss too, namely the place where the map row would stand. Only on a
// hit does ExtendBack move it up over the unnumbered rows that lead to that row.
std::int32_t TTextOutput::IndexOf(std::int32_t MapRow, bool ExtendBack) const
{
  std::int32_t row = 0;
  if (SearchRows(&TTextOutItem::MapIndex, MapRow, row) && ExtendBack)
    while (row > 0 && FRows[row - 1].MapIndex < 0) --row;
  return row;
}

// Turns a range of rows into a range of output lines and lets the line list fetch it. An end
// column of 0 means the end row itself is not included.
std::u16string TTextOutput::FetchW(const TVtInteger2Range& Range) const
{
  TVtInteger2Range r;
  std::int32_t startRow = Range.StartPos.Line;
  r.StartPos.Col = Range.StartPos.Col;
  // A range starting at the beginning of a placeholder starts at the next row that has a line.
  if (Range.StartPos.Col == 1 && FRows[startRow].ConIndex < 0) {
    while (startRow < FCount && FRows[startRow].ConIndex < 0) ++startRow;
    if (startRow >= FCount) return {};
  }
  r.StartPos.Line = FRows[startRow].ConIndex;
  if (Range.EndPos.Col > 0) {
    r.EndPos.Line = FRows[Range.EndPos.Line].ConIndex;
    r.EndPos.Col = Range.EndPos.Col;
  } else {
    std::int32_t found = -1;
    for (std::int32_t row = Range.EndPos.Line - 1; row >= Range.StartPos.Line; --row)
      if (FRows[row].ConIndex >= 0) {
        found = FRows[row].ConIndex;
        break;
      }
    if (found < 0) return {};
    r.EndPos.Line = found + 1;
    r.EndPos.Col = 0;
    if (r.StartPos.Line >= r.EndPos.Line) return {};
  }
  return OutCon().GetList2().FetchW(r);
}

// Leaves the difference From stands in, then looks for the next one. A negative From starts at row
// 0, which can itself be the result. When nothing is found Row equals the count and the result is
// false.
bool TTextOutput::NextDiffItem(std::int32_t& Row, std::int32_t From, bool Sections) const
{
  const std::int32_t count = FCount;
  Row = From;
  if (From < 0) {
    Row = 0;
  } else if (Sections) {
    std::int32_t r = Row;
    while (r < count && FRows[r].MapIndex < 0) ++r;
    if (r < count && TextSectIsDiff(GetMapSectionKind(FRows[r].MapIndex))) Row = SectionStop(r) + 1;
  } else if (Row < count && TextSectIsDiff(GetSectionKind(Row))) {
    ++Row;
  }
  if (Sections) {
    for (;;) {
      // Row stays behind while r looks past unnumbered rows, so the result is the first row
      // leading into the section and not its first numbered row.
      std::int32_t r = Row;
      while (r < count && FRows[r].MapIndex < 0) ++r;
      if (r >= count) {
        Row = count;
        break;
      }
      if (TextSectIsDiff(GetMapSectionKind(FRows[r].MapIndex))) break;
      Row = r + 1;
    }
  } else {
    while (Row < count && !TextSectIsDiff(GetSectionKind(Row))) ++Row;
  }
  return Row < count;
}

// The mirror of NextDiffItem: leaves the current difference upwards, then searches on. A From at
// or past the count starts at the last row, which can itself be the result; Row is -1 when nothing
// is found.
bool TTextOutput::PrevDiffItem(std::int32_t& Row, std::int32_t From, bool Sections) const
{
  const std::int32_t count = FCount;
  Row = From;
  if (From >= count) {
    Row = count - 1;
  } else if (Row >= 0 && TextSectIsDiff(GetSectionKind(Row))) {
    if (Sections) Row = SectionStart(Row);
    --Row;
  }
  if (!Sections) {
    while (Row >= 0 && !TextSectIsDiff(GetSectionKind(Row))) --Row;
  } else if (Row >= 0 && !TextSectIsDiff(GetSectionKind(Row))) {
    while (Row >= 0 && !(FRows[Row].MapIndex >= 0 && TextSectIsDiff(GetMapSectionKind(FRows[Row].MapIndex)))) --Row;
  }
  // The walk upwards meets a section at its end, so the result is moved to its start.
  if (Sections && Row >= 0) Row = SectionStart(Row);
  return Row >= 0;
}

// Only the side marks change. Lines, map numbers and text stay as they are, and rows marked as
// center or output are left alone.
void TTextOutput::Swap()
{
  for (std::int32_t r = 0; r < FCount; ++r) {
    TFileSide& side = FRows[r].Side;
    if (side == fsLeft)
      side = fsRight;
    else if (side == fsRight)
      side = fsLeft;
  }
}

TTextContent* TTextOutput::GetCons(TFileSide Side) const { return FSession.GetCon(Side); }

// The cast is not checked: the session's output content must exist and be a TTextOutContent.
TTextOutContent& TTextOutput::OutCon() const { return static_cast<TTextOutContent&>(*FSession.GetCon(fsOutput)); }

TTextMap& TTextOutput::GetMap() const { return FSession.GetMap(); }

TVtEditStack& TTextOutput::GetEditStack() const { return FSession.EditStack(); }

TVtCodePage TTextOutput::OutCodePage() const { return OutCon().GetList2().GetCodePage(); }

// ---------------------------------------------------------------------------
// Row-table primitives

void TTextOutput::InsertEx(std::int32_t Row, std::int32_t Count)
{
  if (Count <= 0) return;
  const std::size_t needed = static_cast<std::size_t>(FCount) + static_cast<std::size_t>(Count);
  // Grows to at least double the rows in use, so appending row by row does not resize each time: a
  // full table of 100 rows goes to 200 for one more.
  if (FRows.size() < needed) FRows.resize(std::max(needed, static_cast<std::size_t>(FCount) * 2));
  // Moved from the end because source and target overlap, with the target further down. The gap is
  // then reset to default rows for the caller to fill.
  std::move_backward(FRows.begin() + Row, FRows.begin() + FCount, FRows.begin() + FCount + Count);
  std::fill(FRows.begin() + Row, FRows.begin() + Row + Count, TTextOutItem{});
  FCount += Count;
}

void TTextOutput::DeleteEx(std::int32_t Row, std::int32_t Count)
{
  // Clips the count to the rows there are: with 10 rows, deleting 5 from row 8 removes 2. Entries
  // past the new count stay in FRows as spare room.
  Count = std::min(Count, FCount - Row);
  if (Count <= 0) return;
  std::move(FRows.begin() + Row + Count, FRows.begin() + FCount, FRows.begin() + Row);
  FCount -= Count;
}

// Shifts the line numbers from Row on after lines were added (positive Delta) or removed
// (negative). Placeholders are skipped, since shifting a negative number could turn it into a
// line.
void TTextOutput::UpdateCon(std::int32_t Row, std::int32_t Delta)
{
  for (std::int32_t r = Row; r < FCount; ++r)
    if (FRows[r].ConIndex >= 0) FRows[r].ConIndex += Delta;
}

// The same shift for map numbers; rows without one keep their negative mark, which the searches
// and section walks step over.
void TTextOutput::UpdateMap(std::int32_t Row, std::int32_t Delta)
{
  for (std::int32_t r = Row; r < FCount; ++r)
    if (FRows[r].MapIndex >= 0) FRows[r].MapIndex += Delta;
}
