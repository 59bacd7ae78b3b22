// SPDX-License-Identifier: MIT
#include "tag_text_filter.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

#include <algorithm>

namespace {

bool Refused(QChar c) {
    return c == u'\n' || c == u'\r' || c == QChar(0);
}

// Turns line feeds into "↵" and drops carriage returns and zero characters; no text is ever
// refused outright.
class OneLineValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString &input, int &position) const override {
        QString kept;
        kept.reserve(input.size());
        int newPosition = position;
        for (int i = 0; i < input.size(); ++i) {
            const QChar c = input[i];
            if (c == u'\n') {
                kept += QChar(0x21B5);
            } else if (Refused(c)) {
                if (i < position)
                    --newPosition;
            } else {
                kept += c;
            }
        }
        input = kept;
        position = std::max(0, newPosition);
        return Acceptable;
    }
};

// Swallows a key press that would type such a character. Enter types nothing into a line
// edit: it goes on, so that the dialog's default button takes it.
class TypedBreakFilter : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            const auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
                return QObject::eventFilter(watched, event);
            const QString text = key->text();
            if (std::any_of(text.begin(), text.end(), Refused))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};
}  // namespace

void KeepValueOnOneLine(QLineEdit *box) {
    box->setValidator(new OneLineValidator(box));
    box->installEventFilter(new TypedBreakFilter(box));
}
