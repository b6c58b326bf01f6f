// The attributes dialog: nine permission boxes (grayed where the selected
// items differ), the three octal digits, owner and group.
#pragma once

#include "DlgOpBase.h"
#include "OpTouch.h"

#include <array>

class TUiEdit;

inline constexpr TVtResourceString SOpAttribAction{
    "dlgopattrib.saction", "Check a box to set attribute on selected files.  Uncheck a box to clear attribute."};
inline constexpr TVtResourceString SOpAttribOwner{"dlgopattrib.sowner", "&Owner:"};
inline constexpr TVtResourceString SOpAttribGroup{"dlgopattrib.sgroup", "&Group:"};
inline constexpr TVtResourceString SOpAttribPermissions{"dlgopattrib.spermissions", "&Permissions:"};
// The row captions use the accelerators w, u and t, because o, g and p are taken by the Owner,
// Group and Permissions labels of the same form.
inline constexpr TVtResourceString SOpAttribOwnerRow{"dlgopattrib.sownerrow", "O&wner:"};
inline constexpr TVtResourceString SOpAttribGroupRow{"dlgopattrib.sgrouprow", "Gro&up:"};
inline constexpr TVtResourceString SOpAttribOtherRow{"dlgopattrib.sotherrow", "O&ther:"};
inline constexpr TVtResourceString SOpAttribRead{"dlgopattrib.sread", "Read"};
inline constexpr TVtResourceString SOpAttribWrite{"dlgopattrib.swrite", "Write"};
inline constexpr TVtResourceString SOpAttribExecute{"dlgopattrib.sexecute", "Execute"};

class TOpUnixAttribDialog : public TOpBaseDialog {
public:
  TOpUnixAttribDialog(TComponent* AOwner, TDirSession& ASession);

  // One box per TOpUnixPermission, in its order (owner read ... other
  // execute).
  std::array<TUiCheckBox*, 9> PermissionEdits{};
  // The rights of the nine boxes as octal digits, one per class of user: 640 is read and write for
  // the owner, read for the group, nothing for others.
  TUiEdit* PermissionsEdit = nullptr;
  TUiEdit* OwnerEdit = nullptr;
  TUiEdit* GroupEdit = nullptr;

protected:
  // Runs the base binding first, then sets this form's own controls once they all exist.
  void Bind() override;

private:
  // The cast holds because the constructor always hands the base a TOpUnixAttribDialogModel.
  TOpUnixAttribDialogModel& AttribModel() const { return static_cast<TOpUnixAttribDialogModel&>(Model()); }
  void PermissionClick(void* Sender);
  void PermissionsEditChange(void* Sender);
  void OwnerEditChange(void* Sender);
};
