#include "ViewDir.h"

#include "DvViews.h"

const TViewClassRec TDirCompareView::ClassRec =
    ViewClassRecOf<TDirCompareView>("TDirCompareView", &TDirCompareSession::ClassRec);
const TViewClassRec TDirMergeView::ClassRec =
    ViewClassRecOf<TDirMergeView>("TDirMergeView", &TDirMergeSession::ClassRec);

namespace {
const bool DirViewsRegistered = [] {
  GetViewClasses().Add(&TDirCompareView::ClassRec);
  GetViewClasses().Add(&TDirMergeView::ClassRec);
  return true;
}();
}  // namespace

TDirCompareView::TDirCompareView(TComponent* AOwner) : TDirView(AOwner) { (void)DirViewsRegistered; }

TDirMergeView::TDirMergeView(TComponent* AOwner) : TDirView(AOwner) { (void)DirViewsRegistered; }
