// Keystrokes into the composer: a draft of 1,000, 10,000 or 40,000 characters (paragraphs of
// five 100-character segments, each opening with a mention drawn with its logo), a character
// typed at its end and then erased again (so the draft keeps its length however many rounds
// run), each edit reported upward, the input bar's state following it (its send button and
// suggestions), the owner's echo and the update that follows it, against the
// least those two keystrokes cost: QTextCursor::insertText of the character and
// deletePreviousChar into a document of the same content, laid out after each as the field's
// document is. A keystroke must cost the same at any length: what grows with the draft is the
// baseline's own share.

#include <benchmark/benchmark.h>

#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QTextCursor>
#include <QTextDocument>

#include <memory>
#include <vector>

#include "app/composer/composer_text_view.hpp"
#include "app/composer/mention_logos.hpp"
#include "platform/qt/qt_main_dispatcher.hpp"

namespace {

using vorla::app::ComposerTextView;

constexpr int kSegment = 100;  // "@Mail" and 95 more characters per mention
constexpr int kSegmentsPerParagraph = 5;

struct Draft {
  QString text;
  std::vector<vorla::model::DraftToolMention> mentions;
  vorla::app::MentionImages images;
};

Draft makeDraft(int length) {
  Draft draft;
  const QString filler = QStringLiteral(" please look through the messages from last week and list what needs an answer.");
  for (int i = 0; i < length / kSegment; ++i) {
    const int start = static_cast<int>(draft.text.size());
    QString segment = QStringLiteral("@Mail") + filler;
    while (segment.size() < kSegment) segment += QLatin1Char('x');
    segment = segment.left(kSegment);
    if (i % kSegmentsPerParagraph == kSegmentsPerParagraph - 1) segment[kSegment - 1] = QLatin1Char('\n');
    draft.text += segment;
    vorla::model::DraftToolMention mention;
    mention.capability = {.id = "connector:mail", .name = "Mail", .detail = "", .iconName = "mail",
                          .logoUrl = std::string("https://logos.vorla.app/mail.png")};
    mention.start = start;
    mention.end = start + 5;
    draft.mentions.push_back(mention);
  }
  QImage logo(66, 54, QImage::Format_ARGB32_Premultiplied);
  logo.fill(Qt::blue);
  draft.images["connector:mail"] = logo;
  return draft;
}

QVariantMap imagesToQml(const vorla::app::MentionImages& images) {
  QVariantMap map;
  for (const auto& [id, image] : images) map.insert(QString::fromStdString(id), QVariant::fromValue(image));
  return map;
}

void BM_ComposerKeystroke(benchmark::State& state) {
  const Draft draft = makeDraft(static_cast<int>(state.range(0)));
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData(R"(
import QtQuick
import QtQuick.Controls
import Vorla.Composer
Item {
  width: 600; height: 400
  property alias area: area
  property alias bridge: bridge
  TextArea { id: area; width: 600; textFormat: TextEdit.PlainText; wrapMode: TextEdit.Wrap; padding: 0; background: null }
  ComposerTextView { id: bridge; textArea: area }
  // The input bar's state over the field, as the bar binds it, with what the bar reads per key.
  ChatInputBarState { id: bar; textView: bridge; inputCursor: area.cursorPosition }
  property bool sendIsDisabled: bar.sendIsDisabled
  property var suggestions: bar.visibleMentionSuggestions
  property string placeholder: bar.shownPlaceholder
})",
                    QUrl(QStringLiteral("qrc:/bench.qml")));
  std::unique_ptr<QObject> root(component.create());
  if (!root) {
    state.SkipWithError(component.errorString().toStdString().c_str());
    return;
  }
  auto* bridge = root->property("bridge").value<ComposerTextView*>();
  bridge->setMentions(vorla::app::mentionsToQml(draft.mentions));
  bridge->setImages(imagesToQml(draft.images));
  bridge->setText(draft.text);
  bridge->update();
  QCoreApplication::sendPostedEvents();
  QTextDocument& document = *bridge->document();
  QTextCursor typing(&document);
  const auto echoed = [&] {
    bridge->setText(bridge->text());              // the owner's echo
    QCoreApplication::sendPostedEvents();         // the update it schedules, and the focus check
  };
  for (auto _ : state) {
    typing.movePosition(QTextCursor::End);
    typing.insertText(QStringLiteral("a"));       // the edit, reported upward by the bridge
    echoed();
    typing.deletePreviousChar();
    echoed();
  }
  state.counters["characters"] = static_cast<double>(document.characterCount());
}
BENCHMARK(BM_ComposerKeystroke)->Unit(benchmark::kMicrosecond)->Arg(1000)->Arg(10000)->Arg(40000);

void BM_InsertCharacterAlone(benchmark::State& state) {
  const Draft draft = makeDraft(static_cast<int>(state.range(0)));
  QTextDocument document;
  vorla::app::composerAttributedText(document, draft.text, draft.mentions, draft.images, platform::ColorScheme::Light, 1.0);
  document.setTextWidth(600);
  document.size();  // laid out once, as the field's document is
  QTextCursor typing(&document);
  for (auto _ : state) {
    typing.movePosition(QTextCursor::End);
    typing.insertText(QStringLiteral("a"));
    benchmark::DoNotOptimize(document.size());  // laid out again, as a field shows it
    typing.deletePreviousChar();
    benchmark::DoNotOptimize(document.size());
  }
  state.counters["characters"] = static_cast<double>(document.characterCount());
}
BENCHMARK(BM_InsertCharacterAlone)->Unit(benchmark::kMicrosecond)->Arg(1000)->Arg(10000)->Arg(40000);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication application(argc, argv);
  platform::installQtMainDispatcher(application);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  platform::Dispatchers::setMain(nullptr);
  return 0;
}
