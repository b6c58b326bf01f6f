// The table of a rule list on a settings page, with its New, Delete, Edit
// and (optionally) Clone buttons: the page keeps a working copy of the list;
// the table's rows stand for its items (cells and images asked for when
// drawn), New, Clone and Edit run the page's item dialog on the copy,
// Delete removes the selected rows after the table's confirmation,
// Control+Up, Control+Down and dragging move an item. Every change is
// reported to the page, and the table takes the focus back after each
// operation.
#pragma once

#include "LclClasses.h"
#include "LclControls.h"
#include "VtStrProcs.h"
#include "VtClasses.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TUiListBox;
class TUiListTable;
class TUiSpeedButton;
class TVtPersistentObjList;

using TVtStringDynArray = std::vector<std::string>;

inline constexpr TVtResourceString SRuleTableNew{"frameruletable.snew", "New"};
inline constexpr TVtResourceString SRuleTableDelete{"frameruletable.sdelete", "Delete"};
inline constexpr TVtResourceString SRuleTableEdit{"frameruletable.sedit", "Edit"};
inline constexpr TVtResourceString SRuleTableClone{"frameruletable.sclone", "Clone"};
inline constexpr TVtResourceString SRuleTableUp{"frameruletable.sup", "Move Up"};
inline constexpr TVtResourceString SRuleTableDown{"frameruletable.sdown", "Move Down"};

class TRuleTable : public TComponent {
public:
  struct TEvents {
    // The cells of the working item at Index.
    std::function<void(int Index, TVtStringDynArray& Cells)> GetCells;
    // The image of the image column (when the table has one).
    std::function<void(int Index, int& ImageIndex)> GetImageIndex;
    // Opens the item dialog from Source (-1: none) into Target of the
    // working list (Target = the count appends); Done(true) once written.
    std::function<void(int Source, int Target, TVtModalDoneProc Done)> RunDialog;
    // The page was edited.
    std::function<void()> Changed;
  };

  // Makes the table (named Prefix + "Table") and its buttons on Page. Cols
  // are the table's columns (VtFieldsToStr of caption and width); ImageCol
  // the image column or -1.
  TRuleTable(TWinControl* Page, const std::string& Prefix, TVtPersistentObjList& Working,
             const std::vector<std::string>& Cols, int ImageCol, bool WithClone, TEvents Events);

  TUiListTable* Table = nullptr;
  TUiSpeedButton* NewBtn = nullptr;
  TUiSpeedButton* DeleteBtn = nullptr;
  TUiSpeedButton* EditBtn = nullptr;
  TUiSpeedButton* CloneBtn = nullptr;  // nullptr without Clone

  // One row per working item, the first selected.
  void Reset();
  void EnableControls();
  // The table from Top to the buttons, whose row ends at Bottom, over Width.
  void Place(int Left, int Top, int Width, int Bottom);
  // Moves the item From to To (both existing) in the list and the table.
  void MoveRow(int From, int To);

  void NewClick(void* Sender);
  void DeleteClick(void* Sender);
  void EditClick(void* Sender);
  void CloneClick(void* Sender);
  // Control+Up and Control+Down move, F2 edits.
  void TableKeyDown(void* Sender, std::uint16_t& Key, TShiftState Shift);

private:
  void TableGetCells(void* Sender, int Index, TVtStringDynArray& Cells);
  void TableGetImageIndex(void* Sender, int Index, int& ImageIndex);
  void TableDeleteItem(void* Sender, int Index);
  void TableItemsDeleted(void* Sender);
  void TableAddItem(void* Sender);
  void TableDblClick(void* Sender);
  void TableClick(void* Sender);
  void TableDragOver(void* Sender, void* Source, int X, int Y, TDragState State, bool& Accept);
  void TableDragDrop(void* Sender, void* Source, int X, int Y);
  void Run(int Source, int Target);
  void Refocus();

  TVtPersistentObjList& FWorking;
  TEvents FEvents;
  int FDeleted = 0;
};

// The same for a list box of one text per item, whose Delete asks nothing
// and which may have Move Up and Move Down buttons.
class TRuleList : public TComponent {
public:
  struct TEvents {
    // The row's text of the working item at Index.
    std::function<std::string(int Index)> GetText;
    std::function<void(int Source, int Target, TVtModalDoneProc Done)> RunDialog;
    std::function<void()> Changed;
  };

  TRuleList(TWinControl* Page, const std::string& Prefix, TVtPersistentObjList& Working, bool WithMove,
            TEvents Events);

  TUiListBox* List = nullptr;
  TUiSpeedButton* NewBtn = nullptr;
  TUiSpeedButton* DeleteBtn = nullptr;
  TUiSpeedButton* EditBtn = nullptr;
  TUiSpeedButton* CloneBtn = nullptr;
  TUiSpeedButton* UpBtn = nullptr;    // nullptr without the move buttons
  TUiSpeedButton* DownBtn = nullptr;

  void Reset();
  void EnableControls();
  // The list from Top to the buttons, whose row ends at Bottom, over Width.
  void Place(int Left, int Top, int Width, int Bottom);
  void MoveRow(int From, int To);

  void NewClick(void* Sender);
  void DeleteClick(void* Sender);
  void EditClick(void* Sender);
  void CloneClick(void* Sender);
  void UpClick(void* Sender);
  void DownClick(void* Sender);
  // Insert, Delete and F2 press their buttons; Control+Up and Down move.
  void ListKeyDown(void* Sender, std::uint16_t& Key, TShiftState Shift);

private:
  void ListClick(void* Sender);
  void ListDragOver(void* Sender, void* Source, int X, int Y, TDragState State, bool& Accept);
  void ListDragDrop(void* Sender, void* Source, int X, int Y);
  void Run(int Source, int Target);
  void Refocus();

  TVtPersistentObjList& FWorking;
  TEvents FEvents;
};
