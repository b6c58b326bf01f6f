#include "ViewDirSync.h"

#include "ActnDirSync.h"
#include "DirSyncSession.h"
#include "DirSyncTreeView.h"
#include "DirTreeWork.h"
#include "DlgDirLegend.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvViews.h"
#include "FrameDirSyncSessionHandling.h"
#include "FrameDirSyncSessionOps.h"
#include "OpSyncView.h"
#include "UiArrowShape.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiPanels.h"
#include "UiSpecCtrls.h"
#include "UiToolbars.h"
#include "UiUtils.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <algorithm>
#include <string>
#include <vector>

const TViewClassRec TDirSyncView::ClassRec =
    ViewClassRecOf<TDirSyncView>("TDirSyncView", &TDirSyncSession::ClassRec, &DirSyncSessionFrameClasses);

constinit const TSettingsFrameClassRec TDirSyncSessionSpecsFrame::ClassRec =
    SettingsFrameClassRecOf<TDirSyncSessionSpecsFrame>("TDirSyncSessionSpecsFrame");
constinit const TSettingsFrameClassRec TDirSyncSessionComparisonFrame::ClassRec =
    SettingsFrameClassRecOf<TDirSyncSessionComparisonFrame>("TDirSyncSessionComparisonFrame");
constinit const TSettingsFrameClassRec TDirSyncSessionNameFilterFrame::ClassRec =
    SettingsFrameClassRecOf<TDirSyncSessionNameFilterFrame>("TDirSyncSessionNameFilterFrame");
constinit const TSettingsFrameClassRec TDirSyncSessionOtherFiltersFrame::ClassRec =
    SettingsFrameClassRecOf<TDirSyncSessionOtherFiltersFrame>("TDirSyncSessionOtherFiltersFrame");
constinit const TSettingsFrameClassRec TDirSyncSessionMiscFrame::ClassRec =
    SettingsFrameClassRecOf<TDirSyncSessionMiscFrame>("TDirSyncSessionMiscFrame");

TDirSyncSessionSpecsFrame::TDirSyncSessionSpecsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionDirSyncSpecs");
}
TDirSyncSessionComparisonFrame::TDirSyncSessionComparisonFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionDirSyncComparison");
}
TDirSyncSessionNameFilterFrame::TDirSyncSessionNameFilterFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionDirSyncNameFilter");
}
TDirSyncSessionOtherFiltersFrame::TDirSyncSessionOtherFiltersFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionDirSyncOtherFilters");
}
TDirSyncSessionMiscFrame::TDirSyncSessionMiscFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword("SessionDirSyncMisc");
}

TSettingsFrameClassDynArray DirSyncSessionFrameClasses()
{
  static const TSettingsFrameClassDynArray pages{
      &TDirSyncSessionSpecsFrame::ClassRec,      &TDirSyncSessionOpsFrame::ClassRec,
      &TDirSyncSessionComparisonFrame::ClassRec, &TDirSyncSessionHandlingFrame::ClassRec,
      &TDirSyncSessionNameFilterFrame::ClassRec, &TDirSyncSessionOtherFiltersFrame::ClassRec,
      &TDirSyncSessionMiscFrame::ClassRec};
  return pages;
}

namespace {

const bool DirSyncViewRegistered = [] {
  GetViewClasses().Add(&TDirSyncView::ClassRec);
  return true;
}();

using SV = TDirSyncView;

const TDvViewHandler DirSyncViewHandlerItems[] = {
    DvHandler<&SV::RunExecute>("Run"),
    DvHandler<&SV::CompareBaseViewExecute>("CompareBaseView"),
    DvHandler<&SV::SyncLeaveExecute>("SyncLeave"),
    DvHandler<&SV::SyncCopyLeftExecute>("SyncCopyLeft"),
    DvHandler<&SV::SyncCopyRightExecute>("SyncCopyRight"),
    DvHandler<&SV::SyncDeleteLeftExecute>("SyncDeleteLeft"),
    DvHandler<&SV::SyncDeleteRightExecute>("SyncDeleteRight"),
    DvHandler<&SV::ConflictNextExecute>("ConflictNext"),
    DvHandler<&SV::ConflictPrevExecute>("ConflictPrev"),
};

// The presets that copy into the left side (or delete there) and those that
// change the right side.
bool PresetChangesLeft(TDirSyncPreset P) { return P == spUpdateLeft || P == spUpdateBoth || P == spMirrorToLeft; }
bool PresetChangesRight(TDirSyncPreset P) { return P == spUpdateRight || P == spUpdateBoth || P == spMirrorToRight; }

// The statuses a preset choice sets: not the two deleted ones.
constexpr TDirSyncStatus PresetChoiceStatuses[] = {dssLeftNewer, dssRightNewer, dssLeftAdded,
                                                   dssRightAdded, dssDiff,       dssSame};

}  // namespace

const TDvViewHandlers TDirSyncView::Handlers{&TDirBaseView::Handlers, DirSyncViewHandlerItems};

TDirSyncArrows DirSyncArrowsOf(const TDirSyncOps& Ops)
{
  bool toLeft = false, toRight = false;
  for (const TDirSyncOp op : Ops) {
    toLeft = toLeft || op == soCopyLeft;
    toRight = toRight || op == soCopyRight;
  }
  TDirSyncArrows arrows{};
  arrows.Heads = !toLeft && !toRight ? ahNone : toLeft && toRight ? ahDouble : ahSingle;
  arrows.Left = toLeft ? adLeftUp : adDownRight;
  arrows.Center = toLeft ? adLeft : adRight;
  arrows.Right = toRight ? adRightUp : adDownLeft;
  return arrows;
}

TDirSyncView::TDirSyncView(TComponent* AOwner) : TDirBaseView(AOwner)
{
  (void)DirSyncViewRegistered;
  SetHelpKeyword("ViewDirSync");
}

TDirSyncView::~TDirSyncView()
{
  if (TDirSyncSession* session = GetSyncSession()) {
    session->CancelAndWaitFor();
    session->Tree().OnSyncOpChanged = {};
  }
}

TSettingsFrameClass TDirSyncView::RulesFrameClass() const { return &TDirSyncSessionOpsFrame::ClassRec; }

void TDirSyncView::NameFilterClick(void* /*Sender*/) { SessionDlgAsync(&TDirSessionNameFilterFrame::ClassRec); }

TDirSyncSession* TDirSyncView::GetSyncSession() const { return dynamic_cast<TDirSyncSession*>(Session()); }
TDirSyncTreeView* TDirSyncView::SyncTree() const { return dynamic_cast<TDirSyncTreeView*>(Tree); }
TVtPersistentClass TDirSyncView::ViewStateClass() const { return &TDirSyncState::ClassRec; }

TDirTreeView* TDirSyncView::TreeViewCreate(TDirSession& ASession)
{
  if (auto* sync = dynamic_cast<TDirSyncSession*>(&ASession)) return new TDirSyncTreeView(this, sync->Tree());
  return TDirBaseView::TreeViewCreate(ASession);
}

bool TDirSyncView::SyncUsesMemory() const
{
  const TDirSyncSession* session = GetSyncSession();
  return session && session->UseSyncMemory();
}

// ---------------------------------------------------------------------------
// Design

void TDirSyncView::Parented()
{
  TDirBaseView::Parented();
  TDirSyncSession* session = GetSyncSession();
  if (!session || TopPanel || !SpecPanel) return;
  TDvImages* images = ImageManager;
  const auto label = [this](const char* Name, const std::string& Caption) {
    auto* l = new TUiLabel(this);
    l->SetName(Name);
    l->SetCaption(Caption);
    l->SetParent(TopPanel);
    return l;
  };
  const auto speedButton = [this, images](const char* Name, TImageIndex Image, const TVtResourceString& Hint,
                                          const TNotifyEvent& OnClick) {
    auto* b = new TUiSpeedButton(this);
    b->SetName(Name);
    b->SetCaption({});
    if (images) b->SetImages(images->MainImages);
    b->SetImageIndex(Image);
    b->SetHint(VtLoadResString(Hint));
    b->SetShowHint(true);
    b->SetBounds(0, 0, 23, 22);
    b->OnClick = OnClick;
    b->SetParent(TopPanel);
    return b;
  };
  const auto arrow = [this](const char* Name, int W, int H, TUiArrowShapeDirection Direction) {
    auto* a = new TUiArrowShape(this);
    a->SetName(Name);
    a->SetBounds(0, 0, W, H);
    a->SetArrowHeads(ahNone);
    a->SetDirection(Direction);
    a->SetParent(TopPanel);
    return a;
  };
  const auto bitButton = [this, images](const char* Name, const std::string& Caption, TImageIndex Image,
                                        const TNotifyEvent& OnClick) {
    auto* b = new TUiBitBtn(this);
    b->SetName(Name);
    b->SetCaption(Caption);
    if (images) b->SetImages(images->MainImages);
    b->SetImageIndex(Image);
    b->SetBounds(0, 0, 80, 25);
    b->OnClick = OnClick;
    b->SetParent(TopPanel);
    return b;
  };

  TopPanel = new TUiPanel(this);
  TopPanel->SetName("TopPanel");
  TopPanel->SetCaption({});
  TopPanel->SetBevelOuter(bvNone);
  TopPanel->SetAlign(alTop);
  TopPanel->SetHeight(175);
  TopPanel->SetParent(this);
  TopPanel->SetTop(0);
  TopPanel->OnResize = VtMethod<&TDirSyncView::ViewResize>(this);

  SwapBtn = speedButton("SwapBtn", imgSwap, SDirSyncSwapHint, VtMethod<&TDirSyncView::SwapClick>(this));
  LeftArrowShape = arrow("LeftArrowShape", 24, 41, adDownRight);
  PresetLbl = label("PresetLbl", VtLoadResString(SDirSyncPresetLbl));
  PresetDescLbl = label("PresetDescLbl", VtLoadResString(SDirSyncUpdateBothDesc));
  PresetDescLbl->SetShowAccelChar(false);
  RulesBtn = speedButton("RulesBtn", imgRules, SDirSyncRulesHint, VtMethod<&TSessionView::RulesExecute>(this));
  CenterArrowShape = arrow("CenterArrowShape", 53, 21, adRight);
  NameFilterLbl = label("NameFilterLbl", VtLoadResString(SDirSyncFiltersLbl));
  NameFilterBtn = speedButton("NameFilterBtn", imgFilters, SDirSyncNameFilterHint,
                              VtMethod<&TDirSyncView::NameFilterClick>(this));
  RightArrowShape = arrow("RightArrowShape", 24, 41, adRightUp);
  RunStatsLbl = label("RunStatsLbl", {});
  RunStatsLbl->SetAutoSize(false);
  RunStatsLbl->SetWordWrap(true);
  RunStatsLbl->SetShowAccelChar(false);
  RunStatsLbl->SetBounds(0, 0, 328, 65);
  SummaryLbl = label("SummaryLbl", {});
  SummaryLbl->SetAutoSize(false);
  SummaryLbl->SetWordWrap(true);
  SummaryLbl->SetShowAccelChar(false);
  SummaryLbl->SetBounds(0, 0, 200, 40);

  // The base folders of both sides between their own buttons, the swap
  // button between them.
  SpecPanel->SetVisible(false);
  for (const TDirSide side : {dsLeft, dsRight})
    if (TUiToolbar* bar = SpecBars[side]) {
      bar->SetParent(TopPanel);
      if (TUiSpecComboBox* edit = SpecEdits[side]) edit->SetEmptyText(VtLoadResString(SDirEmptyText));
    }

  PresetEdit = new TUiComboBox(this);
  PresetEdit->SetName("PresetEdit");
  PresetEdit->SetStyle(csDropDownList);
  PresetEdit->SetWidth(250);
  if (images) PresetEdit->SetImages(images->MainImages);
  PresetEdit->SetParent(TopPanel);
  for (const TVtResourceString& caption : DirSyncPresetCaptions) PresetEdit->Items().Add(VtLoadResString(caption));
  PresetEdit->SetOnGetImageIndex(VtMethod<&TDirSyncView::PresetEditGetImageIndex>(this));
  PresetEdit->OnChange = VtMethod<&TDirSyncView::PresetEditChange>(this);

  // The name filter edit moves up from the filter bar.
  if (FilterBar) FilterBar->SetVisible(false);
  if (FilterEdit) {
    FilterEdit->SetParent(TopPanel);
    FilterEdit->SetWidth(200);
  }
  AcceptBtn = bitButton("AcceptBtn", VtLoadResString(SDirSyncAccept), imgAccept,
                        VtMethod<&TDirBaseView::AcceptClick>(this));
  CancelBtn = bitButton("CancelBtn", VtLoadResString(SDirSyncCancel), imgSyncCancel,
                        VtMethod<&TDirSyncView::CancelClick>(this));
  RunBtn = bitButton("RunBtn", VtLoadResString(SDirSyncNow), imgHomeSyncRun, VtMethod<&TDirSyncView::RunExecute>(this));
  if (images) RunBtn->SetImages(images->HomeMediumImages);
  RunBtn->SetLayout(blImageTop);
  RunBtn->SetBounds(0, 0, 120, 57);

  RunNoPanel = new TUiPanel(this);
  RunNoPanel->SetName("RunNoPanel");
  RunNoPanel->SetBevelOuter(bvNone);
  RunNoPanel->SetBorderStyle(bsSingle);
  RunNoPanel->SetColor(clWindow);
  RunNoPanel->SetCaption(VtLoadResString(SDirSyncNothing));
  RunNoPanel->SetBounds(0, 60, 153, 41);
  RunNoPanel->SetParent(Tree);
  RunNoPanel->SetVisible(false);

  // The toolbar right below the top panel.
  if (Toolbar) Toolbar->SetTop(TopPanel->Top() + TopPanel->Height());

  JobStatus = jcsCancelled;
  session->Tree().OnSyncOpChanged = VtMethod<&TDirSyncView::SessionTreeSyncOpChanged>(this);
  SyncNeeds.Include(TDirSyncViewNeed::needViewPreset).Include(TDirSyncViewNeed::needViewSummary);
  PresetChanged(true);
  ViewResize(nullptr);
}

void TDirSyncView::SpecPanelResize(void* Sender)
{
  if (!TopPanel) {
    TDirBaseView::SpecPanelResize(Sender);
    return;
  }
  ViewResize(Sender);
}

void TDirSyncView::ViewResize(void* /*Sender*/)
{
  if (!TopPanel || FLayingOut) return;
  FLayingOut = true;
  const int m = ScaleValue(this, 8);
  const int width = TopPanel->ClientWidth();
  TUiToolbar* leftBar = SpecBars[dsLeft];
  TUiToolbar* rightBar = SpecBars[dsRight];
  const int barHeight = leftBar ? leftBar->Height() : ScaleValue(this, 26);
  const int row0 = m / 2;
  // The base folders and the swap button between them.
  SwapBtn->SetLeft((width - SwapBtn->Width()) / 2);
  SwapBtn->SetTop(row0 + (barHeight - SwapBtn->Height()) / 2);
  if (leftBar) leftBar->SetBounds(0, row0, std::max(SwapBtn->Left() - m, 40), barHeight);
  if (rightBar)
    rightBar->SetBounds(SwapBtn->Left() + SwapBtn->Width() + m, row0,
                        std::max(width - m - (SwapBtn->Left() + SwapBtn->Width() + m), 40), barHeight);
  SpecEditsFit();

  // The arrows start below the folders; their horizontal legs run 8 design
  // pixels inside their lower edge, where the preset and filter edits sit.
  const int arrowTop = row0 + barHeight;
  const int legY = arrowTop + LeftArrowShape->Height() - ScaleValue(this, 8);
  const int editTop = legY - PresetEdit->Height() / 2;
  const int labelTop = editTop - PresetLbl->Height() - ScaleValue(this, 2);

  // Right to left from the swap button: the centre arrow, the rules button,
  // the preset edit and its label, the left arrow.
  CenterArrowShape->SetBounds(SwapBtn->Left() - 1 - CenterArrowShape->Width(), legY - ScaleValue(this, 8),
                              CenterArrowShape->Width(), CenterArrowShape->Height());
  int right = CenterArrowShape->Left() - 1;
  if (RulesBtn->Visible()) {
    RulesBtn->SetBounds(right - RulesBtn->Width(), legY - RulesBtn->Height() / 2, RulesBtn->Width(),
                        RulesBtn->Height());
    right = RulesBtn->Left() - m;
  }
  PresetEdit->SetBounds(right - PresetEdit->Width(), editTop, PresetEdit->Width(), PresetEdit->Height());
  PresetLbl->SetBounds(PresetEdit->Left(), labelTop, PresetLbl->Width(), PresetLbl->Height());
  LeftArrowShape->SetBounds(PresetEdit->Left() - 1 - LeftArrowShape->Width(), arrowTop, LeftArrowShape->Width(),
                            LeftArrowShape->Height());
  // The description starts where the widest one fits before the swap button.
  int widest = 0;
  for (const TVtResourceString& desc : DirSyncPresetDescriptions)
    widest = std::max(widest, PresetDescLbl->Canvas().TextWidth(VtLoadResString(desc)));
  const int descLeft = std::max(std::min(PresetEdit->Left(), SwapBtn->Left() - widest - m), 0);
  PresetDescLbl->SetBounds(descLeft, editTop + PresetEdit->Height() + ScaleValue(this, 4),
                           std::max(SwapBtn->Left() - m - descLeft, 10), PresetDescLbl->Height());

  // Right to left from the right edge: Cancel, Accept, the right arrow, the
  // name-filter button; the filter edit and its label from the swap button.
  CancelBtn->SetBounds(width - m - CancelBtn->Width(), editTop + (PresetEdit->Height() - CancelBtn->Height()) / 2,
                       CancelBtn->Width(), CancelBtn->Height());
  AcceptBtn->SetBounds(CancelBtn->Left() - m - AcceptBtn->Width(), CancelBtn->Top(), AcceptBtn->Width(),
                       AcceptBtn->Height());
  RightArrowShape->SetBounds(AcceptBtn->Left() - RightArrowShape->Width(), arrowTop, RightArrowShape->Width(),
                             RightArrowShape->Height());
  right = RightArrowShape->Left() - 1;
  if (NameFilterBtn->Visible()) {
    NameFilterBtn->SetBounds(right - NameFilterBtn->Width(), legY - NameFilterBtn->Height() / 2,
                             NameFilterBtn->Width(), NameFilterBtn->Height());
    right = NameFilterBtn->Left();
  }
  NameFilterLbl->SetBounds(SwapBtn->Left(), labelTop, NameFilterLbl->Width(), NameFilterLbl->Height());
  if (TUiComboBox* filter = GetNameFilterEdit())
    filter->SetBounds(SwapBtn->Left(), editTop, std::max(right - m - SwapBtn->Left(), 40), filter->Height());

  // The run button at the right, the summary before it, the statistics
  // below the description.
  const int lowerTop = PresetDescLbl->Top() + PresetDescLbl->Height() + ScaleValue(this, 4);
  RunBtn->SetBounds(width - m - RunBtn->Width(), std::max(lowerTop, CancelBtn->Top() + CancelBtn->Height() + m),
                    RunBtn->Width(), RunBtn->Height());
  SummaryLbl->SetBounds(SwapBtn->Left(), RunBtn->Top(), std::max(RunBtn->Left() - m - SwapBtn->Left(), 10),
                        RunBtn->Height());
  RunStatsLbl->SetBounds(PresetDescLbl->Left(), lowerTop, std::max(SwapBtn->Left() - m - PresetDescLbl->Left(), 10),
                         RunStatsLbl->Height());
  const int needed = std::max(RunStatsLbl->Top() + RunStatsLbl->Height(), RunBtn->Top() + RunBtn->Height()) + m / 2;
  if (TopPanel->Height() < needed) TopPanel->SetHeight(needed);
  FLayingOut = false;
}

bool TDirSyncView::IsShortcut(std::uint16_t Key, TShiftState Shift)
{
  if (PresetEdit && PresetEdit->Focused() && Shift.Empty() && (Key == VK_ESCAPE || Key == VK_RETURN) &&
      GetNeedsAccept()) {
    if (Key == VK_ESCAPE) SpecCancel();
    else SpecAccept();
    EnableControls();
    return true;
  }
  return TDirBaseView::IsShortcut(Key, Shift);
}

// ---------------------------------------------------------------------------
// Presets

std::optional<TDirSyncPreset> TDirSyncView::ComboPreset() const
{
  if (!PresetEdit || PresetCustom) return std::nullopt;
  const int index = PresetEdit->ItemIndex();
  if (index < 0 || index >= DirSyncPresetCount) return std::nullopt;
  return static_cast<TDirSyncPreset>(index);
}

void TDirSyncView::PresetChanged(bool UpdateCombo)
{
  TDirSyncSession* session = GetSyncSession();
  if (!session || !PresetEdit) return;
  const TDirSyncRules& rules = session->GetRules();
  if (UpdateCombo) {
    const std::optional<TDirSyncPreset> match = rules.MatchPreset();
    if (!match.has_value() != PresetCustom) {
      PresetCustom = !match.has_value();
      if (PresetCustom) PresetEdit->Items().Insert(0, VtLoadResString(SDirSyncCustom));
      else PresetEdit->Items().Delete(0);
    }
    PresetEdit->SetItemIndex(match ? static_cast<int>(*match) + (PresetCustom ? 1 : 0) : 0);
  }
  const TDirSyncArrows arrows = DirSyncArrowsOf(rules.SyncOps());
  for (TUiArrowShape* shape : {LeftArrowShape, CenterArrowShape, RightArrowShape})
    shape->SetArrowHeads(static_cast<TUiArrowShapeHeads>(arrows.Heads));
  LeftArrowShape->SetDirection(static_cast<TUiArrowShapeDirection>(arrows.Left));
  CenterArrowShape->SetDirection(static_cast<TUiArrowShapeDirection>(arrows.Center));
  RightArrowShape->SetDirection(static_cast<TUiArrowShapeDirection>(arrows.Right));
  const std::optional<TDirSyncPreset> shown = ComboPreset();
  PresetDescLbl->SetCaption(shown ? VtLoadResString(DirSyncPresetDescriptions[*shown]) : std::string{});
  PresetEdit->SetPreImageIndex(shown ? DirSyncPresetImages[*shown] : -1);
  // The rules decide every row again.
  TDirSyncTree& tree = session->Tree();
  {
    session->Updating(true);
    const auto endUpdate = VtOnScopeExit([session] { session->Updating(false); });
    for (PVtNode node = tree.Next(true, tree.Root()); node; node = tree.Next(true, node))
      tree.SetSyncOpOverride(node, false);
  }
  SyncNeeds.Exclude(TDirSyncViewNeed::needViewPreset);
}

void TDirSyncView::PresetEditChange(void* /*Sender*/)
{
  TDirSyncSession* session = GetSyncSession();
  if (!session || !PresetEdit) return;
  const int index = PresetEdit->ItemIndex() - (PresetCustom ? 1 : 0);
  if (index < 0 || index >= DirSyncPresetCount) return;
  if (PresetCustom) {
    PresetCustom = false;
    PresetEdit->Items().Delete(0);
    PresetEdit->SetItemIndex(index);
  }
  TDirSyncRules& rules = session->GetRules();
  for (const TDirSyncStatus status : PresetChoiceStatuses)
    rules.SetSyncOp(status, DirSyncPresetOps[static_cast<std::size_t>(index)][status]);
  PresetChanged(false);
  SpecAccept();
}

void TDirSyncView::PresetEditGetImageIndex(void* /*Sender*/, int Index, TImageIndex& Image)
{
  const int preset = Index - (PresetCustom ? 1 : 0);
  Image = preset >= 0 && preset < DirSyncPresetCount ? DirSyncPresetImages[static_cast<std::size_t>(preset)] : -1;
}

// ---------------------------------------------------------------------------
// Operations of rows

void TDirSyncView::UpdateSyncOp(TDirSyncOp Op)
{
  TDirSyncSession* session = GetSyncSession();
  if (!session) return;
  TDirSyncTree& tree = session->Tree();
  std::vector<PVtNode> selected;
  for (PVtNode row = tree.NextSelected(true, nullptr); row; row = tree.NextSelected(true, row)) selected.push_back(row);
  session->Updating(true);
  const auto endUpdate = VtOnScopeExit([session] { session->Updating(false); });
  const auto apply = [&](auto& Self, PVtNode Node) -> void {
    if (tree.IsCompletelyFileFiltered(Node)) return;
    TDirSyncOp op = Op;
    const bool left = tree.GetExists2(Node, dsLeft), right = tree.GetExists2(Node, dsRight);
    if ((!left && (op == soCopyRight || op == soDeleteLeft)) || (!right && (op == soCopyLeft || op == soDeleteRight)))
      op = soLeave;
    tree.SetSyncOp(Node, op);
    tree.SetSyncOpOverride(Node, true);
    for (int i = 0; i < TDirTree::ChildCount(Node); ++i) Self(Self, TDirTree::Child(Node, i));
  };
  for (PVtNode row : selected) apply(apply, row);
}

void TDirSyncView::UpdateSyncOpAndEnable(TDirSyncOp Op)
{
  UpdateSyncOp(Op);
  EnableControls();
}

void TDirSyncView::SyncLeaveExecute(void* /*Sender*/) { UpdateSyncOpAndEnable(soLeave); }
void TDirSyncView::SyncCopyLeftExecute(void* /*Sender*/) { UpdateSyncOpAndEnable(soCopyLeft); }
void TDirSyncView::SyncCopyRightExecute(void* /*Sender*/) { UpdateSyncOpAndEnable(soCopyRight); }
void TDirSyncView::SyncDeleteLeftExecute(void* /*Sender*/) { UpdateSyncOpAndEnable(soDeleteLeft); }
void TDirSyncView::SyncDeleteRightExecute(void* /*Sender*/) { UpdateSyncOpAndEnable(soDeleteRight); }
void TDirSyncView::ConflictNextExecute(void* /*Sender*/) { MoveToDiff(true); }
void TDirSyncView::ConflictPrevExecute(void* /*Sender*/) { MoveToDiff(false); }

void TDirSyncView::CompareBaseViewExecute(void* /*Sender*/)
{
  if (GetSyncSession()) SessionViewClone(this, DirCompareSessionClass, nullptr);
}

// ---------------------------------------------------------------------------
// Enabling

void TDirSyncView::EnableControlsEx()
{
  TDirBaseView::EnableControlsEx();
  TDirSyncSession* session = GetSyncSession();
  if (!session || !TopPanel) return;
  TDirSyncTree& tree = session->Tree();
  // The common operation of the selected rows and whether each exists on
  // both sides; a hidden or filtered row allows none of the commands.
  TDirSyncOp common = soPrompt;
  bool any = false, mixed = false, allLeft = true, allRight = true;
  for (PVtNode row = tree.NextSelected(true, nullptr); row; row = tree.NextSelected(true, row)) {
    if (tree.IsCompletelyFileFiltered(row) || tree.IsCompletelyDisplayFiltered(row)) {
      allLeft = allRight = false;
      mixed = true;
      continue;
    }
    const TDirSyncOp op = tree.GetSyncOp(row);
    if (any && op != common) mixed = true;
    common = op;
    any = true;
    allLeft = allLeft && tree.GetExists2(row, dsLeft);
    allRight = allRight && tree.GetExists2(row, dsRight);
  }
  if (!any) allLeft = allRight = false;
  if (!any || mixed) common = soPrompt;
  const std::optional<TDirSyncPreset> preset = ComboPreset();
  const bool presetLeft = PresetCustom || (preset && PresetChangesLeft(*preset));
  const bool presetRight = PresetCustom || (preset && PresetChangesRight(*preset));
  const bool editLeft = !session->GetAnyNoEdit(dsLeft), editRight = !session->GetAnyNoEdit(dsRight);
  const auto set = [this](const char* Name, bool Enabled, bool Checked) {
    if (TUiAction* action = FindAction(Name)) {
      UiEnable(action, true, Enabled);
      action->SetChecked(Checked);
    }
  };
  set("SyncLeave", allLeft || allRight, common == soLeave);
  set("SyncCopyLeft", allRight && editLeft && presetLeft, common == soCopyLeft);
  set("SyncDeleteLeft", allLeft && editLeft && presetLeft, common == soDeleteLeft);
  set("SyncCopyRight", allLeft && editRight && presetRight, common == soCopyRight);
  set("SyncDeleteRight", allRight && editRight && presetRight, common == soDeleteRight);
  PVtNode cur = Tree ? Tree->Cur().Node : nullptr;
  set("ConflictNext", DirNextDiff(tree, cur, true, true) != nullptr, false);
  set("ConflictPrev", DirNextDiff(tree, cur, false, true) != nullptr, false);
  const bool needsAccept = GetNeedsAccept();
  const bool runEnabled = !needsAccept && JobStatus != jcsCancelled && !AutoSyncPending && !SyncRunning &&
                          (JobStatus == jcsRunning || !RunStatsLbl->Caption().empty());
  const bool now = JobStatus == jcsSuccess;
  const std::string caption = VtLoadResString(now ? SDirSyncNow : SDirSyncAuto);
  const std::string hint =
      VtHint(VtStripAmpersand(caption), VtLoadResString(now ? SDirSyncNowHint : SDirSyncAutoHint));
  if (TUiAction* run = FindAction("Run")) {
    UiEnable(run, true, runEnabled);
    run->SetCaption(caption);
    run->SetHint(hint);
  }
  RunBtn->SetCaption(caption);
  RunBtn->SetHint(hint);
  RunBtn->SetShowHint(true);
  RunBtn->SetEnabled(runEnabled);
  TopPanel->SetEnabled(!SyncRunning);
  AcceptBtn->SetEnabled(needsAccept);
  CancelBtn->SetEnabled(needsAccept);
  const bool nothing =
      JobStatus == jcsCancelled || (JobStatus == jcsSuccess && !SyncDone && Tree && Tree->ItemCount() == 0);
  // Centred in the tree as it is now.
  if (nothing && Tree) RunNoPanel->SetLeft(std::max((Tree->ClientWidth() - RunNoPanel->Width()) / 2, 0));
  RunNoPanel->SetVisible(nothing);
}

// ---------------------------------------------------------------------------
// Statistics and the run

void TDirSyncView::CalcRunStats()
{
  TDirSyncSession* session = GetSyncSession();
  if (!session || !RunStatsLbl) return;
  if (JobStatus == jcsRunning || SyncRunning || InvisibleUpdate()) {
    RunStatsPending = true;
    RunStatsLbl->SetCaption({});
    return;
  }
  RunStatsPending = false;
  RunStats = JobStatus == jcsSuccess ? ::CalcRunStats(session->Tree()) : TDirSyncRunStats{};
  const std::string text = RunStatsText(RunStats);
  RunStatsLbl->SetCaption(text);
  if (text.empty()) AutoSyncPending = false;
  EnableControls();
}

void TDirSyncView::RunStatsLater()
{
  if (FStatsPosted) return;
  FStatsPosted = true;
  PostCallback([this, alive = std::weak_ptr<bool>(AliveFlag())] {
    const std::shared_ptr<bool> living = alive.lock();
    if (!living || !*living) return;
    FStatsPosted = false;
    CalcRunStats();
  });
}

void TDirSyncView::RunExecute(void* /*Sender*/) { Sync(); }

void TDirSyncView::Sync()
{
  TDirSyncSession* session = GetSyncSession();
  if (!session || SyncRunning) return;
  if (JobStatus == jcsRunning) {
    AutoSyncPending = true;
    EnableControls();
    return;
  }
  AutoSyncPending = false;
  SyncRunning = true;
  // No statistics while the run changes the rows; its end counts again.
  CalcRunStats();
  EnableControls();
  auto op = std::make_unique<TOpSyncView>(this, *session);
  op->SetNoRefresh(true);
  // The strip shows the run from its start.
  op->SetProgressShown(true);
  const std::optional<TDirSyncPreset> preset = ComboPreset();
  op->Preset = preset ? static_cast<int>(*preset) : -1;
  op->Custom = PresetCustom;
  op->Acquire();
  OpRun(std::move(op), true);
}

void TDirSyncView::OpCompleted(void* Sender)
{
  TDirBaseView::OpCompleted(Sender);
  SyncRunning = false;
  SyncDone = true;
  CalcRunStats();
  // The run's summary reached the session.
  if (!SyncNeeds.Empty()) PropsChanged(GetSyncSession());
}

// ---------------------------------------------------------------------------
// Events

void TDirSyncView::SessionJobStatusChanged(void* Sender)
{
  TDirBaseView::SessionJobStatusChanged(Sender);
  TDirSyncSession* session = GetSyncSession();
  if (!session) return;
  const TDirCompareNeeds needs = session->Tree().Work().Needs();
  if (!SyncRunning && (needs.Contains(dcNeedsAlign) || needs.Contains(dcNeedsBkgndJobs) ||
                       needs.Contains(dcNeedsCompare) || needs.Contains(dcNeedsFileFilter)))
    SyncDone = false;
  JobStatus = session->GetJobStatus();
  // A run never acts on the rows of a comparison that did not complete.
  if (AutoSyncPending && JobStatus != jcsRunning && JobStatus != jcsSuccess) {
    AutoSyncPending = false;
    ShowMessage(VtLoadResString(SDirSyncAutoDropped), mtWarning);
  }
  CalcRunStats();
  EnableControls();
  if (!AutoSyncPending || JobStatus != jcsSuccess) return;
  // The armed run starts on the next loop turn: this notice comes from
  // inside the comparison's completion, whose context the run's own waits
  // would let go while it is still being completed.
  PostCallback([this, alive = std::weak_ptr<bool>(AliveFlag())] {
    const std::shared_ptr<bool> living = alive.lock();
    if (living && *living && AutoSyncPending && JobStatus == jcsSuccess) Sync();
  });
}

void TDirSyncView::SessionTreeSyncOpChanged(void* /*Sender*/) { RunStatsLater(); }

void TDirSyncView::SessionTreeEntryChanged(void* /*Sender*/, TDirSide /*Side*/) { RunStatsLater(); }

void TDirSyncView::SessionUpdating(void* Sender, bool Begin)
{
  TDirBaseView::SessionUpdating(Sender, Begin);
  if (!Begin && !InvisibleUpdate() && RunStatsPending) CalcRunStats();
}

void TDirSyncView::SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path)
{
  TDirBaseView::SessionPropChanged(Sender, Path);
  if (Path.empty()) return;
  if (Path[0] == TSession::ipRules && Path.size() >= 2) {
    if (Path[1] == TDirSyncRules::ipSyncOps) SyncNeeds.Include(TDirSyncViewNeed::needViewPreset);
    if (Path[1] == TDirSyncRules::ipUseSyncMemory)
      if (TDirLegendDialog* legend = TDirLegendDialog::Current(); legend && legend->Visible())
        legend->SetListKind(LegendKind());
  }
  if (Path[0] == TSession::ipSummary) SyncNeeds.Include(TDirSyncViewNeed::needViewSummary);
}

void TDirSyncView::PropsChangedEx(void* Sender)
{
  if (!Sender) SyncNeeds.Include(TDirSyncViewNeed::needViewPreset).Include(TDirSyncViewNeed::needViewSummary);
  if (SyncNeeds.Contains(TDirSyncViewNeed::needViewPreset)) PresetChanged(true);
  if (SyncNeeds.Contains(TDirSyncViewNeed::needViewSummary)) {
    if (SummaryLbl && GetSyncSession()) SummaryLbl->SetCaption(GetSyncSession()->Summary());
    SyncNeeds.Exclude(TDirSyncViewNeed::needViewSummary);
  }
  TDirBaseView::PropsChangedEx(Sender);
}

void TDirSyncView::SessionLoadDone(void* Sender)
{
  TDirBaseView::SessionLoadDone(Sender);
  PresetChanged(true);
}

void TDirSyncView::SessionBaseFolderCreated(void* Sender)
{
  TDirBaseView::SessionBaseFolderCreated(Sender);
  if (TDirSyncSession* session = GetSyncSession()) session->Tree().ClearSyncMemory();
}

void TDirSyncView::CancelClick(void* /*Sender*/)
{
  SpecCancel();
  EnableControls();
}

void TDirSyncView::SwapClick(void* Sender) { SwapExecute(Sender); }
