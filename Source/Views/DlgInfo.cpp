#include "DlgInfo.h"

#include "DvSessions.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "VtFormat.h"

#include <cmath>

TInfoDialog::TInfoDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("InfoDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSizeable);
    SetClientWidth(423);
    SetClientHeight(333);
    Constraints().SetMinWidth(105);
    Constraints().SetMinHeight(104);

    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    BtnPanel->SetSizeGripper(true);
    BtnPanel->SetTop(333 - BtnPanel->Height());
    CloseBtn = new TUiCloseBtn(this);
    CloseBtn->SetName("CloseBtn");
    CloseBtn->SetParent(BtnPanel);
  });
}

void TInfoDialog::SetSession(::TSession& ASession)
{
  SetCaption(Format(VtLoadResString(SInfoDialogCaption), {ASession.SessionClass()->ClassTitle()}));
}

void TInfoDialog::Init(TControl* AControl)
{
  const int gap = static_cast<int>(std::lround(8 * GetScaleFactor(this)));
  AControl->SetParent(this);
  AControl->SetAnchors({akLeft, akTop, akRight, akBottom});
  AControl->SetBounds(gap, gap, ClientWidth() - 2 * gap, ClientHeight() - BtnPanel->Height() - gap);
  if (auto* control = dynamic_cast<TWinControl*>(AControl)) control->SetTabOrder(0);
}

TListInfoDialog::TListInfoDialog(TComponent* AOwner) : TInfoDialog(AOwner)
{
  Memo = new TUiMemo(this);
  Memo->SetName("Memo");
  Init(Memo);
  Memo->SetReadOnly(true);
}
