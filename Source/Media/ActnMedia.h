// The commands of the media views: the media module (TMediaActions) over the
// file commands, its comparison kind (TMediaCompareActions, answering the
// Media Compare session class) and that kind's command store
// (TMediaCompareCommands). Handlers are bound by name: the command's name
// without "Action" followed by "Execute" (the media view's).
#pragma once

#include "ActnFile.h"
#include "DvSessions.h"

// The captions and long hints the media view and its players switch between.
inline constexpr TVtResourceString SMediaPlay{"actnmedia.splay", "P&lay"};
inline constexpr TVtResourceString SMediaPlayLongHint{"actnmedia.splaylonghint", "Plays audio track."};
inline constexpr TVtResourceString SMediaPause{"actnmedia.spause", "Pa&use"};
inline constexpr TVtResourceString SMediaPauseLongHint{"actnmedia.spauselonghint", "Pauses audio track."};
inline constexpr TVtResourceString SMediaPlay2{"actnmedia.splay2", "Play &Both"};
inline constexpr TVtResourceString SMediaPlay2LongHint{"actnmedia.splay2longhint", "Plays both audio tracks."};
inline constexpr TVtResourceString SMediaPause2{"actnmedia.spause2", "Pause &Both"};
inline constexpr TVtResourceString SMediaPause2LongHint{"actnmedia.spause2longhint", "Pauses both audio tracks."};
inline constexpr TVtResourceString SMediaIsSig{"actnmedia.sissig", "\"%s\" Is I&mportant"};
inline constexpr TVtResourceString SMediaDetailsHide{"actnmedia.sdetailshide", "&Hide Details"};
inline constexpr TVtResourceString SMediaDetailsHideLongHint{"actnmedia.sdetailshidelonghint",
                                                             "Hides details panel."};

class TMediaActions : public TFileActions {
public:
  TMediaActions();
};

class TMediaCompareActions : public TMediaActions {
public:
  TSessionClass SessionClass() const override;
};

class TMediaCompareCommands : public TVtPersistentOf<TMediaCompareCommands, TViewCommands> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TActionsFactory ActionsClass() const override;
};
