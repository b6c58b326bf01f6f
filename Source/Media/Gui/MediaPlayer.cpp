/*
 * Plays one side's audio file from a button and a slider. The button goes through Invert, which
 * opens the file on first use and then toggles play and pause. The timer copies the player's time
 * to the slider, while TrackBarChange copies a moved slider back to the player. FPlayer being set
 * is what counts as open, so handlers test it before they act.
 */
#include "MediaPlayer.h"

#include "ActnMedia.h"
#include "DvImageNames.h"
#include "DvImages.h"
#include "DvMsgDlgs.h"
#include "LclTimer.h"
#include "UiButtons.h"
#include "UiComCtrls.h"
#include "UiImgList.h"
#include "VtFormat.h"
#include "VtStrProcs.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QEventLoop>
#include <QMediaDevices>
#include <QMediaPlayer>
#include <QTimer>
#include <QUrl>

#include <algorithm>

TMediaPlayer::TMediaPlayer(TComponent* AOwner) : TUiPanel(AOwner)
{
  SetCaption({});
  SetBevelOuter(bvNone);
  Btn = new TUiSpeedButton(this);
  Btn->SetName("Btn");
  Btn->SetBounds(0, 0, 23, 22);
  Btn->SetParent(this);
  Btn->SetEnabled(false);
  Btn->SetShowHint(true);
  if (ImageManager) Btn->SetImages(ImageManager->MainImages);
  ShowPlaying(false);
  Btn->OnClick = VtMethod<&TMediaPlayer::BtnClick>(this);
  SetHeight(Btn->Height());
  Timer = new TTimer(this);
  Timer->SetEnabled(false);
  Timer->SetOnTimer(VtMethod<&TMediaPlayer::TimerTimer>(this));
  TrackBar = new TUiTrackBar(this);
  TrackBar->SetName("TrackBar");
  TrackBar->SetBounds(Btn->Width() + 1, 0, 100, Btn->Height());
  TrackBar->SetShowSelRange(false);
  TrackBar->SetMax(0);
  TrackBar->SetTabStop(false);
  TrackBar->SetEnabled(false);
  TrackBar->SetParent(this);
  TrackBar->OnChange = VtMethod<&TMediaPlayer::TrackBarChange>(this);
}

TMediaPlayer::~TMediaPlayer()
{
  if (Timer) Timer->SetEnabled(false);
  OnPlayingChanged = {};
  // The player goes before the output it plays through. reset clears FPlayer before it deletes the
  // object, so a state change signalled during deletion finds no player.
  FPlayer.reset();
  FOutput.reset();
}

bool TMediaPlayer::Available()
{
  static const bool available = [] {
    QMediaPlayer probe;
    return probe.isAvailable();
  }();
  return available;
}

void TMediaPlayer::SetFileName(const std::string& Name)
{
  FFileName = Name;
  Btn->SetEnabled(!Name.empty());
}

bool TMediaPlayer::GetPlaying() const
{
  return FPlayer && FPlayer->playbackState() == QMediaPlayer::PlayingState;
}

// The player counts in milliseconds: 61,900 gives 61.
int TMediaPlayer::GetPosition() const { return FPlayer ? static_cast<int>(FPlayer->position() / 1000) : 0; }

bool TMediaPlayer::Open(int Position)
{
  Close();
  if (FFileName.empty() || !Available()) return false;
  // Both objects stay local until the media has loaded, so a failed return destroys them and
  // leaves the player closed.
  auto output = std::make_unique<QAudioOutput>();
  auto player = std::make_unique<QMediaPlayer>();
  player->setAudioOutput(output.get());
  // Loaded (with its duration) or failed, else the time runs out.
  QEventLoop wait;
  QTimer timeout;
  timeout.setSingleShot(true);
  const auto check = [&wait, p = player.get()] {
    const QMediaPlayer::MediaStatus status = p->mediaStatus();
    if (status == QMediaPlayer::InvalidMedia || p->error() != QMediaPlayer::NoError) wait.quit();
    else if ((status == QMediaPlayer::LoadedMedia || status == QMediaPlayer::BufferedMedia) && p->duration() > 0)
      wait.quit();
  };
  // The local event loop is the context object, so these connections end with it when Open
  // returns, although the player lives on.
  QObject::connect(player.get(), &QMediaPlayer::mediaStatusChanged, &wait, check);
  QObject::connect(player.get(), &QMediaPlayer::durationChanged, &wait, check);
  QObject::connect(player.get(), &QMediaPlayer::errorOccurred, &wait, [&wait] { wait.quit(); });
  QObject::connect(&timeout, &QTimer::timeout, &wait, &QEventLoop::quit);
  player->setSource(QUrl::fromLocalFile(QString::fromStdString(FFileName)));
  timeout.start(OpenTimeoutMs);
  check();
  if (timeout.isActive()) wait.exec(QEventLoop::ExcludeUserInputEvents);
  // The wait also ends on an error or when the time runs out, so the outcome is read from the
  // player itself.
  const bool loaded = player->error() == QMediaPlayer::NoError &&
                      (player->mediaStatus() == QMediaPlayer::LoadedMedia ||
                       player->mediaStatus() == QMediaPlayer::BufferedMedia);
  const qint64 duration = player->duration();
  if (!loaded || duration <= 0) return false;
  FOutput = std::move(output);
  FPlayer = std::move(player);
  // A button still showing pause means playing had not been ended by the button. Close disconnects
  // the player before stopping it, so its own stop does not come here.
  QObject::connect(FPlayer.get(), &QMediaPlayer::playbackStateChanged, FPlayer.get(), [this] {
    // The end of the media stops the player: the button follows.
    if (FPlayer && FPlayer->playbackState() == QMediaPlayer::StoppedState && Btn->ImageIndex() == imgMediaPause) {
      ShowPlaying(false);
      PlayingChanged();
      TrackBar->ChangePosition(0);
    }
  });
  TrackBar->SetEnabled(true);
  // Whole seconds again: a duration of 90,500 ms gives a maximum of 90.
  TrackBar->SetMax(static_cast<int>(duration / 1000));
  if (Position >= 0) {
    // A slider already at Position has no change to report, so the player is moved directly.
    if (TrackBar->Position() == Position) UpdatePosition();
    else TrackBar->ChangePosition(Position);
  }
  Timer->SetEnabled(true);
  return true;
}

void TMediaPlayer::Invert()
{
  // Opening with -1 skips the move to a position, and the same click then goes on to play.
  if (GetOpened() || Open(-1)) {
    if (GetPlaying()) {
      FPlayer->pause();
      ShowPlaying(false);
    } else {
      FPlayer->play();
      ShowPlaying(true);
    }
    PlayingChanged();
    return;
  }
  DvMessageDlgAsync(Owner(), Format(VtLoadResString(SMediaErrorPlaying), {FFileName}), mtError,
                    TMsgDlgButtons{mbOK}, TVtModalResultProc{});
}

void TMediaPlayer::Pause()
{
  if (FPlayer) FPlayer->pause();
}

void TMediaPlayer::Close()
{
  if (FPlayer) {
    // Must come before stop, or the stopped state would reach the handler that Open connected.
    FPlayer->disconnect();
    FPlayer->stop();
    // The source goes first: the backend lets go of the file.
    FPlayer->setSource({});
  }
  FPlayer.reset();
  FOutput.reset();
  Timer->SetEnabled(false);
  ShowPlaying(false);
  TrackBar->SetEnabled(false);
  // FPlayer is null by now, so a change reported from here makes TrackBarChange return at once.
  TrackBar->SetPosition(0);
}

void TMediaPlayer::BtnClick(void* /*Sender*/) { Invert(); }

void TMediaPlayer::TimerTimer(void* /*Sender*/)
{
  if (!FPlayer) return;
  // The slider shows the time of the previous tick, so the end is acted on one tick after the
  // slider reaches its maximum.
  if (TrackBar->Position() >= TrackBar->Max()) {
    if (GetPlaying()) FPlayer->pause();
    ShowPlaying(false);
    PlayingChanged();
    TrackBar->ChangePosition(0);
    return;
  }
  TrackBar->SetPosition(GetPosition());
}

void TMediaPlayer::TrackBarChange(void* /*Sender*/)
{
  if (!FPlayer) return;
  if (GetPlaying()) {
    // Invert toggles, so the player has to be paused first for the call to resume it at the new
    // position.
    FPlayer->pause();
    UpdatePosition();
    Invert();
  } else {
    UpdatePosition();
  }
}

void TMediaPlayer::UpdatePosition()
{
  // Widened before multiplying, as an int product would overflow beyond 2,147,483 seconds.
  if (FPlayer) FPlayer->setPosition(qint64{TrackBar->Position()} * 1000);
}

void TMediaPlayer::PlayingChanged()
{
  if (OnPlayingChanged) OnPlayingChanged(this);
}

void TMediaPlayer::DoResize()
{
  TUiPanel::DoResize();
  // The constructor creates the slider last, so a resize before that finds none. With its left
  // edge at 24, a strip 200 wide gives a slider of 176.
  if (TrackBar) TrackBar->SetWidth(std::max(1, Width() - TrackBar->Left()));
}

// The image doubles as state: the playback handler connected in Open reads it to tell whether
// playing was shown.
void TMediaPlayer::ShowPlaying(bool Playing)
{
  Btn->SetHint(Playing ? VtHint(VtLoadResString(SMediaPause), VtLoadResString(SMediaPauseLongHint))
                       : VtHint(VtLoadResString(SMediaPlay), VtLoadResString(SMediaPlayLongHint)));
  Btn->SetImageIndex(Playing ? imgMediaPause : imgMediaPlay);
}
