// The base of every view that shows a comparison session (TSessionView) and
// its persisted state (TSessionViewState).
//
// A session view makes its session in Parented (of its view class's session
// class), owns it with its log, and frees both when it goes. It runs the
// session commands bound by name (save, save as, lock, clear, swap, the
// "ignore" toggles, toolbar visibility, parent folders), fills the sessions
// drop-down (the toolbar's tree button "SessionsCombo": new kinds, the
// auto-saved sessions grouped by day, the shared and the saved ones), asks
// what becomes of unsaved changes when it closes, and shows the "not found"
// messages and next-difference command states compare views share.
//
// Opening: New and Open start a session; FileNew and DirNew fill it from
// session data; Clone copies another session; ChildView opens (or brings
// forward) the file comparison of one pair of a folder session; ViewParents
// opens the folders of the view's items. The path combo boxes (AddSpecEdit,
// SpecUpdateTitles) and the merge-side selector are built here for the
// descendant views' path bars.
//
// Seams: the session save-as dialog (DvSessionSaveAsDialog), the folder
// view the parent-folders commands open (DvSessionDirViewNew), the day the
// drop-down groups by (DvSessionViewToday).
// Report and Info open the dialogs the view's kind names (ReportDialogClass,
// InfoDialogClass); Session Settings, Rules, Report, Info and Toolbar
// Options stay hidden while the view offers no dialog for them.
//
// A temporary file a view owns (TempFileName) is deleted when the view goes,
// only when it lies in the process's private temporary folder; anything else
// is left and logged. Main thread only.
#pragma once

#include "DlgInfo.h"
#include "DlgReport.h"
#include "DvPrefs.h"
#include "DvSessions.h"
#include "DvViewStates.h"
#include "FrameSettings.h"
#include "LclTypes.h"
#include "UiSpecCtrls.h"
#include "ViewGeneral.h"
#include "VtDateTime.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class TBevel;
class TDvLog;
class TJobContext;
class TSessionDialog;
class TUiComboTree;
class TUiLabel;
class TUiPopupMenu;
class TUiRadioButton;
class TUiSpecComboBox;
class TUiToolbar;
class TUiTreeButton;
class TUiTreeNode;
class TVtMRUStringList;
class TVtXMLElement;
class TWinControl;

inline constexpr TVtResourceString SCenterEmptyText{"viewsession.scenteremptytext", "Enter ancestor here"};
inline constexpr TVtResourceString SDirEmptyText{"viewsession.sdiremptytext", "Enter path here"};
inline constexpr TVtResourceString SFileEmptyText{"viewsession.sfileemptytext", "Enter filename here"};
inline constexpr TVtResourceString SFinding{"viewsession.sfinding", "Searching"};
inline constexpr TVtResourceString SFindingDesc{"viewsession.sfindingdesc", "Searching for \"%s\""};
inline constexpr TVtResourceString SInfoConflictNone{"viewsession.sinfoconflictnone", "Conflict not found."};
inline constexpr TVtResourceString SInfoDiffNone{"viewsession.sinfodiffnone", "Difference not found."};
inline constexpr TVtResourceString SInfoExistsNone{"viewsession.sinfoexistsnone", "Existing item not found."};
inline constexpr TVtResourceString SInfoFind{"viewsession.sinfofind", "Selected %d occurrences."};
inline constexpr TVtResourceString SInfoFindNone{"viewsession.sinfofindnone", "Text \"%s\" not found."};
inline constexpr TVtResourceString SCompareNotDone{"viewsession.scomparenotdone", "Comparison not complete"};
inline constexpr TVtResourceString SInfoDirWrapped{"viewsession.sinfodirwrapped", "Search passed end of list."};
inline constexpr TVtResourceString SInfoFileWrapped{"viewsession.sinfofilewrapped", "Search passed end of file."};
inline constexpr TVtResourceString SConfirmSessionReopen{"viewsession.sconfirmsessionreopen",
                                                         "Session changed on disk.  Reopen?"};
inline constexpr TVtResourceString SWarnSessionDeleted{"viewsession.swarnsessiondeleted",
                                                       "Session no longer exists on disk."};
inline constexpr TVtResourceString SMergeTo{"viewsession.smergeto", "Merge to:"};
inline constexpr TVtResourceString SMergeLeft{"viewsession.smergeleft", "Left"};
inline constexpr TVtResourceString SMergeRight{"viewsession.smergeright", "Right"};
inline constexpr TVtResourceString SMergeOutput{"viewsession.smergeoutput", "Other:"};

inline constexpr TVtResourceString SSessionConfirmSave{"viewsession.sconfirmsave", "Save changes to session?"};
inline constexpr TVtResourceString SSessionConfirmSaveLocked{"viewsession.sconfirmsavelocked",
                                                             "Save changes to locked session?"};
inline constexpr TVtResourceString SSessionsNew{"viewsession.snew", "New"};
inline constexpr TVtResourceString SSessionsAutoSaved{"viewsession.sautosaved", "Auto-saved"};
inline constexpr TVtResourceString SSessionsShared{"viewsession.sshared", "Shared"};
inline constexpr TVtResourceString SSessionsToday{"viewsession.stoday", "Today"};
inline constexpr TVtResourceString SSessionsYesterday{"viewsession.syesterday", "Yesterday"};
inline constexpr TVtResourceString SSessionsDaysAgo{"viewsession.sdaysago", "%d days ago"};
inline constexpr TVtResourceString SSessionsOlder{"viewsession.solder", "More than 6 days ago"};
inline constexpr TVtResourceString STempFileLeft{"viewsession.stempfileleft",
                                                 "Temporary file %s lies outside the program's temporary folder "
                                                 "and was left in place."};

// ---------------------------------------------------------------------------
// The view

enum TSessionViewNeed : std::uint8_t {
  needViewEnableControls,
  needViewInsigIgnoredAction,
  needViewLog,
  needViewSessionStateSave,
  needViewToolbar
};
using TSessionViewNeeds = TVtSet<TSessionViewNeed>;

struct TMergeSideControls {
  std::array<TBevel*, 5> Spacers{};
  std::array<TUiRadioButton*, 3> Buttons{};  // by TMergeSide
  TUiLabel* Label = nullptr;
};

class TSessionView : public TDvView {
public:
  explicit TSessionView(TComponent* AOwner);
  ~TSessionView() override;

  // --- Design (found or made in Parented)
  TUiPopupMenu* ToolbarPopup = nullptr;
  TUiToolbar* Toolbar = nullptr;
  TUiTreeButton* SessionsCombo = nullptr;

  TDvLog* Log = nullptr;  // owned as a component
  std::unique_ptr<TMergeSideControls> MergeSideControls;
  bool CloseTabRequested = false;
  bool CloseWindowRequested = false;
  bool SessionsComboDirty = false;
  TDateTime SessionsComboDate = 0;
  // A file of this view's own, deleted when the view goes (see the head).
  std::string TempFileName;
  TJobContext* ActivateContext = nullptr;  // owned by descendants
  TJobContext* ChildContext = nullptr;     // while ChildFreshen runs
  TSessionViewNeeds SessionNeeds;
  bool PositionAtFirstDiff = false;
  bool CopyFileConfirmOff = false;

  // --- Handler table
  static const TDvViewHandlers Handlers;
  const TDvViewHandlers& GetHandlers() const override { return Handlers; }

  TVtPersistentClass ViewStateClass() const override { return &TSessionViewState::ClassRec; }
  TSessionViewState* GetViewState() const;
  // The class the view's session is made of: the view class's.
  virtual TSessionClass SessionClass() const;
  // The command of this view named Name + "Action"; nullptr when none.
  TUiAction* FindAction(std::string_view Name) const;

  // --- Overrides
  int GetImageIndex() override;
  int GetOverlayIndex() override;
  void Parented() override;
  void CloseQueryAllPrep() override;
  bool CloseQueryEx() override;
  void ChildView(const TFileSessionData& Data) override;
  void Clone(TSession* Source, bool CopyClipboard) override;
  void DirNew(const TDirSessionData& Data) override;
  void FileNew(const TFileSessionData& Data, TDirBaseSession* Dir) override;
  void New() override;
  void Open(TVtXMLElement* Node) override;
  void SessionChanged() override;
  void ActivateEx() override;
  void EnableControls() override;
  void PropChanged(void* Sender, std::int32_t Index) override;
  void PropsChangedEx(void* Sender) override;
  void RegisterEx() override;
  void UpdateDvCommands() override;
  TVtMRUStringList& DirMRUSpecs(TDirSide Side) const { return GetViewState()->GetDirMRUSpecs(Side); }
  TVtMRUStringList& FileMRUSpecs(TFileSide Side) const { return GetViewState()->GetFileMRUSpecs(Side); }

  // --- New virtual operations
  virtual void EnableControlsEx() {}
  virtual void SessionDlgApply();
  // Fills the Session Settings dialog before it shows; nothing here.
  virtual void SessionDlgInit(TSessionDialog& /*Dialog*/) {}
  // The page the Rules command opens the dialog on; nullptr: the first.
  virtual TSettingsFrameClass RulesFrameClass() const { return nullptr; }
  virtual void SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path);
  virtual void SessionUpdating(void* /*Sender*/, bool /*Begin*/) {}
  virtual TWinControl* GetMainControl(TFileSide /*Side*/) { return nullptr; }
  virtual void ChildCopyFile(TView* /*Child*/, TFileSide /*Side*/, TFileSide /*Side2*/) {}
  virtual void ChildCopyFileEnable(TView* /*Child*/) {}
  virtual void ChildDiffFile(TView* /*Child*/, bool /*Next*/, TFileSide /*Side*/) {}
  // Records the view's selection for a "Just selection" report; nothing here.
  virtual void ReportInitSel(TSessionReportState& /*State*/) {}
  // The kind's information and report dialogs; nullptr: none.
  virtual TInfoDialogClass InfoDialogClass() const { return nullptr; }
  virtual TReportDialogClass ReportDialogClass() const { return nullptr; }
  virtual void SwapExecute(void* Sender);
  virtual void InsigIgnoredExecute(void* Sender);
  void ReportExecute(void* Sender);
  void InfoExecute(void* Sender);
  virtual void SpecEditBrowse(void* /*Sender*/, const std::string& /*Text*/, TUiSpecKind /*Kind*/,
                              const TVtBrowseModalDoneProc& /*Done*/) {}
  virtual void SpecEditChange(void* /*Sender*/) {}
  virtual void SpecEditDropDown(void* /*Sender*/) {}
  virtual void AcceptClick(void* /*Sender*/) {}

  // --- Command handlers
  void SessionHomeExecute(void* Sender);
  void SessionsComboExecute(void* Sender);
  void SessionSaveExecute(void* Sender);
  void SessionSaveAsExecute(void* Sender);
  void SessionLockedExecute(void* Sender);
  void SessionClearExecute(void* Sender);
  void SessionEditExecute(void* Sender);
  void RulesExecute(void* Sender);
  void CompareParentsExecute(void* Sender);
  void MergeParentsExecute(void* Sender);
  void SameModIgnoredExecute(void* Sender);
  void ShowToolbarExecute(void* Sender);
  void ToolbarHideClick(void* Sender);
  void ToolbarListClick(void* Sender);
  // Opens the settings window on this view's commands.
  void CommandManagerClick(void* Sender);
  void ToolbarShowCaptionsClick(void* Sender);
  void MergeSideClick(void* Sender);

  // --- The sessions drop-down
  void SessionsComboDropDownInit(void* Sender);
  void SessionsComboGetCanSelect(void* Sender, TUiTreeNode* Node, bool& CanSelect);
  void SessionsComboSelect(void* Sender);
  // How often the drop-down's tree was built.
  int SessionsComboBuildCount() const { return FSessionsComboBuilds; }

  // --- Session operations
  // The Session Settings dialog over the session, on the page of FrameClass
  // (nullptr: the first); OK applies the pages, then SessionDlgApply.
  void SessionDlgAsync(TSettingsFrameClass FrameClass);
  void SessionAutoSave();
  void SessionSaveAs();
  void SessionManagerChanged(void* Sender);
  void ShowToolbarChanged();
  void UpdateLog();

  // --- Child views and parent folders
  // An open view of this pair whose parent folder session is this view's.
  bool FindChildView(TFileSessionData Data, TView*& View) const;
  void ChildFreshen(TView* Child, const std::array<IVfsEntry*, 3>& Entries);
  bool CloseIfNeeded();
  void ViewParents(TDirBaseSessionClass DirClass);
  // A new view of ViewClass: a tab of this window with ViewNewTab, else a
  // new main window.
  TView* AddTab(TViewClass AViewClass);

  // --- Toolbar parts
  TUiToolbar* AddToolbar(TWinControl* Parent, const TNotifyEvent& OnResize);
  TUiSpecComboBox* AddSpecEdit(TUiToolbar* Bar, bool IsDir, std::intptr_t Tag);
  // The tag AddSpecEdit gave the box (its side); -1 for another control.
  std::intptr_t SpecEditTag(const void* Combo) const;
  static void SpecUpdateTitles(TUiSpecComboBox& Combo, const std::string& Title, const std::string& Path,
                               const std::string& Suffix, IVfsEntry* Entry);
  void MergeSideInit(TUiToolbar* Bar);
  int MergeSideGetWidth() const;

  // --- Messages
  void ShowNoneMessage(const std::string& Msg, bool CheckComplete, bool Wrapped, const std::string& LinkCaption = {},
                       TNotifyEvent OnLinkClick = {});
  void ShowOtherNoneMessage(const std::string& Msg, bool CheckComplete, bool Wrapped,
                            const std::string& LinkCaption = {}, TNotifyEvent OnLinkClick = {});
  static void DiffEnable(TUiAction& Action, bool Next, bool HasMore, bool Conflict);

protected:
  // Hides the commands whose dialogs this view does not offer: report and
  // information.
  virtual void HideUnavailableCommands();

private:
  void SessionCancellingChanged(void* Sender);
  void SessionCaptionChanged(void* Sender);
  void SessionPropsChanged(void* Sender);
  void ApplySessionClassDefaults();
  void SaveUnderName();
  void SessionsComboAddTree(TUiTreeNode* Parent, TVtXMLElement* Folder, bool Shared);

  std::unique_ptr<TSession> FSession;
  std::vector<std::pair<const TComponent*, std::intptr_t>> FSpecEditTags;
  TVtXMLElement* FComboSelectNode = nullptr;
  int FSessionsComboBuilds = 0;
  bool FManagerListening = false;
  std::shared_ptr<bool> FSessionAlive = std::make_shared<bool>(true);
};

// ---------------------------------------------------------------------------
// Unit routines

// The session view of any main window (windows in list order, tabs in
// order) whose session is Session; nullptr when none.
TSessionView* SessionView(const TSession* Session);
// Two sides are the same: both entries given and the same entry; otherwise
// a missing path is the existing entry's, and the paths are equal (letter
// case counts).
bool SameEntries(IVfsEntry* EntryA, IVfsEntry* EntryB, const std::string& PathA, const std::string& PathB);

// Shows the session save-as dialog (TSessionSaveAsDialog) for View's
// session and calls Done with the chosen long name, only when confirmed.
extern std::function<void(TSessionView& View, std::function<void(const std::string& LongName)> Done)>
    DvSessionSaveAsDialog;
// Opens a folder comparison for the parent-folders commands: DirViewNew.
extern std::function<void(const TDirSessionData& Data, TView* Source)> DvSessionDirViewNew;
