/*
 * Asks two small questions and passes the answers to a callback. Each static show function creates
 * its dialog, hands its lifetime to Autorelease, fills in the starting values and shows it without
 * blocking. The closing callback reads the controls only after OK. The new folder prompt also lays
 * out its paths when shown and checks the name again on every edit.
 */
#include "DlgOpPrompts.h"

#include "LclGraphics.h"
#include "OpPrompts.h"
#include "UiButtons.h"
#include "UiEdits.h"
#include "UiText.h"

#include <cmath>

namespace {

TUiLabel* PromptLabel(TComponent* Owner, TWinControl* Parent, const char* Name, int Left, int Top, int Width)
{
  auto* label = new TUiLabel(Owner);
  label->SetName(Name);
  label->SetParent(Parent);
  label->SetAutoSize(false);
  label->SetBounds(Left, Top, Width, 15);
  return label;
}

// The separator goes in once there is text, so "/a" and "/b" give "/a", a line break and "/b". An
// empty list gives an empty string, and empty entries at the front leave no blank line.
std::string PromptJoin(const std::vector<std::string>& Lines)
{
  std::string text;
  for (const std::string& line : Lines) text += (text.empty() ? "" : "\n") + line;
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// Exclude from Session

TOpExcludeDialog::TOpExcludeDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  // Positions in this block are for 96 pixels per inch. The height of 150 is provisional: the last
  // line replaces it once the button row exists and its height is known.
  Design([this] {
    SetName("OpExcludeDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(360);
    SetClientHeight(150);
    SelFilenamesEdit = new TUiRadioButton(this);
    SelFilenamesEdit->SetName("SelFilenamesEdit");
    SelFilenamesEdit->SetParent(this);
    SelFilenamesEdit->SetBounds(16, 12, 330, 19);
    AllOfFileTypeEdit = new TUiRadioButton(this);
    AllOfFileTypeEdit->SetName("AllOfFileTypeEdit");
    AllOfFileTypeEdit->SetParent(this);
    AllOfFileTypeEdit->SetBounds(16, 34, 330, 19);
    RelativeToBaseEdit = new TUiCheckBox(this);
    RelativeToBaseEdit->SetName("RelativeToBaseEdit");
    RelativeToBaseEdit->SetParent(this);
    RelativeToBaseEdit->SetBounds(16, 64, 330, 19);
    // The box stands in the button row, above the buttons.
    DontShowAgainEdit = new TUiCheckBox(this);
    DontShowAgainEdit->SetName("DontShowAgainEdit");
    DontShowAgainEdit->SetParent(this);
    DontShowAgainEdit->SetBounds(16, 94, 330, 19);
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 110);
    SetClientHeight(110 + BtnPanel->Height());
  });
  SetCaption(VtLoadResString(SOpExcludeCaption));
  SelFilenamesEdit->SetCaption(VtLoadResString(SOpExcludeSelFilenames));
  RelativeToBaseEdit->SetCaption(VtLoadResString(SOpExcludeRelativeToBase));
  DontShowAgainEdit->SetCaption(VtLoadResString(SOpExcludeDontShowAgain));
}

void TOpExcludeDialog::ShowModalAsyncEx(TComponent* AOwner, const std::string& Ext, bool AllOfFileType,
                                        bool RelativeToBase, bool DontShowAgain, TOpExcludeModalDoneProc Done)
{
  auto* dialog = new TOpExcludeDialog(AOwner);
  dialog->Autorelease();
  // This caption depends on the selection's file type, so it is set here and not in the
  // constructor with the fixed ones.
  dialog->AllOfFileTypeEdit->SetCaption(OpExcludeFileTypeCaption(Ext));
  dialog->AllOfFileTypeEdit->SetChecked2(AllOfFileType);
  // The two radio buttons start as opposites, so exactly one choice is marked whichever way the
  // flag stands.
  dialog->SelFilenamesEdit->SetChecked2(!AllOfFileType);
  dialog->RelativeToBaseEdit->SetChecked2(RelativeToBase);
  dialog->DontShowAgainEdit->SetChecked2(DontShowAgain);
  // A dialog freed with its owner answers Cancel once it is gone: then it
  // is not read.
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, Done = std::move(Done)](bool Ok) {
    if (!Done) return;
    if (!Ok) {
      Done(false, false, false, false);
      return;
    }
    // The file name choice is not passed on by itself: a false second value means it.
    Done(true, dialog->AllOfFileTypeEdit->Checked(), dialog->RelativeToBaseEdit->Checked(),
         dialog->DontShowAgainEdit->Checked());
  }));
}

// ---------------------------------------------------------------------------
// Create New Folder

TOpNewFolderDialog::TOpNewFolderDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("OpNewFolderDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(400);
    NameLbl = PromptLabel(this, this, "NameLbl", 12, 14, 70);
    NameEdit = new TUiEdit(this);
    NameEdit->SetName("NameEdit");
    NameEdit->SetParent(this);
    NameEdit->SetBounds(84, 10, 304, 23);
    NameEdit->OnChange = VtMethod<&TOpNewFolderDialog::NameEditChange>(this);
    NameLbl->SetFocusControl(NameEdit);
    BadNameLbl = PromptLabel(this, this, "BadNameLbl", 84, 36, 304);
    // Leaving the font out of the style elements lets the red set next show instead of the style's
    // own text colour.
    BadNameLbl->SetStyleElements({seClient, seBorder});
    BadNameLbl->SetFontColor(clRed);
    CreateInLbl = PromptLabel(this, this, "CreateInLbl", 12, 58, 70);
    PathLbl = PromptLabel(this, this, "PathLbl", 84, 58, 304);
    PathLbl->SetShowAccelChar(false);
    PathLbl->SetWordWrap(true);  // one path a line
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 80);
    SetClientHeight(80 + BtnPanel->Height());
  });
  SetCaption(VtLoadResString(SOpNewFolderCaption));
  NameLbl->SetCaption(VtLoadResString(SOpNewFolderName));
  CreateInLbl->SetCaption(VtLoadResString(SOpNewFolderCreateIn));
}

bool TOpNewFolderDialog::ValidName(const std::string& Name)
{
  // Only the exact names "." and ".." are refused, so "..." and ".git" pass, while "a/b" fails
  // because it would name a path and not one folder.
  return !Name.empty() && Name != "." && Name != ".." && Name.find('/') == std::string::npos &&
         Name.find('\0') == std::string::npos;
}

void TOpNewFolderDialog::ShowModalAsyncEx(TComponent* AOwner, const std::vector<std::string>& Paths,
                                          TOpNewFolderModalDoneProc Done)
{
  auto* dialog = new TOpNewFolderDialog(AOwner);
  dialog->Autorelease();
  // Must be set before the dialog is shown, because DoShow builds the path lines from it.
  dialog->FPaths = Paths;
  // A dialog freed with its owner answers Cancel once it is gone: then it
  // is not read.
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, Done = std::move(Done)](bool Ok) {
    if (!Done) return;
    if (!Ok) {
      Done(false, {});
      return;
    }
    // The name is checked once more on OK, so the callback gets true only with a usable name. A
    // refused name is still passed along, with false.
    Done(ValidName(dialog->NameEdit->Text()), dialog->NameEdit->Text());
  }));
}

void TOpNewFolderDialog::DoShow()
{
  TDvDialog::DoShow();
  // One path a line, each shortened to the room beside the label.
  TCanvas canvas;
  canvas.SetFont(&PathLbl->Font());
  // The room runs from the label's left edge to the client edge less a margin of 8, scaled here
  // because this code runs outside the design block.
  const int width = ClientWidth() - PathLbl->Left() - static_cast<int>(std::lround(8 * ScaleFactor()));
  std::vector<std::string> shown;
  for (const std::string& path : FPaths) shown.push_back(UiMinimizeName(path, canvas, width));
  // Taken while the label is still one line high; it is the unit for all the growth below.
  const int lineHeight = PathLbl->Height();
  const int lines = static_cast<int>(std::max<std::size_t>(FPaths.size(), 1));
  PathLbl->SetCaption(PromptJoin(shown));
  if (lines > 1) {
    // With three paths and a line height of 15 this is 30: the label becomes 45 high, and the
    // buttons and the bottom edge move down by 30. No path or one path changes nothing.
    const int grow = lineHeight * (lines - 1);
    PathLbl->SetHeight(PathLbl->Height() + grow);
    BtnPanel->SetTop(BtnPanel->Top() + grow);
    SetClientHeight(ClientHeight() + grow);
  }
  const std::string full = PromptJoin(FPaths);
  // The texts differ only if some path was shortened, and just then the hint with the full paths
  // is of use.
  if (full != PathLbl->Caption()) {
    PathLbl->SetHint(full);
    PathLbl->SetShowHint(true);
  }
  // Sets the starting state, since no edit has happened yet: an empty name keeps OK disabled.
  EnableControls();
}

void TOpNewFolderDialog::NameEditChange(void*) { EnableControls(); }

void TOpNewFolderDialog::EnableControls()
{
  const std::string name = NameEdit->Text();
  // An empty name is not called bad, so the prompt does not open with an error, yet OK stays
  // disabled for it.
  const bool bad = !name.empty() && !ValidName(name);
  BadNameLbl->SetCaption(bad ? VtLoadResString(SOpNewFolderBadName) : std::string());
  OkBtn->SetEnabled(ValidName(name));
}
