#pragma once
// A vector indexed from a chosen lower bound, for code whose algorithms are
// written with index ranges such as 0..n+1 or 1..n. Index checks are active in
// debug builds and in the sanitizer builds of the test suite.
#include <cassert>
#include <cstddef>
#include <vector>

namespace tamber {

template <class T>
class BasedArray {
 public:
  BasedArray() = default;
  // Indices lower..upper inclusive; an empty range when upper < lower.
  BasedArray(long lower, long upper, const T& fill = T())
      : lower_(lower), data_(upper >= lower ? static_cast<std::size_t>(upper - lower + 1) : 0, fill) {}

  void assign(long lower, long upper, const T& fill = T()) {
    lower_ = lower;
    data_.assign(upper >= lower ? static_cast<std::size_t>(upper - lower + 1) : 0, fill);
  }

  T& operator[](long i) {
    assert(i >= lower_ && i < lower_ + static_cast<long>(data_.size()));
    return data_[static_cast<std::size_t>(i - lower_)];
  }
  const T& operator[](long i) const {
    assert(i >= lower_ && i < lower_ + static_cast<long>(data_.size()));
    return data_[static_cast<std::size_t>(i - lower_)];
  }

  long lower() const { return lower_; }
  long upper() const { return lower_ + static_cast<long>(data_.size()) - 1; }
  std::size_t size() const { return data_.size(); }
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }
  std::vector<T>& storage() { return data_; }
  const std::vector<T>& storage() const { return data_; }

 private:
  long lower_ = 1;
  std::vector<T> data_;
};

}  // namespace tamber
