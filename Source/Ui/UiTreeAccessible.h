// Screen-reader access to the map tree view, whose rows are drawn: the body
// widget answers a table whose children are the rows of the page, each row
// with one static-text cell per visible column of every header (labels are
// the captions, values the cell texts, rectangles the painted cells).
// Elements stand for page positions (element k is row TopRow + k) and are
// reused as the page scrolls; answers are computed at each request. The
// interfaces reach the view only through the body widget, held weakly: once
// the view or its widget is gone they answer nothing.
#pragma once

#include <QWidget>

class TUiMapTreeView;

// Installs the interface factory (once).
void UiTreeAccessibleInitialize();
// Marks Body as the body widget of AView (nullptr: no longer).
void UiTreeAccessibleAttach(QWidget* ABody, TUiMapTreeView* AView);
