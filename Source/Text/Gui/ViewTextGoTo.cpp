// The text view's go to line (through the go-to dialog) and its ten
// bookmarks. Line numbers and bookmark rows are looked up under the session
// lock, because processing jobs rewrite the map; what cannot be reached is
// said in the message bar and the cursor stays.
#include "DlgTextFindInFiles.h"
#include "DlgTextGoTo.h"
#include "ViewText.h"
#include "VtFileAPI.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <algorithm>

// ---------------------------------------------------------------------------
// Go to line

void TTextView::GoToExecute(void* /*Sender*/)
{
  if (!FTextSession || !FTextSession->Valid()) return;
  TTextEditor* editor = ActivateEditor(CurSide, CurDetails);
  if (!editor) return;
  // The side comes from the editor that was really activated, not from CurSide, so the row lookup
  // and the dialog speak of the same editor.
  const TFileSide side = editor->Side();
  TFileSides sides;
  // In edit mode only the editor's own side can be chosen. Otherwise left and right are offered,
  // with center and output added when they are present.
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
  // The dialog works with columns from 1, the editor with an index from 0: index 4 is offered as
  // 5, and GoToLine turns 5 back into 4.
  const int column = editor->GetCurColIndex() + 1;
  TTextGoToDialog::ShowModalAsyncEx(this, sides, side, line, column,
                                    [this, alive = AliveRef()](bool OK, TFileSide Side, int Line, int Column) {
                                      // The answer arrives after this method has returned, so the
                                      // flag must be tested before the view is touched.
                                      if (OK && *alive) GoToLine(Side, Line, Column);
                                    });
}

// Finds the display row under the lock, then releases the lock before showing a message or moving
// the cursor. Both failures leave before ActivateEditor, so focus and cursor stay as they were.
void TTextView::GoToLine(TFileSide Side, int Line, int Column)
{
  if (!FTextSession || !FTextSession->Valid() || !GetEditor(Side, 0)) return;
  const TVtResourceString* message = nullptr;
  int row = -1;
  {
    TFileSession& session = FTextSession->File();
    session.Lock();
    auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
    // The order separates two cases: a line number the side does not have at all, and one that
    // exists but has no row in the present display. Only a successful NumFind leaves a usable row.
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
  // The row counts in Side's own index space and would mean another line elsewhere, so the jump is
  // dropped if a different side was activated.
  if (editor && editor->Side() == Side) editor->CmdJumpToPosC({row, std::max(0, Column - 1)});
}

// ---------------------------------------------------------------------------
// Find in files

void TTextView::FindInFilesExecute(void* /*Sender*/)
{
  std::string dir;
  if (TFileSession* session = GetSession()) {
    // For the output the left file's folder is proposed. Without a session or a file name the
    // folder stays empty.
    const std::string spec = session->GetSpecs(CurSide == fsOutput ? fsLeft : CurSide);
    if (!spec.empty()) dir = VtExtractFileDir(spec);
  }
  TextFindInFilesShow(this, dir);
}

void TTextView::FindInFile(const TVtFindDef& Def, int Line, int MatchIndex, int MatchLen, const std::string& LineStr)
{
  Find.SetFindDef(Def);
  const std::size_t start = static_cast<std::size_t>(std::max(0, MatchIndex - 1));
  const int col = static_cast<int>(VtUtf8ToUtf16(std::string_view(LineStr).substr(0, std::min(start, LineStr.size()))).size());
  // The match length is given in bytes of UTF-8, but the editor counts UTF-16 units. Measuring the
  // converted prefixes gives the right length: a two-byte "é" has MatchLen 2 and becomes length 1.
  const int end = static_cast<int>(
      VtUtf8ToUtf16(std::string_view(LineStr).substr(0, std::min(start + static_cast<std::size_t>(MatchLen), LineStr.size())))
          .size());
  PendingHit = {Line, col, end - col};
  // While jobs run the hit stays in PendingHit, since the rows it needs may not be there yet. A
  // later hit replaces one that is still waiting.
  if (GetSession() && GetSession()->JobStatus() != jcsRunning) ApplyPendingHit();
}

void TTextView::ApplyPendingHit()
{
  // A negative line means that no hit is waiting.
  if (PendingHit.Line < 0) return;
  if (!FTextSession || !FTextSession->Valid() || !GetEditor(fsLeft, 0)) return;
  // The hit is taken out only after the checks above, so a view that is not ready keeps it. From
  // here on it is used up, even if its line is not found.
  const TPendingHit hit = std::exchange(PendingHit, TPendingHit{});
  int row = -1;
  {
    TFileSession& session = FTextSession->File();
    session.Lock();
    auto unlock = VtOnScopeExit([&session] { session.Unlock(); });
    if (!FTextSession->Text().NumFind(fsLeft, hit.Line + 1, row)) row = -1;
  }
  if (row < 0) {
    ShowNoneMessage(::Format(VtLoadResString(STextLineNone), {hit.Line + 1}), true, false);
    return;
  }
  TTextEditor* editor = ActivateEditor(fsLeft, false);
  if (editor && editor->Side() == fsLeft) editor->CmdMoveToStrW({row, hit.Col}, hit.Len);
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
    // Bookmarks hold map rows, which all sides share, so a bookmark set on one side can be reached
    // from another.
    const int mapRow = FTextSession->Text().ToMapIndex(CurSide, row);
    // Toggling on the marked row clears the bookmark with -1, on another row it moves it. With the
    // bookmark at map row 40, a cursor on 40 stores -1 and one on 52 stores 52.
    value = FTextSession->Text().GetMap().GetBookmarks(N) == mapRow ? -1 : mapRow;
  }
  // The early returns lie before this line, so Updating(true) is always paired with the false of
  // the scope guard.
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
    // A negative map row means the bookmark is not set. One that is set may still have no row in
    // the present display, which gets its own message. InFind answers in input rows, so the output
    // needs one more conversion.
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
  // One Updating pair spans the whole loop instead of one for each bookmark.
  session.Updating(true);
  auto updated = VtOnScopeExit([&session] { session.Updating(false); });
  for (int n = 0; n < TTextMap::BookmarkCount; ++n) FTextSession->Text().GetMap().SetBookmarks(n, -1);
}
