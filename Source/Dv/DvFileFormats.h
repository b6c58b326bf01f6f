// File formats: the named, saved settings that tell a file comparison how to
// read a kind of file (its file-name masks, a conversion to text on load and
// back on save, and in subclasses what the comparison kind needs). Format
// objects show one saved format of the file-format store (DvFileFormatManager)
// or their class's unnamed default ("Everything Else").
//
// Format classes carry class functions (title, syntax elements a saved node
// defines, detection from a file's content) in their class record,
// TFileFormatClassRec; the process-wide class list holds those records.
//
// Declaring a format class (copy this):
//
//   class TSampleFormat : public TVtPersistentOf<TSampleFormat, TLineFileFormat> {
//   public:
//     static const TFileFormatClassRec ClassRec;
//     using TVtPersistentOf::TVtPersistentOf;
//   };
//   constinit const TFileFormatClassRec TSampleFormat::ClassRec{
//       VtClassRecInit<TSampleFormat>("TSampleFormat", [] { return VtProps(...); }),
//       [] { return std::string("Sample Format"); }};
//
// A class function left nullptr is inherited from the nearest base record
// that has one.
//
// The built-in definitions are Source/Dv/Resources/DVFileFormats.xml, compiled
// into dv as a text (FileFormatDefinitionsXml, LoadFileFormatDefinitions). The
// built-in table's code, name and description look-ups (CodeToName,
// NameToCode, ...) go through hash indexes of ASCII-lowered class and text
// built once, with the row-by-row Unicode comparison kept for texts that are
// not ASCII.
#pragma once

#include "VtPersistent.h"
#include "VtStrProcs.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TComponent;
class TStream;
class TStringList;
class TVtSettingsFiler;
class TVtSettingsTree;
class TVtStringList;
class TVtXMLElement;
struct TDefinedElementList;
struct TFileFormatClassRec;

// How sure a detection from a file's extension and content is.
enum TFileFormatMatchLevel : std::uint8_t { mlNo, mlLow, mlHigh };

// A format class reference.
using TFileFormatClass = const TFileFormatClassRec*;

// The record of a format class: the persistence record plus the class
// functions. Nullptr functions are inherited (see ClassTitle() and siblings).
struct TFileFormatClassRec : TVtPersistentClassRec {
  using TClassTitleFunc = std::string (*)();
  using TDefinedElementsAddFunc = void (*)(TVtXMLElement* Node, TDefinedElementList& List);
  using TMatchLevelFunc = TFileFormatMatchLevel (*)(const std::string& Extension, TStream* Stream);

  constexpr TFileFormatClassRec(const TVtPersistentClassRecInit& Init, TClassTitleFunc AClassTitle = nullptr,
                                TDefinedElementsAddFunc ADefinedElementsAdd = nullptr,
                                TMatchLevelFunc AMatchLevel = nullptr)
      : TVtPersistentClassRec(Init),
        ClassTitleFunc(AClassTitle),
        DefinedElementsAddFunc(ADefinedElementsAdd),
        MatchLevelFunc(AMatchLevel) {}

  TClassTitleFunc ClassTitleFunc;
  TDefinedElementsAddFunc DefinedElementsAddFunc;
  TMatchLevelFunc MatchLevelFunc;

  // The kind's title ("Text Format"); EVtException when no record up to
  // TFileFormat has one (an abstract class).
  std::string ClassTitle() const;
  // Adds the syntax elements a saved format node defines; nothing in the base.
  void DefinedElementsAdd(TVtXMLElement* Node, TDefinedElementList& List) const;
  // Detection from a file's extension (with its dot) and content; mlNo in the base.
  TFileFormatMatchLevel MatchLevel(const std::string& Extension, TStream* Stream) const;
  // The parent record when it is a format class record; nullptr above TFileFormat.
  TFileFormatClass FormatParent() const;
  // A new object of this class; raises EVtException for an abstract class.
  std::unique_ptr<class TFileFormat> CreateFormat(TVtPersistent* Owner = nullptr) const;
};

// ---------------------------------------------------------------------------
// Texts

inline constexpr TVtResourceString SFileFormatEverythingElse{"dvfileformats.severythingelse", "Everything Else"};
inline constexpr TVtResourceString SFileFormatDetected{"dvfileformats.sdetected", "Detected (%s)"};
inline constexpr TVtResourceString SFileFormatMask{"dvfileformats.smask", "Mask"};
inline constexpr TVtResourceString SFileFormatName{"dvfileformats.sname", "Name"};
inline constexpr TVtResourceString SFileFormatChangedOnDisk{
    "dvfileformats.schangedondisk", "File format changed on disk.  Saving will lose those changes."};
inline constexpr TVtResourceString SFileFormatHelpersMissing{"dvfileformats.shelpersmissing",
                                                             "Unable to find file format helpers:"};
inline constexpr TVtResourceString SFileFormatNew{"dvfileformats.snew", "New %s"};
inline constexpr TVtResourceString SFileFormatSaveFailed{"dvfileformats.ssavefailed",
                                                         "Unable to save the file formats to %s."};
inline constexpr TVtResourceString SFileFormatBadName{"dvfileformats.sbadname",
                                                     "A file format name cannot hold control characters: \"%s\""};
inline constexpr TVtResourceString SFileFormatHelpersUntrusted{
    "dvfileformats.shelpersuntrusted", "File format helpers were not copied, as they were not trusted:"};

// ---------------------------------------------------------------------------
// Built-in formats: four parallel tables. A code is the character 2 followed
// by an upper-case tag; class names and codes are fixed, names and
// descriptions translatable.

inline constexpr int BuiltInFormatCount = 22;
extern const std::array<std::string_view, BuiltInFormatCount> BuiltInFormatClassNames;
extern const std::array<std::string_view, BuiltInFormatCount> BuiltInFormatCodes;
extern const std::array<TVtResourceString, BuiltInFormatCount> BuiltInFormatDescs;
extern const std::array<TVtResourceString, BuiltInFormatCount> BuiltInFormatNames;

// The character that starts a built-in code.
inline constexpr char BuiltInFormatCodeChar = '\x02';

// The built-in name of the row whose class name and code equal the arguments
// (ASCII case ignored); else Code itself (a user format's code is its name).
std::string CodeToName(std::string_view ClassName, const std::string& Code);
// The code of the row whose class and built-in name equal the arguments
// (case ignored); else Name itself.
std::string NameToCode(std::string_view ClassName, const std::string& Name);
// The built-in description of the row of class and code; else Code itself.
std::string CodeToDesc(std::string_view ClassName, const std::string& Code);
// The code of the row whose class and description match (case ignored); else Desc.
std::string DescToCode(std::string_view ClassName, const std::string& Desc);
// True for convertApp (1) and convertAppAnsi (2).
bool ConvertKindIsApp(std::int32_t Kind);
// Name, or "Everything Else" when it is empty.
std::string FormatNameStr(const std::string& Name);

// The built-in format definitions shipped with the program: root
// "DVFileFormats", one complete node per built-in format (plus nodes of
// classes or tags this build does not offer, which the store drops).
std::string_view FileFormatDefinitionsXml();
// Empties Tree and reads the built-in definitions into it.
void LoadFileFormatDefinitions(TVtSettingsTree& Tree);

// ---------------------------------------------------------------------------
// Helper programs of conversions (settings export)

// Adds to List the helpers that CommandLine runs from the settings folder's
// "Helpers" folder, as "Helpers/NAME"; a helper in a subfolder adds its
// subfolder. Parts are resolved against the settings folder; the process's
// current folder is never changed.
void FormatHelpersAdd(TStringList& List, const std::string& CommandLine);

// Sorts the helpers of List ("Helpers/NAME" entries, relative to
// SourceFolder) into those SourceFolder holds as a regular file or folder,
// reached without a link on the way, and the others (a name not below
// "Helpers/", or with an empty, "." or ".." step, counts as missing).
void FormatHelpersFind(const std::string& SourceFolder, const TStringList& List, std::vector<std::string>& Found,
                       std::vector<std::string>& Missing);
// Copies the helpers Names (as FormatHelpersFind found them) from
// SourceFolder into TargetFolder, creating it (0700) and the folders on the
// way; regular files and folders only, never through a link, set-id bits
// dropped. Answers whether anything was copied.
bool FormatHelpersCopyFound(const std::string& SourceFolder, const std::string& TargetFolder,
                            const std::vector<std::string>& Names);

// Asked before helpers are copied: Names are the listed helpers found in the
// source folder. Answers true to copy them.
using TFormatHelpersTrust = std::function<bool(const std::vector<std::string>& Names)>;

// Copies the helpers of List ("Helpers/NAME" entries, relative to
// SourceFolder) into TargetFolder, creating it, once Trust answered yes; with
// no Trust or a no, nothing is copied and the names go to the user
// (DvMessageDlgAsync). Regular files and folders only: links and special
// files are skipped, set-id bits dropped. Names missing in the source are
// reported in one message. Answers whether anything was copied.
bool FormatHelpersCopy(TComponent* Owner, const std::string& SourceFolder, const std::string& TargetFolder,
                       const TStringList& List, const TFormatHelpersTrust& Trust);

// ---------------------------------------------------------------------------
// Format objects

class TFileFormat : public TVtPersistentOf<TFileFormat, TVtPersistentParentEx> {
public:
  static const TFileFormatClassRec ClassRec;

  // Property indexes of the format family.
  enum : std::int32_t {
    ipDescription = 0,
    ipMask = 1,
    ipConvertKind = 2,
    ipConvertLoadApp = 3,
    ipConvertNoEdit = 4,
    ipConvertSaveApp = 5,
    ipCodePage = 6,
    ipCtrlZIsEOF = 7,
  };

  explicit TFileFormat(TVtPersistent* AOwner = nullptr);
  ~TFileFormat() override;

  // The format's class record.
  TFileFormatClass FormatClass() const { return static_cast<TFileFormatClass>(ClassType()); }
  std::string ClassTitle() const { return FormatClass()->ClassTitle(); }

  // Loading and saving through the store (each under its lock, so job
  // threads may call them). Open: the saved format of that name with the
  // built-in definition for what it lacks; an empty name, or one the store
  // lacks, loads the class default. OpenEx loads and sets the automatic
  // flag; Reopen of an automatic format asks for detection instead
  // (ReDetect). OpenRes: the built-in definition alone. Save: a name makes
  // the object a named format; a named one without a name gets GetAutoName,
  // made unique; names with control characters raise EVtException.
  void Open(const std::string& AName);
  void OpenEx(bool AAutomatic, const std::string& AName);
  void OpenCodeEx(bool AAutomatic, const std::string& Code);
  void OpenRes(const std::string& AName);
  void New();
  void Reopen();
  void Close();
  void Save(const std::string& AName = {});
  void SaveAsDefault();

  std::string GetCode() const;
  // The index in the store; -1 for the class default or a name it lacks.
  std::int32_t GetIndex() const;
  // The node shown (named or class default node); nullptr when absent. Valid
  // only while the caller holds the store's lock (or is the main thread).
  TVtXMLElement* GetNode() const;
  std::string GetAutoName() const;
  bool GetIsOpened(std::string_view AClassName, const std::string& AName) const;

  // Flags the store sets and the owner reads and clears.
  void SetNeedsDeleted();
  void SetNeedsReopen();
  bool GetNeedsDeletedReset();
  bool GetNeedsReopenReset();
  bool NeedsDeleted() const { return FNeedsDeleted.load(); }
  bool NeedsReopen() const { return FNeedsReopen.load(); }
  bool ReDetect() const { return FReDetect.load(); }

  // Adds the helper programs the format uses; nothing in the base.
  virtual void GetHelpers(TStringList& List) const;
  virtual std::int32_t ImageIndex() const { return -1; }

  const std::string& Name() const { return FName; }
  bool IsDefault() const { return FIsDefault; }
  bool StoredAsDefault() const { return FStoredAsDefault; }
  void SetStoredAsDefault(bool Value) { FStoredAsDefault = Value; }
  bool Automatic() const { return FAutomatic; }
  void SetAutomatic(bool Value) { FAutomatic = Value; }

  TVtStringList& Description() { return *FDescription; }
  const TVtStringList& Description() const { return *FDescription; }
  const std::string& Mask() const { return FMask; }
  void SetMask(const std::string& Value);

  void PropsRead(TVtSettingsFiler& Filer) override;
  void PropsWrite(TVtSettingsFiler& Filer) const override;
  std::int32_t PropIndexOf(const void* Child) const override;
  using TVtPersistentParentEx::PropsDummy;
  void PropsDummy(int DummyIndex) override;

protected:
  // Stores Value at Index between the change notices when it differs.
  void SetStrProp(std::string& Field, std::int32_t Index, const std::string& Value);
  void SetBoolProp(bool& Field, std::int32_t Index, bool Value);
  bool MaskStored() const { return !FStoredAsDefault; }

private:
  std::unique_ptr<TVtStringList> FDescription;
  std::string FMask;
  std::string FName;
  bool FStoredAsDefault = false;
  bool FIsDefault = false;
  bool FAutomatic = false;
  std::atomic<bool> FNeedsDeleted{false};
  std::atomic<bool> FReDetect{false};
  std::atomic<bool> FNeedsReopen{false};
};

// The formats without conversion.
class TBasicFileFormat : public TVtPersistentOf<TBasicFileFormat, TFileFormat> {
public:
  static const TFileFormatClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
};

// The conversion kinds every converting class starts with; each concrete
// class publishes "ConvertKind" with its own enumeration that begins with
// these three.
enum class TConvertKind : std::uint8_t { convertNone, convertApp, convertAppAnsi };
inline constexpr std::string_view ConvertKindNames[] = {"convertNone", "convertApp", "convertAppAnsi"};
inline constexpr TVtEnumTypeInfo ConvertKindInfo{"TConvertKind", ConvertKindNames};

// Formats whose files may be converted on load.
class TConvertFileFormat : public TVtPersistentOf<TConvertFileFormat, TFileFormat> {
public:
  static const TFileFormatClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  std::int32_t ConvertKindInt() const { return FConvertKind; }
  // Limited to 0..ConvertKindIntHigh, convertAppAnsi stored as convertApp; a
  // kind that runs no program empties the command lines.
  virtual void SetConvertKindInt(std::int32_t Kind);
  virtual std::int32_t ConvertKindIntHigh() const { return 2; }
  bool GetConvertKindIsAnsi() const { return FConvertKind == 2; }
  bool ConvertKindIsAppKind() const { return ConvertKindIsApp(FConvertKind); }

  // The typed accessors that concrete classes bind as "ConvertKind".
  template <typename E>
  E ConvertKindAs() const { return static_cast<E>(FConvertKind); }
  template <typename E>
  void SetConvertKindAs(E Value) { SetConvertKindInt(static_cast<std::int32_t>(Value)); }

  const std::string& ConvertLoadApp() const { return FConvertLoadApp; }
  void SetConvertLoadApp(const std::string& Value);
  std::string GetConvertLoadCmdLine() const { return FConvertLoadApp; }

  void GetHelpers(TStringList& List) const override;
  void PropsDummy(int DummyIndex) override;

protected:
  std::int32_t FConvertKind = 0;
  std::string FConvertLoadApp;
};

// Formats whose converted content may be edited and saved back.
class TEditFileFormat : public TVtPersistentOf<TEditFileFormat, TConvertFileFormat> {
public:
  static const TFileFormatClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  void SetConvertKindInt(std::int32_t Kind) override;
  bool ConvertNoEdit() const { return FConvertNoEdit; }
  void SetConvertNoEdit(bool Value);
  const std::string& ConvertSaveApp() const { return FConvertSaveApp; }
  void SetConvertSaveApp(const std::string& Value);
  std::string GetConvertSaveCmdLine() const { return FConvertSaveApp; }
  // Built-in converters whose output cannot be saved back answer true.
  virtual bool ConvertKindToNoEdit(std::int32_t Kind) const { return false; }

  void GetHelpers(TStringList& List) const override;

protected:
  bool ConvertSaveAppStored() const { return ConvertKindIsAppKind() && !FConvertNoEdit; }

  bool FConvertNoEdit = false;
  std::string FConvertSaveApp;
};

// Formats read as lines of text in a code page.
class TLineFileFormat : public TVtPersistentOf<TLineFileFormat, TEditFileFormat> {
public:
  static const TFileFormatClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  // $FFFFFFFF: detect automatically.
  static constexpr std::uint32_t CodePageAuto = 0xFFFFFFFFu;

  std::uint32_t CodePage() const { return FCodePage; }
  // A value with the sign bit set is stored as CodePageAuto.
  void SetCodePage(std::uint32_t Value);
  bool CtrlZIsEOF() const { return FCtrlZIsEOF; }
  void SetCtrlZIsEOF(bool Value);

protected:
  std::uint32_t FCodePage = CodePageAuto;
  bool FCtrlZIsEOF = false;
};

// ---------------------------------------------------------------------------
// The class list

// The registered format classes. Added at start-up; read from any thread.
class TFileFormatClassList {
public:
  void Add(TFileFormatClass Class);
  // Searched from the last to the first by class name (ASCII case ignored).
  bool Find(std::string_view ClassName, std::int32_t& Index) const;
  // The class of that name; nullptr when none is registered.
  TFileFormatClass FindClass(std::string_view ClassName) const;
  TFileFormatClass Items(std::int32_t Index) const;
  std::int32_t Count() const;

private:
  mutable std::mutex FLock;
  std::vector<TFileFormatClass> FItems;
};

// The process-wide class list, made on first use.
TFileFormatClassList& GetFileFormatClasses();

// The text format class and the external-tool format class, nullptr until
// the units that define them set them at start-up.
TFileFormatClass DefaultFileFormatClass();
void SetDefaultFileFormatClass(TFileFormatClass Class);
TFileFormatClass ExternalFormatClass();
void SetExternalFormatClass(TFileFormatClass Class);
