#include "main_window.h"
#include "shell.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>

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
}  // namespace

int main(int argc, char **argv) {
    NokuApplication app(argc, argv);
    QTranslator qtTranslation;
    if (qtTranslation.load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                           QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        app.installTranslator(&qtTranslation);
    app.setWindowIcon(QIcon(QStringLiteral(":/noku.png")));
    SetApplicationTitle(QStringLiteral("NOKU 110108"));
    try {
        TNOKU_MAIN window;
        window.show();
        app.exec();
    } catch (const std::exception &error) {
        ShowException(MessageOf(error));
    } catch (...) {
        ShowException(QString());
    }
    return 0;
}
