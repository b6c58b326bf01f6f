// The HTTPS resources' base: challenges read as RFC 7235 writes them, the
// proxy's authentication chosen from its challenge against a small proxy of
// the test (Digest, Basic, NTLM only: 407 until credentials come, then 200)
// and tinyproxy with Basic authentication (an https URL through CONNECT),
// the proxy login prompt, and a cancel inside a 1 GiB download.
#include "VfsTlsTestSupport.h"

#include "TestFiles.h"
#include "VtHTTPClient.h"
#include "VtCurlApi.h"
#include "VtMainThread.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

using testing::HasSubstr;
using testing::Not;

namespace {

// A proxy that answers 407 with the challenge lines of its first argument
// (separated by "|") to every request without Proxy-Authorization, and 200
// with "proxied auth=SCHEME" to one with it. A PUT is read and answered 200.
constexpr const char* TestChallengeProxyScript = R"PY(
import sys
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler

CHALLENGES = [c for c in sys.argv[1].split("|") if c]

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def do_GET(self):
        auth = self.headers.get("Proxy-Authorization", "")
        if not auth:
            self.send_response(407)
            for c in CHALLENGES:
                self.send_header("Proxy-Authenticate", c)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        body = ("proxied auth=" + auth.split(" ")[0]).encode()
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_PUT(self):
        left = int(self.headers.get("Content-Length", "0"))
        while left > 0:
            left -= len(self.rfile.read(min(left, 65536)))
        body = b"stored"
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

class Server(ThreadingHTTPServer):
    daemon_threads = True

server = Server(("127.0.0.1", 0), Handler)
print(f"ACCEPT 127.0.0.1:{server.server_address[1]}", flush=True)
server.serve_forever()
)PY";

// OnTransfer's hook before the test's own, recognisable afterwards.
struct TSentinelHook {
  // Does nothing when called. Only its type matters: std::function::target<TSentinelHook>()
  // returns a pointer when exactly this type is stored and null for another hook.
  void operator()(std::int64_t, std::int64_t) const {}
};

}  // namespace

TEST(VfsAuthChallengesTest, ChallengesAsRFC7235WritesThem)
{
  struct TCase {
    std::vector<std::string> Lines;
    TVfsHttpChallengeKind Kind;
    TVfsHttpAuthTypes Types;
    const char* Realm;
  };
  // A comma separates challenges as well as the parameters of one challenge, so the reader has to
  // tell "NTLM" from "realm=plain". Types add up over the lines while the realm stays the first
  // one taken: Basic for the site, then NTLM for the proxy, gives both types, the realm "site" and
  // the kind hckProxy.
  const TCase cases[] = {
      // Digest with a realm, then Basic without: both, the first's realm.
      {{"Proxy-Authenticate: Digest realm=\"first\", nonce=\"n1\"", "Proxy-Authenticate: Basic"},
       hckProxy, {authBasic, authDigest}, "first"},
      // Any spacing, the realm after another parameter, escapes in quotes.
      {{"proxy-authenticate:Basic   charset=\"UTF-8\" ,realm =  \"a \\\"b\\\" c\""}, hckProxy, {authBasic},
       "a \"b\" c"},
      // Several challenges in one header, a token68 and an unknown scheme among them.
      {{"WWW-Authenticate: Negotiate abc==, NTLM, Basic realm=plain"}, hckServer, {authBasic, authNTLM}, "plain"},
      // A scheme we do not speak offers nothing, and its realm is not taken.
      {{"WWW-Authenticate: Bearer realm=\"api\""}, hckNone, {}, ""},
      // The last offering line gives the kind; other headers are ignored.
      {{"WWW-Authenticate: Basic realm=\"site\"", "Proxy-Authenticate: NTLM", "X-Realm: Basic realm=\"no\""},
       hckProxy, {authBasic, authNTLM}, "site"},
      {{"Content-Type: text/plain"}, hckNone, {}, ""},
  };
  for (const TCase& c : cases) {
    TVfsHttpChallengeKind kind;
    TVfsHttpAuthTypes types;
    // The realm starts with a wrong value and the kind with none, so the function must write both
    // even when no line offers anything; a realm left alone would show up as "before".
    std::string realm = "before";
    VfsReadAuthChallenges(c.Lines, kind, types, &realm);
    EXPECT_EQ(kind, c.Kind) << c.Lines[0];
    EXPECT_EQ(types, c.Types) << c.Lines[0];
    EXPECT_EQ(realm, c.Realm) << c.Lines[0];
  }
}

class VfsCloudProxyTest : public VfsTlsTest {};

// Plays the whole exchange on one client: a first request without credentials is refused with 407,
// the challenge is read, UpdateProxyInfo picks a scheme from it, and the same URL is requested
// again.
TEST_F(VfsCloudProxyTest, TheProxysChallengeChoosesTheAuthentication)
{
  struct TCase {
    const char* Name;
    const char* Challenges;
    bool User;  // the environment's proxy names a user
    TVfsHttpAuthTypes Types;
    const char* Realm;
    // What ProxyAuth() returns after the 407; vpaNone means that no scheme could be chosen.
    TVtProxyAuth Auth;
    const char* Page;  // after the choice; empty: refused again
  };
  // Digest wins when Basic is offered beside it. NTLM is recognised in the challenge but not
  // chosen, and Basic without a user has nothing to send, so these two cases stay at vpaNone and
  // the second request is refused like the first.
  const TCase cases[] = {
      {"Digest with a realm, then Basic", "Digest realm=\"r1\", nonce=\"abc\", qop=\"auth\"|Basic", true,
       {authBasic, authDigest}, "r1", vpaDigest, "proxied auth=Digest"},
      {"Basic with a user", "Basic realm=\"r2\"", true, {authBasic}, "r2", vpaBasic, "proxied auth=Basic"},
      {"NTLM only", "NTLM", true, {authNTLM}, "", vpaNone, ""},
      {"Basic without a user", "Basic realm=\"r3\"", false, {authBasic}, "r3", vpaNone, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // The challenges arrive as sys.argv[1], where "|" splits them into separate Proxy-Authenticate
    // headers. The script binds port 0, lets the system choose a free port and prints it.
    TTestServer proxy({"python3", "-c", TestChallengeProxyScript, c.Challenges});
    ASSERT_NE(proxy.Port(), 0);
    TScopedEnv env("http_proxy", std::string("http://") + (c.User ? "ann:Proxy-Pw1@" : "") + "127.0.0.1:" +
                                     std::to_string(proxy.Port()));
    // A new resource for each case, because a resource keeps the proxy it first read from the
    // environment.
    auto resource = Resource();
    // This host need not exist: a plain http request through a proxy carries the full URL to the
    // proxy, which looks up the name itself, and the script answers whatever the URL is.
    const std::string url = "http://files.example/a.txt";
    EXPECT_EQ(RunJob([&](TJob* AJob) {
                TVtHTTPSClient client;
                resource->InitHttpClient(client, url);
                // True because the client has just been given its proxy. The user from the
                // environment is not sent yet, which is why the first download still gets the 407.
                EXPECT_TRUE(resource->UpdateProxyInfo(client));
                TMemoryStream page;
                try {
                  resource->Download(client, AJob, url, &page);
                  ADD_FAILURE() << "no 407";
                } catch (const Exception& E) {
                  AllText += E.Message() + "\n";
                  EXPECT_TRUE(resource->IsLoginError(client, E));
                }
                TVfsHttpChallengeKind kind;
                TVfsHttpAuthTypes types;
                std::string realm;
                resource->GetAuthResponse(client, kind, types, &realm);
                EXPECT_EQ(kind, hckProxy);
                EXPECT_EQ(types, c.Types);
                EXPECT_EQ(realm, c.Realm);
                // The result tells whether something changed, so it is true only where the
                // challenge led to a scheme.
                EXPECT_EQ(resource->UpdateProxyInfo(client), c.Auth != vpaNone);
                EXPECT_EQ(resource->ProxyAuth(), c.Auth);
                // Nothing changed since: false.
                EXPECT_FALSE(resource->UpdateProxyInfo(client));
                TMemoryStream again;
                try {
                  resource->Download(client, AJob, url, &again);
                } catch (const Exception& E) {
                  AllText += E.Message() + "\n";
                }
                // The script accepts whatever Proxy-Authorization it gets and echoes the scheme,
                // so this proves which scheme was sent, not that the login is right. In a refused
                // case Download throws and the stream stays empty.
                EXPECT_EQ(std::string(static_cast<const char*>(again.Memory()), static_cast<std::size_t>(again.Size())),
                          c.Page);
              }),
              jsSuccess)
        << Error;
  }
  // UpdateProxyInfo makes its choice without asking the user, even where no login is at hand.
  EXPECT_TRUE(LoginPrompts.empty());
  EXPECT_THAT(AllText, Not(HasSubstr("Proxy-Pw1")));
}

TEST_F(VfsCloudProxyTest, AProxyWithoutAPortIsUsedOn3128)
{
  TScopedEnv env("http_proxy", "http://proxy.invalid");
  auto resource = Resource();
  TVtHTTPSClient client;
  resource->InitHttpClient(client, "http://files.example/");
  EXPECT_TRUE(resource->UpdateProxyInfo(client));
  // Stops the test here if no proxy was set, since the lines below dereference the optional.
  ASSERT_TRUE(client.Proxy.has_value());
  EXPECT_TRUE(client.Proxy->UseProxy);
  EXPECT_EQ(client.Proxy->Host, "proxy.invalid");
  EXPECT_EQ(client.Proxy->Port, 3128);
  // The URL stays as the environment gave it; the default port goes only into the client's
  // settings.
  EXPECT_EQ(resource->ProxyURL(), "http://proxy.invalid");
  EXPECT_FALSE(resource->UpdateProxyInfo(client));
  // The environment is read once per resource.
  TScopedEnv later("http_proxy", "http://other.invalid:8080");
  TVtHTTPSClient second;
  resource->InitHttpClient(second, "http://files.example/");
  // True again although the resource has learned nothing new, because this second client had no
  // proxy yet.
  EXPECT_TRUE(resource->UpdateProxyInfo(second));
  EXPECT_EQ(second.Proxy->Host, "proxy.invalid");
}

TEST_F(VfsCloudProxyTest, TinyproxysLoginIsAskedForOnItsConnectReplyAndThenUsed)
{
  // tinyproxy runs in the foreground (-d) and exec puts it in the shell's place, so the started
  // process is the proxy itself.
  TTestListeningProgram tinyproxy(
      "tinyproxy", "printf 'Port %s\\nListen 127.0.0.1\\nAllow 127.0.0.1\\nMaxClients 20\\nLogLevel Critical\\n"
                   "BasicAuth ann Tiny-Pw2\\n' $PORT > $DIR/tinyproxy.conf && exec tinyproxy -d -c $DIR/tinyproxy.conf");
  if (!tinyproxy.Available()) GTEST_SKIP() << "tinyproxy is not installed";
  ASSERT_NE(tinyproxy.Port(), 0);
  TTestServer server(ServerArgv("leaf", "inter"));
  ASSERT_NE(server.Port(), 0);
  // No user in the URL, so the login can only come from the prompt.
  TScopedEnv env("https_proxy", "http://127.0.0.1:" + std::to_string(tinyproxy.Port()));
  const std::string url = "https://localhost:" + std::to_string(server.Port()) + "/";
  auto resource = Resource();
  // Queued before the job starts, because the prompt comes up while the job is running.
  LoginAnswers.push_back({true, "ann", "Tiny-Pw2", false});
  EXPECT_EQ(RunJob([&](TJob* AJob) {
              TVtHTTPSClient client;
              resource->InitHttpClient(client, url);
              resource->UpdateProxyInfo(client);
              TMemoryStream page;
              try {
                // For an https URL the 407 answers the CONNECT request, before any TLS exchange
                // with the target server begins.
                resource->Download(client, AJob, url, &page);
                ADD_FAILURE() << "no 407";
              } catch (const Exception& E) {
                AllText += E.Message() + "\n";
                EXPECT_TRUE(resource->IsLoginError(client, E)) << E.Message();
              }
              bool answer = false;
              EXPECT_TRUE(resource->PromptForProxyInfo(client, AJob, answer));
              EXPECT_TRUE(answer);
              // The login entered at the prompt reaches the client only through this call, so it
              // must come before the next download.
              EXPECT_TRUE(resource->UpdateProxyInfo(client));
              EXPECT_EQ(resource->ProxyAuth(), vpaBasic);
              resource->Download(client, AJob, url, &page);
              EXPECT_THAT(std::string(static_cast<const char*>(page.Memory()), static_cast<std::size_t>(page.Size())),
                          HasSubstr("Protocol"));
            }),
            jsSuccess)
      << Error;
  ASSERT_EQ(LoginPrompts.size(), 1u);
  // The prompt names the proxy and its port, not the server the URL leads to.
  EXPECT_EQ(LoginPrompts[0].Server, "https://127.0.0.1:" + std::to_string(tinyproxy.Port()));
  // Basic sends the password merely base64 encoded, hence the warning.
  EXPECT_TRUE(LoginPrompts[0].WarnBasic);
  EXPECT_FALSE(LoginPrompts[0].ShowSave);
  EXPECT_THAT(AllText, Not(HasSubstr("Tiny-Pw2")));
  // A cancelled prompt answers false; without a challenge nothing is asked.
  EXPECT_EQ(RunJob([&](TJob* AJob) {
              TVtHTTPSClient client;
              resource->InitHttpClient(client, url);
              bool answer = false;
              EXPECT_FALSE(resource->PromptForProxyInfo(client, AJob, answer));
              // The answer becomes true although nobody was asked; the return value is what tells
              // that no prompt took place.
              EXPECT_TRUE(answer);
            }),
            jsSuccess);
  EXPECT_EQ(LoginPrompts.size(), 1u);
}

TEST_F(VfsCloudProxyTest, ACancelEndsALargeDownloadAtTheNextBlockAndTheHookIsGoneAfterwards)
{
  TTestHTTPServer server;
  ASSERT_NE(server.Port(), 0);
  auto resource = Resource();
  TJobContext context(&LogOwner);
  bool hookRestored = false;
  auto* job = context.MakeJob<TVfsTestWorkJob>([&](TJob* AJob) {
    TVtHTTPSClient client;
    resource->InitHttpClient(client, server.URL("/big"));
    resource->UpdateProxyInfo(client);
    client.OnTransfer = TSentinelHook{};
    TMemoryStream sink;
    try {
      resource->Download(client, AJob, server.URL("/big"), &sink);
    } catch (const EJobCancelled&) {
      // Looked at once Download has unwound, when its own hook must be gone and the earlier one
      // back.
      hookRestored = client.OnTransfer.target<TSentinelHook>() != nullptr;
      // Passed on so that the job ends as jsCancelled and not as a success.
      throw;
    }
  });
  context.Run();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Waits until 4 MiB have arrived, so the cancel hits a transfer that is under way, and gives up
  // after 30 seconds. Calls meant for the main thread are processed meanwhile, since this thread
  // is the one that has to run them.
  while (job->ProgressPosition() < (4 << 20) && std::chrono::steady_clock::now() < until) {
    VtProcessMainThreadCalls(0);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_GE(job->ProgressPosition(), 4 << 20);
  context.Cancel();
  context.WaitFor();
  EXPECT_EQ(job->Status(), jsCancelled) << job->ErrorMessage();
  // Less than 1 GiB, the size of the whole download, shows that it stopped early.
  EXPECT_LT(job->ProgressPosition(), std::int64_t{1} << 30);
  EXPECT_TRUE(hookRestored);
}

TEST_F(VfsCloudProxyTest, RedirectsStopAfterThreeAndNeverLeaveHttpsForHttp)
{
  TTestHTTPServer server("https", {Certificates->File("chain.pem"), Certificates->File("leaf.key")});
  ASSERT_NE(server.Port(), 0);
  auto resource = Resource();
  EXPECT_EQ(Fetch(*resource, server.URL("/loop", "localhost")), jsError);
  EXPECT_THAT(Error, HasSubstr("more than 3 redirects"));
  // The message is the refusal and not a failed connection, so the target is judged before
  // anything is sent to it.
  EXPECT_EQ(Fetch(*resource, server.URL("/redirect?to=http://localhost:1/x", "localhost")), jsError);
  EXPECT_THAT(Error, HasSubstr("Redirect from https to http://localhost:1/x refused"));
  // %3F and %3D decode to "?" and "=", so the redirect leads to /file?size=5 on the same https
  // server and is followed; the page then has 5 bytes.
  EXPECT_EQ(Fetch(*resource, server.URL("/redirect?to=/file%3Fsize%3D5", "localhost")), jsSuccess) << Error;
  EXPECT_EQ(Page.size(), 5u);
}

TEST_F(VfsCloudProxyTest, AnUploadsBlocksAreCountedAndThePreviousHookComesBack)
{
  // Here the script serves as an ordinary web server. Its PUT handler never asks for credentials,
  // so the list of challenges can be empty.
  TTestServer server({"python3", "-c", TestChallengeProxyScript, ""});
  ASSERT_NE(server.Port(), 0);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/up.bin";
  const std::string data(3 << 20, 'u');
  auto resource = Resource();
  std::int64_t position = 0;
  bool hookRestored = false;
  EXPECT_EQ(RunJob([&](TJob* AJob) {
              TVtHTTPSClient client;
              resource->InitHttpClient(client, url);
              resource->UpdateProxyInfo(client);
              client.OnTransfer = TSentinelHook{};
              {
                // The returned object keeps the counting hook in place for as long as it lives. It
                // needs a name: as a discarded temporary it would end at once, and no block would
                // be counted.
                const std::shared_ptr<void> progress = resource->InitSendProgress(client, AJob);
                client.Prepare(url);
                // Remembers how far the upload has been read. curl keeps only a pointer to it, so
                // it has to outlive Perform.
                struct TSource {
                  const std::string* Data;
                  std::size_t At = 0;
                } source{&data};
                auto* easy = static_cast<CURL*>(client.Handle());
                // Typed as curl_read_callback because easy_setopt takes variable arguments, where
                // a lambda would not turn into a function pointer by itself.
                const curl_read_callback read = [](char* Buffer, std::size_t Size, std::size_t Count, void* Arg) {
                  auto* s = static_cast<TSource*>(Arg);
                  // Hands out what fits in the buffer or what is left, whichever is less; once all
                  // is read this is 0, which tells curl that the body has ended.
                  const std::size_t n = std::min(Size * Count, s->Data->size() - s->At);
                  std::memcpy(Buffer, s->Data->data() + s->At, n);
                  s->At += n;
                  return n;
                };
                // Claims to have taken the whole block, as curl fails a transfer when the count
                // differs.
                const curl_write_callback discard = [](char*, std::size_t Size, std::size_t Count, void*) {
                  return Size * Count;
                };
                ASSERT_EQ(VtCurl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, discard), CURLE_OK);
                ASSERT_EQ(VtCurl().easy_setopt(easy, CURLOPT_UPLOAD, 1L), CURLE_OK);
                ASSERT_EQ(VtCurl().easy_setopt(easy, CURLOPT_READFUNCTION, read), CURLE_OK);
                ASSERT_EQ(VtCurl().easy_setopt(easy, CURLOPT_READDATA, &source), CURLE_OK);
                // Gives the request its Content-Length, which the script relies on to know how
                // much to read.
                ASSERT_EQ(VtCurl().easy_setopt(easy, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(data.size())),
                          CURLE_OK);
                client.Perform();
                EXPECT_EQ(client.ResponseCode(), 200);
              }
              // Read after the block above has closed: the count must remain in the job when the
              // hook is gone.
              position = AJob->ProgressPosition();
              hookRestored = client.OnTransfer.target<TSentinelHook>() != nullptr;
            }),
            jsSuccess)
      << Error;
  // Exactly 3 MiB, 3145728 bytes, so no block was missed or counted twice.
  EXPECT_EQ(position, static_cast<std::int64_t>(data.size()));
  EXPECT_TRUE(hookRestored);
}
