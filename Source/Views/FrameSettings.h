// Settings pages and their lists. Every page (TSettingsFrame) edits one object
// its host hands it, a session, a file format or a profile, through the list
// subclass that holds the object; a host makes a TSettingsFrameList over a
// page control, adds page classes, and from then on talks to the pages only
// through the list:
//   TSettingsFrameList list(PageControl);
//   list.OnSomethingChanged = VtMethod<&THost::PagesChanged>(this);
//   for (TSettingsFrameClass page : Pages) list.AddEx(page);
//   list.Init();      // loads every page, hides those CanAllow refuses
//   ...               // OK enabled while list.RefusingIndex() < 0
//   ...               // on OK: list.Apply()
//
// Ownership: the list owns its pages (freed first to last by Clear and by its
// destructor); their component owner is the page control's owner and their
// parent their tab sheet, which belongs to the page control. Page i sits on
// tab sheet i; the page control holds no other sheets while the list lives,
// so its active page index is the shown page's index. A list goes before
// the page control's owner (hosts keep it as a member).
//
// A page that CanAllow refuses is hidden, never freed: its tab goes, it keeps
// its index, is still initialised and applied, and IndexOf finds it while
// ItemOf answers nullptr. An exception from a page's Init or Apply passes to
// the host unchanged; the pages after it are then left alone.
//
// Class references: a page class derives through TSettingsFrameOf<T, TBase>
// and declares its record,
//   class TMyPage : public TSettingsFrameOf<TMyPage, TSettingsFrame> { ... };
//   constinit const TSettingsFrameClassRec TMyPage::ClassRec = SettingsFrameClassRecOf<TMyPage>("TMyPage");
// Main thread only.
#pragma once

#include "UiForms.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

class TSettingsFrame;
class TSettingsFrameList;
class TUiPageControl;

// The class reference of a page class: its name, its base class's record
// (nullptr for TSettingsFrame) and its maker (nullptr for an abstract class).
struct TSettingsFrameClassRec {
  std::string_view Name;
  const TSettingsFrameClassRec* Parent = nullptr;
  TSettingsFrame* (*Make)(TComponent* AOwner) = nullptr;

  // A new page owned by AOwner; EVtAssertionFailed for an abstract class.
  TSettingsFrame* Create(TComponent* AOwner) const;
  // This class is AClass or derives from it.
  bool InheritsFrom(const TSettingsFrameClassRec* AClass) const;
};
using TSettingsFrameClass = const TSettingsFrameClassRec*;
using TSettingsFrameClassDynArray = std::vector<TSettingsFrameClass>;

class TSettingsFrame : public TUiFrame {
public:
  using TInherited = TUiFrame;
  static const TSettingsFrameClassRec ClassRec;

  // An empty page of 424 by 424, allowed.
  explicit TSettingsFrame(TComponent* AOwner);

  virtual TSettingsFrameClass ClassType() const { return &ClassRec; }

  // The hosting list, set by AddEx; nullptr while the page is not hosted.
  TSettingsFrameList* List() const { return FList; }
  void SetList(TSettingsFrameList* Value) { FList = Value; }
  // Whether the page is offered (its tab shows).
  bool Allowed() const { return FAllowed; }

  // Writes the controls into the edited object.
  virtual void Apply() = 0;
  // Whether the page applies to the edited object; true here.
  virtual bool CanAllow() { return true; }
  // Why the controls cannot be applied as they stand (the hint the page
  // shows beside them), empty when they can; empty here. A host keeps its
  // OK from applying while some page refuses.
  virtual std::string Refusal() const { return {}; }
  // Enables and shows controls from the current control values; nothing here.
  virtual void EnableControls() {}
  // Loads the controls from the edited object (silent setters).
  virtual void Init() = 0;
  // A control changed: the list's SomethingChanged, then EnableControls.
  virtual void SomethingChanged();
  // The page became the shown one, or is about to be applied; nothing here.
  virtual void Activate() {}
  // Lets the shown page claim a key; false here.
  virtual bool IsShortcut(std::uint16_t /*Key*/, TShiftState /*Shift*/) { return false; }

  // Allowed takes CanAllow's answer; when it changes, so does the tab of the
  // page's sheet.
  void UpdateAllowed();

  // The change or click handler of every control of a page's design.
  void SomethingChangedClick(void* /*Sender*/) { SomethingChanged(); }

private:
  TSettingsFrameList* FList = nullptr;  // observed
  bool FAllowed = true;
};

// The base of a page class T derived from TBase: answers T's record.
template <class T, class TBase>
class TSettingsFrameOf : public TBase {
public:
  using TInherited = TBase;
  using TBase::TBase;
  TSettingsFrameClass ClassType() const override { return &T::ClassRec; }
};

// The record of page class T, whose base is T::TInherited.
template <class T>
constexpr TSettingsFrameClassRec SettingsFrameClassRecOf(std::string_view Name)
{
  TSettingsFrameClassRec rec{Name, &T::TInherited::ClassRec, nullptr};
  if constexpr (!std::is_abstract_v<T>) rec.Make = [](TComponent* AOwner) -> TSettingsFrame* { return new T(AOwner); };
  return rec;
}

class TSettingsFrameList {
public:
  // An empty list over APageControl (not owned).
  explicit TSettingsFrameList(TUiPageControl* APageControl);
  // Frees every page, first to last.
  virtual ~TSettingsFrameList();
  TSettingsFrameList(const TSettingsFrameList&) = delete;
  TSettingsFrameList& operator=(const TSettingsFrameList&) = delete;

  TUiPageControl* PageControl() const { return FPageControl; }
  int Count() const { return static_cast<int>(FItems.size()); }
  TSettingsFrame* Items(int I) const { return FItems.at(static_cast<std::size_t>(I)).get(); }
  // The page control's active page index (-1 when none).
  int Index() const;
  // The page control's owner: owner of new pages and of the lists' boxes.
  TComponent* Owner() const;

  // A page of FrameClass on a new tab sheet captioned with the page's
  // Caption, scaled while the page control shows no page, then filling the
  // sheet; the page shown before stays shown.
  void AddEx(TSettingsFrameClass FrameClass);
  // Every page in order: Init, EnableControls, UpdateAllowed.
  void Init();
  // Every page in order: Init, then SomethingChanged (a reload counts as a
  // change).
  void Edit();
  // Every page in order, allowed or not: Activate, then Apply.
  virtual void Apply();
  // Activate of the shown page, if any (none while it is being freed).
  virtual void Activate();
  // IsShortcut of the shown page; false without one.
  virtual bool IsShortcut(std::uint16_t Key, TShiftState Shift);
  // Focuses the first tab stop of the shown page, in tab order; nothing
  // without a shown page.
  void SetFocus();
  // The last page whose class is FrameClass or derives from it; -1 when none.
  int IndexOf(TSettingsFrameClass FrameClass) const;
  // The page IndexOf finds when it is allowed, else nullptr.
  TSettingsFrame* ItemOf(TSettingsFrameClass FrameClass) const;
  // The first page, allowed or not, whose Refusal is not empty; -1 when none.
  int RefusingIndex() const;
  // Some control of some page, at any depth, has a help keyword.
  bool NeedsHelp() const;
  // OnSomethingChanged(this) when set.
  void SomethingChanged();
  // Frees every page first to last, then every tab sheet last to first.
  void Clear();

  // OnShow of every sheet the list makes: Activate of the page on the sheet
  // that became the shown one; ignored while the list has no pages.
  void ItemShow(void* Sender);

  // Set by the host; Sender is the list.
  TNotifyEvent OnSomethingChanged;

private:
  TUiPageControl* const FPageControl;
  // Grows to VtNewLength(count, 10) when full.
  std::vector<std::unique_ptr<TSettingsFrame>> FItems;
};
