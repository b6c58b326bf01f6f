/*
 * Shows one picture of a comparison scaled to the screen and switches between its panes. Indicator
 * clicks, menu choices and arrow keys all end in SideClick, which records the pane and lets
 * SideChanged fetch a copy of its bitmap under the session's lock. PlaceImage then derives zoom
 * and position, and painting works from the copy alone; a resize repeats only the placing. Session
 * and pane must be set before the dialog is shown, because the show event already reads them.
 */
#include "DlgPixFullScreen.h"

#include "LclMenus.h"
#include "PixColors.h"
#include "PixSession.h"
#include "UiImgList.h"
#include "UiMenus.h"
#include "UiPanels.h"
#include "UiUtils.h"
#include "VtScopeGuard.h"

#include <QPainter>

#include <algorithm>
#include <mutex>

namespace {

constexpr TColor FullScreenColor = 0x232E2E;
constexpr TColor IndicatorColor = 0xF9F9F9;
constexpr TColor IndicatorShownColor = 0xF1CDA8;

}  // namespace

// The tighter of the two ratios wins, rounded down. A 4000 x 3000 picture in a 1920 x 1080 area
// gives 1080 * 100 / 3000 = 36 and 1920 * 100 / 4000 = 48, so 36. A 640 x 480 picture gives 225
// and 300 and is held at 100.
std::int32_t PixFullScreenZoom(std::int32_t AW, std::int32_t AH, std::int32_t W, std::int32_t H)
{
  if (W <= 0 || H <= 0) return 100;
  // The products are 64-bit because a side times 100 can exceed 32 bits. A negative area counts as
  // 0 and so ends at 1 per cent.
  const std::int64_t z = std::min(std::int64_t{std::max(AH, 0)} * 100 / H, std::int64_t{std::max(AW, 0)} * 100 / W);
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(z, 1, 100));
}

TPixFullScreenDialog::TPixFullScreenDialog(TComponent* AOwner) : TDvDialog(AOwner)
{
  Design([this] {
    SetName("PixFullScreenDialog");
    SetPixelsPerInch(96);
    SetBorderStyle(bsNone);
    SetClientWidth(448);
    SetClientHeight(448);
    SetColor(FullScreenColor);
    OnShow = VtMethod<&TPixFullScreenDialog::FormShow>(this);
    OnResize = VtMethod<&TPixFullScreenDialog::FormResize>(this);
    OnShortCut = VtMethod<&TPixFullScreenDialog::FormShortCut>(this);

    Image = new TUiImage(this);
    Image->SetName("Image");
    Image->SetBounds(0, 0, 0, 0);
    Image->OnPaint = VtMethod<&TPixFullScreenDialog::ImagePaint>(this);
    Image->SetParent(this);

    Popup = new TUiPopupMenu(this);
    Popup->SetName("Popup");
    // Key 0 makes an item without a shortcut; ExitItem starts that way and gets its key in
    // ShowModalAsyncEx.
    const auto item = [this](const char* Name, std::uint16_t Key) {
      auto* menuItem = new TUiMenuItem(this);
      menuItem->SetName(Name);
      if (Key) menuItem->SetShortCut(ShortCut(Key, {}));
      Popup->Items()->Add(menuItem);
      return menuItem;
    };
    LeftItem = item("LeftItem", VK_LEFT);
    RightItem = item("RightItem", VK_RIGHT);
    CenterItem = item("CenterItem", VK_DOWN);
    auto* separator = new TUiSeparatorItem(this);
    Popup->Items()->Add(separator);
    ExitItem = item("ExitItem", 0);
    for (TUiMenuItem* i : {LeftItem, RightItem, CenterItem}) i->OnClick = VtMethod<&TPixFullScreenDialog::SideClick>(this);
    ExitItem->OnClick = VtMethod<&TPixFullScreenDialog::ExitClick>(this);
    SetPopupMenu(Popup);

    const auto indicator = [this](const char* Name, int X, int Y) {
      auto* panel = new TUiPanel(this);
      panel->SetName(Name);
      panel->SetCaption({});
      panel->SetBevelOuter(bvNone);
      panel->SetParentBackground(false);
      panel->SetBounds(X, Y, 8, 8);
      panel->SetColor(IndicatorColor);
      panel->SetShowHint(true);
      panel->OnClick = VtMethod<&TPixFullScreenDialog::SideClick>(this);
      panel->SetParent(this);
      return panel;
    };
    LeftPanel = indicator("LeftPanel", 8, 8);
    RightPanel = indicator("RightPanel", 24, 8);
    CenterPanel = indicator("CenterPanel", 16, 16);
  });
  LeftItem->SetCaption(VtLoadResString(SPixShowLeft));
  RightItem->SetCaption(VtLoadResString(SPixShowRight));
  CenterItem->SetCaption(VtLoadResString(SPixShowDifference));
  ExitItem->SetCaption(VtLoadResString(SPixExitFullScreen));
  LeftPanel->SetHint(VtLoadResString(SPixShowLeft));
  RightPanel->SetHint(VtLoadResString(SPixShowRight));
  CenterPanel->SetHint(VtLoadResString(SPixShowDifference));
}

TPixFullScreenDialog* TPixFullScreenDialog::ShowModalAsyncEx(TComponent* AOwner, TPixSession& Session,
                                                            TFileSide Pane, TShortCut ExitShortCut)
{
  auto* dialog = new TPixFullScreenDialog(AOwner);
  dialog->Autorelease();
  // Only a pointer is kept, so the session has to outlive the dialog.
  dialog->FSession = &Session;
  // Sides ordered after fsCenter have no pane here and fall back to the difference picture.
  dialog->FPane = Pane > fsCenter ? fsCenter : Pane;
  dialog->FExitShortCut = ExitShortCut;
  dialog->ExitItem->SetShortCut(ExitShortCut);
  dialog->ShowModalAsync(TVtModalResultProc{});
  return dialog;
}

void TPixFullScreenDialog::FormShow(void* /*Sender*/)
{
  SetWindowState(wsFullScreen);
  SideChanged();
}

void TPixFullScreenDialog::FormResize(void* /*Sender*/) { PlaceImage(); }

void TPixFullScreenDialog::SideClick(void* Sender)
{
  // A sender that is neither left nor right means the centre, which covers both CenterPanel and
  // CenterItem.
  TFileSide pane = fsCenter;
  if (Sender == LeftPanel || Sender == LeftItem) pane = fsLeft;
  else if (Sender == RightPanel || Sender == RightItem) pane = fsRight;
  if (pane == FPane) return;
  FPane = pane;
  SideChanged();
}

void TPixFullScreenDialog::ExitClick(void* /*Sender*/) { Close(); }

void TPixFullScreenDialog::FormShortCut(void* /*Sender*/, std::uint16_t Key, TShiftState Shift, bool& Handled)
{
  // Drops everything but the modifier keys, so other shift states cannot spoil the comparisons
  // below.
  const TShiftState mods = Shift * TShiftState{ssShift, ssCtrl, ssAlt, ssMeta};
  if ((Key == VK_ESCAPE || Key == VK_RETURN) && mods.Empty()) {
    Handled = true;
    Close();
    return;
  }
  // Tested before the arrow keys, so an exit shortcut on a plain arrow closes the window instead
  // of changing the pane. Zero means that there is no such shortcut.
  if (FExitShortCut && ShortCut(Key, mods) == FExitShortCut) {
    Handled = true;
    Close();
    return;
  }
  if (!mods.Empty()) return;
  TUiMenuItem* item = Key == VK_LEFT ? LeftItem : Key == VK_RIGHT ? RightItem : Key == VK_DOWN ? CenterItem : nullptr;
  if (!item) return;
  Handled = true;
  SideClick(item);
}

void TPixFullScreenDialog::SideChanged()
{
  LeftPanel->SetColor(FPane == fsLeft ? IndicatorShownColor : IndicatorColor);
  RightPanel->SetColor(FPane == fsRight ? IndicatorShownColor : IndicatorColor);
  CenterPanel->SetColor(FPane == fsCenter ? IndicatorShownColor : IndicatorColor);
  // Cleared first, so a running job, a missing side or an empty bitmap leaves a blank pane instead
  // of the previous picture.
  FPicture = {};
  FCheckerboard = false;
  if (FSession && FSession->JobStatus() != jcsRunning) {
    // Held to the end of this block, until the pixels are copied; PlaceImage runs after its
    // release.
    const std::scoped_lock lock(FSession->LockObject());
    const TPixBitmap* bitmap = nullptr;
    bool transparent = false;
    if (FPane == fsCenter) {
      bitmap = FSession->GetMap().DiffBitmap();
    } else if (const TPixContent* con = FSession->GetCon(FPane)) {
      const bool icon = con->GraphicReader() == PixIconReader();
      transparent = con->GetTransparent() && !icon;
      bitmap = transparent && con->Graphic() ? con->Graphic() : con->Bitmap();
      // The board is painted beneath the picture, so it shows only through transparent pixels.
      FCheckerboard = GetPixColors().ShowCheckerboard() && !icon && con->Graphic();
    }
    if (bitmap && !bitmap->Empty()) {
      auto* bits = const_cast<TPixBitmap*>(bitmap)->Bits();
      // This image merely borrows the session's memory. Both convertToFormat, which changes the
      // format here, and copy allocate new pixels; assigning the view itself would keep the
      // borrowed pointer.
      const QImage view(bits, bitmap->Width(), bitmap->Height(), bitmap->Stride(),
                        transparent ? QImage::Format_ARGB32 : QImage::Format_RGB32);
      // A private copy: the session's bitmaps may be rebuilt while it shows.
      FPicture = transparent ? view.convertToFormat(QImage::Format_ARGB32_Premultiplied) : view.copy();
    }
  }
  PlaceImage();
}

void TPixFullScreenDialog::PlaceImage()
{
  // OnResize is bound before Image is created in the constructor, so a resize in between would
  // arrive here without one.
  if (!Image) return;
  const int w = FPicture.width(), h = FPicture.height();
  FZoom = PixFullScreenZoom(ClientWidth(), ClientHeight(), w, h);
  // Continuing the 4000 x 3000 example at 36 per cent: 1440 x 1080, placed at x = (1920 - 1440) /
  // 2 = 240 and y = 0. Without a picture both sides are 0.
  const int W = static_cast<int>(std::int64_t{w} * FZoom / 100), H = static_cast<int>(std::int64_t{h} * FZoom / 100);
  Image->SetBounds((ClientWidth() - W) / 2, (ClientHeight() - H) / 2, W, H);
  Image->Invalidate();
}

void TPixFullScreenDialog::ImagePaint(void* /*Sender*/)
{
  QPainter* painter = Image->Canvas().Painter();
  if (!painter || FPicture.isNull()) return;
  painter->save();
  auto restore = VtOnScopeExit([painter] { painter->restore(); });
  const QRect target(0, 0, Image->Width(), Image->Height());
  if (FCheckerboard) {
    // Squares of 8 pixels: the light fill comes first, then dark squares go where column plus row
    // is even.
    const int a = 8;
    painter->fillRect(target, QColor(0x99, 0x99, 0x99));
    for (int y = 0; y * a < target.height(); ++y)
      for (int x = 0; x * a < target.width(); ++x)
        if ((x + y) % 2 == 0) painter->fillRect(QRect(x * a, y * a, a, a), QColor(0x66, 0x66, 0x66));
  }
  // Smoothing is needed only when the picture is scaled down.
  painter->setRenderHint(QPainter::SmoothPixmapTransform, FZoom != 100);
  painter->drawImage(target, FPicture);
}
