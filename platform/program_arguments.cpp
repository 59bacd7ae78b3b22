// SPDX-License-Identifier: MIT
#include "qt_path.h"

#if defined(_WIN32)
#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>
#endif

QByteArrayList ProgramArguments(int argc, char **argv) {
    QByteArrayList arguments;
#if defined(_WIN32)
    // The arguments Qt's WinMain gives are in the ANSI code page: the wide command line is
    // taken instead.
    (void)argc;
    (void)argv;
    int count = 0;
    wchar_t **wide = CommandLineToArgvW(GetCommandLineW(), &count);
    for (int i = 1; wide != nullptr && i < count; ++i)
        arguments.push_back(QString::fromWCharArray(wide[i]).toUtf8());
    LocalFree(wide);
#else
    for (int i = 1; i < argc; ++i)
        arguments.push_back(QByteArray(argv[i]));
#endif
    return arguments;
}
