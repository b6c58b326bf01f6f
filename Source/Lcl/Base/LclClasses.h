// The persistence, string-list, collection and component vocabulary of the
// controls, without Qt: TPersistent (declared with TComponent in
// VtComponent.h), the abstract string list TStrings (the base of TStringList
// and of every list view onto a control's items), collections of items that
// tell their collection about changes, data modules, and the control
// library's exceptions.
#pragma once

#include "VtClasses.h"
#include "VtComponent.h"
#include "VtSysUtils.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// An operation the object's state does not allow (a control without a parent
// asked for its window, ...).
VT_DECLARE_EXCEPTION(EInvalidOperation, Exception)
// A resource (an image, a cursor, a form design) that is not there.
VT_DECLARE_EXCEPTION(EResNotFound, Exception)

// ---------------------------------------------------------------------------
// TStrings

// A list of strings, each with an object pointer, seen through a few virtual
// operations: a subclass keeps the items where it likes (its own array, a
// control's widget) and answers Get, GetCount and the changes Insert, Delete
// and Clear; GetObject, Put and PutObject have plain defaults. Everything else
// is built on those. The index checks of Strings, Objects, their setters and
// Exchange raise EStringListError (an EListError), as CheckIndex does for a
// subclass; Get, Put and the rest check their own.
class TStrings : public TPersistent {
public:
  int Count() const { return GetCount(); }
  std::string Strings(int Index) const;
  void SetStrings(int Index, const std::string& S);
  void* Objects(int Index) const;
  void SetObjects(int Index, void* AObject);

  // Appends (a subclass may put the item elsewhere, as a sorted list does)
  // and answers the item's index.
  int Add(const std::string& S) { return AddObject(S, nullptr); }
  virtual int AddObject(const std::string& S, void* AObject);
  // Index may be Count (the end).
  virtual void Insert(int Index, const std::string& S) = 0;
  // Insert, then PutObject.
  virtual void InsertObject(int Index, const std::string& S, void* AObject);
  virtual void Delete(int Index) = 0;
  virtual void Clear() = 0;
  virtual void Exchange(int Index1, int Index2);
  // The first item equal to S ignoring case (Unicode simple case folding), or -1.
  virtual int IndexOf(const std::string& S) const;

  // Every item followed by a line feed; setting splits at LF, CR LF or CR.
  std::string Text() const { return GetTextStr(); }
  void SetText(const std::string& Value) { SetTextStr(Value); }
  // The items joined with commas. An item holding a space, a control
  // character, a comma or a double quote is written in double quotes with its
  // quotes doubled; a single empty item is written "". Setting splits at
  // commas and at spaces and control characters outside quotes, and takes a
  // quoted piece whole; a comma at the end adds an empty item.
  std::string CommaText() const;
  void SetCommaText(const std::string& Value);

  // Updates nest: SetUpdateState(true) runs when the first begins,
  // SetUpdateState(false) when the last ends. An EndUpdate without a
  // BeginUpdate does nothing.
  void BeginUpdate();
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // 32-bit integers kept in the object slot, widened to the pointer.
  int AddInt(const std::string& S, std::int32_t Value);
  int AddUInt(const std::string& S, std::uint32_t Value);
  void InsertInt(int Index, const std::string& S, std::int32_t Value);
  int IndexOfInt(std::int32_t Value) const;
  int IndexOfUInt(std::uint32_t Value) const;
  std::int32_t Ints(int Index) const;
  void SetInts(int Index, std::int32_t Value);
  std::uint32_t UInts(int Index) const;
  void SetUInts(int Index, std::uint32_t Value);
  // The same getters by their other names.
  std::int32_t GetInts(int Index) const { return Ints(Index); }
  std::uint32_t GetUInts(int Index) const { return UInts(Index); }

  // From another TStrings: the items and their objects, in one update.
  // Anything else as TPersistent.
  void Assign(TPersistent* Source) override;

protected:
  virtual std::string Get(int Index) const = 0;
  virtual int GetCount() const = 0;
  virtual void* GetObject(int Index) const { return nullptr; }
  // Replaces the item's string: deletes it and inserts the new one with the old object.
  virtual void Put(int Index, const std::string& S);
  // Keeps no objects.
  virtual void PutObject(int Index, void* AObject) {}
  virtual void SetUpdateState(bool Updating) {}
  virtual std::string GetTextStr() const;
  virtual void SetTextStr(const std::string& Value);

  // Raises EStringListError unless 0 <= Index < Count.
  void CheckIndex(int Index, int Count) const;

private:
  int FUpdateCount = 0;
};

// ---------------------------------------------------------------------------
// Collections

class TCollection;
class TCollectionItem;

// The item class of a collection: makes a new item outside any collection,
// which the collection then takes in (so that it reports a complete item).
using TCollectionItemClass = std::function<TCollectionItem*()>;

// The factory of items of class T (constructed without a collection).
template <typename T>
TCollectionItemClass VtCollectionItemClass()
{
  return []() -> TCollectionItem* { return new T(nullptr); };
}

// What happens to an item: it joined the collection, it is about to be
// deleted by the collection (Delete, before it is freed), or it is leaving it
// (freed, by the collection or by its maker).
enum TCollectionNotification : std::uint8_t { cnAdded, cnExtracting, cnDeleting };

// An item of a collection, owned by it. Freeing an item (through Delete or
// directly) takes it out of its collection; the collection's Delete and Clear
// take it out before freeing it, an item freed directly only in this class's
// destructor (a subclass that Notify must see whole calls SetCollection(nullptr)
// in its own).
class TCollectionItem : public TPersistent {
public:
  // Joins ACollection, when given, at its end.
  explicit TCollectionItem(TCollection* ACollection);
  ~TCollectionItem() override;

  TCollection* Collection() const { return FCollection; }
  // Moves the item into another collection (at its end), or out of any.
  void SetCollection(TCollection* Value);
  // The position in the collection, -1 without one.
  int Index() const;
  // Moves the item within its collection (reports a change of all items).
  void SetIndex(int Value);

protected:
  // Tells the collection of a change of this item, or of all items: its
  // Update(this) or Update(nullptr), unless an update of the collection is
  // under way.
  void Changed(bool AllItems);

private:
  friend class TCollection;
  TCollection* FCollection = nullptr;
};

// A list of items of one class that it makes and owns. Changes are reported
// through the virtual Notify (each item that joins or leaves) and Update
// (after a change: nullptr for the whole collection or the changed item),
// which BeginUpdate and EndUpdate hold back to one Update(nullptr) at the end.
// An item leaving during the collection's destruction is notified to this
// class's own Notify only (the subclass is already gone).
class TCollection : public TPersistent {
public:
  explicit TCollection(TCollectionItemClass AItemClass);
  ~TCollection() override;

  // A new item at the end (the item class makes it, then it joins: Notify
  // and Update see the complete item).
  TCollectionItem* Add();
  // A new item at Index (0 ... Count), joining there.
  TCollectionItem* Insert(int Index);
  // Notifies cnDeleting, then frees the item.
  void Delete(int Index);
  void Clear();
  int Count() const { return static_cast<int>(FItems.size()); }
  // Raises EListError for a bad index.
  TCollectionItem* Items(int Index) const;

  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  int UpdateCount() const { return FUpdateCount; }

  // The persistent that owns the collection; none for a plain collection.
  TPersistent* Owner() const { return GetOwner(); }

  // From another collection: clears this one and adds one item per source
  // item, each assigned from it (the item classes decide what they copy).
  void Assign(TPersistent* Source) override;

protected:
  virtual TPersistent* GetOwner() const { return nullptr; }
  virtual void Update(TCollectionItem* Item) {}
  virtual void Notify(TCollectionItem* Item, TCollectionNotification Action) {}
  // Update(nullptr) unless an update is under way.
  void Changed();

private:
  friend class TCollectionItem;
  void InsertItem(TCollectionItem* Item, int Index);
  void RemoveItem(TCollectionItem* Item);

  TCollectionItemClass FItemClass;
  std::vector<TCollectionItem*> FItems;  // owned
  int FUpdateCount = 0;
};

// A collection that names the persistent object it belongs to (a control's
// columns, a grid's rows), which frees it.
class TOwnedCollection : public TCollection {
public:
  TOwnedCollection(TPersistent* AOwner, TCollectionItemClass AItemClass)
      : TCollection(std::move(AItemClass)), FOwner(AOwner) {}

protected:
  TPersistent* GetOwner() const override { return FOwner; }

private:
  TPersistent* FOwner;
};

// ---------------------------------------------------------------------------
// Data modules

class TDataModule;

// The screen's registration of data modules: called (Sender null) by every
// data module's constructor. The screen installs it and watches each module
// it keeps with FreeNotification; a program may put a filter in front of it,
// calling the hook it replaced for the modules it passes on.
using TDataModuleHook = TVtMethodEvent<TDataModule*>;
extern TDataModuleHook AddDataModule;

// A container of non-visual components (action lists, image lists), owned
// like any component.
class TDataModule : public TComponent {
public:
  // Registers the module through AddDataModule when the hook is set.
  explicit TDataModule(TComponent* AOwner);
  // Runs BeforeDestruction unless it ran already. A module whose OnDestroy
  // uses members of a subclass calls BeforeDestruction at the start of the
  // subclass's destructor, while they still exist.
  ~TDataModule() override;

  // Sender is the module.
  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;

  // Once the module is complete (its most derived constructor and the code
  // that builds its components have run), the maker calls this: OnCreate runs.
  // Later calls do nothing.
  void AfterConstruction();
  // Marks the module and its components csDestroying and runs OnDestroy
  // (once).
  void BeforeDestruction();

protected:
  virtual void DoCreate();
  virtual void DoDestroy();

private:
  bool FCreated = false;
  bool FDestroyed = false;
};
