/*
 * Downloads a URL by running libcurl requests on a TVtHTTPSClient until a response is not a
 * redirect. VtHTTPDownload prepares the client, points libcurl's header and data callbacks at a
 * fresh THTTPRequestState and calls Perform. OnCurlHeader feeds status and header lines into that
 * state, whose EndHeaders decides whether the body goes to the stream, a credentials round
 * follows, or the transfer stops for an error or a redirect. An exception must not cross libcurl,
 * so the callbacks keep it in the state and VtHTTPDownload raises it once Perform is back.
 */
#include "VtHTTPClient.h"

#include "VtFormat.h"
#include "VtHTTPSClient.h"
#include "VtStrProcs.h"
#include "VtStrProcsConvert.h"
#include "VtStreams.h"
#include "VtUtf8.h"

#include "VtCurlApi.h"

#include <exception>
#include <memory>

namespace {

// One request of a download: what its response said so far, and what ended it.
struct THTTPRequestState {
  TStream* Stream = nullptr;
  const TVtHttpProgressEvent* OnProgress = nullptr;
  const TVtHttpHeadersReadEvent* OnHeadersRead = nullptr;

  // The response being read (interim 1xx responses come first).
  std::uint32_t Status = 0;
  // -1 stands for an unknown length and reaches both events as it is.
  std::int64_t ContentLen = -1;
  bool Chunked = false;
  std::string LastModified{}, Location{};

  bool HasCredentials = false;  // the URL names a user: one challenge is answered
  bool Challenged = false;
  bool HasProxyCredentials = false;  // the proxy is given credentials: its one challenge is answered
  bool ProxyChallenged = false;
  bool BodyExpected = false;  // the final response's headers passed; its body goes to the stream
  bool Redirect = false;      // a redirect to Location ended the request
  std::int64_t Received = 0;
  std::exception_ptr Error;   // raised when the request has ended

  // Clears what an earlier response left, so that the headers of an interim response or of an
  // answered 401 do not count for the next one. The challenge flags stay, since they hold for the
  // whole request. In "HTTP/2 200" the blank is at 6 and the size is 10, just enough for three
  // digits; an unreadable code leaves Status at 0.
  void StartResponse(std::string_view StatusLine)
  {
    Status = 0;
    ContentLen = -1;
    Chunked = false;
    LastModified.clear();
    Location.clear();
    // "HTTP/1.1 200 OK", "HTTP/2 200"
    const std::size_t blank = StatusLine.find(' ');
    std::uint64_t code;
    if (blank != std::string_view::npos && StatusLine.size() >= blank + 4 &&
        VtParseDigits(StatusLine.substr(blank + 1, 3), 10, 999, code))
      Status = static_cast<std::uint32_t>(code);
  }

  void AddHeader(std::string_view Name, std::string_view Value)
  {
    if (VtAsciiSameText(Name, "Content-Length")) {
      std::uint64_t length;
      // The limit INT64_MAX makes the cast fit. A value that VtParseDigits refuses counts as no
      // length, and of repeated headers the last one stands.
      ContentLen = VtParseDigits(Value, 10, INT64_MAX, length) ? static_cast<std::int64_t>(length) : -1;
    } else if (VtAsciiSameText(Name, "Transfer-Encoding")) {
      Chunked = true;
    } else if (VtAsciiSameText(Name, "Last-Modified")) {
      LastModified = Value;
    } else if (VtAsciiSameText(Name, "Location")) {
      Location = Value;
    }
  }

  // The end of a response's headers; false ends the request.
  bool EndHeaders()
  {
    if (Status < 200) return true;  // an interim response; the final one follows
    // Decided here and not in AddHeader, because Content-Length may come before or after
    // Transfer-Encoding.
    if (Chunked) ContentLen = -1;
    // False makes OnCurlHeader return 0, which libcurl takes as a failed write, so the redirect's
    // body is not read. A 302 without Location, or a 304, passes on and is treated as a final
    // response.
    if ((Status == 301 || Status == 302 || Status == 303 || Status == 307 || Status == 308) && !Location.empty()) {
      Redirect = true;
      return false;
    }
    // libcurl answers the server's first challenge with the URL's
    // credentials, which it sends only then; a challenge left unanswered
    // ends as the error its status is (after the request).
    if (Status == 401 && HasCredentials && !Challenged) {
      // BodyExpected stays false, so OnCurlData drops the challenge's body while libcurl sends the
      // request again. A second 401 finds Challenged set and becomes the error below.
      Challenged = true;
      return true;
    }
    if (Status == 407 && HasProxyCredentials && !ProxyChallenged) {
      ProxyChallenged = true;
      return true;
    }
    if (Status >= 400 && Status <= 599) {
      Error = std::make_exception_ptr(EVtHttpClientError(VtHTTPStatusText(Status), Status));
      return false;
    }
    BodyExpected = true;
    // The pointer is set for each request, but the function behind it may be empty, as the default
    // argument is. Without a Last-Modified header the text is empty and the parser gives 0.
    if (*OnHeadersRead) (*OnHeadersRead)(ContentLen, VtParseHTTPLastModified(LastModified));
    return true;
  }
};

// Drops the line end along with the blanks, so the "\r\n" that closes a header block comes out
// empty; OnCurlHeader recognises the end of the headers by that.
std::string_view TrimHeaderText(std::string_view S)
{
  while (!S.empty() && (S.front() == ' ' || S.front() == '\t')) S.remove_prefix(1);
  while (!S.empty() && (S.back() == ' ' || S.back() == '\t' || S.back() == '\r' || S.back() == '\n'))
    S.remove_suffix(1);
  return S;
}

// Whether the authority of URL holds "user@" (with or without a password).
bool URLHasUser(std::string_view URL)
{
  const std::size_t start = URL.find("://");
  if (start == std::string_view::npos) return false;
  const std::string_view rest = URL.substr(start + 3);
  const std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  return authority.find('@') != std::string_view::npos;
}

// libcurl passes one header line at a time, without a terminating null, and expects its full
// length back; returning 0 ends the transfer.
std::size_t OnCurlHeader(char* Data, std::size_t Size, std::size_t Count, void* Arg)
{
  auto& state = *static_cast<THTTPRequestState*>(Arg);
  const std::size_t length = Size * Count;
  const std::string_view line(Data, length);
  try {
    if (line.starts_with("HTTP/")) {
      state.StartResponse(TrimHeaderText(line));
    } else if (TrimHeaderText(line).empty()) {
      if (!state.EndHeaders()) return 0;
    } else if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      state.AddHeader(line.substr(0, colon), TrimHeaderText(line.substr(colon + 1)));
    }
  } catch (...) {
    state.Error = std::current_exception();
    return 0;
  }
  return length;
}

// The length is reported as taken even for a body that is dropped, or libcurl would end the
// transfer. Received grows after the write, so OnProgress counts what the stream has accepted.
std::size_t OnCurlData(char* Data, std::size_t Size, std::size_t Count, void* Arg)
{
  auto& state = *static_cast<THTTPRequestState*>(Arg);
  const std::size_t length = Size * Count;
  if (!state.BodyExpected) return length;
  try {
    if (state.Stream && length > 0) state.Stream->WriteBuffer(Data, static_cast<std::int64_t>(length));
    state.Received += static_cast<std::int64_t>(length);
    if (*state.OnProgress) (*state.OnProgress)(state.Received, state.ContentLen);
  } catch (...) {
    state.Error = std::current_exception();
    return 0;
  }
  return length;
}

// Where Location leads from BaseURL (a relative reference resolved); empty
// when libcurl cannot read it.
std::string ResolveLocation(const std::string& BaseURL, const std::string& Location)
{
  const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> url(VtCurl().url(), VtCurl().url_cleanup);
  if (!url || VtCurl().url_set(url.get(), CURLUPART_URL, BaseURL.c_str(), 0) != CURLUE_OK ||
      VtCurl().url_set(url.get(), CURLUPART_URL, Location.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return {};
  char* text = nullptr;
  if (VtCurl().url_get(url.get(), CURLUPART_URL, &text, 0) != CURLUE_OK || !text) return {};
  std::string result(text);
  // The text was allocated by libcurl and must go back through libcurl's own free.
  VtCurl().free(text);
  return result;
}

}  // namespace

void VtHTTPDownload(const std::string& URL, TStream* Stream, const TVtHttpProgressEvent& OnProgress,
                    const TVtHttpHeadersReadEvent& OnHeadersRead)
{
  TVtHTTPSClient client;
  VtHTTPDownload(client, URL, Stream, OnProgress, OnHeadersRead);
}

void VtHTTPDownload(TVtHTTPSClient& Client, const std::string& URL, TStream* Stream,
                    const TVtHttpProgressEvent& OnProgress, const TVtHttpHeadersReadEvent& OnHeadersRead,
                    int MaxRedirects)
{
  std::string current = URL;
  for (int redirects = 0;; ++redirects) {
    const std::string scheme = VtExtractURLScheme(current);
    if (scheme != "http" && scheme != "https")
      throw EVtHttpClientError(
          Format("%s: only http and https URLs can be downloaded", {VtURLWithoutUserInfo(current)}), 0);
    // Must come before the options below: it resets the handle, which would drop them, and it
    // works out whether the proxy gets credentials.
    Client.Prepare(current);
    THTTPRequestState state;
    state.Stream = Stream;
    state.OnProgress = &OnProgress;
    state.OnHeadersRead = &OnHeadersRead;
    state.HasCredentials = URLHasUser(current);
    state.HasProxyCredentials = Client.SendsProxyCredentials();
    CURL* easy = static_cast<CURL*>(Client.Handle());
    if (VtCurl().easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnCurlHeader) != CURLE_OK ||
        VtCurl().easy_setopt(easy, CURLOPT_HEADERDATA, &state) != CURLE_OK ||
        VtCurl().easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnCurlData) != CURLE_OK ||
        VtCurl().easy_setopt(easy, CURLOPT_WRITEDATA, &state) != CURLE_OK ||
        VtCurl().easy_setopt(easy, CURLOPT_NOBODY, Stream ? 0L : 1L) != CURLE_OK)
      throw EOSError(Format("%s: libcurl refused a setting", {VtURLWithoutUserInfo(current)}), 0, EINVAL);
    try {
      Client.Perform();
    } catch (...) {
      // A callback that ended the transfer says why.
      if (!state.Error && !state.Redirect) throw;
    }
    // Comes before the status checks, so that the reason a callback recorded wins over libcurl's
    // general write error.
    if (state.Error) std::rethrow_exception(state.Error);
    // Reached when libcurl had no answer to a challenge: EndHeaders let the first 401 or 407 pass,
    // no further response came, and Perform ended without an error.
    if (!state.Redirect && !state.BodyExpected && state.Status >= 400 && state.Status <= 599)
      throw EVtHttpClientError(VtHTTPStatusText(state.Status), state.Status);
    if (!state.Redirect) return;

    const std::string target = ResolveLocation(current, state.Location);
    const std::string targetScheme = VtExtractURLScheme(target);
    // A Location that cannot be resolved leaves target empty; the message then shows the text the
    // server sent.
    const std::string shownTarget = VtURLWithoutUserInfo(target.empty() ? state.Location : target);
    if (targetScheme != "http" && targetScheme != "https")
      throw EVtHttpClientError(Format("Redirect to %s refused: only http and https are followed", {shownTarget}),
                               state.Status);
    if (scheme == "https" && targetScheme == "http")
      throw EVtHttpClientError(Format("Redirect from https to %s refused", {shownTarget}), state.Status);
    if (MaxRedirects <= 0)
      throw EVtHttpClientError(Format("%s: redirect to %s refused", {VtURLWithoutUserInfo(URL), shownTarget}),
                               state.Status);
    // redirects counts those already followed. With a limit of 10 the eleventh request may still
    // run, and a redirect in its response is refused.
    if (redirects >= MaxRedirects)
      throw EVtHttpClientError(
          Format("%s: more than %d redirects", {VtURLWithoutUserInfo(URL), MaxRedirects}), state.Status);
    current = target;
  }
}

// Walks the text from left to right with pos and gives 0 at the first mismatch. In "Sun, 6 Nov
// 1994 08:49:37 GMT" the day is read at 5, the month at 7 and the year at 11, and pos ends at 28,
// the size; text after "GMT" is refused. The weekday must be a known name but is not compared with
// the date.
TVtTime VtParseHTTPLastModified(std::string_view Text)
{
  // ddd, d mmm yyyy hh:nn:ss "GMT
  const TFormatSettings& english = FormatSettingsEn();
  // Gives the name's place counted from 1, so "Nov" is 11 and 0 is free to mean no match.
  auto name = [&](std::size_t Pos, const auto& Names) {
    for (std::size_t i = 0; i < Names.size(); ++i)
      if (Text.size() >= Pos + 3 && VtAsciiSameText(Text.substr(Pos, 3), Names[i])) return static_cast<int>(i) + 1;
    return 0;
  };
  // Moves Pos and sets Value only on success. The digit limits tell a two-digit hour from a
  // four-digit year.
  auto number = [&](std::size_t& Pos, std::size_t MinDigits, std::size_t MaxDigits, int& Value) {
    std::size_t end = Pos;
    while (end < Text.size() && end - Pos < MaxDigits && Text[end] >= '0' && Text[end] <= '9') ++end;
    std::uint64_t value;
    if (end - Pos < MinDigits || !VtParseDigits(Text.substr(Pos, end - Pos), 10, 9999, value)) return false;
    Value = static_cast<int>(value);
    Pos = end;
    return true;
  };
  // substr throws for a Pos beyond the end; pos moves only over characters already found, so it is
  // at most the size.
  auto literal = [&](std::size_t& Pos, std::string_view L) {
    if (Text.substr(Pos, L.size()) != L) return false;
    Pos += L.size();
    return true;
  };
  std::size_t pos = 0;
  int day, month, year, hour, minute, second;
  if (name(0, english.ShortDayNames) == 0) return 0;
  pos = 3;
  if (!literal(pos, ", ") || !number(pos, 1, 2, day) || !literal(pos, " ")) return 0;
  if ((month = name(pos, english.ShortMonthNames)) == 0) return 0;
  pos += 3;
  if (!literal(pos, " ") || !number(pos, 4, 4, year) || !literal(pos, " ") || !number(pos, 2, 2, hour) ||
      !literal(pos, ":") || !number(pos, 2, 2, minute) || !literal(pos, ":") || !number(pos, 2, 2, second) ||
      !literal(pos, " GMT") || pos != Text.size())
    return 0;
  TDateTime date, time;
  // Refuses numbers that are digits but no date, such as 31 Feb, before the value is built.
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, 0, time)) return 0;
  return DateTimeToVtTime(VtEncodeDateTime(year, month, day, hour, minute, second, 0));
}

std::string VtHTTPStatusText(std::uint32_t StatusCode)
{
  struct TStatusText {
    std::uint32_t Code;
    const char* Text;
  };
  static const TStatusText texts[] = {
      {100, "Continue"}, {101, "Switching Protocols"}, {200, "OK"}, {201, "Created"}, {202, "Accepted"},
      {203, "Non-Authoritative Information"}, {204, "No Content"}, {205, "Reset Content"}, {206, "Partial Content"},
      {300, "Multiple Choices"}, {301, "Moved Permanently"}, {302, "Found"}, {303, "See Other"},
      {304, "Not Modified"}, {305, "Use Proxy"}, {307, "Temporary Redirect"}, {308, "Permanent Redirect"},
      {400, "Bad Request"}, {401, "Unauthorized"}, {402, "Payment Required"}, {403, "Forbidden"},
      {404, "Not Found"}, {405, "Method Not Allowed"}, {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"}, {408, "Request Timeout"}, {409, "Conflict"}, {410, "Gone"},
      {411, "Length Required"}, {412, "Precondition Failed"}, {413, "Content Too Large"}, {414, "URI Too Long"},
      {415, "Unsupported Media Type"}, {416, "Range Not Satisfiable"}, {417, "Expectation Failed"},
      {421, "Misdirected Request"}, {422, "Unprocessable Content"}, {425, "Too Early"}, {426, "Upgrade Required"},
      {428, "Precondition Required"}, {429, "Too Many Requests"}, {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"}, {500, "Internal Server Error"}, {501, "Not Implemented"},
      {502, "Bad Gateway"}, {503, "Service Unavailable"}, {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"}, {511, "Network Authentication Required"},
  };
  for (const auto& t : texts)
    if (t.Code == StatusCode) return t.Text;
  // Classes a code missing from the table by its hundreds: 418 gives "Client Error", while 600
  // gives "HTTP status 600".
  switch (StatusCode / 100) {
    case 1: return "Informational";
    case 2: return "Success";
    case 3: return "Redirection";
    case 4: return "Client Error";
    case 5: return "Server Error";
    default: return Format("HTTP status %d", {static_cast<int>(StatusCode)});
  }
}
