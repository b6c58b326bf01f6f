// The go-to dialog of the text views: a line, a column and, when the view
// has more than one side, the side to go to. It is shown asynchronously and
// released after its session; its completion procedure gets the answer
// (OK false when cancelled) with the side and the values as they stand in
// the boxes, which never go below 1.
//
// With one side only, the side choice is removed and the dialog is shorter;
// otherwise only the radio buttons of the offered sides stay (Left and Right
// always: every text view with more than one side has both).
#pragma once

#include "DvDialogs.h"
#include "DvSessions.h"
#include "VtStrProcs.h"

#include <functional>

class TUiBtnPanel;
class TUiCancelBtn;
class TUiLabel;
class TUiNumEdit;
class TUiOkBtn;
class TUiRadioButton;

inline constexpr TVtResourceString STextGoTo{"dlgtextgoto.stextgoto", "Go To"};
inline constexpr TVtResourceString STextGoToLine{"dlgtextgoto.stextgotoline", "Li&ne:"};
inline constexpr TVtResourceString STextGoToColumn{"dlgtextgoto.stextgotocolumn", "Col&umn:"};
inline constexpr TVtResourceString STextGoToSide{"dlgtextgoto.stextgotoside", "Side:"};
inline constexpr TVtResourceString STextGoToLeft{"dlgtextgoto.stextgotoleft", "&Left"};
inline constexpr TVtResourceString STextGoToCenter{"dlgtextgoto.stextgotocenter", "&Center"};
inline constexpr TVtResourceString STextGoToRight{"dlgtextgoto.stextgotoright", "&Right"};
inline constexpr TVtResourceString STextGoToOutput{"dlgtextgoto.stextgotooutput", "&Output"};

// (OK, the side, the line, the column).
using TTextGoToModalDoneProc = std::function<void(bool, TFileSide, int, int)>;

class TTextGoToDialog : public TDvDialog {
public:
  explicit TTextGoToDialog(TComponent* AOwner);

  // Shows a dialog owned by AOwner offering ASides with ASide chosen and the
  // line and column filled in; ADone runs when it closes.
  static void ShowModalAsyncEx(TComponent* AOwner, TFileSides ASides, TFileSide ASide, int ALine, int AColumn,
                               TTextGoToModalDoneProc ADone);

  TFileSides Sides() const { return FSides; }
  TFileSide Side() const { return FSide; }
  // The side the radio buttons choose (the current one without a choice).
  TFileSide ChosenSide() const;

  TUiLabel* ItemLbl = nullptr;
  TUiNumEdit* ItemEdit = nullptr;
  TUiLabel* ColLbl = nullptr;
  TUiNumEdit* ColEdit = nullptr;
  // Freed when the dialog shows without them (then nullptr).
  TUiLabel* SideLbl = nullptr;
  TUiRadioButton* LeftSideEdit = nullptr;
  TUiRadioButton* CenterSideEdit = nullptr;
  TUiRadioButton* RightSideEdit = nullptr;
  TUiRadioButton* OutputSideEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoCreate() override;
  void DoShow() override;

private:
  TFileSides FSides{fsLeft, fsRight};
  TFileSide FSide = fsLeft;
};
