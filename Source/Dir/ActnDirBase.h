// The commands every folder view offers (TDirBaseActions): browsing and
// swapping base folders, expanding and collapsing, opening rows in new views
// or with external tools, excluding, copying names, refreshing, moving to
// existing items, Find Filename, suppressing filters, the column and log
// menus and the legend. The folder compare and merge kinds' modules and
// their command stores are ActnDir.h's.
//
// Validation keeps what the module's session class can use: a sync session
// has no Browse list nor left and right browsing, a session without a center
// or output side no browsing there, a merge no Set as Base on Other Side.
// One open-in-view command is added per registered session class
// (OpenSessionAdd; a kind that is not built in gives none). Handlers are
// bound by name: the command's name without "Action" followed by "Execute".
#pragma once

#include "ActnSession.h"
#include "DvActions.h"
#include "DvSessions.h"
#include "VtStrProcs.h"

#include <span>
#include <string>
#include <string_view>

inline constexpr TVtResourceString SDirOpenWithView{"actndirbase.sopenwithview", "Open With %0:s View"};
inline constexpr TVtResourceString SDirOpenWithViewLongHint{"actndirbase.sopenwithviewlonghint",
                                                            "Opens selected items in new %0:s view."};
inline constexpr TVtResourceString SDirOpenWithItemHint{"actndirbase.sopenwithitemhint",
                                                        "Opens selected items with \"%s\"."};
inline constexpr TVtResourceString SDirColItemHint{"actndirbase.scolitemhint", "Shows or hides \"%s\" column."};
inline constexpr TVtResourceString SDirOpen{"actndirbase.sopen", "&Open"};
inline constexpr TVtResourceString SDirOpenInNewView{"actndirbase.sopeninnewview", "&Open in New View"};
inline constexpr TVtResourceString SDirExclude{"actndirbase.sexclude", "&Exclude"};
inline constexpr TVtResourceString SDirExcludeAsk{"actndirbase.sexcludeask", "&Exclude..."};
inline constexpr TVtResourceString SDirSetAsBaseFolder{"actndirbase.ssetasbasefolder", "Set as &Base Folder"};
inline constexpr TVtResourceString SDirSetAsBaseFolders{"actndirbase.ssetasbasefolders", "Set as &Base Folders"};

// The image of Same Modification Ignored in merge sessions.
inline constexpr TImageIndex DvImageSameModIgnoredMerge = 326;

// The session kinds that get an open-in-view command, in menu order.
std::span<const TDvSessionKindNew> DirOpenInViewKinds();

class TDirBaseActions : public TSessionActions {
public:
  TDirBaseActions();

protected:
  void ValidateList() override;
  // Adds "Open" + the class's id + "Action"; nothing for a nil class.
  void OpenSessionAdd(TSessionClass Class);
};
