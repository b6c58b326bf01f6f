/*
 * Builds two modal dialogs in code, one for an SSH key pair and one for a client certificate, and
 * runs the chosen generation on a worker thread. Field changes lead to UpdateState, which decides
 * whether OK is enabled; OK asks before replacing existing files and then calls Generate. Generate
 * copies the fields into a request and passes it to StartGeneration, which keeps the dialog
 * disabled until the worker ends. Success sets mrOK, while an error is shown in a message and
 * leaves the dialog open for another try. The caller's Done runs from the modal completion, with
 * false and an empty path when the dialog was freed first.
 */
#include "DlgVfsKeyGen.h"

#include "DlgVfsForms.h"
#include "DvFileDlgs.h"
#include "DvMsgDlgs.h"
#include "DvProfiles.h"
#include "DvVersion.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiComboBox.h"
#include "UiEdits.h"
#include "UiSpecCtrls.h"
#include "UiUtils.h"
#include "VfsFtpProfile.h"
#include "VfsKeyGen.h"
#include "VtFileAPI.h"
#include "VtFormat.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"
#include "VtThreads.h"
#include "VtTime.h"

#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <exception>
#include <utility>

// A generation on a worker: the thread, whether it ended and what it raised.
struct TVfsGuiGeneration {
  std::unique_ptr<TVtThread> Thread;
  // Set by the worker as its last step, after Error. The main thread reads Error only once this is
  // true, so the atomic store also publishes the exception.
  std::atomic<bool> Finished{false};
  std::exception_ptr Error;
};

namespace {

constexpr int LabelLeft = 12;
constexpr int LabelWidth = 150;
constexpr int FieldLeft = 168;
constexpr int FieldWidth = 300;
// 168 + 300 + 12 = 480 design pixels, with the same 12-pixel margin on the right as LabelLeft
// gives on the left. Labels end at 162, 6 pixels before the fields.
constexpr int DesignWidth = FieldLeft + FieldWidth + 12;
constexpr int RowHeight = 30;

// FWork has no handler around it here, so the work passed in must catch its own exceptions; the
// closure StartGeneration passes does.
class TGenerationThread : public TVtThread {
public:
  explicit TGenerationThread(std::function<void()> AWork) : TVtThread(true), FWork(std::move(AWork)) {}

protected:
  void DoExecute() override { FWork(); }

private:
  std::function<void()> FWork;
};

// Runs AWork on a worker while ADialog is disabled with a busy cursor, then
// ADone on the main thread with what AWork raised (null for success); not
// when the dialog went first. ASlot holds the generation meanwhile.
void StartGeneration(TDvDialog* ADialog, std::shared_ptr<TVfsGuiGeneration>& ASlot, std::function<void()> AWork,
                     std::function<void(std::exception_ptr)> ADone)
{
  auto generation = std::make_shared<TVfsGuiGeneration>();
  // The thread's closure gets a plain pointer because the generation owns the thread and the
  // thread owns the closure: a shared pointer here would form a cycle that is never freed. The
  // pointer stays valid because the closures given to VtAsyncWait hold the generation.
  TVfsGuiGeneration* raw = generation.get();
  generation->Thread = std::make_unique<TGenerationThread>([raw, Work = std::move(AWork)] {
    try {
      Work();
    } catch (...) {
      // An exception must not leave the thread function, so it is kept for the main thread, which
      // gets it through ADone.
      raw->Error = std::current_exception();
    }
    raw->Finished = true;
  });
  // The slot is filled before the thread starts, so a destructor that runs at any time during the
  // work finds a thread to wait for.
  ASlot = generation;
  UiSetDisabled(ADialog, true);
  generation->Thread->Start();
  // The first closure tells whether to go on waiting, the second runs afterwards. ASlot is a
  // reference to a field of the dialog, so it is valid only as long as the dialog is; the alive
  // flag, shared with a component the dialog owns, tells when that ends.
  VtAsyncWait([generation] { return !generation->Finished; },
              [generation, ADialog, &ASlot, alive = VfsGuiLifeOf(ADialog), Done = std::move(ADone)] {
                // Finished is set shortly before the thread function returns, so the thread may
                // still be running at this point. The wait comes before the check for the dialog,
                // because the thread has to end in either case.
                generation->Thread->WaitFor();
                // Not for a dialog that is gone or going (its destructor let go of it).
                if (!*alive || ASlot != generation) return;
                // The slot is emptied and the dialog enabled before Done runs: Done calls
                // UpdateState, which asks Generating(), and may then open a message over the
                // dialog.
                ASlot.reset();
                UiSetDisabled(ADialog, false);
                Done(generation->Error);
              });
}

// The dialog's own field beside its label, in a row at Top.
TUiLabel* RowLabel(TDvDialog* Owner, const char* Name, int Top)
{
  // Four pixels down puts the 15-pixel label about in the middle of a field 23 or 24 pixels high.
  return VfsGuiNewLabel(Owner, Name, LabelLeft, Top + 4, LabelWidth);
}

TUiComboBox* NewComboBox(TDvDialog* Owner, const char* Name, int Top, TComboBoxStyle Style)
{
  auto* box = new TUiComboBox(Owner);
  box->SetName(Name);
  box->SetParent(Owner);
  box->SetStyle(Style);
  box->SetAutoComplete(false);
  box->SetBounds(FieldLeft, Top, FieldWidth, 24);
  return box;
}

TUiSpecBar* NewFileBar(TDvDialog* Owner, const char* Name, int Top)
{
  auto* bar = new TUiSpecBar(Owner);
  bar->SetName(Name);
  bar->SetParent(Owner);
  bar->SetBounds(FieldLeft, Top, FieldWidth, 24);
  bar->SetAutoCompleteEx(acAll);
  return bar;
}

// Starts hidden; PasswordsAgree shows and hides it afterwards.
TUiLabel* NewMismatchLabel(TDvDialog* Owner, const char* Name, int Top)
{
  TUiLabel* label = VfsGuiNewLabel(Owner, Name, FieldLeft, Top, FieldWidth);
  label->SetAlignment(taRightJustify);
  label->SetFontStyle({fsBold});
  label->SetVisible(false);
  return label;
}

// Anything under the name, a dangling link too.
bool FileExistsOrLink(const std::string& APath)
{
  // lstat looks at the link itself and not at its target. Any failure counts as not existing, one
  // from an unreadable directory as well.
  struct stat st {};
  return ::lstat(APath.c_str(), &st) == 0;
}

// "$" and eight hexadecimal digits.
std::string HexCode(std::uint32_t ACode)
{
  // "$", eight digits and the terminating null take 10 of the 16 bytes; 0x1F gives "$0000001F".
  char text[16];
  std::snprintf(text, sizeof text, "$%08X", ACode);
  return text;
}

// Both edits equal, both filled when either is; the label shows a mismatch
// of two filled edits.
bool PasswordsAgree(TUiEdit* A, TUiEdit* B, TUiLabel* Mismatch, bool RequireFilled)
{
  const std::string a = A->Text(), b = B->Text();
  // While one edit is still empty no mismatch is shown, though the result is already false: "ab"
  // and "" give false without a label, "ab" and "ac" give false with it.
  Mismatch->SetVisible(!a.empty() && !b.empty() && a != b);
  // Two empty edits are equal, so they pass unless RequireFilled is set: a key may go without a
  // passphrase, a certificate may not go without a password.
  return a == b && (!RequireFilled || !a.empty());
}

void WipeEdit(TUiEdit* Edit)
{
  std::string text = Edit->Text();
  DvWipeString(text);
  Edit->SetText({});
}

}  // namespace

// ---------------------------------------------------------------------------
// SSH key pair

TVfsGenerateSSHKeysDialog::TVfsGenerateSSHKeysDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  // Positions are design pixels at 96 per inch, and top is the running y of the next row: the
  // first row is at 12, the second at 42. The controls must exist before the code after this block
  // sets their captions and handlers.
  Design([this] {
    SetName("VfsGenerateSSHKeysDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(DesignWidth);
    int top = 12;
    KeyTypeLbl = RowLabel(this, "KeyTypeLbl", top);
    KeyTypeEdit = NewComboBox(this, "KeyTypeEdit", top, csDropDownList);
    top += RowHeight;
    KeyLengthLbl = RowLabel(this, "KeyLengthLbl", top);
    KeyLengthEdit = NewComboBox(this, "KeyLengthEdit", top, csDropDown);
    top += RowHeight;
    CommentLbl = RowLabel(this, "CommentLbl", top);
    CommentEdit = VfsGuiNewEdit(this, "CommentEdit", FieldLeft, top, FieldWidth, false);
    top += RowHeight;
    PassphraseLbl = RowLabel(this, "PassphraseLbl", top);
    PassphraseEdit = VfsGuiNewEdit(this, "PassphraseEdit", FieldLeft, top, FieldWidth, true);
    top += RowHeight;
    ConfirmPassphraseLbl = RowLabel(this, "ConfirmPassphraseLbl", top);
    ConfirmPassphraseEdit = VfsGuiNewEdit(this, "ConfirmPassphraseEdit", FieldLeft, top, FieldWidth, true);
    top += 26;
    PassphraseMismatchLbl = NewMismatchLabel(this, "PassphraseMismatchLbl", top);
    top += 22;
    PrivateKeyFileLbl = RowLabel(this, "PrivateKeyFileLbl", top);
    PrivateKeyFileEdit = NewFileBar(this, "PrivateKeyFileEdit", top);
    top += RowHeight;
    // The value in this row is a label and not an edit, so the 4 pixels RowLabel adds are taken
    // off again and both labels stand at the same height.
    PublicKeyFileLbl = RowLabel(this, "PublicKeyFileLbl", top - 4);
    PublicKeyFileEdit = VfsGuiNewLabel(this, "PublicKeyFileEdit", FieldLeft, top, FieldWidth);
    // The caption is a path, in which "&" has to show as itself and not mark an accelerator key.
    PublicKeyFileEdit->SetShowAccelChar(false);
    PublicKeyFileEdit->SetEllipsisPosition(epPathEllipsis);
    top += 26;
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, top);
    // The height comes last, since it needs the final top and the panel made by AddOkCancelRow.
    SetClientHeight(top + BtnPanel->Height());
  });
  SetCaption(VtLoadResString(SVfsKeysCaption));
  KeyTypeLbl->SetCaption(VtLoadResString(SVfsKeysType));
  KeyTypeLbl->SetFocusControl(KeyTypeEdit);
  KeyLengthLbl->SetFocusControl(KeyLengthEdit);
  CommentLbl->SetCaption(VtLoadResString(SVfsKeysComment));
  CommentLbl->SetFocusControl(CommentEdit);
  PassphraseLbl->SetCaption(VtLoadResString(SVfsKeysPassphrase));
  PassphraseLbl->SetFocusControl(PassphraseEdit);
  PassphraseMismatchLbl->SetCaption(VtLoadResString(SVfsKeysMismatch));
  ConfirmPassphraseLbl->SetCaption(VtLoadResString(SVfsKeysConfirm));
  ConfirmPassphraseLbl->SetFocusControl(ConfirmPassphraseEdit);
  PrivateKeyFileLbl->SetCaption(VtLoadResString(SVfsKeysPrivateFile));
  PrivateKeyFileLbl->SetFocusControl(PrivateKeyFileEdit);
  PublicKeyFileLbl->SetCaption(VtLoadResString(SVfsKeysPublicFile));
  OkBtn->SetCaption(VtLoadResString(SVfsKeysGenerate));

  // DSA (refused by OpenSSH) and Ed448 (taken by no SSH implementation) are not offered.
  KeyTypeEdit->Items().AddObject("RSA", reinterpret_cast<void*>(static_cast<std::intptr_t>(sktRSA)));
  // The key type travels in the item's object pointer and KeyType casts it back, so the order of
  // the items need not follow the values of the enumeration.
  KeyTypeEdit->Items().AddObject("ECDSA", reinterpret_cast<void*>(static_cast<std::intptr_t>(sktECDSA)));
  KeyTypeEdit->Items().AddObject("EdDSA", reinterpret_cast<void*>(static_cast<std::intptr_t>(sktEdDSA)));
  // EdDSA, the third item, is preselected.
  KeyTypeEdit->SetItemIndex(2);
  KeyTypeEdit->OnChange = VtMethod<&TVfsGenerateSSHKeysDialog::KeyTypeEditChange>(this);
  KeyLengthEdit->OnChange = VtMethod<&TVfsGenerateSSHKeysDialog::FieldChange>(this);
  PassphraseEdit->OnChange = VtMethod<&TVfsGenerateSSHKeysDialog::FieldChange>(this);
  ConfirmPassphraseEdit->OnChange = VtMethod<&TVfsGenerateSSHKeysDialog::FieldChange>(this);
  PrivateKeyFileEdit->SetOnChange(VtMethod<&TVfsGenerateSSHKeysDialog::PrivateKeyFileEditChange>(this));
  PrivateKeyFileEdit->SetOnBrowse(VtMethod<&TVfsGenerateSSHKeysDialog::PrivateKeyFileEditBrowse>(this));
  OkBtn->OnClick = VtMethod<&TVfsGenerateSSHKeysDialog::OkBtnClick>(this);
  // Called by hand to bring everything that depends on the type in line with the preselected one:
  // the caption and items of the size box, the file name and the state of OK.
  KeyTypeEditChange(nullptr);
}

// Moving FGeneration out empties the slot first, so a completion that comes while the dialog is
// being destroyed finds another value there and leaves the dialog alone. The wait blocks until the
// worker has ended.
TVfsGenerateSSHKeysDialog::~TVfsGenerateSSHKeysDialog()
{
  // A generation still running ends before the dialog's fields go.
  if (const std::shared_ptr<TVfsGuiGeneration> generation = std::move(FGeneration)) generation->Thread->WaitFor();
}

TVfsSshKeyType TVfsGenerateSSHKeysDialog::KeyType() const
{
  const int index = KeyTypeEdit->ItemIndex();
  // Without a selection the type is the one the constructor preselects.
  if (index < 0) return sktEdDSA;
  return static_cast<TVfsSshKeyType>(reinterpret_cast<std::intptr_t>(KeyTypeEdit->Items().Objects(index)));
}

// Done is called once on either path. A dialog that was cancelled still passes its file name, with
// OK false, so the caller has to look at OK before using the path.
void TVfsGenerateSSHKeysDialog::ShowModalAsyncEx(TComponent* AOwner, const std::string& Comment,
                                                 TVfsGenerateSSHKeysModalDoneProc Done)
{
  auto* dialog = new TVfsGenerateSSHKeysDialog(AOwner);
  dialog->Autorelease();
  dialog->CommentEdit->SetText(Comment.empty() ? VfsSshDefaultKeyComment() : Comment);
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, alive = VfsGuiLifeOf(dialog), Done = std::move(Done)](bool OK) mutable {
    // The owner window may have freed the dialog before this completion comes, so the flag is
    // tested before any field is read.
    if (!*alive) return VfsGuiCallOnce(Done, false, std::string());
    // Both passphrase edits are emptied before the caller's code runs, whether the dialog was
    // confirmed or cancelled.
    WipeEdit(dialog->PassphraseEdit);
    WipeEdit(dialog->ConfirmPassphraseEdit);
    VfsGuiCallOnce(Done, OK, dialog->PrivateKeyFileEdit->Text());
  }));
}

void TVfsGenerateSSHKeysDialog::DoShow()
{
  TDvDialog::DoShow();
  // Type, size and comment are preset by now, so typing starts at the passphrase.
  PassphraseEdit->SetFocus();
}

void TVfsGenerateSSHKeysDialog::KeyTypeEditChange(void*)
{
  const TVfsSshKeyType type = KeyType();
  KeyLengthLbl->SetCaption(VtLoadResString(type == sktRSA ? SVfsKeysLength : SVfsKeysCurve));
  // An RSA length may be typed freely as well as picked; for the other types only the listed sizes
  // can be chosen.
  KeyLengthEdit->SetStyle(type == sktRSA ? csDropDown : csDropDownList);
  KeyLengthEdit->Items().Clear();
  for (const std::string& size : VfsSshKeySizes(type)) KeyLengthEdit->Items().Add(size);
  KeyLengthEdit->SetItemIndex(0);
  // The items have to be refilled before the default size is set, because a drop-down list without
  // free text can only show one of its items.
  KeyLengthEdit->SetText2(VfsSshDefaultKeySize(type));
  // The new name is worked out from the present one, the type and the settings folder, so a change
  // of type also reaches the file name.
  PrivateKeyFileEdit->ChangeText(VfsSshKeyFileForType(PrivateKeyFileEdit->Text(), type, DvSettingsPath()));
  UpdateState();
}

void TVfsGenerateSSHKeysDialog::FieldChange(void*) { UpdateState(); }

void TVfsGenerateSSHKeysDialog::PrivateKeyFileEditChange(void*)
{
  const std::string file = PrivateKeyFileEdit->Text();
  // An empty file name gives an empty caption, not a bare ".pub".
  PublicKeyFileEdit->SetCaption(file.empty() ? std::string() : file + ".pub");
  UpdateState();
}

void TVfsGenerateSSHKeysDialog::PrivateKeyFileEditBrowse(void*, const std::string& ASpec, TUiSpecKind,
                                                         const TVtBrowseModalDoneProc& ADone)
{
  TDvOpenDialog::ExecuteAsyncEx<TDvSaveDialog>(this, "", ASpec, "", "", ADone);
}

void TVfsGenerateSSHKeysDialog::UpdateState()
{
  // Called on its own line and not inside the condition below, where a false operand before it
  // would skip it: the call also updates the mismatch label.
  const bool passphrases = PasswordsAgree(PassphraseEdit, ConfirmPassphraseEdit, PassphraseMismatchLbl, false);
  // The size is checked because an RSA length can be typed by hand.
  OkBtn->SetEnabled(!Generating() && passphrases && VfsValidSshKeySize(KeyType(), KeyLengthEdit->Text()) &&
                    !PrivateKeyFileEdit->Text().empty());
}

void TVfsGenerateSSHKeysDialog::OkBtnClick(void*)
{
  // Keeps the dialog open after the click; mrOK is set later, in the completion of Generate, once
  // the files are written.
  SetModalResult(mrNone);
  // The state is worked out afresh, so the click acts on what the fields hold now and does nothing
  // during a generation.
  UpdateState();
  if (!OkBtn->Enabled()) return;
  const std::string file = PrivateKeyFileEdit->Text();
  std::string existing;
  // Both files of the pair are looked for, and those found are listed one to a line: with "/k/id"
  // and "/k/id.pub" present, the question names both.
  for (const std::string& name : {file, file + ".pub"})
    if (FileExistsOrLink(name)) existing += (existing.empty() ? "" : "\n") + name;
  if (existing.empty()) return Generate(false);
  DvMessageDlgAsync(this, Format(VtLoadResString(SVfsKeysReplace), {existing}), mtConfirmation, {mbYes, mbNo},
                    TVtModalDoneProc([this, alive = VfsGuiLifeOf(this)](bool Yes) {
                      // The answer comes later, when the dialog may be gone; alive is tested
                      // first, as Generate reads its fields.
                      if (*alive && Yes) Generate(true);
                    }));
}

// AReplace is true only after the user agreed to the replacement. The fields are read here on the
// main thread, and the worker gets its own copy of the request, so it touches no control.
void TVfsGenerateSSHKeysDialog::Generate(bool AReplace)
{
  TVfsSshKeyRequest request;
  request.Type = KeyType();
  request.Size = KeyLengthEdit->Text();
  request.Comment = CommentEdit->Text();
  request.Passphrase = PassphraseEdit->Text();
  request.PrivateKeyFile = PrivateKeyFileEdit->Text();
  request.ReplaceExisting = AReplace;
  StartGeneration(
      this, FGeneration,
      [request]() mutable {
        // The guard overwrites the worker's passphrase when the closure ends, also when the
        // generation throws.
        const auto wipe = VtOnScopeExit([&request] { DvWipeString(request.Passphrase); });
        VfsGenerateSshKeyPair(request);
      },
      [this](std::exception_ptr AError) {
        // Enables OK again for another attempt; the slot is already empty here.
        UpdateState();
        if (!AError) {
          SetModalResult(mrOK);
          return;
        }
        std::string reason;
        try {
          // Rethrown only to sort the error by its type. Handlers are tried in order, so the
          // specific one stands before the one for std::exception.
          std::rethrow_exception(AError);
        } catch (const EVfsKeyGenError& E) {
          reason = E.WriteError ? VtLoadResString(SVfsKeysWriteError)
                                : Format(VtLoadResString(SVfsKeysUnexpected), {HexCode(E.Code)});
        } catch (const std::exception& E) {
          reason = E.what();
        }
        DvMessageDlgAsync(this, VtLoadResString(SVfsKeysSaveError) + "\n" + reason, mtError, {mbOK},
                          TVtModalResultProc());
      });
  // StartGeneration returns while the worker runs on its own copy, so this one can be overwritten
  // at once.
  DvWipeString(request.Passphrase);
  // Turns OK off for as long as the generation runs.
  UpdateState();
}

// ---------------------------------------------------------------------------
// Client certificate

TVfsGenerateSSLCertDialog::TVfsGenerateSSLCertDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("VfsGenerateSSLCertDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(DesignWidth);
    int top = 12;
    KeyLengthLbl = RowLabel(this, "KeyLengthLbl", top);
    KeyLengthEdit = NewComboBox(this, "KeyLengthEdit", top, csDropDownList);
    top += RowHeight;
    ExpirationLbl = RowLabel(this, "ExpirationLbl", top);
    ExpirationEdit = new TUiDateTimePicker(this);
    ExpirationEdit->SetName("ExpirationEdit");
    ExpirationEdit->SetParent(this);
    ExpirationEdit->SetBounds(FieldLeft, top, 140, 23);
    ExpirationEdit->OnChange = VtMethod<&TVfsGenerateSSLCertDialog::FieldChange>(this);
    top += RowHeight;
    // Pointers to the fields, because the controls do not exist yet: the loop below creates them
    // and stores them through these. The names in the next table must keep the same order and
    // number, since both are read with one index.
    const std::pair<TUiLabel**, TUiEdit**> rows[] = {
        {&CommonNameLbl, &CommonNameEdit}, {&OrganizationLbl, &OrganizationEdit},
        {&OrganizationalUnitLbl, &OrganizationalUnitEdit}, {&CityLbl, &CityEdit},
        {&StateLbl, &StateEdit}, {&CountryLbl, &CountryEdit}, {&EmailLbl, &EmailEdit},
        {&PasswordLbl, &PasswordEdit}, {&ConfirmPasswordLbl, &ConfirmPasswordEdit}};
    const char* names[][2] = {{"CommonNameLbl", "CommonNameEdit"}, {"OrganizationLbl", "OrganizationEdit"},
                              {"OrganizationalUnitLbl", "OrganizationalUnitEdit"}, {"CityLbl", "CityEdit"},
                              {"StateLbl", "StateEdit"}, {"CountryLbl", "CountryEdit"}, {"EmailLbl", "EmailEdit"},
                              {"PasswordLbl", "PasswordEdit"}, {"ConfirmPasswordLbl", "ConfirmPasswordEdit"}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
      *rows[i].first = RowLabel(this, names[i][0], top);
      // Compares the addresses of the fields, not the controls, so it works before the edits are
      // created.
      const bool hidden = rows[i].second == &PasswordEdit || rows[i].second == &ConfirmPasswordEdit;
      *rows[i].second = VfsGuiNewEdit(this, names[i][1], FieldLeft, top, FieldWidth, hidden);
      (*rows[i].first)->SetFocusControl(*rows[i].second);
      top += RowHeight;
    }
    // The loop has moved on by a full row of 30; taking 4 off puts the mismatch label 26 below the
    // last edit, as in the key dialog.
    top -= 4;
    PasswordMismatchLbl = NewMismatchLabel(this, "PasswordMismatchLbl", top);
    top += 22;
    OutputFilenameLbl = RowLabel(this, "OutputFilenameLbl", top);
    OutputFilenameEdit = NewFileBar(this, "OutputFilenameEdit", top);
    top += 36;
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, top);
    SetClientHeight(top + BtnPanel->Height());
  });
  SetCaption(VtLoadResString(SVfsCertCaption));
  KeyLengthLbl->SetCaption(VtLoadResString(SVfsKeysLength));
  KeyLengthLbl->SetFocusControl(KeyLengthEdit);
  ExpirationLbl->SetCaption(VtLoadResString(SVfsCertExpiration));
  ExpirationLbl->SetFocusControl(ExpirationEdit);
  CommonNameLbl->SetCaption(VtLoadResString(SVfsCertCommonName));
  OrganizationLbl->SetCaption(VtLoadResString(SVfsCertOrganization));
  OrganizationalUnitLbl->SetCaption(VtLoadResString(SVfsCertUnit));
  CityLbl->SetCaption(VtLoadResString(SVfsCertCity));
  StateLbl->SetCaption(VtLoadResString(SVfsCertState));
  CountryLbl->SetCaption(VtLoadResString(SVfsCertCountry));
  EmailLbl->SetCaption(VtLoadResString(SVfsCertEmail));
  PasswordLbl->SetCaption(VtLoadResString(SVfsCertPassword));
  ConfirmPasswordLbl->SetCaption(VtLoadResString(SVfsCertConfirm));
  PasswordMismatchLbl->SetCaption(VtLoadResString(SVfsCertMismatch));
  OutputFilenameLbl->SetCaption(VtLoadResString(SVfsCertOutput));
  OutputFilenameLbl->SetFocusControl(OutputFilenameEdit);
  OkBtn->SetCaption(VtLoadResString(SVfsKeysGenerate));

  // The certificate's key is RSA, so it shares the list of RSA sizes with the key dialog.
  for (const std::string& size : VfsSshKeySizes(sktRSA)) KeyLengthEdit->Items().Add(size);
  KeyLengthEdit->SetItemIndex(0);
  OrganizationalUnitEdit->SetText(VtLoadResString(SVfsCertUnitDefault));
  // A certificate names the country by a two-letter code; UpdateState checks the text itself.
  CountryEdit->SetMaxLength(2);
  for (TUiEdit* edit : {CommonNameEdit, OrganizationEdit, OrganizationalUnitEdit, CityEdit, StateEdit, CountryEdit,
                        EmailEdit, PasswordEdit, ConfirmPasswordEdit})
    edit->OnChange = VtMethod<&TVfsGenerateSSLCertDialog::FieldChange>(this);
  OutputFilenameEdit->SetOnChange(VtMethod<&TVfsGenerateSSLCertDialog::FieldChange>(this));
  OutputFilenameEdit->SetOnBrowse(VtMethod<&TVfsGenerateSSLCertDialog::OutputFilenameEditBrowse>(this));
  OkBtn->OnClick = VtMethod<&TVfsGenerateSSLCertDialog::OkBtnClick>(this);
}

// Empties the slot and then waits for the worker, as the key dialog's destructor does.
TVfsGenerateSSLCertDialog::~TVfsGenerateSSLCertDialog()
{
  if (const std::shared_ptr<TVfsGuiGeneration> generation = std::move(FGeneration)) generation->Thread->WaitFor();
}

void TVfsGenerateSSLCertDialog::ShowModalAsyncEx(TComponent* AOwner, TVfsGenerateSSLCertModalDoneProc Done)
{
  auto* dialog = new TVfsGenerateSSLCertDialog(AOwner);
  dialog->Autorelease();
  // Follows the key dialog: false and an empty path for a dialog that was freed, else the
  // passwords are emptied before Done gets the result.
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, alive = VfsGuiLifeOf(dialog), Done = std::move(Done)](bool OK) mutable {
    if (!*alive) return VfsGuiCallOnce(Done, false, std::string());
    WipeEdit(dialog->PasswordEdit);
    WipeEdit(dialog->ConfirmPasswordEdit);
    VfsGuiCallOnce(Done, OK, dialog->OutputFilenameEdit->Text());
  }));
}

void TVfsGenerateSSLCertDialog::DoShow()
{
  TDvDialog::DoShow();
  // Today in five years.
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_year += 5;
  // Lets mktime find out whether daylight saving applies on the new date, instead of keeping
  // today's setting.
  local.tm_isdst = -1;
  std::mktime(&local);  // 29 February becomes 1 March
  // tm counts years from 1900 and months from 0: tm_year 130 with tm_mon 5 is June 2030.
  ExpirationEdit->SetDate(VtEncodeDateTime(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, 0, 0, 0, 0));
  // The address is filled in only when there is a default profile, which is refreshed before it is
  // read.
  if (FtpDefaultProfile) {
    FtpDefaultProfile->Refresh();
    EmailEdit->SetText(FtpDefaultProfile->Global().EmailAddress());
  }
  OutputFilenameEdit->SetText(DvSettingsPath() + VfsClientCertFileName);
  UpdateState();
  CommonNameEdit->SetFocus();
}

void TVfsGenerateSSLCertDialog::FieldChange(void*) { UpdateState(); }

void TVfsGenerateSSLCertDialog::OutputFilenameEditBrowse(void*, const std::string& ASpec, TUiSpecKind,
                                                         const TVtBrowseModalDoneProc& ADone)
{
  TDvOpenDialog::ExecuteAsyncEx<TDvSaveDialog>(this, "pfx", ASpec, FilterOf(VtLoadResString(SVfsCertFilesDesc), "*.pfx"),
                                               "", ADone);
}

void TVfsGenerateSSLCertDialog::UpdateState()
{
  // Valid until today's end at least.
  bool filled = !OutputFilenameEdit->Text().empty() && VfsValidCountryCode(CountryEdit->Text()) &&
                ExpirationEdit->Date() >= VtDate();
  for (TUiEdit* edit : {CommonNameEdit, OrganizationEdit, OrganizationalUnitEdit, CityEdit, StateEdit, EmailEdit})
    filled = filled && !edit->Text().empty();
  // Kept out of the && chain so that the mismatch label follows the edits even while other fields
  // are empty. Unlike the key's passphrase, the password must be filled.
  const bool passwords = PasswordsAgree(PasswordEdit, ConfirmPasswordEdit, PasswordMismatchLbl, true);
  OkBtn->SetEnabled(!Generating() && filled && passwords);
}

void TVfsGenerateSSLCertDialog::OkBtnClick(void*)
{
  // As in the key dialog, the click itself does not close the form; a successful generation does.
  SetModalResult(mrNone);
  UpdateState();
  if (!OkBtn->Enabled()) return;
  const std::string file = OutputFilenameEdit->Text();
  if (!FileExistsOrLink(file)) return Generate(false);
  DvMessageDlgAsync(this, Format(VtLoadResString(SVfsKeysReplace), {file}), mtConfirmation, {mbYes, mbNo},
                    TVtModalDoneProc([this, alive = VfsGuiLifeOf(this)](bool Yes) {
                      if (*alive && Yes) Generate(true);
                    }));
}

void TVfsGenerateSSLCertDialog::Generate(bool AReplace)
{
  TVfsClientCertRequest request;
  // The box is a drop-down list, so its text is one of the listed sizes; stoi would throw on a
  // text that does not start with a number.
  request.KeyBits = std::stoi(KeyLengthEdit->Text());
  // The end of the chosen day, local time.
  const TDateTime end = ExpirationEdit->Date() + (86399.0 / 86400.0);
  request.NotAfter = static_cast<std::time_t>(VtTimeToUnixTime(VtLocalTimeToUTC(DateTimeToVtTime(end))));
  request.CommonName = CommonNameEdit->Text();
  request.Organization = OrganizationEdit->Text();
  request.OrganizationalUnit = OrganizationalUnitEdit->Text();
  request.Locality = CityEdit->Text();
  request.StateOrProvince = StateEdit->Text();
  request.Country = CountryEdit->Text();
  request.EmailAddress = EmailEdit->Text();
  request.Password = PasswordEdit->Text();
  request.FileName = OutputFilenameEdit->Text();
  request.ReplaceExisting = AReplace;
  StartGeneration(
      this, FGeneration,
      [request]() mutable {
        // Overwrites the worker's password on success and on failure alike.
        const auto wipe = VtOnScopeExit([&request] { DvWipeString(request.Password); });
        VfsGenerateClientCertificate(request);
      },
      [this](std::exception_ptr AError) {
        UpdateState();
        if (!AError) {
          // Closes the dialog with success, upon which the modal completion passes the file name
          // to the caller.
          SetModalResult(mrOK);
          return;
        }
        std::string reason;
        try {
          std::rethrow_exception(AError);
        } catch (const std::exception& E) {
          reason = E.what();
        }
        // No modal result is set on this path, so the dialog stays open with its entries.
        DvMessageDlgAsync(this, VtLoadResString(SVfsCertWriteError) + "\n" + reason, mtError, {mbOK},
                          TVtModalResultProc());
      });
  DvWipeString(request.Password);
  UpdateState();
}
