#pragma once
// How a database client's snapshot streams reach the server.

namespace cloud {

enum class StreamTransport {
  Automatic,  // the Listen channel; REST polling when it cannot be opened at all
  Listen,     // the Listen channel only (it keeps trying)
  Polling,    // REST polling only
};

}  // namespace cloud
