// velora-devbackend: the local backend as a program, for the demo and manual
// runs. Prints one line "listening on http://HOST:PORT" once it accepts
// connections and runs until SIGINT or SIGTERM.

#include "tools/devbackend/Server.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <pthread.h>
#include <string>
#include <thread>

namespace {

void usage() {
    std::cerr << "usage: velora-devbackend [--host H] [--port P] [--db FILE] [--anon-key K] [--jwt-secret S]\n"
                 "                         [--admin-key K] [--access-token-lifetime SECONDS] [--keys-file FILE]\n"
                 "Keys not given are random for this run; --keys-file writes the anon and admin keys\n"
                 "(mode 0600) as lines anon_key=... and admin_key=...\n";
}

// Accepts the text only if stoi consumed all of it: "80x" stops after two characters and fails,
// though out is already 80 by then. Text that is no number or does not fit an int throws and also
// returns false.
bool parseInt(const std::string& text, int& out) {
    try {
        std::size_t used = 0;
        out = std::stoi(text, &used);
        return used == text.size();
    } catch (...) {
        return false;
    }
}

bool writeKeysFile(const std::string& path, const devbackend::Settings& settings) {
    // O_NOFOLLOW makes the open fail if the path itself is a symbolic link. The mode given here
    // applies only to a newly created file, so the fchmod below tightens one that already existed
    // before any key is written.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    bool ok = ::fchmod(fd, 0600) == 0;
    std::string content = "anon_key=" + settings.anonKey + "\nadmin_key=" + settings.adminKey + "\n";
    ok = ok && ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size());
    // close comes first in the expression so the descriptor is released even after an earlier
    // failure. A short write or a failed close also counts as failure.
    return ::close(fd) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    devbackend::Settings settings;
    std::string keysFile;
    for (int i = 1; i < argc; ++i) {
        std::string flag = argv[i];
        if (flag == "--help" || flag == "-h") {
            usage();
            return 0;
        }
        // Every option except help takes a value, so a flag in last place is a usage error.
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        std::string value = argv[++i];
        bool ok = true;
        if (flag == "--host") settings.host = value;
        else if (flag == "--port") ok = parseInt(value, settings.port) && settings.port >= 0 && settings.port < 65536;
        else if (flag == "--db") settings.databasePath = value;
        else if (flag == "--anon-key") settings.anonKey = value;
        else if (flag == "--jwt-secret") settings.jwtSecret = value;
        else if (flag == "--admin-key") settings.adminKey = value;
        else if (flag == "--access-token-lifetime")
            ok = parseInt(value, settings.accessTokenLifetimeSeconds) && settings.accessTokenLifetimeSeconds > 0;
        else if (flag == "--keys-file") keysFile = value;
        else ok = false;
        if (!ok) {
            std::cerr << "velora-devbackend: bad option " << flag << "\n";
            usage();
            return 2;
        }
    }
    // Looks at the options as given, before the server is built; the keys file is written from the
    // server's own settings instead.
    bool randomKeys = settings.anonKey.empty() || settings.adminKey.empty();

    // Block the stop signals before any thread starts so only sigwait sees them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Threads inherit this mask. A stop signal that arrives during startup stays pending until
    // sigwait picks it up.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        devbackend::Server server(settings);
        // Written before start(), so whoever waits for the listening line can already read the
        // keys.
        if (!keysFile.empty() && !writeKeysFile(keysFile, server.settings())) {
            std::cerr << "velora-devbackend: cannot write the keys file\n";
            return 1;
        }
        if (randomKeys && keysFile.empty()) {
            std::cerr << "velora-devbackend: keys are random for this run and not shown; pass --keys-file FILE "
                         "or --anon-key/--admin-key to use them\n";
        }
        server.start();
        // endl flushes, so a program reading this through a pipe sees the line at once.
        std::cout << "listening on " << server.url() << std::endl;
        int received = 0;
        sigwait(&stopSignals, &received);
        // stop() waits for the requests in progress; one that is still busy
        // after a short grace must not keep the program from stopping.
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            std::cerr << "velora-devbackend: requests still running; stopping anyway\n";
            // _Exit runs no destructors or exit handlers, so a busy request cannot hold it up. If
            // stop() returns within the two seconds, main returns and the process ends before this
            // is reached.
            std::_Exit(1);
        }).detach();
        server.stop();
    } catch (const std::exception& e) {
        std::cerr << "velora-devbackend: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
