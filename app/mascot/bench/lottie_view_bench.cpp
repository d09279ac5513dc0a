// One 188 × 188 frame of the character: through LottieView (drawn into its image and uploaded
// as a texture) against rlottie's renderSync into a plain buffer. Run under a display or with
// QT_QPA_PLATFORM=offscreen.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGTexture>

#include <rlottie.h>

#include <memory>
#include <vector>

#include "platform/qt/quick/lottie_view.hpp"

namespace {

const std::string kCharacter = VORLA_MASCOT_ARTWORK_DIR "/Story/chat_quib.json";
constexpr int kSide = 188;

void rlottieRenderSync(benchmark::State& state) {
  auto animation = rlottie::Animation::loadFromFile(kCharacter, true);
  std::vector<uint32_t> buffer(kSide * kSide);
  size_t frame = 0;
  for (auto _ : state) {
    // Each frame starts from a fully transparent buffer, so nothing of the previous frame shows
    // through; the clearing is part of the measured time.
    buffer.assign(buffer.size(), 0);
    // The last argument is the row length in bytes: 188 pixels of 4 bytes make 752.
    rlottie::Surface surface(buffer.data(), kSide, kSide, kSide * 4);
    animation->renderSync(frame, surface, true);
    frame = (frame + 1) % animation->totalFrame();
    benchmark::DoNotOptimize(buffer.data());
  }
}
BENCHMARK(rlottieRenderSync);

void lottieViewFrame(benchmark::State& state) {
  QQuickWindow window;
  window.resize(kSide, kSide);
  platform::LottieView view(platform::LottieView::Options{.followApplicationState = false}, window.contentItem());
  view.setSize(QSizeF(kSide, kSide));
  view.setAnimation(platform::VectorAnimation::loadFromFile(kCharacter));
  const double total = view.animation()->totalFrames();
  double frame = 0;
  for (auto _ : state) {
    view.setCurrentFrame(frame);
    const QImage& image = view.currentImage();
    std::unique_ptr<QSGTexture> texture(window.createTextureFromImage(image));
    benchmark::DoNotOptimize(texture.get());
    // Frames are fractional here, so the wrap is a comparison instead of a remainder: with a total
    // of 60, frame 59 is followed by 0.
    frame = frame + 1 < total ? frame + 1 : 0;
  }
}
BENCHMARK(lottieViewFrame);

}  // namespace

int main(int argc, char** argv) {
  // Both variables must be set before the application object is built, because Qt picks its
  // platform plugin then. Values already in the environment win.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) qputenv("QT_QUICK_BACKEND", "software");
  // Must exist before the benchmarks run, since they create a window, and outlive them.
  QGuiApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
