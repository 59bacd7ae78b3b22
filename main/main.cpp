// SPDX-License-Identifier: MIT
#include "command_line.h"
#include "dialog_common.h"
#include "language.h"
#include "main_window.h"
#include "qt_path.h"
#include "safe_file.h"
#include "shell.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>
#include <exception>

namespace {
void ShowException(const QString &message) {
    QMessageBox box(QMessageBox::Critical, ApplicationTitle(), message, QMessageBox::Ok, NOKU_MAIN);
    box.exec();
}

QString MessageOf(const std::exception &error) {
    return QString::fromLocal8Bit(error.what());
}

// An exception that escapes an event handler is shown in a box and the program goes on.
class NokuApplication : public QApplication {
  public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception &error) {
            ShowException(MessageOf(error));
        } catch (...) {
            ShowException(QString());
        }
        return false;
    }
};
// The arguments as the system gives them: a path need not be UTF-8.
QByteArrayList ArgumentsOf(int argc, char **argv) {
    return ProgramArguments(argc, argv);
}

// Prints the help or the version and answers true when the command line asks for either.
bool Answered(const CommandLine &line) {
    if (line.action == CommandLine::ShowHelp)
        std::fputs(HelpText().toLocal8Bit().constData(), stdout);
    else if (line.action == CommandLine::ShowVersion)
        std::fputs(VersionText().toLocal8Bit().constData(), stdout);
    else
        return false;
    return true;
}
}  // namespace

int main(int argc, char **argv) {
    // A file-size limit makes a write fail like a full disk instead of killing the program.
    IgnoreFileSizeLimitSignal();
    // --help and --version are answered before any connection to a display is made.
    if (Answered(ParseCommandLine(ArgumentsOf(argc, argv), QDir::currentPath())))
        return 0;
    NokuApplication app(argc, argv);
    // The application object has taken Qt's own options (-platform, -display, ...) out.
    const CommandLine line = ParseCommandLine(ArgumentsOf(argc, argv), QDir::currentPath());
    if (Answered(line))
        return 0;
    if (line.action == CommandLine::Refuse) {
        std::fprintf(stderr, "NOKU: %s\nTry 'NOKU --help'.\n",
                     line.error.toLocal8Bit().constData());
        return 2;
    }
    UseDesignedFont();
    // The English translation is built into the program; should it be missing all the same,
    // the window speaks its own Japanese.
    if (!UseUiLanguage(app, UserUiLanguage()))
        UseUiLanguage(app, UiLanguage::Japanese);
    app.setWindowIcon(QIcon(QStringLiteral(":/noku.png")));
    SetApplicationTitle(QStringLiteral("NOKU 110108"));
    try {
        TNOKU_MAIN window;
        window.show();
        // The paths of the command line are loaded once the window is up, as one drop.
        if (!line.paths.isEmpty())
            QTimer::singleShot(0, &window, [&window, &line] { window.OpenPaths(line.paths); });
        app.exec();
    } catch (const std::exception &error) {
        ShowException(MessageOf(error));
    } catch (...) {
        ShowException(QString());
    }
    return 0;
}
