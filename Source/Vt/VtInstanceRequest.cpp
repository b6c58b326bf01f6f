#include "VtInstanceRequest.h"

#include <cstring>
#include <utility>

namespace {

void RequestPutU32(std::string& Out, std::uint32_t Value)
{
  for (int i = 0; i < 4; ++i) Out.push_back(static_cast<char>((Value >> (8 * i)) & 0xFF));
}

bool RequestTakeU32(std::string_view& In, std::uint32_t& Value)
{
  if (In.size() < 4) return false;
  Value = 0;
  for (int i = 0; i < 4; ++i) Value |= static_cast<std::uint32_t>(static_cast<unsigned char>(In[i])) << (8 * i);
  In.remove_prefix(4);
  return true;
}

void RequestPutRecord(std::string& Out, std::string_view Tag, std::string_view Data)
{
  Out.append(Tag);
  RequestPutU32(Out, static_cast<std::uint32_t>(Data.size()));
  Out.append(Data);
}

}  // namespace

std::string VtEncodeInstanceRequest(const TVtInstanceRequest& Request)
{
  if (Request.Args.size() > VtInstanceRequestMaxArgs) return {};
  std::string body = "DVrq";
  RequestPutRecord(body, "DVcd", Request.CurDir);
  if (Request.LauncherPid) {
    std::string pid;
    RequestPutU32(pid, static_cast<std::uint32_t>(*Request.LauncherPid));
    RequestPutRecord(body, "DVpn", pid);
  }
  std::string args;
  RequestPutU32(args, static_cast<std::uint32_t>(Request.Args.size()));
  for (const std::string& arg : Request.Args) {
    RequestPutU32(args, static_cast<std::uint32_t>(arg.size()));
    args += arg;
  }
  RequestPutRecord(body, "DVal", args);
  if (!Request.ExitCodeMapping.empty()) RequestPutRecord(body, "DVxc", Request.ExitCodeMapping);
  if (body.size() > VtInstanceRequestMaxBytes) return {};
  std::string message;
  RequestPutU32(message, static_cast<std::uint32_t>(body.size()));
  return message + body;
}

bool VtDecodeInstanceRequest(std::string_view Body, TVtInstanceRequest& Request, std::string& Error)
{
  const auto fail = [&Error](const char* Why) {
    Error = Why;
    return false;
  };
  if (Body.size() > VtInstanceRequestMaxBytes) return fail("the request is too long");
  if (!Body.starts_with("DVrq")) return fail("the request has no header");
  Body.remove_prefix(4);
  TVtInstanceRequest result;
  bool seenDir = false, seenPid = false, seenArgs = false, seenMapping = false;
  while (!Body.empty()) {
    if (Body.size() < 8) return fail("a record is cut short");
    const std::string_view tag = Body.substr(0, 4);
    Body.remove_prefix(4);
    std::uint32_t size = 0;
    RequestTakeU32(Body, size);
    if (size > Body.size()) return fail("a record is longer than the request");
    std::string_view data = Body.substr(0, size);
    Body.remove_prefix(size);
    if (tag == "DVcd" && !seenDir) {
      seenDir = true;
      result.CurDir = data;
    } else if (tag == "DVpn" && !seenPid) {
      seenPid = true;
      std::uint32_t pid = 0;
      if (data.size() != 4 || !RequestTakeU32(data, pid)) return fail("the launcher id is not 4 bytes");
      result.LauncherPid = static_cast<std::int32_t>(pid);
    } else if (tag == "DVal" && !seenArgs) {
      seenArgs = true;
      std::uint32_t count = 0;
      if (!RequestTakeU32(data, count)) return fail("the argument list is cut short");
      if (count > VtInstanceRequestMaxArgs) return fail("the request has too many arguments");
      for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t len = 0;
        if (!RequestTakeU32(data, len) || len > data.size()) return fail("an argument is cut short");
        result.Args.emplace_back(data.substr(0, len));
        data.remove_prefix(len);
      }
      if (!data.empty()) return fail("the argument list has bytes left over");
    } else if (tag == "DVxc" && !seenMapping && !data.empty()) {
      seenMapping = true;
      result.ExitCodeMapping = data;
    } else {
      return fail("the request has an unknown or repeated record");
    }
  }
  if (!seenArgs) return fail("the request has no arguments record");
  Request = std::move(result);
  return true;
}
