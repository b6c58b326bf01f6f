// Persistent lists: settings objects holding a variable number of entries,
// stored as numbered or named child elements of their element. A list is read
// and written whole, from the main tree or from the base, never mixed. Every
// editing operation sends one pair of change notices (Changing(true) before,
// Changing(false) after), so the owner sees one change per operation.
//
// A concrete object list names the classes it accepts:
//
//   class TToolList : public TVtPersistentOf<TToolList, TVtPersistentObjList> {
//   public:
//     static const TVtPersistentClassRec ClassRec;
//     using TVtPersistentOf::TVtPersistentOf;
//     TVtPersistentClass ItemClasses(int Index) const override { return &TTool::ClassRec; }
//     TTool* Tools(int Index) const { return static_cast<TTool*>(Items(Index)); }
//   };
//   constinit const TVtPersistentClassRec TToolList::ClassRec = VtClassRec<TToolList>("TToolList");
#pragma once

#include "VtPersistent.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The shared behaviour: reading and writing the list as a whole against a
// base. A list declares no stored properties; subclasses read and write the
// entries at the list's element.
class TVtPersistentList : public TVtPersistentOf<TVtPersistentList, TVtPersistent> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  int Count() const { return GetCount(); }

  // Replaces the entries by copies of Source's (a list of the same class),
  // without change notice.
  virtual void AssignEx(const TVtPersistentList& Source) = 0;
  // Reads the entries at the filer's level into this empty list.
  virtual void PropsReadEx(TVtSettingsFiler& Filer) = 0;
  // Writes the entries at the filer's level.
  virtual void PropsWriteEx(TVtSettingsFiler& Filer) const = 0;
  virtual int GetCount() const = 0;

  // The entries come whole from the main tree, or from the base when the
  // main tree lacks the list's element; a reload that changes the contents
  // sends one pair of change notices, an equal one none.
  void PropsRead(TVtSettingsFiler& Filer) override;
  // Nothing when the list equals the base's; else the entries, an empty list
  // against a base as the element with an empty "Value".
  void PropsWrite(TVtSettingsFiler& Filer) const override;

private:
  // An empty list of this list's class, without owner, holding the entries
  // stored at Filer's level (read with Filer's base detached).
  std::unique_ptr<TVtPersistentList> ReadFresh(TVtSettingsFiler& Filer) const;
};

// A list of owned settings objects of the classes that ItemClasses names.
// Items are written as "_0", "_1", ..., with the class name in "Value" when the
// list accepts several classes.
class TVtPersistentObjList : public TVtPersistentOf<TVtPersistentObjList, TVtPersistentList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;
  ~TVtPersistentObjList() override;

  // No range check.
  TVtPersistent* Items(int Index) const { return FItems[static_cast<std::size_t>(Index)].get(); }
  TVtPersistent* GetItems(int Index) const { return Items(Index); }
  int GetCount() const override { return static_cast<int>(FItems.size()); }

  // A new item of ItemClass at the end; answers its index.
  int Add(TVtPersistentClass ItemClass);
  // A new item of ItemClass at Index, later items moving up.
  void Insert(int Index, TVtPersistentClass ItemClass);
  void Delete(int Index);
  // ToIndex counts after the item's removal; nothing when the indexes are equal.
  void Move(int FromIndex, int ToIndex);
  // Replaces the item by a new one of ItemClass at its defaults; nothing when
  // the item is of that class already.
  void SetItemClass(int Index, TVtPersistentClass ItemClass);
  void Clear();
  // Frees all items, last first, without notice or hook.
  void ClearEx();

  void AssignEx(const TVtPersistentList& Source) override;
  void PropsReadEx(TVtSettingsFiler& Filer) override;
  void PropsWriteEx(TVtSettingsFiler& Filer) const override;
  // After the inherited step, one item of each item class.
  void PropsDummy() override;

  // Called after an item was put at Index, and before the item at Index goes.
  virtual void Added(int Index) {}
  virtual void Deleting(int Index) {}
  // The item classes the list accepts, numbered from 0.
  virtual int ItemClassCount() const { return 1; }
  virtual TVtPersistentClass ItemClasses(int Index) const = 0;
  // With one item class that class, whatever Name is; otherwise the item
  // class named Name (letter case ignored), nullptr for none or an empty Name.
  TVtPersistentClass ItemClassOf(std::string_view Name) const;

protected:
  // For a ChildChanging override: an edit of item I reaches a
  // TVtPersistentParent owner as the index path (its index of this list, I),
  // anything else as the base's notice.
  void ItemChanging(const void* Child, bool AChanging);

private:
  // Inserts Item at Index, growing the capacity by VtNewLength.
  void Put(int Index, std::unique_ptr<TVtPersistent> Item);

  std::vector<std::unique_ptr<TVtPersistent>> FItems;
};

struct TVtPersistentStrItem {
  std::string Name;
  std::string Value;
};
using PVtPersistentStrItem = TVtPersistentStrItem*;

// A sorted list of name and value pairs, each written as an element named by
// the pair's name with the value in "Value". Names are unique unless CheckVals
// answers true; then pairs are ordered and found by name and value.
class TVtPersistentStrList : public TVtPersistentOf<TVtPersistentStrList, TVtPersistentList> {
public:
  static const TVtPersistentClassRec ClassRec;
  using TVtPersistentOf::TVtPersistentOf;

  // No range check.
  PVtPersistentStrItem Items(int Index) { return &FItems[static_cast<std::size_t>(Index)]; }
  const TVtPersistentStrItem* Items(int Index) const { return &FItems[static_cast<std::size_t>(Index)]; }
  int GetCount() const override { return static_cast<int>(FItems.size()); }

  // Binary search: names by the collation (case-sensitive), then, with
  // CheckVals, values ignoring case. Not found: the index where the pair belongs.
  bool Find(const std::string& Name, const std::string& Value, int& Index) const;
  // Replaces the value of the pair found, or inserts the pair in order;
  // answers its index.
  int Add(const std::string& Name, const std::string& Value);
  // Puts the pair at Index as given (the caller keeps the order).
  void Insert(int Index, const std::string& Name, const std::string& Value);
  void Delete(int Index);

  void AssignEx(const TVtPersistentList& Source) override;
  void PropsReadEx(TVtSettingsFiler& Filer) override;
  void PropsWriteEx(TVtSettingsFiler& Filer) const override;

  virtual bool CheckVals() const { return false; }

private:
  void Put(int Index, TVtPersistentStrItem Item);

  std::vector<TVtPersistentStrItem> FItems;
};
