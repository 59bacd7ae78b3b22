// SPDX-License-Identifier: MIT
#include "file_opener.h"

#include <QProcess>

#include <memory>
#include <utility>

void StartFileOpener(const QString &path, QObject *context, std::function<void()> failed) {
    // No parent: closing the window must not kill an opener that is still showing the file.
    auto *process = new QProcess;
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    auto reported = std::make_shared<bool>(false);
    auto fail = [failed = std::move(failed), reported] {
        if (!std::exchange(*reported, true))
            failed();
    };
    QObject::connect(process, &QProcess::errorOccurred, context,
                     [fail](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart)
                             fail();
                     });
    QObject::connect(process, &QProcess::finished, context,
                     [fail](int code, QProcess::ExitStatus status) {
                         if (status != QProcess::NormalExit || code != 0)
                             fail();
                     });
    // The context's end disconnects the lambdas above; the process then ends on its own.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    QObject::connect(process, &QProcess::errorOccurred, process,
                     [process](QProcess::ProcessError e) {
                         if (e == QProcess::FailedToStart)
                             process->deleteLater();
                     });
    process->start(QStringLiteral("xdg-open"), {path});
}
