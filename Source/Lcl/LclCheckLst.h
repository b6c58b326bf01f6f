// The check list box: a list box (QListWidget) whose items carry check
// states. Checked, State, ItemEnabled and Header set by code fire nothing;
// the user's toggle of an item's check box (mouse or Space) fires ClickCheck
// (OnClickCheck) once. Bad indexes raise EListError.
#pragma once

#include "LclStdCtrls.h"

class QListWidgetItem;

class TCustomCheckListBox : public TCustomListBox {
public:
  explicit TCustomCheckListBox(TComponent* AOwner);
  ~TCustomCheckListBox() override;

  bool Checked(int Index) const { return State(Index) == cbChecked; }
  // cbChecked or cbUnchecked.
  void SetChecked(int Index, bool Value);
  TCheckBoxState State(int Index) const;
  // cbGrayed is taken without AllowGrayed too (as code may set it).
  void SetState(int Index, TCheckBoxState Value);
  // The user's clicks cycle through cbGrayed too.
  bool AllowGrayed() const { return FAllowGrayed; }
  void SetAllowGrayed(bool Value);
  // A disabled item shows grey and takes no clicks.
  bool ItemEnabled(int Index) const;
  void SetItemEnabled(int Index, bool Value);
  // A header item has no check box and cannot be selected.
  bool Header(int Index) const;
  void SetHeader(int Index, bool Value);

  // Calls OnClickCheck.
  virtual void ClickCheck();
  TNotifyEvent OnClickCheck;

  void WSRegisterClass() override;

protected:
  void InitWidgetItem(int Index) override;
  // Owner drawing: the check box is Qt's, the rest of the row DrawItem's.
  bool PaintItem(TLclItemPaint& Item) override;
  void ItemInserted(int Index) override;
  void ItemDeleted(int Index) override;
  void ItemsCleared() override;

private:
  friend struct TLclCheckListBridge;
  struct TItemState {
    TCheckBoxState State = cbUnchecked;
    bool Enabled = true;
    bool Header = false;
  };
  void PushItem(int Index);
  void WidgetItemChanged(QListWidgetItem* Item);

  std::vector<TItemState> FStates;  // in step with the items
  bool FAllowGrayed = false;
};

class TCheckListBox : public TCustomCheckListBox {
public:
  using TCustomCheckListBox::TCustomCheckListBox;
};
