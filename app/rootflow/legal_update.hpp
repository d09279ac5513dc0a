#pragma once
// What the legal update screen (LegalUpdateView.qml) does beyond its two ticks: Continue is one
// `accept` of the legal update flow's coordinator, and each document row opens its address with
// the environment's open-URL action when the address parses, nothing otherwise.

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace vorla::app {

// The screen's coordinator as QML sees it: `accept` records the acceptance in the background.
class LegalUpdateCoordinator : public QObject {
  Q_OBJECT
  QML_ELEMENT

 public:
  using Accept = std::function<void()>;

  // Over the legal update flow coordinator of a new accessor, found at the first `accept`.
  explicit LegalUpdateCoordinator(QObject* parent = nullptr);
  // Tests: `accept` runs `accept`.
  LegalUpdateCoordinator(Accept accept, QObject* parent);

  // Once per call; a failure to find the coordinator is logged, never thrown into QML, and the
  // next call asks again.
  Q_INVOKABLE void accept();

 private:
  Accept accept_;
};

// The two documents' addresses: the texts of the legal constants unless set (tests set others).
class LegalUpdateDocuments : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QString termsText READ termsText WRITE setTermsText NOTIFY textsChanged)
  Q_PROPERTY(QString privacyPolicyText READ privacyPolicyText WRITE setPrivacyPolicyText NOTIFY textsChanged)

 public:
  explicit LegalUpdateDocuments(QObject* parent = nullptr);

  QString termsText() const { return termsText_; }
  void setTermsText(const QString& text);
  QString privacyPolicyText() const { return privacyPolicyText_; }
  void setPrivacyPolicyText(const QString& text);

  // Hands the address to the open-URL action `from` sees, without waiting for its answer; false
  // (and nothing opened) when the text does not parse as a web address.
  Q_INVOKABLE bool openTerms(QObject* from) const;
  Q_INVOKABLE bool openPrivacyPolicy(QObject* from) const;

 Q_SIGNALS:
  void textsChanged();

 private:
  QString termsText_;
  QString privacyPolicyText_;
};

}  // namespace vorla::app
