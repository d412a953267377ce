// The built command-line tool run as a real child process, for tests of
// what several processes, a killed one, or another user see.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vortana::test {

struct Account {
  uid_t uid;
  gid_t gid;
};

// An unprivileged account to drop to ("nobody"), when this process may
// change its user (runs as root) and the account exists; otherwise nothing.
std::optional<Account> unprivilegedAccount();

struct ChildOptions {
  std::vector<std::string> environment;  // "NAME=value" set over this process's environment
  std::filesystem::path output;          // standard output and error go to these files when set
  std::filesystem::path errors;
  std::optional<Account> as;  // run as this account
};

// Starts the program with these arguments (not counting the program); the
// process id, or -1.
pid_t startChild(const std::string& program, const std::vector<std::string>& arguments, const ChildOptions& options);
// Waits for it: its exit status, or -1 when it did not exit normally.
int waitChild(pid_t child);
// Both, with output and errors captured.
struct ChildRun {
  int status = -1;
  std::string output, errors;
};
ChildRun runChild(const std::string& program, const std::vector<std::string>& arguments, ChildOptions options,
                  const std::filesystem::path& scratch);

// Gives a tree to the account, so that it owns what it should be able to
// change (permissions then decide the rest).
void giveTree(const std::filesystem::path& root, const Account& account);

}  // namespace vortana::test
