// Free procedures on texts: file paths, URLs and percent-encoding, replacing,
// stripping and trimming, field and list texts, Base64 and HTML escaping,
// Unicode normalisation, the environment, the application bundle and
// debugging output.
//
// Texts are UTF-8 byte strings unless a procedure takes or answers a wide
// (UTF-16) string; positions are 1-based byte positions. Nothing here raises
// on bad input.
//
// Case-insensitive comparison (string lists, name lookups) folds case code
// point by code point (ICU simple case folding) and otherwise orders by code
// point; it never depends on the process locale. Logical ("file2" < "file10")
// comparison uses an ICU collator of the root locale, so written files sort
// the same on every machine.
#pragma once

#include "VtClasses.h"
#include "VtFormat.h"
#include "VtValueLists.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// Number, Boolean, enumeration and set texts, comparisons and format settings.
#include "VtStrProcsConvert.h"

// ---------------------------------------------------------------------------
// Paths. The only separator is "/"; a backslash is an ordinary character and
// there are no drive letters. Names compare byte-wise. An extension starts at
// the last "." after the last "/" (so ".profile" is all extension).

std::string VtExtractFilePath(std::string_view Path);  // up to and including the last "/"
std::string VtExtractFileName(std::string_view Path);  // after the last "/"
// Up to the last "/", without it; the "/" stays when it is the first
// character or follows another "/".
std::string VtExtractFileDir(std::string_view Path);
std::string VtExtractFileExt(std::string_view Name);   // dot included; empty when none
inline std::string VtExtractFileDrive(std::string_view Path) { return {}; }
std::string VtChangeFileExt(std::string_view Name, std::string_view Ext);
std::string VtIncludeTrailingPathDelimiter(std::string_view Path);
std::string VtExcludeTrailingPathDelimiter(std::string_view Path);
bool VtIsPathDelimiter(std::string_view S, int I);
// Not empty and not starting with "/".
bool VtIsRelativePath(std::string_view Path);
inline bool VtSameFilename(std::string_view A, std::string_view B) { return A == B; }
// Path is Folder or lies inside it, by whole path elements: "/x/y" holds
// "/x/y" and "/x/y/z" but not "/x/yz".
bool VtStartsFilename(std::string_view Folder, std::string_view Path);
// Dest relative to the folder of Base: "/a/b/x.txt", "/a/c/d/y.txt" give "../c/d/y.txt".
std::string VtExtractRelativePath(std::string_view Base, std::string_view Dest);
// One step of shortening a path for display: "/a/b/c" becomes "/.../b/c",
// then "/.../c", then "/", then empty (with Delim "/").
void VtCutFirstDirectory(std::string& Path, std::string_view Delim);

// ---------------------------------------------------------------------------
// URLs

// True when S starts with a scheme of at least two characters (a letter, then
// letters, digits and "+") followed by ":"; Len is the scheme's length.
bool VtFindURLScheme(std::string_view S, int& Len);
bool VtFindURLScheme(std::string_view S);
inline bool VtIsURL(std::string_view S) { return VtFindURLScheme(S); }
std::string VtExtractURLScheme(std::string_view S);  // lower case; empty when none
// Splits a URL into its parts; any output may be null. Texts are cleared and
// Port is -1 when absent. User, Password, Host and Path are percent-decoded,
// Query is not; Path has no leading "/". False when there is no scheme.
bool VtParseURL(std::string_view URL, std::string* Scheme = nullptr, std::string* User = nullptr,
                std::string* Password = nullptr, std::string* Host = nullptr, int* Port = nullptr,
                std::string* Path = nullptr, std::string* Query = nullptr);
// Builds a URL from the parts VtParseURL answers; a Port below 0 is left out,
// a Password without a User too.
std::string VtEncodeURL(std::string_view Scheme, std::string_view User, std::string_view Password,
                        std::string_view Host, int Port, std::string_view Path);
std::string VtAddURLSlash(std::string_view URL);
std::string VtStripIPv6Brackets(std::string_view Host);
// True and the percent-decoded value when the URL's query holds Name (ASCII
// case ignored).
bool VtFindURLQueryValue(std::string_view URL, std::string_view Name, std::string& Value);
// Every byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%XX".
std::string VtURLPercentEncode(std::string_view S);
// Every byte in Chars as "%XX"; S itself when there is none.
std::string VtPercentEncode(std::string S, const TVtByteSet& Chars);
// Every "%" with two hexadecimal digits as its byte; S itself when there is none.
std::string VtPercentDecode(std::string S);
bool VtPercentIsEncodingU(std::string_view S, int I);

// ---------------------------------------------------------------------------
// Replacing, stripping, trimming and case

enum TVtReplaceFlag : std::uint8_t { rfReplaceAll };
using TVtReplaceFlags = TVtSet<TVtReplaceFlag>;

enum TVtNormalizationForm : std::uint8_t { NFC, NFD };

// The first occurrence of Old, or all of them with rfReplaceAll, replaced by
// New; occurrences do not overlap. S itself when Old is empty or longer than S.
std::string VtStringReplace(std::string S, std::string_view Old, std::string_view New,
                            TVtReplaceFlags Flags = {});
// The bytes of S whose membership in Chars equals Keep.
std::string VtStripEx(std::string_view S, const TVtByteSet& Chars, bool Keep);
// White space is tab, line feed, carriage return and space.
std::string VtStripWhitespace(std::string_view S);
std::string VtStripNonWhitespace(std::string_view S);
std::string VtTrimWhitespace(std::string S);
// Without leading (trailing) control and space characters (codes 0 to 32).
std::u16string VtTrimLeftW(std::u16string W);
std::u16string VtTrimRightW(std::u16string W);
std::string VtStripTrailLineBreak(std::string_view S);  // one final line feed
std::string VtStripEnclosingQuotes(std::string_view S);
std::string VtStripEllipsis(std::string_view S);        // a final "..."
// Removes accelerator "&"s; "&&" stands for one "&".
std::string VtStripAmpersand(std::string_view S);
// Doubles every "&" so that it shows literally in a caption.
std::string VtAllowAmpersand(std::string_view S);
// The short and the long part of a control hint, joined by "|".
std::string VtHint(std::string_view Caption, std::string_view Long);
// ASCII lower case, then upper case for the first character and every
// character after a space.
std::string VtTitlecase(std::string_view S);
// Canonical composition or decomposition; pure ASCII comes back untouched.
std::string VtNormalizeString(std::string S, TVtNormalizationForm Form);
// Every byte from Start on is below 128.
bool VtIsASCII(std::string_view S, int Start = 1);

// ---------------------------------------------------------------------------
// Fields, lists and splitting. A field text joins fields by ";"; a ";"
// inside a field is written "SEMI_COLON".

// Trailing empty fields are not written.
std::string VtFieldsToStr(const std::vector<std::string>& Fields);
// At least MinCount fields; a NUL byte ends the cutting.
std::vector<std::string> VtStrToFields(std::string_view S, int MinCount = 0);
std::string VtIntListToStr(const TVtIntegerDynArray& List, int Offset = 0);
// The fields that are 32-bit integers, plus Offset, within Min..Max, in order.
TVtIntegerDynArray VtStrToIntList(std::string_view S, int Min, int Max, int Offset = 0);
// As VtStrToIntList, sorted ascending without duplicates.
TVtIntegerDynArray VtStrToIntListEx(std::string_view S, int Min, int Max, int Offset = 0);
// The decimal codes of the members in ascending order, as a field text.
std::string VtCharSetToStr(const TVtCharSet& Set);
TVtCharSet VtStrToCharSet(std::string_view S);
// Clears List and adds the words of S: blanks (tab, space) separate words
// outside double quotes; the quotes themselves are dropped.
void VtSplitQuotedAndWhitespaceDelimited(std::string_view S, std::vector<std::string>& List);
// Appends Item with ", " before it when S is not empty; nothing for an empty Item.
void VtCommaAdd(std::string& S, std::string_view Item);
// The first position from Start on that holds one of the bytes of Delims; 0 when none.
int VtFindDelimiter(std::string_view Delims, std::string_view S, int Start);

// ---------------------------------------------------------------------------
// Encodings

// Standard Base64 with "=" fill and no line breaks.
std::string VtBase64Encode(const TVtBytes& Bytes);
std::string VtBase64Encode(const void* Data, std::size_t Len);
// No bytes when the length is not a multiple of four; the first character
// outside the alphabet ends the data.
TVtBytes VtBase64Decode(std::string_view S);
// Escapes "<", ">", double quote and "&".
std::string VtHTMLEncode(std::string_view S);
// The text hidden in a byte array by the program's own scrambling.
std::string VtDeobfuscateStr(const TVtBytes& Bytes);

// ---------------------------------------------------------------------------
// Process, environment and bundle. The bundle's resources live in
// "../share/duvessa/" next to the executable's folder, else in "Resources/"
// beside the executable.

std::string VtExeName();  // full path of the running executable
std::string VtExePath();  // its folder, with a trailing "/"
// Full path of the resource Name; empty when the bundle has no such file.
std::string VtBundleFilePath(std::string_view Name);
// The resource named by the value of Key in the bundle's "Info.txt"
// ("Key=Value" lines); empty when the key is missing.
std::string VtBundleKeyToPath(std::string_view Key);
// The GNU build-id of the executable as a UUID text (8-4-4-4-12 lower-case
// hexadecimal digits); empty when it has none.
std::string VtBundleUUID();
// True and the value when the environment defines Name (an empty value counts).
bool VtGetEnvironmentVariable(const std::string& Name, std::string& Value);
// Every "$NAME" of a defined variable replaced by its value; values are not
// expanded again.
std::string VtReplaceEnvVars(std::string_view S);

// ---------------------------------------------------------------------------
// Debugging output: one line to standard output and to the system log.

void VtOutputDebugString(std::string_view S);
void VtOutputDebugString(std::string_view Fmt, std::initializer_list<TVtFormatArg> Args);

// ---------------------------------------------------------------------------
// Unit-level values

// The user-agent text of the program's HTTP requests; set once at start.
std::string VtBrowserAgent();
void VtSetBrowserAgent(std::string Value);

// A translatable text, keyed in the translation table by "unit.name" in lower case.
struct TVtResourceString {
  const char* Key;
  const char* Text;
};

// The text of a resource string: the installed translator's answer for its
// key, else its built-in text.
std::string VtLoadResString(const TVtResourceString& S);

// Answers the translation of a resource string's key, or false to keep the
// built-in text. Called on any thread that loads a resource string.
using TVtResStringTranslator = std::function<bool(std::string_view Key, std::string& Text)>;
// Installs the translator (an empty one removes it); any thread.
void VtSetResStringTranslator(TVtResStringTranslator Translator);

inline constexpr TVtResourceString SAllDesc{"vtstrprocs.salldesc", "All files"};
inline constexpr TVtResourceString SExecutableDesc{"vtstrprocs.sexecutabledesc", "Executable files"};
inline constexpr TVtResourceString SExtDesc{"vtstrprocs.sextdesc", "%0:s files"};
inline constexpr TVtResourceString SMacArchiveDesc{"vtstrprocs.smacarchivedesc", "Archive files"};
inline constexpr TVtResourceString SPatchDesc{"vtstrprocs.spatchdesc", "Patch files"};
inline constexpr TVtResourceString STextDesc{"vtstrprocs.stextdesc", "Text files"};
inline constexpr TVtResourceString SInvalidURL{"vtstrprocs.sinvalidurl", "Invalid URL:"};
inline constexpr TVtResourceString SShowMoreHint{"vtstrprocs.sshowmorehint", "Show More"};
inline constexpr TVtResourceString SShowLessHint{"vtstrprocs.sshowlesshint", "Show Less"};
inline constexpr TVtResourceString SMsgDlgOK{"vtstrprocs.smsgdlgok", "OK"};
inline constexpr TVtResourceString SMsgDlgCancel{"vtstrprocs.smsgdlgcancel", "Cancel"};
inline constexpr TVtResourceString SMsgDlgYes{"vtstrprocs.smsgdlgyes", "&Yes"};
inline constexpr TVtResourceString SMsgDlgNo{"vtstrprocs.smsgdlgno", "&No"};
inline constexpr TVtResourceString SMsgDlgYesToAll{"vtstrprocs.smsgdlgyestoall", "Yes to &All"};
inline constexpr TVtResourceString SMsgDlgNoToAll{"vtstrprocs.smsgdlgnotoall", "N&o to All"};
inline constexpr TVtResourceString SMsgDlgAll{"vtstrprocs.smsgdlgall", "&All"};
inline constexpr TVtResourceString SMsgDlgAbort{"vtstrprocs.smsgdlgabort", "&Abort"};
inline constexpr TVtResourceString SMsgDlgRetry{"vtstrprocs.smsgdlgretry", "&Retry"};
inline constexpr TVtResourceString SMsgDlgIgnore{"vtstrprocs.smsgdlgignore", "&Ignore"};
inline constexpr TVtResourceString SMsgDlgApply{"vtstrprocs.smsgdlgapply", "&Apply"};
inline constexpr TVtResourceString SMsgDlgBack{"vtstrprocs.smsgdlgback", "< &Back"};
inline constexpr TVtResourceString SMsgDlgNext{"vtstrprocs.smsgdlgnext", "&Next >"};
inline constexpr TVtResourceString SMsgDlgFinish{"vtstrprocs.smsgdlgfinish", "&Finish"};
inline constexpr TVtResourceString SMsgDlgClose{"vtstrprocs.smsgdlgclose", "Close"};
inline constexpr TVtResourceString SMsgDlgHelp{"vtstrprocs.smsgdlghelp", "&Help"};
inline constexpr TVtResourceString SMsgDlgConfirm{"vtstrprocs.smsgdlgconfirm", "Confirm"};
inline constexpr TVtResourceString SMsgDlgError{"vtstrprocs.smsgdlgerror", "Error"};
inline constexpr TVtResourceString SMsgDlgInformation{"vtstrprocs.smsgdlginformation", "Information"};
inline constexpr TVtResourceString SMsgDlgWarning{"vtstrprocs.smsgdlgwarning", "Warning"};
inline constexpr TVtResourceString SBytes{"vtstrprocs.sbytes", "%s bytes"};
inline constexpr TVtResourceString SKBytes{"vtstrprocs.skbytes", "%s KB"};
inline constexpr TVtResourceString SMBytes{"vtstrprocs.smbytes", "%s MB"};
inline constexpr TVtResourceString SGBytes{"vtstrprocs.sgbytes", "%s GB"};
inline constexpr TVtResourceString STBytes{"vtstrprocs.stbytes", "%s TB"};
inline constexpr TVtResourceString SInvalidBytes{"vtstrprocs.sinvalidbytes", "Unknown size"};
inline constexpr TVtResourceString SSec{"vtstrprocs.ssec", "%s seconds"};
inline constexpr TVtResourceString SMinSec{"vtstrprocs.sminsec", "%0:d minutes, %1:d seconds"};
inline constexpr TVtResourceString SHourMin{"vtstrprocs.shourmin", "%0:d hours, %1:d minutes"};
inline constexpr TVtResourceString SDayHour{"vtstrprocs.sdayhour", "%0:d days, %1:d hours"};
