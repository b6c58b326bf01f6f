// The player strip under each side's tag tree of the media view: a
// play/pause button and a position slider in whole seconds that play the
// side's audio file through Qt Multimedia (QMediaPlayer with a QAudioOutput).
// It plays the whole file as the backend decodes it, apart from the tag
// comparison.
//
// Closed (no player object; button on play; slider disabled at 0) -> open
// and paused (Open) -> playing (Invert) <-> paused (Invert, Pause, the end
// of the track) -> closed (Close, which the view does before a reload, a
// swap or its end, so no player holds a file the session removes). The file
// name changes only while closed, and only the sides' local read files are
// given to it.
//
// Open waits, processing events (no user input), at most OpenTimeoutMs for
// the backend to load the media or fail, so its answer is known on return.
// A file the backend cannot play, one of no duration or a missing backend
// leaves the player closed; Invert then reports "Unable to play %s.".
//
// Main thread only; the timer (1,000 ms) keeps the slider in step.
#pragma once

#include "UiPanels.h"
#include "VtClasses.h"

#include <memory>
#include <string>

class QAudioOutput;
class QMediaPlayer;
class TTimer;
class TUiSpeedButton;
class TUiTrackBar;

inline constexpr TVtResourceString SMediaErrorPlaying{"viewmedia.serrorplaying", "Unable to play %s."};

class TMediaPlayer : public TUiPanel {
public:
  static constexpr int OpenTimeoutMs = 5000;

  explicit TMediaPlayer(TComponent* AOwner);
  ~TMediaPlayer() override;

  TUiSpeedButton* Btn = nullptr;
  TUiTrackBar* TrackBar = nullptr;
  TTimer* Timer = nullptr;
  TNotifyEvent OnPlayingChanged;

  // Whether the audio backend loads (checked once).
  static bool Available();

  const std::string& FileName() const { return FFileName; }
  // The button is enabled exactly when Name is not empty.
  void SetFileName(const std::string& Name);
  bool GetOpened() const { return FPlayer != nullptr; }
  bool GetPlaying() const;
  // The current time in whole seconds (truncated); 0 while closed.
  int GetPosition() const;

  // Loads the file; with a duration the slider gets its whole seconds and,
  // for Position >= 0, the player moves there. False (and closed) when the
  // file cannot be played.
  bool Open(int Position);
  // Toggles playing, opening first when closed; a file that cannot be
  // opened shows "Unable to play %s." once and the button stays on play.
  void Invert();
  void Pause();
  void Close();

  void BtnClick(void* Sender);
  void TimerTimer(void* Sender);
  void TrackBarChange(void* Sender);
  void PlayingChanged();
  void DoResize() override;

private:
  // The button's hint and image for playing (pause shown) or not.
  void ShowPlaying(bool Playing);
  // The player's time := the slider's position in seconds.
  void UpdatePosition();

  std::string FFileName;
  std::unique_ptr<QAudioOutput> FOutput;
  std::unique_ptr<QMediaPlayer> FPlayer;
};
