// The program's text fields, labels, group boxes and bevels, on the control
// library's TEdit, TMemo, TLabel, TGroupBox and TBevel.
// - Edits and memos have a silent SetText (OnChange is detached around the
//   inherited setter and put back on every path) beside ChangeText and
//   ChangeSelText, which run OnChange exactly once.
// - TUiEdit shows EmptyText as the field's placeholder; a text that does not
//   fit (PreTitle, then Title or the text) shows in full as a hint: below the
//   field while focused, over it in the ellipsis hint window (4000 ms) when
//   not.
// - A label's caption never shows accelerator marks; FontColor applies when
//   seFont is not in StyleElements; FontSize and FontStyle add to the font;
//   paths and long texts shorten to the width (EllipsisPosition,
//   MinimizeName, the full path then in the hint); a word-wrapped auto-size
//   label wraps at its designed width.
// - A group box moves its children up after loading (the topmost to 5); a
//   bevel is opaque exactly when its lines cover it.
#pragma once

#include "LclButtons.h"
#include "LclExtCtrls.h"
#include "LclImageList.h"
#include "LclStdCtrls.h"
#include "UiDraw.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

// ---------------------------------------------------------------------------
// Edit

class TUiEdit : public TEdit {
public:
  explicit TUiEdit(TComponent* AOwner);
  ~TUiEdit() override;

  // Sets the text without running OnChange.
  void SetText(const std::string& Value);
  // Sets the text and runs OnChange once when it differed or AForce.
  void ChangeText(const std::string& Value, bool AForce = false);
  // Replaces the selection with Value (an unfocused field is focused and
  // takes Value at the end of its text), runs OnChange once and leaves the
  // caret AOffset characters after Value.
  void ChangeSelText(const std::string& Value, int AOffset = 0);
  // Selection start plus selection length (characters).
  int GetSelStop() const { return SelStart() + SelLength(); }

  const std::string& EmptyText() const { return TextHint(); }
  void SetEmptyText(const std::string& Value) { SetTextHint(Value); }
  const std::string& PreTitle() const { return FPreTitle; }
  void SetPreTitle(const std::string& Value);
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value);
  TImageIndex PreImageIndex() const { return FPreImageIndex; }
  void SetPreImageIndex(TImageIndex Value);
  TColor PreColor() const { return FPreColor; }
  void SetPreColor(TColor Value);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);

  // The value code set is shown and a title, pre title or pre image is set:
  // the presented value then stands over the field while it is unfocused.
  bool NeedsDrawEditText() const;
  // The presented value: pre image, pre title (PreColor, else the link
  // colour), then the title or the text, from (X, Y) clipped to Rect.
  void DrawEditText(TCanvas& ACanvas, const TRect& Rect, int X, int Y);

  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CMHintShow(TCMHintShow& Message) override;
  void CMEnabledChanged(TLMessage& Message) override;
  void Invalidate() override;
  void DoEnter() override;
  void DoExit() override;

protected:
  void CreateWnd() override;

private:
  void ImageListChange(void* Sender);
  // Shows the presented value over the native text, or hides it.
  void UpdatePresentation();

  std::string FPreTitle;
  std::string FTitle;
  TImageIndex FPreImageIndex = -1;
  TColor FPreColor = clDefault;
  TCustomImageList* FImages = nullptr;  // observed
  std::unique_ptr<TChangeLink> FImageChangeLink;
  std::string FSavedText;  // the value last set by code
  QPointer<QWidget> FPresentation;
};

// ---------------------------------------------------------------------------
// Memo

class TUiMemo : public TMemo {
public:
  using TMemo::TMemo;

  // As TUiEdit's: silent, firing once, and replacing the selection (an
  // unfocused memo takes Value at the end of its text).
  void SetText(const std::string& Value);
  void ChangeText(const std::string& Value, bool AForce = false);
  void ChangeSelText(const std::string& Value, int AOffset = 0);
  int GetSelStop() const { return SelStart() + SelLength(); }

  // Ctrl+A selects all.
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void CMEnabledChanged(TLMessage& Message) override;
};

// ---------------------------------------------------------------------------
// Label

class TUiLabel : public TLabel {
public:
  explicit TUiLabel(TComponent* AOwner);

  // The caption without accelerator marks ("&&" leaves one "&").
  void SetCaption(const std::string& Value);

  TColor FontColor() const { return FFontColor; }
  void SetFontColor(TColor Value);
  int FontSize() const { return FFontSize; }
  void SetFontSize(int Value);
  TFontStyles FontStyle() const { return FFontStyle; }
  void SetFontStyle(TFontStyles Value);
  bool UseTitleFont() const { return FUseTitleFont; }
  void SetUseTitleFont(bool Value);
  bool UseToolbarFont() const { return FUseToolbarFont; }
  void SetUseToolbarFont(bool Value);
  TEllipsisPosition EllipsisPosition() const { return FEllipsisPosition; }
  void SetEllipsisPosition(TEllipsisPosition Value);
  TStyleElements StyleElements() const { return FStyleElements; }
  void SetStyleElements(TStyleElements Value);
  // Kept for the forms; no behaviour here.
  bool IsShiftMarker() const { return FIsShiftMarker; }
  void SetIsShiftMarker(bool Value) { FIsShiftMarker = Value; }

  // Canvas takes the label's font, FontColor (without seFont), bold for
  // UseTitleFont, then FontSize and FontStyle.
  void InitCanvasFont(TCanvas& ACanvas);
  // AdjustSize unless loading.
  virtual void AdjustBounds();
  // Width, or the preferred width of an auto-size label not yet shown.
  int GetWidth();
  // With AutoSize and WordWrap, the wrapping width (Constraints.MaxWidth)
  // follows while it still equals the old width.
  void SetWidth(int Value);
  bool IsWidthStored() const;
  // Shortens APath to the width; the hint holds APath when it was cut.
  void MinimizeName(const std::string& APath);
  // Shortens again after a size change (from the hint, else the caption).
  void MinimizeNameResize();

  std::string GetLabelText() override;
  void DoDrawText(TRect& Rect, unsigned Flags) override;
  void ChangeScale(int M, int D) override;
  void Loaded() override;

private:
  TColor FFontColor = clNone;
  int FFontSize = 0;
  TFontStyles FFontStyle;
  bool FUseTitleFont = false;
  bool FUseToolbarFont = false;
  bool FIsShiftMarker = false;
  TEllipsisPosition FEllipsisPosition = epNone;
  TStyleElements FStyleElements{seFont, seClient, seBorder};
};

class TUiStaticText : public TUiLabel {
public:
  using TUiLabel::TUiLabel;
};

// ---------------------------------------------------------------------------
// Group box and bevel

class TUiGroupBox : public TGroupBox {
public:
  explicit TUiGroupBox(TComponent* AOwner);
  // The children move up together: the topmost (a negative top counting as
  // 0) goes to 5.
  void Loaded() override;
};

class TUiBevel : public TBevel {
public:
  explicit TUiBevel(TComponent* AOwner);
  void SetShape(TBevelShape Value);
  void DoOnResize() override;
  void ChangeScale(int M, int D) override;

private:
  // csOpaque exactly when the lines cover the bevel.
  void UpdateOpaque();
};
