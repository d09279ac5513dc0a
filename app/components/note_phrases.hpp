#pragma once
// Short phrases of a note: the countdown to (or since) its date, and how a label, an address or
// a quote's source joins the main text. Each phrase is the string table's entry for the current
// locale (its English text is the key), filled in one pass, so a joined text that holds "%@"
// stays as written.

#include <QString>

#include <optional>

namespace vorla::app {

// "Today" for 0; "<n> day(s) left" for n > 0; "<n> day(s) ago" for the magnitude of n < 0.
QString noteCountdownText(long long days);
// The countdown, led by the label and ", " when there is one (an empty label still leads).
QString labelledCountdownText(long long days, const std::optional<QString>& label);
// `main` as it is without a lead; else "<lead> · <main>".
QString joinedWithMiddleDot(const QString& main, const std::optional<QString>& lead);
// `first` as it is without a second text; else first, the separator, second.
QString joinedPhrase(const QString& first, const std::optional<QString>& second, const QString& separator);

}  // namespace vorla::app
