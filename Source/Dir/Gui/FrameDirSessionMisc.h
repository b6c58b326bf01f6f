// The "Misc" page of a folder session: the alignment overrides (not for a
// merge), edited on a working copy through the alignment override dialog,
// and the file formats the session switches on or off, a check per format of
// the file-format store (bold where the session differs from the format's
// own switch). Apply stores only the differences from the store. The page
// follows the store's change notices from creation to destruction. The merge
// view's subclass changes only the help keyword.
// Main thread only.
#pragma once

#include "DlgSession.h"
#include "LclComCtrls.h"

#include <memory>
#include <vector>

class TDirAlignWithList;
class TDirSession;
class TRuleTable;
class TUiLabel;
class TUiListItem;
class TUiListTable;
class TUiListView;
class TUiMenuItem;
class TUiPopupMenu;
class TUiSpeedButton;

inline constexpr TVtResourceString SDirSessionMiscCaption{"framedirsessionmisc.scaption", "Misc"};

class TDirSessionMiscFrame : public TSettingsFrameOf<TDirSessionMiscFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirSessionMiscFrame(TComponent* AOwner);
  ~TDirSessionMiscFrame() override;
  bool SupportsDummy() override { return true; }

  // The working copy of the alignment overrides.
  std::unique_ptr<TDirAlignWithList> AlignWiths;
  TUiLabel* AlignWithsLbl = nullptr;
  TRuleTable* Overrides = nullptr;
  TUiListTable* AlignWithsTable = nullptr;
  TUiSpeedButton* AlignWithsNewBtn = nullptr;
  TUiSpeedButton* AlignWithsDeleteBtn = nullptr;
  TUiSpeedButton* AlignWithsEditBtn = nullptr;
  TUiSpeedButton* AlignWithsCloneBtn = nullptr;
  TUiLabel* FileFormatLbl = nullptr;
  TUiListView* FileFormatListView = nullptr;
  TUiPopupMenu* FileFormatPopup = nullptr;
  TUiMenuItem* FileFormatEditItem = nullptr;
  TUiMenuItem* FileFormatAllItem = nullptr;
  TUiMenuItem* FileFormatNoneItem = nullptr;

  void Init() override;
  void Apply() override;
  void EnableControls() override;
  // Not for a merge session's defaults: neither section applies.
  bool CanAllow() override;
  // The alignment overrides differ from the rules' (never for a merge).
  bool DirConfirmCancelOps() override;
  void Resize() override;

  // The store changed: the list follows it, keeping the checks by caption.
  void FileFormatManagerChanged(void* Sender);
  // Whether format Index (of the store) is checked; false past the list.
  bool FormatChecked(int Index) const;
  // Whether the row of format Index is drawn bold.
  bool FormatBold(int Index) const;

  void FileFormatChecked(void* Sender, TUiListItem* Item, bool Checked);
  void FileFormatSelectItem(void* Sender, TUiListItem* Item, bool Selected);
  void FileFormatCustomDrawItem(void* Sender, TUiListItem* Item, TCustomDrawState State, bool& DefaultDraw);
  void FileFormatEditClick(void* Sender);
  void FileFormatAllClick(void* Sender);
  void FileFormatNoneClick(void* Sender);

private:
  TDirSession* DirSession() const;
  bool IsMerge() const;
  bool EditingDefaults() const;
  void SetAllChecks(bool Value);
  bool FIgnoreChecks = false;
};

class TDirMergeSessionMiscFrame : public TSettingsFrameOf<TDirMergeSessionMiscFrame, TDirSessionMiscFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TDirMergeSessionMiscFrame(TComponent* AOwner);
};
