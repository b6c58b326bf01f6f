// The Save Session As dialog: the name, the folder and (when the caller
// allows) the kind under which a session is saved. The folders of the saved
// sessions store (DvSessionManager.h) show as a tree in which folders are
// made, renamed and deleted at once, in the store: a cancelled dialog keeps
// those changes. The name list holds the sessions of the dialog's kind in the
// chosen folder; picking one of them is the decision to replace it, a typed
// name of an existing session asks first, the session's own name (in any
// letter case) asks nothing.
//
// The dialog saves nothing: its completion gets the chosen long name
// (folders and name joined by SessionNameSep) and class, and the caller
// saves. The tree follows changes the store gets elsewhere while the dialog
// is open. Main thread only.
#pragma once

#include "DlgFolderSaveAs.h"
#include "DvSessions.h"

#include <functional>
#include <string>
#include <vector>

class TUiComboBox;
class TVtXMLElement;

inline constexpr TVtResourceString SSessionSaveAsCaption{"dlgsessionsaveas.scaption", "Save Session As"};
inline constexpr TVtResourceString SSessionSaveAsEdit{"dlgsessionsaveas.sedit", "&Save current settings as:"};
inline constexpr TVtResourceString SSessionSaveAsTree{"dlgsessionsaveas.stree", "&Create in:"};
inline constexpr TVtResourceString SSessionSaveAsRoot{"dlgsessionsaveas.sroot", "<Root>"};
inline constexpr TVtResourceString SSessionSaveAsNewSubfolder{"dlgsessionsaveas.snewsubfolder", "New Subfolder"};
inline constexpr TVtResourceString SSessionSaveAsNewSubfolderBtn{"dlgsessionsaveas.snewsubfolderbtn",
                                                                 "&New Subfolder"};
inline constexpr TVtResourceString SSessionSaveAsDelete{"dlgsessionsaveas.sdelete", "Delete"};
inline constexpr TVtResourceString SSessionSaveAsRename{"dlgsessionsaveas.srename", "Rename"};
inline constexpr TVtResourceString SSessionSaveAsFolderTaken{"dlgsessionsaveas.sfoldertaken",
                                                             "A folder with that name already exists."};
inline constexpr TVtResourceString SSessionSaveAsDeleteOne{"dlgsessionsaveas.sdeleteone", "Delete session?"};
inline constexpr TVtResourceString SSessionSaveAsDeleteMany{"dlgsessionsaveas.sdeletemany", "Delete sessions?"};
inline constexpr TVtResourceString SSessionSaveAsReplace{"dlgsessionsaveas.sreplace", "Replace existing session?"};
inline constexpr TVtResourceString SSessionSaveAsReplaceLocked{"dlgsessionsaveas.sreplacelocked",
                                                               "Replace existing locked session?"};

// Whether the dialog closed with OK, the chosen long name and class.
using TSessionSaveAsDoneProc = std::function<void(bool Ok, const std::string& LongName, TSessionClass Class)>;

class TSessionSaveAsDialog : public TFolderSaveAsDialog {
public:
  explicit TSessionSaveAsDialog(TComponent* AOwner);
  ~TSessionSaveAsDialog() override;

  // Shows the dialog for Session without blocking (ShowClass: the kind may
  // change); Done gets the answer once it closes.
  static void ShowModalAsyncEx(TComponent* AOwner, const ::TSession& Session, bool ShowClass,
                               TSessionSaveAsDoneProc Done);
  // The long name the dialog starts from: a file session opened from a folder
  // session is offered that one's folder; a name without a name part gets
  // the session's automatic name.
  static std::string StartingName(const ::TSession& Session);

  TUiComboBox* ClassEdit = nullptr;

  TSessionClass SessionClass() const { return FSessionClass; }
  const std::string& SessionName() const { return FSessionName; }
  // The kinds ClassEdit offers, by item.
  const std::vector<TSessionClass>& Classes() const { return FClasses; }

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
  void ItemsListed(const std::vector<TVtXMLElement*>& Items) override;
  // The kinds, or without them the tree moved up in their place.
  void ShowExtras() override;

private:
  void Prepare(const ::TSession& Session, bool ShowClass);
  void ClassEditGetImageIndex(void* Sender, int Index, TImageIndex& ImageIndex);
  // Closes with the chosen values.
  void Accept(const std::string& Name, TSessionClass Class);

  TSessionClass FSessionClass = nullptr;
  std::string FSessionName;
  bool FShowClass = false;
  std::vector<TSessionClass> FClasses;
  // The stored session of each item of Edit's list.
  std::vector<TVtXMLElement*> FEditNodes;
  TSessionSaveAsDoneProc FDone;
};
