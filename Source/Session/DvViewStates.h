// The remembered state that every comparison view keeps per view kind: the
// recent specs of each side and the toolbar (session views), the recent
// display fonts and the pane and whitespace options (file views). One
// instance per view kind lives in the state store; the kinds derive their
// own state classes from these and register them (DvPrefs.h).
//
// Property indexes of the change notices: the four recent-spec lists 1 to 4
// in side order, ShowToolbar 5, MRUFonts 6, OverUnder 7, ShowSpecInfo 8,
// ShowWS 9. The values are fields, so a descendant's typed arrays start at
// index 10 (its GetBoolLow).
#pragma once

#include "DvFileMods.h"
#include "DvPrefs.h"
#include "DvSessions.h"
#include "VtStringLists.h"

#include <cstdint>
#include <memory>
#include <string_view>

// The identifiers of TFileSide, for stored sides and sets of sides.
inline constexpr std::string_view FileSideNames[] = {"fsLeft", "fsRight", "fsCenter", "fsOutput"};
inline constexpr TVtEnumTypeInfo FileSideInfo{"TFileSide", FileSideNames};

// A session view's state: LeftMRUSpecs, RightMRUSpecs and ShowToolbar are
// stored; the center and output lists exist for the views that use them.
class TSessionViewState : public TVtPersistentOf<TSessionViewState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TSessionViewState(TVtPersistent* AOwner = nullptr);
  ~TSessionViewState() override;

  enum : std::int32_t {
    ipLeftMRUSpecs = 1,
    ipRightMRUSpecs,
    ipCenterMRUSpecs,
    ipOutputMRUSpecs,
    ipShowToolbar,
  };

  // The recent specs of a file side, and of the same-numbered folder side.
  TVtMRUStringList& GetFileMRUSpecs(TFileSide Side) const;
  TVtMRUStringList& GetDirMRUSpecs(TDirSide Side) const;
  bool ShowToolbar() const { return FShowToolbar; }
  void SetShowToolbar(bool Value);

  std::int32_t PropIndexOf(const void* Child) const override;

protected:
  std::unique_ptr<TVtMRUStringList> FLeftMRUSpecs;
  std::unique_ptr<TVtMRUStringList> FRightMRUSpecs;
  std::unique_ptr<TVtMRUStringList> FCenterMRUSpecs;
  std::unique_ptr<TVtMRUStringList> FOutputMRUSpecs;
  bool FShowToolbar = true;
};

// A file view's state: MRUFonts (each entry the text of a TVtFontDef),
// OverUnder, ShowSpecInfo and ShowWS besides the session view's.
class TFileViewState : public TVtPersistentOf<TFileViewState, TSessionViewState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TFileViewState(TVtPersistent* AOwner = nullptr);
  ~TFileViewState() override;

  enum : std::int32_t {
    ipMRUFonts = ipShowToolbar + 1,
    ipOverUnder,
    ipShowSpecInfo,
    ipShowWS,
  };

  TVtMRUStringList& MRUFonts() const { return *FMRUFonts; }
  // Panes stacked above each other instead of side by side.
  bool OverUnder() const { return FOverUnder; }
  void SetOverUnder(bool Value);
  // Info bars under the path bars.
  bool ShowSpecInfo() const { return FShowSpecInfo; }
  void SetShowSpecInfo(bool Value);
  // Whitespace made visible.
  bool ShowWS() const { return FShowWS; }
  void SetShowWS(bool Value);

  std::int32_t PropIndexOf(const void* Child) const override;
  // One sample font, the icon-title font written out in full, then the
  // inherited placeholders.
  void PropsDummy() override;

protected:
  std::unique_ptr<TVtMRUStringList> FMRUFonts;
  bool FOverUnder = false;
  bool FShowSpecInfo = true;
  bool FShowWS = false;

private:
  // Stores Value in Field between the change notices of Index when it differs.
  void SetFlag(bool TFileViewState::*Field, std::int32_t Index, bool Value);
};
