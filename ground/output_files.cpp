#include "ground/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ground/program_exit.h"

namespace tamber {

namespace fs = std::filesystem;

namespace {

FileIdentity identityOf(const struct stat& st) {
  return FileIdentity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

// Follows the symbolic links of `path` itself (not of its folders, which the
// kernel follows anyway) to the name of the file they lead to. A chain longer
// than the kernel's own limit of 40 is left where it stands: opening it fails.
fs::path followLinks(fs::path path) {
  std::error_code error;
  for (int hop = 0; hop < 40 && fs::is_symlink(fs::symlink_status(path, error)); ++hop) {
    fs::path next = fs::read_symlink(path, error);
    if (error) break;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

}  // namespace

std::optional<FileIdentity> fileIdentity(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return identityOf(st);
}

std::optional<FileIdentity> fileIdentity(int fd) {
  struct stat st;
  if (fd < 0 || ::fstat(fd, &st) != 0) return std::nullopt;
  return identityOf(st);
}

InputKind inputKind(const std::string& path) {
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return InputKind::Missing;
  return S_ISREG(st.st_mode) ? InputKind::Regular : InputKind::NotRegular;
}

void ProtectedFiles::protect(FileRole role, const std::string& name, FileIdentity identity) {
  for (ProtectedFile& file : files) {
    if (file.role == role) {
      file = ProtectedFile{role, name, identity};
      return;
    }
  }
  files.push_back(ProtectedFile{role, name, identity});
}

const ProtectedFile* ProtectedFiles::find(FileIdentity identity) const {
  for (const ProtectedFile& file : files) {
    if (file.identity == identity) return &file;
    std::optional<FileIdentity> now = fileIdentity(file.name);
    if (now && *now == identity) return &file;
  }
  return nullptr;
}

std::string describe(const ProtectedFile& file) {
  switch (file.role) {
    case FileRole::RingWidth:
      return "the ring-width file " + file.name;
    case FileRole::PithOffsets:
      return "the pith-offset file " + file.name;
    case FileRole::Report:
      return "the report file " + file.name;
  }
  return file.name;
}

std::string outputProblemText(std::string_view name, const OutputOutcome& outcome, std::string_view consequence) {
  std::string text = "The file " + std::string(name);
  switch (outcome.problem) {
    case OutputProblem::None:
      return "";
    case OutputProblem::Protected:
      text += " is " + (outcome.clash ? describe(*outcome.clash) : std::string("an input file"));
      break;
    case OutputProblem::NotRegular:
      text += " is not a regular file";
      break;
    case OutputProblem::CannotCreate:
      text += " cannot be created";
      break;
    case OutputProblem::CannotWrite:
      text += " could not be written completely";
      break;
  }
  return text + "; " + std::string(consequence);
}

OutputTarget resolveOutput(const ProtectedFiles& protectedFiles, const std::string& name) {
  OutputTarget target{followLinks(fs::path(name)), {}};
  struct stat st;
  if (::stat(target.path.c_str(), &st) != 0) return target;  // a new file
  if (const ProtectedFile* clash = protectedFiles.find(identityOf(st))) {
    target.check = {OutputProblem::Protected, *clash};
  } else if (S_ISDIR(st.st_mode)) {
    target.check.problem = OutputProblem::CannotCreate;
  } else if (!S_ISREG(st.st_mode)) {
    target.check.problem = OutputProblem::NotRegular;
  } else if (::access(target.path.c_str(), W_OK) != 0) {
    // A file the user may not write (made read-only to keep it, say) is not
    // replaced either, although the new file is renamed over it: writing in
    // place would have failed too.
    target.check.problem = OutputProblem::CannotCreate;
  }
  return target;
}

// ---------------------------------------------------------------- ReplacementFile

std::optional<ReplacementFile> ReplacementFile::create(const fs::path& target) {
  if (target.filename().empty()) return std::nullopt;
  // A hidden name beside the target, unique to this process; O_EXCL never
  // opens a file that is already there (or a link planted in its place).
  // It holds no '%': PLplot, which writes saved plots under this name, reads
  // "%n" in a file name as the place of a family member's number and would
  // write elsewhere.
  std::string base = target.filename().string().substr(0, 200);
  std::replace(base.begin(), base.end(), '%', '_');
  mode_t mode = 0666;  // narrowed by the umask, as for any new file
  struct stat old;
  const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path temporary = target.parent_path() / ("." + base + ".tamber-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(attempt));
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    // The new file keeps the permissions of the one it replaces.
    if (replacing) (void)::fchmod(fd, old.st_mode & 07777);
    return ReplacementFile(std::move(temporary), target, fd);
  }
  return std::nullopt;
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : temporary_(std::move(other.temporary_)), target_(std::move(other.target_)), fd_(other.fd_), done_(other.done_) {
  other.fd_ = -1;
  other.done_ = true;
}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    discard();
    temporary_ = std::move(other.temporary_);
    target_ = std::move(other.target_);
    fd_ = other.fd_;
    done_ = other.done_;
    other.fd_ = -1;
    other.done_ = true;
  }
  return *this;
}

ReplacementFile::~ReplacementFile() { discard(); }

bool ReplacementFile::closeFile() {
  if (fd_ < 0) return true;
  int result = ::close(fd_);
  fd_ = -1;
  return result == 0;
}

bool ReplacementFile::commit() {
  if (done_) return false;
  bool ok = true;
  if (fd_ < 0) {
    // Written by another program: reopened only to flush it to the disk.
    fd_ = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd_ >= 0;
  }
  if (ok) ok = ::fsync(fd_) == 0;
  ok = closeFile() && ok;
  if (ok) ok = ::rename(temporary_.c_str(), target_.c_str()) == 0;
  if (!ok) {
    discard();
    return false;
  }
  done_ = true;
  return true;
}

void ReplacementFile::discard() {
  if (done_) return;
  closeFile();
  ::unlink(temporary_.c_str());
  done_ = true;
}

OutputOutcome writeWholeFile(const ProtectedFiles& protectedFiles, const std::string& name,
                             const std::function<void(std::ostream&)>& write) {
  OutputTarget target = resolveOutput(protectedFiles, name);
  if (!target.check.written()) return target.check;
  std::optional<ReplacementFile> file = ReplacementFile::create(target.path);
  if (!file) return {OutputProblem::CannotCreate, {}};
  FileWriteBuffer buffer(file->fd());
  std::ostream out(&buffer);
  write(out);
  out.flush();
  if (!out || buffer.error() != 0 || !file->commit()) return {OutputProblem::CannotWrite, {}};
  return {};
}

// ---------------------------------------------------------------- FileWriteBuffer

FileWriteBuffer::FileWriteBuffer(int fd, std::size_t bufferSize) : fd_(fd), buffer_(bufferSize) {
  if (!buffer_.empty()) setp(buffer_.data(), buffer_.data() + buffer_.size());
}

bool FileWriteBuffer::writeAll(const char* data, std::size_t size) {
  if (error_ != 0) return false;  // nothing more after the first failure
  while (size > 0) {
    ssize_t written = ::write(fd_, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      error_ = written < 0 ? errno : EIO;
      if (onError) onError(error_);
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

bool FileWriteBuffer::drain() {
  std::size_t pending = static_cast<std::size_t>(pptr() - pbase());
  if (pending == 0) return error_ == 0;
  // The buffer is emptied even when the write fails: a stream in error takes
  // no more output anyway.
  setp(buffer_.data(), buffer_.data() + buffer_.size());
  return writeAll(buffer_.data(), pending);
}

FileWriteBuffer::int_type FileWriteBuffer::overflow(int_type ch) {
  if (!buffer_.empty() && !drain()) return traits_type::eof();
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  char c = traits_type::to_char_type(ch);
  if (buffer_.empty()) return writeAll(&c, 1) ? ch : traits_type::eof();
  *pptr() = c;
  pbump(1);
  return ch;
}

std::streamsize FileWriteBuffer::xsputn(const char* s, std::streamsize n) {
  if (n <= 0) return 0;
  const std::size_t size = static_cast<std::size_t>(n);
  if (!buffer_.empty() && size <= static_cast<std::size_t>(epptr() - pptr())) {
    std::memcpy(pptr(), s, size);
    pbump(static_cast<int>(n));
    return n;
  }
  if (!buffer_.empty() && !drain()) return 0;
  return writeAll(s, size) ? n : 0;
}

int FileWriteBuffer::sync() { return buffer_.empty() ? (error_ == 0 ? 0 : -1) : (drain() ? 0 : -1); }

// ---------------------------------------------------------------- ReportFile

ReportFile::ReportFile() : std::ostream(nullptr), buffer_(-1, 0) {
  rdbuf(&buffer_);
  // A failed write throws from the buffer; badbit in the exceptions lets the
  // stream pass that exception on instead of swallowing it.
  exceptions(std::ios::badbit);
  buffer_.onError = [this](int errorNumber) { fail(errorNumber); };
}

ReportFile::~ReportFile() {
  if (fd_ >= 0) ::close(fd_);
}

OutputOutcome ReportFile::open(const ProtectedFiles& protectedFiles, const std::string& name) {
  OutputTarget target = resolveOutput(protectedFiles, name);
  if (!target.check.written()) return target.check;
  // O_NONBLOCK: a pipe put in the report's place since the check must not
  // block the open; the file is checked again once it is open.
  int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd < 0) return {OutputProblem::CannotCreate, {}};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return {OutputProblem::NotRegular, {}};
  }
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  fd_ = fd;
  name_ = name;
  buffer_.attach(fd_);
  clear();
  return {};
}

void ReportFile::close() {
  if (fd_ < 0) return;
  int result = ::close(fd_);
  int errorNumber = errno;
  fd_ = -1;
  buffer_.attach(-1);
  if (result != 0) fail(errorNumber);
}

void ReportFile::fail(int errorNumber) {
  throw FatalStop{{"", " The report file " + name_ + " cannot be written (is the disk full?).",
                   " Program Terminating..."},
                  FatalStop::Wait::None,
                  "",
                  "the report file " + name_ + " cannot be written: " + std::strerror(errorNumber)};
}

}  // namespace tamber
