// The rules of picture sessions: the tag importance table of the picture
// tags (PixTags.h) and the colour replacements, pairs of colours that count
// as the same when the difference picture is painted. The replacement list
// is the rules' child 0: an edit of an item or of the list reaches the
// session as the path (ipRules, 0, ...).
#pragma once

#include "DvTagSession.h"
#include "VtGraphics.h"
#include "VtPersistentList.h"

#include <cstdint>
#include <memory>
#include <string>

class TPixReplacementItem : public TVtPersistentOf<TPixReplacementItem, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  // Colours 0x00BBGGRR; the setters announce a change to the owner before
  // and after it, an equal value changes nothing.
  TColor FindColor() const { return FFindColor; }
  void SetFindColor(TColor Value);
  TColor ReplaceColor() const { return FReplaceColor; }
  void SetReplaceColor(TColor Value);
  // The left picture is the side FindColor is looked for on.
  bool LeftIsSrc() const { return FLeftIsSrc; }
  void SetLeftIsSrc(bool Value);
  // Inverts LeftIsSrc without notice.
  void Swap() { FLeftIsSrc = !FLeftIsSrc; }

private:
  TColor FFindColor = 0;
  TColor FReplaceColor = 0;
  bool FLeftIsSrc = true;
};

class TPixReplacementList : public TVtPersistentOf<TPixReplacementList, TVtPersistentObjList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  TVtPersistentClass ItemClasses(int Index) const override { return &TPixReplacementItem::ClassRec; }
  TPixReplacementItem* Items(int Index) const
  {
    return static_cast<TPixReplacementItem*>(TVtPersistentObjList::Items(Index));
  }
  void Swap();

protected:
  void ChildChanging(const void* Child, bool AChanging) override;
};

class TPixRules : public TVtPersistentOf<TPixRules, TTagRules> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TPixRules(TVtPersistent* AOwner = nullptr);
  ~TPixRules() override;

  enum : std::int32_t { ipReplacements = 0 };

  TPixReplacementList& Replacements() const { return *FReplacements; }

  // The picture tags' table.
  std::string Ids(int KeyTag, int ValTag) const override;
  int KeyHigh() const override;
  std::string NameStrs(int KeyTag, int ValTag) const override;
  int ValHigh(int KeyTag) const override;

  std::int32_t PropIndexOf(const void* Child) const override;
  // The base rules' swap, then every replacement's.
  void Swap() override;

private:
  std::unique_ptr<TPixReplacementList> FReplacements;
};
