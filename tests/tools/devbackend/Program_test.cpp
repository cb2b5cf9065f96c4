// The velora-devbackend program as the demo runs it: a child process that
// stops on SIGTERM.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// Runs the backend as a real child process, keeps it busy with a costly query and checks that
// SIGTERM still ends it with status 0 within three seconds. The child's standard output comes back
// through a pipe; its first line gives the URL, whose port serves both the admin client and the
// raw socket. Order matters: the spawn is checked, the URL read and a row seeded before the slow
// request goes out, and the signal follows that request at once.
extern char** environ;

namespace {

using namespace std::chrono_literals;

class Program {
public:
    // Nothing is thrown when the pipe or the spawn fails: pid_ is then -1 and started() returns
    // false.
    explicit Program(std::vector<std::string> args) {
        int out[2];
        if (pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        args.insert(args.begin(), VC_DEVBACKEND_PROGRAM);
        std::vector<char*> argv;
        // These pointers borrow from args, so the program path has to be inserted before they are
        // taken. The null pointer added afterwards ends the list, as posix_spawn requires.
        for (auto& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        if (posix_spawn(&pid_, VC_DEVBACKEND_PROGRAM, &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // With the parent's copy of the write end closed, read() reports end of file once the
        // child is gone, and url() need not wait out its timeout.
        close(out[1]);
        output_ = out[0];
    }
    // A child not yet reaped is killed and then waited for, so no zombie remains. Once exitStatus_
    // is set the pid has been released and may belong to another process, so it is left alone.
    ~Program() {
        if (pid_ > 0 && !exitStatus_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (output_ >= 0) close(output_);
    }
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // The URL from the "listening on URL" line, once it is printed.
    std::optional<std::string> url() {
        std::string line;
        while (line.find('\n') == std::string::npos) {
            pollfd ready{output_, POLLIN, 0};
            char buffer[256];
            // The ten seconds apply to each wait for more output, not to the whole line.
            if (poll(&ready, 1, 10000) != 1) return std::nullopt;
            auto count = read(output_, buffer, sizeof buffer);
            if (count <= 0) return std::nullopt;
            line.append(buffer, static_cast<std::size_t>(count));
        }
        const std::string prefix = "listening on ";
        if (line.rfind(prefix, 0) != 0) return std::nullopt;
        return line.substr(prefix.size(), line.find('\n') - prefix.size());
    }

    // Needs started() to be true, because kill() with pid -1 addresses every process the caller
    // may signal.
    void signal(int number) { kill(pid_, number); }

    // The exit status, or none if the program is still running after `limit`.
    std::optional<int> waitForExit(std::chrono::milliseconds limit) {
        auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            // WNOHANG makes waitpid return 0 while the child runs. The stored status is the raw
            // wait status, to be decoded with WIFEXITED and WEXITSTATUS, and it also tells the
            // destructor that the child is reaped.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                exitStatus_ = status;
                return status;
            }
            std::this_thread::sleep_for(10ms);
        }
        return std::nullopt;
    }

    bool started() const { return pid_ > 0; }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::optional<int> exitStatus_;
};

// A raw HTTP/1.1 connection, so the test knows when a request has been sent.
class Connection {
public:
    explicit Connection(const std::string& url) : port_(std::stoi(url.substr(url.rfind(':') + 1))) {}
    ~Connection() {
        if (fd_ >= 0) close(fd_);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port_));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test. A partial send counts as failure.
    bool send(const std::string& text) {
        return ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
    }

    // One whole answer (head and a Content-Length body); empty on failure.
    std::string readAnswer() {
        std::string answer;
        std::size_t expected = std::string::npos;
        while (answer.size() != expected) {
            char buffer[4096];
            auto count = recv(fd_, buffer, sizeof buffer, 0);
            if (count <= 0) return {};
            answer.append(buffer, static_cast<std::size_t>(count));
            auto headEnd = answer.find("\r\n\r\n");
            auto length = answer.find("Content-Length: ");
            if (headEnd != std::string::npos && length != std::string::npos && length < headEnd) {
                // The header name with its colon and space is 16 characters, and the blank line
                // adds 4: a head ending at 80 with length 25 expects 109 bytes. The loop stops
                // only on that exact size, so one answer at most may be outstanding.
                expected = headEnd + 4 + std::stoul(answer.substr(length + 16));
            }
        }
        return answer;
    }

private:
    int port_;
    int fd_ = -1;
};

TEST(DevBackendProgram, StopsPromptlyOnSigtermWhileAQueryRuns) {
    const std::string adminKey = "admin-key-for-this-test", anonKey = "sb_publishable_test";
    Program program({"--port", "0", "--admin-key", adminKey, "--anon-key", anonKey});
    ASSERT_TRUE(program.started());
    auto url = program.url();
    ASSERT_TRUE(url);

    httplib::Client admin(*url);
    auto seeded = admin.Post("/admin/v1/rows/public/notes", {{"x-admin-key", adminKey}},
                             nlohmann::json{{"id", "n1"}, {"text", std::string(40, 'a')}}.dump(), "application/json");
    ASSERT_TRUE(seeded);
    ASSERT_EQ(seeded->status, 200);

    // One kept-alive connection whose server worker already waits for its
    // next request, so the query below is being matched once it is sent.
    Connection connection(*url);
    ASSERT_TRUE(connection.open());
    auto request = [&](const std::string& target) {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + anonKey + "\r\n\r\n";
    };
    ASSERT_TRUE(connection.send(request("/rest/v1/notes")));
    ASSERT_NE(connection.readAnswer().find(" 200 "), std::string::npos);
    // Ten wildcards against a 40-character row: a matcher that tries every
    // split of the row is busy for minutes.
    ASSERT_TRUE(connection.send(request("/rest/v1/notes?text=like.%25a%25a%25a%25a%25a%25a%25a%25a%25a%25a%25b")));
    program.signal(SIGTERM);
    auto status = program.waitForExit(3s);
    ASSERT_TRUE(status) << "still running 3 s after SIGTERM";
    // A process ended by the signal's default action would fail here, since only a normal exit
    // satisfies WIFEXITED.
    EXPECT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0);
}

}  // namespace
