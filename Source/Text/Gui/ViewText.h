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
#include "ViewTextSession.h"
#include "ViewTextStates.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class TBevel;
class TTextFindFrame;
class TUiMenuItem;
class TUiPanel;
class TUiPopupMenu;
class TUiSplitter;
class TUiThumbnail;
class TUiToolButton;
class TTextView;

inline constexpr TVtResourceString STextConflictSections{"viewtext.sconflictsections", "%d conflict section(s)"};
inline constexpr TVtResourceString STextDiffSections{"viewtext.sdiffsections", "%d difference section(s)"};
inline constexpr TVtResourceString STextMergeOutput{"viewtext.smergeoutput", "Text Merge Output"};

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
// (which the frame owns from then on); SetOnRefresh gives the frame's
// request to make its page again.
struct TTextWebFrameHooks {
  std::function<TWinControl*(TWinControl* Parent)> Create;
  std::function<void(TWinControl* Frame, const std::string& Address, const std::string& TempFile)> Init;
  std::function<void(TWinControl* Frame, TNotifyEvent OnRefresh)> SetOnRefresh;
};
void TextViewInstallWebFrames(TTextWebFrameHooks Hooks);
void TextViewRemoveWebFrames();

// The search proper (the text jobs' unit installs it): the find bar's
// request, the view's Find filled, after every side a replacement may
// change confirmed the edit. Without one a request searches nothing and the
// bar is told so.
using TTextFindRunner =
    std::function<void(TTextView& View, bool Next, bool FromBar, bool All, bool Replace, bool Prompt)>;
void TextViewSetFindRunner(TTextFindRunner Runner);

// The session class of each text view kind.
inline TSessionClass TextViewSessionClass(TSessionVerb Verb) { return TextSessionClassOf(Verb); }

class TTextView : public TFileView {
public:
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

  static const TDvViewHandlers Handlers;
  const TDvViewHandlers& GetHandlers() const override { return Handlers; }

  // --- Accessors
  TTextViewSession& TextSession() const { return *FTextSession; }
  TTextViewState* TextViewState() const;
  TSessionVerb Verb() const;
  bool IsEdit() const { return Verb() == verbEdit; }
  // Index 0 the main editor, 1 the details editor; nullptr for an absent side.
  TTextEditor* GetEditor(TFileSide Side, int Index) const;
  TTextEditor* GetCurEditor() const;
  bool GetShowCenter() const;
  bool GetShowDetails() const;
  bool GetShowSyntax() const;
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
  TFileSide PrevSide = fsLeft;
  // Set while an editor pushes its cursor, top row or widths to the others.
  int Syncing = 0;

  // --- Activation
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
  void DetailsPanelResize(void* Sender);
  void SplitterMoved(void* Sender);
  void CenterSplitterMoved(void* Sender);
  void OutputSplitterMoved(void* Sender);
  // The detached output window: the command posts the toggle.
  void OutputWindowExecute(void* Sender);
  void OutputWindowUpdate();
  TTextOutputForm* OutputForm() const { return FOutputForm; }
  // The output window's title: the session's caption, its modified mark and
  // "  [Text Merge Output]".
  std::string OutputFormCaption() const;

  // --- Session notices
  void SessionCountChanged(TTextViewScope Scope, int Index, int Delta);
  void SessionRangeChanged(TTextViewScope Scope, int First, int Last);
  void SessionMaxNumChanged(void* Sender);

  // --- Navigation and edit commands (the current editor's)
  void DiffSectionNextExecute(void* Sender);
  void DiffSectionPrevExecute(void* Sender);
  void ConflictSectionNextExecute(void* Sender);
  void ConflictSectionPrevExecute(void* Sender);
  void DiffNextExecute(void* Sender);
  void DiffPrevExecute(void* Sender);
  void DiffReplacedNextExecute(void* Sender);
  void DiffReplacedPrevExecute(void* Sender);
  void EditNextExecute(void* Sender);
  void EditPrevExecute(void* Sender);
  void ExistsNextExecute(void* Sender);
  void ExistsPrevExecute(void* Sender);
  void TakenLeftNextExecute(void* Sender);
  void TakenLeftPrevExecute(void* Sender);
  void TakenRightNextExecute(void* Sender);
  void TakenRightPrevExecute(void* Sender);
  // The navigation buttons' next and previous, by NavKind.
  void DiffItemNextExecute(void* Sender);
  void DiffItemPrevExecute(void* Sender);
  void GoLeftExecute(void* Sender);
  void GoRightExecute(void* Sender);
  void GoInputExecute(void* Sender);
  void GoOutputExecute(void* Sender);
  void GoNextExecute(void* Sender);
  void GoPrevExecute(void* Sender);
  void CopyRightExecute(void* Sender);
  void CopyLeftExecute(void* Sender);
  void CopyItemRightExecute(void* Sender);
  void CopyItemLeftExecute(void* Sender);
  void TakeLeftExecute(void* Sender);
  void TakeCenterExecute(void* Sender);
  void TakeRightExecute(void* Sender);
  void TakeItemLeftExecute(void* Sender);
  void TakeItemCenterExecute(void* Sender);
  void TakeItemRightExecute(void* Sender);
  void TakeLeftRightExecute(void* Sender);
  void TakeRightLeftExecute(void* Sender);
  void ConflictSectionOffNextExecute(void* Sender);

  // --- Panes: thumbnails, find bar, web previews (ViewTextPanes.cpp)
  // The overview strips: InThumbnail at the view's left edge (compare and
  // patch views, map rows), OutThumbnail at the output pane's (merge views,
  // output rows); nullptr where the kind has none.
  TUiThumbnail* InThumbnail = nullptr;
  TUiThumbnail* OutThumbnail = nullptr;
  TUiPopupMenu* ThumbnailPopup = nullptr;
  TUiMenuItem* ThumbnailScrollItem = nullptr;
  TUiMenuItem* ThumbnailHideItem = nullptr;
  // The find and replace bar at the top of the view, and the search it fills.
  TTextFindFrame* FindFrame = nullptr;
  TFileFind Find;
  // Per input side (left, right, center): the web preview's splitter and
  // frame (nullptr without previews).
  std::array<TUiSplitter*, 3> WebSplitters{};
  std::array<TWinControl*, 3> WebFrames{};
  std::int32_t WebBrowserRatio = 500;

  // Made by Parented once the editors exist.
  void CreatePanes();
  // The thumbnails' scrolling, repaint and visibility (ShowThumbnail).
  void ThumbnailsUpdate();
  void ShowThumbnailChanged();
  // The details pane's commands, kind and visibility, saved in the state.
  void ShowDetailsChanged(bool Show, TTextDetailsKind Kind);
  TTextDetailsKind GetDetailsKind() const;
  // The details editors show the current details kind.
  void DetailsKindUpdate();
  void ThumbnailGetColors(void* Sender, std::int64_t First, std::int64_t Last, TUiThumbnailColors& Colors);
  void ThumbnailGetPriority(void* Sender, int Column, TColor Color, int& Priority);
  void ThumbnailLock(void* Sender);
  void ThumbnailUnlock(void* Sender);
  void ThumbnailRequestMoveBy(void* Sender, std::int64_t Delta);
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
  void FindExecute(void* Sender);
  void ReplaceExecute(void* Sender);
  void FindNextExecute(void* Sender);
  void FindPrevExecute(void* Sender);
  // The find bar's requests.
  void FindFrameProcess(void* Sender, bool Next, bool FromBar, bool All, bool Replace, bool Prompt);
  void FindFrameProcessEx(std::vector<TFileSide> Sides, bool Next, bool FromBar, bool All, bool Replace,
                          bool Prompt);
  void FindFrameShowNew(void* Sender, std::string& Text);

  void WebBrowserExecute(void* Sender);
  void WebBrowserShow();
  // The page of Side: shown from its own address or a temporary copy; the
  // error text of a copy that could not be written (empty on success).
  std::string WebBrowserInit(TFileSide Side);
  void WebBrowserFrameRefresh(void* Sender);
  void WebBrowserSplitterMoved(void* Sender);
  void EditorPanelResize(void* Sender);
  // The previews beside (over/under) or below (side by side) the editors.
  void WebLayoutUpdate();

  // The present sides in the order left, right, center, output.
  std::vector<TFileSide> PresentSides() const;
  // False once the view is being destroyed (for work posted or confirmed later).
  std::shared_ptr<bool> AliveRef() const { return FAliveFlag; }
  TTextNavKind NavKind = navDiffSection;
  std::int32_t LeftRatio = 500;
  std::int32_t RightRatio = 333;
  std::int32_t OutputRatio = 500;
  // Designed widths of status panels 0 and 1 (0 in edit views).
  std::array<int, 2> StatusWidths{150, 300};
  // The detached output window was visible when the view's tab was left.
  bool OutputFormVisible = false;
  // Edit views: the window's results panel was visible when the tab was left.
  bool ResultsVisible = false;

private:
  void CreateEditors();
  // Activates the main editor of Side when the side is present.
  void GoTo(TFileSide Side);
  TTextEditor* CurMain() const;
  void RunMove(bool Next);

  std::unique_ptr<TTextViewSession> FTextSession;
  TTextOutputForm* FOutputForm = nullptr;  // owned as a component
  std::array<std::array<TTextEditor*, 2>, 4> FEditors{};
  bool FParented = false;
  std::shared_ptr<bool> FAliveFlag = std::make_shared<bool>(true);
};

class TTextCompareView : public TTextView {
public:
  static TViewClassRec ClassRec;
  using TTextView::TTextView;
  TVtPersistentClass ViewCommandsClass() const override;
  TVtPersistentClass ViewStateClass() const override;
  TSessionClass SessionClass() const override { return TextViewSessionClass(verbCompare); }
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
};

class TTextPatchView : public TTextView {
public:
  static TViewClassRec ClassRec;
  using TTextView::TTextView;
  TVtPersistentClass ViewCommandsClass() const override;
  TVtPersistentClass ViewStateClass() const override;
  TSessionClass SessionClass() const override { return TextViewSessionClass(verbPatch); }
};
