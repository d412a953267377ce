/*
 * Runs a program as a real child process. startChild builds the argument and environment arrays
 * before forking. The child then redirects its output, may drop to another account, and execs.
 * waitChild reaps the child and turns the wait status into an exit code. runChild combines the
 * two, sends output and errors to files in a scratch folder, and reads them back.
 * unprivilegedAccount and giveTree prepare a run as "nobody" over a tree that account owns.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <set>

extern char** environ;

namespace vortana::test {
namespace fs = std::filesystem;

std::optional<Account> unprivilegedAccount() {
  // Only a root process can switch users. An account named nobody that maps to uid 0 is also
  // refused.
  if (::geteuid() != 0) return std::nullopt;
  const passwd* entry = ::getpwnam("nobody");
  if (entry == nullptr || entry->pw_uid == 0) return std::nullopt;
  return Account{entry->pw_uid, entry->pw_gid};
}

pid_t startChild(const std::string& program, const std::vector<std::string>& arguments, const ChildOptions& options) {
  // Everything the child needs is made before the fork: after it, only
  // calls that are safe in a child of a threaded process.
  std::vector<std::string> args = {program};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::set<std::string> overridden;
  // An override's name is the text before '=', so "HOME=/x" drops the inherited HOME. The
  // overrides come first in the child's environment.
  for (const std::string& e : options.environment) overridden.insert(e.substr(0, e.find('=')));
  std::vector<std::string> env = options.environment;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (overridden.count(entry.substr(0, entry.find('='))) == 0) env.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string output = options.output.string(), errors = options.errors.string();

  const pid_t child = ::fork();
  // The parent returns here. A failed fork also returns -1 here, and waitChild maps it to -1.
  if (child != 0) return child;
  if (!output.empty()) {
    // O_CLOEXEC closes only the original descriptor at exec. The copy made by dup2 stays open as
    // the child's output.
    const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Setup failures exit with 126 and a failed exec with 127, so the caller sees them as exit
    // statuses.
    if (fd < 0 || ::dup2(fd, 1) < 0) ::_exit(126);
  }
  if (!errors.empty()) {
    const int fd = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::dup2(fd, 2) < 0) ::_exit(126);
  }
  if (options.as) {
    // The groups are cleared and the group is set while still root. After setuid the child could
    // no longer change them.
    if (::setgroups(0, nullptr) != 0 || ::setgid(options.as->gid) != 0 || ::setuid(options.as->uid) != 0) ::_exit(126);
  }
  ::execve(program.c_str(), argv.data(), envp.data());
  ::_exit(127);
}

int waitChild(pid_t child) {
  if (child < 0) return -1;
  int status = 0;
  if (::waitpid(child, &status, 0) != child) return -1;
  // A child killed by a signal gives -1, like a failed wait.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ChildRun runChild(const std::string& program, const std::vector<std::string>& arguments, ChildOptions options,
                  const fs::path& scratch) {
  options.output = scratch / "child-output";
  options.errors = scratch / "child-errors";
  ChildRun run;
  // If the start fails, the status is -1, and output files that were never created read back as
  // empty strings.
  run.status = waitChild(startChild(program, arguments, options));
  const auto slurp = [](const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  run.output = slurp(options.output);
  run.errors = slurp(options.errors);
  return run;
}

void giveTree(const fs::path& root, const Account& account) {
  // lchown changes symlinks themselves, not their targets. If the root cannot be given, nothing
  // is. Errors while walking the tree end the walk silently.
  if (::lchown(root.c_str(), account.uid, account.gid) != 0) return;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    (void)::lchown(it->path().c_str(), account.uid, account.gid);
}

}  // namespace vortana::test
