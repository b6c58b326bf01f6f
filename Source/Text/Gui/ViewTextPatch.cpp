// The patch view's tree of files (ViewTextPatch.h): built after the first
// finished processing of a patch of several items, above the panes; picking
// a file makes the session show it, the difference-file commands step from
// file to file, and the tree goes when the patch is read again.
#include "ViewText.h"
#include "ViewTextPatch.h"

#include <utility>

// ---------------------------------------------------------------------------
// The tree in the patch view

void TTextView::PatchTreeBuild()
{
  TFileSession* session = GetSession();
  if (!session || Verb() != verbPatch || PatchTreeView || !MainPanel) return;
  const int count = session->GetPatchCount();
  if (count <= 1) return;
  std::vector<TTextPatchItemNames> items(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    TTextPatchItemNames& item = items[static_cast<std::size_t>(i)];
    item.Specs = {session->GetPatchItemSpecs(fsLeft, i), session->GetPatchItemSpecs(fsRight, i)};
    item.Descs = {session->GetPatchItemDescs(fsLeft, i), session->GetPatchItemDescs(fsRight, i)};
  }
  TTextPatchTreeBuilder builder;
  PatchTreeView =
      TextPatchTreeCreate(this, MainPanel, TextPatchEntries(builder.Build(items), VtLoadResString(STextPatchUnnamed)));
  // The file the session shows is current; else the first file.
  if (!TextPatchTreeMoveToIndex(*PatchTreeView, session->GetPatchIndex()) && TextPatchTreeCurIndex(*PatchTreeView) < 0)
    PatchDiffFile(true);
  TextPatchTreeSetOnCurChanged(*PatchTreeView, VtMethod<&TTextView::PatchTreeViewCurChanged>(this));
  ActivateControl(TextPatchTreeControl(*PatchTreeView));
}

void TTextView::PatchJobStatusChanged()
{
  PatchTreeBuild();
  if (!PatchSelectPending || !PatchTreeView) return;
  PatchSelectPending = false;
  PostCallback([this, alive = AliveRef()] {
    if (*alive && PatchTreeView) PatchTreeViewCurChanged(PatchTreeView);
  });
}

void TTextView::PatchTreeViewCurChanged(void* /*Sender*/)
{
  TFileSession* session = GetSession();
  if (!PatchTreeView || !session) return;
  PatchSelectPending = session->JobStatus() == jcsRunning;
  if (PatchSelectPending) return;
  const int index = TextPatchTreeCurIndex(*PatchTreeView);
  if (index < 0) return;
  session->SetPatchIndex(index);
  session->ProcessChanges();
}

void TTextView::PatchDiffFile(bool Next)
{
  if (PatchTreeView && TextPatchTreeStep(*PatchTreeView, Next)) return;
  ShowOtherNoneMessage(VtLoadResString(STextDiffFileNone), Next, false);
}

void TTextView::SessionPatchChanged()
{
  // Built anew after the next processing. The tree may be running one of
  // its own handlers: it goes on the next pass of the loop.
  if (!PatchTreeView) return;
  TWinControl* tree = TextPatchTreeControl(*PatchTreeView);
  TextPatchTreeSetOnCurChanged(*PatchTreeView, {});
  PatchTreeView = nullptr;
  PatchSelectPending = false;
  tree->SetVisible(false);
  PostCallback([tree, alive = AliveRef()] {
    if (*alive) delete tree;
  });
}

void TTextView::PatchTreeDestroy()
{
  if (!PatchTreeView) return;
  TextPatchTreeSetOnCurChanged(*PatchTreeView, {});
  TWinControl* tree = TextPatchTreeControl(*PatchTreeView);
  PatchTreeView = nullptr;
  delete tree;
}

void TTextView::DiffFileNextExecute(void* Sender)
{
  if (Verb() == verbPatch)
    PatchDiffFile(true);
  else
    TFileView::DiffFileNextExecute(Sender);
}

void TTextView::DiffFilePrevExecute(void* Sender)
{
  if (Verb() == verbPatch)
    PatchDiffFile(false);
  else
    TFileView::DiffFilePrevExecute(Sender);
}

bool TTextView::PatchFocusStep(bool Next)
{
  if (!PatchTreeView) return false;
  TWinControl* tree = TextPatchTreeControl(*PatchTreeView);
  if (!tree->Visible()) return false;
  if (tree->Focused()) {
    ActivateEditor(Next ? fsLeft : fsRight, false);
    return true;
  }
  if (CurSide != (Next ? fsRight : fsLeft)) return false;
  ActivateControl(tree);
  return true;
}
