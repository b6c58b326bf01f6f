// The resource pool on real connections: a small resource whose connection is
// a socket to a line server on 127.0.0.1 that the test starts. The server can
// refuse a connection, deny a login, drop a connection and fail a commit, and
// it records what it was asked in order.
#include "DvJobResources.h"
#include "DvJobsTestSupport.h"

#include <gmock/gmock.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

using testing::ElementsAre;
using testing::HasSubstr;

VT_DECLARE_EXCEPTION(ETestLoginDenied, EVtException)
VT_DECLARE_EXCEPTION(ETestConnectionLost, EVtException)

namespace {

using TTestClock = std::chrono::steady_clock;

// Sends Line and a line feed; false when the peer is gone.
bool SendTestLine(int Fd, const std::string& Line)
{
  const std::string data = Line + "\n";
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = ::send(Fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// One line without its line feed; false at the end of the stream or on an
// error (including the receive time-out the socket may have).
bool ReadTestLine(int Fd, std::string& Line)
{
  Line.clear();
  char c = 0;
  for (;;) {
    const ssize_t n = ::recv(Fd, &c, 1, 0);
    if (n <= 0) return false;
    if (c == '\n') return true;
    Line += c;
  }
}

}  // namespace

// Answers "LOGIN password", "RUN name" and "COMMIT names" line by line, one
// thread per connection. Each connection is greeted with its number.
class TTestLineServer {
public:
  TTestLineServer()
  {
    FListener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (FListener < 0 || ::bind(FListener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::listen(FListener, 16) != 0 || ::getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw EOSError("The test server cannot listen", 0, errno);
    FPort = ntohs(address.sin_port);
    FAcceptThread = std::thread([this] { AcceptLoop(); });
  }
  ~TTestLineServer()
  {
    {
      std::lock_guard lock(FLock);
      FStopping = true;
      for (int fd : FClients) ::shutdown(fd, SHUT_RDWR);
    }
    ::shutdown(FListener, SHUT_RDWR);
    FAcceptThread.join();
    for (std::thread& t : FHandlers) t.join();
    ::close(FListener);
  }

  int Port() const { return FPort; }

  void SetPassword(const std::string& Value)
  {
    std::lock_guard lock(FLock);
    FPassword = Value;
  }
  // The connection with this number is closed at once.
  void Refuse(int ANumber)
  {
    std::lock_guard lock(FLock);
    FRefused.insert(ANumber);
  }
  // The connection that is asked to run this job is closed instead, so many
  // times.
  void DropOnRun(const std::string& AName, int ATimes)
  {
    std::lock_guard lock(FLock);
    FDrops[AName] = ATimes;
  }
  void SetFailCommits(bool Value)
  {
    std::lock_guard lock(FLock);
    FFailCommits = Value;
  }

  // "accept N", "refuse N", "login N ok|denied", "run N name", "drop N name",
  // "commit N names", "close N", in the order they happened.
  std::vector<std::string> Events()
  {
    std::lock_guard lock(FLock);
    return FEvents;
  }
  std::vector<std::string> EventsStartingWith(const std::string& APrefix)
  {
    std::vector<std::string> result;
    for (const std::string& e : Events())
      if (e.starts_with(APrefix)) result.push_back(e);
    return result;
  }
  int Accepted()
  {
    std::lock_guard lock(FLock);
    return FNextNumber;
  }
  // When the event was recorded.
  TTestClock::time_point TimeOf(const std::string& AEvent)
  {
    std::lock_guard lock(FLock);
    const auto it = std::find(FEvents.begin(), FEvents.end(), AEvent);
    return it == FEvents.end() ? TTestClock::time_point{} : FTimes[static_cast<std::size_t>(it - FEvents.begin())];
  }

private:
  void Record(const std::string& AEvent)
  {
    FEvents.push_back(AEvent);
    FTimes.push_back(TTestClock::now());
  }

  void AcceptLoop()
  {
    for (;;) {
      const int fd = ::accept4(FListener, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::lock_guard lock(FLock);
      if (FStopping) {
        ::close(fd);
        return;
      }
      const int number = ++FNextNumber;
      if (FRefused.count(number)) {
        Record("refuse " + std::to_string(number));
        ::close(fd);
        continue;
      }
      Record("accept " + std::to_string(number));
      FClients.insert(fd);
      FHandlers.emplace_back([this, fd, number] { Serve(fd, number); });
    }
  }

  void Serve(int Fd, int ANumber)
  {
    const std::string n = std::to_string(ANumber);
    std::string line;
    bool open = SendTestLine(Fd, "HELLO " + n);
    while (open && ReadTestLine(Fd, line)) {
      std::string reply = "OK";
      {
        std::lock_guard lock(FLock);
        if (line.starts_with("LOGIN ")) {
          const bool ok = line.substr(6) == FPassword;
          Record("login " + n + (ok ? " ok" : " denied"));
          if (!ok) reply = "DENIED";
        } else if (line.starts_with("RUN ")) {
          const std::string name = line.substr(4);
          if (FDrops[name] > 0) {
            --FDrops[name];
            Record("drop " + n + " " + name);
            break;
          }
          Record("run " + n + " " + name);
        } else if (line.starts_with("COMMIT ")) {
          Record("commit " + n + " " + line.substr(7));
          if (FFailCommits) reply = "FAILED";
        }
      }
      open = SendTestLine(Fd, reply);
    }
    std::lock_guard lock(FLock);
    Record("close " + n);
    FClients.erase(Fd);
    ::close(Fd);
  }

  int FListener = -1;
  int FPort = 0;
  std::thread FAcceptThread;
  std::mutex FLock;
  std::vector<std::thread> FHandlers;
  std::set<int> FClients;
  bool FStopping = false;
  int FNextNumber = 0;
  std::string FPassword = "secret";
  std::set<int> FRefused;
  std::map<std::string, int> FDrops;
  bool FFailCommits = false;
  std::vector<std::string> FEvents;
  std::vector<TTestClock::time_point> FTimes;
};

// A socket to the test server and the number the server gave it.
class TTestLineConnection : public TJobConnection {
public:
  ~TTestLineConnection() override { Disconnect(); }

  void Disconnect()
  {
    if (Fd >= 0) ::close(Fd);
    Fd = -1;
  }
  // Sends a request and answers the reply; a connection that went away
  // raises ETestConnectionLost.
  std::string Exchange(const std::string& ARequest)
  {
    std::string reply;
    if (Fd < 0 || !SendTestLine(Fd, ARequest) || !ReadTestLine(Fd, reply))
      throw ETestConnectionLost("Connection lost");
    return reply;
  }

  int Fd = -1;
  int Number = 0;
};

// Logs in with its password; a denied login is a login error, a lost
// connection a disconnected error. Counts what the pool asks of it.
class TTestLineResource : public TJobResource {
public:
  explicit TTestLineResource(int APort) : FPort(APort) {}
  ~TTestLineResource() override { Finalize(); }

  void SetPassword(const std::string& Value)
  {
    std::lock_guard lock(FLock);
    FPassword = Value;
  }

  std::int32_t Connections = 1;
  std::int32_t PerContext = 1;
  std::int32_t Idle = 500;
  std::atomic<bool> CloseRaises{false};
  // Main thread: answers a login prompt through Done.
  std::function<void(const TJobLoginDone& Done)> OnPrompt;
  std::atomic<int> Prompts{0};
  std::atomic<int> PromptsOffMainThread{0};
  std::atomic<int> Closes{0};
  std::atomic<int> Frees{0};

  std::int32_t MaxConnections() override { return Connections; }
  std::int32_t MaxConnectionsPerContext() override { return PerContext; }
  std::int32_t IdleTimeout() override { return Idle; }

  std::unique_ptr<TJobConnection> CreateConnection() override { return std::make_unique<TTestLineConnection>(); }

  void OpenConnection(TJobConnection* AConnection, TJob*) override
  {
    auto* c = static_cast<TTestLineConnection*>(AConnection);
    c->Disconnect();
    c->Fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // A server that never answers fails the test rather than hanging it.
    const timeval timeout{10, 0};
    ::setsockopt(c->Fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(FPort));
    std::string greeting;
    if (::connect(c->Fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        !ReadTestLine(c->Fd, greeting) || !greeting.starts_with("HELLO ")) {
      c->Disconnect();
      throw EResourceError("Connection refused");
    }
    c->Number = std::stoi(greeting.substr(6));
    std::string password;
    {
      std::lock_guard lock(FLock);
      password = FPassword;
    }
    if (c->Exchange("LOGIN " + password) != "OK") throw ETestLoginDenied("Login denied");
  }

  bool Connected(TJobConnection* AConnection) override
  {
    return static_cast<TTestLineConnection*>(AConnection)->Fd >= 0;
  }

  void CloseConnection(TJobConnection* AConnection) override
  {
    static_cast<TTestLineConnection*>(AConnection)->Disconnect();
    ++Closes;
    if (CloseRaises) throw EResourceError("Close failed");
  }

  void FreeConnection(TJobConnection*) override { ++Frees; }

  void CommitChanges(TJobConnection* AConnection, const std::vector<TJob*>& AJobs) override
  {
    std::string names;
    for (TJob* job : AJobs) names += (names.empty() ? "" : ",") + job->InfoString();
    if (static_cast<TTestLineConnection*>(AConnection)->Exchange("COMMIT " + names) != "OK")
      throw EResourceError("Commit refused");
  }

  bool IsLoginError(TJobConnection*, const Exception& E) override
  {
    return dynamic_cast<const ETestLoginDenied*>(&E) != nullptr;
  }
  bool IsDisconnectedError(TJobConnection*, const Exception& E) override
  {
    return dynamic_cast<const ETestConnectionLost*>(&E) != nullptr;
  }

  void PromptForLoginInfo(TJobConnection*, TComponent*, TJobLoginDone ADone) override
  {
    ++Prompts;
    if (!VtIsMainThread()) ++PromptsOffMainThread;
    if (OnPrompt)
      OnPrompt(ADone);
    else
      ADone(false);
  }

private:
  const int FPort;
  std::mutex FLock;
  std::string FPassword = "secret";
};

// Asks the server to run it by its name; Work runs after that on the
// connection thread, and a job marked PendingCommit then waits for the commit.
class TTestLineJob : public TResourceJob {
public:
  TTestLineJob(TJobContext* AContext, TJobResource* AResource, const std::string& AName)
      : TResourceJob(AContext, AResource)
  {
    SetInfoString(AName);
  }

  bool PendingCommit = false;
  std::function<void()> Work;
  std::atomic<int> ConnectionNumber{0};

protected:
  void Execute(TJobConnection* AConnection) override
  {
    auto* c = static_cast<TTestLineConnection*>(AConnection);
    c->Exchange("RUN " + InfoString());
    ConnectionNumber = c->Number;
    if (Work) Work();
    if (PendingCommit) CompletedPendingCommit();
  }
};

class TJobResourcesTest : public TJobsTest {
protected:
  TJobResourcesTest() : Resource(std::make_unique<TTestLineResource>(Server.Port())) { Log->SetMaxSize(100); }
  ~TJobResourcesTest() override
  {
    for (auto& context : Contexts) {
      context->Cancel();
      context->WaitFor();
    }
    Resource.reset();
  }

  TTestLineJob* NewJob(TJobContext* AContext, const std::string& AName)
  {
    return AContext->MakeJob<TTestLineJob>(Resource.get(), AName);
  }
  // Runs the contexts and returns once their jobs are all in the pool.
  static void RunAndDispatch(const std::vector<TJobContext*>& AContexts)
  {
    for (TJobContext* context : AContexts) context->Run();
    bool dispatched = false;
    QueueJobManagerIdleNotification([&dispatched] { dispatched = true; });
    ASSERT_TRUE(RunUntil([&dispatched] { return dispatched; }));
  }
  static bool WaitAll(const std::vector<TJobContext*>& AContexts)
  {
    return RunUntil([&] {
      return std::all_of(AContexts.begin(), AContexts.end(), [](TJobContext* c) { return c->IsCompleted(); });
    });
  }
  TJobResourcePool& Pool() { return JobManager()->ResourcePool(); }

  TTestLineServer Server;
  std::unique_ptr<TTestLineResource> Resource;
};

TEST_F(TJobResourcesTest, ThreeConnectionsServeFourContextsOneConnectionEach)
{
  Resource->Connections = 3;
  Resource->PerContext = 1;
  TTestGate gate;
  TConcurrencyMeter all;
  TConcurrencyMeter perContext[4];
  std::vector<TJobContext*> contexts;
  for (int c = 0; c < 4; ++c) {
    contexts.push_back(NewContext());
    for (int j = 0; j < 2; ++j)
      NewJob(contexts.back(), "c" + std::to_string(c) + "j" + std::to_string(j))->Work = [&, c] {
        all.Enter();
        perContext[c].Enter();
        gate.Wait();
        perContext[c].Leave();
        all.Leave();
      };
  }
  RunAndDispatch(contexts);
  ASSERT_TRUE(RunUntil([&] { return all.Current() == 3; }));
  // The fourth context waits while the three hold their connections.
  RunFor(100);
  EXPECT_EQ(all.Current(), 3);
  EXPECT_EQ(Pool().BusyCount(Resource.get()), 3);
  gate.Open();
  ASSERT_TRUE(WaitAll(contexts));
  for (TJobContext* context : contexts) EXPECT_EQ(context->Status(), jcsSuccess);
  EXPECT_EQ(all.Peak(), 3);
  for (const TConcurrencyMeter& meter : perContext) EXPECT_EQ(meter.Peak(), 1);
  // Eight jobs, three connections, reused.
  EXPECT_EQ(Server.Accepted(), 3);
  EXPECT_EQ(Server.EventsStartingWith("run ").size(), 8u);
}

TEST_F(TJobResourcesTest, TwoContextsAlternateOnOneConnection)
{
  TTestGate gate;
  TJobContext* a = NewContext();
  TJobContext* b = NewContext();
  for (int i = 1; i <= 5; ++i) {
    NewJob(a, "a" + std::to_string(i));
    NewJob(b, "b" + std::to_string(i));
  }
  // The first job holds the connection until every job is queued.
  static_cast<TTestLineJob*>(a->Jobs(0))->Work = [&gate] { gate.Wait(); };
  RunAndDispatch({a, b});
  gate.Open();
  ASSERT_TRUE(WaitAll({a, b}));
  EXPECT_THAT(Server.EventsStartingWith("run "),
              ElementsAre("run 1 a1", "run 1 b1", "run 1 a2", "run 1 b2", "run 1 a3", "run 1 b3", "run 1 a4",
                          "run 1 b4", "run 1 a5", "run 1 b5"));
}

TEST_F(TJobResourcesTest, AnIdleConnectionClosesAfterItsTimeOutAndTheNextJobOpensANewOne)
{
  TJobContext* first = NewContext();
  NewJob(first, "first");
  first->Run();
  ASSERT_TRUE(first->WaitFor());
  ASSERT_TRUE(RunUntil([&] { return !Server.EventsStartingWith("close 1").empty(); }));
  EXPECT_GE(Server.TimeOf("close 1") - Server.TimeOf("run 1 first"), std::chrono::milliseconds(500));
  ASSERT_TRUE(RunUntil([&] { return Pool().ThreadCount(Resource.get()) == 0; }));
  EXPECT_EQ(Resource->Frees, 1);

  TJobContext* second = NewContext();
  NewJob(second, "second");
  second->Run();
  ASSERT_TRUE(second->WaitFor());
  EXPECT_EQ(second->Status(), jcsSuccess);
  EXPECT_EQ(Server.EventsStartingWith("run ").back(), "run 2 second");
}

TEST_F(TJobResourcesTest, AJobWhoseConnectionFailsToOpenMovesToTheConnectionThatWorks)
{
  Resource->Connections = 2;
  Resource->PerContext = 2;
  Server.Refuse(2);
  TTestGate gate;
  TJobContext* context = NewContext(true);
  TTestLineJob* holder = NewJob(context, "holder");
  TTestLineJob* mover = NewJob(context, "mover");
  holder->Work = [&gate] { gate.Wait(); };
  RunAndDispatch({context});
  // The failed connection lowers the limit to the one that works.
  ASSERT_TRUE(RunUntil([&] { return Pool().MaxConnections(Resource.get()) == 1; }));
  gate.Open();
  ASSERT_TRUE(WaitAll({context}));
  EXPECT_EQ(holder->Status(), jsSuccess);
  EXPECT_EQ(mover->Status(), jsSuccess);
  EXPECT_EQ(mover->ConnectionNumber, 1);
  EXPECT_EQ(context->Status(), jcsSuccess);
  EXPECT_THAT(LogTexts(), testing::IsEmpty());
  EXPECT_THAT(Server.Events(), testing::Contains("refuse 2"));
}

TEST_F(TJobResourcesTest, WhenNoConnectionOpensEveryQueuedJobFailsReportedOncePerContext)
{
  Server.Refuse(1);
  TTestGate gate;
  TJobContext* a = NewContext(true);
  TJobContext* b = NewContext(true);
  NewJob(a, "a1");
  NewJob(a, "a2");
  NewJob(b, "b1");
  NewJob(b, "b2");
  RunAndDispatch({a, b});
  ASSERT_TRUE(WaitAll({a, b}));
  for (TJobContext* context : {a, b})
    for (int i = 0; i < context->JobCount(); ++i)
      if (dynamic_cast<TTestLineJob*>(context->Jobs(i))) {
        EXPECT_EQ(context->Jobs(i)->Status(), jsError);
      }
  EXPECT_EQ(a->ErrorMessage(), "Connection refused");
  EXPECT_EQ(b->ErrorMessage(), "Connection refused");
  EXPECT_THAT(LogTexts(), ElementsAre("Connection refused", "Connection refused"));
}

TEST_F(TJobResourcesTest, ADroppedConnectionIsReopenedOncePerJob)
{
  struct TCase {
    int Drops;
    TJobStatus Expected;
    std::size_t Accepted;
  };
  for (const TCase& c : {TCase{1, jsSuccess, 2}, TCase{2, jsError, 3}}) {
    SCOPED_TRACE(c.Drops);
    TTestLineServer server;
    Resource = std::make_unique<TTestLineResource>(server.Port());
    server.DropOnRun("job", c.Drops);
    TJobContext* context = NewContext();
    TTestLineJob* job = NewJob(context, "job");
    // A later job gets its own reconnect.
    server.DropOnRun("later", 1);
    TTestLineJob* later = NewJob(context, "later");
    context->Run();
    ASSERT_TRUE(context->WaitFor());
    EXPECT_EQ(job->Status(), c.Expected);
    EXPECT_EQ(later->Status(), jsSuccess);
    if (c.Expected == jsError) {
      EXPECT_EQ(job->ErrorMessage(), "Connection lost");
    }
    EXPECT_EQ(server.EventsStartingWith("accept").size(), c.Accepted + 1);
    Resource.reset();
  }
}

TEST_F(TJobResourcesTest, JobsPendingCommitAreCommittedOncePerBatchAfterTheirPendingStrongDependents)
{
  TJobContext* context = NewContext();
  std::vector<TTestLineJob*> writes;
  for (int i = 1; i <= 3; ++i) {
    writes.push_back(NewJob(context, "w" + std::to_string(i)));
    writes.back()->PendingCommit = true;
  }
  std::vector<TTestLineJob*> reads;
  for (int i = 1; i <= 3; ++i) {
    reads.push_back(NewJob(context, "r" + std::to_string(i)));
    reads.back()->SetNotifyInMainThread(false);
    reads.back()->AddDependency(writes[static_cast<std::size_t>(i - 1)], jdtPendingStrong);
  }
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(context->Status(), jcsSuccess);
  const std::vector<std::string> events = Server.Events();
  const auto position = [&events](const std::string& AEvent) {
    return std::find(events.begin(), events.end(), AEvent) - events.begin();
  };
  EXPECT_THAT(Server.EventsStartingWith("commit "), ElementsAre("commit 1 w1,w2,w3"));
  for (const char* read : {"run 1 r1", "run 1 r2", "run 1 r3"})
    EXPECT_LT(position(read), position("commit 1 w1,w2,w3")) << read;
}

TEST_F(TJobResourcesTest, AFailedCommitFailsEveryJobOfTheBatchReportedOnce)
{
  Server.SetFailCommits(true);
  TJobContext* context = NewContext(true);
  std::vector<TTestLineJob*> writes;
  for (int i = 1; i <= 3; ++i) {
    writes.push_back(NewJob(context, "w" + std::to_string(i)));
    writes.back()->PendingCommit = true;
  }
  context->Run();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(Server.EventsStartingWith("commit ").size(), 1u);
  for (TTestLineJob* job : writes) EXPECT_EQ(job->Status(), jsError);
  EXPECT_FALSE(writes[0]->DependencyError());
  EXPECT_TRUE(writes[1]->DependencyError());
  EXPECT_TRUE(writes[2]->DependencyError());
  EXPECT_THAT(LogTexts(), ElementsAre("Commit refused"));
}

TEST_F(TJobResourcesTest, AfterFinalizeTheResourceIsUnavailableAndItsConnectionsAreFreedEvenWhenClosingFails)
{
  Resource->Idle = 0;  // kept open until closed
  Resource->CloseRaises = true;
  TJobContext* before = NewContext();
  NewJob(before, "before");
  before->Run();
  ASSERT_TRUE(before->WaitFor());
  ASSERT_TRUE(RunUntil([&] { return Pool().IdleCount(Resource.get()) == 1; }));

  Resource->Finalize();
  EXPECT_TRUE(Resource->Finalized());
  EXPECT_EQ(Resource->Closes, 1);
  EXPECT_EQ(Resource->Frees, 1);
  EXPECT_EQ(Pool().ThreadCount(Resource.get()), 0);

  TJobContext* after = NewContext();
  TTestLineJob* job = NewJob(after, "after");
  after->Run();
  ASSERT_TRUE(after->WaitFor());
  EXPECT_EQ(job->Status(), jsError);
  EXPECT_THAT([job] { job->RaiseException(); }, testing::ThrowsMessage<EResourceError>("Resource is unavailable"));
  EXPECT_THAT(Server.EventsStartingWith("run "), ElementsAre("run 1 before"));
}

TEST_F(TJobResourcesTest, ALoginPromptOnTheMainThreadRetriesWithNewInformationOrCancelsTheJob)
{
  for (const bool enter : {true, false}) {
    SCOPED_TRACE(enter);
    TTestLineServer server;
    Resource = std::make_unique<TTestLineResource>(server.Port());
    Resource->SetPassword("wrong");
    Resource->OnPrompt = [this, enter](const TJobLoginDone& Done) {
      if (enter) Resource->SetPassword("secret");
      // Answered later, as a dialog would.
      VtQueueOnMainThread([Done, enter] { Done(enter); });
    };
    TJobContext* context = NewContext();
    TTestLineJob* job = NewJob(context, "job");
    context->Run();
    ASSERT_TRUE(context->WaitFor());
    EXPECT_EQ(Resource->Prompts, 1);
    EXPECT_EQ(Resource->PromptsOffMainThread, 0);
    EXPECT_EQ(job->Status(), enter ? jsSuccess : jsCancelled);
    EXPECT_EQ(server.EventsStartingWith("login ").front(), "login 1 denied");
    EXPECT_EQ(server.EventsStartingWith("run ").size(), enter ? 1u : 0u);
    Resource.reset();
  }
}

TEST_F(TJobResourcesTest, AtMostFiveConnectionsNeverIdleOutAndAClosedOneGivesItsPlaceToAWaitingResource)
{
  TTestGate gate;
  TConcurrencyMeter running;
  std::vector<std::unique_ptr<TTestLineResource>> resources;
  std::vector<TJobContext*> contexts;
  std::vector<TTestLineJob*> jobs;
  for (int i = 0; i < 6; ++i) {
    resources.push_back(std::make_unique<TTestLineResource>(Server.Port()));
    resources.back()->Idle = 0;
    contexts.push_back(NewContext());
    jobs.push_back(contexts.back()->MakeJob<TTestLineJob>(resources.back().get(), "p" + std::to_string(i)));
    jobs.back()->Work = [&] {
      running.Enter();
      gate.Wait();
      running.Leave();
    };
  }
  RunAndDispatch(contexts);
  ASSERT_TRUE(RunUntil([&] { return running.Current() == 5; }));
  RunFor(100);
  EXPECT_EQ(running.Peak(), 5);
  gate.Open();
  const auto done = [&jobs] { return std::count_if(jobs.begin(), jobs.end(), [](TJob* j) { return j->IsCompleted(); }); };
  ASSERT_TRUE(RunUntil([&] { return done() == 5; }));
  // The five stay open; the sixth resource waits for a place.
  RunFor(100);
  EXPECT_EQ(done(), 5);
  const auto waiting = std::find_if(jobs.begin(), jobs.end(), [](TJob* j) { return !j->IsCompleted(); });
  const std::size_t closed = waiting == jobs.begin() ? 1 : 0;
  resources[closed]->Finalize();
  ASSERT_TRUE(WaitAll(contexts));
  // Closing every connection of a resource gave the place back.
  EXPECT_EQ((*waiting)->Status(), jsSuccess);
}

// Remote sites keep their connections open too (a timeout below 0), but they
// are not among the five: a sixth and seventh site still connect at once.
TEST_F(TJobResourcesTest, ConnectionsKeptOpenBelowZeroAreNotCappedAtFive)
{
  TTestGate gate;
  TConcurrencyMeter running;
  std::vector<std::unique_ptr<TTestLineResource>> resources;
  std::vector<TJobContext*> contexts;
  for (int i = 0; i < 7; ++i) {
    resources.push_back(std::make_unique<TTestLineResource>(Server.Port()));
    resources.back()->Idle = -1;
    contexts.push_back(NewContext());
    contexts.back()->MakeJob<TTestLineJob>(resources.back().get(), "s" + std::to_string(i))->Work = [&] {
      running.Enter();
      gate.Wait();
      running.Leave();
    };
  }
  RunAndDispatch(contexts);
  EXPECT_TRUE(RunUntil([&] { return running.Current() == 7; }));
  gate.Open();
  ASSERT_TRUE(WaitAll(contexts));
  for (auto& resource : resources) resource->Finalize();
}

// A context may be freed as soon as its last job completes, while the
// connection thread that ran the job is still looking for more work; the
// sanitized builds see the pool touching a freed context or job here.
TEST_F(TJobResourcesTest, AContextFreedRightAfterItsLastJobCompletesIsNotTouchedAgain)
{
  Resource->Connections = 2;
  for (int round = 0; round < 100; ++round) {
    auto context = std::make_unique<TJobContext>(nullptr);
    NewJob(context.get(), "r" + std::to_string(round));
    context->Run();
    context->WaitFor();
    ASSERT_EQ(context->Status(), jcsSuccess);
  }
  EXPECT_EQ(Server.EventsStartingWith("run ").size(), 100u);
}

// A connection that runs jobs back to back reports their ends in batches,
// yet one that ended while the next still runs is finalised on the main
// thread and releases its dependent without waiting for that next job.
TEST_F(TJobResourcesTest, AJobThatEndedIsFinalisedAndReleasesItsDependentWhileTheNextJobStillRuns)
{
  TTestGate gate;
  TJobContext* context = NewContext();
  TTestProbe finalised;
  NewJob(context, "first");
  // The second of a run: its end is one of a batch.
  TTestLineJob* second = NewJob(context, "second");
  second->OnCompleted = VtMethod<&TTestProbe::JobEvent>(&finalised);
  TTestLineJob* third = NewJob(context, "third");
  third->Work = [&gate] { gate.Wait(); };
  auto* dependent = context->MakeJob<TTestJob>();
  dependent->AddDependency(second, jdtStrong);
  context->Run();
  EXPECT_TRUE(RunUntil([&] { return finalised.Count == 1 && dependent->Executed == 1; }, 5000));
  EXPECT_EQ(third->Status(), jsRunning);
  gate.Open();
  ASSERT_TRUE(context->WaitFor());
  EXPECT_EQ(context->Status(), jcsSuccess);
  EXPECT_THAT(Server.EventsStartingWith("run "), ElementsAre("run 1 first", "run 1 second", "run 1 third"));
}
