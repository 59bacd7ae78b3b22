#include "tag_csv.h"

#include <algorithm>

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

// Splits CSV text into records, one at a time, counting lines as it goes.
class CsvScanner {
  public:
    explicit CsvScanner(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    std::size_t Line() const { return line_; }

    // Reads the record at the current place into `fields` and returns an empty text, or
    // returns why the record is malformed. A malformed record may have swallowed the lines
    // after its first one (an unterminated quote runs to the end of the file), so reading
    // then goes on from the line after the record's first line.
    std::string Next(std::vector<std::string> &fields) {
        fields.assign(1, std::string());
        const std::size_t startPos = pos_;
        const std::size_t startLine = line_;
        const auto malformed = [&](const char *reason) {
            std::string text = reason;
            // A quoted field that ran over lines ends far from where the record starts.
            if (line_ != startLine)
                text += " on line " + std::to_string(line_);
            const std::size_t lineEnd = text_.find('\n', startPos);
            pos_ = lineEnd == std::string_view::npos ? text_.size() : lineEnd + 1;
            line_ = startLine + 1;
            return text;
        };
        while (true) {
            std::string &field = fields.back();
            if (pos_ < text_.size() && text_[pos_] == '"') {
                ++pos_;
                while (true) {
                    const std::size_t quote = text_.find('"', pos_);
                    if (quote == std::string_view::npos) {
                        line_ = startLine;  // the place to look is where the quote opens
                        return malformed("unterminated quote");
                    }
                    const std::string_view part = text_.substr(pos_, quote - pos_);
                    line_ += std::ranges::count(part, '\n');
                    field += part;
                    pos_ = quote + 1;
                    if (pos_ < text_.size() && text_[pos_] == '"') {
                        field += '"';
                        ++pos_;
                        continue;
                    }
                    break;
                }
                if (pos_ == text_.size())
                    return {};
                if (text_[pos_] == ',') {
                    ++pos_;
                    fields.emplace_back();
                    continue;
                }
                if (text_.substr(pos_, 1) == "\n" || text_.substr(pos_, 2) == "\r\n") {
                    pos_ = text_.find('\n', pos_) + 1;
                    ++line_;
                    return {};
                }
                return malformed("text after a closing quote");
            }

            std::size_t stop = text_.find_first_of(",\"\n", pos_);
            if (stop == std::string_view::npos)
                stop = text_.size();
            field += text_.substr(pos_, stop - pos_);
            pos_ = stop;
            if (pos_ < text_.size() && text_[pos_] == '"')
                return malformed("quote inside an unquoted field");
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
            return {};
        }
    }

  private:
    std::string_view text_;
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
            record.values[columns[i]] = cells[i];
    }
    if (record.path.empty()) {
        record.error = "empty path";
        return;
    }
    // The system would take the path only up to the zero byte: another file.
    if (record.path.find('\0') != std::string::npos) {
        record.error = "path holds a zero byte";
        return;
    }
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] != CharsetColumn || cells[i].empty())
            continue;
        record.charset = ParseCharsetName(cells[i]);
        if (!record.charset) {
            record.error = "unknown character set \"" + cells[i] + "\"";
            return;
        }
    }
    for (int field = 0; field < TagTextFieldCount; ++field) {
        if (!record.values[field])
            continue;
        if (const std::string_view problem = TagValueProblem(*record.values[field]);
            !problem.empty()) {
            record.error = std::string(TagFieldNames[field]) + ": " + std::string(problem);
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
        AppendField(line, text);
    }
    line += "\r\n";
    return line;
}

TagCsv ReadTagCsv(std::string_view text) {
    TagCsv result;
    if (text.starts_with(ByteOrderMark))
        text.remove_prefix(ByteOrderMark.size());
    CsvScanner scanner(text);
    if (scanner.AtEnd()) {
        result.error = "empty file";
        return result;
    }

    std::vector<std::string> cells;
    if (const std::string error = scanner.Next(cells); !error.empty()) {
        result.error = "malformed column names: " + error;
        return result;
    }
    std::vector<int> columns;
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
            result.error = "column \"" + name + "\" appears more than once";
            return result;
        }
        columns.push_back(column);
    }
    if (std::ranges::find(columns, PathColumn) == columns.end()) {
        result.error = "no \"path\" column";
        return result;
    }

    while (!scanner.AtEnd()) {
        TagCsvRecord record;
        record.line = scanner.Line();
        if (const std::string error = scanner.Next(cells); !error.empty()) {
            record.error = "malformed line: " + error;
            result.records.push_back(std::move(record));
            continue;
        }
        if (std::ranges::all_of(cells, [](const std::string &cell) { return cell.empty(); }))
            continue;
        if (cells.size() != columns.size()) {
            record.error = "malformed line: " + std::to_string(cells.size()) +
                           " fields where the header has " + std::to_string(columns.size());
            result.records.push_back(std::move(record));
            continue;
        }
        FillRecord(record, cells, columns);
        if (!record.error.empty()) {
            record.path.clear();
            record.charset.reset();
            record.values = {};
        }
        result.records.push_back(std::move(record));
    }
    return result;
}
