// Text sessions: the file sessions whose sides are tokenized text lines
// (Text Compare, Text Edit, Text Merge, Text Patch).
//
// TTextSession is the base of the four kinds: a line session whose input
// sides are TTextContent (TextContent.h) in a TTextFormat, with TTextRules.
// It answers what the side contents read of it: the rules, the formats of
// the supported sides, the verb (Text Patch restarts the tokenizer at each
// patch section), the column mode, and the loaded notice of a side.
//
// Threads: the accessors read settings objects that only the main thread
// changes, while no job of the session runs.
#pragma once

#include "DvLineSession.h"
#include "TextMap.h"

#include <cstdint>
#include <memory>

class TTextContent;
class TTextFormat;
class TTextRules;

class TTextSession : public TVtPersistentOf<TTextSession, TLineSession> {
public:
  static const TSessionClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  // Clears the edit stack first: its undo items hold lines of the side
  // lists, which go with the contents.
  ~TTextSession() override;

  // The content of Side; nullptr for a side the class does not support.
  TTextContent* GetCon(TFileSide Side) const;
  // The format of Side; nullptr for a side the class does not support.
  TTextFormat* GetFormats(TFileSide Side) const;
  TTextRules& GetRules() const;

  // The setting is on in the format of every present input side (false
  // when no input side is present).
  bool GetColBased() const;
  bool GetLineBased() const;

  // The aligned rows; made with the session and freed with it.
  TTextMap& GetMap() const { return *FMap; }
  // Notices of the map (MapChanging also from a job, under the session
  // lock): a row is about to change, rows need redrawing, rows were
  // inserted (Amt > 0) or deleted. Passed on to the displayed rows once a
  // session has them.
  virtual void MapChanging(std::int32_t MapRow) {}
  virtual void MapRangeChanged(std::int32_t First, std::int32_t Last) {}
  virtual void MapCountEdited(std::int32_t MapRow, std::int32_t Amt) {}

  // --- TFileSession ---
  // From a job thread (a side's ending style changed while it was read) the
  // notice waits for CheckEvents on the main thread.
  void ConLoaded(TFileSide Side) override;
  // The base's answer, or the map holds rows classified as ignored in the
  // current mode.
  bool GetHasIgnored() const override;

private:
  std::unique_ptr<TTextMap> FMap{std::make_unique<TTextMap>(*this)};
  bool AllInputFormats(bool (*Setting)(const TTextFormat& Format)) const;
};
