// An event queue of our own over SDL's Wayland connection, with the registry on it: SDL's pump
// never dispatches the events of the objects made through it, read only where we ask.
#pragma once

#include <wayland-client.h>

namespace qv::window {

class WaylandQueue {
  public:
    explicit WaylandQueue(wl_display* display) : display_(display) {}
    // After the objects made through it, which their owners destroy first.
    ~WaylandQueue() {
        if (registry_ != nullptr) wl_registry_destroy(registry_);
        if (wrapper_ != nullptr) wl_proxy_wrapper_destroy(wrapper_);
        if (queue_ != nullptr) {
            wl_display_flush(display_);
            wl_event_queue_destroy(queue_);
        }
    }
    WaylandQueue(const WaylandQueue&) = delete;
    WaylandQueue& operator=(const WaylandQueue&) = delete;

    // "" once the registry is on the queue and announces its globals to listener, else why not.
    const char* Open(const wl_registry_listener* listener, void* data) {
        queue_ = wl_display_create_queue(display_);
        if (queue_ == nullptr) return "no event queue";
        wrapper_ = static_cast<wl_display*>(wl_proxy_create_wrapper(display_));
        if (wrapper_ == nullptr) return "no proxy wrapper";
        wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapper_), queue_);
        registry_ = wl_display_get_registry(wrapper_);
        if (registry_ == nullptr) return "no registry";
        wl_registry_add_listener(registry_, listener, data);
        return "";
    }
    // The queue's events so far and the answer to a request sent now; false when the connection
    // failed.
    bool Roundtrip() { return wl_display_roundtrip_queue(display_, queue_) >= 0; }

    wl_event_queue* queue() const { return queue_; }

  private:
    wl_display* const display_;
    wl_event_queue* queue_ = nullptr;
    wl_display* wrapper_ = nullptr;
    wl_registry* registry_ = nullptr;
};

}  // namespace qv::window
