// Comparison sessions: the abstract base of every comparison kind, its rules
// and view state, the registered session classes and the small spec routines
// that decide which kind of session a set of specs opens.
//
// A session kind is a class derived (directly or through TDirBaseSession and
// the file sessions) from TSession. Its class reference is its class record,
// a TSessionClassRec: the persistence record plus the class functions
// (captions, titles, noun, verb, images, rules and state classes, supported
// sides). A kind declares it like any settings class and hands its record to
// TSession's constructor, which makes the kind's rules and state from it:
//
//   class TMyCompareSession : public TVtPersistentOf<TMyCompareSession, TSession> {
//   public:
//     static const TSessionClassRec ClassRec;
//     explicit TMyCompareSession(TVtPersistent* AOwner = nullptr) : TVtPersistentOf(ClassRec, AOwner) {}
//     ... the abstract operations ...
//   };
//
//   constinit const TSessionClassRec TMyCompareSession::ClassRec{
//       VtClassRecInit<TMyCompareSession>("TMyCompareSession"),
//       TSessionClassInfo().SetCaption(SMyCaption).SetTitleEn("My Compare")
//           .SetStateClass(&TMyState::ClassRec).SetDirSides({dsLeft, dsRight})};
//   const TSessionClassRegistration<TMyCompareSession> MyCompareSessionRegistration;
//
// A kind that others derive from also inherits TSession's constructor
// (using TVtPersistentOf::TVtPersistentOf;) so that its subclasses pass their
// own record.
//
// Saved sessions live in the session manager's store (DvSessionManager). A
// session's long name is its folder names and its own name joined by #2,
// prefixed by #3 when the node lies in the shared sessions file. Sessions
// live on the main thread; every read or write of a saved node happens under
// the manager's lock.
#pragma once

#include "DvFileMods.h"
#include "VtClasses.h"
#include "VtPersistent.h"
#include "VtStrProcs.h"

#include "VfsMain.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class TComponent;
struct TFileFormatClassRec;
struct TSessionClassRec;
class TJobContext;
class TStringList;
class TVtStringList;
class TVtXMLElement;
class TSession;
class TDirBaseSession;
class TFileContent;
class TFileSession;

// The class reference of a file content kind: a factory that makes the
// content of one side of Session (FileContentClass<T>(), DvFileContent.h).
using TFileContentClass = std::unique_ptr<TFileContent> (*)(TFileSession& Session);

// ---------------------------------------------------------------------------
// Sides, nouns and verbs

// The side a merge writes to.
enum TMergeSide : std::uint8_t { msLeft, msRight, msOutput };
inline constexpr std::string_view MergeSideNames[] = {"msLeft", "msRight", "msOutput"};
inline constexpr TVtEnumTypeInfo MergeSideInfo{"TMergeSide", MergeSideNames};

// What a session class compares.
enum TSessionNoun : std::uint8_t { nounHex, nounOther, nounPix, nounReg, nounTable, nounText, nounXML };
// What a session class does.
enum TSessionVerb : std::uint8_t { verbCompare, verbEdit, verbMerge, verbPatch, verbSync };

// The four sides of a folder comparison, numbered like TVtSide.
enum TDirSide : std::uint8_t { dsLeft, dsRight, dsCenter, dsOutput };
using TDirSides = TVtSet<TDirSide>;
using TFileSides = TVtSet<TFileSide>;

inline constexpr TDirSide MergeToDirSide[] = {dsLeft, dsRight, dsOutput};

inline constexpr TVtResourceString SNewDocument{"dvsessions.snewdocument", "New Document"};
inline constexpr TVtResourceString SNewSession{"dvsessions.snewsession", "New %s"};
inline constexpr TVtResourceString SUnsupportedClipboard{"dvsessions.sunsupportedclipboard", "Unsupported Clipboard"};
inline constexpr TVtResourceString SUnsupportedStdin{"dvsessions.sunsupportedstdin", "Unsupported Stdin"};
inline constexpr TVtResourceString SUnsupportedPipe{"dvsessions.sunsupportedpipe", "Unsupported Pipe"};
inline constexpr TVtResourceString SSessionBadName{"dvsessions.ssessionbadname",
                                                   "A session cannot be saved under the name \"%s\"."};
inline constexpr TVtResourceString SSessionSharedReadOnly{
    "dvsessions.ssessionsharedreadonly", "A shared session is saved only under a name of your own."};

// ---------------------------------------------------------------------------
// Rules and view state

// The base of every kind's rules.
class TSessionRules : public TVtPersistentOf<TSessionRules, TVtPersistentParent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  // Exchanges the left and right settings; nothing here.
  virtual void Swap() {}
};

// Rules without settings of their own.
class TBasicSessionRules : public TVtPersistentOf<TBasicSessionRules, TSessionRules> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

// The base of every kind's per-session view state.
class TSessionState : public TVtPersistentOf<TSessionState, TVtPersistentParent> {
public:
  static const TVtPersistentClassRec ClassRec;
  explicit TSessionState(TVtPersistent* AOwner = nullptr);

  enum : std::int32_t { ipInsigIgnored = 1, ipSameModIgnored = 3 };

  // Unimportant differences are shown as same (stored).
  bool InsigIgnored() const { return Bools(ipInsigIgnored); }
  void SetInsigIgnored(bool Value) { SetBools(ipInsigIgnored, Value); }
  // Items with the same modification are ignored (run time only).
  bool SameModIgnored() const { return Bools(ipSameModIgnored); }
  void SetSameModIgnored(bool Value) { SetBools(ipSameModIgnored, Value); }

  // Exchanges the left and right state; nothing here.
  virtual void Swap() {}
};

// ---------------------------------------------------------------------------
// Session class records

// The class functions of a session class, given as values. Captions are
// resource strings (translated when read); TitleEn stays English.
struct TSessionClassInfo {
  TVtResourceString Caption{nullptr, nullptr};       // menu caption, may hold an ampersand
  TVtResourceString LongHint{nullptr, nullptr};      // empty by default
  TVtResourceString ShortCaption{nullptr, nullptr};  // empty by default
  std::string_view TitleEn;                          // English title, untranslated
  std::int32_t HomeImageIndex = -1;
  std::int32_t ImageIndex = -1;
  TSessionNoun Noun = nounOther;
  TVtPersistentClass RulesClass = &TSessionRules::ClassRec;
  TVtPersistentClass StateClass = nullptr;  // set by every concrete kind
  TDirSides DirSides{};                     // the folder sides the class supports
  TFileSides FileSides{};                   // the file sides the class supports
  // Unset: verbMerge when the output side is supported, else verbCompare.
  std::optional<TSessionVerb> Verb;
  // File kinds: the class of their sides' formats, and the kinds a quick
  // compare or merge of the same files opens (nullptr: none).
  const TFileFormatClassRec* FormatClass = nullptr;
  const TSessionClassRec* CompareSessionClass = nullptr;
  const TSessionClassRec* MergeSessionClass = nullptr;
  // File kinds: the contents of the input sides (nullptr: plain
  // TFileContent) and of the output side (nullptr: none), and the sides a
  // user may edit (unset: the output side when it is supported).
  TFileContentClass ContentClass = nullptr;
  TFileContentClass OutContentClass = nullptr;
  std::optional<TFileSides> EditSides;
  // The report-state class of the kind's reports (nullptr: none).
  TVtPersistentClass ReportStateClass = nullptr;

  // Chained setters for class record definitions:
  //   TSessionClassInfo().SetCaption(SMyCaption).SetTitleEn("My Compare").SetStateClass(...)
#define DV_SESSION_INFO_SETTER(Name, Type)          \
  constexpr TSessionClassInfo Set##Name(Type Value) const \
  {                                                 \
    TSessionClassInfo result = *this;               \
    result.Name = Value;                            \
    return result;                                  \
  }
  DV_SESSION_INFO_SETTER(Caption, TVtResourceString)
  DV_SESSION_INFO_SETTER(LongHint, TVtResourceString)
  DV_SESSION_INFO_SETTER(ShortCaption, TVtResourceString)
  DV_SESSION_INFO_SETTER(TitleEn, std::string_view)
  DV_SESSION_INFO_SETTER(HomeImageIndex, std::int32_t)
  DV_SESSION_INFO_SETTER(ImageIndex, std::int32_t)
  DV_SESSION_INFO_SETTER(Noun, TSessionNoun)
  DV_SESSION_INFO_SETTER(RulesClass, TVtPersistentClass)
  DV_SESSION_INFO_SETTER(StateClass, TVtPersistentClass)
  DV_SESSION_INFO_SETTER(DirSides, TDirSides)
  DV_SESSION_INFO_SETTER(FileSides, TFileSides)
  DV_SESSION_INFO_SETTER(Verb, TSessionVerb)
  DV_SESSION_INFO_SETTER(FormatClass, const TFileFormatClassRec*)
  DV_SESSION_INFO_SETTER(CompareSessionClass, const TSessionClassRec*)
  DV_SESSION_INFO_SETTER(MergeSessionClass, const TSessionClassRec*)
  DV_SESSION_INFO_SETTER(ContentClass, TFileContentClass)
  DV_SESSION_INFO_SETTER(OutContentClass, TFileContentClass)
  DV_SESSION_INFO_SETTER(EditSides, TFileSides)
  DV_SESSION_INFO_SETTER(ReportStateClass, TVtPersistentClass)
#undef DV_SESSION_INFO_SETTER
};

// The class reference of a session kind: its persistence record and its
// class functions.
struct TSessionClassRec : TVtPersistentClassRec {
  constexpr TSessionClassRec(const TVtPersistentClassRecInit& Init, const TSessionClassInfo& AInfo)
      : TVtPersistentClassRec(Init), Info(AInfo)
  {}

  TSessionClassInfo Info;

  std::string ClassCaption() const;
  std::string ClassLongHint() const;
  std::string ClassShortCaption() const;
  std::string ClassTitleEn() const { return std::string(Info.TitleEn); }
  std::int32_t HomeImageIndex() const { return Info.HomeImageIndex; }
  std::int32_t ImageIndex() const { return Info.ImageIndex; }
  TSessionNoun Noun() const { return Info.Noun; }
  TVtPersistentClass RulesClass() const { return Info.RulesClass; }
  TVtPersistentClass StateClass() const { return Info.StateClass; }
  bool Supports(TDirSide Side) const { return Info.DirSides.Contains(Side); }
  bool Supports(TFileSide Side) const { return Info.FileSides.Contains(Side); }
  TSessionVerb Verb() const;
  const TFileFormatClassRec* FormatClass() const { return Info.FormatClass; }
  const TSessionClassRec* CompareSessionClass() const { return Info.CompareSessionClass; }
  const TSessionClassRec* MergeSessionClass() const { return Info.MergeSessionClass; }
  TFileContentClass ContentClass() const { return Info.ContentClass; }
  TFileContentClass OutContentClass() const { return Info.OutContentClass; }
  // EditSides, or the output side when supported.
  bool SupportsEditing(TFileSide Side) const;
  // The class name without its first letter and without the first
  // "Session": TTextCompareSession gives "TextCompare".
  std::string ClassId() const;
  // ClassCaption without its ampersand.
  std::string ClassTitle() const;

  // A new session of this class; raises EVtException for an abstract class.
  std::unique_ptr<TSession> CreateSession() const;
};
using TSessionClass = const TSessionClassRec*;
using TDirBaseSessionClass = const TSessionClassRec*;

// The registered session classes.
class TSessionClassList {
public:
  void Add(TSessionClass Class);
  // Searches from the last class to the first, class names compared without
  // regard to case; Index is -1 when none matches.
  bool Find(std::string_view ClassName, int& Index) const;
  TSessionClass Items(int Index) const;
  int Count() const { return FCount; }

private:
  std::vector<TSessionClass> FItems;  // grows to max(2 * count, 10)
  int FCount = 0;
};

// The process-wide list, made on first use.
TSessionClassList& GetSessionClasses();

// Registers session class T from a namespace-scope object of its source file.
template <typename T>
struct TSessionClassRegistration {
  explicit TSessionClassRegistration(TSessionClassList& List = GetSessionClasses()) { List.Add(&T::ClassRec); }
};

// The classes of the comparison kinds, set by the kinds when they are built;
// nullptr otherwise (the registry, version and XML kinds stay empty).
extern TSessionClass DirCompareSessionClass;
extern TSessionClass DirMergeSessionClass;
extern TSessionClass DirSyncSessionClass;
extern TSessionClass TextCompareSessionClass;
extern TSessionClass TextEditSessionClass;
extern TSessionClass TextMergeSessionClass;
extern TSessionClass TextPatchSessionClass;
extern TSessionClass HexCompareSessionClass;
extern TSessionClass MediaCompareSessionClass;
extern TSessionClass PixCompareSessionClass;
extern TSessionClass RegCompareSessionClass;
extern TSessionClass TableCompareSessionClass;
extern TSessionClass VerCompareSessionClass;
extern TSessionClass XmlCompareSessionClass;
extern TSessionClass ExternalCompareSessionClass;
extern TSessionClass ExternalMergeSessionClass;

// ---------------------------------------------------------------------------
// Entries of the virtual file system, as sessions hold them: a counted
// reference of the file system's own.

using TDvEntryRef = IVfsEntryRef;

// ---------------------------------------------------------------------------
// A folder comparison to open: filled by the shell and the views, read by the
// folder kinds. Arrays run over the four sides.

struct TDirSessionData {
  std::uint64_t LauncherId = 0;                // the launcher waiting for the result, or 0
  std::array<TDvEntryRef, 4> BaseEntries;      // base entries of a comparison opened from another
  TDirBaseSession* BaseSession = nullptr;      // the folder session it is opened from
  std::array<TDvEntryRef, 4> Entries;
  std::array<TDvEntryRef, 4> SelectEntries;    // items the view selects once loaded
  bool ExpandAll = false;
  std::string Filters;
  bool Grouped = false;
  std::array<bool, 4> ReadOnly{};
  TDirBaseSessionClass SessionClass = nullptr;
  std::array<std::string, 4> Specs;
  std::array<std::string, 4> Titles;
  std::array<std::string, 4> VcsSpecs;
};

// ---------------------------------------------------------------------------
// Sessions

// OnPropChanged: the sender and the index path of the changed property.
using TSessionPropChangedEvent = TVtMethodEvent<const TVtIntegerDynArray&>;
// OnUpdating: True at the start of a bulk update, False at its end.
using TSessionUpdatingEvent = TVtMethodEvent<bool>;

class TSession : public TVtPersistentOf<TSession, TVtPersistentParentEx> {
public:
  static const TSessionClassRec ClassRec;

  // The property index space; subclasses continue from ipSessionLast + 1.
  enum : std::int32_t { ipMergeSide, ipRules, ipDescription, ipState, ipSummary, ipSessionLast = ipSummary };

  ~TSession() override;

  // --- class functions (read from the class record) ---
  TSessionClass SessionClass() const { return static_cast<TSessionClass>(ClassType()); }
  std::string ClassCaption() const { return SessionClass()->ClassCaption(); }
  std::string ClassLongHint() const { return SessionClass()->ClassLongHint(); }
  std::string ClassShortCaption() const { return SessionClass()->ClassShortCaption(); }
  std::string ClassTitleEn() const { return SessionClass()->ClassTitleEn(); }
  std::string ClassTitle() const { return SessionClass()->ClassTitle(); }
  std::string ClassId() const { return SessionClass()->ClassId(); }
  std::int32_t HomeImageIndex() const { return SessionClass()->HomeImageIndex(); }
  std::int32_t ImageIndex() const { return SessionClass()->ImageIndex(); }
  TSessionNoun Noun() const { return SessionClass()->Noun(); }
  TVtPersistentClass RulesClass() const { return SessionClass()->RulesClass(); }
  TVtPersistentClass StateClass() const { return SessionClass()->StateClass(); }
  bool Supports(TDirSide Side) const { return SessionClass()->Supports(Side); }
  bool Supports(TFileSide Side) const { return SessionClass()->Supports(Side); }
  TSessionVerb Verb() const { return SessionClass()->Verb(); }

  // --- virtual operations ---
  // The short name derived from the content (its file names, for example).
  virtual std::string GetAutoShortNameEx() const = 0;
  // No side has a spec.
  virtual bool GetIsEmpty() const = 0;
  // A side lies in the temporary folder.
  virtual bool GetIsTemp() const = 0;
  virtual int GetJobContextCount() const { return 0; }
  virtual TJobContext* GetJobContexts(int Index) const;
  // A side has unsaved content.
  virtual bool GetNeedsSave() const { return false; }
  // Saves the session among the auto-saved ones; true when it did.
  virtual bool AutoSave();
  virtual void CaptionChanged();
  // Forgets the saved identity.
  virtual void Close();
  // Loads from a saved-session node.
  virtual void Open(TVtXMLElement* Node);
  virtual void ProcessChanges();
  // Saves under Name (empty: the current name, or an automatic unique one).
  virtual void Save(const std::string& Name);
  virtual void SaveAsDefault();
  virtual void SaveState();
  virtual void Swap() = 0;
  virtual bool UseSyncMemory() const { return false; }

  // --- persistence overrides ---
  void SaveDummy(TVtXMLElement* Node) const override;
  void ModifiedChanged() override;
  void PropChangingEx(const TVtIntegerDynArray& Path, bool AChanging) override;
  std::int32_t PropIndexOf(const void* Child) const override;
  bool PropModified(std::int32_t Index) const override;

  // --- job contexts ---
  // Cancels every context; true when at least one existed.
  bool Cancel();
  // Cancel, then wait for every context with Cancelling set.
  bool CancelAndWaitFor();
  void WaitFor2();
  void WaitForBad();

  // --- saved identity ---
  // Resets to the class's saved defaults as a new unnamed session inside
  // FolderNode (nullptr: the root).
  void New(TVtXMLElement* FolderNode);
  // Opens the class defaults for editing; Factory: the program's defaults.
  void OpenDefault(bool Factory);
  // The class's defaults node when IsDefault, the named node, else nullptr;
  // never creates one.
  TVtXMLElement* GetNode() const;

  std::string GetCaption() const;
  std::string GetAutoShortName() const;
  std::string GetModifiedCaption() const;
  bool GetUnnamed() const;
  bool GetIsOpened(std::string_view AClassName, std::string_view ALongName) const;
  // The entry's spec (or Spec normalised when there is no entry) lies inside
  // TempPath, compared by whole path components. Without an entry a spec with
  // a scheme other than "file" (a registry key, a URL) lies nowhere.
  static bool GetIsTempEx(const std::string& TempPath, IVfsEntry* Entry, const std::string& Spec);

  bool GetNeedsDeletedReset();
  bool GetNeedsReopenReset();
  // Notices of the session manager: the saved node was deleted, or moved or
  // changed.
  void SetNeedsDeleted();
  void SetNeedsReopen();

  // --- properties ---
  TVtStringList& Description() const { return *FDescription; }
  TMergeSide MergeSide() const { return FMergeSide; }
  void SetMergeSide(TMergeSide Value);
  TSessionRules& Rules() const { return *FRules; }
  TSessionState& State() const { return *FState; }
  const std::string& Summary() const { return FSummary; }
  void SetSummary(const std::string& Value);

  bool DefaultsMode() const { return FDefaultsMode; }
  void SetDefaultsMode(bool Value) { FDefaultsMode = Value; }
  std::uint64_t& ExitCodeReceiver() { return FExitCodeReceiver; }
  void SetExitCodeReceiver(std::uint64_t Value) { FExitCodeReceiver = Value; }
  bool Cancelling() const { return FCancelling; }
  bool IsDefault() const { return FIsDefault; }
  bool IsShared() const { return FIsShared; }
  const std::string& LastModifiedText() const { return FLastModifiedText; }
  bool Locked() const { return FLocked; }
  const std::string& LongName() const { return FLongName; }
  void SetLongName(const std::string& Value) { FLongName = Value; }
  bool NeedsDeleted() const { return FNeedsDeleted; }
  bool NeedsReopen() const { return FNeedsReopen; }
  bool CaptionPending() const { return FCaptionPending; }
  // The view that owns the session (TVtPersistent's Owner is the settings
  // owner, so the view owner has names of its own).
  TComponent* ViewOwner() const { return FViewOwner; }
  void SetViewOwner(TComponent* Value) { FViewOwner = Value; }

  // --- events ---
  void Updating(bool ABegin);
  void PropChanged(std::int32_t Index);
  void PropChanged(const TVtIntegerDynArray& Indices);
  void PropsChanged();

  TNotifyEvent OnCancellingChanged;
  TNotifyEvent OnCaptionChanged;
  TSessionPropChangedEvent OnPropChanged;
  TNotifyEvent OnPropsChanged;
  TSessionUpdatingEvent OnUpdating;

protected:
  // Makes Description, and Rules and State from Class's rules and state
  // classes; Class is the record of the class being made.
  explicit TSession(const TSessionClassRec& Class, TVtPersistent* AOwner = nullptr);

  // Loads the program defaults, then the class's saved defaults when there
  // are any (under the manager's lock).
  void LoadClassDefaults();
  void SetCaptionPending(bool Value) { FCaptionPending = Value; }

private:
  bool DescriptionStored() const { return !FDefaultsMode; }
  bool MergeSideStored() const;
  void ClearIdentity();

  std::unique_ptr<TVtStringList> FDescription;
  TMergeSide FMergeSide = msOutput;
  std::unique_ptr<TSessionRules> FRules;
  std::unique_ptr<TSessionState> FState;

  bool FDefaultsMode = false;
  std::uint64_t FExitCodeReceiver = 0;
  bool FCancelling = false;
  bool FIsDefault = false;
  bool FIsShared = false;
  std::string FLastModifiedText;
  bool FLocked = false;
  std::string FLongName;
  bool FNeedsDeleted = false;
  bool FNeedsReopen = false;
  TComponent* FViewOwner = nullptr;
  std::string FSummary;
  bool FCaptionPending = false;

  friend struct TSessionTestAccess;
};

// ---------------------------------------------------------------------------
// Unit procedures

// The spec's extension is exactly ".diff" or ".patch" (letter case counts).
bool IsPatchSpec(std::string_view Spec);
// The spec starts with "reg:\\" (letter case ignored).
bool IsRegSpec(std::string_view Spec);
// "clipboard://", "pipe://", "stdin://" or a named pipe.
bool IsClipSpec(const std::string& Spec);
// Raises EVtException naming the pseudo-spec that cannot be read.
[[noreturn]] void RaiseClipError(std::string_view Spec);

// The entry's spec, or as written to logs; empty for no entry.
std::string EntryToSpec(IVfsEntry* Entry);
std::string EntryToLogSpec(IVfsEntry* Entry);

// The session's own name: after the last #2, else without a leading #3.
std::string ExtractSessionName(std::string_view LongName);
// The folder part: before the last #2, without a leading #3; empty without #2.
std::string ExtractSessionFolder(std::string_view LongName);
// A short display form of a spec.
std::string ExtractShortSpec(std::string_view Spec);

// A spec (its version-control suffix removed) matches the archive masks.
bool SpecsAreArchives(const TStringList& Specs);
// No non-empty spec, or archives, or a folder among them.
bool SpecsAreDirs(const TStringList& Specs);

// Separator of folder names and the session's own name in a long name, and
// the prefix of names in the shared sessions file.
inline constexpr char SessionNameSep = '\x02';
inline constexpr char SessionSharedPrefix = '\x03';
// A session, folder or format name holding a control character (#2 and #3
// above all, which would split it into folders or mark it shared).
bool SessionNameHasControlChar(std::string_view Name);
