// SPDX-License-Identifier: MIT
#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

// What the command line asks for: `NOKU [PATH...]`, `NOKU --help`, `NOKU --version`.
struct CommandLine {
    enum Action { Run, ShowHelp, ShowVersion, Refuse };
    Action action = Run;
    // Files and folders to load, as the bytes given, made absolute against the working folder.
    QByteArrayList paths;
    QString error;  // what is wrong, when refused
};

// Reads the arguments after the program's name, as the bytes the system gives them (a path
// need not be UTF-8). "--" ends the options, so a path may begin with "-"; any other argument
// beginning with "-" is an unknown option.
CommandLine ParseCommandLine(const QByteArrayList &arguments, const QString &workingFolder);

// The texts printed for --help and --version.
QString HelpText();
QString VersionText();
