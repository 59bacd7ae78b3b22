#include "tag_text_filter.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>

#include <algorithm>

namespace {
// Turns every character that breaks a tag into a space; no text is ever refused outright.
class TagTextValidator : public QValidator {
  public:
    using QValidator::QValidator;
    State validate(QString &input, int &) const override {
        for (QChar &c : input)
            if (BreaksTag(c.unicode()))
                c = QLatin1Char(' ');
        return Acceptable;
    }
};

// Swallows a key press that would type such a character.
class TypedBreakerFilter : public QObject {
  public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (event->type() == QEvent::KeyPress) {
            const QString text = static_cast<QKeyEvent *>(event)->text();
            if (std::any_of(text.begin(), text.end(),
                            [](QChar c) { return BreaksTag(c.unicode()); }))
                return true;
        }
        return QObject::eventFilter(watched, event);
    }
};
}  // namespace

bool BreaksTag(char16_t c) {
    return c == u'\n' || c == u'\r' || c == u'"' || c == u'\0';
}

void KeepTagBreakersOut(QLineEdit *box) {
    box->setValidator(new TagTextValidator(box));
    box->installEventFilter(new TypedBreakerFilter(box));
}
