/*
 * Checks which commands a file view ends up with and how they look and sit in the menus and
 * toolbar, for several session kinds. A test registers the kinds through a TActnTestKinds object,
 * builds a TFileActions for one session class, then asks for the surviving commands, for single
 * actions or for the nodes of the menu tree. The builder is not handed the kinds object, yet its
 * result depends on it, so registration has to be finished before the actions are built. Commands
 * and tree nodes are checked separately, because dropping a command must take its node along.
 */
#include "ActnFile.h"

#include "ActnTestSupport.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

using testing::ElementsAre;

namespace {

// Narrows an action set to one string that a table row can hold. The names come out in the order
// of the list below and not in menu order, joined by single spaces, so a name added here must go
// into the matching place of each expected string whose kind keeps it.
std::string KeptFileCommands(const TActions& Actions)
{
  // The names leave out the "Action" suffix that FindAction needs elsewhere. MergeView and
  // ExplorerList appear in no row of the table, so listing them here pins that none of the six
  // kinds keeps them.
  return ActnTestKept(
      Actions, {"FileFormat",      "Reload",         "Recompare",         "CompareUsingViewList", "MergeView",
                "CompareToOutputList", "CompareLeftToOutput", "Open",       "OpenLocal",            "OpenProfile",
                "OpenClipboard",   "OpenTextEdit",   "OpenTextPatch",     "Save",                 "SaveAs",
                "SaveAsLocal",     "SaveAsProfile",  "ExplorerList",      "DiffItemNext",         "DiffFileNext",
                "CopyFileRight",   "TakeFileLeft",   "ExistsNext",        "GoLeft",               "GoNext",
                "Find",            "FavCompareAll",  "FavCompareNone",    "TogSame",              "SameModIgnored",
                "ShowWS",          "DisplayFont",    "SideBySide",        "OverUnder",            "ShowSpecInfo"});
}

}  // namespace

// What a file view keeps, by its session class, every kind registered.
TEST(ActnFile, ValidationByVerbAndNoun)
{
  struct TCase {
    const char* Name;
    TSessionClass Class;
    // The complete answer for the kind, compared as a whole string: an extra name, a lost one or a
    // different order fails just the same. Hex compare, for example, differs from text compare
    // only by the absence of OpenTextPatch.
    const char* Kept;
  };
  const TCase cases[] = {
      {"text compare", &ActnTextCompareClass,
       "FileFormat Reload Recompare CompareUsingViewList Open OpenLocal OpenProfile OpenClipboard OpenTextEdit "
       "OpenTextPatch Save SaveAs SaveAsLocal SaveAsProfile DiffItemNext DiffFileNext CopyFileRight TakeFileLeft "
       "ExistsNext GoLeft GoNext Find FavCompareAll FavCompareNone TogSame ShowWS DisplayFont SideBySide OverUnder "
       "ShowSpecInfo"},
      // A merge: Compare to Output, Ignore Same Changes; no compare-using or display filters.
      {"text merge", &ActnTextMergeClass,
       "FileFormat Reload Recompare CompareToOutputList CompareLeftToOutput Open OpenLocal OpenProfile OpenClipboard "
       "OpenTextEdit OpenTextPatch Save SaveAs SaveAsLocal SaveAsProfile DiffItemNext DiffFileNext CopyFileRight "
       "TakeFileLeft ExistsNext GoLeft GoNext Find SameModIgnored ShowWS DisplayFont SideBySide OverUnder "
       "ShowSpecInfo"},
      // An editor: no format, reload, compare-using, filters, layout, difference files, copy steps or panes.
      {"text edit", &ActnTextEditClass,
       "Open OpenLocal OpenProfile OpenClipboard OpenTextPatch Save SaveAs SaveAsLocal SaveAsProfile DiffItemNext "
       "Find ShowWS DisplayFont ShowSpecInfo"},
      // A patch: no open commands, no file information, no Open With Text Patch, nothing to save.
      {"text patch", &ActnTextPatchClass,
       "OpenTextEdit DiffItemNext DiffFileNext ExistsNext GoLeft GoNext Find ShowWS DisplayFont SideBySide "
       "OverUnder"},
      {"hex compare", &ActnHexCompareClass,
       "FileFormat Reload Recompare CompareUsingViewList Open OpenLocal OpenProfile OpenClipboard OpenTextEdit Save "
       "SaveAs SaveAsLocal SaveAsProfile DiffItemNext DiffFileNext CopyFileRight TakeFileLeft ExistsNext GoLeft "
       "GoNext Find FavCompareAll FavCompareNone TogSame ShowWS DisplayFont SideBySide OverUnder ShowSpecInfo"},
      // The basic format has nothing to edit, the kind no editing: nothing to save either.
      {"basic compare", &ActnBasicCompareClass,
       "Reload Recompare CompareUsingViewList Open OpenLocal OpenProfile OpenClipboard DiffItemNext DiffFileNext "
       "CopyFileRight TakeFileLeft ExistsNext GoLeft GoNext Find FavCompareAll FavCompareNone TogSame ShowWS "
       "DisplayFont SideBySide OverUnder ShowSpecInfo"},
  };
  for (const TCase& c : cases) {
    // Made anew for each case and declared before the actions, so it is destroyed after them and
    // its registrations outlast the set built from them.
    TActnTestKinds kinds;
    kinds.SetAll();
    const std::unique_ptr<TDvActions> actions = ActnNewKindActions<TFileActions>(c.Class);
    EXPECT_EQ(KeptFileCommands(*actions), c.Kept) << c.Name;
    // Each kind drops a different set of commands, so the tree is checked per kind; a node that
    // only one kind leaves behind would not show up in the others.
    EXPECT_TRUE(ActnTestTreeHasNoDanglingNodes(*actions)) << c.Name;
  }
}

// The edit commands the general module left disabled: the kind's editing
// enables them, and an editor puts them on its toolbar.
TEST(ActnFile, EditCommandsFollowTheKindsEditing)
{
  struct TCase {
    const char* Name;
    TSessionClass Class;
    // Expected for both Undo and Redo. In these four rows it goes with the save commands of the
    // validation table: text compare and text edit keep Save and have undo enabled, text patch and
    // basic compare have neither.
    bool UndoEnabled;
    bool UndoOnToolbar;
    bool CopyOnToolbar;
    // Concerns only the ToolbarAllowed flag of DisplayFontAction. The command itself is kept for
    // all four kinds, so false does not mean that it is gone.
    bool FontOnToolbar;
  };
  const TCase cases[] = {
      {"text compare", &ActnTextCompareClass, true, false, false, false},
      {"text edit", &ActnTextEditClass, true, true, true, true},
      {"text patch", &ActnTextPatchClass, false, false, false, false},
      {"basic compare", &ActnBasicCompareClass, false, false, false, false},
  };
  for (const TCase& c : cases) {
    TActnTestKinds kinds;
    kinds.SetAll();
    const std::unique_ptr<TDvActions> actions = ActnNewKindActions<TFileActions>(c.Class);
    for (const char* name : {"UndoAction", "RedoAction"}) {
      const TUiAction* action = actions->FindAction(name);
      // A fatal check, because the pointer is dereferenced next. It leaves the whole test, so the
      // remaining rows are not run after a failure here.
      ASSERT_NE(action, nullptr) << c.Name;
      // Visible in every row, also where editing is off: a kind without editing shows Undo and
      // Redo greyed and does not drop them.
      EXPECT_TRUE(action->Visible()) << c.Name << " " << name;
      EXPECT_EQ(action->Enabled(), c.UndoEnabled) << c.Name << " " << name;
      EXPECT_EQ(action->ToolbarAllowed, c.UndoOnToolbar) << c.Name << " " << name;
    }
    // Copy and Select All change nothing in the file, so they are enabled even for the patch and
    // basic kinds, whose Undo is disabled. Cut and Paste start disabled even in the editor.
    EXPECT_TRUE(actions->FindAction("CopyAction")->Enabled()) << c.Name;
    EXPECT_EQ(actions->FindAction("CopyAction")->ToolbarAllowed, c.CopyOnToolbar) << c.Name;
    EXPECT_TRUE(actions->FindAction("SelectAllAction")->Enabled()) << c.Name;
    EXPECT_FALSE(actions->FindAction("CutAction")->Enabled()) << c.Name;  // the view enables it
    EXPECT_FALSE(actions->FindAction("PasteAction")->Enabled()) << c.Name;
    EXPECT_EQ(actions->FindAction("DisplayFontAction")->ToolbarAllowed, c.FontOnToolbar) << c.Name;
  }
}

// Compare Files Using lists the registered compare kinds in their order;
// an unregistered kind leaves no command and no node.
TEST(ActnFile, CompareUsingFollowsTheRegisteredKinds)
{
  TActnTestKinds kinds;
  kinds.SetAll();
  // A null class takes the kind out again, so this has to come after SetAll and before the actions
  // are built.
  kinds.Set(RegCompareSessionClass, nullptr);
  const std::unique_ptr<TDvActions> actions = ActnNewKindActions<TFileActions>(&ActnTextCompareClass);
  // ElementsAre fixes both order and length, so the missing registry entry is proved by the seven
  // that remain. The view's own kind, text compare, is still listed.
  EXPECT_THAT(ActnTestChildNodes(*actions, {"Session", "CompareUsingViewList"}),
              ElementsAre("CompareUsingTextCompare: MenuItem", "CompareUsingHexCompare: MenuItem",
                          "CompareUsingMediaCompare: MenuItem", "CompareUsingPixCompare: MenuItem",
                          "CompareUsingTableCompare: MenuItem", "CompareUsingVerCompare: MenuItem",
                          "CompareUsingXMLCompare: MenuItem"));
  EXPECT_TRUE(ActnTestTreeHasNoDanglingNodes(*actions));
  // One stem gives three names: the node CompareUsingHexCompare, the action
  // CompareUsingHexCompareAction and the handler CompareUsingHexCompareExecute. Changing the stem
  // means changing all of them.
  const TUiAction* hex = actions->FindAction("CompareUsingHexCompareAction");
  ASSERT_NE(hex, nullptr);
  EXPECT_EQ(hex->Caption(), "&Hex Compare");
  // The hint holds two texts split by "|", a short title and a full sentence. The kind's name
  // stands in both without the "&" that marks the shortcut letter in the caption.
  EXPECT_EQ(hex->Hint(), "Compare Files Using Hex Compare|Compares files in new Hex Compare view.");
  EXPECT_EQ(hex->ImageIndex(), 234);
  EXPECT_TRUE(hex->Scope.empty());
  EXPECT_EQ(hex->Category(), "Session");
  EXPECT_EQ(hex->ExecuteName, "CompareUsingHexCompareExecute");
  const TUiAction* edit = actions->FindAction("OpenTextEditAction");
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->Hint(), "Open With Text Edit View|Opens picked file in new Text Edit view.");
  EXPECT_EQ(edit->Category(), "File");
  EXPECT_EQ(edit->ExecuteName, "OpenTextEditExecute");
  EXPECT_THAT(ActnTestChildNodes(*actions, {"File", "OpenWithList"}),
              ElementsAre("AssocApp: MenuItem", "RevealInFinder: MenuItem", "N1: SeparatorItem",
                          "OpenTextEdit: MenuItem", "OpenTextPatch: MenuItem"));
}

TEST(ActnFile, OpenWithNeedsTheEditAndPatchKinds)
{
  // Only the patch kind is taken out here. The edit command must survive it, which shows that the
  // two Open With entries depend on their own kinds and not on each other.
  TActnTestKinds kinds;
  kinds.SetAll();
  kinds.Set(TextPatchSessionClass, nullptr);
  const std::unique_ptr<TDvActions> actions = ActnNewKindActions<TFileActions>(&ActnTextCompareClass);
  EXPECT_EQ(ActnTestKept(*actions, {"OpenTextEdit", "OpenTextPatch"}), "OpenTextEdit");
  // The separator N1 stays, as OpenTextEdit still follows it.
  EXPECT_THAT(ActnTestChildNodes(*actions, {"File", "OpenWithList"}),
              ElementsAre("AssocApp: MenuItem", "RevealInFinder: MenuItem", "N1: SeparatorItem",
                          "OpenTextEdit: MenuItem"));
}

TEST(ActnFile, DisplayFontHintsNameTheFont)
{
  struct TCase {
    // Handed to the builder as its second argument while the session class stays text compare, so
    // differences between the rows come from the font alone.
    int Font;
    const char* SetHint;
    const char* IncreaseHint;
    // False only for -1, which stands for no font: all four font commands go, and the two hint
    // fields of that row are not read.
    bool Kept;
  };
  const TCase cases[] = {
      {DvDisplayFontEditor, "Display Font|Sets editor font.", "Increase Display Font Size|Increases editor font size.",
       true},
      {DvDisplayFontHex, "Display Font|Sets hex font.", "Increase Display Font Size|Increases hex font size.", true},
      {DvDisplayFontListing, "Display Font|Sets listing font.",
       "Increase Display Font Size|Increases listing font size.", true},
      {-1, "", "", false},
  };
  for (const TCase& c : cases) {
    TActnTestKinds kinds;
    kinds.SetAll();
    const std::unique_ptr<TDvActions> actions = ActnNewKindActions<TFileActions>(&ActnTextCompareClass, c.Font);
    EXPECT_EQ(ActnTestKept(*actions, {"DisplayFont", "DisplayFontIncrease", "DisplayFontDecrease", "DisplayFontReset"}),
              c.Kept ? "DisplayFont DisplayFontIncrease DisplayFontDecrease DisplayFontReset" : "")
        << c.Font;
    // Without a font there is no action to find, so the hints are looked up only in rows that keep
    // the commands.
    if (c.Kept) {
      EXPECT_EQ(actions->FindAction("DisplayFontIncreaseAction")->Hint(), c.IncreaseHint) << c.Font;
      EXPECT_EQ(actions->FindAction("DisplayFontAction")->Hint(), c.SetHint) << c.Font;
    }
    EXPECT_TRUE(ActnTestTreeHasNoDanglingNodes(*actions)) << c.Font;
  }
  TActnTestKinds kinds;
  kinds.SetAll();
  // With the font argument left out the set takes the listing font, which is what the other tests
  // in this file run with.
  EXPECT_EQ(ActnNewKindActions<TFileActions>(&ActnTextCompareClass)->DisplayFontProp(), DvDisplayFontListing);
}

TEST(ActnFile, ImagesSetAtValidation)
{
  TActnTestKinds kinds;
  kinds.SetAll();
  const std::unique_ptr<TDvActions> compare = ActnNewKindActions<TFileActions>(&ActnTextCompareClass);
  EXPECT_EQ(compare->FindAction("TogSameAction")->ImageIndex(), DvImageTogSame);
  EXPECT_EQ(compare->FindAction("TogDiffAction")->ImageIndex(), DvImageTogDiff);
  // The command is kept for text compare, as the validation table shows, but may be offered
  // neither in a menu nor on the toolbar.
  EXPECT_EQ(compare->FindAction("FavCompareNoneAction")->MenuAllowed, false);
  EXPECT_EQ(compare->FindAction("FavCompareNoneAction")->ToolbarAllowed, false);
  // A second set is needed because no single kind has all these commands: text compare keeps
  // TogSame but not SameModIgnored, and a merge the other way round.
  const std::unique_ptr<TDvActions> merge = ActnNewKindActions<TFileActions>(&ActnTextMergeClass);
  EXPECT_EQ(merge->FindAction("SameModIgnoredAction")->ImageIndex(), DvImageSameModIgnored);
}

// Inherited nodes continue where they are; new ones follow the node before them.
TEST(ActnFile, TreeMergesAtTheAnchors)
{
  TActnTestKinds kinds;
  kinds.SetAll();
  const std::unique_ptr<TDvActions> actions = ActnNewKindActions<TFileActions>(&ActnTextMergeClass);
  EXPECT_THAT(ActnTestTopNodes(*actions),
              ElementsAre("Session: Menu", "File: Menu", "Edit: Menu", "Search: Menu", "View: Menu", "Tools: Menu",
                          "MacWindow: Menu", "Help: Menu", "Main: Toolbar"));
  // Nodes are written as name and type because a name alone is not unique: Settings or Specs is a
  // separator here, while in the View menu InsigIgnored is both a separator and the item after it.
  // Being a merge, the menu has CompareToOutputList and no CompareUsingViewList.
  EXPECT_THAT(ActnTestChildNodes(*actions, {"Session"}),
              ElementsAre("SessionNewList: SubmenuItem", "TabNew: MenuItem", "WindowNew: MenuItem",
                          "SessionOpen: MenuItem", "Workspace: SeparatorItem", "WorkspaceLoadList: SubmenuItem",
                          "WorkspaceSaveAs: MenuItem", "Settings: SeparatorItem", "SessionSave: MenuItem",
                          "SessionSaveAs: MenuItem", "SessionEdit: MenuItem", "SessionLocked: MenuItem",
                          "SessionClear: MenuItem", "CloseTab: MenuItem", "Specs: SeparatorItem", "Swap: MenuItem",
                          "Reload: MenuItem", "Recompare: MenuItem", "Report: SeparatorItem", "Info: MenuItem",
                          "Views: SeparatorItem", "CompareToOutputList: SubmenuItem", "MergeParents: MenuItem",
                          "Last: SeparatorItem", "Exit: MenuItem"));
  EXPECT_THAT(ActnTestChildNodes(*actions, {"View"}),
              ElementsAre("InsigIgnored: SeparatorItem", "InsigIgnored: MenuItem", "SameModIgnored: MenuItem",
                          "Display: SeparatorItem", "ShowWS: MenuItem", "DisplayFont: MenuItem",
                          "DisplayFontIncrease: MenuItem", "DisplayFontDecrease: MenuItem",
                          "DisplayFontReset: MenuItem", "Layout: SeparatorItem", "SideBySide: MenuItem",
                          "OverUnder: MenuItem", "ShowSpecInfo: MenuItem", "ShowToolbar: MenuItem"));
  // DisplayFilters is followed directly by another separator, since a merge has no display
  // filters. The tree keeps such a separator with nothing behind it, so the list must name it.
  EXPECT_THAT(ActnTestChildNodes(*actions, {"Main"}),
              ElementsAre("SessionHome: ToolButton", "SessionsCombo: TreeButton", "SessionSave: ToolButton",
                          "SessionSaveAs: ToolButton", "SessionLocked: ToolButton", "DisplayFilters: SeparatorButton",
                          "InsigIgnored: SeparatorButton", "InsigIgnored: ToolButton", "SameModIgnored: ToolButton",
                          "Rules: SeparatorButton", "Rules: ToolButton", "FileFormat: SubmenuButton",
                          "Edit: SeparatorButton", "Undo: ToolButton", "Redo: ToolButton", "Copy: ToolButton",
                          "Search: SeparatorButton", "DiffItemNext: ToolButton", "DiffItemPrev: ToolButton",
                          "DiffFileNext: ToolButton", "DiffFilePrev: ToolButton", "CopyFileRight: ToolButton",
                          "CopyFileLeft: ToolButton", "TakeFileLeft: ToolButton", "TakeFileRight: ToolButton",
                          "Find: ToolButton", "FindNext: ToolButton", "FindPrev: ToolButton",
                          "Specs: SeparatorButton", "Swap: ToolButton", "Reload: ToolButton", "Recompare: ToolButton",
                          "Info: ToolButton", "View: SeparatorButton", "ShowWS: ToolButton",
                          "DisplayFont: SubmenuButton", "DisplayFontIncrease: ToolButton",
                          "DisplayFontDecrease: ToolButton", "DisplayFontReset: ToolButton", "SideBySide: ToolButton",
                          "OverUnder: ToolButton", "ShowSpecInfo: ToolButton", "Tools: SeparatorButton",
                          "ProgramOptions: ToolButton", "FileFormatManager: ToolButton", "SaveSnapshot: ToolButton",
                          "EditTextFile: ToolButton", "ViewPatch: ToolButton", "Help: SeparatorButton",
                          "HelpContents: ToolButton"));
}

// The file-format drop-down is the format command's: without the command
// the button goes too.
TEST(ActnFile, FormatButtonGoesWithItsCommand)
{
  TActnTestKinds kinds;
  kinds.SetAll();
  // Basic compare keeps Reload and Recompare but not FileFormat, so the toolbar is still there and
  // only the format button has to be missing.
  const std::unique_ptr<TDvActions> actions = ActnNewKindActions<TFileActions>(&ActnBasicCompareClass);
  // The text must stay spelled as in the merge toolbar list above, where the same button is
  // present; if the node is renamed, both places have to follow.
  for (const std::string& node : ActnTestChildNodes(*actions, {"Main"})) EXPECT_NE(node, "FileFormat: SubmenuButton");
}
