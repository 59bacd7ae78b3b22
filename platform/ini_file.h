// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

#include <optional>

// A small INI file held in memory, stored as UTF-16 little-endian text with a byte-order mark
// and CR LF line ends.
//
// Reading: every line is trimmed; empty lines, lines beginning with ";" and lines before the
// first section header are ignored; "[name]" starts a section; in a key line the key and the
// value are the trimmed texts around the first "=". Section and key names match without
// regard to letter case. The text is UTF-16 LE or BE, or UTF-8, by its byte-order mark;
// without a mark, UTF-16 LE when its bytes hold the zero high bytes of ASCII characters, and
// UTF-8 otherwise (as a text editor saves it).
//
// Writing: each section as its header, its key lines and one empty line. Sections and keys
// keep their order; comment lines, empty lines and lines before the first section are gone;
// new keys go to the end of their section, new sections to the end of the file.
class IniFile {
  public:
    // The largest settings file read; a larger one reads as empty, so the next save writes it
    // anew.
    static constexpr qsizetype MaxBytes = 1024 * 1024;

    // Parses the bytes of a file (a byte-order mark at the start is skipped).
    static IniFile FromBytes(const QByteArray &bytes);
    // UTF-16 LE with the byte-order mark FF FE.
    QByteArray ToBytes() const;

    // Reads a file. A missing file, a file over MaxBytes and a path that is not a regular
    // file after following links (a pipe, a device, a folder, a loop of links) read as empty;
    // such a path is never opened, so nothing can block or read without end. Nothing when the
    // file exists but cannot be read.
    static std::optional<IniFile> Load(const QString &path);
    // Writes the whole file safely (temporary file, then rename); false on any failure, the
    // old file then stays as it was. A path that names something other than a regular file
    // after following links is never written.
    bool Save(const QString &path) const;

    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    // Decimal, or hexadecimal after "0x", "0X" or "$", with an optional sign; 32 bits. A
    // missing key or a value that is not such an integer gives the default.
    int ReadInteger(const QString &section, const QString &key, int def) const;
    // An integer that is not 0.
    bool ReadBool(const QString &section, const QString &key, bool def) const;

    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    void WriteBool(const QString &section, const QString &key, bool value);

    static std::optional<int> ParseInteger(const QString &text);

  private:
    struct Line {
        QString key;
        QString value;
        bool hasValue = true;  // false for a line without "=", kept as it stands
    };
    struct Section {
        QString name;
        QVector<Line> lines;
    };

    const Section *FindSection(const QString &name) const;
    const Line *FindKey(const QString &section, const QString &key) const;

    QVector<Section> sections_;
};
