#pragma once

#include "features/outlets/outlet_cart.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// One open invoice: an order being taken, kept on the device only.
struct OutletDraft {
  qint64 n = 1;
  OutletCart cart;
  QString table;
  QString note;
  QString mode = QStringLiteral("cash"); // "cash", "svc", "room" or "outside"
  std::optional<QString> svc;
  QString ref;
  QString recv; // the received amount as typed
  QString guest;
  // A sale of this invoice was sent and its reply was lost: it may have been
  // recorded. Kept until the invoice is sold or deleted.
  bool unsure = false;
  // A sale of this invoice is out and its reply has not landed. Stored so that
  // a restart reads the invoice back as unsure.
  bool sent = false;

  QJsonObject toJson() const;
  // Throws reply::FormatError for a value of the wrong kind.
  static OutletDraft fromJson(const QJsonObject &o);
};

// The open invoices of one hotel, outlet and user: never empty, one current,
// numbers never reused while others remain.
class OutletDrafts {
public:
  OutletDrafts();

  const QList<OutletDraft> &all() const { return drafts_; }
  int current() const { return cur_; }
  qint64 next() const { return next_; }
  OutletDraft &cur() { return drafts_[cur_]; }
  const OutletDraft &cur() const { return drafts_.at(cur_); }

  // Appends an empty invoice with the next number and makes it current.
  void add();
  // False when the index is the current one or out of range.
  bool switchTo(int index);
  // Removes the current invoice; the one before it (or the first) becomes
  // current; an emptied list gets invoice 1 in the same pay mode.
  void removeCurrent();
  // Removes the invoice numbered n (the one that was sold), wherever it stands;
  // the current one stays current unless it is that one. False when none has n.
  bool removeNumber(qint64 n);
  // Drops from every invoice the lines whose item is not sold any more.
  void keepItems(const std::function<bool(const QString &itemId)> &known);
  // The invoice numbered n, or null.
  OutletDraft *byNumber(qint64 n);

  // The stored text: {"cur", "next", "drafts"}.
  QByteArray encode() const;
  // The stored text read back; false (nothing changed) when it is unreadable
  // or holds no invoice.
  bool decode(const QByteArray &stored);

private:
  QList<OutletDraft> drafts_;
  int cur_ = 0;
  qint64 next_ = 2;
};
