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
// - Special fields: a number field (TUiNumEdit) that filters keys by kind and
//   mode and never stores a value its bounds would correct, a one-character
//   field, a search field cleared by Escape, a shortcut field that captures
//   the keys pressed, a spin field, and a list of recently used values kept
//   in ascending order (TUiSpinMRUEdit). Refused keys beep (MessageBeep).
#pragma once

#include "LclButtons.h"
#include "LclExtCtrls.h"
#include "LclImageList.h"
#include "LclSpin.h"
#include "LclStdCtrls.h"
#include "UiComboBox.h"
#include "UiDraw.h"
#include "VtStrProcs.h"
#include "VtShortCuts.h"

#include <QPointer>
#include <QWidget>

#include <bit>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

// ---------------------------------------------------------------------------
// Edit

// Lies over a field's line edit (a child of it, not taking the mouse) and
// paints the field's presented value: the parent's base colour, then ADraw on
// the whole widget with the field's font in clWindowText, the text centred
// vertically. The edit's and the editable combo box's presentation.
class TUiPresentation : public QWidget {
public:
  using TDraw = std::function<void(TCanvas& ACanvas, const TRect& Rect, int X, int Y)>;
  TUiPresentation(const TControl& AField, TDraw ADraw, QWidget* Parent);

protected:
  void paintEvent(QPaintEvent* Event) override;

private:
  const TControl& FField;
  TDraw FDraw;
};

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

// ---------------------------------------------------------------------------
// Number field

enum TUiNumKind : std::uint8_t { numInt, numUInt, numFloat, numInt64 };
enum TUiNumMode : std::uint8_t { modeDec, modeHex, modeAlpha };

// An 8-byte value read by kind: the low 4 bytes as a signed or unsigned 32-bit
// integer, all 8 as a double or a signed 64-bit integer. Writing a 32-bit
// member keeps the high bytes.
struct TUiNum {
  std::uint64_t Bits = 0;

  std::int32_t Int() const { return static_cast<std::int32_t>(UInt()); }
  std::uint32_t UInt() const { return static_cast<std::uint32_t>(Bits); }
  double Float() const { return std::bit_cast<double>(Bits); }
  std::int64_t Int64() const { return static_cast<std::int64_t>(Bits); }
  void SetInt(std::int32_t V) { SetUInt(static_cast<std::uint32_t>(V)); }
  void SetUInt(std::uint32_t V) { Bits = (Bits & 0xFFFFFFFF00000000ull) | V; }
  void SetFloat(double V) { Bits = std::bit_cast<std::uint64_t>(V); }
  void SetInt64(std::int64_t V) { Bits = static_cast<std::uint64_t>(V); }
};

class TUiNumEdit : public TCustomEdit {
public:
  explicit TUiNumEdit(TComponent* AOwner);

  TUiNumKind Kind() const { return FKind; }
  // A new kind zeroes the value.
  void SetKind(TUiNumKind Value);
  TUiNumMode Mode() const { return FMode; }
  void SetMode(TUiNumMode Value);
  // The bounds of numInt; a stored value outside new bounds is corrected.
  int MinIntValue() const { return FMinIntValue; }
  void SetMinIntValue(int Value);
  int MaxIntValue() const { return FMaxIntValue; }
  void SetMaxIntValue(int Value);

  // The stored value in each width; the setters correct it (FixupNum), show
  // it and fire nothing.
  std::int32_t IntValue() const { return FNum.Int(); }
  void SetIntValue(std::int32_t Value);
  std::uint32_t UIntValue() const { return FNum.UInt(); }
  void SetUIntValue(std::uint32_t Value);
  double FloatValue() const { return FNum.Float(); }
  void SetFloatValue(double Value);
  std::int64_t Int64Value() const { return FNum.Int64(); }
  void SetInt64Value(std::int64_t Value);
  // True while the field writes its own text.
  bool Updating() const { return FUpdating; }

  // Corrects Num for the kind (numInt into the bounds, a negative numFloat or
  // numInt64 to 0); true when it had to.
  bool FixupNum(TUiNum& Num) const;
  // Reads Text by kind and mode; false when it is no number.
  bool TryTextToNum(TUiNum& Num) const;
  // Writes the value's text when it differs from Text.
  void UpdateText();
  // Stores Num; OnChange fires when it differs in the kind's width.
  void ChangeNum(const TUiNum& Num);
  // A text that parses and needs no correction answers false; a correctable
  // one stores the corrected value; any other text is replaced by the value's
  // (with a beep). True when the value or the text had to change.
  bool FixupText();
  // Adds Delta in the kind's width, saturating at its limits, then corrects,
  // stores (firing on change) and shows the value.
  void IncNum(int Delta);

  void Change() override;
  void KeyPress(char& Key) override;
  // A character of more than one byte goes through the same filter (only a
  // decimal separator of such a locale can pass).
  void UTF8KeyPress(std::string& UTF8Key) override;
  void CMEnabledChanged(TLMessage& Message) override;

protected:
  void CreateWnd() override;
  // Fires OnChange.
  virtual void NumChanged();

private:
  std::string NumText() const;
  // Whether the printable Key may go in with the selection removed.
  bool AcceptsKey(const QString& Key) const;
  void StoreFixed(const TUiNum& Num);

  TUiNumKind FKind = numInt;
  TUiNumMode FMode = modeDec;
  int FMinIntValue = 0;
  int FMaxIntValue = 2147483647;
  TUiNum FNum;
  bool FUpdating = false;
};

// ---------------------------------------------------------------------------
// Character field

class TUiCharEdit : public TCustomEdit {
public:
  explicit TUiCharEdit(TComponent* AOwner);

  // 0 for an empty text, else the text's first UTF-16 unit.
  char16_t Value() const;
  // Silent.
  void SetValue(char16_t C);

  // Backspace and Delete beep and do nothing.
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  // A printable character replaces the text; any other key beeps.
  void KeyPress(char& Key) override;
  void UTF8KeyPress(std::string& UTF8Key) override;
  void CMEnabledChanged(TLMessage& Message) override;
};

// ---------------------------------------------------------------------------
// Search field

// A line edit with a search icon and the clear button; OnChange is the
// edit's. Escape on a non-empty field clears it and goes no further.
class TUiSearchEdit : public TCustomEdit {
public:
  explicit TUiSearchEdit(TComponent* AOwner);

  void ClearClick(void* Sender);
  void CNKeyDown(TLMKey& Message) override;
  void CMEnabledChanged(TLMessage& Message) override;

protected:
  void CreateWnd() override;
};

// ---------------------------------------------------------------------------
// Shortcut field

// Shows the shortcut of the keys pressed. Every key is captured except Tab
// with no modifier or only Shift (the focus moves); nothing can be typed or
// pasted, the context menu is empty, the caret stays at the end and input
// methods are off.
class TUiShortCutEdit : public TCustomEdit {
public:
  explicit TUiShortCutEdit(TComponent* AOwner);

  // 0 is none.
  TShortCut Value() const { return FValue; }
  // Silent: stores and shows the shortcut's text.
  void SetValue(TShortCut Value);
  // SetValue, then OnChange (also when the value was already set).
  void ChangeValue(TShortCut Value);

  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void UTF8KeyPress(std::string& UTF8Key) override;
  void WMGetDlgCode(TLMGetDlgCode& Message) override;
  void CNKeyDown(TLMKey& Message) override;
  void CNSysKeyDown(TLMKey& Message) override;
  void CMEnabledChanged(TLMessage& Message) override;

protected:
  void CreateWnd() override;
  // The line edit is read-only: no typing, pasting or dropping reaches it.
  void PushStateToWidget() override;

private:
  TShortCut FValue = 0;
};

// ---------------------------------------------------------------------------
// Spin field

// Max 999999999, at most 9 digits; with AutoSize the height follows the
// font's text height.
class TUiSpinEdit : public TSpinEdit {
public:
  explicit TUiSpinEdit(TComponent* AOwner);

  int Max() const { return MaxValue(); }
  void SetMax(int Value) { SetMaxValue(Value); }
  int Min() const { return MinValue(); }
  void SetMin(int Value) { SetMinValue(Value); }
  int Position() const { return Value(); }
  // Silent.
  void SetPosition(int Value);

  void SetAutoSize(bool Value) override;
  void CMEnabledChanged(TLMessage& Message) override;

protected:
  void FontChanged() override;
  void AutoSizeEx();
};

// ---------------------------------------------------------------------------
// Recently used values

inline constexpr TVtResourceString SMacSpinMRUNone{"uiedits.smacspinmrunone", "None"};
inline constexpr TVtResourceString SMacSpinMRUUnlimited{"uiedits.smacspinmruunlimited", "Unlimited"};

// A read-only list of values: the fixed ones, then every value set, each at
// its place in ascending order. Item objects hold the values; 0 reads
// "None", 999999999 "Unlimited", others are grouped by the locale.
class TUiSpinMRUEdit : public TUiComboBox {
public:
  static constexpr int Unlimited = 999999999;

  explicit TUiSpinMRUEdit(TComponent* AOwner);

  // Kept for the owner.
  int Increment() const { return FIncrement; }
  void SetIncrement(int Value) { FIncrement = Value; }
  int Max() const { return FMax; }
  void SetMax(int Value) { FMax = Value; }
  int Min() const { return FMin; }
  void SetMin(int Value) { FMin = Value; }

  // The items become AValues (values of Unlimited and more read Unlimited).
  void SetFixedPositions(std::span<const int> AValues);
  // The value of the selected item; EStringListError when none is selected.
  int Position() const;
  // Selects the item of Value, inserting it at its place when missing
  // (silent: OnChange does not run).
  void SetPosition(int Value);

private:
  int FIncrement = 0;
  int FMax = 0;
  int FMin = 0;
};

// Whether AControl is a TUiShortCutEdit / TUiSpinEdit (the hooks of UiUtils).
bool UiIsShortCutEdit(const TControl* AControl);
bool UiIsSpinEdit(const TControl* AControl);
// Installs the hooks; part of UiInitialize.
void UiEditsInitialize();
