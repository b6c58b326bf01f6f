#include "UiSimpleTree.h"

#include "LclGraphics.h"
#include "UiDraw.h"
#include "UiText.h"
#include "VtStrProcsConvert.h"

#include <QString>

#include <algorithm>

// ---------------------------------------------------------------------------
// TUiSimpleTree

TUiSimpleTree::TUiSimpleTree(TUiSimpleTreeView* AView) : FView(AView) { SetDataTypes<TUiSimpleTreeData>(); }

TUiSimpleTree::~TUiSimpleTree() { ClearAll(); }

PVtNode TUiSimpleTree::AddNode(PVtNode AParent, bool ALeaf, const std::string& AText, int AImageIndex,
                               std::intptr_t ATag)
{
  PVtNode node = CreateNode(ALeaf);
  TUiSimpleTreeData& data = NodeData(node);
  data.ImageIndex = AImageIndex;
  data.Tag = ATag;
  data.Text = AText;
  AddChild(AParent ? AParent : Root(), node);
  return node;
}

PVtNode TUiSimpleTree::GetChild(PVtNode ANode, int AIndex) const { return Child(ANode ? ANode : Root(), AIndex); }

int TUiSimpleTree::GetChildCount(PVtNode ANode) const { return ChildCount(ANode ? ANode : Root()); }

void TUiSimpleTree::SetText(PVtNode ANode, const std::string& AText)
{
  NodeData(ANode).Text = AText;
  NodeChanged(ANode);
}

void TUiSimpleTree::SetImageIndex(PVtNode ANode, int AIndex)
{
  NodeData(ANode).ImageIndex = AIndex;
  NodeChanged(ANode);
}

int TUiSimpleTree::NodeCompare(PVtNode A, PVtNode B) const
{
  const int result = VtNSStringCompare(NodeData(A).Text, NodeData(B).Text, {scoCaseInsensitive});
  const int sign = result < 0 ? -1 : result > 0 ? 1 : 0;
  return SortDescending() ? -sign : sign;
}

void TUiSimpleTree::Updating(bool AStarting)
{
  TVtMapTree::Updating(AStarting);
  if (!FView) return;
  if (AStarting)
    FView->BeginUpdate();
  else
    FView->EndUpdate();
}

// ---------------------------------------------------------------------------
// Pieces

std::vector<TUiSimpleTreePiece> UiSimpleTreePieces(const std::string& AText, int AStrIndex, int AStrLen)
{
  QString text = QString::fromStdString(AText);
  text.replace(QLatin1Char('\t'), QLatin1Char(' '));
  if (AStrLen <= 0) return {{text.toStdString(), false}};
  const qsizetype start = std::clamp<qsizetype>(AStrIndex - 1, 0, text.size());
  const qsizetype len = std::min<qsizetype>(AStrLen, text.size() - start);
  std::vector<TUiSimpleTreePiece> pieces;
  pieces.push_back({text.left(start).toStdString(), false});
  pieces.push_back({text.mid(start, len).toStdString(), true});
  pieces.push_back({text.mid(start + len).toStdString(), false});
  return pieces;
}

// ---------------------------------------------------------------------------
// TUiSimpleTreeView

TUiSimpleTreeView::TUiSimpleTreeView(TComponent* AOwner) : TTreeHolder(this), TUiMapTreeView(AOwner, *Tree)
{
  SetBorderKind(bkFlat);
  Headers(0).SetVisible(false);
  SetSelThemeAllowed(true);
  ColAdd();
  SetColIsVariable(0, true);
  SetShowLeafImage(false);
  SetScrollBars(ssVertical);
  SetTabStop(true);
}

TUiSimpleTreeView::~TUiSimpleTreeView()
{
  // Nothing is painted any more, and no bulk update reaches this view.
  Tree->DetachView();
}

std::string TUiSimpleTreeView::GetColTextEx(PVtNode ANode, int, int, int, int)
{
  return TUiSimpleTree::NodeData(ANode).Text;
}

int TUiSimpleTreeView::GetItemImageIndex(PVtNode ANode, int, int) { return TUiSimpleTree::NodeData(ANode).ImageIndex; }

TVtSides TUiSimpleTreeView::GetSearchSides(PVtNode ANode)
{
  const QString text = QString::fromStdString(TUiSimpleTree::NodeData(ANode).Text);
  if (text.startsWith(QString::fromStdString(SearchStr()), Qt::CaseInsensitive)) return TVtSides{0};
  return {};
}

void TUiSimpleTreeView::NotifyEx(TUiTreeChangedNeed ANeed)
{
  if (ANeed == tneedCur && OnCurChanged) OnCurChanged(this);
}

void TUiSimpleTreeView::DrawColBG(const TRect& R, PVtNode, int, int, int)
{
  TCanvas& canvas = Body().Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Brush().SetColor(DimColor(Color()));
  canvas.FillRect(R);
}

void TUiSimpleTreeView::DrawColPrep(PVtNode ANode, int ARow, int AHdr, int ACol)
{
  TCanvas& canvas = Body().Canvas();
  canvas.Brush().SetStyle(bsSolid);
  canvas.Font().Assign(&Font());
  TUiMapTreeView::DrawColPrep(ANode, ARow, AHdr, ACol);
}

void TUiSimpleTreeView::DrawColFG(const TRect& R, PVtNode ANode, int, int AHdr, int)
{
  TCanvas& canvas = Body().Canvas();
  canvas.Font().Assign(&Font());
  canvas.Brush().SetStyle(bsSolid);
  const bool selected = GetDrawSelected(ANode, AHdr);
  const bool focused = Focused();
  if (selected && focused) {
    canvas.Brush().SetColor(clHighlight);
    canvas.Font().SetColor(clHighlightText);
  } else if (selected) {
    canvas.Brush().SetColor(clInactiveCaption);
    canvas.Font().SetColor(clInactiveCaptionText);
  } else {
    canvas.Brush().SetColor(Color());
  }
  canvas.Brush().SetColor(DimColor(canvas.Brush().Color()));
  std::int32_t index = 1, len = 0;
  if (OnGetHighlight) OnGetHighlight(this, ANode, index, len);
  const TFontStyles plain = canvas.Font().Style();
  FPieceRects.clear();
  int x = R.Left;
  TRect last = R;
  for (const TUiSimpleTreePiece& piece : UiSimpleTreePieces(TUiSimpleTree::NodeData(ANode).Text, index, len)) {
    TFontStyles style = plain;
    if (piece.Underlined) style.Include(fsUnderline);
    canvas.Font().SetStyle(style);
    const int right = std::min(R.Right, x + TextWidth(canvas, piece.Text));
    last = Rect(x, R.Top, right, R.Bottom);
    FPieceRects.push_back(last);
    UiFitToCell(canvas, last, piece.Text, taLeftJustify, taVerticalCenter);
    x = right;
  }
  canvas.Font().SetStyle(plain);
  if (focused && selected)
    UiDrawFocusRect(this, canvas, Rect(last.Left - 1, last.Top, last.Right + 1, last.Bottom));
}
