// What the Subversion, S3 and WebDAV profile pages share in their code-built
// designs: controls placed at design pixels (the page list scales them),
// labels with their text, panels and the pages of a panel view.
#pragma once

#include "UiEdits.h"
#include "UiPanels.h"
#include "VtStrProcs.h"

template <class T>
T* VfsPagePlace(TWinControl* Parent, TComponent* Owner, const char* Name, int Left, int Top, int Width, int Height)
{
  auto* c = new T(Owner);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetBounds(Left, Top, Width, Height);
  return c;
}

inline TUiLabel* VfsPageLabel(TWinControl* Parent, TComponent* Owner, const char* Name, int Left, int Top, int Width,
                              const TVtResourceString& Text)
{
  auto* label = VfsPagePlace<TUiLabel>(Parent, Owner, Name, Left, Top, Width, 16);
  label->SetAutoSize(false);
  label->SetCaption(VtLoadResString(Text));
  return label;
}

// A borderless panel; Align alNone keeps its bounds.
inline TUiPanel* VfsPagePanel(TWinControl* Parent, TComponent* Owner, const char* Name, TAlign Align, int Height)
{
  auto* panel = new TUiPanel(Owner);
  panel->SetName(Name);
  panel->SetParent(Parent);
  panel->SetBevelOuter(bvNone);
  panel->SetAlign(Align);
  panel->SetHeight(Height);
  return panel;
}

inline TUiActivePanelView* VfsPagePanelView(TWinControl* Parent, TComponent* Owner, const char* Name)
{
  auto* view = new TUiActivePanelView(Owner);
  view->SetName(Name);
  view->SetParent(Parent);
  view->SetBevelOuter(bvNone);
  return view;
}

inline TUiActivePanel* VfsPageNewPanel(TUiActivePanelView* View, TComponent* Owner, const char* Name)
{
  auto* page = new TUiActivePanel(Owner);
  page->SetName(Name);
  page->SetParent(View);
  page->SetBevelOuter(bvNone);
  return page;
}
