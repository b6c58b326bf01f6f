/*
 * Keeps the find bar's options in the TTextFindState obtained from StateManager.
 */
#include "FrameTextFind.h"

TFileFindState& TTextFindFrame::State() const { return GetInstance<TTextFindState>(*StateManager); }
