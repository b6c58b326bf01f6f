// Syntax elements: what a grammar item marks text as (a keyword, a string, a
// comment, ...). The set is global to the program: eleven built-in elements
// and the user elements that come into being when a grammar, a rule set or a
// colour style names them. Elements are numbered: -1 none, 0 to 10 built in,
// 11 and above the user elements in the order they were added.
//
// A built-in element is stored by its code, character 2 followed by an ASCII
// word ("\x02Comment"), which no user name is expected to take; a user element
// is stored by its name.
#pragma once

#include "VtPersistentList.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

enum TSyntaxElementBuiltIn : std::int32_t {
  seKeyword,
  seIdentifier,
  seNumber,
  seString,
  seDirective,
  seEnvironVar,
  seComment,
  seOperator,
  seLabel,
  seLineNum,
  seIndent,
};
inline constexpr std::int32_t SyntaxElementNone = -1;
inline constexpr std::int32_t SyntaxElementUserLow = seIndent + 1;

inline constexpr TVtResourceString SSyntaxKeyword{"dvsyntaxelements.skeyword", "Keyword"};
inline constexpr TVtResourceString SSyntaxIdentifier{"dvsyntaxelements.sidentifier", "Identifier"};
inline constexpr TVtResourceString SSyntaxNumber{"dvsyntaxelements.snumber", "Number"};
inline constexpr TVtResourceString SSyntaxString{"dvsyntaxelements.sstring", "String"};
inline constexpr TVtResourceString SSyntaxDirective{"dvsyntaxelements.sdirective", "Compiler Directive"};
inline constexpr TVtResourceString SSyntaxEnvironVar{"dvsyntaxelements.senvironvar", "Environment Variable"};
inline constexpr TVtResourceString SSyntaxComment{"dvsyntaxelements.scomment", "Comment"};
inline constexpr TVtResourceString SSyntaxOperator{"dvsyntaxelements.soperator", "Operator"};
inline constexpr TVtResourceString SSyntaxLabel{"dvsyntaxelements.slabel", "Label"};
inline constexpr TVtResourceString SSyntaxLineNum{"dvsyntaxelements.slinenum", "Line Number"};
inline constexpr TVtResourceString SSyntaxIndent{"dvsyntaxelements.sindent", "Indentation"};
// The base of new user element names.
inline constexpr TVtResourceString SSyntaxNew{"dvsyntaxelements.snew", "New Element"};
// What views call text that no element marks.
inline constexpr TVtResourceString SSyntaxUndefined{"dvsyntaxelements.sundefined", "Default text"};

// The elements, their display names and stored codes. Job threads name new
// elements while reading grammars, so every call takes the list's lock and
// texts come back as copies. User elements are only ever added.
class TSyntaxElementList {
public:
  TSyntaxElementList() = default;
  TSyntaxElementList(const TSyntaxElementList&) = delete;
  TSyntaxElementList& operator=(const TSyntaxElementList&) = delete;

  // 11 + the number of user elements.
  int GetCount() const;
  // The display name; empty for a number below 0 or at or past the count.
  std::string GetName(std::int32_t Element) const;
  // The stored code (a built-in code, or the user element's name); empty for
  // a number below 0 or at or past the count.
  std::string GetCode(std::int32_t Element) const;
  // -1 for an empty code; the built-in element of that code; else
  // NameToElement(Code), so a stored rule set introduces user elements by
  // naming them.
  std::int32_t CodeToElement(std::string_view Code);
  // -1 for an empty name; the element of that display name (IndexOf); else a
  // new user element of that name. Threads naming one new element get one
  // number.
  std::int32_t NameToElement(std::string_view Name);
  // The highest-numbered element whose display name equals Name (letter
  // case counts), built-in names included; -1 when none.
  std::int32_t IndexOf(std::string_view Name) const;
  // "New Element" when no element has that name, else "New Element (N)" for
  // the first N from 2 upward that is free.
  std::string NameUnique() const;

private:
  std::int32_t IndexOfLocked(std::string_view Name) const;

  mutable std::mutex FLock;
  std::vector<std::string> FUserNames;
};

// The program's element list, made on first use. It is never destroyed, so
// settings saved while the process ends and worker threads still running
// then can name elements.
TSyntaxElementList& GetSyntaxElements();

// Installs the program's element list as the colours store's element codes;
// done when the library is loaded.
void DvInstallSyntaxElementCodes();

// Per element a Boolean (whether the element is important, or in a text
// format whether its case is), storing only the elements whose value is not
// their default. Stored as one "Item" per such element, ordered by code, with
// the code in "ElementStr" and the value in "ValueBool".
class TSyntaxElementSigList : public TVtPersistentOf<TSyntaxElementSigList, TVtPersistentList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  bool GetItems(std::int32_t Element) const;
  // One pair of change notices when the value changes, none otherwise.
  void SetItems(std::int32_t Element, bool Value);
  // False for Comment and Line Number, true for every other element.
  static bool GetItemsDefault(std::int32_t Element);
  // The lowest element the list reads from a stored form.
  virtual std::int32_t ElementLow() const { return 0; }
  // The highest element not at its default + 1; 0 when there is none.
  int GetCount() const override;
  // Whether Element is stored; Position is its index among the stored
  // elements or where it belongs.
  bool Find(std::int32_t Element, int& Position) const;
  // The elements not at their default, ascending.
  const std::vector<std::int32_t>& Stored() const { return FStored; }

  void AssignEx(const TVtPersistentList& Source) override;
  // Unknown codes become user elements; elements below ElementLow are
  // skipped.
  void PropsReadEx(TVtSettingsFiler& Filer) override;
  void PropsWriteEx(TVtSettingsFiler& Filer) const override;
  // Keyword and Identifier off (not in a list of user elements), and the
  // user elements "Dummy" and "ADummy" off.
  void PropsDummy() override;

private:
  // SetItems without change notices.
  void Put(std::int32_t Element, bool Value);

  std::vector<std::int32_t> FStored;
};

// The same for user elements only.
class TSyntaxElementCustomSigList : public TVtPersistentOf<TSyntaxElementCustomSigList, TSyntaxElementSigList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  std::int32_t ElementLow() const override { return SyntaxElementUserLow; }
};

// A sorted set of element numbers: the elements stored formats use.
struct TDefinedElementList {
  std::vector<std::int32_t> Items;  // ascending, no duplicates

  int Count() const { return static_cast<int>(Items.size()); }
  // Nothing for -1 or an element already there.
  void Add(std::int32_t Element);
};
