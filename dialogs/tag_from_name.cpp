// SPDX-License-Identifier: MIT
#include "tag_from_name.h"

#include "qt_path.h"

#include "failure_words.h"
#include "filelist_model.h"
#include "pattern_preview.h"
#include "row_tags.h"
#include "tag_pattern.h"
#include "ui_tag_from_name.h"

#include <QFile>
#include <QStyle>

#include <optional>
#include <string>

namespace {
// A path as the file system has it, for matching against a pattern.
std::string PathBytes(const FileListModel &rows, int row) {
    return EncodeFileName(rows.subItem(row, FileRow::PathSubItem)).toStdString();
}

// Preview and apply both parse through here, so they read a pattern by the same rules. On an empty
// result, `error` holds the reason.
std::optional<TagPattern> Parse(const QString &text, Failure &error) {
    return ParseTagPattern(text.toStdString(), PatternUse::TagsFromName, error);
}
}  // namespace

TNOKU_TAGFROMNAME::TNOKU_TAGFROMNAME(QWidget *owner, FileListModel *rows, QList<int> rowIndexes,
                                     const QString &pattern)
    : QDialog(owner),
      ui(std::make_unique<Ui::TNOKU_TAGFROMNAME>()),
      rows_(rows),
      rowIndexes_(std::move(rowIndexes)) {
    ui->setupUi(this);
    SetUpPatternDialog(this, ui->L_Error, ui->LV_Preview);
    // The text goes in before FollowPattern connects the box, so it starts no timer; FollowPattern
    // does the first fill itself.
    ui->E_Pattern->setText(pattern);

    connect(ui->B_Apply, &QPushButton::clicked, this, &TNOKU_TAGFROMNAME::B_ApplyClick);
    connect(ui->B_Close, &QPushButton::clicked, this, &QDialog::reject);
    FollowPattern(ui->E_Pattern, &previewTimer_, [this] { UpdatePreview(); });
    // Must follow FollowPattern, whose first update creates the columns and sizes them to their
    // texts.
    OpenWideEnough(this, ui->LV_Preview);
    ui->E_Pattern->setFocus();
}

// Defined here because unique_ptr needs the complete Ui class to delete it, and the header only
// declares that class.
TNOKU_TAGFROMNAME::~TNOKU_TAGFROMNAME() = default;

QString TNOKU_TAGFROMNAME::pattern() const {
    return ui->E_Pattern->text();
}

void TNOKU_TAGFROMNAME::UpdatePreview() {
    // Drops a pending timeout, which would only build the same preview a second time.
    previewTimer_.stop();
    Failure error;
    const std::optional<TagPattern> parsed = Parse(pattern(), error);
    ui->B_Apply->setEnabled(parsed.has_value());
    ShowPatternError(ui->L_Error, pattern(), error);

    // The fields of the pattern, in the order the pattern names them.
    QList<int> fields;
    if (parsed)
        for (const PatternPiece &piece : parsed->pieces)
            if (piece.kind == PatternPiece::Kind::Field)
                fields.push_back(piece.field);
    // Column 0 is the file name and column 1 the result; the i-th field of the pattern then takes
    // columns 2 + 2i (before) and 3 + 2i (after). Two fields give six columns, the second field
    // using 4 and 5. A pattern that does not parse leaves just the first two.
    QStringList headers = {tr("ファイル名"), tr("結果")};
    for (int field : fields) {
        const QString caption = ColumnCaption(ValueColumn(field));
        headers << tr("%1（変更前）").arg(caption) << tr("%1（変更後）").arg(caption);
    }

    QTreeWidget *preview = ui->LV_Preview;
    preview->clear();
    preview->setColumnCount(int(headers.size()));
    preview->setHeaderLabels(headers);
    const QIcon problem = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    int matched = 0;
    QList<QTreeWidgetItem *> items;
    for (int row : rowIndexes_) {
        auto *item = new QTreeWidgetItem;
        item->setText(0, rows_->row(row).caption);
        item->setToolTip(0, rows_->subItem(row, FileRow::PathSubItem));
        items.push_back(item);
        // Without a usable pattern the rows are still listed by name, with an empty result.
        if (!parsed)
            continue;
        const NameMatch match = MatchTagsFromPath(*parsed, PathBytes(*rows_, row));
        if (!match.matched) {
            item->setText(1, FailureWords(match.error));
            item->setIcon(1, problem);
            // A row that does not match still shows its present values; its "after" columns stay
            // blank, since it would get none.
            for (int i = 0; i < fields.size(); ++i)
                item->setText(2 + 2 * i,
                              rows_->subItem(row, FileRow::FirstValueSubItem + fields[i]));
            continue;
        }
        ++matched;
        bool changes = false;
        for (int i = 0; i < fields.size(); ++i) {
            const QString before = rows_->subItem(row, FileRow::FirstValueSubItem + fields[i]);
            // The dereference relies on a match giving a value to every field the pattern names;
            // `fields` holds no others.
            const QString after = ShownLine(QString::fromStdString(*match.values[fields[i]]));
            item->setText(2 + 2 * i, before);
            item->setText(3 + 2 * i, after);
            // Both texts are compared in the form the list shows, so "変更" appears only where the
            // user can see a difference.
            changes = changes || before != after;
        }
        item->setText(1, changes ? tr("変更") : tr("変更なし"));
    }
    preview->addTopLevelItems(items);
    // Done once the items are in, since the widths come from their texts.
    for (int column = 0; column < preview->columnCount(); ++column)
        preview->resizeColumnToContents(column);
    // With 10 rows of which 7 match, this reads 7 and 3; rows that match without changing count as
    // matched.
    ui->L_Summary->setText(
        parsed ? tr("一致 %1 件 / 一致しない %2 件").arg(matched).arg(rowIndexes_.size() - matched)
               : tr("%1 件").arg(rowIndexes_.size()));
}

void TNOKU_TAGFROMNAME::B_ApplyClick() {
    Failure error;
    // Parsed afresh, because the box may have changed within the typing pause, after the last
    // preview.
    const std::optional<TagPattern> parsed = Parse(pattern(), error);
    if (!parsed) {
        // Shows the error and disables the button; the dialog stays open for a correction.
        UpdatePreview();
        return;
    }
    for (int row : rowIndexes_) {
        const NameMatch match = MatchTagsFromPath(*parsed, PathBytes(*rows_, row));
        if (!match.matched)
            continue;
        // A copy, taken before the values are set, because CheckEditedRow is given the row as it
        // was.
        const FileRow before = rows_->row(row);
        if (SetRowTagValues(*rows_, row, match.values))
            CheckEditedRow(*rows_, row, before);
    }
    accept();
}
