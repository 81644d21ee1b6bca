#pragma once
// Runs a task to its end from a test body: the event loop turns until it is done.

#include <QCoro/QCoroTask>

#include <utility>

namespace quillon {

template <typename T> T Await(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

} // namespace quillon
