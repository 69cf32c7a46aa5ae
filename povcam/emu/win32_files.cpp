// Win32 stubs: files and volumes, the C runtime's low-level I/O and streams,
// all inside the guest's folder.
//
// Left out on purpose (it stops the run and names itself): _wchdir (the
// guest's folder is fixed).

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>

#include "win32_stub_shared.h"

namespace povcam::emu {

namespace {

// The all-ones value is INVALID_HANDLE_VALUE and INVALID_FILE_ATTRIBUTES, which Windows callers
// compare against to detect failure.
constexpr std::uint32_t kInvalidHandle = 0xFFFFFFFF;
constexpr std::uint32_t kFileAttributeReadOnly = 0x01;
constexpr std::uint32_t kFileAttributeDirectory = 0x10;
constexpr std::uint32_t kFileAttributeArchive = 0x20;
constexpr std::uint32_t kInvalidFileAttributes = 0xFFFFFFFF;
constexpr std::uint32_t kVolumeSerial = 0x1234ABCD;

// FILETIME counts 100-nanosecond ticks, so seconds scale by 10^7 and nanoseconds divide by 100
// before the epoch offset is added; tv_sec 1 with tv_nsec 500 gives kFileTimeUnixEpoch + 10000005.
std::uint64_t fileTime(const struct timespec& t) {
  return kFileTimeUnixEpoch + static_cast<std::uint64_t>(t.tv_sec) * 10000000ull +
         static_cast<std::uint64_t>(t.tv_nsec) / 100;
}

// Any non-directory is reported as an archive file, and it is read-only only when the owner lacks
// write permission on the host.
std::uint32_t attributesOf(const struct stat& st) {
  std::uint32_t attributes = S_ISDIR(st.st_mode) ? kFileAttributeDirectory : kFileAttributeArchive;
  if ((st.st_mode & S_IWUSR) == 0) attributes |= kFileAttributeReadOnly;
  return attributes;
}

// msvcrt's errno values where they differ from Linux's or matter here.
constexpr int kEperm = 1;
constexpr int kEnoent = 2;
constexpr int kEbadf = 9;
constexpr int kEacces = 13;
constexpr int kEexist = 17;
constexpr int kEmfile = 24;
constexpr int kEnospc = 28;
constexpr int kErange = 34;
constexpr int kEnotempty = 41;

// Maps a host errno to the value msvcrt's errno would hold. ENOTDIR folds into ENOENT, and EROFS
// and EISDIR fold into EACCES. Any host error not listed becomes EINVAL.
int crtErrno(int hostErrno) {
  switch (hostErrno) {
    case EPERM:
      return kEperm;
    case ENOENT:
    case ENOTDIR:
      return kEnoent;
    case EBADF:
      return kEbadf;
    case ENOMEM:
      return kEnomem;
    case EACCES:
    case EROFS:
    case EISDIR:
      return kEacces;
    case EEXIST:
      return kEexist;
    case EMFILE:
      return kEmfile;
    case ENOSPC:
      return kEnospc;
    case ENOTEMPTY:
      return kEnotempty;
    default:
      return kEinval;
  }
}

// Byte offset of the flag word inside the runtime's FILE record, set when a stream is created.
constexpr std::uint32_t kFileFlagOffset = 12;

// msvcrt _open flags.
constexpr std::uint32_t kOWronly = 0x1;
constexpr std::uint32_t kORdwr = 0x2;
constexpr std::uint32_t kOAppend = 0x8;
constexpr std::uint32_t kOCreat = 0x100;
constexpr std::uint32_t kOTrunc = 0x200;
constexpr std::uint32_t kOExcl = 0x400;
// Only an explicit _O_TEXT gives text translation in openFd; a descriptor opened without it is
// binary.
constexpr std::uint32_t kOText = 0x4000;

// Feeds formatPrintf from guest memory: each nextSlot returns the 32-bit stack slot at next_ and
// advances by 4, and %s or %ls pointers are read as guest strings only when the format asks for
// them.
class GuestPrintfArguments final : public PrintfArguments {
 public:
  GuestPrintfArguments(Win32State& state, GuestAddr first) : state_(state), next_(first) {}
  std::uint32_t nextSlot() override {
    const std::uint32_t value = state_.machine.readU32(next_);
    next_ += 4;
    return value;
  }
  std::string narrowString(std::uint32_t address) override { return state_.readString(address); }
  std::u16string wideString(std::uint32_t address) override { return state_.readWide(address); }

 private:
  Win32State& state_;
  GuestAddr next_;
};

// Backtracking match: on a mismatch after a '*', the star is retried one name character further
// on. Tracing "save1.dat" against "save?.d*": "save" matches literally, '?' takes '1', ".d"
// matches, the '*' is recorded, "at" falls back onto it, and the trailing '*' is skipped, so it
// matches.
bool matchesPattern(std::string_view name, std::string_view pattern) {
  // Windows wildcards: '*' any run, '?' one character; case-insensitive.
  if (pattern == "*" || pattern == "*.*") return true;
  std::size_t n = 0, p = 0, starP = std::string_view::npos, starN = 0;
  const auto same = [](char a, char b) { return basics::ascii_lower(a) == basics::ascii_lower(b); };
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == '?' || same(pattern[p], name[n]))) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == '*') {
      starP = p++;
      starN = n;
    } else if (starP != std::string_view::npos) {
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

// Builds the msvcrt st_mode from the owner's permissions. Executability comes from the extension,
// and the last line copies the owner bits to group and others. A writable "GAME.EXE" gives
// 0x8000|0x100|0x80|0x40 = 0x81C0, and copying 0700 down yields 0x81FF.
std::uint32_t crtMode(const struct stat& st, const std::string& name) {
  std::uint32_t mode = S_ISDIR(st.st_mode) ? 0x4000u : 0x8000u;  // _S_IFDIR, _S_IFREG
  mode |= 0x100;                                                 // _S_IREAD
  if ((st.st_mode & S_IWUSR) != 0) mode |= 0x80;                 // _S_IWRITE
  const std::string lowered = basics::ascii_lower(name);
  const auto endsWith = [&lowered](std::string_view suffix) {
    return lowered.size() >= suffix.size() &&
           lowered.compare(lowered.size() - suffix.size(), suffix.size(), suffix) == 0;
  };
  if (S_ISDIR(st.st_mode) || endsWith(".exe") || endsWith(".com") || endsWith(".bat") || endsWith(".cmd")) {
    mode |= 0x40;  // _S_IEXEC
  }
  return mode | ((mode & 0700) >> 3) | ((mode & 0700) >> 6);
}

// Registers the KERNEL32 file and volume stubs on the shared state. Each returned value is the
// Win32 result, and fail(code, value) is the failure path, with its second argument being what the
// guest sees.
void registerKernel32Files(Win32State& s) {
  const auto api = kernel32Stub(s);
  const auto fail = kernel32Failure(s);
  const auto guestPath = guestPathOf(s);

  // --- Files ------------------------------------------------------------------
  const auto hostOf = [&s](GuestAddr wide) { return s.files.hostPath(utf8FromWide(s.readWide(wide))); };
  // Yields the handle's object only when it is a file, so a handle of another kind fails like an
  // unknown one.
  const auto fileObject = [&s](std::uint32_t handle) -> std::shared_ptr<KernelObject> {
    auto object = s.object(handle);
    return object && object->kind == KernelObject::Kind::File ? object : nullptr;
  };
  // The first argument is the buffer length in characters. With guest folder "C:\GAME" the text is
  // "C:\GAME\" (8 chars): a length of 8 returns 9, the size needed with terminator, and a length
  // of 9 writes the text and returns 8.
  api("GetTempPathW", 2, [&s](NativeCall& c) {
    const std::u16string path = wideFromUtf8(s.files.guestDirectory() + "\\");
    if (c.arg(0) < path.size() + 1) return NativeResult::integer(static_cast<std::uint32_t>(path.size() + 1));
    s.writeWide(c.arg(1), path);
    return NativeResult::integer(static_cast<std::uint32_t>(path.size()));
  });
  // Same sizing contract as GetTempPathW. The optional fourth argument receives the guest address
  // of the character after the last backslash, or 0 when the path ends in one. For
  // "C:\GAME\SAVE.DAT" written at B, the last backslash is at index 7, so the file part is B+16.
  api("GetFullPathNameW", 4, [&s, guestPath, fail](NativeCall& c) {
    const std::optional<std::string> full = s.files.fullPath(guestPath(c.arg(0)));
    if (!full) return fail(error::AccessDenied);
    const std::u16string wide = wideFromUtf8(*full);
    if (c.arg(1) < wide.size() + 1) return NativeResult::integer(static_cast<std::uint32_t>(wide.size() + 1));
    s.writeWide(c.arg(2), wide);
    if (c.arg(3) != 0) {
      const std::size_t last = wide.find_last_of(u'\\');
      const bool hasName = last != std::u16string::npos && last + 1 < wide.size();
      s.writeU32(c.arg(3), hasName ? c.arg(2) + 2 * static_cast<GuestAddr>(last + 1) : 0);
    }
    return NativeResult::integer(static_cast<std::uint32_t>(wide.size()));
  });
  api("GetFileAttributesW", 1, [hostOf, fail](NativeCall& c) {
    const auto host = hostOf(c.arg(0));
    struct stat st {};
    if (!host) return fail(error::PathNotFound, kInvalidFileAttributes);
    if (::stat(host->c_str(), &st) != 0) return fail(windowsErrorFromErrno(errno), kInvalidFileAttributes);
    return NativeResult::integer(attributesOf(st));
  });
  // Maps the Win32 disposition and access to open(2) flags. The existence check happens before
  // opening, so it describes the file as it was, which the last-error value at the end depends on.
  api("CreateFileW", 7, [&s, guestPath, fail](NativeCall& c) {
    const std::string path = guestPath(c.arg(0));
    const std::uint32_t access = c.arg(1);
    const std::uint32_t disposition = c.arg(4);
    const bool backupSemantics = (c.arg(5) & 0x02000000u) != 0;
    // Counts as writing when the access includes GENERIC_WRITE, GENERIC_ALL, FILE_WRITE_DATA or
    // FILE_APPEND_DATA; any of these opens the host file read-write.
    const bool write = (access & (0x40000000u | 0x10000000u | 0x2u | 0x4u)) != 0;
    const auto host = s.files.hostPath(path);
    if (!host) return fail(error::PathNotFound, kInvalidHandle);
    struct stat st {};
    const bool exists = ::stat(host->c_str(), &st) == 0;
    int flags = write ? O_RDWR : O_RDONLY;
    switch (disposition) {
      case 1:
        flags |= O_CREAT | O_EXCL;
        break;  // CREATE_NEW
      case 2:
        flags |= O_CREAT | O_TRUNC;
        break;  // CREATE_ALWAYS
      case 3:
        break;  // OPEN_EXISTING
      case 4:
        flags |= O_CREAT;
        break;  // OPEN_ALWAYS
      case 5:
        flags |= O_TRUNC;
        break;  // TRUNCATE_EXISTING
      default:
        return fail(error::InvalidParameter, kInvalidHandle);
    }
    // A directory opens only with FILE_FLAG_BACKUP_SEMANTICS and without write access, and then
    // read-only as O_DIRECTORY, whatever the disposition asked.
    if (exists && S_ISDIR(st.st_mode)) {
      if (!backupSemantics || write) return fail(error::AccessDenied, kInvalidHandle);
      flags = O_RDONLY | O_DIRECTORY;
    }
    const GuestFiles::OpenResult opened = s.files.open(path, flags);
    if (opened.id == 0) {
      return fail(opened.error == EEXIST ? error::FileExists : windowsErrorFromErrno(opened.error), kInvalidHandle);
    }
    auto file = std::make_shared<KernelObject>(KernelObject{KernelObject::Kind::File});
    file->fileId = opened.id;
    // Success still sets the last error: ERROR_ALREADY_EXISTS when CREATE_ALWAYS or OPEN_ALWAYS
    // met an existing file, otherwise 0, as Windows callers check it after a valid handle.
    s.process.setLastError(exists && (disposition == 2 || disposition == 4) ? error::AlreadyExists : error::Success);
    return NativeResult::integer(s.addHandle(file));
  });
  // Every file handle reports FILE_TYPE_DISK.
  api("GetFileType", 1, [fileObject, fail](NativeCall& c) {
    return fileObject(c.arg(0)) ? NativeResult::integer(1) : fail(error::InvalidHandle);  // FILE_TYPE_DISK
  });
  api("GetFileSizeEx", 2, [&s, fileObject, fail](NativeCall& c) {
    const auto file = fileObject(c.arg(0));
    struct stat st {};
    if (!file || ::fstat(s.files.hostDescriptor(file->fileId), &st) != 0) return fail(error::InvalidHandle);
    s.writeU64(c.arg(1), static_cast<std::uint64_t>(st.st_size));
    return NativeResult::integer(1);
  });
  // Fills BY_HANDLE_FILE_INFORMATION: attributes at 0, creation, access and write times at 4, 12
  // and 20, volume serial at 28, size high and low at 32 and 36, link count at 40, and the inode
  // as file index high and low at 44 and 48. Creation time is taken from st_ctim.
  api("GetFileInformationByHandle", 2, [&s, fileObject, fail](NativeCall& c) {
    const auto file = fileObject(c.arg(0));
    struct stat st {};
    if (!file || ::fstat(s.files.hostDescriptor(file->fileId), &st) != 0) return fail(error::InvalidHandle);
    const GuestAddr out = c.arg(1);
    s.writeU32(out, attributesOf(st));
    s.writeU64(out + 4, fileTime(st.st_ctim));
    s.writeU64(out + 12, fileTime(st.st_atim));
    s.writeU64(out + 20, fileTime(st.st_mtim));
    s.writeU32(out + 28, kVolumeSerial);
    s.writeU32(out + 32, static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_size) >> 32));
    s.writeU32(out + 36, static_cast<std::uint32_t>(st.st_size));
    s.writeU32(out + 40, static_cast<std::uint32_t>(st.st_nlink));
    s.writeU32(out + 44, static_cast<std::uint32_t>(static_cast<std::uint64_t>(st.st_ino) >> 32));
    s.writeU32(out + 48, static_cast<std::uint32_t>(st.st_ino));
    return NativeResult::integer(1);
  });
  // Without a high-part pointer, the low argument is sign-extended, so -4 moves back 4 bytes. With
  // one, the offset is high:low, where high 1 and low 0x10 give 0x100000010, and the new high part
  // is written back through it.
  api("SetFilePointer", 4, [&s, fileObject, fail](NativeCall& c) {
    const auto file = fileObject(c.arg(0));
    if (!file) return fail(error::InvalidHandle, 0xFFFFFFFF);
    std::int64_t offset = c.signedArg(1);
    if (c.arg(2) != 0) {
      offset = static_cast<std::int64_t>((static_cast<std::uint64_t>(s.machine.readU32(c.arg(2))) << 32) | c.arg(1));
    }
    if (c.arg(3) > 2) return fail(error::InvalidParameter, 0xFFFFFFFF);
    const int whence = c.arg(3) == 0 ? SEEK_SET : c.arg(3) == 1 ? SEEK_CUR : SEEK_END;
    const std::int64_t at = s.files.seek(file->fileId, offset, whence);
    if (at < 0) return fail(131, 0xFFFFFFFF);  // ERROR_NEGATIVE_SEEK
    if (c.arg(2) != 0) s.writeU32(c.arg(2), static_cast<std::uint32_t>(static_cast<std::uint64_t>(at) >> 32));
    // Last error is cleared on success because a valid position can have low dword 0xFFFFFFFF, and
    // callers then tell success from failure by GetLastError.
    s.process.setLastError(error::Success);
    return NativeResult::integer(static_cast<std::uint32_t>(at));
  });
  // Cuts or extends the file at its current position, so it relies on an earlier SetFilePointer.
  api("SetEndOfFile", 1, [&s, fileObject, fail](NativeCall& c) {
    const auto file = fileObject(c.arg(0));
    if (!file) return fail(error::InvalidHandle);
    return s.files.truncateHere(file->fileId) ? NativeResult::integer(1) : fail(error::AccessDenied);
  });
  api("DeleteFileW", 1, [hostOf, fail](NativeCall& c) {
    const auto host = hostOf(c.arg(0));
    struct stat st {};
    if (!host) return fail(error::PathNotFound);
    // Directories are refused with ERROR_ACCESS_DENIED before unlink is tried.
    if (::stat(host->c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return fail(error::AccessDenied);
    return ::unlink(host->c_str()) == 0 ? NativeResult::integer(1) : fail(windowsErrorFromErrno(errno));
  });
  api("RemoveDirectoryW", 1, [hostOf, fail](NativeCall& c) {
    const auto host = hostOf(c.arg(0));
    if (!host) return fail(error::PathNotFound);
    if (::rmdir(host->c_str()) == 0) return NativeResult::integer(1);
    return fail(errno == ENOTDIR ? 267u : windowsErrorFromErrno(errno));  // ERROR_DIRECTORY
  });
  // Flag 0x4 (MOVEFILE_DELAY_UNTIL_REBOOT) and a null target (delete at reboot) are both rejected.
  // The checks before rename exist because POSIX rename silently replaces an existing target,
  // while Windows requires MOVEFILE_REPLACE_EXISTING and never replaces a directory.
  api("MoveFileExW", 3, [hostOf, fail](NativeCall& c) {
    const std::uint32_t flags = c.arg(2);
    if (c.arg(1) == 0 || (flags & 0x4u) != 0) return fail(error::InvalidParameter);  // no delayed moves
    const auto from = hostOf(c.arg(0));
    const auto to = hostOf(c.arg(1));
    if (!from || !to) return fail(error::PathNotFound);
    struct stat source {};
    struct stat target {};
    if (::stat(from->c_str(), &source) != 0) return fail(windowsErrorFromErrno(errno));
    if (::stat(to->c_str(), &target) == 0) {
      if ((flags & 0x1u) == 0) return fail(error::AlreadyExists);  // MOVEFILE_REPLACE_EXISTING
      if (S_ISDIR(target.st_mode) || S_ISDIR(source.st_mode)) return fail(error::AccessDenied);
    }
    return ::rename(from->c_str(), to->c_str()) == 0 ? NativeResult::integer(1) : fail(windowsErrorFromErrno(errno));
  });
  // Windows passes the new link name first and the existing file second; POSIX link takes them the
  // other way round.
  api("CreateHardLinkW", 3, [hostOf, fail](NativeCall& c) {
    const auto link = hostOf(c.arg(0));
    const auto existing = hostOf(c.arg(1));
    if (!link || !existing) return fail(error::PathNotFound);
    if (::link(existing->c_str(), link->c_str()) == 0) return NativeResult::integer(1);
    return fail(errno == EEXIST ? error::AlreadyExists : windowsErrorFromErrno(errno));
  });
  // The directory argument is not read; sizes always describe the host file system under the guest
  // folder. They come in f_frsize units: caller-available from f_bavail, total from f_blocks, and
  // free from f_bfree.
  api("GetDiskFreeSpaceExW", 4, [&s, fail](NativeCall& c) {
    struct statvfs fs {};
    if (::statvfs(s.files.root().c_str(), &fs) != 0) return fail(windowsErrorFromErrno(errno));
    const std::uint64_t unit = fs.f_frsize;
    if (c.arg(1) != 0) s.writeU64(c.arg(1), unit * fs.f_bavail);
    if (c.arg(2) != 0) s.writeU64(c.arg(2), unit * fs.f_blocks);
    if (c.arg(3) != 0) s.writeU64(c.arg(3), unit * fs.f_bfree);
    return NativeResult::integer(1);
  });
  // Reports an empty volume name, maximum component length 255 and file system "NTFS" (needs 5
  // characters with terminator). A too-small buffer fails after any earlier outputs are already
  // written.
  api("GetVolumeInformationW", 8, [&s, fail](NativeCall& c) {
    if (c.arg(1) != 0) {
      if (c.arg(2) < 1) return fail(error::InsufficientBuffer);
      s.writeWide(c.arg(1), u"");
    }
    if (c.arg(3) != 0) s.writeU32(c.arg(3), kVolumeSerial);
    if (c.arg(4) != 0) s.writeU32(c.arg(4), 255);
    if (c.arg(5) != 0) s.writeU32(c.arg(5), 0x00000003);  // case-preserved, case-sensitive search
    if (c.arg(6) != 0) {
      if (c.arg(7) < 5) return fail(error::InsufficientBuffer);
      s.writeWide(c.arg(6), u"NTFS");
    }
    return NativeResult::integer(1);
  });
  // One volume: the drive of the guest's folder.
  api("FindFirstVolumeW", 2, [&s, fail](NativeCall& c) {
    const std::u16string name = u"\\\\?\\Volume{00000000-0000-0000-0000-000000000001}\\";
    if (c.arg(1) < name.size() + 1) return fail(206, kInvalidHandle);  // ERROR_FILENAME_EXCED_RANGE
    s.writeWide(c.arg(0), name);
    return NativeResult::integer(
        s.addHandle(std::make_shared<KernelObject>(KernelObject{KernelObject::Kind::FindVolume})));
  });
  // With a single volume, a valid search handle always answers ERROR_NO_MORE_FILES.
  api("FindNextVolumeW", 3, [&s, fail](NativeCall& c) {
    const auto object = s.object(c.arg(0));
    if (!object || object->kind != KernelObject::Kind::FindVolume) return fail(error::InvalidHandle);
    return fail(error::NoMoreFiles);
  });
  api("FindVolumeClose", 1, [&s, fail](NativeCall& c) {
    const auto object = s.object(c.arg(0));
    if (!object || object->kind != KernelObject::Kind::FindVolume) return fail(error::InvalidHandle);
    s.handles.erase(c.arg(0));
    return NativeResult::integer(1);
  });
}

// Registers the msvcrt descriptor, directory and stdio stubs. Streams sit on descriptors from
// crt->fds, and descriptors sit on GuestFiles ids, so closing runs stream, then descriptor, then
// host file. fail(code, value) sets the C runtime error and returns value.
void registerMsvcrtFiles(Win32State& s) {
  const auto allocate = [&s](std::uint64_t size, std::uint32_t alignment) { return s.heapAllocate(size, alignment); };
  const auto readBytes = [&s](GuestAddr address, std::uint32_t size) { return s.readChecked(address, size); };
  const std::shared_ptr<CrtState> crt = s.crt;
  const auto api = msvcrtStub(s);
  const auto fail = msvcrtFailure(s);

  // --- Low-level I/O -----------------------------------------------------------
  const auto openFd = [&s, crt](const std::string& path, std::uint32_t flags) -> std::pair<int, int> {
    int host = (flags & kORdwr) != 0 ? O_RDWR : (flags & kOWronly) != 0 ? O_WRONLY : O_RDONLY;
    if ((flags & kOCreat) != 0) host |= O_CREAT;
    if ((flags & kOTrunc) != 0) host |= O_TRUNC;
    if ((flags & kOExcl) != 0) host |= O_EXCL;
    const GuestFiles::OpenResult opened = s.files.open(path, host);
    if (opened.id == 0) return {-1, crtErrno(opened.error)};
    // The lowest free descriptor from 3 up is used, leaving 0 to 2 for the standard streams.
    int fd = 3;
    while (crt->fds.count(fd) != 0) ++fd;
    crt->fds[fd] = CrtFd{opened.id, (flags & kOText) != 0, (flags & kOAppend) != 0, 0};
    return {fd, 0};
  };
  // Unknown descriptors return false, which callers turn into EBADF. Closing also drops any handle
  // _get_osfhandle made, so that handle dies with the descriptor.
  const auto closeFd = [&s, crt](int fd) {
    const auto it = crt->fds.find(fd);
    if (it == crt->fds.end()) return false;
    if (it->second.fileId != 0) s.files.close(it->second.fileId);
    if (it->second.osHandle != 0) s.handles.erase(it->second.osHandle);
    crt->fds.erase(it);
    return true;
  };
  // Writes to a descriptor (text mode: LF becomes CR LF); -1 on failure.
  const auto writeFd = [&s, crt](int fd, std::vector<std::uint8_t> bytes) -> std::int64_t {
    const auto it = crt->fds.find(fd);
    if (it == crt->fds.end()) return -1;
    const CrtFd& file = it->second;
    if (file.fileId == 0) {
      if (fd == 0) return -1;
      s.console.append(bytes.begin(), bytes.end());
      return static_cast<std::int64_t>(bytes.size());
    }
    const std::size_t given = bytes.size();
    if (file.text) {
      std::vector<std::uint8_t> translated;
      for (std::uint8_t b : bytes) {
        if (b == '\n') translated.push_back('\r');
        translated.push_back(b);
      }
      bytes = std::move(translated);
    }
    if (file.append) s.files.seek(file.fileId, 0, SEEK_END);
    const std::int64_t written = s.files.write(file.fileId, bytes.data(), bytes.size());
    return written == static_cast<std::int64_t>(bytes.size()) ? static_cast<std::int64_t>(given) : -1;
  };
  // Reads from a descriptor (text mode: CR LF becomes LF); -1 on failure.
  const auto readFd = [&s, crt](int fd, std::uint32_t size) -> std::optional<std::vector<std::uint8_t>> {
    const auto it = crt->fds.find(fd);
    if (it == crt->fds.end() || it->second.fileId == 0) return std::nullopt;
    std::vector<std::uint8_t> bytes(size);
    const std::int64_t got = s.files.read(it->second.fileId, bytes.data(), bytes.size());
    if (got < 0) return std::nullopt;
    bytes.resize(static_cast<std::size_t>(got));
    if (it->second.text) std::erase(bytes, std::uint8_t{'\r'});
    return bytes;
  };
  api("_wopen", 3, [&s, openFd, fail](NativeCall& c) {
    const auto [fd, error] = openFd(utf8FromWide(s.readWide(c.arg(0))), c.arg(1));
    return fd >= 0 ? NativeResult::integer(static_cast<std::uint32_t>(fd)) : fail(error, 0xFFFFFFFF);
  });
  api("_close", 1, [closeFd, fail](NativeCall& c) {
    return closeFd(c.signedArg(0)) ? NativeResult::integer(0) : fail(kEbadf, 0xFFFFFFFF);
  });
  // The buffer is checked writable before reading, so a bad pointer stops the run before the file
  // position moves. The result counts bytes after CR removal.
  api("_read", 3, [&s, readFd, fail](NativeCall& c) {
    s.machine.requireWritable(c.arg(1), c.arg(2));
    const auto bytes = readFd(c.signedArg(0), c.arg(2));
    if (!bytes) return fail(kEbadf, 0xFFFFFFFF);
    s.writeBytes(c.arg(1), *bytes);
    return NativeResult::integer(static_cast<std::uint32_t>(bytes->size()));
  });
  api("_write", 3, [readBytes, writeFd, fail](NativeCall& c) {
    const std::int64_t written = writeFd(c.signedArg(0), readBytes(c.arg(1), c.arg(2)));
    return written >= 0 ? NativeResult::integer(static_cast<std::uint32_t>(written)) : fail(kEbadf, 0xFFFFFFFF);
  });
  // Only host-backed descriptors can seek; origin 0, 1 and 2 are SEEK_SET, SEEK_CUR and SEEK_END,
  // and anything larger fails.
  const auto seekFd = [&s, crt](int fd, std::int64_t offset, std::uint32_t origin) -> std::int64_t {
    const auto it = crt->fds.find(fd);
    if (it == crt->fds.end() || it->second.fileId == 0 || origin > 2) return -1;
    return s.files.seek(it->second.fileId, offset, origin == 0 ? SEEK_SET : origin == 1 ? SEEK_CUR : SEEK_END);
  };
  // The 64-bit offset arrives as two stack slots, low then high, so the origin is the fourth slot.
  // On failure fail only sets errno, and its result is discarded so the guest receives 64-bit -1.
  api("_lseeki64", 4, [seekFd, fail](NativeCall& c) {
    const auto offset = static_cast<std::int64_t>((std::uint64_t{c.arg(2)} << 32) | c.arg(1));
    const std::int64_t at = seekFd(c.signedArg(0), offset, c.arg(3));
    if (at < 0) {
      fail(kEinval, 0);
      return NativeResult::integer64(~std::uint64_t{0});
    }
    return NativeResult::integer64(static_cast<std::uint64_t>(at));
  });
  // Reads the position by seeking 0 bytes from the current one.
  api("_telli64", 1, [seekFd, fail](NativeCall& c) {
    const std::int64_t at = seekFd(c.signedArg(0), 0, 1);
    if (at < 0) {
      fail(kEbadf, 0);
      return NativeResult::integer64(~std::uint64_t{0});
    }
    return NativeResult::integer64(static_cast<std::uint64_t>(at));
  });
  // struct _stat64: dev, ino(16), mode(16), nlink(16), uid(16), gid(16),
  // rdev, size(64, at 24), atime, mtime, ctime (64-bit); 56 bytes.
  const auto writeStat = [&s](GuestAddr out, const struct stat& st, const std::string& name) {
    // Fields not written stay zero: inode, uid, gid and the padding at 14 and 20. Times are whole
    // seconds.
    std::vector<std::uint8_t> record(56, 0);
    const auto put = [&record](std::size_t at, std::uint64_t value, int bytes) {
      for (int i = 0; i < bytes; ++i)
        record[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    };
    // Drive index 2 means C: (0 is A:), and the same value goes into st_rdev at 16. st_nlink is
    // always 1.
    put(0, 2, 4);  // drive C:
    put(6, crtMode(st, name), 2);
    put(8, 1, 2);
    put(16, 2, 4);
    put(24, static_cast<std::uint64_t>(st.st_size), 8);
    put(32, static_cast<std::uint64_t>(st.st_atim.tv_sec), 8);
    put(40, static_cast<std::uint64_t>(st.st_mtim.tv_sec), 8);
    put(48, static_cast<std::uint64_t>(st.st_ctim.tv_sec), 8);
    s.writeBytes(out, record);
  };
  api("_fstat64", 2, [&s, crt, writeStat, fail](NativeCall& c) {
    const auto it = crt->fds.find(c.signedArg(0));
    if (it == crt->fds.end()) return fail(kEbadf, 0xFFFFFFFF);
    struct stat st {};
    // Console descriptors get a zeroed record whose mode field at offset 6 is then overwritten to
    // 0x21B6, a character device.
    if (it->second.fileId == 0) {
      writeStat(c.arg(1), st, "");
      s.machine.writeU16(c.arg(1) + 6, 0x2000 | 0x1B6);  // _S_IFCHR, read and write for all
      return NativeResult::integer(0);
    }
    if (::fstat(s.files.hostDescriptor(it->second.fileId), &st) != 0) return fail(crtErrno(errno), 0xFFFFFFFF);
    writeStat(c.arg(1), st, s.files.pathOf(it->second.fileId).value_or(""));
    return NativeResult::integer(0);
  });
  // Any lookup failure, including a path outside the guest folder, reports ENOENT.
  api("_wstat64", 2, [&s, writeStat, fail](NativeCall& c) {
    const std::string path = utf8FromWide(s.readWide(c.arg(0)));
    const auto host = s.files.hostPath(path);
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0) return fail(kEnoent, 0xFFFFFFFF);
    writeStat(c.arg(1), st, path);
    return NativeResult::integer(0);
  });
  // The handle is created once per descriptor and then reused, so repeated calls return the same
  // value until _close erases it.
  api("_get_osfhandle", 1, [&s, crt, fail](NativeCall& c) {
    const auto it = crt->fds.find(c.signedArg(0));
    if (it == crt->fds.end()) return fail(kEbadf, 0xFFFFFFFF);
    if (it->second.osHandle == 0) {
      auto object = std::make_shared<KernelObject>(KernelObject{KernelObject::Kind::File});
      object->fileId = it->second.fileId;
      // The descriptor owns the file; the handle only shares it.
      it->second.osHandle = s.addHandle(object);
    }
    return NativeResult::integer(it->second.osHandle);
  });
  // Bit 0x80 (_S_IWRITE) adds owner write; without it every write bit is cleared. The 07777 mask
  // drops file-type bits that chmod does not take.
  api("_wchmod", 2, [&s, fail](NativeCall& c) {
    const auto host = s.files.hostPath(utf8FromWide(s.readWide(c.arg(0))));
    struct stat st {};
    if (!host || ::stat(host->c_str(), &st) != 0) return fail(kEnoent, 0xFFFFFFFF);
    const mode_t mode = (c.arg(1) & 0x80) != 0 ? (st.st_mode | S_IWUSR) : (st.st_mode & ~mode_t{0222});
    return ::chmod(host->c_str(), mode & 07777) == 0 ? NativeResult::integer(0) : fail(crtErrno(errno), 0xFFFFFFFF);
  });
  api("_wmkdir", 1, [&s, fail](NativeCall& c) {
    const auto host = s.files.hostPath(utf8FromWide(s.readWide(c.arg(0))));
    if (!host) return fail(kEnoent, 0xFFFFFFFF);
    return ::mkdir(host->c_str(), 0755) == 0 ? NativeResult::integer(0) : fail(crtErrno(errno), 0xFFFFFFFF);
  });
  // Handles the getcwd contract: a null buffer allocates max(size, needed) wide characters, and a
  // given buffer smaller than needed fails with ERANGE. _wgetcwd(NULL, 0) with "C:\GAME" needs 8
  // characters and allocates 16 bytes.
  const auto returnWide = [&s, allocate, fail](GuestAddr buffer, std::uint32_t size, const std::u16string& text) {
    const std::uint32_t needed = static_cast<std::uint32_t>(text.size() + 1);
    if (buffer == 0) {
      buffer = allocate(2 * std::uint64_t{std::max(size, needed)}, 16);
      if (buffer == 0) return fail(kEnomem, 0);
    } else if (size < needed) {
      return fail(kErange, 0);
    }
    s.writeWide(buffer, text);
    return NativeResult::integer(buffer);
  };
  api("_wgetcwd", 2, [&s, returnWide](NativeCall& c) {
    return returnWide(c.arg(0), c.arg(1), wideFromUtf8(s.files.guestDirectory()));
  });
  // With a null buffer the size is 260 (MAX_PATH), so the allocation holds at least that many
  // characters; with a buffer, the third argument is its length.
  api("_wfullpath", 3, [&s, returnWide, fail](NativeCall& c) {
    const std::optional<std::string> full = s.files.fullPath(utf8FromWide(s.readWide(c.arg(1))));
    if (!full) return fail(kEnoent, 0);
    return returnWide(c.arg(0), c.arg(0) == 0 ? 260 : c.arg(2), wideFromUtf8(*full));
  });
  // A null time record sets both times to now. Otherwise each 32-bit field is read signed, so
  // values before 1970 stay negative.
  api("_wutime", 2, [&s, fail](NativeCall& c) {
    const auto host = s.files.hostPath(utf8FromWide(s.readWide(c.arg(0))));
    if (!host) return fail(kEnoent, 0xFFFFFFFF);
    struct timespec times[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    if (c.arg(1) != 0) {  // struct _utimbuf with 32-bit times: access, modification
      times[0] = {static_cast<std::int32_t>(s.machine.readU32(c.arg(1))), 0};
      times[1] = {static_cast<std::int32_t>(s.machine.readU32(c.arg(1) + 4)), 0};
    }
    return ::utimensat(AT_FDCWD, host->c_str(), times, 0) == 0 ? NativeResult::integer(0)
                                                               : fail(crtErrno(errno), 0xFFFFFFFF);
  });
  // struct _wfinddata32_t: attrib, create, access, write (32-bit times),
  // size (32-bit), name[260] (UTF-16); 540 bytes.
  const auto writeFindData = [&s](GuestAddr out, const std::filesystem::directory_entry& entry) {
    struct stat st {};
    ::stat(entry.path().c_str(), &st);
    const std::array<std::uint32_t, 5> head{
        S_ISDIR(st.st_mode) ? 0x10u : 0x20u, static_cast<std::uint32_t>(st.st_ctim.tv_sec),
        static_cast<std::uint32_t>(st.st_atim.tv_sec), static_cast<std::uint32_t>(st.st_mtim.tv_sec),
        static_cast<std::uint32_t>(st.st_size)};
    for (std::size_t i = 0; i < head.size(); ++i) s.writeU32(out + static_cast<GuestAddr>(4 * i), head[i]);
    std::u16string name = wideFromUtf8(entry.path().filename().string());
    if (name.size() > 259) name.resize(259);
    s.writeWide(out + 20, name);
  };
  // The pattern is split at its last separator: "saves\*.dat" searches "saves\" for "*.dat", and a
  // bare "*.dat" searches ".". All matches are gathered and sorted at once, so the listing is a
  // snapshot in path order. It holds only what directory_iterator yields, which excludes "." and
  // "..".
  api("_wfindfirst", 2, [&s, crt, writeFindData, fail](NativeCall& c) {
    const std::string pattern = utf8FromWide(s.readWide(c.arg(0)));
    const std::size_t cut = pattern.find_last_of("\\/");
    const std::string folder = cut == std::string::npos ? "." : pattern.substr(0, cut + 1);
    const std::string names = cut == std::string::npos ? pattern : pattern.substr(cut + 1);
    const auto host = s.files.hostPath(folder);
    std::error_code error;
    if (!host || !std::filesystem::is_directory(*host, error)) return fail(kEnoent, 0xFFFFFFFF);
    FindSearch search;
    for (const auto& entry : std::filesystem::directory_iterator(*host, error)) {
      if (matchesPattern(entry.path().filename().string(), names)) search.entries.push_back(entry);
    }
    std::sort(search.entries.begin(), search.entries.end());
    if (search.entries.empty()) return fail(kEnoent, 0xFFFFFFFF);
    writeFindData(c.arg(1), search.entries[0]);
    search.next = 1;
    // Search handles come from a counter, so one is never reused while the process runs.
    const std::int32_t handle = crt->nextSearch++;
    crt->searches[handle] = std::move(search);
    return NativeResult::integer(static_cast<std::uint32_t>(handle));
  });
  api("_wfindnext", 2, [crt, writeFindData, fail](NativeCall& c) {
    const auto it = crt->searches.find(c.signedArg(0));
    if (it == crt->searches.end()) return fail(kEinval, 0xFFFFFFFF);
    // Running past the last entry reports ENOENT but keeps the search open until _findclose.
    if (it->second.next >= it->second.entries.size()) return fail(kEnoent, 0xFFFFFFFF);
    writeFindData(c.arg(1), it->second.entries[it->second.next++]);
    return NativeResult::integer(0);
  });
  api("_findclose", 1, [crt, fail](NativeCall& c) {
    return crt->searches.erase(c.signedArg(0)) != 0 ? NativeResult::integer(0) : fail(kEinval, 0xFFFFFFFF);
  });

  // --- Streams -------------------------------------------------------------------
  const auto stream = [crt](GuestAddr file) -> CrtStream& {
    const auto it = crt->streams.find(file);
    if (it == crt->streams.end()) throw EmulationError("stdio call on a FILE the runtime never opened");
    return it->second;
  };
  // Allocates a zeroed FILE record, stores the descriptor at kFileDescriptorOffset and the flag
  // word at kFileFlagOffset, and registers it by address. Returns 0 when allocation fails.
  const auto makeStream = [&s, crt](int fd) -> GuestAddr {
    const GuestAddr file = s.allocateZeroed(kFileRecordSize);
    if (file == 0) return 0;
    s.machine.writeU32(file + kFileDescriptorOffset, static_cast<std::uint32_t>(fd));
    s.machine.writeU32(file + kFileFlagOffset, 0x3);  // _IOREAD | _IOWRT, as the mode allows
    crt->streams[file] = CrtStream{fd};
    return file;
  };
  // fopen's mode: r, w, a, each with an optional '+', then 'b' or 't'.
  const auto modeFlags = [](const std::string& mode) -> std::optional<std::uint32_t> {
    if (mode.empty()) return std::nullopt;
    std::uint32_t flags = 0;
    switch (mode[0]) {
      case 'r':
        break;
      case 'w':
        flags = kOWronly | kOCreat | kOTrunc;
        break;
      case 'a':
        flags = kOWronly | kOCreat | kOAppend;
        break;
      default:
        return std::nullopt;
    }
    bool text = true;
    for (char ch : mode.substr(1)) {
      if (ch == '+')
        flags = (flags & ~kOWronly) | kORdwr;
      else if (ch == 'b')
        text = false;
      else if (ch == 't')
        text = true;
      else if (ch != ' ' && ch != 'c' && ch != 'n' && ch != 'S' && ch != 'R' && ch != 'T' && ch != 'D')
        return std::nullopt;
    }
    return text ? flags | kOText : flags;
  };
  // If the FILE record cannot be allocated, the descriptor just opened is closed again before
  // ENOMEM is reported.
  const auto openStream = [openFd, makeStream, modeFlags, fail, closeFd](const std::string& path,
                                                                         const std::string& mode) {
    const std::optional<std::uint32_t> flags = modeFlags(mode);
    if (!flags) return fail(kEinval, 0);
    const auto [fd, error] = openFd(path, *flags);
    if (fd < 0) return fail(error, 0);
    const GuestAddr file = makeStream(fd);
    if (file == 0) {
      closeFd(fd);
      return fail(kEnomem, 0);
    }
    return NativeResult::integer(file);
  };
  api("fopen", 2,
      [&s, openStream](NativeCall& c) { return openStream(s.readString(c.arg(0)), s.readString(c.arg(1))); });
  api("_wfopen", 2, [&s, openStream](NativeCall& c) {
    return openStream(utf8FromWide(s.readWide(c.arg(0))), utf8FromWide(s.readWide(c.arg(1))));
  });
  // The mode argument is not read; the stream shares the existing descriptor, so fclose later
  // closes that descriptor too.
  api("_fdopen", 2, [&s, crt, makeStream, fail](NativeCall& c) {
    if (crt->fds.count(c.signedArg(0)) == 0) return fail(kEbadf, 0);
    static_cast<void>(s);
    const GuestAddr file = makeStream(c.signedArg(0));
    return file != 0 ? NativeResult::integer(file) : fail(kEnomem, 0);
  });
  // The stream entry is dropped before its descriptor is closed. The record is heap-freed unless
  // it is one of the three records starting at s.iob, which stay put.
  api("fclose", 1, [&s, crt, stream, closeFd, fail](NativeCall& c) {
    if (c.arg(0) == 0) return fail(kEinval, 0xFFFFFFFF);
    const int fd = stream(c.arg(0)).fd;
    crt->streams.erase(c.arg(0));
    const bool closed = closeFd(fd);
    if (c.arg(0) < s.iob || c.arg(0) >= s.iob + 3 * kFileRecordSize) s.process.heapFree(c.arg(0));
    return closed ? NativeResult::integer(0) : fail(kEbadf, 0xFFFFFFFF);
  });
  // The 64-bit product keeps a large size*count from wrapping. The loop keeps reading because text
  // mode can return short chunks; an empty read sets eof and a failure sets error. Whole elements
  // are returned: size 4, count 3 and 10 bytes available give 2.
  api("fread", 4, [&s, stream, readFd](NativeCall& c) {
    CrtStream& file = stream(c.arg(3));
    const std::uint64_t total = std::uint64_t{c.arg(1)} * c.arg(2);
    if (total == 0) return NativeResult::integer(0);
    if (total > 0x7FFFFFFF) throw EmulationError("fread of more than 2 GiB");
    s.machine.requireWritable(c.arg(0), static_cast<std::uint32_t>(total));
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < total) {
      const auto got = readFd(file.fd, static_cast<std::uint32_t>(total - bytes.size()));
      if (!got) {
        file.error = true;
        break;
      }
      if (got->empty()) {
        file.eof = true;
        break;
      }
      bytes.insert(bytes.end(), got->begin(), got->end());
    }
    s.writeBytes(c.arg(0), bytes);
    return NativeResult::integer(static_cast<std::uint32_t>(bytes.size() / c.arg(1)));
  });
  // Writes are all or nothing: success returns the full element count, and failure sets the error
  // flag and returns 0.
  api("fwrite", 4, [stream, readBytes, writeFd](NativeCall& c) {
    CrtStream& file = stream(c.arg(3));
    const std::uint64_t total = std::uint64_t{c.arg(1)} * c.arg(2);
    if (total == 0) return NativeResult::integer(0);
    if (total > 0x7FFFFFFF) throw EmulationError("fwrite of more than 2 GiB");
    if (writeFd(file.fd, readBytes(c.arg(0), static_cast<std::uint32_t>(total))) < 0) {
      file.error = true;
      return NativeResult::integer(0);
    }
    return NativeResult::integer(c.arg(2));
  });
  // A null stream means all streams; since writes go straight through, there is nothing to flush
  // and only a non-null stream is checked.
  api("fflush", 1, [stream](NativeCall& c) {
    if (c.arg(0) != 0) stream(c.arg(0));  // unbuffered: nothing waits
    return NativeResult::integer(0);
  });
  api("setvbuf", 4, [stream](NativeCall& c) {
    stream(c.arg(0));
    return NativeResult::integer(0);
  });
  api("_fileno", 1,
      [stream](NativeCall& c) { return NativeResult::integer(static_cast<std::uint32_t>(stream(c.arg(0)).fd)); });
  // The character is truncated to one byte, and the return is that byte unsigned, so 0x141 writes
  // and returns 0x41. EOF (-1) means failure.
  api("fputc", 2, [stream, writeFd](NativeCall& c) {
    CrtStream& file = stream(c.arg(1));
    if (writeFd(file.fd, {static_cast<std::uint8_t>(c.arg(0))}) < 0) {
      file.error = true;
      return NativeResult::integer(0xFFFFFFFF);
    }
    return NativeResult::integer(c.arg(0) & 0xFF);
  });
  // Returns the text length before newline translation, or EOF with the stream's error flag set.
  const auto writeText = [stream, writeFd](GuestAddr file, const std::string& text) {
    CrtStream& target = stream(file);
    if (writeFd(target.fd, std::vector<std::uint8_t>(text.begin(), text.end())) < 0) {
      target.error = true;
      return NativeResult::integer(0xFFFFFFFF);
    }
    return NativeResult::integer(static_cast<std::uint32_t>(text.size()));
  };
  // fputs maps writeText's byte count to 0; EOF passes through unchanged.
  api("fputs", 2, [&s, writeText](NativeCall& c) {
    const NativeResult result = writeText(c.arg(1), s.readString(c.arg(0)));
    return result.eax == 0xFFFFFFFF ? result : NativeResult::integer(0);
  });
  // Variadic: the format's arguments follow the fixed ones on the stack.
  api("printf", 1, [&s, writeText](NativeCall& c) {
    // printf targets stdout, the second record at s.iob, and the format's arguments start in the
    // stack slot right after the format pointer.
    GuestPrintfArguments args(s, c.stackArgAddress(1));
    return writeText(s.iob + kFileRecordSize, formatPrintf(s.readString(c.arg(0)), args));
  });
  api("fprintf", 2, [&s, writeText](NativeCall& c) {
    GuestPrintfArguments args(s, c.stackArgAddress(2));
    return writeText(c.arg(0), formatPrintf(s.readString(c.arg(1)), args));
  });
  api("vfprintf", 3, [&s, writeText](NativeCall& c) {
    // The va_list is a guest pointer to the first argument slot, so reading starts there instead
    // of on the stack.
    GuestPrintfArguments args(s, c.arg(2));
    return writeText(c.arg(0), formatPrintf(s.readString(c.arg(1)), args));
  });
}

}  // namespace

// Registers both the KERNEL32 and the msvcrt file stubs on the shared state.
void registerFiles(Win32State& s) {
  registerKernel32Files(s);
  registerMsvcrtFiles(s);
}

}  // namespace povcam::emu
