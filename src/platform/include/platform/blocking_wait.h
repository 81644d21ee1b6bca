#pragma once
// The one bridge from code that is not a coroutine yet to a task it needs: it runs a local event
// loop until the task ends. Temporary: each caller goes once its flow awaits the task itself.

#include <QCoro/QCoroTask>

#include <utility>

namespace quillon {

template <typename T> T WaitBlocking(QCoro::Task<T>&& task) {
  return QCoro::waitFor(std::move(task));
}

} // namespace quillon
