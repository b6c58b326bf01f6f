// Image lists: numbered images of one size, each kept at every registered
// resolution (image widths: the list's Width and, say, twice that for 2x
// screens). Drawing picks the resolution that fits the painter's device
// pixel ratio, so a 2x screen gets the 2x pixels; a resolution that was
// never given an image of its own is scaled from the nearest larger one.
//
// The images live in a storage object that lists may share (GetDataHandle /
// SetDataHandle): every list on it sees the same images. Change links tell
// their owners about every change, once per BeginUpdate/EndUpdate bracket.
#pragma once

#include "LclClasses.h"
#include "LclTypes.h"

#include <QImage>

#include <memory>
#include <vector>

class TBitmap;
class TCanvas;
class TCustomImageList;

enum TGraphicsDrawEffect { gdeNormal, gdeDisabled, gdeHighlighted, gdeShadowed };
enum TDrawingStyle { dsFocus, dsSelected, dsNormal, dsTransparent };

// How gdeDisabled draws: 0 as QIcon::Disabled renders (the style's
// disabled icon), 1 as a faint black shape, 2 as a faint white shape (for
// dark appearances).
inline int DisabledDrawEffectStyle = 0;

// The storage behind a data handle: per registered width, Count images.
struct TImageListData;
using TImageListDataHandle = std::shared_ptr<TImageListData>;

// Tells its owner about changes of the list it is registered with.
class TChangeLink {
public:
  TChangeLink() = default;
  TChangeLink(const TChangeLink&) = delete;
  TChangeLink& operator=(const TChangeLink&) = delete;
  // Unregisters from its list.
  virtual ~TChangeLink();

  TCustomImageList* Sender() const { return FSender; }
  void SetSender(TCustomImageList* Value) { FSender = Value; }
  // Calls OnChange with the list as sender.
  virtual void Change();

  TNotifyEvent OnChange;

private:
  TCustomImageList* FSender = nullptr;
};

// One resolution of a list as drawn at a size: Width and Height are the
// logical size drawn, the pixels come from the resolution's images.
class TScaledImageListResolution {
public:
  TScaledImageListResolution() = default;
  TScaledImageListResolution(TCustomImageList* List, int ResolutionWidth, int Width, int Height)
      : FList(List), FResolutionWidth(ResolutionWidth), FWidth(Width), FHeight(Height) {}

  bool Valid() const { return FList != nullptr; }
  int Width() const { return FWidth; }
  int Height() const { return FHeight; }
  // The pixel width of the images drawn.
  int ResolutionWidth() const { return FResolutionWidth; }
  void Draw(TCanvas& Canvas, int X, int Y, int Index, bool Enabled = true) const;
  void Draw(TCanvas& Canvas, int X, int Y, int Index, TGraphicsDrawEffect Effect) const;
  // Bitmap becomes a pf32bit copy of the image at this resolution; for an
  // index out of range it is emptied and sized to the resolution's size.
  void GetBitmap(int Index, TBitmap& Bitmap) const;

private:
  TCustomImageList* FList = nullptr;
  int FResolutionWidth = 0;
  int FWidth = 0;
  int FHeight = 0;
};

class TCustomImageList : public TComponent {
public:
  explicit TCustomImageList(TComponent* AOwner);
  // Unregisters every change link.
  ~TCustomImageList() override;

  // Changing the size empties the list.
  int Width() const { return FWidth; }
  void SetWidth(int Value);
  int Height() const { return FHeight; }
  void SetHeight(int Value);
  int Count() const;

  // Adds Image (with Mask's white pixels left out) at every resolution and
  // answers its index. An image Height high whose width is a multiple of
  // Width is a strip: each slice becomes one image (the first one's index is
  // answered).
  int Add(TBitmap* Image, TBitmap* Mask);
  // One image given at several sizes: each resolution takes the given
  // image of its width, else scales the nearest larger (else the largest).
  int AddMultipleResolutions(const std::vector<TBitmap*>& Images);
  // Image Index replaced at every resolution, or only at the resolution of
  // Image's width when AllResolutions is false.
  void Replace(int Index, TBitmap* Image, TBitmap* Mask, bool AllResolutions = true);
  void Delete(int Index);
  void Clear();
  // Bitmap becomes a pf32bit copy of image Index at the list's own size.
  void GetBitmap(int Index, TBitmap& Bitmap);

  // At (X, Y), Width x Height logical pixels, from the resolution that fits
  // the canvas painter's device pixel ratio (Scaled or not). Nothing for an
  // index out of range or an unbound canvas.
  void Draw(TCanvas& Canvas, int X, int Y, int Index, bool Enabled = true);
  void Draw(TCanvas& Canvas, int X, int Y, int Index, TGraphicsDrawEffect Effect);

  // Adds resolutions (image widths); their images are scaled from the
  // nearest larger resolution.
  void RegisterResolutions(const std::vector<int>& Widths);
  int ResolutionCount() const;
  // The resolution of that image width (registered when missing), drawn at
  // its own size.
  TScaledImageListResolution Resolution(int AWidth);
  // Registered resolutions by ascending width.
  TScaledImageListResolution ResolutionByIndex(int Index) const;
  // For images drawn ImageWidth logical pixels wide (0: Width) at PPI on a
  // canvas of scale factor CanvasScale: the resolution whose width covers
  // the pixels needed (the largest when none does). A list that is not
  // Scaled draws ImageWidth wide from Width's own resolution.
  TScaledImageListResolution ResolutionForPPI(int ImageWidth, int PPI, double CanvasScale) const;

  bool Scaled() const { return FScaled; }
  void SetScaled(bool Value) { FScaled = Value; }
  TDrawingStyle DrawingStyle() const { return FDrawingStyle; }
  void SetDrawingStyle(TDrawingStyle Value) { FDrawingStyle = Value; }
  bool Masked() const { return FMasked; }
  void SetMasked(bool Value) { FMasked = Value; }
  bool ShareImages() const { return FShareImages; }
  void SetShareImages(bool Value) { FShareImages = Value; }

  void BeginUpdate();
  void EndUpdate();
  // Tells every change link and OnChange (once at the end of an update).
  virtual void Change();
  void RegisterChanges(TChangeLink* Value);
  void UnRegisterChanges(TChangeLink* Value);

  // The shared storage; setting another list's handle shares its images
  // (nullptr: a new empty storage). Change notices stay per list.
  TImageListDataHandle GetDataHandle() const { return FData; }
  void SetDataHandle(TImageListDataHandle Value);

  TNotifyEvent OnChange;

  // Qt edge: image Index at resolution width ResolutionWidth with Effect.
  QImage EffectImage(int ResolutionWidth, int Index, TGraphicsDrawEffect Effect) const;

private:
  friend class TScaledImageListResolution;

  TImageListDataHandle FData;
  int FWidth = 16;
  int FHeight = 16;
  bool FScaled = false;
  bool FMasked = false;
  bool FShareImages = false;
  TDrawingStyle FDrawingStyle = dsNormal;
  int FUpdateCount = 0;
  bool FChanged = false;
  std::vector<TChangeLink*> FLinks;

  // The registered width whose images fit Pixels pixels across.
  int ResolutionWidthFor(double Pixels) const;
  void DrawAt(TCanvas& Canvas, const QRectF& Target, int ResolutionWidth, int Index, TGraphicsDrawEffect Effect) const;
  int HeightFor(int ResolutionWidth) const;
  void EnsureResolution(int ResolutionWidth);
  void CheckIndex(int Index) const;
  void InsertImages(int Index, const std::vector<QImage>& Sources);
};

class TImageList : public TCustomImageList {
public:
  using TCustomImageList::TCustomImageList;
};

// Points Images (of the component Owner) at Value: the change link and the free
// notification move from the old list to the new one; Link is made on first
// use, calling OnChange. False when Value is the list already. Safe from a
// Notification(opRemove) of the old list.
bool LclSwapImageList(TComponent& Owner, TCustomImageList*& Images, TCustomImageList* Value,
                      std::unique_ptr<TChangeLink>& Link, const TNotifyEvent& OnChange);
