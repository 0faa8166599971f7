#include "app/DemoMessageLoop.h"

namespace quorvane {

int DemoMessageLoop::run() {
    for (;;) {
        bool busy = true;
        while (busy && !platform::eventPending()) busy = onIdle();
        message = platform::waitEvent();
        if (message.type == platform::EventType::Quit) return message.code;
        if (messageHandler) messageHandler->handleMessage(message);
    }
}

bool DemoMessageLoop::onIdle() {
    bool more = false;
    for (IdleHandler* handler : idleHandlers) more = handler->onIdle() || more;
    return more;
}

}  // namespace quorvane
