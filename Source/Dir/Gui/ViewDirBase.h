// The common view of every folder session: a spec bar per base-folder side
// (the path field with its recent list, Load, Browse and Up One Level), the
// folder tree control over the session's tree, and a status bar with one
// panel per side. The view makes its session in Parented (TSessionView),
// binds the session's load and job events there and unbinds them when it
// goes. An accepted spec joins its side's history (the view state's recent
// folders, shown in the field's list) without a password it carries. A spec
// typed into a field is only a proposal: Enter or Load accepts
// every changed field at once (SpecAccept), Escape puts the session's specs
// back (SpecCancel). A side whose base folder could not be opened is marked
// in its field.
//
// The rows show while the session loads: the tree control repaints as the
// tree's work installs rows. Closing the view while the session loads cancels
// the work and waits for it before the session goes, so no completion reaches
// a freed view. Main thread only.
#pragma once

#include "DirSession.h"
#include "ViewSession.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TDirTreeView;
class TLogFrame;
class TUiComboBox;
class TUiSplitter;
class TUiPanel;
class TUiSpecComboBox;
class TUiStatusBar;
class TUiToolButton;
class TUiToolbar;

inline constexpr TVtResourceString SDirLoadHint{"viewdirbase.sloadhint", "Load|Loads the folder typed in the field."};
inline constexpr TVtResourceString SDirBrowseHint{"viewdirbase.sbrowsehint", "Browse|Chooses a folder."};
inline constexpr TVtResourceString SDirUpHint{"viewdirbase.suphint", "Up One Level|Loads the parent folder."};
inline constexpr TVtResourceString SDirLoading{"viewdirbase.sloading", "Loading..."};
inline constexpr TVtResourceString SDirLoadFailed{"viewdirbase.sloadfailed", "Unable to load base folder"};
inline constexpr TVtResourceString SDirFilesSelected{"viewdirbase.sfilesselected", "%0:s file(s) selected, %1:s"};
inline constexpr TVtResourceString SDirFiles{"viewdirbase.sfiles", "%0:s file(s), %1:s"};
inline constexpr TVtResourceString SDirEditingDisabled{"viewdirbase.seditingdisabled", "Editing disabled"};
inline constexpr TVtResourceString SDirFree{"viewdirbase.sfree", "%s free"};
inline constexpr TVtResourceString SDirFilterEmptyText{"viewdirbase.sfilteremptytext", "Name filter"};
inline constexpr TVtResourceString SDirUsername{"viewdirbase.susername", "Username:"};
inline constexpr TVtResourceString SDirUnknownUser{"viewdirbase.sunknownuser", "unknown"};

// The log panel's height when the view state has none.
inline constexpr int DirLogHeightDefault = 100;

// The files of one side in a set of rows: their number and total size (-1
// once a size is unknown).
struct TDirFileCount {
  int Files = 0;
  std::int64_t Bytes = 0;
  void Add(std::int64_t Size)
  {
    ++Files;
    Bytes = Bytes < 0 || Size < 0 ? -1 : Bytes + Size;
  }
};

// The status text of a count: "%0:s file(s), %1:s" (or "... selected") with
// the count grouped and the size as a byte count; empty for no files.
std::string DirFileCountText(const TDirFileCount& Count, bool Selected);
// The free space of the nearest existing local folder at or above Spec as
// "%s free"; empty for a URL or when it cannot be read.
std::string DirFreeSpaceText(const std::string& Spec);

// The parent of a folder spec: a local path loses its last name ("/" stays
// "/"), a URL its last path part down to "scheme://host/"; empty when Spec
// has no parent.
std::string DirParentSpec(const std::string& Spec);

class TDirBaseView : public TSessionView {
public:
  explicit TDirBaseView(TComponent* AOwner);
  ~TDirBaseView() override;

  // --- Design (made in Parented)
  TUiPanel* SpecPanel = nullptr;
  std::array<TUiToolbar*, 4> SpecBars{};
  std::array<TUiSpecComboBox*, 4> SpecEdits{};
  std::array<TUiToolButton*, 4> LoadBtns{};
  std::array<TUiToolButton*, 4> BrowseBtns{};
  std::array<TUiToolButton*, 4> UpBtns{};
  TUiToolbar* FilterBar = nullptr;
  TUiComboBox* FilterEdit = nullptr;
  TDirTreeView* Tree = nullptr;
  TUiSplitter* LogSplitter = nullptr;
  TLogFrame* LogFrame = nullptr;
  TUiStatusBar* StatusBar = nullptr;

  TDirSession* GetSession() const { return dynamic_cast<TDirSession*>(Session()); }
  // The sides with a spec bar, in bar order.
  virtual std::vector<TDirSide> SpecSides() const;
  // The side of a spec bar's control (its tag).
  static TDirSide SideOfControl(const void* Sender);

  void Parented() override;
  void AcceptClick(void* Sender) override;
  void SpecEditBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind,
                      const TVtBrowseModalDoneProc& Done) override;
  void SpecEditChange(void* Sender) override;
  void SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path) override;
  // The session's sides exchanged; the tree's selection, the fields, the
  // cached counts and free-space texts follow.
  void SwapExecute(void* Sender) override;

  // Sets every changed field's spec in the session and loads; nothing
  // changed: a reload of the same specs.
  void SpecAccept();
  // The fields show the session's specs again.
  void SpecCancel();
  // The name filter of the filter edit into the session, then a load; a
  // filter that does not compile is shown in the message bar, the edit keeps
  // its text and nothing loads. False then.
  bool NameFilterAccept();
  // The log panel shown (at its last height, DirLogHeightDefault when none)
  // or hidden.
  void SetLogVisible(bool Value);
  bool LogVisible() const;
  // Up One Level of a side: its field's parent spec, accepted.
  void UpOneLevel(TDirSide Side);
  // A field differs from the session's spec.
  bool SpecEdited(TDirSide Side) const;
  // Every field's recent list from the view state's history of its side.
  void SpecHistoryToEdits();
  // The fields from the session's specs, errors marked.
  void SpecsFromSession();
  // The four panels of every side (spacer, statistics, "Editing disabled",
  // free space) from the cached counts; counting the visible rows again only
  // when a side's cache was reset and the session is not busy.
  void UpdateStatusBar();
  // Resets the caches and reads the free space again.
  void UpdateFreeSpace();
  // The side's files among the visible rows, or among the selected sides of
  // selected rows.
  TDirFileCount CountFiles(TDirSide Side, bool Selected) const;
  // The cache of visible counts per side (Files -1: not known).
  std::array<TDirFileCount, 4> VisibleCounts{};
  std::array<std::string, 4> FreeSpaceTexts{};

  // The session's events.
  virtual void SessionLoadDone(void* Sender);
  virtual void SessionJobStatusChanged(void* Sender);

private:
  void BuildSpecBar(TDirSide Side);
  void LoadClick(void* Sender);
  void BrowseClick(void* Sender);
  void UpClick(void* Sender);
  void SpecEditKeyDown(void* Sender, std::uint16_t& Key, TShiftState Shift);
  void SpecPanelResize(void* Sender);
  void TreeSelChanged(void* Sender);
  void FilterEditAccept(void* Sender);
  // Rows or entries changed (a load, a refresh, another process changing
  // the folders): the side's cached counts go, and one status update is
  // posted for all changes of a burst.
  void TreeEntryChanged(void* Sender, TDirSide Side);
  void TreeCountChanged(void* Sender, std::int32_t Row, std::int32_t Delta);
  void StatusBarUpdateLater();
  void FilterEditKeyDown(void* Sender, std::uint16_t& Key, TShiftState Shift);
  void StatusBarResize(void* Sender);

  bool FSettingSpecs = false;
  bool FBound = false;
  bool FLayingOut = false;
  int FLogHeight = DirLogHeightDefault;
  bool FStatusPosted = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
