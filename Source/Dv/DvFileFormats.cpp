/*
 * Implements the file format objects, the registry of their classes, the table of built-in formats
 * and the copying of helper programs that conversion commands use. Questions put to a class walk
 * its parent records until one supplies a function, so a derived class inherits what it leaves
 * out. A format object is closed, given its name and flags, then loaded from its node in the
 * process-wide store; saving writes that node back, marks open objects for reloading and writes
 * the settings file. Opening and saving hold the store's lock while they use its nodes. Names and
 * stored codes are converted through the built-in table, whose four arrays share one row order.
 */
#include "DvFileFormats.h"

#include "DvFileFormatManager.h"
#include "DvMessageDlg.h"
#include "DvOpenWith.h"
#include "DvVersion.h"
#include "VtFileAPI.h"
#include "VtFileAPIShell.h"
#include "VtFileFilters.h"
#include "VtScopeGuard.h"
#include "VtSettingsFiler.h"
#include "VtSettingsTree.h"
#include "VtStrProcs.h"
#include "VtStreams.h"
#include "VtStringLists.h"
#include "VtFormat.h"
#include "VtUtf8.h"

#include <algorithm>
#include <unordered_map>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Class records

namespace {

// Reached when no record up to TFileFormat supplies a title function. It is declared to return a
// string so that ClassTitle can end with it as a return expression.
std::string FileFormatAbstractTitle()
{
  throw EVtException("Abstract file format class has no title");
}

}  // namespace

// Ends the walk at TFileFormat's own record: the record above it belongs to a class that is not a
// file format, so the cast below would be wrong for it.
TFileFormatClass TFileFormatClassRec::FormatParent() const
{
  if (this == &TFileFormat::ClassRec) return nullptr;
  return static_cast<TFileFormatClass>(Parent);
}

// The nearest class with a title function wins, so a derived class without one shows its parent's
// title.
std::string TFileFormatClassRec::ClassTitle() const
{
  for (TFileFormatClass rec = this; rec; rec = rec->FormatParent())
    if (rec->ClassTitleFunc) return rec->ClassTitleFunc();
  return FileFormatAbstractTitle();
}

// The first function found runs alone: a class that supplies its own replaces its parents'
// contribution instead of adding to it.
void TFileFormatClassRec::DefinedElementsAdd(TVtXMLElement* Node, TDefinedElementList& List) const
{
  for (TFileFormatClass rec = this; rec; rec = rec->FormatParent())
    if (rec->DefinedElementsAddFunc) {
      rec->DefinedElementsAddFunc(Node, List);
      return;
    }
}

// A class chain without a match function answers mlNo, so such a format is not chosen by content
// or extension through this call.
TFileFormatMatchLevel TFileFormatClassRec::MatchLevel(const std::string& Extension, TStream* Stream) const
{
  for (TFileFormatClass rec = this; rec; rec = rec->FormatParent())
    if (rec->MatchLevelFunc) return rec->MatchLevelFunc(Extension, Stream);
  return mlNo;
}

// Create answers the general persistent type. The downcast relies on this record describing a
// TFileFormat descendant, and release passes ownership straight into the new pointer.
std::unique_ptr<TFileFormat> TFileFormatClassRec::CreateFormat(TVtPersistent* Owner) const
{
  std::unique_ptr<TVtPersistent> obj = Create(Owner);
  return std::unique_ptr<TFileFormat>(static_cast<TFileFormat*>(obj.release()));
}

// constinit makes the record ready before any dynamic initialiser runs, so other units can refer
// to it from their own start-up code. The property list sits in a function and is built when asked
// for.
constinit const TFileFormatClassRec TFileFormat::ClassRec{VtClassRecInit<TFileFormat>("TFileFormat", [] {
  return VtProps(VtProp<&TFileFormat::Mask, &TFileFormat::SetMask>("Mask").StoredIf<&TFileFormat::MaskStored>());
})};

constinit const TFileFormatClassRec TBasicFileFormat::ClassRec{VtClassRecInit<TBasicFileFormat>("TBasicFileFormat")};

// The load command counts as stored only while the kind is an application kind, which matches
// SetConvertKindInt clearing it for the other kinds.
constinit const TFileFormatClassRec TConvertFileFormat::ClassRec{
    VtClassRecInit<TConvertFileFormat>("TConvertFileFormat", [] {
      return VtProps(VtProp<&TConvertFileFormat::ConvertKindAs<TConvertKind>,
                            &TConvertFileFormat::SetConvertKindAs<TConvertKind>>("ConvertKind", ConvertKindInfo)
                         .Default(TConvertKind::convertNone),
                     VtProp<&TConvertFileFormat::ConvertLoadApp, &TConvertFileFormat::SetConvertLoadApp>(
                         "ConvertLoadApp")
                         .StoredIf<&TConvertFileFormat::ConvertKindIsAppKind>());
    })};

// Both properties depend on an application kind too; the save command has a condition of its own
// because a format marked as not editable has none.
constinit const TFileFormatClassRec TEditFileFormat::ClassRec{VtClassRecInit<TEditFileFormat>("TEditFileFormat", [] {
  return VtProps(VtProp<&TEditFileFormat::ConvertNoEdit, &TEditFileFormat::SetConvertNoEdit>("ConvertNoEdit")
                     .Default(false)
                     .StoredIf<&TEditFileFormat::ConvertKindIsAppKind>(),
                 VtProp<&TEditFileFormat::ConvertSaveApp, &TEditFileFormat::SetConvertSaveApp>("ConvertSaveApp")
                     .StoredIf<&TEditFileFormat::ConvertSaveAppStored>());
})};

constinit const TFileFormatClassRec TLineFileFormat::ClassRec{VtClassRecInit<TLineFileFormat>("TLineFileFormat", [] {
  return VtProps(VtProp<&TLineFileFormat::CodePage, &TLineFileFormat::SetCodePage>("CodePage")
                     .Default(TLineFileFormat::CodePageAuto),
                 VtProp<&TLineFileFormat::CtrlZIsEOF, &TLineFileFormat::SetCtrlZIsEOF>("CtrlZIsEOF").Default(false));
})};

// ---------------------------------------------------------------------------
// Class list

void TFileFormatClassList::Add(TFileFormatClass Class)
{
  std::scoped_lock lock(FLock);
  // Appended at the end, while the searches below start from the end: of two classes with the same
  // name, the one added later is found.
  FItems.push_back(Class);
}

// Compares names without regard to ASCII case. With equal names at 0 and 3 the answer is 3; when
// nothing matches, Index is set to -1 as well as answering false.
bool TFileFormatClassList::Find(std::string_view ClassName, std::int32_t& Index) const
{
  std::scoped_lock lock(FLock);
  for (std::size_t i = FItems.size(); i-- > 0;)
    if (VtAsciiSameText(FItems[i]->ClassName, ClassName)) {
      Index = static_cast<std::int32_t>(i);
      return true;
    }
  Index = -1;
  return false;
}

TFileFormatClass TFileFormatClassList::FindClass(std::string_view ClassName) const
{
  std::scoped_lock lock(FLock);
  // Must search in the same direction as Find, or the two would disagree about a name that was
  // added twice.
  for (std::size_t i = FItems.size(); i-- > 0;)
    if (VtAsciiSameText(FItems[i]->ClassName, ClassName)) return FItems[i];
  return nullptr;
}

TFileFormatClass TFileFormatClassList::Items(std::int32_t Index) const
{
  // The lock spans the range check and the read, since an Add on another thread may move the
  // vector's storage in between.
  std::scoped_lock lock(FLock);
  if (Index < 0 || static_cast<std::size_t>(Index) >= FItems.size())
    throw EListError("File format class index out of bounds (" + std::to_string(Index) + ")");
  return FItems[static_cast<std::size_t>(Index)];
}

std::int32_t TFileFormatClassList::Count() const
{
  std::scoped_lock lock(FLock);
  return static_cast<std::int32_t>(FItems.size());
}

TFileFormatClassList& GetFileFormatClasses()
{
  // Built on the first call, so classes can be added from static initialisers of other units
  // whatever order those run in.
  static TFileFormatClassList list;
  return list;
}

namespace {

// Null until set by start-up code. Being atomic, the two variables can be read from job threads
// without a lock, but a reader must be ready for null.
std::atomic<TFileFormatClass> DefaultFormatClassVar{nullptr};
std::atomic<TFileFormatClass> ExternalFormatClassVar{nullptr};

}  // namespace

TFileFormatClass DefaultFileFormatClass() { return DefaultFormatClassVar.load(); }
void SetDefaultFileFormatClass(TFileFormatClass Class) { DefaultFormatClassVar.store(Class); }
TFileFormatClass ExternalFormatClass() { return ExternalFormatClassVar.load(); }
void SetExternalFormatClass(TFileFormatClass Class) { ExternalFormatClassVar.store(Class); }

// ---------------------------------------------------------------------------
// Format objects

TFileFormat::TFileFormat(TVtPersistent* AOwner) : TVtPersistentOf(AOwner), FDescription(std::make_unique<TVtStringList>())
{
  RegisterStrList(*FDescription);
}

TFileFormat::~TFileFormat() = default;

// The description list is recognised by its address, so a change inside the list can be reported
// under the description's own property index.
std::int32_t TFileFormat::PropIndexOf(const void* Child) const
{
  return Child == FDescription.get() ? ipDescription : TInherited::PropIndexOf(Child);
}

// An equal value returns before any notification, so assigning the same text does not count as a
// change. The two PropChanging calls bracket the write and must stay a pair: true before it, false
// after it.
void TFileFormat::SetStrProp(std::string& Field, std::int32_t Index, const std::string& Value)
{
  if (Field == Value) return;
  PropChanging(Index, true);
  Field = Value;
  PropChanging(Index, false);
}

void TFileFormat::SetBoolProp(bool& Field, std::int32_t Index, bool Value)
{
  if (Field == Value) return;
  PropChanging(Index, true);
  Field = Value;
  PropChanging(Index, false);
}

void TFileFormat::SetMask(const std::string& Value) { SetStrProp(FMask, ipMask, Value); }

void TFileFormat::GetHelpers(TStringList& /*List*/) const {}

// Drops the identity and the pending requests but leaves the loaded settings and FAutomatic alone;
// callers load new settings right after. FName is emptied here, so a reference to it must not be
// used as the new name afterwards.
void TFileFormat::Close()
{
  FStoredAsDefault = false;
  FIsDefault = false;
  FName.clear();
  FNeedsDeleted = false;
  FReDetect = false;
  FNeedsReopen = false;
}

// While a new detection is pending, the object answers false even for its own name, because its
// current choice is about to be replaced. The class compares by ASCII case, the name by the wider
// text comparison.
bool TFileFormat::GetIsOpened(std::string_view AClassName, const std::string& AName) const
{
  return VtAsciiSameText(ClassName(), AClassName) && !FReDetect && VtAnsiSameText(FName, AName);
}

// A reload and a deletion request exclude each other: whichever arrives last cancels the other,
// here and in SetNeedsReopen.
void TFileFormat::SetNeedsDeleted()
{
  FNeedsDeleted = true;
  FNeedsReopen = false;
}

void TFileFormat::SetNeedsReopen()
{
  FNeedsReopen = true;
  FNeedsDeleted = false;
}

// Reads and clears in one atomic step: a request is answered true once, and one raised by another
// thread at the same moment is not lost.
bool TFileFormat::GetNeedsDeletedReset() { return FNeedsDeleted.exchange(false); }

bool TFileFormat::GetNeedsReopenReset() { return FNeedsReopen.exchange(false); }

// For a TTextFormat named "Java Source" this gives char 2 followed by JAVA; a name outside the
// built-in table is its own code.
std::string TFileFormat::GetCode() const { return NameToCode(ClassName(), FName); }

void TFileFormat::PropsRead(TVtSettingsFiler& Filer)
{
  TInherited::PropsRead(Filer);
  // A class default carries no description, so the current text stays untouched. FStoredAsDefault
  // therefore has to be set before loading starts.
  if (FStoredAsDefault) return;
  std::string text = Filer.ReadStrListText("Description", "");
  // Drops one line end so that the text can equal a code; the next line puts one back. Stored char
  // 2 + "JAVA\n" becomes "- Compares Java source.\n", and an empty text becomes a single line end.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  FDescription->SetText(CodeToDesc(ClassName(), text) + "\n");
}

void TFileFormat::PropsWrite(TVtSettingsFiler& Filer) const
{
  TInherited::PropsWrite(Filer);
  if (FStoredAsDefault) return;
  std::string text = FDescription->Text();
  // The table's descriptions have no final line end, so it has to go before the lookup in
  // DescToCode or no built-in text would match.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  // A built-in description is stored as its code, so it shows translated.
  text = DescToCode(ClassName(), text);
  // A description of nothing but one line end ends up empty here and equals the default passed
  // below.
  if (!text.empty()) text += '\n';
  Filer.WriteStrListText("Description", text, "");
}

void TFileFormat::PropsDummy(int DummyIndex)
{
  TInherited::PropsDummy(DummyIndex);
  // A lone line end counts as empty, since PropsRead leaves exactly that when nothing was stored.
  if (!FStoredAsDefault && (FDescription->Text().empty() || FDescription->Text() == "\n"))
    FDescription->SetText("Dummy");
}

// ---------------------------------------------------------------------------
// Conversions

void TConvertFileFormat::SetConvertKindInt(std::int32_t Kind)
{
  // Out-of-range kinds are pulled to the nearest end and kind 2 is folded into 1: -3 gives 0, 2
  // gives 1. The result, not the argument, is what gets compared and stored.
  Kind = std::clamp(Kind, 0, ConvertKindIntHigh());
  if (Kind == 2) Kind = 1;
  if (Kind != FConvertKind) {
    PropChanging(ipConvertKind, true);
    FConvertKind = Kind;
    PropChanging(ipConvertKind, false);
  }
  // Runs even when the kind did not change, so after this call no load command remains beside a
  // kind that does not run an application.
  if (!ConvertKindIsApp(FConvertKind)) SetConvertLoadApp({});
}

void TConvertFileFormat::SetConvertLoadApp(const std::string& Value)
{
  SetStrProp(FConvertLoadApp, ipConvertLoadApp, Value);
}

void TConvertFileFormat::GetHelpers(TStringList& List) const { FormatHelpersAdd(List, FConvertLoadApp); }

void TConvertFileFormat::PropsDummy(int DummyIndex)
{
  TInherited::PropsDummy(DummyIndex);
  // Picks an application kind, for which the load command is kept and stored; another kind would
  // clear it.
  SetConvertKindInt(1);
}

void TEditFileFormat::SetConvertKindInt(std::int32_t Kind)
{
  TInherited::SetConvertKindInt(Kind);
  // Tests the stored field and not the argument, because the inherited setter may have clamped or
  // folded the value. It must therefore run first.
  if (!ConvertKindIsApp(FConvertKind)) {
    SetConvertNoEdit(false);
    SetConvertSaveApp({});
  }
}

void TEditFileFormat::SetConvertNoEdit(bool Value)
{
  // A format whose converted text is not edited has nothing to convert back, so turning the flag
  // on drops the save command first.
  if (Value) SetConvertSaveApp({});
  SetBoolProp(FConvertNoEdit, ipConvertNoEdit, Value);
}

void TEditFileFormat::SetConvertSaveApp(const std::string& Value)
{
  SetStrProp(FConvertSaveApp, ipConvertSaveApp, Value);
}

// The inherited call adds the helpers of the load command; those of the save command follow, so
// the list can name one helper twice if both commands use it.
void TEditFileFormat::GetHelpers(TStringList& List) const
{
  TInherited::GetHelpers(List);
  FormatHelpersAdd(List, FConvertSaveApp);
}

void TLineFileFormat::SetCodePage(std::uint32_t Value)
{
  // A value with the top bit set, such as 0xFFFFFFFF from a negative number, becomes automatic.
  // This is done before the comparison, so storing it twice notifies once.
  if (Value & 0x80000000u) Value = CodePageAuto;
  if (Value == FCodePage) return;
  PropChanging(ipCodePage, true);
  FCodePage = Value;
  PropChanging(ipCodePage, false);
}

void TLineFileFormat::SetCtrlZIsEOF(bool Value) { SetBoolProp(FCtrlZIsEOF, ipCtrlZIsEOF, Value); }

// ---------------------------------------------------------------------------
// Opening and saving through the store

namespace {

// A name with a control character would be taken for a built-in code (char
// 2) or split the store's lists.
void CheckFormatName(const std::string& Name)
{
  // The unsigned type matters: with a signed char, the bytes of non-ASCII UTF-8 letters would be
  // negative and be refused as below 0x20. An empty name passes, which Save needs for class
  // defaults.
  for (unsigned char c : Name)
    if (c < 0x20) throw EVtException(Format(VtLoadResString(SFileFormatBadName), {VtUtf8Escaped(Name)}));
}

}  // namespace

// An empty name opens the class default. A name without a node loads the class default's settings
// too, but keeps FName and stays a named format, so a later Save creates its node.
void TFileFormat::Open(const std::string& AName)
{
  const std::string name = AName;  // AName may be FName, which Close empties
  TFileFormatManager& store = FileFormatManager();
  {
    // Held from the lookup to the end of the load, because the node pointers may be freed by the
    // main thread once it is released.
    std::scoped_lock lock(store);
    Close();
    // Has to come after Close, which clears both flags, and before LoadEx, since PropsRead uses
    // FStoredAsDefault to decide about the description.
    FStoredAsDefault = FIsDefault = name.empty();
    FName = name;
    TVtXMLElement* node = name.empty() ? nullptr : store.NodeOf(ClassName(), name, false);
    if (node) LoadEx(node, store.ResNodeOf(ClassName(), name));
    else LoadEx(store.DefaultNode(ClassName(), false));
  }
  // Loading fills properties, which is no edit by the user; the mark is therefore reset last.
  SetModified(false);
}

// Loads the format whatever the automatic flag: Reopen of an automatic
// format only asks for a new detection, so it would never load one.
void TFileFormat::OpenEx(bool AAutomatic, const std::string& AName)
{
  Open(AName);
  FAutomatic = AAutomatic;
}

void TFileFormat::OpenCodeEx(bool AAutomatic, const std::string& Code)
{
  // The code becomes a name first because objects are identified by name: char 2 + "JAVA" of
  // TTextFormat opens "Java Source".
  OpenEx(AAutomatic, CodeToName(ClassName(), Code));
}

// Loads the built-in definition itself, passing over the user's changes and the class default. For
// an empty name or a user format there is no definition, and LoadEx gets nullptr.
void TFileFormat::OpenRes(const std::string& AName)
{
  const std::string name = AName;
  Close();
  FStoredAsDefault = FIsDefault = name.empty();
  FName = name;
  if (name.empty()) {
    LoadEx(nullptr);
  } else {
    TFileFormatManager& store = FileFormatManager();
    std::scoped_lock lock(store);
    LoadEx(store.ResNodeOf(ClassName(), name));
  }
  SetModified(false);
}

// Starts from the class default's settings, but Close has left FIsDefault false and FName empty.
// That combination marks an unnamed new format, for which Save picks a name.
void TFileFormat::New()
{
  TFileFormatManager& store = FileFormatManager();
  {
    std::scoped_lock lock(store);
    Close();
    LoadEx(store.DefaultNode(ClassName(), false));
  }
  SetModified(false);
}

void TFileFormat::Reopen()
{
  if (!FAutomatic) {
    Open(FName);
    return;
  }
  // An automatic choice is made again by the owner.
  FNeedsDeleted = false;
  FNeedsReopen = false;
  // Makes GetIsOpened answer false until Close or Save clears it, so the object is not taken as
  // already showing its format.
  FReDetect = true;
}

// Writes the object into its store node, creating the node if needed. A non-empty AName renames
// this object and turns a class default into a named format; an empty one keeps the present
// identity.
void TFileFormat::Save(const std::string& AName)
{
  // Checked before the update starts and before any field changes, so a refused argument leaves
  // both the object and the store as they were.
  CheckFormatName(AName);
  TFileFormatManager& store = FileFormatManager();
  // A new node and a changed mask reach the listeners and the file once.
  TDvSettingsUpdate update(store);
  if (!AName.empty()) {
    FStoredAsDefault = FIsDefault = false;
    FName = AName;
  }
  {
    std::scoped_lock lock(store);
    // A format made by New gets its name here: the suggestion from its masks, with a number added
    // when the class already uses it. Name and node are settled under one lock so that the name
    // stays free.
    if (!FIsDefault && FName.empty()) FName = store.NameUnique(ClassName(), GetAutoName());
    // FName can also stem from an earlier Open or from the automatic name, neither of which the
    // first check has seen.
    CheckFormatName(FName);
    bool maskChanged = false;
    if (!FIsDefault) {
      const int index = store.IndexOf(ClassName(), FName, false);
      TVtXMLElement* node;
      // IndexOf ignores letter case, GetNames gives the exact spelling. A stored "Logs" is reused
      // for "Logs"; for "logs" the other branch asks NodeOf.
      if (index >= 0 && store.GetNames(index) == FName) {
        node = store.GetItems(index);
        // Must be compared before SaveEx writes the node, after which the old mask is gone.
        maskChanged = FMask != store.GetMask(index);
      } else {
        // New, or known in another spelling: a node at the top of the list.
        node = store.NodeOf(ClassName(), FName, true);
        maskChanged = !FMask.empty();
      }
      // NodeOf answers nullptr for a name it refuses, and SaveEx must not be reached with it here.
      if (!node) throw EVtException(Format(VtLoadResString(SFileFormatBadName), {VtUtf8Escaped(FName)}));
      // The built-in definition is passed as the base, as in Open, so that a changed built-in
      // format holds its differences from it; a user format gets nullptr.
      SaveEx(node, false, store.ResNodeOf(ClassName(), FName));
    } else {
      SaveEx(store.DefaultNode(ClassName(), true), false);
      if (TVtXMLElement* node = store.DefaultNode(ClassName(), false)) node->Cleanup();
    }
    // Called only for a different mask, which decides which files the format catches. Other edits
    // reach open objects through the reopen requests below.
    if (maskChanged) store.Changed();
  }
  FReDetect = false;
  SetModified(false);
  if (FIsDefault) store.SetDefaultNeedsReopen(ClassName());
  else store.SetNeedsReopen(ClassName(), FName);
  // The requests just raised can hit this object as well, as it shows the same format. It already
  // holds the saved settings, so its own flags are cleared, and this has to stay after the calls.
  FNeedsDeleted = false;
  FNeedsReopen = false;
  // The file stays as it was (the store writes beside it and renames); the
  // caller keeps its edits and says why.
  if (!store.Save(false))
    throw EVtException(Format(VtLoadResString(SFileFormatSaveFailed), {VtUtf8Escaped(store.GetFileName())}));
}

// Copies the object's settings into its class default node; the object keeps its name and stays
// tied to its own format.
void TFileFormat::SaveAsDefault()
{
  TFileFormatManager& store = FileFormatManager();
  {
    std::scoped_lock lock(store);
    // Mask and description stay out of a class default.
    {
      const bool storedAsDefault = FStoredAsDefault;
      FStoredAsDefault = true;
      // The flag is borrowed so that PropsWrite leaves out the description. The guard puts the old
      // value back even when SaveEx throws; otherwise a named format would go on behaving as a
      // class default.
      const auto restore = VtOnScopeExit([&] { FStoredAsDefault = storedAsDefault; });
      SaveEx(store.DefaultNode(ClassName(), true), false);
    }
    if (TVtXMLElement* node = store.DefaultNode(ClassName(), false)) node->Cleanup();
  }
  store.SetDefaultNeedsReopen(ClassName());
  store.Save();
}

// A class default has no place among the named formats, so -1 stands both for it and for a name
// the store does not hold.
std::int32_t TFileFormat::GetIndex() const
{
  if (FIsDefault) return -1;
  return FileFormatManager().IndexOf(ClassName(), FName, false);
}

// Neither lookup creates a node: nullptr means that nothing is stored under this identity yet.
TVtXMLElement* TFileFormat::GetNode() const
{
  TFileFormatManager& store = FileFormatManager();
  return FIsDefault ? store.DefaultNode(ClassName(), false) : store.NodeOf(ClassName(), FName, false);
}

// Suggests a name from the first mask that is a plain extension and whose name is still free in
// this class. With masks for c and h, and the name for c taken, the name for h is tried. Otherwise
// the general text with the class title is used, which may itself be taken; Save passes the result
// through NameUnique.
std::string TFileFormat::GetAutoName() const
{
  TFileFormatManager& store = FileFormatManager();
  TVtFileMaskSet masks(FMask);
  for (int i = 0; i < masks.GetCount(); ++i) {
    const std::string ext = masks.GetMask(i).GetAsExt();
    if (ext.empty()) continue;
    const std::string name = VtTitlecase(Format(VtLoadResString(SExtDesc), {ext}));
    if (store.IndexOf(ClassName(), name, false) < 0) return name;
  }
  return Format(VtLoadResString(SFileFormatNew), {ClassTitle()});
}

// ---------------------------------------------------------------------------
// Built-in formats

#define DV_CODE(Tag) "\x02" Tag

// Row i of this array and of the codes, descriptions and names below describes one format, so a
// new format needs an entry at the same position in all four. Row 7, for example, is TTextFormat,
// JAVA and "Java Source".
const std::array<std::string_view, BuiltInFormatCount> BuiltInFormatClassNames{
    "TTextFormat", "TTextFormat", "TTextFormat",  "TTableFormat", "TTextFormat", "TTextFormat",
    "TTextFormat", "TTextFormat", "TTextFormat",  "TMediaFormat", "TTableFormat", "TTextFormat",
    "TTextFormat", "TTextFormat", "TTextFormat",  "TPixFormat",   "TTextFormat", "TTextFormat",
    "TTextFormat", "TTextFormat", "TTextFormat",  "TTextFormat"};

// The macro keeps the escape and the tag in separate literals. Written as one, the escape would
// swallow following hex digits: in "\x02CPP" the C would become part of the number. The codes are
// stored in the settings file, so changing a tag cuts existing files off from their definition.
const std::array<std::string_view, BuiltInFormatCount> BuiltInFormatCodes{
    DV_CODE("BASH"),   DV_CODE("CPP"),    DV_CODE("COBOL"),      DV_CODE("CSV"),     DV_CODE("DFM"),
    DV_CODE("PAS"),    DV_CODE("HTML"),   DV_CODE("JAVA"),       DV_CODE("JS"),      DV_CODE("MEDIA"),
    DV_CODE("MSEXCEL"), DV_CODE("MSWORD"), DV_CODE("OPENOFFICE"), DV_CODE("PDF"),     DV_CODE("PERL"),
    DV_CODE("PIX"),    DV_CODE("PYTHON"), DV_CODE("RTF"),        DV_CODE("SORT"),    DV_CODE("SQL"),
    DV_CODE("VB"),     DV_CODE("XML")};

#undef DV_CODE

// Each entry pairs a resource key with its English text. DescToCode compares the whole text,
// including inner line ends, so none may end with a line end: PropsWrite has removed it by then.
const std::array<TVtResourceString, BuiltInFormatCount> BuiltInFormatDescs{{
    {"dvfileformats.sbashdesc", "- Compares Linux/Unix Bash Shell scripts."},
    {"dvfileformats.scppdesc", "- Compares C, C++, C#, and Objective C source."},
    {"dvfileformats.scoboldesc", "- Compares COBOL source."},
    {"dvfileformats.scsvdesc", "- Compares comma separated value files."},
    {"dvfileformats.sdfmdesc", "- Compares Delphi forms."},
    {"dvfileformats.spasdesc", "- Compares Delphi source."},
    {"dvfileformats.shtmldesc", "- Compares HTML source."},
    {"dvfileformats.sjavadesc", "- Compares Java source."},
    {"dvfileformats.sjsdesc", "- Compares JavaScript source."},
    {"dvfileformats.smediadesc", "- Compares media files."},
    {"dvfileformats.smsexceldesc",
     "- Compares the text contents of Microsoft Excel workbooks.\n- Only converts first sheet."},
    {"dvfileformats.smsworddesc", "- Compares the text contents of Microsoft Word documents."},
    {"dvfileformats.sopenofficedesc", "- Compares the text contents of OpenOffice.org documents."},
    {"dvfileformats.spdfdesc",
     "- Compares the text contents of Adobe PDF documents.\n- Uses freeware converter, Xpdf:\n"
     "    https://www.xpdfreader.com/\n- Can't convert PDF documents which are actually pictures of text.\n"
     "- Can't convert PDF documents which disallow copying text."},
    {"dvfileformats.sperldesc", "- Compares Perl scripts."},
    {"dvfileformats.spixdesc",
     "- Compares picture files.\n- Additional file types may be handled by the \"Everything Else\" picture "
     "format; see the help topic \"Picture Compare Overview\" for details."},
    {"dvfileformats.spythondesc", "- Compares Python scripts."},
    {"dvfileformats.srtfdesc", "- Compares the text contents of Rich Text Format files."},
    {"dvfileformats.ssortdesc", "- Compares the alphanumerically sorted text contents of files."},
    {"dvfileformats.ssqldesc", "- Compares SQL scripts."},
    {"dvfileformats.svbdesc", "- Compares Visual Basic source."},
    {"dvfileformats.sxmldesc", "- Compares XML source."},
}};

// Within a class the name identifies the format, since NameToCode turns a matching name into the
// code. Two rows of one class must therefore not share a name, in a translation either, or the
// later row could not be reached by name.
const std::array<TVtResourceString, BuiltInFormatCount> BuiltInFormatNames{{
    {"dvfileformats.sbashname", "Bash Scripts"},
    {"dvfileformats.scppname", "C,C++,C#,ObjC Source"},
    {"dvfileformats.scobolname", "COBOL Source"},
    {"dvfileformats.scsvname", "Comma Separated Values"},
    {"dvfileformats.sdfmname", "Delphi Forms"},
    {"dvfileformats.spasname", "Delphi Source"},
    {"dvfileformats.shtmlname", "HTML"},
    {"dvfileformats.sjavaname", "Java Source"},
    {"dvfileformats.sjsname", "JavaScript Source"},
    {"dvfileformats.smedianame", "Media Files"},
    {"dvfileformats.smsexcelname", "MS Excel Workbooks"},
    {"dvfileformats.smswordname", "MS Word Documents"},
    {"dvfileformats.sopenofficename", "OpenOffice Documents"},
    {"dvfileformats.spdfname", "PDF Documents"},
    {"dvfileformats.sperlname", "Perl Scripts"},
    {"dvfileformats.spixname", "Picture Files"},
    {"dvfileformats.spythonname", "Python Scripts"},
    {"dvfileformats.srtfname", "RTF"},
    {"dvfileformats.ssortname", "Sorted"},
    {"dvfileformats.ssqlname", "SQL"},
    {"dvfileformats.svbname", "Visual Basic Source"},
    {"dvfileformats.sxmlname", "XML"},
}};

namespace {

// The built-in rows by class and text, letter case ignored, for one column
// of the table (codes, names or descriptions), built once: format detection
// asks for every named format's definition. The first row of a class and
// text wins, as a search in row order would find it.
class TBuiltInRowIndex {
public:
  // TextOf is asked once for each row number. A single text with a non-ASCII character makes
  // Ascii() false for the whole column.
  template <typename F>
  explicit TBuiltInRowIndex(F&& TextOf)
  {
    for (int i = 0; i < BuiltInFormatCount; ++i) {
      const std::string text = TextOf(static_cast<std::size_t>(i));
      FAscii = FAscii && VtIsASCII(text);
      // try_emplace leaves an existing key alone, which is what lets the first row win.
      FRows.try_emplace(Key(BuiltInFormatClassNames[static_cast<std::size_t>(i)], text), i);
    }
  }

  // The row whose class and text are ASCII-equal to ClassName and Text; -1
  // when none.
  int Find(std::string_view ClassName, std::string_view Text) const
  {
    const auto found = FRows.find(Key(ClassName, Text));
    return found == FRows.end() ? -1 : found->second;
  }

  // Whether every text of the column is ASCII.
  bool Ascii() const { return FAscii; }

private:
  // Both texts in ASCII lower case; class names hold no NUL, so the first
  // one ends the class.
  static std::string Key(std::string_view ClassName, std::string_view Text)
  {
    // The string is created full of zero bytes and both parts are copied around the one in the
    // middle. "TPixFormat" with char 2 + "PIX" gives 10 + 1 + 4 = 15 bytes: "tpixformat", a zero
    // byte, char 2, "pix".
    std::string key(ClassName.size() + 1 + Text.size(), '\0');
    std::transform(ClassName.begin(), ClassName.end(), key.begin(), VtAsciiLower);
    std::transform(Text.begin(), Text.end(), key.begin() + static_cast<std::ptrdiff_t>(ClassName.size()) + 1,
                   VtAsciiLower);
    return key;
  }

  std::unordered_map<std::string, int> FRows;
  // Has to start as true, because the constructor only ever combines it with and.
  bool FAscii = true;
};

// The row of class and code (ASCII case ignored); -1 when none.
int BuiltInRowOfCode(std::string_view ClassName, std::string_view Code)
{
  // Without the leading char 2 a text is a user's own: a user format called "JAVA" must not be
  // taken for the built-in tag.
  if (Code.empty() || Code[0] != BuiltInFormatCodeChar) return -1;
  // Built on the first call only; the language makes that initialisation wait for other threads,
  // so detection on several threads can share it.
  static const TBuiltInRowIndex index([](std::size_t Row) { return std::string(BuiltInFormatCodes[Row]); });
  return index.Find(ClassName, Code);
}

// The row of class whose translated text of Texts equals Text (case ignored); -1 when none.
int BuiltInRowOfText(std::string_view ClassName, const std::string& Text,
                     const std::array<TVtResourceString, BuiltInFormatCount>& Texts)
{
  // The texts do not change while the program runs. ASCII texts compare
  // ASCII-equal or not at all; other texts can be equal through Unicode case
  // folding and composition, and are compared row by row.
  static const TBuiltInRowIndex names([](std::size_t Row) { return VtLoadResString(BuiltInFormatNames[Row]); });
  static const TBuiltInRowIndex descs([](std::size_t Row) { return VtLoadResString(BuiltInFormatDescs[Row]); });
  // The column is recognised by the address of the array passed in. Some other array has no index
  // and goes through the row loop.
  const TBuiltInRowIndex* index = &Texts == &BuiltInFormatNames ? &names : &Texts == &BuiltInFormatDescs ? &descs : nullptr;
  // The index only knows ASCII lower case, so both the whole column and the searched text must be
  // ASCII before its -1 can be believed.
  if (index && index->Ascii() && VtIsASCII(Text)) return index->Find(ClassName, Text);
  // Goes in row order and stops at the first match, so it picks the same row the index would.
  for (int i = 0; i < BuiltInFormatCount; ++i) {
    const std::size_t row = static_cast<std::size_t>(i);
    if (VtAsciiSameText(BuiltInFormatClassNames[row], ClassName) && VtAnsiSameText(VtLoadResString(Texts[row]), Text))
      return i;
  }
  return -1;
}

}  // namespace

// A code that is not in the table comes back unchanged, so callers need not know whether a format
// is built in. Char 2 + "PERL" gives row 14, "Perl Scripts", for TTextFormat, but stays as it is
// for TPixFormat.
std::string CodeToName(std::string_view ClassName, const std::string& Code)
{
  const int row = BuiltInRowOfCode(ClassName, Code);
  return row < 0 ? Code : VtLoadResString(BuiltInFormatNames[static_cast<std::size_t>(row)]);
}

// The reverse of CodeToName. Letter case is ignored, so "html" of TTextFormat becomes the code
// with the tag HTML and reads back in the table's spelling.
std::string NameToCode(std::string_view ClassName, const std::string& Name)
{
  const int row = BuiltInRowOfText(ClassName, Name, BuiltInFormatNames);
  return row < 0 ? Name : std::string(BuiltInFormatCodes[static_cast<std::size_t>(row)]);
}

std::string CodeToDesc(std::string_view ClassName, const std::string& Code)
{
  const int row = BuiltInRowOfCode(ClassName, Code);
  return row < 0 ? Code : VtLoadResString(BuiltInFormatDescs[static_cast<std::size_t>(row)]);
}

// The complete description has to match. Once the user edits it beyond letter case, it is kept as
// plain text and no longer follows the translation.
std::string DescToCode(std::string_view ClassName, const std::string& Desc)
{
  const int row = BuiltInRowOfText(ClassName, Desc, BuiltInFormatDescs);
  return row < 0 ? Desc : std::string(BuiltInFormatCodes[static_cast<std::size_t>(row)]);
}

// Still accepts 2, although SetConvertKindInt stores it as 1, so the test also holds for a kind
// that has not passed through the setter.
bool ConvertKindIsApp(std::int32_t Kind) { return Kind == 1 || Kind == 2; }

std::string FormatNameStr(const std::string& Name)
{
  return Name.empty() ? VtLoadResString(SFileFormatEverythingElse) : Name;
}

// The text comes from the generated DvFileFormatDefs.cpp.
std::string_view DvFileFormatDefinitionsText();

std::string_view FileFormatDefinitionsXml() { return DvFileFormatDefinitionsText(); }

void LoadFileFormatDefinitions(TVtSettingsTree& Tree)
{
  const std::string_view text = FileFormatDefinitionsXml();
  TMemoryStream stream;
  stream.WriteBuffer(text.data(), static_cast<std::int64_t>(text.size()));
  // Writing leaves the position at the end of the stream; without going back, the tree would find
  // nothing to read.
  stream.Seek(0, soBeginning);
  Tree.LoadFromStream(stream);
}

// ---------------------------------------------------------------------------
// Helper programs

void FormatHelpersAdd(TStringList& List, const std::string& CommandLine)
{
  // Collects, from a command line, the entries below the settings folder's "Helpers" that it
  // mentions, as names starting with "Helpers/". Words that lie elsewhere, such as options or
  // system programs, are passed over.
  if (CommandLine.empty()) return;
  const std::string settings = DvSettingsPath();
  // The helpers folder with its links resolved, as the parts will be.
  const std::string helpers = VtExcludeTrailingPathDelimiter(VtNormalizeFilename(settings + "Helpers", true));
  // The words as a command runs them (single quotes group too).
  const std::vector<std::string> parts =
      DvExpandCmdTemplate(CommandLine, true, [](std::string_view Text) { return std::string(Text); });
  for (std::string part : parts) {
    std::replace(part.begin(), part.end(), '\\', '/');
    if (part.empty()) continue;
    // Relative parts are the settings folder's; "~" and "$NAME" are left to
    // the normalisation. The current folder plays no part.
    if (part[0] != '/' && part[0] != '~' && part[0] != '$') part = settings + part;
    // Links are resolved as they were for the helpers folder, so the prefix test compares like
    // with like; a link out of that folder does not count as a helper.
    part = VtExcludeTrailingPathDelimiter(VtNormalizeFilename(part, true));
    // A part no longer than the folder's own path cannot name something inside it. This also
    // guarantees that the substr below starts within the text.
    if (part.size() <= helpers.size() || !VtStartsFilename(helpers, part)) continue;
    const std::string folder = VtExtractFileDir(part);
    // A program in a subfolder may need the files beside it, so the whole folder is listed.
    // Helpers/Pdf/tool gives "Helpers/Pdf", while Helpers/tool directly in the folder gives
    // "Helpers/tool".
    if (folder != helpers) part = folder;
    List.Add("Helpers/" + part.substr(helpers.size() + 1));
  }
}

namespace {

// The components of a helper's name relative to the source folder; empty
// when the name is absolute or has an empty, "." or ".." component.
std::vector<std::string> HelperNameParts(const std::string& Name)
{
  // "Helpers/Pdf/tool" gives three parts; "/x", "Helpers//x" and "Helpers/../x" give none. The
  // callers open one part at a time, so a single refused part has to discard the whole name.
  std::vector<std::string> parts;
  if (Name.empty() || Name[0] == '/') return {};
  std::size_t start = 0;
  // The comparison includes the end position so that a trailing slash yields one last empty part
  // and "Helpers/" is refused. Without a trailing slash, start ends up one past the size and the
  // loop stops.
  while (start <= Name.size()) {
    std::size_t end = Name.find('/', start);
    if (end == std::string::npos) end = Name.size();
    std::string part = Name.substr(start, end - start);
    if (part.empty() || part == "." || part == "..") return {};
    parts.push_back(std::move(part));
    start = end + 1;
  }
  return parts;
}

// Opens the folder Name of Dir without following a link; -1 with errno.
int OpenHelperDirAt(int Dir, const std::string& Name)
{
  // O_NOFOLLOW guards the last path component only, so Name must be a single component; deeper
  // paths are opened step by step.
  return openat(Dir, Name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Opens the folder Name of Dir, creating it (Mode) when missing; never
// through a link. -1 with errno.
int ForceHelperDirAt(int Dir, const std::string& Name, mode_t Mode)
{
  // An existing entry is no error yet. The open that follows decides: it fails when the entry is a
  // file or a link.
  if (mkdirat(Dir, Name.c_str(), Mode) != 0 && errno != EEXIST) return -1;
  return OpenHelperDirAt(Dir, Name);
}

// Copies the regular file Name of SrcDir into DstDir under the same name,
// through a new file renamed over the target; the permission bits come
// along, set-id and sticky bits do not.
bool CopyHelperFileAt(int SrcDir, int DstDir, const std::string& Name)
{
  struct stat st;
  const int src = VtOpenRegularFileAt(SrcDir, Name, false, st);
  if (src < 0) return false;
  TVtFdGuard srcGuard(src);
  std::string tempName;
  // The temporary file is made in the target's own folder, because a rename replaces the target in
  // one step only within one file system.
  const int dst = VtCreateSiblingTempAt(DstDir, Name, tempName);
  if (dst < 0) return false;
  bool ok;
  {
    TVtFdGuard dstGuard(dst);
    // fchmod sets the bits exactly, whatever the process's file creation mask. fsync comes before
    // the rename, so that after a crash the final name does not stand for data that was never
    // written.
    ok = VtCopyFileData(src, dst, st.st_size, {}) && fchmod(dst, st.st_mode & 0777) == 0 && fsync(dst) == 0;
  }
  if (ok) ok = renameat(DstDir, tempName.c_str(), DstDir, Name.c_str()) == 0;
  // On any failure the temporary file goes away and a target that existed before keeps its old
  // content.
  if (!ok) unlinkat(DstDir, tempName.c_str(), 0);
  return ok;
}

// Copies the item Name of SrcDir (a regular file, or a folder with its
// regular files and folders) into DstDir. Links, pipes, sockets and devices
// are left out, so nothing outside the source is ever read. Folders are
// walked on an explicit stack of open descriptors.
void CopyHelperItemAt(int SrcDir, int DstDir, const std::string& Name)
{
  struct stat st;
  // The entry itself is examined, not what it points to: a link is then neither a regular file nor
  // a folder and falls through both tests.
  if (fstatat(SrcDir, Name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return;
  if (S_ISREG(st.st_mode)) {
    CopyHelperFileAt(SrcDir, DstDir, Name);
    return;
  }
  if (!S_ISDIR(st.st_mode)) return;
  struct TPending {
    // The guards close both descriptors when the entry is dropped, also when a later step of its
    // folder is skipped.
    std::unique_ptr<TVtFdGuard> Src, Dst;
  };
  std::vector<TPending> stack;
  // Opens the source folder before making the target, so a source that cannot be opened leaves no
  // empty folder behind. A folder that fails is left out and the rest goes on.
  auto push = [&stack](int Src, int Dst, const std::string& Item, mode_t Mode) {
    const int src = OpenHelperDirAt(Src, Item);
    if (src < 0) return;
    auto srcGuard = std::make_unique<TVtFdGuard>(src);
    // The owner's rights are always added: a read-only source folder of mode 0555 is made as 0755,
    // otherwise its files could not be created in it.
    const int dst = ForceHelperDirAt(Dst, Item, (Mode & 0777) | S_IRWXU);
    if (dst < 0) return;
    stack.push_back({std::move(srcGuard), std::make_unique<TVtFdGuard>(dst)});
  };
  push(SrcDir, DstDir, Name, st.st_mode);
  while (!stack.empty()) {
    TPending folder = std::move(stack.back());
    stack.pop_back();
    // closedir closes the descriptor given to fdopendir, so the listing works on a duplicate; the
    // original is still needed to examine and open the entries.
    const int listFd = fcntl(folder.Src->Fd(), F_DUPFD_CLOEXEC, 0);
    if (listFd < 0) continue;
    DIR* dir = fdopendir(listFd);
    if (!dir) {
      // A failed fdopendir does not take over the descriptor, so it has to be closed here.
      close(listFd);
      continue;
    }
    // The names are gathered first and the listing is closed before any copying starts, so it does
    // not stay open during long copies.
    std::vector<std::string> files, folders;
    std::vector<mode_t> folderModes;
    while (const dirent* entry = readdir(dir)) {
      const std::string item = entry->d_name;
      if (item == "." || item == "..") continue;
      struct stat itemSt;
      if (fstatat(folder.Src->Fd(), item.c_str(), &itemSt, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (S_ISREG(itemSt.st_mode)) files.push_back(item);
      else if (S_ISDIR(itemSt.st_mode)) {
        folders.push_back(item);
        folderModes.push_back(itemSt.st_mode);
      }
    }
    closedir(dir);
    for (const std::string& file : files) CopyHelperFileAt(folder.Src->Fd(), folder.Dst->Fd(), file);
    // Each waiting subfolder keeps two descriptors open until its turn. The modes are held in a
    // parallel list, so folders and folderModes must grow together.
    for (std::size_t i = 0; i < folders.size(); ++i)
      push(folder.Src->Fd(), folder.Dst->Fd(), folders[i], folderModes[i]);
  }
}

// Opens the folder that holds the helper of Parts (all but the last
// component) below Root, not following links; with Create, missing folders
// are made. -1 when a folder is missing or is a link.
int OpenHelperParentAt(int Root, const std::vector<std::string>& Parts, bool Create)
{
  // Works on a duplicate so that the loop can close every descriptor it leaves behind without
  // closing the caller's Root. The caller owns the result.
  int fd = fcntl(Root, F_DUPFD_CLOEXEC, 0);
  // For {"Helpers", "Pdf", "tool"} this opens Helpers and then Pdf. Writing i + 1 < size instead
  // of size - 1 keeps an empty list from wrapping around to a huge count.
  for (std::size_t i = 0; fd >= 0 && i + 1 < Parts.size(); ++i) {
    const int next = Create ? ForceHelperDirAt(fd, Parts[i], 0700) : OpenHelperDirAt(fd, Parts[i]);
    close(fd);
    fd = next;
  }
  return fd;
}

std::string HelperNamesText(const std::vector<std::string>& Names)
{
  std::string text;
  for (const std::string& name : Names) text += "\n" + name;
  return text;
}

}  // namespace

// Sorts the listed names into the two vectors, adding to what they already hold. Nothing is
// copied; when the source folder cannot be opened, every name ends up in Missing.
void FormatHelpersFind(const std::string& SourceFolder, const TStringList& List, std::vector<std::string>& Found,
                       std::vector<std::string>& Missing)
{
  const int sourceFd = open(SourceFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  TVtFdGuard sourceGuard(sourceFd);
  // Each listed helper is looked up without following a link on the way.
  for (int i = 0; i < List.Count(); ++i) {
    const std::string& name = List.Strings(i);
    const std::vector<std::string> parts = HelperNameParts(name);
    bool exists = false;
    // At least two parts are needed, so the folder "Helpers" as a whole is not accepted as a
    // helper.
    if (sourceFd >= 0 && parts.size() >= 2 && parts.front() == "Helpers") {
      const int parent = OpenHelperParentAt(sourceFd, parts, false);
      struct stat st;
      // Accepts the same kinds CopyHelperItemAt copies: a link or a device in the place of a
      // helper is reported as missing.
      exists = parent >= 0 && fstatat(parent, parts.back().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               (S_ISREG(st.st_mode) || S_ISDIR(st.st_mode));
      if (parent >= 0) close(parent);
    }
    (exists ? Found : Missing).push_back(name);
  }
}

// True means that for at least one name both parent folders could be opened and the copy was
// attempted; single files that fail do not change the answer.
bool FormatHelpersCopyFound(const std::string& SourceFolder, const std::string& TargetFolder,
                            const std::vector<std::string>& Names)
{
  // With no names the target folder is not even created. It has to exist before it can be opened
  // below.
  if (Names.empty() || !VtForceDirs(TargetFolder, 0700)) return false;
  const int sourceFd = open(SourceFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  TVtFdGuard sourceGuard(sourceFd);
  const int targetFd = open(TargetFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  TVtFdGuard targetGuard(targetFd);
  if (sourceFd < 0 || targetFd < 0) return false;
  bool copied = false;
  for (const std::string& name : Names) {
    const std::vector<std::string> parts = HelperNameParts(name);
    if (parts.empty()) continue;
    const int srcParent = OpenHelperParentAt(sourceFd, parts, false);
    if (srcParent < 0) continue;
    TVtFdGuard srcParentGuard(srcParent);
    // Missing folders on the way, such as "Helpers" itself, are created in the target; on the
    // source side above they are only opened.
    const int dstParent = OpenHelperParentAt(targetFd, parts, true);
    if (dstParent < 0) continue;
    TVtFdGuard dstParentGuard(dstParent);
    CopyHelperItemAt(srcParent, dstParent, parts.back());
    copied = true;
  }
  return copied;
}

// Looks the helpers up, asks Trust about those found and copies them after a yes. The answer tells
// only about copying; missing helpers are reported in a message and do not stop the others.
bool FormatHelpersCopy(TComponent* Owner, const std::string& SourceFolder, const std::string& TargetFolder,
                       const TStringList& List, const TFormatHelpersTrust& Trust)
{
  std::vector<std::string> found, missing;
  FormatHelpersFind(SourceFolder, List, found, missing);
  bool copied = false;
  if (!found.empty()) {
    // Trust is asked once for the whole list, so it is all or nothing. An empty function counts as
    // a refusal, and its test comes first because calling one would throw.
    if (!Trust || !Trust(found))
      DvMessageDlgAsync(Owner, VtLoadResString(SFileFormatHelpersUntrusted) + "\n" + HelperNamesText(found),
                        dmtWarning);
    else
      copied = FormatHelpersCopyFound(SourceFolder, TargetFolder, found);
  }
  // Independent of the question above: one call can show both messages, and being asynchronous
  // they do not hold up the return.
  if (!missing.empty())
    DvMessageDlgAsync(Owner, VtLoadResString(SFileFormatHelpersMissing) + "\n" + HelperNamesText(missing),
                      dmtError);
  return copied;
}
