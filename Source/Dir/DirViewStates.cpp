/*
 * Persists the log height and recent name filters of the folder views, and registers the compare
 * and merge states with the store. The class records bind stored keys to accessors or fields. The
 * height goes through its setter when loaded, so stored and assigned values meet the same lower
 * bound.
 */
#include "DirViewStates.h"

#include "VtStringLists.h"

#include <algorithm>

constinit const TVtPersistentClassRec TDirBaseViewState::ClassRec = VtClassRec<TDirBaseViewState>("TDirBaseViewState", [] {
  return VtProps(VtProp<&TDirBaseViewState::LogHeight, &TDirBaseViewState::SetLogHeight>("LogHeight").Default(100),
                 VtProp<&TDirBaseViewState::FMRUFilters>("MRUFilters"));
});
constinit const TVtPersistentClassRec TDirCompareState::ClassRec = VtClassRec<TDirCompareState>("TDirCompareState");
constinit const TVtPersistentClassRec TDirMergeState::ClassRec = VtClassRec<TDirMergeState>("TDirMergeState", [] {
  return VtProps(VtProp<&TDirMergeState::FCenterMRUSpecs>("CenterMRUSpecs"),
                 VtProp<&TDirMergeState::FOutputMRUSpecs>("OutputMRUSpecs"));
});

namespace {
const TPrefsClassRegistration<TDirCompareState> DirCompareStateRegistration(GetStateClasses());
const TPrefsClassRegistration<TDirMergeState> DirMergeStateRegistration(GetStateClasses());
}  // namespace

TDirBaseViewState::TDirBaseViewState(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner), FMRUFilters(std::make_unique<TVtMRUStringList>())
{
  RegisterStrList(*FMRUFilters);
}

TDirBaseViewState::~TDirBaseViewState() = default;

void TDirBaseViewState::SetLogHeight(std::int32_t Value)
{
  // Clamping comes before the comparison: with 0 stored, setting -5 becomes 0 and raises no
  // notices.
  Value = std::max(Value, 0);
  if (FLogHeight == Value) return;
  // The true and false notices bracket the store, so listeners are called with the old and then
  // the new height.
  PropChanging(ipLogHeight, true);
  FLogHeight = Value;
  PropChanging(ipLogHeight, false);
}

std::int32_t TDirBaseViewState::PropIndexOf(const void* Child) const
{
  return Child == FMRUFilters.get() ? ipMRUFilters : TInherited::PropIndexOf(Child);
}
