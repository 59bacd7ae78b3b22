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

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// main looks the command word up here before CLI11 parses anything. A command registered with
// addCommand but absent from this list is refused as unknown, so a new command needs an entry
// here, one in CommandHelps and its own branch at the end of main.
const char *const Commands[] = {"show", "set", "remove", "rename", "export", "import"};

// Thrown by the option checks and caught at the end of main's parsing block, where the message is
// printed and the exit status becomes 2. It has no base class, so a handler for std::exception
// would not catch it, and the helpers that throw it belong inside that block.
struct UsageError {
    std::string message;
};

// Returns the exit status for wrong usage, so that main can print the message and leave in one
// return statement. The text goes to standard error and does not mix with data on standard output.
int ReportUsageError(const std::string &message) {
    std::fprintf(stderr, "s98tag: %s\nTry 's98tag --help'.\n", message.c_str());
    return 2;
}

// CLI11 reads "--title=" as "--title" taking the next argument as its value; an option
// written exactly "--NAME=" is split into the option and an explicit empty value so that it
// empties the field. Any other value is taken whole, "=" signs included.
std::vector<std::string> SplitEmptyValues(int argc, char **argv) {
    // The program name at index 0 is left out, since the parse call that takes a vector expects
    // the arguments alone.
    std::vector<std::string> args;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // From "--" on, arguments are operands and are copied unchanged, so a file really called
        // "--title=" can still be named after it. The "--" itself is passed on for CLI11 to see.
        if (arg == "--")
            options = false;
        // The first "=" must also be the last character. "--title=" has 8 characters with its "="
        // at index 7 and is split; "--title=a=" has its first "=" at index 7 of 10 characters and
        // stays whole. The size check leaves "--=" alone, which has no name.
        if (options && arg.size() > 3 && arg.compare(0, 2, "--") == 0 &&
            arg.find('=') == arg.size() - 1) {
            args.push_back(arg.substr(0, arg.size() - 1));
            // The empty string that becomes the option's value. It must directly follow the name,
            // or CLI11 would pair the option with whatever comes next.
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
        // These are the options the main app knows itself. For "-r show a.s98" the result is
        // "show"; for "--json show" it is "--json", which main then reports as an unknown option.
        // An option added to the main app has to be added here too.
        if (arg == "-r" || arg == "--recursive" || arg == "-h" || arg == "--help" ||
            arg == "--version")
            continue;
        return arg;
    }
    // main skips its own lookup for an empty word and leaves the case to CLI11, which raises a
    // help, version or missing-subcommand exception.
    return {};
}

// Turns the text of --charset into a character set, or ends the parsing with a usage error, so
// that a misspelled name is found before any file is opened.
TagCharset CharsetOption(const std::string &name) {
    if (const std::optional<TagCharset> charset = ParseCharsetName(name))
        return *charset;
    throw UsageError{"--charset: unknown character set '" + name + "' (use ANSI or UTF-8)"};
}

// Parses a pattern for --from-name or --pattern. The option name is given without its dashes,
// which are added in the message, and the use tells the parser which of the two directions the
// pattern serves.
TagPattern PatternOption(const char *option, const std::string &text, PatternUse use) {
    std::string error;
    std::optional<TagPattern> pattern = ParseTagPattern(text, use, error);
    if (!pattern)
        throw UsageError{std::string("--") + option + ": " + error};
    // Dereferencing the optional gives an lvalue, so without the move the pattern would be copied
    // out of this local.
    return std::move(*pattern);
}

// A value may hold line feeds (one tag line each), carriage returns (dropped) and double
// quotes; a zero byte would end the tag block, so such a value is refused.
void CheckValue(const char *option, const std::string &value) {
    if (value.find('\0') != std::string::npos)
        throw UsageError{std::string("--") + option + ": a value cannot hold a zero byte"};
    // The check is a round trip: a value passes when its conversion to UTF-16 and back gives the
    // same bytes. A malformed sequence that comes back as something else is refused here rather
    // than silently stored as different text.
    if (Utf16ToUtf8(Utf8ToUtf16(value)) != value)
        throw UsageError{std::string("--") + option + ": the value is not valid UTF-8"};
}

// Where a command's paths come from: the command line and the list of --files-from.
struct PathOptions {
    // Holds the command line's paths after parsing; main then passes this same vector to
    // ReadPathList for the listed ones.
    std::vector<std::string> paths;
    // Unset means the option was not given, which differs from an empty file name: main refuses
    // the latter.
    std::optional<std::string> filesFrom;
    bool nullSeparated = false;
    // Bound to the -r of the main app and to that of each command taking paths, so "-r show DIR"
    // and "show -r DIR" set the same flag.
    bool recursive = false;
};

// CLI11 keeps references to these fields and fills them during the parse, so the options object
// must outlive it. Several commands can share one object because a run accepts a single command.
void AddPathOptions(CLI::App *command, PathOptions &options) {
    command->add_flag("-r,--recursive", options.recursive,
                      "Also the files of the subfolders of a folder");
    command
        ->add_option("--files-from", options.filesFrom,
                     "Also the paths listed in FILE, one per line ('-': standard input)")
        ->type_name("FILE");
    command->add_flag("-0,--null", options.nullSeparated,
                      "The paths of --files-from end with a zero byte, as find -print0 writes");
    // Not marked as required, because --files-from alone is enough. main checks that at least one
    // of the two sources was given.
    command->add_option("PATH", options.paths,
                        "S98 files, or folders standing for the files in them");
}

// The long help of each command: the main help shows them all, `s98tag COMMAND --help` its own.
struct CommandHelp {
    // Must equal the name the command is registered under, as HelpOf finds the entry by comparing
    // them.
    const char *name;
    const char *usage;  // after "Usage: "
    const char *text;
    bool dryRun;    // the command takes -n
    bool pathList;  // the command takes paths
    bool patterns;  // the command takes a pattern
};

// The order here is the order in the main help. Each text ends with a line feed because the
// footers are built by plain concatenation, and the three flags choose which shared paragraphs
// follow it in a command's own help.
const CommandHelp CommandHelps[] = {
    {"show", "s98tag show [-r] [--json] [--jobs=N] [--files-from=FILE [-0]] PATH...",
     "      A readable block per file; with --json one JSON object per file and line:\n"
     "      \"file\", header fields, devices, playing time (\"ticks\", \"length_ms\",\n"
     "      \"loop_ticks\", \"loop_length_ms\"; null when unknown or without loop) and the tag\n"
     "      values as text (\"tag\" is null without a tag; its \"other\" lists the lines of\n"
     "      other keys as [KEY, VALUE] pairs). In a file name that is not valid\n"
     "      UTF-8 each invalid byte is shown as U+FFFD, and \"file_bytes\" holds the name's\n"
     "      bytes in base64.\n",
     false, true, false},
    {"set",
     "s98tag set [-n] [-r] [--charset=ANSI|UTF-8] [--from-name=PATTERN] [--title=T] ...\n"
     "                  [--system=T] [--jobs=N] [--files-from=FILE [-0]] PATH...",
     "      Changes the named values and keeps the others byte for byte; the tag is written\n"
     "      in the given character set, else the file's own, else UTF-8. ANSI is code page\n"
     "      932 (Shift_JIS; also CP932, SJIS, SHIFT_JIS), UTF-8 may be written UTF8.\n"
     "      --title= empties the title. A line feed in a value starts a new line of it (one\n"
     "      key=line each); a carriage return is dropped. Lines of other keys stay. A\n"
     "      character code page 932 cannot hold is written as \"?\", with a warning.\n"
     "      --from-name takes values from each file's path: the path (as given, or as the\n"
     "      folder walk forms it) is made absolute without resolving links, loses its\n"
     "      extension, and a pattern with k \"/\" is matched whole against its last k + 1\n"
     "      parts, each token taking the shortest text that lets the rest match. Values\n"
     "      given as options win. A path that does not match fails, the file untouched.\n",
     true, true, true},
    {"rename",
     "s98tag rename [-n] [-r] --pattern=PATTERN [--jobs=N] [--files-from=FILE [-0]]\n"
     "                  PATH...",
     "      Names each file after its tag values as show displays them (empty without a\n"
     "      tag), in its own folder, keeping its extension. \\ / : * ? \" < > | and control\n"
     "      characters become \"_\", spaces and dots at either end are dropped, and a name\n"
     "      is cut to 255 bytes. Prints \"OLD -> NEW\" (the paths as given) for each file\n"
     "      renamed. Never replaces a file: fails with \"empty name\", \"name already taken\"\n"
     "      or, for the later of two files wanting one name, \"name given to another file\n"
     "      of this run\". A file whose name does not change is skipped.\n",
     true, true, true},
    {"export", "s98tag export [-r] [-o FILE] [--jobs=N] [--files-from=FILE [-0]] PATH...",
     "      The CSV of the files (UTF-8 with a byte-order mark, CR LF): the columns path,\n"
     "      charset (ANSI, UTF-8, or empty without a tag), title, artist, game, year,\n"
     "      genre, comment, copyright, s98by, system. The path is made absolute (links not\n"
     "      resolved), so the CSV imports from any folder. -o writes a regular FILE whole\n"
     "      or not at all (a temporary file renamed over it), a link, device or pipe as\n"
     "      a shell's \">\" would; -o - is standard output. A value beginning with =, +,\n"
     "      -, @, a tab, a CR or ' gets a ' in front, which import takes away again.\n",
     false, true, false},
    {"import", "s98tag import [-n] [--jobs=N] FILE.csv",
     "      Sets, for each line, the values of the present columns that differ from the\n"
     "      file's, and the character set when its cell is not empty; a file with nothing\n"
     "      to change is not written. Column names in any case and order; path required,\n"
     "      other columns optional, unknown ones ignored. A relative path is relative to\n"
     "      the CSV file's folder. A failed line is reported as \"FILE.csv:LINE: REASON\";\n"
     "      the other lines go on.\n",
     true, false, false},
    {"remove", "s98tag remove [-n] [-r] [--jobs=N] [--files-from=FILE [-0]] PATH...",
     "      Removes the tag block.\n", true, true, false},
};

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
// The 8 and the 256 are written out here, while the code uses DefaultJobs and MaxJobs. Changing
// either constant means changing this text and the short help of --jobs in main as well.
const char *const JobsHelp =
    "--jobs=N works on N files at once (default 8, at most 256; 1: one after the other),\n"
    "  so that a slow disk or a network folder has many requests in flight. The output,\n"
    "  its order (that of the paths and folders) and the exit status are the same for\n"
    "  any N; two writes of one path keep their order.\n";
// The last paragraph of both kinds of footer, hence no line feed at its end, unlike the other
// shared paragraphs.
const char *const FailureHelp =
    "A failed file is reported on standard error as \"s98tag: PATH: REASON\".";

// Joins the usage and text of each command, then adds the shared paragraphs once, whichever
// commands they apply to.
std::string MainFooter() {
    std::string footer = "Commands:\n";
    for (const CommandHelp &help : CommandHelps)
        footer += std::string("  ") + help.usage + "\n" + help.text;
    return footer + DryRunHelp + PathListHelp + JobsHelp + PatternHelp + FailureHelp;
}

// Takes just the paragraphs that fit the command. For import, with the flags true, false, false,
// that is its text, then the dry run, jobs and failure paragraphs, without those on path lists and
// patterns.
std::string CommandFooter(const CommandHelp &help) {
    std::string footer = help.text;
    if (help.dryRun)
        footer += DryRunHelp;
    if (help.pathList)
        footer += PathListHelp;
    footer += JobsHelp;
    if (help.patterns)
        footer += PatternHelp;
    return footer + FailureHelp;
}

// Returns a pointer into the static table, so it stays valid for the whole run. Null means the
// name is not a command, which is how make_usage recognises the main app.
const CommandHelp *HelpOf(const std::string &name) {
    for (const CommandHelp &help : CommandHelps)
        if (name == help.name)
            return &help;
    return nullptr;
}

// Help that starts with the usage line, then the description, the options and the long text.
class UsageFirstFormatter : public CLI::Formatter {
  public:
    std::string make_help(const CLI::App *app, std::string name,
                          CLI::AppFormatMode mode) const override {
        // In Sub mode CLI11 is printing a command inside its parent's help, where a complete page
        // with its own usage line would be out of place.
        if (mode == CLI::AppFormatMode::Sub)
            return make_expanded(app);
        return make_usage(app, name) + make_description(app) + make_positionals(app) +
               make_groups(app, mode) + make_subcommands(app, mode) + "\n" + make_footer(app);
    }
    // The name CLI11 passes is ignored; the app's own name selects a usage line from the table or,
    // for the main app, the general form.
    std::string make_usage(const CLI::App *app, std::string) const override {
        if (const CommandHelp *help = HelpOf(app->get_name()))
            return std::string("Usage: ") + help->usage + "\n";
        return "Usage: s98tag [-r] COMMAND [OPTIONS] PATH...\n"
               "       s98tag COMMAND --help | --help | --version\n";
    }
};

// --jobs=N: a whole number from 1 to MaxJobs.
int JobsOption(const std::string &text) {
    int jobs = 0;
    const char *end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, jobs);
    // from_chars accepts no leading space or plus sign and reports overflow through the error
    // code. "8x" converts to 8 but stops before the end, so it is refused; "0" and "-2" convert
    // fully and fail the range test.
    if (text.empty() || error != std::errc() || at != end || jobs < 1 || jobs > MaxJobs)
        throw UsageError{"--jobs: '" + text + "' is not a number from 1 to " +
                         std::to_string(MaxJobs)};
    return jobs;
}

// The first argument CLI11 could not place: an option the command does not take, or an
// argument too many.
std::optional<std::string> LeftOver(const CLI::App *command) {
    // Arguments land here because addCommand allows extras; without that, CLI11 would raise its
    // own error first.
    const std::vector<std::string> left = command->remaining();
    if (left.empty())
        return std::nullopt;
    const std::string &first = left.front();
    // A lone "-" counts as an argument, not an option. The message drops a value: "--foo=bar" is
    // reported as "--foo", and without "=" the search gives npos, so the whole text is kept.
    if (first.size() > 1 && first[0] == '-')
        return "unknown option: " + first.substr(0, first.find('='));
    return "unexpected argument: " + first;
}

}  // namespace

// Runs in three steps: register the options with the variables they fill, parse and check
// everything that can be judged without touching a file, then hand over to one command function.
// Usage errors return 2 from the second step, so none of them can follow a partly finished run.
int main(int argc, char **argv) {
    CheckStandardOutput();
    IgnoreFileSizeLimitSignal();

    CLI::App app{
        "s98tag: show, set and remove the tags of S98 files, take tags from file names, name\n"
        "files after their tags, and carry tags to and from a CSV file.\n"
        "A file named on the command line is always tried; a folder stands for the files in\n"
        "it whose names end in \".s98\" (any case), in name order, and with -r also those of\n"
        "its subfolders. Exit status: 0 all files succeeded, 1 some file failed, 2 usage error."};
    // Fixed here so that the help does not depend on how the program was called. It must not equal
    // a command name, or HelpOf would give the main app that command's usage line.
    app.name("s98tag");
    app.formatter(std::make_shared<UsageFirstFormatter>());
    app.footer(MainFooter());
    app.set_version_flag("--version", "s98tag " NOKU_VERSION);
    // Exactly one command per run. The later call to front() on the list of parsed subcommands
    // relies on this.
    app.require_subcommand(1);

    // The variables from here on are bound to options by reference and filled by app.parse. Those
    // shared by several commands, such as dryRun and jobsText, cannot clash, as one command is
    // parsed per run.
    PathOptions pathOptions;
    bool dryRun = false;
    // Kept as text so that JobsOption can do the conversion and word the error itself.
    std::optional<std::string> jobsText;
    auto addJobs = [&jobsText](CLI::App *command) {
        command
            ->add_option("--jobs", jobsText, "Work on N files at once (default 8; 1: one by one)")
            ->type_name("N");
    };
    app.add_flag("-r,--recursive", pathOptions.recursive,
                 "Also the files of the subfolders of a folder");
    // Each command names what it does not take itself (LeftOver), so that "show -x" says
    // "unknown option: -x" rather than that some other argument is missing.
    auto addCommand = [&app](const char *name, const char *description) {
        CLI::App *command = app.add_subcommand(name, description);
        command->allow_extras();
        // The lookup result is dereferenced unchecked, so each name given to addCommand must have
        // an entry in CommandHelps.
        command->footer(CommandFooter(*HelpOf(name)));
        return command;
    };

    bool json = false;
    CLI::App *show = addCommand("show", "Show the header, devices and tag of each file");
    show->add_flag("--json", json, "One JSON object per file and line");
    addJobs(show);
    AddPathOptions(show, pathOptions);

    // Each value is optional: unset leaves the field as it is, while a set but empty one empties
    // it. That difference is why SplitEmptyValues has to hand CLI11 a real empty argument.
    TagChange change;
    std::optional<std::string> charset;
    std::optional<std::string> fromName;
    CLI::App *set = addCommand(
        "set",
        "Set tag values, keeping the file's other values (an empty value empties the field)");
    set->add_flag("-n,--dry-run", dryRun, "Write nothing; name the files and values that change");
    set->add_option("--charset", charset,
                    "Character set of the tag: ANSI (code page 932, Shift_JIS) or UTF-8 "
                    "(default: the file's own, UTF-8 for a file without a tag)")
        ->type_name("CHARSET");
    set->add_option("--from-name", fromName,
                    "Take values from each file's absolute path by this pattern (values given "
                    "as options win)")
        ->type_name("PATTERN");
    // Makes one option per text field, named after it, each bound to the slot of the same index.
    // The checks after the parse walk the same indexes.
    for (int field = 0; field < TagTextFieldCount; ++field)
        set->add_option("--" + std::string(TagFieldNames[field]), change.values[field],
                        "New " + std::string(TagFieldNames[field]));
    addJobs(set);
    AddPathOptions(set, pathOptions);

    CLI::App *remove = addCommand("remove", "Remove the tag block of each file");
    remove->add_flag("-n,--dry-run", dryRun, "Write nothing; name the files that change");
    addJobs(remove);
    AddPathOptions(remove, pathOptions);

    // Not marked as required in CLI11; main tests it after the parse and reports its absence in
    // its own words.
    std::optional<std::string> namePattern;
    CLI::App *rename = addCommand("rename", "Name each file after its tag values");
    rename->add_flag("-n,--dry-run", dryRun, "Rename nothing; name the files that would be");
    rename->add_option("--pattern", namePattern, "The new name, e.g. '%game% - %title%'")
        ->type_name("PATTERN");
    addJobs(rename);
    AddPathOptions(rename, pathOptions);

    std::optional<std::string> outputFile;
    CLI::App *exportCommand = addCommand("export", "Write the tags of the files as CSV");
    exportCommand
        ->add_option("-o,--output", outputFile,
                     "Write the CSV to this file instead of standard output")
        ->type_name("FILE");
    addJobs(exportCommand);
    AddPathOptions(exportCommand, pathOptions);

    std::optional<std::string> csvFile;
    CLI::App *importCommand = addCommand("import", "Set tags from a CSV file");
    importCommand->add_flag("-n,--dry-run", dryRun,
                            "Write nothing; name the files and values that change");
    addJobs(importCommand);
    importCommand->add_option("FILE.csv", csvFile, "The CSV file, as export writes it");

    std::vector<std::string> args = SplitEmptyValues(argc, argv);
    const std::string command = CommandWord(args);
    // Done before the parse so that a mistyped first word is named directly: "shwo" gives "unknown
    // command: shwo" and "-x" gives "unknown option: -x". The word is known to be non-empty when
    // its first character is read.
    if (!command.empty() &&
        std::find(std::begin(Commands), std::end(Commands), command) == std::end(Commands))
        return ReportUsageError(command[0] == '-' ? "unknown option: " + command
                                                  : "unknown command: " + command);
    // CLI11's parse of a vector takes arguments from the back, so they must be in reverse order.
    // This has to come after CommandWord, which reads them from the front.
    std::reverse(args.begin(), args.end());
    // Filled by set when --from-name is given and by rename in every run that gets past the
    // checks; otherwise it stays empty.
    std::optional<TagPattern> pattern;
    int jobs = DefaultJobs;
    try {
        app.parse(args);
        const CLI::App *parsed = app.get_subcommands().front();
        // Checked ahead of the missing-argument tests below, so that "show -x" complains about
        // "-x" and not about a missing PATH.
        if (const std::optional<std::string> error = LeftOver(parsed))
            throw UsageError{*error};
        if (parsed == importCommand) {
            if (!csvFile)
                throw UsageError{"FILE.csv is required"};
        } else {
            if (pathOptions.nullSeparated && !pathOptions.filesFrom)
                throw UsageError{"--null: only with --files-from"};
            if (pathOptions.filesFrom && pathOptions.filesFrom->empty())
                throw UsageError{"--files-from: empty file name"};
            // Only the presence of a source is tested. A list that turns out to hold no paths is
            // not a usage error, as it has not been read yet.
            if (pathOptions.paths.empty() && !pathOptions.filesFrom)
                throw UsageError{"PATH is required (or --files-from=FILE)"};
        }
        if (set->parsed()) {
            if (charset)
                change.charset = CharsetOption(*charset);
            if (fromName)
                pattern = PatternOption("from-name", *fromName, PatternUse::TagsFromName);
            // Becomes true when a character set, a value or a pattern field is given. A pattern
            // that names no field does not count, so with nothing else it ends in "nothing to
            // set".
            bool any = change.charset.has_value();
            for (int field = 0; field < TagTextFieldCount; ++field) {
                // Tests whether the option was given, not whether its text is non-empty, so
                // "--title=" alone is a valid change.
                if (change.values[field]) {
                    CheckValue(std::string(TagFieldNames[field]).c_str(), *change.values[field]);
                    any = true;
                }
                if (pattern && pattern->HasField(field))
                    any = true;
            }
            if (!any)
                throw UsageError{"nothing to set"};
        }
        if (rename->parsed()) {
            if (!namePattern)
                throw UsageError{"--pattern is required"};
            // Reaching the end of the checks with rename therefore means the pattern is set, which
            // the unchecked dereference in the RenameFiles call depends on.
            pattern = PatternOption("pattern", *namePattern, PatternUse::NameFromTags);
        }
        if (jobsText)
            jobs = JobsOption(*jobsText);
        if (exportCommand->parsed() && outputFile && outputFile->empty())
            throw UsageError{"--output: empty file name"};
    } catch (const CLI::CallForHelp &e) {
        // The help, version and required-option exceptions all derive from ParseError, so their
        // handlers must stand before that one. Otherwise a request for help would be reported as a
        // usage error with status 2. For help and version, exit prints the text and returns 0.
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion &e) {
        return app.exit(e);
    } catch (const CLI::RequiredError &e) {
        // Without a command word the missing requirement is the command itself, as with "s98tag
        // -r"; in other cases CLI11's own text names what is missing.
        return ReportUsageError(command.empty() ? "no command given" : e.what());
    } catch (const CLI::ParseError &e) {
        return ReportUsageError(e.what());
    } catch (const UsageError &e) {
        return ReportUsageError(e.message);
    }

    // The listed paths are all read before any file is worked on: a list that cannot be read
    // fails the run with every file untouched.
    std::string reason;
    // ReadPathList gets the vector that already holds the command line's paths.
    if (pathOptions.filesFrom && !ReadPathList(*pathOptions.filesFrom, pathOptions.nullSeparated,
                                               pathOptions.paths, reason)) {
        // The "-" is spelled out, as the bare sign would say little in an error message. The
        // status is 1 and not 2, because the command line was correct and reading failed.
        ReportFailure(*pathOptions.filesFrom == "-" ? "standard input" : *pathOptions.filesFrom,
                      reason);
        return 1;
    }
    const std::vector<std::string> &paths = pathOptions.paths;
    const bool recursive = pathOptions.recursive;

    int status = 0;
    try {
        // One of these conditions at most is true, and the last branch needs no test because
        // remove is the one command left. A new command must get its branch before it, or it would
        // remove tags.
        if (show->parsed())
            status = ShowFiles(paths, recursive, json, jobs);
        else if (set->parsed())
            status =
                SetFiles(paths, recursive, change, pattern ? &*pattern : nullptr, dryRun, jobs);
        else if (rename->parsed())
            status = RenameFiles(paths, recursive, *pattern, dryRun, jobs);
        else if (exportCommand->parsed())
            status = ExportFiles(paths, recursive, outputFile, jobs);
        else if (importCommand->parsed())
            status = ImportCsv(*csvFile, dryRun, jobs);
        else
            status = RemoveFiles(paths, recursive, dryRun, jobs);
    } catch (const std::bad_alloc &) {
        // The commands that can meet a large input name it; this is the rest.
        std::fprintf(stderr, "s98tag: out of memory\n");
        // Falls through to the common ending, so output already produced is still flushed and
        // checked.
        status = 1;
    }
    // Flushing comes last because a full disk may show up only then. A failed write turns even a
    // successful run into status 1, so a caller does not take cut-off output for complete.
    return FinishStandardOutput() ? status : 1;
}
