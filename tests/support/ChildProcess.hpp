// Child processes for tests of what happens under system limits and signals: a function
// or a program run in a forked process with a limit on the threads it may start
// (RLIMIT_NPROC) or on the size of the files it writes (RLIMIT_FSIZE), and the ways to
// watch it and signal it.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace quendrill::testing {

// Exit status a child uses when it could not set up its limit: the test is skipped.
inline constexpr int child_cannot_limit = 77;

// Tasks (processes and threads) whose real user is `uid`: what RLIMIT_NPROC counts.
inline long tasks_of_user(uid_t uid) {
  long count = 0;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return -1;
  while (const dirent* e = ::readdir(proc)) {
    if (e->d_name[0] < '0' || e->d_name[0] > '9') continue;
    std::ifstream status(std::string("/proc/") + e->d_name + "/status");
    std::string line;
    long real_uid = -1, threads = 0;
    while (std::getline(status, line)) {
      std::istringstream s(line);
      std::string key;
      s >> key;
      if (key == "Uid:") s >> real_uid;
      if (key == "Threads:") s >> threads;
    }
    if (real_uid == static_cast<long>(uid)) count += threads;
  }
  ::closedir(proc);
  return count;
}

// In a child process: lets the calling process start at most `more` further threads or
// processes. The limit counts every task of the user, and does not bind root: root first
// becomes a user of its own, with no other task (uid 20000 + pid mod 40000), so that tests
// running at the same time do not move each other's limits. False when that is not
// possible.
inline bool limit_new_threads(int more) {
  if (::getuid() == 0) {
    const auto uid = static_cast<uid_t>(20000 + ::getpid() % 40000);
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) return false;
  }
  const long now = tasks_of_user(::getuid());
  if (now < 1) return false;
  const rlimit limit{static_cast<rlim_t>(now + more), static_cast<rlim_t>(now + more)};
  return ::setrlimit(RLIMIT_NPROC, &limit) == 0;
}

// Threads of the calling process.
inline int threads_of_this_process() {
  int count = 0;
  DIR* tasks = ::opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  while (const dirent* e = ::readdir(tasks)) count += e->d_name[0] != '.';
  ::closedir(tasks);
  return count;
}

// Runs body() in a forked child and returns its wait status; the child ends with body's
// value as its exit status (without running the parent's exit handlers).
inline int run_in_child(const std::function<int()>& body) {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(body());
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

// A program started in a folder with its standard input, output and error redirected to
// files there (.stdin, .stdout, .stderr). `setup` runs in the child before the program.
class ChildProgram {
 public:
  ChildProgram(const std::string& dir, const std::vector<std::string>& argv,
               const std::function<bool()>& setup = {}) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    if (::chdir(dir.c_str()) != 0) ::_exit(127);
    const int in = ::open(".stdin", O_RDONLY);
    const int out = ::open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = ::open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (in >= 0) ::dup2(in, 0);
    ::dup2(out, 1);
    ::dup2(err, 2);
    // The program starts with the default actions of the signals it handles, even when the
    // tests run where they are ignored (a background job of a shell ignores SIGINT).
    for (const int s : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) std::signal(s, SIG_DFL);
    if (setup && !setup()) ::_exit(child_cannot_limit);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ~ChildProgram() {
    if (pid_ > 0 && !waited_) {
      ::kill(pid_, SIGKILL);
      wait();
    }
  }
  ChildProgram(const ChildProgram&) = delete;
  ChildProgram& operator=(const ChildProgram&) = delete;

  pid_t pid() const { return pid_; }
  // The wait status once the program has ended.
  int wait() {
    if (!waited_) {
      ::waitpid(pid_, &status_, 0);
      waited_ = true;
    }
    return status_;
  }
  // True while the program runs (it has not ended).
  bool running() {
    if (waited_) return false;
    const pid_t r = ::waitpid(pid_, &status_, WNOHANG);
    if (r == pid_) waited_ = true;
    return !waited_;
  }

 private:
  pid_t pid_ = -1;
  int status_ = 0;
  bool waited_ = false;
};

// Waits until `condition` holds or `seconds` have passed; true when it holds.
inline bool wait_for(const std::function<bool()>& condition, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

}  // namespace quendrill::testing
