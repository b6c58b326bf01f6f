// Meta reports: the store between the two passes of a report. The building
// pass describes everything a report shows as meta items, each written to a
// temporary item file the moment it is added; the rendering passes load the
// items they lay out one at a time, so memory stays small whatever the size.
//
// Item file: a plain sequence of records without a header; a record is the
// item's class name (VtWriteStrU) followed by what the item's Save wrote.
// Records are found only through the offsets the meta report keeps.
#pragma once

#include "VtStreams.h"
#include "VtSysUtils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

VT_DECLARE_EXCEPTION(EMetaReportError, EVtException)

// One reportable element. Subclasses add their fields; Load must read back
// exactly what Save wrote, in the same order. Items are made again from the
// file by the factory of their registered class, so a subclass needs a
// constructor without arguments and a TMetaItemClassRegistration.
class TMetaItem {
public:
  TMetaItem() = default;
  TMetaItem(const TMetaItem&) = delete;
  TMetaItem& operator=(const TMetaItem&) = delete;
  virtual ~TMetaItem() = default;

  virtual void Load(TStream& AStream);
  virtual void Save(TStream& AStream);
};

// A registered item class: the name stored in item files, the C++ type it
// stands for and the factory that makes an empty instance.
struct TMetaItemClass {
  std::string Name;
  std::type_index Type;
  std::unique_ptr<TMetaItem> (*Create)();
};

// The registry of item classes, sorted by name (bytes, case-sensitive). The
// process-wide instance is GetMetaItemClasses(); registration normally happens
// at start-up, but every call takes the list's lock, so job threads may look
// classes up while another registers.
class TMetaItemClassList {
public:
  TMetaItemClassList();
  TMetaItemClassList(const TMetaItemClassList&) = delete;
  TMetaItemClassList& operator=(const TMetaItemClassList&) = delete;
  ~TMetaItemClassList();

  // Inserts at the position Find gives for the name and answers it;
  // registering a class twice keeps two entries.
  int Add(TMetaItemClass AClass);
  // Binary search by name: true with the index, else false with the
  // insertion point.
  bool Find(std::string_view AName, int& AIndex) const;
  int Count() const;
  // A copy of the class at an index; EListError outside 0..Count-1.
  TMetaItemClass Items(int AIndex) const;

  // The class registered under a name, or the one registered for a type;
  // EMetaReportError when there is none.
  TMetaItemClass ByName(std::string_view AName) const;
  TMetaItemClass ByType(const std::type_info& AType) const;

private:
  struct TImpl;
  std::unique_ptr<TImpl> FImpl;
};

TMetaItemClassList& GetMetaItemClasses();

// Registers T from a namespace-scope object in T's source file, under the
// class's own name unless another is given.
template <class T>
struct TMetaItemClassRegistration {
  TMetaItemClassRegistration() : TMetaItemClassRegistration(VtClassName(typeid(T))) {}
  explicit TMetaItemClassRegistration(std::string AName)
  {
    GetMetaItemClasses().Add({std::move(AName), std::type_index(typeid(T)),
                              []() -> std::unique_ptr<TMetaItem> { return std::make_unique<T>(); }});
  }
};

// The item store of one report body.
class TMetaReport {
public:
  // Creates the item file (0600, never through a link, refused when the name
  // exists) and opens it for writing and reading. The file's folder should be
  // private: TMetaMultiReport::NewReport makes one.
  explicit TMetaReport(std::string AFileName);
  TMetaReport(const TMetaReport&) = delete;
  TMetaReport& operator=(const TMetaReport&) = delete;
  // Frees the stream and every item still loaded; the file is left to the
  // owner of its folder.
  ~TMetaReport();

  // Appends an item to the file and answers its index; the item is gone
  // afterwards. A class that was never registered raises EMetaReportError
  // before anything is written.
  int Add(std::unique_ptr<TMetaItem> AItem);
  // Loads item AIndex from the file. Every call makes a new instance, owned
  // by the meta report until the matching Release. An index outside
  // 0..Count-1 raises EListError; a class name that is not registered,
  // EMetaReportError; a closed stream, EMetaReportError.
  TMetaItem& AddRef(int AIndex);
  template <class T>
  T& AddRefAs(int AIndex) { return dynamic_cast<T&>(AddRef(AIndex)); }
  // Gives back the item of AIndex that was loaded last. With ASave it is
  // first written back: over its record when it fits, else appended to the
  // file with its offset moved there, so a grown item never overwrites the
  // next record. An index with no loaded item raises EListError.
  void Release(int AIndex, bool ASave);
  // Binary search of the loaded items by index: true with the position of
  // the one loaded last, else false with the insertion point.
  bool FindRef(int AIndex, int& APosition) const;

  // Opens the finished file for reading before a rendering pass (shared
  // reading, writers denied); StreamRelease closes it.
  void StreamAddRef();
  void StreamRelease();
  bool StreamOpen() const { return FStream != nullptr; }

  int Count() const { return static_cast<int>(FItems.size()); }
  int LoadedCount() const { return static_cast<int>(FLoaded.size()); }
  const std::string& FileName() const { return FFileName; }
  // The offset of an item's record in the file.
  std::int64_t ItemOffset(int AIndex) const;
  std::int64_t WritePos() const { return FWritePos; }

  // Texts for the report header, set by the builder.
  std::string Error;
  std::string LeftError;
  std::string RightError;
  std::string LeftSpec;
  std::string RightSpec;
  std::string Produced;

private:
  struct TRecord {
    std::int64_t Offset;
    std::int64_t Length;
  };
  void CheckIndex(int AIndex) const;
  const std::string& NameOf(const TMetaItem& AItem);
  TStream& Stream();

  std::string FFileName;
  std::unique_ptr<TVtBufferedStream> FStream;
  std::vector<TRecord> FItems;
  std::vector<std::pair<int, std::unique_ptr<TMetaItem>>> FLoaded;
  std::int64_t FWritePos = 0;
  // The class of the last item added or saved: consecutive items are mostly
  // of one class.
  std::type_index FLastType = std::type_index(typeid(void));
  std::string FLastName;
};

// The meta reports of one report: one per body, owned here. The item files
// live in a private temporary folder (0700) made on the first NewReport and
// erased with this object: report n goes to the file "n mod 10000" inside
// the subfolder "n div 10000", so no folder holds more than 10000 files.
class TMetaMultiReport {
public:
  TMetaMultiReport() = default;
  TMetaMultiReport(const TMetaMultiReport&) = delete;
  TMetaMultiReport& operator=(const TMetaMultiReport&) = delete;
  ~TMetaMultiReport();

  // A new meta report over the file for number Count(); it still has to be
  // added once built.
  std::unique_ptr<TMetaReport> NewReport();
  // Takes a finished meta report, closes its stream and answers its index.
  int Add(std::unique_ptr<TMetaReport> AMeta);
  int Count() const { return static_cast<int>(FItems.size()); }
  TMetaReport& Items(int AIndex) const;

  // The private folder of the item files, with a trailing "/"; empty before
  // the first NewReport.
  const std::string& TempDir() const { return FTempDir; }
  // The item file of meta report number AIndex, relative to TempDir.
  static std::string ItemFileName(int AIndex);

  std::string LeftBase;
  std::string RightBase;
  std::string Produced;

private:
  std::vector<std::unique_ptr<TMetaReport>> FItems;
  std::string FTempDir;
};

// Report images reused by key: pairs of (image index, key) sorted by key.
class TMetaImageList {
public:
  // Binary search by key: true with the index, else false with the
  // insertion point.
  bool Find(std::int32_t AKey, int& AIndex) const;
  void Insert(int AIndex, std::int32_t AKey, std::int32_t AImageIndex);
  int Count() const { return static_cast<int>(FItems.size()); }
  std::int32_t ImageIndex(int AIndex) const { return FItems.at(static_cast<std::size_t>(AIndex)).first; }
  std::int32_t Key(int AIndex) const { return FItems.at(static_cast<std::size_t>(AIndex)).second; }

private:
  std::vector<std::pair<std::int32_t, std::int32_t>> FItems;
};
