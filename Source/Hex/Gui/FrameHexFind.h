// The hex view's find bar, a strip at the top of the view: the bytes to
// find and, in replace mode, the bytes to put in their place, each typed in
// a small hex field with its history button; match case and wrap; Prev and
// Next; in replace mode Replace and Replace All; behind the show-more button
// the sides to search and Close automatically.
//
// The bar does not search. It keeps its options and the two histories in
// THexFindState (HexFind.h), fills the view's search description (AssignTo)
// and hands each request to the view (OnProcess); the view reports back
// with SetSuccess. The view offers the bar its keys first (IsShortcut):
// Escape closes it, and from the bar's own controls Alt+Ctrl+C and P toggle
// match case and wrap, and in replace mode Alt+Ctrl+A runs Replace All.
#pragma once

#include "DvFileSessionHelpers.h"
#include "HexFind.h"
#include "UiForms.h"

#include <cstdint>

class TUiButton;
class TUiCheckBox;
class TUiComboBox;
class TUiLabel;
class TUiPopupMenu;
class TUiShowMoreButton;
class TUiSimpleHexEditor;
class TUiSpeedButton;
class TWinControl;

inline constexpr TVtResourceString SHexFindBytes{"framehexfind.sfindbytes", "Find what:"};
inline constexpr TVtResourceString SHexFindReplaceBytes{"framehexfind.sreplacebytes", "Replace with:"};
inline constexpr TVtResourceString SHexFindSides{"framehexfind.ssides", "Sides:"};
inline constexpr TVtResourceString SHexFindHistory{"framehexfind.shistory", "History"};
inline constexpr TVtResourceString SHexFindCaseSensitive{"framehexfind.scasesensitive", "Match Character Case"};
inline constexpr TVtResourceString SHexFindWrap{"framehexfind.swrap", "Wrap Search"};
inline constexpr TVtResourceString SHexFindPrev{"framehexfind.sprev", "Prev"};
inline constexpr TVtResourceString SHexFindNext{"framehexfind.snext", "Next"};
inline constexpr TVtResourceString SHexFindReplace{"framehexfind.sreplace", "Replace"};
inline constexpr TVtResourceString SHexFindReplaceAll{"framehexfind.sreplaceall", "Replace &All"};
inline constexpr TVtResourceString SHexFindAutoClose{"framehexfind.sautoclose", "Close automaticall&y"};
inline constexpr TVtResourceString SHexFindCurrent{"framehexfind.scurrent", "Current (%s)"};
inline constexpr TVtResourceString SHexFindBoth{"framehexfind.sboth", "Both"};
inline constexpr TVtResourceString SHexFindLeft{"framehexfind.sleft", "Left"};
inline constexpr TVtResourceString SHexFindRight{"framehexfind.sright", "Right"};

// The entries of the Sides list.
enum THexFindSides : std::uint8_t { hfsCur, hfsBoth, hfsLeft, hfsRight };

// (Next, IncludeSel, All, Replace, Prompt).
using THexFindProcessEvent = TVtMethodEvent<bool, bool, bool, bool, bool>;
// May give bytes for the find field (left empty: the field keeps its own).
using THexFindBytesEvent = TVtMethodEvent<TVtBytes&>;

class THexFindFrame : public TUiFrame {
public:
  // The bar of AView (its owner and parent), top-aligned below the view's
  // other top-aligned controls, first in the tab order, hidden.
  THexFindFrame(TWinControl* AView, THexFindProcessEvent AOnProcess, THexFindBytesEvent AOnShowNew);
  ~THexFindFrame() override;

  // The state store's instance.
  THexFindState& State() const;

  // The Find and Replace commands: the bar opens in that mode (replace only
  // where a side may be edited), seeded from the view's selection.
  void ShowNew(bool Replace);
  // Find Next and Find Previous: with the bar shown, its Next or Prev;
  // hidden, the stored search runs at once, or the bar opens when there is
  // nothing to search for.
  void Process(bool Next);
  // A request of the bar's buttons.
  void ProcessEx(bool Next, bool Replace, bool All);
  // The view's current side and the sides that may be edited.
  void Enable(TFile2Side ACurSide, TFileSides AEditSides);
  void ActivateEx() { EnableControls(); }
  // The outcome of a search: the find field turns light red after a
  // failure, and the bar then closes (Close automatically) or beeps.
  void SetSuccess(bool Found);
  // Keys before the view's; true when the bar took Key.
  bool IsShortcut(TControl* AControl, std::uint16_t Key, TShiftState Shift);

  void Init();
  void Apply();
  void AssignTo(THexFind& Find) const;
  bool CanApply() const;
  void SetReplace(bool Replace, bool Force);
  void EnableControls();
  void RepositionControls();
  THexFindSides GetFindSides() const;
  void SetFindSides(THexFindSides Value);

  bool ReplaceMode() const { return FReplaceMode; }
  bool Success() const { return FSuccess; }
  // The focus is in one of the bar's controls.
  bool FocusInside() const;

  void DoResize() override;
  void Paint() override;

  TUiSpeedButton* FindImage = nullptr;
  TUiLabel* FindBytesLbl = nullptr;
  TUiSimpleHexEditor* FindBytesEdit = nullptr;
  TUiSpeedButton* FindMRUBtn = nullptr;
  TUiLabel* ReplaceBytesLbl = nullptr;
  TUiSimpleHexEditor* ReplaceBytesEdit = nullptr;
  TUiSpeedButton* ReplaceMRUBtn = nullptr;
  TUiLabel* SidesLbl = nullptr;
  TUiComboBox* SidesEdit = nullptr;
  TUiSpeedButton* CaseSensitiveBtn = nullptr;
  TUiSpeedButton* WrapBtn = nullptr;
  TUiShowMoreButton* AdvancedBtn = nullptr;
  TUiButton* FindPrevBtn = nullptr;
  TUiButton* FindNextBtn = nullptr;
  TUiButton* ReplaceBtn = nullptr;
  TUiButton* ReplaceAllBtn = nullptr;
  TUiCheckBox* AutoCloseEdit = nullptr;
  TUiPopupMenu* FindMRUPopup = nullptr;
  TUiPopupMenu* ReplaceMRUPopup = nullptr;

  void FindNextClick(void* Sender);
  void FindPrevClick(void* Sender);
  void ReplaceClick(void* Sender);
  void ReplaceAllClick(void* Sender);
  void SomethingChangedClick(void* Sender);
  void FindBytesEditChanged(void* Sender);
  void AdvancedClick(void* Sender);
  void FindMRUPopupPopup(void* Sender);
  void ReplaceMRUPopupPopup(void* Sender);
  void MRUItemClick(void* Sender);
  void ControlEnterExit(void* Sender);

protected:
  // The persistence's copy to another object stays reachable beside the
  // copy into a search description.
  using TUiFrame::AssignTo;

private:
  void FillSides();
  void SetFindColor(bool Failed);
  void SeedFromView();

  THexFindProcessEvent FOnProcess;
  THexFindBytesEvent FOnShowNew;
  TFile2Side FCurSide = fsLeft;
  TFileSides FEditSides{fsLeft, fsRight};
  bool FReplaceMode = false;
  bool FSuccess = true;
  bool FLayingOut = false;
};
