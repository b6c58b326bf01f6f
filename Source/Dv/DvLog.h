// The message log: typed messages from any thread, kept in a ring of fixed
// capacity, filtered by group, optionally forwarded to another log and
// appended to a text file; the owner learns on the main thread, in batches,
// how many entries were added.
#pragma once

#include "VtClasses.h"
#include "VtComponent.h"
#include "VtTime.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TAsyncThreadSynchronizer;
class TStringList;

enum TDvLogMessageType : std::uint8_t {
  lmtConnectionReceived,
  lmtConnectionSent,
  lmtConnectionStatus,
  lmtDebug,
  lmtInfo,  // in no group: always accepted
  lmtOpDetails,
  lmtOpSummary,
  lmtWarning,
};

// The groups a log accepts.
enum TDvLogInclude : std::uint8_t { liConnection, liDebug, liOpDetails, liOpSummary, liWarning };
using TDvLogIncludes = TVtSet<TDvLogInclude>;

// Context, resource and connection are tags that viewers group entries by;
// the log never follows them.
struct TDvLogItem {
  void* Connection = nullptr;
  void* Context = nullptr;
  std::string Text;
  TDvLogMessageType MessageType = lmtInfo;
  void* Resource = nullptr;
  TVtTime Time = 0;  // set when the entry is stored
};

// Any thread may add and read entries. Everything else (clearing, enabling,
// redirecting, the events, the settings, freeing) belongs to the main thread;
// free a log (or a log others are redirected to) only when no other thread
// adds to it any more. OnAdded and OnCleared run on the main thread; OnAdded
// runs with the log's lock held (the handler may read and add entries).
// Writing the auto-save file happens on the adding thread.
class TDvLog : public TComponent {
public:
  explicit TDvLog(TComponent* AOwner);
  ~TDvLog() override;

  // Adds one entry (to the final target of the redirects), when that log is
  // enabled and includes the type's group.
  void Add(const std::string& AText, TDvLogMessageType AType, void* AContext = nullptr, void* AResource = nullptr,
           void* AConnection = nullptr);
  // One entry per line, all with the same time.
  void Add(const TStringList& AStrings, TDvLogMessageType AType, void* AContext = nullptr, void* AResource = nullptr,
           void* AConnection = nullptr);
  void Add(const TDvLogItem& AItem);

  // Drops every entry (also those not yet saved) of the final target; then
  // OnCleared.
  void Clear();
  // Copies of the final target's entries: 0 is the oldest; an index outside
  // the entries gives an empty item.
  TDvLogItem Items(int AIndex) const;
  std::string Messages(int AIndex) const;
  // Entries this log holds itself (none while it is redirected).
  int Count() const;
  // Entries overwritten in the ring since the last Clear.
  int OverwrittenCount() const;

  // A disabled log (the initial state) drops every message.
  bool Enabled() const { return FEnabled.load(); }
  void SetEnabled(bool Value);

  // Empty initially.
  bool GetIncludes(TDvLogInclude AGroup) const { return Includes().Contains(AGroup); }
  void SetIncludes(TDvLogInclude AGroup, bool Value);
  TDvLogIncludes Includes() const { return TDvLogIncludes::FromBits(FIncludes.load()); }
  void SetIncludes(TDvLogIncludes Value) { FIncludes.store(Value.Bits()); }

  // The capacity in entries; set before entries are added. A capacity below
  // 1 counts as 1.
  int MaxSize() const;
  void SetMaxSize(int Value);

  // Every entry stored is appended to this file as one line: the time (short
  // date and long time), two blanks, the text with CR and LF as blanks, LF.
  // "~" is the user's home; "$" is an ordinary character. Empty: no file.
  // The file is made 0600 and missing folders 0700; a link is never followed.
  std::string AutoSaveFilename() const;
  void SetAutoSaveFilename(const std::string& AName);
  // After a failed save, how long later saves wait (5000 ms).
  int SaveRetryMs() const;
  void SetSaveRetryMs(int Value);

  // Sends every message to ALog (nil: store them here again). When the
  // target is freed, this log drops the redirect and becomes disabled. A
  // target whose redirects lead back here raises EArgumentException.
  void RedirectTo(TDvLog* ALog);
  TDvLog* RedirectTarget() const { return FRedirectTarget.load(); }

  void Notification(TComponent* AComponent, TOperation Operation) override;

  // Entries were added (ACount since the last call).
  TVtMethodEvent<std::int32_t> OnAdded;
  TNotifyEvent OnCleared;

private:
  TDvLog* FinalLog();
  const TDvLog* FinalLog() const;
  bool Accepts(TDvLogMessageType AType) const;
  int UseMaxSize() const;
  void AddEx(TDvLogItem&& AItem);
  void Added(int ACount);
  void SyncAdded(void* Sender);
  void UpdateAutoSaveFile();
  bool SaveToAutoSaveFile();
  void UpdateSynchronizer();
  int SlotOf(int AIndex) const;
  void ClearEntries();

  mutable std::recursive_mutex FLock;
  // All of these under FLock.
  std::int32_t FPendingAdded = 0;
  std::int64_t FSaveRetryTick = 0;  // steady milliseconds of the last failed save; 0: none
  int FSaveRetryMs = 5000;
  std::string FAutoSaveFilename;
  std::string FAutoSavePath;
  int FUnsaved = 0;  // newest entries not yet in the auto-save file
  std::vector<TDvLogItem> FItems;
  int FWritePos = -1;
  int FMaxSize = 0;
  int FOverwrittenCount = 0;
  std::unique_ptr<TAsyncThreadSynchronizer> FSync;

  bool FLogDestroying = false;
  std::atomic<bool> FEnabled{false};
  std::atomic<std::uint32_t> FIncludes{0};
  std::atomic<TDvLog*> FRedirectTarget{nullptr};
};

// Starting at AComponent and going up through the owners: the first
// component owned by that one (in component order) that is a log; nil when
// there is none.
TDvLog* DvGetLog(TComponent* AComponent);
