// SPDX-License-Identifier: MIT
#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for: `NOKU [PATH...]`, `NOKU --help`, `NOKU --version`.
struct CommandLine {
    enum Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Run;
    QStringList paths;  // files and folders to load, made absolute against the working folder
    QString error;      // what is wrong, when refused
};

// Reads the arguments after the program's name. "--" ends the options, so a path may begin
// with "-"; any other argument beginning with "-" is an unknown option.
CommandLine ParseCommandLine(const QStringList &arguments, const QString &workingFolder);

// The texts printed for --help and --version.
QString HelpText();
QString VersionText();
