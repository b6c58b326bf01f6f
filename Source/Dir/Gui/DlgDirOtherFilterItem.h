// "Other Filter": one entry of a folder session's other-filter list, by
// modification date (before or after a date and time, or a number of days
// ago), size (bytes, KB, MB or GB; a product past the 64-bit range stores the
// largest size), content (text or expression, case, whole words) or Unix
// file type. On OK the item at Position (appended when Position is the
// list's count) is replaced by a new item of the chosen class; Cancel leaves
// the list as it was. Shown asynchronously and released after it closes.
// Main thread only.
#pragma once

#include "DvDialogs.h"

#include <array>
#include <cstdint>

class TDirOtherFilterList;
class TUiBevel;
class TUiBtnPanel;
class TUiButton;
class TUiCancelBtn;
class TUiCheckBox;
class TUiComboBox;
class TUiDateTimePicker;
class TUiEdit;
class TUiLabel;
class TUiNumEdit;
class TUiOkBtn;
class TUiPanel;
class TUiPopupMenu;
class TUiRadioButton;
class TUiSpeedButton;
class TUiSpinEdit;

inline constexpr TVtResourceString SDirOtherFilterItemCaption{"dlgdirotherfilteritem.scaption", "Other Filter"};

// A size in bytes as the dialog shows it: the number and the unit (0 bytes,
// 1 KB, 2 MB, 3 GB), the largest unit that divides it exactly.
struct TDirFilterSizeShown {
  std::int64_t Number = 0;
  int Unit = 0;
};
TDirFilterSizeShown DirFilterSizeShown(std::int64_t Size);
// Number times the unit's bytes, the largest 64-bit size when it is past it.
std::int64_t DirFilterSizeBytes(std::int64_t Number, int Unit);

class TDirOtherFilterItemDialog : public TDvDialog {
public:
  explicit TDirOtherFilterItemDialog(TComponent* AOwner);

  static TDirOtherFilterItemDialog* ShowModalAsyncEx(TComponent* AOwner, TDirOtherFilterList& List, int Index,
                                                     int Position, TVtModalDoneProc Done);

  TUiPanel* LeftPanel = nullptr;
  TUiLabel* KindLbl = nullptr;
  TUiRadioButton* KindDateEdit = nullptr;
  TUiRadioButton* KindSizeEdit = nullptr;
  TUiRadioButton* KindContentEdit = nullptr;
  TUiRadioButton* KindUnixFileTypeEdit = nullptr;
  TUiBevel* LeftBevel = nullptr;
  TUiPanel* PanelView = nullptr;

  TUiPanel* DatePanel = nullptr;
  TUiRadioButton* DateOlderEdit = nullptr;
  TUiRadioButton* DateNewerEdit = nullptr;
  TUiCheckBox* DateUseDaysEdit = nullptr;
  TUiSpinEdit* DateDaysEdit = nullptr;
  TUiDateTimePicker* DateDateEdit = nullptr;
  TUiDateTimePicker* DateTimeEdit = nullptr;

  TUiPanel* SizePanel = nullptr;
  TUiRadioButton* SizeSmallerEdit = nullptr;
  TUiRadioButton* SizeLargerEdit = nullptr;
  TUiNumEdit* SizeEdit = nullptr;
  TUiComboBox* SizeUnitEdit = nullptr;

  TUiPanel* ContentPanel = nullptr;
  TUiRadioButton* ContentSubEdit = nullptr;
  TUiRadioButton* ContentSubNonEdit = nullptr;
  TUiEdit* ContentFindStrEdit = nullptr;
  TUiSpeedButton* ContentFindREBtn = nullptr;
  TUiPopupMenu* ContentFindREPopup = nullptr;
  TUiCheckBox* ContentCaseSensitiveEdit = nullptr;
  TUiCheckBox* ContentWholeWordsEdit = nullptr;
  TUiCheckBox* ContentIsRegExpEdit = nullptr;
  TUiButton* ContentREHelpBtn = nullptr;

  TUiPanel* UnixFileTypePanel = nullptr;
  TUiRadioButton* UnixFileTypeSubEdit = nullptr;
  TUiRadioButton* UnixFileTypeSubNonEdit = nullptr;
  TUiPanel* UnixFileTypeListPanel = nullptr;
  std::array<TUiRadioButton*, 6> UnixFileTypeEdits{};

  TUiBtnPanel* BtnPanel = nullptr;
  TUiOkBtn* OkBtn = nullptr;
  TUiCancelBtn* CancelBtn = nullptr;

  void KindEditChange(void* Sender);
  void SomethingChangedClick(void* Sender);
  void ContentFindREItemClick(void* Sender);
  void ContentREHelpClick(void* Sender);
  void EnableControls();
  // The index of the first checked button of Buttons; -1 when none.
  static int GetSelected(std::initializer_list<TUiRadioButton*> Buttons);

protected:
  void DoShow() override;

private:
  // Loads the controls from item Index of List.
  void Load(TDirOtherFilterList& List, int Index);
  // Puts the chosen item at Position of List.
  void Store(TDirOtherFilterList& List, int Position);
};
