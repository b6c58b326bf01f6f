// One-time tips: a small dialog with a title, a comment and "Don't show
// again". A tip shows at most once per run (ShownAlready, kept by the
// process); once "Don't show again" was checked it never shows again (the
// set DontShowAgain of TTipState, saved in the state file when the dialog
// closes).
#pragma once

#include "DvDialogs.h"
#include "DvPrefs.h"
#include "VtStrProcs.h"

#include <cstdint>

class TUiBtnPanel;
class TUiCheckBox;
class TUiCloseBtn;
class TUiImage;
class TUiLabel;

enum TTipType : std::uint8_t { tipEmptyDirs, tipFastRefresh, tipTruncatedList };
using TTipTypes = TVtSet<TTipType>;

inline constexpr TVtResourceString STip{"dlgtip.stip", "Tip"};
inline constexpr TVtResourceString STipDontShowAgain{"dlgtip.stipdontshowagain", "&Don't show again"};
inline constexpr TVtResourceString STipEmptyDirsTitle{"dlgtip.stipemptydirstitle", "Where did that folder go?"};
inline constexpr TVtResourceString STipEmptyDirs{
    "dlgtip.stipemptydirs",
    "When you opened the folder, Duvessa found that it was empty (according to your filters) and removed it from "
    "the display.\n\nIf you would rather keep empty folders displayed, select View > Always Show Folders."};
inline constexpr TVtResourceString STipFastRefreshTitle{"dlgtip.stipfastrefreshtitle", "Fast Refresh"};
inline constexpr TVtResourceString STipFastRefresh{
    "dlgtip.stipfastrefresh",
    "A fast refresh updates everything in place.  Comparisons are left alone, folders stay open, etc.  To "
    "completely clear and reload the comparison, use Edit > Full Refresh."};
inline constexpr TVtResourceString STipTruncatedListTitle{"dlgtip.stiptruncatedlisttitle",
                                                          "Truncated listing received"};
inline constexpr TVtResourceString STipTruncatedList{
    "dlgtip.stiptruncatedlist",
    "The Pure-FTPd server you connected to returned a truncated listing.  The comparison will be incomplete and "
    "may miss files or entire folders.  To fix, either turn off recursive listings in the profile for this "
    "server, or increase Pure-FTPd's LimitRecursion setting."};

// The stored choice: DontShowAgain, default empty.
class TTipState : public TVtPersistentOf<TTipState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  enum : std::int32_t { ipDontShowAgain };

  TTipTypes DontShowAgain() const { return FDontShowAgain; }
  // With change notice.
  void SetDontShowAgain(TTipTypes Value);

private:
  TTipTypes FDontShowAgain;
};

class TTipDialog : public TDvDialog {
public:
  explicit TTipDialog(TComponent* AOwner);

  // Nothing when AType is in DontShowAgain or was shown in this run;
  // otherwise a dialog owned by AOwner shows it asynchronously and is
  // released after its session.
  static void ShowModalAsyncEx(TComponent* AOwner, TTipType AType);
  // The tips shown since the program started.
  static TTipTypes ShownAlready();
  // Tests: a new run.
  static void ResetShownAlready();

  TTipType TipType() const { return FTipType; }

  TUiImage* Image = nullptr;
  TUiLabel* TitleLbl = nullptr;
  TUiLabel* CommentsLbl = nullptr;
  TUiBtnPanel* BtnPanel = nullptr;
  TUiCheckBox* DontShowAgainEdit = nullptr;
  TUiCloseBtn* CloseBtn = nullptr;

protected:
  void DoCreate() override;
  void DoShow() override;
  void DoClose(TCloseAction& Action) override;

private:
  TTipType FTipType = tipEmptyDirs;
};
