#pragma once

#include "features/accounting/screens/books_extra_kit.h"
#include "offline/row.h"

#include <QDate>

#include <optional>

// A calendar date written 2026-10-05 or 20261005, optionally followed by a
// time; none for anything else, an impossible day included.
std::optional<QDate> assetDate(const QString &text);

// The register of long-lived assets with depreciation, kept by the backend.
class FixedAssetsPanel : public BxPanel {
public:
  explicit FixedAssetsPanel(QString pid, QWidget *parent = nullptr);
  QCoro::Task<void> load() override;

  QCoro::Task<void> add();
  QCoro::Task<void> dispose(Row asset);
  QCoro::Task<void> catchUp();

protected:
  QWidget *build() override;

private:
  QString pid_;
  bool loaded_ = false;
  QString failure_;
  QList<Row> assets_;
  QList<Row> treasuries_;
};
