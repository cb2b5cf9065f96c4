#include "tools/devbackend/Server.hpp"

#include "tools/devbackend/AdminRoutes.hpp"
#include "tools/devbackend/AuthRoutes.hpp"
#include "tools/devbackend/Context.hpp"
#include "tools/devbackend/RestRoutes.hpp"
#include "tools/devbackend/Router.hpp"
#include "tools/devbackend/Sockets.hpp"
#include "tools/devbackend/StorageRoutes.hpp"

#include <httplib.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

namespace devbackend {

namespace {

// httplib's listen backlog is fixed at 5, too small for bursts of parallel
// clients; listen() again on the bound socket raises it.
class HttpServer : public httplib::Server {
public:
    void widenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

// Every connection job passes a shared mutex when it starts and when it
// ends. httplib initialises function-local statics lazily inside its shared
// library, which ThreadSanitizer cannot see synchronise; start() runs
// warm-up requests through the pool first, and this fence orders that work
// before every later job.
class JobFence {
public:
    void enter() {
        std::lock_guard lock(mutex_);
        ++active_;
    }
    void leave() {
        {
            std::lock_guard lock(mutex_);
            --active_;
            ++finished_;
        }
        cv_.notify_all();
    }
    // True once some job has finished and none is running.
    bool waitUntilIdle(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, timeout, [&] { return finished_ > 0 && active_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    int active_ = 0;
    int finished_ = 0;
};

// httplib hands each accepted connection to one job that serves it until it
// closes, and a kept-alive connection keeps its thread while it waits for its
// next request. Threads therefore start as connections arrive, up to a bound;
// past it, connections wait their turn, which comes soon because an idle
// connection is closed after a short while and a busy one after a number of
// requests (both set in the Server's constructor).
class ConnectionPool : public httplib::TaskQueue {
public:
    ConnectionPool(std::size_t maxThreads, JobFence& fence) : maxThreads_(maxThreads), fence_(fence) {}

    void enqueue(std::function<void()> job) override {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
            if (idle_ < jobs_.size() && threads_.size() < maxThreads_) startThread();
        }
        wake_.notify_one();
    }

    // Runs the jobs still queued first: each one owns an accepted socket and
    // closes it.
    void shutdown() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& thread : threads_) thread.join();
    }

private:
    void startThread() {
        try {
            threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            // Out of threads: the job waits for a running one, if there is
            // any; with none, it is handed back to the caller's error.
            if (threads_.empty()) {
                jobs_.pop_back();
                throw;
            }
        }
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            --idle_;
            if (jobs_.empty()) return;
            auto job = std::move(jobs_.front());
            jobs_.pop_front();
            lock.unlock();
            fence_.enter();
            job();
            job = nullptr;
            fence_.leave();
            lock.lock();
        }
    }

    const std::size_t maxThreads_;
    JobFence& fence_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

// A client that gives up mid-answer must not kill the process with SIGPIPE.
void ignoreSigpipeOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            std::signal(SIGPIPE, SIG_IGN);
        }
    });
}

}  // namespace

struct Server::Impl {
    explicit Impl(Settings settings) : ctx(std::move(settings)), router(ctx) {}

    Context ctx;
    Router router;
    HttpServer http;
    std::thread thread;
    int port = 0;
    JobFence fence;
    std::mutex stopMutex;
    bool running = false;
};

Server::Server(Settings settings) : impl_(std::make_unique<Impl>(std::move(settings))) {
    auto& ctx = impl_->ctx;
    AuthRoutes::add(impl_->router, ctx);
    RestRoutes::add(impl_->router, ctx);
    StorageRoutes::add(impl_->router, ctx);
    AdminRoutes::add(impl_->router, ctx);

    auto& http = impl_->http;
    auto workers = static_cast<std::size_t>(std::max(4, ctx.settings.workerThreads));
    http.new_task_queue = [this, workers] { return new ConnectionPool(workers, impl_->fence); };
    http.set_payload_max_length(std::max(ctx.settings.maxObjectBytes, ctx.settings.maxJsonBodyBytes) + 64 * 1024);
    // What hands a connection's thread on when more clients are connected
    // than threads may run: clients reconnect transparently, and on loopback
    // a new connection costs less than the request.
    http.set_keep_alive_timeout(2);
    http.set_keep_alive_max_count(100);
    // httplib writes an answer's head and body separately; with Nagle's
    // algorithm the body then waits for the client's delayed acknowledgement
    // (~40 ms) on every reused connection. Accepted sockets inherit the
    // listener's setting.
    http.set_tcp_nodelay(true);
    http.set_read_timeout(10);
    http.set_write_timeout(10);
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) { impl_->router.dispatch(req, res); };
    for (auto method : {&httplib::Server::Get, &httplib::Server::Put, &httplib::Server::Patch,
                        &httplib::Server::Delete}) {
        (http.*method)(".*", dispatch);
    }
    http.Post(".*", static_cast<httplib::Server::Handler>(dispatch));
    // Answers httplib writes itself (oversized or unreadable requests) get
    // the same JSON shapes as everything else.
    http.set_error_handler(httplib::Server::HandlerWithResponse([this](const httplib::Request& req, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        auto family = familyOf(req.path);
        // httplib refuses any Range that is not a byte range before routing;
        // REST item ranges ("0-9") are the router's to answer.
        if (res.status == 416 && family == Family::rest && req.has_header("Range")) {
            impl_->router.dispatch(req, res);
            return httplib::Server::HandlerResponse::Handled;
        }
        if (res.status == 413) {
            sendFailure(req, res, family,
                        {413, family == Family::auth ? "request_entity_too_large" : "EntityTooLarge",
                         "Request body too large", "Payload too large"});
        } else {
            sendFailure(req, res, family, {res.status, "bad_request", "Bad request", "Bad Request"});
        }
        if (family != Family::admin) impl_->router.record(req, res);
        return httplib::Server::HandlerResponse::Handled;
    }));
    http.set_exception_handler([](const httplib::Request& req, httplib::Response& res, std::exception_ptr) {
        sendFailure(req, res, familyOf(req.path), {500, "unexpected_failure", "Internal server error", "Internal"});
    });
}

Server::~Server() { stop(); }

void Server::start() {
    std::lock_guard lock(impl_->stopMutex);
    if (impl_->running) return;
    ignoreSigpipeOnce();
    auto& ctx = impl_->ctx;
    auto& http = impl_->http;
    if (ctx.settings.port == 0) {
        impl_->port = http.bind_to_any_port(ctx.settings.host);
    } else {
        impl_->port = http.bind_to_port(ctx.settings.host, ctx.settings.port) ? ctx.settings.port : -1;
    }
    if (impl_->port <= 0) throw std::runtime_error("cannot listen on " + ctx.settings.host);
    http.widenBacklog();
    auto host = ctx.settings.host.find(':') != std::string::npos ? "[" + ctx.settings.host + "]" : ctx.settings.host;
    ctx.baseUrl = "http://" + host + ":" + std::to_string(impl_->port);
    ctx.stop.reset();
    impl_->thread = std::thread([&http] { http.listen_after_bind(); });
    // Bound and listening already; wait for the accept loop so that the
    // first request is answered without a scheduling delay.
    for (int i = 0; i < 500 && !http.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    impl_->running = true;
    warmUp();
}

void Server::warmUp() {
    // Touches httplib's lazily built parsers (request line, headers, ranges,
    // bodies) on both sides once, before any caller's threads do.
    {
        httplib::Client client(impl_->ctx.baseUrl);
        client.set_connection_timeout(2);
        client.set_read_timeout(2);
        client.Get("/warm-up", {{"Range", "bytes=0-0"}});
        client.Post("/warm-up", "{}", "application/json");
    }
    // The client has closed its connections; once their jobs are done the
    // warm-up leaves no trace in the request log.
    impl_->fence.waitUntilIdle(std::chrono::seconds(2));
    impl_->ctx.log.clear();
}

void Server::stop() {
    std::lock_guard lock(impl_->stopMutex);
    if (!impl_->running) return;
    impl_->ctx.stop.raise();
    impl_->http.stop();
    // Idle keep-alive connections would otherwise hold their workers, and so
    // this call, until the keep-alive timeout.
    shutdownAllConnections(impl_->port);
    if (impl_->thread.joinable()) impl_->thread.join();
    impl_->running = false;
}

int Server::port() const { return impl_->port; }
const std::string& Server::url() const { return impl_->ctx.baseUrl; }
const Settings& Server::settings() const { return impl_->ctx.settings; }

}  // namespace devbackend
