/*
 * Gives tests their paths from the environment, the processor time of waited-for children, and a
 * way to run a check without root's privileges: a forked child drops to another user and pipes its
 * answer back.
 */
#include "tests/support/TestSupport.hpp"

#include <cstdlib>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace lctest {

std::filesystem::path testHome()
{
    const char* home = std::getenv("LENSCREST_HOME");
    // Without LENSCREST_HOME, falls back to the system temp folder.
    return home ? std::filesystem::path(home) : std::filesystem::temp_directory_path();
}

std::filesystem::path sourceDir()
{
    const char* dir = std::getenv("LENSCREST_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::current_path();
}

std::filesystem::path artifactsDir()
{
    const std::filesystem::path dir = LENSCREST_TEST_ARTIFACTS_DIR;
    // Runs on every call; an existing folder is left as it is.
    std::filesystem::create_directories(dir);
    return dir;
}

double endedChildrenProcessorSeconds()
{
    rusage usage {};
    getrusage(RUSAGE_CHILDREN, &usage);
    auto seconds = [](const timeval& time) { return double(time.tv_sec) + double(time.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::string asOrdinaryUser(const std::function<std::string()>& check)
{
    // Not root: permissions already hold here.
    if (geteuid() != 0)
        return check();
    // Lets the dropped user search down into the test home.
    for (const auto& folder : { testHome().parent_path(), testHome(), std::filesystem::temp_directory_path() })
        std::filesystem::permissions(folder, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    int ends[2];
    if (pipe(ends) != 0)
        return "no pipe for the check";
    const pid_t child = fork();
    if (child == 0) {
        ::close(ends[0]);
        constexpr uid_t kNobody = 65534;
        // Groups and gid change first, since after setuid the child could no longer change them.
        if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
            _exit(1);
        const std::string answer = check();
        _exit(::write(ends[1], answer.data(), answer.size()) == ssize_t(answer.size()) ? 0 : 1);
    }
    ::close(ends[1]);
    std::string answer;
    char buffer[512];
    // Reads until end of file, which comes when the child exits.
    for (ssize_t got; (got = ::read(ends[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, std::size_t(got));
    ::close(ends[0]);
    int status = 0;
    // A failed fork, abnormal end or nonzero exit discards any partial answer.
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "the check did not run as another user";
    return answer;
}

}
