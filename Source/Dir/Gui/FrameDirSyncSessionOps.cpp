/*
 * Shows one drop-down list of operations per sync status and keeps a preset list in step with
 * them. The constructor builds the rows from a table and files each list in StatusEdits under its
 * status, which is how the other methods reach it. Init loads the rules into FLoaded and the
 * lists, edits then change only the controls, and Apply writes the lists back. A change in a
 * status list runs PresetChanged to find the matching preset, while picking a preset runs the
 * other way and sets the lists. PresetCustom records whether the extra first item is present, and
 * each conversion between item index and preset has to allow for it.
 */
#include "FrameDirSyncSessionOps.h"

#include "DirColors.h"
#include "DirPageControls.h"
#include "DvImages.h"
#include "DvSessions.h"
#include "UiComboBox.h"
#include "UiControls.h"
#include "UiEdits.h"
#include "UiImgList.h"

#include <algorithm>

constinit const TSettingsFrameClassRec TDirSyncSessionOpsFrame::ClassRec =
    SettingsFrameClassRecOf<TDirSyncSessionOpsFrame>("TDirSyncSessionOpsFrame");

namespace {
inline constexpr TVtResourceString SOpsPreset{"framedirsyncsessionops.spreset", "&Presets:"};
inline constexpr TVtResourceString SOpsCustom{"framedirsyncsessionops.scustom", "Custom"};
inline constexpr TVtResourceString SOpsLeftNewer{"framedirsyncsessionops.sleftnewer", "If file on left is &newer:"};
inline constexpr TVtResourceString SOpsRightNewer{"framedirsyncsessionops.srightnewer", "If file on right is ne&wer:"};
inline constexpr TVtResourceString SOpsLeftAdded{"framedirsyncsessionops.sleftadded", "If file was add&ed on left:"};
inline constexpr TVtResourceString SOpsRightAdded{"framedirsyncsessionops.srightadded",
                                                  "If file was added on &right:"};
inline constexpr TVtResourceString SOpsDiff{"framedirsyncsessionops.sdiff", "If files are di&fferent:"};
inline constexpr TVtResourceString SOpsSame{"framedirsyncsessionops.ssame", "If files are the sa&me:"};

inline constexpr TVtResourceString SOpsLeave{"framedirsyncsessionops.sleave", "Leave Alone"};
inline constexpr TVtResourceString SOpsCopyLeft{"framedirsyncsessionops.scopyleft", "Copy Right to Left"};
inline constexpr TVtResourceString SOpsCopyRight{"framedirsyncsessionops.scopyright", "Copy Left to Right"};
inline constexpr TVtResourceString SOpsDeleteLeft{"framedirsyncsessionops.sdeleteleft", "Delete Left"};
inline constexpr TVtResourceString SOpsDeleteRight{"framedirsyncsessionops.sdeleteright", "Delete Right"};
inline constexpr TVtResourceString SOpsPrompt{"framedirsyncsessionops.sprompt", "Prompt"};

// The items of a status list, in order, each with its operation.
struct TOpsItem {
  TDirSyncOp Op;
  const TVtResourceString& Caption;
};
// The lists leave out operations that do not apply, so an item's position differs from list to
// list. The operation is therefore stored with the item and looked up by value, never by position.
const TOpsItem OpsItems[] = {{soLeave, SOpsLeave},           {soCopyLeft, SOpsCopyLeft},
                             {soCopyRight, SOpsCopyRight},   {soDeleteLeft, SOpsDeleteLeft},
                             {soDeleteRight, SOpsDeleteRight}, {soPrompt, SOpsPrompt}};

// The folder colours' two-spot status images (main images) of each row.
constexpr TImageIndex OpsLeftNewerImage = 330, OpsRightNewerImage = 334, OpsLeftAddedImage = 328,
                      OpsRightAddedImage = 332, OpsDiffImage = 327, OpsSameImage = 331;

constexpr int OpsMargin = 8;
// The first row starts at 44 and the sixth at 44 + 5 * 32 = 204.
constexpr int OpsRowTop = 44, OpsRowHeight = 32, OpsLabelLeft = 32;
}  // namespace

// For dssLeftAdded the right side is missing, so soCopyLeft and soDeleteRight are refused and four
// operations remain; for dssLeftNewer both sides exist and all six are offered.
bool DirSyncOpOffered(TDirSyncStatus Status, TDirSyncOp Op)
{
  // Missing on the left: nothing to copy to the right nor to delete there.
  const bool missingLeft = Status == dssRightAdded || Status == dssLeftDeleted;
  // The mirror case: a file added on the left or deleted on the right exists only on the left.
  const bool missingRight = Status == dssLeftAdded || Status == dssRightDeleted;
  switch (Op) {
  case soCopyLeft:
  case soDeleteRight: return !missingRight;
  case soCopyRight:
  case soDeleteLeft: return !missingLeft;
  case soLeave:
  case soPrompt: return true;
  }
  // Reached only by a value that none of the cases names.
  return false;
}

TDirSyncSessionOpsFrame::TDirSyncSessionOpsFrame(TComponent* AOwner) : TSettingsFrameOf(AOwner)
{
  SetCaption(VtLoadResString(SDirSyncOpsCaption));
  SetHelpKeyword("SessionDirSyncOps");
  // The rows' images are the folder colours' status images.
  (void)GetDirColors();
  // Stays null without an image manager; the page is then built without setting an image list.
  TCustomImageList* images = ImageManager ? ImageManager->MainImages : nullptr;
  const auto label = [&](const char* Name, int Top, const TVtResourceString& Text) {
    // The offset of 4 centres the 16-high label on the 24-high list beside it.
    auto* l = DirPageMake<TUiLabel>(this, this, Name, OpsLabelLeft, Top + 4, 150, 16);
    l->SetCaption(VtLoadResString(Text));
    l->SetAutoSize(true);
    return l;
  };
  const auto list = [&](const char* Name, int Top) {
    auto* b = DirPageMake<TUiComboBox>(this, this, Name, 200, Top, 200, 24);
    // The user can pick an item but not type one, so a selected item always comes from the list
    // and carries its operation or preset.
    b->SetStyle(csDropDownList);
    return b;
  };
  PresetLbl = label("PresetLbl", OpsMargin, SOpsPreset);
  PresetEdit = list("PresetEdit", OpsMargin);
  if (images) PresetEdit->SetImages(images);
  // The captions must follow the order of TDirSyncPreset, because ShownPreset casts the item index
  // straight to that type.
  for (const TVtResourceString& caption : DirSyncPresetCaptions) PresetEdit->Items().Add(VtLoadResString(caption));
  PresetEdit->SetOnGetImageIndex(VtMethod<&TDirSyncSessionOpsFrame::PresetEditGetImageIndex>(this));
  PresetEdit->OnChange = VtMethod<&TDirSyncSessionOpsFrame::PresetEditChange>(this);
  PresetLbl->SetFocusControl(PresetEdit);

  // The last three members are references to the page's own pointers, so the loop below can fill
  // those fields through the table.
  struct TRow {
    TDirSyncStatus Status;
    const char *ImageName, *LabelName, *EditName;
    TImageIndex Image;
    const TVtResourceString& Caption;
    TUiImage*& ImageCtrl;
    TUiLabel*& Label;
    TUiComboBox*& Edit;
  };
  // Every status in DirSyncOpsShownStatuses needs a row here: Resize uses StatusEdits for each of
  // them without a null test.
  const TRow rows[] = {
      {dssLeftNewer, "LeftNewerImage", "LeftNewerLbl", "LeftNewerEdit", OpsLeftNewerImage, SOpsLeftNewer,
       LeftNewerImage, LeftNewerLbl, LeftNewerEdit},
      {dssRightNewer, "RightNewerImage", "RightNewerLbl", "RightNewerEdit", OpsRightNewerImage, SOpsRightNewer,
       RightNewerImage, RightNewerLbl, RightNewerEdit},
      {dssLeftAdded, "LeftAddedImage", "LeftAddedLbl", "LeftAddedEdit", OpsLeftAddedImage, SOpsLeftAdded,
       LeftAddedImage, LeftAddedLbl, LeftAddedEdit},
      {dssRightAdded, "RightAddedImage", "RightAddedLbl", "RightAddedEdit", OpsRightAddedImage, SOpsRightAdded,
       RightAddedImage, RightAddedLbl, RightAddedEdit},
      {dssDiff, "DiffImage", "DiffLbl", "DiffEdit", OpsDiffImage, SOpsDiff, DiffImage, DiffLbl, DiffEdit},
      {dssSame, "SameImage", "SameLbl", "SameEdit", OpsSameImage, SOpsSame, SameImage, SameLbl, SameEdit},
  };
  const TNotifyEvent statusChanged = VtMethod<&TDirSyncSessionOpsFrame::StatusEditChange>(this);
  int top = OpsRowTop;
  for (const TRow& row : rows) {
    row.ImageCtrl = DirPageMake<TUiImage>(this, this, row.ImageName, OpsMargin, top + 4, 16, 16);
    if (images) row.ImageCtrl->SetImages(images);
    row.ImageCtrl->SetImageIndex(row.Image);
    row.Label = label(row.LabelName, top, row.Caption);
    row.Edit = list(row.EditName, top);
    for (const TOpsItem& item : OpsItems)
      if (DirSyncOpOffered(row.Status, item.Op)) row.Edit->Items().AddInt(VtLoadResString(item.Caption), item.Op);
    row.Edit->OnChange = statusChanged;
    row.Label->SetFocusControl(row.Edit);
    // Statuses without a row keep a null entry, which GetOp and SetOp test for.
    StatusEdits[row.Status] = row.Edit;
    top += OpsRowHeight;
  }
}

TDirSyncRules* TDirSyncSessionOpsFrame::Rules() const
{
  TSession* session = GetSession();
  return session ? dynamic_cast<TDirSyncRules*>(&session->Rules()) : nullptr;
}

TDirSyncOp TDirSyncSessionOpsFrame::GetOp(TDirSyncStatus Status) const
{
  const TUiComboBox* edit = StatusEdits[Status];
  // Falls back to the loaded operation when the status has no list or the list has no selection,
  // so Apply writes that operation back unchanged.
  if (!edit || edit->ItemIndex() < 0) return FLoaded[Status];
  return static_cast<TDirSyncOp>(edit->Items().Ints(edit->ItemIndex()));
}

void TDirSyncSessionOpsFrame::SetOp(TDirSyncStatus Status, TDirSyncOp Op)
{
  // Searches by the stored operation rather than by position, since the lists differ in length.
  if (TUiComboBox* edit = StatusEdits[Status]) edit->SetItemIndex(edit->Items().IndexOfInt(Op));
}

std::optional<TDirSyncPreset> TDirSyncSessionOpsFrame::ShownPreset() const
{
  // With "Custom" in front, item 0 becomes -1 and yields no preset, while item 1 becomes preset 0.
  // Without it, item 0 is preset 0, and an empty selection of -1 yields none.
  const int index = PresetEdit->ItemIndex() - (PresetCustom ? 1 : 0);
  if (index < 0 || index >= DirSyncPresetCount) return std::nullopt;
  return static_cast<TDirSyncPreset>(index);
}

void TDirSyncSessionOpsFrame::Init()
{
  TDirSyncRules* rules = Rules();
  if (!rules) return;
  // Must come before the lists are set: GetOp, which PresetChanged calls, falls back to FLoaded
  // for an operation its list does not offer.
  FLoaded = rules->SyncOps();
  for (const TDirSyncStatus status : DirSyncOpsShownStatuses) SetOp(status, rules->GetSyncOp(status));
  PresetChanged();
}

void TDirSyncSessionOpsFrame::Apply()
{
  TDirSyncRules* rules = Rules();
  if (!rules) return;
  for (const TDirSyncStatus status : DirSyncOpsShownStatuses) rules->SetSyncOp(status, GetOp(status));
}

void TDirSyncSessionOpsFrame::PresetChanged()
{
  // The lists' operations; the deleted statuses take no part in the match.
  TDirSyncOps ops = FLoaded;
  for (const TDirSyncStatus status : DirSyncOpsShownStatuses) ops[status] = GetOp(status);
  const std::optional<TDirSyncPreset> match = DirSyncMatchPreset(ops);
  // Acts only when the need for "Custom" has changed, so the item is inserted once and deleted
  // once however often this runs. Deleting item 0 at another time would remove a real preset.
  if (!match.has_value() != PresetCustom) {
    PresetCustom = !match.has_value();
    if (PresetCustom) PresetEdit->Items().Insert(0, VtLoadResString(SOpsCustom));
    else PresetEdit->Items().Delete(0);
  }
  // A match means "Custom" is gone, so the index is the preset's own number; without a match, item
  // 0 is "Custom".
  PresetEdit->SetItemIndex(match ? static_cast<int>(*match) + (PresetCustom ? 1 : 0) : 0);
  PresetEdit->SetPreImageIndex(match ? DirSyncPresetImages[*match] : -1);
}

void TDirSyncSessionOpsFrame::PresetEditChange(void* /*Sender*/)
{
  // Read before "Custom" is removed, because the index is translated with PresetCustom still set.
  // Picking "Custom" itself yields no preset and changes nothing.
  const std::optional<TDirSyncPreset> preset = ShownPreset();
  if (!preset) return;
  if (PresetCustom) {
    PresetCustom = false;
    PresetEdit->Items().Delete(0);
    // Deleting the first item shifts the others up: preset 2 stood at index 3 and is now selected
    // at 2.
    PresetEdit->SetItemIndex(*preset);
  }
  PresetEdit->SetPreImageIndex(DirSyncPresetImages[*preset]);
  // Copies only the shown statuses from the preset's table; the operations for deleted files stay
  // as loaded.
  for (const TDirSyncStatus status : DirSyncOpsShownStatuses) SetOp(status, DirSyncPresetOps[*preset][status]);
  SomethingChanged();
}

void TDirSyncSessionOpsFrame::PresetEditGetImageIndex(void* /*Sender*/, int Index, TImageIndex& Image)
{
  // The same shift as in ShownPreset; "Custom" comes out as -1 and gets no image.
  const int preset = Index - (PresetCustom ? 1 : 0);
  Image = preset >= 0 && preset < DirSyncPresetCount ? DirSyncPresetImages[static_cast<std::size_t>(preset)] : -1;
}

void TDirSyncSessionOpsFrame::StatusEditChange(void* /*Sender*/)
{
  // The preset list is brought into line first, so it already fits the lists when the change is
  // announced.
  PresetChanged();
  SomethingChanged();
}

void TDirSyncSessionOpsFrame::Resize()
{
  TSettingsFrameOf::Resize();
  // SameEdit is the last list the constructor makes, so a null here means that the page is still
  // being built.
  if (!SameEdit) return;
  int widest = PresetLbl->Width();
  for (TUiLabel* l : {LeftNewerLbl, RightNewerLbl, LeftAddedLbl, RightAddedLbl, DiffLbl, SameLbl})
    widest = std::max(widest, l->Width());
  // The lists start to the right of the widest caption, which depends on language and font.
  // Unscaled, labels at 32 with a widest of 150 put them at 32 + 150 + 8 = 190, and a client width
  // of 400 leaves 400 - 8 - 190 = 202 for each.
  const int left = PresetLbl->Left() + widest + ScaleValue(this, OpsMargin);
  const int width = std::max(0, ClientWidth() - ScaleValue(this, OpsMargin) - left);
  PresetEdit->SetBounds(left, PresetEdit->Top(), width, PresetEdit->Height());
  for (const TDirSyncStatus status : DirSyncOpsShownStatuses)
    StatusEdits[status]->SetBounds(left, StatusEdits[status]->Top(), width, StatusEdits[status]->Height());
}
