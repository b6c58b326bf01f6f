// The full-screen window of a picture comparison: one pane's picture (left,
// right or the difference picture) fitted into the whole screen, never
// enlarged, centred on the dark background; three small indicators at the
// top left (two squares above, one below between them, like the view's
// panes) and a popup menu pick the pane, the arrow keys too (Left, Right,
// Down); Escape, Return and the view's full-screen key leave it. A frameless
// top-level window covering the current screen, never a sheet. The picture
// is a private copy taken under the session's lock while no job runs.
#pragma once

#include "DvDialogs.h"
#include "DvSessions.h"
#include "LclTypes.h"

#include <QImage>

#include <cstdint>

class TPixSession;
class TUiImage;
class TUiMenuItem;
class TUiPanel;
class TUiPopupMenu;

inline constexpr TVtResourceString SPixShowLeft{"dlgpixfullscreen.sshowleft", "Show Left"};
inline constexpr TVtResourceString SPixShowRight{"dlgpixfullscreen.sshowright", "Show Right"};
inline constexpr TVtResourceString SPixShowDifference{"dlgpixfullscreen.sshowdifference", "Show Difference"};
inline constexpr TVtResourceString SPixExitFullScreen{"dlgpixfullscreen.sexitfullscreen", "Exit Full Screen"};

// The zoom of a W x H picture in an AW x AH area: the largest per cent at
// which it fits, at most 100 and at least 1; 100 without a picture.
std::int32_t PixFullScreenZoom(std::int32_t AW, std::int32_t AH, std::int32_t W, std::int32_t H);

class TPixFullScreenDialog : public TDvDialog {
public:
  explicit TPixFullScreenDialog(TComponent* AOwner);

  // Shows a dialog for Pane of Session that frees itself when closed;
  // ExitShortCut also closes it. Returns at once.
  static TPixFullScreenDialog* ShowModalAsyncEx(TComponent* AOwner, TPixSession& Session, TFileSide Pane,
                                                TShortCut ExitShortCut);

  TUiImage* Image = nullptr;
  TUiPanel* LeftPanel = nullptr;
  TUiPanel* RightPanel = nullptr;
  TUiPanel* CenterPanel = nullptr;
  TUiPopupMenu* Popup = nullptr;
  TUiMenuItem* LeftItem = nullptr;
  TUiMenuItem* RightItem = nullptr;
  TUiMenuItem* CenterItem = nullptr;
  TUiMenuItem* ExitItem = nullptr;

  TFileSide Pane() const { return FPane; }
  // The zoom the picture is shown at.
  std::int32_t Zoom() const { return FZoom; }
  const QImage& Picture() const { return FPicture; }

  bool GetIsSheet() const override { return false; }

  void SideClick(void* Sender);
  void ExitClick(void* Sender);
  // Shows the pane's picture: indicators, picture and its place.
  void SideChanged();
  // Places the picture for the current client size.
  void PlaceImage();

private:
  void FormShow(void* Sender);
  void FormResize(void* Sender);
  void FormShortCut(void* Sender, std::uint16_t Key, TShiftState Shift, bool& Handled);
  void ImagePaint(void* Sender);

  TPixSession* FSession = nullptr;
  TFileSide FPane = fsCenter;
  TShortCut FExitShortCut = 0;
  QImage FPicture;
  bool FCheckerboard = false;
  std::int32_t FZoom = 100;
};
