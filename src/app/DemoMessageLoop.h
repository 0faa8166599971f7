#pragma once

#include <vector>

#include "platform/Events.h"

namespace quorvane {

class IdleHandler {
  public:
    virtual ~IdleHandler() = default;
    virtual void onIdle() = 0;
};

// Receives every event but the quit.
class MessageHandler {
  public:
    virtual ~MessageHandler() = default;
    virtual void handleMessage(const platform::Event& event) = 0;
};

// Pumps events and runs the idle handlers back to back while the queue is empty.
class DemoMessageLoop {
  public:
    void addIdleHandler(IdleHandler* handler) { idleHandlers.push_back(handler); }
    void setMessageHandler(MessageHandler* handler) { messageHandler = handler; }
    // Runs until the quit event and returns its code.
    int run();
    void onIdle();

  private:
    platform::Event message;
    std::vector<IdleHandler*> idleHandlers;
    MessageHandler* messageHandler = nullptr;
};

}  // namespace quorvane
