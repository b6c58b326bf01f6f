// Actions, without Qt: a command that menu items, buttons and shortcuts share.
// An action keeps the command's caption, checked and enabled state, hint,
// image, shortcuts and visibility; each client (a control, a menu item) that
// shows the action holds a link, which the action tells of every change. A
// client's link class pushes the values into its client; this base link keeps
// nothing. Action lists collect the actions of a form or module and find the
// action of a key.
#pragma once

#include "LclClasses.h"
#include "LclTypes.h"
#include "VtClasses.h"
#include "VtShortCuts.h"
#include "VtStringLists.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TActionList;
class TBasicAction;
class TCustomAction;

// ---------------------------------------------------------------------------
// TActionLink

// The link of one client to its action. The action calls the Set operations
// before it stores a new value (the link compares with the old one if it
// likes), and Change after; a subclass pushes a value into its client while
// the matching Is...Linked holds (in this base: while the action is a
// TCustomAction). The program's own link operations (SetDefault ... ) do
// nothing here. Freeing the link unlinks it.
class TActionLink {
public:
  // A subclass's constructor takes AClient through its own AssignClient (a
  // constructor cannot call the subclass's).
  explicit TActionLink(TComponent* AClient) {}
  virtual ~TActionLink();
  TActionLink(const TActionLink&) = delete;
  TActionLink& operator=(const TActionLink&) = delete;

  // Leaves the action linked so far and joins Value's clients.
  TBasicAction* Action() const { return FAction; }
  virtual void SetAction(TBasicAction* Value);
  // Runs after every change of the action (Sender the action): the client
  // takes all of the action's values again.
  TNotifyEvent OnChange;

  // Executes the action (false without one or when it did not execute).
  virtual bool Execute(TComponent* AComponent = nullptr);
  // Updates the action (false without one or when it has no OnUpdate).
  virtual bool Update();

  virtual bool IsCaptionLinked() const { return IsCustomAction(); }
  virtual bool IsCheckedLinked() const { return IsCustomAction(); }
  virtual bool IsEnabledLinked() const { return IsCustomAction(); }
  virtual bool IsHintLinked() const { return IsCustomAction(); }
  virtual bool IsImageIndexLinked() const { return IsCustomAction(); }
  virtual bool IsShortCutLinked() const { return IsCustomAction(); }
  virtual bool IsVisibleLinked() const { return IsCustomAction(); }
  virtual bool IsAutoCheckLinked() const { return IsCustomAction(); }
  virtual bool IsGroupIndexLinked() const { return IsCustomAction(); }

  virtual void SetCaption(const std::string& Value) {}
  virtual void SetChecked(bool Value) {}
  virtual void SetEnabled(bool Value) {}
  virtual void SetHint(const std::string& Value) {}
  virtual void SetImageIndex(TImageIndex Value) {}
  virtual void SetShortCut(TShortCut Value) {}
  virtual void SetVisible(bool Value) {}
  virtual void SetAutoCheck(bool Value) {}
  virtual void SetGroupIndex(int Value) {}
  virtual void SetDefault(bool Value) {}
  virtual void SetMacDynGroup(bool Value) {}
  virtual void SetMacDynShiftState(TShiftState Value) {}
  virtual void SetShortCaption(const std::string& Value) {}

protected:
  virtual void AssignClient(TComponent* AClient) {}
  // Runs OnChange.
  virtual void Change();

private:
  friend class TBasicAction;
  bool IsCustomAction() const;

  TBasicAction* FAction = nullptr;
};

// ---------------------------------------------------------------------------
// TBasicAction

// A command with its handlers and its client links.
class TBasicAction : public TComponent {
public:
  explicit TBasicAction(TComponent* AOwner) : TComponent(AOwner) {}
  // Unlinks every client link first (their Action becomes null).
  ~TBasicAction() override;

  TNotifyEvent OnExecute;  // Sender the action
  TNotifyEvent OnUpdate;   // Sender the action
  void ClearEvents() override
  {
    TComponent::ClearEvents();
    OnExecute = {};
    OnUpdate = {};
  }

  // Runs OnExecute: true when there is one.
  virtual bool Execute();
  // Runs OnUpdate: true when there is one.
  virtual bool Update();
  // The action's shortcut was pressed: Execute.
  virtual bool HandleShortCut();

  int ClientCount() const { return static_cast<int>(FClients.size()); }
  // In the order registered; raises EListError for a bad index.
  TActionLink* Clients(int Index) const;
  // ALink joins the clients (leaving its former action); registering twice
  // registers once.
  void RegisterChanges(TActionLink* ALink);
  void UnRegisterChanges(TActionLink* ALink);

protected:
  // Tells every client link (Change), after a value changed.
  virtual void Change();

private:
  std::vector<TActionLink*> FClients;
};

// ---------------------------------------------------------------------------
// TCustomAction, TAction

// An action with the values its clients show. Each setter does nothing for
// the current value; otherwise it hands the value to every client link, stores
// it and signals Change.
class TCustomAction : public TBasicAction {
public:
  explicit TCustomAction(TComponent* AOwner) : TBasicAction(AOwner) {}
  // Leaves its action list.
  ~TCustomAction() override;

  const std::string& Caption() const { return FCaption; }
  void SetCaption(const std::string& Value);
  // Checking an action of a group (GroupIndex above 0) unchecks the other
  // actions of its list with that group.
  bool Checked() const { return FChecked; }
  void SetChecked(bool Value);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool Value);
  bool Visible() const { return FVisible; }
  void SetVisible(bool Value);
  // A short hint, "|", and a long hint.
  const std::string& Hint() const { return FHint; }
  void SetHint(const std::string& Value);
  // -1: no image.
  TImageIndex ImageIndex() const { return FImageIndex; }
  void SetImageIndex(TImageIndex Value);
  TShortCut ShortCut() const { return FShortCut; }
  void SetShortCut(TShortCut Value);
  // More shortcuts of the action, each the integer of its item; the clients
  // show only ShortCut.
  TShortCutList& SecondaryShortCuts();
  void SetSecondaryShortCuts(const TShortCutList& Value) { SecondaryShortCuts().Assign(Value); }
  // Execute toggles Checked first (in a group it only checks).
  bool AutoCheck() const { return FAutoCheck; }
  void SetAutoCheck(bool Value);
  int GroupIndex() const { return FGroupIndex; }
  void SetGroupIndex(int Value);
  // Stored only; Change is not signalled.
  const std::string& Category() const { return FCategory; }
  void SetCategory(const std::string& Value) { FCategory = Value; }
  const std::string& HelpKeyword() const { return FHelpKeyword; }
  void SetHelpKeyword(const std::string& Value) { FHelpKeyword = Value; }

  // Joins Value's actions at their end (leaving the list it was in).
  TActionList* ActionList() const { return FActionList; }
  void SetActionList(TActionList* Value);

  // A client is about to show HintStr for this action: answers whether to
  // show it (the text may be changed). The base shows it unchanged.
  virtual bool DoHint(std::string& HintStr) { return true; }

  // Update, then, when enabled, the auto-check and OnExecute. False when
  // disabled (nothing runs) or without OnExecute.
  bool Execute() override;

private:
  friend class TActionList;
  template <typename T, typename TPush>
  void Push(T& Field, const T& Value, TPush&& PushToLink);

  std::string FCaption;
  std::string FHint;
  std::string FCategory;
  std::string FHelpKeyword;
  std::unique_ptr<TShortCutList> FSecondaryShortCuts;
  TActionList* FActionList = nullptr;
  TImageIndex FImageIndex = -1;
  int FGroupIndex = 0;
  TShortCut FShortCut = 0;
  bool FChecked = false;
  bool FEnabled = true;
  bool FVisible = true;
  bool FAutoCheck = false;
  bool FChecking = false;  // unchecking the rest of a group
};

class TAction : public TCustomAction {
public:
  explicit TAction(TComponent* AOwner) : TCustomAction(AOwner) {}
};

// Carries the application's long hint to the status bars that show it: its
// Hint is the text.
class THintAction : public TCustomAction {
public:
  explicit THintAction(TComponent* AOwner) : TCustomAction(AOwner) {}
};

// ---------------------------------------------------------------------------
// TActionList

// The actions of a form or module, in the order they joined. The actions'
// owner is not the list: the list only collects them, and frees the ones
// still in it when it is freed.
class TActionList : public TComponent {
public:
  explicit TActionList(TComponent* AOwner) : TComponent(AOwner) {}
  ~TActionList() override;

  int ActionCount() const { return static_cast<int>(FActions.size()); }
  // Raises EListError for a bad index.
  TCustomAction* Actions(int Index) const;

  // The image list the actions' ImageIndex values refer to (cleared when it
  // is freed).
  TComponent* Images() const { return FImages; }
  virtual void SetImages(TComponent* Value);

  // The first action in list order whose shortcut or one of whose secondary
  // shortcuts is the key (a virtual-key code with its shift state) handles
  // it: the answer is its HandleShortCut's (false when it did not execute,
  // as a disabled action does), and no other action is asked. The form's key
  // dispatch asks with the key and shift state of its key message (the key
  // message itself belongs to the Qt layer).
  virtual bool IsShortCut(std::uint16_t Key, TShiftState Shift);

  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  friend class TCustomAction;
  std::vector<TCustomAction*> FActions;
  TComponent* FImages = nullptr;
};
