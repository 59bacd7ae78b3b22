// SPDX-License-Identifier: MIT
#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TNOKU_ABOUT;
}

// The About box: application title, maker's name, web and mail links and the banner, in
// white on black. It has no buttons and changes nothing; it closes with the window's close
// button.
class TNOKU_ABOUT : public QDialog {
    Q_OBJECT
  public:
    explicit TNOKU_ABOUT(QWidget *owner);
    ~TNOKU_ABOUT() override;

  private:
    std::unique_ptr<Ui::TNOKU_ABOUT> ui;
};
