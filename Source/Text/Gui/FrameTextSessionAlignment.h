// The Alignment page of text sessions: how lines are aligned and, in
// merges, what counts as one conflict.
#pragma once

#include "DlgSession.h"
#include "VtStrProcs.h"

class TLineAlignDefFrame;
class TTextSession;
class TUiBevel;
class TUiLabel;
class TUiNumEdit;
class TUiPanel;
class TUiRadioButton;

inline constexpr TVtResourceString STextAlignmentCaption{"frametextsessionalignment.scaption", "Alignment"};
inline constexpr TVtResourceString STextAlignmentConflict{"frametextsessionalignment.sconflict",
                                                          "A merge conflict is:"};
inline constexpr TVtResourceString STextAlignmentOnlyDiff{"frametextsessionalignment.sonlydiff",
                                                          "&Only different change lines"};
inline constexpr TVtResourceString STextAlignmentScan{"frametextsessionalignment.sscan",
                                                      "&Left change and right change separated by lines:"};

class TTextSessionAlignmentFrame : public TSettingsFrameOf<TTextSessionAlignmentFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTextSessionAlignmentFrame(TComponent* AOwner);

  TLineAlignDefFrame* AlignDefFrame = nullptr;
  TUiPanel* ConflictPanel = nullptr;
  TUiBevel* ConflictBevel = nullptr;
  TUiLabel* ConflictLbl = nullptr;
  TUiRadioButton* ConflictOnlyDiffEdit = nullptr;
  TUiRadioButton* ConflictScanEdit = nullptr;
  TUiNumEdit* ConflictScanLinesEdit = nullptr;

  void Init() override;
  void Apply() override;
  void EnableControls() override;
  void Resize() override;
  // Applying would change how a merge's rows align or conflict.
  bool FileConfirmSaveOutput() override;

private:
  TTextSession* TextSession() const;
  // What Apply writes as ConflictScanLines.
  std::int32_t ScanLines() const;
  void Changed(void* Sender);
};
