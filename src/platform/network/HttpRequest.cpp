/*
 * Sends one request with libcurl and waits for its answer. sendSynchronousRequest turns transport
 * failures into DomainError values, and turns completed transfers into the status and body.
 * failureOf also treats HTTP statuses of 400 and above as failures, so callers check one optional.
 */
#include "platform/network/HttpRequest.h"

#include <curl/curl.h>

#include <cerrno>
#include <memory>
#include <mutex>

namespace vortana {

namespace {

// Answers this large are not what the store sends: the transfer stops
// rather than fill memory.
constexpr std::size_t kLargestBody = 16u << 20;

std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
  auto& body = *static_cast<std::string*>(target);
  // Returning less than size*count makes libcurl stop the transfer. The check comes before
  // appending, so the body never exceeds 16 MiB.
  if (body.size() + size * count > kLargestBody) return 0;  // libcurl then fails with a write error
  body.append(data, size * count);
  return size * count;
}

void initialiseOnce() {
  static std::once_flag once;
  // libcurl's global setup runs once for the process, before any handle is made.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpOutcome sendSynchronousRequest(const std::string& url, double timeoutSeconds) {
  initialiseOnce();
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl)
    return {std::nullopt, DomainError{kNetworkErrorDomain, CURLE_FAILED_INIT, "The network library could not start."}};

  std::string body;
  char message[CURL_ERROR_SIZE] = {};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  // The limit covers the whole transfer, redirects included; 2.5 seconds becomes 2500 ms.
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(timeoutSeconds * 1000));
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // called from worker threads
  // An empty string asks for every encoding libcurl supports and has the body decoded before it
  // reaches appendBody.
  curl_easy_setopt(handle, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendBody);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, message);

  const CURLcode code = curl_easy_perform(handle);
  if (code != CURLE_OK) {
    long osError = 0;
    curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osError);
    // A failure whose system error is EPERM is reported as POSIX error 1 rather than as a libcurl
    // code.
    if (osError == EPERM) return {std::nullopt, DomainError{kPOSIXErrorDomain, 1, "Operation not permitted"}};
    // libcurl's detailed message in the error buffer is preferred over the generic text for the
    // code.
    return {std::nullopt, DomainError{kNetworkErrorDomain, static_cast<long>(code),
                                      message[0] != '\0' ? message : curl_easy_strerror(code)}};
  }
  HttpResponse response;
  // Any status, 404 included, counts as a response here; only failureOf turns it into an error.
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
  response.body = std::move(body);
  return {std::move(response), std::nullopt};
}

std::optional<DomainError> failureOf(const HttpOutcome& outcome) {
  if (outcome.response && outcome.response->status >= 400)
    return DomainError{kHTTPResponseErrorDomain, outcome.response->status,
                       "The server returned a " + std::to_string(outcome.response->status) + " error"};
  // With a response below 400 this is nullopt, since sendSynchronousRequest sets no error
  // alongside a response.
  return outcome.error;
}

}  // namespace vortana
