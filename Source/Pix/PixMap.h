// The map tree of picture sessions: the tag rows of both sides (DvTagMap.h)
// and the picture needs beside the tag tree's own: needMapTransform (both
// working bitmaps, then the difference picture) and needMapBitmap (only the
// difference picture). A new tree has both; every picture need also asks the
// tag tree for needMapInfo, so the compare status follows the picture.
#pragma once

#include "DvTagMap.h"
#include "VtClasses.h"

#include <atomic>
#include <cstdint>

enum class TPixMapNeed : std::uint8_t { needMapTransform, needMapBitmap };
using TPixMapNeeds = TVtSet<TPixMapNeed>;

class TPixMapTree : public TTagMapTree {
public:
  explicit TPixMapTree(TTagSession& ASession) : TTagMapTree(ASession) {}

  TPixMapNeeds PixNeeds() const { return FPixNeeds.load(); }
  void IncludePixNeeds(TPixMapNeeds Value)
  {
    TPixMapNeeds old = FPixNeeds.load();
    while (!FPixNeeds.compare_exchange_weak(old, old + Value)) {}
  }
  // Needs worked off.
  void ExcludePixNeeds(TPixMapNeeds Value)
  {
    TPixMapNeeds old = FPixNeeds.load();
    while (!FPixNeeds.compare_exchange_weak(old, old - Value)) {}
  }

private:
  std::atomic<TPixMapNeeds> FPixNeeds{TPixMapNeeds{TPixMapNeed::needMapTransform, TPixMapNeed::needMapBitmap}};
};
