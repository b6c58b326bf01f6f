// The saved-sessions store: one settings file holding a tree of user folders
// and saved sessions, the saved defaults of each session class and a folder of
// automatically saved recent sessions; beside it, read-only, the tree of a
// shared sessions file. The manager also keeps the open sessions, so that
// renames, deletions, moves and reloads reach every open session of the same
// saved name.
//
// The tree:
//   root "VUDuzezuzo"
//     TSessionFolder Value="name"      a user folder; its children in "Items"
//       Items
//         TSomeSession Value="name"    a saved session: its stored properties
//                                      and "LastModified", "Locked", "Summary",
//                                      "State", children sorted by name
//     ...
//     TSessionFolder                   the defaults folder, always the root's
//       Items                          last child (no "Value")
//         TSomeSession                 the defaults of a class (no "Value")
//         TSessionFolder               the auto-saved folder (no "Value")
//           Items                      auto-saved sessions, newest first
//
// A node's long name is the short names from the top joined by
// SessionNameSep (#2), led by SessionSharedPrefix (#3) for a node of the
// shared tree. Names holding a character below 0x20 are never created: such a
// name would split into folders that do not exist or read as a shared one.
//
// Threads: the main thread is the only one that changes either tree. Every
// query takes the store's lock (it is recursive) for its own read; a thread
// other than the main thread holds Lock() around each call and around every
// use of the nodes it answered, since the main thread may free them as soon
// as the lock is free.
#pragma once

#include "DvVersion.h"
#include "VtClasses.h"
#include "VtDateTime.h"
#include "VtXML.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TSession;
struct TSessionClassRec;
using TSessionClass = const TSessionClassRec*;
class TProfileManager;

// ---------------------------------------------------------------------------
// Names and texts

inline constexpr std::string_view SessionFolderClassName = "TSessionFolder";
inline constexpr std::string_view SessionItemsName = "Items";

inline constexpr TVtResourceString SDvSessionNewFolder{"dvsessionmanager.snewfolder", "New Folder"};
inline constexpr TVtResourceString SDvSharedSessionsBroken{"dvsessionmanager.ssharedbroken",
                                                           "Shared sessions file %0:s cannot be read: %1:s"};
inline constexpr TVtResourceString SDvSharedSessionsTooNew{
    "dvsessionmanager.ssharedtoonew", "Shared sessions file %s was written by a newer version and is not used."};

// ---------------------------------------------------------------------------
// The manager

enum TSessionNameToNodeResult : std::uint8_t { snDuplicate, snFound, snNotFound, snTypeMismatch };

// A spec per side: left, right, center, output.
using TSessionSpecArray = std::array<std::string, 4>;

class TSessionManager : public TDvSettingsManager {
public:
  // The most auto-saved sessions kept before the preferences say.
  static constexpr std::int32_t AutoSavedCapacityUnset = 2147483647;

  TSessionManager();
  ~TSessionManager() override;

  // --- Tree queries (each takes the lock for its own read; see the head)

  // The root of the user's tree.
  TVtXMLElement* GetRoot() const;
  // The root of the shared tree; nullptr when there is none.
  TVtXMLElement* GetSharedRoot() const;
  // A root (a node without parent) or a "TSessionFolder" element.
  bool GetIsFolder(const TVtXMLElement* Node) const;
  // The element name; "TSessionFolder" for a root.
  std::string GetSessionClassNames(const TVtXMLElement* Node) const;
  // The registered class of the element name; nullptr when none.
  TSessionClass GetSessionClass(const TVtXMLElement* Node) const;
  // "Value"; empty for nullptr.
  std::string GetShortNames(const TVtXMLElement* Node) const;
  // The long name (see the head).
  std::string GetLongNames(const TVtXMLElement* Node) const;
  // The folder element holding Node (past the "Items" level), or the root.
  TVtXMLElement* GetFolderNode(const TVtXMLElement* Node) const;
  // Over the folder's "Items" (a root's own children, the defaults folder left
  // out of the user's root).
  int GetChildCount(const TVtXMLElement* Folder) const;
  TVtXMLElement* GetChild(const TVtXMLElement* Folder, int Index) const;
  // Node lies in the shared tree.
  bool GetIsShared(const TVtXMLElement* Node) const;
  // "LastModified" as a time; 0 when absent or unreadable.
  TDateTime GetLastModified(const TVtXMLElement* Node) const;
  bool GetLocked(const TVtXMLElement* Node) const;
  std::string GetSummary(const TVtXMLElement* Node) const;
  // "Specs"/"Left", "Right", "Center", "Output"; empty entries when missing.
  TSessionSpecArray GetSpecArray(const TVtXMLElement* Node) const;
  // One node is the other or one of its ancestors.
  static bool SameLineage(const TVtXMLElement* Node1, const TVtXMLElement* Node2);
  // Binary search of Folder's children: true and the index when a child has
  // that element name and short name (letter case ignored); false and the
  // insertion index otherwise.
  bool FindChild(const TVtXMLElement* Folder, std::string_view ElementName, std::string_view ShortName,
                 int& Index) const;
  bool ShortNameExists(const TVtXMLElement* Folder, std::string_view ClassName, std::string_view ShortName) const;
  // ShortName, or the first free of "ShortName (2)", "ShortName (3)", ...
  std::string ShortNameUnique(std::string_view ClassName, const std::string& ShortName,
                              const TVtXMLElement* Folder) const;
  // Same element name and equal "MultiBaseSpecs", "Specs" and "MergeSide".
  static bool AutoSavedEqualNodes(const TVtXMLElement* Node1, const TVtXMLElement* Node2);

  // --- Special nodes (created on request)

  TVtXMLElement* DefaultFolderNode(bool Create);
  TVtXMLElement* AutoSavedFolderNode(bool Create);
  TVtXMLElement* DefaultNode(std::string_view ClassName, bool Create);
  // A root itself; else the folder's "Items".
  TVtXMLElement* FolderItemsNode(TVtXMLElement* Folder, bool Create);

  // The node of LongName with element name ClassName; with Create, missing
  // folders and the node itself are added. nullptr for an empty name, a name
  // with an empty part, a name that cannot be created (a control character,
  // an unregistered class) and a shared name without shared tree.
  TVtXMLElement* NodeOf(std::string_view ClassName, std::string_view LongName, bool Create);
  // A name from the command line: a short name, "folder\name" or ".\folder\name",
  // in the user's tree, then in the shared one. Class (nullptr: any) is the
  // class the session must be or inherit from.
  TSessionNameToNodeResult NameToNode(std::string_view Name, TVtXMLElement*& Node, TSessionClass Class = nullptr) const;

  // --- Changes (main thread; each locks around its edit and ends with Changed)

  // A session of Class (a folder for nullptr) under Folder (nullptr: the
  // root); an empty Name takes "New ...". Answers its index, or -1 when Name
  // holds a control character.
  int AddChild(TVtXMLElement* Folder, TSessionClass Class, std::string Name);
  // The new index, or -1 when NewName is empty, holds a control character or
  // is another child's.
  int Rename(TVtXMLElement* Node, const std::string& NewName);
  // The new index, or -1 when Folder holds Node already or a child of that
  // name, or lies inside Node.
  int MoveNode(TVtXMLElement* Node, TVtXMLElement* Folder);
  void DeleteNode(TVtXMLElement* Node);
  void ClearDefault(std::string_view ClassName);
  void SetLastModified(TVtXMLElement* Node, TDateTime Value);
  void SetLocked(TVtXMLElement* Node, bool Value);
  void SetSummary(TVtXMLElement* Node, const std::string& Value);
  // Moves an auto-saved node to the top and stamps it with now.
  void AutoSavedMruNode(TVtXMLElement* Node);
  std::int32_t AutoSavedCapacity() const { return FAutoSavedCapacity; }
  void SetAutoSavedCapacity(std::int32_t Value);
  // The shared sessions file (".xml" or a ".dvpkg" settings package); empty
  // for none. Reads it at once, and again whenever the application is
  // activated and the file changed.
  const std::string& SharedFilename() const { return FSharedFilename; }
  void SetSharedFilename(const std::string& Value);
  // Called by TSession::AutoSave inside the lock.
  void AutoSaveEx(const TSession& Session);
  // Removes empty elements of the defaults folder.
  void DefaultFolderCleanup();
  // A connection profile was renamed: specs naming OldName name NewName.
  void ProfileRenamed(void* Sender, const std::string& OldName, const std::string& NewName);
  // Joins Profiles' rename event, leaving the one joined before (nullptr:
  // none). The profile manager must outlive the joint.
  void ListenToProfiles(TProfileManager* Profiles);

  // --- Open sessions

  void InstanceAdd(TSession* Session);
  void InstanceRemove(TSession* Session);
  int InstanceCount() const;
  void SetNeedsReopen(std::string_view ClassName, std::string_view LongName);
  void SetNeedsDeleted(std::string_view ClassName, std::string_view LongName);
  void SetNeedsCaptionChanged(std::string_view ClassName, std::string_view LongName);
  void SetDefaultNeedsReopen(std::string_view ClassName);

  // --- The base store

  void Validate() override;
  // Folder by folder under Root: frees children without short name or with
  // the element and short name of an earlier sibling, and sorts.
  void ValidateEx(TVtXMLElement& Root);
  std::unique_ptr<TVtSettingsTree> SetTree(std::unique_ptr<TVtSettingsTree> Value) override;
  void LoadDummy() override;
  void LoadExport(TDvSettingsManager& Source) override;

  // Reads the shared file again when it changed (always when Force).
  void SharedReload(bool Force);

private:
  // The lock, taken by the queries for their own reads.
  std::scoped_lock<TDvSettingsManager> ReadLock() const
  {
    return std::scoped_lock<TDvSettingsManager>(const_cast<TSessionManager&>(*this));
  }
  void SharedAppActivate(void* Sender);
  bool AutoSavedValidate();
  // Removes Items when it became empty, and the emptied special folders.
  void FolderItemsCleanup(TVtXMLElement* Items);
  void FlagDeletedIn(const TVtXMLElement& Node);
  std::unique_ptr<TDv3SettingsTree> LoadSharedTree();
  // Reports a problem of the shared file once for each state of the file.
  void ReportSharedProblem(const std::string& Text);
  std::vector<TSession*> InstancesCopy() const;
  // Notice(Session) for each open session of that class and long name.
  template <typename F>
  void ForOpened(std::string_view ClassName, std::string_view LongName, F Notice);
  void CopyFolder(TSessionManager& Source, const TVtXMLElement& From, TVtXMLElement* To);

  std::int32_t FAutoSavedCapacity = AutoSavedCapacityUnset;
  std::vector<TSession*> FInstances;
  bool FSharedListening = false;
  TFileStamp FSharedStamp;      // the shared file as last read
  std::string FSharedReported;  // the file state whose problem was reported
  std::string FSharedFilename;
  std::unique_ptr<TDv3SettingsTree> FSharedTree;
  TProfileManager* FProfiles = nullptr;
};

// The application's session store: made and loaded by the start-up code (or
// a test), which keeps it and installs it here; nullptr uninstalls.
// SessionManager() raises EVtAssertionFailed while none is installed.
TSessionManager& SessionManager();
bool SessionManagerAssigned();
void DvSetSessionManager(TSessionManager* Manager);
