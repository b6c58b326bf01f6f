/*
 * Runs worker threads from Start to their end and joins or detaches them. ThreadProc is the path
 * on the new thread: it has the thread named and DoExecute run, keeps what escapes, has
 * OnTerminate called through VtSynchronize, then deletes the object or marks it finished. Stop,
 * called by the destroying delete and by the destructor, ends a started thread from outside;
 * WaitForFinish serves both it and WaitFor. Runner threads build on this with a procedure to call,
 * and free themselves.
 */
#include "VtThreads.h"

#include "VtException.h"

#include <sched.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <typeinfo>
#include <utility>

namespace {

constexpr std::size_t RunnerStackSize = 0x400000;
constexpr std::size_t MaxThreadNameBytes = 15;  // the kernel's limit without the terminating zero

void StartRunner(std::unique_ptr<TVtRunnerThread> Thread, TNotifyEvent OnTerminate)
{
  Thread->OnTerminate = OnTerminate;
  Thread->Start();
  // Only drops the pointer: the object may be deleted already, since the thread can end before
  // Start returns.
  Thread.release();  // the thread owns itself now
}

}  // namespace

std::string VtThreadNameFromClassName(std::string_view ClassName)
{
  // "TThread" loses both parts and gives an empty name.
  if (ClassName.size() > 2 && ClassName[0] == 'T' && ClassName[1] >= 'A' && ClassName[1] <= 'Z')
    ClassName.remove_prefix(1);
  constexpr std::string_view suffix = "Thread";
  if (ClassName.ends_with(suffix)) ClassName.remove_suffix(suffix.size());
  return std::string(ClassName);
}

TVtThread::TVtThread(bool CreateSuspended, std::size_t StackSize) : FStackSize(StackSize)
{
  if (!CreateSuspended) throw EAssertionFailed("A thread must be created suspended and started with Start");
}

void TVtThread::operator delete(TVtThread* Thread, std::destroying_delete_t)
{
  // Found while the object is alive, since dynamic_cast needs its dynamic type; the destructor
  // ends that.
  void* storage = dynamic_cast<void*>(Thread);  // where the most derived object starts
  Thread->Stop();
  Thread->~TVtThread();
  ::operator delete(storage);
}

void* TVtThread::operator new(std::size_t Size)
{
  return ::operator new(Size);
}

void TVtThread::operator delete(void* P)
{
  ::operator delete(P);
}

TVtThread::~TVtThread()
{
  Stop();
}

void TVtThread::Stop()
{
  // A delete calls Stop twice, first directly and then from the destructor; FJoined makes the
  // second call do nothing. A thread never started has no handle to join.
  if (!FStarted || FJoined) return;
  if (pthread_equal(pthread_self(), FHandle)) {
    // Freeing itself at its end: nobody joins it.
    pthread_detach(FHandle);
  } else {
    Terminate();
    WaitForFinish();
    pthread_join(FHandle, nullptr);
  }
  FJoined = true;
}

void TVtThread::Start()
{
  if (FStarted.exchange(true)) throw EAssertionFailed("Cannot call Start on a running or finished thread");
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  int rc = FStackSize ? pthread_attr_setstacksize(&attr, FStackSize) : 0;
  if (rc == 0) {
    // ThreadProc takes this lock first, so FHandle is stored before a self-deleting thread
    // compares it with its own in Stop.
    std::lock_guard lock(FStartLock);
    rc = pthread_create(&FHandle, &attr, ThreadProc, this);
  }
  pthread_attr_destroy(&attr);
  if (rc != 0) {
    // Cleared so that Stop does not join a thread that was never created, and Start may be tried
    // again.
    FStarted = false;
    RaiseLastOSError(rc);
  }
}

void* TVtThread::ThreadProc(void* Arg)
{
  auto* self = static_cast<TVtThread*>(Arg);
  { std::lock_guard lock(self->FStartLock); }  // FHandle is stored
  try {
    self->Execute();
  } catch (...) {
    self->FFatalException = std::current_exception();
  }
  if (self->OnTerminate) {
    try {
      VtSynchronize([self] { self->OnTerminate(self); });
    } catch (...) {
      VtHandleApplicationException(self, std::current_exception());
    }
  }
  if (self->FFreeOnTerminate) {
    delete self;
    return nullptr;
  }
  // Set after OnTerminate, so a waiter finds the handler done. The lines below may still use self,
  // because Stop joins the thread after WaitForFinish, before the object goes.
  self->FFinished = true;
  self->FFinished.notify_all();
  // A waiter on the main thread sleeps in VtProcessMainThreadCalls: wake it.
  if (self->FMainWaiting) VtQueueOnMainThread([] {});
  return nullptr;
}

void TVtThread::Execute()
{
  std::string name = VtThreadNameFromClassName(VtClassName(typeid(*this))).substr(0, MaxThreadNameBytes);
  pthread_setname_np(pthread_self(), name.c_str());
  // Linux has no autorelease pool to create and drain around DoExecute.
  DoExecute();
}

void TVtThread::WaitFor()
{
  if (FFreeOnTerminate) throw EAssertionFailed("Cannot call WaitFor on a free-on-terminate thread");
  WaitForFinish();
}

void TVtThread::WaitForFinish()
{
  if (!FStarted) return;
  if (!VtIsMainThread()) {
    // Returns at once when FFinished is already true.
    FFinished.wait(false);
    return;
  }
  // OnTerminate and VtSynchronize need the main thread while we wait for the end.
  FMainWaiting = true;
  while (!FFinished) VtProcessMainThreadCalls(100);
}

TVtThread* TVtThread::CreateAnonymousThread(TVtThreadAnonProc Proc)
{
  return new TVtRunnerThread(std::move(Proc));
}

void TVtThread::ExecuteInThread(TVtThreadAnonProc Proc, TNotifyEvent OnTerminate)
{
  StartRunner(std::make_unique<TVtRunnerThread>(std::move(Proc)), OnTerminate);
}

void TVtThread::ExecuteInThread(TVtThreadDataProc Proc, void* Data, TNotifyEvent OnTerminate)
{
  StartRunner(std::make_unique<TVtRunnerThread>(Proc, Data), OnTerminate);
}

void TVtThread::ExecuteInThread(TVtThreadObjectProc Proc, TNotifyEvent OnTerminate)
{
  StartRunner(std::make_unique<TVtRunnerThread>(Proc), OnTerminate);
}

TVtRunnerThread::TVtRunnerThread(TVtThreadAnonProc Proc) : TVtThread(true, RunnerStackSize), FAnonProc(std::move(Proc))
{
  SetFreeOnTerminate(true);
}

TVtRunnerThread::TVtRunnerThread(TVtThreadDataProc Proc, void* Data)
    : TVtThread(true, RunnerStackSize), FDataProc(Proc), FData(Data)
{
  SetFreeOnTerminate(true);
}

TVtRunnerThread::TVtRunnerThread(TVtThreadObjectProc Proc) : TVtThread(true, RunnerStackSize), FObjectProc(Proc)
{
  SetFreeOnTerminate(true);
}

void TVtRunnerThread::DoExecute()
{
  try {
    if (FAnonProc) FAnonProc();
    else if (FDataProc) FDataProc(FData);
    else if (FObjectProc) FObjectProc();
  } catch (...) {
    // Handled here, so it does not reach ThreadProc and become FFatalException.
    VtHandleApplicationException(this, std::current_exception());
  }
}

bool TVtSpinningMutex::Spins()
{
  static const bool spins = [] {
    cpu_set_t set;
    CPU_ZERO(&set);
    // A failed query counts as one processor; lock then sleeps after its first try.
    return sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 1;
  }();
  return spins;
}

unsigned VtHardwareThreads()
{
  // hardware_concurrency may answer 0 when the count is unknown.
  static const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  return threads;
}
