#include "core/message_hooks.h"

#include <utility>

namespace message_hooks {

namespace {
MessageHook& current_hook() {
    static MessageHook hook;
    return hook;
}
} // namespace

MessageHook set_message_hook(MessageHook hook) {
    return std::exchange(current_hook(), std::move(hook));
}

void show_message(Icon icon, QObject* context, const QString& title, const QString& text) {
    // Copy first, so that a hook replacing itself does not destroy the running function.
    MessageHook hook = current_hook();
    if (hook)
        hook(icon, context, title, text);
}

} // namespace message_hooks
