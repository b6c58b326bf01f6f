// The text views: TTextView is the file view of every text session and
// shows two or three input texts side by side and, in a merge, the output
// below them; one main and one details editor per present side
// (ViewTextEditor.h), a details pane under the panes, the status texts and
// the compare result in the status bar. Four kinds exist, one per session
// verb (compare, edit, merge, patch); the verb of the session decides at run
// time what differs, so the kinds only answer the class questions of the
// session view (commands, state and session class).
//
// Panes: the input panes in InputPanel (left, center when the session has
// one and it is shown, right), side by side or over/under as the file view's
// layout command says; the details pane at the bottom of ComparePanel; a
// merge puts the output pane below the inputs or, detached, into a window of
// its own (TTextOutputForm, ViewTextStates.h). The splitters divide the space
// by ratios in thousandths (LeftRatio, RightRatio, OutputRatio); a panel of
// no size keeps the old ratio. Rows and their counts come
// from the session's notices (count, range, compare information, job
// status), which the view passes to its editors in the order they arrive.
//
// Main thread only; reads of map rows that a job may change are made under
// the session lock.
#pragma once

#include "DvFileFind.h"
#include "TextViewStates.h"
#include "UiThumbnail.h"
#include "ViewFile.h"
#include "ViewTextEditor.h"
#include "ViewTextJobs.h"
#include "ViewTextSession.h"
#include "ViewTextStates.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TBevel;
class TTextFindFrame;
class TFileContent;
class TUiMenuItem;
class TUiPanel;
class TUiPopupMenu;
class TUiSimpleTreeView;
class TUiPopupMenu;
class TUiSplitter;
class TUiThumbnail;
class TUiToolButton;
class TTextView;
class TTimer;

inline constexpr TVtResourceString STextConflictSections{"viewtext.sconflictsections", "%d conflict section(s)"};
inline constexpr TVtResourceString STextDiffSections{"viewtext.sdiffsections", "%d difference section(s)"};
inline constexpr TVtResourceString STextBinaryDiffer{"viewtext.sbinarydiffer", "Binary files differ"};
inline constexpr TVtResourceString STextBinarySame{"viewtext.sbinarysame", "Binary files are the same"};
inline constexpr TVtResourceString STextMergeOutput{"viewtext.smergeoutput", "Text Merge Output"};
// The patch tree and go to line (ViewTextPatch.cpp, ViewTextGoTo.cpp).
inline constexpr TVtResourceString STextDiffFileNone{"viewtext.sdifffilenone", "Difference file not found."};
inline constexpr TVtResourceString STextPatchUnnamed{"viewtext.spatchunnamed", "File %d"};
inline constexpr TVtResourceString STextBookmarkNone{"viewtext.sbookmarknone", "Bookmark %d not found."};
inline constexpr TVtResourceString STextBookmarkHidden{"viewtext.sbookmarkhidden",
                                                       "Bookmark %d hidden by display filter."};
inline constexpr TVtResourceString STextLineNone{"viewtext.slinenone", "Line %d not found."};
inline constexpr TVtResourceString STextLineHidden{"viewtext.slinehidden", "Line %d hidden by display filter."};

// The default share of the input panel, in thousandths, of the left pane
// and (three panes) of the right pane, by which input files exist.
struct TTextPaneRatios {
  std::int32_t Left;
  std::int32_t Right;
};
TTextPaneRatios TextDefaultPaneRatios(bool ThreePanes, bool LeftExists, bool RightExists);

// Part of Whole in thousandths, clamped to 0 .. 1000; Old when Whole is not
// positive (a minimised or tiny window) instead of a division by zero.
std::int32_t TextRatioOf(int Part, int Whole, std::int32_t Old);

// The web preview frame of an input side (ViewTextPanes.cpp). The frame
// itself lives in a library the text views do not link, so a program that
// links it installs these (at start-up, like the other window hooks); with
// none installed the views make no previews. Create makes a hidden frame
// owned and parented by Parent; Init shows an address or a temporary file
// (which the frame owns from then on), as plain content (no scripts, no
// plugins, nothing from other machines) when PlainContent is set: a file
// that is no web page; SetOnRefresh gives the frame's request to make its
// page again.
struct TTextWebFrameHooks {
  std::function<TWinControl*(TWinControl* Parent)> Create;
  std::function<void(TWinControl* Frame, const std::string& Address, const std::string& TempFile, bool PlainContent)>
      Init;
  std::function<void(TWinControl* Frame, TNotifyEvent OnRefresh)> SetOnRefresh;
};
void TextViewInstallWebFrames(TTextWebFrameHooks Hooks);
void TextViewRemoveWebFrames();

// A position of a text view (ViewTextPos.cpp): the cursor of one editor,
// anchored on a line of a side so that it follows the line when the rows
// move (realignment, display filtering, edits). Con is the content of the
// side the position belongs to; AnchorCon the content whose line Pos.Line
// is (nullptr: Pos.Line is a map row, or an output row's map row); Details
// the details editor's. Pos.Line -1 holds no position. Trivially copyable,
// so that the edit stack may keep one in a block from std::malloc.
struct TTextViewPos {
  TFileContent* Con = nullptr;
  TFileContent* AnchorCon = nullptr;
  bool Details = false;
  TVtInteger2Pos Pos{-1, 0};
};
using PTextViewPos = TTextViewPos*;

// The refresh work a settings change leaves for the view's next settings
// pass (ViewTextProps.cpp), done in this order.
enum TTextViewNeed : std::uint8_t {
  needViewDetailsPanel,
  needViewDisplayFilterActions,
  needViewEditors,
  needViewFavorSide,
  needViewSessionState,
  needViewThumbnail,
  needViewWebLayout
};
using TTextViewNeeds = TVtSet<TTextViewNeed>;

// The command a navigation button runs for Kind, going to the next or the
// previous place (ViewTextPos.cpp).
const char* TextNavCommand(TTextNavKind Kind, bool Next);

// The session class of each text view kind.
inline TSessionClass TextViewSessionClass(TSessionVerb Verb) { return TextSessionClassOf(Verb); }

class TTextView : public TFileView {
public:
  // The Importance page.
  TSettingsFrameClass RulesFrameClass() const override;
  explicit TTextView(TComponent* AOwner);
  ~TTextView() override;

  // --- Design
  TUiPanel* MainPanel = nullptr;
  TUiPanel* ComparePanel = nullptr;
  TUiPanel* InputPanel = nullptr;
  TUiPanel* LeftPanel = nullptr;
  TUiPanel* CenterPanel = nullptr;
  TUiPanel* RightPanel = nullptr;
  TUiSplitter* Splitter = nullptr;
  TUiSplitter* CenterSplitter = nullptr;
  TUiPanel* DetailsPanel = nullptr;
  TUiSplitter* OutputSplitter = nullptr;
  TUiPanel* OutputPanel = nullptr;
  // Merge views: on the output path bar, toggles the detached output window.
  TUiToolButton* OutputWindowBtn = nullptr;
  // Merge views: the spacer before OutputWindowBtn, as wide as the button.
  TBevel* OutputBevel = nullptr;

  const TDvViewHandlers& GetHandlers() const override { return Handlers; }

  // --- Accessors
  TTextViewSession& TextSession() const { return *FTextSession; }
  TTextViewState* TextViewState() const;
  bool IsEdit() const { return Verb() == verbEdit; }
  // Index 0 the main editor, 1 the details editor; nullptr for an absent side.
  TTextEditor* GetEditor(TFileSide Side, int Index) const;
  TTextEditor* GetCurEditor() const;
  bool GetShowCenter() const;
  bool GetShowDetails() const;
  // ShowSyntaxHighlighting's check, as the last settings pass read it (the
  // editors ask for every coloured run they paint).
  bool GetShowSyntax() const { return FShowSyntax; }
  TWinControl* GetMainControl(TFileSide Side) override;
  int GetCurNum(TFileSide Side) override;
  std::string EditGroupToStr(int Group) override;
  // The panel an editor of Side goes into.
  TWinControl* EditorParent(TFileSide Side, bool Details) const;
  // The row colour conditions of a map row of an input side, of an output row.
  void UpdateMapConditions(TFileSide Side, int MapRow, TFileColorConditions& Conditions);
  void UpdateOutConditions(int OutRow, TFileColorConditions& Conditions);
  // Sides with an align-with mark (none until marks are made).
  TFileSides AlignWithSides;
  bool CurDetails = false;
  // Set while an editor pushes its cursor, top row or widths to the others.
  int Syncing = 0;

  // --- Activation
  // The focus moved: the current side follows it (the detached output
  // window, an editor, a path field, a web preview); anything else keeps it.
  void ActiveChanged() override;
  void SetCur(TFileSide Side, bool Details);
  TTextEditor* ActivateEditor(TFileSide Side, bool Details);

  // --- Overrides
  void Parented() override;
  void SessionCompareInfoChanged(void* Sender) override;
  void SessionConNeedsSaveChanged(void* Sender, TFileSide Side) override;
  void SessionJobStatusChanged(void* Sender) override;
  void SessionUpdating(void* Sender, bool Begin) override;
  void BeforeSessionDisable() override;
  void EnableControlsEx() override;
  // After the commands store applied its keys: the "other side" commands
  // show the key of the copy they stand for, unless the store gives them one.
  void EnableControls() override;
  void UpdateLayout() override;
  void SpecBarInit(TFileSide Side) override;
  void SpecBarUpdateWidth(TFileSide Side, int& Width) override;
  void SetDisabled(bool Value) override;
  void Deactivate() override;
  void Reactivate() override;
  void ChangeScale(int M, int D) override;

  // --- Layout (the panels' resizes and the splitters' moves)
  void MainPanelResize(void* Sender);
  void InputPanelResize(void* Sender);
  TTextOutputForm* OutputForm() const { return FOutputForm; }

  // --- Navigation and edit commands (the current editor's)
  void DiffSectionNextExecute(void* Sender);
  void ConflictSectionNextExecute(void* Sender);
  void TakeRightExecute(void* Sender);

  // --- Text jobs (ViewTextJobCommands.cpp): whole-file conversions,
  // Isolate, Apply Patch, the find bar's searches and the conversion before
  // a side is saved, run as jobs (ViewTextJobs.h).
  // A conversion of the current side, in a delayed "Converting" dialog once
  // the side's main editor confirmed the edit.
  void CmdConvert(TTextViewConvertKind Kind);
  // Runs the patch tool in a busy dialog: with File that file is patched,
  // else the patch applies below Dir; a non-zero exit shows its output.
  void ApplyPatchRun(const std::string& Dir, const std::string& File);
  // A search of Find: every side of Sides confirms the edit first (replace),
  // then a selection matching exactly is replaced (plain Replace), then one
  // job runs in a delayed "Searching" dialog.
  void FindFrameProcessEx(std::vector<TFileSide> Sides, bool Next, bool FromBar, bool All, bool Replace,
                          bool Prompt);
  // "Replace this occurrence?" after a prompt job's hit: Kind 2 or 3 going
  // forward, 1 or 3 continuing.
  void ReplacePrompt(int Kind);
  void SessionConSaving(void* Sender, TFileSide Side, bool IsTemp, bool Before) override;
  // The search object the find jobs read; filled from the find bar.
  TFileFind Find;
  // A find-in-files hit waiting for the left side to load (Line -1: none).
  struct TPendingHit {
    int Line = -1;
    int Col = 0;  // UTF-16
    int Len = 0;
  } PendingHit;
  void ApplyPendingHit();
  // --- Patch tree (ViewTextPatch.cpp): a patch of several files shows them
  // in a tree above the panes (ViewTextPatch.h); the current file is the
  // item the session shows, and the difference-file commands step through
  // the files.
  TUiSimpleTreeView* PatchTreeView = nullptr;  // owned as a component
  // A file was picked while the session was processing: applied at its end.
  bool PatchSelectPending = false;
  void PatchDiffFile(bool Next);
  void DiffFileNextExecute(void* Sender) override;
  void DiffFilePrevExecute(void* Sender) override;

  // --- Go to line and bookmarks (ViewTextGoTo.cpp). Bookmarks are map rows
  // the text map keeps (ten, -1 unset); messages go to the message bar.
  // Moves the editor of Side to line Line, display column Column (1-based),
  // or shows why not.
  void GoToLine(TFileSide Side, int Line, int Column);
  // A find-in-files hit: selects the match (MatchIndex and MatchLen in bytes
  // of LineStr) on the left side's 0-based Line, once the side has loaded.
  void FindInFile(const TVtFindDef& Def, int Line, int MatchIndex, int MatchLen, const std::string& LineStr);
  void BookmarkToggle(int N);
  void BookmarkGoTo(int N);
  // --- Commands: editing, copy and take, marks, align with, paste,
  // compare to clipboard, version control, zoom, keys and the rules that
  // show, enable and check every text command (ViewTextCommands.cpp)
  // Per input side the first and last map row of its align-with mark
  // (valid for the sides in AlignWithSides).
  std::array<std::int32_t, 3> AlignWithFirst{};
  std::array<std::int32_t, 3> AlignWithLast{};
  // Marks the current rows of the current side, or removes the mark when
  // the side carries exactly these rows.
  void AlignWithClick(void* Sender);
  // Realigns the marked rows with the current rows (a job in a busy dialog).
  void AlignWithMarkedClick(void* Sender);
  void AlignWithCancelClick(void* Sender);
  // The current side's current rows as map rows: the selection's first and
  // last, else the cursor row twice.
  void AlignWithGet(std::int32_t& First, std::int32_t& Last);
  TFileAlignWithState AlignWithState();
  // Whether MapRow lies in Side's mark.
  bool AlignWithMarked(TFileSide Side, std::int32_t MapRow) const;
  // A text editor has the focus, or no text field has it (a toolbar, the
  // tab bar, nothing): the editing commands then act on the current editor.
  // The row commands (take, copy to a side, conflict, isolate, bookmarks)
  // follow the current side and row whatever has the focus.
  bool GetEditActive() override;
  bool IsShortcut(std::uint16_t Key, TShiftState Shift) override;
  bool AppCommandRun(int Command) override;
  void SwapExecute(void* Sender) override;
  // The new view's right-side title of Compare Selection to Clipboard.
  static std::string SelectionTitle(TDateTime Time);
  // --- Panes: thumbnails, find bar, web previews (ViewTextPanes.cpp)
  // The overview strips: InThumbnail at the view's left edge (compare and
  // patch views, map rows), OutThumbnail at the output pane's (merge views,
  // output rows); nullptr where the kind has none.
  TUiThumbnail* InThumbnail = nullptr;
  TUiThumbnail* OutThumbnail = nullptr;
  TUiPopupMenu* ThumbnailPopup = nullptr;
  TUiMenuItem* ThumbnailScrollItem = nullptr;
  // The find and replace bar at the top of the view; it fills Find.
  TTextFindFrame* FindFrame = nullptr;
  // Per input side (left, right, center): the web preview's splitter and
  // frame (nullptr without previews).
  std::array<TUiSplitter*, 3> WebSplitters{};
  std::array<TWinControl*, 3> WebFrames{};
  std::int32_t WebBrowserRatio = 500;

  TTextDetailsKind GetDetailsKind() const;
  void ThumbnailGetColors(void* Sender, std::int64_t First, std::int64_t Last, TUiThumbnailColors& Colors);
  void ThumbnailGetPriority(void* Sender, int Column, TColor Color, int& Priority);
  void ThumbnailRequestMoveTo(void* Sender, std::int64_t Item);
  void ThumbnailScrollClick(void* Sender);
  void ThumbnailHideClick(void* Sender);
  // From the editors: the cursor moved, the page scrolled.
  void ThumbnailCurChanged(TTextEditor* Editor);
  void ThumbnailPageChanged(TTextEditor* Editor);
  // The displayed input row for map row Item (a thumbnail click): the
  // nearer of the displayed rows around it.
  std::int32_t ThumbnailMapToRow(std::int64_t Item) const;

  // The view became active: the find bar refreshes its buttons.
  void ActivateEx() override;

  // Edits reach shown previews once the typing pauses (WebEditTimer, 500
  // ms); a copy that cannot be written then shows no page, without a box.
  void SessionEditCompleted(void* Sender) override;
  void WebBrowserSplitterMoved(void* Sender);

  // --- Positions and pop-ups (ViewTextPos.cpp). The cursor and the scroll
  // position are stored before the session drops its rows (SessionStorePos)
  // and applied again once rows are back (SessionRestorePos), anchored on
  // a line; an undo or redo applies the position its group stored. The
  // browse-mode pop-up of the navigation buttons picks NavKind; the
  // filtered-gap pop-up expands or collapses a gap hidden by the filter.
  TTextViewPos TopPos;
  int TopOffset = 0;
  bool TopStored = false;
  // A zeroed record from std::calloc (the edit stack frees it) for Side,
  // without anchor; nullptr when out of memory.
  PTextViewPos PosCreate(TFileSide Side);
  void PosInitEx(TTextViewPos& P, TFileSide Side, bool Details);
  void PosInit(TTextViewPos& P);
  // Moves the position's editor there; false (nothing moves) when the side
  // has no rows or the anchor line is gone.
  bool PosApply(const TTextViewPos& P);
  void PosClear();
  // Runs an editor's handling of a key, a click or the wheel (Input); when
  // the session's jobs were running and Editor's cursor or scroll position
  // moved, the stored position is dropped, so that the end of the jobs does
  // not take the user back.
  void UserInput(TTextEditor* Editor, const std::function<void()>& Input);
  void SessionStorePos(void* Sender) override;
  void SessionRestorePos(void* Sender) override;
  void SessionRestoreEditPos(void* Sender, void* Data) override;
  TUiPopupMenu* NavPopup = nullptr;  // owned as a component
  TUiPopupMenu* GapPopup = nullptr;  // owned as a component; none in edit views
  TUiMenuItem* GapCollapseItem = nullptr;
  TUiMenuItem* GapExpandItem = nullptr;
  TUiMenuItem* GapShowBarsItem = nullptr;
  void NavListClick(void* Sender);
  void GapListClick(void* Sender);

  // --- Settings changes (ViewTextProps.cpp). A change of the preferences,
  // the file colours, the view state or the session's settings only adds
  // to TextNeeds; the settings pass (PropsChangedEx) does the work once, so
  // that a batch of changes refreshes each editor once. The pane toggles
  // and the details pane's pop-up store their state and ask for the pass.
  TTextViewNeeds TextNeeds;
  // How often EnableEditor ran.
  int EnableEditorCount = 0;
  void PropChanged(void* Sender, std::int32_t Index) override;
  void PropsChangedEx(void* Sender) override;
  void SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path) override;
  void ShowThumbnailChanged();
  // The details pane's commands, kind and visibility, saved in the state.
  void ShowDetailsChanged(bool Show, TTextDetailsKind Kind);
  // The pop-ups of the details editors (in merge views the input sides'
  // InputDetailsEditPopup) and of the center pane's main editor; their
  // items are made as they open (nullptr where the view has none).
  TUiPopupMenu* DetailsEditPopup = nullptr;       // owned as a component
  TUiPopupMenu* InputDetailsEditPopup = nullptr;  // owned as a component
  TUiPopupMenu* CenterEditPopup = nullptr;        // owned as a component
  void DetailsShowRulerClick(void* Sender);

  // The present sides in the order left, right, center, output.
  std::vector<TFileSide> PresentSides() const;
  // False once the view is being destroyed (for work posted or confirmed later).
  std::shared_ptr<bool> AliveRef() const { return FAliveFlag; }
  TTextNavKind NavKind = navDiffSection;
  std::int32_t LeftRatio = 500;
  std::int32_t RightRatio = 333;
  std::int32_t OutputRatio = 500;

protected:
  // The view's handler table; a subclass's own table chains to it.
  static const TDvViewHandlers Handlers;

private:
  static const TDvViewHandler HandlerItems[];

  // --- Accessors
  TSessionVerb Verb() const;
  TFileSide PrevSide = fsLeft;

  // --- Layout (the panels' resizes and the splitters' moves)
  // The detached output window: the command posts the toggle.
  void OutputWindowExecute(void* Sender);
  void DetailsPanelResize(void* Sender);
  void SplitterMoved(void* Sender);
  void CenterSplitterMoved(void* Sender);
  void OutputSplitterMoved(void* Sender);
  void OutputWindowUpdate();
  // The output window's title: the session's caption, its modified mark and
  // "  [Text Merge Output]".
  std::string OutputFormCaption() const;

  // --- Session notices
  void SessionCountChanged(TTextSessionScope Scope, int Index, int Delta);
  void SessionRangeChanged(TTextSessionScope Scope, int First, int Last);
  void SessionMaxNumChanged(void* Sender);

  // --- Navigation and edit commands (the current editor's)
  void DiffSectionPrevExecute(void* Sender);
  void DiffNextExecute(void* Sender);
  void EditNextExecute(void* Sender);
  void ExistsPrevExecute(void* Sender);
  void GoLeftExecute(void* Sender);
  void GoRightExecute(void* Sender);
  void GoInputExecute(void* Sender);
  void GoOutputExecute(void* Sender);
  void GoNextExecute(void* Sender);
  void GoPrevExecute(void* Sender);
  void TakeLeftExecute(void* Sender);
  void TakeItemRightExecute(void* Sender);
  void TakeLeftRightExecute(void* Sender);
  void ConflictSectionOffNextExecute(void* Sender);
  void ConflictSectionPrevExecute(void* Sender);
  void DiffPrevExecute(void* Sender);
  void DiffReplacedNextExecute(void* Sender);
  void DiffReplacedPrevExecute(void* Sender);
  void EditPrevExecute(void* Sender);
  void ExistsNextExecute(void* Sender);
  void TakenLeftNextExecute(void* Sender);
  void TakenLeftPrevExecute(void* Sender);
  void TakenRightNextExecute(void* Sender);
  void TakenRightPrevExecute(void* Sender);
  // The navigation buttons' next and previous, by NavKind.
  void DiffItemNextExecute(void* Sender);
  void DiffItemPrevExecute(void* Sender);
  void CopyRightExecute(void* Sender);
  void CopyLeftExecute(void* Sender);
  void CopyItemRightExecute(void* Sender);
  void CopyItemLeftExecute(void* Sender);
  void TakeCenterExecute(void* Sender);
  void TakeItemLeftExecute(void* Sender);
  void TakeItemCenterExecute(void* Sender);
  void TakeRightLeftExecute(void* Sender);

  // --- Text jobs (ViewTextJobCommands.cpp)
  void IsolateExecute(void* Sender);
  // A replacement rule from the current editor's selection (or the character
  // at the cursor): the replacement-item dialog, prefilled with what the
  // session proposes, adds it to the rules.
  void ReplacementExecute(void* Sender);
  void TrimTrailWSExecute(void* Sender);
  void LeadSpaceToTabExecute(void* Sender);
  void TabToSpaceExecute(void* Sender);
  void ToWindowsExecute(void* Sender);
  void ToUnixExecute(void* Sender);
  void ToMacExecute(void* Sender);
  void ApplyPatchExecute(void* Sender);
  // The editor's current rows onto rows of their own, as one "Isolate" step.
  void CmdIsolate(TTextEditor* Editor);
  // Replaces the editor's selection (the current match) by the search's
  // replacement; going back the cursor stays at the insertion's start.
  void CmdReplace(TTextEditor* Editor, bool Next);
  void ApplyPatchCompleted(void* Sender);

  // --- Patch tree (ViewTextPatch.cpp)
  // After a processing ended: builds the tree when there is none (more than
  // one item) and applies a pending pick.
  void PatchJobStatusChanged();
  void PatchTreeBuild();
  void PatchTreeViewCurChanged(void* Sender);
  // The focus cycle's steps into and out of the tree (right, tree, left);
  // false when the step is not one of them.
  bool PatchFocusStep(bool Next);
  // The patch is read again: the tree goes (built anew afterwards).
  void SessionPatchChanged();
  // Frees the tree at once, its handler first (the view's destructor).
  void PatchTreeDestroy();

  // --- Go to line and bookmarks (ViewTextGoTo.cpp)
  void GoToExecute(void* Sender);
  void FindInFilesExecute(void* Sender);
  void BookmarkClearExecute(void* Sender);
  void BookmarkToggle0Execute(void*) { BookmarkToggle(0); }
  void BookmarkToggle1Execute(void*) { BookmarkToggle(1); }
  void BookmarkToggle2Execute(void*) { BookmarkToggle(2); }
  void BookmarkToggle3Execute(void*) { BookmarkToggle(3); }
  void BookmarkToggle4Execute(void*) { BookmarkToggle(4); }
  void BookmarkToggle5Execute(void*) { BookmarkToggle(5); }
  void BookmarkToggle6Execute(void*) { BookmarkToggle(6); }
  void BookmarkToggle7Execute(void*) { BookmarkToggle(7); }
  void BookmarkToggle8Execute(void*) { BookmarkToggle(8); }
  void BookmarkToggle9Execute(void*) { BookmarkToggle(9); }
  void BookmarkGoTo0Execute(void*) { BookmarkGoTo(0); }
  void BookmarkGoTo1Execute(void*) { BookmarkGoTo(1); }
  void BookmarkGoTo2Execute(void*) { BookmarkGoTo(2); }
  void BookmarkGoTo3Execute(void*) { BookmarkGoTo(3); }
  void BookmarkGoTo4Execute(void*) { BookmarkGoTo(4); }
  void BookmarkGoTo5Execute(void*) { BookmarkGoTo(5); }
  void BookmarkGoTo6Execute(void*) { BookmarkGoTo(6); }
  void BookmarkGoTo7Execute(void*) { BookmarkGoTo(7); }
  void BookmarkGoTo8Execute(void*) { BookmarkGoTo(8); }
  void BookmarkGoTo9Execute(void*) { BookmarkGoTo(9); }

  // --- Commands (ViewTextCommands.cpp)
  void CheckInExecute(void* Sender);
  void CheckOutExecute(void* Sender);
  void UndoCheckOutExecute(void* Sender);
  void AlignWithExecute(void* Sender);
  void FavorLeftExecute(void* Sender);
  void FavorRightExecute(void* Sender);
  void ShowItemNumExecute(void* Sender);
  void WordWrapExecute(void* Sender);
  void OverwritingExecute(void* Sender);
  void ShowRulerExecute(void* Sender);
  void ConflictExecute(void* Sender);
  void IgnoredExecute(void* Sender);
  void PasteExecute(void* Sender);
  void CompareToClipboardExecute(void* Sender);
  void ZoomExecute(void* Sender);
  void ZoomLeftExecute(void* Sender);
  void ZoomRightExecute(void* Sender);
  // The info bars' texts, the editors' disjoint mode and the commands.
  void AlignWithChanged();
  // The enabling rules of the text commands (EnableControlsEx runs them
  // after the file view's).
  void EnableTextCommands();
  // The left pane's size plus Delta pixels.
  void Zoom(int Delta);
  // Before the Edit menu opens (Sender the menu item): its items for the
  // marks at the top (the command module's Edit refresh first).
  // An editor's pop-up opening: its align-with items.
  void EditPopupPopup(void* Sender);
  void AlignWithListClick(void* Sender);
  void ShowSyntaxHighlightingExecute(void* Sender);
  void CopySideExecute(void* Sender);
  void CopyItemSideExecute(void* Sender);
  void IncreaseIndentExecute(void* Sender);
  void DecreaseIndentExecute(void* Sender);
  void CutExecute(void* Sender);
  void CopyExecute(void* Sender);
  void DeleteExecute(void* Sender);
  void DeleteItemExecute(void* Sender);
  void DeleteItemBeginExecute(void* Sender);
  void DeleteItemEndExecute(void* Sender);
  void DeleteWordExecute(void* Sender);
  void DeleteWordBeginExecute(void* Sender);
  void DeleteWordEndExecute(void* Sender);
  void InsertItemBeforeExecute(void* Sender);
  void InsertItemAfterExecute(void* Sender);
  void SelectAllExecute(void* Sender);
  void SelectSectionExecute(void* Sender);

  // --- Panes: thumbnails, find bar, web previews (ViewTextPanes.cpp)
  void FindExecute(void* Sender);
  void ReplaceExecute(void* Sender);
  void FindNextExecute(void* Sender);
  void FindPrevExecute(void* Sender);
  void WebBrowserExecute(void* Sender);
  TUiMenuItem* ThumbnailHideItem = nullptr;
  // Made by Parented once the editors exist.
  void CreatePanes();
  void ThumbnailLock(void* Sender);
  void ThumbnailUnlock(void* Sender);
  void ThumbnailRequestMoveBy(void* Sender, std::int64_t Delta);
  // The find bar's requests: Find filled, the sides a replacement may change
  // listed for FindFrameProcessEx (the text jobs).
  void FindFrameProcess(void* Sender, bool Next, bool FromBar, bool All, bool Replace, bool Prompt);
  void FindFrameShowNew(void* Sender, std::string& Text);
  void WebBrowserShow();
  // The page of Side: shown from its own address or a temporary copy; the
  // error text of a copy that could not be written (empty on success).
  std::string WebBrowserInit(TFileSide Side);
  void WebBrowserFrameRefresh(void* Sender);
  // The sides were swapped: shown previews show their new sides' pages.
  void WebBrowserSwapped();
  void WebEditTimerTimer(void* Sender);
  TTimer* WebEditTimer = nullptr;
  void EditorPanelResize(void* Sender);
  // The previews beside (over/under) or below (side by side) the editors.
  void WebLayoutUpdate();

  // --- Positions and pop-ups (ViewTextPos.cpp)
  int TopHorz = 0;
  void SessionStoreTopPos();
  void NavClick(void* Sender);
  void NavNextClick(void* Sender);
  void NavPrevClick(void* Sender);
  void GapExpandedClick(void* Sender);
  void GapShowBarsClick(void* Sender);

  // --- Settings changes (ViewTextProps.cpp)
  // Applies the preferences, colours, fonts and view state to one editor.
  void EnableEditor(TTextEditor* Editor);
  // Scrolling, repaint and visibility (ShowThumbnail) of one strip.
  void EnableThumbnail(TUiThumbnail* Thumbnail);
  // The navigation buttons of the main editors run the commands Next and
  // Prev and show their hints.
  void SetNav(const char* Next, const char* Prev);
  std::string NavNextCommand;
  std::string NavPrevCommand;
  void ShowCenterChanged();
  void ShowThumbnailExecute(void* Sender);
  void ShowCenterExecute(void* Sender);
  void ShowTextDetailsExecute(void* Sender);
  void ShowHexDetailsExecute(void* Sender);
  void ShowAlignDetailsExecute(void* Sender);
  // Toggles the session state's ShowContext and shows the rows again.
  void ShowContextExecute(void* Sender);
  void CreatePropsPopups();
  void CenterEditListClick(void* Sender);
  void CenterHideClick(void* Sender);
  void DetailsEditListClick(void* Sender);
  void DetailsTextClick(void* Sender);
  void DetailsHexClick(void* Sender);
  void DetailsAlignClick(void* Sender);
  void DetailsShowWSClick(void* Sender);
  void DetailsHideClick(void* Sender);

  // --- Layout state
  // Designed widths of status panels 0 and 1 (0 in edit views).
  std::array<int, 2> StatusWidths{150, 300};
  // The detached output window was visible when the view's tab was left.
  bool OutputFormVisible = false;
  // Edit views: the window's results panel was visible when the tab was left.
  bool ResultsVisible = false;

  void CreateEditors();
  // The pop-up menus, bound to the main editors (ViewTextPos.cpp).
  void CreatePopups();
  // Activates the main editor of Side when the side is present.
  void GoTo(TFileSide Side);
  TTextEditor* CurMain() const;
  void RunMove(bool Next);

  std::unique_ptr<TTextViewSession> FTextSession;
  TTextOutputForm* FOutputForm = nullptr;  // owned as a component
  std::array<std::array<TTextEditor*, 2>, 4> FEditors{};
  bool FParented = false;
  bool FShowSyntax = false;
  std::shared_ptr<bool> FAliveFlag = std::make_shared<bool>(true);
};

class TTextCompareView : public TTextView {
public:
  static TViewClassRec ClassRec;
  using TTextView::TTextView;
  TVtPersistentClass ViewCommandsClass() const override;
  TVtPersistentClass ViewStateClass() const override;
  TSessionClass SessionClass() const override { return TextViewSessionClass(verbCompare); }
  TInfoDialogClass InfoDialogClass() const override;
  TReportDialogClass ReportDialogClass() const override;
  // The current editor's selected rows as map ranges; no selection when it
  // has none, so "Just selection" is not offered.
  void ReportInitSel(TSessionReportState& State) override;

private:
  TReportSelection FReportSelection;  // what the last report was given
};

class TTextEditView : public TTextView {
public:
  static TViewClassRec ClassRec;
  using TTextView::TTextView;
  TVtPersistentClass ViewCommandsClass() const override;
  TVtPersistentClass ViewStateClass() const override;
  TSessionClass SessionClass() const override { return TextViewSessionClass(verbEdit); }
};

class TTextMergeView : public TTextView {
public:
  static TViewClassRec ClassRec;
  using TTextView::TTextView;
  TVtPersistentClass ViewCommandsClass() const override;
  TVtPersistentClass ViewStateClass() const override;
  TSessionClass SessionClass() const override { return TextViewSessionClass(verbMerge); }
  TInfoDialogClass InfoDialogClass() const override;
};

class TTextPatchView : public TTextView {
public:
  static TViewClassRec ClassRec;
  using TTextView::TTextView;
  TVtPersistentClass ViewCommandsClass() const override;
  TVtPersistentClass ViewStateClass() const override;
  TSessionClass SessionClass() const override { return TextViewSessionClass(verbPatch); }
};
