#pragma once
// A small web site on the loopback interface for the web view tests: fixed pages by path, a
// redirect, a page that sets a cookie and one that reports what it was sent; a page's content type
// can be another (a script, a stylesheet).

#include <httplib.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vorla::app::testing_support {

class LoopbackSite {
 public:
  struct Page {
    int status = 200;
    std::string body;
    std::string location;  // a redirect's target
    std::string cookie;    // a Set-Cookie value
    std::string contentType = "text/html";
  };

  LoopbackSite() {
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      Page page;
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(request.path);
        cookies_.push_back(request.get_header_value("Cookie"));
        auto found = pages_.find(request.path);
        if (found == pages_.end()) {
          response.status = 404;
          response.set_content("<html><body>Not here</body></html>", "text/html");
          return;
        }
        page = found->second;
      }
      response.status = page.status;
      if (!page.location.empty()) response.set_header("Location", page.location);
      if (!page.cookie.empty()) response.set_header("Set-Cookie", page.cookie);
      response.set_content(page.body, page.contentType);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // Bound and listening already: a request before the loop runs waits in the backlog.
  }
  ~LoopbackSite() {
    server_.stop();
    thread_.join();
  }

  void page(const std::string& path, Page page) {
    std::lock_guard lock(mutex_);
    pages_[path] = std::move(page);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  // The paths asked for, in order, and the Cookie header each request carried.
  std::vector<std::string> requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  std::vector<std::string> cookies() const {
    std::lock_guard lock(mutex_);
    return cookies_;
  }

 private:
  httplib::Server server_;
  mutable std::mutex mutex_;
  std::map<std::string, Page> pages_;
  std::vector<std::string> requests_;
  std::vector<std::string> cookies_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace vorla::app::testing_support
