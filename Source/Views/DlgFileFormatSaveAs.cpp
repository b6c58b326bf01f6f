/*
 * Runs a name prompt from set-up to answer. ShowModalAsyncEx stores the class, the proposed name
 * and the callback before showing, because DoShow copies the name into the combo box and fills the
 * list from them. OkClick decides whether the name is accepted at once or only after a
 * confirmation that answers later. FName carries the proposal in and the result out, so it changes
 * only on acceptance.
 */
#include "DlgFileFormatSaveAs.h"

#include "DvFileFormatManager.h"
#include "DvFileFormats.h"
#include "DvMsgDlgs.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "VtFileFilters.h"
#include "VtStrProcs.h"

#include <string>
#include <utility>

TFileFormatSaveAsDialog::TFileFormatSaveAsDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("FileFormatSaveAsDialog");
    SetPixelsPerInch(96);
    SetClientWidth(313);
    SetClientHeight(68);
    Edit = new TUiComboBox(this);
    Edit->SetName("Edit");
    Edit->SetParent(this);
    Edit->SetAutoComplete(false);
    Edit->SetBounds(8, 8, 297, 24);
    Edit->SetAnchors({akLeft, akTop, akRight});
    Edit->OnChange = VtMethod<&TFileFormatSaveAsDialog::EditChange>(this);
    Edit->OnSelect = VtMethod<&TFileFormatSaveAsDialog::EditSelect>(this);
    Edit->OnKeyPress = VtMethod<&TFileFormatSaveAsDialog::EditKeyPress>(this);
    BtnPanel = new TUiBtnPanel(this);
    BtnPanel->SetName("BtnPanel");
    BtnPanel->SetParent(this);
    OkBtn = new TUiOkBtn(this);
    OkBtn->SetName("OkBtn");
    OkBtn->SetParent(BtnPanel);
    // With mrNone the button does not close the dialog by itself; OkClick sets mrOK once the name
    // is accepted.
    OkBtn->SetModalResult(mrNone);
    OkBtn->OnClick = VtMethod<&TFileFormatSaveAsDialog::OkClick>(this);
    CancelBtn = new TUiCancelBtn(this);
    CancelBtn->SetName("CancelBtn");
    CancelBtn->SetParent(BtnPanel);
  });
  SetCaption(VtLoadResString(SFileFormatSaveAsCaption));
  FileFormatManager().ChangeListeners.Add(VtMethod<&TFileFormatSaveAsDialog::FileFormatManagerChanged>(this));
}

TFileFormatSaveAsDialog::~TFileFormatSaveAsDialog()
{
  *FAlive = false;
  FileFormatManager().ChangeListeners.Remove(VtMethod<&TFileFormatSaveAsDialog::FileFormatManagerChanged>(this));
}

void TFileFormatSaveAsDialog::ShowModalAsyncEx(TComponent* AOwner, const TFileFormat& Format,
                                               TFileFormatSaveAsDoneProc Done)
{
  auto* dialog = new TFileFormatSaveAsDialog(AOwner);
  dialog->Autorelease();
  dialog->SheetShowCaption = true;
  dialog->Prepare(Format.FormatClass(), Format.Name());
  dialog->FDone = std::move(Done);
  dialog->ShowModalAsync(TVtModalResultProc([dialog](TModalResult Result) {
    // The callback is moved out of the dialog before it runs. After anything but mrOK, the name
    // passed is still the proposed one.
    if (TFileFormatSaveAsDoneProc done = std::move(dialog->FDone)) done(Result == mrOK, dialog->FName);
  }));
}

void TFileFormatSaveAsDialog::Prepare(const TFileFormatClassRec* FormatClass, const std::string& Name)
{
  FFormatClass = FormatClass;
  FName = Name;
}

void TFileFormatSaveAsDialog::FillNames()
{
  TStrings& items = Edit->Items();
  // The text is read before the list is cleared and put back afterwards, so a store change does
  // not lose what the user has typed.
  const std::string text = Edit->Text();
  items.BeginUpdate();
  items.Clear();
  TFileFormatManager& store = FileFormatManager();
  for (int i = 0; i < store.GetCount(); ++i)
    if (store.GetFormatClass(i) == FFormatClass) items.Add(store.GetNames(i));
  items.EndUpdate();
  // OnChange is detached while the text is restored, so this is not handled as an edit by the
  // user.
  const auto handler = std::exchange(Edit->OnChange, {});
  Edit->SetText(text);
  Edit->OnChange = handler;
}

void TFileFormatSaveAsDialog::DoShow()
{
  TDvDialog::DoShow();
  {
    const auto handler = std::exchange(Edit->OnChange, {});
    Edit->SetText(FName);
    Edit->OnChange = handler;
  }
  FillNames();
  EnableControls();
}

void TFileFormatSaveAsDialog::FileFormatManagerChanged(void* /*Sender*/) { FillNames(); }

void TFileFormatSaveAsDialog::EnableControls() { OkBtn->SetEnabled(!Edit->Text().empty()); }

void TFileFormatSaveAsDialog::EditChange(void* /*Sender*/) { EnableControls(); }

void TFileFormatSaveAsDialog::EditSelect(void* /*Sender*/)
{
  FPicked = true;
  EnableControls();
}

// A key press after a pick makes the text count as typed again, so OkClick goes back to comparing
// it with the list.
void TFileFormatSaveAsDialog::EditKeyPress(void* /*Sender*/, char& /*Key*/) { FPicked = false; }

void TFileFormatSaveAsDialog::OkClick(void* /*Sender*/)
{
  SetModalResult(mrNone);
  const std::string text = Edit->Text();
  if (text.empty()) return;
  bool listed = false;
  for (int i = 0; i < Edit->Items().Count() && !listed; ++i) listed = VtAnsiSameText(Edit->Items().Strings(i), text);
  // With FName "Csv", typing "csv" is accepted at once, while typing "report" when "Report" is
  // listed goes on to the question.
  if (FPicked || VtAnsiSameText(text, FName) || !listed) {
    FName = text;
    SetModalResult(mrOK);
    return;
  }
  DvMessageDlgAsync(this, VtLoadResString(SFileFormatSaveAsReplace), mtConfirmation, {mbYes, mbNo},
                    TVtModalResultProc([this, text, alive = FAlive](TModalResult Result) {
                      // The captured shared flag outlives the dialog, and the destructor sets it
                      // to false, so a late answer touches no freed members.
                      if (!*alive) return;
                      if (Result == mrYes) {
                        FName = text;
                        SetModalResult(mrOK);
                      } else {
                        SetActiveControl(Edit);
                      }
                    }));
}
