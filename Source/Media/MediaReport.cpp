/*
 * Two file-scope objects register the report while static initialization runs, one with the state
 * classes and one with the report scripts, so nothing here is called by name; script arguments go
 * to the tag report's functions.
 */
#include "MediaReport.h"

#include "DvPrefs.h"
#include "DvReportScript.h"
#include "MediaSession.h"
#include "VtPersistent.h"

constinit const TSessionReportStateClassRec TMediaReportState::ClassRec{
    VtClassRecInit<TMediaReportState>("TMediaReportState"), &TMediaCompareSession::ClassRec};

namespace {

const TPrefsClassRegistration<TMediaReportState> MediaReportStateRegistration(GetStateClasses());

const TReportScriptRegistration MediaReportScriptRegistration({
    .Kind = "media",
    .Commands = {"media-report", "mp3-report"},
    .StateClass = &TMediaReportState::ClassRec,
    .SessionClass = &MediaCompareSessionClass,
    .Init = TagReportScriptInit,
    .ParseArg = TagReportScriptParseArg,
});

}  // namespace
