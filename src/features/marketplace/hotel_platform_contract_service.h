#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <exception>
#include <memory>
#include <optional>

// The hotel's commission contract with the marketplace, read and answered
// straight on the backend (no replica), and the two documents sent for
// verification.
class HotelPlatformContractService {
public:
  HotelPlatformContractService() = delete;

  // The contract as the backend describes it; throws what the call throws.
  static QCoro::Task<QJsonObject> get(QString pid);
  // Whether the contract waits for the hotel: false on any failure.
  static QCoro::Task<bool> needsAction(QString pid);
  // "accepted", or "rejected" with the trimmed reason.
  static QCoro::Task<void> respond(QString pid, QString decision, QString reason);
  // The sentence for a refused decision.
  static QString respondError(std::exception_ptr error);

  // The two documents asked for, in their order; the labels are their keys.
  static const QStringList &required();
  static constexpr qsizetype kMaxDocBytes = 8 * 1024 * 1024;
  // The document's type from its bytes: "pdf", "png", "jpg", or none.
  static std::optional<QString> docType(const QByteArray &bytes);
  // Why a picked file is refused (its type or its size), or none.
  static std::optional<QString> pickError(const QString &name, const QByteArray &bytes);

  struct Pick {
    QString label;
    QString name;
    QByteArray bytes;
  };
  // What a submission got through before it failed: the stored path of each
  // uploaded label and the labels whose row is recorded. A retry goes on from
  // there; picking a new file for a label forgets its upload.
  struct Progress {
    QHash<QString, QString> uploaded;
    QSet<QString> recorded;
  };
  // Uploads and records each pick not yet recorded, in order, then asks for
  // the verification. Throws at the first failure, progress kept.
  static QCoro::Task<void> submitDocs(QString pid, QList<Pick> picks,
                                      std::shared_ptr<Progress> progress);
};
