// Report states: every option of one kind of report (layout, fonts, margins,
// orientation and paper, output format, styling, wrapping, title), kept as a
// state object of the state file. The report component owns one; layouters
// and renderers read it; each comparison kind's report dialog subclasses
// TSessionReportState. Also here: the process-wide TDvReportState (the page
// footer text and the one-time move of options that used to be global) and
// the lookup from a session class to its report-state class.
//
// A comparison kind declares its report state with a TSessionReportStateClassRec
// naming the session class it reports on, and names the report state in its
// session class record (TSessionClassInfo::SetReportStateClass):
//
//   constinit const TSessionReportStateClassRec TMyReportState::ClassRec{
//       VtClassRecInit<TMyReportState>("TMyReportState"), &TMyCompareSession::ClassRec};
//   const TPrefsClassRegistration<TMyReportState> MyReportStateRegistration(GetStateClasses());
#pragma once

#include "DvPrefs.h"
#include "VtClasses.h"
#include "VtGraphics.h"
#include "VtValueLists.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TLayouter;
class TMetaReport;
class TSession;
class TVtSettingsTree;
struct TSessionClassRec;

// The rows a view's selection covers, recorded for a "selection only"
// report: ranges of the kind's rows (map rows for text), in order.
class TReportSelection {
public:
  std::vector<TVtIntegerRange> Ranges;
};

// ---------------------------------------------------------------------------
// Enumerations: their value names are what the state file holds.

// The layouts every report kind knows; kinds may define more (Layout is an
// integer), 0 and 1 keep these meanings.
enum TBasicLayout : std::int32_t { layoutSideBySide, layoutSummary };
inline constexpr std::string_view BasicLayoutNames[] = {"layoutSideBySide", "layoutSummary"};
inline constexpr TVtEnumTypeInfo BasicLayoutInfo{"TBasicLayout", BasicLayoutNames};

enum TFontType : std::uint8_t { fHeader, fFooter, fBody };
inline constexpr std::string_view FontTypeNames[] = {"fHeader", "fFooter", "fBody"};
inline constexpr TVtEnumTypeInfo FontTypeInfo{"TFontType", FontTypeNames};

enum TOutputFormat : std::uint8_t { ofPrinter, ofHTML, ofPlainText };
inline constexpr std::string_view OutputFormatNames[] = {"ofPrinter", "ofHTML", "ofPlainText"};
inline constexpr TVtEnumTypeInfo OutputFormatInfo{"TOutputFormat", OutputFormatNames};

enum TStyleKind : std::uint8_t { skEmbeddedColor, skEmbeddedMono, skExternalCustom };
inline constexpr std::string_view StyleKindNames[] = {"skEmbeddedColor", "skEmbeddedMono", "skExternalCustom"};
inline constexpr TVtEnumTypeInfo StyleKindInfo{"TStyleKind", StyleKindNames};

enum TWrapMode : std::uint8_t { wrapNone, wrapWord, wrapChar };
inline constexpr std::string_view WrapModeNames[] = {"wrapNone", "wrapWord", "wrapChar"};
inline constexpr TVtEnumTypeInfo WrapModeInfo{"TWrapMode", WrapModeNames};

enum TMixedDisplayFilter : std::uint8_t { showAll, showDiff, showSame };
inline constexpr std::string_view MixedDisplayFilterNames[] = {"showAll", "showDiff", "showSame"};
inline constexpr TVtEnumTypeInfo MixedDisplayFilterInfo{"TMixedDisplayFilter", MixedDisplayFilterNames};

// The printing platform's page orientations.
enum TPrinterOrientation : std::uint8_t { poPortrait, poLandscape, poReverseLandscape, poReversePortrait };
inline constexpr std::string_view PrinterOrientationNames[] = {"poPortrait", "poLandscape", "poReverseLandscape",
                                                               "poReversePortrait"};
inline constexpr TVtEnumTypeInfo PrinterOrientationInfo{"TPrinterOrientation", PrinterOrientationNames};

inline constexpr TVtResourceString SReportShowAll{"dvreportstates.sshowall", "All"};
inline constexpr TVtResourceString SReportShowDiff{"dvreportstates.sshowdiff", "Differences"};
inline constexpr TVtResourceString SReportShowSame{"dvreportstates.sshowsame", "Same"};
inline constexpr TVtResourceString SReportMixedTitle{"dvreportstates.smixedtitle", "File Compare"};

// What a report state tells the report component that owns it.
class IReportStateOwner {
public:
  // Discard the built meta report: an option that changes its content changed.
  virtual void MetaClear() = 0;

protected:
  ~IReportStateOwner() = default;
};

// ---------------------------------------------------------------------------
// TReportState

// The options of one kind of report, stored as the element named after the
// class. Abstract: a kind answers its default title and whether page breaks
// apply.
class TReportState : public TVtPersistentOf<TReportState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TReportState(TVtPersistent* AOwner = nullptr);

  // The one index space of all options; change notices carry these.
  enum : std::int32_t {
    ipHTMLWrap,       // Booleans 0 to 4
    ipIncludeNums,
    ipPageBreaks,
    ipInsigIgnored,   // stored only by TMixedReportState
    ipSelectionOnly,  // never stored
    ipPaperSize,      // integers 5 and 6
    ipLayout,
    ipStyleURL,       // strings 7 and 8
    ipTitle,
    ipMarginBottom,   // doubles 9 to 12, inches
    ipMarginLeft,
    ipMarginRight,
    ipMarginTop,
    ipFontDefs,       // 13 + TFontType
    ipOrientation = ipFontDefs + 3,
    ipOutputFormat,
    ipDisplayFilter,  // declared by TMixedReportState
    ipStyleKind,
    ipWrapMode,
  };

  // --- options ---
  bool HTMLWrap() const { return Bools(ipHTMLWrap); }
  bool IncludeNums() const { return Bools(ipIncludeNums); }
  bool PageBreaks() const { return Bools(ipPageBreaks); }
  bool InsigIgnored() const { return Bools(ipInsigIgnored); }
  bool SelectionOnly() const { return Bools(ipSelectionOnly); }
  // An index into the printer's list of supported paper names.
  std::int32_t PaperSize() const { return Ints(ipPaperSize); }
  std::int32_t GetLayout() const { return Ints(ipLayout); }
  void SetLayout(std::int32_t Value) { SetInts(ipLayout, Value); }
  const std::string& StyleURL() const { return Strs(ipStyleURL); }
  // The custom title; empty means the default title (GetUseTitle).
  const std::string& Title() const { return Strs(ipTitle); }
  // Margins by index (ipMarginBottom .. ipMarginTop), in inches. Setting
  // the same value changes nothing; NaN never equals.
  double GetFloats(std::int32_t Index) const;
  void SetFloats(std::int32_t Index, double Value);
  const TVtFontDef& GetFontDefs(TFontType FontType) const { return FFontDefs[FontType]; }
  void SetFontDefs(TFontType FontType, const TVtFontDef& Value);
  TPrinterOrientation Orientation() const { return FOrientation; }
  void SetOrientation(TPrinterOrientation Value);
  TOutputFormat OutputFormat() const { return FOutputFormat; }
  void SetOutputFormat(TOutputFormat Value);
  TStyleKind StyleKind() const { return FStyleKind; }
  void SetStyleKind(TStyleKind Value);
  TWrapMode WrapMode() const { return FWrapMode; }
  void SetWrapMode(TWrapMode Value);

  // --- run-time fields, never stored ---
  // The report component that owns the state; nullptr when none.
  IReportStateOwner* Report() const { return FReport; }
  void SetReport(IReportStateOwner* Value) { FReport = Value; }
  // The page footer, copied from TDvReportState when the report is made.
  const std::string& FooterStr() const { return FFooterStr; }
  void SetFooterStr(const std::string& Value) { FFooterStr = Value; }

  // --- what a kind answers ---
  // The display filter's name in the report header; empty here.
  virtual std::string GetDisplayFilterName(const TSession* Session) const;
  // Header and footer "Arial" at 9 and 6, the body the system font at 9.
  virtual TVtFontDef GetFontDefsDefault(TFontType FontType) const;
  virtual std::string GetTitleDefault() const = 0;
  virtual bool SupportsPageBreaks() const = 0;
  // Whether the kind tells unimportant differences apart; true here.
  virtual bool HasInsigIgnored(std::int32_t Layout) const;
  // Whether the kind has line numbers; false here.
  virtual bool HasNums() const;
  // True unless Layout is the summary.
  virtual bool UsesDisplayFilter(std::int32_t Layout) const;
  // HasInsigIgnored(Layout).
  virtual bool UsesInsigIgnored(std::int32_t Layout) const;
  // True only for side by side.
  virtual bool UsesStyleKind(std::int32_t Layout) const;
  virtual bool UsesWrapMode(std::int32_t Layout) const;

  // --- derived values ---
  // Title, or GetTitleDefault when it is empty.
  std::string GetUseTitle() const;
  // Stores an empty Title when Value is the default title, so a later change
  // of the default shows through.
  void SetUseTitle(const std::string& Value);
  // FooterStr, or "Duvessa " and the short version text.
  std::string GetUseFooterStr() const;
  // StyleKind where the layout uses it, else skEmbeddedMono.
  TStyleKind GetUseStyleKind() const;
  // HasNums and side by side.
  bool UsesIncludeNums(std::int32_t Layout) const;
  // Tells the owning report to discard its meta report.
  void MetaChanged();

  // After the inherited handling: a completed change of an option that
  // shapes the meta report's content (InsigIgnored, SelectionOnly, Layout,
  // DisplayFilter) calls MetaChanged.
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;
  // The published options, then the three fonts ("HeaderFontStr",
  // "FooterFontStr", "BodyFontStr"; left out at their defaults).
  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;
  // 0.5 for the four margins.
  double GetFloatPropDefault(std::string_view Name) const override;

protected:
  // Stores a value of a single field between the change notices of Index.
  template <typename T>
  void SetField(T& Field, T Value, std::int32_t Index)
  {
    if (Field == Value) return;
    PropChanging(Index, true);
    Field = Value;
    PropChanging(Index, false);
  }

private:
  std::array<double, 4> FFloats{0.5, 0.5, 0.5, 0.5};
  std::array<TVtFontDef, 3> FFontDefs;
  TPrinterOrientation FOrientation = poPortrait;
  TOutputFormat FOutputFormat = ofPrinter;
  TStyleKind FStyleKind = skEmbeddedColor;
  TWrapMode FWrapMode = wrapChar;
  IReportStateOwner* FReport = nullptr;
  std::string FFooterStr;
};

// ---------------------------------------------------------------------------
// TMixedReportState

// Reports that mix several session kinds: adds the display filter and stores
// InsigIgnored.
class TMixedReportState : public TVtPersistentOf<TMixedReportState, TReportState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TMixedDisplayFilter DisplayFilter() const { return FDisplayFilter; }
  void SetDisplayFilter(TMixedDisplayFilter Value) { SetField(FDisplayFilter, Value, ipDisplayFilter); }

  // "All", "Differences" or "Same".
  std::string GetDisplayFilterName(const TSession* Session) const override;
  // "File Compare".
  std::string GetTitleDefault() const override;
  bool SupportsPageBreaks() const override { return true; }
  bool HasNums() const override { return true; }

private:
  TMixedDisplayFilter FDisplayFilter = showDiff;
};

// ---------------------------------------------------------------------------
// TSessionReportState

// The class record of a session report state: the session class it reports on.
// Makes the layouter of a report state (see LayouterClassOf).
using TLayouterClass = std::unique_ptr<TLayouter> (*)(TReportState& State);

struct TSessionReportStateClassRec : TVtPersistentClassRec {
  constexpr TSessionReportStateClassRec(const TVtPersistentClassRecInit& Init, const TSessionClassRec* ASessionClass)
      : TVtPersistentClassRec(Init), SessionClass(ASessionClass)
  {}
  const TSessionClassRec* SessionClass;
};

// The state of the reports of one session class; each kind's report dialog
// derives from it.
class TSessionReportState : public TVtPersistentOf<TSessionReportState, TReportState> {
public:
  static const TSessionReportStateClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  // The session class this state reports on (from the class record).
  const TSessionClassRec* SessionClass() const;

  // The selection the caller attaches; nullptr when the view has none.
  TReportSelection* Selection() const { return FSelection; }
  void SetSelection(TReportSelection* Value) { FSelection = Value; }
  // SelectionOnly becomes true only when a selection is attached and the
  // process's last choice (DvReportSelOnly) was true.
  void SelChanged();
  // The persistence setter; SelectionOnly also becomes the process's last choice.
  void SetBools(std::int32_t Index, bool Value) override;

  // Copies the options every report kind shares: the five Booleans, margins,
  // fonts, paper, layout, orientation, output format, style sheet, title,
  // style kind and wrap mode.
  virtual void AssignMixed(const TReportState& State);
  // Fills a meta report for Session; kinds call the inherited one first. Here:
  // the errors of a file session and the time the report was produced.
  virtual void BuildMetaReport(IReportStateOwner* Report, TMetaReport& Meta, TSession& Session);
  // The layouter class of the current layout; every reporting state answers
  // one (EVtAssertionFailed here).
  virtual TLayouterClass GetLayouterClass() const;
  // Takes session-dependent defaults: InsigIgnored from the session's state.
  virtual void SessionInit(TSession& Session);
  // Pushes report options into a file session before it compares; nothing here.
  virtual void Apply(TSession& Session);

  // The session class's title.
  std::string GetTitleDefault() const override;
  // True for file-session classes.
  bool SupportsPageBreaks() const override;

private:
  TReportSelection* FSelection = nullptr;
};

// What the base part of BuildMetaReport puts into a meta report.
struct TReportSessionTexts {
  std::string Error;       // a file session's general error
  std::string LeftError;   // its left content's error
  std::string RightError;  // its right content's error
  std::string Produced;    // the local date and time, as the locale writes them
};
// The base part's texts for Session (errors only for file sessions).
TReportSessionTexts ReportSessionTexts(const TSession& Session);

// The process's last choice of "selection only"; false at start.
bool DvReportSelOnly();
void DvSetReportSelOnly(bool Value);

// The report-state class that SessionClass's record names, when it descends
// from TSessionReportState and reports on exactly SessionClass; else nullptr.
const TSessionReportStateClassRec* GetSessionReportStateClass(const TSessionClassRec* SessionClass);

// ---------------------------------------------------------------------------
// TDvReportState

// Process-wide report options: the footer of every printed page. Its
// validation moves the options that used to be global into every report state.
class TDvReportState : public TVtPersistentOf<TDvReportState, TState> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  const std::string& FooterStr() const { return FFooterStr; }
  void SetFooterStr(const std::string& Value);

  // Once per state file (marked by the child "Deprecated"): the old global
  // "HeaderFontStr", "FooterFontStr", "StyleURL" and "HTMLWrap" go into the
  // element of every registered report-state class.
  static void ValidateAll(TVtSettingsTree& Tree);

private:
  std::string FFooterStr;
};

// The state manager's instance; raises EVtAssertionFailed while there is no
// state manager.
TDvReportState& GetDvReportState();
