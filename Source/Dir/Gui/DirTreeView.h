// The folder tree control: the drawn tree list of every folder compare, merge
// and sync view, over the session's TDirTree. One header per side with the
// same ten columns (TDirCol kinds, the index is the position), spacer columns
// between the sides for content and merge images, status spots, icons with
// link, archive and error overlays, and row colours from the folder colours
// (GetDirColors, DirColors.h). Layout, scrolling, cursor, selection, sorting
// clicks, type-ahead and the rename editor are TUiMapTreeView's; this class
// supplies the folder content through the base's hooks and hands user actions
// to its owning view through events the view sets.
//
//   auto* tree = new TDirTreeView(Owner, Session.Tree());
//   tree->SetParent(Panel);
//   tree->UpdateCols();                       // widths and visibility from the view state
//   tree->OnRenameApply = VtMethod<&TMyView::TreeRenameApply>(this);
//
// Names, link targets and other texts from disk are drawn in their display
// form (DirTreeDisplayText): bytes that are not UTF-8 escaped, control
// characters as visible marks, so a row is always one line; the rename field
// starts with that form, and committing it unchanged renames nothing.
//
// CRC and version cells of visible rows ask the tree for the value in the
// background (FillEntryColData) and repaint their rows when it arrives
// (InvalidateEntry). Those completions and the rename watch reach the control
// through a serial number looked up among the living controls, so one that
// arrives after the control is gone does nothing.
//
// Date widths are measured from the month and day names of the format
// settings when the body font changes, never per paint. The control needs
// the colours manager (GetDirColors) for its whole life and takes its
// pictures from ImageManager when there is one. Main thread only.
#pragma once

#include "DirColors.h"
#include "DirState.h"
#include "DirTree.h"
#include "UiMapTreeView.h"
#include "VfsMain.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class TDirTreeView;

using TDirTreeGetDisjointColorEvent = TVtMethodEvent<PVtNode, TDirSide, TColor&>;
using TDirTreeGetSearchSidesEvent = TVtMethodEvent<PVtNode, TVtSides&>;
using TDirTreeRenameApplyEvent = TVtMethodEvent<PVtNode, std::int32_t, const std::string&>;

inline constexpr int DirTreeColCount = 10;
// The percentage of a header the name column keeps when the header narrows.
inline constexpr int DirNameColShare = 40;
// The sentinel of OnGetDisjointColor: no marker.
inline constexpr TColor DirNoDisjointColor = 0x1FFFFFFF;

inline constexpr TVtResourceString SCRCInvalid{"dirtreeview.scrcinvalid", "<invalid>"};

// The kind of each of the ten columns, by position.
inline constexpr std::array<TDirCol, DirTreeColCount> DirTreeColKinds{
    colName, colExt, colPath, colVcsVersion, colSize, colCRC, colModified, colAttributes, colUnixOwner, colUnixGroup};

// Text from disk as one line for showing: VtUtf8Escaped, then every control
// character (below U+0020, and U+007F) replaced by its visible symbol
// (U+2400 + code, U+2421 for DEL).
std::string DirTreeDisplayText(std::string_view S);

class TDirTreeView : public TUiMapTreeView {
public:
  // CreateItems: the base over ATree, then the tree's settings: flat border,
  // two headers, MainImages with MainModels overlays, item spots, the
  // content images on the spacers, the ten columns.
  TDirTreeView(TComponent* AOwner, TDirTree& ATree);
  ~TDirTreeView() override;

  TDirTree& GetItems() const { return static_cast<TDirTree&>(Items()); }

  // The column of a kind, searched from the last column down; -1 for none.
  int ColIndexOf(TDirCol AKind) const;
  int ColKindOf(int AIndex) override;
  // colCompareStatus is the index ColCount (the spacer column).
  int SortIndexOf(int ASortKey) override;
  int SortKindOf(int AIndex) override;
  int GetColWidthDefault(int AIndex);
  // The view state's visibility and widths (0: the default), never below 7.
  void UpdateCols();
  // The fixed columns' widths from the view state, narrowed in proportion
  // when a header of AHeaderWidth pixels would leave the name column less
  // than DirNameColShare of it (not stored). AHeaderWidth <= 0: unnarrowed.
  // True when a width changed.
  bool FitColWidths(int AHeaderWidth);
  // Repaints the visible rows showing AEntry on any header's side.
  void InvalidateEntry(IVfsEntry* AEntry);
  // After the sides were swapped: a header range of one header h becomes 1 - h.
  void Swap();
  void ColorsPropsChanged(void* Sender, std::int32_t APropIndex);
  // The font from the folder colours, then a repaint.
  void ApplyColorsFont();

  // The date widths measured at the last font change: the four date styles,
  // today and yesterday.
  int DateWidth(TVtLocaleDateStyle AStyle) const { return FDateWidths[AStyle]; }
  int TodayWidth() const { return FTodayWidth; }
  int YesterdayWidth() const { return FYesterdayWidth; }
  IVfsEntry* RenameEntry() const { return FRenameEntry.get(); }

  // --- Colours
  TDirColorConditions GetColorConditions(PVtNode ANode, int ARow, TDirSide ASide, TDirCol ACol, bool ASelected,
                                         bool ASpacer, bool ASpot);
  TColor GetBGColor(PVtNode ANode, int ARow, TDirSide ASide, bool ASelected);
  TColor GetFGColor(PVtNode ANode, TDirSide ASide, TDirCol ACol, bool ASelected, bool ASpot);
  void DrawDisjointSpot(const TRect& ARect, PVtNode ANode, int ARow, int AHdr);
  // The MainModels overlays drawn over a row side's icon (imgFolderZip for
  // an archive file, imgFolderLink, imgFolderOpenError when opening it
  // failed) and over its spot (imgFolderLink, imgFolderOpenError for a
  // broken link), in drawing order.
  std::vector<int> ItemOverlays(PVtNode ANode, int AHdr) const;
  std::vector<int> SpotOverlays(PVtNode ANode, int AHdr) const;

  // --- Hooks of the base
  void BodyFontChanged() override;
  // The base painting, with the row colours of DrawColPrep kept for the
  // cells of one row side within it.
  void BodyPaint() override;
  void DrawColBG(const TRect& R, PVtNode ANode, int ARow, int AHdr, int ACol) override;
  void DrawColPrep(PVtNode ANode, int ARow, int AHdr, int ACol) override;
  void DrawItem(const TRect& R, PVtNode ANode, int ARow, int AHdr) override;
  void DrawItemImage(const TRect& R, PVtNode ANode, int ARow, int AHdr) override;
  void DrawItemSpot(const TRect& R, PVtNode ANode, int ARow, int AHdr) override;
  void DrawSpacerBGPrep(PVtNode ANode, int ARow, int AHdr, int ASpacer) override;
  TAlignment GetColAlignment(PVtNode ANode, int ARow, int AHdr, int ACol) override;
  std::string GetColTextEx(PVtNode ANode, int ARow, int AHdr, int ACol, int AWidth) override;
  int GetItemImageIndex(PVtNode ANode, int ARow, int AHdr) override;
  TColor GetItemSpotColor(PVtNode ANode, int ARow, int AHdr) override;
  TVtSides GetSearchSides(PVtNode ANode) override;
  int GetSpacerImageIndex(PVtNode ANode, int AHdr, int ASpacer) override;
  void NotifyEx(TUiTreeChangedNeed ANeed) override;
  void RenameApply(PVtNode ANode, int AHdr, const std::string& AText) override;
  void RenameCleanup() override;
  void RenameInit(bool& AIsFile) override;
  void SearchStrChanged() override;
  void TrackEnd() override;
  void RepositionControls(const TRect& R) override;
  void CMVisibleChanged(TLMessage& Message) override;

  TNotifyEvent OnCurChanged;
  TDirTreeGetDisjointColorEvent OnGetDisjointColor;
  TDirTreeGetSearchSidesEvent OnGetSearchSides;
  TDirTreeRenameApplyEvent OnRenameApply;
  TNotifyEvent OnSearchStrChanged;
  TNotifyEvent OnSelChanged;

private:
  // The widths FitColWidths gave the columns, by column.
  std::array<int, DirTreeColCount> FFittedWidths{};
  TDirSide SideOf(int AHdr) const { return static_cast<TDirSide>(HeaderSide(AHdr)); }
  // The entry a cell of kind ACol takes: the side's, or for the name-like
  // kinds the first supported side's that has one.
  IVfsEntry* CellEntry(PVtNode ANode, TDirSide ASide, TDirCol ACol) const;
  std::string ModifiedText(IVfsEntry* AEntry, int AWidth) const;
  // Asks the tree for a background value of a visible row.
  void FillColData(IVfsEntry* AEntry, TDirCol ACol);
  void MeasureDateWidths();
  // Draws overlay AIndex of MainModels at the item image's place.
  void DrawOverlay(const TRect& R, int AIndex);
  void RenameEntryChanged(IVfsEntry* AEntry, TVfsEntryChangeType AChangeType);
  static void EntryFilled(void* ASerial, void* Sender, IVfsEntry* AEntry);
  static void RenameWatch(void* ASerial, void* Sender, IVfsEntry* AEntry, TVfsEntryChangeType AChangeType);
  TDirEntryNotifyEvent FilledEvent() const;
  TVfsEntryChangedEvent WatchEvent() const;

  // The colours DrawColPrep gave the last row side within one paint: a row
  // side's cells differ only in the folder-information text colour.
  struct TPrepColors {
    bool Valid = false;
    PVtNode Node = nullptr;
    int Row = -1, Hdr = -1;
    bool Selected = false;
    TColor BG = 0, FG = 0, InfoFG = 0;
  } FPrep;
  bool FPainting = false;

  std::uintptr_t FSerial = 0;
  IVfsEntryRef FRenameEntry;
  std::array<int, 4> FDateWidths{};
  int FTodayWidth = 0;
  int FYesterdayWidth = 0;
  bool FColorsRegistered = false;
};
