#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quillon {

// A short text held in place, so that decoding a record allocates nothing. Longer input is cut
// at the capacity, which every text built here stays within.
template <std::size_t Capacity> class FixedText {
public:
  FixedText() = default;
  explicit FixedText(std::string_view text) { assign(text); }

  void assign(std::string_view text) {
    size_ = std::min(text.size(), Capacity);
    std::copy_n(text.data(), size_, chars_.data());
  }
  void clear() { size_ = 0; }
  void push_back(char c) {
    if (size_ < Capacity)
      chars_[size_++] = c;
  }
  void append(std::string_view text) {
    const std::size_t n = std::min(text.size(), Capacity - size_);
    std::copy_n(text.data(), n, chars_.data() + size_);
    size_ += n;
  }
  // For formatting in place: write into buffer(), then set the length once with resize().
  std::span<char, Capacity> buffer() { return chars_; }
  void resize(std::size_t size) { size_ = std::min(size, Capacity); }

  std::string_view view() const { return {chars_.data(), size_}; }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

private:
  std::array<char, Capacity> chars_{};
  std::size_t size_ = 0;
};

} // namespace quillon
