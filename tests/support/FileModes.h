#pragma once

#include <cstdint>

namespace quorvel::test {

// While it lives, the calling thread is held to file modes as an ordinary user is. Root (as in
// CI) ignores modes through its capabilities CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH and
// CAP_FOWNER: they are taken out of the thread's effective set and given back at the end, so a
// folder made read-only really refuses writes. Other threads and processes keep theirs. For an
// ordinary user it changes nothing.
class TFileModesHold {
  public:
    TFileModesHold();
    ~TFileModesHold();
    TFileModesHold(const TFileModesHold&) = delete;
    TFileModesHold& operator=(const TFileModesHold&) = delete;

    // Whether the capabilities were dropped (or there were none to drop).
    bool Holds() const { return FHolds; }

  private:
    uint32_t FSaved[6] = {};
    bool FChanged = false;
    bool FHolds = false;
};

}  // namespace quorvel::test
