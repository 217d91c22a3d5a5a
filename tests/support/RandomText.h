#pragma once

#include <QString>
#include <random>

namespace quorvel::test {

// minLen..maxLen code units drawn from `from`, for property tests.
inline QString RandomText(std::mt19937& rng, const QString& from, int minLen, int maxLen) {
    const int n = std::uniform_int_distribution<int>(minLen, maxLen)(rng);
    QString s;
    for (int i = 0; i < n; ++i) {
        s += from[std::uniform_int_distribution<int>(0, int(from.size()) - 1)(rng)];
    }
    return s;
}

}  // namespace quorvel::test
