#pragma once
// The alarm command: a program the site configures, given each notice as one JSON object (one
// line) on its standard input. A hook that fails or hangs is told in the log and stops nothing:
// the next notice runs it again.

#include "alerting/alarm_notice.h"
#include "alerting/delivery_log.h"
#include "alerting/program_run.h"

#include <QCoro/QCoroTask>

namespace quillon::alerting {

class AlarmCommandHook {
public:
  AlarmCommandHook(ProgramCall command, DeliveryLog log);

  // True when the command took the notice (exit status 0 within its time-out).
  QCoro::Task<bool> Deliver(const AlarmNotice& notice);

private:
  ProgramCall command_;
  DeliveryLog log_;
};

} // namespace quillon::alerting
