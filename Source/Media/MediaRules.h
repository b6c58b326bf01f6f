// The media comparison's vocabulary and rules.
//
// A media side's tag tree has two keys: keyTagVal ("Metadata") holds every
// tag value read from the file, one value tag per TMediaTagVal; keyTagNon
// ("Audio") holds one value, nonData, the size of the bytes that belong to no
// tag (the audio payload). MediaTagVals names each value tag: its identifier
// (stored keys: Identifier + "Sig"), its display name and the ID3v2 frame,
// Vorbis comment field and MP4 atom read into it (empty: none; MP4 names are
// the atom's four bytes, "\xA9" for the copyright sign).
//
// TMediaRules gives that vocabulary to the per-tag importance table of
// TTagRules (every pair important by default).
#pragma once

#include "DvTagSession.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

enum TMediaTagKey : std::uint8_t { keyTagVal = 0, keyTagNon = 1 };
enum TMediaTagNon : std::uint8_t { nonData = 0 };
// Which container supplied a side's values.
enum TMediaTagKind : std::uint8_t { tagNone, tagFlac, tagID3v1, tagID3v22, tagID3v23, tagID3v24, tagMP4 };

enum TMediaTagVal : std::uint8_t {
  valTitle = 0,
  valArtist,
  valAlbum,
  valGenre,
  valTrackNum,
  valTrackTotal,
  valRecordingDate,
  valRecordingDayMonth,
  valRecordingYear,
  valRecordingTime,
  valRecordingDates,
  valReleaseDate,
  valAdvisory,
  valAlbumArtist,
  valAlbumArtistSortAs,
  valAlbumSortAs,
  valArtistSortAs,
  valArtistUrl,
  valAudioFileUrl,
  valAudioSourceUrl,
  valBPM,
  valComment,
  valCommercialInfoUrl,
  valCompilation,
  valComposer,
  valComposerSortAs,
  valConductor,
  valContact,
  valContentGroup,
  valCopyright,
  valCopyrightUrl,
  valDescription,
  valDiscNum,
  valDiscSubtitle,
  valDiscTotal,
  valEncodedBy,
  valEncoder,
  valEncodingDate,
  valEncodingSettings,
  valFileOwner,
  valFileType,
  valGaplessPlayback,
  valGrouping,
  valHDVideo,
  valInvolvedPeople,
  valISRC,
  valKey,
  valLanguage,
  valLength,
  valLicense,
  valLocation,
  valLyricist,
  valLyrics,
  valMediaType,
  valMediaTypeID,
  valMixArtist,
  valMood,
  valMovement,
  valMovementNum,
  valMovementTotal,
  valMusicianCredits,
  valOrganization,
  valOrigAlbum,
  valOrigArtist,
  valOrigFilename,
  valOrigLyricist,
  valOrigReleaseDate,
  valOrigReleaseYear,
  valOwner,
  valOwnership,
  valPaymentUrl,
  valPerformer,
  valPlayCounter,
  valPlaylistDelay,
  valPodcast,
  valPodcastCategory,
  valPodcastDescription,
  valPodcastID,
  valPodcastKeyword,
  valPodcastUrl,
  valProducedNotice,
  valPublisher,
  valPublisherUrl,
  valPurchaseAccount,
  valPurchaseCatalogID,
  valPurchaseDate,
  valRadioStation,
  valRadioStationOwner,
  valRadioStationUrl,
  valRating,
  valShowMovement,
  valSize,
  valSubtitle,
  valTaggingDate,
  valTermsOfUse,
  valTitleSortAs,
  valTVEpisode,
  valTVEpisodeNum,
  valTVNetwork,
  valTVSeasonNum,
  valTVShow,
  valTVShowSortAs,
  valUserText,
  valUserUrl,
  valVersion,
  valWork,
  valAudioEncrypt,
  valEncryptReg,
  valGeneralObj,
  valGroupReg,
  valPicture,
  valPrivate,
  valUniqueFileID,
  valOther
};
inline constexpr int MediaTagValHigh = valOther;

struct TMediaTagValRec {
  std::string_view Identifier;
  TVtResourceString Name;
  std::string_view Id3v2;
  std::string_view Flac;
  std::string_view Mp4;
};
extern const std::array<TMediaTagValRec, MediaTagValHigh + 1> MediaTagVals;

inline constexpr TVtResourceString SMediaKeyVal{"mediarules.skeyval", "Metadata"};
inline constexpr TVtResourceString SMediaKeyNon{"mediarules.skeynon", "Audio"};
inline constexpr TVtResourceString SMediaNonData{"mediarules.snondata", "Data"};

// The value tag an ID3v2 frame (2.3/2.4 identifier), a Vorbis comment name
// (upper case; also with the table's blanks removed, then the aliases) or an
// MP4 atom name is read into; valOther when none is.
TMediaTagVal MediaTagOfId3v2(std::string_view FrameId);
TMediaTagVal MediaTagOfFlac(std::string_view Name);
TMediaTagVal MediaTagOfMp4(std::string_view AtomName);
// The display name of a value tag ("Other" for valOther).
std::string MediaTagValName(int ValTag);

class TMediaRules : public TVtPersistentOf<TMediaRules, TTagRules> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TMediaRules(TVtPersistent* AOwner = nullptr);

  // "NonTagSig" for keyTagNon, else the value's identifier + "Sig".
  std::string Ids(int KeyTag, int ValTag) const override;
  int KeyHigh() const override { return keyTagNon; }
  // Value tag -1: the key's name.
  std::string NameStrs(int KeyTag, int ValTag) const override;
  // 113 for keyTagVal, 0 for keyTagNon, -1 for any other key.
  int ValHigh(int KeyTag) const override;
};
