// SPDX-License-Identifier: MIT
#include "fill.h"

#include "dialog_common.h"
#include "filelist_model.h"
#include "list_columns.h"
#include "list_controller.h"
#include "list_filter.h"
#include "list_history.h"
#include "tag_text_filter.h"
#include "ui_fill.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace {
// The items of the "what to fill" group: the tag, the character set, then the fields in tag
// field order.
enum SelectItem { TagItem = 0, CharsetItem = 1, TitleItem = 2 };
constexpr int LastItem = TitleItem + TagTextFieldCount - 1;
// The items of the "where the run starts" group.
enum FillMode { FirstRowMode = 0, FocusedRowMode = 1, SelectedRowsMode = 2 };

}  // namespace

TNOKU_FILL::TNOKU_FILL(QWidget *owner, ListController *list)
    : QDialog(owner),
      ui(std::make_unique<Ui::TNOKU_FILL>()),
      list_(list),
      rows_(list->rows()),
      history_(list->history()) {
    ui->setupUi(this);
    SetUpDialog(this, DialogSize::Fixed);
    ui->E_Text->setFont(DialogFont());
    KeepValueOnOneLine(ui->E_Text);
    // After the tag and its character set, the fields, named as the list's columns are.
    QStringList items = ui->RG_Select->items();
    for (int field = 0; field < TagTextFieldCount; ++field)
        items << ColumnCaption(ValueColumn(field));
    ui->RG_Select->setItems(items);
    // Tab goes through the controls in the dialog's order, whenever their buttons were made.
    QList<QWidget *> order;
    for (RadioGroup *group : {ui->RG_Select, ui->RG_TagExists, ui->RG_Charset})
        for (int item = 0; item < group->items().size(); ++item)
            order << group->button(item);
    order << ui->E_Text;
    for (int item = 0; item < ui->RG_FillMode->items().size(); ++item)
        order << ui->RG_FillMode->button(item);
    order << ui->B_Write << ui->B_Close;
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);

    connect(ui->RG_Select, &RadioGroup::clicked, this, &TNOKU_FILL::RG_SelectClick);
    connect(ui->B_Write, &QPushButton::clicked, this, &TNOKU_FILL::B_WriteClick);
    connect(ui->B_Close, &QPushButton::clicked, this, &TNOKU_FILL::B_CloseClick);

    ui->RG_Select->setFocus();
    WatchKeys(this, [this](const QKeyEvent &key) { return FormShortCut(key); });
}

TNOKU_FILL::~TNOKU_FILL() = default;

void TNOKU_FILL::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

// Every opening starts in tag-removal mode.
void TNOKU_FILL::FormShow() {
    ui->RG_Select->setItemIndex(TagItem);
    RG_SelectClick();
}

// Enter presses the focused button and anywhere else fills (after the question); Esc closes,
// whatever the modifiers and wherever the focus is; other keys go on to the focused control.
bool TNOKU_FILL::FormShortCut(const QKeyEvent &key) {
    switch (key.key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            if (auto *button = qobject_cast<QPushButton *>(focusWidget()))
                button->click();
            else
                B_WriteClick();
            return true;
        case Qt::Key_Escape:
            B_CloseClick();
            return true;
        default:
            return false;
    }
}

void TNOKU_FILL::RG_SelectClick() {
    switch (ui->RG_Select->itemIndex()) {
        case TagItem:
            SetTagMode();
            break;
        case CharsetItem:
            SetCharsetMode();
            break;
        default:
            // A year has four digits.
            SetTextMode(ui->RG_Select->itemIndex() - TitleItem == TagFieldIndex("year") ? 4 : 256);
            break;
    }
}

void TNOKU_FILL::SetTagMode() {
    ui->RG_TagExists->setEnabled(true);
    ui->RG_TagExists->setItemIndex(0);
    ui->RG_Charset->setEnabled(false);
    ui->E_Text->setEnabled(false);
    PaintTextBox(QPalette::Button);
}

void TNOKU_FILL::SetCharsetMode() {
    ui->RG_TagExists->setEnabled(false);
    ui->RG_Charset->setEnabled(true);
    ui->RG_Charset->setItemIndex(0);
    ui->E_Text->setEnabled(false);
    PaintTextBox(QPalette::Button);
}

void TNOKU_FILL::SetTextMode(int maxLength) {
    ui->RG_TagExists->setEnabled(false);
    ui->RG_Charset->setEnabled(false);
    ui->E_Text->setEnabled(true);
    PaintTextBox(QPalette::Base);
    ui->E_Text->clear();
    ui->E_Text->setMaxLength(maxLength);
}

// A text box that takes no input is painted in the button-face colour, an active one in the
// window colour.
void TNOKU_FILL::PaintTextBox(QPalette::ColorRole colour) {
    QPalette palette = ui->E_Text->palette();
    palette.setColor(QPalette::Base, this->palette().color(QPalette::Active, colour));
    ui->E_Text->setPalette(palette);
}

// The run goes from the first shown row, or from the focused row (the first when none is focused),
// down to the last row; or it is the selected rows only, in list order.
QList<int> TNOKU_FILL::RunRows() const {
    const int mode = ui->RG_FillMode->itemIndex();
    if (mode == SelectedRowsMode)
        return list_->SelectedRows();
    QList<int> run;
    const int focused = list_->CurrentRow();
    const int start = mode == FocusedRowMode && focused >= 0 ? focused : 0;
    // Rows the list's filter hides are not in the run.
    for (int row = start; row < rows_->count(); ++row)
        if (list_->filter()->isShown(row))
            run.push_back(row);
    return run;
}

void TNOKU_FILL::B_WriteClick() {
    if (!AskConfirmation(this, tr("選択した内容で変更します\nよろしいですか?")))
        return;
    const int item = ui->RG_Select->itemIndex();
    const TagCharset charset = CharsetOfIndex(ui->RG_Charset->itemIndex());
    const QString value = FromShownLine(ui->E_Text->text());
    ListStep step(history_);
    for (int row : RunRows()) {
        const FileRow before = rows_->row(row);
        RowTag tag = before.tag;
        if (item == TagItem) {
            // The whole tag goes, other lines included; a tag the row gains later is new.
            tag = RowTag{};
            tag.removed = true;
        } else if (item == CharsetItem) {
            if (tag.hasTag)
                tag.charset = charset;
        } else if (item >= TitleItem && item <= LastItem) {
            tag.hasTag = true;
            tag.values[item - TitleItem] = value;
        }
        rows_->setTag(row, std::move(tag));
        CheckEditedRow(*rows_, row, before);
    }
}

void TNOKU_FILL::B_CloseClick() {
    reject();
}
