#pragma once

#include <functional>

#include <QString>

class QObject;

// The core shows a few message boxes (a project of a newer schema, a failed
// undo) but depends on QtCore only. The shell installs the real dialogs; until
// then, and in tests, the messages go to whatever is installed here.
namespace message_hooks {

enum class Icon { Critical, Warning, Information };

// `context` is the object on whose behalf the message is shown (may be null);
// the shell's hook picks the parent window from it.
using MessageHook = std::function<void(Icon icon, QObject* context, const QString& title, const QString& text)>;

// Replaces the hook and returns the previous one. An empty hook drops messages.
MessageHook set_message_hook(MessageHook hook);

void show_message(Icon icon, QObject* context, const QString& title, const QString& text);

} // namespace message_hooks
