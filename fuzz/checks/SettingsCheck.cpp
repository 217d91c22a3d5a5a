/*
 * Fuzzes the settings round trip: the input is read as the settings file, and a config made from
 * the read values or from the input's first bytes is written into a copy of that file and read
 * back. The check demands two things. The values read back must match those written, with the font
 * size compared by its formatted text. Every input line outside the replaced key lines must
 * survive byte for byte and in order, and each new line must be one of the written key lines or
 * the section header. Lines, Bare and ReplaceableLines work out on their own which lines the
 * writer may replace.
 */
#include <QList>
#include <QLocale>
#include <QSet>
#include <cmath>
#include <cstring>

#include "Targets.h"
#include "core/AppConfig.h"
#include "core/IniFile.h"
#include "shared/Convert.h"

namespace quorvel::fuzz {
namespace {

using qv::TAppConfig;
using qv::TIniFile;

const QByteArray kSection = "SETTINGS";
// Each is matched case-insensitively against key names in the file; the order pairs with the
// expected lines built in CheckSettings, where kKeys[0] to kKeys[5] get their values.
const QList<QByteArray> kKeys = {"FontSizePercents", "FormViewWidth", "FormViewHeight",
                                 "InflectedForms",   "SlowMotion",    "Mirror"};

// Each line keeps its '\n', so joining them gives data back; a last line without '\n' stays as it
// is and empty data gives no lines, e.g. "a\nb" gives "a\n" and "b".
QList<QByteArray> Lines(const QByteArray& data) {
    QList<QByteArray> lines;
    qsizetype start = 0;
    while (start < data.size()) {
        const qsizetype nl = data.indexOf('\n', start);
        const qsizetype end = nl < 0 ? data.size() : nl + 1;
        lines.append(data.mid(start, end - start));
        start = end;
    }
    return lines;
}

// Drops the line end and surrounding whitespace, so "  x = 1\r\n" becomes "x = 1".
QByteArray Bare(const QByteArray& line) {
    qsizetype n = line.size();
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) {
        --n;
    }
    return line.left(n).trimmed();
}

bool IsHeader(const QByteArray& bare) {
    // At least two bytes, so a lone "[" is no header; the name is what lies between the first and
    // last byte.
    return bare.size() >= 2 && bare.startsWith('[') && bare.endsWith(']');
}

bool SameName(const QByteArray& a, const QByteArray& b) {
    return QString::fromUtf8(a).compare(QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

// The lines that writing the settings may replace: in the first settings section, the first
// line of each of its keys.
QSet<qsizetype> ReplaceableLines(const QList<QByteArray>& lines) {
    QSet<qsizetype> result;
    qsizetype i = 0;
    // Finds the first header whose trimmed name is SETTINGS in any case; with none, i ends at
    // lines.size() and the loop below adds nothing.
    while (i < lines.size() && !(IsHeader(Bare(lines[i])) &&
                                 SameName(Bare(lines[i]).mid(1).chopped(1).trimmed(), kSection))) {
        ++i;
    }
    QSet<QByteArray> seen;
    // Starts after that header and stops at the next one, so a later section of the same name is
    // never looked at.
    for (++i; i < lines.size() && !IsHeader(Bare(lines[i])); ++i) {
        const QByteArray bare = Bare(lines[i]);
        const qsizetype eq = bare.indexOf('=');
        // A line without '=', starting with it, or a ';' comment holds no key.
        if (eq <= 0 || bare.startsWith(';')) {
            continue;
        }
        for (const QByteArray& key : kKeys) {
            // Only a key's first line counts: a second "Mirror=0" in the section stays a kept
            // line.
            if (SameName(bare.left(eq).trimmed(), key) && !seen.contains(key)) {
                seen.insert(key);
                result.insert(i);
            }
        }
    }
    return result;
}

// Every line of before that is not replaced is in after, in order and byte for byte (a last
// line may have gained a line end); every other line of after is a written one.
QString FaultOfKeptLines(const QByteArray& before, const QByteArray& after,
                         const QSet<QByteArray>& written) {
    const QList<QByteArray> old = Lines(before);
    const QSet<qsizetype> replaceable = ReplaceableLines(old);
    QList<QByteArray> kept;
    for (qsizetype i = 0; i < old.size(); ++i) {
        if (!replaceable.contains(i)) {
            kept.append(old[i]);
        }
    }
    // k walks kept in order: each line of after either matches kept[k] and advances it or must be
    // a written line, else it is new or changed.
    qsizetype k = 0;
    for (const QByteArray& line : Lines(after)) {
        // A kept last line without '\n' may come back with a line end added, as long as it is
        // otherwise the same.
        if (k < kept.size() &&
            (line == kept[k] || (!kept[k].endsWith('\n') && line.startsWith(kept[k]) &&
                                 Bare(line) == Bare(kept[k])))) {
            ++k;
        } else if (!written.contains(Bare(line))) {
            return QString("line \"%1\" appeared or changed")
                .arg(QString::fromUtf8(Bare(line).left(60)));
        }
    }
    // A kept line still unmatched at the end of after was dropped.
    return k == kept.size()
               ? QString()
               : QString("line \"%1\" was lost").arg(QString::fromUtf8(Bare(kept[k]).left(60)));
}

}  // namespace

QString CheckSettings(const QByteArray& input) {
    const TIniFile read("quorvel.ini", input);
    TAppConfig config;
    config.ReadValues(read);

    // Values to write: those read, or any the input's first bytes make.
    TAppConfig written = config;
    // Bytes 0–7 give the font size's bits and 8–15 the width and height as two int32s; byte 16,
    // when present, sets the switches by its low bits, e.g. 0x05 turns on InflectedForms and
    // Mirror. Shorter input writes back what was read.
    if (input.size() >= 16) {
        // Fifteen digits round the largest doubles past the largest one, which cannot be read
        // back; a text size is a percentage, far below.
        double percents = 0;
        std::memcpy(&percents, input.constData(), 8);
        // NaN and infinities also fail this test and become 0.
        written.FontSizePercents = std::fabs(percents) < 1e300 ? percents : 0;
        int32_t size[2];
        std::memcpy(size, input.constData() + 8, 8);
        written.FormViewSize = QSize(size[0], size[1]);
        written.InflectedForms = input.size() > 16 && (input[16] & 1);
        written.SlowMotion = input.size() > 16 && (input[16] & 2);
        written.Mirror = input.size() > 16 && (input[16] & 4);
    }
    // Built from the same input so WriteValues updates the input's own lines, as a save does over
    // the user's file.
    TIniFile ini("quorvel.ini", input);
    written.WriteValues(ini);
    const QByteArray after = ini.Contents();

    TAppConfig again;
    again.ReadValues(TIniFile("quorvel.ini", after));
    if (vonk::FloatToStr(again.FontSizePercents) != vonk::FloatToStr(written.FontSizePercents) ||
        again.FormViewSize != written.FormViewSize ||
        again.InflectedForms != written.InflectedForms || again.SlowMotion != written.SlowMotion ||
        again.Mirror != written.Mirror) {
        return QString("wrote %1 %2x%3, read back %4 %5x%6")
            .arg(vonk::FloatToStr(written.FontSizePercents))
            .arg(written.FormViewSize.width())
            .arg(written.FormViewSize.height())
            .arg(vonk::FloatToStr(again.FontSizePercents))
            .arg(again.FormViewSize.width())
            .arg(again.FormViewSize.height());
    }
    // The writer formats the size with the system locale's decimal point, so the expected line
    // must too.
    const QString separator = QLocale::system().decimalPoint();
    // Every line the writer may produce; a switch line is listed even when WriteValues skips it,
    // since new lines need only be among these.
    const QSet<QByteArray> writtenLines = {
        "[" + kSection + "]",
        kKeys[0] + "=" + vonk::FloatToStr(written.FontSizePercents, separator).toUtf8(),
        kKeys[1] + "=" + QByteArray::number(written.FormViewSize.width()),
        kKeys[2] + "=" + QByteArray::number(written.FormViewSize.height()),
        kKeys[3] + "=" + (written.InflectedForms ? "1" : "0"),
        kKeys[4] + "=" + (written.SlowMotion ? "1" : "0"),
        kKeys[5] + "=" + (written.Mirror ? "1" : "0")};
    return FaultOfKeptLines(input, after, writtenLines);
}

}  // namespace quorvel::fuzz
