#include "FrameTextFormatGrammar.h"

#include "DlgTextGrammarItem.h"
#include "DlgTextWeightItem.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "FrameRuleTable.h"
#include "TextFormat.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiListBox.h"
#include "UiListTable.h"
#include "UiUtils.h"

#include <algorithm>
#include <utility>

constinit const TSettingsFrameClassRec TTextFormatGrammarFrame::ClassRec =
    SettingsFrameClassRecOf<TTextFormatGrammarFrame>("TTextFormatGrammarFrame");

TTextFormatGrammarFrame::TTextFormatGrammarFrame(TComponent* AOwner)
    : TSettingsFrameOf(AOwner), FGrammar(std::make_unique<TTextGrammar>()),
      FWeights(std::make_unique<TTextWeightList>())
{
  SetCaption(VtLoadResString(STextGrammarCaption));
  SetHelpKeyword("FormatTextGrammar");
  GrammarListBox = new TUiListBox(this);
  GrammarListBox->SetName("GrammarListBox");
  GrammarListBox->SetBounds(8, 8, 408, 180);
  GrammarListBox->OnClick = VtMethod<&TTextFormatGrammarFrame::GrammarClick>(this);
  GrammarListBox->OnDblClick = VtMethod<&TTextFormatGrammarFrame::GrammarEditClick>(this);
  GrammarListBox->OnKeyDown = VtMethod<&TTextFormatGrammarFrame::GrammarKeyDown>(this);
  GrammarListBox->SetDragMode(dmAutomatic);
  GrammarListBox->OnDragOver = VtMethod<&TTextFormatGrammarFrame::GrammarDragOver>(this);
  GrammarListBox->OnDragDrop = VtMethod<&TTextFormatGrammarFrame::GrammarDragDrop>(this);
  GrammarListBox->SetParent(this);
  int x = 8;
  const auto button = [&](const char* Name, const char* Hint, const char* Key, int Image, TNotifyEvent Click) {
    auto* b = new TUiSpeedButton(this);
    b->SetName(Name);
    b->SetBounds(x, 196, 24, 24);
    x += 24;
    if (ImageManager) b->SetImages(ImageManager->MainImages);
    b->SetImageIndex(Image);
    b->SetHint(Key ? std::string(Hint) + " (" + Key + ")" : std::string(Hint));
    b->SetShowHint(true);
    b->OnClick = Click;
    b->SetParent(this);
    return b;
  };
  GrammarNewBtn = button("GrammarNewBtn", "New", "Insert", imgListAdd, VtMethod<&TTextFormatGrammarFrame::GrammarNewClick>(this));
  GrammarDeleteBtn = button("GrammarDeleteBtn", "Delete", "Delete", imgListDelete,
                            VtMethod<&TTextFormatGrammarFrame::GrammarDeleteClick>(this));
  GrammarEditBtn = button("GrammarEditBtn", "Edit", "F2", imgListEdit, VtMethod<&TTextFormatGrammarFrame::GrammarEditClick>(this));
  GrammarCloneBtn = button("GrammarCloneBtn", "Clone", nullptr, imgListClone,
                           VtMethod<&TTextFormatGrammarFrame::GrammarCloneClick>(this));
  GrammarUpBtn = button("GrammarUpBtn", "Move Up", "Ctrl+Up", imgUp, VtMethod<&TTextFormatGrammarFrame::GrammarUpClick>(this));
  GrammarDownBtn = button("GrammarDownBtn", "Move Down", "Ctrl+Down", imgDown,
                          VtMethod<&TTextFormatGrammarFrame::GrammarDownClick>(this));

  WeightsLbl = new TUiLabel(this);
  WeightsLbl->SetName("WeightsLbl");
  WeightsLbl->SetBounds(8, 230, 300, 16);
  WeightsLbl->SetCaption(VtLoadResString(STextGrammarWeights));
  WeightsLbl->SetParent(this);
  TRuleTable::TEvents events;
  events.GetCells = [this](int Index, TVtStringDynArray& Cells) {
    const TTextWeightItem& item = *FWeights->GetItems(Index);
    Cells[0] = item.FindText();
    Cells[1] = PriorityStr(item.Priority());
  };
  events.RunDialog = [this](int Source, int Target, TVtModalDoneProc Done) {
    TTextWeightItemDialog::ShowModalAsyncEx(this, *FWeights, Source, Target, std::move(Done));
  };
  events.Changed = [this] { SomethingChanged(); };
  Weights = new TRuleTable(this, "Weights", *FWeights,
                           {VtFieldsToStr({VtLoadResString(STextGrammarWeightText), ""}),
                            VtFieldsToStr({VtLoadResString(STextGrammarWeightPriority), "64"})},
                           -1, false, std::move(events));
  WeightsTable = Weights->Table;
  WeightsLbl->SetFocusControl(WeightsTable);
}

TTextFormatGrammarFrame::~TTextFormatGrammarFrame() = default;

bool TTextFormatGrammarFrame::GetElementCaseSigs(std::int32_t Element) const
{
  const auto it = FElementCaseSigs.find(Element);
  return it == FElementCaseSigs.end() || it->second;
}

void TTextFormatGrammarFrame::SetElementCaseSigs(std::int32_t Element, bool Value) { FElementCaseSigs[Element] = Value; }

void TTextFormatGrammarFrame::Init()
{
  const auto* format = dynamic_cast<const TTextFormat*>(GetFormat());
  if (!format) return;
  FElementCaseSigs.clear();
  for (std::int32_t e = 0; e < format->GetElementCaseSigCount(); ++e)
    if (!format->GetElementCaseSigs(e)) FElementCaseSigs[e] = false;
  FGrammar->Assign(format->Grammar());
  TStrings& items = GrammarListBox->Items();
  items.Clear();
  for (int i = 0; i < FGrammar->Count(); ++i) items.Add(FGrammar->GetItems(i)->ToStr());
  if (FGrammar->Count() > 0) GrammarListBox->SetItemIndex(0);
  FWeights->Assign(format->Weights());
  Weights->Reset();
}

void TTextFormatGrammarFrame::Apply()
{
  auto* format = dynamic_cast<TTextFormat*>(GetFormat());
  if (!format) return;
  const std::int32_t highest = FElementCaseSigs.empty() ? 0 : FElementCaseSigs.rbegin()->first + 1;
  const std::int32_t n = std::max(highest, format->GetElementCaseSigCount());
  for (std::int32_t e = 0; e < n; ++e) format->SetElementCaseSigs(e, GetElementCaseSigs(e));
  format->Grammar().Assign(*FGrammar);
  format->Weights().Assign(*FWeights);
}

void TTextFormatGrammarFrame::EnableControls()
{
  TFileFormatFrame::EnableControls();
  const int index = GrammarListBox->ItemIndex();
  const bool selected = index >= 0;
  for (TUiSpeedButton* b : {GrammarDeleteBtn, GrammarEditBtn, GrammarCloneBtn}) b->SetEnabled(selected);
  GrammarUpBtn->SetEnabled(index > 0);
  GrammarDownBtn->SetEnabled(selected && index < GrammarListBox->Items().Count() - 1);
  Weights->EnableControls();
}

void TTextFormatGrammarFrame::Resize()
{
  TFileFormatFrame::Resize();
  if (!WeightsTable) return;
  const int gap = ScaleValue(this, 8), small = ScaleValue(this, 4);
  const int width = std::max(1, ClientWidth() - GrammarListBox->Left() - gap);
  WeightsLbl->SetTop(ClientHeight() * 3 / 5);
  const int buttonsTop = WeightsLbl->Top() - gap - GrammarNewBtn->Height();
  for (TUiSpeedButton* b : {GrammarNewBtn, GrammarDeleteBtn, GrammarEditBtn, GrammarCloneBtn, GrammarUpBtn, GrammarDownBtn})
    b->SetTop(buttonsTop);
  GrammarListBox->SetBounds(GrammarListBox->Left(), GrammarListBox->Top(), width,
                            std::max(1, buttonsTop - gap - GrammarListBox->Top()));
  Weights->Place(GrammarListBox->Left(), WeightsLbl->Top() + WeightsLbl->Height() + small, width, ClientHeight() - gap);
}

// ---------------------------------------------------------------------------
// The grammar list

void TTextFormatGrammarFrame::GrammarClick(void* /*Sender*/) { EnableControls(); }

void TTextFormatGrammarFrame::RunGrammarDialog(int Source, int Target)
{
  const bool adding = Target == FGrammar->Count();
  const bool caseSig = Source >= 0 ? GetElementCaseSigs(FGrammar->GetItems(Source)->Element()) : true;
  TTextGrammarItemDialog::ShowModalAsyncEx(this, *FGrammar, Source, Target, caseSig,
                                           [this, adding, Target](bool Ok, bool CaseSig) {
    if (Ok && Target < FGrammar->Count()) {
      const TTextGrammarItem& item = *FGrammar->GetItems(Target);
      SetElementCaseSigs(item.Element(), CaseSig);
      if (adding) GrammarListBox->Items().Add(item.ToStr());
      else GrammarListBox->Items().SetStrings(Target, item.ToStr());
      GrammarListBox->SetItemIndex(Target);
      SomethingChanged();
    }
    if (GrammarListBox->CanFocus()) GrammarListBox->SetFocus();
  });
}

void TTextFormatGrammarFrame::GrammarNewClick(void* /*Sender*/) { RunGrammarDialog(-1, FGrammar->Count()); }

void TTextFormatGrammarFrame::GrammarEditClick(void* /*Sender*/)
{
  if (const int i = GrammarListBox->ItemIndex(); i >= 0) RunGrammarDialog(i, i);
}

void TTextFormatGrammarFrame::GrammarCloneClick(void* /*Sender*/)
{
  if (const int i = GrammarListBox->ItemIndex(); i >= 0) RunGrammarDialog(i, FGrammar->Count());
}

void TTextFormatGrammarFrame::GrammarDeleteClick(void* /*Sender*/)
{
  const int i = GrammarListBox->ItemIndex();
  if (i < 0 || i >= FGrammar->Count()) return;
  FGrammar->Delete(i);
  GrammarListBox->Items().Delete(i);
  GrammarListBox->SetItemIndex(std::min(i, GrammarListBox->Items().Count() - 1));
  SomethingChanged();
  if (GrammarListBox->CanFocus()) GrammarListBox->SetFocus();
}

void TTextFormatGrammarFrame::GrammarMove(int From, int To)
{
  const int count = FGrammar->Count();
  if (From < 0 || From >= count || To < 0 || To >= count || From == To) return;
  FGrammar->Move(From, To);
  TStrings& items = GrammarListBox->Items();
  const std::string text = items.Strings(From);
  items.Delete(From);
  items.Insert(To, text);
  GrammarListBox->SetItemIndex(To);
  SomethingChanged();
}

void TTextFormatGrammarFrame::GrammarUpClick(void* /*Sender*/)
{
  const int i = GrammarListBox->ItemIndex();
  GrammarMove(i, i - 1);
}

void TTextFormatGrammarFrame::GrammarDownClick(void* /*Sender*/)
{
  const int i = GrammarListBox->ItemIndex();
  GrammarMove(i, i + 1);
}

void TTextFormatGrammarFrame::GrammarKeyDown(void* /*Sender*/, std::uint16_t& Key, TShiftState Shift)
{
  if (Shift == TShiftState{ssCtrl} && (Key == VK_UP || Key == VK_DOWN)) {
    const bool up = Key == VK_UP;
    Key = 0;
    if (up) GrammarUpClick(nullptr);
    else GrammarDownClick(nullptr);
    return;
  }
  if (!Shift.Empty()) return;
  TUiSpeedButton* button = Key == VK_INSERT   ? GrammarNewBtn
                           : Key == VK_DELETE ? GrammarDeleteBtn
                           : Key == VK_F1 + 1 ? GrammarEditBtn
                                              : nullptr;
  if (button && button->Enabled()) {
    Key = 0;
    button->Click();
  }
}

void TTextFormatGrammarFrame::GrammarDragOver(void* /*Sender*/, void* Source, int /*X*/, int /*Y*/,
                                             TDragState /*State*/, bool& Accept)
{
  Accept = Source == GrammarListBox;
}

void TTextFormatGrammarFrame::GrammarDragDrop(void* /*Sender*/, void* Source, int X, int Y)
{
  if (Source != GrammarListBox) return;
  int to = GrammarListBox->ItemAtPos({X, Y}, true);
  if (to < 0) to = FGrammar->Count() - 1;
  GrammarMove(GrammarListBox->ItemIndex(), to);
}
