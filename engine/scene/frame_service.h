// A service whose finished work is delivered once per frame, in frame step 2 (network transfers,
// incoming bridge messages). The scene runner polls every registered service, in the order they
// were registered, even while the render loop is stopped.
#pragma once

namespace raro {

class FrameService {
public:
    virtual ~FrameService() = default;
    virtual void deliverFinishedWork() = 0;     // runs callbacks for work that finished, oldest first
    virtual bool hasWorkInFlight() const = 0;    // requests or transfers still under way
};

}
