/*
 * Shows two pictures and their difference in three linked panes, beside a metadata tree and a
 * column of sliders. Parented builds the controls once a session is there; layout and painting
 * then read the session's bitmaps under its lock. Offset, tolerance, blend and ghost gather in the
 * controls and reach the session through ProcessChangesDelayed and ProcessChanges, waiting while a
 * job runs. Notices coming back set flags in Needs, which PropsChangedEx works off. Each pane's
 * controls carry its index in Tag, so the panes can share handlers.
 */
#include "ViewPix.h"

#include "ActnPix.h"
#include "DlgPixReport.h"
#include "DvGeneralPrefs.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvViews.h"
#include "FrameFileSession.h"
#include "FramePixSessionReplacements.h"
#include "LclThemes.h"
#include "LclCursors.h"
#include "LclShims.h"
#include "LclTimer.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiPanels.h"
#include "UiSpeedBar.h"
#include "UiStatusBar.h"
#include "UiToolbars.h"
#include "UiUtils.h"
#include "VtFormat.h"
#include "VtGraphicsGui.h"
#include "VtScopeGuard.h"

#include <QPainter>

#include <algorithm>
#include <limits>
#include <mutex>

namespace {

constexpr TColor PixAreaColor = 0x232E2E;
constexpr TColor PixLabelColor = 0xF9F9F9;
constexpr TColor PixFrameColor = 0xF1CDA8;
constexpr TColor PixSplitterLineColor = 0x505050;

// A file view's plain panel in Color.
TUiPanel* WithColor(TUiPanel* Panel, TColor Color)
{
  Panel->SetColor(Color);
  return Panel;
}

TUiLabel* NewLabel(TComponent* Owner, TWinControl* Parent, const char* Name, const std::string& Caption, int X, int Y)
{
  auto* label = new TUiLabel(Owner);
  label->SetName(Name);
  label->SetCaption(Caption);
  label->SetLeft(X);
  label->SetTop(Y);
  label->Font().SetColor(PixLabelColor);
  label->SetParent(Parent);
  return label;
}

TUiTrackBar* NewTrackBar(TComponent* Owner, TWinControl* Parent, const char* Name, int X, int Y, int Width, int Max)
{
  auto* bar = new TUiTrackBar(Owner);
  bar->SetName(Name);
  bar->SetBounds(X, Y, Width, 20);
  bar->SetShowSelRange(false);
  bar->SetMax(Max);
  // The control column is dark in either appearance.
  bar->SetDark(true);
  bar->SetParent(Parent);
  return bar;
}

TUiSplitter* NewSplitter(TComponent* Owner, TWinControl* Parent, const char* Name, TAlign Align, int Size)
{
  auto* splitter = new TUiSplitter(Owner);
  splitter->SetName(Name);
  splitter->SetAlign(Align);
  // Size is the splitter's thickness: its width when it stands between left and right, otherwise
  // its height.
  if (Align == alLeft || Align == alRight) splitter->SetWidth(Size);
  else splitter->SetHeight(Size);
  splitter->SetMinSize(1);
  splitter->SetAutoSnap(false);
  splitter->SetParent(Parent);
  return splitter;
}

}  // namespace

// Returns the nearest step of the zoom table beyond Current, which need not be in the table
// itself: between steps of 50 and 100, a zoom of 70 goes out to 50 and in to 100. The table must
// be in ascending order. Past either end Current comes back unchanged, which Zoom reads as no step
// left.
std::int32_t PixZoomStep(std::int32_t Current, bool Out)
{
  if (Out) {
    for (auto it = PixZoomPcts.rbegin(); it != PixZoomPcts.rend(); ++it)
      if (*it < Current) return *it;
    return Current;
  }
  for (const std::int32_t pct : PixZoomPcts)
    if (pct > Current) return pct;
  return Current;
}

// Gives the whole percentage at which a picture of W by H fits into AW by AH. An area of 400 by
// 300 and a picture of 800 by 400 allow 50 percent across and 75 down, so the result is 50. With
// no picture it is 100.
std::int32_t PixFitZoom(std::int32_t AW, std::int32_t AH, std::int32_t W, std::int32_t H, bool Small)
{
  if (W <= 0 || H <= 0) return 100;
  const std::int64_t aw = std::max(AW, 0), ah = std::max(AH, 0);
  // A picture under 64 pixels both ways is enlarged in whole multiples up to a 64 pixel square.
  // One of 20 by 10 in a large area allows 320 and 640 percent; the smaller, cut to a full
  // hundred, gives 300.
  if (Small && W < 64 && H < 64) {
    const std::int64_t fit = std::min(std::min<std::int64_t>(ah, 64) * 100 / H, std::min<std::int64_t>(aw, 64) * 100 / W);
    // Where not even 100 percent fits, the division drops to 0 and the result is 1; UpdateLayoutEx
    // raises that to the plain fit.
    return static_cast<std::int32_t>(std::max<std::int64_t>(fit / 100 * 100, 1));
  }
  const std::int64_t fit = std::min(ah * 100 / H, aw * 100 / W);
  // A plain fit shrinks but does not enlarge, and stays at 1 or more so that later divisions by
  // the zoom hold.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(fit, 1, 100));
}

// ---------------------------------------------------------------------------
// Registration

namespace {
// The session pages of picture sessions: their specs, formats and colour
// replacements.
TSettingsFrameClassDynArray PixSessionFrameClasses()
{
  return {&TPixSessionSpecsFrame::ClassRec, &TPixSessionFormatsFrame::ClassRec,
          &TPixSessionReplacementsFrame::ClassRec};
}
}  // namespace

const TViewClassRec TPixCompareView::ClassRec =
    ViewClassRecOf<TPixCompareView>("TPixCompareView", &TPixCompareSession::ClassRec, &PixSessionFrameClasses,
                                    &PixFormatFrameClasses, &TPixFormatGeneralFrame::ClassRec);

TVtPersistentClass TPixCompareView::ViewCommandsClass() const { return &TPixCompareCommands::ClassRec; }
TSettingsFrameClass TPixCompareView::RulesFrameClass() const { return &TPixSessionReplacementsFrame::ClassRec; }
TInfoDialogClass TPixCompareView::InfoDialogClass() const { return &PixInfoDialogShow; }
TReportDialogClass TPixCompareView::ReportDialogClass() const { return &PixReportDialogShow; }

namespace {
// Registration is a side effect of initializing this constant, so it happens once and needs no
// call from elsewhere.
const bool PixViewsRegistered = [] {
  GetViewClasses().Add(&TPixCompareView::ClassRec);
  DvRegisterChildReportDialog<TPixReportDialog>(&TPixCompareSession::ClassRec);
  return true;
}();
}  // namespace

// ---------------------------------------------------------------------------
// TPixView

TPixView::TPixView(TComponent* AOwner) : TFileView(AOwner)
{
  (void)PixViewsRegistered;
  SetHelpKeyword("ViewPix");
  // The picture view shows no job progress bar (its progress is the cursor).
  JobProgressPanel->SetVisible(false);
  TUiStatusPanels& panels = StatusBar->Panels();
  if (panels.Count() > 0) panels.Items(0)->SetWidth(225);
  while (panels.Count() < 3) panels.Add();
  panels.Items(1)->SetWidth(300);
  panels.Items(2)->SetWidth(225);
  DragTimer = new TTimer(this);
  // Stays off until ImageMouseDown starts a drag; DragTimerTimer then reads the pointer every 50
  // milliseconds.
  DragTimer->SetEnabled(false);
  DragTimer->SetInterval(50);
  DragTimer->SetOnTimer(VtMethod<&TPixView::DragTimerTimer>(this));
  OnResize = VtMethod<&TPixView::ViewResize>(this);
}

TPixView::~TPixView()
{
  // The timer and the handlers are stopped before anything is freed, since they reach into the
  // panes, the tree and the session.
  if (DragTimer) DragTimer->SetEnabled(false);
  // Undone only when RegisterEx really registered, which the flag remembers.
  if (FColorsRegistered) UnRegisterPrefs(&GetPixColors());
  OnResize = {};
  // The panes and the tree read the session: their handlers go first.
  UiClearEvents(this);
  // The tree was built with a reference to this view, so it is deleted here while the view is
  // still whole.
  delete TagEditor;
  TagEditor = nullptr;
}

TPixSession* TPixView::GetSession() const { return dynamic_cast<TPixSession*>(TFileView::GetSession()); }

TPixViewState* TPixView::PixViewState() const { return dynamic_cast<TPixViewState*>(ViewState()); }

TWinControl* TPixView::GetMainControl(TFileSide Side)
{
  if (Side > fsCenter) return nullptr;
  return ScrollBoxes[Side];
}

// The splitter's alignment is the one record of the arrangement: NonTagPanelResize sets it, and
// layout, painting and the ratio code ask here.
bool TPixView::Stacked() const { return Splitter && Splitter->Align() == alTop; }

bool TPixView::JobRunning() const
{
  const TPixSession* session = GetSession();
  return session && session->JobStatus() == jcsRunning;
}

int TPixView::PaneOf(void* Sender)
{
  auto* control = static_cast<TComponent*>(Sender);
  if (!control) return -1;
  // Tags from fsLeft to fsCenter are pane indexes. A null sender or a tag outside that range gives
  // -1, on which the handlers do nothing.
  const auto tag = control->Tag();
  return tag >= fsLeft && tag <= fsCenter ? static_cast<int>(tag) : -1;
}

// At least 1, because CenterSplitterMoved divides by it.
int TPixView::NonTagPanelHeight() const { return std::max(1, NonTagPanel->Height() - CenterSplitter->Height()); }

int TPixView::InputPanelHeight() const
{
  // The height the two input pictures share when stacked. It is read from CenterPanel as it
  // stands, so the centre splitter has to be placed first; SplitterMoved divides by the result,
  // hence the lower limit of 1.
  return std::max(1, NonTagPanelHeight() - CenterPanel->Height() - Splitter->Height());
}

int TPixView::TagColWidth() const
{
  if (!TagEditor) return 1;
  return std::max(1, TagEditor->HeadersWidth() - TagEditor->ColWidth(0) - 24);
}

void TPixView::SetZoomFit(bool Value)
{
  // Keeps the flag, the button and the menu action in step but lays nothing out; callers follow it
  // with ZoomChanged where the panes have to change.
  if (FZoomFit == Value) return;
  FZoomFit = Value;
  if (ZoomFitBtn) ZoomFitBtn->SetChecked(Value);
  if (TUiAction* action = FindAction("ZoomFit")) action->SetChecked(Value);
}

// ---------------------------------------------------------------------------
// Building

void TPixView::BuildPanes()
{
  // MainPanel holds the metadata tree at the right and NonTagPanel in the rest. Inside NonTagPanel
  // the difference picture and the control column lie at the bottom, with the left and right
  // pictures above. The panels aligned to the client area take what the others leave.
  MainPanel = WithColor(NewPanel(this, this, "MainPanel", alClient), clBtnFace);
  TagPanel = WithColor(NewPanel(this, MainPanel, "TagPanel", alRight), clBtnFace);
  TagPanel->SetWidth(200);
  TagSplitter = NewSplitter(this, MainPanel, "TagSplitter", alRight, 5);
  TagSplitter->OnCanResize = VtMethod<&TPixView::TagSplitterCanResize>(this);
  TagSplitter->OnMoved = VtMethod<&TPixView::TagSplitterMoved>(this);
  NonTagPanel = WithColor(NewPanel(this, MainPanel, "NonTagPanel", alClient), PixAreaColor);
  NonTagPanel->SetParentBackground(false);
  NonTagPanel->OnResize = VtMethod<&TPixView::NonTagPanelResize>(this);

  CenterPanel = WithColor(NewPanel(this, NonTagPanel, "CenterPanel", alBottom), PixAreaColor);
  CenterPanel->SetHeight(321);
  CenterSplitter = NewSplitter(this, NonTagPanel, "CenterSplitter", alBottom, 5);
  CenterSplitter->SetCursor(crVSplit);
  CenterSplitter->OnCanResize = VtMethod<&TPixView::CenterSplitterCanResize>(this);
  CenterSplitter->OnMoved = VtMethod<&TPixView::CenterSplitterMoved>(this);
  CenterSplitter->OnPaint = VtMethod<&TPixView::SplitterPaint>(this);
  LeftPanel = WithColor(NewPanel(this, NonTagPanel, "LeftPanel", alLeft), PixAreaColor);
  LeftPanel->SetWidth(300);
  Splitter = NewSplitter(this, NonTagPanel, "Splitter", alLeft, 5);
  Splitter->OnMoved = VtMethod<&TPixView::SplitterMoved>(this);
  Splitter->OnPaint = VtMethod<&TPixView::SplitterPaint>(this);
  RightPanel = WithColor(NewPanel(this, NonTagPanel, "RightPanel", alClient), PixAreaColor);
  ViewPanel = WithColor(NewPanel(this, CenterPanel, "ViewPanel", alLeft), PixAreaColor);
  ViewPanel->SetWidth(200);
  ViewPanel->OnMouseMove = VtMethod<&TPixView::ImageMouseMove>(this);

  static constexpr const char* Names[3][3] = {{"LeftImagePanel", "LeftScrollBox", "LeftImage"},
                                              {"RightImagePanel", "RightScrollBox", "RightImage"},
                                              {"CenterImagePanel", "CenterScrollBox", "CenterImage"}};
  // Indexed by pane like the rows of Names above, so both have to keep the order left, right,
  // centre.
  const std::array<TUiPanel*, 3> holders{LeftPanel, RightPanel, CenterPanel};
  for (TFileSide pane : PixPanes) {
    TUiPanel* panel = WithColor(NewPanel(this, holders[pane], Names[pane][0], alClient), PixAreaColor);
    // The panel, its scroll box and its image all get the pane's index, so a shared handler finds
    // the pane from whichever of them sent the event.
    panel->SetTag(pane);
    panel->OnMouseMove = VtMethod<&TPixView::ImageMouseMove>(this);
    panel->OnMouseWheel = VtMethod<&TPixView::ImageMouseWheel>(this);
    panel->OnMouseWheelHorz = VtMethod<&TPixView::ImageMouseWheelHorz>(this);
    panel->OnPaint = VtMethod<&TPixView::ImagePanelPaint>(this);
    ImagePanels[pane] = panel;

    auto* box = new TUiScrollBox(this);
    box->SetName(Names[pane][1]);
    box->SetTag(pane);
    box->SetBorderStyle(bsNone);
    box->SetDoubleBuffered(true);
    box->SetAutoScroll(true);
    box->SetColor(GetPixColors().BGColor());
    box->SetBounds(8, 8, 1, 1);
    box->OnMouseDown = VtMethod<&TPixView::ImageMouseDown>(this);
    box->OnMouseMove = VtMethod<&TPixView::ImageMouseMove>(this);
    box->OnMouseUp = VtMethod<&TPixView::ImageMouseUp>(this);
    box->OnMouseWheel = VtMethod<&TPixView::ImageMouseWheel>(this);
    box->OnMouseWheelHorz = VtMethod<&TPixView::ImageMouseWheelHorz>(this);
    box->OnKeyDown = VtMethod<&TPixView::ScrollBoxKeyDown>(this);
    box->OnScroll = VtMethod<&TPixView::ScrollBoxScroll>(this);
    box->SetParent(panel);
    ScrollBoxes[pane] = box;

    auto* image = new TUiImage(this);
    image->SetName(Names[pane][2]);
    image->SetTag(pane);
    image->SetBounds(0, 0, 0, 0);
    image->SetCheckerboard(GetPixColors().ShowCheckerboard());
    image->OnMouseDown = VtMethod<&TPixView::ImageMouseDown>(this);
    image->OnMouseMove = VtMethod<&TPixView::ImageMouseMove>(this);
    image->OnMouseUp = VtMethod<&TPixView::ImageMouseUp>(this);
    image->OnPaint = VtMethod<&TPixView::ImagePaint>(this);
    image->SetParent(box);
    Images[pane] = image;

    auto* shadow = new TPixShadowCursor(this);
    shadow->SetParent(panel);
    shadow->SetVisible(false);
    // The shadow is a child of the panel and not of the scroll box, so it has to be raised to show
    // above the box.
    shadow->Raise();
    ShadowCursors[pane] = shadow;
  }
}

void TPixView::BuildControlColumn()
{
  TUiPanel* p = ViewPanel;
  OffsetLbl = NewLabel(this, p, "OffsetLbl", VtLoadResString(SPixOffset), 8, 8);
  OffsetEditLbl = NewLabel(this, p, "OffsetEditLbl", {}, 8, 8);
  OffsetLbl->OnClick = VtMethod<&TPixView::OffsetResetClick>(this);
  OffsetEditLbl->OnClick = VtMethod<&TPixView::OffsetResetClick>(this);
  ZoomLbl = NewLabel(this, p, "ZoomLbl", VtLoadResString(SPixZoom), 8, 29);
  ZoomEditLbl = NewLabel(this, p, "ZoomEditLbl", {}, 8, 29);
  ZoomEdit = NewTrackBar(this, p, "ZoomEdit", 0, 46, 146, TPixViewState::ZoomPctMax);
  ZoomEdit->SetMin(1);
  ZoomEdit->SetPosition(1);
  ZoomEdit->OnChange = VtMethod<&TPixView::ZoomEditChange>(this);
  ZoomEdit->OnMouseWheel = VtMethod<&TPixView::ZoomEditMouseWheel>(this);
  ZoomActualBtn = new TUiSpeedButton(this);
  ZoomFitBtn = new TUiSpeedButton(this);
  const std::pair<TUiSpeedButton*, std::pair<int, int>> buttons[] = {
      {ZoomActualBtn, {146, imgPixZoomActual}}, {ZoomFitBtn, {169, imgPixZoomFit}}};
  for (const auto& [button, place] : buttons) {
    button->SetBounds(place.first, 46, 23, 22);
    button->SetFlat(false);
    button->SetForceDark(true);
    if (ImageManager) button->SetImages(ImageManager->MainImages);
    button->SetImageIndex(place.second);
    button->SetParent(p);
  }
  ZoomActualBtn->SetName("ZoomActualBtn");
  ZoomFitBtn->SetName("ZoomFitBtn");
  ZoomFitBtn->SetChecked(FZoomFit);
  ZoomActualBtn->OnClick = VtMethod<&TPixView::ZoomActualClick>(this);
  ZoomFitBtn->OnClick = VtMethod<&TPixView::ZoomFitClick>(this);

  // The difference mode's page: the tolerance slider, or the blend slider.
  DiffModePanelView = new TUiActivePanelView(this);
  DiffModePanelView->SetName("DiffModePanelView");
  DiffModePanelView->SetBevelOuter(bvNone);
  DiffModePanelView->SetColor(PixAreaColor);
  DiffModePanelView->SetBounds(0, 66, 200, 58);
  DiffModePanelView->SetParent(p);
  const auto page = [this](const char* Name) {
    auto* panel = new TUiActivePanel(this);
    panel->SetName(Name);
    panel->SetCaption({});
    panel->SetBevelOuter(bvNone);
    panel->SetColor(PixAreaColor);
    panel->SetParent(DiffModePanelView);
    return panel;
  };
  TolerancePanel = page("TolerancePanel");
  ToleranceLbl = NewLabel(this, TolerancePanel, "ToleranceLbl", VtLoadResString(SPixTolerance), 8, 4);
  ToleranceEditLbl = NewLabel(this, TolerancePanel, "ToleranceEditLbl", {}, 8, 4);
  ToleranceEdit = NewTrackBar(this, TolerancePanel, "ToleranceEdit", 0, 21, 169, 255);
  ToleranceEdit->OnChange = VtMethod<&TPixView::ToleranceEditChange>(this);
  ToleranceGhostBtn = new TUiSpeedButton(this);
  ToleranceGhostBtn->SetName("ToleranceGhostBtn");
  ToleranceGhostBtn->SetBounds(169, 21, 23, 22);
  ToleranceGhostBtn->SetFlat(false);
  ToleranceGhostBtn->SetForceDark(true);
  if (ImageManager) ToleranceGhostBtn->SetImages(ImageManager->MainImages);
  ToleranceGhostBtn->SetImageIndex(imgPixToleranceGhost);
  ToleranceGhostBtn->SetHint(VtLoadResString(SPixGhostHint));
  ToleranceGhostBtn->SetShowHint(true);
  ToleranceGhostBtn->OnClick = VtMethod<&TPixView::ToleranceGhostClick>(this);
  ToleranceGhostBtn->SetParent(TolerancePanel);
  BlendPanel = page("BlendPanel");
  BlendLbl = NewLabel(this, BlendPanel, "BlendLbl", VtLoadResString(SPixBlend), 8, 4);
  BlendEditLbl = NewLabel(this, BlendPanel, "BlendEditLbl", {}, 8, 4);
  BlendEdit = NewTrackBar(this, BlendPanel, "BlendEdit", 0, 21, 169, 100);
  BlendEdit->OnChange = VtMethod<&TPixView::BlendEditChange>(this);

  DetailsLbl = NewLabel(this, p, "DetailsLbl", VtLoadResString(SPixDetails), 8, 124);
  DetailsLbl->SetVisible(false);
  static constexpr const char* PanelNames[] = {"LeftDetailsColorsPanel", "RightDetailsColorsPanel"};
  static constexpr const char* LabelNames[] = {"LeftDetailsInfoLbl", "RightDetailsInfoLbl"};
  for (TFile2Side side : {fsLeft, fsRight}) {
    const int x = side == fsLeft ? 8 : 103;
    TUiPanel* grid = WithColor(NewPanel(this, p, PanelNames[side], alNone), PixAreaColor);
    grid->SetBounds(x, 141, 89, 89);
    grid->SetTag(side);
    grid->OnPaint = VtMethod<&TPixView::DetailsColorsPanelPaint>(this);
    DetailsColorsPanels[side] = grid;
    TUiLabel* info = NewLabel(this, p, LabelNames[side], {}, x, 234);
    // Three lines: the place, the colour and the alpha.
    info->SetAutoSize(false);
    info->SetWordWrap(true);
    info->SetBounds(x, 234, 92, 70);
    DetailsInfoLbls[side] = info;
  }
  DetailsClear();
}

void TPixView::Parented()
{
  // Read before the base call, so that building goes ahead only when the session was absent before
  // that call and is there after it.
  const bool first = !Session();
  TFileView::Parented();
  if (!first || FParented || !GetSession()) return;
  // Set before the building, because the calls at the end of this method, UpdateLayout among them,
  // return early without it.
  FParented = true;
  BuildPanes();
  BuildControlColumn();

  SpecPanel = new TUiPanel(this);
  SpecPanel->SetName("SpecPanel");
  SpecPanel->SetCaption({});
  SpecPanel->SetBevelOuter(bvNone);
  SpecPanel->SetAlign(alTop);
  SpecPanel->SetColor(ColorToRGB(clBtnFace));
  SpecPanel->SetParentBackground(false);
  SpecPanel->SetParent(MainPanel);
  SpecPanel->SetTop(0);
  for (TFile2Side side : {fsLeft, fsRight}) Specs().Init(SpecPanel, side);
  int height = 0;
  for (TFile2Side side : {fsLeft, fsRight})
    if (TUiToolbar* bar = Specs().Bars[side]) {
      bar->SetAlign(alNone);
      bar->SetTop(0);
      height = std::max(height, bar->Height());
      if (TUiSpeedBar* info = Specs().InfoBars[side]) {
        info->SetAlign(alNone);
        info->SetTop(bar->Height());
      }
    }
  SpecPanel->SetHeight(height);
  // SpecPanelResize keeps the width it last laid out in Tag. No panel is -1 wide, so its first
  // call always does the work.
  SpecPanel->SetTag(-1);
  SpecPanel->OnResize = VtMethod<&TPixView::SpecPanelResize>(this);

  const std::pair<TUiLabel*, TUiLabel*> pairs[] = {
      {OffsetLbl, OffsetEditLbl}, {ZoomLbl, ZoomEditLbl}, {ToleranceLbl, ToleranceEditLbl}, {BlendLbl, BlendEditLbl}};
  // A value starts right behind its caption, whose width depends on the loaded text, so this
  // cannot be a fixed position.
  for (const auto& [caption, value] : pairs) value->SetLeft(caption->Left() + caption->Width());

  TPixSession* session = GetSession();
  ColorsToState();
  TagEditor = new TPixTreeView(*this, session->GetMap());
  // The commands' popup menus, by name, when the command module has them.
  if (auto* popup = dynamic_cast<TPopupMenu*>(FindComponent("ScrollBoxPopup")))
    for (TFileSide side : {fsLeft, fsRight}) ScrollBoxes[side]->SetPopupMenu(popup);
  if (auto* popup = dynamic_cast<TPopupMenu*>(FindComponent("CenterScrollBoxPopup")))
    ScrollBoxes[fsCenter]->SetPopupMenu(popup);
  if (const TPixViewState* state = PixViewState()) {
    CenterRatio = state->Ints(TPixViewState::ipCenterRatio);
    ZoomEdit->SetPosition(state->Ints(TPixViewState::ipZoomPct));
  }
  // A view always opens in Fit to Window.
  SetZoomFit(true);
  Offset = {session->OffsetX(), session->OffsetY()};
  OffsetEditLbl->SetCaption(Format(" (%0:d,%1:d)", {Offset.X, Offset.Y}));
  DiffControlsUpdate();
  DiffModeActionsUpdate();
  // Neither saves nor lays out: the stored zoom is left as it was, and UpdateLayout below arranges
  // the panes.
  ZoomChanged(false, false);
  SetAllowDropFiles(true);
  ViewResize(nullptr);
  UpdateLayout();
  SpecPanelResize(nullptr);
}

void TPixView::RegisterEx()
{
  TFileView::RegisterEx();
  // The flag keeps a repeated call from registering the colours twice and tells the destructor
  // whether there is something to undo.
  if (!FColorsRegistered) {
    RegisterPrefs(&GetPixColors());
    FColorsRegistered = true;
  }
}

void TPixView::ColorsToState()
{
  TPixSession* session = GetSession();
  if (!session) return;
  const TPixColors& colors = GetPixColors();
  // The session state holds its own copies of the colours, so a changed preference has to pass
  // through here before the difference picture can use it.
  TPixSessionState& state = session->GetState();
  state.SetStateColor(pscBG, colors.BGColor());
  state.SetStateColor(pscSigDiff, colors.DiffColor());
  state.SetStateColor(pscSame, colors.SameColor());
  state.SetStateColor(pscSimilar, colors.SimilarColor());
}

// Only notes what has gone stale. PropsChangedEx does the work later, so several changes can share
// one refresh.
void TPixView::PropChanged(void* Sender, std::int32_t Index)
{
  TFileView::PropChanged(Sender, Index);
  if (Sender == &GetFileColors()) {
    // The Booleans after the first, the colours, the list font and the
    // font styles: what the tag tree draws with.
    if ((Index >= TFileColors::ipSelSystem && Index < TFileColors::ipEditorFont) ||
        (Index >= TFileColors::ipListFont && Index <= TFileColors::ipSigDiffFontStyle))
      Needs.Include(needViewTagEditor);
    return;
  }
  if (Sender && Sender == ViewState()) {
    if (Index == TFileViewState::ipShowWS) Needs.Include(needViewTagEditor);
    return;
  }
  if (Sender != &GetPixColors()) return;
  switch (Index) {
  case TPixColors::ipShowCheckerboard: Needs.Include(needViewImages); break;
  // The background shows both in the scroll boxes and through the session's own colour, so it
  // needs both refreshes. The three colours below concern the session alone.
  case TPixColors::ipBGColor:
    Needs.Include(needViewImages);
    Needs.Include(needViewSessionState);
    break;
  case TPixColors::ipDiffColor:
  case TPixColors::ipSameColor:
  case TPixColors::ipSimilarColor: Needs.Include(needViewSessionState); break;
  default: break;
  }
}

void TPixView::PropsChangedEx(void* Sender)
{
  TFileView::PropsChangedEx(Sender);
  // No sender stands for a full refresh. A theme change repaints the same things but leaves the
  // mode controls alone.
  if (!Sender)
    Needs = TPixViewNeeds{needViewDiffModeActions, needViewImages, needViewSessionState, needViewTagEditor};
  else if (Sender == &ThemeServices())
    Needs = Needs + TPixViewNeeds{needViewImages, needViewSessionState, needViewTagEditor};
  // The needs stay recorded until the controls exist.
  if (!FParented) return;
  // While values wait in ChangesPending, or are being applied, the
  // controls keep them: ProcessChanges asks again once they are set.
  if (Needs.Contains(needViewDiffModeActions) && !ChangesPending && !FApplyingChanges) {
    // Each need is cleared before its work, so one raised again meanwhile is kept for the next
    // pass.
    Needs.Exclude(needViewDiffModeActions);
    if (TPixSession* session = GetSession()) Offset = {session->OffsetX(), session->OffsetY()};
    OffsetEditLbl->SetCaption(Format(" (%0:d,%1:d)", {Offset.X, Offset.Y}));
    DiffControlsUpdate();
    DiffModeActionsUpdate();
  }
  const TPixColors& colors = GetPixColors();
  if (Needs.Contains(needViewImages)) {
    Needs.Exclude(needViewImages);
    for (const TFileSide pane : {fsLeft, fsRight, fsCenter}) {
      if (ScrollBoxes[pane]) ScrollBoxes[pane]->SetColor(colors.BGColor());
      if (Images[pane]) {
        Images[pane]->SetCheckerboard(colors.ShowCheckerboard());
        Images[pane]->Invalidate();
      }
    }
  }
  if (Needs.Contains(needViewSessionState)) {
    Needs.Exclude(needViewSessionState);
    // The state takes the colours in every case, but a null sender or the session itself does not
    // start processing here; only a change from elsewhere does.
    ColorsToState();
    // The difference picture in the new colours.
    if (TPixSession* session = GetSession(); session && Sender && Sender != session) session->ProcessChanges();
  }
  if (Needs.Contains(needViewTagEditor)) {
    Needs.Exclude(needViewTagEditor);
    TagEditorUpdate();
  }
}

void TPixView::TagEditorUpdate()
{
  const TFileViewState* state = GetFileViewState();
  const bool showWS = state && state->ShowWS();
  if (TUiAction* action = FindAction("ShowWS")) action->SetChecked(showWS);
  if (!TagEditor) return;
  const TFileColors& colors = GetFileColors();
  TagEditor->BeginUpdate();
  // The scope guard pairs the call above with EndUpdate however the method is left.
  auto end = VtOnScopeExit([this] { TagEditor->EndUpdate(); });
  TagEditor->SetColor(colors.GetViewColors(fiBG));
  TFont& font = TagEditor->Body().Font();
  VtFontDefToFont(colors.GetFontDefs(PixTagFontIndex), font, 96);  // the definitions are at 96 pixels per inch
  font.SetColor(colors.GetViewColors(fiFG));
  TagEditor->SetShowWS(showWS);
  TagNameColApply();
  TagEditor->InvalidateBody();
}

void TPixView::ActiveChanged()
{
  TFileView::ActiveChanged();
  if (!FParented) return;
  // Climbs from the focused control towards the view, so focus on something inside a scroll box
  // still counts for its pane. The first scroll box or path edit met decides, and with neither the
  // current pane stays.
  for (TWinControl* c = GetActiveControl(); c && c != this; c = c->Parent()) {
    // The class test is needed because a control that was never tagged can have Tag 0, which
    // PaneOf reads as the left pane.
    if (const int pane = PaneOf(c); pane >= 0 && dynamic_cast<TUiScrollBox*>(c)) {
      SetCur(static_cast<TFileSide>(pane));
      return;
    }
    for (TFile2Side side : {fsLeft, fsRight})
      if (c == Specs().Edits[side]) {
        SetCur(side);
        return;
      }
  }
}

void TPixView::SetCur(TFileSide Pane)
{
  if (Pane > fsCenter) return;
  const TFileSide old = Cur;
  Cur = Pane;
  if (Pane != fsCenter) {
    // CurSide keeps the last left or right side while the centre pane is current.
    CurSide = Pane;
    SpecEditSetCur(Pane);
  }
  if (FParented) {
    // The frame around the current pane is drawn by its panel, so the old panel has to lose it and
    // the new one has to gain it.
    ImagePanels[old]->Invalidate();
    ImagePanels[Pane]->Invalidate();
  }
  EnableControls();
}

// ---------------------------------------------------------------------------
// Zoom

std::int32_t TPixView::ZoomPctEx(TFileSide Pane) const
{
  // In fit mode the two side panes share SideFitZoom, while the slider holds the centre pane's
  // zoom. Outside it all three follow the slider.
  if (Pane != fsCenter && FZoomFit) return std::max(SideFitZoom, 1);
  return ZoomEdit ? std::max(ZoomEdit->Position(), 1) : 100;
}

void TPixView::Zoom(TFileSide Pane, bool Out)
{
  const std::int32_t current = ZoomPctEx(Pane);
  const std::int32_t next = PixZoomStep(current, Out);
  // At the end of the table there is nothing to do, except in fit mode: there the request goes on,
  // so that fit mode is left even when the percentage stays the same.
  if (next == current && !FZoomFit) return;
  SetZoomFit(false);
  // A step from the table can lie outside the slider's range, whose lower end UpdateLayoutEx sets
  // to the smallest fit.
  ZoomEdit->SetPosition(std::clamp(next, ZoomEdit->Min(), ZoomEdit->Max()));
  ZoomChanged(true, true);
}

void TPixView::ZoomChanged(bool SaveState, bool Relayout)
{
  for (TUiScrollBox* box : ScrollBoxes)
    if (box) {
      // In fit mode the picture has no more than its pane's room, so the bars are hidden;
      // UpdateLayoutEx reserves no space for them then either.
      box->HorzScrollBar().SetVisible(!FZoomFit);
      box->VertScrollBar().SetVisible(!FZoomFit);
    }
  if (ZoomEditLbl) ZoomEditLbl->SetCaption(Format(VtLoadResString(SPixZoomValue), {ZoomEdit->Position()}));
  EnableControls();
  if (SaveState)
    if (TPixViewState* state = PixViewState()) {
      state->SetInts(TPixViewState::ipZoomPct, ZoomEdit->Position());
      state->Save(true);
    }
  // UpdateLayoutEx itself calls this method with Relayout false, which keeps the two from calling
  // each other without end.
  if (Relayout) UpdateLayoutEx();
}

void TPixView::ZoomEditChange(void* /*Sender*/)
{
  SetZoomFit(false);
  ZoomChanged(true, true);
}

void TPixView::ZoomEditMouseWheel(void* /*Sender*/, TShiftState /*Shift*/, int WheelDelta, TPoint /*MousePos*/,
                                  bool& Handled)
{
  if (WheelDelta == 0) return;
  // The slider stands for the centre pane, so the wheel over it steps that pane's zoom. Turning
  // away from the user zooms in.
  Zoom(fsCenter, WheelDelta < 0);
  Handled = true;
}

void TPixView::ZoomActualClick(void* /*Sender*/)
{
  SetZoomFit(false);
  ZoomEdit->SetPosition(std::clamp(100, ZoomEdit->Min(), ZoomEdit->Max()));
  ZoomChanged(true, true);
}

void TPixView::ZoomFitClick(void* /*Sender*/)
{
  const bool fit = !FZoomFit;
  FZoomFit = !fit;
  SetZoomFit(fit);
  // This call leaves the stored percentage alone; the other zoom commands ask for it to be saved.
  ZoomChanged(false, true);
}

// ---------------------------------------------------------------------------
// Layout

TSize TPixView::PanePictureSize(TFileSide Pane)
{
  TPixSession* session = GetSession();
  if (!session || Pane > fsCenter) return {};
  // While a job runs the bitmaps may be replaced, so the size remembered from the last call is
  // used and the session's lock is not waited for.
  if (JobRunning()) return FPictureSizes[Pane];
  const std::scoped_lock lock(session->LockObject());
  const TPixBitmap* bitmap = nullptr;
  if (Pane == fsCenter) bitmap = session->GetMap().DiffBitmap();
  else if (const TPixContent* con = session->GetCon(Pane)) bitmap = con->Bitmap();
  FPictureSizes[Pane] = bitmap ? TSize{bitmap->Width(), bitmap->Height()} : TSize{};
  return FPictureSizes[Pane];
}

void TPixView::UpdateLayout()
{
  TFileView::UpdateLayout();
  if (!FParented) return;
  const bool useRatio = GetDvPrefs().Bools(TDvPrefs::ipFileUseLeftRatio);
  const TPixViewState* state = PixViewState();
  // Ratios are in thousandths, so 500 is an even split. Without the preference or a view state
  // both the pictures and the tag columns start from it.
  LeftRatio = useRatio && state ? state->Ints(TPixViewState::ipLeftRatio) : 500;
  TagLeftRatio = useRatio && state ? state->Ints(TPixViewState::ipTagLeftRatio) : LeftRatio;
  NonTagPanelResize(nullptr);
}

void TPixView::UpdateSpecInfo()
{
  TFileView::UpdateSpecInfo();
  if (!FParented) return;
  int height = 0;
  for (TFile2Side side : {fsLeft, fsRight})
    if (TUiToolbar* bar = Specs().Bars[side])
      if (TUiSpeedBar* info = Specs().InfoBars[side]) info->SetTop(bar->Height());
  if (TUiToolbar* bar = Specs().Bars[fsLeft]) {
    height = bar->Height();
    if (TUiSpeedBar* info = Specs().InfoBars[fsLeft]; info && info->Visible()) height += info->Height();
  }
  SpecPanel->SetHeight(height);
  // CenterRatio is in thousandths as well: 800 pixels of height and a ratio of 400 give the centre
  // 320.
  CenterSplitter->SetSize(NonTagPanelHeight() * CenterRatio / 1000);
  UpdateLayoutEx();
}

void TPixView::SpecPanelResize(void* /*Sender*/)
{
  // Changes of height alone end here, as Tag holds the width already laid out.
  if (!SpecPanel || SpecPanel->Width() == SpecPanel->Tag()) return;
  const int width = SpecPanel->Width();
  // The right side takes the odd pixel: 401 splits into 200 and 201, so the two fill the panel
  // exactly.
  const int widths[] = {width / 2, width - width / 2};
  int left = 0;
  for (TFile2Side side : {fsLeft, fsRight}) {
    if (TUiToolbar* bar = Specs().Bars[side]) bar->SetBounds(left, 0, widths[side], bar->Height());
    if (TUiSpeedBar* info = Specs().InfoBars[side]) info->SetBounds(left, info->Top(), widths[side], info->Height());
    left += widths[side];
  }
  for (TFile2Side side : {fsLeft, fsRight}) Specs().Resize(side);
  SpecPanel->SetTag(width);
}

void TPixView::ViewResize(void* /*Sender*/)
{
  if (!TagPanel || !TagSplitter) return;
  if (const TPixViewState* state = PixViewState()) TagSplitter->SetSize(state->Ints(TPixViewState::ipTagWidth));
}

void TPixView::NonTagPanelResize(void* /*Sender*/)
{
  if (!FParented || !GetSession() || NonTagPanel->Width() <= 0) return;
  const int w = ScaleValue(this, 200);
  // Below two control columns' width, 400 pixels at a scale of 1, the left picture goes above the
  // right one and no longer beside it.
  const bool stacked = NonTagPanel->Width() < 2 * w;
  // Alignment is held off while several controls change sides, so no half-changed arrangement is
  // laid out. It comes back at the end of the block, before the sizes below are worked out.
  NonTagPanel->DisableAlign();
  {
    auto enable = VtOnScopeExit([this] { NonTagPanel->EnableAlign(); });
    if (stacked) {
      LeftPanel->SetAlign(alTop);
      Splitter->SetAlign(alTop);
      // One pixel past the panel's top puts the splitter behind LeftPanel in the order of
      // alignment, so it lands below the panel and not above it. The other branch does the same
      // from the left.
      Splitter->SetBounds(LeftPanel->Left(), LeftPanel->Top() + 1, Splitter->Height(), ScaleValue(this, 5));
      Splitter->SetCursor(crVSplit);
      ViewPanel->SetAlign(alBottom);
      // The stacked column ends where the pixel details begin, so only the sliders keep their
      // room.
      ViewPanel->SetHeight(DetailsLbl->Top());
    } else {
      LeftPanel->SetAlign(alLeft);
      Splitter->SetAlign(alLeft);
      Splitter->SetBounds(LeftPanel->Left() + 1, LeftPanel->Top(), ScaleValue(this, 5), Splitter->Width());
      Splitter->SetCursor(crHSplit);
      ViewPanel->SetAlign(alLeft);
      ViewPanel->SetWidth(w);
    }
  }
  // Placed before the picture splitter, because the stacked height read next depends on how tall
  // the centre is.
  CenterSplitter->SetSize(NonTagPanelHeight() * CenterRatio / 1000);
  const int h = stacked ? InputPanelHeight() : NonTagPanel->Width();
  // A ratio of 500 over a width of 800 puts the splitter at 400. SplitterMoved measures by the
  // same total, so a ratio survives being saved and applied again.
  Splitter->SetSize(LeftRatio * h / 1000);
  UpdateLayoutEx();
  if (!TagEditor) return;
  const bool wide = 3 * w / 5 < TagEditor->Width();
  // A variable first column marks the narrow form, so being variable while the tree is wide, or
  // fixed while it is narrow, means the form has to switch. In the right form the columns are not
  // touched, which spares work on each resize.
  if (TagEditor->ColCount() >= 3 && TagEditor->ColIsVariable(0) == wide) {
    TagEditor->ColBeginUpdate();
    auto end = VtOnScopeExit([this] { TagEditor->ColEndUpdate(); });
    // Column 0 becomes variable before the value columns go and turns fixed only after they are
    // back, so when it stands alone it can take the tree's width.
    if (!wide) TagEditor->SetColIsVariable(0, true);
    TagEditor->CmdColShow(1, wide);
    TagEditor->CmdColShow(2, wide);
    if (wide) TagEditor->SetColIsVariable(0, false);
    TagEditor->SetShowLevels(wide);
  }
  if (wide && TagEditor->ColCount() >= 3) {
    TagNameColApply();
    // The left values get their share of what the names leave: 300 pixels at a ratio of 500 give
    // 150.
    TagEditor->SetColWidth(1, TagColWidth() * TagLeftRatio / 1000);
  }
}

void TPixView::TagNameColApply()
{
  // The names column as the session state keeps it, leaving the values at
  // least three fifths of the tree; the narrow tree's one column is sized
  // by the tree.
  if (!TagEditor || TagEditor->ColCount() < 3 || TagEditor->ColIsVariable(0) || !GetSession()) return;
  const int names = GetSession()->GetState().NameColWidth();
  // A tree 300 wide holds a stored width of 200 down to 120. The inner max keeps the upper bound
  // from falling below 40 in a very narrow tree, as clamp needs its bounds in order.
  TagEditor->SetColWidth(0, std::clamp(names, 40, std::max(40, TagEditor->Width() * 2 / 5)));
}

void TPixView::UpdateLayoutEx()
{
  if (!FParented) return;
  // minFit becomes the smallest plain fit of the panes that have a picture. A sideFit of -1 means
  // that neither side has given a value yet.
  std::int32_t minFit = 100, centerFit = 100, sideFit = -1;
  std::array<TSize, 3> sizes{};
  for (TFileSide pane : PixPanes) {
    sizes[pane] = PanePictureSize(pane);
    const auto [w, h] = std::pair{sizes[pane].cx, sizes[pane].cy};
    if (w <= 0 || h <= 0) continue;
    // Leaves the margin the scroll box keeps on both sides of the picture.
    const int aw = ImagePanels[pane]->Width() - ScaleValue(this, 16);
    const int ah = ImagePanels[pane]->Height() - ScaleValue(this, 16);
    std::int32_t fit = PixFitZoom(aw, ah, w, h, false);
    minFit = std::min(minFit, fit);
    if (FZoomFit) {
      // In fit mode small pictures may be enlarged. The two sides take the smaller of their fits,
      // so that they stay comparable: 40 and 60 percent show both at 40.
      fit = PixFitZoom(aw, ah, w, h, true);
      if (pane == fsCenter) centerFit = fit;
      else sideFit = sideFit < 0 ? fit : std::min(sideFit, fit);
    }
  }
  std::int32_t wanted = ZoomEdit->Position();
  if (FZoomFit) {
    SideFitZoom = sideFit < 0 ? minFit : std::max(sideFit, minFit);
    wanted = centerFit;
  }
  const std::int32_t before = ZoomEdit->Position();
  // The minimum goes in first, so the slider already accepts a position as low as the smallest
  // fit.
  ZoomEdit->SetMin(minFit);
  ZoomEdit->SetPosition(std::max(wanted, minFit));
  // Refreshes the label and the controls when the slider has moved. Saving is left out because the
  // layout, not the user, changed the zoom.
  if (ZoomEdit->Position() != before) ZoomChanged(false, false);

  const bool stacked = Stacked();
  for (TFileSide pane : PixPanes) {
    TUiImage* image = Images[pane];
    const std::int32_t pct = ZoomPctEx(pane);
    // Cut to half the largest int, so the margins and bar sizes added below cannot overflow.
    const int iw = static_cast<int>(std::min<std::int64_t>(ZoomVal(pane, sizes[pane].cx), std::numeric_limits<int>::max() / 2));
    const int ih = static_cast<int>(std::min<std::int64_t>(ZoomVal(pane, sizes[pane].cy), std::numeric_limits<int>::max() / 2));
    image->SetBounds(image->Left(), image->Top(), iw, ih);
    // Smoothing is used only when shrinking, and stretching only when the zoom differs from 100.
    image->SetAntialiasingMode(pct < 100 ? amOn : amOff);
    image->SetStretch(pct != 100);

    TUiPanel* panel = ImagePanels[pane];
    TUiScrollBox* box = ScrollBoxes[pane];
    int W = iw, H = ih;
    // A pane without a picture gets an empty box, and ImagePanelPaint then draws no frame around
    // it.
    if (W <= 0 || H <= 0) {
      box->SetBounds(8, 8, 0, 0);
      continue;
    }
    const int aw = std::max(panel->Width() - 16, 0), ah = std::max(panel->Height() - 16, 0);
    const int barH = FZoomFit ? 0 : GetSystemMetrics(SM_CYHSCROLL), barW = FZoomFit ? 0 : GetSystemMetrics(SM_CXVSCROLL);
    // The box shrinks to the room, and a bar needed in one direction is added in the other if
    // space is left. With room for 400 by 300 and bars of 17, a picture of 800 by 200 gets a box
    // of 400 by 217; one 290 high stays at 290, as 307 would not fit.
    if (aw < W) {
      W = aw;
      if (ah < H) H = ah;
      else if (H + barH <= ah) H += barH;
    } else if (ah < H) {
      H = ah;
      if (W + barW <= aw) W += barW;
    }
    int left = 8, top = 8;
    if (stacked) {
      left = std::max((panel->Width() - W) / 2, 8);
    } else {
      top = std::max((panel->Height() - H) / 2, 8);
      // The left picture sits against the splitter and the right one starts at its margin, so the
      // two meet in the middle. The centre one is centred on the whole of CenterPanel, control
      // column included: a column of 200, a pane of 800 and a picture 300 wide give 150, which is
      // 350 to 650 out of 1000.
      if (pane == fsLeft) left = std::max(8, panel->Width() - W - 8);
      else if (pane == fsCenter) left = std::max(8, (panel->Width() - ViewPanel->Width() - W) / 2);
    }
    box->SetBounds(left, top, W + 1, H + 1);
  }
  // The shadows mark the pointer's last place, which the new layout moved.
  for (TPixShadowCursor* shadow : ShadowCursors) shadow->SetVisible(false);
  ImagePanels[Cur]->Invalidate();
  for (TUiImage* image : Images) image->Invalidate();
  UpdateCursors();
}

void TPixView::UpdateCursors()
{
  if (!FParented) return;
  const bool running = JobRunning();
  // The busy cursor covers the panes and the control column while a job runs. Ending a drag also
  // comes here to drop the drag cursor.
  for (TUiScrollBox* box : ScrollBoxes) UiSetCursor(box, running ? crAppStart : crCross);
  UiSetCursor(ViewPanel, running ? crAppStart : crDefault);
}

void TPixView::SplitterMoved(void* /*Sender*/)
{
  // Measured against the same length NonTagPanelResize multiplies by: the shared height when
  // stacked, the full width otherwise.
  LeftRatio = Stacked() ? LeftPanel->Height() * 1000 / InputPanelHeight()
                        : LeftPanel->Width() * 1000 / std::max(1, NonTagPanel->Width());
  // Without the preference the new ratio is not written to the view state.
  if (GetDvPrefs().Bools(TDvPrefs::ipFileUseLeftRatio))
    if (TPixViewState* state = PixViewState()) {
      state->SetInts(TPixViewState::ipLeftRatio, LeftRatio);
      state->Save(true);
    }
  // The centre splitter draws its top line in two parts that stop at this splitter, so it has to
  // be redrawn when this one moves.
  CenterSplitter->Invalidate();
  UpdateLayoutEx();
}

void TPixView::CenterSplitterCanResize(void* /*Sender*/, int& NewSize, bool& /*Accept*/)
{
  // The centre has to reach down to the details label and has to leave a strip for the input
  // pictures. With the label at 124, a height of 400 and a splitter of 5, sizes from 124 to 365
  // are allowed; where the two limits conflict the upper one wins, being applied last.
  NewSize = std::max(NewSize, DetailsLbl->Top());
  NewSize = std::min(NewSize, NonTagPanel->ClientHeight() - CenterSplitter->Height() - ScaleValue(this, 30));
}

void TPixView::CenterSplitterMoved(void* /*Sender*/)
{
  CenterRatio = CenterPanel->Height() * 1000 / NonTagPanelHeight();
  if (TPixViewState* state = PixViewState()) {
    state->SetInts(TPixViewState::ipCenterRatio, CenterRatio);
    state->Save(true);
  }
  UpdateLayoutEx();
}

void TPixView::TagSplitterCanResize(void* /*Sender*/, int& NewSize, bool& /*Accept*/)
{
  // At a scale of 1 the tree keeps at least 80 pixels and the pictures 200, the upper limit again
  // being applied last.
  NewSize = std::max(NewSize, ScaleValue(this, 200) * 2 / 5);
  NewSize = std::min(NewSize, MainPanel->Width() - ScaleValue(this, 200) - TagSplitter->Width());
}

void TPixView::TagSplitterMoved(void* /*Sender*/)
{
  if (TPixViewState* state = PixViewState()) {
    state->SetInts(TPixViewState::ipTagWidth, std::max(TagPanel->Width(), 1));
    state->Save(true);
  }
  UpdateLayoutEx();
}

void TPixView::SplitterPaint(void* Sender)
{
  auto* splitter = static_cast<TUiSplitter*>(Sender);
  TCanvas& canvas = splitter->Canvas();
  const int w = splitter->Width(), h = splitter->Height();
  canvas.Brush().SetColor(NonTagPanel->Color());
  canvas.FillRect(TRect{0, 0, w, h});
  canvas.Pen().SetColor(PixSplitterLineColor);
  canvas.Pen().SetWidth(1);
  const auto line = [&canvas](int X1, int Y1, int X2, int Y2) {
    canvas.MoveTo(X1, Y1);
    canvas.LineTo(X2, Y2);
  };
  // Stacked, both splitters lie flat and get a line along each long edge. Side by side, the
  // picture splitter stands upright and the centre one lies below it.
  if (Stacked()) {
    line(0, 0, w, 0);
    line(0, h - 1, w, h - 1);
  } else if (splitter == Splitter) {
    line(0, 0, 0, h);
    line(w - 1, 0, w - 1, h);
  } else {
    // The top line leaves a gap where the upright splitter comes down, so the lines of the two
    // join into one outline.
    line(0, 0, Splitter->Left() + 1, 0);
    line(Splitter->Left() + Splitter->Width() - 1, 0, w, 0);
    line(0, h - 1, w, h - 1);
  }
}

void TPixView::ImagePanelPaint(void* Sender)
{
  const int pane = PaneOf(Sender);
  // Only the current pane has a frame; SetCur redraws both panels when that changes.
  if (pane < 0 || pane != Cur) return;
  TUiScrollBox* box = ScrollBoxes[pane];
  if (box->Width() <= 0 || box->Height() <= 0) return;
  TCanvas& canvas = ImagePanels[pane]->Canvas();
  canvas.Brush().SetStyle(bsClear);
  canvas.Pen().SetColor(PixFrameColor);
  canvas.Pen().SetWidth(1);
  // The frame lies 4 pixels outside the box, within the margin of at least 8 that the layout
  // leaves around it.
  canvas.Rectangle(TRect{box->Left() - 4, box->Top() - 4, box->Left() + box->Width() + 4, box->Top() + box->Height() + 4});
}

// Returns a drawable image of the pane's bitmap. ImagePaint calls it with the session's lock held
// and draws before letting go, because for an opaque picture the result points into the session's
// own memory.
QImage TPixView::PaneImage(TFileSide Pane)
{
  TPixSession* session = GetSession();
  if (!session || Pane > fsCenter) return {};
  const TPixBitmap* bitmap = nullptr;
  bool transparent = false;
  // The difference picture holds the alpha of a transparent picture where it
  // shows that picture (outside the overlap, and blended in blend mode).
  if (Pane == fsCenter) {
    bitmap = session->GetMap().DiffBitmap();
    for (const TFile2Side side : {fsLeft, fsRight})
      if (const TPixContent* con = session->GetCon(side)) transparent = transparent || con->Transparent();
  } else if (const TPixContent* con = session->GetCon(Pane)) {
    bitmap = con->Bitmap();
    transparent = con->Transparent();
  }
  // During a job the bitmap is not read; what is left is the copy of a transparent picture. An
  // opaque one has no copy, so the result is null and ImagePaint draws nothing.
  if (JobRunning()) return FPremultiplied[Pane];
  if (!bitmap || bitmap->Empty()) {
    FPremultiplied[Pane] = {};
    FPremultipliedOf[Pane] = nullptr;
    return {};
  }
  auto* bits = const_cast<TPixBitmap*>(bitmap)->Bits();
  if (!transparent) {
    FPremultiplied[Pane] = {};
    FPremultipliedOf[Pane] = nullptr;
    // No pixels are copied: the image uses the bitmap's memory directly, and this format ignores
    // the alpha byte.
    return QImage(bits, bitmap->Width(), bitmap->Height(), bitmap->Stride(), QImage::Format_RGB32);
  }
  // The copy is remade only when the pane has another bitmap than the one it was made from. The
  // address is all that is compared, which is why SessionJobStatusChanged clears it at the start
  // of a job.
  if (FPremultipliedOf[Pane] != bitmap) {
    const QImage straight(bits, bitmap->Width(), bitmap->Height(), bitmap->Stride(), QImage::Format_ARGB32);
    // Qt draws premultiplied pixels faster than straight alpha, so the conversion is done once and
    // not at each paint.
    FPremultiplied[Pane] = straight.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    FPremultipliedOf[Pane] = bitmap;
  }
  return FPremultiplied[Pane];
}

void TPixView::ImagePaint(void* Sender)
{
  const int paneIndex = PaneOf(Sender);
  TPixSession* session = GetSession();
  if (paneIndex < 0 || !session) return;
  const auto pane = static_cast<TFileSide>(paneIndex);
  TUiImage* image = Images[pane];
  QPainter* painter = image->Canvas().Painter();
  if (!painter) return;
  // Held until drawing is done, as the image may still use the session's bitmap.
  const std::scoped_lock lock(session->LockObject());
  const QImage picture = PaneImage(pane);
  if (picture.isNull()) return;
  const std::int32_t pct = ZoomPctEx(pane);
  painter->save();
  auto restore = VtOnScopeExit([painter] { painter->restore(); });
  // Smooth when shrunk; at 100 percent and above the pixels keep their hard edges.
  painter->setRenderHint(QPainter::SmoothPixmapTransform, pct < 100);
  // Only the exposed part is scaled: the clip in picture pixels.
  QRect target = painter->clipBoundingRect().toAlignedRect();
  // With no clip to go by, the whole image is drawn.
  if (target.isEmpty()) target = QRect(0, 0, image->Width(), image->Height());
  // Transparent pixels show the checkerboard, or with it off the scroll box's
  // background.
  if (picture.hasAlphaChannel() && image->Checkerboard()) image->PaintCheckerboard();
  const double scale = pct / 100.0;
  // At 200 percent an exposed area of 50 by 50 at x 100 comes from the 25 by 25 picture pixels at
  // x 50.
  const QRectF source(target.left() / scale, target.top() / scale, target.width() / scale, target.height() / scale);
  painter->drawImage(QRectF(target), picture, source);
}

// ---------------------------------------------------------------------------
// Scrolling and panning

TPoint TPixView::PaneToCanvas(TFileSide Pane, TPoint P) const
{
  // The centre pane shows the canvas itself, so its points need no change. A side's picture starts
  // on the canvas at a place that depends on the offset, which is added here and taken off again
  // in CanvasToPane.
  if (Pane == fsCenter) return P;
  return {static_cast<int>(P.X + TPixMapTree::GetLeft(Pane, Offset.X)),
          static_cast<int>(P.Y + TPixMapTree::GetTop(Pane, Offset.Y))};
}

TPoint TPixView::CanvasToPane(TFileSide Pane, TPoint P) const
{
  if (Pane == fsCenter) return P;
  return {static_cast<int>(P.X - TPixMapTree::GetLeft(Pane, Offset.X)),
          static_cast<int>(P.Y - TPixMapTree::GetTop(Pane, Offset.Y))};
}

void TPixView::ScrollBoxScroll(void* Sender)
{
  const int paneIndex = PaneOf(Sender);
  if (InScrollSync || paneIndex < 0) return;
  // Scrolling the other boxes can raise the same event for them; the flag ends those calls at the
  // top and stops the panes from driving one another.
  InScrollSync = true;
  auto done = VtOnScopeExit([this] { InScrollSync = false; });
  const auto pane = static_cast<TFileSide>(paneIndex);
  TUiScrollBox* box = ScrollBoxes[pane];
  // The position goes from this pane's zoom to picture pixels, then to the canvas and back out
  // through each other pane's offset and zoom. At 200 percent a scroll position of 100 is picture
  // pixel 50.
  const TPoint canvas = PaneToCanvas(pane, {static_cast<int>(ZoomReverseVal(pane, box->HorzScrollBar().Position())),
                                            static_cast<int>(ZoomReverseVal(pane, box->VertScrollBar().Position()))});
  for (TFileSide q : PixPanes) {
    if (q == pane) continue;
    const TPoint p = CanvasToPane(q, canvas);
    ScrollBoxes[q]->ScrollTo(static_cast<int>(ZoomVal(q, p.X)), static_cast<int>(ZoomVal(q, p.Y)));
  }
}

void TPixView::ScrollBoxScrollBy(TUiScrollBox* Box, int DX, int DY)
{
  Box->ScrollBy(DX, DY);
  // Called directly so that the other panes follow whatever notice ScrollBy itself gives.
  // Repainting all three at once then keeps them together on the screen.
  ScrollBoxScroll(Box);
  for (TUiScrollBox* box : ScrollBoxes) box->Repaint();
}

void TPixView::ImageMouseDown(void* Sender, TMouseButton Button, TShiftState /*Shift*/, int /*X*/, int /*Y*/)
{
  const int paneIndex = PaneOf(Sender);
  if (paneIndex < 0) return;
  const auto pane = static_cast<TFileSide>(paneIndex);
  TUiScrollBox* box = ScrollBoxes[pane];
  // The focus goes to the box first, because DragTimerTimer finds the dragged pane through the
  // active control.
  ActivateControl(box);
  SetCur(pane);
  if (Button != mbLeft) return;
  if (pane == fsCenter) {
    // StartPos has two meanings: the picture offset when the centre is dragged, the scroll
    // position for a side. DragTimerTimer tells them apart by the pane.
    DragData.StartPos = Offset;
    UiSetCursor(box, crSizeAll);
  } else {
    // With nothing to scroll no drag begins; the timer stays off and the cursor unchanged.
    if (!box->CanScroll()) return;
    DragData.StartPos = {box->HorzScrollBar().Position(), box->VertScrollBar().Position()};
    UiSetCursor(box, crClosedHand);
  }
  DragData.StartCursor = UiCursorPos();
  DragData.Moved = false;
  DragTimer->SetEnabled(true);
}

void TPixView::ImageMouseUp(void* /*Sender*/, TMouseButton /*Button*/, TShiftState /*Shift*/, int /*X*/, int /*Y*/)
{
  // An enabled timer means a drag is under way, so other button releases are ignored.
  if (!DragTimer->Enabled()) return;
  DragTimer->SetEnabled(false);
  UpdateCursors();
}

void TPixView::DragTimerTimer(void* /*Sender*/)
{
  TPixSession* session = GetSession();
  auto* box = dynamic_cast<TUiScrollBox*>(GetActiveControl());
  if (!session || !box || session->Cancelling()) return;
  const int paneIndex = PaneOf(box);
  if (paneIndex < 0) return;
  const auto pane = static_cast<TFileSide>(paneIndex);
  const TPoint cursor = UiCursorPos();
  const int dx = cursor.X - DragData.StartCursor.X, dy = cursor.Y - DragData.StartCursor.Y;
  if (!DragData.Moved) {
    // Movement under 4 pixels both ways counts as a click. Once past that, Moved stays set, so the
    // pointer can come back to its start and the drag follows it there.
    if (std::abs(dx) < 4 && std::abs(dy) < 4) return;
    DragData.Moved = true;
  }
  if (pane == fsCenter) {
    // Worked out from the start of the drag each time and not from the last tick, so rounding at a
    // zoom does not add up.
    OffsetSet({DragData.StartPos.X + static_cast<int>(ZoomReverseVal(pane, dx)),
               DragData.StartPos.Y + static_cast<int>(ZoomReverseVal(pane, dy))});
  } else {
    // Subtracted, so the picture moves along with the pointer.
    box->ScrollTo(DragData.StartPos.X - dx, DragData.StartPos.Y - dy);
    ScrollBoxScroll(box);
  }
}

void TPixView::ScrollBoxKeyDown(void* Sender, std::uint16_t& Key, TShiftState Shift)
{
  const int paneIndex = PaneOf(Sender);
  if (paneIndex < 0) return;
  int dx = 0, dy = 0;
  switch (Key) {
    case VK_LEFT: dx = -1; break;
    case VK_RIGHT: dx = 1; break;
    case VK_UP: dy = -1; break;
    case VK_DOWN: dy = 1; break;
    default: return;
  }
  // Marks the key as used. Other keys have already left through the default case with their value
  // intact.
  Key = 0;
  const bool ctrl = Shift.Contains(ssCtrl);
  if (paneIndex == fsCenter) {
    // In the centre an arrow moves the pictures against each other by 1 pixel, or 5 with Control.
    // In a side pane it scrolls by 5, or 20 with Control.
    const int step = ctrl ? 5 : 1;
    OffsetSet({Offset.X + dx * step, Offset.Y + dy * step});
  } else {
    const int step = ctrl ? 20 : 5;
    ScrollBoxScrollBy(ScrollBoxes[paneIndex], dx * step, dy * step);
  }
}

void TPixView::ImageMouseWheelHorz(void* Sender, TShiftState /*Shift*/, int WheelDelta, TPoint /*MousePos*/,
                                   bool& Handled)
{
  Handled = true;
  const int paneIndex = PaneOf(Sender);
  if (paneIndex < 0) return;
  TUiScrollBox* box = ScrollBoxes[paneIndex];
  // The sign is turned round compared with the vertical wheel in ImageMouseWheel.
  ScrollBoxScrollBy(box, -UiWheelScrollAmt(box, WheelDelta) * ScaleValue(this, 20), 0);
}

void TPixView::ImageMouseWheel(void* Sender, TShiftState Shift, int WheelDelta, TPoint MousePos, bool& Handled)
{
  Handled = true;
  const int paneIndex = PaneOf(Sender);
  if (paneIndex < 0) return;
  const auto pane = static_cast<TFileSide>(paneIndex);
  TUiScrollBox* box = ScrollBoxes[pane];
  // Shift can also hold mouse buttons; only the modifier keys decide here.
  const TShiftState mods = Shift * TShiftState{ssShift, ssCtrl, ssAlt, ssMeta};
  if (mods.Empty()) {
    ScrollBoxScrollBy(box, 0, UiWheelScrollAmt(box, WheelDelta) * ScaleValue(this, 20));
    return;
  }
  // Other combinations do nothing but stay marked as handled.
  if (mods != TShiftState{ssCtrl}) return;
  // Zoom around the pointer: the picture point under it stays there.
  TPoint p = box->ScreenToClient(MousePos);
  // With the pointer outside the box, as over the panel around it, the middle of the box stays in
  // place.
  if (p.X < 0 || p.Y < 0 || p.X >= box->ClientWidth() || p.Y >= box->ClientHeight())
    p = {box->ClientWidth() / 2, box->ClientHeight() / 2};
  const std::int32_t before = ZoomPctEx(pane);
  // The picture pixel under the pointer is found with the old zoom, and the box is then scrolled
  // so that the same pixel lies there again. A scroll of 100 with the pointer at 50 is pixel 150
  // at 100 percent; at 200 percent that pixel lies at 300, so the scroll becomes 250.
  const std::int64_t px = PixZoomReverseVal(box->HorzScrollBar().Position() + p.X, before);
  const std::int64_t py = PixZoomReverseVal(box->VertScrollBar().Position() + p.Y, before);
  Zoom(pane, WheelDelta < 0);
  if (ZoomPctEx(pane) == before) return;
  const int nx = static_cast<int>(ZoomVal(pane, px)) - p.X, ny = static_cast<int>(ZoomVal(pane, py)) - p.Y;
  // The step is measured from the scroll position after the zoom, since the new layout may already
  // have changed it.
  ScrollBoxScrollBy(box, nx - box->HorzScrollBar().Position(), ny - box->VertScrollBar().Position());
}

void TPixView::OffsetSet(TPoint Value)
{
  if (!GetSession() || (Value.X == Offset.X && Value.Y == Offset.Y)) return;
  Offset = Value;
  // The label shows the new offset at once, though the session may get it only when its job is
  // done.
  OffsetEditLbl->SetCaption(Format(" (%0:d,%1:d)", {Offset.X, Offset.Y}));
  ProcessChangesDelayed();
}

void TPixView::OffsetResetClick(void* /*Sender*/) { OffsetSet({0, 0}); }

void TPixView::DiffControlsUpdate()
{
  TPixSession* session = GetSession();
  if (!session || !DiffModePanelView) return;
  const TPixSessionState& state = session->GetState();
  {
    // Marks values that come from the session, so the sliders' change handlers update their labels
    // without sending the same values back.
    FUpdatingControls = true;
    auto done = VtOnScopeExit([this] { FUpdatingControls = false; });
    ToleranceEdit->SetPosition(state.Tolerance());
    BlendEdit->SetPosition(session->BlendPct());
    ToleranceGhostBtn->SetChecked(state.Ghost());
  }
  // Read back from the slider, so the label shows the position it really took.
  ToleranceEditLbl->SetCaption(Format(" %0:d", {ToleranceEdit->Position()}));
  BlendEditLbl->SetCaption(Format(" %0:d", {BlendEdit->Position()}));
  TUiActivePanel* shown = state.DiffMode() == diffBlend ? BlendPanel : TolerancePanel;
  shown->SetVisible(true);
  DiffModePanelView->Activate(shown);
  // Range mode has neither slider.
  DiffModePanelView->SetVisible(state.DiffMode() != diffRange);
}

void TPixView::ToleranceEditChange(void* /*Sender*/)
{
  ToleranceEditLbl->SetCaption(Format(" %0:d", {ToleranceEdit->Position()}));
  if (!FUpdatingControls) ProcessChangesDelayed();
}

void TPixView::ToleranceGhostClick(void* /*Sender*/)
{
  // The button is switched by hand and serves as the store of the value until ProcessChanges reads
  // it.
  ToleranceGhostBtn->SetChecked(!ToleranceGhostBtn->Checked());
  ProcessChangesDelayed();
}

void TPixView::BlendEditChange(void* /*Sender*/)
{
  BlendEditLbl->SetCaption(Format(" %0:d", {BlendEdit->Position()}));
  if (!FUpdatingControls) ProcessChangesDelayed();
}

void TPixView::ProcessChangesDelayed()
{
  // While a job runs, the controls themselves hold the new values. SessionJobStatusChanged applies
  // them when the job ends, so many slider moves lead to a single further run.
  if (JobRunning()) ChangesPending = true;
  else ProcessChanges();
}

void TPixView::ProcessChanges()
{
  ChangesPending = false;
  TPixSession* session = GetSession();
  if (!session || !FParented) return;
  TPixSessionState& state = session->GetState();
  // The values first: each one set is announced, and the controls must not
  // take the session's older values in between.
  const std::int32_t blend = BlendEdit->Position(), tolerance = ToleranceEdit->Position();
  const TPoint offset = Offset;
  const bool ghost = ToleranceGhostBtn->Checked();
  // Nothing differs from the session, so no new run is started; a slider moved and put back during
  // a job ends here.
  if (session->BlendPct() == blend && session->OffsetX() == offset.X && session->OffsetY() == offset.Y &&
      state.Ghost() == ghost && state.Tolerance() == tolerance)
    return;
  // Shows the controls' new state before the session is set to work.
  Repaint();
  {
    FApplyingChanges = true;
    auto done = VtOnScopeExit([this] { FApplyingChanges = false; });
    session->SetBlendPct(blend);
    session->SetOffsetX(offset.X);
    session->SetOffsetY(offset.Y);
    state.SetGhost(ghost);
    state.SetTolerance(tolerance);
  }
  // The flag is down again, so the refresh held off while the values were being set can go through
  // now. It runs before the session starts on them, with all the values in place.
  Needs.Include(needViewDiffModeActions);
  PropsChanged(this);
  session->ProcessChanges();
}

// ---------------------------------------------------------------------------
// Session notices

void TPixView::SessionJobStatusChanged(void* Sender)
{
  TFileView::SessionJobStatusChanged(Sender);
  if (!FParented) return;
  if (!JobRunning()) PosClear();
  if (TagEditor) TagEditor->SetBusy(JobRunning());
  if (JobRunning()) {
    // The copies stay shown through the job but are made again after it:
    // a new bitmap may take the memory of the one a copy was made from.
    FPremultipliedOf.fill(nullptr);
    DetailsClear();
    for (TPixShadowCursor* shadow : ShadowCursors) shadow->SetVisible(false);
  } else {
    // While changes wait, Offset holds the user's newer value, and the session's older one must
    // not replace it.
    if (!ChangesPending)
      if (TPixSession* session = GetSession()) {
        Offset = {session->OffsetX(), session->OffsetY()};
        OffsetEditLbl->SetCaption(Format(" (%0:d,%1:d)", {Offset.X, Offset.Y}));
      }
    // The bitmaps can be read again, so the remembered picture sizes are renewed and the panes
    // laid out by them.
    UpdateLayoutEx();
    for (TFile2Side side : {fsLeft, fsRight}) SpecInfoFill(side);
    // ProcessChanges can start the next job, so it is posted to run after this notice has
    // returned.
    if (ChangesPending) PostCallback([this] { ProcessChanges(); });
  }
  UpdateCursors();
}

void TPixView::SessionJobProgressChanged(void* /*Sender*/)
{
  // Not the file view's progress bar: the busy cursor shows the work.
  UpdateCursors();
}

void TPixView::SessionPropChanged(void* Sender, const TVtIntegerDynArray& Path)
{
  TFileView::SessionPropChanged(Sender, Path);
  // The path names the property that changed, followed by the one inside it, so a change within
  // the state has at least two entries.
  if (Path.empty()) return;
  const std::int32_t index = Path[0];
  if (index == TSession::ipState && Path.size() > 1) {
    const std::int32_t item = Path[1];
    if (item == TPixSessionState::ipCompareTags) {
      if (TUiAction* action = FindAction("CompareTags"); action && GetSession())
        action->SetChecked(GetSession()->GetState().CompareTags());
    } else if (item == TPixSessionState::ipGhost || item == TPixSessionState::ipTolerance ||
               item == TPixSessionState::ipDiffMode) {
      Needs.Include(needViewDiffModeActions);
    }
  } else if (index >= TPixSession::ipAutoScale && index <= TPixSession::ipOffsetY) {
    // The test above takes in the whole run of properties from ipAutoScale to ipOffsetY, so it
    // relies on their order in the enumeration.
    Needs.Include(needViewDiffModeActions);
  }
}
