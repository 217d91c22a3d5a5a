/*
 * Keeps an INI file as its raw lines, each with its own line ending, so an edit changes only the
 * touched line and the rest of the file is written back byte for byte. Lookups find the first
 * header with a case-insensitive name match, then the first matching key before the next header.
 * WriteString replaces a line, inserts one into the section, or appends a new section, using the
 * file's own line ending. UpdateFile writes the joined lines back through ReplaceFile.
 */
#include "core/IniFile.h"

#include <QFile>

#include "shared/Errors.h"
#include "shared/Files.h"

namespace qv {
namespace {

// Strips any run of '\n' and '\r', so "a=1\r\n" becomes "a=1".
QByteArray StripLineEnd(const QByteArray& line) {
    qsizetype n = line.size();
    while (n > 0 && (line[n - 1] == '\n' || line[n - 1] == '\r')) {
        --n;
    }
    return line.left(n);
}

// Only ';' marks a comment; a line starting with '#' is read like any other line.
bool IsComment(const QByteArray& trimmed) {
    return trimmed.startsWith(';');
}

// The section name of a header line, or a null array for other lines.
QByteArray SectionName(const QByteArray& line) {
    const QByteArray t = StripLineEnd(line).trimmed();
    // For example, "  [ Main ] \r\n" gives "Main".
    if (t.size() >= 2 && t.startsWith('[') && t.endsWith(']')) {
        return t.mid(1, t.size() - 2).trimmed();
    }
    // Callers test the result with isNull to tell other lines from headers.
    return {};
}

bool SameName(const QByteArray& a, const QString& b) {
    return QString::fromUtf8(a).compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

// A file that is missing or unreadable gives an empty ini, and the first write starts from
// nothing.
TIniFile::TIniFile(const QString& fileName) : FFileName(fileName) {
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        return;
    }
    SplitLines(f.readAll());
}

TIniFile::TIniFile(const QString& fileName, const QByteArray& contents) : FFileName(fileName) {
    SplitLines(contents);
}

void TIniFile::SplitLines(const QByteArray& data) {
    qsizetype start = 0;
    while (start < data.size()) {
        // Each piece keeps its '\n', and a last line with none stays as it is: "a\nb" becomes
        // "a\n" and "b".
        qsizetype nl = data.indexOf('\n', start);
        const qsizetype end = nl < 0 ? data.size() : nl + 1;
        FLines.append(data.mid(start, end - start));
        start = end;
    }
}

// When a section appears twice, only its first header is ever found.
qsizetype TIniFile::FindSection(const QString& section) const {
    for (qsizetype i = 0; i < FLines.size(); ++i) {
        const QByteArray name = SectionName(FLines[i]);
        if (!name.isNull() && SameName(name, section)) {
            return i;
        }
    }
    return -1;
}

qsizetype TIniFile::SectionEnd(qsizetype header) const {
    qsizetype i = header + 1;
    while (i < FLines.size() && SectionName(FLines[i]).isNull()) {
        ++i;
    }
    return i;
}

qsizetype TIniFile::FindKey(qsizetype header, const QString& key) const {
    const qsizetype end = SectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        const QByteArray t = StripLineEnd(FLines[i]).trimmed();
        const qsizetype eq = t.indexOf('=');
        // eq > 0 skips lines that start with '='. Keys compare trimmed and case-insensitively.
        if (eq > 0 && !IsComment(t) && SameName(t.left(eq).trimmed(), key)) {
            return i;
        }
    }
    return -1;
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const qsizetype header = FindSection(section);
    if (header < 0) {
        return def;
    }
    const qsizetype line = FindKey(header, key);
    if (line < 0) {
        return def;
    }
    const QByteArray t = StripLineEnd(FLines[line]);
    // The value is everything after the first '=', trimmed, so "k = a=b " gives "a=b".
    return QString::fromUtf8(t.mid(t.indexOf('=') + 1).trimmed());
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    const qsizetype header = FindSection(section);
    return header >= 0 && FindKey(header, key) >= 0;
}

// One CRLF line anywhere is enough for new lines to use CRLF as well.
QByteArray TIniFile::NewLineBytes() const {
    for (const QByteArray& line : FLines) {
        if (line.endsWith("\r\n")) {
            return "\r\n";
        }
    }
    return "\n";
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    const QByteArray nl = NewLineBytes();
    const QByteArray entry = key.toUtf8() + '=' + value.toUtf8();
    qsizetype header = FindSection(section);
    if (header < 0) {
        // A last line with no ending gets one, so the new header is not glued onto it.
        if (!FLines.isEmpty() && !FLines.last().endsWith('\n')) {
            FLines.last().append(nl);
        }
        FLines.append('[' + section.toUtf8() + ']' + nl);
        FLines.append(entry + nl);
        return;
    }
    const qsizetype line = FindKey(header, key);
    if (line >= 0) {
        const QByteArray& old = FLines[line];
        // The old line's ending is kept, so "k=1\r\n" becomes "k=2\r\n".
        const QByteArray ending = old.mid(StripLineEnd(old).size());
        FLines[line] = entry + ending;
        return;
    }
    // After the section's last non-blank line, so blank lines before the next section stay there.
    qsizetype at = SectionEnd(header);
    // Example: header at 0, "a=1" at 1, a blank line at 2 and the next header at 3. SectionEnd
    // gives 3, the loop steps back to 2, and the entry goes after "a=1".
    while (at > header + 1 && StripLineEnd(FLines[at - 1]).trimmed().isEmpty()) {
        --at;
    }
    // at is at least header + 1, so at - 1 is the header or a line of the section. A header at the
    // end of the file without an ending gets one here.
    if (!FLines[at - 1].endsWith('\n')) {
        FLines[at - 1].append(nl);
    }
    FLines.insert(at, entry + nl);
}

QByteArray TIniFile::Contents() const {
    return FLines.join();
}

void TIniFile::UpdateFile() const {
    try {
        vonk::ReplaceFile(FFileName, [this](QIODevice& out) {
            const QByteArray contents = Contents();
            if (out.write(contents) != contents.size()) {
                vonk::Fail(out.errorString());
            }
        });
    } catch (const std::exception&) {
        // Any failure, a short write included, becomes one message naming the file; the first
        // message is dropped.
        vonk::Fail(QString("Unable to write to %1").arg(FFileName));
    }
}

}  // namespace qv
