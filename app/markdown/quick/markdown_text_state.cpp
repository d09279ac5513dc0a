/*
 * Turns the inputs of a Markdown view into a parse request and keeps a list model in step with the
 * segments that come back. Setters lead through changed() to evaluate(), which builds the
 * configuration and menu, refreshes what is already drawn and submits the request if it differs
 * from the last one. The parser answers through show(), which replaces the segments. Both paths
 * compute the identity key in the same way and use it to choose between model_.reset, which
 * rebuilds the items, and model_.apply, which updates rows in place.
 */
#include "app/markdown/quick/markdown_text_state.hpp"

#include <QVariantMap>

#include <limits>

#include "platform/qt/main_thread_guard.hpp"
#include "platform/qt/quick/environment_values.hpp"

namespace vorla::app {

int MarkdownSegmentModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is itself a row, and rows have no children.
  return parent.isValid() ? 0 : static_cast<int>(documents_.size());
}

QVariant MarkdownSegmentModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= documents_.size()) return {};
  const auto row = static_cast<std::size_t>(index.row());
  if (role == DocumentRole) return QVariant::fromValue(documents_[row]);
  if (role == IsWideRole) return static_cast<bool>(wide_[row]);
  // Prose is held to the reading width; tables and code take what there is.
  if (role == MaxWidthRole) return wide_[row] ? std::numeric_limits<double>::max() : kMarkdownProseMaxWidth;
  return {};
}

QHash<int, QByteArray> MarkdownSegmentModel::roleNames() const {
  return {{DocumentRole, "document"}, {IsWideRole, "isWide"}, {MaxWidthRole, "maxWidth"}};
}

// Brings the rows to the new list in three steps: cut the surplus, update the common rows, add the
// rest. Going from 3 rows to 5 compares rows 0 to 2 and inserts 3 to 4; going from 5 to 3 removes
// 3 to 4 first. Both vectors must have the same length, and they change together between the begin
// and end calls so that a view never sees a row count that disagrees with the signals.
void MarkdownSegmentModel::apply(std::vector<MarkdownDocumentHandle> documents, std::vector<bool> wide) {
  const std::size_t kept = std::min(documents.size(), documents_.size());
  if (documents.size() < documents_.size()) {
    beginRemoveRows({}, static_cast<int>(documents.size()), static_cast<int>(documents_.size()) - 1);
    documents_.resize(documents.size());
    wide_.resize(documents.size());
    endRemoveRows();
  }
  for (std::size_t i = 0; i < kept; ++i) {
    // Equal rows emit nothing, so the unchanged start of a growing reply is left alone.
    if (documents_[i] == documents[i] && wide_[i] == wide[i]) continue;
    documents_[i] = documents[i];
    wide_[i] = wide[i];
    const QModelIndex at = index(static_cast<int>(i));
    Q_EMIT dataChanged(at, at);
  }
  // After a cut the sizes are equal, so removal and insertion never happen in one call. Here
  // documents_ still holds exactly the kept rows, which makes its size the first new row.
  if (documents.size() > documents_.size()) {
    beginInsertRows({}, static_cast<int>(documents_.size()), static_cast<int>(documents.size()) - 1);
    documents_.insert(documents_.end(), documents.begin() + static_cast<std::ptrdiff_t>(kept), documents.end());
    wide_.insert(wide_.end(), wide.begin() + static_cast<std::ptrdiff_t>(kept), wide.end());
    endInsertRows();
  }
}

// Resets even when the contents are equal, because the aim is to have the views drop their items
// and make new ones.
void MarkdownSegmentModel::reset(std::vector<MarkdownDocumentHandle> documents, std::vector<bool> wide) {
  beginResetModel();
  documents_ = std::move(documents);
  wide_ = std::move(wide);
  endResetModel();
}

MarkdownTextState::MarkdownTextState(QObject* parent)
    : MarkdownTextState({platform::Dispatchers::defaultDispatcher(), platform::Dispatchers::main()}, parent) {}

MarkdownTextState::MarkdownTextState(MarkdownTextParser::Dispatch dispatch, QObject* parent) : QObject(parent) {
  // Called for its effect: the first call makes sure the environment key is registered before
  // anything resolves it.
  replyMenuActionsKey();
  parser_ = MarkdownTextParser::create(std::move(dispatch), [this](const MarkdownParseRequest& request,
                                                                    MarkdownSegments segments) {
    show(request, std::move(segments));
  });
}

// The parser goes with the state; a parse still running finds nothing to deliver to.
MarkdownTextState::~MarkdownTextState() = default;

void MarkdownTextState::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  changed();
}

void MarkdownTextState::setIsTypingPreview(bool on) {
  if (on == isTypingPreview_) return;
  isTypingPreview_ = on;
  changed();
}

void MarkdownTextState::setStyle(Style style) {
  if (style == style_) return;
  style_ = style;
  changed();
}

void MarkdownTextState::setLinksAddresses(bool on) {
  if (on == linksAddresses_) return;
  linksAddresses_ = on;
  changed();
}

void MarkdownTextState::setTextScale(double scale) {
  // Written as a negated comparison so that NaN is refused along with zero and negative scales.
  if (scale == textScale_ || !(scale > 0)) return;
  textScale_ = scale;
  changed();
}

// Until the component is complete, setters only store and signal. The initial property values
// therefore lead to one evaluation in componentComplete, not to one parse per property.
void MarkdownTextState::changed() {
  Q_EMIT inputsChanged();
  if (complete_) evaluate();
}

void MarkdownTextState::componentComplete() {
  complete_ = true;
  if (auto* values = platform::EnvironmentValues::of(this)) {
    connect(values, &platform::EnvironmentValues::namedValueChanged, this, [this](const QString& name) {
      // The signal covers all named values, so others are filtered out by name.
      if (name == replyMenuActionsKey().name()) platform::runGuarded([this] { evaluate(); });
    });
  }
  evaluate();
}

QVariantList MarkdownTextState::menuItems() const { return menuItems_; }

void MarkdownTextState::chooseMenuItem(const QString& identifier) {
  platform::runGuarded([&] { replyTextMenu_.menuItemChosen(identifier.toStdString()); });
}

// Safe to call repeatedly: the model, the signals and the parser are touched only where something
// differs from the last call. The order matters, since handles() reads display_ and the key reads
// the request built at the top.
void MarkdownTextState::evaluate() {
  const MarkdownTextStyle style = textStyle();
  const bool animated = style == MarkdownTextStyle::chat && isTypingPreview_;
  MarkdownRenderConfig config = configFor(style, animated, textScale_);
  // Text animation is switched off in the request's configuration, so the end of typing does not
  // by itself make a different request. The complete() branch at the end depends on this.
  const MarkdownParseRequest request{text_.toStdString(), style, linksAddresses_, config.withTextAnimation(false)};

  // The reply's actions reach chat text only.
  std::optional<ReplyMenuActions> actions;
  if (style == MarkdownTextStyle::chat) {
    const QVariant value = platform::EnvironmentValues::resolve(this, replyMenuActionsKey());
    actions = replyMenuActionsOf(value);
    // A reply whose actions change (a rating becomes possible) gets the matching menu.
    auto* object = qobject_cast<ReplyMenuActionsObject*>(value.value<QObject*>());
    // Reconnects only when the object is another one; connecting on each evaluation would pile up
    // connections and run evaluate() several times per change.
    if (object != watchedActions_) {
      disconnect(actionsConnection_);
      watchedActions_ = object;
      if (object) {
        actionsConnection_ = connect(object, &ReplyMenuActionsObject::changed, this,
                                     [this] { platform::runGuarded([this] { evaluate(); }); });
      }
    }
  }
  std::optional<std::vector<MarkdownMenuItem>> menu;
  if (actions) {
    menu = ReplyTextMenu::contextMenu(static_cast<bool>(actions->rateUp), static_cast<bool>(actions->rateDown),
                                      static_cast<bool>(actions->report));
  }
  // The actions are moved away here, so the menu had to be built from them first. Outside the chat
  // style this stores no actions, and a menu choice then does nothing.
  replyTextMenu_.setActions(std::move(actions));
  QVariantList items;
  for (const MarkdownMenuItem& item : menu.value_or(std::vector<MarkdownMenuItem>{})) {
    items.push_back(QVariantMap{{QStringLiteral("identifier"), QString::fromStdString(item.identifier)},
                                {QStringLiteral("title"), item.title}});
  }
  if (items != menuItems_) {
    menuItems_ = std::move(items);
    Q_EMIT menuChanged();
  }
  auto display = std::make_shared<const MarkdownRenderConfig>(config.withContextMenu(std::move(menu)));
  config_ = std::make_shared<const MarkdownRenderConfig>(std::move(config));
  const bool displayChanged = !display_ || !(*display_ == *display);
  // When the contents are equal the old pointer stays, so the handles go on sharing the same
  // configuration object.
  if (displayChanged) display_ = std::move(display);

  // The key takes the configuration of the shown request, not of the new one, because the old
  // segments stay on screen until show() runs. If a settled text is edited, the key turns
  // unsettled here and settled again when the result arrives, so layoutGeneration_ rises by two.
  const MacDocumentLayout layout{shownRequest_ ? std::optional(shownRequest_->config) : std::nullopt,
                                 !isTypingPreview_ && shownRequest_ == request};
  if (!(layout == layout_)) {
    layout_ = layout;
    ++layoutGeneration_;
    model_.reset(handles(), wideFlags());
    Q_EMIT layoutChanged();
  } else if (displayChanged) {
    model_.apply(handles(), wideFlags());
  }

  if (!submitted_ || !(*submitted_ == request)) {
    // Stored before submit(), because show() compares against submitted_ to decide whether a
    // result is settled.
    submitted_ = request;
    submittedWhileTyping_ = isTypingPreview_;
    parser_->submit(*submitted_, isTypingPreview_);
  } else if (submittedWhileTyping_ && !isTypingPreview_) {
    // The stream ended with the same text: its rest is parsed once.
    submittedWhileTyping_ = false;
    parser_->complete();
  }
}

// Puts a parse result on screen. The members are replaced first because the key, handles() and
// wideFlags() all read them. A result for a request that has since been replaced is still shown,
// but counts as unsettled.
void MarkdownTextState::show(const MarkdownParseRequest& request, MarkdownSegments segments) {
  shown_ = std::move(segments);
  shownRequest_ = request;
  const MacDocumentLayout layout{shownRequest_->config, !isTypingPreview_ && submitted_ == shownRequest_};
  if (!(layout == layout_)) {
    layout_ = layout;
    ++layoutGeneration_;
    model_.reset(handles(), wideFlags());
    Q_EMIT layoutChanged();
  } else {
    model_.apply(handles(), wideFlags());
  }
  Q_EMIT shownChanged();
}

// One handle per segment, all sharing display_. Order and length match wideFlags(), as the model
// requires.
std::vector<MarkdownDocumentHandle> MarkdownTextState::handles() const {
  std::vector<MarkdownDocumentHandle> out;
  out.reserve(shown_.size());
  for (const MarkdownSegment& segment : shown_) out.push_back({segment.document, display_});
  return out;
}

std::vector<bool> MarkdownTextState::wideFlags() const {
  std::vector<bool> out;
  out.reserve(shown_.size());
  for (const MarkdownSegment& segment : shown_) out.push_back(segment.isWide);
  return out;
}

}  // namespace vorla::app
