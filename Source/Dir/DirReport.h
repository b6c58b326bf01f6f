// Folder comparison reports, the content half: TDirReportState, the options
// of folder reports, which also turns a folder session's tree into the
// report's rows (its meta report), and TDirMetaItem, one such row. The four
// layouts that render the rows are DirReportLayouts.h.
//
// The build reads the tree on the main thread (its rows are main-thread
// only) and takes the shown rows in tree order: every shown top-level row,
// and below a shown folder that is expanded its shown children, so a
// collapsed folder is a row with nothing reported below it. Each row carries
// per side its tree-line cues ("+", "\", "|", " ", the report's line images)
// and 14 text slots (TDirMetaSlot). Names, specs and paths that are not UTF-8
// are stored in their escaped display form (VtUtf8Escaped), except the full
// spec (slot 1), which a compound report opens. CRC and version values are
// read once, before the rows are made, for the entries that lack them and
// only when the report shows those columns; a value that cannot be read
// leaves its cell empty and is logged once with the entry's spec.
//
// Folder and content images need pictures from the GUI's image lists
// (IDirReportImages, set on the state); without them (headless) the image
// codes are -1 and cells show text only. Each distinct image is added to the
// report once (TDirMetaImageList).
#pragma once

#include "DirSession.h"
#include "DirState.h"
#include "DirTree.h"
#include "DvMetaReport.h"
#include "DvReportStates.h"
#include "VtGraphics.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class TDvReport;

// The layouts (Layout): the two every kind knows, then these.
using TDirLayout = std::int32_t;
inline constexpr TDirLayout layoutXML = 2;
inline constexpr TDirLayout layoutRaw = 3;

// The text slots of a side of a row. A column's slot is its TDirCol + 2
// (colName slot 2 ... colUnixGroup slot 13).
enum TDirMetaSlot : std::uint8_t {
  dmsAttrSuffix,  // " (r)" for a read-only entry
  dmsSpec,        // the full spec (raw bytes)
  dmsName,
  dmsExt,         // not filled
  dmsPath,        // relative path, flattened trees only
};
inline constexpr int DirMetaSlotCount = 14;
constexpr int DirMetaSlotOf(TDirCol Col) { return static_cast<int>(Col) + 2; }

// The folder view's column captions, with the access letter's ampersand.
std::string DirColCaption(TDirCol Col);
// " (r)" for a read-only entry, else empty.
std::string EntryNameAttrStr(IVfsEntry* Entry);

// The names of favourite display filters and of show conditions.
std::string DirCompareFavName(TDirCompareFavDisplayFilter Fav);
// The name of a condition in a custom filter; empty for those without one.
std::string DirShowConditionName(TDirShowCondition Condition);
// The display filter in words: a favourite's name, else "[" + the names of
// its conditions, comma separated + "]".
std::string DirDisplayFilterName(TDirShowConditions Filter);

// A file row no condition holds for: its files were not compared (dmuUnknown)
// or their comparison failed (dmuError).
enum TDirMetaUndecided : std::uint8_t { dmuNone, dmuUnknown, dmuError };

// One row of a folder report.
class TDirMetaItem : public TMetaItem {
public:
  struct TSide {
    std::string Prefix;  // tree-line cues
    std::int32_t FolderImage = -1;
    std::array<std::string, DirMetaSlotCount> Texts;
  };

  TDirShowCondition ShowCondition = TDirShowCondition::showSame;
  std::int32_t ContentImage = -1;
  bool Built = false;
  bool IsFolder = false;
  bool IsLeaf = false;
  std::array<TSide, 2> Sides;  // left, right
  std::uint8_t Level = 0;
  // Set for an undecided file row; every layout then shows that and not
  // ShowCondition.
  TDirMetaUndecided Undecided = dmuNone;

  const std::string& Text(int Side, int Slot) const { return Sides[static_cast<std::size_t>(Side)].Texts[static_cast<std::size_t>(Slot)]; }

  // After the base: condition, content image, built, folder, leaf (32-bit,
  // 32-bit, then a byte each); per side the prefix, the folder image and the
  // 14 texts; the level and the undecided state (a byte each).
  void Load(TStream& AStream) override;
  void Save(TStream& AStream) override;
};

// The pictures the GUI's image lists give reports; PNG bytes, empty for none.
class IDirReportImages {
public:
  // Main image Index (an expanded folder's index is one more than its
  // closed one) with the overlays drawn on it.
  virtual std::string MainImage(std::int32_t Index, bool Container, bool Link, bool OpenError) = 0;
  virtual std::string ContentImage(std::int32_t Index) = 0;

protected:
  ~IDirReportImages() = default;
};

// The images already added to a report, by (image index, flags).
struct TDirMetaImage {
  std::int32_t Code = -1;  // the report's image code
  std::int32_t Index = 0;  // image-list index
  std::array<std::uint8_t, 4> Flags{};  // content, link, container, open error
};

class TDirMetaImageList {
public:
  // Bisection by (Index, Flags): true with the position, else false with the
  // insertion point.
  bool Find(std::int32_t Index, const std::array<std::uint8_t, 4>& Flags, int& Position) const;
  void Insert(int Position, const TDirMetaImage& Image);
  const TDirMetaImage& Items(int Position) const { return FItems.at(static_cast<std::size_t>(Position)); }
  int Count() const { return static_cast<int>(FItems.size()); }
  void Clear() { FItems.clear(); }

private:
  std::vector<TDirMetaImage> FItems;
};

class TDirReportState : public TVtPersistentOf<TDirReportState, TSessionReportState> {
public:
  static const TSessionReportStateClassRec ClassRec;
  explicit TDirReportState(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipCols = 21, ipCompound = 22 };

  TDirLayout Layout() const { return GetLayout(); }
  bool Compound() const { return FCompound; }
  void SetCompound(bool Value) { SetField(FCompound, Value, ipCompound); }
  TDirCols Cols() const { return FCols; }
  void SetCols(TDirCols Value) { SetField(FCols, Value, ipCols); }
  TDirShowConditions DisplayFilter() const { return FDisplayFilter; }
  void SetDisplayFilter(TDirShowConditions Value) { SetField(FDisplayFilter, Value, ipDisplayFilter); }
  bool Flattened() const { return FFlattened; }
  const std::string& NameFilterText() const { return FNameFilterText; }
  const std::string& OtherFiltersText() const { return FOtherFiltersText; }

  // The GUI's pictures; nullptr (headless): no folder or content images.
  IDirReportImages* Images() const { return FImages; }
  void SetImages(IDirReportImages* Value) { FImages = Value; }

  // Row colour styles, taken from the folder colours' report palette when
  // the state is made (defaults when there is no colours file).
  enum TDirRowStyle : std::uint8_t { rsDefault, rsDiff, rsNewer, rsOlder, rsOrphan, rsSame };
  const TVtColorStyle& RowStyle(TDirRowStyle Style) const { return FRowStyles[Style]; }
  TColor InfoTextColor() const { return FInfoTextColor; }

  // Cols: the detail columns visible in the session's view state; the
  // display filter and the filter texts from the session.
  void SessionInit(TSession& Session) override;
  void BuildMetaReport(IReportStateOwner* Report, TMetaReport& Meta, TSession& Session) override;
  TLayouterClass GetLayouterClass() const override;
  std::string GetDisplayFilterName(const TSession* Session) const override;
  bool UsesDisplayFilter(std::int32_t) const override { return true; }
  bool UsesInsigIgnored(std::int32_t) const override { return false; }
  bool UsesWrapMode(std::int32_t) const override { return false; }
  // A change of Cols discards the built content.
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;

private:
  std::array<TVtColorStyle, 6> FRowStyles{};
  TColor FInfoTextColor = clDefault;
  bool FCompound = false;
  TDirCols FCols;
  TDirShowConditions FDisplayFilter;
  bool FFlattened = false;
  std::string FNameFilterText;
  std::string FOtherFiltersText;
  IDirReportImages* FImages = nullptr;
};
