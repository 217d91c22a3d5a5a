// libFuzzer entry: the body is the plain check that the test run replays saved inputs through.
#include "checks/Targets.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    return quorvel::fuzz::RunOrAbort(&quorvel::fuzz::CheckSettings, data, size);
}
