// The information dialogs of the text views: the line statistics of the
// comparison or merge in a read-only list ("%d same line(s)" and the like,
// a merge's texts for a merge), then the number of difference sections and,
// when there are any, of conflict sections. The map's closing row past the
// end of every side is not counted.
#pragma once

#include "DlgInfo.h"

class TTextInfoDialog : public TListInfoDialog {
public:
  using TListInfoDialog::TListInfoDialog;

  void SetSession(::TSession& ASession) override;
};

// The merge view's own class; it shows what the comparison's does.
class TTextMergeInfoDialog : public TTextInfoDialog {
public:
  using TTextInfoDialog::TTextInfoDialog;
};

// The views' information dialog classes.
void TextInfoDialogShow(TComponent* AOwner, ::TSession& ASession);
void TextMergeInfoDialogShow(TComponent* AOwner, ::TSession& ASession);
