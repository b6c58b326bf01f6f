// The general command module: the commands every view has (sessions, tabs
// and windows, workspaces, edit, tools, window and help), how any command
// module is declared, created and validated, and the store of the general
// commands' customisation.
//
// A module level declares its actions and its part of the menu and toolbar
// layout in one table (TDvActionsLevel): one row per action, and the tree
// nodes in the action tree's stored form, merged into the inherited tree by
// the tree reader's rule (a node named like an inherited node of the same kind
// continues there; any other goes after the node before it). Each level's
// constructor adds its table after its parent's:
//
//   class TMyActions : public TFileActions {
//   public:
//     TMyActions() { AddLevel(MyActionsLevel); }
//     TSessionClass SessionClass() const override { return MySessionClass; }
//   protected:
//     void ValidateList() override { TFileActions::ValidateList(); ... }
//   };
//   ... DvNewActions<TMyActions>() makes, validates and prunes one.
//
// Nothing here knows a widget: the views turn the tree into menus and
// toolbars and bind each action's ExecuteName to a handler of theirs.
//
// Keys: an action gets the row's Other shortcuts. A row with only a Mac
// shortcut gets that key with Meta read as Ctrl when no other command of
// the module uses it, else none; a scoped command (stored by a store that
// every view kind shares) is checked against the Other keys of every
// declared level as well, so it has the same key in every view. The Mac texts
// are kept as stored texts.
#pragma once

#include "DvActions.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct TSessionClassRec;
using TSessionClass = const TSessionClassRec*;

// ---------------------------------------------------------------------------
// Declared tables

enum TDvActionFlag : unsigned {
  dafNoMenu = 1u << 0,        // MenuAllowed false: hidden in menus until the user shows it
  dafNoToolbar = 1u << 1,     // ToolbarAllowed false
  dafDynVisible = 1u << 2,    // its submenu shows even without visible items
  dafAutoCheck = 1u << 3,
  dafMacDynGroup = 1u << 4,   // an item of an alternate group
  dafMacDynAlt = 1u << 5,     // the alternate shown with Alt
  dafNoHandler = 1u << 6,     // a submenu only: no handler is bound
};

// One action. Name is the action's ("TabNewAction"); an empty Handler
// means the name without "Action" followed by "Execute". A row without a
// Caption is captioned, on menus and tool buttons, by its ShortHint.
struct TDvActionDef {
  std::string_view Name;
  std::string_view Category;
  std::string_view Caption;
  std::string_view ShortHint;
  std::string_view LongHint;
  TImageIndex Image = -1;
  std::string_view ShortCaption;
  std::string_view Mac;
  std::string_view MacSecondary;
  std::string_view Other;
  std::string_view OtherSecondary;
  std::string_view Scope;
  unsigned Flags = 0;
  int GroupIndex = 0;
  std::string_view Handler;
};

// One level of a module: its actions and its tree nodes in stored form,
// as "('Session: Menu' ('TabNew: MenuItem') 'Main: Toolbar' ())".
struct TDvActionsLevel {
  std::span<const TDvActionDef> Actions;
  std::string_view Tree;
};

// The levels declared so far (each level's unit registers its own).
const std::vector<const TDvActionsLevel*>& DvActionsLevels();
struct TDvActionsLevelRegistration {
  explicit TDvActionsLevelRegistration(const TDvActionsLevel& Level);
};

// The default handler name of an action: "TabNewAction" gives "TabNewExecute".
std::string DvDefaultExecuteName(std::string_view ActionName);
// The shortcut with Meta read as Ctrl.
TShortCut DvMetaAsCtrl(TShortCut ShortCut);

// The maker's web address (site, updates, help pages): the build's
// setting, empty by default. Without one the commands that open it are
// hidden and disabled.
std::string DvMakerWebAddress();
// Address when it is an http or https address with a host, else empty.
std::string DvCheckedWebAddress(std::string_view Address);

// ---------------------------------------------------------------------------
// The general module

// The program's name as titles, questions and captions show it.
std::string DvProductName();

class TDvActions : public TActions {
public:
  TDvActions();

  // Once, after construction (later calls do nothing): marks every declared
  // action exempt from the modal disabling, validates the list (most
  // derived level last), gives the Mac-only rows their keys and prunes the
  // tree.
  void Create();
  bool DesignMarked() const { return FDesignMarked; }

  // The session class whose commands the module keeps; nullptr here.
  virtual TSessionClass SessionClass() const;
  // Those of SessionClass.
  std::string SessionClassTitle() const override;
  int SessionClassImageIndex() const override;

  // Whether pruning removes the node (and its subtree): it names an action
  // the module lacks, it is one of the top-level menus "Mac", "MacTools",
  // "MacHelp" and "MergeFile", or it is a toolbar and the module has none.
  virtual bool ValidateNeedsDel(const TUiActionNode& Node) const;

  // Frees the named action (nothing when it is gone already).
  void RemoveAction(std::string_view Name);

protected:
  // Each override runs its parent's first.
  virtual void ValidateList();
  // Adds a level's actions and merges its tree.
  void AddLevel(const TDvActionsLevel& Level);
  // A new action of a validation step, with its texts and handler name.
  TUiAction& AddValidatedAction(const std::string& Name, const std::string& Category, const std::string& Caption,
                                const std::string& Hint, TImageIndex Image, const std::string& Scope,
                                std::string ExecuteName);

private:
  void ResolveMacKeys();
  void Prune(TUiActionNode& Node);

  bool FDesignMarked = false;
};

// A module of class T, created and validated.
template <typename T>
std::unique_ptr<TActions> DvNewActions()
{
  auto actions = std::make_unique<T>();
  actions->Create();
  return actions;
}

// The session kinds' "New" actions in menu order, with the class variable of each.
struct TDvSessionKindNew {
  std::string_view Id;  // "TextCompare": action "TextCompareNewAction"
  const TSessionClass* Class;
};
std::span<const TDvSessionKindNew> DvSessionKindsNew();

// ---------------------------------------------------------------------------
// The application module

// What a window-closing key does for the active window (Ctrl for the
// Command key, Alt for Option): only W; Shift+Alt+Ctrl closes all windows,
// as does Alt+Ctrl with one tab; while the window shows a modal dialog
// nothing else is handled; Ctrl closes the tab (several tabs) or the window;
// Shift+Ctrl the window; Alt+Ctrl with several tabs the other tabs.
enum TDvCloseCommand : std::uint8_t { dccNone, dccCloseWindow, dccCloseAllWindows, dccCloseTab, dccCloseOtherTabs };
TDvCloseCommand DvCloseCommandForKey(std::uint16_t Key, TShiftState Shift, bool MultiTab, bool Modal);

// The application's one general module: menus when no main window supplies
// them, and the window-closing keys as the default shortcut handler.
class TMacActions : public TDvActions {
public:
  TMacActions();
  ~TMacActions() override;
};

// The live application module; nullptr when none exists.
extern TMacActions* MacActions;

// ---------------------------------------------------------------------------
// The general commands' store

class TDvCommands : public TVtPersistentOf<TDvCommands, TCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TActionsFactory ActionsClass() const override;
  std::string Scope() const override { return "Dv"; }
};

// The commands store's instance; CommandsManager must exist.
TDvCommands& GetDvCommands();
