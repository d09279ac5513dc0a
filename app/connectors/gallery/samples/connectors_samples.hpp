#pragma once
// Fixed states of the connectors screen for its gallery (gallery/*.qml, drawn by
// scripts/render-qml; QML module Vorla.Connectors.Samples, linked only into the render program
// and the gallery's test): a screen view model without a shared one, showing the named state.
//   "catalogue": tools, the proactive box, waiting, connected and discover rows with the paging
//     spinner; the connected Inbox open with Proactive on.
//   "failure": a failed page under the loaded rows; the Mail authorization pending.
//   "noMatch": nothing matches in a chosen category; nothing open.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include "app/connectors/connectors_view_model.hpp"

namespace vorla::app::gallery {

class SampleConnectors : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString sample READ sample WRITE setSample NOTIFY sampleChanged)
  Q_PROPERTY(vorla::app::ConnectorsViewModel* viewModel READ viewModel CONSTANT)

 public:
  explicit SampleConnectors(QObject* parent = nullptr);
  QString sample() const { return sample_; }
  void setSample(const QString& sample);
  ConnectorsViewModel* viewModel() const { return viewModel_; }

 Q_SIGNALS:
  void sampleChanged();

 private:
  QString sample_;
  ConnectorsViewModel* viewModel_;
};

}  // namespace vorla::app::gallery
