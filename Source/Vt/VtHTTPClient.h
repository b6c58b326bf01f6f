// Downloads over HTTP and HTTPS: a URL into a stream, or only its headers,
// synchronously from the caller's point of view.
#pragma once

#include "VtClasses.h"
#include "VtTime.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class TStream;
class TVtHTTPSClient;

// A request that the server answered with an error status (400 to 599), or
// a redirect that is not followed; StatusCode is the status (0 for a URL
// that is refused before any request).
class EVtHttpClientError : public EVtException {
public:
  EVtHttpClientError(std::string Message, std::uint32_t StatusCode)
      : EVtException(std::move(Message)), StatusCode(StatusCode)
  {
  }
  std::uint32_t StatusCode;
  VT_EXCEPTION_BODY(EVtHttpClientError)
};

// Bytes received so far and the announced total (-1 when the server
// announced no length).
using TVtHttpProgressEvent = std::function<void(std::int64_t ACompleted, std::int64_t ATotal)>;
// The announced length (-1 when none) and the Last-Modified time as the
// server sent it, in UTC (0 when absent or unreadable).
using TVtHttpHeadersReadEvent = std::function<void(std::int64_t AContentLen, TVtTime ALastModified)>;

// Redirects followed at most, per download.
inline constexpr int VtHTTPMaxRedirects = 10;

// Downloads URL (http or https) into Stream; with no Stream only the headers
// are asked for (HEAD). OnHeadersRead runs once the final response's headers
// are in, OnProgress after each piece written. An exception from either, or
// from the stream, ends the transfer at once and reaches the caller.
// Redirects (301, 302, 303, 307, 308) are followed up to VtHTTPMaxRedirects,
// to http and https only and never from https to http; a refused redirect
// raises EVtHttpClientError with its status. A status from 400 to 599 raises
// EVtHttpClientError with the status's text: nothing is written and
// OnHeadersRead is not called. A failed connection raises EOSError
// (EVtTLSError for TLS failures). Messages never hold the URL's password.
// On the main thread the main thread's calls keep being served meanwhile.
void VtHTTPDownload(const std::string& URL, TStream* Stream, const TVtHttpProgressEvent& OnProgress = {},
                    const TVtHttpHeadersReadEvent& OnHeadersRead = {});
// The same on a client of the caller's (its time-outs, its open connections),
// following at most MaxRedirects redirects (0: a redirect is refused with
// EVtHttpClientError, nothing written).
void VtHTTPDownload(TVtHTTPSClient& Client, const std::string& URL, TStream* Stream,
                    const TVtHttpProgressEvent& OnProgress = {}, const TVtHttpHeadersReadEvent& OnHeadersRead = {},
                    int MaxRedirects = VtHTTPMaxRedirects);

// A Last-Modified value of the form "Sun, 6 Nov 1994 08:49:37 GMT" (English
// day and month names, any case; one or two day digits) as a date-time,
// taken as it is (UTC); 0 for any other text.
TVtTime VtParseHTTPLastModified(std::string_view Text);

// The text of an HTTP status ("Not Found" for 404); for an unknown status
// that of its class ("Client Error" for 4xx, ...).
std::string VtHTTPStatusText(std::uint32_t StatusCode);
