#pragma once

#include "features/locks/adapters/lock_adapter.h"

// An encoder program (the vendor's tool or a small converter), started
// without a shell; stopped when it runs past the time limit.
class CmdAdapter : public LockAdapter {
public:
  using LockAdapter::LockAdapter;
  QCoro::Task<LockResult> run(LockReq req) override;
  QCoro::Task<LockResult> test() override;
};
