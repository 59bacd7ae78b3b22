// s98tag: shows, sets and removes the tags of S98 files from the command line, takes tags from
// file names, names files after their tags and carries tags to and from a CSV file, with the
// same file model as the NOKU window.
#include "codepage.h"
#include "commands.h"
#include "output_file.h"
#include "safe_file.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <vector>

namespace {

const char *const FieldOptions[CS98V3::TagFieldCount] = {
    "title", "artist", "game", "year", "genre", "comment", "copyright", "s98by", "system",
};

const char *const Commands[] = {"show", "set", "remove", "rename", "export", "import"};

struct UsageError {
    std::string message;
};

int ReportUsageError(const std::string &message) {
    std::fprintf(stderr, "s98tag: %s\nTry 's98tag --help'.\n", message.c_str());
    return 2;
}

// CLI11 reads "--title=" as "--title" taking the next argument as its value; an option
// written exactly "--NAME=" is split into the option and an explicit empty value so that it
// empties the field. Any other value is taken whole, "=" signs included.
std::vector<std::string> SplitEmptyValues(int argc, char **argv) {
    std::vector<std::string> args;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--")
            options = false;
        if (options && arg.size() > 3 && arg.compare(0, 2, "--") == 0 &&
            arg.find('=') == arg.size() - 1) {
            args.push_back(arg.substr(0, arg.size() - 1));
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
        if (arg == "-r" || arg == "--recursive" || arg == "-h" || arg == "--help" ||
            arg == "--version")
            continue;
        return arg;
    }
    return {};
}

TagCharset CharsetOption(const std::string &name) {
    if (const std::optional<TagCharset> charset = ParseCharsetName(name))
        return *charset;
    throw UsageError{"--charset: unknown character set '" + name + "' (use ANSI or UTF-8)"};
}

TagPattern PatternOption(const char *option, const std::string &text, PatternUse use) {
    std::string error;
    std::optional<TagPattern> pattern = ParseTagPattern(text, use, error);
    if (!pattern)
        throw UsageError{std::string("--") + option + ": " + error};
    return std::move(*pattern);
}

// A tag value ends at its line feed or double quote when it is read back, and a zero byte or
// carriage return would be written into the file as it is: such a value is refused.
void CheckValue(const char *option, const std::string &value) {
    if (value.find_first_of(std::string("\n\r\"\0", 4)) != std::string::npos)
        throw UsageError{std::string("--") + option +
                         ": a value cannot hold a line feed, carriage return, double quote or "
                         "zero byte"};
    if (Utf16ToUtf8(Utf8ToUtf16(value)) != value)
        throw UsageError{std::string("--") + option + ": the value is not valid UTF-8"};
}

void AddPathOptions(CLI::App *command, std::vector<std::string> &paths, bool &recursive) {
    command->add_flag("-r,--recursive", recursive, "Also the files of the subfolders of a folder");
    command->add_option("PATH", paths, "S98 files, or folders standing for the files in them")
        ->required();
}

}  // namespace

int main(int argc, char **argv) {
    CheckStandardOutput();
    IgnoreFileSizeLimitSignal();

    CLI::App app{
        "s98tag: show, set and remove the tags of S98 files, take tags from file names, name\n"
        "files after their tags, and carry tags to and from a CSV file.\n"
        "A file named on the command line is always tried; a folder stands for the files in\n"
        "it whose names end in \".s98\" (any case), in name order, and with -r also those of\n"
        "its subfolders. Exit status: 0 all files succeeded, 1 some file failed, 2 usage error."};
    app.name("s98tag");
    app.footer(
        "Commands:\n"
        "  s98tag show [--json] PATH...\n"
        "      A readable block per file; with --json one JSON object per file and line:\n"
        "      header fields, devices, playing time (\"ticks\", \"length_ms\", \"loop_ticks\",\n"
        "      \"loop_length_ms\"; null when unknown or without loop) and the tag values as\n"
        "      text (\"tag\" is null without a tag). A file name that is not valid UTF-8 keeps\n"
        "      its bytes as \\udcXX escapes.\n"
        "  s98tag set [-n] [--charset=ANSI|UTF-8] [--from-name=PATTERN] [--title=T] ...\n"
        "             [--system=T] PATH...\n"
        "      Changes the named values and keeps the others byte for byte; the tag is written\n"
        "      in the given character set, else the file's own, else UTF-8. ANSI is code page\n"
        "      932 (Shift_JIS; also CP932, SJIS, SHIFT_JIS), UTF-8 may be written UTF8.\n"
        "      --title= empties the title. A value cannot hold a line feed, carriage return or\n"
        "      double quote. A character code page 932 cannot hold is written as \"?\", with a\n"
        "      warning.\n"
        "      --from-name takes values from each file's path: the path (as given, or as the\n"
        "      folder walk forms it) is made absolute without resolving links, loses its\n"
        "      extension, and a pattern with k \"/\" is matched whole against its last k + 1\n"
        "      parts, each token taking the shortest text that lets the rest match. Values\n"
        "      given as options win. A path that does not match fails, the file untouched.\n"
        "  s98tag rename [-n] --pattern=PATTERN PATH...\n"
        "      Names each file after its tag values as show displays them (empty without a\n"
        "      tag), in its own folder, keeping its extension. \\ / : * ? \" < > | and control\n"
        "      characters become \"_\", spaces and dots at either end are dropped, and a name\n"
        "      is cut to 255 bytes. Prints \"OLD -> NEW\" (the paths as given) for each file\n"
        "      renamed. Never replaces a file: fails with \"empty name\", \"name already taken\"\n"
        "      or, for the later of two files wanting one name, \"name given to another file\n"
        "      of this run\". A file whose name does not change is skipped.\n"
        "  s98tag export [-o FILE] PATH...\n"
        "      The CSV of the files (UTF-8 with a byte-order mark, CR LF): the columns path,\n"
        "      charset (ANSI, UTF-8, or empty without a tag), title, artist, game, year,\n"
        "      genre, comment, copyright, s98by, system. The path is made absolute (links not\n"
        "      resolved), so the CSV imports from any folder. -o writes a regular FILE whole\n"
        "      or not at all (a temporary file renamed over it), a link, device or pipe as\n"
        "      a shell's \">\" would; -o - is standard output. A value beginning with =, +,\n"
        "      -, @, a tab, a CR or ' gets a ' in front, which import takes away again.\n"
        "  s98tag import [-n] FILE.csv\n"
        "      Sets, for each line, the values of the present columns that differ from the\n"
        "      file's, and the character set when its cell is not empty; a file with nothing\n"
        "      to change is not written. Column names in any case and order; path required,\n"
        "      other columns optional, unknown ones ignored. A relative path is relative to\n"
        "      the CSV file's folder. A failed line is reported as \"FILE.csv:LINE: REASON\";\n"
        "      the other lines go on.\n"
        "  s98tag remove [-n] PATH...\n"
        "      Removes the tag block.\n"
        "  -n, --dry-run writes nothing and names each file that would change, one line per\n"
        "      changed value: PATH: title: \"old\" -> \"new\" (rename: OLD -> NEW).\n"
        "Patterns: text with the tokens %title%, %artist%, %game%, %year%, %genre%,\n"
        "  %comment%, %copyright%, %s98by%, %system% and %*% (any text, not kept; not for\n"
        "  rename). Each token at most once, with text between two tokens; every \"%\" belongs\n"
        "  to a token. Example: --from-name='%game%/%*% %title%'.\n"
        "A failed file is reported on standard error as \"s98tag: PATH: REASON\".");
    app.set_version_flag("--version", "s98tag " NOKU_VERSION);
    app.require_subcommand(1);

    std::vector<std::string> paths;
    bool recursive = false;
    bool dryRun = false;
    app.add_flag("-r,--recursive", recursive, "Also the files of the subfolders of a folder");

    bool json = false;
    CLI::App *show = app.add_subcommand("show", "Show the header, devices and tag of each file");
    show->add_flag("--json", json, "One JSON object per file and line");
    AddPathOptions(show, paths, recursive);

    TagChange change;
    std::optional<std::string> charset;
    std::optional<std::string> fromName;
    CLI::App *set = app.add_subcommand(
        "set",
        "Set tag values, keeping the file's other values (an empty value empties the field)");
    set->add_flag("-n,--dry-run", dryRun, "Write nothing; name the files and values that change");
    set->add_option("--charset", charset,
                    "Character set of the tag: ANSI (code page 932, Shift_JIS) or UTF-8 "
                    "(default: the file's own, UTF-8 for a file without a tag)");
    set->add_option("--from-name", fromName,
                    "Take values from each file's absolute path by this pattern (values given "
                    "as options win)");
    for (int field = 0; field < CS98V3::TagFieldCount; ++field)
        set->add_option(std::string("--") + FieldOptions[field], change.values[field],
                        std::string("New ") + FieldOptions[field]);
    AddPathOptions(set, paths, recursive);

    CLI::App *remove = app.add_subcommand("remove", "Remove the tag block of each file");
    remove->add_flag("-n,--dry-run", dryRun, "Write nothing; name the files that change");
    AddPathOptions(remove, paths, recursive);

    std::string namePattern;
    CLI::App *rename = app.add_subcommand("rename", "Name each file after its tag values");
    rename->add_flag("-n,--dry-run", dryRun, "Rename nothing; name the files that would be");
    rename->add_option("--pattern", namePattern, "The new name, e.g. '%game% - %title%'")
        ->required();
    AddPathOptions(rename, paths, recursive);

    std::optional<std::string> outputFile;
    CLI::App *exportCommand = app.add_subcommand("export", "Write the tags of the files as CSV");
    exportCommand->add_option("-o,--output", outputFile,
                              "Write the CSV to this file instead of standard output");
    AddPathOptions(exportCommand, paths, recursive);

    std::string csvFile;
    CLI::App *importCommand = app.add_subcommand("import", "Set tags from a CSV file");
    importCommand->add_flag("-n,--dry-run", dryRun,
                            "Write nothing; name the files and values that change");
    importCommand->add_option("FILE.csv", csvFile, "The CSV file, as export writes it")->required();

    std::vector<std::string> args = SplitEmptyValues(argc, argv);
    const std::string command = CommandWord(args);
    if (!command.empty() &&
        std::find(std::begin(Commands), std::end(Commands), command) == std::end(Commands))
        return ReportUsageError(command[0] == '-' ? "unknown option: " + command
                                                  : "unknown command: " + command);
    std::reverse(args.begin(), args.end());
    std::optional<TagPattern> pattern;
    try {
        app.parse(args);
        if (set->parsed()) {
            if (charset)
                change.charset = CharsetOption(*charset);
            if (fromName)
                pattern = PatternOption("from-name", *fromName, PatternUse::TagsFromName);
            bool any = change.charset.has_value();
            for (int field = 0; field < CS98V3::TagFieldCount; ++field) {
                if (change.values[field]) {
                    CheckValue(FieldOptions[field], *change.values[field]);
                    any = true;
                }
                if (pattern && pattern->HasField(field))
                    any = true;
            }
            if (!any)
                throw UsageError{"nothing to set"};
        }
        if (rename->parsed())
            pattern = PatternOption("pattern", namePattern, PatternUse::NameFromTags);
        if (exportCommand->parsed() && outputFile && outputFile->empty())
            throw UsageError{"--output: empty file name"};
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::RequiredError &e) {
        return ReportUsageError(command.empty() ? "no command given" : e.what());
    } catch (const CLI::ParseError &e) {
        return ReportUsageError(e.what());
    } catch (const UsageError &e) {
        return ReportUsageError(e.message);
    }

    int status = 0;
    try {
        if (show->parsed())
            status = ShowFiles(paths, recursive, json);
        else if (set->parsed())
            status = SetFiles(paths, recursive, change, pattern ? &*pattern : nullptr, dryRun);
        else if (rename->parsed())
            status = RenameFiles(paths, recursive, *pattern, dryRun);
        else if (exportCommand->parsed())
            status = ExportFiles(paths, recursive, outputFile);
        else if (importCommand->parsed())
            status = ImportCsv(csvFile, dryRun);
        else
            status = RemoveFiles(paths, recursive, dryRun);
    } catch (const std::bad_alloc &) {
        // The commands that can meet a large input name it; this is the rest.
        std::fprintf(stderr, "s98tag: out of memory\n");
        status = 1;
    }
    return FinishStandardOutput() ? status : 1;
}
