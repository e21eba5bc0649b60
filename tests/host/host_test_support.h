// Running durhost as a user does, and writing small input files.
#ifndef TESTS_HOST_SUPPORT_H
#define TESTS_HOST_SUPPORT_H

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace dur::test {

#ifdef DUR_TEXTBOOK_MODELS
// The plug-in of textbook limit states that the tests of own models load.
inline const std::string textbook_models = DUR_TEXTBOOK_MODELS;
#endif

struct RunResult {
    int exit_code;
    std::string output;  // stdout and stderr together
};

inline RunResult run_durhost(const std::string& arguments)
{
    const std::string command = std::string(DUR_DURHOST) + " " + arguments + " 2>&1";
    RunResult r{-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return r;
    char buffer[4096];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        r.output.append(buffer, n);
    const int status = pclose(pipe);
    r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// durhost started with an argument vector, as no shell would parse it:
// names with quotes, spaces or tabs reach it as they are. Standard output
// goes to `stdout_path` when given, else it is read with standard error.
struct Spawned {
    pid_t pid = -1;
    int output = -1;  // read end of the child's standard error (and output)
};

inline Spawned spawn_durhost(const std::vector<std::string>& arguments, const std::string& stdout_path = "",
                             const std::vector<std::string>& environment = {})
{
    std::vector<std::string> argv = {DUR_DURHOST};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<char*> args;
    for (std::string& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    // `environment` ("NAME=value") replaces the variables it names.
    std::vector<std::string> env_strings = environment;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        bool replaced = false;
        for (const std::string& given : environment)
            replaced = replaced || entry.substr(0, entry.find('=') + 1) == given.substr(0, given.find('=') + 1);
        if (!replaced)
            env_strings.push_back(entry);
    }
    std::vector<char*> env;
    for (std::string& e : env_strings)
        env.push_back(e.data());
    env.push_back(nullptr);

    int fds[2];
    Spawned s;
    if (pipe(fds) != 0)
        return s;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (stdout_path.empty())
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    else
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    if (posix_spawn(&s.pid, args[0], &actions, nullptr, args.data(), env.data()) != 0)
        s.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    s.output = fds[0];
    return s;
}

inline RunResult wait_durhost(const Spawned& s)
{
    RunResult r{-1, ""};
    char buffer[4096];
    ssize_t n;
    while ((n = read(s.output, buffer, sizeof buffer)) > 0)
        r.output.append(buffer, static_cast<std::size_t>(n));
    close(s.output);
    int status = 0;
    if (s.pid > 0 && waitpid(s.pid, &status, 0) == s.pid)
        r.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

inline RunResult run_durhost(const std::vector<std::string>& arguments, const std::string& stdout_path = "",
                             const std::vector<std::string>& environment = {})
{
    return wait_durhost(spawn_durhost(arguments, stdout_path, environment));
}

// A parameterised case's name from its `name` field, spaces as underscores.
struct CaseName {
    template <typename Info>
    std::string operator()(const Info& info) const
    {
        std::string n = info.param.name;
        for (char& ch : n)
            if (ch == ' ')
                ch = '_';
        return n;
    }
};

inline void write_text(const std::filesystem::path& path, const std::string& text)
{
    std::ofstream(path) << text;
}

}  // namespace dur::test

#endif
