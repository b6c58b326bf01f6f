// Text formats: how a text side is read (code page and conversion), cut
// into tokens (its grammar), whose letter case matters per syntax element,
// how its lines weigh when they are aligned, and a few editor settings.
//
// - TTextGrammarItem and its five kinds: each marks some text as one syntax
//   element. The tokenizer reads an item only through its virtual questions
//   (GetReSpec, GetReStopSpec, GetColStart, ...), so the kinds differ only in
//   how they answer them. Expressions are in the tokenizer's own dialect
//   (TextRegex); plain texts are escaped into it.
// - TTextGrammar: the ordered item list, each item stored under its class.
// - TTextWeightItem, TTextWeightList: a line that an item's search finds gets
//   the item's weight when lines are aligned (the first item that matches).
// - TTextFormat: the format class of text sides and the program's default
//   format class (set when the library is loaded).
//
// Property indexes of TTextFormat's own values (change notices carry them):
// 8 CharPerLine, 9 ColBased, 10 LineBased, 11 TabAsSpaces, 12 TidyLeadingWS,
// 13 TrimTrailingWS, 14 + e the case flag of built-in element e (0 to 10),
// 25 TabSize, 26 CustomElementCaseSigs, 27 Grammar, 28 Weights.
//
// Threads: formats are edited on the main thread; jobs read them while no
// change happens (a change cancels the session's jobs first). A weight item's
// search object is shared by the jobs that align against one side, so Match
// serialises its use.
//
// Grammar items escape plain text into the tokenizer's dialect with
// VtEscapeMetaChars; the single characters of a delimited item's closing
// expression are written as \x{H} unless printable ASCII, so no following text
// extends them. TTextFormat registers itself as a format class and as the
// default one from a static object (the text library is linked whole). Its PDF
// command template (TextPdfConvertCmdLine, pdftotext from the search path) is
// for the text content; the line content's outside conversion keeps asking the
// base for the user's commands.
#pragma once

#include "VtConvert.h"

#include "DvFileFormats.h"
#include "DvSyntaxElements.h"
#include "TextRules.h"
#include "VtPersistent.h"
#include "VtPersistentList.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"

#include <climits>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

class TVtXMLElement;

inline constexpr TVtResourceString STextFormatTitle{"textformat.stextformat", "Text Format"};
inline constexpr TVtResourceString SBasicGrammarItem{"textformat.sbasicgrammaritem", "Text matching %s"};
inline constexpr TVtResourceString SDelimitedGrammarItem{"textformat.sdelimitedgrammaritem", "Text from %0:s to %1:s"};
inline constexpr TVtResourceString SGrammarItemEOL{"textformat.seol", "end of line"};
inline constexpr TVtResourceString SLinesGrammarItem{"textformat.slinesgrammaritem",
                                                     "Text matching %0:s and next %1:d lines"};
inline constexpr TVtResourceString SLinesGrammarItem1{"textformat.slinesgrammaritem1",
                                                      "Text matching %0:s or line 1 and next %1:d lines"};
inline constexpr TVtResourceString SLinesGrammarItem2{"textformat.slinesgrammaritem2", "Line 1 and next %0:d lines"};
inline constexpr TVtResourceString SListGrammarItem{"textformat.slistgrammaritem", "Text in list:"};
inline constexpr TVtResourceString SColGrammarItem{"textformat.scolgrammaritem", "Column from %0:d to %1:s"};

// ---------------------------------------------------------------------------
// Grammar items

// The base: the element the item marks ("ElementStr", stored by the
// element's code; -1 none) and the questions the tokenizer asks.
class TTextGrammarItem : public TVtPersistentOf<TTextGrammarItem, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  std::int32_t Element() const { return FElement; }
  // Any negative value is stored as -1.
  void SetElement(std::int32_t Value);
  // The element's stored code; setting it (as loading does) names the
  // element, a name that is no element yet making a new user element.
  std::string ElementStr() const;
  void SetElementStr(std::string Code);

  // The tokenizer's questions. Start expression and its letter case:
  virtual std::string GetReSpec() const { return {}; }
  virtual bool GetReIgnoreCase() const { return false; }
  // Closing expression of a construct that goes on past its start, and
  // whether it ends at the end of the line:
  virtual std::string GetReStopSpec() const { return {}; }
  virtual bool GetReStopEol() const { return false; }
  // Columns the item marks (1-based, inclusive); 0 / 0: none.
  virtual std::int32_t GetColStart() const { return 0; }
  virtual std::int32_t GetColStop() const { return 0; }
  // Line 1 starts the item, and how many lines after a start belong to it;
  // -1: no line-count construct.
  virtual bool GetItem0() const { return false; }
  virtual std::int32_t GetItemCount() const { return -1; }
  // The display text: the element's name, then what the item matches.
  virtual std::string ToStr() const;

  // The first problem of the item's expressions as the tokenizer's compiler
  // sees it (start expression, then closing expression); empty when both
  // compile. The grammar-item dialog refuses an item with a problem.
  std::string CheckReSpecs() const;

  // Adds the element a stored item (Node) names by its "ElementStr".
  static void DefinedElementsAdd(TVtXMLElement* Node, TDefinedElementList& List);

  // Placeholder filling: the user element "Dummy".
  void PropsDummy() override;

protected:
  // The element's display name.
  std::string ElementName() const;

private:
  std::int32_t FElement = -1;
};

// Text matching a plain text or an expression. Stored: "CaseSensitive"
// (true), "IsRegExp" (false), "Text".
class TBasicTextGrammarItem : public TVtPersistentOf<TBasicTextGrammarItem, TTextGrammarItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  bool IsRegExp() const { return FIsRegExp; }
  void SetIsRegExp(bool Value);
  const std::string& Str() const { return FText; }
  void SetStr(std::string Value);

  // Text itself when IsRegExp, else Text with every metacharacter escaped.
  std::string GetReSpec() const override;
  bool GetReIgnoreCase() const override { return !FCaseSensitive; }
  std::string ToStr() const override;
  // Then the user element "ADummy".
  void PropsDummy() override;

protected:
  // The display text of Text, for the kinds that start at it.
  std::string TextDisplay() const;

private:
  bool FCaseSensitive = true;
  bool FIsRegExp = false;
  std::string FText;
};

// Text from an opening text to a closing text, or to the end of the line.
// Stored: "Escape" (a character code, 0 none), "StopEOL" (false),
// "StopText".
class TDelimitedTextGrammarItem : public TVtPersistentOf<TDelimitedTextGrammarItem, TBasicTextGrammarItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  char16_t Escape() const { return FEscape; }
  void SetEscape(char16_t Value);
  bool StopEOL() const { return FStopEOL; }
  void SetStopEOL(bool Value);
  const std::string& StopStr() const { return FStopText; }
  void SetStopStr(std::string Value);

  // StopText when IsRegExp. With an escape character and a StopText of one
  // UTF-16 character: "^([^EC]|E.)*C" with both escaped, so the closing
  // character is sought from the start of the rest of the line and a
  // character after the escape never closes. Otherwise StopText escaped.
  std::string GetReStopSpec() const override;
  bool GetReStopEol() const override { return FStopEOL; }
  std::string ToStr() const override;

private:
  char16_t FEscape = 0;
  bool FStopEOL = false;
  std::string FStopText;
};

// A line where Text matches (and, with Item1, line 1 of the file) and Count
// lines after it. Stored: "Count" (1; below 1 gives 0), "Item1" (false).
class TLinesTextGrammarItem : public TVtPersistentOf<TLinesTextGrammarItem, TBasicTextGrammarItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  std::int32_t Count() const { return FCount; }
  void SetCount(std::int32_t Value);
  bool Item1() const { return FItem1; }
  void SetItem1(bool Value);

  bool GetItem0() const override { return FItem1; }
  std::int32_t GetItemCount() const override { return FCount; }
  std::string ToStr() const override;

private:
  std::int32_t FCount = 1;
  bool FItem1 = false;
};

// Any one of a list of texts, without implied word boundaries. Stored:
// "CaseSensitive" (true), "IsRegExp" (false), "Items" (one text a line).
class TListTextGrammarItem : public TVtPersistentOf<TListTextGrammarItem, TTextGrammarItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TListTextGrammarItem(TVtPersistent* AOwner = nullptr);
  ~TListTextGrammarItem() override;

  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  bool IsRegExp() const { return FIsRegExp; }
  void SetIsRegExp(bool Value);
  // Edits of the list are changes of the item.
  TVtStringList& ItemList() const { return *FItems; }

  // Every non-empty entry (escaped unless IsRegExp) in "(" and ")", joined
  // by "|".
  std::string GetReSpec() const override;
  bool GetReIgnoreCase() const override { return !FCaseSensitive; }
  std::string ToStr() const override;

private:
  bool FCaseSensitive = true;
  bool FIsRegExp = false;
  std::unique_ptr<TVtStringList> FItems;
};

// The columns Col to StopCol of every line. Stored: "Col" (clamped to at
// least 1), "StopCol" (below 1 gives 0: the end of the line).
class TColumnTextGrammarItem : public TVtPersistentOf<TColumnTextGrammarItem, TTextGrammarItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  std::int32_t Col() const { return FCol; }
  void SetCol(std::int32_t Value);
  std::int32_t StopCol() const { return FStopCol; }
  void SetStopCol(std::int32_t Value);

  std::int32_t GetColStart() const override { return FCol; }
  // StopCol, or INT32_MAX for the end of the line.
  std::int32_t GetColStop() const override { return FStopCol == 0 ? INT32_MAX : FStopCol; }
  std::string ToStr() const override;

private:
  std::int32_t FCol = 0;
  std::int32_t FStopCol = 0;
};

// The grammar: its items in order, each stored under its class name.
class TTextGrammar : public TVtPersistentOf<TTextGrammar, TVtPersistentObjList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  // Basic, column, delimited, lines, list.
  int ItemClassCount() const override { return 5; }
  TVtPersistentClass ItemClasses(int Index) const override;
  TTextGrammarItem* GetItems(int Index) const { return static_cast<TTextGrammarItem*>(Items(Index)); }

  // Adds each item's element.
  void DefinedElementsAdd(TDefinedElementList& List) const;
  // Adds the elements the items of a stored grammar (Node) name, without
  // loading it.
  static void DefinedElementsAdd(TVtXMLElement* Node, TDefinedElementList& List);
};

// ---------------------------------------------------------------------------
// Line weights

enum TTextWeightPriority : std::uint8_t { wp1, wp2, wp3, wp4, wp5 };
inline constexpr std::string_view TextWeightPriorityNames[] = {"wp1", "wp2", "wp3", "wp4", "wp5"};
inline constexpr TVtEnumTypeInfo TextWeightPriorityInfo{"TTextWeightPriority", TextWeightPriorityNames};

// A search whose matching lines weigh Priority's weight (5, 100, 500, 1000,
// 5000). Stored besides the search: "Priority" (wp2).
class TTextWeightItem : public TVtPersistentOf<TTextWeightItem, TTextFindItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TTextWeightPriority Priority() const { return FPriority; }
  // A value past wp5 (a damaged store) is taken as wp5.
  void SetPriority(TTextWeightPriority Value);
  std::int32_t GetWeight() const;
  // The first priority from wp1 to wp4 whose weight is at least Weight, else wp5.
  void SetWeight(std::int32_t Weight);

  // Whether the search finds a match in Line (UTF-8); false for an empty
  // FindText. Several jobs may ask at once; they take turns. Raises
  // EVtRegExpr for an invalid expression.
  bool Match(const std::string& Line);

  // The weight of a priority.
  static std::int32_t WeightOf(TTextWeightPriority Priority);

private:
  TTextWeightPriority FPriority = wp2;
  std::mutex FMatchLock;
};

class TTextWeightList : public TVtPersistentOf<TTextWeightList, TVtPersistentObjList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TVtPersistentClass ItemClasses(int) const override { return &TTextWeightItem::ClassRec; }
  TTextWeightItem* GetItems(int Index) const { return static_cast<TTextWeightItem*>(Items(Index)); }

  // The weight of the first item that matches Line; 0 when none does.
  std::int32_t WeightOf(const std::string& Line);
};

// ---------------------------------------------------------------------------
// The format

// How a side is converted on load; the first three kinds are every
// converting format's.
inline constexpr std::string_view TextConvertKindNames[] = {
    "convertNone",       "convertApp",     "convertAppAnsi", "convertDFM",  "convertMSWord",
    "convertOpenOffice", "convertPalmDoc", "convertPDF",     "convertRTF",  "convertSort",
    "convertWordPerfect", "convertXMLSort", "convertXMLTidy"};
inline constexpr TVtEnumTypeInfo TextConvertKindInfo{"TTextConvertKind", TextConvertKindNames};

// The PDF conversion's command template: pdftotext (poppler-utils) from the
// search path, run as an argument vector; "%s" and "%t" are the source and
// the target file.
inline constexpr std::string_view TextPdfConvertCmdLine = "pdftotext -enc UTF-8 -nopgbrk %s %t";

class TTextFormat : public TVtPersistentOf<TTextFormat, TLineFileFormat> {
public:
  static const TFileFormatClassRec ClassRec;

  enum : std::int32_t {
    ipCharPerLine = 8,
    ipColBased = 9,
    ipLineBased = 10,
    ipTabAsSpaces = 11,
    ipTidyLeadingWS = 12,
    ipTrimTrailingWS = 13,
    ipElementCaseSigLow = 14,  // + element 0 to 10
    ipTabSize = 25,
    ipCustomElementCaseSigs = 26,
    ipGrammar = 27,
    ipWeights = 28,
  };
  static constexpr std::int32_t BuiltInElementCount = SyntaxElementUserLow;
  static constexpr std::int32_t CharPerLineMax = 65536;

  // The property index of built-in element e's case flag.
  static constexpr std::int32_t CaseSigIndex(std::int32_t Element) { return ipElementCaseSigLow + Element; }

  explicit TTextFormat(TVtPersistent* AOwner = nullptr);
  ~TTextFormat() override;

  // The Booleans from 8 (8 itself unused: CharPerLine is a field), then
  // TabSize.
  std::int32_t GetBoolLow() const override { return ipCharPerLine; }

  // The longest line the reader keeps before breaking it; clamped to
  // 1..65536.
  std::int32_t CharPerLine() const { return FCharPerLine; }
  void SetCharPerLine(std::int32_t Value);
  bool ColBased() const { return Bools(ipColBased); }
  void SetColBased(bool Value) { SetBools(ipColBased, Value); }
  bool LineBased() const { return Bools(ipLineBased); }
  void SetLineBased(bool Value) { SetBools(ipLineBased, Value); }
  bool TabAsSpaces() const { return Bools(ipTabAsSpaces); }
  void SetTabAsSpaces(bool Value) { SetBools(ipTabAsSpaces, Value); }
  bool TidyLeadingWS() const { return Bools(ipTidyLeadingWS); }
  void SetTidyLeadingWS(bool Value) { SetBools(ipTidyLeadingWS, Value); }
  bool TrimTrailingWS() const { return Bools(ipTrimTrailingWS); }
  void SetTrimTrailingWS(bool Value) { SetBools(ipTrimTrailingWS, Value); }
  // Tab width for columns; at least 1. Column arithmetic over it is done in
  // 64 bits, so a width near the 32-bit limit never wraps.
  std::int32_t TabSize() const { return Ints(ipTabSize); }
  void SetTabSize(std::int32_t Value) { SetPosInts(ipTabSize, Value); }

  TTextConvertKind GetConvertKind() const { return ConvertKindAs<TTextConvertKind>(); }
  void SetConvertKind(TTextConvertKind Value) { SetConvertKindAs(Value); }
  std::int32_t ConvertKindIntHigh() const override { return static_cast<std::int32_t>(convertXMLTidy); }
  // The kinds converted inside the program whose text cannot be saved back.
  bool ConvertKindToNoEdit(std::int32_t Kind) const override;
  // True for PDF (and the inherited answer otherwise).
  bool GetConvertKindIsAnsi() const;
  // For PDF TextPdfConvertCmdLine; otherwise the inherited command. The line
  // content's outside conversion asks the base (the user's commands only);
  // the text content runs the PDF conversion itself from this template.
  std::string GetConvertLoadCmdLine() const;

  // Element e's letter case counts: 0 to 10 the built-in flags, 11 and above
  // CustomElementCaseSigs; false for a negative e (no element).
  bool GetElementCaseSigs(std::int32_t Element) const;
  // Nothing for a negative element.
  void SetElementCaseSigs(std::int32_t Element, bool Value);
  // The larger of 11 and CustomElementCaseSigs' count.
  std::int32_t GetElementCaseSigCount() const;

  TSyntaxElementCustomSigList& CustomElementCaseSigs() const { return *FCustomElementCaseSigs; }
  TTextGrammar& Grammar() const { return *FGrammar; }
  TTextWeightList& Weights() const { return *FWeights; }

  std::int32_t ImageIndex() const override { return 207; }
  std::int32_t PropIndexOf(const void* Child) const override;

  // The elements a stored format (Node) uses: those its grammar items name.
  static void DefinedElementsAdd(TVtXMLElement* Node, TDefinedElementList& List);

private:
  std::int32_t FCharPerLine = 4096;
  std::unique_ptr<TSyntaxElementCustomSigList> FCustomElementCaseSigs;
  std::unique_ptr<TTextGrammar> FGrammar;
  std::unique_ptr<TTextWeightList> FWeights;
};
