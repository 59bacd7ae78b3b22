// SPDX-License-Identifier: MIT
#include "multi_edit.h"

#include "dialog_common.h"
#include "filelist_model.h"
#include "list_history.h"
#include "row_tags.h"
#include "tag_text_filter.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Sets chosen tag fields and the character set on many rows in one go. The dialog's constructor
// compares the rows to fill its boxes, and typing in a box marks that field as edited.
// B_WriteClick turns only the marked boxes and a changed character set into optional values, and
// ApplyMultiEdit hands those to SetRowTagValues row by row. An optional without a value therefore
// means that the rows keep what they have. ApplyMultiEdit needs no dialog and opens no history
// step, so a caller that wants one opens it first.
void ApplyMultiEdit(FileListModel &rows, const QList<int> &editRows,
                    const std::array<std::optional<QString>, TagTextFieldCount> &values,
                    std::optional<int> charsetItem) {
    TagValues tagValues;
    // A present but empty string is passed on like any other value, which is how a field edited to
    // empty gets emptied; only a missing optional is skipped.
    for (int field = 0; field < TagTextFieldCount; ++field)
        if (values[field])
            tagValues[field] = values[field]->toStdString();
    std::optional<TagCharset> charset;
    if (charsetItem)
        charset = CharsetOfIndex(*charsetItem);
    for (int row : editRows) {
        if (row < 0 || row >= rows.count())
            continue;
        // A copy rather than a reference, so it still holds the old tag when CheckEditedRow gets
        // it after the change.
        const FileRow before = rows.row(row);
        SetRowTagValues(rows, row, tagValues, charset);
        CheckEditedRow(rows, row, before);
    }
}

TNOKU_MULTIEDIT::TNOKU_MULTIEDIT(QWidget *owner, FileListModel *rows, QList<int> editRows,
                                 ListHistory *history)
    : QDialog(owner), rows_(rows), editRows_(std::move(editRows)), history_(history) {
    setObjectName(QStringLiteral("TNOKU_MULTIEDIT"));
    setFont(DialogFont());
    // Counts the member, because the parameter has already been moved from.
    setWindowTitle(tr("%1 行を編集").arg(editRows_.size()));
    auto *form = new QFormLayout;
    for (int field = 0; field < TagTextFieldCount; ++field) {
        // A value shared by every row is shown; differing values leave the box empty.
        std::optional<QString> shared;
        // With the values "A", "A", "B" the third row ends the loop and the box gets the
        // placeholder. With no rows at all, shared stays unset and the placeholder is used too.
        bool same = true;
        for (int row : editRows_) {
            const QString &value = rows_->tag(row).values[field];
            if (!shared)
                shared = value;
            else if (*shared != value) {
                same = false;
                break;
            }
        }
        auto *box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("E_Field%1").arg(field));
        KeepValueOnOneLine(box);
        if (same && shared)
            box->setText(ShownLine(*shared));
        else
            box->setPlaceholderText(tr("<複数の値>"));
        // Once edited, an empty box empties the field on every row: the placeholder goes.
        connect(box, &QLineEdit::textEdited, this, [this, box, field] {
            // textEdited comes from the user's typing and not from setText, so the shared text
            // filled in above does not count as an edit. The flag is never reset: typing the old
            // text back still writes it to every row.
            edited_[field] = true;
            box->setPlaceholderText(QString());
        });
        boxes_[field] = box;
        form->addRow(ColumnCaption(ValueColumn(field)), box);
    }
    // The character set of the rows with a tag; none chosen when they differ.
    charset_ = new QComboBox(this);
    charset_->setObjectName(QStringLiteral("CB_Charset"));
    charset_->addItems({QStringLiteral("ANSI"), QStringLiteral("UTF-8")});
    for (int row : editRows_) {
        const RowTag &tag = rows_->tag(row);
        if (!tag.hasTag)
            continue;
        // While scanning, -1 means no tagged row seen yet and -2 means the rows differ. The two
        // must stay apart: for items 0, 1, 0 the second row gives -2 and the third keeps it,
        // whereas -1 would let the third row pass as shared.
        const int item = CharsetIndex(tag.charset);
        if (sharedCharset_ == -1)
            sharedCharset_ = item;
        else if (sharedCharset_ != item)
            sharedCharset_ = -2;
    }
    // Both marks become -1, the combo's index for no selection, so rows without any tag show the
    // same placeholder as differing rows.
    if (sharedCharset_ < 0) {
        sharedCharset_ = -1;
        charset_->setPlaceholderText(tr("<複数の値>"));
    }
    charset_->setCurrentIndex(sharedCharset_);
    form->addRow(tr("文字コード"), charset_);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *write = buttons->addButton(tr("登録"), QDialogButtonBox::AcceptRole);
    write->setObjectName(QStringLiteral("B_Write"));
    write->setDefault(true);
    QPushButton *close = buttons->addButton(tr("閉じる"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("B_Close"));
    connect(write, &QPushButton::clicked, this, &TNOKU_MULTIEDIT::B_WriteClick);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    resize(420, sizeHint().height());
}

void TNOKU_MULTIEDIT::B_WriteClick() {
    std::array<std::optional<QString>, TagTextFieldCount> values;
    for (int field = 0; field < TagTextFieldCount; ++field)
        if (edited_[field])
            values[field] = FromShownLine(boxes_[field]->text());
    std::optional<int> charset;
    // Choosing another item and then going back to the shared one counts as no change.
    if (charset_->currentIndex() >= 0 && charset_->currentIndex() != sharedCharset_)
        charset = charset_->currentIndex();
    {
        // The step lives only for this block, so it has ended before accept() closes the dialog.
        ListStep step(history_);
        ApplyMultiEdit(*rows_, editRows_, values, charset);
    }
    accept();
}
