// The engine's component: a main-thread object that may own other components
// and may ask others to tell it when they are freed.
//
// Ownership: a component made with an owner belongs to that owner, which
// frees it in its own destructor (the last made first); the pointer the maker
// keeps only observes it. A component may still be deleted earlier (only by
// the code that manages its lifetime): it then leaves its owner's list. A
// component without an owner belongs to whoever made it (a std::unique_ptr).
//
// Components are not thread-safe: make, change and free them on one thread
// (the main thread for every component the program shows or shares).
#pragma once

#include "VtClasses.h"

#include <cstdint>
#include <string>
#include <vector>

// An object whose state another object of a fitting class can copy.
// A.Assign(B) copies B into A: A's Assign knows the classes it copies from and
// hands the rest to B's AssignTo, which knows the classes it copies to. Neither
// knowing the pair raises EConvertError "Cannot assign a <B's class> to a
// <A's class>" ("a nil" for a null source).
class TPersistent {
public:
  TPersistent() = default;
  TPersistent(const TPersistent&) = delete;
  TPersistent& operator=(const TPersistent&) = delete;
  virtual ~TPersistent() = default;

  virtual void Assign(TPersistent* Source);

protected:
  virtual void AssignTo(TPersistent* Dest);

private:
  [[noreturn]] void AssignError(TPersistent* Source);
};

// What a component is going through. csDesigning is never set: there is no
// designer.
enum TComponentStateItem : std::uint8_t { csLoading, csReading, csWriting, csDestroying, csDesigning };
using TComponentState = TVtSet<TComponentStateItem>;

class TComponent : public TPersistent {
public:
  enum TOperation { opInsert, opRemove };

  // Joins AOwner's components (AOwner is told with opInsert) when given.
  explicit TComponent(TComponent* AOwner);
  // Tells every component that asked for a free notification
  // (Notification(this, opRemove)), frees the owned components (the last
  // first), then leaves the owner (which is told with opRemove).
  virtual ~TComponent();
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  TComponent* Owner() const { return FOwner; }
  int ComponentCount() const { return static_cast<int>(FComponents.size()); }
  // In the order made (or inserted); raises EListError for a bad index.
  TComponent* Components(int Index) const;
  // Makes AComponent one of this component's own: it leaves its owner first,
  // then joins the end of this list, and this component is told (opInsert).
  // Inserting a component into itself or into one it owns (at any depth)
  // raises EInvalidOperation.
  void InsertComponent(TComponent* AComponent);
  // AComponent leaves this list (this component is told with opRemove) and
  // has no owner afterwards; its maker then frees it. Not owned: nothing.
  void RemoveComponent(TComponent* AComponent);
  // The first owned component (not the owned ones' own) whose name equals
  // AName ignoring ASCII case; none for an empty name.
  TComponent* FindComponent(const std::string& AName) const;

  const std::string& Name() const { return FName; }
  void SetName(const std::string& Value) { FName = Value; }
  // A number for the program's own use, wide enough to hold a pointer.
  std::intptr_t Tag() const { return FTag; }
  void SetTag(std::intptr_t Value) { FTag = Value; }

  TComponentState ComponentState() const { return FComponentState; }
  // True from the start of the destructor on, and for the owned components
  // from the start of their owner's (csDestroying).
  bool Destroying() const { return FComponentState.Contains(csDestroying); }
  // Sets csLoading, which Loaded clears again. There are no resources to read:
  // the design step of a form built in code sets it on each component it
  // makes and calls Loaded on each once all of them exist.
  void BeginLoading() { FComponentState.Include(csLoading); }
  // The component's design is complete (all its properties and the other
  // components it refers to are set): the base clears csLoading, so an
  // override reads csLoading before it calls the inherited Loaded.
  virtual void Loaded();

  // AComponent's Notification(this, opRemove) runs when this component is
  // freed. Asking twice registers once; either side may be freed first.
  void FreeNotification(TComponent* AComponent);
  void RemoveFreeNotification(TComponent* AComponent);

  // AComponent was inserted into or removed from this component's list, or
  // is being freed after this component asked to be told. During a free the
  // component is partly destroyed: use AComponent only to compare pointers.
  virtual void Notification(TComponent* AComponent, TOperation Operation);

  // Sets every event member of the component to the empty event (a class
  // with event members overrides it and calls the inherited one); the owned
  // components are left alone.
  virtual void ClearEvents() {}

protected:
  // Sets csDestroying on this component and every one it owns, at any depth.
  void SetDestroying();

private:
  TComponent* FOwner = nullptr;
  std::vector<TComponent*> FComponents;    // owned
  std::vector<TComponent*> FFreeNotifies;  // told when this one is freed
  std::vector<TComponent*> FWatched;       // whose FFreeNotifies hold this one
  std::string FName;
  std::intptr_t FTag = 0;
  TComponentState FComponentState;
};
