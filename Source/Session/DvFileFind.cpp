/*
 * Picks the sides a file view's search visits and keeps the find bar's remembered options. A walk
 * starts with SideFirst and hands its result to SideNext until that answers false; both are const,
 * so the position lives in the caller's variable. The state keeps its Booleans by index, beside
 * two recent lists and a side set.
 */
#include "DvFileFind.h"

#include "DvFileSessionHelpers.h"

// ---------------------------------------------------------------------------
// TFileFind

std::optional<TFileSide> TFileFind::SideFirst(bool Next) const
{
  if (Sides.Contains(fsOutput)) return fsOutput;
  TFileInSide side = FileInSideFirst(Next);
  do {
    if (Sides.Contains(side)) return side;
  } while (FileInSideNext(side, Next));
  return std::nullopt;
}

bool TFileFind::SideNext(TFileSide& Side, bool Next) const
{
  // The second test also keeps fsOutput out of the TFileInSide variable below.
  if (Sides.Contains(fsOutput) || Side == fsOutput) return false;
  TFileInSide side = Side;
  // Side is written only on a hit, so a false answer leaves it unchanged. With Sides {fsLeft,
  // fsRight}, Side fsLeft and Next true, center is passed over and Side becomes fsRight.
  while (FileInSideNext(side, Next)) {
    if (Sides.Contains(side)) {
      Side = side;
      return true;
    }
  }
  return false;
}

// ---------------------------------------------------------------------------
// TFileFindState

constinit const TVtPersistentClassRec TFileFindState::ClassRec = VtClassRec<TFileFindState>("TFileFindState", [] {
  // The CurSideOnly and Sides defaults must match the values a new state starts with.
  return VtProps(VtBoolsProp("Advanced", ipAdvanced).Default(false),
                 VtBoolsProp("All", ipAll).Default(false),
                 VtBoolsProp("AutoClose", ipAutoClose).Default(false),
                 VtBoolsProp("CaseSensitive", ipCaseSensitive).Default(false),
                 VtBoolsProp("CurSideOnly", ipCurSideOnly).Default(true),
                 VtProp<&TFileFindState::FFindItems>("FindItems"),
                 VtBoolsProp("IsRegExp", ipIsRegExp).Default(false),
                 VtBoolsProp("OutputSideOnly", ipOutputSideOnly).Default(false),
                 VtProp<&TFileFindState::Sides, &TFileFindState::SetSides>("Sides", FileSideInfo)
                     .Default(TFileSides{fsLeft, fsRight}),
                 VtBoolsProp("WholeWords", ipWholeWords).Default(false),
                 VtBoolsProp("Wrap", ipWrap).Default(false));
});

TFileFindState::TFileFindState(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner),
      FFindItems(std::make_unique<TVtMRUStringList>()),
      FReplaceItems(std::make_unique<TVtMRUStringList>())
{
  // Ten Booleans, indexes 0 to ipWrap (9); one added after ipWrap needs a greater length.
  SetArrayLengths(ipWrap + 1, 0, 0, 0);
  SetBoolsEx(ipCurSideOnly, true);
  for (TVtMRUStringList* list : {FFindItems.get(), FReplaceItems.get()}) {
    list->SetCaseSensitive(true);
    RegisterStrList(*list);
  }
}

TFileFindState::~TFileFindState() = default;

void TFileFindState::SetSides(TFileSides Value)
{
  // Replaced before the comparison, so an empty set given to a state already at left and right
  // announces nothing.
  if (Value.Empty()) Value = TFileSides{fsLeft, fsRight};
  if (FSides == Value) return;
  PropChanging(ipSides, true);
  FSides = Value;
  PropChanging(ipSides, false);
}

void TFileFindState::Assign(const TVtFindDef& Def, const std::string& ReplaceStr)
{
  // Sides, Wrap and the options not set here keep their values.
  SetBools(ipCaseSensitive, Def.CaseSensitive);
  FFindItems->Add(Def.FindStr);
  SetBools(ipIsRegExp, Def.IsRegExp);
  if (!ReplaceStr.empty()) FReplaceItems->Add(ReplaceStr);
  SetBools(ipWholeWords, Def.WholeWords);
}

std::int32_t TFileFindState::PropIndexOf(const void* Child) const
{
  if (Child == FFindItems.get()) return ipFindItems;
  if (Child == FReplaceItems.get()) return ipReplaceItems;
  return TInherited::PropIndexOf(Child);
}
