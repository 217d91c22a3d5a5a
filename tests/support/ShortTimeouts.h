#pragma once

#include "parts/RequestsToServer.h"

namespace quorvel::test {

// Shorter request limits while it lives, so that a test meets a silent server's end in seconds
// instead of half a minute; the program's own limits come back at the end.
class TShortTimeouts {
  public:
    explicit TShortTimeouts(long seconds) : FOld(parts::TRequestsToServer::Timeouts()) {
        parts::TRequestsToServer::SetTimeouts({seconds, FOld.LowSpeedLimit, seconds});
    }
    ~TShortTimeouts() { parts::TRequestsToServer::SetTimeouts(FOld); }
    TShortTimeouts(const TShortTimeouts&) = delete;
    TShortTimeouts& operator=(const TShortTimeouts&) = delete;

  private:
    parts::TRequestsToServer::TTimeouts FOld;
};

}  // namespace quorvel::test
