// SPDX-License-Identifier: MIT
#include "command_line.h"

#include "file_io.h"
#include "qt_path.h"

#include <QDir>
#include <QFile>

CommandLine ParseCommandLine(const QByteArrayList &arguments, const QString &workingFolder) {
    CommandLine line;
    bool options = true;
    for (const QByteArray &argument : arguments) {
        if (options && argument == "--") {
            options = false;
        } else if (options && (argument == "--help" || argument == "-h")) {
            return {CommandLine::ShowHelp, {}, {}};
        } else if (options && argument == "--version") {
            return {CommandLine::ShowVersion, {}, {}};
        } else if (options && argument.startsWith('-') && argument.size() > 1) {
            return {CommandLine::Refuse,
                    {},
                    QStringLiteral("unknown option: %1").arg(DecodeFileName(argument))};
        } else if (!argument.isEmpty()) {
            // An absolute path is taken as it stands, as a drop gives it. A relative one is
            // cleaned of "." and ".." in Latin-1, which keeps every byte of the name as it is.
            line.paths.push_back(
                IsAbsoluteUtf8Path(std::string_view(argument.constData(), argument.size()))
                    ? SlashedPath(argument)
                    : QDir::cleanPath(
                          QString::fromLatin1(EncodeFileName(workingFolder) + '/' + argument))
                          .toLatin1());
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
