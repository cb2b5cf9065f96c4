/*
 * Ends this process's connections by port number, finding their sockets among the open descriptors
 * in /proc/self/fd. It calls shutdown and not close, so each descriptor stays with its owner and
 * its number cannot be reused while a thread still works with it.
 */
#include "tools/devbackend/Sockets.hpp"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdlib>

namespace devbackend {

namespace {

int portOf(const sockaddr_storage& address) {
    if (address.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
    if (address.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
    // Matches no real port, so sockets of other families, such as Unix ones, are passed over.
    return -1;
}

// remotePort < 0 matches any peer.
void shutdownMatching(int localPort, int remotePort, bool firstOnly) {
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return;
    while (auto entry = readdir(dir)) {
        char* end = nullptr;
        long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not descriptor numbers.
        if (end == entry->d_name || *end != '\0') continue;
        sockaddr_storage local{}, peer{};
        socklen_t localLength = sizeof local, peerLength = sizeof peer;
        if (getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLength) != 0) continue;
        if (portOf(local) != localPort) continue;
        // Fails for the listening socket, which shares the local port but has no peer, so it is
        // left alone.
        if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0) continue;
        if (remotePort >= 0 && portOf(peer) != remotePort) continue;
        shutdown(static_cast<int>(fd), SHUT_RDWR);
        if (firstOnly) break;
    }
    closedir(dir);
}

}  // namespace

void shutdownConnection(int localPort, int remotePort) { shutdownMatching(localPort, remotePort, true); }

void shutdownAllConnections(int localPort) { shutdownMatching(localPort, -1, false); }

}  // namespace devbackend
