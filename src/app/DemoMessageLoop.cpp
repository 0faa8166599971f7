#include "app/DemoMessageLoop.h"

namespace quorvane {

int DemoMessageLoop::run() {
    for (;;) {
        while (!platform::eventPending()) onIdle();
        message = platform::waitEvent();
        if (message.type == platform::EventType::Quit) return message.code;
        bool consumed = false;
        for (auto it = filters.rbegin(); it != filters.rend() && !consumed; ++it) {
            consumed = (*it)->preTranslateMessage(message);
        }
        if (!consumed && messageHandler) messageHandler->handleMessage(message);
    }
}

void DemoMessageLoop::onIdle() {
    for (IdleHandler* handler : idleHandlers) handler->onIdle();
}

}  // namespace quorvane
