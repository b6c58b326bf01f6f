/*
 * Keeps a registry of dialog and frame classes by name and shows a chosen one modally.
 * Registration stores a record per name and puts a pointer to it in the GetDfmClasses list, where
 * DvFindDfmClass looks it up. TShowDFMsDialog fills its list box from the same names and passes
 * the record found for the selected one to ShowDfm. The built-in classes are registered on the
 * first lookup or when the dialog is created, whichever comes first.
 */
#include "DvShowDfm.h"

#include "DlgSession.h"
#include "DlgUnixCrash.h"
#include "DvMsgDlgs.h"
#include "DlgFileFormat.h"
#include "DlgFileFormatManager.h"
#include "DlgFileFormatSaveAs.h"
#include "DlgProfileManager.h"
#include "DlgProfileBrowse.h"
#include "DlgProfileFile.h"
#include "DlgProfileSaveAs.h"
#include "DlgWorkspace.h"
#include "FrameFileSession.h"
#include "FrameProfileBrowseRemote.h"
#include "LclFiler.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiListBox.h"
#include "UnixDFMList.h"
#include "VtFileAPI.h"
#include "VtStringLists.h"

#include <deque>
#include <memory>
#include <utility>

namespace {

// The records GetDfmClasses points to; they live for the run.
std::deque<TDvDfmClass>& DfmRecords()
{
  // A deque leaves existing elements where they are on push_back, so the pointers held in the
  // class list stay valid as it grows; a vector would move its records and break them.
  static std::deque<TDvDfmClass> records;
  return records;
}

}  // namespace

void DvRegisterDfmClass(TDvDfmClass Class)
{
  TStringList& list = GetDfmClasses();
  // The name is copied, and Make captured below, before Class is moved from.
  const std::string name = Class.Name;
  RegisterClass(name, [make = Class.Make](TComponent* AOwner, TComponent*) { return make(AOwner); });
  int index = 0;
  // A name registered again has its record overwritten in place, so it is listed once and pointers
  // already handed out see the new contents.
  if (list.Find(name, index)) {
    *static_cast<TDvDfmClass*>(list.Objects(index)) = std::move(Class);
    return;
  }
  DfmRecords().push_back(std::move(Class));
  list.AddObject(name, &DfmRecords().back());
}

void DvRegisterDfmClasses()
{
  // The static's initialiser runs once, on the first call. Nothing called inside it may come back
  // to this function, since re-entering the initialisation is undefined behaviour.
  static const bool registered = [] {
    DvRegisterDfmClass<TDvMessageForm>("TDvMessageForm");
    DvRegisterDfmClass<TUnixCrashDialog>("TUnixCrashDialog");
    DvRegisterDfmClass<TProfileBrowseRemoteFrame>("TProfileBrowseRemoteFrame");
    DvRegisterDfmClass<TSessionDialog>("TSessionDialog");
    DvRegisterDfmClass<TFileSessionSpecsFrame>("TFileSessionSpecsFrame");
    DvRegisterDfmClass<TFileSessionFormatsFrame>("TFileSessionFormatsFrame");
    DvRegisterDfmClass<TLineSessionFormatsFrame>("TLineSessionFormatsFrame");
    DvRegisterDfmClass<TFileFormatDialog>("TFileFormatDialog");
    DvRegisterDfmClass<TFileFormatSaveAsDialog>("TFileFormatSaveAsDialog");
    DvRegisterDfmClass<TFileFormatManagerDialog>("TFileFormatManagerDialog");
    DvRegisterDfmClass<TProfileManagerDialog>("TProfileManagerDialog");
    DvRegisterDfmClass<TProfileSaveAsDialog>("TProfileSaveAsDialog");
    DvRegisterDfmClass<TProfileBrowseDialog>("TProfileBrowseDialog");
    DvRegisterDfmClass<TProfileFileOpenDialog>("TProfileFileOpenDialog");
    DvRegisterDfmClass<TProfileFileSaveDialog>("TProfileFileSaveDialog");
    DvRegisterDfmClass<TFileFormatGeneralFrame>("TFileFormatGeneralFrame");
    DvRegisterDfmClass<TFileFormatConversionFrame>("TFileFormatConversionFrame");
    DvRegisterDfmClass<TEditFileFormatConversionFrame>("TEditFileFormatConversionFrame");
    DvRegisterDfmClass<TLineFileFormatConversionFrame>("TLineFileFormatConversionFrame");
    DvRegisterDfmClass<TExternalFormatGeneralFrame>("TExternalFormatGeneralFrame");
    DvRegisterDfmClass<TWorkspaceSaveAsDialog>("TWorkspaceSaveAsDialog");
    DvRegisterDfmClass<TWorkspaceManagerDialog>("TWorkspaceManagerDialog");
    return true;
  }();
  (void)registered;
}

const TDvDfmClass* DvFindDfmClass(const std::string& Name)
{
  DvRegisterDfmClasses();
  const TStringList& list = GetDfmClasses();
  int index = 0;
  return list.Find(Name, index) ? static_cast<const TDvDfmClass*>(list.Objects(index)) : nullptr;
}

// A form maker takes precedence over a frame maker; a record with neither shows nothing.
void ShowDfm(TComponent* AOwner, const TDvDfmClass& AClass)
{
  if (AClass.MakeForm) {
    const std::unique_ptr<TUiForm> form(AClass.MakeForm(AOwner));
    form->ShowModal();
    return;
  }
  if (!AClass.MakeFrame) return;
  const std::unique_ptr<TDvDialog> dialog(TUiForm::CreateDummy<TDvDialog>(AOwner));
  TUiFrame* frame = AClass.MakeFrame(dialog.get());
  // The frame's size is read before alClient stretches it to the host dialog. The dialog then
  // takes this size as its client area: a frame of 300 x 200 gets a client area of 300 x 200
  // before scaling.
  const int width = frame->Width();
  const int height = frame->Height();
  frame->SetParent(dialog.get());
  frame->SetAlign(alClient);
  if (!frame->HelpKeyword().empty()) {
    auto* panel = new TUiBtnPanel(dialog.get());
    panel->SetName("BtnPanel");
    panel->SetParent(dialog.get());
    auto* help = new TUiHelpBtn(dialog.get());
    help->SetName("HelpBtn");
    help->SetParent(panel);
  }
  dialog->SetCaption(frame->Caption());
  dialog->SetClientWidth(width);
  dialog->SetClientHeight(height);
  // Scaling comes after the children and the client size are set, so that it can cover them.
  UiChangeScale(dialog.get());
  dialog->ShowModal();
}

// ---------------------------------------------------------------------------
// TShowDFMsDialog

TShowDFMsDialog::TShowDFMsDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("ShowDFMsDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSizeable);
    SetClientWidth(400);
    SetClientHeight(400);

    Lbl = new TUiLabel(this);
    Lbl->SetName("Lbl");
    Lbl->SetParent(this);
    Lbl->SetAlign(alTop);
    Lbl->SetWordWrap(true);
    Lbl->SetAutoSize(true);

    ListBox = new TUiListBox(this);
    ListBox->SetName("ListBox");
    ListBox->SetParent(this);
    ListBox->SetAlign(alClient);
    ListBox->OnDblClick = VtMethod<&TShowDFMsDialog::ListBoxDblClick>(this);
    ListBox->OnKeyDown = VtMethod<&TShowDFMsDialog::ListBoxKeyDown>(this);
  });
}

void TShowDFMsDialog::DoCreate()
{
  TDvDialog::DoCreate();
  SetCaption(VtLoadResString(SShowDFMsCaption));
  Lbl->SetCaption(VtLoadResString(SShowDFMsHint));
  // Must precede the loop below, which copies the names registered so far.
  DvRegisterDfmClasses();
  TStrings& items = ListBox->Items();
  // Goes in first because OpenItem treats index 0 as this entry; class i of the list follows at
  // index i + 1.
  items.Add(VtLoadResString(SShowDFMsRaise));
  const TStringList& classes = GetDfmClasses();
  for (int i = 0; i < classes.Count(); ++i) items.Add(classes.Strings(i));
  if (items.Count() > 0) ListBox->SetItemIndex(0);
}

void TShowDFMsDialog::OpenItem(int Index)
{
  // Covers an ItemIndex of -1, which means that nothing is selected.
  if (Index < 0 || Index >= ListBox->Items().Count()) return;
  // Leaves by exception, so the class lookup below is for the entries after the first.
  if (Index == 0) RaiseLastOSError();
  if (const TDvDfmClass* c = DvFindDfmClass(ListBox->Items().Strings(Index))) ShowDfm(this, *c);
}

void TShowDFMsDialog::ListBoxDblClick(void* /*Sender*/) { OpenItem(ListBox->ItemIndex()); }

void TShowDFMsDialog::ListBoxKeyDown(void* /*Sender*/, std::uint16_t& Key, TShiftState /*Shift*/)
{
  if (Key != VK_RETURN) return;
  // Marks the key as handled before OpenItem, which can raise or stay in a modal dialog for a long
  // time.
  Key = 0;
  OpenItem(ListBox->ItemIndex());
}
