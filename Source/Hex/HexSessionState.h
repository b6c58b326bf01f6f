// The view state a hex session saves: its display filter as one word
// ("favDiff", "favSame"; "favAll", the default, is not written), the context
// bytes kept around differences when only differences are shown, and the
// grouping of bytes in a row. The grouping follows the view's layout and
// never marks the session modified; hex sessions have no unimportant
// differences, so InsigIgnored is not stored.
#pragma once

#include "DvFileSession.h"

#include <cstdint>
#include <string>

class TVtSettingsFiler;

class THexSessionState : public TVtPersistentOf<THexSessionState, TFileSessionState> {
public:
  static const TFileSessionStateClassRec ClassRec;
  explicit THexSessionState(TVtPersistent* AOwner = nullptr);

  // The Boolean indexes end at 3: these are the first integer slots.
  enum : std::int32_t { ipContextCount = 4, ipGroupByteCount = 5, ipGroupCount = 6 };
  static constexpr std::int32_t ContextCountDefault = 16, GroupByteCountDefault = 8, GroupCountDefault = 1;

  std::int32_t ContextCount() const { return Ints(ipContextCount); }
  void SetContextCount(std::int32_t Value) { SetUInts(ipContextCount, Value); }
  std::int32_t GroupByteCount() const { return Ints(ipGroupByteCount); }
  void SetGroupByteCount(std::int32_t Value) { SetPosInts(ipGroupByteCount, Value); }
  std::int32_t GroupCount() const { return Ints(ipGroupCount); }
  void SetGroupCount(std::int32_t Value) { SetPosInts(ipGroupCount, Value); }

  // The stored word of the display filter, and its reading: "favDiff" the
  // three difference conditions, "favSame" showNoMod, any other word the
  // four conditions of a comparison.
  std::string DisplayFilterWord() const;
  void SetDisplayFilterWord(const std::string& Value);

  bool PropModified(std::int32_t Index) const override;
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;
};

class THexCompareSessionState : public TVtPersistentOf<THexCompareSessionState, THexSessionState> {
public:
  static const TFileSessionStateClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};
