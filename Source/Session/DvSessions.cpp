/*
 * Turns a session kind's class record into live sessions and moves them to and from nodes of the
 * session manager's store. The constructor builds rules and state from the record, Open, New and
 * OpenDefault fill them from a node or from defaults, and the saving methods write them back. The
 * long name links the two: the session finds its node by it, and an empty last part means unnamed.
 * Store access is done under the manager's lock, while the modified flag and the change notices
 * mostly follow once the lock is released. The free routines at the end split long names and
 * classify specs.
 */
#include "DvSessions.h"

#include "DvAppHooks.h"
#include "DvJobs.h"
#include "DvRuntimeVars.h"
#include "DvSessionManager.h"
#include "DvSpecStrings.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtFileFilters.h"
#include "VtFormat.h"
#include "VtStrProcs.h"
#include "VtStringLists.h"
#include "VtScopeGuard.h"
#include "VtSettingsFiler.h"
#include "VtSysUtils.h"
#include "VtTime.h"
#include "VtUtf8.h"

#include <atomic>
#include <mutex>
#include <utility>

// ---------------------------------------------------------------------------
// Rules and state

constinit const TVtPersistentClassRec TSessionRules::ClassRec = VtClassRec<TSessionRules>("TSessionRules");
constinit const TVtPersistentClassRec TBasicSessionRules::ClassRec =
    VtClassRec<TBasicSessionRules>("TBasicSessionRules");

constinit const TVtPersistentClassRec TSessionState::ClassRec = VtClassRec<TSessionState>("TSessionState", [] {
  return VtProps(VtBoolsProp("InsigIgnored", TSessionState::ipInsigIgnored).Default(false),
                 VtBoolsProp("SameModIgnored", TSessionState::ipSameModIgnored).NotStored());
});

TSessionState::TSessionState(TVtPersistent* AOwner) : TVtPersistentOf(AOwner)
{
  // Indexes 0 and 2 are kept free: kinds number their own values after 3.
  SetArrayLengths(ipSameModIgnored + 1, 0, 0, 0);
}

// ---------------------------------------------------------------------------
// Class records and the class list

std::string TSessionClassRec::ClassCaption() const
{
  // A null Text means the kind gave no caption, so no resource is looked up for it.
  return Info.Caption.Text ? VtLoadResString(Info.Caption) : std::string();
}

std::string TSessionClassRec::ClassLongHint() const
{
  return Info.LongHint.Text ? VtLoadResString(Info.LongHint) : std::string();
}

std::string TSessionClassRec::ClassShortCaption() const
{
  return Info.ShortCaption.Text ? VtLoadResString(Info.ShortCaption) : std::string();
}

// An explicit verb wins. Otherwise an output side, of folders or of files, gives merge, and
// everything else gives compare. Edit, patch and sync can't be derived, so such kinds must set
// their verb in the record.
TSessionVerb TSessionClassRec::Verb() const
{
  if (Info.Verb) return *Info.Verb;
  return Supports(dsOutput) || Supports(fsOutput) ? verbMerge : verbCompare;
}

// Support is tested first, so a side listed in EditSides that the class does not support stays
// read-only. With EditSides unset, only fsOutput can give true.
bool TSessionClassRec::SupportsEditing(TFileSide Side) const
{
  if (!Supports(Side)) return false;
  if (Info.EditSides) return Info.EditSides->Contains(Side);
  return Side == fsOutput;
}

std::string TSessionClassRec::ClassId() const
{
  // The empty test is needed because substr(1) on an empty view throws.
  std::string result(ClassName.empty() ? ClassName : ClassName.substr(1));
  const std::size_t pos = result.find("Session");
  // 7 is the length of "Session". A class name without that word loses just its first letter.
  if (pos != std::string::npos) result.erase(pos, 7);
  return result;
}

std::string TSessionClassRec::ClassTitle() const { return VtStripAmpersand(ClassCaption()); }

// The cast is unchecked: the record must belong to a class derived from TSession. Ownership passes
// to the caller, and the session has no settings owner.
std::unique_ptr<TSession> TSessionClassRec::CreateSession() const
{
  std::unique_ptr<TVtPersistent> obj = Create(nullptr);
  return std::unique_ptr<TSession>(static_cast<TSession*>(obj.release()));
}

void TSessionClassList::Add(TSessionClass Class)
{
  // FItems is longer than the list it holds: it grows 0, 10, 20, 40 and so on, and the slots from
  // FCount up are null. Duplicates are not looked for.
  if (FCount == static_cast<int>(FItems.size())) FItems.resize(static_cast<std::size_t>(std::max(2 * FCount, 10)));
  FItems[static_cast<std::size_t>(FCount)] = Class;
  ++FCount;
}

bool TSessionClassList::Find(std::string_view ClassName, int& Index) const
{
  // Running backwards makes the class registered last win when two share a name.
  for (Index = FCount - 1; Index >= 0; --Index)
    if (VtAnsiSameText(FItems[static_cast<std::size_t>(Index)]->ClassName, ClassName)) return true;
  Index = -1;
  return false;
}

TSessionClass TSessionClassList::Items(int Index) const
{
  // The bound is FCount and not the vector's size, because the slots above it are null padding.
  if (Index < 0 || Index >= FCount) throw EListError(Format("List index out of bounds (%d)", {Index}));
  return FItems[static_cast<std::size_t>(Index)];
}

TSessionClassList& GetSessionClasses()
{
  // A function-local static is built on the first call, so registration objects in other source
  // files can add to it during static initialisation, whatever order those files are initialised
  // in.
  static TSessionClassList list;
  return list;
}

// Each of these stays null until its kind sets it, so test for null before using one.
TSessionClass DirCompareSessionClass = nullptr;
TSessionClass DirMergeSessionClass = nullptr;
TSessionClass DirSyncSessionClass = nullptr;
TSessionClass TextCompareSessionClass = nullptr;
TSessionClass TextEditSessionClass = nullptr;
TSessionClass TextMergeSessionClass = nullptr;
TSessionClass TextPatchSessionClass = nullptr;
TSessionClass HexCompareSessionClass = nullptr;
TSessionClass MediaCompareSessionClass = nullptr;
TSessionClass PixCompareSessionClass = nullptr;
TSessionClass RegCompareSessionClass = nullptr;
TSessionClass TableCompareSessionClass = nullptr;
TSessionClass VerCompareSessionClass = nullptr;
TSessionClass XmlCompareSessionClass = nullptr;
TSessionClass ExternalCompareSessionClass = nullptr;
TSessionClass ExternalMergeSessionClass = nullptr;

// ---------------------------------------------------------------------------
// Entries

std::string EntryToSpec(IVfsEntry* Entry) { return Entry ? Entry->Spec() : std::string(); }

std::string EntryToLogSpec(IVfsEntry* Entry) { return Entry ? Entry->LogSpec() : std::string(); }

// ---------------------------------------------------------------------------
// Sessions

constinit const TSessionClassRec TSession::ClassRec{VtClassRecInit<TSession>("TSession", [] {
                                                      // Description and MergeSide drop out in defaults
                                                      // mode, which leaves Rules and State as the content
                                                      // of a class's defaults. The summary is no property
                                                      // here: it goes through the manager's GetSummary and
                                                      // SetSummary.
                                                      return VtProps(
                                                          VtProp<&TSession::FDescription>("Description")
                                                              .StoredIf<&TSession::DescriptionStored>(),
                                                          VtProp<&TSession::FMergeSide>("MergeSide", MergeSideInfo)
                                                              .Default(msOutput)
                                                              .StoredIf<&TSession::MergeSideStored>(),
                                                          VtProp<&TSession::FRules>("Rules"),
                                                          VtProp<&TSession::FState>("State"));
                                                    }),
                                                    TSessionClassInfo()};

// Class must be the record of the class being built, because virtual calls made during this
// constructor don't reach the derived class yet.
TSession::TSession(const TSessionClassRec& Class, TVtPersistent* AOwner)
    : TVtPersistentOf(AOwner), FDescription(std::make_unique<TVtStringList>())
{
  RegisterStrList(*FDescription);
  std::unique_ptr<TVtPersistent> rules = Class.RulesClass()->Create(this);
  // The cast relies on the record's rules class deriving from TSessionRules; the state cast below
  // relies on TSessionState in the same way.
  FRules.reset(static_cast<TSessionRules*>(rules.release()));
  // StateClass is null by default in the class info, so a kind that forgets to set it fails here
  // by name instead of through a null pointer.
  if (!Class.StateClass()) throw EVtException(Format("%s has no state class", {std::string(Class.ClassName)}));
  std::unique_ptr<TVtPersistent> state = Class.StateClass()->Create(this);
  FState.reset(static_cast<TSessionState*>(state.release()));
}

// Defined here, where TVtStringList is a complete type, as its unique_ptr needs for deletion.
TSession::~TSession() = default;

TJobContext* TSession::GetJobContexts(int /*Index*/) const { return nullptr; }

bool TSession::MergeSideStored() const { return !FDefaultsMode && Verb() == verbMerge; }

void TSession::CaptionChanged()
{
  // Cleared before the handler runs, so ProcessChanges does not deliver the same caption change
  // again.
  FCaptionPending = false;
  if (OnCaptionChanged) OnCaptionChanged(this);
}

// Leaves FIsDefault and FDefaultsMode alone; Close resets those as well. No caption event is
// raised.
void TSession::ClearIdentity()
{
  FIsShared = false;
  FLastModifiedText.clear();
  FLocked = false;
  FLongName.clear();
  FNeedsDeleted = false;
  FNeedsReopen = false;
  FSummary.clear();
}

// Rules, state and description keep their values, so a caller that wants a fresh session must load
// afterwards, as Open, New and OpenDefault do.
void TSession::Close()
{
  FDefaultsMode = false;
  FIsDefault = false;
  ClearIdentity();
}

// Delivers the caption change that ModifiedChanged only noted down.
void TSession::ProcessChanges()
{
  if (FCaptionPending) CaptionChanged();
  PropsChanged();
}

namespace {

// A long name that Save may write under: folder names and the session's own
// name, none empty or holding a control character, and not the shared file's.
bool SessionsValidSaveName(std::string_view LongName)
{
  if (LongName.empty()) return false;
  std::size_t start = 0;
  for (;;) {
    // With "Work#2Diff" the parts are "Work" and "Diff" and the name passes. "Work#2" leaves an
    // empty last part and fails. A leading #3 is itself a control character, which keeps shared
    // names out.
    const std::size_t end = LongName.find(SessionNameSep, start);
    const std::string_view part = LongName.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.empty() || SessionNameHasControlChar(part)) return false;
    if (end == std::string_view::npos) return true;
    start = end + 1;
  }
}

// The display text of a node's last-modified time; empty when it has none.
std::string SessionsLastModifiedText(const TSessionManager& Manager, const TVtXMLElement* Node)
{
  const TDateTime time = Node ? Manager.GetLastModified(Node) : 0;
  return IsNilTime(time) ? std::string() : VtDateTimeToStr(time);
}

}  // namespace

// Returns false without touching the session when it is of an edit or patch kind, is empty or
// temporary, or when the manager keeps no auto-saved sessions.
bool TSession::AutoSave()
{
  const TSessionVerb verb = Verb();
  if (verb == verbEdit || verb == verbPatch || DvSolo.load() || GetIsEmpty()) return false;
  TSessionManager& manager = SessionManager();
  if (manager.AutoSavedCapacity() == 0 || GetIsTemp()) return false;
  {
    std::scoped_lock lock(manager);
    manager.AutoSaveEx(*this);
    // The session is unnamed from here on, so a later Save without a name makes a new one instead
    // of writing to the old node.
    ClearIdentity();
  }
  SetModified(false);
  manager.Save();
  return true;
}

void TSession::Open(TVtXMLElement* Node)
{
  TSessionManager& manager = SessionManager();
  {
    std::scoped_lock lock(manager);
    Close();
    FLastModifiedText = SessionsLastModifiedText(manager, Node);
    // An auto-saved session takes no name, lock or shared mark from its node. It therefore opens
    // unnamed, and saving it creates a separate session.
    if (manager.GetFolderNode(Node) != manager.AutoSavedFolderNode(false)) {
      FIsShared = manager.GetIsShared(Node);
      FLocked = manager.GetLocked(Node);
      FLongName = manager.GetLongNames(Node);
    }
    LoadEx(Node);
    if (!FIsShared) {
      FSummary = manager.GetSummary(Node);
      // The field was set directly, so only the closing half of the change notice is sent, to let
      // listeners show the summary.
      if (!FSummary.empty()) PropChanging(ipSummary, false);
    }
  }
  // Comes last, so that changes made by loading don't count as the user's edits.
  SetModified(false);
}

void TSession::LoadClassDefaults()
{
  TSessionManager& manager = SessionManager();
  std::scoped_lock lock(manager);
  // With false the defaults node is only looked up, not created.
  LoadEx(manager.DefaultNode(ClassName(), false));
}

void TSession::New(TVtXMLElement* FolderNode)
{
  TSessionManager& manager = SessionManager();
  {
    std::scoped_lock lock(manager);
    Close();
    if (FolderNode) {
      const std::string folder = manager.GetLongNames(FolderNode);
      // The trailing separator stores the folder while the session's own name stays empty: "Work"
      // gives "Work#2". GetUnnamed is still true, and Save appends the name.
      if (!folder.empty()) FLongName = folder + SessionNameSep;
    }
    LoadEx(manager.DefaultNode(ClassName(), false));
  }
  SetModified(false);
}

void TSession::OpenDefault(bool Factory)
{
  Close();
  // Both flags must be set after Close, which resets them.
  FDefaultsMode = true;
  FIsDefault = true;
  LoadEx(nullptr);
  if (!Factory) LoadClassDefaults();
  SetModified(false);
}

// Takes no lock itself; SaveState and SetSummary call it with the manager's lock held. The
// defaults test comes first because a defaults session normally has no name.
TVtXMLElement* TSession::GetNode() const
{
  TSessionManager& manager = SessionManager();
  if (FIsDefault) return manager.DefaultNode(ClassName(), false);
  if (GetUnnamed()) return nullptr;
  return manager.NodeOf(ClassName(), FLongName, false);
}

// Picks or checks the name, writes the node under the lock, then notifies once the lock is
// released. A defaults session saved without a name goes to the class's defaults node.
void TSession::Save(const std::string& Name)
{
  TSessionManager& manager = SessionManager();
  // The node, its time and its summary reach the file in one write.
  TDvSettingsUpdate update(manager);
  if (!Name.empty()) {
    // Checked before any field changes, so a refused name leaves the session as it was.
    if (!SessionsValidSaveName(Name))
      throw EVtException(Format(VtLoadResString(SSessionBadName), {VtUtf8Escaped(Name)}));
    // A given name turns a defaults or shared session into an ordinary one. FIsShared has to be
    // cleared before the read-only test below, which would otherwise refuse the save.
    FDefaultsMode = false;
    FIsDefault = false;
    FIsShared = false;
    FLongName = Name;
  }
  // A session of the shared file is never written back.
  if (!FIsDefault && (FIsShared || (!FLongName.empty() && FLongName.front() == SessionSharedPrefix)))
    throw EVtException(VtLoadResString(SSessionSharedReadOnly));
  {
    std::scoped_lock lock(manager);
    if (!FIsDefault && GetUnnamed()) {
      TVtXMLElement* folder = manager.GetRoot();
      if (!FLongName.empty()) {
        // The shared test above has ruled out a lone #3, so a non-empty long name without an own
        // name ends in the separator. Dropping that last character turns "Work#2" into the folder
        // name "Work".
        folder = manager.NodeOf(SessionFolderClassName, FLongName.substr(0, FLongName.size() - 1), true);
        if (!folder) throw EVtException(Format(VtLoadResString(SSessionBadName), {VtUtf8Escaped(FLongName)}));
      }
      // With the automatic name "a.txt", "Work#2" becomes "Work#2a.txt"; a session in the root
      // gets just "a.txt".
      FLongName += manager.ShortNameUnique(ClassName(), GetAutoShortName(), folder);
    }
    if (FIsDefault) {
      SaveEx(manager.DefaultNode(ClassName(), true), false);
      manager.DefaultFolderCleanup();
    } else {
      TVtXMLElement* node = manager.NodeOf(ClassName(), FLongName, true);
      if (!node) throw EVtException(Format(VtLoadResString(SSessionBadName), {VtUtf8Escaped(FLongName)}));
      // Read again because a new name may point to a node that already exists and has a lock of
      // its own.
      FLocked = manager.GetLocked(node);
      SaveEx(node, false);
      // Writing may have rebuilt the node; look it up again.
      node = manager.NodeOf(ClassName(), FLongName, true);
      manager.SetLastModified(node, VtNow());
      // Read back from the node, so the text matches what Open would show.
      FLastModifiedText = SessionsLastModifiedText(manager, node);
      manager.SetSummary(node, FSummary);
    }
  }
  SetModified(false);
  if (FIsDefault) manager.SetDefaultNeedsReopen(ClassName());
  else manager.SetNeedsReopen(ClassName(), FLongName);
  // Reset after the manager was told, so that a notice reaching this session about its own save
  // does not remain set.
  FNeedsDeleted = false;
  FNeedsReopen = false;
  CaptionChanged();
  manager.Changed();
}

// Writes the current settings as the class's defaults while the session keeps its name, node and
// modified flag.
void TSession::SaveAsDefault()
{
  TSessionManager& manager = SessionManager();
  TDvSettingsUpdate update(manager);
  {
    std::scoped_lock lock(manager);
    {
      // Defaults mode keeps Description and MergeSide out of the node. The scope guard restores
      // the old mode even when SaveEx throws.
      const bool wasDefaults = std::exchange(FDefaultsMode, true);
      const auto defaults = VtOnScopeExit([&] { FDefaultsMode = wasDefaults; });
      SaveEx(manager.DefaultNode(ClassName(), true), false);
    }
    manager.DefaultFolderCleanup();
  }
  manager.SetDefaultNeedsReopen(ClassName());
  manager.Changed();
}

// Writes only the State object, leaving rules and the last-modified time alone. An unnamed session
// stores its state in the class's defaults, a named one in its own node.
void TSession::SaveState()
{
  TSessionManager& manager = SessionManager();
  {
    std::scoped_lock lock(manager);
    if (GetUnnamed()) {
      {
        const bool wasDefaults = std::exchange(FDefaultsMode, true);
        const auto defaults = VtOnScopeExit([&] { FDefaultsMode = wasDefaults; });
        TVtSettingsFiler filer(manager.DefaultNode(ClassName(), true));
        filer.WriteObj("State", *FState);
      }
      manager.DefaultFolderCleanup();
    } else {
      TVtXMLElement* node = FIsShared || FLocked ? nullptr : GetNode();
      // For a shared, locked or vanished node the state stays marked modified and no change is
      // announced.
      if (!node) return;
      TVtSettingsFiler filer(node);
      filer.WriteObj("State", *FState);
    }
  }
  FState->SetModified(false);
  manager.Changed();
}

void TSession::SetSummary(const std::string& Value)
{
  if (FDefaultsMode || FIsShared) return;
  // Notices go out only for a real change, but the node below is written either way.
  if (Value != FSummary) {
    PropChanging(ipSummary, true);
    FSummary = Value;
    PropChanging(ipSummary, false);
  }
  TSessionManager& manager = SessionManager();
  std::scoped_lock lock(manager);
  // A named session's summary is stored at once, without Save. An unnamed one has no node, so the
  // text waits in FSummary until Save writes it.
  if (TVtXMLElement* node = GetNode()) manager.SetSummary(node, FSummary);
}

void TSession::SaveDummy(TVtXMLElement* Node) const
{
  TVtPersistentOf::SaveDummy(Node);
  // Defaults nodes carry no time, lock or summary, so nothing more is written in defaults mode.
  if (FDefaultsMode) return;
  TVtSettingsFiler filer(Node);
  filer.WriteStr("LastModified", DateTimeToDigitStr(VtDummyTime()), "");
  filer.WriteBool("Locked", true, false);
  if (Verb() == verbSync) filer.WriteStr("Summary", "Dummy", "");
}


// Only notes that the caption needs its star; ProcessChanges raises the event. Becoming unmodified
// sets nothing, and Save raises the event itself.
void TSession::ModifiedChanged()
{
  TVtPersistentOf::ModifiedChanged();
  if (!GetUnnamed() && Modified()) FCaptionPending = true;
}

void TSession::PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging)
{
  TVtPersistentOf::PropChangingEx(Path, AChanging);
  // Listeners hear of a change only once it is done, not when it is announced.
  if (!AChanging) PropChanged(Path);
}

// Identifies an owned object by its address; anything else is left to the base class.
std::int32_t TSession::PropIndexOf(const void* Child) const
{
  if (Child == FDescription.get()) return ipDescription;
  if (Child == FRules.get()) return ipRules;
  if (Child == FState.get()) return ipState;
  return TVtPersistentOf::PropIndexOf(Child);
}

bool TSession::PropModified(std::int32_t Index) const
{
  // State and summary have their own ways to the store, SaveState and SetSummary, so changing them
  // does not mark the session modified.
  if (Index == ipState || Index == ipSummary) return false;
  return TVtPersistentOf::PropModified(Index);
}

// Null contexts are skipped and do not count, so a kind may report a count and still give false
// here.
bool TSession::Cancel()
{
  bool result = false;
  for (int i = 0; i < GetJobContextCount(); ++i)
    if (TJobContext* context = GetJobContexts(i)) {
      context->Cancel();
      result = true;
    }
  return result;
}

bool TSession::CancelAndWaitFor()
{
  // Every context is cancelled before the first wait, so they can wind down side by side. With
  // none there is nothing to wait for, and no event is raised.
  const bool result = Cancel();
  if (!result) return false;
  FCancelling = true;
  if (OnCancellingChanged) OnCancellingChanged(this);
  // The destructor clears the flag and raises the closing event even when the wait throws.
  struct TEndCancelling {
    TSession* Session;
    ~TEndCancelling()
    {
      Session->FCancelling = false;
      if (Session->OnCancellingChanged) Session->OnCancellingChanged(Session);
    }
  } endCancelling{this};
  WaitForBad();
  return result;
}

void TSession::WaitFor2()
{
  for (int i = 0; i < GetJobContextCount(); ++i)
    if (TJobContext* context = GetJobContexts(i)) context->WaitFor2();
}

void TSession::WaitForBad()
{
  for (int i = 0; i < GetJobContextCount(); ++i)
    if (TJobContext* context = GetJobContexts(i)) context->WaitForBad();
}

std::string TSession::GetCaption() const
{
  std::string result = ExtractSessionName(FLongName);
  return result.empty() ? GetAutoShortName() : result;
}

std::string TSession::GetAutoShortName() const
{
  // The kind is asked for a name only when some side has a spec. An empty session is "New
  // Document" for the text editor, else "New " and the class title.
  if (!GetIsEmpty()) return GetAutoShortNameEx();
  if (TextEditSessionClass && SessionClass() == TextEditSessionClass) return VtLoadResString(SNewDocument);
  return Format(VtLoadResString(SNewSession), {ClassTitle()});
}

std::string TSession::GetModifiedCaption() const
{
  // The star shows for a named session with changed settings, or for unsaved content whether the
  // session is named or not.
  return (!GetUnnamed() && Modified()) || GetNeedsSave() ? "*" : "";
}

bool TSession::GetUnnamed() const { return ExtractSessionName(FLongName).empty(); }

// The class name must match exactly, while the long name is compared without regard to case.
bool TSession::GetIsOpened(std::string_view AClassName, std::string_view ALongName) const
{
  return ClassName() == AClassName && VtAnsiSameText(FLongName, ALongName);
}

bool TSession::GetIsTempEx(const std::string& TempPath, IVfsEntry* Entry, const std::string& Spec)
{
  // A spec with a scheme ("reg:\\...", a URL other than "file://") is no local
  // path: normalised, it would be taken relative to the working folder.
  if (const std::string scheme = VtExtractURLScheme(Spec); !Entry && !scheme.empty() && scheme != "file") return false;
  const std::string path = Entry ? EntryToSpec(Entry) : VtNormalizeFilename(Spec, false);
  std::string temp = VtNormalizeFilename(TempPath, false);
  // An empty temp would count as the start of every path.
  if (temp.empty() || path.empty()) return false;
  // Whole components: "/tmpx/a" does not lie in "/tmp".
  while (temp.size() > 1 && temp.back() == '/') temp.pop_back();
  // For temp "/tmp", "/tmp/a" passes here and has a slash at index 4, so it lies inside; "/tmpx/a"
  // passes too but has an "x" there. The folder itself counts as inside. The root needs its own
  // case, since its slash is already part of the prefix.
  if (path.compare(0, temp.size(), temp) != 0) return false;
  return path.size() == temp.size() || temp == "/" || path[temp.size()] == '/';
}

// Reading clears the flag, so each notice is acted on once; the same holds for the reopen flag.
bool TSession::GetNeedsDeletedReset() { return std::exchange(FNeedsDeleted, false); }
bool TSession::GetNeedsReopenReset() { return std::exchange(FNeedsReopen, false); }

void TSession::SetNeedsDeleted()
{
  // A shared session loses its name, since it can't be saved back under it. An ordinary one keeps
  // its long name, and saving creates the node anew.
  if (FIsShared) {
    FIsShared = false;
    FLongName.clear();
    CaptionChanged();
  }
  if (FLocked) {
    FLocked = false;
    CaptionChanged();
  }
  FNeedsDeleted = true;
  FNeedsReopen = false;
}

// The two notices exclude each other, and the later one wins.
void TSession::SetNeedsReopen()
{
  FNeedsDeleted = false;
  FNeedsReopen = true;
}

void TSession::SetMergeSide(TMergeSide Value)
{
  // Kinds that do not merge ignore the call, in line with MergeSideStored, which writes the side
  // only for merges.
  if (Verb() != verbMerge || Value == FMergeSide) return;
  PropChanging(ipMergeSide, true);
  FMergeSide = Value;
  PropChanging(ipMergeSide, false);
}

void TSession::Updating(bool ABegin)
{
  if (OnUpdating) OnUpdating(this, ABegin);
}

void TSession::PropChanged(std::int32_t Index) { PropChanged(TVtIntegerDynArray{Index}); }

void TSession::PropChanged(const TVtIntegerDynArray& Indices)
{
  if (OnPropChanged) OnPropChanged(this, Indices);
}

void TSession::PropsChanged()
{
  if (OnPropsChanged) OnPropsChanged(this);
}

// ---------------------------------------------------------------------------
// Unit procedures

bool IsPatchSpec(std::string_view Spec)
{
  const std::string ext = DvExtractFileExt(Spec);
  return ext == ".diff" || ext == ".patch";
}

bool IsRegSpec(std::string_view Spec)
{
  constexpr std::string_view prefix = "reg:\\\\";
  return Spec.size() >= prefix.size() && VtAsciiSameText(Spec.substr(0, prefix.size()), prefix);
}

bool IsClipSpec(const std::string& Spec)
{
  // The pseudo-specs are compared exactly, letter case included, unlike the prefix in IsRegSpec.
  return Spec == "clipboard://" || Spec == "pipe://" || Spec == "stdin://" || VtIsPipe(Spec);
}

void RaiseClipError(std::string_view Spec)
{
  if (Spec == "clipboard://") throw EVtException(VtLoadResString(SUnsupportedClipboard));
  if (Spec == "stdin://") throw EVtException(VtLoadResString(SUnsupportedStdin));
  // Anything not named above is reported as a pipe, so call this only for specs that IsClipSpec
  // accepts.
  throw EVtException(VtLoadResString(SUnsupportedPipe));
}

// "#3Work#2Diff" and "#3Diff" both give "Diff", while "Work#2" gives an empty name.
std::string ExtractSessionName(std::string_view LongName)
{
  const std::size_t pos = LongName.rfind(SessionNameSep);
  if (pos != std::string_view::npos) return std::string(LongName.substr(pos + 1));
  if (!LongName.empty() && LongName.front() == SessionSharedPrefix) return std::string(LongName.substr(1));
  return std::string(LongName);
}

// Nested folders stay joined: "#3A#2B#2C" gives "A#2B".
std::string ExtractSessionFolder(std::string_view LongName)
{
  const std::size_t pos = LongName.rfind(SessionNameSep);
  if (pos == std::string_view::npos) return {};
  std::string_view folder = LongName.substr(0, pos);
  if (!folder.empty() && folder.front() == SessionSharedPrefix) folder.remove_prefix(1);
  return std::string(folder);
}

std::string ExtractShortSpec(std::string_view Spec)
{
  std::string host;
  std::string path;
  bool parsed = false;
  if (DvIsProfileSpec(Spec)) parsed = DvParseProfileSpec(Spec, &host, &path);
  else parsed = VtParseURL(Spec, nullptr, nullptr, nullptr, &host, nullptr, &path);
  // A spec that does not parse is shown by its file name, or whole when it has none.
  if (!parsed) {
    std::string name = DvExtractVcsFileName(Spec);
    return name.empty() ? std::string(Spec) : name;
  }
  // Without a path only the host is left to show. A path that yields no file name is shown whole.
  if (path.empty()) return host;
  std::string name = VtExtractFileName(path);
  return name.empty() ? path : name;
}

// One matching spec is enough.
bool SpecsAreArchives(const TStringList& Specs)
{
  TVtFileMaskSet masks(VfsArchiveMasks());
  for (int i = 0; i < Specs.Count(); ++i)
    if (masks.Matches(DvExtractVcsBasePath(Specs.Strings(i)))) return true;
  return false;
}

bool SpecsAreDirs(const TStringList& Specs)
{
  bool anySpec = false;
  // Stops at the first non-empty spec. A list that is empty or holds only empty specs counts as
  // folders.
  for (int i = 0; i < Specs.Count() && !anySpec; ++i) anySpec = !Specs.Strings(i).empty();
  return !anySpec || SpecsAreArchives(Specs) || VtSpecsAreDirs(Specs);
}

bool SessionNameHasControlChar(std::string_view Name)
{
  for (char c : Name)
    if (static_cast<unsigned char>(c) < 0x20 || c == '\x7f') return true;
  return false;
}
