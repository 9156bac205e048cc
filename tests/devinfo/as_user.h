// Runs a function in a child process under another user's identity, for the cases that show
// what one user can do with another's files.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace zvinfo {

// The child's result is its exit status; -100 for an unknown user, 101 when the identity cannot
// be taken, 200 when the child did not exit.
inline int AsUser(const char *login, const std::function<int()> &fn) {
    const passwd *user = getpwnam(login);
    if (user == nullptr) return -100;
    const uid_t uid = user->pw_uid;
    const gid_t gid = user->pw_gid;
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
            setresuid(uid, uid, uid) != 0) {
            _exit(101);
        }
        _exit(fn() & 0xff);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 200;
}

}  // namespace zvinfo
