/*
 * Copies the folder-handling settings of a session's rules into check boxes, lists and a spin box,
 * and back again. The constructor builds the controls at fixed positions, Init fills them from the
 * rules and Apply writes them back; in between, edits live only in the controls. Rules() is the
 * one route to the rules, and the methods that call it do nothing when it returns null. Both lists
 * use the item position as the value, so the order of their items is part of the logic.
 */
#include "FrameDirSessionHandling.h"

#include "DirPageControls.h"
#include "DirRules.h"
#include "DvSessions.h"
#include "UiButtons.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"

#include <algorithm>
#include <limits>

// Constant-initialised, so the record is ready before any dynamic initialisation runs, whatever
// the link order.
constinit const TSettingsFrameClassRec TDirSessionHandlingFrame::ClassRec =
    SettingsFrameClassRecOf<TDirSessionHandlingFrame>("TDirSessionHandlingFrame");
constinit const TSettingsFrameClassRec TDirMergeSessionHandlingFrame::ClassRec =
    SettingsFrameClassRecOf<TDirMergeSessionHandlingFrame>("TDirMergeSessionHandlingFrame");

namespace {
// Each entry pairs a lookup key with its English text. The letter after an ampersand is the
// keyboard shortcut; no two texts on this page share one, so a new or changed caption needs a free
// letter.
inline constexpr TVtResourceString SHdlDirHandling{"framedirsessionhandling.sdirhandling", "Folder handling:"};
inline constexpr TVtResourceString SHdlAutoBuild{"framedirsessionhandling.sautobuild",
                                             "Automatically sca&n subfolders in background"};
inline constexpr TVtResourceString SHdlAutoBuildTopOrphans{"framedirsessionhandling.sautobuildtoporphans",
                                                       "Automatically scan top-level orp&han subfolders"};
inline constexpr TVtResourceString SHdlExpandAll{"framedirsessionhandling.sexpandall",
                                             "E&xpand subfolders when loading session"};
inline constexpr TVtResourceString SHdlExpandDiffs{"framedirsessionhandling.sexpanddiffs",
                                               "Only expand subfolders with di&fferences"};
inline constexpr TVtResourceString SHdlArchive{"framedirsessionhandling.sarchive", "Archi&ve handling (e.g. zip files):"};
inline constexpr TVtResourceString SHdlArchiveFiles{"framedirsessionhandling.sarchivefiles", "As files always"};
inline constexpr TVtResourceString SHdlArchiveOpened{"framedirsessionhandling.sarchiveopened", "As folders once opened"};
inline constexpr TVtResourceString SHdlArchiveFolders{"framedirsessionhandling.sarchivefolders", "As folders always"};
inline constexpr TVtResourceString SHdlFileHandling{"framedirsessionhandling.sfilehandling", "File handling:"};
inline constexpr TVtResourceString SHdlTouch{"framedirsessionhandling.stouch",
                                         "&Touch local files when copying to an FTP site"};
inline constexpr TVtResourceString SHdlSymLinks{"framedirsessionhandling.ssymlinks", "Follow s&ymbolic links"};
inline constexpr TVtResourceString SHdlRefresh{"framedirsessionhandling.srefresh", "Automatic &refresh:"};
inline constexpr TVtResourceString SHdlSeconds{"framedirsessionhandling.sseconds", "Seconds"};
inline constexpr TVtResourceString SHdlMinutes{"framedirsessionhandling.sminutes", "Minutes"};
using HdlR = TDirRules;
}  // namespace

// Whole minutes are shown as minutes, anything else stays in seconds: 120 gives 2 minutes, 90
// stays 90 seconds and 0 gives 0 minutes. Apply reverses this, turning 2 minutes back into 120.
TDirRefreshShown DirRefreshShown(std::int32_t Seconds)
{
  if (Seconds % 60 != 0) return {Seconds, false};
  return {Seconds / 60, true};
}

TDirSessionHandlingFrame::TDirSessionHandlingFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(SDirSessionHandlingCaption));
  SetHelpKeyword("SessionDirHandling");
  const TNotifyEvent changed = VtMethod<&TDirSessionHandlingFrame::SomethingChangedClick>(this);
  const auto label = [&](const char* Name, int Left, int Top, int Width, const TVtResourceString& Text) {
    auto* l = DirPageMake<TUiLabel>(this, this, Name, Left, Top, Width, 16);
    l->SetCaption(VtLoadResString(Text));
    return l;
  };
  // The width shrinks with the indent, so the right edge stays at 400 both for main boxes at 16
  // and for dependent ones at 32.
  const auto check = [&](const char* Name, int Left, int Top, const TVtResourceString& Text) {
    auto* c = DirPageMake<TUiCheckBox>(this, this, Name, Left, Top, 400 - Left, 20);
    c->SetCaption(VtLoadResString(Text));
    c->OnClick = changed;
    return c;
  };
  // The drop-down-list style allows picking but no typing, so ItemIndex alone tells what the user
  // chose.
  const auto list = [&](const char* Name, int Left, int Top, std::initializer_list<TVtResourceString> Items) {
    auto* b = DirPageMake<TUiComboBox>(this, this, Name, Left, Top, 160, 24);
    b->SetStyle(csDropDownList);
    for (const TVtResourceString& item : Items) b->Items().Add(VtLoadResString(item));
    b->OnChange = changed;
    return b;
  };
  DirHandlingLbl = label("DirHandlingLbl", 8, 8, 300, SHdlDirHandling);
  AutoBuildEdit = check("AutoBuildEdit", 16, 28, SHdlAutoBuild);
  AutoBuildTopOrphansEdit = check("AutoBuildTopOrphansEdit", 32, 50, SHdlAutoBuildTopOrphans);
  ExpandAllOnLoadEdit = check("ExpandAllOnLoadEdit", 16, 72, SHdlExpandAll);
  ExpandDiffsOnLoadEdit = check("ExpandDiffsOnLoadEdit", 32, 94, SHdlExpandDiffs);
  ArchiveHandlingLbl = label("ArchiveHandlingLbl", 16, 124, 210, SHdlArchive);
  // The items stand in the order of the TDirArchiveHandling values, because Init turns the value
  // into an index and Apply casts the index back.
  ArchiveHandlingEdit = list("ArchiveHandlingEdit", 230, 120, {SHdlArchiveFiles, SHdlArchiveOpened, SHdlArchiveFolders});
  ArchiveHandlingLbl->SetFocusControl(ArchiveHandlingEdit);
  FileHandlingBevel = DirPageMake<TUiBevel>(this, this, "FileHandlingBevel", 8, 156, 409, 2);
  FileHandlingBevel->SetShape(bsTopLine);
  FileHandlingLbl = label("FileHandlingLbl", 8, 164, 300, SHdlFileHandling);
  TouchLocalOnUploadEdit = check("TouchLocalOnUploadEdit", 16, 184, SHdlTouch);
  FollowSymLinksEdit = check("FollowSymLinksEdit", 16, 206, SHdlSymLinks);
  RefreshLbl = label("RefreshLbl", 16, 238, 130, SHdlRefresh);
  RefreshIntervalEdit = DirPageMake<TUiSpinEdit>(this, this, "RefreshIntervalEdit", 150, 234, 64, 24);
  RefreshIntervalEdit->SetMax(9999);
  RefreshIntervalEdit->SetMaxLength(4);
  RefreshIntervalEdit->OnChange = changed;
  RefreshLbl->SetFocusControl(RefreshIntervalEdit);
  RefreshGranularityEdit = list("RefreshGranularityEdit", 220, 234, {SHdlSeconds, SHdlMinutes});
  // The widths are measured only here, once both lists hold their items.
  for (TUiComboBox* b : {ArchiveHandlingEdit, RefreshGranularityEdit}) b->DetectWidth(std::numeric_limits<int>::max());
}

TDirRules* TDirSessionHandlingFrame::Rules() const
{
  TSession* session = GetSession();
  // Casting the address rather than the reference yields null for rules of another class instead
  // of throwing.
  return session ? dynamic_cast<TDirRules*>(&session->Rules()) : nullptr;
}

void TDirSessionHandlingFrame::Init()
{
  TDirRules* rules = Rules();
  if (!rules) return;
  AutoBuildEdit->SetChecked2(rules->AutoBuild());
  AutoBuildTopOrphansEdit->SetChecked2(rules->AutoBuildTopOrphans());
  ExpandAllOnLoadEdit->SetChecked2(rules->ExpandAllOnLoad());
  ExpandDiffsOnLoadEdit->SetChecked2(rules->ExpandDiffsOnLoad());
  // The list offers the first three handlings; a stored fourth shows none.
  const int archive = rules->ArchiveHandling();
  ArchiveHandlingEdit->SetItemIndex(archive < ArchiveHandlingEdit->Items().Count() ? archive : -1);
  TouchLocalOnUploadEdit->SetChecked2(rules->TouchLocalOnUpload());
  FollowSymLinksEdit->SetChecked2(rules->FollowSymLinks());
  const TDirRefreshShown shown = DirRefreshShown(rules->RefreshInterval());
  RefreshIntervalEdit->SetPosition(shown.Number);
  RefreshGranularityEdit->SetItemIndex(shown.Minutes ? 1 : 0);
}

void TDirSessionHandlingFrame::Apply()
{
  TDirRules* rules = Rules();
  if (!rules) return;
  rules->SetBools(HdlR::ipAutoBuild, AutoBuildEdit->Checked());
  rules->SetBools(HdlR::ipAutoBuildTopOrphans, AutoBuildTopOrphansEdit->Checked());
  rules->SetBools(HdlR::ipExpandAllOnLoad, ExpandAllOnLoadEdit->Checked());
  rules->SetBools(HdlR::ipExpandDiffsOnLoad, ExpandDiffsOnLoadEdit->Checked());
  // An index of -1 means the stored handling is not on the list. Skipping the write keeps that
  // stored value when the user made no choice.
  if (ArchiveHandlingEdit->ItemIndex() >= 0)
    rules->SetArchiveHandling(static_cast<TDirArchiveHandling>(ArchiveHandlingEdit->ItemIndex()));
  rules->SetBools(HdlR::ipTouchLocalOnUpload, TouchLocalOnUploadEdit->Checked());
  rules->SetBools(HdlR::ipFollowSymLinks, FollowSymLinksEdit->Checked());
  // The spin box limit of 9999 taken as minutes makes 599940 seconds, well within std::int32_t.
  const std::int32_t number = RefreshIntervalEdit->Position();
  rules->SetRefreshInterval(RefreshGranularityEdit->ItemIndex() == 1 ? number * 60 : number);
}

// A dependent box is only greyed, not cleared, when its main box is off. Its tick survives, and
// Apply still stores it.
void TDirSessionHandlingFrame::EnableControls()
{
  AutoBuildTopOrphansEdit->SetEnabled(AutoBuildEdit->Checked());
  ExpandDiffsOnLoadEdit->SetEnabled(ExpandAllOnLoadEdit->Checked());
}

// Compares the list with the rules as they stand, so the answer is meaningful only before Apply
// has stored the new handling. No selection counts as no change, in line with Apply, which then
// writes nothing.
bool TDirSessionHandlingFrame::DirConfirmCancelOps()
{
  TDirRules* rules = Rules();
  return rules && ArchiveHandlingEdit->ItemIndex() >= 0 &&
         ArchiveHandlingEdit->ItemIndex() != static_cast<int>(rules->ArchiveHandling());
}

void TDirSessionHandlingFrame::ChangeScale(int M, int D)
{
  TSettingsFrameOf::ChangeScale(M, D);
  // The lists are measured after the base class has rescaled the page. The null test covers a call
  // that comes before the constructor has made them.
  for (TUiComboBox* b : {ArchiveHandlingEdit, RefreshGranularityEdit})
    if (b) b->DetectWidth(std::numeric_limits<int>::max());
}

void TDirSessionHandlingFrame::Resize()
{
  TSettingsFrameOf::Resize();
  if (!FileHandlingBevel) return;
  // Keeps a margin of 8 on the right: at a scale of 1, a client width of 425 gives 425 - 8 - 8 =
  // 409, the width set in the constructor. The lower limit of 0 stops a very narrow page from
  // giving a negative width.
  FileHandlingBevel->SetWidth(std::max(0, ClientWidth() - ScaleValue(this, 8) - FileHandlingBevel->Left()));
}

TDirMergeSessionHandlingFrame::TDirMergeSessionHandlingFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  // Runs after the base constructor, so it replaces the keyword set there.
  SetHelpKeyword("SessionDirMergeHandling");
}
