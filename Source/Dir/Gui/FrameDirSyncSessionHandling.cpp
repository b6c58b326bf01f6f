/*
 * Builds the page's controls in code and carries six switches and a refresh interval between them
 * and the session's sync rules. Init fills the controls from the rules and Apply writes them back;
 * both go through Rules() and do nothing when it yields null. The rules hold the interval in
 * seconds while the spin edit shows minutes, so the two methods convert in opposite directions.
 * Edits by the user only raise the change notice: the rules keep their old values until Apply, and
 * DirConfirmCancelOps relies on that difference.
 */
#include "FrameDirSyncSessionHandling.h"

#include "DirPageControls.h"
#include "DirSyncRules.h"
#include "DvSessions.h"
#include "UiButtons.h"
#include "UiControls.h"
#include "UiEdits.h"

#include <algorithm>

constinit const TSettingsFrameClassRec TDirSyncSessionHandlingFrame::ClassRec =
    SettingsFrameClassRecOf<TDirSyncSessionHandlingFrame>("TDirSyncSessionHandlingFrame");

namespace {
inline constexpr TVtResourceString SSyncHdlDirHandling{"framedirsyncsessionhandling.sdirhandling", "Folder handling:"};
inline constexpr TVtResourceString SSyncHdlEmptyFolders{"framedirsyncsessionhandling.semptyfolders",
                                                        "Sync &empty folders"};
inline constexpr TVtResourceString SSyncHdlExpandAll{"framedirsyncsessionhandling.sexpandall",
                                                     "E&xpand subfolders when loading session"};
inline constexpr TVtResourceString SSyncHdlArchives{"framedirsyncsessionhandling.sarchives",
                                                    "Sync within archi&ves (e.g. zip files)"};
inline constexpr TVtResourceString SSyncHdlFileHandling{"framedirsyncsessionhandling.sfilehandling", "File handling:"};
inline constexpr TVtResourceString SSyncHdlRecycle{"framedirsyncsessionhandling.srecycle",
                                                   "De&lete to trash if possible"};
inline constexpr TVtResourceString SSyncHdlTouch{"framedirsyncsessionhandling.stouch",
                                                 "&Touch local files when copying to an FTP site"};
inline constexpr TVtResourceString SSyncHdlSymLinks{"framedirsyncsessionhandling.ssymlinks", "Follow s&ymbolic links"};
inline constexpr TVtResourceString SSyncHdlRefresh{"framedirsyncsessionhandling.srefresh", "Automatic &refresh:"};
inline constexpr TVtResourceString SSyncHdlMinutes{"framedirsyncsessionhandling.sminutes", "minutes"};
using SyncHdlR = TDirSyncRules;
}  // namespace

// 300 gives 5 and 0 stays 0, but 90 leaves a remainder of 30 and gives 1, so Init followed by
// Apply turns a stored 90 into 60.
std::int32_t DirSyncRefreshMinutes(std::int32_t Seconds) { return Seconds % 60 == 0 ? Seconds / 60 : 1; }

TDirSyncSessionHandlingFrame::TDirSyncSessionHandlingFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(SDirSyncHandlingCaption));
  SetHelpKeyword("SessionDirSyncHandling");
  // One handler serves the six boxes and the spin edit.
  const TNotifyEvent changed = VtMethod<&TDirSyncSessionHandlingFrame::SomethingChangedClick>(this);
  const auto label = [&](const char* Name, int Left, int Top, const TVtResourceString& Text) {
    auto* l = DirPageMake<TUiLabel>(this, this, Name, Left, Top, 300, 16);
    l->SetCaption(VtLoadResString(Text));
    return l;
  };
  const auto check = [&](const char* Name, int Top, const TVtResourceString& Text) {
    auto* c = DirPageMake<TUiCheckBox>(this, this, Name, 16, Top, 384, 20);
    c->SetCaption(VtLoadResString(Text));
    c->OnClick = changed;
    return c;
  };
  const auto bevel = [&](const char* Name, int Top) {
    auto* b = DirPageMake<TUiBevel>(this, this, Name, 8, Top, 409, 2);
    b->SetShape(bsTopLine);
    return b;
  };
  DirHandlingLbl = label("DirHandlingLbl", 8, 8, SSyncHdlDirHandling);
  SyncEmptyFoldersEdit = check("SyncEmptyFoldersEdit", 28, SSyncHdlEmptyFolders);
  ExpandAllOnLoadEdit = check("ExpandAllOnLoadEdit", 50, SSyncHdlExpandAll);
  ArchiveAsFolderEdit = check("ArchiveAsFolderEdit", 72, SSyncHdlArchives);
  FileHandlingBevel = bevel("FileHandlingBevel", 104);
  FileHandlingLbl = label("FileHandlingLbl", 8, 112, SSyncHdlFileHandling);
  UseRecycleBinEdit = check("UseRecycleBinEdit", 132, SSyncHdlRecycle);
  TouchLocalOnUploadEdit = check("TouchLocalOnUploadEdit", 154, SSyncHdlTouch);
  FollowSymLinksEdit = check("FollowSymLinksEdit", 176, SSyncHdlSymLinks);
  RefreshBevel = bevel("RefreshBevel", 208);
  RefreshLbl = label("RefreshLbl", 8, 222, SSyncHdlRefresh);
  // Made 300 wide from 8, the label would reach 308, across the spin edit at 150; auto-sizing fits
  // it to its caption instead.
  RefreshLbl->SetAutoSize(true);
  RefreshIntervalEdit = DirPageMake<TUiSpinEdit>(this, this, "RefreshIntervalEdit", 150, 218, 64, 24);
  // The limit and the four-character length agree: 9999 is the largest entry, and its 599940
  // seconds still fit a 32-bit integer.
  RefreshIntervalEdit->SetMax(9999);
  RefreshIntervalEdit->SetMaxLength(4);
  RefreshIntervalEdit->OnChange = changed;
  // A label takes no focus itself, so its accelerator letter leads to the spin edit.
  RefreshLbl->SetFocusControl(RefreshIntervalEdit);
  RefreshMinutesLbl = label("RefreshMinutesLbl", 220, 222, SSyncHdlMinutes);
}

// Null without a session, and also when the session's rules are of another type, because the cast
// is checked at run time. Callers must test the result.
TDirSyncRules* TDirSyncSessionHandlingFrame::Rules() const
{
  TSession* session = GetSession();
  return session ? dynamic_cast<TDirSyncRules*>(&session->Rules()) : nullptr;
}

void TDirSyncSessionHandlingFrame::Init()
{
  TDirSyncRules* rules = Rules();
  if (!rules) return;
  SyncEmptyFoldersEdit->SetChecked2(rules->SyncEmptyFolders());
  ExpandAllOnLoadEdit->SetChecked2(rules->ExpandAllOnLoad());
  ArchiveAsFolderEdit->SetChecked2(rules->ArchiveAsFolder());
  UseRecycleBinEdit->SetChecked2(rules->UseRecycleBin());
  TouchLocalOnUploadEdit->SetChecked2(rules->TouchLocalOnUpload());
  FollowSymLinksEdit->SetChecked2(rules->FollowSymLinks());
  RefreshIntervalEdit->SetPosition(DirSyncRefreshMinutes(rules->RefreshInterval()));
}

void TDirSyncSessionHandlingFrame::Apply()
{
  TDirSyncRules* rules = Rules();
  if (!rules) return;
  rules->SetSyncEmptyFolders(SyncEmptyFoldersEdit->Checked());
  rules->SetBools(SyncHdlR::ipExpandAllOnLoad, ExpandAllOnLoadEdit->Checked());
  rules->SetArchiveAsFolder(ArchiveAsFolderEdit->Checked());
  rules->SetUseRecycleBin(UseRecycleBinEdit->Checked());
  rules->SetBools(SyncHdlR::ipTouchLocalOnUpload, TouchLocalOnUploadEdit->Checked());
  rules->SetBools(SyncHdlR::ipFollowSymLinks, FollowSymLinksEdit->Checked());
  // Turns minutes back into seconds, the reverse of DirSyncRefreshMinutes: 5 is stored as 300, and
  // 0 stays 0.
  rules->SetRefreshInterval(RefreshIntervalEdit->Position() * 60);
}

// Must be asked before Apply, which stores the box in the rules and so removes the difference.
// Without sync rules there is nothing to compare and the answer is false.
bool TDirSyncSessionHandlingFrame::DirConfirmCancelOps()
{
  TDirSyncRules* rules = Rules();
  return rules && ArchiveAsFolderEdit->Checked() != rules->ArchiveAsFolder();
}

void TDirSyncSessionHandlingFrame::Resize()
{
  TSettingsFrameOf::Resize();
  // A resize can arrive before the constructor has made the bevels. RefreshBevel is the later of
  // the two, so testing it covers both.
  if (!RefreshBevel) return;
  // Keeps a right margin equal to the left one: unscaled, a client width of 425 gives 425 - 8 - 8
  // = 409, the width they are made with. The lower bound of 0 keeps a very narrow page from giving
  // a negative width.
  for (TUiBevel* b : {FileHandlingBevel, RefreshBevel})
    b->SetWidth(std::max(0, ClientWidth() - ScaleValue(this, 8) - b->Left()));
}
