#pragma once

#include "features/accounting/hotel_accounting_service.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

class HotelAccountingScreen;
class QWidget;
struct EntryForm;

// The form's lines as journal lines: a line without an account is left out;
// an amount that cannot be read counts as 0.
QList<HLine> formLines(const EntryForm &form);
// "متوازن ✓", "غير متوازن (الفرق ...)" or "—", and whether it balances.
std::pair<QString, bool> balanceState(const QList<HLine> &lines);
// Replaces the lines and the description with the worked example.
void fillSample(EntryForm &form, const AcctBundle &books);

// Section 2: one manual entry, saved posted or as a draft.
QWidget *entryFormSection(HotelAccountingScreen &screen);
// Checks the form and saves it through the screen's runner; a saved form is
// emptied (the date stays).
QCoro::Task<void> saveEntry(HotelAccountingScreen &screen, bool post);
