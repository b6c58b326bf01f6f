// A miniature application window for illustrations: a frame with rounded
// corners, a title bar (a child panel in the title-bar material), a status
// line and two or three panes with an image in each.
//
// Without ShowCenter there are two panes and the centre image lies over the
// divider on a patch of the pane colour; with it the centre image has the
// middle pane to itself. A hidden slot, or an index below 0, leaves its pane
// empty. The colours follow UiDarkViews when the style changes: in the dark
// appearance a black outer outline and a light frame, else a black frame.
#pragma once

#include "LclImageList.h"
#include "UiPanels.h"

#include <array>
#include <cstdint>
#include <memory>

enum TUiWindowShapeImage : std::uint8_t { wsiLeft, wsiRight, wsiCenter };

class TUiWindowShape : public TUiPanel {
public:
  // 99 x 91, no bevel, pane colour clWindow, no images.
  explicit TUiWindowShape(TComponent* AOwner);
  ~TUiWindowShape() override;

  TImageIndex ImageIndex(TUiWindowShapeImage Slot) const { return FSlots[Slot].Index; }
  void SetImageIndex(TUiWindowShapeImage Slot, TImageIndex Value);
  bool ImageVisible(TUiWindowShapeImage Slot) const { return FSlots[Slot].Visible; }
  void SetImageVisible(TUiWindowShapeImage Slot, bool Value);
  // The slots by name, for stored designs.
  TImageIndex LeftImageIndex() const { return ImageIndex(wsiLeft); }
  void SetLeftImageIndex(TImageIndex Value) { SetImageIndex(wsiLeft, Value); }
  TImageIndex RightImageIndex() const { return ImageIndex(wsiRight); }
  void SetRightImageIndex(TImageIndex Value) { SetImageIndex(wsiRight, Value); }
  TImageIndex CenterImageIndex() const { return ImageIndex(wsiCenter); }
  void SetCenterImageIndex(TImageIndex Value) { SetImageIndex(wsiCenter, Value); }

  // The pane colour.
  TColor ContentColor() const { return FContentColor; }
  void SetContentColor(TColor Value);
  // Three panes instead of two.
  bool ShowCenter() const { return FShowCenter; }
  void SetShowCenter(bool Value);
  // Held with a change link (its changes repaint) and free notification.
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);

  // Computed by UpdateColors.
  TColor FrameColor() const { return FFrameColor; }
  TColor LineColor() const { return FLineColor; }
  bool DarkOutline() const { return FDarkOutline; }
  // Pixels: 1 at 96 pixels per inch.
  int LineWidth() const { return FLineWidth; }
  // The owned child over the title bar.
  TUiPanel* TitlePanel() const { return FTitlePanel; }

  // Dark outline from UiDarkViews; frame and line cl3DLight with it, else
  // black.
  void UpdateColors();

  void DoChangeScale(int M, int D, bool AAutoAdjust) override;
  // The title panel's top corners rounded.
  void CreateWnd() override;
  // The title panel keeps the shape's width less the frame.
  void DoResize() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  // The inherited handling, UpdateColors, repaint.
  void CMStyleChanged(TLMessage& Message) override;

private:
  struct TSlot {
    TImageIndex Index = -1;
    bool Visible = true;
  };
  std::array<TSlot, 3> FSlots{};
  TColor FContentColor = clWindow;
  TColor FFrameColor = clBlack;
  TColor FLineColor = clBlack;
  bool FRoundedFrame = true;
  bool FDarkOutline = false;
  bool FShowCenter = false;
  int FLineWidth = 1;
  TCustomImageList* FImages = nullptr;
  std::unique_ptr<TChangeLink> FImageChangeLink;
  TUiPanel* FTitlePanel = nullptr;  // owned by the shape

  void ImageListChange(void* Sender);
  // A press on the title panel reaches the shape's OnMouseDown in the shape's
  // coordinates.
  void TitleMouseDown(void* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
  // The OnPaint of the shape and of its title panel.
  void PaintShape(void* Sender);
  void Repaint2();
};

// Once per process (called by UiInitialize): the class and its image-index
// properties for stored designs.
void UiWindowShapeInitialize();
