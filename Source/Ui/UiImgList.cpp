/*
 * Builds image lists whose pictures come from named resources at 96 and 192 pixels per inch, and
 * the controls that paint from such lists. Resource pictures are rendered once per entry of
 * FResourceDPIs and stored side by side under one image index. An alias list borrows its target's
 * data handle and hears of the target's changes through a change link, so linking and unlinking
 * must stay paired. In TUiImage a change of index, overlay or list ends in ImageListChange, which
 * drops the picture, resizes the control and works out its opacity again.
 */
#include "UiImgList.h"

#include "LclApplication.h"
#include "LclBitmaps.h"
#include "LclClasses.h"
#include "LclControls.h"
#include "LclGraphics.h"
#include "UiControls.h"
#include "UiImages.h"
#include "UnixWinIcons.h"

#include <QImage>

#include <memory>
#include <vector>

// ---------------------------------------------------------------------------
// TUiImageList

TUiImageList::TUiImageList(TComponent* AOwner) : TImageList(AOwner) {}

// The 96-dpi strip decides how many images there are. They are added from it first, and the
// 192-dpi slices then fill the second resolution of those same images.
TUiImageList::TUiImageList(TComponent* AOwner, std::string_view AResName, int AWidth) : TImageList(AOwner)
{
  SetDrawingStyle(dsTransparent);
  SetMasked(false);
  SetScaled(true);
  if (AWidth <= 0) {
    AddFromResource(AResName);
    return;
  }
  std::unique_ptr<TBitmap> strip = UiDpiScaledBitmapCreate(AResName, FResourceDPIs[0]);
  // A strip 64 wide with AWidth 16 gives 4 images; a remainder narrower than AWidth is dropped.
  const int count = strip->Width() / AWidth;
  // The size has to be known before the first Add, so that each slice counts as one whole image.
  SetWidth(AWidth);
  SetHeight(strip->Height());
  for (int i = 0; i < count; ++i) {
    TBitmap slice;
    slice.SetImage(strip->Image().copy(i * AWidth, 0, AWidth, strip->Height()));
    Add(&slice, nullptr);
  }
  for (int dpi : FResourceDPIs) {
    if (dpi == FResourceDPIs[0]) continue;
    strip = UiDpiScaledBitmapCreate(AResName, dpi);
    // For AWidth 16 at 192 the slices are 32 wide, so image i starts at i * 32 in the larger
    // strip.
    const int w = UiDpiScale(AWidth, dpi);
    RegisterResolutions({w});
    for (int i = 0; i < Count(); ++i) {
      TBitmap slice;
      slice.SetImage(strip->Image().copy(i * w, 0, w, strip->Height()));
      // The last argument false limits the change to the resolution of this slice; true would
      // overwrite the 96-dpi picture added above.
      Replace(i, &slice, nullptr, false);
    }
  }
}

TUiImageList* TUiImageList::CreateFromResource(TComponent* AOwner, std::string_view AResName, int AWidth)
{
  // The list is made without an owner and held here until InsertComponent has succeeded, so an
  // exception on the way frees it.
  auto list = std::make_unique<TUiImageList>(nullptr, AResName, AWidth);
  if (AOwner) AOwner->InsertComponent(list.get());
  return list.release();
}

// Detaching has to happen while FAliasLink still exists, because the target holds a pointer to it
// until it is unregistered.
TUiImageList::~TUiImageList() { SetAliasTarget(nullptr); }

int TUiImageList::AddFromResource(std::string_view AResName)
{
  // Both pictures are rendered before the list is touched, so a missing resource raises its
  // exception with the list unchanged.
  std::vector<std::unique_ptr<TBitmap>> bitmaps;
  for (int dpi : FResourceDPIs) bitmaps.push_back(UiDpiScaledBitmapCreate(AResName, dpi));
  // Only the first image sets the size and the resolutions: a picture 16 wide at 96 registers the
  // widths 16 and 32. Later pictures are added to what is registered then.
  if (Count() == 0) {
    SetWidth(bitmaps[0]->Width());
    SetHeight(bitmaps[0]->Height());
    std::vector<int> widths;
    for (const auto& bitmap : bitmaps) widths.push_back(bitmap->Width());
    RegisterResolutions(widths);
  }
  std::vector<TBitmap*> images;
  for (const auto& bitmap : bitmaps) images.push_back(bitmap.get());
  return AddMultipleResolutions(images);
}

void TUiImageList::AddBlanks(int ACount)
{
  // One blank is made per registered resolution, its height in proportion to its width: in a 16 x
  // 20 list the blank for width 32 is 40 high.
  std::vector<std::unique_ptr<TBitmap>> blanks;
  for (int i = 0; i < ResolutionCount(); ++i) {
    const TScaledImageListResolution r = ResolutionByIndex(i);
    QImage image(r.ResolutionWidth(), MulDiv(Height(), r.ResolutionWidth(), Width()), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    blanks.push_back(std::make_unique<TBitmap>());
    blanks.back()->SetImage(image);
  }
  // With no resolution registered yet, a single blank of the list's own size is used.
  if (blanks.empty()) {
    QImage image(Width(), Height(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    blanks.push_back(std::make_unique<TBitmap>());
    blanks.back()->SetImage(image);
  }
  std::vector<TBitmap*> images;
  for (const auto& blank : blanks) images.push_back(blank.get());
  BeginUpdate();
  for (int i = 0; i < ACount; ++i) AddMultipleResolutions(images);
  EndUpdate();
}

void TUiImageList::AssignBitmap(TBitmap* ABitmap, TColor AMaskColor)
{
  // The old images go in any case, so a null or empty bitmap leaves an empty list.
  BeginUpdate();
  Clear();
  if (ABitmap && !ABitmap->Empty()) {
    // The mask colour is set on a copy, which leaves the caller's bitmap with its own transparency
    // settings.
    TBitmap masked;
    masked.Assign(ABitmap);
    masked.SetTransparentColor(AMaskColor);
    masked.SetTransparent(true);
    TBitmap source;
    source.SetImage(masked.DrawImage());
    Add(&source, nullptr);
  }
  EndUpdate();
}

void TUiImageList::AssignToBitmap(TBitmap& ABitmap, TColor ABackColor)
{
  // Image i lands at i * Width(): three images 16 wide make a strip of 48. The background is
  // filled first because it shows through the transparent parts.
  ABitmap.SetSize(Count() * Width(), Height());
  TCanvas& canvas = ABitmap.Canvas();
  canvas.Brush().SetColor(ABackColor);
  canvas.FillRect(Rect(0, 0, ABitmap.Width(), ABitmap.Height()));
  for (int i = 0; i < Count(); ++i) Draw(canvas, i * Width(), 0, i, true);
}

void TUiImageList::GetItems(int AResolutionIndex, int AIndex, TBitmap& ABitmap)
{
  if (FAliasTarget) {
    FAliasTarget->GetItems(AResolutionIndex, AIndex, ABitmap);
    return;
  }
  // Only 0 and 1 are valid here; at() throws std::out_of_range for others, a negative index
  // included, since the cast makes it huge.
  const int dpi = FResourceDPIs.at(static_cast<std::size_t>(AResolutionIndex));
  ABitmap.SetPixelFormat(pf32bit);
  ABitmap.SetTransparent(false);
  Resolution(UiDpiScale(Width(), dpi)).GetBitmap(AIndex, ABitmap);
}

void TUiImageList::SetItems(int, int AIndex, TBitmap* ABitmap) { Replace(AIndex, ABitmap, nullptr, true); }

TStringList& TUiImageList::ImageNames()
{
  // The walk to the end of the chain terminates because SetAliasTarget refuses cycles. The result
  // is a reference, so a change made through an alias changes the target's names.
  TUiImageList* list = this;
  while (list->FAliasTarget) list = list->FAliasTarget;
  return list->FImageNames;
}

void TUiImageList::SetImageNames(const TStrings& Value)
{
  FImageNames.BeginUpdate();
  FImageNames.Clear();
  for (int i = 0; i < Value.Count(); ++i) FImageNames.Add(Value.Strings(i));
  FImageNames.EndUpdate();
}

int TUiImageList::GetImageIndexFromName(std::string_view AName) { return ImageNames().IndexOf(std::string(AName)); }

bool TUiImageList::GetHasTemplate(int AIndex)
{
  const TStringList& names = ImageNames();
  // With the names "folder" and "folderTemplate", index 0 answers true and index 1 false. The last
  // name has no successor and answers false, as does an index beyond the names.
  return AIndex >= 0 && AIndex + 1 < names.Count() && names.Strings(AIndex + 1) == names.Strings(AIndex) + "Template";
}

void TUiImageList::Overlay(int AImageIndex, int AOverlay)
{
  if (AOverlay < 0 || AOverlay >= static_cast<int>(FOverlays.size()))
    throw EInvalidOperation("Overlay index out of range");
  FOverlays[static_cast<std::size_t>(AOverlay)] = AImageIndex;
}

int TUiImageList::OverlayImage(int AOverlay) const
{
  const TUiImageList* list = this;
  while (list->FAliasTarget) list = list->FAliasTarget;
  // A slot that was never filled also answers -1, the value FOverlays starts with.
  if (AOverlay < 0 || AOverlay >= static_cast<int>(list->FOverlays.size())) return -1;
  return list->FOverlays[static_cast<std::size_t>(AOverlay)];
}

void TUiImageList::SetAliasTarget(TUiImageList* ATarget)
{
  if (ATarget == FAliasTarget) return;
  // The whole chain behind the new target is checked before anything changes: if A is an alias of
  // B, making B an alias of A throws and leaves both as they were.
  for (TUiImageList* list = ATarget; list; list = list->FAliasTarget)
    if (list == this) throw EInvalidOperation("An image list cannot be its own alias");
  BeginUpdate();
  // Both registrations with the old target are undone before its images are let go, otherwise it
  // would go on reporting changes to this list.
  if (FAliasTarget) {
    FAliasTarget->RemoveFreeNotification(this);
    FAliasTarget->UnRegisterChanges(FAliasLink.get());
    SetDataHandle(nullptr);
    SetShareImages(false);
  }
  FAliasTarget = ATarget;
  if (ATarget) {
    // The link is made once and reused for later targets.
    if (!FAliasLink) {
      FAliasLink = std::make_unique<TChangeLink>();
      FAliasLink->OnChange = VtMethod<&TUiImageList::AliasChange>(this);
    }
    ATarget->FreeNotification(this);
    ATarget->RegisterChanges(FAliasLink.get());
    // Size, masking and scaling are copied while the list still has its own handle; the target's
    // handle is taken only afterwards.
    SetHeight(ATarget->Height());
    SetMasked(ATarget->Masked());
    SetWidth(ATarget->Width());
    SetScaled(ATarget->Scaled());
    SetDataHandle(ATarget->GetDataHandle());
    SetShareImages(true);
  }
  Change();
  EndUpdate();
}

void TUiImageList::AliasChange(void*)
{
  if (!FAliasTarget) return;
  // With the same handle only the contents changed, so the news is just passed on, which also
  // reaches aliases of this alias. A different handle means the target has new image data, which
  // has to be taken over.
  if (FAliasTarget->GetDataHandle() == GetDataHandle()) {
    Change();
    return;
  }
  BeginUpdate();
  SetDataHandle(FAliasTarget->GetDataHandle());
  EndUpdate();
}

void TUiImageList::Notification(TComponent* AComponent, TOperation Operation)
{
  TImageList::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FAliasTarget) {
    // The target is being freed: only the pointer may be compared now.
    FAliasTarget = nullptr;
    // Unlike SetAliasTarget(nullptr), this makes no call on the target, which is already being
    // destroyed.
    SetDataHandle(nullptr);
    SetShareImages(false);
    Change();
  }
}

// ---------------------------------------------------------------------------
// TUiImage

TUiImage::TUiImage(TComponent* AOwner) : TImage(AOwner), FImageChangeLink(std::make_unique<TChangeLink>())
{
  FImageChangeLink->OnChange = VtMethod<&TUiImage::ImageListChange>(this);
}

TUiImage::~TUiImage()
{
  // The list can outlive the control and must not keep a pointer to its link. If the list goes
  // first, Notification has already cleared FImages.
  if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
}

void TUiImage::SetCheckerboard(bool Value)
{
  if (Value == FCheckerboard) return;
  FCheckerboard = Value;
  UpdateControlStyle();
  Invalidate();
}

void TUiImage::SetImageIndex(TImageIndex Value)
{
  if (Value == FImageIndex) return;
  FImageIndex = Value;
  ImageListChange(nullptr);
}

void TUiImage::SetOverlayIndex(int Value)
{
  if (Value == FOverlayIndex) return;
  FOverlayIndex = Value;
  ImageListChange(nullptr);
}

void TUiImage::SetImages(TCustomImageList* Value)
{
  if (!LclSwapImageList(*this, FImages, Value, FImageChangeLink, VtMethod<&TUiImage::ImageListChange>(this))) return;
  // Indexes read from a design before the list was known are placeholders, for example -65535.
  // They become real indexes here, first ImageIndex (the empty name), then OverlayIndex, and the
  // refresh comes last so that it measures and paints with the final values.
  UiSetImages(this, FImages, {});
  UiSetImages(this, FImages, "OverlayIndex");
  ImageListChange(nullptr);
}

void TUiImage::Notification(TComponent* AComponent, TOperation Operation)
{
  TImage::Notification(AComponent, Operation);
  if (Operation == opRemove && AComponent == FImages) {
    // The pointer is cleared before the refresh, because ImageListChange would otherwise measure a
    // list that is being freed.
    FImages = nullptr;
    ImageListChange(nullptr);
  }
}

void TUiImage::ImageListChange(void*)
{
  // The picture is dropped on every call, even when the index is -1, so a picture meant to be
  // shown has to be set after the list, index and overlay.
  Picture().SetGraphic(nullptr);
  if (AutoSize() && FImages && FImageIndex >= 0)
    SetBounds(Left(), Top(), WidthForControl(*FImages, this), HeightForControl(*FImages, this));
  UpdateControlStyle();
  Invalidate();
}

void TUiImage::PictureChanged(void* Sender)
{
  if (IgnorePictureChange) return;
  TImage::PictureChanged(Sender);
  UpdateControlStyle();
}

void TUiImage::UpdateControlStyle()
{
  const TRect dest = DestRect();
  // csOpaque promises that nothing behind the control shows through, so each condition must hold:
  // no list image, a picture that is not empty, no transparency unless the checkerboard lies under
  // it, and a target rectangle covering the control. An 80 x 80 picture centred in a 100 x 100
  // control has dest.Left 10 and is not opaque.
  FOpaque = !(FImages && FImageIndex >= 0) && Picture().Graphic() && !Picture().Graphic()->Empty() &&
            (FCheckerboard || !Transparent()) && dest.Left <= 0 && dest.Top <= 0 && dest.Right >= Width() &&
            dest.Bottom >= Height();
  TControlStyle style = ControlStyle();
  if (FOpaque)
    style.Include(csOpaque);
  else
    style.Exclude(csOpaque);
  SetControlStyle(style);
}

void TUiImage::CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool WithThemeSpace)
{
  TImage::CalculatePreferredSize(PreferredWidth, PreferredHeight, WithThemeSpace);
  // An image of the list overrides the size the base derived from the picture.
  if (FImages && FImageIndex >= 0) {
    PreferredWidth = WidthForControl(*FImages, this);
    PreferredHeight = HeightForControl(*FImages, this);
  }
}

void TUiImage::PaintCheckerboard()
{
  TCanvas& canvas = Canvas();
  // The side is at least 1 because the loops below divide by it.
  const int a = std::max(1, UiScaleFrom96(this, 8));
  const TRect r = canvas.ClipRect();
  canvas.Brush().SetColor(static_cast<TColor>(0x999999));
  canvas.FillRect(r);
  canvas.Brush().SetColor(static_cast<TColor>(0x666666));
  // Squares are counted from the control's origin, so partial repaints line up. With a = 8 and a
  // clip top of 20 the first row is 2 (pixels 16 to 23), cut to start at 20.
  for (int row = std::max(0, r.Top) / a; row * a < r.Bottom; ++row)
    for (int col = std::max(0, r.Left) / a; col * a < r.Right; ++col)
      if ((col + row) % 2 == 0)
        canvas.FillRect(Rect(std::max(col * a, r.Left), std::max(row * a, r.Top), std::min((col + 1) * a, r.Right),
                             std::min((row + 1) * a, r.Bottom)));
}

void TUiImage::Paint()
{
  if (OnPaint) OnPaint(this);
  // The picture is read after OnPaint, so a handler may still replace it for this paint.
  TGraphic* graphic = Picture().Graphic();
  // With the checkerboard on, a picture takes precedence over the list image and is drawn over the
  // squares below.
  if (FCheckerboard && graphic && !graphic->Empty()) {
    PaintCheckerboard();
  } else if (FImages && FImageIndex >= 0) {
    Draw(*FImages, this, Canvas(), 0, 0, FImageIndex, true);
    // FOverlayIndex is an image index of the list, not one of the slots set by
    // TUiImageList::Overlay.
    if (FOverlayIndex >= 0) Draw(*FImages, this, Canvas(), 0, 0, FOverlayIndex, true);
    return;
  }
  if (graphic) {
    Canvas().SetAntialiasingMode(AntialiasingMode());
    Canvas().StretchDraw(DestRect(), *graphic);
  }
}

// ---------------------------------------------------------------------------
// TUiDlgIcon

TUiDlgIcon::TUiDlgIcon(TComponent* AOwner) : TImage(AOwner)
{
  SetAutoSize(true);
  SetBounds(Left(), Top(), 32, 32);
  // The dialog pictures are made for 192 pixels per inch, so they are stretched to the control's
  // size.
  SetStretch(true);
  SetTransparent(true);
}

void TUiDlgIcon::CalculatePreferredSize(int& PreferredWidth, int& PreferredHeight, bool)
{
  // The picture's own size is ignored; the icon is 32 x 32 scaled to the control's resolution,
  // even without a picture.
  PreferredWidth = ScaleValue(this, 32);
  PreferredHeight = ScaleValue(this, 32);
}

void TUiDlgIcon::SetIconType(TUiDlgIconType Value)
{
  if (Value == FIconType) return;
  FIconType = Value;
  UpdateImage();
}

void TUiDlgIcon::UpdateImage()
{
  switch (FIconType) {
    case diNone:
      Picture().SetGraphic(nullptr);
      break;
    case diApplication:
      // The application icon is loaded on first need.
      if (Application->Icon().Empty()) TWinIcon::LoadApplicationIcon();
      Picture().SetGraphic(&Application->Icon());
      break;
    default: {
      // The enum value is the position in IconIds, so the two must keep the same order. The two
      // types with an empty name are handled above and never get here.
      std::unique_ptr<TBitmap> bitmap = UiBitmapCreate(IconIds[FIconType]);
      Picture().SetGraphic(bitmap.get());
      break;
    }
  }
}
