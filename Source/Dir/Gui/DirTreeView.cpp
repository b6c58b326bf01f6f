// The folder tree control (DirTreeView.h).
#include "DirTreeView.h"

#include "DirReport.h"
#include "DirSession.h"
#include "DirTreeWork.h"
#include "DvImages.h"
#include "LclImageList.h"
#include "UiDraw.h"
#include "UiImages.h"
#include "UiImgList.h"
#include "UiText.h"
#include "VfsManagerImpl.h"
#include "VfsResource.h"
#include "VfsUnixAttrs.h"
#include "VtFormat.h"
#include "VtGraphicsGui.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtTime.h"
#include "VtUtf8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <unordered_map>

namespace {

// The living controls by serial number: late callbacks find theirs here or
// nothing. Serials are never reused, so a new control at a freed one's
// address is not taken for it.
std::unordered_map<std::uintptr_t, TDirTreeView*>& LiveTreeViews()
{
  // Built on first use, so the map exists before the first control registers itself in it.
  static std::unordered_map<std::uintptr_t, TDirTreeView*> views;
  return views;
}
// The constructor increments before use, so serial 0 never belongs to a control.
std::uintptr_t LastTreeViewSerial = 0;

// The pointer is never followed, only turned back into the number it was made from. A callback
// that comes after its control was destroyed gets null here.
TDirTreeView* LiveTreeView(void* ASerial)
{
  const auto it = LiveTreeViews().find(reinterpret_cast<std::uintptr_t>(ASerial));
  return it == LiveTreeViews().end() ? nullptr : it->second;
}

// The columns for which CellEntry may borrow the entry of another side when the asked side has
// none.
bool IsNameKind(TDirCol Kind) { return Kind == colName || Kind == colExt || Kind == colMergeStatus || Kind == colMergeAction; }

// The images of the content comparison statuses (fcsUnknownMod first).
constexpr int ContentStatusImages[] = {-1, imgContentSameBinary, imgContentDifferentBinary, imgContentSame,
                                       imgContentSimilar, imgContentDifferent};

// Weekday 0 (Sunday) to 6 of a date.
int WeekDay(TDateTime T) { return (static_cast<int>(std::floor(T)) % 7 + 6) % 7; }

// The 0-based index of the widest name; ties keep the first.
template <std::size_t N>
int WidestName(const TFont& Font, const std::array<std::string, N>& Names)
{
  // Starting at -1 lets even an empty name, with width 0, win the first comparison, so the result
  // is a valid index.
  int best = 0, bestWidth = -1;
  for (std::size_t i = 0; i < N; ++i)
    if (const int w = UiTextWidth(Font, Names[i]); w > bestWidth) {
      best = static_cast<int>(i);
      bestWidth = w;
    }
  return best;
}

// An entry without a host resource counts as having no Unix attributes, and its attribute cell
// then shows the DOS ones.
bool HasUnixAttrs(IVfsEntry* Entry)
{
  TVfsResource* host = Entry->HostResource();
  return host && host->Features().Contains(vrfUnixAttrs);
}

// Drops each ampersand, the menu accelerator mark, as a column header would show it literally:
// "&Size" becomes "Size".
std::string ColCaptionText(TDirCol Kind)
{
  std::string caption = DirColCaption(Kind);
  caption.erase(std::remove(caption.begin(), caption.end(), '&'), caption.end());
  return caption;
}

}  // namespace

// Makes a name fit for one line of a cell: after the escaping, control characters are replaced by
// their visible Unicode pictures. The result is for display and may differ from the real name, so
// it must not be used to find an entry.
std::string DirTreeDisplayText(std::string_view S)
{
  const std::string escaped = VtUtf8Escaped(S);
  std::string result;
  result.reserve(escaped.size());
  for (const char c : escaped) {
    const auto u = static_cast<unsigned char>(c);
    // A tab, 0x09, becomes U+2409. DEL has its own case because 0x2400 + 0x7F lies outside the
    // control pictures. Bytes from 0x80 up are parts of UTF-8 sequences and are copied as they
    // are.
    if (u < 0x20)
      VtUtf8Append(result, static_cast<char32_t>(0x2400 + u));
    else if (u == 0x7F)
      VtUtf8Append(result, U'\u2421');
    else
      result += c;
  }
  return result;
}

// ---------------------------------------------------------------------------
// Construction

TDirTreeView::TDirTreeView(TComponent* AOwner, TDirTree& ATree) : TUiMapTreeView(AOwner, ATree)
{
  // The serial has to be registered before any event is handed out, since FilledEvent and
  // WatchEvent carry it and their callbacks look it up.
  FSerial = ++LastTreeViewSerial;
  LiveTreeViews()[FSerial] = this;
  SetBorderKind(bkFlat);
  SetHeaderCount(2);
  // The header number is used directly as the TVtSide value, so the order of the headers follows
  // that enumeration.
  for (int h = 0; h < HeaderCount(); ++h) SetHeaderSide(h, static_cast<TVtSide>(h));
  if (TDvImages* images = DvGetOwnerImageManager(this)) {
    SetImages(images->MainImages);
    SetSpacerCount(1);
    SetSpacerImages(0, images->ContentImages);
  } else {
    SetSpacerCount(1);
  }
  SetShowExpandedBtn(false);
  SetShowItemSpot(true);
  // Spacer group 1 is shown in every tree, groups 0 and 2 only with a center. A derived
  // constructor runs later and can change this, as the sync view does.
  SetSpacersVisible(1, true);
  if (ATree.HasCenter()) {
    SetSpacersVisible(0, true);
    SetSpacersVisible(2, true);
  }
  // This handler is bound to the object itself and not to its serial, so the destructor has to
  // remove it while the object still exists.
  GetDirColors().OnPropChanged.Add(VtMethod<&TDirTreeView::ColorsPropsChanged>(this));
  FColorsRegistered = true;
  // Must come before the columns are added: the default width of colModified is read from
  // FDateWidths.
  MeasureDateWidths();
  ColBeginUpdate();
  for (int i = 0; i < DirTreeColCount; ++i) {
    const int col = ColAdd();
    // Column i always has the kind at place i of DirTreeColKinds. ColKindOf and ColIndexOf rely on
    // this, so columns must not be added in another order.
    const TDirCol kind = DirTreeColKinds[static_cast<std::size_t>(i)];
    SetColText(col, ColCaptionText(kind));
    SetColIsVariable(col, kind == colName);
    // A kind without a default width yields 0 and is raised to the minimum of 7 pixels. The name
    // is left out because it is the variable column.
    if (kind != colName) SetColWidth(col, std::max(7, GetColWidthDefault(col)));
  }
  ColAutoSize();
  ColEndUpdate();
}

TDirTreeView::~TDirTreeView()
{
  // Taken out of the map first, so that a late fill or rename callback finds nothing instead of a
  // control that is half destroyed.
  LiveTreeViews().erase(FSerial);
  if (FColorsRegistered) GetDirColors().OnPropChanged.Remove(VtMethod<&TDirTreeView::ColorsPropsChanged>(this));
  // Still set only when the control goes away during a rename; RenameCleanup has otherwise dropped
  // the watch and the reference already.
  if (FRenameEntry) VfsManager()->RemoveEntryChangeWatch(FRenameEntry.get(), WatchEvent());
  FRenameEntry = nullptr;
}

// The data slot of the event holds the serial number, not an address, so a fill that finishes
// after the control is gone does no harm.
TDirEntryNotifyEvent TDirTreeView::FilledEvent() const
{
  return {&TDirTreeView::EntryFilled, reinterpret_cast<void*>(FSerial)};
}

// Each call builds the same pair of function and serial, so the event given to
// RemoveEntryChangeWatch equals the one that was added.
TVfsEntryChangedEvent TDirTreeView::WatchEvent() const
{
  return {&TDirTreeView::RenameWatch, reinterpret_cast<void*>(FSerial)};
}

void TDirTreeView::EntryFilled(void* ASerial, void* /*Sender*/, IVfsEntry* AEntry)
{
  if (TDirTreeView* view = LiveTreeView(ASerial)) view->InvalidateEntry(AEntry);
}

void TDirTreeView::RenameWatch(void* ASerial, void* /*Sender*/, IVfsEntry* AEntry, TVfsEntryChangeType AChangeType)
{
  if (TDirTreeView* view = LiveTreeView(ASerial)) view->RenameEntryChanged(AEntry, AChangeType);
}

// ---------------------------------------------------------------------------
// Columns

int TDirTreeView::ColIndexOf(TDirCol AKind) const
{
  // Limited by ColCount as well as by the table, so a column that has not been added yet is not
  // found. The result is -1 for a kind without a column.
  for (int i = std::min(ColCount(), DirTreeColCount) - 1; i >= 0; --i)
    if (DirTreeColKinds[static_cast<std::size_t>(i)] == AKind) return i;
  return -1;
}

int TDirTreeView::ColKindOf(int AIndex)
{
  // Spacer and other indexes outside the table give -1. Callers cast that to TDirCol, where it
  // matches no named column and ends in their default case.
  return AIndex >= 0 && AIndex < DirTreeColCount ? DirTreeColKinds[static_cast<std::size_t>(AIndex)] : -1;
}

int TDirTreeView::SortIndexOf(int ASortKey)
{
  // The compare status has no column of its own and sorts by the spacer, which is numbered one
  // past the last column. SortKindOf is the way back; both must use the same index.
  if (ASortKey == static_cast<int>(TDirSortCol::colCompareStatus)) return ColCount();
  return ASortKey >= 0 && ASortKey < DirColCount ? ColIndexOf(static_cast<TDirCol>(ASortKey)) : -1;
}

int TDirTreeView::SortKindOf(int AIndex)
{
  if (AIndex == ColCount()) return static_cast<int>(TDirSortCol::colCompareStatus);
  return ColKindOf(AIndex);
}

int TDirTreeView::GetColWidthDefault(int AIndex)
{
  // UiAveCharWidth measures with the font set on the canvas, so the body font has to be selected
  // before the switch.
  TCanvas& canvas = Body().Canvas();
  canvas.SetFont(&Body().Font());
  const TFont& font = Body().Font();
  switch (ColKindOf(AIndex)) {
    case colExt: return UiAveCharWidth(canvas, 3, false);
    case colPath: return UiAveCharWidth(canvas, 15, false);
    // The widths come from sample texts in the current font, here the widest of three status
    // words, so they follow a font change when asked again.
    case colVcsStatus:
      return std::max({UiTextWidth(font, "deleted"), UiTextWidth(font, "controlled"), UiTextWidth(font, "checked out")});
    case colVcsVersion: return UiTextWidth(font, "1234567");
    case colVersion: return UiTextWidth(font, "00.00.00.00");
    case colSize: return UiTextWidth(font, VtIntToFormattedStr(100000000));
    case colCRC: return UiAveCharWidth(canvas, 8, false);
    case colModified: return FDateWidths[dsMediumDate];
    case colAttributes: return UiTextWidth(font, "drwxrwxrwx");
    case colUnixOwner:
    case colUnixGroup: return UiAveCharWidth(canvas, 9, false);
    // The name and the merge columns have no default. Callers that need a real width raise the 0
    // to 7.
    default: return 0;
  }
}

void TDirTreeView::UpdateCols()
{
  const TDirSessionState& state = GetItems().GetState();
  ColBeginUpdate();
  for (int i = 0; i < ColCount() && i < DirTreeColCount; ++i) {
    const TDirCol kind = DirTreeColKinds[static_cast<std::size_t>(i)];
    // These columns do not take their visibility from the session state and are left as they are.
    if (kind == colName || kind == colMergeStatus || kind == colMergeAction) continue;
    CmdColShow(i, state.GetColVisible(kind));
  }
  // Has to follow the visibility loop, as only visible columns count in the sum. Without a header
  // the width 0 is passed, which turns the narrowing off.
  FitColWidths(HeaderCount() > 0 ? HeaderWidth(0) : 0);
  ColEndUpdate();
}

// Works in two passes: the first collects the wanted width of each fixed column and the sum of the
// visible ones, the second narrows them in proportion if they exceed their share of the header.
// Returns true only if some width really changed.
bool TDirTreeView::FitColWidths(int AHeaderWidth)
{
  bool changed = false;
  const TDirSessionState& state = GetItems().GetState();
  std::vector<std::pair<int, int>> wanted;  // column, width
  int sum = 0;
  for (int i = 0; i < ColCount() && i < DirTreeColCount; ++i) {
    const TDirCol kind = DirTreeColKinds[static_cast<std::size_t>(i)];
    if (kind == colName || kind == colMergeStatus || kind == colMergeAction) continue;
    // A stored width of 0 means that the user set none, and the default applies. TrackEnd writes
    // that 0.
    const int stored = state.GetColWidth(kind);
    const int width = std::max(7, stored > 0 ? stored : GetColWidthDefault(i));
    // Hidden columns are collected too and keep their full width, but they take no room and stay
    // out of the sum.
    wanted.emplace_back(i, width);
    if (ColVisible(i)) sum += width;
  }
  // The room the fixed columns may take beside the name.
  const int room = AHeaderWidth - AHeaderWidth * DirNameColShare / 100;
  for (const auto& [col, width] : wanted) {
    // With a room of 200 and visible widths of 100, 100 and 200, the sum is 400 and the results
    // are 50, 50 and 100. The minimum of 7 comes last, so in a very narrow header the columns can
    // still exceed the room.
    const int fitted = AHeaderWidth > 0 && sum > room && ColVisible(col) ? std::max(7, width * room / sum) : width;
    // Recorded even when the column already has this width, because TrackEnd compares against it
    // to tell a drag by the user from a width set here.
    FFittedWidths[static_cast<std::size_t>(col)] = fitted;
    if (ColWidth(col) == fitted) continue;
    SetColWidth(col, fitted);
    changed = true;
  }
  return changed;
}

void TDirTreeView::RepositionControls(const TRect& R)
{
  TUiMapTreeView::RepositionControls(R);
  // The headers have their new width: their columns shared again when the
  // fixed ones narrowed or widened.
  if (HeaderCount() > 0 && HeaderWidth(0) > 0 && FitColWidths(HeaderWidth(0))) ColAutoSize();
}

void TDirTreeView::TrackEnd()
{
  TUiMapTreeView::TrackEnd();
  TDirSessionState& state = GetItems().GetState();
  for (int i = 0; i < ColCount() && i < DirTreeColCount; ++i) {
    const TDirCol kind = DirTreeColKinds[static_cast<std::size_t>(i)];
    if (kind == colName) continue;
    // Only the columns the user resized: a narrowed width is not stored.
    const int width = ColWidth(i);
    if (width == FFittedWidths[static_cast<std::size_t>(i)]) continue;
    // A column dragged back to its default is stored as 0, so it goes on following the default
    // when the font changes.
    state.SetColWidth(kind, width == GetColWidthDefault(i) ? 0 : width);
  }
  // Called once after the loop, so all widths of one drag are handed on together.
  GetItems().Session().ProcessChanges();
}

// ---------------------------------------------------------------------------
// Date widths

void TDirTreeView::BodyFontChanged()
{
  // The date widths are cached and belong to one font; without measuring again, ModifiedText would
  // choose formats that no longer fit.
  TUiMapTreeView::BodyFontChanged();
  MeasureDateWidths();
}

// Finds the widest text each date style can produce. It picks the widest month and day names,
// formats sample dates that contain them and keeps the maximum per style. ModifiedText then only
// compares numbers and need not format every candidate for each cell.
void TDirTreeView::MeasureDateWidths()
{
  const TFont& font = Body().Font();
  const TFormatSettings& fs = DefaultFormatSettings();
  // WidestName counts from 0, while months and weekdays are numbered from 1, with Sunday as day 1.
  const int longMonth = WidestName(font, fs.LongMonthNames) + 1;
  const int shortMonth = WidestName(font, fs.ShortMonthNames) + 1;
  const int longDay = WidestName(font, fs.LongDayNames) + 1;
  const int shortDay = WidestName(font, fs.ShortDayNames) + 1;
  FDateWidths.fill(0);
  const auto measure = [&](int Month, int Day) {
    // The 10th and 12:59:59 give two digits in the day, hour, minute and second, so the sample is
    // not too narrow for later dates.
    TDateTime date = EncodeDate(2000, Month, 10) + EncodeTime(12, 59, 59, 0);
    // Moves the date forward by 1 to 7 days to the wanted weekday. January 10, 2000 is a Monday,
    // WeekDay 1; for Sunday, Day 1, the term is (0 - 1 + 6) % 7 + 1 = 6, which gives January 16.
    // The day stays between 11 and 17 and keeps its two digits.
    date += ((Day - 1 - WeekDay(date) + 6) % 7 + 7) % 7 + 1;
    for (const TVtLocaleDateStyle style : {dsShortDate, dsMediumDate, dsLongDate, dsReallyLongDate})
      FDateWidths[style] = std::max(FDateWidths[style], UiTextWidth(font, VtDateToLocaleStr(date, style, tsMediumTime)));
  };
  const auto measureMonth = [&](int Month) {
    measure(Month, longDay);
    if (shortDay != longDay) measure(Month, shortDay);
  };
  measureMonth(longMonth);
  if (shortMonth != longMonth) measureMonth(shortMonth);
  // If both widest names belong to months 1 to 9, a numeric month has been measured with one digit
  // only. December adds the two-digit case.
  if (longMonth < 10 && shortMonth < 10) measureMonth(12);
  const TDateTime time = EncodeTime(12, 59, 59, 0);
  const std::string separator = fs.ListSeparator + ' ';
  const TDateTime today = VtDate();
  // The room for the word and the time together. In a narrower column ModifiedText shows just the
  // time for today and just the word for yesterday.
  FTodayWidth = UiTextWidth(font, VtLoadResString(SMacToday) + separator +
                                      VtDateToLocaleStr(today + time, dsNoDate, tsMediumTime));
  FYesterdayWidth = UiTextWidth(font, VtLoadResString(SMacYesterday) + separator +
                                          VtDateToLocaleStr(today - 1 + time, dsNoDate, tsMediumTime));
}

// ---------------------------------------------------------------------------
// Cell texts

IVfsEntry* TDirTreeView::CellEntry(PVtNode ANode, TDirSide ASide, TDirCol ACol) const
{
  TDirTree& tree = GetItems();
  // The side's own entry comes first. If it is missing, the name columns take the first entry
  // found on another side, so the row can still be named; other columns get null and stay empty,
  // since a size or date of another side would be wrong here.
  if (IVfsEntry* entry = tree.GetEntry(ANode, ASide)) return entry;
  if (!IsNameKind(ACol)) return nullptr;
  for (const TDirSide side : {dsLeft, dsRight, dsCenter, dsOutput})
    if (tree.Supports(side))
      if (IVfsEntry* entry = tree.GetEntry(ANode, side)) return entry;
  return nullptr;
}

void TDirTreeView::FillColData(IVfsEntry* AEntry, TDirCol ACol)
{
  // Asks for a value the entry does not have yet. When it arrives, EntryFilled invalidates the
  // rows of that entry, and the repaint reads the value through GetColTextEx.
  GetItems().Work().FillEntryColData(AEntry, ACol, FilledEvent());
}

std::string TDirTreeView::ModifiedText(IVfsEntry* AEntry, int AWidth) const
{
  const TDateTime time = AEntry->LastModified();
  if (IsNilTime(time)) return {};
  const TDateTime today = VtDate();
  // A day is 1.0 in TDateTime and VtDate is the midnight it began with, so the range includes 0:00
  // today and excludes 0:00 tomorrow. Times in the future fall through to the plain date styles.
  if (time >= today && time < today + 1)
    return VfsLastModifiedToStr(AEntry, AWidth >= FTodayWidth ? dsAutoDate : dsNoDate);
  if (time >= today - 1 && time < today)
    return AWidth >= FYesterdayWidth ? VfsLastModifiedToStr(AEntry, dsAutoDate) : VtLoadResString(SMacYesterday);
  // From the longest style to the shortest, the first whose measured width fits wins. If none
  // fits, the short date without a time is the last resort.
  for (const TVtLocaleDateStyle style : {dsReallyLongDate, dsLongDate, dsMediumDate, dsShortDate})
    if (FDateWidths[style] <= AWidth) return VfsLastModifiedToStr(AEntry, style);
  return VtDateToLocaleStr(time, dsShortDate, tsNoTime);
}

std::string TDirTreeView::GetColTextEx(PVtNode ANode, int ARow, int AHdr, int ACol, int AWidth)
{
  // A text supplied by the base class takes precedence over everything below.
  std::string text = TUiMapTreeView::GetColTextEx(ANode, ARow, AHdr, ACol, AWidth);
  if (!text.empty()) return text;
  TDirTree& tree = GetItems();
  const TDirSide side = SideOf(AHdr);
  const auto kind = static_cast<TDirCol>(ColKindOf(ACol));
  // Handled before the entry is looked up, because the path comes from the tree and a row without
  // an entry on this side still has one.
  if (kind == colPath) {
    TCanvas& canvas = Body().Canvas();
    canvas.SetFont(&Body().Font());
    return UiMinimizeName(DirTreeDisplayText(tree.GetPath(ANode, side)), canvas, AWidth);
  }
  IVfsEntry* entry = CellEntry(ANode, side, kind);
  if (!entry) return {};
  switch (kind) {
    case colName: {
      text = DirTreeDisplayText(entry->Name());
      // The attributes are added to the name only while their own column is missing or hidden, so
      // they are not shown twice.
      const int attributes = ColIndexOf(colAttributes);
      if (attributes < 0 || !ColVisible(attributes)) text += EntryNameAttrStr(entry);
      if (const std::string link = entry->LinkPath(); !link.empty()) text += " ( -> " + DirTreeDisplayText(link) + " )";
      break;
    }
    case colExt:
      if (entry->IsFile()) {
        const std::string name = entry->Name();
        const std::size_t dot = name.rfind('.');
        // A leading dot starts no extension: ".profile" has none, while "a.tar.gz" gives "gz".
        if (dot != std::string::npos && dot > 0) text = DirTreeDisplayText(name.substr(dot + 1));
      }
      break;
    case colVcsStatus: text = VcsStatusToStr(entry->VcsStatus()); break;
    case colVcsVersion: text = DirTreeDisplayText(entry->VcsVersion()); break;
    case colVersion:
      if (entry->IsFile()) {
        TVfsVersion version;
        // Not available means not read yet: the cell stays empty for now and the value is
        // requested. The repaint after the fill comes through here again.
        if (entry->GetExeVersion(version) == gaNotAvailable)
          FillColData(entry, colVersion);
        else
          text = VersionToStr(version);
      }
      break;
    case colSize: {
      const std::int64_t size = entry->Size();
      // A negative size means that none is known; it must not reach the number formatting.
      if (size < 0) return "--";
      text = VtIntToFormattedStr(size);
      // Full digits are preferred; only when they are wider than the cell is the size written in
      // the shorter byte count form.
      if (UiTextWidth(Body().Font(), text) > AWidth) text = VtByteCountToStr(size, false);
      break;
    }
    case colCRC:
      if (entry->IsFile()) {
        std::uint32_t crc = 0;
        switch (entry->GetCRC32(crc)) {
          case gaValid: {
            // Eight digits and the terminating null. The zero padding keeps small values at full
            // length: 0x1A2B becomes 00001A2B.
            char digits[9];
            std::snprintf(digits, sizeof digits, "%08X", crc);
            text = digits;
            break;
          }
          // An error is a final answer, so no new fill is requested and repainting does not start
          // the same work over and over.
          case gaError: text = VtLoadResString(SCRCInvalid); break;
          case gaNotAvailable: FillColData(entry, colCRC); break;
        }
      }
      break;
    case colModified: text = ModifiedText(entry, AWidth); break;
    case colAttributes:
      text = HasUnixAttrs(entry) ? UnixModeToStr(entry->UnixMode())
                                 : VtDOSAttrToStr(static_cast<std::uint32_t>(entry->DosAttr()));
      break;
    case colUnixOwner: text = DirTreeDisplayText(UnixOwnerToStr(entry->UnixOwner())); break;
    case colUnixGroup: text = DirTreeDisplayText(UnixGroupToStr(entry->UnixGroup())); break;
    default: break;
  }
  if ((kind == colName || kind == colExt) && !text.empty()) {
    // The row and header being renamed show neither name nor extension, so the old text does not
    // appear together with the editor.
    if (ANode == RenameNode() && AHdr == FRenameHdr) return {};
    // With several base folders, the top rows show the full spec in place of the name, and an
    // empty extension. This replaces the text built above, with its attributes and link target.
    if (tree.GetMultiBase() && !tree.GetFlattened() && TVtMapTree::Parent(ANode) == tree.Root())
      return kind == colName ? DirTreeDisplayText(entry->Spec()) : std::string();
  }
  return text;
}

TAlignment TDirTreeView::GetColAlignment(PVtNode, int, int, int ACol)
{
  return ColKindOf(ACol) == colSize ? taRightJustify : taLeftJustify;
}

// ---------------------------------------------------------------------------
// Colours

TDirColorConditions TDirTreeView::GetColorConditions(PVtNode ANode, int ARow, TDirSide ASide, TDirCol ACol,
                                                     bool ASelected, bool ASpacer, bool ASpot)
{
  // Gathers facts about one cell, spacer or spot as a set of conditions; GetDirColors turns the
  // set into a colour. Nothing is drawn or changed here, so painting can ask as often as it needs
  // to.
  TDirTree& tree = GetItems();
  TDirColorConditions c;
  if (ARow % 2 == 1) c.Include(dcStripe);
  const bool center = tree.HasCenter();
  // With a center, the spacer in front of the left side takes no status, filter or selection
  // colour, just the stripe.
  if (center && ASide == dsLeft && ASpacer) return c;
  // A row counts as filtered if its display is filtered entirely or if the entry on this side is.
  // For a spot, the second case also requires that the row is completely file filtered.
  if (tree.IsCompletelyDisplayFiltered(ANode) ||
      (tree.GetEntry(ANode, ASide) && tree.GetFileFiltered(ANode, ASide) &&
       (!ASpot || tree.IsCompletelyFileFiltered(ANode))))
    c.Include(dcFiltered);
  if (Body().Focused()) c.Include(dcFocused);
  const bool folder = tree.GetIsFolder(ANode);
  // Relies on the enumeration order from colVcsStatus to colUnixGroup. DrawColPrep tests the same
  // range, and the two must be changed together.
  if (folder && ACol >= colVcsStatus && ACol <= colUnixGroup) c.Include(dcFolderInfo);
  if (center) c.Include(dcMerge);
  // With a themed selection the row keeps its ordinary colours and dcSel is left out.
  if (ASelected && !GetSelThemed()) c.Include(dcSel);
  const bool gradient = tree.GetCenterGradient();
  // For a status that belongs to one side, that side gets the colour of the change; a spacer gets
  // it only if the center gradient is on and it lies in front of the matching side.
  const bool left = ASide == dsLeft, right = ASide == dsRight;
  // Whether a spacer in front of side ASpacerSide takes the status colour.
  const auto spacerOn = [&](TDirSide ASpacerSide) { return gradient && ASide == ASpacerSide; };
  const auto add = [&](TDirColorCondition Condition, bool AOn) {
    if (AOn) c.Include(Condition);
  };
  if (!folder) {
    switch (tree.GetStatus(ANode)) {
      case dcsUnknown: c.Include(dcUnknown); break;
      case dcsSame: c.Include(dcSame); break;
      case dcsLeftChanged:
      case dcsLeftDeleted:
        if (ASpacer)
          add(dcLeftMod, spacerOn(dsCenter));
        else
          c.Include(left ? dcLeftMod : dcOlder);
        break;
      case dcsRightChanged:
      case dcsRightDeleted:
        if (ASpacer)
          add(dcRightMod, spacerOn(dsRight));
        else
          c.Include(right ? dcRightMod : dcOlder);
        break;
      case dcsLeftAdded: add(dcLeftAdd, ASpacer ? spacerOn(dsCenter) : left); break;
      case dcsRightAdded: add(dcRightAdd, ASpacer ? spacerOn(dsRight) : right); break;
      case dcsConflict: c.Include(dcConflict); break;
      case dcsSameDiff: add(dcLeftMod, ASpacer ? gradient : left || right || gradient); break;
      case dcsMergeable: c.Include(dcMergeable); break;
      default: break;
    }
  } else if (center && tree.GetExists2(ANode, dsCenter)) {
    // A folder has no status colour of its own here. Only its absence on a side counts, and only
    // while the center still has it; a folder on both sides adds nothing.
    const bool hasLeft = tree.GetExists2(ANode, dsLeft), hasRight = tree.GetExists2(ANode, dsRight);
    if (!hasLeft && hasRight)
      add(dcLeftMod, ASpacer ? spacerOn(dsCenter) : left);
    else if (!hasRight && hasLeft)
      add(dcRightMod, ASpacer ? spacerOn(dsRight) : right);
    else if (!hasLeft && !hasRight)
      add(dcLeftMod, gradient || (!ASpacer && (left || right)));
  }
  return c;
}

TColor TDirTreeView::GetBGColor(PVtNode ANode, int ARow, TDirSide ASide, bool ASelected)
{
  // Always asks for colName, so the background is the same across all columns of a side and folder
  // information changes just the text colour.
  return ColorToRGB(GetDirColors().GetBGColor(GetColorConditions(ANode, ARow, ASide, colName, ASelected, false, false)));
}

TColor TDirTreeView::GetFGColor(PVtNode ANode, TDirSide ASide, TDirCol ACol, bool ASelected, bool ASpot)
{
  // Passes row 0, which is even, so the text colour never depends on the stripe.
  return GetDirColors().GetFGColor(GetColorConditions(ANode, 0, ASide, ACol, ASelected, false, ASpot));
}

void TDirTreeView::ColorsPropsChanged(void* /*Sender*/, std::int32_t /*APropIndex*/) { ApplyColorsFont(); }

void TDirTreeView::ApplyColorsFont()
{
  VtFontDefToFont(GetDirColors().FontDef(), Font(), 96);
  InvalidateBody();
}

void TDirTreeView::CMVisibleChanged(TLMessage& Message)
{
  TUiMapTreeView::CMVisibleChanged(Message);
  // The constructor only registers for changes of the colours; the font itself is applied here
  // when the control becomes visible.
  if (Visible()) ApplyColorsFont();
}

// ---------------------------------------------------------------------------
// Drawing

void TDirTreeView::BodyPaint()
{
  // The prepared colours hold for a single paint, as selection, focus or status may change before
  // the next. The scope guard clears them even if painting throws.
  FPrep.Valid = false;
  FPainting = true;
  const auto done = VtOnScopeExit([this] {
    FPainting = false;
    FPrep.Valid = false;
  });
  TUiMapTreeView::BodyPaint();
}

void TDirTreeView::DrawColPrep(PVtNode ANode, int ARow, int AHdr, int ACol)
{
  TUiMapTreeView::DrawColPrep(ANode, ARow, AHdr, ACol);
  TCanvas& canvas = Body().Canvas();
  const bool selected = GetDrawSelected(ANode, AHdr);
  const TDirSide side = SideOf(AHdr);
  // The columns of one row and header are drawn one after another and share their colours, so
  // these are computed once and reused until row, header or selection changes. Outside a paint,
  // Valid is stored as false and each call computes them anew.
  if (!FPainting || !FPrep.Valid || FPrep.Node != ANode || FPrep.Row != ARow || FPrep.Hdr != AHdr ||
      FPrep.Selected != selected) {
    // Two text colours are enough: colName speaks for the ordinary columns and colSize for the
    // whole folder-information range.
    FPrep = {FPainting, ANode, ARow, AHdr, selected, GetBGColor(ANode, ARow, side, selected),
             GetFGColor(ANode, side, colName, selected, false), GetFGColor(ANode, side, colSize, selected, false)};
  }
  const auto kind = static_cast<TDirCol>(ColKindOf(ACol));
  // Only the folder-information columns take another text colour (dcFolderInfo).
  const bool info = kind >= colVcsStatus && kind <= colUnixGroup;
  canvas.Brush().SetColor(FPrep.BG);
  canvas.Font().SetColor(info ? FPrep.InfoFG : FPrep.FG);
  canvas.Font().SetStyle(Body().Font().Style());
}

void TDirTreeView::DrawColBG(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ACol)
{
  TDirTree& tree = GetItems();
  // The same test as in DrawItem, including the unequal colours. Where that method painted a
  // gradient, the clear brush keeps the column background from covering it; the two tests must
  // stay alike.
  if (SideOf(AHdr) == dsCenter && tree.GetCenterGradient() && !GetDrawSelected(ANode, AHdr) &&
      GetBGColor(ANode, ARow, dsLeft, false) != GetBGColor(ANode, ARow, dsRight, false)) {
    TCanvas& canvas = Body().Canvas();
    canvas.Brush().SetStyle(bsClear);
    TUiMapTreeView::DrawColBG(R, ANode, ARow, AHdr, ACol);
    canvas.Brush().SetStyle(bsSolid);
    return;
  }
  TUiMapTreeView::DrawColBG(R, ANode, ARow, AHdr, ACol);
}

void TDirTreeView::DrawItem(const TRect& R, PVtNode ANode, int ARow, int AHdr)
{
  TDirTree& tree = GetItems();
  // The gradient goes on first, since the base class then draws the row's contents over it. A
  // selected row keeps its plain background, and equal colours need no gradient.
  if (SideOf(AHdr) == dsCenter && tree.GetCenterGradient() && !GetDrawSelected(ANode, AHdr)) {
    const TColor from = GetBGColor(ANode, ARow, dsLeft, false), to = GetBGColor(ANode, ARow, dsRight, false);
    if (from != to) {
      TCanvas& canvas = Body().Canvas();
      canvas.Brush().SetStyle(bsSolid);
      constexpr int steps = 64;
      const int width = R.Right - R.Left;
      for (int i = 0; i < steps; ++i) {
        // Each strip ends where the next begins, so rounding leaves no gaps: with a width of 100
        // the first strips are 0 to 1 and 1 to 3, and the last ends exactly at R.Right.
        const int x1 = R.Left + width * i / steps, x2 = R.Left + width * (i + 1) / steps;
        // In a row narrower than 64 pixels some strips have no width and are skipped.
        if (x2 <= x1) continue;
        // Each byte of $BBGGRR moves from the left colour to the right one.
        const auto mix = [i, from, to](int Shift) {
          // Dividing by steps - 1 makes the last strip reach the right colour exactly. From 100 to
          // 163, strip 0 gives 100, strip 21 gives 121 and strip 63 gives 163.
          const int a = (from >> Shift) & 0xFF, b = (to >> Shift) & 0xFF;
          return a + (b - a) * i / (steps - 1);
        };
        canvas.Brush().SetColor(DimColor(RGBToColor(mix(0), mix(8), mix(16))));
        canvas.FillRect(Rect(x1, R.Top, x2, R.Bottom));
      }
    }
  }
  TUiMapTreeView::DrawItem(R, ANode, ARow, AHdr);
}

void TDirTreeView::DrawSpacerBGPrep(PVtNode ANode, int ARow, int AHdr, int ASpacer)
{
  TUiMapTreeView::DrawSpacerBGPrep(ANode, ARow, AHdr, ASpacer);
  // A spacer has its own selection test, and its colour is asked for with ASpacer set, so the
  // status follows the spacer rules of GetColorConditions and not those of the cells.
  const bool selected = GetDrawSpacerSelected(ANode, AHdr);
  Body().Canvas().Brush().SetColor(ColorToRGB(
      GetDirColors().GetBGColor(GetColorConditions(ANode, ARow, SideOf(AHdr), colName, selected, true, false))));
}

TColor TDirTreeView::GetItemSpotColor(PVtNode ANode, int /*ARow*/, int AHdr)
{
  // Asked for as not selected, so the spot keeps its status colour in a selected row.
  return GetFGColor(ANode, SideOf(AHdr), colName, false, true);
}

void TDirTreeView::DrawDisjointSpot(const TRect& ARect, PVtNode ANode, int /*ARow*/, int AHdr)
{
  // The handler receives the "no colour" value and may overwrite it. If it does not, or if there
  // is no handler, nothing is painted.
  TColor color = DirNoDisjointColor;
  if (OnGetDisjointColor) OnGetDisjointColor(this, ANode, SideOf(AHdr), color);
  if (color == DirNoDisjointColor) return;
  TCanvas& canvas = Body().Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(DimColor(color));
  canvas.FillRect(ARect);
}

int TDirTreeView::GetItemImageIndex(PVtNode ANode, int /*ARow*/, int AHdr)
{
  return GetItems().GetImageIndex(ANode, SideOf(AHdr));
}

void TDirTreeView::DrawOverlay(const TRect& R, int AIndex)
{
  TDvImages* images = DvGetOwnerImageManager(this);
  if (!images || !images->MainModels || !Images()) return;
  // The height is that of the item images, not of the overlay list, so that the overlay lines up
  // with the image beneath it.
  const int height = HeightForControl(*Images(), &Body());
  UiDrawImage(&Body(), Body().Canvas(), R.Left, (R.Top + R.Bottom - height) / 2 + 1, images->MainModels, AIndex,
              true, false, false);
}

// The order of the list is the order of painting, so an open error lies on top of the link and
// container marks. A side without an entry has no overlays.
std::vector<int> TDirTreeView::ItemOverlays(PVtNode ANode, int AHdr) const
{
  std::vector<int> overlays;
  IVfsEntry* entry = GetItems().GetEntry(ANode, SideOf(AHdr));
  if (!entry) return overlays;
  if (entry->IsFile() && entry->IsContainer()) overlays.push_back(imgFolderZip);
  if (entry->IsLink()) overlays.push_back(imgFolderLink);
  if (GetItems().GetOpenError(ANode, SideOf(AHdr))) overlays.push_back(imgFolderOpenError);
  return overlays;
}

std::vector<int> TDirTreeView::SpotOverlays(PVtNode ANode, int AHdr) const
{
  std::vector<int> overlays;
  IVfsEntry* entry = GetItems().GetEntry(ANode, SideOf(AHdr));
  // Unlike the item image, a spot marks only links, and its error image stands for a broken link,
  // not for a failed open.
  if (!entry || !entry->IsLink()) return overlays;
  overlays.push_back(imgFolderLink);
  if (entry->IsLinkBroken()) overlays.push_back(imgFolderOpenError);
  return overlays;
}

void TDirTreeView::DrawItemImage(const TRect& R, PVtNode ANode, int ARow, int AHdr)
{
  // Painted before the base class draws the image, or it would cover it. It reaches 2 pixels past
  // both edges: an image 16 wide at 10 gets a spot from 8 to 28.
  if (Images())
    DrawDisjointSpot(Rect(R.Left - 2, R.Top, R.Left - 2 + WidthForControl(*Images(), &Body()) + 4, R.Bottom), ANode,
                     ARow, AHdr);
  TUiMapTreeView::DrawItemImage(R, ANode, ARow, AHdr);
  for (const int overlay : ItemOverlays(ANode, AHdr)) DrawOverlay(R, overlay);
}

void TDirTreeView::DrawItemSpot(const TRect& R, PVtNode ANode, int ARow, int AHdr)
{
  // The 8 pixels are scaled with the screen and the 4 are not: at 192 dpi the width is 16 + 4 =
  // 20.
  DrawDisjointSpot(Rect(R.Left, R.Top, R.Left + UiScaleFrom96(this, 8) + 4, R.Bottom), ANode, ARow, AHdr);
  TUiMapTreeView::DrawItemSpot(R, ANode, ARow, AHdr);
  for (const int overlay : SpotOverlays(ANode, AHdr)) DrawOverlay(R, overlay);
}

int TDirTreeView::GetSpacerImageIndex(PVtNode ANode, int AHdr, int /*ASpacer*/)
{
  TDirTree& tree = GetItems();
  const bool center = tree.HasCenter(), output = tree.HasOutput();
  // With a center, the spacer of header 0 tells what the merge will do; all other spacers tell how
  // the contents compare.
  if (center && AHdr == 0) {
    const TMergeSide mergeSide = tree.Session().MergeSide();
    if (tree.GetIsFolder(ANode)) {
      // The order of the tests matters: running work hides everything, then an unknown status
      // beneath the folder hides any conclusion, and a conflict outranks a plain merge.
      if (tree.GetHasHourGlass(ANode)) return imgContentComparing;
      const TDirCompareStatusSet set = tree.GetStatusSet(ANode);
      const auto any = [&set](std::initializer_list<TDirCompareStatus> AStatuses) {
        for (const TDirCompareStatus s : AStatuses)
          if (set.Contains(s)) return true;
        return false;
      };
      const bool leftChange = any({dcsLeftChanged, dcsLeftAdded, dcsLeftUnbuiltAdded, dcsLeftDeleted});
      const bool rightChange = any({dcsRightChanged, dcsRightAdded, dcsRightUnbuiltAdded, dcsRightDeleted});
      if (set.Contains(dcsUnknown)) return -1;
      if (set.Contains(dcsConflict)) return imgContentConflict;
      // Changes from both sides beneath one folder count as mergeable even if no single file is: a
      // file added on the left and another deleted on the right is enough.
      if (set.Contains(dcsMergeable) || (leftChange && rightChange)) return imgContentMergeable;
      if (any({dcsLeftChanged, dcsLeftAdded, dcsLeftUnbuiltAdded})) return output ? 13 : 12;
      if (any({dcsRightChanged, dcsRightAdded, dcsRightUnbuiltAdded})) return output ? 15 : 11;
      // What is left are deletions and folders without changes. The deletion images need the
      // folder to be missing on one side and still present on the side merged into.
      const TDirSide target = mergeSide == msLeft ? dsLeft : mergeSide == msRight ? dsRight : dsOutput;
      const bool onTarget = tree.Supports(target) && tree.GetExists2(ANode, target);
      if (!tree.GetExists2(ANode, dsLeft) && onTarget) return output ? 16 : 17;
      if (!tree.GetExists2(ANode, dsRight) && onTarget) return output ? 17 : 16;
      return -1;
    }
    switch (tree.GetMergeAction(ANode)) {
      case dmaTakeLeft: return output ? 13 : 12;
      case dmaTakeCenter: return 14;
      case dmaTakeRight: return output ? 15 : 11;
      case dmaDelete:
        return mergeSide == msLeft || (mergeSide == msOutput && !tree.GetExists2(ANode, dsLeft)) ? 16 : 17;
      case dmaManualMerge: return imgContentConflict;
      case dmaAutoMerge: return imgContentMergeable;
      case dmaNone: return imgContentMerged;
      default: return -1;
    }
  }
  // Without a center there is one pair to compare. With one, and not exactly two headers, header 1
  // stands for the left pair and header 2 for the right.
  TFileInSide pair = fsCenter;
  if (center && HeaderCount() != 2) pair = AHdr == 1 ? fsLeft : AHdr == 2 ? fsRight : fsCenter;
  const TFileCompareStatus status = tree.GetContentCompareStatus(ANode, pair);
  // The hourglass shows only while no result is known; a known result stays visible during further
  // work.
  if (status == fcsUnknownMod && tree.GetHasHourGlass(ANode)) return imgContentComparing;
  const auto index = static_cast<std::size_t>(status);
  // A status beyond the end of the table shows no image instead of reading past it.
  return index < std::size(ContentStatusImages) ? ContentStatusImages[index] : -1;
}

// ---------------------------------------------------------------------------
// Events, entries, swapping

void TDirTreeView::NotifyEx(TUiTreeChangedNeed ANeed)
{
  // The base class handles the change first, so handlers that query the control run after it.
  TUiMapTreeView::NotifyEx(ANeed);
  if (ANeed == tneedCur && OnCurChanged) OnCurChanged(this);
  if (ANeed == tneedSel && OnSelChanged) OnSelChanged(this);
}

void TDirTreeView::SearchStrChanged()
{
  TUiMapTreeView::SearchStrChanged();
  if (OnSearchStrChanged) OnSearchStrChanged(this);
}

TVtSides TDirTreeView::GetSearchSides(PVtNode ANode)
{
  TUiMapTreeView::GetSearchSides(ANode);
  // The handler alone fills the set; without one it stays empty.
  TVtSides sides;
  if (OnGetSearchSides) OnGetSearchSides(this, ANode, sides);
  return sides;
}

void TDirTreeView::InvalidateEntry(IVfsEntry* AEntry)
{
  if (!AEntry) return;
  TDirTree& tree = GetItems();
  // Only rows on screen are searched, as others are drawn afresh when they scroll in. In an empty
  // tree last is -1, and the test below it skips the walk.
  const int last = std::min(ItemCount() - 1, TopRow() + VisibleRows());
  // Starting from null, the first step reaches row 0, so the top row takes TopRow() + 1 steps.
  PVtNode node = last >= TopRow() ? tree.NextVisibleEx(nullptr, TopRow() + 1) : nullptr;
  for (int row = TopRow(); row <= last && node; ++row, node = tree.NextVisibleEx(node, 1)) {
    for (int h = 0; h < HeaderCount(); ++h)
      if (tree.Supports(SideOf(h)) && tree.GetEntry(node, SideOf(h)) == AEntry) {
        InvalidateItems(row, -1);
        // One match is enough for a row, since it is invalidated as a whole. The outer loop goes
        // on because other rows may show the same entry.
        break;
      }
  }
}

void TDirTreeView::Swap()
{
  const auto swapped = [](TVtIntegerRange ARange) {
    // Only a range on a single header is mirrored, 0 to 1 and 1 to 0. A range over both headers,
    // or on a later one, stays as it is.
    if (ARange.Low == ARange.High && (ARange.Low == 0 || ARange.Low == 1)) ARange.Init(1 - ARange.Low, 1 - ARange.Low);
    return ARange;
  };
  const TVtIntegerRange cur = swapped(Cur().Range), anchor = swapped(Anchor().Range);
  // Has to be worked out before SetHeaderRanges replaces the old range it compares with.
  const bool curChanged = cur.Low != Cur().Range.Low || cur.High != Cur().Range.High;
  SetHeaderRanges(cur, anchor);
  if (curChanged) InvalidateCur();
}

// ---------------------------------------------------------------------------
// Renaming

void TDirTreeView::RenameInit(bool& AIsFile)
{
  // Cleared first, so each early return leaves an empty text and no watch.
  FRenameText.clear();
  if (!RenameNode() || FRenameHdr < 0 || FRenameHdr >= HeaderCount()) return;
  IVfsEntry* entry = GetItems().GetEntry(RenameNode(), SideOf(FRenameHdr));
  if (!entry) return;
  // The reference keeps the entry alive until RenameCleanup, even if the tree drops it while the
  // editor is open.
  FRenameEntry = IVfsEntryRef(entry);
  VfsManager()->AddEntryChangeWatch(entry, false, WatchEvent());
  AIsFile = entry->IsFile();
  FRenameText = DirTreeDisplayText(entry->Name());
}

void TDirTreeView::RenameEntryChanged(IVfsEntry* AEntry, TVfsEntryChangeType AChangeType)
{
  // Only the removal of the very entry being renamed closes the editor. Other changes are ignored,
  // as is a removal when no editor is visible.
  if (AChangeType == ectRemoved && FRenameEntry && AEntry == FRenameEntry.get() && Float() && Float()->Visible())
    FloatCancel();
}

void TDirTreeView::RenameCleanup()
{
  TUiMapTreeView::RenameCleanup();
  // The reference is null if RenameInit found no entry. The watch has to go before the reference,
  // which may be the last one to the entry.
  if (FRenameEntry) VfsManager()->RemoveEntryChangeWatch(FRenameEntry.get(), WatchEvent());
  FRenameEntry = nullptr;
}

void TDirTreeView::RenameApply(PVtNode ANode, int AHdr, const std::string& AText)
{
  TUiMapTreeView::RenameApply(ANode, AHdr, AText);
  // Handlers run after the base class and get the text as it was passed in; judging it is up to
  // them.
  if (OnRenameApply) OnRenameApply(this, ANode, AHdr, AText);
}
