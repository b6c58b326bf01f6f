/*
 * Lets the user edit the name and mask of one filter preset and hands both texts to a callback,
 * whatever the answer. ShowModalAsyncEx fills the fields and may remove the link line before
 * showing; DoShow then fits the width to the link's text and sets the OK button's first state.
 * After that each change in either field goes through SomethingChangedClick to EnableControls. The
 * same dialog is registered as the settings window's preset editor while the program's globals are
 * initialized.
 */
#include "DlgDirNameFilterPreset.h"

#include "DirPageControls.h"
#include "DlgOptions.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiLinkLabel.h"
#include "UiPanels.h"
#include "VtFormat.h"

#include <utility>

namespace {
inline constexpr TVtResourceString SNfpName{"dlgdirnamefilterpreset.sname", "&Name:"};
inline constexpr TVtResourceString SNfpMask{"dlgdirnamefilterpreset.smask", "&Mask:"};
inline constexpr TVtResourceString SNfpLink{"dlgdirnamefilterpreset.slink", "To manage list, use <a href=\"\">%s</a>"};
inline constexpr TVtResourceString SNfpLinkPlace{"dlgdirnamefilterpreset.slinkplace", "Duvessa > Settings > Tweaks"};
constexpr int NfpDesignWidth = 360;
// The settings window's presets are edited here wherever the folder views are linked.
const bool EditorInstalled = [] {
  // The initializer is run for this side effect; the constant only gives it a place to run from.
  DirInstallFilterPresetEditor();
  return true;
}();
}  // namespace

TDirNameFilterPresetDialog::TDirNameFilterPresetDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("DirNameFilterPresetDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(NfpDesignWidth);
    NameLbl = DirPageMake<TUiLabel>(this, this, "NameLbl", 12, 15, 60, 15);
    NameEdit = DirPageMake<TUiEdit>(this, this, "NameEdit", 76, 12, NfpDesignWidth - 88, 23);
    MaskLbl = DirPageMake<TUiLabel>(this, this, "MaskLbl", 12, 46, 60, 15);
    MaskEdit = DirPageMake<TUiEdit>(this, this, "MaskEdit", 76, 43, NfpDesignWidth - 88, 23);
    NameLbl->SetFocusControl(NameEdit);
    MaskLbl->SetFocusControl(MaskEdit);
    for (TUiEdit* e : {NameEdit, MaskEdit}) e->OnChange = VtMethod<&TDirNameFilterPresetDialog::SomethingChangedClick>(this);
    LinkLbl = DirPageMake<TUiLinkLabel>(this, this, "LinkLbl", 12, 78, NfpDesignWidth - 24, 17);
    // The label takes its width from the translated text, which is why DoShow has to check whether
    // it still fits.
    LinkLbl->SetAutoSize(true);
    LinkLbl->SetLinkFontStyle({fsBold});
    LinkLbl->SetLinkFontColor(clWindowText);
    LinkLbl->OnURLClick = VtMethod<&TDirNameFilterPresetDialog::LinkClick>(this);
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 104);
    SetClientHeight(104 + BtnPanel->Height());
  });
  SetCaption(VtLoadResString(SDirNameFilterPresetCaption));
  NameLbl->SetCaption(VtLoadResString(SNfpName));
  MaskLbl->SetCaption(VtLoadResString(SNfpMask));
  LinkLbl->SetCaption(Format(VtLoadResString(SNfpLink), {VtLoadResString(SNfpLinkPlace)}));
}

TDirNameFilterPresetDialog* TDirNameFilterPresetDialog::ShowModalAsyncEx(TComponent* AOwner, const std::string& Name,
                                                                         const std::string& Mask, bool HideLink,
                                                                         TDone Done)
{
  auto* dialog = new TDirNameFilterPresetDialog(AOwner);
  dialog->Autorelease();
  dialog->NameEdit->SetText(Name);
  dialog->MaskEdit->SetText(Mask);
  if (HideLink && dialog->LinkLbl) {
    // The height is reduced while the label still exists, since its own height is part of the sum:
    // a label 17 high at 96 pixels per inch takes off 17 + 8 = 25.
    dialog->SetClientHeight(dialog->ClientHeight() - dialog->LinkLbl->Height() - ScaleValue(dialog, 8));
    delete dialog->LinkLbl;
    // DoShow tests this pointer, so it must not be left pointing at the deleted label.
    dialog->LinkLbl = nullptr;
  }
  // The texts are read from the fields when the answer arrives, so the dialog must still exist at
  // that moment; it is released afterwards.
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, Done = std::move(Done)](bool Ok) {
    if (Done) Done(Ok, dialog->NameEdit->Text(), dialog->MaskEdit->Text());
  }));
  return dialog;
}

void TDirNameFilterPresetDialog::DoShow()
{
  if (LinkLbl) {
    const int right = LinkLbl->Left() + LinkLbl->Width();
    const int m = ScaleValue(this, 8);
    // The window only grows. With a link at 12 that is 360 wide, right is 372 and 372 + 8 = 380
    // exceeds 360, so the client width becomes 380 and fields starting at 76 become 296 wide,
    // ending level with the link.
    if (right + m > ClientWidth()) {
      SetClientWidth(right + m);
      for (TUiEdit* e : {NameEdit, MaskEdit}) e->SetWidth(right - e->Left());
    }
  }
  // The fields were filled after construction, so the OK button is brought in line with the mask
  // here, before the window appears.
  EnableControls();
  TDvDialog::DoShow();
}

void TDirNameFilterPresetDialog::EnableControls() { OkBtn->SetEnabled(!MaskEdit->Text().empty()); }

void TDirNameFilterPresetDialog::SomethingChangedClick(void* /*Sender*/) { EnableControls(); }

void TDirNameFilterPresetDialog::LinkClick(void* /*Sender*/, const std::string& /*URL*/, bool& Handled)
{
  Handled = true;
  // The target is fixed, so the link's own URL is not looked at.
  DvShowOptions(catPrefsTweak, catPrefsFilterPresetTweak);
}

void DirInstallFilterPresetEditor()
{
  // The lambda captures nothing: owner, texts and callback come with each call, so the
  // registration holds no reference to a window.
  DvSetFilterPresetEditor(
      [](TComponent* Owner, const std::string& Name, const std::string& Mask, TDvFilterPresetDone Done) {
        // The settings window is where the list is managed: no link to it.
        TDirNameFilterPresetDialog::ShowModalAsyncEx(Owner, Name, Mask, true, std::move(Done));
      });
}
