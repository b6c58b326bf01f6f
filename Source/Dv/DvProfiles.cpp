#include "DvProfiles.h"

#include "DvAdminPolicies.h"
#include "DvOpenInstances.h"
#include "VtException.h"
#include "VtFormat.h"
#include "VtSettingsFiler.h"
#include "VtStrProcsConvert.h"
#include "VtUtf8.h"

#include <algorithm>
#include <mutex>

constinit const TVtPersistentClassRec TProfile::ClassRec = VtClassRec<TProfile>("TProfile", [] {
  return VtProps(VtProp<&TProfile::FDescription>("Description"));
});

TVtPersistentClass FTPDefaultProfileClass = nullptr;
std::unique_ptr<TProfileManager> ProfileManager;

namespace {

constexpr std::string_view ProfileItemsName = "Items";

bool IsFolderElement(const TVtXMLNode& Node)
{
  return Node.Id() == ProfileFolderClassName;
}

// The "Items" child of a folder element, or nullptr.
TVtXMLElement* ItemsChildOf(const TVtXMLElement& Folder)
{
  for (int i = 0; i < Folder.ChildCount(); ++i) {
    TVtXMLNode* child = Folder.Child(i);
    if (child->Kind() == xmlElement && child->Id() == ProfileItemsName) return static_cast<TVtXMLElement*>(child);
  }
  return nullptr;
}

bool ProfileNodeBigger(const TVtXMLNode* Node1, const TVtXMLNode* Node2, void*)
{
  return ProfileChildCompare(Node1->AttrStr("Value"), IsFolderElement(*Node1), Node2->AttrStr("Value"),
                             IsFolderElement(*Node2)) > 0;
}

// Splits a long name at every "/".
std::vector<std::string_view> SplitLongName(std::string_view LongName)
{
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = LongName.find('/', start);
    parts.push_back(LongName.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
    if (slash == std::string_view::npos) return parts;
    start = slash + 1;
  }
}

}  // namespace

std::string ProfileValidShortName(std::string_view Name)
{
  std::string result;
  result.reserve(Name.size());
  for (const char c : Name)
    if (c != '?' && c != '/') result += c;
  return result;
}

bool ProfileSameName(std::string_view Name1, std::string_view Name2)
{
  return VtNSStringCompare(Name1, Name2, TVtStringCompareOptions{scoCaseInsensitive}) == 0;
}

int ProfileChildCompare(std::string_view Name1, bool IsFolder1, std::string_view Name2, bool IsFolder2)
{
  if (Name1.empty() != Name2.empty()) return Name1.empty() ? 1 : -1;
  if (IsFolder1 != IsFolder2) return IsFolder1 ? -1 : 1;
  // The same comparison decides order and clashes, so a binary search finds
  // exactly the names that clash.
  return VtNSStringCompare(Name1, Name2, TVtStringCompareOptions{scoCaseInsensitive});
}

// ---------------------------------------------------------------------------
// Secrets

void DvWipeString(std::string& S)
{
  // Through a volatile pointer, so that the stores are not dropped as dead.
  volatile char* p = S.data();
  for (std::size_t i = 0, n = S.capacity(); i < n; ++i) p[i] = 0;
  S.clear();
}

TProfileSecret::TProfileSecret(TProfileSecret&& Other) noexcept
    : Name(std::move(Other.Name)), Index(Other.Index), LegacyForm(Other.LegacyForm), InGroup(Other.InGroup),
      DecryptFailed(Other.DecryptFailed)
{
  // Copies rather than moves, so that no short text stays behind in Other's
  // inline buffer; Other is wiped.
  Decrypted = Other.Decrypted;
  Encrypted = Other.Encrypted;
  Other.Clear();
}

TProfileSecret& TProfileSecret::operator=(TProfileSecret&& Other) noexcept
{
  if (this != &Other) {
    Clear();
    Name = std::move(Other.Name);
    Index = Other.Index;
    LegacyForm = Other.LegacyForm;
    InGroup = Other.InGroup;
    DecryptFailed = Other.DecryptFailed;
    Decrypted = Other.Decrypted;
    Encrypted = Other.Encrypted;
    Other.Clear();
  }
  return *this;
}

TProfileSecret::~TProfileSecret()
{
  Clear();
}

void TProfileSecret::SetDecrypted(std::string Value)
{
  DvWipeString(Decrypted);
  Decrypted = Value;
  DvWipeString(Value);
}

void TProfileSecret::Clear()
{
  DvWipeString(Decrypted);
  DvWipeString(Encrypted);
  DecryptFailed = false;
}

void TProfileSecretStore::Read(TProfileManager&, TVtSettingsFiler&, TProfile&, TProfileSecret&) {}

void TProfileSecretStore::Write(TProfileManager&, TVtSettingsFiler&, const TProfile&, TProfileSecret&, bool) {}

// ---------------------------------------------------------------------------
// Profiles

TProfile::TProfile(TVtPersistent* AOwner) : TVtPersistentOf(AOwner), FDescription(std::make_unique<TVtStringList>())
{
  RegisterStrList(*FDescription);
}

TProfile::~TProfile() = default;

std::int32_t TProfile::PropIndexOf(const void* Child) const
{
  return Child == FDescription.get() ? ipDescription : TInherited::PropIndexOf(Child);
}

TProfileManager& TProfile::Manager() const
{
  TProfileManager* manager = FManager ? FManager : ProfileManager.get();
  if (!manager) throw EVtAssertionFailed("No profile manager stores " + std::string(ClassName()));
  return *manager;
}

bool TProfile::IsFTP() const
{
  return FTPDefaultProfileClass && ClassType()->InheritsFrom(FTPDefaultProfileClass);
}

bool TProfile::IsFTPDefault() const
{
  return FTPDefaultProfileClass && ClassType() == FTPDefaultProfileClass;
}

void TProfile::New(TVtXMLElement* FolderNode)
{
  TProfileManager& manager = Manager();
  {
    std::scoped_lock lock(manager);
    Close();
    if (FolderNode) {
      const std::string prefix = manager.GetLongNames(FolderNode);
      if (!prefix.empty()) FLongName = prefix + "/";
    }
    LoadEx(nullptr);
    LoadDefaults();
  }
  SetModified(false);
}

void TProfile::Open(TVtXMLElement* Node)
{
  TProfileManager& manager = Manager();
  {
    std::scoped_lock lock(manager);
    if (IsFTPDefault() || !Node) Node = GetNode();
    Close();
    if (!IsFTPDefault() && Node) FLongName = manager.GetLongNames(Node);
    LoadEx(Node);
    LoadDefaults();
  }
  SetModified(false);
}

void TProfile::Save(const std::string& Name)
{
  TProfileManager& manager = Manager();
  if (!Name.empty()) FLongName = Name;
  {
    std::scoped_lock lock(manager);
    if (!IsFTPDefault() && GetUnnamed()) {
      TVtXMLElement* folder = &manager.GetRoot();
      if (!FLongName.empty()) {
        folder = manager.NodeOf(ProfileFolderClassName, FLongName.substr(0, FLongName.size() - 1), true);
        if (!folder) {
          // A prefix with an empty part names no folder: the root takes it.
          FLongName.clear();
          folder = &manager.GetRoot();
        }
      }
      FLongName += manager.ShortNameUnique(GetAutoShortName(), folder, false);
    }
    TVtXMLElement* node =
        IsFTPDefault() ? manager.FTPDefaultNode(true) : manager.NodeOf(ClassName(), FLongName, true);
    if (node) SaveEx(node, false);
  }
  SetModified(false);
  if (IsFTPDefault())
    manager.SetFTPDefaultNeedsReopen();
  else
    manager.SetNeedsReopen(FLongName);
  FNeedsDeleted = false;
  FNeedsReopen = false;
  manager.Changed();
}

void TProfile::Close()
{
  FLongName.clear();
  FNeedsDeleted = false;
  FNeedsReopen = false;
}

void TProfile::Refresh()
{
  if (GetNeedsReopenReset()) Open(nullptr);
}

TVtXMLElement* TProfile::GetNode() const
{
  if (IsFTPDefault()) return Manager().FTPDefaultNode(false);
  if (GetUnnamed()) return nullptr;
  return Manager().NodeOf(ClassName(), FLongName, false);
}

bool TProfile::GetUnnamed() const
{
  if (IsFTPDefault()) return false;
  const std::size_t slash = FLongName.rfind('/');
  return slash == std::string::npos ? FLongName.empty() : slash + 1 == FLongName.size();
}

std::string TProfile::GetAutoShortName() const
{
  return ProfileValidShortName(GetAutoShortNameEx());
}

std::string TProfile::GetAutoShortNameEx() const
{
  return Format(VtLoadResString(SDvProfileNewName), {ClassTitle()});
}

bool TProfile::GetIsOpened(std::string_view Name) const
{
  return !IsFTPDefault() && ProfileSameName(FLongName, Name);
}

void TProfile::SetNeedsDeleted()
{
  FNeedsDeleted = true;
  FNeedsReopen = false;
}

void TProfile::SetNeedsReopen()
{
  FNeedsReopen = true;
  FNeedsDeleted = false;
}

bool TProfile::GetNeedsDeletedReset()
{
  return std::exchange(FNeedsDeleted, false);
}

bool TProfile::GetNeedsReopenReset()
{
  return std::exchange(FNeedsReopen, false);
}

void TProfile::PropAddSecret(std::string Name, std::int32_t Index, bool LegacyForm, bool InGroup)
{
  FSecrets.emplace_back(std::move(Name), Index, LegacyForm, InGroup);
}

bool TProfile::NeedsDecrypt(const TProfileSecret& Secret)
{
  return Secret.Decrypted.empty() && !Secret.Encrypted.empty() && !Secret.DecryptFailed;
}

void TProfile::EnsureDecrypted(std::int32_t Index) const
{
  auto wanted = [Index](const TProfileSecret& Secret) { return Index == AllSecrets || Secret.Index == Index; };
  {
    std::scoped_lock lock(FSecretLock);
    if (std::none_of(FSecrets.begin(), FSecrets.end(),
                     [&](const TProfileSecret& Secret) { return wanted(Secret) && NeedsDecrypt(Secret); }))
      return;
  }
  // The manager's lock comes first, as when the manager loads or saves the
  // profile; the key is looked up under it.
  TProfileManager& manager = Manager();
  std::scoped_lock managerLock(manager);
  std::scoped_lock lock(FSecretLock);
  for (TProfileSecret& secret : FSecrets)
    if (wanted(secret) && NeedsDecrypt(secret)) manager.SecretStore().Decrypt(manager, *this, secret);
}

const std::string& TProfile::GetSecrets(std::int32_t Index) const
{
  static const std::string none;
  EnsureDecrypted(Index);
  std::scoped_lock lock(FSecretLock);
  for (const TProfileSecret& secret : FSecrets)
    if (secret.Index == Index) return secret.Decrypted;
  return none;
}

void TProfile::SetSecrets(std::int32_t Index, const std::string& Value)
{
  EnsureDecrypted(Index);
  bool changed = false;
  {
    std::scoped_lock lock(FSecretLock);
    for (TProfileSecret& secret : FSecrets) {
      if (secret.Index != Index || secret.Decrypted == Value) continue;
      secret.Clear();
      secret.SetDecrypted(Value);
      changed = true;
    }
  }
  if (changed) SetModified(true);
}

void TProfile::PropsDecrypt()
{
  EnsureDecrypted(AllSecrets);
}

void TProfile::ClearPassword(TVtXMLElement& Node, std::string_view Name)
{
  TVtXMLNode* found = Node.NodeOf(Name);
  if (!found || found == &Node) return;
  TVtXMLElement* parent = found->Parent();
  found->Free();
  while (parent && parent != &Node && parent->NodeCount() == 0) {
    TVtXMLElement* above = parent->Parent();
    parent->Free();
    parent = above;
  }
}

void TProfile::ReadSecret(TVtSettingsFiler& Filer, TProfileSecret& Secret)
{
  Secret.Clear();
  if (IsPropStored(Secret.Index)) Manager().SecretStore().Read(Manager(), Filer, *this, Secret);
}

void TProfile::WriteSecret(TVtSettingsFiler& Filer, TProfileSecret& Secret) const
{
  if (IsPropStored(Secret.Index))
    Manager().SecretStore().Write(Manager(), Filer, *this, Secret, !IsSecretPropSaved(Secret.Index));
}

void TProfile::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  std::scoped_lock lock(FSecretLock);
  for (TProfileSecret& secret : FSecrets)
    if (!secret.InGroup) ReadSecret(Filer, secret);
}

void TProfile::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  std::scoped_lock lock(FSecretLock);
  for (TProfileSecret& secret : FSecrets)
    if (!secret.InGroup) WriteSecret(Filer, secret);
}

void TProfile::PropReadGroupSecrets(TVtSettingsFiler& Filer, std::int32_t Index)
{
  std::scoped_lock lock(FSecretLock);
  for (TProfileSecret& secret : FSecrets)
    if (secret.InGroup && secret.Index == Index) ReadSecret(Filer, secret);
}

void TProfile::PropWriteGroupSecrets(TVtSettingsFiler& Filer, std::int32_t Index) const
{
  std::scoped_lock lock(FSecretLock);
  for (TProfileSecret& secret : FSecrets)
    if (secret.InGroup && secret.Index == Index) WriteSecret(Filer, secret);
}

// ---------------------------------------------------------------------------
// Profile kinds

int TProfileClassList::Add(TVtPersistentClass Class)
{
  if (!Class || !Class->InheritsFrom(&TProfile::ClassRec) || !Class->Factory)
    throw EVtAssertionFailed("Only profile kinds derived from TProfile can be registered");
  const auto it = std::lower_bound(FItems.begin(), FItems.end(), Class->ClassName,
                                   [](TVtPersistentClass Item, std::string_view Key) { return Item->ClassName < Key; });
  if (it != FItems.end() && (*it)->ClassName == Class->ClassName)
    throw EVtAssertionFailed("The profile kind " + std::string(Class->ClassName) + " is registered twice");
  return static_cast<int>(FItems.insert(it, Class) - FItems.begin());
}

void TProfileClassList::Remove(TVtPersistentClass Class)
{
  std::erase(FItems, Class);
}

bool TProfileClassList::Find(std::string_view ClassName, int& Index) const
{
  for (Index = Count() - 1; Index >= 0; --Index)
    if (VtAsciiSameText(Items(Index)->ClassName, ClassName)) return true;
  return false;
}

TVtPersistentClass TProfileClassList::ClassOf(std::string_view ClassName) const
{
  int index;
  return Find(ClassName, index) ? Items(index) : nullptr;
}

TProfileClassList& GetProfileClasses()
{
  static TProfileClassList list;
  return list;
}

std::unique_ptr<TProfile> DvNewProfile(TVtPersistentClass Class)
{
  std::unique_ptr<TVtPersistent> object = Class->Create();
  std::unique_ptr<TProfile> profile(dynamic_cast<TProfile*>(object.get()));
  if (!profile) throw EVtAssertionFailed("Not a profile kind: " + std::string(Class->ClassName));
  object.release();
  return profile;
}

// ---------------------------------------------------------------------------
// The manager

TProfileManager::TProfileManager() : TDvSettingsManager(skProfiles), FSecretStore(std::make_unique<TProfileSecretStore>()),
      FPolicies(&DvAdminPolicies)
{
}

TProfileManager::~TProfileManager() = default;

void TProfileManager::SetSecretStore(std::unique_ptr<TProfileSecretStore> Value)
{
  std::scoped_lock lock(*this);
  FSecretStore = Value ? std::move(Value) : std::make_unique<TProfileSecretStore>();
}

bool TProfileManager::GetIsFolder(const TVtXMLElement* Node) const
{
  return Node == &GetRoot() || (Node && IsFolderElement(*Node));
}

TVtXMLElement* TProfileManager::GetFolderNode(const TVtXMLElement* Node) const
{
  TVtXMLElement* parent = Node ? Node->Parent() : nullptr;
  if (parent && parent != &GetRoot() && parent->Id() == ProfileItemsName) parent = parent->Parent();
  return parent;
}

TVtXMLElement* TProfileManager::FolderItemsNode(TVtXMLElement* Folder, bool Create)
{
  if (!Folder || Folder == &GetRoot()) return &GetRoot();
  TVtXMLElement* items = ItemsChildOf(*Folder);
  if (!items && Create) {
    std::scoped_lock lock(*this);
    items = Folder->AddElement(std::string(ProfileItemsName));
  }
  return items;
}

void TProfileManager::FolderItemsCleanup(TVtXMLElement* Node)
{
  if (Node && Node != &GetRoot()) Node->Cleanup();
}

int TProfileManager::GetChildCount(const TVtXMLElement* Folder) const
{
  const TVtXMLElement& root = GetRoot();
  if (!Folder || Folder == &root) {
    int count = root.ChildCount();
    if (count > 0 && FTPDefaultProfileClass && root.Child(count - 1)->Id() == FTPDefaultProfileClass->ClassName) --count;
    return count;
  }
  const TVtXMLElement* items = ItemsChildOf(*Folder);
  return items ? items->ChildCount() : 0;
}

TVtXMLElement* TProfileManager::GetChild(const TVtXMLElement* Folder, int Index) const
{
  const TVtXMLElement* items = (!Folder || Folder == &GetRoot()) ? &GetRoot() : ItemsChildOf(*Folder);
  TVtXMLNode* node = items ? items->Child(Index) : nullptr;
  return node && node->Kind() == xmlElement ? static_cast<TVtXMLElement*>(node) : nullptr;
}

std::string TProfileManager::GetShortNames(const TVtXMLElement* Node) const
{
  return Node ? Node->AttrStr("Value") : std::string();
}

std::string TProfileManager::GetLongNames(const TVtXMLElement* Node) const
{
  std::string result;
  for (const TVtXMLElement* node = Node; node && node != &GetRoot(); node = GetFolderNode(node))
    result = result.empty() ? GetShortNames(node) : GetShortNames(node) + "/" + result;
  return result;
}

std::string TProfileManager::GetProfileClassNames(const TVtXMLElement* Node) const
{
  if (!Node || Node == &GetRoot()) return std::string(ProfileFolderClassName);
  return Node->Id();
}

TVtPersistentClass TProfileManager::GetProfileClass(const TVtXMLElement* Node) const
{
  return Node ? GetProfileClasses().ClassOf(Node->Id()) : nullptr;
}

bool TProfileManager::FindChild(const TVtXMLElement* Folder, std::string_view Name, bool IsFolder, int& Index) const
{
  int lo = 0, hi = GetChildCount(Folder) - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const TVtXMLElement* child = GetChild(Folder, mid);
    const int c = ProfileChildCompare(GetShortNames(child), IsFolderElement(*child), Name, IsFolder);
    if (c == 0) {
      Index = mid;
      return true;
    }
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  Index = lo;
  return false;
}

bool TProfileManager::ShortNameExists(const TVtXMLElement* Folder, std::string_view Name, bool IsFolder) const
{
  int index;
  return FindChild(Folder, Name, IsFolder, index);
}

std::string TProfileManager::ShortNameUnique(const std::string& Name, const TVtXMLElement* Folder, bool IsFolder) const
{
  std::string result = Name;
  for (int n = 2; ShortNameExists(Folder, result, IsFolder); ++n) result = Name + " (" + std::to_string(n) + ")";
  return result;
}

int TProfileManager::AddChild(TVtXMLElement* Folder, TVtPersistentClass ProfileClass, std::string Name)
{
  const bool isFolder = ProfileClass == nullptr;
  if (Name.empty())
    Name = isFolder ? VtLoadResString(SDvProfileNewFolder) : DvNewProfile(ProfileClass)->GetAutoShortName();
  int index;
  std::string longName;
  {
    std::scoped_lock lock(*this);
    Name = ShortNameUnique(Name, Folder, isFolder);
    FindChild(Folder, Name, isFolder, index);
    TVtXMLElement* items = FolderItemsNode(Folder, true);
    TVtXMLElement* node =
        items->InsertElement(index, isFolder ? std::string(ProfileFolderClassName) : std::string(ProfileClass->ClassName));
    node->AttrSetVal("Value", Name, false);
    longName = GetLongNames(node);
  }
  SetNeedsReopen(longName);
  Changed();
  return index;
}

TVtXMLElement* TProfileManager::NodeOf(std::string_view ClassName, std::string_view LongName, bool Create)
{
  if (LongName.empty()) return nullptr;
  const std::vector<std::string_view> parts = SplitLongName(LongName);
  if (std::any_of(parts.begin(), parts.end(), [](std::string_view Part) { return Part.empty(); })) return nullptr;
  std::scoped_lock lock(*this);
  TVtXMLElement* folder = &GetRoot();
  TVtXMLElement* node = nullptr;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    const bool isFolder = !last || ClassName == ProfileFolderClassName;
    int index;
    if (!FindChild(folder, parts[i], isFolder, index)) {
      if (!Create) return nullptr;
      TVtPersistentClass kind = nullptr;
      if (!isFolder) {
        kind = GetProfileClasses().ClassOf(ClassName);
        if (!kind) return nullptr;
      }
      index = AddChild(folder, kind, std::string(parts[i]));
    }
    node = GetChild(folder, index);
    if (!last) folder = node;
  }
  if (Create && node && GetShortNames(node) != parts.back()) {
    node->AttrSetVal("Value", parts.back(), false);
    Changed();
  }
  return node;
}

TProfileNameResult TProfileManager::NameToNode(std::string_view Name, TVtXMLElement*& Node) const
{
  Node = nullptr;
  int matches = 0;
  auto walk = [&](auto& Self, const TVtXMLElement* Folder, const std::string& Prefix) -> bool {
    for (int i = 0, count = GetChildCount(Folder); i < count; ++i) {
      TVtXMLElement* child = GetChild(Folder, i);
      const std::string name = GetShortNames(child);
      if (IsFolderElement(*child)) {
        if (!Self(Self, child, Prefix + name + "/")) return false;
        continue;
      }
      if (ProfileSameName(Name, name) || ProfileSameName(Name, Prefix + name) || ProfileSameName(Name, "./" + Prefix + name)) {
        if (++matches > 1) return false;
        Node = child;
      }
    }
    return true;
  };
  walk(walk, &GetRoot(), {});
  if (matches == 0) return pnNotFound;
  return matches == 1 ? pnFound : pnDuplicate;
}

int TProfileManager::Rename(TVtXMLElement* Node, std::string& NewName)
{
  NewName = ProfileValidShortName(NewName);
  if (NewName.empty() || !Node || Node == &GetRoot()) return -1;
  const bool isFolder = IsFolderElement(*Node);
  TVtXMLElement* folder = GetFolderNode(Node);
  const std::string oldName = GetShortNames(Node);
  int index;
  if (FindChild(folder, NewName, isFolder, index)) {
    if (!ProfileSameName(oldName, NewName)) return -1;
    if (oldName != NewName) {
      const std::string oldLongName = GetLongNames(Node);
      SetItemName(*Node, NewName);
      if (!isFolder) SetNeedsRenamed(Node, oldLongName);
      Changed();
    }
    return index;
  }
  const std::string oldLongName = GetLongNames(Node);
  index = ResortItem(*Node, NewName, [&] {
    int at = 0;
    FindChild(folder, NewName, isFolder, at);
    return at;
  });
  if (!isFolder) SetNeedsRenamed(Node, oldLongName);
  Changed();
  return index;
}

int TProfileManager::MoveNode(TVtXMLElement* Node, TVtXMLElement* Folder)
{
  if (!Folder) Folder = &GetRoot();
  if (!Node || Node == &GetRoot() || GetFolderNode(Node) == Folder || Folder == Node ||
      Folder->IsAncestor(Node))
    return -1;
  const bool isFolder = IsFolderElement(*Node);
  const std::string name = GetShortNames(Node);
  int index;
  if (FindChild(Folder, name, isFolder, index)) return -1;
  const std::string oldLongName = GetLongNames(Node);
  {
    std::scoped_lock lock(*this);
    TVtXMLElement* oldItems = Node->Parent();
    TVtXMLElement* items = FolderItemsNode(Folder, true);
    Node->MoveTo(index, items);
    FolderItemsCleanup(oldItems);
  }
  if (!isFolder) SetNeedsRenamed(Node, oldLongName);
  Changed();
  return index;
}

bool TProfileManager::SameLineage(const TVtXMLElement* Node1, const TVtXMLElement* Node2)
{
  if (!Node1 || !Node2) return false;
  return Node1 == Node2 || Node1->IsAncestor(Node2) || Node2->IsAncestor(Node1);
}

void TProfileManager::FlagDeletedIn(const TVtXMLElement& Node)
{
  if (!IsFolderElement(Node)) {
    SetNeedsDeleted(GetLongNames(&Node));
    return;
  }
  for (int i = 0, count = GetChildCount(&Node); i < count; ++i) FlagDeletedIn(*GetChild(&Node, i));
}

void TProfileManager::DeleteNode(TVtXMLElement* Node)
{
  if (!Node || Node == &GetRoot()) return;
  FlagDeletedIn(*Node);
  std::unique_ptr<TVtXMLNode> held;
  {
    std::scoped_lock lock(*this);
    TVtXMLElement* items = Node->Parent();
    held = Node->Delete();
    FolderItemsCleanup(items);
  }
  Changed();
}

TVtXMLElement* TProfileManager::FTPDefaultNode(bool Create)
{
  if (!FTPDefaultProfileClass || FPolicies->GetBools(bapDisableRemoteProfiles)) return nullptr;
  std::scoped_lock lock(*this);
  TVtXMLElement& root = GetRoot();
  const int count = root.ChildCount();
  TVtXMLNode* last = count > 0 ? root.Child(count - 1) : nullptr;
  if (last && last->Kind() == xmlElement && last->Id() == FTPDefaultProfileClass->ClassName)
    return static_cast<TVtXMLElement*>(last);
  if (!Create) return nullptr;
  TVtXMLElement* node = root.AddElement(std::string(FTPDefaultProfileClass->ClassName));
  Changed();
  return node;
}

void TProfileManager::ClearFTPDefault()
{
  std::unique_ptr<TVtXMLNode> held;
  {
    std::scoped_lock lock(*this);
    TVtXMLElement* node = FTPDefaultNode(false);
    if (!node) return;
    held = node->Delete();
  }
  SetFTPDefaultNeedsReopen();
  Changed();
}

void TProfileManager::ClearPasswords()
{
  {
    std::scoped_lock lock(*this);
    auto clear = [this](auto& Self, TVtXMLElement* Folder) -> void {
      for (int i = 0, count = GetChildCount(Folder); i < count; ++i) {
        TVtXMLElement* child = GetChild(Folder, i);
        if (IsFolderElement(*child))
          Self(Self, child);
        else if (TVtPersistentClass kind = GetProfileClass(child))
          DvNewProfile(kind)->ClearPasswords(*child);
      }
    };
    clear(clear, &GetRoot());
    if (TVtXMLElement* node = FTPDefaultNode(false)) DvNewProfile(FTPDefaultProfileClass)->ClearPasswords(*node);
  }
  Changed();
}

void TProfileManager::InstanceAdd(TProfile* Profile)
{
  std::scoped_lock lock(*this);
  DvInstanceAdd(FInstances, Profile);
}

void TProfileManager::InstanceRemove(TProfile* Profile)
{
  std::scoped_lock lock(*this);
  DvInstanceRemove(FInstances, Profile);
}

bool TProfileManager::HasInstance(const TProfile* Profile)
{
  std::scoped_lock lock(*this);
  return std::find(FInstances.begin(), FInstances.end(), Profile) != FInstances.end();
}

void TProfileManager::SetNeedsReopen(std::string_view LongName)
{
  std::scoped_lock lock(*this);
  for (TProfile* profile : FInstances)
    if (profile->GetIsOpened(LongName)) profile->SetNeedsReopen();
}

void TProfileManager::SetNeedsDeleted(std::string_view LongName)
{
  std::scoped_lock lock(*this);
  for (TProfile* profile : FInstances)
    if (profile->GetIsOpened(LongName)) profile->SetNeedsDeleted();
}

void TProfileManager::SetFTPDefaultNeedsReopen()
{
  std::scoped_lock lock(*this);
  for (TProfile* profile : FInstances)
    if (profile->IsFTP()) profile->SetNeedsReopen();
}

void TProfileManager::SetNeedsRenamed(const TVtXMLElement* Node, const std::string& OldLongName)
{
  const std::string newLongName = GetLongNames(Node);
  SetNeedsDeleted(OldLongName);
  SetNeedsReopen(newLongName);
  if (OnProfileRenamed) OnProfileRenamed(this, OldLongName, newLongName);
}

bool TProfileManager::ValidateFolder(TVtXMLElement& Folder)
{
  TVtXMLElement* items = FolderItemsNode(&Folder, false);
  if (!items) return false;
  const bool isRoot = &Folder == &GetRoot();
  bool changed = false;
  for (int i = 0; i < items->ChildCount(); ++i) {
    TVtXMLNode* child = items->Child(i);
    const std::string name = child->AttrStr("Value");
    const std::string valid = ProfileValidShortName(name);
    if (valid != name) {
      child->AttrSetVal("Value", valid, valid.empty());
      changed = true;
    }
  }
  for (int i = items->ChildCount() - 1; i >= 0; --i) {
    TVtXMLNode* child = items->Child(i);
    const std::string name = child->AttrStr("Value");
    // The FTP default profile has no name. While remote profiles are off by
    // policy, or before its kind is registered, it is still kept.
    const bool ftpDefault = isRoot && child->Kind() == xmlElement && !IsFolderElement(*child) &&
                            (FTPDefaultProfileClass ? child->Id() == FTPDefaultProfileClass->ClassName
                                                    : i == items->ChildCount() - 1);
    bool drop = child->Kind() != xmlElement || (name.empty() && !ftpDefault);
    for (int j = 0; !drop && j < i; ++j) {
      const TVtXMLNode* earlier = items->Child(j);
      drop = IsFolderElement(*earlier) == IsFolderElement(*child) && ProfileSameName(earlier->AttrStr("Value"), name);
    }
    if (drop) {
      child->Free();
      changed = true;
    } else if (IsFolderElement(*child)) {
      changed = ValidateFolder(*static_cast<TVtXMLElement*>(child)) || changed;
    }
  }
  const int count = GetChildCount(&Folder);
  for (int i = 1; i < count; ++i)
    if (ProfileNodeBigger(items->Child(i - 1), items->Child(i), nullptr)) {
      items->SortChild(&ProfileNodeBigger, nullptr, 0, count - 1);
      changed = true;
      break;
    }
  if (!isRoot && items->ChildCount() == 0) {
    FolderItemsCleanup(items);
    changed = true;
  }
  return changed;
}

void TProfileManager::Validate()
{
  ValidateVersion();
  {
    std::scoped_lock lock(*this);
    ValidateFolder(GetRoot());
  }
  if (FSecretStore->NeedsResave(*this)) {
    // Every profile goes through its kind once, so that its secrets take the
    // current stored form.
    std::scoped_lock lock(*this);
    FSecretStore->BeginResave(*this);
    auto resave = [this](auto& Self, TVtXMLElement* Folder) -> void {
      for (int i = 0, count = GetChildCount(Folder); i < count; ++i) {
        TVtXMLElement* child = GetChild(Folder, i);
        if (IsFolderElement(*child)) {
          Self(Self, child);
        } else if (TVtPersistentClass kind = GetProfileClass(child)) {
          const std::unique_ptr<TProfile> profile = DvNewProfile(kind);
          profile->SetManager(this);
          profile->LoadEx(child);
          profile->SaveEx(child, false);
        }
      }
    };
    resave(resave, &GetRoot());
    if (TVtXMLElement* node = FTPDefaultNode(false)) {
      const std::unique_ptr<TProfile> profile = DvNewProfile(FTPDefaultProfileClass);
      profile->SetManager(this);
      profile->LoadEx(node);
      profile->SaveEx(node, false);
    }
    FSecretStore->EndResave(*this);
  }
  Save();
}

std::unique_ptr<TVtSettingsTree> TProfileManager::SetTree(std::unique_ptr<TVtSettingsTree> Value)
{
  std::scoped_lock lock(*this);
  std::vector<const TVtXMLElement*> oldNodes;
  oldNodes.reserve(FInstances.size());
  for (const TProfile* profile : FInstances) oldNodes.push_back(profile->GetNode());
  // The old tree lives until the caller lets it go, so the nodes compare.
  std::unique_ptr<TVtSettingsTree> old = TDvSettingsManager::SetTree(std::move(Value));
  const std::vector<TProfile*> instances = FInstances;
  for (std::size_t i = 0; i < instances.size(); ++i) {
    TProfile* profile = instances[i];
    const TVtXMLElement* oldNode = oldNodes[i];
    const TVtXMLElement* newNode = profile->GetNode();
    if (newNode) {
      if (!oldNode || !newNode->Equals(oldNode)) profile->SetNeedsReopen();
    } else if (oldNode) {
      if (profile->IsFTPDefault())
        SetFTPDefaultNeedsReopen();
      else
        profile->SetNeedsDeleted();
    }
  }
  return old;
}

void TProfileManager::LoadDummy()
{
  TDvSettingsManager::LoadDummy();
  std::scoped_lock lock(*this);
  const TProfileClassList& kinds = GetProfileClasses();
  int number = 0;
  for (int k = 0; k < kinds.Count(); ++k) {
    const std::unique_ptr<TProfile> profile = DvNewProfile(kinds.Items(k));
    profile->SetManager(this);
    for (int variant = 0; variant < profile->DummyCount(); ++variant, ++number) {
      profile->LoadEx(nullptr);
      profile->PropsDummy(variant);
      const std::string name = number == 0 ? "Dummy" : "Dummy" + std::to_string(number);
      if (TVtXMLElement* node = NodeOf(profile->ClassName(), name, true)) profile->SaveDummy(node);
    }
  }
  if (FTPDefaultProfileClass) {
    const std::unique_ptr<TProfile> profile = DvNewProfile(FTPDefaultProfileClass);
    profile->SetManager(this);
    profile->LoadEx(nullptr);
    profile->PropsDummy();
    if (TVtXMLElement* node = FTPDefaultNode(true)) profile->SaveDummy(node);
  }
  Tree().Modified = true;
}

void TProfileManager::CopyProfile(TProfileManager& Source, const TVtXMLElement* From, TVtXMLElement* To,
                                  TVtPersistentClass Class)
{
  const std::unique_ptr<TProfile> profile = DvNewProfile(Class);
  profile->SetManager(&Source);
  profile->LoadEx(const_cast<TVtXMLElement*>(From));
  // The secrets are read with the source's key and written in this
  // manager's export form.
  profile->PropsDecrypt();
  profile->SetManager(this);
  profile->SaveEx(To, true);
}

void TProfileManager::CopyFolder(TProfileManager& Source, const TVtXMLElement& From, TVtXMLElement* To)
{
  for (int i = 0, count = Source.GetChildCount(&From); i < count; ++i) {
    const TVtXMLElement* child = Source.GetChild(&From, i);
    const std::string name = Source.GetShortNames(child);
    if (IsFolderElement(*child)) {
      const int index = AddChild(To, nullptr, name);
      CopyFolder(Source, *child, GetChild(To, index));
    } else if (TVtPersistentClass kind = GetProfileClasses().ClassOf(child->Id())) {
      const int index = AddChild(To, kind, name);
      CopyProfile(Source, child, GetChild(To, index), kind);
    }
  }
}

void TProfileManager::LoadExport(TDvSettingsManager& Source)
{
  TDvSettingsManager::LoadExport(Source);
  auto* source = dynamic_cast<TProfileManager*>(&Source);
  if (!source) return;
  std::scoped_lock lock(*this);
  std::scoped_lock sourceLock(Source);
  CopyFolder(*source, source->GetRoot(), &GetRoot());
  if (FTPDefaultProfileClass)
    if (TVtXMLElement* node = FTPDefaultNode(true)) CopyProfile(*source, source->FTPDefaultNode(false), node, FTPDefaultProfileClass);
}
