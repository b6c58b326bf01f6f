// The file view's command rules, its own keys, undo and redo.
//
// EnableControlsEx runs on every change the session view hears and sets the
// file commands in a fixed order (a later rule may read what an earlier one
// set: the submenu commands follow their members). Commands the view kind's
// module lacks are skipped by every rule. The path bars' Open With submenus
// follow after the command customisation's pass (EnableControls), which
// would hide a submenu that has no command of its own. Undo and redo act on the session's
// edit stack, whose completion notice (SessionEditCompleted) brings the
// captions up to date; a failed step leaves what the stack could do done and
// says so in an alert, the view staying usable.
#include "ViewFile.h"

#include "DvFileContent.h"
#include "DvFileSessionHelpers.h"
#include "DvGeneralPrefs.h"
#include "DvMsgDlgs.h"
#include "DvOpenWith.h"
#include "DvViews.h"
#include "LclInput.h"
#include "UiDropCtrls.h"
#include "UiMenus.h"
#include "UiSpecCtrls.h"
#include "UiToolbars.h"
#include "UiUtils.h"
#include "VtEditStack.h"
#include "VtFormat.h"
#include "VtShortCuts.h"
#include "VtStrProcs.h"

#include <algorithm>
#include <exception>
#include <string>

namespace {

// The command module's undo and redo captions, before the edit group's name.
inline constexpr TVtResourceString SUndoCaption{"actnfile.sundo", "&Undo"};
inline constexpr TVtResourceString SRedoCaption{"actnfile.sredo", "&Redo"};

constexpr TFileSide EnableInputSides[] = {fsLeft, fsRight, fsCenter};
constexpr TFileSide EnableAllSides[] = {fsLeft, fsRight, fsCenter, fsOutput};

// Some Open With tool takes one file and no folder.
bool EnableAnyOpenWith()
{
  if (!PrefsManager) return false;
  const TOpenWithList& list = GetDvPrefs().OpenWiths();
  for (int i = 0; i < list.Count(); ++i)
    if (list.GetItems(i)->SupportsSelection(1, 0)) return true;
  return false;
}

bool EnableShown(const TMenuItem* Item) { return Item && Item->Visible(); }

}  // namespace

bool TFileView::SideNeedsSave(TFileSide Side) const
{
  TFileSession* session = GetSession();
  const TFileContent* con = session ? session->GetCon(Side) : nullptr;
  return con && (con->GetNeedsSave() || (Side == fsOutput && con->GetForceSave()));
}

// ---------------------------------------------------------------------------
// The rule table

void TFileView::EnableControlsEx()
{
  TSessionView::EnableControlsEx();
  TFileSession* session = GetSession();
  if (!session) return;
  // A patch session's files are its left side's, whatever side is current.
  const TFileSide side0 = session->Verb() == verbPatch ? fsLeft : CurSide;
  const TFileContent* con0 = session->GetCon(side0);
  const bool local = con0 && con0->GetSpecIsLocal();
  const bool anyOpenWith = EnableAnyOpenWith();
  const bool ok = session->GetAllJobStatus() == jcsSuccess;
  const std::string spec = OpenWithSpec(CurSide);
  const bool canSave = FileCanSave(spec);

  UiEnable(FindAction("Swap"), true, session->JobStatus() != jcsRunning);
  UiEnable(FindAction("Report"), ReportDialogClass() != nullptr, ok);
  UiEnable(FindAction("Info"), InfoDialogClass() != nullptr, ok);
  for (const char* name : {"CompareLeftToOutput", "CompareCenterToOutput", "CompareRightToOutput"})
    UiEnable(FindAction(name), true, ok);
  TCustomAction* const toOutput[] = {FindAction("CompareLeftToOutput"), FindAction("CompareCenterToOutput"),
                                     FindAction("CompareRightToOutput")};
  UiEnableList(FindAction("CompareToOutputList"), toOutput);
  for (const char* name : {"Open", "OpenLocal", "OpenProfile", "OpenClipboard"})
    UiEnable(FindAction(name), CurSide != fsOutput, true);
  UiEnable(FindAction("AssocApp"), canSave, true);
  UiEnable(FindAction("RevealInFinder"), canSave, true);
  UiEnable(FindAction("OpenTextEdit"), !spec.empty() && !IsRegSpec(spec), true);
  UiEnable(FindAction("OpenTextPatch"), IsPatchSpec(spec), true);
  TCustomAction* const openWith[] = {FindAction("AssocApp"), FindAction("RevealInFinder"), FindAction("OpenTextEdit"),
                                     FindAction("OpenTextPatch")};
  UiEnableList(FindAction("OpenWithList"), openWith, canSave && anyOpenWith);

  UiEnable(FindAction("Save"), session->SupportsEditing(CurSide), SideNeedsSave(CurSide));
  // A side whose file failed to load has nothing to save under another name.
  const TFileContent* cur = session->GetCon(CurSide);
  const bool saveAs = session->JobStatus() == jcsSuccess && (CurSide == fsOutput || (cur && cur->ErrorMsg().empty()));
  for (const char* name : {"SaveAs", "SaveAsLocal", "SaveAsProfile"}) UiEnable(FindAction(name), true, saveAs);
  for (const TFileSide side : EnableAllSides)
    if (TUiToolButton* save = FSpecs->SaveBtns[side]) save->SetEnabled(SideNeedsSave(side));
  UiEnable(FindAction("ExplorerList"), local, local);

  TVtEditStack& stack = session->EditStack();
  const bool editActive = GetEditActive();
  const struct {
    const char* Name;
    TVtEditKind Kind;
    const TVtResourceString& Caption;
  } steps[] = {{"Undo", ekUndo, SUndoCaption}, {"Redo", ekRedo, SRedoCaption}};
  for (const auto& step : steps) {
    TUiAction* action = FindAction(step.Name);
    if (!action) continue;
    const bool can = stack.GetCan(step.Kind);
    UiEnable(action, true, editActive && can);
    std::string caption = VtLoadResString(step.Caption);
    // A group without a name adds no blank.
    if (can)
      if (const std::string group = EditGroupToStr(stack.GetGrp(step.Kind)); !group.empty())
        caption += " " + group;
    action->SetCaption(caption);
    action->SetHint(VtHint(caption, GetLongHint(action->Hint())));
  }

  UiEnable(FindAction("DiffFileNext"), session->GetCanDiffFile(), true);
  UiEnable(FindAction("DiffFilePrev"), session->GetCanDiffFile(), true);
  if (TSessionView* dir = ParentDirView()) {
    dir->ChildCopyFileEnable(this);
  } else {
    for (const char* name : {"CopyFileRight", "CopyFileLeft", "TakeFileLeft", "TakeFileRight"})
      UiEnable(FindAction(name), false, false);
  }

  // The output path names a file of its own only while the merge goes
  // there rather than into the left or right file.
  if (IsMerge())
    if (TUiSpecComboBox* output = FSpecs->Edits[fsOutput]) output->SetEnabled(session->MergeSide() == msOutput);
}

void TFileView::EnableControls()
{
  TSessionView::EnableControls();
  SpecOpenWithEnable();
}

void TFileView::SpecOpenWithEnable()
{
  TFileSession* session = GetSession();
  if (!session) return;
  const bool anyOpenWith = EnableAnyOpenWith();
  // The wanted visibility, which the command customisation's passes keep.
  const auto show = [](TUiMenuItem* Item, bool Visible) {
    if (!Item) return;
    Item->SetWantVisible(Visible);
    if (auto* submenu = dynamic_cast<TUiSubmenuItem*>(Item)) submenu->SetHasVisibleItems(Visible);
    Item->UpdateVisible();
    Item->SetEnabled(Visible);
  };
  for (const TFileSide side : EnableInputSides) {
    const std::string spec = session->Supports(side) ? OpenWithSpec(side) : std::string();
    const bool canSave = FileCanSave(spec);
    show(AssocAppItems[side], canSave);
    show(RevealInFinderItems[side], canSave);
    show(OpenTextEditItems[side], !spec.empty() && !IsRegSpec(spec));
    show(OpenTextPatchItems[side], IsPatchSpec(spec));
    const bool anyItem = EnableShown(AssocAppItems[side]) || EnableShown(RevealInFinderItems[side]) ||
                         EnableShown(OpenTextEditItems[side]) || EnableShown(OpenTextPatchItems[side]);
    show(OpenWithItems[side], anyItem || (canSave && anyOpenWith));
  }
}

// ---------------------------------------------------------------------------
// Keys

bool TFileView::IsShortcut(std::uint16_t Key, TShiftState Shift)
{
  TFileSession* session = GetSession();
  if (Shift.Empty() && (Key == VK_RETURN || Key == VK_ESCAPE)) {
    TWinControl* active = GetActiveControl();
    const bool inEdit = active && std::ranges::find(FSpecs->Edits, active) != FSpecs->Edits.end();
    if (Key == VK_RETURN) {
      if (inEdit && !FSpecs->NeedsAcceptSides().Empty()) {
        FSpecs->Accept(CurSide, false);
        return true;
      }
    } else {
      bool reverted = false;
      if (inEdit && session)
        for (const TFileSide side : EnableInputSides)
          if (TUiSpecComboBox* edit = FSpecs->Edits[side]; edit && edit->Text() != session->GetSpecs(side)) {
            TFileViewSpecs::SetEditText(*edit, session->GetSpecs(side));
            reverted = true;
          }
      if (reverted) return true;
      const bool dropped = SessionsCombo && SessionsCombo->DroppedDown();
      if (!dropped && PrefsManager && GetDvPrefs().Bools(TDvPrefs::ipFileEscClose)) {
        CloseTab();
        return true;
      }
    }
  }
  // The first tool with the key that handles files takes it; it runs only
  // when it accepts a single file.
  if (session && PrefsManager && FileCanSave(OpenWithSpec(CurSide)))
    if (const TShortCut pressed = VtShortcut(Key, Shift); pressed != 0) {
      const TOpenWithList& list = GetDvPrefs().OpenWiths();
      for (int i = 0; i < list.Count(); ++i) {
        const TOpenWithItem* entry = list.GetItems(i);
        if (entry->ShortCut() != pressed || !entry->HandleFiles()) continue;
        if (entry->SupportsSelection(1, 0)) OpenWithRun(*entry, CurSide);
        return true;
      }
    }
  return TSessionView::IsShortcut(Key, Shift);
}

// ---------------------------------------------------------------------------
// Undo, redo and the stop button

namespace {

void EnableEditStackRun(TFileView& View, TVtEditKind Kind)
{
  TFileSession* session = View.GetSession();
  if (!session) return;
  TVtEditStack& stack = session->EditStack();
  if (!stack.GetCan(Kind)) return;
  const std::int32_t group = stack.GetGrp(Kind);
  bool success = false;
  try {
    success = stack.GetSuccess(Kind);
  } catch (const std::exception&) {
    // An item that raised counts as a failed step: the view stays usable.
    success = false;
  }
  if (success) return;
  const TVtResourceString& text = Kind == ekUndo ? SFileErrorUndo : SFileErrorRedo;
  DvMessageDlgAsync(&View, Format(VtLoadResString(text), {View.EditGroupToStr(group)}), mtError,
                    TMsgDlgButtons{mbOK}, TVtModalDoneProc([](bool) {}));
}

}  // namespace

void TFileView::UndoExecute(void* /*Sender*/) { EnableEditStackRun(*this, ekUndo); }

void TFileView::RedoExecute(void* /*Sender*/) { EnableEditStackRun(*this, ekRedo); }

void TFileView::JobCancelClick(void* /*Sender*/)
{
  if (Session()) Session()->Cancel();
}
