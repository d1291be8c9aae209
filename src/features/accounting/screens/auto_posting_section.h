#pragma once

#include "features/accounting/screens/books_extra_kit.h"
#include "offline/row.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class BooksScreenHost;

// Section 11 of the books screen: the period lock, the books settings and the
// automatic posting table.

// How far the books are locked, with the lock and unlock buttons.
QWidget *lockCard(BooksScreenHost &host);

// The hours offered for the automatic day close: the usual ones and the
// current one, ascending.
QList<int> autoCloseDelays(int current);
// The hour of the automatic close, two digits: (day start + delay) mod 24.
QString autoCloseHour(int dayStartHour, int delay);
// What stands in place of the year-close button, or empty for the button.
QString yearCloseNote(bool isOwner, const QList<Row> &years, int lastYear, int startYear);

// The automatic day close and the year close, kept by the backend.
class BooksSettingsCard : public BxPanel {
public:
  // onChanged reloads the books screen.
  BooksSettingsCard(QString pid, bool isOwner, std::function<void()> onChanged,
                    QWidget *parent = nullptr);
  QCoro::Task<void> load() override;
  QCoro::Task<void> closeYear();

protected:
  QWidget *build() override;

private:
  QWidget *autoCloseSection();
  QWidget *yearSection();

  QString pid_;
  bool isOwner_;
  std::function<void()> onChanged_;
  std::optional<Row> settings_;
};
