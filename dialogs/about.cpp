// SPDX-License-Identifier: MIT
#include "about.h"

#include "shell.h"
#include "ui_about.h"
#include "urllink.h"

#include <QFileInfo>
#include <QPalette>
#include <QUrl>

// The banner lives in this library's resources; a static library must register them itself.
static void InitAboutResources() {
    Q_INIT_RESOURCE(about);
}

namespace {

QFont AboutFont() {
    // The Windows face first, then a Japanese face that Debian ships.
    QFont font;
    font.setFamilies({QStringLiteral("ＭＳ Ｐゴシック"), QStringLiteral("Noto Sans CJK JP")});
    font.setPixelSize(12);
    return font;
}

void SetUpLink(TURLLink &link, const QString &caption, const QString &target) {
    QFont font = AboutFont();
    font.setUnderline(true);
    link.setFont(font);
    link.setText(caption);
    link.SetLink(target);
    link.SetURLtype(tpURL);
    link.SetFontColor(Qt::white);
    link.SetLinkColor(Qt::red);
    link.SetEnableShowHint(false);
    link.SetHintFormFont(AboutFont());
    link.setCursor(Qt::PointingHandCursor);
    link.adjustSize();
}

}  // namespace

TNOKU_ABOUT::TNOKU_ABOUT(QWidget *owner) : QDialog(owner), ui(std::make_unique<Ui::TNOKU_ABOUT>()) {
    InitAboutResources();
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(214, 136);

    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);

    QFont bold = AboutFont();
    bold.setBold(true);
    ui->L_AppTitle->setFont(bold);
    ui->L_AppTitle->setText(ApplicationTitle());
    ui->Label2->setFont(AboutFont());
    ui->Label2->setText(QString::fromUtf8(NOKU_MAKER_NAME));

    const QString web = QString::fromUtf8(NOKU_MAKER_URL);
    if (web.isEmpty()) {
        // The guide in the window's language (README.en.TXT in English), under its own name.
        const QString guide = HelpTextPath(QStringLiteral("README.TXT"));
        SetUpLink(*ui->L_URL, QFileInfo(guide).fileName(), QUrl::fromLocalFile(guide).toString());
    } else {
        SetUpLink(*ui->L_URL, web, web);
    }

    // With no mail address of the maker's there is nothing to write to, so the link is hidden.
    const QString mail = QString::fromUtf8(NOKU_MAKER_MAIL);
    SetUpLink(*ui->URLLink1, mail, QStringLiteral("mailto:") + mail);
    ui->URLLink1->setVisible(!mail.isEmpty());

    for (QLabel *label : {ui->L_AppTitle, ui->Label2})
        label->adjustSize();
    for (QWidget *child : findChildren<QWidget *>())
        child->setFocusPolicy(Qt::NoFocus);
}

TNOKU_ABOUT::~TNOKU_ABOUT() = default;
