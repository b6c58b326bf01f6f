// The Importance page of text sessions: the unimportant-text rules, which
// syntax elements and which classes of text (whitespace, other text, letter
// case) count, orphan lines and line endings. The element rows follow the
// formats chosen on the Format page; checks made here survive a change of
// formats. The page edits its own copies, written to the rules by Apply.
#pragma once

#include "DlgSession.h"
#include "VtStrProcs.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

class TLineSessionFormatsFrame;
class TRuleList;
class TTextInsigList;
class TTextSession;
class TUiButton;
class TUiCheckBox;
class TUiCheckListBox;
class TUiLabel;
class TUiListBox;

inline constexpr TVtResourceString STextImportanceCaption{"frametextsessionimportance.scaption", "Importance"};
inline constexpr TVtResourceString STextImportanceInsigs{"frametextsessionimportance.sinsigs", "&Unimportant text:"};
inline constexpr TVtResourceString STextImportanceSigs{
    "frametextsessionimportance.ssigs", "Mark &grammar elements that are important to the comparison:"};
inline constexpr TVtResourceString STextImportanceLeftGrammar{"frametextsessionimportance.sleftgrammar",
                                                              "&Edit Grammar..."};
inline constexpr TVtResourceString STextImportanceRightGrammar{"frametextsessionimportance.srightgrammar",
                                                               "Edi&t Grammar..."};
inline constexpr TVtResourceString STextImportanceOrphans{"frametextsessionimportance.sorphans",
                                                          "&Orphan lines are always important"};
inline constexpr TVtResourceString STextImportanceEndings{"frametextsessionimportance.sendings",
                                                          "Com&pare line endings (PC/Mac/Unix)"};
inline constexpr TVtResourceString SDefaultSigsLeadWS{"frametextsessionimportance.sleadws", "Leading whitespace"};
inline constexpr TVtResourceString SDefaultSigsEmbeddedWS{"frametextsessionimportance.sembeddedws",
                                                          "Embedded whitespace"};
inline constexpr TVtResourceString SDefaultSigsTrailWS{"frametextsessionimportance.strailws", "Trailing whitespace"};
inline constexpr TVtResourceString SDefaultSigsNonWS{"frametextsessionimportance.snonws", "Everything else"};
inline constexpr TVtResourceString SDefaultSigsCase{"frametextsessionimportance.scase", "Character case"};
inline constexpr std::array<TVtResourceString, 5> SDefaultSigs{SDefaultSigsLeadWS, SDefaultSigsEmbeddedWS,
                                                               SDefaultSigsTrailWS, SDefaultSigsNonWS,
                                                               SDefaultSigsCase};

class TTextSessionImportanceFrame : public TSettingsFrameOf<TTextSessionImportanceFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTextSessionImportanceFrame(TComponent* AOwner);
  ~TTextSessionImportanceFrame() override;

  TUiLabel* InsigsLbl = nullptr;
  TRuleList* InsigsList = nullptr;
  TUiListBox* InsigsListBox = nullptr;
  TUiLabel* SigsLbl = nullptr;
  TUiCheckListBox* SigsListBox = nullptr;
  TUiLabel* LeftFormatLbl = nullptr;
  TUiButton* LeftGrammarBtn = nullptr;
  TUiLabel* RightFormatLbl = nullptr;
  TUiButton* RightGrammarBtn = nullptr;
  TUiCheckBox* OrphansAlwaysSigEdit = nullptr;
  TUiCheckBox* CompareEndingsEdit = nullptr;

  TTextInsigList& Insigs() const { return *FInsigs; }
  // The number of element rows at the top of the check list.
  int ElementCount() const { return FElementCount; }

  void Init() override;
  void Apply() override;
  void Activate() override;
  void EnableControls() override;
  void Resize() override;
  // Applying would change what counts: element, class and box checks (not
  // the unimportant-text list).
  bool FileConfirmSaveOutput() override;

  // Rebuilds the element rows for the formats of FormatsPage (nullptr: every
  // element any format defines), keeping the checks and the selection.
  void InitFormats(TLineSessionFormatsFrame* FormatsPage);

private:
  TTextSession* TextSession() const;
  TLineSessionFormatsFrame* FormatsPage() const;
  void GrammarClick(void* Sender);
  void SigsClickCheck(void* Sender);
  void Changed(void* Sender);

  std::unique_ptr<TTextInsigList> FInsigs;
  int FElementCount = 0;
  // The element checks made on the page, kept while the rows change.
  std::map<std::int32_t, bool> FElementChecks;
  struct TSelectedRow {
    bool Element;
    std::int32_t Value;
  };
  std::optional<TSelectedRow> FSelected;
  // The row the last rebuild selected.
  int FShownIndex = -1;
  std::array<std::string, 2> FFormatNames;
};
