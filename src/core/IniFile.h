#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace qv {

// A small INI editor that keeps a file byte for byte apart from the values it writes: other
// sections, keys, comments, blank lines and line ends stay as they were. Section and key names
// compare without regard to ASCII letter case; values are trimmed on reading.
class TIniFile {
  public:
    // Reads fileName if it exists; a missing or unreadable file is an empty one.
    explicit TIniFile(const QString& fileName);
    // As if fileName held contents; nothing is read from disk.
    TIniFile(const QString& fileName, const QByteArray& contents);

    const QString& FileName() const { return FFileName; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // Replaces the key's value in place, or adds the key at the end of its section, or adds the
    // section at the end of the file. Nothing is written to disk until UpdateFile.
    void WriteString(const QString& section, const QString& key, const QString& value);

    // Writes the file atomically (a temporary file renamed over the old one), so a crash or a full
    // disk never leaves a half-written file. Raises "Unable to write to <file name>" on failure.
    void UpdateFile() const;
    // What UpdateFile writes.
    QByteArray Contents() const;

  private:
    void SplitLines(const QByteArray& data);
    // Index of the section header line, or -1.
    qsizetype FindSection(const QString& section) const;
    // Index of the key's line within the section starting after header, or -1.
    qsizetype FindKey(qsizetype header, const QString& key) const;
    qsizetype SectionEnd(qsizetype header) const;
    QByteArray NewLineBytes() const;

    QString FFileName;
    // Lines with their own line ends, so unchanged lines are written back exactly.
    QList<QByteArray> FLines;
};

}  // namespace qv
