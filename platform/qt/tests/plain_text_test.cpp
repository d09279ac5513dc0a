/*
 * Shows that markup in data stays text when a Text item uses PlainText. A local HTTP server notes
 * the paths requested, and two items get an img tag each, with different paths: one item is plain,
 * the other uses the default format. The second serves as the control, since its request proves
 * that a fetch would have been seen.
 */
#include <gtest/gtest.h>

#include <httplib.h>

#include <QQuickItem>

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "platform/qt/testing/ui_testing.hpp"

namespace platform::plain_text_test {
namespace {

// A picture server on 127.0.0.1 that notes every path asked for.
class PictureServer {
 public:
  PictureServer() {
    server_.Get(R"(/.*)", [this](const httplib::Request& request, httplib::Response& response) {
      {
        // Handlers run on the server's threads while the test asks requested() from its own, so
        // both sides take the lock.
        std::lock_guard lock(mutex_);
        paths_.insert(request.path);
      }
      // The request alone matters, so no picture has to be served.
      response.status = 404;
    });
    // Binding here and not in the thread makes port_ known before url() is first called.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
  }
  ~PictureServer() {
    // Comes before the join: listen_after_bind returns only once the server is stopped, and join
    // would wait for ever.
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  bool requested(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return paths_.count(path) != 0;
  }

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::set<std::string> paths_;
};

TEST(PlainText, DataWithMarkupShowsLiterallyAndFetchesNothing) {
  // Declared before the view and so destroyed after it: the server outlives the items that load
  // from it.
  PictureServer server;
  const QString plain = QString::fromStdString("<img src=\"" + server.url("/plain.png") + "\">");
  const QString rich = QString::fromStdString("<img src=\"" + server.url("/rich.png") + "\">");
  uitest::QmlView view;
  ASSERT_TRUE(view.loadText(R"(
      import QtQuick
      Column {
          required property string plainData
          required property string richData
          Text { objectName: "plain"; text: parent.plainData; textFormat: Text.PlainText }
          // What the default format would do with the same data.
          Text { objectName: "rich"; text: parent.richData }
      })",
                            {{"plainData", plain}, {"richData", rich}}))
      << view.errors().toStdString();
  // The default format does fetch the picture; once that request is in, the plain one has had
  // every chance to go out too.
  ASSERT_TRUE(uitest::waitUntil([&] { return server.requested("/rich.png"); }, std::chrono::seconds(20)));
  EXPECT_FALSE(server.requested("/plain.png"));
  QQuickItem* text = uitest::findItem(view.root(), "plain");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->property("text").toString(), plain);
  EXPECT_EQ(text->property("textFormat").toInt(), 0);  // Text.PlainText
  // Shown as characters: far wider than one picture placeholder.
  EXPECT_GT(text->implicitWidth(), 100);
}

}  // namespace
}  // namespace platform::plain_text_test
