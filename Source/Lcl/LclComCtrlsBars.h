// The bar controls: a page control with tab sheets (QTabWidget), a progress
// bar (QProgressBar), a track bar (QSlider), and the drawn status bar, tool
// bar and tool button.
// - TToolBar places its controls in insertion order (child order) from the
//   top left, ButtonHeight high; a control that does not fit in the row with
//   Wrapable, or follows a button with Wrap, starts a new row
//   NewRowButtonHeight high (ButtonHeight when 0). The placed rectangles go
//   to OnButtonsPlaced, which may change them, before the controls move.
//   With AutoSize the bar takes the height of its rows.
// - TToolButton draws its face (flat, raised while hovered, sunken while
//   down or pressed), its image from the tool bar's Images and its caption
//   when the tool bar ShowCaptions. A release over it runs Click (OnClick or
//   the action); a check button toggles Down first; a drop-down button opens
//   its DropdownMenu below itself (CheckMenuDropdown).
// - TStatusBar draws SimpleText when SimplePanel, else its panels left to
//   right (the last one takes the rest), each through DrawPanel.
// Value changes of the wrapped bars run their change handlers (Changed,
// Change) for user input and for values set by code that differ.
#pragma once

#include "LclClasses.h"
#include "LclControls.h"

#include <QFont>
#include <QPointer>

#include <memory>
#include <string>
#include <vector>

class TCustomImageList;
class TPopupMenu;
class TStatusBar;
class TToolBar;

// ---------------------------------------------------------------------------
// Status bar

class TStatusPanel : public TCollectionItem {
public:
  explicit TStatusPanel(TCollection* ACollection) : TCollectionItem(ACollection) {}
  const std::string& Text() const { return FText; }
  void SetText(const std::string& Value);
  int Width() const { return FWidth; }
  void SetWidth(int Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);

private:
  std::string FText;
  int FWidth = 50;
  TAlignment FAlignment = taLeftJustify;
};

class TStatusPanels : public TCollection {
public:
  TStatusPanels(TStatusBar* AOwner, TCollectionItemClass AItemClass);
  TStatusPanel* Add() { return static_cast<TStatusPanel*>(TCollection::Add()); }
  TStatusPanel* Insert(int Index) { return static_cast<TStatusPanel*>(TCollection::Insert(Index)); }
  TStatusPanel* Items(int Index) const { return static_cast<TStatusPanel*>(TCollection::Items(Index)); }
  TStatusBar* StatusBar() const { return FStatusBar; }

protected:
  TPersistent* GetOwner() const override;
  // Repaints the bar.
  void Update(TCollectionItem* Item) override;

private:
  TStatusBar* FStatusBar;
};

using TDrawPanelEvent = TVtMethodEvent<TStatusPanel*, const TRect&>;

class TStatusBar : public TCustomControl {
public:
  explicit TStatusBar(TComponent* AOwner);
  ~TStatusBar() override;

  // Made on first use by CreatePanels.
  TStatusPanels& Panels();
  bool SimplePanel() const { return FSimplePanel; }
  void SetSimplePanel(bool Value);
  const std::string& SimpleText() const { return FSimpleText; }
  void SetSimpleText(const std::string& Value);
  // Shows the application's long hints (THintAction) as SimpleText.
  bool AutoHint() const { return FAutoHint; }
  void SetAutoHint(bool Value) { FAutoHint = Value; }
  // A THintAction with AutoHint: its hint becomes SimpleText (SimplePanel
  // when it is not empty); true when taken.
  bool ExecuteAction(TBasicAction* Action);
  // Where a panel is drawn (empty for panels out of range or SimplePanel).
  TRect PanelRect(int Index) const;

  // Draws one panel: OnDrawPanel when assigned, else its text.
  virtual void DrawPanel(TStatusPanel* Panel, const TRect& Rect);
  TDrawPanelEvent OnDrawPanel;

  void Paint() override;

protected:
  virtual std::unique_ptr<TStatusPanels> CreatePanels();
  virtual TCollectionItemClass GetPanelClass();

private:
  std::unique_ptr<TStatusPanels> FPanels;
  std::string FSimpleText;
  bool FSimplePanel = false;
  bool FAutoHint = false;
};

// ---------------------------------------------------------------------------
// Tool bar and tool button

class TToolButton : public TGraphicControl {
public:
  explicit TToolButton(TComponent* AOwner);

  TToolButtonStyle Style() const { return FStyle; }
  void SetStyle(TToolButtonStyle Value);
  bool Down() const { return FDown; }
  void SetDown(bool Value);
  TImageIndex ImageIndex() const { return FImageIndex; }
  void SetImageIndex(TImageIndex Value);
  TPopupMenu* DropdownMenu() const { return FDropdownMenu; }
  void SetDropdownMenu(TPopupMenu* Value);
  // The next control starts a new row.
  bool Wrap() const { return FWrap; }
  void SetWrap(bool Value);
  bool MouseHovered() const { return FHovered; }
  // Pressed with the left button and not yet released.
  bool Pressed() const { return FPressed; }
  TToolBar* ToolBar() const;

  // A drop-down button opens its menu at its bottom left corner (screen);
  // false without a menu.
  virtual bool CheckMenuDropdown();
  // The tool bar's ButtonWidth (the caption's when wider) by ButtonHeight;
  // a separator its own width.
  void CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool WithThemeSpace) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseEnter() override;
  void MouseLeave() override;
  void Click() override;
  void Paint() override;
  TControlActionLinkClass GetActionLinkClass() override;
  void ActionChange(void* Sender, bool CheckDefaults) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  void TextChanged() override;

private:
  TPopupMenu* FDropdownMenu = nullptr;  // observed
  TImageIndex FImageIndex = -1;
  TToolButtonStyle FStyle = tbsButton;
  bool FDown = false;
  bool FWrap = false;
  bool FHovered = false;
  bool FPressed = false;
  // The caption's width as last measured, and the caption and font it was
  // measured in: a tool bar's placement asks every button on each change of
  // one, and an action's change sets its buttons' captions again.
  std::string FMeasuredCaption;
  QFont FMeasuredFont;
  int FMeasuredWidth = -1;
};

// The controls in placing order and the rectangles placed for them.
using TButtonsPlacedEvent = TVtMethodEvent<const std::vector<TControl*>&, std::vector<TRect>&>;

class TToolBar : public TCustomControl {
public:
  explicit TToolBar(TComponent* AOwner);
  ~TToolBar() override;

  int ButtonHeight() const { return FButtonHeight; }
  void SetButtonHeight(int Value);
  int ButtonWidth() const { return FButtonWidth; }
  void SetButtonWidth(int Value);
  // The height of the rows after the first (0: ButtonHeight).
  int NewRowButtonHeight() const { return FNewRowButtonHeight; }
  void SetNewRowButtonHeight(int Value);
  bool ShowCaptions() const { return FShowCaptions; }
  void SetShowCaptions(bool Value);
  bool Flat() const { return FFlat; }
  void SetFlat(bool Value);
  bool Wrapable() const { return FWrapable; }
  void SetWrapable(bool Value);
  TEdgeBorders EdgeBorders() const { return FEdgeBorders; }
  void SetEdgeBorders(TEdgeBorders Value);
  TCustomImageList* Images() const { return FImages; }
  virtual void SetImages(TCustomImageList* Value);
  // The rows of the last placement.
  int RowCount() const { return FRowCount; }

  TButtonsPlacedEvent OnButtonsPlaced;

  void AlignControls(TControl* AControl, TRect& ARect) override;
  // Inside the edge borders.
  void AdjustClientRect(TRect& ARect) override;
  void CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool WithThemeSpace) override;
  void Paint() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

private:
  void Changed();
  int EdgeSize(TEdgeBorder Side) const { return FEdgeBorders.Contains(Side) ? 2 : 0; }

  TCustomImageList* FImages = nullptr;  // observed
  TEdgeBorders FEdgeBorders{ebTop};
  int FButtonHeight = 22;
  int FButtonWidth = 23;
  int FNewRowButtonHeight = 0;
  int FRowCount = 0;
  int FRowsHeight = 0;  // of the last placement
  bool FShowCaptions = false;
  bool FFlat = true;
  bool FWrapable = true;
};

// ---------------------------------------------------------------------------
// Page control

class TPageControl;

class TTabSheet : public TWinControl {
public:
  explicit TTabSheet(TComponent* AOwner);
  ~TTabSheet() override;
  TPageControl* PageControl() const { return FPageControl; }
  // Sets the parent too.
  void SetPageControl(TPageControl* Value);
  int PageIndex() const;
  bool TabVisible() const { return FTabVisible; }
  void SetTabVisible(bool Value);

  // The sheet became the page its control shows: set by code, chosen by a
  // click on its tab, or the first sheet placed in the control.
  TNotifyEvent OnShow;

protected:
  void TextChanged() override;
  // The new widget becomes its page control's page.
  void CreateWnd() override;

private:
  friend class TPageControl;
  TPageControl* FPageControl = nullptr;
  bool FTabVisible = true;
};

class TPageControl : public TWinControl {
public:
  explicit TPageControl(TComponent* AOwner);
  ~TPageControl() override;

  int PageCount() const { return static_cast<int>(FPages.size()); }
  // Raises EListError for a bad index.
  TTabSheet* Pages(int Index) const;
  TTabSheet* ActivePage() const { return FActivePage; }
  void SetActivePage(TTabSheet* Value);
  int ActivePageIndex() const;
  // -1 shows no page; raises EListError past the end.
  void SetActivePageIndex(int Value);
  bool ShowTabs() const { return FShowTabs; }
  void SetShowTabs(bool Value);
  // The tab row's height (0 without tabs).
  int TabHeight() const;

  // The active page changed by a click on a tab (not by code).
  TNotifyEvent OnChange;

  // Below the tab row, inside the pane's frame.
  void AdjustClientRect(TRect& ARect) override;
  // Every sheet fills the client rectangle; only the active one shows.
  void AlignControls(TControl* AControl, TRect& ARect) override;
  void WSRegisterClass() override;
  // The sheets' widgets are the tab widget's pages: a sheet lies at the
  // origin of its page.
  TPoint ChildWidgetOffset() const override;

protected:
  friend struct TLclBarSignals;
  friend class TTabSheet;
  virtual void Change();
  void TabClicked(int TabIndex);
  void PushStateToWidget() override;
  // A tab sheet placed in the control (or taken out) joins (leaves) the pages.
  void CMControlChange(TCMControlChange& Message) override;

private:
  void InsertPage(TTabSheet* Page);
  void RemovePage(TTabSheet* Page);
  void UpdateTabs();
  void ShowActivePage();
  // Where the pages lie in the widget.
  TRect PageRect() const;

  std::vector<TTabSheet*> FPages;  // observed: the sheets' owners free them
  TTabSheet* FActivePage = nullptr;
  bool FShowTabs = true;
  bool FUpdatingTabs = false;
};

// ---------------------------------------------------------------------------
// Progress and track bars

class TProgressBar : public TWinControl {
public:
  explicit TProgressBar(TComponent* AOwner);
  int Position() const { return FPosition; }
  void SetPosition(int Value);
  int Min() const { return FMin; }
  void SetMin(int Value);
  int Max() const { return FMax; }
  void SetMax(int Value);
  TProgressBarStyle Style() const { return FStyle; }
  void SetStyle(TProgressBarStyle Value);
  void WSRegisterClass() override;

protected:
  void PushStateToWidget() override;

private:
  int FPosition = 0;
  int FMin = 0;
  int FMax = 100;
  TProgressBarStyle FStyle = pbstNormal;
};

enum TTrackBarOrientation : std::uint8_t { trHorizontal, trVertical };

class TTrackBar : public TWinControl {
public:
  explicit TTrackBar(TComponent* AOwner);
  // Position stays within Min .. Max.
  int Min() const { return FMin; }
  void SetMin(int Value);
  int Max() const { return FMax; }
  void SetMax(int Value);
  int Position() const { return FPosition; }
  void SetPosition(int Value);
  // A tick every Frequency steps.
  int Frequency() const { return FFrequency; }
  void SetFrequency(int Value);
  TTrackBarOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TTrackBarOrientation Value);
  // The selection range, drawn over the groove with ShowSelRange.
  int SelStart() const { return FSelStart; }
  void SetSelStart(int Value);
  int SelEnd() const { return FSelEnd; }
  void SetSelEnd(int Value);
  bool ShowSelRange() const { return FShowSelRange; }
  void SetShowSelRange(bool Value);
  int ThumbLength() const { return FThumbLength; }
  void SetThumbLength(int Value) { FThumbLength = Value; }

  TNotifyEvent OnChange;
  void WSRegisterClass() override;

protected:
  friend struct TLclBarSignals;
  // The position changed (by the user or by code): OnChange.
  virtual void Changed();
  void PushStateToWidget() override;

private:
  void Range(int NewMin, int NewMax, int NewPosition);

  int FMin = 0;
  int FMax = 10;
  int FPosition = 0;
  int FFrequency = 1;
  int FSelStart = 0;
  int FSelEnd = 0;
  int FThumbLength = 20;
  TTrackBarOrientation FOrientation = trHorizontal;
  bool FShowSelRange = true;
};
