/*
 * Tests HomeLock across processes. A Holder forks a process that takes the lock on a home and
 * reports over a pipe, so the test process can then try the same home and see it refused. Killing
 * the holder must free the home even while a child it forked still runs. Lock files that are
 * links, FIFOs or folders, and homes that cannot be created, must be refused with a one-line error
 * naming the home.
 */
#include "platform/core/HomeLock.hpp"

#include "tests/support/TestSupport.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// A process of its own that takes the lock on `home` (and, when asked,
// forks a child that outlives it), says so on a pipe, then waits to be
// killed: record locks belong to processes, so this one cannot stand in.
struct Holder {
    // Process id of the holder, or -1 once it has ended or if it never got the lock.
    pid_t pid { -1 };
    // The holder's own child when one was asked for; 0 or less when none was forked.
    pid_t child { -1 };

    Holder(const fs::path& home, bool forkAChild)
    {
        int ends[2];
        if (::pipe(ends) != 0)
            return;
        pid = ::fork();
        // In the forked process the parent's read end is closed and the lock is taken. The reply
        // then carries this pid (0 when the lock failed) and the forked child's pid.
        if (pid == 0) {
            ::close(ends[0]);
            auto lock = plat::HomeLock::take(home, nullptr);
            pid_t forked = 0;
            if (lock && forkAChild) {
                forked = ::fork();
                if (forked == 0) {
                    for (;;)
                        ::pause();
                }
            }
            const pid_t said[2] = { lock ? ::getpid() : 0, forked };
            // _exit leaves without running the exit handlers copied from the test process.
            if (::write(ends[1], said, sizeof said) != sizeof said)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ends[1]);
        pid_t said[2] = { 0, 0 };
        if (::read(ends[0], said, sizeof said) != sizeof said)
            said[0] = 0;
        ::close(ends[0]);
        // No lock was taken, so the holder is killed and reaped and holds() turns false.
        if (!said[0])
            end();
        child = said[1];
    }
    bool holds() const { return pid > 0; }
    // waitpid makes sure the process is gone, and its locks with it, before end returns; setting
    // pid to -1 makes later calls do nothing.
    void end()
    {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~Holder()
    {
        end();
        // The child belongs to the holder, not to this process, so it is only killed and not
        // reaped.
        if (child > 0)
            ::kill(child, SIGKILL);
    }
};

}

TEST(HomeLock, ASecondTakerIsToldTheHomeIsInUseUntilTheHolderIsKilled)
{
    const fs::path home = lctest::testHome() / "not yet made" / "home";
    Holder holder(home, false);
    ASSERT_TRUE(holder.holds());
    EXPECT_TRUE(fs::is_directory(home)) << "the first run makes its home";
    EXPECT_TRUE(fs::is_regular_file(home / plat::HomeLock::kFileName));

    std::string error;
    EXPECT_EQ(plat::HomeLock::take(home, &error), nullptr);
    // The message names the home and the holder's pid, all on one line.
    EXPECT_EQ(error, "the home " + home.string() + " is in use by another run (process " + std::to_string(holder.pid) + "); one run per home");
    EXPECT_EQ(error.find('\n'), std::string::npos);

    // Killed, it holds nothing: the kernel drops the lock.
    holder.end();
    error.clear();
    auto lock = plat::HomeLock::take(home, &error);
    EXPECT_NE(lock, nullptr) << error;
}

TEST(HomeLock, AChildForkedByTheHolderDoesNotKeepTheHomeLockedOnceTheHolderIsGone)
{
    const fs::path home = lctest::testHome() / "forked";
    Holder holder(home, true);
    ASSERT_TRUE(holder.holds());
    ASSERT_GT(holder.child, 0);
    EXPECT_EQ(plat::HomeLock::take(home, nullptr), nullptr);
    holder.end();
    // Signal 0 only checks that the child still exists.
    ASSERT_EQ(::kill(holder.child, 0), 0) << "the child still runs";
    std::string error;
    EXPECT_NE(plat::HomeLock::take(home, &error), nullptr) << error;
}

TEST(HomeLock, ALockFileThatIsNoPlainFileOrAHomeThatCannotBeMadeIsRefusedInOneLine)
{
    const fs::path root = lctest::testHome() / "refused";
    fs::create_directories(root);
    const fs::path elsewhere = root / "elsewhere.txt";
    std::ofstream(elsewhere) << "not the lock's";
    const fs::path blocker = root / "a file";
    std::ofstream(blocker) << "x";
    struct Case {
        const char* name;
        fs::path home;
        void (*plant)(const fs::path& lockFile, const fs::path& elsewhere);
        std::string expected;
    };
    const Case cases[] = {
        { "a link to a file", root / "linked", [](const fs::path& lockFile, const fs::path& target) { fs::create_symlink(target, lockFile); },
            "is a link" },
        { "a dangling link", root / "dangling", [](const fs::path& lockFile, const fs::path& target) { fs::create_symlink(target.string() + ".none", lockFile); },
            "is a link" },
        { "a FIFO", root / "fifo", [](const fs::path& lockFile, const fs::path&) { ::mkfifo(lockFile.c_str(), 0644); },
            "is not a regular file" },
        { "a folder", root / "folder", [](const fs::path& lockFile, const fs::path&) { fs::create_directory(lockFile); },
            "Is a directory" },
        { "a home under a file", blocker / "home", nullptr, "cannot create the home" },
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        if (test.plant) {
            fs::create_directories(test.home);
            test.plant(test.home / plat::HomeLock::kFileName, elsewhere);
        }
        std::string error;
        EXPECT_EQ(plat::HomeLock::take(test.home, &error), nullptr);
        EXPECT_NE(error.find(test.home.string()), std::string::npos) << error;
        EXPECT_NE(error.find(test.expected), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    // Taking the lock created no link target and left the existing one's contents untouched.
    EXPECT_FALSE(fs::exists(elsewhere.string() + ".none")) << "a link is never followed";
    std::ifstream in(elsewhere);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not the lock's");
}
