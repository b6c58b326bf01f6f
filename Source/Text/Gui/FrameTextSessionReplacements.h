// The Replacements page of text comparisons: the replacement rules, each
// shown as its left and right text with an arrow from the source side. The
// page works on its own copy, which reaches the session's rules only
// through Apply.
#pragma once

#include "DlgSession.h"
#include "VtStrProcs.h"

#include <memory>

class TRuleTable;
class TTextReplacementList;
class TTextSession;
class TUiListTable;

inline constexpr TVtResourceString STextReplacementsCaption{"frametextsessionreplacements.scaption", "Replacements"};
inline constexpr TVtResourceString STextReplacementsLeft{"frametextsessionreplacements.sleft", "Left"};
inline constexpr TVtResourceString STextReplacementsRight{"frametextsessionreplacements.sright", "Right"};

class TTextSessionReplacementsFrame : public TSettingsFrameOf<TTextSessionReplacementsFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTextSessionReplacementsFrame(TComponent* AOwner);
  ~TTextSessionReplacementsFrame() override;

  TRuleTable* Rules = nullptr;
  TUiListTable* ReplacementsTable = nullptr;

  TTextReplacementList& Replacements() const { return *FReplacements; }

  void Init() override;
  void Apply() override;
  void EnableControls() override;
  void Resize() override;

private:
  TTextSession* TextSession() const;

  std::unique_ptr<TTextReplacementList> FReplacements;
};
