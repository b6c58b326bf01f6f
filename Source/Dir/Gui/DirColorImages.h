// The folder colours' status images drawn in the images module: each image
// of DirImageRecipes (DirColors.h) in the asked group is composed from its
// models in the derived colours of one palette, at every resolution of its
// list. The coloured folders take their colours through VtBoostContrast
// first. The folder colours decide when (TDirColors::UpdateDynImages); the
// windowed start-up installs the drawing after the file images' hooks:
//
//   DvInstallDynImages();
//   DirInstallColorImages();
//
// Main thread only.
#pragma once

#include "DirColors.h"

class TDvImages;

// Redraws group Group of Images from palette Dark of Colors, inside one
// update of the group's target list (ContentImages or MainImages).
void DirDrawColorImages(TDvImages& Images, TDirImageGroup Group, const TDirColors& Colors, bool Dark);

// Sets DirDrawColorImages as the colours' folder-images hook, keeping the
// other hooks.
void DirInstallColorImages();
