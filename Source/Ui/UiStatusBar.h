// The status bar under the compare views: always in panel mode, each panel
// may carry an image from an image list, action hints show as simple text
// (AutoHint), and the bar draws itself like a window's bottom bar: texts in
// the small system font in the window-frame text colour (dimmer while the
// window is not active), inset 6 on both sides of each panel's width and
// shortened with an ellipsis when too wide for it or for the bar, and thin
// separator lines between panels.
#pragma once

#include "LclComCtrlsBars.h"
#include "LclImageList.h"

#include <memory>
#include <vector>

#include <QRectF>

class TUiStatusBar;

class TUiStatusPanel : public TStatusPanel {
public:
  explicit TUiStatusPanel(TCollection* ACollection);
  ~TUiStatusPanel() override;
  void Assign(TPersistent* Source) override;

  TImageIndex ImageIndex() const { return FImageIndex; }
  void SetImageIndex(TImageIndex Value);
  // Held by reference: freeing the list clears it here (the bar is told).
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  TUiStatusBar* StatusBar() const;

private:
  friend class TUiStatusBar;
  void ImageListChange(void* Sender);
  void Repaint() const;

  TImageIndex FImageIndex = -1;
  TCustomImageList* FImages = nullptr;  // observed through the bar
  std::unique_ptr<TChangeLink> FImageChangeLink;
};

class TUiStatusPanels : public TStatusPanels {
public:
  using TStatusPanels::TStatusPanels;
  TUiStatusPanel* Add() { return static_cast<TUiStatusPanel*>(TStatusPanels::Add()); }
  TUiStatusPanel* Insert(int Index) { return static_cast<TUiStatusPanel*>(TStatusPanels::Insert(Index)); }
  TUiStatusPanel* Items(int Index) const { return static_cast<TUiStatusPanel*>(TStatusPanels::Items(Index)); }
  // Moves AItem into this collection at AIndex (negative: the end).
  void AddItem(TUiStatusPanel* AItem, int AIndex);
  // Called with the collection after every item update.
  TNotifyEvent OnChange;

protected:
  void Update(TCollectionItem* Item) override;
};

// Where the bar draws: per panel the text area (after its image) and the
// image's left edge, and the separator lines (x at a pixel's centre).
struct TUiStatusBarLayout {
  struct TPanel {
    QRectF Text;
    double ImageLeft = 0;
    bool HasImage = false;
  };
  struct TSeparator {
    double X = 0;
    double Top = 0;
    double Bottom = 0;
  };
  std::vector<TPanel> Panels;
  std::vector<TSeparator> Separators;
};

class TUiStatusBar : public TStatusBar {
public:
  explicit TUiStatusBar(TComponent* AOwner);

  TUiStatusPanels& Panels() { return static_cast<TUiStatusPanels&>(TStatusBar::Panels()); }
  // Separators inset 5 from top and bottom (else 2).
  bool MacBottomBar() const { return FMacBottomBar; }
  void SetMacBottomBar(bool Value);

  // The panels' text areas and separators in client coordinates.
  TUiStatusBarLayout Layout();
  // The text the panel shows: its text, shortened with an ellipsis when it
  // is wider than its text area inside the bar (empty past the bar's edge).
  std::string ShownText(int Index);
  void DrawPanel(TStatusPanel* APanel, const TRect& ARect) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void Paint() override;

protected:
  std::unique_ptr<TStatusPanels> CreatePanels() override;
  TCollectionItemClass GetPanelClass() override;

private:
  bool FMacBottomBar = false;
};
