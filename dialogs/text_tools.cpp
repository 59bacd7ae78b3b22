// SPDX-License-Identifier: MIT
#include "text_tools.h"

#include "failure_words.h"
#include "filelist_model.h"
#include "tag_format.h"
#include "text_lines.h"
#include "text_replace.h"
#include "text_tidy.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A text typed into a one-line box, as UTF-8: each "↵" a line break, as the list shows them.
std::string BoxText(const QLineEdit *box) {
    return FromShownLine(box->text()).toStdString();
}

// A text list read from a file larger than this is refused rather than shown.
constexpr qint64 MaxListFileSize = 64 << 20;

}  // namespace

// ---- 置換 ----

TNOKU_REPLACE::TNOKU_REPLACE(QWidget *owner, FileListModel *rows, QList<int> rowIndexes,
                             const TextToolValues &last)
    : TextToolDialog(owner, rows, std::move(rowIndexes), tr("置換")) {
    // The true goes with ChosenFields() in Rule, which turns the choice into a list of fields. The
    // tools that pass false use the box's index directly as their one field.
    field_ = FieldChoice(true, last.replaceField);
    find_ = new QLineEdit(last.replaceFind);
    find_->setObjectName(QStringLiteral("E_Find"));
    with_ = new QLineEdit(last.replaceWith);
    with_->setObjectName(QStringLiteral("E_With"));
    regex_ = new QCheckBox(tr("正規表現"));
    regex_->setObjectName(QStringLiteral("CB_Regex"));
    regex_->setChecked(last.replaceRegex);
    ignoreCase_ = new QCheckBox(tr("大文字と小文字を区別しない"));
    ignoreCase_->setObjectName(QStringLiteral("CB_IgnoreCase"));
    ignoreCase_->setChecked(last.replaceIgnoreCase);
    auto *options = new QHBoxLayout;
    options->addWidget(regex_);
    options->addWidget(ignoreCase_);
    options->addStretch();
    form()->addRow(tr("項目(&F):"), field_);
    form()->addRow(tr("検索する文字列(&N):"), find_);
    form()->addRow(tr("置換後の文字列(&P):"), with_);
    form()->addRow(options);
    // Connected only after the boxes hold the last values, so filling them above does not call
    // Changed.
    connect(field_, &QComboBox::currentIndexChanged, this, &TNOKU_REPLACE::Changed);
    connect(find_, &QLineEdit::textChanged, this, &TNOKU_REPLACE::Changed);
    connect(with_, &QLineEdit::textChanged, this, &TNOKU_REPLACE::Changed);
    connect(regex_, &QCheckBox::toggled, this, &TNOKU_REPLACE::Changed);
    connect(ignoreCase_, &QCheckBox::toggled, this, &TNOKU_REPLACE::Changed);
    find_->setFocus();
    find_->selectAll();
    // Last, because Rule reads every box: they must all exist and be filled before a rule can be
    // made. The base constructor could not do this itself, as a virtual call made there would not
    // reach this class's Rule.
    Start();
}

// Stores the texts as typed, with "↵" left in and not passed through BoxText, since the
// constructor puts them straight back into one-line boxes. Values of the other tools are left
// alone.
void TNOKU_REPLACE::KeepValues(TextToolValues &values) const {
    values.replaceField = field_->currentIndex();
    values.replaceFind = find_->text();
    values.replaceWith = with_->text();
    values.replaceRegex = regex_->isChecked();
    values.replaceIgnoreCase = ignoreCase_->isChecked();
}

// Has three outcomes: a rule; nothing with `error` set, for an expression that does not compile;
// nothing with `error` untouched, when there is nothing to search for. An empty replacement is
// valid and deletes what is found.
std::optional<TextToolRule> TNOKU_REPLACE::Rule(QString &error) const {
    if (find_->text().isEmpty())
        return std::nullopt;
    Failure reason;
    // Built once for each call of Rule and then moved into the returned function, so rows do not
    // compile the expression again.
    std::optional<TextReplacer> replacer = TextReplacer::Make(
        BoxText(find_), BoxText(with_), {regex_->isChecked(), ignoreCase_->isChecked()}, reason);
    if (!replacer) {
        error = tr("正規表現の誤り: %1").arg(FailureWords(reason));
        return std::nullopt;
    }
    // A value the expression cannot be matched in (beyond the library's limit, some
    // milliseconds) stops the tool at once, so that the preview never goes on failing row
    // after row, and nothing is applied.
    return [replacer = std::move(*replacer), fields = ChosenFields(field_)](
               int, const TagTexts &texts, TagValues &values, Failure &failure) {
        // Each field is computed from the row's given texts, never from a result already put in
        // `values`, so the order of the fields does not matter. A false return can leave earlier
        // fields filled in, and `failure` then says why.
        for (const int field : fields) {
            std::string out;
            if (!replacer.Apply(texts[field], out, failure))
                return false;
            values[field] = std::move(out);
        }
        return true;
    };
}

// ---- 書式で設定 ----

TNOKU_FORMAT::TNOKU_FORMAT(QWidget *owner, FileListModel *rows, QList<int> rowIndexes,
                           const TextToolValues &last)
    : TextToolDialog(owner, rows, std::move(rowIndexes), tr("書式で設定")) {
    // A format sets exactly one field, so the choice is made with false and its index is the field
    // itself.
    field_ = FieldChoice(false, last.formatField);
    pattern_ = new QLineEdit(last.formatPattern);
    pattern_->setObjectName(QStringLiteral("E_Pattern"));
    pattern_->setPlaceholderText(QStringLiteral("%game% (%year%)"));
    start_ = new QSpinBox;
    start_->setObjectName(QStringLiteral("SE_Start"));
    // The range has to be set before the value: a spin box starts with 0 to 99 and clamps, so a
    // kept start number of 500 would otherwise come back as 99.
    start_->setRange(0, 999999999);
    start_->setValue(last.formatStart);
    form()->addRow(tr("項目(&F):"), field_);
    form()->addRow(tr("書式(&P):"), pattern_);
    // tr() is called without a count here and in the help below, so Qt leaves the "%n" in these
    // texts as it is.
    form()->addRow(tr("%n% の開始番号(&S):"), start_);
    auto *help =
        new QLabel(tr("%title% %artist% %game% %year% %genre% %comment% %copyright% "
                      "%s98by% %system%、%n% は番号、%02n% は 2 桁の番号"));
    help->setWordWrap(true);
    form()->addRow(help);
    connect(field_, &QComboBox::currentIndexChanged, this, &TNOKU_FORMAT::Changed);
    connect(pattern_, &QLineEdit::textChanged, this, &TNOKU_FORMAT::Changed);
    connect(start_, &QSpinBox::valueChanged, this, &TNOKU_FORMAT::Changed);
    pattern_->setFocus();
    pattern_->selectAll();
    Start();
}

// The pattern is kept even when it does not parse, so it can be corrected the next time.
void TNOKU_FORMAT::KeepValues(TextToolValues &values) const {
    values.formatField = field_->currentIndex();
    values.formatPattern = pattern_->text();
    values.formatStart = start_->value();
}

std::optional<TextToolRule> TNOKU_FORMAT::Rule(QString &error) const {
    if (pattern_->text().isEmpty())
        return std::nullopt;
    Failure reason;
    // Parsing happens here and not for each row, so a faulty pattern is reported once and yields
    // no rule.
    std::optional<TagFormat> format = ParseTagFormat(BoxText(pattern_), reason);
    if (!format) {
        error = tr("書式の誤り: %1").arg(FailureWords(reason));
        return std::nullopt;
    }
    // The field and start number are copied, so the rule does not follow later changes in the
    // boxes; a new one has to be made. Since k counts the rows from 0, a start of 5 gives the
    // third row (k = 2) the number 7. The sum is made in 64 bits so that it cannot overflow an
    // int.
    return [format = std::move(*format), field = field_->currentIndex(), start = start_->value()](
               int k, const TagTexts &texts, TagValues &values, Failure &) {
        values[field] = format.Apply(texts, int64_t(start) + k);
        return true;
    };
}

// ---- 文字を整える ----

TNOKU_TIDY::TNOKU_TIDY(QWidget *owner, FileListModel *rows, QList<int> rowIndexes,
                       const TextToolValues &last)
    : TextToolDialog(owner, rows, std::move(rowIndexes), tr("文字を整える")) {
    field_ = FieldChoice(true, last.tidyField);
    form()->addRow(tr("項目(&F):"), field_);
    // Makes one tick box with its own row. The state is set before the signal is connected, so a
    // kept tick does not call Changed during construction.
    auto check = [this](const QString &caption, const char *name, bool on) {
        auto *box = new QCheckBox(caption);
        box->setObjectName(QString::fromLatin1(name));
        box->setChecked(on);
        form()->addRow(box);
        connect(box, &QCheckBox::toggled, this, &TNOKU_TIDY::Changed);
        return box;
    };
    narrow_ = check(tr("全角英数字を半角に"), "CB_NarrowAlnum", last.tidyNarrowAlnum);
    wide_ = check(tr("半角カナを全角に"), "CB_WideKana", last.tidyWideKana);
    trim_ = check(tr("前後の空白を削る"), "CB_Trim", last.tidyTrim);
    squeeze_ = check(tr("続く空白を一つに"), "CB_SqueezeSpaces", last.tidySqueezeSpaces);
    auto *cases = new QHBoxLayout;
    auto *group = new QButtonGroup(this);
    // The position in this list is the value kept in tidyCase and the index into `cases` in Rule.
    // All three must stay in the same order, or a kept choice would come back as another one.
    const QString captions[] = {tr("変えない"), tr("大文字に"), tr("小文字に"),
                                tr("単語の頭を大文字に")};
    for (int i = 0; i < 4; ++i) {
        case_[i] = new QRadioButton(captions[i]);
        case_[i]->setObjectName(QStringLiteral("RB_Case%1").arg(i));
        group->addButton(case_[i], i);
        cases->addWidget(case_[i]);
        // One change of choice calls Changed twice, for the button that goes off and for the one
        // that goes on.
        connect(case_[i], &QRadioButton::toggled, this, &TNOKU_TIDY::Changed);
    }
    cases->addStretch();
    // A kept value outside 0 to 3, say 7, falls back to 0, as it would index past the array. The
    // buttons are already connected, so this calls Changed before Start(); the field and tick
    // boxes must therefore be made above.
    case_[last.tidyCase >= 0 && last.tidyCase < 4 ? last.tidyCase : 0]->setChecked(true);
    form()->addRow(tr("英字:"), cases);
    connect(field_, &QComboBox::currentIndexChanged, this, &TNOKU_TIDY::Changed);
    Start();
}

void TNOKU_TIDY::KeepValues(TextToolValues &values) const {
    values.tidyField = field_->currentIndex();
    values.tidyNarrowAlnum = narrow_->isChecked();
    values.tidyWideKana = wide_->isChecked();
    values.tidyTrim = trim_->isChecked();
    values.tidySqueezeSpaces = squeeze_->isChecked();
    for (int i = 0; i < 4; ++i)
        if (case_[i]->isChecked())
            values.tidyCase = i;
}

// No choice here can be invalid, so the error parameter is unused and a missing rule only means
// that there is nothing to do.
std::optional<TextToolRule> TNOKU_TIDY::Rule(QString &) const {
    TidyOptions options;
    options.narrowAlnum = narrow_->isChecked();
    options.wideKana = wide_->isChecked();
    options.trim = trim_->isChecked();
    options.squeezeSpaces = squeeze_->isChecked();
    const TidyOptions::Case cases[] = {TidyOptions::Case::Keep, TidyOptions::Case::Upper,
                                       TidyOptions::Case::Lower, TidyOptions::Case::Words};
    for (int i = 0; i < 4; ++i)
        if (case_[i]->isChecked())
            options.letterCase = cases[i];
    if (!options.Any())
        return std::nullopt;
    return [options, fields = ChosenFields(field_)](int, const TagTexts &texts, TagValues &values,
                                                    Failure &) {
        for (const int field : fields)
            values[field] = TidyText(texts[field], options);
        return true;
    };
}

// ---- 一覧から貼り付け ----

TNOKU_PASTELIST::TNOKU_PASTELIST(QWidget *owner, FileListModel *rows, QList<int> rowIndexes,
                                 int field, const QString &clipboard)
    : TextToolDialog(owner, rows, std::move(rowIndexes), tr("一覧から貼り付け")) {
    field_ = FieldChoice(false, field);
    lines_ = new QPlainTextEdit;
    lines_->setObjectName(QStringLiteral("M_Lines"));
    lines_->setLineWrapMode(QPlainTextEdit::NoWrap);
    lines_->setTabChangesFocus(true);
    // A clipboard with a single line or one that cannot be split is not taken as a list, and the
    // box stays empty. The raw text goes in, not the split lines, because Rule splits the box's
    // text again.
    if (const std::optional<QStringList> lines = ListLines(clipboard); lines && lines->size() > 1)
        lines_->setPlainText(clipboard);
    auto *fromFile = new QPushButton(tr("ファイルから..."));
    fromFile->setObjectName(QStringLiteral("B_FromFile"));
    auto *linesRow = new QVBoxLayout;
    linesRow->addWidget(lines_);
    linesRow->addWidget(fromFile, 0, Qt::AlignLeft);
    form()->addRow(tr("項目(&F):"), field_);
    auto *linesLabel = new QLabel(tr("一行に一つ(&L):"));
    // A form row that holds a layout gets no buddy by itself, so the label is made by hand for its
    // shortcut to reach the box.
    linesLabel->setBuddy(lines_);
    form()->addRow(linesLabel, linesRow);
    connect(field_, &QComboBox::currentIndexChanged, this, &TNOKU_PASTELIST::Changed);
    connect(lines_, &QPlainTextEdit::textChanged, this, &TNOKU_PASTELIST::Changed);
    connect(fromFile, &QPushButton::clicked, this, &TNOKU_PASTELIST::B_FromFileClick);
    lines_->setFocus();
    Start();
}

int TNOKU_PASTELIST::field() const {
    return field_->currentIndex();
}

// Splits first and turns "↵" into line breaks afterwards. The other way round, a value with a
// break inside would become two: "a↵b" followed by a line "c" must give two values, not three.
std::optional<QStringList> TNOKU_PASTELIST::ListLines(const QString &text) {
    Failure error;
    const std::optional<std::vector<std::string>> lines = SplitTextLines(text.toStdString(), error);
    if (!lines)
        return std::nullopt;
    QStringList list;
    for (const std::string &line : *lines)
        list.push_back(FromShownLine(QString::fromStdString(line)));
    return list;
}

std::optional<TextToolRule> TNOKU_PASTELIST::Rule(QString &error) const {
    std::optional<QStringList> lines = ListLines(lines_->toPlainText());
    if (!lines) {
        error = tr("テキストにゼロのバイトがあります");
        return std::nullopt;
    }
    // An empty list is not an error: the tool just has no rule yet.
    if (lines->isEmpty())
        return std::nullopt;
    std::vector<std::string> values;
    for (const QString &line : *lines)
        values.push_back(line.toStdString());
    return [values = std::move(values), field = field_->currentIndex()](
               int k, const TagTexts &, TagValues &result, Failure &) {
        // A row without a line is skipped by returning false with the Failure left unset, unlike a
        // failed replacement, which fills it in. With 3 lines and 5 rows, k = 3 and k = 4 end
        // here.
        if (std::size_t(k) >= values.size())
            return false;
        result[field] = values[std::size_t(k)];
        return true;
    };
}

QString TNOKU_PASTELIST::SummaryText(const ToolOutcome &outcome) const {
    const std::optional<QStringList> lines = ListLines(lines_->toPlainText());
    // Text that cannot be split counts as 0 lines here; Rule is what reports the error.
    const int count = lines ? int(lines->size()) : 0;
    const QString changes = tr("変更 %1 件").arg(outcome.changedRows);
    if (count == rowIndexes().size())
        return tr("%1 行 / %2 件　%3").arg(count).arg(rowIndexes().size()).arg(changes);
    // Said apart: only the rows that have a line are set.
    return tr("%1 行 / %2 件（行のある %3 件だけを設定します）　%4")
        .arg(count)
        .arg(rowIndexes().size())
        .arg(std::min(count, int(rowIndexes().size())))
        .arg(changes);
}

void TNOKU_PASTELIST::B_FromFileClick() {
    const QString path =
        QFileDialog::getOpenFileName(this, tr("一覧のファイルを開く"), QString(),
                                     tr("テキスト ファイル (*.txt);;すべてのファイル (*)"));
    if (path.isEmpty())
        return;
    const QString name = FileListModel::FileNamePart(path);
    // Shows the short name in the message and the full path with the reason in the details. It
    // captures local variables by reference, so it must not outlive this call.
    auto fail = [this, &name, &path](const QString &reason) {
        QMessageBox box(QMessageBox::Critical, tr("エラー"), tr("%1を開けません").arg(name),
                        QMessageBox::Ok, this);
        box.setDetailedText(path + QStringLiteral(": ") + reason);
        box.exec();
    };
    // Only a regular file: a pipe or a device could keep the dialog waiting without end.
    const QFileInfo info(path);
    if (!info.isFile()) {
        fail(tr("通常のファイルではありません"));
        return;
    }
    // The limit is 64 << 20 = 67108864 bytes, and shifting it back by 20 gives the 64 shown in the
    // message. A file of exactly that size is accepted.
    if (info.size() > MaxListFileSize) {
        fail(tr("%1 MiB より大きいファイルです").arg(MaxListFileSize >> 20));
        return;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(file.errorString());
        return;
    }
    const QByteArray bytes = file.read(MaxListFileSize + 1);
    Failure error;
    // The length is passed explicitly so that a zero byte does not cut the text short. Splitting
    // before the box is touched means a refused file leaves the current list in place.
    const std::optional<std::vector<std::string>> lines =
        SplitTextLines(std::string_view(bytes.constData(), std::size_t(bytes.size())), error);
    if (!lines) {
        fail(FailureWords(error));
        return;
    }
    // "↵" stays as it is here; ListLines converts it when the rule is made. Converting it now
    // would split one value over two lines of the box.
    QStringList text;
    for (const std::string &line : *lines)
        text.push_back(QString::fromStdString(line));
    // Replaces whatever the box held, and its textChanged signal calls Changed as typing would.
    lines_->setPlainText(text.join(QLatin1Char('\n')));
}
