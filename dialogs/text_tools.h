// SPDX-License-Identifier: MIT
#pragma once

#include "text_tool_dialog.h"

#include <QString>
#include <QStringList>

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QRadioButton;
class QSpinBox;

// The last values of the four text tools, kept in the settings file. A field choice is a
// field index, or TagTextFieldCount for all of them.
struct TextToolValues {
    int replaceField = TagTextFieldCount;
    QString replaceFind;
    QString replaceWith;
    bool replaceRegex = false;
    bool replaceIgnoreCase = false;
    int formatField = 5;  // comment
    QString formatPattern;
    int formatStart = 1;
    int tidyField = TagTextFieldCount;
    bool tidyNarrowAlnum = false;
    bool tidyWideKana = false;
    bool tidyTrim = false;
    bool tidySqueezeSpaces = false;
    int tidyCase = 0;  // 0 as it is, 1 upper, 2 lower, 3 the first letter of each word
    int pasteField = 0;
};

// "置換": replaces a text, or what a Perl-compatible regular expression matches, in one field
// or all of them. In the replacement $1 to $9 and $0 name what was matched and $$ is a
// dollar sign; an invalid expression is shown under the boxes and applies nothing.
class TNOKU_REPLACE : public TextToolDialog {
    Q_OBJECT
  public:
    TNOKU_REPLACE(QWidget *owner, FileListModel *rows, QList<int> rowIndexes,
                  const TextToolValues &last);
    // The values in the boxes, for the next time.
    void KeepValues(TextToolValues &values) const;

  protected:
    std::optional<TextToolRule> Rule(QString &error) const override;

  private:
    QComboBox *field_;
    QLineEdit *find_;
    QLineEdit *with_;
    QCheckBox *regex_;
    QCheckBox *ignoreCase_;
};

// "書式で設定": sets one field from a pattern of the name patterns' tokens, %n% the row's
// number among the rows from a start number, and %0Kn% that number padded to K digits.
class TNOKU_FORMAT : public TextToolDialog {
    Q_OBJECT
  public:
    TNOKU_FORMAT(QWidget *owner, FileListModel *rows, QList<int> rowIndexes,
                 const TextToolValues &last);
    void KeepValues(TextToolValues &values) const;

  protected:
    std::optional<TextToolRule> Rule(QString &error) const override;

  private:
    QComboBox *field_;
    QLineEdit *pattern_;
    QSpinBox *start_;
};

// "文字を整える": narrows full-width ASCII, widens half-width katakana, trims and squeezes
// spaces and changes the case of Latin letters, in one field or all of them.
class TNOKU_TIDY : public TextToolDialog {
    Q_OBJECT
  public:
    TNOKU_TIDY(QWidget *owner, FileListModel *rows, QList<int> rowIndexes,
               const TextToolValues &last);
    void KeepValues(TextToolValues &values) const;

  protected:
    std::optional<TextToolRule> Rule(QString &error) const override;

  private:
    QComboBox *field_;
    QCheckBox *narrow_;
    QCheckBox *wide_;
    QCheckBox *trim_;
    QCheckBox *squeeze_;
    std::array<QRadioButton *, 4> case_;
};

// "一覧から貼り付け": line k of the box goes to the k-th row, in one field. The box starts
// with `clipboard` when that holds more than one line; "ファイルから..." reads a text file
// into it. When the numbers of lines and rows differ only the rows that have a line are set.
class TNOKU_PASTELIST : public TextToolDialog {
    Q_OBJECT
  public:
    TNOKU_PASTELIST(QWidget *owner, FileListModel *rows, QList<int> rowIndexes, int field,
                    const QString &clipboard);
    int field() const;
    // The text's lines, as they are set ("↵" a line break); none when it cannot be read.
    static std::optional<QStringList> ListLines(const QString &text);

  protected:
    std::optional<TextToolRule> Rule(QString &error) const override;
    QString SummaryText(const ToolOutcome &outcome) const override;

  private:
    void B_FromFileClick();

    QComboBox *field_;
    QPlainTextEdit *lines_;
};
