// The window side of the workspaces (DvWorkspaces.h holds their records):
// storing the open main windows into a workspace and rebuilding them from one.
#pragma once

class TWorkspaceItem;

// Records every main window (creation order): its position text, its tabs
// (tab order) with each tab's session class and saved-session name (or, for
// a file comparison opened from a folder comparison, its specs and the
// parent's tab and window), the stacking rank of each tab's view in its
// window and of each window among them (0 the back-most).
void WorkspaceStore(TWorkspaceItem& Item);
// Closes the open main windows first through DvExit (WorkspaceReloading set;
// stops when one stays open), then, with WorkspaceLoading set, makes one
// window per stored window and one tab per stored tab (its view class from
// the session class), opens each tab's saved session, activates the tabs and
// places the windows as stored, shows them with the stored front window last
// and makes a window with a home tab when the workspace has none.
void WorkspaceRestore(const TWorkspaceItem& Item);
