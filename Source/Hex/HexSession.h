// Hex sessions: the file sessions that compare two files (or clipboard
// contents) byte by byte. A session holds two THexContent sides
// (HexContent.h) and one THexMap (HexMap.h) that pairs their bytes into rows;
// its rules are THexRules, its format THexFormat, its view state
// THexCompareSessionState.
//
// Jobs: one load job per side with needs, and "Map.ProcessNeeds" (the
// alignment, HexAlign.h), which depends strongly on both, so the sides load
// in parallel and a failed load leaves the rows unbuilt. Run at once
// (joImmediateMode, the view-less runs of a quick compare that already found
// the bytes different) without load conversions, the session answers
// fcsBinaryMod without reading either file.
//
// Changes: InMemoryLimit cancels the jobs and reloads both sides, AlignKind
// cancels and realigns without reading, a side's load conversion reloads
// that side; the display filter and the context bytes only mark the shown
// rows for rebuilding (FilteredNeeds) and cancel nothing. A side whose mapped
// file was shortened during a run keeps its reload need, so its mapping is
// released and the next run reads it again.
//
// Indexes here are map indexes; the display filter's own indexes come with
// the filter (until then RangeChanged reports map indexes too). Threads: as TFileSession; callers of the queries hold the
// session lock.
#pragma once

#include "DvFileSession.h"
#include "HexContent.h"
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

// What the shown rows need: their map of hidden stretches, their items.
enum class THexFilteredNeed : std::uint8_t { needFilteredMap, needFilteredItems };
using THexFilteredNeeds = TVtSet<THexFilteredNeed>;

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
  THexFilteredNeeds FilteredNeeds() const { return FFilteredNeeds; }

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
  THexFilteredNeeds FFilteredNeeds{THexFilteredNeed::needFilteredMap, THexFilteredNeed::needFilteredItems};
};

// The registered kind (HexCompareSessionClass): left and right, both editable.
class THexCompareSession : public TVtPersistentOf<THexCompareSession, THexSession> {
public:
  static const TSessionClassRec ClassRec;
  explicit THexCompareSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};
