// The legend of the folder views: a small window without buttons whose
// owner-drawn list explains the folder images (what a folder contains) and
// the file colours, each drawn as the tree draws it in the current folder
// colours (GetDirColors). Its lines depend on the kind of view it serves
// (TDirLegendListKind); the words of the newer lines say "newer/difference"
// and the difference lines go when the views' difference and newer colours
// are equal.
//
// One legend at a time: ShowFor makes it (owned by the application,
// released when closed) or brings the open one to the front with its kind
// switched. It rebuilds when shown, when its kind changes and after a change
// of the folder font or of the difference or newer colour; other colour
// changes and stripes only repaint it. The folder view hides it when its tab
// is left and shows it again on coming back. Main thread only.
#pragma once

#include "DvDialogs.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <string>
#include <vector>

class TUiListBox;

enum TDirLegendListKind : std::uint8_t { llCompare, llMerge, llSync, llSyncUseMemory };

enum TDirLegendFileKind : std::uint8_t {
  lfUnknown, lfSame, lfOlder, lfOrphan, lfNewer, lfDiff, lfRight, lfLeft, lfMergeable, lfConflict, lfFiltered
};

enum TDirLegendDirKind : std::uint8_t {
  ldUnknown, ldHollow, ldSame, ldOlder, ldOrphan, ldNewer, ldDiff, ldOrphanOlder, ldNewerOlder, ldNewerOrphan,
  ldDiffOlder, ldDiffOrphan, ldDiffNewer, ldRight, ldLeft, ldMergeable, ldConflict, ldRightOlder, ldLeftOlder,
  ldLeftRight, ldMergeableOlder, ldMergeableRight, ldMergeableLeft, ldConflictOlder, ldConflictRight,
  ldConflictLeft, ldConflictMergeable, ldFiltered
};

struct TDirLegendItem {
  bool IsFolder = false;
  std::uint8_t Kind = 0;  // a TDirLegendDirKind or a TDirLegendFileKind
  friend bool operator==(const TDirLegendItem&, const TDirLegendItem&) = default;
};

inline constexpr TVtResourceString SDirLegendCaption{"dlgdirlegend.scaption", "Legend"};

// The lines of a list kind, in order; DiffEqualsNewer leaves the difference
// lines out.
std::vector<TDirLegendItem> DirLegendItems(TDirLegendListKind Kind, bool DiffEqualsNewer);
// A line's text; DiffEqualsNewer gives the "newer/difference" wording.
std::string DirLegendText(const TDirLegendItem& Item, bool DiffEqualsNewer);
// A folder line's image in the main image list.
int DirLegendImage(TDirLegendDirKind Kind, TDirLegendListKind List);

class TDirLegendDialog : public TDvDialog {
public:
  TDirLegendDialog(TComponent* AOwner, TDirLegendListKind AKind, TNotifyEvent AOnVisibleChanged = {});
  ~TDirLegendDialog() override;

  // Shows the legend of Kind: the open one to the front, switched, or a new
  // one owned by the application.
  static TDirLegendDialog* ShowFor(TDirLegendListKind Kind);
  // The open legend; nullptr when none.
  static TDirLegendDialog* Current();

  TDirLegendListKind ListKind() const { return FListKind; }
  void SetListKind(TDirLegendListKind Value);
  const std::vector<TDirLegendItem>& Items() const { return FItems; }
  // How often the list was built, and repainted for a colour change.
  int RebuildCount() const { return FRebuildCount; }
  int RepaintCount() const { return FRepaintCount; }

  TUiListBox* ListBox = nullptr;

  void PropChanged(void* Sender, std::int32_t PropIndex);
  void PropsChanged(void* Sender);

protected:
  // A tool window shown without taking the activation, so showing it
  // leaves the folder view's window active.
  void CreateWnd() override;
  void DoShow() override;
  void DoHide() override;
  void DoClose(TCloseAction& Action) override;

private:
  void Rebuild();
  void RepaintList();
  void ListBoxDrawItem(void* Sender, int Index, TRect Rect, TOwnerDrawState State, bool& Handled);
  void ListBoxHintShowPrep(void* Sender, int Index, TRect& Rect);

  TDirLegendListKind FListKind;
  TNotifyEvent FOnVisibleChanged;
  std::vector<TDirLegendItem> FItems;
  bool FNeedsRebuild = true;
  int FRebuildCount = 0;
  int FRepaintCount = 0;
};
