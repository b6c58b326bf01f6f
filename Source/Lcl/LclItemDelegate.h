// The item delegate of the item views standing for the list controls (list
// box, check list box, combo box, list view, tree view): each item is painted
// by the control's own drawing code on the control's Canvas, bound to the
// delegate's painter for the duration of that one item.
//
// The delegate never keeps an item: it asks its paint hook with the model
// index of the row being painted, and the hook finds the control's item
// afresh. A hook that frees the item it paints (or any other) ends the paint
// of that row; the view's rows go only after the paint (see LclDeferItemRemoval).
#pragma once

#include "LclTypes.h"

#include <QStyledItemDelegate>

#include <QPointer>

#include <functional>
#include <string>

class QPainter;
class TCanvas;
class TControl;

// What the delegate hands to the control's drawing: the row's rectangle in
// the view's viewport (the control's client coordinates) and the owner-draw
// state of the row.
struct TLclItemPaint {
  QPainter* Painter = nullptr;
  const QStyleOptionViewItem* Option = nullptr;
  QModelIndex Index;
  TRect Rect;
  TOwnerDrawState State;
};

class TLclItemDelegate : public QStyledItemDelegate {
public:
  // Paint answers false to leave the row to Qt's standard painting; Height,
  // when set, answers the row height (0 for the standard one).
  using TPaintHook = std::function<bool(TLclItemPaint& Item)>;
  using THeightHook = std::function<int(const QModelIndex& Index)>;
  TLclItemDelegate(QObject* Parent, TPaintHook Paint, THeightHook Height = {});

  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  // In-place editing: Commit, when set, takes the editor's text instead of
  // the model (the control then sets the item's text itself).
  using TCommitHook = std::function<void(const QModelIndex& Index, const std::string& Text)>;
  void SetCommitHook(TCommitHook Commit) { FCommit = std::move(Commit); }
  QWidget* createEditor(QWidget* Parent, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override;
  void setModelData(QWidget* Editor, QAbstractItemModel* Model, const QModelIndex& Index) const override;
  // The open editor (nullptr when none); EndEditor(false) commits it.
  QWidget* Editor() const { return FEditor; }
  void EndEditor(bool Cancel);
  // True while a row is being painted by the hook (of any delegate).
  static bool Painting();

private:
  TPaintHook FPaint;
  THeightHook FHeight;
  TCommitHook FCommit;
  mutable QPointer<QWidget> FEditor;
};

// The owner-draw state of a row as Qt paints it.
TOwnerDrawState LclOwnerDrawState(const QStyleOptionViewItem& Option);

// Binds Canvas (with Control's font) to Painter while Draw runs; every
// exception of Draw is handed to the application's handler.
void LclDrawOnCanvas(TControl& Control, TCanvas& Canvas, QPainter& Painter, const std::function<void()>& Draw);

// Draws a row's check box (State) where the style places it in Option's
// rectangle, on the view's base colour from the row's left edge to just past
// the box (the row's highlight starts there); answers the box's rectangle.
QRect LclDrawItemCheck(QPainter& Painter, const QStyleOptionViewItem& Option, const QWidget& View,
                       Qt::CheckState State);
// Palette with which a check box drawn on Palette's base colour stands out:
// the style outlines the box in a shade of the window colour, which a dark
// palette keeps as dark as the base, and marks it in a shade of the text
// colour; for a dark base both are lifted. A light palette is answered as is.
QPalette LclItemCheckPalette(const QPalette& Palette);

// Runs Remove now, or, while a delegate paints, once the paint has ended
// (the view's rows must not change under its paint loop).
void LclDeferItemRemoval(std::function<void()> Remove);

class QAbstractScrollArea;
class QIcon;
class TCustomImageList;
// The icon of an item: image Index of Images (SelectedIndex for a selected
// row, -1: the same); a null icon without one.
QIcon LclImageListIcon(TCustomImageList* Images, int Index, int SelectedIndex = -1);

// Hands the mouse, wheel and context-menu events of View's viewport to
// Control as its own (client coordinates are the viewport's).
void LclBridgeViewport(TControl& Control, QAbstractScrollArea& View);
