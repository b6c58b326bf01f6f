/*
 * Declares how the text sessions' view settings are stored and gives them their starting values.
 * The base constructor sizes the indexed arrays behind the accessors; the comparison's constructor
 * runs after it and passes the display filter back through its setter.
 */
#include "TextSessionState.h"

#include "VtPersistent.h"

constinit const TFileSessionStateClassRec TTextSessionState::ClassRec{
    VtClassRecInit<TTextSessionState>("TTextSessionState", [] {
      return VtProps(VtBoolsProp("ShowContext", TTextSessionState::ipShowContext).Default(false),
                     VtBoolsProp("ShowCenter", TTextSessionState::ipShowCenter).NotStored(),
                     VtIntsProp("ContextLines", TTextSessionState::ipContextLines)
                         .Default(TTextSessionState::ContextLinesDefault)
                         .NotStored());
    }),
    true};

constinit const TFileSessionStateClassRec TTextCompareSessionState::ClassRec{
    VtClassRecInit<TTextCompareSessionState>("TTextCompareSessionState"), true};

constinit const TFileSessionStateClassRec TTextMergeSessionState::ClassRec{
    VtClassRecInit<TTextMergeSessionState>("TTextMergeSessionState"), false};

TTextSessionState::TTextSessionState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // Six Booleans, indices 0 to 5, and one integer, which takes the next index, 6. The lengths come
  // first because the next call writes into the arrays.
  SetArrayLengths(ipShowCenter + 1, 0, 1, 0);
  SetIntsEx(ipContextLines, ContextLinesDefault);
}

bool TTextSessionState::PropModified(std::int32_t Index) const
{
  // Neither is stored, so a change to them leaves nothing to save.
  if (Index == ipShowCenter || Index == ipContextLines) return false;
  return TInherited::PropModified(Index);
}

TTextCompareSessionState::TTextCompareSessionState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // The class record says IsCompare, so the setter keeps the comparison's
  // conditions only.
  SetDisplayFilter(DisplayFilter());
}
