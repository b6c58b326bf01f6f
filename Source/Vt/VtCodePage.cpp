/*
 * Converts text between code pages and UTF-16, names code pages and guesses the code page of
 * unknown bytes. A sorted table leads from a number to an iconv name; the converter classes open
 * iconv under that name and share one conversion loop, which replaces bad input and carries the
 * undefined bytes of Windows code pages through. Tables derived from iconv are built on first use
 * and cached behind mutexes. Detection looks at marks, zeros, XML declarations and UTF-8 validity,
 * and leaves what remains to uchardet, whose answer comes back through the same table. Conversions
 * set their Error argument but do not clear it, so callers start it at false.
 */
#include "VtCodePage.h"

#include "UnixFormat.h"
#include "VtDynLoad.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <uchardet.h>

#include <iconv.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

// ---------------------------------------------------------------------------
// The code-page table. IconvName is set where this system's iconv knows the
// encoding under another name, or knows the Windows form of the code page
// under its own name: Windows' 874, 932 and 936 hold more than TIS-620,
// Shift_JIS and GB2312 (the euro sign, NEC and IBM extensions, GBK), and
// its 51932 reads EUC-JP as 932 does. Rows that iconv lacks keep their names
// and report an error when used.

constexpr TVtEncodingRec Encodings[] = {
  {37, {"IBM037", "cp037", "ebcdic-cp-us", "ebcdic-cp-ca", "ebcdic-cp-wt", "ebcdic-cp-nl", "csIBM037"}, "IBM EBCDIC - U.S./Canada", false, nullptr},
  {437, {"IBM437", "cp437", "437", "csPC8CodePage437"}, "OEM - United States", true, nullptr},
  {500, {"IBM500", "CP500", "ebcdic-cp-be", "ebcdic-cp-ch", "csIBM500"}, "IBM EBCDIC - International", false, nullptr},
  {708, {"ISO-8859-6", "ISO_8859-6:1987", "iso-ir-127", "ISO_8859-6", "ECMA-114", "ASMO-708", "arabic", "csISOLatinArabic"}, "Arabic - ASMO 708", false, nullptr},
  {709, {"ASMO_449", "ISO_9036", "arabic7", "iso-ir-89", "csISO89ASMO449"}, "Arabic - ASMO 449+, BCON V4", false, nullptr},
  {710, {}, "Arabic - Transparent Arabic", false, nullptr},
  {720, {"DOS-720"}, "Arabic - Transparent ASMO", false, nullptr},
  {737, {"IBM737", "cp737"}, "OEM - Greek 437G", true, "CP737"},
  {775, {"IBM775", "cp775", "csPC775Baltic"}, "OEM - Baltic", true, nullptr},
  {850, {"IBM850", "cp850", "850", "csPC850Multilingual"}, "OEM - Multilingual Latin I", true, nullptr},
  {852, {"IBM852", "cp852", "852", "csPCp852"}, "OEM - Latin II", true, nullptr},
  {853, {"CP853", "IBM853"}, "OEM - Latin III", true, nullptr},
  {855, {"IBM855", "cp855", "855", "csIBM855"}, "OEM - Cyrillic", true, nullptr},
  {857, {"IBM857", "cp857", "857", "csIBM857"}, "OEM - Turkish", true, nullptr},
  {858, {"IBM858", "IBM00858", "CCSID00858", "CP00858", "PC-Multilingual-850+euro", "cp858"}, "OEM - Multilingual Latin I + Euro", true, nullptr},
  {860, {"IBM860", "cp860", "860", "csIBM860"}, "OEM - Portuguese", true, nullptr},
  {861, {"IBM861", "cp861", "861", "cp-is", "csIBM861"}, "OEM - Icelandic", true, nullptr},
  {862, {"IBM862", "cp862", "862", "csPC862LatinHebrew", "DOS-862"}, "OEM - Hebrew", true, nullptr},
  {863, {"IBM863", "cp863", "863", "csIBM863"}, "OEM - Canadian-French", true, nullptr},
  {864, {"IBM864", "cp864", "csIBM864"}, "OEM - Arabic", true, nullptr},
  {865, {"IBM865", "cp865", "865", "csIBM865"}, "OEM - Nordic", true, nullptr},
  {866, {"IBM866", "cp866", "866", "csIBM866"}, "OEM - Russian", true, nullptr},
  {869, {"IBM869", "cp869", "869", "cp-gr", "csIBM869"}, "OEM - Modern Greek", true, nullptr},
  {870, {"IBM870", "CP870", "ebcdic-cp-roece", "ebcdic-cp-yu", "csIBM870"}, "IBM EBCDIC - Multilingual/ROECE (Latin-2)", false, nullptr},
  {874, {"TIS-620", "windows-874", "cp874"}, "ANSI/OEM - Thai", true, "CP874"},
  {875, {"x-EBCDIC-GreekModern", "cp875"}, "IBM EBCDIC - Modern Greek", false, "IBM875"},
  {932, {"Shift_JIS", "MS_Kanji", "csShiftJIS", "Windows-31J", "csWindows31J", "SJIS", "cp932", "x-sjis"}, "ANSI/OEM - Japanese Shift-JIS", true, "CP932"},
  {936, {"GB2312", "csGB2312"}, "ANSI/OEM - Simplified Chinese GBK", true, "CP936"},
  {949, {"KSC_5601", "KS_C_5601-1987", "iso-ir-149", "KS_C_5601-1989", "KSC5601", "korean", "csKSC56011987", "cp949", "UHC"}, "ANSI/OEM - Korean (Unified Hangul Code)", true, "CP949"},
  {950, {"Big5", "csBig5", "cp950"}, "ANSI/OEM - Traditional Chinese Big5", true, nullptr},
  {1026, {"IBM1026", "CP1026", "csIBM1026"}, "IBM EBCDIC - Turkish (Latin-5)", false, nullptr},
  {1047, {"IBM1047", "IBM-1047", "CP1047"}, "IBM EBCDIC - Latin-1/Open System", false, nullptr},
  {1125, {"CP1125", "IBM1125"}, "OEM - Ukrainian", true, nullptr},
  {1140, {"IBM01140", "CCSID01140", "CP01140", "ebcdic-us-37+euro"}, "IBM EBCDIC - U.S./Canada (037 + Euro)", false, "IBM1140"},
  {1141, {"IBM01141", "CCSID01141", "CP01141", "ebcdic-de-273+euro"}, "IBM EBCDIC - Germany (20273 + Euro)", false, "IBM1141"},
  {1142, {"IBM01142", "CCSID01142", "CP01142", "ebcdic-dk-277+euro", "ebcdic-no-277+euro"}, "IBM EBCDIC - Denmark/Norway (20277 + Euro)", false, "IBM1142"},
  {1143, {"IBM01143", "CCSID01143", "CP01143", "ebcdic-fi-278+euro", "ebcdic-se-278+euro"}, "IBM EBCDIC - Finland/Sweden (20278 + Euro)", false, "IBM1143"},
  {1144, {"IBM01144", "CCSID01144", "CP01144", "ebcdic-it-280+euro"}, "IBM EBCDIC - Italy (20280 + Euro)", false, "IBM1144"},
  {1145, {"IBM01145", "CCSID01145", "CP01145", "ebcdic-es-284+euro"}, "IBM EBCDIC - Latin America/Spain (20284 + Euro)", false, "IBM1145"},
  {1146, {"IBM01146", "CCSID01146", "CP01146", "ebcdic-gb-285+euro"}, "IBM EBCDIC - United Kingdom (20285 + Euro)", false, "IBM1146"},
  {1147, {"IBM01147", "CCSID01147", "CP01147", "ebcdic-fr-297+euro"}, "IBM EBCDIC - France (20297 + Euro)", false, "IBM1147"},
  {1148, {"IBM01148", "CCSID01148", "CP01148", "ebcdic-international-500+euro"}, "IBM EBCDIC - International (500 + Euro)", false, "IBM1148"},
  {1149, {"IBM01149", "CCSID01149", "CP01149", "ebcdic-is-871+euro"}, "IBM EBCDIC - Icelandic (20871 + Euro)", false, "IBM1149"},
  {1200, {"UTF-16LE", "UNICODELITTLE", "UNICODE-1-1", "csUnicode11", "utf16", "UTF-16", "UCS-2", "ISO-10646-UCS-2", "csUnicode", "utf16le", "CP1200"}, "Unicode UTF-16, little endian", true, nullptr},
  {1201, {"UTF-16BE", "UNICODEBIG", "CP1201"}, "Unicode UTF-16, big endian", true, nullptr},
  {1250, {"windows-1250", "cp1250"}, "ANSI - Central European", true, nullptr},
  {1251, {"windows-1251", "cp1251"}, "ANSI - Cyrillic", true, nullptr},
  {1252, {"windows-1252", "cp1252"}, "ANSI - Latin I", true, nullptr},
  {1253, {"windows-1253", "cp1253"}, "ANSI - Greek", true, nullptr},
  {1254, {"windows-1254", "cp1254"}, "ANSI - Turkish", true, nullptr},
  {1255, {"windows-1255", "cp1255"}, "ANSI - Hebrew", true, nullptr},
  {1256, {"windows-1256", "cp1256"}, "ANSI - Arabic", true, nullptr},
  {1257, {"windows-1257", "cp1257"}, "ANSI - Baltic", true, nullptr},
  {1258, {"windows-1258", "cp1258"}, "ANSI/OEM - Vietnamese", true, nullptr},
  {1361, {"Johab", "cp1361"}, "Korean - Johab", true, nullptr},
  {10000, {"MacRoman", "macintosh", "mac", "csMacintosh", "x-mac-roman"}, "MAC - Roman", true, "MACINTOSH"},
  {10001, {"x-mac-japanese"}, "MAC - Japanese", false, nullptr},
  {10002, {"x-mac-chinesetrad"}, "MAC - Traditional Chinese (Big5)", false, nullptr},
  {10003, {"x-mac-korean"}, "MAC - Korean", false, nullptr},
  {10004, {"MacArabic", "x-mac-arabic"}, "MAC - Arabic", true, nullptr},
  {10005, {"MacHebrew", "x-mac-hebrew"}, "MAC - Hebrew", true, nullptr},
  {10006, {"MacGreek", "x-mac-greek"}, "MAC - Greek I", true, nullptr},
  {10007, {"MacCyrillic", "x-mac-cyrillic", "MAC-CYRILLIC"}, "MAC - Cyrillic", true, nullptr},
  {10008, {"x-mac-chinesesimp"}, "MAC - Simplified Chinese (GB 2312)", false, nullptr},
  {10010, {"MacRomania", "x-mac-romanian"}, "MAC - Romania", true, nullptr},
  {10017, {"MacUkraine", "x-mac-ukrainian"}, "MAC - Ukraine", true, "MACUKRAINIAN"},
  {10021, {"MacThai", "x-mac-thai"}, "MAC - Thai", true, nullptr},
  {10029, {"MacCentralEurope", "x-mac-ce", "MAC-CENTRALEUROPE"}, "MAC - Latin II", true, "MAC-CENTRALEUROPE"},
  {10079, {"MacIceland", "x-mac-icelandic", "MAC-IS"}, "MAC - Icelandic", true, "MAC-IS"},
  {10081, {"MacTurkish", "x-mac-turkish"}, "MAC - Turkish", true, nullptr},
  {10082, {"MacCroatian", "x-mac-croatian"}, "MAC - Croatian", true, nullptr},
  {12000, {"UCS-4LE", "CP12000"}, "Unicode UTF-32, little endian", true, "UTF-32LE"},
  {12001, {"UCS-4BE", "UCS-4", "ISO-10646-UCS-4", "csUCS4", "CP12001"}, "Unicode UTF-32, big endian", true, "UTF-32BE"},
  {20000, {"x-Chinese-CNS"}, "CNS - Taiwan", false, nullptr},
  {20001, {"x-cp20001"}, "TCA - Taiwan", false, nullptr},
  {20002, {"x-Chinese-Eten"}, "Eten - Taiwan", false, nullptr},
  {20003, {"x-cp20003"}, "IBM5550 - Taiwan", false, nullptr},
  {20004, {"x-cp20004"}, "TeleText - Taiwan", false, nullptr},
  {20005, {"x-cp20005"}, "Wang - Taiwan", false, nullptr},
  {20105, {"x-IA5"}, "IA5 - IRV International Alphabet No. 5 (7-bit)", false, nullptr},
  {20106, {"x-IA5-German"}, "IA5 - German (7-bit)", false, nullptr},
  {20107, {"x-IA5-Swedish"}, "IA5 - Swedish (7-bit)", false, nullptr},
  {20108, {"x-IA5-Norwegian"}, "IA5 - Norwegian (7-bit)", false, nullptr},
  {20127, {"US-ASCII", "ANSI_X3.4-1968", "iso-ir-6", "ANSI_X3.4-1986", "ISO_646.irv:1991", "ASCII", "ISO646-US", "us", "IBM367", "cp367", "csASCII"}, "US-ASCII (7-bit)", true, nullptr},
  {20261, {"T.61-8bit", "T.61", "iso-ir-103", "csISO103T618bit"}, "T.61", false, nullptr},
  {20269, {"x-cp20269"}, "ISO 6937 - Non-Spacing Accent", false, nullptr},
  {20273, {"IBM273", "CP273", "csIBM273"}, "IBM EBCDIC - Germany", false, nullptr},
  {20277, {"IBM277", "EBCDIC-CP-DK", "EBCDIC-CP-NO", "csIBM277"}, "IBM EBCDIC - Denmark/Norway", false, nullptr},
  {20278, {"IBM278", "CP278", "ebcdic-cp-fi", "ebcdic-cp-se", "csIBM278"}, "IBM EBCDIC - Finland/Sweden", false, nullptr},
  {20280, {"IBM280", "CP280", "ebcdic-cp-it", "csIBM280"}, "IBM EBCDIC - Italy", false, nullptr},
  {20284, {"IBM284", "CP284", "ebcdic-cp-es", "csIBM284"}, "IBM EBCDIC - Latin America/Spain", false, nullptr},
  {20285, {"IBM285", "CP285", "ebcdic-cp-gb", "csIBM285"}, "IBM EBCDIC - United Kingdom", false, nullptr},
  {20290, {"IBM290", "cp290", "EBCDIC-JP-kana", "csIBM290"}, "IBM EBCDIC - Japanese Katakana Extended", false, nullptr},
  {20297, {"IBM297", "cp297", "ebcdic-cp-fr", "csIBM297"}, "IBM EBCDIC - France", false, nullptr},
  {20420, {"IBM420", "cp420", "ebcdic-cp-ar1", "csIBM420"}, "IBM EBCDIC - Arabic", false, nullptr},
  {20423, {"IBM423", "cp423", "ebcdic-cp-gr", "csIBM423"}, "IBM EBCDIC - Greek", false, nullptr},
  {20424, {"IBM424", "cp424", "ebcdic-cp-he", "csIBM424"}, "IBM EBCDIC - Hebrew", false, nullptr},
  {20833, {"x-EBCDIC-KoreanExtended"}, "IBM EBCDIC - Korean Extended", false, nullptr},
  {20838, {"IBM-Thai", "csIBMThai"}, "IBM EBCDIC - Thai", false, nullptr},
  {20866, {"KOI8-R", "csKOI8R"}, "Russian - KOI8-R", true, nullptr},
  {20871, {"IBM871", "CP871", "ebcdic-cp-is", "csIBM871"}, "IBM EBCDIC - Icelandic", false, nullptr},
  {20880, {"IBM880", "cp880", "EBCDIC-Cyrillic", "csIBM880"}, "IBM EBCDIC - Cyrillic (Russian)", false, nullptr},
  {20905, {"IBM905", "CP905", "ebcdic-cp-tr", "csIBM905"}, "IBM EBCDIC - Turkish", false, nullptr},
  {20924, {"IBM00924", "CCSID00924", "CP00924", "ebcdic-Latin9--euro"}, "IBM EBCDIC - Latin-1/Open System (1047 + Euro)", false, nullptr},
  {20932, {"EUC-JP", "EUCJP", "csEUCPkdFmtJapanese", "Extended_UNIX_Code_Packed_Format_For_Japanese"}, "Japanese - JIS X 0208-1990 & 0212-1990", true, nullptr},
  {20936, {"x-cp20936"}, "Simplified Chinese - GB2312-80", false, "GB2312"},
  {20949, {"x-cp20949"}, "Korean - Wansung", false, nullptr},
  {21025, {"x-EBCDIC-CyrillicSerbianBulgarian", "cp1025"}, "IBM EBCDIC - Cyrillic (Serbian, Bulgarian)", false, "IBM1025"},
  {21027, {}, "Ext Alpha Lowercase", false, nullptr},
  {21866, {"KOI8-U", "csKOI8U"}, "Ukrainian - KOI8-U", true, nullptr},
  {28591, {"ISO-8859-1", "ISO_8859-1", "ISO_8859-1:1987", "iso-ir-100", "latin1", "l1", "IBM819", "CP819", "csISOLatin1", "ISO8859-1"}, "ISO - Latin I", true, nullptr},
  {28592, {"ISO-8859-2", "ISO_8859-2:1987", "iso-ir-101", "ISO_8859-2", "latin2", "l2", "csISOLatin2", "ISO8859-2"}, "ISO - Central European", true, nullptr},
  {28593, {"ISO-8859-3", "ISO_8859-3:1988", "iso-ir-109", "ISO_8859-3", "latin3", "l3", "csISOLatin3", "ISO8859-3"}, "ISO - Latin 3", true, nullptr},
  {28594, {"ISO-8859-4", "ISO_8859-4:1988", "iso-ir-110", "ISO_8859-4", "latin4", "l4", "csISOLatin4", "ISO8859-4"}, "ISO - Baltic", true, nullptr},
  {28595, {"ISO-8859-5", "ISO_8859-5:1988", "iso-ir-144", "ISO_8859-5", "cyrillic", "csISOLatinCyrillic", "ISO8859-5"}, "ISO - Cyrillic", true, nullptr},
  {28596, {"ISO-8859-6", "ISO_8859-6", "ISO_8859-6:1987", "iso-ir-127", "ECMA-114", "ASMO-708", "arabic", "csISOLatinArabic", "ISO8859-6"}, "ISO - Arabic", true, nullptr},
  {28597, {"ISO-8859-7", "ISO_8859-7:1987", "iso-ir-126", "ISO_8859-7", "ELOT_928", "ECMA-118", "greek", "greek8", "csISOLatinGreek", "ISO8859-7"}, "ISO - Greek", true, nullptr},
  {28598, {"ISO-8859-8", "ISO_8859-8:1988", "iso-ir-138", "ISO_8859-8", "hebrew", "csISOLatinHebrew", "ISO8859-8", "ISO-8859-8-E"}, "ISO - Hebrew (Visual Ordering)", true, nullptr},
  {28599, {"ISO-8859-9", "ISO_8859-9:1989", "iso-ir-148", "ISO_8859-9", "latin5", "l5", "csISOLatin5", "ISO8859-9"}, "ISO - Turkish", true, nullptr},
  {28600, {"ISO-8859-10", "iso-ir-157", "l6", "ISO_8859-10:1992", "csISOLatin6", "latin6", "ISO8859-10"}, "ISO - Nordic", true, nullptr},
  {28601, {"ISO-8859-11", "ISO8859-11"}, "ISO - Thai", true, nullptr},
  {28603, {"ISO-8859-13", "csISO885913", "ISO8859-13"}, "ISO - Estonian", true, nullptr},
  {28604, {"ISO-8859-14", "iso-ir-199", "ISO_8859-14:1998", "ISO_8859-14", "latin8", "iso-celtic", "l8", "csISO885914"}, "ISO - Celtic", true, nullptr},
  {28605, {"ISO-8859-15", "ISO_8859-15", "Latin-9", "csISO885915", "ISO8859-15"}, "ISO - Latin 9", true, nullptr},
  {28606, {"ISO-8859-16", "iso-ir-226", "ISO_8859-16:2001", "ISO_8859-16", "latin10", "l10", "csISO885916"}, "ISO - Latin 10", true, nullptr},
  {29001, {"x-Europa"}, "Europa 3", false, nullptr},
  {38598, {"ISO-8859-8-I", "ISO_8859-8-I", "csISO88598I"}, "ISO - Hebrew (Logical Ordering)", false, "ISO-8859-8"},
  {50220, {"ISO-2022-JP", "csISO2022JP"}, "ISO 2022 - Japanese with no halfwidth Katakana", true, nullptr},
  {50221, {"ISO-2022-JP-2", "csISO2022JP2"}, "ISO 2022 - Japanese with halfwidth Katakana", true, nullptr},
  {50222, {"ISO-2022-JP"}, "ISO 2022 - Japanese JIS X 0201-1989", false, nullptr},
  {50225, {"ISO-2022-KR", "csISO2022KR"}, "ISO 2022 - Korean", true, nullptr},
  {50227, {"ISO-2022-CN", "csISO2022CN"}, "ISO 2022 - Simplified Chinese", true, nullptr},
  {50229, {"ISO-2022-CN-EXT"}, "ISO 2022 - Traditional Chinese", true, nullptr},
  {50930, {"x-EBCDIC-JapaneseAndKana", "cp930"}, "IBM EBCDIC - Japanese (Katakana) Extended", false, "IBM930"},
  {50931, {"x-EBCDIC-JapaneseAndUSCanada"}, "IBM EBCDIC - U.S./Canada and Japanese", false, nullptr},
  {50933, {"x-EBCDIC-KoreanAndKoreanExtended", "cp933"}, "IBM EBCDIC - Korean Extended and Korean", false, "IBM933"},
  {50935, {"x-EBCDIC-SimplifiedChinese", "cp935"}, "IBM EBCDIC - Simplified Chinese Extended and Simplified Chinese", false, "IBM935"},
  {50936, {}, "IBM EBCDIC - Simplified Chinese", false, nullptr},
  {50937, {"x-EBCDIC-TraditionalChinese", "cp937"}, "IBM EBCDIC - U.S./Canada and Traditional Chinese", false, "IBM937"},
  {50939, {"x-EBCDIC-JapaneseAndJapaneseLatin", "cp939"}, "IBM EBCDIC - Japanese (Latin) Extended and Japanese", false, "IBM939"},
  {51932, {"EUC-JP", "csEUCPkdFmtJapanese"}, "EUC - Japanese", false, "EUC-JP-MS"},
  {51936, {"EUC-CN", "EUCCN", "GB2312", "CN-GB", "csGB2312"}, "EUC - Simplified Chinese", true, nullptr},
  {51949, {"EUC-KR", "csEUCKR", "EUCKR"}, "EUC - Korean", true, nullptr},
  {51950, {"EUC-TW", "EUCTW", "csEUCTW"}, "EUC - Traditional Chinese", true, nullptr},
  {52936, {"HZ-GB-2312", "HZ"}, "HZ-GB2312 - Simplified Chinese", true, nullptr},
  {54936, {"GB18030", "csGB18030"}, "GB18030 - Simplified Chinese (4 Byte)", true, nullptr},
  {57002, {"x-iscii-de"}, "ISCII - Devanagari", false, nullptr},
  {57003, {"x-iscii-be"}, "ISCII - Bengali", false, nullptr},
  {57004, {"x-iscii-ta"}, "ISCII - Tamil", false, nullptr},
  {57005, {"x-iscii-te"}, "ISCII - Telugu", false, nullptr},
  {57006, {"x-iscii-as"}, "ISCII - Assamese", false, nullptr},
  {57007, {"x-iscii-or"}, "ISCII - Oriya", false, nullptr},
  {57008, {"x-iscii-ka"}, "ISCII - Kannada", false, nullptr},
  {57009, {"x-iscii-ma"}, "ISCII - Malayalam", false, nullptr},
  {57010, {"x-iscii-gu"}, "ISCII - Gujarati", false, nullptr},
  {57011, {"x-iscii-pa"}, "ISCII - Punjabi", false, nullptr},
  {65000, {"UTF-7", "csUTF7", "UNICODE-1-1-UTF-7", "CP65000"}, "Unicode UTF-7", true, nullptr},
  {65001, {"UTF-8", "utf8", "CP65001"}, "Unicode UTF-8", true, nullptr},
  {65005, {"UTF-32LE", "UTF-32"}, "Unicode UTF-32, little endian", true, nullptr},
  {65006, {"UTF-32BE"}, "Unicode UTF-32, big endian", true, nullptr},
};

// Adding or removing a row stops the build until this number is changed with it.
static_assert(std::size(Encodings) == 160);

// Compares each row with the one before it at compile time. Equal numbers fail as well as falling
// ones, so a code page cannot have two rows.
constexpr bool EncodingsAscending()
{
  for (std::size_t i = 1; i < std::size(Encodings); ++i)
    if (Encodings[i - 1].CodePage >= Encodings[i].CodePage) return false;
  return true;
}
static_assert(EncodingsAscending(), "the lookups rely on ascending code pages");

// The row of a code page, by binary search; null when absent.
const TVtEncodingRec* FindEncoding(TVtCodePage CodePage)
{
  // Finds the first row not below CodePage. For 438 that is the row of 500, so the number is
  // compared once more before the row is returned; past the last row there is nothing to compare.
  const auto* it = std::lower_bound(std::begin(Encodings), std::end(Encodings), CodePage,
                                    [](const TVtEncodingRec& R, TVtCodePage C) { return R.CodePage < C; });
  return it != std::end(Encodings) && it->CodePage == CodePage ? it : nullptr;
}

// The row a conversion uses: mark variants and 0 resolved.
const TVtEncodingRec* FindConversionEncoding(TVtCodePage CodePage)
{
  // The mark goes first, then 0 becomes UTF-8. Both work on the local copy of the number, so the
  // caller's value keeps its mark.
  VtRemoveBOM(CodePage);
  VtDefToCodePage(CodePage);
  return FindEncoding(CodePage);
}

// Counts UTF-16 and UTF-8 with or without a mark; UTF-7 and the UTF-32 numbers are not among them.
bool IsUnicodeCodePage(TVtCodePage CodePage)
{
  VtRemoveBOM(CodePage);
  return CodePage == CP_UTF16LE || CodePage == CP_UTF16BE || CodePage == CP_UTF8;
}

}  // namespace

// ---------------------------------------------------------------------------
// The bytes that single-byte Windows code pages leave undefined (in the
// converter's namespace: its replacement refers to them)

namespace VtIconv {

// What each undefined byte of a single-byte Windows code page reads as: the
// C1 control of the same number for 80 to 9F hex (as Windows reads them),
// the private-use character U+F700 + the byte above; 0 for a defined byte.
// Writing turns those characters back into their bytes, so any file in such
// a code page reads and writes back byte for byte.
struct TUndefinedBytes {
  // Indexed by the byte. 0 can serve as "defined" because the entries that are set lie at 80 hex
  // or above.
  std::array<char16_t, 256> Chars{};

  // The byte Ch stands for; -1 when it stands for none.
  int ByteOf(char16_t Ch) const
  {
    // Undoes the numbering: U+0081 gives 81 hex, U+F7DB gives DB hex, and a character outside both
    // ranges gives 0. The comparison with Chars then refuses a character whose byte is defined in
    // this code page, so that U+0081 is written as a byte only where 81 hex has no character of
    // its own.
    const unsigned b = Ch >= 0x80 && Ch < 0xA0 ? Ch : Ch >= 0xF7A0 && Ch <= 0xF7FF ? Ch - 0xF700u : 0;
    return b != 0 && Chars[b] == Ch ? static_cast<int>(b) : -1;
  }
};

// 874 and 1250 to 1258 are the pages with a table of undefined bytes. The other code pages get a
// null table and plain replacement.
bool IsWindowsSingleByte(TVtCodePage CodePage)
{
  return CodePage == 874 || (CodePage >= 1250 && CodePage <= 1258);
}

// Declared ahead of its definition because the two replacement makers call it, while its table is
// built with TIconv and ConverterName, which come in between.
const TUndefinedBytes* UndefinedBytes(TVtCodePage CodePage);

}  // namespace VtIconv

// The converter and its replacement live in a named namespace: the
// converter's implementation class, declared in the header, holds them.
namespace VtIconv {

// ---------------------------------------------------------------------------
// iconv

// An open iconv converter, closed with the object. An empty charset name
// opens none (iconv would take it for the locale's charset); errno then says
// why, as it does when iconv_open fails. Names carry no "//TRANSLIT": a
// character the target lacks is rejected, never replaced by a look-alike
// taken from the process locale.
class TIconv {
public:
  TIconv(const std::string& ToCode, const std::string& FromCode)
  {
    if (ToCode.empty() || FromCode.empty())
      errno = EINVAL;
    else
      FHandle = iconv_open(ToCode.c_str(), FromCode.c_str());
  }
  // Two objects with one handle would close it twice. Declaring this also leaves the class without
  // a move, so a TIconv is built in the place where it stays.
  TIconv(const TIconv&) = delete;
  TIconv& operator=(const TIconv&) = delete;
  ~TIconv()
  {
    if (Opened()) iconv_close(FHandle);
  }
  // iconv_open reports failure with this same value, so a failed open and an open that was not
  // tried look alike here.
  bool Opened() const { return FHandle != reinterpret_cast<iconv_t>(-1); }
  iconv_t Handle() const { return FHandle; }
  // Back to the initial state, whatever an earlier conversion left.
  void Reset() const
  {
    // With all pointers null iconv returns to its initial state and writes nothing. The conversion
    // loop uses the form with an output pointer instead, where the bytes that end a shift state
    // must appear in the text.
    if (Opened()) iconv(FHandle, nullptr, nullptr, nullptr, nullptr);
  }

private:
  iconv_t FHandle = reinterpret_cast<iconv_t>(-1);
};

enum class TIconvResult { Done, OutputFull, Failed };

// What a conversion writes for a bad input sequence, and how much of it it
// skips; with Undefined, the undefined bytes of a Windows code page and
// their characters convert into each other instead.
struct TReplacement {
  std::string Bytes;  // in the output encoding
  // 1 when decoding and 2 when encoding, that is one byte or one UTF-16 unit, so that the input
  // stays aligned on units.
  std::size_t SkipBytes;
  // Null for code pages without such a table; bad input is then simply replaced.
  const TUndefinedBytes* Undefined = nullptr;
  // Tells ConvertUndefined which side is UTF-16: the output when true, the input when false.
  bool Decoding = true;
};

// Converts the undefined byte or its character at In, when it is one, and
// answers whether it did (false also when Out has no room for it).
bool ConvertUndefined(const TReplacement& R, const char*& In, std::size_t& InLeft, char*& Out, std::size_t& OutLeft)
{
  if (!R.Undefined) return false;
  if (R.Decoding) {
    // The byte goes through uint8_t first, since a plain char above 127 may be negative and would
    // index before the array.
    const char16_t ch = R.Undefined->Chars[static_cast<std::uint8_t>(*In)];
    // A lack of room looks like "not an undefined byte" here. IconvConvert tells them apart
    // afterwards with its own room check, before it replaces anything.
    if (ch == 0 || OutLeft < 2) return false;
    // The output is UTF-16LE, low byte first: U+F7DB is written as DB F7.
    Out[0] = static_cast<char>(ch & 0xFF);
    Out[1] = static_cast<char>(ch >> 8);
    ++In;
    --InLeft;
    Out += 2;
    OutLeft -= 2;
    return true;
  }
  // Needs a whole UTF-16 unit of input and one byte of room.
  if (InLeft < 2 || OutLeft < 1) return false;
  // Puts the unit together from its bytes, low byte first, so the input needs no alignment: DB F7
  // becomes U+F7DB, which ByteOf turns into DB hex.
  const auto ch = static_cast<char16_t>(static_cast<std::uint8_t>(In[0]) | static_cast<std::uint8_t>(In[1]) << 8);
  const int b = R.Undefined->ByteOf(ch);
  if (b < 0) return false;
  *Out++ = static_cast<char>(b);
  --OutLeft;
  In += 2;
  InLeft -= 2;
  return true;
}

// Whether the converter, in its initial state, gets past the first bytes at
// In. After a rejection In should point at the bad sequence, but some
// converters (this iconv's CP949 on the undefined pair A2 E8) step over it
// first: then what follows is not skipped as well.
bool ConvertsAt(iconv_t Converter, const char* In, std::size_t InLeft)
{
  char* in = const_cast<char*>(In);
  // A short probe is enough, as only the first step matters. The scratch block gives eight output
  // bytes for each of the 16 input bytes.
  std::size_t inLeft = std::min<std::size_t>(InLeft, 16);
  char scratch[128];
  char* out = scratch;
  std::size_t outLeft = sizeof scratch;
  // Starts in the initial state, which the caller has just restored and in which the real
  // conversion goes on.
  iconv(Converter, nullptr, nullptr, nullptr, nullptr);
  // The result is ignored: the probe may well fail further on or stop in the middle of a
  // character. Input consumed at all means the start of it was accepted.
  iconv(Converter, &in, &inLeft, &out, &outLeft);
  // Drops what the probe left in the converter; otherwise the real conversion would go on with the
  // state of text it has not written.
  iconv(Converter, nullptr, nullptr, nullptr, nullptr);
  return in != In;
}

// Converts from In to Out, advancing both, until all input is converted and
// the converter is back in its initial shift state (Done), the output has no
// room for the next piece (OutputFull: give more room and call again to
// resume), or iconv fails otherwise. A bad or incomplete input sequence
// sets Error; SkipBytes of it are dropped and Replacement written instead.
TIconvResult IconvConvert(iconv_t Converter, const char*& In, std::size_t& InLeft, char*& Out, std::size_t& OutLeft,
                          const TReplacement& R, bool& Error)
{
  const std::string_view Replacement = R.Bytes;
  // iconv otherwise returns the number of characters it converted irreversibly, so a result other
  // than 0 is not an error by itself.
  constexpr std::size_t failed = static_cast<std::size_t>(-1);
  for (;;) {
    if (InLeft == 0) {
      // Writes the sequence that returns a stateful encoding (ISO-2022-JP
      // and the like) to its initial state.
      if (iconv(Converter, nullptr, nullptr, &Out, &OutLeft) != failed) return TIconvResult::Done;
      return errno == E2BIG ? TIconvResult::OutputFull : TIconvResult::Failed;
    }
    // iconv declares its input as non-const though it only reads it. Success means all input was
    // consumed, so the next round takes the branch that ends the shift state.
    if (iconv(Converter, const_cast<char**>(&In), &InLeft, &Out, &OutLeft) != failed) continue;
    // iconv has moved In and Out past what it did convert, so a later call with more room goes on
    // from there.
    if (errno == E2BIG) return TIconvResult::OutputFull;
    // EILSEQ is a bad sequence and EINVAL one that the input cuts short. Both are replaced the
    // same way: E2 82 at the end of UTF-8 text drops E2 for one replacement, then meets 82 and
    // writes a second.
    if (errno != EILSEQ && errno != EINVAL) return TIconvResult::Failed;
    // Back to the initial shift state, written out so that the replacement
    // and what follows it are read in that state.
    if (iconv(Converter, nullptr, nullptr, &Out, &OutLeft) == failed)
      return errno == E2BIG ? TIconvResult::OutputFull : TIconvResult::Failed;
    // Comes before the replacement and leaves Error alone, since an undefined byte that keeps its
    // own character loses nothing.
    if (ConvertUndefined(R, In, InLeft, Out, OutLeft)) continue;
    // With a table at least two bytes are asked for, even if the replacement is shorter.
    // ConvertUndefined may have answered false merely for lack of room; once two bytes are free,
    // its false really means that the input is no undefined byte.
    if (OutLeft < std::max<std::size_t>(Replacement.size(), R.Undefined ? 2 : 0)) return TIconvResult::OutputFull;
    Error = true;
    // When the converter has already stepped over the bad sequence, In stands at good text and
    // nothing more is dropped. When it stopped at the sequence, the probe fails as well and
    // SkipBytes are dropped, which also guarantees that the loop moves on.
    if (!ConvertsAt(Converter, In, InLeft)) {
      // The bad sequence may be shorter than SkipBytes at the end of the input.
      const std::size_t skip = std::min(R.SkipBytes, InLeft);
      In += skip;
      InLeft -= skip;
    }
    std::memcpy(Out, Replacement.data(), Replacement.size());
    Out += Replacement.size();
    OutLeft -= Replacement.size();
  }
}

// Converts into Dest (Capacity bytes), or only counts the output bytes when
// Dest is null. A full destination sets Error and answers what fitted.
std::size_t ConvertInto(bool& Error, const TIconv& Converter, const TReplacement& R, const char* Source,
                        std::size_t SourceBytes, char* Dest, std::size_t Capacity)
{
  // Covers a code page that the table does not name as well as one that iconv does not know.
  if (!Converter.Opened()) {
    Error = true;
    return 0;
  }
  // The converter object serves many calls, and an earlier one may have stopped inside a character
  // or a shift state.
  Converter.Reset();
  const char* in = Source;
  std::size_t inLeft = SourceBytes;
  if (Dest) {
    char* out = Dest;
    std::size_t outLeft = Capacity;
    switch (IconvConvert(Converter.Handle(), in, inLeft, out, outLeft, R, Error)) {
    case TIconvResult::Done:
      return Capacity - outLeft;
    case TIconvResult::OutputFull:
      // The part that fitted stays in Dest and its size is returned, so a caller can tell a cut
      // result from a failed one, which answers 0.
      Error = true;
      return Capacity - outLeft;
    case TIconvResult::Failed:
      break;
    }
    Error = true;
    return 0;
  }
  // Counting: convert through a scratch block, emptied whenever it fills.
  char scratch[16384];
  // in and inLeft live outside the loop and the converter is not reset between rounds, so each
  // round goes on where the full block stopped it.
  std::size_t count = 0;
  for (;;) {
    char* out = scratch;
    std::size_t outLeft = sizeof scratch;
    const TIconvResult r = IconvConvert(Converter.Handle(), in, inLeft, out, outLeft, R, Error);
    // Counts what this round wrote; the bytes themselves are overwritten by the next one.
    count += sizeof scratch - outLeft;
    if (r == TIconvResult::Done) return count;
    if (r == TIconvResult::Failed || outLeft == sizeof scratch) break;  // failed, or a piece larger than the block
  }
  Error = true;
  return 0;
}

// Converts all of the source into Result, growing it as needed; Result is
// empty when the conversion fails.
template <typename TString>
void ConvertAll(bool& Error, const TIconv& Converter, const TReplacement& R, const char* Source,
                std::size_t SourceBytes, std::size_t InitialBytes, TString& Result)
{
  using TUnit = typename TString::value_type;
  Result.clear();
  if (!Converter.Opened()) {
    Error = true;
    return;
  }
  Converter.Reset();
  // The lower limit gives the doubling something to start from: a size of 0 would stay 0. A source
  // of 10 bytes decoded to UTF-16 asks for 20 bytes and gets 10 units.
  Result.resize(std::max<std::size_t>(InitialBytes, 16) / sizeof(TUnit));
  const char* in = Source;
  std::size_t inLeft = SourceBytes;
  std::size_t written = 0;
  for (;;) {
    const std::size_t capacity = Result.size() * sizeof(TUnit);
    // Taken anew each round because resize may have moved the buffer; written keeps the position
    // as an offset, which survives the move.
    char* out = reinterpret_cast<char*>(Result.data()) + written;
    std::size_t outLeft = capacity - written;
    const TIconvResult r = IconvConvert(Converter.Handle(), in, inLeft, out, outLeft, R, Error);
    written = capacity - outLeft;
    if (r == TIconvResult::Done) break;
    if (r == TIconvResult::Failed) {
      Error = true;
      Result.clear();
      return;
    }
    // Doubling keeps the number of rounds small however wrong the first estimate was. The
    // converter keeps its state meanwhile, so a shift sequence or a half-read character carries
    // over.
    Result.resize(Result.size() * 2);
  }
  // Cuts off the unused room. The division is exact, since UTF-16 output comes in whole units of
  // two bytes.
  Result.resize(written / sizeof(TUnit));
}

// The iconv name of a code page; empty when the table does not name it.
std::string ConverterName(TVtCodePage CodePage)
{
  // Goes through the resolving lookup, so 0 and UTF-8 with a mark both give the name of UTF-8. A
  // row without names, such as 710, gives the empty name, for which TIconv opens nothing.
  const TVtEncodingRec* rec = FindConversionEncoding(CodePage);
  return rec ? std::string(rec->ConverterName()) : std::string();
}

// Decoding replaces each bad byte by U+FFFD.
TReplacement DecodingReplacement(TVtCodePage CodePage)
{
  // FD FF is U+FFFD with its low byte first, matching the UTF-16LE output of every decoder. One
  // byte is skipped, so what follows a bad lead byte is read again as the start of a character.
  return {"\xFD\xFF", 1, UndefinedBytes(CodePage), true};
}

// Encoding replaces each bad unit by a question mark, as the target code page
// writes it (two bytes in UTF-16, another byte in EBCDIC); nothing when the
// code page has none.
TReplacement EncodingReplacement(const TIconv& Converter, TVtCodePage CodePage)
{
  TReplacement result{{}, sizeof(char16_t), UndefinedBytes(CodePage), false};
  // The replacement stays empty and is not used, as the conversions give up on a converter that is
  // not open.
  if (!Converter.Opened()) return result;
  // The target's own converter writes the question mark: 3F in windows-1252, 3F 00 in UTF-16LE, 6F
  // in EBCDIC 37. A fixed byte 3F would be another character in EBCDIC and half a unit in UTF-16.
  char16_t questionMark = u'?';
  char* in = reinterpret_cast<char*>(&questionMark);
  std::size_t inLeft = sizeof questionMark;
  char bytes[8];
  char* out = bytes;
  std::size_t outLeft = sizeof bytes;
  // On failure Bytes stays empty, and a character the target lacks is then dropped with Error set.
  if (iconv(Converter.Handle(), &in, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1))
    result.Bytes.assign(bytes, out);
  // The trial must not leave a shift state behind for the first real conversion.
  Converter.Reset();
  return result;
}

}  // namespace VtIconv

using namespace VtIconv;

namespace VtIconv {

// Asks iconv about each byte alone instead of listing the gaps of every code page. It works with a
// bare TIconv: a decoder object would call UndefinedBytes, which holds its lock while this runs.
std::unique_ptr<TUndefinedBytes> MakeUndefinedBytes(TVtCodePage CodePage)
{
  const TIconv converter("UTF-16LE", ConverterName(CodePage));
  if (!converter.Opened()) return nullptr;
  auto result = std::make_unique<TUndefinedBytes>();
  // Bytes below 80 hex are not asked about and keep the entry 0.
  for (int b = 0x80; b < 256; ++b) {
    // Some converters hold a letter back for a combining mark, and without a reset it would run
    // into the next byte's result.
    converter.Reset();
    char byte = static_cast<char>(b);
    char* in = &byte;
    std::size_t inLeft = 1;
    char16_t units[4];
    char* out = reinterpret_cast<char*>(units);
    std::size_t outLeft = sizeof units;
    // Only a rejected byte counts as undefined. A byte that gives no output yet, or waits for
    // more, is not a failure with EILSEQ.
    if (iconv(converter.Handle(), &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) && errno == EILSEQ)
      result->Chars[b] = static_cast<char16_t>(b < 0xA0 ? b : 0xF700 + b);
  }
  converter.Reset();
  return result;
}

const TUndefinedBytes* UndefinedBytes(TVtCodePage CodePage)
{
  // Answers before the lock is taken, so other code pages neither wait nor leave an entry in the
  // map.
  if (!IsWindowsSingleByte(CodePage)) return nullptr;
  static std::mutex lock;
  static std::map<TVtCodePage, std::unique_ptr<TUndefinedBytes>> tables;
  const std::lock_guard<std::mutex> guard(lock);
  // Inserts an empty entry at the first request. It stays null when iconv lacks the code page, so
  // the failed open is not repeated either.
  const auto [it, added] = tables.try_emplace(CodePage);
  if (added) it->second = MakeUndefinedBytes(CodePage);
  // The pointer outlives the lock: entries are not removed or replaced, and the table sits on the
  // heap, where a growing map does not move it.
  return it->second.get();
}

}  // namespace VtIconv

// ---------------------------------------------------------------------------
// The table

int TVtEncodingRec::NamesCount() const
{
  // The names fill the array from the front and the first null ends them; with no null, the whole
  // array counts.
  return static_cast<int>(std::find(Names.begin(), Names.end(), nullptr) - Names.begin());
}

std::string_view TVtEncodingRec::ConverterName() const
{
  // The iconv name wins over the public one: 932 is shown as Shift_JIS but converted as CP932. A
  // row with neither gives an empty name rather than a null pointer.
  if (IconvName) return IconvName;
  return Names[0] ? Names[0] : "";
}

std::span<const TVtEncodingRec> VtEncodings()
{
  return Encodings;
}

// ---------------------------------------------------------------------------
// Numbers and byte-order marks

TVtCodePage GetACP()
{
  // Fixed, whatever the locale says; the legacy code page is a number of its own, CP_LEGACY_ACP.
  return CP_UTF8;
}

void VtDefToCodePage(TVtCodePage& CodePage)
{
  if (CodePage == CP_DEFAULT) CodePage = CP_UTF8;
}

void VtCodePageToDef(TVtCodePage& CodePage)
{
  // Not the reverse of VtDefToCodePage, which turns the default into UTF-8. ASCII text reads the
  // same in UTF-8, so nothing is lost by treating it as the default.
  if (CodePage == CP_US_ASCII) CodePage = CP_DEFAULT;
}

void VtAddBOM(TVtCodePage& CodePage)
{
  // A code page that has no variant with a mark, or already is one, stays as it is.
  switch (CodePage) {
  case CP_UTF16LE: CodePage = CP_UTF16LE_BOM; break;
  case CP_UTF16BE: CodePage = CP_UTF16BE_BOM; break;
  case CP_UTF8: CodePage = CP_UTF8_BOM; break;
  }
}

void VtRemoveBOM(TVtCodePage& CodePage)
{
  // The exact reverse of VtAddBOM; other numbers pass through unchanged, so it may be applied more
  // than once.
  switch (CodePage) {
  case CP_UTF16LE_BOM: CodePage = CP_UTF16LE; break;
  case CP_UTF16BE_BOM: CodePage = CP_UTF16BE; break;
  case CP_UTF8_BOM: CodePage = CP_UTF8; break;
  }
}

bool VtHasBOM(TVtCodePage CodePage)
{
  return CodePage == CP_UTF16LE_BOM || CodePage == CP_UTF16BE_BOM || CodePage == CP_UTF8_BOM;
}

namespace {

std::string_view BOMOf(TVtCodePage CodePage)
{
  // Expects the plain numbers: a mark variant falls to the default and gives an empty view. None
  // of the marks contains a zero byte, which would end the view early.
  switch (CodePage) {
  case CP_UTF16LE: return "\xFF\xFE";
  case CP_UTF16BE: return "\xFE\xFF";
  case CP_UTF8: return "\xEF\xBB\xBF";
  default: return {};
  }
}

}  // namespace

bool VtDetectBOM(const void* Bytes, std::size_t Length, TVtCodePage CodePage)
{
  const std::string_view bom = BOMOf(CodePage);
  // The length is compared first so that memcmp stays inside a short block. A code page without a
  // mark is not found, where comparing zero bytes would match anything.
  return !bom.empty() && Length >= bom.size() && std::memcmp(Bytes, bom.data(), bom.size()) == 0;
}

void VtWriteBOM(TStream& AStream, TVtCodePage CodePage)
{
  const std::string_view bom = BOMOf(CodePage);
  // Code pages without a mark write nothing, so callers need not ask first.
  if (!bom.empty()) AStream.WriteBuffer(bom.data(), static_cast<std::int64_t>(bom.size()));
}

bool VtCodePageIsUTF16(TVtCodePage CodePage)
{
  // The variants with a mark answer false here, so VtRemoveBOM has to come first where they should
  // count.
  return CodePage == CP_UTF16LE || CodePage == CP_UTF16BE;
}

std::string VtCodePageToCharset(TVtCodePage CodePage)
{
  const TVtEncodingRec* rec = FindConversionEncoding(CodePage);
  // Gives the public name, not the iconv one, and an empty string for unknown numbers and rows
  // without names. 0 gives UTF-8.
  return rec && rec->Names[0] ? rec->Names[0] : "";
}

bool VtCharsetToCodePage(std::string_view Name, TVtCodePage& CodePage)
{
  // Several rows share a name, and the first one, with the lowest number, wins: EUC-JP gives 20932
  // and not 51932, GB2312 gives 936 and not 51936. Reordering names or rows can therefore change
  // what a charset means.
  for (const TVtEncodingRec& rec : Encodings)
    for (const char* name : rec.Names) {
      if (!name) break;
      if (VtAsciiSameText(Name, name)) {
        CodePage = rec.CodePage;
        return true;
      }
    }
  // CodePage is untouched here; DetectStatistically relies on that to keep its default.
  return false;
}

TVtCodePage VtCodePageUnion(std::span<const TVtCodePage> CodePages)
{
  if (CodePages.empty()) return CP_UTF8;
  const TVtCodePage first = CodePages.front();
  // A Unicode code page at the front can hold the text of all the others, so the rest is not
  // looked at.
  if (IsUnicodeCodePage(first)) return first;
  // The first entry that differs from the front decides: 1252, 1252 gives 1252; 1252, 1251 gives
  // UTF-8; 1252, UTF-16LE gives UTF-16LE. After 1252, 1251 a later UTF-16 is not reached, and the
  // answer is still UTF-8.
  for (TVtCodePage cp : CodePages.subspan(1))
    if (cp != first) return IsUnicodeCodePage(cp) ? cp : CP_UTF8;
  return first;
}

bool VtFontCharsetToCodePage(int FontCharset, TVtCodePage& CodePage)
{
  // Pairs of a font charset and its code page: 204 gives 1251, for example. Charset 1 gives 0,
  // which the conversions resolve to UTF-8.
  static constexpr std::pair<int, TVtCodePage> map[] = {
    {0, 1252}, {1, 0}, {2, 42}, {77, 10000}, {78, 10001}, {79, 10003}, {80, 10008}, {81, 10002},
    {83, 10005}, {84, 10004}, {85, 10006}, {86, 10081}, {87, 10021}, {88, 10029}, {89, 10007},
    {128, 932}, {129, 949}, {130, 1361}, {134, 936}, {136, 950}, {161, 1253}, {162, 1254},
    {163, 1258}, {177, 1255}, {178, 1256}, {186, 1257}, {204, 1251}, {222, 874}, {238, 1250},
    {254, 437}, {255, 850}};
  for (const auto& [charset, codePage] : map)
    if (charset == FontCharset) {
      CodePage = codePage;
      return true;
    }
  // An unknown charset leaves CodePage as the caller had it.
  return false;
}

// ---------------------------------------------------------------------------
// Lists and captions

namespace {

constexpr TVtResourceString SUnixCodePageCurrentLocale{"vtcodepage.sunixcodepagecurrentlocale", "Current Locale"};

struct TComCodePage {
  TVtResourceString Caption;
  TVtCodePage CodePage;
};

// In the order of the English captions; a new group starts where the text
// before " (" changes.
constexpr TComCodePage ComCodePages[] = {
  {{"vtcodepage.scodepage708", "Arabic (ASMO 708)"}, 708},
  {{"vtcodepage.scodepage864", "Arabic (DOS)"}, 864},
  {{"vtcodepage.scodepage28596", "Arabic (ISO)"}, 28596},
  {{"vtcodepage.scodepage1256", "Arabic (Windows)"}, 1256},
  {{"vtcodepage.scodepage28594", "Baltic (ISO)"}, 28594},
  {{"vtcodepage.scodepage1257", "Baltic (Windows)"}, 1257},
  {{"vtcodepage.scodepage852", "Central European (DOS)"}, 852},
  {{"vtcodepage.scodepage28592", "Central European (ISO)"}, 28592},
  {{"vtcodepage.scodepage1250", "Central European (Windows)"}, 1250},
  {{"vtcodepage.scodepage54936", "Chinese Simplified (GB18030)"}, 54936},
  {{"vtcodepage.scodepage20936", "Chinese Simplified (GB2312)"}, 20936},
  {{"vtcodepage.scodepage52936", "Chinese Simplified (HZ)"}, 52936},
  {{"vtcodepage.scodepage950", "Chinese Traditional (Big5)"}, 950},
  {{"vtcodepage.scodepage855", "Cyrillic (DOS)"}, 855},
  {{"vtcodepage.scodepage28595", "Cyrillic (ISO)"}, 28595},
  {{"vtcodepage.scodepage20866", "Cyrillic (KOI8-R)"}, 20866},
  {{"vtcodepage.scodepage21866", "Cyrillic (KOI8-U)"}, 21866},
  {{"vtcodepage.scodepage1251", "Cyrillic (Windows)"}, 1251},
  {{"vtcodepage.scodepage869", "Greek (DOS)"}, 869},
  {{"vtcodepage.scodepage1253", "Greek (Windows)"}, 1253},
  {{"vtcodepage.scodepage862", "Hebrew (DOS)"}, 862},
  {{"vtcodepage.scodepage38598", "Hebrew (ISO-Logical)"}, 38598},
  {{"vtcodepage.scodepage28598", "Hebrew (ISO-Visual)"}, 28598},
  {{"vtcodepage.scodepage1255", "Hebrew (Windows)"}, 1255},
  {{"vtcodepage.scodepage20932", "Japanese (EUC)"}, 20932},
  {{"vtcodepage.scodepage932", "Japanese (Shift-JIS)"}, 932},
  {{"vtcodepage.scodepage949", "Korean"}, 949},
  {{"vtcodepage.scodepage874", "Thai (Windows)"}, 874},
  {{"vtcodepage.scodepage28599", "Turkish (ISO)"}, 28599},
  {{"vtcodepage.scodepage1254", "Turkish (Windows)"}, 1254},
  {{"vtcodepage.scodepage1258", "Vietnamese (Windows)"}, 1258},
  {{"vtcodepage.scodepage28591", "Western European (ISO)"}, 28591},
  {{"vtcodepage.scodepage1252", "Western European (Windows)"}, 1252},
};

std::string_view GroupOf(const TVtResourceString& Caption)
{
  // "Arabic (DOS)" gives "Arabic"; "Korean" has no bracket, so the search gives npos and the whole
  // text is the group. The record's own text is used, not the loaded caption, so the groups do not
  // depend on the language.
  const std::string_view text = Caption.Text;
  return text.substr(0, text.find(" ("));
}

std::string CaptionIn(const TVtStringList& List, TVtCodePage CodePage, bool& Found)
{
  // A negative index means that the list lacks the code page; Found tells that apart from an entry
  // whose caption is empty.
  const int i = List.IndexOfUInt(CodePage);
  Found = i >= 0;
  return Found ? List.Strings(i) : std::string();
}

}  // namespace

const TVtStringList& VtComCodePages()
{
  // Built at the first call and shared from then on, so the captions stay as VtLoadResString gave
  // them at that moment.
  static const std::unique_ptr<TVtStringList> list = [] {
    auto l = std::make_unique<TVtStringList>();
    l->AddUInt("Unicode (UTF-8)", CP_UTF8);
    l->AddUInt("Unicode (UTF-8) BOM", CP_UTF8_BOM);
    l->AddUInt("Unicode (UTF-16LE)", CP_UTF16LE);
    l->AddUInt("Unicode (UTF-16LE) BOM", CP_UTF16LE_BOM);
    l->AddUInt("Unicode (UTF-16BE)", CP_UTF16BE);
    l->AddUInt("Unicode (UTF-16BE) BOM", CP_UTF16BE_BOM);
    // Starts empty, so the first row already counts as a new group and is set apart from the
    // Unicode entries above.
    std::string_view group;
    for (const TComCodePage& entry : ComCodePages) {
      if (GroupOf(entry.Caption) != group) {
        group = GroupOf(entry.Caption);
        // A separator: an empty caption under CP_DETECT, which stands for no code page of its own.
        l->AddUInt("", CP_DETECT);
      }
      l->AddUInt(VtLoadResString(entry.Caption), entry.CodePage);
    }
    return l;
  }();
  return *list;
}

const TVtStringList& VtStdCodePages()
{
  static const std::unique_ptr<TVtStringList> list = [] {
    auto l = std::make_unique<TVtStringList>();
    // VtCodePageToCharset resolves the default to UTF-8, so the untranslated caption reads
    // "Current Locale (UTF-8)".
    l->AddUInt(VtLoadResString(SUnixCodePageCurrentLocale) + " (" + VtCodePageToCharset(CP_DEFAULT) + ")", CP_DEFAULT);
    return l;
  }();
  return *list;
}

const TVtStringList& VtSysCodePages()
{
  static const std::unique_ptr<TVtStringList> list = [] {
    auto l = std::make_unique<TVtStringList>();
    // Takes the rows marked as listed, in ascending order of number, as in "IBM437: OEM - United
    // States". A listed row must have a name, as a string cannot be made from a null pointer; the
    // rows without names are all unlisted.
    for (const TVtEncodingRec& rec : Encodings)
      if (rec.Listed) l->AddUInt(std::string(rec.Names[0]) + ": " + rec.Caption, rec.CodePage);
    return l;
  }();
  return *list;
}

std::string VtComCodePageCaption(TVtCodePage CodePage)
{
  bool found;
  // The short list comes first since its captions are friendlier: 1251 gives "Cyrillic (Windows)"
  // there and "windows-1251: ANSI - Cyrillic" in the other list.
  std::string caption = CaptionIn(VtComCodePages(), CodePage, found);
  return found ? caption : VtSysCodePageCaption(CodePage);
}

std::string VtSysCodePageCaption(TVtCodePage CodePage)
{
  bool found;
  std::string caption = CaptionIn(VtStdCodePages(), CodePage, found);
  // The default is looked for in its own list first. An unlisted code page such as 37 is found in
  // neither and gives its number as text.
  if (!found) caption = CaptionIn(VtSysCodePages(), CodePage, found);
  return found ? caption : std::to_string(CodePage);
}

// ---------------------------------------------------------------------------
// Conversion

struct TVtAnsiConverter::TImpl {
  // Swaps the two charset names by direction. UTF-16LE is spelled out because plain UTF-16 would
  // make iconv write a mark in front of the text.
  TImpl(TVtCodePage CodePage, bool Decoding)
      : Converter(Decoding ? "UTF-16LE" : ConverterName(CodePage), Decoding ? ConverterName(CodePage) : "UTF-16LE"),
        Replacement(Decoding ? DecodingReplacement(CodePage) : EncodingReplacement(Converter, CodePage))
  {
  }
  // Must stay ahead of Replacement: members are built in the order of declaration, and the
  // encoding replacement is made with this converter.
  TIconv Converter;
  TReplacement Replacement;
};

TVtAnsiConverter::TVtAnsiConverter(TVtCodePage CodePage, bool Decoding)
    : FCodePage(CodePage), FImpl(std::make_unique<TImpl>(CodePage, Decoding))
{
}

// Defined here, where TImpl is complete; unique_ptr cannot delete it in a place that has only its
// declaration.
TVtAnsiConverter::~TVtAnsiConverter() = default;

bool TVtAnsiConverter::Opened() const
{
  // The constructor does not raise for a code page iconv lacks. This tells beforehand, and a
  // conversion of non-empty text sets Error.
  return FImpl->Converter.Opened();
}

std::size_t TVtAnsiDecoder::Convert(bool& Error, const void* Source, std::size_t SourceLength, char16_t* Dest,
                                    std::size_t DestCapacity)
{
  // Empty input is no error, even when the converter could not be opened.
  if (SourceLength == 0) return 0;
  // ConvertInto works in bytes, so the capacity is doubled on the way in and the result halved on
  // the way out. A null Dest gives the number of units needed.
  return ConvertInto(Error, FImpl->Converter, FImpl->Replacement, static_cast<const char*>(Source), SourceLength,
                     reinterpret_cast<char*>(Dest), DestCapacity * sizeof(char16_t)) /
         sizeof(char16_t);
}

void TVtAnsiDecoder::Convert(bool& Error, std::string_view Source, std::u16string& Dest)
{
  // Cleared before the check for empty input, so no old text is left in Dest.
  Dest.clear();
  if (Source.empty()) return;
  // Most code pages give at most one unit per byte.
  ConvertAll(Error, FImpl->Converter, FImpl->Replacement, Source.data(), Source.size(),
             Source.size() * sizeof(char16_t), Dest);
}

std::size_t TVtAnsiEncoder::Convert(bool& Error, const char16_t* Source, std::size_t SourceCount, void* Dest,
                                    std::size_t DestCapacity)
{
  if (SourceCount == 0) return 0;
  // The capacity and the result are bytes here, while the source is counted in UTF-16 units; a
  // null Dest gives the number of bytes needed.
  return ConvertInto(Error, FImpl->Converter, FImpl->Replacement, reinterpret_cast<const char*>(Source),
                     SourceCount * sizeof(char16_t), static_cast<char*>(Dest), DestCapacity);
}

void TVtAnsiEncoder::Convert(bool& Error, std::u16string_view Source, std::string& Dest)
{
  Dest.clear();
  if (Source.empty()) return;
  // Starts from one byte per unit and some spare room. For 100 euro signs in UTF-8 that is 116
  // bytes; the 300 needed are reached by doubling to 232 and 464, and the string is then cut to
  // 300.
  ConvertAll(Error, FImpl->Converter, FImpl->Replacement, reinterpret_cast<const char*>(Source.data()),
             Source.size() * sizeof(char16_t), Source.size() + 16, Dest);
}

std::size_t VtAnsiToWideChar(bool& Error, TVtCodePage CodePage, const void* Source, std::size_t SourceLength,
                             char16_t* Dest, std::size_t DestCapacity)
{
  if (SourceLength == 0) return 0;
  // Opens a converter for this one call. Code that converts many pieces should keep a
  // TVtAnsiDecoder instead, which opens iconv once.
  return TVtAnsiDecoder(CodePage).Convert(Error, Source, SourceLength, Dest, DestCapacity);
}

std::u16string VtAnsiToWideStr(bool& Error, std::string_view Source, TVtCodePage CodePage)
{
  std::u16string result;
  // The decoder is not even opened for empty text, so Error stays as it was for an unknown code
  // page too.
  if (!Source.empty()) TVtAnsiDecoder(CodePage).Convert(Error, Source, result);
  return result;
}

std::size_t VtWideToAnsiChar(bool& Error, TVtCodePage CodePage, const char16_t* Source, std::size_t SourceCount,
                             void* Dest, std::size_t DestCapacity)
{
  if (SourceCount == 0) return 0;
  // The encoder also makes its replacement and, for Windows code pages, fetches the table of
  // undefined bytes each time it is built, which adds to the cost of single calls.
  return TVtAnsiEncoder(CodePage).Convert(Error, Source, SourceCount, Dest, DestCapacity);
}

std::string VtWideToAnsiStr(bool& Error, std::u16string_view Source, TVtCodePage CodePage)
{
  std::string result;
  // A character the code page lacks appears as a question mark and sets Error, and the rest is
  // still converted.
  if (!Source.empty()) TVtAnsiEncoder(CodePage).Convert(Error, Source, result);
  return result;
}

namespace {

enum class TDecoded { OneUnit, Rejected, Incomplete, Other };

// How the converter decodes Bytes on their own: into one UTF-16 unit at once,
// holding nothing back for a character to come; rejected (Rejected bytes of
// them stepped over first); waiting for more; or in any other way (several
// units, none, a surrogate, a failure).
TDecoded DecodeAlone(const TIconv& Converter, const char* Bytes, std::size_t Length, char16_t& Unit,
                     std::size_t& Rejected)
{
  constexpr std::size_t failed = static_cast<std::size_t>(-1);
  // Each trial starts afresh, so that the answer depends on these bytes and not on the ones tried
  // before.
  Converter.Reset();
  char* in = const_cast<char*>(Bytes);
  std::size_t inLeft = Length;
  char16_t units[4];
  char* out = reinterpret_cast<char*>(units);
  std::size_t outLeft = sizeof units;
  if (iconv(Converter.Handle(), &in, &inLeft, &out, &outLeft) == failed) {
    // How far the converter moved before it gave up: 0 when it stopped at the bad bytes, 2 when it
    // stepped over a whole pair.
    Rejected = Length - inLeft;
    // Bytes that gave output before the bad part are no plain rejection, since a table entry could
    // not hold both; they end up as Other.
    if (errno == EILSEQ && out == reinterpret_cast<char*>(units)) return TDecoded::Rejected;
    // EINVAL with nothing consumed is a lead byte waiting for its partner.
    return errno == EINVAL && Rejected == 0 ? TDecoded::Incomplete : TDecoded::Other;
  }
  const std::size_t produced = sizeof units - outLeft;
  // The call with no input flushes the converter. More output at that point means a character was
  // held back, so what the bytes give would depend on the text after them and cannot be put in a
  // table.
  if (produced != sizeof(char16_t) || (units[0] >= 0xD800 && units[0] <= 0xDFFF) ||
      iconv(Converter.Handle(), nullptr, nullptr, &out, &outLeft) == failed || sizeof units - outLeft != produced)
    return TDecoded::Other;
  Unit = units[0];
  return TDecoded::OneUnit;
}

std::unique_ptr<TVtByteTable> MakeByteTable(TVtCodePage CodePage)
{
  // Gives no table when iconv lacks the code page, or when some character needs more than two
  // bytes, a shift state or several units. In UTF-8, for example, E0 A0 still waits for a third
  // byte.
  const TIconv converter("UTF-16LE", ConverterName(CodePage));
  if (!converter.Opened()) return nullptr;
  auto table = std::make_unique<TVtByteTable>();
  std::size_t rejected = 0;
  for (int b = 0; b < 256; ++b) {
    const char bytes[2] = {static_cast<char>(b), 0};
    // Stands in the entry unless DecodeAlone succeeds, as it writes the unit only then.
    table->Chars[b] = u'\xFFFD';
    switch (DecodeAlone(converter, bytes, 1, table->Chars[b], rejected)) {
    case TDecoded::OneUnit:
      continue;
    case TDecoded::Rejected:
      // A single byte that the converter steps over has no entry of its own in the table, so the
      // code page is left to the converter.
      if (rejected != 0) return nullptr;
      // Undefined bytes of Windows code pages get the same characters as in the converter and are
      // not marked bad, so that both ways of reading agree.
      if (const TUndefinedBytes* undefined = UndefinedBytes(CodePage); undefined && undefined->Chars[b] != 0)
        table->Chars[b] = undefined->Chars[b];
      else
        table->Bad.set(b);
      continue;
    case TDecoded::Incomplete:
      // Leaves only the switch and goes on to the pairs below; the other outcomes continue with
      // the next byte or give up.
      break;
    case TDecoded::Other:
      return nullptr;
    }
    // A lead byte: each byte after it makes a character or is rejected with it.
    table->Bad.set(b);
    // A lead byte is marked bad as well, for the case that it stands alone.
    table->Lead.set(b);
    // Room for the 256 pairs is made for lead bytes only; the entries of the others stay null.
    auto& pairs = table->Pairs[b];
    pairs = std::make_unique<TVtByteTable::TPairs>();
    for (int t = 0; t < 256; ++t) {
      const char pair[2] = {static_cast<char>(b), static_cast<char>(t)};
      pairs->Chars[t] = u'\xFFFD';
      const TDecoded decoded = DecodeAlone(converter, pair, 2, pairs->Chars[t], rejected);
      // Two kinds of bad pair are kept apart. In one the converter stopped at the lead byte, so
      // the second byte may still start a character; in the other it took both bytes as one bad
      // sequence. Any other outcome, such as stepping over just one byte, gives up the whole
      // table.
      if (decoded == TDecoded::Rejected && rejected == 0)
        pairs->Bad.set(t);
      else if (decoded == TDecoded::Rejected && rejected == 2)
        pairs->BadPair.set(t);
      else if (decoded != TDecoded::OneUnit)
        return nullptr;
    }
  }
  return table;
}

}  // namespace

const TVtByteTable* VtByteTable(TVtCodePage CodePage)
{
  static std::mutex lock;
  static std::map<TVtCodePage, std::unique_ptr<TVtByteTable>> tables;
  // Held while a table is built, so two threads do not build the same one. UndefinedBytes takes
  // its own lock inside this one and does not call back here, so the two cannot wait for each
  // other.
  const std::lock_guard<std::mutex> guard(lock);
  const auto [it, added] = tables.try_emplace(CodePage);
  // A null table is kept too, so a code page that cannot have one is tried once.
  if (added) it->second = MakeByteTable(CodePage);
  return it->second.get();
}

TVtBytes VtStrWToBytes(std::u16string_view Source, TVtCodePage CodePage)
{
  TVtBytes result;
  // UTF-16 is written unit by unit without iconv, so a lone surrogate passes through unchanged
  // instead of being replaced. U+20AC gives AC 20 in little endian and 20 AC in big endian.
  if (CodePage == CP_UTF16LE || CodePage == CP_UTF16BE) {
    const bool bigEndian = CodePage == CP_UTF16BE;
    result.reserve(Source.size() * 2);
    for (char16_t ch : Source) {
      const auto lo = static_cast<std::uint8_t>(ch);
      const auto hi = static_cast<std::uint8_t>(ch >> 8);
      result.push_back(bigEndian ? hi : lo);
      result.push_back(bigEndian ? lo : hi);
    }
    return result;
  }
  // The flag is not passed on: characters the code page lacks simply arrive as question marks.
  bool error = false;
  const std::string bytes = VtWideToAnsiStr(error, Source, CodePage);
  return TVtBytes(bytes.begin(), bytes.end());
}

char16_t VtAnsiByteToWideChar(std::uint8_t B)
{
  // Built once: what each byte of the system code page decodes to alone.
  static const std::array<char16_t, 256> chars = [] {
    std::array<char16_t, 256> table;
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<std::uint8_t>(b);
      // Room for two units, so that a result of 1 really means one unit and not the first half of
      // a cut pair.
      char16_t ch[2];
      bool error = false;
      // Control characters and 127 are shown as a dot, as is a byte that does not decode alone to
      // one unit. Each byte tried opens a converter of its own, which is why the table is kept.
      const bool single = byte >= 32 && byte != 127 &&
                          VtAnsiToWideChar(error, CP_LEGACY_ACP, &byte, 1, ch, 2) == 1 && !error;
      table[b] = single ? ch[0] : u'.';
    }
    return table;
  }();
  return chars[B];
}

std::string VtAnsiBytesToStr(const TVtBytes& Bytes)
{
  std::string result;
  result.reserve(Bytes.size());
  for (std::uint8_t b : Bytes) {
    // One character per byte, so positions in the text follow the bytes: 41 0A 42 gives "A.B".
    VtUtf8Append(result, VtAnsiByteToWideChar(b));
  }
  return result;
}

std::uint8_t VtWideCharToAnsiByte(char16_t Ch)
{
  std::uint8_t bytes[8];
  bool error = false;
  // 0 stands for "no single byte". A character the code page lacks would come back as one question
  // mark byte, so the result counts only without Error. The NUL character gives 0 as well.
  return VtWideToAnsiChar(error, CP_LEGACY_ACP, &Ch, 1, bytes, sizeof bytes) == 1 && !error ? bytes[0] : 0;
}

void VtWideSwap(char16_t* P, std::size_t Count)
{
  // The shift happens in int, and the cast drops what moved above 16 bits: 20AC becomes 20AC20 and
  // then AC20.
  for (std::size_t i = 0; i < Count; ++i) P[i] = static_cast<char16_t>(P[i] << 8 | P[i] >> 8);
}

int VtUtf8ByteCount(std::uint8_t LeadByte)
{
  // Looks at the lead byte alone and checks nothing after it. A continuation byte (80 to BF)
  // counts as 1, as do FE and FF at the end, so a scan by these lengths moves on; E2 gives 3.
  if (LeadByte < 0xC0) return 1;
  if (LeadByte < 0xE0) return 2;
  if (LeadByte < 0xF0) return 3;
  if (LeadByte < 0xF8) return 4;
  if (LeadByte < 0xFC) return 5;
  if (LeadByte < 0xFE) return 6;
  return 1;
}

// ---------------------------------------------------------------------------
// Detection

bool VtDetectBinary(const void* Bytes, std::size_t Length)
{
  const auto* p = static_cast<const std::uint8_t*>(Bytes);
  // The empty case also protects the loop below, whose start at Length - 1 would wrap around.
  // UTF-16 text with a mark is full of zeros and would otherwise count as binary.
  if (Length == 0 || VtDetectBOM(p, Length, CP_UTF16LE) || VtDetectBOM(p, Length, CP_UTF16BE)) return false;
  std::size_t count = 0;
  bool ctrlZSeen = false;
  // Backwards down to the second byte: one Ctrl-Z (the old end-of-file mark,
  // found at the end) is allowed, and so is a zero after a non-zero byte (as
  // in UTF-16 text without a mark).
  for (std::size_t i = Length - 1; i >= 1; --i) {
    const std::uint8_t b = p[i];
    // Tab, line feed, form feed and carriage return are text; so is every byte from 32 up,
    // including those above 127.
    if (b >= 32 || b == 9 || b == 10 || b == 12 || b == 13) continue;
    // Reaches back one byte, which is why the loop ends at the second byte. Of two zeros in a row
    // the later one counts.
    if (b == 0 && p[i - 1] != 0) continue;
    if (b == 26 && !ctrlZSeen) {
      ctrlZSeen = true;
      continue;
    }
    ++count;
  }
  // Of 100 bytes, 2 suspicious ones are still text (100 is not above 100) and 3 are binary. A
  // single byte is text, as the loop does not reach it.
  return count * 50 > Length;  // more than 2%
}

bool VtDetectUTF16(const void* Bytes, std::size_t Length, TVtCodePage& CodePage)
{
  // An odd length cannot be whole units, and fewer than two units say too little.
  if (Length % 2 != 0 || Length < 4) return false;
  const auto* p = static_cast<const std::uint8_t*>(Bytes);
  std::size_t evenZeros = 0;
  std::size_t oddZeros = 0;
  // Latin text in little endian has its zeros in the odd places, as in 41 00 42 00, and in big
  // endian in the even ones.
  for (std::size_t i = 0; i < Length; i += 2) {
    evenZeros += p[i] == 0;
    oddZeros += p[i + 1] == 0;
  }
  // Ratios of zeros per unit: "few" is at most 2%, "many" at least 60%.
  auto few = [Length](std::size_t Zeros) { return Zeros * 2 * 50 <= Length; };
  // Integer forms of the ratios, with Length / 2 units. For 200 bytes, which are 100 units, few
  // means up to 2 zeros (2 * 100 <= 200) and many at least 60 (60 * 20 >= 1200).
  auto many = [Length](std::size_t Zeros) { return Zeros * 2 * 10 >= Length * 6; };
  if (few(evenZeros) && many(oddZeros))
    CodePage = CP_UTF16LE;
  else if (many(evenZeros) && few(oddZeros))
    CodePage = CP_UTF16BE;
  else
    return false;
  return true;
}

bool VtDetectXMLCodePage(const void* Bytes, std::size_t Length, TVtCodePage& CodePage)
{
  const std::string_view block(static_cast<const char*>(Bytes), Length);
  // "+ADw" is "<" in UTF-7, which writes markup characters in base64: no
  // document in an encoding that keeps ASCII as it is can start so.
  if (block.starts_with("+ADw")) {
    CodePage = CP_UTF7;
    return true;
  }
  if (!block.starts_with("<?xm")) return false;
  // The answer for XML that names no usable encoding; each early return below keeps it.
  CodePage = CP_UTF8;
  const std::size_t close = block.find('>', 4);
  // The declaration may be cut off by the end of the block; the text is still XML.
  if (close == std::string_view::npos) return true;
  const std::string_view declaration = block.substr(4, close - 4);
  constexpr std::string_view attribute = "encoding=";
  const std::size_t at = declaration.find(attribute);
  // The second test covers a declaration that ends right after the equals sign, where there is no
  // quote character to read.
  if (at == std::string_view::npos || at + attribute.size() >= declaration.size()) return true;
  const std::size_t quote = at + attribute.size();
  // Searches for the same character that opened the value, so single and double quotes both work:
  // encoding="windows-1251" gives 1251.
  const std::size_t end = declaration.find(declaration[quote], quote + 1);
  if (end == std::string_view::npos) return true;
  // Filled when the name is known. A file that says UTF-16 but was read here byte by byte stays
  // UTF-8, as the declaration contradicts itself.
  TVtCodePage named;
  // Text whose declaration could be read byte by byte is not in a wide encoding.
  if (VtCharsetToCodePage(declaration.substr(quote + 1, end - quote - 1), named) && named != CP_UTF16LE &&
      named != CP_UTF16BE && named != 12000 && named != 12001 && named != 65005 && named != 65006)
    CodePage = named;
  return true;
}

namespace {

enum class TUtf8Verdict { Valid, Cut, Invalid };

// Validates P[0, Length) as UTF-8: Cut when it is valid but for a sequence
// that the end of the bytes cuts short. MultiByte tells whether a whole
// sequence of two or more bytes was met.
TUtf8Verdict ValidateUtf8(const std::uint8_t* P, std::size_t Length, bool& MultiByte)
{
  // Set before the scan, so that it is defined for each verdict, also for an invalid first byte.
  MultiByte = false;
  const auto* p = reinterpret_cast<const char*>(P);
  const char* const end = p + Length;
  while (p < end) {
    const int length = VtUtf8SequenceLength(p, end);
    // The three signs of the length map to the verdicts: 0 is an invalid sequence, a negative
    // length one that needs bytes beyond the end, and a positive one a whole character to step
    // over. For Cut and Invalid, MultiByte tells about the characters before that point.
    if (length == 0) return TUtf8Verdict::Invalid;
    if (length < 0) return TUtf8Verdict::Cut;
    MultiByte |= length > 1;
    p += length;
  }
  return TUtf8Verdict::Valid;
}

// Whether a byte of P[0, Length) is above 127; 128 bytes a step in vector
// registers (their high bits gathered by one movemask), then 64 bytes a step
// as eight words whose high bits are tested together. Every block of a pure
// ASCII file is scanned here until its code page is known.
bool HasHighByte(const std::uint8_t* P, std::size_t Length)
{
  // The top bit of each of the eight bytes in a word.
  constexpr std::uint64_t highBits = 0x8080808080808080;
  std::size_t i = 0;
#if defined(__SSE2__)
  // i does not pass Length, so the unsigned difference cannot wrap; this holds for the loops below
  // too, each of which takes up the rest of the one before.
  for (; Length - i >= 128; i += 128) {
    const auto* q = reinterpret_cast<const __m128i*>(P + i);
    // Joining registers with OR keeps a top bit that any of them has, so one test answers for all
    // 128 bytes. The unaligned loads accept a block that starts anywhere.
    const __m128i a = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                                   _mm_or_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
    const __m128i b = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q + 4), _mm_loadu_si128(q + 5)),
                                   _mm_or_si128(_mm_loadu_si128(q + 6), _mm_loadu_si128(q + 7)));
    if (_mm_movemask_epi8(_mm_or_si128(a, b)) != 0) return true;
  }
#endif
  for (; Length - i >= 64; i += 64) {
    std::uint64_t words[8];
    // Copying avoids reading P through a pointer that may not be aligned for 64 bits; compilers
    // turn it into plain loads.
    std::memcpy(words, P + i, sizeof words);
    if ((words[0] | words[1] | words[2] | words[3] | words[4] | words[5] | words[6] | words[7]) & highBits) return true;
  }
  for (; Length - i >= 8; i += 8) {
    std::uint64_t word;
    std::memcpy(&word, P + i, sizeof word);
    if (word & highBits) return true;
  }
  // At most seven bytes are left here; an empty block comes straight to this line and gives false.
  return std::any_of(P + i, P + Length, [](std::uint8_t B) { return B >= 0x80; });
}

// uchardet, opened the first time a block that is neither ASCII nor UTF-8
// needs its statistics (VtDynLoad).
struct TCodePageUchardetApi {
  // The types come from the library's header, so a pointer cannot differ from its function.
  // decltype does not evaluate the name, so this alone needs no linking against the library.
  decltype(&::uchardet_new) uchardet_new;
  decltype(&::uchardet_handle_data) uchardet_handle_data;
  decltype(&::uchardet_data_end) uchardet_data_end;
  decltype(&::uchardet_get_charset) uchardet_get_charset;
  decltype(&::uchardet_delete) uchardet_delete;
};

const TCodePageUchardetApi& CodePageUchardet()
{
  // Resolved at the first call. If that raises, the static counts as not initialised and the next
  // call tries again.
  static const TCodePageUchardetApi api = [] {
    TCodePageUchardetApi a;
    const TVtDynLib lib("libuchardet.so.0");
    VT_DYN_RESOLVE(lib, a, uchardet_new);
    VT_DYN_RESOLVE(lib, a, uchardet_handle_data);
    VT_DYN_RESOLVE(lib, a, uchardet_data_end);
    VT_DYN_RESOLVE(lib, a, uchardet_get_charset);
    VT_DYN_RESOLVE(lib, a, uchardet_delete);
    return a;
  }();
  return api;
}

// The code page the statistical detector finds for a block, or 0. Raises
// EOSError naming the library when it cannot be loaded.
TVtCodePage DetectStatistically(const void* Bytes, std::size_t Length)
{
  const TCodePageUchardetApi& ud = CodePageUchardet();
  // Stays the answer when the detector cannot be made, rejects the data, finds nothing or finds a
  // charset that the table does not name.
  TVtCodePage result = CP_DEFAULT;
  const uchardet_t detector = ud.uchardet_new();
  if (!detector) return result;
  if (ud.uchardet_handle_data(detector, static_cast<const char*>(Bytes), Length) == 0) {
    // Tells the detector that no more data comes; its verdict is asked for after that.
    ud.uchardet_data_end(detector);
    const char* charset = ud.uchardet_get_charset(detector);
    // An empty name means that nothing was found. The name is looked up while the detector that
    // holds it still exists.
    if (charset && *charset) VtCharsetToCodePage(charset, result);
  }
  ud.uchardet_delete(detector);
  return result;
}

}  // namespace

bool VtDetectMultiCodePage(const void* Bytes, std::size_t Length, TVtCodePage& CodePage, bool EndOfStream)
{
  const auto* p = static_cast<const std::uint8_t*>(Bytes);
  // Pure ASCII decides nothing: CodePage stays as it was, and the caller can go on with the next
  // block.
  if (!HasHighByte(p, Length)) return false;
  bool multiByte;
  const TUtf8Verdict verdict = ValidateUtf8(p, Length, multiByte);
  // A character cut by the end of the stream, after UTF-8 characters, is
  // UTF-8 cut short (a file cut while it was written).
  if (verdict == TUtf8Verdict::Valid || (verdict == TUtf8Verdict::Cut && (!EndOfStream || multiByte))) {
    // Happens with a block of ASCII that ends in E2 82, say. It is not called UTF-8 yet, as
    // nothing but those two bytes speaks for it.
    if (!multiByte) return false;  // only the start of a character that the next block completes
    CodePage = CP_UTF8;
    return true;
  }
  // Reached by invalid UTF-8 and by a lone cut character at the end of the stream: "caf" and the
  // byte E9 looks like the start of a UTF-8 character, but with no whole one before it the
  // statistics decide. Under 4 bytes they are not asked, and the answer is the default.
  CodePage = CP_DEFAULT;
  if (Length >= 4) CodePage = DetectStatistically(Bytes, Length);
  return true;
}

// ---------------------------------------------------------------------------
// One code page for several guesses

bool VtCodePageIsGuess(TVtCodePage CodePage)
{
  // Takes the mark off first, so that UTF-8 and UTF-16 with a mark are recognised below as well;
  // those come from evidence in the bytes rather than from statistics.
  VtRemoveBOM(CodePage);
  return CodePage != CP_DEFAULT && CodePage != CP_DETECT && CodePage != CP_UTF8 && CodePage != CP_UTF7 &&
         CodePage != CP_US_ASCII && !VtCodePageIsUTF16(CodePage);
}

namespace {

// The scripts of the legacy code pages, each under its Windows code page.
struct TCodePageScript {
  // Also serves as the name of the script: two code pages belong together when CodePageScriptOf
  // gives the same number for both.
  TVtCodePage Windows;
  std::array<TVtCodePage, 5> Others;  // 0: unused
};

constexpr TCodePageScript CodePageScripts[] = {
    {874, {20838, 0, 0, 0, 0}},               // Thai
    {1250, {28592, 852, 10029, 0, 0}},        // Central European
    {1251, {28595, 866, 20866, 21866, 10007}}, // Cyrillic
    {1252, {28591, 28605, 850, 437, 10000}},  // Western European
    {1253, {28597, 737, 869, 10006, 0}},      // Greek
    {1254, {28599, 857, 10081, 0, 0}},        // Turkish
    {1255, {28598, 38598, 862, 10005, 0}},    // Hebrew
    {1256, {28596, 708, 720, 10004, 0}},      // Arabic
    {1257, {28594, 28603, 775, 0, 0}},        // Baltic
    {1258, {0, 0, 0, 0, 0}},                  // Vietnamese
    {932, {20932, 50220, 50221, 50222, 10001}}, // Japanese
    {936, {54936, 20936, 52936, 10008, 0}},   // Simplified Chinese
    {949, {51949, 10003, 0, 0, 0}},           // Korean
    {950, {10002, 20000, 0, 0, 0}},           // Traditional Chinese
};

TVtCodePage CodePageScriptOf(TVtCodePage CodePage)
{
  for (const TCodePageScript& script : CodePageScripts) {
    if (script.Windows == CodePage) return script.Windows;
    // The padding is left out explicitly; otherwise code page 0 would match the first row that has
    // a free place and count as its script.
    for (TVtCodePage other : script.Others)
      if (other != 0 && other == CodePage) return script.Windows;
  }
  return 0;
}

// The Windows code page of a language (ISO 639 code, territory for Chinese).
TVtCodePage LocaleIdCodePage(std::string_view Id)
{
  // The part before the territory: "de_DE" and "de-DE" give "de". Without a separator the search
  // gives npos and the whole text is taken.
  const std::string_view language = Id.substr(0, Id.find_first_of("_-"));
  const auto in = [language](std::initializer_list<std::string_view> Languages) {
    // Compares exactly, including case, so the language is expected in lower case.
    return std::find(Languages.begin(), Languages.end(), language) != Languages.end();
  };
  if (language == "zh")
    return Id.find("TW") != std::string_view::npos || Id.find("HK") != std::string_view::npos ||
                   Id.find("MO") != std::string_view::npos || Id.find("Hant") != std::string_view::npos
               ? 950
               : 936;
  if (in({"cs", "pl", "hu", "sk", "sl", "hr", "ro", "sq", "bs", "hsb", "dsb"})) return 1250;
  if (in({"ru", "uk", "be", "bg", "mk", "kk", "ky", "tt", "ba", "mn"})) return 1251;
  // Serbian is written in two scripts: "sr-Latn" gives 1250, "sr" alone the Cyrillic 1251.
  if (language == "sr") return Id.find("Latn") != std::string_view::npos ? 1250 : 1251;
  if (in({"el"})) return 1253;
  if (in({"tr", "az"})) return 1254;
  if (in({"he", "yi"})) return 1255;
  if (in({"ar", "fa", "ur"})) return 1256;
  if (in({"lt", "lv", "et"})) return 1257;
  if (in({"vi"})) return 1258;
  if (in({"th"})) return 874;
  if (in({"ja"})) return 932;
  if (in({"ko"})) return 949;
  if (in({"en", "de", "fr", "es", "it", "pt", "nl", "da", "sv", "no", "nb", "nn", "fi", "is", "ca", "eu", "gl",
          "ga", "gd", "cy", "af", "id", "ms", "sw", "fo", "lb", "rm", "oc", "br", "fy", "wa", "an", "ast", "tl",
          "zu", "xh", "so", "st"}))
    return 1252;
  // Tells the callers that the language has no code page here. It is not an error.
  return 0;
}

}  // namespace

// Goes by the character category of the locale, not by the language of messages.
TVtCodePage VtLocaleCodePage() { return LocaleIdCodePage(GetCategoryLocaleID("LC_CTYPE")); }

bool VtCodePageSameScript(TVtCodePage A, TVtCodePage B)
{
  const TVtCodePage script = CodePageScriptOf(A);
  // Equal numbers match even when no script knows them. Two different unknown ones both have
  // script 0, which must not count as a match. 866 and 28595 match through 1251.
  return A == B || (script != 0 && script == CodePageScriptOf(B));
}

TVtCodePage VtSharedCodePage(std::span<const TVtCodePage> Guesses, std::span<const std::string_view> Samples)
{
  if (Guesses.empty()) return CP_DEFAULT;
  // The guesses were made from short separate texts and may disagree, so the user's own language
  // is the first tie-breaker.
  const TVtCodePage own = VtLocaleCodePage();
  if (own != 0)
    for (TVtCodePage guess : Guesses)
      if (VtCodePageSameScript(guess, own)) return guess;
  std::string joined;
  for (std::string_view sample : Samples) {
    joined.append(sample);
    // The line break keeps the last byte of one sample from forming a pair with the first byte of
    // the next.
    joined.push_back('\n');
  }
  if (joined.size() >= 4) {
    // All samples together give the statistics more to work with than each had alone.
    const TVtCodePage together = DetectStatistically(joined.data(), joined.size());
    // A default, ASCII or UTF-8 verdict is not accepted, as it would not settle which legacy code
    // page to use.
    if (VtCodePageIsGuess(together)) return together;
  }
  // Last resort: the locale's code page although no guess shares its script, or the first guess
  // when the locale gives none.
  return own != 0 ? own : Guesses.front();
}
