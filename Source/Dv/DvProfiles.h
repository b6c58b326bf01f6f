// Connection profiles: the user's named profiles of remote servers, cloud
// storage, version control and the like, kept in the profiles file as a tree
// of folders and profiles.
//
// Stored form, below the file's root element:
//   <KIND Value=NAME>              a profile: its stored keys, then its secrets
//   <TProfileFolder Value=NAME>    a folder
//     <Items>                      present only while the folder has children
//   <FTPDEFAULTKIND>               the FTP default profile, the root's last child
// The root has no "Items" level. In each folder the children are sorted in
// child order (ProfileChildCompare) and no two children of the same kind
// (folder or profile) share a short name, letter case ignored.
//
// A profile is addressed by its long name: the short names of its folders and
// its own, joined by "/" ("Work/Servers/Build").
//
// Profile kinds (FTP, S3, WebDAV, ...) belong to the remote file systems; each
// registers its class in GetProfileClasses from a static object in its source
// file (TProfileClassRegistration). Secret values (passwords, tokens) pass
// through the manager's TProfileSecretStore; the one installed by default
// keeps them in memory only and never writes them, the application's manager
// encrypts them (DvProfileSecrets).
#pragma once

#include "DvVersion.h"
#include "VtPersistent.h"
#include "VtStringLists.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TDvAdminPolicies;
class TProfile;
class TProfileManager;

inline constexpr TVtResourceString SDvProfileNewName{"dvprofiles.snewname", "New %s"};
inline constexpr TVtResourceString SDvProfileNewFolder{"dvprofiles.snewfolder", "New Folder"};
inline constexpr TVtResourceString SDvProfileFolder{"dvprofiles.sfolder", "Folder"};

// The element name of folders.
inline constexpr std::string_view ProfileFolderClassName = "TProfileFolder";
// The root attribute that names the profiles key.
inline constexpr std::string_view ProfileEncryptionAttr = "Encryption";

// Name without any "?" or "/"; nothing else changes.
std::string ProfileValidShortName(std::string_view Name);
// Child order: a child with an empty name after one with a name; folders
// before profiles; then the names in the collation of the root locale without
// regard to case. Names that compare equal clash.
int ProfileChildCompare(std::string_view Name1, bool IsFolder1, std::string_view Name2, bool IsFolder2);
// Names equal in that collation (letter case ignored): clashing short names,
// the same long name.
bool ProfileSameName(std::string_view Name1, std::string_view Name2);

// ---------------------------------------------------------------------------
// Secrets

// One secret property of a profile kind: its stored name, the property index
// whose stored test decides whether it is written, and whether the kind's
// files of older versions held it in the legacy form.
//
// While the profile is open, Decrypted holds the clear text and Encrypted the
// stored form as last read or made. A secret read from the file holds only the
// stored form until its clear text is first asked for; setting the clear text
// drops the stored form, so an unchanged secret saves identically and a
// changed one is encrypted afresh. Both texts are wiped when the secret goes.
struct TProfileSecret {
  TProfileSecret(std::string AName, std::int32_t AIndex, bool ALegacyForm, bool AInGroup = false)
      : Name(std::move(AName)), Index(AIndex), LegacyForm(ALegacyForm), InGroup(AInGroup)
  {
  }
  TProfileSecret(TProfileSecret&& Other) noexcept;
  TProfileSecret& operator=(TProfileSecret&& Other) noexcept;
  ~TProfileSecret();

  std::string Name;
  std::int32_t Index = 0;
  bool LegacyForm = false;
  // Kept inside an element of the kind's own (a settings group), where the
  // kind reads and writes it (TProfile::PropReadGroupSecrets); the profile's
  // own level never holds it.
  bool InGroup = false;
  std::string Decrypted;
  std::string Encrypted;
  // Decrypting the stored form was tried and failed; it is not tried again
  // and the stored form is written back unchanged.
  bool DecryptFailed = false;

  // Replaces the clear text (the stored form is left alone), wiping the old one.
  void SetDecrypted(std::string Value);
  // Wipes and empties both texts.
  void Clear();
};

// Wipes the characters of S (also the spare capacity) and empties it.
void DvWipeString(std::string& S);

// Reads and writes secret values in the profiles file. The manager owns one;
// the default keeps secrets in memory only: it reads none and writes none,
// and leaves whatever a secret's element already holds in place.
class TProfileSecretStore {
public:
  virtual ~TProfileSecretStore() = default;
  // Reads Secret of Profile from the filer's current level (the profile's node).
  virtual void Read(TProfileManager& Manager, TVtSettingsFiler& Filer, TProfile& Profile, TProfileSecret& Secret);
  // Writes Secret; Remove asks for its element to go (the user chose not to
  // save it). Filer.WriteAll() is set for exports.
  virtual void Write(TProfileManager& Manager, TVtSettingsFiler& Filer, const TProfile& Profile,
                     TProfileSecret& Secret, bool Remove);
  // Turns the stored form into the clear text; called, under the profile's
  // secret lock, the first time the clear text is asked for. Nothing here.
  virtual void Decrypt(TProfileManager& Manager, const TProfile& Profile, TProfileSecret& Secret) {}
  // Whether a loaded file must have every profile opened and saved back
  // (secrets in an older stored form); false here. Between BeginResave and
  // EndResave the manager does that, under its lock.
  virtual bool NeedsResave(TProfileManager& Manager) { return false; }
  virtual void BeginResave(TProfileManager& Manager) {}
  virtual void EndResave(TProfileManager& Manager) {}
};

// ---------------------------------------------------------------------------
// Profiles

// The base class of every profile kind.
class TProfile : public TVtPersistentOf<TProfile, TVtPersistentParentEx> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TProfile(TVtPersistent* AOwner = nullptr);
  ~TProfile() override;

  // Description is property index 0, so the Booleans start at 1.
  enum : std::int32_t { ipDescription = 0 };
  std::int32_t GetBoolLow() const override { return 1; }
  std::int32_t PropIndexOf(const void* Child) const override;

  // The manager that stores the profile: the one set with SetManager, else
  // the global ProfileManager. Raises EVtAssertionFailed when there is neither.
  TProfileManager& Manager() const;
  void SetManager(TProfileManager* Value) { FManager = Value; }

  TVtStringList& Description() const { return *FDescription; }
  const std::string& LongName() const { return FLongName; }
  void SetLongName(std::string Value) { FLongName = std::move(Value); }

  bool IsFTP() const;
  bool IsFTPDefault() const;

  // Loading and saving (under the manager's lock; the modified flag is
  // cleared afterwards). New: unnamed, in FolderNode when given. Open: from
  // Node, or from the profile's own node when Node is nullptr.
  void New(TVtXMLElement* FolderNode = nullptr);
  void Open(TVtXMLElement* Node = nullptr);
  // Stores the profile under Name (when not empty) or its LongName; an
  // unnamed profile gets an automatic name in its folder. Saves the file.
  void Save(const std::string& Name = {});
  void Close();
  // Reopens the profile when it was flagged for it.
  virtual void Refresh();

  // The FTP default node for the FTP default profile; nullptr while unnamed;
  // else the node of LongName (not created).
  TVtXMLElement* GetNode() const;
  bool GetUnnamed() const;
  std::string GetAutoShortName() const;
  bool GetIsOpened(std::string_view Name) const;

  bool NeedsDeleted() const { return FNeedsDeleted; }
  bool NeedsReopen() const { return FNeedsReopen; }
  void SetNeedsDeleted();
  void SetNeedsReopen();
  bool GetNeedsDeletedReset();
  bool GetNeedsReopenReset();

  // Secrets, in registration order; kinds add theirs in their constructor
  // with the property index that stands for them (several secrets may share
  // one index: they then hold the same text).
  void PropAddSecret(std::string Name, std::int32_t Index, bool LegacyForm = false, bool InGroup = false);
  // The secrets with property index Index that a kind keeps inside one of its
  // elements (InGroup), read and written at the filer's current level, as
  // PropsRead and PropsWrite do with the others.
  void PropReadGroupSecrets(TVtSettingsFiler& Filer, std::int32_t Index);
  void PropWriteGroupSecrets(TVtSettingsFiler& Filer, std::int32_t Index) const;
  int SecretCount() const { return static_cast<int>(FSecrets.size()); }
  const TProfileSecret& SecretAt(int Position) const { return FSecrets[static_cast<std::size_t>(Position)]; }
  // The clear text of the first secret registered with property index Index,
  // decrypted on first use; empty when there is none or it cannot be read.
  // A profile object is used by one thread at a time; the first use may come
  // from a worker thread.
  const std::string& GetSecrets(std::int32_t Index) const;
  // Sets the clear text of every secret registered with Index; a change
  // drops the stored form and marks the profile modified.
  void SetSecrets(std::int32_t Index, const std::string& Value);
  // Decrypts every secret now, with the key of the profile's current manager
  // (before the profile is saved into another one).
  void PropsDecrypt();
  // Removes the stored secret at the path Name below Node, and then every
  // element above it (up to Node, exclusive) that has become empty.
  static void ClearPassword(TVtXMLElement& Node, std::string_view Name);

  // Whether the secret with property index Index is saved; kinds answer false
  // for one the user chose not to save.
  virtual bool IsSecretPropSaved(std::int32_t Index) const { return true; }
  // "New %s" with ClassTitle.
  virtual std::string GetAutoShortNameEx() const;
  virtual std::string GetLogSpec() const { return FLongName; }
  // After every load, so that kinds can fill derived values.
  virtual void LoadDefaults() {}

  // What the class list asks of a kind.
  // The class name unless a kind says otherwise.
  virtual std::string ClassId() const { return std::string(ClassName()); }
  virtual std::string ClassTitle() const = 0;
  virtual int ImageIndex() const = 0;
  // Removes the kind's stored passwords from a profile node.
  virtual void ClearPasswords(TVtXMLElement& Node) const {}

  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;

private:
  std::unique_ptr<TVtStringList> FDescription;
  std::string FLongName;
  bool FNeedsDeleted = false;
  bool FNeedsReopen = false;
  static constexpr std::int32_t AllSecrets = -2;
  static bool NeedsDecrypt(const TProfileSecret& Secret);
  // Decrypts the secrets with property index Index (AllSecrets: every one)
  // whose clear text is still to be read.
  void EnsureDecrypted(std::int32_t Index) const;
  void ReadSecret(TVtSettingsFiler& Filer, TProfileSecret& Secret);
  void WriteSecret(TVtSettingsFiler& Filer, TProfileSecret& Secret) const;

  mutable std::vector<TProfileSecret> FSecrets;
  mutable std::mutex FSecretLock;
  TProfileManager* FManager = nullptr;
};

// ---------------------------------------------------------------------------
// Profile kinds

// The registered profile kinds, sorted by class name (ordinal).
class TProfileClassList {
public:
  TProfileClassList() = default;
  TProfileClassList(const TProfileClassList&) = delete;
  TProfileClassList& operator=(const TProfileClassList&) = delete;

  int Count() const { return static_cast<int>(FItems.size()); }
  TVtPersistentClass Items(int Index) const { return FItems[static_cast<std::size_t>(Index)]; }
  // Inserts a TProfile descendant that is not abstract at its sorted place;
  // raises EVtAssertionFailed for a class id that is registered already.
  int Add(TVtPersistentClass Class);
  // Removes Class (tests that register kinds of their own).
  void Remove(TVtPersistentClass Class);
  // The class whose name equals ClassName, letter case ignored.
  bool Find(std::string_view ClassName, int& Index) const;
  // The class named ClassName, or nullptr.
  TVtPersistentClass ClassOf(std::string_view ClassName) const;

private:
  std::vector<TVtPersistentClass> FItems;
};

TProfileClassList& GetProfileClasses();

template <class T>
struct TProfileClassRegistration {
  TProfileClassRegistration() { GetProfileClasses().Add(&T::ClassRec); }
};

// The FTP default profile's class, set by the remote file systems; nullptr
// while there is none.
extern TVtPersistentClass FTPDefaultProfileClass;

// A new object of a profile kind.
std::unique_ptr<TProfile> DvNewProfile(TVtPersistentClass Class);

// ---------------------------------------------------------------------------
// The manager

enum TProfileNameResult : std::uint8_t { pnFound, pnDuplicate, pnNotFound };

class TProfileManager : public TDvSettingsManager {
public:
  TProfileManager();
  ~TProfileManager() override;

  // Replaces the secret store (the secrets unit installs its own).
  void SetSecretStore(std::unique_ptr<TProfileSecretStore> Value);
  TProfileSecretStore& SecretStore() const { return *FSecretStore; }
  // The administrator policies consulted (the machine's by default).
  void SetPolicies(const TDvAdminPolicies* Value) { FPolicies = Value; }

  // Called after a profile was renamed or moved, with the manager as sender
  // and the old and new long names. The session store installs it.
  TVtMethodEvent<const std::string&, const std::string&> OnProfileRenamed;

  TVtXMLElement& GetRoot() const { return Tree(); }
  bool GetIsFolder(const TVtXMLElement* Node) const;
  TVtXMLElement* GetFolderNode(const TVtXMLElement* Node) const;
  TVtXMLElement* FolderItemsNode(TVtXMLElement* Folder, bool Create);
  // Frees Node when it is not the root and has become empty.
  void FolderItemsCleanup(TVtXMLElement* Node);
  int GetChildCount(const TVtXMLElement* Folder) const;
  TVtXMLElement* GetChild(const TVtXMLElement* Folder, int Index) const;
  std::string GetShortNames(const TVtXMLElement* Node) const;
  std::string GetLongNames(const TVtXMLElement* Node) const;
  std::string GetProfileClassNames(const TVtXMLElement* Node) const;
  TVtPersistentClass GetProfileClass(const TVtXMLElement* Node) const;

  // Binary search among Folder's children (nullptr: the root) in child order.
  bool FindChild(const TVtXMLElement* Folder, std::string_view Name, bool IsFolder, int& Index) const;
  bool ShortNameExists(const TVtXMLElement* Folder, std::string_view Name, bool IsFolder) const;
  std::string ShortNameUnique(const std::string& Name, const TVtXMLElement* Folder, bool IsFolder) const;
  // Adds a profile of ProfileClass, or a folder when it is nullptr, to Folder
  // (nullptr: the root); an empty Name takes the automatic one. Answers the index.
  int AddChild(TVtXMLElement* Folder, TVtPersistentClass ProfileClass, std::string Name);
  TVtXMLElement* NodeOf(std::string_view ClassName, std::string_view LongName, bool Create);
  TProfileNameResult NameToNode(std::string_view Name, TVtXMLElement*& Node) const;
  int Rename(TVtXMLElement* Node, std::string& NewName);
  int MoveNode(TVtXMLElement* Node, TVtXMLElement* Folder);
  static bool SameLineage(const TVtXMLElement* Node1, const TVtXMLElement* Node2);
  void DeleteNode(TVtXMLElement* Node);
  TVtXMLElement* FTPDefaultNode(bool Create);
  void ClearFTPDefault();
  // Every profile of a known kind loses its stored passwords.
  void ClearPasswords();

  // Open profile objects that learn of changes to their stored profile.
  void InstanceAdd(TProfile* Profile);
  void InstanceRemove(TProfile* Profile);
  bool HasInstance(const TProfile* Profile);
  void SetNeedsReopen(std::string_view LongName);
  void SetNeedsDeleted(std::string_view LongName);
  void SetFTPDefaultNeedsReopen();
  void SetNeedsRenamed(const TVtXMLElement* Node, const std::string& OldLongName);

  void Validate() override;
  std::unique_ptr<TVtSettingsTree> SetTree(std::unique_ptr<TVtSettingsTree> Value) override;
  void LoadDummy() override;
  void LoadExport(TDvSettingsManager& Source) override;

private:
  // Frees the children without name or with a clashing name, cleans the
  // names and sorts, folder by folder; answers whether anything changed.
  bool ValidateFolder(TVtXMLElement& Folder);
  void FlagDeletedIn(const TVtXMLElement& Node);
  void CopyFolder(TProfileManager& Source, const TVtXMLElement& From, TVtXMLElement* To);
  void CopyProfile(TProfileManager& Source, const TVtXMLElement* From, TVtXMLElement* To, TVtPersistentClass Class);

  std::unique_ptr<TProfileSecretStore> FSecretStore;
  std::vector<TProfile*> FInstances;
  const TDvAdminPolicies* FPolicies;
};

// The application's profile manager, made at start-up.
extern std::unique_ptr<TProfileManager> ProfileManager;
