/*
 * Keeps a numbered set of images at several pixel widths and draws the copy that suits the device.
 * Adding an image writes a scaled version into each registered width, and EnsureResolution fills a
 * newly registered width from the images already there, so index N means the same picture at every
 * width. Drawing goes from Draw through ResolutionWidthFor and EffectImage to the canvas's
 * painter. The storage may be shared between lists, while size, update count and change links
 * belong to each list. Edits end in Change, which notifies the links unless an update bracket
 * holds it back.
 */
#include "LclImageList.h"

#include "LclBitmaps.h"
#include "LclGraphics.h"
#include "VtFormat.h"
#include "VtSysUtils.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QStyle>
#include <QStyleOption>

#include <algorithm>
#include <iterator>
#include <map>

// Each vector holds exactly Count images, so one bounds check against Count serves all widths. The
// map's ascending order is relied on by the nearest-width searches and by ResolutionByIndex.
struct TImageListData {
  std::map<int, std::vector<QImage>> Images;  // by resolution width, Count each
  int Count = 0;
};

namespace {

// Image's drawn pixels as ARGB32, Mask's white pixels left out.
QImage ImageListSource(TBitmap* Image, TBitmap* Mask)
{
  if (!Image) throw EInvalidGraphic("No image to add");
  // ARGB32 is not premultiplied and has 32 bits a pixel, so rows can be edited as QRgb and writing
  // 0 makes a pixel fully transparent.
  QImage image = Image->DrawImage().convertToFormat(QImage::Format_ARGB32);
  // With a ratio of 1, sizes here and in the later scaling are plain pixels.
  image.setDevicePixelRatio(1.0);
  if (Mask && !Mask->Empty()) {
    const QImage mask = Mask->Image().convertToFormat(QImage::Format_RGB32);
    // Only the area common to both is masked; image pixels beyond a smaller mask stay as they are.
    // Grey 128 and above counts as white.
    for (int y = 0; y < std::min(image.height(), mask.height()); ++y) {
      auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
      const auto* bits = reinterpret_cast<const QRgb*>(mask.constScanLine(y));
      for (int x = 0; x < std::min(image.width(), mask.width()); ++x)
        if (qGray(bits[x]) >= 128) row[x] = 0;
    }
  }
  return image;
}

// The source fitting width W best: that width, else the nearest larger,
// else the largest.
const QImage& BestSource(const std::vector<QImage>& Sources, int W)
{
  // Sources must not be empty, since the last line dereferences largest. Given widths 16, 32 and
  // 64, a W of 24 takes 32 and a W of 96 takes 64.
  const QImage* larger = nullptr;
  const QImage* largest = nullptr;
  for (const QImage& s : Sources) {
    if (s.width() == W) return s;
    if (s.width() > W && (!larger || s.width() < larger->width())) larger = &s;
    if (!largest || s.width() > largest->width()) largest = &s;
  }
  return larger ? *larger : *largest;
}

QImage ScaledTo(const QImage& Source, int W, int H)
{
  if (Source.width() == W && Source.height() == H) return Source;
  return Source.scaled(W, H, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// Each pixel's colour mixed with Target by Amount (0..1), alpha kept.
QImage Tinted(const QImage& Source, QRgb Target, double Amount, double AlphaFactor = 1.0, bool Shape = false)
{
  QImage image = Source.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < image.height(); ++y) {
    auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = row[x];
      // Shape replaces the colour outright and ignores Amount, leaving a silhouette formed by
      // alpha. Otherwise the 0.5 rounds: a channel of 100 mixed towards 255 by 0.3 gives 147.
      auto mix = [&](int C, int T) { return Shape ? T : static_cast<int>(C + (T - C) * Amount + 0.5); };
      row[x] = qRgba(mix(qRed(p), qRed(Target)), mix(qGreen(p), qGreen(Target)), mix(qBlue(p), qBlue(Target)),
                     static_cast<int>(qAlpha(p) * AlphaFactor + 0.5));
    }
  }
  return image;
}

}  // namespace

// ---------------------------------------------------------------------------
// TChangeLink

TChangeLink::~TChangeLink()
{
  // Without this the list would keep a pointer to a destroyed link and call it at the next change.
  if (FSender) FSender->UnRegisterChanges(this);
}

void TChangeLink::Change()
{
  if (OnChange) OnChange(FSender);
}

// ---------------------------------------------------------------------------
// TScaledImageListResolution

void TScaledImageListResolution::Draw(TCanvas& Canvas, int X, int Y, int Index, bool Enabled) const
{
  Draw(Canvas, X, Y, Index, Enabled ? gdeNormal : gdeDisabled);
}

void TScaledImageListResolution::Draw(TCanvas& Canvas, int X, int Y, int Index, TGraphicsDrawEffect Effect) const
{
  if (FList) FList->DrawAt(Canvas, QRectF(X, Y, FWidth, FHeight), FResolutionWidth, Index, Effect);
}

void TScaledImageListResolution::GetBitmap(int Index, TBitmap& Bitmap) const
{
  Bitmap.SetTransparent(false);
  if (FList && Index >= 0 && Index < FList->Count()) {
    Bitmap.SetImage(FList->EffectImage(FResolutionWidth, Index, gdeNormal));
    Bitmap.SetPixelFormat(pf32bit);
  } else {
    Bitmap.SetPixelFormat(pf32bit);
    Bitmap.SetSize(0, 0);
    // The height keeps the list's proportions: a 16 x 24 list at resolution 32 gives a bitmap of
    // 32 x 48.
    Bitmap.SetSize(FResolutionWidth, FList ? MulDiv(FList->Height(), FResolutionWidth, FList->Width()) : 0);
  }
}

// ---------------------------------------------------------------------------
// TCustomImageList

TCustomImageList::TCustomImageList(TComponent* AOwner) : TComponent(AOwner), FData(std::make_shared<TImageListData>())
{
  // Registers the list's own width at once, because InsertImages stores pictures only at widths
  // already in the map.
  EnsureResolution(FWidth);
}

TCustomImageList::~TCustomImageList()
{
  // Links belong to others and may outlive the list; with a null sender their destructors no
  // longer call back into it.
  for (TChangeLink* link : FLinks) link->SetSender(nullptr);
}

int TCustomImageList::Count() const { return FData->Count; }

int TCustomImageList::HeightFor(int ResolutionWidth) const
{
  return FWidth > 0 ? MulDiv(FHeight, ResolutionWidth, FWidth) : FHeight;
}

void TCustomImageList::CheckIndex(int Index) const
{
  if (Index < 0 || Index >= Count()) throw EListError(Format("Image index %d is out of bounds", {Index}));
}

void TCustomImageList::EnsureResolution(int ResolutionWidth)
{
  if (ResolutionWidth <= 0 || FData->Images.contains(ResolutionWidth)) return;
  std::vector<QImage> images;
  if (!FData->Images.empty()) {
    // Scales from the next larger width, or from the largest when none is larger. With 16 and 32
    // registered, 24 and 64 are both made from 32. The new vector is complete before it enters the
    // map.
    auto from = FData->Images.upper_bound(ResolutionWidth);
    if (from == FData->Images.end()) from = std::prev(from);
    for (const QImage& image : from->second)
      images.push_back(ScaledTo(image, ResolutionWidth, HeightFor(ResolutionWidth)));
  }
  FData->Images.emplace(ResolutionWidth, std::move(images));
}

void TCustomImageList::InsertImages(int Index, const std::vector<QImage>& Sources)
{
  // Index must lie in 0..Count. No notice is sent from here, so a caller inserting several images
  // can notify once at the end.
  for (auto& [width, images] : FData->Images)
    images.insert(images.begin() + Index, ScaledTo(BestSource(Sources, width), width, HeightFor(width)));
  ++FData->Count;
}

void TCustomImageList::SetWidth(int Value)
{
  if (Value == FWidth || Value <= 0) return;
  FWidth = Value;
  // All registered widths go along with the images, leaving just the new Width; other resolutions
  // have to be registered again. Zero, negative and unchanged values are ignored above.
  Clear();
  FData->Images.clear();
  EnsureResolution(FWidth);
}

void TCustomImageList::SetHeight(int Value)
{
  if (Value == FHeight || Value <= 0) return;
  FHeight = Value;
  Clear();
  FData->Images.clear();
  EnsureResolution(FWidth);
}

int TCustomImageList::Add(TBitmap* Image, TBitmap* Mask)
{
  // Converted first, so a null Image throws before the list is touched.
  const QImage source = ImageListSource(Image, Mask);
  const int first = Count();
  // In a 16 x 16 list a 64 x 16 bitmap becomes four images. One of 40 x 16 does not divide evenly
  // and one of 32 x 32 has another height, so each of those is scaled into a single image.
  if (source.height() == FHeight && source.width() > FWidth && source.width() % FWidth == 0) {
    for (int x = 0; x < source.width(); x += FWidth) InsertImages(Count(), {source.copy(x, 0, FWidth, FHeight)});
  } else {
    InsertImages(Count(), {source});
  }
  Change();
  return first;
}

int TCustomImageList::AddMultipleResolutions(const std::vector<TBitmap*>& Images)
{
  std::vector<QImage> sources;
  // A null entry or an empty vector throws before anything is inserted.
  for (TBitmap* image : Images) sources.push_back(ImageListSource(image, nullptr));
  if (sources.empty()) throw EInvalidGraphic("No image to add");
  const int index = Count();
  InsertImages(index, sources);
  Change();
  return index;
}

void TCustomImageList::Replace(int Index, TBitmap* Image, TBitmap* Mask, bool AllResolutions)
{
  CheckIndex(Index);
  const QImage source = ImageListSource(Image, Mask);
  // A width not seen before is registered first, with all images scaled to it. Then just this
  // index takes the new pixels there, and the other widths keep their old picture.
  if (!AllResolutions) EnsureResolution(source.width());
  for (auto& [width, images] : FData->Images)
    if (AllResolutions || width == source.width()) images[Index] = ScaledTo(source, width, HeightFor(width));
  Change();
}

void TCustomImageList::Delete(int Index)
{
  // Images after Index move down by one, so stored indexes above it change meaning.
  CheckIndex(Index);
  for (auto& entry : FData->Images) entry.second.erase(entry.second.begin() + Index);
  --FData->Count;
  Change();
}

void TCustomImageList::Clear()
{
  // Empties the vectors but keeps their keys, so images added later still reach every registered
  // width.
  for (auto& entry : FData->Images) entry.second.clear();
  FData->Count = 0;
  Change();
}

void TCustomImageList::GetBitmap(int Index, TBitmap& Bitmap) { Resolution(FWidth).GetBitmap(Index, Bitmap); }

void TCustomImageList::RegisterResolutions(const std::vector<int>& Widths)
{
  for (int width : Widths) EnsureResolution(width);
}

int TCustomImageList::ResolutionCount() const { return static_cast<int>(FData->Images.size()); }

TScaledImageListResolution TCustomImageList::Resolution(int AWidth)
{
  // May add a width to the storage, and with it to every list sharing that storage.
  EnsureResolution(AWidth);
  return {this, AWidth, AWidth, HeightFor(AWidth)};
}

TScaledImageListResolution TCustomImageList::ResolutionByIndex(int Index) const
{
  if (Index < 0 || Index >= ResolutionCount()) throw EListError(Format("Resolution index %d is out of bounds", {Index}));
  // Positions follow ascending width, so registering a smaller width later shifts the indexes of
  // the larger ones.
  const int width = std::next(FData->Images.begin(), Index)->first;
  return {const_cast<TCustomImageList*>(this), width, width, HeightFor(width)};
}

TScaledImageListResolution TCustomImageList::ResolutionForPPI(int ImageWidth, int PPI, double CanvasScale) const
{
  if (ImageWidth <= 0) ImageWidth = FWidth;
  // The logical size follows PPI, and the pixel source also follows CanvasScale. For a scaled 16 x
  // 16 list at 144 PPI and scale 2, images are drawn 24 wide but need 48 pixels; with 16, 32 and
  // 64 registered, 64 is chosen.
  const int width = FScaled && PPI > 0 ? MulDiv(ImageWidth, PPI, 96) : ImageWidth;
  const int height = FWidth > 0 ? MulDiv(FHeight, width, FWidth) : FHeight;
  const int resolution = FScaled ? ResolutionWidthFor(width * std::max(CanvasScale, 1.0)) : FWidth;
  return {const_cast<TCustomImageList*>(this), resolution, width, height};
}

int TCustomImageList::ResolutionWidthFor(double Pixels) const
{
  // The first match is the smallest sufficient width because the map ascends. The 0.01 absorbs
  // floating-point error, so 32.005 is still served by 32. If none suffices, the largest is used.
  for (const auto& entry : FData->Images)
    if (entry.first + 0.01 >= Pixels) return entry.first;
  return FData->Images.empty() ? FWidth : FData->Images.rbegin()->first;
}

QImage TCustomImageList::EffectImage(int ResolutionWidth, int Index, TGraphicsDrawEffect Effect) const
{
  const auto found = FData->Images.find(ResolutionWidth);
  // An unknown width or index yields a null image, which DrawAt skips.
  if (found == FData->Images.end() || Index < 0 || Index >= static_cast<int>(found->second.size())) return {};
  const QImage& image = found->second[Index];
  switch (Effect) {
  case gdeNormal:
    return image;
  case gdeDisabled:
    // Both shape styles cut alpha to 35 percent, so an opaque 255 becomes 89 while soft edges keep
    // their proportions.
    if (DisabledDrawEffectStyle == 1) return Tinted(image, qRgb(0, 0, 0), 1.0, 0.35, true);
    if (DisabledDrawEffectStyle == 2) return Tinted(image, qRgb(255, 255, 255), 1.0, 0.35, true);
    {
      // The style renders the disabled look with the application's current palette; the result is
      // converted back to ARGB32 like the other effects.
      QStyleOption option;
      option.palette = QApplication::palette();
      return QApplication::style()
          ->generatedIconPixmap(QIcon::Disabled, QPixmap::fromImage(image), &option)
          .toImage()
          .convertToFormat(QImage::Format_ARGB32);
    }
  case gdeHighlighted:
    return Tinted(image, qRgb(255, 255, 255), 0.3);
  case gdeShadowed:
    return Tinted(image, qRgb(0, 0, 0), 0.4);
  }
  return image;
}

void TCustomImageList::DrawAt(TCanvas& Canvas, const QRectF& Target, int ResolutionWidth, int Index,
                              TGraphicsDrawEffect Effect) const
{
  QPainter* painter = Canvas.Painter();
  if (!painter || Index < 0 || Index >= Count()) return;
  const QImage image = EffectImage(ResolutionWidth, Index, Effect);
  if (image.isNull()) return;
  painter->setCompositionMode(QPainter::CompositionMode_SourceOver);  // as TCanvas::Draw
  painter->drawImage(Target, image);
}

void TCustomImageList::Draw(TCanvas& Canvas, int X, int Y, int Index, bool Enabled)
{
  Draw(Canvas, X, Y, Index, Enabled ? gdeNormal : gdeDisabled);
}

void TCustomImageList::Draw(TCanvas& Canvas, int X, int Y, int Index, TGraphicsDrawEffect Effect)
{
  QPainter* painter = Canvas.Painter();
  if (!painter) return;
  // The target stays in logical units while the source follows the device: at ratio 2 a list 16
  // wide looks for a 32-pixel resolution and draws it into 16 units.
  const double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
  DrawAt(Canvas, QRectF(X, Y, FWidth, FHeight), ResolutionWidthFor(FWidth * ratio), Index, Effect);
}

void TCustomImageList::BeginUpdate() { ++FUpdateCount; }

void TCustomImageList::EndUpdate()
{
  // An EndUpdate without a matching BeginUpdate is ignored, and of nested brackets only the
  // outermost one notifies, provided something changed.
  if (FUpdateCount == 0 || --FUpdateCount > 0 || !FChanged) return;
  // Reset before notifying, so a handler that opens and closes an empty bracket does not set off
  // another notice.
  FChanged = false;
  Change();
}

void TCustomImageList::Change()
{
  if (FUpdateCount > 0) {
    FChanged = true;
    return;
  }
  // A handler may unregister links while this runs.
  for (std::size_t i = 0; i < FLinks.size(); ++i) FLinks[i]->Change();
  if (OnChange) OnChange(this);
}

void TCustomImageList::RegisterChanges(TChangeLink* Value)
{
  if (!Value || std::find(FLinks.begin(), FLinks.end(), Value) != FLinks.end()) return;
  // A link serves one list at a time. Leaving the old list clears the sender, so the new sender
  // has to be set afterwards.
  if (Value->Sender()) Value->Sender()->UnRegisterChanges(Value);
  Value->SetSender(this);
  FLinks.push_back(Value);
}

void TCustomImageList::UnRegisterChanges(TChangeLink* Value)
{
  const auto found = std::find(FLinks.begin(), FLinks.end(), Value);
  // A link registered elsewhere is left alone and keeps its sender.
  if (found == FLinks.end()) return;
  FLinks.erase(found);
  Value->SetSender(nullptr);
}

void TCustomImageList::SetDataHandle(TImageListDataHandle Value)
{
  FData = Value ? std::move(Value) : std::make_shared<TImageListData>();
  // The shared storage may lack this list's width, in which case its images are scaled from what
  // is there. The list keeps its own Width and Height, and only its own links hear of the switch.
  EnsureResolution(FWidth);
  Change();
}

bool LclSwapImageList(TComponent& Owner, TCustomImageList*& Images, TCustomImageList* Value,
                      std::unique_ptr<TChangeLink>& Link, const TNotifyEvent& OnChange)
{
  if (Value == Images) return false;
  // A list being freed tells its observers from its component destructor,
  // when it is no longer an image list: it has let go of its links already.
  if (Images && !Images->ComponentState().Contains(csDestroying)) {
    // Done while the old list is still whole: both the link and the free notification are
    // withdrawn, so it no longer reports to Owner.
    Images->UnRegisterChanges(Link.get());
    Images->RemoveFreeNotification(&Owner);
  }
  Images = Value;
  if (Value) {
    // The link is reused by later swaps, so the OnChange given at the first non-null list stays in
    // force.
    if (!Link) {
      Link = std::make_unique<TChangeLink>();
      Link->OnChange = OnChange;
    }
    Value->FreeNotification(&Owner);
    Value->RegisterChanges(Link.get());
  }
  return true;
}
