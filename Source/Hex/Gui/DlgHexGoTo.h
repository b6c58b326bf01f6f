// The hex view's Go To dialog: a byte address, typed in decimal or in
// hexadecimal (the base last confirmed, THexGoToState), and the side whose
// address it is. It is shown asynchronously and released after its session;
// its completion procedure gets (OK, the side, the address). The address is
// read from the field's text as an unsigned 64-bit value; a text that is no
// such value (too long, say) answers nullopt, which no side reaches.
#pragma once

#include "DvDialogs.h"
#include "DvFileSessionHelpers.h"
#include "HexViewStates.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class TUiBtnPanel;
class TUiCancelBtn;
class TUiLabel;
class TUiNumEdit;
class TUiOkBtn;
class TUiPanel;
class TUiRadioButton;

inline constexpr TVtResourceString SHexGoTo{"dlghexgoto.sgoto", "Go To"};
inline constexpr TVtResourceString SHexGoToNum{"dlghexgoto.snum", "B&yte Address:"};
inline constexpr TVtResourceString SHexGoToKind{"dlghexgoto.skind", "Type:"};
inline constexpr TVtResourceString SHexGoToDec{"dlghexgoto.sdec", "&Decimal"};
inline constexpr TVtResourceString SHexGoToHex{"dlghexgoto.shex", "&Hex"};
inline constexpr TVtResourceString SHexGoToSide{"dlghexgoto.sside", "Side:"};
inline constexpr TVtResourceString SHexGoToLeft{"dlghexgoto.sleft", "&Left"};
inline constexpr TVtResourceString SHexGoToRight{"dlghexgoto.sright", "&Right"};

// Text as an unsigned 64-bit number in base 16 (Hex) or 10: digits only,
// at least one, no sign; nullopt when it is none or does not fit.
std::optional<std::uint64_t> HexGoToParse(const std::string& Text, bool Hex);

// (OK, the side, the address).
using THexGoToModalDoneProc = std::function<void(bool, TFile2Side, std::optional<std::uint64_t>)>;

class THexGoToDialog : public TDvDialog {
public:
  explicit THexGoToDialog(TComponent* AOwner);

  // Shows a dialog owned by AOwner for ASide with AAddress filled in (values
  // below 0 show 0); ADone runs when it closes.
  static void ShowModalAsyncEx(TComponent* AOwner, TFile2Side ASide, std::int64_t AAddress,
                               THexGoToModalDoneProc ADone);

  // The address the field holds now.
  std::optional<std::uint64_t> Address() const;

  TUiLabel* NumLbl = nullptr;
  TUiNumEdit* NumEdit = nullptr;
  TUiPanel* KindPanel = nullptr;
  TUiLabel* KindLbl = nullptr;
  TUiRadioButton* KindDecEdit = nullptr;
  TUiRadioButton* KindHexEdit = nullptr;
  TUiPanel* SidePanel = nullptr;
  TUiLabel* SideLbl = nullptr;
  TUiRadioButton* LeftSideEdit = nullptr;
  TUiRadioButton* RightSideEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  void KindClick(void* Sender);

protected:
  void DoCreate() override;
  void DoShow() override;
};
