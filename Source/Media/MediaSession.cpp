/*
 * Describes the media sessions to the framework through constant class records and registers the
 * compare kind at program start. Both session records build on one shared kind description, which
 * ties a session to its state, rules, format, content and report classes; the compare record then
 * sets its own captions, images and state class on top. Registration happens in the constructor of
 * a namespace-scope constant and hands out addresses of the records.
 */
#include "MediaSession.h"

#include "MediaReport.h"
#include "VtPersistent.h"

// The title is passed as a function because the resource text is looked up at run time, while
// constinit requires the record itself to be a compile-time constant.
constinit const TFileFormatClassRec TMediaFormat::ClassRec{VtClassRecInit<TMediaFormat>("TMediaFormat"),
                                                           [] { return VtLoadResString(SMediaFormat); }};

constinit const TFileSessionStateClassRec TMediaSessionState::ClassRec{
    VtClassRecInit<TMediaSessionState>("TMediaSessionState"), true};
constinit const TFileSessionStateClassRec TMediaCompareSessionState::ClassRec{
    VtClassRecInit<TMediaCompareSessionState>("TMediaCompareSessionState"), true};

namespace {

constexpr TSessionClassInfo MediaSessionKindInfo()
{
  return TagSessionKindInfo()
      .SetStateClass(&TMediaSessionState::ClassRec)
      .SetRulesClass(&TMediaRules::ClassRec)
      .SetFormatClass(&TMediaFormat::ClassRec)
      .SetContentClass(FileContentClass<TMediaContent>())
      .SetReportStateClass(&TMediaReportState::ClassRec);
}

}  // namespace

constinit const TTagSessionClassRec TMediaSession::ClassRec{VtClassRecInit<TMediaSession>("TMediaSession"),
                                                            MediaSessionKindInfo(),
                                                            TagMapClass<TMediaMapTree>()};

// The record names itself as the compare session class. That works in a constant initializer
// because only its address is taken, not its contents.
constinit const TTagSessionClassRec TMediaCompareSession::ClassRec{
    VtClassRecInit<TMediaCompareSession>("TMediaCompareSession"),
    MediaSessionKindInfo()
        .SetCaption(SMediaCompareCaption)
        .SetShortCaption(SMediaCompareShortCaption)
        .SetLongHint(SMediaCompareLongHint)
        .SetTitleEn("Media Compare")
        .SetHomeImageIndex(4)
        .SetImageIndex(226)
        .SetStateClass(&TMediaCompareSessionState::ClassRec)
        .SetCompareSessionClass(&TMediaCompareSession::ClassRec),
    TagMapClass<TMediaMapTree>()};

std::string TMediaSession::GetOpenFilter() const
{
  return VtLoadResString(SMediaDesc) + "|*.flac;*.m4a;*.m4b;*.m4p;*.m4v;*.mp3;*.mp4;*.mpeg3;*.tag;*.wav";
}

namespace {

struct TMediaSessionRegistration {
  TMediaSessionRegistration()
  {
    GetFileFormatClasses().Add(&TMediaFormat::ClassRec);
    GetSessionClasses().Add(&TMediaCompareSession::ClassRec);
    MediaCompareSessionClass = &TMediaCompareSession::ClassRec;
  }
};
// Constructed during dynamic initialization; the constinit records above are complete before that.
const TMediaSessionRegistration MediaSessionRegistration;

}  // namespace
