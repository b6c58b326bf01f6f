// The empty view: a view with nothing of its own, the content of a window
// that only hosts a file dialog. Its state class has no properties.
#pragma once

#include "DvPrefs.h"
#include "ViewGeneral.h"

class TEmptyViewState : public TVtPersistentOf<TEmptyViewState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

class TEmptyView : public TDvView {
public:
  static const TViewClassRec ClassRec;
  using TDvView::TDvView;

  TVtPersistentClass ViewStateClass() const override { return &TEmptyViewState::ClassRec; }
};
