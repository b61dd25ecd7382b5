#pragma once

// Whether a file's data still waits in memory to be written to its disk, read from the flags of its cached
// pages (/proc/self/pagemap and /proc/kpageflags, which only root may read). A write that must be on disk
// before something else happens (the original of a move removed) shows here: its pages are clean.

#include <QFile>
#include <QString>

#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fixtures {

// True when a page of the regular file at `path` is dirty or under writeback; none when the flags cannot be
// read (not root) or the file is empty. Only a file on a disk's file system says anything: a tmpfs keeps
// its pages dirty for good.
inline std::optional<bool> hasUnwrittenPages(const QString& path) {
    constexpr std::uint64_t present = 1ULL << 63;
    constexpr std::uint64_t frameMask = (1ULL << 55) - 1;
    constexpr std::uint64_t dirty = 1ULL << 4;
    constexpr std::uint64_t writeback = 1ULL << 8;
    const long page = ::sysconf(_SC_PAGESIZE);
    const int file = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    struct stat st {};
    void* map = MAP_FAILED;
    if (::fstat(file, &st) == 0 && st.st_size > 0)
        map = ::mmap(nullptr, std::size_t(st.st_size), PROT_READ, MAP_SHARED, file, 0);
    ::close(file);
    if (map == MAP_FAILED)
        return std::nullopt;
    const int pagemap = ::open("/proc/self/pagemap", O_RDONLY | O_CLOEXEC);
    const int flags = ::open("/proc/kpageflags", O_RDONLY | O_CLOEXEC);
    std::optional<bool> unwritten;
    if (pagemap >= 0 && flags >= 0) {
        unwritten = false;
        const auto* bytes = static_cast<const volatile char*>(map);
        for (off_t at = 0; at < st.st_size && unwritten == false; at += page) {
            (void)bytes[at]; // maps the cached page
            std::uint64_t entry = 0;
            const off_t slot = off_t((reinterpret_cast<std::uintptr_t>(map) + std::uintptr_t(at)) / page) * 8;
            if (::pread(pagemap, &entry, sizeof entry, slot) != sizeof entry || !(entry & present) ||
                (entry & frameMask) == 0) {
                unwritten.reset(); // frame numbers read as 0 for anyone but root
                break;
            }
            std::uint64_t pageFlags = 0;
            if (::pread(flags, &pageFlags, sizeof pageFlags, off_t((entry & frameMask) * 8)) !=
                sizeof pageFlags) {
                unwritten.reset();
                break;
            }
            unwritten = (pageFlags & (dirty | writeback)) != 0;
        }
    }
    if (pagemap >= 0)
        ::close(pagemap);
    if (flags >= 0)
        ::close(flags);
    ::munmap(map, std::size_t(st.st_size));
    return unwritten;
}

} // namespace fixtures
