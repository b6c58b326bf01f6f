// The picture view's pointer: the shadow cursors on the other panes, the
// pixel details of both sides, and the tag tree of the metadata panel.
#include "ViewPix.h"
#include "ViewTagTree.h"

#include "DvGeneralPrefs.h"
#include "DvViews.h"
#include "UiEdits.h"
#include "UiImgList.h"
#include "UiPanels.h"
#include "UiStatusBar.h"
#include "UiUtils.h"
#include "VtFormat.h"
#include "VtScopeGuard.h"
#include "VtStreams.h"

#include <QPainter>
#include <QRegion>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// The diagonal stripes of a cell whose pixel is not opaque: white and light
// grey, 8 x 8, one byte per pixel.
QImage StripePattern()
{
  // Each row is the one above moved right by one pixel, and row 3 moved once more gives row 0
  // again. The pattern therefore repeats every four pixels both ways, and the 8 x 8 image tiles
  // without a seam.
  static constexpr std::uint8_t Rows[4][8] = {{0xFF, 0xC0, 0xC0, 0xFF, 0xFF, 0xC0, 0xC0, 0xFF},
                                              {0xFF, 0xFF, 0xC0, 0xC0, 0xFF, 0xFF, 0xC0, 0xC0},
                                              {0xC0, 0xFF, 0xFF, 0xC0, 0xC0, 0xFF, 0xFF, 0xC0},
                                              {0xC0, 0xC0, 0xFF, 0xFF, 0xC0, 0xC0, 0xFF, 0xFF}};
  QImage image(8, 8, QImage::Format_Grayscale8);
  for (int y = 0; y < 8; ++y) std::copy(std::begin(Rows[y % 4]), std::end(Rows[y % 4]), image.scanLine(y));
  return image;
}

}  // namespace

// ---------------------------------------------------------------------------
// TPixShadowCursor

TPixShadowCursor::TPixShadowCursor(TComponent* AOwner) : TUiCustomControl(AOwner)
{
  SetColor(clNone);
  SetTabStop(false);
  TControlStyle style = ControlStyle();
  style.Include(csNoFocus);
  SetControlStyle(style);
  // Without a window handle this call can only set the size; CreateWnd repeats it to apply the
  // mask.
  UpdateRegion();
}

// P is in the parent's coordinates and marks the pixel that the open centre must show. With ArmLen
// 6 and LineWidth 1, P (100, 50) gives a 13 x 13 control at (94, 44), so local point (6, 6) lies
// on P.
void TPixShadowCursor::MoveTo(TPoint P)
{
  const int size = 2 * ArmLen + LineWidth;
  SetBounds(P.X - ArmLen, P.Y - ArmLen, size, size);
}

// Must run after each change of ArmLen or LineWidth, since both the size and the mask derive from
// them. The top left corner stays put here, so the cross is centred on its point again only by the
// next MoveTo.
void TPixShadowCursor::UpdateRegion()
{
  const int size = 2 * ArmLen + LineWidth;
  SetBounds(Left(), Top(), size, size);
  if (!HandleAllocated()) return;
  QWidget* widget = Handle();
  const QRegion horz(0, ArmLen - Border, size, LineWidth + 2 * Border);
  const QRegion vert(ArmLen - Border, 0, LineWidth + 2 * Border, size);
  const QRegion centre(ArmLen, ArmLen, LineWidth, LineWidth);
  // The mask cuts the square down to a cross, so the picture stays visible between the arms, and
  // the hole in the middle leaves the marked pixel itself uncovered.
  widget->setMask(horz.united(vert).subtracted(centre));
}

void TPixShadowCursor::Raise()
{
  // The parent test keeps raise() from acting on a top-level window, where it would reorder whole
  // windows instead of siblings.
  if (HandleAllocated() && Handle()->parentWidget()) Handle()->raise();
}

void TPixShadowCursor::CreateWnd()
{
  TUiCustomControl::CreateWnd();
  if (QWidget* widget = Handle()) {
    // Mouse events pass through to the control below, so a shadow cursor lying over an image
    // doesn't interrupt that image's mouse moves.
    widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    widget->setAttribute(Qt::WA_NoSystemBackground);
  }
  UpdateRegion();
}

void TPixShadowCursor::DoChangeScale(int M, int D, bool ADpiChange)
{
  TUiCustomControl::DoChangeScale(M, D, ADpiChange);
  // ArmLen includes the white border at the arm's outer end, and Border itself isn't scaled. If 5
  // scales to 10 and Border is 1, ArmLen becomes 11.
  ArmLen = ScaleValue(this, 5) + Border;
  LineWidth = ScaleValue(this, 1);
  UpdateRegion();
}

// Paints four arms, first in white and then a narrower black bar on top, which leaves a white edge
// of Border pixels along the sides and the outer end. The order matters, as white painted last
// would hide the black. The arms stop at the centre square that the mask cuts out.
void TPixShadowCursor::DoPaint()
{
  QPainter* painter = Canvas().Painter();
  if (!painter) return;
  painter->save();
  auto restore = VtOnScopeExit([painter] { painter->restore(); });
  painter->setOpacity(Alpha);
  const int w = Width(), h = Height(), a = ArmLen, l = LineWidth, b = Border;
  // X2 and Y2 are exclusive, so neighbouring bars can share an edge value without overlapping.
  const auto fill = [painter](int X1, int Y1, int X2, int Y2, Qt::GlobalColor Color) {
    painter->fillRect(QRect(X1, Y1, X2 - X1, Y2 - Y1), Color);
  };
  fill(0, a - b, a, a + l + b, Qt::white);
  fill(w - a, a - b, w, a + l + b, Qt::white);
  fill(a - b, 0, a + l + b, a, Qt::white);
  fill(a - b, h - a, a + l + b, h, Qt::white);
  fill(b, a, a, a + l, Qt::black);
  fill(a + l, a, w - b, a + l, Qt::black);
  fill(a, b, a + l, a, Qt::black);
  fill(a, a + l, a + l, h - b, Qt::black);
}

// ---------------------------------------------------------------------------
// Pointer tracking

void TPixView::DetailsClear()
{
  for (TFile2Side side : {fsLeft, fsRight}) {
    for (auto& row : Details[side])
      for (TPixDetailsCell& cell : row) cell = {};
    if (DetailsInfoLbls[side]) DetailsInfoLbls[side]->SetCaption({});
    if (DetailsColorsPanels[side]) DetailsColorsPanels[side]->Invalidate();
  }
  if (DetailsLbl) DetailsLbl->SetVisible(false);
}

void TPixView::ImageMouseMove(void* Sender, TShiftState /*Shift*/, int X, int Y)
{
  if (!FParented) return;
  TPixSession* session = GetSession();
  const int paneIndex = PaneOf(Sender);
  const bool isImage = paneIndex >= 0 && Sender == Images[paneIndex];
  // The order of the tests matters: ScrollBoxes is indexed only after isImage has shown that
  // paneIndex isn't negative. A pane without width or height counts as not shown.
  const bool tracking = session && isImage && !JobRunning() && ScrollBoxes[paneIndex]->Width() > 0 &&
                        ScrollBoxes[paneIndex]->Height() > 0;
  if (!tracking) {
    for (TPixShadowCursor* shadow : ShadowCursors) shadow->SetVisible(false);
    DetailsClear();
    return;
  }
  const auto p = static_cast<TFileSide>(paneIndex);
  // The picture point and the fraction of the way through its enlarged pixel.
  const auto axis = [this, p](int V, double& F) {
    const std::int64_t c = ZoomReverseVal(p, V);
    const std::int64_t a = ZoomVal(p, c), b = ZoomVal(p, c + 1);
    // If picture point 10 covers 80 to 88 on screen and V is 83, F is 3 / 8 = 0.375. A point less
    // than two screen pixels wide has no inside to measure, so F is 0, which also avoids dividing
    // by zero.
    F = b - a >= 2 ? static_cast<double>(V - a) / static_cast<double>(b - a) : 0.0;
    return c;
  };
  double fx = 0, fy = 0;
  const std::int64_t cx = axis(X, fx), cy = axis(Y, fy);
  // The canvas is the common ground of the panes: every other pane and both detail grids convert
  // from this one point, so they all refer to the same place even where the pictures are offset.
  const TPoint canvas = PaneToCanvas(p, {static_cast<int>(cx), static_cast<int>(cy)});

  for (TFileSide q : PixPanes) {
    TPixShadowCursor* shadow = ShadowCursors[q];
    TUiScrollBox* box = ScrollBoxes[q];
    // The pane under the mouse already has the real pointer, so it gets no shadow.
    if (q == p || box->Width() <= 0 || box->Height() <= 0) {
      shadow->SetVisible(false);
      continue;
    }
    const TPoint pq = CanvasToPane(q, canvas);
    // Reverses axis for pane q, with that pane's own zoom. If the point covers 160 to 176 there
    // and F is 0.375, the result is 160 + 6 = 166. F stays below 1 and the product is rounded
    // down, so the shadow stays inside the enlarged pixel.
    const auto place = [this, q](std::int64_t C, double F) {
      const std::int64_t a = ZoomVal(q, C), b = ZoomVal(q, C + 1);
      return static_cast<int>(a + static_cast<std::int64_t>(std::floor(static_cast<double>(b - a) * F)));
    };
    const int ix = place(pq.X, fx), iy = place(pq.Y, fy);
    // Image to image panel coordinates: through the scroll box and its position.
    const TUiImage* image = Images[q];
    const TPoint at{box->Left() + image->Left() - box->HorzScrollBar().Position() + ix,
                    box->Top() + image->Top() - box->VertScrollBar().Position() + iy};
    // Moved before it is shown, so it doesn't appear for a moment at its old place.
    shadow->MoveTo(at);
    shadow->SetVisible(true);
    shadow->Raise();
  }

  bool any = false;
  {
    // One lock spans both sides, so the two grids and captions describe the same state of the
    // session.
    const std::scoped_lock lock(session->LockObject());
    for (TFile2Side side : {fsLeft, fsRight}) {
      TPixDetailsGrid& grid = Details[side];
      // Emptied first, because the loops below fill only cells that lie inside the picture; the
      // others must not keep pixels from the last position.
      for (auto& row : grid)
        for (TPixDetailsCell& cell : row) cell = {};
      std::string text;
      const TPixContent* con = session->GetCon(side);
      const TPixBitmap* bitmap = con ? con->Bitmap() : nullptr;
      if (bitmap) {
        const TPoint px = CanvasToPane(side, canvas);
        for (int dy = -4; dy <= 4; ++dy)
          for (int dx = -4; dx <= 4; ++dx) {
            const int x = px.X + dx, y = px.Y + dy;
            // Near an edge part of the grid stays invalid. With px.X at 2, dx of -4 and -3 give x
            // of -2 and -1, so the two left columns remain empty.
            if (x < 0 || y < 0 || x >= bitmap->Width() || y >= bitmap->Height()) continue;
            grid[dy + 4][dx + 4] = {con->GetPixels(x, y), true};
            any = true;
          }
        // The caption needs the centre pixel itself. Just outside the picture the grid can still
        // show neighbours while the caption is empty.
        if (const TPixDetailsCell& centre = grid[4][4]; centre.Valid)
          text = Format(VtLoadResString(SPixDetailsInfo), {px.X, px.Y, centre.Pixel.R, centre.Pixel.G, centre.Pixel.B,
                                                           centre.Pixel.A});
      }
      DetailsInfoLbls[side]->SetCaption(text);
      DetailsColorsPanels[side]->Invalidate();
    }
  }
  DetailsLbl->SetVisible(any);
}

void TPixView::DetailsColorsPanelPaint(void* Sender)
{
  auto* panel = static_cast<TUiPanel*>(Sender);
  // The panel's Tag holds its side, which lets one handler serve both panels.
  const auto side = static_cast<TFile2Side>(panel->Tag());
  if (side != fsLeft && side != fsRight) return;
  QPainter* painter = panel->Canvas().Painter();
  if (!painter) return;
  painter->save();
  auto restore = VtOnScopeExit([painter] { painter->restore(); });
  painter->setRenderHint(QPainter::Antialiasing, false);
  const int cw = ScaleValue(this, 10), ch = ScaleValue(this, 10);
  // Built once, at the first paint, and reused for every later cell.
  static const QImage stripes = StripePattern();
  // Painting reads the pixels that ImageMouseMove copied into Details, so it needs neither the
  // session nor its lock.
  const TPixDetailsGrid& grid = Details[side];
  for (int dy = 0; dy < 9; ++dy)
    for (int dx = 0; dx < 9; ++dx) {
      const TPixDetailsCell& cell = grid[dy][dx];
      if (!cell.Valid) continue;
      // One pixel less than the cell pitch, which leaves a gap between cells. At a pitch of 10,
      // cell 4 covers 40 to 48.
      const QRect r(dx * cw, dy * ch, cw - 1, ch - 1);
      // Any alpha below 255, even 254, shows stripes instead of the colour; the actual values
      // appear only in the caption.
      if (cell.Pixel.A == 255) {
        painter->fillRect(r, QColor(cell.Pixel.R, cell.Pixel.G, cell.Pixel.B));
      } else {
        painter->save();
        painter->setClipRect(r);
        // Starts the pattern at the cell's own corner, so that all striped cells look alike
        // wherever they lie.
        painter->setBrushOrigin(r.topLeft());
        painter->fillRect(r, QBrush(stripes));
        painter->restore();
      }
    }
  if (grid[4][4].Valid) {
    painter->setPen(QColor(0xC0, 0xC0, 0xC0));
    painter->setBrush(Qt::NoBrush);
    // A one pixel pen draws the right and bottom edges at x + width and y + height. At a pitch of
    // 10 the frame runs from 39 to 49, in the gaps around the centre cell, and covers none of its
    // colour.
    painter->drawRect(QRect(4 * cw - 1, 4 * ch - 1, cw, ch));
  }
}

// ---------------------------------------------------------------------------
// TPixTreeView

TPixTreeView::TPixTreeView(TPixView& AView, TPixMapTree& ATree) : TUiMapTreeView(&AView, ATree), FView(&AView)
{
  SetName("TagEditor");
  SetAlign(alClient);
  SetParent(AView.TagPanel);
  ColClickEnabled = true;
  if (auto* popup = dynamic_cast<TPopupMenu*>(AView.FindComponent("EditPopup"))) SetPopupMenu(popup);
  OnDblClick = VtMethod<&TPixView::TagEditorDblClick>(&AView);
  OnMouseWheel = VtMethod<&TPixView::TagEditorMouseWheel>(&AView);
  ColBeginUpdate();
  {
    // Ends the column update even if adding a column throws.
    auto end = VtOnScopeExit([this] { ColEndUpdate(); });
    // The order of the columns is a rule for the whole class: 0 holds the names, 1 the left side
    // and 2 the right, and other methods get the side as ACol - 1.
    SetColText(ColAdd(), VtLoadResString(SPixColTags));
    SetColIsVariable(0, true);
    SetColText(ColAdd(), VtLoadResString(SFileSideLeft));
    SetColText(ColAdd(), VtLoadResString(SFileSideRight));
    SetColIsVariable(2, true);
    ColAutoSize();
  }
}

// Dereferences without a test, so the view must have a session whenever the tree is asked for
// text, colours or segments.
TPixSession& TPixTreeView::Session() const { return *FView->GetSession(); }

void TPixTreeView::ColClick(int ACol)
{
  TUiMapTreeView::ColClick(ACol);
  if (ACol < 0) return;
  FView->SetCur(ACol == 0 ? fsCenter : ACol == 1 ? fsLeft : fsRight);
}

std::string TPixTreeView::GetColTextEx(PVtNode ANode, int ARow, int AHdr, int ACol, int AWidth)
{
  TPixMapTree& tree = Session().GetMap();
  if (ACol == 0) return tree.GetNames(ANode);
  // Only leaves have a value per side. A leaf that the side lacks gives an empty text, and every
  // other case falls through to the base class.
  if ((ACol == 1 || ACol == 2) && TVtMapTree::IsLeaf(ANode)) {
    const auto side = static_cast<TFile2Side>(ACol - 1);
    return tree.GetExists2(ANode, side) ? tree.GetStr(ANode, side) : std::string();
  }
  return TUiMapTreeView::GetColTextEx(ANode, ARow, AHdr, ACol, AWidth);
}

TVtSides TPixTreeView::GetSearchSides(PVtNode ANode)
{
  // Only the name is searched, so a match reports side 0 alone and values never count as hits.
  if (TagRowNameMatches(Session().GetMap().GetNames(ANode), SearchStr())) return TVtSides{0};
  return {};
}

TFileColorConditions TPixTreeView::GetConditions(PVtNode ANode, int ARow, int AHdr, int ACol)
{
  TFileColorConditions c;
  if (ARow == Cur().Row) c.Include(fcCur);
  if (GetDrawSelected(ANode, AHdr)) {
    c.Include(fcSel);
    if (UiIsWindowHighlighted(this)) c.Include(fcActive);
  }
  if (ARow % 2 == 1) c.Include(fcStripe);
  // An expanded node with children gets no change colours, because the rows below it carry their
  // own. The name column combines the changes of both sides.
  if (!TVtMapTree::Expanded(ANode) || TVtMapTree::IsLeaf(ANode)) {
    const TFileMods mods = Session().GetMap().GetMods2(ANode);
    if (ACol == 1 || ACol == 2) {
      FileColorConditionsUpdate(c, mods, static_cast<TFileInSide>(ACol - 1), false);
    } else if (ACol == 0) {
      FileColorConditionsUpdate(c, mods, fsLeft, false);
      FileColorConditionsUpdate(c, mods, fsRight, false);
    }
  }
  return c;
}

TUiDrawSegDynArray TPixTreeView::GetColSegs(PVtNode ANode, int ARow, int AHdr, int ACol)
{
  if ((ACol != 1 && ACol != 2) || !TVtMapTree::IsLeaf(ANode)) return {};
  const auto side = static_cast<TFile2Side>(ACol - 1);
  TPixMapTree& tree = Session().GetMap();
  // No segments for a missing value; DrawColPrep hatches that cell instead.
  if (!tree.GetExists2(ANode, side)) return {};
  return GetFileColors().GetSegs(tree.GetSegs2(ANode, side), GetConditions(ANode, ARow, AHdr, ACol), PixTagFontIndex);
}

void TPixTreeView::DrawColPrep(PVtNode ANode, int ARow, int AHdr, int ACol)
{
  TUiMapTreeView::DrawColPrep(ANode, ARow, AHdr, ACol);
  const TFileColors& colors = GetFileColors();
  const TFileColorConditions c = GetConditions(ANode, ARow, AHdr, ACol);
  TCanvas& canvas = Body().Canvas();
  canvas.Brush().SetColor(colors.GetBGColor(c, -1));
  // The max keeps a negative ACol from turning into a negative side.
  if (ACol == 0 || Session().GetMap().GetExists2(ANode, static_cast<TFile2Side>(std::max(ACol - 1, 0)))) {
    canvas.Font().SetColor(colors.GetFGColor(c, -1));
    canvas.Font().SetStyle(colors.GetFontStyle(c, PixTagFontIndex, -1));
  } else {
    // A value the side lacks: hatched, in the diagonal colour.
    canvas.Brush().SetStyle(bsBDiagonal);
    canvas.Font().SetColor(colors.GetDiagonalColor(c, false, -1));
  }
}

void TPixTreeView::TrackEnd()
{
  TUiMapTreeView::TrackEnd();
  TPixSession& session = Session();
  session.GetState().SetNameColWidth(ColWidth(0));
  // The ratio is in thousandths of the width returned by TagColWidth: 300 of 1200 gives 250. It is
  // kept in the view in any case and saved only if the preference asks for it.
  FView->TagLeftRatio = ColWidth(1) * 1000 / FView->TagColWidth();
  if (GetDvPrefs().Bools(TDvPrefs::ipFileUseLeftRatio))
    if (TPixViewState* state = FView->PixViewState()) {
      state->SetInts(TPixViewState::ipTagLeftRatio, FView->TagLeftRatio);
      state->Save(true);
    }
}

void TPixTreeView::NotifyEx(TUiTreeChangedNeed ANeed)
{
  TUiMapTreeView::NotifyEx(ANeed);
  switch (ANeed) {
    case tneedCur: FView->TagEditorCurChanged(); break;
    case tneedTopItem: break;
    case tneedSel: FView->EnableControls(); break;
  }
}

void TPixTreeView::SearchStrChanged() { TagSearchStatus(FView->StatusBar, SearchStr()); }

// ---------------------------------------------------------------------------
// The view's tree handlers

void TPixView::TagEditorCurChanged()
{
  TPixSession* session = GetSession();
  if (!session || !TagEditor) return;
  // The user moved while the job runs: the stored place is no longer wanted.
  if (JobRunning()) PosClear();
  PVtNode node = TagEditor->Cur().Node;
  std::string text;
  if (node && TVtMapTree::IsLeaf(node)) {
    // Held only while the statistics are read; the text is a copy, so the status bar is updated
    // without the lock.
    const std::scoped_lock lock(session->LockObject());
    text = StatToStr(session->GetMap().GetStat2(node));
  }
  // Also runs with an empty text, which clears the panel when the current row isn't a leaf.
  if (StatusBar && StatusBar->Panels().Count() > 1) StatusBar->Panels().Items(1)->SetText(text);
  EnableControls();
}

void TPixView::TagEditorMouseWheel(void* /*Sender*/, TShiftState Shift, int WheelDelta, TPoint /*MousePos*/,
                                   bool& Handled)
{
  // Handled is only ever set to true, so a value set earlier by the caller survives when the wheel
  // didn't change the font.
  if (TagFontWheel(*this, TagEditor, Shift, WheelDelta)) Handled = true;
}

void TPixView::TagEditorDblClick(void* /*Sender*/)
{
  TPixSession* session = GetSession();
  if (!session || !TagEditor) return;
  PVtNode node = TagEditor->Cur().Node;
  if (!node) return;
  bool picture = false;
  {
    // The inner block releases the lock before the comparison is opened, so it isn't held by this
    // method during that call.
    const std::scoped_lock lock(session->LockObject());
    picture = session->GetMap().GetIsPicture(node);
  }
  TagOpenValueComparison(*this, session->GetMap(), node, picture, &TPixCompareView::ClassRec);
}
