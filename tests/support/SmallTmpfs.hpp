#pragma once

#include "tests/support/TestSupport.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <sys/mount.h>
#include <sys/statvfs.h>

namespace lctest {

// A small tmpfs of the test's own, mounted in its home folder and made the
// application's home while alive: a real disk that fills, as ENOSPC.
// Mounting needs root; `mounted()` says whether it could.
class SmallTmpfs {
public:
    explicit SmallTmpfs(std::size_t kilobytes)
        : m_folder(testHome() / "small-disk")
    {
        std::filesystem::create_directories(m_folder);
        const std::string options = "size=" + std::to_string(kilobytes) + "k,mode=0755";
        if (::mount("tmpfs", m_folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
            m_why = std::strerror(errno);
            return;
        }
        m_mounted = true;
        if (const char* home = std::getenv("LENSCREST_HOME"))
            m_previousHome = home;
        ::setenv("LENSCREST_HOME", m_folder.c_str(), 1);
    }
    ~SmallTmpfs()
    {
        if (!m_mounted)
            return;
        if (m_previousHome)
            ::setenv("LENSCREST_HOME", m_previousHome->c_str(), 1);
        else
            ::unsetenv("LENSCREST_HOME");
        ::umount2(m_folder.c_str(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    bool mounted() const { return m_mounted; }
    const std::string& whyNotMounted() const { return m_why; }
    const std::filesystem::path& folder() const { return m_folder; }

    std::size_t freeBytes() const
    {
        struct statvfs status { };
        ::statvfs(m_folder.c_str(), &status);
        return std::size_t(status.f_bavail) * status.f_frsize;
    }
    // Fills the disk until about `bytes` are left free.
    void leaveFree(std::size_t bytes)
    {
        const auto now = freeBytes();
        if (now <= bytes)
            return;
        std::ofstream filler(m_folder / "filler", std::ios::binary | std::ios::app);
        const std::vector<char> block(now - bytes, 'x');
        filler.write(block.data(), std::streamsize(block.size()));
    }

private:
    std::filesystem::path m_folder;
    bool m_mounted { false };
    std::string m_why;
    std::optional<std::string> m_previousHome;
};

}
