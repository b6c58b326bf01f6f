// The Save Profile As dialog: the name and folder under which a connection
// profile is saved. The folders of the profile store (DvProfiles.h) show as a
// tree in which folders are made, renamed and deleted at once, in the store:
// a cancelled dialog keeps those changes. The name list holds the profiles of
// the saved profile's kind in the chosen folder; picking one of them is the
// decision to replace it, the same name typed asks first, the profile's own
// name (in any letter case) asks nothing, and a profile of another kind with
// that name refuses it. "?" and "/" never enter the name, also when pasted.
//
// The dialog saves nothing: its completion gets the chosen long name
// (folders and name joined by "/"), and the caller saves. The tree follows
// changes the store gets elsewhere while the dialog is open. Main thread only.
#pragma once

#include "DlgFolderSaveAs.h"
#include "VtPersistent.h"

#include <functional>
#include <string>
#include <vector>

class TProfile;
class TProfileManager;
class TVtXMLElement;

inline constexpr TVtResourceString SProfileSaveAsCaption{"dlgprofilesaveas.scaption", "Save Profile As"};
inline constexpr TVtResourceString SProfileSaveAsEdit{"dlgprofilesaveas.sedit", "&Save current settings as:"};
inline constexpr TVtResourceString SProfileSaveAsTree{"dlgprofilesaveas.stree", "&Create in:"};
inline constexpr TVtResourceString SProfileSaveAsRoot{"dlgprofilesaveas.sroot", "<Root>"};
inline constexpr TVtResourceString SProfileSaveAsNewSubfolder{"dlgprofilesaveas.snewsubfolder", "New Subfolder"};
inline constexpr TVtResourceString SProfileSaveAsNewSubfolderBtn{"dlgprofilesaveas.snewsubfolderbtn",
                                                                 "&New Subfolder"};
inline constexpr TVtResourceString SProfileSaveAsDelete{"dlgprofilesaveas.sdelete", "Delete"};
inline constexpr TVtResourceString SProfileSaveAsRename{"dlgprofilesaveas.srename", "Rename"};
inline constexpr TVtResourceString SProfileFolderExists{"dlgprofilesaveas.sfolderexists",
                                                        "A folder with that name already exists."};
inline constexpr TVtResourceString SProfileExists{"dlgprofilesaveas.sprofileexists",
                                                  "A profile with that name already exists."};
inline constexpr TVtResourceString SProfileDeleteOne{"dlgprofilesaveas.sdeleteone", "Delete profile?"};
inline constexpr TVtResourceString SProfileDeleteMany{"dlgprofilesaveas.sdeletemany", "Delete profiles?"};
inline constexpr TVtResourceString SProfileSaveAsReplace{"dlgprofilesaveas.sreplace", "Replace existing profile?"};

// The picture of profile folders in the main image list.
inline constexpr TImageIndex ProfileFolderImage = 38;

// The profiles inside Folder at any depth, counted up to Limit.
int ProfileCountIn(const TVtXMLElement* Folder, int Limit);

// Whether the dialog closed with OK, and the chosen long name.
using TProfileSaveAsModalDoneProc = std::function<void(bool Ok, const std::string& Name)>;

class TProfileSaveAsDialog : public TFolderSaveAsDialog {
public:
  explicit TProfileSaveAsDialog(TComponent* AOwner);
  ~TProfileSaveAsDialog() override;

  // Shows the dialog for Profile without blocking; Done gets the answer once
  // it closes.
  static void ShowModalAsyncEx(TComponent* AOwner, const TProfile& Profile, TProfileSaveAsModalDoneProc Done);
  // The long name the dialog starts from: the profile's, or for an unnamed
  // one its folder and its automatic short name.
  static std::string StartingName(const TProfile& Profile);

  const std::string& Name() const { return FName; }
  // The class and the proposal (before showing).
  void Prepare(TVtPersistentClass ProfileClass, const std::string& Name);

  void OkClick(void* Sender) override;

protected:
  TDvSettingsManager* Store() const override;
  TVtXMLElement* StoreRoot() const override;
  int StoreChildCount(const TVtXMLElement* Folder) const override;
  TVtXMLElement* StoreChild(const TVtXMLElement* Folder, int Index) const override;
  bool StoreIsFolder(const TVtXMLElement* Node) const override;
  std::string StoreShortName(const TVtXMLElement* Node) const override;
  int StoreAddFolder(TVtXMLElement* Folder) override;
  int StoreRename(TVtXMLElement* Folder, std::string& Name) override;
  void StoreDelete(TVtXMLElement* Node) override;
  TVtXMLElement* StartFolder() const override;
  std::string StartName() const override;
  bool Listed(const TVtXMLElement* Item) const override;
  // "?" and "/" never enter the name, also when pasted.
  void EditChange(void* Sender) override;
  void EditKeyPress(void* Sender, char& Key) override;

private:
  void Accept(const std::string& Name);

  TVtPersistentClass FProfileClass = nullptr;
  std::string FName;
  TProfileSaveAsModalDoneProc FDone;
};
