// The "General" profile pages of the kinds that sign in with OAuth (OneDrive,
// Dropbox): who is signed in (name and e-mail, never edited here) and the
// description; the Dropbox page adds the root folder (personal or team
// Dropbox) and refreshes the account details in the background while a
// busy mark turns. A new profile of these kinds is never made empty: the
// page class's creation function signs the user in first (a no-op job on a
// temporary resource, which opens a connection and with it the sign-in,
// waited for with the window's events served) and hands over a copy of the
// signed-in profile; a failed sign-in says why, a cancelled one nothing, and
// neither leaves a profile or token anywhere (the temporary profile's
// secrets are wiped with it).
//
// The account refresh works on its own copy of the stored profile and a
// resource of its own, in a context without owner that frees itself once
// complete; a page closed meanwhile lets go of it and hears nothing more.
// Main thread only.
#pragma once

#include "DvJobResources.h"
#include "FrameProfile.h"

#include <atomic>
#include <memory>
#include <string>

class TBitmap;
class TDvAdminPolicies;
class TJobContext;
class TPaintBox;
class TTimer;
class TUiComboBox;
class TUiLabel;
class TUiMemo;
class TVfsDropboxResource;
class TVfsDropboxRefreshAccountDetailsJob;

inline constexpr TVtResourceString SVfsOAuthGeneralCaption{"vfsgui.soauthgeneralcaption", "General"};
inline constexpr TVtResourceString SVfsOAuthName{"vfsgui.soauthname", "Name:"};
inline constexpr TVtResourceString SVfsOAuthEmail{"vfsgui.soauthemail", "Email:"};
inline constexpr TVtResourceString SVfsOAuthDescription{"vfsgui.soauthdescription", "D&escription:"};
inline constexpr TVtResourceString SVfsDropboxRootFolder{"vfsgui.sdropboxrootfolder", "&Root folder:"};
inline constexpr TVtResourceString SVfsDropboxPersonal{"vfsgui.sdropboxpersonal", "%s's personal Dropbox"};
inline constexpr TVtResourceString SVfsDropboxTeam{"vfsgui.sdropboxteam", "%s's team Dropbox"};

// Opens a connection of its resource and does nothing else: running it
// signs the resource in.
class TVfsOAuthNoopJob : public TResourceJob {
public:
  using TResourceJob::TResourceJob;

protected:
  void Execute(TJobConnection* /*AConnection*/) override {}
};

class TVfsOAuthProfileGeneralFrame : public TSettingsFrameOf<TVfsOAuthProfileGeneralFrame, TProfileFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TVfsOAuthProfileGeneralFrame(TComponent* AOwner);

  TUiLabel* DisplayNameLbl = nullptr;
  TUiLabel* DisplayNameEdit = nullptr;
  TUiLabel* EmailLbl = nullptr;
  TUiLabel* EmailEdit = nullptr;
  TUiLabel* DescriptionLbl = nullptr;
  TUiMemo* DescriptionEdit = nullptr;

  void Init() override;
  // The description only: name and e-mail are the sign-in's.
  void Apply() override;

protected:
  void Resize() override;
};

// The page of the OneDrive kind.
class TVfsOneDriveProfileGeneralFrame
    : public TSettingsFrameOf<TVfsOneDriveProfileGeneralFrame, TVfsOAuthProfileGeneralFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TVfsOneDriveProfileGeneralFrame(TComponent* AOwner);
  static TProfileCreateFunc CreateFunc();
  static TVtPersistentClass ProfileClass();
};

class TVfsDropboxProfileGeneralFrame
    : public TSettingsFrameOf<TVfsDropboxProfileGeneralFrame, TVfsOAuthProfileGeneralFrame> {
public:
  static const TProfileFrameClassRec ClassRec;
  explicit TVfsDropboxProfileGeneralFrame(TComponent* AOwner);
  // Lets go of a running refresh.
  ~TVfsDropboxProfileGeneralFrame() override;

  // The sign-in; a team account's new profile starts on the team root.
  static TProfileCreateFunc CreateFunc();
  static TVtPersistentClass ProfileClass();

  // The account refresh of a page (or of none, once the page let go): owns
  // its context, its resource and that resource's profile copy; frees
  // itself, from a posted call, once its context completed.
  class TRefreshAccountCallback {
  public:
    TRefreshAccountCallback(TVfsDropboxProfileGeneralFrame* AFrame, TVtXMLElement* ANode);
    ~TRefreshAccountCallback();
    TRefreshAccountCallback(const TRefreshAccountCallback&) = delete;
    TRefreshAccountCallback& operator=(const TRefreshAccountCallback&) = delete;

    void Cancel();
    // How many refreshes exist (running, or completed and not yet freed).
    static int Count() { return FCount.load(); }

    TVfsDropboxProfileGeneralFrame* Frame = nullptr;

  private:
    void ContextCompleted(void* Sender);
    std::unique_ptr<TVfsDropboxResource> FResource;
    std::unique_ptr<TJobContext> FContext;
    TVfsDropboxRefreshAccountDetailsJob* FJob = nullptr;  // owned by FContext
    static inline std::atomic<int> FCount{0};
  };

  TUiLabel* PathRootLbl = nullptr;
  // The busy mark's picture (32 by 32), drawn turned into ThrobberBox.
  std::unique_ptr<TBitmap> ThrobberImage;
  TPaintBox* ThrobberBox = nullptr;
  TUiComboBox* PathRootEdit = nullptr;
  TTimer* ThrobberTimer = nullptr;

  TRefreshAccountCallback* RefreshCallback = nullptr;
  // 0 to 14: the mark turns by 24 degrees a step.
  int ThrobberStep = 0;

  void Init() override;
  void Apply() override;
  void EnableControls() override;

  void CancelRefreshAccount();
  void RefreshAccountCompleted(bool Success, TProfile& Refreshed);

protected:
  void Resize() override;

private:
  void InitAccount();
  void RefreshAccount();
  void StopThrobber();
  void ThrobberTimerTimer(void* Sender);
  void ThrobberBoxPaint(void* Sender);
};

// Adds the Dropbox page, and the OneDrive page unless Policies disable the
// remote profiles; a page added before stays the only one. Called by the
// windowed start-up.
void VfsGuiRegisterOAuthProfilePages(const TDvAdminPolicies& Policies);
