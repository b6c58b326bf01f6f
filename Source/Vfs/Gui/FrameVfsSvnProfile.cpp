/*
 * Lets the user edit, browse and log in to Subversion repositories, and keeps any password typed
 * inside a URL out of the text that is saved or shown. Init and Apply move the saved profile's
 * fields to and from the edits, while SetSpec and GetSpec do the same for a Quick Connect
 * location. A typed password goes to the unstored password of the profile or, through
 * PassPasswordOn, of the resource that will serve the location, and that must happen before the
 * browse frame opens it. At the end, the pages are registered and the Subversion and S3 login
 * dialogs are installed as callbacks.
 */
#include "FrameVfsSvnProfile.h"

#include "DlgVfsForms.h"
#include "DlgVfsPrompts.h"
#include "FrameVfsCloudProfile.h"
#include "FrameVfsPageControls.h"

#include "DvProfiles.h"
#include "FrameProfileBrowseRemote.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiPanels.h"
#include "UiTreeView.h"
#include "VfsManagerImpl.h"
#include "VfsRemotePrompts.h"
#include "VfsSvn.h"
#include "VtHTTPSClient.h"
#include "VtScopeGuard.h"

#include <algorithm>

// Both records are constant-initialised, so their addresses can be used by other static
// initialisers, whatever order the program starts them in.
constinit const TProfileFrameClassRec TVfsSVNProfileGeneralFrame::ClassRec =
    ProfileFrameClassRecOf<TVfsSVNProfileGeneralFrame>("TVfsSVNProfileGeneralFrame");
constinit const TProfileFrameClassRec TVfsSVNProfileUnnamedFrame::ClassRec =
    ProfileFrameClassRecOf<TVfsSVNProfileUnnamedFrame>("TVfsSVNProfileUnnamedFrame");

namespace {

// The password of a typed URL; empty when it names none.
std::string SvnTypedPassword(const std::string& AURL)
{
  std::string password;
  VtParseURL(AURL, nullptr, nullptr, &password);
  return password;
}

// A typed URL without its password (the user name stays).
std::string SvnWithoutPassword(const std::string& AURL)
{
  // A URL without a password comes back exactly as typed instead of going through
  // VtURLWithoutPassword.
  return SvnTypedPassword(AURL).empty() ? AURL : VtURLWithoutPassword(AURL);
}

}  // namespace

// ---------------------------------------------------------------------------
// Login dialog

TVfsSVNLoginDialog::TVfsSVNLoginDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("VfsSVNLoginDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsDialog);
    SetClientWidth(435);
    SpecLbl = VfsGuiNewLabel(this, "SpecLbl", 12, 12, 411);
    SpecPanel = new TUiPanel(this);
    SpecPanel->SetName("SpecPanel");
    SpecPanel->SetParent(this);
    SpecPanel->SetBounds(12, 30, 411, 24);
    SpecPanel->SetBevelOuter(bvLowered);
    SpecPanel->SetAlignment(taLeftJustify);
    UsernameLbl = VfsGuiNewLabel(this, "UsernameLbl", 12, 64, 411);
    UsernameEdit = VfsGuiNewEdit(this, "UsernameEdit", 12, 82, 411, false);
    UsernameLbl->SetFocusControl(UsernameEdit);
    PasswordLbl = VfsGuiNewLabel(this, "PasswordLbl", 12, 114, 411);
    PasswordEdit = VfsGuiNewEdit(this, "PasswordEdit", 12, 132, 411, true);
    PasswordLbl->SetFocusControl(PasswordEdit);
    SavePasswordEdit = new TUiCheckBox(this);
    SavePasswordEdit->SetName("SavePasswordEdit");
    SavePasswordEdit->SetParent(this);
    SavePasswordEdit->SetBounds(12, 164, 411, 19);
    // The row starts at 188, five pixels below the check box (164 + 19 = 183). AddOkCancelRow also
    // fills BtnPanel, so the client height can only be computed after it.
    AddOkCancelRow(BtnPanel, OkBtn, CancelBtn, 188);
    SetClientHeight(188 + BtnPanel->Height());
  });
  SetCaption(VtLoadResString(SVfsSvnLoginCaption));
  SpecLbl->SetCaption(VtLoadResString(SVfsFtpLoginSite));
  UsernameLbl->SetCaption(VtLoadResString(SVfsLoginUsername));
  PasswordLbl->SetCaption(VtLoadResString(SVfsLoginPassword));
  SavePasswordEdit->SetCaption(VtLoadResString(SVfsFtpLoginSavePassword));
  // This can remove the check box and leave SavePasswordEdit null, so it comes after the caption
  // is set, and later uses must test the pointer.
  if (!IsDummy()) VfsGuiRemoveSavePasswordEditIfDisabled(SavePasswordEdit);
}

void TVfsSVNLoginDialog::ShowModalAsyncEx(TComponent* AOwner, const std::string& Site, const std::string& Username,
                                          bool SavePassword, TVfsSVNLoginDoneProc Done)
{
  auto* dialog = new TVfsSVNLoginDialog(AOwner);
  dialog->Autorelease();
  dialog->SpecPanel->SetCaption(VfsGuiServerText(Site));
  dialog->UsernameEdit->SetText(Username);
  if (dialog->SavePasswordEdit) dialog->SavePasswordEdit->SetChecked2(SavePassword);
  // The dialog may be gone by the time this runs, for example with its owner. The captured life
  // flag is therefore tested before the first use of the dialog pointer, and Done is then answered
  // as a cancel.
  dialog->ShowModalAsync(TVtModalDoneProc([dialog, alive = VfsGuiLifeOf(dialog), Done = std::move(Done)](bool OK) mutable {
    if (!*alive) return VfsGuiCallOnce(Done, false, std::string(), std::string(), false);
    // The password exists here only for the length of the callback: the edit is emptied before
    // Done runs and the local copy is wiped on every way out. Done must copy what it wants to
    // keep. It must also look at OK first, because after a cancel the typed name and password are
    // still passed.
    std::string password = dialog->PasswordEdit->Text();
    const auto wipe = VtOnScopeExit([&password] { DvWipeString(password); });
    dialog->PasswordEdit->SetText({});
    const bool save = dialog->SavePasswordEdit && dialog->SavePasswordEdit->Checked();
    VfsGuiCallOnce(Done, OK, dialog->UsernameEdit->Text(), password, save);
  }));
}

void TVfsSVNLoginDialog::DoShow()
{
  // The focus goes to the first field that still needs input: the user name when it is blank,
  // otherwise the password.
  TDvDialog::DoShow();
  (UsernameEdit->Text().empty() ? UsernameEdit : PasswordEdit)->SetFocus();
}

// ---------------------------------------------------------------------------
// Profile page

TVfsSVNProfileGeneralFrame::TVfsSVNProfileGeneralFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(SVfsSvnGeneralCaption));
  SetHelpKeyword("ProfileSVN");
  // DoResize returns early while BrowseFrame is null, so a resize raised here, before the child
  // controls exist, does nothing to them.
  SetBounds(0, 0, 320, 330);
  const TNotifyEvent changed = VtMethod<&TVfsSVNProfileGeneralFrame::SomethingChangedClick>(this);

  SpecPanel = VfsPagePanel(this, this, "SpecPanel", alTop, 108);
  URLLbl = VfsPageLabel(SpecPanel, this, "URLLbl", 8, 8, 304, SVfsSvnURL);
  URLEdit = VfsPagePlace<TUiEdit>(SpecPanel, this, "URLEdit", 8, 26, 304, 24);
  URLEdit->OnChange = changed;
  URLLbl->SetFocusControl(URLEdit);
  RevisionLbl = VfsPageLabel(SpecPanel, this, "RevisionLbl", 8, 58, 304, SVfsSvnRevision);
  RevisionEdit = VfsPagePlace<TUiEdit>(SpecPanel, this, "RevisionEdit", 8, 76, 304, 24);
  RevisionEdit->OnChange = changed;
  RevisionLbl->SetFocusControl(RevisionEdit);

  PanelView = VfsPagePanelView(this, this, "PanelView");
  PanelView->SetTop(SpecPanel->Height());
  PanelView->SetAlign(alClient);
  DescriptionPanel = VfsPageNewPanel(PanelView, this, "DescriptionPanel");
  DescriptionLbl = VfsPageLabel(DescriptionPanel, this, "DescriptionLbl", 8, 4, 304, SVfsSvnDescription);
  DescriptionEdit = VfsPagePlace<TUiMemo>(DescriptionPanel, this, "DescriptionEdit", 8, 22, 304, 100);
  DescriptionEdit->SetScrollBars(ssVertical);
  DescriptionEdit->OnChange = changed;
  DescriptionLbl->SetFocusControl(DescriptionEdit);
  BrowsePanel = VfsPageNewPanel(PanelView, this, "BrowsePanel");
  BrowseBtn = VfsPagePlace<TUiButton>(BrowsePanel, this, "BrowseBtn", 8, 4, 140, 25);
  BrowseBtn->SetCaption(VtLoadResString(SVfsSvnBrowse));
  BrowseBtn->OnClick = VtMethod<&TVfsSVNProfileGeneralFrame::BrowseClick>(this);
  BrowseFrame = new TProfileBrowseRemoteFrame(this);
  BrowseFrame->SetName("BrowseFrame");
  BrowseFrame->SetParent(BrowsePanel);
  BrowseFrame->SetBounds(8, 36, 304, 100);
  // The General page; the Quick Connect page's constructor shows the
  // browse panel instead.
  DescriptionPanel->SetVisible(true);
}

TVfsSVNProfileUnnamedFrame::TVfsSVNProfileUnnamedFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  // Nothing can be browsed until a location is set, so the tree starts disabled. SetSpec and
  // BrowseClick enable it.
  BrowseFrame->TreeView->SetEnabled(false);
  BrowseFrame->UseSchemeSpec = true;
  BrowsePanel->SetVisible(true);
  // Only this page listens to the browse frame. On the General page the browse panel stays hidden
  // and a selection there would mean nothing.
  BrowseFrame->OnChange = VtMethod<&TVfsSVNProfileGeneralFrame::SomethingChangedClick>(this);
  EnableControls();
}

TVtPersistentClass TVfsSVNProfileGeneralFrame::ProfileClass() { return &TSVNProfile::ClassRec; }

TProfileFrameClass TVfsSVNProfileGeneralFrame::UnnamedFrameClass() { return &TVfsSVNProfileUnnamedFrame::ClassRec; }

// Decided by the class of the object, so a page derived from the Quick Connect page counts as
// well.
bool TVfsSVNProfileGeneralFrame::IsQuickConnect() const
{
  return ClassType()->InheritsFrom(&TVfsSVNProfileUnnamedFrame::ClassRec);
}

void TVfsSVNProfileGeneralFrame::Init()
{
  // With no profile, or one of another class, the edits stay as they are; Apply likewise writes
  // nothing.
  auto* profile = dynamic_cast<TSVNProfile*>(Profile());
  if (!profile) return;
  URLEdit->SetText(profile->URL);
  RevisionEdit->SetText(profile->Revision);
  DescriptionEdit->SetText(profile->Description().Text());
  // The caret goes to the start, so a long description shows its first lines.
  DescriptionEdit->SetSelStart(0);
  DescriptionEdit->SetSelLength(0);
}

void TVfsSVNProfileGeneralFrame::Apply()
{
  auto* profile = dynamic_cast<TSVNProfile*>(Profile());
  if (!profile) return;
  const std::string typed = URLEdit->Text();
  std::string password = SvnTypedPassword(typed);
  const auto wipe = VtOnScopeExit([&password] { DvWipeString(password); });
  profile->URL = SvnWithoutPassword(typed);
  // The profile's password is replaced only when the URL names one. Applying a URL without a
  // password keeps the password the profile already holds. For a URL with ann:pw@ in it, the
  // stored URL keeps ann@ and pw goes to Password.
  if (!password.empty()) {
    // The old password is wiped first, because a plain assignment could leave its bytes behind in
    // the released or partly overwritten buffer.
    DvWipeString(profile->Password);
    profile->Password = password;
  }
  profile->Revision = RevisionEdit->Text();
  profile->Description().SetText(DescriptionEdit->Text());
}

std::string TVfsSVNProfileGeneralFrame::GetSpec()
{
  // A folder picked in the browse frame wins over the typed URL. Code that needs the typed
  // location must therefore empty the browse frame first, as BrowseClick does.
  if (!BrowseFrame->Spec().empty()) return BrowseFrame->Spec();
  if (URLEdit->Text().empty()) return {};
  return SvnEncodeSpec(SvnWithoutPassword(URLEdit->Text()), "", RevisionEdit->Text());
}

void TVfsSVNProfileGeneralFrame::SetSpec(const std::string& ASpec)
{
  TProfileFrame::SetSpec(ASpec);
  std::string url, revision, password;
  const auto wipe = VtOnScopeExit([&password] { DvWipeString(password); });
  std::string spec = ASpec;
  // A spec that does not parse clears both fields and is replaced by an empty one, which leaves
  // the browse tree disabled below.
  if (SvnParseSpec(ASpec, &url, nullptr, nullptr, &revision, nullptr, &password)) {
    URLEdit->SetText(url);
    RevisionEdit->SetText(revision);
  } else {
    URLEdit->SetText({});
    RevisionEdit->SetText({});
    spec.clear();
  }
  // The frame never sees a password; the resource that serves the spec gets it.
  if (!password.empty()) {
    // The password is taken out of the spec and given to the resource before the browse frame
    // opens the location; otherwise the first connection would be made without it.
    spec = VtURLWithoutPassword(spec);
    PassPasswordOn(spec, password);
  }
  // This follows the filling of the edits because their change handler, SomethingChangedClick,
  // empties the browse frame and disables its tree. Done earlier, the location set here could be
  // lost.
  BrowseFrame->TreeView->SetEnabled(true);
  BrowseFrame->SetSpec(spec);
  BrowseFrame->TreeView->SetEnabled(!spec.empty());
  EnableControls();
}

void TVfsSVNProfileGeneralFrame::PassPasswordOn(const std::string& ASpec, const std::string& APassword)
{
  if (ASpec.empty() || APassword.empty()) return;
  std::string spec = ASpec;
  IVfsEntryExRef root;
  try {
    // The password reaches the browse frame through the resource serving this root, not through
    // the spec, so a root of any other resource type is left alone.
    root = VfsManager()->GetRootEntry(spec);
  } catch (const EResourceError&) {
    return;  // the browse frame reports the location it cannot open
  }
  auto* svn = root ? dynamic_cast<TVfsSVNResource*>(root->Resource()) : nullptr;
  if (!svn) return;
  DvWipeString(svn->Profile()->Password);
  svn->Profile()->Password = APassword;
}

void TVfsSVNProfileGeneralFrame::SomethingChangedClick(void* Sender)
{
  if (BrowsePanel->Visible()) {
    // An edit to the URL or revision makes the picked folder stale, and GetSpec would still prefer
    // it, so the browse frame is emptied. When the browse frame itself reports the change, its
    // selection has to stay.
    if (Sender != BrowseFrame) {
      BrowseFrame->SetSpec("");
      BrowseFrame->TreeView->SetEnabled(false);
    }
    SpecChanged();
  }
  SomethingChanged();
}

void TVfsSVNProfileGeneralFrame::BrowseClick(void* /*Sender*/)
{
  BrowseFrame->TreeView->SetEnabled(true);
  // The order matters: emptying the frame makes GetSpec return the typed URL instead of an earlier
  // selection, and the password must be with the resource before the last SetSpec opens the
  // location.
  BrowseFrame->SetSpec("");
  const std::string spec = GetSpec();
  std::string password = SvnTypedPassword(URLEdit->Text());
  const auto wipe = VtOnScopeExit([&password] { DvWipeString(password); });
  PassPasswordOn(spec, password);
  BrowseFrame->SetSpec(spec);
}

void TVfsSVNProfileGeneralFrame::EnableControls()
{
  TProfileFrame::EnableControls();
  BrowseBtn->SetEnabled(!URLEdit->Text().empty());
}

bool TVfsSVNProfileGeneralFrame::CloseQuery()
{
  if (IsQuickConnect()) {
    TCustomForm* form = BrowseFrame->GetForm();
    // OK can be pressed without browsing first, so the typed password is handed over here too. A
    // cancelled form passes nothing on.
    if (form && form->ModalResult() == mrOK) {
      std::string password = SvnTypedPassword(URLEdit->Text());
      const auto wipe = VtOnScopeExit([&password] { DvWipeString(password); });
      PassPasswordOn(GetSpec(), password);
    }
  }
  return BrowseFrame->CloseQuery();
}

void TVfsSVNProfileGeneralFrame::FreeEx(TNotifyEvent Done) { BrowseFrame->FreeEx(Done); }

void TVfsSVNProfileGeneralFrame::DoResize()
{
  TSettingsFrameOf::DoResize();
  if (!BrowseFrame) return;
  // From the page's own size: the panels are aligned to it only after this.
  const int margin = ScaleValue(this, 8);
  // Unscaled, with a client width of 320 and a margin of 8, an edit at left 8 becomes 320 - 8 - 8
  // = 304 wide. The lower bound keeps a very narrow page from producing a negative width.
  for (TUiEdit* edit : {URLEdit, RevisionEdit})
    edit->SetWidth(std::max(margin, ClientWidth() - margin - edit->Left()));
  URLLbl->SetWidth(URLEdit->Width());
  RevisionLbl->SetWidth(RevisionEdit->Width());
  const int right = ClientWidth() - margin;
  // Measured in the coordinates of the panels below SpecPanel. With a height of 330 this gives 330
  // - 108 - 8 = 214, so the memo at top 22 is 192 high and the browse frame at top 36 is 178 high.
  const int bottom = ClientHeight() - SpecPanel->Height() - margin;
  DescriptionEdit->SetBounds(DescriptionEdit->Left(), DescriptionEdit->Top(),
                             std::max(margin, right - DescriptionEdit->Left()),
                             std::max(margin, bottom - DescriptionEdit->Top()));
  BrowseFrame->SetBounds(BrowseFrame->Left(), BrowseFrame->Top(), std::max(margin, right - BrowseFrame->Left()),
                         std::max(margin, bottom - BrowseFrame->Top()));
}

// ---------------------------------------------------------------------------
// Registration and the seams

void VfsGuiRegisterSvnS3WebDAVProfilePages()
{
  static bool registered = false;
  // Without this test a second call would add the same three records to the list again.
  if (registered) return;
  registered = true;
  TProfileFrameClassList& classes = GetProfileFrameClasses();
  classes.Add(&TVfsSVNProfileGeneralFrame::ClassRec);
  classes.Add(&TVfsAmazonS3ProfileGeneralFrame::ClassRec);
  classes.Add(&TVfsWebDAVProfileGeneralFrame::ClassRec);
}

void VfsGuiInstallSvnS3Prompts()
{
  VfsSetSvnLoginDialog([](TComponent* AOwner, const TVfsSvnLoginPrompt& P, TVfsFtpLoginDone ADone) {
    TVfsSVNLoginDialog::ShowModalAsyncEx(
        AOwner, P.Site, P.UserName, P.SavePassword,
        [ADone](bool OK, const std::string& User, const std::string& Password, bool Save) {
          // The answer holds its own copy of the password, wiped as soon as ADone returns, so
          // ADone must not keep a reference to it. An empty ADone is allowed.
          TVfsSvnLoginAnswer answer{OK, User, Password, Save};
          if (ADone) ADone(answer);
          DvWipeString(answer.Password);
        });
  });
  VfsSetAmazonS3LoginDialog([](TComponent* AOwner, const TVfsAmazonS3LoginPrompt& P, TVfsAmazonS3LoginDone ADone) {
    TVfsAmazonS3LoginDialog::ShowModalAsyncEx(
        AOwner, P.Message, P.AccessKeyID, P.SecretAccessKey,
        [ADone](bool OK, const std::string& KeyID, const std::string& Secret) {
          // Same lifetime rule as for Subversion: the copied secret key lasts only until ADone
          // returns.
          TVfsAmazonS3LoginAnswer answer{OK, KeyID, Secret};
          if (ADone) ADone(answer);
          DvWipeString(answer.SecretAccessKey);
        });
  });
}

void VfsGuiUninstallSvnS3Prompts()
{
  // Empty callbacks replace the lambdas set by VfsGuiInstallSvnS3Prompts, so later login requests
  // no longer reach these dialogs.
  VfsSetSvnLoginDialog({});
  VfsSetAmazonS3LoginDialog({});
}
