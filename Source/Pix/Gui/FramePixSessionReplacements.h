// The Replacements page of picture sessions: the list of colour
// replacements, each shown as the colour on the left and on the right with
// an arrow from the source side. New, Clone and Edit open the replacement
// dialog, Delete removes the selected rows; Control+Up and Control+Down and
// dragging move rows. The page works on its own copy of the list, which
// reaches the session's rules only through Apply.
#pragma once

#include "DlgSession.h"
#include "FrameFileFormat.h"
#include "FrameFileSession.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TPixReplacementList;
class TPixSession;
class TUiListTable;
class TUiSpeedButton;

using TVtStringDynArray = std::vector<std::string>;

inline constexpr TVtResourceString SPixReplacementsCaption{"framepixsessionreplacements.scaption", "Replacements"};
inline constexpr TVtResourceString SPixReplacementsLeft{"framepixsessionreplacements.sleft", "Left"};
inline constexpr TVtResourceString SPixReplacementsRight{"framepixsessionreplacements.sright", "Right"};
inline constexpr TVtResourceString SPixReplacementsNew{"framepixsessionreplacements.snew", "New"};
inline constexpr TVtResourceString SPixReplacementsDelete{"framepixsessionreplacements.sdelete", "Delete"};
inline constexpr TVtResourceString SPixReplacementsEdit{"framepixsessionreplacements.sedit", "Edit"};
inline constexpr TVtResourceString SPixReplacementsClone{"framepixsessionreplacements.sclone", "Clone"};

// The file sessions' Specs and Formats pages with the picture pages' help.
class TPixSessionSpecsFrame : public TSettingsFrameOf<TPixSessionSpecsFrame, TFileSessionSpecsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TPixSessionSpecsFrame(TComponent* AOwner);
};

class TPixSessionFormatsFrame : public TSettingsFrameOf<TPixSessionFormatsFrame, TFileSessionFormatsFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TPixSessionFormatsFrame(TComponent* AOwner);
};

// The picture formats' pages: those of every convertible format under the
// picture help keywords.
class TPixFormatGeneralFrame : public TSettingsFrameOf<TPixFormatGeneralFrame, TFileFormatGeneralFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TPixFormatGeneralFrame(TComponent* AOwner);
};

class TPixFormatConversionFrame
    : public TSettingsFrameOf<TPixFormatConversionFrame, TFileFormatConversionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TPixFormatConversionFrame(TComponent* AOwner);
};

// The picture formats' pages after the general one, in order.
TSettingsFrameClassDynArray PixFormatFrameClasses();

class TPixSessionReplacementsFrame : public TSettingsFrameOf<TPixSessionReplacementsFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TPixSessionReplacementsFrame(TComponent* AOwner);
  ~TPixSessionReplacementsFrame() override;

  TUiListTable* ReplacementsTable = nullptr;
  TUiSpeedButton* ReplacementsNewBtn = nullptr;
  TUiSpeedButton* ReplacementsDeleteBtn = nullptr;
  TUiSpeedButton* ReplacementsEditBtn = nullptr;
  TUiSpeedButton* ReplacementsCloneBtn = nullptr;

  // The page's working copy.
  TPixReplacementList& Working() const { return *FWorking; }

  void Init() override;
  void Apply() override;
  void EnableControls() override;
  void Resize() override;

  void ReplacementsNewClick(void* Sender);
  void ReplacementsCloneClick(void* Sender);
  void ReplacementsEditClick(void* Sender);
  void ReplacementsDeleteClick(void* Sender);
  void ReplacementsTableKeyDown(void* Sender, std::uint16_t& Key, TShiftState Shift);
  // Moves the row From to To (both existing rows) in the list and the table.
  void MoveRow(int From, int To);

private:
  TPixSession* PixSession() const;
  void TableGetCells(void* Sender, int Index, TVtStringDynArray& Cells);
  void TableGetImageIndex(void* Sender, int Index, int& ImageIndex);
  void TableDeleteItem(void* Sender, int Index);
  void TableItemsDeleted(void* Sender);
  void TableAddItem(void* Sender);
  void TableDblClick(void* Sender);
  void TableClick(void* Sender);
  void TableDragOver(void* Sender, void* Source, int X, int Y, TDragState State, bool& Accept);
  void TableDragDrop(void* Sender, void* Source, int X, int Y);
  // The dialog for Source (-1: none) into Target; a confirmed new row is
  // appended and selected.
  void RunDialog(int Source, int Target);

  std::unique_ptr<TPixReplacementList> FWorking;
  std::vector<int> FDeleted;
};
