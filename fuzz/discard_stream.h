#pragma once
// An output stream that formats everything and keeps nothing: the console and
// file writers run in full while a fuzz run stays fast.
#include <ostream>
#include <streambuf>

namespace tamber::fuzz {

class DiscardBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

class DiscardStream : public std::ostream {
 public:
  DiscardStream() : std::ostream(&buffer_) {}

 private:
  DiscardBuffer buffer_;
};

}  // namespace tamber::fuzz
