/*
 * Edits a folder session's folders, its editing locks, its merge target and its description. The
 * constructor makes the controls for both compare and merge sessions; Init then loads the session,
 * hides what it does not support and opens the way for Resize to lay out the rest. Until Apply the
 * edits live in the controls alone. DirConfirmCancelOps compares the folder and merge choices with
 * the session by the same rules that Apply uses to store them.
 */
#include "FrameDirSessionSpecs.h"

#include "DirPageControls.h"
#include "DvDirSession.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvSpecDlgs.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiPanels.h"
#include "ViewSession.h"

#include <algorithm>

constinit const TSettingsFrameClassRec TDirSessionSpecsFrame::ClassRec =
    SettingsFrameClassRecOf<TDirSessionSpecsFrame>("TDirSessionSpecsFrame");
constinit const TSettingsFrameClassRec TDirMergeSessionSpecsFrame::ClassRec =
    SettingsFrameClassRecOf<TDirMergeSessionSpecsFrame>("TDirMergeSessionSpecsFrame");

namespace {
inline constexpr TVtResourceString SSpecsLeft{"framedirsessionspecs.sleft", "&Left folder:"};
inline constexpr TVtResourceString SSpecsRight{"framedirsessionspecs.sright", "&Right folder:"};
inline constexpr TVtResourceString SSpecsCenter{"framedirsessionspecs.scenter", "&Center folder:"};
inline constexpr TVtResourceString SSpecsLeftNoEdit{"framedirsessionspecs.sleftnoedit", "D&isable editing"};
inline constexpr TVtResourceString SSpecsRightNoEdit{"framedirsessionspecs.srightnoedit", "Disable edi&ting"};
inline constexpr TVtResourceString SSpecsCopy{"framedirsessionspecs.scopy", "Copy Left to Right"};
inline constexpr TVtResourceString SSpecsSwap{"framedirsessionspecs.sswap", "Swap Sides"};
inline constexpr TVtResourceString SSpecsMergeTo{"framedirsessionspecs.smergeto", "&Merge to:"};
inline constexpr TVtResourceString SSpecsMergeLeft{"framedirsessionspecs.smergeleft", "Le&ft"};
inline constexpr TVtResourceString SSpecsMergeRight{"framedirsessionspecs.smergeright", "Ri&ght"};
inline constexpr TVtResourceString SSpecsMergeOther{"framedirsessionspecs.smergeother", "Ot&her:"};
inline constexpr TVtResourceString SSpecsDescription{"framedirsessionspecs.sdescription", "D&escription:"};
inline constexpr TVtResourceString SSpecsLastModified{"framedirsessionspecs.slastmodified", "Last modified:"};
// Includes the sides a session may not support. Their bars exist all the same, merely hidden, so
// loops over this list need no check.
constexpr TDirSide SpecsAllSides[] = {dsLeft, dsRight, dsCenter, dsOutput};
}  // namespace

TDirSessionSpecsFrame::TDirSessionSpecsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(SDirSessionSpecsCaption));
  SetHelpKeyword("SessionDirSpecs");
  const TNotifyEvent changed = VtMethod<&TDirSessionSpecsFrame::SomethingChangedClick>(this);
  const auto bar = [&](const char* Name, int Top, TDirSide Side) {
    auto* b = DirPageMake<TUiSpecComboBar>(this, this, Name, 8, Top, 409, 24);
    // One set of handlers serves all four bars, and the tag is how EditBrowse and EditDropDown
    // tell which side is calling.
    b->SetTag(Side);
    b->SetSupportsProfile(true);
    // Dropping files starts switched off and is turned on for all bars together by
    // SetAllowDropFiles.
    b->SetAllowDropFiles(false);
    if (ImageManager) b->SetImages(ImageManager->MainImages);
    b->SetOnChange(changed);
    b->SetOnBrowse(VtMethod<&TDirSessionSpecsFrame::EditBrowse>(this));
    b->SetOnDropDown(VtMethod<&TDirSessionSpecsFrame::EditDropDown>(this));
    b->SetOnUpdateTitles(VtMethod<&TDirSessionSpecsFrame::EditUpdateTitles>(this));
    return b;
  };
  const auto label = [&](const char* Name, int Top, const TVtResourceString& Text) {
    auto* l = DirPageMake<TUiLabel>(this, this, Name, 8, Top, 200, 16);
    l->SetCaption(VtLoadResString(Text));
    return l;
  };
  const auto check = [&](const char* Name, int Top, const TVtResourceString& Text) {
    auto* c = DirPageMake<TUiCheckBox>(this, this, Name, 8, Top, 150, 20);
    c->SetCaption(VtLoadResString(Text));
    c->OnClick = changed;
    return c;
  };
  const auto button = [&](const char* Name, int Left, const TVtResourceString& Hint, TImageIndex Image,
                          TNotifyEvent Click) {
    auto* b = DirPageMake<TUiBitBtn>(this, this, Name, Left, 52, 26, 24);
    b->SetHint(VtLoadResString(Hint));
    b->SetShowHint(true);
    if (ImageManager) b->SetImages(ImageManager->MainImages);
    b->SetImageIndex(Image);
    b->OnClick = Click;
    return b;
  };
  LeftLbl = label("LeftLbl", 8, SSpecsLeft);
  LeftEdit = bar("LeftEdit", 26, dsLeft);
  LeftLbl->SetFocusControl(LeftEdit);
  LeftNoEditEdit = check("LeftNoEditEdit", 54, SSpecsLeftNoEdit);
  CopyBtn = button("CopyBtn", 182, SSpecsCopy, imgDown, VtMethod<&TDirSessionSpecsFrame::CopyClick>(this));
  SwapBtn = button("SwapBtn", 216, SSpecsSwap, imgSwap, VtMethod<&TDirSessionSpecsFrame::SwapClick>(this));
  RightLbl = label("RightLbl", 80, SSpecsRight);
  RightEdit = bar("RightEdit", 98, dsRight);
  RightLbl->SetFocusControl(RightEdit);
  RightNoEditEdit = check("RightNoEditEdit", 126, SSpecsRightNoEdit);
  CenterLbl = label("CenterLbl", 152, SSpecsCenter);
  CenterEdit = bar("CenterEdit", 170, dsCenter);
  CenterLbl->SetFocusControl(CenterEdit);
  // The radio buttons get this panel as their parent, which makes them one group in which checking
  // one clears the others. They all start at the same place, and Resize spreads them out.
  MergeSidePanel = DirPageMake<TUiPanel>(this, this, "MergeSidePanel", 0, 200, 425, 24);
  MergeSidePanel->SetBevelOuter(bvNone);
  MergeSideLbl = DirPageMake<TUiLabel>(MergeSidePanel, this, "MergeSideLbl", 8, 4, 90, 16);
  MergeSideLbl->SetCaption(VtLoadResString(SSpecsMergeTo));
  const auto radio = [&](const char* Name, const TVtResourceString& Text) {
    auto* r = DirPageMake<TUiRadioButton>(MergeSidePanel, this, Name, 100, 2, 90, 20);
    r->SetCaption(VtLoadResString(Text));
    r->OnClick = changed;
    return r;
  };
  MergeLeftEdit = radio("MergeLeftEdit", SSpecsMergeLeft);
  MergeRightEdit = radio("MergeRightEdit", SSpecsMergeRight);
  MergeOutputEdit = radio("MergeOutputEdit", SSpecsMergeOther);
  OutputEdit = bar("OutputEdit", 226, dsOutput);
  DescriptionLbl = label("DescriptionLbl", 258, SSpecsDescription);
  DescriptionEdit = DirPageMake<TUiMemo>(this, this, "DescriptionEdit", 8, 276, 409, 50);
  DescriptionEdit->SetScrollBars(ssVertical);
  DescriptionEdit->OnChange = changed;
  DescriptionLbl->SetFocusControl(DescriptionEdit);
  LastModifiedLbl = DirPageMake<TUiLabel>(this, this, "LastModifiedLbl", 8, 336, 409, 16);
}

TDirBaseSession* TDirSessionSpecsFrame::DirSession() const { return dynamic_cast<TDirBaseSession*>(GetSession()); }

bool TDirSessionSpecsFrame::IsCompare() const
{
  // False without a session as well, so callers that go on to use the session must still check it
  // themselves.
  TDirBaseSession* session = DirSession();
  return session && session->Verb() == verbCompare;
}

TUiSpecComboBar* TDirSessionSpecsFrame::EditOf(TDirSide Side) const
{
  switch (Side) {
  case dsLeft: return LeftEdit;
  case dsRight: return RightEdit;
  case dsCenter: return CenterEdit;
  // Every side other than left, right and center lands on the output bar, so the result is never
  // null once the constructor has run.
  default: return OutputEdit;
  }
}

// Reads the text on the page, which can differ from the session's own GetSpecs until Apply.
std::string TDirSessionSpecsFrame::GetSpecs(TDirSide Side) const { return EditOf(Side)->Text(); }
void TDirSessionSpecsFrame::SetSpecs(TDirSide Side, const std::string& Spec) { EditOf(Side)->SetText(Spec); }

void TDirSessionSpecsFrame::SetAllowDropFiles(bool Value)
{
  for (TDirSide side : SpecsAllSides) EditOf(side)->SetAllowDropFiles(Value);
}

TMergeSide TDirSessionSpecsFrame::ChosenMergeSide() const
{
  // With neither Left nor Right checked the answer is msOutput, even if no button is checked at
  // all.
  return MergeLeftEdit->Checked() ? msLeft : MergeRightEdit->Checked() ? msRight : msOutput;
}

void TDirSessionSpecsFrame::Init()
{
  TDirBaseSession* session = DirSession();
  if (!session) return;
  const bool compare = IsCompare();
  LeftEdit->SetText(session->GetSpecs(dsLeft));
  RightEdit->SetText(session->GetSpecs(dsRight));
  // The checks are loaded for a compare session alone, and Apply writes them under the same
  // condition. Writing them otherwise would store the state of hidden checks that were never
  // filled.
  if (compare) {
    LeftNoEditEdit->SetChecked2(session->GetNoEdit(dsLeft));
    RightNoEditEdit->SetChecked2(session->GetNoEdit(dsRight));
  }
  // The center and output sides are tested separately, and each decides both the loading and the
  // visibility of its controls.
  const bool center = session->Supports(dsCenter), output = session->Supports(dsOutput);
  if (center) CenterEdit->SetText(session->GetSpecs(dsCenter));
  if (output) {
    switch (session->MergeSide()) {
    case msLeft: MergeLeftEdit->SetChecked2(true); break;
    case msRight: MergeRightEdit->SetChecked2(true); break;
    case msOutput:
      // The output folder is loaded only when it is the merge target. With the left or right side
      // as target the bar is not filled from the session.
      MergeOutputEdit->SetChecked2(true);
      OutputEdit->SetText(session->GetSpecs(dsOutput));
      break;
    }
  }
  DescriptionEdit->Lines().SetText(session->Description().Text());
  // Puts the caret at the start, so a long description is shown from its first line.
  DescriptionEdit->SetSelStart(0);
  LastModifiedLbl->SetCaption(session->LastModifiedText().empty()
                                  ? std::string()
                                  : VtLoadResString(SSpecsLastModified) + " " + session->LastModifiedText());
  LeftNoEditEdit->SetVisible(compare);
  RightNoEditEdit->SetVisible(compare);
  CenterLbl->SetVisible(center);
  CenterEdit->SetVisible(center);
  MergeSidePanel->SetVisible(output);
  OutputEdit->SetVisible(output);
  // Resize returns early until this is set, and it reads OutputEdit's visibility, so the flag and
  // the call must come after the SetVisible lines.
  FInitialised = true;
  Resize();
}

void TDirSessionSpecsFrame::Apply()
{
  TDirBaseSession* session = DirSession();
  if (!session) return;
  // Writes a folder only when its text differs, so an unchanged side does not reach SetSpecs.
  const auto set = [session](TDirSide Side, const std::string& Spec) {
    if (session->GetSpecs(Side) != Spec) session->SetSpecs(Side, Spec);
  };
  set(dsLeft, LeftEdit->Text());
  set(dsRight, RightEdit->Text());
  if (IsCompare()) {
    session->SetNoEdit(dsLeft, LeftNoEditEdit->Checked());
    session->SetNoEdit(dsRight, RightNoEditEdit->Checked());
  }
  if (session->Supports(dsCenter)) set(dsCenter, CenterEdit->Text());
  if (session->Supports(dsOutput)) {
    session->SetMergeSide(ChosenMergeSide());
    // The output folder is stored only when it is the target. Switching from Other to Left leaves
    // the session's output folder as it was, whatever the disabled bar shows.
    if (ChosenMergeSide() == msOutput) set(dsOutput, OutputEdit->Text());
  }
  if (session->Description().Text() != DescriptionEdit->Lines().Text())
    session->Description().SetText(DescriptionEdit->Lines().Text());
}

// The output bar can be edited only while Other is chosen; in a session without an output side it
// is hidden anyway.
void TDirSessionSpecsFrame::EnableControls() { OutputEdit->SetEnabled(MergeOutputEdit->Checked()); }

bool TDirSessionSpecsFrame::CanAllow()
{
  TSession* session = GetSession();
  // A session holding defaults is refused, and so is a missing one.
  return session && !session->IsDefault();
}

bool TDirSessionSpecsFrame::DirConfirmCancelOps()
{
  TDirBaseSession* session = DirSession();
  // A page that is not allowed has nothing to confirm, whatever its controls hold.
  if (!session || !Allowed()) return false;
  if (LeftEdit->Text() != session->GetSpecs(dsLeft) || RightEdit->Text() != session->GetSpecs(dsRight)) return true;
  if (session->Supports(dsCenter) && CenterEdit->Text() != session->GetSpecs(dsCenter)) return true;
  if (session->Supports(dsOutput)) {
    // Changing the target is enough by itself. With the left side stored and Other chosen the
    // answer is true before the output folder is looked at; with Left still chosen, a different
    // text in the output bar does not count. The description and the editing checks are not
    // compared at all.
    if (ChosenMergeSide() != session->MergeSide()) return true;
    if (ChosenMergeSide() == msOutput && OutputEdit->Text() != session->GetSpecs(dsOutput)) return true;
  }
  return false;
}

void TDirSessionSpecsFrame::EditBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind,
                                       const TVtBrowseModalDoneProc& Done)
{
  auto* control = static_cast<TComponent*>(Sender);
  // The tag is the side given to the bar in the constructor; a null sender is treated as tag 0.
  const auto side = static_cast<TDirSide>(control ? control->Tag() : 0);
  DvDirBrowse(this, Text, Kind, Done, &side);
}

void TDirSessionSpecsFrame::EditDropDown(void* Sender)
{
  // A void pointer cannot be cast dynamically, so it goes through TComponent first. The sender
  // must therefore have been passed as a TComponent.
  auto* bar = dynamic_cast<TUiSpecComboBar*>(static_cast<TComponent*>(Sender));
  TSession* session = GetSession();
  auto* view = session ? dynamic_cast<TSessionView*>(session->ViewOwner()) : nullptr;
  // The recent folders come from the session's view. Without a view that has its state, the list
  // keeps the items it has.
  if (!bar || !view || !view->GetViewState()) return;
  // The typed text is saved before the items are replaced and put back afterwards, so opening the
  // list does not cost the user an unfinished entry. The index is set last, to mark the row
  // matching that text.
  const std::string text = bar->Text();
  TStrings& items = bar->Field().Items();
  items.Assign(&view->DirMRUSpecs(static_cast<TDirSide>(bar->Tag())));
  bar->Field().SetText2(text);
  bar->SetItemIndex(items.IndexOf(text));
}

void TDirSessionSpecsFrame::EditUpdateTitles(void* /*Sender*/, int& ImageIndex, std::string& Title, std::string& Spec)
{
  // A reference to int32_t binds to an int only where the two are the same type, so the image
  // index travels through a local copy and back. Title and Spec are changed in place.
  std::int32_t image = ImageIndex;
  DvSpecUpdateTitles(image, Title, Spec);
  ImageIndex = image;
}

void TDirSessionSpecsFrame::CopyClick(void* /*Sender*/)
{
  // Copies the folder text alone; the left side's editing check stays with the left side.
  RightEdit->ChangeText(LeftEdit->Text());
  // Focus moves to the changed bar, but only if it can take it at the moment.
  if (RightEdit->CanFocus()) RightEdit->SetFocus();
}

void TDirSessionSpecsFrame::SwapClick(void* /*Sender*/)
{
  // The left text is saved first because the next line overwrites it: with A on the left and B on
  // the right, the result is B and A. In a compare session the editing checks move along with
  // their folders.
  const std::string left = LeftEdit->Text();
  LeftEdit->SetText(RightEdit->Text());
  RightEdit->SetText(left);
  if (IsCompare()) {
    const bool leftChecked = LeftNoEditEdit->Checked();
    LeftNoEditEdit->SetChecked2(RightNoEditEdit->Checked());
    RightNoEditEdit->SetChecked2(leftChecked);
  }
  // Reported once, after both folders and checks are in place. The merge target is not swapped, so
  // a merge set to Left still goes to the left side, which now names the other folder.
  SomethingChanged();
}

void TDirSessionSpecsFrame::Resize()
{
  TSettingsFrameOf::Resize();
  if (!FInitialised) return;
  const int width = ClientWidth();
  const int gap = ScaleValue(this, 8);
  for (TDirSide side : SpecsAllSides) EditOf(side)->SetWidth(width - gap - EditOf(side)->Left());
  // The two buttons stand on either side of the middle. At a width of 425, with buttons 26 wide
  // and no scaling, Copy goes to 182 and Swap to 216, leaving 8 between them.
  CopyBtn->SetLeft(width / 2 - CopyBtn->Width() - ScaleValue(this, 4));
  SwapBtn->SetLeft(width / 2 + ScaleValue(this, 4));
  MergeSidePanel->SetWidth(width - gap);
  // The label keeps the first quarter and each radio button starts one of the others: a panel 400
  // wide inside puts them at 100, 200 and 300.
  const int quarter = MergeSidePanel->ClientWidth() / 4;
  MergeLeftEdit->SetLeft(quarter);
  MergeRightEdit->SetLeft(2 * quarter);
  MergeOutputEdit->SetLeft(3 * quarter);
  // With the output bar hidden the description moves up into the center folder's place. At the
  // built sizes its label goes from 258 (226 + 24 + 8) to 152.
  DescriptionLbl->SetTop(OutputEdit->Visible() ? OutputEdit->Top() + OutputEdit->Height() + gap : CenterLbl->Top());
  DescriptionEdit->SetTop(DescriptionLbl->Top() + DescriptionLbl->Height() + ScaleValue(this, 4));
  DescriptionEdit->SetWidth(width - gap - DescriptionEdit->Left());
  LastModifiedLbl->SetTop(ClientHeight() - gap - LastModifiedLbl->Height());
  // The memo takes what is left between its label and the last-modified line, which is why that
  // line is placed first. With the memo at 172 and that line at 376 it becomes 196 high; it never
  // goes below 30 scaled units.
  DescriptionEdit->SetHeight(std::max(ScaleValue(this, 30), LastModifiedLbl->Top() - gap - DescriptionEdit->Top()));
}

TDirMergeSessionSpecsFrame::TDirMergeSessionSpecsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  // Replaces the keyword that the base constructor has just set.
  SetHelpKeyword("SessionDirMergeSpecs");
}
