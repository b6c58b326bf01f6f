// The parts the windows with a list or tree left of a splitter share (the
// profile and file format managers, the profile browser): the list's
// remembered width, buttons of one height, the splitter and its limits, and
// the managers' Save, Save As and Cancel buttons under their pages.
// Main thread only.
#pragma once

#include "DvPrefs.h"
#include "LclExtCtrls.h"
#include "VtPersistent.h"

#include <cstdint>
#include <string>

class TCustomForm;
class TUiBitBtn;
class TUiButton;
class TUiPanel;
class TUiSplitter;

// A window's remembered list width (stored key ListWidth, pixels at 96 per
// inch, default 200). T names the stored class and holds its ClassRec.
template <class T>
class TListWidthState : public TVtPersistentOf<T, TState> {
public:
  using TVtPersistentOf<T, TState>::TVtPersistentOf;

  enum : std::int32_t { ipListWidth };
  std::int32_t ListWidth() const { return FListWidth; }
  // Brackets a change with change notices; nothing when unchanged.
  void SetListWidth(std::int32_t Value)
  {
    if (FListWidth == Value) return;
    this->PropChanging(ipListWidth, true);
    FListWidth = Value;
    this->PropChanging(ipListWidth, false);
  }

private:
  std::int32_t FListWidth = 200;
};

// The class record of a TListWidthState.
template <class T>
constexpr TVtPersistentClassRec ListWidthStateClassRec(std::string_view Name)
{
  return VtClassRec<T>(Name, [] { return VtProps(VtProp<&T::ListWidth, &T::SetListWidth>("ListWidth").Default(200)); });
}

inline constexpr int ListPanesBtnHeight = 25;

// A button of the panes' height.
TUiButton* ListPanesButton(TComponent& Owner, TWinControl* Parent, const char* Name, const std::string& Caption,
                           TNotifyEvent Click);
// A picture button of the panes' height with a hint (Image -1: none yet).
TUiBitBtn* ListPanesBitBtn(TComponent& Owner, TWinControl* Parent, const char* Name, const std::string& Hint,
                           TImageIndex Image, TNotifyEvent Click);
// A panel without bevel aligned Align.
TUiPanel* ListPanesPanel(TComponent& Owner, TWinControl* Parent, const char* Name, TAlign Align);
// The splitter at Left, Width wide, aligned left.
TUiSplitter* ListPanesSplitter(TComponent& Owner, TWinControl* Parent, int Left, int Width, TCanResizeEvent CanResize,
                               TNotifyEvent Moved);
// The list panel's width NewSize kept between Least (the right edge of its
// buttons) and what leaves MinRight pixels (at 96 per inch) right of the
// splitter in Form.
void ListPanesClamp(TCustomForm& Form, TControl& Splitter, int Least, int MinRight, int& NewSize);
// Stores the list panel's width (at 96 per inch) in State and saves it.
template <class T>
void ListPanesStoreWidth(const TCustomForm& Form, const TControl& ListPanel, TListWidthState<T>& State);
int ListPanesWidthAt96(const TCustomForm& Form, const TControl& ListPanel);

template <class T>
void ListPanesStoreWidth(const TCustomForm& Form, const TControl& ListPanel, TListWidthState<T>& State)
{
  State.SetListWidth(ListPanesWidthAt96(Form, ListPanel));
  State.Save(true);
}

// The pages' "Save", "Save &As..." and "Cancel" buttons in Parent.
struct TListPanesSaveBtns {
  TUiButton* Save;
  TUiButton* SaveAs;
  TUiButton* Cancel;
};
TListPanesSaveBtns ListPanesSaveButtons(TComponent& Owner, TWinControl* Parent, TNotifyEvent Save, TNotifyEvent SaveAs,
                                        TNotifyEvent Cancel);
