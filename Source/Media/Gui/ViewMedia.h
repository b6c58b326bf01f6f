// The media view: the tab of a Media Compare session. The tag rows of both
// sides in two synchronised tree columns ("Name", "Value"; a row a side
// lacks is hatched there), a details panel under them with the full,
// coloured value text of the cursor row on each side (one to five lines,
// then a scroll bar), and a player under each tree (MediaPlayer.h).
//
// The current control is one of four: a side's tree or its details list
// (CurSide and DetailsActive); it follows the focus. The trees move and
// scroll together; the other side's tree and list are dimmed.
//
// Opening a value as a comparison (a double click) gives the new tab's side
// its own stream: a copy of the bytes, or a read handle of its own on the
// audio payload file; the media side keeps its stream.
//
// The players get only the sides' local read files, and are closed before a
// reload, a swap and the tab's end. Find runs as a job (ViewMediaFind.h).
//
// Main thread only; the session's map is read under its lock where a job
// may run.
#pragma once

#include "DvColors.h"
#include "DvFileFind.h"
#include "FrameFileFind.h"
#include "MediaSession.h"
#include "MediaViewStates.h"
#include "UiMapListBox.h"
#include "UiMapTreeView.h"
#include "ViewFile.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TMediaPlayer;
class TMediaView;
class TUiPanel;
class TUiSplitter;
class TUiMenuItem;

// The font definition of the tag lists in the file colours.
inline constexpr std::int32_t MediaTagFontIndex = 104;
// The info bar's item after the file view's eight: the tag container.
inline constexpr int MediaInfoTagKind = 8, MediaInfoCount = 9;
// Both sides, in order.
inline constexpr TFile2Side MediaSides[] = {fsLeft, fsRight};
// At most this many lines of a value show in a details list.
inline constexpr int MediaDetailsMaxLines = 5;

// "Flac", "ID3v1", "ID3v2.2", "ID3v2.3", "ID3v2.4", "MP4", or empty.
std::string MediaTagKindStr(TMediaTagKind Kind);
// The share of the left pane (per mille) when it does not come from the
// view state: even when both sides or neither exist, else toward the one.
std::int32_t MediaDefaultLeftRatio(bool LeftExists, bool RightExists);

// The tag tree of one side: column 0 the names, column 1 the values.
class TMediaEditor : public TUiMapTreeView {
public:
  TMediaEditor(TMediaView& AView, TFile2Side ASide);

  TMediaView& View() const { return *FView; }
  TFile2Side Side() const { return FSide; }

  std::string GetColTextEx(PVtNode ANode, int ARow, int AHdr, int ACol, int AWidth) override;
  TUiDrawSegDynArray GetColSegs(PVtNode ANode, int ARow, int AHdr, int ACol) override;
  void DrawColPrep(PVtNode ANode, int ARow, int AHdr, int ACol) override;
  TVtSides GetSearchSides(PVtNode ANode) override;
  void SearchStrChanged() override;
  void NotifyEx(TUiTreeChangedNeed ANeed) override;
  void BodyHeightChanged() override;
  void ColsChanged() override;
  void TrackEnd() override;
  void VScrollUpdate() override;

  // The next (previous) difference, or row this side has, after the cursor;
  // wrapping only with the preference, the message either way.
  void CmdMoveToDiffItem(bool Next);
  void CmdMoveToExists(bool Next);

private:
  TMediaView* FView;
  TFile2Side FSide;
};

// The details list of one side: the cursor row's value, one item per line.
class TMediaDetailsEditor : public TUiMapListBox {
public:
  TMediaDetailsEditor(TMediaView& AView, TFile2Side ASide);

  TFile2Side Side() const { return FSide; }

  void DrawPrep(int AItem) override;
  TUiDrawSegDynArray GetSegs(int AItem) override;
  void NotifyEx(TUiListChangedNeed ANeed) override;

private:
  TMediaView* FView;
  TFile2Side FSide;
};

// The media find bar: its options in the media find state.
class TMediaFindFrame : public TFileFindFrame {
public:
  using TFileFindFrame::TFileFindFrame;
  TFileFindState& State() const override;
};

class TMediaView : public TFileView {
public:
  explicit TMediaView(TComponent* AOwner);
  ~TMediaView() override;

  // --- Design
  TUiPanel* ComparePanel = nullptr;
  TUiPanel* MainPanel = nullptr;
  TUiPanel* LeftPanel = nullptr;
  TUiSplitter* Splitter = nullptr;
  TUiPanel* RightPanel = nullptr;
  TUiPanel* DetailsPanel = nullptr;
  TUiMenuItem* DetailsHideItem = nullptr;
  TMediaFindFrame* FindFrame = nullptr;
  std::array<TMediaEditor*, 2> Editors{};
  std::array<TMediaDetailsEditor*, 2> DetailsEditors{};
  std::array<TMediaPlayer*, 2> Players{};

  // --- Run-time state
  // Per side, the lines of the current row's value.
  std::array<std::vector<TUiDrawSegDynArray>, 2> DetailsLines;
  TFileFind Find;
  std::int32_t LeftRatio = 500;
  bool DetailsActive = false;

  // --- Accessors
  TMediaCompareSession* GetSession() const;
  TMediaViewState* MediaViewState() const;
  TFile2Side CurSide2() const { return CurSide == fsRight ? fsRight : fsLeft; }
  TMediaEditor* CurEditor() const { return Editors[CurSide2()]; }
  std::shared_ptr<bool> AliveRef() const { return FAlive; }
  TWinControl* GetMainControl(TFileSide Side) override;
  int GetSpecInfoBarCount() override { return MediaInfoCount; }
  bool GetShowDetails();
  // The colour conditions of a row on a side; Row -1 (the details lists)
  // gives only the row's differences.
  TFileColorConditions GetConditions(TFile2Side Side, PVtNode Node, int Row);
  // Background, font colour and style of a cell or details line.
  void DrawPrep(TFile2Side Side, PVtNode Node, TCanvas& Canvas, TFileColorConditions Conditions);

  // --- Current control
  void SetCur(TFile2Side Side, bool Details);
  void ActivateEditor(TFile2Side Side, bool Details);
  void ActivateCur() { ActivateEditor(CurSide2(), DetailsActive); }

  // --- Synchronisation (from the controls)
  void EditorCurChanged(TMediaEditor& Source);
  void EditorTopChanged(TMediaEditor& Source);
  void EditorDblClick(void* Sender);
  void EditorMouseWheel(void* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled);
  void PlayerPlayingChanged(void* Sender);

  // --- Layout
  void UpdateLayout() override;
  void ViewResize(void* Sender);
  void MainPanelResize(void* Sender);
  void SplitterMoved(void* Sender);
  void DetailsPanelResize(void* Sender);

  // --- Commands (ViewMediaCommands.cpp), bound by name
  static const TDvViewHandler HandlerItems[];
  static const TDvViewHandlers Handlers;
  const TDvViewHandlers& GetHandlers() const override { return Handlers; }
  void Play2Execute(void* Sender);
  void PlayExecute(void* Sender);
  void CopyExecute(void* Sender);
  void SelectAllExecute(void* Sender);
  void DiffItemNextExecute(void* /*Sender*/) { MoveCmd(true, true); }
  void DiffItemPrevExecute(void* /*Sender*/) { MoveCmd(true, false); }
  void ExistsNextExecute(void* /*Sender*/) { MoveCmd(false, true); }
  void ExistsPrevExecute(void* /*Sender*/) { MoveCmd(false, false); }
  void FindExecute(void* Sender);
  void FindNextExecute(void* Sender);
  void FindPrevExecute(void* Sender);
  void GoLeftExecute(void* /*Sender*/) { ActivateEditor(fsLeft, DetailsActive); }
  void GoRightExecute(void* /*Sender*/) { ActivateEditor(fsRight, DetailsActive); }
  void GoNextExecute(void* /*Sender*/) { GoCycle(true); }
  void GoPrevExecute(void* /*Sender*/) { GoCycle(false); }
  void IsSigExecute(void* Sender);
  void ShowDetailsExecute(void* Sender);
  void DetailsHideClick(void* Sender);
  void SwapExecute(void* Sender) override;
  // The text (and, for one leaf row with a binary value, the bytes) Copy
  // puts on the clipboard from the current side.
  void CopyData(std::string& Text, TVtBytes& Bytes);
  // The players that are not open opened from the start; the names of
  // those that cannot be, joined by ", ".
  std::string OpenPlayers();
  void ShowPlayError(const std::string& Names);

  // --- Find (ViewMediaFind.cpp)
  void FindFrameProcess(void* Sender, bool Next, bool FromBar, bool All, bool Replace, bool Prompt);
  // The found side becomes current: the focus stays in the find bar when it
  // has it, else the side's tree is activated.
  TMediaEditor* FindActivate(TFile2Side Side);
  void FindSetSuccess(bool Found);
  bool FindBarShowing() const;

  // --- Overrides
  void Parented() override;
  void Close() override;
  void ActivateEx() override;
  void ActiveChanged() override;
  bool IsShortcut(std::uint16_t Key, TShiftState Shift) override;
  void PropChanged(void* Sender, std::int32_t Index) override;
  void PropsChangedEx(void* Sender) override;
  void EnableControlsEx() override;
  bool GetEditActive() override;
  void SessionUpdating(void* Sender, bool Begin) override;

  // --- Position across reloads
  struct TMediaViewPos {
    const TMediaContent* Con = nullptr;
    std::string LongName;
    bool OtherSide = false;
    bool DetailsActive = false;
  };
  TMediaViewPos Pos;
  int PosTopOffset = 0;

  // What PropsChangedEx carries out.
  enum TMediaPending : std::uint8_t { mpLayout, mpDisplayFilters, mpAppearance };
  TVtSet<TMediaPending> PendingChanges;

protected:
  void SessionCompareInfoChanged(void* Sender) override;
  void SessionConLoaded(void* Sender, TFileSide Side) override;
  void SessionJobStatusChanged(void* Sender) override;
  void SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path) override;
  void SessionRestorePos(void* Sender) override;
  void SessionStorePos(void* Sender) override;

  bool FParented = false;

private:
  void MoveCmd(bool Diff, bool Next);
  void GoCycle(bool Next);
  void ClosePlayers();
  // Each player (closed) takes its side's local read file.
  void PlayersFromSides();
  // Each side's details lines from the current tree's cursor row.
  void DetailsUpdate();
  bool JobRunning() const;

  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

class TMediaCompareView : public TMediaView {
public:
  static const TViewClassRec ClassRec;
  using TMediaView::TMediaView;
  TVtPersistentClass ViewStateClass() const override { return &TMediaCompareState::ClassRec; }
  TVtPersistentClass ViewCommandsClass() const override;
  TInfoDialogClass InfoDialogClass() const override;
  TReportDialogClass ReportDialogClass() const override;
  TSettingsFrameClass RulesFrameClass() const override;
};
