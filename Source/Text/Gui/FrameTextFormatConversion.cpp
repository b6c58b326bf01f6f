/*
 * Extends the conversion page of line-based files with the settings of text formats. The
 * constructor places the added controls below the inherited ones, and Init and Apply copy them
 * from and to the format after the inherited page has done its part. Conversion kinds up to
 * convertAppAnsi are left to the base class; for later ones this code supplies the names and
 * presets the program fields and the editing lock.
 */
#include "FrameTextFormatConversion.h"

#include "TextFormat.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiSpecCtrls.h"

constinit const TSettingsFrameClassRec TTextFormatConversionFrame::ClassRec =
    SettingsFrameClassRecOf<TTextFormatConversionFrame>("TTextFormatConversionFrame");

namespace {

// The display names of the text kinds past the program kinds.
std::string TextKindName(std::int32_t Kind)
{
  // A kind not listed here gives an empty name.
  switch (static_cast<TTextConvertKind>(Kind)) {
  case convertDFM: return "Binary DFM";
  case convertMSWord: return "Microsoft Word";
  case convertOpenOffice: return "OpenDocument";
  case convertPalmDoc: return "PalmDoc";
  case convertPDF: return "PDF";
  case convertRTF: return "Rich Text Formatting";
  case convertSort: return "Text Sort";
  case convertWordPerfect: return "WordPerfect";
  case convertXMLSort: return "XML Sort";
  case convertXMLTidy: return "XML Tidy";
  default: return {};
  }
}

// Tells the kinds whose text is locked against editing when chosen. Binary DFM, the two sorts and
// XML Tidy are not among them.
bool IsDocumentKind(std::int32_t Kind)
{
  switch (static_cast<TTextConvertKind>(Kind)) {
  case convertMSWord:
  case convertOpenOffice:
  case convertPalmDoc:
  case convertPDF:
  case convertRTF:
  case convertWordPerfect: return true;
  default: return false;
  }
}

}  // namespace

TTextFormatConversionFrame::TTextFormatConversionFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("FormatTextConversion");
  const TNotifyEvent changed = VtMethod<&TTextFormatConversionFrame::SomethingChangedClick>(this);
  // The added rows are all offset from the bottom of the last inherited box: if that box began at
  // 200 and were 20 high, top would be 232 and the first check box would sit at 286.
  const int top = CtrlZIsEOFEdit->Top() + CtrlZIsEOFEdit->Height() + 12;
  CharPerLineEdit = new TUiNumEdit(this);
  CharPerLineEdit->SetName("CharPerLineEdit");
  // The limits keep the field from 1 to the largest line length the format class declares.
  CharPerLineEdit->SetMinIntValue(1);
  CharPerLineEdit->SetMaxIntValue(TTextFormat::CharPerLineMax);
  CharPerLineEdit->SetBounds(8, top, 72, 24);
  CharPerLineEdit->OnChange = changed;
  CharPerLineEdit->SetParent(this);
  CharPerLineLbl = new TUiLabel(this);
  CharPerLineLbl->SetName("CharPerLineLbl");
  CharPerLineLbl->SetBounds(88, top + 4, 180, 16);
  CharPerLineLbl->SetCaption(VtLoadResString(STextCharPerLine));
  CharPerLineLbl->SetFocusControl(CharPerLineEdit);
  CharPerLineLbl->SetParent(this);
  WhenSavingLbl = new TUiLabel(this);
  WhenSavingLbl->SetName("WhenSavingLbl");
  WhenSavingLbl->SetBounds(8, top + 34, 257, 16);
  WhenSavingLbl->SetCaption(VtLoadResString(STextWhenSaving));
  WhenSavingLbl->SetParent(this);
  // Creates one check box under the heading. It captures the locals by reference, so it may be
  // used only inside this constructor.
  const auto box = [&](const char* Name, const TVtResourceString& Caption, int Y) {
    auto* b = new TUiCheckBox(this);
    b->SetName(Name);
    b->SetBounds(16, Y, 249, 20);
    b->SetCaption(VtLoadResString(Caption));
    b->OnClick = changed;
    b->SetParent(this);
    return b;
  };
  TrimTrailingWSEdit = box("TrimTrailingWSEdit", STextTrimTrailingWS, top + 54);
  TidyLeadingWSEdit = box("TidyLeadingWSEdit", STextTidyLeadingWS, top + 76);
}

std::string TTextFormatConversionFrame::Names(std::int32_t Kind) const
{
  // The comparison relies on the enumeration order: the built-in kinds must come after
  // convertAppAnsi.
  if (Kind <= convertAppAnsi) return TLineFileFormatConversionFrame::Names(Kind);
  return TextKindName(Kind);
}

void TTextFormatConversionFrame::Init()
{
  TLineFileFormatConversionFrame::Init();
  const auto* format = dynamic_cast<const TTextFormat*>(GetFormat());
  // For a format of another class the added controls keep their values, and Apply likewise writes
  // only the inherited settings.
  if (!format) return;
  CharPerLineEdit->SetIntValue(format->CharPerLine());
  TrimTrailingWSEdit->SetChecked2(format->TrimTrailingWS());
  TidyLeadingWSEdit->SetChecked2(format->TidyLeadingWS());
}

void TTextFormatConversionFrame::Apply()
{
  TLineFileFormatConversionFrame::Apply();
  auto* format = dynamic_cast<TTextFormat*>(GetFormat());
  if (!format) return;
  format->SetCharPerLine(CharPerLineEdit->IntValue());
  format->SetTrimTrailingWS(TrimTrailingWSEdit->Checked());
  format->SetTidyLeadingWS(TidyLeadingWSEdit->Checked());
}

void TTextFormatConversionFrame::ConvertKindChanged()
{
  TLineFileFormatConversionFrame::ConvertKindChanged();
  // For program kinds the fields stay as the inherited call left them.
  if (FConvertKind <= convertAppAnsi) return;
  // A built-in conversion: its programs are ours; the documents cannot be
  // written back, the sorted and tidied texts are written as shown.
  const std::string builtIn = VtLoadResString(STextConvertBuiltIn);
  ConvertLoadAppEdit->SetText(builtIn);
  if (FConvertKind == convertDFM) {
    // DFM is the one built-in kind converted in both directions, so it gets a save entry too and
    // stays editable.
    ConvertSaveAppEdit->SetText(builtIn);
    ConvertNoEditEdit->SetChecked2(false);
  } else {
    ConvertSaveAppEdit->SetText({});
    // convertPDF, for example, ends with no save program and the lock set; convertSort also has no
    // save program but can be edited.
    ConvertNoEditEdit->SetChecked2(IsDocumentKind(FConvertKind));
  }
}
