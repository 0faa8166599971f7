/*
 * Alternates idle rounds with single events; a round finishes before the queue is checked again,
 * so a slow idle handler delays input.
 */
#include "app/DemoMessageLoop.h"

namespace quorvane {

int DemoMessageLoop::run() {
    for (;;) {
        while (!platform::eventPending()) onIdle();
        message = platform::waitEvent();
        if (message.type == platform::EventType::Quit) return message.code;
        if (messageHandler) messageHandler->handleMessage(message);
    }
}

void DemoMessageLoop::onIdle() {
    for (IdleHandler* handler : idleHandlers) handler->onIdle();
}

}  // namespace quorvane
