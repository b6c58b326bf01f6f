// Tag sessions: the file sessions that compare the tags of two files rather
// than their lines (picture and media comparison derive from TTagSession).
//
// - TTagRules: which tags are important, one Boolean per (key tag, value tag)
//   of the table a subclass defines (KeyHigh, ValHigh, Ids, NameStrs); every
//   entry starts true and only the false ones are stored, under Ids(k, v). A
//   change is announced as property index 0. Subclasses size the table by
//   calling InitSigs() in their constructor (the table's size comes from
//   their own answers). Without a table (KeyHigh below 0) every tag counts.
// - TTagSessionState: the file-session state and NameColWidth (index 4,
//   default 200, at least 1).
// - TTagSession: two tag contents (left and right), a map tree made by the
//   class record's MapClass, and the needs: a side's reload realigns
//   (needMapItems), as does a change of a side's load conversion (its tags
//   are read again), a rules change re-classifies the rows in place
//   (needMapInfo), InsigIgnored only repaints (needMapRefresh). JobsCreate
//   makes "Con.ProcessChanges - " per side with needs and "Map.ProcessNeeds",
//   which depends strongly on them; a side that holds a load error leaves the
//   map's needs for the next run. The completion repaints marked rows,
//   refreshes visibility, expands the rows of a new alignment and restores
//   the view position stored before the rows were removed.
//
// A kind declares its record as a TTagSessionClassRec with its map class:
//
//   constinit const TTagSessionClassRec TMyTagSession::ClassRec{
//       VtClassRecInit<TMyTagSession>("TMyTagSession"),
//       TagSessionKindInfo().SetRulesClass(&TMyTagRules::ClassRec)
//           .SetContentClass(FileContentClass<TMyTagContent>()),
//       TagMapClass<TMyTagMapTree>()};
//
// Threads: needs are set on the main thread and applied under the session's
// lock; the content and map jobs run on workers; the completion and every
// repaint run on the main thread. A change announced before it happens
// cancels and waits for the jobs first.
#pragma once

#include "DvFileSession.h"
#include "DvTagContent.h"
#include "DvTagMap.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TVtSettingsFiler;

inline constexpr TVtResourceString STagColName{"dvtagsession.scolname", "Name"};
inline constexpr TVtResourceString STagColValue{"dvtagsession.scolvalue", "Value"};

// The two columns of a tag view.
enum TTagCol : std::uint8_t { colName, colValue };

// ---------------------------------------------------------------------------
// Rules

class TTagRules : public TVtPersistentOf<TTagRules, TSessionRules> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TTagRules(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipSigs = 0 };

  // The table a subclass defines: the stored key of an entry, the highest
  // key tag (-1: no table), a tag's display name (value tag -1: the key's)
  // and the highest value tag of a key.
  virtual std::string Ids(int KeyTag, int ValTag) const { return {}; }
  virtual int KeyHigh() const { return -1; }
  virtual std::string NameStrs(int KeyTag, int ValTag) const { return {}; }
  virtual int ValHigh(int KeyTag) const { return -1; }

  // NameStrs, then " (" + Id + ")" when Id is given.
  std::string Names(int KeyTag, int ValTag, const std::string& Id = {}) const;

  // An entry; outside the table: true (reading), nothing (writing). The
  // setter announces ipSigs around a change.
  bool GetSigs(int KeyTag, int ValTag) const;
  void SetSigs(int KeyTag, int ValTag, bool Value);

  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;

protected:
  // Sizes the table from KeyHigh and ValHigh, every entry true.
  void InitSigs();

private:
  std::vector<std::vector<bool>> FSigs;
};

// ---------------------------------------------------------------------------
// State

class TTagSessionState : public TVtPersistentOf<TTagSessionState, TFileSessionState> {
public:
  static const TFileSessionStateClassRec ClassRec;
  explicit TTagSessionState(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipNameColWidth = 4 };
  static constexpr std::int32_t NameColWidthDefault = 200;

  std::int32_t NameColWidth() const { return Ints(ipNameColWidth); }
  // Values below 1 become 1.
  void SetNameColWidth(std::int32_t Value) { SetPosInts(ipNameColWidth, Value); }
};

// ---------------------------------------------------------------------------
// The session

// The record of a tag session class: its class value MapClass.
struct TTagSessionClassRec : TSessionClassRec {
  constexpr TTagSessionClassRec(const TVtPersistentClassRecInit& Init, const TSessionClassInfo& AInfo,
                                TTagMapClass AMapClass)
      : TSessionClassRec(Init, AInfo), MapClass(AMapClass)
  {}
  TTagMapClass MapClass;
};

// What every tag kind's record starts from: two sides, tag rules and state.
constexpr TSessionClassInfo TagSessionKindInfo()
{
  return TSessionClassInfo()
      .SetStateClass(&TTagSessionState::ClassRec)
      .SetRulesClass(&TTagRules::ClassRec)
      .SetFileSides({fsLeft, fsRight})
      .SetVerb(verbCompare)
      .SetEditSides({});
}

class TTagSession : public TVtPersistentOf<TTagSession, TFileSession> {
public:
  static const TTagSessionClassRec ClassRec;
  // The base alone reads no tags (its sides are plain file contents).
  explicit TTagSession(TVtPersistent* AOwner = nullptr) : TTagSession(ClassRec, AOwner) {}
  // The jobs use the map: they end before it goes.
  ~TTagSession() override;

  // The side's tag content; nullptr for a side that is none.
  TTagContent* GetCon(TFileSide Side) const;
  TTagRules& GetRules() const { return static_cast<TTagRules&>(Rules()); }
  TTagSessionState& GetState() const { return static_cast<TTagSessionState&>(State()); }
  TTagMapTree& Map() const { return *FMap; }

  // Need and every later one, when Need was not pending; then the map's
  // NeedsChanged.
  void SetMapNeeds(TTagMapNeed Need);

  // --- TFileSession ---
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;
  void SetConNeeds(TFileSide Side, int First) override;
  void ConDiscard(TFileSide Side) override;
  void MapDiscard() override;
  void NeedsChanged() override;
  void JobsCreate(TJobContext* Context, TJobOptions Options) override;
  void JobStatusCompleting(TJobContextStatus Status) override;
  void Swap() override;

protected:
  TTagSession(const TTagSessionClassRec& Class, TVtPersistent* AOwner);
  // The completion on the main thread: repaints, visibility, expansion,
  // then the view position.
  virtual void TimerTimer();

private:
  std::unique_ptr<TTagMapTree> FMap;
};
