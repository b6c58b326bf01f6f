// What the web and cloud resources share besides their TLS judge: the MIME
// type of a file name for uploads, readable texts for the network errors of
// our clients, whether a host is on the intranet, and ISO 8601 time stamps.
//
// MIME types come from the system's "mime.types" (/etc/mime.types: one type
// per line followed by its extensions, "#" starting a comment), read once at
// the first lookup by whichever thread comes first and published atomically;
// a missing file is written to the debug output once and every lookup then
// answers "application/octet-stream".
#pragma once

#include "VtClasses.h"
#include "VtStrProcs.h"
#include "VtTime.h"

#include <string>
#include <string_view>

inline constexpr const char* VfsDefaultMimeType = "application/octet-stream";

// The MIME type of FileName's extension (compared without regard to case);
// VfsDefaultMimeType when it has none or an unlisted one.
std::string DvFileNameToMimeType(const std::string& FileName);
// Tests: the file the next table is read from (empty: /etc/mime.types); the
// current table is dropped. No lookup may run meanwhile.
void VfsSetMimeTypesFile(const std::string& Path);
// Frees the table (at shutdown); a later lookup reads the file again.
void VfsFreeMimeTypes();

inline constexpr TVtResourceString SSocketAddressInUse{"vfsnetutils.ssocketaddressinuse", "Socket address already in use"};
inline constexpr TVtResourceString SSocketResourceUnavailable{"vfsnetutils.ssocketresourceunavailable",
                                                              "Socket resource unavailable"};
inline constexpr TVtResourceString SSocketAlreadyInProgress{"vfsnetutils.ssocketalreadyinprogress",
                                                            "Socket operation already in progress"};
inline constexpr TVtResourceString SSocketConnectionReset{"vfsnetutils.ssocketconnectionreset",
                                                          "Socket connection reset by peer"};
inline constexpr TVtResourceString SSocketAlreadyConnected{"vfsnetutils.ssocketalreadyconnected",
                                                           "Socket is already connected"};
inline constexpr TVtResourceString SSocketShutdown{"vfsnetutils.ssocketshutdown", "Socket shutdown"};
inline constexpr TVtResourceString SSocketTimedOut{"vfsnetutils.ssockettimedout", "Socket connection timed out"};
inline constexpr TVtResourceString SSslHandshakeFailure{"vfsnetutils.ssslhandshakefailure", "SSL handshake failure"};
inline constexpr TVtResourceString SSslInvalidCertificate{"vfsnetutils.ssslinvalidcertificate", "Invalid SSL certificate"};
inline constexpr TVtResourceString SSslRevokedCertificate{"vfsnetutils.ssslrevokedcertificate", "Revoked SSL certificate"};
inline constexpr TVtResourceString SSslExpiredCertificate{"vfsnetutils.ssslexpiredcertificate", "Expired SSL certificate"};
inline constexpr TVtResourceString SSslUnknownAuthority{"vfsnetutils.ssslunknownauthority",
                                                        "SSL unknown certificate authority"};

// Rewords our clients' network errors: an EOSError (not a TLS one) of
// EADDRINUSE, EAGAIN, EALREADY, ECONNRESET, EISCONN, ESHUTDOWN or ETIMEDOUT
// gets the socket text of its code; an EVtTLSError gets the text of its
// kind: a revoked, expired, unknown-authority or otherwise invalid
// certificate, or a failed handshake. Exceptions of other classes and codes
// keep their message, and so does the exception's class.
void DvFixupSecBlackBoxErrorMessage(Exception& E);

// Every host counts as an internet host: false.
bool DvIsIntranet(const std::string& Host);

// An ISO 8601 date-time ("2024-03-01T12:30:05.25Z", "2024-03-01T14:30:05+02:00",
// "20240301T123005Z", a date alone) as a local TVtTime: false with Time 0 for
// an empty text (nothing parsed) or one that is not such a time. A time
// without an offset is taken as UTC, as web services write them.
bool TryISO8601TimeToVtTime(std::string_view Text, TVtTime& Time);

// A name a remote listing may give an entry: not empty, ".", "..", and
// without "/" or NUL.
bool VfsIsValidRemoteName(std::string_view Name);
// A server's text for a log line or message: control bytes as "?".
std::string VfsPrintableText(std::string S);
// Text for an XML element's content: "<", ">", "&" and '"' as entities.
std::string VfsXmlEscaped(std::string_view S);
