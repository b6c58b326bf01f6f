#include "DlgListPanes.h"

#include "DvImages.h"
#include "LclForms.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiImgList.h"
#include "UiPanels.h"

#include <algorithm>
#include <utility>

TUiButton* ListPanesButton(TComponent& Owner, TWinControl* Parent, const char* Name, const std::string& Caption,
                           TNotifyEvent Click)
{
  auto* button = new TUiButton(&Owner);
  button->SetName(Name);
  button->SetParent(Parent);
  button->SetCaption(Caption);
  button->SetHeight(ListPanesBtnHeight);
  button->OnClick = std::move(Click);
  return button;
}

TUiBitBtn* ListPanesBitBtn(TComponent& Owner, TWinControl* Parent, const char* Name, const std::string& Hint,
                           TImageIndex Image, TNotifyEvent Click)
{
  auto* button = new TUiBitBtn(&Owner);
  button->SetName(Name);
  button->SetParent(Parent);
  button->SetHint(Hint);
  button->SetShowHint(true);
  if (ImageManager) button->SetImages(ImageManager->MainImages);
  if (Image >= 0) button->SetImageIndex(Image);
  button->SetHeight(ListPanesBtnHeight);
  button->OnClick = std::move(Click);
  return button;
}

TUiPanel* ListPanesPanel(TComponent& Owner, TWinControl* Parent, const char* Name, TAlign Align)
{
  auto* panel = new TUiPanel(&Owner);
  panel->SetName(Name);
  panel->SetParent(Parent);
  panel->SetBevelOuter(bvNone);
  panel->SetAlign(Align);
  return panel;
}

TUiSplitter* ListPanesSplitter(TComponent& Owner, TWinControl* Parent, int Left, int Width, TCanResizeEvent CanResize,
                               TNotifyEvent Moved)
{
  auto* splitter = new TUiSplitter(&Owner);
  splitter->SetName("Splitter");
  splitter->SetParent(Parent);
  splitter->SetLeft(Left);
  splitter->SetWidth(Width);
  splitter->SetAlign(alLeft);
  splitter->OnCanResize = std::move(CanResize);
  splitter->OnMoved = std::move(Moved);
  return splitter;
}

void ListPanesClamp(TCustomForm& Form, TControl& Splitter, int Least, int MinRight, int& NewSize)
{
  const int most = Form.ClientWidth() - Splitter.Width() - ScaleValue(&Form, MinRight);
  NewSize = std::max(Least, std::min(NewSize, most));
}

int ListPanesWidthAt96(const TCustomForm& Form, const TControl& ListPanel)
{
  const double factor = GetScaleFactor(&Form);
  return static_cast<int>(ListPanel.Width() / (factor > 0 ? factor : 1.0) + 0.5);
}

TListPanesSaveBtns ListPanesSaveButtons(TComponent& Owner, TWinControl* Parent, TNotifyEvent Save, TNotifyEvent SaveAs,
                                        TNotifyEvent Cancel)
{
  return {ListPanesButton(Owner, Parent, "EditSaveBtn", "Save", std::move(Save)),
          ListPanesButton(Owner, Parent, "EditSaveAsBtn", "Save &As...", std::move(SaveAs)),
          ListPanesButton(Owner, Parent, "EditCancelBtn", "Cancel", std::move(Cancel))};
}
