#include "ground/output_files.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "ground/program_exit.h"
#include "ground/temporary_files.h"

namespace tamber {

namespace fs = std::filesystem;

namespace {

FileIdentity identityOf(const struct stat& st) {
  return FileIdentity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

// The kernel's own limit of symbolic links followed in one name.
constexpr int kMaxLinks = 40;

bool isSymlink(const fs::path& path) {
  std::error_code error;
  return fs::is_symlink(fs::symlink_status(path, error));
}

// Follows the symbolic links of `path` itself (not of its folders, which the
// kernel follows anyway) to the name of the file they lead to; nullopt for a
// loop, or a chain longer than the kernel follows (40 links), which the
// caller refuses (replacing it would turn the link into a file).
std::optional<fs::path> followLinks(fs::path path) {
  for (int hops = 0; isSymlink(path); ++hops) {
    if (hops == kMaxLinks) return std::nullopt;
    std::error_code error;
    fs::path next = fs::read_symlink(path, error);
    if (error) return std::nullopt;
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return path;
}

// An append-only or immutable file (chattr +a, +i) may not be renamed over.
bool appendOnlyOrImmutable(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  int flags = 0;
  const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  ::close(fd);
  return known && (flags & (FS_APPEND_FL | FS_IMMUTABLE_FL)) != 0;
}

// A file something is mounted on (a bind mount) may not be renamed over: the
// root of a mount, or a file on another device than its folder.
bool isMountPoint(const fs::path& path, const struct stat& st) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS, &sx) == 0 &&
      (sx.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (sx.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  struct stat parent;
  return ::stat(folder.c_str(), &parent) == 0 && parent.st_dev != st.st_dev;
}

// The permissions an ordinary new file gets: 0666 less the umask.
mode_t newFileMode() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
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

RegularFile openRegularFile(const std::string& path, int flags, unsigned mode) {
  RegularFile out;
  const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode));
  if (fd < 0) return out;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    out.notRegular = true;
    return out;
  }
  (void)::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  out.fd = fd;
  return out;
}

InputKind inputKind(const std::string& path) {
  struct stat st;
  if (path.empty()) return InputKind::Missing;
  if (::stat(path.c_str(), &st) != 0) return errno == ELOOP ? InputKind::LinkLoop : InputKind::Missing;
  if (S_ISDIR(st.st_mode)) return InputKind::Missing;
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

std::string describeProblem(const OutputOutcome& outcome) {
  switch (outcome.problem) {
    case OutputProblem::None:
      return "";
    case OutputProblem::Protected:
      return "is " + (outcome.clash ? describe(*outcome.clash) : std::string("an input file"));
    case OutputProblem::NotRegular:
      return "is not a regular file";
    case OutputProblem::IsFolder:
      return "is a folder";
    case OutputProblem::LinkLoop:
      return "is a symbolic link that leads round in a loop or through more than 40 links";
    case OutputProblem::AppendOnly:
      return "is append-only or immutable";
    case OutputProblem::MountPoint:
      return "is a mount point";
    case OutputProblem::Locked:
      return "is held by another run of tamber";
    case OutputProblem::CannotCreate:
      return "cannot be created";
    case OutputProblem::CannotWrite:
      return "could not be written completely";
    case OutputProblem::NameTooLong:
      return "has a name too long for the file system (at most 255 bytes between two slashes)";
    case OutputProblem::NoFileDescriptor:
      return "cannot be opened: no file descriptor is left (the limit of open files, ulimit -n, is reached)";
    case OutputProblem::ReadOnly:
      return "is read-only";
    case OutputProblem::Immutable:
      return "is immutable";
  }
  return "";
}

OutputProblem creationProblem(int errorNumber) {
  return errorNumber == EMFILE || errorNumber == ENFILE ? OutputProblem::NoFileDescriptor : OutputProblem::CannotCreate;
}

OutputProblem openProblem(const std::string& path, int errorNumber) {
  switch (errorNumber) {
    case EMFILE:
    case ENFILE:
      return creationProblem(errorNumber);
    case ENAMETOOLONG:
      return OutputProblem::NameTooLong;
    case EISDIR:
      return OutputProblem::IsFolder;
    case EPERM:
    case EACCES: {
      const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
      int flags = 0;
      const bool known = fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
      if (fd >= 0) ::close(fd);
      if (known && (flags & FS_IMMUTABLE_FL) != 0) return OutputProblem::Immutable;
      if (known && (flags & FS_APPEND_FL) != 0) return OutputProblem::AppendOnly;
      struct stat st;
      if (errorNumber == EACCES && ::stat(path.c_str(), &st) == 0) return OutputProblem::ReadOnly;
      return OutputProblem::CannotCreate;
    }
    default:
      return OutputProblem::CannotCreate;
  }
}

std::string outputProblemText(std::string_view name, const OutputOutcome& outcome, std::string_view consequence) {
  if (outcome.written()) return "";
  return "The file " + std::string(name) + " " + describeProblem(outcome) + "; " + std::string(consequence);
}

std::string outputNameProblem(std::string_view name, bool cut, std::size_t maxColumns) {
  if (cut) return "is longer than " + std::to_string(maxColumns) + " characters";
  if (name.find('\0') != std::string_view::npos) return "holds a NUL byte";
  return "";
}

OutputTarget resolveOutput(const ProtectedFiles& protectedFiles, const std::string& name) {
  const std::optional<fs::path> followed = followLinks(fs::path(name));
  OutputTarget target{followed.value_or(fs::path(name)), {}};
  if (!followed) {
    target.check.problem = OutputProblem::LinkLoop;
    return target;
  }
  struct stat st;
  if (::stat(target.path.c_str(), &st) != 0) {
    // A new file, unless its name cannot be one.
    if (errno == ENAMETOOLONG) target.check.problem = OutputProblem::NameTooLong;
    return target;
  }
  if (const ProtectedFile* clash = protectedFiles.find(identityOf(st))) {
    target.check = {OutputProblem::Protected, *clash};
  } else if (S_ISDIR(st.st_mode)) {
    target.check.problem = OutputProblem::IsFolder;
  } else if (!S_ISREG(st.st_mode)) {
    target.check.problem = OutputProblem::NotRegular;
  } else if (::access(target.path.c_str(), W_OK) != 0) {
    // A file the user may not write (made read-only to keep it, say) is not
    // replaced either, although the new file is renamed over it: writing in
    // place would have failed too.
    target.check.problem = OutputProblem::CannotCreate;
  } else if (appendOnlyOrImmutable(target.path)) {
    target.check.problem = OutputProblem::AppendOnly;
  } else if (isMountPoint(target.path, st)) {
    target.check.problem = OutputProblem::MountPoint;
  }
  return target;
}

// ---------------------------------------------------------------- ReplacementFile

ReplacementFile::ReplacementFile(fs::path temporary, fs::path target, int fd, unsigned mode)
    : temporary_(std::move(temporary)), target_(std::move(target)), fd_(fd), mode_(mode) {}

std::optional<ReplacementFile> ReplacementFile::create(const fs::path& target) {
  if (target.filename().empty()) return std::nullopt;
  // A hidden name beside the target, unique to this process; O_EXCL never
  // opens a file that is already there (or a link planted in its place).
  // It holds no '%': PLplot, which writes saved plots under this name, reads
  // "%n" in a file name as the place of a family member's number and would
  // write elsewhere.
  std::string base = target.filename().string().substr(0, 200);
  std::replace(base.begin(), base.end(), '%', '_');
  // The new file keeps the permissions of the one it replaces; a new name
  // gets those of any new file.
  struct stat old;
  const bool replacing = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);
  const mode_t mode = replacing ? (old.st_mode & 07777) : newFileMode();
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path temporary = target.parent_path() / ("." + base + ".tamber-" + std::to_string(::getpid()) + "-" +
                                                 std::to_string(attempt));
    // Registered for removal as it is created, with no signal in between.
    std::error_code absoluteError;
    const fs::path absolute = fs::absolute(temporary, absoluteError);
    if (absoluteError) return std::nullopt;
    int fd = createTemporaryFile(absolute.string(), O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return std::nullopt;
    }
    // Open to its owner until it is finished, whatever the umask (0222
    // would make it read-only, and PLplot could not write it).
    (void)::fchmod(fd, 0600);
    return ReplacementFile(std::move(temporary), target, fd, mode);
  }
  return std::nullopt;
}

ReplacementFile::ReplacementFile(ReplacementFile&& other) noexcept
    : temporary_(std::move(other.temporary_)),
      target_(std::move(other.target_)),
      fd_(other.fd_),
      mode_(other.mode_),
      done_(other.done_),
      problem_(other.problem_) {
  other.fd_ = -1;
  other.done_ = true;
}

ReplacementFile& ReplacementFile::operator=(ReplacementFile&& other) noexcept {
  if (this != &other) {
    discard();
    temporary_ = std::move(other.temporary_);
    target_ = std::move(other.target_);
    fd_ = other.fd_;
    mode_ = other.mode_;
    done_ = other.done_;
    problem_ = other.problem_;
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
  problem_ = OutputProblem::CannotWrite;
  bool ok = true;
  if (fd_ < 0) {
    // Written by another program: reopened only to flush it to the disk.
    fd_ = ::open(temporary_.c_str(), O_RDONLY | O_CLOEXEC);
    ok = fd_ >= 0;
  }
  if (ok) ok = ::fsync(fd_) == 0;
  // Its final permissions only now, when nothing more is written to it.
  if (ok) ok = ::fchmod(fd_, static_cast<mode_t>(mode_)) == 0;
  ok = closeFile() && ok;
  if (ok && ::rename(temporary_.c_str(), target_.c_str()) != 0) {
    ok = false;
    if (errno == EBUSY) problem_ = OutputProblem::MountPoint;
    if (errno == EPERM) problem_ = OutputProblem::AppendOnly;
  }
  if (!ok) {
    discard();
    return false;
  }
  problem_ = OutputProblem::None;
  done_ = true;
  unregisterTemporaryFile(fs::absolute(temporary_).string());
  return true;
}

void ReplacementFile::discard() {
  if (done_) return;
  closeFile();
  ::unlink(temporary_.c_str());
  done_ = true;
  unregisterTemporaryFile(fs::absolute(temporary_).string());
}

OutputOutcome writeWholeFile(const ProtectedFiles& protectedFiles, const std::string& name,
                             const std::function<void(std::ostream&)>& write) {
  OutputTarget target = resolveOutput(protectedFiles, name);
  if (!target.check.written()) return target.check;
  std::optional<ReplacementFile> file = ReplacementFile::create(target.path);
  if (!file) return {creationProblem(errno), {}};
  FileWriteBuffer buffer(file->fd());
  std::ostream out(&buffer);
  write(out);
  out.flush();
  if (!out || buffer.error() != 0) return {OutputProblem::CannotWrite, {}};
  if (!file->commit()) return {file->problem(), {}};
  return {};
}

// ---------------------------------------------------------------- checked C streams

namespace {

ssize_t checkedWrite(void* cookie, const char* data, size_t size) {
  auto* state = static_cast<CheckedStreamState*>(cookie);
  if (state->error != 0) return -1;
  size_t done = 0;
  while (done < size) {
    ssize_t written = ::write(state->fd, data + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      state->error = written < 0 ? errno : EIO;
      return -1;
    }
    done += static_cast<size_t>(written);
  }
  return static_cast<ssize_t>(size);
}

int checkedSeek(void* cookie, off64_t* offset, int whence) {
  auto* state = static_cast<CheckedStreamState*>(cookie);
  const off64_t at = ::lseek64(state->fd, *offset, whence);
  if (at < 0) {
    if (state->error == 0) state->error = errno;
    return -1;
  }
  *offset = at;
  return 0;
}

int checkedClose(void* cookie) {
  // The descriptor belongs to the caller (a ReplacementFile), which flushes
  // it to the disk and closes it.
  static_cast<CheckedStreamState*>(cookie)->closed = true;
  return 0;
}

}  // namespace

std::FILE* openCheckedStream(CheckedStreamState& state) {
  state.error = 0;
  state.closed = false;
  cookie_io_functions_t functions{nullptr, checkedWrite, checkedSeek, checkedClose};
  return ::fopencookie(&state, "w", functions);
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

OutputOutcome ReportFile::claim(const ProtectedFiles& protectedFiles, const std::string& name) {
  OutputTarget target = resolveOutput(protectedFiles, name);
  switch (target.check.problem) {
    case OutputProblem::None:
    case OutputProblem::MountPoint:  // written in place, not replaced
    case OutputProblem::AppendOnly:  // told apart by the open below
    case OutputProblem::CannotCreate:
      break;
    default:
      return target.check;
  }
  name_ = name;
  // An existing file is opened to be locked, not emptied: another run may
  // hold it, and this run may still fail to start. A pipe put in its place
  // since the check must not block the open.
  const RegularFile opened = openRegularFile(name, O_WRONLY);
  if (opened.notRegular) return {OutputProblem::NotRegular, {}};
  if (opened.fd < 0) {
    if (errno == ENOENT) return {};  // a new report, made by start()
    return {openProblem(name, errno), {}};
  }
  // One run per report: the lock goes with this open file (and with the
  // process), and a second run in the same folder is refused before it
  // empties the first run's records.
  if (::flock(opened.fd, LOCK_EX | LOCK_NB) != 0) {
    const bool held = errno == EWOULDBLOCK;
    ::close(opened.fd);
    return {held ? OutputProblem::Locked : OutputProblem::CannotCreate, {}};
  }
  fd_ = opened.fd;
  return {};
}

OutputOutcome ReportFile::start() {
  if (started_) return {};
  if (fd_ < 0) {
    const RegularFile opened = openRegularFile(name_, O_WRONLY | O_CREAT);
    if (opened.notRegular) return {OutputProblem::NotRegular, {}};
    if (opened.fd < 0) return {openProblem(name_, errno), {}};
    if (::flock(opened.fd, LOCK_EX | LOCK_NB) != 0) {
      const bool held = errno == EWOULDBLOCK;
      ::close(opened.fd);
      return {held ? OutputProblem::Locked : OutputProblem::CannotCreate, {}};
    }
    fd_ = opened.fd;
  }
  if (::ftruncate(fd_, 0) != 0) {
    const int errorNumber = errno;
    return {errorNumber == EPERM ? openProblem(name_, errorNumber) : OutputProblem::CannotWrite, {}};
  }
  started_ = true;
  buffer_.attach(fd_);
  clear();
  return {};
}

void ReportFile::close() {
  if (fd_ < 0) return;
  int result = ::close(fd_);
  int errorNumber = errno;
  fd_ = -1;
  started_ = false;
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
