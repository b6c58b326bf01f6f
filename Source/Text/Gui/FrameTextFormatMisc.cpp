/*
 * Edits the tab and comparison options of a text format. The constructor builds the controls and
 * connects each of them to the page's change notice; Init loads them from the format and Apply
 * stores them. Both do nothing unless the format is a TTextFormat.
 */
#include "FrameTextFormatMisc.h"

#include "TextFormat.h"
#include "UiButtons.h"
#include "UiEdits.h"

constinit const TSettingsFrameClassRec TTextFormatMiscFrame::ClassRec =
    SettingsFrameClassRecOf<TTextFormatMiscFrame>("TTextFormatMiscFrame");

TTextFormatMiscFrame::TTextFormatMiscFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(STextMiscCaption));
  SetHelpKeyword("FormatTextMisc");
  const TNotifyEvent changed = VtMethod<&TTextFormatMiscFrame::SomethingChangedClick>(this);
  // Shared construction of the check boxes, which differ only in name, caption and height on the
  // page. It refers to locals of the constructor and must not outlive it.
  const auto box = [&](const char* Name, const TVtResourceString& Caption, int Y) {
    auto* b = new TUiCheckBox(this);
    b->SetName(Name);
    b->SetBounds(8, Y, 300, 20);
    b->SetCaption(VtLoadResString(Caption));
    b->OnClick = changed;
    b->SetParent(this);
    return b;
  };
  TabAsSpacesEdit = box("TabAsSpacesEdit", STextTabAsSpaces, 8);
  TabSizeLbl = new TUiLabel(this);
  TabSizeLbl->SetName("TabSizeLbl");
  TabSizeLbl->SetBounds(8, 38, 80, 16);
  TabSizeLbl->SetCaption(VtLoadResString(STextTabSize));
  TabSizeLbl->SetParent(this);
  TabSizeEdit = new TUiNumEdit(this);
  TabSizeEdit->SetName("TabSizeEdit");
  // The lower limit rules out a tab size of 0; no upper limit is set here.
  TabSizeEdit->SetMinIntValue(1);
  // Shown until Init puts the format's own size in its place.
  TabSizeEdit->SetIntValue(8);
  TabSizeEdit->SetBounds(92, 34, 56, 24);
  TabSizeEdit->OnChange = changed;
  TabSizeEdit->SetParent(this);
  TabSizeLbl->SetFocusControl(TabSizeEdit);
  LineBasedEdit = box("LineBasedEdit", STextLineBased, 72);
  ColBasedEdit = box("ColBasedEdit", STextColBased, 94);
}

void TTextFormatMiscFrame::Init()
{
  const auto* format = dynamic_cast<const TTextFormat*>(GetFormat());
  // With another kind of format the controls keep the values from construction.
  if (!format) return;
  TabAsSpacesEdit->SetChecked2(format->TabAsSpaces());
  TabSizeEdit->SetIntValue(format->TabSize());
  LineBasedEdit->SetChecked2(format->LineBased());
  ColBasedEdit->SetChecked2(format->ColBased());
}

void TTextFormatMiscFrame::Apply()
{
  auto* format = dynamic_cast<TTextFormat*>(GetFormat());
  if (!format) return;
  format->SetTabAsSpaces(TabAsSpacesEdit->Checked());
  format->SetTabSize(TabSizeEdit->IntValue());
  format->SetLineBased(LineBasedEdit->Checked());
  format->SetColBased(ColBasedEdit->Checked());
}
