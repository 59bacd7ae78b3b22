// SPDX-License-Identifier: MIT
#include "edit.h"

#include "dialog_common.h"
#include "filelist_model.h"
#include "interface_language.h"
#include "list_controller.h"
#include "list_filter.h"
#include "list_history.h"
#include "row_io.h"
#include "s98v3.h"
#include "tag_text_filter.h"
#include "ui_edit.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

namespace {
// The typing limit of an edit box, its designed maxLength, kept apart from maxLength, which is
// raised while the box shows a longer value of the row.
const char *const TypingLimit = "nokuTypingLimit";

// Shows `text` in full even when it is longer than the box's typing limit. Input can then make
// the text no longer than the limit or than this value, whichever is longer. maxLength changes
// here only, when the program sets the text: a change while the user types would set the text
// again, moving the cursor to the end, dropping the undo history and cutting an input
// method's conversion short.
void ShowInFull(QLineEdit *box, const QString &text) {
    const int limit = box->property(TypingLimit).toInt();
    box->setMaxLength(std::max(limit, int(text.size())));
    box->setText(text);
}

QString DeviceLine(const CS98V3 &s98, const DeviceInfo &device) {
    const QString name = device.Type < uint32_t(CS98V3::DeviceNameCount)
                             ? QString::fromLatin1(s98.DeviceName[device.Type])
                             : QStringLiteral("UNKNOWN(%1)").arg(device.Type);
    return QStringLiteral("%1 %2Hz").arg(name).arg(int32_t(device.Clock));
}

// The hold box and the edit box of each field, in tag field order. A field the core's table
// gains needs its boxes in edit.ui and here: the count is checked when this is compiled.
std::array<std::pair<QCheckBox *, QLineEdit *>, TagTextFieldCount> FieldBoxes(
    const Ui::TNOKU_EDIT *ui) {
    const auto boxes = std::to_array<std::pair<QCheckBox *, QLineEdit *>>({
        {ui->C_S98_title, ui->E_S98_title},
        {ui->C_S98_artist, ui->E_S98_artist},
        {ui->C_S98_game, ui->E_S98_game},
        {ui->C_S98_year, ui->E_S98_year},
        {ui->C_S98_genre, ui->E_S98_genre},
        {ui->C_S98_comment, ui->E_S98_comment},
        {ui->C_S98_copyright, ui->E_S98_copyright},
        {ui->C_S98_s98by, ui->E_S98_s98by},
        {ui->C_S98_system, ui->E_S98_system},
    });
    static_assert(std::tuple_size_v<decltype(boxes)> == TagTextFieldCount,
                  "one hold box and one edit box for each tag field");
    return boxes;
}

// The tag's other lines, which the dialog never changes: a tooltip on the header panel's
// caption lists them, and a line under the devices counts them (none: no line).
void ShowOtherLines(Ui::TNOKU_EDIT *ui, const RowTag &tag) {
    QStringList lines;
    for (const auto &[key, value] : tag.others)
        lines << key + QLatin1Char('=') + value;
    ui->GB_HeaderInfo->setToolTip(lines.join(QLatin1Char('\n')));
    ui->L_OtherTags->setText(TNOKU_EDIT::tr("他のタグ %1 行").arg(lines.size()));
    ui->L_OtherTags->setToolTip(ui->GB_HeaderInfo->toolTip());
    ui->L_OtherTags->setVisible(!lines.isEmpty());
    ui->L_OtherTags->adjustSize();
    ui->L_OtherTags->move(ui->L_OtherTags->x(), ui->L_Device->y() + ui->L_Device->height() + 2);
}
}  // namespace

TNOKU_EDIT::TNOKU_EDIT(QWidget *owner, ListController *list)
    : QDialog(owner),
      ui(std::make_unique<Ui::TNOKU_EDIT>()),
      list_(list),
      rows_(list->rows()),
      history_(list->history()) {
    ui->setupUi(this);
    SetUpDialog(this, DialogSize::Fixed);
    for (QLineEdit *box : findChildren<QLineEdit *>()) {
        box->setProperty(TypingLimit, box->maxLength());
        KeepValueOnOneLine(box);
    }
    // The caption-less hold boxes say what they do, and are wide enough for their indicator.
    for (QCheckBox *hold : findChildren<QCheckBox *>()) {
        if (hold == ui->C_S98_tagexists)
            continue;
        hold->setToolTip(tr("次の行でも保持"));
        hold->resize(hold->size().expandedTo(hold->sizeHint()));
    }
    ui->E_S98_year->setAttribute(Qt::WA_InputMethodEnabled, false);
    // English writes no unit after the year.
    ui->L_10->setVisible(CurrentUiLanguage() == UiLanguage::Japanese);

    connect(ui->B_Write, &QPushButton::clicked, this, &TNOKU_EDIT::B_WriteClick);
    connect(ui->B_Clear, &QPushButton::clicked, this, &TNOKU_EDIT::B_ClearClick);
    connect(ui->B_Down, &QPushButton::clicked, this, &TNOKU_EDIT::B_DownClick);
    connect(ui->B_Up, &QPushButton::clicked, this, &TNOKU_EDIT::B_UpClick);
    connect(ui->B_Close, &QPushButton::clicked, this, &TNOKU_EDIT::B_CloseClick);

    // タグ無効 shows whether the row has a tag; applying decides it, so it takes neither the
    // focus nor clicks.
    ui->C_S98_tagexists->setFocusPolicy(Qt::NoFocus);
    ui->C_S98_tagexists->installEventFilter(this);
    SetTabOrder();
    ui->E_S98_title->setFocus();
    WatchKeys(this, [this](const QKeyEvent &key) { return FormShortCut(key); });
}

// Tab goes through the nine fields as they stand in the dialog, top to bottom, then the
// character set, the hold boxes in the same order, and the buttons.
void TNOKU_EDIT::SetTabOrder() {
    QList<QLineEdit *> boxes = findChildren<QLineEdit *>();
    std::sort(boxes.begin(), boxes.end(), [](const QWidget *a, const QWidget *b) {
        return std::pair(a->y(), a->x()) < std::pair(b->y(), b->x());
    });
    QList<QWidget *> chain(boxes.begin(), boxes.end());
    // The character set takes the focus through its buttons.
    for (int i = 0; i < ui->RG_S98_charset->items().size(); ++i)
        chain << ui->RG_S98_charset->button(i);
    for (const QLineEdit *box : boxes) {
        const QString hold = QString(box->objectName()).replace(0, 1, QLatin1Char('C'));
        if (auto *check = findChild<QCheckBox *>(hold))
            chain << check;
    }
    chain << ui->C_S98_charset << ui->B_Write << ui->B_Clear << ui->B_Down << ui->B_Up
          << ui->B_Close;
    for (qsizetype i = 0; i + 1 < chain.size(); ++i)
        setTabOrder(chain[i], chain[i + 1]);
}

TNOKU_EDIT::~TNOKU_EDIT() = default;

void TNOKU_EDIT::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

bool TNOKU_EDIT::eventFilter(QObject *watched, QEvent *event) {
    if (watched == ui->C_S98_tagexists &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseButtonDblClick))
        return true;
    return QDialog::eventFilter(watched, event);
}

bool TNOKU_EDIT::HasRow() const {
    return EditRowIndex >= 0 && EditRowIndex < rows_->count();
}

void TNOKU_EDIT::FormShow() {
    EditRowIndex = list_->CurrentRow();
    ClearInputs();
    LoadRow();
}

// Enter presses the focused button, and anywhere else applies; Esc closes wherever the focus
// is; Ctrl with Up, Down or Delete steps or clears, whatever Shift and Alt do. Other keys go
// on.
bool TNOKU_EDIT::FormShortCut(const QKeyEvent &key) {
    const bool ctrl = key.modifiers() & Qt::ControlModifier;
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
        case Qt::Key_Up:
            if (ctrl)
                B_UpClick();
            return ctrl;
        case Qt::Key_Down:
            if (ctrl)
                B_DownClick();
            return ctrl;
        case Qt::Key_Delete:
            if (ctrl)
                B_ClearClick();
            return ctrl;
        default:
            return false;
    }
}

// Walks the dialog's own controls by exact class, so that the radio group's buttons and any
// other derived control are left alone.
void TNOKU_EDIT::ClearInputs() {
    for (QObject *child : findChildren<QObject *>()) {
        const QMetaObject *kind = child->metaObject();
        if (kind == &QCheckBox::staticMetaObject)
            static_cast<QCheckBox *>(child)->setChecked(false);
        else if (kind == &QLineEdit::staticMetaObject)
            ShowInFull(static_cast<QLineEdit *>(child), QString());
        else if (kind == &RadioGroup::staticMetaObject)
            static_cast<RadioGroup *>(child)->setItemIndex(0);
    }
}

void TNOKU_EDIT::LoadRow() {
    if (!HasRow())
        return;
    const QString path = rows_->subItem(EditRowIndex, FileRow::PathSubItem);
    setWindowTitle(FileListModel::FileNamePart(path));
    ShowHeader(rows_->row(EditRowIndex));

    const RowTag &tag = rows_->tag(EditRowIndex);
    ui->C_S98_tagexists->setChecked(!tag.hasTag);
    if (!ui->C_S98_charset->isChecked())
        ui->RG_S98_charset->setItemIndex(CharsetIndex(tag.charset));

    int field = 0;
    for (const auto &[hold, box] : FieldBoxes(ui.get())) {
        if (!hold->isChecked())
            ShowInFull(box, ShownLine(tag.values[field]));
        ++field;
    }
    ShowOtherLines(ui.get(), tag);
}

// The header panel shows the file's timer, loop point and devices, read fresh from the file.
// A file that cannot be read shows "-" rather than the previous row's values.
void TNOKU_EDIT::ShowHeader(const FileRow &row) {
    auto s98 = std::make_unique<CS98V3>();
    if (s98->Load(LocalPath(row))) {
        ui->L_Timer->setText(QString::asprintf("%d / %d", int32_t(s98->TimerNumerator),
                                               int32_t(s98->TimerDenominator)));
        // The loop point's distance from the dump wraps like the unsigned values it comes from.
        ui->L_Loop->setText(s98->LoopOffset == 0
                                ? QStringLiteral("None")
                                : QString::asprintf("0x%08X (+0x%08X)", s98->LoopOffset,
                                                    uint32_t(s98->LoopOffset - s98->DumpOffset)));
        QStringList devices;
        const uint32_t count = std::min<uint32_t>(s98->DeviceCount, CS98V3::MaxDevices);
        for (uint32_t i = 0; i < count; ++i)
            devices << DeviceLine(*s98, s98->Devices[i]);
        ui->L_Device->setText(devices.join(QLatin1Char('\n')));
    } else {
        for (QLabel *label : {ui->L_Timer, ui->L_Loop, ui->L_Device})
            label->setText(QStringLiteral("-"));
    }
    for (QLabel *label : {ui->L_Timer, ui->L_Loop, ui->L_Device})
        label->adjustSize();
}

void TNOKU_EDIT::B_WriteClick() {
    if (!HasRow())
        return;
    ListStep step(history_);
    const FileRow before = rows_->row(EditRowIndex);

    // Texts count as they stand: a box holding only spaces is not empty.
    bool anyText = false;
    for (QObject *child : findChildren<QObject *>())
        if (child->metaObject() == &QLineEdit::staticMetaObject &&
            !static_cast<QLineEdit *>(child)->text().isEmpty())
            anyText = true;

    // The other lines stay with the row: with them the row keeps a tag even when every box
    // is empty, and the write then empties the nine fields only.
    RowTag tag = rows_->tag(EditRowIndex);
    tag.hasTag = anyText || !tag.others.empty();
    int field = 0;
    for (const auto &[hold, box] : FieldBoxes(ui.get()))
        tag.values[field++] = anyText ? FromShownLine(box->text()) : QString();
    if (tag.hasTag)
        tag.charset = CharsetOfIndex(ui->RG_S98_charset->itemIndex());
    ui->C_S98_tagexists->setChecked(!tag.hasTag);
    rows_->setTag(EditRowIndex, std::move(tag));
    CheckEditedRow(*rows_, EditRowIndex, before);
}

void TNOKU_EDIT::B_ClearClick() {
    if (AskConfirmation(this, tr("入力内容を初期化します\nよろしいですか?")))
        ClearInputs();
}

void TNOKU_EDIT::B_DownClick() {
    B_WriteClick();
    Step(+1);
}

void TNOKU_EDIT::B_UpClick() {
    B_WriteClick();
    Step(-1);
}

// Steps to the next row the list shows in that direction; rows its filter hides are skipped.
void TNOKU_EDIT::Step(int direction) {
    if (!HasRow())
        return;
    for (int row = EditRowIndex + direction; row >= 0 && row < rows_->count(); row += direction)
        if (list_->filter()->isShown(row)) {
            EditRowIndex = row;
            LoadRow();
            FollowInList();
            return;
        }
}

void TNOKU_EDIT::B_CloseClick() {
    reject();
}

// The list's current row and selection follow the dialog, so the row shown last stays
// current after it closes (and the list, showing its current row, scrolls to it).
void TNOKU_EDIT::FollowInList() {
    list_->selection()->setCurrentIndex(
        rows_->index(EditRowIndex, 0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}
