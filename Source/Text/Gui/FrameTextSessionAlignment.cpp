/*
 * Moves two settings between a session's rules and the controls: the alignment definition, edited
 * by an embedded frame, and the conflict scan count. Init loads the controls, Apply writes them
 * back, and FileConfirmSaveOutput compares the two sides without writing. Two radio buttons and a
 * number field together stand for the single count, where a negative value means the first button;
 * ScanLines does that encoding for both Apply and the comparison. User edits reach the base page
 * through Changed.
 */
#include "FrameTextSessionAlignment.h"

#include "FrameFileSession.h"
#include "TextRules.h"
#include "TextSession.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "UiUtils.h"

#include <algorithm>

constinit const TSettingsFrameClassRec TTextSessionAlignmentFrame::ClassRec =
    SettingsFrameClassRecOf<TTextSessionAlignmentFrame>("TTextSessionAlignmentFrame");

TTextSessionAlignmentFrame::TTextSessionAlignmentFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(STextAlignmentCaption));
  SetHelpKeyword("SessionTextAlignment");
  const TNotifyEvent changed = VtMethod<&TTextSessionAlignmentFrame::Changed>(this);
  AlignDefFrame = new TLineAlignDefFrame(this);
  AlignDefFrame->SetName("AlignDefFrame");
  AlignDefFrame->SetBounds(8, 8, 408, 196);
  AlignDefFrame->OnSomethingChanged = changed;
  AlignDefFrame->SetParent(this);
  // The conflict controls all sit on this panel, so Init can show or hide the group with one call.
  ConflictPanel = new TUiPanel(this);
  ConflictPanel->SetName("ConflictPanel");
  ConflictPanel->SetCaption({});
  ConflictPanel->SetBevelOuter(bvNone);
  ConflictPanel->SetBounds(8, 210, 408, 96);
  ConflictPanel->SetParent(this);
  ConflictBevel = new TUiBevel(this);
  ConflictBevel->SetName("ConflictBevel");
  ConflictBevel->SetShape(bsTopLine);
  ConflictBevel->SetBounds(0, 0, 400, 4);
  ConflictBevel->SetParent(ConflictPanel);
  ConflictLbl = new TUiLabel(this);
  ConflictLbl->SetName("ConflictLbl");
  ConflictLbl->SetBounds(0, 10, 400, 16);
  ConflictLbl->SetCaption(VtLoadResString(STextAlignmentConflict));
  ConflictLbl->SetParent(ConflictPanel);
  const auto radio = [&](const char* Name, const TVtResourceString& Caption, int Top) {
    auto* r = new TUiRadioButton(this);
    r->SetName(Name);
    r->SetBounds(8, Top, 392, 20);
    r->SetCaption(VtLoadResString(Caption));
    r->OnClick = changed;
    r->SetParent(ConflictPanel);
    return r;
  };
  ConflictOnlyDiffEdit = radio("ConflictOnlyDiffEdit", STextAlignmentOnlyDiff, 30);
  ConflictScanEdit = radio("ConflictScanEdit", STextAlignmentScan, 52);
  ConflictScanLinesEdit = new TUiNumEdit(this);
  ConflictScanLinesEdit->SetName("ConflictScanLinesEdit");
  // The length limit fits the range, as 256 has three digits. No negative entry is needed, because
  // the other radio button stands for it.
  ConflictScanLinesEdit->SetMinIntValue(0);
  ConflictScanLinesEdit->SetMaxIntValue(256);
  ConflictScanLinesEdit->SetMaxLength(3);
  ConflictScanLinesEdit->SetBounds(28, 74, 56, 22);
  ConflictScanLinesEdit->OnChange = changed;
  ConflictScanLinesEdit->SetParent(ConflictPanel);
}

// Null without a session or with one of another kind, so callers test the result before using it.
TTextSession* TTextSessionAlignmentFrame::TextSession() const { return dynamic_cast<TTextSession*>(GetSession()); }

void TTextSessionAlignmentFrame::Init()
{
  TTextSession* session = TextSession();
  if (!session) return;
  const TTextRules& rules = session->GetRules();
  AlignDefFrame->SetValue(rules.AlignDef());
  const std::int32_t scan = rules.ConflictScanLines();
  ConflictOnlyDiffEdit->SetChecked(scan < 0);
  ConflictScanEdit->SetChecked(scan >= 0);
  // A negative count has no number to show, so the field offers 1 as a start in case the user
  // switches to the second button. A count of 0 is a real value and appears as 0.
  ConflictScanLinesEdit->SetIntValue(scan < 0 ? 1 : scan);
  // Outside a merge the hidden controls still hold the loaded count, so Apply writes it back: 5
  // stays 5 and -1 stays -1.
  ConflictPanel->SetVisible(session->Verb() == verbMerge);
}

std::int32_t TTextSessionAlignmentFrame::ScanLines() const
{
  // With 12 in the field the result is 12 while the second button is chosen, but -1 once the first
  // one is.
  return ConflictOnlyDiffEdit->Checked() ? -1 : ConflictScanLinesEdit->IntValue();
}

void TTextSessionAlignmentFrame::Apply()
{
  TTextSession* session = TextSession();
  if (!session) return;
  TTextRules& rules = session->GetRules();
  rules.SetAlignDef(AlignDefFrame->GetValue());
  rules.SetConflictScanLines(ScanLines());
}

bool TTextSessionAlignmentFrame::FileConfirmSaveOutput()
{
  if (TSessionFrame::FileConfirmSaveOutput()) return true;
  TTextSession* session = TextSession();
  if (!session) return false;
  TLineAlignDef def = AlignDefFrame->GetValue();
  // FixUp runs on a local copy, so a difference that it removes does not count as a change.
  def.FixUp();
  const TTextRules& rules = session->GetRules();
  return !(def == rules.AlignDef()) || ScanLines() != rules.ConflictScanLines();
}

void TTextSessionAlignmentFrame::EnableControls()
{
  TSessionFrame::EnableControls();
  ConflictScanLinesEdit->SetEnabled(ConflictScanEdit->Checked());
}

void TTextSessionAlignmentFrame::Resize()
{
  TSessionFrame::Resize();
  // The panel is null until the constructor creates it, and an earlier resize has nothing to lay
  // out.
  if (!ConflictPanel) return;
  const int gap = ScaleValue(this, 8);
  // A client width of 300 with the panel at 8 gives 292; a page narrower than the panel's left
  // edge gives 1 instead of a negative width.
  ConflictPanel->SetWidth(std::max(1, ClientWidth() - ConflictPanel->Left()));
  ConflictBevel->SetWidth(std::max(1, ConflictPanel->ClientWidth() - gap));
}

void TTextSessionAlignmentFrame::Changed(void* /*Sender*/) { SomethingChanged(); }
