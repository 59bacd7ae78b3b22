// SPDX-License-Identifier: MIT
// Reads arbitrary bytes as a CSV file and, split at the first line feed, as a pattern and a
// path. Nothing may fail, every accepted value must be one a tag can hold, an accepted record
// must come back unchanged through the writer, and a made file name must be a usable name.
#include "file_naming.h"
#include "tag_csv.h"
#include "tag_pattern.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition)
        std::abort();
}

void FuzzCsv(std::string_view text) {
    const TagCsv read = ReadTagCsv(text);
    std::size_t lastLine = 1;
    for (const TagCsvRecord &record : read.records) {
        Check(record.line > lastLine);
        lastLine = record.line;
        if (record.error.Failed())
            continue;
        TagTexts texts;
        for (int i = 0; i < TagTextFieldCount; ++i) {
            Check(!record.values[i] || TagValueProblem(*record.values[i]) == FailureCode::None);
            texts[i] = record.values[i].value_or("");
        }
        const TagCsv again =
            ReadTagCsv(TagCsvHeader() + TagCsvLine(record.path, record.charset, texts));
        Check(!again.error.Failed() && again.records.size() == 1);
        const TagCsvRecord &back = again.records[0];
        Check(!back.error.Failed() && back.path == record.path && back.charset == record.charset);
        for (int i = 0; i < TagTextFieldCount; ++i)
            Check(back.values[i] == texts[i]);
    }
}

void FuzzPattern(std::string_view patternText, std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view fileName =
        slash == std::string_view::npos ? path : path.substr(slash + 1);
    Failure error;
    if (const auto pattern = ParseTagPattern(patternText, PatternUse::TagsFromName, error)) {
        const NameMatch match = MatchTagsFromPath(*pattern, path);
        for (const auto &value : match.values)
            Check(!value || (match.matched && TagValueProblem(*value) == FailureCode::None));
    }
    if (const auto pattern = ParseTagPattern(patternText, PatternUse::NameFromTags, error)) {
        TagTexts texts;
        texts.fill(std::string(path));
        const NewFileName name = FileNameFromTags(*pattern, texts, fileName);
        Check(name.error.Failed() == name.name.empty());
        Check(name.name.size() <= MaxFileNameBytes || name.name.size() == 0);
        const std::string_view stem = std::string_view(name.name).substr(
            0, name.name.size() - FileExtension(fileName).size());
        Check(stem.find_first_of(std::string_view("/\\:*?\"<>|\0\n", 11)) ==
              std::string_view::npos);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    FuzzCsv(bytes);
    const std::size_t lineEnd = bytes.find('\n');
    if (lineEnd != std::string_view::npos)
        FuzzPattern(bytes.substr(0, lineEnd), bytes.substr(lineEnd + 1));
    return 0;
}
