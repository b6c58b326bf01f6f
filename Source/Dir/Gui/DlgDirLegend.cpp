/*
 * Builds and paints the colour legend of the folder views: folder lines with their icon, followed
 * by file lines with a colour swatch. DirLegendItems chooses the lines for a list kind, Rebuild
 * stores them in FItems and copies their texts to the list box, and ListBoxDrawItem paints each
 * row from FItems by its index. Changes of the shared TDirColors arrive in two steps: PropChanged
 * marks what is out of date and PropsChanged rebuilds. ShowFor keeps one legend and reuses it
 * until it is closed, which destroys it.
 */
#include "DlgDirLegend.h"

#include "DirColors.h"
#include "DvColors.h"
#include "UiImgList.h"
#include "DvImages.h"
#include "LclApplication.h"
#include "LclGraphics.h"
#include "UiControls.h"
#include "UiDraw.h"
#include "UiImages.h"
#include "UiListBox.h"
#include "VtGraphics.h"
#include "VtGraphicsGui.h"

#include <QWidget>

#include <algorithm>
#include <array>

namespace {

// Pairs the two wordings of a line, so that DirLegendText can choose without a second table.
struct TLegendText {
  TVtResourceString Text;
  TVtResourceString Mod;  // the wording when the difference and newer colours are equal; empty key: none
};

constexpr TVtResourceString NoText{"", ""};

// By TDirLegendDirKind.
constexpr std::array<TLegendText, ldFiltered + 1> DirTexts{{
    {{"dlgdirlegend.sdirunknown", "Unknown, open to scan"}, NoText},
    {{"dlgdirlegend.sdirhollow", "Unknown, scanning"}, NoText},
    {{"dlgdirlegend.sdirsame", "Only contains same files"}, NoText},
    {{"dlgdirlegend.sdirolder", "Contains older files"}, NoText},
    {{"dlgdirlegend.sdirorphan", "Contains orphan files"}, NoText},
    {{"dlgdirlegend.sdirnewer", "Contains newer files"}, {"dlgdirlegend.sdirmod", "Contains newer/difference files"}},
    {{"dlgdirlegend.sdirdiff", "Contains difference files"}, NoText},
    {{"dlgdirlegend.sdirorphanolder", "Contains orphan and older files"}, NoText},
    {{"dlgdirlegend.sdirnewerolder", "Contains newer and older files"},
     {"dlgdirlegend.sdirmodolder", "Contains newer/difference and older files"}},
    {{"dlgdirlegend.sdirnewerorphan", "Contains newer and orphan files"},
     {"dlgdirlegend.sdirmodorphan", "Contains newer/difference and orphan files"}},
    {{"dlgdirlegend.sdirdiffolder", "Contains difference and older files"}, NoText},
    {{"dlgdirlegend.sdirdifforphan", "Contains difference and orphan files"}, NoText},
    {{"dlgdirlegend.sdirdiffnewer", "Contains difference and newer files"}, NoText},
    {{"dlgdirlegend.sdirright", "Contains right change files"}, NoText},
    {{"dlgdirlegend.sdirleft", "Contains left change files"}, NoText},
    {{"dlgdirlegend.sdirmergeable", "Contains mergeable files"}, NoText},
    {{"dlgdirlegend.sdirconflict", "Contains conflict files"}, NoText},
    {{"dlgdirlegend.sdirrightolder", "Contains right change and older files"}, NoText},
    {{"dlgdirlegend.sdirleftolder", "Contains left change and older files"}, NoText},
    {{"dlgdirlegend.sdirleftright", "Contains left change and right change files"}, NoText},
    {{"dlgdirlegend.sdirmergeableolder", "Contains mergeable and older files"}, NoText},
    {{"dlgdirlegend.sdirmergeableright", "Contains mergeable and right change files"}, NoText},
    {{"dlgdirlegend.sdirmergeableleft", "Contains mergeable and left change files"}, NoText},
    {{"dlgdirlegend.sdirconflictolder", "Contains conflict and older files"}, NoText},
    {{"dlgdirlegend.sdirconflictright", "Contains conflict and right change files"}, NoText},
    {{"dlgdirlegend.sdirconflictleft", "Contains conflict and left change files"}, NoText},
    {{"dlgdirlegend.sdirconflictmergeable", "Contains conflict and mergeable files"}, NoText},
    {{"dlgdirlegend.sdirfiltered", "Only contains filtered files"}, NoText},
}};

// By TDirLegendFileKind.
constexpr std::array<TLegendText, lfFiltered + 1> FileTexts{{
    {{"dlgdirlegend.sfileunknown", "Unknown file"}, NoText},
    {{"dlgdirlegend.sfilesame", "Same file"}, NoText},
    {{"dlgdirlegend.sfileolder", "Older file"}, NoText},
    {{"dlgdirlegend.sfileorphan", "Orphan file"}, NoText},
    {{"dlgdirlegend.sfilenewer", "Newer file"}, {"dlgdirlegend.sfilemod", "Newer/difference file"}},
    {{"dlgdirlegend.sfilediff", "Difference file"}, NoText},
    {{"dlgdirlegend.sfileright", "Right change file"}, NoText},
    {{"dlgdirlegend.sfileleft", "Left change file"}, NoText},
    {{"dlgdirlegend.sfilemergeable", "Mergeable file"}, NoText},
    {{"dlgdirlegend.sfileconflict", "Conflict file"}, NoText},
    {{"dlgdirlegend.sfilefiltered", "Filtered file"}, NoText},
}};

// The condition colouring a file line, by TDirLegendFileKind.
constexpr std::array<TDirColorCondition, lfFiltered + 1> FileConditions{
    dcUnknown, dcSame, dcOlder, dcLeftAdd, dcLeftMod, dcConflict, dcRightMod, dcLeftMod, dcMergeable, dcConflict,
    dcFiltered};

// The main images of the folder lines, by TDirLegendDirKind (the two first
// differ in sync lists).
constexpr std::array<int, ldFiltered + 1> DirImages{
    319, 12,  317, 307, 309, 301, 277, 311, 303, 305, 281, 283, 279, 313,
    287, 293, 267, 315, 289, 291, 297, 299, 295, 273, 275, 269, 271, 285};

// The legend made by ShowFor, or null. It does not own the dialog; the destructor resets it, so it
// never points to a destroyed one.
TDirLegendDialog* CurrentLegend = nullptr;

}  // namespace

// Gives the lines from top to bottom. A file kind may appear many times, since each folder line
// for mixed content repeats the kinds it stands for. A list that is neither sync nor merge has 33
// lines, or 22 when the difference and newer colours are equal; a merge list has 47 either way.
std::vector<TDirLegendItem> DirLegendItems(TDirLegendListKind Kind, bool DiffEqualsNewer)
{
  std::vector<TDirLegendItem> items;
  // The capital F adds a folder line and the small f a file line. Kind holds a value of one of two
  // enums, and IsFolder tells which.
  const auto F = [&](TDirLegendDirKind K) { items.push_back({true, K}); };
  const auto f = [&](TDirLegendFileKind K) { items.push_back({false, K}); };
  const bool sync = Kind == llSync || Kind == llSyncUseMemory;
  const bool merge = Kind == llMerge;
  if (!sync) {
    F(ldUnknown);
    f(lfUnknown);
  }
  F(ldHollow);
  // A sync list has no ldUnknown line, so the unknown file line goes under ldHollow instead.
  if (sync) f(lfUnknown);
  F(ldSame), f(lfSame);
  F(ldOlder), f(lfOlder);
  // These lists tell left from right changes and have no newer, orphan or difference lines, so
  // DiffEqualsNewer has no effect on them.
  if (Kind == llMerge || Kind == llSyncUseMemory) {
    F(ldRight), f(lfRight);
    F(ldLeft), f(lfLeft);
    // The comma makes both calls one statement, so the condition covers the folder line and its
    // file line. With a semicolon between them the file line would be added to every list.
    if (merge) F(ldMergeable), f(lfMergeable);
    F(ldConflict), f(lfConflict);
    F(ldRightOlder), f(lfRight), f(lfOlder);
    F(ldLeftOlder), f(lfLeft), f(lfOlder);
    if (merge) {
      F(ldLeftRight), f(lfLeft), f(lfRight);
      F(ldMergeableOlder), f(lfMergeable), f(lfOlder);
      F(ldMergeableRight), f(lfMergeable), f(lfRight);
      F(ldMergeableLeft), f(lfMergeable), f(lfLeft);
    }
    F(ldConflictOlder), f(lfConflict), f(lfOlder);
    F(ldConflictRight), f(lfConflict), f(lfRight);
    F(ldConflictLeft), f(lfConflict), f(lfLeft);
    if (merge) F(ldConflictMergeable), f(lfConflict), f(lfMergeable);
  } else {
    F(ldOrphan), f(lfOrphan);
    F(ldNewer), f(lfNewer);
    // With equal colours a difference line could not be told from a newer one. It is dropped here,
    // and the newer lines take the wording that names both.
    if (!DiffEqualsNewer) F(ldDiff), f(lfDiff);
    F(ldOrphanOlder), f(lfOrphan), f(lfOlder);
    F(ldNewerOlder), f(lfNewer), f(lfOlder);
    F(ldNewerOrphan), f(lfNewer), f(lfOrphan);
    if (!DiffEqualsNewer) {
      F(ldDiffOlder), f(lfDiff), f(lfOlder);
      F(ldDiffOrphan), f(lfDiff), f(lfOrphan);
      F(ldDiffNewer), f(lfDiff), f(lfNewer);
    }
  }
  F(ldFiltered), f(lfFiltered);
  return items;
}

// Kind is used as an unchecked index into the table IsFolder selects, so both must come from the
// same item. With equal colours ldNewer reads "Contains newer/difference files" instead of
// "Contains newer files"; a line without a second wording keeps its first.
std::string DirLegendText(const TDirLegendItem& Item, bool DiffEqualsNewer)
{
  const TLegendText& t = Item.IsFolder ? DirTexts[Item.Kind] : FileTexts[Item.Kind];
  return VtLoadResString(DiffEqualsNewer && t.Mod.Key[0] != '\0' ? t.Mod : t.Text);
}

// The first two kinds are answered before the table is read, because their image depends on the
// list: ldUnknown gives 318 in a sync list and 319 elsewhere. ldSame gives 317 in any list.
int DirLegendImage(TDirLegendDirKind Kind, TDirLegendListKind List)
{
  const bool sync = List == llSync || List == llSyncUseMemory;
  if (Kind == ldUnknown) return sync ? 318 : 319;
  if (Kind == ldHollow) return sync ? 13 : 12;
  return DirImages[Kind];
}

// ---------------------------------------------------------------------------
// TDirLegendDialog

TDirLegendDialog::TDirLegendDialog(TComponent* AOwner, TDirLegendListKind AKind, TNotifyEvent AOnVisibleChanged)
    : TDvDialog(AOwner), FListKind(AKind), FOnVisibleChanged(std::move(AOnVisibleChanged))
{
  Design([this] {
    SetName("DirLegendDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsSizeToolWin);
    SetClientWidth(401);
    SetClientHeight(401);
    ListBox = new TUiListBox(this);
    ListBox->SetName("ListBox");
    ListBox->SetParent(this);
    ListBox->SetBounds(8, 8, 385, 401 - 16);
    // Anchored on all four sides, so the list follows the client size that Rebuild sets and keeps
    // its margins.
    ListBox->SetAnchors({akLeft, akTop, akRight, akBottom});
    ListBox->OnDrawItem = VtMethod<&TDirLegendDialog::ListBoxDrawItem>(this);
    ListBox->OnHintShowPrep = VtMethod<&TDirLegendDialog::ListBoxHintShowPrep>(this);
  });
  SetCaption(VtLoadResString(SDirLegendCaption));
  TDirColors& colors = GetDirColors();
  // The colours are shared and can outlive the dialog, so the destructor has to take both
  // listeners off again.
  colors.OnPropChanged.Add(VtMethod<&TDirLegendDialog::PropChanged>(this));
  colors.OnPropsChanged.Add(VtMethod<&TDirLegendDialog::PropsChanged>(this));
}

TDirLegendDialog::~TDirLegendDialog()
{
  // Only the registered legend clears the pointer; a dialog constructed directly leaves the
  // registered one alone.
  if (CurrentLegend == this) CurrentLegend = nullptr;
  // The application frees an open legend at the very end, after the
  // colours (and their listeners) may have gone.
  if (!ColorsManager) return;
  TDirColors& colors = GetDirColors();
  colors.OnPropChanged.Remove(VtMethod<&TDirLegendDialog::PropChanged>(this));
  colors.OnPropsChanged.Remove(VtMethod<&TDirLegendDialog::PropsChanged>(this));
}

TDirLegendDialog* TDirLegendDialog::Current() { return CurrentLegend; }

void TDirLegendDialog::CreateWnd()
{
  TDvDialog::CreateWnd();
  // Makes Qt show the window without taking the focus from the folder view. The attribute belongs
  // to the widget, so it is set each time a window is created, before that window is shown.
  if (QWidget* w = Handle()) w->setAttribute(Qt::WA_ShowWithoutActivating);
}

// An open legend is switched to the new kind instead of a second one being opened. A new one needs
// no rebuild here, since DoShow does it.
TDirLegendDialog* TDirLegendDialog::ShowFor(TDirLegendListKind Kind)
{
  if (!CurrentLegend) {
    CurrentLegend = new TDirLegendDialog(Application, Kind);
    CurrentLegend->Autorelease();
  } else {
    CurrentLegend->SetListKind(Kind);
  }
  CurrentLegend->Show();
  CurrentLegend->BringToFront();
  return CurrentLegend;
}

void TDirLegendDialog::SetListKind(TDirLegendListKind Value)
{
  if (FListKind == Value) return;
  FListKind = Value;
  // A null sender forces the rebuild; FNeedsRebuild may well be false at this point, as no colour
  // has changed.
  PropsChanged(nullptr);
}

// Handles one changed property. Stripes and colours only need a repaint, while the font changes
// row height and width and so needs a rebuild. The rebuild is only marked here, so several changes
// in a row cost one rebuild in PropsChanged.
void TDirLegendDialog::PropChanged(void* /*Sender*/, std::int32_t PropIndex)
{
  if (PropIndex == TDirColors::ipUseStripes) {
    RepaintList();
  } else if (PropIndex == TDirColors::ipFont) {
    // No repaint is asked for, as the rebuild replaces the rows and their measures.
    FNeedsRebuild = true;
  } else if (TDirColorIndex slot; TDirColors::GetViewColorIndex(PropIndex, slot)) {
    RepaintList();
    // Equal difference and newer colours change the lines.
    if (slot == diDiff || slot == diNewer) FNeedsRebuild = true;
  }
}

// Called with a null sender by SetListKind and DoShow to rebuild in any case; otherwise it
// rebuilds only if PropChanged has asked for it.
void TDirLegendDialog::PropsChanged(void* Sender)
{
  if (!Sender) FNeedsRebuild = true;
  if (FNeedsRebuild) Rebuild();
}

void TDirLegendDialog::RepaintList()
{
  ++FRepaintCount;
  if (ListBox) ListBox->Invalidate();
}

void TDirLegendDialog::Rebuild()
{
  ++FRebuildCount;
  TDirColors& colors = GetDirColors();
  // Read once and used for both the lines and their texts, so that the two agree.
  const bool equal = colors.GetDiffEqualsNewer();
  // Replaced together with the list box lines below: painting and hints look up FItems by the row
  // index, so both must have the same order.
  FItems = DirLegendItems(FListKind, equal);
  TStrings& lines = ListBox->Items();
  lines.BeginUpdate();
  lines.Clear();
  // The font is set before anything is measured, and the canvas gets it too; otherwise the widths
  // and the row height would be those of the previous font.
  VtFontDefToFont(colors.FontDef(), ListBox->Font(), GetCurrentPPI());
  TCanvas& canvas = ListBox->Canvas();
  canvas.SetFont(&ListBox->Font());
  int widest = 0;
  for (const TDirLegendItem& item : FItems) {
    const std::string text = DirLegendText(item, equal);
    lines.Add(text);
    // Folder lines alone set the width; their built-in texts are the longer ones, such as
    // "Contains orphan files" against "Orphan file".
    if (item.IsFolder) widest = std::max(widest, canvas.TextWidth(text));
  }
  lines.EndUpdate();
  int imageWidth = 16;
  if (ListBox->Images()) imageWidth = SizeForControl(*ListBox->Images(), ListBox).cx;
  // Rounds the text height up to a multiple of 4: 16 stays 16, and 17 becomes 20. The minimum of 4
  // below keeps the row height from being zero.
  const int itemHeight = (canvas.TextHeight("Ag") + 3) / 4 * 4;
  ListBox->SetItemHeight(std::max(itemHeight, 4));
  // Unscaled, a widest text of 200 and an image of 16 give 200 + 16 + 32 + 8 = 256. The height
  // likewise is 8 + 22 * 16 + 16 = 376 for 22 rows of 16.
  SetClientWidth(widest + imageWidth + ScaleValue(this, 8 + 16 + 8) + 8);
  SetClientHeight(ScaleValue(this, 8) + ListBox->ItemHeight() * static_cast<int>(FItems.size()) + ScaleValue(this, 16));
  FNeedsRebuild = false;
}

void TDirLegendDialog::DoShow()
{
  // The images come before the rebuild, which needs their width for the client width.
  if (!ListBox->Images())
    if (TDvImages* images = DvGetOwnerImageManager(this)) ListBox->SetImages(images->MainImages);
  PropsChanged(nullptr);
  TDvDialog::DoShow();
  // Told only after the base class has done its part; the handler is optional.
  if (FOnVisibleChanged) FOnVisibleChanged(this);
}

void TDirLegendDialog::DoHide()
{
  TDvDialog::DoHide();
  if (FOnVisibleChanged) FOnVisibleChanged(this);
}

void TDirLegendDialog::DoClose(TCloseAction& Action)
{
  TDvDialog::DoClose(Action);
  // Set after the base class, so its choice does not stand: closing destroys the legend, and the
  // next ShowFor makes a new one.
  Action = caFree;
}

void TDirLegendDialog::ListBoxDrawItem(void* /*Sender*/, int Index, TRect Rect, TOwnerDrawState /*State*/,
                                       bool& Handled)
{
  // Set before the index test, so the row counts as drawn even when it has no item.
  Handled = true;
  if (Index < 0 || Index >= static_cast<int>(FItems.size())) return;
  const TDirLegendItem& item = FItems[static_cast<std::size_t>(Index)];
  TDirColors& colors = GetDirColors();
  TDirColorConditions c;
  // The same two kinds whose lines name left and right changes are coloured under the merge
  // condition.
  if (FListKind == llMerge || FListKind == llSyncUseMemory) c.Include(dcMerge);
  // Stripes fall on the odd indexes, so the first row is plain.
  if (colors.UseStripes() && Index % 2 == 1) c.Include(dcStripe);
  // A file line takes the colours of its kind. Among folder lines only the filtered one has a
  // condition of its own; the others are told apart by their image.
  if (!item.IsFolder) c.Include(FileConditions[item.Kind]);
  else if (item.Kind == ldFiltered) c.Include(dcFiltered);
  TCanvas& canvas = ListBox->Canvas();
  const TColor bg = colors.GetBGColor(c);
  const TColor fg = colors.GetFGColor(c);
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(bg);
  canvas.FillRect(Rect);
  const int middle = (Rect.Top + Rect.Bottom) / 2;
  int textLeft = Rect.Left;
  if (item.IsFolder) {
    int imageWidth = 16, imageHeight = 16;
    if (TCustomImageList* images = ListBox->Images()) {
      const TSize size = SizeForControl(*images, ListBox);
      imageWidth = size.cx;
      imageHeight = size.cy;
      UiDrawImage(ListBox, canvas, Rect.Left + 2, middle - imageHeight / 2 + 1, images,
                  DirLegendImage(static_cast<TDirLegendDirKind>(item.Kind), FListKind), true, false, false);
    }
    textLeft = Rect.Left + imageWidth + 6;
  } else {
    // The tree line: down to the middle only on the last line of a group.
    const bool last = Index + 1 >= static_cast<int>(FItems.size()) || FItems[static_cast<std::size_t>(Index) + 1].IsFolder;
    // In the group of ldRightOlder, the lfRight row draws the line down to its bottom edge, and
    // the lfOlder row stops at the middle because the next item is a folder.
    canvas.Pen().SetColor(static_cast<TColor>(0x808080));
    canvas.MoveTo(Rect.Left + 10, Rect.Top);
    UiDotTo(canvas, Rect.Left + 10, last ? middle : Rect.Bottom);
    canvas.MoveTo(Rect.Left + 10, middle);
    UiDotTo(canvas, Rect.Left + 20, middle);
    const int s = ScaleValue(this, 8);
    // With s = 8 and a row from 0 to 16 the middle is 8, so the swatch spans 5 to 13 vertically
    // and 20 to 28 horizontally. The text then starts at 30, two pixels after it.
    const TRect swatch{Rect.Left + 20, middle - s / 2 + 1, Rect.Left + 20 + s, middle - s / 2 + 1 + s};
    canvas.Brush().SetColor(fg);
    canvas.FillRect(swatch);
    canvas.Brush().SetColor(VtIsDarkerColor(bg, static_cast<TColor>(0x808080)) ? bg : clWhite);
    canvas.FrameRect(swatch);
    textLeft = Rect.Left + s + 22;
  }
  // The row background is already painted, so the text is drawn with a clear brush and in the
  // row's foreground colour.
  canvas.Brush().SetStyle(bsClear);
  canvas.Font().SetColor(fg);
  UiListBoxDraw(ListBox, Index, TRect{textLeft, Rect.Top, Rect.Right, Rect.Bottom});
}

// Moves the hint to where the text of the row begins. For a folder line with a 16 pixel image that
// is 2 + 16 + 4 = 22, the same as the 16 + 6 used when drawing, so a change to one offset needs
// the other changed too. An index without an item leaves Rect as it is.
void TDirLegendDialog::ListBoxHintShowPrep(void* /*Sender*/, int Index, TRect& Rect)
{
  if (Index < 0 || Index >= static_cast<int>(FItems.size())) return;
  if (FItems[static_cast<std::size_t>(Index)].IsFolder) {
    int imageWidth = 16;
    if (ListBox->Images()) imageWidth = SizeForControl(*ListBox->Images(), ListBox).cx;
    Rect.Left += 2 + imageWidth + 4;
  } else {
    Rect.Left += 30;
  }
}
