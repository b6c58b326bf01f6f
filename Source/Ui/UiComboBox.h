// The program's combo box, on the control library's TComboBox (QComboBox).
// - A value can be presented apart from its raw text: Title in place of the
//   value, PreTitle before it (PreColor, else the link colour), a grey
//   PostTitle after it, an image before it (PreImageIndex) and path or end
//   ellipsis; EmptyText is a grey placeholder. The presentation is drawn by
//   DrawEditText only while the box is unfocused and the value is the one
//   code set last (NeedsDrawEditText), or the placeholder applies
//   (NeedsDrawEmptyText): a read-only box owner-draws its edit part, an
//   editable one covers its line edit with a child widget that paints it.
// - Item texts and images may come from OnGetText and OnGetImageIndex; the
//   item at SeparatorIndex has a separator line under it and is measured
//   taller by the separator height (5 pixels at 96 dpi).
// - Silent and firing setters: SetText2 and SetItemIndex run no OnChange;
//   ChangeText (when the text differs or AForce), ChangeSelText and
//   ChangeItemIndex run it once.
// - Accepting (OnAccept): picking an item from the list accepts once, after
//   the list has closed (a call posted through the box's post-callback
//   handler, dropped when the box is freed first); typing and Return accepts
//   once; opening and closing the list without a pick runs a forced
//   ChangeText when OnAccept is assigned. Escape in the open list and
//   leaving the box with the list open cancel the pick.
// - Filling a read-only box never selects its first item.
// - On a toolbar the commands store reaches the box through Commands() (the
//   IUiComboBox face of DvActions.h); its label shows and hides with it.
#pragma once

#include "DvActions.h"
#include "LclImageList.h"
#include "LclStdCtrls.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <string>

class TUiLabel;
class TUiPostCallbackHandler;

// Custom item drawing when the box does not draw the item itself.
using TUiDrawItemEvent = TVtMethodEvent<int, TRect, TOwnerDrawState, bool&>;
// An item's image; AImageIndex starts at -1.
using TUiGetImageIndexEvent = TVtMethodEvent<int, TImageIndex&>;
// An item's display text; AText starts as the item string.
using TUiComboBoxGetTextEvent = TVtMethodEvent<int, std::string&>;

class TUiComboBox : public TComboBox {
public:
  explicit TUiComboBox(TComponent* AOwner);
  ~TUiComboBox() override;

  // Sets the text without running OnChange (the value code set last).
  void SetText2(const std::string& Value);
  // Sets the text and runs OnChange once when it differed or AForce.
  void ChangeText(const std::string& Value, bool AForce = false);
  // Replaces the selection with Value (an unfocused box is focused and takes
  // Value at the end of its text), runs OnChange once and leaves the caret
  // AOffset characters after Value.
  void ChangeSelText(const std::string& Value, int AOffset = 0);
  // Selection start plus selection length (UTF-16 units).
  int GetSelStop() const { return SelStart() + SelLength(); }
  // Silent: no OnChange; an empty list makes every Value -1.
  void SetItemIndex(int Value) override;
  // SetItemIndex, then Change.
  void ChangeItemIndex(int Value);

  void Change() override;
  void Select() override;
  void DropDown() override;
  void CloseUp() override;
  // Runs OnAccept when assigned.
  virtual void Accept();
  // Width := min(AMaxWidth, widest item + image + button + margins).
  void DetectWidth(int AMaxWidth);
  // The item string passed through OnGetText.
  std::string GetText(int AIndex);
  // -1 passed through OnGetImageIndex.
  TImageIndex GetImageIndex(int AIndex);

  bool NeedsDrawEditText() const;
  bool NeedsDrawEmptyText() const;
  bool NeedsMeasureItem() const;
  // The presented value (or the placeholder) from (X, Y) clipped to Rect.
  void DrawEditText(TCanvas& ACanvas, const TRect& Rect, int X, int Y);
  // One item of the list, or the edit part (odComboBoxEdit).
  void DrawDropDownItem(int Index, const TRect& Rect, TOwnerDrawState State);

  bool AutoSizeDropDown() const { return FAutoSizeDropDown; }
  void SetAutoSizeDropDown(bool Value) { FAutoSizeDropDown = Value; }
  int BtnWidth() const;
  TColor EditColor() const { return FEditColor; }
  void SetEditColor(TColor Value);
  TEllipsisPosition EllipsisPosition() const { return FEllipsisPosition; }
  void SetEllipsisPosition(TEllipsisPosition Value);
  const std::string& EmptyText() const { return FEmptyText; }
  void SetEmptyText(const std::string& Value);
  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value);
  bool IsMRU() const { return FIsMRU; }
  void SetIsMRU(bool Value) { FIsMRU = Value; }
  TColor PostColor() const { return FPostColor; }
  void SetPostColor(TColor Value);
  const std::string& PostTitle() const { return FPostTitle; }
  void SetPostTitle(const std::string& Value);
  TColor PreColor() const { return FPreColor; }
  void SetPreColor(TColor Value);
  TImageIndex PreImageIndex() const { return FPreImageIndex; }
  void SetPreImageIndex(TImageIndex Value);
  const std::string& PreTitle() const { return FPreTitle; }
  void SetPreTitle(const std::string& Value);
  const std::string& Title() const { return FTitle; }
  void SetTitle(const std::string& Value);
  // The requested style; the library's style is derived from it.
  TComboBoxStyle Style() const { return FUiStyle; }
  void SetStyle(TComboBoxStyle Value) override;
  int SeparatorIndex() const { return FSeparatorIndex; }
  void SetSeparatorIndex(int Value);
  int SeparatorHeight() const { return FSeparatorHeight; }
  // The label captioning the box (its FocusControl becomes the box).
  TUiLabel* Lbl() const { return FLbl; }
  void SetLbl(TUiLabel* Value);
  // Sets the list's OnSelect.
  void SetOnClick(const TNotifyEvent& Value) { OnSelect = Value; }
  void SetOnGetImageIndex(const TUiGetImageIndexEvent& Value);
  void SetOnGetText(const TUiComboBoxGetTextEvent& Value);

  IUiComboBox& Commands() const { return *FCommands; }
  TUiPostCallbackHandler& PostCallbacks() const { return *FPostCallbacks; }

  TNotifyEvent OnAccept;
  // Hides the library's OnDrawItem: this one may leave the item to the
  // library's drawing (AHandled false).
  TUiDrawItemEvent OnDrawItem;
  TUiGetImageIndexEvent OnGetImageIndex;
  TUiComboBoxGetTextEvent OnGetText;

  void DrawItem(int Index, TRect ARect, TOwnerDrawState State) override;
  void MeasureItem(int Index, int& AHeight) override;
  // Also the items of other styles while NeedsMeasureItem holds.
  bool OwnerDrawsItems() const override;
  void SetParent(TWinControl* NewParent) override;
  void Notification(TComponent* AComponent, TOperation Operation) override;
  void CMEnabledChanged(TLMessage& Message) override;
  void CMHintShow(TCMHintShow& Message) override;
  void ChangeScale(int M, int D) override;
  void Invalidate() override;
  void KeyDown(std::uint16_t& Key, TShiftState Shift) override;
  void KeyPress(char& Key) override;
  void DoEnter() override;
  void DoExit() override;
  void ClearEvents() override;

protected:
  void CreateWnd() override;
  void TextChanged() override;

private:
  void SaveState();
  void UpdateStyle();
  void InvalidateEdit();
  void CloseUpCallback(void* Sender);
  void ImageListChange(void* Sender);
  // Shows the presentation over an editable box's line edit, or hides it.
  void UpdatePresentation();

  bool FAutoSizeDropDown = false;
  TColor FEditColor = clDefault;
  TEllipsisPosition FEllipsisPosition = epNone;
  std::string FEmptyText;
  TCustomImageList* FImages = nullptr;  // observed
  bool FIsMRU = false;
  TColor FPostColor = TColor(0xA0A0A0);
  std::string FPostTitle;
  TColor FPreColor = clDefault;
  TImageIndex FPreImageIndex = -1;
  std::string FPreTitle;
  std::string FTitle;
  TComboBoxStyle FUiStyle = csDropDown;
  int FSeparatorIndex = -1;
  int FSeparatorHeight = 5;
  TUiLabel* FLbl = nullptr;  // observed
  std::string FSavedText;
  int FSavedIndex = -1;
  bool FPendingAccept = false;
  bool FSelectedFromList = false;
  std::unique_ptr<TChangeLink> FImageChangeLink;
  TUiPostCallbackHandler* FPostCallbacks;  // owned as a component
  std::unique_ptr<IUiComboBox> FCommands;
  QPointer<QWidget> FPresentation;
};
