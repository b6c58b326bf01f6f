// The folder compare and folder merge views: TDirBaseView over a folder
// comparison (left and right) or a folder merge (left, center, right and the
// output). Both register with the view classes when the unit is linked, so a
// folder session opens in them.
#pragma once

#include "ViewDirBase.h"

class TDirView : public TDirBaseView {
public:
  using TDirBaseView::TDirBaseView;
};

class TDirCompareView : public TDirView {
public:
  static const TViewClassRec ClassRec;
  explicit TDirCompareView(TComponent* AOwner);
};

class TDirMergeView : public TDirView {
public:
  static const TViewClassRec ClassRec;
  explicit TDirMergeView(TComponent* AOwner);
};
