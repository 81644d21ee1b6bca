/*
 * Checks the words given to alarm against the options already parsed into the arguments, and for a
 * fitting command sets it (and for ack the alarm's number). Each refusal returns the message to
 * print; std::nullopt means the command was accepted.
 */
#include "cli/alarm_arguments.h"

#include "cli/logger_list.h"

namespace quillon::cli {

std::optional<std::string> ParseAlarmCommand(const std::vector<std::string>& words, Arguments& a) {
  if (words.size() < 2)
    return "alarm needs list or ack";
  if (a.from || a.to)
    return "alarm commands take no --from or --to";
  if (words[1] == "list") {
    if (words.size() > 2)
      return "unexpected argument " + words[2];
    if (a.comment)
      return "--comment belongs to alarm ack";
    a.command = Command::AlarmList;
    return std::nullopt;
  }
  if (words[1] != "ack")
    return "unknown alarm command " + words[1];
  if (words.size() < 3)
    return "alarm ack needs the alarm's number (alarm list shows it)";
  if (words.size() > 3)
    return "unexpected argument " + words[3];
  // The number must be whole and at least 1, so "0", "-3" or "x" are refused with the word quoted.
  const std::optional<long long> id = WholeNumber(words[2]);
  if (!id || *id < 1)
    return "alarm ack needs the alarm's number (alarm list shows it), not '" + words[2] + "'";
  if (a.activeOnly || a.logger || a.stats.json)
    return "alarm ack takes only the alarm's number, --comment and --archive";
  // Checked here as well as by the archive, so a script learns it before anything is opened.
  if (!a.comment || a.comment->find_first_not_of(" \t\r\n") == std::string::npos)
    return "alarm ack needs --comment TEXT: say what was found and done";
  a.command = Command::AlarmAck;
  a.alarmId = *id;
  return std::nullopt;
}

} // namespace quillon::cli
