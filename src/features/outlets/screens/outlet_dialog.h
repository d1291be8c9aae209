#pragma once

#include "core/ui/form_dialog.h"
#include "features/outlets/hotel_outlet_service.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

class DropBox;
class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QWidget;
class Text;

// A new outlet, or an existing one's name, code, look, cash box, footer and
// state. The code follows the name (automatic code) until typed by hand.
class OutletDialog : public FormDialog {
  Q_OBJECT
public:
  struct CashBox {
    QString id;
    QString name;
    bool active = true;
  };

  // taken: the codes of the loaded outlets; boxes: the active cash boxes.
  OutletDialog(std::optional<HOutlet> outlet, QSet<QString> taken, QList<CashBox> boxes,
               QWidget *parent = nullptr);

  bool isNew() const { return !outlet_; }
  // What saving sends, from what stands in the dialog now.
  HotelOutletService::OutletEdit edit() const;

  QLineEdit *nameField() const { return name_; }
  QLineEdit *codeField() const { return code_; }
  DropBox *cashBoxes() const { return boxes_; }
  QCheckBox *autoSwitch() const { return auto_; }
  void setKind(const QString &kind);
  void setIcon(const QString &icon);
  void setColor(const QString &color);

private:
  void nameChanged(const QString &name);
  void refresh();

  std::optional<HOutlet> outlet_;
  QSet<QString> taken_;
  QString kind_;
  QString icon_;
  QString color_;
  bool codeByHand_;
  QLineEdit *name_;
  QLineEdit *code_;
  QWidget *kindRow_ = nullptr;
  QWidget *iconRow_;
  QWidget *colorRow_;
  QCheckBox *auto_ = nullptr;
  Text *autoNote_ = nullptr;
  QWidget *boxesField_;
  DropBox *boxes_;
  QPlainTextEdit *footer_;
  QCheckBox *active_;
};
