// What a path field's Browse button opens: the local file system's dialog
// (DvFileDlgs.h) or the connection-profile browser, which also reaches
// remote places and archives; and the title and icon a path field shows for
// a profile path or a URL.
//
// The profile browsers belong to the profile dialogs, which set the two
// hooks when they start; an empty hook opens the local dialog instead.
// Folder browsing remembers the kind last chosen explicitly in the program
// state (BrowseUseProfile, saved at once).
#pragma once

#include "DvSessions.h"
#include "UiSpecCtrls.h"
#include "VtClasses.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <functional>
#include <string>

class TComponent;
class TFileSession;

inline constexpr TVtResourceString SDirBrowse{"dvspecdlgs.sdirbrowse", "Browse File System"};
inline constexpr TVtResourceString SFileOpen{"dvspecdlgs.sfileopen", "Open File on File System"};

// (owner, spec, description, done procedure with (accepted, chosen path)).
using TDvSpecBrowseProc = std::function<void(TComponent* AOwner, const std::string& ASpec,
                                             const std::string& ADescription, TVtBrowseModalDoneProc ADone)>;

// Browse for a folder, and open a file, through the profiles.
extern TDvSpecBrowseProc DvProfileBrowseDlgAsync;
extern TDvSpecBrowseProc DvProfileFileOpenDlgAsync;

// Lets the user choose a folder for ASpec: skProfile the profile browser,
// skLocal and skReg the local dialog (both remembered); skDefault a URL
// (other than the clipboard and pipe specs) the profile browser, else the
// remembered kind. The local dialog also takes archives. ASide names the
// folder-session side in the title, or nullptr.
void DvDirBrowse(TComponent* AOwner, const std::string& ASpec, TUiSpecKind AKind, TVtBrowseModalDoneProc ADone,
                 const TDirSide* ASide = nullptr);
// Lets the user choose a file to open in ASession: skDefault opens a URL in
// the profile browser, anything else locally; other kinds as they say
// (nothing remembered). The title names the side, except for an edit
// session.
void DvFileOpen(TComponent* AOwner, const std::string& ASpec, TUiSpecKind AKind, TFileSession& ASession,
                TVtBrowseModalDoneProc ADone, const TFileSide* ASide = nullptr);
// A profile spec of an existing profile: the title becomes the profile's
// long name and two spaces, the spec its path, the image its class's; a URL
// of a scheme with a registered profile class: the image. Otherwise nothing
// changes.
void DvSpecUpdateTitles(std::int32_t& AImageIndex, std::string& ATitle, std::string& ASpec);
