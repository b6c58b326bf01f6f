// The Importance page of the tag sessions' settings: a check list of the key
// tags present in the comparison (group headers) and their value tags, in
// which the user marks the tags that are important; an unmarked tag's
// differences count as unimportant. Only listed tags are written back, so
// applying never touches a pair the comparison does not show. A session
// without a view lists every key and value its rules offer.
#pragma once

#include "DlgSession.h"
#include "UiListBox.h"

#include <string>
#include <vector>

class TUiBitBtn;
class TUiCheckListBox;
class TUiLabel;
class TTagSession;

inline constexpr TVtResourceString STagSessionCaption{"frametagsession.scaption", "Importance"};
inline constexpr TVtResourceString STagSessionSigs{"frametagsession.ssigs",
                                                   "Mark &items that are important to the comparison:"};
inline constexpr TVtResourceString STagSessionSigAll{"frametagsession.ssigall", "Mark All"};
inline constexpr TVtResourceString STagSessionSigNone{"frametagsession.ssignone", "Unmark All"};

class TTagSessionFrame : public TSettingsFrameOf<TTagSessionFrame, TSessionFrame> {
public:
  static const TSettingsFrameClassRec ClassRec;
  explicit TTagSessionFrame(TComponent* AOwner);

  TUiLabel* SigsLbl = nullptr;
  TUiCheckListBox* SigsListBox = nullptr;
  TUiBitBtn* SigAllBtn = nullptr;
  TUiBitBtn* SigNoneBtn = nullptr;

  // Items: a header per key tag carrying ~key (negative), then one item per
  // value tag carrying the value tag (0 or more), checked as the rules say.
  void Init() override;
  // Each listed value's check state into the rules.
  void Apply() override;
  void Resize() override;

  void SigAllClick(void* Sender);
  void SigNoneClick(void* Sender);
  // A value item's tree line continues when the next item is a value too.
  void SigsListBoxGetNotLast(void* Sender, int Index, TBooleanDynArray& NotLast);

  // What each item carries, in item order.
  const std::vector<int>& ItemTags() const { return FTags; }

private:
  TTagSession* TagSession() const;
  std::vector<int> FTags;
};
