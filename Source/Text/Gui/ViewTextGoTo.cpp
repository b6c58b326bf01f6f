// The text view's go to line (through the go-to dialog) and its ten
// bookmarks. Line numbers and bookmark rows are looked up under the session
// lock, because processing jobs rewrite the map; what cannot be reached is
// said in the message bar and the cursor stays.
#include "DlgTextGoTo.h"
#include "ViewText.h"
#include "VtScopeGuard.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// Go to line

void TTextView::GoToExecute(void* /*Sender*/)
{
  if (!FTextSession || !FTextSession->Valid()) return;
  TTextEditor* editor = ActivateEditor(CurSide, CurDetails);
  if (!editor) return;
  const TFileSide side = editor->Side();
  TFileSides sides;
  if (IsEdit()) {
    sides = {side};
  } else {
    sides = {fsLeft, fsRight};
    if (GetShowCenter()) sides.Include(fsCenter);
    if (GetEditor(fsOutput, 0)) sides.Include(fsOutput);
  }
  const int line = editor->Locked([&] {
    if (FTextSession->Text().GetCount(side) <= 0) return 1;
    const int row = std::clamp(editor->CurPos().Line, 0, FTextSession->Text().GetCount(side) - 1);
    return std::max(1, FTextSession->Text().GetNum(side, row));
  });
  const int column = editor->GetCurColIndex() + 1;
  TTextGoToDialog::ShowModalAsyncEx(this, sides, side, line, column,
                                    [this, alive = AliveRef()](bool OK, TFileSide Side, int Line, int Column) {
                                      if (OK && *alive) GoToLine(Side, Line, Column);
                                    });
}

void TTextView::GoToLine(TFileSide Side, int Line, int Column)
{
  if (!FTextSession || !FTextSession->Valid() || !GetEditor(Side, 0)) return;
  const TVtResourceString* message = nullptr;
  int row = -1;
  {
    TFileSession& session = FTextSession->File();
    session.Lock();
    auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
    if (!FTextSession->Text().NumExists(Side, Line))
      message = &STextLineNone;
    else if (!FTextSession->Text().NumFind(Side, Line, row))
      message = &STextLineHidden;
  }
  if (message) {
    ShowNoneMessage(::Format(VtLoadResString(*message), {Line}), true, false);
    return;
  }
  TTextEditor* editor = ActivateEditor(Side, CurDetails);
  if (editor && editor->Side() == Side) editor->CmdJumpToPosC({row, std::max(0, Column - 1)});
}

// ---------------------------------------------------------------------------
// Bookmarks

void TTextView::BookmarkToggle(int N)
{
  if (!FTextSession || !FTextSession->Valid() || N < 0 || N >= TTextMap::BookmarkCount) return;
  TTextEditor* editor = GetEditor(CurSide, 0);
  if (!editor) return;
  TFileSession& session = FTextSession->File();
  int value = -1;
  {
    session.Lock();
    auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
    if (FTextSession->Text().GetCount(CurSide) <= 0) return;
    const int row = std::clamp(editor->CurPos().Line, 0, FTextSession->Text().GetCount(CurSide) - 1);
    const int mapRow = FTextSession->Text().ToMapIndex(CurSide, row);
    value = FTextSession->Text().GetMap().GetBookmarks(N) == mapRow ? -1 : mapRow;
  }
  session.Updating(true);
  auto updated = VtOnScopeExit([&session] { session.Updating(false); });
  FTextSession->Text().GetMap().SetBookmarks(N, value);
}

void TTextView::BookmarkGoTo(int N)
{
  if (!FTextSession || !FTextSession->Valid() || N < 0 || N >= TTextMap::BookmarkCount) return;
  TTextEditor* editor = ActivateEditor(CurSide, CurDetails);
  if (!editor) return;
  const TFileSide side = editor->Side();
  const TVtResourceString* message = nullptr;
  int row = -1;
  {
    TFileSession& session = FTextSession->File();
    session.Lock();
    auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
    const int mapRow = FTextSession->Text().GetMap().GetBookmarks(N);
    if (mapRow < 0)
      message = &STextBookmarkNone;
    else if (!FTextSession->Text().InFind(mapRow, row))
      message = &STextBookmarkHidden;
    else if (side == fsOutput)
      row = FTextSession->Text().InToOutIndex(row);
  }
  if (message) {
    ShowNoneMessage(::Format(VtLoadResString(*message), {N}), true, false);
    return;
  }
  // Character positions are 1-based: the start of the row.
  editor->CmdJumpToPosW({row, 1});
}

void TTextView::BookmarkClearExecute(void* /*Sender*/)
{
  if (!FTextSession || !FTextSession->Valid()) return;
  TFileSession& session = FTextSession->File();
  session.Updating(true);
  auto updated = VtOnScopeExit([&session] { session.Updating(false); });
  for (int n = 0; n < TTextMap::BookmarkCount; ++n) FTextSession->Text().GetMap().SetBookmarks(n, -1);
}
