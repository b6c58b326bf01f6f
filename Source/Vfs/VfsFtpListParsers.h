// FTP folder listings turned into plain item records: MLSD facts, and the
// LIST formats of Unix (long format), Windows/IIS, VMS, MVS and EPLF
// servers. The FTP resource picks a parser per listing (the MLSD parser
// when it asked for MLSD, else DetectListParser) and reads the records.
//
//   const TFtpListParser* parser = DetectListParser("UNIX Type: L8", lines);
//   std::vector<TFtpListItem> items;
//   if (!parser || !parser->ParseListing(lines, items)) ...   // not readable
//   items[0].FileName, items[0].Size, items[0].Modified ...
//
// Every function is pure (no server, no state) and takes any text: a line
// a parser cannot read is skipped, never a crash. Names are given as listed;
// the resource decides which of them it accepts. Times are as listed: the
// server's local time, except MLSD's, which are UTC (ModifiedUTC). A listed
// date without a year is placed in the last twelve months before Now.
#pragma once

#include "VtDateTime.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum TFtpListItemType : std::uint8_t {
  litFile, litDirectory, litSymbolicLink, litSymbolicLinkDir, litBlockDev, litCharDev, litFIFO, litSocket
};

// Which parser made an item: decides which fields are meaningful.
enum TFtpListItemStyle : std::uint8_t { lisOther, lisUnix, lisMLSD };

struct TFtpListItem {
  std::string FileName;
  std::string Data;  // the raw listing line (the first one of a VMS entry)
  TFtpListItemStyle Style = lisOther;
  TFtpListItemType ItemType = litFile;
  bool SizeAvail = false;
  std::int64_t Size = 0;
  bool ModifiedAvail = false;
  TDateTime Modified = 0;     // the server's local time
  TDateTime ModifiedUTC = 0;  // MLSD only; 0 when not given
  bool DateOnly = false;      // the listing gave no time of day
  std::string OwnerName;
  std::string GroupName;
  // The Unix permission triplets ("rwx", "r-s" ...), empty when not listed.
  std::string UserPermissions;
  std::string GroupPermissions;
  std::string OtherPermissions;
  std::string LinkedItemName;  // a link's target as listed
  std::string MlsdType;        // the MLSD "type" fact, lower case
};

class TFtpListParser {
public:
  virtual ~TFtpListParser() = default;
  // The name logged after "FTP parser: ".
  virtual std::string_view Ident() const = 0;
  // Whether the listing looks like this format: its first line that is not
  // empty (nor one the format allows before its entries) decides.
  bool CheckListing(std::span<const std::string> Lines, std::string_view SystemDescription) const;
  // Appends one item per entry line; false when the listing holds lines but
  // none of them is an entry or a line this format allows between entries.
  bool ParseListing(std::span<const std::string> Lines, std::vector<TFtpListItem>& Items) const;
  bool ParseListing(std::span<const std::string> Lines, std::vector<TFtpListItem>& Items, TDateTime Now) const;

protected:
  virtual bool CheckFirstLine(std::string_view Line, std::string_view SystemDescription) const = 0;
  // A line the format allows before its first entry (Unix: "total", a
  // section header).
  virtual bool IsPreamble(std::string_view /*Line*/) const { return false; }
  // Parses one entry starting at Lines[Index] (never an empty line);
  // answers the lines used (0: not an entry); a line the format allows
  // between entries answers 1 with no item.
  virtual std::size_t ParseEntry(std::span<const std::string> Lines, std::size_t Index, TDateTime Now,
                                 std::vector<TFtpListItem>& Items) const = 0;
};

const TFtpListParser& FtpMlsdListParser();
const TFtpListParser& FtpUnixListParser();
const TFtpListParser& FtpWindowsListParser();
const TFtpListParser& FtpVmsListParser();
const TFtpListParser& FtpMvsListParser();
const TFtpListParser& FtpEplfListParser();

// The parser for a LIST answer: the SYST text names VMS and MVS servers;
// otherwise the first entry lines choose (EPLF, Windows, MVS, VMS, Unix).
// nullptr when no format fits.
const TFtpListParser* DetectListParser(std::string_view SystemDescription, std::span<const std::string> Lines);

// A line whose first ten characters read as Unix permissions ("-rw-r--r--",
// also the variants of other servers): an entry, never a section header of a
// recursive listing, even when it ends with ":".
bool IsFtpPermissionLine(std::string_view Line);
// A section header of a recursive listing: ends with ":" and is no
// permission line.
bool IsFtpSectionHeader(std::string_view Line);
