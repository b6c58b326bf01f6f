/*
 * Stores a hex session's display filter, context size and byte grouping, and translates the filter
 * between a set of show conditions and one word. The constructor sets the defaults, PropsRead and
 * PropsWrite handle the word beside the inherited properties, and PropModified keeps layout
 * changes from counting as edits.
 */
#include "HexSessionState.h"

#include "VtPersistent.h"
#include "VtSettingsFiler.h"

namespace {

// Both directions of the word translation use these sets, so a change here keeps reading and
// writing in step.
constexpr TFileShowConditions HexStateDiffConditions{showLeftMod, showRightMod, showDiffMod};
constexpr TFileShowConditions HexStateSameConditions{showNoMod};
constexpr TFileShowConditions HexStateAllConditions{showNoMod, showLeftMod, showRightMod, showDiffMod};

}  // namespace

constinit const TFileSessionStateClassRec THexSessionState::ClassRec{
    VtClassRecInit<THexSessionState>("THexSessionState", [] {
      return VtProps(
          VtIntsProp<&TVtPersistentParent::SetUInts>("ContextCount", THexSessionState::ipContextCount)
              .Default(THexSessionState::ContextCountDefault),
          // Read and written as one word by PropsRead and PropsWrite.
          VtProp<&THexSessionState::DisplayFilterWord, &THexSessionState::SetDisplayFilterWord>("DisplayFilter")
              .NotStored(),
          VtIntsProp<&TVtPersistentParent::SetPosInts>("GroupByteCount", THexSessionState::ipGroupByteCount)
              .Default(THexSessionState::GroupByteCountDefault),
          VtIntsProp<&TVtPersistentParent::SetPosInts>("GroupCount", THexSessionState::ipGroupCount)
              .Default(THexSessionState::GroupCountDefault),
          VtBoolsProp("InsigIgnored", TSessionState::ipInsigIgnored).NotStored());
    }),
    true};

constinit const TFileSessionStateClassRec THexCompareSessionState::ClassRec{
    VtClassRecInit<THexCompareSessionState>("THexCompareSessionState"), true};

THexSessionState::THexSessionState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // The Boolean slots are 0 to 3, so ipContextCount, 4, is also their number; the 3 stands for
  // integer slots 4 to 6. The slots have to exist before SetIntsEx fills them.
  SetArrayLengths(ipContextCount, 0, 3, 0);
  SetIntsEx(ipContextCount, ContextCountDefault);
  SetIntsEx(ipGroupByteCount, GroupByteCountDefault);
  SetIntsEx(ipGroupCount, GroupCountDefault);
  SetDisplayFilter(HexStateAllConditions);
}

// Only exact sets have a word of their own. A filter with showLeftMod alone yields "favAll" and so
// comes back from storage with all four conditions.
std::string THexSessionState::DisplayFilterWord() const
{
  if (DisplayFilter() == HexStateDiffConditions) return "favDiff";
  if (DisplayFilter() == HexStateSameConditions) return "favSame";
  return "favAll";
}

void THexSessionState::SetDisplayFilterWord(const std::string& Value)
{
  SetDisplayFilter(Value == "favDiff"   ? HexStateDiffConditions
                   : Value == "favSame" ? HexStateSameConditions
                                        : HexStateAllConditions);
}

// A missing key reads as "favAll", so settings without the word show all rows.
void THexSessionState::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  SetDisplayFilterWord(Filer.ReadStr("DisplayFilter", "favAll"));
}

void THexSessionState::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  Filer.WriteStr("DisplayFilter", DisplayFilterWord(), "favAll");
}

// Covers indexes 4 to 6, ContextCount included, and depends on the three being consecutive; an
// index added between them would also stop marking the session modified.
bool THexSessionState::PropModified(std::int32_t Index) const
{
  if (Index >= ipContextCount && Index <= ipGroupCount) return false;
  return TInherited::PropModified(Index);
}
