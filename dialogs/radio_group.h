// SPDX-License-Identifier: MIT
#pragma once

#include <QGroupBox>
#include <QList>
#include <QStringList>

class QRadioButton;

// A captioned box of radio buttons, one per item, laid out in columns: the selected item is
// an index (-1 for none) and the item texts are a list. Only the selected button is a tab
// stop; the arrow keys move between the buttons.
class RadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(int columns READ columns WRITE setColumns)
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex)

  public:
    explicit RadioGroup(QWidget *parent = nullptr);

    QStringList items() const { return items_; }
    void setItems(const QStringList &items);
    int columns() const { return columns_; }
    void setColumns(int columns);

    // The selected item, or -1. Setting it does not emit clicked().
    int itemIndex() const;
    void setItemIndex(int index);
    // The text of the selected item; empty when none is selected.
    QString selectedText() const;
    QRadioButton *button(int index) const { return buttons_.value(index); }

  signals:
    // The user chose an item (by mouse or keyboard).
    void clicked(int index);

  protected:
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void arrangeButtons();
    void updateTabStop();
    void stepSelection(int from, int step);

    QStringList items_;
    QList<QRadioButton *> buttons_;
    int columns_ = 1;
    int pendingIndex_ = -1;  // set before there were items to select
};
