#pragma once
// An immutable list shared between copies, each of its values held on its own: copying a list
// copies a pointer, so a state that holds a long list is copied whole (by a compare-and-set
// update, a stream's delivery, a view model's assignment) without copying the list; and a new
// list made from the one before (sharingUnchanged) holds the very same value objects wherever a
// value did not change, so comparing the two, or finding what changed, looks at pointers first
// and at the values only where the pointers differ.
//
// It reads as a const list of T (size, [], at, iteration over const T&); a list is made from a
// vector. Edits (replace, insert, erase) change this list alone: in place when no other list
// holds the same list (a row model's own records, one row replaced per update, cost one pointer),
// else on a copy, so every copy keeps what it held. A list is held in pieces of a few dozen
// values: an edit of a shared list copies the table of pieces and the one piece it touches (a
// list made in one piece is cut into pieces by its first such edit), so a change to one value of
// a long list costs in proportion to the pieces, not to the values. Equality is by value, found
// at once where both share a list, a piece or a value. Text form as the vector's: "[a, b]".

#include <boost/iterator/iterator_facade.hpp>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/core/values.hpp"

namespace platform {

namespace detail {
// An object owned by the pointers that hold it, as with std::shared_ptr, and one that can tell it
// is the object's only holder: it reads the count with acquire order, so every access of a holder
// that let go (its release of the count) happens before what the caller does next.
template <class X>
class CountedPtr {
 public:
  CountedPtr() = default;
  template <class... A>
  static CountedPtr make(A&&... args) {
    CountedPtr made;
    made.box_ = new Box(std::forward<A>(args)...);
    return made;
  }
  CountedPtr(const CountedPtr& other) noexcept : box_(other.box_) {
    if (box_) box_->refs.fetch_add(1, std::memory_order_relaxed);
  }
  CountedPtr(CountedPtr&& other) noexcept : box_(std::exchange(other.box_, nullptr)) {}
  CountedPtr& operator=(CountedPtr other) noexcept {
    std::swap(box_, other.box_);
    return *this;
  }
  ~CountedPtr() { reset(); }

  void reset() noexcept {
    if (box_ && box_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete box_;
    box_ = nullptr;
  }
  // Whether this pointer is the object's only holder (not null).
  bool alone() const noexcept { return box_->refs.load(std::memory_order_acquire) == 1; }
  X* get() const noexcept { return box_ ? &box_->value : nullptr; }
  X& operator*() const noexcept { return box_->value; }
  X* operator->() const noexcept { return &box_->value; }
  explicit operator bool() const noexcept { return box_ != nullptr; }
  friend bool operator==(const CountedPtr& a, const CountedPtr& b) noexcept { return a.box_ == b.box_; }

 private:
  struct Box {
    template <class... A>
    explicit Box(A&&... args) : value(std::forward<A>(args)...) {}
    std::atomic<std::size_t> refs{1};
    X value;
  };
  Box* box_ = nullptr;
};
}  // namespace detail

template <class T>
class SharedVector {
  struct Body;

 public:
  // One value, shared by every list that holds it.
  using Element = std::shared_ptr<const T>;
  class const_iterator;
  using value_type = T;
  using size_type = std::size_t;
  using const_reference = const T&;
  using reference = const T&;
  using iterator = const_iterator;

  SharedVector() = default;
  // Takes the values, each becoming its own element (an empty vector shares nothing).
  SharedVector(std::vector<T> values)  // NOLINT(google-explicit-constructor): a state field set from a vector
      : SharedVector(elementsOf(std::move(values))) {}
  SharedVector(std::initializer_list<T> values) : SharedVector(std::vector<T>(values)) {}
  // Elements as they are (none may be null), shared with whatever else holds them.
  explicit SharedVector(std::vector<Element> elements) {
    if (elements.empty()) return;
    body_ = BodyPtr::make();
    body_->size = elements.size();
    body_->chunks.push_back(ChunkPtr::make(std::move(elements)));
    body_->starts.push_back(0);
  }

  std::size_t size() const noexcept { return body_ ? body_->size : 0; }
  bool empty() const noexcept { return size() == 0; }
  const T& operator[](std::size_t i) const { return *element(i); }
  const T& at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("SharedVector::at");
    return *element(i);
  }
  const T& front() const { return *element(0); }
  const T& back() const { return *element(size() - 1); }
  const_iterator begin() const noexcept { return const_iterator(body_.get(), 0, 0, 0); }
  const_iterator end() const noexcept {
    return body_ ? const_iterator(body_.get(), body_->chunks.size(), 0, body_->size) : const_iterator();
  }

  // The elements in one vector. A list made in one piece holds them so; one edited in pieces
  // (insert, erase, a replace of a shared list) gathers them on the first call.
  const std::vector<Element>& elements() const {
    if (!body_) return noElements();
    if (body_->chunks.size() == 1) return *body_->chunks.front();
    std::call_once(body_->gathered, [&] {
      auto all = std::make_unique<std::vector<Element>>();
      all->reserve(body_->size);
      for (const auto& chunk : body_->chunks) all->insert(all->end(), chunk->begin(), chunk->end());
      body_->all = std::move(all);
    });
    return *body_->all;
  }
  const Element& element(std::size_t i) const {
    const auto [chunk, offset] = body_->locate(i);
    return (*body_->chunks[chunk])[offset];
  }
  // Calls `visit(element)` for each element in order.
  template <class F>
  void forEachElement(F&& visit) const {
    if (!body_) return;
    for (const auto& chunk : body_->chunks) {
      for (const auto& element : *chunk) visit(element);
    }
  }
  // The values, copied.
  std::vector<T> toVector() const { return std::vector<T>(begin(), end()); }

  // Edits of this list alone: value i (i < size()) becomes `element` (not null); `element` comes
  // in before place i (i <= size()); place i (i < size()) goes. References into this list
  // (values, iterators, elements()) then are as after an assignment. Lists sharing this one keep
  // their values. An edit copies the piece of the list it touches (a few dozen elements) when
  // another list holds that piece, nothing otherwise; the first such edit of a long list made in
  // one piece cuts that piece up, copying it once.
  void replace(std::size_t i, Element element) {
    auto [chunk, offset] = writablePiece(i, false);
    (*chunk)[offset] = element;
    if (body_->all) (*body_->all)[i] = std::move(element);
  }
  void insert(std::size_t i, Element element) {
    if (!body_) {
      *this = SharedVector(std::vector<Element>{std::move(element)});
      return;
    }
    const bool atEnd = i == body_->size;
    auto [chunk, offset] = writablePiece(atEnd ? i - 1 : i, true);
    chunk->insert(chunk->begin() + static_cast<std::ptrdiff_t>(atEnd ? offset + 1 : offset), std::move(element));
    body_->size += 1;
    rebalance(atEnd ? i - 1 : i);
  }
  void erase(std::size_t i) {
    if (body_->size == 1) {
      body_.reset();
      return;
    }
    auto [chunk, offset] = writablePiece(i, true);
    chunk->erase(chunk->begin() + static_cast<std::ptrdiff_t>(offset));
    body_->size -= 1;
    rebalance(i);
  }

  // Both hold the very same list (or are both empty): equal without looking at the values.
  bool sharesValuesWith(const SharedVector& other) const noexcept { return body_ == other.body_; }
  // Value i of this list and value j of `other` are the very same object.
  bool sharesValueAt(std::size_t i, const SharedVector& other, std::size_t j) const noexcept {
    return element(i) == other.element(j);
  }
  // The places, in order, where this list and `other` (of the same size) hold different objects;
  // nothing once there are more than `most`, or when the sizes differ. Pieces both lists share
  // are passed over whole.
  std::optional<std::vector<std::size_t>> placesNotShared(const SharedVector& other, std::size_t most) const {
    if (size() != other.size()) return std::nullopt;
    std::vector<std::size_t> places;
    bool within = true;
    walkAgainst(other, [&](std::size_t i, const Element&, const Element&) {
      places.push_back(i);
      within = places.size() <= most;
      return within;
    });
    if (!within) return std::nullopt;
    return places;
  }

  friend bool operator==(const SharedVector& a, const SharedVector& b) {
    if (a.body_ == b.body_) return true;
    if (a.size() != b.size()) return false;
    bool equal = true;
    a.walkAgainst(b, [&](std::size_t, const Element& x, const Element& y) {
      equal = *x == *y;
      return equal;
    });
    return equal;
  }
  friend bool operator==(const SharedVector& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    std::size_t i = 0;
    for (const auto& value : a) {
      if (!(value == b[i++])) return false;
    }
    return true;
  }

  std::string toText() const { return platform::toText(elements()); }

  class const_iterator : public boost::iterator_facade<const_iterator, const T, boost::random_access_traversal_tag> {
   public:
    const_iterator() = default;

   private:
    friend class SharedVector;
    friend class boost::iterator_core_access;
    const_iterator(const typename SharedVector::Body* body, std::size_t chunk, std::size_t offset, std::size_t index)
        : body_(body), chunk_(chunk), offset_(offset), index_(index) {}

    const T& dereference() const { return *(*body_->chunks[chunk_])[offset_]; }
    bool equal(const const_iterator& other) const { return index_ == other.index_; }
    void increment() {
      ++index_;
      if (++offset_ == body_->chunks[chunk_]->size()) {
        ++chunk_;
        offset_ = 0;
      }
    }
    void decrement() {
      --index_;
      if (offset_ == 0) {
        --chunk_;
        offset_ = body_->chunks[chunk_]->size() - 1;
      } else {
        --offset_;
      }
    }
    void advance(std::ptrdiff_t n) {
      index_ = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(index_) + n);
      if (index_ == body_->size) {
        chunk_ = body_->chunks.size();
        offset_ = 0;
      } else {
        std::tie(chunk_, offset_) = body_->locate(index_);
      }
    }
    std::ptrdiff_t distance_to(const const_iterator& other) const {
      return static_cast<std::ptrdiff_t>(other.index_) - static_cast<std::ptrdiff_t>(index_);
    }

    const typename SharedVector::Body* body_ = nullptr;
    std::size_t chunk_ = 0;
    std::size_t offset_ = 0;
    std::size_t index_ = 0;
  };

 private:
  // A piece of a list, shared by the lists made from one another by edits that leave it alone.
  using Chunk = std::vector<Element>;
  using ChunkPtr = detail::CountedPtr<Chunk>;
  using BodyPtr = detail::CountedPtr<Body>;
  // An edit splits a piece longer than twice this; a piece shorter than half of it joins a
  // neighbour.
  static constexpr std::size_t kPiece = 64;

  struct Body {
    std::vector<ChunkPtr> chunks;  // never empty, none of them empty
    std::vector<std::size_t> starts;             // the place of each chunk's first element
    std::size_t size = 0;
    // elements() of a list in more than one piece; kept in step by replace() on an unshared list,
    // and a body whose pieces change shape after it is gathered is a new body.
    std::once_flag gathered;
    std::unique_ptr<std::vector<Element>> all;

    std::pair<std::size_t, std::size_t> locate(std::size_t i) const {
      if (chunks.size() == 1) return {0, i};
      const auto k = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), i) - starts.begin()) - 1;
      return {k, i - starts[k]};
    }
    void restart(std::size_t from) {
      starts.resize(chunks.size());
      for (std::size_t k = from; k < chunks.size(); ++k) starts[k] = k == 0 ? 0 : starts[k - 1] + chunks[k - 1]->size();
    }
  };

  // Makes the body this list's alone (a new body holding the same pieces when another list holds
  // it, or when `reshapes` and its elements() were gathered) and the piece holding place i this
  // body's alone, split first when it is long; returns that piece and the place's offset in it.
  std::pair<Chunk*, std::size_t> writablePiece(std::size_t i, bool reshapes) {
    if (!body_.alone() || (reshapes && body_->all)) {
      auto copy = BodyPtr::make();
      copy->chunks = body_->chunks;
      copy->starts = body_->starts;
      copy->size = body_->size;
      body_ = std::move(copy);
    }
    auto [k, offset] = body_->locate(i);
    auto& chunk = body_->chunks[k];
    const bool alone = chunk.alone();
    if (!alone && chunk->size() > 2 * kPiece) {
      // A long shared piece is cut into pieces, so this and later edits copy one of them.
      std::vector<ChunkPtr> pieces;
      for (std::size_t from = 0; from < chunk->size(); from += kPiece) {
        const auto to = std::min(chunk->size(), from + kPiece);
        pieces.push_back(ChunkPtr::make(chunk->begin() + static_cast<std::ptrdiff_t>(from),
                                        chunk->begin() + static_cast<std::ptrdiff_t>(to)));
      }
      body_->chunks.erase(body_->chunks.begin() + static_cast<std::ptrdiff_t>(k));
      body_->chunks.insert(body_->chunks.begin() + static_cast<std::ptrdiff_t>(k), pieces.begin(), pieces.end());
      body_->restart(k);
      std::tie(k, offset) = body_->locate(i);
    } else if (!alone) {
      chunk = ChunkPtr::make(*chunk);
    }
    return {body_->chunks[k].get(), offset};
  }

  // After an insert or erase in the piece holding place i (a place still in the list): splits
  // that piece when long, drops it when empty, joins it to a neighbour when short, and brings
  // the places of the pieces up to date. The pieces touched are this body's alone or copied.
  void rebalance(std::size_t i) {
    auto& chunks = body_->chunks;
    // The piece edited, by its old start (still valid for it).
    std::size_t k = 0;
    if (chunks.size() > 1) {
      k = static_cast<std::size_t>(std::upper_bound(body_->starts.begin(), body_->starts.end(), i) -
                                   body_->starts.begin()) -
          1;
    }
    const auto at = [&](std::size_t n) { return chunks.begin() + static_cast<std::ptrdiff_t>(n); };
    if (chunks[k]->empty()) {
      chunks.erase(at(k));
      body_->restart(k);
      return;
    }
    if (chunks.size() > 1 && chunks[k]->size() < kPiece / 2) {
      const std::size_t left = k + 1 < chunks.size() ? k : k - 1;
      Chunk joined;
      joined.reserve(chunks[left]->size() + chunks[left + 1]->size());
      for (auto n : {left, left + 1}) {
        if (chunks[n].alone()) {
          std::move(chunks[n]->begin(), chunks[n]->end(), std::back_inserter(joined));
        } else {
          joined.insert(joined.end(), chunks[n]->begin(), chunks[n]->end());
        }
      }
      chunks.erase(at(left + 1));
      chunks[left] = ChunkPtr::make(std::move(joined));
      k = left;
    }
    if (chunks[k]->size() > 2 * kPiece) {
      auto& whole = *chunks[k];
      const auto half = static_cast<std::ptrdiff_t>(whole.size() / 2);
      auto second =
          ChunkPtr::make(std::make_move_iterator(whole.begin() + half), std::make_move_iterator(whole.end()));
      whole.erase(whole.begin() + half, whole.end());
      chunks.insert(at(k + 1), std::move(second));
    }
    body_->restart(k);
  }

  // Calls `visit(i, x, y)` for each place i where this list holds x and `other` (of the same
  // size) holds y, a different object, until it returns false. Pieces both hold at the same
  // place are passed over whole.
  template <class F>
  void walkAgainst(const SharedVector& other, F visit) const {
    if (!body_ || !other.body_) return;
    const auto& a = body_->chunks;
    const auto& b = other.body_->chunks;
    std::size_t ka = 0, oa = 0, kb = 0, ob = 0;
    for (std::size_t i = 0; i < body_->size;) {
      if (oa == 0 && ob == 0 && a[ka] == b[kb]) {
        i += a[ka]->size();
        ++ka;
        ++kb;
        continue;
      }
      const Element& x = (*a[ka])[oa];
      const Element& y = (*b[kb])[ob];
      if (x != y && !visit(i, x, y)) return;
      ++i;
      if (++oa == a[ka]->size()) {
        ++ka;
        oa = 0;
      }
      if (++ob == b[kb]->size()) {
        ++kb;
        ob = 0;
      }
    }
  }

  static std::vector<Element> elementsOf(std::vector<T> values) {
    std::vector<Element> elements;
    elements.reserve(values.size());
    for (auto& value : values) elements.push_back(std::make_shared<const T>(std::move(value)));
    return elements;
  }
  static const std::vector<Element>& noElements() {
    static const std::vector<Element> none;
    return none;
  }

  // Never handed out for writing: only the edits change it, and only while it is this list's alone.
  BodyPtr body_;
};

// `values` as a list that shares with `previous` every value equal to the previous list's value
// at the same place or under the same key (`key(value)`, unique within a list), so an unchanged
// value, moved or not, is the very same object as before. A new value gets its own element.
template <class T, class KeyFunction>
SharedVector<T> sharingUnchanged(const SharedVector<T>& previous, std::vector<T> values, KeyFunction key) {
  using Key = std::remove_cvref_t<std::invoke_result_t<KeyFunction, const T&>>;
  std::vector<typename SharedVector<T>::Element> elements;
  elements.reserve(values.size());
  // The previous list by key, made only once a value is not at its place.
  std::unordered_map<Key, std::size_t> previousByKey;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i < previous.size()) {
      if (previous[i] == values[i]) {
        elements.push_back(previous.element(i));
        continue;
      }
      if (key(previous[i]) == key(values[i])) {  // changed in its place
        elements.push_back(std::make_shared<const T>(std::move(values[i])));
        continue;
      }
    }
    if (previousByKey.empty() && !previous.empty()) {
      previousByKey.reserve(previous.size());
      for (std::size_t j = 0; j < previous.size(); ++j) previousByKey.emplace(key(previous[j]), j);
    }
    const auto found = previousByKey.find(key(values[i]));
    if (found != previousByKey.end() && previous[found->second] == values[i]) {
      elements.push_back(previous.element(found->second));
    } else {
      elements.push_back(std::make_shared<const T>(std::move(values[i])));
    }
  }
  return SharedVector<T>(std::move(elements));
}

// `list` with `value` added at its end; every value before it is shared.
template <class T>
SharedVector<T> appended(const SharedVector<T>& list, T value) {
  auto longer = list;
  longer.insert(longer.size(), std::make_shared<const T>(std::move(value)));
  return longer;
}

// `list` without the values for which `drop(value)` holds; the others are shared, and `list`
// itself is handed back when nothing is dropped.
template <class T, class Pred>
SharedVector<T> erasedWhere(const SharedVector<T>& list, Pred drop) {
  std::vector<typename SharedVector<T>::Element> kept;
  kept.reserve(list.size());
  list.forEachElement([&](const typename SharedVector<T>::Element& element) {
    if (!drop(*element)) kept.push_back(element);
  });
  if (kept.size() == list.size()) return list;
  return SharedVector<T>(std::move(kept));
}

// `list` with each value for which `replace(value)` gives a different one (a std::optional<T>)
// replaced by it; the others are shared, and `list` itself is handed back when nothing changes.
template <class T, class F>
SharedVector<T> replacedWhere(const SharedVector<T>& list, F replace) {
  SharedVector<T> result = list;
  std::size_t i = 0;
  for (const auto& value : list) {
    std::optional<T> next = replace(value);
    if (next && !(*next == value)) result.replace(i, std::make_shared<const T>(std::move(*next)));
    ++i;
  }
  return result;
}

}  // namespace platform
