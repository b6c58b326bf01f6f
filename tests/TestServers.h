// Servers of a test's own on 127.0.0.1: a program that listens on a port the
// system picks and prints "ACCEPT host:port" on its standard output (as
// openssl s_server does), the small HTTP server and proxy of the HTTP
// tests, and the test certificates they serve with. A server dies with its object, and with the test process if that
// ends first (setpriv gives it a parent-death signal).
#pragma once

#include "TestFiles.h"
#include "VtHTTPSClient.h"
#include "VtProcess.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class TTestServer {
public:
  // Starts Argv and waits (at most 20 s) for its "ACCEPT" line; Port() is 0
  // when it did not come.
  explicit TTestServer(const std::vector<std::string>& Argv)
  {
    TVtProcessStartInfo info;
    info.Argv = {"setpriv", "--pdeathsig", "KILL", "--"};
    info.Argv.insert(info.Argv.end(), Argv.begin(), Argv.end());
    info.StdOut = TVtProcessStdio::psPipe;
    info.StdErr = TVtProcessStdio::psNull;
    FProcess.Start(info);
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    std::string line;
    while (FProcess.Started() && FPort == 0) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
      pollfd fd{FProcess.StdOutFd(), POLLIN, 0};
      if (left <= 0 || poll(&fd, 1, static_cast<int>(left)) <= 0) break;
      char c;
      if (read(FProcess.StdOutFd(), &c, 1) != 1) break;
      if (c != '\n') {
        line += c;
      } else if (line.starts_with("ACCEPT ") && line.rfind(':') != std::string::npos) {
        FHost = line.substr(7, line.rfind(':') - 7);
        FPort = std::stoi(line.substr(line.rfind(':') + 1));
      } else {
        line.clear();
      }
    }
    if (FPort == 0) ADD_FAILURE() << Argv[0] << " did not start listening";
  }
  TTestServer(const TTestServer&) = delete;
  TTestServer& operator=(const TTestServer&) = delete;
  ~TTestServer() { FProcess.Stop(std::chrono::seconds(2)); }

  int Port() const { return FPort; }
  // The address of the "ACCEPT" line.
  const std::string& Host() const { return FHost; }
  pid_t Pid() const { return FProcess.Pid(); }

private:
  TVtProcess FProcess;
  std::string FHost;
  int FPort = 0;
};

// The HTTP tests' server (Mode "http"; "https" with a certificate chain and
// key file) or proxy (Mode "proxy"), python's http.server on HTTP/1.1.
//
// Server paths:
//   /file?size=N   N bytes, with a length and a well-formed Last-Modified
//   /odd-date      a body with a Last-Modified in another format
//   /no-length     a body without a length, ended by closing the connection
//   /missing       404 with a body
//   /redirect?to=U 302 to U
//   /loop          307 to itself
//   /big           a length of 1 GiB and as much of the body as is read
//   /stall         a length of 100, 10 bytes, then nothing until the client goes
//   /gate          answers once /open was asked for
//   /open          opens the gate
//   /method        the request's method as the body (so its length tells HEAD from GET)
//   /echo          the request's User-Agent and Authorization as the body
//   /basic         "welcome" for Basic "joe" / "p@ss: w0rd\u00e9", else 401 with realm "test pages"
//   /no-head       405 to HEAD; to GET as /file?size=1000
//   /slow          a length of 1 MiB, 1 KiB every 100 ms
//   /checkupdates.php  an update site's answer (latest build 99999, a message), counted
//   /count         how many times /checkupdates.php was asked for
// The proxy answers every request itself with "proxied METHOD TARGET
// auth=PROXY-AUTHORIZATION".
inline constexpr const char* TestHTTPServerScript = R"PY(
import sys, threading, time
from http.server import ThreadingHTTPServer, BaseHTTPRequestHandler
from urllib.parse import urlsplit, parse_qs

MODE = sys.argv[1]
gate = threading.Event()
checks = [0]
CHUNK = bytes(i % 251 for i in range(65536))

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def reply(self, code, body, headers=(), length=True):
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.serve()

    def do_GET(self):
        self.serve()

    def serve(self):
        if MODE in ("proxy", "https-proxy"):
            auth = self.headers.get("Proxy-Authorization", "")
            return self.reply(200, f"proxied {self.command} {self.path} auth={auth}".encode())
        url = urlsplit(self.path)
        query = parse_qs(url.query)
        path = url.path
        if path == "/file":
            size = int(query["size"][0])
            body = (CHUNK * (size // len(CHUNK) + 1))[:size]
            self.reply(200, body, [("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT")])
        elif path == "/odd-date":
            self.reply(200, b"odd date", [("Last-Modified", "1994-11-06T08:49:37Z")])
        elif path == "/no-length":
            self.close_connection = True
            self.reply(200, b"x" * 3000, [("Connection", "close")], length=False)
        elif path == "/missing":
            self.reply(404, b"nothing here")
        elif path == "/redirect":
            self.reply(302, b"moved", [("Location", query["to"][0])])
        elif path == "/loop":
            self.reply(307, b"again", [("Location", "/loop")])
        elif path == "/big":
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 30))
            self.end_headers()
            try:
                for _ in range((1 << 30) // len(CHUNK)):
                    self.wfile.write(CHUNK)
            except OSError:
                self.close_connection = True
        elif path == "/stall":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.rfile.read(1)
            self.close_connection = True
        elif path == "/gate":
            self.reply(200, b"opened" if gate.wait(60) else b"closed")
        elif path == "/open":
            gate.set()
            self.reply(200, b"ok")
        elif path == "/method":
            self.reply(200, self.command.encode())
        elif path == "/auth":
            auth = self.headers.get("Authorization", "")
            if auth:
                self.reply(200, f"auth={auth}".encode())
            else:
                self.reply(401, b"who are you", [("WWW-Authenticate", 'Basic realm="test"')])
        elif path == "/basic":
            import base64
            want = "Basic " + base64.b64encode("joe:p@ss: w0rd\u00e9".encode()).decode()
            if self.headers.get("Authorization", "") == want:
                self.reply(200, b"welcome", [("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT")])
            else:
                self.reply(401, b"who are you", [("WWW-Authenticate", 'Basic realm="test pages"')])
        elif path == "/no-head":
            if self.command == "HEAD":
                return self.reply(405, b"", [("Allow", "GET")])
            self.reply(200, (CHUNK * 1)[:1000], [("Last-Modified", "Sun, 06 Nov 1994 08:49:37 GMT")])
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", str(1 << 20))
            self.end_headers()
            if self.command == "HEAD":
                return
            try:
                for _ in range(1024):
                    self.wfile.write(CHUNK[:1024])
                    self.wfile.flush()
                    time.sleep(0.1)
            except OSError:
                self.close_connection = True
        elif path == "/checkupdates.php":
            checks[0] += 1
            self.reply(200, b'<update latestbuild="99999" msgtitle="News" msgbody="Body" msgdays="3"/>')
        elif path == "/count":
            self.reply(200, str(checks[0]).encode())
        elif path == "/echo":
            agent = self.headers.get("User-Agent", "")
            auth = self.headers.get("Authorization", "")
            self.reply(200, f"agent={agent} auth={auth}".encode())
        else:
            self.reply(400, b"unknown path")

class Server(ThreadingHTTPServer):
    daemon_threads = True

server = Server(("127.0.0.1", 0), Handler)
if MODE in ("https", "https-proxy"):
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(f"ACCEPT 127.0.0.1:{server.server_address[1]}", flush=True)
server.serve_forever()
)PY";

class TTestHTTPServer : public TTestServer {
public:
  explicit TTestHTTPServer(const std::string& Mode = "http", const std::vector<std::string>& Files = {})
      : TTestServer(Arguments(Mode, Files)), FScheme(Mode.starts_with("https") ? "https" : "http")
  {
  }

  std::string URL(const std::string& Path, const std::string& Host = "127.0.0.1") const
  {
    return FScheme + "://" + Host + ":" + std::to_string(Port()) + Path;
  }

private:
  static std::vector<std::string> Arguments(const std::string& Mode, const std::vector<std::string>& Files)
  {
    std::vector<std::string> argv = {"python3", "-c", TestHTTPServerScript, Mode};
    argv.insert(argv.end(), Files.begin(), Files.end());
    return argv;
  }

  std::string FScheme;
};

// A program of the system that listens on a port of 127.0.0.1 (a proxy):
// Command, a shell command that ends by running it, finds the port picked
// for it in $PORT and a folder of its own in $DIR. Port() is 0 when the
// program is missing (Available() false) or did not listen within 20 s.
class TTestListeningProgram {
public:
  TTestListeningProgram(const std::string& Program, const std::string& Command)
  {
    if (std::system(("command -v " + Program + " >/dev/null 2>&1").c_str()) != 0) return;
    FAvailable = true;
    // The port is free when picked; the program takes it an instant later.
    FServer = std::make_unique<TTestServer>(std::vector<std::string>{
        "sh", "-c",
        "PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind((\"127.0.0.1\", 0)); "
        "print(s.getsockname()[1])') && DIR=" + FFolder.Path() + " && echo ACCEPT 127.0.0.1:$PORT && " + Command});
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (FServer->Port() != 0 && !Listening()) {
      if (std::chrono::steady_clock::now() > until) {
        ADD_FAILURE() << Program << " did not listen";
        FServer.reset();
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  bool Available() const { return FAvailable; }
  int Port() const { return FServer ? FServer->Port() : 0; }

private:
  bool Listening() const
  {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(FServer->Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
  }

  TTestFolder FFolder;
  bool FAvailable = false;
  std::unique_ptr<TTestServer> FServer;
};

// The certificates of the TLS tests, made with the openssl program: a root
// the tests trust with an intermediate and a server certificate for
// localhost and 127.0.0.1 under it; a root nobody trusts with a certificate
// for wrong.example under it; a self-signed certificate for localhost; and
// an expired one for localhost under the trusted intermediate.
class TTestCertificates {
public:
  // The loopback addresses a test server may take port 990 on (implicit
  // FTPS), one per test running at once; the server certificate names them.
  static std::vector<std::string> ImplicitTlsHosts()
  {
    std::vector<std::string> hosts;
    for (int n = 90; n < 100; ++n) hosts.push_back("127.0.0." + std::to_string(n));
    return hosts;
  }

  TTestCertificates()
  {
    WriteTestFile(File("openssl.cnf"),
                  "[req]\ndistinguished_name = dn\nprompt = no\n[dn]\n"
                  "[root_ext]\nbasicConstraints = critical,CA:TRUE\nkeyUsage = critical,keyCertSign,cRLSign\n"
                  "subjectKeyIdentifier = hash\n"
                  "[inter_ext]\nbasicConstraints = critical,CA:TRUE,pathlen:0\n"
                  "keyUsage = critical,keyCertSign,cRLSign\nsubjectKeyIdentifier = hash\n"
                  "authorityKeyIdentifier = keyid\n"
                  "[leaf_ext]\nbasicConstraints = CA:FALSE\nkeyUsage = critical,digitalSignature\n"
                  "extendedKeyUsage = serverAuth\nsubjectAltName = DNS:localhost,IP:127.0.0.1," + ImplicitTlsHostNames() +
                  "\n"
                  "[wrong_ext]\nbasicConstraints = CA:FALSE\nkeyUsage = critical,digitalSignature\n"
                  "extendedKeyUsage = serverAuth\nsubjectAltName = DNS:wrong.example\n");
    MakeRoot("root", "Test Root");
    MakeIssued("inter", "Test Intermediate", "root", "inter_ext");
    MakeIssued("leaf", "localhost", "inter", "leaf_ext");
    MakeRoot("stranger", "Unknown Root");
    MakeIssued("wrong", "wrong.example", "stranger", "wrong_ext");
    Run({"req", "-x509", "-config", File("openssl.cnf"), "-extensions", "leaf_ext", "-newkey", "ec", "-pkeyopt",
         "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", File("self.key"), "-out", File("self.pem"), "-days",
         "30", "-subj", "/CN=localhost"});
    WriteTestFile(File("chain.pem"), ReadTestFile(File("leaf.pem")) + ReadTestFile(File("inter.pem")));
    // Valid until a day before it was made.
    MakeIssued("expired", "localhost", "inter", "leaf_ext", "-1");
    WriteTestFile(File("expired-chain.pem"), ReadTestFile(File("expired.pem")) + ReadTestFile(File("inter.pem")));
  }

  std::string File(const std::string& Name) const { return FFolder.File(Name); }
  // The DER of the first certificate in a PEM file of the folder.
  std::string DER(const std::string& Name) const
  {
    const std::vector<std::string> all = VtCertificatesFromPEM(ReadTestFile(File(Name + ".pem")));
    return all.empty() ? std::string() : all.front();
  }

private:
  static std::string ImplicitTlsHostNames()
  {
    std::string names;
    for (const std::string& host : ImplicitTlsHosts()) names += (names.empty() ? "IP:" : ",IP:") + host;
    return names;
  }

  void Run(std::vector<std::string> Args)
  {
    Args.insert(Args.begin(), "openssl");
    TVtProcessStartInfo info;
    info.Argv = Args;
    info.StdOut = TVtProcessStdio::psNull;
    info.StdErr = TVtProcessStdio::psNull;
    TVtProcess process;
    process.Start(info);
    ASSERT_EQ(process.Wait().ShellStatus(), 0) << Args[1] << " " << Args.back();
  }
  void MakeRoot(const std::string& Name, const std::string& CommonName)
  {
    Run({"req", "-x509", "-config", File("openssl.cnf"), "-extensions", "root_ext", "-newkey", "ec", "-pkeyopt",
         "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", File(Name + ".key"), "-out", File(Name + ".pem"),
         "-days", "30", "-subj", "/CN=" + CommonName});
  }
  void MakeIssued(const std::string& Name, const std::string& CommonName, const std::string& Issuer,
                  const std::string& Extensions, const std::string& Days = "30")
  {
    Run({"req", "-new", "-config", File("openssl.cnf"), "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-keyout", File(Name + ".key"), "-out", File(Name + ".csr"), "-subj", "/CN=" + CommonName});
    Run({"x509", "-req", "-in", File(Name + ".csr"), "-CA", File(Issuer + ".pem"), "-CAkey", File(Issuer + ".key"),
         "-set_serial", std::to_string(++FSerial), "-days", Days, "-extfile", File("openssl.cnf"), "-extensions",
         Extensions, "-out", File(Name + ".pem")});
  }

  TTestFolder FFolder;
  int FSerial = 1;
};
