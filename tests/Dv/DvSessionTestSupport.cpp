/*
 * Describes two small session kinds and their rules through static class records and enters both
 * kinds in the session class list by two static registration objects. Specs change through one
 * setter that announces only real changes, and they are stored through the property list of the
 * compare kind.
 */
#include "DvSessionTestSupport.h"

std::string TTestCompareSession::TempFolder = "/tmp";

constinit const TVtPersistentClassRec TTestSessionRules::ClassRec = VtClassRec<TTestSessionRules>(
    "TTestSessionRules", [] { return VtProps(VtIntsProp("Tolerance", TTestSessionRules::ipTolerance).Default(0)); });

// The one nonzero length makes room for Tolerance at index 0; another stored value needs more room
// here.
TTestSessionRules::TTestSessionRules(TVtPersistent* AOwner) : TVtPersistentOf(AOwner) { SetArrayLengths(0, 0, 1, 0); }

struct TTestSessionProps {
  static constexpr auto Props()
  {
    return VtProps(VtProp<&TTestCompareSession::FLeft>("Left").StoredIf<&TTestCompareSession::SpecsStored>(),
                   VtProp<&TTestCompareSession::FRight>("Right").StoredIf<&TTestCompareSession::SpecsStored>());
  }
};

constinit const TSessionClassRec TTestCompareSession::ClassRec{
    VtClassRecInit<TTestCompareSession>("TTestCompareSession", [] { return TTestSessionProps::Props(); }),
    TSessionClassInfo()
        .SetCaption({"dvtests.stestcompare", "&Test Compare"})
        .SetTitleEn("Test Compare")
        .SetImageIndex(7)
        .SetNoun(nounText)
        .SetRulesClass(&TTestSessionRules::ClassRec)
        .SetStateClass(&TSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight})};

constinit const TSessionClassRec TTestMergeSession::ClassRec{
    VtClassRecInit<TTestMergeSession>("TTestMergeSession"),
    TSessionClassInfo()
        .SetCaption({"dvtests.stestmerge", "Test &Merge"})
        .SetTitleEn("Test Merge")
        .SetNoun(nounText)
        .SetRulesClass(&TTestSessionRules::ClassRec)
        .SetStateClass(&TSessionState::ClassRec)
        .SetFileSides({fsLeft, fsRight, fsOutput})};

namespace {
const TSessionClassRegistration<TTestCompareSession> TestCompareSessionRegistration;
const TSessionClassRegistration<TTestMergeSession> TestMergeSessionRegistration;
}  // namespace

bool TTestCompareSession::GetIsTemp() const
{
  // One spec inside is enough: Left "/tmp/a" with Right "/home/b" is temporary.
  return GetIsTempEx(TempFolder, nullptr, FLeft) || GetIsTempEx(TempFolder, nullptr, FRight);
}

void TTestCompareSession::SetSpec(std::int32_t Index, std::string& Field, const std::string& Value)
{
  if (Field == Value) return;
  // The two calls must enclose the assignment: the first runs while Field still holds the old
  // value, the second once the new one is in place.
  PropChanging(Index, true);
  Field = Value;
  PropChanging(Index, false);
}
