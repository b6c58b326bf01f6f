/*
 * Builds the action modules of the four text kinds (compare, edit, merge, patch) and checks what
 * each one keeps: its commands, menus, pop-ups, images and keys. A test typically walks a table of
 * cases; a case makes its own module through TKind::Make, so nothing a test does to one module
 * reaches the next. Small helpers turn parts of a module's tree into strings, so that a failed
 * comparison prints the names that differ. The later tests leave the modules for the command
 * stores and their display-filter mode. The last one also goes through the settings file and sets
 * the global CommandsManager, which it has to reset before it ends.
 */
#include "ActnText.h"

#include "ActnSession.h"

#include "Dv/DvSettingsTestSupport.h"
#include "TestFiles.h"
#include "TextSession.h"
#include "VtShortCuts.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

using testing::ElementsAre;

namespace {

// Pairs a name for the failure messages with a factory. The tables below hold references to these
// objects, so they must outlive the tests; the four constants do, being at namespace scope.
struct TKind {
  const char* Name;
  std::function<std::unique_ptr<TActions>()> Make;
};

// The lambda puts off DvNewActions until a test calls Make. Building the modules here instead
// would run during static initialisation, before the order of set-up across source files is
// settled.
const TKind Compare{"compare", [] { return DvNewActions<TTextCompareActions>(); }};
const TKind Edit{"edit", [] { return DvNewActions<TTextEditActions>(); }};
const TKind Merge{"merge", [] { return DvNewActions<TTextMergeActions>(); }};
const TKind Patch{"patch", [] { return DvNewActions<TTextPatchActions>(); }};

// The cast is to a reference, so a module that is no TTextActions throws std::bad_cast instead of
// giving a null to check. Actions must hold a module, and the result is valid only as long as that
// pointer owns it.
TTextActions& Text(const std::unique_ptr<TActions>& Actions)
{
  return dynamic_cast<TTextActions&>(*Actions);
}

// Which of Names (without "Action") the module has, joined by spaces.
std::string Kept(const TActions& Actions, std::initializer_list<const char*> Names)
{
  // The result follows the order of Names, not the module's own order, so an expected string has
  // to list its commands in the order they were asked for. With {"Zoom", "GoTo"} a module that has
  // both gives "Zoom GoTo".
  std::string result;
  for (const char* name : Names)
    if (Actions.FindAction(std::string(name) + "Action")) {
      if (!result.empty()) result += ' ';
      result += name;
    }
  return result;
}

// Looks at the direct children only and returns the first match, or null. Name and kind must both
// fit because a name alone is ambiguous: the root has an "Edit" menu and an "Edit" pop-up, and the
// Search menu holds a "Find" separator next to a "Find" item. The tree keeps ownership, so the
// pointer must not outlive the module.
const TUiActionNode* Child(const TUiActionNode& Node, std::string_view Name, TUiActionNodeKind Kind)
{
  for (const std::unique_ptr<TUiActionNode>& child : Node.Children)
    if (child->Name == Name && child->Kind == Kind) return child.get();
  return nullptr;
}

// Takes the result of Child as it comes. A null node gives the single text "(none)", which differs
// from the empty list of a node without children, so a missing menu shows up as a readable
// mismatch and not as a crash.
std::vector<std::string> Texts(const TUiActionNode* Node)
{
  std::vector<std::string> result;
  if (!Node) return {"(none)"};
  for (const std::unique_ptr<TUiActionNode>& child : Node->Children)
    result.push_back(UiActionNodeToStr(child->Name, child->Kind));
  return result;
}

// Only children of the root count, in tree order, so the expected strings fix the order of the
// pop-ups as well as their names.
std::string PopupsOf(const TActions& Actions)
{
  std::string result;
  for (const std::unique_ptr<TUiActionNode>& child : Actions.Tree.Root.Children)
    if (child->Kind == actnPopupMenu) {
      if (!result.empty()) result += ' ';
      result += child->Name;
    }
  return result;
}

// Walks the tree depth first and stops at the first node whose action name the module can't find.
// Node itself is not checked, only what is below it, which lets the caller start at the root.
bool NoDangling(const TActions& Actions, const TUiActionNode& Node)
{
  for (const std::unique_ptr<TUiActionNode>& child : Node.Children) {
    // An empty name means that the node stands for no action, as a separator or submenu may; such
    // nodes pass, but their children are still visited.
    const std::string name = Actions.ActionName(*child);
    if (!name.empty() && !Actions.FindAction(name)) {
      // Records the offending node here, where it is known; the caller's EXPECT_TRUE then fails
      // too and adds the kind.
      ADD_FAILURE() << UiActionNodeToStr(child->Name, child->Kind) << " names no action";
      return false;
    }
    if (!NoDangling(Actions, *child)) return false;
  }
  return true;
}

}  // namespace

// What each kind keeps, from the four kinds' command lists.
TEST(ActnText, ValidationPerKind)
{
  // The same question is put to every kind, so the expected strings below are subsets of this list
  // in this order. A command added here must also be added, at the matching place, to the string
  // of each kind that keeps it.
  const auto probe = [](const TActions& Actions) {
    return Kept(Actions,
                {"CheckIn",        "ApplyPatch",       "AlignWith",       "Replacement",     "CopyRight",
                 "CopyItemSide",   "Conflict",         "TakeLeft",        "TakeItemCenter",  "IncreaseIndent",
                 "Delete",         "DeleteItem",       "DeleteItemBegin", "DeleteItemEnd",   "DeleteWord",
                 "DeleteWordBegin", "DeleteWordEnd",   "InsertItemBefore", "SelectSection",  "CompareToClipboard",
                 "ConvertList",    "TrimTrailWS",      "ToUnix",          "DiffItemNext",    "DiffItemPrev",
                 "ConflictSectionNext", "DiffNext",    "DiffSectionNext", "DiffReplacedNext", "TakenLeftNext",
                 "EditNext",       "Replace",          "FindInFiles",     "MacFindUseSel",   "GoTo",
                 "BookmarkToggleList", "BookmarkClear", "GoInput",        "GoOutput",        "FavMergeAll",
                 "FavChanged",     "FavMergeNone",     "TogNoMod",        "TogConflict",     "ShowContext",
                 "Ignored",        "FavorLeft",        "OutputWindow",    "ShowItemNum",     "ShowSyntaxHighlighting",
                 "WordWrap",       "Overwriting",      "Zoom",            "ZoomLeft",        "ZoomRight",
                 "WebBrowser",     "ShowThumbnail",    "ShowCenter",      "ShowTextDetails", "ShowHexDetails",
                 "ShowAlignDetails", "ShowRuler"});
  };
  struct TCase {
    const TKind& Kind;
    const char* Kept;
  };
  const TCase cases[] = {
      {Compare,
       "CheckIn AlignWith Replacement CopyRight CopyItemSide IncreaseIndent Delete DeleteItem DeleteWord "
       "InsertItemBefore SelectSection CompareToClipboard ConvertList TrimTrailWS ToUnix DiffNext DiffSectionNext "
       "DiffReplacedNext EditNext Replace MacFindUseSel GoTo BookmarkToggleList BookmarkClear ShowContext Ignored "
       "ShowItemNum ShowSyntaxHighlighting WordWrap Overwriting Zoom ZoomLeft ZoomRight WebBrowser ShowThumbnail "
       "ShowTextDetails ShowHexDetails ShowAlignDetails ShowRuler"},
      // No section, difference, zoom, ruler, details or thumbnail commands; Find in Files and the conversions.
      {Edit,
       "CheckIn IncreaseIndent Delete DeleteItem DeleteWord InsertItemBefore ConvertList TrimTrailWS ToUnix EditNext "
       "Replace FindInFiles MacFindUseSel GoTo BookmarkToggleList BookmarkClear ShowItemNum ShowSyntaxHighlighting "
       "WordWrap Overwriting WebBrowser"},
      // The merge commands, filters, toggles and panes; no copy or check-in commands.
      {Merge,
       "AlignWith Conflict TakeLeft TakeItemCenter IncreaseIndent Delete DeleteItem DeleteWord InsertItemBefore "
       "SelectSection CompareToClipboard ConflictSectionNext DiffNext DiffSectionNext TakenLeftNext EditNext Replace "
       "MacFindUseSel GoTo BookmarkToggleList BookmarkClear GoInput GoOutput FavMergeAll FavChanged FavMergeNone "
       "TogNoMod TogConflict ShowContext Ignored FavorLeft OutputWindow ShowItemNum ShowSyntaxHighlighting WordWrap "
       "Overwriting Zoom WebBrowser ShowThumbnail ShowCenter ShowTextDetails ShowHexDetails ShowRuler"},
      // Nothing that edits; the patch, section, difference, zoom and alignment commands.
      {Patch,
       "ApplyPatch SelectSection DiffNext DiffSectionNext MacFindUseSel GoTo BookmarkToggleList BookmarkClear "
       "ShowItemNum ShowSyntaxHighlighting WordWrap Overwriting Zoom ZoomLeft ZoomRight ShowThumbnail ShowTextDetails "
       "ShowHexDetails ShowAlignDetails ShowRuler"},
  };
  for (const TCase& c : cases) {
    const std::unique_ptr<TActions> actions = c.Kind.Make();
    // The left side is a std::string, so the texts are compared and not the pointers. A difference
    // shows both whole lists, from which the extra or missing command can be read.
    EXPECT_EQ(probe(*actions), c.Kept) << c.Kind.Name;
    EXPECT_TRUE(NoDangling(*actions, actions->Tree.Root)) << c.Kind.Name;
  }
}

// Cut and Paste are the view's to enable except in patches; an editor puts
// its edit commands and syntax highlighting on the toolbar; a merge keeps
// the section steps off it.
TEST(ActnText, EditCommandsAndToolbarPerKind)
{
  // CutEnabled is the state right after the module is made, before any view has touched it.
  // EditOnToolbar is shared by Cut, Paste, Delete and syntax highlighting.
  struct TCase {
    const TKind& Kind;
    bool CutEnabled;
    bool EditOnToolbar;
    bool SectionOnToolbar;
  };
  const TCase cases[] = {
      {Compare, true, false, true},
      {Edit, true, true, false},  // no section commands at all
      {Merge, true, false, false},
      {Patch, false, false, true},
  };
  for (const TCase& c : cases) {
    const std::unique_ptr<TActions> actions = c.Kind.Make();
    for (const char* name : {"CutAction", "PasteAction"}) {
      const TUiAction* action = actions->FindAction(name);
      // An ASSERT, since the next lines dereference the action. It leaves the whole test, so kinds
      // further down the table go unchecked after such a failure.
      ASSERT_NE(action, nullptr) << c.Kind.Name << " " << name;
      EXPECT_TRUE(action->Visible()) << c.Kind.Name << " " << name;
      EXPECT_EQ(action->Enabled(), c.CutEnabled) << c.Kind.Name << " " << name;
      EXPECT_EQ(action->ToolbarAllowed, c.EditOnToolbar) << c.Kind.Name << " " << name;
    }
    // Unlike Cut and Paste, these may be absent: a patch has no DeleteAction, as ValidationPerKind
    // shows. An absent one is skipped and not counted as a failure.
    for (const char* name : {"DeleteAction", "ShowSyntaxHighlightingAction"})
      if (const TUiAction* action = actions->FindAction(name)) {
        EXPECT_EQ(action->ToolbarAllowed, c.EditOnToolbar) << c.Kind.Name << " " << name;
      }
    const TUiAction* section = actions->FindAction("DiffSectionNextAction");
    // A missing action and one kept off the toolbar both come out as false. The editor is the
    // first case, having no DiffSectionNextAction, and the merge is the second, having the action
    // with ToolbarAllowed off.
    EXPECT_EQ(section && section->ToolbarAllowed, c.SectionOnToolbar) << c.Kind.Name;
  }
}

// Ties actions to fixed positions in the image list: in a merge, for example, TakeLeft, TakeCenter
// and TakeRight must give 357, 358 and 359. Moving images in that list means changing this table
// with it.
TEST(ActnText, ImagesDrawnInTheFileColours)
{
  struct TCase {
    const TKind& Kind;
    const char* Action;
    TImageIndex Image;
  };
  const TCase cases[] = {
      {Compare, "CopyItemRightAction", 353}, {Compare, "CopyItemLeftAction", 352}, {Compare, "CopyRightAction", 96},
      {Compare, "FileFormatAction", 80},     {Merge, "TakeLeftAction", 357},       {Merge, "TakeCenterAction", 358},
      {Merge, "TakeRightAction", 359},       {Merge, "FavConflictAction", 338},    {Merge, "FavMergeableAction", 341},
      {Merge, "TogNoModAction", 346},        {Merge, "TogConflictAction", 351},    {Merge, "FavChangedAction", 150},
  };
  for (const TCase& c : cases) {
    const std::unique_ptr<TActions> actions = c.Kind.Make();
    const TUiAction* action = actions->FindAction(c.Action);
    ASSERT_NE(action, nullptr) << c.Kind.Name << " " << c.Action;
    EXPECT_EQ(action->ImageIndex(), c.Image) << c.Kind.Name << " " << c.Action;
  }
}

// Ten toggles and ten go-tos in every kind, with their digit's keys, under
// both bookmark submenus of the Search menu and of the gutter.
TEST(ActnText, BookmarkCommandsInEveryKind)
{
  // Goes over pointers because an initializer list of TKind values would copy each of them with
  // its std::function.
  for (const TKind* kind : {&Compare, &Edit, &Merge, &Patch}) {
    const std::unique_ptr<TActions> actions = kind->Make();
    const TTextActions& text = Text(actions);
    std::vector<std::string> toggles, gotos;
    for (int n = 0; n < 10; ++n) {
      const std::string digit = std::to_string(n);
      // All expected texts are derived from the digit. For n = 3 the toggle is
      // BookmarkToggle3Action with the caption "Bookmark &3" and the key Shift+Ctrl+3, while the
      // go-to has the same caption but the key Ctrl+3. The "&" makes the digit the menu's access
      // key.
      const TUiAction* toggle = text.BookmarkToggleAction(n);
      const TUiAction* go = text.BookmarkGoToAction(n);
      ASSERT_NE(toggle, nullptr) << kind->Name << " " << n;
      ASSERT_NE(go, nullptr) << kind->Name << " " << n;
      EXPECT_EQ(toggle->Name(), "BookmarkToggle" + digit + "Action");
      EXPECT_EQ(toggle->Caption(), "Bookmark &" + digit);
      EXPECT_EQ(toggle->Hint(), "Toggle Bookmark " + digit + "|Sets or clears bookmark " + digit + ".");
      EXPECT_EQ(toggle->ShortCutStr(), "Shift+Ctrl+" + digit);
      EXPECT_EQ(toggle->ExecuteName, "BookmarkToggle" + digit + "Execute");
      EXPECT_EQ(toggle->Category(), "Search");
      EXPECT_EQ(go->Name(), "BookmarkGoTo" + digit + "Action");
      EXPECT_EQ(go->Caption(), "Bookmark &" + digit);
      EXPECT_EQ(go->Hint(), "Go to Bookmark " + digit + "|Positions at bookmark " + digit + ".");
      EXPECT_EQ(go->ShortCutStr(), "Ctrl+" + digit);
      EXPECT_EQ(go->ExecuteName, "BookmarkGoTo" + digit + "Execute");
      // Collected in digit order in the form that Texts produces, so the submenus can be compared
      // with these lists directly below.
      toggles.push_back("BookmarkToggle" + digit + ": MenuItem");
      gotos.push_back("BookmarkGoTo" + digit + ": MenuItem");
    }
    // One past each end of 0 to 9: the lookups answer null for a number outside the range.
    EXPECT_EQ(text.BookmarkToggleAction(10), nullptr);
    EXPECT_EQ(text.BookmarkGoToAction(-1), nullptr);
    // The kind goes with the name because Search is a menu and Gutter a pop-up. Both are held to
    // the same two lists, so the bookmarks must stand in the order 0 to 9 in both places.
    for (const auto& [root, kindOfRoot] : {std::pair{"Search", actnMenu}, std::pair{"Gutter", actnPopupMenu}}) {
      const TUiActionNode* node = Child(actions->Tree.Root, root, kindOfRoot);
      ASSERT_NE(node, nullptr) << kind->Name << " " << root;
      EXPECT_EQ(Texts(Child(*node, "BookmarkToggleList", actnSubmenuItem)), toggles) << kind->Name << " " << root;
      EXPECT_EQ(Texts(Child(*node, "BookmarkGoToList", actnSubmenuItem)), gotos) << kind->Name << " " << root;
    }
  }
}

// The pop-ups each kind keeps, and the navigation pop-up the views add:
// merges have the per-pane ones instead of the plain Edit pop-up, editors no
// details or navigation pop-up. The display-filters drop-down is the merge's.
TEST(ActnText, PopupsAndDropDownPerKind)
{
  struct TCase {
    const TKind& Kind;
    const char* Popups;
    bool NavDropped;
    bool DisplayFilters;
  };
  const TCase cases[] = {
      {Compare, "Edit DetailsEdit Gutter", false, false},
      {Edit, "Edit Gutter", true, false},
      {Merge, "LeftEdit CenterEdit RightEdit OutputEdit DetailsEdit InputDetailsEdit Gutter", false, true},
      {Patch, "Edit DetailsEdit Gutter", false, false},
  };
  for (const TCase& c : cases) {
    const std::unique_ptr<TActions> actions = c.Kind.Make();
    EXPECT_EQ(PopupsOf(*actions), c.Popups) << c.Kind.Name;
    // The module's own tree has no such node at this point, so one is made by hand and
    // ValidateNeedsDel is asked about it directly. True means that the module would drop it, which
    // only the editor does.
    const TUiActionNode nav{.Name = "Nav", .Kind = actnPopupMenu, .NotEdit = false, .Children = {}};
    EXPECT_EQ(Text(actions).ValidateNeedsDel(nav), c.NavDropped) << c.Kind.Name;
    const TUiActionNode* main = Child(actions->Tree.Root, "Main", actnToolbar);
    ASSERT_NE(main, nullptr) << c.Kind.Name;
    const TUiActionNode* filters = Child(*main, "DisplayFilters", actnSubmenuButton);
    EXPECT_EQ(filters != nullptr, c.DisplayFilters) << c.Kind.Name;
    // Three of the kinds have no drop-down, which the line above has already checked; the contents
    // are compared only where the node exists, in the merge.
    if (filters) {
      EXPECT_THAT(Texts(filters), ElementsAre("FavChanged: MenuItem", "FavConflict: MenuItem", "FavLeft: MenuItem",
                                              "FavRight: MenuItem", "FavMergeable: MenuItem"));
    }
  }
}

// Puts the same questions to each module. "EditMenu" is dynamic in compares and merges only, while
// "Edit" without the suffix gets a no everywhere, so it is the exact menu name that counts.
TEST(ActnText, ModuleAnswers)
{
  struct TCase {
    const TKind& Kind;
    bool EditMenuDynamic;
  };
  const TCase cases[] = {{Compare, true}, {Edit, false}, {Merge, true}, {Patch, false}};
  for (const TCase& c : cases) {
    const std::unique_ptr<TActions> actions = c.Kind.Make();
    EXPECT_EQ(actions->MenuDynVisible("EditMenu"), c.EditMenuDynamic) << c.Kind.Name;
    EXPECT_FALSE(actions->MenuDynVisible("ViewMenu")) << c.Kind.Name;
    EXPECT_FALSE(actions->MenuDynVisible("Edit")) << c.Kind.Name;
    EXPECT_EQ(actions->DisplayFontProp(), 101) << c.Kind.Name;
    EXPECT_EQ(actions->FindAction("DisplayFontAction")->Hint(), "Display Font|Sets editor font.") << c.Kind.Name;
  }
  // Hidden while lines are marked for realignment: the Edit category and Ignored.
  const std::unique_ptr<TActions> compare = Compare.Make();
  struct THide {
    const char* Action;
    bool Hidden;
  };
  const THide hides[] = {{"DeleteAction", true},       {"CopyRightAction", true}, {"CutAction", true},
                         {"IgnoredAction", true},      {"GoToAction", false},     {"ShowWSAction", false},
                         {"ShowContextAction", false}, {"SaveAction", false}};
  for (const THide& h : hides) {
    const TUiAction* action = compare->FindAction(h.Action);
    ASSERT_NE(action, nullptr) << h.Action;
    EXPECT_EQ(compare->DisjointHide(*action), h.Hidden) << h.Action;
  }
}

// The inherited Edit and Search menus with the text commands at their anchors.
TEST(ActnText, TreeMergesAtTheAnchors)
{
  // ElementsAre wants exactly these entries in this order, separators included. A command that
  // lands at the wrong anchor fails here even though ValidationPerKind, which asks only whether it
  // exists, still passes.
  const std::unique_ptr<TActions> compare = Compare.Make();
  EXPECT_THAT(Texts(Child(compare->Tree.Root, "Edit", actnMenu)),
              ElementsAre("Undo: MenuItem", "Redo: MenuItem", "Sided: SeparatorItem", "AlignWith: MenuItem",
                          "Isolate: MenuItem", "Replacement: MenuItem", "CopyRight: MenuItem", "CopyLeft: MenuItem",
                          "CopySide: MenuItem", "CopyItemRight: MenuItem", "CopyItemLeft: MenuItem",
                          "CopyItemSide: MenuItem", "IncreaseIndent: MenuItem", "DecreaseIndent: MenuItem",
                          "Common: SeparatorItem", "Cut: MenuItem", "Copy: MenuItem", "Paste: MenuItem",
                          "Delete: MenuItem", "DeleteItem: MenuItem", "DeleteWord: MenuItem",
                          "InsertItemBefore: MenuItem", "InsertItemAfter: MenuItem", "Select: SeparatorItem",
                          "SelectAll: MenuItem", "SelectSection: MenuItem", "CompareToClipboard: MenuItem",
                          "Convert: SeparatorItem", "ConvertList: SubmenuItem"));
  const std::unique_ptr<TActions> merge = Merge.Make();
  // The tree holds the copying and the taking of files side by side. Leaving one pair out is up to
  // the view that shows the menu, so both are expected here.
  EXPECT_THAT(Texts(Child(merge->Tree.Root, "Search", actnMenu)),
              ElementsAre("ConflictSectionOffNext: MenuItem", "ConflictSectionNext: MenuItem",
                          "ConflictSectionPrev: MenuItem", "DiffNext: MenuItem", "DiffPrev: MenuItem",
                          "DiffSectionNext: MenuItem", "DiffSectionPrev: MenuItem", "DiffFileNext: MenuItem",
                          "DiffFilePrev: MenuItem", "CopyFileRight: MenuItem", "CopyFileLeft: MenuItem",
                          "TakeFileLeft: MenuItem", "TakeFileRight: MenuItem", "TakenLeftNext: MenuItem",
                          "TakenLeftPrev: MenuItem", "TakenRightNext: MenuItem", "TakenRightPrev: MenuItem",
                          "Edit: SeparatorItem", "EditNext: MenuItem", "EditPrev: MenuItem", "Find: SeparatorItem",
                          "Find: MenuItem", "Replace: MenuItem", "FindNext: MenuItem", "FindPrev: MenuItem",
                          "MacFindUseSel: MenuItem", "GoTo: SeparatorItem", "GoTo: MenuItem",
                          "Bookmark: SeparatorItem", "BookmarkToggleList: SubmenuItem",
                          "BookmarkGoToList: SubmenuItem", "BookmarkClear: MenuItem"));
}

// The declared keys read as keys (an unreadable text would leave none), and
// a row with only a Mac key gets it with Meta read as Ctrl.
TEST(ActnText, KeysOfTheTextCommands)
{
  // Reads the declarations of all registered levels and not a built module, so commands that a
  // kind later drops are covered too. An empty text declares no key and is skipped.
  for (const TDvActionsLevel* level : DvActionsLevels())
    for (const TDvActionDef& def : level->Actions)
      for (std::string_view text : {def.Mac, def.Other})
        if (!text.empty()) {
          // The second argument is what an unreadable text turns into, so a result of 0 means that
          // the text could not be read.
          EXPECT_NE(VtStrToShortcutDef(text, 0), 0) << def.Name << " " << text;
        }
  struct TCase {
    const TKind& Kind;
    const char* Action;
    const char* Key;
  };
  const TCase cases[] = {
      {Compare, "AlignWithAction", "F7"},
      {Compare, "CopyRightAction", "Ctrl+R"},
      {Merge, "TakeRightAction", "Ctrl+R"},
      {Compare, "InsertItemBeforeAction", "Shift+Ctrl+Enter"},
      // Shift+Ctrl+N opens a window in every view, Ctrl+Alt+Down switches workspaces.
      {Compare, "DiffNextAction", "Shift+Alt+Down"},
      {Patch, "DiffPrevAction", "Shift+Alt+Up"},
      {Compare, "DiffSectionNextAction", "Ctrl+N"},
      {Merge, "ConflictSectionPrevAction", "Alt+P"},
      {Merge, "GoOutputAction", "Alt+PgDn"},
      {Edit, "OverwritingAction", "Ins"},
      {Edit, "IncreaseIndentAction", "Shift+Ctrl+I"},
      {Edit, "MacFindUseSelAction", "Ctrl+E"},
      {Compare, "ZoomLeftAction", "Shift+Alt+Right"},
      {Merge, "CopyFileLeftAction", "Shift+Ctrl+Alt+L"},
      {Merge, "TakeFileLeftAction", "Shift+Ctrl+Alt+L"},
      {Compare, "CopyFileRightAction", "Ctrl+Alt+R"},
      // Ctrl+1 goes to bookmark 1 in text views.
      {Compare, "FavCompareAllAction", ""},
  };
  for (const TCase& c : cases) {
    const std::unique_ptr<TActions> actions = c.Kind.Make();
    const TUiAction* action = actions->FindAction(c.Action);
    ASSERT_NE(action, nullptr) << c.Kind.Name << " " << c.Action;
    // A key of 0 is compared as empty text, which is how the row for FavCompareAllAction states
    // that the command must have no key in a compare view.
    EXPECT_EQ(action->ShortCut() ? action->ShortCutStr() : "", c.Key) << c.Kind.Name << " " << c.Action;
  }
}

// The keys the common Linux desktops (GNOME, KDE Plasma, Xfce, Cinnamon,
// MATE) keep for themselves never reach a window: no command of any module
// may have one, as its key or a secondary one.
TEST(ActnText, NoCommandTakesAKeyTheDesktopKeeps)
{
  const char* const desktopKeys[] = {
      "Ctrl+Alt+Left", "Ctrl+Alt+Right", "Ctrl+Alt+Up", "Ctrl+Alt+Down",                  // switch workspace
      "Shift+Ctrl+Alt+Left", "Shift+Ctrl+Alt+Right", "Shift+Ctrl+Alt+Up", "Shift+Ctrl+Alt+Down",  // move window there
      "Ctrl+Alt+L", "Ctrl+Alt+T", "Ctrl+Alt+D", "Ctrl+Alt+Del", "Ctrl+Alt+BkSp", "Ctrl+Alt+Esc",  // lock, terminal ...
      "Ctrl+Alt+Tab", "Alt+Tab", "Alt+Space", "Alt+F1", "Alt+F2", "Alt+F4", "Alt+F7", "Alt+F8", "Alt+F10",
  };
  // Compared as key values and not as text, so a different spelling or order of the modifiers
  // can't hide a clash.
  std::set<TShortCut> keys;
  for (const char* text : desktopKeys) {
    const TShortCut key = VtStrToShortcutDef(text, 0);
    // This guard matters for the loop below: 0 is also what an action without a key returns, so a
    // single unreadable text would put 0 into the set and make every keyless command fail.
    ASSERT_NE(key, 0) << text;
    keys.insert(key);
  }
  // The general and session modules are tested along with the text kinds, as the rule holds for
  // them too.
  const TKind modules[] = {
      {"general", [] { return DvNewActions<TDvActions>(); }},
      {"session", [] { return DvNewActions<TSessionActions>(); }},
      Compare, Edit, Merge, Patch,
  };
  for (const TKind& kind : modules) {
    const std::unique_ptr<TActions> actions = kind.Make();
    // Hidden actions are included, unlike in the next test, because a view may show them later and
    // their key would then be lost to the desktop.
    for (TUiAction* action : actions->Actions()) {
      EXPECT_FALSE(keys.contains(action->ShortCut())) << kind.Name << " " << action->Name() << " "
                                                      << action->ShortCutStr();
      // Secondary keys are kept in a string list: Ints(i) is the key itself, stored as a number,
      // and Strings(i) is its text for the message.
      for (int i = 0; i < action->SecondaryShortCuts().Count(); ++i)
        EXPECT_FALSE(keys.contains(static_cast<TShortCut>(action->SecondaryShortCuts().Ints(i))))
            << kind.Name << " " << action->Name() << " " << action->SecondaryShortCuts().Strings(i);
    }
  }
}

// Per kind, no two visible commands answer the same key. Copying and taking
// a file share theirs on purpose: a view shows one pair, by its folder session.
TEST(ActnText, NoTwoVisibleCommandsShareAKey)
{
  // Each pair is ordered, with the action met first in the module's list in front. If the taking
  // commands came before the copying ones, the lookup would miss and the test would fail.
  const std::set<std::pair<std::string, std::string>> shared = {
      {"CopyFileRightAction", "TakeFileRightAction"},
      {"CopyFileLeftAction", "TakeFileLeftAction"},
  };
  for (const TKind* kind : {&Compare, &Edit, &Merge, &Patch}) {
    const std::unique_ptr<TActions> actions = kind->Make();
    // Made anew for each kind, so a key may mean different things in different kinds: Ctrl+R
    // copies right in a compare and takes right in a merge.
    std::map<TShortCut, std::string> owners;
    for (TUiAction* action : actions->Actions()) {
      if (!action->Visible()) continue;
      std::vector<TShortCut> keys;
      if (action->ShortCut()) keys.push_back(action->ShortCut());
      for (int i = 0; i < action->SecondaryShortCuts().Count(); ++i)
        keys.push_back(static_cast<TShortCut>(action->SecondaryShortCuts().Ints(i)));
      for (const TShortCut key : keys) {
        // emplace leaves an existing entry alone, so the first action to claim a key stays its
        // owner. With Shift+Ctrl+Alt+L, CopyFileLeftAction is entered first; TakeFileLeftAction
        // then finds it there, added is false, and the pair is looked up in shared.
        const auto [it, added] = owners.emplace(key, action->Name());
        // An action that lists the same key twice, say as its main and as a secondary one, does
        // not clash with itself.
        if (added || it->second == action->Name()) continue;
        EXPECT_TRUE(shared.contains({it->second, action->Name()}))
            << kind->Name << ": " << VtShortcutToStrDef(key, 0, true) << " of " << it->second << " and "
            << action->Name();
      }
    }
  }
}

// The four stores are registered and kept in their globals; each holds its
// kind's own commands under the kind's title and image.
TEST(ActnText, CommandStores)
{
  // Global is the variable in which the registered class is kept and Class the record it must
  // equal. Make is a std::function because the four stores are different types behind one base.
  struct TCase {
    TVtPersistentClass Global;
    TVtPersistentClass Class;
    std::function<std::unique_ptr<TCommands>()> Make;
    const char* Title;
    int Image;
    const char* Own;      // a command only this kind has
    const char* Foreign;  // one it lacks
  };
  // The table is local, so the globals are read when the test runs, after start-up has filled them
  // in. At namespace scope they might be copied too early.
  const TCase cases[] = {
      {TextCompareCommandsClass, &TTextCompareCommands::ClassRec,
       [] { return std::make_unique<TTextCompareCommands>(); }, "Text Compare", 230, "CopyRightAction",
       "TakeLeftAction"},
      {TextEditCommandsClass, &TTextEditCommands::ClassRec, [] { return std::make_unique<TTextEditCommands>(); },
       "Text Edit", 231, "FindInFilesAction", "DiffNextAction"},
      {TextMergeCommandsClass, &TTextMergeCommands::ClassRec, [] { return std::make_unique<TTextMergeCommands>(); },
       "Text Merge", 232, "TakeLeftAction", "CopyRightAction"},
      {TextPatchCommandsClass, &TTextPatchCommands::ClassRec, [] { return std::make_unique<TTextPatchCommands>(); },
       "Text Patch", 233, "ApplyPatchAction", "ReplaceAction"},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(c.Global, c.Class) << c.Title;
    int index = -1;
    EXPECT_TRUE(GetCommandsClasses().Find(c.Class, index)) << c.Title;
    const std::unique_ptr<TCommands> commands = c.Make();
    EXPECT_EQ(commands->ClassTitle(), c.Title);
    EXPECT_EQ(commands->ImageIndex(), c.Image) << c.Title;
    EXPECT_TRUE(commands->Scope().empty()) << c.Title;
    EXPECT_TRUE(commands->Find(c.Own, index)) << c.Title;
    EXPECT_FALSE(commands->Find(c.Foreign, index)) << c.Title;
    // Find writes the position into index, which the next line uses, so this must stay the last
    // Find before it and must be an ASSERT: after a failed search the position means nothing.
    ASSERT_TRUE(commands->Find("BookmarkToggle3Action", index)) << c.Title;
    // A shortcut is the modifier bits combined with the key code, and the code of a digit key is
    // the character itself.
    EXPECT_EQ(commands->Items(index).Default.ShortCut, scShift | scCtrl | '3') << c.Title;
    EXPECT_FALSE(commands->Find("TabNewAction", index)) << c.Title;        // the general store's
    EXPECT_FALSE(commands->Find("SessionSaveAction", index)) << c.Title;  // the session store's
  }
}

// Compare views start with the favourite buttons, merges with the drop-down;
// a mode the kind lacks falls back to its lowest one.
TEST(ActnText, DisplayFilterModes)
{
  // The drop-down is not among this kind's modes, so asking for it gives the favourites, the
  // lowest it has. Setting the toggles afterwards shows that a mode it does have is taken over.
  TTextCompareCommands compare;
  EXPECT_EQ(compare.DisplayFilterMode(), modeFavorites);
  EXPECT_EQ(compare.DisplayFilterModes(), (TDisplayFilterModes{modeFavorites, modeToggles}));
  compare.SetDisplayFilterMode(modeDropDown);
  EXPECT_EQ(compare.DisplayFilterMode(), modeFavorites);
  compare.SetDisplayFilterMode(modeToggles);
  EXPECT_EQ(compare.DisplayFilterMode(), modeToggles);

  TTextMergeCommands merge;
  EXPECT_EQ(merge.DisplayFilterMode(), modeDropDown);
  EXPECT_EQ(merge.DisplayFilterModes(), (TDisplayFilterModes{modeDropDown, modeFavorites, modeToggles}));
  int index = -1;
  ASSERT_TRUE(merge.Find("FavConflictAction", index));
  EXPECT_TRUE(merge.Items(index).Default.InToolbar);  // an item of the drop-down counts as a toolbar item

  TTextEditCommands edit;
  // An editor has no display filters, so there is no mode to choose from.
  EXPECT_TRUE(edit.DisplayFilterModes().Empty());
}

// Adds nothing to its base. It exists because GoogleTest does not allow TEST and TEST_F in one
// suite, and the tests above already use ActnText with TEST.
class ActnTextStore : public TDvSettingsFolderTest {};

// The mode is stored only where it differs from the kind's default, and a
// file without it reads back as that default.
TEST_F(ActnTextStore, DisplayFilterModeThroughTheFile)
{
  CommandsManager = std::make_unique<TCommandsManager>();
  CommandsManager->LoadGlobal();
  GetInstance<TTextCompareCommands>(*CommandsManager).SetDisplayFilterMode(modeToggles);
  GetInstance<TTextCompareCommands>(*CommandsManager).Save();
  // Favourites are the default of the compare store but not of the merge store, so here they must
  // be written. This shows that a mode is measured against its own kind's default.
  GetInstance<TTextMergeCommands>(*CommandsManager).SetDisplayFilterMode(modeFavorites);
  GetInstance<TTextMergeCommands>(*CommandsManager).Save();
  const std::string text = ReadTestFile(File("DVCommands.xml"));
  // The tabs and line breaks are part of the check: the mode has to be the first entry directly
  // under its store's element.
  EXPECT_THAT(text, testing::HasSubstr("\t<TTextCompareCommands>\n\t\t<DisplayFilterMode Value=\"modeToggles\"/>\n"));
  EXPECT_THAT(text, testing::HasSubstr("\t<TTextMergeCommands>\n\t\t<DisplayFilterMode Value=\"modeFavorites\"/>\n"));
  {
    // A second manager starts without the values set above, so what it answers can only have come
    // from the file. The block ends its life before the file is written again.
    TCommandsManager other;
    other.LoadGlobal();
    EXPECT_EQ(GetInstance<TTextCompareCommands>(other).DisplayFilterMode(), modeToggles);
    EXPECT_EQ(GetInstance<TTextMergeCommands>(other).DisplayFilterMode(), modeFavorites);
  }
  // Back to each kind's default, favourites for compares and the drop-down for merges. Saving must
  // now remove the entries written earlier, not merely leave them unchanged.
  GetInstance<TTextCompareCommands>(*CommandsManager).SetDisplayFilterMode(modeFavorites);
  GetInstance<TTextCompareCommands>(*CommandsManager).Save();
  GetInstance<TTextMergeCommands>(*CommandsManager).SetDisplayFilterMode(modeDropDown);
  GetInstance<TTextMergeCommands>(*CommandsManager).Save();
  EXPECT_THAT(ReadTestFile(File("DVCommands.xml")), testing::Not(testing::HasSubstr("DisplayFilterMode")));
  TCommandsManager third;
  third.LoadGlobal();
  EXPECT_EQ(GetInstance<TTextCompareCommands>(third).DisplayFilterMode(), modeFavorites);
  EXPECT_EQ(GetInstance<TTextMergeCommands>(third).DisplayFilterMode(), modeDropDown);
  // The manager is a global, so it would otherwise live on into the next test. It goes before
  // Problems is looked at, so that anything reported while it is destroyed counts as well.
  CommandsManager.reset();
  EXPECT_TRUE(Problems.empty());
}
