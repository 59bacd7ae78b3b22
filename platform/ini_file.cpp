// SPDX-License-Identifier: MIT
#include "ini_file.h"

#include "output_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "codepage.h"
#include "file_io.h"
#include "qt_path.h"

#include <cerrno>

namespace {
// Control characters such as tab and NUL count as blank along with the space; wider spaces such as
// U+3000 do not and stay part of a name or value.
bool IsBlank(QChar c) {
    return c.unicode() <= 0x20;
}

QString TrimBlanks(const QString &text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    // For a text of nothing but blanks this loop brings begin up to end, the second loop then does
    // not run, and the result is empty.
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool SameName(const QString &a, const QString &b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString DecodeUtf16(const QByteArray &bytes, qsizetype start, bool bigEndian) {
    // The division drops an odd last byte, so the loop below never reads past the end.
    const qsizetype units = (bytes.size() - start) / 2;
    QString text(units, Qt::Uninitialized);
    // The offset of the high byte within a pair; 1 - high is that of the low byte. Big-endian
    // bytes 30 42 have high = 0, so 0x42 | 0x30 << 8 gives U+3042. The uchar casts keep bytes from
    // 0x80 up from being sign-extended into the other half.
    const int high = bigEndian ? 0 : 1;
    for (qsizetype i = 0; i < units; ++i) {
        const qsizetype at = start + 2 * i;
        text[i] = QChar(char16_t(uchar(bytes[at + 1 - high]) | (uchar(bytes[at + high]) << 8)));
    }
    return text;
}

// The text of a settings file: UTF-16 LE or BE, or UTF-8, by its byte-order mark. Without a
// mark it is UTF-16 LE when a byte at an odd offset is 0 (the high byte of an ASCII
// character; UTF-8 text holds no 0 bytes), otherwise UTF-8, as a text editor saves it, or
// code page 932 when the bytes are not UTF-8 but are that (an editor saving "ANSI" on a
// Japanese system).
QString DecodeSettingsText(const QByteArray &bytes) {
    if (bytes.startsWith("\xFF\xFE"))
        return DecodeUtf16(bytes, 2, false);
    if (bytes.startsWith("\xFE\xFF"))
        return DecodeUtf16(bytes, 2, true);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.constData() + 3, bytes.size() - 3);
    // UTF-16 text has an even number of bytes, so an odd size skips this test and goes straight to
    // the 8-bit encodings.
    if (bytes.size() % 2 == 0)
        for (qsizetype i = 1; i < bytes.size(); i += 2)
            if (bytes[i] == 0)
                return DecodeUtf16(bytes, 0, false);
    const std::string_view view(bytes.constData(), std::size_t(bytes.size()));
    if (Utf8UndecodableBytes(view) > 0 && Cp932UndecodableBytes(view) == 0) {
        const std::u16string text = Cp932ToUtf16(view);
        return QString::fromUtf16(text.data(), qsizetype(text.size()));
    }
    // Bytes that are valid in neither encoding also end here; fromUtf8 puts replacement characters
    // for what it cannot decode, so decoding itself never fails.
    return QString::fromUtf8(bytes);
}

// Whether `path` names, after following links, a regular file (`exists` true) or nothing.
// False for anything else, and when the system cannot say.
bool RegularOrMissing(const QString &path, bool &exists) {
    std::error_code error;
    const std::filesystem::file_status status =
        std::filesystem::status(FileSystemPath(path), error);
    exists = std::filesystem::exists(status);
    if (exists)
        return std::filesystem::is_regular_file(status);
    // The error's number travels in errno beside the result: Load reads it there to tell a loop of
    // links (ELOOP) from a path the system could not look at.
    errno = error.value();
    return status.type() == std::filesystem::file_type::not_found;
}

void AppendUtf16Le(QByteArray &out, const QString &text) {
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
}
}  // namespace

IniFile IniFile::FromBytes(const QByteArray &bytes) {
    IniFile ini;
    const QString text = DecodeSettingsText(bytes);
    Section *current = nullptr;
    qsizetype pos = 0;
    // The bound includes text.size(), which is harmless: an empty rest is one empty line and is
    // skipped. In "[a]\r\nk=1" the first line ends at 3, the CR LF moves end to 4 and pos to 5;
    // the second ends at 8, pos becomes 9 and the loop stops. A lone CR or a lone LF ends a line
    // too.
    while (pos <= text.size()) {
        qsizetype end = pos;
        while (end < text.size() && text[end] != QLatin1Char('\r') &&
               text[end] != QLatin1Char('\n'))
            ++end;
        const QString line = TrimBlanks(text.mid(pos, end - pos));
        if (end < text.size() && text[end] == QLatin1Char('\r') && end + 1 < text.size() &&
            text[end + 1] == QLatin1Char('\n'))
            ++end;
        pos = end + 1;

        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.size() >= 2 && line.startsWith(QLatin1Char('[')) &&
            line.endsWith(QLatin1Char(']'))) {
            const QString name = TrimBlanks(line.mid(1, line.size() - 2));
            // A section that appears twice is merged into its first appearance.
            current = const_cast<Section *>(ini.FindSection(name));
            // Adding a section may move the others in memory, so current is taken again from
            // back() after the push and never kept across one.
            if (!current) {
                ini.sections_.push_back({name, {}});
                current = &ini.sections_.back();
            }
            continue;
        }
        if (!current)
            continue;
        // Splitting at the first "=" leaves later ones in the value: "a = b=c" gives key "a" and
        // value "b=c". A repeated key is stored again, not merged; FindKey then finds the
        // earliest.
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            current->lines.push_back({line, {}, false});
        else
            current->lines.push_back(
                {TrimBlanks(line.left(eq)), TrimBlanks(line.mid(eq + 1)), true});
    }
    return ini;
}

QByteArray IniFile::ToBytes() const {
    QString text;
    const QString crlf = QStringLiteral("\r\n");
    for (const Section &section : sections_) {
        text += QLatin1Char('[') + section.name + QLatin1Char(']') + crlf;
        for (const Line &line : section.lines) {
            text += line.key;
            if (line.hasValue)
                text += QLatin1Char('=') + line.value;
            text += crlf;
        }
        text += crlf;
    }
    // The length is given explicitly, and the reserve counts two bytes for the mark and two for
    // each UTF-16 unit, so the appends need no further allocation.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.reserve(2 + text.size() * 2);
    AppendUtf16Le(bytes, text);
    return bytes;
}

std::optional<IniFile> IniFile::Load(const QString &path) {
    bool exists = false;
    // An empty result lets the caller go on with its defaults, while nullopt says that settings
    // may exist but could not be looked at.
    if (!RegularOrMissing(path, exists))
        return exists || errno == ELOOP ? std::optional(IniFile()) : std::nullopt;
    if (!exists)
        return IniFile();
    // Opening without blocking: the path may have become a pipe since it was looked at.
    std::int64_t size = 0;
    std::string reason;
    const FileHandle fd = OpenRegularFile(FileSystemPath(path), size, reason);
    // The file may have vanished or changed its kind since the look above; both count as empty, as
    // they would have there.
    if (fd == NoFile)
        return errno == ENOENT || reason == "not a regular file" ? std::optional(IniFile())
                                                                 : std::nullopt;
    QByteArray bytes;
    bool failed = false;
    if (size <= MaxBytes) {
        // Never more than the limit, however far the file grows meanwhile.
        bytes.resize(MaxBytes + 1);
        qsizetype have = 0;
        while (have < bytes.size()) {
            const std::int64_t got =
                ReadFileSome(fd, bytes.data() + have, std::size_t(bytes.size() - have));
            // A read may return fewer bytes than asked for, so the loop goes on until 0 (end of
            // file), an error or a full buffer.
            if (got <= 0) {
                failed = got < 0;
                break;
            }
            have += got;
        }
        // The one byte beyond the limit shows growth: 1048577 bytes read means the file is now too
        // large, and it is treated as empty rather than parsed cut off.
        bytes.truncate(have > MaxBytes ? 0 : have);
    }
    CloseFile(fd);
    // Settings read in part are not handed on, as a later save of them would lose the rest.
    if (failed)
        return std::nullopt;
    return FromBytes(bytes);
}

bool IniFile::Save(const QString &path) const {
    bool exists = false;
    if (!RegularOrMissing(path, exists))
        return false;
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    // A link to the settings file keeps being a link: the file it names is replaced.
    const QString target = exists ? QFileInfo(path).canonicalFilePath() : path;
    // canonicalFilePath gives an empty string for a file that does not exist, so one that vanished
    // after the check above ends the save here.
    if (target.isEmpty())
        return false;
    Failure reason;
    return WriteWholeFile(FileNameBytes(target), ToBytes().toStdString(), reason);
}

// Names match in the first section that fits. The pointer leads into sections_ and holds only
// until a section is added.
const IniFile::Section *IniFile::FindSection(const QString &name) const {
    for (const Section &section : sections_)
        if (SameName(section.name, name))
            return &section;
    return nullptr;
}

const IniFile::Line *IniFile::FindKey(const QString &section, const QString &key) const {
    const Section *s = FindSection(section);
    if (!s)
        return nullptr;
    for (const Line &line : s->lines)
        if (line.hasValue && SameName(line.key, key))
            return &line;
    return nullptr;
}

QString IniFile::ReadString(const QString &section, const QString &key, const QString &def) const {
    const Line *line = FindKey(section, key);
    // A key that is present with an empty value gives that empty value, not the default.
    return line ? line->value : def;
}

std::optional<int> IniFile::ParseInteger(const QString &text) {
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (text.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        base = 16;
        i += 2;
    } else if (i < text.size() && text[i] == QLatin1Char('$')) {
        base = 16;
        i += 1;
    }
    // Refuses an empty text, a sign alone and a prefix without digits, such as "0x".
    if (i >= text.size())
        return std::nullopt;
    // Hexadecimal takes all 32 bits ("$FFFFFFFF" is -1); decimal must fit a signed integer.
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    // The limit is checked after each digit, so value is at most 0xFFFFFFFF before the next
    // multiplication and cannot overflow 64 bits, however long the text.
    quint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        if (digit < 0 || digit >= base)
            return std::nullopt;
        value = value * base + digit;
        if (value > limit)
            return std::nullopt;
    }
    const auto bits = static_cast<quint32>(value);
    const auto result = static_cast<int>(bits);
    // Negating as unsigned avoids signed overflow: "-2147483648" has bits 0x80000000, and 0u -
    // bits is the same pattern, the smallest int. "-0x10" gives 0xFFFFFFF0, which is -16.
    return negative ? static_cast<int>(0u - bits) : result;
}

int IniFile::ReadInteger(const QString &section, const QString &key, int def) const {
    const Line *line = FindKey(section, key);
    if (!line)
        return def;
    return ParseInteger(line->value).value_or(def);
}

bool IniFile::ReadBool(const QString &section, const QString &key, bool def) const {
    // The default goes through as 1 or 0, so a missing key or a word such as "true", which is no
    // integer, gives the default back.
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void IniFile::WriteString(const QString &section, const QString &key, const QString &value) {
    Section *s = const_cast<Section *>(FindSection(section));
    if (!s) {
        sections_.push_back({section, {}});
        s = &sections_.back();
    }
    for (Line &line : s->lines) {
        if (line.hasValue && SameName(line.key, key)) {
            // The key takes the caller's spelling but keeps its place. Only the first match
            // changes, the same one FindKey returns, so a later duplicate stays hidden behind it.
            line.key = key;
            line.value = value;
            return;
        }
    }
    s->lines.push_back({key, value, true});
}

void IniFile::WriteInteger(const QString &section, const QString &key, int value) {
    // Written in decimal, which ParseInteger reads back over the whole range of int.
    WriteString(section, key, QString::number(value));
}

void IniFile::WriteBool(const QString &section, const QString &key, bool value) {
    // Digits rather than words, because ReadBool reads the value as an integer.
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}
