// An external sorter: sorts a stream of items of any size through temporary
// files with a polyphase merge, keeping at most a batch of 16,384 items in
// memory (sorted there before they go to the files).
#pragma once

#include "VtClasses.h"

class TStream;

// Receives each sorted item (Sender is the sorter).
using TVtSortItemProc = std::function<void(void* Sender, void* AItem)>;

// A subclass supplies the item type: buffers, order, input and the record
// format on the temporary files.
class TVtSortList {
public:
  TVtSortList() = default;
  TVtSortList(const TVtSortList&) = delete;
  TVtSortList& operator=(const TVtSortList&) = delete;
  virtual ~TVtSortList() = default;

  // Sorts everything GetNextItem delivers and hands the items to OnItem in
  // ascending order, each as a buffer valid only during the call, then calls
  // OnItem once more with nullptr as the end mark. An error or a cancellation
  // passes out after the temporary files were deleted, without the end mark.
  void Run(const TVtSortItemProc& OnItem);

protected:
  virtual void AssignItem(void* Dest, void* Source) = 0;
  // True when A sorts after B.
  virtual bool Bigger(void* A, void* B) = 0;
  // Raises the subclass's cancellation error when the user cancelled.
  virtual void CheckForCancel() = 0;
  virtual void* CreateItem() = 0;
  virtual void DestroyItem(void* Item) = 0;
  // The next input item, owned by the subclass and valid until the next call;
  // nullptr at the end of the input.
  virtual void* GetNextItem() = 0;
  // LoadItem must read back exactly what SaveItem wrote.
  virtual void LoadItem(void* Item, TStream& Stream) = 0;
  virtual void SaveItem(void* Item, TStream& Stream) = 0;

private:
  class TPolyphase;
};
