/*
 * Lays out the dialog in code, fills it from a list entry or a fresh one, and writes the controls
 * back only after OK. ShowModalAsyncEx creates the window, LoadFrom copies the entry into the
 * controls, and the modal callback calls StoreTo, so the list keeps its old values while the user
 * edits. The change handlers end in EnableControls, which works out from the controls whether
 * WaitForEdit and the OK button are enabled. FLoading holds those handlers back while LoadFrom
 * sets one control after another.
 */
#include "DlgOpenWithItem.h"

#include "DvFileDlgs.h"
#include "DvImages.h"
#include "DvOpenWith.h"
#include "FrameFileFormat.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "VtFormat.h"

#include <utility>

namespace {

// Pixels at 96 per inch. Left margin, field column and an equal right margin add up to the client
// width: 112 + 288 + 8 = 408.
constexpr int OwLeft = 8;
constexpr int OwField = 112;   // the fields' left edge
constexpr int OwWidth = 288;   // the fields' width

// Parent is passed as the owner too, so a control made here is freed together with its parent and
// needs no delete.
template <class T>
T* OwPlace(TWinControl* Parent, const char* Name, int Left, int Top, int Width, int Height)
{
  auto* control = new T(Parent);
  control->SetName(Name);
  control->SetBounds(Left, Top, Width, Height);
  control->SetParent(Parent);
  return control;
}

// Top is the row's top, the same number the field gets. For row 8 the label stands at 12 and is 16
// high, which centres it on a field from 8 to 32. Focus must exist already, so each field is made
// before its label.
TUiLabel* OwLabel(TWinControl* Parent, const char* Name, int Top, const TVtResourceString& Text, TWinControl* Focus)
{
  auto* label = OwPlace<TUiLabel>(Parent, Name, OwLeft, Top + 4, OwField - OwLeft - 4, 16);
  label->SetCaption(VtLoadResString(Text));
  label->SetFocusControl(Focus);
  return label;
}

// 240 is only a starting width; callers change it where two boxes share a row or the text is long.
TUiCheckBox* OwCheck(TWinControl* Parent, const char* Name, int Left, int Top, const TVtResourceString& Text,
                     TNotifyEvent Click)
{
  auto* box = OwPlace<TUiCheckBox>(Parent, Name, Left, Top, 240, 20);
  box->SetCaption(VtLoadResString(Text));
  box->OnClick = std::move(Click);
  return box;
}

}  // namespace

std::string OpenWithTrim(const std::string& Text)
{
  // Works on bytes. The cast to unsigned char matters: bytes of non-ASCII UTF-8 characters could
  // otherwise compare as negative and be cut off as blanks. Text of blanks only ends with first
  // equal to last and gives an empty string. For "  a b " first is 2 and last is 5, which leaves
  // "a b" with its inner blank.
  std::size_t first = 0, last = Text.size();
  while (first < last && static_cast<unsigned char>(Text[first]) <= ' ') ++first;
  while (last > first && static_cast<unsigned char>(Text[last - 1]) <= ' ') --last;
  return Text.substr(first, last - first);
}

std::string OpenWithNewDescription(const TOpenWithList& List)
{
  const std::string base = VtLoadResString(SOpenWithItemNew);
  // The comparison is exact, so letter case and stray blanks make a name count as different.
  const auto taken = [&List](const std::string& Name) {
    for (int i = 0; i < List.GetCount(); ++i)
      if (List.GetItems(i)->Description() == Name) return true;
    return false;
  };
  std::string name = base;
  // With "New Open With" and "New Open With (2)" in the list, the loop tries the second name,
  // finds it taken as well, and stops at "New Open With (3)". It must end, because each round
  // makes a different name and the list is finite.
  for (int n = 2; taken(name); ++n) name = base + " (" + std::to_string(n) + ")";
  return name;
}

TOpenWithItemDialog::TOpenWithItemDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("OpenWithItemDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetBorderIcons({biSystemMenu, biHelp});
    SetHelpKeyword("DlgOpenWithItem");
    SetClientWidth(408);
    SetClientHeight(292);
    const TNotifyEvent changed = VtMethod<&TOpenWithItemDialog::SomethingChangedClick>(this);

    DescriptionEdit = OwPlace<TUiEdit>(this, "DescriptionEdit", OwField, 8, OwWidth, 24);
    DescriptionEdit->OnChange = changed;
    DescriptionLbl = OwLabel(this, "DescriptionLbl", 8, SOpenWithItemDescription, DescriptionEdit);

    ShortCutRemoveBtn = OwPlace<TUiButton>(this, "ShortCutRemoveBtn", OwField + OwWidth - 80, 37, 80, 26);
    ShortCutRemoveBtn->SetCaption(VtLoadResString(SOpenWithItemRemove));
    ShortCutRemoveBtn->OnClick = VtMethod<&TOpenWithItemDialog::ShortCutRemoveClick>(this);
    // The field reaches 8 pixels before the button.
    ShortCutEdit = OwPlace<TUiShortCutEdit>(this, "ShortCutEdit", OwField, 38, OwWidth - 80 - 8, 24);
    ShortCutEdit->OnChange = changed;
    ShortCutLbl = OwLabel(this, "ShortCutLbl", 38, SOpenWithItemShortCut, ShortCutEdit);

    CmdLineEdit = OwPlace<TUiSpecBar>(this, "CmdLineEdit", OwField, 68, OwWidth, 24);
    // Without an image manager the bar is simply left without an image list.
    if (ImageManager) CmdLineEdit->SetImages(ImageManager->MainImages);
    CmdLineEdit->SetOnChange(changed);
    CmdLineEdit->SetOnBrowse(VtMethod<&TOpenWithItemDialog::CmdLineEditBrowse>(this));
    CmdLineEdit->SetOnGetArgs(VtMethod<&TOpenWithItemDialog::CmdLineEditGetArgs>(this));
    CmdLineLbl = OwLabel(this, "CmdLineLbl", 68, SOpenWithItemCmdLine, CmdLineEdit);

    WorkingDirEdit = OwPlace<TUiSpecComboBar>(this, "WorkingDirEdit", OwField, 98, OwWidth, 24);
    WorkingDirEdit->SetIsMRU(false);
    WorkingDirEdit->SetAutoCompleteEx(acDirs);
    WorkingDirEdit->SetOnChange(changed);
    WorkingDirEdit->SetOnBrowse(VtMethod<&TOpenWithItemDialog::WorkingDirEditBrowse>(this));
    WorkingDirLbl = OwLabel(this, "WorkingDirLbl", 98, SOpenWithItemWorkingDir, WorkingDirEdit);

    PathDelimEdit = OwPlace<TUiEdit>(this, "PathDelimEdit", OwField, 128, 40, 24);
    PathDelimEdit->SetMaxLength(2);
    PathDelimEdit->OnChange = changed;
    PathDelimLbl = OwLabel(this, "PathDelimLbl", 128, SOpenWithItemPathDelim, PathDelimEdit);

    const TNotifyEvent handle = VtMethod<&TOpenWithItemDialog::HandleClick>(this);
    // The two boxes get HandleClick instead of the common handler because each may have to change
    // the other. They share the row: 112 to 252 and 256 to 400.
    HandleFilesEdit = OwCheck(this, "HandleFilesEdit", OwField, 158, SOpenWithItemHandleFiles, handle);
    HandleFilesEdit->SetWidth(140);
    HandleFoldersEdit = OwCheck(this, "HandleFoldersEdit", OwField + 144, 158, SOpenWithItemHandleFolders, handle);
    HandleFoldersEdit->SetWidth(144);
    RefreshWhenDoneEdit = OwCheck(this, "RefreshWhenDoneEdit", OwField, 180, SOpenWithItemRefresh, changed);
    MultiInstanceEdit = OwCheck(this, "MultiInstanceEdit", OwField, 202, SOpenWithItemMultiInstance, changed);
    // Indented by 18 under the box it depends on; the width shrinks by the same 18, so the right
    // edge stays at 400.
    WaitForEdit = OwCheck(this, "WaitForEdit", OwField + 18, 224, SOpenWithItemWaitFor, changed);
    WaitForEdit->SetWidth(OwWidth - 18);

    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn);
  });
  SetCaption(VtLoadResString(SOpenWithItemCaption));
  // WorkingDirEditBrowse recognises these two entries by comparing with the same resource strings,
  // so both places must change together.
  WorkingDirEdit->Items().Add(VtLoadResString(SOpenWithParentFolder));
  WorkingDirEdit->Items().Add(VtLoadResString(SOpenWithBaseFolder));
}

TOpenWithItemDialog::~TOpenWithItemDialog() = default;

void TOpenWithItemDialog::ShowModalAsyncEx(TComponent* Owner, TOpenWithList& List, int SourceIndex,
                                           int TargetIndex, TVtModalDoneProc Done)
{
  auto* dialog = new TOpenWithItemDialog(Owner);
  // The callback below keeps this raw pointer and reads the controls through it, so the window has
  // to live until the callback has returned.
  dialog->Autorelease();
  // Every index outside the list, not just -1, leads to a fresh entry.
  if (SourceIndex >= 0 && SourceIndex < List.GetCount()) {
    dialog->LoadFrom(*List.GetItems(SourceIndex));
  } else {
    TOpenWithItem fresh;
    fresh.SetDescription(OpenWithNewDescription(List));
    dialog->LoadFrom(fresh);
  }
  // The list outlives the dialog: the settings window owns it and closes its
  // dialogs before it goes.
  dialog->ShowModalAsync(TVtModalResultProc([dialog, &List, TargetIndex, Done = std::move(Done)](TModalResult Result) {
    // Checked against the count at closing time, since the list may have grown or shrunk while the
    // dialog was open. If the index no longer fits, nothing is written and Done gets false even
    // after OK.
    const bool ok = Result == mrOK && TargetIndex >= 0 && TargetIndex <= List.GetCount();
    if (ok) {
      // The new entry is made only now, so a cancelled dialog leaves no blank one behind. With
      // three entries and TargetIndex 3, Add creates number 3 and the next line fills it.
      if (TargetIndex == List.GetCount()) List.Add(&TOpenWithItem::ClassRec);
      dialog->StoreTo(*List.GetItems(TargetIndex));
    }
    if (Done) Done(ok);
  }));
}

void TOpenWithItemDialog::LoadFrom(const TOpenWithItem& Item)
{
  // Change events raised by the setters are ignored until all values are in; HandleClick could
  // otherwise alter one of the two accept boxes halfway through.
  FLoading = true;
  DescriptionEdit->SetText(Item.Description());
  ShortCutEdit->SetValue(Item.ShortCut());
  CmdLineEdit->SetText(Item.CmdLine());
  WorkingDirEdit->SetText(Item.WorkingDir());
  PathDelimEdit->SetText(Item.PathDelim());
  HandleFilesEdit->SetChecked2(Item.HandleFiles());
  HandleFoldersEdit->SetChecked2(Item.HandleFolders());
  RefreshWhenDoneEdit->SetChecked2(Item.RefreshWhenDone());
  MultiInstanceEdit->SetChecked2(Item.MultiInstance());
  WaitForEdit->SetChecked2(Item.WaitFor());
  FLoading = false;
  // Needed once here, because the handlers that normally call it were held back.
  EnableControls();
}

void TOpenWithItemDialog::StoreTo(TOpenWithItem& Item) const
{
  Item.SetDescription(OpenWithTrim(DescriptionEdit->Text()));
  Item.SetCmdLine(OpenWithTrim(CmdLineEdit->Text()));
  Item.SetWorkingDir(OpenWithTrim(WorkingDirEdit->Text()));
  Item.SetPathDelim(OpenWithTrim(PathDelimEdit->Text()));
  Item.SetShortCut(ShortCutEdit->Value());
  Item.SetHandleFiles(HandleFilesEdit->Checked());
  Item.SetHandleFolders(HandleFoldersEdit->Checked());
  Item.SetRefreshWhenDone(RefreshWhenDoneEdit->Checked());
  Item.SetMultiInstance(MultiInstanceEdit->Checked());
  // A disabled box may still show its check mark, since EnableControls does not clear it. It is
  // stored as off, yet returns unchanged if the user checks MultiInstanceEdit again before OK.
  Item.SetWaitFor(WaitForEdit->Enabled() && WaitForEdit->Checked());
}

void TOpenWithItemDialog::DoShow()
{
  TDvDialog::DoShow();
  // Gives the controls their right state even when the dialog is shown without LoadFrom.
  EnableControls();
}

void TOpenWithItemDialog::EnableControls()
{
  WaitForEdit->SetEnabled(MultiInstanceEdit->Checked());
  // Tests the same trimmed text that StoreTo writes, so a description made of blanks keeps OK
  // disabled.
  OkBtn->SetEnabled(!OpenWithTrim(DescriptionEdit->Text()).empty());
}

void TOpenWithItemDialog::SomethingChangedClick(void* /*Sender*/)
{
  if (!FLoading) EnableControls();
}

// If checking the other box raises this handler again, the new Sender is checked, neither
// condition holds, and the recursion ends there.
void TOpenWithItemDialog::HandleClick(void* Sender)
{
  if (FLoading) return;
  // One of the two stays checked: unchecking one checks the other.
  if (Sender == HandleFilesEdit && !HandleFilesEdit->Checked()) HandleFoldersEdit->SetChecked2(true);
  if (Sender == HandleFoldersEdit && !HandleFoldersEdit->Checked()) HandleFilesEdit->SetChecked2(true);
  EnableControls();
}

// Empties the field only; the entry loses its shortcut when StoreTo runs after OK.
void TOpenWithItemDialog::ShortCutRemoveClick(void* /*Sender*/) { ShortCutEdit->ChangeValue(0); }

void TOpenWithItemDialog::CmdLineEditBrowse(void* /*Sender*/, const std::string& Text, TUiSpecKind /*Kind*/,
                                            const TVtBrowseModalDoneProc& Done)
{
  // The bar quotes a chosen path with blanks, so it stays one word.
  DvBrowseProgram(this, Text, Done);
}

void TOpenWithItemDialog::CmdLineEditGetArgs(void* /*Sender*/, TUiSpecArgExDynArray& Args)
{
  // Case matters in these codes: %f and %p stand for the absolute forms, %F and %P for the
  // relative ones.
  Args = {{VtLoadResString(SOpenWithArgPathFile), "%f"}, {VtLoadResString(SOpenWithArgLine), "%l"},
          {VtLoadResString(SOpenWithArgFile), "%n"},     {VtLoadResString(SOpenWithArgPath), "%p"},
          {VtLoadResString(SOpenWithArgExt), "%x"},      {VtLoadResString(SOpenWithArgBase), "%b"},
          {VtLoadResString(SOpenWithArgRelFile), "%F"},  {VtLoadResString(SOpenWithArgRelPath), "%P"}};
}

void TOpenWithItemDialog::WorkingDirEditBrowse(void* /*Sender*/, const std::string& Text, TUiSpecKind /*Kind*/,
                                               const TVtBrowseModalDoneProc& Done)
{
  // The two fixed entries are labels and not paths, so browsing then starts from an empty folder
  // instead of the label's text.
  const bool fixed = Text == VtLoadResString(SOpenWithParentFolder) || Text == VtLoadResString(SOpenWithBaseFolder);
  TDvFolderBrowseDialog::ExecuteAsyncEx(this, fixed ? std::string() : Text, "", Done);
}
