/*
 * Shows the tags of a comparison as a check list grouped by key and writes the marks back into the
 * session's rules. The vector FTags runs parallel to the list rows and tells headers from values
 * by sign. Init rebuilds rows and vector together; Apply later walks them with a running key, so
 * it writes nothing until an Init has filled them. Without a tag session both leave everything as
 * it is.
 */
#include "FrameTagSession.h"

#include "DvImageNames.h"
#include "DvImages.h"
#include "DvTagSession.h"
#include "UiButtons.h"
#include "UiImgList.h"
#include "UiListBox.h"
#include "UiEdits.h"
#include "UiUtils.h"

#include <algorithm>
#include <mutex>
#include <vector>

constinit const TSettingsFrameClassRec TTagSessionFrame::ClassRec =
    SettingsFrameClassRecOf<TTagSessionFrame>("TTagSessionFrame");

TTagSessionFrame::TTagSessionFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(STagSessionCaption));
  SigsLbl = new TUiLabel(this);
  SigsLbl->SetName("SigsLbl");
  SigsLbl->SetParent(this);
  SigsLbl->SetBounds(8, 8, 409, 15);
  SigsLbl->SetCaption(VtLoadResString(STagSessionSigs));
  SigsListBox = new TUiCheckListBox(this);
  SigsListBox->SetName("SigsListBox");
  SigsListBox->SetParent(this);
  SigsListBox->SetBounds(8, 25, 409, 296);
  SigsListBox->OnClickCheck = VtMethod<&TTagSessionFrame::SomethingChangedClick>(this);
  SigsListBox->OnGetNotLast = VtMethod<&TTagSessionFrame::SigsListBoxGetNotLast>(this);
  SigsLbl->SetFocusControl(SigsListBox);
  TUiImageList* images = ImageManager ? ImageManager->MainImages : nullptr;
  int left = 8;
  // One loop builds both buttons side by side, the mark button at left 8 and the unmark button at
  // 32.
  for (const bool all : {true, false}) {
    auto* button = new TUiBitBtn(this);
    button->SetName(all ? "SigAllBtn" : "SigNoneBtn");
    button->SetParent(this);
    button->SetBounds(left, 329, 24, 24);
    button->SetCaption({});
    button->SetHint(VtLoadResString(all ? STagSessionSigAll : STagSessionSigNone));
    button->SetShowHint(true);
    if (images) {
      button->SetImages(images);
      button->SetImageIndex(all ? imgCheckAll : imgUncheckAll);
    }
    button->OnClick = all ? VtMethod<&TTagSessionFrame::SigAllClick>(this)
                          : VtMethod<&TTagSessionFrame::SigNoneClick>(this);
    (all ? SigAllBtn : SigNoneBtn) = button;
    left += 24;
  }
}

TTagSession* TTagSessionFrame::TagSession() const { return dynamic_cast<TTagSession*>(GetSession()); }

void TTagSessionFrame::Init()
{
  TTagSession* session = TagSession();
  if (!session) return;
  TTagMapTree& map = session->Map();
  TTagRules& rules = session->GetRules();
  std::vector<int>& tags = FTags;
  tags.clear();
  TStrings& items = SigsListBox->Items();
  items.Clear();
  {
    // The tag sets are read under the session's lock, which ends with this block, before the check
    // states are set.
    const std::scoped_lock lock(session->LockObject());
    const TVtByteSet keys = map.GetKeyTags();
    // The cap keeps the index within a byte: with a KeyHigh of 300 the loop stops at 255.
    for (int key = 0; key <= std::min(rules.KeyHigh(), 255); ++key) {
      if (!keys.test(static_cast<std::size_t>(key))) continue;
      const TVtByteSet vals = map.GetValTags(key);
      bool header = false;
      for (int val = 0; val <= std::min(rules.ValHigh(key), 255); ++val) {
        if (!vals.test(static_cast<std::size_t>(val))) continue;
        // The header waits for the first value present, so a key without listed values gets no
        // row.
        if (!header) {
          items.Add(rules.Names(key, -1));
          // The complement is negative even for key 0, where a minus sign would be lost: ~0 is -1
          // and ~5 is -6. Applying it again restores the key.
          tags.push_back(~key);
          header = true;
        }
        items.Add(rules.Names(key, val));
        tags.push_back(val);
      }
    }
  }
  int key = -1;
  for (int i = 0; i < static_cast<int>(tags.size()); ++i) {
    // With tags {-6, 0, 3}, row 0 sets the key to 5, and rows 1 and 2 are checked from its values
    // 0 and 3.
    if (tags[i] < 0) key = ~tags[i];
    else SigsListBox->SetChecked(i, rules.GetSigs(key, tags[i]));
  }
  SigsListBox->ValidateLevels();
}

void TTagSessionFrame::Apply()
{
  TTagSession* session = TagSession();
  if (!session) return;
  TTagRules& rules = session->GetRules();
  const std::vector<int>& tags = FTags;
  int key = -1;
  for (int i = 0; i < static_cast<int>(tags.size()) && i < SigsListBox->Items().Count(); ++i) {
    if (tags[i] < 0) key = ~tags[i];
    else if (key >= 0) rules.SetSigs(key, tags[i], SigsListBox->GetChecked(i));
  }
}

void TTagSessionFrame::Resize()
{
  TSessionFrame::Resize();
  // The list is null until the constructor makes it, so an earlier resize has nothing to lay out.
  if (!SigsListBox) return;
  const int gap = ScaleValue(this, 8);
  SigsListBox->SetWidth(std::max(1, ClientWidth() - SigsListBox->Left() - gap));
  const int top = ClientHeight() - SigAllBtn->Height() - gap;
  SigAllBtn->SetTop(top);
  SigNoneBtn->SetTop(top);
  // With a client height of 424, a button of 24 and a gap of 8, the buttons sit at 392 and a list
  // starting at 25 gets 359. The minimum of 1 keeps the size positive in a tiny window.
  SigsListBox->SetHeight(std::max(1, top - SigsListBox->Top() - gap));
}

void TTagSessionFrame::SigAllClick(void* /*Sender*/)
{
  SigsListBox->SetAllChecked(true);
  SomethingChanged();
}

void TTagSessionFrame::SigNoneClick(void* /*Sender*/)
{
  SigsListBox->SetAllChecked(false);
  SomethingChanged();
}

void TTagSessionFrame::SigsListBoxGetNotLast(void* /*Sender*/, int Index, TBooleanDynArray& NotLast)
{
  const std::vector<int>& tags = FTags;
  // A header row leaves NotLast as it came.
  if (Index < 0 || Index >= static_cast<int>(tags.size()) || tags[Index] < 0) return;
  NotLast.assign(1, Index + 1 < static_cast<int>(tags.size()) && tags[Index + 1] >= 0);
}
