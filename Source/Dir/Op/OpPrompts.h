// What the exclude and new-folder prompts decide, before their dialogs
// exist: the exclude prompt's file-type caption, and the masks its answers
// add to a session's name filter. A selected item is excluded by its own
// name, or with "all of its file type" by "*" and its extension ("*." for
// none); with "only in this folder" the mask is rooted at the base folder
// and names the item's folders ("./a/b/name"). Names go into the mask
// literally: wildcards, brackets, ";", blanks at either end, a final dot
// and a "..." level are written as classes, and bytes outside UTF-8 stay as they are
// (the name filter matches such names in their escaped form, as it reads
// such masks).
#pragma once

#include "OpBase.h"

#include "VtStrProcs.h"

#include <string>
#include <string_view>
#include <vector>

class TDirFilters;
class TDirTree;

inline constexpr TVtResourceString SOpExcludeAllOfFileType{"opprompts.sopexcludealloffiletype", "&All %s file types"};
inline constexpr TVtResourceString SOpExcludeNoExtension{"opprompts.sopexcludenoextension",
                                                         "&All files without an extension"};

// The caption of the exclude prompt's file-type button for the extension
// Ext (with its dot; an "&" shows as itself).
std::string OpExcludeFileTypeCaption(std::string_view Ext);
// Name as a name-filter mask that matches exactly that name.
std::string OpLiteralNameMask(std::string_view Name);
// The exclude mask of an item called Name lying in FolderPath ("./" and its
// folders, each ended by "/", as TDirTree::GetPath gives it).
std::string OpExcludeMask(std::string_view Name, std::string_view FolderPath, bool AllOfFileType,
                          bool RelativeToBase);
// Adds the exclude mask of each item of Items (a row on each of its sides
// with an entry) to the exclude-folder masks of Filters for a folder, the
// exclude-file masks for a file, unless the list holds it already. Answers
// how many masks were added; the tree filters its rows again with its next
// ProcessChanges.
int OpExcludeItems(TDirFilters& Filters, const TDirTree& Tree, const TOpSelectionRecDynArray& Items,
                   bool AllOfFileType, bool RelativeToBase);
