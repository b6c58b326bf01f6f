// The find and replace bar of the file views, shown at the top of a view: the
// text to find with its regular-expression helper menu, the option buttons
// (regular expression, match case, whole words, wrap), Prev and Next; in
// replace mode the replacement row with Replace and Replace All; behind the
// show-more button the sides to search, Select All and Close automatically.
//
// The bar does not search. It keeps its options in the view kind's find
// state (DvFileFind.h), checks the search definition (an invalid expression
// is refused with its message and nothing else happens), fills the view's
// search object (AssignTo) and hands each request to the view through the
// process handler; the view starts its search and reports back with
// SetSuccess. Each view kind derives the bar only to name its state class.
//
// The view offers the bar every key first (IsShortcut): Escape closes it,
// Return clicks its default button while the focus is inside it, and
// Alt+Ctrl+R, C, O, P and A work its buttons from its own controls.
//
// The text last typed into any find bar is kept in a process-private store
// (FileFindSecondarySelection), apart from the system clipboard and the X11
// primary selection; every bar opens with it.
#pragma once

#include "DvFileFind.h"
#include "DvSessions.h"
#include "UiForms.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <string>

class TUiButton;
class TUiCheckBox;
class TUiComboBox;
class TUiEdit;
class TUiLabel;
class TUiMemo;
class TUiMenuItem;
class TUiPopupMenu;
class TUiShowMoreButton;
class TUiSpeedButton;
class TWinControl;

inline constexpr TVtResourceString SFileFindStr{"framefilefind.sfindstr", "Find what:"};
inline constexpr TVtResourceString SFileFindReplaceStr{"framefilefind.sreplacestr", "Replace with:"};
inline constexpr TVtResourceString SFileFindSides{"framefilefind.ssides", "Sides:"};
inline constexpr TVtResourceString SFileFindInsertRE{"framefilefind.sinsertre", "Insert Regular Expression Element"};
inline constexpr TVtResourceString SFileFindIsRegExp{"framefilefind.sisregexp", "Regular Expression"};
inline constexpr TVtResourceString SFileFindCaseSensitive{"framefilefind.scasesensitive", "Match Character Case"};
inline constexpr TVtResourceString SFileFindWholeWords{"framefilefind.swholewords", "Whole Words Only"};
inline constexpr TVtResourceString SFileFindWrap{"framefilefind.swrap", "Wrap Search"};
inline constexpr TVtResourceString SFileFindPrev{"framefilefind.sprev", "Prev"};
inline constexpr TVtResourceString SFileFindNext{"framefilefind.snext", "Next"};
inline constexpr TVtResourceString SFileFindReplace{"framefilefind.sreplace", "Replace"};
inline constexpr TVtResourceString SFileFindReplaceAll{"framefilefind.sreplaceall", "Replace &All"};
inline constexpr TVtResourceString SFileFindSelectAll{"framefilefind.sselectall", "Select &All"};
inline constexpr TVtResourceString SFileFindAutoClose{"framefilefind.sautoclose", "Close automaticall&y"};
inline constexpr TVtResourceString SFileFindCurrent{"framefilefind.scurrent", "Current (%s)"};
inline constexpr TVtResourceString SFileFindInputs{"framefilefind.sinputs", "Inputs"};
inline constexpr TVtResourceString SFileFindBoth{"framefilefind.sboth", "Both"};
inline constexpr TVtResourceString SFileFindLeft{"framefilefind.sleft", "Left"};
inline constexpr TVtResourceString SFileFindRight{"framefilefind.sright", "Right"};
inline constexpr TVtResourceString SFileFindCenter{"framefilefind.scenter", "Center"};
inline constexpr TVtResourceString SFileFindOutput{"framefilefind.soutput", "Output"};

// The process-wide current find text: what was last typed into a find bar.
// Main thread only.
const std::string& FileFindSecondarySelection();
void FileFindSetSecondarySelection(const std::string& Value);

// A request handed to the view: the direction; FromBar when the bar's own
// buttons started it (a selected match is then the first candidate of a
// replacement); All for Select All and Replace All; Replace for replacing;
// Prompt when the bar closed itself, so that each replacement is confirmed.
using TFileFindProcessEvent = TVtMethodEvent<bool /*Next*/, bool /*FromBar*/, bool /*All*/, bool /*Replace*/,
                                             bool /*Prompt*/>;
// May give a text for the find box (left empty: the box keeps its own).
using TFileFindTextEvent = TVtMethodEvent<std::string& /*Text*/>;

// The regular-expression helper menus: for a find text, for a grammar's
// text (a form feed instead of a tagged expression) and for a replacement
// text. Their items carry a tag and run AOnClick; FileFindInsertRE puts the
// item's element into Edit in place of its selection, the caret between the
// brackets of a pair.
enum class TFileFindREMenu : std::uint8_t { Find, Grammar, Replace };
TUiPopupMenu* FileFindCreateREPopup(TComponent* AOwner, const char* AName, TNotifyEvent AOnClick,
                                    TFileFindREMenu AKind = TFileFindREMenu::Find);
// The text a menu item's Tag inserts and where the caret goes, counted back
// from its end; false for a tag no menu gives.
bool FileFindREEntry(std::intptr_t Tag, std::string& Text, int& CaretBack);
void FileFindInsertRE(TUiComboBox& Edit, std::intptr_t Tag);
void FileFindInsertRE(TUiEdit& Edit, std::intptr_t Tag);
void FileFindInsertRE(TUiMemo& Edit, std::intptr_t Tag);

class TFileFindFrame : public TUiFrame {
public:
  // The bar of AView (its owner and parent), top-aligned below the view's
  // other top-aligned controls and hidden; AVerb is the view's session verb.
  TFileFindFrame(TWinControl* AView, TSessionVerb AVerb, TFileFindProcessEvent AProcessHandler,
                 TFileFindTextEvent AFindTextHandler = {});
  ~TFileFindFrame() override;

  // The view kind's find state in the state store.
  virtual TFileFindState& State() const = 0;

  // The Find and Replace commands: the bar opens in that mode (replace only
  // where something is editable) with the state's options and the current
  // find text, the find box focused.
  void ShowNew(bool Replace);
  // The Find Next and Find Previous commands: with the bar shown, its Next
  // or Prev; hidden, the stored search runs at once, or the bar opens when
  // there is nothing valid to search for.
  void Process(bool Next);
  // What the view shows, whenever its controls are refreshed: the current
  // side, whether it can select all matches, which sides are editable (left,
  // right and the output) and whether a center pane is shown.
  void Enable(TFileSide ACurSide, bool ASelectAllSupported, TFileSides AEditableSides, bool ACenterShown);
  // The view became active.
  void ActivateEx();
  // Keys the view offers first; Handled when the bar used Key.
  bool IsShortcut(TControl* AControl, std::uint16_t Key, TShiftState Shift, bool& Handled);
  // The end of every search: the find box turns red after a failure, and the
  // bar then closes (Close automatically) or beeps and stays.
  void SetSuccess(bool Found);

  // The definition in the controls.
  TVtFindDef GetFindDef() const;
  TFileFindSides GetFindSides() const;
  // Selects Value in the Sides list, else its first entry.
  void SetFindSides(TFileFindSides Value);
  void SetReplace(bool Replace, bool Force);
  void EnableControls();
  void UpdateFindStrEditColor();

  // Controls to state (saved), state to controls, and whether the controls
  // hold a search that can run (a find text and a valid definition).
  virtual void Apply();
  virtual bool CanApply() const;
  virtual void Init();
  virtual void RepositionControls();
  // The state into the view's search object.
  virtual void AssignTo(TFileFind& Find) const;

  bool ReplaceMode() const { return FReplaceMode; }
  bool Success() const { return FSuccess; }
  TSessionVerb Verb() const { return FVerb; }
  // The focus is in one of the bar's controls.
  bool FocusInside() const;

  void DoResize() override;
  // The bar is opaque: it fills its background itself.
  void Paint() override;

  // The controls, named as their fields.
  TUiSpeedButton* FindImage = nullptr;
  TUiLabel* FindStrLbl = nullptr;
  TUiComboBox* FindStrEdit = nullptr;
  TUiSpeedButton* FindREBtn = nullptr;
  TUiSpeedButton* IsRegExpBtn = nullptr;
  TUiSpeedButton* CaseSensitiveBtn = nullptr;
  TUiSpeedButton* WholeWordsBtn = nullptr;
  TUiSpeedButton* WrapBtn = nullptr;
  TUiButton* FindPrevBtn = nullptr;
  TUiButton* FindNextBtn = nullptr;
  TUiShowMoreButton* AdvancedBtn = nullptr;
  TUiLabel* ReplaceStrLbl = nullptr;
  TUiComboBox* ReplaceStrEdit = nullptr;
  TUiSpeedButton* ReplaceREBtn = nullptr;
  TUiButton* ReplaceBtn = nullptr;
  TUiButton* ReplaceAllBtn = nullptr;
  TUiLabel* SidesLbl = nullptr;
  TUiComboBox* SidesEdit = nullptr;
  TUiButton* SelectAllBtn = nullptr;
  TUiCheckBox* AutoCloseEdit = nullptr;
  TUiPopupMenu* FindREPopup = nullptr;
  TUiPopupMenu* ReplaceREPopup = nullptr;

protected:
  // The persistence's copy to another object stays reachable beside the
  // copy into a search object.
  using TUiFrame::AssignTo;
  // A request from the bar's buttons: validated, applied, handed over.
  void ProcessEx(bool Next, bool Replace, bool All);

private:
  // Fills a helper menu: each item inserts its text into the menu's box.
  void REItemClick(void* Sender);
  void FindStrEditChange(void* Sender);
  void AutoCloseEditClick(void* Sender);
  void OptionClick(void* Sender);
  void AdvancedClick(void* Sender);
  void FindPrevClick(void* Sender);
  void FindNextClick(void* Sender);
  void ReplaceClick(void* Sender);
  void ReplaceAllClick(void* Sender);
  void SelectAllClick(void* Sender);
  void ControlEnterExit(void* Sender);
  void SidesEditChange(void* Sender);
  // The default button of the bar now, or nullptr.
  TUiButton* DefaultButton() const;
  void FillSides();

  TSessionVerb FVerb;
  TFileFindProcessEvent FProcessHandler;
  TFileFindTextEvent FFindTextHandler;
  TFileSide FCurSide = fsLeft;
  TFileSides FEditableSides{fsLeft, fsRight};
  bool FOutputEditable = false;
  bool FSelectAllSupported = false;
  bool FCenterShown = true;
  bool FReplaceMode = false;
  bool FSuccess = true;
  bool FLayingOut = false;
  QPointer<QObject> FFindBoxColors;  // the find box's colour keeper, a child of its typing field
};
