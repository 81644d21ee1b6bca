#pragma once
// Rolls a backend's transaction back unless it was committed, however the caller leaves.

#include "backend.h"

namespace quillon::archive {

class TransactionGuard {
public:
  explicit TransactionGuard(Backend& backend) : backend_(backend) {}
  TransactionGuard(const TransactionGuard&) = delete;
  TransactionGuard& operator=(const TransactionGuard&) = delete;
  ~TransactionGuard() {
    if (!committed_)
      backend_.Rollback();
  }
  Result<Done> Commit() {
    Result<Done> done = backend_.Commit();
    committed_ = done.ok();
    return done;
  }

private:
  Backend& backend_;
  bool committed_ = false;
};

} // namespace quillon::archive
