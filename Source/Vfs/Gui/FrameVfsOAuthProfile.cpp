/*
 * Builds the settings pages for OAuth cloud profiles and the functions that create such profiles
 * by signing in first. Registration puts the page class records in the shared list, and each page
 * class hands out its creation function and profile class from there. An opened page copies
 * profile values into its controls in Init and writes the editable ones back in Apply. The Dropbox
 * page also starts a background refresh from Init, whose result returns through
 * RefreshAccountCompleted. Page and refresh hold plain pointers to each other, so whichever
 * finishes first must clear the link before it goes.
 */
#include "FrameVfsOAuthProfile.h"

#include "DvAdminPolicies.h"
#include "DvForms.h"
#include "DvJobs.h"
#include "DvMsgDlgs.h"
#include "DvProfiles.h"
#include "LclExtCtrls.h"
#include "LclGraphics.h"
#include "LclTimer.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UnixWinIcons.h"
#include "VfsCloudResource.h"
#include "VfsDropboxResourceImpl.h"
#include "VfsOneDrive.h"
#include "VtFormat.h"
#include "VtGraphicsGui.h"
#include "VtMainThread.h"
#include "VtScopeGuard.h"

#include <QImage>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

// Constant-initialised, so the records are ready before any dynamic initialiser runs. Registration
// tells pages apart by the addresses of these records.
constinit const TProfileFrameClassRec TVfsOAuthProfileGeneralFrame::ClassRec =
    ProfileFrameClassRecOf<TVfsOAuthProfileGeneralFrame>("TVfsOAuthProfileGeneralFrame");
constinit const TProfileFrameClassRec TVfsOneDriveProfileGeneralFrame::ClassRec =
    ProfileFrameClassRecOf<TVfsOneDriveProfileGeneralFrame>("TVfsOneDriveProfileGeneralFrame");
constinit const TProfileFrameClassRec TVfsDropboxProfileGeneralFrame::ClassRec =
    ProfileFrameClassRecOf<TVfsDropboxProfileGeneralFrame>("TVfsDropboxProfileGeneralFrame");

namespace {

template <class T>
T* NewControl(TWinControl* Parent, const char* Name, int Left, int Top, int Width, int Height)
{
  // Parent serves both as constructor argument and as the visual parent set below.
  auto* c = new T(Parent);
  c->SetName(Name);
  c->SetParent(Parent);
  c->SetBounds(Left, Top, Width, Height);
  return c;
}

// With Text the label is a caption whose "&" marks the shortcut letter. With nullptr it is a value
// field filled later, and shortcut marking is off so that an "&" in a person's name shows as
// typed.
TUiLabel* NewLabel(TWinControl* Parent, const char* Name, int Left, int Top, int Width, const TVtResourceString* Text)
{
  auto* label = NewControl<TUiLabel>(Parent, Name, Left, Top, Width, 16);
  label->SetAutoSize(false);
  if (Text) label->SetCaption(VtLoadResString(*Text));
  else label->SetShowAccelChar(false);
  return label;
}

// Signs a new profile of kind P in through a resource of kind R: the no-op
// job opens a connection (and with it the sign-in) while the window's events
// are served. A copy of the signed-in profile, new in Folder; nullptr when
// the sign-in failed (said in a message) or was cancelled (said nowhere).
template <class P, class R>
std::unique_ptr<TProfile> AuthorizeNewProfile(TComponent* Owner, TVtXMLElement* Folder)
{
  auto signing = std::make_unique<P>();
  signing->New();
  // Freed last: the temporary profile's secrets are wiped with it.
  auto resource = std::make_unique<R>(std::move(signing));
  bool ok = false, failed = false;
  std::string error;
  {
    // The inner block ends the context, and the job with it, while the resource the job works on
    // still exists.
    TJobContext context(Owner);
    TJob* job = context.MakeJob<TVfsOAuthNoopJob>(resource.get());
    // The sign-in's dialogs are sheets that open and close on idle passes.
    JobSetServeWhileWaiting([] {
      DvApplication->ProcessMessages();
      DvApplication->AppIdle();
    });
    // Takes the hook out again on every way out of the block, an exception included, so that later
    // job waits don't pump events through it.
    const auto served = VtOnScopeExit([] { JobSetServeWhileWaiting({}); });
    context.Run();
    context.WaitForBad();
    ok = job->Status() == jsSuccess;
    // A cancelled job is neither ok nor failed, which is what keeps it silent below.
    failed = !ok && job->Status() != jsCancelled;
    // Copied out now because the job doesn't outlive this block.
    if (failed) error = job->GetErrorString();
  }
  if (!ok) {
    // Drops the temporary profile before the message is shown, not at the end of the function.
    resource.reset();
    if (failed) DvMessageDlgAsync(Owner, VtLoadResString(SCantAuthenticate) + "\n" + error, mtError, {mbOK}, TVtModalResultProc());
    return nullptr;
  }
  auto profile = std::make_unique<P>();
  // The root folder is passed on as nullptr; any other folder goes through as it is. New runs
  // before Assign, so the signed-in values land on an already initialised profile.
  profile->New(ProfileManager && Folder == &ProfileManager->GetRoot() ? nullptr : Folder);
  profile->Assign(*resource->Profile());
  return profile;
}

std::unique_ptr<TProfile> NewOneDriveProfile(TComponent* Owner, TVtXMLElement* Folder)
{
  return AuthorizeNewProfile<TOneDriveProfile, TVfsOneDriveResource>(Owner, Folder);
}

std::unique_ptr<TProfile> NewDropboxProfile(TComponent* Owner, TVtXMLElement* Folder)
{
  std::unique_ptr<TProfile> profile = AuthorizeNewProfile<TDropboxProfile, TVfsDropboxResource>(Owner, Folder);
  // Differing root and home namespaces mark an account that belongs to a team. When they are
  // equal, or the sign-in gave no profile, nothing is changed.
  if (auto* dropbox = static_cast<TDropboxProfile*>(profile.get());
      dropbox && dropbox->Strs(TDropboxProfile::ipRootNamespaceID) != dropbox->Strs(TDropboxProfile::ipHomeNamespaceID))
    dropbox->SetPathRoot(dbprTeam);
  return profile;
}

// The busy mark: our spinner picture at its own 32 by 32.
std::unique_ptr<TBitmap> ThrobberPicture()
{
  auto bitmap = std::make_unique<TBitmap>();
  // Read once, on the first call; later calls convert the kept image into a bitmap of their own.
  static const QImage image = UnixReadImageFile(":/duvessa/vfs/Throbber.svg", QSize(32, 32));
  bitmap->SetImage(image.convertToFormat(QImage::Format_ARGB32));
  return bitmap;
}

}  // namespace

// ---------------------------------------------------------------------------
// The shared page

TVfsOAuthProfileGeneralFrame::TVfsOAuthProfileGeneralFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(SVfsOAuthGeneralCaption));
  DisplayNameLbl = NewLabel(this, "DisplayNameLbl", 8, 10, 70, &SVfsOAuthName);
  DisplayNameEdit = NewLabel(this, "DisplayNameEdit", 84, 10, 163, nullptr);
  EmailLbl = NewLabel(this, "EmailLbl", 8, 34, 70, &SVfsOAuthEmail);
  EmailEdit = NewLabel(this, "EmailEdit", 84, 34, 163, nullptr);
  DescriptionLbl = NewLabel(this, "DescriptionLbl", 8, 62, 200, &SVfsOAuthDescription);
  DescriptionEdit = NewControl<TUiMemo>(this, "DescriptionEdit", 8, 80, 239, 100);
  DescriptionEdit->SetScrollBars(ssVertical);
  DescriptionEdit->OnChange = VtMethod<&TVfsOAuthProfileGeneralFrame::SomethingChangedClick>(this);
  DescriptionLbl->SetFocusControl(DescriptionEdit);
}

void TVfsOAuthProfileGeneralFrame::Init()
{
  // The cast is unchecked: the page must only be given profiles of the OAuth kinds.
  auto& profile = static_cast<TVfsOAuthProfile&>(*Profile());
  DisplayNameEdit->SetCaption(profile.DisplayName());
  EmailEdit->SetCaption(profile.Email());
  DescriptionEdit->Lines().SetText(profile.Description().Text());
  // Puts the caret at the start of the description.
  DescriptionEdit->SetSelStart(0);
}

void TVfsOAuthProfileGeneralFrame::Apply()
{
  Profile()->Description().SetText(DescriptionEdit->Lines().Text());
}

void TVfsOAuthProfileGeneralFrame::Resize()
{
  TSettingsFrameOf::Resize();
  const int gap = ScaleValue(this, 8);
  // The controls may still be null when a resize arrives during construction. The widths run to a
  // gap of 8 before the right edge: unscaled, a client width of 255 gives the labels 255 - 84 - 8
  // = 163 and the memo 255 - 8 - 8 = 239, the sizes set in the constructor.
  for (TControl* control : {static_cast<TControl*>(DisplayNameEdit), static_cast<TControl*>(EmailEdit),
                            static_cast<TControl*>(DescriptionEdit)})
    if (control) control->SetWidth(std::max(1, ClientWidth() - control->Left() - gap));
  // The memo takes the remaining height below its own top, so a derived page can move it down and
  // still have it fitted here.
  if (DescriptionEdit) DescriptionEdit->SetHeight(std::max(ScaleValue(this, 30), ClientHeight() - gap - DescriptionEdit->Top()));
}

// ---------------------------------------------------------------------------
// OneDrive

TVfsOneDriveProfileGeneralFrame::TVfsOneDriveProfileGeneralFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  // A throwaway profile is created just to ask for its help keyword.
  SetHelpKeyword(TOneDriveProfile().HelpKeyword());
}

TProfileCreateFunc TVfsOneDriveProfileGeneralFrame::CreateFunc()
{
  return &NewOneDriveProfile;
}

TVtPersistentClass TVfsOneDriveProfileGeneralFrame::ProfileClass()
{
  return &TOneDriveProfile::ClassRec;
}

// ---------------------------------------------------------------------------
// Dropbox

TVfsDropboxProfileGeneralFrame::TVfsDropboxProfileGeneralFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetHelpKeyword(TDropboxProfile().HelpKeyword());
  PathRootLbl = NewLabel(this, "PathRootLbl", 8, 62, 200, &SVfsDropboxRootFolder);
  ThrobberImage = ThrobberPicture();
  ThrobberBox = NewControl<TPaintBox>(this, "ThrobberBox", 231, 10, 16, 16);
  ThrobberBox->SetVisible(false);
  ThrobberBox->OnPaint = VtMethod<&TVfsDropboxProfileGeneralFrame::ThrobberBoxPaint>(this);
  PathRootEdit = NewControl<TUiComboBox>(this, "PathRootEdit", 8, 80, 239, 24);
  PathRootEdit->SetStyle(csDropDownList);
  // Stays disabled until EnableControls finds more than one root to choose from.
  PathRootEdit->SetEnabled(false);
  PathRootEdit->OnChange = VtMethod<&TVfsDropboxProfileGeneralFrame::SomethingChangedClick>(this);
  PathRootLbl->SetFocusControl(PathRootEdit);
  ThrobberTimer = new TTimer(this);
  ThrobberTimer->SetName("ThrobberTimer");
  ThrobberTimer->SetEnabled(false);
  ThrobberTimer->SetOnTimer(VtMethod<&TVfsDropboxProfileGeneralFrame::ThrobberTimerTimer>(this));
  // The description below the root folder.
  DescriptionLbl->SetTop(112);
  DescriptionEdit->SetTop(130);
  // 130 + 50 ends at 180, the same bottom edge as the shared layout's 80 + 100.
  DescriptionEdit->SetHeight(50);
}

TVfsDropboxProfileGeneralFrame::~TVfsDropboxProfileGeneralFrame()
{
  // The refresh can outlive the page, so its pointer back must be cleared here, or its completion
  // would call into a destroyed page.
  CancelRefreshAccount();
}

TProfileCreateFunc TVfsDropboxProfileGeneralFrame::CreateFunc()
{
  return &NewDropboxProfile;
}

TVtPersistentClass TVfsDropboxProfileGeneralFrame::ProfileClass()
{
  return &TDropboxProfile::ClassRec;
}

void TVfsDropboxProfileGeneralFrame::Init()
{
  // Init may run again on the same page; an earlier refresh must not deliver its result into the
  // newly shown profile.
  CancelRefreshAccount();
  TSettingsFrameOf::Init();
  // The stored account details show at once, and the refresh replaces them when it succeeds.
  InitAccount();
  RefreshAccount();
}

// Fills the account labels and the root list from the profile. It runs from Init and again after a
// successful refresh, and leaves the description alone.
void TVfsDropboxProfileGeneralFrame::InitAccount()
{
  auto& profile = static_cast<TDropboxProfile&>(*Profile());
  DisplayNameEdit->SetCaption(profile.DisplayName());
  EmailEdit->SetCaption(profile.Email());
  TStrings& items = PathRootEdit->Items();
  items.BeginUpdate();
  const auto end = VtOnScopeExit([&items] { items.EndUpdate(); });
  items.Clear();
  const std::string& familiar = profile.Strs(TDropboxProfile::ipFamiliarName);
  const std::string name = familiar.empty() ? profile.DisplayName() : familiar;
  // The enum value itself travels in the item's object pointer, so nothing is allocated or freed
  // for it. Apply casts it back the same way.
  const auto value = [](TDropboxPathRoot Root) { return reinterpret_cast<void*>(static_cast<std::intptr_t>(Root)); };
  items.AddObject(Format(VtLoadResString(SVfsDropboxPersonal), {name}), value(dbprHome));
  // The personal entry is the fallback when no entry matches the stored root. For a team account
  // set to dbprTeam, the loop below finds the second entry and index becomes 1.
  int index = 0;
  if (profile.Strs(TDropboxProfile::ipRootNamespaceID) != profile.Strs(TDropboxProfile::ipHomeNamespaceID)) {
    items.AddObject(Format(VtLoadResString(SVfsDropboxTeam), {profile.Strs(TDropboxProfile::ipTeamName)}),
                    value(dbprTeam));
    for (int i = 0; i < items.Count(); ++i)
      if (items.Objects(i) == value(profile.PathRoot())) index = i;
  }
  PathRootEdit->SetItemIndex(index);
}

void TVfsDropboxProfileGeneralFrame::EnableControls()
{
  TSettingsFrameOf::EnableControls();
  PathRootEdit->SetEnabled(PathRootEdit->Items().Count() > 1);
}

void TVfsDropboxProfileGeneralFrame::Apply()
{
  TSettingsFrameOf::Apply();
  const int index = PathRootEdit->ItemIndex();
  // No selection leaves the stored root as it is.
  if (index < 0) return;
  static_cast<TDropboxProfile&>(*Profile())
      .SetPathRoot(static_cast<TDropboxPathRoot>(reinterpret_cast<std::intptr_t>(PathRootEdit->Items().Objects(index))));
}

void TVfsDropboxProfileGeneralFrame::RefreshAccount()
{
  TVtXMLElement* node = Profile()->GetNode();
  // A profile without a node has nothing stored to open a copy from, so no refresh starts and the
  // busy mark stays hidden.
  if (!node) return;
  // Not owned by the page: the callback deletes itself after completion, so the page only ever
  // clears this pointer.
  RefreshCallback = new TRefreshAccountCallback(this, node);
  ThrobberStep = 0;
  ThrobberBox->SetVisible(true);
  // 15 steps of 66 ms make one full turn in about a second.
  ThrobberTimer->SetInterval(66);
  ThrobberTimer->SetEnabled(true);
}

void TVfsDropboxProfileGeneralFrame::StopThrobber()
{
  ThrobberBox->SetVisible(false);
  ThrobberTimer->SetEnabled(false);
}

// Detaches the page from a running refresh; does nothing when there is none, so it can be called
// at any time.
void TVfsDropboxProfileGeneralFrame::CancelRefreshAccount()
{
  if (!RefreshCallback) return;
  // Cleared before Cancel, so that a completion arriving during the cancel already finds no page
  // to report to.
  RefreshCallback->Frame = nullptr;
  RefreshCallback->Cancel();
  RefreshCallback = nullptr;
  StopThrobber();
}

void TVfsDropboxProfileGeneralFrame::RefreshAccountCompleted(bool Success, TProfile& Refreshed)
{
  StopThrobber();
  // Forgotten on failure too, because the callback is about to delete itself and a later
  // CancelRefreshAccount must not touch it.
  RefreshCallback = nullptr;
  if (!Success) return;
  // Overwrites the page's whole profile, description and root included. Refreshed belongs to the
  // callback's resource, so it is copied here and not kept.
  Profile()->Assign(Refreshed);
  // The page's own description and root choice go back over the copy: the
  // user's unsaved edits survive.
  Apply();
  // Rebuilds the list from the merged profile. It may have gained or lost the team entry, so the
  // enabled state is worked out again afterwards.
  InitAccount();
  EnableControls();
}

void TVfsDropboxProfileGeneralFrame::ThrobberTimerTimer(void* /*Sender*/)
{
  // Wraps from 14 back to 0, as a fifteenth step of 24 degrees would be 360, the upright picture
  // again.
  ThrobberStep = (ThrobberStep + 1) % 15;
  ThrobberBox->Invalidate();
}

void TVfsDropboxProfileGeneralFrame::ThrobberBoxPaint(void* /*Sender*/)
{
  TCanvas& canvas = ThrobberBox->Canvas();
  const TRect box{0, 0, ThrobberBox->Width(), ThrobberBox->Height()};
  // The upright position needs no turning, so the picture is only scaled down to the box.
  if (ThrobberStep == 0) {
    canvas.StretchDraw(box, *ThrobberImage);
    return;
  }
  TBitmap turned;
  turned.SetPixelFormat(pf32bit);
  turned.SetSize(ThrobberImage->Width(), ThrobberImage->Height());
  // Turns around the picture's centre, 16, 16 for the 32 by 32 picture; step 5, for example, gives
  // 120 degrees.
  VtSmoothRotate(*ThrobberImage, turned, ThrobberImage->Width() / 2, ThrobberImage->Height() / 2,
                 static_cast<float>(ThrobberStep * 24));
  canvas.StretchDraw(box, turned);
}

void TVfsDropboxProfileGeneralFrame::Resize()
{
  TSettingsFrameOf::Resize();
  // PathRootEdit is created after ThrobberBox, so once it is set both can be used.
  if (!PathRootEdit) return;
  // Lines the list's right edge up with the name label just sized by the shared page: 84 + 163 - 8
  // = 239 in the unscaled layout.
  PathRootEdit->SetWidth(DisplayNameEdit->Left() + DisplayNameEdit->Width() - PathRootEdit->Left());
  ThrobberBox->SetLeft(ClientWidth() - ScaleValue(this, 8) - ThrobberBox->Width());
}

// ---------------------------------------------------------------------------
// The account refresh

TVfsDropboxProfileGeneralFrame::TRefreshAccountCallback::TRefreshAccountCallback(TVfsDropboxProfileGeneralFrame* AFrame,
                                                                                 TVtXMLElement* ANode)
    : Frame(AFrame)
{
  auto copy = std::make_unique<TDropboxProfile>();
  copy->Open(ANode);
  FResource = std::make_unique<TVfsDropboxResource>(std::move(copy));
  // Without an owner the context isn't tied to the page, which may close while the job still runs.
  FContext = std::make_unique<TJobContext>(nullptr);
  // Set before Run, so that no completion can be missed.
  FContext->OnCompleted = VtMethod<&TRefreshAccountCallback::ContextCompleted>(this);
  FJob = FContext->MakeJob<TVfsDropboxRefreshAccountDetailsJob>(FResource.get());
  ++FCount;
  FContext->Run();
}

TVfsDropboxProfileGeneralFrame::TRefreshAccountCallback::~TRefreshAccountCallback()
{
  // The jobs go before the resource they ran on.
  FContext.reset();
  FResource.reset();
  // Counted down last: once Count drops, this refresh's context and resource are already gone.
  --FCount;
}

void TVfsDropboxProfileGeneralFrame::TRefreshAccountCallback::Cancel()
{
  FContext->Cancel();
}

void TVfsDropboxProfileGeneralFrame::TRefreshAccountCallback::ContextCompleted(void* /*Sender*/)
{
  // With the page gone the result is dropped, but the deletion below is still queued.
  if (Frame) Frame->RefreshAccountCompleted(FJob->Status() == jsSuccess, *FResource->Profile());
  Frame = nullptr;
  // The context is still completing: it goes from a later turn of the loop.
  VtQueueOnMainThread([this] { delete this; });
}

// ---------------------------------------------------------------------------
// Registration

void VfsGuiRegisterOAuthProfilePages(const TDvAdminPolicies& Policies)
{
  TProfileFrameClassList& classes = GetProfileFrameClasses();
  // A second start-up in one process adds nothing twice.
  const auto add = [&classes](TProfileFrameClass Page) {
    for (int i = 0; i < classes.Count(); ++i)
      if (classes.Items(i) == Page) return;
    classes.Add(Page);
  };
  add(&TVfsDropboxProfileGeneralFrame::ClassRec);
  // The policy holds back the OneDrive page only; the Dropbox page above is added regardless.
  if (!Policies.GetBools(bapDisableRemoteProfiles)) add(&TVfsOneDriveProfileGeneralFrame::ClassRec);
}
