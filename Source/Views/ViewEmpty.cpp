/*
 * Defines the class records of the empty view and its state, and registers the state class.
 */
#include "ViewEmpty.h"

constinit const TVtPersistentClassRec TEmptyViewState::ClassRec = VtClassRec<TEmptyViewState>("TEmptyViewState");
const TPrefsClassRegistration<TEmptyViewState> TEmptyViewStateRegistration(GetStateClasses());

const TViewClassRec TEmptyView::ClassRec = ViewClassRecOf<TEmptyView>("TEmptyView", nullptr);
