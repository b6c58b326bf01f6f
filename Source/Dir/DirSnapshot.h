// Saving a folder tree as a snapshot file through the folder model, so that
// the folder filters decide what it holds: excluded files and folders are
// left out, and (without bwoIncludeEmptyFolders) so are folders holding no
// compared item. The unfiltered variant (VfsSnapshotWrite.h) walks the
// entries directly; both share its progress texts and its saving phase.
//
// The filtered WriteSnapshot lists through a one-sided Folder Compare session
// on the caller's context (its static context) and shares the unfiltered
// writer's progress prefixing, placeholder job and saving phase
// (TDvssWriteProgress, TDvssWritePlaceholder, DvssSaveSnapshot); folders
// deeper than the reader takes fail it as they fail the other.
#pragma once

#include "VfsSnapshotWrite.h"

#include <string>

class TDirFilters;
class TJobContext;

// Loads ASource as the left side of a one-sided folder comparison with a
// copy of AFilters, on AContext (made the comparison's only context), then
// saves the tree as the snapshot file ATarget (a full file name). Runs on
// the main thread and waits. "Folder does not exist" is recorded on the
// context when ASource names no folder; a cancelled context writes nothing;
// errors of the save raise.
void WriteSnapshot(TJobContext* AContext, const std::string& ASource, const std::string& ATarget,
                   TDvssWriteOpts AOptions, const TDirFilters& AFilters);
