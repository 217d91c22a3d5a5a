#pragma once

// The fuzz targets' bodies: plain functions that the libFuzzer entry points (fuzz/*.cpp) and the
// ordinary test run's replay of the saved inputs (tests/fuzz) both call.

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvel::fuzz {

// Runs one input through the program's code and checks what came out: the broken promise in
// words, or an empty text when all held. A crash is a finding as well.
using TCheck = QString (*)(const QByteArray& input);

// The word list file's bytes, read as the program reads its local copy.
QString CheckSignWords(const QByteArray& input);
// A word list and a text (flags byte, then the words and the text split by U+0000), converted
// to the highlighted page.
QString CheckConvert(const QByteArray& input);
// The settings file's bytes, read and written back as the program does.
QString CheckSettings(const QByteArray& input);
// The header lines of a server's answer, and the dates in them.
QString CheckHttpAnswer(const QByteArray& input);

struct TTarget {
    const char* Name;  // the folder name of its corpus and regression inputs
    TCheck Check;
};
const std::vector<TTarget>& Targets();

// The libFuzzer entry's body: a broken promise is printed and ends the process as a crash.
int RunOrAbort(TCheck check, const uint8_t* data, std::size_t size);

}  // namespace quorvel::fuzz
