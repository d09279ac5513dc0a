// The trust chip over a real secure-chain repository that probes the runner's stand-in host
// through a real gateway: "Secure" once the host is verified with the keys ready, "Can’t
// connect" after the host's port closes and a forced check.

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <QQuickItem>

#include <memory>
#include <mutex>

#include "app/reply/secure_chain_qml.hpp"
#include "platform/qt/testing/ui_testing.hpp"
#include "shared/inference/network/network_status.hpp"
#include "shared/runner/trust/secure_chain_repo.hpp"
#include "shared/runner/verified_runner_transport.hpp"
#include "testing/loopback/loopback_server.hpp"
#include "testing/runner/gateway_fixture.hpp"
#include "testing/runner/runner_test_device.hpp"

namespace vorla::localservices::secure_chain_over_runner_test {
namespace {

using namespace std::chrono_literals;
using platform::uitest::findItem;
using platform::uitest::QmlView;
using platform::uitest::waitUntil;

// Stands in for the check of the app's minimum and answers yes whatever the minimum is, so that a
// refusal there can't be what the chip ends up showing.
struct AdmitAll : account::IRunnerAppMinimumCheck {
  bool admits(const account::RunnerAppMinimum&) override { return true; }
};

// The device and the key are made at the first call and kept, while the box is sealed anew on each
// call. A probe may run off the main thread, and the first use of a function's static is
// thread-safe in C++.
Bytes sealedBox() {
  static const RunnerTestDevice device(RunnerEnrollment{"5a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", 1, ""});
  static const Bytes key = platform::randomBytes(32);
  return device.seal(runner::Json::object(), "token", key, key).box;
}

class ChipOverTheRunnerThreads : public GatewayFixture {
 protected:
  // Cancelling comes first, so that the join waits for work that has been told to stop. Both
  // happen in the destructor's body, while the mutex and the transport that a running probe reads
  // through `this` still exist.
  ~ChipOverTheRunnerThreads() override {
    scope.cancel();
    scope.join();
  }

  // The gateway the probe goes through, replaced to point elsewhere.
  void aimAt(const runnerclient::GatewaySettings& s) {
    // The gateway and its transport are built before the lock is taken, so the lock covers just
    // the swap. Transport and origin change under one lock, and a probe can't pair the new one
    // with the old other.
    auto gateway = std::make_shared<runnerclient::Gateway>(s);
    auto next = std::make_shared<runner::VerifiedRunnerTransport>(std::make_shared<AdmitAll>(), nativeRunnerCall(gateway));
    std::lock_guard lock(mutex);
    transport = next;
    origin = s.runnerOrigin;
    if (repo) transport->setTrust(repo);
  }

  // Copies the transport and the origin under the lock and makes the exchange outside it, so a
  // slow call doesn't hold up aimAt. The copied pointer keeps a transport alive that is replaced
  // meanwhile. The call returns nothing and drops the client's exception: what the repository
  // learns has to come through the trust set on the transport.
  void probe() {
    std::shared_ptr<runner::VerifiedRunnerTransport> current;
    std::string endpoint;
    {
      std::lock_guard lock(mutex);
      current = transport;
      endpoint = origin;
    }
    try {
      current->exchange(endpoint, sealedBox());
    } catch (const runner::RunnerClientException&) {
    }
  }

  platform::Scope scope = platform::Scope::create();
  std::shared_ptr<inference::NetworkStatusRepo> network = std::make_shared<inference::NetworkStatusRepo>(true, false);
  std::mutex mutex;
  std::shared_ptr<runner::VerifiedRunnerTransport> transport;
  std::string origin;
  std::shared_ptr<runner::SecureChainRepo> repo;
};

TEST_F(ChipOverTheRunnerThreads, SecureOnceVerifiedAndCantConnectOnceThePortCloses) {
  host.script("/commands", Answer{.status = 200, .contentType = "application/octet-stream", .body = "sealed"});
  // The transport has to exist before the repository, whose probe dereferences it. At this point
  // `repo` is still null, so aimAt leaves the trust unset and the block below sets it.
  aimAt(settings());
  repo = std::make_shared<runner::SecureChainRepo>(runner::SecureChainRepo::Inputs{
      network, [this] { probe(); }, platform::flowOf<bool>({true}), {}, scope,
      [] { return std::optional<runner::InferenceProof>(); }, [] { return std::optional<runner::HostReleaseProof>(); },
      [](const std::string&) {}});
  {
    std::lock_guard lock(mutex);
    transport->setTrust(repo);
  }

  QmlView view;
  ASSERT_TRUE(view.loadText(R"(
import QtQuick
import PlatformUI
import Vorla.DesignKit
import Vorla.Reply
Item {
  width: 300; height: 100
  Environment.theme: AppTheme.theme
  ComposerTrustChip { objectName: "chip"; chain: SecureChainView { objectName: "chain" } }
})")) << view.errors().toStdString();
  auto* chain = view.root()->findChild<app::reply::SecureChainView*>("chain");
  QQuickItem* label = findItem(view.root(), "composerStatusLabel");
  ASSERT_NE(chain, nullptr);
  ASSERT_NE(label, nullptr);
  // The state lands on the main thread as the chat state would carry it.
  const auto landed = [&](const QString& text) {
    return waitUntil(
        [&] {
          chain->setChain(repo->state().value());
          return label->property("text").toString() == text;
        },
        20s);
  };

  repo->check(false);
  EXPECT_TRUE(landed("Secure")) << label->property("text").toString().toStdString();

  // Declared in the test's own scope, so it lives past the forced check that dials its origin.
  const localservices::RefusedPort refused;
  auto s = settings();
  s.runnerOrigin = refused.origin("https");
  // The new aim is in place before the check starts, so the probe reads the refused origin. By now
  // `repo` is set, and aimAt hands it to the new transport itself.
  aimAt(s);
  repo->check(true);
  EXPECT_TRUE(landed(u"Can’t connect"_qs)) << label->property("text").toString().toStdString();
}

}  // namespace
}  // namespace vorla::localservices::secure_chain_over_runner_test
