// Picture sessions: tag sessions (DvTagSession.h) whose sides are pictures
// (TPixContent, PixContent.h), compared by their pixels and their metadata
// tags. TPixCompareSession is the registered kind (PixCompareSessionClass).
//
// Saved settings besides the file session's: AutoScale, BlendPct (0..100),
// OffsetX and OffsetY, stored only outside the session defaults, and the
// per-side transforms of the contents in the elements "Flip" and "Rotate"
// (children "Left" and "Right"; rotations by name, "rot0" to "rot270"), left
// out of the defaults, which open both sides unflipped at rot0.
//
// Property indexes: 27 and 28 Flip, 29 and 30 Rotate (left, right), 31
// AutoScale, 32 BlendPct, 33 OffsetX, 34 OffsetY. Changes become work
// (PropChangingEx): replacements, blending, offsets and the state's
// InsigIgnored, Ghost, Tolerance and DiffMode cancel the jobs and repaint the
// difference picture (needMapBitmap); transforms and AutoScale rebuild the
// working bitmaps (needMapTransform); CompareTags realigns the tag rows; a
// side's load conversion reloads that side; the state's colours repaint
// without cancelling anything.
#pragma once

#include "DvTagSession.h"
#include "PixContent.h"
#include "PixFormat.h"
#include "PixMap.h"
#include "PixRules.h"
#include "PixSessionState.h"

#include <cstdint>
#include <string>

inline constexpr TVtResourceString SPixCompareCaption{"pixsession.spixcomparecaption", "&Picture Compare"};
inline constexpr TVtResourceString SPixCompareShortCaption{"pixsession.spixcompareshortcaption", "Picture Compare"};
inline constexpr TVtResourceString SPixCompareLongHint{"pixsession.spixcomparelonghint",
                                                       "Visually compare picture files to find differences."};

class TPixSession : public TVtPersistentOf<TPixSession, TTagSession> {
public:
  static const TTagSessionClassRec ClassRec;
  explicit TPixSession(TVtPersistent* AOwner = nullptr) : TPixSession(ClassRec, AOwner) {}

  // Integers rather than an enumeration, so that "ipFlip + side" needs no cast.
  static constexpr std::int32_t ipFlip = 27, ipRotate = 29, ipAutoScale = 31, ipBlendPct = 32, ipOffsetX = 33,
                                ipOffsetY = 34;
  static constexpr std::int32_t BlendPctDefault = 50;

  TPixContent* GetCon(TFileSide Side) const;
  TPixFormat* GetFormats(TFileSide Side) const;
  TPixMapTree& GetMap() const { return static_cast<TPixMapTree&>(Map()); }
  TPixRules& GetRules() const { return static_cast<TPixRules&>(Rules()); }
  TPixSessionState& GetState() const { return static_cast<TPixSessionState&>(State()); }

  bool AutoScale() const { return FAutoScale; }
  void SetAutoScale(bool Value) { SetField(ipAutoScale, FAutoScale, Value); }
  // Clamped to 0..100.
  std::int32_t BlendPct() const { return FBlendPct; }
  void SetBlendPct(std::int32_t Value);
  std::int32_t OffsetX() const { return FOffsetX; }
  void SetOffsetX(std::int32_t Value) { SetField(ipOffsetX, FOffsetX, Value); }
  std::int32_t OffsetY() const { return FOffsetY; }
  void SetOffsetY(std::int32_t Value) { SetField(ipOffsetY, FOffsetY, Value); }
  // A side's transforms, announced as 27 + side and 29 + side.
  bool GetFlip(TFile2Side Side) const;
  void SetFlip(TFile2Side Side, bool Value);
  TPixRotate GetRotate(TFile2Side Side) const;
  void SetRotate(TFile2Side Side, TPixRotate Value);

  // Need and the tag tree's needMapInfo, when the tree lacks Need; then the
  // tree applies its needs.
  void SetMapNeedsEx(TPixMapNeed Need);

  std::string GetOpenDefaultExt() const override { return "bmp"; }
  std::string GetOpenFilter() const override;

  // --- TTagSession ---
  void SetConNeeds(TFileSide Side, int First) override;
  void MapDiscard() override;
  // A job that did not succeed drops the difference picture.
  void JobStatusCompleting(TJobContextStatus Status) override;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;
  // The tag session's swap, then BlendPct becomes 100 - BlendPct and the
  // offsets change sign, without notices.
  void Swap() override;
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;

protected:
  TPixSession(const TTagSessionClassRec& Class, TVtPersistent* AOwner);

private:
  bool SessionPropsStored() const { return !DefaultsMode(); }
  template <typename T>
  void SetField(std::int32_t Index, T& Field, T Value) { VtSetIndexedProp(*this, Index, Field, Value); }

  bool FAutoScale = false;
  std::int32_t FBlendPct = BlendPctDefault;
  std::int32_t FOffsetX = 0, FOffsetY = 0;
};

// The registered kind.
class TPixCompareSession : public TVtPersistentOf<TPixCompareSession, TPixSession> {
public:
  static const TTagSessionClassRec ClassRec;
  explicit TPixCompareSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};
