/*
 * Holds the settings of a hex comparison and registers them as properties with defaults.
 */
#include "HexRules.h"

#include "VtPersistent.h"

#include <algorithm>

// Both defaults equal what a new object starts with.
constinit const TVtPersistentClassRec THexRules::ClassRec = VtClassRec<THexRules>("THexRules", [] {
  return VtProps(VtProp<&THexRules::AlignKind, &THexRules::SetAlignKind>("AlignKind", HexAlignKindInfo)
                     .Default(alignComplete),
                 VtIntsProp<&TVtPersistentParent::SetInts>("InMemoryLimit", THexRules::ipInMemoryLimit)
                     .Default(THexRules::InMemoryLimitDefault));
});

THexRules::THexRules(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  SetArrayLengths(0, 0, 1, 0);
  SetIntsEx(ipInMemoryLimit, InMemoryLimitDefault);
}

std::int64_t THexRules::InMemoryLimitBytes() const
{
  // The default of 2 gives 2097152 bytes.
  return std::int64_t{std::max(InMemoryLimit(), 0)} << 20;
}

void THexRules::SetAlignKind(THexAlignKind Value)
{
  if (FAlignKind == Value) return;
  // Announced before and after the store, so the second call already finds the new value.
  PropChanging(ipAlignKind, true);
  FAlignKind = Value;
  PropChanging(ipAlignKind, false);
}
