// Command actions and their lists.
//
// A TUiAction is an action with what the command modules, menus and toolbars
// need beyond the base: shortcuts as stored texts, a short caption for tool
// buttons, the two halves of its hint, a trailing-ellipsis switch, the flags
// the commands store reads, and the menu values it hands to its linked items.
//
// Shortcut texts: ShortCutStr and SecondaryShortCutStr always set the
// shortcuts, while a module is built and afterwards (code and the commands
// store use them). MacShortCutStr and MacSecondaryShortCutStr are only
// stored: an action that has only a Mac text has no shortcut here.
#pragma once

#include "LclActions.h"
#include "VtShortCuts.h"

#include <cstdint>
#include <string>
#include <string_view>

class TUiAction : public TAction {
public:
  explicit TUiAction(TComponent* AOwner);

  // Plain values read by the command modules and the commands store.
  std::string Scope;           // "Dv", "Session", ...; empty for a view's own commands
  bool MenuAllowed = true;     // may show in menus
  bool ToolbarAllowed = true;  // may show on the toolbar
  bool DynVisible = false;     // a submenu of this action shows even without visible items
  // The name of the handler a view binds to OnExecute ("TabNewExecute");
  // empty for an action that runs none (a submenu).
  std::string ExecuteName;
  // Marks of the window base: disabled while a modal window runs, and exempt from that.
  bool FDisabledByModal = false;
  bool FModalExempt = false;

  // The primary shortcut as stored text; setting a text that names no
  // shortcut clears it.
  std::string ShortCutStr() const;
  void SetShortCutStr(std::string_view Value);
  // The secondary shortcuts as comma text; empty for none.
  std::string SecondaryShortCutStr() const;
  void SetSecondaryShortCutStr(std::string_view Value);
  const std::string& MacShortCutStr() const { return FMacShortCutStr; }
  void SetMacShortCutStr(std::string_view Value) { FMacShortCutStr = Value; }
  const std::string& MacSecondaryShortCutStr() const { return FMacSecondaryShortCutStr; }
  void SetMacSecondaryShortCutStr(std::string_view Value) { FMacSecondaryShortCutStr = Value; }

  // The hint's halves around its first "|": the tooltip and the status text.
  std::string ShortHint() const;
  void SetShortHint(const std::string& Value);
  std::string LongHint() const;
  void SetLongHint(const std::string& Value);

  // Whether the caption ends with "..."; setting appends or removes it.
  bool Ellipsis() const;
  void SetEllipsis(bool Value);

  // Handed to every client link (menu items and tool buttons take them),
  // then stored; Change is signalled. The current value changes nothing.
  bool Default() const { return FDefault; }
  void SetDefault(bool Value);
  // Linked menu items are alternates of the item before them.
  bool MacDynGroup() const { return FMacDynGroup; }
  void SetMacDynGroup(bool Value);
  // The modifiers that reveal such an alternate without a shortcut.
  TShiftState MacDynShiftState() const { return FMacDynShiftState; }
  void SetMacDynShiftState(TShiftState Value);
  // The caption of tool buttons.
  const std::string& ShortCaption() const { return FShortCaption; }
  void SetShortCaption(const std::string& Value);

  // The action this one follows (nullptr for none; cleared when the master
  // is freed). FollowMaster copies the master's caption, hints, image, short
  // caption, tag, visibility, enabled state and handler; a view does so
  // before its commands are applied, and afterwards gives an action without
  // a shortcut of its own the master's (UpdateCommands).
  TUiAction* Master() const { return FMaster; }
  void SetMaster(TUiAction* Value);
  void FollowMaster();

  // Whether Key with Shift is the primary shortcut (PrimaryOnly) or one of
  // the secondary ones that is not also the primary; a match runs
  // HandleShortCut and answers true whatever it gave. After a match the
  // action may be gone (its handler may free it).
  bool IsShortCut(std::uint16_t Key, TShiftState Shift, bool PrimaryOnly);

protected:
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  TUiAction* FMaster = nullptr;
  std::string FMacShortCutStr;
  std::string FMacSecondaryShortCutStr;
  std::string FShortCaption;
  TShiftState FMacDynShiftState;
  bool FDefault = false;
  bool FMacDynGroup = false;
};

class TUiActionList : public TActionList {
public:
  explicit TUiActionList(TComponent* AOwner) : TActionList(AOwner) {}

  // A new action owned by the list's owner (by the list without one), in
  // this list, with these values; ShortCutText sets the shortcut.
  TUiAction& Add(const std::string& AName, const std::string& ACategory, const std::string& ACaption,
                 const std::string& AHint, TImageIndex AImageIndex, const std::string& AScope,
                 std::string_view ShortCutText, TNotifyEvent AOnExecute = {});

  // First every command action's primary shortcut in list order, then the
  // secondary ones: a primary shortcut anywhere wins over an earlier
  // action's secondary one. Actions of other classes are not asked.
  bool IsShortCut(std::uint16_t Key, TShiftState Shift) override;
};
