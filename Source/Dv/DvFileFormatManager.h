// The file-format store: the user's ordered list of named file formats of
// every format class, one optional default node per class (the "Everything
// Else" settings) and the built-in formats the user deleted, kept in the
// settings file "DVFileFormats.xml".
//
// The root's children form three consecutive regions:
//   1. named formats in the user's order (the order in which formats are
//      tried against file names): element named by the format class, "Value"
//      the code (a built-in's code is char 2 + tag, a user format's its name);
//      a node that stores only its differences from a built-in definition
//      starts with the child "UseRes" = "True";
//   2. class default nodes (no "Value"), sorted by class name;
//   3. deleted built-in markers (class, code and a child "Deleted" = "True"),
//      sorted by class name, then code.
// Built-in definitions are not copied into the file: they come from the
// definitions compiled into the library (DvFileFormats) and are kept in a
// tree of their own with a sorted index.
//
// Threads: the main thread is the one writer; every change of the tree takes
// the store's (recursive) lock. The reading queries take the lock as well, so
// job threads may call them at any time: they never walk nodes the main thread
// frees meanwhile. A caller that needs a consistent view across several
// queries (indexes stay valid only while nobody deletes or moves formats)
// holds the lock around them (std::scoped_lock on the manager). Queries
// answer copies of texts; the node pointers they answer stay valid only while
// the caller holds the lock (or is the main thread).
#pragma once

#include "DvSyntaxElements.h"
#include "DvVersion.h"
#include "VtStrProcs.h"
#include "VtXML.h"

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class TFileFormat;
struct TFileFormatClassRec;
class TVtStringList;

inline constexpr TVtResourceString SUnsupportedFileFormat{"dvfileformatmanager.sunsupportedfileformat",
                                                          "Unsupported file format (%s)"};
inline constexpr TVtResourceString SImportedDefaultConversionDropped{
    "dvfileformatmanager.simporteddefaultconversiondropped",
    "The imported \"%s\" settings of %s ran a program to convert files; that conversion was turned off."};

class TFileFormatManager : public TDvSettingsManager {
public:
  // Empty tree and built-in tree with the root element, empty index and
  // object list. Construct on the main thread (joins DvAppActivated).
  TFileFormatManager();
  ~TFileFormatManager() override;

  // ---- Named formats (indexes count region 1 from 0)

  // The number of named formats.
  int GetCount() const;
  // The node of the named format Index; nullptr out of range.
  TVtXMLElement* GetItems(int Index) const;
  // Its "Value".
  std::string GetCode(int Index) const;
  // Its element name (the format class name).
  std::string GetFormatClassNames(int Index) const;
  // CodeToName(class name, code).
  std::string GetNames(int Index) const;
  // The registered class of that name; nullptr when it is not registered.
  const TFileFormatClassRec* GetFormatClass(int Index) const;
  // The name when the class is registered, else "Unsupported file format
  // (%s)" with the name (without a leading char 2).
  std::string GetCaption(int Index) const;
  // "Mask" read with the built-in definition as the base; empty when
  // neither has one.
  std::string GetMask(int Index) const;
  void SetMask(int Index, const std::string& Mask);
  // False for an unregistered class; else "Enabled" with the built-in
  // definition as the base, true by default.
  bool GetEnabled(int Index) const;
  void SetEnabled(int Index, bool Value);
  // GetEnabled and, when it is true, GetMask into Mask, in one look at the
  // node (format detection asks both of every format).
  bool GetEnabledMask(int Index, std::string& Mask) const;
  // True when every single mask of the format is matched by an enabled
  // earlier format (also when the format has no mask): no file name can
  // reach it.
  bool GetUndetectable(int Index) const;

  // ---- Nodes by name

  // The built-in definition of that format; nullptr for a user format.
  TVtXMLElement* ResNodeOf(std::string_view ClassName, std::string_view Name) const;
  TVtXMLElement* ResNodeOf(int Index) const;
  // The named format's node. Create inserts it at the top of the list when
  // absent (so a newly saved format wins over all others), removes a deleted
  // marker of that name and bases a built-in name on its definition
  // ("UseRes"); the node's "Value" becomes NameToCode(ClassName, Name).
  // Creating refuses a name that is empty or holds a control character
  // (below 0x20): the answer is then nullptr and nothing changes. Only
  // built-in codes hold char 2, and a name never does.
  TVtXMLElement* NodeOf(std::string_view ClassName, std::string_view Name, bool Create);
  // The index of NodeOf(ClassName, Name, Create), or -1.
  int IndexOf(std::string_view ClassName, std::string_view Name, bool Create);
  // The index of the named format Node stands for (class and decoded name).
  int IndexOf(const TVtXMLElement* Node) const;

  // ---- Class defaults

  // Binary search of the class default region; Index: the node's child index
  // or the insertion index.
  bool DefaultFind(std::string_view ClassName, int& Index) const;
  TVtXMLElement* DefaultNode(std::string_view ClassName, bool Create);
  // Frees the class default node; open class-default objects of the class
  // reopen; Changed and Save.
  void ClearDefault(std::string_view ClassName);

  // ---- Deleted built-in markers

  bool DeletedFind(std::string_view ClassName, std::string_view Name, int& Index) const;
  void DeletedAdd(std::string_view ClassName, std::string_view Name);
  // True when Node has a child "Deleted" whose "Value" is true.
  static bool GetDeleted(const TVtXMLElement* Node);

  // ---- Changes

  // Base, or Base + " (N)" with N from 2 upwards, whichever no named format
  // of the class uses.
  std::string NameUnique(std::string_view ClassName, const std::string& Base) const;
  void Delete(int Index);
  void Move(int From, int To);
  // False, with nothing changed, when NewName is empty, holds a control
  // character or is taken by another named format of the class.
  bool Rename(int Index, const std::string& NewName);

  // ---- Open format objects (registered by their owners; never freed here)

  void InstanceAdd(TFileFormat* Format);
  void InstanceRemove(TFileFormat* Format);
  void SetNeedsReopen(std::string_view ClassName, std::string_view Name);
  void SetNeedsDeleted(std::string_view ClassName, std::string_view Name);
  void SetDefaultNeedsReopen(std::string_view ClassName);

  // The 11 built-in syntax elements, then the elements every non-deleted
  // node of a registered class defines (last node first).
  TDefinedElementList GetDefinedElements() const;

  // Regions 2 and 3 are sorted by this: true when Node1 comes after Node2
  // by class name (ASCII, ignoring case), then by code (ignoring case).
  static bool SortChildBigger(const TVtXMLNode* Node1, const TVtXMLNode* Node2, void* Data);

  // The built-in definitions as loaded by LoadRes.
  const TVtSettingsTree& ResTree() const { return *FResTree; }

  // ---- Settings machinery

  void LoadRes() override;
  void Validate() override;
  std::unique_ptr<TVtSettingsTree> SetTree(std::unique_ptr<TVtSettingsTree> Value) override;
  void LoadDefault() override;
  void LoadDummy() override;
  void LoadExport(TDvSettingsManager& Source) override;
  // Formats of the imported tree that run programs (conversion by an
  // application) arrive disabled: the user enables them after checking the
  // command line.
  void LoadImport(const TDv3SettingsTree& Source) override;

private:
  // The index of the first child after the named formats.
  int NamedEnd() const;
  // The first child of the trailing deleted markers.
  int DeletedStart() const;
  int NodeIndexOf(std::string_view ClassName, std::string_view Name) const;
  // Fills Tree from the compiled-in definitions, keeping only the rows of
  // the built-in table.
  static void LoadResTree(TVtSettingsTree& Tree);
  // Rewrites Node as its differences from Base when its class is registered,
  // loading it with OldBase as the source of missing values.
  void RebaseNode(TVtXMLElement& Node, const TVtXMLElement* OldBase, const TVtXMLElement* NewBase);
  // The node a registered object shows; nullptr when none.
  TVtXMLElement* InstanceNode(const TFileFormat& Format);

  std::vector<TFileFormat*> FInstances;
  std::unique_ptr<TVtStringList> FResIndex;
  std::unique_ptr<TVtSettingsTree> FResTree;
  // ResNodeOf(Index) by named node, with the class and code it was found
  // for: format detection asks it for every format and side. An answer holds
  // while the node keeps its class and code (a node freed and another made
  // at its address is checked the same way); LoadRes forgets them all.
  struct TResNodeMemo {
    std::string ClassName, Code;
    TVtXMLElement* ResNode;
  };
  mutable std::unordered_map<const TVtXMLElement*, TResNodeMemo> FResNodeMemo;
};

// The process-wide store; an empty one is made on first use (on the main
// thread) until start-up code or a test installs one.
TFileFormatManager& FileFormatManager();
// Installs Value as the process-wide store (nullptr: none, the next
// FileFormatManager() makes an empty one) and answers the previous one.
std::unique_ptr<TFileFormatManager> SetFileFormatManager(std::unique_ptr<TFileFormatManager> Value);
