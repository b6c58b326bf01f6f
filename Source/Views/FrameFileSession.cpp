/*
 * Lets the user edit a file session's paths, editing locks, merge target, description, file
 * formats, encoding overrides and line alignment options. The three pages copy the session into
 * their controls in Init, answer FileConfirmSaveSides by comparing the controls with the still
 * unchanged session, and write back in Apply, so that question has to come before Apply. When
 * activated, the formats page takes the paths typed on the specs page and shows which formats are
 * detected for them. The encoding page extends the formats page and keeps its overrides on the
 * session's contents. The alignment frame knows no session: it turns a TLineAlignDef into controls
 * and back, and reports user changes through OnSomethingChanged.
 */
#include "FrameFileSession.h"

#include "DvFileContent.h"
#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvFileSession.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvSpecDlgs.h"
#include "DvViews.h"
#include "UiButtons.h"
#include "UiCodePageEdit.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiPanels.h"
#include "UiSpecCtrls.h"
#include "ViewSession.h"
#include "VtFormat.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

// The address of this record also serves as a key: the formats page passes it to its list to find
// the specs page.
constinit const TSettingsFrameClassRec TFileSessionSpecsFrame::ClassRec =
    SettingsFrameClassRecOf<TFileSessionSpecsFrame>("TFileSessionSpecsFrame");
constinit const TSettingsFrameClassRec TFileSessionFormatsFrame::ClassRec =
    SettingsFrameClassRecOf<TFileSessionFormatsFrame>("TFileSessionFormatsFrame");
constinit const TSettingsFrameClassRec TLineSessionFormatsFrame::ClassRec =
    SettingsFrameClassRecOf<TLineSessionFormatsFrame>("TLineSessionFormatsFrame");

namespace {

// The letter after & is the access key. Letters have to differ among captions shown together; the
// specs page uses L, R, C, I, T, M, F, G, H and E, so a changed caption needs a letter outside
// that set.
inline constexpr TVtResourceString SSpecsLeft{"framefilesession.sleft", "&Left file:"};
inline constexpr TVtResourceString SSpecsRight{"framefilesession.sright", "&Right file:"};
inline constexpr TVtResourceString SSpecsCenter{"framefilesession.scenter", "&Center file:"};
inline constexpr TVtResourceString SSpecsLeftNoEdit{"framefilesession.sleftnoedit", "D&isable editing"};
inline constexpr TVtResourceString SSpecsRightNoEdit{"framefilesession.srightnoedit", "Disable edi&ting"};
inline constexpr TVtResourceString SSpecsCopy{"framefilesession.scopy", "Copy Left to Right"};
inline constexpr TVtResourceString SSpecsSwap{"framefilesession.sswap", "Swap Sides"};
inline constexpr TVtResourceString SSpecsMergeTo{"framefilesession.smergeto", "&Merge to:"};
inline constexpr TVtResourceString SSpecsMergeLeft{"framefilesession.smergeleft", "Le&ft"};
inline constexpr TVtResourceString SSpecsMergeRight{"framefilesession.smergeright", "Ri&ght"};
inline constexpr TVtResourceString SSpecsMergeOther{"framefilesession.smergeother", "Ot&her:"};
inline constexpr TVtResourceString SSpecsDescription{"framefilesession.sdescription", "D&escription:"};
inline constexpr TVtResourceString SAlignNone{"framefilesession.salignnone", "&Unaligned"};
inline constexpr TVtResourceString SAlignSmart{"framefilesession.salignsmart", "Standa&rd alignment"};
inline constexpr TVtResourceString SAlignQuick{"framefilesession.salignquick", "&Myers O(ND) alignment"};
inline constexpr TVtResourceString SAlignPatience{"framefilesession.salignpatience", "&Patience Diff alignment"};
inline constexpr TVtResourceString SAlignNeverDiffs{"framefilesession.salignneverdiffs", "&Never align differences"};
inline constexpr TVtResourceString SAlignSkew{"framefilesession.salignskew", "Ske&w tolerance:"};
// The number repeats the starting position the alignment frame gives its spin edit; change both
// together.
inline constexpr TVtResourceString SAlignSkewDesc{"framefilesession.salignskewdesc", "lines (default 2000)"};
inline constexpr TVtResourceString SAlignCloseness{"framefilesession.salignclosenes", "Use &closeness matching"};
inline constexpr TVtResourceString SFormatsRight{"framefilesession.srightformat", "&Right file format:"};
inline constexpr TVtResourceString SFormatsSameAsLeft{"framefilesession.ssameasleft", "Sa&me as left file format"};
inline constexpr TVtResourceString SCodePageLeft{"framefilesession.sleftcodepage", "L&eft encoding override:"};
inline constexpr TVtResourceString SCodePageRight{"framefilesession.srightcodepage", "Ri&ght encoding override:"};
inline constexpr TVtResourceString SCodePageCenter{"framefilesession.scentercodepage", "&Center encoding override:"};

// Creates a named child control. Parent is the control it is shown in and Owner the component it
// is created for; they differ for controls placed on a panel, which still get the page as owner.
// Positions are unscaled design values.
template <class T>
T* Make(TWinControl* Parent, TComponent* Owner, const char* Name, int Left, int Top, int Width, int Height)
{
  auto* c = new T(Owner);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetBounds(Left, Top, Width, Height);
  return c;
}

}  // namespace

// ---------------------------------------------------------------------------
// TFileSessionSpecsFrame

TFileSessionSpecsFrame::TFileSessionSpecsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(SFileSessionSpecsCaption));
  const TNotifyEvent changed = VtMethod<&TFileSessionSpecsFrame::SomethingChangedClick>(this);
  // Tag carries the bar's side as a number: 0 left, 1 right, 2 center, 3 output. EditBrowse and
  // EditDropDown cast it straight back to TFileSide, so these numbers have to stay equal to the
  // enum's values.
  const auto bar = [&](const char* Name, int Top, std::intptr_t Tag) {
    auto* b = Make<TUiSpecComboBar>(this, this, Name, 8, Top, 409, 24);
    b->SetTag(Tag);
    b->SetSupportsProfile(true);
    b->SetSupportsReg(false);
    b->SetAllowDropFiles(false);
    // Without an image manager the bar simply gets no images; the buttons below follow the same
    // rule.
    if (ImageManager) b->SetImages(ImageManager->MainImages);
    b->SetOnChange(changed);
    b->SetOnBrowse(VtMethod<&TFileSessionSpecsFrame::EditBrowse>(this));
    b->SetOnDropDown(VtMethod<&TFileSessionSpecsFrame::EditDropDown>(this));
    return b;
  };
  const auto label = [&](const char* Name, int Top, const TVtResourceString& Text) {
    auto* l = Make<TUiLabel>(this, this, Name, 8, Top, 200, 16);
    l->SetCaption(VtLoadResString(Text));
    return l;
  };
  const auto check = [&](const char* Name, int Left, int Top, const TVtResourceString& Text) {
    auto* c = Make<TUiCheckBox>(this, this, Name, Left, Top, 150, 20);
    c->SetCaption(VtLoadResString(Text));
    c->OnClick = changed;
    return c;
  };
  LeftLbl = label("LeftLbl", 8, SSpecsLeft);
  LeftEdit = bar("LeftEdit", 26, 0);
  LeftLbl->SetFocusControl(LeftEdit);
  LeftNoEditEdit = check("LeftNoEditEdit", 8, 54, SSpecsLeftNoEdit);
  const auto button = [&](const char* Name, int Left, const TVtResourceString& Hint, TImageIndex Image,
                          TNotifyEvent Click) {
    auto* b = Make<TUiBitBtn>(this, this, Name, Left, 52, 26, 24);
    b->SetHint(VtLoadResString(Hint));
    b->SetShowHint(true);
    if (ImageManager) b->SetImages(ImageManager->MainImages);
    b->SetImageIndex(Image);
    b->OnClick = Click;
    return b;
  };
  CopyBtn = button("CopyBtn", 182, SSpecsCopy, imgDown, VtMethod<&TFileSessionSpecsFrame::CopyClick>(this));
  SwapBtn = button("SwapBtn", 216, SSpecsSwap, imgSwap, VtMethod<&TFileSessionSpecsFrame::SwapClick>(this));
  RightLbl = label("RightLbl", 80, SSpecsRight);
  RightEdit = bar("RightEdit", 98, 1);
  RightLbl->SetFocusControl(RightEdit);
  RightNoEditEdit = check("RightNoEditEdit", 8, 126, SSpecsRightNoEdit);
  CenterLbl = label("CenterLbl", 152, SSpecsCenter);
  CenterEdit = bar("CenterEdit", 170, 2);
  CenterLbl->SetFocusControl(CenterEdit);
  MergeSidePanel = Make<TUiPanel>(this, this, "MergeSidePanel", 0, 200, 425, 24);
  MergeSidePanel->SetBevelOuter(bvNone);
  MergeSideLbl = Make<TUiLabel>(MergeSidePanel, this, "MergeSideLbl", 8, 4, 90, 16);
  MergeSideLbl->SetCaption(VtLoadResString(SSpecsMergeTo));
  // The three buttons are created on top of each other at left 100; Resize spreads them over the
  // panel. Sharing the panel as parent is what makes them one group.
  const auto radio = [&](const char* Name, const TVtResourceString& Text) {
    auto* r = Make<TUiRadioButton>(MergeSidePanel, this, Name, 100, 2, 90, 20);
    r->SetCaption(VtLoadResString(Text));
    r->OnClick = changed;
    return r;
  };
  MergeLeftEdit = radio("MergeLeftEdit", SSpecsMergeLeft);
  MergeRightEdit = radio("MergeRightEdit", SSpecsMergeRight);
  MergeOutputEdit = radio("MergeOutputEdit", SSpecsMergeOther);
  // The bar sits on the page and not on MergeSidePanel, so hiding the panel does not hide it; Init
  // sets the visibility of both.
  OutputEdit = bar("OutputEdit", 226, 3);
  DescriptionLbl = label("DescriptionLbl", 258, SSpecsDescription);
  DescriptionEdit = Make<TUiMemo>(this, this, "DescriptionEdit", 8, 276, 409, 50);
  DescriptionEdit->SetScrollBars(ssVertical);
  DescriptionEdit->OnChange = changed;
  DescriptionLbl->SetFocusControl(DescriptionEdit);
  LastModifiedLbl = Make<TUiLabel>(this, this, "LastModifiedLbl", 8, 336, 409, 16);
}

// Null when there is no session or when it is not a file session; the callers test for it before
// they touch the session.
TFileSession* TFileSessionSpecsFrame::FileSession() const { return dynamic_cast<TFileSession*>(GetSession()); }

// Maps a side to its path bar. The output bar is the default branch, so the result is a bar for
// whatever value comes in.
TUiSpecComboBar* TFileSessionSpecsFrame::EditOf(TFileSide Side) const
{
  switch (Side) {
  case fsLeft: return LeftEdit;
  case fsRight: return RightEdit;
  case fsCenter: return CenterEdit;
  default: return OutputEdit;
  }
}

std::string TFileSessionSpecsFrame::GetSpecs(TFileSide Side) const { return EditOf(Side)->Text(); }
void TFileSessionSpecsFrame::SetSpecs(TFileSide Side, const std::string& Spec) { EditOf(Side)->SetText(Spec); }

// The constructor switches dropping off for the four bars; this turns it on or off for them
// together.
void TFileSessionSpecsFrame::SetAllowDropFiles(bool Value)
{
  for (TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) EditOf(side)->SetAllowDropFiles(Value);
}

// Loads the session into the controls. Without a file session it leaves early, FInitialised stays
// false and Resize keeps skipping the layout.
void TFileSessionSpecsFrame::Init()
{
  TFileSession* session = FileSession();
  if (!session) return;
  const bool reg = session->Noun() == nounReg;
  // Set for the four bars whether or not the session supports the side, since the constructor
  // started them with registry support off.
  for (TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) EditOf(side)->SetSupportsReg(reg);
  LeftEdit->SetText(session->GetSpecs(fsLeft));
  RightEdit->SetText(session->GetSpecs(fsRight));
  // A lock box is loaded only where the session supports editing that side. The box is hidden
  // otherwise, and its state must not be read as a setting.
  if (session->SupportsEditing(fsLeft)) LeftNoEditEdit->SetChecked2(session->GetNoEdit(fsLeft));
  if (session->SupportsEditing(fsRight)) RightNoEditEdit->SetChecked2(session->GetNoEdit(fsRight));
  if (session->Supports(fsCenter)) CenterEdit->SetText(session->GetSpecs(fsCenter));
  if (session->Supports(fsOutput)) {
    // The output path is loaded only when the merge really goes to a separate file; for a left or
    // right target the output bar keeps the text it had.
    switch (session->MergeSide()) {
    case msLeft: MergeLeftEdit->SetChecked2(true); break;
    case msRight: MergeRightEdit->SetChecked2(true); break;
    case msOutput:
      MergeOutputEdit->SetChecked2(true);
      OutputEdit->SetText(session->GetSpecs(fsOutput));
      break;
    }
  }
  DescriptionEdit->Lines().SetText(session->Description().Text());
  DescriptionEdit->SetSelStart(0);
  // A session without a modification time gets an empty caption instead of a prefix with nothing
  // after it.
  LastModifiedLbl->SetCaption(session->LastModifiedText().empty()
                                  ? std::string()
                                  : VtLoadResString(SFileSessionLastModified) + " " + session->LastModifiedText());
  LeftNoEditEdit->SetVisible(session->SupportsEditing(fsLeft));
  RightNoEditEdit->SetVisible(session->SupportsEditing(fsRight));
  CenterLbl->SetVisible(session->Supports(fsCenter));
  CenterEdit->SetVisible(session->Supports(fsCenter));
  MergeSidePanel->SetVisible(session->Supports(fsOutput));
  OutputEdit->SetVisible(session->Supports(fsOutput));
  // Has to be set before the call to Resize, which returns early while it is false. The
  // visibilities above have to be settled too, because the layout depends on whether OutputEdit is
  // shown.
  FInitialised = true;
  Resize();
}

// Writes the controls to the session, touching only the sides and locks it supports, the same ones
// Init loaded.
void TFileSessionSpecsFrame::Apply()
{
  TFileSession* session = FileSession();
  if (!session) return;
  session->SetSpecs(fsLeft, LeftEdit->Text());
  if (session->SupportsEditing(fsLeft)) session->SetNoEdit(fsLeft, LeftNoEditEdit->Checked());
  // A right path typed here wins over one the left file would propose.
  if (RightEdit->Text() != session->GetSpecs(fsRight)) session->DetectRightSpec = false;
  // Has to stay after the comparison above, which needs the session's previous right path; stored
  // first, the typed path would no longer differ and DetectRightSpec would keep its value.
  session->SetSpecs(fsRight, RightEdit->Text());
  if (session->SupportsEditing(fsRight)) session->SetNoEdit(fsRight, RightNoEditEdit->Checked());
  if (session->Supports(fsCenter)) session->SetSpecs(fsCenter, CenterEdit->Text());
  if (session->Supports(fsOutput)) {
    // Anything but a checked left or right button means a separate output file. The output path is
    // stored only in that case, so text left in the disabled bar does not reach a session that
    // merges to a side.
    if (MergeLeftEdit->Checked()) session->SetMergeSide(msLeft);
    else if (MergeRightEdit->Checked()) session->SetMergeSide(msRight);
    else {
      session->SetMergeSide(msOutput);
      session->SetSpecs(fsOutput, OutputEdit->Text());
    }
  }
  session->Description().SetText(DescriptionEdit->Lines().Text());
}

// The page is for real sessions: with no session, or with the default one, there are no particular
// files to name.
bool TFileSessionSpecsFrame::CanAllow()
{
  TSession* session = GetSession();
  return session && !session->IsDefault();
}

// The output path counts only while "Other" is chosen as the merge target.
void TFileSessionSpecsFrame::EnableControls() { OutputEdit->SetEnabled(MergeOutputEdit->Checked()); }

// Adds to the inherited sides those whose path or editing lock would change on Apply. For example,
// a new left path and a toggled right lock give left and right, even if the right path is the
// same. The output side is not examined here.
TFileSides TFileSessionSpecsFrame::FileConfirmSaveSides()
{
  TFileSides sides = TSessionFrame::FileConfirmSaveSides();
  TFileSession* session = FileSession();
  if (!session) return sides;
  // Support is tested first because Init does not load the box of a side that cannot be edited, so
  // its state could differ from the session without the user having done anything.
  const auto lockChanged = [&](TFileSide Side, TUiCheckBox* Box) {
    return session->SupportsEditing(Side) && Box->Checked() != session->GetNoEdit(Side);
  };
  if (LeftEdit->Text() != session->GetSpecs(fsLeft) || lockChanged(fsLeft, LeftNoEditEdit)) sides.Include(fsLeft);
  if (RightEdit->Text() != session->GetSpecs(fsRight) || lockChanged(fsRight, RightNoEditEdit))
    sides.Include(fsRight);
  if (session->Supports(fsCenter) && CenterEdit->Text() != session->GetSpecs(fsCenter)) sides.Include(fsCenter);
  return sides;
}

void TFileSessionSpecsFrame::CopyClick(void* /*Sender*/)
{
  RightEdit->ChangeText(LeftEdit->Text());
  // Moves on to the copied path so it can be adjusted at once; skipped while the bar cannot take
  // the focus.
  if (RightEdit->CanFocus()) RightEdit->SetFocus();
}

// Exchanges what the left and right controls show; the session itself changes only in Apply.
// Center and output paths stay where they are.
void TFileSessionSpecsFrame::SwapClick(void* /*Sender*/)
{
  // The left text is kept before it is overwritten, or both bars would end up with the right path.
  const std::string left = LeftEdit->Text();
  LeftEdit->SetText(RightEdit->Text());
  RightEdit->SetText(left);
  TFileSession* session = FileSession();
  // The locks travel with their files, but only where the right side can be edited; elsewhere its
  // box is hidden and holds no real setting.
  if (session && session->SupportsEditing(fsRight)) {
    const bool leftChecked = LeftNoEditEdit->Checked();
    LeftNoEditEdit->SetChecked2(RightNoEditEdit->Checked());
    RightNoEditEdit->SetChecked2(leftChecked);
  }
  SomethingChanged();
}

// Opens the file dialog for the side whose bar asked and passes Done on to it.
void TFileSessionSpecsFrame::EditBrowse(void* Sender, const std::string& Text, TUiSpecKind Kind,
                                        const TVtBrowseModalDoneProc& Done)
{
  TFileSession* session = FileSession();
  // Sender arrives as void*, so this cast is valid only if the bar was passed as a TComponent
  // pointer.
  auto* control = static_cast<TComponent*>(Sender);
  if (!session || !control) return;
  const auto side = static_cast<TFileSide>(control->Tag());
  DvFileOpen(this, Text, Kind, *session, Done, &side);
}

// Fills the list with the view's recently used paths for this side at the moment it drops down, so
// it needs no updating in between. If the session has no view, or the view no state, the list is
// left as it was.
void TFileSessionSpecsFrame::EditDropDown(void* Sender)
{
  auto* bar = dynamic_cast<TUiSpecComboBar*>(static_cast<TComponent*>(Sender));
  TSession* session = GetSession();
  auto* view = session ? dynamic_cast<TSessionView*>(session->ViewOwner()) : nullptr;
  if (!bar || !view || !view->GetViewState()) return;
  // The typed text is taken before the items are replaced and put back afterwards, so opening the
  // list does not cost the user what was typed.
  const std::string text = bar->Text();
  TStrings& items = bar->Field().Items();
  items.Assign(&view->FileMRUSpecs(static_cast<TFileSide>(bar->Tag())));
  bar->Field().SetText2(text);
  // Marks the current path in the list if it is there.
  bar->SetItemIndex(items.IndexOf(text));
}

// Lays out the page for its present size. At scale 1 and a client width of 425 it reproduces the
// constructor's values: the bars are 425 - 8 - 8 = 409 wide.
void TFileSessionSpecsFrame::Resize()
{
  TSettingsFrameOf::Resize();
  // Sizing that happens before Init is ignored, as the visibilities the layout relies on are not
  // set yet.
  if (!FInitialised) return;
  const int width = ClientWidth();
  const int gap = ScaleValue(this, 8);
  for (TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) EditOf(side)->SetWidth(width - gap - EditOf(side)->Left());
  // The two buttons stand on either side of the middle, 4 units away from it. With width 425 and
  // buttons 26 wide, 425 / 2 gives 212, so Copy goes to 212 - 26 - 4 = 182 and Swap to 216.
  CopyBtn->SetLeft(width / 2 - CopyBtn->Width() - ScaleValue(this, 4));
  SwapBtn->SetLeft(width / 2 + ScaleValue(this, 4));
  MergeSidePanel->SetWidth(width);
  // The first quarter belongs to the "Merge to" label and each button starts one of the others: a
  // panel 425 wide gives 106, so they stand at 106, 212 and 318.
  const int quarter = MergeSidePanel->ClientWidth() / 4;
  MergeLeftEdit->SetLeft(quarter);
  MergeRightEdit->SetLeft(2 * quarter);
  MergeOutputEdit->SetLeft(3 * quarter);
  // With the output bar shown the description follows it: 226 + 24 + 8 = 258. Without it the
  // description moves up to the center label's top, 152, and gains that height.
  DescriptionLbl->SetTop(OutputEdit->Visible() ? OutputEdit->Top() + OutputEdit->Height() + gap : CenterLbl->Top());
  DescriptionEdit->SetTop(DescriptionLbl->Top() + DescriptionLbl->Height() + ScaleValue(this, 4));
  DescriptionEdit->SetWidth(width - gap - DescriptionEdit->Left());
  // Placed before the memo's height is computed, because the memo fills the space down to this
  // label.
  LastModifiedLbl->SetTop(ClientHeight() - gap - LastModifiedLbl->Height());
  // With a client height of 360 and labels 16 high, the bottom label is at 336 and the memo at
  // 278, which leaves 336 - 8 - 278 = 50. On a short page the height stops at 30 and the memo may
  // then run into the label.
  DescriptionEdit->SetHeight(std::max(ScaleValue(this, 30), LastModifiedLbl->Top() - gap - DescriptionEdit->Top()));
}

// ---------------------------------------------------------------------------
// TFileSessionFormatsFrame

TFileSessionFormatsFrame::TFileSessionFormatsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(SFileSessionFormatsCaption));
  const TNotifyEvent changed = VtMethod<&TFileSessionFormatsFrame::SomethingChangedClick>(this);
  // Gets no caption here; Init chooses it, because in a merge this one box stands for the formats
  // of all the files.
  LeftLbl = Make<TUiLabel>(this, this, "LeftLbl", 8, 8, 300, 16);
  LeftEdit = Make<TUiComboBox>(this, this, "LeftEdit", 8, 26, 409, 24);
  LeftEdit->SetStyle(csDropDownList);
  LeftEdit->OnChange = changed;
  LeftLbl->SetFocusControl(LeftEdit);
  RightLbl = Make<TUiLabel>(this, this, "RightLbl", 8, 58, 300, 16);
  RightLbl->SetCaption(VtLoadResString(SFormatsRight));
  RightEdit = Make<TUiComboBox>(this, this, "RightEdit", 8, 76, 409, 24);
  RightEdit->SetStyle(csDropDownList);
  RightEdit->OnChange = changed;
  RightLbl->SetFocusControl(RightEdit);
  SameAsLeftEdit = Make<TUiCheckBox>(this, this, "SameAsLeftEdit", 8, 106, 300, 20);
  SameAsLeftEdit->SetCaption(VtLoadResString(SFormatsSameAsLeft));
  SameAsLeftEdit->OnClick = VtMethod<&TFileSessionFormatsFrame::SameAsLeftClick>(this);
  // Lets the lists follow formats that are added, renamed or removed while the page is open. A
  // call can come before the page has a session; the handler then returns at once.
  FileFormatManager().ChangeListeners.Add(VtMethod<&TFileSessionFormatsFrame::FileFormatManagerChanged>(this));
}

TFileSessionFormatsFrame::~TFileSessionFormatsFrame()
{
  // Must name the same method as the registration in the constructor. Left registered, the manager
  // would call into a destroyed page at its next change.
  FileFormatManager().ChangeListeners.Remove(VtMethod<&TFileSessionFormatsFrame::FileFormatManagerChanged>(this));
}

TFileSession* TFileSessionFormatsFrame::FileSession() const { return dynamic_cast<TFileSession*>(GetSession()); }

// Prepares the page from the session and leaves filling the boxes to FileFormatManagerChanged.
void TFileSessionFormatsFrame::Init()
{
  TFileSession* session = FileSession();
  if (!session) return;
  FSpecs = session->GetSpecArray(false);
  const bool merge = session->Verb() == verbMerge;
  LeftLbl->SetCaption(VtLoadResString(merge ? SFileSessionAllFormats : SFileSessionLeftFormat));
  // Emptying the lists also drops their selection. FileFormatManagerChanged takes that as "nothing
  // chosen yet" and reads the choice from the session instead of keeping an earlier one.
  LeftEdit->Items().Clear();
  RightEdit->Items().Clear();
  RightLbl->SetVisible(!merge);
  RightEdit->SetVisible(!merge);
  SameAsLeftEdit->SetVisible(!merge);
  FileFormatManagerChanged(nullptr);
}

// Text of the first list entry. It reads FDetected, so FDetected has to be refreshed before this
// is called.
std::string TFileSessionFormatsFrame::DetectedCaption(TFileSide Side) const
{
  return Format(VtLoadResString(SFileFormatDetected), {FormatNameStr(FDetected[Side])});
}

// Rebuilds both lists and keeps the user's choice. The order is: entry 0 the detected format, then
// formats only the session still knows, then the saved ones, and last "Everything Else". The
// choice is carried over by name, because indexes shift: with saved formats A and C, C is entry 2,
// and after B is stored between them it is entry 3.
void TFileSessionFormatsFrame::FileFormatManagerChanged(void* /*Sender*/)
{
  TFileSession* session = FileSession();
  if (!session || !session->SessionClass()->FormatClass()) return;
  const std::string_view className = session->SessionClass()->FormatClass()->ClassName;
  FDetected = session->GetDetectedFormatNameArray(FSpecs);
  TFileFormatManager& store = FileFormatManager();
  // A format the session uses that the store no longer has stays offered.
  std::array<std::string, 2> extra;
  for (TFileSide side : {fsLeft, fsRight}) {
    TFileFormat* format = session->GetFormats(side);
    if (!format || !session->Supports(side)) continue;
    // Both sides using one missing format must add it once, not twice.
    if (side == fsRight && session->GetFormats(fsLeft) && session->GetFormats(fsLeft)->Name() == format->Name())
      continue;
    // A detected format is covered by entry 0 and an empty name by the last entry, so only a
    // named, deliberately chosen format can need an extra entry.
    if (!format->Automatic() && !format->Name().empty() && !store.NodeOf(className, format->Name(), false))
      extra[side] = format->Name();
  }
  std::vector<std::string> saved;
  for (int i = 0; i < store.GetCount(); ++i)
    if (store.GetFormatClassNames(i) == className) saved.push_back(store.GetNames(i));
  for (TFileSide side : {fsLeft, fsRight}) {
    TUiComboBox* box = BoxOf(side);
    bool detect;
    std::string name;
    // First filling: the choice comes from the session. A side without support or without a format
    // counts as detected.
    if (box->ItemIndex() < 0) {
      TFileFormat* format = session->Supports(side) ? session->GetFormats(side) : nullptr;
      detect = !format || format->Automatic();
      if (format) name = format->Name();
    } else {
      // Later fillings: the choice is read from the box, before Clear below, because NameOf looks
      // the name up in the old list. For entry 0 the name is not used, since detect alone decides.
      detect = box->ItemIndex() == 0;
      name = NameOf(side);
    }
    TStrings& items = box->Items();
    items.BeginUpdate();
    items.Clear();
    items.Add(DetectedCaption(side));
    // Extras of either side go into both boxes, so apart from the caption of entry 0 the two lists
    // match line by line. The comparison after the loop and EnableControls rely on this.
    for (const std::string& e : extra)
      if (!e.empty()) items.Add(e);
    for (const std::string& s : saved) items.Add(s);
    items.Add(VtLoadResString(SFileFormatEverythingElse));
    items.EndUpdate();
    // Stays -1 when the chosen name is in no entry; the box then shows no choice and Apply leaves
    // that side alone. With one extra X and saved A and B the entries are 0 detected, 1 X, 2 A, 3
    // B and 4 "Everything Else": B gives 3, an empty name gives 4. The search leaves out the first
    // and last entries, whose texts are captions and not format names.
    int index = -1;
    if (detect) index = 0;
    else if (name.empty()) index = items.Count() - 1;
    else
      for (int i = 1; i + 1 < items.Count(); ++i)
        if (items.Strings(i) == name) {
          index = i;
          break;
        }
    box->SetItemIndex(index);
  }
  // Equal indexes mean the same format because the lists match. Two boxes on entry 0 count as the
  // same too, even if different formats are detected for the two files.
  SameAsLeftEdit->SetChecked2(LeftEdit->ItemIndex() == RightEdit->ItemIndex());
  EnableControls();
}

// Name of the format the box stands for. It is empty both for "Everything Else" and for no choice,
// so callers that must tell these apart test ItemIndex for a negative value first.
std::string TFileSessionFormatsFrame::NameOf(TFileSide Side) const
{
  TUiComboBox* box = BoxOf(Side);
  const int index = box->ItemIndex();
  if (index == 0) return FDetected[Side];
  if (index < 0 || index == box->Items().Count() - 1) return {};
  return box->Items().Strings(index);
}

// Unsupported sides, and all sides while there is no session, keep an empty name.
TFileStringArray TFileSessionFormatsFrame::GetNames() const
{
  TFileStringArray names;
  TFileSession* session = FileSession();
  for (TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput})
    if (session && session->Supports(side)) names[side] = NameOf(side);
  return names;
}

// Detects again from the paths now typed on the specs page, which may not have been applied yet.
// Without that page in the list, the paths Init took from the session stay in use.
void TFileSessionFormatsFrame::Activate()
{
  TFileSession* session = FileSession();
  if (!session || !List()) return;
  if (auto* specs = dynamic_cast<TFileSessionSpecsFrame*>(List()->ItemOf(&TFileSessionSpecsFrame::ClassRec))) {
    specs->Activate();
    for (TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) FSpecs[side] = specs->GetSpecs(side);
    FDetected = session->GetDetectedFormatNameArray(FSpecs);
    for (TFileSide side : {fsLeft, fsRight}) {
      TUiComboBox* box = BoxOf(side);
      // An empty list has no entry 0 to rewrite.
      if (box->Items().Count() == 0) continue;
      // The selection is set again after entry 0 is replaced, so refreshing the caption does not
      // change the choice.
      const int index = box->ItemIndex();
      box->Items().SetStrings(0, DetectedCaption(side));
      box->SetItemIndex(index);
    }
  }
  EnableControls();
}

// Compares how the format was chosen as well as its name. If the session uses T by explicit choice
// and the box is on the detected entry, which also says T, that is a change, because the format
// becomes automatic. A side without a format counts as changed.
bool TFileSessionFormatsFrame::Unchanged(TFileSide Side) const
{
  TFileSession* session = FileSession();
  TFileFormat* format = session ? session->GetFormats(Side) : nullptr;
  if (!format) return false;
  const bool detect = BoxOf(Side)->ItemIndex() == 0;
  if (detect) return format->Automatic() && format->Name() == FDetected[Side];
  return !format->Automatic() && format->Name() == NameOf(Side);
}

// Opens a format only for supported sides where something is chosen and the choice differs, so
// applying an untouched page leaves the formats alone.
void TFileSessionFormatsFrame::Apply()
{
  TFileSession* session = FileSession();
  if (!session) return;
  for (TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) {
    if (!session->Supports(side) || BoxOf(side)->ItemIndex() < 0 || Unchanged(side)) continue;
    const bool detect = BoxOf(side)->ItemIndex() == 0;
    // For a detected format the flag alone is passed, with an empty name; the detected name shown
    // on the page is not handed over.
    session->FormatOpen(side, detect, detect ? std::string() : NameOf(side));
  }
}

bool TFileSessionFormatsFrame::CanAllow()
{
  TSession* session = GetSession();
  return session && !session->IsDefault();
}

// While "same as left" is checked the right box is locked and follows the left one. Copying the
// bare index is enough because FileFormatManagerChanged keeps both lists in step.
void TFileSessionFormatsFrame::EnableControls()
{
  RightEdit->SetEnabled(!SameAsLeftEdit->Checked());
  if (SameAsLeftEdit->Checked()) RightEdit->SetItemIndex(LeftEdit->ItemIndex());
}

void TFileSessionFormatsFrame::SameAsLeftClick(void* Sender) { SomethingChangedClick(Sender); }

// Finds the sides where changing the format affects unsaved content. Each loaded content is asked
// about a temporary format opened under the new name; the session's own formats are not touched. A
// side without content is left out.
TFileSides TFileSessionFormatsFrame::FileConfirmSaveSides()
{
  TFileSides sides = TSessionFrame::FileConfirmSaveSides();
  TFileSession* session = FileSession();
  if (!session || !session->SessionClass()->FormatClass()) return sides;
  for (TFileSide side : {fsLeft, fsRight, fsCenter, fsOutput}) {
    TFileContent* content = session->GetCon(side);
    if (!session->Supports(side) || !content || BoxOf(side)->ItemIndex() < 0 || Unchanged(side)) continue;
    // Freed however the question ends.
    std::unique_ptr<TFileFormat> format = session->SessionClass()->FormatClass()->CreateFormat();
    // On entry 0 NameOf gives the detected name, so the question concerns the format that
    // detection is expected to pick.
    format->Open(NameOf(side));
    if (content->ConfirmSave(*format)) sides.Include(side);
  }
  return sides;
}

void TFileSessionFormatsFrame::Resize()
{
  TSettingsFrameOf::Resize();
  // Covers sizing that happens before the constructor has made the boxes.
  if (!LeftEdit) return;
  const int gap = ScaleValue(this, 8);
  LeftEdit->SetWidth(ClientWidth() - gap - LeftEdit->Left());
  RightEdit->SetWidth(ClientWidth() - gap - RightEdit->Left());
}

// ---------------------------------------------------------------------------
// TLineSessionFormatsFrame

TLineSessionFormatsFrame::TLineSessionFormatsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  const TNotifyEvent changed = VtMethod<&TLineSessionFormatsFrame::SomethingChangedClick>(this);
  CodePagePanel = Make<TUiPanel>(this, this, "CodePagePanel", 0, 134, 425, 100);
  CodePagePanel->SetBevelOuter(bvNone);
  CodePageBevel = Make<TUiBevel>(CodePagePanel, this, "CodePageBevel", 8, 0, 409, 2);
  CodePageBevel->SetShape(bsTopLine);
  // Running position of the next row. The three rows start at 10, 40 and 70, and the final 100
  // becomes the panel's height.
  int top = 10;
  const auto row = [&](const char* LabelName, const char* EditName, const TVtResourceString& Text,
                       TUiLabel*& Label) {
    Label = Make<TUiLabel>(CodePagePanel, this, LabelName, 8, top + 4, 176, 16);
    Label->SetCaption(VtLoadResString(Text));
    auto* edit = Make<TUiCodePageEdit>(CodePagePanel, this, EditName, 188, top, 229, 24);
    edit->SetUseNone(true);
    edit->OnChange = changed;
    Label->SetFocusControl(edit);
    top += 30;
    return edit;
  };
  LeftCodePageEdit = row("LeftCodePageLbl", "LeftCodePageEdit", SCodePageLeft, LeftCodePageLbl);
  RightCodePageEdit = row("RightCodePageLbl", "RightCodePageEdit", SCodePageRight, RightCodePageLbl);
  // The center row comes last so that Init can hide it and shorten the panel without leaving a
  // hole.
  CenterCodePageEdit = row("CenterCodePageLbl", "CenterCodePageEdit", SCodePageCenter, CenterCodePageLbl);
  CodePagePanel->SetHeight(top);
}

// Null for a file session that is not a line session; the inherited page still works then, and the
// encoding parts are skipped.
TLineSession* TLineSessionFormatsFrame::LineSession() const { return dynamic_cast<TLineSession*>(GetSession()); }

// Null for the output side, which has no encoding box. The loops that use the result unchecked go
// over left, right and center only.
TUiCodePageEdit* TLineSessionFormatsFrame::CodePageEditOf(TFileSide Side) const
{
  switch (Side) {
  case fsLeft: return LeftCodePageEdit;
  case fsRight: return RightCodePageEdit;
  case fsCenter: return CenterCodePageEdit;
  default: return nullptr;
  }
}

// Gives the override in the form the content keeps it, with -1 for none. Both an empty selection
// and CP_DETECT become -1, mirroring Init, so an untouched box compares equal to its content.
std::int32_t TLineSessionFormatsFrame::CodePageOf(TFileSide Side) const
{
  TUiCodePageEdit* edit = CodePageEditOf(Side);
  if (!edit || edit->ItemIndex() < 0) return -1;
  const TVtCodePage value = edit->Value();
  return value == CP_DETECT ? -1 : static_cast<std::int32_t>(value);
}

// The inherited Init has to run first: it decides whether SameAsLeftEdit is visible, and the
// panel's position depends on that.
void TLineSessionFormatsFrame::Init()
{
  TFileSessionFormatsFrame::Init();
  TLineSession* session = LineSession();
  if (!session) return;
  for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
    TLineContent* content = session->Supports(side) ? session->GetCon(side) : nullptr;
    // A side without loaded content shows no override, and a negative value is shown as CP_DETECT.
    const std::int32_t alt = content ? content->CodePageAlt() : -1;
    CodePageEditOf(side)->SetValue(alt < 0 ? CP_DETECT : static_cast<TVtCodePage>(alt));
  }
  const bool center = session->Supports(fsCenter);
  CenterCodePageLbl->SetVisible(center);
  CenterCodePageEdit->SetVisible(center);
  // Below the check box this gives 106 + 20 + 8 = 134. In a merge the right format controls are
  // hidden and the panel moves up to the right label's top, 58.
  CodePagePanel->SetTop(SameAsLeftEdit->Visible() ? SameAsLeftEdit->Top() + SameAsLeftEdit->Height() + ScaleValue(this, 8)
                                                  : RightLbl->Top());
  // The height ends just under the last visible row: 70 + 24 + 4 = 98 with the center row, 40 + 24
  // + 4 = 68 without it.
  CodePagePanel->SetHeight((center ? CenterCodePageEdit : RightCodePageEdit)->Top() +
                           RightCodePageEdit->Height() + ScaleValue(this, 4));
  Resize();
}

// Applies the formats first, then the overrides. An override lives on the content, so for a side
// without content the choice is not kept.
void TLineSessionFormatsFrame::Apply()
{
  TFileSessionFormatsFrame::Apply();
  TLineSession* session = LineSession();
  if (!session) return;
  for (TFileSide side : {fsLeft, fsRight, fsCenter})
    if (session->Supports(side))
      if (TLineContent* content = session->GetCon(side)) content->SetCodePageAlt(CodePageOf(side));
}

// Unlike a format change, a changed override is not put to the content as a question: any
// difference adds the side.
TFileSides TLineSessionFormatsFrame::FileConfirmSaveSides()
{
  TFileSides sides = TFileSessionFormatsFrame::FileConfirmSaveSides();
  TLineSession* session = LineSession();
  if (!session) return sides;
  for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
    TLineContent* content = session->Supports(side) ? session->GetCon(side) : nullptr;
    if (content && CodePageOf(side) != content->CodePageAlt()) sides.Include(side);
  }
  return sides;
}

void TLineSessionFormatsFrame::Resize()
{
  TFileSessionFormatsFrame::Resize();
  // Covers sizing that happens before this class's constructor has made the panel.
  if (!CodePagePanel) return;
  const int width = ClientWidth();
  const int gap = ScaleValue(this, 8);
  CodePagePanel->SetWidth(width);
  CodePageBevel->SetWidth(std::max(0, width - gap - CodePageBevel->Left()));
  for (TFileSide side : {fsLeft, fsRight, fsCenter}) {
    TUiCodePageEdit* edit = CodePageEditOf(side);
    // The boxes reach to 8 units from the right edge, 425 - 8 - 188 = 229 at the designed width,
    // but never shrink below 60 on a narrow page.
    edit->SetWidth(std::max(ScaleValue(this, 60), width - gap - edit->Left()));
  }
}

// ---------------------------------------------------------------------------
// TLineAlignDefFrame

TLineAlignDefFrame::TLineAlignDefFrame(TComponent* AOwner) : TUiFrame(AOwner)
{
  SetBounds(0, 0, 409, 160);
  const TNotifyEvent changed = VtMethod<&TLineAlignDefFrame::ControlChange>(this);
  int top = 0;
  // Each button takes 22 units, so the four stand at 0, 22, 44 and 66 and the check box after them
  // at 92.
  const auto radio = [&](const char* Name, const TVtResourceString& Text) {
    auto* r = Make<TUiRadioButton>(this, this, Name, 0, top, 300, 20);
    r->SetCaption(VtLoadResString(Text));
    r->OnClick = changed;
    top += 22;
    return r;
  };
  AlignNoneEdit = radio("AlignNoneEdit", SAlignNone);
  AlignSmartEdit = radio("AlignSmartEdit", SAlignSmart);
  AlignQuickEdit = radio("AlignQuickEdit", SAlignQuick);
  AlignPatienceEdit = radio("AlignPatienceEdit", SAlignPatience);
  NeverAlignDiffsEdit = Make<TUiCheckBox>(this, this, "NeverAlignDiffsEdit", 0, top + 4, 300, 20);
  NeverAlignDiffsEdit->SetCaption(VtLoadResString(SAlignNeverDiffs));
  NeverAlignDiffsEdit->OnClick = VtMethod<&TLineAlignDefFrame::NeverAlignDiffsClick>(this);
  top += 30;
  SkewToleranceLbl = Make<TUiLabel>(this, this, "SkewToleranceLbl", 0, top + 3, 110, 16);
  SkewToleranceLbl->SetCaption(VtLoadResString(SAlignSkew));
  SkewToleranceEdit = Make<TUiSpinEdit>(this, this, "SkewToleranceEdit", 112, top, 80, 24);
  SkewToleranceEdit->SetMin(1);
  SkewToleranceEdit->SetMax(30000);
  SkewToleranceEdit->SetIncrement(50);
  // Five digits are just enough for the maximum of 30000.
  SkewToleranceEdit->SetMaxLength(5);
  SkewToleranceEdit->SetPosition(2000);
  // Connected after the starting position is set, so that setting it cannot be reported as a user
  // change.
  SkewToleranceEdit->OnChange = changed;
  SkewToleranceLbl->SetFocusControl(SkewToleranceEdit);
  SkewToleranceDescLbl = Make<TUiLabel>(this, this, "SkewToleranceDescLbl", 200, top + 3, 200, 16);
  SkewToleranceDescLbl->SetCaption(VtLoadResString(SAlignSkewDesc));
  top += 30;
  UseClosenessEdit = Make<TUiCheckBox>(this, this, "UseClosenessEdit", 0, top, 300, 20);
  UseClosenessEdit->SetCaption(VtLoadResString(SAlignCloseness));
  UseClosenessEdit->OnClick = VtMethod<&TLineAlignDefFrame::UseClosenessClick>(this);
}

// Reads the controls whether or not they are enabled, so a skew tolerance survives while an
// alignment kind is chosen that greys it out. Patience is also the result when no button is
// checked.
TLineAlignDef TLineAlignDefFrame::GetValue() const
{
  TLineAlignDef value;
  value.AlignKind = AlignNoneEdit->Checked()    ? alignNone
                    : AlignSmartEdit->Checked() ? alignSmart
                    : AlignQuickEdit->Checked() ? alignQuick
                                                : alignPatience;
  value.NeverAlignDiffs = NeverAlignDiffsEdit->Checked();
  value.SkewTolerance = SkewToleranceEdit->Position();
  value.UseCloseness = UseClosenessEdit->Checked();
  return value;
}

// Shows Value without reporting a change. FSetting silences the handlers meanwhile, and the scope
// guard clears it even if a setter throws.
void TLineAlignDefFrame::SetValue(const TLineAlignDef& Value)
{
  {
    FSetting = true;
    const auto done = VtOnScopeExit([this] { FSetting = false; });
    switch (Value.AlignKind) {
    case alignNone: AlignNoneEdit->SetChecked2(true); break;
    case alignSmart: AlignSmartEdit->SetChecked2(true); break;
    case alignQuick: AlignQuickEdit->SetChecked2(true); break;
    case alignPatience: AlignPatienceEdit->SetChecked2(true); break;
    }
    // The FSetting test in the click handlers matters here: without it, loading a value with both
    // options on could let one box clear the other.
    NeverAlignDiffsEdit->SetChecked2(Value.NeverAlignDiffs);
    UseClosenessEdit->SetChecked2(Value.UseCloseness);
    SkewToleranceEdit->SetPosition(Value.SkewTolerance);
  }
  // ControlChange did nothing while FSetting was on, so the enabled states are brought up to date
  // here.
  EnableControls();
}

// Greys out the whole frame while the default applies. The values stay in the controls and no
// change is reported.
void TLineAlignDefFrame::SetUseDefault(bool Value)
{
  if (Value == FUseDefault) return;
  FUseDefault = Value;
  EnableControls();
}

// Works from coarse to fine: everything follows FUseDefault first, then the skew and closeness
// controls are narrowed down. They are live for the standard and patience alignments only.
void TLineAlignDefFrame::EnableControls()
{
  for (int i = 0; i < ControlCount(); ++i) Controls(i)->SetEnabled(!FUseDefault);
  // Has to return here, or the loop below would enable the skew controls again although the
  // default is in use.
  if (FUseDefault) return;
  const bool skew = AlignSmartEdit->Checked() || AlignPatienceEdit->Checked();
  for (TControl* c : std::initializer_list<TControl*>{SkewToleranceLbl, SkewToleranceEdit, SkewToleranceDescLbl,
                                                     UseClosenessEdit})
    c->SetEnabled(skew);
}

// Never aligning differences and closeness matching exclude each other, so checking this box
// clears the other one. That cannot bounce back: the other handler acts only when its own box is
// checked.
void TLineAlignDefFrame::NeverAlignDiffsClick(void* Sender)
{
  if (!FSetting && NeverAlignDiffsEdit->Checked()) UseClosenessEdit->SetChecked2(false);
  ControlChange(Sender);
}

void TLineAlignDefFrame::UseClosenessClick(void* Sender)
{
  if (!FSetting && UseClosenessEdit->Checked()) NeverAlignDiffsEdit->SetChecked2(false);
  ControlChange(Sender);
}

// Common end of the handlers: brings the enabled states in line with the new choice, then tells
// the host, if one has connected.
void TLineAlignDefFrame::ControlChange(void* /*Sender*/)
{
  if (FSetting) return;
  EnableControls();
  if (OnSomethingChanged) OnSomethingChanged(this);
}
