// What the drawn strips share (the tab header and footer, the speed bar):
// their base TUiDrawnStrip, the checked index, the changed-value store, inserting and deleting a
// tab, the still-alive flag, the hit record, the image-list link and the
// hint's mouse move.
#pragma once

#include "LclHints.h"
#include "LclImageList.h"
#include "LclMessages.h"
#include "VtClasses.h"
#include "VtSysUtils.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

// Raises EListError "<What> index out of bounds (Index)" unless
// 0 <= Index < Count.
inline void UiCheckIndex(int Index, int Count, const char* What)
{
  if (Index < 0 || Index >= Count)
    throw EListError(std::string(What) + " index out of bounds (" + std::to_string(Index) + ")");
}

// Items[Index] after UiCheckIndex.
template <class TList>
auto& UiCheckedItem(TList& Items, int Index, const char* What)
{
  UiCheckIndex(Index, static_cast<int>(Items.size()), What);
  return Items[Index];
}

// Sets Field to Value; false (and nothing set) when they are equal already.
template <class T>
bool UiStore(T& Field, const std::type_identity_t<T>& Value)
{
  if (Field == Value) return false;
  Field = Value;
  return true;
}

// Inserts Tab at Index (0..Tabs.size()) and keeps Active on its tab; the
// first tab of an empty strip becomes active.
template <class TTab>
void UiInsertTab(std::vector<TTab>& Tabs, int Index, TTab Tab, int& Active)
{
  UiCheckIndex(Index, static_cast<int>(Tabs.size()) + 1, "Tab");
  if (Tabs.size() == Tabs.capacity()) Tabs.reserve(VtNewLength(static_cast<int>(Tabs.size()), 10));
  Tabs.insert(Tabs.begin() + Index, std::move(Tab));
  if (Active >= Index) ++Active;
  Active = std::min(std::max(Active, 0), static_cast<int>(Tabs.size()) - 1);
}

// Deletes tab Index; Active stays on its tab, the one before the deleted
// active tab (the first when it was the first), -1 when none is left.
template <class TTab>
void UiDeleteTab(std::vector<TTab>& Tabs, int Index, int& Active)
{
  UiCheckIndex(Index, static_cast<int>(Tabs.size()), "Tab");
  Tabs.erase(Tabs.begin() + Index);
  if (Active >= Index) --Active;
  Active = std::min(std::max(Active, 0), static_cast<int>(Tabs.size()) - 1);
}

// Turns false when its control is destroyed: a method that calls an event
// takes Watch() first and stops when *alive is false afterwards.
class TUiAliveFlag {
public:
  TUiAliveFlag() = default;
  TUiAliveFlag(const TUiAliveFlag&) = delete;
  TUiAliveFlag& operator=(const TUiAliveFlag&) = delete;
  ~TUiAliveFlag() { *FAlive = false; }
  std::shared_ptr<const bool> Watch() const { return FAlive; }

private:
  std::shared_ptr<bool> FAlive = std::make_shared<bool>(true);
};

using TUiStripHitSide = std::uint8_t;  // 0 left scroll button, 1 right

// Where a point lies in a strip: the part, for a scroll button its side,
// else the item index (-1 none).
template <class TPart, TPart ScrollBtn>
struct TUiStripHitData {
  TPart Part = TPart{};
  TUiStripHitSide Side = 0;
  int Index = -1;
  void Init(TPart APart, TUiStripHitSide ASide, int AIndex)
  {
    Part = APart;
    Side = ASide;
    Index = AIndex;
  }
  // Same part and, for a scroll button the same side, else the same index.
  bool Equals(const TUiStripHitData& Other) const
  {
    return Part == Other.Part && (Part == ScrollBtn ? Side == Other.Side : Index == Other.Index);
  }
};

// Moves Self's image list Field to Value: Link and Self's free notification
// leave the old list and join the new one. False when Value is Field already.
inline bool UiLinkImages(TComponent* Self, TCustomImageList*& Field, TChangeLink* Link, TCustomImageList* Value)
{
  if (Field == Value) return false;
  if (Field) {
    Field->UnRegisterChanges(Link);
    Field->RemoveFreeNotification(Self);
  }
  Field = Value;
  if (Field) {
    Field->RegisterChanges(Link);
    Field->FreeNotification(Self);
  }
  return true;
}

// Hands the hint window a mouse move to X, Y in Control.
inline void UiHintMouseMove(TControl* Control, int X, int Y)
{
  TLMessage message;
  message.Msg = WM_MOUSEMOVE;
  message.LParam = LclPointToLParam(X, Y);
  LclHintMouseMessage(Control, message);
}

// The base of a drawn strip on a control class (TUiCustomControl for the tab
// header and footer, TUiGraphicControl for the speed bar): its image list,
// followed through a change link and a free notification, and the two
// cancel-mode messages, which end a press (CancelMode) after the control's
// own handling. ImageListChanged runs when the list's images change
// (repainting by default), ImagesChanged when the list is replaced or freed
// (ImageListChanged by default).
template <class TControlBase>
class TUiDrawnStrip : public TControlBase {
public:
  explicit TUiDrawnStrip(TComponent* AOwner) : TControlBase(AOwner), FImageChangeLink(std::make_unique<TChangeLink>())
  {
    FImageChangeLink->OnChange = VtMethod<&TUiDrawnStrip::ImageListChange>(this);
  }
  ~TUiDrawnStrip() override
  {
    if (FImages) FImages->UnRegisterChanges(FImageChangeLink.get());
  }

  TCustomImageList* Images() const { return FImages; }
  void SetImages(TCustomImageList* Value)
  {
    if (UiLinkImages(this, FImages, FImageChangeLink.get(), Value)) ImagesChanged();
  }

  void Notification(TComponent* AComponent, TComponent::TOperation Operation) override
  {
    TControlBase::Notification(AComponent, Operation);
    if (Operation == TComponent::opRemove && AComponent == FImages) {
      FImages = nullptr;
      ImagesChanged();
    }
  }
  void CMCancelMode(TCMCancelMode& Message) override
  {
    TControlBase::CMCancelMode(Message);
    CancelMode();
  }
  void WMCancelMode(TLMessage& Message) override
  {
    TControlBase::WMCancelMode(Message);
    CancelMode();
  }

protected:
  virtual void CancelMode() = 0;
  virtual void ImageListChanged() { this->Invalidate(); }
  virtual void ImagesChanged() { ImageListChanged(); }

  TCustomImageList* FImages = nullptr;

private:
  void ImageListChange(void* /*Sender*/) { ImageListChanged(); }

  std::unique_ptr<TChangeLink> FImageChangeLink;
};
