// The path bars and info bars of a file view (TFileViewSpecs). The view owns
// one (TFileView::Specs) for its whole life; the controls are components of
// the view, made here and observed through the arrays below.
//
// - Path bars: the view's subclasses place them with Init (one side) or
//   InitMerge (the three inputs of a merge in one panel); a bar holds the
//   side's image (merges), path edit, Load and Open buttons (inputs) and Save
//   button (sides that can be edited), filled by the view's SpecBarInit hook.
//   Every bar, button and info bar carries its side in Tag and any entry of
//   the arrays may be nullptr. Widths follow the bar (the view's
//   SpecBarUpdateWidth hook takes its part first); a resize asked for from a
//   handler runs a loop pass later, and not once the view has gone.
// - Path edits: an edit that differs from the session's spec (or whose spec
//   failed) enables its Load button; Accept asks about unsaved sides, then
//   sets every changed input's spec and compares. Paths, names, errors and
//   conversion messages are shown as plain text. A declined save prompt
//   leaves specs and edit texts as they were.
// - Info bars: a side's error, time, size, state, format, conversion, code
//   page and line style (patch sessions use the first three), refreshed from
//   the session's notices; in a comparison the items from State on are
//   underlined where the two sides differ. The format and code page items
//   drop down the view's lists in InfoPopup, whose Tag becomes the bar's side.
//
// Clear, from the view's destructor, detaches the bars' resize handlers and
// forgets the controls before the components go. Main thread only.
#pragma once

#include "DvFileSession.h"
#include "UiSpecCtrls.h"

#include <array>
#include <string>

class TFileView;
class TUiImage;
class TUiPanel;
class TUiPopupMenu;
class TUiSpecComboBox;
class TUiSpeedBar;
class TUiToolbar;
class TUiToolButton;
class TWinControl;

class TFileViewSpecs {
public:
  explicit TFileViewSpecs(TFileView& AView);
  TFileViewSpecs(const TFileViewSpecs&) = delete;
  TFileViewSpecs& operator=(const TFileViewSpecs&) = delete;

  // --- The controls (any entry may be nullptr)
  std::array<TUiToolbar*, 4> Bars{};
  std::array<TUiImage*, 3> SideImages{};
  std::array<TUiSpecComboBox*, 4> Edits{};
  std::array<TUiToolButton*, 3> AcceptBtns{};
  std::array<TUiToolButton*, 3> OpenBtns{};
  std::array<TUiToolButton*, 4> SaveBtns{};
  std::array<TUiSpeedBar*, 3> InfoBars{};
  TUiPanel* MergePanel = nullptr;
  // The info bars' menu (made with the part).
  TUiPopupMenu* InfoPopup = nullptr;

  // --- Building
  // Side's path bar (none in a patch session) and, but for the output, its
  // info bar below it, in Parent.
  void Init(TWinControl* Parent, TFileSide Side);
  // The three input bars of a merge, side by side in one panel above Parent's
  // other controls, each with its info bar below it.
  void InitMerge(TWinControl* Parent);
  // The default content of Side's bar: the view's SpecBarInit.
  void BarInit(TFileSide Side);
  // A hidden info bar of Count items for Side in Parent: the view's
  // SpecInfoBarCreate.
  TUiSpeedBar* InfoBarCreate(TWinControl* Parent, TFileSide Side, int Count);
  void Clear();

  // --- Sizes
  // The widths of Side's bar follow its width now, or a loop pass later.
  void Resize(TFileSide Side);
  void PostResize(TFileSide Side);
  // The merge panel's bars share its width in thirds (the centre one takes
  // the remainder); nothing while the width is unchanged.
  void MergePanelResize(void* Sender);

  // --- Path edits
  static void SetEditText(TUiSpecComboBox& Edit, const std::string& Text);
  // Side's edit shows Text; false without an edit.
  bool SetEditText(TFileSide Side, const std::string& Text);
  // The input sides whose edit differs from the session's spec or whose spec
  // failed.
  TFileSides NeedsAcceptSides() const;
  // The output's edit sets its spec; an input's enables its Load button.
  void EditChange(TFileSide Side);
  // Fills Side's drop-down: the other specs for the output, the recent specs
  // of the side for an input.
  void EditDropDown(TFileSide Side);
  // Accepts the changed edits (Side also when Force) after the save prompt,
  // then activates Side's pane; with nothing to accept, compares again.
  void Accept(TFileSide Side, bool Force);
  // Side reads the clipboard again.
  void OpenClipboard(TFileSide Side);
  void Browse(TFileSide Side, TUiSpecKind Kind);
  // Side's edit shows the session's spec and title (EntryChanged) or title.
  void EntryChanged(TFileSide Side);
  void TitleChanged(TFileSide Side);
  // After a spec check: Side's edit shows the checked spec, which joins the
  // recent specs; the Load button follows.
  void SpecChecked(TFileSide Side);

  // --- Info bars
  // Side's items after a spec check, a load, the content's clearing.
  void InfoChecked(TFileSide Side);
  void InfoLoaded(TFileSide Side);
  void InfoCleared(TFileSide Side);
  // The input bars' format items.
  void InfoFormatsUpdated();
  // Item Index reads the same on the left and the right bar.
  bool InfoBarEquals(int Index) const;
  // The bars are shown with the ShowSpecInfo command, or while a side has an
  // error or a message; the merge panel's height follows.
  void UpdateInfo();
  // The comparison's underlines: where the sides differ (the view's
  // SpecInfoBarEquals), or none (Clear); Recolor gives the set ones the
  // colour of now.
  void SetUnderlines(bool Clear);
  void RecolorUnderlines();

  // The left and right bars, edits, buttons and info items change places.
  void Swap();

private:
  TUiToolbar* BarCreate(TWinControl* Parent, TFileSide Side, const TNotifyEvent& OnResize);
  void BarSetWidth(TFileSide Side, int Width);
  void BarResize(void* Sender);
  void DoAccept(TFileSide Side, bool Force, TFileSides Sides, const TFileStringArray& Texts);
  void InfoPostResize(TUiSpeedBar* Bar);
  void OpenClick(void* Sender);
  void OpenLocalClick(void* Sender);
  void OpenProfileClick(void* Sender);
  void OpenClipboardClick(void* Sender);
  void SaveClick(void* Sender);

  TFileView& FView;
  int FMergePanelWidth = -1;
};
