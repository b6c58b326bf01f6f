// A stand-in for the program that the launcher tests put beside a copy of
// dvcli under the name "duvessa": it records how it was started and sends
// the launcher the datagrams a plan asks for, good and bad.
//
// DV_STANDIN holds the plan, words separated by blanks, done in order:
//   record       writes the working folder and the arguments, each ended by a
//                NUL, to $DV_STANDIN_LOG (complete when it appears)
//   np           "DVnp" naming itself
//   npother      "DVnp" naming process 1
//   dr N         "DVdr" with code N
//   short        8 bytes: a "DVdr" without its value
//   long N       13 bytes: a "DVdr" with code N and one byte more
//   forge N      "DVdr" with code N claiming to come from its parent
//   second       forks a second process that runs the plan DV_STANDIN2
//   waitsecond   waits for that process to end
//   sleep MS     sleeps MS milliseconds
//   exit N       ends with N (the plan's end ends with 0)
// The launcher is the one "-dvcliwnd=<id>" names; its socket is
// "$XDG_RUNTIME_DIR/duvessa-5/dvcli.<id>".
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string StandInLauncher;

void StandInSend(const void* Data, std::size_t Size)
{
  if (StandInLauncher.empty()) return;
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const std::string path = std::string(runtime ? runtime : "") + "/duvessa-5/dvcli." + StandInLauncher;
  const int sock = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  ::sendto(sock, Data, Size, 0, reinterpret_cast<const sockaddr*>(&addr), sizeof addr);
  ::close(sock);
}

void StandInMessage(const char* Id, std::int32_t Sender, std::uint32_t Value, std::size_t Size)
{
  unsigned char buf[16] = {};
  const std::uint32_t id = static_cast<std::uint32_t>(Id[0]) << 24 | static_cast<std::uint32_t>(Id[1]) << 16 |
                           static_cast<std::uint32_t>(Id[2]) << 8 | static_cast<std::uint32_t>(Id[3]);
  std::memcpy(buf, &id, 4);
  std::memcpy(buf + 4, &Sender, 4);
  std::memcpy(buf + 8, &Value, 4);
  StandInSend(buf, Size);
}

int StandInRun(const char* Plan, const std::vector<std::string>& Args)
{
  std::istringstream words(Plan ? Plan : "");
  const std::int32_t self = ::getpid();
  pid_t second = -1;
  for (std::string word; words >> word;) {
    auto number = [&words] {
      long n = 0;
      words >> n;
      return n;
    };
    if (word == "record") {
      const char* log = std::getenv("DV_STANDIN_LOG");
      if (!log) continue;
      char cwd[4096] = {};
      if (!::getcwd(cwd, sizeof cwd)) cwd[0] = 0;
      const std::string temp = std::string(log) + ".part";
      {
        std::ofstream out(temp, std::ios::binary);
        out << cwd << '\0';
        for (const std::string& arg : Args) out << arg << '\0';
      }
      std::rename(temp.c_str(), log);
    } else if (word == "np") {
      StandInMessage("DVnp", self, static_cast<std::uint32_t>(self), 12);
    } else if (word == "npother") {
      StandInMessage("DVnp", self, 1, 12);
    } else if (word == "dr") {
      StandInMessage("DVdr", self, static_cast<std::uint32_t>(number()), 12);
    } else if (word == "short") {
      StandInMessage("DVdr", self, 0, 8);
    } else if (word == "long") {
      StandInMessage("DVdr", self, static_cast<std::uint32_t>(number()), 13);
    } else if (word == "forge") {
      StandInMessage("DVdr", static_cast<std::int32_t>(::getppid()), static_cast<std::uint32_t>(number()), 12);
    } else if (word == "second") {
      second = ::fork();
      if (second == 0) ::_exit(StandInRun(std::getenv("DV_STANDIN2"), Args));
    } else if (word == "waitsecond") {
      int status = 0;
      if (second > 0) ::waitpid(second, &status, 0);
    } else if (word == "sleep") {
      ::usleep(static_cast<useconds_t>(number() * 1000));
    } else if (word == "exit") {
      return static_cast<int>(number());
    }
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv)
{
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const std::string& arg : args)
    if (arg.starts_with("-dvcliwnd=")) StandInLauncher = arg.substr(10);
  return StandInRun(std::getenv("DV_STANDIN"), args);
}
