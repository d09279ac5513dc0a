#pragma once
// A two-way presentation flag for a sheet a root presents: reading gives whether the sheet is to
// be up, writing false says the sheet went away at the user's request. The view model that makes
// one is held weakly by it: once that view model is gone, reading gives false and writing does
// nothing. Main thread.
//
// QML: const b = viewModel.presentationBinding(covered); b.value; b.set(false)

#include <QMetaType>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vorla::app {

class FlowPresentationBinding {
  Q_GADGET
  QML_VALUE_TYPE(flowPresentationBinding)
  Q_PROPERTY(bool value READ value)

 public:
  FlowPresentationBinding() = default;
  FlowPresentationBinding(std::function<bool()> read, std::function<void(bool)> write)
      : read_(std::move(read)), write_(std::move(write)) {}

  bool value() const { return read_ ? read_() : false; }
  Q_INVOKABLE void set(bool value) const {
    if (write_) write_(value);
  }

 private:
  std::function<bool()> read_;
  std::function<void(bool)> write_;
};

}  // namespace vorla::app
