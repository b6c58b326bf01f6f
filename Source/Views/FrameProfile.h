// Connection-profile pages, their registry and their list. The profile
// dialogs know no protocol: each library with profile pages adds, from one
// registration function of its own, the head page class of every profile
// kind it edits; the windowed start-up calls those functions in a fixed
// order written in its code (never from static objects, which a static
// library may drop), before any dialog exists. Among the page classes of one
// profile class the first one added wins.
//
// A head page class answers, without an instance: the profile class it edits
// (exactly that class: a subclass of it gets no page), the further pages
// shown after it, the creation function of new profiles of its kind, and its
// Quick Connect page class (a page editing a typed location instead of a
// saved profile). These class answers are static members of the page class
// (CreateFunc, OtherFrameClasses, ProfileClass, UnnamedFrameClass), read into
// its record by ProfileFrameClassRecOf; a subclass that declares none has its
// base's.
//
// Editing a profile:
//   TProfileFrameList list(PageControl);
//   list.Profile = &profile;
//   list.ProfileChanged();  // the head page, then its other pages
//   list.Init();
//   ...                     // on Save: list.Apply(), then profile.Save()
//
// A Quick Connect page is owned by its host, never by a list: the host sets
// OnSpecChanged, calls SetSpec, reads GetSpec whenever SpecChanged fires,
// asks CloseQuery before closing, and releases the page with FreeEx(Done),
// keeping it until Done arrives with the page as Sender and then freeing it
// through a posted call (Done comes from the page's own job handlers).
// Main thread only.
#pragma once

#include "FrameSettings.h"
#include "VtPersistent.h"
#include "VtStrProcs.h"

#include <memory>
#include <string>
#include <vector>

class TDvAdminPolicies;
class TProfile;
class TUiCheckBox;
class TVtXMLElement;

// A new, unsaved profile in the folder node Folder (the caller owns it), or
// nullptr when the user abandoned the creation.
using TProfileCreateFunc = std::unique_ptr<TProfile> (*)(TComponent* Owner, TVtXMLElement* Folder);

struct TProfileFrameClassRec;
using TProfileFrameClass = const TProfileFrameClassRec*;

// A page class's record with its class answers.
struct TProfileFrameClassRec : TSettingsFrameClassRec {
  TProfileCreateFunc (*CreateFunc)() = nullptr;
  TSettingsFrameClassDynArray (*OtherFrameClasses)() = nullptr;
  TVtPersistentClass (*ProfileClass)() = nullptr;
  TProfileFrameClass (*UnnamedFrameClass)() = nullptr;
};

class TProfileFrame : public TSettingsFrame {
public:
  using TInherited = TSettingsFrame;
  static const TProfileFrameClassRec ClassRec;

  // An empty page of 255 by 309.
  explicit TProfileFrame(TComponent* AOwner);

  TSettingsFrameClass ClassType() const override { return &ClassRec; }
  TProfileFrameClass ProfileFrameClass() const { return static_cast<TProfileFrameClass>(ClassType()); }

  // The profile of the hosting TProfileFrameList (never owned); nullptr
  // while the page is not hosted.
  TProfile* Profile() const;

  // The location the page would open changed: OnSpecChanged(this).
  virtual void SpecChanged();
  // The location the page describes; empty here.
  virtual std::string GetSpec() { return {}; }
  // Shows a location; nothing here.
  virtual void SetSpec(const std::string& /*ASpec*/) {}
  // Whether the host may close now; true here.
  virtual bool CloseQuery() { return true; }
  // Releases the page's background work, then calls Done once with the page
  // as Sender; nothing here.
  virtual void FreeEx(TNotifyEvent /*Done*/) {}

  // The class answers of this class; none here.
  static TProfileCreateFunc CreateFunc() { return nullptr; }
  static TSettingsFrameClassDynArray OtherFrameClasses() { return {}; }
  static TVtPersistentClass ProfileClass() { return nullptr; }
  static TProfileFrameClass UnnamedFrameClass() { return nullptr; }

  // Set by the host.
  TNotifyEvent OnSpecChanged;
};

// The record of profile page class T (derived from TProfileFrame through
// TSettingsFrameOf), with T's class answers.
template <class T>
constexpr TProfileFrameClassRec ProfileFrameClassRecOf(std::string_view Name)
{
  TProfileFrameClassRec rec;
  static_cast<TSettingsFrameClassRec&>(rec) = SettingsFrameClassRecOf<T>(Name);
  rec.CreateFunc = &T::CreateFunc;
  rec.OtherFrameClasses = &T::OtherFrameClasses;
  rec.ProfileClass = &T::ProfileClass;
  rec.UnnamedFrameClass = &T::UnnamedFrameClass;
  return rec;
}

// The registry: page classes in the order they were added; classes are
// never removed.
class TProfileFrameClassList {
public:
  TProfileFrameClassList() = default;
  TProfileFrameClassList(const TProfileFrameClassList&) = delete;
  TProfileFrameClassList& operator=(const TProfileFrameClassList&) = delete;

  // Grows to VtNewLength(count, 10) when full.
  void Add(TProfileFrameClass FrameClass);
  int Count() const { return static_cast<int>(FItems.size()); }
  TProfileFrameClass Items(int I) const { return FItems.at(static_cast<std::size_t>(I)); }

private:
  std::vector<TProfileFrameClass> FItems;
};

// Made on first use, kept for the run.
TProfileFrameClassList& GetProfileFrameClasses();
// The first page class added whose ProfileClass is exactly ProfileClass;
// nullptr when none.
TProfileFrameClass GetProfileFrameClass(TVtPersistentClass ProfileClass);
// That page class's CreateFunc (UnnamedFrameClass); nullptr without a page
// class or when it offers none.
TProfileCreateFunc GetProfileFrameCreateFunc(TVtPersistentClass ProfileClass);
TProfileFrameClass GetProfileFrameUnnamedClass(TVtPersistentClass ProfileClass);

// The FTP detail pages (Server, Connection, Proxy, Listing, Transfer), set by
// the library that has them at its registration; nullptr until then. The FTP
// head pages name them through these.
extern TProfileFrameClass FtpProfileServerFrameClass;
extern TProfileFrameClass FtpProfileConnectionFrameClass;
extern TProfileFrameClass FtpProfileProxyFrameClass;
extern TProfileFrameClass FtpProfileListingFrameClass;
extern TProfileFrameClass FtpProfileTransferFrameClass;

inline constexpr TVtResourceString SProfileNoPage{"frameprofile.snopage", "No settings page edits profiles of kind %s"};

class TProfileFrameList : public TSettingsFrameList {
public:
  using TSettingsFrameList::TSettingsFrameList;
  using TSettingsFrameList::Edit;

  // The head page of Profile's class, then its other pages in their order.
  // A class without a page gets no pages and one log line.
  void ProfileChanged();
  // Loads the pages from AProfile (every page's Init, then SomethingChanged)
  // and binds the list to its profile again, also when a page raised.
  void Edit(TProfile* AProfile);
  // Whether applying the pages to the edited profile would give a profile
  // equal to AProfile (the same saved tree). The pages are applied to a copy
  // of the edited profile, which is never written; the copy goes and the
  // list is bound again, also when a step raised.
  bool Equals(const TProfile& AProfile);

  // The profile the pages edit; set by the host, not owned.
  TProfile* Profile = nullptr;
};

inline constexpr TVtResourceString SProfileSavedPasswordsDisabled{"frameprofile.ssavedpasswordsdisabled",
                                                                  "Password saving disabled by administrator"};

// Under the administrator's ban on saved passwords (bapDisableSavedPasswords)
// the "Save password" box Edit becomes a notice at its place, owned by its
// owner, and Edit nullptr: its users then store false. Otherwise nothing.
void ProfileRemoveSavePasswordEditIfDisabled(TUiCheckBox*& Edit);
void ProfileRemoveSavePasswordEditIfDisabled(TUiCheckBox*& Edit, const TDvAdminPolicies& Policies);
