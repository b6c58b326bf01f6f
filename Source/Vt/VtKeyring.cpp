#include "VtKeyring.h"

#include "VtDynLoad.h"
#include "VtSysUtils.h"
#include "VtUtf8.h"

#include <libsecret/secret.h>
#include <string.h>  // explicit_bzero

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <utility>

// How a call runs: the caller fills a TKeyringCall and posts it to the
// keyring thread, which runs a GLib main loop on a private context. There a
// TKeyringTask drives libsecret's asynchronous calls, one callback after the
// other, and at the end writes the answer into the call under its lock. The
// caller waits for that answer until its deadline; past it, it posts a
// cancellation and returns. The call is shared (std::shared_ptr) between the
// caller and the task, so whichever lets go last frees it; the task never
// touches anything of the caller's but the call.
//
// Everything GLib touches (the cancellable, the service, the items) lives on
// the keyring thread only; the caller and the keyring thread share nothing
// but the queue and the call, both under std::mutex.

namespace {

// libsecret and the GLib libraries under it, opened at the first keyring call
// (VtDynLoad): GLib first, as libsecret needs it.
struct TKeyringApi {
  decltype(&::g_error_free) g_error_free;
  decltype(&::g_error_matches) g_error_matches;
  decltype(&::g_hash_table_unref) g_hash_table_unref;
  decltype(&::g_idle_source_new) g_idle_source_new;
  decltype(&::g_list_free) g_list_free;
  decltype(&::g_list_free_full) g_list_free_full;
  decltype(&::g_list_length) g_list_length;
  decltype(&::g_list_prepend) g_list_prepend;
  decltype(&::g_main_context_new) g_main_context_new;
  decltype(&::g_main_context_push_thread_default) g_main_context_push_thread_default;
  decltype(&::g_main_loop_new) g_main_loop_new;
  decltype(&::g_main_loop_run) g_main_loop_run;
  decltype(&::g_source_attach) g_source_attach;
  decltype(&::g_source_set_callback) g_source_set_callback;
  decltype(&::g_source_unref) g_source_unref;
  decltype(&::g_thread_try_new) g_thread_try_new;
  decltype(&::g_thread_unref) g_thread_unref;
  decltype(&::g_object_unref) g_object_unref;
  decltype(&::g_bus_get) g_bus_get;
  decltype(&::g_bus_get_finish) g_bus_get_finish;
  decltype(&::g_cancellable_cancel) g_cancellable_cancel;
  decltype(&::g_cancellable_new) g_cancellable_new;
  decltype(&::g_dbus_connection_set_exit_on_close) g_dbus_connection_set_exit_on_close;
  decltype(&::g_dbus_error_strip_remote_error) g_dbus_error_strip_remote_error;
  decltype(&::g_io_error_quark) g_io_error_quark;
  decltype(&::secret_attributes_build) secret_attributes_build;
  decltype(&::secret_collection_for_alias) secret_collection_for_alias;
  decltype(&::secret_collection_for_alias_finish) secret_collection_for_alias_finish;
  decltype(&::secret_collection_get_locked) secret_collection_get_locked;
  decltype(&::secret_item_delete) secret_item_delete;
  decltype(&::secret_item_delete_finish) secret_item_delete_finish;
  decltype(&::secret_item_get_locked) secret_item_get_locked;
  decltype(&::secret_item_get_secret) secret_item_get_secret;
  decltype(&::secret_item_load_secret) secret_item_load_secret;
  decltype(&::secret_item_load_secret_finish) secret_item_load_secret_finish;
  decltype(&::secret_service_get) secret_service_get;
  decltype(&::secret_service_get_finish) secret_service_get_finish;
  decltype(&::secret_service_search) secret_service_search;
  decltype(&::secret_service_search_finish) secret_service_search_finish;
  decltype(&::secret_service_store) secret_service_store;
  decltype(&::secret_service_store_finish) secret_service_store_finish;
  decltype(&::secret_service_unlock) secret_service_unlock;
  decltype(&::secret_service_unlock_finish) secret_service_unlock_finish;
  decltype(&::secret_value_get) secret_value_get;
  decltype(&::secret_value_new) secret_value_new;
  decltype(&::secret_value_unref) secret_value_unref;
};

const TKeyringApi& Keyring()
{
  static const TKeyringApi api = [] {
    TKeyringApi a;
    const TVtDynLib glib("libglib-2.0.so.0");
    VT_DYN_RESOLVE(glib, a, g_error_free);
    VT_DYN_RESOLVE(glib, a, g_error_matches);
    VT_DYN_RESOLVE(glib, a, g_hash_table_unref);
    VT_DYN_RESOLVE(glib, a, g_idle_source_new);
    VT_DYN_RESOLVE(glib, a, g_list_free);
    VT_DYN_RESOLVE(glib, a, g_list_free_full);
    VT_DYN_RESOLVE(glib, a, g_list_length);
    VT_DYN_RESOLVE(glib, a, g_list_prepend);
    VT_DYN_RESOLVE(glib, a, g_main_context_new);
    VT_DYN_RESOLVE(glib, a, g_main_context_push_thread_default);
    VT_DYN_RESOLVE(glib, a, g_main_loop_new);
    VT_DYN_RESOLVE(glib, a, g_main_loop_run);
    VT_DYN_RESOLVE(glib, a, g_source_attach);
    VT_DYN_RESOLVE(glib, a, g_source_set_callback);
    VT_DYN_RESOLVE(glib, a, g_source_unref);
    VT_DYN_RESOLVE(glib, a, g_thread_try_new);
    VT_DYN_RESOLVE(glib, a, g_thread_unref);
    const TVtDynLib gobject("libgobject-2.0.so.0");
    VT_DYN_RESOLVE(gobject, a, g_object_unref);
    const TVtDynLib gio("libgio-2.0.so.0");
    VT_DYN_RESOLVE(gio, a, g_bus_get);
    VT_DYN_RESOLVE(gio, a, g_bus_get_finish);
    VT_DYN_RESOLVE(gio, a, g_cancellable_cancel);
    VT_DYN_RESOLVE(gio, a, g_cancellable_new);
    VT_DYN_RESOLVE(gio, a, g_dbus_connection_set_exit_on_close);
    VT_DYN_RESOLVE(gio, a, g_dbus_error_strip_remote_error);
    VT_DYN_RESOLVE(gio, a, g_io_error_quark);
    const TVtDynLib secret("libsecret-1.so.0");
    VT_DYN_RESOLVE(secret, a, secret_attributes_build);
    VT_DYN_RESOLVE(secret, a, secret_collection_for_alias);
    VT_DYN_RESOLVE(secret, a, secret_collection_for_alias_finish);
    VT_DYN_RESOLVE(secret, a, secret_collection_get_locked);
    VT_DYN_RESOLVE(secret, a, secret_item_delete);
    VT_DYN_RESOLVE(secret, a, secret_item_delete_finish);
    VT_DYN_RESOLVE(secret, a, secret_item_get_locked);
    VT_DYN_RESOLVE(secret, a, secret_item_get_secret);
    VT_DYN_RESOLVE(secret, a, secret_item_load_secret);
    VT_DYN_RESOLVE(secret, a, secret_item_load_secret_finish);
    VT_DYN_RESOLVE(secret, a, secret_service_get);
    VT_DYN_RESOLVE(secret, a, secret_service_get_finish);
    VT_DYN_RESOLVE(secret, a, secret_service_search);
    VT_DYN_RESOLVE(secret, a, secret_service_search_finish);
    VT_DYN_RESOLVE(secret, a, secret_service_store);
    VT_DYN_RESOLVE(secret, a, secret_service_store_finish);
    VT_DYN_RESOLVE(secret, a, secret_service_unlock);
    VT_DYN_RESOLVE(secret, a, secret_service_unlock_finish);
    VT_DYN_RESOLVE(secret, a, secret_value_get);
    VT_DYN_RESOLVE(secret, a, secret_value_new);
    VT_DYN_RESOLVE(secret, a, secret_value_unref);
    return a;
  }();
  return api;
}

// g_clear_object through the table.
template <class T>
void KeyringClear(T** Object)
{
  if (*Object) Keyring().g_object_unref(*Object);
  *Object = nullptr;
}

std::atomic<int> KeyringTimeoutMs{5000};

void KeyringWipe(std::string& S)
{
  explicit_bzero(S.data(), S.size());
}

const SecretSchema& KeyringSchema()
{
  // Lookups match the two attributes only, not the schema's name, so items
  // other tools stored with them are found.
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.duvessa.Keyring";
    s.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    s.attributes[0] = {"application", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"key-id", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return schema;
}

enum class TKeyringOp : std::uint8_t { Lookup, Store, Delete };

struct TKeyringCall {
  TKeyringCall(TKeyringOp Op, std::string_view Application, std::string_view KeyId)
      : Op(Op), Application(Application), KeyId(KeyId)
  {
  }
  TKeyringCall(const TKeyringCall&) = delete;
  TKeyringCall& operator=(const TKeyringCall&) = delete;
  ~TKeyringCall() { KeyringWipe(Secret); }

  // Set by the caller before the call is posted.
  const TKeyringOp Op;
  const std::string Application, KeyId;
  std::string Label;
  // The secret to store; for a lookup, the one found (under Lock).
  std::string Secret;

  std::mutex Lock;
  std::condition_variable Answered;
  bool Finished = false;
  TVtKeyringResult Result = krUnavailable;
  std::string Reason;

  // The running task's cancellable, while it runs; keyring thread only.
  GCancellable* Cancellable = nullptr;
};

struct TKeyringTask {
  explicit TKeyringTask(std::shared_ptr<TKeyringCall> Call) : Call(std::move(Call)) {}
  TKeyringTask(const TKeyringTask&) = delete;
  TKeyringTask& operator=(const TKeyringTask&) = delete;
  ~TKeyringTask()
  {
    Keyring().g_list_free_full(Items, Keyring().g_object_unref);
    KeyringClear(&Service);
    KeyringClear(&Bus);
    Keyring().g_object_unref(Cancellable);
  }

  std::shared_ptr<TKeyringCall> Call;
  GCancellable* Cancellable = Keyring().g_cancellable_new();
  GDBusConnection* Bus = nullptr;
  SecretService* Service = nullptr;
  GList* Items = nullptr;     // SecretItem*, found by the search
  GList* NextItem = nullptr;  // the next of Items to delete
  guint LockedItems = 0;
};

// One line for Reason: What, then the error's message, whose D-Bus error
// name is cut off. Frees the error.
std::string KeyringErrorText(const char* What, GError* Error)
{
  std::string text = What;
  if (Keyring().g_error_matches(Error, Keyring().g_io_error_quark(), G_IO_ERROR_CANCELLED)) {
    // Not this call's own cancellation, whose answer nobody reads: GDBus
    // makes one connection attempt per process, and the calls that join it
    // share its end, also when an earlier call that timed out cancelled it.
    Keyring().g_error_free(Error);
    return text + ": an earlier call gave up waiting for the session bus";
  }
  if (Error) {
    Keyring().g_dbus_error_strip_remote_error(Error);
    text += ": ";
    text += Error->message;
    Keyring().g_error_free(Error);
  }
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// Ends the task: the answer goes to the call, and the caller, if it still
// waits, wakes up. Value is the secret found, for a lookup.
void KeyringFinish(TKeyringTask* Task, TVtKeyringResult Result, std::string Reason, SecretValue* Value = nullptr)
{
  TKeyringCall& call = *Task->Call;
  call.Cancellable = nullptr;
  {
    std::lock_guard lock(call.Lock);
    call.Result = Result;
    call.Reason = std::move(Reason);
    if (Value) {
      gsize size = 0;
      const gchar* secret = Keyring().secret_value_get(Value, &size);
      call.Secret.assign(secret, size);
    }
    call.Finished = true;
  }
  call.Answered.notify_all();
  delete Task;
}

TKeyringTask* KeyringTaskOf(gpointer Data)
{
  return static_cast<TKeyringTask*>(Data);
}

void KeyringOnLoaded(GObject* Item, GAsyncResult* Result, gpointer Data)
{
  TKeyringTask* task = KeyringTaskOf(Data);
  GError* error = nullptr;
  if (!Keyring().secret_item_load_secret_finish(reinterpret_cast<SecretItem*>(Item), Result, &error))
    return KeyringFinish(task, krUnavailable, KeyringErrorText("the keyring gave no secret", error));
  SecretValue* value = Keyring().secret_item_get_secret(reinterpret_cast<SecretItem*>(Item));
  if (!value) return KeyringFinish(task, krUnavailable, "the keyring gave no secret");
  KeyringFinish(task, krFound, {}, value);
  Keyring().secret_value_unref(value);
}

void KeyringLookupFrom(TKeyringTask* Task, SecretItem* Item)
{
  if (SecretValue* value = Keyring().secret_item_get_secret(Item)) {
    KeyringFinish(Task, krFound, {}, value);
    Keyring().secret_value_unref(value);
    return;
  }
  Keyring().secret_item_load_secret(Item, Task->Cancellable, KeyringOnLoaded, Task);
}

void KeyringOnDeleted(GObject* Item, GAsyncResult* Result, gpointer Data);

void KeyringDeleteNext(TKeyringTask* Task)
{
  if (!Task->NextItem) return KeyringFinish(Task, krFound, {});
  auto* item = reinterpret_cast<SecretItem*>(Task->NextItem->data);
  Task->NextItem = Task->NextItem->next;
  Keyring().secret_item_delete(item, Task->Cancellable, KeyringOnDeleted, Task);
}

void KeyringOnDeleted(GObject* Item, GAsyncResult* Result, gpointer Data)
{
  TKeyringTask* task = KeyringTaskOf(Data);
  GError* error = nullptr;
  if (!Keyring().secret_item_delete_finish(reinterpret_cast<SecretItem*>(Item), Result, &error))
    return KeyringFinish(task, krUnavailable, KeyringErrorText("the keyring did not delete the item", error));
  KeyringDeleteNext(task);
}

void KeyringOnUnlocked(GObject*, GAsyncResult* Result, gpointer Data)
{
  TKeyringTask* task = KeyringTaskOf(Data);
  GError* error = nullptr;
  GList* unlocked = nullptr;
  Keyring().secret_service_unlock_finish(task->Service, Result, &unlocked, &error);
  const guint count = Keyring().g_list_length(unlocked);
  Keyring().g_list_free_full(unlocked, Keyring().g_object_unref);
  if (error) return KeyringFinish(task, krUnavailable, KeyringErrorText("the keyring could not be unlocked", error));
  // A prompt that could not be shown, or that the user dismissed, unlocks nothing.
  if (count < task->LockedItems) return KeyringFinish(task, krUnavailable, "the keyring is locked");
  if (task->Call->Op == TKeyringOp::Lookup)
    return KeyringLookupFrom(task, reinterpret_cast<SecretItem*>(task->Items->data));
  KeyringDeleteNext(task);
}

void KeyringOnDefaultCollection(GObject*, GAsyncResult* Result, gpointer Data)
{
  TKeyringTask* task = KeyringTaskOf(Data);
  GError* error = nullptr;
  SecretCollection* collection = Keyring().secret_collection_for_alias_finish(Result, &error);
  if (error) return KeyringFinish(task, krUnavailable, KeyringErrorText("the keyring did not answer", error));
  const bool locked = collection && Keyring().secret_collection_get_locked(collection);
  KeyringClear(&collection);
  // A locked collection may keep its items out of a search.
  if (locked) return KeyringFinish(task, krUnavailable, "the keyring is locked");
  KeyringFinish(task, krNotFound, "the keyring holds no such item");
}

void KeyringOnSearched(GObject*, GAsyncResult* Result, gpointer Data)
{
  TKeyringTask* task = KeyringTaskOf(Data);
  GError* error = nullptr;
  task->Items = Keyring().secret_service_search_finish(task->Service, Result, &error);
  if (error) return KeyringFinish(task, krUnavailable, KeyringErrorText("the keyring search failed", error));
  if (!task->Items) {
    Keyring().secret_collection_for_alias(task->Service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, task->Cancellable,
                                KeyringOnDefaultCollection, task);
    return;
  }
  task->NextItem = task->Items;
  GList* locked = nullptr;
  SecretItem* open = nullptr;
  for (GList* i = task->Items; i; i = i->next) {
    auto* item = reinterpret_cast<SecretItem*>(i->data);
    if (Keyring().secret_item_get_locked(item))
      locked = Keyring().g_list_prepend(locked, item);
    else if (!open)
      open = item;
  }
  if (task->Call->Op == TKeyringOp::Lookup && open) {
    Keyring().g_list_free(locked);
    return KeyringLookupFrom(task, open);
  }
  if (locked) {
    // May show a prompt; with nothing to show it on, it is dismissed at once.
    task->LockedItems = Keyring().g_list_length(locked);
    Keyring().secret_service_unlock(task->Service, locked, task->Cancellable, KeyringOnUnlocked, task);
    Keyring().g_list_free(locked);
    return;
  }
  KeyringDeleteNext(task);
}

void KeyringOnStored(GObject*, GAsyncResult* Result, gpointer Data)
{
  TKeyringTask* task = KeyringTaskOf(Data);
  GError* error = nullptr;
  if (!Keyring().secret_service_store_finish(task->Service, Result, &error))
    return KeyringFinish(task, krUnavailable, KeyringErrorText("the keyring did not store the item", error));
  KeyringFinish(task, krFound, {});
}

void KeyringOnService(GObject*, GAsyncResult* Result, gpointer Data)
{
  TKeyringTask* task = KeyringTaskOf(Data);
  GError* error = nullptr;
  task->Service = Keyring().secret_service_get_finish(Result, &error);
  if (!task->Service)
    return KeyringFinish(task, krUnavailable, KeyringErrorText("no Secret Service on the session bus", error));
  const TKeyringCall& call = *task->Call;
  GHashTable* attributes = Keyring().secret_attributes_build(&KeyringSchema(), "application", call.Application.c_str(),
                                                   "key-id", call.KeyId.c_str(), nullptr);
  if (call.Op == TKeyringOp::Store) {
    SecretValue* value = Keyring().secret_value_new(call.Secret.data(), static_cast<gssize>(call.Secret.size()), "text/plain");
    Keyring().secret_service_store(task->Service, &KeyringSchema(), attributes, SECRET_COLLECTION_DEFAULT, call.Label.c_str(),
                         value, task->Cancellable, KeyringOnStored, task);
    Keyring().secret_value_unref(value);
  } else {
    const auto flags = call.Op == TKeyringOp::Lookup ? SecretSearchFlags(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS)
                                                     : SECRET_SEARCH_ALL;
    Keyring().secret_service_search(task->Service, &KeyringSchema(), attributes, flags, task->Cancellable, KeyringOnSearched,
                          task);
  }
  Keyring().g_hash_table_unref(attributes);
}

void KeyringOnBus(GObject*, GAsyncResult* Result, gpointer Data)
{
  TKeyringTask* task = KeyringTaskOf(Data);
  GError* error = nullptr;
  task->Bus = Keyring().g_bus_get_finish(Result, &error);
  if (!task->Bus) return KeyringFinish(task, krUnavailable, KeyringErrorText("no session bus", error));
  // The task holds the process's connection until libsecret's service holds
  // it too, so that both are the same connection.
  Keyring().g_dbus_connection_set_exit_on_close(task->Bus, FALSE);
  Keyring().secret_service_get(SECRET_SERVICE_OPEN_SESSION, task->Cancellable, KeyringOnService, task);
}

void KeyringStart(std::shared_ptr<TKeyringCall> Call)
{
  auto* task = new TKeyringTask(std::move(Call));
  task->Call->Cancellable = task->Cancellable;
  Keyring().g_bus_get(G_BUS_TYPE_SESSION, task->Cancellable, KeyringOnBus, task);
}

// The thread that runs every call's libsecret side on its private main
// context. Made at the first call and kept for the life of the process.
class TKeyringThread {
public:
  static TKeyringThread& Get()
  {
    static TKeyringThread* const thread = new TKeyringThread;
    return *thread;
  }

  bool Running() const { return FRunning; }

  // Starts the call, or, with Cancel, cancels it if it still runs.
  void Post(std::shared_ptr<TKeyringCall> Call, bool Cancel)
  {
    bool schedule;
    {
      std::lock_guard lock(FLock);
      FQueue.emplace_back(std::move(Call), Cancel);
      schedule = !FScheduled;
      FScheduled = true;
    }
    if (!schedule) return;
    GSource* source = Keyring().g_idle_source_new();
    Keyring().g_source_set_callback(source, &TKeyringThread::Drain, this, nullptr);
    Keyring().g_source_attach(source, FContext);
    Keyring().g_source_unref(source);
  }

private:
  TKeyringThread() : FContext(Keyring().g_main_context_new())
  {
    GError* error = nullptr;
    if (GThread* thread = Keyring().g_thread_try_new("Keyring", &TKeyringThread::Run, this, &error)) {
      Keyring().g_thread_unref(thread);
      FRunning = true;
    } else {
      Keyring().g_error_free(error);
    }
  }

  static gpointer Run(gpointer Self)
  {
    auto& self = *static_cast<TKeyringThread*>(Self);
    // Callbacks, signals and name watches of everything started here come
    // back to this context.
    Keyring().g_main_context_push_thread_default(self.FContext);
    GMainLoop* loop = Keyring().g_main_loop_new(self.FContext, FALSE);
    Keyring().g_main_loop_run(loop);
    return nullptr;
  }

  static gboolean Drain(gpointer Self)
  {
    auto& self = *static_cast<TKeyringThread*>(Self);
    std::deque<std::pair<std::shared_ptr<TKeyringCall>, bool>> queue;
    {
      std::lock_guard lock(self.FLock);
      queue.swap(self.FQueue);
      self.FScheduled = false;
    }
    for (auto& [call, cancel] : queue) {
      if (!cancel)
        KeyringStart(std::move(call));
      else if (call->Cancellable)
        Keyring().g_cancellable_cancel(call->Cancellable);
    }
    return G_SOURCE_REMOVE;
  }

  GMainContext* const FContext;
  bool FRunning = false;
  std::mutex FLock;
  std::deque<std::pair<std::shared_ptr<TKeyringCall>, bool>> FQueue;
  bool FScheduled = false;
};

// What D-Bus carries as a string: UTF-8 without NUL.
bool KeyringTextOk(std::string_view S)
{
  return S.find('\0') == std::string_view::npos && VtUtf8Valid(S);
}

TVtKeyringResult KeyringRun(std::shared_ptr<TKeyringCall> Call, std::string* Secret, std::string* Reason)
{
  const auto answer = [Reason](TVtKeyringResult Result, std::string Why) {
    if (Reason) *Reason = Result == krFound ? std::string() : std::move(Why);
    return Result;
  };
  if (!KeyringTextOk(Call->Application) || !KeyringTextOk(Call->KeyId) || !KeyringTextOk(Call->Label))
    return answer(krUnavailable, "the application, key id or label is not UTF-8 text without NUL");
  try {
    Keyring();
  } catch (const EOSError& E) {
    return answer(krUnavailable, E.Message());
  }
  TKeyringThread& thread = TKeyringThread::Get();
  if (!thread.Running()) return answer(krUnavailable, "the keyring thread could not be started");

  const int timeout = KeyringTimeoutMs.load(std::memory_order_relaxed);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout);
  thread.Post(Call, false);
  std::unique_lock lock(Call->Lock);
  if (!Call->Answered.wait_until(lock, deadline, [&] { return Call->Finished; })) {
    lock.unlock();
    thread.Post(std::move(Call), true);
    return answer(krUnavailable, "the Secret Service did not answer within " + std::to_string(timeout) + " ms");
  }
  if (Secret && Call->Result == krFound) Secret->assign(Call->Secret);
  return answer(Call->Result, std::move(Call->Reason));
}

}  // namespace

TVtKeyringResult VtKeyringLookup(std::string_view Application, std::string_view KeyId, std::string& Secret,
                                 std::string* Reason)
{
  KeyringWipe(Secret);
  Secret.clear();
  return KeyringRun(std::make_shared<TKeyringCall>(TKeyringOp::Lookup, Application, KeyId), &Secret, Reason);
}

TVtKeyringResult VtKeyringStore(std::string_view Application, std::string_view KeyId, std::string_view Label,
                                std::string_view Secret, std::string* Reason)
{
  auto call = std::make_shared<TKeyringCall>(TKeyringOp::Store, Application, KeyId);
  call->Label = Label;
  call->Secret = Secret;
  return KeyringRun(std::move(call), nullptr, Reason);
}

TVtKeyringResult VtKeyringDelete(std::string_view Application, std::string_view KeyId, std::string* Reason)
{
  return KeyringRun(std::make_shared<TKeyringCall>(TKeyringOp::Delete, Application, KeyId), nullptr, Reason);
}

void VtKeyringSetTimeout(int Milliseconds)
{
  KeyringTimeoutMs.store(Milliseconds < 0 ? 0 : Milliseconds, std::memory_order_relaxed);
}

int VtKeyringTimeout()
{
  return KeyringTimeoutMs.load(std::memory_order_relaxed);
}
