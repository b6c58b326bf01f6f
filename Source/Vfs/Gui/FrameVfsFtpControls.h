// What the FTP profile pages share in their code-built designs: controls
// placed at design pixels (the page list scales them), labels, buttons, and
// the non-blocking file chooser of their key and certificate bars.
#pragma once

#include "DvFileDlgs.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "UiSpecCtrls.h"
#include "VtStrProcs.h"

template <class T>
T* VfsFtpPlace(TWinControl* Parent, TComponent* Owner, const char* Name, int Left, int Top, int Width, int Height)
{
  auto* c = new T(Owner);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetBounds(Left, Top, Width, Height);
  return c;
}

inline TUiLabel* VfsFtpLabel(TWinControl* Parent, TComponent* Owner, const char* Name, int Left, int Top, int Width,
                             const TVtResourceString& Text)
{
  auto* label = VfsFtpPlace<TUiLabel>(Parent, Owner, Name, Left, Top, Width, 16);
  label->SetAutoSize(false);
  label->SetCaption(VtLoadResString(Text));
  return label;
}

inline TUiCheckBox* VfsFtpCheckBox(TWinControl* Parent, TComponent* Owner, const char* Name, int Left, int Top,
                                   int Width, const TVtResourceString& Text, TNotifyEvent OnClick)
{
  auto* box = VfsFtpPlace<TUiCheckBox>(Parent, Owner, Name, Left, Top, Width, 19);
  box->SetAutoSize2(asNone);
  box->SetCaption(VtLoadResString(Text));
  box->OnClick = OnClick;
  return box;
}

inline TUiButton* VfsFtpButton(TWinControl* Parent, TComponent* Owner, const char* Name, int Left, int Top, int Width,
                               const TVtResourceString& Text, TNotifyEvent OnClick)
{
  auto* button = VfsFtpPlace<TUiButton>(Parent, Owner, Name, Left, Top, Width, 25);
  button->SetCaption(VtLoadResString(Text));
  button->OnClick = OnClick;
  return button;
}

inline TUiPanel* VfsFtpPanel(TWinControl* Parent, TComponent* Owner, const char* Name, TAlign Align, int Height)
{
  auto* panel = new TUiPanel(Owner);
  panel->SetName(Name);
  panel->SetParent(Parent);
  panel->SetBevelOuter(bvNone);
  panel->SetAlign(Align);
  panel->SetHeight(Height);
  return panel;
}

// The open dialog of a key or certificate bar, ASpec proposed; the
// certificate bar's with the ".pfx" extension and filter.
inline void VfsFtpBrowseAuthFile(TComponent* Owner, const std::string& ASpec, bool ACertificate,
                                 const TVtResourceString& CertFilesDesc, const TVtBrowseModalDoneProc& ADone)
{
  if (ACertificate)
    TDvOpenDialog::ExecuteAsyncEx(Owner, "pfx", ASpec, FilterOf(VtLoadResString(CertFilesDesc), "*.pfx"), "", ADone);
  else
    TDvOpenDialog::ExecuteAsyncEx(Owner, "", ASpec, "", "", ADone);
}
