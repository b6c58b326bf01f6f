// The Session Settings dialog and the session pages.
//
// - TSessionFrame: the base of a page that edits a session; the page reads
//   the session from its list and tells what applying it asks first:
//   cancelling a folder session's running operations, saving sides of a
//   file session.
// - TSessionFrameList: the pages of one session, as its view class names
//   them (TViewClassRec::SessionFrameClasses). The session is not owned.
// - TSessionDialog: "Session Settings - <kind>" over the owner view's
//   session, built in code; OK asks the pages' confirmations, applies the
//   pages and then carries out the chosen scope (this view, the parent
//   folder session's pair or defaults, the kind's saved defaults). Its size
//   and place are stored per session class ("<class>Dialog").
// - DvDirConfirmCancelOpsDlg(Async): "Are you sure you want to cancel
//   running file operations?" when a folder session has running operations.
// Main thread only.
#pragma once

#include "DvDialogs.h"
#include "DvSessions.h"
#include "FrameSettings.h"
#include "VtClasses.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TDirBaseSession;
class TSessionFrameList;
class TUiBtnPanel;
class TUiCancelBtn;
class TUiComboBox;
class TUiHelpBtn;
class TUiOkBtn;
class TUiPageControl;
class TUiSpecComboBar;

inline constexpr TVtResourceString SSessionDialogCaption{"dlgsession.scaption", "Session Settings"};
inline constexpr TVtResourceString SSessionScopeView{"dlgsession.sscopeview", "Use for this view only"};
inline constexpr TVtResourceString SSessionScopeChild{"dlgsession.sscopechild",
                                                      "Use for these files within parent session"};
inline constexpr TVtResourceString SSessionScopeChildDefault{"dlgsession.sscopechilddefault",
                                                             "Use for all files within parent session"};
inline constexpr TVtResourceString SSessionScopeDefault{"dlgsession.sscopedefault", "Update session defaults"};
inline constexpr TVtResourceString SSessionScopeAlsoDefault{"dlgsession.sscopealsodefault",
                                                            "Also update session defaults"};
inline constexpr TVtResourceString SDirConfirmCancelOps{"dlgsession.sconfirmcancelops",
                                                        "Are you sure you want to cancel running file operations?"};

class TSessionFrame : public TSettingsFrameOf<TSessionFrame, TSettingsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  using TSettingsFrameOf::TSettingsFrameOf;

  // Applying the page to a folder session needs its running operations
  // cancelled; false here.
  virtual bool DirConfirmCancelOps() { return false; }
  // Applying the page needs a merge's output saved first; false here.
  virtual bool FileConfirmSaveOutput() { return false; }
  // The sides of a file session to save (or discard) before the page is
  // applied: the output for a merge whose FileConfirmSaveOutput holds, else
  // none.
  virtual TFileSides FileConfirmSaveSides();
  // Why Apply cannot write the page as it stands (shown, and OK stops before
  // any page is applied); empty here.
  virtual std::string ApplyProblem() { return {}; }
  // A paths page's path bars in side order (left, right, center, output),
  // which take dropped files in the home view's manage panel; none here.
  virtual std::vector<TUiSpecComboBar*> DropSpecEdits() { return {}; }

  // The session of the page's list; nullptr while not hosted by one.
  TSession* GetSession() const;
  bool SupportsDummy() override { return false; }
};

class TSessionFrameList : public TSettingsFrameList {
public:
  using TSettingsFrameList::TSettingsFrameList;

  // Set by the host; not owned.
  TSession* Session = nullptr;

  // A page for every class the session's view class names, in that order;
  // earlier pages stay.
  void SessionChanged();
  // Asks the confirmations the pages need, after the pages' problems (the
  // first one shown on its page, and Done(false)); then once for a folder session's
  // operations; the united sides for a file session's save, plus the
  // output of a merge when any side is asked), then Done(true) to go on or
  // Done(false) to stop. Done runs exactly once.
  void ConfirmApply(TVtModalDoneProc Done);
  // The blocking form; true to go on.
  bool ConfirmApplyBad();
  // The inherited Edit with Session set to ASession meanwhile.
  void Edit(TSession& ASession);
  // Applying the pages would leave ASession as it is. Works on a temporary
  // session of ASession's class; Session is restored whatever happens.
  bool Equals(const TSession& ASession);

private:
  TFileSides FileSides();
  bool DirCancelAsked();
  // The first page with an ApplyProblem, shown, and its message; empty: none.
  std::string PageProblem();
};

class TSessionDialog : public TDvDialog {
public:
  // AOwner is the view whose session is edited.
  explicit TSessionDialog(TComponent* AOwner);
  ~TSessionDialog() override;

  TUiPageControl* PageControl = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiHelpBtn* HelpBtn = nullptr;  // only when a page has help
  TUiComboBox* ScopeEdit = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  // The scope choices kept in ScopeEdit's items.
  enum TScope : std::int32_t { scView, scChild, scChildDefault, scDefault };

  TSessionFrameList& FrameList() const { return *FFrameList; }
  // The owner view's session; nullptr when the owner is no view.
  ::TSession* ViewSession() const;
  // Fills the pages for the owner view's session and shows the page of
  // PageClass when given.
  void Init(TSettingsFrameClass PageClass = nullptr);
  void OKClick(void* Sender);
  bool Applying() const { return FApplying; }

  void Activate() override;
  bool IsShortcutEx(std::uint16_t Key, TShiftState Shift) override;
  std::string FormPositionName() override;
  void Resize() override;

protected:
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;

private:
  void FillScopes();

  bool FApplying = false;
  std::unique_ptr<TSessionFrameList> FFrameList;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The parts of a dialog built in code around a page list (the session and
// file-format dialogs): the page control at Offset (unscaled) whose display
// is DisplayWidth by DisplayHeight design pixels, scaled; the sizeable
// dialog's button panel with OK (its result left to the dialog's handler)
// and Cancel, after what AddFirst puts there; the page control following
// the dialog's size once the shown size became the minimum.
TUiPageControl* DvSettingsPageControl(TDvDialog& Dialog, int Offset, int DisplayWidth, int DisplayHeight);
TUiBtnPanel* DvSettingsBtnPanel(TDvDialog& Dialog, TUiOkBtn*& OkBtn, TUiCancelBtn*& CancelBtn,
                                const std::function<void(TUiBtnPanel&)>& AddFirst = {});
void DvSettingsDialogResize(TDvDialog& Dialog, TUiPageControl* PageControl, TUiBtnPanel* BtnPanel, int Offset);

bool DvDirConfirmCancelOpsDlg(TComponent* Owner, TDirBaseSession& Session);
void DvDirConfirmCancelOpsDlgAsync(TComponent* Owner, TDirBaseSession& Session, TVtModalDoneProc Done);
