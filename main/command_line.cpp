// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <QDir>

// Goes through the arguments from left to right, collecting paths until one of them settles the
// outcome. Help, version and an unknown option return at once and drop the paths gathered so far,
// so the first of them wins: "--bad --help" is refused, while "--help --bad" shows the help.
CommandLine ParseCommandLine(const QStringList &arguments, const QString &workingFolder) {
    CommandLine line;
    bool options = true;
    for (const QString &argument : arguments) {
        // Only the first "--" is taken as the marker; a second one is a path named "--". After it,
        // "-x.s98" in the working folder "/music" becomes "/music/-x.s98".
        if (options && argument == QStringLiteral("--")) {
            options = false;
        } else if (options &&
                   (argument == QStringLiteral("--help") || argument == QStringLiteral("-h"))) {
            return {CommandLine::ShowHelp, {}, {}};
        } else if (options && argument == QStringLiteral("--version")) {
            // Counts only as the whole argument.
            return {CommandLine::ShowVersion, {}, {}};
        } else if (options && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            // A lone "-" is not an option and falls through to the paths.
            return {CommandLine::Refuse, {}, QStringLiteral("unknown option: %1").arg(argument)};
        } else if (!argument.isEmpty()) {
            // An absolute path is taken as it stands, as a drop gives it.
            line.paths.push_back(QDir::isAbsolutePath(argument)
                                     ? argument
                                     : QDir::cleanPath(QDir(workingFolder).filePath(argument)));
        }
    }
    return line;
}

QString HelpText() {
    return QStringLiteral(
        "Usage: NOKU [PATH...]\n"
        "Tag editor for S98 files. Each PATH (an S98 file or a folder of them) is loaded into\n"
        "the list after start-up, as if it had been dropped on the window.\n"
        "\n"
        "Options:\n"
        "  -h, --help     show this help and exit\n"
        "  --version      show the version and exit\n"
        "  --             end of options: the arguments after it are paths\n"
        "\n"
        "Qt's own options (for example -platform NAME or -display NAME) are also accepted.\n"
        "See NOKU(1) and README.TXT for the user guide; s98tag(1) edits tags from a shell.\n");
}

// The project's version, the same as s98tag's; the window caption keeps its own text.
QString VersionText() {
    // NOKU_VERSION must be a string literal, since it is joined to its neighbours at compile time.
    return QStringLiteral("NOKU " NOKU_VERSION "\n");
}
