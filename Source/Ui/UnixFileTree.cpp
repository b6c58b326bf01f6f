/*
 * Builds folder trees level by level. SetRootDir validates a path and creates the top-level node;
 * CanExpand and SetDir then call AddDirectories for a node without children, which points that
 * node's TDirectory at its folder. The listing reports back through ListStart and ListEnd, and
 * ListEnd turns its records into child nodes whose Data points into the listing. Paths, icons and
 * dimming are all derived from those records. While the tree is loading, the setters only store
 * their values, and Loaded applies them. FInChange silences Change while the code itself moves the
 * selection.
 */
#include "UnixFileTree.h"

#include "LclBitmaps.h"
#include "LclGraphics.h"
#include "LclImageList.h"
#include "UiDraw.h"
#include "UiImages.h"
#include "VtCRC.h"
#include "VtFileAPIShell.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStrProcs.h"

#include <QImage>
#include <QMimeDatabase>
#include <QMimeType>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* SBadgeIcon = "emblems/16/emblem-mounted.svg";
constexpr const char* SFolderIcon = "places/32/folder.svg";
constexpr const char* SMountIcon = "devices/64/drive-harddisk.svg";
constexpr const char* SDocumentIcon = "mimetypes/32/unknown.svg";

// The Breeze icon file of an entry's kind; empty when the theme has none.
std::string EntryIconFile(const TFileInfo& Info)
{
  // Tested before fpDir, so a mounted folder that carries both properties gets the drive picture.
  if (Info.Props.Contains(fpVolume)) return UiThemeIconFile(SMountIcon, false);
  if (Info.Props.Contains(fpDir)) return UiThemeIconFile(SFolderIcon, false);
  // By the name alone; the file of each kind is looked up once (main thread).
  static const QMimeDatabase mimes;
  // Keyed by MIME name. An empty result is stored too, so a kind without an icon is not searched
  // for again.
  static std::map<QString, std::string> files;
  // MatchExtension judges the name without opening the file, so listing a folder reads no file
  // contents.
  const QMimeType mime =
      mimes.mimeTypeForFile(QString::fromStdString(Info.Path + Info.SearchRec.Name), QMimeDatabase::MatchExtension);
  auto known = files.find(mime.name());
  if (known == files.end()) {
    std::string file;
    // The specific icon wins over the generic one: for text/x-csrc, text-x-csrc.svg is tried first
    // and then text-x-generic.svg.
    for (const QString& name : {mime.iconName(), mime.genericIconName()})
      if (file.empty()) file = UiThemeIconFile("mimetypes/32/" + name.toStdString() + ".svg", false);
    known = files.emplace(mime.name(), file).first;
  }
  return known->second;
}

}  // namespace

std::unique_ptr<TBitmap> NSImageToBitmap(const QIcon& Image, int Size)
{
  // Not premultiplied, so the pixels the icon leaves are transparent white.
  QImage image(Size, Size, QImage::Format_ARGB32);
  image.fill(QColor(255, 255, 255, 0));
  if (!Image.isNull()) {
    // The painter must end before the image is handed on, which the end of this block ensures. A
    // null icon skips the block and gives a fully transparent bitmap.
    QPainter painter(&image);
    Image.paint(&painter, QRect(0, 0, Size, Size));
  }
  auto bitmap = std::make_unique<TBitmap>();
  bitmap->SetImage(image);
  return bitmap;
}

int AddNSImageToImageList(TCustomImageList& ImageList, const QIcon& Image)
{
  // Owns the bitmaps until the list has taken them; the second vector holds only borrowed pointers
  // in the same order, one per resolution. With widths 16 and 32 the icon is rendered twice, not
  // scaled from one size.
  std::vector<std::unique_ptr<TBitmap>> bitmaps;
  std::vector<TBitmap*> images;
  for (int i = 0; i < ImageList.ResolutionCount(); ++i) {
    bitmaps.push_back(NSImageToBitmap(Image, ImageList.ResolutionByIndex(i).ResolutionWidth()));
    images.push_back(bitmaps.back().get());
  }
  return ImageList.AddMultipleResolutions(images);
}

// ---------------------------------------------------------------------------
// TDirectoryNode

TDirectoryNode::TDirectoryNode(TTreeNodes* AOwner) : TUiTreeNode(AOwner), FDirectory(std::make_unique<TDirectory>(this))
{
  // Keeps the ".." entry out, which would otherwise become a child node.
  FDirectory->SetIncludeParentDir(false);
  // The filter is taken over once, at creation. A later change reaches the nodes because the
  // tree's SetFileType builds them anew.
  if (TDirectoryTreeView* tree = DirectoryTree()) FDirectory->SetFileType(tree->FileType());
}

// This has to happen in the body: FDirectory is destroyed right after it, and the base class
// destructor runs later still.
TDirectoryNode::~TDirectoryNode()
{
  while (Count() > 0) Items(Count() - 1)->Delete();
}

// Null when the nodes belong to another kind of tree, so callers test the result.
TDirectoryTreeView* TDirectoryNode::DirectoryTree() const
{
  return dynamic_cast<TDirectoryTreeView*>(Owner()->Owner());
}

bool TDirectoryNode::ListStart()
{
  TDirectoryTreeView* tree = DirectoryTree();
  // An empty location is the listing being set up by this constructor.
  if (!tree || !tree->HandleAllocated() || tree->Loading() || FDirectory->Location().empty()) return false;
  // Returning true opens an update that ListEnd closes; the two must stay paired or the tree stops
  // repainting.
  Owner()->BeginUpdate();
  return true;
}

void TDirectoryNode::ListEnd()
{
  // Closes the update from ListStart on every way out, an exception included.
  const auto done = VtOnScopeExit([this] { Owner()->EndUpdate(); });
  // The old children point to records the listing has just freed.
  while (Count() > 0) Items(Count() - 1)->Delete();
  TDirectoryTreeView* tree = DirectoryTree();
  SetHasChildren(FDirectory->Count() > 0);
  for (int i = 0; i < FDirectory->Count(); ++i) {
    TFileInfo& info = FDirectory->Files(i);
    // The child borrows the record, which stays valid only until this node lists again.
    TTreeNode* child = Owner()->AddChildObject(this, FDirectory->Caption(i), &info);
    // A subfolder gets its expand button without being read. If it turns out to be empty, its own
    // ListEnd takes the button away.
    if (info.SearchRec.Attr & faSrDirectory) child->SetHasChildren(true);
    if (tree) tree->DoGetImageIndex(child);
  }
  FListed = true;
}

// ---------------------------------------------------------------------------
// TDirectoryTreeView

TDirectoryTreeView::TDirectoryTreeView(TComponent* AOwner) : TUiTreeView(AOwner), FImageList(new TImageList(this))
{
  SetShowLines(false);
  SetRowSelect(true);
  SetUseAlternatingRowBackgroundColors(true);
  // SetDir finds nodes by comparing their texts with path components, so an edited caption would
  // no longer be found.
  SetReadOnly(true);
  SetShowButtons(true);
  FImageList->SetWidth(16);
  FImageList->SetHeight(16);
  FImageList->RegisterResolutions({16, 32});
  FImageList->SetScaled(true);
  SetImages(FImageList);
  // Through the caches, so entries with the same pictures share them.
  FBadgeIndex = IconIndex(UiThemeIconFile(SBadgeIcon, false));
  FFolderIndex = IconIndex(UiThemeIconFile(SFolderIcon, false));
  FMountIndex = IconIndex(UiThemeIconFile(SMountIcon, false));
  FDocumentIndex = IconIndex(UiThemeIconFile(SDocumentIcon, false));
}

TDirectoryTreeView::~TDirectoryTreeView()
{
  // The nodes and their listings go before the image list and caches.
  Items().Clear();
}

TTreeNode* TDirectoryTreeView::CreateNode()
{
  // SetRootDir casts new nodes to TDirectoryNode without a check and relies on this.
  return new TDirectoryNode(&Items());
}

std::string TDirectoryTreeView::GetAbsolutePath(TTreeNode* Node) const
{
  const TFileInfo* info = Node ? static_cast<const TFileInfo*>(Node->Data()) : nullptr;
  if (!info) return {};
  // The root record has an empty path and the name "/", so it is not joined like the others, where
  // "/usr" and "bin" give "/usr/bin".
  if (info->SearchRec.Name == "/") return "/";
  return VtIncludeTrailingPathDelimiter(info->Path) + info->SearchRec.Name;
}

std::string TDirectoryTreeView::GetDir() const
{
  return GetAbsolutePath(Selected());
}

void TDirectoryTreeView::AddDirectories(TTreeNode* Node)
{
  auto* node = dynamic_cast<TDirectoryNode*>(Node);
  if (!node || !node->FileInfo()) return;
  // Cleared first, since ListEnd sets it again during SetDir; still false afterwards means that no
  // listing was completed.
  node->FListed = false;
  node->FDirectory->SetDir(GetAbsolutePath(Node));
  // A folder that could not be read shows no children; one that could not be
  // listed yet (no widget, loading) keeps its button for a later expansion.
  if (!node->FListed && HandleAllocated() && !Loading()) node->SetHasChildren(false);
}

void TDirectoryTreeView::SetRootDir(const std::string& Value)
{
  if (Value.empty()) return;
  std::string s = Value;
  if (Loading()) {
    FRootDirectory = s;
    return;
  }
  // Normalising can itself lead to "/", hence the second IsDriveRoot test below.
  if (!IsDriveRoot(s)) s = VtExcludeTrailingPathDelimiter(VtNormalizeFilename(s, true));
  const std::int32_t search = faSrDirectory | (FFileType.Contains(ftHidden) ? faSrHidden : 0);
  TSearchRec rec;
  std::string parent;
  if (IsDriveRoot(s)) {
    s = "/";
    rec.Name = "/";
    rec.Attr = search;
  } else {
    parent = VtExtractFilePath(s);
    // Everything that can be refused is checked before the tree is cleared, so after the exception
    // the old tree and FRootDirectory still stand. A hidden folder is refused too unless the
    // filter contains ftHidden.
    if (!UnixFileSearchRec(parent, VtExtractFileName(s), rec) || !(rec.Attr & faSrDirectory) ||
        (rec.Attr & faSrHidden & ~search))
      throw ESetDirectoryError(Format("Cannot read directory:\n\"%s\"", {Value}));
  }
  Items().BeginUpdate();
  FInChange = true;
  const auto done = VtOnScopeExit([this] {
    FInChange = false;
    Items().EndUpdate();
  });
  Items().Clear();
  auto* node = static_cast<TDirectoryNode*>(Items().AddObject(nullptr, s, nullptr));
  // No listing holds a top-level record, so the node owns it. The data must be set before
  // DoGetImageIndex and AddDirectories, which do nothing without a record.
  node->FOwnInfo = AllocFileInfo(parent, rec);
  node->SetData(node->FOwnInfo.get());
  if (node->FOwnInfo->Props.Contains(fpVolume) && !node->FOwnInfo->DisplayName.empty())
    node->SetText(node->FOwnInfo->DisplayName);
  // Set before listing: if the folder cannot be listed yet, the button remains and a later
  // expansion fills the node.
  node->SetHasChildren(true);
  DoGetImageIndex(node);
  AddDirectories(node);
  SetSelected(node);
  FRootDirectory = s;
}

void TDirectoryTreeView::SetDir(const std::string& Value)
{
  if (Loading()) {
    FDirValue = Value;
    return;
  }
  // Selecting by code raises no Change, and so leaves FDirValue alone, which Loaded passes in by
  // reference.
  FInChange = true;
  const auto done = VtOnScopeExit([this] { FInChange = false; });
  if (Value.empty()) {
    SetSelected(nullptr);
    return;
  }
  TTreeNode* node = Items().GetFirstNode();
  if (!node) return;
  const std::string& root = FRootDirectory;
  // The root must be a whole leading part of the path ("/a" is not above "/ab").
  const bool below = Value.compare(0, root.size(), root) == 0 &&
                     (root == "/" || Value.size() == root.size() || Value[root.size()] == '/');
  if (!below) throw ESetDirectoryError(Format("\"%s\" is not a subdirectory of \"%s\"", {Value, root}));
  // With root "/home/a" and value "/home/a/b//c" the rest is "/b//c". The loop skips the empty
  // pieces and looks for "b", then "c". For root "/" the rest has no leading slash, which works as
  // well.
  const std::string rest = Value.substr(root.size());
  std::size_t from = 0;
  while (from < rest.size()) {
    std::size_t to = rest.find('/', from);
    if (to == std::string::npos) to = rest.size();
    const std::string component = rest.substr(from, to - from);
    from = to + 1;
    if (component.empty()) continue;
    // Lists a level only when the path passes through it.
    if (node->Count() == 0) AddDirectories(node);
    TTreeNode* match = nullptr;
    for (int i = 0; i < node->Count() && !match; ++i)
      if (node->Items(i)->Text() == component) match = node->Items(i);
    // A component that is not found ends the walk without an error, and the deepest folder reached
    // is selected.
    if (!match) break;
    node->SetExpanded(true);
    node = match;
  }
  SetSelected(static_cast<TUiTreeNode*>(node));
  if (QTreeWidget* w = Tree(); w && w->currentItem()) w->scrollToItem(w->currentItem());
}

void TDirectoryTreeView::SetFileType(TFileType Value)
{
  FFileType = Value;
  if (Loading() || FRootDirectory.empty()) return;
  // Read before the rebuild, which deletes the selected node. With nothing selected, the root
  // selected by SetRootDir stays.
  const std::string dir = GetDir();
  SetRootDir(FRootDirectory);
  if (!dir.empty()) SetDir(dir);
}

void TDirectoryTreeView::Loaded()
{
  // The root comes before the folder, because SetDir walks down from the top-level node.
  // SetFileType then rebuilds with the stored filter and restores the selection.
  TUiTreeView::Loaded();
  SetRootDir(FRootDirectory);
  SetDir(FDirValue);
  SetFileType(FFileType);
}

bool TDirectoryTreeView::CanExpand(TTreeNode* Node)
{
  const bool allow = TUiTreeView::CanExpand(Node);
  // Runs only when the inherited check allows the expansion, so a refused one reads nothing.
  if (allow && Node->Count() == 0) AddDirectories(Node);
  return allow;
}

void TDirectoryTreeView::Change(TTreeNode* Node)
{
  if (FInChange || !Node || Loading()) return;
  // A handler that changes the selection from within the inherited Change does not start a second
  // round.
  FInChange = true;
  const auto done = VtOnScopeExit([this] { FInChange = false; });
  const auto* info = static_cast<const TFileInfo*>(Node->Data());
  // Selecting a file keeps the folder remembered before.
  if (info && (info->SearchRec.Attr & faSrDirectory)) FDirValue = GetAbsolutePath(Node);
  TUiTreeView::Change(Node);
}

// Two caches in a row: the file name answers repeated requests without rendering, the checksum of
// the 32-pixel rendering finds the same picture under another name. Two names for one picture thus
// make two entries in FIconFileCache but one image. Null icons share a single blank image under
// the initial key.
int TDirectoryTreeView::IconIndex(const std::string& IconFile)
{
  if (const auto known = FIconFileCache.find(IconFile); known != FIconFileCache.end()) return known->second;
  const QIcon icon = IconFile.empty() ? QIcon() : QIcon(QString::fromStdString(IconFile));
  // Identical pixels share one entry (the theme links many names to one picture).
  std::uint32_t key = 0xFFFFFFFFu;
  if (!icon.isNull()) {
    const std::unique_ptr<TBitmap> bitmap = NSImageToBitmap(icon, 32);
    const QImage& image = bitmap->Image();
    key = CRC32Bit(0xFFFFFFFFu, image.constBits(), static_cast<std::size_t>(image.sizeInBytes()));
  }
  auto cached = FIconCache.find(key);
  if (cached == FIconCache.end()) cached = FIconCache.emplace(key, AddNSImageToImageList(*FImageList, icon)).first;
  FIconFileCache.emplace(IconFile, cached->second);
  return cached->second;
}

void TDirectoryTreeView::DoGetImageIndex(TTreeNode* Node)
{
  const auto* info = static_cast<const TFileInfo*>(Node->Data());
  // An image already assigned is kept.
  if (!info || Node->ImageIndex() >= 0) return;
  int index = FDocumentIndex;
  const std::string file = EntryIconFile(*info);
  if (!file.empty())
    index = IconIndex(file);
  else if (info->Props.Contains(fpDir))
    index = FFolderIndex;
  else if (info->Props.Contains(fpVolume))
    index = FMountIndex;
  Node->SetImageIndex(index);
  Node->SetSelectedIndex(index);
  if (info->Props.Contains(fpVolume) || info->Props.Contains(fpAlias)) Node->SetOverlayIndex(FBadgeIndex);
}

bool TDirectoryTreeView::IsHiddenNode(TTreeNode* Node) const
{
  const auto* info = Node ? static_cast<const TFileInfo*>(Node->Data()) : nullptr;
  return info && info->Props.Contains(fpHidden);
}

bool TDirectoryTreeView::IsCustomDrawn(TCustomDrawTarget Target, TCustomDrawStage Stage)
{
  return (Target == dtItem && Stage == cdPrePaint) || TUiTreeView::IsCustomDrawn(Target, Stage);
}

bool TDirectoryTreeView::IsCustomDrawnNode(TTreeNode* Node)
{
  // A null node ends at the first test, before it is dereferenced. Selected rows and the drop
  // target keep their normal look, so the highlight stays readable.
  return IsHiddenNode(Node) && !Node->Selected() && Node != DropTarget();
}

bool TDirectoryTreeView::CustomDrawItem(TTreeNode* Node, TCustomDrawState State, TCustomDrawStage Stage,
                                        bool& PaintImages)
{
  const bool defaultDraw = TUiTreeView::CustomDrawItem(Node, State, Stage, PaintImages);
  QTreeWidget* w = Tree();
  // Whatever is not a hidden, unselected row before painting keeps the inherited answer.
  if (!defaultDraw || Stage != cdPrePaint || State.Contains(cdsSelected) || !IsHiddenNode(Node) || !w)
    return defaultDraw;
  // The row as the style lays it out, its icon highlighted and its text at
  // 0.43 opacity over the row's background.
  const TRect row = Node->DisplayRect(false);
  const TRect item = Node->DisplayRect(true);
  QStyleOptionViewItem option;
  option.initFrom(w);
  // Starts at the item and runs to the row's right edge, leaving out the indentation: a row from 0
  // to 300 with its item at 40 gives a width of 260.
  option.rect = QRect(item.Left, row.Top, row.Right - item.Left, row.Height());
  // Without these flags the style would reserve no room for the icon and the text.
  option.features = QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration;
  option.decorationSize = w->iconSize().isValid() ? w->iconSize() : QSize(16, 16);
  option.text = QString::fromStdString(Node->Text());
  option.font = w->font();
  option.fontMetrics = w->fontMetrics();
  const QRect icon = w->style()->subElementRect(QStyle::SE_ItemViewItemDecoration, &option, w);
  const QRect text = w->style()->subElementRect(QStyle::SE_ItemViewItemText, &option, w);
  TCanvas& canvas = Canvas();
  if (Images() && Node->ImageIndex() >= 0)
    Images()->Draw(canvas, icon.x(), icon.y(), Node->ImageIndex(), gdeHighlighted);
  QColor color = w->palette().color(QPalette::Text);
  color.setAlphaF(0.43f);
  // Centred vertically: text 14 high in a rectangle of 20 starts 3 below its top.
  const int top = text.y() + (text.height() - canvas.TextHeight(Node->Text())) / 2;
  // QRect's right and bottom are the last pixels inside, while TRect ends one past them, hence the
  // + 1.
  UiDrawText(canvas, TRect{text.x() + 2, top, text.right() + 1, text.bottom() + 1}, Node->Text(), color);
  // False tells the caller that the row is already drawn.
  return false;
}

// ---------------------------------------------------------------------------
// TPTShellTree

TPTShellTree::TPTShellTree(TComponent* AOwner) : TDirectoryTreeView(AOwner)
{
  FOptions = {ptstoAutoFill,    ptstoVirtualFolders, ptstoDefaultKeyHandling,
              ptstoContextMenus, ptstoDynamicRefresh, ptstoShowHidden};
  // The same types SetOptions derives from the options above. No root is set yet, so this only
  // stores them.
  SetFileType({ftHidden, ftSystem, ftVolumeID, ftDirectory});
}

void TPTShellTree::SetOptions(TPTShellTreeOptions Value)
{
  // Any real change goes on to SetFileType and rebuilds the tree, even when the resulting types
  // are the same.
  if (Value == FOptions) return;
  FOptions = Value;
  TFileType type = Value.Contains(ptstoIncludeNonFolders)
                       ? TFileType{ftReadOnly, ftVolumeID, ftDirectory, ftArchive, ftNormal}
                       : TFileType{ftVolumeID, ftDirectory};
  // Added to either base set: with ptstoIncludeNonFolders the five types become seven.
  if (Value.Contains(ptstoShowHidden)) type = type + TFileType{ftHidden, ftSystem};
  SetFileType(type);
}
