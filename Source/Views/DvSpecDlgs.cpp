/*
 * Chooses between the connection profiles and a local dialog when a path field browses, and turns
 * profile paths into a title, a path and an icon. Both browse functions first settle useProfile,
 * then take the profile route only if the matching hook is set; otherwise control falls through to
 * the local dialog. The done procedure is moved into whichever route is taken, so no code after
 * that may use it.
 */
#include "DvSpecDlgs.h"

#include "DvFileDlgs.h"
#include "DvFileSession.h"
#include "DvFileSessionHelpers.h"
#include "DvProfiles.h"
#include "DvSessions.h"
#include "DvSpecStrings.h"
#include "DvState.h"
#include "VfsManagerImpl.h"
#include "VtPersistent.h"
#include "VtStrProcs.h"

#include <memory>
#include <utility>

TDvSpecBrowseProc DvProfileBrowseDlgAsync;
TDvSpecBrowseProc DvProfileFileOpenDlgAsync;

namespace {

std::string SideName(std::uint8_t ASide) { return VtLoadResString(*SFileSide[ASide]); }

std::string PanelTitle(const TVtResourceString& ATitle, const std::string& ADescription)
{
  std::string title = VtLoadResString(ATitle);
  if (!ADescription.empty()) title += " - " + ADescription;
  return title;
}

}  // namespace

void DvDirBrowse(TComponent* AOwner, const std::string& ASpec, TUiSpecKind AKind, TVtBrowseModalDoneProc ADone,
                 const TDirSide* ASide)
{
  const std::string description = ASide ? SideName(*ASide) : std::string();
  bool useProfile = false;
  if (AKind != skDefault) {
    useProfile = AKind == skProfile;
    // The explicit choice is stored before the hook is looked at, so skProfile is remembered even
    // when an empty hook leads to the local dialog.
    TDvState& state = GetDvState();
    state.SetBools(TDvState::ipBrowseUseProfile, useProfile);
    state.SetModified(true);
    state.Save(true);
  } else if (VtIsURL(ASpec) && !IsClipSpec(ASpec)) {
    useProfile = true;
  } else {
    useProfile = GetDvState().BrowseUseProfile();
  }
  if (useProfile && DvProfileBrowseDlgAsync) {
    DvProfileBrowseDlgAsync(AOwner, ASpec, description, std::move(ADone));
    return;
  }
  auto* dialog = new TDvFolderBrowseDialog(AOwner);
  dialog->Autorelease();
  dialog->SetFileName(ASpec);
  dialog->SetFilter(FilterOf(VtLoadResString(SMacArchiveDesc), VfsManager()->ArchiveMasks()));
  dialog->SetTitle(PanelTitle(SDirBrowse, description));
  // The callback reads the chosen folder through the raw dialog pointer, so the dialog must still
  // exist when it runs.
  dialog->ExecuteAsync([dialog, ADone = std::move(ADone)](bool Accepted) {
    if (ADone) ADone(Accepted, dialog->DirName());
  });
}

void DvFileOpen(TComponent* AOwner, const std::string& ASpec, TUiSpecKind AKind, TFileSession& ASession,
                TVtBrowseModalDoneProc ADone, const TFileSide* ASide)
{
  // ASide is dereferenced only after the null test; the empty description leaves the title without
  // its " - " part.
  const std::string description =
      ASession.Verb() == verbEdit || !ASide ? std::string() : SideName(static_cast<std::uint8_t>(*ASide));
  bool useProfile = AKind == skProfile;
  if (AKind == skDefault) useProfile = !IsClipSpec(ASpec) && VtIsURL(ASpec);
  if (useProfile && DvProfileFileOpenDlgAsync) {
    DvProfileFileOpenDlgAsync(AOwner, ASpec, description, std::move(ADone));
    return;
  }
  // A registry spec is no file name, so the dialog starts with an empty one.
  TDvOpenDialog::ExecuteAsyncEx(AOwner, ASession.GetOpenDefaultExt(), IsRegSpec(ASpec) ? std::string() : ASpec,
                                ASession.GetOpenFilter(), PanelTitle(SFileOpen, description), std::move(ADone));
}

void DvSpecUpdateTitles(std::int32_t& AImageIndex, std::string& ATitle, std::string& ASpec)
{
  TVtPersistentClass profileClass = nullptr;
  std::string name;
  std::string path;
  TProfileManager* profiles = VfsManager()->ProfileManager();
  TVtXMLElement* node = nullptr;
  // The order matters: parsing fills name, which NameToNode then looks up. If any step fails,
  // ASpec is still untouched and its URL scheme is tried instead.
  if (DvParseProfileSpec(ASpec, &name, &path) && profiles && profiles->NameToNode(name, node) == pnFound && node) {
    profileClass = profiles->GetProfileClass(node);
    ATitle = profiles->GetLongNames(node) + "  ";
    ASpec = path;
  } else if (const std::string scheme = VtExtractURLScheme(ASpec); !scheme.empty()) {
    profileClass = VfsManager()->GetProfileClass(scheme);
  }
  if (!profileClass) return;
  // The image index is read from an object, so a temporary one is made and freed on return; if it
  // is no TProfile, AImageIndex keeps its value.
  const std::unique_ptr<TVtPersistent> instance = profileClass->Create();
  if (const auto* profile = dynamic_cast<const TProfile*>(instance.get())) AImageIndex = profile->ImageIndex();
}
