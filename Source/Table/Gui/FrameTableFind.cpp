/*
 * Gives the inherited bar the TTableFindState kept by StateManager, which is dereferenced and so
 * must exist.
 */
#include "FrameTableFind.h"

#include "TableViewStates.h"

TFileFindState& TTableFindFrame::State() const { return GetInstance<TTableFindState>(*StateManager); }
