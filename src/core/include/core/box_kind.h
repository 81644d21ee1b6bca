#pragma once
// The kinds of message box the utility shows; rules name the box they want, dialogs show it.

namespace quillon {

enum class BoxKind { Error, Warning, Question, Information, Plain };

} // namespace quillon
