// The text view's layout: which panes show, side by side or over/under, the
// splitters' ratios, the details editors' stack, and the detached output
// window of a merge view.
#include "ViewText.h"

#include "DvGeneralPrefs.h"
#include "DvLineSession.h"
#include "DvViews.h"
#include "LclExtCtrls.h"
#include "UiPanels.h"
#include "UiStatusBar.h"
#include "UiToolbars.h"
#include "UiUtils.h"
#include "VtScopeGuard.h"

#include <algorithm>

namespace {

constexpr int SplitterSize = 3;
// The image of the output path bar's detached window button.
constexpr int ImgOutputWindow = 181;

}  // namespace

TTextPaneRatios TextDefaultPaneRatios(bool ThreePanes, bool LeftExists, bool RightExists)
{
  if (ThreePanes) {
    if (LeftExists == RightExists) return {333, 333};
    return LeftExists ? TTextPaneRatios{400, 200} : TTextPaneRatios{200, 400};
  }
  if (LeftExists == RightExists) return {500, 333};
  return {LeftExists ? 750 : 250, 333};
}

std::int32_t TextRatioOf(int Part, int Whole, std::int32_t Old)
{
  if (Whole <= 0 || Part < 0) return Old;
  return std::clamp(static_cast<std::int32_t>(static_cast<std::int64_t>(Part) * 1000 / Whole), 0, 1000);
}

// ---------------------------------------------------------------------------
// UpdateLayout

void TTextView::UpdateLayout()
{
  TFileView::UpdateLayout();
  TFileSession* session = GetSession();
  if (!FParented || !session || !InputPanel) return;
  TTextViewState* state = TextViewState();
  const bool wrap = state && state->Bools(TTextViewState::ipWordWrap);
  if (TUiAction* action = FindAction("WordWrap")) action->SetChecked(wrap);
  const bool edit = IsEdit();
  const bool merge = IsMerge();
  const bool overUnder = GetOverUnder();
  const bool showCenter = GetShowCenter();
  const TDvPrefs& prefs = GetDvPrefs();
  const bool singleVert = !edit && !overUnder && prefs.Bools(TDvPrefs::ipFileVertScrollBarSingle);

  // The main editors: wrap, the left's right gutter, the scroll bars (with
  // one vertical bar side by side, the right editor's only).
  for (TFileSide side : PresentSides()) {
    TTextEditor* editor = GetEditor(side, 0);
    editor->BeginUpdate();
    auto end = VtOnScopeExit([editor] { editor->EndUpdate(); });
    editor->SetWrap(wrap);
    if (side == fsLeft && (Verb() == verbCompare || Verb() == verbPatch))
      editor->SetRightGutter(prefs.Bools(TDvPrefs::ipTextRightGutter) && !overUnder);
    const bool vert = side == fsRight || side == fsOutput || !singleVert;
    editor->SetScrollBars(UiScrollBarsOf(!wrap, vert));
  }

  {
    InputPanel->DisableAlign();
    auto enable = VtOnScopeExit([this] { InputPanel->EnableAlign(); });
    const bool showCenterPane = CenterPanel && showCenter;
    if (CenterPanel) {
      CenterPanel->SetVisible(showCenterPane);
      if (CenterSplitter) {
        CenterSplitter->SetVisible(showCenterPane);
        if (!showCenterPane) CenterSplitter->SetAlign(alNone);
      }
    }
    const bool leftEmpty = session->GetSpecs(fsLeft).empty();
    const bool rightEmpty = !session->Supports(fsRight) || session->GetSpecs(fsRight).empty();
    LeftPanel->SetVisible(!(edit && leftEmpty && !rightEmpty));
    Splitter->SetVisible(!edit);
    RightPanel->SetVisible(!(edit && rightEmpty));

    if (!merge && prefs.Bools(TDvPrefs::ipFileUseLeftRatio) && state) {
      LeftRatio = state->Ints(TTextViewState::ipLeftRatio);
    } else {
      const TFileContent* left = session->GetCon(fsLeft);
      const TFileContent* right = session->Supports(fsRight) ? session->GetCon(fsRight) : nullptr;
      // Both sides of a patch come from the one patch file (the right side
      // has rows only once the patch is read, after this first layout).
      const bool patch = session->Verb() == verbPatch;
      const TTextPaneRatios ratios = TextDefaultPaneRatios(showCenterPane, patch || (left && left->GetExists()),
                                                           patch || (right && right->GetExists()));
      LeftRatio = ratios.Left;
      if (showCenterPane) RightRatio = ratios.Right;
    }

    // The panes in order along the panel, each sized by its ratio before
    // the panel aligns them: the splitters only keep the sizes they find.
    if (!FindAction("OverUnder")) {
      LeftPanel->SetAlign(alClient);
      RightPanel->SetAlign(alClient);
    } else {
      const int size = overUnder ? InputPanel->ClientHeight() : InputPanel->ClientWidth();
      const int leftSize = static_cast<int>(static_cast<std::int64_t>(LeftRatio) * size / 1000);
      const int rightSize = static_cast<int>(static_cast<std::int64_t>(RightRatio) * size / 1000);
      // After what else is aligned to the same edge (a merge's path bar).
      int start = 0;
      for (int i = 0; i < InputPanel->ControlCount(); ++i) {
        TControl* c = InputPanel->Controls(i);
        if (c == LeftPanel || c == Splitter || c == CenterPanel || c == CenterSplitter || c == RightPanel ||
            !c->Visible() || c->Align() != (overUnder ? alTop : alLeft))
          continue;
        start = std::max(start, overUnder ? c->Top() + c->Height() : c->Left() + c->Width());
      }
      const int end = overUnder ? InputPanel->ClientHeight() : InputPanel->ClientWidth();
      // Places a pane or splitter at Pos along the panel, Length long.
      auto place = [overUnder](TControl* C, TAlign Side, int Pos, int Length) {
        C->SetAlign(Side);
        if (overUnder)
          C->SetBounds(0, Pos, C->Width(), Length);
        else
          C->SetBounds(Pos, 0, Length, C->Height());
      };
      const TAlign nearSide = overUnder ? alTop : alLeft;
      const TAlign farSide = overUnder ? alBottom : alRight;
      place(LeftPanel, nearSide, start, leftSize);
      place(Splitter, nearSide, start + leftSize, SplitterSize);
      if (showCenterPane) {
        CenterPanel->SetAlign(alClient);
        place(RightPanel, farSide, end - rightSize, rightSize);
        place(CenterSplitter, farSide, end - rightSize - SplitterSize, SplitterSize);
      } else {
        RightPanel->SetAlign(alClient);
      }
    }
  }
  InputPanelResize(nullptr);
  DetailsPanelResize(nullptr);

  TUiStatusPanels& panels = StatusBar->Panels();
  for (int i = 0; i < 2 && i < panels.Count(); ++i) panels.Items(i)->SetWidth(edit ? 0 : StatusWidths[i]);
}

// ---------------------------------------------------------------------------
// Pane sizes

void TTextView::MainPanelResize(void* /*Sender*/)
{
  if (!GetSession() || !MainPanel || !ComparePanel) return;
  if (DetailsPanel) DetailsPanel->SetTop(0);
  if (OutputPanel && OutputSplitter && !(FOutputForm && FOutputForm->GetAsParent())) {
    // The output pane takes OutputRatio thousandths of the main panel, the
    // splitter included.
    const int whole = MainPanel->ClientHeight();
    if (whole > 0) {
      OutputSplitter->SetTop(ComparePanel->Top() + ComparePanel->Height());
      const int height =
          static_cast<int>((static_cast<std::int64_t>(whole) * (1000 - OutputRatio) + 500) / 1000) -
          OutputSplitter->Height();
      ComparePanel->SetHeight(std::max(0, height));
    }
  }
  InputPanelResize(nullptr);
  DetailsPanelResize(nullptr);
}

void TTextView::InputPanelResize(void* /*Sender*/)
{
  if (!GetSession() || !InputPanel || !Splitter || !FindAction("OverUnder")) return;
  const bool overUnder = GetOverUnder();
  const int size = overUnder ? InputPanel->ClientHeight() : InputPanel->ClientWidth();
  if (size <= 0) return;
  if (Splitter->Visible()) Splitter->SetSize(static_cast<int>(static_cast<std::int64_t>(LeftRatio) * size / 1000));
  if (CenterSplitter && CenterSplitter->Visible() && CenterPanel && CenterPanel->Visible())
    CenterSplitter->SetSize(static_cast<int>(static_cast<std::int64_t>(RightRatio) * size / 1000));
}

void TTextView::DetailsPanelResize(void* /*Sender*/)
{
  if (!DetailsPanel) return;
  // Stacked from the top in the order left, center (shown), right, output,
  // one pixel apart; the bottom editor adds its horizontal scroll bar.
  std::vector<TTextEditor*> stack;
  for (TFileSide side : {fsLeft, fsCenter, fsRight, fsOutput})
    if (TTextEditor* e = GetEditor(side, 1)) {
      const bool shown = side != fsCenter || GetShowCenter();
      e->SetVisible(shown);
      if (shown) stack.push_back(e);
    }
  const int width = std::max(0, DetailsPanel->ClientWidth() - 2);
  int top = 1;
  for (TTextEditor* e : stack) {
    // One row exactly: a taller body shows the top of the next row under it.
    const bool bottom = e->HScrollBar() && e->GetScrollBars() == ssHorizontal;
    const bool ruler = e->Ruler() && e->Ruler()->Visible();
    const int height = e->LineHeight() + (ruler ? e->Ruler()->Height() : 0) + (bottom ? e->HScrollBar()->Height() : 0);
    e->SetAlign(alNone);
    e->SetBounds(1, top, width, height);
    top += height + 1;
  }
  const int panel = top + DetailsPanel->Height() - DetailsPanel->ClientHeight();
  if (!stack.empty() && DetailsPanel->Height() != panel) DetailsPanel->SetHeight(panel);
}

void TTextView::SplitterMoved(void* /*Sender*/)
{
  if (!InputPanel || !LeftPanel) return;
  const bool overUnder = GetOverUnder();
  LeftRatio = TextRatioOf(overUnder ? LeftPanel->Height() : LeftPanel->Width(),
                          overUnder ? InputPanel->ClientHeight() : InputPanel->ClientWidth(), LeftRatio);
  if (!IsMerge() && GetDvPrefs().Bools(TDvPrefs::ipFileUseLeftRatio))
    if (TTextViewState* state = TextViewState()) {
      state->SetInts(TTextViewState::ipLeftRatio, LeftRatio);
      state->Save(true);
    }
}

void TTextView::CenterSplitterMoved(void* /*Sender*/)
{
  if (!InputPanel || !RightPanel) return;
  const bool overUnder = GetOverUnder();
  RightRatio = TextRatioOf(overUnder ? RightPanel->Height() : RightPanel->Width(),
                           overUnder ? InputPanel->ClientHeight() : InputPanel->ClientWidth(), RightRatio);
}

void TTextView::OutputSplitterMoved(void* /*Sender*/)
{
  if (!MainPanel || !ComparePanel || !OutputSplitter) return;
  const int whole = MainPanel->ClientHeight();
  OutputRatio =
      1000 - TextRatioOf(ComparePanel->Height() + OutputSplitter->Height(), whole, 1000 - OutputRatio);
  if (TTextViewState* state = TextViewState()) {
    state->SetInts(TTextViewState::ipOutputRatio, OutputRatio);
    state->Save(true);
  }
}

void TTextView::ChangeScale(int M, int D)
{
  TFileView::ChangeScale(M, D);
  if (D == 0) return;
  for (int& width : StatusWidths) width = MulDiv(width, M, D);
}

// ---------------------------------------------------------------------------
// The output path bar

void TTextView::SpecBarInit(TFileSide Side)
{
  TFileView::SpecBarInit(Side);
  if (Side != fsOutput || !IsMerge() || !Specs().Bars[fsOutput]) return;
  // A spacer before the button, as wide as it.
  auto* bevel = new TBevel(this);
  bevel->SetName("OutputBevel");
  bevel->SetShape(bsSpacer);
  bevel->SetHeight(1);
  bevel->SetParent(Specs().Bars[fsOutput]);
  OutputBevel = bevel;
  auto* button = new TUiToolButton(this);
  button->SetName("OutputWindowBtn");
  button->SetParent(Specs().Bars[fsOutput]);
  if (TUiAction* action = FindAction("OutputWindow")) button->SetHint(action->Hint());
  button->SetImageIndex(ImgOutputWindow);
  button->SetStyle(tbsCheck);
  button->OnClick = VtMethod<&TTextView::OutputWindowExecute>(this);
  OutputWindowBtn = button;
  bevel->SetWidth(button->Width());
}

void TTextView::SpecBarUpdateWidth(TFileSide Side, int& Width)
{
  TFileView::SpecBarUpdateWidth(Side, Width);
  if (Side != fsOutput) return;
  if (OutputBevel) Width -= OutputBevel->Width();
  if (OutputWindowBtn) Width -= OutputWindowBtn->Width();
}

// ---------------------------------------------------------------------------
// The detached output window

void TTextView::OutputWindowExecute(void* /*Sender*/)
{
  // After the command that asked for it.
  PostCallback([this, alive = AliveRef()] {
    if (*alive) OutputWindowUpdate();
  });
}

std::string TTextView::OutputFormCaption() const
{
  const TSession* session = Session();
  std::string caption = session ? session->GetCaption() + session->GetModifiedCaption() : std::string();
  return caption + "  [" + VtLoadResString(STextMergeOutput) + "]";
}

void TTextView::OutputWindowUpdate()
{
  if (!IsMerge() || !OutputPanel) return;
  if (!FOutputForm) FOutputForm = new TTextOutputForm(this, 0);
  FOutputForm->SetCaption(OutputFormCaption());
  FOutputForm->SetAsParent(!FOutputForm->GetAsParent());
}

void TTextView::SetDisabled(bool Value)
{
  TFileView::SetDisabled(Value);
  if (FOutputForm) FOutputForm->SetEnabled(!Value);
}

void TTextView::Deactivate()
{
  TFileView::Deactivate();
  if (FOutputForm) {
    OutputFormVisible = FOutputForm->Visible();
    if (OutputFormVisible) FOutputForm->Hide();
  }
  // An edit view's results (found in files) go with its tab.
  if (TViewForm* form = GetForm(); IsEdit() && form && form->ResultsPanel) {
    ResultsVisible = form->ResultsPanel->Visible();
    if (ResultsVisible) form->ResultsPanel->SetAllVisible(false);
  }
}

void TTextView::Reactivate()
{
  TFileView::Reactivate();
  // Back in front (another tab closed or was left): the commands as they
  // are now, not as the last pass in the background left them.
  EnableControls();
  if (FOutputForm && OutputFormVisible) {
    FOutputForm->SetCaption(OutputFormCaption());
    FOutputForm->Show();
  }
  if (TViewForm* form = GetForm(); IsEdit() && form && form->ResultsPanel && ResultsVisible)
    form->ResultsPanel->SetAllVisible(true);
}
