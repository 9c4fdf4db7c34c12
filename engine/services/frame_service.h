// A service whose finished work is delivered once per frame, in frame step 2 (network transfers,
// incoming bridge messages). The platform's host registers each one with the poller (the scene
// runner), which polls every registered service, in the order they were registered, even while the
// render loop is stopped. A service that is destroyed leaves its poller, so no poller ever holds a
// service that is gone; a poller that goes first lets its services know.
#pragma once

namespace raro {

class FrameService;

// What polls frame services; implemented by the scene runner.
class FramePoller {
public:
    virtual void removeFrameService(FrameService* service) = 0;

protected:
    ~FramePoller() = default;
};

class FrameService {
public:
    FrameService() = default;
    FrameService(const FrameService&) = delete;
    FrameService& operator=(const FrameService&) = delete;
    virtual ~FrameService()
    {
        if (m_poller)
            m_poller->removeFrameService(this);
    }

    virtual void frameBegins() {}                // a new frame starts, before its input (frame step 1)
    virtual void deliverFinishedWork() = 0;     // runs callbacks for work that finished, oldest first
    virtual bool hasWorkInFlight() const = 0;    // requests or transfers still under way

    // Set by the poller when it takes the service on or lets it go; null while none polls it.
    void setPoller(FramePoller* poller) { m_poller = poller; }

private:
    FramePoller* m_poller { nullptr }; // not owned
};

}
