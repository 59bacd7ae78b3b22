// SPDX-License-Identifier: MIT
#include "name_from_tag.h"

#include "qt_path.h"

#include "failure_words.h"
#include "file_naming.h"
#include "filelist_model.h"
#include "pattern_preview.h"
#include "row_path.h"
#include "row_tags.h"
#include "tag_pattern.h"
#include "ui_name_from_tag.h"

#include <QFile>
#include <QStyle>

#include <optional>

namespace {
// The pattern goes to the parser as file name bytes, not as UTF-16, so the names made from it can
// be joined with the rows' own path bytes.
std::string Bytes(const QString &text) {
    return EncodeFileName(text).toStdString();
}
}  // namespace

// What the pattern would do to each row, worked out without renaming anything. The preview and the
// rename both get theirs from MakePlan, so they follow the same decisions. When patternOk is false
// the vectors are empty and must not be indexed; otherwise entry i belongs to rowIndexes_[i],
// which is not the same as list row i.
struct TNOKU_NAMEFROMTAG::Plan {
    bool patternOk = false;
    Failure patternError;
    // One of each per row, in the order of the rows.
    std::vector<RenameRequest> requests;
    std::vector<Failure> nameErrors;  // why a row has no new name
    std::vector<RenameStep> steps;
};

TNOKU_NAMEFROMTAG::TNOKU_NAMEFROMTAG(QWidget *owner, FileListModel *rows, QList<int> rowIndexes,
                                     const QString &pattern)
    : QDialog(owner),
      ui(std::make_unique<Ui::TNOKU_NAMEFROMTAG>()),
      rows_(rows),
      rowIndexes_(std::move(rowIndexes)) {
    ui->setupUi(this);
    SetUpPatternDialog(this, ui->L_Error, ui->LV_Preview);
    ui->E_Pattern->setText(pattern);

    connect(ui->B_Rename, &QPushButton::clicked, this, &TNOKU_NAMEFROMTAG::B_RenameClick);
    connect(ui->B_Close, &QPushButton::clicked, this, &QDialog::reject);
    FollowPattern(ui->E_Pattern, &previewTimer_, [this] { UpdatePreview(); });
    OpenWideEnough(this, ui->LV_Preview);
    ui->E_Pattern->setFocus();
}

TNOKU_NAMEFROMTAG::~TNOKU_NAMEFROMTAG() = default;

QString TNOKU_NAMEFROMTAG::pattern() const {
    return ui->E_Pattern->text();
}

TNOKU_NAMEFROMTAG::Plan TNOKU_NAMEFROMTAG::MakePlan() const {
    Plan plan;
    const std::optional<TagPattern> parsed =
        ParseTagPattern(Bytes(pattern()), PatternUse::NameFromTags, plan.patternError);
    plan.patternOk = parsed.has_value();
    if (!parsed)
        return plan;
    for (int row : rowIndexes_) {
        // The file's own bytes, whatever its name: the text shown may not stand for them.
        const QByteArray path = RowPathBytes(rows_->row(row));
        // For "/a/b.spc" the slash is at 2, which gives the old name "b.spc" and the folder "/a/".
        // The folder keeps its slash, so folder + name is a full path again. Without a slash the
        // index is -1: the whole path is the name and the folder is empty.
        const qsizetype slash = path.lastIndexOf('/');
        const std::string oldName = path.mid(slash + 1).toStdString();
        const TagTexts texts = RowTagTexts(rows_->row(row));
        NewFileName name = FileNameFromTags(*parsed, texts, oldName);
        // A token with no value would leave a name like "-.s98" that says nothing: such a row
        // keeps its name.
        for (const PatternPiece &piece : parsed->pieces)
            if (piece.kind == PatternPiece::Kind::Field && texts[piece.field].empty()) {
                name.name.clear();
                // Replaces any error FileNameFromTags gave. It is read only for a row whose step
                // is NoName.
                name.error = MakeFailure(FailureCode::EmptyValue);
                break;
            }
        // Rows without a new name are added as well; leaving one out would shift the entries of
        // all later rows.
        plan.requests.push_back({path.left(slash + 1).toStdString(), oldName, name.name});
        plan.nameErrors.push_back(name.error);
    }
    // The steps are worked out from the whole list of requests, so this has to wait until the last
    // row is in.
    plan.steps = PlanRenames(plan.requests);
    return plan;
}

void TNOKU_NAMEFROMTAG::UpdatePreview() {
    // This call already covers a refresh that is still waiting, for instance when B_RenameClick
    // calls it directly.
    previewTimer_.stop();
    const Plan plan = MakePlan();
    // Only a bad pattern disables the button. Rows with problems do not, as B_RenameClick skips
    // them one by one.
    ui->B_Rename->setEnabled(plan.patternOk);
    ShowPatternError(ui->L_Error, pattern(), plan.patternError);

    QTreeWidget *preview = ui->LV_Preview;
    preview->clear();
    preview->setColumnCount(3);
    preview->setHeaderLabels({tr("変更前のファイル名"), tr("変更後のファイル名"), tr("結果")});
    const QIcon problem = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    int renames = 0, unchanged = 0, problems = 0;
    QList<QTreeWidgetItem *> items;
    for (qsizetype i = 0; i < rowIndexes_.size(); ++i) {
        const int row = rowIndexes_[i];
        auto *item = new QTreeWidgetItem;
        item->setText(0, rows_->row(row).caption);
        item->setToolTip(0, rows_->subItem(row, FileRow::PathSubItem));
        items.push_back(item);
        // With a bad pattern there are no requests or steps to index, so the row shows just its
        // present name.
        if (!plan.patternOk)
            continue;
        const RenameRequest &request = plan.requests[i];
        item->setText(1, DecodeFileName(QByteArray::fromStdString(request.newName)));
        QString problemText;
        // An unchanged row goes straight on to the next one; for the others an empty problemText
        // means the row can be renamed. Each row thus adds to exactly one counter: five rows with
        // one unchanged and one clash give 3, 1 and 1.
        switch (plan.steps[i]) {
            case RenameStep::Unchanged:
                item->setText(2, tr("変更なし"));
                ++unchanged;
                continue;
            case RenameStep::NoName:
                problemText = FailureWords(plan.nameErrors[i]);
                break;
            case RenameStep::Clash:
                problemText = FailureWords(MakeFailure(FailureCode::NameClash));
                break;
            case RenameStep::Rename:
                // The disk is asked for the preview only. B_RenameClick goes by what
                // RenameInFolder returns, so its outcome can differ if the folder changes in
                // between.
                if (FileNameTaken(request.folder, request.newName))
                    problemText = FailureWords(MakeFailure(FailureCode::NameTaken));
                break;
        }
        if (problemText.isEmpty()) {
            item->setText(2, tr("変更"));
            ++renames;
        } else {
            item->setText(2, problemText);
            item->setIcon(2, problem);
            ++problems;
        }
    }
    preview->addTopLevelItems(items);
    // The widths are fitted to the contents, so the items have to be in the tree first.
    for (int column = 0; column < preview->columnCount(); ++column)
        preview->resizeColumnToContents(column);
    ui->L_Summary->setText(plan.patternOk ? tr("変更 %1 件 / 変更なし %2 件 / 問題あり %3 件")
                                                .arg(renames)
                                                .arg(unchanged)
                                                .arg(problems)
                                          : tr("%1 件").arg(rowIndexes_.size()));
}

void TNOKU_NAMEFROMTAG::B_RenameClick() {
    // Made afresh from the box's present text, since the preview may still be waiting for its
    // timer and show an older pattern.
    const Plan plan = MakePlan();
    if (!plan.patternOk) {
        UpdatePreview();
        return;
    }
    renamed_.clear();
    failures_.clear();
    for (qsizetype i = 0; i < rowIndexes_.size(); ++i) {
        const int row = rowIndexes_[i];
        const QString path = rows_->subItem(row, FileRow::PathSubItem);
        const RenameRequest &request = plan.requests[i];
        Failure reason;
        // A failing row is noted and the loop goes on, so one failure does not stop the rest. A
        // NoName row relies on its nameErrors entry being a real failure: otherwise it would pass
        // the test below and get a path without a file name.
        switch (plan.steps[i]) {
            case RenameStep::Unchanged:
                continue;
            case RenameStep::NoName:
                reason = plan.nameErrors[i];
                break;
            case RenameStep::Clash:
                reason.code = FailureCode::NameClash;
                break;
            case RenameStep::Rename:
                reason = RenameInFolder(request.folder, request.oldName, request.newName);
                break;
        }
        if (reason.Failed()) {
            failures_.push_back(path + QStringLiteral(": ") + FailureWords(reason));
            continue;
        }
        // Reached only once the file has its new name on disk, so the list does not run ahead of
        // it. The path keeps the exact bytes, while the caption is the text form for display.
        rows_->setPath(row, QByteArray::fromStdString(request.folder + request.newName));
        rows_->setCaption(row, ShownPath(QByteArray::fromStdString(request.newName)));
        renamed_.push_back(row);
    }
    // Closes as accepted even when some or all rows failed; renamed_ and failures_ hold the
    // outcome.
    accept();
}
