// "Confirm File Replace": the question an operation asks before it writes
// over a file, with both files' specs (shortened to fit, the whole spec as
// the label's hint), exact sizes and times. Without the to-all buttons the
// dialog is narrower. Installed at the windowed start-up as the answerer of
// OpAskReplace, so every operation's replace question shows it.
#pragma once

#include "DvDialogs.h"
#include "DvMessageDlg.h"
#include "OpBase.h"

#include <functional>

class TUiImage;
class TUiLabel;
class TUiBtnPanel;
class TUiButton;

inline constexpr TVtResourceString SOpReplaceCaption{"dlgopreplace.scaption", "Confirm File Replace"};
inline constexpr TVtResourceString SOpReplaceTarget{"dlgopreplace.starget",
                                                    "Would you like to replace the existing file"};
inline constexpr TVtResourceString SOpReplaceSource{"dlgopreplace.ssource", "with this one?"};

class TOpConfirmReplaceFileDialog : public TDvDialog {
public:
  TOpConfirmReplaceFileDialog(TComponent* AOwner, const TOpReplaceQuestion& AQuestion);

  // Blocking: the button pressed (dmbYes, dmbYesToAll, dmbNo, dmbNoToAll,
  // dmbCancel).
  static TDvMsgDlgBtn ShowModalEx(TComponent* AOwner, const TOpReplaceQuestion& AQuestion);
  static void ShowModalAsyncEx(TComponent* AOwner, const TOpReplaceQuestion& AQuestion,
                               std::function<void(TDvMsgDlgBtn)> ADone);
  static TDvMsgDlgBtn Answer(TModalResult AResult);

  TUiImage* WarningImage = nullptr;
  TUiLabel* ConfirmLbl = nullptr;
  TUiLabel* TgtLbl = nullptr;
  TUiLabel* TgtPathLbl = nullptr;
  TUiLabel* TgtSizeLbl = nullptr;
  TUiLabel* TgtLastModLbl = nullptr;
  TUiLabel* SrcLbl = nullptr;
  TUiLabel* SrcPathLbl = nullptr;
  TUiLabel* SrcSizeLbl = nullptr;
  TUiLabel* SrcLastModLbl = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiButton* YesBtn = nullptr;
  TUiButton* YesToAllBtn = nullptr;
  TUiButton* NoBtn = nullptr;
  TUiButton* NoToAllBtn = nullptr;
  TUiButton* CancelBtn = nullptr;

  void DoShow() override;

private:
  TOpReplaceQuestion FQuestion;
};

// Makes the dialog the answerer of every operation's replace question.
void OpInstallReplaceDialog();
