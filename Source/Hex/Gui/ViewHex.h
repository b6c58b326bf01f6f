// The hex view: the window content of a hex comparison. Two side editors
// (ViewHexEditor.h), left and right, each under its path bar and above its
// own status bar, a splitter between them and a thumbnail strip of the whole
// comparison at the left edge. The view owns the hex session through the
// file-view base, keeps both editors on the same row, caret and horizontal
// position, turns commands into editor and session operations, keeps its
// layout and toggles in THexViewState (HexViewStates.h) and follows changes
// of preferences, colours and that state in its settings pass.
//
// Rows: the editors' rows count filtered indexes (the display filter's
// rows times RowBytes), the thumbnail's rows count map indexes (the whole
// comparison) divided by RowBytes. Both counts are 64-bit.
//
// A caret position is kept across a reload (StoredPos): the byte address on
// its side and the offset of its row from the top; it is applied once the
// rows reach that address, dropped when the address no longer exists once
// the jobs end, and forgotten when the user moves meanwhile.
//
// Main thread only; reads of rows and addresses take the session lock.
#pragma once

#include "DvReportStates.h"
#include "HexFind.h"
#include "HexSession.h"
#include "HexViewStates.h"
#include "UiThumbnail.h"
#include "ViewFile.h"
#include "ViewHexEditor.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class THexFindFrame;
struct THexLayoutEx;

class TUiMenuItem;
class TUiPanel;
class TUiPopupMenu;
class TUiSplitter;

inline constexpr TVtResourceString SHexItemNum{"viewhex.sitemnum", "Byte Address = %s"};

inline constexpr TVtResourceString SHexGoToNone{"viewhex.sinfogotonone", "Byte address %s not found."};
inline constexpr TVtResourceString SHexGoToFiltered{"viewhex.sinfogotofiltered",
                                                    "Byte address %s hidden by display filter."};

// A byte address as at least 8 upper-case hexadecimal digits.
std::string HexAddressText(std::int64_t Address);

// The default share of the left pane in per mille by which sides exist.
std::int32_t HexDefaultLeftRatio(bool LeftExists, bool RightExists);

// A caret position, kept with an undo group or across a reload: the side
// whose editor it belongs to; Index, a map index, or with HasOffset a byte
// address of OffsetSide (-1: none); the caret's part. Trivially copyable
// (the edit stack keeps it in a block from std::malloc).
struct THexViewPos {
  TFile2Side Side = fsLeft;
  bool HasOffset = false;
  TFile2Side OffsetSide = fsLeft;
  std::int64_t Index = -1;
  TUiHexPart Part = partHex1;
};

class THexView : public TFileView {
public:
  // The refresh work a change leaves for the next settings pass, in this
  // order. They live in the class: the text view has enumerators of the
  // same names.
  enum THexViewNeed : std::uint8_t {
    needViewColCount,
    needViewDisplayFilterActions,
    needViewEditors,
    needViewThumbnail,
  };
  using THexViewNeeds = TVtSet<THexViewNeed>;

  explicit THexView(TComponent* AOwner);
  ~THexView() override;

  // --- Design
  TUiPanel* MainPanel = nullptr;
  TUiPanel* LeftPanel = nullptr;
  TUiSplitter* Splitter = nullptr;
  TUiPanel* RightPanel = nullptr;

  const TDvViewHandlers& GetHandlers() const override { return Handlers; }

  // --- Accessors
  THexSession* GetSession() const;
  THexViewState* HexViewState() const;
  THexEditor* GetEditor(TFile2Side Side) const { return Side <= fsRight ? FEditors[Side] : nullptr; }
  THexEditor* GetCurEditor() const;
  THexEditor* ActivateEditor(TFile2Side Side);
  THexEditor* ActivateCurEditor() { return ActivateEditor(CurSide); }
  void SetCur(TFile2Side Side);

  // Bytes per row in use (1 until the first layout pass) and the
  // conversions between indexes, rows and columns.
  std::int64_t RowBytes = 1;
  std::int64_t ByteToItemIndex(std::int64_t Index) const { return Index / RowBytes; }
  int ByteToColIndex(std::int64_t Index) const { return static_cast<int>(Index % RowBytes); }
  std::int64_t ItemColToByteIndex(std::int64_t Row, int Col) const { return Row * RowBytes + Col; }
  std::int64_t ItemToMapItemIndex(std::int64_t Row);
  // The groups per row in effect.
  int GroupsPerRow() const { return FGroupsPerRow; }
  std::int32_t LeftRatio = 500;
  THexViewNeeds HexNeeds;

  // --- Editor hooks
  void EditorCurChanged(THexEditor* Editor);
  void EditorTopItemChanged(THexEditor* Editor);
  void EditorTopHorzChanged(THexEditor* Editor);
  void EditorPageChanged(THexEditor* Editor);
  void EditorSelChanged(THexEditor* Editor);
  void EditorBodyHeightChanged(THexEditor* Editor);
  void EditorBodyWidthChanged(THexEditor* Editor);
  // True when the wheel changed the font size (Shift+Ctrl) instead of scrolling.
  bool EditorMouseWheel(TShiftState Shift, int WheelDelta);

  // --- Positions
  // A new empty position of Side (std::calloc'ed; its owner frees it).
  THexViewPos* PosCreate(TFile2Side Side);
  // Fills Pos from the caret of its side's editor: a map index, or with
  // HasOffset the byte address of that side (of the other side where that
  // one has a gap at the caret).
  void PosInit(THexViewPos& Pos);
  // Puts the caret back at Pos; false while that cannot be done (nothing
  // held while the jobs run, no rows, an index past the map or a byte
  // address past its side's bytes).
  bool PosApply(const THexViewPos& Pos);
  void PosClear();
  const std::optional<THexViewPos>& StoredPos() const { return FStoredPos; }
  int TopOffset = 0;

  // --- Overrides
  void Parented() override;
  void ActiveChanged() override;
  bool AppCommandRun(int Command) override;
  void PropChanged(void* Sender, std::int32_t Index) override;
  void PropsChangedEx(void* Sender) override;
  bool GetEditActive() override;
  void EnableControlsEx() override;
  void SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path) override;
  void SessionUpdating(void* Sender, bool Begin) override;
  TWinControl* GetMainControl(TFileSide Side) override;
  void SwapExecute(void* Sender) override;
  void BeforeSessionDisable() override;
  void SessionConNeedsSaveChanged(void* Sender, TFileSide Side) override;
  void SessionJobStatusChanged(void* Sender) override;
  void SessionRestoreEditPos(void* Sender, void* Data) override;
  void SessionRestorePos(void* Sender) override;
  void SessionStorePos(void* Sender) override;
  void UpdateLayout() override;
  std::string EditGroupToStr(int Group) override;

  void MainPanelResize(void* Sender);
  void SplitterMoved(void* Sender);

  // --- Command handlers (bound by name)
  void CopyRightExecute(void* Sender);
  void CopyLeftExecute(void* Sender);
  void CutExecute(void* Sender);
  void CopyExecute(void* Sender);
  void PasteExecute(void* Sender);
  void DeleteExecute(void* Sender);
  void SelectAllExecute(void* Sender);
  void DiffItemNextExecute(void* Sender);
  void DiffItemPrevExecute(void* Sender);
  void ExistsNextExecute(void* Sender);
  void ExistsPrevExecute(void* Sender);
  void GoLeftExecute(void* Sender);
  void GoRightExecute(void* Sender);
  void GoNextExecute(void* Sender);
  void FavCompareAllExecute(void* Sender);
  void FavDiffExecute(void* Sender);
  void FavSameExecute(void* Sender);
  void ItemNumExecute(void* Sender);
  void LittleEndianListExecute(void* Sender) { EndianListClick(Sender, false); }
  void BigEndianListExecute(void* Sender) { EndianListClick(Sender, true); }
  // Fills the value submenu (Menu, or every menu item of the command when
  // Sender is the command) with the lines of the bytes at the caret.
  void EndianListClick(void* Sender, bool BigEndian);
  void EndianListFill(TMenuItem& Menu, bool BigEndian);
  void ShowItemNumExecute(void* Sender);
  void OverwritingExecute(void* Sender);
  void ShowThumbnailExecute(void* Sender);
  void ShowThumbnailChanged();
  // --- Find and replace (ViewHexFind.cpp)
  THexFindFrame* FindFrame = nullptr;
  // The search the jobs read; filled from the find bar for each request.
  THexFind Find;
  enum THexSearchKind : std::uint8_t { hskFind, hskPrompt, hskReplaceAll };
  void FindExecute(void* Sender);
  void ReplaceExecute(void* Sender);
  void FindNextExecute(void* Sender);
  void FindPrevExecute(void* Sender);
  // The find bar's request: its search into Find, the side to search first
  // made current, then the job of the request's kind (a beep and nothing
  // when no side may be searched, or a replacement would edit a side that
  // may not be edited). A plain Replace first replaces a selected
  // occurrence.
  void FindFrameProcess(void* Sender, bool Next, bool IncludeSel, bool All, bool Replace, bool Prompt);
  // The current side's selected bytes, less the ends where it has none.
  void FindFrameShowNew(void* Sender, TVtBytes& Bytes);
  // A busy dialog running one search job.
  void StartSearch(THexSearchKind Kind, bool Forward, bool IncludeSel, bool Continue);
  // The question of the prompting replace; Continue adds Cancel and keeps
  // asking after Yes and No.
  void ReplacePrompt(bool Forward, bool Continue);
  bool FindBarShowing() const;
  // The outcome for the find bar (when shown) and the find highlight.
  void FindSetSuccess(bool Found);
  // Makes Side current: keeping the focus in the find bar when it is there,
  // else in Side's editor.
  THexEditor* FindActivate(TFile2Side Side);
  std::shared_ptr<bool> AliveFlag() const { return FHexAlive; }

  // --- Reports (DlgHexReport.h)
  TInfoDialogClass InfoDialogClass() const override;
  TReportDialogClass ReportDialogClass() const override;
  // The current editor's selection as map ranges, consecutive ones merged.
  void ReportInitSel(TSessionReportState& State) override;
  std::vector<std::pair<std::int64_t, std::int64_t>> SelMapRanges();
  bool IsShortcut(std::uint16_t Key, TShiftState Shift) override;
  void ActivateEx() override;

  // Go To and Layout (ViewHexGoTo.cpp). GoToAddress moves the caret of
  // Side's editor to the byte at Address of that side; false (with the
  // message) when the side has no such byte or the display filter hides it.
  void GoToExecute(void* Sender);
  bool GoToAddress(TFile2Side Side, std::optional<std::uint64_t> Address);
  void LayoutExecute(void* Sender);
  // Stores Layout in the view state and lays the rows out again.
  void LayoutApply(const THexLayoutEx& Layout);

  // The caption of Current Byte Address for Address (empty below 0).
  static std::string ItemNumCaption(std::int64_t Address);
  // The address of the current editor's caret on its side; -1 for none.
  std::int64_t CurAddress();

  // --- Thumbnail (ViewHexThumbnail.cpp)
  void ThumbnailGetColors(void* Sender, std::int64_t First, std::int64_t Last, TUiThumbnailColors& Colors);
  void ThumbnailGetPriority(void* Sender, int Column, TColor Color, int& Priority);
  void ThumbnailLock(void* Sender);
  void ThumbnailUnlock(void* Sender);
  void ThumbnailRequestMoveBy(void* Sender, std::int64_t Delta);
  void ThumbnailRequestMoveTo(void* Sender, std::int64_t Row);
  void ThumbnailHideClick(void* Sender);
  // The editor row shown for thumbnail row Row: the nearest shown row, the
  // later one on a tie.
  std::int64_t ThumbnailRowToEditorRow(std::int64_t Row);

  // The base's messages, for the editors.
  using TFileView::DisplayFontInc;
  using TFileView::ShowDiffNoneMessage;

protected:
  static const TDvViewHandlers Handlers;

private:
  static const TDvViewHandler HandlerItems[];

  void SessionConEdited(void* /*Sender*/, TFile2Side Side);
  void SessionCountChanged(void* /*Sender*/, std::int64_t Index, std::int64_t Delta);
  void SessionMapCountChanged(void* Sender);
  void SessionMapRangeChanged(void* /*Sender*/, std::int64_t First, std::int64_t Last);
  void SessionRangeChanged(void* /*Sender*/, std::int64_t First, std::int64_t Last);
  void EnableEditor(THexEditor* Editor);
  void UpdateColCount();
  int GroupsThatFit() const;
  void UpdateThumbnailViewport();
  void SetAddressPanels(std::int64_t Index);
  void SaveViewState();

  std::array<THexEditor*, 2> FEditors{};
  bool FParented = false;
  int FGroupsPerRow = 1;
  int FSyncing = 0;
  int FInPropsPass = 0;
  bool FColCountPosted = false;
  bool FEnablePosted = false;
  std::optional<THexViewPos> FStoredPos;
  // False once the view is being destroyed: dialog completions then do nothing.
  std::shared_ptr<bool> FHexAlive = std::make_shared<bool>(true);
  TReportSelection FReportSelection;
};

class THexCompareView : public THexView {
public:
  static const TViewClassRec ClassRec;
  using THexView::THexView;
  TVtPersistentClass ViewStateClass() const override { return &THexCompareState::ClassRec; }
  TVtPersistentClass ViewCommandsClass() const override;
};
