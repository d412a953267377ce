// A synchronous HTTP(S) GET over libcurl: the caller's thread waits for the
// whole answer or the timeout. Redirects are followed; an HTTP error status
// is an answer, not a failure (the caller judges the status). An answer
// over 16 MiB is a failure.
#pragma once

#include <optional>
#include <string>

namespace vortana {

// An error as the platform reports it: a domain, a code within it and a
// text for people.
struct DomainError {
  std::string domain;
  long code = 0;
  std::string description;
};

// Connection failures: libcurl's code and text, or, when the system refused
// the connection outright (EPERM), the POSIX domain with code 1.
inline constexpr const char* kNetworkErrorDomain = "NetworkErrorDomain";
inline constexpr const char* kPOSIXErrorDomain = "POSIXErrorDomain";
// An answer with an error status (400 and above): the status is the code.
inline constexpr const char* kHTTPResponseErrorDomain = "HTTPResponseErrorDomain";

struct HttpResponse {
  long status = 0;
  std::string body;
};

struct HttpOutcome {
  std::optional<HttpResponse> response;  // what came back, whatever its status
  std::optional<DomainError> error;      // why nothing came back
};

HttpOutcome sendSynchronousRequest(const std::string& url, double timeoutSeconds);

// What went wrong: an answer with an error status ("The server returned a
// 404 error"), or the connection's own error; none for an answer below 400.
std::optional<DomainError> failureOf(const HttpOutcome& outcome);

}  // namespace vortana
