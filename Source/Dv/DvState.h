// The program's own entry in the state file: a few remembered choices, the
// positions of all windows and dialogs by window name, and the custom colours
// of the colour dialog. The GUI's window hooks call FormPosLoad when a window
// loads its position and FormPosSave when it saves it.
#pragma once

#include "DvFormPos.h"
#include "DvPrefs.h"
#include "VtPersistentList.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

class TStringList;

// Window name -> position text (DvFormPos.h), sorted by name.
class TFormPosList : public TVtPersistentOf<TFormPosList, TVtPersistentStrList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  using TVtPersistent::Assign;

  // Keeps Form's position text under Name: one change when it is new or
  // differs, none when it is the same.
  void Assign(const TDvFormFacts& Form, const std::string& Name);
  // Where Form goes for the position kept under Name; a window without one is
  // centred (and cascaded).
  TDvFormPlacement AssignTo(const TDvFormFacts& Form, const TDvScreenFacts& Screen, const std::string& Name) const;
  // The pairs "Dummy" and "ADummy" with placeholder positions.
  void PropsDummy() override;
};

// The program's state: stored as the element "TDvState" of the state file.
class TDvState : public TVtPersistentOf<TDvState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TDvState(TVtPersistent* AOwner = nullptr);
  ~TDvState() override;

  // Property indexes: the Booleans, then the custom colours (no published
  // property) and the window positions.
  enum : std::int32_t {
    ipBackupOnSaveKeepReadOnly,  // the overwrite confirmation keeps a read-only target read-only
    ipBrowseUseProfile,          // folder browsing starts from a connection profile
    ipFirstStartup,              // the first start-up has not run yet
    ipCustomColors,
    ipFormPositions,
  };
  static constexpr int CustomColorCount = 16;

  bool BackupOnSaveKeepReadOnly() const { return Bools(ipBackupOnSaveKeepReadOnly); }
  bool BrowseUseProfile() const { return Bools(ipBrowseUseProfile); }
  bool FirstStartup() const { return Bools(ipFirstStartup); }
  TFormPosList& FormPositions() const { return *FFormPositions; }
  // The colour dialog's custom colour slots (0 to 15), 0 when unused.
  TColor CustomColors(int Slot) const { return FCustomColors[static_cast<std::size_t>(Slot)]; }

  // The colour dialog's form of the custom colours: 16 lines "ColorA=RRGGBB"
  // to "ColorP=...", the colour in upper-case hexadecimal, at least six digits.
  void CustomColorsAssignTo(TStringList& Strings) const;
  // Takes the colours of the first 16 lines (the hexadecimal text after the
  // first "="); a line that does not parse leaves its slot. All changes in
  // one change notice.
  void CustomColorsAssign(const TStringList& Strings);

  // The published properties, then the custom colours as the element
  // "CustomColors" with children "_0" to "_15" (unused slots left out).
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;
  // The placeholders, FirstStartup false.
  void PropsDummy() override;
  std::int32_t PropIndexOf(const void* Child) const override;

private:
  std::unique_ptr<TFormPosList> FFormPositions;
  std::array<TColor, CustomColorCount> FCustomColors{};
};

// The state manager's instance; raises EVtAssertionFailed while there is no
// state manager.
TDvState& GetDvState();

// For the GUI's window hooks: where the window named Name goes as it loads
// its position, and keeping (and writing at once) its position as it saves it.
TDvFormPlacement FormPosLoad(const TDvFormFacts& Form, const TDvScreenFacts& Screen, const std::string& Name);
void FormPosSave(const TDvFormFacts& Form, const std::string& Name);
