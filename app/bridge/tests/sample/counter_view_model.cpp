/*
 * Mirrors a shared counter into a property and sends increments back to the stream.
 */
#include "app/bridge/tests/sample/counter_view_model.hpp"

namespace vorla::app::sample {

CounterViewModel::CounterViewModel(platform::MutableStateStream<int>& counter, QObject* parent)
    : ViewModel(parent), counter_(counter) {
  follow<int>(counter_.asStateStream(), [this](const int& value) {
    // A change undone before delivery brings an equal value, which must not signal.
    if (value == count_) return;
    count_ = value;
    Q_EMIT countChanged();
  });
}

void CounterViewModel::increment() {
  fromQml([this] {
    ++incrementCalls_;
    counter_.update([](int value) { return value + 1; });
  });
}

}  // namespace vorla::app::sample
