#pragma once

#include "core/ui/form_dialog.h"
#include "features/front_desk/screens/board/board_env.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

class QComboBox;
class QLineEdit;

// The rooms a valid add-rooms form asks for.
struct AddRoomsRun {
  int floor = 1;
  int first = 101;
  int count = 5;
};

// Reads the add-rooms form (texts trimmed, whole numbers, count 1..100, no
// number the hotel has already): the run, or the message to show.
std::variant<AddRoomsRun, QString> checkAddRooms(const QString &floor, const QString &first,
                                                 const QString &count,
                                                 const QStringList &existingNumbers);

// The collapsible card under the room grid: rooms and nightly price per room
// type, and for those allowed the way to add numbered rooms.
QWidget *roomsPricesCard(const BoardEnv &env, bool *open);

// The add-rooms dialog; it starts the controller's addRooms when its form is valid.
class AddRoomsDialog : public FormDialog {
  Q_OBJECT
public:
  AddRoomsDialog(const BoardEnv &env, QWidget *parent = nullptr);

  QComboBox *type() const { return type_; }
  QLineEdit *floor() const { return floor_; }
  QLineEdit *first() const { return first_; }
  QLineEdit *count() const { return count_; }
  void submit();

protected:
  void confirm() override;

private:
  BoardEnv env_;
  QComboBox *type_ = nullptr;
  QLineEdit *floor_ = nullptr;
  QLineEdit *first_ = nullptr;
  QLineEdit *count_ = nullptr;
};

// Opens the add-rooms dialog, or says that room types come first.
void openAddRooms(const BoardEnv &env);
