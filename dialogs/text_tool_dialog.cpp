// SPDX-License-Identifier: MIT
#include "text_tool_dialog.h"

#include "dialog_common.h"
#include "failure_words.h"
#include "filelist_model.h"
#include "list_columns.h"
#include "row_tags.h"
#include "tag_block.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeView>
#include <QVBoxLayout>

// Runs a text tool's rule over the chosen rows, previews the values that would change and, on
// apply, sets them. A derived dialog turns its boxes into a rule; the preview and the apply both
// pass that rule through ChangedValues, so they agree on what counts as a change. RunTextTool only
// collects lines and counts, which the dialog hands to the table model, while ApplyTextTool
// changes the rows. Apply first makes a complete trial run, so a rule that fails on some row
// leaves all of them untouched. Derived constructors must add their boxes first and call Start()
// last.
ToolPreviewModel::ToolPreviewModel(const FileListModel *rows, QObject *parent)
    : QAbstractTableModel(parent), rows_(rows) {}

void ToolPreviewModel::setLines(std::vector<ToolPreviewLine> lines) {
    // The new lines may have nothing in common with the old ones, so a full reset makes the view
    // drop its indexes.
    beginResetModel();
    lines_ = std::move(lines);
    endResetModel();
}

int ToolPreviewModel::rowCount(const QModelIndex &parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(lines_.size());
}

int ToolPreviewModel::columnCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : 4;
}

QVariant ToolPreviewModel::data(const QModelIndex &index, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const ToolPreviewLine &line = lines_[std::size_t(index.row())];
    // Name and value before are read from the list whenever the view asks; only the value after is
    // stored in the line. The row numbers must therefore still fit the list while the preview is
    // shown.
    const FileRow &row = rows_->row(line.row);
    switch (index.column()) {
        case 0:
            return role == Qt::ToolTipRole ? row.path : row.caption;
        case 1:
            return ColumnCaption(ValueColumn(line.field));
        case 2:
            return ShownLine(row.tag.values[line.field]);
        default:
            return ShownLine(line.after);
    }
}

QVariant ToolPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
        case 0:
            return tr("ファイル名");
        case 1:
            return tr("項目");
        case 2:
            return tr("変更前");
        default:
            return tr("変更後");
    }
}

namespace {

// The values the rule gives the row, each as it will be written, where they differ from the
// row's; nothing when none differs.
std::optional<TagValues> ChangedValues(const FileRow &row, int k, const TextToolRule &rule,
                                       Failure &failure) {
    const TagTexts texts = RowTagTexts(row);
    TagValues values;
    // False means either "leave this row alone" or "the tool failed"; the caller tells them apart
    // by `failure`.
    if (!rule(k, texts, values, failure))
        return std::nullopt;
    bool any = false;
    for (int field = 0; field < TagTextFieldCount; ++field) {
        if (!values[field])
            continue;
        std::string written = NormalTagValue(*values[field]);
        // Both sides are normalized, so a value that differs only in a way normalizing removes is
        // no change. A value that has a problem is dropped as well, and the row keeps its old one
        // for that field.
        if (written == NormalTagValue(texts[field]) ||
            TagValueProblem(written) != FailureCode::None) {
            values[field].reset();
            continue;
        }
        values[field] = std::move(written);
        any = true;
    }
    // A row whose values were all dropped counts as unchanged, even though the rule answered true.
    return any ? std::optional<TagValues>(std::move(values)) : std::nullopt;
}

}  // namespace

ToolOutcome RunTextTool(const FileListModel &rows, const QList<int> &rowIndexes,
                        const TextToolRule &rule) {
    ToolOutcome outcome;
    // The rule gets k, the place among the chosen rows, and not the list row: rows 4, 7 and 9 are
    // passed as 0, 1 and 2.
    for (int k = 0; k < rowIndexes.size(); ++k) {
        const int row = rowIndexes[k];
        const std::optional<TagValues> values =
            ChangedValues(rows.row(row), k, rule, outcome.failure);
        // Tested before `values`, because a failure also comes back without values and would
        // otherwise pass for an unchanged row. Lines already gathered from earlier rows are thrown
        // away, so no partial result is shown.
        if (outcome.failure.Failed()) {
            outcome.lines.clear();
            outcome.changedRows = 0;
            break;
        }
        if (!values)
            continue;
        // Counts rows, not lines: a row with two changed fields adds 1 here and two lines below.
        ++outcome.changedRows;
        for (int field = 0; field < TagTextFieldCount; ++field)
            if ((*values)[field])
                outcome.lines.push_back({row, field, QString::fromStdString(*(*values)[field])});
    }
    return outcome;
}

int ApplyTextTool(FileListModel &rows, const QList<int> &rowIndexes, const TextToolRule &rule) {
    int changed = 0;
    for (int k = 0; k < rowIndexes.size(); ++k) {
        const int row = rowIndexes[k];
        // Not looked at after the call: B_ApplyClick has already run the same rule over the same
        // rows without a failure.
        Failure failure;
        const std::optional<TagValues> values = ChangedValues(rows.row(row), k, rule, failure);
        // Copied before the values are set, since CheckEditedRow needs the earlier state. Rows are
        // checked and counted only when SetRowTagValues answers true.
        const FileRow before = rows.row(row);
        if (values && SetRowTagValues(rows, row, *values)) {
            CheckEditedRow(rows, row, before);
            ++changed;
        }
    }
    return changed;
}

TextToolDialog::TextToolDialog(QWidget *owner, FileListModel *rows, QList<int> rowIndexes,
                               const QString &title)
    : QDialog(owner), rows_(rows), rowIndexes_(std::move(rowIndexes)) {
    setWindowTitle(title);
    setFont(DialogFont());
    // CustomizeWindowHint turns off the default title bar hints, so only the ones listed here are
    // given.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    auto *layout = new QVBoxLayout(this);
    // Left empty here; the derived constructor fills it through form().
    form_ = new QFormLayout;
    layout->addLayout(form_);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("L_Error"));
    QPalette palette = error_->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    error_->setPalette(palette);
    error_->setWordWrap(true);
    error_->hide();
    layout->addWidget(error_);
    preview_ = new QTreeView(this);
    preview_->setObjectName(QStringLiteral("LV_Preview"));
    preview_->setRootIsDecorated(false);
    preview_->setUniformRowHeights(true);
    preview_->setAlternatingRowColors(true);
    previewModel_ = new ToolPreviewModel(rows_, this);
    preview_->setModel(previewModel_);
    preview_->header()->setStretchLastSection(true);
    preview_->header()->setSectionResizeMode(QHeaderView::Interactive);
    preview_->header()->resizeSection(0, 160);
    preview_->header()->resizeSection(1, 80);
    preview_->header()->resizeSection(2, 200);
    // The stretch of 1 gives the preview the extra height when the dialog grows.
    layout->addWidget(preview_, 1);
    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("L_Summary"));
    layout->addWidget(summary_);
    auto *buttons = new QDialogButtonBox(this);
    apply_ = buttons->addButton(tr("適用"), QDialogButtonBox::AcceptRole);
    apply_->setObjectName(QStringLiteral("B_Apply"));
    QPushButton *close = buttons->addButton(tr("閉じる"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("B_Close"));
    layout->addWidget(buttons);
    // Connected to the button itself and not to the box's accepted() signal, so the dialog closes
    // only when B_ApplyClick calls accept().
    connect(apply_, &QPushButton::clicked, this, &TextToolDialog::B_ApplyClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    previewTimer_.setSingleShot(true);
    previewTimer_.setInterval(150);
    connect(&previewTimer_, &QTimer::timeout, this, &TextToolDialog::UpdatePreview);
    resize(720, 480);
}

TextToolDialog::~TextToolDialog() = default;

void TextToolDialog::Changed() {
    // Restarts a running timer, so a burst of changes leads to one update, 150 ms after the last
    // of them.
    previewTimer_.start();
}

void TextToolDialog::Start() {
    // This cannot be done in the base constructor: Rule() is pure virtual, and the derived part
    // with its boxes does not exist yet at that point.
    UpdatePreview();
}

void TextToolDialog::UpdatePreview() {
    previewTimer_.stop();
    QString error;
    const std::optional<TextToolRule> rule = Rule(error);
    error_->setText(error);
    error_->setVisible(!error.isEmpty());
    // No rule disables the button whether or not there is an error text; with nothing to do yet,
    // it is simply grey and no message appears.
    apply_->setEnabled(rule.has_value());
    // Stays empty without a rule, which clears the preview and brings the count of changed rows to
    // 0.
    ToolOutcome outcome;
    if (rule)
        outcome = RunTextTool(*rows_, rowIndexes_, *rule);
    // The rule could be built but failed on a row, so this message replaces the text set above and
    // the button is disabled again.
    if (outcome.failure.Failed()) {
        error_->setText(tr("適用できません: %1").arg(FailureWords(outcome.failure)));
        error_->show();
        apply_->setEnabled(false);
    }
    // The summary must come before the move below, as SummaryText may be overridden and gets the
    // whole outcome, lines included.
    summary_->setText(SummaryText(outcome));
    previewModel_->setLines(std::move(outcome.lines));
}

QString TextToolDialog::SummaryText(const ToolOutcome &outcome) const {
    return tr("変更 %1 件 / %2 件").arg(outcome.changedRows).arg(rowIndexes_.size());
}

void TextToolDialog::B_ApplyClick() {
    QString error;
    const std::optional<TextToolRule> rule = Rule(error);
    // A tool that cannot go on over every row sets none of them.
    if (!rule || RunTextTool(*rows_, rowIndexes_, *rule).failure.Failed()) {
        UpdatePreview();
        return;
    }
    // The trial run above changed nothing, so the rule meets the same values again here.
    changed_ = ApplyTextTool(*rows_, rowIndexes_, *rule);
    accept();
}

QComboBox *TextToolDialog::FieldChoice(bool all, int current) {
    auto *choice = new QComboBox;
    choice->setObjectName(QStringLiteral("CB_Field"));
    for (int field = 0; field < TagTextFieldCount; ++field)
        choice->addItem(ColumnCaption(ValueColumn(field)));
    // Added after the fields, so its index is TagTextFieldCount; ChosenFields relies on that.
    if (all)
        choice->addItem(tr("すべての項目"));
    // An index that does not fit falls back to the first field: with nine fields, 9 means all
    // fields if `all` is set, but becomes 0 if it is not.
    choice->setCurrentIndex(current >= 0 && current < choice->count() ? current : 0);
    return choice;
}

std::vector<int> TextToolDialog::ChosenFields(const QComboBox *choice) {
    const int index = choice->currentIndex();
    // Whatever is not a single field's index selects all of them, including -1, the index of a box
    // without a selection.
    if (index >= 0 && index < TagTextFieldCount)
        return {index};
    std::vector<int> fields;
    for (int field = 0; field < TagTextFieldCount; ++field)
        fields.push_back(field);
    return fields;
}
