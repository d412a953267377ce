// The synchronous GET against a local server: answers of any status come
// back as answers; no answer, a slow one and an oversized one are errors.
#include <gtest/gtest.h>

#include <curl/curl.h>

#include "platform/network/HttpRequest.h"
#include "support/LocalHttpServer.h"

namespace vortana {
namespace {

TEST(HttpRequest, AnswersComeBackWhateverTheirStatusAndFailuresSayWhy) {
  test::LocalHttpServer server;
  server.respond(200, "{\"ok\":true}");
  HttpOutcome outcome = sendSynchronousRequest(server.base() + "/us/lookup?id=1", 5);
  ASSERT_TRUE(outcome.response);
  EXPECT_FALSE(outcome.error);
  EXPECT_EQ(outcome.response->status, 200);
  EXPECT_EQ(outcome.response->body, "{\"ok\":true}");
  EXPECT_EQ(server.requests().back(), "/us/lookup?id=1");

  server.respond(404, "missing");
  outcome = sendSynchronousRequest(server.base() + "/x", 5);
  ASSERT_TRUE(outcome.response);
  EXPECT_EQ(outcome.response->status, 404);

  server.respond(200, "late", 2);
  outcome = sendSynchronousRequest(server.base() + "/slow", 0.3);
  EXPECT_FALSE(outcome.response);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->domain, kNetworkErrorDomain);
  EXPECT_EQ(outcome.error->code, CURLE_OPERATION_TIMEDOUT);
  EXPECT_FALSE(outcome.error->description.empty());

  server.respond(200, std::string((16u << 20) + 1, 'x'));
  outcome = sendSynchronousRequest(server.base() + "/huge", 10);
  EXPECT_FALSE(outcome.response);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code, CURLE_WRITE_ERROR);
}

TEST(HttpRequest, NoServerIsAConnectionError) {
  std::string base;
  {
    test::LocalHttpServer gone;  // a port that was just free, and is again
    base = gone.base();
  }
  const HttpOutcome outcome = sendSynchronousRequest(base + "/", 5);
  EXPECT_FALSE(outcome.response);
  ASSERT_TRUE(outcome.error);
  EXPECT_EQ(outcome.error->code, CURLE_COULDNT_CONNECT);
}

}  // namespace
}  // namespace vortana
