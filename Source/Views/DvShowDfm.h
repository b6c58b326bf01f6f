// The designed windows and frames by class name, for the developers'
// previewer (-showdfm, -showdfms).
//
// A class registered here (DvRegisterDfmClass<T>) is listed by GetDfmClasses,
// sorted and case-sensitive, with its record as the object, and its name is
// registered with the stored designs' class registry (RegisterClass) making
// an ordinary instance. The program's own dialogs register once, through
// DvRegisterDfmClasses; the lookups call it first.
//
// ShowDfm shows an inert dummy instance (CreateDummy): a form modally as it
// is, a frame filling a dummy dialog that takes the frame's caption and
// design size. TShowDFMsDialog lists every class to open from.
// The switches run through the window seam (DvCmdLine.cpp) and end the
// program in every case, also when they fail.
#pragma once

#include "DvDialogs.h"
#include "UiForms.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

class TUiLabel;
class TUiListBox;

// How to make a dummy of a registered class: exactly one maker is set.
struct TDvDfmClass {
  std::string Name;
  std::function<TUiForm*(TComponent* AOwner)> MakeForm;
  std::function<TUiFrame*(TComponent* AOwner)> MakeFrame;
  // An ordinary instance, for the class registry.
  std::function<TComponent*(TComponent* AOwner)> Make;
};

// Registers Class (a name again replaces its record). Main thread.
void DvRegisterDfmClass(TDvDfmClass Class);

template <class T>
void DvRegisterDfmClass(const std::string& Name)
{
  static_assert(std::is_base_of_v<TUiForm, T> || std::is_base_of_v<TUiFrame, T>);
  TDvDfmClass c;
  c.Name = Name;
  if constexpr (std::is_base_of_v<TUiForm, T>)
    c.MakeForm = [](TComponent* AOwner) -> TUiForm* { return TUiForm::CreateDummy<T>(AOwner); };
  else
    c.MakeFrame = [](TComponent* AOwner) -> TUiFrame* { return TUiFrame::CreateDummy<T>(AOwner); };
  c.Make = [](TComponent* AOwner) -> TComponent* { return new T(AOwner); };
  DvRegisterDfmClass(std::move(c));
}

// The program's own designed windows (the crash report, the message form,
// the list below), once.
void DvRegisterDfmClasses();
// The record of the class named exactly Name, or nullptr.
const TDvDfmClass* DvFindDfmClass(const std::string& Name);

// A form: a dummy owned by AOwner, shown modally and freed. A frame: a dummy
// inside a dummy TDvDialog owned by AOwner, filling it, the dialog with the
// frame's caption and design client size, a help button when the frame has
// a help keyword, rescaled, shown modally and freed with the frame.
void ShowDfm(TComponent* AOwner, const TDvDfmClass& AClass);

inline constexpr TVtResourceString SShowDFMsCaption{"dvshowdfm.scaption", "Duvessa Windows"};
inline constexpr TVtResourceString SShowDFMsHint{
    "dvshowdfm.shint", "\n  Double-click an item to open it.\n  Once it is opened, press F6 to cycle through its pages.\n"};
inline constexpr TVtResourceString SShowDFMsRaise{"dvshowdfm.sraise", "Raise Exception"};

// "Raise Exception" and the registered class names; a double-click or Return
// opens the current item, Escape cancels.
class TShowDFMsDialog : public TDvDialog {
public:
  explicit TShowDFMsDialog(TComponent* AOwner);

  TUiLabel* Lbl = nullptr;
  TUiListBox* ListBox = nullptr;

  // Item 0 raises the last system error (a test of the crash report); a
  // class name shows it with this dialog as owner (ShowDfm).
  void OpenItem(int Index);
  void ListBoxDblClick(void* Sender);
  void ListBoxKeyDown(void* Sender, std::uint16_t& Key, TShiftState Shift);

protected:
  void DoCreate() override;
};
