/*
 * Connects the settings pages of a table format to the format object they edit. The Type and
 * Regional pages each wrap an editing frame: Init copies the format into it, Apply writes it back,
 * and Refusal returns the frame's hint text while a typed character can't be stored. Changes in
 * the inner frame are passed on through SomethingChanged. The Conversion page adds the
 * table-specific conversion kinds to the inherited ones. Each page looks up its format with a
 * dynamic cast and does nothing when it isn't a TTableFormat.
 */
#include "FrameTableFormat.h"

#include "DlgTableControls.h"
#include "FrameTableFmt.h"
#include "FrameTableRgn.h"
#include "TableFormat.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "UiSpecCtrls.h"

#include <algorithm>
#include <string>

// The records are constant-initialized, so their addresses can be used even while other static
// objects are still being set up.
constinit const TSettingsFrameClassRec TTableFormatGeneralFrame::ClassRec =
    SettingsFrameClassRecOf<TTableFormatGeneralFrame>("TTableFormatGeneralFrame");
constinit const TSettingsFrameClassRec TTableFormatConversionFrame::ClassRec =
    SettingsFrameClassRecOf<TTableFormatConversionFrame>("TTableFormatConversionFrame");
constinit const TSettingsFrameClassRec TTableFormatTypeFrame::ClassRec =
    SettingsFrameClassRecOf<TTableFormatTypeFrame>("TTableFormatTypeFrame");
constinit const TSettingsFrameClassRec TTableFormatRegionalFrame::ClassRec =
    SettingsFrameClassRecOf<TTableFormatRegionalFrame>("TTableFormatRegionalFrame");

// Returns pointers to static records, so the caller has nothing to free.
TSettingsFrameClassDynArray TableFormatFrameClasses()
{
  return {&TTableFormatConversionFrame::ClassRec, &TTableFormatTypeFrame::ClassRec,
          &TTableFormatRegionalFrame::ClassRec};
}

// ---------------------------------------------------------------------------
// General and Conversion

TTableFormatGeneralFrame::TTableFormatGeneralFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("FormatTableGeneral");
}

TTableFormatConversionFrame::TTableFormatConversionFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("FormatTableConversion");
}

// Kinds that aren't specific to tables are left to the base class, so its names stay in one place.
std::string TTableFormatConversionFrame::Names(std::int32_t Kind) const
{
  switch (static_cast<TTableConvertKind>(Kind)) {
  case TTableConvertKind::convertHTMLTable: return "Extract HTML table(s)";
  case TTableConvertKind::convertMSExcel: return "Extract Microsoft Excel table";
  default: return TLineFileFormatConversionFrame::Names(Kind);
  }
}

void TTableFormatConversionFrame::ConvertKindChanged()
{
  // The base handler goes first, so that the texts set below for the table kinds are the ones that
  // remain.
  TLineFileFormatConversionFrame::ConvertKindChanged();
  const auto kind = static_cast<TTableConvertKind>(FConvertKind);
  // For any other kind the result of the base class stands unchanged.
  if (kind != TTableConvertKind::convertHTMLTable && kind != TTableConvertKind::convertMSExcel) return;
  // Both table kinds are shown as converted internally, with editing off and no application for
  // saving.
  ConvertLoadAppEdit->SetText(VtLoadResString(STableConvertInternal));
  ConvertNoEditEdit->SetChecked2(true);
  ConvertSaveAppEdit->SetText({});
}

// ---------------------------------------------------------------------------
// Type

TTableFormatTypeFrame::TTableFormatTypeFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(STableFormatType));
  SetHelpKeyword("FormatTableType");
  FmtFrame = new TTableFmtFrame(this);
  FmtFrame->SetParent(this);
  FmtFrame->SetBounds(0, 0, Width(), FmtFrame->Height());
  FmtFrame->OnChange = VtMethod<&TTableFormatTypeFrame::FmtFrameChange>(this);
  FirstKindPanel = TableDlgMake<TUiPanel>(this, this, "FirstKindPanel", 0, FmtFrame->Height(), Width(), 60);
  FirstKindPanel->SetBevelOuter(bvNone);
  FirstKindBevel = TableDlgMake<TUiBevel>(this, FirstKindPanel, "FirstKindBevel", 8, 0, Width() - 16, 2);
  FirstKindBevel->SetShape(bsTopLine);
  FirstKindLbl = TableDlgMake<TUiLabel>(this, FirstKindPanel, "FirstKindLbl", 8, 10, 200, 15);
  FirstKindLbl->SetCaption(VtLoadResString(STableFormatFirstKind));
  FirstKindEdit = TableDlgMake<TUiComboBox>(this, FirstKindPanel, "FirstKindEdit", 8, 28, 150, 22);
  FirstKindEdit->SetStyle(csDropDownList);
  // In TTableFirstKind order.
  for (const TVtResourceString* name : {&STableFormatFirstDetect, &STableFormatFirstNames, &STableFormatFirstData})
    FirstKindEdit->Items().Add(VtLoadResString(*name));
  FirstKindEdit->OnChange = VtMethod<&TTableFormatTypeFrame::SomethingChangedClick>(this);
  FirstKindLbl->SetFocusControl(FirstKindEdit);
}

void TTableFormatTypeFrame::Init()
{
  const auto* format = dynamic_cast<const TTableFormat*>(GetFormat());
  if (!format) return;
  // Shown only while the format is empty and so stands for Detect; these values don't reach the
  // format as long as Detect stays checked.
  TVtCellFmt shown;
  shown.Delimiters = TableDefaultDelimiters();
  shown.Quote = u'"';
  const TVtCellFmtEx ex = format->GetFmtEx();
  FmtFrame->Init(format->Fmt(), shown, &ex);
  // Needed here because FmtFrame->Init sends no OnChange, yet its height may have changed by
  // switching between delimited and fixed.
  FirstKindPanel->SetTop(FmtFrame->Top() + FmtFrame->Height());
  // The enum value serves directly as the item index, so the items must keep the enum's order.
  FirstKindEdit->SetItemIndex(format->FirstKind());
}

void TTableFormatTypeFrame::Apply()
{
  auto* format = dynamic_cast<TTableFormat*>(GetFormat());
  if (!format) return;
  // With a refused character the format keeps its previous cell format as a whole, since GetValue
  // would silently leave that character out. The settings below are still applied.
  if (FmtFrame->IsValid()) format->SetFmt(FmtFrame->GetValue());
  const TVtCellFmtEx ex = FmtFrame->GetEx();
  format->SetDlmIgnoreMultipleDelims(ex.DlmIgnoreMultipleDelims);
  format->SetDlmTrimWS(ex.DlmTrimWS());
  const int kind = FirstKindEdit->ItemIndex();
  // Guards the cast: with nothing selected the index is -1, and the stored kind stays as it is.
  if (kind >= firstDetect && kind <= firstData) format->SetFirstKind(static_cast<TTableFirstKind>(kind));
}

// An empty text means no objection. Otherwise the user reads the same words as in the red hint on
// the page.
std::string TTableFormatTypeFrame::Refusal() const
{
  return FmtFrame->IsValid() ? std::string() : FmtFrame->CharHintLbl->Caption();
}

void TTableFormatTypeFrame::FmtFrameChange(void* /*Sender*/)
{
  // The frame's height follows its layout; the first-line panel follows it.
  if (FirstKindPanel) FirstKindPanel->SetTop(FmtFrame->Top() + FmtFrame->Height());
  SomethingChanged();
}

void TTableFormatTypeFrame::Resize()
{
  TSettingsFrameOf::Resize();
  // FirstKindPanel is created after FmtFrame, so this one test covers a resize during construction
  // for both.
  if (!FirstKindPanel) return;
  FmtFrame->SetWidth(ClientWidth());
  FirstKindPanel->SetBounds(0, FmtFrame->Top() + FmtFrame->Height(), ClientWidth(), FirstKindPanel->Height());
  // Keeps the margin of 8 on both sides that the constructor uses, and stops at 0 in a very narrow
  // page.
  FirstKindBevel->SetWidth(std::max(0, ClientWidth() - 2 * ScaleValue(this, 8)));
}

// ---------------------------------------------------------------------------
// Regional

TTableFormatRegionalFrame::TTableFormatRegionalFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(STableFormatRegional));
  SetHelpKeyword("FormatTableRegional");
  RgnFrame = new TTableRgnFrame(this);
  RgnFrame->SetParent(this);
  RgnFrame->SetBounds(0, 0, Width(), RgnFrame->Height());
  RgnFrame->OnChange = VtMethod<&TTableFormatRegionalFrame::RgnFrameChange>(this);
}

void TTableFormatRegionalFrame::Init()
{
  const auto* format = dynamic_cast<const TTableFormat*>(GetFormat());
  if (!format) return;
  TTableRgn shown;
  shown.DateOrder = dateMDY;
  shown.DateSeparator = u'/';
  shown.DecimalSeparator = u'.';
  shown.ThousandSeparator = u',';
  RgnFrame->Init(format->Rgn(), shown);
}

void TTableFormatRegionalFrame::Apply()
{
  auto* format = dynamic_cast<TTableFormat*>(GetFormat());
  // All or nothing: one refused character keeps all the regional settings of the format as they
  // were.
  if (format && RgnFrame->IsValid()) format->SetRgn(RgnFrame->GetValue());
}

std::string TTableFormatRegionalFrame::Refusal() const
{
  return RgnFrame->IsValid() ? std::string() : RgnFrame->CharHintLbl->Caption();
}

// No repositioning is needed as on the Type page, because nothing lies below this frame.
void TTableFormatRegionalFrame::RgnFrameChange(void* /*Sender*/) { SomethingChanged(); }

void TTableFormatRegionalFrame::Resize()
{
  TSettingsFrameOf::Resize();
  // The base constructor may resize the page before RgnFrame exists.
  if (RgnFrame) RgnFrame->SetWidth(ClientWidth());
}
