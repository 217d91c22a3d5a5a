/*
 * Lists the fuzz targets by corpus folder name and runs one check for libFuzzer, turning a
 * reported fault into an abort that the fuzzer records as a crash.
 */
#include "Targets.h"

#include <cstdio>
#include <cstdlib>

namespace quorvel::fuzz {

const std::vector<TTarget>& Targets() {
    static const std::vector<TTarget> targets = {
        {"sign_words", &CheckSignWords},
        {"convert", &CheckConvert},
        {"settings", &CheckSettings},
        {"http_answer", &CheckHttpAnswer},
    };
    return targets;
}

int RunOrAbort(TCheck check, const uint8_t* data, std::size_t size) {
    // fromRawData wraps the fuzzer's buffer without copying, so the check must not keep it.
    const QString fault =
        check(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!fault.isEmpty()) {
        std::fprintf(stderr, "Broken promise: %s\n", fault.toUtf8().constData());
        std::abort();
    }
    return 0;
}

}  // namespace quorvel::fuzz
