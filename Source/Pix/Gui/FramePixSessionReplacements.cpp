#include "FramePixSessionReplacements.h"

#include "DlgPixReplacementItem.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "PixRules.h"
#include "PixSession.h"
#include "UiButtons.h"
#include "UiImgList.h"
#include "UiListTable.h"
#include "UiUtils.h"
#include "VtGraphics.h"

#include <algorithm>

constinit const TSettingsFrameClassRec TPixSessionReplacementsFrame::ClassRec =
    SettingsFrameClassRecOf<TPixSessionReplacementsFrame>("TPixSessionReplacementsFrame");
constinit const TSettingsFrameClassRec TPixSessionSpecsFrame::ClassRec =
    SettingsFrameClassRecOf<TPixSessionSpecsFrame>("TPixSessionSpecsFrame");
constinit const TSettingsFrameClassRec TPixSessionFormatsFrame::ClassRec =
    SettingsFrameClassRecOf<TPixSessionFormatsFrame>("TPixSessionFormatsFrame");

constinit const TSettingsFrameClassRec TPixFormatGeneralFrame::ClassRec =
    SettingsFrameClassRecOf<TPixFormatGeneralFrame>("TPixFormatGeneralFrame");
constinit const TSettingsFrameClassRec TPixFormatConversionFrame::ClassRec =
    SettingsFrameClassRecOf<TPixFormatConversionFrame>("TPixFormatConversionFrame");

TSettingsFrameClassDynArray PixFormatFrameClasses() { return {&TPixFormatConversionFrame::ClassRec}; }

TPixFormatGeneralFrame::TPixFormatGeneralFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("FormatPixGeneral");
}

TPixFormatConversionFrame::TPixFormatConversionFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("FormatPixConversion");
}

TPixSessionSpecsFrame::TPixSessionSpecsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionPixSpecs");
}

TPixSessionFormatsFrame::TPixSessionFormatsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionPixFormats");
}

TPixSessionReplacementsFrame::TPixSessionReplacementsFrame(TComponent* AOwner)
    : TSettingsFrameOf(AOwner), FWorking(std::make_unique<TPixReplacementList>())
{
  SetCaption(VtLoadResString(SPixReplacementsCaption));
  SetHelpKeyword("SessionPixReplacements");
  ReplacementsTable = new TUiListTable(this);
  ReplacementsTable->SetName("ReplacementsTable");
  ReplacementsTable->SetBounds(8, 8, 408, 376);
  ReplacementsTable->Cols().Add(VtFieldsToStr({VtLoadResString(SPixReplacementsLeft), ""}));
  ReplacementsTable->Cols().Add(VtFieldsToStr({"", "20"}));
  ReplacementsTable->Cols().Add(VtFieldsToStr({VtLoadResString(SPixReplacementsRight), ""}));
  ReplacementsTable->SetImageColIndex(1);
  if (ImageManager) ReplacementsTable->SetImages(ImageManager->MainImages);
  ReplacementsTable->DeleteItemQueryDefault = true;
  ReplacementsTable->OnGetCells = VtMethod<&TPixSessionReplacementsFrame::TableGetCells>(this);
  ReplacementsTable->OnGetImageIndex = VtMethod<&TPixSessionReplacementsFrame::TableGetImageIndex>(this);
  ReplacementsTable->OnDeleteItem = VtMethod<&TPixSessionReplacementsFrame::TableDeleteItem>(this);
  ReplacementsTable->OnItemsDeleted = VtMethod<&TPixSessionReplacementsFrame::TableItemsDeleted>(this);
  ReplacementsTable->OnAddItem = VtMethod<&TPixSessionReplacementsFrame::TableAddItem>(this);
  ReplacementsTable->OnDblClick = VtMethod<&TPixSessionReplacementsFrame::TableDblClick>(this);
  ReplacementsTable->OnClick = VtMethod<&TPixSessionReplacementsFrame::TableClick>(this);
  ReplacementsTable->OnKeyDown = VtMethod<&TPixSessionReplacementsFrame::ReplacementsTableKeyDown>(this);
  ReplacementsTable->Body().OnKeyDown = VtMethod<&TPixSessionReplacementsFrame::ReplacementsTableKeyDown>(this);
  ReplacementsTable->Body().SetDragMode(dmAutomatic);
  ReplacementsTable->Body().OnDragOver = VtMethod<&TPixSessionReplacementsFrame::TableDragOver>(this);
  ReplacementsTable->OnDragDrop = VtMethod<&TPixSessionReplacementsFrame::TableDragDrop>(this);
  ReplacementsTable->SetParent(this);

  const auto button = [this](const char* Name, const TVtResourceString& Hint, const char* Key, int Image, int X,
                             TNotifyEvent Click) {
    auto* b = new TUiSpeedButton(this);
    b->SetName(Name);
    b->SetBounds(X, 392, 24, 24);
    if (ImageManager) b->SetImages(ImageManager->MainImages);
    b->SetImageIndex(Image);
    const std::string hint = VtLoadResString(Hint);
    b->SetHint(Key ? hint + " (" + Key + ")" : hint);
    b->SetShowHint(true);
    b->OnClick = Click;
    b->SetParent(this);
    return b;
  };
  ReplacementsNewBtn = button("ReplacementsNewBtn", SPixReplacementsNew, "Insert", imgListAdd, 8,
                              VtMethod<&TPixSessionReplacementsFrame::ReplacementsNewClick>(this));
  ReplacementsDeleteBtn = button("ReplacementsDeleteBtn", SPixReplacementsDelete, "Delete", imgListDelete, 32,
                                 VtMethod<&TPixSessionReplacementsFrame::ReplacementsDeleteClick>(this));
  ReplacementsEditBtn = button("ReplacementsEditBtn", SPixReplacementsEdit, "F2", imgListEdit, 56,
                               VtMethod<&TPixSessionReplacementsFrame::ReplacementsEditClick>(this));
  ReplacementsCloneBtn = button("ReplacementsCloneBtn", SPixReplacementsClone, nullptr, imgListClone, 80,
                                VtMethod<&TPixSessionReplacementsFrame::ReplacementsCloneClick>(this));
}

TPixSessionReplacementsFrame::~TPixSessionReplacementsFrame() = default;

TPixSession* TPixSessionReplacementsFrame::PixSession() const { return dynamic_cast<TPixSession*>(GetSession()); }

void TPixSessionReplacementsFrame::Init()
{
  TPixSession* session = PixSession();
  if (!session) return;
  FWorking->Assign(session->GetRules().Replacements());
  TStrings& items = ReplacementsTable->Items();
  items.Clear();
  for (int i = 0; i < FWorking->Count(); ++i) items.Add({});
  if (FWorking->Count() > 0) ReplacementsTable->SetItemIndex(0);
}

void TPixSessionReplacementsFrame::Apply()
{
  if (TPixSession* session = PixSession()) session->GetRules().Replacements().Assign(*FWorking);
}

void TPixSessionReplacementsFrame::EnableControls()
{
  TSessionFrame::EnableControls();
  const bool selected = ReplacementsTable->GetItemIndex() >= 0;
  for (TUiSpeedButton* b : {ReplacementsDeleteBtn, ReplacementsEditBtn, ReplacementsCloneBtn}) b->SetEnabled(selected);
}

void TPixSessionReplacementsFrame::Resize()
{
  TSessionFrame::Resize();
  if (!ReplacementsTable) return;
  const int gap = ScaleValue(this, 8);
  ReplacementsTable->SetWidth(std::max(1, ClientWidth() - ReplacementsTable->Left() - gap));
  const int top = ClientHeight() - ReplacementsNewBtn->Height() - gap;
  for (TUiSpeedButton* b : {ReplacementsNewBtn, ReplacementsDeleteBtn, ReplacementsEditBtn, ReplacementsCloneBtn})
    b->SetTop(top);
  ReplacementsTable->SetHeight(std::max(1, top - ReplacementsTable->Top() - gap));
}

void TPixSessionReplacementsFrame::TableGetCells(void* /*Sender*/, int Index, TVtStringDynArray& Cells)
{
  Cells.assign(3, {});
  if (Index < 0 || Index >= FWorking->Count()) return;
  const TPixReplacementItem& item = *FWorking->Items(Index);
  const TColor left = item.LeftIsSrc() ? item.FindColor() : item.ReplaceColor();
  const TColor right = item.LeftIsSrc() ? item.ReplaceColor() : item.FindColor();
  Cells[0] = VtColorToStr(left);
  Cells[2] = VtColorToStr(right);
}

void TPixSessionReplacementsFrame::TableGetImageIndex(void* /*Sender*/, int Index, int& ImageIndex)
{
  if (Index < 0 || Index >= FWorking->Count()) return;
  ImageIndex = FWorking->Items(Index)->LeftIsSrc() ? imgSpecsForward : imgSpecsBack;
}

void TPixSessionReplacementsFrame::RunDialog(int Source, int Target)
{
  const bool adding = Target == FWorking->Count();
  TPixReplacementItemDialog::ShowModalAsyncEx(this, *FWorking, Source, Target, [this, adding, Target](bool Ok) {
    if (Ok) {
      if (adding) {
        ReplacementsTable->Items().Add({});
        ReplacementsTable->SetItemIndex(Target);
      } else {
        ReplacementsTable->InvalidateItem(Target);
      }
      SomethingChanged();
    }
    if (ReplacementsTable->CanFocus()) ReplacementsTable->SetFocus();
  });
}

void TPixSessionReplacementsFrame::ReplacementsNewClick(void* /*Sender*/) { RunDialog(-1, FWorking->Count()); }

void TPixSessionReplacementsFrame::ReplacementsCloneClick(void* /*Sender*/)
{
  const int index = ReplacementsTable->GetItemIndex();
  if (index >= 0) RunDialog(index, FWorking->Count());
}

void TPixSessionReplacementsFrame::ReplacementsEditClick(void* /*Sender*/)
{
  const int index = ReplacementsTable->GetItemIndex();
  if (index >= 0) RunDialog(index, index);
}

void TPixSessionReplacementsFrame::ReplacementsDeleteClick(void* /*Sender*/)
{
  ReplacementsTable->DeleteSelected();
  if (ReplacementsTable->CanFocus()) ReplacementsTable->SetFocus();
}

void TPixSessionReplacementsFrame::TableAddItem(void* Sender) { ReplacementsNewClick(Sender); }
void TPixSessionReplacementsFrame::TableDblClick(void* Sender) { ReplacementsEditClick(Sender); }
void TPixSessionReplacementsFrame::TableClick(void* /*Sender*/) { EnableControls(); }

void TPixSessionReplacementsFrame::TableDeleteItem(void* /*Sender*/, int Index)
{
  if (Index >= 0 && Index < FWorking->Count()) {
    FWorking->Delete(Index);
    FDeleted.push_back(Index);
  }
}

void TPixSessionReplacementsFrame::TableItemsDeleted(void* /*Sender*/)
{
  if (!FDeleted.empty()) SomethingChanged();
  FDeleted.clear();
  if (ReplacementsTable->CanFocus()) ReplacementsTable->SetFocus();
}

void TPixSessionReplacementsFrame::MoveRow(int From, int To)
{
  const int count = FWorking->Count();
  if (From < 0 || From >= count || To < 0 || To >= count || From == To) return;
  FWorking->Move(From, To);
  // The rows are all alike: the cells come from the list.
  ReplacementsTable->InvalidateItem(From);
  ReplacementsTable->SetItemIndex(To);
  ReplacementsTable->Invalidate();
  SomethingChanged();
}

void TPixSessionReplacementsFrame::ReplacementsTableKeyDown(void* /*Sender*/, std::uint16_t& Key, TShiftState Shift)
{
  const int index = ReplacementsTable->GetItemIndex();
  if (Shift == TShiftState{ssCtrl} && (Key == VK_UP || Key == VK_DOWN)) {
    const int to = Key == VK_UP ? index - 1 : index + 1;
    Key = 0;
    MoveRow(index, to);
    return;
  }
  if (Key == VK_F1 + 1 && Shift.Empty() && ReplacementsEditBtn->Enabled()) {
    Key = 0;
    ReplacementsEditClick(nullptr);
  }
}

void TPixSessionReplacementsFrame::TableDragOver(void* /*Sender*/, void* Source, int /*X*/, int /*Y*/,
                                                 TDragState /*State*/, bool& Accept)
{
  Accept = Source == ReplacementsTable;
}

void TPixSessionReplacementsFrame::TableDragDrop(void* /*Sender*/, void* Source, int X, int Y)
{
  if (Source != ReplacementsTable) return;
  const int from = ReplacementsTable->GetItemIndex();
  int to = ReplacementsTable->ItemAtPos({X, Y}, true);
  if (to < 0) to = FWorking->Count() - 1;
  MoveRow(from, to);
}
