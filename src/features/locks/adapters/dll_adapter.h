#pragma once

#include "features/locks/adapters/lock_adapter.h"

#include "platform/system/vendor_library.h"

// The lock vendor's library: one exported function per operation, called
// with 0 to 8 integer arguments in a helper process with the time limit.
class DllAdapter : public LockAdapter {
public:
  using LockAdapter::LockAdapter;
  QCoro::Task<LockResult> run(LockReq req) override;
  QCoro::Task<LockResult> test() override;

  // The argument list ("s:{lock},i:{count}"...) filled for a request. An
  // integer whose placeholder's value is not a number refuses the request:
  // nothing is given and refusal says why.
  static QList<VendorLibrary::Arg> arguments(const QString &list,
                                             const QMap<QString, QString> &values,
                                             QString *refusal = nullptr);
};
