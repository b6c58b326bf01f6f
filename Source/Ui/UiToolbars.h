// Toolbars of the views: buttons in insertion order carrying the action's
// short caption, separators that hide themselves when nothing separates, a
// shift-marker label (TUiLabel::IsShiftMarker) that pushes the controls after
// it to the right edge, wrapped rows vertically centred and divided by shadow
// lines, the dock's gradient continued, and a toolbar visible only while both
// the code (WantVisible) and the user's toolbar list (ListWantVisible) want it.
// The commands store reaches toolbars and buttons through Commands() (the
// IUiToolbar / IUiToolButton faces of DvActions.h).
#pragma once

#include "DvActions.h"
#include "LclActnLinks.h"
#include "LclComCtrlsBars.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TMenuItem;
class TPopupMenu;
class TUiDock;
class TUiPopupMenu;
class TUiToolbar;

// A tool button or separator of a TUiToolbar.
class TUiCustomToolButton : public TToolButton {
public:
  using TToolButton::TToolButton;

protected:
  // A non-separator shown or hidden: the toolbar rethinks its separators.
  void CMVisibleChanged(TLMessage& Message) override;
};

class TUiToolButton : public TUiCustomToolButton {
public:
  explicit TUiToolButton(TComponent* AOwner);
  ~TUiToolButton() override;

  bool WantVisible() const { return Commands().WantVisible(); }
  void SetWantVisible(bool Value) { Commands().SetWantVisible(Value); }
  // Visible := WantVisible and (no command action, or the action visible).
  void UpdateVisible() { Commands().UpdateVisible(); }
  bool Checked() const { return Down(); }
  void SetChecked(bool Value) { SetDown(Value); }
  TUiAction* CommandAction() const;

  IUiToolButton& Commands() const { return *FCommands; }

  void ActionChange(void* Sender, bool CheckDefaults) override;
  // Never narrower than 7/6 of its height.
  void CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool WithThemeSpace) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Paint() override;
  TControlActionLinkClass GetActionLinkClass() override;

protected:
  explicit TUiToolButton(TComponent* AOwner, std::unique_ptr<IUiToolButton> ACommands);

private:
  std::unique_ptr<IUiToolButton> FCommands;
  bool* FMouseUpAlive = nullptr;  // the running MouseUp's still-alive flag
};

class TUiSeparatorButton : public TUiCustomToolButton {
public:
  explicit TUiSeparatorButton(TComponent* AOwner);
};

// A drop-down button owning its menu.
class TUiSubmenuButton : public TUiToolButton {
public:
  explicit TUiSubmenuButton(TComponent* AOwner);

  TUiPopupMenu* Menu() const { return FMenu; }
  TMenuItem* Items() const;
  // Takes the toolbar's images, then drops down.
  bool CheckMenuDropdown() override;

private:
  TUiPopupMenu* FMenu;  // owned as a component
};

class TUiToolButtonActionLink : public TToolButtonActionLink {
public:
  using TToolButtonActionLink::TToolButtonActionLink;
  // The action's Caption never replaces a button's caption.
  bool IsCaptionLinked() const override { return false; }
  bool IsShortCaptionLinked() const;
  void SetShortCaption(const std::string& Value) override;
  // The action's hint, with its shortcut when the hint-shortcut option is on.
  bool DoShowHint(std::string& HintStr) override;
};

class TUiToolbar : public TToolBar {
public:
  // The owner should own a TUiDock: the last one becomes Dock.
  explicit TUiToolbar(TComponent* AOwner);
  ~TUiToolbar() override;

  TUiDock* Dock() const { return FDock; }
  bool WantVisible() const { return FWantVisible; }
  void SetWantVisible(bool Value);
  bool ListWantVisible() const { return FListWantVisible; }
  void SetListWantVisible(bool Value);
  bool UseShortCaptions() const { return ShowCaptions(); }
  void SetUseShortCaptions(bool Value);

  TUiToolButton* Add(const std::string& AHint, int AImageIndex, TNotifyEvent AOnClick, std::intptr_t ATag = 0);
  TUiSubmenuButton* AddDropdown(const std::string& AHint, int AImageIndex, TNotifyEvent AOnClick,
                                std::intptr_t ATag = 0);
  TUiSeparatorButton* AddSeparator();
  // Puts the button last on the toolbar and rethinks the separators.
  void AddEx(TUiCustomToolButton* Button);
  void Arrange() {}
  // Hides separators with nothing visible to separate.
  void RethinkSeparators();

  // Also the dock's (a click on the empty dock shows the same menu).
  void SetPopupMenu(TPopupMenu* Value);

  IUiToolbar& Commands() const { return *FCommands; }

  void SetImages(TCustomImageList* Value) override;
  // Two pixels (scaled) less at the top and the bottom.
  void AdjustClientRect(TRect& ARect) override;
  void CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool WithThemeSpace) override;
  void AlignControls(TControl* AControl, TRect& ARect) override;
  void Paint() override;

  // The OnButtonsPlaced handler: the controls from the last shift marker on
  // end flush right; rows (ButtonHeight, then NewRowButtonHeight) centre
  // their lower controls.
  void ShiftButtons(void* Sender, const std::vector<TControl*>& Controls, std::vector<TRect>& Rects);
  // The dock takes the toolbar's height.
  void SizeDock(void* Sender);

private:

  std::unique_ptr<IUiToolbar> FCommands;
  TUiDock* FDock = nullptr;
  bool FWantVisible = true;
  bool FListWantVisible = true;
};
