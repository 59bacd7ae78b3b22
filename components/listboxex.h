// SPDX-License-Identifier: MIT
#pragma once

#include <QListWidget>

// A list box whose horizontal scrolling range is always the width of its widest item text
// plus Space, so the scroll bar reaches the end of every item. It follows every addition,
// insertion, removal and clearing of items, whether made through this class or through the
// list's own item functions.
class TListBoxEx : public QListWidget {
    Q_OBJECT
  public:
    explicit TListBoxEx(QWidget *parent = nullptr);

    int Space() const { return FSpace; }
    void SetSpace(int value);

    // Pixel width of the item's text in the list's font; 0 when there is no such item.
    int GetTextWidth(int index) const;

    // The scrolling range last set: the widest width plus Space.
    int HorizontalExtent() const { return FHorizontalExtent; }
    int WidestWidth() const { return FWidestWidth; }

  protected:
    void LBAdd(int first, int last);
    void LBDelete(int first, int last);
    void LBResetContent();

    void updateGeometries() override;
    void changeEvent(QEvent *event) override;

  private:
    int FWidestWidth = 0;
    int FSpace = 5;
    int FHorizontalExtent = 0;
    int DeletedWidth = 0;  // width of the rows about to go, measured before they do

    void SetHorizontalExtent(int extent);
    int WidestOf(int first, int last) const;
};
