// The question asked while a side is saved in a code page that cannot hold
// all of its characters: save it that way (the characters are lost) or in
// the encoding chosen here, or cancel the save.
//
// The session model asks through TFileSession::OnCodePageError from its save
// job, on the main thread, while the save waits for that job without running
// the window loop: the question must therefore run its own loop there. A
// view answers it with TFileCodePageErrorAsker, which shows the dialog
// blocking (ShowModalEx); ShowModalAsyncEx is for callers that do not wait.
#pragma once

#include "DvDialogs.h"
#include "DvSessions.h"
#include "VtClasses.h"

#include <cstdint>
#include <functional>

class TFileSession;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiCodePageEdit;
class TUiLabel;
class TUiOkBtn;

inline constexpr TVtResourceString SFileCodePageErrorCaption{"dlgfilecodepageerror.scaption", "Encoding Error"};
inline constexpr TVtResourceString SFileCodePageErrorText{
    "dlgfilecodepageerror.stext",
    "This file contains Unicode characters that will be lost if it is saved using the current encoding."};
inline constexpr TVtResourceString SFileCodePageErrorEncoding{"dlgfilecodepageerror.sencoding", "&Encoding:"};
inline constexpr TVtResourceString SFileCodePageErrorSave{"dlgfilecodepageerror.ssave", "&Save"};

// Whether the user chose "Save", and the code page then selected.
using TFileCodePageErrorDoneProc = std::function<void(bool Accepted, std::uint32_t CodePage)>;

class TFileCodePageErrorDialog : public TDvDialog {
public:
  explicit TFileCodePageErrorDialog(TComponent* AOwner);

  // Shows the question for Side of Session with CodePage selected, without
  // blocking; Done gets the answer once the dialog closes.
  static void ShowModalAsyncEx(TComponent* AOwner, TFileSession& Session, TFileSide Side, std::uint32_t CodePage,
                               TFileCodePageErrorDoneProc Done);
  // The same, blocking in the dialog base's loop: true for "Save", with the
  // code page then selected in CodePage.
  static bool ShowModalEx(TComponent* AOwner, TFileSession& Session, TFileSide Side, std::uint32_t& CodePage);

  TUiLabel* TextLbl = nullptr;
  TUiLabel* CodePageLbl = nullptr;
  TUiCodePageEdit* CodePageEdit = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

protected:
  void DoCreate() override;

private:
  void Prepare(TFileSide Side, std::uint32_t CodePage);
};

// The handler of a session's encoding question (TFileSession::OnCodePageError):
//   session.OnCodePageError = VtMethod<&TFileCodePageErrorAsker::CodePageError>(&asker);
struct TFileCodePageErrorAsker {
  TComponent* Owner = nullptr;  // the dialog's owner
  void CodePageError(void* Sender, TFileSide Side, std::uint32_t CodePage,
                     const std::function<void(bool, std::uint32_t)>& Done);
};
