// The web site's agent pages on the local backend: the agents page and each section's setup
// page are served as HTML at the backend's origin; any other section is not found.
#include <gtest/gtest.h>

#include <httplib.h>

#include <string>

#include "testing/backend/app_functions.hpp"
#include "testing/backend/local_backend.hpp"

namespace vorla::localservices::agent_pages_test {
namespace {

TEST(AgentPages, TheFiveSectionsAndTheAgentsPageAreServed) {
  LocalBackend backend;
  LocalAppFunctions functions(backend);
  httplib::Client client(backend.url());
  for (const char* section : {"claude", "chatgpt", "gemini", "grok", "any-mcp-client"}) {
    auto page = client.Get(std::string("/agents/setup/") + section);
    ASSERT_TRUE(page) << section;
    EXPECT_EQ(page->status, 200) << section;
    EXPECT_EQ(page->get_header_value("Content-Type").rfind("text/html", 0), 0u) << section;
    EXPECT_NE(page->body.find(std::string("/agents#") + section), std::string::npos) << section;
  }
  auto agents = client.Get("/agents");
  ASSERT_TRUE(agents);
  EXPECT_EQ(agents->status, 200);
  EXPECT_NE(agents->body.find("id=\"any-mcp-client\""), std::string::npos);
  for (const char* missing : {"/agents/setup/other", "/agents/setup/", "/agents/setup/claude/more"}) {
    auto page = client.Get(missing);
    ASSERT_TRUE(page) << missing;
    EXPECT_EQ(page->status, 404) << missing;
  }
}

}  // namespace
}  // namespace vorla::localservices::agent_pages_test
