// SPDX-License-Identifier: MIT
// s98tag: shows, sets and removes the tags of S98 files from the command line, takes tags from
// file names, names files after their tags and carries tags to and from a CSV file, with the
// same file model as the NOKU window.
#include "codepage.h"
#include "commands.h"
#include "file_list.h"
#include "ordered_work.h"
#include "output_file.h"
#include "safe_file.h"
#include "tool_commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// Thrown by the option parsers and by the `check` functions below. S98TagMain catches it around
// the parse and the checks, before a command's work starts, and turns it into exit status 2.
struct UsageError {
    std::string message;
};

// Answers the exit status of a usage error, so that a caller can report and return in one
// statement.
int ReportUsageError(const std::string &message) {
    std::fprintf(stderr, "s98tag: %s\nTry 's98tag --help'.\n", message.c_str());
    return 2;
}

// CLI11 reads "--title=" as "--title" taking the next argument as its value; an option
// written exactly "--NAME=" is split into the option and an explicit empty value so that it
// empties the field. Any other value is taken whole, "=" signs included.
std::vector<std::string> SplitEmptyValues(int argc, char **argv) {
    std::vector<std::string> args;
    // Cleared at "--": what follows is a path, so a file named "--x=" must stay one argument.
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--")
            options = false;
        // The first "=" must also be the last character: "--title=" is split, while "--find=a=" is
        // left whole because its first "=" comes earlier. The length test leaves out "--=", which
        // names no option.
        if (options && arg.size() > 3 && arg.compare(0, 2, "--") == 0 &&
            arg.find('=') == arg.size() - 1) {
            args.push_back(arg.substr(0, arg.size() - 1));
            // The empty string is an argument of its own, which CLI11 then takes as the value:
            // "--title=" "a.s98" becomes "--title" "" "a.s98". Without it the path would become
            // the title.
            args.emplace_back();
        } else {
            args.push_back(std::move(arg));
        }
    }
    return args;
}

// The command word: the first argument that is not one of the options allowed before it.
// Empty when there is none (then help or version may have been asked for).
std::string CommandWord(const std::vector<std::string> &args) {
    for (const std::string &arg : args) {
        // Skips just the options that may stand before the command. Another option, such as "-x",
        // is answered as if it were the word, and S98TagMain reports it as an unknown option.
        if (arg == "-r" || arg == "--recursive" || arg == "-h" || arg == "--help" ||
            arg == "--version")
            continue;
        return arg;
    }
    return {};
}

// `option` serves the error message alone: recode passes "from" and "to", so that the user learns
// which of its two character sets was not understood.
TagCharset CharsetOption(const std::string &name, const char *option = "charset") {
    if (const std::optional<TagCharset> charset = ParseCharsetName(name))
        return *charset;
    throw UsageError{std::string("--") + option + ": unknown character set '" + name +
                     "' (use ANSI or UTF-8)"};
}

// `use` tells the parser whether the pattern takes a name apart (--from-name) or builds one
// (rename). A pattern that does not parse becomes a usage error naming the option.
TagPattern PatternOption(const char *option, const std::string &text, PatternUse use) {
    Failure error;
    std::optional<TagPattern> pattern = ParseTagPattern(text, use, error);
    if (!pattern)
        throw UsageError{std::string("--") + option + ": " + FailureText(error)};
    return std::move(*pattern);
}

// A value may hold line feeds (one tag line each), carriage returns (dropped) and double
// quotes; a zero byte would end the tag block, so such a value is refused.
void CheckValue(const char *option, const std::string &value) {
    if (value.find('\0') != std::string::npos)
        throw UsageError{std::string("--") + option + ": a value cannot hold a zero byte"};
    // Bytes that are not valid UTF-8 do not survive the way to UTF-16 and back, so a difference
    // shows them.
    if (Utf16ToUtf8(Utf8ToUtf16(value)) != value)
        throw UsageError{std::string("--") + option + ": the value is not valid UTF-8"};
}

// With `many` false the text has to name one field. The callers that pass false take front() of
// the answer, so a successful parse must not give an empty list.
std::vector<int> FieldsOption(const std::string &text, bool many) {
    std::string error;
    std::optional<std::vector<int>> fields = ParseFieldList(text, many, error);
    if (!fields)
        throw UsageError{"--field: " + error};
    return std::move(*fields);
}

// --start=N: a whole number from 0 to 999,999,999.
int64_t StartOption(const std::string &text) {
    int64_t start = 0;
    const char *end = text.data() + text.size();
    // from_chars takes no leading space or plus sign and stops at the first character that is not
    // a digit. "12x" therefore leaves `at` before the end and is refused, as is a number too large
    // for int64_t, which sets `error`.
    const auto [at, error] = std::from_chars(text.data(), end, start);
    if (text.empty() || error != std::errc() || at != end || start < 0 || start > 999999999)
        throw UsageError{"--start: '" + text + "' is not a number from 0 to 999999999"};
    return start;
}

// The words are matched exactly, so "Upper" is refused.
TidyOptions::Case CaseOption(const std::string &text) {
    if (text == "upper")
        return TidyOptions::Case::Upper;
    if (text == "lower")
        return TidyOptions::Case::Lower;
    if (text == "words")
        return TidyOptions::Case::Words;
    throw UsageError{"--case: '" + text + "' is not upper, lower or words"};
}

// Where a command's paths come from: the command line and the list of --files-from.
struct PathOptions {
    std::vector<std::string> paths;
    // Unset when the option is not given. An empty value is kept apart from that, so that
    // S98TagMain can refuse "--files-from=" instead of ignoring it.
    std::optional<std::string> filesFrom;
    // Has a meaning only together with filesFrom; S98TagMain refuses it alone.
    bool nullSeparated = false;
    bool recursive = false;
};

// CLI11 keeps references to the members of `options` and fills them during the parse, so the
// object must live at least until then. Each command that takes paths is given the same object.
void AddPathOptions(CLI::App *command, PathOptions &options) {
    command->add_flag("-r,--recursive", options.recursive,
                      "Also the files of the subfolders of a folder");
    command
        ->add_option("--files-from", options.filesFrom,
                     "Also the paths listed in FILE, one per line ('-': standard input)")
        ->type_name("FILE");
    command->add_flag("-0,--null", options.nullSeparated,
                      "The paths of --files-from end with a zero byte, as find -print0 writes");
    // A name without dashes makes this a positional argument, and the vector lets it take any
    // number of them. That none was given is found in S98TagMain, where --files-from can stand in
    // for it.
    command->add_option("PATH", options.paths,
                        "S98 files, or folders standing for the files in them");
}

// What the commands share, filled in by the parse: the paths, -n and --jobs.
struct CommonOptions {
    // Stays unfilled for a command whose table entry has `paths` false, apart from a -r given
    // before the command word.
    PathOptions paths;
    bool dryRun = false;
    // Replaced only when --jobs is given, after its text has passed JobsOption.
    int jobs = DefaultWorkerThreads;
};

// A command's work once its arguments are parsed.
struct CommandWork {
    // Checks what CLI11 does not, throwing UsageError; empty when there is nothing to check.
    std::function<void()> check;
    // Does the command's work; answers the exit status (0 all files succeeded, 1 some failed).
    std::function<int(const CommonOptions &)> run;
};

// The options of each command but those all commands of its kind share (-n, --jobs and the
// path options, see Command), and what it does with them.

CommandWork ShowCommand(CLI::App &command) {
    // The value is shared because it outlives this function: CLI11 writes to it during the parse
    // and the work reads it afterwards. The other commands keep their options in the same way.
    auto json = std::make_shared<bool>(false);
    command.add_flag("--json", *json, "One JSON object per file and line");
    // The lambda captures the pointer and not the flag, since at this point nothing has been
    // parsed yet.
    return {{}, [json](const CommonOptions &common) {
                return ShowFiles(common.paths.paths, common.paths.recursive, *json, common.jobs);
            }};
}

// The values of the fields go straight from CLI11 into the TagChange, while the character set and
// the pattern arrive as text and are converted by the check. The work then hands the finished
// change to SetFiles.
CommandWork SetCommand(CLI::App &command) {
    struct Options {
        TagChange change;
        std::optional<std::string> charset;
        std::optional<std::string> fromName;
        // Filled by the check from fromName; unset means that no values are taken from the path.
        std::optional<TagPattern> pattern;
    };
    auto options = std::make_shared<Options>();
    command
        .add_option("--charset", options->charset,
                    "Character set of the tag: ANSI (code page 932, Shift_JIS) or UTF-8 "
                    "(default: the file's own, UTF-8 for a file without a tag)")
        ->type_name("CHARSET");
    command
        .add_option("--from-name", options->fromName,
                    "Take values from each file's absolute path by this pattern (values given "
                    "as options win)")
        ->type_name("PATTERN");
    // Adds one option for each text field, named after it. The same index picks the name and the
    // value, so TagFieldNames and change.values must keep the same order.
    for (int field = 0; field < TagTextFieldCount; ++field)
        command.add_option("--" + std::string(TagFieldNames[field]), options->change.values[field],
                           "New " + std::string(TagFieldNames[field]));
    // Besides checking, this stores the converted character set and pattern in `options`, so the
    // work depends on it having run first.
    auto check = [options] {
        TagChange &change = options->change;
        if (options->charset)
            change.charset = CharsetOption(*options->charset);
        if (options->fromName)
            options->pattern =
                PatternOption("from-name", *options->fromName, PatternUse::TagsFromName);
        // Becomes true for a character set, a value or a pattern that names a field. Thus
        // --charset=UTF-8 alone is enough, while a pattern that names no field leaves nothing to
        // set. An empty value counts too, because it empties its field.
        bool any = change.charset.has_value();
        for (int field = 0; field < TagTextFieldCount; ++field) {
            if (change.values[field]) {
                // The temporary string lives until the call returns, so the pointer taken from it
                // stays valid for CheckValue.
                CheckValue(std::string(TagFieldNames[field]).c_str(), *change.values[field]);
                any = true;
            }
            if (options->pattern && options->pattern->HasField(field))
                any = true;
        }
        if (!any)
            throw UsageError{"nothing to set"};
    };
    return {check, [options](const CommonOptions &common) {
                // Points into `options`, which the lambda's shared pointer keeps alive during
                // SetFiles; null stands for no pattern.
                const TagPattern *fromName = options->pattern ? &*options->pattern : nullptr;
                return SetFiles(common.paths.paths, common.paths.recursive, options->change,
                                fromName, common.dryRun, common.jobs);
            }};
}

// Has no options of its own and nothing to check. The unnamed parameter is there to fit the
// function pointer in Command.
CommandWork RemoveCommand(CLI::App &) {
    return {{}, [](const CommonOptions &common) {
                return RemoveFiles(common.paths.paths, common.paths.recursive, common.dryRun,
                                   common.jobs);
            }};
}

CommandWork RecodeCommand(CLI::App &command) {
    struct Options {
        // Kept as text until the check, where a missing option can be told from an unknown
        // character set.
        std::optional<std::string> fromText, toText;
        // Both starting values are overwritten by the check before the work reads them.
        TagCharset from = TagCharset::Ansi, to = TagCharset::Ansi;
    };
    auto options = std::make_shared<Options>();
    command
        .add_option("--from", options->fromText,
                    "Read the tag's bytes in this character set: ANSI (code page 932) or UTF-8")
        ->type_name("CHARSET");
    command
        .add_option("--to", options->toText,
                    "Write the tag in this character set (default: the one of --from)")
        ->type_name("CHARSET");
    auto check = [options] {
        // The option is not marked as required in CLI11. Tested here, its absence is reported
        // after LeftOver has had the chance to name an unknown option, which is more often the
        // real mistake.
        if (!options->fromText)
            throw UsageError{"--from is required"};
        options->from = CharsetOption(*options->fromText, "from");
        // Needs options->from to be converted already: with --from=UTF-8 alone, the tag is both
        // read and written as UTF-8.
        options->to = options->toText ? CharsetOption(*options->toText, "to") : options->from;
    };
    return {check, [options](const CommonOptions &common) {
                return RecodeFiles(common.paths.paths, common.paths.recursive, options->from,
                                   options->to, common.dryRun, common.jobs);
            }};
}

CommandWork RenameCommand(CLI::App &command) {
    // `text` is what the user typed and `pattern` its parsed form, which exists once the check has
    // passed.
    struct Options {
        std::optional<std::string> text;
        std::optional<TagPattern> pattern;
    };
    auto options = std::make_shared<Options>();
    command.add_option("--pattern", options->text, "The new name, e.g. '%game% - %title%'")
        ->type_name("PATTERN");
    auto check = [options] {
        if (!options->text)
            throw UsageError{"--pattern is required"};
        // Parsed once here, so that a faulty pattern is reported before a file is renamed, and the
        // same parsed pattern serves each file.
        options->pattern = PatternOption("pattern", *options->text, PatternUse::NameFromTags);
    };
    return {check, [options](const CommonOptions &common) {
                // The pattern can be dereferenced because the check either set it or threw.
                return RenameFiles(common.paths.paths, common.paths.recursive, *options->pattern,
                                   common.dryRun, common.jobs);
            }};
}

CommandWork ExportCommand(CLI::App &command) {
    // The shared pointer keeps the value alive until the work runs; the optional inside it tells
    // whether -o was given at all.
    auto outputFile = std::make_shared<std::optional<std::string>>();
    command
        .add_option("-o,--output", *outputFile,
                    "Write the CSV to this file instead of standard output")
        ->type_name("FILE");
    auto check = [outputFile] {
        // An option that is absent is fine and is passed on unset. An explicit empty name, from
        // "-o ''" or "--output=", is refused rather than taken for standard output.
        if (*outputFile && (*outputFile)->empty())
            throw UsageError{"--output: empty file name"};
    };
    return {check, [outputFile](const CommonOptions &common) {
                return ExportFiles(common.paths.paths, common.paths.recursive, *outputFile,
                                   common.jobs);
            }};
}

CommandWork ImportCommand(CLI::App &command) {
    auto csvFile = std::make_shared<std::optional<std::string>>();
    // A single positional argument, so a second file name is left over and reported by LeftOver as
    // an unexpected argument.
    command.add_option("FILE.csv", *csvFile, "The CSV file, as export writes it");
    auto check = [csvFile] {
        if (!*csvFile)
            throw UsageError{"FILE.csv is required"};
    };
    // Passes on no paths: the files come from the CSV, and the command's table entry has `paths`
    // false. The first star goes through the shared pointer, the second takes the value that the
    // check made sure of.
    return {check, [csvFile](const CommonOptions &common) {
                return ImportCsv(**csvFile, common.dryRun, common.jobs);
            }};
}

// The tools for many tags at once (see tool_commands.h).

CommandWork ReplaceCommand(CLI::App &command) {
    struct Options {
        // Optional, so that an empty value differs from a missing one: "--with=" is a valid
        // replacement with nothing, while leaving --with out is an error.
        std::optional<std::string> field, find, with;
        bool regex = false, ignoreCase = false;
        std::vector<int> fields;
        // Built by the check, since it needs the two texts and both flags.
        std::optional<TextReplacer> replacer;
    };
    auto options = std::make_shared<Options>();
    command.add_option("--field", options->field, "The fields, e.g. title,game, or all")
        ->type_name("FIELDS");
    command
        .add_option("--find", options->find, "The text (or with --regex the expression) to find")
        ->type_name("TEXT");
    command.add_option("--with", options->with, "What each match becomes")->type_name("TEXT");
    command.add_flag("--regex", options->regex, "TEXT is a Perl-compatible regular expression");
    command.add_flag("--ignore-case", options->ignoreCase, "Letters match whatever their case");
    auto check = [options] {
        if (!options->field)
            throw UsageError{"--field is required"};
        // True allows a list of fields here, unlike in format and paste, which set a single one.
        options->fields = FieldsOption(*options->field, true);
        if (!options->find)
            throw UsageError{"--find is required"};
        if (!options->with)
            throw UsageError{"--with is required (--with= replaces with nothing)"};
        // Both texts are checked before the replacer is built from them, so that a zero byte or
        // invalid UTF-8 is reported with the option that holds it.
        CheckValue("find", *options->find);
        CheckValue("with", *options->with);
        Failure error;
        // Compiles the search once for the whole run, so a faulty expression is found before a
        // file is opened. The braces hold the flags in order: regular expression first, then
        // ignoring case.
        options->replacer = TextReplacer::Make(*options->find, *options->with,
                                               {options->regex, options->ignoreCase}, error);
        if (!options->replacer) {
            // One call judges both texts, so the code of the failure decides which option to
            // blame. These two codes are put down to the replacement and the rest to the text
            // searched for.
            const bool inWith = error.code == FailureCode::MissingGroup ||
                                error.code == FailureCode::DollarWithoutDigit;
            throw UsageError{(inWith ? "--with: " : "--find: ") + FailureText(error)};
        }
    };
    return {check, [options](const CommonOptions &common) {
                return ReplaceFiles(common.paths.paths, common.paths.recursive, options->fields,
                                    *options->replacer, common.dryRun, common.jobs);
            }};
}

CommandWork FormatCommand(CLI::App &command) {
    struct Options {
        std::optional<std::string> field, pattern, start;
        int fieldIndex = 0;
        // The number given to the first file unless --start replaces it.
        int64_t first = 1;
        std::optional<TagFormat> format;
    };
    auto options = std::make_shared<Options>();
    command.add_option("--field", options->field, "The field set")->type_name("FIELD");
    command.add_option("--pattern", options->pattern, "The new value, e.g. '%02n% %title%'")
        ->type_name("PATTERN");
    command.add_option("--start", options->start, "The number of the first file (default 1)")
        ->type_name("N");
    auto check = [options] {
        if (!options->field)
            throw UsageError{"--field is required"};
        // With `many` false the answer holds the one field, which is why front() is enough.
        options->fieldIndex = FieldsOption(*options->field, false).front();
        if (!options->pattern)
            throw UsageError{"--pattern is required"};
        CheckValue("pattern", *options->pattern);
        Failure error;
        // This is a different parser from PatternOption's: a format pattern may also hold numbers
        // such as %02n% and repeat a token.
        options->format = ParseTagFormat(*options->pattern, error);
        if (!options->format)
            throw UsageError{"--pattern: " + FailureText(error)};
        // Without --start the default in `first` stays.
        if (options->start)
            options->first = StartOption(*options->start);
    };
    return {check, [options](const CommonOptions &common) {
                // The dereference relies on the check, which throws when the format could not be
                // parsed.
                return FormatFiles(common.paths.paths, common.paths.recursive, options->fieldIndex,
                                   *options->format, options->first, common.dryRun, common.jobs);
            }};
}

CommandWork TidyCommand(CLI::App &command) {
    struct Options {
        std::optional<std::string> field, letterCase;
        std::vector<int> fields;
        // CLI11 sets the four flags in here directly; the letter case comes as a word and is put
        // in by the check.
        TidyOptions tidy;
    };
    auto options = std::make_shared<Options>();
    command.add_option("--field", options->field, "The fields, e.g. title,game, or all")
        ->type_name("FIELDS");
    command.add_flag("--narrow-alnum", options->tidy.narrowAlnum, "Full-width ASCII to ASCII");
    command.add_flag("--wide-kana", options->tidy.wideKana, "Half-width katakana to full width");
    command.add_flag("--trim", options->tidy.trim, "Drop spaces at both ends of each line");
    command.add_flag("--squeeze-spaces", options->tidy.squeezeSpaces, "A run of spaces to one");
    command.add_option("--case", options->letterCase, "The case of Latin letters")
        ->type_name("upper|lower|words");
    auto check = [options] {
        if (!options->field)
            throw UsageError{"--field is required"};
        options->fields = FieldsOption(*options->field, true);
        // Without --case the member keeps the default it has in TidyOptions.
        if (options->letterCase)
            options->tidy.letterCase = CaseOption(*options->letterCase);
        // Has to come after the letter case is stored, because --case alone is a sufficient
        // request and would otherwise not be counted.
        if (!options->tidy.Any())
            throw UsageError{
                "no tidy option given (--narrow-alnum, --wide-kana, --trim, "
                "--squeeze-spaces or --case)"};
    };
    return {check, [options](const CommonOptions &common) {
                return TidyFiles(common.paths.paths, common.paths.recursive, options->fields,
                                 options->tidy, common.dryRun, common.jobs);
            }};
}

CommandWork PasteCommand(CLI::App &command) {
    struct Options {
        // Two separate inputs: `from` names the list of values, while the files come from the
        // common path options.
        std::optional<std::string> field, from;
        bool partial = false;
        int fieldIndex = 0;
    };
    auto options = std::make_shared<Options>();
    command.add_option("--field", options->field, "The field set")->type_name("FIELD");
    command
        .add_option("--from", options->from, "The list of values, one a line ('-': standard input)")
        ->type_name("LIST");
    command.add_flag("--partial", options->partial,
                     "When the numbers of lines and files differ, set the pairs there are");
    // The path options are added after these; the check runs once all are parsed.
    auto check = [options, &command] {
        if (!options->field)
            throw UsageError{"--field is required"};
        options->fieldIndex = FieldsOption(*options->field, false).front();
        if (!options->from)
            throw UsageError{"--from is required"};
        // Told apart from a missing option, so that "--from=" gets a message of its own.
        if (options->from->empty())
            throw UsageError{"--from: empty file name"};
        // Looked up at check time, as this option is added to the command after PasteCommand
        // returns. The lookup answers null instead of throwing when there is no such option, hence
        // the test below.
        const CLI::Option *filesFrom = command.get_option_no_throw("--files-from");
        // Standard input can be read just once. S98TagMain would read the path list from it first
        // and leave nothing for the values. The count is tested before the value, because an
        // option that was not given has none to convert.
        if (*options->from == "-" && filesFrom && filesFrom->count() > 0 &&
            filesFrom->as<std::string>() == "-")
            throw UsageError{"--from and --files-from cannot both read standard input"};
    };
    return {check, [options](const CommonOptions &common) {
                return PasteFiles(common.paths.paths, common.paths.recursive, options->fieldIndex,
                                  *options->from, options->partial, common.dryRun, common.jobs);
            }};
}

// One command of s98tag. The command list, the help, the options and the dispatch come from
// these entries, and tests/install/check_completion.sh checks the completion scripts' list
// of commands against them (through the hidden option --list-commands); a new command is one
// more entry (and its words in resources/completion and resources/man).
struct Command {
    // Must be unique, since FindCommand answers the first entry that has it. It is also the name
    // of the CLI11 subcommand, by which make_usage finds the entry again.
    const char *name;
    const char *summary;  // its line in the main help's list of commands
    // Brings its own line breaks and indentation, because the usage line and the main help paste
    // it in unchanged.
    const char *usage;    // after "Usage: "
    // Its long help: the main help shows every command's, `s98tag NAME --help` its own.
    const char *text;
    // Decides both whether S98TagMain adds the option and whether the command's help explains it.
    const char *dryRun = nullptr;  // the help of its -n, --dry-run; null: it takes none
    // When false, the path options are not added, their checks in S98TagMain are skipped and the
    // help on path lists is left out.
    bool paths = true;             // it takes PATH..., -r, --files-from and -0
    bool patterns = false;         // its long help explains patterns
    bool textLast = false;         // the main help shows its long help after the others'
    // Adds its own options to its CLI11 command (-n before them, --jobs and the path options
    // after them) and answers its work.
    CommandWork (*options)(CLI::App &command);
};

// The order here is the order in the help, apart from the entries with textLast. Designated
// initializers must follow the order of the members in Command. Members left out keep their
// defaults, but `options` has to be given, since S98TagMain calls it for each entry.
const Command Commands[] = {
    {.name = "show",
     .summary = "Show the header, devices and tag of each file",
     .usage = "s98tag show [-r] [--json] [--jobs=N] [--files-from=FILE [-0]] PATH...",
     .text =
         "      A readable block per file; with --json one JSON object per file and line:\n"
         "      \"file\", header fields, devices, playing time (\"ticks\", \"length_ms\",\n"
         "      \"loop_ticks\", \"loop_length_ms\"; null when unknown or without loop) and the"
         " tag\n"
         "      values as text (\"tag\" is null without a tag; its \"other\" lists the lines of\n"
         "      other keys as [KEY, VALUE] pairs; \"bom\" says for UTF-8 whether the block\n"
         "      has the byte-order mark; \"undecodable\" counts the bytes that could not be\n"
         "      read, present only when some could not). In a file name that is not valid\n"
         "      UTF-8 each invalid byte is shown as U+FFFD, and \"file_bytes\" holds the name's\n"
         "      bytes in base64.\n",
     .options = ShowCommand},
    {.name = "set",
     .summary =
         "Set tag values, keeping the file's other values (an empty value empties the field)",
     .usage = "s98tag set [-n] [-r] [--charset=ANSI|UTF-8] [--from-name=PATTERN] [--title=T] ...\n"
              "                  [--system=T] [--jobs=N] [--files-from=FILE [-0]] PATH...",
     .text =
         "      Changes the named values and keeps the others byte for byte; the tag is written\n"
         "      in the given character set, else the file's own, else UTF-8. ANSI is code page\n"
         "      932 (Shift_JIS; also CP932, SJIS, SHIFT_JIS), UTF-8 may be written UTF8. A\n"
         "      UTF-8 tag is always written with the byte-order mark: --charset=UTF-8 alone\n"
         "      adds it to a tag read without it.\n"
         "      --title= empties the title. A line feed in a value starts a new line of it (one\n"
         "      key=line each); a carriage return is dropped. Lines of other keys stay. A\n"
         "      character code page 932 cannot hold is written as \"?\", with a warning.\n"
         "      --from-name takes values from each file's path: the path (as given, or as the\n"
         "      folder walk forms it) is made absolute without resolving links, loses its\n"
         "      extension, and a pattern with k \"/\" is matched whole against its last k + 1\n"
         "      parts, each token taking the shortest text that lets the rest match. Values\n"
         "      given as options win. A path that does not match fails, the file untouched.\n",
     .dryRun = "Write nothing; name the files and values that change",
     .patterns = true,
     .options = SetCommand},
    {.name = "remove",
     .summary = "Remove the tag block of each file",
     .usage = "s98tag remove [-n] [-r] [--jobs=N] [--files-from=FILE [-0]] PATH...",
     .text = "      Removes the tag block.\n",
     .dryRun = "Write nothing; name the files that change",
     .textLast = true,
     .options = RemoveCommand},
    {.name = "recode",
     .summary = "Read each file's tag again in the given character set and write it",
     .usage = "s98tag recode [-n] [-r] --from=ANSI|UTF-8 [--to=ANSI|UTF-8] [--jobs=N]\n"
              "                  [--files-from=FILE [-0]] PATH...",
     .text =
         "      Mends a tag read in the wrong character set: its bytes are read as --from,\n"
         "      whatever the byte-order mark says, and the tag is written in --to (default:\n"
         "      the same set; UTF-8 always with the mark). A block without the mark is read\n"
         "      as code page 932 unless only UTF-8 can read it; recode --from=UTF-8 mends a\n"
         "      UTF-8 block that code page 932 could read too. A line that does not decode in\n"
         "      --from is kept as it is; in code page 932 it is converted (\"?\" for each byte\n"
         "      not read, with a warning) when it would make the tag read as UTF-8 again. A\n"
         "      file whose tag would not change is not written.\n",
     .dryRun = "Write nothing; name the files and values that change",
     .options = RecodeCommand},
    {.name = "rename",
     .summary = "Name each file after its tag values",
     .usage = "s98tag rename [-n] [-r] --pattern=PATTERN [--jobs=N] [--files-from=FILE [-0]]\n"
              "                  PATH...",
     .text =
         "      Names each file after its tag values as show displays them (empty without a\n"
         "      tag), in its own folder, keeping its extension. \\ / : * ? \" < > | and control\n"
         "      characters become \"_\", spaces and dots at either end are dropped, and a name\n"
         "      is cut to 255 bytes. Prints \"OLD -> NEW\" (the paths as given) for each file\n"
         "      renamed. Never replaces a file: fails with \"empty name\", \"name already taken\"\n"
         "      or, for the later of two files wanting one name, \"name given to another file\n"
         "      of this run\". A file whose name does not change is skipped.\n",
     .dryRun = "Rename nothing; name the files that would be",
     .patterns = true,
     .options = RenameCommand},
    {.name = "export",
     .summary = "Write the tags of the files as CSV",
     .usage = "s98tag export [-r] [-o FILE] [--jobs=N] [--files-from=FILE [-0]] PATH...",
     .text =
         "      The CSV of the files (UTF-8 with a byte-order mark, CR LF): the columns path,\n"
         "      charset (ANSI, UTF-8, or empty without a tag), title, artist, game, year,\n"
         "      genre, comment, copyright, s98by, system. The path is made absolute (links not\n"
         "      resolved), so the CSV imports from any folder. -o writes a regular FILE whole\n"
         "      or not at all (a temporary file renamed over it), a link, device or pipe as\n"
         "      a shell's \">\" would; -o - is standard output. A value beginning with =, +,\n"
         "      -, @, a tab, a CR or ' gets a ' in front, which import takes away again.\n",
     .options = ExportCommand},
    {.name = "import",
     .summary = "Set tags from a CSV file",
     .usage = "s98tag import [-n] [--jobs=N] FILE.csv",
     .text =
         "      Sets, for each line, the values of the present columns that differ from the\n"
         "      file's, and the character set when its cell is not empty; a file with nothing\n"
         "      to change is not written. Column names in any case and order; path required,\n"
         "      other columns optional, unknown ones ignored. A relative path is relative to\n"
         "      the CSV file's folder. A failed line is reported as \"FILE.csv:LINE: REASON\";\n"
         "      the other lines go on.\n",
     .dryRun = "Write nothing; name the files and values that change",
     .paths = false,
     .options = ImportCommand},
    {.name = "replace",
     .summary = "Replace text in the values of fields",
     .usage = "s98tag replace [-n] [-r] --field=FIELDS --find=TEXT --with=TEXT [--regex]\n"
              "                  [--ignore-case] [--jobs=N] [--files-from=FILE [-0]] PATH...",
     .text = "      Replaces every match of TEXT in the named fields (a comma-separated list of\n"
             "      title, artist, game, year, genre, comment, copyright, s98by, system, or all).\n"
             "      With --regex TEXT is a Perl-compatible regular expression, and in the\n"
             "      replacement $0 is the match, $1 to $9 its groups and $$ a dollar sign.\n"
             "      --ignore-case matches letters of any case (Unicode case folding). Only the\n"
             "      fields that change are written; a file that does not change is not written.\n",
     .dryRun = "Write nothing; name the files and values that change",
     .options = ReplaceCommand},
    {.name = "format",
     .summary = "Set a field from a pattern of values and numbers",
     .usage = "s98tag format [-n] [-r] --field=FIELD --pattern=PATTERN [--start=N] [--jobs=N]\n"
              "                  [--files-from=FILE [-0]] PATH...",
     .text = "      Sets FIELD to the pattern filled with each file's values: the tokens %title%\n"
             "      to %system% (any number of times), %n% the file's number in the order the\n"
             "      files are taken (the paths, then folder order) from N (default 1), and %0Kn%\n"
             "      that number padded with zeros to K digits (%02n%: 01, 02, ...). Every \"%\"\n"
             "      belongs to a token. Example: --field=comment --pattern='%game% (%year%)'.\n",
     .dryRun = "Write nothing; name the files and values that change",
     .options = FormatCommand},
    {.name = "tidy",
     .summary = "Tidy the text of fields: widths, spaces, case",
     .usage = "s98tag tidy [-n] [-r] --field=FIELDS [--narrow-alnum] [--wide-kana] [--trim]\n"
              "                  [--squeeze-spaces] [--case=upper|lower|words] [--jobs=N]\n"
              "                  [--files-from=FILE [-0]] PATH...",
     .text = "      Tidies the text of the named fields (as for replace), by at least one of:\n"
             "      --narrow-alnum full-width ASCII (U+FF01 to U+FF5E) to ASCII and U+3000 to a\n"
             "      space; --wide-kana half-width katakana to full width, a voiced or semi-voiced\n"
             "      mark joined to the kana before it; --squeeze-spaces a run of spaces to one;\n"
             "      --trim spaces (U+0020, U+3000, tab) off both ends of each line; --case the\n"
             "      case of Latin letters (words: the first letter of each word upper case).\n",
     .dryRun = "Write nothing; name the files and values that change",
     .options = TidyCommand},
    {.name = "paste",
     .summary = "Set a field of each file from a line of a list",
     .usage = "s98tag paste [-n] [-r] --field=FIELD --from=LIST [--partial] [--jobs=N]\n"
              "                  [--files-from=FILE [-0]] PATH...",
     .text =
         "      Sets FIELD of the k-th file to line k of LIST (a UTF-8 text file, LF or CR LF,\n"
         "      a UTF-8 or UTF-16 byte-order mark understood; '-': standard input). When the\n"
         "      numbers of lines and files differ nothing is written (\"LIST: N lines for M\n"
         "      files\", status 1); with --partial the pairs there are are set.\n",
     .dryRun = "Write nothing; name the files and values that change",
     .options = PasteCommand},
};

// Compares the whole name, case included, and answers null when nothing matches. The pointer goes
// into the constant table, so it stays valid for the whole run.
const Command *FindCommand(const std::string &name) {
    for (const Command &command : Commands)
        if (name == command.name)
            return &command;
    return nullptr;
}

// The help sections are joined without separators by MainFooter and CommandFooter, so each one
// that is followed by another must end with a line feed.
const char *const DryRunHelp =
    "-n, --dry-run writes nothing and names each file that would change, one line per\n"
    "  changed value: PATH: title: \"old\" -> \"new\" (rename: OLD -> NEW).\n";
const char *const PathListHelp =
    "--files-from=FILE takes more paths from FILE (after those of the command line), one\n"
    "  per line, \"-\" meaning standard input; with -0 (--null) each path ends with a zero\n"
    "  byte instead, so that `find DIR -name '*.s98' -print0 | s98tag export\n"
    "  --files-from=- -0` works for any name. Empty entries are skipped.\n";
const char *const PatternHelp =
    "Patterns: text with the tokens %title%, %artist%, %game%, %year%, %genre%,\n"
    "  %comment%, %copyright%, %s98by%, %system% and %*% (any text, not kept; not for\n"
    "  rename). Each token at most once, with text between two tokens; every \"%\" belongs\n"
    "  to a token. Example: --from-name='%game%/%*% %title%'.\n";
// The default and the maximum are typed out here, so a change of DefaultWorkerThreads or MaxJobs
// has to be made in this text too. The description of the --jobs option repeats the default.
const char *const JobsHelp =
    "--jobs=N works on N files at once (default 8, at most 256; 1: one after the other),\n"
    "  so that a slow disk or a network folder has many requests in flight. The output,\n"
    "  its order (that of the paths and folders) and the exit status are the same for\n"
    "  any N; two writes of one path keep their order.\n";
// Has no line feed at its end because both footers put it last.
const char *const FailureHelp =
    "A failed file is reported on standard error as \"s98tag: PATH: REASON\".";

std::string MainFooter() {
    std::string footer = "Commands:\n";
    // Goes through the table twice: first the entries without textLast, then those with it. This
    // moves the text of remove behind that of paste although its entry comes third.
    for (const bool last : {false, true})
        for (const Command &command : Commands)
            if (command.textLast == last)
                footer += std::string("  ") + command.usage + "\n" + command.text;
    return footer + DryRunHelp + PathListHelp + JobsHelp + PatternHelp + FailureHelp;
}

// Puts in just the sections that apply: show has no -n and so lacks the dry-run section, and
// import takes no paths and so lacks the one on path lists.
std::string CommandFooter(const Command &command) {
    std::string footer = command.text;
    if (command.dryRun)
        footer += DryRunHelp;
    if (command.paths)
        footer += PathListHelp;
    footer += JobsHelp;
    if (command.patterns)
        footer += PatternHelp;
    // The conversion to std::string at the top of the function makes this an append of text and
    // not an addition of pointers.
    return footer + FailureHelp;
}

// Help that starts with the usage line, then the description, the options and the long text.
class UsageFirstFormatter : public CLI::Formatter {
  public:
    // Puts together the parts that CLI11's formatter makes, but with the usage line in front of
    // the description. `name` is merely handed on to make_usage, which does not use it.
    std::string make_help(const CLI::App *app, std::string name,
                          CLI::AppFormatMode mode) const override {
        // In this mode CLI11 wants a command as a section inside its parent's help, so a usage
        // line and a footer would be out of place.
        if (mode == CLI::AppFormatMode::Sub)
            return make_expanded(app);
        return make_usage(app, name) + make_description(app) + make_positionals(app) +
               make_groups(app, mode) + make_subcommands(app, mode) + "\n" + make_footer(app);
    }
    // Takes the text from the table and not from the options CLI11 knows. The program's own name
    // is not in the table, so the main help falls through to the general lines.
    std::string make_usage(const CLI::App *app, std::string) const override {
        if (const Command *command = FindCommand(app->get_name()))
            return std::string("Usage: ") + command->usage + "\n";
        return "Usage: s98tag [-r] COMMAND [OPTIONS] PATH...\n"
               "       s98tag COMMAND --help | --help | --version\n";
    }
};

// --jobs=N: a whole number from 1 to MaxJobs.
int JobsOption(const std::string &text) {
    int jobs = 0;
    const char *end = text.data() + text.size();
    // Parsed as in StartOption: "8x", " 8" and an empty text are refused, and so are 0 and 257 by
    // the range test.
    const auto [at, error] = std::from_chars(text.data(), end, jobs);
    if (text.empty() || error != std::errc() || at != end || jobs < 1 || jobs > MaxJobs)
        throw UsageError{"--jobs: '" + text + "' is not a number from 1 to " +
                         std::to_string(MaxJobs)};
    return jobs;
}

// The first argument CLI11 could not place: an option the command does not take, or an
// argument too many.
std::optional<std::string> LeftOver(const CLI::App *command) {
    // CLI11 collects these instead of failing because S98TagMain calls allow_extras on each
    // command.
    const std::vector<std::string> left = command->remaining();
    if (left.empty())
        return std::nullopt;
    const std::string &first = left.front();
    // A lone "-" is one character long and counts as an argument. For an option, the value is cut
    // off: "--foo=3" is reported as "--foo", and without a "=" the whole text stays.
    if (first.size() > 1 && first[0] == '-')
        return "unknown option: " + first.substr(0, first.find('='));
    return "unexpected argument: " + first;
}

}  // namespace

// Builds the parser from the table of commands, parses and checks the arguments, completes the
// list of paths and then runs the chosen work. Usage errors leave before the list is read, so
// status 2 means that no file was worked on.
int S98TagMain(int argc, char **argv) {
    CheckStandardOutput();
    IgnoreFileSizeLimitSignal();

    CLI::App app{
        "s98tag: show, set and remove the tags of S98 files, take tags from file names, name\n"
        "files after their tags, carry tags to and from a CSV file, and replace, format, tidy\n"
        "or paste the values of many files at once.\n"
        "A file named on the command line is always tried; a folder stands for the files in\n"
        "it whose names end in \".s98\" (any case), in name order, and with -r also those of\n"
        "its subfolders. Exit status: 0 all files succeeded, 1 some file failed, 2 usage error."};
    app.name("s98tag");
    // Has to come before the commands are added, since CLI11 hands the formatter on to a
    // subcommand when it is created.
    app.formatter(std::make_shared<UsageFirstFormatter>());
    app.footer(MainFooter());
    // The two texts are joined by the compiler, so NOKU_VERSION must be a string literal.
    app.set_version_flag("--version", "s98tag " NOKU_VERSION);
    // A missing command makes the parse throw RequiredError, which is caught below.
    app.require_subcommand(1);

    // One object for the whole run, to which the options of the commands are bound. It is declared
    // before they are added and must outlive the parse. Sharing it does no harm, because one
    // command is run.
    CommonOptions common;
    // Kept as text so that JobsOption can report a bad number in its own words; unset leaves the
    // default number of jobs.
    std::optional<std::string> jobsText;
    // Bound to the same variable as the -r of the commands, so "s98tag -r show DIR" and "s98tag
    // show -r DIR" mean the same.
    app.add_flag("-r,--recursive", common.paths.recursive,
                 "Also the files of the subfolders of a folder");
    // Ties a table entry to its parser and its work, so that the parse result leads back to both.
    // `parsed` is owned by `app` and must not be deleted.
    struct AddedCommand {
        const Command *command;
        CLI::App *parsed;
        CommandWork work;
    };
    std::vector<AddedCommand> added;
    for (const Command &command : Commands) {
        CLI::App *parsed = app.add_subcommand(command.name, command.summary);
        // Each command names what it does not take itself (LeftOver), so that "show -x" says
        // "unknown option: -x" rather than that some other argument is missing.
        parsed->allow_extras();
        // Replaces the main footer, which the command would otherwise take over from `app`.
        parsed->footer(CommandFooter(command));
        if (command.dryRun)
            parsed->add_flag("-n,--dry-run", common.dryRun, command.dryRun);
        // Adds the command's own options to the parser and answers lambdas that share the storage
        // of those options. Nothing is checked or run yet.
        CommandWork work = command.options(*parsed);
        parsed->add_option("--jobs", jobsText, "Work on N files at once (default 8; 1: one by one)")
            ->type_name("N");
        if (command.paths)
            AddPathOptions(parsed, common.paths);
        // The address is that of the entry in the constant table, not of a copy, so it can be
        // kept.
        added.push_back({&command, parsed, std::move(work)});
    }

    // The program's name is left out, which is what the vector form of parse expects.
    std::vector<std::string> args = SplitEmptyValues(argc, argv);
    // The names of the commands, one a line, for the test of the completion scripts.
    if (args.size() == 1 && args[0] == "--list-commands") {
        // Answered before the parse, because CLI11 knows nothing of this option and CommandWord
        // would have it reported as unknown. It is recognised only as the sole argument.
        for (const Command &command : Commands)
            std::printf("%s\n", command.name);
        return FinishStandardOutput() ? 0 : 1;
    }
    const std::string word = CommandWord(args);
    // A mistyped word is named before CLI11 sees it: "s98tag shwo a.s98" says "unknown command:
    // shwo". With no word the parse goes on, since help or the version may be wanted.
    if (!word.empty() && !FindCommand(word))
        return ReportUsageError(word[0] == '-' ? "unknown option: " + word
                                               : "unknown command: " + word);
    // This form of CLI11's parse takes the arguments from the back of the vector, so they must be
    // reversed. `word` is a copy and is not affected.
    std::reverse(args.begin(), args.end());
    const AddedCommand *given = nullptr;
    try {
        // Fills the variables bound above, and throws for help and version requests as well as for
        // errors.
        app.parse(args);
        for (const AddedCommand &command : added)
            if (command.parsed->parsed())
                given = &command;
        // CLI11 requires one command; should none be found, nothing runs.
        if (!given)
            throw UsageError{"no command given"};
        // Comes before the tests for missing paths and options, so that an argument the command
        // does not know is what the user hears about first.
        if (const std::optional<std::string> error = LeftOver(given->parsed))
            throw UsageError{*error};
        // Skipped for import, which has none of these options.
        if (given->command->paths) {
            const PathOptions &paths = common.paths;
            if (paths.nullSeparated && !paths.filesFrom)
                throw UsageError{"--null: only with --files-from"};
            if (paths.filesFrom && paths.filesFrom->empty())
                throw UsageError{"--files-from: empty file name"};
            // The list has not been read at this point, so naming one is enough here, whatever it
            // holds.
            if (paths.paths.empty() && !paths.filesFrom)
                throw UsageError{"PATH is required (or --files-from=FILE)"};
        }
        // Empty for show and remove; calling an empty std::function would throw
        // std::bad_function_call.
        if (given->work.check)
            given->work.check();
        // Runs after the command's own check, so when both are wrong the command's error is the
        // one reported.
        if (jobsText)
            common.jobs = JobsOption(*jobsText);
    } catch (const CLI::CallForHelp &e) {
        // Help and version requests reach here as exceptions derived from CLI::ParseError, so
        // their handlers must stand before that one, or they would be reported as usage errors.
        // app.exit prints the text and gives the exit status.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::RequiredError &e) {
        // With no word on the command line the missing thing is the command itself, which gets a
        // plainer message than CLI11's.
        return ReportUsageError(word.empty() ? "no command given" : e.what());
    } catch (const CLI::ParseError &e) {
        // Takes the remaining parse errors, such as an option without its value, in CLI11's words.
        // It has to follow the handlers of the derived types.
        return ReportUsageError(e.what());
    } catch (const UsageError &e) {
        return ReportUsageError(e.message);
    }

    // The listed paths are all read before any file is worked on: a list that cannot be read
    // fails the run with every file untouched.
    std::string reason;
    // Not const, unlike the reference in the checks above, because ReadPathList is handed the
    // vector of paths to fill.
    PathOptions &paths = common.paths;
    if (paths.filesFrom &&
        !ReadPathList(*paths.filesFrom, paths.nullSeparated, paths.paths, reason)) {
        // "-" would tell the reader little, so the message speaks of standard input. The status is
        // 1 and not 2, because the command line itself was correct.
        ReportFailure(*paths.filesFrom == "-" ? "standard input" : *paths.filesFrom, reason);
        return 1;
    }

    int status = 0;
    try {
        // By now the check has run and `common` is complete, which the lambdas rely on when they
        // dereference their optionals.
        status = given->work.run(common);
    } catch (const std::bad_alloc &) {
        // The commands that can meet a large input name it; this is the rest.
        std::fprintf(stderr, "s98tag: out of memory\n");
        status = 1;
    }
    // Called whatever the status is. When it answers false the run ends with 1, even if the work
    // on the files succeeded, so that a script does not take incomplete output for a success.
    return FinishStandardOutput() ? status : 1;
}

#if defined(_WIN32)
// Windows gives the arguments as UTF-16; they are taken as UTF-8, as on other systems.
int wmain(int argc, wchar_t **argv) {
    // Owns the converted texts. It must outlive `pointers` and not change size after they are
    // taken, as they point into its strings.
    std::vector<std::string> arguments = Utf8Arguments(argc, argv);
    std::vector<char *> pointers;
    for (std::string &argument : arguments)
        pointers.push_back(argument.data());
    // The argument array of a C program ends with a null pointer, which `argc` does not count;
    // this keeps the same form.
    pointers.push_back(nullptr);
    const int status = S98TagMain(argc, pointers.data());
    // Comes after S98TagMain has returned, when its last output has been printed.
    EndConsoleOutput();
    return status;
}
#else
int main(int argc, char **argv) {
    return S98TagMain(argc, argv);
}
#endif
