/*
 * Normalises, announces, loads and stores the settings that say how lines become cells and how
 * numbers and dates are read. SetFmt and SetRgn fix a value up, return when it equals the current
 * one and otherwise put the assignment between two PropChanging calls. PropsRead and PropsDummy
 * therefore build whole values and hand them to those setters. Regional settings with a zero
 * separator count as the system's, and PropsWrite picks the keys it stores by that test.
 */
#include "TableFormat.h"

#include "VtFormat.h"
#include "VtSettingsFiler.h"
#include "VtStrProcs.h"
#include "VtUtf8.h"

#include <climits>
#include <string>
#include <utility>

namespace {

// The stored defaults of the regional keys, written only when the format has
// its own regional settings.
constexpr TTableDateOrder DateOrderStoredDefault = dateMDY;
constexpr char16_t DateSeparatorStoredDefault = u'/';
constexpr char16_t DecimalSeparatorStoredDefault = u'.';
constexpr char16_t ThousandSeparatorStoredDefault = u',';

// A separator of the format settings as one 16-bit character; zero when it
// is empty, longer, or beyond the 16-bit range.
char16_t TableRgnChar(const std::string& Separator)
{
  // Converting first makes the size count UTF-16 units instead of bytes: a no-break space is two
  // bytes in UTF-8 but one unit here, so it is kept, while a character that needs a surrogate pair
  // gives two units and so zero.
  const std::u16string wide = VtUtf8ToUtf16(Separator);
  return wide.size() == 1 ? wide[0] : char16_t{0};
}

}  // namespace

// ---------------------------------------------------------------------------
// TTableRgn

void TTableRgn::Init(const TFormatSettings& Settings)
{
  DateOrder = dateMDY;
  for (char c : VtUpperCase(Settings.ShortDateFormat)) {
    if (c == 'D') DateOrder = dateDMY;
    else if (c == 'M') DateOrder = dateMDY;
    else if (c == 'Y' || c == 'E') DateOrder = dateYMD;
    else continue;
    // Reached only once a letter has set the order, as other characters continue past it:
    // "dd.MM.yyyy" stops at its first D with dateDMY, "yyyy-MM-dd" at its first Y with dateYMD.
    break;
  }
  // No Fixup follows, so one unusable separator leaves a partly filled value, which GetIsEmpty
  // reports as empty.
  DateSeparator = TableRgnChar(Settings.DateSeparator);
  DecimalSeparator = TableRgnChar(Settings.DecimalSeparator);
  ThousandSeparator = TableRgnChar(Settings.ThousandSeparator);
}

void TTableRgn::Init() { Init(DefaultFormatSettings()); }

const TVtCharSet& TableDefaultDelimiters()
{
  static const TVtCharSet delimiters(u',');
  return delimiters;
}

const TVtIntegerDynArray& TableDefaultWidths()
{
  static const TVtIntegerDynArray widths{65536};
  return widths;
}

// ---------------------------------------------------------------------------
// TTableFormat

constinit const TFileFormatClassRec TTableFormat::ClassRec{
    VtClassRecInit<TTableFormat>("TTableFormat", [] {
      return VtProps(
          VtProp<&TConvertFileFormat::ConvertKindAs<TTableConvertKind>,
                 &TConvertFileFormat::SetConvertKindAs<TTableConvertKind>>("ConvertKind", TableConvertKindInfo)
              .Default(TTableConvertKind::convertNone),
          VtBoolsProp("DlmIgnoreMultipleDelims", TTableFormat::ipDlmIgnoreMultipleDelims).Default(false),
          VtBoolsProp("DlmTrimWS", TTableFormat::ipDlmTrimWS).Default(true),
          VtProp<&TTableFormat::FirstKind, &TTableFormat::SetFirstKind>("FirstKind", TableFirstKindInfo)
              .Default(firstDetect));
    }),
    [] { return VtLoadResString(STableFormatTitle); }};

TTableFormat::TTableFormat(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  SetArrayLengths(2, 0, 0, 0);
  // Has to agree with the default of true that ClassRec publishes for DlmTrimWS.
  SetBoolsEx(ipDlmTrimWS, true);
}

TVtCellFmtEx TTableFormat::GetFmtEx() const
{
  TVtCellFmtEx result;
  result.DlmIgnoreMultipleDelims = DlmIgnoreMultipleDelims();
  result.SetDlmTrimWS(DlmTrimWS());
  return result;
}

void TTableFormat::SetFirstKind(TTableFirstKind Value)
{
  if (Value == FFirstKind) return;
  PropChanging(ipFirstKind, true);
  FFirstKind = Value;
  PropChanging(ipFirstKind, false);
}

void TTableFormat::SetFmt(TVtCellFmt Value)
{
  // Fixing up before the comparison means that a value differing only in parts FixUp removes sends
  // no change notices.
  Value.FixUp();
  if (Value == FFmt) return;
  PropChanging(ipFmt, true);
  FFmt = std::move(Value);
  PropChanging(ipFmt, false);
}

void TTableFormat::SetRgn(TTableRgn Value)
{
  // With an empty FRgn, a value of dateYMD, "/", zero and "," is cleared here, compares equal and
  // changes nothing.
  Value.Fixup();
  if (Value == FRgn) return;
  PropChanging(ipRgn, true);
  FRgn = Value;
  PropChanging(ipRgn, false);
}

bool TTableFormat::ConvertKindToNoEdit(std::int32_t Kind) const
{
  return Kind == static_cast<std::int32_t>(TTableConvertKind::convertHTMLTable) ||
         Kind == static_cast<std::int32_t>(TTableConvertKind::convertMSExcel);
}

void TTableFormat::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  // The three keys are gathered in one value and set once, so FixUp weighs delimiters, qualifier
  // and widths together and at most one pair of notices goes out.
  TVtCellFmt fmt;
  fmt.Delimiters = VtStrToCharSet(Filer.ReadStr("DlmDelimiters", {}));
  fmt.Quote = Filer.ReadCharW("DlmQualifier", 0);
  fmt.Widths = VtStrToIntList(Filer.ReadStr("FxdWidths", {}), 1, INT_MAX);
  SetFmt(std::move(fmt));

  TTableRgn rgn;
  // When the flag is true or absent, rgn stays empty and the four regional keys are not looked at.
  if (!Filer.ReadBool("NumUseSystem", true)) {
    rgn.DateOrder = static_cast<TTableDateOrder>(Filer.ReadEnum("DateOrder", TableDateOrderInfo, DateOrderStoredDefault));
    rgn.DateSeparator = Filer.ReadCharW("DateSeparator", DateSeparatorStoredDefault);
    rgn.DecimalSeparator = Filer.ReadCharW("DecimalSeparator", DecimalSeparatorStoredDefault);
    rgn.ThousandSeparator = Filer.ReadCharW("ThousandSeparator", ThousandSeparatorStoredDefault);
  }
  SetRgn(rgn);
}

void TTableFormat::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  Filer.WriteStr("DlmDelimiters", VtCharSetToStr(FFmt.Delimiters), {});
  Filer.WriteCharW("DlmQualifier", FFmt.Quote, 0);
  Filer.WriteStr("FxdWidths", VtIntListToStr(FFmt.Widths), {});
  const bool useSystem = FRgn.GetIsEmpty();
  Filer.WriteBool("NumUseSystem", useSystem, true);
  if (useSystem) {
    // Deleting the keys keeps regional settings from an earlier write from lingering beside a flag
    // that says they are unused.
    for (const char* key : {"DateOrder", "DateSeparator", "DecimalSeparator", "ThousandSeparator"})
      Filer.WriteDelete(key);
    return;
  }
  Filer.WriteEnum("DateOrder", TableDateOrderInfo, FRgn.DateOrder, DateOrderStoredDefault);
  Filer.WriteCharW("DateSeparator", FRgn.DateSeparator, DateSeparatorStoredDefault);
  Filer.WriteCharW("DecimalSeparator", FRgn.DecimalSeparator, DecimalSeparatorStoredDefault);
  Filer.WriteCharW("ThousandSeparator", FRgn.ThousandSeparator, ThousandSeparatorStoredDefault);
}

void TTableFormat::PropsDummy(int DummyIndex)
{
  TInherited::PropsDummy(DummyIndex);
  TVtCellFmt fmt = FFmt;
  switch (DummyIndex) {
    case 0: fmt.Delimiters = TVtCharSet(u'|'); break;
    case 1:
      fmt.Delimiters = TableDefaultDelimiters();
      fmt.Quote = u'"';
      break;
    // Widths win over delimiters in the fix-up, so the delimiters copied from FFmt need no
    // clearing.
    case 2: fmt.Widths = {1}; break;
    case 3: fmt.Widths = TableDefaultWidths(); break;
    default: break;
  }
  SetFmt(std::move(fmt));
  SetRgn({dateMDY, DateSeparatorStoredDefault, DecimalSeparatorStoredDefault, ThousandSeparatorStoredDefault});
}
