#pragma once
// A small disk that fills up: a tmpfs of a few pages mounted on a scratch
// folder for the length of a test, so that the program meets a real full
// disk (ENOSPC on a write after a successful open, as /dev/full cannot give
// for a regular file). Mounting needs root, as the tests have in CI; where it
// is refused the test is skipped.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/run_tamber.h"

namespace tamber::testing {

class SmallDisk {
 public:
  static constexpr std::size_t kPage = 4096;

  explicit SmallDisk(std::size_t pages) : path_(folder_.path() / "disk") {
    std::filesystem::create_directory(path_);
    const std::string options = "size=" + std::to_string(pages * kPage);
    if (::mount("tmpfs", path_.c_str(), "tmpfs", 0, options.c_str()) == 0) {
      mounted_ = true;
    } else {
      why_ = std::strerror(errno);
    }
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Why the mount was refused, for the skip message.
  const std::string& why() const { return why_; }
  const std::filesystem::path& path() const { return path_; }

  // Fills the disk with one file until a write fails, then gives back
  // `freePages` pages by shortening it.
  void fill(std::size_t freePages = 0) const {
    const std::filesystem::path filler = path_ / "filler";
    {
      std::ofstream out(filler, std::ios::binary | std::ios::app);
      const std::string page(kPage, 'x');
      while (out.write(page.data(), static_cast<std::streamsize>(page.size())) && out.flush()) {
      }
    }
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(filler, error);
    const std::uintmax_t keep = size / kPage > freePages ? (size / kPage - freePages) * kPage : 0;
    std::filesystem::resize_file(filler, keep, error);
  }

 private:
  ScratchDir folder_;
  std::filesystem::path path_;
  bool mounted_ = false;
  std::string why_;
};

}  // namespace tamber::testing

// Skips the test when the small disk could not be mounted.
#define SKIP_WITHOUT_SMALL_DISK(disk)                                                   \
  if (!(disk).mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << (disk).why()
