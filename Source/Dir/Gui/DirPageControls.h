// Small makers shared by the folder session pages and their item dialogs:
// a control of class T named Name, owned by Owner, placed on Parent at the
// design bounds (96 dpi), and the regular-expression buttons' rule.
// Main thread only.
#pragma once

#include "LclControls.h"

#include <string>

template <class T>
T* DirPageMake(TWinControl* Parent, TComponent* Owner, const char* Name, int Left, int Top, int Width, int Height)
{
  auto* c = new T(Owner);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetBounds(Left, Top, Width, Height);
  return c;
}

// The "RE Examples" buttons show only when the build names the maker's
// address, which the help pages belong to.
bool DirREExamplesShown();
// The help topic of the "RE Examples" buttons.
inline constexpr const char* DirREExamplesTopic = "Sample_Regular_Expressions";
