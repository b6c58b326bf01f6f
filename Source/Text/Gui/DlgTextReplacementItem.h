// One replacement rule of a text comparison: the text found on the source
// side, what it counts as on the other, and which side is the source.
#pragma once

#include "DlgTextFindItem.h"

class TTextReplacementList;
class TUiRadioButton;

inline constexpr TVtResourceString STextReplacementItemCaption{"dlgtextreplacementitem.scaption", "Replacement Item"};
inline constexpr TVtResourceString STextReplacementItemReplace{"dlgtextreplacementitem.sreplace", "R&eplace with:"};
inline constexpr TVtResourceString STextReplacementItemSide{"dlgtextreplacementitem.sside", "Side:"};
inline constexpr TVtResourceString STextReplacementItemLeft{"dlgtextreplacementitem.sleft", "&Left"};
inline constexpr TVtResourceString STextReplacementItemRight{"dlgtextreplacementitem.sright", "&Right"};

class TTextReplacementItemDialog : public TTextFindItemDialog {
public:
  explicit TTextReplacementItemDialog(TComponent* AOwner);

  // From the item at SourceIndex (>= 0), else empty with the left side as
  // the source; confirmed, the item at TargetIndex (appended at the count)
  // takes the values.
  static TTextReplacementItemDialog* ShowModalAsyncEx(TComponent* AOwner, TTextReplacementList& List,
                                                      int SourceIndex, int TargetIndex, TVtModalDoneProc Done);
  // Without a source item, the fields start with FindStr and ReplaceStr and
  // the side with LeftIsSrc.
  static TTextReplacementItemDialog* ShowModalAsyncEx(TComponent* AOwner, TTextReplacementList& List,
                                                      int SourceIndex, int TargetIndex, const std::string& FindStr,
                                                      const std::string& ReplaceStr, bool LeftIsSrc,
                                                      TVtModalDoneProc Done);

  TUiLabel* ReplaceStrLbl = nullptr;
  TUiEdit* ReplaceStrEdit = nullptr;
  TUiSpeedButton* ReplaceREBtn = nullptr;
  TUiPopupMenu* ReplaceREPopup = nullptr;
  TUiLabel* IsSrcLbl = nullptr;
  TUiRadioButton* LeftIsSrcEdit = nullptr;
  TUiRadioButton* RightIsSrcEdit = nullptr;

protected:
  std::string ReplaceStr() const override;
  bool CanConfirm() const override;

private:
  void ReplaceREItemClick(void* Sender);
};
