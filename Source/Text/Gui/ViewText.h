// The text views: TTextView is the file view of every text session and
// shows two or three input texts side by side and, in a merge, the output
// below them; one main and one details editor per present side
// (ViewTextEditor.h), a details pane under the panes, the status texts and
// the compare result in the status bar. Four kinds exist, one per session
// verb (compare, edit, merge, patch); the verb of the session decides at run
// time what differs, so the kinds only answer the class questions of the
// session view (commands, state and session class).
//
// Panes: the input panes side by side in InputPanel (left, center when the
// session has one, right), the details pane at the bottom of ComparePanel;
// a merge puts the output pane below the inputs. Rows and their counts come
// from the session's notices (count, range, compare information, job
// status), which the view passes to its editors in the order they arrive.
//
// Main thread only; reads of map rows that a job may change are made under
// the session lock.
#pragma once

#include "TextViewStates.h"
#include "ViewFile.h"
#include "ViewTextEditor.h"
#include "ViewTextSession.h"

#include <array>
#include <memory>
#include <string>

class TUiPanel;
class TUiSplitter;

inline constexpr TVtResourceString STextConflictSections{"viewtext.sconflictsections", "%d conflict section(s)"};
inline constexpr TVtResourceString STextDiffSections{"viewtext.sdiffsections", "%d difference section(s)"};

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

  // The present sides in the order left, right, center, output.
  std::vector<TFileSide> PresentSides() const;
  // False once the view is being destroyed (for work posted or confirmed later).
  std::shared_ptr<bool> AliveRef() const { return FAliveFlag; }
  TTextNavKind NavKind = navDiffSection;
  std::int32_t LeftRatio = 500;
  std::int32_t OutputRatio = 500;

private:
  void CreateEditors();
  void PaneLayout();
  void InputPanelResize(void* Sender);
  void MainPanelResize(void* Sender);
  // Activates the main editor of Side when the side is present.
  void GoTo(TFileSide Side);
  void SplitterMoved(void* Sender);
  void OutputSplitterMoved(void* Sender);
  void DetailsPanelResize(void* Sender);
  TTextEditor* CurMain() const;
  void RunMove(bool Next);

  std::unique_ptr<TTextViewSession> FTextSession;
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
