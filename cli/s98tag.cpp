// s98tag: shows, sets and removes the tags of S98 files from the command line, with the same
// file model as the NOKU window.
#include "commands.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

const char *const FieldOptions[CS98V3::TagFieldCount] = {
    "title", "artist", "game", "year", "genre", "comment", "copyright", "s98by", "system",
};

// CLI11 reads "--title=" as "--title" taking the next argument as its value; split it into
// the option and an explicit empty value so that "--title=" empties the title.
std::vector<std::string> SplitEmptyValues(int argc, char **argv) {
    std::vector<std::string> args;
    bool options = true;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--")
            options = false;
        if (options && arg.size() > 3 && arg.compare(0, 2, "--") == 0 && arg.back() == '=') {
            args.push_back(arg.substr(0, arg.size() - 1));
            args.emplace_back();
        } else {
            args.push_back(std::move(arg));
        }
    }
    return args;
}

void AddPathOptions(CLI::App *command, std::vector<std::string> &paths, bool &recursive) {
    command->add_flag("-r,--recursive", recursive, "Also the files of the subfolders of a folder");
    command->add_option("PATH", paths, "S98 files, or folders standing for the files in them")
        ->required();
}

}  // namespace

int main(int argc, char **argv) {
    static char outputBuffer[1 << 16];
    std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);

    CLI::App app{
        "s98tag: show, set and remove the tags of S98 files.\n"
        "A folder stands for the files in it, in name order; with -r also those of its\n"
        "subfolders. Exit status: 0 all files succeeded, 1 some file failed, 2 usage error."};
    app.name("s98tag");
    app.footer(
        "Commands:\n"
        "  s98tag show [--json] PATH...\n"
        "      A readable block per file; with --json one JSON object per file and line:\n"
        "      header fields, devices and the tag values as text (\"tag\" is null without a tag).\n"
        "  s98tag set [--charset=ANSI|UTF-8] [--title=T] ... [--system=T] PATH...\n"
        "      Changes the named values and keeps the others; the tag is written in the given\n"
        "      character set, else the file's own, else UTF-8. --title= empties the title.\n"
        "  s98tag remove PATH...\n"
        "      Removes the tag block.\n"
        "A failed file is reported on standard error as \"s98tag: PATH: REASON\".");
    app.require_subcommand(1);

    std::vector<std::string> paths;
    bool recursive = false;
    app.add_flag("-r,--recursive", recursive, "Also the files of the subfolders of a folder");

    bool json = false;
    CLI::App *show = app.add_subcommand("show", "Show the header, devices and tag of each file");
    show->add_flag("--json", json, "One JSON object per file and line");
    AddPathOptions(show, paths, recursive);

    TagChange change;
    CLI::App *set = app.add_subcommand(
        "set",
        "Set tag values, keeping the file's other values (an empty value empties the field)");
    set->add_option("--charset", change.charset,
                    "Character set of the tag (default: the file's own, UTF-8 for a file "
                    "without a tag)")
        ->check(CLI::IsMember({"ANSI", "UTF-8"}));
    for (int field = 0; field < CS98V3::TagFieldCount; ++field)
        set->add_option(std::string("--") + FieldOptions[field], change.values[field],
                        std::string("New ") + FieldOptions[field]);
    AddPathOptions(set, paths, recursive);

    CLI::App *remove = app.add_subcommand("remove", "Remove the tag block of each file");
    AddPathOptions(remove, paths, recursive);

    std::vector<std::string> args = SplitEmptyValues(argc, argv);
    std::reverse(args.begin(), args.end());
    try {
        app.parse(args);
    } catch (const CLI::CallForHelp &e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp &e) {
        return app.exit(e);
    } catch (const CLI::ParseError &e) {
        std::fprintf(stderr, "s98tag: %s\n\n%s", e.what(), app.help().c_str());
        return 2;
    }

    int status = 0;
    if (show->parsed())
        status = ShowFiles(paths, recursive, json);
    else if (set->parsed())
        status = SetFiles(paths, recursive, change);
    else
        status = RemoveFiles(paths, recursive);
    std::fflush(stdout);
    return status;
}
