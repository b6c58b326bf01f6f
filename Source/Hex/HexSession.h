// Hex sessions: the file sessions that compare two files (or clipboard
// contents) byte by byte. A session holds two THexContent sides
// (HexContent.h) and one THexMap (HexMap.h) that pairs their bytes into rows;
// its rules are THexRules, its format THexFormat, its view state
// THexCompareSessionState.
//
// Jobs: one load job per side with needs, and "Map.ProcessNeeds" (the
// alignment, HexAlign.h), which depends strongly on both, so the sides load
// in parallel and a failed load leaves the rows unbuilt. Asked only for its
// verdict (genCompareInfo, the view-less runs of a quick compare that already
// found the bytes different) without load conversions, the session answers
// fcsBinaryMod without reading either file; a full run at once (a report)
// loads and aligns.
//
// Changes: InMemoryLimit cancels the jobs and reloads both sides, AlignKind
// cancels and realigns without reading, a side's load conversion reloads
// that side; the display filter and the context bytes only mark the shown
// rows for rebuilding (FilteredNeeds) and cancel nothing. A side whose mapped
// file was shortened during a run keeps its reload need, so its mapping is
// released and the next run reads it again.
//
// Indexes: the view-facing operations take filtered indexes (the rows the
// display filter shows, HexFiltered.h) and translate them; the map's own
// operations take map indexes. Threads: as TFileSession; callers of the
// queries and edits hold the session lock, except NextDiffItemExists.
#pragma once

#include "DvFileSession.h"
#include "HexContent.h"
#include "HexFiltered.h"
#include "HexMap.h"
#include "HexRules.h"
#include "HexSessionState.h"

#include <cstdint>
#include <memory>
#include <string>

inline constexpr TVtResourceString SHexCompareCaption{"hexsession.shexcomparecaption", "&Hex Compare"};
inline constexpr TVtResourceString SHexCompareShortCaption{"hexsession.shexcompareshortcaption", "Hex Compare"};
inline constexpr TVtResourceString SHexCompareLongHint{"hexsession.shexcomparelonghint",
                                                       "Visually compare hex files to find differences."};

// The value inspector's view of up to 8 bytes from a row, each field read
// from the start of the zero-filled buffer.
struct THexEndianData {
  std::uint8_t Byte = 0;
  std::int32_t Available = 0;  // bytes that exist from the row on, 0 to 8
  double Double = 0;
  std::uint32_t Cardinal = 0;
  float Single = 0;
  std::uint16_t Word = 0;
};

// A side's notice; a stretch of rows (First, Last) or a count change at an
// index (Index, Delta).
using THexSideEvent = TVtMethodEvent<TFile2Side>;
using THexRowsEvent = TVtMethodEvent<std::int64_t, std::int64_t>;

class THexSession : public TVtPersistentOf<THexSession, TFileSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit THexSession(TVtPersistent* AOwner = nullptr) : THexSession(ClassRec, AOwner) {}
  // The jobs use the map: they end before it goes.
  ~THexSession() override;

  THexMap& GetMap() const { return *FMap; }
  std::int64_t GetMapCount() const { return FMap->Count(); }
  THexContent* GetCon(TFileSide Side) const;
  THexRules& GetRules() const { return static_cast<THexRules&>(Rules()); }
  THexSessionState& GetState() const { return static_cast<THexSessionState&>(State()); }
  THexFiltered& GetFiltered() const { return *FFiltered; }
  THexFilteredNeeds FilteredNeeds() const { return FFiltered->Needs(); }

  // --- the view's operations, in filtered indexes ---
  std::int64_t GetCount() const { return FFiltered->Count(); }
  // Past the last shown item the positions continue its run.
  std::int64_t ToMapIndex(std::int64_t Index) const;
  std::int64_t MapToIndex(std::int64_t MapIndex) const { return FFiltered->MapToIndex(MapIndex); }
  TVtBytes Fetch(TFile2Side Side, std::int64_t First, std::int64_t Last) const
  {
    return FFiltered->Fetch(Side, First, Last);
  }
  bool GetExists(TFile2Side Side, std::int64_t Index) const;
  TFile1Mod GetMod(std::int64_t Index) const;
  bool GetDezedaEOF(TFile2Side Side, std::int64_t Index) const;
  bool GetAfterGap(std::int64_t Index) const { return FFiltered->GetAfterGap(Index); }
  std::int64_t GetConIndex(TFile2Side Side, std::int64_t Index) const;
  std::int64_t GetConIndexEx(TFile2Side Side, std::int64_t Index, std::int64_t Count) const
  {
    return FFiltered->GetConIndexEx(Side, Index, Count);
  }
  bool Find(std::int64_t MapIndex, std::int64_t& Index) const { return FFiltered->Find(MapIndex, Index); }
  void Insert(TFile2Side Side, std::int64_t Index, const TVtBytes& Bytes);
  void Modify(TFile2Side Side, std::int64_t Index, std::uint8_t Byte);
  void CopyToSide(TFile2Side Side, std::int64_t Index);
  void Delete(TFile2Side Side, std::int64_t First, std::int64_t Last) { FFiltered->Delete(Side, First, Last); }
  // How many items from First the pattern covers on Side (0: no match); a
  // match never spans hidden rows and reads nothing past Last or the
  // pattern.
  std::int64_t MatchNext(TFile2Side Side, std::int64_t First, std::int64_t Last, const TVtBytes& Bytes,
                         bool IgnoreCase) const;
  // The next or previous difference from Index, as a filtered index.
  bool NextDiffItem(bool Forward, std::int64_t& Index) const;
  // Takes the session lock itself; the answers are cached until MruClear.
  bool NextDiffItemExists(bool Forward, std::int64_t Index);
  // Steps Index to the next item where Side has a byte; false off either end
  // (Index is then GetCount or -1).
  bool NextExists(bool Forward, TFile2Side Side, std::int64_t& Index) const;
  void MruClear();

  // Up to 8 bytes of Side from the row MapIndex on; an empty record when the
  // side has no byte there.
  THexEndianData GetData(TFile2Side Side, std::int64_t MapIndex, bool BigEndian) const;

  // Adds Need to the shown rows' needs.
  void SetNeeds(THexFilteredNeed Need);
  // Both needs of the shown rows, then Need of the map and its NeedsChanged.
  void SetMapNeeds(THexMapNeed Need);

  // --- notices to the owner (the view), main thread: each calls its
  // handler when one is installed ---
  void ConEdited(TFile2Side Side);
  void CountChanged(std::int64_t Index, std::int64_t Delta);
  void MapCountChanged();
  void MapRangeChanged(std::int64_t First, std::int64_t Last);
  void RangeChanged(std::int64_t First, std::int64_t Last);
  // From the map after its edits (map indexes): rows inserted or deleted at
  // MapIndex, rows whose kind changed, a side's end of file moved.
  void MapCountEdited(std::int64_t MapIndex, std::int64_t Delta);
  void MapRangeEdited(std::int64_t First, std::int64_t Last);
  void MapEofEdited(std::int64_t MapIndex);
  THexSideEvent OnConEdited;
  THexRowsEvent OnCountChanged;
  TNotifyEvent OnMapCountChanged;
  THexRowsEvent OnMapRangeChanged;
  THexRowsEvent OnRangeChanged;

  // --- TFileSession ---
  // A saved side repaints every row.
  void ConSaved(TFileSide Side) override;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;
  void Swap() override;
  void DisabledChanged() override;
  void EditGroupsDeleted() override;
  void EditSucceeded() override;
  void SetConNeeds(TFileSide Side, int First) override;
  void ConDiscard(TFileSide Side) override;
  void MapDiscard() override;
  void NeedsChanged() override;
  void JobsCreate(TJobContext* Context, TJobOptions Options) override;
  void JobStatusCompleting(TJobContextStatus Status) override;
  std::string GetOpenDefaultExt() const override { return "bin"; }

protected:
  THexSession(const TSessionClassRec& Class, TVtPersistent* AOwner);

private:
  std::unique_ptr<THexMap> FMap;
  std::unique_ptr<THexFiltered> FFiltered;
  // Where the last differing stretch starts (-1 not known, 0 none) and where
  // the first one ends (-1 not known, the largest value none).
  std::int64_t FMruLastDiff = -1;
  std::int64_t FMruFirstDiffEnd = -1;
};

// The registered kind (HexCompareSessionClass): left and right, both editable.
class THexCompareSession : public TVtPersistentOf<THexCompareSession, THexSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit THexCompareSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};
