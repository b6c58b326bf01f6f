// The colour field of the options pages and dialogs, its colour grid and the
// application's one colour panel.
//
// - TUiDropColorControl is the value model: 54 entries, the default colour
//   (0), 40 user colours in five rows of eight (1 to 40), the twelve system
//   colours (41 to 52) and "More..." (53), which holds a colour of no other
//   entry. Selected is always one of them.
// - TUiColorEdit's face is a button-panel well with the swatch and the
//   colour's name; a click or Space opens the colour panel for the field, F4
//   and Ctrl+Down drop the grid down under (or above) the face.
// - The colour panel is one window for the application: a colour dialog
//   page, a page of the system colours by name (shown for a field holding a
//   system colour) and a "Default" swatch button while the field allows the
//   default colour. Every change made in the panel is written to the active
//   field and fires its OnSelect once; a freed field is never written to,
//   and closing the panel leaves no field active.
// - TUiNSColor is the panel's colour: an RGB colour, a system-colour entry
//   (its look resolved through the palette) or the default colour.
//
//   auto* Edit = new TUiColorEdit(Form);
//   Edit->SetParent(Form);
//   Edit->SetSelected(Settings.TextColor);
//   Edit->OnSelect = VtMethod<&TMyForm::TextColorSelect>(this);
#pragma once

#include "UiControls.h"
#include "UiDropCtrls.h"
#include "VtClasses.h"
#include "VtGraphics.h"
#include "VtStrProcs.h"

#include <QColor>

#include <array>
#include <functional>
#include <memory>
#include <string>

class QWidget;
class TCanvas;
class TUiColorEdit;

// ---------------------------------------------------------------------------
// The tables

inline constexpr int UiColorDefaultIndex = 0;
inline constexpr int UiColorFirstSystemIndex = 41;
inline constexpr int UiColorMoreIndex = 53;

// Grid entries 1 to 40, row by row.
inline constexpr std::array<TColor, 40> UserColors{
    0x000000, 0x003399, 0x003333, 0x003300, 0x663300, 0x800000, 0x993333, 0x333333,
    0x000080, 0x0066FF, 0x008080, 0x008000, 0x808000, 0xFF0000, 0x996666, 0x808080,
    0x0000FF, 0x0099FF, 0x00CC99, 0x669933, 0xCCCC33, 0xFF6633, 0x800080, 0x969696,
    0xFF00FF, 0x00CCFF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFFCC00, 0x663399, 0xC0C0C0,
    0xCC99FF, 0x99CCFF, 0x99FFFF, 0xCCFFCC, 0xFFFFCC, 0xFFCC99, 0xFF99CC, 0xFFFFFF};

// Grid entries 41 to 52 and their names.
inline constexpr std::array<TColor, 12> SystemColors{
    clWindow,    clWindowText,    clBtnFace,       clBtnHighlight, clBtnShadow,       clBtnText,
    clHighlight, clHighlightText, clActiveCaption, clCaptionText,  clInactiveCaption, clInactiveCaptionText};

inline constexpr TVtResourceString SColorDefault{"uicolorwell.scolordefault", "Default"};
inline constexpr TVtResourceString SColorMore{"uicolorwell.scolormore", "More..."};
inline constexpr std::array<TVtResourceString, 12> SSystemColors{{
    {"uicolorwell.ssystemcolors0", "Window Background"},
    {"uicolorwell.ssystemcolors1", "Window Text"},
    {"uicolorwell.ssystemcolors2", "Button Face"},
    {"uicolorwell.ssystemcolors3", "Button Highlight"},
    {"uicolorwell.ssystemcolors4", "Button Shadow"},
    {"uicolorwell.ssystemcolors5", "Button Text"},
    {"uicolorwell.ssystemcolors6", "Highlight Background"},
    {"uicolorwell.ssystemcolors7", "Highlight Text"},
    {"uicolorwell.ssystemcolors8", "Active Caption"},
    {"uicolorwell.ssystemcolors9", "Caption Text"},
    {"uicolorwell.ssystemcolors10", "Inactive Caption"},
    {"uicolorwell.ssystemcolors11", "Inactive Caption Text"},
}};

// ---------------------------------------------------------------------------
// The panel's colours

struct TUiNSColor {
  QColor Color;           // how it looks: RGB, a system colour's palette colour, white for the default
  int SystemEntry = -1;   // 0 to 11: SystemColors[SystemEntry]; -1 for the others
  bool IsDefault = false; // the default colour
};

// clDefault: the default colour (AIsSystem false); a system colour of the
// table (and clForm, which maps to clInactiveCaption's entry one way only):
// its entry, resolved through the palette (AIsSystem true); anything else
// its RGB value (other system colours resolved), AIsSystem false.
TUiNSColor UiColorToNSColor(TColor AColor, bool& AIsSystem);
// The default colour: clDefault; a system entry: its TColor; an RGB colour
// rounded into $00BBGGRR; an invalid colour: $000000.
TColor NSColorToColor(const TUiNSColor& AColor);
bool IsDefaultColor(const TUiNSColor& AColor);
bool IsSystemColor(const TUiNSColor& AColor);
// ARect inset by ADelta on every side.
TRect NSRectInset(const TRect& ARect, int ADelta);

// ---------------------------------------------------------------------------
// The grid

class TUiDropColorControl : public TUiDropControlOf<TUiCustomControl> {
public:
  // AEdit: the field whose drop-down the grid is (accepting "More..." opens
  // its panel); may be nullptr.
  TUiDropColorControl(TComponent* AOwner, TUiColorEdit* AEdit = nullptr);

  // The colour of entry Index: below 0 and 53 the custom colour, 0
  // clDefault, 1..40 the user colours, 41..52 the system colours.
  TColor Items(int Index) const;
  // "Default" for 0, the system colours' names for 41..52, else empty.
  std::string Names(int Index) const;
  // The colour of the current entry.
  TColor Selected() const { return Items(FCurrentIndex); }
  // Without AllowDefault clDefault selects entry 1; a colour of an entry
  // selects the first such entry, any other colour "More..." holding it.
  // Current and committed entry both become it; no event.
  void SetSelected(TColor AColor);
  void SetSelectedIndex(int AIndex);
  bool AllowDefault() const { return FAllowDefault; }
  void SetAllowDefault(bool Value);
  int CurrentIndex() const { return FCurrentIndex; }
  int CommittedIndex() const { return FCommittedIndex; }
  int DownIndex() const { return FDownIndex; }
  void SetDownIndex(int Value) { FDownIndex = Value; }
  TColor CustomColor() const { return FCustomColor; }
  int CellSize() const { return FCellSize; }

  // "More...": closes the drop-down, opens the panel, false. Otherwise the
  // current entry is committed, true.
  bool Accept();
  // The current entry becomes the committed one again.
  void Cancel();
  // 8 cells + 2 wide, 19 rows + 2 high (18 without the default row).
  void AdjustBounds();
  // Cell size: text height + 4, made even.
  void AdjustItemHeight();
  // The entry at grid row ARow and column ACol (rows counted with the
  // default row even when it is hidden).
  int CellToIndex(int ARow, int ACol) const;
  // The entry at (X, Y) inside the grid; false and -1 outside.
  bool Find(int X, int Y, int& AIndex) const;
  // Left and right by entries, up and down by rows (the column kept).
  void MoveBy(int ADelta);
  void MoveRowBy(int ADelta);
  // The rectangle of entry AIndex (its cell or its row); empty when hidden.
  TRect ItemRect(int AIndex) const;
  void InvalidateItem(int AIndex);
  void DrawItem(const TRect& ARect, int AIndex);
  // The committed entry: swatch and name in the canvas font's colour.
  void DrawSelectedTo(TCanvas& ACanvas, const TRect& ARect, bool AFocused);

  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void MouseMove(TShiftState Shift, int X, int Y) override;
  void MouseUp(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DoPaint() override;
  void DoChangeScale(int M, int D, bool ADpiChange) override;
  void CMFontChanged(TLMessage& Message) override;

private:
  int RowOf(int AIndex) const;
  void SetColumnOf(int AIndex);

  TUiColorEdit* FEdit;
  bool FAllowDefault = true;
  int FCellSize = 0;
  TColor FCustomColor = clDefault;
  int FDownIndex = -1;
  int FCommittedIndex = 0;
  int FColumn = 0;
  int FCurrentIndex = 0;
};

// The cell painter of the grid and the face: background (unless clNone;
// clHighlight as the selection gradient), a swatch (all of R without a
// text, else the square at its left) inset by AMargin unless AColor is
// clDefault, then the text fitted (centred for clDefault when AFlag).
void UiDrawColorCell(TCanvas& ACanvas, TRect R, const std::string& AText, TColor AColor, TColor ATextColor,
                     TColor ABackColor, bool AFlag, int AMargin);

// ---------------------------------------------------------------------------
// The field

class TUiColorEdit : public TUiSimpleDropControl {
public:
  explicit TUiColorEdit(TComponent* AOwner);
  ~TUiColorEdit() override;

  TUiDropColorControl* ColorControl() const { return FColorControl; }
  bool AllowDefault() const;
  void SetAllowDefault(bool Value);
  TColor Selected() const;
  // Silent: OnSelect does not run.
  void SetSelected(TColor Value);

  // Opens the colour panel for the field (AColor is not consulted).
  void ShowDlg(TColor AColor);
  // Fires OnSelect.
  void Select();

  TNotifyEvent OnSelect;

  // The grid's choice; OnSelect when it took one (not for "More...", which
  // opens the panel), then closes unless OnSelect freed the field.
  void Accept() override;
  // Space on the closed field opens the panel; the rest are the drop-down's.
  bool ProcessKeyDown(std::uint16_t Key, TShiftState Shift) override;
  // Height max(25, text height + 8).
  void AdjustBounds() override;
  // OnCloseUp, then the grid's entry goes back to the committed one.
  void CloseUp() override;
  void Draw(const TRect& ARect) override;
  void DropDownInit() override;
  void Loaded() override;
  // A left click opens the panel (not the grid).
  void MouseDown(TMouseButton Button, TShiftState Shift, int X, int Y) override;
  void DoPaint() override;
  void WMKeyDown(TLMKey& Message) override;
  void WMSysKeyDown(TLMKey& Message) override;
  void ClearEvents() override;

private:
  TUiDropColorControl* FColorControl;
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

// The well over the field's client rectangle, highlighted while AEdit is the
// panel's active field; ARect becomes the rectangle inside it.
void UiDrawColorWell(TUiColorEdit* AEdit, TRect& ARect);

// ---------------------------------------------------------------------------
// The colour panel

// Opens the panel for AEdit: it becomes the active field (the one before
// stops being highlighted), the panel shows its colour (the system-colour
// page for a system colour, else the colour page) and the "Default" button
// while it allows the default colour, and comes to the front.
void UiShowColorPanel(TUiColorEdit* AEdit);
// The field the panel writes to, or nullptr.
TUiColorEdit* UiActiveColorEdit();
// The panel window, or nullptr before it was first opened.
QWidget* UiColorPanelWindow();

// A colour dialog shown for a field; the settings set it at start-up.
using TUiColorDlgAsync = std::function<void(TUiColorEdit* AEdit, TColor AColor, TVtModalDoneProc ADone)>;
extern TUiColorDlgAsync UiColorDlgAsync;

// Once per process, before any design is read (UiInitialize calls it): the
// class name of the field and its stored AllowDefault and Selected (an
// integer colour value). Calling it again does nothing.
void UiColorWellInitialize();
