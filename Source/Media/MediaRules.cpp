/*
 * Translates the tag names of three containers into one set of value tags, and those tags into
 * identifiers and display names. A single table indexed by TMediaTagVal serves both directions:
 * the MediaTagOf functions search one column and return the row's index, while MediaTagValName and
 * TMediaRules start from the index and read the text. A row has room for one name per container,
 * so further spellings are handled beside the table, by an alias list and two special cases. A
 * name found nowhere ends at valOther, which makes every lookup give a usable tag.
 */
#include "MediaRules.h"

#include "VtPersistent.h"

#include <algorithm>
#include <string>

const std::array<TMediaTagValRec, MediaTagValHigh + 1> MediaTagVals{{
    {"Title", {"mediarules.svaltitle", "Title"}, "TIT2", "TITLE", "\xA9" "nam"},
    {"Artist", {"mediarules.svalartist", "Artist"}, "TPE1", "ARTIST", "\xA9" "ART"},
    {"Album", {"mediarules.svalalbum", "Album"}, "TALB", "ALBUM", "\xA9" "alb"},
    {"Genre", {"mediarules.svalgenre", "Genre"}, "TCON", "GENRE", "\xA9" "gen"},
    {"TrackNum", {"mediarules.svaltracknum", "Track number"}, "TRCK", "TRACKNUMBER", "trkn"},
    {"TrackTotal", {"mediarules.svaltracktotal", "Track total"}, "", "TRACKTOTAL", ""},
    {"RecordingDate", {"mediarules.svalrecordingdate", "Recording date"}, "TDRC", "DATE", "\xA9" "day"},
    {"RecordingDayMonth", {"mediarules.svalrecordingdaymonth", "Recording day, month"}, "TDAT", "", ""},
    {"RecordingYear", {"mediarules.svalrecordingyear", "Recording year"}, "TYER", "YEAR", ""},
    {"RecordingTime", {"mediarules.svalrecordingtime", "Recording time"}, "TIME", "", ""},
    {"RecordingDates", {"mediarules.svalrecordingdates", "Recording dates"}, "TRDA", "", ""},
    {"ReleaseDate", {"mediarules.svalreleasedate", "Release date"}, "TDRL", "RELEASETIME", ""},
    {"Advisory", {"mediarules.svaladvisory", "Advisory"}, "", "ITUNESADVISORY", "rtng"},
    {"AlbumArtist", {"mediarules.svalalbumartist", "Album artist"}, "TPE2", "ALBUM ARTIST", "aART"},
    {"AlbumArtistSortAs", {"mediarules.svalalbumartistsortas", "Album artist sort as"}, "TSO2", "ALBUMARTISTSORT", "soaa"},
    {"AlbumSortAs", {"mediarules.svalalbumsortas", "Album sort as"}, "TSOA", "ALBUMSORT", "soal"},
    {"ArtistSortAs", {"mediarules.svalartistsortas", "Artist sort as"}, "TSOP", "ARTISTSORT", "soar"},
    {"ArtistUrl", {"mediarules.svalartisturl", "Artist webpage"}, "WOAR", "WWWARTIST", ""},
    {"AudioFileUrl", {"mediarules.svalaudiofileurl", "Audio file webpage"}, "WOAF", "WWWAUDIOFILE", ""},
    {"AudioSourceUrl", {"mediarules.svalaudiosourceurl", "Audio source webpage"}, "WOAS", "WWWAUDIOSOURCE", ""},
    {"BPM", {"mediarules.svalbpm", "Beats per minute"}, "TBPM", "BPM", "tmpo"},
    {"Comment", {"mediarules.svalcomment", "Comment"}, "COMM", "COMMENT", "\xA9" "cmt"},
    {"CommercialInfoUrl", {"mediarules.svalcommercialinfourl", "Commercial information webpage"}, "WCOM", "WWWCOMMERCIALINFO", ""},
    {"Compilation", {"mediarules.svalcompilation", "Compilation"}, "TCMP", "COMPILATION", "cpil"},
    {"Composer", {"mediarules.svalcomposer", "Composer"}, "TCOM", "COMPOSER", "\xA9" "wrt"},
    {"ComposerSortAs", {"mediarules.svalcomposersortas", "Composer sort as"}, "TSOC", "COMPOSERSORT", "soco"},
    {"Conductor", {"mediarules.svalconductor", "Conductor"}, "TPE3", "CONDUCTOR", "\xA9" "con"},
    {"Contact", {"mediarules.svalcontact", "Contact"}, "", "CONTACT", ""},
    {"ContentGroup", {"mediarules.svalcontentgroup", "Content group"}, "TIT1", "CONTENTGROUP", ""},
    {"Copyright", {"mediarules.svalcopyright", "Copyright"}, "TCOP", "COPYRIGHT", "cprt"},
    {"CopyrightUrl", {"mediarules.svalcopyrighturl", "Copyright webpage"}, "WCOP", "WWWCOPYRIGHT", ""},
    {"Description", {"mediarules.svaldescription", "Description"}, "", "DESCRIPTION", "desc"},
    {"DiscNum", {"mediarules.svaldiscnum", "Disc number"}, "TPOS", "DISCNUMBER", "disk"},
    {"DiscSubtitle", {"mediarules.svaldiscsubtitle", "Disc subtitle"}, "TSST", "DISCSUBTITLE", ""},
    {"DiscTotal", {"mediarules.svaldisctotal", "Disc total"}, "", "DISCTOTAL", ""},
    {"EncodedBy", {"mediarules.svalencodedby", "Encoded by"}, "TENC", "ENCODED BY", "\xA9" "enc"},
    {"Encoder", {"mediarules.svalencoder", "Encoder"}, "", "ENCODER", "\xA9" "too"},
    {"EncodingDate", {"mediarules.svalencodingdate", "Encoding date"}, "TDEN", "ENCODINGTIME", ""},
    {"EncodingSettings", {"mediarules.svalencodingsettings", "Encoding settings"}, "TSSE", "ENCODER SETTINGS", ""},
    {"FileOwner", {"mediarules.svalfileowner", "File owner"}, "TOWN", "FILEOWNER", ""},
    {"FileType", {"mediarules.svalfiletype", "File type"}, "TFLT", "FILETYPE", ""},
    {"GaplessPlayback", {"mediarules.svalgaplessplayback", "Gapless playback"}, "", "ITUNESGAPLESS", "pgap"},
    {"Grouping", {"mediarules.svalgrouping", "Grouping"}, "GRP1", "GROUPING", "\xA9" "grp"},
    {"HDVideo", {"mediarules.svalhdvideo", "HD video"}, "", "ITUNESHDVIDEO", "hdvd"},
    {"InvolvedPeople", {"mediarules.svalinvolvedpeople", "Involved people"}, "IPLS", "INVOLVED PEOPLE", ""},
    {"ISRC", {"mediarules.svalisrc", "ISRC"}, "TSRC", "ISRC", ""},
    {"Key", {"mediarules.svalkey", "Key"}, "TKEY", "INITIALKEY", ""},
    {"Language", {"mediarules.svallanguage", "Language"}, "TLAN", "LANGUAGE", ""},
    {"Length", {"mediarules.svallength", "Length"}, "TLEN", "LENGTH", ""},
    {"License", {"mediarules.svallicense", "License"}, "", "LICENSE", ""},
    {"Location", {"mediarules.svallocation", "Location"}, "", "LOCATION", ""},
    {"Lyricist", {"mediarules.svallyricist", "Lyricist"}, "TEXT", "LYRICIST", ""},
    {"Lyrics", {"mediarules.svallyrics", "Lyrics"}, "USLT", "LYRICS", "\xA9" "lyr"},
    {"MediaType", {"mediarules.svalmediatype", "Media type"}, "", "ITUNESMEDIATYPE", "stik"},
    {"MediaTypeID", {"mediarules.svalmediatypeid", "Media type identifier"}, "TMED", "MEDIATYPE", ""},
    {"MixArtist", {"mediarules.svalmixartist", "Mix artist"}, "TPE4", "MIXARTIST", ""},
    {"Mood", {"mediarules.svalmood", "Mood"}, "TMOO", "MOOD", ""},
    {"Movement", {"mediarules.svalmovement", "Movement"}, "MVNM", "MOVEMENTNAME", "\xA9" "mvn"},
    {"MovementNum", {"mediarules.svalmovementnum", "Movement number"}, "MVIN", "MOVEMENT", "\xA9" "mvi"},
    {"MovementTotal", {"mediarules.svalmovementtotal", "Movement total"}, "", "MOVEMENTTOTAL", "\xA9" "mvc"},
    {"MusicianCredits", {"mediarules.svalmusiciancredits", "Musician credits"}, "TMCL", "MUSICIANCREDITS", ""},
    {"Organization", {"mediarules.svalorganization", "Organization"}, "", "ORGANIZATION", ""},
    {"OrigAlbum", {"mediarules.svalorigalbum", "Original album"}, "TOAL", "ORIGINAL TITLE", ""},
    {"OrigArtist", {"mediarules.svalorigartist", "Original artist"}, "TOPE", "ORIGINAL ARTIST", ""},
    {"OrigFilename", {"mediarules.svalorigfilename", "Original filename"}, "TOFN", "ORIGINAL FILENAME", ""},
    {"OrigLyricist", {"mediarules.svaloriglyricist", "Original lyricist"}, "TOLY", "ORIGINAL LYRICIST", ""},
    {"OrigReleaseDate", {"mediarules.svalorigreleasedate", "Original release date"}, "TDOR", "ORIGINAL DATE", ""},
    {"OrigReleaseYear", {"mediarules.svalorigreleaseyear", "Original release year"}, "TORY", "ORIGINAL YEAR", ""},
    {"Owner", {"mediarules.svalowner", "Owner"}, "", "ITUNESOWNER", "ownr"},
    {"Ownership", {"mediarules.svalownership", "Ownership"}, "OWNE", "", ""},
    {"PaymentUrl", {"mediarules.svalpaymenturl", "Payment webpage"}, "WPAY", "WWWPAYMENT", ""},
    {"Performer", {"mediarules.svalperformer", "Performer"}, "", "PERFORMER", ""},
    {"PlayCounter", {"mediarules.svalplaycounter", "Play counter"}, "PCNT", "", ""},
    {"PlaylistDelay", {"mediarules.svalplaylistdelay", "Playlist delay"}, "TDLY", "", ""},
    {"Podcast", {"mediarules.svalpodcast", "Podcast"}, "PCST", "PODCAST", "pcst"},
    {"PodcastCategory", {"mediarules.svalpodcastcategory", "Podcast category"}, "TCAT", "PODCASTCATEGORY", "catg"},
    {"PodcastDescription", {"mediarules.svalpodcastdescription", "Podcast description"}, "TDES", "PODCASTDESC", "ldes"},
    {"PodcastID", {"mediarules.svalpodcastid", "Podcast identifier"}, "TGID", "PODCASTID", "egid"},
    {"PodcastKeyword", {"mediarules.svalpodcastkeyword", "Podcast keyword"}, "TKWD", "PODCASTKEYWORDS", "keyw"},
    {"PodcastUrl", {"mediarules.svalpodcasturl", "Podcast webpage"}, "WFED", "PODCASTURL", "purl"},
    {"ProducedNotice", {"mediarules.svalproducednotice", "Produced notice"}, "TPRO", "", ""},
    {"Publisher", {"mediarules.svalpublisher", "Publisher"}, "TPUB", "PUBLISHER", ""},
    {"PublisherUrl", {"mediarules.svalpublisherurl", "Publisher webpage"}, "WPUB", "WWWPUBLISHER", ""},
    {"PurchaseAccount", {"mediarules.svalpurchaseaccount", "Purchase account"}, "", "ITUNESACCOUNT", "apID"},
    {"PurchaseCatalogID", {"mediarules.svalpurchasecatalogid", "Purchase catalog identifier"}, "", "ITUNESCATALOGID", "cnID"},
    {"PurchaseDate", {"mediarules.svalpurchasedate", "Purchase date"}, "", "ITUNESPURCHASEDATE", "purd"},
    {"RadioStation", {"mediarules.svalradiostation", "Radio station"}, "TRSN", "NETRADIOSTATION", ""},
    {"RadioStationOwner", {"mediarules.svalradiostationowner", "Radio station owner"}, "TRSO", "NETRADIOOWNER", ""},
    {"RadioStationUrl", {"mediarules.svalradiostationurl", "Radio station webpage"}, "WORS", "WWWRADIOPAGE", ""},
    {"Rating", {"mediarules.svalrating", "Rating"}, "POPM", "RATING", "rate"},
    {"ShowMovement", {"mediarules.svalshowmovement", "Show movement"}, "", "SHOWMOVEMENT", "shwm"},
    {"Size", {"mediarules.svalsize", "Size"}, "TSIZ", "", ""},
    {"Subtitle", {"mediarules.svalsubtitle", "Subtitle"}, "TIT3", "SUBTITLE", ""},
    {"TaggingDate", {"mediarules.svaltaggingdate", "Tagging date"}, "TDTG", "TAGGINGTIME", ""},
    {"TermsOfUse", {"mediarules.svaltermsofuse", "Terms of use"}, "USER", "", ""},
    {"TitleSortAs", {"mediarules.svaltitlesortas", "Title sort as"}, "TSOT", "TITLESORT", "sonm"},
    {"TVEpisode", {"mediarules.svaltvepisode", "TV episode"}, "", "TVEPISODEID", "tven"},
    {"TVEpisodeNum", {"mediarules.svaltvepisodenum", "TV episode number"}, "", "TVEPISODE", "tves"},
    {"TVNetwork", {"mediarules.svaltvnetwork", "TV network"}, "", "TVNETWORK", "tvnn"},
    {"TVSeasonNum", {"mediarules.svaltvseasonnum", "TV season number"}, "", "TVSEASON", "tvsn"},
    {"TVShow", {"mediarules.svaltvshow", "TV show"}, "", "TVSHOW", "tvsh"},
    {"TVShowSortAs", {"mediarules.svaltvshowsortas", "TV show sort as"}, "", "TVSHOWSORT", "sosn"},
    {"UserText", {"mediarules.svalusertext", "User text"}, "TXXX", "", "----"},
    {"UserUrl", {"mediarules.svaluserurl", "User webpage"}, "WXXX", "WWW", ""},
    {"Version", {"mediarules.svalversion", "Version"}, "", "VERSION", ""},
    {"Work", {"mediarules.svalwork", "Work"}, "", "WORK", "\xA9" "wrk"},
    {"AudioEncrypt", {"mediarules.svalaudioencrypt", "Audio encryption"}, "AENC", "", ""},
    {"EncryptReg", {"mediarules.svalencryptreg", "Encryption method registration"}, "ENCR", "", ""},
    {"GeneralObj", {"mediarules.svalgeneralobj", "General encapsulated object"}, "GEOB", "", ""},
    {"GroupReg", {"mediarules.svalgroupreg", "Group identification registration"}, "GRID", "", ""},
    {"Picture", {"mediarules.svalpicture", "Picture"}, "APIC", "", "covr"},
    {"Private", {"mediarules.svalprivate", "Private"}, "PRIV", "", ""},
    {"UniqueFileID", {"mediarules.svaluniquefileid", "Unique file identifier"}, "UFID", "UNIQUEFILEID", ""},
    {"Other", {"mediarules.svalother", "Other"}, "", "", ""},
}};

namespace {

// A further Vorbis spelling of a tag whose row already holds a different one.
struct TMediaAlias {
  std::string_view Name;
  TMediaTagVal Tag;
};
// Names are compared as they stand, so they must be upper case here. The list is searched last, so
// an entry that equals a table name, with or without its blanks, would never be reached.
constexpr TMediaAlias FlacAliases[] = {
    {"DISC", valDiscNum},
    {"ITUNESCOMPILATION", valCompilation},
    {"ORIGALBUM", valOrigAlbum},
    {"ORIGARTIST", valOrigArtist},
    {"ORIGFILENAME", valOrigFilename},
    {"ORIGLYRICIST", valOrigLyricist},
    {"ORIGYEAR", valOrigReleaseYear},
    {"SETSUBTITLE", valDiscSubtitle},
    {"TOTALDISCS", valDiscTotal},
    {"TOTALTRACKS", valTrackTotal},
    {"TRACK", valTrackNum},
    {"UNSYNCEDLYRICS", valLyrics},
};

// Linear search of one column, which Field picks from a row; the first match wins, so a name given
// to two rows would find only the lower tag.
template <typename TField>
TMediaTagVal FindTag(std::string_view Name, TField Field)
{
  // Many rows have an empty field, meaning the container has no such name. Without this test an
  // empty ID3v2 name would match the first of them and come back as valTrackTotal.
  if (Name.empty()) return valOther;
  // The index converts straight to the tag because rows and enumerators share their order. The
  // valOther row is left out, being the result when nothing matches.
  for (int i = 0; i < valOther; ++i)
    if (Field(MediaTagVals[i]) == Name) return static_cast<TMediaTagVal>(i);
  return valOther;
}

// Compares with the blanks of the table's name skipped, but not those of Name: "ALBUM ARTIST" in
// the table equals "ALBUMARTIST", while a name with a blank in another place fails.
bool SameWithoutBlanks(std::string_view TableName, std::string_view Name)
{
  // Counts the characters of Name matched so far.
  std::size_t j = 0;
  for (const char c : TableName) {
    if (c == ' ') continue;
    // The length is tested first, so a Name that ends early, such as "ALBUM" against "ALBUM
    // ARTIST", is refused before anything past its end is read.
    if (j >= Name.size() || Name[j] != c) return false;
    ++j;
  }
  // Name must be used up too: "ENCODEDBYX" matches all nine letters of "ENCODED BY" but has one
  // left over. The test for an empty table name keeps two empty names from counting as equal.
  return !TableName.empty() && j == Name.size();
}

}  // namespace

// The match is exact and case-sensitive on the whole identifier. A three-character one such as
// "TT2" finds no row and gives valOther.
TMediaTagVal MediaTagOfId3v2(std::string_view FrameId)
{
  // The involved people row already holds "IPLS", the ID3v2.3 frame; "TIPL" is its 2.4 successor,
  // and without this line it would end up under valOther.
  if (FrameId == "TIPL") return valInvolvedPeople;
  return FindTag(FrameId, [](const TMediaTagValRec& R) { return R.Id3v2; });
}

// Three passes from strict to loose, each over its whole list before the next starts, so an exact
// name beats a looser match in an earlier row. "ORIGINAL TITLE" is found by the first pass,
// "ORIGINALTITLE" by the second and "ORIGALBUM" by the third, all as valOrigAlbum. No pass changes
// case, so the caller must pass upper case.
TMediaTagVal MediaTagOfFlac(std::string_view Name)
{
  TMediaTagVal tag = FindTag(Name, [](const TMediaTagValRec& R) { return R.Flac; });
  // An empty name has already come back as valOther, and the looser passes could not improve on
  // that.
  if (tag != valOther || Name.empty()) return tag;
  for (int i = 0; i < valOther; ++i)
    if (SameWithoutBlanks(MediaTagVals[i].Flac, Name)) return static_cast<TMediaTagVal>(i);
  for (const TMediaAlias& alias : FlacAliases)
    if (alias.Name == Name) return alias.Tag;
  return valOther;
}

TMediaTagVal MediaTagOfMp4(std::string_view AtomName)
{
  // The genre row holds the text atom, so the second genre atom is caught here; both give the same
  // tag.
  if (AtomName == "gnre") return valGenre;
  return FindTag(AtomName, [](const TMediaTagValRec& R) { return R.Mp4; });
}

// Takes an int, not the enum, so that callers can pass numbers outside the table, which give an
// empty string.
std::string MediaTagValName(int ValTag)
{
  // Tested before the table is used, so the label comes from the shared STagOther resource and not
  // from the name in the table's last row.
  if (ValTag == valOther) return VtLoadResString(STagOther);
  if (ValTag < 0 || ValTag > MediaTagValHigh) return {};
  return VtLoadResString(MediaTagVals[ValTag].Name);
}

// Constant initialization means the record is ready before any dynamic initializer runs, so static
// registrations elsewhere can use it in whatever order they run.
constinit const TVtPersistentClassRec TMediaRules::ClassRec = VtClassRec<TMediaRules>("TMediaRules");

// InitSigs is called here and not left to a base constructor because virtual calls reach this
// class's overrides only once its own constructor body runs. A class derived from this one would
// still get these versions during the call.
TMediaRules::TMediaRules(TVtPersistent* AOwner) : TVtPersistentOf(AOwner) { InitSigs(); }

// Builds the stored key, for example "TitleSig" for valTitle and "OtherSig" for valOther. Changing
// an Identifier in the table therefore changes the key, and settings kept under the old one are no
// longer found; display names can change freely.
std::string TMediaRules::Ids(int KeyTag, int ValTag) const
{
  // The audio key has one value, so ValTag is ignored, even when negative.
  if (KeyTag == keyTagNon) return "NonTagSig";
  // Guards the table index below; -1, which NameStrs takes as a request for the key's name, has no
  // identifier and gives an empty string.
  if (ValTag < 0 || ValTag > MediaTagValHigh) return {};
  // A string_view cannot be joined to a literal with +, hence the string made first.
  return std::string(MediaTagVals[ValTag].Identifier) + "Sig";
}

// Serves two questions, told apart by the sign of ValTag: NameStrs(keyTagVal, -1) gives "Metadata"
// and NameStrs(keyTagVal, 0) gives "Title", in their default texts. Unknown keys give an empty
// string in both cases.
std::string TMediaRules::NameStrs(int KeyTag, int ValTag) const
{
  // Must come first, since the audio test further down does not look at ValTag and would answer
  // "Data" where the key's name "Audio" is wanted.
  if (ValTag < 0) {
    if (KeyTag == keyTagVal) return VtLoadResString(SMediaKeyVal);
    if (KeyTag == keyTagNon) return VtLoadResString(SMediaKeyNon);
    return {};
  }
  if (KeyTag == keyTagNon) return VtLoadResString(SMediaNonData);
  // Values past the end of the table are left to MediaTagValName, which returns an empty string
  // for them.
  return KeyTag == keyTagVal ? MediaTagValName(ValTag) : std::string();
}

// Gives the highest index, not a count, so a loop over the values has to include it. The 0 for the
// audio key still means one value, and -1 lets such a loop end without a single turn for an
// unknown key.
int TMediaRules::ValHigh(int KeyTag) const
{
  return KeyTag == keyTagVal ? MediaTagValHigh : KeyTag == keyTagNon ? 0 : -1;
}
