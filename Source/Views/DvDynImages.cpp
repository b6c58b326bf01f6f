#include "DvDynImages.h"

#include "DvImages.h"
#include "UiImgList.h"
#include "VtScopeGuard.h"

#include <array>
#include <span>

namespace {

// A spot left out.
constexpr int NoSlot = -1;

// A target slot filled with one model in one colour.
struct TModelImage {
  int Index;
  int Model;
  int Slot;
};

// A target slot of two spots (left, right).
struct TTwoSpotImage {
  int Index;
  std::array<int, 2> Slots;
};

// A target slot of six spots in DvReplace2x3Spots order: left, left bottom,
// left top, right, right bottom, right top.
struct TSixSpotImage {
  int Index;
  std::array<int, 6> Slots;
};

// GutterImages: both selection arrows in the selection colour, then the
// right selection arrow and the section arrow each in the left,
// no-difference and right colours.
constexpr TModelImage GutterModelImages[] = {
    {4, imgGutterArrowSelLeft, fiSel},        {5, imgGutterArrowSelRight, fiSel},
    {6, imgGutterArrowSelRight, fiSigLeft},   {7, imgGutterArrowSelRight, fiNoDiff},
    {8, imgGutterArrowSelRight, fiSigRight},  {9, imgGutterArrowSectionRight, fiSigLeft},
    {10, imgGutterArrowSectionRight, fiNoDiff}, {11, imgGutterArrowSectionRight, fiSigRight},
};

// HeaderImages: spot, left arrow and right arrow per state colour (no spot
// for no difference).
constexpr TModelImage HeaderModelImages[] = {
    {1, imgHeaderSpot, fiInsigOrphan},        {2, imgHeaderArrowLeft, fiInsigOrphan},
    {3, imgHeaderArrowRight, fiInsigOrphan},  {4, imgHeaderSpot, fiInsigDiff},
    {5, imgHeaderArrowLeft, fiInsigDiff},     {6, imgHeaderArrowRight, fiInsigDiff},
    {7, imgHeaderArrowLeft, fiNoDiff},        {8, imgHeaderArrowRight, fiNoDiff},
    {9, imgHeaderSpot, fiSigOrphan},          {10, imgHeaderArrowLeft, fiSigOrphan},
    {11, imgHeaderArrowRight, fiSigOrphan},   {12, imgHeaderSpot, fiSigDiff},
    {13, imgHeaderArrowLeft, fiSigDiff},      {14, imgHeaderArrowRight, fiSigDiff},
};

// MainImages drawn from one model.
constexpr TModelImage MainModelImages[] = {
    {352, imgArrowSelLeft, fiSel},          {353, imgArrowSelRight, fiSel},
    {335, imgSpot, fiSigLeft},              {354, imgArrowSelRight, fiSigLeft},
    {357, imgArrowSectionRight, fiSigLeft}, {360, imgSameModIgnored, fiSigLeft},
    {336, imgSpot, fiNoDiff},               {355, imgArrowSelRight, fiNoDiff},
    {358, imgArrowSectionRight, fiNoDiff},  {337, imgSpot, fiSigRight},
    {356, imgArrowSelRight, fiSigRight},    {359, imgArrowSectionRight, fiSigRight},
};

// MainImages of two spots: the state pairs, then the toggle glyphs
// (unchanged, same change, left change, right change, different change,
// conflict).
constexpr TTwoSpotImage MainTwoSpotImages[] = {
    {342, {fiNoDiff, fiNoDiff}},     {343, {fiSigOrphan, NoSlot}},  {344, {NoSlot, fiSigOrphan}},
    {345, {fiSigDiff, fiSigDiff}},   {346, {fiNoDiff, fiNoDiff}},   {347, {fiSigLeft, fiSigLeft}},
    {348, {fiSigLeft, NoSlot}},      {349, {NoSlot, fiSigRight}},   {350, {fiSigLeft, fiSigRight}},
    {351, {fiSigConflict, fiSigConflict}},
};

// MainImages of six spots: the display-filter glyphs (conflicts, left
// changes, right changes, mergeable).
constexpr TSixSpotImage MainSixSpotImages[] = {
    {338, {fiSigConflict, fiSigConflict, fiSigConflict, fiSigConflict, fiSigConflict, fiSigConflict}},
    {339, {fiSigLeft, fiSigConflict, fiSigLeft, NoSlot, fiSigConflict, NoSlot}},
    {340, {NoSlot, NoSlot, fiSigConflict, fiSigRight, fiSigRight, fiSigConflict}},
    {341, {NoSlot, fiSigLeft, fiSigLeft, fiSigRight, NoSlot, NoSlot}},
};

void DrawGroup(TUiImageList& Images, TUiImageList& Models, const TFileColors& Colors, bool Dark,
               std::span<const TModelImage> ModelImages, std::span<const TTwoSpotImage> TwoSpots = {},
               std::span<const TSixSpotImage> SixSpots = {})
{
  const auto color = [&](int Slot) {
    return Slot == NoSlot ? clNone : Colors.GetColorsEx(static_cast<TFileColorIndex>(Slot), Dark);
  };
  Images.BeginUpdate();
  const auto endUpdate = VtOnScopeExit([&] { Images.EndUpdate(); });
  for (const TModelImage& image : ModelImages)
    DvReplaceModel(Images, Models, image.Index, image.Model, color(image.Slot), Dark);
  for (const TTwoSpotImage& image : TwoSpots)
    DvReplace2x1Spots(Images, Models, image.Index, color(image.Slots[0]), color(image.Slots[1]), {}, Dark);
  for (const TSixSpotImage& image : SixSpots) {
    std::array<TColor, 6> colors{};
    for (std::size_t i = 0; i < colors.size(); ++i) colors[i] = color(image.Slots[i]);
    DvReplace2x3Spots(Images, Models, image.Index, colors, Dark);
  }
}

}  // namespace

void DvDrawFileImages(TDvImages& Images, TFileImageGroup Group, const TFileColors& Colors, bool Dark)
{
  switch (Group) {
    case igGutter:
      DrawGroup(*Images.GutterImages, *Images.GutterModels, Colors, Dark, GutterModelImages);
      break;
    case igHeader:
      DrawGroup(*Images.HeaderImages, *Images.HeaderModels, Colors, Dark, HeaderModelImages);
      break;
    case igMain:
      DrawGroup(*Images.MainImages, *Images.MainModels, Colors, Dark, MainModelImages, MainTwoSpotImages,
                MainSixSpotImages);
      break;
  }
}

void DvInstallDynImages()
{
  // The folder images' hook, when installed already, stays.
  TColorsImageHooks hooks = ColorsImageHooks();
  hooks.MadeImageSet = DvFindImageManager;
  hooks.DrawFileImages = DvDrawFileImages;
  ColorsSetImageHooks(hooks);
}

void DvRemoveDynImages()
{
  ColorsSetImageHooks({});
}
