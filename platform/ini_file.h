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
// regard to letter case. The text is always taken as UTF-16, whatever it really is.
//
// Writing: each section as its header, its key lines and one empty line. Sections and keys
// keep their order; comment lines, empty lines and lines before the first section are gone;
// new keys go to the end of their section, new sections to the end of the file.
class IniFile {
  public:
    // Parses the bytes of a file (a byte-order mark FF FE at the start is skipped).
    static IniFile FromBytes(const QByteArray &bytes);
    QByteArray ToBytes() const;

    // Reads a file; a missing file reads as empty. Nothing when the file exists but cannot be
    // read.
    static std::optional<IniFile> Load(const QString &path);
    // Writes the whole file safely (temporary file, then rename); false on any failure, the
    // old file then stays as it was.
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
