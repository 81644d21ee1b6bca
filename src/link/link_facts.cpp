/*
 * Routes the link's trace signals to one line callback: single lines pass straight through, and
 * each batch is split so the callback sees its lines one by one, in order.
 */
#include "link/link_facts.h"

namespace quillon {

void FollowTrace(LinkFacts& facts, QObject& context,
                 std::function<void(const std::string& line)> onLine) {
  QObject::connect(&facts, &LinkFacts::traced, &context, onLine);
  QObject::connect(&facts, &LinkFacts::tracedBatch, &context,
                   [onLine](std::span<const std::string> lines) {
                     for (const std::string& line : lines)
                       onLine(line);
                   });
}

} // namespace quillon

#include "link/moc_link_facts.cpp"
