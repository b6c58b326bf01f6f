// The Grammar page of text formats: the grammar items in order, each shown
// in its text form, with New, Delete, Edit, Clone, Move Up and Move Down;
// the line weights below; and per element whether its letter case counts
// (set through the grammar item dialog). The page edits its own copies,
// written to the format by Apply.
#pragma once

#include "FrameFileFormat.h"
#include "VtStrProcs.h"

#include <cstdint>
#include <map>
#include <memory>

class TRuleList;
class TRuleTable;
class TTextGrammar;
class TTextWeightList;
class TUiLabel;
class TUiListBox;
class TUiListTable;

inline constexpr TVtResourceString STextGrammarCaption{"frametextformatgrammar.scaption", "Grammar"};
inline constexpr TVtResourceString STextGrammarWeights{"frametextformatgrammar.sweights", "Line &weights:"};
inline constexpr TVtResourceString STextGrammarWeightText{"frametextformatgrammar.sweighttext", "Text matching"};
inline constexpr TVtResourceString STextGrammarWeightPriority{"frametextformatgrammar.sweightpriority",
                                                              "Priority"};

class TTextFormatGrammarFrame : public TSettingsFrameOf<TTextFormatGrammarFrame, TFileFormatFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTextFormatGrammarFrame(TComponent* AOwner);
  ~TTextFormatGrammarFrame() override;

  TRuleList* GrammarList = nullptr;
  TUiListBox* GrammarListBox = nullptr;
  TUiLabel* WeightsLbl = nullptr;
  TRuleTable* Weights = nullptr;
  TUiListTable* WeightsTable = nullptr;

  TTextGrammar& Grammar() const { return *FGrammar; }
  TTextWeightList& WeightList() const { return *FWeights; }
  // True for an element without an entry.
  bool GetElementCaseSigs(std::int32_t Element) const;
  void SetElementCaseSigs(std::int32_t Element, bool Value);

  void Init() override;
  void Apply() override;
  void EnableControls() override;
  void Resize() override;

private:
  std::unique_ptr<TTextGrammar> FGrammar;
  std::unique_ptr<TTextWeightList> FWeights;
  std::map<std::int32_t, bool> FElementCaseSigs;
};
