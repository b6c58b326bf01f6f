// The dynamic images of the file colours, drawn from their models in the
// colours of one palette: the gutter's selection and section arrows, the
// header's state arrows and spots, and in the main list the state spots, the
// display-filter and toggle glyphs and the selection and section arrows.
//
// The colours decide when and which groups are drawn (DvColors.h); this unit
// draws them and finds the image sets made. DvInstallDynImages hands both to
// the colours as TColorsImageHooks at the GUI's start-up:
//
//   DvInstallDynImages();
//   TDvImages::OnLoaded = VtMethod<&TColorsManager::ImageManagerLoaded>(ColorsManager.get());
//
// Main thread only.
#pragma once

#include "DvColors.h"

class TDvImages;

// Redraws the images of Group in Images from palette Dark of Colors, inside
// one update of the group's target list. A colour of clNone leaves a model
// image as it was and a spot out.
void DvDrawFileImages(TDvImages& Images, TFileImageGroup Group, const TFileColors& Colors, bool Dark);

// Installs DvDrawFileImages and DvFindImageManager as the colours' image
// hooks (a folder images' hook stays); DvRemoveDynImages removes every hook.
void DvInstallDynImages();
void DvRemoveDynImages();
