// SPDX-License-Identifier: MIT
#include "tag_csv.h"

#include "codepage.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

constexpr std::string_view ByteOrderMark = "\xEF\xBB\xBF";

void AppendField(std::string &line, std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += field;
        return;
    }
    line += '"';
    for (char c : field) {
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

// The characters that make a spreadsheet take a cell as a formula (or, for tab and CR, that
// it drops in front of one). A value that begins with one is written with a "'" in front,
// which spreadsheets show as text; reading takes that "'" away again.
bool StartsLikeFormula(std::string_view value) {
    return !value.empty() &&
           std::string_view("=+-@\t\r'").find(value.front()) != std::string_view::npos;
}

// A record that does not end within this many bytes is refused, so that memory stays in
// proportion to a sane record whatever the file holds.
constexpr std::size_t MaxRecordBytes = std::size_t(16) << 20;

// Splits CSV text into records, one at a time, counting lines as it goes. The text may come
// in parts: a record that runs past the end of what has come so far asks for more.
class CsvScanner {
  public:
    enum class Result { Record, Malformed, NeedMore };

    // Line ends are LF (a CR before it belongs to the line end) or, in a file whose first
    // line ends in a CR alone, CR.
    void SetText(std::string_view text, bool final) {
        text_ = text;
        final_ = final;
    }
    void SetCrLineEnds() { eol_ = '\r'; }
    std::size_t Pos() const { return pos_; }
    void Rebase(std::size_t dropped) { pos_ -= dropped; }
    bool AtEnd() const { return final_ && pos_ >= text_.size(); }
    std::size_t Line() const { return line_; }

    // Reads the record at the current place into `fields` (Record), or sets `error` to why
    // it is malformed, or asks for more text (NeedMore, nothing consumed). A malformed record
    // may have swallowed the lines after its first one (an unterminated quote runs to the
    // end of the file), so reading then goes on from the line after the record's first line.
    Result Next(std::vector<std::string> &fields, Failure &error) {
        const std::size_t startPos = pos_;
        const std::size_t startLine = line_;
        const auto needMore = [&] {
            pos_ = startPos;
            line_ = startLine;
            return Result::NeedMore;
        };
        const auto malformed = [&](FailureCode reason) {
            error = Failure();
            error.cause = reason;
            // A quoted field that ran over lines ends far from where the record starts.
            if (line_ != startLine)
                error.line = line_;
            SkipLine(startPos);
            line_ = startLine + 1;
            return Result::Malformed;
        };
        fields.assign(1, std::string());
        while (true) {
            std::string &field = fields.back();
            if (pos_ < text_.size() && text_[pos_] == '"') {
                ++pos_;
                while (true) {
                    const std::size_t quote = text_.find('"', pos_);
                    if (quote == std::string_view::npos) {
                        if (!final_)
                            return needMore();
                        line_ = startLine;  // the place to look is where the quote opens
                        return malformed(FailureCode::UnterminatedQuote);
                    }
                    const std::string_view part = text_.substr(pos_, quote - pos_);
                    line_ += std::ranges::count(part, eol_);
                    field += part;
                    pos_ = quote + 1;
                    if (pos_ == text_.size() && !final_)
                        return needMore();  // a doubled quote may follow
                    if (pos_ < text_.size() && text_[pos_] == '"') {
                        field += '"';
                        ++pos_;
                        continue;
                    }
                    break;
                }
                if (pos_ == text_.size())
                    return Result::Record;
                if (text_[pos_] == ',') {
                    ++pos_;
                    fields.emplace_back();
                    continue;
                }
                if (text_[pos_] == '\r' && eol_ == '\n' && pos_ + 1 == text_.size() && !final_)
                    return needMore();
                if (text_[pos_] == eol_ || text_.substr(pos_, 2) == "\r\n") {
                    pos_ = text_.find(eol_, pos_) + 1;
                    ++line_;
                    return Result::Record;
                }
                return malformed(FailureCode::TextAfterQuote);
            }

            const char stops[] = {',', '"', eol_, 0};
            std::size_t stop = text_.find_first_of(stops, pos_);
            if (stop == std::string_view::npos) {
                if (!final_)
                    return needMore();
                stop = text_.size();
            }
            field += text_.substr(pos_, stop - pos_);
            pos_ = stop;
            if (pos_ < text_.size() && text_[pos_] == '"')
                return malformed(FailureCode::QuoteInUnquotedField);
            if (pos_ < text_.size() && text_[pos_] == ',') {
                ++pos_;
                fields.emplace_back();
                continue;
            }
            // The end of the line or of the file: the CR of a CR LF is not part of the field.
            if (!field.empty() && field.back() == '\r')
                field.pop_back();
            if (pos_ < text_.size()) {
                ++pos_;
                ++line_;
            }
            return Result::Record;
        }
    }

    // Gives up the record that starts at the current place, which is longer than
    // MaxRecordBytes: reading goes on from the line after its first one.
    Failure Refuse() {
        const std::size_t startLine = line_;
        SkipLine(pos_);
        line_ = startLine + 1;
        Failure error;
        error.cause = FailureCode::RecordTooLong;
        return error;
    }

    // Whether the rest of a line given up before is still to be skipped once more text came.
    bool Skipping() const { return skipping_; }
    void GoOnSkipping() {
        const std::size_t lineEnd = text_.find(eol_, pos_);
        skipping_ = lineEnd == std::string_view::npos && !final_;
        pos_ = lineEnd == std::string_view::npos ? text_.size() : lineEnd + 1;
    }

  private:
    void SkipLine(std::size_t from) {
        pos_ = from;
        GoOnSkipping();
    }

    std::string_view text_;
    bool final_ = true;
    char eol_ = '\n';
    bool skipping_ = false;
    std::size_t pos_ = 0;
    std::size_t line_ = 1;
};

// What a column holds.
constexpr int IgnoredColumn = -3;
constexpr int PathColumn = -2;
constexpr int CharsetColumn = -1;  // 0 to 8: the tag field of that index

std::string AsciiLower(std::string_view text) {
    std::string lower(text);
    for (char &c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower;
}

// Checks the cells of a well-formed record and fills it; sets record.error when it cannot be
// used.
void FillRecord(TagCsvRecord &record, const std::vector<std::string> &cells,
                const std::vector<int> &columns) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == PathColumn)
            record.path = cells[i];
        else if (columns[i] >= 0)
            record.values[columns[i]] =
                cells[i].starts_with('\'') &&
                        StartsLikeFormula(std::string_view(cells[i]).substr(1))
                    ? cells[i].substr(1)
                    : cells[i];
    }
    if (record.path.empty()) {
        record.error.code = FailureCode::EmptyPath;
        return;
    }
    // The system would take the path only up to the zero byte: another file.
    if (record.path.find('\0') != std::string::npos) {
        record.error.code = FailureCode::PathHoldsZeroByte;
        return;
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] != CharsetColumn || cells[i].empty())
            continue;
        record.charset = ParseCharsetName(cells[i]);
        if (!record.charset) {
            record.error.code = FailureCode::UnknownCharset;
            record.error.name = cells[i];
            return;
        }
    }
    for (int field = 0; field < TagTextFieldCount; ++field) {
        if (!record.values[field])
            continue;
        if (const FailureCode problem = TagValueProblem(*record.values[field]);
            problem != FailureCode::None) {
            record.error = TagValueFailure(field, problem);
            return;
        }
    }
}

}  // namespace

std::string TagCsvHeader() {
    std::string header(ByteOrderMark);
    header += "path,charset";
    for (std::string_view name : TagFieldNames) {
        header += ',';
        header += name;
    }
    header += "\r\n";
    return header;
}

std::string TagCsvLine(std::string_view path, std::optional<TagCharset> charset,
                       const TagTexts &texts) {
    std::string line;
    AppendField(line, path);
    line += ',';
    if (charset)
        line += CharsetName(*charset);
    for (const std::string &text : texts) {
        line += ',';
        AppendField(line, StartsLikeFormula(text) ? "'" + text : text);
    }
    line += "\r\n";
    return line;
}

// The text of a CSV file as it comes in: decoded to UTF-8 from UTF-8 or, after its
// byte-order mark, UTF-16, and split into records by the scanner.
struct TagCsvReader::State {
    enum class Encoding { Unknown, Utf8, Utf16Le, Utf16Be };

    std::string_view source;  // the text, when it is held in memory
    FileHandle fd = NoFile;   // else the file it is read from
    Failure readError;
    bool sourceDone = false;
    Encoding encoding = Encoding::Unknown;
    std::string raw;   // bytes read but not decoded yet
    std::string text;  // decoded text from the scanner's record on
    bool lineEndsKnown = false;
    CsvScanner scanner;
    std::vector<int> columns;
    Failure headerError;
    std::vector<std::string> cells;

    // Reads about `wanted` more bytes from the source into `raw`.
    void ReadRaw(std::size_t wanted) {
        if (fd == NoFile) {
            const std::size_t take = std::min(wanted, source.size());
            raw.append(source.substr(0, take));
            source.remove_prefix(take);
            sourceDone = source.empty();
            return;
        }
        const std::size_t start = raw.size();
        raw.resize(start + wanted);
        int64_t got = ReadFileSome(fd, raw.data() + start, wanted);
        if (got < 0) {
            readError.code = FailureCode::CannotRead;
            readError.system = std::strerror(errno);
            got = 0;
        }
        raw.resize(start + static_cast<std::size_t>(got));
        sourceDone = got == 0;
    }

    // Decodes what `raw` holds into `text`, keeping back a part that the next bytes complete.
    void Decode() {
        if (encoding == Encoding::Unknown) {
            if (raw.size() < 3 && !sourceDone)
                return;
            const std::string_view head(raw);
            if (head.starts_with("\xFF\xFE") || head.starts_with("\xFE\xFF")) {
                encoding = head[0] == '\xFF' ? Encoding::Utf16Le : Encoding::Utf16Be;
                raw.erase(0, 2);
            } else {
                encoding = Encoding::Utf8;
                if (head.starts_with(ByteOrderMark))
                    raw.erase(0, ByteOrderMark.size());
            }
        }
        if (encoding == Encoding::Utf8) {
            text += raw;
            raw.clear();
            return;
        }
        std::u16string units;
        std::size_t at = 0;
        for (; at + 1 < raw.size(); at += 2) {
            const auto first = static_cast<unsigned char>(raw[at]);
            const auto second = static_cast<unsigned char>(raw[at + 1]);
            units.push_back(encoding == Encoding::Utf16Le ? char16_t(first | second << 8)
                                                          : char16_t(first << 8 | second));
        }
        // A high surrogate at the end waits for its partner.
        if (!sourceDone && !units.empty() && units.back() >= 0xD800 && units.back() < 0xDC00) {
            units.pop_back();
            at -= 2;
        }
        raw.erase(0, at);
        text += Utf16ToUtf8(units);
    }

    // Adds more decoded text; false when the source has no more.
    bool More(std::size_t wanted) {
        if (sourceDone)
            return false;
        const std::size_t before = text.size();
        while (text.size() == before && !sourceDone) {
            ReadRaw(wanted);
            Decode();
        }
        return true;
    }

    void Scan() {
        // The line ends are those of the first line: CR alone, or LF with or without a CR.
        while (!lineEndsKnown) {
            const std::size_t end = text.find_first_of("\r\n");
            if (end != std::string::npos && (end + 1 < text.size() || sourceDone)) {
                if (text[end] == '\r' && text.compare(end, 2, "\r\n") != 0)
                    scanner.SetCrLineEnds();
                lineEndsKnown = true;
            } else if (text.size() > MaxRecordBytes || !More(1 << 16)) {
                lineEndsKnown = true;
            }
        }
        scanner.SetText(text, sourceDone);
    }

    // The next record's fields; Malformed sets `error`. False at the end of the text.
    bool NextCells(CsvScanner::Result &result, Failure &error) {
        // What earlier records took is dropped, so that the text held is about one record.
        text.erase(0, scanner.Pos());
        scanner.Rebase(scanner.Pos());
        Scan();
        while (scanner.Skipping()) {
            text.clear();
            scanner.Rebase(scanner.Pos());
            More(1 << 16);
            Scan();
            scanner.GoOnSkipping();
        }
        while (true) {
            if (scanner.AtEnd())
                return false;
            result = scanner.Next(cells, error);
            if (result != CsvScanner::Result::NeedMore)
                return true;
            if (text.size() - scanner.Pos() > MaxRecordBytes) {
                error = scanner.Refuse();
                result = CsvScanner::Result::Malformed;
                return true;
            }
            // Each time a little more (the record is scanned again from its start), at most
            // 1 MiB, and never past the limit.
            const std::size_t room = scanner.Pos() + MaxRecordBytes + 1 - text.size();
            More(std::min(std::clamp<std::size_t>(text.size(), 1 << 16, 1 << 20), room));
            Scan();
        }
    }

    void ReadHeader() {
        CsvScanner::Result result{};
        Failure error;
        Scan();
        if (!NextCells(result, error)) {
            headerError = readError;
            if (!readError.Failed())
                headerError.code = FailureCode::EmptyFile;
            return;
        }
        if (result == CsvScanner::Result::Malformed) {
            headerError = error;
            headerError.code = FailureCode::MalformedColumnNames;
            return;
        }
        for (const std::string &cell : cells) {
            const std::string name = AsciiLower(cell);
            int column = IgnoredColumn;
            if (name == "path")
                column = PathColumn;
            else if (name == "charset")
                column = CharsetColumn;
            else if (const int field = TagFieldIndex(name); field >= 0)
                column = field;
            if (column != IgnoredColumn && std::ranges::find(columns, column) != columns.end()) {
                headerError.code = FailureCode::ColumnTwice;
                headerError.name = name;
                return;
            }
            columns.push_back(column);
        }
        if (std::ranges::find(columns, PathColumn) == columns.end())
            headerError.code = FailureCode::NoPathColumn;
    }
};

TagCsvReader::TagCsvReader(std::string_view text) : state_(std::make_unique<State>()) {
    state_->source = text;
    state_->sourceDone = text.empty();
    state_->ReadHeader();
}

TagCsvReader::TagCsvReader(FileHandle fd) : state_(std::make_unique<State>()) {
    state_->fd = fd;
    state_->ReadHeader();
}

TagCsvReader::~TagCsvReader() = default;

const Failure &TagCsvReader::HeaderError() const {
    return state_->headerError;
}

const Failure &TagCsvReader::ReadError() const {
    return state_->readError;
}

bool TagCsvReader::Next(TagCsvRecord &record) {
    State &state = *state_;
    if (state.headerError.Failed() || state.readError.Failed())
        return false;
    while (true) {
        record = TagCsvRecord();
        record.line = state.scanner.Line();
        CsvScanner::Result result{};
        Failure error;
        if (!state.NextCells(result, error) || state.readError.Failed())
            return false;
        if (result == CsvScanner::Result::Malformed) {
            record.error = error;
            record.error.code = FailureCode::MalformedLine;
            return true;
        }
        const std::vector<std::string> &cells = state.cells;
        if (std::ranges::all_of(cells, [](const std::string &cell) { return cell.empty(); }))
            continue;
        if (cells.size() != state.columns.size()) {
            record.error.code = FailureCode::MalformedLine;
            record.error.cause = FailureCode::FieldCount;
            record.error.count = cells.size();
            record.error.expected = state.columns.size();
            return true;
        }
        FillRecord(record, cells, state.columns);
        if (record.error.Failed()) {
            record.path.clear();
            record.charset.reset();
            record.values = {};
        }
        return true;
    }
}

FileHandle OpenTagCsv(const std::string &path, Failure &failure) {
    // Opening without blocking keeps a named pipe from hanging the reader.
    int64_t size = 0;
    std::string reason;
    const FileHandle fd = OpenRegularFile(PathFromUtf8(path), size, reason);
    if (fd == NoFile) {
        failure = Failure();
        if (reason == "not a regular file") {
            failure.code = FailureCode::NotRegularFile;
        } else {
            failure.code = FailureCode::CannotOpen;
            failure.system = reason;
        }
    }
    return fd;
}

TagCsv ReadTagCsv(std::string_view text) {
    TagCsv result;
    TagCsvReader reader(text);
    result.error = reader.HeaderError();
    TagCsvRecord record;
    while (reader.Next(record))
        result.records.push_back(std::move(record));
    return result;
}
