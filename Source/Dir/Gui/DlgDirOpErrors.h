// The window listing every error of one folder operation's progress strip
// (FrameDirOpProgress.h): a read-only plain-text list, one error a line, in
// order of arrival. A folder view owns one and hands it to the strip it is
// opened from; attaching it to another strip moves it there (its list then
// shows that strip's errors). Closing only hides it.
#pragma once

#include "DvDialogs.h"
#include "VtStrProcs.h"

#include <string>

class TDirOpProgressFrame;
class TUiCloseBtn;
class TUiImage;
class TUiLabel;
class TUiMemo;
class TUiPanel;

inline constexpr TVtResourceString SDirOpErrorsCaption{"dlgdiroperrors.scaption", "File Operation Errors"};
inline constexpr TVtResourceString SDirOpErrorsProblems{"dlgdiroperrors.sproblems", "Problems:"};

class TDirOpErrorsDialog : public TDvDialog {
public:
  explicit TDirOpErrorsDialog(TComponent* AOwner);
  ~TDirOpErrorsDialog() override;

  TUiPanel* TopPanel = nullptr;
  TUiImage* ProblemsImage = nullptr;
  TUiLabel* ProblemsLbl = nullptr;
  TUiMemo* ErrorsEdit = nullptr;
  TUiCloseBtn* CloseBtn = nullptr;

  // The strip the window belongs to; nullptr when none.
  TDirOpProgressFrame* ProgressFrame() const { return FProgressFrame; }
  void SetProgressFrame(TDirOpProgressFrame* Value) { FProgressFrame = Value; }
  // The list's lines.
  void AddError(const std::string& Text);
  void ClearErrors();
  int ErrorCount() const;

  // Escape closes (hides) the window.
  void KeyPress(char& Key) override;

private:
  TDirOpProgressFrame* FProgressFrame = nullptr;
};
