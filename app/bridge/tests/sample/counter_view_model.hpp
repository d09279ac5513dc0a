#pragma once
// A test-only sample of the bridge at work: a counter view model following a state stream,
// with one action.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include "app/bridge/view_model.hpp"
#include "platform/async/state_stream.hpp"

namespace vorla::app::sample {

class CounterViewModel : public ViewModel {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Made by the test")
  Q_PROPERTY(int count READ count NOTIFY countChanged)

 public:
  explicit CounterViewModel(platform::MutableStateStream<int>& counter, QObject* parent = nullptr);
  ~CounterViewModel() override { end(); }

  int count() const { return count_; }
  int incrementCalls() const { return incrementCalls_; }

  Q_INVOKABLE void increment();

 Q_SIGNALS:
  void countChanged();

 private:
  platform::MutableStateStream<int>& counter_;
  int count_ = 0;
  int incrementCalls_ = 0;
};

}  // namespace vorla::app::sample
