#pragma once
// The application's one key hub: a single application event filter that offers every key press
// to the listeners of its window, once, at window level (the window's own KeyPress, before the
// focus item sees it; the window's re-sends to items are not offered again). Listeners are
// asked in the order they were installed; one that answers true consumes the key (nothing
// else sees it); one that throws is logged by the main-thread guard and consumes nothing.
//
// A listener registers an item and takes a key only while that item is in the key's window
// and the window's focus item lies in the item's layer: the top-level popup holding it, else
// the window's content. So a form in a sheet (an in-window popup) and the list behind it never
// take each other's keys.
//
// Escape that no listener took, with the keyboard in a web page in the topmost layer, closes that
// layer when it closes on Escape (see closeTopmostLayerOnEscapeFromAWebPage): the page's view kept
// it from the layer.
//
// Beside it: the modifier flags in the desktop's own bit positions, the focus kind of a
// window, and the layer of an item. Main thread only.

#include <QKeyEvent>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace platform {

// Modifier flags as the desktop's key events carry them (device-independent bits).
namespace keyflags {
inline constexpr std::uint32_t capsLock = 1u << 16;
inline constexpr std::uint32_t shift = 1u << 17;
inline constexpr std::uint32_t control = 1u << 18;
inline constexpr std::uint32_t option = 1u << 19;
inline constexpr std::uint32_t command = 1u << 20;
inline constexpr std::uint32_t numericPad = 1u << 21;
inline constexpr std::uint32_t help = 1u << 22;
inline constexpr std::uint32_t function = 1u << 23;
// What a plain key must not carry: Shift, Control, Option, Command, Help and the top byte
// (Caps Lock, Numeric Pad and Function pass).
inline constexpr std::uint32_t modifierMask = 0xff5e0000u;
}  // namespace keyflags

// Qt's modifiers as those flags: Ctrl is Command, Alt Option, Meta Control, Shift Shift and
// Keypad Numeric Pad. Group Switch never counts.
std::uint32_t keyFlags(Qt::KeyboardModifiers modifiers);

// What has the keyboard focus in a window, for key rules that must not steal a key from it.
enum class FocusKind {
  None,          // no focus item, or only the window's content item
  Composer,      // an item tagged KeyLoop.role: KeyLoop.Composer
  EditableText,  // an editable TextEdit (TextArea included) or any TextInput (TextField)
  List,          // a list holds the focus (KeyLoop::focusedList: one tagged KeyLoop.List, or an item view)
  Other,
};

struct KeyFocus {
  FocusKind kind = FocusKind::None;
  bool isComposing = false;     // composer only: an input method is composing (preedit text)
  bool holdsLineBreak = false;  // composer only: its text holds "\n"
};

KeyFocus keyFocusOf(const QQuickWindow* window);

// The layer an item lies in: the top-level popup item holding it (an ancestor whose parent is
// the window's overlay), or null for the window's content.
QQuickItem* keyLayerOf(const QQuickItem* item);

// Whether the focus item of `item`'s window lies in `item`'s layer (no focus item counts as
// the content).
bool focusIsInLayerOf(const QQuickItem* item);

class KeyHub : public QObject {
  Q_OBJECT

 public:
  // Answers true when it used the key.
  using Handler = std::function<bool(const QKeyEvent& event)>;

  // Ends the listening when destroyed or reset; an ended token's handler is never called again,
  // not even later in a dispatch that is under way.
  class Token {
   public:
    Token() = default;
    ~Token() { reset(); }
    Token(Token&& other) noexcept : entry_(std::move(other.entry_)) {}
    Token& operator=(Token&& other) noexcept;
    Token(const Token&) = delete;
    Token& operator=(const Token&) = delete;
    void reset();
    bool isActive() const { return entry_ != nullptr; }

   private:
    friend class KeyHub;
    struct Entry;
    explicit Token(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    std::shared_ptr<Entry> entry_;
  };

  // The process's hub, installed on the application on first use and never destroyed.
  static KeyHub& shared();

  [[nodiscard]] Token listen(QQuickItem* item, Handler handler);
  // An application-wide listener: offered the keys of every Qt Quick window, whatever has the
  // focus there (the key's window is the application's focus window).
  [[nodiscard]] Token listenInEveryWindow(Handler handler);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  KeyHub();
  void forget(const Token::Entry* entry);

  std::vector<std::shared_ptr<Token::Entry>> entries_;
};

struct KeyHub::Token::Entry {
  QPointer<QQuickItem> item;
  Handler handler;
  bool everywhere = false;
  bool ended = false;
};

}  // namespace platform
