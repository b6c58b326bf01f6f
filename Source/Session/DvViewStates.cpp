/*
 * Keeps the recent-entry lists and display flags of a view and reports changes to them by property
 * index. Each constructor creates its lists and hands them to RegisterStrList, and PropIndexOf
 * later turns the address of such a list back into its index. The flag setters store a new value
 * between two PropChanging calls. The class records tie property names to the same fields and
 * accessors, and the derived class passes on to its base whatever it does not handle itself.
 */
#include "DvViewStates.h"

#include "DvFileSessionHelpers.h"
#include "VtGraphics.h"
#include "VtException.h"

constinit const TVtPersistentClassRec TSessionViewState::ClassRec = VtClassRec<TSessionViewState>("TSessionViewState", [] {
  // The Default value repeats the initializer of FShowToolbar in the class, so the two have to
  // change together.
  return VtProps(VtProp<&TSessionViewState::FLeftMRUSpecs>("LeftMRUSpecs"),
                 VtProp<&TSessionViewState::FRightMRUSpecs>("RightMRUSpecs"),
                 VtProp<&TSessionViewState::ShowToolbar, &TSessionViewState::SetShowToolbar>("ShowToolbar").Default(true));
});

namespace {
// Stored under its class name; the file views' and the text views' states
// register their own classes.
const TPrefsClassRegistration<TSessionViewState> SessionViewStateRegistration(GetStateClasses());
}  // namespace

TSessionViewState::TSessionViewState(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner),
      FLeftMRUSpecs(std::make_unique<TVtMRUStringList>()),
      FRightMRUSpecs(std::make_unique<TVtMRUStringList>()),
      FCenterMRUSpecs(std::make_unique<TVtMRUStringList>()),
      FOutputMRUSpecs(std::make_unique<TVtMRUStringList>())
{
  // The initializer list has already created all four lists here, so none of the pointers is null.
  // The center and output lists are registered too, although the class record leaves them out.
  for (TVtMRUStringList* list : {FLeftMRUSpecs.get(), FRightMRUSpecs.get(), FCenterMRUSpecs.get(), FOutputMRUSpecs.get()})
    RegisterStrList(*list);
}

TSessionViewState::~TSessionViewState() = default;

TVtMRUStringList& TSessionViewState::GetFileMRUSpecs(TFileSide Side) const
{
  switch (Side) {
    case fsLeft: return *FLeftMRUSpecs;
    case fsRight: return *FRightMRUSpecs;
    case fsCenter: return *FCenterMRUSpecs;
    case fsOutput: return *FOutputMRUSpecs;
  }
  // Reached only by a value outside the four enumerators, such as a cast integer, since every case
  // above returns.
  throw EVtAssertionFailed("TSessionViewState::GetFileMRUSpecs: no such side");
}

// Both getters hand out the same list objects, so an entry added through a folder side also shows
// up under its file side.
TVtMRUStringList& TSessionViewState::GetDirMRUSpecs(TDirSide Side) const { return GetFileMRUSpecs(DirToFileSide[Side]); }

void TSessionViewState::SetShowToolbar(bool Value)
{
  // Setting the current value again sends no notice. Past this line both PropChanging calls must
  // run, true before the store and false after it.
  if (FShowToolbar == Value) return;
  PropChanging(ipShowToolbar, true);
  FShowToolbar = Value;
  PropChanging(ipShowToolbar, false);
}

// Compares addresses only and never reads through Child.
std::int32_t TSessionViewState::PropIndexOf(const void* Child) const
{
  if (Child == FLeftMRUSpecs.get()) return ipLeftMRUSpecs;
  if (Child == FRightMRUSpecs.get()) return ipRightMRUSpecs;
  if (Child == FCenterMRUSpecs.get()) return ipCenterMRUSpecs;
  if (Child == FOutputMRUSpecs.get()) return ipOutputMRUSpecs;
  return TInherited::PropIndexOf(Child);
}

// ---------------------------------------------------------------------------
// TFileViewState

constinit const TVtPersistentClassRec TFileViewState::ClassRec = VtClassRec<TFileViewState>("TFileViewState", [] {
  return VtProps(VtProp<&TFileViewState::FMRUFonts>("MRUFonts"),
                 VtProp<&TFileViewState::OverUnder, &TFileViewState::SetOverUnder>("OverUnder").Default(false),
                 VtProp<&TFileViewState::ShowSpecInfo, &TFileViewState::SetShowSpecInfo>("ShowSpecInfo").Default(true),
                 VtProp<&TFileViewState::ShowWS, &TFileViewState::SetShowWS>("ShowWS").Default(false));
});

TFileViewState::TFileViewState(TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner), FMRUFonts(std::make_unique<TVtMRUStringList>())
{
  RegisterStrList(*FMRUFonts);
}

TFileViewState::~TFileViewState() = default;

// Index must be the property index of Field, because nothing here checks that they belong
// together. On a new state SetShowWS(true) sends notice 9 twice around the store, and a second
// such call returns at once.
void TFileViewState::SetFlag(bool TFileViewState::*Field, std::int32_t Index, bool Value)
{
  if (this->*Field == Value) return;
  PropChanging(Index, true);
  this->*Field = Value;
  PropChanging(Index, false);
}

void TFileViewState::SetOverUnder(bool Value) { SetFlag(&TFileViewState::FOverUnder, ipOverUnder, Value); }
void TFileViewState::SetShowSpecInfo(bool Value) { SetFlag(&TFileViewState::FShowSpecInfo, ipShowSpecInfo, Value); }
void TFileViewState::SetShowWS(bool Value) { SetFlag(&TFileViewState::FShowWS, ipShowWS, Value); }

std::int32_t TFileViewState::PropIndexOf(const void* Child) const
{
  // An address other than the font list's goes to the base class, so the right side's list still
  // answers 2 here.
  return Child == FMRUFonts.get() ? ipMRUFonts : TInherited::PropIndexOf(Child);
}

void TFileViewState::PropsDummy()
{
  FMRUFonts->Add(VtFontDefToStr(VtIconFontDef(), true));
  TInherited::PropsDummy();
}
