// The File Formats dialog: every saved file format in the store's matching
// order, then one "Everything Else" entry per format class (external
// formats have none), and the selected entry's pages beside the list. The
// user checks formats on and off, reorders them (buttons, Ctrl+Up/Down),
// creates, renames (F2), deletes, saves, saves as and restores the factory
// settings. While the pages hold unsaved changes the list and New are
// disabled. The mask of an enabled format that can never be chosen by file
// name is drawn in red. Built in code; closed from its title bar. Main
// thread only.
#pragma once

#include "DlgListPanes.h"
#include "DvDialogs.h"
#include "DvPrefs.h"
#include "FrameFileFormat.h"
#include "LclComCtrls.h"
#include "VtClasses.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TFileFormatClassRec;
class TFileFormat;
class TUiBitBtn;
class TUiButton;
class TUiLinkLabel;
class TUiListItem;
class TUiListView;
class TUiPageControl;
class TUiMenuItem;
class TUiPanel;
class TUiPopupMenu;
class TUiSplitter;

inline constexpr TVtResourceString SFileFormatManagerCaption{"dlgfileformatmanager.scaption", "File Formats"};
inline constexpr TVtResourceString SFileFormatDeleteConfirm{"dlgfileformatmanager.sdelete", "Delete file format?"};
inline constexpr TVtResourceString SFileFormatNameExists{"dlgfileformatmanager.snameexists",
                                                         "A file format with that name already exists."};
inline constexpr TVtResourceString SFileFormatSaveChanges{"dlgfileformatmanager.ssavechanges",
                                                          "Save changes to file format?"};
inline constexpr TVtResourceString SFileFormatMoreFormats{
    "dlgfileformatmanager.smoreformats",
    "Additional file formats available on <a href=\"%s\">Veltrano's web site</a>."};

// The manager's remembered list width (stored key ListWidth, pixels at 96
// per inch, default 200).
class TFileFormatManagerState : public TListWidthState<TFileFormatManagerState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TListWidthState::TListWidthState;
};

class TFileFormatManagerDialog : public TDvDialog {
public:
  explicit TFileFormatManagerDialog(TComponent* AOwner);
  ~TFileFormatManagerDialog() override;

  // Creates the dialog, freed after it closes, selects the format Name of
  // FormatClass when a class is given ("" for its "Everything Else") and
  // shows it without blocking.
  static void ShowModalAsyncEx(TComponent* AOwner, const TFileFormatClassRec* FormatClass = nullptr,
                               const std::string& Name = {});
  static TFileFormatManagerState& State();

  TUiPanel* ListPanel = nullptr;
  TUiListView* ListView = nullptr;
  TUiBitBtn* NewBtn = nullptr;
  TUiBitBtn* DeleteBtn = nullptr;
  TUiBitBtn* MoveUpBtn = nullptr;
  TUiBitBtn* MoveDownBtn = nullptr;
  TUiSplitter* Splitter = nullptr;
  TUiPanel* EditPanel = nullptr;
  TUiPageControl* EditPageControl = nullptr;
  TUiButton* EditResBtn = nullptr;
  TUiButton* EditSaveBtn = nullptr;
  TUiButton* EditSaveAsBtn = nullptr;
  TUiButton* EditCancelBtn = nullptr;
  TUiPanel* LinkPanel = nullptr;    // the bottom row
  TUiLinkLabel* LinkLbl = nullptr;  // only when the program has a web address
  TUiPopupMenu* ListPopup = nullptr;
  TUiMenuItem* NewListItem = nullptr;  // one item per format class
  TUiMenuItem* MoveUpItem = nullptr;
  TUiMenuItem* MoveDownItem = nullptr;
  TUiMenuItem* DeleteItem = nullptr;
  TUiMenuItem* RenameItem = nullptr;
  TUiPopupMenu* NewPopup = nullptr;  // NewBtn's drop-down with several classes

  TFileFormatFrameList& FrameList() const { return *FFrameList; }
  // The format shown on the pages; nullptr when none.
  TFileFormat* Format() const { return FFormat.get(); }
  bool Modified() const { return FModified; }
  // The number of saved formats the list shows before the "Everything
  // Else" entries.
  int SavedCount() const;
  // Whether the mask of list entry Index is drawn in red.
  bool MaskInRed(int Index) const;

  // Ignored while the pages hold changes.
  void SelectFormat(const TFileFormatClassRec* FormatClass, const std::string& Name);
  // Rebuilds the list, keeping the selection on the same format.
  void Init();
  // Loads the pages from the selected entry, or a new format of
  // FormatClass.
  void EditInit(const TFileFormatClassRec* FormatClass);
  void EnableControls();

  // A new format of Class on the pages (saved only by Save).
  void NewFormat(const TFileFormatClassRec* Class);
  // Moves saved format From to To (both saved-format indexes, different).
  void Move(int From, int To);
  // Applies the pages and saves the format under Name ("" its own or an
  // automatic one); false with the error shown and the pages kept.
  bool EditSave(const std::string& Name);
  // Renames the selected saved format; false, with the old caption back
  // and an error shown, when that name is taken.
  bool RenameSelected(const std::string& NewName);
  // Deletes the selected saved format without asking.
  void DeleteSelected();
  // Sets the enabled flag of saved format Index (as its check box does).
  void SetFormatEnabled(int Index, bool Value);

  void NewClick(void* Sender);
  // A "New" item: a new format of the class at the item's place.
  void NewItemClick(void* Sender);
  void RenameClick(void* Sender);
  void DeleteClick(void* Sender);
  void MoveUpClick(void* Sender);
  void MoveDownClick(void* Sender);
  void EditSaveClick(void* Sender);
  void EditSaveAsClick(void* Sender);
  void EditCancelClick(void* Sender);
  void EditResClick(void* Sender);
  void EditSomethingChanged(void* Sender);
  void ListViewSelectItem(void* Sender, TUiListItem* Item, bool Selected);
  void ListViewChecked(void* Sender, TUiListItem* Item, bool Checked);
  void ListViewEditing(void* Sender, TUiListItem* Item, bool& Allowed);
  void ListViewEdited(void* Sender, TUiListItem* Item, std::string& Caption);
  // Dragging a saved format onto another moves it there.
  void ListViewDragOver(void* Sender, void* Source, int X, int Y, TDragState State, bool& Accept);
  void ListViewDragDrop(void* Sender, void* Source, int X, int Y);
  void ListViewCustomDrawSubItem(void* Sender, TUiListItem* Item, int SubItem, TCustomDrawState State,
                                 bool& DefaultDraw);
  void FileFormatManagerChanged(void* Sender);
  // The list keeps room for its buttons and leaves the pages their least
  // width; a move stores the list's width (at 96 per inch).
  void SplitterCanResize(void* Sender, int& NewSize, bool& Accept);
  void SplitterMoved(void* Sender);

  void Activate() override;
  bool CloseQuery() override;
  bool IsShortcutEx(std::uint16_t Key, TShiftState Shift) override;

protected:
  void DoShow() override;

private:
  void UndetectableChanged();
  void FillNewItems(TMenuItem& Menu);
  void FreeFormat();

  std::unique_ptr<TFileFormatFrameList> FFrameList;
  std::unique_ptr<TFileFormat> FFormat;
  std::unique_ptr<TFileFormat> FResFormat;
  std::vector<bool> FUndetectable;
  std::vector<const TFileFormatClassRec*> FNewClasses;  // in the "New" menus' order
  int FDefaultCount = 0;
  int FDragIndex = -1;  // the entry being dragged
  bool FEditIniting = false;
  bool FModified = false;
  bool FUpdating = false;
  bool FClosing = false;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};
