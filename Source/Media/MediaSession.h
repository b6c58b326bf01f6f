// Media Compare: two audio files compared by their tags and their audio
// payload, a kind of the tag sessions (MediaCompareSessionClass).
#pragma once

#include "DvFileFormats.h"
#include "DvTagSession.h"
#include "MediaContent.h"
#include "MediaMap.h"
#include "MediaRules.h"

// Each resource pairs a lookup key with its text. As inline constexpr variables they can sit in a
// header that several sources include and still be one object.
inline constexpr TVtResourceString SMediaDesc{"mediasession.smediadesc", "Media files"};
inline constexpr TVtResourceString SMediaCompareCaption{"mediasession.smediacomparecaption", "&Media Compare"};
inline constexpr TVtResourceString SMediaCompareShortCaption{"mediasession.smediacompareshortcaption",
                                                             "Media Compare"};
inline constexpr TVtResourceString SMediaCompareLongHint{"mediasession.smediacomparelonghint",
                                                         "Visually compare media files to find differences."};
inline constexpr TVtResourceString SMediaFormat{"mediasession.smediaformat", "Media Format"};

// The file format of media sessions: a title and an image.
class TMediaFormat : public TVtPersistentOf<TMediaFormat, TBasicFileFormat> {
public:
  static const TFileFormatClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  std::int32_t ImageIndex() const override { return 203; }
};

class TMediaSessionState : public TVtPersistentOf<TMediaSessionState, TTagSessionState> {
public:
  static const TFileSessionStateClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

// Derives from the plain media state, so code written for TMediaSessionState takes this one as
// well.
class TMediaCompareSessionState : public TVtPersistentOf<TMediaCompareSessionState, TMediaSessionState> {
public:
  static const TFileSessionStateClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

class TMediaSession : public TVtPersistentOf<TMediaSession, TTagSession> {
public:
  static const TTagSessionClassRec ClassRec;
  // Passes this class's own record to the protected constructor, which lets a descendant supply a
  // different record through the same path.
  explicit TMediaSession(TVtPersistent* AOwner = nullptr) : TMediaSession(ClassRec, AOwner) {}

  // The cast is unchecked: it relies on the kind description naming TMediaContent as the content
  // class. A null content stays null through the cast.
  TMediaContent* GetCon(TFileSide Side) const { return static_cast<TMediaContent*>(TTagSession::GetCon(Side)); }
  // Relies on the session records being built with TagMapClass<TMediaMapTree>; a record with
  // another map class would make this cast invalid.
  TMediaMapTree& GetMap() const { return static_cast<TMediaMapTree&>(Map()); }
  // Relies in the same way on TMediaRules being set as the rules class.
  TMediaRules& GetMediaRules() const { return static_cast<TMediaRules&>(GetRules()); }

  // Given without a dot, unlike the patterns of the filter.
  std::string GetOpenDefaultExt() const override { return "mp3"; }
  // "Media files|*.flac;*.m4a;..."
  std::string GetOpenFilter() const override;

protected:
  // For descendants: Class must describe the most derived type, since the typed accessors above
  // depend on the classes it names.
  TMediaSession(const TTagSessionClassRec& Class, TVtPersistent* AOwner) : TVtPersistentOf(Class, AOwner) {}
};

// The registered kind.
class TMediaCompareSession : public TVtPersistentOf<TMediaCompareSession, TMediaSession> {
public:
  static const TTagSessionClassRec ClassRec;
  explicit TMediaCompareSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
};
