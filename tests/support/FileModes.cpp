/*
 * Takes the file-permission override capabilities out of the calling thread's effective set while
 * a TFileModesHold lives and restores the saved set afterwards. It uses the raw capget and capset
 * system calls with the version 3 header and two data words, of which only the first word's bits
 * are changed.
 */
#include "support/FileModes.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

namespace quorvel::test {
namespace {

// The raw calls act on the calling thread only (libcap is not needed for three bits).
bool GetCaps(__user_cap_data_struct (&data)[2]) {
    // A pid of 0 in the header means the calling thread.
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
}

bool SetCaps(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
}

constexpr uint32_t kOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

}  // namespace

TFileModesHold::TFileModesHold() {
    __user_cap_data_struct data[2] = {};
    if (!GetCaps(data)) {
        return;
    }
    std::memcpy(FSaved, data, sizeof(data));
    // With none of the three bits set, the hold counts as working without touching anything, and
    // the destructor does nothing because FChanged stays false.
    if ((data[0].effective & kOverrides) == 0) {
        FHolds = true;
        return;
    }
    data[0].effective &= ~kOverrides;
    FChanged = SetCaps(data);
    FHolds = FChanged;
}

TFileModesHold::~TFileModesHold() {
    if (FChanged) {
        __user_cap_data_struct data[2] = {};
        std::memcpy(data, FSaved, sizeof(data));
        SetCaps(data);
    }
}

}  // namespace quorvel::test
