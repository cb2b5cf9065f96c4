#pragma once

namespace devbackend {

// httplib offers no way to abandon a connection, so these find the server's
// sockets by their ports and shut them down. shutdown() leaves every
// descriptor to its owner: nothing is closed under the server's feet, and
// the owner's next read or write simply fails.

// The accepted connection between these two ports, if any.
void shutdownConnection(int localPort, int remotePort);
// Every accepted connection on this local port (the listening socket, which
// has no peer, is left alone).
void shutdownAllConnections(int localPort);

}  // namespace devbackend
