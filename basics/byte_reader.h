// Bounds-checked little-endian reading of untrusted binary data.
//
// Every binary format of the program (archives, models, texture
// dictionaries, packages, collision files) is read through ByteReader.
// A reader sees one window [begin, end) of a buffer; no read can leave that
// window, whatever the data claims. A failed read returns false (or
// std::nullopt), leaves the position unchanged and sets the sticky failed()
// flag, so a parser can run a whole record and check once at the end.
#pragma once

#include <array>
#include <bit>
#include <compare>
#include <iterator>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <type_traits>
#include <vector>
#include <string_view>
#include <utility>

namespace basics {

// The text of a fixed-size field: its bytes up to the first zero (all of
// them when there is none), viewed in place.
inline std::string_view text_view_before_zero(std::span<const std::uint8_t> field) {
  // memchr is not given an empty field, whose data may be null.
  const void* zero = field.empty() ? nullptr : std::memchr(field.data(), 0, field.size());
  const std::size_t len =
      zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - field.data()) : field.size();
  return std::string_view(reinterpret_cast<const char*>(field.data()), len);
}

// The same, copied.
inline std::string text_before_zero(std::span<const std::uint8_t> field) {
  return std::string(text_view_before_zero(field));
}

// Values are copied as they are stored, scalars and whole arrays of records
// alike, so a big-endian host would read every number byte-swapped. Such a
// host is refused here rather than served wrong numbers.
static_assert(std::endian::native == std::endian::little, "the readers assume a little-endian host");

namespace byte_reader_detail {

// Converts to Field and to no other type.
template <class Field>
struct OnlyField {
  template <class U>
  requires std::same_as<U, Field>
  operator U() const { return U{}; }
};

// Whether T can be brace-initialised from exactly kFields values of Field,
// each going to a member of type Field (arrays of Field by brace elision).
template <class T, class Field, std::size_t... I>
constexpr bool made_of_fields(std::index_sequence<I...>) {
  return requires { T{(static_cast<void>(I), OnlyField<Field>{})...}; };
}

}  // namespace byte_reader_detail

// Whether T is a record of exactly kFields values of type Field, stored one
// after another with nothing between them: what a bulk read may copy in one
// piece. A record type that grows a member, padding or a member of another
// type fails this check.
template <class Field, std::size_t kFields, class T>
inline constexpr bool is_packed_record_v =
    std::is_arithmetic_v<Field>&& std::is_trivially_copyable_v<T>&& std::is_standard_layout_v<T>&& kFields > 0 &&
    sizeof(T) == kFields * sizeof(Field) &&
    alignof(T) == alignof(Field) && byte_reader_detail::made_of_fields<T, Field>(std::make_index_sequence<kFields>{});

namespace byte_reader_detail {

// Records of type T stored at any address, each read as a copy of its
// bytes: a random-access iterator, so that a vector is built from them at
// its final size in one pass, neither filled with zeros first nor copied
// twice.
template <class T>
class StoredRecords {
 public:
  using iterator_category = std::random_access_iterator_tag;
  using value_type = T;
  using difference_type = std::ptrdiff_t;
  using pointer = const T*;
  using reference = T;

  explicit StoredRecords(const std::uint8_t* at) : at_(at) {}
  T operator*() const {
    T record;
    std::memcpy(&record, at_, sizeof(T));
    return record;
  }
  T operator[](difference_type n) const { return *(*this + n); }
  StoredRecords& operator++() { return *this += 1; }
  StoredRecords operator++(int) {
    StoredRecords before = *this;
    *this += 1;
    return before;
  }
  StoredRecords& operator--() { return *this -= 1; }
  StoredRecords operator--(int) {
    StoredRecords before = *this;
    *this -= 1;
    return before;
  }
  StoredRecords& operator+=(difference_type n) {
    at_ += n * static_cast<difference_type>(sizeof(T));
    return *this;
  }
  StoredRecords& operator-=(difference_type n) { return *this += -n; }
  friend StoredRecords operator+(StoredRecords i, difference_type n) { return i += n; }
  friend StoredRecords operator+(difference_type n, StoredRecords i) { return i += n; }
  friend StoredRecords operator-(StoredRecords i, difference_type n) { return i -= n; }
  friend difference_type operator-(const StoredRecords& a, const StoredRecords& b) {
    return (a.at_ - b.at_) / static_cast<difference_type>(sizeof(T));
  }
  friend bool operator==(const StoredRecords& a, const StoredRecords& b) { return a.at_ == b.at_; }
  friend auto operator<=>(const StoredRecords& a, const StoredRecords& b) { return a.at_ <=> b.at_; }

 private:
  const std::uint8_t* at_;
};

}  // namespace byte_reader_detail

class ByteReader {
 public:
  ByteReader() = default;
  explicit ByteReader(std::span<const std::uint8_t> data) : data_(data) {}
  ByteReader(const void* data, std::size_t size) : data_(static_cast<const std::uint8_t*>(data), size) {}

  std::size_t size() const { return data_.size(); }
  std::size_t pos() const { return pos_; }
  std::size_t remaining() const { return data_.size() - pos_; }
  bool at_end() const { return pos_ >= data_.size(); }
  bool failed() const { return failed_; }
  std::span<const std::uint8_t> data() const { return data_; }
  // The bytes from the current position to the end of the window.
  std::span<const std::uint8_t> rest() const { return data_.subspan(pos_); }

  bool can_read(std::size_t n) const { return n <= remaining(); }

  bool seek(std::size_t offset) {
    if (offset > data_.size()) return fail();
    pos_ = offset;
    return true;
  }

  bool skip(std::size_t n) {
    if (!can_read(n)) return fail();
    pos_ += n;
    return true;
  }

  // Reads any trivially copyable value stored in its little-endian layout.
  template <class T>
  bool read(T& out) {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!can_read(sizeof(T))) return fail();
    std::memcpy(&out, data_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return true;
  }

  template <class T>
  std::optional<T> get() {
    T value{};
    if (!read(value)) return std::nullopt;
    return value;
  }

  std::optional<std::uint8_t> u8() { return get<std::uint8_t>(); }
  std::optional<std::uint16_t> u16() { return get<std::uint16_t>(); }
  std::optional<std::uint32_t> u32() { return get<std::uint32_t>(); }
  std::optional<std::int32_t> i32() { return get<std::int32_t>(); }
  std::optional<float> f32() { return get<float>(); }

  bool read_bytes(std::span<std::uint8_t> out) {
    if (!can_read(out.size())) return fail();
    if (!out.empty()) std::memcpy(out.data(), data_.data() + pos_, out.size());
    pos_ += out.size();
    return true;
  }

  // Arrays of fixed-size records, each stored as kFields little-endian
  // values of type Field (a vector of three floats: <float, 3>). One bounds
  // check for the whole array and one copy; when the array does not fit in
  // the bytes left nothing is read and the read fails as read() does.
  template <class Field, std::size_t kFields, class T>
  bool read_records(std::span<T> out) {
    static_assert(is_packed_record_v<Field, kFields, T>, "T must be exactly kFields values of Field");
    if (out.size() > remaining() / sizeof(T)) return fail();
    const std::size_t n = out.size() * sizeof(T);
    if (n != 0) std::memcpy(out.data(), data_.data() + pos_, n);
    pos_ += n;
    return true;
  }

  // `count` records as above, replacing the contents of `out`. The count is
  // checked against the bytes left before anything is allocated; when it
  // does not fit, `out` is left as it was.
  template <class Field, std::size_t kFields, class T>
  bool read_records(std::size_t count, std::vector<T>& out) {
    static_assert(is_packed_record_v<Field, kFields, T>, "T must be exactly kFields values of Field");
    if (count > remaining() / sizeof(T)) return fail();
    const std::uint8_t* first = data_.data() + pos_;
    if (reinterpret_cast<std::uintptr_t>(first) % alignof(T) == 0) {
      // Constructed straight from the stored bytes, without first filling
      // the vector with zeros. For a trivially copyable T and pointer
      // iterators the vector copies the range as raw bytes (memmove); no
      // T is read through this pointer, which is formed only where a T may
      // lie.
      const T* records = reinterpret_cast<const T*>(first);
      out.assign(records, records + count);
      pos_ += count * sizeof(T);
      return true;
    }
    // Elsewhere each record is copied from its bytes (see StoredRecords).
    const byte_reader_detail::StoredRecords<T> records(first);
    out.assign(records, records + static_cast<std::ptrdiff_t>(count));
    pos_ += count * sizeof(T);
    return true;
  }

  // Returns a view of the next n bytes and steps over them.
  std::optional<std::span<const std::uint8_t>> bytes(std::size_t n) {
    if (!can_read(n)) {
      fail();
      return std::nullopt;
    }
    auto view = data_.subspan(pos_, n);
    pos_ += n;
    return view;
  }

  // A reader over the next n bytes; this reader steps over them. When fewer
  // than n bytes remain the sub-reader is clamped to what is there and
  // `clamped` (if given) is set, so a caller can tolerate an over-long chunk.
  ByteReader sub(std::size_t n, bool* clamped = nullptr) {
    const bool short_data = !can_read(n);
    if (clamped) *clamped = short_data;
    const std::size_t take = short_data ? remaining() : n;
    ByteReader inner(data_.subspan(pos_, take));
    pos_ += take;
    return inner;
  }

  // A fixed-size text field: bytes up to the first zero, at most n bytes.
  std::optional<std::string> fixed_string(std::size_t n) {
    auto view = bytes(n);
    if (!view) return std::nullopt;
    return text_before_zero(*view);
  }

 private:
  bool fail() {
    failed_ = true;
    return false;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_ = 0;
  bool failed_ = false;
};

// Little-endian stores into a growing buffer; the writing side of ByteReader.
class ByteWriter {
 public:
  template <class T>
  void put(const T& value) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes_.insert(bytes_.end(), p, p + sizeof(T));
  }
  void u8(std::uint8_t v) { put(v); }
  void u16(std::uint16_t v) { put(v); }
  void u32(std::uint32_t v) { put(v); }
  void i32(std::int32_t v) { put(v); }
  void f32(float v) { put(v); }
  void raw(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  void raw(std::string_view text) { bytes_.insert(bytes_.end(), text.begin(), text.end()); }
  // Text padded with zeros (or cut) to exactly n bytes.
  void fixed_string(std::string_view text, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) bytes_.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
  }
  void zeros(std::size_t n) { bytes_.insert(bytes_.end(), n, 0); }
  // Overwrites a previously written uint32 (for sizes known only later).
  void patch_u32(std::size_t offset, std::uint32_t v) { std::memcpy(bytes_.data() + offset, &v, sizeof v); }
  std::size_t size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  std::vector<std::uint8_t> take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace basics
