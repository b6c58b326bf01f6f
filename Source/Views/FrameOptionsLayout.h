// The settings window's page layout: the page margins and row height, and
// a helper that places controls row after row. Private to the window's
// page units.
#pragma once

#include "UiButtons.h"
#include "UiEdits.h"
#include "VtStrProcs.h"

#include <string>
#include <utility>

namespace dvoptions {

constexpr int PageLeft = 20;
constexpr int PageTop = 16;
constexpr int PageWidth = 540;
constexpr int RowHeight = 24;
constexpr int Indent = 20;


// Places controls from the top of a parent, row after row.
struct TRows {
  TWinControl* Parent;
  int Y = PageTop;
  int X = PageLeft;

  template <class T>
  T* Add(const std::string& Name, int Left, int Top, int Width, int Height)
  {
    auto* control = new T(Parent->Owner());
    control->SetName(Name);
    control->SetBounds(Left, Top, Width, Height);
    control->SetParent(Parent);
    return control;
  }
  TUiLabel* Label(const std::string& Name, const std::string& Text, int Left, int Top, int Width = 0)
  {
    auto* label = Add<TUiLabel>(Name, Left, Top + 4, Width > 0 ? Width : PageWidth - (Left - PageLeft), 17);
    label->SetCaption(Text);
    return label;
  }
  TUiLabel* Line(const std::string& Name, const TVtResourceString& Text, bool Bold = false)
  {
    TUiLabel* label = Label(Name, VtLoadResString(Text), X, Y);
    if (Bold) label->SetFontStyle({fsBold});
    Y += RowHeight;
    return label;
  }
  TUiCheckBox* Check(const std::string& Name, const TVtResourceString& Text, TNotifyEvent Click, int Extra = 0)
  {
    auto* box = Add<TUiCheckBox>(Name, X + Extra, Y + 2, PageWidth - (X + Extra - PageLeft), 20);
    box->SetCaption(VtLoadResString(Text));
    box->OnClick = std::move(Click);
    Y += RowHeight;
    return box;
  }
  void Gap(int Pixels = 10) { Y += Pixels; }
};

}  // namespace dvoptions
