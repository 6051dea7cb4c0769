// SPDX-License-Identifier: MIT
// The platform layer's WebAssembly variant (emscripten: a browser page, or a
// command under Node). Files, folders and the temporary files go through
// emscripten's file system: in memory in the page, the real files of the
// current folder under Node. What the host lacks is supplied here, and error
// numbers are told as Linux tells them, so a report, its text and the exit
// code are those of the native build.

#include "platform/platform.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/types.h>

namespace {

struct LinuxError {
  int host;          // the number emscripten's C library sets errno to
  int linux;         // Linux's number for the same error
  const char* text;  // the text the GNU C library gives for it
};

// Every error emscripten's C library knows, by name.
constexpr LinuxError linuxErrors[] = {
    {EPERM, 1, "Operation not permitted"},
    {ENOENT, 2, "No such file or directory"},
    {ESRCH, 3, "No such process"},
    {EINTR, 4, "Interrupted system call"},
    {EIO, 5, "Input/output error"},
    {ENXIO, 6, "No such device or address"},
    {E2BIG, 7, "Argument list too long"},
    {ENOEXEC, 8, "Exec format error"},
    {EBADF, 9, "Bad file descriptor"},
    {ECHILD, 10, "No child processes"},
    {EAGAIN, 11, "Resource temporarily unavailable"},
    {ENOMEM, 12, "Cannot allocate memory"},
    {EACCES, 13, "Permission denied"},
    {EFAULT, 14, "Bad address"},
    {EBUSY, 16, "Device or resource busy"},
    {EEXIST, 17, "File exists"},
    {EXDEV, 18, "Invalid cross-device link"},
    {ENODEV, 19, "No such device"},
    {ENOTDIR, 20, "Not a directory"},
    {EISDIR, 21, "Is a directory"},
    {EINVAL, 22, "Invalid argument"},
    {ENFILE, 23, "Too many open files in system"},
    {EMFILE, 24, "Too many open files"},
    {ENOTTY, 25, "Inappropriate ioctl for device"},
    {ETXTBSY, 26, "Text file busy"},
    {EFBIG, 27, "File too large"},
    {ENOSPC, 28, "No space left on device"},
    {ESPIPE, 29, "Illegal seek"},
    {EROFS, 30, "Read-only file system"},
    {EMLINK, 31, "Too many links"},
    {EPIPE, 32, "Broken pipe"},
    {EDOM, 33, "Numerical argument out of domain"},
    {ERANGE, 34, "Numerical result out of range"},
    {EDEADLK, 35, "Resource deadlock avoided"},
    {ENAMETOOLONG, 36, "File name too long"},
    {ENOLCK, 37, "No locks available"},
    {ENOSYS, 38, "Function not implemented"},
    {ENOTEMPTY, 39, "Directory not empty"},
    {ELOOP, 40, "Too many levels of symbolic links"},
    {ENOMSG, 42, "No message of desired type"},
    {EIDRM, 43, "Identifier removed"},
    {ENOLINK, 67, "Link has been severed"},
    {EPROTO, 71, "Protocol error"},
    {EMULTIHOP, 72, "Multihop attempted"},
    {EBADMSG, 74, "Bad message"},
    {EOVERFLOW, 75, "Value too large for defined data type"},
    {EILSEQ, 84, "Invalid or incomplete multibyte or wide character"},
    {ENOTSOCK, 88, "Socket operation on non-socket"},
    {EDESTADDRREQ, 89, "Destination address required"},
    {EMSGSIZE, 90, "Message too long"},
    {EPROTOTYPE, 91, "Protocol wrong type for socket"},
    {ENOPROTOOPT, 92, "Protocol not available"},
    {EPROTONOSUPPORT, 93, "Protocol not supported"},
    {EAFNOSUPPORT, 97, "Address family not supported by protocol"},
    {EADDRINUSE, 98, "Address already in use"},
    {EADDRNOTAVAIL, 99, "Cannot assign requested address"},
    {ENETDOWN, 100, "Network is down"},
    {ENETUNREACH, 101, "Network is unreachable"},
    {ENETRESET, 102, "Network dropped connection on reset"},
    {ECONNABORTED, 103, "Software caused connection abort"},
    {ECONNRESET, 104, "Connection reset by peer"},
    {ENOBUFS, 105, "No buffer space available"},
    {EISCONN, 106, "Transport endpoint is already connected"},
    {ENOTCONN, 107, "Transport endpoint is not connected"},
    {ETIMEDOUT, 110, "Connection timed out"},
    {ECONNREFUSED, 111, "Connection refused"},
    {EHOSTUNREACH, 113, "No route to host"},
    {EALREADY, 114, "Operation already in progress"},
    {EINPROGRESS, 115, "Operation now in progress"},
    {ESTALE, 116, "Stale file handle"},
    {EDQUOT, 122, "Disk quota exceeded"},
    {ECANCELED, 125, "Operation canceled"},
    {EOWNERDEAD, 130, "Owner died"},
    {ENOTRECOVERABLE, 131, "State not recoverable"},
    {ENOSTR, 60, "Device not a stream"},
    {EBFONT, 59, "Bad font file format"},
    {EBADSLT, 57, "Invalid slot"},
    {EBADRQC, 56, "Invalid request code"},
    {ENOANO, 55, "No anode"},
    {ENOTBLK, 15, "Block device required"},
    {ECHRNG, 44, "Channel number out of range"},
    {EL3HLT, 46, "Level 3 halted"},
    {EL3RST, 47, "Level 3 reset"},
    {ELNRNG, 48, "Link number out of range"},
    {EUNATCH, 49, "Protocol driver not attached"},
    {ENOCSI, 50, "No CSI structure available"},
    {EL2HLT, 51, "Level 2 halted"},
    {EBADE, 52, "Invalid exchange"},
    {EBADR, 53, "Invalid request descriptor"},
    {EXFULL, 54, "Exchange full"},
    {ENODATA, 61, "No data available"},
    {ETIME, 62, "Timer expired"},
    {ENOSR, 63, "Out of streams resources"},
    {ENONET, 64, "Machine is not on the network"},
    {ENOPKG, 65, "Package not installed"},
    {EREMOTE, 66, "Object is remote"},
    {EADV, 68, "Advertise error"},
    {ESRMNT, 69, "Srmount error"},
    {ECOMM, 70, "Communication error on send"},
    {EDOTDOT, 73, "RFS specific error"},
    {ENOTUNIQ, 76, "Name not unique on network"},
    {EBADFD, 77, "File descriptor in bad state"},
    {EREMCHG, 78, "Remote address changed"},
    {ELIBACC, 79, "Can not access a needed shared library"},
    {ELIBBAD, 80, "Accessing a corrupted shared library"},
    {ELIBSCN, 81, ".lib section in a.out corrupted"},
    {ELIBMAX, 82, "Attempting to link in too many shared libraries"},
    {ELIBEXEC, 83, "Cannot exec a shared library directly"},
    {ERESTART, 85, "Interrupted system call should be restarted"},
    {ESTRPIPE, 86, "Streams pipe error"},
    {EUSERS, 87, "Too many users"},
    {ESOCKTNOSUPPORT, 94, "Socket type not supported"},
    {EOPNOTSUPP, 95, "Operation not supported"},
    {EPFNOSUPPORT, 96, "Protocol family not supported"},
    {ESHUTDOWN, 108, "Cannot send after transport endpoint shutdown"},
    {ETOOMANYREFS, 109, "Too many references: cannot splice"},
    {EHOSTDOWN, 112, "Host is down"},
    {EUCLEAN, 117, "Structure needs cleaning"},
    {ENOTNAM, 118, "Not a XENIX named type file"},
    {ENAVAIL, 119, "No XENIX semaphores available"},
    {EISNAM, 120, "Is a named type file"},
    {EREMOTEIO, 121, "Remote I/O error"},
    {ENOMEDIUM, 123, "No medium found"},
    {EMEDIUMTYPE, 124, "Wrong medium type"},
    {ENOKEY, 126, "Required key not available"},
    {EKEYEXPIRED, 127, "Key has expired"},
    {EKEYREVOKED, 128, "Key has been revoked"},
    {EKEYREJECTED, 129, "Key was rejected by service"},
    {ERFKILL, 132, "Operation not possible due to RF-kill"},
    {EL2NSYNC, 45, "Level 2 not synchronized"},
    {EWOULDBLOCK, 11, "Resource temporarily unavailable"},
    {EDEADLOCK, 35, "Resource deadlock avoided"},
    {ENOTSUP, 95, "Operation not supported"},
    {EHWPOISON, 133, "Memory page has hardware error"},
};

}  // namespace

int linuxErrorNumber(int hostErrorNumber) {
  for (const LinuxError& error : linuxErrors)
    if (error.host == hostErrorNumber)
      return error.linux;
  return hostErrorNumber;
}

std::string linuxErrorText(int linuxErrorNumber) {
  for (const LinuxError& error : linuxErrors)
    if (error.linux == linuxErrorNumber)
      return error.text;
  return "Unknown error " + std::to_string(linuxErrorNumber);
}

// The in-memory and Node file systems reserve nothing ahead: the output then
// grows as it is written, as on a file system without the call.
extern "C" int fallocate(int, int, off_t, off_t) {
  errno = EOPNOTSUPP;
  return -1;
}

// No source of random bytes: the temporary output's name then comes from the
// clock and the process, as on a host without the call.
extern "C" ssize_t getrandom(void*, std::size_t, unsigned int) {
  errno = ENOSYS;
  return -1;
}

// No child processes on this host (fork fails first), so nothing for a
// parent's death to signal.
extern "C" int prctl(int, ...) {
  errno = EINVAL;
  return -1;
}
