// Text rules: what counts as an important difference between two texts.
//
// - TTextFindItem: one search (text or regular expression, letter case,
//   whole words) with its search object made on first use and dropped by any
//   change of the search. The unimportant-text items, the replacement items
//   and the line-weight items of text formats are searches of this kind.
// - TTextInsigItem: text it finds in a line is unimportant.
// - TTextReplacementItem: a difference where the source side holds FindText
//   and the other side ReplaceText is covered by the replacement.
// - TTextRules: the importance of the four classes of undefined text and of
//   letter case, line endings, one-sided lines, the syntax elements, and the
//   two item lists. TTextMergeRules adds how far apart two changes of a merge
//   may lie and still form one conflict.
//
// Property indexes of TTextRules (change notices carry them): 0 the alignment
// settings, 1 CompareEndings, 2 OrphansAlwaysSig, 3 to 7 the five importance
// classes (TTextDefaultSig order), 8 ConflictScanLines, 9 ElementSigs,
// 10 Insigs, 11 Replacements.
//
// Threads: rules are edited on the main thread. An item has one search
// object, which FindInit prepares and hands out: it serves one thread at a
// time. Code that searches one rules object from several threads at once
// (the line lists of two sides filled by two jobs) makes its own search
// objects from GetFindDef.
//
// The setters of these items and of the grammar items go through
// VtSetChangingProp (compare, notices, store; VtPersistent.h), as the folder
// filters' do.
#pragma once

#include "DvLineSession.h"
#include "DvSyntaxElements.h"
#include "VtFind.h"
#include "VtPersistent.h"
#include "VtPersistentList.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

// ---------------------------------------------------------------------------
// Search items

// The stored search shared by the rule items and the line-weight items:
// "CaseSensitive" (false), "FindText", "IsRegExp" (false), "WholeWords"
// (false). Every setter changes only a different value, between
// Changing(true) and Changing(false); every change frees the search object.
class TTextFindItem : public TVtPersistentOf<TTextFindItem, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TTextFindItem(TVtPersistent* AOwner = nullptr);
  ~TTextFindItem() override;

  bool CaseSensitive() const { return FCaseSensitive; }
  void SetCaseSensitive(bool Value);
  const std::string& FindText() const { return FFindText; }
  void SetFindText(std::string Value);
  bool IsRegExp() const { return FIsRegExp; }
  void SetIsRegExp(bool Value);
  bool WholeWords() const { return FWholeWords; }
  void SetWholeWords(bool Value);

  TVtFindDef GetFindDef() const;
  // Assigns each field through its setter.
  void SetFindDef(const TVtFindDef& Def);

  // Prepares the search object on Text: made from GetFindDef when there is
  // none, given Text as input and set so that its next Match finds the first
  // match. Answers it; it lives until the next change of the item.
  TVtFind& FindInit(std::string Text);
  // The search object; nullptr before FindInit and after a change.
  TVtFind* FindObject() const { return FFind.get(); }

  // Frees the search object, then tells the owner.
  void Changing(bool AChanging) override;

protected:
  // Makes the search object; subclasses set what else it needs.
  virtual void FindPrepare(TVtFind& Find) const {}

private:
  bool FCaseSensitive = false;
  std::string FFindText;
  bool FIsRegExp = false;
  bool FWholeWords = false;
  std::unique_ptr<TVtFind> FFind;
};

// Text found by the item is unimportant, whatever its class.
class TTextInsigItem : public TVtPersistentOf<TTextInsigItem, TTextFindItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

// With LeftIsSrc the left text is the source that FindText finds and the
// right text holds ReplaceText; without, the sides trade roles. Stored:
// "LeftIsSrc" (true), "ReplaceText".
class TTextReplacementItem : public TVtPersistentOf<TTextReplacementItem, TTextFindItem> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  bool LeftIsSrc() const { return FLeftIsSrc; }
  void SetLeftIsSrc(bool Value);
  const std::string& ReplaceText() const { return FReplaceText; }
  void SetReplaceText(std::string Value);

  // LeftIsSrc := not LeftIsSrc, written directly: no change notice, and the
  // search object stays.
  void Swap() { FLeftIsSrc = !FLeftIsSrc; }

protected:
  // The search object also gets ReplaceText as its replacement.
  void FindPrepare(TVtFind& Find) const override;

private:
  bool FLeftIsSrc = true;
  std::string FReplaceText;
};

class TTextInsigList : public TVtPersistentOf<TTextInsigList, TVtPersistentObjList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TVtPersistentClass ItemClasses(int) const override { return &TTextInsigItem::ClassRec; }
  TTextInsigItem* GetItems(int Index) const { return static_cast<TTextInsigItem*>(Items(Index)); }
};

class TTextReplacementList : public TVtPersistentOf<TTextReplacementList, TVtPersistentObjList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TVtPersistentClass ItemClasses(int) const override { return &TTextReplacementItem::ClassRec; }
  TTextReplacementItem* GetItems(int Index) const { return static_cast<TTextReplacementItem*>(Items(Index)); }
};

// ---------------------------------------------------------------------------
// Rules

// The classes of text whose importance the rules decide, besides the syntax
// elements: whitespace at the start, between other text and at the end of a
// line, other text, and the letter case of such text.
enum TTextDefaultSig : std::uint8_t { sigLeadWS, sigEmbeddedWS, sigTrailWS, sigNonWS, sigCase };
inline constexpr int TextDefaultSigCount = 5;

// The rules of Text Compare, Text Edit and Text Patch sessions. Stored keys
// (defaults): "LeadWSSig" (false), "EmbeddedWSSig" (false), "TrailWSSig"
// (false), "NonWSSig" (true), "CaseSig" (false), "CompareEndings" (false),
// "OrphansAlwaysSig" (false), "ElementSigs" (element defaults), "Insigs" and
// "Replacements" (empty), besides the alignment settings.
class TTextRules : public TVtPersistentOf<TTextRules, TLineRules> {
public:
  static const TVtPersistentClassRec ClassRec;

  enum : std::int32_t {
    ipCompareEndings = 1,
    ipOrphansAlwaysSig = 2,
    ipDefaultSigLow = 3,  // + TTextDefaultSig
    ipConflictScanLines = 8,
    ipElementSigs = 9,
    ipInsigs = 10,
    ipReplacements = 11,
  };

  // The property index of an importance class.
  static constexpr std::int32_t SigIndex(TTextDefaultSig Sig) { return ipDefaultSigLow + static_cast<std::int32_t>(Sig); }

  explicit TTextRules(TVtPersistent* AOwner = nullptr);
  ~TTextRules() override;

  std::int32_t GetBoolLow() const override { return ipCompareEndings; }

  bool CompareEndings() const { return Bools(ipCompareEndings); }
  void SetCompareEndings(bool Value) { SetBools(ipCompareEndings, Value); }
  bool OrphansAlwaysSig() const { return Bools(ipOrphansAlwaysSig); }
  void SetOrphansAlwaysSig(bool Value) { SetBools(ipOrphansAlwaysSig, Value); }
  bool GetDefaultSigs(TTextDefaultSig Sig) const { return Bools(SigIndex(Sig)); }
  // Through the persistent setter, so the change notices fire.
  void SetDefaultSigs(TTextDefaultSig Sig, bool Value) { SetBools(SigIndex(Sig), Value); }
  // The number of unchanged rows that may separate two changes of a merge
  // and still make them one conflict; -1: only rows changed on both sides.
  std::int32_t ConflictScanLines() const { return Ints(ipConflictScanLines); }
  void SetConflictScanLines(std::int32_t Value) { SetInts(ipConflictScanLines, Value); }

  TSyntaxElementSigList& ElementSigs() const { return *FElementSigs; }
  TTextInsigList& Insigs() const { return *FInsigs; }
  TTextReplacementList& Replacements() const { return *FReplacements; }

  // Any negative ConflictScanLines is stored as -1.
  void SetInts(std::int32_t Index, std::int32_t Value) override;
  std::int32_t PropIndexOf(const void* Child) const override;
  // Exchanges the sides: every replacement's LeftIsSrc flips.
  void Swap() override;

private:
  std::unique_ptr<TSyntaxElementSigList> FElementSigs;
  std::unique_ptr<TTextInsigList> FInsigs;
  std::unique_ptr<TTextReplacementList> FReplacements;
};

// The rules of Text Merge sessions: also stores "ConflictScanLines" (1).
class TTextMergeRules : public TVtPersistentOf<TTextMergeRules, TTextRules> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};
