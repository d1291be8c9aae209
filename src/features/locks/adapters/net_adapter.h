#pragma once

#include "features/locks/adapters/lock_adapter.h"

// A lock server on the hotel's network: an HTTP request, or one raw TCP
// message and its first reply ("proto" = "tcp").
class NetAdapter : public LockAdapter {
public:
  using LockAdapter::LockAdapter;
  QCoro::Task<LockResult> run(LockReq req) override;
  QCoro::Task<LockResult> test() override;

  bool tcp() const { return param("proto") == QLatin1String("tcp"); }
  // A TCP reply that reads as a refusal ("ERR", "ERROR", "FAIL", "NAK"...).
  static bool refusal(const QString &reply);

private:
  QCoro::Task<LockResult> runTcp(QString body);
  QCoro::Task<LockResult> runHttp(QMap<QString, QString> values, QString bodyTemplate);
};
