/*
 * Builds a resizable window with a heading above a read-only memo and a Close button below it. The
 * memo's lines are the only store of the errors: adding, clearing and counting all work directly
 * on them, so there is no second list to keep in step.
 */
#include "DlgDirOpErrors.h"

#include "DvImageNames.h"
#include "DvImages.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiPanels.h"

TDirOpErrorsDialog::TDirOpErrorsDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("DirOpErrorsDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSizeable);
    SetClientWidth(480);
    SetClientHeight(260);
    TopPanel = new TUiPanel(this);
    TopPanel->SetName("TopPanel");
    TopPanel->SetCaption({});
    TopPanel->SetBevelOuter(bvNone);
    TopPanel->SetAlign(alTop);
    TopPanel->SetHeight(28);
    TopPanel->SetParent(this);
    ProblemsImage = new TUiImage(this);
    ProblemsImage->SetName("ProblemsImage");
    ProblemsImage->SetBounds(8, 6, 16, 16);
    ProblemsImage->SetParent(TopPanel);
    ProblemsLbl = new TUiLabel(this);
    ProblemsLbl->SetName("ProblemsLbl");
    // An ampersand in a translated caption is shown as it is and not taken as a shortcut mark.
    ProblemsLbl->SetShowAccelChar(false);
    ProblemsLbl->SetBounds(30, 7, 100, 15);
    ProblemsLbl->SetParent(TopPanel);
    auto* btnPanel = new TUiBtnPanel(this);
    btnPanel->SetName("BtnPanel");
    btnPanel->SetParent(this);
    CloseBtn = new TUiCloseBtn(this);
    CloseBtn->SetName("CloseBtn");
    CloseBtn->SetParent(btnPanel);
    ErrorsEdit = new TUiMemo(this);
    ErrorsEdit->SetName("ErrorsEdit");
    ErrorsEdit->SetParent(this);
    // Fills what the top panel and the button panel leave free, so resizing the window goes to the
    // list.
    ErrorsEdit->SetAlign(alClient);
    ErrorsEdit->BorderSpacing().SetAround(8);
    ErrorsEdit->SetReadOnly(true);
    ErrorsEdit->SetWordWrap(false);
    ErrorsEdit->SetScrollBars(ssVertical);
  });
  SetCaption(VtLoadResString(SDirOpErrorsCaption));
  ProblemsLbl->SetCaption(VtLoadResString(SDirOpErrorsProblems));
  // Without an image manager the window still works, only with no picture beside the heading.
  if (TDvImages* images = DvGetOwnerImageManager(this)) {
    ProblemsImage->SetImages(images->MainImages);
    ProblemsImage->SetImageIndex(imgError);
  }
  Constraints().SetMinWidth(240);
  Constraints().SetMinHeight(140);
  // The focus starts on the button and not in the memo.
  SetActiveControl(CloseBtn);
}

TDirOpErrorsDialog::~TDirOpErrorsDialog() = default;

void TDirOpErrorsDialog::AddError(const std::string& Text) { ErrorsEdit->Lines().Add(Text); }

void TDirOpErrorsDialog::ClearErrors() { ErrorsEdit->Lines().Clear(); }

int TDirOpErrorsDialog::ErrorCount() const { return ErrorsEdit->Lines().Count(); }

void TDirOpErrorsDialog::KeyPress(char& Key)
{
  // 27 is the Escape character. It is handled here only when the window is not modal; a modal
  // showing leaves the key to the base class. Clearing Key marks it as used up.
  if (Key == 27 && !FormState().Contains(fsModal)) {
    Key = 0;
    Close();
    return;
  }
  TDvDialog::KeyPress(Key);
}
