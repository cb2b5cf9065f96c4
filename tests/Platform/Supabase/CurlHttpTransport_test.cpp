#include "Supabase/CurlHttpTransport.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <set>
#include <thread>

#include "support/LoopbackHttpServer.hpp"

namespace {

using supabase::CurlHttpTransport;
using supabase::HttpRequest;
using supabase::TransportError;

// A listening socket on a free loopback port that accepts connections and
// closes each one as soon as the request has arrived: a dropped connection.
class DroppingServer {
public:
    DroppingServer() {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(fd_, 4);
        socklen_t length = sizeof address;
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            int client = accept(fd_, nullptr, nullptr);
            if (client >= 0) {
                char buffer[1024];
                [[maybe_unused]] auto ignored = recv(client, buffer, sizeof buffer, 0);
                close(client);
            }
        });
    }
    ~DroppingServer() {
        shutdown(fd_, SHUT_RDWR);
        close(fd_);
        thread_.join();
    }
    int port() const { return port_; }

private:
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
};

// A port that was free a moment ago and has nothing listening now.
int closedPort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

TransportError transportErrorOf(CurlHttpTransport& transport, const HttpRequest& request) {
    try {
        transport.send(request);
    } catch (const TransportError& error) {
        return error;
    }
    ADD_FAILURE() << "no TransportError";
    return TransportError(TransportError::Kind::other, "");
}

TEST(CurlHttpTransportTest, SendsMethodHeadersAndBodyAndReturnsTheResponseAsIs) {
    vctest::LoopbackHttpServer server;
    server.server().Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.status = 422;
        response.set_header("X-Seen-Header", request.get_header_value("X-Test"));
        response.set_content(request.body, "application/json");
    });
    server.server().Patch("/echo", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content("patched:" + request.body, "text/plain");
    });
    server.server().Get("/redirect", [](const httplib::Request&, httplib::Response& response) {
        response.status = 302;
        response.set_header("Location", "co.velora.user-management://login-callback/?code=1");
    });
    server.start();
    CurlHttpTransport transport;

    HttpRequest post;
    post.method = "POST";
    post.url = server.url("/echo");
    post.headers = {{"X-Test", "hello"}, {"Content-Type", "application/json"}};
    post.body = std::string(4096, 'x');
    auto response = transport.send(post);
    EXPECT_EQ(response.status, 422);
    EXPECT_EQ(response.body, post.body);
    EXPECT_EQ(response.header("x-seen-header"), "hello");

    HttpRequest patch = post;
    patch.method = "PATCH";
    patch.body = "{}";
    EXPECT_EQ(transport.send(patch).body, "patched:{}");

    HttpRequest get;
    get.url = server.url("/redirect");
    auto redirect = transport.send(get);
    EXPECT_EQ(redirect.status, 302);
    EXPECT_EQ(redirect.header("Location"), "co.velora.user-management://login-callback/?code=1");
}

TEST(CurlHttpTransportTest, SendsThePathAsGivenWithoutResolvingDotSegments) {
    vctest::LoopbackHttpServer server;
    std::mutex mutex;
    std::vector<std::string> paths;
    server.server().Get(R"(.*)", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        paths.push_back(request.path);
        response.set_content("ok", "text/plain");
    });
    server.start();
    CurlHttpTransport transport;
    HttpRequest get;
    get.url = server.url("/storage/v1/object/b/../../../rest/v1/device");
    EXPECT_EQ(transport.send(get).status, 200);
    std::lock_guard lock(mutex);
    EXPECT_EQ(paths, (std::vector<std::string>{"/storage/v1/object/b/../../../rest/v1/device"}));
}

TEST(CurlHttpTransportTest, ReusesTheConnectionForTheNextRequest) {
    vctest::LoopbackHttpServer server;
    std::mutex mutex;
    std::vector<int> ports;
    server.server().Get("/port", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex);
        ports.push_back(request.remote_port);
        response.set_content("ok", "text/plain");
    });
    server.start();
    CurlHttpTransport transport;
    HttpRequest get;
    get.url = server.url("/port");
    for (int i = 0; i < 3; ++i) transport.send(get);
    std::lock_guard lock(mutex);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(std::set<int>(ports.begin(), ports.end()).size(), 1u);
}

TEST(CurlHttpTransportTest, ASlowServerTimesOutInsteadOfHanging) {
    vctest::LoopbackHttpServer server;
    std::mutex mutex;
    std::condition_variable released;
    bool done = false;
    server.server().Get("/slow", [&](const httplib::Request&, httplib::Response& response) {
        std::unique_lock lock(mutex);
        released.wait_for(lock, std::chrono::seconds(10), [&] { return done; });
        response.set_content("late", "text/plain");
    });
    server.start();
    CurlHttpTransport transport;
    HttpRequest get;
    get.url = server.url("/slow?token=secret-token");
    get.timeout = std::chrono::milliseconds(300);
    auto started = std::chrono::steady_clock::now();
    auto error = transportErrorOf(transport, get);
    auto elapsed = std::chrono::steady_clock::now() - started;
    {
        std::lock_guard lock(mutex);
        done = true;
        released.notify_all();
    }
    EXPECT_EQ(error.kind(), TransportError::Kind::timedOut);
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    EXPECT_EQ(error.description().find("secret-token"), std::string::npos);
    EXPECT_NE(error.description().find("/slow"), std::string::npos);
}

TEST(CurlHttpTransportTest, ADroppedConnectionIsConnectionLost) {
    DroppingServer server;
    CurlHttpTransport transport;
    HttpRequest get;
    get.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/x";
    get.timeout = std::chrono::seconds(5);
    EXPECT_EQ(transportErrorOf(transport, get).kind(), TransportError::Kind::connectionLost);
}

TEST(CurlHttpTransportTest, NothingListeningIsCannotConnect) {
    CurlHttpTransport transport;
    HttpRequest get;
    get.url = "http://127.0.0.1:" + std::to_string(closedPort()) + "/x";
    EXPECT_EQ(transportErrorOf(transport, get).kind(), TransportError::Kind::cannotConnect);
}

TEST(CurlHttpTransportTest, OnlyHttpAndHttpsAreSpoken) {
    CurlHttpTransport transport;
    HttpRequest get;
    get.url = "file:///etc/passwd";
    EXPECT_EQ(transportErrorOf(transport, get).kind(), TransportError::Kind::invalidRequest);
}

TEST(CurlHttpTransportTest, ManyThreadsShareOneTransport) {
    vctest::LoopbackHttpServer server;
    server.server().Get("/n", [](const httplib::Request& request, httplib::Response& response) {
        response.set_content(request.get_param_value("i"), "text/plain");
    });
    server.start();
    CurlHttpTransport transport;
    std::atomic<int> correct{0};
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < 5; ++i) {
                    HttpRequest get;
                    get.url = server.url("/n?i=" + std::to_string(t * 10 + i));
                    if (transport.send(get).body == std::to_string(t * 10 + i)) ++correct;
                }
            });
        }
    }
    EXPECT_EQ(correct.load(), 40);
}

}  // namespace
