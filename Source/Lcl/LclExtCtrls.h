// The drawn controls of the extended set: a label, a bevel, a panel, a
// splitter bar, an image and a paint box. Each paints itself on its Canvas
// (no Qt widget class of its own stands behind it).
// - TCustomLabel draws its text (GetLabelText) through DoDrawText; with
//   AutoSize it takes the text's size (wrapped at its width with WordWrap).
// - TCustomPanel fills its colour, draws its outer and inner bevels and its
//   caption; its children sit inside the bevels and BorderWidth.
// - TSplitter is a bar aligned beside a sibling of the same alignment (its
//   neighbour, just before it); dragging the bar resizes the neighbour, no
//   smaller than MinSize (0 when AutoSnap and dragged below it) and no larger
//   than leaves MinSize for the parent's room on the bar's other side.
#pragma once

#include "LclControls.h"
#include "LclGraphics.h"

#include <memory>
#include <string>

class TPicture;

// Label text wraps at words (for DoDrawText; with the DT_* flags of LclShims.h).
inline constexpr unsigned DT_WORDBREAK = 0x10;

enum TBevelStyle : std::uint8_t { bsLowered, bsRaised };
enum TResizeStyle : std::uint8_t { rsNone, rsLine, rsUpdate, rsPattern };

// ---------------------------------------------------------------------------
// Label

class TCustomLabel : public TGraphicControl {
public:
  explicit TCustomLabel(TComponent* AOwner);

  bool WordWrap() const { return FWordWrap; }
  void SetWordWrap(bool Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  LclGraphics::TTextLayout Layout() const { return FLayout; }
  void SetLayout(LclGraphics::TTextLayout Value);
  // The control an accelerator of the caption focuses.
  TWinControl* FocusControl() const { return FFocusControl; }
  void SetFocusControl(TWinControl* Value);
  // "&x" underlines x (else "&" shows as it is).
  bool ShowAccelChar() const { return FShowAccelChar; }
  void SetShowAccelChar(bool Value);
  // Without Transparent the label fills its colour first.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);

  // The text to draw (the caption).
  virtual std::string GetLabelText();
  // Draws (or with DT_CALCRECT measures into Rect) the label text with the
  // DT_* Flags, grey when disabled.
  virtual void DoDrawText(TRect& Rect, unsigned Flags);
  void CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool WithThemeSpace) override;
  void Paint() override;
  bool DialogChar(TLMKey& Message) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

protected:
  void TextChanged() override;
  void FontChanged() override;
  unsigned DrawTextFlags() const;

private:
  void Changed();

  TWinControl* FFocusControl = nullptr;  // observed
  TAlignment FAlignment = taLeftJustify;
  LclGraphics::TTextLayout FLayout = LclGraphics::tlTop;
  bool FWordWrap = false;
  bool FShowAccelChar = true;
  bool FTransparent = true;
};

class TLabel : public TCustomLabel {
public:
  using TCustomLabel::TCustomLabel;
};

// ---------------------------------------------------------------------------
// Bevel

class TBevel : public TGraphicControl {
public:
  explicit TBevel(TComponent* AOwner);
  TBevelShape Shape() const { return FShape; }
  void SetShape(TBevelShape Value);
  TBevelStyle Style() const { return FStyle; }
  void SetStyle(TBevelStyle Value);
  void Paint() override;

private:
  TBevelShape FShape = bsBox;
  TBevelStyle FStyle = bsLowered;
};

// ---------------------------------------------------------------------------
// Panel

class TCustomPanel : public TCustomControl {
public:
  explicit TCustomPanel(TComponent* AOwner);

  TBevelCut BevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut Value);
  TBevelCut BevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut Value);
  int BevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(int Value);
  TAlignment Alignment() const { return FAlignment; }
  void SetAlignment(TAlignment Value);
  // Kept: Qt repaints what it needs.
  bool FullRepaint() const { return FFullRepaint; }
  void SetFullRepaint(bool Value) { FFullRepaint = Value; }
  // Without ParentBackground the panel fills its Color.
  bool ParentBackground() const { return FParentBackground; }
  void SetParentBackground(bool Value);
  // Kept, inert: nothing docks.
  bool DockSite() const { return FDockSite; }
  void SetDockSite(bool Value) { FDockSite = Value; }
  bool UseDockManager() const { return FUseDockManager; }
  void SetUseDockManager(bool Value) { FUseDockManager = Value; }

  // Inside both bevels and BorderWidth.
  void AdjustClientRect(TRect& ARect) override;
  void Paint() override;

protected:
  void TextChanged() override { Invalidate(); }

private:
  int BevelSize() const;
  void Changed();

  TBevelCut FBevelOuter = bvRaised;
  TBevelCut FBevelInner = bvNone;
  int FBevelWidth = 1;
  TAlignment FAlignment = taCenter;
  bool FFullRepaint = true;
  bool FParentBackground = false;
  bool FDockSite = false;
  bool FUseDockManager = false;
};

class TPanel : public TCustomPanel {
public:
  using TCustomPanel::TCustomPanel;
};

// ---------------------------------------------------------------------------
// Splitter

// NewSize may be changed; Accept false refuses the move.
using TCanResizeEvent = TVtMethodEvent<int&, bool&>;

class TSplitter : public TGraphicControl {
public:
  explicit TSplitter(TComponent* AOwner);

  int MinSize() const { return FMinSize; }
  void SetMinSize(int Value) { FMinSize = std::max(1, Value); }
  bool AutoSnap() const { return FAutoSnap; }
  void SetAutoSnap(bool Value) { FAutoSnap = Value; }
  // rsUpdate resizes while dragging; the others at the release.
  TResizeStyle ResizeStyle() const { return FResizeStyle; }
  void SetResizeStyle(TResizeStyle Value) { FResizeStyle = Value; }
  // The sibling the bar resizes: visible, aligned as the bar, just before it
  // (nullptr when none).
  TControl* ResizeControl() const;

  TCanResizeEvent OnCanResize;
  TNotifyEvent OnMoved;

  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void Paint() override;

private:
  int ParentPos(int X, int Y) const;
  int NeighbourSize(const TControl& C) const;
  // The largest size of the neighbour the parent's room allows.
  int MaxSize(const TControl& C) const;
  void MoveTo(int ParentPosition, bool Apply);

  int FMinSize = 30;
  bool FAutoSnap = true;
  TResizeStyle FResizeStyle = rsUpdate;
  bool FDragging = false;
  int FStartPos = 0;
  int FStartSize = 0;
  int FNewSize = 0;
};

// ---------------------------------------------------------------------------
// Image and paint box

class TImage : public TGraphicControl {
public:
  explicit TImage(TComponent* AOwner);
  ~TImage() override;

  TPicture& Picture() const { return *FPicture; }
  void SetPicture(TPicture* Value);
  bool Stretch() const { return FStretch; }
  void SetStretch(bool Value);
  // Stretching keeps the picture's proportions.
  bool Proportional() const { return FProportional; }
  void SetProportional(bool Value);
  bool Center() const { return FCenter; }
  void SetCenter(bool Value);
  // Kept: pictures draw with their own transparency.
  bool Transparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  TAntialiasingMode AntialiasingMode() const { return FAntialiasingMode; }
  void SetAntialiasingMode(TAntialiasingMode Value);
  // Where the picture is drawn in the client rectangle.
  TRect DestRect() const;

  void CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool WithThemeSpace) override;
  // The picture, then OnPaint.
  void Paint() override;

protected:
  // The picture, or how it is placed, changed: AdjustSize and repaint.
  virtual void PictureChanged(void* Sender);

private:
  std::unique_ptr<TPicture> FPicture;
  TAntialiasingMode FAntialiasingMode = amDontCare;
  bool FStretch = false;
  bool FProportional = false;
  bool FCenter = false;
  bool FTransparent = false;
};

class TPaintBox : public TGraphicControl {
public:
  explicit TPaintBox(TComponent* AOwner);
};
