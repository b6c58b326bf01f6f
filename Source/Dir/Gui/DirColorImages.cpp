// The folder colours' status images (DirColorImages.h).
#include "DirColorImages.h"

#include "DvImages.h"
#include "UiImgList.h"
#include "VtGraphics.h"
#include "VtScopeGuard.h"

#include <array>

namespace {

// The hook receives the general colours type and a plain group number. Colours that are not
// TDirColors fail the cast and nothing is drawn.
void DrawFromHook(TDvImages& Images, std::uint8_t Group, const TColors& Colors, bool Dark)
{
  if (const auto* colors = dynamic_cast<const TDirColors*>(&Colors))
    DirDrawColorImages(Images, static_cast<TDirImageGroup>(Group), *colors, Dark);
}

}  // namespace

void DirDrawColorImages(TDvImages& Images, TDirImageGroup Group, const TDirColors& Colors, bool Dark)
{
  TUiImageList* images = Group == digContent ? Images.ContentImages : Images.MainImages;
  TUiImageList* models = Group == digContent ? Images.ContentModels : Images.MainModels;
  // Either list may be null; returning here comes before BeginUpdate, so no update is left open.
  if (!images || !models) return;
  // An unused slot yields clNone and must be tested before the cast, since DirNoSlot is no colour
  // index to look up. The other slots are read from the palette chosen by Dark.
  const auto color = [&](std::int8_t Slot) {
    return Slot == DirNoSlot ? clNone : Colors.GetColorsEx(static_cast<TDirColorIndex>(Slot), Dark);
  };
  images->BeginUpdate();
  // The guard ends the update on every way out of the function, also when a drawing call throws.
  const auto endUpdate = VtOnScopeExit([images] { images->EndUpdate(); });
  for (const TDirImageRecipe& recipe : DirImageRecipes()) {
    // The recipe table mixes the groups, while images and models were picked for one, so recipes
    // of another group must not reach the drawing calls.
    if (recipe.Group != Group) continue;
    const auto& spots = recipe.Slots;
    switch (recipe.Routine) {
      case dirModel:
        DvReplaceModel(*images, *models, recipe.Image, recipe.Model, color(spots[0]), Dark);
        break;
      case dirTwoSpots:
        DvReplace2x1Spots(*images, *models, recipe.Image, color(spots[0]), color(spots[1]), {}, Dark);
        break;
      case dirTwoSpotsVariant1:
        DvReplace2x1Spots(*images, *models, recipe.Image, color(spots[0]), color(spots[1]),
                          TDvReplace2x1SpotsOptions{rsoDeleteRight}, Dark);
        break;
      case dirTwoSpotsVariant2:
        DvReplace2x1Spots(*images, *models, recipe.Image, color(spots[0]), color(spots[1]),
                          TDvReplace2x1SpotsOptions{rsoDeleteLeft}, Dark);
        break;
      case dirSixSpots: {
        std::array<TColor, 6> colors{};
        // All six slots are converted, so a recipe with fewer spots passes clNone in the rest.
        for (std::size_t i = 0; i < colors.size(); ++i) colors[i] = color(spots[i]);
        DvReplace2x3Spots(*images, *models, recipe.Image, colors, Dark);
        break;
      }
      case dirFolderPair:
        // Only this routine boosts the contrast of its colours and passes the recipe's Filtered
        // flag; the others use the palette colours as they are.
        DvReplaceFolders(*images, *models, recipe.Image, VtBoostContrast(color(spots[0]), false),
                         VtBoostContrast(color(spots[1]), false), Dark, recipe.Filtered);
        break;
      case dirFolderMerge:
        // This call and the mergeable one below take no recipe.Image: the functions receive only
        // the lists, three colours and Dark.
        DvReplaceDirMerge(*images, *models, color(spots[0]), color(spots[1]), color(spots[2]), Dark);
        break;
      case dirContentMergeable:
        DvReplaceContentMergeable(*images, *models, color(spots[0]), color(spots[1]), color(spots[2]), Dark);
        break;
    }
  }
}

void DirInstallColorImages()
{
  // Starts from the installed hooks and replaces one member; a fresh structure would clear the
  // others when set.
  TColorsImageHooks hooks = ColorsImageHooks();
  hooks.DrawDirImages = DrawFromHook;
  ColorsSetImageHooks(hooks);
}
