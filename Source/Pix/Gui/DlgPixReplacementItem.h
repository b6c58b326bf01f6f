// The dialog of one colour replacement: the colour to find, the colour it
// counts as, and the side the first is looked for on. OK is enabled only
// while the two colours differ. It frees itself when closed.
#pragma once

#include "DvDialogs.h"
#include "VtStrProcs.h"

class TPixReplacementList;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiColorEdit;
class TUiLabel;
class TUiOkBtn;
class TUiPanel;
class TUiRadioButton;

inline constexpr TVtResourceString SPixReplacementItemCaption{"dlgpixreplacementitem.scaption", "Replacement Item"};
inline constexpr TVtResourceString SPixReplacementFind{"dlgpixreplacementitem.sfind", "&Color to find:"};
inline constexpr TVtResourceString SPixReplacementReplace{"dlgpixreplacementitem.sreplace", "R&eplace with:"};
inline constexpr TVtResourceString SPixReplacementSide{"dlgpixreplacementitem.sside", "Side:"};
inline constexpr TVtResourceString SPixReplacementLeft{"dlgpixreplacementitem.sleft", "&Left"};
inline constexpr TVtResourceString SPixReplacementRight{"dlgpixreplacementitem.sright", "&Right"};

class TPixReplacementItemDialog : public TDvDialog {
public:
  explicit TPixReplacementItemDialog(TComponent* AOwner);

  // With SourceIndex >= 0 the dialog starts from that item, else from black
  // on both and the left side as the source. Confirmed, the item at
  // TargetIndex (a new one appended when it equals the count) takes the
  // values. Done gets whether OK closed it. Returns at once.
  static TPixReplacementItemDialog* ShowModalAsyncEx(TComponent* AOwner, TPixReplacementList& List, int SourceIndex,
                                                     int TargetIndex, TVtModalDoneProc Done);

  TUiLabel* FindColorLbl = nullptr;
  TUiColorEdit* FindColorEdit = nullptr;
  TUiLabel* ReplaceColorLbl = nullptr;
  TUiColorEdit* ReplaceColorEdit = nullptr;
  TUiPanel* IsSrcPanel = nullptr;
  TUiLabel* IsSrcLbl = nullptr;
  TUiRadioButton* LeftIsSrcEdit = nullptr;
  TUiRadioButton* RightIsSrcEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  void EnableControls();
  void SomethingChangedClick(void* Sender);

private:
  void FormShow(void* Sender);
};
